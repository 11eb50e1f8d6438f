#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "EditHistory.h"
#include "HostPosition.h"
#include "OutputSection.h"
#include "ParameterIds.h"
#include "Route.h"
#include "RouteSequencer.h"
#include "SceneBank.h"
#include "Session.h"
#include "Squirrel.h"
#include "stages/Stage.h"

#include <array>
#include <atomic>
#include <memory>

// The plug-in as a host sees it. It keeps the parameter tree and wires the units of the signal
// path together: input gain and guard, then the route sequencer runs the stages in order with
// the Squirrel's offsets, then the output section. The audio thread owns the route, the
// Squirrel, the stages and the output section; the message thread owns the scene bank, the
// presets and the state calls; what crosses between them is atomic.
class MolvaneTindrelAudioProcessor : public juce::AudioProcessor,
                                     private juce::Timer
{
public:
    static constexpr int numScenes = SceneBank::numScenes;
    static constexpr int identityRoute = 0x543210;

    MolvaneTindrelAudioProcessor();
    ~MolvaneTindrelAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    // The 39 parameters a scene holds, in the order of a scene's values.
    static const std::vector<const char*>& sceneParamIds();

    const juce::String getName() const override { return "Molvane Tindrel"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 2.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    // Factory presets, offered to hosts as programs.
    int getNumPrograms() override;
    int getCurrentProgram() override { return session.program(); }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Message thread: stores the current settings and route into scene 0..3.
    void captureScene (int index);
    // Message thread: glides the parameters and the route between scenes as the morph moves.
    void applyMorph();
    // Message thread: the next morph tick applies the morph position in full (a scene recall).
    void forceNextMorph();

    // The parameter tree: message thread, apart from the raw values the audio thread reads.
    juce::AudioProcessorValueTreeState& parameters() { return parameterTree; }

    // Read-only views of the audio thread's units, for the editor: the published route, the
    // requested route, the Squirrel's offsets and hop count may be read from any thread; the
    // rest belongs to the audio thread. Tests reach the units themselves through a rig of theirs.
    const RouteSequencer& routing() const { return routeSequencer; }
    const Squirrel& squirrel() const { return squirrelUnit; }
    const OutputSection& output() const { return outputSection; }
    const Stage& stage (int index) const { return *stages[(size_t) index]; }
    // Any thread: asks the audio thread to switch to this packed route at its next block.
    void requestRoute (int packedRoute) { routeSequencer.request (packedRoute); }
    // Any thread: the Squirrel's take starts over at the next block as it would after a fresh
    // start with the seed then set, even when that seed is the one already playing.
    void restartTake() { takeRestartRequested.store (true); }

    SceneBank& scenes() { return session.scenes; }
    const SceneBank& scenes() const { return session.scenes; }
    // The scenes, the program and the editor's size: message thread, under the session's lock.
    Session& sessionModel() { return session; }
    const Session& sessionModel() const { return session; }
    // The user's edits, undoable; it outlives any editor. Message thread.
    EditHistory& editHistory() { return history; }
    double sampleRate() const { return currentSampleRate; }

private:
    friend class ProcessorTestRig;

    juce::AudioProcessorValueTreeState parameterTree;

    void timerCallback() override;
    HostPosition readHostPosition() const;
    // One block of at most the announced size, through the whole chain.
    void processPiece (juce::AudioBuffer<float>& buffer, const HostPosition& host);
    void applyInputGain (juce::AudioBuffer<float>& buffer);
    Squirrel::Settings squirrelSettings() const;
    StageControls stageControls (int stage);

    // Audio thread.
    std::array<std::unique_ptr<Stage>, IDs::numStages> stages;
    RouteSequencer routeSequencer;
    Squirrel squirrelUnit;
    OutputSection outputSection;
    double currentSampleRate = 44100.0;
    int preparedBlockSize = 0; // the block size prepareToPlay announced; 0 until then
    int layoutChannels = 2;    // the channels the effect works on: the layout's, at most two
    bool passThrough = true;   // no usable rate prepared yet, or the last rate announced is unusable
    juce::SmoothedValue<float> inputGain { 1.0f };
    std::vector<float> inputRamp;  // the input gain's glide, sample by sample
    std::vector<float> duckGains;  // the wet path's gain through a route change, sample by sample
    std::array<bool, IDs::numStages> stageWasOn {};
    int inputsToDuck = 0;          // stages whose input changes at the route change under way
    static constexpr double gainGlideSeconds = 0.02;
    std::atomic<bool> takeRestartRequested { false };

    // Message thread, and the host's state calls under the session's lock.
    Session session;
    // Message thread; a state load clears it from whatever thread it runs on.
    EditHistory history { *this };

    // Shared: the parameter tree's raw values, read once per block on the audio thread.
    struct RawValue
    {
        const std::atomic<float>* value = nullptr;
        const molvane::params::Parameter* row = nullptr;

        // Limited to the row's range: the parameters never hold anything else, and this keeps
        // it so for whatever reaches their raw values.
        float read() const { return molvane::params::limitToRange (*row, value->load()); }
    };

    struct RawParameters
    {
        RawValue in, out, mix;
        std::array<RawValue, IDs::numStages> stageOn {};
        RawValue sqOn, sqPace, sqRabid, sqSeed, sqSync, sqDiv, limit, morph;
    } raw;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MolvaneTindrelAudioProcessor)
};
