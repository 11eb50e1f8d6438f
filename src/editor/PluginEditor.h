#pragma once

#include "MolvaneLookAndFeel.h"
#include "PresetBrowser.h"
#include "RouteDisplay.h"
#include "parameters/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class MolvaneTindrelAudioProcessor;

// The plug-in's window: every control over the background picture, laid out in proportion to
// the window, which scales between 75 % and 150 % of 1024 x 680. A 60 ms timer keeps it in step
// with the processor.
//
// Every edit the user makes (a knob moved by mouse, wheel, keyboard or a typed value, a switch,
// a route move, a scene stored or recalled, NEW SEED, TEMPO, a preset, a lock, a pin, focus)
// runs between editStarted() and editFinished(); host automation and the morph never do.
class MolvaneTindrelAudioProcessorEditor : public juce::AudioProcessorEditor,
                                           private juce::Timer
{
public:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    // A rotary control that also plays from the keyboard (arrows and Page Up/Down step it,
    // Home and End take it to its ends, each press one host gesture) and hands a right-click
    // to onMenu instead of starting a drag.
    class KnobSlider : public juce::Slider
    {
    public:
        KnobSlider();

        // The value a key takes the knob to; none for keys a knob does not play.
        std::optional<double> keyTarget (const juce::KeyPress& key);

        bool keyPressed (const juce::KeyPress& key) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void focusGained (FocusChangeType) override { repaint(); }
        void focusLost (FocusChangeType) override { repaint(); }

        std::function<void()> onMenu;

        // Shares of the knob's travel a fine (arrow) and a coarse (Page Up/Down) step move it.
        static constexpr double fineShare = 0.01, coarseShare = 0.1;

    private:
        bool menuPress = false;
    };

    // One rotary control with its caption and its parameter binding.
    struct Knob
    {
        KnobSlider slider;
        juce::Label label;
        std::unique_ptr<SliderAttachment> attachment;
        const molvane::params::Parameter* row = nullptr; // the parameter it is bound to now
        int stage = -1, main = -1;                          // for a control the Squirrel nudges
        bool lockable() const { return stage >= 0 && main >= 0; }
    };

    // A switch that hands a right-click to onMenu instead of flipping.
    class SwitchButton : public juce::ToggleButton
    {
    public:
        using juce::ToggleButton::ToggleButton;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        std::function<void()> onMenu;

    private:
        bool menuPress = false;
    };

    // Binds a switch to its parameter: the host's changes only move the switch, and a click
    // (mouse, keyboard, a stage title) writes the parameter as one edit of the user's.
    class SwitchAttachment
    {
    public:
        SwitchAttachment (MolvaneTindrelAudioProcessorEditor&, juce::RangedAudioParameter&, juce::Button&);
        ~SwitchAttachment();

    private:
        juce::Button& button;
        juce::ParameterAttachment attachment;
    };
    using ButtonAttachment = SwitchAttachment;

    // The small undo and redo buttons beside the preset selector: a curved arrow, dimmed while
    // there is nothing to take back or do again.
    class HistoryButton : public juce::Button
    {
    public:
        HistoryButton (const juce::String& name, bool pointsBack);
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    private:
        bool back;
    };

    // The small buttons that step to the previous or next preset: a pill with a triangle.
    class StepButton : public juce::Button
    {
    public:
        StepButton (const juce::String& name, bool pointsBack);
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    private:
        bool back;
    };

    // The preset selector: it reads the library's list again before its menu opens, and the
    // mouse wheel over it steps to the previous or next preset.
    class PresetBox : public juce::ComboBox
    {
    public:
        void showPopup() override
        {
            if (onPopup)
                onPopup();
            juce::ComboBox::showPopup();
        }
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel) override
        {
            const float delta = std::abs (wheel.deltaY) > std::abs (wheel.deltaX) ? wheel.deltaY : -wheel.deltaX;
            if (delta != 0.0f && onStep)
                onStep (delta < 0.0f ? 1 : -1); // wheel down: the next preset
        }
        std::function<void()> onPopup;
        std::function<void (int)> onStep;
    };

    // A label that reports mouse-down, and a right-click as a menu.
    class ClickableLabel : public juce::Label
    {
    public:
        ~ClickableLabel() override = default;
        void mouseDown (const juce::MouseEvent& e) override
        {
            if (e.mods.isPopupMenu())
            {
                if (onMenu)
                    onMenu();
            }
            else if (onClick)
            {
                onClick();
            }
        }
        std::function<void()> onClick;
        std::function<void()> onMenu;
    };

    // The Squirrel's medallion in the header: its tooltip names the version, and a click shows
    // the about box. Only the disc answers the mouse.
    class AboutArea : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        bool hitTest (int x, int y) override
        {
            return getLocalBounds().toFloat().getCentre().getDistanceFrom ({ (float) x, (float) y }) <= (float) getWidth() * 0.5f;
        }
        void mouseUp (const juce::MouseEvent& e) override
        {
            if (! e.mods.isPopupMenu() && e.mouseWasClicked() && onClick)
                onClick();
        }
        std::function<void()> onClick;
    };

    // What an edit leaves the session's marks at: most edits mark the sound as edited and leave
    // no scene active.
    struct Marks
    {
        bool modified = true;
        int activeScene = -1;
    };

    explicit MolvaneTindrelAudioProcessorEditor (MolvaneTindrelAudioProcessor&);
    ~MolvaneTindrelAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void mouseDown (const juce::MouseEvent&) override;

    // Binds the knob to the parameter and writes the parameter's caption under it.
    void setupKnob (Knob& k, const char* paramId);
    void placeKnob (Knob& k, juce::Rectangle<int> r);

    // The frame of every edit of the user's. Edits may nest (a double-click inside its click);
    // the outermost finish sets the marks.
    void editStarted();
    void editFinished();
    void editFinished (Marks marks);

    // The actions of the controls that do more than edit one parameter.
    void stageTitleClicked (int stage);
    void newSeedClicked();
    void tempoClicked();
    void sceneClicked (int scene);
    void presetChosen();
    // Steps to the previous (-1) or next (+1) preset: factory presets, then the user's, around.
    void stepPreset (int delta);
    // Applies the preset of the selector's id as one edit; a file that fails changes nothing and
    // shows why. True when it was applied.
    bool choosePreset (int id);
    // The user preset actions: dialogs that end in the browser's calls.
    void savePresetAsked();
    void saveUserPreset (const juce::String& name, bool overwrite);
    void renamePresetAsked();
    void deletePresetAsked();
    void importPresetAsked();
    void exportPresetAsked();
    // How the window tells and asks about presets: a message box and a question box, both
    // asynchronous; a test puts its own in.
    std::function<void (const juce::String& message)> tellUser;
    std::function<void (const juce::String& question, const juce::String& yes, std::function<void()> onYes)> askUser;
    // An asynchronous box asking for a name; chosen hears the typed text when confirmed.
    void askForName (const juce::String& title, const juce::String& prompt, const juce::String& confirm,
                     const juce::String& initial, std::function<void (const juce::String&)> chosen);
    // The selector's lists again, from the library as it is now.
    void rebuildPresetItems();
    // A result that is not done, shown in a message box; false for those.
    bool showPresetResult (const molvane::presets::Result& result);
    // The about box's text: the name, the version, the format the effect runs in, the licence.
    juce::String aboutText() const;
    // Shows it; asynchronous, and a test puts its own in.
    std::function<void (const juce::String& text)> showAbout;
    // Undo and redo of the user's edits (Ctrl+Z; Ctrl+Shift+Z or Ctrl+Y; the two buttons).
    // Refused while an edit is under way (a drag in progress).
    bool undoClicked();
    bool redoClicked();
    bool keyPressed (const juce::KeyPress& key) override;

    // Right-click menus: what each offers, and what a chosen item does.
    enum MenuItem
    {
        typeValueItem = 1,
        lockItem,
        pinItem,
        focusItem
    };
    juce::PopupMenu knobMenu (const Knob& k) const;
    juce::PopupMenu stageMenu (int stage) const;
    juce::PopupMenu squirrelMenu() const;
    void knobMenuChosen (Knob& k, int item);
    void stageMenuChosen (int stage, int item);
    void squirrelMenuChosen (int item);

    // Typed values: a field over the knob, read by the parameters' one text reader. A text that
    // is no value of the knob's parameter is refused and changes nothing.
    void showValueField (Knob& k);
    bool enterTypedValue (Knob& k, const juce::String& text);
    Knob* typingKnob() const { return valueFieldKnob; }

    // Every knob of the window.
    std::vector<Knob*> allKnobs();

    MolvaneTindrelAudioProcessor& processorRef;
    MolvaneLookAndFeel lnf;
    juce::Image background;

    Knob paceKnob;
    Knob rabidKnob;
    SwitchButton squirrelToggle;
    juce::TextButton newSeedButton { "New seed" };
    juce::Label seedLabel;
    std::unique_ptr<ButtonAttachment> squirrelAttachment;

    RouteDisplay routeDisplay;
    AboutArea aboutArea;

    std::array<Knob, 24> stageKnobs;
    std::array<SwitchButton, 6> stageToggles;
    std::array<ClickableLabel, 6> stageTitles;
    std::array<std::unique_ptr<ButtonAttachment>, 6> stageAttachments;

    SwitchButton grainSyncToggle;
    SwitchButton sweepSyncToggle;
    SwitchButton hopSyncToggle;
    std::array<std::unique_ptr<ButtonAttachment>, 3> syncAttachments;
    std::array<bool, 3> syncShown {};

    SwitchButton tempoToggle { "TEMPO" };
    molvane::PresetBrowser presetBrowser;
    PresetBox presetBox;
    StepButton previousPresetButton { "Previous preset", true };
    StepButton nextPresetButton { "Next preset", false };
    HistoryButton undoButton { "Undo", true };
    HistoryButton redoButton { "Redo", false };
    SwitchButton limitToggle;
    std::unique_ptr<ButtonAttachment> limitAttachment;

    std::array<juce::TextButton, 4> sceneButtons;
    std::array<float, 4> sceneFlash {}; // a store's flash, fading tick by tick
    Knob morphKnob;
    std::array<std::array<float, 3>, 6> modShown {};

    Knob inKnob;
    Knob mixKnob;
    Knob outKnob;

    juce::TextEditor valueField;
    juce::TooltipWindow tooltipWindow { this, 600 };

    // The area of the Squirrel's controls, whose right-click offers its menu.
    juce::Rectangle<int> squirrelArea() const;

