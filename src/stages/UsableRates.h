#pragma once

// The sample rates the effect works at: from telephone speech up to the highest rate converters
// run at. Below the lowest, the stages' shortest times round to nothing (Stutter's period loop
// would never end); above the highest, their buffers grow past reason. A host may announce any
// number, zero, a negative one or not a number included.
namespace molvane::rates
{
constexpr double lowest = 8000.0;
constexpr double highest = 768000.0;
constexpr double fallback = 44100.0; // for a rate that is not a number at all

constexpr bool isUsable (double rate) { return rate >= lowest && rate <= highest; } // false for NaN

// The usable rate nearest to any rate.
constexpr double nearestUsable (double rate)
{
    if (rate != rate)
        return fallback;
    return rate < lowest ? lowest : (rate > highest ? highest : rate);
}
} // namespace molvane::rates
