/*
 * Checks the plug-in's parameters from the host's side, row by row through params::table. The
 * first test builds a stock JUCE parameter from the same row and compares the two. The next two
 * push non-finite and out-of-range numbers and texts in, then look at the stored value, the audio
 * and the saved state. The last holds the host's parameter tree against the table's order and
 * owners. A row added to the table is covered without edits here; only the group names at the very
 * end are spelled out by hand.
 */
#include "TestHelpers.h"

#include "core/HostParameter.h"
#include "core/StateText.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
namespace params = molvane::params;
using molvane::test::param;

// Compares false with everything, itself included, so the checks below use std::isfinite or range
// tests that a NaN fails.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// JUCE's own parameter of the row's kind, as the plug-in built its parameters before the guard.
std::unique_ptr<juce::RangedAudioParameter> juceParameter (const params::Parameter& p)
{
    // The version hint of 1 is part of the comparison: the first test expects the plug-in's
    // parameters to report the same one.
    const juce::ParameterID id { p.id, 1 };
    switch (p.kind)
    {
        // The table holds defaults of all kinds as floats. A toggle is on above 0.5; choice and
        // whole numbers are cut towards zero by the cast, so 2.0 gives index 2 but 1.99 would give
        // 1.
        case params::Kind::toggle: return std::make_unique<juce::AudioParameterBool> (id, p.name, p.defaultValue > 0.5f);
        case params::Kind::choice: return std::make_unique<juce::AudioParameterChoice> (id, p.name, params::choiceStrings (p), (int) p.defaultValue);
        case params::Kind::whole:  return std::make_unique<juce::AudioParameterInt> (id, p.name, (int) p.min, (int) p.max, (int) p.defaultValue);
        // Leaves the switch for the float parameter below, as would a kind that has no case of its
        // own.
        case params::Kind::number: break;
    }
    // The lambda ignores the maximum length a host passes along, so the table's text comes out
    // uncut. It holds its own copy of toText rather than a reference to the row.
    return std::make_unique<juce::AudioParameterFloat> (
        id, p.name, juce::NormalisableRange<float> { p.min, p.max, p.step, p.skew }, p.defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction ([f = p.toText] (float v, int) { return f (v); }));
}

// Maps nextFloat's 0..1 to -0.8..0.8, so 0.5 becomes silence.
void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int j = 0; j < buffer.getNumSamples(); ++j)
            buffer.setSample (ch, j, random.nextFloat() * 1.6f - 0.8f);
}

// False at the first NaN or infinity in any channel.
bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int j = 0; j < buffer.getNumSamples(); ++j)
            if (! std::isfinite (buffer.getSample (ch, j)))
                return false;
    return true;
}
} // namespace

// The guard must be invisible to hosts: every parameter looks exactly like JUCE's own parameter
// of its kind, in everything a host reads of it.
TEST (HostParameter, HostsSeeWhatJuceOwnParameterShows)
{
    MolvaneTindrelAudioProcessor processor;
    for (const auto& row : params::table)
    {
        SCOPED_TRACE (row.id);
        const auto& ours = param (processor, row.id);
        const auto reference = juceParameter (row);
        // The base class gives the calls a host makes; ID, range and conversion are read from the
        // ranged type instead.
        const juce::AudioProcessorParameter& theirs = *reference;

        EXPECT_EQ (ours.getParameterID(), reference->getParameterID());
        EXPECT_EQ (ours.getName (100), theirs.getName (100));
        // Hosts with narrow displays ask for short names, so the cut to four characters has to
        // agree too.
        EXPECT_EQ (ours.getName (4), theirs.getName (4));
        EXPECT_EQ (ours.getLabel(), theirs.getLabel());
        EXPECT_EQ (ours.getVersionHint(), theirs.getVersionHint());
        EXPECT_EQ (ours.getCategory(), theirs.getCategory());
        EXPECT_EQ (ours.isAutomatable(), theirs.isAutomatable());
        EXPECT_EQ (ours.isMetaParameter(), theirs.isMetaParameter());
        EXPECT_EQ (ours.isOrientationInverted(), theirs.isOrientationInverted());
        EXPECT_EQ (ours.isDiscrete(), theirs.isDiscrete());
        EXPECT_EQ (ours.isBoolean(), theirs.isBoolean());
        EXPECT_EQ (ours.getNumSteps(), theirs.getNumSteps());
        EXPECT_EQ (ours.getDefaultValue(), theirs.getDefaultValue());
        // Neither side has been set since it was built, so this compares the starting values.
        EXPECT_EQ (ours.getValue(), theirs.getValue());
        EXPECT_EQ (ours.getAllValueStrings(), theirs.getAllValueStrings());

        const auto& a = ours.getNormalisableRange();
        const auto& b = reference->getNormalisableRange();
        EXPECT_EQ (a.start, b.start);
        EXPECT_EQ (a.end, b.end);
        EXPECT_EQ (a.interval, b.interval);
        EXPECT_EQ (a.skew, b.skew);

        // 201 positions from 0 to 1 in steps of 0.005, both ends included. ASSERT ends the whole
        // test at the first difference, so the rows after it are not compared then.
        for (int i = 0; i <= 200; ++i)
        {
            const float v = (float) i / 200.0f;
            ASSERT_EQ (ours.getText (v, 1024), theirs.getText (v, 1024)) << v;
            ASSERT_EQ (ours.convertFrom0to1 (v), reference->convertFrom0to1 (v)) << v;
        }
    }
}

