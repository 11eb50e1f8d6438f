#pragma once

#include "ValueText.h"

// Words for telling someone what a parameter takes when a typed value is refused.
namespace molvane::params
{
// The plain range, "-24 .. 24", or the names, "Off|On", "1/64|1/32|...".
juce::String plainRange (const Parameter& row);

// Everything a parameter takes: "-24 .. 24 or a value text from -24.0 dB to 24.0 dB",
// "0 .. 1 or 1/32|1/16T|1/16|1/8|1/4".
juce::String acceptedValues (const Parameter& row);

// What a reading that is not exact missed, to follow "value X for Y": "is out of range: 0 .. 1;
// did you mean 60 %?", "falls between its steps 993 Hz and 996 Hz". Empty for an exact one.
juce::String inexactReason (const Parameter& row, const Reading& reading);
} // namespace molvane::params
