#include "RouteDisplay.h"

#include "MolvaneLookAndFeel.h"
#include "Palette.h"
#include "core/PluginProcessor.h"
#include "core/Route.h"
#include "stages/StageRegistry.h"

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

constexpr float ringRadius = 1.28f;    // of the slot radius
constexpr float ringWidth = 0.06f, dropRingWidth = 0.1f;
constexpr float nameHeight = 0.36f, dragNameHeight = 0.4f;
constexpr float dimmed = 0.3f;          // a stage that is not heard
constexpr float litNamesFlash = 0.4f;   // names turn amber while a hop flashes brighter
constexpr float cometShownGlow = 0.05f;
constexpr int cometDots = 5;
constexpr double cometSpacing = 0.022; // of the track, between the trail's dots
constexpr size_t maxSpotImages = 12;
constexpr int unseenAlphaSteps = 2;
constexpr float slowFadeBelow = 0.5f;   // of the flash: its tail is shown at half the rate
constexpr float mutedTextShare = 0.3f;  // of the slot radius, at least the smallest caption
constexpr float mutedNameRise = 0.22f;  // of the slot radius: the name moves up for "MUTED"
constexpr float hatchSpacing = 0.28f;   // of the slot radius
constexpr float pinSize = 0.5f;         // of the slot radius, at least the smallest caption
constexpr float chosenRingGap = 3.0f;   // pixels outside the slot's ring


// The animation's look, shared by the painting and by the check for what changed.
bool spotShown (float flash, float glow) { return glow > 0.02f || flash > 0.02f; }
float spotRadius (float flash, float width) { return (flash * 0.1f + 1.05f) * spotRadiusOfWidth * width; }
float spotAlpha (float flash, float glow) { return juce::jmax (flash, glow) * (0.3f * flash + 0.1f); }
float trackAlpha (float flash, float glow) { return juce::jmax (glow, 0.25f) * (flash * 0.22f + 0.08f); }
float trackWidth (float height) { return juce::jmax (0.0035f * height, 1.2f); }
float ringAlpha (float flash, bool heard) { return (flash * 0.55f + 0.12f) * (heard ? 1.0f : dimmed); }
float cometAlpha (float flash, float weight, float glow) { return juce::jmax (0.0f, (flash * 0.25f + 0.75f) * weight * glow); }
float cometDiameter (int dot, float height) { return 2.0f * (0.012f - 0.0016f * (float) dot) * height; }

// An alpha as the colour stores it.
int alphaByte (float alpha) { return juce::Colour (0xff000000).withAlpha (alpha).getAlpha(); }

int stageInSlot (int packedRoute, int slot) { return juce::jmin ((packedRoute >> (4 * slot)) & 15, 5); }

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
    for (size_t s = 0; s < stageOnValues.size(); ++s)
        stageOnValues[s] = p.parameters().getRawParameterValue (IDs::stageOn[s]);

    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (true);
    setTitle ("Route");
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

bool RouteDisplay::isHeard (int stage, int muteMask) const
{
    // As the processor plays them: the Squirrel's mutes count only while it runs.
    const bool on = stageOnValues[(size_t) stage]->load() > 0.5f;
    const bool muted = squirrelOnValue->load() > 0.5f && (muteMask & (1 << stage)) != 0;
    return on && ! muted;
}

bool RouteDisplay::isMuted (int stage, int muteMask) const
{
    const bool on = stageOnValues[(size_t) stage]->load() > 0.5f;
    return on && squirrelOnValue->load() > 0.5f && (muteMask & (1 << stage)) != 0;
}

juce::Rectangle<int> RouteDisplay::slotArea (int slot) const
{
    // The ring at 1.28 radii with its widest stroke and a pixel of anti-aliasing, or the chosen
    // slot's ring outside it; the name and the pin inside.
    const float r = slotRadius();
    const float reach = juce::jmax (ringRadius * r + 0.5f * juce::jmax (1.0f, dropRingWidth * r), ringRadius * r + chosenRingGap + 1.0f)
                        + 1.0f;
    return juce::Rectangle<float> (2.0f * reach, 2.0f * reach).withCentre (slotCentre (slot)).getSmallestIntegerContainer();
}

juce::Rectangle<int> RouteDisplay::spotArea (int radius) const
{
    // The circle of that radius, as its image covers it.
    const float w = (float) getWidth(), h = (float) getHeight();
    const float reach = (float) radius + 2.0f;
    return juce::Rectangle<float> (2.0f * reach, 2.0f * reach).withCentre ({ spotX * w, spotY * h }).getSmallestIntegerContainer();
}

