#include "FrostStage.h"

FrostStage::FrostStage (const std::atomic<float>* freezeParam, const std::atomic<float>* smearParam, const std::atomic<float>* shimmerParam)
    : freezeControl (freezeParam), smearControl (smearParam), shimmerControl (shimmerParam)
{
}

void FrostStage::prepare (double, int)
{
    reset();
}

void FrostStage::reset()
{
}

// The effect itself is not built yet: the block passes unchanged.
void FrostStage::process (juce::AudioBuffer<float>&)
{
}
