#pragma once

#include "Stage.h"

class WhirlStage final : public Stage
{
public:
    WhirlStage (const std::atomic<float>* rateParam, const std::atomic<float>* depthParam, const std::atomic<float>* feedbackParam);

    const char* name() const override { return "WHIRL"; }
    void prepare (double sampleRate, int blockSize) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer) override;

    // Tempo sync switch and beat division, set by the processor after construction.
    const std::atomic<float>* syncParam = nullptr;
    const std::atomic<float>* divParam = nullptr;

private:
    const std::atomic<float>* rateControl;
    const std::atomic<float>* depthControl;
    const std::atomic<float>* feedbackControl;
};
