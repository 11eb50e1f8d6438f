#include "GranuleStage.h"

#include <cmath>

namespace
{
constexpr double recordSeconds = 2.0;      // the recording holds the last two seconds
constexpr double minGrainMs = 5.0;         // Size 0..1 spans 5 ms to 500 ms
constexpr double grainSpanMs = 495.0;
constexpr int minGrainSamples = 64;        // floor for very low sample rates
constexpr double maxScanSpeed = 2.0;       // read head speed -2..+2 samples per sample
constexpr double maxSemitones = 12.0;      // Pitch 0..1 spans an octave down to an octave up
constexpr double nearGap = 4.0;            // grains start at least 4 samples behind the newest sample
constexpr float outputGain = 0.8f;         // two overlapping Hann grains sum to one; leave headroom
constexpr float twoPiF = 6.2831855f;
constexpr double minTempo = 30.0, maxTempo = 300.0;

// Grain length in seconds: a note value of the host tempo when synced, else the Size control.
double grainSeconds (bool synced, float beatChoice, double hostBpm, float size)
{
    if (synced)
    {
        const auto index = (size_t) std::lroundf (juce::jlimit (0.0f, 7.0f, beatChoice));
        return GranuleStage::divBeats[index] * 60.0 / juce::jlimit (minTempo, maxTempo, hostBpm);
    }
    return ((double) size * grainSpanMs + minGrainMs) * 0.001;
}
} // namespace

void GranuleStage::prepareEffect (double newSampleRate, int)
{
    stageRate = newSampleRate;
    bufferLength = samplesFor (recordSeconds, newSampleRate, maxBufferSamples);
    bufferL.assign ((size_t) bufferLength, 0.0f);
    bufferR.assign ((size_t) bufferLength, 0.0f);
}

void GranuleStage::reset()
{
    writeIndex = 0;
    spawnCountdown = 0;
    readPosition = 0.0;
    for (auto& grain : grains)
        grain.active = false;
}

void GranuleStage::process (juce::AudioBuffer<float>& buffer, const StageContext& context)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels == 0 || bufferLength < 1)
        return;

    const bool isSynced = synced();
    const float size = control (0, context);
    const float scan = control (1, context);
    const float pitch = control (2, context);

    const double scanSpeed = scan * (2.0 * maxScanSpeed) - maxScanSpeed;
    const double semitones = pitch * (2.0 * maxSemitones) - maxSemitones;
    const double pitchRatio = std::pow (2.0, semitones / 12.0);

    const int rawLength = samplesFor (grainSeconds (isSynced, beatChoice(), context.bpm, size), stageRate);
    const int grainLength = rawLength < minGrainSamples ? minGrainSamples : juce::jmin (rawLength, bufferLength / 2);
    const int spawnInterval = grainLength / 2;

    // The read head stays between nearGap and far samples behind the newest sample; far keeps
    // a whole grain clear of the oldest audio, which is the next to be overwritten.
    const double length = bufferLength;
    const double far = length - grainLength - nearGap;
    const double span = juce::jmax (1.0, far - nearGap);

    float* left = buffer.getWritePointer (0);
    float* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

    for (int j = 0; j < numSamples; ++j)
    {
        bufferL[(size_t) writeIndex] = left[j];
        if (right != nullptr)
            bufferR[(size_t) writeIndex] = right[j];

        readPosition += scanSpeed;
        double behind = writeIndex - readPosition;
        // The head is never wrapped while the write index is, so at speed +1 it gets further
        // ahead every lap; one exact fmod instead of adding the length once per lap.
        if (behind < 0.0)
            behind = std::fmod (behind, length) + length;
        behind = std::fmod (behind, length);
        if (behind < nearGap || behind > far)
        {
            behind = std::fmod (std::fmod (behind - nearGap, span) + span, span) + nearGap;
            readPosition = writeIndex - behind;
        }

        if (spawnCountdown > 1)
        {
            --spawnCountdown;
        }
        else
        {
            for (auto& grain : grains)
            {
                if (! grain.active)
                {
                    grain = { true, readPosition, 0, grainLength };
                    break;
                }
            }
            spawnCountdown = spawnInterval;
        }

        float sumL = 0.0f, sumR = 0.0f;
        for (auto& grain : grains)
        {
            if (! grain.active)
                continue;

            const float window = 0.5f - 0.5f * std::cos (twoPiF * (float) grain.age / (float) grain.length);
            double p = std::fmod (grain.position, length);
            if (p < 0.0)
                p += length;
            // A position a hair below zero can round up to the full length when wrapped.
            if (p >= length)
                p -= length;

            const int i0 = (int) p;
            const int i1 = i0 + 1 < bufferLength ? i0 + 1 : 0;
            const float frac = (float) (p - i0);
            sumL += ((1.0f - frac) * bufferL[(size_t) i0] + frac * bufferL[(size_t) i1]) * window;
            if (right != nullptr)
                sumR += ((1.0f - frac) * bufferR[(size_t) i0] + frac * bufferR[(size_t) i1]) * window;

            grain.position += pitchRatio; // read every sample, so a Pitch change bends grains in flight
            if (++grain.age >= grain.length)
                grain.active = false;
        }

        left[j] = sumL * outputGain;
        if (right != nullptr)
            right[j] = sumR * outputGain;

        if (++writeIndex >= bufferLength)
            writeIndex = 0;
    }
}
