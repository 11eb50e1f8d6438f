#pragma once

#include "ParameterTable.h"

#include <optional>

// Text to value for every parameter of the table, the way back from what the controls show.
// Understood: every text a control shows ("-3.0 dB", "55 %", "129 ms", "1/16", "A > B 50%"),
// the same as people type it (-3dB, 60%, 20 kHz or 20000 Hz for "20.0 kHz", 0.129 s for
// "129 ms", +7 st), bare numbers as the plain value, choice names and switch words (on, off,
// true, false, yes, no) in any case, and the seed's digits or its code. One reader for the
// host's parameters and the renderer.
namespace molvane::params
{
// How a text meets the values a parameter can take.
enum class Fit
{
    exact,      // a text the control shows, a quantity that rounds to one at the display's
                // precision, a name or switch word, or a plain value in the range
    between,    // a quantity between two steps the control shows: the nearer is taken
    halfway,    // a quantity halfway between two shown steps: the higher plain value is taken
    outOfRange, // beyond an end of the range: the end is taken
    notWhole,   // a fraction for a switch, choice or whole number: the nearest is taken
    unitless,   // a bare number outside the plain range that, in the unit the control shows,
                // is one of its values ("8" for Crush Bits is 8 bit): that value is taken
};

struct Reading
{
    std::optional<float> plain; // in range and on the step grid; none: no value of this parameter
    Fit fit = Fit::exact;
    bool bareNumber = false;    // the text was a number without a unit
    juce::String lower, upper;  // between, halfway: the steps shown either side
    juce::String meant;         // unitless: what the value taken shows ("8 bit")
};

Reading readValue (const Parameter& row, const juce::String& text);

// The plain value a text stands for, in the row's range and snapped to its step as the host's
// range would; none when the text is no value of this parameter. Never NaN or infinite. A host
// cannot ask back, so a value that is not exact is taken as readValue describes.
std::optional<float> readPlainValue (const Parameter& row, const juce::String& text);

// What the host shows for a plain value: the row's own text, On or Off, the choice's name, or
// the whole number's digits.
juce::String shownText (const Parameter& row, float plain);

// The words a switch takes, in pairs off/on.
inline constexpr std::array<std::array<const char*, 2>, 3> switchWords { { { "off", "on" }, { "no", "yes" }, { "false", "true" } } };
} // namespace molvane::params