// What no host should send but some do: not a number, infinities and values outside 0..1.
// Set on every parameter in turn with every stage and the Squirrel running, then two blocks of
// noise: no crash, finite output, the parameter keeps a valid value (its last one for a value
// that is not a number), and the saved state holds finite values only.
TEST (HostParameter, HostileValuesNeverReachTheSoundOrTheState)
{
    MolvaneTindrelAudioProcessor processor;
    for (auto* id : IDs::stageOn)
        molvane::test::setPlain (processor, id, 1.0f);
    molvane::test::setPlain (processor, IDs::sqrabid, 1.0f);
    processor.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // A fixed seed, so a failure comes back with the same noise.
    juce::Random random (7);

    const struct { const char* label; float value; } hostile[] {
        { "NaN", notANumber }, { "+inf", inf }, { "-inf", -inf }, { "-1", -1.0f }, { "2", 2.0f },
    };

    for (const auto& row : params::table)
    {
        auto& p = param (processor, row.id);
        for (const auto& [label, value] : hostile)
        {
            SCOPED_TRACE (juce::String (row.id) + " = " + label);
            // Read anew for each value: this is what NaN and the infinities must leave in place.
            const float before = p.getValue();
            p.setValueNotifyingHost (value);

            const float after = p.getValue();
            // Written as what must hold, so a NaN fails it; the negated form, after < 0 or after >
            // 1, would let one through.
            ASSERT_TRUE (after >= 0.0f && after <= 1.0f) << after;
            // Infinities count as no number here: +inf keeps the last value instead of going to 1.
            // Finite values are clamped, so -1 gives 0 and 2 gives 1.
            if (! std::isfinite (value))
                EXPECT_EQ (after, before) << "a value that is not a number keeps the last one";
            else
                EXPECT_EQ (after, value < 0.0f ? 0.0f : 1.0f);

            // The raw value is in the row's own units, apart from the 0..1 value checked above, so
            // it needs its own range check.
            const float plain = processor.parameters().getRawParameterValue (row.id)->load();
            EXPECT_TRUE (plain >= row.min && plain <= row.max) << plain;

            for (int block = 0; block < 2; ++block)
            {
                // processBlock writes its output over the input, so each block needs fresh noise.
                fillNoise (buffer, random);
                processor.processBlock (buffer, midi);
                ASSERT_TRUE (allFinite (buffer));
            }

            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            const auto xml = molvane::state::parse (saved.getData(), (int) saved.getSize());
            ASSERT_NE (xml, nullptr);
            for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
                ASSERT_TRUE (std::isfinite (child->getDoubleAttribute ("value"))) << child->toString();

            // Without this, the 1 that the value 2 leaves behind would stay on this parameter
            // while the later rows are tested.
            p.setValueNotifyingHost (p.getDefaultValue());
        }
    }
}

// Only converts between numbers and texts, in both directions; no parameter is set here.
TEST (HostParameter, TextsOfHostileNumbersAndTextsStayInRange)
{
    MolvaneTindrelAudioProcessor processor;
    for (const auto& row : params::table)
    {
        SCOPED_TRACE (row.id);
        auto& p = param (processor, row.id);
        for (const float v : { notANumber, inf, -inf, -1.0f, 2.0f })
            EXPECT_FALSE (p.getText (v, 100).isEmpty()) << v;
        // 1e40 fits a double but not a float, whose largest value is about 3.4e38, so it can turn
        // into an infinity on the way.
        for (const char* text : { "nan", "inf", "-inf", "1e40", "-1e40", "" })
        {
            const float v = p.getValueForText (text);
            EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << text << " gave " << v;
        }
    }
}

// Hosts list the parameters by owner, in the table's order and with the table's IDs.
TEST (HostParameter, GroupsFollowTheOwnersWithoutReordering)
{
    MolvaneTindrelAudioProcessor processor;
    const auto& flat = processor.getParameters();
    ASSERT_EQ (flat.size(), params::numParameters);

    std::vector<std::pair<juce::String, juce::String>> seen; // group name, parameter id
    for (const auto* node : processor.getParameterTree())
    {
        // A node of the tree holds either a group or a single parameter, and getGroup returns null
        // for the latter.
        const auto* group = node->getGroup();
        ASSERT_NE (group, nullptr) << "every parameter sits in a group";
        // Searches nested groups as well, but files what it finds under the top group's name. The
        // cast relies on every parameter being a RangedAudioParameter.
        for (const auto* parameter : group->getParameters (true))
            seen.emplace_back (group->getName(), dynamic_cast<const juce::RangedAudioParameter*> (parameter)->getParameterID());
    }

    // Must hold before the loop, which uses the same index for the table and the flat list.
    ASSERT_EQ ((int) seen.size(), params::numParameters);
    for (size_t i = 0; i < seen.size(); ++i)
    {
        const auto& row = params::table[i];
        EXPECT_EQ (seen[i].second, row.id) << "host order";
        EXPECT_EQ (seen[i].first, params::ownerName (row.owner)) << row.id;
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (flat[(int) i])->getParameterID(), row.id);
    }

    // Takes the top groups only and keeps the first of equal names, so the comparison checks which
    // owners appear and in what order, not how many groups each has.
    juce::StringArray names;
    for (const auto* group : processor.getParameterTree().getSubgroups (false))
        names.addIfNotAlreadyThere (group->getName());
    EXPECT_EQ (names, juce::StringArray ({ "Output", "Squirrel", "Granule", "Whirl", "Crush", "Fuzz", "Stutter", "Frost" }));
}
