#include "TestHelpers.h"
#include "stages/GranuleStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace molvane::test;

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// A GranuleStage with its own controls, prepared as the processor would.
struct Granule : StageRig<GranuleStage>
{
    Granule (double fs, float sizeValue, float scanValue, float pitchValue)
        : StageRig ({ sizeValue, scanValue, pitchValue }, fs) {}

    // Runs a mono signal through the stage in blocks of the given size; returns the output.
    template <typename Signal>
    std::vector<float> run (int numSamples, Signal&& signal, int block = 512)
    {
        const auto out = StageRig::run (numSamples, [&] (int, int n) { return signal (n - clock); }, 1, block);
        return { out.getReadPointer (0), out.getReadPointer (0) + numSamples };
    }

    std::atomic<float>& size = main[0];
    std::atomic<float>& scan = main[1];
    std::atomic<float>& pitch = main[2];
};

// Grain length read from the rise of the first grain's Hann window: the recording is filled
// with a constant 1, the grains are restarted, and until the second grain starts the output
// is 0.8 (1 - cos (2 pi t / length)) / 2.
double measuredGrainLength (Granule& granule)
{
    auto one = [] (int) { return 1.0f; };
    granule.run (granule.stage.recorder.length + 512, one);
    granule.stage.reset();

    const auto out = granule.run (granule.stage.recorder.length, one);
    for (size_t t = 0; t < out.size(); ++t)
        if (out[t] >= 0.4f)
            return twoPi * (double) t / std::acos (1.0 - out[t] / 0.4);
    return 0.0;
}

// Signal power at one frequency (Goertzel).
double powerAt (const std::vector<float>& x, size_t from, size_t to, double hz, double fs)
{
    const double k = 2.0 * std::cos (twoPi * hz / fs);
    double s1 = 0.0, s2 = 0.0;
    for (size_t n = from; n < to; ++n)
    {
        const double s0 = x[n] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}
} // namespace

TEST (GranuleStage, GrainLengthFollowsSizeOrTempoWithinItsLimits)
{
    struct Case
    {
        const char* label;
        double fs;
        bool synced;
        float div;
        double bpm;
        float size;
        float sizeOffset;
        double expected;
    };
    const Case cases[] {
        { "Size 0", 48000.0, false, 0.0f, 120.0, 0.0f, 0.0f, 240.0 },
        { "Size 0.5", 48000.0, false, 0.0f, 120.0, 0.5f, 0.0f, 12120.0 },
        { "Size 1", 48000.0, false, 0.0f, 120.0, 1.0f, 0.0f, 24000.0 },
        { "Size 0.3 with a Squirrel offset of 0.2", 48000.0, false, 0.0f, 120.0, 0.3f, 0.2f, 12120.0 },
        { "never below 64 samples", 8000.0, false, 0.0f, 120.0, 0.0f, 0.0f, 64.0 },
        { "1/64 at 120", 48000.0, true, 0.0f, 120.0, 1.0f, 0.0f, 1500.0 },
        { "1/16T at 120", 48000.0, true, 2.0f, 120.0, 1.0f, 0.0f, 4000.0 },
        { "1/2 at 120 is half the recording", 48000.0, true, 7.0f, 120.0, 0.0f, 0.0f, 48000.0 },
        { "1/2 at 30 is held at half the recording", 48000.0, true, 7.0f, 30.0, 0.0f, 0.0f, 48000.0 },
        { "tempo below 30 counts as 30", 48000.0, true, 0.0f, 10.0, 0.0f, 0.0f, 6000.0 },
        { "tempo above 300 counts as 300", 48000.0, true, 6.0f, 1000.0, 0.0f, 0.0f, 9600.0 },
        { "beat past the table is 1/2", 48000.0, true, 11.0f, 240.0, 0.0f, 0.0f, 24000.0 },
        { "beat below the table is 1/64", 48000.0, true, -2.0f, 240.0, 1.0f, 0.0f, 750.0 },
    };
    for (const auto& c : cases)
    {
        Granule granule (c.fs, c.size, 0.5f, 0.5f);
        granule.sync = c.synced ? 1.0f : 0.0f;
        granule.beat = c.div;
        granule.context.bpm = c.bpm;
        granule.context.offsets[0] = c.sizeOffset;
        EXPECT_NEAR (measuredGrainLength (granule), c.expected, 0.1) << c.label;
    }
}

