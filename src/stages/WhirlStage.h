#pragma once

#include "Stage.h"

#include <vector>

// Sweeping comb: each channel runs through a short delay line read by a fixed tap and by a
// tap swept with a sine around it. The output is the difference of the two taps plus 0.4 of
// the dry input, and the swept tap is fed back into the line. The sweep runs free or locked
// to the host tempo.
class WhirlStage final : public Stage
{
public:
    explicit WhirlStage (const StageControls& stageControls) : Stage (stageControls) {}

    const char* name() const override { return "WHIRL"; }
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer, const StageContext& context) override;

    std::vector<float> bufferL, bufferR;
    int bufferLength = 0;
    int writeIndex = 0;
    float feedbackL = 0.0f, feedbackR = 0.0f;  // last swept-tap output of each line
    double lfoPhase = 0.0;                     // radians, kept in [0, 2 pi)
    double stageRate = 44100.0;

private:
    // What one block's sweep needs: the sine's start and its turn per sample, and the taps.
    struct Sweep
    {
        double sine, cosine;         // the sweep's sine and cosine at the block's first sample
        double stepSine, stepCosine; // the turn per sample
        double centreDelay, sweepWidth, maxDelay;
        int fixedIndex;              // where the fixed tap's first sample sits at the block's start
        float fixedFrac;             // the fixed tap's weight of the sample after it
        float feedback;
    };

    void prepareEffect (double sampleRate, int maxBlockSize) override;
    template <bool stereo>
    void run (float* left, float* right, int numSamples, Sweep sweep);

    // Worked out again only when the control or the rate moves: a pow, a sine and a cosine a
    // block cost as much as a small block's samples.
    float rateFor = -1.0f, freeRateHz = 0.0f; // the free rate and the Rate control it is for
    double cachedStep = 0.0, cachedStepSine = 0.0, cachedStepCosine = 1.0;
};
