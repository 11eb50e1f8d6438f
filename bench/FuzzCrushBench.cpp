// Fuzz and Crush stages alone through processMatched at 48 kHz stereo in 512-sample blocks,
// at their heaviest settings. "x_realtime" is seconds of audio processed per second of CPU.

#include "BenchSupport.h"
#include "stages/CrushStage.h"
#include "stages/FuzzStage.h"

#include <cmath>

namespace
{
using namespace molvane::bench;

template <typename StageType>
void runStage (benchmark::State& state, float m0, float m1, float m2)
{
    std::atomic<float> c0 { m0 }, c1 { m1 }, c2 { m2 }, mix { 1.0f };
    StageType stage (&c0, &c1, &c2);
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

// Octave fully up adds the rectifier to the clipper's input; drive and tone in the middle.
void processMatchedFuzz (benchmark::State& state) { runStage<FuzzStage> (state, 0.5f, 1.0f, 0.6f); }

// Drift fully up with Rate 0.3 (about 4.3 kHz): the drift clock and glide run every block.
void processMatchedCrush (benchmark::State& state) { runStage<CrushStage> (state, 0.5f, 0.3f, 1.0f); }
} // namespace

BENCHMARK (processMatchedFuzz)->Unit (benchmark::kMicrosecond);
BENCHMARK (processMatchedCrush)->Unit (benchmark::kMicrosecond);
