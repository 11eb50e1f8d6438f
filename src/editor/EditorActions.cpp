// The user's edits: the frame every one of them runs in, the controls whose clicks do more than
// edit one parameter (stage titles, new seed, tempo, scene buttons, the preset box), the
// right-click menus and typed values. Each parameter write is one complete change gesture, so a
// host that records automation records it as the user's move.

#include "PluginEditor.h"

#include "core/ParameterGesture.h"
#include "core/PluginProcessor.h"
#include "parameters/ValueText.h"

using Editor = MolvaneTindrelAudioProcessorEditor;

namespace
{
const juce::String typeValueText = juce::String::fromUTF8 ("Type a value\xe2\x80\xa6");
} // namespace

void Editor::editStarted()
{
    if (editDepth++ == 0)
    {
        pendingMarks = {};
        processorRef.editHistory().beginEdit();
    }
}

void Editor::editFinished()
{
    editFinished (Marks {});
}

void Editor::editFinished (Marks marks)
{
    pendingMarks = marks;
    if (editDepth > 0 && --editDepth > 0)
        return;

    auto& session = processorRef.sessionModel();
    session.setModified (pendingMarks.modified);
    session.setActiveScene (pendingMarks.activeScene);
    // The step closes with the marks it leaves, so an undo brings back the ones before it.
    processorRef.editHistory().endEdit();
    updatePresetName();
    updateSceneMarks();
    updateHistoryButtons();
}

bool Editor::undoClicked()
{
    if (editDepth > 0 || ! processorRef.editHistory().undo())
        return false;
    updatePresetName();
    updateSceneMarks();
    updateHistoryButtons();
    return true;
}

bool Editor::redoClicked()
{
    if (editDepth > 0 || ! processorRef.editHistory().redo())
        return false;
    updatePresetName();
    updateSceneMarks();
    updateHistoryButtons();
    return true;
}

bool Editor::keyPressed (const juce::KeyPress& key)
{
    // Reaches the window when no control took the key (a knob leaves modified keys alone).
    const auto mods = key.getModifiers();
    if (! mods.isCommandDown() || mods.isAltDown())
        return false;
    const int code = key.getKeyCode();
    const bool z = code == 'Z' || code == 'z', y = code == 'Y' || code == 'y';
    if (z && ! mods.isShiftDown())
        return undoClicked() || true;
    if ((z && mods.isShiftDown()) || (y && ! mods.isShiftDown()))
        return redoClicked() || true;
    return false;
}

void Editor::stageTitleClicked (int stage)
{
    // The switch's own click: its binding makes the edit.
    auto& toggle = stageToggles[(size_t) stage];
    toggle.setToggleState (! toggle.getToggleState(), juce::sendNotification);
}

void Editor::newSeedClicked()
{
    auto* seed = processorRef.parameters().getParameter (IDs::sqseed);
    if (seed == nullptr)
        return;

    juce::Random random;
    random.setSeedRandomly();
    editStarted();
    setAsOneGesture (*seed, random.nextFloat());
    editFinished();
}

void Editor::tempoClicked()
{
    const float value = tempoToggle.getToggleState() ? 1.0f : 0.0f;
    editStarted();
    for (auto* id : { IDs::gsync, IDs::wsync, IDs::sqsync })
        if (auto* p = processorRef.parameters().getParameter (id))
            setAsOneGesture (*p, value);
    editFinished();
}

void Editor::sceneClicked (int scene)
{
    editStarted();
    // Any modifier stores the current sound into the scene instead of recalling it.
    if (juce::ModifierKeys::getCurrentModifiers().isAnyModifierKeyDown())
    {
        processorRef.captureScene (scene);
        sceneFlash[(size_t) scene] = 1.0f;
        editFinished();
        return;
    }

    if (auto* morph = processorRef.parameters().getParameter (IDs::morph))
        setAsOneGesture (*morph, morph->convertTo0to1 ((float) scene));
    processorRef.forceNextMorph(); // the next morph tick applies the scene in full
    editFinished ({ true, scene });
}

void Editor::presetChosen()
{
    const int id = presetBox.getSelectedId();
    if (id < 1 || id == processorRef.getCurrentProgram() + 1)
        return;
    editStarted();
    processorRef.setCurrentProgram (id - 1);
    editFinished ({ false, -1 }); // the preset as it is: nothing edited yet
}

