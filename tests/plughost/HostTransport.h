// What the test hosts tell a plug-in of the song: a sequencer's transport at 120 bpm in 4/4,
// playing from the start, moved on by the host after each block.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

class HostTransport final : public juce::AudioPlayHead
{
public:
    explicit HostTransport (double rate) : sampleRate (rate) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const auto samples = position.load();
        info.setBpm (120.0);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setTimeInSamples (samples);
        info.setTimeInSeconds ((double) samples / sampleRate);
        info.setPpqPosition ((double) samples / sampleRate * 2.0);
        info.setIsPlaying (true);
        return info;
    }

    std::atomic<juce::int64> position { 0 };

private:
    const double sampleRate;
};
