// Draws the editor's background picture and writes it as a PNG.
//
//   DrawBackground <output.png>
//
// The picture is painted at twice the editor's reference size (1024 x 680), so
// every position below is a fraction of the width or height, exactly as the
// editor lays out its controls. Nothing here is random from run to run: the
// grain comes from a fixed seed, so the same build writes the same bytes.

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include "PngFile.h"
#include "SquirrelShape.h"

#include <array>
#include <cmath>
#include <vector>

namespace
{
constexpr int kImageW = 2048;
constexpr int kImageH = 1360;
constexpr float W = (float) kImageW;
constexpr float H = (float) kImageH;

// The editor's reference size; knob geometry is worked out there (with the
// editor's integer truncation) and scaled up, so the wells sit under the knobs.
constexpr int kRefW = 1024;
constexpr int kRefH = 680;
constexpr float kRefScale = W / (float) kRefW;

constexpr std::uint32_t kGrainSeed = 0x4d54;

// Palette shared with the editor.
const juce::Colour gold { 0xFFD9A441 };
const juce::Colour amber { 0xFFFFB85C };
const juce::Colour amberDim { 0xFF8A6228 };
const juce::Colour knobDark { 0xFF17171B };
const juce::Colour knobLight { 0xFF3C3C44 };
const juce::Colour textDim { 0xFFB99B5E };
const juce::Colour bgTop { 0xFF11100C };
const juce::Colour bgBottom { 0xFF070605 };

// ---------------------------------------------------------------------------
// Layout. These numbers must match the editor's resized() and the route
// display's geometry: change one side and the other must follow.

// Route display: slot centres, slot radius (of W), the ring it draws, arc sag.
constexpr std::array<float, 6> kSlotX { 0.252f, 0.374f, 0.4961f, 0.6177f, 0.7397f, 0.8618f };
constexpr float kSlotY = 0.3787f;
constexpr float kSlotR = 0.03f;
constexpr float kSlotRingScale = 1.28f;
constexpr float kArcSag = 0.115f;

// Where the Squirrel's hop glow flares (its largest radius is 0.0825 W).
constexpr float kSquirrelX = 0.117f;
constexpr float kSquirrelY = 0.172f;

// Control bar behind the middle row and its four groups.
constexpr float kBarTop = 0.512f;
constexpr float kBarBottom = 0.648f;
constexpr float kBarLeft = 0.031f;
constexpr float kBarRight = 0.956f;
struct Group { float left, right; const char* heading; };
constexpr std::array<Group, 4> kGroups { { { 0.04f, 0.385f, "SQUIRREL" },
                                           { 0.388f, 0.585f, "PRESET" },
                                           { 0.588f, 0.715f, "SCENES" },
                                           { 0.718f, 0.95f, "LEVELS" } } };

// Knob cells in the bar (x, y, width, height as fractions): pace, rabid, morph, in, mix, out.
struct Cell { float x, y, w, h; };
constexpr std::array<Cell, 6> kBarKnobs { { { 0.075f, 0.527f, 0.075f, 0.112f },
                                            { 0.157f, 0.527f, 0.075f, 0.112f },
                                            { 0.65f, 0.527f, 0.062f, 0.112f },
                                            { 0.722f, 0.527f, 0.068f, 0.112f },
                                            { 0.8f, 0.527f, 0.068f, 0.112f },
                                            { 0.878f, 0.527f, 0.068f, 0.112f } } };
constexpr Cell kSeedLabel { 0.243f, 0.537f, 0.14f, 0.04f };
constexpr Cell kNewSeedButton { 0.253f, 0.585f, 0.12f, 0.048f };

// Stage panels: left edges and widths (of W), the title row and the 2 x 2 knob grid.
constexpr std::array<float, 6> kPanelX { 0.0391f, 0.188f, 0.3467f, 0.502f, 0.6533f, 0.8057f };
constexpr std::array<float, 6> kPanelW { 0.1333f, 0.1431f, 0.1416f, 0.1357f, 0.1367f, 0.1396f };
constexpr float kPanelTop = 0.671f;
constexpr float kPanelBottom = 0.948f;
constexpr float kTitleTop = 0.683f;
constexpr float kTitleBottom = 0.725f;
constexpr std::array<float, 2> kKnobRowY { 0.728f, 0.828f };
constexpr float kKnobCellH = 0.096f;
constexpr float kKnobInset = 0.017f;  // from the panel's left edge to the first column
constexpr float kKnobGap = 0.003f;    // between the two columns

// ---------------------------------------------------------------------------

juce::Point<float> slotCentre (int i) { return { kSlotX[(size_t) i] * W, kSlotY * H }; }

// The circle a knob's slider paints in, as the editor's placeKnob() and the
// look and feel compute it at the reference size, scaled up to the picture.
struct KnobSpot { juce::Point<float> centre; float radius; };

KnobSpot knobSpot (float fx, float fy, float fw, float fh)
{
    const float rw = (float) kRefW, rh = (float) kRefH;
    const int x = (int) (fx * rw), y = (int) (fy * rh), w = (int) (fw * rw), h = (int) (fh * rh);
    const int sliderH = h - juce::jmin (h, h / 5);
    const float bw = (float) juce::jmax (0, w - 8), bh = (float) juce::jmax (0, sliderH - 8);
    const float cx = (float) x + 4.0f + bw * 0.5f, cy = (float) y + 4.0f + bh * 0.5f;
    return { { cx * kRefScale, cy * kRefScale }, juce::jmin (bw, bh) * 0.5f * kRefScale };
}

juce::Font boldFont (float height, float kerning)
{
    juce::Font f (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::bold);
    f.setExtraKerningFactor (kerning);
    return f;
}

juce::Path textPath (const juce::String& text, const juce::Font& font, float x, float baseline)
{
    juce::GlyphArrangement ga;
    ga.addLineOfText (font, text, x, baseline);
    juce::Path p;
    ga.createPath (p);
    return p;
}

// The small lettering (headings, the route's hint, IN and OUT, the running order): 7 pixels
// tall at the editor's smallest size (75 %, 510 pixels high) and at least 3:1 against the metal.
constexpr float captionHeight = 0.0145f; // of H
constexpr float captionAlpha = 0.8f;

// Small lettering stamped into the metal: a dark cut with a lit lower lip.
void drawStampedText (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                      float x, float baseline, juce::Colour colour)
{
    const auto p = textPath (text, font, x, baseline);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.fillPath (p, juce::AffineTransform::translation (0.0f, -1.2f));
    g.setColour (juce::Colours::white.withAlpha (0.035f));
    g.fillPath (p, juce::AffineTransform::translation (0.0f, 1.4f));
    g.setColour (colour);
    g.fillPath (p);
}

float textWidth (const juce::String& text, const juce::Font& font)
{
    return textPath (text, font, 0.0f, 0.0f).getBounds().getRight();
}

// A section heading with a hairline running on to the right end.
void drawHeading (juce::Graphics& g, const juce::String& text, float left, float right, float centreY)
{
    const auto font = boldFont (captionHeight * H, 0.32f);
    const float baseline = centreY + font.getAscent() * 0.36f;
    drawStampedText (g, text, font, left, baseline, textDim.withAlpha (captionAlpha));
    const float lineX = left + textWidth (text, font) + 0.008f * W;
    if (lineX < right)
    {
        g.setGradientFill (juce::ColourGradient (amberDim.withAlpha (0.45f), lineX, centreY,
                                                 amberDim.withAlpha (0.0f), right, centreY, false));
        g.fillRect (juce::Rectangle<float> (lineX, centreY - 0.6f, right - lineX, 1.2f));
    }
}

void clipTo (juce::Graphics& g, const juce::Path& p) { g.reduceClipRegion (p); }

// A shape pressed into the panel: dark floor, shadow under its upper wall,
// light caught on its lower lip.
void drawRecess (juce::Graphics& g, const juce::Path& shape, float depth, juce::Colour floorTop,
                 juce::Colour floorBottom)
{
    const auto b = shape.getBounds();
    g.setGradientFill (juce::ColourGradient (floorTop, 0.0f, b.getY(), floorBottom, 0.0f, b.getBottom(), false));
    g.fillPath (shape);

    {
        juce::Graphics::ScopedSaveState save (g);
        clipTo (g, shape);
        // Upper wall in shadow: the outside of the shape casts a blurred shadow inwards.
        juce::Path outside;
        outside.addRectangle (b.expanded (depth * 4.0f));
        outside.addPath (shape);
        outside.setUsingNonZeroWinding (false);
        juce::DropShadow (juce::Colours::black.withAlpha (0.85f), juce::roundToInt (depth * 2.2f),
                          { 0, juce::roundToInt (depth * 0.8f) })
            .drawForPath (g, outside);
    }

    juce::ColourGradient rim (juce::Colours::black.withAlpha (0.75f), 0.0f, b.getY(),
                              gold.withAlpha (0.16f), 0.0f, b.getBottom(), false);
    rim.addColour (0.55, juce::Colours::black.withAlpha (0.15f));
    g.setGradientFill (rim);
    g.strokePath (shape, juce::PathStrokeType (1.6f));
}

// A plate standing slightly proud of the backdrop.
void drawRaisedPlate (juce::Graphics& g, const juce::Path& shape, juce::Colour top, juce::Colour bottom)
{
    const auto b = shape.getBounds();
    juce::DropShadow (juce::Colours::black.withAlpha (0.8f), 22, { 0, 7 }).drawForPath (g, shape);
    g.setGradientFill (juce::ColourGradient (top, 0.0f, b.getY(), bottom, 0.0f, b.getBottom(), false));
    g.fillPath (shape);

    juce::ColourGradient rim (gold.withAlpha (0.22f), 0.0f, b.getY(), juce::Colours::black.withAlpha (0.6f),
                              0.0f, b.getBottom(), false);
    rim.addColour (0.12, gold.withAlpha (0.05f));
    g.setGradientFill (rim);
    g.strokePath (shape, juce::PathStrokeType (1.5f));
}

// ---------------------------------------------------------------------------

void drawBackdrop (juce::Graphics& g)
{
    g.setGradientFill (juce::ColourGradient (bgTop, 0.0f, 0.0f, bgBottom, 0.0f, H, false));
    g.fillAll();

    // Warm light from above the header, so the top reads as the lit edge.
    juce::ColourGradient light (amber.withAlpha (0.055f), W * 0.42f, -H * 0.05f,
                                amber.withAlpha (0.0f), W * 0.42f + W * 0.62f, -H * 0.05f, true);
    g.setGradientFill (light);
    g.fillAll();

    // Vignette.
    juce::ColourGradient vignette (juce::Colours::transparentBlack, W * 0.5f, H * 0.5f,
                                   juce::Colours::black.withAlpha (0.5f), W * 0.5f + W * 0.66f, H * 0.5f, true);
    vignette.addColour (0.55, juce::Colours::transparentBlack);
    g.setGradientFill (vignette);
    g.fillAll();
}

void drawScrew (juce::Graphics& g, juce::Point<float> c, float angle)
{
    const float r = 0.0045f * W;
    juce::Path head;
    head.addEllipse (c.x - r, c.y - r, r * 2.0f, r * 2.0f);
    drawRecess (g, [&] { juce::Path p; p.addEllipse (c.x - r * 1.25f, c.y - r * 1.25f, r * 2.5f, r * 2.5f); return p; }(),
                2.0f, juce::Colour (0xFF060605), juce::Colour (0xFF0B0A08));
    g.setGradientFill (juce::ColourGradient (knobLight, c.x - r * 0.5f, c.y - r * 0.8f, knobDark, c.x + r * 0.4f, c.y + r, true));
    g.fillPath (head);
    g.setColour (gold.withAlpha (0.18f));
    g.strokePath (head, juce::PathStrokeType (1.0f));
    juce::Path slot;
    slot.addRoundedRectangle (-r * 0.78f, -r * 0.13f, r * 1.56f, r * 0.26f, r * 0.1f);
    g.setColour (juce::Colours::black.withAlpha (0.85f));
    g.fillPath (slot, juce::AffineTransform::rotation (angle).translated (c));
}

void drawFrame (juce::Graphics& g)
{
    const auto inner = juce::Rectangle<float> (0.0f, 0.0f, W, H).reduced (12.0f);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawRoundedRectangle (inner, 16.0f, 3.0f);
    g.setColour (gold.withAlpha (0.07f));
    g.drawRoundedRectangle (inner.reduced (2.5f), 14.0f, 1.0f);

    const float m = 0.018f * W;
    drawScrew (g, { m, m }, 0.6f);
    drawScrew (g, { W - m, m }, 2.1f);
    drawScrew (g, { m, H - m }, 1.2f);
    drawScrew (g, { W - m, H - m }, 2.7f);
}

void drawSquirrelAlcove (juce::Graphics& g)
{
    const juce::Point<float> c (kSquirrelX * W, kSquirrelY * H);
    const float r = 0.047f * W;

    // Bezel ring, then the recessed medallion floor.
    juce::Path bezel;
    bezel.addEllipse (c.x - r * 1.17f, c.y - r * 1.17f, r * 2.34f, r * 2.34f);
    drawRaisedPlate (g, bezel, juce::Colour (0xFF2A2824), juce::Colour (0xFF0F0E0C));

    juce::Path floor;
    floor.addEllipse (c.x - r, c.y - r, r * 2.0f, r * 2.0f);
    drawRecess (g, floor, 7.0f, juce::Colour (0xFF070707), juce::Colour (0xFF0E0D0B));

    // Engraved guide ring inside the floor.
    g.setColour (amberDim.withAlpha (0.22f));
    g.drawEllipse (c.x - r * 0.86f, c.y - r * 0.86f, r * 1.72f, r * 1.72f, 1.0f);

    // The emblem: inlaid gold with a dark bed under it.
    const float size = r * 1.42f;
    const auto mask = artwork::squirrelMask (size);
    const float ex = c.x - size * 0.475f, ey = c.y - size * 0.5f;
    {
        juce::Graphics::ScopedSaveState save (g);
        g.setColour (juce::Colours::black.withAlpha (0.8f));
        g.drawImageAt (mask, juce::roundToInt (ex), juce::roundToInt (ey + 3.0f), true);
    }
    {
        juce::Graphics::ScopedSaveState save (g);
        g.setGradientFill (juce::ColourGradient (amber.withAlpha (0.95f), 0.0f, ey, amberDim.withAlpha (0.9f), 0.0f, ey + size, false));
        g.drawImageAt (mask, juce::roundToInt (ex), juce::roundToInt (ey), true);
    }
    // Eye.
    const float eyeX = ex + size * 0.755f, eyeY = ey + size * 0.355f, eyeR = size * 0.03f;
    g.setColour (juce::Colour (0xFF0A0806));
    g.fillEllipse (eyeX - eyeR, eyeY - eyeR, eyeR * 2.0f, eyeR * 2.0f);
}

void drawTitle (juce::Graphics& g)
{
    const float left = 0.2f * W;
    const float baseline = 0.193f * H;
    const auto font = boldFont (0.068f * H, 0.22f);
    const juce::String name ("MOLVANE TINDREL");
    const auto p = textPath (name, font, left, baseline);
    const auto b = p.getBounds();

    juce::DropShadow (juce::Colours::black.withAlpha (0.9f), 10, { 0, 4 }).drawForPath (g, p);
    juce::ColourGradient fill (amber, 0.0f, b.getY(), amberDim, 0.0f, b.getBottom(), false);
    fill.addColour (0.45, gold);
    g.setGradientFill (fill);
    g.fillPath (p);
    // A hairline of light along the top of the letters.
    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (p);
        g.setColour (juce::Colours::white.withAlpha (0.22f));
        g.fillPath (p);
        g.setGradientFill (fill);
        g.fillPath (p, juce::AffineTransform::translation (0.0f, 2.5f));
    }

