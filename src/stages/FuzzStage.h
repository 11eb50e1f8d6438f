#pragma once

#include "Stage.h"

class FuzzStage final : public Stage
{
public:
    FuzzStage (const std::atomic<float>* driveParam, const std::atomic<float>* octaveParam, const std::atomic<float>* toneParam);

    const char* name() const override { return "FUZZ"; }
    void prepare (double sampleRate, int blockSize) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer) override;

private:
    const std::atomic<float>* driveControl;
    const std::atomic<float>* octaveControl;
    const std::atomic<float>* toneControl;
};
