#include "Squirrel.h"

#include "parameters/Beats.h"

#include <cmath>

namespace
{
constexpr juce::int64 seedMultiplier = 2654435761;  // spreads neighbouring seeds far apart
constexpr float modGlideSeconds = 0.08f;          // a hop's nudge glides in
constexpr float offDecaySeconds = 0.5f;           // offsets fade out with the Squirrel off
constexpr float hopTargetDecay = 0.88f;
constexpr float nudgeBase = 0.05f, nudgeRabid = 0.3f;
constexpr float maxOffset = 0.35f;
constexpr float neighbourSwapChance = 0.6f, randomSwapChance = 0.3f;
constexpr float muteToggleChance = 0.35f, reshuffleChance = 0.25f;
constexpr double minPaceHz = 0.05;
constexpr double gridTolerance = 1e-6;            // beats

constexpr std::array<int, Squirrel::numStages> everySlot { 0, 1, 2, 3, 4, 5 };
} // namespace

void Squirrel::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    hopCountdown = 0.0;
}

void Squirrel::restartTake()
{
    prepare (sampleRate);
    lastHopPpq = -1e12;
    lastSeed = -1; // never a seed
    for (size_t s = 0; s < offsets.size(); ++s)
        for (size_t k = 0; k < 3; ++k)
            setOffset ((int) s, (int) k, 0.0f, 0.0f);
}

void Squirrel::shuffle (RouteSequencer::Route& route, const std::array<int, numStages>& places, int count, int pinMask)
{
    for (int i = count - 1; i >= 1; --i)
    {
        auto& a = route[(size_t) places[(size_t) i]];
        auto& b = route[(size_t) places[(size_t) random.nextInt (i + 1)]];
        if ((pinMask >> a & 1) == 0 && (pinMask >> b & 1) == 0)
            std::swap (a, b);
    }
}

void Squirrel::releaseLocked (int lockMask)
{
    if (lockMask == 0)
        return;
    for (size_t s = 0; s < targets.size(); ++s)
        for (size_t k = 0; k < 3; ++k)
            if ((lockMask >> (3 * s + k) & 1) != 0 && targets[s][k].load (std::memory_order_relaxed) != 0.0f)
            {
                targets[s][k].store (0.0f, std::memory_order_relaxed);
                settled.store (false, std::memory_order_relaxed);
            }
}

void Squirrel::setOffset (int stage, int k, float value, float targetValue)
{
    offsets[(size_t) stage][(size_t) k] = value;
    targets[(size_t) stage][(size_t) k] = targetValue;
    settled = false;
    targetsAtRest = false;
}

std::array<float, 3> Squirrel::offsetsFor (int stage) const
{
    const auto& o = offsets[(size_t) stage];
    return { o[0].load (std::memory_order_relaxed), o[1].load (std::memory_order_relaxed), o[2].load (std::memory_order_relaxed) };
}

void Squirrel::applySeedIfChanged (int seed, RouteSequencer& routing, int pinMask)
{
    if (seed == lastSeed)
        return;

    lastSeed = seed;
    random.setSeed ((juce::int64) seed * seedMultiplier + 1);
    pinMask &= allStages;

    // Pinned stages stay in the slots the route is heading for, muted or not; the others fill
    // the free slots in stage order and are shuffled around them.
    const bool pending = routing.isTransitionPending();
    const auto& heading = pending ? routing.pendingRoute() : routing.current();
    RouteSequencer::Route shuffled = molvane::route::identity;
    if (pinMask != 0)
    {
        int next = 0;
        for (size_t slot = 0; slot < shuffled.size(); ++slot)
        {
            if ((pinMask >> heading[slot] & 1) != 0)
            {
                shuffled[slot] = heading[slot];
                continue;
            }
            while ((pinMask >> next & 1) != 0)
                ++next;
            shuffled[slot] = next++;
        }
    }
    shuffle (shuffled, everySlot, numStages, pinMask);
    routing.startTransition (shuffled, (pending ? routing.pendingMuteMask() : routing.muteMask()) & pinMask);
}

void Squirrel::runClock (int numSamples, const HostPosition& host, const Settings& settings, RouteSequencer& routing)
{
    releaseLocked (settings.lockMask);

    if (! settings.on)
    {
        // Settled targets (zero) stay as they are; the editor's reads need no ordering.
        if (targetsAtRest.load (std::memory_order_relaxed))
            return;
        const float decay = offDecay.forBlock (numSamples, offDecaySeconds * (float) sampleRate);
        bool atRest = true;
        for (auto& stage : targets)
            for (auto& t : stage)
                if (const float value = t.load (std::memory_order_relaxed); value != 0.0f)
                {
                    t.store (value * decay, std::memory_order_relaxed);
                    atRest = false;
                }
        // A fading target moves its offset's glide on again.
        if (! atRest)
            settled.store (false, std::memory_order_relaxed);
        targetsAtRest.store (atRest, std::memory_order_relaxed);
        return;
    }

    const double beats = molvane::params::syncBeats (settings.division);

    if (settings.sync && host.playing && host.ppq >= 0.0)
    {
        // Locked to the host's grid: hop at the first grid point inside this block, once.
        const double next = beats * std::ceil (host.ppq / beats - gridTolerance);
        const double end = host.ppq + numSamples * host.bpm / (sampleRate * 60.0);
        if (next < end && std::abs (next - lastHopPpq) > gridTolerance)
        {
            hop (settings, routing);
            lastHopPpq = next;
        }
        hopCountdown = 0.0;
        return;
    }

    hopCountdown -= numSamples;
    if (hopCountdown > 0.0)
        return;

    hop (settings, routing);
    if (settings.sync)
        hopCountdown += sampleRate * beats * 60.0 / host.bpm;
    else
        hopCountdown += sampleRate / juce::jmax ((double) settings.pace, minPaceHz) * (0.6 + 0.8 * random.nextDouble());
}

