#pragma once

#include "MolvaneLookAndFeel.h"
#include "RouteDisplay.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

class MolvaneTindrelAudioProcessor;

// The plug-in's window: every control over the background picture, laid out in proportion to
// the window, which scales between 75 % and 150 % of 1024 x 680. A 60 ms timer keeps it in step
// with the processor.
class MolvaneTindrelAudioProcessorEditor : public juce::AudioProcessorEditor,
                                           private juce::Timer
{
public:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    // One rotary control with its caption and its parameter binding.
    struct Knob
    {
        juce::Slider slider;
        juce::Label label;
        std::unique_ptr<SliderAttachment> attachment;
    };

    // A label that reports mouse-down.
    class ClickableLabel : public juce::Label
    {
    public:
        ~ClickableLabel() override = default;
        void mouseDown (const juce::MouseEvent&) override
        {
            if (onClick)
                onClick();
        }

        std::function<void()> onClick;
    };

    explicit MolvaneTindrelAudioProcessorEditor (MolvaneTindrelAudioProcessor&);
    ~MolvaneTindrelAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // Binds the knob to the parameter and writes the parameter's caption under it.
    void setupKnob (Knob& k, const char* paramId);
    void placeKnob (Knob& k, juce::Rectangle<int> r);

    // The actions of the controls that do more than edit one parameter.
    void stageTitleClicked (int stage);
    void newSeedClicked();
    void tempoClicked();
    void sceneClicked (int scene);
    void presetChosen();

    MolvaneTindrelAudioProcessor& processorRef;
    MolvaneLookAndFeel lnf;
    juce::Image background;

    Knob paceKnob;
    Knob rabidKnob;
    juce::ToggleButton squirrelToggle;
    juce::TextButton newSeedButton { "New seed" };
    juce::Label seedLabel;
    std::unique_ptr<ButtonAttachment> squirrelAttachment;

    RouteDisplay routeDisplay;

    std::array<Knob, 24> stageKnobs;
    std::array<juce::ToggleButton, 6> stageToggles;
    std::array<ClickableLabel, 6> stageTitles;
    std::array<std::unique_ptr<ButtonAttachment>, 6> stageAttachments;

    juce::ToggleButton grainSyncToggle;
    juce::ToggleButton sweepSyncToggle;
    juce::ToggleButton hopSyncToggle;
    std::array<std::unique_ptr<ButtonAttachment>, 3> syncAttachments;
    std::array<bool, 3> syncShown {};

    juce::ToggleButton tempoToggle { "TEMPO" };
    juce::ComboBox presetBox;
    juce::ToggleButton limitToggle;
    std::unique_ptr<ButtonAttachment> limitAttachment;

    std::array<juce::TextButton, 4> sceneButtons;
    Knob morphKnob;
    std::array<std::array<float, 3>, 6> modShown {};

    Knob inKnob;
    Knob mixKnob;
    Knob outKnob;

private:
    // What the timer reads on every tick, looked up on its first.
    struct Watched
    {
        std::array<std::atomic<float>*, 3> sync {};
        std::atomic<float>* morph = nullptr;
        std::atomic<float>* seed = nullptr;
    };
    Watched watched;
    int seedShown = -1;

    // The background scaled once to the window's size in the display's own pixels, so a repaint
    // is a plain copy.
    juce::Image scaledBackground;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MolvaneTindrelAudioProcessorEditor)
};
