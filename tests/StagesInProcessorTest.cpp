#include "TestHelpers.h"
#include "stages/FrostStage.h"
#include "stages/GranuleStage.h"
#include "stages/StutterStage.h"
#include "stages/WhirlStage.h"

#include <gtest/gtest.h>

#include <limits>

using namespace molvane::test;

namespace
{
// Samples per channel in the buffers of a stage that records: both channels, of the same size.
template <typename RecordingStage>
size_t recorded (const MolvaneTindrelAudioProcessor& p, int stage)
{
    const auto& s = dynamic_cast<const RecordingStage&> (p.stage (stage));
    EXPECT_EQ (s.bufferL.size(), s.bufferR.size()) << s.name();
    EXPECT_EQ (s.bufferL.size(), (size_t) s.bufferLength) << s.name();
    return s.bufferL.size();
}
} // namespace

// Each stage switched on alone in the whole processor, the Squirrel resting: after the level
// matcher has settled the stage must be clearly audible and the level within 1 dB of the input.
TEST (StagesInProcessor, EachStageAloneChangesTheSoundButNotTheLevel)
{
    constexpr double fs = 48000.0;
    constexpr int blockSize = 512;

    struct Case
    {
        int stage;
        double sineHz;        // 0 for white noise
        float amplitude;
        double minDifference; // RMS of output minus input, relative to the input's
    };
    const Case cases[] {
        { 0, 0.0, 0.25f, 0.7 },     // Granule replays earlier audio
        { 1, 0.0, 0.25f, 0.3 },     // Whirl colours the sound with its sweep
        { 2, 1000.0, 0.25f, 0.03 }, // Crush adds its steps
        { 3, 440.0, 0.25f, 0.1 },   // Fuzz adds harmonics
        { 4, 220.0, 0.3f, 0.2 },    // Stutter repeats slices
        { 5, 220.0, 0.3f, 0.2 },    // Frost replaces the signal with its grain cloud
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (IDs::stageOnName[(size_t) c.stage]);
        MolvaneTindrelAudioProcessor processor;
        switchAllStagesOff (processor);
        setPlain (processor, IDs::sqon, 0.0f);
        setPlain (processor, IDs::stageOn[(size_t) c.stage], 1.0f);
        processor.prepareToPlay (fs, blockSize);

        juce::Random noise (11);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, blockSize), input (2, blockSize);
        double phase = 0.0, inSquares = 0.0, outSquares = 0.0, differenceSquares = 0.0;
        const int blocks = (int) (8.0 * fs / blockSize);
        const int settled = blocks - (int) (3.0 * fs / blockSize);

        for (int block = 0; block < blocks; ++block)
        {
            if (c.sineHz > 0.0)
                fillSine (input, c.sineHz, fs, c.amplitude, phase);
            else
                for (int ch = 0; ch < 2; ++ch)
                    for (int j = 0; j < blockSize; ++j)
                        input.setSample (ch, j, c.amplitude * (noise.nextFloat() * 2.0f - 1.0f));

            buffer.makeCopyOf (input);
            processor.processBlock (buffer, midi);
            if (block < settled)
                continue;

            for (int ch = 0; ch < 2; ++ch)
                for (int j = 0; j < blockSize; ++j)
                {
                    const double x = input.getSample (ch, j), y = buffer.getSample (ch, j);
                    inSquares += x * x;
                    outSquares += y * y;
                    differenceSquares += (y - x) * (y - x);
                }
        }

        EXPECT_NEAR (10.0 * std::log10 (outSquares / inSquares), 0.0, 1.0);
        EXPECT_GT (std::sqrt (differenceSquares / inSquares), c.minDifference);
    }
}

