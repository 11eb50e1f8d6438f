/*
 * Tests the level matching and dry/wet blending wrapped around a stage, using a plain gain as the
 * stage so that the right answer can be worked out by hand. Most tests fill a block with a sine or
 * a constant, send it through processMatched, which works in place, and then read the matcher's
 * gain, the mix smoother or the samples. Matcher and smoother keep their state from block to
 * block, so run length decides how far each has settled. Some tests drive the matcher or the mix
 * directly to start from a chosen state.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace molvane::test;

namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 512;

// A stage that multiplies by a fixed gain, with its own mix control, prepared as the processor would.
struct MatchedStage : StageRig<GainStage>
{
    // The mix must be set before prepare, which starts the smoother at the control's current
    // value. Changing mix afterwards makes the smoother glide instead, which some tests rely on.
    explicit MatchedStage (float gain, float mixValue = 1.0f)
    {
        stage.gain = gain;
        mix = mixValue;
        stage.prepare (fs, blockSize);
    }

    // Feeds a 1 kHz sine for the given time; returns the last block's input and output RMS.
    std::pair<double, double> runSine (double seconds, float amplitude = 0.5f, int channels = 2)
    {
        juce::AudioBuffer<float> buffer (channels, blockSize);
        double in = 0.0, out = 0.0;
        // Only whole blocks run: 6 s gives 562 blocks and 0.15 s gives 14. Anything shorter than
        // one block leaves both results at 0.
        for (int block = 0; block < (int) (seconds * fs / blockSize); ++block)
        {
            fillSine (buffer, 1000.0, fs, amplitude, phase);
            in = rms (buffer, 0);
            // Taken before processMatched overwrites the buffer, so the dry and processed blocks
            // can be compared sample by sample.
            lastInput.makeCopyOf (buffer);
            processMatched (buffer);
            out = rms (buffer, 0);
            last.makeCopyOf (buffer);
        }
        return { in, out };
    }

    const LevelMatcher& matcher() const { return stage.levelMatcher(); }

    // Kept between runSine calls, so a second run continues the sine without a jump.
    double phase = 0.0;
    juce::AudioBuffer<float> lastInput, last;
};

// A constant block has a mean square of exactly value * value, so the power a matcher will measure
// is known beforehand.
juce::AudioBuffer<float> constantBlock (int channels, float value)
{
    juce::AudioBuffer<float> buffer (channels, blockSize);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, blockSize);
    return buffer;
}

double toDb (double ratio) { return 20.0 * std::log10 (ratio); }
} // namespace

TEST (LevelMatcher, BringsTheOutputBackToTheInputLevel)
{
    struct Case { float gain; float expectedMatchGain; double expectedLevelDb; };
    const Case cases[] {
        { 1.0f, 1.0f, 0.0 },
        { 0.5f, 2.0f, 0.0 },
        { 2.0f, 0.5f, 0.0 },
        // Boosts stop at +18 dB and cuts at -30 dB: a stage 40 dB louder stays 10 dB louder.
        { 100.0f, (float) std::sqrt (0.001), 10.0 },
        { 0.01f, 8.0f, -22.0 },
    };
    for (const auto& c : cases)
    {
        MatchedStage matched (c.gain);
        // Long enough for the gain to settle. For a stage gain of 100 it stops at 0.0316, and 100
        // * 0.0316 = 3.16, which is 10 dB above the input.
        const auto [in, out] = matched.runSine (6.0);
        EXPECT_NEAR (matched.matcher().gain(), c.expectedMatchGain, c.expectedMatchGain * 0.01f) << "gain " << c.gain;
        EXPECT_NEAR (toDb (out / in), c.expectedLevelDb, 0.1) << "gain " << c.gain;
    }
}

TEST (LevelMatcher, UnchangedSignalPassesUnchanged)
{
    MatchedStage matched (1.0f);
    juce::AudioBuffer<float> buffer (2, blockSize);
    double phase = 0.0;
    for (int block = 0; block < 200; ++block)
    {
        fillSine (buffer, 1000.0, fs, 0.5f, phase);
        const juce::AudioBuffer<float> input (buffer);
        matched.processMatched (buffer);
        // Exact equality, not a tolerance: it holds only if the matching gain stays at precisely 1
        // and the blend adds no rounding.
        for (int j = 0; j < blockSize; ++j)
            ASSERT_EQ (buffer.getSample (1, j), input.getSample (1, j));
    }
    EXPECT_EQ (matched.matcher().gain(), 1.0f);
    EXPECT_EQ (matched.stage.stageMix().current(), 1.0f);
}

TEST (LevelMatcher, GainFollowsWith60msAndUpTo31TimesFasterForLargeJumps)
{
    // Target held at 1 (trackers at the signal's level); one 512-sample block from various start gains.
    struct Case { float startGain; double timeConstantSeconds; };
    const Case cases[] {
        { 1.02f, 0.06 },          // within 0.05 nepers: 60 ms
        { 0.98f, 0.06 },
        { 3.0f, 0.06 / 31.0 },    // more than 0.75 nepers away: 31 times faster
        { 0.25f, 0.06 / 31.0 },
    };
    for (const auto& c : cases)
    {
        LevelMatcher matcher;
        matcher.prepare (fs);
        // 0.25 is the mean square of the 0.5 block below, so measuring it leaves both trackers
        // where they are and the target at 1.
        matcher.reset (0.25, c.startGain);
        auto buffer = constantBlock (2, 0.5f);
        matcher.measureInput (buffer);
        matcher.apply (buffer);
        // One-pole approach to 1. From 1.02, 512 samples over a time constant of 2880 leave 84% of
        // the distance, about 1.0167; from 3, the constant is about 93 samples and the gain lands
        // near 1.008.
        const double expected = 1.0 + (c.startGain - 1.0) * std::exp (-blockSize / (c.timeConstantSeconds * fs));
        EXPECT_NEAR (matcher.gain(), expected, 1e-5) << "from " << c.startGain;
        EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 0.5f * c.startGain) << "the ramp starts at the old gain";
    }
}

TEST (LevelMatcher, SilenceFreezesTheTrackersButNotTheGain)
{
    MatchedStage matched (0.5f);
    // Long enough to move the trackers off their initial power, too short for the gain to reach
    // its target of 2, so there is still movement to see afterwards.
    matched.runSine (0.3);
    const double inPower = matched.matcher().inputPower(), outPower = matched.matcher().outputPower();
    const float gainBefore = matched.matcher().gain();

    matched.runSine (0.5, 0.00005f); // mean square 1.25e-9, below the 1e-8 floor
    EXPECT_EQ (matched.matcher().inputPower(), inPower);
    EXPECT_EQ (matched.matcher().outputPower(), outPower);
    EXPECT_GT (matched.matcher().gain(), gainBefore) << "keeps moving towards the frozen target";
}

TEST (StageMix, FullyWetSnapsToOneAndMixZeroConvergesToDry)
{
    StageMix wet;
    // Starts just short of 1, so the blend below has to snap to reach exactly 1.
    wet.prepare (fs, blockSize, 0.99995f);
    auto buffer = constantBlock (2, 0.3f);
    EXPECT_TRUE (wet.isFullyWet (1.0f)) << "no dry copy is needed";
    wet.blend (buffer, 1.0f);
    EXPECT_EQ (wet.current(), 1.0f);
    EXPECT_EQ (buffer.getSample (0, 0), 0.3f);

    // Inverting the signal keeps its level, so the matcher has nothing to correct and only the
    // blend can bring the output back to the input.
    MatchedStage dry (-1.0f, 1.0f);
    dry.mix = 0.0f;
    // The smoother still stands at 1 here; the target of 0 alone is enough to make a dry copy
    // necessary.
    EXPECT_FALSE (dry.stage.stageMix().isFullyWet (0.0f));
    // 14 blocks are 7168 samples, about 7.5 time constants of 960, which leaves roughly 0.0006 of
    // the wet signal.
    dry.runSine (0.15);
    EXPECT_LT (dry.stage.stageMix().current(), 1e-3f);
    for (int j = 0; j < blockSize; ++j)
        ASSERT_NEAR (dry.last.getSample (0, j), dry.lastInput.getSample (0, j), 1e-3f) << j;
}

TEST (StageMix, MonoAndFourChannelBuffersFollowTheChannelRules)
{
    // Mono: measured, matched and blended on its one channel.
    MatchedStage mono (0.5f, 0.5f);
    // Once the gain settles at 2 the wet half equals the dry half, so an even blend also comes out
    // at the input level.
    const auto [in, out] = mono.runSine (6.0, 0.5f, 1);
    EXPECT_NEAR (toDb (out / in), 0.0, 0.1);

    // Four channels: all four get the gain ramp, only the first two are measured and blended.
    // After 6 s of a stage at half gain and mix 0, the matcher's gain has settled at 2.
    MatchedStage four (0.5f, 0.0f);
    four.runSine (6.0);
    ASSERT_NEAR (four.matcher().gain(), 2.0f, 0.01f);
    auto buffer = constantBlock (4, 0.4f);
    four.processMatched (buffer);
    EXPECT_NEAR (buffer.getSample (0, 10), 0.4f, 1e-3f) << "blended back to dry";
    EXPECT_NEAR (buffer.getSample (1, 10), 0.4f, 1e-3f);
    // The last two channels get no dry signal, so their level comes from the gain alone: an error
    // of 0.01 in the gain times 0.2 gives the 2e-3 tolerance.
    EXPECT_NEAR (buffer.getSample (2, 0), 0.4f, 2e-3f) << "wet 0.2 times the ramp's start gain of 2";
    EXPECT_NEAR (buffer.getSample (3, 0), 0.4f, 2e-3f);
}

TEST (StageMix, ClearedBufferSkipsTheRampButStillBlends)
{
    MatchedStage matched (1.0f, 0.5f);
    ASSERT_EQ (matched.stage.stageMix().current(), 0.5f);
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    matched.processMatched (buffer);
    EXPECT_EQ (matched.stage.calls, 1);
    // JUCE drops the cleared mark when a channel is opened for writing, so its absence shows that
    // the samples were written to even though they are still zero.
    EXPECT_FALSE (buffer.hasBeenCleared());
    EXPECT_EQ (buffer.getMagnitude (0, blockSize), 0.0f);
}

TEST (StageMix, SmootherAdvancesWithoutChannels)
{
    MatchedStage matched (1.0f, 1.0f);
    matched.mix = 0.0f;
    juce::AudioBuffer<float> none (0, 960); // 20 ms: one time constant
    matched.processMatched (none);
    // The smoother moves by the block's sample count, not by its channels: one time constant from
    // 1 towards 0 leaves 1/e, about 0.368.
    EXPECT_NEAR (matched.stage.stageMix().current(), std::exp (-1.0f), 1e-3f);
}

TEST (StageBase, PrepareResetsTheMatcherAndTheMix)
{
    MatchedStage matched (0.5f, 0.3f);
    matched.runSine (1.0);
    // Makes sure the gain has really left 1, otherwise the reset checked below would prove
    // nothing.
    ASSERT_GT (matched.matcher().gain(), 1.5f);
    matched.stage.prepare (96000.0, 128);
    EXPECT_EQ (matched.matcher().inputPower(), LevelMatcher::initialPower);
    EXPECT_EQ (matched.matcher().outputPower(), LevelMatcher::initialPower);
    EXPECT_EQ (matched.matcher().gain(), 1.0f);
    EXPECT_EQ (matched.stage.stageMix().current(), 0.3f);

    GainStage unwired { StageControls {} };
    unwired.prepare (44100.0, 64);
    EXPECT_EQ (unwired.stageMix().current(), 1.0f) << "no mix control counts as fully wet";
}
