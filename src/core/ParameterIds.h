#pragma once

#include <array>
#include <vector>

// Parameter identifiers. Stage tables are indexed by stage index:
// 0 Granule, 1 Whirl, 2 Crush, 3 Fuzz, 4 Stutter, 5 Frost.
namespace IDs
{
constexpr int numStages = 6;
using StageTable = std::array<const char*, numStages>;

inline constexpr StageTable stageOn     { "gon", "won", "con", "fon", "ston", "fron" };
inline constexpr StageTable stageOnName { "Granule On", "Whirl On", "Crush On", "Fuzz On", "Stutter On", "Frost On" };
inline constexpr StageTable stageM0     { "gsize", "wrate", "cbits", "fdrive", "stlen", "frfrz" };
inline constexpr StageTable stageM0Name { "Granule Size", "Whirl Rate", "Crush Bits", "Fuzz Drive", "Stutter Length", "Frost Freeze" };
inline constexpr StageTable stageM1     { "gscan", "wdepth", "crate", "foct", "stchance", "frsmr" };
inline constexpr StageTable stageM1Name { "Granule Scan", "Whirl Depth", "Crush Rate", "Fuzz Octave", "Stutter Chance", "Frost Smear" };
inline constexpr StageTable stageM2     { "gpitch", "wfb", "cdrift", "ftone", "stdecay", "frshn" };
inline constexpr StageTable stageM2Name { "Granule Pitch", "Whirl Feedback", "Crush Drift", "Fuzz Tone", "Stutter Decay", "Frost Shimmer" };
inline constexpr StageTable stageMix    { "gmix", "wmix", "cmix", "fmix", "stmix", "frmix" };
inline constexpr StageTable stageMixName { "Granule Mix", "Whirl Mix", "Crush Mix", "Fuzz Mix", "Stutter Mix", "Frost Mix" };

// The three main controls of stage s, addressed by k = 0, 1, 2.
inline constexpr const char* stageMain (int s, int k)
{
    return k == 0 ? stageM0[(size_t) s] : k == 1 ? stageM1[(size_t) s] : stageM2[(size_t) s];
}

inline constexpr const char* in      = "in";
inline constexpr const char* out     = "out";
inline constexpr const char* mix     = "mix";
inline constexpr const char* sqon    = "sqon";
inline constexpr const char* sqpace  = "sqpace";
inline constexpr const char* sqrabid = "sqrabid";
inline constexpr const char* sqseed  = "sqseed";
inline constexpr const char* gsync   = "gsync";
inline constexpr const char* gdiv    = "gdiv";
inline constexpr const char* wsync   = "wsync";
inline constexpr const char* wdiv    = "wdiv";
inline constexpr const char* sqsync  = "sqsync";
inline constexpr const char* sqdiv   = "sqdiv";
inline constexpr const char* limit   = "limit";
inline constexpr const char* morph   = "morph";

constexpr int numParameters = 45;

// Parameters a factory preset leaves as they are.
const std::vector<const char*>& presetKeepList();
} // namespace IDs

// Beats per sync division "1/16" .. "8 BARS".
inline constexpr std::array<double, 8> molvaneBeatTable { 0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0, 32.0 };
