#include "RouteDisplay.h"

#include "Palette.h"
#include "core/PluginProcessor.h"
#include "core/Route.h"

#include <cmath>

namespace
{
constexpr std::array<float, 6> slotX { 0.252f, 0.374f, 0.4961f, 0.6177f, 0.7397f, 0.8618f }; // of the width
constexpr float slotY = 0.3787f;        // of the height
constexpr float slotRadiusOfWidth = 0.03f;
constexpr float hitRadius = 1.3f;       // slots take the mouse a little outside their circle
constexpr float arcSag = 0.115f;        // of the height, below the row
constexpr float spotX = 0.117f, spotY = 0.172f;
constexpr float spotRadiusOfWidth = 0.075f;

const char* const names[] { "GRANULE", "WHIRL", "CRUSH", "FUZZ", "STUTTER", "FROST" };

juce::Point<float> bezier (juce::Point<float> a, juce::Point<float> c, juce::Point<float> b, float f)
{
    return a * ((1.0f - f) * (1.0f - f)) + c * (2.0f * f * (1.0f - f)) + b * (f * f);
}
} // namespace

RouteDisplay::RouteDisplay (MolvaneTindrelAudioProcessor& p)
    : processor (p),
      paceValue (p.parameters().getRawParameterValue (IDs::sqpace)),
      squirrelOnValue (p.parameters().getRawParameterValue (IDs::sqon))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

float RouteDisplay::slotRadius() const { return slotRadiusOfWidth * (float) getWidth(); }

juce::Point<float> RouteDisplay::slotCentre (int slot) const
{
    return { slotX[(size_t) slot] * (float) getWidth(), slotY * (float) getHeight() };
}

juce::Point<float> RouteDisplay::arcControl (int slot) const
{
    const auto a = slotCentre (slot), b = slotCentre (slot + 1);
    return { (a.x + b.x) * 0.5f, juce::jmax (a.y, b.y) + arcSag * (float) getHeight() };
}

juce::Point<float> RouteDisplay::pointOnTrack (double phase) const
{
    const float t = (float) juce::jlimit (0.0, 0.9999, phase) * 5.0f;
    const int arc = juce::jmin ((int) t, 4);
    return bezier (slotCentre (arc), arcControl (arc), slotCentre (arc + 1), t - (float) arc);
}

int RouteDisplay::slotAt (float x, float y) const
{
    const float reach = hitRadius * slotRadius();
    for (int s = 0; s < 6; ++s)
        if (slotCentre (s).getDistanceFrom ({ x, y }) <= reach)
            return s;
    return -1;
}

bool RouteDisplay::hitTest (int x, int y)
{
    return slotAt ((float) x, (float) y) >= 0;
}

void RouteDisplay::repaintDrawnAreas()
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float r = slotRadius();
    // The slot row with its rings and the arcs sagging below it.
    repaint (juce::Rectangle<float> (slotX[0] * w - 1.5f * r, slotY * h - 1.5f * r,
                                     (slotX[5] - slotX[0]) * w + 3.0f * r, 3.0f * r + arcSag * h)
                 .getSmallestIntegerContainer());
    // The spot grows to about 1.15 of its radius while a hop flashes.
    const float spot = spotRadiusOfWidth * w * 1.2f;
    repaint (juce::Rectangle<float> (2.0f * spot, 2.0f * spot).withCentre ({ spotX * w, spotY * h }).getSmallestIntegerContainer());
}

