/*
 * Feeds short synthetic blocks through a complete processor and checks the samples and counters
 * that come out, covering gain, mix, limiter, clipper, stage fades, ducking, tempo and odd block
 * shapes. The fixture first runs silence until the opening route change is over, so a test starts
 * from a resting state. Tests then set parameters or reach into the rig, process constant blocks,
 * whose output can be worked out by hand, and compare. Smoothed controls need several blocks to
 * arrive, so checks on gains read late samples. The last test stands apart from the fixture and
 * compares two renders of the same noise.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace molvane::test;

namespace
{
constexpr double fs = 48000.0;
// 512 samples at 48 kHz last about 10.7 ms, so a 20 ms glide (960 samples) needs two blocks and a
// 35 ms fade (1680 samples) needs four.
constexpr int blockSize = 512;

class BlockPipeline : public ::testing::Test
{
protected:
    // Prepared, with the seed's route change finished; hops never move the route or mutes.
    void SetUp() override
    {
        switchAllStagesOff (processor);
        setPlain (processor, IDs::sqrabid, 0.0f);
        processor.prepareToPlay (fs, blockSize);
        // Eight blocks are 4096 samples, about 85 ms. The assertions below stop a test whose
        // starting state still has a route change or a duck in it, as either would alter the
        // expected levels.
        for (int i = 0; i < 8; ++i)
        {
            juce::AudioBuffer<float> silence (2, blockSize);
            silence.clear();
            process (silence);
        }
        ASSERT_FALSE (processor.routing().isTransitionPending());
        ASSERT_EQ (processor.routing().duck(), 0.0f);
    }

    // A stereo block with one constant value per channel.
    static juce::AudioBuffer<float> constantBlock (float left, float right, int length = blockSize)
    {
        juce::AudioBuffer<float> buffer (2, length);
        for (int j = 0; j < length; ++j)
        {
            buffer.setSample (0, j, left);
            buffer.setSample (1, j, right);
        }
        return buffer;
    }

    void process (juce::AudioBuffer<float>& buffer) { processor.processBlock (buffer, midi); }

    // Processes copies of the block until the controls' 20 ms glides are over; the last one
    // is left in the buffer.
    void processSettled (juce::AudioBuffer<float>& buffer)
    {
        // Processing overwrites the buffer, so the input is kept aside. Feeding the output back in
        // would apply the gains once more per pass.
        const juce::AudioBuffer<float> input (buffer);
        // The third block starts at sample 1024, past the 960 samples of a 20 ms glide, so its
        // samples carry the final gains from the first one on.
        for (int i = 0; i < 3; ++i)
        {
            buffer.makeCopyOf (input);
            process (buffer);
        }
    }

    // Puts a stage that inverts its input into slot 0, so wet and dry clearly differ.
    GainStage& invertStageZero()
    {
        auto stage = std::make_unique<GainStage> (processorStageControls (processor, 0));
        stage->gain = -1.0f;
        // Moving the unique_ptr hands over ownership but leaves the stage at its address, so this
        // reference stays good for as long as the slot keeps the stage. Tests use it to read the
        // call count and the last context.
        auto& ref = *stage;
        stage->prepare (fs, blockSize);
        rig (processor).replaceStage (0, std::move (stage));
        setPlain (processor, IDs::stageOn[0], 1.0f);
        return ref;
    }

    MolvaneTindrelAudioProcessor processor;
    juce::MidiBuffer midi;
};
} // namespace

TEST_F (BlockPipeline, QuietSinePassesBitExactWithStagesOffWhateverTheMix)
{
    // With the stages off, wet and dry are the same signal, so a mix of 0.37 must return the input
    // to the last bit just as 0 and 1 do. A blend that rounds, such as the sum of two scaled
    // copies, could miss that.
    for (float mix : { 0.0f, 0.37f, 1.0f })
    {
        setPlain (processor, IDs::mix, mix);
        juce::AudioBuffer<float> buffer (2, blockSize);
        double phase = 0.0;
        fillSine (buffer, 1000.0, fs, 0.5f, phase);
        const juce::AudioBuffer<float> input (buffer);

        process (buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < blockSize; ++j)
                ASSERT_EQ (buffer.getSample (ch, j), input.getSample (ch, j)) << "mix " << mix;
        EXPECT_EQ (processor.output().limiterGain(), 1.0f);
    }
}

TEST_F (BlockPipeline, SoftClipperWhenTheLimiterIsOff)
{
    setPlain (processor, IDs::limit, 0.0f);
    // The expected values fit tanh (0.7 x) / 0.7: for an input of 1, tanh 0.7 is 0.60437, and
    // divided by 0.7 that gives 0.86338. Small inputs pass nearly unchanged.
    const std::pair<float, float> cases[] { { 1.0f, 0.86338f }, { 0.01f, 0.0099998f }, { -1.0f, -0.86338f }, { 100.0f, 1.42857f } };
    for (const auto& [in, expected] : cases)
    {
        // Four samples are enough, because the clipper has to be in force by the fourth sample
        // after the switch, with no glide to wait for.
        auto buffer = constantBlock (in, in, 4);
        process (buffer);
        EXPECT_NEAR (buffer.getSample (0, 3), expected, 2e-6f) << in;
        EXPECT_LE (std::abs (buffer.getSample (1, 3)), 1.42857f);
    }
}

TEST_F (BlockPipeline, LimiterActsOnBothChannelsAtOnceAndRecoversWith120ms)
{
    // A single peak of 2.0 on the right needs a gain of 0.9661 / 2 = 0.48305. The left channel, at
    // 0.5, is under the ceiling by itself but must be turned down by the same factor, which keeps
    // the stereo image in place.
    auto buffer = constantBlock (0.0f, 0.0f, 4800);
    buffer.setSample (1, 0, 2.0f);
    buffer.setSample (0, 0, 0.5f);
    process (buffer);

    // The peak is the very first sample, so the gain has to drop within that sample.
    EXPECT_NEAR (buffer.getSample (1, 0), 0.9661f, 1e-6f);
    EXPECT_NEAR (buffer.getSample (0, 0), 0.5f * 0.48305f, 1e-5f);

    // After n quiet samples the gain has closed 1 - exp(-n / (0.12 fs)) of its distance to 1.
    const double expected = 1.0 - (1.0 - 0.48305) * std::exp (-4799.0 / (0.12 * fs));
    // The peak takes one of the 4800 samples, leaving 4799 for recovery. exp (-4799 / 5760) is
    // about 0.4347, so the gain should have climbed from 0.48305 to about 0.7753.
    EXPECT_NEAR (processor.output().limiterGain(), expected, 1e-4);
}

TEST_F (BlockPipeline, LimiterHoldsItsCeilingWhileTheInputStaysAboveIt)
{
    // One second of sustained overload; the ceiling holds to the last bit.
    const float ceiling = 0.9661f;
    const std::tuple<const char*, float, float> cases[] {
        { "2.0 on both channels", 2.0f, 2.0f },
        { "2.0 on the right only", 0.0f, 2.0f },
        { "100 on both channels", 100.0f, -100.0f },
        { "100 on the left only", 100.0f, 0.1f },
    };
    for (const auto& [label, left, right] : cases)
    {
        // The cases share one processor, so the gain is put back to 1. Otherwise a case would
        // start with the reduction the one before it left behind.
        rig (processor).output().setLimiterGain (1.0f);
        float loudest = 0.0f;
        // The cast applies to fs before the division, so this is the whole number 48000 / 512 = 93
        // blocks, just under a second.
        for (int block = 0; block < (int) fs / blockSize; ++block)
        {
            auto buffer = constantBlock (left, right);
            process (buffer);
            loudest = juce::jmax (loudest, buffer.getMagnitude (0, blockSize));
        }
        // No tolerance here: a gain whose product with the input rounds one float step above the
        // ceiling fails.
        EXPECT_LE (loudest, ceiling) << label;
        EXPECT_GT (loudest, 0.966f) << label << ": the limiter holds the level at the ceiling, not below";
    }
}

TEST_F (BlockPipeline, MixZeroGivesTheGainedInputWhateverTheStagesDo)
{
    invertStageZero();
    setPlain (processor, IDs::mix, 0.0f);
    setPlain (processor, IDs::in, 6.0f);
    setPlain (processor, IDs::out, -3.0f);

    auto buffer = constantBlock (0.2f, -0.1f);
    processSettled (buffer);

    const float inGain = std::pow (10.0f, 6.0f / 20.0f);
    const float outGain = std::pow (10.0f, -3.0f / 20.0f);
    // The gains are about 1.9953 and 0.7079, so 0.2 becomes about 0.2825. That is well below the
    // limiter's ceiling, which therefore plays no part in the result.
    EXPECT_FLOAT_EQ (buffer.getSample (0, 100), 0.2f * inGain * outGain);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 100), -0.1f * inGain * outGain);
}

TEST_F (BlockPipeline, RunningStageShapesTheWetPathAndGlobalMixBlends)
{
    auto& stage = invertStageZero();
    setPlain (processor, IDs::mix, 0.25f);

    auto buffer = constantBlock (0.2f, 0.2f);
    processSettled (buffer);

    EXPECT_EQ (stage.calls, 3);
    // dry 0.2, wet -0.2 (matched gain stays at 1 for a sign flip): 0.2 + (-0.4) x 0.25
    EXPECT_NEAR (buffer.getSample (0, 200), 0.1f, 1e-6f);
}

// A stage switched off, or muted, fades out over 35 ms, its output crossfading to its input,
// and is then skipped; one that comes back fades in the same way.
TEST_F (BlockPipeline, StagesThatAreOffOrMutedFadeOutAndAreThenSkipped)
{
    auto& stage = invertStageZero();
    // 0.035 x 48000 / 512 is 3.28, rounded up to 4 blocks, so that many are sure to contain a
    // whole fade.
    const int fadeBlocks = (int) std::ceil (0.035 * fs / blockSize);
    auto runBlocks = [&] (int count)
    {
        auto buffer = constantBlock (0.1f, 0.1f);
        for (int i = 0; i < count; ++i)
        {
            buffer = constantBlock (0.1f, 0.1f);
            process (buffer);
        }
        return buffer.getSample (0, blockSize - 1);
    };

    struct Step
    {
        const char* what;
        std::function<void()> change;
        float settlesAt; // the output once the fade is over: 0.1 dry, -0.1 through the inverting stage
        bool runsAfterwards;
    };
    // The order matters, as each step starts from the state the previous one settled in. The third
    // sets bit 0 of the mute mask, which is slot 0, and the fourth relies on that mute still being
    // set when it turns the Squirrel off.
    const Step steps[] {
        { "switched off", [&] { setPlain (processor, IDs::stageOn[0], 0.0f); }, 0.1f, false },
        { "switched on", [&] { setPlain (processor, IDs::stageOn[0], 1.0f); }, -0.1f, true },
        { "muted while the Squirrel is on", [&] { rig (processor).routing().jumpTo (processor.routing().current(), 1); }, 0.1f, false },
        { "a mute has no effect with the Squirrel off", [&] { setPlain (processor, IDs::sqon, 0.0f); }, -0.1f, true },
    };
    // Brings the stage fully in first, so the first step fades from a settled -0.1.
    runBlocks (fadeBlocks + 1);
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.change();
        const int callsBefore = stage.calls;
        const float first = runBlocks (1);
        // One block covers 512 of the fade's 1680 samples, so its last sample must lie clearly
        // between the two end levels. A hard switch would already sit on one of them.
        EXPECT_GT (first, -0.1f + 1e-4f) << "the first block is part of a fade";
        EXPECT_LT (first, 0.1f - 1e-4f);
        EXPECT_FLOAT_EQ (runBlocks (fadeBlocks), step.settlesAt);
        const int calls = stage.calls;
        runBlocks (2);
        EXPECT_EQ (stage.calls - calls, step.runsAfterwards ? 2 : 0);
        EXPECT_GT (calls, callsBefore) << "the stage runs while it fades";
    }
}

// At the bottom of a duck the output is the dry signal times the output gain alone.
TEST_F (BlockPipeline, FullDuckOutputsDryTimesOutputGainOnly)
{
    invertStageZero();
    setPlain (processor, IDs::out, -6.0f);
    auto buffer = constantBlock (0.3f, 0.3f);
    processSettled (buffer);

    // A change under way, half a block short of the bottom of its duck.
    auto& routing = rig (processor).routing();
    // The target is the route and mute mask already in force, so the duck is the one thing this
    // change makes audible.
    routing.startTransition (processor.routing().current(), processor.routing().muteMask());
    routing.advance ((int) (0.035 * fs) - blockSize / 2);
    // The last sample before the switch is the deepest point of the duck. With about 256 samples
    // left to go it falls near the middle of the block, and the two assertions make sure it is
    // inside.
    const int bottom = routing.samplesBeforeSwitch (blockSize) - 1;
    ASSERT_GT (bottom, 0);
    ASSERT_LT (bottom, blockSize - 1);

    buffer = constantBlock (0.3f, 0.3f);
    process (buffer);
    EXPECT_FLOAT_EQ (buffer.getSample (0, bottom), 0.3f * std::pow (10.0f, -6.0f / 20.0f));
    EXPECT_NE (buffer.getSample (0, 0), buffer.getSample (0, bottom)) << "the wet path is still on its way down";
}

TEST_F (BlockPipeline, StagesGetTheHostTempoOr120)
{
    struct Case { const char* label; bool attach; bool hasPosition; juce::Optional<double> bpm; double expected; };
    const Case cases[] {
        { "no play head", false, true, {}, 120.0 },
        { "no position", true, false, 97.0, 120.0 },
        { "position without tempo", true, true, {}, 120.0 },
        { "tempo 0", true, true, 0.0, 120.0 },
        { "negative tempo", true, true, -10.0, 120.0 },
        { "host tempo", true, true, 97.5, 97.5 },
    };

    auto& probe = invertStageZero();
    for (const auto& c : cases)
    {
        FakePlayHead playHead;
        playHead.hasPosition = c.hasPosition;
        playHead.bpm = c.bpm;
        processor.setPlayHead (c.attach ? &playHead : nullptr);
        // No case expects 1.0, so a stage that was not called, or got no fresh context, shows up
        // instead of passing on the previous case's tempo.
        probe.lastContext.bpm = 1.0;

        auto buffer = constantBlock (0.1f, 0.1f);
        process (buffer);
        EXPECT_EQ (probe.lastContext.bpm, c.expected) << c.label;
    }
    // The processor outlives the play heads made in the loop, so it must not keep a pointer to the
    // last one.
    processor.setPlayHead (nullptr);
}

TEST_F (BlockPipeline, EmptyBlocksChangeNothing)
{
    FakePlayHead playHead;
    playHead.bpm = 90.0;
    processor.setPlayHead (&playHead);
    // Values away from rest, so movement would show: a running limiter would recover from 0.7
    // towards 1, and a running hop countdown would leave 1234.
    rig (processor).output().setLimiterGain (0.7f);
    rig (processor).squirrel().setSamplesToNextHop (1234.0);
    auto& probe = invertStageZero();

    // A block with 512 samples but no channels counts as empty too, so time must not advance for
    // it either.
    for (const auto& [channels, samples] : { std::pair { 2, 0 }, std::pair { 0, 512 }, std::pair { 0, 0 } })
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        process (buffer);
        EXPECT_EQ (processor.output().limiterGain(), 0.7f);
        EXPECT_EQ (processor.squirrel().samplesToNextHop(), 1234.0);
        EXPECT_EQ (probe.calls, 0);
    }
    processor.setPlayHead (nullptr);
}

TEST_F (BlockPipeline, BadlyShapedBlocksAreHandled)
{
    setPlain (processor, IDs::in, 6.0f);
    setPlain (processor, IDs::out, -6.0f);
    const float inGain = std::pow (10.0f, 6.0f / 20.0f);
    const float outGain = std::pow (10.0f, -6.0f / 20.0f);

    juce::AudioBuffer<float> mono (1, 2048);
    for (int j = 0; j < mono.getNumSamples(); ++j)
        mono.setSample (0, j, 0.25f);
    // This block also carries the gain glides to their end: 2048 samples are more than 960. The
    // short four-channel block after it depends on that, since it is checked as early as sample
    // 10.
    process (mono);
    EXPECT_FLOAT_EQ (mono.getSample (0, 2047), 0.25f * inGain * outGain);

    // Channels past the layout's are the host's: left exactly as given.
    juce::AudioBuffer<float> four (4, 256);
    for (int ch = 0; ch < 4; ++ch)
        for (int j = 0; j < 256; ++j)
            four.setSample (ch, j, 0.25f);
    process (four);
    EXPECT_FLOAT_EQ (four.getSample (1, 10), 0.25f * inGain * outGain);
    EXPECT_EQ (four.getSample (3, 10), 0.25f);

    // A block longer than announced is processed in pieces of the announced size.
    juce::AudioBuffer<float> longBlock (2, 4096);
    longBlock.clear();
    // A lone sample at the very end, in the last of eight 512-sample pieces, so pieces that stop
    // short would leave it without its gains.
    longBlock.setSample (0, 4095, 0.5f);
    process (longBlock);
    EXPECT_FLOAT_EQ (longBlock.getSample (0, 4095), 0.5f * inGain * outGain);
}

TEST_F (BlockPipeline, ClearedBufferComesOutSilentAndFlaggedNotClear)
{
    invertStageZero();
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    process (buffer);
    // A JUCE buffer flagged as clear reports a magnitude of 0 without reading its samples, so the
    // level check below means something once the flag is known to be off.
    EXPECT_FALSE (buffer.hasBeenCleared());
    EXPECT_EQ (buffer.getMagnitude (0, blockSize), 0.0f);
}

// A host that hands over longer blocks than it announced hears exactly what it would have
// heard in announced-size blocks: the long block runs in pieces, with the beat position
// moved on for each piece.
TEST (LongBlocks, SoundTheSameAsTheAnnouncedSize)
{
    constexpr double bpm = 128.0;
    constexpr int longBlock = 4 * blockSize; // a multiple, so the pieces line up with the announced blocks

    auto render = [&] (int hostBlock)
    {
        MolvaneTindrelAudioProcessor processor;
        for (auto* id : IDs::stageOn)
            setPlain (processor, id, 1.0f);
        // Unlike the fixture, this leaves hops free to move the route and mutes, so their timing
        // has to agree between the two renders as well.
        setPlain (processor, IDs::sqrabid, 1.0f);
        setPlain (processor, IDs::sqsync, 1.0f);
        setPlain (processor, IDs::gsync, 1.0f);
        FakePlayHead playHead;
        playHead.bpm = bpm;
        playHead.playing = true;
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (fs, blockSize);

        const int total = 20 * longBlock;
        juce::AudioBuffer<float> buffer (2, hostBlock);
        juce::MidiBuffer midi;
        // The fixed seed gives both renders the same noise. The channel loop sits inside the
        // sample loop, so the order of the draws does not depend on the block length.
        juce::Random random (5);
        std::vector<float> out;
        for (int position = 0; position < total; position += hostBlock)
        {
            const int n = juce::jmin (hostBlock, total - position);
            buffer.setSize (2, n, false, false, true);
            for (int j = 0; j < n; ++j)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, j, 0.3f * (random.nextFloat() * 2.0f - 1.0f));
            // The beat position at the block's first sample: the second long block starts at 2048
            // x 128 / 2880000, about 0.091 beats.
            playHead.ppq = position * bpm / (60.0 * fs);
            processor.processBlock (buffer, midi);
            for (int j = 0; j < n; ++j)
                for (int ch = 0; ch < 2; ++ch)
                    out.push_back (buffer.getSample (ch, j));
        }
        // The play head is declared after the processor and so is destroyed before it; the pointer
        // is cleared while both exist.
        processor.setPlayHead (nullptr);
        return out;
    };

    const auto announced = render (blockSize);
    const auto longer = render (longBlock);
    ASSERT_EQ (announced.size(), longer.size());
    size_t differing = 0;
    for (size_t i = 0; i < announced.size(); ++i)
        differing += announced[i] != longer[i] ? 1 : 0;
    EXPECT_EQ (differing, 0u);
    for (size_t i = 0; i < announced.size(); ++i) if (announced[i] != longer[i]) { printf("first diff at frame %zu: %g vs %g\n", i / 2, announced[i], longer[i]); break; }
}
