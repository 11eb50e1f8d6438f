/*
 * Drives the morph between four stored scenes and checks which parameter values and which route
 * request come out. A typical test sets parameters, stores them with a route as scene k, moves the
 * morph, runs one tick by hand and reads the result. Two things carry over between ticks: the
 * morph position last applied, which decides whether a tick acts, and the route last requested,
 * which holds back repeats. Routes are packed four bits to a slot, slot 0 lowest, and -1 means no
 * request.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace molvane::test;

namespace
{
constexpr int shuffledDefaultRoute = 0x234510; // 0, 1, 5, 4, 3, 2

class Scenes : public ::testing::Test
{
protected:
    void setNormalised (const char* id, float value) { param (processor, id).setValueNotifyingHost (value); }
    float normalised (const char* id) { return param (processor, id).getValue(); }

    // Moves the morph control as a host would, then lets one timer tick run.
    void morphTo (float value)
    {
        setPlain (processor, IDs::morph, value);
        processor.applyMorph();
    }

    // Scene k gets the current settings plus the given route.
    void store (int k, int route)
    {
        processor.scenes().capture (k, processor.parameters(), route);
    }

    MolvaneTindrelAudioProcessor processor;
};
} // namespace

TEST_F (Scenes, MorphInterpolatesContinuousValuesAndSwitchesHalfway)
{
    setNormalised ("gsize", 0.2f);
    setNormalised ("gon", 0.0f);
    setNormalised ("gdiv", 0.0f);
    store (0, 0x543210);
    setNormalised ("gsize", 0.6f);
    setNormalised ("gon", 1.0f);
    setNormalised ("gdiv", 1.0f);
    store (1, 0x012345);

    struct Case { float morph; float gsize; float gon; float gdiv; int route; };
    // Continuous values blend, as in 0.2 + 0.4 * 0.49 = 0.396. The switch, gdiv and the route take
    // scene 1's setting from exactly 0.5 on.
    const Case cases[] {
        { 0.25f, 0.3f, 0.0f, 0.0f, 0x543210 },
        { 0.49f, 0.396f, 0.0f, 0.0f, 0x543210 },
        { 0.5f, 0.4f, 1.0f, 1.0f, 0x012345 },
        { 0.75f, 0.5f, 1.0f, 1.0f, 0x012345 },
    };
    for (const auto& c : cases)
    {
        // Clears the request and the scene bank's memory of it, so no case inherits the last
        // one's: 0.75 would otherwise ask for nothing new after 0.5.
        rig (processor).routing().request (-1);
        processor.scenes().forgetRequestedRoute();
        morphTo (c.morph);
        EXPECT_NEAR (normalised ("gsize"), c.gsize, 1e-3f) << c.morph;
        EXPECT_EQ (normalised ("gon"), c.gon) << c.morph;
        EXPECT_EQ (normalised ("gdiv"), c.gdiv) << c.morph;
        EXPECT_EQ (processor.routing().requestedRoute(), c.route == 0x543210 ? -1 : c.route)
            << c.morph << ": the route in force is never requested again";
    }
}

TEST_F (Scenes, TheLastSceneIsReachedAtThreeAndAlmostAt2999)
{
    setNormalised ("gscan", 0.1f);
    setNormalised ("won", 0.0f);
    store (2, 0x012345);
    setNormalised ("gscan", 0.9f);
    setNormalised ("won", 1.0f);
    store (3, 0x250134);

    morphTo (2.999f);
    EXPECT_NEAR (normalised ("gscan"), 0.1f + 0.8f * 0.999f, 1e-3f);
    EXPECT_EQ (normalised ("won"), 1.0f);
    EXPECT_EQ (processor.routing().requestedRoute(), 0x250134);

    // Moved off 0.9 so that the tick at 3.0 has to write it, though there is no scene above the
    // last to blend with.
    setNormalised ("gscan", 0.5f);
    morphTo (3.0f);
    EXPECT_FLOAT_EQ (normalised ("gscan"), 0.9f);
}

TEST_F (Scenes, AStillMorphLeavesParametersAloneAndASlowCreepAppliesOnce)
{
    setNormalised ("wfb", 0.2f);
    store (0, 0x543210);
    setNormalised ("wfb", 0.8f);
    store (1, 0x543210);

    morphTo (0.5f);
    ASSERT_NEAR (normalised ("wfb"), 0.5f, 1e-3f);

    // Edits while the morph stands still survive the timer.
    setNormalised ("wfb", 0.05f);
    processor.applyMorph();
    EXPECT_EQ (normalised ("wfb"), 0.05f);

    // The raw morph creeps in steps smaller than the dead band; the second one crosses it.
    auto* morph = processor.parameters().getRawParameterValue (IDs::morph);
    morph->store (0.5f + 6e-5f);
    processor.applyMorph();
    EXPECT_EQ (normalised ("wfb"), 0.05f);
    // Only 6e-5 past the previous tick but 1.2e-4 past 0.5, where the morph was last applied: the
    // distance is measured from there, so slow movement adds up.
    morph->store (0.5f + 1.2e-4f);
    processor.applyMorph();
    EXPECT_NEAR (normalised ("wfb"), 0.5f, 1e-3f);
}

TEST_F (Scenes, ForcedRecallReappliesASceneTheMorphAlreadyStandsOn)
{
    setNormalised ("fdrive", 0.7f);
    store (1, 0x543210);
    morphTo (1.0f);
    setNormalised ("fdrive", 0.1f);

    processor.applyMorph();
    EXPECT_EQ (normalised ("fdrive"), 0.1f);

    for (int press = 0; press < 2; ++press)
    {
        processor.scenes().forceNextMorph();
        processor.applyMorph();
        EXPECT_NEAR (normalised ("fdrive"), 0.7f, 1e-6f) << "press " << press;
        setNormalised ("fdrive", 0.3f);
    }
}

TEST_F (Scenes, OneRouteRequestPerCrossing)
{
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Enough blocks for the seed's shuffle to finish, so that the route in force differs from the
    // default scenes' route.
    for (int i = 0; i < 8; ++i)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
    }
    ASSERT_EQ (processor.routing().publishedRoute(), shuffledDefaultRoute);

    // The first move after construction asks for the default scenes' identity route.
    morphTo (0.1f);
    // Passing -1 hands back the pending route and clears it.
    EXPECT_EQ (rig (processor).routing().request (-1), 0x543210);

    int requests = 0;
    for (float m = 0.1f; m < 0.95f; m += 0.05f)
    {
        // No block runs here, so the shuffled route stays in force. Crossing 0.5 stays silent
        // because scene 1's route equals the last one requested.
        morphTo (m);
        requests += rig (processor).routing().request (-1) >= 0 ? 1 : 0;
    }
    EXPECT_EQ (requests, 0) << "both scenes hold the route already requested";
}

TEST_F (Scenes, CaptureStoresTheRouteInForceAndIgnoresBadIndices)
{
    publishRoute (processor, shuffledDefaultRoute);
    processor.captureScene (2);
    EXPECT_EQ (processor.scenes().route (2), 2311440);
    EXPECT_TRUE (processor.scenes().isStored (2));

    const SceneBank scenesBefore = processor.scenes();
    // A changed setting, so a capture that landed in some scene would show in the comparison.
    setNormalised ("gsize", 0.9f);
    processor.captureScene (4);
    processor.captureScene (-1);
    EXPECT_TRUE (processor.scenes() == scenesBefore);
}
