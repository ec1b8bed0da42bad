#pragma once

#include <cstddef>

// Counts heap operations (allocations and frees) made by the current thread
// while a scope is open, to prove that audio-thread code neither allocates nor
// frees: releasing memory there is as unsafe as taking it (the allocator may
// lock, and a last reference dropped on the audio thread frees a whole object).
//
// Every path to the heap is seen: operator new and delete, the C allocator and
// its aligned forms (Armadillo and FFTW use those). Plain builds interpose the
// C allocator; sanitized builds count through the sanitizer's own allocation
// hooks, so its allocator and its new/delete mismatch reports stay intact.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    // Allocations plus frees: what an audio path must keep at zero.
    std::size_t count() const;
    std::size_t allocations() const;
    std::size_t frees() const;
};

// The bytes the whole process holds from the heap now: every block it was
// given and has not given back, at the size the allocator gave it. The
// difference of two readings is what the process kept in between. The C
// library's own figure (mallinfo2's bytes in use) is no such measure: it
// counts the blocks glibc keeps in its per-thread caches for reuse, which
// fill up over hundreds of threads started and ended, as in use.
long long heapBytesInUse();
