/*
 * Checks what MolvaneLookAndFeel paints by drawing into off-screen images and reading the pixels
 * back. Knobs go straight through drawRotarySlider, while toggles and text buttons are rendered as
 * components that have the look-and-feel set. Extra state travels in component properties: sqPos
 * and locked on a slider; stored, active and flash on a scene button. The tests for these draw the
 * component without the property first and measure the later pictures against that one.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace molvane::test;

namespace
{
// Passes the position in directly instead of taking it from the slider's value; the slider
// supplies the angles and the properties. The image starts out transparent, so alpha shows where
// something was painted. An image needs at least one pixel each way, but a size of 0 still reaches
// the drawing as 0.
juce::Image drawKnob (MolvaneLookAndFeel& lnf, juce::Slider& slider, int size, float position)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, size), juce::jmax (1, size), true);
    juce::Graphics g (image);
    const auto params = slider.getRotaryParameters();
    lnf.drawRotarySlider (g, 0, 0, size, size, position, params.startAngleRadians, params.endAngleRadians, slider);
    return image;
}

// One nearly opaque pixel in the colour window is enough. The bounds are strict: 255, 107, 60
// counts, while a green of 120 does not.
bool hasSquirrelRed (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (p.getAlpha() > 200 && p.getRed() > 240 && p.getGreen() > 90 && p.getGreen() < 120 && p.getBlue() < 80)
                return true;
        }
    return false;
}
} // namespace

TEST (MolvaneLookAndFeel, SquirrelMarkerOnlyWhereTheSquirrelPushedTheKnob)
{
    MolvaneLookAndFeel lnf;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    const auto plain = drawKnob (lnf, slider, 80, 0.3f);
    EXPECT_FALSE (hasSquirrelRed (plain));

    // The knob stands at 0.3. Negative positions mean no marker, but 0.0 is a real position and
    // gets one. An offset of 0.003 either way is too small to show and 0.01 is enough, so the
    // threshold has to lie between the two.
    const std::pair<double, bool> cases[] { { -1.0, false }, { -0.2, false }, { 0.303, false }, { 0.297, false },
                                            { 0.8, true }, { 0.0, true }, { 0.31, true } };
    for (const auto& [q, drawn] : cases)
    {
        slider.getProperties().set ("sqPos", q);
        const auto image = drawKnob (lnf, slider, 80, 0.3f);
        EXPECT_EQ (hasSquirrelRed (image), drawn) << "sqPos " << q;
        if (! drawn)
        {
            // No red is not enough: the picture must match the plain knob, so a trace in another
            // colour fails as well.
            EXPECT_TRUE (sameImage (image, plain)) << "sqPos " << q;
        }
    }
}

TEST (MolvaneLookAndFeel, TinyKnobsDrawWithoutFailing)
{
    MolvaneLookAndFeel lnf;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    // Far from the 0.5 drawn below, so the marker is due at these sizes too.
    slider.getProperties().set ("sqPos", 0.9);
    // 8 is the largest size the margins use up: 8 - 4 - 4 = 0.
    for (int size : { 0, 1, 3, 7, 8 })
    {
        // Everything has radius zero once the 4-pixel margins are taken: at most the cap's
        // outline shows as a dot on the centre, and nothing reaches beyond it.
        const auto image = drawKnob (lnf, slider, size, 0.5f);
        const float centre = (float) size * 0.5f;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                {
                    // Measured from the pixel's middle, hence the 0.5. At size 8 the centre is 4,
                    // 4: pixel 5, 4 lies about 1.58 away and passes, pixel 5, 5 about 2.12 and
                    // fails.
                    EXPECT_LE (juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f).getDistanceFrom ({ centre, centre }), 2.0f)
                        << "size " << size << " pixel " << x << "," << y;
                }
    }
}

TEST (MolvaneLookAndFeel, TogglesAreAPillWithTextAndABareLedWithout)
{
    MolvaneLookAndFeel lnf;
    // A single space counts as text, so it must give the pill; only the empty string gives the
    // bare LED.
    for (const juce::String text : { "", " ", "SYNC" })
    {
        juce::ToggleButton button (text);
        button.setLookAndFeel (&lnf);
        button.setBounds (0, 0, 60, 20);
        const auto image = render (button);
        // The pill is filled right to its rounded ends; the bare LED leaves the sides empty.
        const bool pill = image.getPixelAt (12, 10).getAlpha() == 255 && image.getPixelAt (50, 10).getAlpha() == 255;
        EXPECT_EQ (pill, text.isNotEmpty()) << "text '" << text << "'";
        button.setLookAndFeel (nullptr);
    }
}

TEST (MolvaneLookAndFeel, ButtonTextIsUpperCase)
{
    MolvaneLookAndFeel lnf;
    juce::TextButton lower ("new seed"), upper ("NEW SEED");
    for (auto* b : { &lower, &upper })
    {
        b->setLookAndFeel (&lnf);
        b->setBounds (0, 0, 120, 32);
    }
    // Both buttons have the same size and state, so a difference could only come from the case of
    // their texts.
    EXPECT_TRUE (sameImage (render (lower), render (upper)));
    // JUCE expects that no component still uses a LookAndFeel when it is destroyed.
    for (auto* b : { &lower, &upper })
        b->setLookAndFeel (nullptr);
}

TEST (MolvaneLookAndFeel, OneBoldSpacedFontEverywhere)
{
    MolvaneLookAndFeel lnf;
    // 12.92 is there to catch a height rounded to whole pixels.
    for (float height : { 9.0f, 12.92f, 40.0f })
    {
        const auto font = molvane::labelFont (height);
        EXPECT_FLOAT_EQ (font.getHeight(), height);
        EXPECT_TRUE (font.isBold());
        // JUCE takes this as a share of the font height, so the spacing grows with the text: 7.2
        // at height 40.
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.18f);
    }

    juce::TextButton button ("A");
    juce::ComboBox box;
    EXPECT_FLOAT_EQ (lnf.getTextButtonFont (button, 30).getHeight(), 12.0f);
    EXPECT_FLOAT_EQ (lnf.getPopupMenuFont().getHeight(), 13.0f);
    EXPECT_FLOAT_EQ (lnf.getComboBoxFont (box).getHeight(), 12.0f);
    EXPECT_TRUE (lnf.getComboBoxFont (box).isBold());
    // The first byte is alpha: 0x99 is 60 % and 0x59 about 35 % of the same colour.
    EXPECT_EQ (lnf.findColour (juce::ComboBox::outlineColourId), juce::Colour (0x998A6228));
    EXPECT_EQ (lnf.findColour (juce::PopupMenu::highlightedBackgroundColourId), juce::Colour (0x598A6228));
}

TEST (MolvaneLookAndFeel, ALockedKnobCarriesAPadlockInItsCorner)
{
    MolvaneLookAndFeel lnf;
    for (int size : { 36, 52, 90 }) // a stage knob at 75 %, 100 % and a large one
    {
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        const auto plain = drawKnob (lnf, slider, size, 0.4f);
        slider.getProperties().set ("locked", true);
        const auto locked = drawKnob (lnf, slider, size, 0.4f);

        // Only the top right corner changes, and there a padlock of at least 8 pixels shows.
        juce::Rectangle<int> changed;
        // Grows a box around the pixels that differ. The first one starts the box by itself, so
        // the empty rectangle's corner at 0, 0 is not drawn into it.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (plain.getPixelAt (x, y) != locked.getPixelAt (x, y))
                    changed = changed.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : changed.getUnion ({ x, y, 1, 1 });
        // Also fails when nothing changed, as the empty box has height 0. The bottom edge is
        // exclusive: at size 36 it must be below 18, so the lowest changed row is 16 at most.
        EXPECT_GE (changed.getHeight(), 8) << size;
        EXPECT_GE (changed.getX(), size / 2) << size;
        EXPECT_LT (changed.getBottom(), size / 2) << size;
    }
}

TEST (MolvaneLookAndFeel, SceneButtonsShowStoredActiveAndAStoresFlash)
{
    MolvaneLookAndFeel lnf;
    juce::TextButton button ("B");
    button.setLookAndFeel (&lnf);
    button.setBounds (0, 0, 26, 29);
    // Brightness runs from 0 to 1 and follows the strongest colour channel, so the margins of 0.3
    // and 0.5 below are about 77 and 128 steps out of 255.
    const auto brightness = [] (const juce::Image& image, juce::Point<int> at) { return image.getPixelAt (at.x, at.y).getBrightness(); };
    // One point at the top right where the dot sits, and one at the left at half height that shows
    // the fill.
    const juce::Point<int> corner { 19, 6 }, inside { 6, 14 };

    const auto plain = render (button);
    button.getProperties().set ("stored", true);
    const auto stored = render (button);
    EXPECT_GT (brightness (stored, corner), brightness (plain, corner) + 0.3f) << "a dot in the corner";
    // Storing a scene adds the dot only and must leave the fill as it was.
    EXPECT_FLOAT_EQ (brightness (stored, inside), brightness (plain, inside));

    // stored stays set, so this picture has the dot and the fill together.
    button.getProperties().set ("active", true);
    const auto active = render (button);
    EXPECT_GT (brightness (active, inside), brightness (plain, inside) + 0.5f) << "filled";
    EXPECT_LT (brightness (active, corner), brightness (active, inside)) << "the dot dark on the fill";

    // Cleared first, so the bright fill below can only come from the flash.
    button.getProperties().set ("active", false);
    button.getProperties().set ("flash", 1.0);
    const auto flashing = render (button);
    EXPECT_GT (brightness (flashing, inside), brightness (plain, inside) + 0.5f);
    button.setLookAndFeel (nullptr);
}
