#include "TestHelpers.h"
#include "stages/WhirlStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <vector>

using namespace molvane::test;

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// A WhirlStage with its own controls, prepared as the processor would.
struct Whirl : StageRig<WhirlStage>
{
    Whirl (double fs, float rateValue, float depthValue, float feedbackValue)
        : StageRig ({ rateValue, depthValue, feedbackValue }, fs) {}

    std::atomic<float>& rate = main[0];
    std::atomic<float>& depth = main[1];
    std::atomic<float>& feedback = main[2];
};

// Reads the swept delay back from the output. With feedback off the output is
// 0.4 x + 0.6 (fixed tap - swept tap); fed a ramp, each tap is the ramp less its delay times
// the slope, so the delay falls out of every output sample. The right channel gets the ramp
// at half the slope, so both lines are read independently.
struct SweepProbe
{
    explicit SweepProbe (Whirl& w) : whirl (w) {}

    static constexpr int rampPeriod = 1 << 16;   // samples per ramp before it starts again
    static constexpr float slope = 1.0f / rampPeriod;

    // Processes numSamples in blocks of the given sizes (cycled); a size of 0 means a block
    // of the next size without channels.
    void run (int numSamples, const std::vector<int>& blockSizes)
    {
        const int lineLength = whirl.stage.bufferLength;
        const double fixedDelay = 0.006 * whirl.sampleRate;
        size_t nextSize = 0;
        for (int done = 0; done < numSamples;)
        {
            int size = blockSizes[nextSize++ % blockSizes.size()];
            const bool noChannels = size == 0;
            if (noChannels)
                size = blockSizes[nextSize++ % blockSizes.size()];
            size = juce::jmin (size, numSamples - done);

            juce::AudioBuffer<float> buffer (noChannels ? 0 : 2, size);
            for (int j = 0; j < size && ! noChannels; ++j)
            {
                const float x = (float) ((n + j) % rampPeriod) * slope;
                buffer.setSample (0, j, x);
                buffer.setSample (1, j, 0.5f * x);
            }
            whirl.process (buffer);
            done += size;

            for (int j = 0; j < size; ++j, ++n)
            {
                if (noChannels)
                    lastGap = n;
                // Valid once the line holds one unbroken stretch of ramp.
                const bool valid = ! noChannels && n % rampPeriod >= lineLength && n - lastGap > lineLength;
                for (int ch = 0; ch < 2; ++ch)
                {
                    const double chSlope = (ch == 0 ? 1.0 : 0.5) * slope;
                    const double x = (double) ((n % rampPeriod) * chSlope);
                    const double y = valid ? buffer.getSample (ch, j) : 0.0;
                    delays[(size_t) ch].push_back (valid ? fixedDelay + (y - 0.4 * x) / (0.6 * chSlope)
                                                         : std::numeric_limits<double>::quiet_NaN());
                }
            }
        }
    }

    Whirl& whirl;
    long n = 0;
    long lastGap = -1 - (1 << 30);
    std::array<std::vector<double>, 2> delays;
};

// The largest difference between the delays read back and a sweep whose phase at sample n
// is phaseAt (n) radians.
double worstSweepError (const SweepProbe& probe, const std::function<double (size_t)>& phaseAt, double depth, int& checked)
{
    const double fs = probe.whirl.sampleRate;
    const double centre = 0.0069 * fs, width = depth * 0.006 * fs;
    const double maxDelay = probe.whirl.stage.bufferLength - 2;
    double worst = 0.0;
    checked = 0;
    for (const auto& channel : probe.delays)
        for (size_t n = 0; n < channel.size(); ++n)
        {
            if (std::isnan (channel[n]))
                continue;
            const double expected = juce::jlimit (1.0, maxDelay, centre + width * std::sin (phaseAt (n)));
            worst = std::max (worst, std::abs (channel[n] - expected));
            ++checked;
        }
    return worst;
}

double worstSweepError (const SweepProbe& probe, double rateHz, double depth, int& checked)
{
    const double fs = probe.whirl.sampleRate;
    return worstSweepError (probe, [&] (size_t n) { return twoPi * rateHz * (double) n / fs; }, depth, checked);
}
} // namespace

