#include "TestHelpers.h"
#include "stages/FrostStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace molvane::test;

namespace
{
constexpr int blockSize = 512;

// A FrostStage with its own controls, prepared as the processor would.
struct FrostRig : StageRig<FrostStage>
{
    explicit FrostRig (double rate = 48000.0, float freezeValue = 0.0f, float smearValue = 0.4f, float shimmerValue = 0.25f)
        : StageRig ({ freezeValue, smearValue, shimmerValue }, rate, blockSize) {}

    std::atomic<float>& freeze = main[0];
    std::atomic<float>& smear = main[1];
    std::atomic<float>& shimmer = main[2];
};

float constant (int, int) { return 0.25f; }
float silence (int, int) { return 0.0f; }

// Energy of one frequency over a stretch of channel 0 (Goertzel).
double energyAt (const juce::AudioBuffer<float>& buffer, int start, int count, double hz, double rate)
{
    const double coeff = 2.0 * std::cos (juce::MathConstants<double>::twoPi * hz / rate);
    double s1 = 0.0, s2 = 0.0;
    for (int j = start; j < start + count; ++j)
    {
        const double s0 = buffer.getSample (0, j) + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

double rmsOver (const juce::AudioBuffer<float>& buffer, int channel, int start, int count)
{
    return (double) buffer.getRMSLevel (channel, start, count);
}
} // namespace

TEST (FrostStage, GrainLengthAndStartIntervalFollowSmearAndSampleRate)
{
    struct Case { double rate; float smear; int grainLength; int interval; };
    const Case cases[] {
        { 48000.0, 0.0f, 5760, 1440 },
        { 48000.0, 0.5f, 12960, 3240 },
        { 48000.0, 1.0f, 20160, 5040 },
        { 44100.0, 1.0f, 18522, 4630 },
        { 8000.0, 0.0f, 2400, 240 },    // the grain is raised to its floor, the interval is not
    };
    for (const auto& c : cases)
    {
        FrostRig rig (c.rate, 0.0f, c.smear);
        // One sample per block, so the countdown must also carry across blocks.
        std::vector<int> starts;
        for (int n = 0; n < 3 * c.interval; ++n)
        {
            rig.run (1, constant, 2, 1);
            for (const auto& grain : rig.stage.cloud.grains)
            {
                if (grain.active && grain.age == 1)
                {
                    starts.push_back (n);
                    EXPECT_EQ (grain.length, c.grainLength) << c.rate << " Hz, smear " << c.smear;
                }
            }
        }
        EXPECT_EQ (starts, (std::vector<int> { 0, c.interval, 2 * c.interval })) << c.rate << " Hz, smear " << c.smear;
    }
}

TEST (FrostStage, AGrainIsTheHannWindowedInputFromJustBehindTheNewestSample)
{
    // A rising line in: linear interpolation between recorded samples is then exact, so a
    // lone grain must give the input from a fixed delay, windowed, at gain 0.75.
    FrostRig rig (48000.0, 0.0f, 0.0f, 0.0f);
    const auto line = [] (int, int n) { return -0.9f + 1e-5f * (float) n; };
    rig.run (96000, line); // exactly one buffer length: the next sample goes to index 0
    rig.stage.reset();

    // After a reset the first grain starts at once; the next one is due 1440 samples later.
    const auto out = rig.run (1440, line);
    const auto& grain = rig.stage.cloud.grains[0];
    ASSERT_TRUE (grain.active);
    // The position is kept within the recording, so the start may lie before index 0.
    const double startPosition = grain.position - 1440.0;
    const double length = rig.stage.recorder.length;
    const double delay = std::fmod (2.0 * length - startPosition, length); // behind index 0, the newest at the start
    EXPECT_GE (delay, 480.0);
    EXPECT_LE (delay, 480.0 + 960.0);

    for (int t = 0; t < 1440; ++t)
    {
        const double window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * t / 5760.0);
        const double heard = -0.9 + 1e-5 * (96000.0 - delay + t);
        ASSERT_NEAR (out.getSample (0, t), window * heard * 0.75, 2e-6) << "sample " << t;
    }
}

TEST (FrostStage, GrainStartsScatterOverTheJitterRangeBehindTheNewestSample)
{
    struct Case { float smear; int interval; double jitter; };
    const Case cases[] {
        { 0.0f, 1440, 960.0 },
        { 1.0f, 5040, 15360.0 },
    };
    for (const auto& c : cases)
    {
        // Blocks of one interval: each starts exactly one grain, at its first sample.
        FrostRig rig (48000.0, 0.0f, c.smear, 0.5f);
        double nearest = 1e9, farthest = 0.0;
        for (int block = 0; block < 400; ++block)
        {
            const int newest = rig.stage.recorder.writeIndex;
            rig.run (c.interval, constant);
            for (const auto& grain : rig.stage.cloud.grains)
            {
                if (grain.active && grain.age == c.interval)
                {
                    const double start = grain.position - grain.increment * c.interval;
                    const double delay = std::fmod (newest - start + rig.stage.recorder.length, (double) rig.stage.recorder.length);
                    nearest = juce::jmin (nearest, delay);
                    farthest = juce::jmax (farthest, delay);
                }
            }
        }
        EXPECT_GE (nearest, 480.0) << "smear " << c.smear;
        EXPECT_LE (nearest, 480.0 + 0.02 * c.jitter) << "smear " << c.smear;
        EXPECT_GE (farthest, 480.0 + 0.98 * c.jitter) << "smear " << c.smear;
        EXPECT_LE (farthest, 480.0 + c.jitter) << "smear " << c.smear;
    }
}

TEST (FrostStage, WhenAllEightGrainsPlayTheStartWaitsForTheNextInterval)
{
    // At 8 kHz and Smear 0 a grain lasts 2400 samples but one is due every 240: ten would overlap.
    FrostRig rig (8000.0, 0.0f, 0.0f);
    std::vector<int> starts, slots;
    for (int n = 0; n < 3000; ++n)
    {
        rig.run (1, constant, 2, 1);
        for (int slot = 0; slot < FrostStage::numGrains; ++slot)
        {
            if (rig.stage.cloud.grains[(size_t) slot].active && rig.stage.cloud.grains[(size_t) slot].age == 1)
            {
                starts.push_back (n);
                slots.push_back (slot);
            }
        }
    }
    // Attempts at 1920 and 2160 find every slot busy; slot 0 frees as its grain ends at 2400.
    EXPECT_EQ (starts, (std::vector<int> { 0, 240, 480, 720, 960, 1200, 1440, 1680, 2400, 2640, 2880 }));
    EXPECT_EQ (slots, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2 }));
}

