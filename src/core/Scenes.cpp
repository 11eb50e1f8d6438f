// Four scenes and the morph between them, on the message thread. The morph writes parameters
// as a user would and asks for routes through routeRequest; the audio thread sees nothing else.

#include "PluginProcessor.h"

#include <cmath>

namespace
{
constexpr float morphDeadBand = 1e-4f;   // a morph standing still leaves the parameters to the user
constexpr float notifyThreshold = 5e-4f; // smaller moves are not sent to the host
constexpr float switchPoint = 0.5f;      // switches, choices and the route change halfway

bool switchesAtHalfway (juce::RangedAudioParameter* p)
{
    return dynamic_cast<juce::AudioParameterBool*> (p) != nullptr
        || dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr;
}
} // namespace

void MolvaneTindrelAudioProcessor::captureScene (int index)
{
    if (index < 0 || index >= numScenes)
        return;

    auto& scene = scenes[(size_t) index];
    const auto& ids = sceneParamIds();
    for (size_t i = 0; i < ids.size(); ++i)
        if (auto* p = apvts.getParameter (ids[i]))
            scene[i] = p->getValue();

    sceneRoutes[(size_t) index] = publishedRoute.load();
    sceneStored[(size_t) index] = true;
}

void MolvaneTindrelAudioProcessor::timerCallback()
{
    applyMorph();
}

void MolvaneTindrelAudioProcessor::applyMorph()
{
    const float m = morphParam->load();
    if (std::abs (m - lastMorph) < morphDeadBand)
        return;
    lastMorph = m;

    const int a = juce::jlimit (0, numScenes - 1, (int) m);
    const int b = juce::jmin (a, numScenes - 2) + 1;
    const float t = juce::jlimit (0.0f, 1.0f, m - (float) a);
    const auto& from = scenes[(size_t) a];
    const auto& to = scenes[(size_t) b];

    const auto& ids = sceneParamIds();
    for (size_t i = 0; i < ids.size(); ++i)
    {
        auto* p = apvts.getParameter (ids[i]);
        if (p == nullptr)
            continue;

        const float e = switchesAtHalfway (p) ? (t < switchPoint ? from[i] : to[i])
                                              : from[i] + (to[i] - from[i]) * t;
        // A damaged saved scene may hold anything; values are limited to the range, and
        // a value that is not a number is not applied at all.
        if (! std::isfinite (e))
            continue;
        const float value = juce::jlimit (0.0f, 1.0f, e);
        if (std::abs (p->getValue() - value) > notifyThreshold)
            p->setValueNotifyingHost (value);
    }

    const int r = t < switchPoint ? sceneRoutes[(size_t) a] : sceneRoutes[(size_t) b];
    if (r != lastSceneRoute)
    {
        lastSceneRoute = r;
        if (r != publishedRoute.load())
            routeRequest.exchange (r);
    }
}
