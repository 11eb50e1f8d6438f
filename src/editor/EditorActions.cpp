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
// These labels hold bytes beyond ASCII, so they go through fromUTF8; String's plain char
// constructor does not read its text as UTF-8.
const juce::String typeValueText = juce::String::fromUTF8 ("Type a value\xe2\x80\xa6");
const juce::String saveAsText = juce::String::fromUTF8 ("Save as user preset\xe2\x80\xa6");
const juce::String renameText = juce::String::fromUTF8 ("Rename\xe2\x80\xa6");
const juce::String deleteText = juce::String::fromUTF8 ("Delete\xe2\x80\xa6");
const juce::String importText = juce::String::fromUTF8 ("Import\xe2\x80\xa6");
const juce::String exportText = juce::String::fromUTF8 ("Export\xe2\x80\xa6");
} // namespace

// Edits can nest. Only the outermost start clears the pending marks and opens a history step, so a
// compound action becomes a single undo. Each start needs one matching editFinished, or the step
// stays open and undo, redo and preset stepping keep refusing.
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

// Each call overwrites the pending marks, so with nested edits the outermost finish, being the
// last, decides what the session shows. Inner finishes stop after counting down: with a depth of 2
// the first call leaves 1 and returns, and the second reaches 0 and closes the step.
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
    // A new edit can leave nothing to redo. The names waiting for a redo then belong to steps that
    // no longer exist, and would be matched against later, unrelated ones if they stayed.
    if (! processorRef.editHistory().canRedo())
        presetNameRedo.clear();
    updatePresetName();
    updateSceneMarks();
    updateHistoryButtons();
}

// Refused while an edit is open, as its step is not complete yet. The history goes first because
// presetNameAfterUndo compares against the seed that the undo has just brought back.
bool Editor::undoClicked()
{
    if (editDepth > 0 || ! processorRef.editHistory().undo())
        return false;
    presetNameAfterUndo (true);
    updatePresetName();
    updateSceneMarks();
    updateHistoryButtons();
    return true;
}

bool Editor::redoClicked()
{
    if (editDepth > 0 || ! processorRef.editHistory().redo())
        return false;
    presetNameAfterUndo (false);
    updatePresetName();
    updateSceneMarks();
    updateHistoryButtons();
    return true;
}

// The seed as the normalised 0 to 1 value, the form in which choosePreset records it, so the two
// can be compared exactly. Without the parameter it is 0.
float Editor::currentSeed() const
{
    auto* seed = processorRef.parameters().getParameter (IDs::sqseed);
    return seed != nullptr ? seed->getValue() : 0.0f;
}

// Moves the user preset's name along with the sound, using two stacks of picks filled by
// choosePreset. Each step holds the name before, the name after and the seed the pick left. Say a
// pick went from "Bass" to "Pad" and left seed 0.7. Undoing a later knob move keeps 0.7, so "Pad"
// stays; undoing the pick itself brings back 0.2, so the name returns to "Bass" and the step moves
// to the redo stack. Redo makes the same test the other way round.
void Editor::presetNameAfterUndo (bool undoing)
{
    auto& from = undoing ? presetNameUndo : presetNameRedo;
    auto& to = undoing ? presetNameRedo : presetNameUndo;
    if (from.empty())
        return;
    const auto& step = from.back();
    const bool soundIsTheStepsAfter = currentSeed() == step.seed;
    // Undoing: the pick is taken back when the seed it left is gone. Redoing: it is made again
    // when that seed is back.
    const auto& expected = undoing ? step.after : step.before;
    if (presetBrowser.currentUserName() != expected || soundIsTheStepsAfter == undoing)
        return;
    auto& session = processorRef.sessionModel();
    // The modified mark is read before the name is set and written back after, so changing the
    // name cannot alter the mark that came with the undo or redo.
    const bool modified = session.isModified();
    session.setUserPreset (undoing ? step.before : step.after);
    session.setModified (modified);
    // step refers to the last element of from, so it must be copied to the other stack before
    // pop_back destroys it.
    to.push_back (step);
    from.pop_back();
}

