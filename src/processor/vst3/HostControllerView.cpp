/*
 * Keeps each registered edit controller's copy of the parameter values in step with the plug-in,
 * and tracks per parameter what the host holds and what it has still to learn. A change of the
 * plug-in's own is written into the copies and flagged. The next audio block moves flagged values
 * into the host's output and marks them in flight, and the start of the block after that clears
 * the mark. Host writes, host reads and told edits meanwhile update the same per-parameter
 * entries, which decide whether a value coming from the host is a real write or an old one.
 * Requests to re-read and owed gesture ends take a separate path, delivered from the host's UI
 * thread.
 */
#include "processor/vst3/HostControllerView.h"
#include "processor/vst3/InsideHostCall.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <algorithm>

namespace
{
// A cast across to a sibling base, resolved at run time: a listener that is no edit controller, or
// a null one, gives null, so callers test the result.
Steinberg::Vst::IEditController* controllerOf (juce::AudioProcessorListener* listener)
{
    static_assert (JUCE_VERSION == 0x70005, "JUCE update: re-check that the VST3 client's edit controller is a processor listener, lists the processor's parameters first and in their order");
    return dynamic_cast<Steinberg::Vst::IEditController*> (listener);
}

HostControllerView::Edge* edgeOf (juce::AudioProcessorListener* listener)
{
    return dynamic_cast<HostControllerView::Edge*> (listener);
}

// JUCE's controller lists the processor's parameters first, in the
// processor's order.
bool infoOf (Steinberg::Vst::IEditController* controller, int hostIndex, Steinberg::Vst::ParameterInfo& info)
{
    // The tests run left to right, so the controller is asked for details only of an index it
    // lists. On failure before that call, info keeps what the caller put in it.
    return controller != nullptr && hostIndex >= 0 && hostIndex < controller->getParameterCount()
           && controller->getParameterInfo (hostIndex, info) == Steinberg::kResultOk;
}

void setCopy (juce::AudioProcessorListener* listener, Steinberg::Vst::ParamID id, double value)
{
    // A controller without an Edge is passed over and its copy stays as it was.
    if (auto* edge = edgeOf (listener))
        edge->writeCopy (id, value);
}
} // namespace

namespace HostControllerView
{
namespace
{
// A count rather than a flag, so that an inner scope ending on a thread does not end the outer
// one. Being per thread, it leaves other threads' answers alone.
thread_local int setUpCalls = 0;
} // namespace

bool isInsideProcessingSetUp() noexcept
{
    return setUpCalls > 0;
}

ProcessingSetUp::ProcessingSetUp() noexcept
{
    ++setUpCalls;
}

ProcessingSetUp::~ProcessingSetUp()
{
    --setUpCalls;
}

bool isHostUiThread()
{
    // JUCE's own message thread is a juce::Thread; the host's thread, which
    // becomes JUCE's message thread once the host's run loop drives it, is
    // not.
    return juce::MessageManager::existsAndIsCurrentThread() && juce::Thread::getCurrentThread() == nullptr;
}

bool mayCallHostOnThisThread()
{
    // The thread test comes first, so the thread-local count is not touched from here on a thread
    // that fails it.
    return isHostUiThread() && ! isInsideProcessingSetUp() && ! InsideHostCall::isMarked();
}

bool isController (juce::AudioProcessorListener* listener)
{
    return controllerOf (listener) != nullptr;
}

void retain (juce::AudioProcessorListener* listener)
{
    if (auto* controller = controllerOf (listener))
        controller->addRef();
}

void release (juce::AudioProcessorListener* listener)
{
    if (auto* controller = controllerOf (listener))
        controller->release();
}

void onHostRead (juce::AudioProcessorListener* listener, std::function<void (std::uint32_t, double)> fn)
{
    // An empty fn clears the hook, since the controller tests hostRead before it calls it.
    if (auto* edge = edgeOf (listener))
        edge->hostRead = std::move (fn);
}

void setValue (juce::AudioProcessorListener* listener, int hostIndex, float value)
{
    auto* controller = controllerOf (listener);
    if (Steinberg::Vst::ParameterInfo info {}; infoOf (controller, hostIndex, info))
        setCopy (listener, info.id, static_cast<double> (value));
}

void setProgram (juce::AudioProcessorListener* listener, int program)
{
    auto* controller = controllerOf (listener);
    if (controller == nullptr)
        return;
    // The first parameter flagged as a program change that has steps is taken, and the search ends
    // there. A controller with none is left unchanged.
    for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Steinberg::Vst::ParameterInfo info {};
        if (controller->getParameterInfo (i, info) == Steinberg::kResultOk
            && (info.flags & Steinberg::Vst::ParameterInfo::kIsProgramChange) != 0 && info.stepCount > 0)
        {
            // Program indices become normalised values: with a stepCount of 4, program 3 is
            // written as 0.75. The stepCount test above keeps the divisor from being zero.
            setCopy (listener, info.id, static_cast<double> (program) / static_cast<double> (info.stepCount));
            return;
        }
    }
}
} // namespace HostControllerView

