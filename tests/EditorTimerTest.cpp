/*
 * Checks what the editor shows after its periodic update. Each test builds a processor with its
 * editor, changes parameters or processor state, calls timerCallback by hand and then reads the
 * widgets: texts, colours, toggle states and component properties. No test waits for a real timer,
 * so the number of ticks is under its control. Steps within a test build on the state left by
 * earlier ones, so their order matters, while every test starts from a new fixture.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace molvane::test;

namespace
{
// Returns -1 when the property is absent, so the tests can read any negative result as "no
// marker".
double markerOf (juce::Slider& slider)
{
    const auto* v = slider.getProperties().getVarPointer ("sqPos");
    return v != nullptr ? (double) *v : -1.0;
}

void ticks (Editor& e, int count)
{
    for (int i = 0; i < count; ++i)
        e.timerCallback();
}
} // namespace

TEST (EditorTimer, SyncedKnobsSwitchToTheirBeatDivisionWithinOneTick)
{
    EditorFixture f;
    auto& e = *f.editor;
    struct Row { const char* sync; Editor::Knob* knob; const char* caption; double freeMax; };
    const Row rows[] {
        { IDs::gsync, &e.stageKnobs[0], "SIZE", 1.0 },
        { IDs::wsync, &e.stageKnobs[4], "RATE", 1.0 },
        { IDs::sqsync, &e.paceKnob, "PACE", 8.0 },
    };
    for (const auto& row : rows)
    {
        setPlain (f.processor, row.sync, 1.0f);
        e.timerCallback();
        EXPECT_EQ (row.knob->label.getText(), "BEAT") << row.sync;
        EXPECT_EQ (row.knob->slider.getMaximum(), 7.0) << row.sync << ": bound to the eight divisions";

        // Switching back must restore both the caption and the free range, which ends at 8 for
        // PACE and at 1 for the other two.
        setPlain (f.processor, row.sync, 0.0f);
        e.timerCallback();
        EXPECT_EQ (row.knob->label.getText(), row.caption) << row.sync;
        EXPECT_EQ (row.knob->slider.getMaximum(), row.freeMax) << row.sync;
    }
}

TEST (EditorTimer, TempoIsLitOnlyWhileAllThreeSyncsAreOn)
{
    EditorFixture f;
    const char* syncs[] { IDs::gsync, IDs::wsync, IDs::sqsync };
    for (int on = 0; on <= 3; ++on)
    {
        // Turns on the first `on` syncs: at on = 2, gsync and wsync are on and sqsync is off,
        // which must leave the toggle unlit.
        for (int i = 0; i < 3; ++i)
            setPlain (f.processor, syncs[i], i < on ? 1.0f : 0.0f);
        f.editor->timerCallback();
        EXPECT_EQ (f.editor->tempoToggle.getToggleState(), on == 3) << on << " syncs on";
    }
}

TEST (EditorTimer, TheSceneNearestTheMorphIsLit)
{
    EditorFixture f;
    // The halfway values fix how ties go, to the even scene: 0.5 lights 0, 1.5 lights 2 and 2.5
    // lights 2. Rounding halves up would fail at 0.5 and 2.5.
    const std::pair<float, int> cases[] { { 0.0f, 0 }, { 0.5f, 0 }, { 0.51f, 1 }, { 1.5f, 2 }, { 2.5f, 2 }, { 2.6f, 3 }, { 3.0f, 3 } };
    for (const auto& [morph, lit] : cases)
    {
        // Writes the raw value directly, without notifying listeners, so the tick itself has to
        // pick the change up.
        f.processor.parameters().getRawParameterValue (IDs::morph)->store (morph);
        f.editor->timerCallback();
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (f.editor->sceneButtons[(size_t) k].getToggleState(), k == lit) << "morph " << morph << " button " << k;
    }
}

TEST (EditorTimer, SeedCodeIsFourOrMoreUpperCaseHexDigits)
{
    EditorFixture f;
    // 21676 is 0x54AC. The 10 and the 0 show that short codes are padded with zeros to four
    // digits.
    const std::pair<float, const char*> cases[] { { 21676.0f, "TINDREL-54AC" }, { 10.0f, "TINDREL-000A" },
                                                  { 0.0f, "TINDREL-0000" }, { 65535.0f, "TINDREL-FFFF" } };
    for (const auto& [seed, text] : cases)
    {
        setPlain (f.processor, IDs::sqseed, seed);
        f.editor->timerCallback();
        EXPECT_EQ (f.editor->seedLabel.getText(), text);
    }
    // 0.021 * 680 is 14.28, above the floor of 11, so the scaled height is the one expected here.
    EXPECT_FLOAT_EQ (f.editor->seedLabel.getFont().getHeight(), juce::jmax (0.021f * 680.0f, 11.0f));
}

TEST (EditorTimer, SquirrelMarkersFollowTheOffsetsOnlyWhileItIsOn)
{
    EditorFixture f;
    auto& e = *f.editor;
    setPlain (f.processor, "crate", 0.3f);
    rig (f.processor).squirrel().setOffset (2, 1, 0.2f, 0.0f);   // Crush RATE
    rig (f.processor).squirrel().setOffset (0, 0, 0.2f, 0.0f);   // Granule SIZE
    rig (f.processor).squirrel().setOffset (0, 1, 0.002f, 0.0f); // Granule SCAN: inside the dead zone

    // The offsets set above stay in place, so only the switch can be what hides the markers.
    setPlain (f.processor, IDs::sqon, 0.0f);
    ticks (e, 10);
    for (auto& knob : e.stageKnobs)
        EXPECT_LT (markerOf (knob.slider), 0.0) << "no marker with the Squirrel off";

    setPlain (f.processor, IDs::sqon, 1.0f);
    ticks (e, 20);
    // Knobs lie four to a stage, so stage 2, control 1 is index 9, the one given an offset of 0.2
    // above.
    auto& rate = e.stageKnobs[2 * 4 + 1].slider;
    EXPECT_NEAR (markerOf (rate), rate.getValue() + 0.2, 0.01);
    EXPECT_GE (markerOf (e.stageKnobs[0].slider), 0.0);
    EXPECT_LT (markerOf (e.stageKnobs[1].slider), 0.0) << "offset within the dead zone";
    EXPECT_LT (markerOf (e.stageKnobs[3].slider), 0.0) << "mix knobs never show the Squirrel";

    // A knob bound to a beat division never shows a marker; its neighbours still do.
    rig (f.processor).squirrel().setOffset (0, 2, -0.3f, 0.0f);
    // Binds knob 0 to the divisions while its offset of 0.2 still stands. Knob 2 has just been
    // given an offset of its own and serves as the neighbour that must keep its marker.
    setPlain (f.processor, IDs::gsync, 1.0f);
    ticks (e, 20);
    EXPECT_LT (markerOf (e.stageKnobs[0].slider), 0.0);
    EXPECT_GE (markerOf (e.stageKnobs[2].slider), 0.0);

    setPlain (f.processor, IDs::sqon, 0.0f);
    e.timerCallback();
    EXPECT_LT (markerOf (rate), 0.0) << "gone on the first tick after the Squirrel stops";
}

TEST (EditorTimer, TitlesOfStagesThatAreOffAreDimmed)
{
    EditorFixture f;
    const auto dimmed = molvane::dimmedText;
    // Read before the test runs a tick, so building the editor must already have coloured the
    // titles.
    EXPECT_EQ (f.editor->stageTitles[0].findColour (juce::Label::textColourId), molvane::gold);
    EXPECT_EQ (f.editor->stageTitles[1].findColour (juce::Label::textColourId), dimmed);
    setPlain (f.processor, "won", 1.0f);
    f.editor->timerCallback();
    EXPECT_EQ (f.editor->stageTitles[1].findColour (juce::Label::textColourId), molvane::gold);
}

TEST (EditorTimer, HopsFlashAndTheFlashFades)
{
    EditorFixture f;
    auto& display = f.editor->routeDisplay;
    EXPECT_FLOAT_EQ (display.hopFlash, 0.86f) << "the first tick of a new editor flashes";

    // The route stays the same, so the flash has to follow the hop itself and not a change in the
    // order of stages.
    rig (f.processor).squirrel().hop (0.0f, rig (f.processor).routing()); // a hop that moves no stage
    f.editor->timerCallback();
    EXPECT_FLOAT_EQ (display.hopFlash, 0.86f);
    // With a factor of 0.86 per tick, the flash is now 0.86 to the 16th power, about 0.09. One
    // tick fewer would leave 0.104 and one more 0.077, both outside the bounds below.
    ticks (*f.editor, 15);
    EXPECT_LT (display.hopFlash, 0.1f);
    EXPECT_GT (display.hopFlash, 0.08f);
}

TEST (EditorTimer, SquirrelGlowAndPhaseAdvance)
{
    EditorFixture f;
    auto& display = f.editor->routeDisplay;
    setPlain (f.processor, IDs::sqpace, 2.0f);
    const double phase = display.squirrelPhase;
    const float glow = display.squirrelGlow;
    f.editor->timerCallback();
    // At pace 2 one tick advances the phase by 0.054, and the glow covers a tenth of its remaining
    // distance to 1.
    EXPECT_NEAR (display.squirrelPhase - phase, 2.0 * 0.06 * 0.45, 1e-6);
    EXPECT_NEAR (display.squirrelGlow, glow + (1.0f - glow) * 0.1f, 1e-6f);

    // Another step of 0.054 would reach 1.053, so the phase must wrap round to stay in the range
    // from 0 up to but not including 1.
    display.squirrelPhase = 0.999;
    f.editor->timerCallback();
    EXPECT_LT (display.squirrelPhase, 1.0);
    EXPECT_GE (display.squirrelPhase, 0.0);
}

TEST (EditorTimer, OutsideProgramChangesMoveThePresetBoxSilently)
{
    EditorFixture f;
    int callbacks = 0;
    // Takes the place of any handler already on the box and counts notifications, as the tick
    // should move the selection without sending one.
    f.editor->presetBox.onChange = [&] { ++callbacks; };
    f.processor.setCurrentProgram (9);
    f.editor->timerCallback();
    // Programs count from 0 but item ids from 1, because a ComboBox uses id 0 for no selection.
    EXPECT_EQ (f.editor->presetBox.getSelectedId(), 10);
    EXPECT_EQ (callbacks, 0);
}

TEST (EditorTimer, StoredScenesAreMarkedAStoreFlashesAndARecallIsActiveUntilAnEdit)
{
    EditorFixture f;
    auto& e = *f.editor;
    // Joins the four buttons into one string, with a button's letter where the property is true
    // and a dash where it is false or not set. "-B-D" means that the second and fourth are marked.
    const auto marks = [&e] (const char* property)
    {
        juce::String shown;
        for (auto& b : e.sceneButtons)
            shown << ((bool) b.getProperties()[property] ? b.getButtonText() : "-");
        return shown;
    };

    f.processor.captureScene (1); // stored from elsewhere: shown on the next tick
    e.timerCallback();
    EXPECT_EQ (marks ("stored"), "-B--");

    {
        // Shift makes the click store the scene instead of recalling it. The scope must end before
        // the plain click on button 1 below, or that would store as well.
        ModifierKeysHeld held (juce::ModifierKeys::shiftModifier);
        e.sceneButtons[3].onClick();
    }
    // No tick runs between the click and this check, so the click itself must update the marks.
    EXPECT_EQ (marks ("stored"), "-B-D");
    EXPECT_GT ((double) e.sceneButtons[3].getProperties()["flash"], 0.5);
    ticks (e, 8); // half a second
    EXPECT_EQ ((double) e.sceneButtons[3].getProperties()["flash"], 0.0) << "the flash is brief";

    e.sceneButtons[1].onClick();
    EXPECT_EQ (marks ("active"), "-B--");
    ticks (e, 3);
    EXPECT_EQ (marks ("active"), "-B--") << "the morph applying the scene is no edit";
    // A key press moves the slider as a user would, unlike the parameter changes made by the
    // recall, and must clear the active mark without waiting for a tick.
    e.stageKnobs[0].slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (marks ("active"), "----");
}
