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
    // Whether calls owed to the host wait for its UI thread (the end of a
    // gesture it saw begin), and their delivery where it may be called.
    virtual bool owesHost() const noexcept = 0;
    virtual void payHost() = 0;
};

// Whether the calling thread is the host's UI thread, the only one on which
// the plug-in calls into the host: JUCE's message thread while the host's run
// loop drives it (an editor on screen), not the thread of JUCE's own that
// runs JUCE's messages otherwise.
bool isHostUiThread();

// The rate of the processing the host is setting up (VST3's setupProcessing)
// on this thread while its call runs, else 0. The plug-in takes the rate's
// latency then, so that a host reading it after the call (or after activating
// the plug-in) has it right with no notice; and nothing calls the host while
// its call runs.
double rateBeingSetUp() noexcept;
bool isInsideProcessingSetUp() noexcept;
class ProcessingSetUp
{
public:
    explicit ProcessingSetUp (double rate) noexcept;
    ~ProcessingSetUp();
    ProcessingSetUp (const ProcessingSetUp&) = delete;
    ProcessingSetUp& operator= (const ProcessingSetUp&) = delete;

private:
    double previous;
};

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

// The edit controllers registered with one processor, and the ways by which
// their hosts learn the values the plug-in changes on its own (a program the
// host chose, a state it loaded, what an open editor derives from them).
//
// A host that keeps a copy of the values beside the controller's (Ardour
// 7.3's, which it pushes back into the controller as it next reads a control
// it has written, a save among those reads) must have that copy follow, or
// its stale values come back as its writes. The channel from the processor to
// that copy is the audio block: each such value is reported in the next
// block's output parameter changes, which the host reads on its audio thread
// after the process call (see reportOwnChanges). Nothing calls the host for
// it, so there is no thread to mind, no lock of the host's, and nothing
// reaches a host that has removed the plug-in.
//
// The controllers' copies take the value at once too, for a host that reads
// the controller (and JUCE's controller compares against its copy). A host
// that shows the values in controls of its own may update those only when
// asked to read every value again (restartComponent); that request never goes
// out from inside a call of the host's (which may hold a lock of its own
// around it that the request takes), nor from a thread of the plug-in's: the
// processor's open editor delivers it from its tick, which runs from the
// host's run loop on the host's UI thread.
class HostControllers
{
public:
    // One flag a host parameter, made before any controller is added.
    explicit HostControllers (int numHostParameters = 0);

    void add (juce::AudioProcessorListener* controller);
    // The controller leaves, as its host terminates it: nothing reaches it or
    // its host from here on.
    void remove (juce::AudioProcessorListener* controller);

    // Every controller's copy of host parameter `hostIndex`, or of the
    // program, and (for a parameter) its report with the next block. Call
    // nothing in the host.
    void setValue (int hostIndex, float value);
    void setProgram (int program);

    // On the audio thread, inside the host's process call: every value set
    // above since the last report goes to the controllers as a change heard
    // off the message thread, which JUCE's VST3 client hands to the host in
    // this call's output parameter changes. The value reported is the one
    // `parameters` (indexed by host index) holds now, after this block's own
    // changes from the host. Allocates nothing and never waits: when the
    // controllers' lock is busy, the report goes with a later block.
    void reportOwnChanges (juce::AudioProcessor& processor,
                           const std::vector<juce::AudioProcessorParameter*>& parameters) noexcept;
    bool hasOwnChangesToReport() const noexcept { return m_report_any.load (std::memory_order_acquire); }

    // The hosts are to read the values again. Takes no lock and calls
    // nothing: callable from any thread, the audio thread among them.
    void askToReread() noexcept { m_wanted.store (true, std::memory_order_release); }
    bool isRereadWanted() const noexcept { return m_wanted.load (std::memory_order_acquire); }

    // On the host's UI thread, from the run loop (outside every host call):
    // the request, and any call owed to a host (the end of a gesture it saw
    // begin), go out to every controller whose host may be called. Elsewhere
    // they keep waiting.
    void deliver();

private:
    std::mutex m_lock;
    std::vector<juce::AudioProcessorListener*> m_controllers;
    std::atomic<bool> m_wanted { false };
    // Written and cleared under m_lock only.
    std::vector<char> m_to_report;
    std::atomic<bool> m_report_any { false };
};
