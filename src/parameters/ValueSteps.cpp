/*
 * Lists the legal values of a number parameter with the text shown at each, and reads such texts
 * back as quantities in base units. Control enters through of(), which builds a row's list by way
 * of shownText and keeps it by table position. The searches run over that list, and shownExtremes
 * returns pointers into it, so they last no longer than the list does.
 */
#include "ValueSteps.h"

#include "ValueText.h"

#include <array>
#include <cmath>
#include <functional>
#include <mutex>

namespace molvane::params::steps
{
namespace
{
struct Unit
{
    const char* text; // lower case, as compared
    Dimension dimension;
    // Shares are counted in per cent, so "55 %" reads as 55 and not 0.55.
    double scale;     // in the dimension's base unit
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

std::vector<Step> build (const Parameter& row)
{
    if (row.kind != Kind::number)
        return {};

    const juce::NormalisableRange<float> range (row.min, row.max, row.step, row.skew);
    // The float quotient can land just beside a whole number, so it is rounded rather than cut.
    // Input, -24 to 24 by 0.1, has 480 intervals and so 481 steps.
    const int count = (int) std::lround ((row.max - row.min) / row.step);
    std::vector<Step> steps;
    steps.reserve ((size_t) count + 1);
    for (int k = 0; k <= count; ++k)
    {
        const float plain = range.snapToLegalValue (row.min + row.step * (float) k);
        const auto text = shownText (row, plain);
        steps.push_back ({ plain, text, comparable (text), readQuantity (text) });
    }
    return steps;
}

int indexInTable (const Parameter& row)
{
    // std::less orders pointers even when they belong to different arrays, which a plain < does
    // not promise. A copy of a table row is not in the table and gives -1.
    const std::less<const Parameter*> before;
    if (before (&row, table.data()) || ! before (&row, table.data() + table.size()))
        return -1;
    return (int) (&row - table.data());
}
} // namespace

std::optional<Quantity> readQuantity (const juce::String& typed)
{
    const auto text = typed.trim();
    int i = 0;
    if (i < text.length() && (text[i] == '+' || text[i] == '-'))
        ++i;
    while (i < text.length() && (juce::CharacterFunctions::isDigit (text[i]) || text[i] == '.'))
        ++i;

    // Everything after the number must be a unit, so "1/16" and a bare "8" are no quantities.
    // "12.5 kHz" gives the value 12500, a resolution of 100 (one decimal of a kHz) and a unit
    // scale of 1000.
    const auto number = readDecimal (text.substring (0, i).toStdString());
    const auto* unit = unitNamed (text.substring (i).trimStart());
    if (! number || unit == nullptr)
        return std::nullopt;
    return Quantity { number->value * unit->scale, unit->dimension, std::pow (10.0, -number->decimals) * unit->scale,
                      unit->scale };
}

juce::String comparable (const juce::String& text)
{
    return text.removeCharacters (" ").toLowerCase();
}

const std::vector<Step>& of (const Parameter& row)
{
    static std::array<std::once_flag, table.size()> built;
    static std::array<std::vector<Step>, table.size()> kept;

    const int index = indexInTable (row);
    if (index < 0)
    {
        // This list is overwritten by the same thread's next call for a row outside the table, so
        // the reference must not be held across one.
        thread_local std::vector<Step> other;
        other = build (row);
        return other;
    }
    // Threads asking for the same row wait until its first build is done; the list is not changed
    // afterwards, so references to it stay good.
    std::call_once (built[(size_t) index], [&row, index] { kept[(size_t) index] = build (row); });
    return kept[(size_t) index];
}

bool shows (const std::vector<Step>& steps, Dimension dimension)
{
    for (const auto& s : steps)
        if (s.shown && s.shown->dimension == dimension)
            return true;
    return false;
}

std::pair<const Step*, const Step*> shownExtremes (const std::vector<Step>& steps)
{
    const Step* low = nullptr;
    const Step* high = nullptr;
    // Compares every step because the quantity need not rise with the plain value. On a tie the
    // step with the lower plain value stays.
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

std::optional<Quantity> inShownUnit (const std::vector<Step>& steps, const Decimal& number)
{
    const Quantity* smallest = nullptr;
    // A control that shows both Hz and kHz takes 800 as 800 Hz, since Hz has the smaller scale.
    for (const auto& s : steps)
        if (s.shown && (smallest == nullptr || s.shown->unitScale < smallest->unitScale))
            smallest = &*s.shown;
    if (smallest == nullptr)
        return std::nullopt;
    const double scale = smallest->unitScale;
    return Quantity { number.value * scale, smallest->dimension, std::pow (10.0, -number.decimals) * scale, scale };
}
} // namespace molvane::params::steps
