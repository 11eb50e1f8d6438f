// The built LV2 plug-in with the Whirl stage alone at its heaviest, timed in the same run as a
// common stereo flanger, the Calf Flanger (Debian's calf-plugins), both through the same small
// lilv host at 48 kHz stereo in 512-sample blocks. "x_realtime" is seconds of audio per second
// of CPU; the last line gives each as a multiple of real time and our time over the peer's.
// Usage: MolvaneLv2PeerBench [--lv2-bundle=PATH] [Google Benchmark options]

#include "../BenchSupport.h"
#include "Lv2Plugin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace molvane::bench;

constexpr const char* ourUri = "https://molvane.example/plugins/tindrel";
constexpr const char* peerUri = "http://calf.sourceforge.net/plugins/Flanger";
constexpr const char* ourName = "lv2WhirlMolvane";
constexpr const char* peerName = "lv2FlangerCalf";

// Whirl at its fastest, deepest and with the most feedback, free-running rather than synced;
// every other stage and the Squirrel off. The JUCE wrapper takes these as patch:Set messages.
const std::vector<std::pair<std::string, float>> whirlAlone {
    { "won", 1.0f }, { "wrate", 1.0f }, { "wdepth", 1.0f }, { "wfb", 1.0f }, { "wsync", 0.0f },
    { "gon", 0.0f }, { "con", 0.0f }, { "fon", 0.0f }, { "ston", 0.0f }, { "fron", 0.0f }, { "sqon", 0.0f },
};

// The peer's fastest, deepest sweep with the most feedback, in stereo (its 90 degree default
// phase), the wet signal at unity over the dry one.
const std::vector<std::pair<const char*, float>> flangerHeavy {
    { "mod_rate", 20.0f }, { "mod_depth", 10.0f }, { "feedback", 0.99f }, { "stereo", 90.0f },
    { "amount", 1.0f }, { "dry", 1.0f }, { "on", 1.0f },
};

// About a second of two-tone stereo input, a whole number of blocks, played in a loop.
struct Signal
{
    static constexpr int numBlocks = 94;
    std::vector<float> left, right;

    Signal() : left ((size_t) (numBlocks * blockSize)), right (left.size())
    {
        constexpr double twoPi = 6.283185307179586;
        for (size_t j = 0; j < left.size(); ++j)
        {
            const double t = (double) j / sampleRate;
            left[j] = (float) (0.3 * std::sin (twoPi * 220.0 * t) + 0.2 * std::sin (twoPi * 1375.0 * t));
            right[j] = (float) (0.3 * std::sin (twoPi * 330.0 * t) + 0.2 * std::sin (twoPi * 2062.5 * t));
        }
    }
    const float* leftBlock (int block) const { return left.data() + block * blockSize; }
    const float* rightBlock (int block) const { return right.data() + block * blockSize; }
};

// One pass over the signal: both output channels end to end, or the input itself if plugin is null.
std::vector<float> render (Lv2Plugin* plugin, const Signal& signal)
{
    std::vector<float> left, right;
    for (int b = 0; b < Signal::numBlocks; ++b)
    {
        const float* l = signal.leftBlock (b);
        const float* r = signal.rightBlock (b);
        if (plugin != nullptr)
        {
            plugin->run (l, r);
            l = plugin->output (0);
            r = plugin->output (1);
        }
        left.insert (left.end(), l, l + blockSize);
        right.insert (right.end(), r, r + blockSize);
    }
    left.insert (left.end(), right.begin(), right.end());
    return left;
}

double rms (const std::vector<float>& a, const std::vector<float>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += ((double) a[i] - b[i]) * ((double) a[i] - b[i]);
    return std::sqrt (sum / (double) a.size());
}

