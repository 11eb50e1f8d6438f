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
}

void RouteSequencer::startTransition (const Route& newRoute, int newMuteMask)
{
    nextRoute = newRoute;
    nextMask = newMuteMask;
    pending = true;
}

void RouteSequencer::jumpTo (const Route& newRoute, int newMuteMask)
{
    route = newRoute;
    mask = newMuteMask;
    pending = false;
    published = molvane::route::pack (route);
    publishedMask = mask;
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
    const int packed = requested.exchange (-1);
    if (packed < 0)
        return;

    Route candidate;
    if (molvane::route::unpack (packed, candidate))
        startTransition (candidate, mask);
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
