// Draws the application's icon, the Squirrel's medallion from the editor's header, as one PNG
// per size in a desktop icon theme's layout:
//
//   DrawIcon <folder>    writes <folder>/NxN/apps/example.molvane.tindrel.png
//
// Small sizes leave out the engraving and the shadows and give the Squirrel more of the disc,
// so it still reads at 16 pixels. Like the background, the same build writes the same bytes.

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include "PngFile.h"
#include "SquirrelShape.h"

#include <cstdio>

namespace
{
constexpr int kSizes[] { 16, 22, 24, 32, 48, 64, 128, 256, 512 };
constexpr const char* kIconName = "example.molvane.tindrel.png";
constexpr int kSmall = 32; // at and below this many pixels, the plain medallion

const juce::Colour gold { 0xFFD9A441 };
const juce::Colour amber { 0xFFFFB85C };
const juce::Colour amberDim { 0xFF8A6228 };

juce::Image drawIcon (int pixels)
{
    juce::Image img (juce::Image::ARGB, pixels, pixels, true, juce::SoftwareImageType());
    juce::Graphics g (img);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const bool small = pixels <= kSmall;
    const float s = (float) pixels;
    const juce::Point<float> c (s * 0.5f, s * 0.5f);
    const float bezelR = s * 0.48f;
    const float floorR = bezelR * (small ? 0.86f : 0.84f);
    auto disc = [c] (float r) { juce::Path p; p.addEllipse (c.x - r, c.y - r, r * 2.0f, r * 2.0f); return p; };

    // The bezel: warm metal, lit from above, with a gold rim.
    const auto bezel = disc (bezelR);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF3A362F), 0.0f, c.y - bezelR,
                                             juce::Colour (0xFF0F0E0C), 0.0f, c.y + bezelR, false));
    g.fillPath (bezel);
    juce::ColourGradient rim (gold.withAlpha (0.7f), 0.0f, c.y - bezelR, juce::Colours::black.withAlpha (0.7f),
                              0.0f, c.y + bezelR, false);
    g.setGradientFill (rim);
    g.strokePath (disc (bezelR - s * 0.006f), juce::PathStrokeType (juce::jmax (1.0f, s * 0.012f)));

    // The floor, pressed into the bezel.
    const auto floor = disc (floorR);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF070707), 0.0f, c.y - floorR,
                                             juce::Colour (0xFF17150F), 0.0f, c.y + floorR, false));
    g.fillPath (floor);
    if (! small)
    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (floor);
        juce::Path outside;
        outside.addRectangle (juce::Rectangle<float> (0.0f, 0.0f, s, s).expanded (s * 0.1f));
        outside.addPath (floor);
        outside.setUsingNonZeroWinding (false);
        juce::DropShadow (juce::Colours::black.withAlpha (0.85f), juce::roundToInt (s * 0.03f),
                          { 0, juce::roundToInt (s * 0.012f) })
            .drawForPath (g, outside);

        // Engraved guide ring.
        g.setColour (amberDim.withAlpha (0.35f));
        g.strokePath (disc (floorR * 0.88f), juce::PathStrokeType (juce::jmax (1.0f, s * 0.004f)));
    }

    // The Squirrel, inlaid gold, a shade left of centre as in the header.
    const float size = floorR * (small ? 1.72f : 1.5f);
    const auto mask = artwork::squirrelMask (size);
    const float ex = c.x - size * 0.475f, ey = c.y - size * 0.5f;
    if (! small)
    {
        juce::Graphics::ScopedSaveState save (g);
        g.setColour (juce::Colours::black.withAlpha (0.8f));
        g.drawImageAt (mask, juce::roundToInt (ex), juce::roundToInt (ey + s * 0.008f), true);
    }
    {
        juce::Graphics::ScopedSaveState save (g);
        g.setGradientFill (juce::ColourGradient (amber, 0.0f, ey, small ? gold : amberDim, 0.0f, ey + size, false));
        g.drawImageAt (mask, juce::roundToInt (ex), juce::roundToInt (ey), true);
    }
    if (pixels >= 48)
    {
        const float eyeX = ex + size * 0.755f, eyeY = ey + size * 0.355f, eyeR = size * 0.03f;
        g.setColour (juce::Colour (0xFF0A0806));
        g.fillEllipse (eyeX - eyeR, eyeY - eyeR, eyeR * 2.0f, eyeR * 2.0f);
    }
    return img;
}

} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <icon theme folder>\n", argv[0]);
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    for (const int pixels : kSizes)
    {
        const auto out = folder.getChildFile (juce::String (pixels) + "x" + juce::String (pixels))
                             .getChildFile ("apps")
                             .getChildFile (kIconName);
        if (! artwork::writePngIfChanged (drawIcon (pixels), out))
        {
            std::fprintf (stderr, "could not write %s\n", out.getFullPathName().toRawUTF8());
            return 1;
        }
    }
    return 0;
}
