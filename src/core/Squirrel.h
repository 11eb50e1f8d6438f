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
// Audio thread; the offsets and the hop count are atomic for the editor to read.
class Squirrel
{
public:
    static constexpr int numStages = RouteSequencer::numStages;

    // The Squirrel's controls for one block.
    struct Settings
    {
        bool on = true;
        float pace = 0.8f;   // hops per second, free running
        float rabid = 0.25f; // 0..1
        int seed = 0;
        bool sync = false;
        int division = 3;    // index into the sync beat table
    };

    // Before playback: the next block hops at once.
    void prepare (double sampleRate);

    // A new seed restarts the random sequence and shuffles the route to that seed's order.
    void applySeedIfChanged (int seed, RouteSequencer& routing);
    // Counts down to the next hop (or waits for the next grid point) and hops; with the
    // Squirrel off, lets the offsets fade out instead.
    void runClock (int numSamples, const HostPosition& host, const Settings& settings, RouteSequencer& routing);
    // Glides the offsets towards their targets by a block.
    void glide (int numSamples);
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
    void shuffle (RouteSequencer::Route& route);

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
