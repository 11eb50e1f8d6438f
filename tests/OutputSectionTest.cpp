#include "core/OutputSection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
constexpr float ceiling = 0.9661f; // the float nearest -0.3 dBFS
constexpr double fs = 48000.0;
constexpr int blockSize = 512;

// The limiter alone: the mix at fully wet and unity output gain, so it sees the block as it is.
struct LimiterRig
{
    LimiterRig() { section.prepare (fs, blockSize); }

    void run (juce::AudioBuffer<float>& signal)
    {
        for (int start = 0; start < signal.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start,
                                            juce::jmin (blockSize, signal.getNumSamples() - start));
            section.keepDry (block);
            section.render (block, 1.0f, 1.0f, true);
        }
    }

    OutputSection section;
};

// A peak over the ceiling: half of them within 10,000 float steps of it, the rest spread evenly
// in level up to +80 dB, where ceiling / peak and peak * (ceiling / peak) round either way.
float hostilePeak (juce::Random& random)
{
    const float magnitude = random.nextBool()
                                ? ceiling + (float) (1 + random.nextInt (10000)) * (std::nextafter (ceiling, 2.0f) - ceiling)
                                : ceiling * std::pow (10.0f, 4.0f * random.nextFloat());
    return random.nextBool() ? magnitude : -magnitude;
}

// A second of signal with a peak on about one sample in five, the rest at or below the
// ceiling, so the gain is caught both at a fresh target and while it recovers.
void fillWithPeaks (juce::AudioBuffer<float>& buffer, juce::Random& random, const std::function<bool (int)>& peakOn)
{
    for (int j = 0; j < buffer.getNumSamples(); ++j)
    {
        const bool peak = random.nextInt (5) == 0;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, j, peak && peakOn (ch) ? hostilePeak (random) : ceiling * (2.0f * random.nextFloat() - 1.0f));
    }
}

juce::AudioBuffer<float> constant (int channels, int length, float left, float right)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int j = 0; j < length; ++j)
    {
        buffer.setSample (0, j, left);
        if (channels > 1)
            buffer.setSample (1, j, right);
    }
    return buffer;
}

juce::AudioBuffer<float> randomPeaks (int channels, std::int64_t seed, std::function<bool (int)> peakOn)
{
    juce::AudioBuffer<float> buffer (channels, (int) fs);
    juce::Random random (seed);
    fillWithPeaks (buffer, random, peakOn);
    return buffer;
}
} // namespace

TEST (OutputSection, LimiterHoldsItsCeilingToTheLastBitWhateverThePeaks)
{
    const float stepOver = std::nextafter (ceiling, 2.0f);
    const float stepUnder = std::nextafter (ceiling, 0.0f);
    const auto everywhere = [] (int) { return true; };
    const std::tuple<const char*, std::function<juce::AudioBuffer<float>()>> cases[] {
        { "one step over the ceiling, both channels", [=] { return constant (2, 64, stepOver, stepOver); } },
        { "one step over, right only", [=] { return constant (2, 64, 0.25f, -stepOver); } },
        { "one step over, mono", [=] { return constant (1, 64, -stepOver, 0.0f); } },
        // Peaks whose product with their own target rounds up to a step over the ceiling.
        { "1.26, 1.57 and 1.77, each channel the louder in turn",
          [] { auto b = constant (2, 64, 1.26f, -1.57f); b.setSample (0, 1, 1.77f); return b; } },
        { "1.26, mono", [] { return constant (1, 64, 1.26f, 0.0f); } },
        { "+600 dB", [] { return constant (2, 64, 1.0e30f, -1.0e30f); } },
        { "random peaks on both channels at once", [=] { return randomPeaks (2, 1, everywhere); } },
        { "random peaks on the left only", [] { return randomPeaks (2, 2, [] (int ch) { return ch == 0; }); } },
        { "random peaks on the right only", [] { return randomPeaks (2, 3, [] (int ch) { return ch == 1; }); } },
        { "random peaks, mono", [=] { return randomPeaks (1, 4, everywhere); } },
    };

    for (const auto& [label, make] : cases)
    {
        LimiterRig rig;
        auto signal = make();
        const auto input = signal;
        rig.run (signal);
        int over = 0;
        juce::String firstOver;
        for (int ch = 0; ch < signal.getNumChannels(); ++ch)
            for (int j = 0; j < signal.getNumSamples(); ++j)
                if (const float y = signal.getSample (ch, j); ! (std::abs (y) <= ceiling) && over++ == 0)
                    firstOver << "channel " << ch << ", sample " << j << " from " << juce::String (input.getSample (ch, j), 9)
                              << " came out at " << juce::String (y, 9);
        EXPECT_EQ (over, 0) << label << " (the first: " << firstOver << ")";

        // The first sample meets the limiter at unity gain: its louder channel lands on the
        // ceiling or one step under it, not lower.
        const float first = juce::jmax (std::abs (signal.getSample (0, 0)), std::abs (signal.getSample (signal.getNumChannels() - 1, 0)));
        if (std::abs (input.getSample (0, 0)) > ceiling || std::abs (input.getSample (input.getNumChannels() - 1, 0)) > ceiling)
        {
            EXPECT_GE (first, stepUnder) << label;
        }
    }
}

TEST (OutputSection, SamplesAtOrUnderTheCeilingPassUntouchedAtUnityGain)
{
    const float stepUnder = std::nextafter (ceiling, 0.0f);
    for (const float level : { ceiling, -ceiling, stepUnder, 0.5f, 0.0f })
    {
        for (int channels : { 1, 2 })
        {
            LimiterRig rig;
            auto signal = constant (channels, 3 * blockSize, level, -level);
            rig.run (signal);
            for (int ch = 0; ch < channels; ++ch)
                for (int j = 0; j < signal.getNumSamples(); ++j)
                    ASSERT_EQ (signal.getSample (ch, j), ch == 0 ? level : -level) << level << ", " << channels << " channels";
            EXPECT_EQ (rig.section.limiterGain(), 1.0f) << level;
        }
    }
}
