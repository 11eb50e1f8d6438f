#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace molvane::test;

namespace
{
juce::Point<float> slotCentre (int slot)
{
    const float x[] { 0.252f, 0.374f, 0.4961f, 0.6177f, 0.7397f, 0.8618f };
    return { x[slot] * 1024.0f, 0.3787f * 680.0f };
}

struct RouteDisplayFixture
{
    RouteDisplayFixture() { display.setBounds (0, 0, 1024, 680); }

    int drag (juce::Point<float> from, juce::Point<float> to)
    {
        processor.requestRoute (-1);
        display.mouseDown (mouseAt (display, from));
        display.mouseDrag (mouseAt (display, to));
        display.mouseUp (mouseAt (display, to));
        return processor.routing().requestedRoute();
    }

    MolvaneTindrelAudioProcessor processor;
    RouteDisplay display { processor };
};

// The slot's ring, brightest along a short radial line through it (the ring sits at 1.28 radii).
float ringAlpha (RouteDisplay& display, int slot)
{
    const auto image = render (display);
    const auto c = slotCentre (slot);
    int strongest = 0;
    for (float d = 1.15f; d <= 1.4f; d += 0.02f)
        strongest = juce::jmax (strongest, (int) image.getPixelAt ((int) c.x, (int) (c.y - d * 0.03f * 1024.0f)).getAlpha());
    return (float) strongest;
}

// Whether the slot shows the Squirrel's red-orange (its hatching and "MUTED") inside its circle.
bool showsMuted (RouteDisplay& display, int slot)
{
    const auto image = render (display);
    const auto c = slotCentre (slot);
    const float r = 0.03f * 1024.0f;
    int red = 0;
    for (int y = (int) (c.y - r); y < (int) (c.y + r); ++y)
        for (int x = (int) (c.x - r); x < (int) (c.x + r); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (p.getAlpha() > 150 && p.getRed() > 200 && p.getGreen() < 140 && p.getBlue() < 100)
                ++red;
        }
    return red > 20;
}

// The slot the published route puts the stage in.
int slotOf (MolvaneTindrelAudioProcessor& p, int stage)
{
    for (int s = 0; s < 6; ++s)
        if (((p.routing().publishedRoute() >> (4 * s)) & 15) == stage)
            return s;
    return -1;
}
} // namespace

TEST (RouteDisplay, OnlyTheSixSlotsTakeTheMouse)
{
    RouteDisplayFixture f;
    for (int s = 0; s < 6; ++s)
    {
        const auto c = slotCentre (s);
        EXPECT_EQ (f.display.slotAt (c.x, c.y), s);
        EXPECT_TRUE (f.display.hitTest ((int) c.x, (int) c.y + 25)) << "within 1.3 radii: " << s;
        EXPECT_FALSE (f.display.hitTest ((int) c.x, (int) c.y + 45)) << "outside: " << s;
    }
    EXPECT_FALSE (f.display.hitTest (20, 20));
    EXPECT_FALSE (f.display.hitTest (512, 600));
}

TEST (RouteDisplay, DraggingMovesAStageAndRequestsTheRoute)
{
    struct Case { const char* label; int from; juce::Point<float> to; int expected; };
    const Case cases[] {
        { "slot 0 onto 5", 0, slotCentre (5), 0x054321 },
        { "slot 5 onto 1", 5, slotCentre (1), 0x432150 },
        { "slot 2 onto 3", 2, slotCentre (3), 0x542310 },
        { "onto its own slot", 3, slotCentre (3), -1 },
        { "released outside every slot", 1, { 512.0f, 600.0f }, -1 },
    };
    for (const auto& c : cases)
    {
        RouteDisplayFixture f;
        EXPECT_EQ (f.drag (slotCentre (c.from), c.to), c.expected) << c.label;
        EXPECT_EQ (f.display.dragSlot, -1) << c.label;
    }

    RouteDisplayFixture f;
    EXPECT_EQ (f.drag ({ 20.0f, 20.0f }, slotCentre (2)), -1) << "a drag that starts off the slots";
}

TEST (RouteDisplay, DragsFollowThePublishedRoute)
{
    RouteDisplayFixture f;
    publishRoute (f.processor, 0x234510, f.processor.routing().muteMask()); // 0, 1, 5, 4, 3, 2
    EXPECT_EQ (f.drag (slotCentre (2), slotCentre (0)), molvane::route::pack ({ 5, 0, 1, 4, 3, 2 }));
}

