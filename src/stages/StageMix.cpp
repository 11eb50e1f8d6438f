/*
 * Crossfades a kept copy of the stage's input with its output, sample by sample, through one
 * smoothed wet amount that carries over between blocks. When blending is needed, keepDry() must
 * run before the stage overwrites the block, and blend() after it on a block of the same length,
 * since the loop reads one dry sample per output sample.
 */
#include "StageMix.h"

#include <cmath>

namespace
{
constexpr double mixSeconds = 0.02;   // the stage mix glides with 20 ms
constexpr float fullyWet = 0.9999f;
} // namespace

void StageMix::prepare (double sampleRate, int maxBlockSize, float startMix)
{
    dry.setSize (2, juce::jmax (1, maxBlockSize));
    // Share of the remaining distance covered per sample: at 48 kHz, 1 - exp(-1/960) is about
    // 0.00104, so a move is 63% done after 960 samples.
    coefficient = (float) (1.0 - std::exp (-1.0 / (mixSeconds * sampleRate)));
    smoothed = startMix;
}

bool StageMix::isFullyWet (float target) const
{
    // The target alone is not enough: with smoothed still at 0.5, skipping the blend would jump to
    // full wet.
    return target > fullyWet && smoothed > fullyWet;
}

void keepFirstTwoChannels (const juce::AudioBuffer<float>& from, juce::AudioBuffer<float>& into)
{
    const int channels = juce::jmin (from.getNumChannels(), 2);
    const int n = from.getNumSamples();
    into.setSize (channels, n, false, false, true);
    for (int ch = 0; ch < channels; ++ch)
    {
        if (from.hasBeenCleared())
            into.clear (ch, 0, n);
        else
            into.copyFrom (ch, 0, from, ch, 0, n);
    }
}

void StageMix::keepDry (const juce::AudioBuffer<float>& buffer)
{
    keepFirstTwoChannels (buffer, dry);
}

void StageMix::blend (juce::AudioBuffer<float>& buffer, float target)
{
    if (isFullyWet (target))
    {
        // Closes the last gap below 1, which the skipped glide would otherwise leave.
        smoothed = 1.0f;
        return;
    }
    blendSamples<false> (buffer, target, 1.0f, 0.0f);
}

void StageMix::blend (juce::AudioBuffer<float>& buffer, float target, float presenceStart, float presenceStep)
{
    blendSamples<true> (buffer, target, presenceStart, presenceStep);
}

template <bool fading>
void StageMix::blendSamples (juce::AudioBuffer<float>& buffer, float target, float presenceStart, float presenceStep)
{
    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (buffer.getNumChannels(), dry.getNumChannels());
    float* wet0 = channels >= 1 ? buffer.getWritePointer (0) : nullptr;
    float* wet1 = channels >= 2 ? buffer.getWritePointer (1) : nullptr;
    const float* dry0 = channels >= 1 ? dry.getReadPointer (0) : nullptr;
    const float* dry1 = channels >= 2 ? dry.getReadPointer (1) : nullptr;

    for (int j = 0; j < n; ++j)
    {
        smoothed += (target - smoothed) * coefficient;
        float amount = smoothed;
        // Counting from j + 1 matches the fade Stage puts on the effect's input.
        if constexpr (fading)
            amount *= juce::jlimit (0.0f, 1.0f, presenceStart + presenceStep * (float) (j + 1));
        if (wet0 != nullptr) wet0[j] = dry0[j] + (wet0[j] - dry0[j]) * amount;
        if (wet1 != nullptr) wet1[j] = dry1[j] + (wet1[j] - dry1[j]) * amount;
    }
}
