#include "OutputSection.h"

#include "stages/StageMix.h"

#include <cmath>

namespace
{
constexpr float limiterCeiling = 0.9661f;       // -0.3 dBFS
constexpr float limiterReleaseSeconds = 0.12f;
constexpr double glideSeconds = 0.02;          // the mix and the output gain glide to a new value
constexpr float clipperDrive = 0.7f;            // tanh(0.7 x) / 0.7: unity gain for small signals
constexpr float clipperMakeUp = 1.42857f;
// Once the recovering gain is this close to unity (-120 dB of difference) it is unity: the
// recovery alone would stop one float step short of it and keep the limiter busy for good.
constexpr float unitySnap = 1.0e-6f;

float atMostCeiling (float y)
{
    return juce::jlimit (-limiterCeiling, limiterCeiling, y);
}

float blockPeak (const juce::AudioBuffer<float>& buffer, int channels, int n)
{
    float peak = 0.0f;
    for (int ch = 0; ch < channels; ++ch)
        peak = juce::jmax (peak, buffer.getMagnitude (ch, 0, n));
    return peak;
}
} // namespace

void OutputSection::prepare (double sampleRate, int maxBlockSize, float mix, float outGain)
{
    dry.setSize (2, juce::jmax (1, maxBlockSize));
    release = 1.0f - std::exp (-1.0f / ((float) sampleRate * limiterReleaseSeconds));
    mixGlide.reset (sampleRate, glideSeconds);
    outGlide.reset (sampleRate, glideSeconds);
    mixGlide.setCurrentAndTargetValue (mix);
    outGlide.setCurrentAndTargetValue (outGain);
}

void OutputSection::keepDry (const juce::AudioBuffer<float>& buffer)
{
    keepFirstTwoChannels (buffer, dry);
}

void OutputSection::render (juce::AudioBuffer<float>& buffer, float mix, float outGain, bool limiterOn, const float* duckGains)
{
    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (buffer.getNumChannels(), dry.getNumChannels(), 2);
    mixGlide.setTargetValue (mix);
    outGlide.setTargetValue (outGain);
    if (channels < 1 || n < 1)
        return;

    float* left = buffer.getWritePointer (0);
    float* right = channels > 1 ? buffer.getWritePointer (1) : nullptr;

    if (duckGains == nullptr && ! mixGlide.isSmoothing() && ! outGlide.isSmoothing())
    {
        // Steady: the mix and the output gain, channel by channel, in straight loops the
        // compiler vectorises.
        const float wet = mixGlide.getCurrentValue(), level = outGlide.getCurrentValue();
        for (int ch = 0; ch < channels; ++ch)
        {
            float* y = buffer.getWritePointer (ch);
            const float* d = dry.getReadPointer (ch);
            for (int j = 0; j < n; ++j)
                y[j] = (d[j] + (y[j] - d[j]) * wet) * level;
        }
    }
    else
    {
        const float* d0 = dry.getReadPointer (0);
        const float* d1 = right != nullptr ? dry.getReadPointer (1) : nullptr;
        for (int j = 0; j < n; ++j)
        {
            const float wet = mixGlide.getNextValue() * (duckGains != nullptr ? duckGains[j] : 1.0f);
            const float level = outGlide.getNextValue();
            left[j] = (d0[j] + (left[j] - d0[j]) * wet) * level;
            if (right != nullptr)
                right[j] = (d1[j] + (right[j] - d1[j]) * wet) * level;
        }
    }

    if (! limiterOn)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            float* y = buffer.getWritePointer (ch);
            for (int j = 0; j < n; ++j)
                y[j] = std::tanh (clipperDrive * y[j]) * clipperMakeUp;
        }
        return;
    }

    // At unity with nothing over the ceiling, the limiter has nothing to do.
    if (gain == 1.0f && blockPeak (buffer, channels, n) <= limiterCeiling)
        return;

    // Instant attack, 120 ms recovery, and never above this sample's target: while the input
    // stays over the ceiling the recovery must not lift the output past it. Both channels
    // share one gain, so the stereo image holds.
    // The target ceiling / peak is rounded, and so is peak * target: the loudest sample can land
    // one float step over the ceiling. That step is taken off the sample alone; the gain, and
    // with it every sample that is not over, stays as it is.
    float g = gain;
    for (int j = 0; j < n; ++j)
    {
        const float peak = right != nullptr ? juce::jmax (std::abs (left[j]), std::abs (right[j])) : std::abs (left[j]);
        const float target = peak > limiterCeiling ? limiterCeiling / peak : 1.0f;
        g = juce::jmin (target, g + (1.0f - g) * release);
        left[j] = atMostCeiling (left[j] * g);
        if (right != nullptr)
            right[j] = atMostCeiling (right[j] * g);
    }
    gain = g > 1.0f - unitySnap ? 1.0f : g;
}
