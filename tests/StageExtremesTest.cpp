// Every stage at every corner of its three main controls, pushed further by the Squirrel's
// largest offsets, fed loud saw and square waves: the output stays finite and within a bound
// the stage's design gives. Then the whole chain with every stage at a corner and the Squirrel
// at Rabid 1 and full pace: finite, and never past the limiter's ceiling or the clipper's.

#include "TestHelpers.h"
#include "stages/CrushStage.h"
#include "stages/FrostStage.h"
#include "stages/FuzzStage.h"
#include "stages/GranuleStage.h"
#include "stages/StutterStage.h"
#include "stages/WhirlStage.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>

using namespace molvane::test;

namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 512;
constexpr float inputPeak = 2.0f; // +6 dBFS, past anything a stage is built for
constexpr int blocks = 300;       // past the two-second recordings of the grain stages

// Saw then square, a different pitch on each channel, switching every 0.4 s.
float loudWave (int channel, int n)
{
    const int period = channel == 0 ? 109 : 251;
    const float phase = (float) (n % period) / (float) period;
    const bool saw = (n / 19200) % 2 == 0;
    return inputPeak * (saw ? 2.0f * phase - 1.0f : (phase < 0.5f ? 1.0f : -1.0f));
}

struct Extremes
{
    float peak = 0.0f;            // of the first two channels
    bool finite = true;
    bool thirdUntouched = true;   // a third channel passes as it came
};

// How a run is set up: a corner of the three main controls (bit k is control k), the offset on
// all three, the sync switch at the shortest division, and the host's shape.
struct RunSetup
{
    int corner = 0;
    float offset = 0.0f;
    bool synced = false;
    double bpm = 120.0;
    double rate = fs;
    int channels = 2;
    int block = blockSize;
    int samples = blocks * blockSize;
    // When set, every raw control (the three main controls, the mix and the beat) holds this
    // value instead, as if something had written past the parameters' own guard.
    std::optional<float> rawControls;
};

template <typename StageType>
Extremes runStage (const RunSetup& setup)
{
    const std::array<float, 3> main { (float) (setup.corner & 1), (float) ((setup.corner >> 1) & 1), (float) ((setup.corner >> 2) & 1) };
    StageRig<StageType> rig (main, setup.rate, juce::jmax (setup.block, blockSize));
    rig.sync = setup.synced ? 1.0f : 0.0f;
    rig.beat = 0.0f;
    rig.context.bpm = setup.bpm;
    rig.context.offsets = { setup.offset, setup.offset, setup.offset };
    if (const auto v = setup.rawControls)
    {
        for (auto& control : rig.main)
            control = *v;
        rig.mix = *v;
        rig.beat = *v;
    }

    Extremes result;
    const int chunk = setup.block * juce::jmax (1, blockSize / setup.block);
    for (int done = 0; done < setup.samples; done += chunk)
    {
        const int first = rig.clock;
        const auto out = rig.run (chunk, loudWave, setup.channels, setup.block);
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            for (int j = 0; j < chunk; ++j)
            {
                const float y = out.getSample (ch, j);
                if (ch >= 2)
                {
                    result.thirdUntouched = result.thirdUntouched && y == loudWave (ch, first + j);
                    continue;
                }
                result.finite = result.finite && std::isfinite (y);
                result.peak = juce::jmax (result.peak, std::abs (y));
            }
    }
    return result;
}

struct StageRow
{
    const char* name;
    // How far the stage's output may go for an input peak of inputPeak, and why.
    float bound;
    std::function<Extremes (const RunSetup&)> run;
};

const StageRow stageRows[] {
    // Three grains of at most full window, times the output gain of 0.8.
    { "Granule", 3.0f * 0.8f * inputPeak, runStage<GranuleStage> },
    // The feedback of 0.85 lets a line grow to 1 / 0.15 of its input; two taps at 0.6 and 0.4 dry.
    { "Whirl", (2.0f * 0.6f / 0.15f + 0.4f) * inputPeak, runStage<WhirlStage> },
    // Half a 2-bit step past the input at most.
    { "Crush", 1.125f * inputPeak, runStage<CrushStage> },
    // The clipper gives at most 1, the clean lows half the input; the DC blocker and tone
    // filter may overshoot by up to twice that.
    { "Fuzz", 2.0f * (0.5f * inputPeak + 1.0f), runStage<FuzzStage> },
    // Repeats only ever fade the audio they loop.
    { "Stutter", inputPeak, runStage<StutterStage> },
    // Eight grains at most, at the plain grain gain of 0.75.
    { "Frost", 8.0f * 0.75f * inputPeak, runStage<FrostStage> },
};
// Every stage on at a corner of its controls (bit k is control k), the Squirrel at Rabid 1 and
// full pace, the input at +24 dB, and the limiter or the clipper.
void driveTheWholeChain (MolvaneTindrelAudioProcessor& processor, int corner, bool limiter)
{
    for (int s = 0; s < IDs::numStages; ++s)
    {
        setPlain (processor, IDs::stageOn[(size_t) s], 1.0f);
        for (int k = 0; k < 3; ++k)
            setPlain (processor, IDs::stageMain (s, k), (float) ((corner >> k) & 1));
    }
    setPlain (processor, IDs::sqon, 1.0f);
    setPlain (processor, IDs::sqrabid, 1.0f);
    setPlain (processor, IDs::sqpace, 8.0f);
    setPlain (processor, IDs::in, 24.0f);
    setPlain (processor, IDs::limit, limiter ? 1.0f : 0.0f);
}

