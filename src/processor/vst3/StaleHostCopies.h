#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

// A host hands its writes to the audio blocks as copies queued when it made
// them. A state load made while the host processes can overtake such a copy:
// the process call under way at the end of the load may still bring the rest
// of its writes, and a host that takes a block's queue before it calls the
// block (JUCE's own VST3 hosting does) brings in the first call after the
// load what it queued before it. Such a copy is known by two things: it
// arrives in one of those two calls, and either it belongs to the call under
// way when the load ended or it carries one of the host's last writes before
// the load, on a thread other than the one that loaded (the host's own thread
// writes through its controller, never as a queued copy). Anything else is a
// new write and is taken, and once the first call the host began after the
// load has passed its block, every write is.
//
// One of the last writes, not the last one: a host that takes a block's queue
// before it calls the block can deliver a copy of an older write after a
// newer one reached the controller, and the newer one's copy then follows,
// after the load. So each parameter keeps its last few distinct writes.
class StaleHostCopies
{
public:
    // firstPass: the count of audio passes to start from (tests start near
    // the end of a smaller count's range).
    explicit StaleHostCopies (std::size_t parameterCount, std::int64_t firstPass = 0);

    // A host write taken in: what a copy of it queued for the blocks carries.
    void noteHostWrite (std::size_t index, float hostValue);

    // A state load has ended on the calling thread. prepared: whether the host
    // may process blocks now (before preparing nothing is in flight).
    void stateLoaded (bool prepared);

    // A host's process call begins, before it hands over any of its writes.
    // Where a host's calls are not told, each pass counts as a call of its
    // own.
    void callBegins();

    // An audio block's parameter pass, after the block's own writes; or the
    // end of a host's process call, with or without audio.
    void blockPassed();

    // The host stopped processing: no block is in flight any more.
    void close();

    // Whether a host write arriving now on the calling thread is a copy of
    // one the last load replaced.
    bool isStaleCopy (std::size_t index, float hostValue) const;

    // Whether a host write arriving now on the audio thread belongs to a
    // block that brought writes before the last load ended: the host queued
    // the whole block before that, so every one of them is older than the
    // state, whatever its value (a block held up in the middle of its writes
    // brings values the plug-in has not seen yet), as long as copies may still
    // arrive. The first write of each block is remembered here; call it for
    // each of them.
    bool isInABlockBegunBeforeALoad();

    // Whether copies of replaced writes may still arrive: from a load made
    // while the host may process until the first pass of a call begun after
    // it.
    bool isOpen() const;

    // State loads completed so far.
    std::uint32_t loadsDone() const { return m_loads_done.load (std::memory_order_acquire); }

private:
    static constexpr std::int64_t noBlock = -1;
    static constexpr float noWrite = -1.0f;
    // The writes kept for each parameter, newest first.
    static constexpr std::size_t kept = 4;

    const std::size_t m_count;
    std::unique_ptr<std::atomic<float>[]> m_last_writes;        // kept per parameter
    std::unique_ptr<std::atomic<float>[]> m_writes_before_load; // as m_last_writes at the load
    std::atomic<bool> m_open { false };
    std::atomic<std::thread::id> m_load_thread {};
    std::atomic<std::uint32_t> m_loads_done { 0 };
    // 64 bits: a count that wrapped would reopen a closed window.
    std::atomic<std::int64_t> m_passes;
    // Calls begun, the call the last pass belonged to, and the calls begun
    // when the last load ended: the window closes with a pass of a later one.
    std::atomic<std::int64_t> m_calls;
    std::atomic<std::int64_t> m_passed_call;
    std::atomic<std::int64_t> m_call_at_load;
    std::atomic<bool> m_calls_told { false };
    // Loads on two threads at once keep their copies apart.
    std::mutex m_load_lock;
    // The audio thread's own: the pass count of the block that brought the
    // last write, and the loads done when that block's first write came.
    std::int64_t m_block_pass = noBlock;
    std::uint32_t m_block_loads = 0;
};
