#include "NumberText.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace molvane::render
{
std::optional<double> readNumber (const std::string& text)
{
    if (text.empty() || std::isspace ((unsigned char) text.front()))
        return std::nullopt;

    char* end = nullptr;
    errno = 0;
    const double value = std::strtod (text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

std::optional<long long> readWholeNumber (const std::string& text)
{
    if (text.empty() || std::isspace ((unsigned char) text.front()))
        return std::nullopt;

    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll (text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size())
        return std::nullopt;
    return value;
}

std::string showNumber (double value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.6g", value == 0.0 ? 0.0 : value); // no "-0"
    return text;
}
} // namespace molvane::render
