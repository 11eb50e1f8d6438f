#include "stages/GrainCloud.h"
#include "stages/Stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

double hann (int age, int length)
{
    return 0.5 - 0.5 * std::cos (twoPi * age / length);
}

// Linear interpolation in a circular recording, the position wrapped here by fmod.
double interpolate (const std::vector<float>& recording, double position)
{
    const double length = (double) recording.size();
    double p = std::fmod (position, length);
    if (p < 0.0)
        p += length;
    const auto i0 = std::min ((size_t) p, recording.size() - 1);
    const auto i1 = (i0 + 1) % recording.size();
    const double frac = p - (double) i0;
    return (1.0 - frac) * recording[i0] + frac * recording[i1];
}

// A recorder of the given length holding value(i) at each index of both channels.
void fill (GrainRecorder& recorder, int length, const std::function<float (int)>& value)
{
    recorder.prepare (length);
    for (int i = 0; i < length; ++i)
        recorder.bufferL[(size_t) i] = recorder.bufferR[(size_t) i] = value (i);
}

Grain grainAt (double position, double increment, int length, float gain, const GrainRecorder& recorder)
{
    double stepCos = 0.0, stepSin = 0.0;
    windowStep (length, stepCos, stepSin);
    Grain grain;
    startGrain (grain, position, increment, length, gain, stepCos, stepSin, recorder);
    return grain;
}

// Renders a grain in spans of the given sizes (taken in turn, each at most one chunk), nothing
// being recorded meanwhile; returns the left channel after checking the right one matches it.
std::vector<float> renderInSpans (Grain& grain, const GrainRecorder& recorder, int samples, const std::vector<int>& spans)
{
    std::vector<float> left ((size_t) samples, 0.0f), right ((size_t) samples, 0.0f);
    size_t next = 0;
    for (int done = 0; done < samples;)
    {
        const int n = std::min (spans[next++ % spans.size()], samples - done);
        renderGrain (grain, recorder, left.data() + done, right.data() + done, 0, n);
        done += n;
    }
    EXPECT_EQ (left, right);
    return left;
}
} // namespace

TEST (GrainCloud, TheWindowStaysWithinAFloatStepOfADirectHannOverTheLongestGrain)
{
    // On a recording of ones the output is the window times the gain. The rotation restarts from
    // the grain's own cosine and sine at every span, so uneven spans test what it carries too.
    struct Case { int length; float gain; };
    const Case cases[] {
        { 2, 1.0f },
        { 3, 1.0f },
        { 240, 1.0f },
        { 5759, 0.45f },
        { 80640, 0.75f },                        // Frost's longest grain at 192 kHz
        { Stage::maxBufferSamples / 2, 1.0f },   // Granule's longest: half the largest recording
    };
    GrainRecorder ones;
    fill (ones, Stage::maxBufferSamples, [] (int) { return 1.0f; });
    for (const auto& c : cases)
    {
        Grain grain = grainAt (0.0, 1.0, c.length, c.gain, ones);
        const auto out = renderInSpans (grain, ones, c.length + 5, { 512, 1, 7, 300, 64, 511 });
        double worst = 0.0;
        for (int t = 0; t < c.length; ++t)
            worst = std::max (worst, std::abs (out[(size_t) t] - c.gain * hann (t, c.length)));
        EXPECT_LT (worst, 6e-8) << c.length; // one float step at full scale
        EXPECT_EQ (out[0], 0.0f) << c.length << ": a grain starts from silence";
        EXPECT_FALSE (grain.active) << c.length;
        EXPECT_EQ (grain.age, c.length) << c.length;
        for (int t = c.length; t < c.length + 5; ++t)
            ASSERT_EQ (out[(size_t) t], 0.0f) << c.length << ": nothing after its last sample";
    }
}

TEST (GrainCloud, ReadsInterpolateAcrossTheEndOfTheRecording)
{
    // Starting just before the end (or, given as a position below zero, just before it from the
    // other side), every increment steps over the end and on from the start.
    constexpr int length = 1000, samples = 40, grainLength = 64;
    GrainRecorder recorder;
    fill (recorder, length, [] (int i) { return (float) std::sin (0.37 * i) + 0.001f * (float) i; });
    const std::vector<float> recording = recorder.bufferL;

    struct Case { double position, increment; };
    const Case cases[] {
        { 985.25, 1.0 }, { 999.0, 1.0 }, { 999.5, 2.0 }, { 990.0, 2.0 },
        { 996.1, 0.75 }, { 980.3, 1.3348398541700344 }, { -0.5, 1.0 }, { -20.75, 0.5 },
    };
    for (const auto& c : cases)
    {
        Grain grain = grainAt (c.position, c.increment, grainLength, 1.0f, recorder);
        const auto out = renderInSpans (grain, recorder, samples, { samples });
        for (int t = 0; t < samples; ++t)
        {
            const double expected = hann (t, grainLength) * interpolate (recording, c.position + t * c.increment);
            ASSERT_NEAR (out[(size_t) t], expected, 2e-6) << c.position << " + " << c.increment << ", sample " << t;
        }
        EXPECT_GE (grain.position, 0.0);
        EXPECT_LT (grain.position, (double) length);
    }
}

