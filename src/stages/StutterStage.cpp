#include "StutterStage.h"

#include "parameters/Mappings.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr double recordSeconds = 2.0;                                   // recording buffer length
constexpr std::array<int, 4> cuts { 2, 3, 4, 8 };                       // slice = period / cut
constexpr int minPeriodSamples = 480;
constexpr int minSliceSamples = 240;
constexpr float minDecayFactor = 0.45f;   // level kept per repetition at Decay 0...
constexpr float decayRange = 0.55f;       // ...rising to 1 (no decay) at Decay 1
constexpr double fadeSeconds = 0.003;     // both ends of every repetition

// Copies the input into the recording from writeIndex on, wrapping round its end.
void record (std::vector<float>& line, int writeIndex, const float* input, int length)
{
    const int first = juce::jmin (length, (int) line.size() - writeIndex);
    std::copy (input, input + first, line.begin() + writeIndex);
    std::copy (input + first, input + length, line.begin());
}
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

// A stretch of one repetition: the slice from slicePosition on, read from readIndex of the
// recording, with its fades and gain; no end of the slice or of the recording falls inside it.
template <bool stereo>
void StutterStage::playRun (float* left, float* right, int readIndex, int length, float fade) const
{
    const float* const sourceL = bufferL.data() + readIndex;
    const float* const sourceR = bufferR.data() + readIndex;
    const float gain = repeatGain;
    const int first = slicePosition, end = sliceLength;
    for (int k = 0; k < length; ++k)
    {
        // Short fades at both ends keep the loop points from clicking.
        const int position = first + k;
        const float fadeIn = juce::jmin ((float) position / fade, 1.0f);
        const float fadeOut = (float) (end - position) / fade;
        const float envelope = juce::jmin (fadeIn, fadeOut);
        left[k] = sourceL[k] * gain * envelope;
        if constexpr (stereo)
            right[k] = sourceR[k] * gain * envelope;
    }
}

void StutterStage::process (juce::AudioBuffer<float>& buffer, const StageContext& context)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels < 1 || bufferL.empty())
        return;

    const int lengthIndex = molvane::params::stutterLengthIndex (control (0, context));
    const double tempo = molvane::params::stageTempo (context.bpm);
    int period = samplesFor (molvane::params::stutterBeats (lengthIndex) * 60.0 / tempo, stageRate);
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
                    playRun<true> (partL + i + done, partR + i + done, readIndex, length, fade);
                else
                    playRun<false> (partL + i + done, nullptr, readIndex, length, fade);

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
