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

void StutterStage::startSlice (int period, int decisionIndex)
{
    sliceLength = period / cuts[(size_t) random.nextInt (4)];
    if (sliceLength <= minSliceSamples)
        sliceLength = minSliceSamples;

    // The slice ends just before the sample recorded at this decision.
    sliceStart = decisionIndex - sliceLength;
    while (sliceStart < 0)
        sliceStart += bufferLength;

    slicePosition = 0;
    repeatGain = 1.0f;
}

// A stretch of one repetition: the slice played from slicePosition on, with its fades and
// gain, into the output; no wrap of the slice or of the recording falls inside it.
template <bool stereo>
void StutterStage::playRun (float* left, float* right, int length, float fade) const
{
    const float* sourceL = bufferL.data() + sliceStart + slicePosition - (sliceStart + slicePosition >= bufferLength ? bufferLength : 0);
    const float* sourceR = bufferR.data() + (sourceL - bufferL.data());
    for (int k = 0; k < length; ++k)
    {
        // Short fades at both ends keep the loop points from clicking.
        const int position = slicePosition + k;
        const float fadeIn = juce::jmin ((float) position / fade, 1.0f);
        const float fadeOut = (float) (sliceLength - position) / fade;
        const float envelope = juce::jmin (fadeIn, fadeOut);
        left[k] = sourceL[k] * repeatGain * envelope;
        if constexpr (stereo)
            right[k] = sourceR[k] * repeatGain * envelope;
    }
}

// Copies the input into the recording at writeIndex, wrapping round its end.
static void record (std::vector<float>& line, int writeIndex, const float* input, int length)
{
    const int first = juce::jmin (length, (int) line.size() - writeIndex);
    std::copy (input, input + first, line.begin() + writeIndex);
    std::copy (input + first, input + length, line.begin());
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

    // The block is recorded a part at a time ahead of its playback. A repetition lasts one
    // period, at most half the buffer, and loops a slice of at most half a period recorded
    // before it began, so a part of a quarter of the buffer never overwrites a sample that is
    // still to be played. A buffer too short to keep a period in half of it (a rate below
    // 480 Hz) goes sample by sample.
    const int maxPart = bufferLength >= 2 * minPeriodSamples ? bufferLength / 4 : 1;
    for (int partStart = 0; partStart < numSamples; partStart += maxPart)
    {
        const int partLength = juce::jmin (maxPart, numSamples - partStart);
        float* const partL = left + partStart;
        float* const partR = right != nullptr ? right + partStart : nullptr;

        record (bufferL, writeIndex, partL, partLength);
        if (partR != nullptr)
            record (bufferR, writeIndex, partR, partLength);

        for (int i = 0; i < partLength;)
        {
            if (decisionCountdown < 2)
            {
                repeating = chance > random.nextFloat();
                // The decision's own sample counts down with the rest below.
                decisionCountdown = period + 1;
                if (repeating)
                    startSlice (period, writeIndex);
            }

            // Up to the next decision nothing but the slice's own wraps changes.
            const int untilDecision = juce::jmin (partLength - i, decisionCountdown - 1);
            decisionCountdown -= untilDecision;

            for (int done = 0; repeating && done < untilDecision;)
            {
                const int readIndex = sliceStart + slicePosition - (sliceStart + slicePosition >= bufferLength ? bufferLength : 0);
                const int length = juce::jmin (untilDecision - done, sliceLength - slicePosition, bufferLength - readIndex);
                if (partR != nullptr)
                    playRun<true> (partL + i + done, partR + i + done, length, fade);
                else
                    playRun<false> (partL + i + done, nullptr, length, fade);

                done += length;
                slicePosition += length;
                if (slicePosition >= sliceLength)
                {
                    slicePosition = 0;
                    repeatGain *= decayFactor;
                }
            }

            i += untilDecision;
            writeIndex += untilDecision;
            if (writeIndex >= bufferLength)
                writeIndex -= bufferLength;
        }
    }
}
