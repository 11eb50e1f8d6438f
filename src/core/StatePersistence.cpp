// The saved state: the parameter tree's XML with the route that will be in force, then the session (format
// version, program, editor size, every stored scene), in the framework's binary wrapper. Loading
// ignores whatever does not qualify and takes damaged scenes piece by piece. Both run under the
// session's lock, whatever thread the host calls them on.

#include "PluginProcessor.h"
#include "StateText.h"

#include <cmath>
#include <set>

namespace
{
const juce::Identifier routeAttribute ("route");
const juce::Identifier valueAttribute ("value");
const juce::Identifier idAttribute ("id");
const juce::Identifier paramTag ("PARAM");
} // namespace

void MolvaneTindrelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const Session::ScopedLock locked (session.lock());
    auto state = parameterTree.copyState();
    // Each parameter's value as the processor reads it. The tree can lag behind: it skips a
    // parameter whose value did not change by its own measure, so a switch loaded at 0.75 over
    // one at 1 would be saved as 0.75 while it reads 1. A value the tree holds more finely than
    // the float it stands for (a loaded "0.3") keeps its text, as the tree itself would.
    for (auto param : state)
        if (const auto* value = parameterTree.getRawParameterValue (param.getProperty (idAttribute).toString()))
            if (const float reads = value->load(); ! param.hasProperty (valueAttribute) || (float) param.getProperty (valueAttribute) != reads)
                param.setProperty (valueAttribute, reads, nullptr);
    std::unique_ptr<juce::XmlElement> xml (state.createXml());
    if (xml == nullptr)
        return;

    xml->setAttribute (routeAttribute, routeSequencer.routeToSave());
    session.writeTo (*xml);

    copyXmlToBinary (*xml, destData);
}

void MolvaneTindrelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    namespace state = molvane::state;

    // Checked before any XML parsing: a block the format cannot hold is ignored like a foreign one.
    const auto xml = state::parse (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameterTree.state.getType().toString()))
        return;

    // No morph tick, scene action or program change may see the load half done.
    const Session::ScopedLock locked (session.lock());
    // The steps before a load undo into a sound that is no longer there.
    history.clear();

    // Where an attribute is given twice, the first one counts, as the framework's lookups do.
    const int savedRoute = xml->hasAttribute (routeAttribute) ? state::readInt (xml->getStringAttribute (routeAttribute)).value_or (-1) : -1;

    // The program is restored as an index only: the parameters of the state stand.
    session.readFrom (*xml, getNumPrograms());

    // A clean tree of one PARAM per known parameter (the first one given), with its value read
    // here rather than by the framework. A value that is not a finite number is left out, so
    // the parameter takes its default; one outside the range is limited to it.
    juce::ValueTree clean (parameterTree.state.getType());
    std::set<juce::String> seen;
    for (auto* child : xml->getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase (paramTag.toString()) || ! child->hasAttribute (idAttribute))
            continue;
        const auto id = child->getStringAttribute (idAttribute);
        auto* parameter = parameterTree.getParameter (id);
        if (parameter == nullptr || ! seen.insert (id).second)
            continue;

        juce::ValueTree param (paramTag);
        param.setProperty (idAttribute, id, nullptr);
        if (child->hasAttribute (valueAttribute))
        {
            const double value = state::readDouble (child->getStringAttribute (valueAttribute));
            if (! std::isfinite (value))
                continue;
            const auto& range = parameter->getNormalisableRange();
            const double limited = juce::jlimit ((double) range.start, (double) range.end, value);
            // A switch, a choice or a whole number takes the nearest of its own values.
            param.setProperty (valueAttribute, parameter->isDiscrete() ? (double) parameter->convertFrom0to1 (parameter->convertTo0to1 ((float) limited)) : limited, nullptr);
        }
        clean.appendChild (param, nullptr);
    }
    parameterTree.replaceState (clean);

    // The tree skips a parameter whose plain value already matches, so a switch the host had
    // left at, say, 0.75 would keep reading 0.75. Every parameter must read exactly the value
    // the state holds.
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const float restored = ranged->convertTo0to1 (parameterTree.getRawParameterValue (ranged->getParameterID())->load());
            if (ranged->getValue() != restored)
                ranged->setValueNotifyingHost (restored);
        }

    if (savedRoute >= 0)
        routeSequencer.request (savedRoute);

    session.scenes.settleAt (raw.morph.read());
}
