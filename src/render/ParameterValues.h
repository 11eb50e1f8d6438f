#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>

// Parameter values as the command line writes them: plain values in the parameter's range,
// or the value text the plug-in shows (1/8, On, 16 bit, -3.0 dB) as people type it: -3 dB,
// -3dB, 20 kHz or 20000 Hz for "20.0 kHz", 0.129 s for "129 ms", 60% for "60 %".
namespace molvane::render
{
// The normalised value VALUE stands for. Throws BadInput naming the parameter and what it takes.
float readParameterValue (const juce::RangedAudioParameter& parameter, const std::string& text);

// The value as --set takes it back: the plain number, or the text of a choice or switch.
std::string settableText (const juce::RangedAudioParameter& parameter, float normalised);

// What --set accepts, e.g. "-24 .. 24" or "Off|On".
std::string rangeText (const juce::RangedAudioParameter& parameter);

// One line per parameter: ID, name, range, default and current value, in columns.
std::string parameterTable (juce::AudioProcessor& processor);
} // namespace molvane::render
