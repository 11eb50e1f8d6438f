#include "CrushStage.h"

#include "parameters/Mappings.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float bitsDriftDepth = 2.0f;      // bits wander by up to +-2 at full Drift
constexpr float rateDriftDepth = 0.2f;      // the Rate control wanders by up to +-0.2
constexpr float minRate = 0.02f;            // 48000 x 0.02^2 = 19.2 Hz at the floor
constexpr double minDriftSeconds = 0.3;     // new drift targets every 0.3 ..
constexpr double driftSecondsSpan = 1.2;    // .. 1.5 s
constexpr float driftGlideSeconds = 0.4f;
constexpr float allWholeFrom = 8388608.0f;  // 2^23: every float this large is a whole number

// The nearest of `steps` levels per unit, halves away from zero as std::round takes them.
inline float quantise (float x, float steps)
{
    const float scaled = x * steps;
    if (! (std::abs (scaled) < allWholeFrom)) // nothing to round (and a NaN stays one)
        return scaled / steps;
    // Whole part towards zero, then one up or down from the exact rest, without a branch:
    // which way a sample rounds cannot be predicted.
    const int whole = (int) scaled;
    const float rest = scaled - (float) whole;
    const int rounded = whole + (int) (rest >= 0.5f) - (int) (rest <= -0.5f);
    return std::copysign ((float) rounded, scaled) / steps; // a zero keeps the sign of the input
}
} // namespace

void CrushStage::prepareEffect (double newSampleRate, int)
{
    stageRate = newSampleRate;
}

// The generator is left alone: it runs on for the lifetime of the stage.
void CrushStage::reset()
{
    heldL = heldR = 0.0f;
    holdPhase = 0.0;
    driftCurrent = {};
    driftTarget = {};
    driftCountdown = 0;
}

void CrushStage::advanceDrift (int numSamples)
{
    driftCountdown -= numSamples;
    if (driftCountdown <= 0)
    {
        driftTarget[0] = random.nextFloat() * 2.0f - 1.0f;
        driftTarget[1] = random.nextFloat() * 2.0f - 1.0f;
        driftCountdown = samplesFor (random.nextDouble() * driftSecondsSpan + minDriftSeconds, stageRate);
    }

    const float k = 1.0f - driftDecay.forBlock (numSamples, driftGlideSeconds * (float) stageRate);
    for (size_t j = 0; j < driftCurrent.size(); ++j)
        driftCurrent[j] += k * (driftTarget[j] - driftCurrent[j]);
}

void CrushStage::process (juce::AudioBuffer<float>& buffer, const StageContext& context)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    advanceDrift (numSamples);

    const float drift = control (2, context);
    const float bits = molvane::params::crushBits (control (0, context)) + drift * bitsDriftDepth * driftCurrent[0];
    const float rate = juce::jlimit (minRate, 1.0f, control (1, context) + drift * rateDriftDepth * driftCurrent[1]);

    // A fractional bit count gives a fractional number of levels, so the drift glides smoothly.
    const float steps = std::exp2 (juce::jlimit (molvane::params::minCrushBits, molvane::params::maxCrushBits, bits) - 1.0f);
    const double hold = juce::jmax (1.0, stageRate / molvane::params::crushRateHz (rate));

    float* left = numChannels >= 1 ? buffer.getWritePointer (0) : nullptr;
    float* right = numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;

    // The hold runs from one taken value to the next: the samples in between repeat the held
    // value, so the block goes hold by hold rather than sample by sample.
    float heldLeft = heldL, heldRight = heldR;
    for (int j = 0; j < numSamples;)
    {
        // The phase falls by one a sample and a value is taken once it reaches zero, on the
        // sample `untilTaken` from here (this one counted). Whole steps down to that sample are
        // exact, so the phase comes out as it would stepping one sample at a time.
        int untilTaken = (int) holdPhase;
        if ((double) untilTaken < holdPhase)
            ++untilTaken;
        untilTaken = juce::jmax (1, untilTaken);

        const int run = juce::jmin (untilTaken - 1, numSamples - j);
        if (left != nullptr)
            std::fill (left + j, left + j + run, heldLeft);
        if (right != nullptr)
            std::fill (right + j, right + j + run, heldRight);
        j += run;
        if (j == numSamples)
        {
            holdPhase -= run;
            break;
        }

        holdPhase = (holdPhase - (double) run - 1.0) + hold;
        if (left != nullptr)
            left[j] = heldLeft = quantise (left[j], steps);
        if (right != nullptr)
            right[j] = heldRight = quantise (right[j], steps);
        ++j;
    }
    heldL = heldLeft;
    heldR = heldRight;
}
