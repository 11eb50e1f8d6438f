#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace molvane::render
{
// A host playing at a fixed tempo in 4/4 from beat 0, transport running, so everything locked
// to the beat grid follows it as it would in a session.
class SimulatedHost : public juce::AudioPlayHead
{
public:
    SimulatedHost (double bpm, double sampleRate);

    juce::Optional<PositionInfo> getPosition() const override;

    // Called after each block.
    void advance (int numSamples) { samplesPlayed += numSamples; }

private:
    double bpm;
    double sampleRate;
    juce::int64 samplesPlayed = 0;
};
} // namespace molvane::render
