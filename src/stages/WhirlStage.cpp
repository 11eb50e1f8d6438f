#include "WhirlStage.h"

#include "parameters/Mappings.h"

#include <cmath>

namespace
{
constexpr double lineSeconds = 0.03;          // 30 ms of delay line per channel
constexpr double fixedTapSeconds = 0.006;     // the fixed tap sits 6 ms back
constexpr double centreOffsetSeconds = 0.0009; // the swept tap centres 0.9 ms behind it, at 6.9 ms,
                                              // so at depth 0 the two taps still form a comb
constexpr float maxFeedback = 0.85f;          // keeps the swept tap's loop well short of ringing
constexpr float wetGain = 0.6f;
constexpr float dryGain = 0.4f;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Synced: one sweep cycle per table entry of beats at the host tempo.
float syncedRateHz (float beatChoice, double hostBpm)
{
    const int index = molvane::params::choiceIndex (beatChoice, (int) molvane::params::syncBeatTable.size());
    const double tempo = molvane::params::stageTempo (hostBpm);
    return (float) (tempo / (molvane::params::syncBeats (index) * 60.0));
}
} // namespace

void WhirlStage::prepareEffect (double newSampleRate, int)
{
    stageRate = newSampleRate;
    bufferLength = samplesFor (lineSeconds, newSampleRate, maxBufferSamples);
    bufferL.assign ((size_t) bufferLength, 0.0f);
    bufferR.assign ((size_t) bufferLength, 0.0f);
}

void WhirlStage::reset()
{
    writeIndex = 0;
    lfoPhase = 0.0;
    feedbackL = 0.0f;
    feedbackR = 0.0f;
}

// Both channels share the sweep, so each sample works out the swept tap's place once and
// reads both lines there. Reads sit at most a line's length behind the write, so one
// conditional wrap brings them into the line.
template <bool stereo>
void WhirlStage::run (float* left, float* right, int numSamples, Sweep sweep)
{
    const int length = bufferLength;
    float* const lineL = bufferL.data();
    float* const lineR = bufferR.data();
    const float fixedFrac = sweep.fixedFrac;
    const float fixedKeep = 1.0f - fixedFrac;
    const float feedback = sweep.feedback;

    int w = writeIndex;
    int f0 = sweep.fixedIndex;
    int f1 = f0 + 1 == length ? 0 : f0 + 1;
    double sine = sweep.sine, cosine = sweep.cosine;
    float stateL = feedbackL, stateR = feedbackR;

    for (int j = 0; j < numSamples; ++j)
    {
        double delay = sweep.centreDelay + sine * sweep.sweepWidth;
        if (delay < 1.0) delay = 1.0;
        if (delay > sweep.maxDelay) delay = sweep.maxDelay;

        double position = (double) w - delay;
        if (position < 0.0)
            position += length;
        int s0 = (int) position;
        const float frac = (float) (position - s0);
        const float keep = 1.0f - frac;
        // A position a hair below zero can round up to the full length when wrapped (as can
        // the read of a line too short for a one-sample delay).
        if (s0 >= length)
            s0 -= length;
        const int s1 = s0 + 1 == length ? 0 : s0 + 1;

        // Each line: write the input plus the swept tap's feedback, read both taps.
        const float xL = left[j];
        lineL[w] = stateL * feedback + xL;
        const float fixedL = fixedKeep * lineL[f0] + fixedFrac * lineL[f1];
        stateL = keep * lineL[s0] + frac * lineL[s1];
        left[j] = (fixedL - stateL) * wetGain + xL * dryGain;

        if constexpr (stereo)
        {
            const float xR = right[j];
            lineR[w] = stateR * feedback + xR;
            const float fixedR = fixedKeep * lineR[f0] + fixedFrac * lineR[f1];
            stateR = keep * lineR[s0] + frac * lineR[s1];
            right[j] = (fixedR - stateR) * wetGain + xR * dryGain;
        }

        // The sweep's sine and cosine turn by the phase step.
        const double nextSine = sine * sweep.stepCosine + cosine * sweep.stepSine;
        cosine = cosine * sweep.stepCosine - sine * sweep.stepSine;
        sine = nextSine;

        if (++w == length) w = 0;
        if (++f0 == length) f0 = 0;
        if (++f1 == length) f1 = 0;
    }

    writeIndex = w;
    feedbackL = stateL;
    feedbackR = stateR;
}

void WhirlStage::process (juce::AudioBuffer<float>& buffer, const StageContext& context)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (bufferLength < 1)
        return; // not prepared

    const bool isSynced = synced();
    const float rate = control (0, context);
    const float depth = control (1, context);
    const float feedback = control (2, context) * maxFeedback;

    if (! isSynced && rate != rateFor)
    {
        rateFor = rate;
        freeRateHz = molvane::params::whirlRateHz (rate);
    }
    const float rateHz = isSynced ? syncedRateHz (beatChoice(), context.bpm) : freeRateHz;
    const double phaseStep = rateHz * twoPi / stageRate;

    if (numChannels > 0)
    {
        if (phaseStep != cachedStep)
        {
            cachedStep = phaseStep;
            cachedStepSine = std::sin (phaseStep);
            cachedStepCosine = std::cos (phaseStep);
        }

        const double maxDelay = bufferLength - 2;
        // The fixed tap stays inside the line even when a rate beyond the line's limit shortened it.
        const double fixedDelay = juce::jmin (fixedTapSeconds * stageRate, maxDelay);
        const double fixedBack = std::floor (-fixedDelay); // whole samples from the write, rounded down

        Sweep sweep;
        sweep.sine = std::sin (lfoPhase);
        sweep.cosine = std::cos (lfoPhase);
        sweep.stepSine = cachedStepSine;
        sweep.stepCosine = cachedStepCosine;
        sweep.maxDelay = maxDelay;
        sweep.centreDelay = centreOffsetSeconds * stageRate + fixedDelay;
        sweep.sweepWidth = depth * fixedDelay;
        sweep.fixedIndex = (writeIndex + (int) fixedBack) % bufferLength;
        if (sweep.fixedIndex < 0)
            sweep.fixedIndex += bufferLength;
        sweep.fixedFrac = (float) (-fixedDelay - fixedBack);
        sweep.feedback = feedback;

        float* left = buffer.getWritePointer (0);
        if (numChannels > 1)
            run<true> (left, buffer.getWritePointer (1), numSamples, sweep);
        else
            run<false> (left, nullptr, numSamples, sweep);
    }
    else
    {
        writeIndex = (int) (((long long) writeIndex + numSamples) % bufferLength);
    }

    // The phase moves on by the block once, so no error piles up from one block to the next.
    lfoPhase = std::fmod (lfoPhase + numSamples * phaseStep, twoPi);
}
