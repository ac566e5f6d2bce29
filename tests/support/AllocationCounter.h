#pragma once

// Counts heap traffic of one thread while a ScopedAllocationCount lives on it.
// The test executable replaces the global operator new and delete (every
// variant) and, outside sanitizer builds, malloc, calloc, realloc, the aligned
// allocators and free; when no counter is armed they only forward to the C
// allocator, at the cost of one thread-local flag test.

#include <cstddef>

namespace ostrel::testsupport
{
class ScopedAllocationCount
{
public:
    ScopedAllocationCount() noexcept;
    ~ScopedAllocationCount();

    ScopedAllocationCount (const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;

    // Allocations and releases made by this thread since construction.
    std::size_t allocations() const noexcept;
    std::size_t releases() const noexcept;

    // Size in bytes of the first allocation counted (0 when none): a hint at the culprit.
    std::size_t firstAllocationSize() const noexcept;

private:
    bool wasArmed;
    std::size_t allocationsBefore, releasesBefore, firstSizeBefore;
};

// True when the C allocator (malloc and friends) is counted as well as operator
// new; false in sanitizer builds, whose runtimes own those symbols.
bool countsCAllocator() noexcept;
} // namespace ostrel::testsupport
