#pragma once

#include <stdexcept>

namespace molvane::render
{
// Something the user gave us is wrong: a one-line message and exit status 2.
struct BadInput : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The render itself went wrong (disk full, a write refused): exit status 1.
struct RenderFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

constexpr int exitBadInput = 2;
constexpr int exitFailure = 1;
} // namespace molvane::render
