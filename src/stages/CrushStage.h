#pragma once

#include "BlockDecay.h"
#include "Stage.h"

#include <array>

// Bit and rate reduction: each sample is held for a while (sample-and-hold, unfiltered) and
// the held value is quantised to a coarse number of levels. A slow random drift, drawn anew
// every 0.3 to 1.5 s and glided towards, wobbles both the resolution and the rate.
class CrushStage final : public Stage
{
public:
    explicit CrushStage (const StageControls& stageControls) : Stage (stageControls) {}

    const char* name() const override { return "CRUSH"; }
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer, const StageContext& context) override;

private:
    void prepareEffect (double sampleRate, int maxBlockSize) override;
    void advanceDrift (int numSamples);


    float heldL = 0.0f;
    float heldR = 0.0f;
    double holdPhase = 0.0;                   // samples left until the next value is taken
    std::array<float, 2> driftCurrent {};     // [0] bits, [1] rate, each in [-1, 1)
    std::array<float, 2> driftTarget {};
    int driftCountdown = 0;                   // samples until new drift targets are drawn
    juce::Random random { 20819 };            // fixed seed: the drift is the same on every run
    double stageRate = 44100.0;
    BlockDecay<float> driftDecay;
};
