#include "Stage.h"

void Stage::prepare (double sampleRate, int maxBlockSize)
{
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
