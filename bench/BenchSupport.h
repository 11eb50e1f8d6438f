#pragma once

#include <benchmark/benchmark.h>

namespace molvane::bench
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Reports the run, one block of `block` samples an iteration, as a multiple of real time and as
// time per stereo sample.
inline void reportRealTime (benchmark::State& state, int block = blockSize)
{
    using C = benchmark::Counter;
    state.counters["x_realtime"] = C (block / sampleRate, C::kIsIterationInvariantRate);
    state.counters["per_sample"] = C (block, C::kIsIterationInvariantRate | C::kInvert);
}
} // namespace molvane::bench
