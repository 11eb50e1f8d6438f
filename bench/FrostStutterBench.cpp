// Frost and Stutter alone, through processMatched, at 48 kHz stereo in 512-sample blocks,
// each at its heaviest settings. "x_realtime" is seconds of audio per second of CPU.

#include "BenchSupport.h"
#include "stages/FrostStage.h"
#include "stages/StutterStage.h"

#include <cmath>

namespace
{
using namespace molvane::bench;

template <typename StageType>
void runStage (benchmark::State& state, StageType& stage)
{
    std::atomic<float> mix { 1.0f };
    stage.mixParam = &mix;
    stage.prepare (sampleRate, blockSize);
    stage.prepareBase (sampleRate, blockSize);

    juce::AudioBuffer<float> input (2, blockSize), buffer (2, blockSize);
    for (int j = 0; j < blockSize; ++j)
        for (int ch = 0; ch < 2; ++ch)
            input.setSample (ch, j, 0.5f * (float) std::sin (0.05 * j + ch));

    // Past the first second, so the grain cloud and the repeats are in full flow.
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

// Smear 1 gives the longest grains, Shimmer 1 the most octave-up grains.
void frostStage (benchmark::State& state)
{
    std::atomic<float> freeze { 0.0f }, smear { 1.0f }, shimmer { 1.0f };
    FrostStage stage (&freeze, &smear, &shimmer);
    runStage (state, stage);
}

// Chance 1 stutters every period.
void stutterStage (benchmark::State& state)
{
    std::atomic<float> length { 0.5f }, chance { 1.0f }, decay { 0.5f };
    StutterStage stage (&length, &chance, &decay);
    runStage (state, stage);
}
} // namespace

BENCHMARK (frostStage)->Unit (benchmark::kMicrosecond);
BENCHMARK (stutterStage)->Unit (benchmark::kMicrosecond);
