#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterIds.h"
#include "Route.h"
#include "stages/Stage.h"

#include <array>
#include <atomic>
#include <memory>

// The plug-in: parameters, six stages in a reorderable route, the Squirrel, scenes and the
// output protection. Everything the editor reads from the audio thread is atomic.
class MolvaneTindrelAudioProcessor : public juce::AudioProcessor,
                                     private juce::Timer
{
public:
    static constexpr int numScenes = 4;
    static constexpr int sceneSlots = 40;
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
    int getCurrentProgram() override { return currentProgram; }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Stores the current settings and route into scene 0..3; other indices are ignored.
    void captureScene (int index);
    // Glides the parameters and the route between scenes as the morph control moves.
    void applyMorph();
    void applySeedIfChanged();
    void squirrelHop();

    juce::AudioProcessorValueTreeState apvts;

    std::atomic<int> publishedRoute { identityRoute };
    std::atomic<int> publishedMuteMask { 0 };
    std::atomic<int> hopCount { 0 };

    std::array<std::array<float, sceneSlots>, numScenes> scenes {};
    std::array<int, numScenes> sceneRoutes { identityRoute, identityRoute, identityRoute, identityRoute };
    std::array<bool, numScenes> sceneStored {};
    float lastMorph = 0.0f;
    int lastSceneRoute = -1;

    std::array<std::unique_ptr<Stage>, IDs::numStages> stages;
    // The Squirrel's offsets on each stage's three main controls (normalised), and their targets.
    using Offsets = std::array<std::atomic<float>, 3>;
    std::array<Offsets, IDs::numStages> squirrelOffsets {};
    std::array<Offsets, IDs::numStages> squirrelTargets {};

    // Route and Squirrel state of the audio thread.
    molvane::route::Route route = molvane::route::identity;
    float routeFade = 0.0f;
    bool transitionPending = false;
    molvane::route::Route pendingRoute = molvane::route::identity;
    std::array<bool, IDs::numStages> prevStageOn {};
    std::atomic<int> routeRequest { -1 };
    int pendingMuteMask = 0;
    int muteMask = 0;
    juce::Random random;
    int lastSeed = -1;
    double hopCountdown = 0.0;
    double lastHopPpq = -1e12;

    int currentProgram = 0;
    float limiterGain = 1.0f;
    double currentSampleRate = 44100.0;
    int preparedBlockSize = 0; // the block size prepareToPlay announced; 0 until then
    juce::AudioBuffer<float> dryBuffer;

private:
    // Host tempo and position for one block.
    struct HostPosition
    {
        double bpm = 120.0;
        double ppq = -1.0;
        bool playing = false;
    };

    void timerCallback() override;
    // One block of at most the announced size, through the whole chain.
    void processPiece (juce::AudioBuffer<float>& buffer, const HostPosition& host);

    HostPosition readHostPosition() const;
    void applyOnSwitchEdges();
    void takeRouteRequest();
    void runSquirrelClock (int numSamples, const HostPosition& host, bool squirrelOn);
    void smoothModulation (int numSamples);
    void advanceRouteTransition (int numSamples);
    void shuffleRoute (molvane::route::Route& r);
    void startTransition (const molvane::route::Route& newRoute, int newMuteMask);
    void renderOutput (juce::AudioBuffer<float>& buffer, float wet, float outGain);

    std::atomic<float>* inParam = nullptr;
    std::atomic<float>* outParam = nullptr;
    std::atomic<float>* mixParam = nullptr;
    std::array<std::atomic<float>*, IDs::numStages> stageOnParams {};
    std::atomic<float>* sqOnParam = nullptr;
    std::atomic<float>* sqPaceParam = nullptr;
    std::atomic<float>* sqRabidParam = nullptr;
    std::atomic<float>* sqSeedParam = nullptr;
    std::atomic<float>* sqSyncParam = nullptr;
    std::atomic<float>* sqDivParam = nullptr;
    std::atomic<float>* limitParam = nullptr;
    std::atomic<float>* morphParam = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MolvaneTindrelAudioProcessor)
};