juce::Rectangle<int> RouteDisplay::cometArea (double phase) const
{
    juce::Rectangle<float> area;
    for (int n = 0; n < cometDots; ++n)
    {
        const float diameter = cometDiameter (n, (float) getHeight());
        area = area.getUnion (juce::Rectangle<float> (diameter, diameter).withCentre (pointOnTrack (phase - cometSpacing * n)));
    }
    return area.expanded (1.0f).getSmallestIntegerContainer();
}

RouteDisplay::Look RouteDisplay::currentLook() const
{
    Look look;
    const int packedRoute = processor.routing().publishedRoute();
    const int muteMask = processor.routing().publishedMuteMask();
    for (int s = 0; s < 6; ++s)
    {
        auto& slot = look.slots[(size_t) s];
        slot.stage = stageInSlot (packedRoute, s);
        slot.heard = isHeard (slot.stage, muteMask);
        slot.litName = shownFlash > litNamesFlash;
        slot.dragged = s == dragSlot;
        slot.muted = isMuted (slot.stage, muteMask);
        slot.chosen = s == chosen && hasKeyboardFocus (false);
        slot.pinned = (pins >> slot.stage & 1) != 0;
        slot.ringAlpha = alphaByte (ringAlpha (shownFlash, slot.heard));
    }
    look.trackAlpha = alphaByte (trackAlpha (shownFlash, squirrelGlow));

    if (spotShown (shownFlash, squirrelGlow))
    {
        look.spotAlpha = alphaByte (spotAlpha (shownFlash, squirrelGlow));
        look.spotRadius = juce::roundToInt (spotRadius (shownFlash, (float) getWidth()));
    }

    if (squirrelGlow > cometShownGlow)
    {
        look.cometPhase = squirrelPhase;
        look.cometAlpha = juce::roundToInt (4095.0f * cometAlpha (shownFlash, 1.0f, squirrelGlow));
        look.comet = cometArea (squirrelPhase);
    }
    return look;
}

void RouteDisplay::repaintChanges()
{
    // Below half strength a hop's flash fades by a few alpha steps a tick, and drawing it costs
    // as much as at its brightest: from there it is shown every other tick, too small a step to
    // see. A new hop is shown at once.
    evenFrame = ! evenFrame;
    if (hopFlash > shownFlash || hopFlash >= slowFadeBelow || evenFrame)
        shownFlash = hopFlash;

    const auto now = currentLook();
    repainted.clear();

    // Late in a hop's flash an alpha moves by a step or less a tick, too little to see on the
    // dark artwork: it is repainted once it has moved two, so what is shown lags by one at most.
    const auto fading = [] (int nowAlpha, int drawnAlpha)
    {
        return nowAlpha != drawnAlpha && (nowAlpha < 0 || drawnAlpha < 0 || std::abs (nowAlpha - drawnAlpha) >= unseenAlphaSteps);
    };

    // Changes along the row are repainted as one rectangle: a window pays for every piece it
    // repaints (a clear, a copy to the screen, a message back), and each path filled under a clip
    // of many pieces pays for every piece, more than the few pixels between them cost.
    juce::Rectangle<int> row;
    for (size_t s = 0; s < 6; ++s)
    {
        const auto& a = now.slots[s];
        auto& b = drawn.slots[s];
        if (a.stage != b.stage || a.heard != b.heard || a.litName != b.litName || a.dragged != b.dragged
            || a.muted != b.muted || a.chosen != b.chosen || a.pinned != b.pinned || fading (a.ringAlpha, b.ringAlpha))
        {
            row = row.getUnion (slotArea ((int) s));
            b = a;
        }
    }
    if (fading (now.trackAlpha, drawn.trackAlpha))
    {
        row = row.getUnion (trackArea);
        drawn.trackAlpha = now.trackAlpha;
    }

    juce::Rectangle<int> trail;
    if (now.cometPhase != drawn.cometPhase || now.cometAlpha != drawn.cometAlpha)
    {
        trail = drawn.comet.getUnion (now.comet); // where it was, to wipe it, and where it is now
        drawn.cometPhase = now.cometPhase;
        drawn.cometAlpha = now.cometAlpha;
        drawn.comet = now.comet;
    }
    if (! row.isEmpty() && row.intersects (trail))
        row = row.getUnion (trail);
    else
        repainted.add (trail);
    repainted.add (row);

    if (now.spotRadius != drawn.spotRadius || fading (now.spotAlpha, drawn.spotAlpha))
    {
        repainted.add (spotArea (juce::jmax (now.spotRadius, drawn.spotRadius)));
        drawn.spotAlpha = now.spotAlpha;
        drawn.spotRadius = now.spotRadius;
    }

    for (const auto& area : repainted)
        repaint (area);
}

