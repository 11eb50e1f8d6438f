#pragma once

#include "Stage.h"

#include <vector>

// Tempo-locked repeats: time is cut into periods of a musical length, and at the start of
// each one a draw against Chance decides whether it plays through or loops a short slice of
// the audio just heard, each repetition quieter by the Decay factor.
class StutterStage final : public Stage
{
public:
    explicit StutterStage (const StageControls& stageControls) : Stage (stageControls) {}

    const char* name() const override { return "STUTTER"; }
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer, const StageContext& context) override;

    std::vector<float> bufferL, bufferR;
    int bufferLength = 1;
    int writeIndex = 0;
    int decisionCountdown = 1;
    bool repeating = false;
    int sliceLength = 1;
    int slicePosition = 0;
    int sliceStart = 0;
    float repeatGain = 1.0f;
    juce::Random random { 22439 };
    double stageRate = 44100.0;

private:
    void prepareEffect (double sampleRate, int maxBlockSize) override;
    // Draws a slice for a repetition decided at the sample recorded at decisionIndex.
    void startSlice (int period, int decisionIndex);
    template <bool stereo>
    void playRun (float* left, float* right, int readIndex, int length, float fade) const;

};