void Editor::showMenu (juce::PopupMenu menu, juce::Component& target, std::function<void (int)> chosen)
{
    menu.setLookAndFeel (&lnf);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target).withMousePosition(),
                        [safe = juce::Component::SafePointer<Editor> (this), chosen = std::move (chosen)] (int item)
                        {
                            if (safe != nullptr && item != 0)
                                chosen (item);
                        });
}

juce::PopupMenu Editor::knobMenu (const Knob& k) const
{
    juce::PopupMenu menu;
    menu.addItem (typeValueItem, typeValueText);
    if (k.lockable())
        menu.addItem (lockItem, "Lock from the Squirrel", true,
                      processorRef.sessionModel().taming().isLocked (k.stage, k.main));
    if (&k == &paceKnob || &k == &rabidKnob)
        menu.addItem (focusItem, "Focus on stages that are on", true, processorRef.sessionModel().taming().focus);
    return menu;
}

juce::PopupMenu Editor::stageMenu (int stage) const
{
    juce::PopupMenu menu;
    menu.addItem (pinItem, "Pin stage", true, processorRef.sessionModel().taming().isPinned (stage));
    return menu;
}

juce::PopupMenu Editor::squirrelMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (focusItem, "Focus on stages that are on", true, processorRef.sessionModel().taming().focus);
    return menu;
}

void Editor::knobMenuChosen (Knob& k, int item)
{
    auto& session = processorRef.sessionModel();
    if (item == typeValueItem)
    {
        showValueField (k);
    }
    else if (item == lockItem && k.lockable())
    {
        editStarted();
        session.setLocked (k.stage, k.main, ! session.taming().isLocked (k.stage, k.main));
        editFinished();
        updateTamingMarks();
    }
    else if (item == focusItem)
    {
        squirrelMenuChosen (item);
    }
}

void Editor::stageMenuChosen (int stage, int item)
{
    if (item != pinItem || stage < 0 || stage >= (int) stageTitles.size())
        return;
    auto& session = processorRef.sessionModel();
    editStarted();
    session.setPinned (stage, ! session.taming().isPinned (stage));
    editFinished();
    updateTamingMarks();
}

void Editor::squirrelMenuChosen (int item)
{
    if (item != focusItem)
        return;
    auto& session = processorRef.sessionModel();
    editStarted();
    session.setFocus (! session.taming().focus);
    editFinished();
}

void Editor::showValueField (Knob& k)
{
    if (k.row == nullptr)
        return;
    valueFieldKnob = &k;
    const auto knob = k.slider.getBounds();
    const int height = juce::jmax (18, juce::roundToInt (0.032f * (float) getHeight()));
    const int width = juce::jmax (knob.getWidth() + 16, juce::roundToInt (0.09f * (float) getWidth()));
    valueField.setFont (molvane::labelFont ((float) height * 0.62f));
    valueField.setBounds (juce::Rectangle<int> (width, height).withCentre (knob.getCentre()).constrainedWithin (getLocalBounds()));
    valueField.setText (k.slider.getTextFromValue (k.slider.getValue()), juce::dontSendNotification);
    valueField.setTooltip (juce::String ("Type a value for ") + k.row->name + ", then Return; Escape leaves it as it is");
    valueField.setColour (juce::TextEditor::outlineColourId, molvane::amberDim);
    valueField.setVisible (true);
    valueField.toFront (false);
    valueField.grabKeyboardFocus();
    valueField.selectAll();
}

bool Editor::enterTypedValue (Knob& k, const juce::String& text)
{
    if (k.row == nullptr)
        return false;
    // The reader of every typed value (the host's and the renderer's): a text that is no value of
    // this parameter is refused and nothing changes.
    const auto plain = molvane::params::readPlainValue (*k.row, text);
    if (! plain)
    {
        valueField.setColour (juce::TextEditor::outlineColourId, molvane::squirrel);
        valueField.setTooltip (juce::String ("Not a value for ") + k.row->name + ": " + text.trim());
        return false;
    }

    // One edit and one gesture, as a drag of the knob would be.
    juce::Slider::ScopedDragNotification drag (k.slider);
    k.slider.setValue (*plain, juce::sendNotificationSync);
    return true;
}

void Editor::closeValueField (bool backToKnob)
{
    if (valueFieldKnob == nullptr)
        return;
    auto* knob = std::exchange (valueFieldKnob, nullptr);
    valueField.setVisible (false);
    if (backToKnob && knob->slider.isShowing())
        knob->slider.grabKeyboardFocus();
}