//==============================================================================
HostControllers::HostControllers (int numHostParameters)
    : m_ids (static_cast<size_t> (std::max (0, numHostParameters)), 0),
      m_entries (static_cast<size_t> (std::max (0, numHostParameters)))
{
}

void HostControllers::add (juce::AudioProcessorListener* controller)
{
    const std::lock_guard<std::mutex> lock (m_lock);
    // A controller added twice is listed once, so it gets each value once.
    if (std::find (m_controllers.begin(), m_controllers.end(), controller) == m_controllers.end())
        m_controllers.push_back (controller);
}

void HostControllers::remove (juce::AudioProcessorListener* controller)
{
    const std::lock_guard<std::mutex> lock (m_lock);
    m_controllers.erase (std::remove (m_controllers.begin(), m_controllers.end(), controller), m_controllers.end());
}

// Needs m_lock held, which is why the relaxed load below is enough: the flag is set under the same
// lock. If no controller can list every parameter yet, nothing is published and a later call tries
// again.
void HostControllers::learnIds()
{
    // JUCE's controller lists its parameters only after it has joined the
    // processor, so they are read at the first value to report or read,
    // off the audio thread.
    if (m_ids_known.load (std::memory_order_relaxed))
        return;
    for (auto* listener : m_controllers)
    {
        auto* c = controllerOf (listener);
        // One failure ends the inner loop. With three parameters and a controller that lists two,
        // m_ids[2] becomes 0 and all becomes false; the next controller then starts again from
        // index 0, overwriting the partial list.
        bool all = c != nullptr;
        for (size_t i = 0; all && i < m_ids.size(); ++i)
        {
            Steinberg::Vst::ParameterInfo info {};
            all = infoOf (c, static_cast<int> (i), info);
            m_ids[i] = info.id;
        }
        if (all)
        {
            // Stored after the last id is written: the release pairs with the acquire loads
            // elsewhere, so a thread that sees true also sees the whole list.
            m_ids_known.store (true, std::memory_order_release);
            return;
        }
    }
}

int HostControllers::hostIndexOf (std::uint32_t id) const noexcept
{
    // Unpublished ids and an unknown id both give -1, which isIndex rejects.
    if (! m_ids_known.load (std::memory_order_acquire))
        return -1;
    const auto it = std::find (m_ids.begin(), m_ids.end(), id);
    return it != m_ids.end() ? static_cast<int> (it - m_ids.begin()) : -1;
}

void HostControllers::setValue (int hostIndex, float value)
{
    {
        const std::lock_guard<std::mutex> lock (m_lock);
        learnIds();
        for (auto* c : m_controllers)
            HostControllerView::setValue (c, hostIndex, value);
    }
    if (isIndex (hostIndex))
    {
        // The entry is marked before the summary flag. A report takes the summary first and then
        // scans, so in the other order a scan between the two stores could miss the entry and
        // leave it waiting with the summary down.
        m_entries[static_cast<size_t> (hostIndex)].toReport.store (true, std::memory_order_release);
        m_report_any.store (true, std::memory_order_release);
    }
}

