// AllocationCounter.cpp's malloc, calloc, realloc and memalign (and the functions built on them)
// end in glibc's __libc_* functions; the linker sends those calls here first (--wrap), so every
// allocation the counter sees passes through one of these functions on its way to glibc.

#include "AllocationSites.h"

#include <atomic>
#include <execinfo.h>

extern "C"
{
void* __real___libc_malloc (std::size_t);
void* __real___libc_calloc (std::size_t, std::size_t);
void* __real___libc_realloc (void*, std::size_t);
void* __real___libc_memalign (std::size_t, std::size_t);
}

namespace
{
using molvane::test::AllocationSite;

// Static storage: the store must exist before recording starts and never grow while it runs.
constexpr std::size_t capacity = 8192;
AllocationSite sites[capacity];
std::atomic<std::size_t> used { 0 };
std::atomic<std::size_t> dropped { 0 };
std::atomic<std::size_t> duringCapture { 0 };

thread_local bool recording = false;
thread_local bool capturing = false;

void record (std::size_t bytes)
{
    if (! recording)
        return;

    if (capturing)
    {
        duringCapture.fetch_add (1, std::memory_order_relaxed);
        return;
    }

    const auto index = used.fetch_add (1, std::memory_order_relaxed);
    if (index >= capacity)
    {
        used.fetch_sub (1, std::memory_order_relaxed);
        dropped.fetch_add (1, std::memory_order_relaxed);
        return;
    }

    capturing = true;
    auto& site = sites[index];
    site.bytes = bytes;
    site.numFrames = backtrace (site.frames, AllocationSite::maxFrames);
    capturing = false;
}
} // namespace

extern "C"
{
void* __wrap___libc_malloc (std::size_t size)
{
    record (size);
    return __real___libc_malloc (size);
}

void* __wrap___libc_calloc (std::size_t n, std::size_t size)
{
    record (n * size);
    return __real___libc_calloc (n, size);
}

void* __wrap___libc_realloc (void* p, std::size_t size)
{
    record (size);
    return __real___libc_realloc (p, size);
}

void* __wrap___libc_memalign (std::size_t alignment, std::size_t size)
{
    record (size);
    return __real___libc_memalign (alignment, size);
}
}

namespace molvane::test
{
ScopedAllocationRecording::ScopedAllocationRecording() { recording = true; }
ScopedAllocationRecording::~ScopedAllocationRecording() { recording = false; }

void prepareStackCapture()
{
    void* frames[4];
    backtrace (frames, 4);
}

void clearAllocationSites()
{
    used = 0;
    dropped = 0;
    duringCapture = 0;
}

std::size_t allocationSiteCount() { return used.load(); }
const AllocationSite& allocationSite (std::size_t index) { return sites[index]; }
std::size_t droppedAllocationSites() { return dropped.load(); }
std::size_t allocationsDuringCapture() { return duringCapture.load(); }
} // namespace molvane::test
