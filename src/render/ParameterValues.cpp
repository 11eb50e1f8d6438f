#include "ParameterValues.h"

#include "Errors.h"
#include "NumberText.h"

#include "parameters/ParameterTable.h"

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace molvane::render
{
namespace
{
using Bool = juce::AudioParameterBool;
using Choice = juce::AudioParameterChoice;
using Int = juce::AudioParameterInt;

// Switches and choices are set by their text; numbers stand for their position.
juce::StringArray namedValues (const juce::RangedAudioParameter& p)
{
    if (auto* choice = dynamic_cast<const Choice*> (&p))
        return choice->choices;
    if (dynamic_cast<const Bool*> (&p) != nullptr)
        return { p.getText (0.0f, 100), p.getText (1.0f, 100) };
    return {};
}

bool sameText (const juce::String& a, const juce::String& b)
{
    return a.removeCharacters (" ").equalsIgnoreCase (b.removeCharacters (" "));
}

std::string describe (const juce::RangedAudioParameter& p)
{
    return "'" + p.getParameterID().toStdString() + "' (" + p.getName (100).toStdString() + ")";
}

// ---- quantities: a number with a unit, as the controls show them and as people type them ----

enum class Dimension { level, share, frequency, time, speed, pitch, depth };

struct Unit
{
    const char* text; // lower case, as compared
    Dimension dimension;
    double scale;     // to the dimension's base unit (Hz, seconds)
};

// Every unit a control shows, and the multiples people type for them.
constexpr std::array<Unit, 10> units { {
    { "db", Dimension::level, 1.0 },
    { "%", Dimension::share, 1.0 },
    { "hz", Dimension::frequency, 1.0 },
    { "khz", Dimension::frequency, 1000.0 },
    { "s", Dimension::time, 1.0 },
    { "ms", Dimension::time, 0.001 },
    { "x", Dimension::speed, 1.0 },
    { "st", Dimension::pitch, 1.0 },
    { "bit", Dimension::depth, 1.0 },
    { "bits", Dimension::depth, 1.0 },
} };

const Unit* unitNamed (const juce::String& text)
{
    const auto wanted = text.toLowerCase();
    for (const auto& unit : units)
        if (wanted == unit.text)
            return &unit;
    return nullptr;
}

struct Quantity
{
    double value;       // in the base unit
    Dimension dimension;
    double resolution;  // what the last digit written is worth, in the base unit
};

// "-6 dB", "20kHz", "+7.0 st", "0.129 s": a plain decimal number, then a known unit. No
// exponents, no "nan": a control never shows them.
std::optional<Quantity> readQuantity (const juce::String& typed)
{
    const auto text = typed.trim();
    const int length = text.length();
    int i = 0;
    if (i < length && (text[i] == '+' || text[i] == '-'))
        ++i;

    int digits = 0, decimals = 0;
    bool point = false;
    for (; i < length; ++i)
    {
        if (juce::CharacterFunctions::isDigit (text[i]))
        {
            ++digits;
            decimals += point ? 1 : 0;
        }
        else if (text[i] == '.' && ! point)
            point = true;
        else
            break;
    }

    const auto number = readNumber (text.substring (0, i).toStdString());
    const auto* unit = unitNamed (text.substring (i).trimStart());
    if (digits == 0 || ! number || unit == nullptr)
        return std::nullopt;
    return Quantity { *number * unit->scale, unit->dimension, std::pow (10.0, -decimals) * unit->scale };
}

// How near two shown quantities must be to count as one: far below any display's resolution,
// far above the rounding of the decimal reading.
double slack (double resolution) { return resolution * 1e-6; }

// One legal value of a number parameter and what the plug-in shows for it.
struct Step
{
    float plain;
    juce::String text;
    std::optional<Quantity> shown;
};

// Every legal value of a number parameter in order; a continuous one on a thousand steps.
std::vector<Step> legalSteps (const juce::RangedAudioParameter& p)
{
    constexpr float continuousSteps = 1000.0f;
    const auto& range = p.getNormalisableRange();
    const float step = range.interval > 0.0f ? range.interval : (range.end - range.start) / continuousSteps;
    const int count = (int) std::lround ((range.end - range.start) / step);

    std::vector<Step> steps;
    steps.reserve ((size_t) count + 1);
    for (int k = 0; k <= count; ++k)
    {
        const float plain = juce::jmin (range.end, range.start + (float) k * step);
        const auto text = p.getText (range.convertTo0to1 (plain), 100);
        steps.push_back ({ plain, text, readQuantity (text) });
    }
    return steps;
}

bool shows (const std::vector<Step>& steps, Dimension dimension)
{
    for (const auto& s : steps)
        if (s.shown && s.shown->dimension == dimension)
            return true;
    return false;
}

// The lowest and highest quantity the parameter shows, "800 Hz" and "12.8 kHz".
std::pair<const Step*, const Step*> shownExtremes (const std::vector<Step>& steps)
{
    const Step* low = nullptr;
    const Step* high = nullptr;
    for (const auto& s : steps)
    {
        if (! s.shown)
            continue;
        if (low == nullptr || s.shown->value < low->shown->value)
            low = &s;
        if (high == nullptr || s.shown->value > high->shown->value)
            high = &s;
    }
    return { low, high };
}

// The quantity a legal value really sets, where it can be told: from the parameter's mapping,
// or the plain value itself (a share in per cent). Only a guess its own display confirms counts.
std::optional<double> actualQuantity (const juce::RangedAudioParameter& p, const Step& step)
{
    std::vector<double> guesses;
    if (const auto* row = params::find (p.getParameterID()); row != nullptr && row->mapping.toUnits != nullptr)
        if (const auto* unit = unitNamed (row->mapping.unit); unit != nullptr && unit->dimension == step.shown->dimension)
            guesses.push_back (row->mapping.toUnits (step.plain) * unit->scale);
    if (step.shown->dimension == Dimension::share)
        guesses.push_back ((double) step.plain * 100.0);
    guesses.push_back ((double) step.plain);

    for (const double g : guesses)
        if (std::abs (g - step.shown->value) <= step.shown->resolution / 2.0 + slack (step.shown->resolution))
            return g;
    return std::nullopt;
}

// How many decimals a plain value needs: 0 for 3, 2 for 1.35.
int decimalsOf (float plain)
{
    constexpr int mostDecimals = 6;
    for (int d = 0; d < mostDecimals; ++d)
    {
        const double scaled = (double) plain * std::pow (10.0, d);
        if (std::abs (scaled - std::round (scaled)) < 1e-3)
            return d;
    }
    return mostDecimals;
}

// Several legal values can show the same text ("55 %" on a fine control, "A" for the first
// tenths of Morph). The roundest plain value of them is taken, so "A" is 0 rather than 0.01;
// the middle one among equally round ones.
float roundestOf (const std::vector<const Step*>& members)
{
    int fewest = std::numeric_limits<int>::max();
    for (const auto* s : members)
        fewest = std::min (fewest, decimalsOf (s->plain));
    std::vector<float> roundest;
    for (const auto* s : members)
        if (decimalsOf (s->plain) == fewest)
            roundest.push_back (s->plain);
    return roundest[roundest.size() / 2];
}

// Where the plug-in's real quantities are known, the one nearest to what was typed: "20000 Hz"
// picks from the values that show "20.0 kHz" the one nearest 20 kHz.
float nearestOf (const juce::RangedAudioParameter& p, const std::vector<const Step*>& members, double wanted)
{
    const Step* best = nullptr;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const auto* s : members)
    {
        const auto actual = actualQuantity (p, *s);
        if (! actual)
            return roundestOf (members);
        if (const double distance = std::abs (*actual - wanted); distance < bestDistance)
        {
            best = s;
            bestDistance = distance;
        }
    }
    return best->plain;
}

std::string shownRange (const std::vector<Step>& steps)
{
    const auto [low, high] = shownExtremes (steps);
    return low->text.toStdString() + " to " + high->text.toStdString();
}

// What a number parameter takes: its plain range and, with a unit, what it shows.
std::string numberAccepts (const juce::RangedAudioParameter& p, const std::vector<Step>& steps)
{
    if (shownExtremes (steps).first != nullptr)
        return rangeText (p) + " or a value text from " + shownRange (steps);
    return rangeText (p) + " or a value text such as '" + p.getText (p.getDefaultValue(), 100).toStdString() + "'";
}

// A typed quantity, found among the legal values by what they show: the nearest shown quantity
// on either side is taken when the typed one rounds to it at that display's precision ("-6 dB"
// and "-6.04dB" are both "-6.0 dB", "20000 Hz" is "20.0 kHz"). Between two shown steps, or
// halfway between two, it is refused: nothing the control shows would say which was meant.
float plainFromQuantity (const juce::RangedAudioParameter& p, const std::string& typed, const Quantity& wanted,
                         const std::vector<Step>& steps)
{
    const Step* below = nullptr; // the nearest shown quantities either side
    const Step* above = nullptr;
    for (const auto& s : steps)
    {
        if (! s.shown || s.shown->dimension != wanted.dimension)
            continue;
        if (s.shown->value <= wanted.value && (below == nullptr || s.shown->value > below->shown->value))
            below = &s;
        if (s.shown->value >= wanted.value && (above == nullptr || s.shown->value < above->shown->value))
            above = &s;
    }

    const auto distance = [&wanted] (const Step* s) { return std::abs (wanted.value - s->shown->value); };
    const auto reads = [&] (const Step* s)
    {
        return s != nullptr && distance (s) <= s->shown->resolution / 2.0 + slack (s->shown->resolution);
    };
    const std::string value = "value " + typed + " for " + describe (p);
    if (! reads (below) && ! reads (above))
    {
        if (below == nullptr || above == nullptr)
            throw BadInput (value + " is out of range: " + shownRange (steps));
        throw BadInput (value + " falls between its steps " + below->text.toStdString() + " and "
                        + above->text.toStdString());
    }

    const Step* chosen = reads (below) ? below : above;
    if (reads (below) && reads (above) && below->shown->value != above->shown->value)
    {
        const double difference = distance (below) - distance (above);
        if (std::abs (difference) <= slack (std::min (below->shown->resolution, above->shown->resolution)))
            throw BadInput (value + " falls halfway between its steps " + below->text.toStdString() + " and "
                            + above->text.toStdString());
        chosen = difference < 0.0 ? below : above;
    }

    std::vector<const Step*> members;
    for (const auto& s : steps)
        if (s.shown && s.shown->dimension == wanted.dimension
            && std::abs (s.shown->value - chosen->shown->value) <= slack (chosen->shown->resolution))
            members.push_back (&s);
    return nearestOf (p, members, wanted.value);
}

// A value text without a unit ("1/16", "B > C 35%"), compared as the control writes it, without
// regard to spaces or case.
std::optional<float> plainFromText (const std::vector<Step>& steps, const juce::String& text)
{
    std::vector<const Step*> members;
    for (const auto& s : steps)
        if (sameText (s.text, text))
            members.push_back (&s);
    if (members.empty())
        return std::nullopt;
    return roundestOf (members);
}
} // namespace

