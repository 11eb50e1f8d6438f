#include "MolvaneLookAndFeel.h"

#include <cmath>

namespace
{
using molvane::withAlphaByte;

const juce::PathStrokeType roundStroke (float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to, float thickness)
{
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, roundStroke (thickness));
}

juce::Rectangle<float> reducedBounds (const juce::Component& c, float amount)
{
    auto r = c.getLocalBounds().toFloat();
    return r.reduced (juce::jmin (amount, r.getWidth() * 0.5f), juce::jmin (amount, r.getHeight() * 0.5f));
}

void drawLedPill (juce::Graphics& g, juce::ToggleButton& button, juce::Rectangle<float> a, bool highlighted)
{
    const bool on = button.getToggleState();
    const float h = a.getHeight();
    g.setColour (juce::Colour (highlighted ? 0xE6101014 : 0xFF101014));
    g.fillRoundedRectangle (a, h * 0.5f);
    g.setColour (withAlphaByte (on ? molvane::gold : molvane::amberDim, 0xB2));
    g.drawRoundedRectangle (a, h * 0.5f, 1.0f);

    const float d = 0.42f * h;
    const juce::Point<float> centre (1.0f + 0.55f * h, 1.0f + 0.5f * h);
    const auto led = juce::Rectangle<float> (d, d).withCentre (centre);
    juce::Colour text;
    if (on)
    {
        g.setColour (withAlphaByte (molvane::amber, 0x59));
        g.fillEllipse (led.withSizeKeepingCentre (2.0f * d, 2.0f * d));
        g.setColour (molvane::amber);
        g.fillEllipse (led);
        text = molvane::gold;
    }
    else
    {
        g.setColour (juce::Colour (0xFF3A3226));
        g.fillEllipse (led);
        text = withAlphaByte (molvane::textDim, 0xB2);
    }

    g.setColour (text);
    g.setFont (molvane::labelFont (d));
    const auto textArea = a.withTrimmedLeft (0.95f * h).reduced (2.0f, 0.0f);
    g.drawText (button.getButtonText().toUpperCase(), textArea, juce::Justification::centredLeft, false);
}

void drawBareLed (juce::Graphics& g, juce::ToggleButton& button, juce::Rectangle<float> a, bool highlighted)
{
    const auto tick = button.findColour (juce::ToggleButton::tickColourId);
    const float m = juce::jmin (a.getWidth(), a.getHeight());
    const float d = 0.52f * m;
    const auto centre = a.getCentre();
    const auto led = juce::Rectangle<float> (d, d).withCentre (centre);

    if (button.getToggleState())
    {
        juce::ColourGradient glow (tick.withAlpha ((juce::uint8) (highlighted ? 0x99 : 0x80)), centre,
                                   tick.withAlpha ((juce::uint8) 0), centre.translated (m * 0.5f, 0.0f), true);
        g.setGradientFill (glow);
        g.fillEllipse (juce::Rectangle<float> (m, m).withCentre (centre));
        g.setColour (tick);
        g.fillEllipse (led);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x73));
        g.fillEllipse (led.reduced (0.3f * d).translated (-0.07f * d, -0.09f * d));
        g.setColour (withAlphaByte (molvane::gold, 0xD9));
    }
    else
    {
        g.setColour (tick.withAlpha ((juce::uint8) (highlighted ? 0x4C : 0x29)));
        g.fillEllipse (led);
        g.setColour (withAlphaByte (molvane::gold, 0x4C));
    }
    g.drawEllipse (led, 1.2f);
}
} // namespace

juce::Font molvane::labelFont (float height)
{
#if JUCE_MAJOR_VERSION >= 8
    juce::Font font (juce::FontOptions (height, juce::Font::plain));
#else
    juce::Font font (height, juce::Font::plain);
#endif
    font.setStyleFlags (font.getStyleFlags() | juce::Font::bold);
    font.setExtraKerningFactor (0.18f);
    return font;
}

MolvaneLookAndFeel::MolvaneLookAndFeel()
{
    setColour (juce::Slider::textBoxTextColourId, molvane::gold);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::BubbleComponent::backgroundColourId, juce::Colour (0xEE141418));
    setColour (juce::BubbleComponent::outlineColourId, molvane::amberDim);
    setColour (juce::TooltipWindow::textColourId, molvane::gold);
    setColour (juce::ToggleButton::tickColourId, molvane::amber);
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xCC0D0D10));
    setColour (juce::ComboBox::textColourId, molvane::textDim);
    setColour (juce::ComboBox::outlineColourId, withAlphaByte (molvane::amberDim, 0x99));
    setColour (juce::ComboBox::arrowColourId, molvane::gold);
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xF5121216));
    setColour (juce::PopupMenu::textColourId, molvane::textDim);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, withAlphaByte (molvane::amberDim, 0x59));
    setColour (juce::PopupMenu::highlightedTextColourId, molvane::gold);
}

void MolvaneLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool highlighted, bool down)
{
    const auto a = reducedBounds (button, 1.0f);
    const float radius = a.getHeight() * 0.5f;
    const bool on = button.getToggleState();

    g.setColour (on ? withAlphaByte (molvane::amberDim, 0x4C) : juce::Colour (down ? 0xB2101014 : 0xFF101014));
    g.fillRoundedRectangle (a, radius);
    g.setColour (withAlphaByte (on || down || highlighted ? molvane::gold : molvane::amberDim, 0xCC));
    g.drawRoundedRectangle (a, radius, on ? 1.6f : 1.2f);
}

juce::Font MolvaneLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return molvane::labelFont ((float) buttonHeight * 0.4f);
}

void MolvaneLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    const bool lit = button.getToggleState() || down || highlighted;
    g.setColour (lit ? molvane::gold : molvane::textDim);
    g.setFont (getTextButtonFont (button, button.getHeight()));
    const juce::Rectangle<int> area (4, 0, juce::jmax (0, button.getWidth() - 8), juce::jmax (0, button.getHeight()));
    g.drawText (button.getButtonText().toUpperCase(), area, juce::Justification::centred, false);
}

void MolvaneLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const auto a = reducedBounds (button, 1.0f);
    if (button.getButtonText().isNotEmpty())
        drawLedPill (g, button, a, highlighted);
    else
        drawBareLed (g, button, a, highlighted);
}

juce::Font MolvaneLookAndFeel::getPopupMenuFont() { return molvane::labelFont (13.0f); }

juce::Font MolvaneLookAndFeel::getComboBoxFont (juce::ComboBox&) { return molvane::labelFont (12.0f); }

void MolvaneLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                           float startAngle, float endAngle, juce::Slider& slider)
{
    const auto bounds = juce::Rectangle<float> ((float) x, (float) y, (float) width, (float) height)
                            .reduced (juce::jmin (4.0f, (float) width * 0.5f), juce::jmin (4.0f, (float) height * 0.5f));
    const float R = juce::jmin (bounds.getWidth(), bounds.getHeight()) * 0.5f;
    const float cx = bounds.getCentreX(), cy = bounds.getCentreY();
    const float r = 0.92f * R;
    const float angle = startAngle + position * (endAngle - startAngle);

    g.setColour (juce::Colour (0xFF0C0C0E));
    strokeArc (g, cx, cy, r, startAngle, endAngle, 0.13f * R);
    g.setColour (withAlphaByte (molvane::amber, 0x40));
    strokeArc (g, cx, cy, r, startAngle, angle, 0.24f * R);
    g.setColour (molvane::amber);
    strokeArc (g, cx, cy, r, startAngle, angle, 0.09f * R);

    const float k = 0.72f * R;
    g.setGradientFill (juce::ColourGradient (molvane::knobLight, cx - 0.5f * k, cy - 0.7f * k,
                                             molvane::knobDark, cx + 0.4f * k, cy + k, true));
    g.fillEllipse (cx - k, cy - k, 2.0f * k, 2.0f * k);
    g.setColour (withAlphaByte (molvane::gold, 0x8C));
    g.drawEllipse (cx - k, cy - k, 2.0f * k, 2.0f * k, 1.2f);

    const float p = juce::jmax (2.0f, 0.09f * R);
    juce::Path pointer;
    pointer.addRoundedRectangle (-0.5f * p, -0.92f * k, p, 0.55f * k, 0.5f * p);
    const auto placed = juce::AffineTransform::rotation (angle).translated (cx, cy);
    g.setColour (withAlphaByte (molvane::amber, 0x59));
    g.fillPath (pointer, placed.followedBy (juce::AffineTransform::scale (1.35f, 1.1f, cx, cy)));
    g.setColour (molvane::amber);
    g.fillPath (pointer, placed);

    // Where the Squirrel has pushed this control: an arc from the knob's own position to it.
    const auto* marker = slider.getProperties().getVarPointer ("sqPos");
    if (marker == nullptr)
        return;
    const float q = (float) (double) *marker;
    if (q < 0.0f || std::abs (q - position) <= 0.004f)
        return;

    const float qAngle = startAngle + q * (endAngle - startAngle);
    g.setColour (juce::Colour (0x80FF6A3C));
    strokeArc (g, cx, cy, r, angle, qAngle, 0.09f * R);
    const juce::Point<float> spot (cx + r * std::sin (qAngle), cy - r * std::cos (qAngle));
    g.setColour (juce::Colour (0x59FF6A3C));
    g.fillEllipse (juce::Rectangle<float> (0.352f * R, 0.352f * R).withCentre (spot));
    g.setColour (juce::Colour (0xFFFF6A3C));
    g.fillEllipse (juce::Rectangle<float> (0.176f * R, 0.176f * R).withCentre (spot));
}
