#include "CrushStage.h"

CrushStage::CrushStage (const std::atomic<float>* bitsParam, const std::atomic<float>* rateParam, const std::atomic<float>* driftParam)
    : bitsControl (bitsParam), rateControl (rateParam), driftControl (driftParam)
{
}

void CrushStage::prepare (double, int)
{
    reset();
}

void CrushStage::reset()
{
}

// The effect itself is not built yet: the block passes unchanged.
void CrushStage::process (juce::AudioBuffer<float>&)
{
}