TEST (GrainCloud, AGrainSplitIntoSpansAnywhereSoundsTheSameAsInOnePiece)
{
    constexpr int length = 3000, grainLength = 2500;
    GrainRecorder recorder;
    fill (recorder, length, [] (int i) { return (float) std::sin (0.011 * i * i); });
    const std::vector<std::vector<int>> splits { { 1 }, { 3, 17, 100 }, { 511, 2 }, { 250, 512, 5 } };
    for (const double increment : { 1.0, 2.0, 0.5, 1.2599210498948732 })
    {
        Grain whole = grainAt (2900.5, increment, grainLength, 0.75f, recorder);
        const auto reference = renderInSpans (whole, recorder, grainLength, { 500 });
        for (const auto& split : splits)
        {
            Grain pieces = grainAt (2900.5, increment, grainLength, 0.75f, recorder);
            const auto out = renderInSpans (pieces, recorder, grainLength, split);
            for (int t = 0; t < grainLength; ++t)
                ASSERT_NEAR (out[(size_t) t], reference[(size_t) t], 1e-6) << increment << ", split " << split[0] << ", sample " << t;
            EXPECT_NEAR (pieces.position, whole.position, 1e-9) << increment;
        }
    }
}

TEST (GrainCloud, GrainsHearEachSampleFromTheMomentItIsRecordedAndNotBefore)
{
    // Each chunk is recorded in one go before its grains are rendered, yet a grain must read
    // what the recording held at its own sample: a sample recorded later in the chunk is not
    // there yet, the audio it replaces still is. A model recording and reading one sample at a
    // time says what that is. Short recordings, grains near the newest sample at every speed,
    // chunks of every size and recordings that stop partway (a freeze) meet every case.
    struct ModelGrain
    {
        bool active = false;
        double position = 0.0;
        double increment = 1.0;
        int age = 0, length = 1;
        float gain = 1.0f;
    };
    const double increments[] { 0.5, 1.0, 2.0, 1.5, 0.8908987181403393, 1.0000001 };

    juce::Random random (4321);
    int crossings = 0;
    for (int trial = 0; trial < 60; ++trial)
    {
        const int length = trial % 3 == 0 ? 300 : trial % 3 == 1 ? 1021 : 4096;
        GrainRecorder recorder;
        recorder.prepare (length);
        GrainCloud<4> cloud;
        std::vector<float> model ((size_t) length, 0.0f), modelR ((size_t) length, 0.0f);
        std::array<ModelGrain, 4> modelGrains {};
        int modelWrite = 0;
        int clock = 0;

        for (int chunk = 0; chunk < 40; ++chunk)
        {
            const int n = 1 + random.nextInt (recorder.chunkLimit());
            const int written = random.nextInt (4) == 0 ? random.nextInt (n + 1) : n;
            std::vector<float> inL ((size_t) n), inR ((size_t) n);
            for (int t = 0; t < n; ++t)
            {
                inL[(size_t) t] = (float) std::sin (0.05 * (clock + t)) + 0.01f * (float) ((clock + t) % 7);
                inR[(size_t) t] = -0.5f * inL[(size_t) t] + 0.1f;
            }

            // Grains start at a few random samples, near the write index, behind it or ahead.
            std::vector<int> starts;
            for (int k = 0; k < 3; ++k)
                starts.push_back (random.nextInt (n));
            std::sort (starts.begin(), starts.end());
            struct Start { int at; double offset, increment; int grainLength; float gain; };
            std::vector<Start> plan;
            for (int at : starts)
                plan.push_back ({ at, (random.nextDouble() - 0.7) * 600.0, increments[random.nextInt (6)],
                                  50 + random.nextInt (1500), 0.5f + random.nextFloat() });

            // The engine: record the chunk, then render grain after grain between the starts.
            const int chunkStartIndex = recorder.writeIndex;
            recorder.record (inL.data(), inR.data(), written);
            std::vector<float> outL ((size_t) n, 0.0f), outR ((size_t) n, 0.0f);
            int rendered = 0;
            for (const auto& s : plan)
            {
                cloud.render (recorder, outL.data(), outR.data(), rendered, s.at);
                rendered = s.at;
                if (auto* grain = cloud.freeGrain())
                {
                    const int newest = (chunkStartIndex + std::min (s.at, std::max (written - 1, 0))) % length;
                    cloud.start (*grain, newest + s.offset, s.increment, s.grainLength, s.gain, recorder);
                }
            }
            cloud.render (recorder, outL.data(), outR.data(), rendered, n);

            // The model: one sample at a time, recorded, then grains started, then all read.
            for (int t = 0; t < n; ++t)
            {
                if (t < written)
                {
                    model[(size_t) modelWrite] = inL[(size_t) t];
                    modelR[(size_t) modelWrite] = inR[(size_t) t];
                    modelWrite = (modelWrite + 1) % length;
                }
                for (const auto& s : plan)
                {
                    if (s.at != t)
                        continue;
                    for (auto& g : modelGrains)
                    {
                        if (g.active)
                            continue;
                        const int newest = (chunkStartIndex + std::min (t, std::max (written - 1, 0))) % length;
                        g = { true, newest + s.offset, s.increment, 0, s.grainLength, s.gain };
                        break;
                    }
                }
                double sumL = 0.0, sumR = 0.0;
                for (auto& g : modelGrains)
                {
                    if (! g.active)
                        continue;
                    const double window = g.gain * hann (g.age, g.length);
                    sumL += window * interpolate (model, g.position);
                    sumR += window * interpolate (modelR, g.position);
                    const double behind = std::fmod (std::fmod (modelWrite - 1 - g.position, length) + length, length);
                    crossings += t < written && behind < 1.0 ? 1 : 0;
                    g.position += g.increment;
                    if (++g.age >= g.length)
                        g.active = false;
                }
                ASSERT_NEAR (outL[(size_t) t], sumL, 5e-6) << "trial " << trial << ", chunk " << chunk << ", sample " << t;
                ASSERT_NEAR (outR[(size_t) t], sumR, 5e-6) << "trial " << trial << ", chunk " << chunk << ", sample " << t;
            }
            for (size_t slot = 0; slot < modelGrains.size(); ++slot)
                ASSERT_EQ (cloud.grains[slot].active, modelGrains[slot].active) << "trial " << trial << ", slot " << slot;
            clock += n;
        }
    }
    EXPECT_GT (crossings, 100) << "grains did pass the sample being recorded";
}