const RouteDisplay::SpotImage& RouteDisplay::spotImage (int radius, float scale)
{
    for (const auto& spot : spotImages)
        if (spot.radius == radius && spot.scale == scale)
            return spot;

    // A hop's flash visits a few radii, one pixel apart, over and over.
    if (spotImages.size() >= maxSpotImages)
        spotImages.clear();

    SpotImage spot;
    spot.radius = radius;
    spot.scale = scale;
    const float r = (float) radius * scale;
    const juce::Point<float> centre (spotX * (float) getWidth() * scale, spotY * (float) getHeight() * scale);
    spot.origin = { (int) std::floor (centre.x - r) - 1, (int) std::floor (centre.y - r) - 1 };
    const int size = (int) std::ceil (2.0f * r) + 3;
    spot.image = juce::Image (juce::Image::ARGB, size, size, true);
    const auto local = centre - spot.origin.toFloat();
    juce::Graphics g (spot.image);
    g.setGradientFill (juce::ColourGradient (molvane::squirrel, local, molvane::squirrel.withAlpha (0.0f), local.translated (r, 0.0f), true));
    g.fillEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (local));

    spotImages.push_back (std::move (spot));
    return spotImages.back();
}

juce::Rectangle<int> RouteDisplay::nameBox (int slot) const
{
    const float r = slotRadius();
    return juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (slotCentre (slot)).toNearestInt();
}

void RouteDisplay::resized()
{
    spotImages.clear();
    track.clear();
    track.startNewSubPath (slotCentre (0));
    for (int s = 0; s < 5; ++s)
        track.quadraticTo (arcControl (s), slotCentre (s + 1));
    strokesScale = 0.0f;
    trackArea = track.getBounds().expanded (0.5f * trackWidth ((float) getHeight()) + 1.0f).getSmallestIntegerContainer();

    nameFont = molvane::labelFont (nameHeight * slotRadius());
    dragFont = molvane::labelFont (dragNameHeight * slotRadius());
    mutedFont = molvane::labelFont (juce::jmax (mutedTextShare * slotRadius(), molvane::smallestCaption));
    // Squeezed rather than cut when a wide typeface would not fit the slot.
    const auto box = nameBox (0);
    for (size_t k = 0; k < nameLayouts.size(); ++k)
    {
        nameLayouts[k].clear();
        nameLayouts[k].addFittedText (nameFont, molvane::stages::nameOf (k), 0.0f, 0.0f, (float) box.getWidth(), (float) box.getHeight(),
                                      juce::Justification::centred, 1, 0.6f);
    }
    drawn = {}; // a new size is painted whole
}

