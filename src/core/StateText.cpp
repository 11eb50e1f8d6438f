/*
 * Turns a saved-state block into an XML document and attribute text into numbers. The block passes
 * through parse in a fixed order: unwrap finds the text inside it, isAcceptable walks that text
 * once from front to back, and only then does the framework's parser get it. A failure at one step
 * ends the path with a null result. The walk checks shape and limits without building anything;
 * whether closing tags carry the right names is left to the parser. The two number readers work on
 * their own and share no state with the rest.
 */
#include "StateText.h"

#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace molvane::state
{
namespace
{
// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8 (std::string_view text)
{
    const auto* s = reinterpret_cast<const unsigned char*> (text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;)
    {
        const unsigned c = s[i];
        size_t length = 0;
        std::uint32_t code = 0, minimum = 0;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xe0) == 0xc0) { length = 2; code = c & 0x1f; minimum = 0x80; }
        else if ((c & 0xf0) == 0xe0) { length = 3; code = c & 0x0f; minimum = 0x800; }
        else if ((c & 0xf8) == 0xf0) { length = 4; code = c & 0x07; minimum = 0x10000; }
        else return false;

        // A sequence cut off by the end of the text is refused here, before its missing bytes
        // would be read.
        if (i + length > n)
            return false;
        for (size_t k = 1; k < length; ++k)
        {
            if ((s[i + k] & 0xc0) != 0x80)
                return false;
            // Each continuation byte adds six bits: C3 A9 starts with code 3 and becomes 3 * 64 +
            // 0x29 = 0xE9.
            code = (code << 6) | (s[i + k] & 0x3f);
        }
        // The minimum catches overlong forms: C0 80 decodes to 0, below the 0x80 that a two-byte
        // form must reach.
        if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += length;
    }
    return true;
}

bool isBlank (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit (char c) { return c >= '0' && c <= '9'; }
bool isHexDigit (char c) { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A reference starting at text[i] == '&': one of the five predefined entities or a character
// reference short enough that no parser's arithmetic can overflow. Returns its length or 0.
size_t referenceLength (std::string_view text, size_t i)
{
    // compare clips at the end of the text, so an entity cut short there does not match. It throws
    // when i is past the end, so callers must pass an index inside the text.
    for (const char* name : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
        if (text.compare (i, std::strlen (name), name) == 0)
            return std::strlen (name);

    size_t j = i + 1;
    if (j >= text.size() || text[j] != '#')
        return 0;
    ++j;
    const bool hex = j < text.size() && (text[j] == 'x' || text[j] == 'X');
    if (hex)
        ++j;
    const size_t digitsStart = j;
    while (j < text.size() && (hex ? isHexDigit (text[j]) : isDigit (text[j])))
        ++j;
    const size_t digits = j - digitsStart;
    // Six hex digits reach at most 0xFFFFFF and seven decimal ones 9999999, both well inside 32
    // bits. For an ampersand followed by #x41 and a semicolon, digits is 2, j ends at i + 5 and
    // the length returned is 6.
    if (digits == 0 || digits > (hex ? 6u : 7u) || j >= text.size() || text[j] != ';')
        return 0;
    return j + 1 - i;
}

bool startsWith (std::string_view text, size_t i, std::string_view prefix)
{
    return text.compare (i, prefix.size(), prefix) == 0;
}
} // namespace

// The view points into the caller's block and copies nothing, so it must not outlive that block.
// Nine bytes is the least that can qualify: eight of header and one of text.
std::optional<std::string_view> unwrap (const void* data, int sizeInBytes)
{
    constexpr std::uint32_t magic = 0x21324356; // "VC2!" read little-endian
    if (data == nullptr || sizeInBytes < 9)
        return std::nullopt;

    const auto* bytes = static_cast<const unsigned char*> (data);
    auto littleEndian = [bytes] (int at)
    {
        return (std::uint32_t) bytes[at] | (std::uint32_t) bytes[at + 1] << 8
             | (std::uint32_t) bytes[at + 2] << 16 | (std::uint32_t) bytes[at + 3] << 24;
    };
    if (littleEndian (0) != magic)
        return std::nullopt;

    // Read as signed, so a stored length with its top bit set turns negative and is refused with
    // zero.
    const auto length = (std::int32_t) littleEndian (4);
    if (length <= 0)
        return std::nullopt;

    const auto* text = reinterpret_cast<const char*> (bytes + 8);
    // The stored length is only an upper bound: 500 in a block of 108 bytes gives 100 bytes of
    // text.
    const size_t available = std::min ((size_t) length, (size_t) sizeInBytes - 8);
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, available));
    return std::string_view (text, zero != nullptr ? (size_t) (zero - text) : available);
}

