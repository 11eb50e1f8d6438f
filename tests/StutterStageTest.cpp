#include "ClickMeter.h"
#include "TestHelpers.h"
#include "stages/StutterStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

using namespace molvane::test;

namespace
{
constexpr int blockSize = 512;

// A StutterStage with its own controls, prepared as the processor would, at a given tempo.
struct StutterRig : StageRig<StutterStage>
{
    explicit StutterRig (double rate = 48000.0, float lengthValue = 0.0f, float chanceValue = 1.0f, float decayValue = 1.0f, double tempo = 120.0)
        : StageRig ({ lengthValue, chanceValue, decayValue }, rate, blockSize)
    {
        context.bpm = tempo;
    }

    std::atomic<float>& length = main[0];
    std::atomic<float>& chance = main[1];
    std::atomic<float>& decay = main[2];
};

float constant (int, int) { return 0.5f; }

// Distinct positive values, so a sample taken from the wrong place shows.
float distinct (int, int n) { return 0.2f + 0.6f * (float) (((long long) n * 7919) % 10007) / 10007.0f; }
} // namespace

TEST (StutterStage, PeriodFollowsLengthAndTempoWithinItsLimits)
{
    struct Case { double rate; double bpm; float length; float lengthMod; int period; };
    const Case cases[] {
        { 48000.0, 120.0, 1.0f, 0.0f, 24000 },     // one beat
        { 48000.0, 120.0, 0.0f, 0.0f, 3000 },      // 1/32
        { 48000.0, 120.0, 0.25f, 0.0f, 4000 },     // 1/16T
        { 48000.0, 120.0, 0.375f, 0.0f, 6000 },    // 1.5 steps rounds up to 1/16
        { 44100.0, 120.0, 0.75f, 0.0f, 11025 },    // 1/8
        { 48000.0, 120.0, 0.0f, 1.0f, 24000 },     // the Squirrel's offset counts like the control
        { 48000.0, 30.0, 1.0f, 0.0f, 48000 },      // 96000 limited to half the buffer
        { 48000.0, 10.0, 0.0f, 0.0f, 12000 },      // tempo limited to 30
        { 48000.0, 1000.0, 0.0f, 0.0f, 1200 },     // tempo limited to 300
        { 8000.0, 300.0, 0.0f, 0.0f, 480 },        // 200 raised to the floor
    };
    for (const auto& c : cases)
    {
        StutterRig rig (c.rate, c.length, 1.0f, 1.0f, c.bpm);
        rig.context.offsets[0] = c.lengthMod;
        rig.run (1, constant);
        EXPECT_EQ (rig.stage.decisionCountdown, c.period) << c.rate << " Hz, " << c.bpm << " bpm, length " << c.length;

        // At Chance 1 every period starts a repetition, and every repetition starts silent,
        // whatever the block boundaries.
        const auto out = rig.run (5 * c.period, constant, 2, 509);
        for (int k = 1; k <= 4; ++k)
            EXPECT_EQ (out.getSample (0, k * c.period - 1), 0.0f) << c.rate << " Hz, " << c.bpm << " bpm, length " << c.length << ", period " << k;
    }
}

TEST (StutterStage, ChanceDecidesEachPeriod)
{
    // 48 kHz, 120 bpm, 1/32: a decision every 3000 samples. Halfway through its period, well
    // past any crossfade, a live period plays the input untouched and a stuttering one does not.
    struct Case { float chance; float mod; double minShare, maxShare; };
    const Case cases[] {
        { 0.0f, 0.0f, 0.0, 0.0 },
        { 0.25f, 0.0f, 0.15, 0.35 },
        { 1.0f, 0.0f, 1.0, 1.0 },
        { 0.0f, 1.0f, 1.0, 1.0 },
    };
    for (const auto& c : cases)
    {
        StutterRig rig (48000.0, 0.0f, c.chance);
        rig.context.offsets[1] = c.mod;
        const int periods = 200;
        const auto out = rig.run (periods * 3000, distinct);

        int stuttered = 0;
        for (int k = 0; k < periods; ++k)
            stuttered += out.getSample (0, k * 3000 + 1500) != distinct (0, k * 3000 + 1500) ? 1 : 0;
        const double share = (double) stuttered / periods;
        EXPECT_GE (share, c.minShare) << "chance " << c.chance << " + " << c.mod;
        EXPECT_LE (share, c.maxShare) << "chance " << c.chance << " + " << c.mod;

        if (c.maxShare == 0.0)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int j = 0; j < periods * 3000; ++j)
                    ASSERT_EQ (out.getSample (ch, j), distinct (ch, j)) << "chance 0 passes the input untouched";
        }
    }
}

