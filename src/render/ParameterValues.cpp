#include "ParameterValues.h"

#include "Errors.h"
#include "NumberText.h"

#include <array>
#include <cmath>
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

// A float's value text, found among its legal values. A text several values share ("55 %")
// stands for the middle one of them.
std::optional<float> floatFromText (const juce::RangedAudioParameter& p, const juce::String& text)
{
    const auto& range = p.getNormalisableRange();
    const float step = range.interval > 0.0f ? range.interval : (range.end - range.start) / 1000.0f;
    const int count = (int) std::lround ((range.end - range.start) / step);

    std::vector<float> matches;
    for (int k = 0; k <= count; ++k)
    {
        const float plain = juce::jmin (range.end, range.start + (float) k * step);
        if (sameText (p.getText (range.convertTo0to1 (plain), 100), text))
            matches.push_back (plain);
    }
    if (matches.empty())
        return std::nullopt;
    return matches[matches.size() / 2];
}
} // namespace

float readParameterValue (const juce::RangedAudioParameter& p, const std::string& text)
{
    const auto& range = p.getNormalisableRange();
    const bool whole = dynamic_cast<const Bool*> (&p) != nullptr || dynamic_cast<const Choice*> (&p) != nullptr
                    || dynamic_cast<const Int*> (&p) != nullptr;

    if (const auto number = readNumber (text))
    {
        if (*number < range.start || *number > range.end)
            throw BadInput ("value " + text + " for " + describe (p) + " is out of range: " + rangeText (p));
        if (whole && ! readWholeNumber (text))
            throw BadInput ("value " + text + " for " + describe (p) + " must be a whole number: " + rangeText (p));
        return range.convertTo0to1 ((float) *number);
    }

    const juce::String wanted (text);
    const auto names = namedValues (p);
    for (int i = 0; i < names.size(); ++i)
        if (sameText (names[i], wanted))
            return range.convertTo0to1 ((float) i);

    if (names.isEmpty() && ! wanted.trim().isEmpty())
        if (const auto plain = floatFromText (p, wanted))
            return range.convertTo0to1 (*plain);

    throw BadInput ("cannot read '" + text + "' as a value for " + describe (p) + ": expected " + rangeText (p)
                    + (names.isEmpty() ? " or a value text such as '" + p.getText (p.getDefaultValue(), 100).toStdString() + "'" : ""));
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
