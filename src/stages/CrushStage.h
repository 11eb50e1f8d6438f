#pragma once

#include "Stage.h"

class CrushStage final : public Stage
{
public:
    CrushStage (const std::atomic<float>* bitsParam, const std::atomic<float>* rateParam, const std::atomic<float>* driftParam);

    const char* name() const override { return "CRUSH"; }
    void prepare (double sampleRate, int blockSize) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer) override;

private:
    const std::atomic<float>* bitsControl;
    const std::atomic<float>* rateControl;
    const std::atomic<float>* driftControl;
};
