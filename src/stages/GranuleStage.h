#pragma once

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

    // Synced grain length in beats, "1/64" .. "1/2".
    static constexpr std::array<double, 8> divBeats { 0.0625, 0.125, 1.0 / 6.0, 0.25, 1.0 / 3.0, 0.5, 1.0, 2.0 };

    struct GranuleGrain
    {
        bool active = false;
        double position = 0.0;  // read position in samples, not wrapped
        int age = 0;
        int length = 0;
    };

    std::vector<float> bufferL, bufferR;
    int bufferLength = 0;
    int writeIndex = 0;
    double readPosition = 0.0;  // where new grains start, not wrapped
    int spawnCountdown = 0;
    std::array<GranuleGrain, 3> grains {};
    double stageRate = 44100.0;

private:
    void prepareEffect (double sampleRate, int maxBlockSize) override;
};
