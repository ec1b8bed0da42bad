#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The host's own copy of the parameter values, where the plug-in format keeps
// one beside the processor: a VST3 edit controller, which JUCE's VST3 client
// registers as a listener of the processor. JUCE 7 gives the processor no way
// to update that copy other than reporting each value as the user's edit
// (IComponentHandler::performEdit, a call into the host); these reach the
// controller through its own VST3 interface instead, which calls nothing in
// the host.
namespace HostControllerView
{
// Whether the listener is such a controller.
bool isController (juce::AudioProcessorListener* listener);

// A reference that keeps a controller alive across a call.
void retain (juce::AudioProcessorListener* controller);
void release (juce::AudioProcessorListener* controller);

// Sets the controller's copy of host parameter `hostIndex` to `value`. Calls
// nothing in the host, so it may run inside any call the host makes.
void setValue (juce::AudioProcessorListener* controller, int hostIndex, float value);

// Brings every value of the controller's copy in line with the processor and
// asks the host to read them all again (VST3's kParamValuesChanged). Calls the
// host: never from inside a call the host made.
void refreshAll (juce::AudioProcessorListener* controller);
} // namespace HostControllerView
