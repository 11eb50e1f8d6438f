#pragma once

#include "GrainCloud.h"
#include "Stage.h"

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

    static constexpr int numGrains = 8;

    GrainRecorder recorder;
    GrainCloud<numGrains> cloud;
    int lastWritten = 0;
    int spawnCountdown = 0;
    int heardCount = 0;
    juce::Random random { 61527 };
    double stageRate = 44100.0;

    // The recording under the names the processor's checks use.
    const std::vector<float>& bufferL { recorder.bufferL };
    const std::vector<float>& bufferR { recorder.bufferR };
    const int& bufferLength { recorder.length };

private:
    void prepareEffect (double sampleRate, int maxBlockSize) override;
    // How many of the chunk's samples are recorded: all of them unless frozen, and then only
    // until enough audible input has been heard. Counts what is heard.
    int samplesToRecord (const float* left, int count, bool frozen, int warmUp);
};
