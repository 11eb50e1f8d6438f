/*
 * Turns the text of a parameter assignment into a row of the parameter table and a plain value,
 * and prints the parameters back as a table. A search by ID comes first and a match by name
 * second; the row found then tells the value reader how to take the text. Input that fits nothing
 * ends in BadInput with a hint at what would be accepted. Values here are in plain units, so a
 * caller that sets one must convert it to the 0 to 1 scale itself.
 */
#include "ParameterValues.h"

#include "Errors.h"
#include "Names.h"

#include "parameters/NumberText.h"
#include "parameters/SeedCode.h"
#include "parameters/ValueHints.h"

#include <array>
#include <vector>

namespace molvane::render
{
namespace
{
std::string describe (const params::Parameter& row)
{
    return "'" + std::string (row.id) + "' (" + row.name + ")";
}

// What --list-params shows for a value: a number with its text ("0.251 (129 ms)"), the seed
// with its code, a switch or choice by name.
std::string listed (const params::Parameter& row, float plain)
{
    switch (row.kind)
    {
        case params::Kind::toggle:
        case params::Kind::choice:
            return params::shownText (row, plain).toStdString();
        case params::Kind::whole:
        {
            const auto digits = params::shownText (row, plain).toStdString();
            // The owner alone marks the seed: a whole-number row of any other owner shows just its
            // digits.
            return row.owner == params::Owner::squirrel
                     ? digits + " (" + params::seedCode (juce::roundToInt (plain)).toStdString() + ")"
                     : digits;
        }
        case params::Kind::number:
            break;
    }
    return params::showNumber (plain) + " (" + params::shownText (row, plain).toStdString() + ")";
}
} // namespace

const params::Parameter& findParameter (const std::string& idOrName)
{
    if (const auto* row = params::find (juce::String (idOrName)))
        return *row;

    // names has one entry per table row, so a match index is a row index. idsAndNames has two per
    // row, ID then name, so half its index is the row: entry 7 is the name of row 3.
    juce::StringArray names, idsAndNames;
    for (const auto& row : params::table)
    {
        names.add (row.name);
        idsAndNames.add (row.id);
        idsAndNames.add (row.name);
    }
    if (const auto match = matchName (idOrName, names, false); match.index >= 0)
        return params::table[(size_t) match.index];

    // Suggested as ID and name, each parameter once.
    juce::StringArray nearest;
    for (const auto& name : nearestNames (idOrName, idsAndNames))
        nearest.addIfNotAlreadyThere (describe (params::table[(size_t) idsAndNames.indexOf (name) / 2]));
    throw BadInput ("unknown parameter '" + idOrName + "': no ID or name (" + suggestion (nearest) + "see --list-params)");
}

float readParameterValue (const params::Parameter& row, const std::string& text)
{
    const auto reading = params::readValue (row, juce::String::fromUTF8 (text.c_str()));
    if (! reading.plain)
        throw BadInput ("cannot read '" + text + "' as a value for " + describe (row) + ": expected "
                        + params::acceptedValues (row).toStdString());
    // A value that could be read but does not fit exactly is refused, not rounded, and the message
    // gives the reason.
    if (reading.fit != params::Fit::exact)
        throw BadInput ("value " + text + " for " + describe (row) + " "
                        + params::inexactReason (row, reading).toStdString());
    return *reading.plain;
}

std::string parameterTable (juce::AudioProcessor& processor)
{
    std::vector<std::array<std::string, 5>> rows { { "ID", "NAME", "RANGE", "DEFAULT", "CURRENT" } };
    for (auto* base : processor.getParameters())
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (base);
        const auto* row = p != nullptr ? params::find (p->getParameterID()) : nullptr;
        // Without a row there is no range or kind to print, so such a parameter is left out.
        if (row == nullptr)
            continue;
        // The processor holds values from 0 to 1; they are converted back to plain units before
        // they become text.
        rows.push_back ({ row->id, row->name, params::plainRange (*row).toStdString(),
                          listed (*row, p->convertFrom0to1 (p->getDefaultValue())),
                          listed (*row, p->convertFrom0to1 (p->getValue())) });
    }

    std::array<size_t, 5> width {};
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size(); ++c)
            width[c] = std::max (width[c], row[c].size());

    std::string table;
    for (const auto& row : rows)
    {
        std::string line;
        // Cells are padded to the column width plus two spaces, so 5 characters in a column 8 wide
        // get 5 blanks. The last cell gets none, which keeps line ends free of blanks.
        for (size_t c = 0; c < row.size(); ++c)
            line += c + 1 < row.size() ? row[c] + std::string (width[c] - row[c].size() + 2, ' ') : row[c];
        table += line + "\n";
    }
    return table;
}
} // namespace molvane::render
