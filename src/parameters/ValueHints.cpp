/*
 * Builds the phrases that say which values a parameter takes and why a typed one did not fit.
 * acceptedValues and inexactReason both draw on plainRange, and for number rows they may also
 * search the row's legal steps to learn whether its display carries units. Where it does, the
 * lowest and highest shown quantities are quoted beside the plain range.
 */
#include "ValueHints.h"

#include "NumberText.h"
#include "SeedCode.h"
#include "ValueSteps.h"

namespace molvane::params
{
namespace
{
// Up to this many different texts are listed in full; more are shown by examples.
constexpr int mostTextsListed = 12;

// Needs steps that show at least one quantity, since both pointers are null otherwise. The ends
// are ordered by quantity, not by plain value, so Crush Bits starts from its lowest bit count
// although that sits at the top of the control.
juce::String shownRange (const std::vector<steps::Step>& steps)
{
    const auto [low, high] = steps::shownExtremes (steps);
    return low->text + " to " + high->text;
}

// The different texts a control without a unit shows, in order: "1/32", "1/16T", ...
juce::StringArray distinctTexts (const std::vector<steps::Step>& steps)
{
    juce::StringArray texts;
    // Comparing with the last text alone drops repeats only where equal texts are neighbours, so
    // the steps must stay in order.
    for (const auto& s : steps)
        if (texts.isEmpty() || texts[texts.size() - 1] != s.text)
            texts.add (s.text);
    return texts;
}
} // namespace

juce::String plainRange (const Parameter& row)
{
    switch (row.kind)
    {
        case Kind::toggle: return shownText (row, 0.0f) + "|" + shownText (row, 1.0f);
        case Kind::choice: return juce::StringArray (row.choices.labels, row.choices.count).joinIntoString ("|");
        case Kind::whole:
        case Kind::number: break;
    }
    return juce::String (showNumber (row.min)) + " .. " + showNumber (row.max);
}

// What a bare number for a switch or choice stands for: "0|1 (Off|On)", "0 .. 7 (1/64|...)".
static juce::String positions (const Parameter& row)
{
    if (row.kind == Kind::number || row.kind == Kind::whole)
        return plainRange (row);
    const auto last = juce::String (juce::roundToInt (row.max));
    return (row.kind == Kind::toggle ? "0|" + last : "0 .. " + last) + " (" + plainRange (row) + ")";
}

juce::String acceptedValues (const Parameter& row)
{
    switch (row.kind)
    {
        case Kind::toggle:
        {
            juce::StringArray pairs;
            for (const auto& pair : switchWords)
                pairs.add (juce::String (pair[0]) + "|" + pair[1]);
            // Joining starts at index 1: the first pair of words is left out, and the row's own
            // Off|On opens the text instead.
            return plainRange (row) + ", " + pairs.joinIntoString (", ", 1) + " or 0|1";
        }
        case Kind::choice:
            return plainRange (row) + " (or its position, 0 .. " + juce::String (row.choices.count - 1) + ")";
        case Kind::whole:
            return plainRange (row)
                 + (row.owner == Owner::squirrel ? " or a seed code such as " + seedCode ((int) row.defaultValue) : "");
        case Kind::number:
            break;
    }

    const auto& steps = steps::of (row);
    if (steps::shownExtremes (steps).first != nullptr)
        return plainRange (row) + " or a value text from " + shownRange (steps);
    const auto texts = distinctTexts (steps);
    if (texts.size() <= mostTextsListed)
        return plainRange (row) + " or " + texts.joinIntoString ("|");
    // Morph ends up here, with far more than twelve texts and no units: its default 0 gives 'A'
    // and the middle step, 1.5, gives 'B > C 50%'.
    return plainRange (row) + " or a value text such as '" + shownText (row, row.defaultValue) + "' or '"
         + steps[steps.size() / 2].text + "'";
}

juce::String inexactReason (const Parameter& row, const Reading& reading)
{
    switch (reading.fit)
    {
        case Fit::exact:
            return {};
        case Fit::between:
            return "falls between its steps " + reading.lower + " and " + reading.upper;
        case Fit::halfway:
            return "falls halfway between its steps " + reading.lower + " and " + reading.upper;
        case Fit::notWhole:
            return "must be a whole number: " + positions (row);
        case Fit::unitless:
            return "is out of range: " + plainRange (row) + "; did you mean " + reading.meant + "?";
        case Fit::outOfRange:
            break;
    }

    if (row.kind != Kind::number)
        return "is out of range: " + positions (row);
    const auto& steps = steps::of (row);
    const bool showsQuantities = steps::shownExtremes (steps).first != nullptr;
    // A reading that was not a bare number is out of range only after its unit matched one the
    // control shows, so shownRange has quantities to quote here.
    if (! reading.bareNumber)
        return "is out of range: " + shownRange (steps);
    return "is out of range: " + plainRange (row) + (showsQuantities ? " (or " + shownRange (steps) + " with a unit)" : "");
}
} // namespace molvane::params
