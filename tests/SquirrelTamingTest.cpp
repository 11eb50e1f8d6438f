// The Squirrel tamed: locked controls are never nudged, pinned stages never move or change
// their mute state, focus keeps the hops on the stages that are heard, and whatever is left
// of the take is the seed's, draw for draw. Driven hop by hop on the unit, and through the
// processor for the wiring from the session.

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <bitset>
#include <cstring>
#include <set>

using namespace molvane::test;
using molvane::route::Route;

namespace
{
constexpr double fs = 48000.0;
constexpr int hopsPerTake = 400;
constexpr int takeSeed = 4242;
constexpr int allLocks = (1 << 18) - 1;

int lockBit (int stage, int k) { return 1 << (3 * stage + k); }

int slotOf (const Route& route, int stage)
{
    for (int slot = 0; slot < 6; ++slot)
        if (route[(size_t) slot] == stage)
            return slot;
    return -1;
}

// What one hop left: every target, the route and mutes it heads for, and whether it started
// a route change.
struct Step
{
    std::array<std::array<float, 3>, 6> targets {};
    Route route {};
    int mutes = 0;
    int hops = 0;
    bool startedChange = false;
};

struct Take
{
    Route start = molvane::route::identity; // the route and mutes before the seed's shuffle
    int startMutes = 0;
    Route shuffled {}; // and after it
    int shuffledMutes = 0;
    std::vector<Step> steps;
};

Squirrel::Settings rabidSettings (int locks = 0, int pins = 0, bool focus = false, int on = Squirrel::allStages)
{
    Squirrel::Settings s;
    s.rabid = 1.0f;
    s.lockMask = locks;
    s.pinMask = pins;
    s.focus = focus;
    s.onMask = on;
    return s;
}

// A Squirrel hopping on a route of its own from the seed's shuffle on; every route change it
// starts lands before the next hop.
Take take (const Squirrel::Settings& settings, Route start = molvane::route::identity, int startMutes = 0,
           int seed = takeSeed, int hops = hopsPerTake)
{
    Squirrel squirrel;
    RouteSequencer routing;
    squirrel.prepare (fs);
    routing.prepare (fs);
    routing.jumpTo (start, startMutes);

    const auto land = [&routing]
    {
        if (routing.isTransitionPending())
            routing.jumpTo (routing.pendingRoute(), routing.pendingMuteMask());
    };

    Take result;
    result.start = start;
    result.startMutes = startMutes;
    squirrel.applySeedIfChanged (seed, routing, settings.pinMask);
    land();
    result.shuffled = routing.current();
    result.shuffledMutes = routing.muteMask();
    for (int i = 0; i < hops; ++i)
    {
        squirrel.hop (settings, routing);
        Step step;
        step.startedChange = routing.isTransitionPending();
        land();
        for (int s = 0; s < 6; ++s)
            for (int k = 0; k < 3; ++k)
                step.targets[(size_t) s][(size_t) k] = squirrel.target (s, k);
        step.route = routing.current();
        step.mutes = routing.muteMask();
        step.hops = squirrel.hops();
        result.steps.push_back (step);
    }
    return result;
}

// Every hop's draws landed as they did untamed: the same targets, bit for bit, apart from
// the locked controls, which stay at zero.
void expectSameDraws (const Take& tamed, const Take& untamed, int locks)
{
    ASSERT_EQ (tamed.steps.size(), untamed.steps.size());
    for (size_t i = 0; i < tamed.steps.size(); ++i)
    {
        EXPECT_EQ (tamed.steps[i].hops, untamed.steps[i].hops) << "hop " << i;
        for (int s = 0; s < 6; ++s)
            for (int k = 0; k < 3; ++k)
            {
                const float expected = (locks & lockBit (s, k)) != 0 ? 0.0f : untamed.steps[i].targets[(size_t) s][(size_t) k];
                ASSERT_EQ (tamed.steps[i].targets[(size_t) s][(size_t) k], expected) << "hop " << i << ", stage " << s << ", control " << k;
            }
    }
}

bool sameRoutes (const Take& a, const Take& b)
{
    if (a.steps.size() != b.steps.size() || a.shuffled != b.shuffled)
        return false;
    for (size_t i = 0; i < a.steps.size(); ++i)
        if (a.steps[i].route != b.steps[i].route || a.steps[i].mutes != b.steps[i].mutes
            || a.steps[i].startedChange != b.steps[i].startedChange)
            return false;
    return true;
}

// A fingerprint of a whole take: the seed's route, then each hop's change, route, mutes and
// every target's bits.
std::uint64_t fingerprint (const Take& t)
{
    std::uint64_t h = 1469598103934665603ull; // FNV-1a over 32-bit words, low byte first
    const auto mix = [&h] (std::uint32_t v)
    {
        for (int b = 0; b < 4; ++b)
        {
            h ^= (v >> (8 * b)) & 0xff;
            h *= 1099511628211ull;
        }
    };
    mix ((std::uint32_t) molvane::route::pack (t.shuffled));
    for (const auto& step : t.steps)
    {
        mix (step.startedChange ? 1u : 0u);
        mix ((std::uint32_t) molvane::route::pack (step.route));
        mix ((std::uint32_t) step.mutes);
        for (const auto& stage : step.targets)
            for (const float target : stage)
            {
                std::uint32_t bits;
                std::memcpy (&bits, &target, sizeof bits);
                mix (bits);
            }
    }
    return h;
}
} // namespace

