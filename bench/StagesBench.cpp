// Each stage alone through processMatched (its effect, level matcher and mix) at 48 kHz stereo
// in blocks of 32 and 512 samples, at its heaviest settings. "x_realtime" is seconds of audio per second of CPU.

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

// The argument is the block size. Every size plays the same audio: a 65,536-sample stretch of a
// stereo tone (a whole number of blocks at every size), block by block, started again at its end.
void runStage (benchmark::State& state, Stage& stage)
{
    const int block = (int) state.range (0);
    const StageContext context;
    stage.prepare (sampleRate, block);

    constexpr int inputLength = 1 << 16;
    juce::AudioBuffer<float> input (2, inputLength), buffer (2, block);
    for (int j = 0; j < inputLength; ++j)
        for (int ch = 0; ch < 2; ++ch)
            input.setSample (ch, j, 0.5f * (float) std::sin (0.05 * j + ch));

    int start = 0;
    const auto nextBlock = [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input, ch, start, block);
        stage.processMatched (buffer, context);
        start = (start + block) % inputLength;
    };

    // Past the first second, so grain clouds and repeats are in full flow.
    for (int played = 0; played < (int) sampleRate; played += block)
        nextBlock();

    for (auto _ : state)
    {
        nextBlock();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealTime (state, block);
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

BENCHMARK (granuleStage)->Arg (32)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (whirlStage)->Arg (32)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (crushStage)->Arg (32)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (fuzzStage)->Arg (32)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (stutterStage)->Arg (32)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (frostStage)->Arg (32)->Arg (512)->Unit (benchmark::kMicrosecond);
