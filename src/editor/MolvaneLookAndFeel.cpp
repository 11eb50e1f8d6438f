/*
 * Paints the window's buttons, switches, combo boxes and knobs in one dark and amber style, with
 * most sizes taken as fractions of the control so that they scale with it. JUCE calls the draw
 * methods back on repaint, and they read the control without changing it. What a control shows
 * beyond its JUCE state travels as named properties on the component: the editor's timer, for
 * example, sets the Squirrel's marker on a knob and repaints it, and the knob drawing reads it
 * here. A property that was never set reads as false or zero, so an unmarked control comes out
 * plain.
 */
#include "MolvaneLookAndFeel.h"

#include <cmath>

namespace
{
using molvane::withAlphaByte;

const juce::PathStrokeType roundStroke (float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// Angles are in radians, clockwise from twelve o'clock. The end may be smaller than the start, and
// the arc then runs anticlockwise, which the Squirrel's marker needs when it lies below the knob's
// position. The rounded caps reach half the thickness past both ends.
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

constexpr float focusRingWidth = 1.5f;
constexpr float squeezeToFit = 0.7f; // the narrowest a pill's caption is squeezed

void drawLedPill (juce::Graphics& g, juce::ToggleButton& button, juce::Rectangle<float> a, bool highlighted)
{
    const bool on = button.getToggleState();
    const float h = a.getHeight();
    g.setColour (juce::Colour (highlighted ? 0xE6101014 : 0xFF101014));
    g.fillRoundedRectangle (a, h * 0.5f);
    g.setColour (withAlphaByte (on ? molvane::gold : molvane::amberDim, 0xB2));
    g.drawRoundedRectangle (a, h * 0.5f, 1.0f);

    const float d = 0.42f * h;
    // The 1.0 is the margin that drawToggleButton has already taken off, so the two must change
    // together. For a pill 20 high the LED is 8.4 across and centred at x = 12, its halo ends at
    // 20.4 and the caption starts at 22, clear of it.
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
    g.setFont (molvane::labelFont (MolvaneLookAndFeel::pillTextHeight (h)));
    const auto textArea = a.withTrimmedLeft (0.95f * h).reduced (2.0f, 0.0f);
    // The caption stays on one line and is narrowed to fit before any of it is cut.
    g.drawFittedText (button.getButtonText().toUpperCase(), textArea.toNearestInt(), juce::Justification::centredLeft, 1,
                      squeezeToFit);

    // The ring's outer edge lies half a pixel outside the pill, still within the 1-pixel margin,
    // so the button's bounds don't clip it.
    if (button.hasKeyboardFocus (false))
        molvane::drawFocusRing (g, a.expanded (0.5f), h * 0.5f);
}

void drawBareLed (juce::Graphics& g, juce::ToggleButton& button, juce::Rectangle<float> a, bool highlighted)
{
    // The LED's colour comes from the tick colour id, so a switch can have its own by setting that
    // id; amber is the default from the constructor.
    const auto tick = button.findColour (juce::ToggleButton::tickColourId);
    const float m = juce::jmin (a.getWidth(), a.getHeight());
    const float d = 0.52f * m;
    const auto centre = a.getCentre();
    const auto led = juce::Rectangle<float> (d, d).withCentre (centre);

    if (button.getToggleState())
    {
        // A radial gradient that reaches zero alpha at half of m, the rim of the circle filled
        // with it, so the glow fades out without a visible edge.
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

    if (button.hasKeyboardFocus (false))
    {
        // The ring stands 3 pixels off the LED where there is room, and is capped at the shorter
        // side so it stays inside the button: 16.4 across for m = 20, but 10 rather than 11.2 for
        // m = 10.
        const float ring = juce::jmin (m, d + 6.0f);
        molvane::drawFocusRing (g, juce::Rectangle<float> (ring, ring).withCentre (centre), ring * 0.5f);
    }
}

// An open path: up the left leg, clockwise over the top and down the right leg. The area must be
// square, as both directions are measured by its width. The legs end at 0.5 of the side, just
// below the top of the body at 0.46, so no gap shows between them.
juce::Path lockShackle (juce::Rectangle<float> a)
{
    const float s = a.getWidth(), cx = a.getCentreX();
    juce::Path shackle;
    shackle.startNewSubPath (cx - 0.22f * s, a.getY() + 0.5f * s);
    shackle.lineTo (cx - 0.22f * s, a.getY() + 0.33f * s);
    shackle.addCentredArc (cx, a.getY() + 0.33f * s, 0.22f * s, 0.22f * s, 0.0f, -juce::MathConstants<float>::halfPi,
                           juce::MathConstants<float>::halfPi);
    shackle.lineTo (cx + 0.22f * s, a.getY() + 0.5f * s);
    return shackle;
}

const juce::Colour markOutline { 0xD9000000 };
} // namespace

void molvane::drawLock (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour)
{
    const float s = juce::jmin (box.getWidth(), box.getHeight());
    const auto a = juce::Rectangle<float> (s, s).withCentre (box.getCentre());
    const auto shackle = lockShackle (a);
    const float stroke = juce::jmax (1.2f, 0.13f * s);
    juce::Path body;
    body.addRoundedRectangle (a.getX() + 0.12f * s, a.getY() + 0.46f * s, 0.76f * s, 0.54f * s, 0.1f * s);

    // Both dark outlines go down before either coloured part; otherwise the body's outline would
    // cut across the legs of the shackle. Strokes 2 pixels wider leave a rim of 1 pixel on each
    // side.
    g.setColour (markOutline);
    g.strokePath (shackle, juce::PathStrokeType (stroke + 2.0f));
    g.strokePath (body, juce::PathStrokeType (2.0f));
    g.setColour (colour);
    g.strokePath (shackle, juce::PathStrokeType (stroke));
    g.fillPath (body);
    g.setColour (markOutline);
    const float hole = juce::jmax (1.0f, 0.14f * s);
    g.fillEllipse (juce::Rectangle<float> (hole, hole).withCentre ({ a.getCentreX(), a.getY() + 0.71f * s }));
}

void molvane::drawPin (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour)
{
    const float s = juce::jmin (box.getWidth(), box.getHeight());
    const auto a = juce::Rectangle<float> (s, s).withCentre (box.getCentre());
    const float cx = a.getCentreX();
    const auto head = juce::Rectangle<float> (0.56f * s, 0.56f * s).withCentre ({ cx, a.getY() + 0.3f * s });
    juce::Path needle;
    // The needle starts inside the head, which reaches down to 0.58 of the side, so the two join
    // once the head is painted over it.
    needle.startNewSubPath (cx, a.getY() + 0.5f * s);
    needle.lineTo (cx, a.getBottom());
    const float stroke = juce::jmax (1.2f, 0.12f * s);

    g.setColour (markOutline);
    g.strokePath (needle, juce::PathStrokeType (stroke + 2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
    g.fillEllipse (head.expanded (1.0f));
    g.setColour (colour);
    g.strokePath (needle, juce::PathStrokeType (stroke, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
    g.fillEllipse (head);
    g.setColour (juce::Colours::white.withAlpha (0.45f));
    g.fillEllipse (head.reduced (0.3f * head.getWidth()).translated (-0.08f * s, -0.08f * s));
}

// The line is inset by half its width, so its outer edge falls on the given area. Callers can
// therefore pass an area as large as the component without clipping.
void molvane::drawFocusRing (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius)
{
    g.setColour (accent);
    g.drawRoundedRectangle (area.reduced (0.5f * focusRingWidth), cornerRadius, focusRingWidth);
}

// The fraction gives 12.6 for a pill 30 high; on low pills smallestCaption takes over and the text
// stops shrinking with the pill.
float MolvaneLookAndFeel::pillTextHeight (float pillHeight)
{
    return juce::jmax (0.42f * pillHeight, molvane::smallestCaption);
}

// The extra kerning is a share of the font height, about 2.2 pixels per character at 12, so text
// has to be measured with this very font to get its true width.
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

// These are defaults: a colour set on a component itself wins over them. The knob's arcs, the
// captioned pills and the text buttons take their colours straight from the palette, so setting
// colour ids on those doesn't change how they are drawn below.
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
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xF5121216));
    setColour (juce::TextEditor::textColourId, molvane::gold);
    setColour (juce::TextEditor::highlightColourId, withAlphaByte (molvane::amberDim, 0x99));
    setColour (juce::TextEditor::highlightedTextColourId, molvane::amber);
    setColour (juce::TextEditor::outlineColourId, molvane::amberDim);
    setColour (juce::TextEditor::focusedOutlineColourId, molvane::accent);
    setColour (juce::CaretComponent::caretColourId, molvane::amber);
}

void MolvaneLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool highlighted, bool down)
{
    const auto a = reducedBounds (button, 1.0f);
    const float radius = a.getHeight() * 0.5f;
    // The toggle state and the active mark are separate: the timer toggles the scene nearest the
    // morph position, while active marks the one last recalled. A button can have both, and the
    // active fill then covers the toggle's tint.
    const bool on = button.getToggleState();

    // A scene button: the scene last recalled is filled, a store flashes, a stored scene has a dot.
    const auto& properties = button.getProperties();
    const bool active = properties[molvane::marks::active];
    const float flash = (float) (double) properties[molvane::marks::flash];

    g.setColour (on ? withAlphaByte (molvane::amberDim, 0x4C) : juce::Colour (down ? 0xB2101014 : 0xFF101014));
    g.fillRoundedRectangle (a, radius);
    if (active)
    {
        g.setColour (withAlphaByte (molvane::amber, 0xE0));
        g.fillRoundedRectangle (a, radius);
    }
    if (flash > 0.0f)
    {
        // Painted over the active fill, so a store shows on the active scene too. Even a full
        // flash is 80% white, which lets the fill through.
        g.setColour (juce::Colours::white.withAlpha (juce::jlimit (0.0f, 1.0f, flash) * 0.8f));
        g.fillRoundedRectangle (a, radius);
    }
    // The four conditions are joined before the choice is made, so one of them is enough for a
    // gold outline.
    g.setColour (withAlphaByte (on || down || highlighted || active ? molvane::gold : molvane::amberDim, 0xCC));
    g.drawRoundedRectangle (a, radius, on ? 1.6f : 1.2f);

    if (properties[molvane::marks::stored])
    {
        // In the top right corner, clear of the letter.
        const float dot = juce::jmax (3.0f, 0.13f * a.getHeight());
        const juce::Point<float> at (a.getRight() - 0.2f * a.getWidth(), a.getY() + 0.2f * a.getHeight());
        // An active button is filled with amber, on which an amber dot would vanish.
        g.setColour (active ? molvane::knobDark : molvane::amber);
        g.fillEllipse (juce::Rectangle<float> (dot, dot).withCentre (at));
    }

    if (button.hasKeyboardFocus (false))
        molvane::drawFocusRing (g, a.expanded (1.0f), radius + 1.0f);
}

juce::Font MolvaneLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return molvane::labelFont ((float) buttonHeight * 0.4f);
}

void MolvaneLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    const bool lit = button.getToggleState() || down || highlighted;
    // Active is tested first because gold or dim text would be hard to read on the amber fill,
    // even while the button is lit.
    g.setColour (button.getProperties()[molvane::marks::active] ? molvane::knobDark : lit ? molvane::gold : molvane::textDim);
    g.setFont (getTextButtonFont (button, button.getHeight()));
    const juce::Rectangle<int> area (4, 0, juce::jmax (0, button.getWidth() - 8), juce::jmax (0, button.getHeight()));
    g.drawText (button.getButtonText().toUpperCase(), area, juce::Justification::centred, false);
}

void MolvaneLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const auto a = reducedBounds (button, 1.0f);
    // The caption alone picks the shape: giving a bare LED a text turns it into a pill.
    if (button.getButtonText().isNotEmpty())
        drawLedPill (g, button, a, highlighted);
    else
        drawBareLed (g, button, a, highlighted);
}

juce::Font MolvaneLookAndFeel::getPopupMenuFont() { return molvane::labelFont (13.0f); }

juce::Font MolvaneLookAndFeel::getComboBoxFont (juce::ComboBox&) { return molvane::labelFont (12.0f); }

// Property that holds the width in pixels to keep free at a combo box's right end. Absent, zero or
// negative, it leaves the box with JUCE's own layout and drawing.
const juce::Identifier MolvaneLookAndFeel::stepZone ("molvaneStepZone");

namespace
{
int stepZoneOf (const juce::ComboBox& box) { return juce::jmax (0, (int) box.getProperties().getWithDefault (MolvaneLookAndFeel::stepZone, 0)); }
int smallArrowWidth (int height) { return juce::jmax (8, juce::roundToInt (0.45f * (float) height)); }
} // namespace

void MolvaneLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const int zone = stepZoneOf (box);
    if (zone == 0)
    {
        juce::LookAndFeel_V4::positionComboBoxText (box, label);
        return;
    }
    // The text ends where the arrow begins. For a box 200 by 24 with a zone of 40 the arrow is 11
    // wide, the label covers 1 to 148 and drawComboBox puts the arrow from 148 to 159. JUCE asks
    // for this at layout, not at each repaint, so the zone should be set before the box gets its
    // bounds.
    label.setBounds (1, 1, juce::jmax (0, box.getWidth() - zone - smallArrowWidth (box.getHeight()) - 2), box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

void MolvaneLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                                       int buttonW, int buttonH, juce::ComboBox& box)
{
    if (const int zone = stepZoneOf (box); zone > 0)
    {
        const auto bounds = juce::Rectangle<int> (width, height).toFloat();
        g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
        g.fillRoundedRectangle (bounds, 3.0f);
        g.setColour (box.findColour (juce::ComboBox::outlineColourId));
        g.drawRoundedRectangle (bounds.reduced (0.5f), 3.0f, 1.0f);
        const float w = (float) smallArrowWidth (height);
        const auto arrowBox = juce::Rectangle<float> ((float) (width - zone) - w - 1.0f, 0.0f, w, (float) height).reduced (w * 0.2f, 0.0f);
        const float cy = arrowBox.getCentreY(), half = arrowBox.getWidth() * 0.5f;
        juce::Path arrow;
        arrow.startNewSubPath (arrowBox.getX(), cy - half * 0.5f);
        arrow.lineTo (arrowBox.getCentreX(), cy + half * 0.5f);
        arrow.lineTo (arrowBox.getRight(), cy - half * 0.5f);
        g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
        g.strokePath (arrow, juce::PathStrokeType (1.6f));
    }
    else
    {
        juce::LookAndFeel_V4::drawComboBox (g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);
    }
    // Focus in a child counts here, unlike on the buttons and knobs, so the ring also shows while
    // the box's inner label has the keyboard.
    if (box.hasKeyboardFocus (true))
        molvane::drawFocusRing (g, juce::Rectangle<float> ((float) width, (float) height), 3.0f);
}

void MolvaneLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                           float startAngle, float endAngle, juce::Slider& slider)
{
    // The timer's markerPixelsPerUnit repeats this 4-pixel margin and the 0.92 below to judge
    // whether a marker has moved enough to repaint, so a change here belongs there too. A knob 80
    // pixels square gives R = 36 and r = 33.12.
    const auto bounds = juce::Rectangle<float> ((float) x, (float) y, (float) width, (float) height)
                            .reduced (juce::jmin (4.0f, (float) width * 0.5f), juce::jmin (4.0f, (float) height * 0.5f));
    const float R = juce::jmin (bounds.getWidth(), bounds.getHeight()) * 0.5f;
    const float cx = bounds.getCentreX(), cy = bounds.getCentreY();
    const float r = 0.92f * R;
    // With JUCE's default angles of 1.2 pi to 2.8 pi, position 0.5 gives 2 pi, which is straight
    // up.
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
    // Built around the origin and pointing up, the direction of angle zero, so that one rotation
    // lines it up with the end of the arc. The rotation must come before the move to the centre,
    // or the pointer would swing around the component's corner.
    pointer.addRoundedRectangle (-0.5f * p, -0.92f * k, p, 0.55f * k, 0.5f * p);
    const auto placed = juce::AffineTransform::rotation (angle).translated (cx, cy);
    g.setColour (withAlphaByte (molvane::amber, 0x59));
    g.fillPath (pointer, placed.followedBy (juce::AffineTransform::scale (1.35f, 1.1f, cx, cy)));
    g.setColour (molvane::amber);
    g.fillPath (pointer, placed);

    // The ring lies 3 pixels outside R, within the 4-pixel margin left above.
    if (slider.hasKeyboardFocus (false))
        molvane::drawFocusRing (g, juce::Rectangle<float> (2.0f * R + 6.0f, 2.0f * R + 6.0f).withCentre ({ cx, cy }), R + 3.0f);

    // Locked from the Squirrel: a padlock in the top right corner, clear of the knob.
    if (slider.getProperties()[molvane::marks::locked])
    {
        const float size = juce::jmax (molvane::smallestCaption + 1.0f, 0.42f * R);
        molvane::drawLock (g, { (float) (x + width) - size - 1.0f, (float) y + 1.0f, size, size }, molvane::accent);
    }

    // Where the Squirrel has pushed this control: an arc from the knob's own position to it.
    const auto* marker = slider.getProperties().getVarPointer (molvane::marks::squirrelPosition);
    // The returns here and below end the whole method, so anything to be drawn on knobs without a
    // marker has to come before this point.
    if (marker == nullptr)
        return;
    const float q = (float) (double) *marker;
    // The timer stores -1 for no marker. One this close to the knob's own position is left out as
    // well, as its dot would only sit on the end of the amber arc.
    if (q < 0.0f || std::abs (q - position) <= 0.004f)
        return;

    const float qAngle = startAngle + q * (endAngle - startAngle);
    g.setColour (juce::Colour (0x80FF6A3C));
    strokeArc (g, cx, cy, r, angle, qAngle, 0.09f * R);
    // Sine for x and minus cosine for y, because the angle runs clockwise from the top and y grows
    // downwards: at 2 pi the spot is (cx, cy - r), the top of the arc.
    const juce::Point<float> spot (cx + r * std::sin (qAngle), cy - r * std::cos (qAngle));
    g.setColour (juce::Colour (0x59FF6A3C));
    g.fillEllipse (juce::Rectangle<float> (0.352f * R, 0.352f * R).withCentre (spot));
    g.setColour (juce::Colour (0xFFFF6A3C));
    g.fillEllipse (juce::Rectangle<float> (0.176f * R, 0.176f * R).withCentre (spot));
}