bool Editor::keyPressed (const juce::KeyPress& key)
{
    // Reaches the window when no control took the key (a knob leaves modified keys alone).
    const auto mods = key.getModifiers();
    // The command modifier is Cmd on macOS and Ctrl elsewhere. Combinations with Alt are left to
    // others.
    if (! mods.isCommandDown() || mods.isAltDown())
        return false;
    const int code = key.getKeyCode();
    const bool z = code == 'Z' || code == 'z', y = code == 'Y' || code == 'y';
    // The "|| true" reports the key as used even when there was nothing to undo, so the shortcut
    // is not passed on. Command+Z undoes; Command+Shift+Z and Command+Y redo.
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

    // nextFloat gives a value from 0 up to but not including 1, which already fits the normalised
    // range that setAsOneGesture is given, so no conversion is needed.
    juce::Random random;
    random.setSeedRandomly();
    editStarted();
    setAsOneGesture (*seed, random.nextFloat());
    editFinished();
}

// One switch drives three sync parameters. Each gets its own gesture, but the shared edit makes
// them a single undo step.
void Editor::tempoClicked()
{
    const float value = tempoToggle.getToggleState() ? 1.0f : 0.0f;
    editStarted();
    for (auto* id : { IDs::gsync, IDs::wsync, IDs::sqsync })
        if (auto* p = processorRef.parameters().getParameter (id))
            setAsOneGesture (*p, value);
    editFinished();
}

// Two actions share the button, and both run inside one edit. Storing writes the scene and leaves
// the morph where it is; recalling moves the morph to the scene and marks that scene as active.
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

    // The morph's plain value is the scene's index, so it has to be normalised before it is
    // written.
    if (auto* morph = processorRef.parameters().getParameter (IDs::morph))
        setAsOneGesture (*morph, morph->convertTo0to1 ((float) scene));
    processorRef.forceNextMorph(); // the next morph tick applies the scene in full
    editFinished ({ true, scene });
}

// The box's item ids tell what was picked: below 1 is no selection, from saveAction up are the
// menu's actions, and the rest are presets.
void Editor::presetChosen()
{
    const int id = presetBox.getSelectedId();
    if (id < 1)
        return;
    // The menu's actions leave the selector showing the current preset.
    if (id >= molvane::PresetBrowser::saveAction)
    {
        // -1 matches no preset, so updatePresetName writes the box again instead of leaving it on
        // the action's label. This comes before the action runs because the dialogs answer later,
        // and a cancelled one does not touch the box again.
        presetShown.id = -1;
        updatePresetName();
        switch (id)
        {
            case molvane::PresetBrowser::saveAction: savePresetAsked(); break;
            case molvane::PresetBrowser::renameAction: renamePresetAsked(); break;
            case molvane::PresetBrowser::deleteAction: deletePresetAsked(); break;
            case molvane::PresetBrowser::importAction: importPresetAsked(); break;
            case molvane::PresetBrowser::exportAction: exportPresetAsked(); break;
            default: break;
        }
        return;
    }
    // Only factory presets stop here. Picking the current user preset again goes on and loads it
    // once more.
    if (id == presetBrowser.currentId() && presetBrowser.isFactoryId (id))
        return; // the factory preset in use: choosing it again keeps its edits
    choosePreset (id);
}

// The common path for the box and for stepping. It loads the preset as one edit, records a change
// of user preset name for undo, then rebuilds the list and reports a failure. Returns whether the
// preset was loaded.
bool Editor::choosePreset (int id)
{
    const auto nameBefore = presetBrowser.currentUserName();
    editStarted();
    const auto result = presetBrowser.choose (id);
    // The preset as it is: nothing edited yet. A refusal changed nothing, marks included.
    if (result.ok())
    {
        if (const auto nameAfter = presetBrowser.currentUserName(); nameAfter != nameBefore)
        {
            // The seed is read after the load, so it is the one the new preset left;
            // presetNameAfterUndo relies on that to recognise this step.
            presetNameUndo.push_back ({ nameBefore, nameAfter, currentSeed() });
            // The history keeps at most maxSteps steps, so no more names than that can be needed;
            // the oldest goes first.
            if (presetNameUndo.size() > (size_t) EditHistory::maxSteps)
                presetNameUndo.erase (presetNameUndo.begin());
        }
        // Not modified, and no scene active.
        editFinished ({ false, -1 });
    }
    else
        editFinished ({ processorRef.sessionModel().isModified(), processorRef.sessionModel().activeScene() });
    rebuildPresetItems();
    return showPresetResult (result);
}

