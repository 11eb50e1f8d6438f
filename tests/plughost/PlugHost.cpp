// Hosts the built plug-ins through JUCE's own VST3 and LV2 hosting, as a host application would,
// and records every heap allocation made on the audio thread while processBlock runs, with the
// shared object and function that asked for it. The unit tests call the processor directly and
// cannot see what the plug-in wrappers or the hosting code do per block.
//
// Usage: plughost --vst3 SO --null-vst3 SO --lv2 FOLDER --lv2-uri URI
//   SO is the shared object inside a .vst3 bundle, FOLDER the folder holding the .lv2 bundle.

#include "AllocationCounter.h"
#include "AllocationSites.h"
#include "HostTransport.h"
#include "StackSymbols.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <thread>

namespace
{
using namespace molvane::test;
namespace fs = std::filesystem;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int longBlockSize = 4 * blockSize;
constexpr int warmUpBlocks = 64;
constexpr int measuredBlocks = 400;
constexpr int measuredLongBlocks = 16;

// Every stage and the Squirrel on, the Squirrel at its wildest and fastest, so each block
// does the most work the plug-in can do and the route is reshuffled while we count.
const std::vector<std::pair<const char*, float>> busySettings {
    { "Granule On", 1.0f }, { "Whirl On", 1.0f }, { "Crush On", 1.0f }, { "Fuzz On", 1.0f },
    { "Stutter On", 1.0f }, { "Frost On", 1.0f }, { "Squirrel On", 1.0f }, { "Rabid", 1.0f },
    { "Pace", 1.0f },
};

struct Options
{
    std::string vst3, nullVst3, lv2Folder, lv2Uri;
};

struct Attribution
{
    enum class Side { host, plugin, other };
    Side side = Side::other;
    std::string object, function;
    std::size_t bytes = 0;
    bool pluginOnStack = false;
    std::vector<StackFrame> stack; // from the allocating frame outwards
};

struct Phase
{
    std::vector<std::size_t> perBlock;
    std::vector<AllocationSite> sites;
    std::size_t dropped = 0, duringCapture = 0;
    std::vector<Attribution> attributions;

