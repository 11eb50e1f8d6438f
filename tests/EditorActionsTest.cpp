/*
 * Drives a plugin editor through the handlers its controls run on a click, key press, wheel move
 * or menu choice, then reads the effect back from the processor's parameters, scenes, session
 * marks and edit history. The table-driven tests build a fresh EditorFixture per row, so one row's
 * edits cannot leak into the next. Where host recording matters, a GestureLog is attached after
 * the setup writes and before the action, so it hears the action alone. Controls that mirror
 * processor state are checked after an explicit timerCallback. The list from editorEdits feeds
 * both the marks test and the undo test, so a row added there has to satisfy both.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace molvane::test;

namespace
{
// Counts the notified parameter changes a host would see.
struct HostChanges final : juce::AudioProcessorListener
{
    // The map creates a missing entry at zero, so the first change of an index counts as 1, and
    // reading an index that never changed gives 0 instead of failing.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    std::map<int, int> changes;
};

// What a host is told of each parameter: the change gestures and the values, in order. A value
// that arrives with no gesture open on its parameter is one a host in touch or latch mode
// would not record.
struct GestureLog final : juce::AudioProcessorParameter::Listener
{
    // Members are initialised in declaration order, so `parameters` has to stay declared ahead of
    // `open`, which takes its size from it. The depths all start at zero.
    explicit GestureLog (juce::AudioProcessor& p) : parameters (p.getParameters()), open ((size_t) parameters.size())
    {
        for (auto* parameter : parameters)
            parameter->addListener (this);
    }

    // The parameters hold a plain pointer to this log, so it has to go before the processor does.
    // Declaring it after the fixture gives that order, since locals are destroyed in reverse.
    ~GestureLog() override
    {
        for (auto* parameter : parameters)
            parameter->removeListener (this);
    }

    // A value outside a gesture is counted as well as named, so a test can tell a parameter that
    // was not written from one written without a gesture. A name appears once per such write, so
    // it can repeat.
    void parameterValueChanged (int index, float) override
    {
        ++changes[index];
        if (open[(size_t) index] == 0)
            outside.add (nameOf (index));
    }

    // A depth is kept rather than a flag, so nested gestures close only with their last end. An
    // end with nothing open is noted and leaves the depth at 0. Were it to go to -1, the next
    // begin would bring it back to 0 and the writes inside that gesture would be reported as
    // outside.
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

    // Meaningful once the action under test has returned: a depth above zero then belongs to a
    // gesture that was begun and not ended.
    juce::StringArray stillOpen() const
    {
        juce::StringArray names;
        for (size_t i = 0; i < open.size(); ++i)
            if (open[i] != 0)
                names.add (nameOf ((int) i));
        return names;
    }

    // Gives the parameter ID for readable failure messages, and falls back to the bare index for a
    // parameter that is not a ranged one and so has no such ID.
    juce::String nameOf (int index) const
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        return ranged != nullptr ? ranged->getParameterID() : juce::String (index);
    }

    // A parameter's position in this array is the index its callbacks report, so the same index
    // serves `parameters`, `open` and `changes`.
    const juce::Array<juce::AudioProcessorParameter*> parameters;
    std::vector<int> open;
    std::map<int, int> changes;
    juce::StringArray outside, unmatchedEnds;
};

// Reads the value in the parameter's own units, not the 0 to 1 position that normalised() gives.
// The id has to name an existing parameter, because the returned pointer is dereferenced directly.
float raw (MolvaneTindrelAudioProcessor& p, const char* id) { return p.parameters().getRawParameterValue (id)->load(); }
} // namespace

TEST (EditorActions, SceneButtonRecallsExactlyAndAgain)
{
    EditorFixture f;
    setPlain (f.processor, "gscan", 0.8f);
    f.processor.captureScene (1);
    // Moves the knob away from the captured 0.8, so that finding 0.8 after the click can only come
    // from the recall.
    setPlain (f.processor, "gscan", 0.1f);

    // The recall is one undoable step, so it is applied in full before the click returns.
    f.editor->sceneButtons[1].onClick();
    // Button 1 puts the morph on its own scene's index. The comparison is exact because the morph
    // also takes positions between scenes, such as the 2.3 used in the next test.
    EXPECT_EQ (raw (f.processor, IDs::morph), 1.0f);
    EXPECT_NEAR (raw (f.processor, "gscan"), 0.8f, 1e-6f);

    setPlain (f.processor, "gscan", 0.2f);
    // The morph already stands at 1.0, so this click does not move it. The scene's values have to
    // be written anyway, or gscan would stay at 0.2.
    f.editor->sceneButtons[1].onClick();
    EXPECT_NEAR (raw (f.processor, "gscan"), 0.8f, 1e-6f) << "a second click re-applies the scene";
    f.processor.applyMorph();
    EXPECT_NEAR (raw (f.processor, "gscan"), 0.8f, 1e-6f) << "and the morph timer leaves it there";
}

TEST (EditorActions, SceneButtonWithAModifierStoresInstead)
{
    // Each modifier has to turn the click into a store by itself. Outside macOS the command
    // modifier is the same flag as ctrl, so that case simply runs twice there.
    for (int modifier : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier,
                          juce::ModifierKeys::altModifier, juce::ModifierKeys::commandModifier })
    {
        EditorFixture f;
        setPlain (f.processor, IDs::morph, 2.3f);
        // Settling the morph at 2.3 first makes the later 0.66 a change on top of an applied
        // blend, and makes lastMorph the settled position that the store has to leave alone.
        f.processor.applyMorph(); // the morph timer has played the move
        setPlain (f.processor, "frshn", 0.66f);
        const float lastMorph = f.processor.scenes().morphApplied();
        {
            // The inner block limits the held modifier to the click, so the checks below run
            // without it.
            ModifierKeysHeld held (modifier);
            f.editor->sceneButtons[1].onClick();
        }
        EXPECT_TRUE (f.processor.scenes().isStored (1)) << modifier;
        // A recall would have moved the morph to 1.0. Finding it still at 2.3 tells a store from a
        // recall, and the unchanged morphApplied shows that no morph was played either.
        EXPECT_NEAR (raw (f.processor, IDs::morph), 2.3f, 1e-6f) << modifier;
        EXPECT_EQ (f.processor.scenes().morphApplied(), lastMorph) << modifier;
        const auto& ids = MolvaneTindrelAudioProcessor::sceneParamIds();
        // A scene's values lie in the order of sceneParamIds, so the position of the ID is the
        // position of the value. The IDs are compared as juce::String because comparing two char
        // pointers would compare addresses. The list has to contain frshn for the index to be
        // valid.
        const auto at = (size_t) (std::find_if (ids.begin(), ids.end(), [] (const char* id) { return juce::String (id) == "frshn"; }) - ids.begin());
        EXPECT_NEAR (f.processor.scenes().values (1)[at], 0.66f, 1e-6f);
    }
}

TEST (EditorActions, TempoSwitchesAllThreeSyncsTogether)
{
    EditorFixture f;
    // Starts from a mixed state: gsync is on, yet the toggle still shows off after a tick. The
    // first click therefore has to bring all three to 1, including the one already there, and the
    // second has to bring all three to 0.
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
        // The tick sets the toggle from the parameters again, so it has to agree with what the
        // click has just written and not flip it back.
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
    // The count runs on through both clicks, 1 and then 2, so a click that wrote its value twice
    // would fail even though the final value is right.
    EXPECT_EQ (host.changes[index], 1);

    f.editor->stageTitles[3].onClick();
    EXPECT_EQ (raw (f.processor, "fon"), 0.0f);
    EXPECT_EQ (host.changes[index], 2);
    // The listener is declared after the fixture and so is destroyed first. Without this removal
    // the processor would be left holding a dangling pointer.
    f.processor.removeListener (&host);
}

TEST (EditorActions, PresetBoxAppliesOnlyAnotherPreset)
{
    EditorFixture f;
    // Box IDs are the program index plus one, because a JUCE combo box keeps ID 0 for "nothing
    // selected". Program 2 is therefore ID 3 below, and ID 8 is program 7.
    f.processor.setCurrentProgram (2);
    f.editor->timerCallback();
    const float seed = raw (f.processor, IDs::sqseed);
    // A hand-made change that loading the preset would overwrite. Together with the seed it shows
    // whether choosing the current preset loaded it again.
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
    // The set holds the starting seed and four drawn ones, so up to five values. Asking for four
    // allows one chance repeat without failing the test.
    EXPECT_GE (seeds.size(), 4u);
    f.editor->timerCallback();
    // The label shows the seed as upper-case hex padded to four digits, so a seed of 171 would
    // read TINDREL-00AB.
    EXPECT_EQ (f.editor->seedLabel.getText(),
               "TINDREL-" + juce::String::toHexString ((int) raw (f.processor, IDs::sqseed)).toUpperCase().paddedLeft ('0', 4));
}

TEST (EditorActions, WritesAHostShouldRecordAreEachInsideAGesture)
{
    using Fixture = EditorFixture;
    // Calling onClick directly skips the flip that a real click makes before it. The toggle is
    // flipped by hand without notification, so the handler sees the new state and runs once.
    const auto clickTempo = [] (Fixture& f)
    {
        auto& tempo = f.editor->tempoToggle;
        tempo.setToggleState (! tempo.getToggleState(), juce::dontSendNotification); // what a click does first
        tempo.onClick();
    };
    // The third entry lists the parameters that have to be written, as a minimum. An action may
    // write others too, but those are held to the same gesture rules.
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
        // Without this check an action that wrote nothing would pass the three gesture checks
        // above. At least one change is asked for, not exactly one, because a row such as TEMPO
        // writes its parameters twice.
        for (auto* id : written)
            EXPECT_GE (host.changes[param (f.processor, id).getParameterIndex()], 1) << label << " writes " << id;
    }
}

namespace
{
// Looks a knob up by the parameter it is bound to at this moment and skips unbound ones. When none
// matches, the failure is recorded but the test goes on, so some valid knob has to be returned for
// the reference.
Editor::Knob& knobFor (Editor& e, const char* id)
{
    for (auto* k : e.allKnobs())
        if (k->row != nullptr && juce::String (k->row->id) == id)
            return *k;
    ADD_FAILURE() << "no knob for " << id;
    return e.paceKnob;
}

float normalised (MolvaneTindrelAudioProcessor& p, const char* id) { return param (p, id).getValue(); }

// The session's marks as the editor leaves them.
struct MarksSeen
{
    bool modified;
    int activeScene;
};
// An activeScene of -1 means that no scene is active; otherwise it is the index of the scene
// button, counted from 0.
MarksSeen marksOf (MolvaneTindrelAudioProcessor& p) { return { p.sessionModel().isModified(), p.sessionModel().activeScene() }; }

// Opens the edit frame's way in: a right-click as the framework delivers it.
juce::MouseEvent rightClickAt (juce::Component& c)
{
    // Position and mouse-down position are the same point, so the event carries no drag distance,
    // and it counts as a single click. It keeps pointers to the component, which has to outlive
    // it.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    return juce::MouseEvent (source, centre, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, centre, now, 1, false);
}
} // namespace

TEST (EditorActions, KeysMoveAKnobByFineAndCoarseStepsAndToItsEnds)
{
    using K = juce::KeyPress;
    // `expected` is in the parameter's own units. Left empty, the row checks only that the press
    // raised the value.
    struct Row { const char* id; float start; K key; std::optional<float> expected; };
    // Arrows move 1 % of the travel and page keys 10 %, then the result goes to the parameter's
    // grid. For `out`, 1 % of 48 dB is 0.48, which becomes 0.5, and 10 % is 4.8. For `cbits`, with
    // 14 steps, 1 % is 0.14 of a step and is raised to one, while 10 % is 1.4 steps and lands on
    // one as well, so both keys go from 7/14 to 8/14.
    const Row rows[] {
        { "gmix", 0.5f, K (K::upKey), 0.51f },
        { "gmix", 0.5f, K (K::rightKey), 0.51f },
        { "gmix", 0.5f, K (K::downKey), 0.49f },
        { "gmix", 0.5f, K (K::leftKey), 0.49f },
        { "gmix", 0.5f, K (K::pageUpKey), 0.6f },
        { "gmix", 0.5f, K (K::pageDownKey), 0.4f },
        { "gmix", 0.5f, K (K::homeKey), 0.0f },
        { "gmix", 0.5f, K (K::endKey), 1.0f },
        { "gmix", 0.995f, K (K::upKey), 1.0f },         // stops at the end
        { IDs::out, 0.0f, K (K::upKey), 0.5f },          // 1 % of 48 dB, on the 0.1 dB grid
        { IDs::out, 0.0f, K (K::pageDownKey), -4.8f },
        { IDs::out, 0.0f, K (K::endKey), 24.0f },
        { "cbits", 0.5f, K (K::upKey), 8.0f / 14.0f },   // less than its step: one step
        { "cbits", 0.5f, K (K::pageUpKey), 8.0f / 14.0f },
        { "cbits", 0.5f, K (K::downKey), 6.0f / 14.0f },
        { "stlen", 0.0f, K (K::upKey), std::nullopt },   // one step of its grid up
        { "frfrz", 0.3f, K (K::downKey), 0.29f },
    };
    for (const auto& row : rows)
    {
        EditorFixture f;
        setPlain (f.processor, row.id, row.start);
        auto& knob = knobFor (*f.editor, row.id);
        // Read back instead of using row.start, so the comparison starts from the value the
        // parameter really holds after any snapping to its grid.
        const float before = raw (f.processor, row.id);
        GestureLog host (f.processor);

        const auto where = juce::String (row.id) + " from " + juce::String (row.start) + " by " + row.key.getTextDescription();
        EXPECT_TRUE (knob.slider.keyPressed (row.key)) << where;
        if (row.expected)
            EXPECT_NEAR (raw (f.processor, row.id), *row.expected, 1e-5f) << where;
        else
            EXPECT_GT (raw (f.processor, row.id), before) << where;

        const int index = param (f.processor, row.id).getParameterIndex();
        EXPECT_GE (host.changes[index], 1) << where;
        EXPECT_TRUE (host.outside.isEmpty() && host.stillOpen().isEmpty()) << where << ": one gesture per press";
        EXPECT_TRUE (f.processor.sessionModel().isModified()) << where << ": a press is an edit";
    }
}

TEST (EditorActions, AFineStepOfASkewedKnobIsAHundredthOfItsTravel)
{
    EditorFixture f;
    setPlain (f.processor, IDs::sqpace, 0.8f);
    auto& knob = f.editor->paceKnob;
    const float before = normalised (f.processor, IDs::sqpace);
    knob.slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    // Measured on the 0 to 1 travel, because on a skewed range the same travel covers a different
    // plain amount at each position. The tolerance leaves room for rounding to the grid.
    EXPECT_NEAR (normalised (f.processor, IDs::sqpace) - before, 0.01f, 0.002f);
    knob.slider.keyPressed (juce::KeyPress (juce::KeyPress::pageDownKey));
    // `before` is still the value from ahead of the first press, so this is the net of both: 0.01
    // up and 0.10 down leaves 0.09 down.
    EXPECT_NEAR (before - normalised (f.processor, IDs::sqpace), 0.09f, 0.002f);
}

TEST (EditorActions, KeysAKnobDoesNotPlayMoveNothing)
{
    using K = juce::KeyPress;
    const K keys[] { K (K::upKey, juce::ModifierKeys::ctrlModifier, 0), K (K::pageUpKey, juce::ModifierKeys::altModifier, 0),
                     K (K::tabKey), K ('a'), K (K::endKey, juce::ModifierKeys::shiftModifier, 0) };
    for (const auto& key : keys)
    {
        EditorFixture f;
        setPlain (f.processor, "gmix", 0.5f);
        // Returning false lets the key travel on to the parent component. A knob that took every
        // key would swallow shortcuts meant for the editor.
        EXPECT_FALSE (f.editor->stageKnobs[3].slider.keyPressed (key)) << key.getTextDescription();
        EXPECT_EQ (raw (f.processor, "gmix"), 0.5f) << key.getTextDescription();
        EXPECT_FALSE (f.processor.sessionModel().isModified()) << key.getTextDescription();
    }

    // A press at the end it would move to is taken, but is no edit.
    EditorFixture f;
    setPlain (f.processor, "gmix", 1.0f);
    GestureLog host (f.processor);
    EXPECT_TRUE (f.editor->stageKnobs[3].slider.keyPressed (K (K::endKey)));
    EXPECT_TRUE (host.changes.empty());
    EXPECT_FALSE (f.processor.sessionModel().isModified());
}

namespace
{
// Every kind of edit the window makes, each as the user makes it.
using EditRow = std::pair<const char*, std::function<void (EditorFixture&)>>;
// Each edit has to change something a Look compares, leave the sound marked as modified with no
// active scene, and amount to a single undo step. An action that breaks one of these, such as a
// preset choice, belongs in the undo test's own additions.
std::vector<EditRow> editorEdits()
{
    using Fixture = EditorFixture;
    // setToggleState notifies only when the state changes, so the switch rows depend on their
    // starting state: LIMIT has to begin on, and the third stage and TEMPO off.
    return {
        { "a knob dragged", [] (Fixture& f)
          {
              auto& slider = f.editor->stageKnobs[1].slider;
              // Sends the slider's drag start here and its drag end on leaving the scope, so the
              // value set in between arrives as it would in the middle of a real drag.
              juce::Slider::ScopedDragNotification drag (slider);
              slider.setValue (0.9, juce::sendNotificationSync);
          } },
        { "a knob double-clicked back", [] (Fixture& f)
          {
              auto& slider = f.editor->mixKnob.slider;
              // A double-click goes back to the default. The undo test puts this parameter at 0.5
              // beforehand, so there is a distance to go back.
              slider.mouseDoubleClick (mouseAt (slider, slider.getLocalBounds().getCentre().toFloat()));
          } },
        { "a knob moved by the mouse wheel", [] (Fixture& f)
          {
              auto& slider = f.editor->rabidKnob.slider;
              auto source = juce::Desktop::getInstance().getMainMouseSource();
              const auto now = juce::Time::getCurrentTime();
              const juce::MouseEvent e (source, {}, juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &slider, &slider, now, {}, now, 0, false);
              // The braces zero every field, as the struct sets no defaults of its own; only the
              // vertical movement is then filled in.
              juce::MouseWheelDetails wheel {};
              wheel.deltaY = 0.1f;
              slider.mouseWheelMove (e, wheel);
          } },
        { "a knob stepped from the keyboard", [] (Fixture& f) { f.editor->inKnob.slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey)); } },
        { "a typed value", [] (Fixture& f) { f.editor->enterTypedValue (f.editor->outKnob, "-6 dB"); } },
        { "a stage switched", [] (Fixture& f) { f.editor->stageToggles[2].setToggleState (true, juce::sendNotificationSync); } },
        { "a stage title clicked", [] (Fixture& f) { f.editor->stageTitles[4].onClick(); } },
        { "LIMIT switched", [] (Fixture& f) { f.editor->limitToggle.setToggleState (false, juce::sendNotificationSync); } },
        { "a route move from the keyboard", [] (Fixture& f)
          { f.editor->routeDisplay.keyPressed (juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0)); } },
        { "a scene stored", [] (Fixture& f) { ModifierKeysHeld held (juce::ModifierKeys::ctrlModifier); f.editor->sceneButtons[3].onClick(); } },
        { "NEW SEED", [] (Fixture& f) { f.editor->newSeedButton.onClick(); } },
        { "TEMPO", [] (Fixture& f) { f.editor->tempoToggle.setToggleState (true, juce::sendNotificationSync); } },
        { "a lock", [] (Fixture& f) { f.editor->knobMenuChosen (f.editor->stageKnobs[5], Editor::lockItem); } },
        { "a pin", [] (Fixture& f) { f.editor->stageMenuChosen (3, Editor::pinItem); } },
        { "focus", [] (Fixture& f) { f.editor->squirrelMenuChosen (Editor::focusItem); } },
    };
}

// What an edit can change and an undo must give back: every parameter, the route that will be
// in force, the scenes and the taming.
struct Look
{
    // Held as 0 to 1 positions in the processor's parameter order.
    std::vector<float> values;
    int route = 0;
    SceneBank scenes;
    Session::Taming taming;

    // Floats are compared exactly, so an undo has to restore the very values and not come close to
    // them. The modified mark and the active scene are not part of the comparison.
    bool operator== (const Look& o) const { return values == o.values && route == o.route && scenes == o.scenes && taming == o.taming; }
};

Look lookOf (MolvaneTindrelAudioProcessor& p)
{
    Look look { {}, p.routing().routeToSave(), p.scenes(), p.sessionModel().taming() };
    for (auto* parameter : p.getParameters())
        look.values.push_back (parameter->getValue());
    return look;
}

// What differs, for a failure's message.
juce::String differences (MolvaneTindrelAudioProcessor& p, const Look& a, const Look& b)
{
    // Walks both value lists by the length of the first, so the two looks have to come from
    // processors with the same parameters. Names are cut to 20 characters.
    juce::StringArray what;
    for (size_t i = 0; i < a.values.size(); ++i)
        if (a.values[i] != b.values[i])
            what.add (p.getParameters()[(int) i]->getName (20));
    if (a.route != b.route)
        what.add ("route");
    if (! (a.scenes == b.scenes))
        what.add ("scenes");
    if (a.taming != b.taming)
        what.add ("taming");
    return what.joinIntoString (", ");
}
} // namespace

TEST (EditorActions, EveryEditMarksTheSoundAndEndsTheActiveScene)
{
    const auto edits = editorEdits();
    for (const auto& [label, edit] : edits)
    {
        EditorFixture f;
        // Set directly and not by a recall, so the edit that follows starts with a scene active
        // and has to clear it to -1 itself.
        f.processor.sessionModel().setActiveScene (1);
        edit (f);
        const auto marks = marksOf (f.processor);
        EXPECT_TRUE (marks.modified) << label;
        EXPECT_EQ (marks.activeScene, -1) << label;
    }
}

// Each edit is one step: Ctrl+Z and the undo button give back everything as it was before,
// Ctrl+Shift+Z, Ctrl+Y and the redo button everything as it was after, and there is no second
// step to undo (a knob's gesture is one step, not one per move).
TEST (EditorActions, EveryEditIsOneStepThatKeysAndButtonsUndoAndRedo)
{
    using K = juce::KeyPress;
    // The command modifier is Ctrl on Windows and Linux and Cmd on macOS, so the same presses work
    // on each.
    const K undoKey ('z', juce::ModifierKeys::commandModifier, 0);
    const K redoShiftZ ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);
    const K redoY ('y', juce::ModifierKeys::commandModifier, 0);

    auto edits = editorEdits();
    // These two are undoable steps but set marks of their own: a preset clears the modified mark
    // and a recall makes its scene active. They would fail the marks test, so they are added here
    // and not in editorEdits.
    edits.push_back ({ "a preset picked", [] (EditorFixture& f) { f.editor->presetBox.setSelectedId (6, juce::sendNotificationSync); } });
    edits.push_back ({ "a scene recalled", [] (EditorFixture& f) { f.editor->sceneButtons[2].onClick(); } });

    for (const auto& [label, edit] : edits)
    {
        EditorFixture f;
        auto& e = *f.editor;
        // Away from every default, with a scene of another sound to recall.
        setPlain (f.processor, IDs::mix, 0.5f);
        // Scene C is captured with gscan at 0.9 and the knob then goes to 0.3, so the recall row
        // has a visible change to make and to undo.
        setPlain (f.processor, "gscan", 0.9f);
        f.processor.captureScene (2);
        setPlain (f.processor, "gscan", 0.3f);
        // Drops whatever the setup left in the history, so the edit's own step is the only one
        // that can be undone.
        f.processor.editHistory().clear();

        const auto before = lookOf (f.processor);
        edit (f);
        const auto after = lookOf (f.processor);
        // An edit without effect would make `before` equal `after`, and every comparison below
        // would pass without proving anything. ASSERT leaves the whole test here, so the later
        // rows do not run.
        ASSERT_FALSE (before == after) << label << ": the edit changed nothing";
        EXPECT_TRUE (e.undoButton.isEnabled() || f.processor.editHistory().canUndo()) << label;

        // The moves have to alternate, beginning with an undo, because the loop flips `undone`
        // once per entry to decide which look to expect. Going round more than once also shows
        // that a redo leaves the step undoable again.
        const std::pair<const char*, std::function<bool()>> moves[] {
            { "Ctrl+Z", [&] { return e.keyPressed (undoKey); } },
            { "Ctrl+Shift+Z", [&] { return e.keyPressed (redoShiftZ); } },
            { "the undo button", [&] { e.undoButton.onClick(); return true; } },
            { "Ctrl+Y", [&] { return e.keyPressed (redoY); } },
            { "Ctrl+Z again", [&] { return e.keyPressed (undoKey); } },
            { "the redo button", [&] { e.redoButton.onClick(); return true; } },
        };
        bool undone = false;
        for (const auto& [how, move] : moves)
        {
            EXPECT_TRUE (move()) << label << ", " << how;
            undone = ! undone;
            const auto now = lookOf (f.processor);
            EXPECT_TRUE (now == (undone ? before : after)) << label << ", after " << how << ": "
                                                             << differences (f.processor, now, undone ? before : after);
            if (undone)
            {
                EXPECT_FALSE (f.processor.editHistory().canUndo()) << label << ": more than one step";
                // The extra press may be taken or not, but it must not change the look. It must
                // not cost the redo step either, since the next move in the list redoes.
                EXPECT_FALSE (e.keyPressed (undoKey) && ! (lookOf (f.processor) == before)) << label << ": a second undo moved something";
            }
        }
    }
}

TEST (EditorActions, PresetsAndRecallsSetTheirOwnMarks)
{
    EditorFixture f;
    // Set by hand so that the preset has a mark to clear; otherwise the first check would pass on
    // an untouched session.
    f.processor.sessionModel().setModified (true);
    f.editor->presetBox.setSelectedId (6, juce::sendNotificationSync);
    EXPECT_FALSE (marksOf (f.processor).modified) << "a preset as it is";
    EXPECT_EQ (marksOf (f.processor).activeScene, -1);

    f.editor->sceneButtons[2].onClick();
    EXPECT_TRUE (marksOf (f.processor).modified) << "a recall moves away from the preset";
    EXPECT_EQ (marksOf (f.processor).activeScene, 2);

    f.editor->presetBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FALSE (marksOf (f.processor).modified);
    EXPECT_EQ (marksOf (f.processor).activeScene, -1) << "the recalled scene is no longer what plays";
}

TEST (EditorActions, AutomationAndTheMorphAreNoEdits)
{
    EditorFixture f;
    auto& session = f.processor.sessionModel();
    f.editor->sceneButtons[1].onClick();
    // The recall above has marked the sound as modified, so the mark is cleared again. That leaves
    // both marks in a state that a wrongly detected edit would disturb.
    session.setModified (false); // as if the preset had just been chosen, with scene B active
    ASSERT_EQ (session.activeScene(), 1);

    setPlain (f.processor, "gmix", 0.2f);       // a host's automation, knob and switch alike
    setPlain (f.processor, "fon", 1.0f);
    setPlain (f.processor, IDs::sqon, 0.0f);
    setPlain (f.processor, IDs::gsync, 1.0f);   // rebinds a knob on the next tick
    f.processor.applyMorph();                   // the morph writes scene B's values
    // Moves the morph through its parameter and not a scene button. Scene B stays the active one
    // even though the morph has left its position.
    setPlain (f.processor, IDs::morph, 2.5f);
    f.processor.applyMorph();
    // The controls catch up with all the writes above in this tick. An editor that took its own
    // refresh for a user's change would set the marks here.
    f.editor->timerCallback();

    EXPECT_FALSE (session.isModified());
    EXPECT_EQ (session.activeScene(), 1);
}

TEST (EditorActions, TypedValuesAreReadAsTheHostReadsThemAndBadOnesRefused)
{
    // An empty `plain` means the text has to be refused, except for `cbits`, which has to be taken
    // and is checked only against the parameter's own reading.
    struct Row { const char* id; const char* text; std::optional<float> plain; };
    const Row rows[] {
        { IDs::out, "-6 dB", -6.0f },
        { IDs::out, "-6dB", -6.0f },
        { IDs::out, "3.25", 3.3f },          // a bare number is the plain value, on the 0.1 dB grid
        { IDs::out, "99 dB", 24.0f },        // beyond the end: the end
        { "gmix", "55 %", 0.55f },
        { "gmix", "on", std::nullopt },
        { IDs::out, "loud", std::nullopt },
        { IDs::out, "", std::nullopt },
        { IDs::out, "- dB", std::nullopt },
        { "cbits", "8 bit", std::nullopt },  // filled in below from the parameter's own reader
    };
    for (const auto& row : rows)
    {
        EditorFixture f;
        auto& knob = knobFor (*f.editor, row.id);
        const float before = raw (f.processor, row.id);
        GestureLog host (f.processor);
        auto& parameter = param (f.processor, row.id);

        const bool taken = f.editor->enterTypedValue (knob, row.text);
        const auto where = juce::String (row.id) + " '" + row.text + "'";
        // The host reads the same text to the same value: one reader for both.
        const float hostReads = parameter.convertFrom0to1 (parameter.getValueForText (row.text));
        if (row.plain || juce::String (row.id) == "cbits")
        {
            EXPECT_TRUE (taken) << where;
            if (row.plain)
                EXPECT_NEAR (raw (f.processor, row.id), *row.plain, 1e-5f) << where;
            EXPECT_NEAR (raw (f.processor, row.id), hostReads, 1e-5f) << where;
            EXPECT_TRUE (host.outside.isEmpty() && host.stillOpen().isEmpty()) << where;
            EXPECT_TRUE (f.processor.sessionModel().isModified()) << where;
        }
        else
        {
            EXPECT_FALSE (taken) << where;
            EXPECT_EQ (raw (f.processor, row.id), before) << where << ": refused without change";
            // Not even a rewrite of the old value is allowed: a refused text must send the host
            // nothing at all.
            EXPECT_TRUE (host.changes.empty()) << where;
            EXPECT_FALSE (f.processor.sessionModel().isModified()) << where;
        }
    }
}

TEST (EditorActions, TheTypedValueFieldOpensFromTheMenuAndTakesReturn)
{
    EditorFixture f;
    auto& e = *f.editor;
    auto& knob = e.outKnob;
    // Passes the chosen item straight to the handler, so no popup has to be opened or answered.
    e.knobMenuChosen (knob, Editor::typeValueItem);
    ASSERT_TRUE (e.valueField.isVisible());
    EXPECT_EQ (e.typingKnob(), &knob);
    // The field starts with the text the knob itself shows, so the user corrects the current value
    // in the same format.
    EXPECT_EQ (e.valueField.getText(), knob.slider.getTextFromValue (knob.slider.getValue()));

    e.valueField.setText ("nonsense");
    e.valueField.onReturnKey();
    EXPECT_TRUE (e.valueField.isVisible()) << "a refused text stays to be corrected";
    EXPECT_EQ (raw (f.processor, IDs::out), 0.0f);

    e.valueField.setText ("-7.5 dB");
    e.valueField.onReturnKey();
    EXPECT_FALSE (e.valueField.isVisible());
    EXPECT_NEAR (raw (f.processor, IDs::out), -7.5f, 1e-5f);

    e.knobMenuChosen (knob, Editor::typeValueItem);
    e.valueField.setText ("3 dB");
    e.valueField.onEscapeKey();
    EXPECT_FALSE (e.valueField.isVisible());
    EXPECT_NEAR (raw (f.processor, IDs::out), -7.5f, 1e-5f) << "Escape leaves the knob as it was";
}

TEST (EditorActions, OnlyTheNudgedControlsOfferALockAndItLocksThemInTheSession)
{
    EditorFixture f;
    auto& e = *f.editor;
    // Looks only at the menu's top level. `ticked` is written only when the item is found, so
    // otherwise the caller's value stays as it was.
    const auto hasItem = [] (const juce::PopupMenu& menu, int id, bool* ticked = nullptr)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == id)
            {
                if (ticked != nullptr)
                    *ticked = it.getItem().isTicked;
                return true;
            }
        return false;
    };

    int lockable = 0;
    for (auto* k : e.allKnobs())
    {
        const auto menu = e.knobMenu (*k);
        EXPECT_TRUE (hasItem (menu, Editor::typeValueItem)) << k->row->id;
        const bool nudged = k->row->role == molvane::params::Role::main0 || k->row->role == molvane::params::Role::main1
                            || k->row->role == molvane::params::Role::main2;
        EXPECT_EQ (hasItem (menu, Editor::lockItem), nudged) << k->row->id;
        lockable += nudged ? 1 : 0;
    }
    // Six stages with three nudged knobs each.
    EXPECT_EQ (lockable, 18);

    for (int s = 0; s < 6; ++s)
        for (int k = 0; k < 3; ++k)
        {
            // Each stage has four knobs in a row and the first three can be locked, so stage 2,
            // knob 1 is at 4 * 2 + 1 = 9, the index used further down. The fourth is skipped.
            auto& knob = e.stageKnobs[(size_t) (4 * s + k)];
            ASSERT_STREQ (knob.row->id, IDs::stageMain (s, k));
            bool ticked = true;
            e.knobMenuChosen (knob, Editor::lockItem);
            EXPECT_TRUE (f.processor.sessionModel().taming().isLocked (s, k)) << knob.row->id;
            EXPECT_TRUE (hasItem (e.knobMenu (knob), Editor::lockItem, &ticked) && ticked) << knob.row->id;
            // The menu choice changes the session at once, while the slider's "locked" property,
            // which its drawing goes by, follows on the next tick.
            e.timerCallback();
            EXPECT_TRUE ((bool) knob.slider.getProperties()["locked"]) << knob.row->id << ": drawn locked";
        }
    EXPECT_EQ (f.processor.sessionModel().taming().lockMask, Session::allLocks);

    // The same menu item works as a toggle, so choosing it a second time takes the lock off.
    e.knobMenuChosen (e.stageKnobs[9], Editor::lockItem); // Fuzz OCT again: unlocked
    EXPECT_FALSE (f.processor.sessionModel().taming().isLocked (2, 1));
    e.timerCallback();
    EXPECT_FALSE ((bool) e.stageKnobs[9].slider.getProperties()["locked"]);

    e.knobMenuChosen (e.mixKnob, Editor::lockItem); // not nudged: no lock whatever asks
    // The mask holds three bits per stage, so stage 2, knob 1 is bit 3 * 2 + 1 = 7. Only that bit
    // is clear: the request on the mix knob has changed nothing.
    EXPECT_EQ (f.processor.sessionModel().taming().lockMask, Session::allLocks & ~(1 << 7));
}

TEST (EditorActions, PinsFromTheStageMenuAndFocusFromTheSquirrelsMenu)
{
    EditorFixture f;
    auto& e = *f.editor;
    auto& session = f.processor.sessionModel();
    for (int s : { 4, 0 })
    {
        e.stageMenuChosen (s, Editor::pinItem);
        EXPECT_TRUE (session.taming().isPinned (s));
    }
    // One bit per stage, so pinning 4 and then 0 gives 16 + 1 = 17. Unpinning stage 4 below then
    // leaves 1.
    EXPECT_EQ (session.taming().pinMask, (1 << 4) | 1);
    e.timerCallback();
    EXPECT_EQ (e.routeDisplay.pinMask(), (1 << 4) | 1) << "drawn pinned";
    e.stageMenuChosen (4, Editor::pinItem);
    EXPECT_EQ (session.taming().pinMask, 1);

    EXPECT_FALSE (session.taming().focus);
    e.squirrelMenuChosen (Editor::focusItem);
    EXPECT_TRUE (session.taming().focus);
    // Both menus toggle the same flag, so what one turned on the other turns off.
    e.knobMenuChosen (e.rabidKnob, Editor::focusItem); // the Squirrel's knobs offer it too
    EXPECT_FALSE (session.taming().focus);
    EXPECT_TRUE (e.squirrelArea().contains (e.paceKnob.slider.getBounds().getCentre()));
    EXPECT_TRUE (e.squirrelArea().contains (e.seedLabel.getBounds().getCentre()));
}

TEST (EditorActions, ARightClickOpensAMenuAndNeverMovesOrFlips)
{
    EditorFixture f;
    auto& e = *f.editor;
    e.setVisible (true);
    int menus = 0;
    auto& knob = e.stageKnobs[1];
    // Replacing the handler lets the test count the requests, and no real popup opens.
    knob.slider.onMenu = [&menus] { ++menus; };
    const double value = knob.slider.getValue();
    knob.slider.mouseDown (rightClickAt (knob.slider));
    knob.slider.mouseDrag (rightClickAt (knob.slider));
    knob.slider.mouseUp (rightClickAt (knob.slider));
    // The whole press, drag and release asks for one menu, not one per event.
    EXPECT_EQ (menus, 1);
    EXPECT_EQ (knob.slider.getValue(), value);

    for (auto* button : { &e.stageToggles[2], &e.squirrelToggle })
    {
        button->onMenu = [&menus] { ++menus; };
        const bool state = button->getToggleState();
        button->mouseDown (rightClickAt (*button));
        button->mouseUp (rightClickAt (*button));
        // Compared after the release as well as the press, since a button normally flips when the
        // mouse goes up.
        EXPECT_EQ (button->getToggleState(), state) << button->getTitle();
    }
    e.stageTitles[2].onMenu = [&menus] { ++menus; };
    e.stageTitles[2].mouseDown (rightClickAt (e.stageTitles[2]));
    EXPECT_EQ (raw (f.processor, "con"), 0.0f) << "a right-click on a title does not switch the stage";
    // One from the knob, two from the toggles and one from the title. A running total also catches
    // a control that asked twice.
    EXPECT_EQ (menus, 4);
    EXPECT_FALSE (f.processor.sessionModel().isModified());
}