// neighbour gives 0 when there is no preset to step to. Stepping waits while an edit is open, so a
// load never becomes part of, say, a knob drag.
void Editor::stepPreset (int delta)
{
    if (editDepth > 0)
        return;
    if (const int id = presetBrowser.neighbour (delta); id != 0)
        choosePreset (id);
}

// Fills the box from the browser's current lists. Factory preset i has id i + 1, since 0 means
// "nothing selected" to the box, and user preset i has firstUserId + i. The ids are positions, so
// they hold only until the user list changes; the actions that change it call this again.
void Editor::rebuildPresetItems()
{
    using B = molvane::PresetBrowser;
    // Without a notification, because clearing also drops the selection and must not arrive as a
    // choice.
    presetBox.clear (juce::dontSendNotification);
    presetBox.addSectionHeading ("Factory");
    for (int i = 0; i < presetBrowser.numFactory(); ++i)
        presetBox.addItem (presetBrowser.nameOf (i + 1), i + 1);
    presetBox.addSectionHeading ("User");
    const auto& users = presetBrowser.userPresets();
    for (size_t i = 0; i < users.size(); ++i)
        presetBox.addItem (users[i].name, B::firstUserId + (int) i);
    if (users.empty())
    {
        // A disabled entry keeps the User heading from standing over nothing, and cannot be
        // picked.
        presetBox.addItem ("(none saved yet)", B::placeholderItem);
        presetBox.setItemEnabled (B::placeholderItem, false);
    }
    presetBox.addSeparator();
    // Rename and delete act on the current user preset, so they are greyed out while a factory
    // preset is in use.
    const bool onUserPreset = presetBrowser.currentId() >= B::firstUserId;
    presetBox.addItem (saveAsText, B::saveAction);
    presetBox.addItem (renameText, B::renameAction);
    presetBox.setItemEnabled (B::renameAction, onUserPreset);
    presetBox.addItem (deleteText, B::deleteAction);
    presetBox.setItemEnabled (B::deleteAction, onUserPreset);
    presetBox.addItem (importText, B::importAction);
    presetBox.addItem (exportText, B::exportAction);
    presetShown.id = -1; // the names and the marker are written again
    updatePresetName();
}

// Passes a failure to tellUser, when one is set, and returns whether the operation succeeded, so
// callers can return its result directly.
bool Editor::showPresetResult (const molvane::presets::Result& result)
{
    if (result.ok())
        return true;
    if (tellUser)
        tellUser (molvane::PresetBrowser::messageFor (result));
    return false;
}

void Editor::savePresetAsked()
{
    const auto current = presetBrowser.currentUserName();
    askForName ("Save as user preset", "A name for the current sound:", "Save", current,
                [this] (const juce::String& name) { saveUserPreset (name, false); });
}

// The dialog's first try comes with overwrite off. If the name is taken the user is asked, and
// agreeing calls this again with overwrite on; declining leaves the old preset as it is. With no
// askUser set, a taken name falls through and is reported like other failures.
void Editor::saveUserPreset (const juce::String& name, bool overwrite)
{
    const auto saved = presetBrowser.saveAs (name, overwrite);
    if (saved.outcome == molvane::presets::Outcome::exists && askUser)
    {
        // The question is answered later, when the editor may already be closed, hence the
        // SafePointer. The name is shown cleaned, as the library keeps it.
        askUser ("A preset named '" + molvane::presets::cleanName (name) + "' already exists. Replace it?", "Replace",
                 [safe = juce::Component::SafePointer<Editor> (this), name]
                 {
                     if (safe != nullptr)
                         safe->saveUserPreset (name, true);
                 });
        return;
    }
    if (saved.ok())
    {
        // The sound is unchanged: only the marks move, so no step of the history.
        editStarted();
        editFinished ({ false, -1 });
    }
    rebuildPresetItems();
    showPresetResult (saved);
}

