#include "TestHelpers.h"
#include "core/InputGuard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

using namespace molvane::test;

namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 512;
constexpr float noiseAmplitude = 0.25f;

// Which stages run, and whether the Squirrel animates them at full Rabid.
struct ChainSetup
{
    const char* label;
    int onlyStage; // -1: all six stages
    bool rabidSquirrel;
};

const ChainSetup chainSetups[] {
    { "Granule alone", 0, false },
    { "Whirl alone", 1, false },
    { "Crush alone", 2, false },
    { "Fuzz alone", 3, false },
    { "Stutter alone", 4, false },
    { "Frost alone", 5, false },
    { "all six", -1, false },
    { "all six, Squirrel at Rabid 1 and pace 8", -1, true },
};

void configure (MolvaneTindrelAudioProcessor& processor, const ChainSetup& setup)
{
    for (int s = 0; s < IDs::numStages; ++s)
        setPlain (processor, IDs::stageOn[(size_t) s], setup.onlyStage < 0 || setup.onlyStage == s ? 1.0f : 0.0f);
    setPlain (processor, IDs::sqon, setup.rabidSquirrel ? 1.0f : 0.0f);
    if (setup.rabidSquirrel)
    {
        setPlain (processor, IDs::sqrabid, 1.0f);
        setPlain (processor, IDs::sqpace, 8.0f);
    }
    processor.prepareToPlay (fs, blockSize);
}

void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int j = 0; j < buffer.getNumSamples(); ++j)
            buffer.setSample (ch, j, noiseAmplitude * (random.nextFloat() * 2.0f - 1.0f));
}

double meanSquare (const std::vector<float>& samples, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) samples[i] * samples[i];
    return sum / (double) juce::jmax<size_t> (1, to - from);
}

} // namespace

// A DAW track that carries one broken block or sample glitches for a moment and plays on:
// nothing non-finite reaches the output, and the level comes back within 3 seconds.
TEST (InputGuard, ChainRecoversFromBadSamples)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    struct BadEvent
    {
        const char* label;
        std::function<void (juce::AudioBuffer<float>&)> spoil;
    };
    const BadEvent events[] {
        { "a NaN block", [&] (auto& b) { for (int ch = 0; ch < 2; ++ch) juce::FloatVectorOperations::fill (b.getWritePointer (ch), nan, blockSize); } },
        { "one NaN sample", [&] (auto& b) { b.setSample (1, 100, nan); } },
        { "a +inf block", [&] (auto& b) { for (int ch = 0; ch < 2; ++ch) juce::FloatVectorOperations::fill (b.getWritePointer (ch), inf, blockSize); } },
        { "a -inf block", [&] (auto& b) { for (int ch = 0; ch < 2; ++ch) juce::FloatVectorOperations::fill (b.getWritePointer (ch), -inf, blockSize); } },
        { "one 1e30 sample", [&] (auto& b) { b.setSample (0, 200, 1e30f); } },
    };

    constexpr int blocksBefore = (int) (4.0 * fs / blockSize);
    constexpr int blocksAfter = (int) (4.0 * fs / blockSize);
    constexpr auto second = (size_t) fs;

    // The same chain fed the same noise without the event is the level to come back to;
    // the stages' own ups and downs (a stutter's decay, a hop of the Squirrel) cancel out.
    auto render = [&] (const ChainSetup& setup, const BadEvent* event, size_t& nonFinite)
    {
        MolvaneTindrelAudioProcessor processor;
        configure (processor, setup);
        juce::Random random (7);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        std::vector<float> left; // the output's first channel; the second takes the same path

        for (int block = 0; block < blocksBefore + 1 + blocksAfter; ++block)
        {
            fillNoise (buffer, random);
            if (block == blocksBefore && event != nullptr)
                event->spoil (buffer);
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int j = 0; j < blockSize; ++j)
                    if (! std::isfinite (buffer.getSample (ch, j)))
                        ++nonFinite;
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
        return left;
    };

    for (const auto& setup : chainSetups)
    {
        size_t cleanNonFinite = 0;
        const auto clean = render (setup, nullptr, cleanNonFinite);
        ASSERT_EQ (cleanNonFinite, 0u) << setup.label;

        for (const auto& event : events)
        {
            SCOPED_TRACE (std::string (setup.label) + ", " + event.label);
            size_t nonFinite = 0;
            const auto spoilt = render (setup, &event, nonFinite);
            EXPECT_EQ (nonFinite, 0u);

            const size_t eventStart = (size_t) blocksBefore * blockSize;
            ASSERT_GT (meanSquare (clean, eventStart - second, eventStart), 1e-4);

            // Level in 100 ms windows from the event on, against the chain without it.
            const size_t window = second / 10;
            size_t recoveredAt = 0;
            for (size_t start = eventStart; start + window <= spoilt.size(); start += window)
            {
                const double ratio = meanSquare (spoilt, start, start + window) / meanSquare (clean, start, start + window);
                if (! (std::abs (10.0 * std::log10 (ratio + 1e-30)) <= 6.0))
                    recoveredAt = start + window - eventStart;
            }
            const double recoverySeconds = (double) recoveredAt / fs;
            EXPECT_LE (recoverySeconds, 3.0) << "the level stays more than 6 dB away from the chain without the event";
            std::printf ("  %-42s %-16s within 6 dB after %.1f s\n", setup.label, event.label, recoverySeconds);
        }
    }
}

// The guard changes nothing on clean input: every finite sample up to +36 dBFS, the limit
// itself, denormals and signed zeros pass bit for bit, and the guard says it changed nothing.
// (The sound of the whole chain is pinned by SoundReferenceTest.)
TEST (InputGuard, CleanInputIsUntouched)
{
    const float edges[] { 0.0f, -0.0f, 1e-40f, -1e-40f, 1.0f, -1.0f, 63.99999f, 64.0f, -64.0f,
                          std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min() };
    juce::Random random (3);
    for (const int channels : { 1, 2 })
    {
        juce::AudioBuffer<float> buffer (channels, blockSize);
        for (int ch = 0; ch < channels; ++ch)
            for (int j = 0; j < blockSize; ++j)
                buffer.setSample (ch, j, j < (int) std::size (edges) ? edges[j] : 64.0f * (2.0f * random.nextFloat() - 1.0f));
        const juce::AudioBuffer<float> before (buffer);

        EXPECT_EQ (molvane::InputGuard::repair (buffer), 0) << channels << " channels";
        for (int ch = 0; ch < channels; ++ch)
            EXPECT_EQ (std::memcmp (buffer.getReadPointer (ch), before.getReadPointer (ch), sizeof (float) * blockSize), 0)
                << channels << " channels, channel " << ch;
    }
}