void RouteDisplay::buildOutlines (float scale)
{
    // Stroked as strokePath and drawEllipse would, for the pixel scale they are drawn at.
    trackStroke.clear();
    juce::PathStrokeType (trackWidth ((float) getHeight()), juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (trackStroke, track, {}, scale);

    const float r = slotRadius();
    for (int s = 0; s < 6; ++s)
    {
        juce::Path ring;
        ring.addEllipse (juce::Rectangle<float> (2.0f * ringRadius * r, 2.0f * ringRadius * r).withCentre (slotCentre (s)));
        auto& stroke = ringStrokes[(size_t) s];
        stroke.clear();
        juce::PathStrokeType (juce::jmax (1.0f, ringWidth * r)).createStrokedPath (stroke, ring, {}, scale);
    }
    strokesScale = scale;
}

void RouteDisplay::paint (juce::Graphics& g)
{
    const int packedRoute = processor.routing().publishedRoute();
    const int muteMask = processor.routing().publishedMuteMask();
    const float w = (float) getWidth(), h = (float) getHeight();
    const float r = slotRadius();

    // Each piece is drawn clipped to its own area: the clip is often a few far-apart pieces
    // (this row, a knob below), and a shape filled under it pays for the clip's whole bounds.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int radius = juce::roundToInt (spotRadius (shownFlash, w));
    if (spotShown (shownFlash, squirrelGlow) && g.clipRegionIntersects (spotArea (radius)))
    {
        // The gradient drawn once per radius at full strength, then copied at the spot's alpha.
        const auto& spot = spotImage (radius, scale);
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (spotArea (radius));
        g.setOpacity (spotAlpha (shownFlash, squirrelGlow));
        g.drawImageTransformed (spot.image, juce::AffineTransform::translation (spot.origin.toFloat()).scaled (1.0f / scale));
    }

    if (scale != strokesScale)
        buildOutlines (scale);
    if (g.clipRegionIntersects (trackArea))
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (trackArea);
        g.setColour (molvane::amber.withAlpha (trackAlpha (shownFlash, squirrelGlow)));
        g.fillPath (trackStroke);
    }

    if (squirrelGlow > cometShownGlow && g.clipRegionIntersects (cometArea (squirrelPhase)))
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (cometArea (squirrelPhase));
        for (int n = cometDots - 1; n >= 0; --n)
        {
            const auto position = pointOnTrack (squirrelPhase - cometSpacing * n);
            const float diameter = cometDiameter (n, h);
            const float weight = n == 0 ? 0.95f : 0.35f - 0.06f * (float) n;
            g.setColour ((n == 0 ? molvane::squirrel : molvane::amber).withAlpha (cometAlpha (shownFlash, weight, squirrelGlow)));
            g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (position));
        }
    }

    const int hover = dragSlot >= 0 ? slotAt (dragPosition.x, dragPosition.y) : -1;
    const bool litNames = shownFlash > litNamesFlash;
    for (int s = 0; s < 6; ++s)
    {
        const juce::Graphics::ScopedSaveState state (g);
        if (! g.reduceClipRegion (slotArea (s)))
            continue;

        const int stage = stageInSlot (packedRoute, s);
        const bool heard = isHeard (stage, muteMask);
        const auto centre = slotCentre (s);

        const bool dropTarget = dragSlot >= 0 && s != dragSlot && s == hover;
        if (dropTarget)
        {
            g.setColour (molvane::gold.withAlpha (0.85f));
            g.drawEllipse (juce::Rectangle<float> (2.0f * ringRadius * r, 2.0f * ringRadius * r).withCentre (centre),
                           juce::jmax (1.0f, dropRingWidth * r));
        }
        else
        {
            g.setColour (molvane::gold.withAlpha (ringAlpha (shownFlash, heard)));
            g.fillPath (ringStrokes[(size_t) s]);
        }

        const auto box = nameBox (s);
        const bool muted = isMuted (stage, muteMask);
        float nameShift = 0.0f;
        if (muted && s != dragSlot)
        {
            // Muted by the Squirrel, not switched off: hatched in its colour, and said in words.
            juce::Path circle;
            circle.addEllipse (box.toFloat());
            const juce::Graphics::ScopedSaveState hatchState (g);
            g.reduceClipRegion (circle);
            g.setColour (molvane::squirrel.withAlpha (0.22f));
            const float step = juce::jmax (3.0f, hatchSpacing * r);
            for (float d = -2.0f * r; d < 2.0f * r; d += step)
                g.drawLine (centre.x + d - r, centre.y + r, centre.x + d + r, centre.y - r, juce::jmax (1.0f, 0.06f * r));
        }
        if (muted && s != dragSlot)
        {
            nameShift = -mutedNameRise * r;
            g.setColour (molvane::squirrel);
            g.setFont (mutedFont);
            g.drawText ("MUTED", juce::Rectangle<float> (2.0f * r, mutedFont.getHeight()).withCentre ({ centre.x, centre.y + 0.42f * r }),
                        juce::Justification::centred, false);
        }

        const auto nameColour = s == dragSlot ? molvane::textDim.withAlpha (0.25f)
                              : muted         ? molvane::squirrel
                              : ! heard       ? molvane::dimmedText
                              : litNames      ? molvane::amber
                                              : molvane::textDim;
        g.setColour (nameColour);
        nameLayouts[(size_t) stage].draw (g, juce::AffineTransform::translation ((float) box.getX(), (float) box.getY() + nameShift));

        if ((pins >> stage & 1) != 0)
        {
            const float size = juce::jmax (molvane::smallestCaption + 1.0f, pinSize * r);
            const float at = ringRadius * r * 0.7071f;
            molvane::drawPin (g, juce::Rectangle<float> (size, size).withCentre ({ centre.x + at, centre.y - at }), molvane::accent);
        }

        if (s == chosen && hasKeyboardFocus (false))
            molvane::drawFocusRing (g, juce::Rectangle<float> (2.0f * (ringRadius * r + chosenRingGap), 2.0f * (ringRadius * r + chosenRingGap))
                                           .withCentre (centre),
                                    ringRadius * r + chosenRingGap);
    }

    if (dragSlot >= 0)
    {
        g.setColour (molvane::amber);
        g.setFont (dragFont);
        g.drawText (molvane::stages::nameOf (stageInSlot (packedRoute, dragSlot)), juce::Rectangle<float> (0.14f * w, 0.04f * h).withCentre (dragPosition),
                    juce::Justification::centred, false);
    }
}