// Untamed, a seed's take is the one it was before the Squirrel could be tamed: these
// fingerprints were taken from that Squirrel, driven the same way.
TEST (SquirrelTaming, UntamedTakeIsTheSeedsOwn)
{
    const struct
    {
        int seed;
        float rabid;
        std::uint64_t fingerprint;
    } cases[] {
        { 4242, 1.0f, 0x3efec8f632186b5aull },
        { 4242, 0.25f, 0x586cc704592bed07ull },
        { 9, 0.6f, 0x020f9fa65e23a094ull },
    };
    for (const auto& c : cases)
    {
        auto settings = rabidSettings();
        settings.rabid = c.rabid;
        EXPECT_EQ (fingerprint (take (settings, molvane::route::identity, 0, c.seed)), c.fingerprint)
            << "seed " << c.seed << ", rabid " << c.rabid;
    }
}

// Without locks or pins, the settings the taming reads (the stages' switches) change nothing.
TEST (SquirrelTaming, UntamedTakeIgnoresWhichStagesAreOn)
{
    const auto untamed = take (rabidSettings());
    const struct
    {
        const char* name;
        int on;
    } cases[] {
        { "half the stages off", 0b010101 },
        { "every stage off", 0 },
        { "only Frost on", 0b100000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto t = take (rabidSettings (0, 0, false, c.on));
        expectSameDraws (t, untamed, 0);
        EXPECT_TRUE (sameRoutes (t, untamed));
    }
}

TEST (SquirrelTaming, LockedControlsStayAtZeroAndEveryOtherDrawLandsAsUntamed)
{
    const auto untamed = take (rabidSettings());
    const struct
    {
        const char* name;
        int locks;
    } cases[] {
        { "one control", lockBit (1, 0) },
        { "a whole stage", lockBit (4, 0) | lockBit (4, 1) | lockBit (4, 2) },
        { "one of each stage", lockBit (0, 2) | lockBit (1, 1) | lockBit (2, 0) | lockBit (3, 2) | lockBit (4, 1) | lockBit (5, 0) },
        { "every control", allLocks },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The untamed take nudges the controls locked here, so the lock has work to do.
        bool nudged = false;
        for (const auto& step : untamed.steps)
            for (int s = 0; s < 6; ++s)
                for (int k = 0; k < 3; ++k)
                    nudged = nudged || ((c.locks & lockBit (s, k)) != 0 && step.targets[(size_t) s][(size_t) k] != 0.0f);
        ASSERT_TRUE (nudged);

        const auto locked = take (rabidSettings (c.locks));
        expectSameDraws (locked, untamed, c.locks);
        EXPECT_TRUE (sameRoutes (locked, untamed)) << "a lock leaves the route's draws alone";
    }
}

// A control locked while it has an offset loses it over the glide, never in one step; the
// controls beside it keep theirs.
TEST (SquirrelTaming, LockingAControlGlidesItsOffsetOut)
{
    for (const int block : { 16, 64, 512 })
    {
        SCOPED_TRACE (block);
        Squirrel squirrel;
        RouteSequencer routing;
        squirrel.prepare (fs);
        routing.prepare (fs);
        squirrel.setOffset (3, 1, 0.3f, 0.3f);
        squirrel.setOffset (3, 2, -0.2f, -0.2f);
        squirrel.setSamplesToNextHop (1.0e9); // no hop in the way
        const auto settings = rabidSettings (lockBit (3, 1));

        float previous = squirrel.offsetsFor (3)[1];
        float largestStep = 0.0f;
        for (int done = 0; done < (int) (0.5 * fs); done += block)
        {
            squirrel.runClock (block, {}, settings, routing);
            squirrel.glide (block);
            EXPECT_EQ (squirrel.target (3, 1), 0.0f);
            const float now = squirrel.offsetsFor (3)[1];
            largestStep = std::max (largestStep, std::abs (now - previous));
            previous = now;
        }
        EXPECT_EQ (squirrel.hops(), 0);
        EXPECT_LT (std::abs (previous), 2.0e-3f) << "gone after 0.5 s";
        // An 80 ms glide: a 512-sample block moves it by about a tenth of the way.
        EXPECT_LT (largestStep, 0.3f * 0.13f * (float) block / 512.0f + 1.0e-3f);
        EXPECT_EQ (squirrel.offsetsFor (3)[2], -0.2f) << "the unlocked control beside it";
        EXPECT_EQ (squirrel.target (3, 2), -0.2f);
    }
}

TEST (SquirrelTaming, PinnedStagesKeepTheirPlacesAndMutesWhileTheOthersMove)
{
    const Route start { 3, 0, 5, 1, 4, 2 };
    const int startMutes = 0b010001; // Granule and Stutter muted
    const auto untamed = take (rabidSettings(), start, startMutes);
    const struct
    {
        const char* name;
        int pins;
    } cases[] {
        { "Frost", 1 << 5 },
        { "Granule (muted) and Crush", 0b000101 },
        { "all but Whirl", 0b111101 },
        { "all but two", 0b011011 },
        { "every stage", 0b111111 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto pinned = take (rabidSettings (0, c.pins), start, startMutes);
        expectSameDraws (pinned, untamed, 0);

        const int free = 0b111111 & ~c.pins;
        bool othersMoved = false, othersToggled = false;
        int changes = 0;
        for (size_t i = 0; i < pinned.steps.size(); ++i)
        {
            const auto& step = pinned.steps[i];
            for (int s = 0; s < 6; ++s)
            {
                const bool isPinned = (c.pins >> s & 1) != 0;
                if (isPinned)
                {
                    ASSERT_EQ (slotOf (step.route, s), slotOf (start, s)) << "stage " << s << ", hop " << i;
                    ASSERT_EQ (step.mutes >> s & 1, startMutes >> s & 1) << "stage " << s << ", hop " << i;
                }
                othersMoved = othersMoved || (! isPinned && slotOf (step.route, s) != slotOf (start, s));
                othersToggled = othersToggled || (! isPinned && (step.mutes >> s & 1) != (startMutes >> s & 1));
            }
            changes += step.startedChange ? 1 : 0;
        }
        EXPECT_EQ (othersMoved, std::bitset<6> ((unsigned long long) free).count() >= 2);
        EXPECT_EQ (othersToggled, free != 0);
        if (free == 0)
        {
            EXPECT_EQ (changes, 0) << "nothing can move, so nothing ducks";
        }
    }
}

// The seed's shuffle starts from where the route is heading: pinned stages stay in their
// slots, muted or not, and the others are shuffled around them and unmuted.
TEST (SquirrelTaming, SeedShuffleGoesAroundPinnedStages)
{
    const struct
    {
        const char* name;
        int pins;
        Route route;
        int mutes;
        bool changeUnderWay; // the route and mutes are those of a change not yet landed
    } cases[] {
        { "none pinned", 0, { 5, 4, 3, 2, 1, 0 }, 0b000011, false },
        { "Fuzz", 1 << 3, { 3, 0, 1, 2, 4, 5 }, 0, false },
        { "Whirl muted and Frost", 0b100010, { 0, 5, 2, 1, 3, 4 }, 0b000110, false },
        { "Crush, heading for slot 5", 1 << 2, { 0, 1, 5, 3, 4, 2 }, 0b000100, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::set<Route> orders;
        for (int seed = 0; seed < 40; ++seed)
        {
            Squirrel squirrel;
            RouteSequencer routing;
            squirrel.prepare (fs);
            routing.prepare (fs);
            if (c.changeUnderWay)
                routing.startTransition (c.route, c.mutes);
            else
                routing.jumpTo (c.route, c.mutes);
            squirrel.applySeedIfChanged (seed, routing, c.pins);
            ASSERT_TRUE (routing.isTransitionPending());
            const auto& shuffled = routing.pendingRoute();
            orders.insert (shuffled);
            for (int s = 0; s < 6; ++s)
            {
                if ((c.pins >> s & 1) != 0)
                {
                    EXPECT_EQ (slotOf (shuffled, s), slotOf (c.route, s)) << "stage " << s << ", seed " << seed;
                }
            }
            EXPECT_EQ (routing.pendingMuteMask(), c.mutes & c.pins) << "seed " << seed;

            if (c.pins == 0)
            {
                // Untamed, the shuffle starts from the stages' own order whatever the route.
                Squirrel plain;
                RouteSequencer identityRouting;
                plain.applySeedIfChanged (seed, identityRouting);
                EXPECT_EQ (shuffled, identityRouting.pendingRoute()) << "seed " << seed;
            }
        }
        EXPECT_GT (orders.size(), 1u) << "the unpinned stages are shuffled";
    }
}

// A hop while a change is under way cannot undo a move of a pinned stage that the change makes.
TEST (SquirrelTaming, HopDuringAChangeKeepsThePinnedStageWhereTheChangeTakesIt)
{
    const Route current { 0, 1, 2, 3, 4, 5 };
    const Route heading { 5, 1, 2, 3, 4, 0 }; // Frost moved to the front, Granule to the end
    int changesStarted = 0;
    for (int seed = 0; seed < 60; ++seed)
    {
        Squirrel squirrel;
        RouteSequencer routing;
        squirrel.prepare (fs);
        routing.prepare (fs);
        squirrel.applySeedIfChanged (seed, routing, 0);
        routing.jumpTo (current, 0);
        routing.startTransition (heading, 1 << 5);

        const auto settings = rabidSettings (0, 1 << 5);
        for (int hop = 0; hop < 4; ++hop)
        {
            squirrel.hop (settings, routing);
            ASSERT_TRUE (routing.isTransitionPending());
            ASSERT_EQ (routing.pendingRoute()[0], 5) << "seed " << seed << ", hop " << hop;
            ASSERT_TRUE ((routing.pendingMuteMask() & (1 << 5)) != 0) << "seed " << seed << ", hop " << hop;
            changesStarted += routing.pendingRoute() != heading ? 1 : 0;
        }
    }
    EXPECT_GT (changesStarted, 0) << "the hops did move the other stages";
}

TEST (SquirrelTaming, FocusKeepsHopsOnStagesThatAreOnAndUnpinned)
{
    const Route start { 2, 5, 0, 4, 1, 3 };
    const int startMutes = 0b100001;
    const struct
    {
        const char* name;
        int on;
        int pins;
    } cases[] {
        { "three on", 0b001011, 0 },
        { "three on, one of them pinned", 0b111000, 0b001000 },
        { "on and muted", 0b100001, 0 },
        { "one on", 0b000100, 0 },
        { "every stage on, two pinned", 0b111111, 0b010010 },
        { "nothing on", 0, 0 },
        { "the one on is pinned", 0b000001, 0b000001 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto settings = rabidSettings (0, c.pins, true, c.on);
        const auto focused = take (settings, start, startMutes);
        const auto again = take (settings, start, startMutes);
        expectSameDraws (again, focused, 0);
        EXPECT_TRUE (sameRoutes (again, focused)) << "a seed gives one take";

        const int eligible = c.on & ~c.pins;
        const auto& from = focused.shuffled; // the seed's shuffle is not focused
        bool nudged = false, moved = false, toggled = false;
        for (size_t i = 0; i < focused.steps.size(); ++i)
        {
            const auto& step = focused.steps[i];
            ASSERT_EQ (step.hops, (int) i + 1) << "every hop counts";
            for (int s = 0; s < 6; ++s)
            {
                const bool isEligible = (eligible >> s & 1) != 0;
                for (int k = 0; k < 3; ++k)
                {
                    const bool isNudged = step.targets[(size_t) s][(size_t) k] != 0.0f;
                    ASSERT_TRUE (isEligible || ! isNudged) << "stage " << s << ", hop " << i;
                    nudged = nudged || isNudged;
                }
                const bool isMoved = slotOf (step.route, s) != slotOf (from, s);
                const bool isToggled = (step.mutes >> s & 1) != (focused.shuffledMutes >> s & 1);
                ASSERT_TRUE (isEligible || ! (isMoved || isToggled)) << "stage " << s << ", hop " << i;
                moved = moved || isMoved;
                toggled = toggled || isToggled;
            }
            if (eligible == 0)
            {
                ASSERT_FALSE (step.startedChange) << "hop " << i;
            }
        }
        const auto count = std::bitset<6> ((unsigned long long) eligible).count();
        EXPECT_EQ (nudged, count >= 1);
        EXPECT_EQ (toggled, count >= 1);
        EXPECT_EQ (moved, count >= 2);
    }
}

// The processor hands the session's taming and the stages' switches to the Squirrel, in
// preparation and in every block.
TEST (SquirrelTaming, ProcessorTamesTheSquirrelFromTheSession)
{
    constexpr int blockSize = 512;
    constexpr int blocks = 200;
    const struct
    {
        const char* name;
        Session::Taming taming;
        int on;
        int fixedStages;    // never moved, from the first block on
        int unmutedStages;  // never muted
        int quietStages;    // never nudged
    } cases[] {
        { "every control locked", { allLocks, 0, false }, 0b111111, 0, 0, 0b111111 },
        { "Granule and Frost pinned", { 0, 0b100001, false }, 0b111111, 0b100001, 0b100001, 0 },
        { "focus on two stages", { 0, 0, true }, 0b001010, 0, 0b110101, 0b110101 },
        { "focus with one of two pinned", { 0, 0b000010, true }, 0b001010, 0b000010, 0b110111, 0b110111 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MolvaneTindrelAudioProcessor processor;
        for (int s = 0; s < 6; ++s)
            setPlain (processor, IDs::stageOn[(size_t) s], (c.on >> s & 1) != 0 ? 1.0f : 0.0f);
        setPlain (processor, IDs::sqon, 1.0f);
        setPlain (processor, IDs::sqrabid, 1.0f);
        setPlain (processor, IDs::sqpace, 8.0f);
        setPlain (processor, IDs::sqseed, 77.0f);
        processor.sessionModel().setTaming (c.taming);
        processor.prepareToPlay (fs, blockSize);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto route = [&processor]
        {
            Route r {};
            molvane::route::unpack (processor.routing().publishedRoute(), r);
            return r;
        };
        const Route first = processor.routing().current();
        int routeChanges = 0, lastPacked = processor.routing().publishedRoute();
        for (int block = 0; block < blocks; ++block)
        {
            if (block == blocks / 2)
                setPlain (processor, IDs::sqseed, 78.0f); // a new seed's shuffle, mid-take
            buffer.clear();
            processor.processBlock (buffer, midi);
            for (int s = 0; s < 6; ++s)
            {
                if ((c.fixedStages >> s & 1) != 0)
                {
                    ASSERT_EQ (slotOf (route(), s), slotOf (first, s)) << "stage " << s << ", block " << block;
                }
                if ((c.unmutedStages >> s & 1) != 0)
                {
                    ASSERT_EQ (processor.routing().publishedMuteMask() >> s & 1, 0) << "stage " << s << ", block " << block;
                }
                if ((c.quietStages >> s & 1) != 0)
                {
                    for (int k = 0; k < 3; ++k)
                        ASSERT_EQ (processor.squirrel().target (s, k), 0.0f) << "stage " << s << ", block " << block;
                }
            }
            routeChanges += processor.routing().publishedRoute() != lastPacked ? 1 : 0;
            lastPacked = processor.routing().publishedRoute();
        }
        EXPECT_GT (processor.squirrel().hops(), 10);
        EXPECT_GT (routeChanges, 0);
    }
}

// With nothing tamed, the chain renders as if taming did not exist: a processor whose taming
// was set and cleared again before playback sounds bit for bit like one never tamed.
TEST (SquirrelTaming, ClearedTamingRendersBitForBitAsNeverTamed)
{
    constexpr int blockSize = 256;
    const auto render = [] (bool tamedBefore)
    {
        MolvaneTindrelAudioProcessor processor;
        for (auto* id : IDs::stageOn)
            setPlain (processor, id, 1.0f);
        setPlain (processor, IDs::sqon, 1.0f);
        setPlain (processor, IDs::sqrabid, 1.0f);
        setPlain (processor, IDs::sqpace, 8.0f);
        if (tamedBefore)
        {
            processor.sessionModel().setTaming ({ allLocks, 0b111111, true });
            processor.sessionModel().setTaming ({});
        }
        processor.prepareToPlay (fs, blockSize);

        const int total = 375 * blockSize; // 2 s
        juce::AudioBuffer<float> out (2, total);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        double phase = 0.0;
        for (int start = 0; start < total; start += blockSize)
        {
            fillSine (block, 220.0, fs, 0.3f, phase);
            processor.processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, start, block, ch, 0, blockSize);
        }
        return std::make_pair (out, processor.squirrel().hops());
    };
    const auto [never, neverHops] = render (false);
    const auto [cleared, clearedHops] = render (true);
    EXPECT_GT (neverHops, 8);
    EXPECT_EQ (clearedHops, neverHops);
    for (int ch = 0; ch < 2; ++ch)
        for (int j = 0; j < never.getNumSamples(); ++j)
            ASSERT_EQ (cleared.getSample (ch, j), never.getSample (ch, j)) << "channel " << ch << ", sample " << j;
}