bool isAcceptable (std::string_view text)
{
    if (text.empty() || text.size() > maxTextBytes || ! isValidUtf8 (text))
        return false;

    // Depth counts elements opened and not yet closed; elements counts every start tag,
    // self-closing ones included.
    int depth = 0, elements = 0;
    const size_t n = text.size();
    for (size_t i = 0; i < n;)
    {
        const char c = text[i];
        if (c == '&')
        {
            const size_t length = referenceLength (text, i);
            if (length == 0)
                return false;
            i += length;
            continue;
        }
        if (c != '<')
        {
            ++i;
            continue;
        }

        if (startsWith (text, i, "<?"))
        {
            // The XML declaration and other processing instructions only before the root element:
            // the framework's parser never returns from one inside an element followed by text.
            const char first = i + 2 < n ? text[i + 2] : '\0';
            if (elements > 0 || ! (std::isalpha ((unsigned char) first) || first == '_' || first == ':'))
                return false;
            const auto end = text.find ("?>", i + 2);
            if (end == std::string_view::npos)
                return false;
            i = end + 2;
        }
        else if (startsWith (text, i, "<!--"))
        {
            // The search starts after the opening four characters, so their dashes cannot double
            // as the end. This branch must come before the one for other declarations, which would
            // refuse comments too.
            const auto end = text.find ("-->", i + 4);
            if (end == std::string_view::npos)
                return false;
            i = end + 3;
        }
        else if (startsWith (text, i, "<!"))
        {
            return false; // DOCTYPE, ENTITY or CDATA: nothing the format holds
        }
        else if (startsWith (text, i, "</"))
        {
            // A closing tag with nothing open takes depth below zero and is refused at once, so a
            // later opening tag cannot balance it.
            const auto end = text.find ('>', i + 2);
            if (end == std::string_view::npos || --depth < 0)
                return false;
            i = end + 1;
        }
        else
        {
            if (++elements > maxElements)
                return false;
            // The element's name, then its attributes up to "/>" or ">".
            i += 1;
            while (i < n && ! isBlank (text[i]) && text[i] != '/' && text[i] != '>')
                ++i;
            int attributes = 0;
            for (;;)
            {
                while (i < n && isBlank (text[i]))
                    ++i;
                if (i >= n)
                    return false;
                if (startsWith (text, i, "/>"))
                {
                    i += 2;
                    break;
                }
                if (text[i] == '>')
                {
                    // Only a start tag that stays open adds depth. A root holding one self-closing
                    // child counts two elements but reaches depth 1.
                    if (++depth > maxDepth)
                        return false;
                    ++i;
                    break;
                }
                if (++attributes > maxAttributesPerElement)
                    return false;
                // An attribute without a value runs into the closing bracket before an equals sign
                // and is refused below.
                while (i < n && text[i] != '=' && text[i] != '>' && text[i] != '<')
                    ++i;
                if (i >= n || text[i] != '=')
                    return false;
                ++i;
                while (i < n && isBlank (text[i]))
                    ++i;
                if (i >= n || (text[i] != '"' && text[i] != '\''))
                    return false;
                const char quote = text[i++];
                // Inside quotes only the matching quote ends the value, so a closing bracket or
                // the other kind of quote is plain text here.
                while (i < n && text[i] != quote)
                {
                    if (text[i] == '<')
                        return false;
                    if (text[i] == '&')
                    {
                        const size_t length = referenceLength (text, i);
                        if (length == 0)
                            return false;
                        i += length;
                    }
                    else
                    {
                        ++i;
                    }
                }
                if (i >= n)
                    return false;
                ++i;
            }
        }
    }
    // Text without an element, or with one still open, is refused even though each piece passed.
    return elements > 0 && depth == 0;
}

std::unique_ptr<juce::XmlElement> parse (const void* data, int sizeInBytes)
{
    const auto text = unwrap (data, sizeInBytes);
    if (! text || ! isAcceptable (*text))
        return nullptr;
    // The size fits an int because isAcceptable has already held it to maxTextBytes.
    return juce::XmlDocument::parse (juce::String::fromUTF8 (text->data(), (int) text->size()));
}

double readDouble (const juce::String& text)
{
    const std::string s = text.toStdString();
    size_t i = 0;
    while (i < s.size() && (isBlank (s[i]) || s[i] == '\f' || s[i] == '\v'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    // from_chars takes a minus of its own, so without this test "--1" would read as 1 and "+-1" as
    // -1.
    if (i < s.size() && s[i] == '-')
        return 0.0; // "--1" or "+-1": no number

    double value = 0.0;
    const auto [end, error] = std::from_chars (s.data() + i, s.data() + s.size(), value, std::chars_format::general);
    if (error == std::errc::result_out_of_range)
    {
        // Too large or too small for a double: decide by the exponent's sign.
        const auto e = s.find_first_of ("eE", i);
        // "1e-400" becomes 0 and "1e400" infinity, with the sign put back at the end. Callers that
        // need a finite number have to test for it.
        const bool tiny = e != std::string::npos && e + 1 < s.size() && s[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    else if (error != std::errc())
    {
        return 0.0;
    }
    return negative ? -value : value;
}

std::optional<int> readInt (const juce::String& text)
{
    const std::string s = text.toStdString();
    size_t i = 0;
    while (i < s.size() && (isBlank (s[i]) || s[i] == '\f' || s[i] == '\v'))
        ++i;
    const bool negative = i < s.size() && s[i] == '-';
    if (negative)
        ++i;

    std::int64_t value = 0;
    for (; i < s.size() && isDigit (s[i]); ++i)
    {
        value = value * 10 + (s[i] - '0');
        // Stopping one past the largest int keeps the 64-bit sum from overflowing on long digit
        // runs, yet lets 2147483648 through, which is valid once negated. Without a minus, the
        // check after the loop refuses it.
        if (value > (std::int64_t) std::numeric_limits<int>::max() + 1)
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return std::nullopt;
    return (int) value;
}
} // namespace molvane::state
