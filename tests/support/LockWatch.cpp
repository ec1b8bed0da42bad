/*
 * Replaces the process's pthread_mutex_lock and pthread_mutex_trylock with versions that pass each
 * call on to the next definition and take notes on the way. Waits are noted in thread-local state,
 * so a ScopedLockWaitCounter sees its own thread only. Acquisitions go through process-wide
 * atomics, since the threads to be caught are other ones.
 */
#include "support/LockWatch.h"

#include <atomic>
#include <cerrno>
#include <dlfcn.h>

namespace
{
using LockFn = int (*) (pthread_mutex_t*);

// The C library's own functions (or, in sanitized builds, the sanitizer's,
// which forward to them), found on first use: mutexes are locked before any
// static initialiser of this file could run.
LockFn realFunction (std::atomic<LockFn>& cache, const char* name)
{
    auto fn = cache.load (std::memory_order_acquire);
    if (fn == nullptr)
    {
        // RTLD_NEXT skips the definitions below; finding those instead would make them call
        // themselves without end. Threads racing here store the same address.
        fn = reinterpret_cast<LockFn> (dlsym (RTLD_NEXT, name));
        cache.store (fn, std::memory_order_release);
    }
    return fn;
}

std::atomic<LockFn> realLock { nullptr }, realTryLock { nullptr };

thread_local int waitCountingDepth = 0;
thread_local std::size_t waitCount = 0;
thread_local void* firstWaitCaller = nullptr;
thread_local const char* countedBegin = nullptr;
thread_local const char* countedEnd = nullptr;

bool counted (const void* caller) noexcept
{
    const auto* c = static_cast<const char*> (caller);
    // The end is exclusive: with 0x1000 to 0x2000, a caller at 0x1fff counts and one at 0x2000
    // does not.
    return countedBegin == nullptr || (c >= countedBegin && c < countedEnd);
}

std::atomic<const void*> watchedMutex { nullptr };
std::atomic<pthread_t> allowedThread {};
std::atomic<std::size_t> acquisitionCount { 0 };

void noteAcquired (const pthread_mutex_t* m) noexcept
{
    if (m == watchedMutex.load (std::memory_order_relaxed) && m != nullptr
        && ! pthread_equal (pthread_self(), allowedThread.load (std::memory_order_relaxed)))
        acquisitionCount.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

extern "C"
{
int pthread_mutex_lock (pthread_mutex_t* m)
{
    if (waitCountingDepth > 0)
    {
        // Busy means this thread would wait for another one.
        const int tried = realFunction (realTryLock, "pthread_mutex_trylock") (m);
        // Zero means the try already took the mutex, and locking a normal one again would
        // deadlock. Other errors go back to the caller as they are.
        if (tried != EBUSY)
        {
            if (tried == 0)
                noteAcquired (m);
            return tried;
        }
        // The return address must be read in this function itself: in a helper it would point back
        // here, not at the code that asked.
        if (void* caller = __builtin_return_address (0); counted (caller) && waitCount++ == 0)
            firstWaitCaller = caller;
    }
    const int result = realFunction (realLock, "pthread_mutex_lock") (m);
    if (result == 0)
        noteAcquired (m);
    return result;
}

int pthread_mutex_trylock (pthread_mutex_t* m)
{
    const int result = realFunction (realTryLock, "pthread_mutex_trylock") (m);
    if (result == 0)
        noteAcquired (m);
    return result;
}
}

ScopedLockWaitCounter::ScopedLockWaitCounter (const void* codeBegin, const void* codeEnd)
{
    // Only the outermost scope resets the count and sets the range; a nested one adds to both as
    // they stand.
    if (waitCountingDepth++ == 0)
    {
        waitCount = 0;
        countedBegin = static_cast<const char*> (codeBegin);
        countedEnd = static_cast<const char*> (codeEnd);
    }
}

ScopedLockWaitCounter::~ScopedLockWaitCounter()
{
    --waitCountingDepth;
}

std::size_t ScopedLockWaitCounter::waits() const
{
    return waitCount;
}

void* ScopedLockWaitCounter::firstWaiter() const
{
    return waitCount > 0 ? firstWaitCaller : nullptr;
}

ScopedAcquisitionCounter::ScopedAcquisitionCounter (const void* mutex, pthread_t allowed)
{
    acquisitionCount = 0;
    allowedThread = allowed;
    watchedMutex = mutex;
}

ScopedAcquisitionCounter::~ScopedAcquisitionCounter()
{
    // Null matches no mutex, so counting stops here.
    watchedMutex = nullptr;
}

std::size_t ScopedAcquisitionCounter::acquisitions() const
{
    return acquisitionCount.load();
}
