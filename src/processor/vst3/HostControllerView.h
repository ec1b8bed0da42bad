#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

// The host's own copy of the parameter values, where the plug-in format keeps
// one beside the processor: a VST3 edit controller, which JUCE's VST3 client
// registers as a listener of the processor. JUCE 7 gives the processor no way
// to update that copy other than reporting each value as the user's edit
// (IComponentHandler::performEdit, a call into the host); these reach the
// controller through its own VST3 interface instead, which calls nothing in
// the host, and ask the host to read the copy again.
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

// The id under which the controller lists host parameter `hostIndex` (0 when
// it lists none there). Calls nothing in the host.
std::uint32_t parameterId (juce::AudioProcessorListener* controller, int hostIndex);

// Sets the controller's copy of the program parameter to `program`. Calls
// nothing in the host.
void setProgram (juce::AudioProcessorListener* controller, int program);

// How the host's component handler behind a controller is reached. Set by
// the plug-in's VST3 entry, the one place that compiles the SDK's controller
// class in; without it no host is asked to re-read.
using HostObjectOf = void* (*) (juce::AudioProcessorListener* controller);
void setHostAccess (HostObjectOf handler);

// Asks the host to read every value again (kParamValuesChanged), on the
// calling thread. Calls the host: never from inside a call the host made, and
// with none of the plug-in's locks held.
void askToReread (juce::AudioProcessorListener* controller);
} // namespace HostControllerView
