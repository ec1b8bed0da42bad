#include "processor/vst3/HostControllerView.h"
#include "processor/vst3/InsideHostCall.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <algorithm>

namespace
{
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
    return controller != nullptr && hostIndex >= 0 && hostIndex < controller->getParameterCount()
           && controller->getParameterInfo (hostIndex, info) == Steinberg::kResultOk;
}

void setCopy (juce::AudioProcessorListener* listener, Steinberg::Vst::ParamID id, double value)
{
    if (auto* edge = edgeOf (listener))
        edge->writeCopy (id, value);
}
} // namespace

namespace HostControllerView
{
namespace
{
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

void onHostReadEveryValue (juce::AudioProcessorListener* listener, std::function<void()> fn)
{
    if (auto* edge = edgeOf (listener))
        edge->hostReadEveryValue = std::move (fn);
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
    for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Steinberg::Vst::ParameterInfo info {};
        if (controller->getParameterInfo (i, info) == Steinberg::kResultOk
            && (info.flags & Steinberg::Vst::ParameterInfo::kIsProgramChange) != 0 && info.stepCount > 0)
        {
            setCopy (listener, info.id, static_cast<double> (program) / static_cast<double> (info.stepCount));
            return;
        }
    }
}
} // namespace HostControllerView

//==============================================================================
HostControllers::HostControllers (int numHostParameters)
    : m_ids (static_cast<size_t> (std::max (0, numHostParameters)), 0),
      m_held (static_cast<size_t> (std::max (0, numHostParameters)), 0.0f),
      m_held_known (static_cast<size_t> (std::max (0, numHostParameters)), 0),
      m_to_report (static_cast<size_t> (std::max (0, numHostParameters)), 0)
{
}

void HostControllers::add (juce::AudioProcessorListener* controller, const std::vector<float>& values)
{
    const std::lock_guard<std::mutex> lock (m_lock);
    if (std::find (m_controllers.begin(), m_controllers.end(), controller) != m_controllers.end())
        return;
    m_controllers.push_back (controller);

    // What the host reads as it connects the controller.
    for (size_t i = 0; i < m_held.size() && i < values.size(); ++i)
    {
        m_held[i] = values[i];
        m_held_known[i] = 1;
    }
}

void HostControllers::remove (juce::AudioProcessorListener* controller)
{
    const std::lock_guard<std::mutex> lock (m_lock);
    m_controllers.erase (std::remove (m_controllers.begin(), m_controllers.end(), controller), m_controllers.end());
}

void HostControllers::learnIds()
{
    // JUCE's controller lists its parameters only after it has joined the
    // processor, so they are read at the first value to report, off the
    // audio thread.
    if (m_ids_known.load (std::memory_order_relaxed))
        return;
    for (auto* listener : m_controllers)
    {
        auto* c = controllerOf (listener);
        bool all = c != nullptr;
        for (size_t i = 0; all && i < m_ids.size(); ++i)
        {
            Steinberg::Vst::ParameterInfo info {};
            all = infoOf (c, static_cast<int> (i), info);
            m_ids[i] = info.id;
        }
        if (all)
        {
            m_ids_known.store (true, std::memory_order_release);
            return;
        }
    }
}

void HostControllers::setValue (int hostIndex, float value)
{
    {
        const std::lock_guard<std::mutex> lock (m_lock);
        learnIds();
        for (auto* c : m_controllers)
            HostControllerView::setValue (c, hostIndex, value);
    }
    if (hostIndex >= 0 && static_cast<size_t> (hostIndex) < m_to_report.size())
    {
        m_to_report[static_cast<size_t> (hostIndex)] = 1;
        m_report_any.store (true, std::memory_order_release);
    }
}

bool HostControllers::isStaleCopy (int hostIndex, float value) const noexcept
{
    if (hostIndex < 0 || static_cast<size_t> (hostIndex) >= m_to_report.size())
        return false;
    const auto i = static_cast<size_t> (hostIndex);
    return m_to_report[i] != 0 && m_held_known[i] != 0 && m_held[i] == value;
}

void HostControllers::hostHolds (int hostIndex, float value) noexcept
{
    if (hostIndex < 0 || static_cast<size_t> (hostIndex) >= m_to_report.size())
        return;
    const auto i = static_cast<size_t> (hostIndex);
    m_held[i] = value;
    m_held_known[i] = 1;
    m_to_report[i] = 0;
}

void HostControllers::restoreCopy (int hostIndex, float value) noexcept
{
    std::unique_lock<std::mutex> lock (m_lock, std::try_to_lock);
    if (! lock.owns_lock())
        return;
    for (auto* c : m_controllers)
        HostControllerView::setValue (c, hostIndex, value);
}

void HostControllers::reportOwnChanges (Steinberg::Vst::IParameterChanges& output,
                                        const std::vector<juce::AudioProcessorParameter*>& parameters) noexcept
{
    if (! hasOwnChangesToReport() || ! m_ids_known.load (std::memory_order_acquire))
        return;
    bool left = false;
    const size_t count = std::min (m_to_report.size(), parameters.size());
    for (size_t i = 0; i < count; ++i)
    {
        if (m_to_report[i] == 0)
            continue;
        const float value = parameters[i]->getValue();
        Steinberg::int32 queueIndex = 0, pointIndex = 0;
        auto* queue = output.addParameterData (m_ids[i], queueIndex);
        if (queue != nullptr && queue->addPoint (0, static_cast<Steinberg::Vst::ParamValue> (value), pointIndex) == Steinberg::kResultOk)
        {
            m_to_report[i] = 0;
            m_held[i] = value;
            m_held_known[i] = 1;
        }
        else
        {
            // The host's output is full: the value goes with a later block.
            left = true;
        }
    }
    m_report_any.store (left, std::memory_order_release);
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
        const bool owed = std::any_of (m_controllers.begin(), m_controllers.end(), [] (auto* c) {
            auto* edge = edgeOf (c);
            return edge != nullptr && edge->owesHost();
        });
        if (! owed && ! isRereadWanted())
            return;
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
            edge->payHost();
            if (reread)
                edge->askHostToReread();
        }
        HostControllerView::release (c);
    }
}
