// The host's parameters, built row by row from the parameter table.

#include "PluginProcessor.h"

namespace
{
namespace params = molvane::params;
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const params::Parameter& p)
{
    const juce::ParameterID id { p.id, params::versionHint };
    switch (p.kind)
    {
        case params::Kind::toggle:
            return std::make_unique<juce::AudioParameterBool> (id, p.name, p.defaultValue > 0.5f);
        case params::Kind::choice:
            return std::make_unique<juce::AudioParameterChoice> (id, p.name, params::choiceStrings (p), (int) p.defaultValue);
        case params::Kind::whole:
            return std::make_unique<juce::AudioParameterInt> (id, p.name, (int) p.min, (int) p.max, (int) p.defaultValue);
        case params::Kind::number:
            break;
    }

    jassert (p.toText != nullptr);
    return std::make_unique<juce::AudioParameterFloat> (
        id, p.name, juce::NormalisableRange<float> { p.min, p.max, p.step, p.skew }, p.defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (
            [toText = p.toText] (float v, int) { return toText (v); }));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout MolvaneTindrelAudioProcessor::createLayout()
{
    Layout layout;
    for (const auto& p : params::table)
        layout.add (makeParameter (p));
    return layout;
}

// Stage by stage in route order, then the Squirrel; within each, in table order.
const std::vector<const char*>& MolvaneTindrelAudioProcessor::sceneParamIds()
{
    static const std::vector<const char*> ids = []
    {
        std::vector<const char*> list;
        for (int s = 0; s <= params::numStages; ++s)
        {
            const auto owner = s < params::numStages ? params::stageOwner (s) : params::Owner::squirrel;
            for (const auto& p : params::table)
                if (p.owner == owner && p.inScenes)
                    list.push_back (p.id);
        }
        return list;
    }();
    return ids;
}

const std::vector<const char*>& IDs::presetKeepList()
{
    static const std::vector<const char*> ids = []
    {
        std::vector<const char*> list;
        for (const auto& p : params::table)
            if (p.owner == params::Owner::global)
                list.push_back (p.id);
        return list;
    }();
    return ids;
}
