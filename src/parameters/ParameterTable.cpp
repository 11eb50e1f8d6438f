/*
 * Finds a table row by scanning for its exact id, and copies a choice's labels into a string list.
 */
#include "ParameterTable.h"

namespace molvane::params
{
const Parameter* find (juce::StringRef id)
{
    for (const auto& p : table)
        if (id.text.compare (juce::CharPointer_UTF8 (p.id)) == 0)
            return &p;
    return nullptr;
}

juce::StringArray choiceStrings (const Parameter& p)
{
    return juce::StringArray (p.choices.labels, p.choices.count);
}
} // namespace molvane::params
