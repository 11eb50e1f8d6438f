#include "ValueText.h"

#include "NumberText.h"
#include "SeedCode.h"
#include "ValueSteps.h"

#include <cmath>
#include <limits>

namespace molvane::params
{
namespace
{
using steps::Quantity;
using steps::Step;

// How near two shown quantities must be to count as one: far below any display's resolution,
// far above the rounding of the decimal reading.
double slack (double resolution) { return resolution * 1e-6; }

// The quantity a legal value really sets, where it can be told: from the row's mapping, or the
// plain value itself (a share in per cent). Only a guess its own display confirms counts.
std::optional<double> actualQuantity (const Parameter& row, const Step& step)
{
    std::vector<double> guesses;
    if (row.mapping.toUnits != nullptr)
        if (const auto unit = steps::readQuantity (juce::String ("1 ") + row.mapping.unit);
            unit && unit->dimension == step.shown->dimension)
            guesses.push_back (row.mapping.toUnits (step.plain) * unit->value);
    if (step.shown->dimension == steps::Dimension::share)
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
// steps of Morph). The roundest plain value of them is taken, so "A" is 0 rather than 0.01;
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

// Where the real quantities are known, the one nearest to what was typed: "20000 Hz" picks
// from the values that show "20.0 kHz" the one nearest 20 kHz. Otherwise the roundest.
float nearestOf (const Parameter& row, const std::vector<const Step*>& members, std::optional<double> wanted)
{
    if (! wanted || ! members.front()->shown)
        return roundestOf (members);

    const Step* best = nullptr;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const auto* s : members)
    {
        const auto actual = actualQuantity (row, *s);
        if (! actual)
            return roundestOf (members);
        if (const double distance = std::abs (*actual - *wanted); distance < bestDistance)
        {
            best = s;
            bestDistance = distance;
        }
    }
    return best->plain;
}

Reading taking (float plain, Fit fit = Fit::exact)
{
    Reading r;
    r.plain = plain;
    r.fit = fit;
    return r;
}

// The steps that show exactly this text, in any case and spacing.
std::optional<Reading> fromShownText (const Parameter& row, const std::vector<Step>& steps, const juce::String& text)
{
    const auto key = steps::comparable (text);
    std::vector<const Step*> members;
    for (const auto& s : steps)
        if (s.key == key)
            members.push_back (&s);
    if (members.empty())
        return std::nullopt;

    const auto typed = steps::readQuantity (text);
    return taking (nearestOf (row, members, typed ? std::optional (typed->value) : std::nullopt));
}

// A typed quantity, found among the legal values by what they show: the nearest shown quantity
// on either side is taken when the typed one rounds to it at that display's precision ("-6 dB"
// and "-6.04dB" are both "-6.0 dB", "20000 Hz" is "20.0 kHz").
Reading fromQuantity (const Parameter& row, const std::vector<Step>& steps, const Quantity& wanted)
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

    Reading r;
    const Step* chosen = below != nullptr ? below : above;
    if (below == nullptr || above == nullptr)
        r.fit = reads (chosen) ? Fit::exact : Fit::outOfRange;
    else if (below->shown->value != above->shown->value)
    {
        const double difference = distance (below) - distance (above);
        const bool even = std::abs (difference) <= slack (std::min (below->shown->resolution, above->shown->resolution));
        const Step* nearer = even ? (below->plain > above->plain ? below : above) : (difference < 0.0 ? below : above);
        if (reads (below) != reads (above))
            chosen = reads (below) ? below : above;
        else
        {
            chosen = nearer;
            if (! reads (below))
                r.fit = even ? Fit::halfway : Fit::between;
            else if (even)
                r.fit = Fit::halfway;
        }
        if (r.fit != Fit::exact)
        {
            r.lower = below->text;
            r.upper = above->text;
        }
    }