void Squirrel::glide (int numSamples)
{
    if (settled.load (std::memory_order_relaxed))
        return;
    const float a = 1.0f - glideDecay.forBlock (numSamples, modGlideSeconds * (float) sampleRate);
    // An offset at its target stays there; the editor's reads need no ordering.
    bool moved = false;
    for (size_t s = 0; s < offsets.size(); ++s)
        for (size_t k = 0; k < 3; ++k)
        {
            const float current = offsets[s][k].load (std::memory_order_relaxed);
            const float target = targets[s][k].load (std::memory_order_relaxed);
            if (target != current)
            {
                offsets[s][k].store (current + a * (target - current), std::memory_order_relaxed);
                moved = true;
            }
        }
    // Settled once a block found nothing to move.
    settled.store (! moved, std::memory_order_relaxed);
}

void Squirrel::hop (float rabid, RouteSequencer& routing)
{
    Settings untamed;
    untamed.rabid = rabid;
    hop (untamed, routing);
}

void Squirrel::hop (const Settings& settings, RouteSequencer& routing)
{
    ++hopCount;
    const float rabid = settings.rabid;
    const int pins = settings.pinMask & allStages;

    // With a stage pinned, a hop during a change under way starts from where the change is
    // heading, so that it cannot undo a move of a pinned stage; untamed, it starts from the
    // route in force, as it always has.
    const bool fromPending = pins != 0 && routing.isTransitionPending();
    const auto base = fromPending ? routing.pendingRoute() : routing.current();
    const int baseMask = fromPending ? routing.pendingMuteMask() : routing.muteMask();
    auto candidate = base;
    int mask = baseMask;

    // The stages a draw may pick (by index) and the slots they hold (in route order): all of
    // them, or with focus those switched on and not pinned.
    std::array<int, numStages> picks = everySlot, places = everySlot;
    int count = numStages;
    if (settings.focus)
    {
        const int eligible = settings.onMask & ~pins & allStages;
        count = 0;
        for (int s = 0; s < numStages; ++s)
            if ((eligible >> s & 1) != 0)
                picks[(size_t) count++] = s;
        int slots = 0;
        for (int slot = 0; slot < numStages; ++slot)
            if ((eligible >> candidate[(size_t) slot] & 1) != 0)
                places[(size_t) slots++] = slot;
        if (count == 0)
            return;
    }
    const auto movable = [&] (int slot) { return ! settings.isPinned (candidate[(size_t) slot]); };

    settled.store (false, std::memory_order_relaxed);
    targetsAtRest.store (false, std::memory_order_relaxed);

    for (auto& stage : targets)
        for (auto& t : stage)
            t = t.load() * hopTargetDecay;

    // Nudge one control of one stage; the wilder the Squirrel, the bigger the nudge.
    const int s = picks[(size_t) random.nextInt (count)];
    const int p = random.nextInt (3);
    const float u = random.nextFloat();
    if (! settings.isLocked (s, p))
    {
        auto& t = targets[(size_t) s][(size_t) p];
        t = juce::jlimit (-maxOffset, maxOffset, t.load() + (2.0f * u - 1.0f) * (nudgeBase + nudgeRabid * rabid));
    }

    bool changed = false;

    if (neighbourSwapChance * rabid > random.nextFloat() && count > 1)
    {
        const int k = random.nextInt (count - 1);
        const int a = places[(size_t) k], b = places[(size_t) k + 1];
        if (movable (a) && movable (b))
        {
            std::swap (candidate[(size_t) a], candidate[(size_t) b]);
            changed = true;
        }
    }

    if (randomSwapChance * rabid > random.nextFloat())
    {
        const int i = places[(size_t) random.nextInt (count)];
        const int j = places[(size_t) random.nextInt (count)];
        if (i != j && movable (i) && movable (j))
        {
            std::swap (candidate[(size_t) i], candidate[(size_t) j]);
            changed = true;
        }
    }

    if (muteToggleChance * rabid > random.nextFloat())
    {
        if (const int stage = picks[(size_t) random.nextInt (count)]; ! settings.isPinned (stage))
        {
            mask ^= 1 << stage;
            changed = true;
        }
    }

    if (reshuffleChance * rabid * rabid > random.nextFloat())
        shuffle (candidate, places, count, pins);
    else if (! changed)
        return;

    // A tamed reshuffle may find nothing it can move; it then leaves the wet path alone rather
    // than duck it for no change. (Untamed, a reshuffle ducks even when it lands where it was.)
    if ((pins != 0 || settings.focus) && candidate == base && mask == baseMask)
        return;

    routing.startTransition (candidate, mask);
}
