#include "processor/vst3/StaleHostCopies.h"

StaleHostCopies::StaleHostCopies (std::size_t parameterCount, std::int64_t firstPass)
    : m_count (parameterCount),
      m_last_writes (new std::atomic<float>[parameterCount * kept]),
      m_writes_before_load (new std::atomic<float>[parameterCount * kept]),
      m_passes (firstPass),
      m_calls (firstPass),
      m_passed_call (firstPass),
      m_call_at_load (firstPass)
{
    for (std::size_t i = 0; i < m_count * kept; ++i)
    {
        m_last_writes[i].store (noWrite);
        m_writes_before_load[i].store (noWrite);
    }
}

void StaleHostCopies::noteHostWrite (std::size_t index, float hostValue)
{
    if (index >= m_count)
        return;
    // Moved to the front; the oldest drops out when the value is new. Two
    // threads writing one parameter at once can lose one of the two, which
    // only makes a copy less likely to be recognised.
    auto* writes = &m_last_writes[index * kept];
    std::size_t at = kept - 1;
    for (std::size_t k = 0; k + 1 < kept; ++k)
        if (writes[k].load (std::memory_order_relaxed) == hostValue)
            at = k;
    for (; at > 0; --at)
        writes[at].store (writes[at - 1].load (std::memory_order_relaxed), std::memory_order_relaxed);
    writes[0].store (hostValue, std::memory_order_relaxed);
}

void StaleHostCopies::stateLoaded (bool prepared)
{
    const std::lock_guard<std::mutex> lock (m_load_lock);
    for (std::size_t i = 0; i < m_count * kept; ++i)
        m_writes_before_load[i].store (m_last_writes[i].load (std::memory_order_relaxed), std::memory_order_relaxed);
    m_load_thread.store (std::this_thread::get_id(), std::memory_order_relaxed);
    m_call_at_load.store (m_calls.load (std::memory_order_acquire), std::memory_order_relaxed);
    m_open.store (prepared, std::memory_order_release);
    m_loads_done.fetch_add (1, std::memory_order_acq_rel);
}

void StaleHostCopies::callBegins()
{
    m_calls_told.store (true, std::memory_order_relaxed);
    m_calls.fetch_add (1, std::memory_order_acq_rel);
}

void StaleHostCopies::blockPassed()
{
    if (! m_calls_told.load (std::memory_order_relaxed))
        m_calls.fetch_add (1, std::memory_order_acq_rel);
    m_passed_call.store (m_calls.load (std::memory_order_acquire), std::memory_order_release);
    m_passes.fetch_add (1, std::memory_order_acq_rel);
}

bool StaleHostCopies::isInABlockBegunBeforeALoad()
{
    // A block's writes all come before its pass ends, which counts it.
    const auto pass = m_passes.load (std::memory_order_acquire);
    const auto loads = m_loads_done.load (std::memory_order_acquire);
    if (pass != m_block_pass)
    {
        m_block_pass = pass;
        m_block_loads = loads;
        return false;
    }
    // Only while copies may still arrive.
    return loads != m_block_loads && isOpen();
}

bool StaleHostCopies::isOpen() const
{
    // The call under way when the load ended took its queue before the load;
    // the next one brings what the host queued before the load that the call
    // under way had not taken. Writes after that one's pass belong to a queue
    // made after the load.
    return m_open.load (std::memory_order_acquire)
           && m_passed_call.load (std::memory_order_acquire) <= m_call_at_load.load (std::memory_order_relaxed);
}

void StaleHostCopies::close()
{
    m_open.store (false, std::memory_order_release);
}

bool StaleHostCopies::isStaleCopy (std::size_t index, float hostValue) const
{
    if (! isOpen() || index >= m_count || std::this_thread::get_id() == m_load_thread.load (std::memory_order_relaxed))
        return false;
    for (std::size_t k = 0; k < kept; ++k)
        if (const float before = m_writes_before_load[index * kept + k].load (std::memory_order_relaxed);
            before != noWrite && hostValue == before)
            return true;
    return false;
}
