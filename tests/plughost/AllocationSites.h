#pragma once

#include <cstddef>

namespace molvane::test
{
// The call stack of one allocation, as raw return addresses: taken inside the allocator,
// where nothing may allocate, and resolved to objects and functions only afterwards.
struct AllocationSite
{
    static constexpr int maxFrames = 40;
    std::size_t bytes = 0;
    int numFrames = 0;
    void* frames[maxFrames] {};
};

// Records the stack of every allocation made on the calling thread while it is alive.
// It sees what the malloc replacement of AllocationCounter.cpp hands to glibc, so it needs
// that file in the same executable, linked with --wrap for the __libc_* functions.
class ScopedAllocationRecording
{
public:
    ScopedAllocationRecording();
    ~ScopedAllocationRecording();
};

// backtrace() loads the unwinder, which allocates, on its first call: call this once first.
void prepareStackCapture();

void clearAllocationSites();
std::size_t allocationSiteCount();
const AllocationSite& allocationSite (std::size_t index);
// Allocations that found the site store full, and allocations made while a stack was being
// taken (the unwinder allocating); either makes the record incomplete.
std::size_t droppedAllocationSites();
std::size_t allocationsDuringCapture();
} // namespace molvane::test
