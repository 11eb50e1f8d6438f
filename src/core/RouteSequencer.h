#pragma once

#include "Route.h"

#include <array>
#include <atomic>

// The order the stages run in and which of them the Squirrel has muted. Every change (a
// request from the editor or a scene, a seed's shuffle, a hop) becomes a pending change that
// is applied at the bottom of a short duck of the wet path, so a reordering or a mute never
// clicks. Audio thread, apart from request() and the published values, which any thread may use.
class RouteSequencer
{
public:
    using Route = molvane::route::Route;
    static constexpr int numStages = 6;

    // Before playback: no duck, nothing pending.
    void prepare (double sampleRate);

    // Switching a muted stage on un-mutes it, merged into a change already under way.
    void applyOnSwitchEdges (const std::array<bool, numStages>& stageOn);
    // Takes a pending request from another thread; an invalid one is dropped.
    void takeRequest();
    void startTransition (const Route& newRoute, int newMuteMask);
    // The samples from here that run on the route in force: all of them, or up to the bottom
    // of the duck, where the route switches. At least 1.
    int samplesBeforeSwitch (int numSamples) const;
    // The wet path's gain (1 - duck) for each of the next numSamples samples, none past the
    // switch; false (and nothing written) when there is no duck to apply.
    bool fillDuckGains (float* gains, int numSamples) const;
    // Moves the duck on by numSamples and switches the route when they reach its bottom.
    void advance (int numSamples);
    // Goes straight to a route and mute mask, without a duck (a state restored before playback).
    void jumpTo (const Route& newRoute, int newMuteMask);

    const Route& current() const { return route; }
    int muteMask() const { return mask; }
    bool isMuted (int stage) const { return (mask & (1 << stage)) != 0; }
    // 0 with no change under way, 1 at the bottom of the duck.
    float duck() const { return fade; }
    bool isTransitionPending() const { return pending; }
    const Route& pendingRoute() const { return nextRoute; }
    int pendingMuteMask() const { return nextMask; }

    // Any thread: asks for a packed route (-1 withdraws the request); the audio thread takes
    // it at its next block. Returns the request it replaces, -1 for none.
    int request (int packedRoute) { return requested.exchange (packedRoute); }
    int requestedRoute() const { return requested.load(); }
    // Any thread: the route and mute mask in force, for the editor.
    int publishedRoute() const { return published.load(); }
    int publishedMuteMask() const { return publishedMask.load(); }
    // Any thread: the route that will be in force, for the saved state: a valid request not yet
    // taken, else the route a change under way is heading for, else the one in force. A state
    // saved before any audio runs (an inactive track, a bounce not yet started) keeps the route
    // its load asked for.
    int routeToSave() const;

private:
    double sampleRate = 44100.0;
    float duckStep = 1.0f; // of the duck, per sample
    Route route = molvane::route::identity;
    int mask = 0;
    float fade = 0.0f;
    bool pending = false;
    Route nextRoute = molvane::route::identity;
    int nextMask = 0;
    std::array<bool, numStages> wasOn {};

    std::atomic<int> requested { -1 };
    std::atomic<int> published { molvane::route::pack (molvane::route::identity) };
    std::atomic<int> publishedMask { 0 };
    std::atomic<int> heading { molvane::route::pack (molvane::route::identity) };
};