// A host may announce any sample rate. At the usable ones (8 kHz to 768 kHz) the stages size
// their buffers from it; at any other (far below audio, far above, zero, negative, not a number)
// the processor passes the audio through untouched, every stage on and the Squirrel at its
// wildest, until a usable rate is prepared again, and then plays as before.
TEST (StagesInProcessor, UnusableSampleRatesPassAudioThroughUntilAUsableOne)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr int block = 64;

    struct Case
    {
        double rate;
        size_t twoSeconds; // Granule, Stutter and Frost keep two seconds; 0: passes through
        size_t line;       // Whirl keeps 30 ms
    };
    const Case cases[] {
        { 8000.0, 16000, 240 },
        { 44100.0, 88200, 1323 },
        { 768000.0, 1536000, 23040 },
        { 1.0, 0, 0 },   // Stutter's period loop never ended at 1 to 50 Hz
        { 10.0, 0, 0 },
        { 50.0, 0, 0 },
        { 7999.0, 0, 0 },
        { 768001.0, 0, 0 },
        { 2.0e9, 0, 0 },
        { inf, 0, 0 },
        { 0.0, 0, 0 },   // part of the output was not a number
        { -1.0, 0, 0 },
        { -48000.0, 0, 0 },
        { nan, 0, 0 },
    };

    // Noise through the chain; true when every sample came out exactly as it went in.
    auto untouched = [] (MolvaneTindrelAudioProcessor& processor, int blocks, bool& finite)
    {
        juce::Random noise (3);
        juce::AudioBuffer<float> buffer (2, block), input (2, block);
        juce::MidiBuffer midi;
        bool same = true;
        finite = true;
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int j = 0; j < block; ++j)
                    input.setSample (ch, j, noise.nextFloat() - 0.5f);
            buffer.makeCopyOf (input);
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int j = 0; j < block; ++j)
                {
                    same = same && buffer.getSample (ch, j) == input.getSample (ch, j);
                    finite = finite && std::isfinite (buffer.getSample (ch, j));
                }
        }
        return same;
    };

    for (const bool playedBefore : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::to_string (c.rate) + (playedBefore ? " Hz after playing at 48 kHz" : " Hz"));
            MolvaneTindrelAudioProcessor processor;
            for (auto* id : IDs::stageOn)
                setPlain (processor, id, 1.0f);
            setPlain (processor, IDs::sqon, 1.0f);
            setPlain (processor, IDs::sqrabid, 1.0f);
            setPlain (processor, IDs::in, 12.0f);
            bool finite = true;
            if (playedBefore)
            {
                processor.prepareToPlay (48000.0, block);
                ASSERT_FALSE (untouched (processor, 8, finite));
            }

            processor.prepareToPlay (c.rate, block);
            const bool usable = c.twoSeconds > 0;
            EXPECT_EQ (untouched (processor, 32, finite), ! usable);
            EXPECT_TRUE (finite);
            if (usable)
            {
                EXPECT_EQ (recorded<GranuleStage> (processor, 0), c.twoSeconds);
                EXPECT_EQ (recorded<WhirlStage> (processor, 1), c.line);
                EXPECT_EQ (recorded<StutterStage> (processor, 4), c.twoSeconds);
                EXPECT_EQ (recorded<FrostStage> (processor, 5), c.twoSeconds);
                continue;
            }

            // A usable rate brings the effect back, its buffers sized for that rate.
            processor.prepareToPlay (48000.0, block);
            EXPECT_FALSE (untouched (processor, 8, finite));
            EXPECT_TRUE (finite);
            EXPECT_EQ (recorded<StutterStage> (processor, 4), 96000u);
            EXPECT_EQ (processor.sampleRate(), 48000.0);
        }
}

// A host that processes before it prepares (none should) hears its audio untouched, whatever
// is pending, and the effect starts once it prepares.
TEST (StagesInProcessor, AudioBeforeAnyPrepareIsPassedThrough)
{
    MolvaneTindrelAudioProcessor processor;
    for (auto* id : IDs::stageOn)
        setPlain (processor, id, 1.0f);
    processor.requestRoute (0x012345);

    juce::Random noise (5);
    juce::MidiBuffer midi;
    for (const int size : { 1, 64, 4096 })
    {
        juce::AudioBuffer<float> buffer (2, size);
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < size; ++j)
                buffer.setSample (ch, j, noise.nextFloat() - 0.5f);
        const juce::AudioBuffer<float> input (buffer);
        processor.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < size; ++j)
                ASSERT_EQ (buffer.getSample (ch, j), input.getSample (ch, j)) << size << " samples";
    }
    EXPECT_EQ (processor.routing().requestedRoute(), 0x012345) << "the request waits for the audio thread";

    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.routing().requestedRoute(), -1) << "taken by the first prepared block";
}
