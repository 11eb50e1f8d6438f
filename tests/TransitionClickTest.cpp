// Every transition the effect promises to make smoothly, measured as a listener would hear a
// click: the test chord through the whole processor, the loudest 2 ms window above 4 kHz
// (ClickMeter.h). Each transition happens once, 1.5 s in; the render must stay within 6 dB of
// the same setup without it (before and after the change, each from the start), whatever the
// host's block size. Stages that make highs of their own are thereby held to their own steady
// state; below -80 dBFS nothing counts as a click.

#include "ClickMeter.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace molvane::test;

namespace
{
constexpr double fs = 48000.0;
constexpr double seconds = 3.0;
constexpr double eventSeconds = 1.5;
constexpr double allowedDb = 6.0;
constexpr double inaudibleDb = -80.0; // highs this quiet are no click, whatever the steady sound

using Event = std::function<void (MolvaneTindrelAudioProcessor&)>;

// The chord through the processor in blocks of the given size, with the listed stages on and
// the Squirrel on but tame (a mute needs it on; at Rabid 0 and its slowest pace it changes no
// route of its own). `atStart` runs before the first block, `atEvent` before the block that
// holds eventSeconds (or before the first block too, when `eventAtStart`). Returns the loudest
// window after the first 0.1 s, which the start's own changes have left by then.
double loudestWindow (const std::vector<int>& on, const Event& atStart, const Event* atEvent, bool eventAtStart, int blockSize)
{
    MolvaneTindrelAudioProcessor processor;
    for (int s = 0; s < IDs::numStages; ++s)
        setPlain (processor, IDs::stageOn[(size_t) s], std::find (on.begin(), on.end(), s) != on.end() ? 1.0f : 0.0f);
    setPlain (processor, IDs::sqon, 1.0f);
    setPlain (processor, IDs::sqrabid, 0.0f);
    setPlain (processor, IDs::sqpace, 0.05f);
    processor.prepareToPlay (fs, blockSize);
    if (atStart)
        atStart (processor);
    if (atEvent != nullptr && eventAtStart)
        (*atEvent) (processor);

    const auto chord = testChord (fs, seconds);
    const int eventAt = (int) (eventSeconds * fs);
    ClickMeter meter (fs, 0.1);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    bool done = eventAtStart;
    for (int start = 0; start < (int) chord.size(); start += blockSize)
    {
        const int n = juce::jmin (blockSize, (int) chord.size() - start);
        if (atEvent != nullptr && ! done && start + n > eventAt)
        {
            (*atEvent) (processor);
            done = true;
        }
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, chord.data() + start, n);
        processor.processBlock (block, midi);
        meter.add (block.getReadPointer (0), n);
    }
    return meter.loudestDb();
}

// Mutes or unmutes a stage through a route change, as a hop of the Squirrel does.
void toggleMute (MolvaneTindrelAudioProcessor& p, int stage)
{
    auto& routing = rig (p).routing();
    const bool pending = routing.isTransitionPending();
    routing.startTransition (pending ? routing.pendingRoute() : routing.current(),
                             (pending ? routing.pendingMuteMask() : routing.muteMask()) ^ (1 << stage));
}
} // namespace

TEST (TransitionClicks, EveryTransitionIsAsSmoothAsTheSteadySound)
{
    struct Chain
    {
        const char* name;
        std::vector<int> stages;
    };
    const Chain chains[] {
        { "Granule", { 0 } }, { "Whirl", { 1 } }, { "Crush", { 2 } }, { "Fuzz", { 3 } },
        { "Stutter", { 4 } }, { "Frost", { 5 } }, { "Granule, Whirl, Frost", { 0, 1, 5 } },
    };

    // What sets the scene at the start, and the transition itself; `first` is the chain's
    // first listed stage.
    struct Transition
    {
        const char* name;
        std::function<void (MolvaneTindrelAudioProcessor&, int first)> atStart, event;
    };
    const Transition transitions[] {
        { "a route change", {}, [] (auto& p, int) { p.requestRoute (0x012345); } },
        { "a mute", {}, [] (auto& p, int first) { toggleMute (p, first); } },
        { "an unmute", [] (auto& p, int first) { toggleMute (p, first); }, [] (auto& p, int first) { toggleMute (p, first); } },
        { "switched off", {}, [] (auto& p, int first) { setPlain (p, IDs::stageOn[(size_t) first], 0.0f); } },
        { "switched on", [] (auto& p, int first) { setPlain (p, IDs::stageOn[(size_t) first], 0.0f); },
          [] (auto& p, int first) { setPlain (p, IDs::stageOn[(size_t) first], 1.0f); } },
        { "input -12 dB", {}, [] (auto& p, int) { setPlain (p, IDs::in, -12.0f); } },
        { "output -12 dB", {}, [] (auto& p, int) { setPlain (p, IDs::out, -12.0f); } },
        { "mix to 20 %", {}, [] (auto& p, int) { setPlain (p, IDs::mix, 0.2f); } },
    };

    for (const auto& chain : chains)
        for (const auto& transition : transitions)
            for (const int blockSize : { 32, 512, 4096 })
            {
                const int first = chain.stages.front();
                const Event atStart = [&] (MolvaneTindrelAudioProcessor& p) { if (transition.atStart) transition.atStart (p, first); };
                const Event event = [&] (MolvaneTindrelAudioProcessor& p) { transition.event (p, first); };
                // The steady sound before the transition and after it, each from the start.
                const double before = loudestWindow (chain.stages, atStart, nullptr, false, blockSize);
                const double after = loudestWindow (chain.stages, atStart, &event, true, blockSize);
                const double with = loudestWindow (chain.stages, atStart, &event, false, blockSize);
                const double steady = juce::jmax (before, after, inaudibleDb);
                std::printf ("  %-22s %-14s blocks of %4d: %7.1f dBFS, steady %7.1f\n", chain.name, transition.name,
                             blockSize, with, steady);
                EXPECT_LE (with, steady + allowedDb) << chain.name << ", " << transition.name << ", blocks of " << blockSize;
            }
}