TEST (FrostStage, FreezeAtOrAboveOneTenthHoldsTheCapturedAudio)
{
    struct Case { float freeze; float mod; bool frozen; };
    const Case cases[] {
        { 0.0f, 0.0f, false },
        { 0.0999f, 0.0f, false },
        { 0.1f, 0.0f, true },
        { 1.0f, 0.0f, true },
        { 0.0f, 0.5f, true },     // the Squirrel's offset counts like the control
        { 0.5f, -0.45f, false },
    };
    for (const auto& c : cases)
    {
        FrostRig rig;
        rig.run (rig.seconds (2.5), [] (int, int n) { return 0.5f * (float) std::sin (0.05 * n); });

        rig.freeze = c.freeze;
        rig.context.offsets[0] = c.mod;
        const int writeIndexAtFreeze = rig.stage.recorder.writeIndex;
        const auto out = rig.run (rig.seconds (3.0), silence);
        const double tail = rmsOver (out, 0, rig.seconds (2.5), rig.seconds (0.5));

        if (c.frozen)
        {
            EXPECT_EQ (rig.stage.recorder.writeIndex, writeIndexAtFreeze) << "freeze " << c.freeze << " + " << c.mod;
            EXPECT_GT (tail, 0.1) << "freeze " << c.freeze << " + " << c.mod;
        }
        else
        {
            EXPECT_EQ (tail, 0.0) << "freeze " << c.freeze << " + " << c.mod;
        }
    }
}

TEST (FrostStage, FreezeTakesHoldOnlyAfterHalfASecondOfAudibleLeftInput)
{
    FrostRig rig (48000.0, 1.0f);
    const int warmUp = 24000;

    // Silent left channel: recorded, but it does not count, even with a loud right channel.
    rig.run (warmUp, [] (int ch, int) { return ch == 0 ? 0.0f : 0.5f; });
    EXPECT_EQ (rig.stage.recorder.writeIndex, warmUp);
    EXPECT_EQ (rig.stage.heardCount, 0);

    // Every other sample sits exactly at the audibility threshold and is recorded without
    // counting; the 24000th audible sample arrives 47998 samples in.
    rig.run (2 * warmUp + 1000, [] (int, int n) { return n % 2 == 0 ? -0.25f : 0.0001f; });
    EXPECT_EQ (rig.stage.heardCount, warmUp);
    EXPECT_EQ (rig.stage.lastWritten, warmUp + 2 * warmUp - 2);
    EXPECT_EQ (rig.stage.recorder.writeIndex, warmUp + 2 * warmUp - 1);

    rig.run (rig.seconds (1.0), constant);
    EXPECT_EQ (rig.stage.recorder.writeIndex, warmUp + 2 * warmUp - 1);
}

