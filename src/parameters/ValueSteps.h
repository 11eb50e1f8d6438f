#pragma once

#include "NumberText.h"
#include "ParameterTable.h"

#include <optional>
#include <vector>

// The legal values of a number parameter with what its control shows for each, read as
// quantities where the text carries a unit: what a typed value is matched against.
namespace molvane::params::steps
{
enum class Dimension { level, share, frequency, time, speed, pitch, depth };

struct Quantity
{
    double value;       // in the dimension's base unit (Hz, seconds)
    Dimension dimension;
    double resolution;  // what the last digit written is worth, in the base unit
    double unitScale;   // the unit written, in the base unit: 0.001 for ms
};

// "-6 dB", "20kHz", "+7.0 st", "0.129 s": a decimal number, then a unit the controls show
// (or a multiple of one), in any case, with or without a space.
std::optional<Quantity> readQuantity (const juce::String& text);

// Texts compared without regard to case or spaces: "b>c 35%" is "B > C 35%".
juce::String comparable (const juce::String& text);

struct Step
{
    float plain;
    juce::String text;               // as the control shows it
    juce::String key;                // comparable (text)
    std::optional<Quantity> shown;   // the text read as a quantity, where it is one
};

// Every legal value, from the lowest (a continuous control on its 0.001 grid). Built once for
// each row of the table and kept; safe from any thread.
const std::vector<Step>& of (const Parameter& row);

bool shows (const std::vector<Step>& steps, Dimension dimension);

// The steps showing the lowest and the highest quantity ("800 Hz", "12.8 kHz"); null when the
// control shows no quantities.
std::pair<const Step*, const Step*> shownExtremes (const std::vector<Step>& steps);

// A bare number in the smallest unit the control shows: 8 as 8 bit, 129 as 129 ms.
std::optional<Quantity> inShownUnit (const std::vector<Step>& steps, const Decimal& number);
} // namespace molvane::params::steps
