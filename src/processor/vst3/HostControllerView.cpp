#include "processor/vst3/HostControllerView.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <atomic>

namespace
{
Steinberg::Vst::IEditController* controllerOf (juce::AudioProcessorListener* listener)
{
    static_assert (JUCE_VERSION == 0x70005, "JUCE update: re-check that the VST3 client's edit controller is a processor listener, lists the processor's parameters first and in their order");
    return dynamic_cast<Steinberg::Vst::IEditController*> (listener);
}

std::atomic<HostControllerView::HostObjectOf> handlerOf { nullptr };

Steinberg::Vst::IComponentHandler* handlerOfController (juce::AudioProcessorListener* listener)
{
    const auto fn = handlerOf.load();
    return fn != nullptr ? static_cast<Steinberg::Vst::IComponentHandler*> (fn (listener)) : nullptr;
}

// JUCE's controller lists the processor's parameters first, in the
// processor's order.
bool infoOf (Steinberg::Vst::IEditController* controller, int hostIndex, Steinberg::Vst::ParameterInfo& info)
{
    return controller != nullptr && hostIndex >= 0 && hostIndex < controller->getParameterCount()
           && controller->getParameterInfo (hostIndex, info) == Steinberg::kResultOk;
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
    // Setting the copy to the value the processor already holds hands nothing
    // back to the processor and tells the host nothing.
    auto* controller = controllerOf (listener);
    if (Steinberg::Vst::ParameterInfo info {}; infoOf (controller, hostIndex, info))
        controller->setParamNormalized (info.id, static_cast<double> (value));
}

std::uint32_t parameterId (juce::AudioProcessorListener* listener, int hostIndex)
{
    Steinberg::Vst::ParameterInfo info {};
    return infoOf (controllerOf (listener), hostIndex, info) ? info.id : 0;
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
            // The program the copy holds already is not chosen again.
            controller->setParamNormalized (info.id, static_cast<double> (program) / static_cast<double> (info.stepCount));
            return;
        }
    }
}

void setHostAccess (HostObjectOf handler)
{
    handlerOf = handler;
}

void askToReread (juce::AudioProcessorListener* listener)
{
    if (auto* handler = handlerOfController (listener))
    {
        handler->addRef();
        handler->restartComponent (Steinberg::Vst::kParamValuesChanged);
        handler->release();
    }
}
} // namespace HostControllerView
