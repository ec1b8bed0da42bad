#pragma once

#include <cstddef>

// Counts heap allocations made by the current thread while a scope is open, to
// prove that audio-thread code allocates nothing.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    std::size_t count() const;

    // Whether C allocations (malloc and friends) are counted too, not only operator new.
    static bool countsMalloc();
};
