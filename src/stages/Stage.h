#pragma once

#include "LevelMatcher.h"
#include "StageMix.h"

#include "parameters/Mappings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <limits>

// The controls a stage reads, handed over at construction: the three main controls and the
// stage mix (normalised 0..1), and for the tempo-synced stages the sync switch and the beat
// choice. The pointers are the parameter tree's raw values and outlive the stage.
struct StageControls
{
    std::array<const std::atomic<float>*, 3> main {};
    const std::atomic<float>* mix = nullptr;
    const std::atomic<float>* sync = nullptr;
    const std::atomic<float>* beat = nullptr;
};

// What a stage is told for each block besides its controls.
struct StageContext
{
    std::array<float, 3> offsets {}; // the Squirrel's offsets on the three main controls
    double bpm = 120.0;              // the host's tempo, 120 without one
};

// One effect of the chain. process() runs the effect alone on a block, in place;
// processMatched() wraps it with the stage's level matcher and its own dry/wet mix.
// A stage belongs to the processor and runs on the audio thread; prepare() is called before
// playback starts, never during it.
class Stage
{
public:
    explicit Stage (const StageControls& stageControls) : controls (stageControls) {}
    virtual ~Stage() = default;

    virtual const char* name() const = 0;

    // Sizes every buffer for the rate and the longest block, and clears all signal state. A rate
    // outside the usable ones (see UsableRates.h) is taken as the nearest usable one.
    void prepare (double sampleRate, int maxBlockSize);
    // Clears the effect's own signal state.
    virtual void reset() = 0;
    // The effect alone, in place.
    virtual void process (juce::AudioBuffer<float>& buffer, const StageContext& context) = 0;

    // Runs process() once on the block, level-matched and blended by the stage mix, and faded
    // in or out while the stage comes or goes.
    void processMatched (juce::AudioBuffer<float>& buffer, const StageContext& context);

    // Whether the stage is to be heard: its switch is on and the Squirrel has not muted it. A
    // change fades the stage over 35 ms, as a crossfade with its own input, so switching it
    // never clicks; settleActive() sets it at once (before playback).
    void setActive (bool shouldBeActive) { active = shouldBeActive; }
    void settleActive (bool shouldBeActive);
    // Not to be heard and faded out: the owner skips it.
    bool isSilent() const { return ! active && presence <= 0.0f; }
    // How far faded in, 0..1.
    float presenceLevel() const { return presence; }
    // Clears the effect's signal state and its level matcher, as at the start of playback: a
    // stage switched on again does not replay what it held when it went off.
    void restart();

    // The stage's level matcher and mix, for the owner to inspect (and a test to put the
    // matcher in a known state).
    LevelMatcher& levelMatcher() { return matcher; }
    const LevelMatcher& levelMatcher() const { return matcher; }
    const StageMix& stageMix() const { return mix; }

    // The most samples a stage keeps per channel: 2 s at 2,097,152 Hz, far past any interface.
    static constexpr int maxBufferSamples = 1 << 22;

    // A duration in samples, worked out in double and limited to 0..highest before it becomes an
    // int: a host may announce any rate, and none may overflow an int or size a buffer beyond
    // reason (not a number gives 0). In between it is exactly (int) (seconds * rate).
    static int samplesFor (double seconds, double rate, int highest = std::numeric_limits<int>::max())
    {
        const double n = seconds * rate;
        if (! (n > 0.0))
            return 0;
        if (n >= (double) highest)
            return highest;
        return (int) n;
    }

protected:
    // Sizes the effect's own buffers; reset() follows.
    virtual void prepareEffect (double sampleRate, int maxBlockSize) = 0;

    // Main control k plus its Squirrel offset, limited to 0..1 (0 if it is not a number).
    float control (int k, const StageContext& context) const
    {
        return molvane::params::unitControl (controls.main[(size_t) k]->load() + context.offsets[(size_t) k]);
    }
    bool synced() const { return controls.sync != nullptr && controls.beat != nullptr && controls.sync->load() > 0.5f; }
    float beatChoice() const { return controls.beat != nullptr ? controls.beat->load() : 0.0f; }

private:
    const StageControls controls;
    LevelMatcher matcher;
    StageMix mix;
    bool active = true;
    float presence = 1.0f;
    float presenceStep = 1.0f; // per sample

    JUCE_DECLARE_NON_COPYABLE (Stage)
};