double decibels (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

// JUCE's MemoryBlock::toBase64Encoding: the byte count, a dot, then six bits a character,
// least significant bit first, from its own alphabet.
std::string decodeJuceBase64 (const std::string& text)
{
    static const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const auto dot = text.find ('.');
    if (dot == std::string::npos)
        return {};
    std::string bytes (std::strtoul (text.c_str(), nullptr, 10), '\0');
    size_t bit = 0;
    for (size_t i = dot + 1; i < text.size(); ++i)
    {
        const auto value = alphabet.find (text[i]);
        if (value == std::string::npos)
            continue;
        for (int k = 0; k < 6; ++k, ++bit)
            if (((value >> k) & 1) != 0 && bit / 8 < bytes.size())
                bytes[bit / 8] = (char) (bytes[bit / 8] | (1 << (bit % 8)));
    }
    return bytes;
}

// Each PARAM element's id and value in the plug-in's saved state (JUCE's binary XML wrapper: a
// magic number, the text length, the text).
std::map<std::string, std::string> savedParameters (Lv2Plugin& plugin)
{
    const auto state = plugin.saveState();
    const auto found = state.find (std::string (ourUri) + ":StateString");
    if (found == state.end())
        throw std::runtime_error ("the saved state holds no StateString");

    const std::string bytes = decodeJuceBase64 (found->second.c_str());
    const unsigned char magic[] = { 0x56, 0x43, 0x32, 0x21 };
    if (bytes.size() < 8 || std::memcmp (bytes.data(), magic, 4) != 0)
        throw std::runtime_error ("the saved state is not JUCE's binary XML");
    const std::string xml = bytes.substr (8);

    const auto attribute = [] (const std::string& element, const std::string& name)
    {
        const std::string key = " " + name + "=\"";
        const auto start = element.find (key);
        if (start == std::string::npos)
            return std::string();
        const auto from = start + key.size();
        return element.substr (from, element.find ('"', from) - from);
    };

    std::map<std::string, std::string> values;
    for (auto at = xml.find ("<PARAM "); at != std::string::npos; at = xml.find ("<PARAM ", at + 1))
    {
        const std::string element = xml.substr (at, xml.find ('>', at) - at);
        values[attribute (element, "id")] = attribute (element, "value");
    }
    return values;
}

std::unique_ptr<Lv2Plugin> makeOurs (Lv2World& world, const LilvPlugin* plugin, bool whirlOn)
{
    auto ours = std::make_unique<Lv2Plugin> (world, plugin, sampleRate, blockSize);
    for (const auto& [id, value] : whirlAlone)
        ours->queuePatchSet (std::string (ourUri) + ":" + id, id == "won" && ! whirlOn ? 0.0f : value);
    return ours;
}

// Our plug-in set to Whirl alone, past its first second. The settings are checked rather than
// trusted: the state the plug-in saves must hold every one of them, with Whirl switched off the
// same settings must pass the input through untouched (so no other stage runs), and switching
// Whirl on must change the sound.
std::unique_ptr<Lv2Plugin> prepareOurs (Lv2World& world, const Signal& signal, std::ostream& notes)
{
    const LilvPlugin* plugin = world.find (ourUri);
    if (plugin == nullptr)
        throw std::runtime_error ("not found in " + world.givenBundleUri + " (build MolvaneTindrel_LV2)");
    if (world.bundleUri (plugin) != world.givenBundleUri)
        throw std::runtime_error ("lilv loaded it from " + world.bundleUri (plugin) + ", not " + world.givenBundleUri);

    auto whirl = makeOurs (world, plugin, true);
    auto allOff = makeOurs (world, plugin, false);
    render (whirl.get(), signal);
    render (allOff.get(), signal);
    const auto input = render (nullptr, signal);
    const auto whirlOut = render (whirl.get(), signal);
    const auto allOffOut = render (allOff.get(), signal);
    allOff.reset();

    const auto saved = savedParameters (*whirl);
    for (const auto& [id, value] : whirlAlone)
    {
        const auto found = saved.find (id);
        if (found == saved.end() || std::strtof (found->second.c_str(), nullptr) != value)
            throw std::runtime_error ("the saved state has " + id + " = "
                                      + (found == saved.end() ? "nothing" : found->second) + ", not " + std::to_string (value));
    }

    const double level = rms (input, std::vector<float> (input.size(), 0.0f));
    const double passError = rms (allOffOut, input) / level;
    const double whirlChange = rms (whirlOut, allOffOut) / level;
    if (passError > 1.0e-4)
        throw std::runtime_error ("with every stage off the output is " + std::to_string (decibels (passError)) + " dB off the input");
    if (whirlChange < 0.1)
        throw std::runtime_error ("Whirl on changes the output by only " + std::to_string (decibels (whirlChange)) + " dB");

    const std::string passed = passError == 0.0 ? "bit for bit" : "within " + std::to_string (decibels (passError)) + " dB";
    char line[256];
    std::snprintf (line, sizeof line,
                   "Molvane Tindrel: the saved state reads back all %zu settings; with Whirl off too the input passes %s; "
                   "Whirl on changes it by %.1f dB of the input level\n",
                   whirlAlone.size(), passed.c_str(), decibels (whirlChange));
    notes << line;
    return whirl;
}

// The Calf Flanger at its heaviest, past its first second, checked to be changing the sound.
std::unique_ptr<Lv2Plugin> preparePeer (Lv2World& world, const LilvPlugin* plugin, const Signal& signal, std::ostream& notes)
{
    auto peer = std::make_unique<Lv2Plugin> (world, plugin, sampleRate, blockSize);
    for (const auto& [symbol, value] : flangerHeavy)
        peer->setControl (symbol, value);
    render (peer.get(), signal);

    const auto input = render (nullptr, signal);
    const double change = rms (render (peer.get(), signal), input) / rms (input, std::vector<float> (input.size(), 0.0f));
    if (change < 0.1)
        throw std::runtime_error ("it changes the output by only " + std::to_string (decibels (change)) + " dB");

    char line[256];
    std::snprintf (line, sizeof line,
                   "Calf Flanger: rate 20 Hz, depth 10 ms, feedback 0.99, stereo 90 degrees; changes the input by %.1f dB of its level\n",
                   decibels (change));
    notes << line;
    return peer;
}

void timeBlocks (benchmark::State& state, Lv2Plugin& plugin, const Signal& signal)
{
    int block = 0;
    for (auto _ : state)
    {
        plugin.run (signal.leftBlock (block), signal.rightBlock (block));
        benchmark::DoNotOptimize (plugin.output (0)[0]);
        block = (block + 1) % Signal::numBlocks;
    }
    reportRealTime (state);
}

// Shows the runs as the chosen reporter would and keeps each benchmark's x_realtime figures.
class Recorder final : public benchmark::BenchmarkReporter
{
public:
    explicit Recorder (benchmark::BenchmarkReporter& shownBy) : shown (shownBy) {}

    bool ReportContext (const Context& context) override { return shown.ReportContext (context); }
    void Finalize() override { shown.Finalize(); }

    void ReportRuns (const std::vector<Run>& runs) override
    {
        // With --benchmark_report_aggregates_only only the aggregates arrive: then the median is the figure.
        for (const auto& run : runs)
            if (! run.error_occurred)
                if (const auto counter = run.counters.find ("x_realtime"); counter != run.counters.end())
                {
                    if (run.run_type == Run::RT_Iteration)
                        figures[run.run_name.function_name].push_back (counter->second.value);
                    else if (run.aggregate_name == "median")
                        medians[run.run_name.function_name] = counter->second.value;
                }
        shown.ReportRuns (runs);
    }

    // The median over repetitions; 0 when the benchmark did not run.
    double xRealTime (const std::string& name) const
    {
        const auto found = figures.find (name);
        if (found == figures.end() || found->second.empty())
        {
            const auto median = medians.find (name);
            return median != medians.end() ? median->second : 0.0;
        }
        auto values = found->second;
        std::sort (values.begin(), values.end());
        const size_t n = values.size();
        return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
    }

private:
    benchmark::BenchmarkReporter& shown;
    std::map<std::string, std::vector<double>> figures;
    std::map<std::string, double> medians;
};
} // namespace

