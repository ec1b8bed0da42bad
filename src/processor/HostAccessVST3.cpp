/*
 * Supplies the functions that fetch a host's component handler and context through the SDK's
 * EditController class, and registers them with HostControllerView.
 */
#include "processor/HostControllerView.h"

#include <public.sdk/source/vst/vsteditcontroller.h>

namespace
{
Steinberg::Vst::EditController* sdkControllerOf (juce::AudioProcessorListener* listener)
{
    return dynamic_cast<Steinberg::Vst::EditController*> (listener);
}

// The void pointer must be cast back to IComponentHandler, the type it had here.
void* handlerOf (juce::AudioProcessorListener* listener)
{
    auto* controller = sdkControllerOf (listener);
    return controller != nullptr ? controller->getComponentHandler() : nullptr;
}

void* contextOf (juce::AudioProcessorListener* listener)
{
    auto* controller = sdkControllerOf (listener);
    return controller != nullptr ? controller->getHostContext() : nullptr;
}
} // namespace

void installVST3HostAccess()
{
    HostControllerView::setHostAccess (&handlerOf, &contextOf);
}
