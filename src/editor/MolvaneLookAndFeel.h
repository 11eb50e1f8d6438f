#pragma once

#include "Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace molvane
{
// A padlock and a pin filling the box, in the colour given over a dark outline: the marks of a
// knob locked from the Squirrel and of a pinned stage.
void drawLock (juce::Graphics&, juce::Rectangle<float> box, juce::Colour);
void drawPin (juce::Graphics&, juce::Rectangle<float> box, juce::Colour);

// The ring around the control the keyboard is on.
void drawFocusRing (juce::Graphics&, juce::Rectangle<float> area, float cornerRadius);

// The smallest a caption is drawn, in logical pixels: legible at 75 % of the reference size.
inline constexpr float smallestCaption = 7.0f;

// The properties the editor sets on controls for the look to draw, named once: the timer
// compares them every tick, and a name looked up from text each time costs a pool lookup.
namespace marks
{
inline const juce::Identifier locked { "locked" }, stored { "stored" }, active { "active" }, flash { "flash" }, squirrelPosition { "sqPos" };
} // namespace marks
} // namespace molvane

// The dark gold-and-amber look: glowing arc knobs that also show where the Squirrel pushed
// them ("sqPos") and carry a lock when "locked", pill text buttons (scene buttons show "stored",
// "active" and a store's "flash"), LED toggles, dark menus and combo boxes; whatever has the
// keyboard wears a ring in the accent colour.
class MolvaneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    MolvaneLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    // A combo box whose stepZone property is set keeps that many pixels at its right for buttons
    // laid over it, and draws a smaller arrow just left of them.
    static const juce::Identifier stepZone;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    // The switches' pill text: the caption size for a pill of that height.
    static float pillTextHeight (float pillHeight);
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};