bool HostControllers::isStaleCopy (int hostIndex, float value) const noexcept
{
    if (! isIndex (hostIndex))
        return false;
    const auto& e = m_entries[static_cast<size_t> (hostIndex)];
    // Say the host holds 0.2 and the plug-in changes the value to 0.7: toReport is up and held is
    // still 0.2. A 0.2 from the host is then its old copy, while 0.5 is a write.
    return e.toReport.load (std::memory_order_acquire) && e.heldKnown.load (std::memory_order_acquire)
           && e.held.load (std::memory_order_acquire) == value;
}

bool HostControllers::hostWrote (int hostIndex, float value) noexcept
{
    if (! isIndex (hostIndex))
        return false;
    auto& e = m_entries[static_cast<size_t> (hostIndex)];
    // If 0.7 is in flight and the host writes 0.4, held stays 0.7 and the entry is flagged again.
    // The next report sends what the plug-in holds by then.
    if (e.inFlight.load (std::memory_order_acquire) != none)
    {
        // The host takes the value it was told after this: it holds that,
        // and learns the write from the next block.
        const bool pending = e.toReport.exchange (true, std::memory_order_acq_rel);
        m_report_any.store (true, std::memory_order_release);
        return pending;
    }
    e.held.store (value, std::memory_order_release);
    e.heldKnown.store (true, std::memory_order_release);
    // Clears the flag and answers its earlier state in one step. The summary flag may stay up,
    // which costs the next report one scan that finds nothing.
    return e.toReport.exchange (false, std::memory_order_acq_rel);
}

void HostControllers::editToTell (int hostIndex) noexcept
{
    if (! isIndex (hostIndex))
        return;
    // held is not touched, so until hostTold the earlier value still counts as the host's stale
    // copy. If hostTold never follows, the next block's report carries the edit.
    m_entries[static_cast<size_t> (hostIndex)].toReport.store (true, std::memory_order_release);
    m_report_any.store (true, std::memory_order_release);
}

void HostControllers::hostTold (int hostIndex, float value) noexcept
{
    if (! isIndex (hostIndex))
        return;
    auto& e = m_entries[static_cast<size_t> (hostIndex)];
    // Only a reported value blocks the update. After an earlier edit (told), the code goes on and
    // the newer edit replaces held.
    if (e.inFlight.load (std::memory_order_acquire) == reported)
    {
        // The host takes the block's output after this edit: it holds what
        // was reported, and learns the edit from the next block.
        e.toReport.store (true, std::memory_order_release);
        m_report_any.store (true, std::memory_order_release);
        return;
    }
    // Edits reach the host in the order they were told: the last is what it
    // ends up holding.
    e.held.store (value, std::memory_order_release);
    e.heldKnown.store (true, std::memory_order_release);
    e.toReport.store (false, std::memory_order_release);
    e.inFlight.store (told, std::memory_order_release);
    m_in_flight_any.store (true, std::memory_order_release);
}

void HostControllers::hostRead (std::uint32_t id, double value)
{
    // The lock is taken only while the ids are unknown, and learnIds tests again under it. If they
    // still cannot be learnt, the read is ignored.
    if (! m_ids_known.load (std::memory_order_acquire))
    {
        const std::lock_guard<std::mutex> lock (m_lock);
        learnIds();
    }
    const int hostIndex = hostIndexOf (id);
    if (! isIndex (hostIndex))
        return;
    auto& e = m_entries[static_cast<size_t> (hostIndex)];
    // A value in flight replaces what the host read.
    if (e.inFlight.load (std::memory_order_acquire) != none)
        return;
    // Narrowed to float because isStaleCopy compares for exact equality: a float widened to double
    // and cast back is the same float.
    e.held.store (static_cast<float> (value), std::memory_order_release);
    e.heldKnown.store (true, std::memory_order_release);
}

void HostControllers::restoreCopy (int hostIndex, float value) noexcept
{
    // When the lock is free only the copies change; the entry's flags and held value stay as they
    // are.
    std::unique_lock<std::mutex> lock (m_lock, std::try_to_lock);
    if (! lock.owns_lock())
    {
        if (isIndex (hostIndex))
        {
            m_entries[static_cast<size_t> (hostIndex)].toReport.store (true, std::memory_order_release);
            m_report_any.store (true, std::memory_order_release);
        }
        return;
    }
    for (auto* c : m_controllers)
        HostControllerView::setValue (c, hostIndex, value);
}

