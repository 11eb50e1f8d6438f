#include "FuzzStage.h"

FuzzStage::FuzzStage (const std::atomic<float>* driveParam, const std::atomic<float>* octaveParam, const std::atomic<float>* toneParam)
    : driveControl (driveParam), octaveControl (octaveParam), toneControl (toneParam)
{
}

void FuzzStage::prepare (double, int)
{
    reset();
}

void FuzzStage::reset()
{
}

// The effect itself is not built yet: the block passes unchanged.
void FuzzStage::process (juce::AudioBuffer<float>&)
{
}