    std::size_t total() const
    {
        std::size_t n = 0;
        for (auto c : perBlock)
            n += c;
        return n;
    }
};

struct Run
{
    std::string label;
    fs::path bundle;
    std::string pluginObject; // canonical path of the plug-in's shared object, once loaded
    Phase normal, longer;
    bool longerRun = false;
    std::string longerSkipped;
    bool outputFinite = true;
    bool outputChanged = false;
};

int failures = 0;

void fail (const std::string& message)
{
    std::cout << "FAIL: " << message << "\n";
    ++failures;
}

std::string canonicalPath (const fs::path& p)
{
    std::error_code ec;
    auto c = fs::weakly_canonical (p, ec);
    return ec ? p.string() : c.string();
}

// Paths as the dynamic linker reports them may differ from the ones given on the command line.
const std::string& canonicalObject (const std::string& path)
{
    static std::map<std::string, std::string> known;
    auto it = known.find (path);
    if (it == known.end())
        it = known.emplace (path, canonicalPath (path)).first;
    return it->second;
}

bool isAllocatorFrame (const StackFrame& frame, const std::string& executable)
{
    const auto name = StackSymbols::baseName (frame.object);
    for (const char* prefix : { "libc.so", "libstdc++.so", "libgcc_s.so", "ld-linux" })
        if (name.rfind (prefix, 0) == 0)
            return true;

    if (canonicalObject (frame.object) != executable)
        return false;

    // The counter's malloc family and the recorder that wraps glibc underneath it.
    for (const char* f : { "malloc", "calloc", "realloc", "memalign", "aligned_alloc", "posix_memalign" })
        if (frame.function == f)
            return true;
    return frame.function.rfind ("__wrap___libc_", 0) == 0
        || frame.function.find ("(anonymous namespace)::record(") != std::string::npos;
}

Attribution attribute (const AllocationSite& site, StackSymbols& symbols, const std::string& executable,
                       const std::string& pluginObject)
{
    Attribution a;
    a.bytes = site.bytes;
    bool found = false;
    for (int i = 0; i < site.numFrames; ++i)
    {
        auto frame = symbols.resolve (site.frames[i]);
        if (canonicalObject (frame.object) == pluginObject)
            a.pluginOnStack = true;
        if (! found && ! isAllocatorFrame (frame, executable))
        {
            found = true;
            a.object = frame.object;
            a.function = frame.function;
            const auto& object = canonicalObject (frame.object);
            a.side = object == executable ? Attribution::Side::host
                   : object == pluginObject ? Attribution::Side::plugin
                                            : Attribution::Side::other;
        }
        if (found)
            a.stack.push_back (std::move (frame));
    }
    return a;
}

std::string sideName (Attribution::Side side)
{
    switch (side)
    {
        case Attribution::Side::host: return "host (plughost)";
        case Attribution::Side::plugin: return "plug-in .so";
        case Attribution::Side::other: return "other library";
    }
    return {};
}

std::size_t countOnSide (const Phase& phase, Attribution::Side side)
{
    std::size_t n = 0;
    for (const auto& a : phase.attributions)
        n += a.side == side ? 1 : 0;
    return n;
}

void printStack (const Attribution& a, int maxFrames)
{
    int shown = 0;
    for (const auto& frame : a.stack)
    {
        if (shown++ == maxFrames)
            break;
        std::cout << "          " << StackSymbols::baseName (frame.object) << "+0x" << std::hex << frame.offset << std::dec
                  << "  " << (frame.function.empty() ? "?" : frame.function) << "\n";
    }
}

void printPhase (const std::string& title, const Phase& phase, int blockLength)
{
    if (phase.perBlock.empty())
        return;

    auto [lo, hi] = std::minmax_element (phase.perBlock.begin(), phase.perBlock.end());
    std::cout << "  " << title << ": " << phase.perBlock.size() << " blocks of " << blockLength << " samples, "
              << phase.total() << " allocations, per block min " << *lo << " max " << *hi << " mean "
              << (double) phase.total() / (double) phase.perBlock.size() << "\n";

    if (phase.perBlock.size() <= 32)
    {
        std::cout << "    per block:";
        for (auto c : phase.perBlock)
            std::cout << " " << c;
        std::cout << "\n";
    }

    // One line per distinct place, with the stack below it (all of it for the plug-in side).
    std::map<std::tuple<int, std::string, std::string, std::size_t, bool>, std::pair<std::size_t, const Attribution*>> places;
    for (const auto& a : phase.attributions)
    {
        auto& entry = places[{ (int) a.side, StackSymbols::baseName (a.object), a.function, a.bytes, a.pluginOnStack }];
        if (entry.first++ == 0)
            entry.second = &a;
    }
    for (const auto& [key, entry] : places)
    {
        const auto& a = *entry.second;
        std::cout << "    " << entry.first << " x " << a.bytes << " bytes  " << sideName (a.side) << "  "
                  << StackSymbols::baseName (a.object) << "  " << (a.function.empty() ? "?" : a.function)
                  << (a.pluginOnStack && a.side != Attribution::Side::plugin ? "  (called from the plug-in)" : "") << "\n";
        printStack (a, a.side == Attribution::Side::plugin ? 40 : 6);
    }
}

void fillInput (juce::AudioBuffer<float>& buffer, double& phase)
{
    const auto step = juce::MathConstants<double>::twoPi * 220.0 / sampleRate;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto value = (float) (0.5 * std::sin (phase));
        phase += step;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, i, ch == 0 ? value : -value);
    }
}

// Finds the shared object that was loaded from inside the bundle.
std::string loadedFrom (const fs::path& bundle)
{
    const auto folder = canonicalPath (bundle) + "/";
    for (const auto& path : loadedObjects())
    {
        const auto c = canonicalPath (path);
        if (c.rfind (folder, 0) == 0 && c.size() > 3 && c.compare (c.size() - 3, 3, ".so") == 0)
            return c;
    }
    return {};
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::String& identifier,
                                                 std::string& error)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, identifier);
    if (types.isEmpty())
    {
        error = format.getName().toStdString() + " finds no plug-in in " + identifier.toStdString();
        return nullptr;
    }

    juce::String message;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, message);
    if (instance == nullptr)
        error = format.getName().toStdString() + " cannot create " + identifier.toStdString() + ": " + message.toStdString();
    return instance;
}

