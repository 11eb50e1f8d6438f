#pragma once

#include <juce_core/juce_core.h>

// Value-to-text functions of the parameters. Each takes the plain value.
namespace molvane::text
{
juce::String decibels (float v);        // -24 -> "-24.0 dB"
juce::String percent (float v);         // 0.55 -> "55 %"
juce::String paceHz (float v);          // 0.8 -> "0.80 Hz"
juce::String grainSize (float v);       // 0.25 -> "129 ms"
juce::String scanSpeed (float v);       // 0.55 -> "0.20x"
juce::String pitchSemitones (float v);  // 0.5 -> "+0.0 st"
juce::String whirlRate (float v);       // 0.5 -> "0.40 Hz"
juce::String crushBits (float v);       // 0 -> "16 bit"
juce::String crushRate (float v);       // 0.5 -> "12.0 kHz"
juce::String fuzzTone (float v);        // 1 -> "12.8 kHz"
juce::String sliceLength (float v);     // 0.5 -> "1/16"
juce::String morphPosition (float v);   // 1.35 -> "B > C 35%"
juce::String frequency (float hz);      // 800 -> "800 Hz", 12000 -> "12.0 kHz"
} // namespace molvane::text