TEST (WhirlStage, SweptTapFollowsTheRateDepthAndDelayLimits)
{
    struct Case
    {
        const char* label;
        double fs;
        bool synced;
        float div;
        double bpm;
        float rate;
        float depth;
        double expectedHz;
    };
    const Case cases[] {
        { "Rate 0", 48000.0, false, 0.0f, 120.0, 0.0f, 1.0f, 0.02 },
        { "Rate 0.5", 48000.0, false, 0.0f, 120.0, 0.5f, 1.0f, 0.4 },
        { "Rate 1", 48000.0, false, 0.0f, 120.0, 1.0f, 1.0f, 8.0 },
        { "1/4 at 120", 48000.0, true, 2.0f, 120.0, 0.0f, 1.0f, 2.0 },
        { "8 BARS at 120", 48000.0, true, 7.0f, 120.0, 1.0f, 1.0f, 1.0 / 16.0 },
        { "beat past the table is 8 BARS", 48000.0, true, 11.0f, 120.0, 1.0f, 1.0f, 1.0 / 16.0 },
        { "beat below the table is 1/16", 48000.0, true, -3.0f, 120.0, 0.0f, 1.0f, 8.0 },
        { "tempo above 300 counts as 300", 48000.0, true, 3.0f, 1000.0, 0.0f, 1.0f, 2.5 },
        { "tempo below 30 counts as 30", 48000.0, true, 0.0f, 10.0, 0.0f, 1.0f, 2.0 },
        { "44.1 kHz", 44100.0, false, 0.0f, 120.0, 1.0f, 0.7f, 8.0 },
        // Depth 0: the swept tap stands still at 6.9 ms, a static comb against the 6 ms tap.
        { "depth 0", 48000.0, false, 0.0f, 120.0, 1.0f, 0.0f, 8.0 },
        // Below the usable rates the stage runs as at 8 kHz (the rig's rate is the one it runs
        // at): at 1 kHz the sweep would reach 0.9 samples, at 100 Hz pass a 3-sample line.
        { "1 kHz runs as 8 kHz", 1000.0, false, 0.0f, 120.0, 1.0f, 1.0f, 8.0 },
        { "100 Hz runs as 8 kHz", 100.0, false, 0.0f, 120.0, 1.0f, 1.0f, 8.0 },
    };

    for (const auto& c : cases)
    {
        Whirl whirl (c.fs, c.rate, c.depth, 0.0f);
        whirl.sync = c.synced ? 1.0f : 0.0f;
        whirl.beat = c.div;
        whirl.context.bpm = c.bpm;

        // A full sweep cycle (at least a second), in uneven blocks so the phase must carry over.
        SweepProbe probe (whirl);
        const double seconds = juce::jlimit (1.0, 52.0, 1.05 / c.expectedHz);
        const int numSamples = (int) (seconds * whirl.sampleRate);
        probe.run (numSamples, { 512, 37, 1, 1000, 256 });

        int checked = 0;
        EXPECT_LT (worstSweepError (probe, c.expectedHz, c.depth, checked), 0.05) << c.label;
        EXPECT_GT (checked, numSamples) << c.label << ": most samples of both channels are read";
    }
}

TEST (WhirlStage, BlockWithoutChannelsStillMovesTheSweepOn)
{
    Whirl whirl (48000.0, 1.0f, 1.0f, 0.0f);
    SweepProbe probe (whirl);
    // 0 stands for a block without channels: 7777 samples of the sweep pass unheard.
    probe.run (48000, { 512 });
    probe.run (7777, { 0, 7777 });
    probe.run (48000, { 512 });

    int checked = 0;
    EXPECT_LT (worstSweepError (probe, 8.0, 1.0, checked), 0.05);
    EXPECT_GT (checked, 2 * 48000) << "the sweep is read on both sides of the gap";
}

