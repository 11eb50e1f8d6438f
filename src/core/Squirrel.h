#pragma once

#include "HostPosition.h"
#include "RouteSequencer.h"

#include "stages/BlockDecay.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

// The random animator. At a set pace, or on the host's beat grid when synced, it hops: each hop
// nudges one main control of one stage through an offset that glides in, and the wilder it is
// (Rabid), the more likely it also swaps stages, mutes or un-mutes one, or reshuffles the whole
// route. Everything follows from the seed, so the same seed gives the same performance.
//
// It can be tamed without changing the take:
// - A locked main control is never nudged; its target goes to zero, so an offset it had glides
//   out. A pinned stage keeps its place and its mute state: a swap or a reshuffle step that
//   would move it, or a mute toggle that would land on it, is dropped. Either way every random
//   draw is still made, in the same order, so everything else the seed does stays as it was.
//   The seed's own shuffle keeps pinned stages where the route has them (and their mute state)
//   and shuffles the others around them.
// - Focus makes the hops land where they are heard: the nudged stage, the swapped and the
//   muted ones are picked only among the stages that are switched on and not pinned, and a
//   reshuffle mixes only those. Draws are then over fewer choices, so the take differs from
//   the unfocused one, but a seed still gives one take. With no stage to pick, a hop does
//   nothing but count. Focus steers hops only; the seed's shuffle is the same with it.
//
// Audio thread; the offsets and the hop count are atomic for the editor to read.
class Squirrel
{
public:
    static constexpr int numStages = RouteSequencer::numStages;
    static constexpr int allStages = (1 << numStages) - 1;

    // The Squirrel's controls for one block.
    struct Settings
    {
        bool on = true;
        float pace = 0.8f;   // hops per second, free running
        float rabid = 0.25f; // 0..1
        int seed = 0;
        bool sync = false;
        int division = 3;    // index into the sync beat table

        // Taming: bit 3 s + k of lockMask is main control k of stage s, bit s of pinMask and
        // of onMask is stage s (by stage index, not route slot).
        int lockMask = 0;
        int pinMask = 0;
        bool focus = false;
        int onMask = allStages; // the stages switched on, for focus

        bool isLocked (int stage, int k) const { return (lockMask >> (3 * stage + k) & 1) != 0; }
        bool isPinned (int stage) const { return (pinMask >> stage & 1) != 0; }
    };

    // Before playback: the next block hops at once.
    void prepare (double sampleRate);

    // The take starts over as after a fresh start: no nudge under way, the first hop at once,
    // and the seed applied anew at the next applySeedIfChanged, even when it is the same.
    void restartTake();
    // A new seed restarts the random sequence and shuffles the route to that seed's order,
    // around the stages pinned in pinMask.
    void applySeedIfChanged (int seed, RouteSequencer& routing, int pinMask = 0);
    // Counts down to the next hop (or waits for the next grid point) and hops; with the
    // Squirrel off, lets the offsets fade out instead. Locked controls' targets go to zero.
    void runClock (int numSamples, const HostPosition& host, const Settings& settings, RouteSequencer& routing);
    // Glides the offsets towards their targets by a block.
    void glide (int numSamples);
    void hop (const Settings& settings, RouteSequencer& routing);
    // A hop of an untamed Squirrel.
    void hop (float rabid, RouteSequencer& routing);

    // The offsets a stage's three main controls get in this block.
    std::array<float, 3> offsetsFor (int stage) const;

    // Any thread: the current offset and target of one control, and the hops so far.
    float offset (int stage, int k) const { return offsets[(size_t) stage][(size_t) k].load(); }
    float target (int stage, int k) const { return targets[(size_t) stage][(size_t) k].load(); }
    int hops() const { return hopCount.load(); }

    // Puts an offset and its target in a known place (a test, or a state worth showing).
    void setOffset (int stage, int k, float value, float targetValue);
    // Samples until the next free-running hop.
    double samplesToNextHop() const { return hopCountdown; }
    void setSamplesToNextHop (double samples) { hopCountdown = samples; }
    int appliedSeed() const { return lastSeed; }

private:
    // Fisher-Yates over the first count slots listed in places, skipping the swaps that would
    // move a stage in pinMask.
    void shuffle (RouteSequencer::Route& route, const std::array<int, numStages>& places, int count, int pinMask);
    // Sends the targets of locked controls to zero.
    void releaseLocked (int lockMask);

    using Offsets = std::array<std::array<std::atomic<float>, 3>, numStages>;

    double sampleRate = 44100.0;
    juce::Random random;
    int lastSeed = -1;
    double hopCountdown = 0.0;
    double lastHopPpq = -1e12;
    Offsets offsets {};
    Offsets targets {};
    std::atomic<int> hopCount { 0 };
    BlockDecay<float> glideDecay, offDecay;
    // Every offset at its target, and every target at zero: then a block has nothing to glide
    // or fade, and skips the rounds of the eighteen controls. Cleared by whatever moves a target.
    std::atomic<bool> settled { false }, targetsAtRest { false };
};
