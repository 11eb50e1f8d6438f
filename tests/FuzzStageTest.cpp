#include "TestHelpers.h"
#include "stages/FuzzStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace molvane::test;

namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 512;

// A fuzz with its own three controls, prepared as the processor would.
struct Fuzz : StageRig<FuzzStage>
{
    Fuzz (float driveValue, float octaveValue, float toneValue)
        : StageRig ({ driveValue, octaveValue, toneValue }, fs, blockSize) {}

    // Runs a sine through process() alone and returns the output, all channels in a row.
    std::vector<float> runSine (double hz, float amplitude, int numSamples, int channels = 2)
    {
        juce::AudioBuffer<float> buffer (channels, blockSize);
        std::vector<float> out;
        for (int done = 0; done < numSamples; done += blockSize)
        {
            fillSine (buffer, hz, fs, amplitude, phase);
            process (buffer);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
        return out;
    }

    std::atomic<float>& drive = main[0];
    std::atomic<float>& octave = main[1];
    std::atomic<float>& tone = main[2];
    double phase = 0.0;
};

// Amplitude of the component at hz over the last `length` samples (a whole number of periods).
double amplitudeAt (const std::vector<float>& x, double hz, int length)
{
    std::complex<double> sum;
    const size_t start = x.size() - (size_t) length;
    for (int n = 0; n < length; ++n)
        sum += (double) x[start + (size_t) n] * std::polar (1.0, -juce::MathConstants<double>::twoPi * hz * n / fs);
    return 2.0 * std::abs (sum) / length;
}

// Expected squared clipper output for a Gaussian input, five-point Gauss-Hermite.
double expectedPower (double rms, double drive)
{
    const double z[] { -2.0201828705, -0.9585724646, 0.0, 0.9585724646, 2.0201828705 };
    const double w[] { 0.0199532421, 0.3936193232, 0.9453087205, 0.3936193232, 0.0199532421 };
    double sum = 0.0;
    for (int i = 0; i < 5; ++i)
    {
        const double x = z[i] * rms * std::sqrt (2.0);
        const double g = std::tanh ((x < 0.0 ? 1.25 : 0.85) * drive * x);
        sum += w[i] * g * g;
    }
    return sum / std::sqrt (juce::MathConstants<double>::pi);
}

double toDb (double ratio) { return 20.0 * std::log10 (ratio); }

// A float's bits as an integer: for floats of one sign, neighbours differ by one.
std::int32_t bitsOf (float x)
{
    std::int32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

float floatOf (std::int32_t bits)
{
    float x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}
} // namespace

TEST (FuzzStage, DriveJumpRescalesOutPowerByTheClipperPowerRatio)
{
    struct Case
    {
        float fromControl, toControl, toMod;
        double fromDrive, toDrive; // 0 for either: no rescale expected
    };
    const Case cases[] {
        { 0.0f, 1.0f, 0.0f, 1.0, 25.0 },
        { 0.0f, 0.5f, 0.0f, 1.0, 7.0 },
        { 1.0f, 0.0f, 0.0f, 25.0, 1.0 },
        { 0.0f, 0.0f, 0.5f, 1.0, 7.0 },      // the Squirrel's offset moves the drive too
        { 0.8f, 1.0f, 0.5f, 16.36, 25.0 },   // control plus offset is clamped to 1
        { 0.5f, 0.5001f, 0.0f, 7.0, 7.0024 },
        { 0.5f, 0.50003f, 0.0f, 0.0, 0.0 },  // a drive change of 0.001 or less
        { 0.3f, 0.3f, 0.0f, 0.0, 0.0 },      // steady drive
    };
    constexpr double power = 0.02; // both trackers
    for (const auto& c : cases)
    {
        Fuzz fuzz (c.fromControl, 0.3f, 0.6f);
        fuzz.runSine (440.0, 0.2f, blockSize);
        fuzz.drive = c.toControl;
        fuzz.context.offsets[0] = c.toMod;
        fuzz.stage.levelMatcher().reset (power);
        fuzz.runSine (440.0, 0.2f, blockSize);

        const double rms = std::sqrt (power);
        const double expected = c.fromDrive > 0.0 ? power * expectedPower (rms, c.toDrive) / expectedPower (rms, c.fromDrive)
                                                  : power;
        EXPECT_NEAR (fuzz.stage.levelMatcher().outputPower(), expected, expected * 1e-5) << c.fromControl << " -> " << c.toControl << " + " << c.toMod;
    }

    // The first block after a reset has no previous drive to compare with.
    Fuzz fresh (1.0f, 0.0f, 0.5f);
    fresh.stage.levelMatcher().reset (power);
    fresh.runSine (440.0, 0.2f, blockSize);
    EXPECT_EQ (fresh.stage.levelMatcher().outputPower(), power);
}

TEST (FuzzStage, NegativeHalfClipsHarderAndTheOctaveTermAddsTheUpperOctave)
{
    // With Octave at 0 only the clipper's asymmetry can make a second harmonic.
    struct Case { float drive, octave; double minSecondDb, maxSecondDb; };
    const Case cases[] {
        { 0.0f, 0.0f, -40.0, -10.0 },
        { 0.5f, 0.0f, -40.0, -10.0 },
        { 0.0f, 1.0f, -10.0, 10.0 },
    };
    for (const auto& c : cases)
    {
        Fuzz fuzz (c.drive, c.octave, 1.0f);
        const auto out = fuzz.runSine (1000.0, 0.5f, 48 * blockSize);
        const double second = toDb (amplitudeAt (out, 2000.0, 4800) / amplitudeAt (out, 1000.0, 4800));
        EXPECT_GT (second, c.minSecondDb) << "drive " << c.drive << " octave " << c.octave;
        EXPECT_LT (second, c.maxSecondDb) << "drive " << c.drive << " octave " << c.octave;
    }

    // Mirrored inputs: the negative half comes out louder than the positive one.
    Fuzz fuzz (0.0f, 0.0f, 1.0f);
    juce::AudioBuffer<float> buffer (2, 1);
    buffer.setSample (0, 0, 0.5f);
    buffer.setSample (1, 0, -0.5f);
    fuzz.process (buffer);
    EXPECT_GT (buffer.getSample (0, 0), 0.0f);
    EXPECT_GT (-buffer.getSample (1, 0), 1.2f * buffer.getSample (0, 0));
}

TEST (FuzzStage, ToneSetsALowPassFrom800HzTo12800Hz)
{
    // The tone filter comes last, so two fuzzes that differ only in Tone differ by the
    // ratio of their one-pole responses.
    auto onePole = [] (double cornerHz, double hz)
    {
        const double a = std::exp (-juce::MathConstants<double>::twoPi * cornerHz / fs);
        return std::abs ((1.0 - a) / (1.0 - a * std::polar (1.0, -juce::MathConstants<double>::twoPi * hz / fs)));
    };
    struct Case { float tone; double cornerHz, probeHz; };
    const Case cases[] {
        { 0.0f, 800.0, 800.0 },
        { 0.0f, 800.0, 4800.0 },
        { 0.25f, 1600.0, 1600.0 },
        { 0.5f, 3200.0, 3200.0 },
        { 0.5f, 3200.0, 12000.0 },
    };
    for (const auto& c : cases)
    {
        Fuzz bright (0.4f, 0.2f, 1.0f), shaped (0.4f, 0.2f, c.tone);
        const auto reference = bright.runSine (c.probeHz, 0.3f, 20 * blockSize);
        const auto out = shaped.runSine (c.probeHz, 0.3f, 20 * blockSize);
        const double measured = toDb (amplitudeAt (out, c.probeHz, 4800) / amplitudeAt (reference, c.probeHz, 4800));
        const double expected = toDb (onePole (c.cornerHz, c.probeHz) / onePole (12800.0, c.probeHz));
        EXPECT_NEAR (measured, expected, 0.05) << "tone " << c.tone << " at " << c.probeHz << " Hz";
    }
}

TEST (FuzzStage, ChannelsAreIndependentAndMonoLeavesTheRightStateAlone)
{
    juce::Random noise (7);
    juce::AudioBuffer<float> stereoIn (2, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int j = 0; j < blockSize; ++j)
            stereoIn.setSample (ch, j, noise.nextFloat() - 0.5f);

    // One fuzz runs mono for a while, then stereo; the right channel must come out as from a fresh fuzz.
    Fuzz monoFirst (0.6f, 0.5f, 0.5f), fresh (0.6f, 0.5f, 0.5f);
    const auto monoOut = monoFirst.runSine (300.0, 0.7f, 8 * blockSize, 1);
    ASSERT_GT (*std::max_element (monoOut.begin(), monoOut.end()), 0.1f);

    juce::AudioBuffer<float> a (stereoIn), b (stereoIn);
    monoFirst.process (a);
    fresh.process (b);
    for (int j = 0; j < blockSize; ++j)
        ASSERT_EQ (a.getSample (1, j), b.getSample (1, j)) << j;

    // Channel 0 does not depend on whether a second channel is there.
    Fuzz mono (0.6f, 0.5f, 0.5f), stereo (0.6f, 0.5f, 0.5f);
    juce::AudioBuffer<float> left (1, blockSize), both (stereoIn);
    left.copyFrom (0, 0, stereoIn, 0, 0, blockSize);
    mono.process (left);
    stereo.process (both);
    for (int j = 0; j < blockSize; ++j)
        ASSERT_EQ (left.getSample (0, j), both.getSample (0, j)) << j;
}

TEST (FuzzStage, SameSettingsAndInputGiveIdenticalOutputAndPrepareStartsAfresh)
{
    Fuzz a (0.7f, 0.6f, 0.4f), b (0.7f, 0.6f, 0.4f);
    const auto first = a.runSine (180.0, 0.6f, 40 * blockSize);
    const auto second = b.runSine (180.0, 0.6f, 40 * blockSize);
    ASSERT_EQ (first, second);

    // After prepare every filter state is back to zero: the same input gives the same output again.
    a.stage.prepare (fs, blockSize);
    a.phase = 0.0;
    EXPECT_EQ (a.runSine (180.0, 0.6f, 40 * blockSize), first);
}

TEST (FuzzStage, ClipperTanhIsWithinTwoUlpsOfStdTanhAndOneOfTheTrueValue)
{
    // Every 127th float from zero to past 9.2, where tanh reaches 1 in float, and every float
    // in the stretches where the working changes: the smallest values, around 1e-4 where tanh (x)
    // starts to round to x, and around the limit. Each is clipped in the left lane and its
    // negative in the right one. The true value is tanh in long double, rounded to float.
    std::vector<std::int32_t> sweep;
    const std::int32_t end = bitsOf (9.5f);
    for (std::int32_t bits = 0; bits <= end; bits += 127)
        sweep.push_back (bits);
    for (const float centre : { 0.0f, 1e-4f, 9.2f })
        for (std::int32_t bits = std::max (0, bitsOf (centre) - 50000); bits <= bitsOf (centre) + 50000; ++bits)
            sweep.push_back (bits);

    std::int32_t worstFromStd = 0, worstFromTrue = 0;
    float worstStdAt = 0.0f, worstTrueAt = 0.0f;
    size_t unsymmetric = 0;
    for (const auto bits : sweep)
    {
        const float x = floatOf (bits);
        const auto clipped = FuzzStage::clipTanh ({ x, -x });
        const auto fromStd = std::abs (bitsOf (clipped[0]) - bitsOf (std::tanh (x)));
        const auto fromTrue = std::abs (bitsOf (clipped[0]) - bitsOf ((float) std::tanh ((long double) x)));
        if (fromStd > worstFromStd)
        {
            worstFromStd = fromStd;
            worstStdAt = x;
        }
        if (fromTrue > worstFromTrue)
        {
            worstFromTrue = fromTrue;
            worstTrueAt = x;
        }
        if (bitsOf (clipped[1]) != bitsOf (-clipped[0]))
            ++unsymmetric;
    }
    EXPECT_LE (worstFromStd, 2) << "ulps from std::tanh at " << worstStdAt;
    EXPECT_LE (worstFromTrue, 1) << "ulps from the true value at " << worstTrueAt;
    EXPECT_EQ (unsymmetric, 0u) << "tanh (-x) = -tanh (x)";
    EXPECT_GT (sweep.size(), 8000000u);

    // Past the limit it is 1 with the input's sign; zeros keep theirs and a NaN stays one.
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case { float x, expected; };
    const Case cases[] { { 9.2f, 1.0f }, { 20.0f, 1.0f }, { 3.0e38f, 1.0f }, { infinity, 1.0f }, { 0.0f, 0.0f } };
    for (const auto& c : cases)
    {
        const auto clipped = FuzzStage::clipTanh ({ c.x, -c.x });
        EXPECT_EQ (bitsOf (clipped[0]), bitsOf (c.expected)) << c.x;
        EXPECT_EQ (bitsOf (clipped[1]), bitsOf (-c.expected)) << -c.x;
    }
    const auto nan = FuzzStage::clipTanh ({ std::numeric_limits<float>::quiet_NaN(), 0.5f });
    EXPECT_TRUE (std::isnan (nan[0]));
    EXPECT_EQ (nan[1], std::tanh (0.5f));
}

TEST (FuzzStage, HowTheHostCutsTheStreamDoesNotShowInTheOutput)
{
    // The stage works a block in slices of its own; blocks of any length, cut anywhere, must
    // give the output of one steady run to the bit, in stereo and in mono.
    const auto signal = [] (int ch, int n) { return 0.8f * std::sin (0.37f * (float) n + (float) ch) * std::sin (0.0013f * (float) n); };
    constexpr int total = 40000;
    for (const int channels : { 1, 2 })
    {
        Fuzz steady (0.8f, 0.9f, 0.3f), cut (0.8f, 0.9f, 0.3f);
        const auto reference = steady.run (total, signal, channels, blockSize);

        const int sizes[] { 1, 2, 3, 63, 64, 65, 127, 129, 200, 511, 512 };
        juce::AudioBuffer<float> out (channels, total);
        size_t k = 0;
        for (int done = 0; done < total; ++k)
        {
            const int size = juce::jmin (sizes[k % std::size (sizes)], total - done);
            const auto part = cut.run (size, signal, channels, size);
            for (int ch = 0; ch < channels; ++ch)
                out.copyFrom (ch, done, part, ch, 0, size);
            done += size;
        }
        for (int ch = 0; ch < channels; ++ch)
            for (int j = 0; j < total; ++j)
                ASSERT_EQ (out.getSample (ch, j), reference.getSample (ch, j)) << channels << " channels, channel " << ch << ", sample " << j;
    }
}
