#include "GranuleStage.h"

GranuleStage::GranuleStage (const std::atomic<float>* sizeParam, const std::atomic<float>* scanParam, const std::atomic<float>* pitchParam)
    : sizeControl (sizeParam), scanControl (scanParam), pitchControl (pitchParam)
{
}

void GranuleStage::prepare (double, int)
{
    reset();
}

void GranuleStage::reset()
{
}

// The effect itself is not built yet: the block passes unchanged.
void GranuleStage::process (juce::AudioBuffer<float>&)
{
}
