#include "processor/vst3/HostControllerView.h"

#include <public.sdk/source/vst/vsteditcontroller.h>

static_assert (JUCE_VERSION == 0x70005,
               "JUCE update: re-check that the VST3 client's edit controller is a Vst::EditController registered as the "
               "processor's listener, holding the host's component handler, whose parameter objects hand a value set "
               "on them to the processor (and choose a program) only in their own setNormalized");

namespace
{
Steinberg::Vst::EditController* sdkControllerOf (juce::AudioProcessorListener* listener)
{
    return dynamic_cast<Steinberg::Vst::EditController*> (listener);
}

void* acquireHandler (juce::AudioProcessorListener* listener)
{
    auto* controller = sdkControllerOf (listener);
    auto* handler = controller != nullptr ? controller->getComponentHandler() : nullptr;
    if (handler != nullptr)
        handler->addRef();
    return handler;
}

bool setCopy (juce::AudioProcessorListener* listener, std::uint32_t id, double value)
{
    auto* controller = sdkControllerOf (listener);
    auto* parameter = controller != nullptr ? controller->getParameterObject (id) : nullptr;
    if (parameter == nullptr)
        return false;
    // The SDK's own setNormalized, not JUCE's: JUCE's hands the value to the
    // processor as the host's write (and chooses a program that differs),
    // which the copy of a value the processor holds must not do.
    parameter->Steinberg::Vst::Parameter::setNormalized (value);
    return true;
}
} // namespace

void installVST3HostAccess()
{
    HostControllerView::setAccess ({ &acquireHandler, &setCopy });
}

// Called by JUCE's controller (see ControllerComponentState.h).
namespace HostControllerView
{
void componentStateTaken (Steinberg::Vst::EditController* controller)
{
    if (auto* listener = dynamic_cast<juce::AudioProcessorListener*> (controller))
        HostControllers::componentStateTaken (listener);
}
} // namespace HostControllerView
