// The saved state: the parameter tree's XML with the route in force and every stored scene,
// in the framework's binary wrapper. Loading ignores whatever does not qualify and takes
// damaged scenes piece by piece.

#include "PluginProcessor.h"

#include <cmath>

namespace
{
const juce::Identifier routeAttribute ("route");
const juce::Identifier sceneTag ("SCENE");
const juce::Identifier indexAttribute ("idx");
const juce::Identifier valueAttribute ("value");
} // namespace

void MolvaneTindrelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();
    std::unique_ptr<juce::XmlElement> xml (state.createXml());
    if (xml == nullptr)
        return;

    xml->setAttribute (routeAttribute, publishedRoute.load());

    const auto& ids = sceneParamIds();
    for (int s = 0; s < numScenes; ++s)
    {
        if (! sceneStored[(size_t) s])
            continue;

        auto* scene = xml->createNewChildElement (sceneTag.toString());
        scene->setAttribute (indexAttribute, s);
        scene->setAttribute (routeAttribute, sceneRoutes[(size_t) s]);
        // Written as the framework serialises a double: the shortest text that reads back exactly.
        for (size_t i = 0; i < ids.size(); ++i)
            scene->setAttribute (ids[i], (double) scenes[(size_t) s][i]);
    }

    copyXmlToBinary (*xml, destData);
}

void MolvaneTindrelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    std::unique_ptr<juce::XmlElement> xml (getXmlFromBinary (data, sizeInBytes));
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    const int savedRoute = xml->getIntAttribute (routeAttribute, -1);

    const auto& ids = sceneParamIds();
    for (auto* scene : xml->getChildIterator())
    {
        if (! scene->getTagName().equalsIgnoreCase (sceneTag.toString()) || ! scene->hasAttribute (indexAttribute))
            continue;

        const int s = scene->getIntAttribute (indexAttribute);
        if (s < 0 || s >= numScenes)
            continue;

        for (size_t i = 0; i < ids.size(); ++i)
            if (scene->hasAttribute (ids[i]))
                scenes[(size_t) s][i] = (float) scene->getDoubleAttribute (ids[i]);

        sceneRoutes[(size_t) s] = scene->getIntAttribute (routeAttribute, sceneRoutes[(size_t) s]);
        sceneStored[(size_t) s] = true;
    }

    // The tree keeps only what it owns, so scenes and the route are not saved twice later.
    // A parameter whose saved value is not a finite number takes its default instead of
    // carrying NaN or infinity into the audio path.
    for (auto* child = xml->getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        const bool scene = child->getTagName().equalsIgnoreCase (sceneTag.toString());
        const bool unusable = child->hasAttribute (valueAttribute) && ! std::isfinite (child->getDoubleAttribute (valueAttribute));
        if (scene || unusable)
            xml->removeChildElement (child, true);
        child = next;
    }
    xml->removeAttribute (routeAttribute);
    xml->setTagName (apvts.state.getType().toString());
    apvts.replaceState (juce::ValueTree::fromXml (*xml));

    // The tree skips a parameter whose plain value already matches, so a switch the host had
    // left at, say, 0.75 would keep reading 0.75. Every parameter must read exactly the value
    // the state holds.
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const float restored = ranged->convertTo0to1 (apvts.getRawParameterValue (ranged->getParameterID())->load());
            if (ranged->getValue() != restored)
                ranged->setValueNotifyingHost (restored);
        }

    if (savedRoute >= 0)
        routeRequest.exchange (savedRoute);

    lastMorph = morphParam->load();
}