TEST (GranuleStage, GrainsStartEveryHalfGrainAndOverlapWithoutGaps)
{
    // On a constant input the output is 0.8 times the sum of the grain windows. With an even
    // length two Hann grains half a grain apart sum to exactly 1; with an odd length a third
    // grain bridges the sample where one ends as the next begins.
    struct Case { double fs; int length; float tolerance; };
    const Case cases[] { { 48000.0, 240, 1e-6f }, { 48200.0, 241, 0.01f } };
    for (const auto& c : cases)
    {
        Granule granule (c.fs, 0.0f, 0.75f, 0.5f);
        const auto out = granule.run ((int) c.fs * 3, [] (int) { return 1.0f; });
        // From 2.1 s on every grain reads recorded audio.
        const auto steady = std::minmax_element (out.begin() + (long) (c.fs * 2.1), out.end());
        EXPECT_NEAR (*steady.first, 0.8f, 0.8f * c.tolerance) << c.length;
        EXPECT_NEAR (*steady.second, 0.8f, 0.8f * c.tolerance) << c.length;
    }
}

TEST (GranuleStage, ReadHeadScansAtItsSpeedAndWrapsInsideItsBand)
{
    // The input is a ramp counting samples, so each output sample tells which recorded sample
    // was read. At the instant a grain starts, the grain before it is at the peak of its
    // window and the one before that has just ended: the output is 0.8 times the ramp where
    // that grain now reads, which (at recorded pitch) is as far behind the newest sample as
    // the read head was when the grain started.
    constexpr double fs = 48000.0;
    constexpr float slope = 1.0f / (1 << 19);
    constexpr int length = 96000, grain = 240, interval = 120;
    constexpr double nearEnd = 4.0, farEnd = length - grain - 4.0, band = farEnd - nearEnd;

    struct Case
    {
        float scan;
        double fallBehindPerSample;  // 1 - scan speed
    };
    const Case cases[] {
        { 0.75f, 0.0 },   // speed +1: a fixed distance, a granular delay
        { 0.5f, 1.0 },    // speed 0: holds one spot while the recording moves on
        { 0.0f, 3.0 },    // speed -2: scans backwards
        { 1.0f, -1.0 },   // speed +2: catches up with the newest audio
        { 0.61f, 0.56 },  // speed +0.44: grains start between samples
    };
    for (const auto& c : cases)
    {
        Granule granule (fs, 0.0f, c.scan, 0.5f);
        const auto out = granule.run ((int) (9.0 * fs), [slope] (int n) { return (float) n * slope; }, 480);

        std::vector<double> distances;
        for (int t = length + 2 * grain; t < (int) out.size(); t += interval)
            distances.push_back (t - out[(size_t) t] / (0.8 * slope));

        int towardsNearEnd = 0, towardsFarEnd = 0;
        for (size_t k = 0; k < distances.size(); ++k)
        {
            ASSERT_GE (distances[k], nearEnd - 0.25) << c.scan << ", grain " << k;
            ASSERT_LE (distances[k], farEnd + 0.25) << c.scan << ", grain " << k;
            if (k == 0)
                continue;

            const double step = distances[k] - distances[k - 1];
            const double expected = c.fallBehindPerSample * interval;
            if (std::abs (step - expected) < 0.25)
                continue;
            // Pushed out of the band it comes back in from the other end.
            if (std::abs (step - expected + band) < 0.25)
                ++towardsNearEnd;
            else if (std::abs (step - expected - band) < 0.25)
                ++towardsFarEnd;
            else
                FAIL() << "scan " << c.scan << ": step " << step << " at grain " << k;
        }

        EXPECT_EQ (towardsNearEnd > 0, c.fallBehindPerSample > 0.0) << c.scan;
        EXPECT_EQ (towardsFarEnd > 0, c.fallBehindPerSample < 0.0) << c.scan;
    }
}

TEST (GranuleStage, PitchTransposesAnOctaveEitherWayAndBendsGrainsInFlight)
{
    constexpr double fs = 48000.0;
    auto sine = [] (int n) { return 0.5f * (float) std::sin (twoPi * 1000.0 * n / fs); };
    const double candidates[] { 500.0, 1000.0, 2000.0 };

    auto expectDominant = [&] (const std::vector<float>& out, size_t from, double expectedHz, const char* label)
    {
        const double wanted = powerAt (out, from, out.size(), expectedHz, fs);
        for (double hz : candidates)
        {
            if (hz == expectedHz)
                continue;
            EXPECT_GT (wanted, 100.0 * powerAt (out, from, out.size(), hz, fs)) << label << ": " << hz << " Hz";
        }
    };

    struct Case { float pitch; double expectedHz; const char* label; };
    const Case cases[] { { 0.0f, 500.0, "Pitch 0" }, { 0.5f, 1000.0, "Pitch 0.5" }, { 1.0f, 2000.0, "Pitch 1" } };
    for (const auto& c : cases)
    {
        Granule granule (fs, 1.0f, 0.75f, c.pitch);
        const auto out = granule.run ((int) (3.0 * fs), sine);
        expectDominant (out, out.size() - (size_t) fs, c.expectedHz, c.label);
    }

    // Grains of 24000 samples start every 12000. Halfway between two starts Pitch goes to 1:
    // until the next start only grains already playing are heard, and they go up an octave.
    Granule granule (fs, 1.0f, 0.75f, 0.5f);
    auto out = granule.run (114000, sine, 500);
    granule.pitch = 1.0f;
    const auto bent = granule.run (6000, [&] (int n) { return sine (114000 + n); }, 500);
    out.insert (out.end(), bent.begin(), bent.end());
    expectDominant (out, 114000, 2000.0, "after the change");
}