void RouteDisplay::paint (juce::Graphics& g)
{
    const int packedRoute = processor.routing().publishedRoute();
    const int muteMask = processor.routing().publishedMuteMask();
    const float w = (float) getWidth(), h = (float) getHeight();
    const float r = slotRadius();
    const juce::Colour squirrelColour (0xFFFF6A3C);

    if (squirrelGlow > 0.02f || hopFlash > 0.02f)
    {
        const float radius = (hopFlash * 0.1f + 1.05f) * spotRadiusOfWidth * w;
        const float alpha = juce::jmax (hopFlash, squirrelGlow) * (0.3f * hopFlash + 0.1f);
        const juce::Point<float> centre (spotX * w, spotY * h);
        g.setGradientFill (juce::ColourGradient (squirrelColour.withAlpha (alpha), centre,
                                                 squirrelColour.withAlpha (0.0f), centre.translated (radius, 0.0f), true));
        g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
    }

    juce::Path track;
    track.startNewSubPath (slotCentre (0));
    for (int s = 0; s < 5; ++s)
        track.quadraticTo (arcControl (s), slotCentre (s + 1));
    g.setColour (molvane::amber.withAlpha (juce::jmax (squirrelGlow, 0.25f) * (hopFlash * 0.22f + 0.08f)));
    g.strokePath (track, { juce::jmax (0.0035f * h, 1.2f), juce::PathStrokeType::curved, juce::PathStrokeType::rounded });

    if (squirrelGlow > 0.05f)
    {
        for (int n = 4; n >= 0; --n)
        {
            const auto position = pointOnTrack (squirrelPhase - 0.022 * n);
            const float diameter = 2.0f * (0.012f - 0.0016f * (float) n) * h;
            const float weight = n == 0 ? 0.95f : 0.35f - 0.06f * (float) n;
            const float alpha = juce::jmax (0.0f, (hopFlash * 0.25f + 0.75f) * weight * squirrelGlow);
            g.setColour ((n == 0 ? squirrelColour : molvane::amber).withAlpha (alpha));
            g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (position));
        }
    }

    const int hover = dragSlot >= 0 ? slotAt (dragPosition.x, dragPosition.y) : -1;
    for (int s = 0; s < 6; ++s)
    {
        const int stage = juce::jmin ((packedRoute >> (4 * s)) & 15, 5);
        const bool on = processor.parameters().getRawParameterValue (IDs::stageOn[(size_t) stage])->load() > 0.5f;
        const float b = on && (muteMask & (1 << stage)) == 0 ? 1.0f : 0.3f;
        const auto centre = slotCentre (s);

        const bool dropTarget = dragSlot >= 0 && s != dragSlot && s == hover;
        g.setColour (molvane::gold.withAlpha (dropTarget ? 0.85f : (hopFlash * 0.55f + 0.12f) * b));
        g.drawEllipse (juce::Rectangle<float> (2.56f * r, 2.56f * r).withCentre (centre),
                       juce::jmax (1.0f, (dropTarget ? 0.1f : 0.06f) * r));

        g.setColour ((hopFlash > 0.4f ? molvane::amber : molvane::textDim).withAlpha (s == dragSlot ? 0.25f : b));
        // Squeezed rather than cut when a wide typeface would not fit the slot.
        g.setFont (molvane::labelFont (0.36f * r));
        g.drawFittedText (names[stage], juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre).toNearestInt(),
                          juce::Justification::centred, 1, 0.6f);
    }

    if (dragSlot >= 0)
    {
        const int stage = juce::jmin ((packedRoute >> (4 * dragSlot)) & 15, 5);
        g.setColour (molvane::amber);
        g.setFont (molvane::labelFont (0.4f * r));
        g.drawText (names[stage], juce::Rectangle<float> (0.14f * w, 0.04f * h).withCentre (dragPosition),
                    juce::Justification::centred, false);
    }
}

void RouteDisplay::mouseDown (const juce::MouseEvent& e)
{
    dragSlot = slotAt (e.position.x, e.position.y);
    dragPosition = e.position;
    if (dragSlot >= 0)
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void RouteDisplay::mouseDrag (const juce::MouseEvent& e)
{
    dragPosition = e.position;
    repaint();
}

void RouteDisplay::mouseUp (const juce::MouseEvent& e)
{
    const int to = slotAt (e.position.x, e.position.y);
    if (dragSlot >= 0 && dragSlot < 6 && to >= 0 && to != dragSlot)
    {
        molvane::route::Route slots {};
        const int packed = processor.routing().publishedRoute();
        for (int k = 0; k < 6; ++k)
            slots[(size_t) k] = (packed >> (4 * k)) & 15;

        // A move, not a swap: the stages in between close up towards the vacated slot.
        const int moved = slots[(size_t) dragSlot];
        if (dragSlot < to)
            std::copy (slots.begin() + dragSlot + 1, slots.begin() + to + 1, slots.begin() + dragSlot);
        else
            std::copy_backward (slots.begin() + to, slots.begin() + dragSlot, slots.begin() + dragSlot + 1);
        slots[(size_t) to] = moved;

        processor.routing().request (molvane::route::pack (slots));
    }

    dragSlot = -1;
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    repaint();
}
