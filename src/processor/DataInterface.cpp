/*
 * Hands numbered values from the audio side to the editor side and control values the other way.
 * Each slot has a request flag and a ready flag: asking clears ready and raises the request, and
 * serving claims the request before it stores the value and sets ready. Without a backend, the
 * editor side produces under the callback lock while audio is stopped; otherwise it raises
 * m_waiting and blocks on m_reply_event until produceData_Fast has run. With a backend, the same
 * flags are driven by messages: processRemoteDSPRequest builds the answer and getAsyncReply files
 * it into the slots.
 */
#include "processor/DataInterface.h"

namespace
{
// Bounds the retry loops, which sleep 1 ms between tries. requestDataSync runs two such loops in a
// row with a backend, so it can sleep for about 200 ms in total.
constexpr int maxTries = 100;
// Longer than a long block, short enough for the editor's thread.
constexpr int waitForPassMs = 250;
} // namespace

// A negative slot count becomes 0, which makes every slot number invalid. The callback lock is
// kept by reference, so it must outlive this object.
DataInterface::DataInterface (int numSlots, int, const juce::CriticalSection& callbackLock,
                              std::initializer_list<MeterInfo> meters, std::uint64_t maxMessageSize)
    : m_lock (callbackLock),
      m_values (static_cast<size_t> (juce::jmax (0, numSlots))),
      m_requests (new std::atomic<int>[static_cast<size_t> (juce::jmax (0, numSlots))]),
      m_ready (new std::atomic<bool>[static_cast<size_t> (juce::jmax (0, numSlots))]),
      m_max_size (maxMessageSize)
{
    for (int i = 0; i < getNumDataSlots(); ++i)
    {
        m_requests[static_cast<size_t> (i)].store (0);
        m_ready[static_cast<size_t> (i)].store (false);
    }
    // Meter indexes count the kept entries only: with kinds 0, 1, 0, index 1 names the third meter
    // of the list.
    for (auto& meter : meters)
        if (meter.kind == 0)
            m_meters.push_back (meter);
}

juce::String DataInterface::getOutputMeterName (unsigned int index)
{
    return index < m_meters.size() ? m_meters[index].name : juce::String();
}

juce::var DataInterface::produceData (int)
{
    return {};
}

void DataInterface::controlParamChanged (int, const juce::var&)
{
}

bool DataInterface::isDataReady (int slot) const
{
    return isValidSlot (slot) && m_ready[static_cast<size_t> (slot)].load();
}

bool DataInterface::isDataRequested (int slot) const
{
    return isValidSlot (slot) && m_requests[static_cast<size_t> (slot)].load() != 0;
}

const juce::var& DataInterface::getDataValue (int slot) const
{
    static const juce::var none;
    return isValidSlot (slot) ? m_values[static_cast<size_t> (slot)] : none;
}

bool DataInterface::claimRequest (int slot)
{
    // Only the thread that turns 1 into 0 serves the request. One raised again after the claim
    // sets the flag anew and is served separately. The index is not checked here, so callers pass
    // valid slots.
    int expected = 1;
    return m_requests[static_cast<size_t> (slot)].compare_exchange_strong (expected, 0);
}

void DataInterface::storeProduced (int slot, const juce::var& value)
{
    // A void result leaves the slot not ready although its request is already claimed;
    // requestDataSync reads that pair as "nothing was produced".
    if (value.isVoid())
        return;
    // The value goes in before the flag, so a reader that sees ready also sees the value.
    m_values[static_cast<size_t> (slot)] = value;
    m_ready[static_cast<size_t> (slot)].store (true);
}

//==============================================================================
// Local production

void DataInterface::requestDataAsync (int slot)
{
    if (! isValidSlot (slot))
        return;
    // Ready is cleared before the request is raised. The other way round, a producer could serve
    // the slot in between and have its ready flag wiped.
    m_ready[static_cast<size_t> (slot)].store (false);
    m_requests[static_cast<size_t> (slot)].exchange (1);
}

bool DataInterface::local_hasDataRequest() const
{
    for (int i = 0; i < getNumDataSlots(); ++i)
        if (m_requests[static_cast<size_t> (i)].load() != 0)
            return true;
    return false;
}

