#include "TestHelpers.h"
#include "stages/CrushStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

using namespace molvane::test;

namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 512;

// A crusher with its own three controls, prepared as the processor would.
struct Crush : StageRig<CrushStage>
{
    Crush (float bitsValue, float rateValue, float driftValue, double hostRate = fs)
        : StageRig ({ bitsValue, rateValue, driftValue }, hostRate, blockSize) {}

    // Runs a mono signal given sample by sample through process() alone, in full blocks.
    std::vector<float> run (const std::function<float (int)>& input, int numSamples)
    {
        const int whole = (numSamples + blockSize - 1) / blockSize * blockSize;
        const auto out = StageRig::run (whole, [&] (int, int n) { return input (n - clock); }, 1);
        return { out.getReadPointer (0), out.getReadPointer (0) + whole };
    }

    std::atomic<float>& bits = main[0];
    std::atomic<float>& rate = main[1];
    std::atomic<float>& drift = main[2];
};

// Lengths of the runs of equal output values, without the first and the cut-off last one.
std::vector<int> holdLengths (const std::vector<float>& out)
{
    std::vector<int> lengths;
    int length = 1;
    for (size_t j = 1; j < out.size(); ++j)
    {
        if (out[j] == out[j - 1])
        {
            ++length;
            continue;
        }
        lengths.push_back (length);
        length = 1;
    }
    if (! lengths.empty())
        lengths.erase (lengths.begin());
    return lengths;
}

// A rising ramp whose every sample lands on a different 16-bit level.
float ramp (int j) { return -0.9f + 0.0004f * (float) (j % 4500); }

std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}
} // namespace

TEST (CrushStage, SixteenBitsAtFullRateOnlyRoundsToTheGridWhileTheDriftClockRuns)
{
    // Drift 0: the drift clock keeps drawing over these seconds but must not reach bits or rate.
    Crush crush (0.0f, 1.0f, 0.0f);
    juce::AudioBuffer<float> buffer (2, blockSize);
    double phase = 0.0;
    for (int block = 0; block < (int) (4.0 * fs / blockSize); ++block)
    {
        fillSine (buffer, 997.0, fs, 0.8f, phase);
        buffer.applyGain (1, 0, blockSize, -0.37f);
        const juce::AudioBuffer<float> input (buffer);
        crush.process (buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < blockSize; ++j)
                ASSERT_EQ (buffer.getSample (ch, j), std::round (input.getSample (ch, j) * 32768.0f) / 32768.0f)
                    << "block " << block << " channel " << ch << " sample " << j;
    }
}

TEST (CrushStage, RoundsToTheNearestLevelWithHalvesAwayFromZero)
{
    struct Case { float bits; float input; float expected; };
    const Case cases[] {
        { 1.0f, 0.24f, 0.0f },               // 2 bits: 2 steps, levels at multiples of 0.5
        { 1.0f, -0.24f, 0.0f },
        { 1.0f, 0.25f, 0.5f },
        { 1.0f, -0.25f, -0.5f },
        { 1.0f, 0.6f, 0.5f },
        { 1.0f, -0.6f, -0.5f },
        { 1.0f, 0.76f, 1.0f },
        { 0.0f, 0.5f / 32768.0f, 1.0f / 32768.0f },
        { 0.0f, -0.5f / 32768.0f, -1.0f / 32768.0f },
        { 0.0f, 0.49f / 32768.0f, 0.0f },
        { 0.5f, 0.3f, 77.0f / 256.0f },      // 9 bits: 256 steps
        { 13.5f / 14.0f, 0.3f, 1.0f / std::sqrt (8.0f) }, // 2.5 bits: 2.83 steps
    };
    for (const auto& c : cases)
    {
        Crush crush (c.bits, 1.0f, 0.0f);
        const auto out = crush.run ([&] (int) { return c.input; }, blockSize);
        EXPECT_NEAR (out.front(), c.expected, 1e-6f) << "bits control " << c.bits << " input " << c.input;
        EXPECT_EQ (out.back(), out.front());
    }
}

