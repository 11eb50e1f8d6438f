#pragma once

#include "Stage.h"

#include <array>
#include <vector>

// Freeze and shimmer: the last two seconds of input are kept in a circular buffer and a
// cloud of Hann-windowed grains is read from just behind the newest sample. Freeze stops
// the recording so the cloud keeps re-reading the same audio; Smear lengthens the grains and
// scatters their starts; Shimmer sends a share of the grains an octave up.
class FrostStage final : public Stage
{
public:
    explicit FrostStage (const StageControls& stageControls) : Stage (stageControls) {}

    const char* name() const override { return "FROST"; }
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer, const StageContext& context) override;

    struct FrostGrain
    {
        bool active = false;
        double position = 0.0;   // read position in samples, not wrapped
        double increment = 1.0;  // 1 at recorded pitch, 2 an octave up
        int age = 0;
        int length = 1;
        float gain = 0.75f;
        // The window's cosine, advanced by rotation instead of a cosine per sample.
        double windowCos = 1.0, windowSin = 0.0;
        double stepCos = 1.0, stepSin = 0.0;
    };

    static constexpr int numGrains = 8;

    std::vector<float> bufferL, bufferR;
    int bufferLength = 1;
    int writeIndex = 0;
    int lastWritten = 0;
    int spawnCountdown = 0;
    int heardCount = 0;
    std::array<FrostGrain, numGrains> grains {};
    juce::Random random { 61527 };
    double stageRate = 44100.0;

private:
    void prepareEffect (double sampleRate, int maxBlockSize) override;
    void startGrain (int grainLength, double jitterRange, float shimmerChance);

};
