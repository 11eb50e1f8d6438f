#include "CrushStage.h"

#include <cmath>

namespace
{
constexpr float maxBits = 16.0f;
constexpr float minBits = 2.0f;
constexpr float bitsDriftDepth = 2.0f;      // bits wander by up to +-2 at full Drift
constexpr float rateDriftDepth = 0.2f;      // the Rate control wanders by up to +-0.2
constexpr float minRate = 0.02f;            // 48000 x 0.02^2 = 19.2 Hz at the floor
constexpr double fullRateHz = 48000.0;      // effective rate 48000 x rate^2 Hz
constexpr double minDriftSeconds = 0.3;     // new drift targets every 0.3 ..
constexpr double driftSecondsSpan = 1.2;    // .. 1.5 s
constexpr float driftGlideSeconds = 0.4f;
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

    const float k = 1.0f - std::exp ((float) numSamples / (-driftGlideSeconds * (float) stageRate));
    for (size_t j = 0; j < driftCurrent.size(); ++j)
        driftCurrent[j] += k * (driftTarget[j] - driftCurrent[j]);
}

void CrushStage::process (juce::AudioBuffer<float>& buffer, const StageContext& context)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    advanceDrift (numSamples);

    const float drift = control (2, context);
    const float bits = maxBits - (maxBits - minBits) * control (0, context) + drift * bitsDriftDepth * driftCurrent[0];
    const float rate = juce::jlimit (minRate, 1.0f, control (1, context) + drift * rateDriftDepth * driftCurrent[1]);

    // A fractional bit count gives a fractional number of levels, so the drift glides smoothly.
    const float steps = std::exp2 (juce::jlimit (minBits, maxBits, bits) - 1.0f);
    const double hold = juce::jmax (1.0, stageRate / (fullRateHz * (double) rate * (double) rate));

    float* left = numChannels >= 1 ? buffer.getWritePointer (0) : nullptr;
    float* right = numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;

    // std::round takes halves away from zero.
    auto quantise = [steps] (float x) { return std::round (x * steps) / steps; };

    for (int j = 0; j < numSamples; ++j)
    {
        holdPhase -= 1.0;
        if (holdPhase <= 0.0)
        {
            if (left != nullptr)
                heldL = quantise (left[j]);
            if (right != nullptr)
                heldR = quantise (right[j]);
            holdPhase += hold;
        }

        if (left != nullptr)
            left[j] = heldL;
        if (right != nullptr)
            right[j] = heldR;
    }
}