bool applySettings (juce::AudioPluginInstance& instance, const std::vector<std::pair<const char*, float>>& settings)
{
    bool allFound = true;
    for (const auto& [name, value] : settings)
    {
        juce::AudioProcessorParameter* match = nullptr;
        for (auto* p : instance.getParameters())
            if (p->getName (100) == name)
                match = p;

        if (match == nullptr)
        {
            fail (std::string ("no parameter named \"") + name + "\"");
            allFound = false;
            continue;
        }
        match->setValue (value);
    }
    return allFound;
}

// Runs the instance on an audio thread of its own, as a host does, while this (the message)
// thread keeps dispatching messages. With restoreFirst the message thread saves and restores the
// plug-in's state after the warm-up, as a host reloading a session does, so the counted blocks
// start with whatever the plug-in does after a restore (the LV2 reports every value then).
void process (juce::AudioPluginInstance& instance, Run& run, bool longerBlocks, bool restoreFirst)
{
    juce::AudioBuffer<float> storage (2, longBlockSize);
    juce::AudioBuffer<float> normal (storage.getArrayOfWritePointers(), 2, blockSize);
    juce::AudioBuffer<float> longer (storage.getArrayOfWritePointers(), 2, longBlockSize);
    juce::AudioBuffer<float> lastInput (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    HostTransport transport { sampleRate };
    instance.setPlayHead (&transport);

    run.normal.perBlock.assign (measuredBlocks, 0);
    if (longerBlocks)
        run.longer.perBlock.assign (measuredLongBlocks, 0);

    std::atomic<bool> finished { false }, restoreRequested { false }, restored { false };
    std::thread audio ([&]
    {
        prepareStackCapture();
        double phase = 0.0;

        const auto measure = [&] (juce::AudioBuffer<float>& buffer, Phase& into, int blocks)
        {
            clearAllocationSites();
            for (int b = 0; b < blocks; ++b)
            {
                fillInput (buffer, phase);
                if (b == blocks - 1 && buffer.getNumSamples() == blockSize)
                    lastInput.makeCopyOf (buffer, true);
                std::size_t made = 0;
                {
                    ScopedAllocationRecording recording;
                    ScopedAllocationCount allocations;
                    instance.processBlock (buffer, midi);
                    made = allocations.count();
                }
                into.perBlock[(std::size_t) b] = made;
                midi.clear();
                transport.position += buffer.getNumSamples();
            }
            const auto recorded = allocationSiteCount();
            for (std::size_t i = 0; i < recorded; ++i)
                into.sites.push_back (allocationSite (i));
            into.dropped = droppedAllocationSites();
            into.duringCapture = allocationsDuringCapture();
        };

        for (int b = 0; b < warmUpBlocks; ++b)
        {
            fillInput (normal, phase);
            instance.processBlock (normal, midi);
            midi.clear();
            transport.position += normal.getNumSamples();
        }

        if (restoreFirst)
        {
            restoreRequested = true;
            while (! restored)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        measure (normal, run.normal, measuredBlocks);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto out = normal.getSample (ch, i);
                run.outputFinite = run.outputFinite && std::isfinite (out);
                run.outputChanged = run.outputChanged || out != lastInput.getSample (ch, i);
            }

        if (longerBlocks)
            measure (longer, run.longer, measuredLongBlocks);

        finished = true;
    });

    while (! finished)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        if (restoreRequested && ! restored)
        {
            juce::MemoryBlock state;
            instance.getStateInformation (state);
            instance.setStateInformation (state.getData(), (int) state.getSize());
            restored = true;
        }
    }
    audio.join();

    instance.releaseResources();
    instance.setPlayHead (nullptr);
}

