#include "RouteSequencer.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace
{
constexpr double duckSeconds = 0.035; // each side of a route change
// Float rounding may leave the duck a hair short of its bottom after exactly the samples that
// reach it; that close is the bottom (in samples).
constexpr float bottomTolerance = 1.0e-3f;
} // namespace

void RouteSequencer::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    duckStep = (float) (1.0 / (newSampleRate * duckSeconds));
    fade = 0.0f;
    pending = false;
    heading = published.load();
}

void RouteSequencer::startTransition (const Route& newRoute, int newMuteMask)
{
    nextRoute = newRoute;
    nextMask = newMuteMask;
    pending = true;
    heading = molvane::route::pack (newRoute);
}

void RouteSequencer::jumpTo (const Route& newRoute, int newMuteMask)
{
    route = newRoute;
    mask = newMuteMask;
    pending = false;
    published = molvane::route::pack (route);
    publishedMask = mask;
    heading = published.load();
}

void RouteSequencer::applyOnSwitchEdges (const std::array<bool, numStages>& stageOn)
{
    for (int i = 0; i < numStages; ++i)
    {
        const bool on = stageOn[(size_t) i];
        const int bit = 1 << i;
        if (on && ! wasOn[(size_t) i] && (mask & bit) != 0)
        {
            if (pending)
                nextMask &= ~bit;
            else
                startTransition (route, mask & ~bit);
        }
        wasOn[(size_t) i] = on;
    }
}

void RouteSequencer::takeRequest()
{
    const int packed = requested.load();
    if (packed < 0)
        return;

    // The change starts before the request is withdrawn, so that a save in between finds the
    // route in one or the other. A request that arrived meanwhile stays for the next block.
    Route candidate;
    if (molvane::route::unpack (packed, candidate))
        startTransition (candidate, mask);
    int taken = packed;
    requested.compare_exchange_strong (taken, -1);
}

int RouteSequencer::routeToSave() const
{
    Route unused;
    if (const int asked = requested.load(); asked >= 0 && molvane::route::unpack (asked, unused))
        return asked;
    return heading.load();
}

int RouteSequencer::samplesBeforeSwitch (int numSamples) const
{
    if (! pending)
        return numSamples;
    const int toBottom = (int) std::ceil ((1.0f - fade) / duckStep - bottomTolerance);
    return juce::jlimit (1, juce::jmax (1, numSamples), toBottom);
}

bool RouteSequencer::fillDuckGains (float* gains, int numSamples) const
{
    if (! pending && fade <= 0.0f)
        return false;
    // The duck after each sample: down to the bottom, or back up to none.
    const float step = pending ? duckStep : -duckStep;
    for (int j = 0; j < numSamples; ++j)
        gains[j] = 1.0f - juce::jlimit (0.0f, 1.0f, fade + step * (float) (j + 1));
    return true;
}

void RouteSequencer::advance (int numSamples)
{
    const float step = (float) numSamples * duckStep;

    if (pending)
    {
        fade += step;
        if (fade >= 1.0f - bottomTolerance * duckStep)
        {
            fade = 1.0f;
            jumpTo (nextRoute, nextMask);
        }
    }
    else if (fade > 0.0f)
    {
        fade = juce::jmax (0.0f, fade - step);
    }
}
