// Global allocation hooks of the test executable. Every replacement forwards to
// the C library; a thread that arms a counter also has its calls counted. The
// per-thread record is constant-initialised thread-local storage, so reading it
// never allocates and costs one load when nothing is armed.

#include "support/AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Under address or thread sanitizer, and under memory sanitizer where __has_feature exists,
    // the malloc family is not replaced. operator new does its own counting instead, through
    // newCountsItself.
    #define OSTREL_COUNT_C_ALLOCATOR 0
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
        #define OSTREL_COUNT_C_ALLOCATOR 0
    #endif
#endif
#ifndef OSTREL_COUNT_C_ALLOCATOR
    // With no sanitizer detected, the glibc malloc family at the end of this file is replaced and
    // counting happens there.
    #define OSTREL_COUNT_C_ALLOCATOR 1
#endif

namespace
{
struct ThreadRecord
{
    // armed gates all counting. allocations and releases only grow, and each scope reads them as
    // differences from the values it saved.
    bool armed;
    std::size_t allocations;
    std::size_t releases;
    // firstSize is the size of the first allocation since the innermost armed scope began, with 0
    // meaning none yet.
    std::size_t firstSize;
};

thread_local ThreadRecord record {};

inline void noteAllocation (std::size_t size) noexcept
{
    if (! record.armed)
        return;
    // A zero-byte request is stored as 1, so a later allocation cannot overwrite it as if none had
    // been seen.
    if (record.firstSize == 0)
        record.firstSize = size == 0 ? 1 : size;
    ++record.allocations;
}

inline void noteRelease (void* pointer) noexcept
{
    // Null pointers are not counted, because free and delete do nothing with them.
    if (record.armed && pointer != nullptr)
        ++record.releases;
}
} // namespace

namespace ostrel::testsupport
{
// Saves the record so scopes can nest. The outer state comes back when this scope ends, and
// because counts are differences, an inner scope never resets the outer totals.
ScopedAllocationCount::ScopedAllocationCount() noexcept
    : wasArmed (record.armed),
      allocationsBefore (record.allocations),
      releasesBefore (record.releases),
      firstSizeBefore (record.firstSize)
{
    // Clears firstSize so the first allocation inside this scope is captured even if an outer
    // scope already recorded one.
    record.firstSize = 0;
    record.armed = true;
}

ScopedAllocationCount::~ScopedAllocationCount()
{
    record.armed = wasArmed;
    // If the outer scope had seen nothing, the inner first size stays, since it is also the outer
    // scope's first allocation. For example, outer starts at 0 and inner records 24, so 24 is
    // kept.
    if (firstSizeBefore != 0)
        record.firstSize = firstSizeBefore;
}

std::size_t ScopedAllocationCount::allocations() const noexcept { return record.allocations - allocationsBefore; }
std::size_t ScopedAllocationCount::releases() const noexcept { return record.releases - releasesBefore; }
// Read live rather than as a difference, because firstSize was already reset when the innermost
// scope began.
std::size_t ScopedAllocationCount::firstAllocationSize() const noexcept { return record.firstSize; }

// Lets a test skip expectations about direct malloc calls in builds where only operator new is
// counted.
bool countsCAllocator() noexcept { return OSTREL_COUNT_C_ALLOCATOR != 0; }
} // namespace ostrel::testsupport

//==============================================================================
// operator new and delete. The C-allocator calls below are counted again when
// the C allocator is hooked, so these count only where it is not.

