#pragma once

#include "Stage.h"

#include <vector>

// Tempo-locked repeats: time is cut into periods of a musical length, and at the start of
// each one a draw against Chance decides whether it plays through or loops a short slice of
// the audio just heard, each repetition quieter by the Decay factor. A period that switches
// between the live signal and the loops begins with a short crossfade.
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
    int crossfadeLeft = 0; // samples still to play of the crossfade that began this period
    juce::Random random { 22439 };
    double stageRate = 44100.0;

private:
    // How the repetitions meet the live signal in the output.
    enum class Blend
    {
        alone,          // inside a looping period: the repetition replaces the live signal
        overLive,       // switching to the loops: added to the live signal fading out
        fadingOverLive  // switching to live: fading out, added to the live signal fading in
    };

    void prepareEffect (double sampleRate, int maxBlockSize) override;
    // Draws a slice for a repetition decided at the sample recorded at decisionIndex.
    void startSlice (int period, int decisionIndex);
    template <Blend blend>
    void playRepetitions (float* left, float* right, int length, float fade, float decayFactor, int crossfadePosition);
    template <bool stereo, Blend blend>
    void playRun (float* left, float* right, int readIndex, int length, float fade, int crossfadePosition) const;
};
