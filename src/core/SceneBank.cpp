#include "SceneBank.h"

#include "HostParameter.h"
#include "PluginProcessor.h"
#include "StateText.h"

#include <cmath>

namespace
{
constexpr float morphDeadBand = 1e-4f;   // a morph standing still leaves the parameters to the user
constexpr float notifyThreshold = 5e-4f; // smaller moves are not sent to the host
constexpr float switchPoint = 0.5f;      // switches, choices and the route change halfway

const juce::Identifier routeAttribute ("route");
const juce::Identifier sceneTag ("SCENE");
const juce::Identifier indexAttribute ("idx");

// For each scene value, whether its parameter is a switch or a choice, which the morph switches
// at the halfway point instead of gliding; worked out once from the parameter table.
const std::vector<bool>& switchesAtHalfway()
{
    static const std::vector<bool> kinds = []
    {
        std::vector<bool> list;
        for (const char* id : SceneBank::parameterIds())
        {
            const auto* row = molvane::params::find (id);
            list.push_back (row != nullptr
                            && (row->kind == molvane::params::Kind::toggle || row->kind == molvane::params::Kind::choice));
        }
        return list;
    }();
    return kinds;
}

// Scene values are kept as read, out-of-range ones included (they are limited when applied),
// but as finite floats, so that no conversion overflows and a morph never blends infinities.
float sceneValue (double v)
{
    constexpr double largest = 1.0e6;
    return std::isnan (v) ? 0.0f : (float) juce::jlimit (-largest, largest, v);
}
} // namespace

const std::vector<const char*>& SceneBank::parameterIds()
{
    return MolvaneTindrelAudioProcessor::sceneParamIds();
}

void SceneBank::capture (int index, juce::AudioProcessorValueTreeState& parameters, int packedRoute)
{
    if (index < 0 || index >= numScenes)
        return;

    auto& scene = scenes[(size_t) index];
    const auto& ids = parameterIds();
    for (size_t i = 0; i < ids.size(); ++i)
        if (auto* p = parameters.getParameter (ids[i]))
            scene.values[i] = p->getValue();

    scene.route = packedRoute;
    scene.stored = true;
}

void SceneBank::fillAll (const Values& values, int packedRoute)
{
    for (auto& scene : scenes)
        scene = { values, packedRoute, false };
}

void SceneBank::applyMorph (float m, juce::AudioProcessorValueTreeState& parameters, RouteSequencer& routing)
{
    if (std::abs (m - lastMorph) < morphDeadBand)
        return;
    lastMorph = m;

    const int a = juce::jlimit (0, numScenes - 1, (int) m);
    const int b = juce::jmin (a, numScenes - 2) + 1;
    const float t = juce::jlimit (0.0f, 1.0f, m - (float) a);
    const auto& from = scenes[(size_t) a].values;
    const auto& to = scenes[(size_t) b].values;

    const auto& ids = parameterIds();
    const auto& switches = switchesAtHalfway();
    for (size_t i = 0; i < ids.size(); ++i)
    {
        auto* p = parameters.getParameter (ids[i]);
        if (p == nullptr)
            continue;

        const float e = switches[i] ? (t < switchPoint ? from[i] : to[i])
                                              : from[i] + (to[i] - from[i]) * t;
        // A damaged saved scene may hold anything; values are limited to the range, and
        // a value that is not a number is not applied at all.
        if (! std::isfinite (e))
            continue;
        const float value = legalValueOf (*p, e);
        if (std::abs (p->getValue() - value) > notifyThreshold)
            p->setValueNotifyingHost (value);
    }

    const int r = t < switchPoint ? scenes[(size_t) a].route : scenes[(size_t) b].route;
    if (r != lastSceneRoute)
    {
        lastSceneRoute = r;
        if (r != routing.publishedRoute())
            routing.request (r);
    }
}

void SceneBank::writeTo (juce::XmlElement& xml) const
{
    const auto& ids = parameterIds();
    for (int s = 0; s < numScenes; ++s)
    {
        const auto& scene = scenes[(size_t) s];
        if (! scene.stored)
            continue;

        auto* element = xml.createNewChildElement (sceneTag.toString());
        element->setAttribute (indexAttribute, s);
        element->setAttribute (routeAttribute, scene.route);
        // Written as the framework serialises a double: the shortest text that reads back exactly.
        for (size_t i = 0; i < ids.size(); ++i)
            element->setAttribute (ids[i], (double) scene.values[i]);
    }
}

void SceneBank::readScene (const juce::XmlElement& element)
{
    namespace state = molvane::state;

    if (! element.getTagName().equalsIgnoreCase (sceneTag.toString()) || ! element.hasAttribute (indexAttribute))
        return;

    const auto s = state::readInt (element.getStringAttribute (indexAttribute));
    if (! s || *s < 0 || *s >= numScenes)
        return;
    auto& scene = scenes[(size_t) *s];

    const auto& ids = parameterIds();
    for (size_t i = 0; i < ids.size(); ++i)
        if (element.hasAttribute (ids[i]))
            scene.values[i] = sceneValue (state::readDouble (element.getStringAttribute (ids[i])));

    if (element.hasAttribute (routeAttribute))
        if (const auto packed = state::readInt (element.getStringAttribute (routeAttribute)))
            scene.route = *packed;
    scene.stored = true;
}
