#pragma once

#include "GrainCloud.h"
#include "Stage.h"

#include <array>
#include <vector>

// Granular playback of the last two seconds: a read head scans the recording at -2 to +2
// samples per sample and Hann-windowed grains, started every half grain, replay the audio
// from where it stands, transposed by up to an octave either way.
class GranuleStage final : public Stage
{
public:
    explicit GranuleStage (const StageControls& stageControls) : Stage (stageControls) {}

    const char* name() const override { return "GRANULE"; }
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer, const StageContext& context) override;

    static constexpr int numGrains = 3;

    GrainRecorder recorder;
    GrainCloud<numGrains> cloud;
    // How far the read head is behind the newest sample, as of the last sample processed.
    // After a reset it stands where the first sample will go: one sample ahead of the newest.
    double behind = -1.0;
    int spawnCountdown = 0;
    double stageRate = 44100.0;

    // The recording under the names the processor's checks use.
    const std::vector<float>& bufferL { recorder.bufferL };
    const std::vector<float>& bufferR { recorder.bufferR };
    const int& bufferLength { recorder.length };

private:
    // Where the read head may stand this block, and how fast it moves.
    struct HeadBand
    {
        double speed, far, span, length;
    };

    void prepareEffect (double sampleRate, int maxBlockSize) override;
    // Moves the read head on by the given number of samples.
    void advanceHead (int samples, const HeadBand& band);

    // The grains' read rate, worked out again only when the transposition moves.
    double semitonesFor = 0.0, pitchRatio = 1.0;
};