TEST (StutterStage, RepetitionsLoopTheSliceJustHeardWithFadesAndDecay)
{
    // 48 kHz, 120 bpm, one beat: decisions at 0, 24000, ...; fades of 144 samples.
    struct Case { float decay; float factor; };
    const Case cases[] {
        { 1.0f, 1.0f },
        { 0.5f, 0.725f },
        { 0.0f, 0.45f },
    };
    for (const auto& c : cases)
    {
        StutterRig rig (48000.0, 1.0f, 1.0f, c.decay);
        const int period = 24000, fade = 144;
        rig.run (period, distinct);
        const auto out = rig.run (period, distinct);
        const int slice = rig.stage.sliceLength;
        ASSERT_TRUE (slice == 12000 || slice == 8000 || slice == 6000 || slice == 3000) << slice;

        // The slice is the `slice` samples recorded just before the decision.
        const auto source = [&] (int m) { return distinct (0, period - slice + m % slice); };
        for (int rep = 0; rep < period / slice; ++rep)
        {
            const float gain = std::pow (c.factor, (float) rep);
            const int first = rep * slice;
            EXPECT_EQ (out.getSample (0, first), 0.0f) << "repetition " << rep;
            EXPECT_FLOAT_EQ (out.getSample (0, first + fade / 2), source (fade / 2) * gain * 0.5f) << "repetition " << rep;
            for (int m = fade; m <= slice - fade; m += 97)
                ASSERT_FLOAT_EQ (out.getSample (1, first + m), source (m) * gain) << "repetition " << rep << " sample " << m;
            EXPECT_FLOAT_EQ (out.getSample (0, first + slice - 1), source (slice - 1) * gain / (float) fade) << "repetition " << rep;
        }
    }
}

TEST (StutterStage, ShortSlicesPlayAs240Samples)
{
    // 8 kHz, 300 bpm, 1/32: the period is raised to 480, and slices of 240, 160, 120 or 60
    // all play as 240 samples, so with a constant input the silent starts fall every 240.
    StutterRig rig (8000.0, 0.0f, 1.0f, 1.0f, 300.0);
    rig.run (480, constant); // the first period loops the empty buffer
    const auto out = rig.run (40 * 480, constant);
    for (int j = 0; j < 40 * 480; ++j)
        ASSERT_EQ (out.getSample (0, j) == 0.0f, j % 240 == 0) << "sample " << j;
}

TEST (StutterStage, StagesBuiltAlikeGiveIdenticalOutputWhateverTheChannelCount)
{
    StutterRig a, b, mono;
    juce::Random noise (11);
    std::vector<float> input ((size_t) 4 * 48000);
    for (auto& x : input)
        x = noise.nextFloat() * 2.0f - 1.0f;
    const auto signal = [&] (int ch, int n) { return input[(size_t) n] * (ch == 0 ? 1.0f : -0.5f); };

    for (int part = 0; part < 8; ++part)
    {
        for (auto* rig : { &a, &b, &mono })
        {
            rig->length = (float) (part % 5) / 4.0f;
            rig->chance = 0.6f;
            rig->decay = (float) part / 7.0f;
            rig->context.bpm = 80.0 + 20.0 * part;
        }
        const auto outA = a.run (24000, signal);
        const auto outB = b.run (24000, signal);
        const auto outMono = mono.run (24000, signal, 1);
        for (int j = 0; j < 24000; ++j)
        {
            ASSERT_EQ (outA.getSample (0, j), outB.getSample (0, j)) << "part " << part << " sample " << j;
            ASSERT_EQ (outA.getSample (1, j), outB.getSample (1, j)) << "part " << part << " sample " << j;
            ASSERT_EQ (outA.getSample (0, j), outMono.getSample (0, j)) << "part " << part << " sample " << j;
        }
    }
}

TEST (StutterStage, HowTheHostCutsTheStreamDoesNotShowInTheOutput)
{
    // Recording and playback go by stretches between decisions and slice ends, a block in
    // parts of up to a quarter of the buffer: blocks of any length, long ones included, must
    // give the output of one steady run to the bit. At 400 Hz a period does not fit in half
    // the buffer and the stage goes sample by sample.
    struct Case { double rate; int total; };
    const Case cases[] { { 48000.0, 150000 }, { 8000.0, 60000 }, { 400.0, 10000 } };
    for (const auto& c : cases)
    {
        for (const int channels : { 1, 2 })
        {
            StutterRig steady (c.rate, 0.5f, 0.7f, 0.6f, 140.0), cut (c.rate, 0.5f, 0.7f, 0.6f, 140.0);
            const auto reference = steady.run (c.total, distinct, channels, blockSize);

            const int sizes[] { 1, 3, 700, 4096, 30000 };
            juce::AudioBuffer<float> out (channels, c.total);
            size_t k = 0;
            for (int done = 0; done < c.total; ++k)
            {
                const int size = juce::jmin (sizes[k % std::size (sizes)], c.total - done);
                const auto part = cut.run (size, distinct, channels, size);
                for (int ch = 0; ch < channels; ++ch)
                    out.copyFrom (ch, done, part, ch, 0, size);
                done += size;
            }
            for (int ch = 0; ch < channels; ++ch)
                for (int j = 0; j < c.total; ++j)
                    ASSERT_EQ (out.getSample (ch, j), reference.getSample (ch, j)) << c.rate << " Hz, " << channels << " channels, channel " << ch << ", sample " << j;
        }
    }
}

