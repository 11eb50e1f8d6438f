#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// A saved state comes from session files, preset files and other people's projects, so its
// text is read as untrusted input: unwrapped by hand, checked for what the format can hold
// before any XML parser sees it, and its numbers read without the framework's number parsing.
// Message thread (or whichever thread the host calls the state functions on).
namespace molvane::state
{
// Limits far above anything the plug-in writes (about 50 elements, 2 levels, 45 attributes).
constexpr size_t maxTextBytes = 1 << 20;
constexpr int maxDepth = 16;
constexpr int maxElements = 4096;
constexpr int maxAttributesPerElement = 256;

// The XML text inside the framework's binary wrapper: the magic "VC2!", a little-endian length
// above 0, the text (at most that long, at most the rest of the block, up to a zero byte).
std::optional<std::string_view> unwrap (const void* data, int sizeInBytes);

// True when the text is valid UTF-8 within the limits above, declares no DOCTYPE, entity or
// CDATA section, and uses only the five predefined entities and short character references.
bool isAcceptable (std::string_view text);

// The XML document of a saved-state block, or null when the block does not unwrap, fails the
// check above or does not parse.
std::unique_ptr<juce::XmlElement> parse (const void* data, int sizeInBytes);

// A number as the framework reads attribute text: leading blanks skipped, the longest number
// at the start taken, text that is no number read as 0. Overflow gives infinity, never UB.
double readDouble (const juce::String& text);

// An integer read the same way (a fraction is cut off); none when it does not fit an int.
std::optional<int> readInt (const juce::String& text);
} // namespace molvane::state