float readParameterValue (const juce::RangedAudioParameter& p, const std::string& text)
{
    const auto& range = p.getNormalisableRange();
    const bool whole = dynamic_cast<const Bool*> (&p) != nullptr || dynamic_cast<const Choice*> (&p) != nullptr
                    || dynamic_cast<const Int*> (&p) != nullptr;
    const auto names = namedValues (p);
    const auto steps = names.isEmpty() && ! whole ? legalSteps (p) : std::vector<Step> {};

    // A bare number is always the plain value, whatever the control shows: "0.5" for a share
    // is 50 %, never half a per cent.
    if (const auto number = readNumber (text))
    {
        if (*number < range.start || *number > range.end)
            throw BadInput ("value " + text + " for " + describe (p) + " is out of range: " + rangeText (p)
                            + (shownExtremes (steps).first != nullptr ? " (or " + shownRange (steps) + " with a unit)" : ""));
        if (whole && ! readWholeNumber (text))
            throw BadInput ("value " + text + " for " + describe (p) + " must be a whole number: " + rangeText (p));
        return range.convertTo0to1 ((float) *number);
    }

    const juce::String wanted (text);
    for (int i = 0; i < names.size(); ++i)
        if (sameText (names[i], wanted))
            return range.convertTo0to1 ((float) i);

    if (const auto quantity = readQuantity (wanted); quantity && shows (steps, quantity->dimension))
        return range.convertTo0to1 (plainFromQuantity (p, wanted.trim().toStdString(), *quantity, steps));

    if (! wanted.trim().isEmpty())
        if (const auto plain = plainFromText (steps, wanted))
            return range.convertTo0to1 (*plain);

    throw BadInput ("cannot read '" + text + "' as a value for " + describe (p) + ": expected "
                    + (names.isEmpty() && ! whole ? numberAccepts (p, steps) : rangeText (p)));
}

