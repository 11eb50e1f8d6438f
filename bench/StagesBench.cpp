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

// A stage's controls, fully wet and unsynced.
struct Controls
{
    Controls (float m0, float m1, float m2) : main { m0, m1, m2 } {}
    StageControls wiring() { return { { &main[0], &main[1], &main[2] }, &mix, &sync, &beat }; }

    std::array<std::atomic<float>, 3> main;
    std::atomic<float> mix { 1.0f }, sync { 0.0f }, beat { 0.0f };
};

void runStage (benchmark::State& state, Stage& stage)
{
    const StageContext context;
    stage.prepare (sampleRate, blockSize);

    juce::AudioBuffer<float> input (2, blockSize), buffer (2, blockSize);
    for (int j = 0; j < blockSize; ++j)
        for (int ch = 0; ch < 2; ++ch)
            input.setSample (ch, j, 0.5f * (float) std::sin (0.05 * j + ch));

    // Past the first second, so grain clouds and repeats are in full flow.
    for (int block = 0; block < (int) sampleRate / blockSize; ++block)
    {
        buffer.makeCopyOf (input, true);
        stage.processMatched (buffer, context);
    }

    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        stage.processMatched (buffer, context);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealTime (state);
}

// The shortest grains an octave up, the read head at +2.
void granuleStage (benchmark::State& state)
{
    Controls controls (0.0f, 1.0f, 1.0f); // size, scan, pitch
    GranuleStage stage (controls.wiring());
    runStage (state, stage);
}

// Sweeping at its fastest with full depth and feedback.
void whirlStage (benchmark::State& state)
{
    Controls controls (1.0f, 1.0f, 1.0f); // rate, depth, feedback
    WhirlStage stage (controls.wiring());
    runStage (state, stage);
}

// Drift fully up with Rate 0.3 (about 4.3 kHz): the drift clock and glide run every block.
void crushStage (benchmark::State& state)
{
    Controls controls (0.5f, 0.3f, 1.0f); // bits, rate, drift
    CrushStage stage (controls.wiring());
    runStage (state, stage);
}

// Octave fully up adds the rectifier to the clipper's input; drive and tone in the middle.
void fuzzStage (benchmark::State& state)
{
    Controls controls (0.5f, 1.0f, 0.6f); // drive, octave, tone
    FuzzStage stage (controls.wiring());
    runStage (state, stage);
}

// Chance 1 stutters every period.
void stutterStage (benchmark::State& state)
{
    Controls controls (0.5f, 1.0f, 0.5f); // length, chance, decay
    StutterStage stage (controls.wiring());
    runStage (state, stage);
}

// Smear 1 gives the longest grains, Shimmer 1 the most octave-up grains.
void frostStage (benchmark::State& state)
{
    Controls controls (0.0f, 1.0f, 1.0f); // freeze, smear, shimmer
    FrostStage stage (controls.wiring());
    runStage (state, stage);
}
} // namespace

BENCHMARK (granuleStage)->Unit (benchmark::kMicrosecond);
BENCHMARK (whirlStage)->Unit (benchmark::kMicrosecond);
BENCHMARK (crushStage)->Unit (benchmark::kMicrosecond);
BENCHMARK (fuzzStage)->Unit (benchmark::kMicrosecond);
BENCHMARK (stutterStage)->Unit (benchmark::kMicrosecond);
BENCHMARK (frostStage)->Unit (benchmark::kMicrosecond);
