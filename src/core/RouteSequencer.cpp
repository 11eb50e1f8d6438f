#include "RouteSequencer.h"

#include <juce_core/juce_core.h>

namespace
{
constexpr float duckSeconds = 0.035f; // each side of a route change
} // namespace

void RouteSequencer::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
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

void RouteSequencer::advance (int numSamples)
{
    const float step = (float) numSamples / ((float) sampleRate * duckSeconds);

    if (pending)
    {
        fade += step;
        if (fade >= 1.0f)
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