private:
    void showMenu (juce::PopupMenu menu, juce::Component& target, std::function<void (int)> chosen);
    void closeValueField (bool backToKnob);
    void updatePresetName();
    void updateSceneMarks();
    void updateTamingMarks();
    void updateHistoryButtons();

    // What the timer reads on every tick, looked up on its first.
    struct Watched
    {
        std::array<std::atomic<float>*, 3> sync {};
        std::atomic<float>* morph = nullptr;
        std::atomic<float>* seed = nullptr;
    };
    Watched watched;
    int seedShown = -1;
    struct { int id = -1; bool modified = false; juce::String text; } presetShown;
    std::unique_ptr<juce::FileChooser> fileChooser;
    // The user preset in use is not part of the edit history's steps: each pick that changed it
    // is kept here with the seed it left (a pick always sets the seed; the Squirrel's moves and
    // the knobs never do), and an undo or redo that takes that seed away or brings it back puts
    // the name back with it.
    struct PresetNameStep
    {
        juce::String before, after;
        float seed = 0.0f;
    };
    float currentSeed() const;
    std::vector<PresetNameStep> presetNameUndo, presetNameRedo;
    void presetNameAfterUndo (bool undoing);
    std::unique_ptr<juce::AlertWindow> presetDialog;
    int editDepth = 0;
    Marks pendingMarks;
    Knob* valueFieldKnob = nullptr;
    bool focusTaken = false;

    // The background scaled once to the window's size in the display's own pixels, so a repaint
    // is a plain copy.
    juce::Image scaledBackground;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MolvaneTindrelAudioProcessorEditor)
};
