#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace molvane::test;

namespace
{
// Counts the notified parameter changes a host would see.
struct HostChanges final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    std::map<int, int> changes;
};

// What a host is told of each parameter: the change gestures and the values, in order. A value
// that arrives with no gesture open on its parameter is one a host in touch or latch mode
// would not record.
struct GestureLog final : juce::AudioProcessorParameter::Listener
{
    explicit GestureLog (juce::AudioProcessor& p) : parameters (p.getParameters()), open ((size_t) parameters.size())
    {
        for (auto* parameter : parameters)
            parameter->addListener (this);
    }

    ~GestureLog() override
    {
        for (auto* parameter : parameters)
            parameter->removeListener (this);
    }

    void parameterValueChanged (int index, float) override
    {
        ++changes[index];
        if (open[(size_t) index] == 0)
            outside.add (nameOf (index));
    }

    void parameterGestureChanged (int index, bool starting) override
    {
        auto& depth = open[(size_t) index];
        if (starting)
            ++depth;
        else if (depth > 0)
            --depth;
        else
            unmatchedEnds.add (nameOf (index));
    }

    juce::StringArray stillOpen() const
    {
        juce::StringArray names;
        for (size_t i = 0; i < open.size(); ++i)
            if (open[i] != 0)
                names.add (nameOf ((int) i));
        return names;
    }

    juce::String nameOf (int index) const
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        return ranged != nullptr ? ranged->getParameterID() : juce::String (index);
    }

    const juce::Array<juce::AudioProcessorParameter*> parameters;
    std::vector<int> open;
    std::map<int, int> changes;
    juce::StringArray outside, unmatchedEnds;
};

struct ModifierKeysHeld
{
    explicit ModifierKeysHeld (int flags) { juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags); }
    ~ModifierKeysHeld() { juce::ModifierKeys::currentModifiers = juce::ModifierKeys(); }
};

float raw (MolvaneTindrelAudioProcessor& p, const char* id) { return p.parameters().getRawParameterValue (id)->load(); }
} // namespace

TEST (EditorActions, SceneButtonRecallsExactlyAndAgain)
{
    EditorFixture f;
    setPlain (f.processor, "gscan", 0.8f);
    f.processor.captureScene (1);
    setPlain (f.processor, "gscan", 0.1f);

    f.editor->sceneButtons[1].onClick();
    EXPECT_EQ (raw (f.processor, IDs::morph), 1.0f);
    EXPECT_EQ (f.processor.scenes().morphApplied(), -999.0f);
    f.processor.applyMorph();
    EXPECT_NEAR (raw (f.processor, "gscan"), 0.8f, 1e-6f);

    setPlain (f.processor, "gscan", 0.2f);
    f.editor->sceneButtons[1].onClick();
    f.processor.applyMorph();
    EXPECT_NEAR (raw (f.processor, "gscan"), 0.8f, 1e-6f) << "a second click re-applies the scene";
}

TEST (EditorActions, SceneButtonWithAModifierStoresInstead)
{
    for (int modifier : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier,
                          juce::ModifierKeys::altModifier, juce::ModifierKeys::commandModifier })
    {
        EditorFixture f;
        setPlain (f.processor, IDs::morph, 2.3f);
        setPlain (f.processor, "frshn", 0.66f);
        const float lastMorph = f.processor.scenes().morphApplied();
        {
            ModifierKeysHeld held (modifier);
            f.editor->sceneButtons[1].onClick();
        }
        EXPECT_TRUE (f.processor.scenes().isStored (1)) << modifier;
        EXPECT_NEAR (raw (f.processor, IDs::morph), 2.3f, 1e-6f) << modifier;
        EXPECT_EQ (f.processor.scenes().morphApplied(), lastMorph) << modifier;
        const auto& ids = MolvaneTindrelAudioProcessor::sceneParamIds();
        const auto at = (size_t) (std::find_if (ids.begin(), ids.end(), [] (const char* id) { return juce::String (id) == "frshn"; }) - ids.begin());
        EXPECT_NEAR (f.processor.scenes().values (1)[at], 0.66f, 1e-6f);
    }
}

TEST (EditorActions, TempoSwitchesAllThreeSyncsTogether)
{
    EditorFixture f;
    setPlain (f.processor, IDs::gsync, 1.0f);
    f.editor->timerCallback();
    ASSERT_FALSE (f.editor->tempoToggle.getToggleState());

    for (float expected : { 1.0f, 0.0f })
    {
        auto& tempo = f.editor->tempoToggle;
        tempo.setToggleState (! tempo.getToggleState(), juce::dontSendNotification); // what a click does first
        tempo.onClick();
        for (auto* id : { IDs::gsync, IDs::wsync, IDs::sqsync })
            EXPECT_EQ (raw (f.processor, id), expected) << id;
        f.editor->timerCallback();
        EXPECT_EQ (tempo.getToggleState(), expected > 0.5f);
    }
}

