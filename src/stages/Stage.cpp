#include "Stage.h"

#include "UsableRates.h"

void Stage::prepare (double requestedRate, int maxBlockSize)
{
    // The processor prepares the stages at usable rates only; a stage used on its own still
    // never divides by zero, loops for ever or sizes a buffer from an absurd rate.
    const double sampleRate = molvane::rates::nearestUsable (requestedRate);
    matcher.prepare (sampleRate);
    mix.prepare (sampleRate, maxBlockSize, controls.mix != nullptr ? molvane::params::unitControl (controls.mix->load()) : 1.0f);
    prepareEffect (sampleRate, maxBlockSize);
    reset();
}

void Stage::processMatched (juce::AudioBuffer<float>& buffer, const StageContext& context)
{
    const float mixTarget = controls.mix != nullptr ? molvane::params::unitControl (controls.mix->load()) : 1.0f;
    const bool blended = ! mix.isFullyWet (mixTarget);
    if (blended)
        mix.keepDry (buffer);

    matcher.measureInput (buffer);
    process (buffer, context);
    matcher.apply (buffer);

    mix.blend (buffer, mixTarget);
}