TEST (RouteDisplay, AStageIsDimmedExactlyWhenTheProcessorDoesNotPlayIt)
{
    // Whether the processor plays Crush is read from a stand-in stage in its place; the display
    // must agree. The Squirrel's mute counts only while the Squirrel runs.
    struct Case { const char* label; bool stageOn, squirrelOn, muted, heard; };
    const Case cases[] {
        { "on, Squirrel on", true, true, false, true },
        { "on, muted by the running Squirrel", true, true, true, false },
        { "on, muted while the Squirrel is off", true, false, true, true },
        { "on, Squirrel off", true, false, false, true },
        { "switched off, Squirrel on", false, true, false, false },
        { "switched off and muted, Squirrel off", false, false, true, false },
    };
    constexpr int crush = 2;
    constexpr int blockSize = 512;

    RouteDisplayFixture f;
    setPlain (f.processor, IDs::sqon, 0.0f);
    f.processor.prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    auto play = [&]
    {
        buffer.clear();
        rig (f.processor).squirrel().setSamplesToNextHop (1e9); // no hop, so the mask stays as set
        f.processor.processBlock (buffer, midi);
    };
    for (int i = 0; i < 8; ++i)
        play(); // the seed's shuffle done

    auto stage = std::make_unique<GainStage> (processorStageControls (f.processor, crush));
    auto& stub = *stage;
    stage->prepare (48000.0, blockSize);
    rig (f.processor).replaceStage (crush, std::move (stage));

    setPlain (f.processor, "con", 1.0f);
    play();
    const int slot = slotOf (f.processor, crush);
    ASSERT_GE (slot, 0);
    const float lit = ringAlpha (f.display, slot);
    ASSERT_GT (lit, 0.0f);

    for (const auto& c : cases)
    {
        setPlain (f.processor, "con", c.stageOn ? 1.0f : 0.0f);
        setPlain (f.processor, IDs::sqon, c.squirrelOn ? 1.0f : 0.0f);
        play(); // switch edges taken before the mask is set: switching on un-mutes
        rig (f.processor).routing().jumpTo (f.processor.routing().current(), c.muted ? 1 << crush : 0);
        for (int i = 0; i < 4; ++i)
            play(); // a stage that goes or comes fades over 35 ms

        const int callsBefore = stub.calls;
        play();
        ASSERT_EQ (f.processor.routing().publishedMuteMask(), c.muted ? 1 << crush : 0) << c.label;
        const bool played = stub.calls > callsBefore;
        EXPECT_EQ (played, c.heard) << c.label << ": the processor";
        EXPECT_EQ (f.display.isHeard (crush, f.processor.routing().publishedMuteMask()), c.heard) << c.label;
        EXPECT_NEAR (ringAlpha (f.display, slot) / lit, c.heard ? 1.0f : 0.3f, 0.05f) << c.label << ": as drawn";
        // Muted by the running Squirrel looks unlike switched off: hatched, and says MUTED.
        const bool mutedLook = c.stageOn && c.squirrelOn && c.muted;
        EXPECT_EQ (f.display.isMuted (crush, f.processor.routing().publishedMuteMask()), mutedLook) << c.label;
        EXPECT_EQ (showsMuted (f.display, slot), mutedLook) << c.label << ": as drawn";
    }
}

TEST (RouteDisplay, NothingOfTheSquirrelIsDrawnWhileItRests)
{
    RouteDisplayFixture f;
    f.display.squirrelGlow = 0.02f;
    f.display.hopFlash = 0.02f;
    f.display.repaintChanges(); // a frame, as the editor's timer takes one
    const auto resting = render (f.display);
    const auto spot = resting.getPixelAt ((int) (0.117f * 1024), (int) (0.172f * 680));
    EXPECT_EQ (spot.getAlpha(), 0) << "no spot";

    f.display.squirrelGlow = 1.0f;
    f.display.hopFlash = 0.86f;
    f.display.repaintChanges();
    const auto active = render (f.display);
    EXPECT_GT (active.getPixelAt ((int) (0.117f * 1024), (int) (0.172f * 680)).getAlpha(), 0);
}