// The limiter's ceiling, or the clipper's largest output: tanh's limit times its make-up.
float ceilingOf (bool limiter) { return limiter ? 0.9661f : 1.42857f; }
} // namespace

TEST (StageExtremes, EveryStageAtEveryCornerStaysFiniteAndBounded)
{
    for (const auto& row : stageRows)
        for (int corner = 0; corner < 8; ++corner)
            for (const float offset : { 0.0f, 1.0f, -1.0f })
                for (const bool synced : { false, true })
                {
                    RunSetup setup;
                    setup.corner = corner;
                    setup.offset = offset;
                    setup.synced = synced;
                    setup.bpm = synced ? 300.0 : 120.0;
                    const auto result = row.run (setup);
                    const auto where = std::string (row.name) + ", corner " + std::to_string (corner) + ", offset "
                                     + std::to_string (offset) + (synced ? ", synced at 300 BPM" : "");
                    EXPECT_TRUE (result.finite) << where;
                    EXPECT_LE (result.peak, row.bound) << where;
                    EXPECT_GT (result.peak, 0.01f) << where << ": a stage that falls silent shows nothing";
                }
}

// Any rate a host may announce, mono to three channels, one-sample to long blocks, tempos from
// a crawl to absurd: still finite and bounded, and a third channel is left alone.
TEST (StageExtremes, EveryStageTakesAnyHostShape)
{
    for (const auto& row : stageRows)
        for (const double rate : { 8000.0, 44100.0, 192000.0 })
            for (const int channels : { 1, 3 })
                for (const int block : { 1, 37, 4096 })
                    for (const double bpm : { 1.0, 1e6 })
                    {
                        RunSetup setup;
                        setup.corner = 7;
                        setup.offset = 1.0f;
                        setup.synced = true;
                        setup.bpm = bpm;
                        setup.rate = rate;
                        setup.channels = channels;
                        setup.block = block;
                        setup.samples = (int) (0.75 * rate);
                        const auto result = row.run (setup);
                        const auto where = std::string (row.name) + " at " + std::to_string ((int) rate) + " Hz, "
                                         + std::to_string (channels) + " channels, blocks of " + std::to_string (block)
                                         + ", " + std::to_string (bpm) + " BPM";
                        EXPECT_TRUE (result.finite) << where;
                        EXPECT_LE (result.peak, row.bound) << where;
                        EXPECT_TRUE (result.thirdUntouched) << where;
                    }
}

TEST (StageExtremes, WholeChainAtRabidOneWithEveryStageAtACornerStaysUnderTheCeiling)
{
    for (const bool limiter : { true, false })
        for (const int corner : { 0, 7, 5, 2 })
        {
            MolvaneTindrelAudioProcessor processor;
            driveTheWholeChain (processor, corner, limiter);
            processor.prepareToPlay (fs, blockSize);
            const float ceiling = ceilingOf (limiter);
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            float peak = 0.0f;
            bool finite = true;
            for (int block = 0; block < blocks; ++block)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int j = 0; j < blockSize; ++j)
                        buffer.setSample (ch, j, loudWave (ch, block * blockSize + j));
                processor.processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int j = 0; j < blockSize; ++j)
                    {
                        finite = finite && std::isfinite (buffer.getSample (ch, j));
                        peak = juce::jmax (peak, std::abs (buffer.getSample (ch, j)));
                    }
            }
            const auto where = std::string (limiter ? "limiter" : "clipper") + ", corner " + std::to_string (corner);
            EXPECT_TRUE (finite) << where;
            EXPECT_LE (peak, ceiling + 1e-6f) << where;
            EXPECT_GT (peak, 0.1f) << where;
        }
}