    std::vector<const Step*> members;
    for (const auto& s : steps)
        if (s.shown && s.shown->dimension == wanted.dimension
            && std::abs (s.shown->value - chosen->shown->value) <= slack (chosen->shown->resolution))
            members.push_back (&s);
    r.plain = nearestOf (row, members, wanted.value);
    return r;
}

// A whole number for a switch, a choice's position or the seed.
Reading fromWholeNumber (const Parameter& row, double number)
{
    const double whole = std::round (number);
    Reading r = taking ((float) juce::jlimit ((double) row.min, (double) row.max, whole));
    r.bareNumber = true;
    if (number < (double) row.min || number > (double) row.max)
        r.fit = Fit::outOfRange;
    else if (whole != number)
        r.fit = Fit::notWhole;
    return r;
}

// A bare number is the plain value, whatever the control shows: "0.5" for a share is 50 %,
// never half a per cent. Outside the range, it may be a value the control shows, written
// without its unit: "8" is 8 bit, while "-0.1" is no share the control shows.
Reading fromBareNumber (const Parameter& row, const std::vector<Step>& steps, const Decimal& number)
{
    if (number.value >= (double) row.min && number.value <= (double) row.max)
    {
        const juce::NormalisableRange<float> range (row.min, row.max, row.step, row.skew);
        Reading r = taking (range.snapToLegalValue ((float) number.value));
        r.bareNumber = true;
        return r;
    }

    if (const auto quantity = steps::inShownUnit (steps, number))
    {
        auto r = fromQuantity (row, steps, *quantity);
        const auto text = shownText (row, *r.plain);
        const auto shown = steps::readQuantity (text);
        if (r.fit == Fit::exact && shown
            && std::abs (shown->value - quantity->value) <= quantity->resolution / 2.0 + slack (quantity->resolution))
        {
            r.fit = Fit::unitless;
            r.bareNumber = true;
            r.meant = text;
            return r;
        }
    }

    Reading r = taking (number.value < (double) row.min ? row.min : row.max, Fit::outOfRange);
    r.bareNumber = true;
    return r;
}

Reading readNumberRow (const Parameter& row, const juce::String& text)
{
    const auto& steps = steps::of (row);
    if (const auto number = readDecimal (text.toStdString()))
        return fromBareNumber (row, steps, *number);
    if (auto shown = fromShownText (row, steps, text))
        return *shown;
    if (const auto quantity = steps::readQuantity (text); quantity && steps::shows (steps, quantity->dimension))
        return fromQuantity (row, steps, *quantity);
    return {};
}

Reading readSwitch (const Parameter& row, const juce::String& text)
{
    for (const auto& pair : switchWords)
        for (size_t on = 0; on < pair.size(); ++on)
            if (text.equalsIgnoreCase (pair[on]))
                return taking ((float) on);
    if (const auto number = readNumber (text.toStdString()))
        return fromWholeNumber (row, *number);
    return {};
}

Reading readChoice (const Parameter& row, const juce::String& text)
{
    const auto key = steps::comparable (text);
    for (int i = 0; i < row.choices.count; ++i)
        if (steps::comparable (row.choices.labels[i]) == key)
            return taking ((float) i);
    if (const auto number = readNumber (text.toStdString()))
        return fromWholeNumber (row, *number);
    return {};
}

Reading readWhole (const Parameter& row, const juce::String& text)
{
    if (const auto number = readNumber (text.toStdString()))
        return fromWholeNumber (row, *number);
    // The Squirrel's one whole number is its seed, which the editor shows as a code.
    if (row.owner == Owner::squirrel)
        if (const auto seed = readSeedCode (text))
            return fromWholeNumber (row, *seed);
    return {};
}
} // namespace

Reading readValue (const Parameter& row, const juce::String& typed)
{
    const auto text = typed.trim();
    if (text.isEmpty())
        return {};

    switch (row.kind)
    {
        case Kind::toggle: return readSwitch (row, text);
        case Kind::choice: return readChoice (row, text);
        case Kind::whole:  return readWhole (row, text);
        case Kind::number: return readNumberRow (row, text);
    }
    return {};
}

std::optional<float> readPlainValue (const Parameter& row, const juce::String& text)
{
    const auto reading = readValue (row, text);
    if (! reading.plain || ! std::isfinite (*reading.plain))
        return std::nullopt;
    return reading.plain;
}

juce::String shownText (const Parameter& row, float plain)
{
    switch (row.kind)
    {
        case Kind::toggle: return plain >= 0.5f ? "On" : "Off";
        case Kind::choice: return row.choices.labels[juce::jlimit (0, row.choices.count - 1, juce::roundToInt (plain))];
        case Kind::whole:  return juce::String (juce::roundToInt (plain));
        case Kind::number: break;
    }
    return row.toText != nullptr ? row.toText (plain) : juce::String (showNumber (plain));
}
} // namespace molvane::params
