#pragma once

#include "Stage.h"

class FrostStage final : public Stage
{
public:
    FrostStage (const std::atomic<float>* freezeParam, const std::atomic<float>* smearParam, const std::atomic<float>* shimmerParam);

    const char* name() const override { return "FROST"; }
    void prepare (double sampleRate, int blockSize) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer) override;

private:
    const std::atomic<float>* freezeControl;
    const std::atomic<float>* smearControl;
    const std::atomic<float>* shimmerControl;
};