void Editor::renamePresetAsked()
{
    const auto current = presetBrowser.currentUserName();
    // The callback can hold a bare this because askForName checks that the editor still exists
    // before calling it.
    askForName ("Rename preset", "A new name for '" + current + "':", "Rename", current,
                [this] (const juce::String& name)
                {
                    const auto renamed = presetBrowser.renameCurrent (name);
                    rebuildPresetItems();
                    showPresetResult (renamed);
                });
}

void Editor::deletePresetAsked()
{
    const auto current = presetBrowser.currentUserName();
    // With no way to ask for confirmation, nothing is deleted.
    if (current.isEmpty() || ! askUser)
        return;
    askUser ("Delete the preset '" + current + "'? The sound stays as it is.", "Delete",
             [safe = juce::Component::SafePointer<Editor> (this)]
             {
                 if (safe == nullptr)
                     return;
                 const auto removed = safe->presetBrowser.removeCurrent();
                 safe->rebuildPresetItems();
                 safe->showPresetResult (removed);
             });
}

void Editor::importPresetAsked()
{
    const auto pattern = juce::String ("*") + molvane::presets::fileExtension;
    // The chooser is a member because it has to outlive this call: launchAsync returns at once,
    // and destroying the chooser would close its window.
    fileChooser = std::make_unique<juce::FileChooser> ("Import a preset", juce::File::getSpecialLocation (juce::File::userHomeDirectory), pattern);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe = juce::Component::SafePointer<Editor> (this)] (const juce::FileChooser& chooser)
                              {
                                  const auto file = chooser.getResult();
                                  // A cancelled chooser gives an empty File.
                                  if (safe == nullptr || file == juce::File())
                                      return;
                                  const auto imported = safe->presetBrowser.importFrom (file);
                                  safe->rebuildPresetItems();
                                  safe->showPresetResult (imported);
                              });
}

void Editor::exportPresetAsked()
{
    // The suggested file name comes from the user preset in use, or from the current program when
    // there is none. fileNameFor replaces characters that a file name should not hold.
    auto name = presetBrowser.currentUserName();
    if (name.isEmpty())
        name = processorRef.getProgramName (processorRef.getCurrentProgram());
    const auto suggested = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                               .getChildFile (molvane::presets::fileNameFor (name) + molvane::presets::fileExtension);
    fileChooser = std::make_unique<juce::FileChooser> ("Export the preset", suggested, juce::String ("*") + molvane::presets::fileExtension);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [safe = juce::Component::SafePointer<Editor> (this)] (const juce::FileChooser& chooser)
                              {
                                  auto file = chooser.getResult();
                                  if (safe == nullptr || file == juce::File())
                                      return;
                                  if (! file.hasFileExtension (molvane::presets::fileExtension))
                                      file = file.withFileExtension (molvane::presets::fileExtension);
                                  safe->showPresetResult (safe->presetBrowser.exportCurrent (file));
                              });
}

// Shows a one-line dialog and calls chosen with the text only if it was confirmed. Return gives 1
// and Escape gives 0. The final false tells JUCE not to delete the window when it closes, as
// presetDialog owns it; the window is therefore only hidden and lives on until the next dialog
// replaces it.
void Editor::askForName (const juce::String& title, const juce::String& prompt, const juce::String& confirm,
                         const juce::String& initial, std::function<void (const juce::String&)> chosen)
{
    presetDialog = std::make_unique<juce::AlertWindow> (title, prompt, juce::MessageBoxIconType::NoIcon, this);
    presetDialog->addTextEditor ("name", initial);
    presetDialog->addButton (confirm, 1, juce::KeyPress (juce::KeyPress::returnKey));
    presetDialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    presetDialog->enterModalState (true, juce::ModalCallbackFunction::create (
                                             [safe = juce::Component::SafePointer<Editor> (this), chosen = std::move (chosen)] (int button)
                                             {
                                                 if (safe == nullptr || safe->presetDialog == nullptr)
                                                     return;
                                                 // Copied out before chosen runs, so the name does
                                                 // not depend on the window any longer.
                                                 const auto name = safe->presetDialog->getTextEditorContents ("name");
                                                 safe->presetDialog->setVisible (false);
                                                 if (button == 1)
                                                     chosen (name);
                                             }),
                                   false);
}

