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

// A host may announce any sample rate. The stages size their buffers from it in double, limited
// to maxBufferSamples, so no rate overflows an int or asks for absurd memory; from audio rates
// up to absurdly high ones the whole chain, every stage on, still plays finite audio. (Far below
// audio rates the filters' one-pole coefficients are out of their stable range.)
TEST (StagesInProcessor, AnyAnnouncedSampleRateGivesBoundedBuffers)
{
    constexpr auto limit = (size_t) Stage::maxBufferSamples;
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double rate;
        size_t twoSeconds; // Granule, Stutter and Frost keep two seconds
        size_t line;       // Whirl keeps 30 ms
        bool plays;
    };
    const Case cases[] {
        { 1.0, 2, 0, false },
        { 8000.0, 16000, 240, true },
        { 44100.0, 88200, 1323, true },
        { 768000.0, 1536000, 23040, true },
        { 1.0e9, limit, limit, true },
        { 2.0e9, limit, limit, true },    // 2 s of it overflowed an int
        { 1.0e12, limit, limit, true },
        { inf, limit, limit, false },
        { 0.0, 0, 0, false },
        { -48000.0, 0, 0, false },
        { std::numeric_limits<double>::quiet_NaN(), 0, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        MolvaneTindrelAudioProcessor processor;
        for (auto* id : IDs::stageOn)
            setPlain (processor, id, 1.0f);
        processor.prepareToPlay (c.rate, 64);

        EXPECT_EQ (recorded<GranuleStage> (processor, 0), c.twoSeconds);
        EXPECT_EQ (recorded<WhirlStage> (processor, 1), c.line);
        EXPECT_EQ (recorded<StutterStage> (processor, 4), c.twoSeconds);
        EXPECT_EQ (recorded<FrostStage> (processor, 5), c.twoSeconds);

        if (! c.plays)
            continue;
        juce::Random noise (3);
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        for (int block = 0; block < 16; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int j = 0; j < 64; ++j)
                    buffer.setSample (ch, j, noise.nextFloat() - 0.5f);
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int j = 0; j < 64; ++j)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, j))) << "block " << block << " sample " << j;
        }
    }
}
