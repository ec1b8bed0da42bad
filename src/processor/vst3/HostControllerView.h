#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <memory>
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

// How the host objects and the parameter objects behind a controller are
// reached. Set by the plug-in's VST3 entry, the one place that compiles the
// SDK's controller class in; without it no host is asked to re-read, and a
// copy is written through the controller's interface.
struct Access
{
    // The host's component handler, with a reference of its own (given back
    // by askToReread); null when the controller has none.
    void* (*acquireHandler) (juce::AudioProcessorListener* controller) = nullptr;
    // Writes the controller's copy of the parameter `id` as the controller's
    // own parameter object holds it. False when it cannot.
    bool (*setCopy) (juce::AudioProcessorListener* controller, std::uint32_t id, double value) = nullptr;
};
void setAccess (const Access& access);

// Asks the host behind a handler to read every value again
// (kParamValuesChanged), on the calling thread, and gives the handler's
// reference back. Calls the host: never from inside a call the host made,
// and with none of the plug-in's locks held.
void* acquireHandler (juce::AudioProcessorListener* controller);
void askToReread (void* handler);
} // namespace HostControllerView

// The edit controllers registered with one processor, and the requests that
// their hosts read the values again. A request goes out on JUCE's message
// thread, after whatever host call made it: the host's own UI thread while
// an editor is on screen (the host then runs JUCE's messages from its run
// loop), otherwise a thread of JUCE's. It outlives the processor: a host may
// release the plug-in while a request is under way.
class HostControllers : public std::enable_shared_from_this<HostControllers>
{
public:
    static std::shared_ptr<HostControllers> create();
    ~HostControllers();

    void add (juce::AudioProcessorListener* controller);
    // The controller leaves, as its host terminates it: no request reaches
    // it or its host from here on. One already inside the host's
    // restartComponent is not waited for here: JUCE's client waits for its
    // message thread to finish what it runs as the controller disconnects
    // from the component (which the controller's termination does, if the
    // host has not done so before), so the host's terminate returns after
    // that call has.
    void remove (juce::AudioProcessorListener* controller);

    // Every controller's copy of host parameter `hostIndex`, or of the
    // program. Call nothing in the host.
    void setValue (int hostIndex, float value);
    void setProgram (int program);

    // Asks the controllers' hosts to read the values again, once, from the
    // message thread (several requests made before it runs go as one), once
    // the host's calls into the plug-in have paused for `quietTime`: a host
    // restoring a project calls one thing after another (Ardour 7.3 sets the
    // saved program, writes every saved value through the controller, then
    // loads the state), and a host that reads the controller's values while
    // its own thread is writing them can take one it has just replaced for
    // new (Ardour 7.3 then hands it to the processor after the saved one).
    // After a state load only the hosts that have never handed their
    // controller a state are asked: the others hand it this one too, and read
    // the values themselves then; a request to those would only repeat it.
    enum class Change
    {
        ownValues,
        stateLoad
    };
    void askToReread (Change change);
    static constexpr std::chrono::milliseconds quietTime { 100 };

    // The host has called the plug-in (chosen a program, loaded a state,
    // written a value) on a thread other than its audio thread.
    void hostCalled() noexcept;

    // On the message thread: the request goes out now, or waits for the
    // host's calls to pause.
    void deliver();

    // The host has handed the controller the component's state: it has read
    // the values now, and will after every state load.
    static void componentStateTaken (juce::AudioProcessorListener* controller);

private:
    HostControllers() = default;

    struct Controller
    {
        juce::AudioProcessorListener* listener = nullptr;
        bool needsReread = false;
        bool takesState = false;
    };
    Controller* find (juce::AudioProcessorListener* controller);

    std::mutex m_lock;
    std::vector<Controller> m_controllers;
    std::atomic<bool> m_posted { false };
    std::atomic<std::chrono::steady_clock::rep> m_last_host_call { 0 };
};
