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
} // namespace

void Squirrel::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    hopCountdown = 0.0;
}

void Squirrel::shuffle (RouteSequencer::Route& route)
{
    for (int i = 5; i >= 1; --i)
        std::swap (route[(size_t) i], route[(size_t) random.nextInt (i + 1)]);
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

void Squirrel::applySeedIfChanged (int seed, RouteSequencer& routing)
{
    if (seed == lastSeed)
        return;

    lastSeed = seed;
    random.setSeed ((juce::int64) seed * seedMultiplier + 1);
    RouteSequencer::Route shuffled = molvane::route::identity;
    shuffle (shuffled);
    routing.startTransition (shuffled, 0);
}

void Squirrel::runClock (int numSamples, const HostPosition& host, const Settings& settings, RouteSequencer& routing)
{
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
            hop (settings.rabid, routing);
            lastHopPpq = next;
        }
        hopCountdown = 0.0;
        return;
    }

    hopCountdown -= numSamples;
    if (hopCountdown > 0.0)
        return;

    hop (settings.rabid, routing);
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
    ++hopCount;
    settled.store (false, std::memory_order_relaxed);
    targetsAtRest.store (false, std::memory_order_relaxed);

    for (auto& stage : targets)
        for (auto& t : stage)
            t = t.load() * hopTargetDecay;

    // Nudge one control of one stage; the wilder the Squirrel, the bigger the nudge.
    const int s = random.nextInt (numStages);
    const int p = random.nextInt (3);
    const float u = random.nextFloat();
    auto& t = targets[(size_t) s][(size_t) p];
    t = juce::jlimit (-maxOffset, maxOffset, t.load() + (2.0f * u - 1.0f) * (nudgeBase + nudgeRabid * rabid));

    auto candidate = routing.current();
    bool changed = false;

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
        if (i != j)
        {
            std::swap (candidate[(size_t) i], candidate[(size_t) j]);
            changed = true;
        }
    }

    int mask = routing.muteMask();
    if (muteToggleChance * rabid > random.nextFloat())
    {
        mask ^= 1 << random.nextInt (numStages);
        changed = true;
    }

    if (reshuffleChance * rabid * rabid > random.nextFloat())
        shuffle (candidate);
    else if (! changed)
        return;

    routing.startTransition (candidate, mask);
}