void HostControllers::reportOwnChanges (Steinberg::Vst::IParameterChanges& output, const Values& values) noexcept
{
    // The ids are tested first, so while they are unknown the summary flag is not consumed and the
    // changes keep waiting.
    if (! m_ids_known.load (std::memory_order_acquire) || ! m_report_any.exchange (false, std::memory_order_acq_rel))
        return;
    bool left = false, anyReported = false;
    for (size_t i = 0; i < m_entries.size(); ++i)
    {
        auto& e = m_entries[i];
        if (! e.toReport.load (std::memory_order_acquire))
            continue;
        const float value = values.valueAt (static_cast<int> (i));
        Steinberg::int32 queueIndex = 0, pointIndex = 0;
        auto* queue = output.addParameterData (m_ids[i], queueIndex);
        if (queue != nullptr && queue->addPoint (0, static_cast<Steinberg::Vst::ParamValue> (value), pointIndex) == Steinberg::kResultOk)
        {
            e.toReport.store (false, std::memory_order_release);
            e.held.store (value, std::memory_order_release);
            e.heldKnown.store (true, std::memory_order_release);
            e.inFlight.store (InFlight::reported, std::memory_order_release);
            anyReported = true;
        }
        else
        {
            // The host's output is full: the value goes with a later block.
            left = true;
        }
    }
    // The exchange at the top took the summary flag down. If parameters 2 and 5 wait and the
    // output takes only 2, entry 5 keeps its own flag, and raising the summary again lets the next
    // block find it.
    if (left)
        m_report_any.store (true, std::memory_order_release);
    if (anyReported)
        m_in_flight_any.store (true, std::memory_order_release);
}

void HostControllers::noOutputToReportTo() noexcept
{
    if (! m_report_any.exchange (false, std::memory_order_acq_rel))
        return;
    // With every toReport down, isStaleCopy answers false for each parameter; what is known of the
    // host's values is kept.
    for (auto& e : m_entries)
        e.toReport.store (false, std::memory_order_release);
}

void HostControllers::outputTaken() noexcept
{
    // Has to run before the block's own report, or it would wipe the marks that report has just
    // set. The held values stay.
    if (! m_in_flight_any.exchange (false, std::memory_order_acq_rel))
        return;
    for (auto& e : m_entries)
        e.inFlight.store (none, std::memory_order_release);
}

void HostControllers::setProgram (int program)
{
    const std::lock_guard<std::mutex> lock (m_lock);
    for (auto* c : m_controllers)
        HostControllerView::setProgram (c, program);
}

void HostControllers::deliver()
{
    if (! HostControllerView::isHostUiThread())
        return;

    // Each controller kept alive across its calls, which go out with no lock
    // of the plug-in's held.
    std::vector<juce::AudioProcessorListener*> controllers;
    {
        const std::lock_guard<std::mutex> lock (m_lock);
        // Without an owed call or a wanted re-read, the tick ends here with no reference taken.
        const bool owed = std::any_of (m_controllers.begin(), m_controllers.end(), [] (auto* c) {
            auto* edge = edgeOf (c);
            return edge != nullptr && edge->owesHost();
        });
        if (! owed && ! isRereadWanted())
            return;
        // The list is copied because the calls below run without m_lock: a host that answers by
        // reading a value or removing a controller may come back on this thread into code that
        // takes it, and std::mutex cannot be locked twice by one thread.
        controllers = m_controllers;
        for (auto* c : controllers)
            HostControllerView::retain (c);
    }
    // What changes from here on asks again.
    const bool reread = m_wanted.exchange (false, std::memory_order_acq_rel);
    for (auto* c : controllers)
    {
        if (auto* edge = edgeOf (c))
        {
            // Owed gesture ends go out before the request to re-read.
            edge->payHost();
            if (reread)
                edge->askHostToReread();
        }
        // Balances the retain above for each listed controller, with or without an Edge.
        HostControllerView::release (c);
    }
}
