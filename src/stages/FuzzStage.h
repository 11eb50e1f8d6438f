#pragma once

#include "Stage.h"

#include <array>

// Distortion: the block is split at 220 Hz, mostly the upper part is driven into an
// asymmetric tanh clipper, an octave-up term from the rectified signal is added, then DC is
// removed and a tone low-pass closes it. Drive changes also rescale the level matcher's
// output estimate at once, so the matcher does not lag behind a sudden jump in loudness.
class FuzzStage final : public Stage
{
public:
    explicit FuzzStage (const StageControls& stageControls) : Stage (stageControls) {}

    const char* name() const override { return "FUZZ"; }
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer, const StageContext& context) override;

    // The clipper's tanh on a pair of values, the way process() runs it on the two channels.
    static std::array<float, 2> clipTanh (std::array<float, 2> values);

private:
    void prepareEffect (double sampleRate, int maxBlockSize) override;
    struct Coefficients;
    template <bool stereo>
    void run (float* left, float* right, int numSamples, const Coefficients& k);

    struct ChannelState
    {
        float lowState = 0.0f;   // the lows, one-pole at 220 Hz
        float envelope = 0.0f;   // follower of the rectified input
        float prevShaped = 0.0f; // previous input of the DC blocker
        float dcState = 0.0f;    // DC blocker output
        float toneState = 0.0f;  // tone low-pass output
    };

    // Expected squared clipper output for a Gaussian input of the given RMS.
    static double expectedSquaredOutput (double rms, double drive);
    void compensateDriveChange (float drive);


    std::array<ChannelState, 2> channels {};
    float previousDrive = -1.0f;
    double stageRate = 44100.0;

    // The filter coefficients follow the rate and the Tone control only: worked out when one of
    // them changes, not every block (an exp2 and two exp a block cost as much as a small block).
    float lowSplitCoef = 0.0f;
    float toneFor = -1.0f; // the tone toneFilterCoef was worked out for; none yet
    float toneFilterCoef = 0.0f;
};