TEST (CrushStage, EveryTakenValueIsRoundedAsStdRoundRoundsIt)
{
    // At full rate every sample is taken, so each output must be std::round (x x steps) / steps
    // to the bit: halves and their neighbours, zeros of both signs, values whose scaled size
    // is past any fraction, infinities and NaN, and a spread of ordinary ones.
    for (const float bitsControl : { 0.0f, 0.5f, 1.0f, 13.5f / 14.0f })
    {
        const float steps = std::exp2 (juce::jlimit (2.0f, 16.0f, 16.0f - 14.0f * bitsControl) - 1.0f);
        std::vector<float> inputs { 0.0f, -0.0f, 1e-30f, -1e-30f, 0.3f / steps, -0.3f / steps, 300.3f, -300.3f,
                                    1e10f, -1e10f, 3e38f, -3e38f, std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };
        for (int k = -6; k <= 6; ++k)
        {
            const float half = ((float) k + 0.5f) / steps;
            inputs.insert (inputs.end(), { half, std::nextafter (half, 10.0f), std::nextafter (half, -10.0f), (float) k / steps });
        }
        std::mt19937 rng (5);
        std::uniform_real_distribution<float> spread (-2.0f, 2.0f), exponent (-12.0f, 12.0f);
        for (int k = 0; k < 20000; ++k)
            inputs.push_back (k % 2 == 0 ? spread (rng) : spread (rng) * std::exp2 (exponent (rng)));

        Crush crush (bitsControl, 1.0f, 0.0f);
        const auto out = crush.run ([&] (int n) { return inputs[(size_t) n % inputs.size()]; }, (int) inputs.size());
        for (size_t n = 0; n < inputs.size(); ++n)
        {
            const float expected = std::round (inputs[n] * steps) / steps;
            if (std::isnan (expected))
                ASSERT_TRUE (std::isnan (out[n])) << inputs[n];
            else
                ASSERT_EQ (bitsOf (out[n]), bitsOf (expected)) << "bits control " << bitsControl << ", input " << inputs[n] << " gives " << out[n] << ", not " << expected;
        }
    }
}

TEST (CrushStage, HoldLengthFollowsTheEffectiveRate)
{
    struct Case { double sampleRate; float rate; double hold; };
    const Case cases[] {
        { 48000.0, 1.0f, 1.0 },
        { 48000.0, 0.5f, 4.0 },              // 12 kHz
        { 48000.0, 0.1f, 100.0 },            // 480 Hz
        { 48000.0, std::sqrt (0.4f), 2.5 },  // holds of 2 and 3 in turn
        { 96000.0, 1.0f, 2.0 },              // 48 kHz at most, whatever the host rate
        { 44100.0, 1.0f, 1.0 },              // never shorter than one sample
    };
    for (const auto& c : cases)
    {
        Crush crush (0.0f, c.rate, 0.0f, c.sampleRate);
        const auto out = crush.run (ramp, 8 * blockSize);
        const auto lengths = holdLengths (out);
        ASSERT_GT (lengths.size(), 20u);
        double sum = 0.0;
        for (const int length : lengths)
        {
            EXPECT_GE (length, (int) std::floor (c.hold)) << "rate " << c.rate;
            EXPECT_LE (length, (int) std::ceil (c.hold)) << "rate " << c.rate;
            sum += length;
        }
        EXPECT_NEAR (sum / (double) lengths.size(), c.hold, 0.02) << "rate " << c.rate;
        EXPECT_EQ (out.front(), std::round (ramp (0) * 32768.0f) / 32768.0f) << "a value is taken on the first sample";
    }

    // A block without channels still moves the clock on: after two silent samples of a
    // 4-sample hold the next value is taken on the second sample.
    Crush crush (0.0f, 0.5f, 0.0f);
    juce::AudioBuffer<float> none (0, 2), buffer (1, 8);
    crush.process (none);
    for (int j = 0; j < 8; ++j)
        buffer.setSample (0, j, ramp (j));
    crush.process (buffer);
    EXPECT_EQ (buffer.getSample (0, 0), 0.0f);
    EXPECT_EQ (buffer.getSample (0, 1), std::round (ramp (1) * 32768.0f) / 32768.0f);
    EXPECT_EQ (buffer.getSample (0, 4), buffer.getSample (0, 1));
    EXPECT_EQ (buffer.getSample (0, 5), std::round (ramp (5) * 32768.0f) / 32768.0f);
}

