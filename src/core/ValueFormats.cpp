/*
 * Turns control positions and plain numbers into short readable texts with their units, such as
 * "1.5 kHz". Several functions first map a position from 0 to 1 onto its real scale, then round it
 * with the decimal helpers or hand it to frequency, which picks Hz or kHz by size.
 */
#include "ValueFormats.h"

#include <cmath>

namespace molvane::text
{
namespace
{
juce::String oneDecimal (float v)  { return juce::String (v, 1); }
juce::String twoDecimals (float v) { return juce::String (v, 2); }
} // namespace

juce::String decibels (float v)  { return oneDecimal (v) + " dB"; }
juce::String percent (float v)   { return juce::String (juce::roundToInt (v * 100.0f)) + " %"; }
juce::String paceHz (float v)    { return twoDecimals (v) + " Hz"; }

// 0 gives "5.0 ms" and 1 gives "500 ms"; the decimal is dropped from 100 ms up.
juce::String grainSize (float v)
{
    const float ms = v * 495.0f + 5.0f;
    return (ms < 100.0f ? oneDecimal (ms) : juce::String (juce::roundToInt (ms))) + " ms";
}

juce::String scanSpeed (float v) { return twoDecimals (v * 4.0f - 2.0f) + "x"; }

juce::String pitchSemitones (float v)
{
    const float st = v * 24.0f - 12.0f;
    return (st >= 0.0f ? "+" : "") + oneDecimal (st) + " st";
}

// Exponential, so equal turns multiply the rate equally: 0 gives 0.02 Hz, 0.5 gives 0.4 Hz and 1
// gives 8 Hz.
float whirlRateHz (float v) { return 0.02f * std::pow (400.0f, v); }

juce::String whirlRate (float v) { return frequency (whirlRateHz (v)); }
juce::String crushBits (float v) { return juce::String (juce::roundToInt (v * -14.0f + 16.0f)) + " bit"; }
juce::String crushRate (float v) { return frequency (48000.0f * v * v); }
juce::String fuzzTone (float v)  { return frequency (800.0f * std::pow (2.0f, 4.0f * v)); }

juce::String sliceLength (float v)
{
    static const char* const names[] { "1/32", "1/16T", "1/16", "1/8", "1/4" };
    const int i = juce::jlimit (0, 4, (int) std::round (v * 4.0f));
    return names[i];
}

juce::String morphPosition (float v)
{
    static const char* const scenes[] { "A", "B", "C", "D" };
    const int i = (int) v;
    const int j = juce::jlimit (0, 3, i);

    // From 3 up this returns "D", which keeps scenes[j + 1] below inside the array. 1.4 passes on
    // and reads "B > C 40%".
    if (i > 2 || v - (float) j < 0.02f)
        return scenes[j];

    const float f = v - (float) j;
    if (f > 0.98f)
        return scenes[j + 1];

    return juce::String (scenes[j]) + " > " + scenes[j + 1] + " "
         + juce::String (juce::roundToInt (f * 100.0f)) + "%";
}

juce::String frequency (float hz)
{
    if (hz >= 1000.0f)
        return oneDecimal (hz / 1000.0f) + " kHz";
    if (hz >= 10.0f)
        return juce::String (juce::roundToInt (hz)) + " Hz";
    return twoDecimals (hz) + " Hz";
}
} // namespace molvane::text
