#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// The host's own copy of the parameter values, where the plug-in format keeps
// one beside the processor: a VST3 edit controller, which JUCE's VST3 client
// registers as a listener of the processor. The host reads its view of the
// values from that copy (and re-reads it when asked to); JUCE 7's client
// keeps it up to date only for the values it sees change on its message
// thread, which it also reports to the host as the user's edits. Values the
// plug-in changes on its own (a program the host chose, a state it loaded)
// are written into the copy here, through the controller's own parameter
// objects, which calls nothing in the host and hands nothing back to the
// processor.
namespace HostControllerView
{
// What the plug-in's VST3 entry adds to the edit controller of JUCE's client
// (see HostEdgeController.h): the one way into the controller's copy and to
// the host that the plug-in uses itself.
class Edge
{
public:
    virtual ~Edge() = default;
    // Sets the copy of parameter `id` as the controller's own parameter
    // object holds it, telling no one.
    virtual void writeCopy (std::uint32_t id, double value) = 0;
    // Asks the host to read every value again (restartComponent with
    // kParamValuesChanged), unless the host may not be called: it has begun
    // to let the plug-in go, or this is not its UI thread.
    virtual void askHostToReread() = 0;
};

// Whether the calling thread is the host's UI thread, the only one on which
// the plug-in calls into the host: JUCE's message thread while the host's run
// loop drives it (an editor on screen), not the thread of JUCE's own that
// runs JUCE's messages otherwise.
bool isHostUiThread();

// Whether the listener is such a controller.
bool isController (juce::AudioProcessorListener* listener);

// A reference that keeps a controller alive across a call.
void retain (juce::AudioProcessorListener* controller);
void release (juce::AudioProcessorListener* controller);

// Sets the controller's copy of host parameter `hostIndex` to `value`, and
// of the program parameter to `program`. Calls nothing in the host and
// hands nothing to the processor, so it may run inside any call the host
// makes.
void setValue (juce::AudioProcessorListener* controller, int hostIndex, float value);
void setProgram (juce::AudioProcessorListener* controller, int program);
} // namespace HostControllerView

// The edit controllers registered with one processor, and the request that
// their hosts read the values again once the plug-in has changed them on its
// own. The request never goes out from inside a call of the host's (which
// may hold a lock of its own around it that the request takes), nor from a
// thread of the plug-in's: the processor's open editor delivers it from its
// tick, which runs from the host's run loop on the host's UI thread. A host
// with no editor on screen reads the controller's copy when it next reads a
// value, and is asked when the editor opens. Only an instance whose editor is
// on screen is asked: a host that removes the plug-in with no call to it
// (Ardour 7.3 frees the insert's controls before it terminates the plug-in)
// closes the plug-in's window as it does, so a request to a removed instance
// cannot be made.
class HostControllers
{
public:
    void add (juce::AudioProcessorListener* controller);
    // The controller leaves, as its host terminates it: nothing reaches it or
    // its host from here on.
    void remove (juce::AudioProcessorListener* controller);

    // Every controller's copy of host parameter `hostIndex`, or of the
    // program. Call nothing in the host.
    void setValue (int hostIndex, float value);
    void setProgram (int program);

    // The hosts are to read the values again. Takes no lock and calls
    // nothing: callable from any thread, the audio thread among them.
    void askToReread() noexcept { m_wanted.store (true, std::memory_order_release); }
    bool isRereadWanted() const noexcept { return m_wanted.load (std::memory_order_acquire); }

    // On the host's UI thread, from the run loop (outside every host call):
    // the request goes out to every controller whose host may be called.
    // Elsewhere it keeps waiting.
    void deliver();

private:
    std::mutex m_lock;
    std::vector<juce::AudioProcessorListener*> m_controllers;
    std::atomic<bool> m_wanted { false };
};
