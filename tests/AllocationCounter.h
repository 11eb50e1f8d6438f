#pragma once

#include <cstddef>

namespace molvane::test
{
// Counts heap allocations made on the calling thread while it is alive.
// The test binary replaces the global operator new to make this possible.
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    std::size_t count() const;

private:
    std::size_t start;
};
} // namespace molvane::test
