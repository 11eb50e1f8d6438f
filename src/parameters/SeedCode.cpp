/*
 * Turns a seed into its prefixed hexadecimal code and back: 7 becomes TINDREL-0007, and tindrel-7
 * reads as 7.
 */
#include "SeedCode.h"

namespace molvane::params
{
namespace
{
constexpr const char* prefix = "TINDREL-";
constexpr int digits = 4; // 0000 .. FFFF, the whole range of the seed
} // namespace

juce::String seedCode (int seed)
{
    return prefix + juce::String::toHexString (seed).toUpperCase().paddedLeft ('0', digits);
}

std::optional<int> readSeedCode (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (! trimmed.startsWithIgnoreCase (prefix))
        return std::nullopt;

    const auto hex = trimmed.substring ((int) std::strlen (prefix));
    // Four digits at most keep the result within 0 to 65535; an empty rest would otherwise read as
    // 0.
    if (hex.isEmpty() || hex.length() > digits || ! hex.containsOnly ("0123456789abcdefABCDEF"))
        return std::nullopt;
    return hex.getHexValue32();
}
} // namespace molvane::params