// The stages' second line of defence: whatever their raw controls hold (not a number,
// infinities, far outside 0..1) and whatever tempo arrives, no mapping leaves the range the
// stage's buffers allow. Not a number reads as 0, anything else is limited to 0..1.
TEST (StageExtremes, EveryStageTakesAnyRawControlValue)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    for (const auto& row : stageRows)
        for (const float value : { nan, inf, -inf, -1.0f, 2.0f, 1.0e30f })
            for (const bool synced : { false, true })
                for (const double bpm : { 120.0, (double) nan, (double) inf })
                {
                    RunSetup setup;
                    setup.rawControls = value;
                    setup.synced = synced;
                    setup.bpm = bpm;
                    setup.samples = 40 * blockSize;
                    const auto result = row.run (setup);
                    const auto where = std::string (row.name) + ", controls at " + std::to_string (value)
                                     + (synced ? ", synced at " : ", free at ") + std::to_string (bpm) + " BPM";
                    EXPECT_TRUE (result.finite) << where;
                    EXPECT_LE (result.peak, row.bound) << where;
                }
}

// The processor never prepares a stage at a rate outside 8 kHz to 768 kHz, but a stage used on
// its own takes any rate as the nearest usable one: at 1 to 50 Hz Stutter's period loop never
// ended, and at zero, negative or not-a-number rates the stages wrote not-a-number samples.
TEST (StageExtremes, EveryStageTakesAnyAnnouncedRate)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    for (const auto& row : stageRows)
        for (const double rate : { 1.0, 10.0, 50.0, 7999.0, 0.0, -1.0, -48000.0, nan, inf, 1.0e12 })
            for (const bool synced : { false, true })
            {
                RunSetup setup;
                setup.corner = 7;
                setup.synced = synced;
                setup.rate = rate;
                setup.channels = 3;
                setup.samples = 16 * blockSize;
                const auto result = row.run (setup);
                const auto where = std::string (row.name) + " at " + std::to_string (rate) + " Hz" + (synced ? ", synced" : "");
                EXPECT_TRUE (result.finite) << where;
                EXPECT_LE (result.peak, row.bound) << where;
                EXPECT_TRUE (result.thirdUntouched) << where;
            }
}

// A host may hand over a buffer with more channels than the layout has. The effect works on the
// layout's channels only, each under the ceiling; the rest are the host's and stay exactly as
// given (the stages' level matchers once lifted them to +66 dBFS with the input at +24 dB).
TEST (StageExtremes, ChannelsPastTheLayoutAreLeftAsTheHostGaveThem)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set layout;
        int channels;
    };
    const Case cases[] { { Set::stereo(), 1 }, { Set::stereo(), 3 }, { Set::stereo(), 8 }, { Set::mono(), 1 }, { Set::mono(), 3 } };

    for (const auto& c : cases)
        for (const bool limiter : { true, false })
        {
            const int ours = juce::jmin (c.channels, c.layout.size());
            const auto where = c.layout.getDescription().toStdString() + " layout, " + std::to_string (c.channels)
                             + " channels, " + (limiter ? "limiter" : "clipper");
            MolvaneTindrelAudioProcessor processor;
            ASSERT_TRUE (processor.setBusesLayout ({ { c.layout }, { c.layout } }));
            driveTheWholeChain (processor, 7, limiter);
            processor.prepareToPlay (fs, blockSize);
            const float ceiling = ceilingOf (limiter);
            juce::AudioBuffer<float> buffer (c.channels, blockSize);
            juce::MidiBuffer midi;
            float peak = 0.0f;
            bool finite = true, restUntouched = true;
            for (int block = 0; block < 100; ++block)
            {
                for (int ch = 0; ch < c.channels; ++ch)
                    for (int j = 0; j < blockSize; ++j)
                        buffer.setSample (ch, j, loudWave (ch % 2, block * blockSize + j));
                processor.processBlock (buffer, midi);
                for (int ch = 0; ch < c.channels; ++ch)
                    for (int j = 0; j < blockSize; ++j)
                    {
                        const float y = buffer.getSample (ch, j);
                        if (ch >= ours)
                        {
                            restUntouched = restUntouched && y == loudWave (ch % 2, block * blockSize + j);
                            continue;
                        }
                        finite = finite && std::isfinite (y);
                        peak = juce::jmax (peak, std::abs (y));
                    }
            }
            EXPECT_TRUE (finite) << where;
            EXPECT_LE (peak, ceiling + 1e-6f) << where;
            EXPECT_GT (peak, 0.1f) << where;
            EXPECT_TRUE (restUntouched) << where;
        }
}