TEST (EditorActions, StageTitleFlipsItsSwitchWithOneNotifiedChange)
{
    EditorFixture f;
    HostChanges host;
    f.processor.addListener (&host);
    const int index = param (f.processor, "fon").getParameterIndex();

    f.editor->stageTitles[3].onClick();
    EXPECT_EQ (raw (f.processor, "fon"), 1.0f);
    EXPECT_EQ (host.changes[index], 1);

    f.editor->stageTitles[3].onClick();
    EXPECT_EQ (raw (f.processor, "fon"), 0.0f);
    EXPECT_EQ (host.changes[index], 2);
    f.processor.removeListener (&host);
}

TEST (EditorActions, PresetBoxAppliesOnlyAnotherPreset)
{
    EditorFixture f;
    f.processor.setCurrentProgram (2);
    f.editor->timerCallback();
    const float seed = raw (f.processor, IDs::sqseed);
    setPlain (f.processor, "gmix", 0.1f);

    f.editor->presetBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (raw (f.processor, IDs::sqseed), seed) << "the current preset is not applied again";
    EXPECT_NEAR (raw (f.processor, "gmix"), 0.1f, 1e-6f);

    f.editor->presetBox.setSelectedId (8, juce::sendNotificationSync);
    EXPECT_EQ (f.processor.getCurrentProgram(), 7);
    EXPECT_NEAR (raw (f.processor, "frfrz"), 0.8f, 1e-6f);

    f.editor->presetBox.setSelectedId (0, juce::sendNotificationSync);
    EXPECT_EQ (f.processor.getCurrentProgram(), 7) << "nothing selected changes nothing";
}

TEST (EditorActions, NewSeedDrawsAFreshSeedEachClick)
{
    EditorFixture f;
    std::set<float> seeds { raw (f.processor, IDs::sqseed) };
    for (int click = 0; click < 4; ++click)
    {
        f.editor->newSeedButton.onClick();
        seeds.insert (raw (f.processor, IDs::sqseed));
    }
    EXPECT_GE (seeds.size(), 4u);
    f.editor->timerCallback();
    EXPECT_EQ (f.editor->seedLabel.getText(),
               "TINDREL-" + juce::String::toHexString ((int) raw (f.processor, IDs::sqseed)).toUpperCase().paddedLeft ('0', 4));
}

TEST (EditorActions, WritesAHostShouldRecordAreEachInsideAGesture)
{
    using Fixture = EditorFixture;
    const auto clickTempo = [] (Fixture& f)
    {
        auto& tempo = f.editor->tempoToggle;
        tempo.setToggleState (! tempo.getToggleState(), juce::dontSendNotification); // what a click does first
        tempo.onClick();
    };
    const std::tuple<const char*, std::function<void (Fixture&)>, std::vector<const char*>> actions[] {
        { "TEMPO on, then off", [clickTempo] (Fixture& f) { clickTempo (f); f.editor->timerCallback(); clickTempo (f); },
          { IDs::gsync, IDs::wsync, IDs::sqsync } },
        { "NEW SEED", [] (Fixture& f) { f.editor->newSeedButton.onClick(); }, { IDs::sqseed } },
        { "scene C recalled", [] (Fixture& f) { f.editor->sceneButtons[2].onClick(); }, { IDs::morph } },
        { "a stage title", [] (Fixture& f) { f.editor->stageTitles[3].onClick(); }, { "fon" } },
        { "the preset box picks Rabid Vandal", [] (Fixture& f) { f.editor->presetBox.setSelectedId (6, juce::sendNotificationSync); },
          { "gon", "gsync", "gdiv", "wdepth", "cbits", "fdrive", "ston", "sqrabid", IDs::sqseed } },
        { "the host changes the program", [] (Fixture& f) { f.processor.setCurrentProgram (7); },
          { "fron", "frfrz", "wdiv", "gon", "sqpace", IDs::sqseed } },
    };

    for (const auto& [label, action, written] : actions)
    {
        EditorFixture f;
        GestureLog host (f.processor);
        action (f);

        EXPECT_TRUE (host.outside.isEmpty()) << label << ": written outside a gesture: " << host.outside.joinIntoString (", ");
        EXPECT_TRUE (host.stillOpen().isEmpty()) << label << ": gestures left open: " << host.stillOpen().joinIntoString (", ");
        EXPECT_TRUE (host.unmatchedEnds.isEmpty()) << label << ": ended but never begun: " << host.unmatchedEnds.joinIntoString (", ");
        for (auto* id : written)
            EXPECT_GE (host.changes[param (f.processor, id).getParameterIndex()], 1) << label << " writes " << id;
    }
}