    const auto tagFont = boldFont (0.0165f * H, 0.42f);
    const auto tag = juce::String::fromUTF8 ("SIX STAGES  \xc2\xb7  ONE SQUIRREL");
    drawStampedText (g, tag, tagFont, left + 3.0f,
                     baseline + 0.046f * H, textDim.withAlpha (0.8f));

    // Rule from the end of the name to the right margin, with a small diamond.
    const float ruleY = b.getCentreY() + 0.012f * H;
    const float x0 = b.getRight() + 0.025f * W, x1 = (kBarRight - 0.004f) * W;
    juce::ColourGradient rule (amberDim.withAlpha (0.0f), x0, ruleY, amberDim.withAlpha (0.7f), x1, ruleY, false);
    g.setGradientFill (rule);
    g.fillRect (juce::Rectangle<float> (x0, ruleY - 0.75f, x1 - x0 - 14.0f, 1.5f));
    juce::Path diamond;
    diamond.addQuadrilateral (x1, ruleY - 5.0f, x1 + 5.0f, ruleY, x1, ruleY + 5.0f, x1 - 5.0f, ruleY);
    g.setColour (gold.withAlpha (0.75f));
    g.fillPath (diamond);
}

juce::Path routeTrack()
{
    juce::Path track;
    track.startNewSubPath (slotCentre (0));
    for (int i = 0; i < 5; ++i)
    {
        const auto a = slotCentre (i), b = slotCentre (i + 1);
        track.quadraticTo ((a.x + b.x) * 0.5f, juce::jmax (a.y, b.y) + kArcSag * H, b.x, b.y);
    }
    return track;
}

