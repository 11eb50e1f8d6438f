#pragma once

#include "core/PluginProcessor.h"
#include "stages/UsableRates.h"

#include <cmath>
#include <functional>

// The processor's audio-thread units as the processor holds them, for tests that put them in a
// known state; the production interface offers read-only views only.
class ProcessorTestRig
{
public:
    explicit ProcessorTestRig (MolvaneTindrelAudioProcessor& p) : processor (p) {}

    RouteSequencer& routing() { return processor.routeSequencer; }
    Squirrel& squirrel() { return processor.squirrelUnit; }
    OutputSection& output() { return processor.outputSection; }
    Stage& stage (int index) { return *processor.stages[(size_t) index]; }
    // Puts another stage in slot index (a stand-in); call before prepareToPlay or prepare it.
    void replaceStage (int index, std::unique_ptr<Stage> stage) { processor.stages[(size_t) index] = std::move (stage); }

private:
    MolvaneTindrelAudioProcessor& processor;
};

namespace molvane::test
{
inline ProcessorTestRig rig (MolvaneTindrelAudioProcessor& p) { return ProcessorTestRig (p); }

inline juce::RangedAudioParameter& param (MolvaneTindrelAudioProcessor& p, const char* id)
{
    auto* parameter = p.parameters().getParameter (id);
    jassert (parameter != nullptr);
    return *parameter;
}

// Sets a parameter by its plain value, as a host or the editor would.
inline void setPlain (MolvaneTindrelAudioProcessor& p, const char* id, float plain)
{
    auto& parameter = param (p, id);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plain));
}

// The processor's state as a host saves it, and a block loaded as a host loads one.
inline juce::MemoryBlock save (MolvaneTindrelAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void load (MolvaneTindrelAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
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

// One stage with controls of its own, prepared as the processor prepares it: the rig every
// stage test drives its stage through. context holds the Squirrel offsets and the tempo the
// stage is given with each block.
template <typename StageType>
struct StageRig
{
    explicit StageRig (std::array<float, 3> mainValues = {}, double rate = 48000.0, int maxBlock = 512)
        : sampleRate (molvane::rates::nearestUsable (rate)), maxBlockSize (maxBlock)
    {
        for (size_t k = 0; k < 3; ++k)
            main[k] = mainValues[k];
        stage.prepare (rate, maxBlock);
    }

    // The effect alone, or level-matched and blended by the stage mix, on one block.
    void process (juce::AudioBuffer<float>& buffer) { stage.process (buffer, context); }
    void processMatched (juce::AudioBuffer<float>& buffer) { stage.processMatched (buffer, context); }

    // Runs `samples` samples whose value comes from signal(channel, n), n counting from the
    // rig's first sample, in blocks of the given size; returns the output.
    juce::AudioBuffer<float> run (int samples, const std::function<float (int, int)>& signal, int channels = 2,
                                  int block = 0, bool matched = false)
    {
        if (block <= 0)
            block = maxBlockSize;
        juce::AudioBuffer<float> out (channels, samples);
        for (int ch = 0; ch < channels; ++ch)
            for (int j = 0; j < samples; ++j)
                out.setSample (ch, j, signal (ch, clock + j));
        for (int start = 0; start < samples; start += block)
        {
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), channels, start, juce::jmin (block, samples - start));
            if (matched)
                processMatched (view);
            else
                process (view);
        }
        clock += samples;
        return out;
    }

    int seconds (double s) const { return (int) (s * sampleRate); }

    std::array<std::atomic<float>, 3> main {};
    std::atomic<float> mix { 1.0f }, sync { 0.0f }, beat { 0.0f };
    StageContext context;
    double sampleRate; // the rate the stage runs at: the nearest usable one to the rate asked for
    int maxBlockSize;
    int clock = 0;
    StageType stage { StageControls { { &main[0], &main[1], &main[2] }, &mix, &sync, &beat } };
};

// A stage that multiplies its block by a fixed gain: a known change for the level matcher.
struct GainStage final : Stage
{
    explicit GainStage (const StageControls& wiring) : Stage (wiring) {}
    const char* name() const override { return "GAIN"; }
    void reset() override {}
    void process (juce::AudioBuffer<float>& buffer, const StageContext& context) override
    {
        ++calls;
        lastContext = context;
        if (! buffer.hasBeenCleared())
            buffer.applyGain (gain);
    }

    float gain = 1.0f;
    int calls = 0;
    StageContext lastContext;

private:
    void prepareEffect (double, int) override {}
};

// The controls the processor hands its stage s, for a stand-in stage put in its place.
inline StageControls processorStageControls (MolvaneTindrelAudioProcessor& p, int s)
{
    StageControls c;
    for (int k = 0; k < 3; ++k)
        c.main[(size_t) k] = p.parameters().getRawParameterValue (IDs::stageMain (s, k));
    c.mix = p.parameters().getRawParameterValue (IDs::stageMix[(size_t) s]);
    return c;
}

// Puts the processor's route and mute mask in force at once, as if the audio thread had
// switched to them.
inline void publishRoute (MolvaneTindrelAudioProcessor& p, int packed, int muteMask = 0)
{
    auto route = molvane::route::identity;
    molvane::route::unpack (packed, route);
    rig (p).routing().jumpTo (route, muteMask);
}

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