namespace
{
constexpr bool newCountsItself = OSTREL_COUNT_C_ALLOCATOR == 0;

void* allocateOrNull (std::size_t size) noexcept
{
    if (newCountsItself)
        noteAllocation (size);
    // A zero-size request asks for one byte, so new still returns a distinct non-null pointer.
    return std::malloc (size == 0 ? 1 : size);
}

void* allocateAlignedOrNull (std::size_t size, std::align_val_t alignment) noexcept
{
    if (newCountsItself)
        noteAllocation (size);
    auto align = static_cast<std::size_t> (alignment);
    // posix_memalign rejects alignments below pointer size, so smaller ones are raised. When the C
    // allocator is hooked, this call reaches the replacement at the end of this file, which counts
    // it there.
    if (align < sizeof (void*))
        align = sizeof (void*);
    void* pointer = nullptr;
    return posix_memalign (&pointer, align, size == 0 ? 1 : size) == 0 ? pointer : nullptr;
}

template <typename Allocate>
void* allocateOrThrow (Allocate&& allocate)
{
    // Retries after each new-handler call and throws bad_alloc once no handler is installed.
    for (;;)
    {
        if (void* pointer = allocate())
            return pointer;
        auto handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

void release (void* pointer) noexcept
{
    if (newCountsItself)
        noteRelease (pointer);
    std::free (pointer);
}
} // namespace

void* operator new (std::size_t size)
{
    return allocateOrThrow ([&] { return allocateOrNull (size); });
}
void* operator new[] (std::size_t size)
{
    return allocateOrThrow ([&] { return allocateOrNull (size); });
}
// The nothrow forms skip the handler loop and return null when allocation fails.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull (size); }

void* operator new (std::size_t size, std::align_val_t alignment)
{
    return allocateOrThrow ([&] { return allocateAlignedOrNull (size, alignment); });
}
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return allocateOrThrow ([&] { return allocateAlignedOrNull (size, alignment); });
}
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAlignedOrNull (size, alignment);
}
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAlignedOrNull (size, alignment);
}

// All twelve delete forms ignore size and alignment and go to free. Every new form above gets its
// memory from malloc or posix_memalign.
void operator delete (void* pointer) noexcept { release (pointer); }
void operator delete[] (void* pointer) noexcept { release (pointer); }
void operator delete (void* pointer, std::size_t) noexcept { release (pointer); }
void operator delete[] (void* pointer, std::size_t) noexcept { release (pointer); }
void operator delete (void* pointer, const std::nothrow_t&) noexcept { release (pointer); }
void operator delete[] (void* pointer, const std::nothrow_t&) noexcept { release (pointer); }
void operator delete (void* pointer, std::align_val_t) noexcept { release (pointer); }
void operator delete[] (void* pointer, std::align_val_t) noexcept { release (pointer); }
void operator delete (void* pointer, std::size_t, std::align_val_t) noexcept { release (pointer); }
void operator delete[] (void* pointer, std::size_t, std::align_val_t) noexcept { release (pointer); }
void operator delete (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { release (pointer); }
void operator delete[] (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { release (pointer); }

//==============================================================================
// The C allocator (glibc): JUCE's HeapBlock, and so AudioBuffer, allocates with
// malloc directly. glibc lets a program define these; the originals stay
// reachable under their __libc_ names.

#if OSTREL_COUNT_C_ALLOCATOR
extern "C"
{
    void* __libc_malloc (std::size_t) noexcept;
    void* __libc_calloc (std::size_t, std::size_t) noexcept;
    void* __libc_realloc (void*, std::size_t) noexcept;
    void* __libc_memalign (std::size_t, std::size_t) noexcept;
    void __libc_free (void*) noexcept;

    // Each hook counts first, then forwards to the glibc original under its __libc_ name.
    void* malloc (std::size_t size) noexcept
    {
        noteAllocation (size);
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        // The product count * size is recorded as given, while __libc_calloc receives the two
        // factors unchanged, so only the recorded size can wrap.
        noteAllocation (count * size);
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, std::size_t size) noexcept
    {
        // realloc counts as one allocation and no release, whatever it does with the old block.
        noteAllocation (size);
        return __libc_realloc (pointer, size);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation (size);
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation (size);
        // aligned_alloc is served by the same __libc_memalign call as memalign.
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        // An alignment below pointer size or not a power of two returns EINVAL before anything is
        // counted. *result is left untouched on either error.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        noteAllocation (size);
        void* pointer = __libc_memalign (alignment, size);
        if (pointer == nullptr)
            return ENOMEM;
        *result = pointer;
        return 0;
    }

    void free (void* pointer) noexcept
    {
        noteRelease (pointer);
        __libc_free (pointer);
    }
}
#endif
