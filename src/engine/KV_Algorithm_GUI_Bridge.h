#pragma once

#include <armadillo>

#include <atomic>
#include <cstdint>
#include <vector>

// Hands the analyser curves from the audio thread to the editor: a triple
// buffer without a lock. The writer (the algorithm instance the bridge is
// linked to) never waits and, once the slots have their storage, never
// allocates; the reader (the editor's timer) never blocks the writer.
//
// After push k the readable slot holds push k - 1, and only the readable
// slot's frame is delivered, never the newest. A reader that is slow enough (a
// host rendering faster than real time with the editor open) can still find
// the writer in the slot it picked: two pushes after the reader took the
// readable index, that slot is being rewritten, and once the second push is
// done it is the newest slot, whole but holding a frame later than the one the
// next reads will find readable.
//
// Each slot therefore carries a sequence number: twice the number of the push
// whose frame it holds, one less while the writer fills it. The reader accepts
// a copy only when the sequence is even and unchanged across the copy (no push
// wrote into it) and the slot is still the readable one after the copy (it
// did not hand over a frame that had already moved on); otherwise it retries
// with the then readable slot, or gives up for this tick. The push number lets
// it refuse a frame it already delivered, so each accepted copy is whole and
// newer than the one before. The comment on readLatest in the source explains
// why these checks suffice.
//
// The slot contents are read and written through relaxed atomic accesses, so
// the race the sequence number detects is not undefined behaviour.
class KV_Algorithm_GUI_Bridge
{
public:
    using ColumnSet = std::vector<arma::Col<double>>;

    KV_Algorithm_GUI_Bridge();

    KV_Algorithm_GUI_Bridge (const KV_Algorithm_GUI_Bridge&) = delete;
    KV_Algorithm_GUI_Bridge& operator= (const KV_Algorithm_GUI_Bridge&) = delete;

    // Gives all three slots numColumns zeroed columns of `length` values.
    // Allocates only when the shape differs from the current one; that happens
    // once, when the first algorithm links the bridge during set-up, before any
    // reader can exist. A slot never changes shape while pushes run.
    void prepare (std::size_t numColumns, arma::uword length);
    bool hasShape (std::size_t numColumns, arma::uword length) const noexcept;

    // Writer side, audio thread. A column set whose shape differs from the
    // slots' is not pushed (returns false): reshaping here could free memory
    // under a reader, and would allocate.
    bool pushData (const ColumnSet& columns) noexcept;

    // Reader side, message thread. When the readable slot holds a frame newer
    // than the last one delivered, copies it into out (resized only when its
    // shape differs) and returns true. Returns false when there is nothing new,
    // when the readable slot was never written (the very first push of a fresh
    // bridge makes such a slot readable), or when every attempt overlapped a
    // push that wrote the slot being copied or moved it out of the readable
    // role; in the last case the data stays announced, so the next tick tries
    // again.
    bool readLatest (ColumnSet& out);

    void setAttached (bool attached) noexcept { guiAttached.store (attached, std::memory_order_relaxed); }
    bool isAttached() const noexcept { return guiAttached.load (std::memory_order_relaxed); }

    static constexpr int numSlots = 3;
    static constexpr int maxReadAttempts = 4;

    ColumnSet slots[numSlots];
    std::atomic<int> newestIndex { 0 };
    std::atomic<int> readableIndex { 1 };
    int writeIndex = 2; // writer only
    uint64_t pushCount = 0; // writer only: pushes so far, the first is push 1
    uint64_t lastReadPush = 0; // reader only: the push whose frame readLatest last delivered
    std::atomic<bool> newData { false };
    std::atomic<bool> guiAttached { false };
    // Per slot: 2n when whole with the frame of push n, 2n - 1 while push n
    // writes it, 0 before the first write.
    std::atomic<uint64_t> slotSequence[numSlots];

    static_assert (std::atomic<int>::is_always_lock_free, "the bridge must not take a lock");
    static_assert (std::atomic<bool>::is_always_lock_free, "the bridge must not take a lock");
    static_assert (std::atomic<uint64_t>::is_always_lock_free, "the bridge must not take a lock");

private:
    enum class CopyResult
    {
        whole,
        neverWritten,
        alreadyRead,
        overlapped
    };

    CopyResult copySlot (int slot, ColumnSet& out);
};