void drawRouteSocket (juce::Graphics& g, int slot)
{
    const auto c = slotCentre (slot);
    const float r = kSlotR * W;

    // Engraved halo just outside where the display draws its ring.
    const float halo = r * (kSlotRingScale + 0.1f);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawEllipse (c.x - halo, c.y - halo - 1.0f, halo * 2.0f, halo * 2.0f, 1.6f);
    g.setColour (gold.withAlpha (0.06f));
    g.drawEllipse (c.x - halo, c.y - halo + 0.8f, halo * 2.0f, halo * 2.0f, 1.0f);

    // Raised bezel, inside the display's ring.
    const float br = r * 1.19f;
    juce::Path bezel;
    bezel.addEllipse (c.x - br, c.y - br, br * 2.0f, br * 2.0f);
    drawRaisedPlate (g, bezel, juce::Colour (0xFF2C2A26), juce::Colour (0xFF0D0C0B));
    // Fine turned rings on the bezel face.
    for (float k = 1.08f; k < 1.17f; k += 0.035f)
    {
        g.setColour (juce::Colours::black.withAlpha (0.22f));
        g.drawEllipse (c.x - r * k, c.y - r * k, r * k * 2.0f, r * k * 2.0f, 1.0f);
    }

    // Recessed floor where the stage name is printed by the display.
    const float wr = r * 1.03f;
    juce::Path well;
    well.addEllipse (c.x - wr, c.y - wr, wr * 2.0f, wr * 2.0f);
    drawRecess (g, well, 8.0f, juce::Colour (0xFF040404), juce::Colour (0xFF0C0B0A));

    // Soft amber sheen low in the well, as if lit from inside.
    juce::ColourGradient sheen (amberDim.withAlpha (0.1f), c.x, c.y + wr * 0.55f,
                                amberDim.withAlpha (0.0f), c.x + wr * 0.9f, c.y + wr * 0.55f, true);
    g.setGradientFill (sheen);
    g.fillPath (well);
}