Run host (juce::AudioPluginFormat& format, const std::string& label, const juce::String& identifier,
           const fs::path& bundle, const std::vector<std::pair<const char*, float>>& settings, bool longerBlocks,
           bool restoreFirst = false)
{
    Run run;
    run.label = label;
    run.bundle = bundle;

    std::string error;
    auto instance = load (format, identifier, error);
    if (instance == nullptr)
    {
        fail (label + ": " + error);
        return run;
    }

    run.pluginObject = loadedFrom (bundle);
    if (run.pluginObject.empty())
        fail (label + ": no shared object from " + bundle.string() + " is loaded");

    instance->enableAllBuses();
    if (instance->getTotalNumInputChannels() != 2 || instance->getTotalNumOutputChannels() != 2)
        fail (label + ": not a stereo in, stereo out plug-in");

    applySettings (*instance, settings);
    instance->setNonRealtime (false);
    instance->prepareToPlay (sampleRate, blockSize);
    process (*instance, run, longerBlocks, restoreFirst);

    StackSymbols symbols;
    const auto executable = canonicalPath ("/proc/self/exe");
    for (auto* phase : { &run.normal, &run.longer })
        for (const auto& site : phase->sites)
            phase->attributions.push_back (attribute (site, symbols, executable, run.pluginObject));

    instance.reset();
    return run;
}

void report (const Run& run)
{
    std::cout << "\n" << run.label << "\n  plug-in object: " << run.pluginObject << "\n";
    printPhase ("prepared for " + std::to_string (blockSize), run.normal, blockSize);
    if (run.longerRun)
        printPhase ("longer than announced", run.longer, longBlockSize);
    else if (! run.longerSkipped.empty())
        std::cout << "  longer than announced: not run: " << run.longerSkipped << "\n";
}

// The evidence is only complete if the recorder saw every allocation the counter counted.
void checkComplete (const Run& run, const Phase& phase, const std::string& what)
{
    if (phase.dropped != 0 || phase.duringCapture != 0 || phase.sites.size() != phase.total())
        fail (run.label + ", " + what + ": the counter saw " + std::to_string (phase.total()) + " allocations, the recorder "
              + std::to_string (phase.sites.size()) + " (" + std::to_string (phase.dropped) + " dropped, "
              + std::to_string (phase.duringCapture) + " while taking a stack)");
    for (const auto& a : phase.attributions)
        if (a.object.empty())
            fail (run.label + ", " + what + ": an allocation whose caller is in no loaded object");
}

void checkPluginAllocatesNothing (const Run& run, const Phase& phase, const std::string& what)
{
    const auto n = countOnSide (phase, Attribution::Side::plugin);
    if (n != 0)
        fail (run.label + ", " + what + ": the plug-in's own shared object allocated " + std::to_string (n)
              + " times during processBlock");
}

// The recorder must see an allocation made by the executable's own code and name the
// function that made it, past operator new in libstdc++.
[[gnu::noinline]] void allocateOnPurpose()
{
    static volatile char sink;
    std::string text (200, 'x');
    sink = text[(std::size_t) sink % 200];
}

bool recorderWorks()
{
    prepareStackCapture();
    clearAllocationSites();
    std::size_t counted = 0;
    {
        ScopedAllocationRecording recording;
        ScopedAllocationCount allocations;
        allocateOnPurpose();
        counted = allocations.count();
    }
    if (counted != 1 || allocationSiteCount() != 1)
    {
        fail ("self-check: one std::string should be one allocation; counted " + std::to_string (counted) + ", recorded "
              + std::to_string (allocationSiteCount()));
        return false;
    }

    StackSymbols symbols;
    const auto executable = canonicalPath ("/proc/self/exe");
    const auto a = attribute (allocationSite (0), symbols, executable, {});
    if (a.side != Attribution::Side::host || a.function.find ("allocateOnPurpose") == std::string::npos || a.bytes != 201)
    {
        fail ("self-check: the allocation was attributed to " + a.object + " / " + a.function + ", "
              + std::to_string (a.bytes) + " bytes");
        return false;
    }
    clearAllocationSites();
    return true;
}

bool parse (int argc, char** argv, Options& options)
{
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
        if (key == "--vst3") options.vst3 = value;
        else if (key == "--null-vst3") options.nullVst3 = value;
        else if (key == "--lv2") options.lv2Folder = value;
        else if (key == "--lv2-uri") options.lv2Uri = value;
        else return false;
    }
    return ! options.vst3.empty() && ! options.nullVst3.empty() && ! options.lv2Folder.empty() && ! options.lv2Uri.empty();
}

