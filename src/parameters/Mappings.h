#pragma once

#include "Beats.h"

#include <algorithm>
#include <cmath>

// From a stage's 0..1 control to the physical quantity it sets, the very arithmetic the stages
// use (float where they work in float, double where they work in double), so a stage can call
// these without a change in its output.
namespace molvane::params
{
// Granule: grain length 5 ms .. 500 ms, scan speed -2 .. +2, pitch -12 .. +12 semitones.
inline constexpr double minGrainMs = 5.0;
inline constexpr double grainSpanMs = 495.0;
inline constexpr double maxScanSpeed = 2.0;   // samples of recording per sample, either way
inline constexpr double maxGrainSemitones = 12.0;

// Whirl: sweep rate 0.02 Hz .. 8 Hz, exponential.
inline constexpr float minWhirlRateHz = 0.02f;
inline constexpr float whirlRateSpan = 400.0f; // 8 Hz / 0.02 Hz

// Crush: 16 bits down to 2, effective rate 48000 x v^2 Hz.
inline constexpr float maxCrushBits = 16.0f;
inline constexpr float minCrushBits = 2.0f;
inline constexpr double fullCrushRateHz = 48000.0;

// Fuzz: drive 1 .. 25 on a square law, tone low-pass 800 Hz .. 12.8 kHz.
inline constexpr float maxExtraDrive = 24.0f;
inline constexpr float toneLowestHz = 800.0f;
inline constexpr float toneOctaves = 4.0f;

// Stutter: Length picks one of the five repeat periods of stutterSelection.
inline constexpr int stutterLengths = (int) stutterBeatTable.size();

// A control as the stages use it: inside 0..1, and 0 for anything that is not a number, so
// that no mapping below can leave its range whatever reaches it.
inline float unitControl (float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Grain length in seconds.
inline double grainSeconds (float v) { return ((double) v * grainSpanMs + minGrainMs) * 0.001; }
// Read head speed in samples per sample.
inline double grainScanSpeed (float v) { return v * (2.0 * maxScanSpeed) - maxScanSpeed; }
// Grain transposition in semitones.
inline double grainSemitones (float v) { return v * (2.0 * maxGrainSemitones) - maxGrainSemitones; }

// Free sweep rate in Hz.
inline float whirlRateHz (float v) { return std::pow (whirlRateSpan, v) * minWhirlRateHz; }

// Bit depth, fractional between the fifteen steps.
inline float crushBits (float v) { return maxCrushBits - (maxCrushBits - minCrushBits) * v; }
// Effective sample rate in Hz.
inline double crushRateHz (float v) { return fullCrushRateHz * (double) v * (double) v; }

// Gain into the clipper.
inline float fuzzDrive (float v) { return 1.0f + maxExtraDrive * (v * v); }
// Corner of the tone low-pass in Hz.
inline float fuzzToneHz (float v) { return toneLowestHz * std::exp2 (toneOctaves * v); }

// The entry a beat choice points at: its value rounded, limited to the selection's count.
inline int choiceIndex (float choice, int count)
{
    const float last = (float) (count - 1);
    return (int) std::lroundf (choice > 0.0f ? (choice < last ? choice : last) : 0.0f);
}
// The step of stutterSelection the Length control stands on.
inline int stutterLengthIndex (float v)
{
    return (int) std::lroundf (unitControl (v) * (float) (stutterLengths - 1));
}
} // namespace molvane::params