void drawRoute (juce::Graphics& g)
{
    const float r = kSlotR * W;
    const float left = 0.178f * W, right = kBarRight * W;
    const float top = 0.296f * H, bottom = 0.468f * H;

    juce::Path channel;
    channel.addRoundedRectangle (left, top, right - left, bottom - top, 0.03f * H);
    drawRecess (g, channel, 10.0f, juce::Colour (0xFF0A0908), juce::Colour (0xFF0F0E0B));

    drawHeading (g, "ROUTE", left + 0.006f * W, 0.55f * W, top - 0.02f * H);
    {
        const auto font = boldFont (captionHeight * H, 0.32f);
        const juce::String hint ("DRAG A STAGE TO REORDER");
        drawStampedText (g, hint, font, right - 0.006f * W - textWidth (hint, font), top - 0.02f * H + font.getAscent() * 0.36f,
                         textDim.withAlpha (captionAlpha));
    }

    // Groove under the display's own track.
    const auto track = routeTrack();
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.strokePath (track, juce::PathStrokeType (0.006f * H, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (gold.withAlpha (0.07f));
    g.strokePath (track, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                  juce::AffineTransform::translation (0.0f, 0.0035f * H));
    g.setColour (amberDim.withAlpha (0.28f));
    g.strokePath (track, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Lead-in and lead-out.
    const auto first = slotCentre (0), last = slotCentre (5);
    const auto small = boldFont (captionHeight * H, 0.3f);
    const float cy = first.y;
    g.setColour (amberDim.withAlpha (0.5f));
    g.fillRect (juce::Rectangle<float> (left + 0.024f * W, cy - 0.75f, first.x - r * 1.3f - left - 0.024f * W, 1.5f));
    g.fillRect (juce::Rectangle<float> (last.x + r * 1.3f, cy - 0.75f, right - 0.03f * W - last.x - r * 1.3f, 1.5f));
    drawStampedText (g, "IN", small, left + 0.0075f * W, cy + small.getAscent() * 0.36f, textDim.withAlpha (captionAlpha));
    drawStampedText (g, "OUT", small, right - 0.0075f * W - textWidth ("OUT", small), cy + small.getAscent() * 0.36f,
                     textDim.withAlpha (captionAlpha));

    for (int i = 0; i < 6; ++i)
        drawRouteSocket (g, i);

    // Running order above each socket.
    const auto numFont = boldFont (captionHeight * H, 0.0f);
    for (int i = 0; i < 6; ++i)
    {
        const auto c = slotCentre (i);
        const juce::String n (i + 1);
        drawStampedText (g, n, numFont, c.x - textWidth (n, numFont) * 0.5f, c.y - r * 1.55f, textDim.withAlpha (captionAlpha));
    }
}

// Knobs sweep the slider's default arc: from 1.2 pi to 2.8 pi, clockwise from twelve o'clock.
constexpr float kRotaryStart = juce::MathConstants<float>::pi * 1.2f;
constexpr float kRotaryEnd = juce::MathConstants<float>::pi * 2.8f;

// Dotted scale around a knob, outside the value arc the knob paints itself.
void drawKnobScale (juce::Graphics& g, const KnobSpot& k, float scale, int steps)
{
    const float r = k.radius * scale;
    const float dot = juce::jmax (1.4f, k.radius * 0.035f);
    for (int i = 0; i <= steps; ++i)
    {
        const float a = kRotaryStart + (kRotaryEnd - kRotaryStart) * (float) i / (float) steps;
        const bool major = i == 0 || i == steps || i * 2 == steps;
        const float d = major ? dot * 1.5f : dot;
        const float x = k.centre.x + r * std::sin (a), y = k.centre.y - r * std::cos (a);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.fillEllipse (x - d, y - d + 1.0f, d * 2.0f, d * 2.0f);
        g.setColour (textDim.withAlpha (major ? 0.5f : 0.3f));
        g.fillEllipse (x - d, y - d, d * 2.0f, d * 2.0f);
    }
}

void drawKnobWell (juce::Graphics& g, const KnobSpot& k, float scale)
{
    const float wr = k.radius * scale;
    juce::Path well;
    well.addEllipse (k.centre.x - wr, k.centre.y - wr, wr * 2.0f, wr * 2.0f);
    drawRecess (g, well, juce::jmax (4.0f, wr * 0.1f), juce::Colour (0xFF060606), juce::Colour (0xFF0D0C0A));
}

void drawControlBar (juce::Graphics& g)
{
    const float top = kBarTop * H, bottom = kBarBottom * H;
    const float left = kBarLeft * W, right = kBarRight * W;

    for (const auto& grp : kGroups)
        drawHeading (g, grp.heading, grp.left * W + 0.003f * W, (grp.right - 0.006f) * W, top - 0.016f * H);

    juce::Path bar;
    bar.addRoundedRectangle (left, top, right - left, bottom - top, 0.012f * H);
    drawRaisedPlate (g, bar, juce::Colour (0xFF1D1B17), juce::Colour (0xFF11100D));

    // Separators between the groups: a cut with a lit edge.
    for (size_t i = 1; i < kGroups.size(); ++i)
    {
        const float x = (kGroups[i - 1].right + kGroups[i].left) * 0.5f * W;
        const float y0 = top + 0.018f * H, y1 = bottom - 0.018f * H;
        juce::ColourGradient dark (juce::Colours::black.withAlpha (0.0f), x, y0, juce::Colours::black.withAlpha (0.0f), x, y1, false);
        dark.addColour (0.2, juce::Colours::black.withAlpha (0.75f));
        dark.addColour (0.8, juce::Colours::black.withAlpha (0.75f));
        g.setGradientFill (dark);
        g.fillRect (juce::Rectangle<float> (x - 1.5f, y0, 2.0f, y1 - y0));
        juce::ColourGradient lit (gold.withAlpha (0.0f), x, y0, gold.withAlpha (0.0f), x, y1, false);
        lit.addColour (0.2, gold.withAlpha (0.12f));
        lit.addColour (0.8, gold.withAlpha (0.12f));
        g.setGradientFill (lit);
        g.fillRect (juce::Rectangle<float> (x + 0.5f, y0, 1.0f, y1 - y0));
    }

    for (const auto& cell : kBarKnobs)
    {
        const auto spot = knobSpot (cell.x, cell.y, cell.w, cell.h);
        drawKnobWell (g, spot, 1.1f);
        drawKnobScale (g, spot, 1.19f, 10);
    }

    // A dark window for the seed code, as wide as the button under it.
    const float sx = kNewSeedButton.x * W, sw = kNewSeedButton.w * W;
    const float sy = (kSeedLabel.y + 0.002f) * H, sh = (kSeedLabel.h - 0.004f) * H;
    juce::Path window;
    window.addRoundedRectangle (sx, sy, sw, sh, sh * 0.22f);
    drawRecess (g, window, 5.0f, juce::Colour (0xFF050504), juce::Colour (0xFF0B0A08));
}

void drawStagePanel (juce::Graphics& g, int s)
{
    const float px = kPanelX[(size_t) s], pw = kPanelW[(size_t) s];
    const float x = px * W, w = pw * W;
    const float top = kPanelTop * H, bottom = kPanelBottom * H;

    juce::Path panel;
    panel.addRoundedRectangle (x, top, w, bottom - top, 0.012f * H);
    drawRaisedPlate (g, panel, juce::Colour (0xFF1B1915), juce::Colour (0xFF0F0E0B));

    // Title strip: left free for the on-LED, the stage name and the sync switch.
    const float tx = x + 0.0035f * W, tw = w - 0.007f * W;
    const float ty = kTitleTop * H, th = (kTitleBottom - kTitleTop) * H;
    juce::Path strip;
    strip.addRoundedRectangle (tx, ty, tw, th, th * 0.5f);
    drawRecess (g, strip, 5.0f, juce::Colour (0xFF070706), juce::Colour (0xFF0C0B09));

    // Hairline under the strip, fading at both ends.
    const float ly = (kTitleBottom + 0.006f) * H;
    juce::ColourGradient line (gold.withAlpha (0.0f), x + 0.01f * W, ly, gold.withAlpha (0.0f), x + w - 0.01f * W, ly, false);
    line.addColour (0.5, gold.withAlpha (0.28f));
    g.setGradientFill (line);
    g.fillRect (juce::Rectangle<float> (x + 0.01f * W, ly - 0.5f, w - 0.02f * W, 1.0f));

    const float half = (pw - 2.0f * kKnobInset) * 0.5f;
    for (int j = 0; j < 4; ++j)
    {
        const int c = j % 2, row = j / 2;
        const auto spot = knobSpot (px + kKnobInset + (float) c * half, kKnobRowY[(size_t) row], half - kKnobGap, kKnobCellH);
        drawKnobWell (g, spot, 1.1f);
        drawKnobScale (g, spot, 1.2f, 10);
    }
}

// Brushed grain over everything: long horizontal streaks, a faint per-row
// shift and a little fine noise, which also dithers the dark gradients.
void applyGrain (juce::Image& img)
{
    juce::Random rng ((juce::int64) kGrainSeed);
    const int w = img.getWidth(), h = img.getHeight();
    constexpr int streakRadius = 36;
    std::vector<float> noise ((size_t) (w + 2 * streakRadius)), streak ((size_t) w);
    const float streakNorm = std::sqrt ((float) (2 * streakRadius + 1) / 3.0f) * 1.7f;

    juce::Image::BitmapData bd (img, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < h; ++y)
    {
        for (auto& v : noise)
            v = rng.nextFloat() * 2.0f - 1.0f;
        float sum = 0.0f;
        for (int i = 0; i < 2 * streakRadius + 1; ++i)
            sum += noise[(size_t) i];
        for (int x = 0; x < w; ++x)
        {
            streak[(size_t) x] = sum / (float) (2 * streakRadius + 1) * streakNorm;
            sum += noise[(size_t) (x + 2 * streakRadius + 1 < (int) noise.size() ? x + 2 * streakRadius + 1 : x)]
                 - noise[(size_t) x];
        }
        const float rowShift = (rng.nextFloat() * 2.0f - 1.0f) * 0.9f;

        for (int x = 0; x < w; ++x)
        {
            auto* p = reinterpret_cast<juce::PixelARGB*> (bd.getPixelPointer (x, y));
            const float fine = (rng.nextFloat() - 0.5f) * 1.6f;
            const float lum = (float) (p->getRed() + p->getGreen() + p->getBlue()) / 3.0f;
            // Brighter parts show the brushing a little more, as real metal does.
            const float d = (streak[(size_t) x] * 1.6f + rowShift) * (0.8f + lum / 90.0f) + fine;
            auto add = [d] (juce::uint8 v) { return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((float) v + d)); };
            p->setARGB (255, add (p->getRed()), add (p->getGreen()), add (p->getBlue()));
        }
    }
}

juce::Image drawBackground()
{
    juce::Image img (juce::Image::ARGB, kImageW, kImageH, true, juce::SoftwareImageType());
    {
        juce::Graphics g (img);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        drawBackdrop (g);
        drawFrame (g);
        drawSquirrelAlcove (g);
        drawTitle (g);
        drawRoute (g);
        drawControlBar (g);
        for (int s = 0; s < 6; ++s)
            drawStagePanel (g, s);
    }
    applyGrain (img);
    return img;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output.png>\n", argv[0]);
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));

    // Opaque picture: store it without an alpha channel, which keeps the file smaller.
    const auto picture = drawBackground().convertedToFormat (juce::Image::RGB);

    if (! artwork::writePngIfChanged (picture, out))
    {
        std::fprintf (stderr, "could not write %s\n", out.getFullPathName().toRawUTF8());
        return 1;
    }
    return 0;
}
