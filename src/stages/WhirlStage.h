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
    double lfoPhase = 0.0;                     // radians, kept in [0, 2 pi]
    double stageRate = 44100.0;

private:
    void prepareEffect (double sampleRate, int maxBlockSize) override;
    float readLine (const std::vector<float>& line, double position) const;

};
