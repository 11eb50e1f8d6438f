// The host's parameters, built row by row from the parameter table.

#include "PluginProcessor.h"
#include "HostParameter.h"

#include <map>

namespace
{
namespace params = molvane::params;
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

} // namespace

// Hosts show the parameters grouped by owner. A group holds a run of neighbouring rows, so the
// host's order of parameters stays the table's: an owner whose rows come in two runs (a stage's
// sync switch and beat sit after the six stages) has two groups of the same name.
juce::AudioProcessorValueTreeState::ParameterLayout MolvaneTindrelAudioProcessor::createLayout()
{
    Layout layout;
    std::map<params::Owner, int> runsSoFar;
    for (size_t first = 0; first < params::table.size();)
    {
        const auto owner = params::table[first].owner;
        const juce::String name = params::ownerName (owner);
        const int run = ++runsSoFar[owner];
        auto group = std::make_unique<juce::AudioProcessorParameterGroup> (
            name.toLowerCase() + (run > 1 ? juce::String (run) : juce::String()), name, "|");

        size_t next = first;
        for (; next < params::table.size() && params::table[next].owner == owner; ++next)
            group->addChild (std::make_unique<HostParameter> (params::table[next]));
        layout.add (std::move (group));
        first = next;
    }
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
