#pragma once

#include "Stage.h"

class GranuleStage final : public Stage
{
public:
    GranuleStage (const std::atomic<float>* sizeParam, const std::atomic<float>* scanParam, const std::atomic<float>* pitchParam);

    const char* name() const override { return "GRANULE"; }
    void prepare (double sampleRate, int blockSize) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer) override;

    // Tempo sync switch and beat division, set by the processor after construction.
    const std::atomic<float>* syncParam = nullptr;
    const std::atomic<float>* divParam = nullptr;

private:
    const std::atomic<float>* sizeControl;
    const std::atomic<float>* scanControl;
    const std::atomic<float>* pitchControl;
};