TEST (GrainCloud, RecordingWrapsAtTheEndAndAMonoChunkLeavesTheRightChannelAlone)
{
    GrainRecorder recorder;
    recorder.prepare (700);
    EXPECT_EQ (recorder.chunkLimit(), GrainRecorder::maxChunk);
    std::vector<float> left (512), right (512, -1.0f);
    for (int i = 0; i < 512; ++i)
        left[(size_t) i] = (float) (i + 1);

    recorder.record (left.data(), right.data(), 500);
    recorder.record (left.data(), nullptr, 300);
    EXPECT_EQ (recorder.writeIndex, 100);
    EXPECT_EQ (recorder.chunkStart, 500);
    EXPECT_EQ (recorder.indexAt (199), 699);
    EXPECT_EQ (recorder.indexAt (200), 0);
    for (int i = 0; i < 700; ++i)
    {
        const float expected = i < 100 ? (float) (i + 201) : i < 500 ? (float) (i + 1) : (float) (i - 499);
        ASSERT_EQ (recorder.bufferL[(size_t) i], expected) << i;
        ASSERT_EQ (recorder.bufferR[(size_t) i], i < 500 ? -1.0f : 0.0f) << i;
    }

    // Rewinding writes from index 0 again over what is kept.
    recorder.rewind();
    recorder.record (left.data() + 10, right.data(), 1);
    EXPECT_EQ (recorder.bufferL[0], 11.0f);
    EXPECT_EQ (recorder.bufferL[1], 202.0f);

    // A short recording is recorded and rendered in chunks no longer than itself.
    recorder.prepare (300);
    EXPECT_EQ (recorder.chunkLimit(), 300);
}

TEST (GrainCloud, APoolHandsOutTheFirstFreeSlotAndAGrainFreesItAfterItsLastSample)
{
    GrainRecorder recorder;
    fill (recorder, 1000, [] (int) { return 1.0f; });
    GrainCloud<3> cloud;
    const int lengths[] { 10, 5, 20 };
    for (int slot = 0; slot < 3; ++slot)
    {
        auto* grain = cloud.freeGrain();
        ASSERT_EQ (grain, &cloud.grains[(size_t) slot]);
        cloud.start (*grain, 100.0, 1.0, lengths[slot], 1.0f, recorder);
    }
    EXPECT_EQ (cloud.freeGrain(), nullptr);

    std::vector<float> out (64, 0.0f);
    cloud.render (recorder, out.data(), nullptr, 0, 5);
    EXPECT_EQ (cloud.freeGrain(), &cloud.grains[1]) << "the 5-sample grain ends with its fifth sample";
    cloud.render (recorder, out.data(), nullptr, 5, 9);
    EXPECT_EQ (cloud.freeGrain(), &cloud.grains[1]);
    EXPECT_TRUE (cloud.grains[0].active) << "one sample left";
    cloud.render (recorder, out.data(), nullptr, 9, 10);
    EXPECT_EQ (cloud.freeGrain(), &cloud.grains[0]);
    EXPECT_EQ (cloud.grains[2].age, 10);

    // A grain started in another length's place turns its window by its own length.
    cloud.start (cloud.grains[0], 0.0, 1.0, 4, 1.0f, recorder);
    std::fill (out.begin(), out.end(), 0.0f);
    cloud.grains[2].active = false;
    cloud.render (recorder, out.data(), nullptr, 0, 4);
    for (int t = 0; t < 4; ++t)
        EXPECT_NEAR (out[(size_t) t], hann (t, 4), 1e-7) << t;

    cloud.clear();
    EXPECT_EQ (cloud.freeGrain(), &cloud.grains[0]);
}