TEST (StutterStage, SwitchesBetweenLiveAndLoopsAreCrossfades)
{
    // Chance set to 0 and 1 by turns puts a switch at every decision, live to loop and loop to
    // live by turns. With a constant input and no decay the live signal and the loops are at one
    // level, so the output may move by no more than the fades' steps: twice a step where the
    // crossfade meets a repetition's own fade. 44.1 kHz, 1/8: most slices leave a repetition
    // one sample old at the switch to live, to fade out while it fades in. 8 kHz, 85.7 bpm
    // (periods of 700): most periods end 20 samples short of a slice's end, so the repetition
    // fading out reaches its end inside the crossfade.
    constexpr double fadeSeconds = 0.003;
    struct Case { double rate; double tempo; float length; };
    const Case cases[] { { 48000.0, 120.0, 0.0f }, { 44100.0, 120.0, 0.75f }, { 8000.0, 85.7, 0.0f } };
    for (const auto& c : cases)
    {
        StutterRig rig (c.rate, c.length, 0.0f, 1.0f, c.tempo);
        const float fade = (float) (c.rate * fadeSeconds);
        const float maxStep = 2.0f * constant (0, 0) / fade;

        std::vector<float> out { rig.run (1, constant).getSample (0, 0) };
        const int period = rig.stage.decisionCountdown;
        const auto firstPeriod = rig.run (period - 1, constant);
        out.insert (out.end(), firstPeriod.getReadPointer (0), firstPeriod.getReadPointer (0) + period - 1);
        for (int p = 1; p <= 16; ++p)
        {
            const bool looping = p % 2 == 1;
            rig.chance = looping ? 1.0f : 0.0f;
            const auto part = rig.run (period, constant, 2, 64);
            const float* samples = part.getReadPointer (0);
            if (looping)
            {
                EXPECT_EQ (*std::min_element (samples, samples + period), 0.0f) << c.rate << " Hz: period " << p << " loops, joins and all";
            }
            out.insert (out.end(), samples, samples + period);
        }
        for (size_t j = 1; j < out.size(); ++j)
            ASSERT_LE (std::abs (out[j] - out[j - 1]), maxStep) << c.rate << " Hz, sample " << j << " of periods of " << period;
    }
}

TEST (StutterStage, SwitchesBetweenLiveAndLoopsClickNoMoreThanLoopJoins)
{
    // The test chord at 120 bpm, 1/16 (periods of 6000 samples), Decay 0.5, as bench/clicks.sh
    // renders it. At Chance 1 every period loops and the loudest click is a join between
    // repetitions; at Chance 0.5 live periods and loops meet both ways, and those edges may be
    // no louder than the joins. Whatever the blocks, the output is the same.
    constexpr double rate = 48000.0;
    constexpr double skipSeconds = 0.1; // the chord's and the stage's onset
    constexpr double maxClickDb = -65.0;
    constexpr double maxEdgeAboveJoinsDb = 6.0;
    const auto chord = testChord (rate, 6.0);
    const auto signal = [&] (int, int n) { return chord[(size_t) n]; };

    struct Case { float chance; double loudestDb; };
    Case cases[] { { 1.0f, 0.0 }, { 0.5f, 0.0 } };
    for (auto& c : cases)
    {
        juce::AudioBuffer<float> reference;
        for (const int block : { 1, 32, 512, 4096 })
        {
            StutterRig rig (rate, 0.5f, c.chance, 0.5f);
            const auto out = rig.run ((int) chord.size(), signal, 2, block);
            if (reference.getNumSamples() == 0)
            {
                ClickMeter meter (rate, skipSeconds);
                meter.add (out.getReadPointer (0), out.getNumSamples());
                reference = out;
                c.loudestDb = meter.loudestDb();
                std::printf ("  chance %.1f: loudest click %.1f dBFS\n", (double) c.chance, c.loudestDb);
                EXPECT_LT (c.loudestDb, maxClickDb) << "chance " << c.chance << ", at " << meter.loudestStart() << " samples";
                continue;
            }
            for (int ch = 0; ch < 2; ++ch)
                for (int j = 0; j < out.getNumSamples(); ++j)
                    ASSERT_EQ (out.getSample (ch, j), reference.getSample (ch, j)) << "chance " << c.chance << ", blocks of " << block << ", channel " << ch << ", sample " << j;
        }
    }
    EXPECT_LE (cases[1].loudestDb, cases[0].loudestDb + maxEdgeAboveJoinsDb)
        << "switches " << cases[1].loudestDb << " dBFS, joins " << cases[0].loudestDb << " dBFS";
}
