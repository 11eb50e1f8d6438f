#include "StutterStage.h"

StutterStage::StutterStage (const std::atomic<float>* lengthParam, const std::atomic<float>* chanceParam, const std::atomic<float>* decayParam)
    : lengthControl (lengthParam), chanceControl (chanceParam), decayControl (decayParam)
{
}

void StutterStage::prepare (double, int)
{
    reset();
}

void StutterStage::reset()
{
}

// The effect itself is not built yet: the block passes unchanged.
void StutterStage::process (juce::AudioBuffer<float>&)
{
}
