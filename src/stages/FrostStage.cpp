#include "FrostStage.h"

#include <cmath>
#include <limits>

namespace
{
constexpr double captureSeconds = 2.0;        // the buffer holds the last two seconds
constexpr float freezeThreshold = 0.1f;       // Freeze at or above this stops the recording
constexpr double warmUpSeconds = 0.5;         // ...once this much audible input is recorded
constexpr float audibleLevel = 0.0001f;       // left-channel magnitude that counts as heard
constexpr double baseGrainSeconds = 0.12;     // grain length at Smear 0
constexpr double smearSeconds = 0.3;          // added to length and scatter at Smear 1
constexpr double baseJitterSeconds = 0.02;    // start scatter at Smear 0
constexpr int minGrainSamples = 2400;
constexpr int grainsPerLength = 4;            // a new grain every quarter length: ~4 overlap
constexpr double readBehindSamples = 480.0;   // grains start at least this far behind the newest sample
constexpr float maxShimmerShare = 0.5f;       // at Shimmer 1 half the grains go up an octave
constexpr float plainGain = 0.75f;
constexpr float octaveGain = 0.45f;
} // namespace

void FrostStage::prepareEffect (double newSampleRate, int)
{
    stageRate = newSampleRate;
    bufferLength = samplesFor (captureSeconds, newSampleRate, maxBufferSamples);
    bufferL.assign ((size_t) bufferLength, 0.0f);
    bufferR.assign ((size_t) bufferLength, 0.0f);
}

void FrostStage::reset()
{
    for (auto& grain : grains)
        grain.active = false;
    writeIndex = 0;
    lastWritten = 0;
    spawnCountdown = 0;
    heardCount = 0;
}

void FrostStage::startGrain (int grainLength, double jitterRange, float shimmerChance)
{
    for (auto& grain : grains)
    {
        if (grain.active)
            continue;

        grain.active = true;
        grain.length = grainLength;
        grain.age = 0;
        grain.windowCos = 1.0;
        grain.windowSin = 0.0;
        grain.stepCos = std::cos (juce::MathConstants<double>::twoPi / grainLength);
        grain.stepSin = std::sin (juce::MathConstants<double>::twoPi / grainLength);
        grain.position = lastWritten - (readBehindSamples + random.nextDouble() * jitterRange);
        while (grain.position < 0.0)
            grain.position += bufferLength;

        const bool octaveUp = shimmerChance > random.nextFloat();
        grain.increment = octaveUp ? 2.0 : 1.0;
        grain.gain = octaveUp ? octaveGain : plainGain;
        return;
    }
}

void FrostStage::process (juce::AudioBuffer<float>& buffer, const StageContext& context)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels < 1 || bufferL.empty())
        return;

    const float freeze = control (0, context);
    const float smear = control (1, context);
    const float shimmerChance = control (2, context) * maxShimmerShare;

    const bool frozen = freeze >= freezeThreshold;
    const double s = smear * smearSeconds;
    const int rawLength = samplesFor (baseGrainSeconds + s, stageRate);
    const int grainLength = juce::jmax (rawLength, minGrainSamples);
    const int spawnInterval = juce::jmax (rawLength / grainsPerLength, 1);
    const double wrap = (double) bufferLength;
    // Within the buffer, which only a rate beyond its limit could make it leave.
    const double jitterRange = juce::jmin ((s + baseJitterSeconds) * stageRate, wrap);
    const int warmUp = samplesFor (warmUpSeconds, stageRate);

    float* left = buffer.getWritePointer (0);
    float* right = numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        // A freeze only takes hold once there is something worth holding.
        const bool capture = ! frozen || heardCount < warmUp;
        if (capture)
        {
            bufferL[(size_t) writeIndex] = left[i];
            if (right != nullptr)
                bufferR[(size_t) writeIndex] = right[i];
            lastWritten = writeIndex;
            if (std::abs (left[i]) > audibleLevel && heardCount < std::numeric_limits<int>::max())
                ++heardCount;
        }

        if (spawnCountdown > 1)
        {
            --spawnCountdown;
        }
        else
        {
            startGrain (grainLength, jitterRange, shimmerChance);
            spawnCountdown = spawnInterval;
        }

        float sumL = 0.0f, sumR = 0.0f;
        for (auto& grain : grains)
        {
            if (! grain.active)
                continue;

            // Hann window: overlapping grains start and end at zero, so they do not click.
            // Its cosine turns by a fixed step per sample; in double precision the rotation
            // stays within float rounding of a direct cosine over the longest grain.
            const float window = (float) (0.5 - 0.5 * grain.windowCos);
            const double nextCos = grain.windowCos * grain.stepCos - grain.windowSin * grain.stepSin;
            grain.windowSin = grain.windowSin * grain.stepCos + grain.windowCos * grain.stepSin;
            grain.windowCos = nextCos;

            // A grain ends before its position passes two buffer lengths at any usual rate,
            // so one exact subtraction wraps it as fmod would; fmod covers the rest.
            double p = grain.position;
            if (p >= wrap)
                p = p - wrap < wrap ? p - wrap : std::fmod (p, wrap);
            const int i0 = (int) p;
            const int i1 = i0 + 1 < bufferLength ? i0 + 1 : 0;
            const float frac = (float) (p - i0);

            sumL += window * (bufferL[(size_t) i0] * (1.0f - frac) + bufferL[(size_t) i1] * frac) * grain.gain;
            if (right != nullptr)
                sumR += window * (bufferR[(size_t) i0] * (1.0f - frac) + bufferR[(size_t) i1] * frac) * grain.gain;

            grain.position += grain.increment;
            if (++grain.age >= grain.length)
                grain.active = false;
        }

        left[i] = sumL;
        if (right != nullptr)
            right[i] = sumR;

        if (capture && ++writeIndex >= bufferLength)
            writeIndex = 0;
    }
}
