#pragma once

#include <juce_core/juce_core.h>

#include <string>

// Finding a preset or a parameter by what people type, and the name to suggest after a miss.
namespace molvane::render
{
struct NameMatch
{
    int index = -1;            // the one name meant; -1 for none
    juce::StringArray several; // the names an ambiguous prefix begins
};

// The name typed in full, in any case; else, where prefixes count, the one name it begins.
NameMatch matchName (const juce::String& typed, const juce::StringArray& names, bool prefixes);

// The names nearest what was typed, to suggest after a miss: those holding it ("vandal",
// "granule"), else the ones whose name, or its start, is the fewest edits away if those are
// few ("Rabbid"). Empty when none is near.
juce::StringArray nearestNames (const juce::String& typed, const juce::StringArray& names);

// "did you mean 'Rabid Vandal'? " or "did you mean one of 'A', 'B'? ", empty for no names; the
// names come as they are to be written.
std::string suggestion (const juce::StringArray& names);
} // namespace molvane::render