namespace
{
// The largest difference of any colour channel between two images of one size.
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    int largest = 0;
    for (int y = 0; y < da.height; ++y)
        for (int x = 0; x < da.width; ++x)
        {
            const auto p = da.getPixelColour (x, y), q = db.getPixelColour (x, y);
            largest = juce::jmax (largest, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                  std::abs (p.getBlue() - q.getBlue()));
        }
    return largest;
}

long areaOf (const juce::RectangleList<int>& list)
{
    long area = 0;
    for (const auto& r : list)
        area += (long) r.getWidth() * r.getHeight();
    return area;
}
} // namespace

TEST (RouteDisplay, RepaintsOnlyWhatChangedAndTheWindowStaysTrue)
{
    // A window kept as a screen would keep it: painted whole once, then only where the display
    // asks on each tick (and where a switch that changed repaints itself). Through hops, a new
    // route, a stage switched on, a mute and the Squirrel stopping, it must always match the
    // window painted whole, while a tick between hops repaints little more than the trail.
    EditorFixture f;
    auto& e = *f.editor;
    auto& display = e.routeDisplay;
    auto screen = render (e);
    const long wholeRow = (long) (0.75 * 1024) * (long) (0.25 * 680);

    // Each change comes after the last hop's flash has faded, so that it alone must repaint.
    for (int tick = 1; tick <= 180; ++tick)
    {
        std::vector<juce::Component*> switched;
        if (tick == 1 || tick == 60)
            rig (f.processor).squirrel().hop (0.0f, rig (f.processor).routing()); // a hop that moves no stage
        if (tick == 45)
            publishRoute (f.processor, 0x012345);
        if (tick == 50)
        {
            setPlain (f.processor, "con", 1.0f);
            switched = { &e.stageToggles[2], &e.stageTitles[2] };
        }
        if (tick == 55)
            publishRoute (f.processor, 0x012345, 1 << 2); // Crush muted, heard again once the Squirrel stops
        if (tick == 100)
        {
            setPlain (f.processor, IDs::sqon, 0.0f);
            switched = { &e.squirrelToggle };
        }

        e.timerCallback();
        auto areas = display.lastRepaint();
        for (auto* c : switched)
            areas.add (c->getBoundsInParent());
        if (! areas.isEmpty())
        {
            // All at once under one clip of many pieces, as a window repaints them.
            juce::Graphics g (screen);
            g.reduceClipRegion (areas);
            e.paintEntireComponent (g, false);
        }

        if (tick % 5 == 1)
        {
            EXPECT_LE (largestDifference (screen, render (e)), 2) << "tick " << tick;
        }
        if (tick == 44 || tick == 99)
        {
            EXPECT_LT (areaOf (display.lastRepaint()), wholeRow / 10) << "tick " << tick << ": the flash has faded, the trail moves";
            EXPECT_FALSE (display.lastRepaint().isEmpty()) << "tick " << tick;
        }
    }
    EXPECT_TRUE (display.lastRepaint().isEmpty()) << "at rest once the Squirrel stopped and its glow faded";
}

TEST (RouteDisplay, AFlashShowsAtOnceAndItsFadingTailEveryOtherTick)
{
    // Above half strength the flash is drawn on every tick; below it, on every other tick; a new
    // hop is drawn on the tick that sees it, whichever tick of the tail that falls on.
    EditorFixture f;
    auto& e = *f.editor;
    auto& display = e.routeDisplay;
    // The top of the last slot's ring: nothing but the rings' fade repaints it.
    const juce::Point<int> ringTop { (int) (0.8618f * 1024), (int) (0.3787f * 680 - 1.28f * 0.03f * 1024) };
    const auto ringsRepainted = [&] { return display.lastRepaint().containsPoint (ringTop); };
    const auto hop = [&] { rig (f.processor).squirrel().hop (0.0f, rig (f.processor).routing()); };

    for (int tick = 0; tick < 80; ++tick) // the glow settles, the first flash fades out
        e.timerCallback();

    hop();
    e.timerCallback();
    EXPECT_TRUE (ringsRepainted()) << "the hop";
    std::vector<bool> repainted;
    for (int tick = 1; display.hopFlash > 0.15f; ++tick) // until a tick's fade is a step or less
    {
        e.timerCallback();
        if (display.hopFlash >= 0.5f)
            EXPECT_TRUE (ringsRepainted()) << "tick " << tick << ": bright, drawn every tick";
        else
            repainted.push_back (ringsRepainted());
    }
    ASSERT_GT (repainted.size(), 6u);
    for (size_t k = 1; k < repainted.size(); ++k)
        EXPECT_NE (repainted[k], repainted[k - 1]) << "tail tick " << k << ": every other tick";

    // The last tail tick repainted, so the next would be skipped: a hop now is drawn at once.
    if (! repainted.back())
        e.timerCallback();
    hop();
    e.timerCallback();
    EXPECT_TRUE (ringsRepainted()) << "a new hop";
    EXPECT_FLOAT_EQ (display.hopFlash, 0.86f);
}

