#pragma once

#include <cstddef>
#include <pthread.h>

// Watches the process's mutexes (every pthread mutex, so JUCE's CriticalSection
// and std::mutex too) through the calls that lock them, to prove two things
// about an audio thread:
//
// - ScopedLockWaitCounter: the current thread never found a mutex busy while a
//   scope was open, so it never waited on another thread.
// - ScopedAcquisitionCounter: no thread but one acquired a given mutex while a
//   scope was open (locks and successful tries both count).
//
// Works in plain and sanitized builds, and for code in plug-ins the process
// loaded (their calls resolve to the executable's exported functions).
class ScopedLockWaitCounter
{
public:
    // With a code range, only locks asked for by code in [codeBegin, codeEnd)
    // count: a plug-in's own, say, beside the host's layer on the same thread,
    // whose locks are the host's.
    ScopedLockWaitCounter (const void* codeBegin = nullptr, const void* codeEnd = nullptr);
    ~ScopedLockWaitCounter();
    ScopedLockWaitCounter (const ScopedLockWaitCounter&) = delete;
    ScopedLockWaitCounter& operator= (const ScopedLockWaitCounter&) = delete;

    // Locks this thread asked for and found held by another thread.
    std::size_t waits() const;
    // The code address that asked for the first lock found busy, or null.
    void* firstWaiter() const;
};

class ScopedAcquisitionCounter
{
public:
    // Counts acquisitions of `mutex` by every thread but `allowed`. One at a time.
    ScopedAcquisitionCounter (const void* mutex, pthread_t allowed);
    ~ScopedAcquisitionCounter();
    ScopedAcquisitionCounter (const ScopedAcquisitionCounter&) = delete;
    ScopedAcquisitionCounter& operator= (const ScopedAcquisitionCounter&) = delete;

    std::size_t acquisitions() const;
};
