#include "WhirlStage.h"

WhirlStage::WhirlStage (const std::atomic<float>* rateParam, const std::atomic<float>* depthParam, const std::atomic<float>* feedbackParam)
    : rateControl (rateParam), depthControl (depthParam), feedbackControl (feedbackParam)
{
}

void WhirlStage::prepare (double, int)
{
    reset();
}

void WhirlStage::reset()
{
}

// The effect itself is not built yet: the block passes unchanged.
void WhirlStage::process (juce::AudioBuffer<float>&)
{
}
