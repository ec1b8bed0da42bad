#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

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

// Sets the controller's copy of the program parameter to `program`. Calls
// nothing in the host.
void setProgram (juce::AudioProcessorListener* controller, int program);

// How the host's objects behind a controller are reached: its component
// handler and its context. Set by the plug-in's VST3 entry, the one place that
// compiles the SDK's controller class in; without them a refresh goes through
// refreshAll and no host timer starts.
using HostObjectOf = void* (*) (juce::AudioProcessorListener* controller);
void setHostAccess (HostObjectOf handler, HostObjectOf context);

// Asks the host to read every value again (kParamValuesChanged), on the
// calling thread. Calls the host: only on its own thread, outside its calls.
void askToReread (juce::AudioProcessorListener* controller);

// Sets the controller's copy of host parameter `hostIndex` to `value` and
// tells the host of it as a value change outside any gesture (performEdit).
// Calls the host: only on its own thread, with none of the plug-in's locks
// held. Meant for the one host call that must hear of the values it changed
// before it returns, the host's own program change: a host that takes the
// values in afterwards takes them for edits made since the program.
void reportValue (juce::AudioProcessorListener* controller, int hostIndex, float value);

// A timer on the host's own run loop, which Linux hosts offer beside the
// editor's frame and some also through their component handler or their
// context: its ticks come on the host's thread and outside any host call,
// whether an editor is open or not. Registered only while started, so that
// an idle plug-in wakes nobody. Every call reaches the host: only on its
// thread, with none of the plug-in's locks held.
class HostTimer
{
public:
    virtual ~HostTimer() = default;
    // Registers the timer with the host's run loop (nothing when it is).
    virtual bool start() = 0;
    // Unregisters it (nothing when it is not registered); may be called from
    // its own tick.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};

// A timer that calls `tick` every `ms` on the run loop the controller's host
// offers, not yet started; null when the host offers none outside an editor.
std::unique_ptr<HostTimer> makeHostTimer (juce::AudioProcessorListener* controller, std::function<void()> tick, int ms);
} // namespace HostControllerView