TEST (FrostStage, ShimmerSendsAShareOfTheGrainsAnOctaveUp)
{
    // 400 Hz in; octave-up grains add 800 Hz. At 48 kHz and Smear 0 a grain starts every
    // 1440 samples, so each 1440-sample block starts exactly one, at its first sample, and
    // holds whole cycles of both tones.
    struct Case { float shimmer; double minShare, maxShare; bool octaveHeard; };
    const Case cases[] {
        { 0.0f, 0.0, 0.0, false },
        { 0.5f, 0.17, 0.33, true },
        { 1.0f, 0.4, 0.6, true },
    };
    for (const auto& c : cases)
    {
        FrostRig rig (48000.0, 0.0f, 0.0f, c.shimmer);
        const auto sine = [] (int, int n) { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 400.0 * n / 48000.0); };
        int started = 0, octaveUp = 0;
        double fundamental = 0.0, octave = 0.0;
        for (int block = 0; block < 400; ++block)
        {
            const auto out = rig.run (1440, sine);
            for (const auto& grain : rig.stage.cloud.grains)
            {
                if (grain.active && grain.age == 1440)
                {
                    ++started;
                    octaveUp += grain.increment == 2.0 ? 1 : 0;
                    EXPECT_EQ (grain.gain, grain.increment == 2.0 ? 0.45f : 0.75f);
                }
            }
            if (block >= 100)
            {
                fundamental += energyAt (out, 0, 1440, 400.0, 48000.0);
                octave += energyAt (out, 0, 1440, 800.0, 48000.0);
            }
        }
        ASSERT_EQ (started, 400) << "shimmer " << c.shimmer;
        const double share = (double) octaveUp / started;
        EXPECT_GE (share, c.minShare) << "shimmer " << c.shimmer;
        EXPECT_LE (share, c.maxShare) << "shimmer " << c.shimmer;
        if (c.octaveHeard)
        {
            EXPECT_GT (octave / fundamental, 0.05) << "shimmer " << c.shimmer;
        }
        else
        {
            EXPECT_LT (octave / fundamental, 2e-3) << "shimmer " << c.shimmer;
        }
    }
}

TEST (FrostStage, StagesBuiltAlikeGiveIdenticalOutputWhateverTheChannelCount)
{
    constexpr int parts = 8, partLength = 24000, lastRun = 4800;
    FrostRig a, b, mono;
    juce::Random noise (7);
    // Enough input for every part and for the last run that shows the output is not silence.
    std::vector<float> input ((size_t) (parts * partLength + lastRun));
    for (auto& x : input)
        x = noise.nextFloat() * 2.0f - 1.0f;
    const auto signal = [&] (int ch, int n) { return input[(size_t) n] * (ch == 0 ? 1.0f : -0.5f); };

    for (int part = 0; part < parts; ++part)
    {
        for (auto* rig : { &a, &b, &mono })
        {
            rig->freeze = part % 3 == 2 ? 1.0f : 0.0f;
            rig->smear = (float) part / 7.0f;
            rig->shimmer = 1.0f - (float) part / 7.0f;
        }
        const auto outA = a.run (partLength, signal);
        const auto outB = b.run (partLength, signal);
        const auto outMono = mono.run (partLength, signal, 1);
        for (int j = 0; j < partLength; ++j)
        {
            ASSERT_EQ (outA.getSample (0, j), outB.getSample (0, j)) << "part " << part << " sample " << j;
            ASSERT_EQ (outA.getSample (1, j), outB.getSample (1, j)) << "part " << part << " sample " << j;
            ASSERT_EQ (outA.getSample (0, j), outMono.getSample (0, j)) << "part " << part << " sample " << j;
        }
    }
    EXPECT_GT (rms (a.run (lastRun, signal), 0), 0.05);
}
