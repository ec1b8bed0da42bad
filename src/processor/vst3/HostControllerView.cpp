#include "processor/vst3/HostControllerView.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>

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
thread_local double rateInSetUp = 0.0;
thread_local int setUpCalls = 0;
} // namespace

double rateBeingSetUp() noexcept
{
    return rateInSetUp;
}

bool isInsideProcessingSetUp() noexcept
{
    return setUpCalls > 0;
}

ProcessingSetUp::ProcessingSetUp (double rate) noexcept : previous (rateInSetUp)
{
    rateInSetUp = rate > 0.0 ? rate : 0.0;
    ++setUpCalls;
}

ProcessingSetUp::~ProcessingSetUp()
{
    rateInSetUp = previous;
    --setUpCalls;
}

bool isHostUiThread()
{
    // JUCE's own message thread is a juce::Thread; the host's thread, which
    // becomes JUCE's message thread once the host's run loop drives it, is
    // not.
    return juce::MessageManager::existsAndIsCurrentThread() && juce::Thread::getCurrentThread() == nullptr;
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
    : m_to_report (static_cast<size_t> (std::max (0, numHostParameters)), 0)
{
}

void HostControllers::add (juce::AudioProcessorListener* controller)
{
    const std::lock_guard<std::mutex> lock (m_lock);
    if (std::find (m_controllers.begin(), m_controllers.end(), controller) == m_controllers.end())
        m_controllers.push_back (controller);
}

void HostControllers::remove (juce::AudioProcessorListener* controller)
{
    const std::lock_guard<std::mutex> lock (m_lock);
    m_controllers.erase (std::remove (m_controllers.begin(), m_controllers.end(), controller), m_controllers.end());
}

void HostControllers::setValue (int hostIndex, float value)
{
    const std::lock_guard<std::mutex> lock (m_lock);
    for (auto* c : m_controllers)
        HostControllerView::setValue (c, hostIndex, value);
    if (hostIndex >= 0 && static_cast<size_t> (hostIndex) < m_to_report.size())
    {
        m_to_report[static_cast<size_t> (hostIndex)] = 1;
        m_report_any.store (true, std::memory_order_release);
    }
}

void HostControllers::reportOwnChanges (juce::AudioProcessor& processor,
                                        const std::vector<juce::AudioProcessorParameter*>& parameters) noexcept
{
    if (! hasOwnChangesToReport())
        return;
    // Tried, never waited for: the lock is held only to write the copies or
    // change the list, and while it is held the list's controllers are alive
    // (one leaves through remove, under it, before its host lets it go).
    std::unique_lock<std::mutex> lock (m_lock, std::try_to_lock);
    if (! lock.owns_lock())
        return;
    m_report_any.store (false, std::memory_order_relaxed);
    const size_t count = std::min (m_to_report.size(), parameters.size());
    for (size_t i = 0; i < count; ++i)
    {
        if (m_to_report[i] == 0)
            continue;
        m_to_report[i] = 0;
        // JUCE's controller hands a change it hears off its message thread to
        // the component, which reports it after this block's audio
        // (audioProcessorParameterChanged, then the block's
        // outputParameterChanges); its copy already holds the value.
        const float value = parameters[i]->getValue();
        for (auto* c : m_controllers)
            c->audioProcessorParameterChanged (&processor, static_cast<int> (i), value);
    }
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
