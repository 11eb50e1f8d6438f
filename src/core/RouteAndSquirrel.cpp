// The route and the Squirrel, all on the audio thread: route requests, seed shuffles and hops
// become pending changes that are applied at the bottom of a short duck of the wet path, so a
// reordering or a mute never clicks.

#include "PluginProcessor.h"
#include "Route.h"

#include <cmath>

namespace
{
constexpr juce::int64 seedMultiplier = 2654435761;  // spreads neighbouring seeds far apart
constexpr float duckSeconds = 0.035f;             // each side of a route change
constexpr float modGlideSeconds = 0.08f;          // a hop's nudge glides in
constexpr float offDecaySeconds = 0.5f;           // offsets fade out with the Squirrel off
constexpr float hopTargetDecay = 0.88f;
constexpr float nudgeBase = 0.05f, nudgeRabid = 0.3f;
constexpr float maxOffset = 0.35f;
constexpr float neighbourSwapChance = 0.6f, randomSwapChance = 0.3f;
constexpr float muteToggleChance = 0.35f, reshuffleChance = 0.25f;
constexpr double minPaceHz = 0.05;
constexpr double gridTolerance = 1e-6;            // beats

using molvane::route::Route;
} // namespace

// Fisher-Yates shuffle: nextInt (i + 1) can return i itself, so an entry may stay put and every
// order is equally likely. The result depends only on the order passed in and the generator's
// state.
void MolvaneTindrelAudioProcessor::shuffleRoute (Route& r)
{
    for (int i = 5; i >= 1; --i)
        std::swap (r[(size_t) i], r[(size_t) random.nextInt (i + 1)]);
}

// Only the latest change is kept: a second call before the switch replaces the first. routeFade is
// left alone, so a duck already under way carries on from its current depth.
void MolvaneTindrelAudioProcessor::startTransition (const Route& newRoute, int newMuteMask)
{
    pendingRoute = newRoute;
    pendingMuteMask = newMuteMask;
    transitionPending = true;
}

void MolvaneTindrelAudioProcessor::applyOnSwitchEdges()
{
    for (int i = 0; i < IDs::numStages; ++i)
    {
        const bool on = stageOnParams[(size_t) i]->load() > 0.5f;
        const int bit = 1 << i;

        // Switching a muted stage on un-mutes it, merged into a change already under way.
        if (on && ! prevStageOn[(size_t) i] && (muteMask & bit) != 0)
        {
            // The pending route must survive here. Calling startTransition with the route in force
            // would replace the change already waiting.
            if (transitionPending)
                pendingMuteMask &= ~bit;
            else
                startTransition (route, muteMask & ~bit);
        }
        prevStageOn[(size_t) i] = on;
    }
}

void MolvaneTindrelAudioProcessor::applySeedIfChanged()
{
    const int seed = (int) sqSeedParam->load();
    if (seed == lastSeed)
        return;

    lastSeed = seed;
    // Widening to 64 bits before multiplying keeps the product from overflowing int. Hops draw
    // from this same generator, so the seed also sets the sequence that follows the shuffle.
    random.setSeed ((juce::int64) seed * seedMultiplier + 1);
    // Starting from the identity rather than the current route makes a seed give the same order
    // whatever was playing before.
    Route shuffled = molvane::route::identity;
    shuffleRoute (shuffled);
    startTransition (shuffled, 0);
}

void MolvaneTindrelAudioProcessor::takeRouteRequest()
{
    // The exchange reads and clears in one step, so a request is taken once and -1 means none.
    const int request = routeRequest.exchange (-1);
    if (request < 0)
        return;

    Route requested;
    if (molvane::route::unpack (request, requested))
        startTransition (requested, muteMask);
}

