/*
 * Reads typed text into numbers and prints numbers back. readDecimal checks every character before
 * std::from_chars converts the text, and readNumber is that same reading without the count of
 * decimals. readWholeNumber leaves the checking of digits to from_chars.
 */
#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace molvane::params
{
namespace
{
bool isDigit (char c) { return c >= '0' && c <= '9'; }

// from_chars takes no plus sign.
std::string_view withoutPlus (std::string_view text)
{
    return ! text.empty() && text.front() == '+' ? text.substr (1) : text;
}
} // namespace

std::optional<Decimal> readDecimal (std::string_view text)
{
    // Skips one sign only, so the second in "+-5" reaches the loop and is refused.
    size_t i = text.empty() || (text.front() != '+' && text.front() != '-') ? 0 : 1;
    int digits = 0, decimals = 0;
    bool point = false;
    for (; i < text.size(); ++i)
    {
        if (isDigit (text[i]))
        {
            ++digits;
            // Trailing zeros count: "-0.250" gives -0.25 with 3 decimals.
            decimals += point ? 1 : 0;
        }
        else if (text[i] == '.' && ! point)
            point = true;
        else
            return std::nullopt;
    }
    // Empty text, a lone sign and a lone "." all pass the loop.
    if (digits == 0)
        return std::nullopt;

    const auto number = withoutPlus (text);
    double value = 0.0;
    const auto [end, error] = std::from_chars (number.data(), number.data() + number.size(), value, std::chars_format::fixed);
    // Well-formed digits can still be too large for a double.
    if (error != std::errc() || end != number.data() + number.size() || ! std::isfinite (value))
        return std::nullopt;
    return Decimal { value, decimals };
}

std::optional<double> readNumber (std::string_view text)
{
    if (const auto decimal = readDecimal (text))
        return decimal->value;
    return std::nullopt;
}

std::optional<long long> readWholeNumber (std::string_view text)
{
    const auto number = withoutPlus (text);
    if (number.empty() || number.front() == '+')
        return std::nullopt;

    long long value = 0;
    const auto [end, error] = std::from_chars (number.data(), number.data() + number.size(), value);
    // "12.5" stops at the point, leaving end short; a value beyond long long sets error.
    if (error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return value;
}

std::string showNumber (double value)
{
    char text[32];
    // Keeps six significant digits: 0.12345678 shows as 0.123457.
    std::snprintf (text, sizeof (text), "%.6g", value == 0.0 ? 0.0 : value); // no "-0"
    return text;
}
} // namespace molvane::params
