#include "support/AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <malloc.h>

namespace
{
thread_local int countingDepth = 0;
thread_local std::size_t allocationCount = 0;
thread_local std::size_t freeCount = 0;

inline void noteAllocation() noexcept
{
    if (countingDepth > 0)
        ++allocationCount;
}

inline void noteFree (const volatile void* p) noexcept
{
    if (countingDepth > 0 && p != nullptr)
        ++freeCount;
}
} // namespace

ScopedAllocationCounter::ScopedAllocationCounter()
{
    if (countingDepth++ == 0)
        allocationCount = freeCount = 0;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    --countingDepth;
}

std::size_t ScopedAllocationCounter::count() const
{
    return allocationCount + freeCount;
}

std::size_t ScopedAllocationCounter::allocations() const
{
    return allocationCount;
}

std::size_t ScopedAllocationCounter::frees() const
{
    return freeCount;
}

#if SORVANE_SANITIZED
// The sanitizer owns the allocator (and operator new and delete, whose
// mismatches it reports); it calls these hooks for every allocation and free.
// GCC's runtime exports the installer but ships no header for it.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, std::size_t),
                                                          void (*freeHook) (const volatile void*));

namespace
{
void mallocHook (const volatile void*, std::size_t) { noteAllocation(); }
void freeHook (const volatile void* p) { noteFree (p); }

const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (mallocHook, freeHook);
} // namespace

extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

// The sanitizer's allocator keeps the count itself (what was given minus what
// was given back; blocks waiting in its quarantine are given back).
long long heapBytesInUse()
{
    return static_cast<long long> (__sanitizer_get_current_allocated_bytes());
}

#else
// Plain builds interpose the C allocator. The default operator new and delete
// call malloc and free, so they are counted here too.
namespace
{
std::atomic<long long> bytesInUse { 0 };

inline void noteBlock (void* p, int sign) noexcept
{
    if (p != nullptr)
        bytesInUse.fetch_add (sign * static_cast<long long> (malloc_usable_size (p)), std::memory_order_relaxed);
}
} // namespace

long long heapBytesInUse()
{
    return bytesInUse.load (std::memory_order_relaxed);
}

extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size)
{
    noteAllocation();
    void* p = __libc_malloc (size);
    noteBlock (p, 1);
    return p;
}

void* calloc (std::size_t n, std::size_t size)
{
    noteAllocation();
    void* p = __libc_calloc (n, size);
    noteBlock (p, 1);
    return p;
}

void* realloc (void* p, std::size_t size)
{
    // Growing or shrinking may move the block: a free and an allocation.
    noteFree (p);
    noteAllocation();
    noteBlock (p, -1);
    void* moved = __libc_realloc (p, size);
    if (moved != nullptr)
        noteBlock (moved, 1);
    else if (size != 0)
        noteBlock (p, 1); // failed: the old block stays
    return moved;
}

void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    void* p = __libc_memalign (alignment, size);
    noteBlock (p, 1);
    return p;
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    return memalign (alignment, size);
}

int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    void* p = memalign (alignment, size);
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}

void free (void* p)
{
    noteFree (p);
    noteBlock (p, -1);
    __libc_free (p);
}
}
#endif
