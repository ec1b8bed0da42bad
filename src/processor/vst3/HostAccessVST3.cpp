#include "processor/vst3/HostControllerView.h"

#include <public.sdk/source/vst/vsteditcontroller.h>

static_assert (JUCE_VERSION == 0x70005,
               "JUCE update: re-check that the VST3 client's edit controller is a Vst::EditController registered as the "
               "processor's listener, holding the host's component handler");

namespace
{
Steinberg::Vst::EditController* sdkControllerOf (juce::AudioProcessorListener* listener)
{
    return dynamic_cast<Steinberg::Vst::EditController*> (listener);
}

void* handlerOf (juce::AudioProcessorListener* listener)
{
    auto* controller = sdkControllerOf (listener);
    return controller != nullptr ? controller->getComponentHandler() : nullptr;
}
} // namespace

void installVST3HostAccess()
{
    HostControllerView::setHostAccess (&handlerOf);
}
