#pragma once

#include "core/PluginProcessor.h"

#include <cmath>

namespace molvane::test
{
inline juce::RangedAudioParameter& param (MolvaneTindrelAudioProcessor& p, const char* id)
{
    auto* parameter = p.apvts.getParameter (id);
    jassert (parameter != nullptr);
    return *parameter;
}

// Sets a parameter by its plain value, as a host or the editor would.
inline void setPlain (MolvaneTindrelAudioProcessor& p, const char* id, float plain)
{
    auto& parameter = param (p, id);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plain));
}

inline void switchAllStagesOff (MolvaneTindrelAudioProcessor& p)
{
    for (auto* id : IDs::stageOn)
        setPlain (p, id, 0.0f);
}

// Fills every channel with a sine, continuing from phase (radians).
inline void fillSine (juce::AudioBuffer<float>& buffer, double hz, double sampleRate, float amplitude, double& phase)
{
    const double step = juce::MathConstants<double>::twoPi * hz / sampleRate;
    for (int j = 0; j < buffer.getNumSamples(); ++j)
    {
        const float v = amplitude * (float) std::sin (phase + step * j);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, j, v);
    }
    phase = std::fmod (phase + step * buffer.getNumSamples(), juce::MathConstants<double>::twoPi);
}

inline double rms (const juce::AudioBuffer<float>& buffer, int channel)
{
    return buffer.getNumSamples() > 0 ? (double) buffer.getRMSLevel (channel, 0, buffer.getNumSamples()) : 0.0;
}

// A stage that multiplies its block by a fixed gain: a known change for the level matcher.
struct GainStage final : Stage
{
    explicit GainStage (float g) : gain (g) {}
    const char* name() const override { return "GAIN"; }
    void prepare (double, int) override { reset(); }
    void reset() override {}
    void process (juce::AudioBuffer<float>& buffer) override
    {
        ++calls;
        if (! buffer.hasBeenCleared())
            buffer.applyGain (gain);
    }

    float gain;
    int calls = 0;
};

// A play head reporting a fixed tempo and a beat position that the test moves on.
struct FakePlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        if (bpm.hasValue())
            info.setBpm (*bpm);
        info.setIsPlaying (playing);
        if (ppq.hasValue())
            info.setPpqPosition (*ppq);
        return info;
    }

    bool hasPosition = true;
    juce::Optional<double> bpm;
    juce::Optional<double> ppq;
    bool playing = false;
};
} // namespace molvane::test
