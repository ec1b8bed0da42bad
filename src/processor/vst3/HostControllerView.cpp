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

// Set once, as the plug-in's VST3 entry runs, before any controller exists.
HostControllerView::Access hostAccess;

// JUCE's controller lists the processor's parameters first, in the
// processor's order.
bool infoOf (Steinberg::Vst::IEditController* controller, int hostIndex, Steinberg::Vst::ParameterInfo& info)
{
    return controller != nullptr && hostIndex >= 0 && hostIndex < controller->getParameterCount()
           && controller->getParameterInfo (hostIndex, info) == Steinberg::kResultOk;
}

void setCopy (juce::AudioProcessorListener* listener, Steinberg::Vst::IEditController* controller, Steinberg::Vst::ParamID id, double value)
{
    if (hostAccess.setCopy == nullptr || ! hostAccess.setCopy (listener, id, value))
        controller->setParamNormalized (id, value);
}
} // namespace

namespace HostControllerView
{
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
        setCopy (listener, controller, info.id, static_cast<double> (value));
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
            setCopy (listener, controller, info.id, static_cast<double> (program) / static_cast<double> (info.stepCount));
            return;
        }
    }
}

void setAccess (const Access& newAccess)
{
    hostAccess = newAccess;
}

void* acquireHandler (juce::AudioProcessorListener* listener)
{
    return hostAccess.acquireHandler != nullptr ? hostAccess.acquireHandler (listener) : nullptr;
}

void askToReread (void* handlerObject)
{
    if (auto* handler = static_cast<Steinberg::Vst::IComponentHandler*> (handlerObject))
    {
        handler->restartComponent (Steinberg::Vst::kParamValuesChanged);
        handler->release();
    }
}
} // namespace HostControllerView

//==============================================================================
namespace
{
// Every live set of controllers, for the host's setComponentState, which
// reaches a controller only.
std::mutex registryLock;
std::vector<HostControllers*> registry;
} // namespace

std::shared_ptr<HostControllers> HostControllers::create()
{
    std::shared_ptr<HostControllers> made (new HostControllers());
    const std::lock_guard<std::mutex> lock (registryLock);
    registry.push_back (made.get());
    return made;
}

HostControllers::~HostControllers()
{
    const std::lock_guard<std::mutex> lock (registryLock);
    registry.erase (std::remove (registry.begin(), registry.end(), this), registry.end());
}

HostControllers::Controller* HostControllers::find (juce::AudioProcessorListener* controller)
{
    for (auto& c : m_controllers)
        if (c.listener == controller)
            return &c;
    return nullptr;
}

void HostControllers::add (juce::AudioProcessorListener* controller)
{
    const std::lock_guard<std::mutex> lock (m_lock);
    if (find (controller) == nullptr)
        m_controllers.push_back ({ controller });
}

void HostControllers::remove (juce::AudioProcessorListener* controller)
{
    const std::lock_guard<std::mutex> lock (m_lock);
    m_controllers.erase (std::remove_if (m_controllers.begin(), m_controllers.end(),
                                         [&] (const Controller& c) { return c.listener == controller; }),
                         m_controllers.end());
}

void HostControllers::setValue (int hostIndex, float value)
{
    const std::lock_guard<std::mutex> lock (m_lock);
    for (auto& c : m_controllers)
        HostControllerView::setValue (c.listener, hostIndex, value);
}

void HostControllers::setProgram (int program)
{
    const std::lock_guard<std::mutex> lock (m_lock);
    for (auto& c : m_controllers)
        HostControllerView::setProgram (c.listener, program);
}

void HostControllers::askToReread (Change change)
{
    bool any = false;
    {
        const std::lock_guard<std::mutex> lock (m_lock);
        for (auto& c : m_controllers)
            if (change == Change::ownValues || ! c.takesState)
                any = c.needsReread = true;
    }
    if (! any || m_posted.exchange (true))
        return;
    // The message holds this object: the processor may go before it runs.
    if (! juce::MessageManager::callAsync ([self = shared_from_this()] { self->deliver(); }))
        m_posted = false;
}

void HostControllers::hostCalled() noexcept
{
    m_last_host_call.store (std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
}

void HostControllers::componentStateTaken (juce::AudioProcessorListener* controller)
{
    const std::lock_guard<std::mutex> registered (registryLock);
    for (auto* controllers : registry)
    {
        const std::lock_guard<std::mutex> lock (controllers->m_lock);
        if (auto* c = controllers->find (controller))
        {
            c->takesState = true;
            c->needsReread = false;
        }
    }
}

namespace
{
// The requests on the message thread that wait for their hosts' calls to
// pause: one timer for the process, running only while any waits, and gone
// with JUCE's message thread, so that no request outlives it. It holds the
// controllers weakly: a plug-in its host has released asks nothing.
class WaitingRequests final : private juce::Timer, private juce::DeletedAtShutdown
{
public:
    ~WaitingRequests() override { clearSingletonInstance(); }

    void add (std::weak_ptr<HostControllers> controllers)
    {
        waiting.push_back (std::move (controllers));
        if (! isTimerRunning())
            startTimer (10);
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (WaitingRequests)

private:
    void timerCallback() override
    {
        // Taken out first: a delivery may add again.
        auto now = std::move (waiting);
        waiting.clear();
        for (auto& weak : now)
            if (auto controllers = weak.lock())
                controllers->deliver();
        if (waiting.empty())
            stopTimer();
    }

    std::vector<std::weak_ptr<HostControllers>> waiting;
};

JUCE_IMPLEMENT_SINGLETON (WaitingRequests)
} // namespace

void HostControllers::deliver()
{
    using namespace std::chrono;
    const auto sinceHostCall = steady_clock::now() - steady_clock::time_point (steady_clock::duration (m_last_host_call.load (std::memory_order_relaxed)));
    if (sinceHostCall < quietTime)
    {
        // Still posted: what changes meanwhile goes with this request.
        WaitingRequests::getInstance()->add (weak_from_this());
        return;
    }
    // What changes from here on asks again.
    m_posted = false;
    for (;;)
    {
        void* handler = nullptr;
        {
            // Only a controller still registered, which its host has not
            // begun to terminate: its handler is taken before the host may
            // take it away, and the call goes out with no lock held.
            const std::lock_guard<std::mutex> lock (m_lock);
            for (auto& c : m_controllers)
                if (std::exchange (c.needsReread, false) && (handler = HostControllerView::acquireHandler (c.listener)) != nullptr)
                    break;
        }
        if (handler == nullptr)
            return;
        HostControllerView::askToReread (handler);
    }
}
