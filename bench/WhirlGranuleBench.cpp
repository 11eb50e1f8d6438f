// Cost of the Whirl and Granule stages alone, through processMatched, at 48 kHz stereo in
// 512-sample blocks with the heaviest settings: Whirl sweeping at its fastest with full depth
// and feedback, Granule with its shortest grains an octave up and the read head at +2.
// "x_realtime" is seconds of audio processed per second of CPU.

#include "BenchSupport.h"
#include "stages/GranuleStage.h"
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

    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        stage.processMatched (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealTime (state);
}

void processMatchedWhirl (benchmark::State& state)
{
    std::atomic<float> rate { 1.0f }, depth { 1.0f }, feedback { 1.0f }, sync { 0.0f }, div { 0.0f };
    WhirlStage whirl (&rate, &depth, &feedback);
    whirl.syncParam = &sync;
    whirl.divParam = &div;
    runStage (state, whirl);
}

void processMatchedGranule (benchmark::State& state)
{
    std::atomic<float> size { 0.0f }, scan { 1.0f }, pitch { 1.0f }, sync { 0.0f }, div { 0.0f };
    GranuleStage granule (&size, &scan, &pitch);
    granule.syncParam = &sync;
    granule.divParam = &div;
    runStage (state, granule);
}
} // namespace

BENCHMARK (processMatchedWhirl)->Unit (benchmark::kMicrosecond);
BENCHMARK (processMatchedGranule)->Unit (benchmark::kMicrosecond);
