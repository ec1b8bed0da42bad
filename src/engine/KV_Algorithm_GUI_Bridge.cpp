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
    auto& sequence = slotSequence[w];
    const uint64_t before = sequence.load (std::memory_order_relaxed);
    sequence.store (before + 1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    for (std::size_t c = 0; c < columns.size(); ++c)
        storeRelaxed (slot[c].memptr(), columns[c].memptr(), columns[c].n_elem);

    sequence.store (before + 2, std::memory_order_release);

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

    // The data loads must not move past the second look at the sequence.
    std::atomic_thread_fence (std::memory_order_acquire);
    return sequence.load (std::memory_order_relaxed) == before ? CopyResult::whole : CopyResult::overlapped;
}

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
                return false;
            case CopyResult::overlapped:
                break;
        }
    }

    // The writer kept overtaking this copy: leave the data announced.
    newData.store (true, std::memory_order_release);
    return false;
}
