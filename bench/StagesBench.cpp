// Each stage alone through processMatched (its effect, level matcher and mix) at 48 kHz stereo
// in 512-sample blocks, at its heaviest settings. "x_realtime" is seconds of audio per second of CPU.

#include "BenchSupport.h"
#include "stages/CrushStage.h"
#include "stages/FrostStage.h"
#include "stages/FuzzStage.h"
#include "stages/GranuleStage.h"
#include "stages/StutterStage.h"
#include "stages/WhirlStage.h"

#include <cmath>

namespace
{
using namespace molvane::bench;

void runStage (benchmark::State& state, Stage& stage)
{
    std::atomic<float> mix { 1.0f };
    stage.mixParam = &mix;
    stage.prepare (sampleRate, blockSize);
    stage.prepareBase (sampleRate, blockSize);

    juce::AudioBuffer<float> input (2, blockSize), buffer (2, blockSize);
    for (int j = 0; j < blockSize; ++j)
        for (int ch = 0; ch < 2; ++ch)
            input.setSample (ch, j, 0.5f * (float) std::sin (0.05 * j + ch));

    // Past the first second, so grain clouds and repeats are in full flow.
    for (int block = 0; block < (int) sampleRate / blockSize; ++block)
    {
        buffer.makeCopyOf (input, true);
        stage.processMatched (buffer);
    }

    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        stage.processMatched (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealTime (state);
}

// The shortest grains an octave up, the read head at +2.
void granuleStage (benchmark::State& state)
{
    std::atomic<float> size { 0.0f }, scan { 1.0f }, pitch { 1.0f }, sync { 0.0f }, div { 0.0f };
    GranuleStage stage (&size, &scan, &pitch);
    stage.syncParam = &sync;
    stage.divParam = &div;
    runStage (state, stage);
}

// Sweeping at its fastest with full depth and feedback.
void whirlStage (benchmark::State& state)
{
    std::atomic<float> rate { 1.0f }, depth { 1.0f }, feedback { 1.0f }, sync { 0.0f }, div { 0.0f };
    WhirlStage stage (&rate, &depth, &feedback);
    stage.syncParam = &sync;
    stage.divParam = &div;
    runStage (state, stage);
}

// Drift fully up with Rate 0.3 (about 4.3 kHz): the drift clock and glide run every block.
void crushStage (benchmark::State& state)
{
    std::atomic<float> bits { 0.5f }, rate { 0.3f }, drift { 1.0f };
    CrushStage stage (&bits, &rate, &drift);
    runStage (state, stage);
}

// Octave fully up adds the rectifier to the clipper's input; drive and tone in the middle.
void fuzzStage (benchmark::State& state)
{
    std::atomic<float> drive { 0.5f }, octave { 1.0f }, tone { 0.6f };
    FuzzStage stage (&drive, &octave, &tone);
    runStage (state, stage);
}

// Chance 1 stutters every period.
void stutterStage (benchmark::State& state)
{
    std::atomic<float> length { 0.5f }, chance { 1.0f }, decay { 0.5f };
    StutterStage stage (&length, &chance, &decay);
    runStage (state, stage);
}

// Smear 1 gives the longest grains, Shimmer 1 the most octave-up grains.
void frostStage (benchmark::State& state)
{
    std::atomic<float> freeze { 0.0f }, smear { 1.0f }, shimmer { 1.0f };
    FrostStage stage (&freeze, &smear, &shimmer);
    runStage (state, stage);
}
} // namespace

BENCHMARK (granuleStage)->Unit (benchmark::kMicrosecond);
BENCHMARK (whirlStage)->Unit (benchmark::kMicrosecond);
BENCHMARK (crushStage)->Unit (benchmark::kMicrosecond);
BENCHMARK (fuzzStage)->Unit (benchmark::kMicrosecond);
BENCHMARK (stutterStage)->Unit (benchmark::kMicrosecond);
BENCHMARK (frostStage)->Unit (benchmark::kMicrosecond);