TEST (GranuleStage, MonoUsesChannelZeroAndStereoKeepsTheChannelsApart)
{
    Granule stereo (48000.0, 0.3f, 0.4f, 0.7f), mono (48000.0, 0.3f, 0.4f, 0.7f), rightOnly (48000.0, 0.3f, 0.4f, 0.7f);
    juce::Random random (5);
    double phase = 0.0;
    juce::AudioBuffer<float> left (1, 512), right (1, 512);
    float rightPeak = 0.0f;
    for (int block = 0; block < 400; ++block)
    {
        for (int j = 0; j < 512; ++j)
            left.setSample (0, j, random.nextFloat() - 0.5f);
        fillSine (right, 330.0, 48000.0, 0.5f, phase);

        juce::AudioBuffer<float> both (2, 512), monoBlock (left), rightBlock (2, 512);
        both.copyFrom (0, 0, left, 0, 0, 512);
        both.copyFrom (1, 0, right, 0, 0, 512);
        rightBlock.clear();
        rightBlock.copyFrom (1, 0, right, 0, 0, 512);

        stereo.process (both);
        mono.process (monoBlock);
        rightOnly.process (rightBlock);
        for (int j = 0; j < 512; ++j)
        {
            ASSERT_EQ (both.getSample (0, j), monoBlock.getSample (0, j)) << block << ", " << j;
            ASSERT_EQ (both.getSample (1, j), rightBlock.getSample (1, j)) << block << ", " << j;
            rightPeak = std::max (rightPeak, std::abs (both.getSample (1, j)));
        }
    }
    EXPECT_TRUE (std::all_of (mono.stage.recorder.bufferR.begin(), mono.stage.recorder.bufferR.end(), [] (float v) { return v == 0.0f; }))
        << "a mono block records nothing on the right";
    EXPECT_GT (rightPeak, 0.1f) << "the right channel plays its own input";
}

TEST (GranuleStage, SameInputGivesTheSameOutputWhateverTheBlocksAndAfterPreparingAgain)
{
    juce::Random random (9);
    juce::AudioBuffer<float> input (2, 3 * 48000);
    for (int ch = 0; ch < 2; ++ch)
        for (int j = 0; j < input.getNumSamples(); ++j)
            input.setSample (ch, j, random.nextFloat() * 2.0f - 1.0f);

    auto runInBlocks = [&] (Granule& granule, const std::vector<int>& sizes)
    {
        juce::AudioBuffer<float> out (2, input.getNumSamples());
        size_t next = 0;
        for (int done = 0; done < input.getNumSamples();)
        {
            const int n = juce::jmin (sizes[next++ % sizes.size()], input.getNumSamples() - done);
            juce::AudioBuffer<float> block (2, n);
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, input, ch, done, n);
            granule.process (block);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, done, block, ch, 0, n);
            done += n;
        }
        return out;
    };

    Granule a (48000.0, 0.33f, 0.42f, 0.61f), b (48000.0, 0.33f, 0.42f, 0.61f);
    const auto first = runInBlocks (a, { 512 });
    const auto uneven = runInBlocks (b, { 1, 7, 300, 1024, 33 });
    a.stage.prepare (48000.0, 512);
    const auto again = runInBlocks (a, { 512 });

    for (int ch = 0; ch < 2; ++ch)
        for (int j = 0; j < input.getNumSamples(); ++j)
        {
            ASSERT_EQ (first.getSample (ch, j), uneven.getSample (ch, j)) << ch << ", " << j;
            ASSERT_EQ (first.getSample (ch, j), again.getSample (ch, j)) << ch << ", " << j;
        }
    EXPECT_GT (first.getRMSLevel (0, 48000, 96000), 0.1f);
}
