#include "engine/KV_Algorithm_GUI_Bridge.h"

namespace
{
static_assert (std::atomic_ref<double>::required_alignment <= alignof (double));

void storeRelaxed (double* dst, const double* src, arma::uword count) noexcept
{
    for (arma::uword i = 0; i < count; ++i)
        std::atomic_ref<double> (dst[i]).store (src[i], std::memory_order_relaxed);
}

void loadRelaxed (double* dst, double* src, arma::uword count) noexcept
{
    for (arma::uword i = 0; i < count; ++i)
        dst[i] = std::atomic_ref<double> (src[i]).load (std::memory_order_relaxed);
}

bool sameShape (const KV_Algorithm_GUI_Bridge::ColumnSet& a, const KV_Algorithm_GUI_Bridge::ColumnSet& b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t c = 0; c < a.size(); ++c)
        if (a[c].n_elem != b[c].n_elem)
            return false;
    return true;
}
} // namespace

KV_Algorithm_GUI_Bridge::KV_Algorithm_GUI_Bridge()
{
    for (auto& s : slotSequence)
        s.store (0, std::memory_order_relaxed);
}

bool KV_Algorithm_GUI_Bridge::hasShape (std::size_t numColumns, arma::uword length) const noexcept
{
    for (const auto& slot : slots)
    {
        if (slot.size() != numColumns)
            return false;
        for (const auto& column : slot)
            if (column.n_elem != length)
                return false;
    }
    return true;
}

void KV_Algorithm_GUI_Bridge::prepare (std::size_t numColumns, arma::uword length)
{
    if (hasShape (numColumns, length))
        return;

    for (auto& slot : slots)
    {
        slot.assign (numColumns, arma::Col<double>());
        for (auto& column : slot)
            column.zeros (length);
    }
}

bool KV_Algorithm_GUI_Bridge::pushData (const ColumnSet& columns) noexcept
{
    const int w = writeIndex;
    ColumnSet& slot = slots[w];
    if (! sameShape (slot, columns))
        return false;

    // Odd while writing; the fence keeps the data stores after the odd mark.
    const uint64_t push = ++pushCount;
    auto& sequence = slotSequence[w];
    sequence.store (2 * push - 1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    for (std::size_t c = 0; c < columns.size(); ++c)
        storeRelaxed (slot[c].memptr(), columns[c].memptr(), columns[c].n_elem);

    sequence.store (2 * push, std::memory_order_release);

    const int old = newestIndex.exchange (w);
    writeIndex = readableIndex.exchange (old);
    newData.store (true, std::memory_order_release);
    return true;
}

KV_Algorithm_GUI_Bridge::CopyResult KV_Algorithm_GUI_Bridge::copySlot (int index, ColumnSet& out)
{
    auto& sequence = slotSequence[index];
    const uint64_t before = sequence.load (std::memory_order_acquire);
    if (before == 0)
        return CopyResult::neverWritten;
    if ((before & 1u) != 0)
        return CopyResult::overlapped;
    // A slot's frames only get newer, and this one holds at least the frame
    // the flag readLatest took announced; a frame already delivered means that
    // one was too, and any later push has announced itself afresh.
    if (before / 2 <= lastReadPush)
        return CopyResult::alreadyRead;

    // The shape of a written slot is fixed while pushes run (see prepare).
    ColumnSet& slot = slots[index];
    if (! sameShape (out, slot))
    {
        out.resize (slot.size());
        for (std::size_t c = 0; c < slot.size(); ++c)
            out[c].set_size (slot[c].n_elem);
    }
    for (std::size_t c = 0; c < slot.size(); ++c)
        loadRelaxed (out[c].memptr(), slot[c].memptr(), slot[c].n_elem);

    // The data loads must not move past the second look at the sequence; the
    // acquire on the index orders that look after it (see readLatest).
    std::atomic_thread_fence (std::memory_order_acquire);
    if (readableIndex.load (std::memory_order_acquire) != index)
        return CopyResult::overlapped;
    if (sequence.load (std::memory_order_relaxed) != before)
        return CopyResult::overlapped;

    lastReadPush = before / 2;
    return CopyResult::whole;
}

// Why an accepted copy is the whole frame of the readable slot, and newer than
// the last one delivered. The writer alone moves the indices, so the order in
// which readableIndex takes its values is the order of the pushes. A slot r
// goes round a fixed cycle: push j writes it (sequence 2j - 1, then 2j) and
// makes it newest, push j + 1 makes it readable, push j + 2 makes it the write
// slot, and push j + 3 is the next to write it. Say the first sequence load in
// copySlot reads 2j.
//
// Whole: that load synchronises with push j's final store, so the copy sees
// push j's data or later stores. A later store into r follows a later push's
// odd mark and release fence; a copy that saw one makes, through the acquire
// fence, that odd mark visible to the second sequence load, which then differs
// from 2j.
//
// Readable: after the copy the index is loaded again, and only a value naming r
// passes. Such a value was stored by push i + 1 for some push i that wrote r
// (or is the initial one, older than any write of r). If i < j: push j - 1 took r out of the readable role before push j wrote it,
// so that exchange happens before the first sequence load, and the reload
// cannot see the older value. If i > j: push i's odd mark comes before the
// exchange the (acquire) reload reads, so the second sequence load sees it and
// the copy is refused. Hence i = j: the reload sees r made readable holding the
// very frame copied, never the newest slot nor one the writer has passed on
// since. A later reload never sees an older index value than an earlier one,
// so the accepted frames never go backwards either.
//
// Newer: the flag and the indices are separate atomics, so a tick may take the
// flag of a push whose frame the previous tick already copied. The push number
// in the sequence, compared with lastReadPush, turns that repeat into "nothing
// new".
bool KV_Algorithm_GUI_Bridge::readLatest (ColumnSet& out)
{
    // Taking the flag before the copy means a push that lands during the copy
    // announces itself for the next tick instead of going unnoticed.
    if (! newData.exchange (false, std::memory_order_acq_rel))
        return false;

    for (int attempt = 0; attempt < maxReadAttempts; ++attempt)
    {
        const int readable = readableIndex.load (std::memory_order_acquire);
        switch (copySlot (readable, out))
        {
            case CopyResult::whole:
                return true;
            case CopyResult::neverWritten:
            case CopyResult::alreadyRead:
                return false;
            case CopyResult::overlapped:
                break;
        }
    }

    // The writer kept overtaking this copy: leave the data announced. An
    // exchange rather than a store: it reads, and so synchronises with, the
    // flag of any push since this call took it, so the next tick sees that
    // push's indices.
    newData.exchange (true, std::memory_order_acq_rel);
    return false;
}
