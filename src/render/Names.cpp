/*
 * Turns a typed name into its index in a list, and a miss into a question offering the closest
 * names. matchName tries the whole name and then, where allowed, a unique start of one.
 * nearestNames looks for names that contain the text before it turns to edit distance, and
 * suggestion puts its result into words. The functions keep no state between calls.
 */
#include "Names.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace molvane::render
{
namespace
{
// Insertions, deletions and substitutions from a to b.
int editDistance (const juce::String& a, const juce::String& b)
{
    // Row i holds the cost of turning the first i characters of a into each start of b. A cell
    // needs only the row above and the cell to its left, so two rows are enough.
    std::vector<int> previous ((size_t) b.length() + 1), current (previous.size());
    for (size_t j = 0; j < previous.size(); ++j)
        previous[j] = (int) j;
    for (int i = 1; i <= a.length(); ++i)
    {
        current[0] = i;
        for (int j = 1; j <= b.length(); ++j)
            current[(size_t) j] = std::min ({ previous[(size_t) j] + 1, current[(size_t) j - 1] + 1,
                                              previous[(size_t) j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1) });
        std::swap (previous, current);
    }
    // The swap leaves the finished row in previous; if a is empty the loop never runs and this is
    // b's length.
    return previous.back();
}

// Shorter texts say too little to suggest a name from: a word inside names, the start of one.
constexpr int shortestWord = 3;
constexpr int shortestPrefix = 4;
// More names than this are no suggestion.
constexpr int mostSuggested = 8;
} // namespace

NameMatch matchName (const juce::String& typed, const juce::StringArray& names, bool prefixes)
{
    NameMatch match;
    const auto wanted = typed.trim();
    if (wanted.isEmpty())
        return match;
    if (const int i = names.indexOf (wanted, true); i >= 0)
    {
        match.index = i;
        return match;
    }
    if (! prefixes)
        return match;

    for (const auto& name : names)
        if (name.startsWithIgnoreCase (wanted))
            match.several.add (name);
    if (match.several.size() == 1)
    {
        // The index must be the one in the full list, and several stays filled only for an
        // ambiguous start.
        match.index = names.indexOf (match.several[0]);
        match.several.clear();
    }
    return match;
}

juce::StringArray nearestNames (const juce::String& typed, const juce::StringArray& names)
{
    const auto wanted = typed.trim().toLowerCase();
    if (wanted.isEmpty())
        return {};

    juce::StringArray holding;
    if (wanted.length() >= shortestWord)
        for (const auto& name : names)
            if (name.containsIgnoreCase (wanted))
                holding.add (name);
    if (! holding.isEmpty() && holding.size() <= mostSuggested)
        return holding;

    int fewest = std::numeric_limits<int>::max();
    juce::StringArray nearest;
    for (const auto& name : names)
    {
        const auto lower = name.toLowerCase();
        int edits = editDistance (wanted, lower);
        // Starts of the name count too, so its untyped rest costs nothing: rabbid is one edit from
        // rabid, the first five letters of rabid vandal.
        if (wanted.length() >= shortestPrefix)
            for (int k = wanted.length() - 2; k <= std::min (lower.length(), wanted.length() + 2); ++k)
                edits = std::min (edits, editDistance (wanted, lower.substring (0, k)));
        if (edits < fewest)
            nearest.clear();
        if (edits <= fewest)
        {
            fewest = edits;
            nearest.add (name);
        }
    }
    // Six typed letters allow two edits, and fewer than six allow one.
    const bool near = fewest <= std::max (1, wanted.length() / 3) && nearest.size() <= mostSuggested;
    return near ? nearest : juce::StringArray();
}

std::string suggestion (const juce::StringArray& names)
{
    if (names.isEmpty())
        return {};
    if (names.size() == 1)
        return "did you mean " + names[0].toStdString() + "? ";
    return "did you mean one of " + names.joinIntoString (", ").toStdString() + "? ";
}
} // namespace molvane::render