void DataInterface::local_produceData()
{
    for (int i = 0; i < getNumDataSlots(); ++i)
        if (claimRequest (i))
            storeProduced (i, produceData (i));
}

void DataInterface::produceData_Fast()
{
    // A request raised by requestDataAsync alone is not served here; it waits until someone calls
    // waitForAudioPass.
    if (! m_waiting.load())
        return;
    // A control value being written: this pass leaves it, and the request
    // with it, to the next.
    if (m_controls_pending.load (std::memory_order_acquire))
    {
        if (! m_pending_controls_lock.tryEnter())
            return;
        // Controls come before the slots, so the values produced below already reflect them.
        applyPendingControls();
        m_pending_controls_lock.exit();
    }
    // Lowered before the signal: once signalled, the editor side may start another wait at once,
    // and clearing the flag then would lose it.
    m_waiting.store (false);
    local_produceData();
    m_reply_event.signal();
}

// The caller also holds m_pending_controls_lock. Resetting the count leaves the values in the
// array, so an old one is released when setControlParam overwrites it, on the editor's side.
void DataInterface::applyPendingControls()
{
    for (int i = 0; i < m_num_pending_controls; ++i)
        controlParamChanged (m_pending_controls[i].index, m_pending_controls[i].value);
    m_num_pending_controls = 0;
    m_controls_pending.store (false, std::memory_order_release);
}

bool DataInterface::enterCallbackLockWhileStopped() const
{
    if (isAudioRunning() || ! m_lock.tryEnter())
        return false;
    // Prepared since the look: let go at once. Marked prepared after this
    // look, the preparation waits for this hold (it takes the lock once
    // itself) before the host may process: the audio side never waits for it.
    if (isAudioRunning())
    {
        m_lock.exit();
        return false;
    }
    return true;
}

bool DataInterface::waitForAudioPass()
{
    // Reset first: a pass may signal as soon as m_waiting is up, and a later reset would erase
    // that signal.
    m_reply_event.reset();
    m_waiting.store (true);
    // Not served in time (the host pauses): the request stays, and the pass
    // that comes serves it.
    return m_reply_event.wait (waitForPassMs);
}

//==============================================================================
// Editor side

bool DataInterface::flushAsyncRequests()
{
    // Clears ready for every slot, not just the requested ones; the stored values stay.
    for (int i = 0; i < getNumDataSlots(); ++i)
        m_ready[static_cast<size_t> (i)].store (false);

    auto* backend = getRemoteDSPBackend();
    if (backend == nullptr || ! local_hasDataRequest())
        return true;

    juce::Array<juce::var> slots;
    // Requests stay raised after sending, so a later flush lists them again. A repeated answer
    // finds no request to claim and is skipped, unless the slot was asked for anew.
    for (int i = 0; i < getNumDataSlots(); ++i)
        if (m_requests[static_cast<size_t> (i)].load() != 0)
            slots.add (i);
    return backend->sendRemoteMessage (tagRequest, juce::var (slots));
}

bool DataInterface::getAsyncReply()
{
    if (auto* backend = getRemoteDSPBackend())
    {
        // Takes at most one message. True means that something arrived, not that a particular slot
        // was filled.
        std::uint32_t tag = 0;
        juce::var data;
        if (! backend->receiveRemoteMessage (tag, data))
            return false;

        if (tag == tagReply && data.isArray())
        {
            const juce::ScopedLock sl (m_reply_lock);
            const auto* pairs = data.getArray();
            // Pairs lie flat: [2, a, 5, b] fills slots 2 and 5. A last item without a partner is
            // ignored.
            for (int i = 0; i + 1 < pairs->size(); i += 2)
            {
                const auto& slot = pairs->getReference (i);
                if (slot.isInt() && isValidSlot (static_cast<int> (slot)) && claimRequest (static_cast<int> (slot)))
                    storeProduced (static_cast<int> (slot), pairs->getReference (i + 1));
            }
        }
        return true;
    }

    if (! local_hasDataRequest())
        return true;

    if (enterCallbackLockWhileStopped())
    {
        local_produceData();
        m_lock.exit();
        return true;
    }
    return waitForAudioPass();
}