// Contents/x86_64-linux/Name.so sits three folders below the bundle.
fs::path vst3Bundle (const std::string& sharedObject)
{
    return fs::path (sharedObject).parent_path().parent_path().parent_path();
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (! parse (argc, argv, options))
    {
        std::cerr << "usage: plughost --vst3 SO --null-vst3 SO --lv2 FOLDER --lv2-uri URI\n";
        return 2;
    }

    const auto started = std::chrono::steady_clock::now();
    juce::ScopedJuceInitialiser_GUI juce;

    if (! recorderWorks())
        return 1;

    std::vector<Run> runs;
    {
        juce::VST3PluginFormat vst3;
        const auto ours = vst3Bundle (options.vst3);
        const auto null = vst3Bundle (options.nullVst3);
        runs.push_back (host (vst3, "VST3 Molvane Tindrel", ours.string(), ours, busySettings, false));
        runs.push_back (host (vst3, "VST3 do-nothing plug-in", null.string(), null, {}, false));
    }
    // JUCE's VST3 wrapper copies each block into a scratch buffer sized in setupProcessing,
    // so a VST3 host must never send more samples than it announced.
    for (auto& run : runs)
        run.longerSkipped = "VST3 forbids it: JUCE's VST3 wrapper copies the block into a scratch buffer of maxSamplesPerBlock";

    {
        juce::LV2PluginFormat lv2;
        lv2.searchPathsForPlugins (juce::FileSearchPath (options.lv2Folder), true);
        auto run = host (lv2, "LV2 Molvane Tindrel", options.lv2Uri, fs::path (options.lv2Folder) / "MolvaneTindrel.lv2",
                         busySettings, true, true);
        run.longerRun = true;
        runs.push_back (std::move (run));
    }

    for (const auto& run : runs)
        report (run);
    std::cout << "\n";

    auto& ours = runs[0];
    auto& null = runs[1];
    auto& lv2 = runs[2];

    for (const auto& run : runs)
    {
        checkComplete (run, run.normal, "prepared block size");
        if (run.longerRun)
            checkComplete (run, run.longer, "longer block");
        if (! run.outputFinite)
            fail (run.label + ": the output is not finite");
    }
    checkPluginAllocatesNothing (ours, ours.normal, "prepared block size");
    checkPluginAllocatesNothing (lv2, lv2.normal, "prepared block size");

    // The plug-ins must really have run: ours changes the sound, the do-nothing one passes it through.
    if (! ours.outputChanged)
        fail (ours.label + ": the output equals the input; the plug-in did not process");
    if (! lv2.outputChanged)
        fail (lv2.label + ": the output equals the input; the plug-in did not process");
    if (null.outputChanged)
        fail (null.label + ": the output differs from the input");

    // Whatever JUCE's hosting code in this executable allocates, our plug-in adds nothing to it.
    // The do-nothing plug-in is built against JUCE's VST3 wrapper as installed: where that
    // wrapper still copies its channel mapping on every block, its count shows the cost we avoid.
    if (countOnSide (ours.normal, Attribution::Side::host) != countOnSide (null.normal, Attribution::Side::host))
        fail ("VST3: the host side allocated " + std::to_string (countOnSide (ours.normal, Attribution::Side::host))
              + " times around Molvane Tindrel, " + std::to_string (countOnSide (null.normal, Attribution::Side::host))
              + " around the do-nothing plug-in");
    std::cout << "VST3 allocations per " << measuredBlocks << " blocks: Molvane Tindrel " << ours.normal.total()
              << ", the do-nothing plug-in with JUCE's wrapper as installed " << null.normal.total() << "\n";

    // A host that sends more than it announced makes JUCE's LV2 wrapper grow its own buffer
    // once; the processor behind it must not allocate at all.
    for (const auto& a : lv2.longer.attributions)
        if (a.side == Attribution::Side::plugin && a.function.find ("LV2PluginInstance::run") == std::string::npos)
            fail (lv2.label + ", longer block: an allocation in " + a.function);
    if (countOnSide (lv2.longer, Attribution::Side::plugin) > 1)
        fail (lv2.label + ", longer block: the wrapper allocated more than once");

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    std::cout << "plughost: " << (failures == 0 ? "passed" : std::to_string (failures) + " failure(s)") << " in "
              << seconds << " s\n";
    return failures == 0 ? 0 : 1;
}