std::string settableText (const juce::RangedAudioParameter& p, float normalised)
{
    if (! namedValues (p).isEmpty())
        return p.getText (normalised, 100).toStdString();
    return showNumber (p.convertFrom0to1 (normalised));
}

std::string rangeText (const juce::RangedAudioParameter& p)
{
    const auto names = namedValues (p);
    if (! names.isEmpty())
        return names.joinIntoString ("|").toStdString();
    const auto& range = p.getNormalisableRange();
    return showNumber (range.start) + " .. " + showNumber (range.end);
}
std::string parameterTable (juce::AudioProcessor& processor)
{
    std::vector<std::array<std::string, 5>> rows { { "ID", "NAME", "RANGE", "DEFAULT", "CURRENT" } };
    for (auto* base : processor.getParameters())
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (base);
        if (p == nullptr)
            continue;

        // A number's text ("129 ms") follows it; a choice or switch is its text already.
        auto shown = [p] (float normalised)
        {
            auto text = settableText (*p, normalised);
            if (namedValues (*p).isEmpty() && dynamic_cast<Int*> (p) == nullptr)
                text += " (" + p->getText (normalised, 100).toStdString() + ")";
            return text;
        };
        rows.push_back ({ p->getParameterID().toStdString(), p->getName (100).toStdString(), rangeText (*p),
                          shown (p->getDefaultValue()), shown (p->getValue()) });
    }

    std::array<size_t, 5> width {};
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size(); ++c)
            width[c] = std::max (width[c], row[c].size());

    std::string table;
    for (const auto& row : rows)
    {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c)
            line += c + 1 < row.size() ? row[c] + std::string (width[c] - row[c].size() + 2, ' ') : row[c];
        table += line + "\n";
    }
    return table;
}
} // namespace molvane::render
