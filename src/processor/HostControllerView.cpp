/*
 * Updates the VST3 edit controller that JUCE registers as a processor listener, and runs timers on
 * the host's loop. Value and program changes cast the listener to the controller interface and do
 * nothing when that fails. The component handler and context are reached through the two function
 * pointers that setHostAccess stores; without them askToReread falls back to refreshAll,
 * reportValue changes just the controller's copy and makeHostTimer returns null.
 */
#include "processor/HostControllerView.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <atomic>
#include <cstring>

namespace
{
Steinberg::Vst::IEditController* controllerOf (juce::AudioProcessorListener* listener)
{
static_assert (JUCE_VERSION == 0x70005, "JUCE update: re-check that the VST3 client's edit controller is a processor listener, lists the processor's parameters first and answers setComponentState by reading the processor");
    return dynamic_cast<Steinberg::Vst::IEditController*> (listener);
}

// The interface ids, spelled out: the SDK defines its iid objects only where
// a host or JUCE's client compiles them in.
const Steinberg::TUID unknownId = INLINE_UID (0x00000000, 0x00000000, 0xC0000000, 0x00000046);
const Steinberg::TUID timerHandlerId = INLINE_UID (0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
const Steinberg::TUID runLoopId = INLINE_UID (0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);

// A TUID parameter is really a pointer, so == would compare addresses; the bytes themselves are
// compared.
bool sameId (const Steinberg::TUID a, const Steinberg::TUID b)
{
    return std::memcmp (a, b, sizeof (Steinberg::TUID)) == 0;
}

// These hold pointers to the functions of the same names in HostAccessVST3.cpp. Readers load a
// pointer once, so the null check and the call use the same value.
std::atomic<HostControllerView::HostObjectOf> handlerOf { nullptr };
std::atomic<HostControllerView::HostObjectOf> contextOf { nullptr };

Steinberg::Vst::IComponentHandler* handlerOfController (juce::AudioProcessorListener* listener)
{
    const auto fn = handlerOf.load();
    return fn != nullptr ? static_cast<Steinberg::Vst::IComponentHandler*> (fn (listener)) : nullptr;
}

Steinberg::FUnknown* contextOfController (juce::AudioProcessorListener* listener)
{
    const auto fn = contextOf.load();
    return fn != nullptr ? static_cast<Steinberg::FUnknown*> (fn (listener)) : nullptr;
}

// A successful query hands the caller a reference to the run loop, which must be released once;
// RunLoopTimer does that.
Steinberg::Linux::IRunLoop* runLoopOf (Steinberg::FUnknown* object)
{
    void* found = nullptr;
    if (object == nullptr || object->queryInterface (runLoopId, &found) != Steinberg::kResultOk)
        return nullptr;
    return static_cast<Steinberg::Linux::IRunLoop*> (found);
}

class RunLoopTimer final : public HostControllerView::HostTimer, public Steinberg::Linux::ITimerHandler
{
public:
    // Takes over the caller's reference to the loop, so it adds none of its own.
    RunLoopTimer (Steinberg::Linux::IRunLoop* loop, std::function<void()> fn, int ms)
        : runLoop (loop), tick (std::move (fn)), intervalMs (ms)
    {
    }

    // Unregistering comes first: it still needs the loop, and the loop must not keep a pointer to
    // a destroyed handler.
    ~RunLoopTimer() override
    {
        stop();
        runLoop->release();
    }

    // A refused registration leaves running false, so a later start tries again.
    bool start() override
    {
        if (! running)
            running = runLoop->registerTimer (this, static_cast<Steinberg::Linux::TimerInterval> (intervalMs)) == Steinberg::kResultOk;
        return running;
    }

    void stop() override
    {
        if (running)
            runLoop->unregisterTimer (this);
        running = false;
    }

    bool isRunning() const override { return running; }

    void PLUGIN_API onTimer() override { tick(); }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        if (sameId (iid, unknownId) || sameId (iid, timerHandlerId))
        {
            // The pointer handed out must be the ITimerHandler part, since HostTimer is the first
            // base and the two can have different addresses. The caller receives a counted
            // reference.
            addRef();
            *obj = static_cast<Steinberg::Linux::ITimerHandler*> (this);
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    // Owned by the processor; the host's references only keep the count.
    Steinberg::uint32 PLUGIN_API addRef() override { return ++refs; }
    Steinberg::uint32 PLUGIN_API release() override { return --refs; }

private:
    Steinberg::Linux::IRunLoop* const runLoop;
    std::function<void()> tick;
    const int intervalMs;
    // Only ever touched on the host's thread.
    bool running = false;
    // Starts at 1 for the owner. Reaching 0 deletes nothing, as the unique_ptr from makeHostTimer
    // decides the lifetime.
    std::atomic<Steinberg::uint32> refs { 1 };
};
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
    if (controller == nullptr || hostIndex < 0 || hostIndex >= controller->getParameterCount())
        return;
    // JUCE's controller lists the processor's parameters first, in the
    // processor's order. Setting its copy to the value the processor already
    // holds hands nothing back to the processor and tells the host nothing.
    Steinberg::Vst::ParameterInfo info {};
    // hostIndex is a position in the list, while setParamNormalized wants the parameter's id, so
    // the id is looked up first.
    if (controller->getParameterInfo (hostIndex, info) == Steinberg::kResultOk)
        controller->setParamNormalized (info.id, static_cast<double> (value));
}

void refreshAll (juce::AudioProcessorListener* listener)
{
    // JUCE's controller answers a component state by reading every value
    // from the processor and asking the host to re-read them; it reads
    // nothing from the stream.
    if (auto* controller = controllerOf (listener))
        controller->setComponentState (nullptr);
}

void setProgram (juce::AudioProcessorListener* listener, int program)
{
    auto* controller = controllerOf (listener);
    if (controller == nullptr)
        return;
    for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Steinberg::Vst::ParameterInfo info {};
        // The first program-change parameter with steps is used; the stepCount test also prevents
        // a division by zero. With stepCount 4, program 3 becomes 0.75, so program must lie in
        // 0..stepCount to stay normalised.
        if (controller->getParameterInfo (i, info) == Steinberg::kResultOk
            && (info.flags & Steinberg::Vst::ParameterInfo::kIsProgramChange) != 0 && info.stepCount > 0)
        {
            // The program the copy holds already is not chosen again.
            controller->setParamNormalized (info.id, static_cast<double> (program) / static_cast<double> (info.stepCount));
            return;
        }
    }
}

void setHostAccess (HostObjectOf handler, HostObjectOf context)
{
    handlerOf = handler;
    contextOf = context;
}

// With a handler this only notifies the host and leaves the controller's copy as it is, so the
// copy must be brought up to date beforehand, for example with setValue.
void askToReread (juce::AudioProcessorListener* listener)
{
    if (auto* handler = handlerOfController (listener))
        handler->restartComponent (Steinberg::Vst::kParamValuesChanged);
    else
        refreshAll (listener);
}

void reportValue (juce::AudioProcessorListener* listener, int hostIndex, float value)
{
    auto* controller = controllerOf (listener);
    if (controller == nullptr || hostIndex < 0 || hostIndex >= controller->getParameterCount())
        return;
    Steinberg::Vst::ParameterInfo info {};
    if (controller->getParameterInfo (hostIndex, info) != Steinberg::kResultOk)
        return;
    // The copy changes before the host is told, so a host that reads the parameter back during
    // performEdit finds the new value.
    controller->setParamNormalized (info.id, static_cast<double> (value));
    if (auto* handler = handlerOfController (listener))
        handler->performEdit (info.id, static_cast<double> (value));
}

std::unique_ptr<HostTimer> makeHostTimer (juce::AudioProcessorListener* listener, std::function<void()> tick, int ms)
{
    if (controllerOf (listener) == nullptr)
        return nullptr;
    // The component handler is asked first and the context only if that yields no loop, so at most
    // one reference is obtained.
    auto* loop = runLoopOf (handlerOfController (listener));
    if (loop == nullptr)
        loop = runLoopOf (contextOfController (listener));
    if (loop == nullptr)
        return nullptr;
    // The loop reference passes to the timer, which releases it when destroyed.
    return std::make_unique<RunLoopTimer> (loop, std::move (tick), ms);
}
} // namespace HostControllerView
