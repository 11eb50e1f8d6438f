#include "Stage.h"

#include "UsableRates.h"

namespace
{
constexpr double switchFadeSeconds = 0.035; // a stage coming or going fades as a route change ducks
} // namespace

void Stage::prepare (double requestedRate, int maxBlockSize)
{
    // The processor prepares the stages at usable rates only; a stage used on its own still
    // never divides by zero, loops for ever or sizes a buffer from an absurd rate.
    const double sampleRate = molvane::rates::nearestUsable (requestedRate);
    presenceStep = (float) (1.0 / (switchFadeSeconds * sampleRate));
    matcher.prepare (sampleRate);
    mix.prepare (sampleRate, maxBlockSize, controls.mix != nullptr ? molvane::params::unitControl (controls.mix->load()) : 1.0f);
    prepareEffect (sampleRate, maxBlockSize);
    reset();
}

void Stage::settleActive (bool shouldBeActive)
{
    active = shouldBeActive;
    presence = active ? 1.0f : 0.0f;
}

void Stage::restart()
{
    reset();
    matcher.reset();
}

void Stage::processMatched (juce::AudioBuffer<float>& buffer, const StageContext& context)
{
    const float mixTarget = controls.mix != nullptr ? molvane::params::unitControl (controls.mix->load()) : 1.0f;
    const bool fading = ! active || presence < 1.0f;
    const bool blended = fading || ! mix.isFullyWet (mixTarget);
    if (blended)
        mix.keepDry (buffer);
    // While it comes or goes the stage hears its input fade with it, so what it records and
    // feeds back starts and ends in silence: no edge for a grain or a loop to replay later.
    const float step = active ? presenceStep : -presenceStep;
    if (fading && ! buffer.hasBeenCleared())
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            float* x = buffer.getWritePointer (ch);
            for (int j = 0; j < buffer.getNumSamples(); ++j)
                x[j] *= juce::jlimit (0.0f, 1.0f, presence + step * (float) (j + 1));
        }

    matcher.measureInput (buffer);
    process (buffer, context);
    matcher.apply (buffer);

    if (! fading)
    {
        mix.blend (buffer, mixTarget);
        return;
    }
    mix.blend (buffer, mixTarget, presence, step);
    presence = juce::jlimit (0.0f, 1.0f, presence + step * (float) buffer.getNumSamples());
}
