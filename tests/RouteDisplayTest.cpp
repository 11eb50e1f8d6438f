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
        processor.routing().request (-1);
        display.mouseDown (mouseAt (display, from));
        display.mouseDrag (mouseAt (display, to));
        display.mouseUp (mouseAt (display, to));
        return processor.routing().requestedRoute();
    }

    MolvaneTindrelAudioProcessor processor;
    RouteDisplay display { processor };
};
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

TEST (RouteDisplay, StagesOffOrMutedAreDrawnDimmer)
{
    RouteDisplayFixture f;
    const auto ringPixel = [&] (int slot)
    {
        const auto image = render (f.display);
        const auto c = slotCentre (slot);
        // The ring sits at 1.28 radii; take the brightest pixel along a short radial line.
        int strongest = 0;
        for (float d = 1.15f; d <= 1.4f; d += 0.02f)
            strongest = juce::jmax (strongest, (int) image.getPixelAt ((int) c.x, (int) (c.y - d * 0.03f * 1024.0f)).getAlpha());
        return (float) strongest;
    };

    setPlain (f.processor, "con", 1.0f);
    const float lit = ringPixel (2);
    setPlain (f.processor, "con", 0.0f);
    const float off = ringPixel (2);
    setPlain (f.processor, "con", 1.0f);
    publishRoute (f.processor, f.processor.routing().publishedRoute(), 1 << 2);
    const float muted = ringPixel (2);

    EXPECT_NEAR (off / lit, 0.3f, 0.05f);
    EXPECT_NEAR (muted, off, 1.0f);
}

TEST (RouteDisplay, NothingOfTheSquirrelIsDrawnWhileItRests)
{
    RouteDisplayFixture f;
    f.display.squirrelGlow = 0.02f;
    f.display.hopFlash = 0.02f;
    const auto resting = render (f.display);
    const auto spot = resting.getPixelAt ((int) (0.117f * 1024), (int) (0.172f * 680));
    EXPECT_EQ (spot.getAlpha(), 0) << "no spot";

    f.display.squirrelGlow = 1.0f;
    f.display.hopFlash = 0.86f;
    const auto active = render (f.display);
    EXPECT_GT (active.getPixelAt ((int) (0.117f * 1024), (int) (0.172f * 680)).getAlpha(), 0);
}