void Editor::showMenu (juce::PopupMenu menu, juce::Component& target, std::function<void (int)> chosen)
{
    menu.setLookAndFeel (&lnf);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target).withMousePosition(),
                        [safe = juce::Component::SafePointer<Editor> (this), chosen = std::move (chosen)] (int item)
                        {
                            // Item 0 means the menu was dismissed without a choice. The editor may
                            // also have closed while the menu was open.
                            if (safe != nullptr && item != 0)
                                chosen (item);
                        });
}

// Builds the menu afresh for each click, so the ticks show the taming as it is now. The focus
// entry appears on two knobs only, which are recognised by address and not by their contents.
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

// Uses the same item id as the knobs' focus entry, which lets knobMenuChosen pass that choice on
// to squirrelMenuChosen.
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
        // Opening the field is not an edit yet, so no edit is started here; enterTypedValue makes
        // one once a value is accepted.
        showValueField (k);
    }
    else if (item == lockItem && k.lockable())
    {
        editStarted();
        // The new state is the opposite of the current one, read now and not when the menu was
        // built.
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
    // The stage is used as an index, so one outside the titles is ignored along with other menu
    // items.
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

// One text field serves all the knobs; valueFieldKnob remembers whose value it holds until
// closeValueField clears it. A knob without a parameter row has nothing to type into.
void Editor::showValueField (Knob& k)
{
    if (k.row == nullptr)
        return;
    valueFieldKnob = &k;
    const auto knob = k.slider.getBounds();
    // The field scales with the window but stays legible: an editor 800 high gives 26 pixels, and
    // one 500 high gives 16, raised to 18. It is also at least 16 pixels wider than the knob, and
    // is moved back inside the window at the edges.
    const int height = juce::jmax (18, juce::roundToInt (0.032f * (float) getHeight()));
    const int width = juce::jmax (knob.getWidth() + 16, juce::roundToInt (0.09f * (float) getWidth()));
    valueField.setFont (molvane::labelFont ((float) height * 0.62f));
    valueField.setBounds (juce::Rectangle<int> (width, height).withCentre (knob.getCentre()).constrainedWithin (getLocalBounds()));
    valueField.setText (k.slider.getTextFromValue (k.slider.getValue()), juce::dontSendNotification);
    valueField.setTooltip (juce::String ("Type a value for ") + k.row->name + ", then Return; Escape leaves it as it is");
    // Tooltip and outline are set at each opening because a refused entry changes both.
    valueField.setColour (juce::TextEditor::outlineColourId, molvane::amberDim);
    valueField.setVisible (true);
    valueField.toFront (false);
    // The field must be visible by now, since a hidden component cannot take the keyboard focus.
    valueField.grabKeyboardFocus();
    valueField.selectAll();
}

// Returns whether the text was accepted. On a refusal the field stays open with a warning outline
// and the reason as its tooltip, so the text can be corrected; closing it is left to the caller in
// both cases.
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
    // Sent synchronously so that the listeners run while drag is still alive. An asynchronous
    // change would arrive after the gesture had ended.
    k.slider.setValue (*plain, juce::sendNotificationSync);
    return true;
}

void Editor::closeValueField (bool backToKnob)
{
    if (valueFieldKnob == nullptr)
        return;
    // Cleared before the field is hidden: should hiding it, and so taking its focus, lead to
    // another call, that call finds null and returns at once.
    auto* knob = std::exchange (valueFieldKnob, nullptr);
    valueField.setVisible (false);
    // Only a knob that is on screen can take the focus back.
    if (backToKnob && knob->slider.isShowing())
        knob->slider.grabKeyboardFocus();
}
