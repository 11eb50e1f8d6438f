#include "StutterStage.h"

#include <array>
#include <cmath>

namespace
{
constexpr double recordSeconds = 2.0;                                   // recording buffer length
constexpr std::array<double, 5> beats { 0.125, 1.0 / 6.0, 0.25, 0.5, 1.0 }; // period per Length step
constexpr std::array<int, 4> cuts { 2, 3, 4, 8 };                       // slice = period / cut
constexpr double minTempoBpm = 30.0;
constexpr double maxTempoBpm = 300.0;
constexpr int minPeriodSamples = 480;
constexpr int minSliceSamples = 240;
constexpr float minDecayFactor = 0.45f;   // level kept per repetition at Decay 0...
constexpr float decayRange = 0.55f;       // ...rising to 1 (no decay) at Decay 1
constexpr double fadeSeconds = 0.003;     // both ends of every repetition
} // namespace

void StutterStage::prepareEffect (double newSampleRate, int)
{
    stageRate = newSampleRate;
    bufferLength = samplesFor (recordSeconds, newSampleRate, maxBufferSamples);
    bufferL.assign ((size_t) bufferLength, 0.0f);
    bufferR.assign ((size_t) bufferLength, 0.0f);
}

void StutterStage::reset()
{
    writeIndex = 0;
    decisionCountdown = 1;
    repeating = false;
    sliceLength = 1;
    slicePosition = 0;
    sliceStart = 0;
    repeatGain = 1.0f;
}

void StutterStage::startSlice (int period)
{
    sliceLength = period / cuts[(size_t) random.nextInt (4)];
    if (sliceLength <= minSliceSamples)
        sliceLength = minSliceSamples;

    // The slice ends just before the sample recorded at this decision.
    sliceStart = writeIndex - sliceLength;
    while (sliceStart < 0)
        sliceStart += bufferLength;

    slicePosition = 0;
    repeatGain = 1.0f;
}

void StutterStage::process (juce::AudioBuffer<float>& buffer, const StageContext& context)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels < 1 || bufferL.empty())
        return;

    const int lengthIndex = juce::jlimit (0, (int) beats.size() - 1, (int) std::lroundf (control (0, context) * 4.0f));
    const double tempo = juce::jlimit (minTempoBpm, maxTempoBpm, context.bpm);
    int period = samplesFor (beats[(size_t) lengthIndex] * 60.0 / tempo, stageRate);
    // At most half the buffer, so the slice being looped is never overwritten while it plays.
    period = period < minPeriodSamples ? minPeriodSamples : juce::jmin (period, bufferLength / 2);
    const float chance = control (1, context);
    const float decayFactor = control (2, context) * decayRange + minDecayFactor;
    const float fade = (float) (stageRate * fadeSeconds);

    float* left = buffer.getWritePointer (0);
    float* right = numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        bufferL[(size_t) writeIndex] = left[i];
        if (right != nullptr)
            bufferR[(size_t) writeIndex] = right[i];

        if (decisionCountdown >= 2)
        {
            --decisionCountdown;
        }
        else
        {
            repeating = chance > random.nextFloat();
            decisionCountdown = period;
            if (repeating)
                startSlice (period);
        }

        if (repeating)
        {
            // Short fades at both ends keep the loop points from clicking.
            const float fadeIn = juce::jmin ((float) slicePosition / fade, 1.0f);
            const float fadeOut = (float) (sliceLength - slicePosition) / fade;
            const float envelope = juce::jmin (fadeIn, fadeOut);
            const int j = (sliceStart + slicePosition) % bufferLength;

            left[i] = bufferL[(size_t) j] * repeatGain * envelope;
            if (right != nullptr)
                right[i] = bufferR[(size_t) j] * repeatGain * envelope;

            if (++slicePosition >= sliceLength)
            {
                slicePosition = 0;
                repeatGain *= decayFactor;
            }
        }

        if (++writeIndex >= bufferLength)
            writeIndex = 0;
    }
}