void RouteDisplay::mouseDown (const juce::MouseEvent& e)
{
    dragSlot = slotAt (e.position.x, e.position.y);
    dragPosition = e.position;
    if (dragSlot >= 0)
    {
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        repaintSlot (std::exchange (chosen, dragSlot));
    }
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

        if (onEditStarted)
            onEditStarted();
        processor.requestRoute (molvane::route::pack (slots));
        chosen = to;
        if (onEditFinished)
            onEditFinished();
    }

    dragSlot = -1;
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    repaint();
}

void RouteDisplay::setPinMask (int mask)
{
    if (mask == pins)
        return;
    pins = mask;
    repaint (trackArea.getUnion (slotArea (0)).getUnion (slotArea (5)));
}

void RouteDisplay::repaintSlot (int slot)
{
    if (slot >= 0 && slot < 6)
        repaint (slotArea (slot));
}

void RouteDisplay::focusGained (FocusChangeType)
{
    repaintSlot (chosen);
}

void RouteDisplay::focusLost (FocusChangeType)
{
    repaintSlot (chosen);
}

bool RouteDisplay::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const int direction = code == juce::KeyPress::leftKey ? -1 : code == juce::KeyPress::rightKey ? 1 : 0;
    if (direction == 0)
        return false;

    const auto mods = key.getModifiers();
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isCommandDown())
    {
        moveChosen (direction);
    }
    else
    {
        const int next = juce::jlimit (0, 5, chosen + direction);
        repaintSlot (std::exchange (chosen, next));
        repaintSlot (chosen);
    }
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
    return true;
}

void RouteDisplay::moveChosen (int direction)
{
    const int to = chosen + direction;
    if (to < 0 || to > 5)
        return;

    // From the route that will be in force: a move asked for a moment ago counts.
    molvane::route::Route slots {};
    if (! molvane::route::unpack (processor.routing().routeToSave(), slots))
        return;
    std::swap (slots[(size_t) chosen], slots[(size_t) to]);

    if (onEditStarted)
        onEditStarted();
    processor.requestRoute (molvane::route::pack (slots));
    if (onEditFinished)
        onEditFinished();

    repaintSlot (std::exchange (chosen, to));
    repaintSlot (chosen);
}

juce::String RouteDisplay::describeRoute() const
{
    molvane::route::Route slots {};
    if (! molvane::route::unpack (processor.routing().routeToSave(), slots))
        return {};
    const int muteMask = processor.routing().publishedMuteMask();
    juce::StringArray names;
    for (int s = 0; s < 6; ++s)
    {
        const int stage = slots[(size_t) s];
        juce::String name (molvane::stages::nameOf ((int) stage));
        if (stageOnValues[(size_t) stage]->load() <= 0.5f)
            name << " (off)";
        else if (isMuted (stage, muteMask))
            name << " (muted)";
        if ((pins >> stage & 1) != 0)
            name << " (pinned)";
        names.add (name);
    }
    return names.joinIntoString (", ") + "; chosen: " + juce::String (molvane::stages::nameOf ((int) slots[(size_t) chosen]))
           + ", slot " + juce::String (chosen + 1) + " of 6";
}

juce::String RouteDisplay::getTooltip()
{
    molvane::route::Route slots {};
    if (! molvane::route::unpack (processor.routing().routeToSave(), slots))
        return {};
    const juce::String chosenName (molvane::stages::nameOf ((int) slots[(size_t) chosen]));
    return "Drag a stage onto another slot to move it. Keys: Left/Right choose a stage, Shift+Left/Right move it. Chosen: "
           + chosenName + ", slot " + juce::String (chosen + 1) + " of 6";
}

namespace
{
class RouteAccessibility final : public juce::AccessibilityHandler
{
public:
    explicit RouteAccessibility (RouteDisplay& d)
        : juce::AccessibilityHandler (d, juce::AccessibilityRole::group, juce::AccessibilityActions {},
                                      Interfaces { std::make_unique<Value> (d) }),
          display (d)
    {
    }

    juce::String getTitle() const override { return "Route"; }
    juce::String getHelp() const override { return display.getTooltip(); }

private:
    class Value final : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit Value (RouteDisplay& d) : display (d) {}
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return display.describeRoute(); }
        void setValueAsString (const juce::String&) override {}

    private:
        RouteDisplay& display;
    };

    RouteDisplay& display;
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> RouteDisplay::createAccessibilityHandler()
{
    return std::make_unique<RouteAccessibility> (*this);
}
