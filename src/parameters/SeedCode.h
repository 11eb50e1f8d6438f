#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The Squirrel's seed as the editor shows it: TINDREL- and four hexadecimal digits, so seed
// 21676 is TINDREL-54AC. A seed read back from that code renders the same take.
namespace molvane::params
{
juce::String seedCode (int seed);

// The seed of a code, in any case and with or without leading zeros (tindrel-4ccc,
// TINDREL-7); none for anything else, a bare number included.
std::optional<int> readSeedCode (const juce::String& text);
} // namespace molvane::params