int main (int argc, char** argv)
{
    // Our one option is taken out before Google Benchmark reads the rest.
    std::string bundle = MOLVANE_LV2_BUNDLE;
    const std::string bundleOption = "--lv2-bundle=";
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp (argv[i], bundleOption.c_str(), bundleOption.size()) == 0)
            bundle = argv[i] + bundleOption.size();
        else
            argv[kept++] = argv[i];
    }
    argc = kept;

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    // Notes and the ratio go with the console table, or to stderr when the table is JSON or CSV.
    benchmark::BenchmarkReporter* shown = benchmark::CreateDefaultDisplayReporter();
    std::ostream& notes = dynamic_cast<benchmark::ConsoleReporter*> (shown) != nullptr ? std::cout : std::cerr;

    Lv2World world (bundle);
    const Signal signal;

    std::unique_ptr<Lv2Plugin> ours, peer;
    try
    {
        ours = prepareOurs (world, signal, notes);
    }
    catch (const std::exception& e)
    {
        std::cerr << "MolvaneLv2PeerBench: Molvane Tindrel (" << ourUri << "): " << e.what() << "\n";
        return 1;
    }

    std::string peerMissing;
    if (const LilvPlugin* plugin = world.find (peerUri); plugin == nullptr)
    {
        peerMissing = "is not installed";
        notes << "Calf Flanger (" << peerUri << ") is not installed (Debian package calf-plugins): "
              << "timing only Molvane Tindrel\n";
    }
    else
    {
        try
        {
            peer = preparePeer (world, plugin, signal, notes);
        }
        catch (const std::exception& e)
        {
            peerMissing = "could not run";
            notes << "Calf Flanger (" << peerUri << "): " << e.what() << ": timing only Molvane Tindrel\n";
        }
    }
    notes.flush();

    benchmark::RegisterBenchmark (ourName, [&] (benchmark::State& state) { timeBlocks (state, *ours, signal); })
        ->Unit (benchmark::kMicrosecond);
    if (peer != nullptr)
        benchmark::RegisterBenchmark (peerName, [&] (benchmark::State& state) { timeBlocks (state, *peer, signal); })
            ->Unit (benchmark::kMicrosecond);

    Recorder recorder (*shown);
    benchmark::RunSpecifiedBenchmarks (&recorder);
    benchmark::Shutdown();

    const double ourSpeed = recorder.xRealTime (ourName);
    const double peerSpeed = recorder.xRealTime (peerName);
    char line[320];
    if (ourSpeed > 0.0 && peerSpeed > 0.0)
        std::snprintf (line, sizeof line,
                       "LV2 Whirl alone vs Calf Flanger, 48 kHz stereo, 512-sample blocks: ours %.1fx real time, "
                       "peer %.1fx real time, our time / peer time = %.3f\n",
                       ourSpeed, peerSpeed, peerSpeed / ourSpeed);
    else if (ourSpeed > 0.0)
        std::snprintf (line, sizeof line, "LV2 Whirl alone: ours %.1fx real time; no ratio, the Calf Flanger %s\n",
                       ourSpeed, peerMissing.empty() ? "was filtered out" : peerMissing.c_str());
    else
        std::snprintf (line, sizeof line, "LV2 Whirl alone: not run (filtered out), no ratio\n");
    notes << line;
    return 0;
}
