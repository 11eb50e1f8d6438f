/*
 * Tests how the order of the six stages is packed, shuffled, requested and switched, and how the
 * Squirrel's hops move control offsets and mute stages. A change of route or mute mask first
 * becomes pending, then the wet signal ducks for 35 ms, the switch happens at the bottom, and the
 * duck opens again for 35 ms. Much of the timing below follows from that: 1680 samples each way at
 * 48 kHz, so the switch falls in the fourth block of 512 and the change is over in the seventh.
 * Controls are set before or between blocks, and their effect is read after the next one. Where a
 * test needs a starting point without a fade, it reaches in through rig and jumpTo.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace molvane::test;
using molvane::route::Route;

namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 512;

class RouteAndSquirrel : public ::testing::Test
{
protected:
    // Kept out of a SetUp, so that each test can set its controls before the first preparation.
    void prepare() { processor.prepareToPlay (fs, blockSize); }

    // Feeds a constant level on both channels. processBlock works in place, so the buffer is
    // refilled before each block; otherwise a block would process the output of the one before.
    void runBlocks (int count, float level = 0.25f)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int i = 0; i < count; ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), level, blockSize);
            processor.processBlock (buffer, midi);
        }
    }

    // Prepared with the Squirrel off and the seed's shuffle already in force.
    void prepareQuietly()
    {
        // Off before preparing, so no hop can start a change of its own. The seed is applied all
        // the same, and eight blocks, 4096 samples, outlast the 3360 of its duck. A failed ASSERT
        // in here leaves only this helper, not the test that called it.
        setPlain (processor, IDs::sqon, 0.0f);
        prepare();
        runBlocks (8);
        ASSERT_FALSE (processor.routing().isTransitionPending());
        ASSERT_EQ (processor.routing().duck(), 0.0f);
    }

    MolvaneTindrelAudioProcessor processor;
    juce::MidiBuffer midi;
};
} // namespace

TEST (RoutePacking, PacksSlotZeroLowestAndAcceptsOnlyPermutations)
{
    EXPECT_EQ (molvane::route::pack (molvane::route::identity), 0x543210);
    EXPECT_EQ (molvane::route::pack ({ 5, 4, 3, 2, 1, 0 }), 0x012345);

    // A valid route names each stage from 0 to 5 once. 0x543211 has 1 twice and no 0, 0x643210
    // names a stage 6, and -1 has F in each digit.
    const std::pair<int, bool> cases[] {
        { 0x543210, true }, { 0x012345, true }, { 0x1543210, true }, // bits above 24 are not read
        { 0x543211, false }, { 0x643210, false }, { 0x000000, false }, { -1, false },
    };
    for (const auto& [packed, valid] : cases)
    {
        // 9 is no stage number, so a refused value that still wrote to slot 0 would show.
        Route out { 9, 9, 9, 9, 9, 9 };
        EXPECT_EQ (molvane::route::unpack (packed, out), valid) << std::hex << packed;
        // Masked to 24 bits, since 0x1543210 is accepted but packs back without its top digit.
        if (valid)
            EXPECT_EQ (molvane::route::pack (out), packed & 0xFFFFFF);
        else
            EXPECT_EQ (out[0], 9) << "left unchanged";
    }
}

TEST_F (RouteAndSquirrel, EachSeedShufflesTheRouteReproducibly)
{
    // Pinned results: a change to the shuffle or its random numbers would alter the route that a
    // stored seed gives.
    const std::pair<int, Route> cases[] {
        { 21676, { 0, 1, 5, 4, 3, 2 } },
        { 0, { 5, 2, 1, 4, 3, 0 } },
        { 1, { 0, 3, 4, 1, 2, 5 } },
        { 65535, { 2, 1, 3, 4, 0, 5 } },
    };
    for (const auto& [seed, expected] : cases)
    {
        setPlain (processor, IDs::sqseed, (float) seed);
        // Jumping to the route already in force drops the change left pending by the previous
        // seed. No audio runs here, so that change would otherwise still be waiting.
        rig (processor).routing().jumpTo (processor.routing().current(), processor.routing().muteMask());
        rig (processor).squirrel().applySeedIfChanged (seed, rig (processor).routing());
        EXPECT_TRUE (processor.routing().isTransitionPending()) << seed;
        EXPECT_EQ (processor.routing().pendingRoute(), expected) << seed;
        EXPECT_EQ (processor.routing().pendingMuteMask(), 0);
    }
}

TEST_F (RouteAndSquirrel, FirstPreparationAppliesTheSeedAndASecondStartsNothing)
{
    // With the Squirrel off, the pending change can only come from the seed.
    setPlain (processor, IDs::sqon, 0.0f);
    prepare();
    EXPECT_TRUE (processor.routing().isTransitionPending());
    EXPECT_EQ (processor.routing().pendingRoute(), (Route { 0, 1, 5, 4, 3, 2 }));

    runBlocks (8);
    EXPECT_EQ (processor.routing().publishedRoute(), molvane::route::pack ({ 0, 1, 5, 4, 3, 2 }));

    // The seed equals the one last applied, so preparing again must not shuffle or duck a second
    // time.
    prepare();
    EXPECT_FALSE (processor.routing().isTransitionPending());
}

TEST_F (RouteAndSquirrel, SeedChangesReshuffleOnlyWhenTheValueDiffers)
{
    prepareQuietly();
    setPlain (processor, IDs::sqseed, 21676.0f);
    runBlocks (1);
    EXPECT_FALSE (processor.routing().isTransitionPending()) << "the value last applied";

    setPlain (processor, IDs::sqseed, 7.0f);
    runBlocks (1);
    // Still pending after one block, because the switch is 1680 samples away.
    EXPECT_TRUE (processor.routing().isTransitionPending());
    runBlocks (8);
    setPlain (processor, IDs::sqseed, 21676.0f);
    runBlocks (1);
    EXPECT_TRUE (processor.routing().isTransitionPending()) << "back to the old value reshuffles again";
    runBlocks (8);
    // Seed 21676 gives the same route as at the start although seed 7 came in between, so a
    // shuffle does not build on the route in force.
    EXPECT_EQ (processor.routing().current(), (Route { 0, 1, 5, 4, 3, 2 }));
}

TEST_F (RouteAndSquirrel, FirstHopAfterTheDefaultSeedIsPinned)
{
    // Pins the first hop for both extremes of rabid. The same offset comes out seven times larger
    // at 1 than at 0 (0.0146463 x 7 = 0.102524), and only at 1 does the hop also start a change.
    // Mask 2 is bit 1, so that change mutes stage 1.
    struct Case { float rabid; float expectedTarget; bool transition; int mask; };
    const Case cases[] {
        { 1.0f, -0.102524f, true, 2 },
        { 0.0f, -0.0146463f, false, 0 },
    };
    for (const auto& c : cases)
    {
        // A new processor for each case, so both hops are the first after the same seed and start
        // with no offsets.
        MolvaneTindrelAudioProcessor fresh;
        setPlain (fresh, IDs::sqon, 0.0f);
        setPlain (fresh, IDs::sqrabid, c.rabid);
        fresh.prepareToPlay (fs, blockSize);
        // Preparation leaves the seed's shuffle pending. Dropping it here makes sure that a change
        // seen after the hop was started by the hop.
        rig (fresh).routing().jumpTo (fresh.routing().current(), fresh.routing().muteMask());

        rig (fresh).squirrel().hop (c.rabid, rig (fresh).routing());
        EXPECT_NEAR (fresh.squirrel().target (2, 2), c.expectedTarget, 1e-6f) << "rabid " << c.rabid;
        // Of the 18 targets, one hop moves a single one; the rest must stay exactly 0.
        for (size_t s = 0; s < 6; ++s)
            for (size_t k = 0; k < 3; ++k)
            {
                if (s != 2 || k != 2)
                {
                    EXPECT_EQ (fresh.squirrel().target (s, k), 0.0f);
                }
            }
        EXPECT_EQ (fresh.routing().isTransitionPending(), c.transition) << "rabid " << c.rabid;
        if (c.transition)
        {
            // The hop mutes a stage but leaves the order alone.
            EXPECT_EQ (fresh.routing().pendingRoute(), fresh.routing().current());
            EXPECT_EQ (fresh.routing().pendingMuteMask(), c.mask);
        }
        EXPECT_EQ (fresh.squirrel().hops(), 1);
    }
}

TEST_F (RouteAndSquirrel, DefaultSettingsKeepTheSeedsRouteThroughTheFirstHops)
{
    prepare();
    // 8192 samples, long enough for the seed's switch and for the first hop, which comes in the
    // opening block.
    runBlocks (16);
    EXPECT_GE (processor.squirrel().hops(), 1);
    EXPECT_EQ (processor.routing().publishedRoute(), molvane::route::pack ({ 0, 1, 5, 4, 3, 2 }));
}

TEST_F (RouteAndSquirrel, RouteRequestsAreAppliedAfterTheDuckOrDropped)
{
    prepareQuietly();
    // Stage 1 twice and no stage 0. The next block takes the request, resets it to -1 and starts
    // no duck.
    processor.requestRoute (0x543211);
    runBlocks (1);
    EXPECT_EQ (processor.routing().requestedRoute(), -1);
    EXPECT_FALSE (processor.routing().isTransitionPending()) << "an invalid request is dropped";

    processor.requestRoute (0x012345);
    // 1680 samples down, the switch 144 samples into the fourth block, 1680 back up.
    const float expectedFade[] { 0.30476f, 0.60952f, 0.91429f, 0.78095f, 0.47619f, 0.17143f, 0.0f, 0.0f };
    // After one block the duck is 512 / 1680 = 0.30476. The fourth block spends 144 samples
    // reaching 1 and 368 on the way back, which leaves 1 - 368 / 1680 = 0.78095. The new route
    // shows from that block on, index 3.
    for (int block = 0; block < 8; ++block)
    {
        runBlocks (1);
        EXPECT_NEAR (processor.routing().duck(), expectedFade[block], 1e-4f) << "block " << block + 1;
        const bool applied = block >= 3;
        EXPECT_EQ (processor.routing().publishedRoute() == 0x012345, applied) << "block " << block + 1;
    }
    EXPECT_EQ (processor.routing().current(), (Route { 5, 4, 3, 2, 1, 0 }));
}

TEST_F (RouteAndSquirrel, LaterRequestsReplaceAPendingChange)
{
    prepareQuietly();
    processor.requestRoute (0x012345);
    runBlocks (2);
    // Arrives 1024 samples into the duck. Two more blocks reach 2048, past the switch at 1680; a
    // fade started afresh would be only at 1024 and still show the old route.
    processor.requestRoute (0x543210);
    runBlocks (2);
    EXPECT_EQ (processor.routing().publishedRoute(), 0x543210) << "the last request wins, fade carried on";
}

TEST_F (RouteAndSquirrel, SwitchingAMutedStageOnUnmutesIt)
{
    prepareQuietly();
    setPlain (processor, IDs::stageOn[3], 0.0f);
    setPlain (processor, IDs::stageOn[4], 0.0f);
    // Mutes stages 3 and 4 at once, without a duck. The block that follows lets the processor see
    // both switches off, so that turning one on later counts as an edge.
    rig (processor).routing().jumpTo (processor.routing().current(), (1 << 3) | (1 << 4));
    runBlocks (1);

    setPlain (processor, IDs::stageOn[3], 1.0f);
    runBlocks (1);
    EXPECT_TRUE (processor.routing().isTransitionPending());
    // Only the stage that was switched on leaves the mask: 0b11000 becomes 0b10000.
    EXPECT_EQ (processor.routing().pendingMuteMask(), 1 << 4);
    runBlocks (8);
    EXPECT_EQ (processor.routing().muteMask(), 1 << 4);

    // An edge while a change is pending merges into it instead of replacing it.
    processor.requestRoute (0x012345);
    // Takes up the route request, so the change is already pending when stage 4 is switched on.
    runBlocks (1);
    setPlain (processor, IDs::stageOn[4], 1.0f);
    runBlocks (8);
    EXPECT_EQ (processor.routing().muteMask(), 0);
    EXPECT_EQ (processor.routing().publishedMuteMask(), 0);
    EXPECT_EQ (processor.routing().publishedRoute(), 0x012345);
}

TEST_F (RouteAndSquirrel, LockedToAPlayingHostItHopsOncePerBeat)
{
    // The processor keeps only a pointer to this local, and as a fixture member it outlives it;
    // hence the reset to nullptr at the end.
    FakePlayHead playHead;
    playHead.bpm = 120.0;
    playHead.ppq = 0.0;
    playHead.playing = true;
    processor.setPlayHead (&playHead);
    setPlain (processor, IDs::sqsync, 1.0f);
    setPlain (processor, IDs::sqdiv, 2.0f); // "1/4": one beat
    prepare();

    // 512 x 120 / (60 x 48000) = 0.02133 beats. The 470 blocks therefore cover 10.03 beats, which
    // gives eleven hops, on beats 0 to 10.
    const double beatsPerBlock = blockSize * 120.0 / (60.0 * fs);
    std::vector<double> hopBeats;
    for (int block = 0; block < 470; ++block) // just over ten beats
    {
        const double start = *playHead.ppq;
        const int before = processor.squirrel().hops();
        runBlocks (1);
        if (processor.squirrel().hops() != before)
        {
            // The position is a running sum, so a beat may come out slightly above its whole
            // number. Without the tolerance ceil would then name the following beat.
            const double beat = std::ceil (start - 1e-6);
            EXPECT_LT (beat, start + beatsPerBlock) << "the hop's block contains its beat";
            hopBeats.push_back (beat);
        }
        playHead.ppq = start + beatsPerBlock;
    }
    ASSERT_EQ (hopBeats.size(), 11u);
    for (size_t i = 0; i < hopBeats.size(); ++i)
        EXPECT_EQ (hopBeats[i], (double) i) << "one hop on every beat";

    // A host whose position stalls does not hop twice on the same grid point.
    playHead.ppq = 3.0;
    // Moves back to beat 3, where a hop is allowed. Only the second block at the same position
    // must add none.
    runBlocks (1);
    const int afterFirst = processor.squirrel().hops();
    runBlocks (1);
    EXPECT_EQ (processor.squirrel().hops(), afterFirst);
    processor.setPlayHead (nullptr);
}

TEST_F (RouteAndSquirrel, SyncedWithAStoppedHostHopsOnTheTempoPeriod)
{
    setPlain (processor, IDs::sqsync, 1.0f);
    setPlain (processor, IDs::sqdiv, 2.0f); // one beat at 120 BPM: 24000 samples
    // No play head is set, so nothing reports a playing host and hops follow a countdown instead
    // of the beat grid.
    prepare();

    std::vector<int> hopBlocks;
    for (int block = 0; block < 300; ++block)
    {
        const int before = processor.squirrel().hops();
        runBlocks (1);
        if (processor.squirrel().hops() != before)
            hopBlocks.push_back (block);
    }
    ASSERT_GE (hopBlocks.size(), 6u);
    EXPECT_EQ (hopBlocks.front(), 0) << "the first free-running block hops at once";
    for (size_t i = 1; i < hopBlocks.size(); ++i)
    {
        // 24000 / 512 = 46.875 blocks, so hops fall in blocks 0, 46, 93, 140 and so on, with the
        // fraction carried along. Restarting the count at block boundaries would let the pace
        // drift.
        const int gap = hopBlocks[i] - hopBlocks[i - 1];
        EXPECT_TRUE (gap == 46 || gap == 47) << "gap " << gap;
    }
}

TEST_F (RouteAndSquirrel, FreeRunningPaceVariesBetween60And140Percent)
{
    setPlain (processor, IDs::sqrabid, 0.0f);
    setPlain (processor, IDs::sqpace, 2.0f); // 24000 samples nominal
    prepare();

    int hops = 0;
    std::vector<int> hopBlocks;
    for (int block = 0; block < 2000; ++block)
    {
        const int before = processor.squirrel().hops();
        runBlocks (1);
        if (processor.squirrel().hops() != before)
            hopBlocks.push_back (block);
    }
    hops = (int) hopBlocks.size();
    for (size_t i = 1; i < hopBlocks.size(); ++i)
    {
        const int gap = hopBlocks[i] - hopBlocks[i - 1];
        // The exact limits are 28.1 and 65.6 blocks; 27 and 67 leave room because hops are seen
        // only in whole blocks.
        EXPECT_GE (gap, 27) << "0.6 x 46.9 blocks";
        EXPECT_LE (gap, 67) << "1.4 x 46.9 blocks";
    }
    // The integer division gives 42, so 34 to 50 hops pass. The margin covers the random spread of
    // the gaps.
    EXPECT_NEAR (hops, 2000 / 47, 8);
}

TEST_F (RouteAndSquirrel, SquirrelOffStopsHopsPlaysMutedStagesAndDecaysOffsets)
{
    prepareQuietly();
    const int hopsBefore = processor.squirrel().hops();
    // Mask 1 mutes stage 0. The offset set next belongs to stage 1 and has already arrived at its
    // target, so only the decay moves it.
    rig (processor).routing().jumpTo (processor.routing().current(), 1);
    rig (processor).squirrel().setOffset (1, 0, 0.3f, 0.3f);

    auto stage = std::make_unique<GainStage> (processorStageControls (processor, 0));
    // Taken before the stage is handed over. The move passes on ownership without moving the
    // object, so the reference stays good while the processor holds the stage.
    auto& granule = *stage;
    // Prepared by hand, since the processor was prepared before this stage was put in.
    stage->prepare (fs, blockSize);
    rig (processor).replaceStage (0, std::move (stage));

    runBlocks (47); // about half a second: one time constant
    EXPECT_EQ (processor.squirrel().hops(), hopsBefore);
    EXPECT_EQ (granule.calls, 47) << "a muted stage plays while the Squirrel is off";
    // The target falls with a time constant of 0.5 s: 47 blocks are 24064 samples, so 0.3 x exp
    // (-1.0027) is about 0.110. The offset glides after it and lags a little, hence the looser
    // bound of 0.13.
    EXPECT_NEAR (processor.squirrel().target (1, 0), 0.3f * std::exp (-47.0f * blockSize / (0.5f * (float) fs)), 1e-4f);
    EXPECT_LT (processor.squirrel().offset (1, 0), 0.13f);

    // Muted again by the unchanged mask: the stage fades out over 35 ms, then is skipped.
    setPlain (processor, IDs::sqon, 1.0f);
    setPlain (processor, IDs::sqrabid, 0.0f);
    // The fade of 1680 samples ends inside the fourth block, so that block still calls the stage
    // and the next two do not.
    runBlocks (4);
    EXPECT_EQ (granule.calls, 47 + 4) << "playing while it fades out";
    runBlocks (2);
    EXPECT_EQ (granule.calls, 47 + 4) << "muted";
    EXPECT_EQ (processor.squirrel().hops(), hopsBefore + 1);
}

TEST_F (RouteAndSquirrel, OffsetsGlideTowardsTheirTargetsWith80ms)
{
    prepareQuietly();
    setPlain (processor, IDs::sqon, 1.0f);
    setPlain (processor, IDs::sqrabid, 0.0f);
    rig (processor).squirrel().setSamplesToNextHop (1e9); // no hop in this block
    // The third argument is the present offset and the fourth its target, so the glide starts at 0
    // and heads for 0.2.
    rig (processor).squirrel().setOffset (4, 1, 0.0f, 0.2f);
    runBlocks (1);
    // The share of the distance covered in one block: 1 - exp (-512 / 3840) is about 0.125, so the
    // offset reaches about 0.025.
    const float a = 1.0f - std::exp (-(float) blockSize / (0.08f * (float) fs));
    EXPECT_NEAR (processor.squirrel().offset (4, 1), 0.2f * a, 1e-6f);
}

TEST_F (RouteAndSquirrel, RouteChangesSwitchAtTheBottomOfTheDuckWithoutClicks)
{
    // Stages whose own output is continuous, so any step beyond the fade's would be a click.
    for (int s = 0; s < IDs::numStages; ++s)
        setPlain (processor, IDs::stageOn[(size_t) s], s == 2 || s == 4 ? 0.0f : 1.0f);
    setPlain (processor, IDs::sqon, 0.0f);
    prepare();

    juce::AudioBuffer<float> buffer (2, blockSize), input (2, blockSize);
    // phase and previous live outside the loop, so the sine runs on from block to block and a step
    // across a block boundary is measured too.
    double phase = 0.0;
    float previous = 0.0f;
    float largestStep = 0.0f, largestWetDryGap = 0.0f;
    bool dryAtTheSwitch = true;
    int switches = 0;

    auto run = [&] (int blocks, int request)
    {
        // Each run measures afresh, but previous is kept, so the first sample is still compared
        // with the last of the run before.
        largestStep = largestWetDryGap = 0.0f;
        for (int block = 0; block < blocks; ++block)
        {
            if (block == 0 && request >= 0)
                processor.requestRoute (request);
            fillSine (input, 110.0, fs, 0.2f, phase); // quiet enough that the limiter never acts
            buffer.makeCopyOf (input);
            const int routeBefore = processor.routing().publishedRoute();
            // The last sample before the switch, should it come in this block.
            const int bottom = processor.routing().samplesBeforeSwitch (blockSize) - 1;
            processor.processBlock (buffer, midi);
            if (processor.routing().publishedRoute() != routeBefore)
            {
                ++switches;
                // Exact equality is meant: at the bottom of the duck the output must be the dry
                // input, with nothing of the wet signal left.
                dryAtTheSwitch = dryAtTheSwitch && buffer.getSample (0, bottom) == input.getSample (0, bottom);
            }

            for (int j = 0; j < blockSize; ++j)
            {
                const float y = buffer.getSample (0, j);
                largestStep = juce::jmax (largestStep, std::abs (y - previous));
                largestWetDryGap = juce::jmax (largestWetDryGap, std::abs (y - input.getSample (0, j)));
                previous = y;
            }
        }
    };

    run (300, -1); // let the seed's route and the level matchers settle
    // The reset at the start of this second run discards the peaks of the settling, so what
    // remains is the steady signal's own largest step.
    run (300, -1);
    const float steadyStep = largestStep;
    const float fadeStep = 1.0f / ((float) fs * 0.035f);
    // The duck moves sample by sample, so a sample may step by a fade step of the wet-dry gap.
    const float explained = steadyStep + fadeStep * largestWetDryGap;

    // Forgets the switch to the seed's route, counted while settling, so that the three requests
    // below must make exactly three.
    switches = 0;
    for (int request : { 0x012345, 0x250134, 0x543210 })
    {
        // Twelve blocks are 6144 samples, more than the 3360 of a full duck, so each request is
        // finished before the next one comes.
        run (12, request);
        EXPECT_EQ (processor.routing().publishedRoute(), request);
        EXPECT_LE (largestStep, explained * 1.05f) << std::hex << request;
    }
    EXPECT_EQ (switches, 3);
    EXPECT_TRUE (dryAtTheSwitch) << "the route switches only where the wet path is fully ducked";
}
