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
constexpr double fadeSeconds = 0.003;     // both ends of every repetition, and every switch
                                          // between the live signal and the loops

// Copies the input into the recording from writeIndex on, wrapping round its end.
void record (std::vector<float>& line, int writeIndex, const float* input, int length)
{
    const int first = juce::jmin (length, (int) line.size() - writeIndex);
    std::copy (input, input + first, line.begin() + writeIndex);
    std::copy (input + first, input + length, line.begin());
}

// The live signal's share of a crossfade, from `position` samples into it on: falling from 1
// while the loops come in, rising to 1 while they go.
void rampLive (float* samples, int length, int position, float fade, bool fadingOut)
{
    if (fadingOut)
        for (int k = 0; k < length; ++k)
            samples[k] *= 1.0f - (float) (position + k) / fade;
    else
        for (int k = 0; k < length; ++k)
            samples[k] *= (float) (position + k) / fade;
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
    crossfadeLeft = 0;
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

// `length` samples of the repetitions from slicePosition on, in runs that end where a slice or
// the recording ends; a slice's end starts the next repetition, quieter. crossfadePosition is
// how far into a crossfade the first sample lies.
template <StutterStage::Blend blend>
void StutterStage::playRepetitions (float* left, float* right, int length, float fade, float decayFactor, int crossfadePosition)
{
    for (int done = 0; done < length;)
    {
        const int readIndex = sliceStart + slicePosition - (sliceStart + slicePosition >= bufferLength ? bufferLength : 0);
        const int run = juce::jmin (length - done, sliceLength - slicePosition, bufferLength - readIndex);
        if (right != nullptr)
            playRun<true, blend> (left + done, right + done, readIndex, run, fade, crossfadePosition + done);
        else
            playRun<false, blend> (left + done, nullptr, readIndex, run, fade, crossfadePosition + done);

        done += run;
        slicePosition += run;
        if (slicePosition >= sliceLength)
        {
            slicePosition = 0;
            repeatGain *= decayFactor;
        }
    }
}

// A stretch of one repetition: the slice from slicePosition on, read from readIndex of the
// recording, with its fades and gain; no end of the slice or of the recording falls inside it.
template <bool stereo, StutterStage::Blend blend>
void StutterStage::playRun (float* left, float* right, int readIndex, int length, float fade, int crossfadePosition) const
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
        float envelope = juce::jmin (fadeIn, fadeOut);
        if constexpr (blend == Blend::fadingOverLive)
            envelope *= 1.0f - (float) (crossfadePosition + k) / fade;

        if constexpr (blend == Blend::alone)
        {
            left[k] = sourceL[k] * gain * envelope;
            if constexpr (stereo)
                right[k] = sourceR[k] * gain * envelope;
        }
        else
        {
            left[k] += sourceL[k] * gain * envelope;
            if constexpr (stereo)
                right[k] += sourceR[k] * gain * envelope;
        }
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
    const int crossfadeLength = (int) std::ceil (fade);

    float* left = buffer.getWritePointer (0);
    float* right = numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;

    // The block is recorded a part at a time ahead of its playback. A repetition lasts one
    // period, at most half the buffer, and loops a slice of at most half a period recorded
    // before it began, so a part of a quarter of the buffer never overwrites a sample that is
    // still to be played. (The rest of a repetition cut short by a switch to live plays on into
    // the crossfade at the same distance behind the recording as its start before the switch.)
    // A buffer too short to keep a period in half of it (a rate below 480 Hz) goes sample by
    // sample.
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
                const bool wasRepeating = repeating;
                repeating = chance > random.nextFloat();
                // The decision's own sample counts down with the rest below.
                decisionCountdown = period + 1;
                // A period lasts at least 25 ms, so a crossfade always ends within its own.
                crossfadeLeft = repeating != wasRepeating ? crossfadeLength : 0;
                if (repeating)
                    startSlice (period, writeIndex);
            }

            // Up to the next decision nothing but the crossfade's end and the slice's own wraps
            // change.
            const int untilDecision = juce::jmin (partLength - i, decisionCountdown - 1);
            decisionCountdown -= untilDecision;
            float* const stretchL = partL + i;
            float* const stretchR = partR != nullptr ? partR + i : nullptr;

            // A switch to the loops fades the live signal out under the first repetition's own
            // fade in; a switch to live fades it in over the rest of the repetition that was
            // playing, fading out. A repetition that ended at the decision leaves no rest.
            const int crossfaded = juce::jmin (untilDecision, crossfadeLeft);
            if (crossfaded > 0)
            {
                const int position = crossfadeLength - crossfadeLeft;
                rampLive (stretchL, crossfaded, position, fade, repeating);
                if (stretchR != nullptr)
                    rampLive (stretchR, crossfaded, position, fade, repeating);

                if (repeating)
                    playRepetitions<Blend::overLive> (stretchL, stretchR, crossfaded, fade, decayFactor, position);
                else if (slicePosition > 0)
                    playRepetitions<Blend::fadingOverLive> (stretchL, stretchR, juce::jmin (crossfaded, sliceLength - slicePosition), fade, decayFactor, position);
                crossfadeLeft -= crossfaded;
            }

            if (repeating)
                playRepetitions<Blend::alone> (stretchL + crossfaded, stretchR != nullptr ? stretchR + crossfaded : nullptr,
                                               untilDecision - crossfaded, fade, decayFactor, 0);

            i += untilDecision;
            writeIndex += untilDecision;
            if (writeIndex >= bufferLength)
                writeIndex -= bufferLength;
        }
    }
}