TEST (WhirlStage, SweepCarriesItsPhaseThroughRateChangesAndLongBlocks)
{
    // Free at 8 Hz, then synced to 2 Hz, then free at 0.4 Hz in one block of more than a
    // second, then back to 8 Hz: at each change the sweep goes on from the phase it has
    // reached, at the new rate, and a long block keeps it as true as short ones do.
    struct Part { bool synced; float rate; double hz; std::vector<int> blocks; int samples; };
    const Part parts[] {
        { false, 1.0f, 8.0, { 512, 37, 1000 }, 30000 },
        { true, 0.0f, 2.0, { 256, 1 }, 40000 },
        { false, 0.5f, (double) (std::pow (400.0f, 0.5f) * 0.02f), { 60000 }, 60000 },
        { false, 1.0f, 8.0, { 512 }, 20000 },
    };

    Whirl whirl (48000.0, 0.0f, 1.0f, 0.0f);
    whirl.beat = 2.0f; // 1/4 at 120 BPM: 2 Hz
    SweepProbe probe (whirl);
    std::vector<double> phases;
    double phase = 0.0;
    for (const auto& part : parts)
    {
        whirl.sync = part.synced ? 1.0f : 0.0f;
        whirl.rate = part.rate;
        probe.run (part.samples, part.blocks);
        for (int j = 0; j < part.samples; ++j, phase += twoPi * part.hz / 48000.0)
            phases.push_back (phase);
    }

    int checked = 0;
    EXPECT_LT (worstSweepError (probe, [&] (size_t n) { return phases[n]; }, 1.0, checked), 0.05);
    EXPECT_GT (checked, 250000) << "most samples of both channels are read";
}

TEST (WhirlStage, FeedbackReturnsUpTo085OfTheSweptTap)
{
    // At 50 kHz both taps fall on whole samples (300 and 345), so an impulse comes back as
    // clean echoes: each pass through the loop scales it by the feedback gain, and the loop
    // runs through the swept tap (345 samples, plus the sample the fed-back value is held).
    struct Case { float feedback; float offset; double gainPerPass; };
    const Case cases[] {
        { 1.0f, 0.0f, 0.85 },
        { 0.5f, 0.0f, 0.425 },
        { 0.6f, 0.3f, 0.765 },   // the Squirrel's offset adds to the control
        { 1.0f, 0.5f, 0.85 },    // but never past 0.85
        { 0.0f, 0.0f, 0.0 },
    };
    for (const auto& c : cases)
    {
        Whirl whirl (50000.0, 0.5f, 0.0f, c.feedback);
        whirl.context.offsets[2] = c.offset;
        juce::AudioBuffer<float> buffer (1, 4000);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        whirl.process (buffer);

        EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 0.4f) << "dry part of the impulse";
        std::vector<double> echoes;
        std::vector<int> positions;
        for (int j = 1; j < buffer.getNumSamples(); ++j)
            if (buffer.getSample (0, j) > 1e-7f)
            {
                echoes.push_back (buffer.getSample (0, j));
                positions.push_back (j);
            }

        ASSERT_FALSE (echoes.empty()) << c.feedback;
        EXPECT_NEAR (echoes[0], 0.6, 1e-6) << "first pass through the fixed tap";
        EXPECT_EQ (positions[0], 300);
        if (c.gainPerPass == 0.0)
        {
            EXPECT_EQ (echoes.size(), 1u);
            continue;
        }
        ASSERT_GE (echoes.size(), 6u) << c.feedback;
        for (size_t k = 1; k < 6; ++k)
        {
            EXPECT_NEAR (echoes[k] / echoes[k - 1], c.gainPerPass, 1e-5) << c.feedback << " + " << c.offset << ", echo " << k;
            EXPECT_EQ (positions[k] - positions[k - 1], 346) << c.feedback << ", echo " << k;
        }
    }
}

TEST (WhirlStage, PreparingAgainStartsFromSilenceAndRepeatsExactly)
{
    Whirl whirl (48000.0, 0.8f, 1.0f, 1.0f);
    juce::Random random (7);
    juce::AudioBuffer<float> input (2, 48000);
    for (int ch = 0; ch < 2; ++ch)
        for (int j = 0; j < input.getNumSamples(); ++j)
            input.setSample (ch, j, random.nextFloat() * 2.0f - 1.0f);

    juce::AudioBuffer<float> first (input), second (input);
    whirl.process (first);
    whirl.stage.prepare (48000.0, 512);
    whirl.process (second);

    for (int ch = 0; ch < 2; ++ch)
        for (int j = 0; j < input.getNumSamples(); ++j)
            ASSERT_EQ (first.getSample (ch, j), second.getSample (ch, j)) << ch << ", " << j;
}