TEST (RouteDisplay, TheKeyboardChoosesAStageAndMovesIt)
{
    using K = juce::KeyPress;
    const K left (K::leftKey), right (K::rightKey);
    const K shiftLeft (K::leftKey, juce::ModifierKeys::shiftModifier, 0), shiftRight (K::rightKey, juce::ModifierKeys::shiftModifier, 0);
    const K ctrlLeft (K::leftKey, juce::ModifierKeys::ctrlModifier, 0);
    struct Case { const char* label; std::vector<K> keys; int chosen; int requested; int edits; };
    const Case cases[] {
        { "choose the third", { right, right }, 2, -1, 0 },
        { "no further than the ends", { left, right, right, right, right, right, right, right }, 5, -1, 0 },
        { "move the first one on", { shiftRight }, 1, 0x543201, 1 },
        { "move the third back with Ctrl", { right, right, ctrlLeft }, 1, 0x543120, 1 },
        { "two moves before the audio takes the first", { shiftRight, shiftRight }, 2, 0x543021, 2 },
        { "no move past the start", { shiftLeft }, 0, -1, 0 },
        { "no move past the end", { right, right, right, right, right, shiftRight }, 5, -1, 0 },
    };
    for (const auto& c : cases)
    {
        RouteDisplayFixture f;
        int started = 0, finished = 0;
        f.display.onEditStarted = [&] { ++started; };
        f.display.onEditFinished = [&] { ++finished; };
        ASSERT_EQ (f.processor.routing().routeToSave(), 0x543210);
        for (const auto& key : c.keys)
            EXPECT_TRUE (f.display.keyPressed (key)) << c.label;
        EXPECT_EQ (f.display.chosenSlot(), c.chosen) << c.label;
        EXPECT_EQ (f.processor.routing().requestedRoute(), c.requested) << c.label;
        EXPECT_EQ (started, c.edits) << c.label;
        EXPECT_EQ (finished, c.edits) << c.label;
    }

    RouteDisplayFixture f;
    EXPECT_FALSE (f.display.keyPressed (K (K::upKey)));
    EXPECT_FALSE (f.display.keyPressed (K (K::tabKey)));
    f.display.keyPressed (right);
    EXPECT_TRUE (f.display.getTooltip().contains ("Chosen: WHIRL, slot 2 of 6")) << f.display.getTooltip();
    EXPECT_TRUE (f.display.describeRoute().startsWith ("GRANULE, WHIRL (off), ")) << f.display.describeRoute();
    EXPECT_TRUE (f.display.describeRoute().endsWith ("chosen: WHIRL, slot 2 of 6")) << f.display.describeRoute();
}

TEST (RouteDisplay, PinnedStagesCarryAPin)
{
    RouteDisplayFixture f;
    publishRoute (f.processor, 0x012345, 0); // stage 5 first: slots and stages differ
    const auto plain = render (f.display);
    f.display.setPinMask ((1 << 1) | (1 << 5));
    const auto pinned = render (f.display);
    EXPECT_TRUE (f.display.describeRoute().startsWith ("FROST (off) (pinned), ")) << f.display.describeRoute();

    for (int slot = 0; slot < 6; ++slot)
    {
        const int stage = 5 - slot;
        const auto c = slotCentre (slot);
        const float at = 1.28f * 0.03f * 1024.0f * 0.7071f;
        const auto pinArea = juce::Rectangle<int> (16, 16).withCentre ({ (int) (c.x + at), (int) (c.y - at) });
        int changed = 0;
        for (int y = pinArea.getY(); y < pinArea.getBottom(); ++y)
            for (int x = pinArea.getX(); x < pinArea.getRight(); ++x)
                changed += plain.getPixelAt (x, y) != pinned.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (changed > 20, stage == 1 || stage == 5) << "slot " << slot << ", stage " << stage;
    }
}