bool DataInterface::requestDataSync (int slot)
{
    if (! isValidSlot (slot))
        return false;

    if (getRemoteDSPBackend() == nullptr)
    {
        if (! enterCallbackLockWhileStopped())
        {
            requestDataAsync (slot);
            // The pass may have come and produced nothing, hence the second check.
            return waitForAudioPass() && isDataReady (slot);
        }
        // No request is raised on this path, and the lock covers only the production, not the
        // storing.
        const auto value = produceData (slot);
        m_lock.exit();
        if (value.isVoid())
            return false;
        storeProduced (slot, value);
        return true;
    }

    m_ready[static_cast<size_t> (slot)].store (false);
    m_requests[static_cast<size_t> (slot)].exchange (1);

    for (int tries = 0; ! flushAsyncRequests(); ++tries)
    {
        if (tries + 1 >= maxTries)
            return false;
        juce::Thread::sleep (1);
        getAsyncReply();
    }

    for (int tries = 0; tries < maxTries; ++tries)
    {
        // Another message (the answer to a control value, say) does not answer
        // this request: wait until the slot itself is filled.
        if (getAsyncReply() && isDataReady (slot))
            return true;
        if (! isDataRequested (slot))
            return false; // answered, but nothing was produced
        flushAsyncRequests();
        juce::Thread::sleep (1);
    }
    return false;
}

void DataInterface::setControlParam (int index, const juce::var& value)
{
    auto* backend = getRemoteDSPBackend();
    if (backend == nullptr)
    {
        {
            // Queued first, so that it never overtakes values still waiting
            // for the audio side.
            const juce::SpinLock::ScopedLockType sl (m_pending_controls_lock);
            // One entry per index: with 4 and 7 queued, a new value for 7 overwrites entry 1 and
            // the count stays 2, while one for 9 becomes entry 2 and the count 3.
            int n = 0;
            while (n < m_num_pending_controls && m_pending_controls[n].index != index)
                ++n;
            if (n == maxPendingControls)
                n = maxPendingControls - 1; // full: the newest replaces the last
            m_pending_controls[n].index = index;
            m_pending_controls[n].value = value;
            m_num_pending_controls = std::max (m_num_pending_controls, n + 1);
            m_controls_pending.store (true, std::memory_order_release);
        }
        // The spin lock has to be free by now: the audio pass only tries it and would leave
        // without signalling.
        if (enterCallbackLockWhileStopped())
        {
            {
                const juce::SpinLock::ScopedLockType sl (m_pending_controls_lock);
                applyPendingControls();
            }
            m_lock.exit();
            return;
        }
        // After a time-out the value stays queued and m_waiting stays up, so the next pass applies
        // it.
        waitForAudioPass();
        return;
    }

    juce::Array<juce::var> message { juce::var (index), value };
    for (int tries = 0; tries < maxTries; ++tries)
    {
        if (backend->sendRemoteMessage (tagControl, juce::var (message)))
            return;
        juce::Thread::sleep (1);
        getAsyncReply();
    }
}

//==============================================================================
// Processing side

bool DataInterface::processRemoteDSPRequest (std::uint32_t& tag, juce::var& data)
{
    // Tag and data carry the result too: true with tag 0 means handled with nothing to send back,
    // true with tagReply means data holds the answer. On false both are unchanged.
    if (tag == tagControl)
    {
        const auto* items = data.getArray();
        if (items == nullptr || items->size() != 2 || ! items->getReference (0).isInt())
            return false;
        controlParamChanged (static_cast<int> (items->getReference (0)), items->getReference (1));
        tag = 0;
        data = juce::var();
        return true;
    }

    if (tag == tagRequest)
    {
        const auto* items = data.getArray();
        if (items == nullptr)
            return false;
        // A request for [0, 2] becomes [0, v0, 2, v2]. Void results are included, so that the
        // asking side can claim the request and stop waiting.
        juce::Array<juce::var> reply;
        for (const auto& item : *items)
        {
            if (! item.isInt())
                continue;
            const int slot = static_cast<int> (item);
            reply.add (slot);
            reply.add (produceData (slot));
        }
        tag = tagReply;
        data = juce::var (reply);
        return true;
    }

    return false;
}
