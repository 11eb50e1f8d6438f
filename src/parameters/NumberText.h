#pragma once

#include <optional>
#include <string>
#include <string_view>

// Strict number reading for typed values and the command line: the whole text must be the
// number, so "12abc", "", "nan" or "1e3" are refused instead of quietly becoming 12, 0, NaN or
// a thousand. The decimal point is always '.', whatever the host's locale.
namespace molvane::params
{
// A decimal number as people write it: an optional sign, then digits with at most one point.
struct Decimal
{
    double value;
    int decimals; // digits after the point
};
std::optional<Decimal> readDecimal (std::string_view text);

std::optional<double> readNumber (std::string_view text);
std::optional<long long> readWholeNumber (std::string_view text);

// The shortest text that shows a plain value, e.g. 0.357 or -24.
std::string showNumber (double value);
} // namespace molvane::params
