#pragma once

#include <array>
#include <cstddef>

// A route is the order in which the six stages run, slot 0 first. Packed, the stage index of
// slot k sits in bits 4k..4k+3, so the identity route packs to 0x543210.
namespace molvane::route
{
using Route = std::array<int, 6>;

inline constexpr Route identity { 0, 1, 2, 3, 4, 5 };

inline constexpr int pack (const Route& route)
{
    int packed = 0;
    for (int k = 0; k < 6; ++k)
        packed |= (route[(size_t) k] & 15) << (4 * k);
    return packed;
}

// Unpacks into out and returns true when the six fields are a permutation of 0..5;
// otherwise leaves out unchanged and returns false.
inline bool unpack (int packed, Route& out)
{
    if (packed < 0)
        return false;

    Route candidate {};
    int seen = 0;
    for (int k = 0; k < 6; ++k)
    {
        const int stage = (packed >> (4 * k)) & 15;
        if (stage > 5 || (seen & (1 << stage)) != 0)
            return false;
        seen |= 1 << stage;
        candidate[(size_t) k] = stage;
    }
    out = candidate;
    return true;
}
} // namespace molvane::route
