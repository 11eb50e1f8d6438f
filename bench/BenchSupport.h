#pragma once

#include <benchmark/benchmark.h>

namespace molvane::bench
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Reports the run as a multiple of real time and as time per stereo sample.
inline void reportRealTime (benchmark::State& state)
{
    using C = benchmark::Counter;
    state.counters["x_realtime"] = C (blockSize / sampleRate, C::kIsIterationInvariantRate);
    state.counters["per_sample"] = C (blockSize, C::kIsIterationInvariantRate | C::kInvert);
}
} // namespace molvane::bench
