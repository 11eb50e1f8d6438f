/*
 * The whole playhead is derived from one running sample count, which advance() moves between
 * blocks, so time, beat and bar agree and no rounding builds up.
 */
#include "SimulatedHost.h"

#include <cmath>

namespace molvane::render
{
namespace
{
constexpr int beatsPerBar = 4;
}

SimulatedHost::SimulatedHost (double tempo, double rate) : bpm (tempo), sampleRate (rate) {}

juce::Optional<juce::AudioPlayHead::PositionInfo> SimulatedHost::getPosition() const
{
    const double seconds = (double) samplesPlayed / sampleRate;
    const double ppq = seconds * bpm / 60.0;

    PositionInfo position;
    position.setBpm (bpm);
    position.setTimeSignature (TimeSignature { beatsPerBar, 4 });
    position.setTimeInSamples (samplesPlayed);
    position.setTimeInSeconds (seconds);
    position.setPpqPosition (ppq);
    // At 120 bpm and 48000 Hz, sample 240000 is 5 s or 10 beats in: the bar started at beat 8.
    position.setPpqPositionOfLastBarStart (std::floor (ppq / beatsPerBar) * beatsPerBar);
    position.setBarCount ((juce::int64) std::floor (ppq / beatsPerBar));
    position.setIsPlaying (true);
    return position;
}
} // namespace molvane::render
