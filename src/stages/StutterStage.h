#pragma once

#include "Stage.h"

class StutterStage final : public Stage
{
public:
    StutterStage (const std::atomic<float>* lengthParam, const std::atomic<float>* chanceParam, const std::atomic<float>* decayParam);

    const char* name() const override { return "STUTTER"; }
    void prepare (double sampleRate, int blockSize) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer) override;

private:
    const std::atomic<float>* lengthControl;
    const std::atomic<float>* chanceControl;
    const std::atomic<float>* decayControl;
};