void MolvaneTindrelAudioProcessor::runSquirrelClock (int numSamples, const HostPosition& host, bool squirrelOn)
{
    const double fs = currentSampleRate;

    if (! squirrelOn)
    {
        // Exponential in the block length, so two blocks of 256 decay as much as one of 512. Only
        // the targets fade here; smoothModulation brings the offsets after them.
        const float decay = std::exp (-(float) numSamples / (offDecaySeconds * (float) fs));
        for (auto& targets : squirrelTargets)
            for (auto& target : targets)
                target = target.load() * decay;
        return;
    }

    const bool sync = sqSyncParam->load() > 0.5f;
    const double beats = molvaneBeatTable[(size_t) juce::jlimit (0L, 7L, std::lround (sqDivParam->load()))];

    if (sync && host.playing && host.ppq >= 0.0)
    {
        // Locked to the host's grid: hop at the first grid point inside this block, once.
        const double next = beats * std::ceil (host.ppq / beats - gridTolerance);
        const double end = host.ppq + numSamples * host.bpm / (fs * 60.0);
        // With beats 0.5, 120 bpm, 48 kHz and 512 samples, a block spans about 0.021 beats: from
        // ppq 1.99 it ends near 2.011 and hops at 2.0. The lastHopPpq test stops a second hop when
        // the next block starts within tolerance of that same point.
        if (next < end && std::abs (next - lastHopPpq) > gridTolerance)
        {
            squirrelHop();
            lastHopPpq = next;
        }
        // Leaves the free-running clock due, so it hops in the first block after the host stops.
        hopCountdown = 0.0;
        return;
    }

    hopCountdown -= numSamples;
    if (hopCountdown > 0.0)
        return;

    squirrelHop();
    // Adding to the countdown, rather than setting it, carries the overshoot into the next
    // interval. Unsynced intervals vary by 0.6 to 1.4: at 2 Hz and 48 kHz, 14400 to 33600 samples.
    if (sync)
        hopCountdown += fs * beats * 60.0 / host.bpm;
    else
        hopCountdown += fs / juce::jmax ((double) sqPaceParam->load(), minPaceHz) * (0.6 + 0.8 * random.nextDouble());
}

void MolvaneTindrelAudioProcessor::smoothModulation (int numSamples)
{
    const float a = 1.0f - std::exp (-(float) numSamples / (modGlideSeconds * (float) currentSampleRate));
    for (size_t s = 0; s < squirrelOffsets.size(); ++s)
        for (size_t k = 0; k < 3; ++k)
        {
            const float current = squirrelOffsets[s][k].load();
            squirrelOffsets[s][k] = current + a * (squirrelTargets[s][k].load() - current);
        }
}

void MolvaneTindrelAudioProcessor::advanceRouteTransition (int numSamples)
{
    // At 48 kHz one side lasts 1680 samples, so 512-sample blocks step by about 0.305 and the
    // switch comes in the fourth.
    const float step = (float) numSamples / ((float) currentSampleRate * duckSeconds);

    if (transitionPending)
    {
        routeFade += step;
        if (routeFade >= 1.0f)
        {
            routeFade = 1.0f;
            route = pendingRoute;
            muteMask = pendingMuteMask;
            publishedRoute = molvane::route::pack (route);
            publishedMuteMask = muteMask;
            transitionPending = false;
        }
    }
    else if (routeFade > 0.0f)
    {
        routeFade = juce::jmax (0.0f, routeFade - step);
    }
}

void MolvaneTindrelAudioProcessor::squirrelHop()
{
    const float rabid = sqRabidParam->load();
    ++hopCount;

    for (auto& targets : squirrelTargets)
        for (auto& target : targets)
            target = target.load() * hopTargetDecay;

    // Nudge one control of one stage; the wilder the Squirrel, the bigger the nudge.
    const int s = random.nextInt (IDs::numStages);
    const int p = random.nextInt (3);
    const float u = random.nextFloat();
    auto& target = squirrelTargets[(size_t) s][(size_t) p];
    // The random factor spans -1 to 1, so a nudge reaches 0.05 at rabid 0 and 0.35 at rabid 1.
    target = juce::jlimit (-maxOffset, maxOffset, target.load() + (2.0f * u - 1.0f) * (nudgeBase + nudgeRabid * rabid));

    Route candidate = route;
    bool changed = false;

    // nextFloat is never negative, so at rabid 0 this test and the ones below always fail and a
    // hop only nudges.
    if (neighbourSwapChance * rabid > random.nextFloat())
    {
        const int k = random.nextInt (5);
        std::swap (candidate[(size_t) k], candidate[(size_t) k + 1]);
        changed = true;
    }

    if (randomSwapChance * rabid > random.nextFloat())
    {
        const int i = random.nextInt (6);
        const int j = random.nextInt (6);
        // Equal picks would swap nothing, so they don't count as a change worth a duck.
        if (i != j)
        {
            std::swap (candidate[(size_t) i], candidate[(size_t) j]);
            changed = true;
        }
    }

    int mask = muteMask;
    if (muteToggleChance * rabid > random.nextFloat())
    {
        mask ^= 1 << random.nextInt (IDs::numStages);
        changed = true;
    }

    // Squaring makes reshuffles rare at low settings: 0.0625 at rabid 0.5, 0.25 at 1. A reshuffle
    // keeps the mask, including a toggle just made.
    if (reshuffleChance * rabid * rabid > random.nextFloat())
        shuffleRoute (candidate);
    else if (! changed)
        return;

    startTransition (candidate, mask);
}