TEST (CrushStage, HowTheHostCutsTheStreamDoesNotShowInTheOutput)
{
    // The hold runs on from block to block: with Drift 0 (the drift's glide goes by blocks),
    // blocks of any length must give the output of one steady run to the bit.
    const auto signal = [] (int ch, int n) { return ramp (n) * (ch == 0 ? 1.0f : -0.6f); };
    constexpr int total = 30000;
    for (const float rate : { 1.0f, std::sqrt (0.4f), 0.3f, 0.1f, 0.0f })
    {
        for (const int channels : { 1, 2 })
        {
            Crush steady (0.3f, rate, 0.0f), cut (0.3f, rate, 0.0f);
            const auto reference = steady.StageRig::run (total, signal, channels, blockSize);

            const int sizes[] { 1, 2, 7, 100, 333, 512 };
            juce::AudioBuffer<float> out (channels, total);
            size_t k = 0;
            for (int done = 0; done < total; ++k)
            {
                const int size = juce::jmin (sizes[k % std::size (sizes)], total - done);
                const auto part = cut.StageRig::run (size, signal, channels, size);
                for (int ch = 0; ch < channels; ++ch)
                    out.copyFrom (ch, done, part, ch, 0, size);
                done += size;
            }
            for (int ch = 0; ch < channels; ++ch)
                for (int j = 0; j < total; ++j)
                    ASSERT_EQ (out.getSample (ch, j), reference.getSample (ch, j)) << "rate " << rate << ", " << channels << " channels, channel " << ch << ", sample " << j;
        }
    }
}

TEST (CrushStage, DriftWobblesBitsAndRateButNeverPastTheirLimits)
{
    const int samples = (int) (40.0 * fs);

    // Rate 0 pulled down by the drift stays at the 0.02 floor: no hold longer than 2500 samples.
    {
        Crush crush (0.0f, 0.0f, 1.0f);
        const auto lengths = holdLengths (crush.run (ramp, samples));
        ASSERT_FALSE (lengths.empty());
        EXPECT_LE (*std::max_element (lengths.begin(), lengths.end()), 2500);
        EXPECT_LT (*std::min_element (lengths.begin(), lengths.end()), 2000) << "the drift should lift the rate at times";
    }

    // 2 bits pulled down by the drift stays at 2 steps or more: a constant 0.3 comes out
    // within 0.2 .. 0.5 (fewer steps would give 0 or more than 0.5).
    {
        Crush crush (1.0f, 1.0f, 1.0f);
        const auto out = crush.run ([] (int) { return 0.3f; }, samples);
        for (const float y : out)
            ASSERT_TRUE (y >= 0.2f - 1e-6f && y <= 0.5f + 1e-6f) << y;
        EXPECT_NE (*std::min_element (out.begin(), out.end()), 0.5f) << "the drift should add bits at times";
    }

    // 16 bits pushed up by the drift stays at 32768 steps or fewer: 0.6 of a 16-bit step
    // comes out as 0 or as one step no smaller than 1/32768.
    {
        Crush crush (0.0f, 1.0f, 1.0f);
        const float x = 0.6f / 32768.0f;
        const auto out = crush.run ([x] (int) { return x; }, samples);
        for (const float y : out)
            ASSERT_TRUE (y == 0.0f || y >= 1.0f / 32768.0f) << y * 32768.0f << " of a 16-bit step";
        EXPECT_NE (*std::min_element (out.begin(), out.end()), *std::max_element (out.begin(), out.end()))
            << "the drift should remove bits at times";
    }
}

TEST (CrushStage, SameSettingsAndInputGiveIdenticalOutput)
{
    // Run side by side, so a generator shared between stages would show up too.
    Crush a (0.6f, 0.3f, 1.0f), b (0.6f, 0.3f, 1.0f);
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> dist (-0.8f, 0.8f);
    juce::AudioBuffer<float> bufferA (2, blockSize), bufferB (2, blockSize);
    std::vector<float> first;
    for (int block = 0; block < (int) (5.0 * fs / blockSize); ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < blockSize; ++j)
                bufferA.setSample (ch, j, dist (rng));
        bufferB.makeCopyOf (bufferA);
        a.process (bufferA);
        b.process (bufferB);
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < blockSize; ++j)
                ASSERT_EQ (bufferA.getSample (ch, j), bufferB.getSample (ch, j)) << "block " << block;
    }

    // Preparing again clears the hold and the drift but the generator runs on: the drift
    // after a new prepare is not a repeat of the first one.
    Crush fresh (0.0f, 0.1f, 1.0f), again (0.0f, 0.1f, 1.0f);
    again.run (ramp, 3 * (int) fs);
    again.stage.prepare (fs, blockSize);
    EXPECT_NE (fresh.run (ramp, 3 * (int) fs), again.run (ramp, 3 * (int) fs));
}
