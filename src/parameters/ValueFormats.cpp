#include "ValueFormats.h"

#include "Mappings.h"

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

// Shown from a float sum rather than from grainSeconds(): the two part at a few ties of the
// rounding (0.03 shows "19.8 ms", the double sum would show "19.9 ms").
juce::String grainSize (float v)
{
    const float ms = v * (float) params::grainSpanMs + (float) params::minGrainMs;
    return (ms < 100.0f ? oneDecimal (ms) : juce::String (juce::roundToInt (ms))) + " ms";
}

juce::String scanSpeed (float v) { return twoDecimals ((float) params::grainScanSpeed (v)) + "x"; }

juce::String pitchSemitones (float v)
{
    const auto st = (float) params::grainSemitones (v);
    return (st >= 0.0f ? "+" : "") + oneDecimal (st) + " st";
}

juce::String whirlRate (float v) { return frequency (params::whirlRateHz (v)); }
juce::String crushBits (float v) { return juce::String (juce::roundToInt (params::crushBits (v))) + " bit"; }

// A float product, as it has always been shown; crushRateHz() works in double and rounds the
// other way at a few ties of the display.
juce::String crushRate (float v) { return frequency ((float) params::fullCrushRateHz * v * v); }

juce::String fuzzTone (float v)  { return frequency (params::fuzzToneHz (v)); }

juce::String sliceLength (float v) { return params::stutterBeatLabels[(size_t) params::stutterLengthIndex (v)]; }

juce::String morphPosition (float v)
{
    static const char* const scenes[] { "A", "B", "C", "D" };
    const int i = (int) v;
    const int j = juce::jlimit (0, 3, i);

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
