#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace molvane::test;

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
