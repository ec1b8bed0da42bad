#include "processor/HostControllerView.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>

namespace
{
Steinberg::Vst::IEditController* controllerOf (juce::AudioProcessorListener* listener)
{
static_assert (JUCE_VERSION == 0x70005, "JUCE update: re-check that the VST3 client's edit controller is a processor listener, lists the processor's parameters first and answers setComponentState by reading the processor");
    return dynamic_cast<Steinberg::Vst::IEditController*> (listener);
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
    if (controller == nullptr || hostIndex < 0 || hostIndex >= controller->getParameterCount())
        return;
    // JUCE's controller lists the processor's parameters first, in the
    // processor's order. Setting its copy to the value the processor already
    // holds hands nothing back to the processor and tells the host nothing.
    Steinberg::Vst::ParameterInfo info {};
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
} // namespace HostControllerView
