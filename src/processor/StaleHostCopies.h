#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

// A host hands its writes to the audio blocks as copies queued when it made
// them, and rebuilds that queue from the plug-in's values only once it has
// handled the refresh a state load asks for. Until then a block may still
// bring a copy of a write the state has replaced. Such a copy is known by two
// things: it carries one of the host's last writes before the load, and it
// arrives on a thread other than the one that loaded (the host's own thread
// writes through its controller, never as a queued copy). Anything else is a
// new write and is taken, whenever it comes.
//
// One of the last writes, not the last one: a host that takes a block's
// queue before it calls the block can deliver a copy of an older write after
// a newer one reached the controller, and the newer one's copy then follows,
// after the load. So each parameter keeps its last few distinct writes.
//
// The window in which copies may arrive opens with a load made while the host
// may process, and closes with the first block that begins after the host has
// handled the refresh (a block already under way then was queued before it),
// with the next load, or when the host stops processing.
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

    // The host has handled the refresh of its values asked for after the
    // loads counted in loadsBefore (taken before the refresh was sent): the
    // next block it begins carries its queue as rebuilt from them. A load
    // that ends meanwhile keeps its own window open.
    void refreshHandled (std::uint32_t loadsBefore);

    // An audio block's parameter pass, after the block's own writes; or the
    // end of a host call that brought writes and no audio.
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

    // Whether copies of replaced writes may still arrive.
    bool isOpen() const;

    // State loads completed so far.
    std::uint32_t loadsDone() const { return m_loads_done.load (std::memory_order_acquire); }

private:
    static constexpr std::int64_t notHandled = -1;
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
    // The pass count when the host had handled the refresh, or notHandled.
    std::atomic<std::int64_t> m_refreshed_at_pass { notHandled };
    // A load and the note that the host has handled a refresh exclude each
    // other (neither runs on the audio thread): the note checks that no load
    // has ended since the refresh was sent and marks the window in one step.
    std::mutex m_load_lock;
    // The audio thread's own: the pass count of the block that brought the
    // last write, and the loads done when that block's first write came.
    std::int64_t m_block_pass = notHandled;
    std::uint32_t m_block_loads = 0;
};
