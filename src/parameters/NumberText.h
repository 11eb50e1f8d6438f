#pragma once

#include <optional>
#include <string>

// Strict number reading for the command line: the whole text must be the number, so "12abc",
// "" or "nan" are refused instead of quietly becoming 12 or 0.
namespace molvane::render
{
std::optional<double> readNumber (const std::string& text);
std::optional<long long> readWholeNumber (const std::string& text);

// The shortest text that shows a plain value, e.g. 0.357 or -24.
std::string showNumber (double value);
} // namespace molvane::render
