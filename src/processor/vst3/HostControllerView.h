#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace Steinberg::Vst
{
class IParameterChanges;
}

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

    // Run by the controller whenever the host reads its copy of a value
    // (getParamNormalized), with the value the host got: what the host shows
    // of that value from then on. Set by the processor as the controller
    // joins it and cleared as it leaves, both on the host's thread.
    std::function<void (std::uint32_t id, double value)> hostRead;
};

// Sets the controller's hostRead, if it has one.
void onHostRead (juce::AudioProcessorListener* controller, std::function<void (std::uint32_t, double)> fn);

// Whether the calling thread is the host's UI thread, the only one on which
// the plug-in calls into the host: JUCE's message thread while the host's run
// loop drives it (an editor on screen), not the thread of JUCE's own that
// runs JUCE's messages otherwise.
bool isHostUiThread();

// Whether the plug-in may call the host on this thread now: its UI thread,
// outside its call that sets up processing and any other call of its own
// marked so (see InsideHostCall.h). Host threads only, like the below.
bool mayCallHostOnThisThread();

// Whether the host's call that sets up processing (VST3's setupProcessing)
// runs on this thread: nothing calls the host while it does. Read on the
// host's threads only, never on the audio thread (a thread-local variable of
// a library the host loaded may be allocated at a thread's first use).
bool isInsideProcessingSetUp() noexcept;
class ProcessingSetUp
{
public:
    ProcessingSetUp() noexcept;
    ~ProcessingSetUp();
    ProcessingSetUp (const ProcessingSetUp&) = delete;
    ProcessingSetUp& operator= (const ProcessingSetUp&) = delete;
};

// What the processor reports to the host with each audio block: the values
// it changed on its own since the last report (see HostControllers).
class OwnChangesReporter
{
public:
    // On the audio thread, after the host's process call has run the block:
    // adds the values to the call's output parameter changes, or, where the
    // host passed none (null), learns that no block can tell it. Never
    // waits, never allocates.
    virtual void reportOwnChanges (Steinberg::Vst::IParameterChanges* output) noexcept = 0;

protected:
    ~OwnChangesReporter() = default;
};

// JUCE's VST3 component as its processor sees it. JUCE's component hands
// itself to the processor as the processor's play head, as it is made (and
// takes itself back as it goes), which is how the processor finds it: see
// QuendalAudioProcessor::setPlayHead.
class ComponentEdge
{
public:
    virtual ~ComponentEdge() = default;

    // The processor whose values go out with each process call's output;
    // null for none.
    void attach (OwnChangesReporter* reporter) noexcept { m_reporter.store (reporter, std::memory_order_release); }

    // The rate of the processing the host is setting up (setupProcessing)
    // while its call runs, else 0. Read on any thread, the audio thread
    // among them: a plain atomic member, nothing per thread.
    double rateBeingSetUp() const noexcept { return m_rate_being_set_up.load (std::memory_order_acquire); }

protected:
    std::atomic<OwnChangesReporter*> m_reporter { nullptr };
    std::atomic<double> m_rate_being_set_up { 0.0 };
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

// The edit controllers registered with one processor, what the host holds of
// each value, and the ways by which hosts learn the values the plug-in
// changes on its own (a program the host chose, a state it loaded, what an
// open editor derives from them).
//
// A host that keeps a copy of the values beside the controller's (Ardour
// 7.3's, which it pushes back into the controller as it next reads a control
// it has written, a save among those reads) must have that copy follow, or
// its stale values come back as its writes. The channel from the processor to
// that copy is the audio block: each such value is added to the next process
// call's output parameter changes, which the host reads after the call (see
// AudioProcessorAtHostEdge::process). Nothing calls the host for it, so there
// is no thread to mind, no lock of the host's, and nothing reaches a host that
// has removed the plug-in.
//
// Until that block runs (the processor deactivated, or no block yet between a
// program and a save) the host may hand its stale copy back. What the host
// holds of each value is known only from what the host did: the value it
// wrote, the value it read from the controller's copy (getParamNormalized),
// the value a block's output took, or an edit the plug-in told it. Such a
// value is told apart from a write without a guess: it is the value the host
// holds while the plug-in has a change of its own for it that the host has
// not learnt. Any other value is the host's write. Nothing else is assumed:
// a host that reads the controller's copy after the change holds the new
// value, and a write of the earlier one is the user's; where no block can
// tell the host (a process call with no output parameter changes) nothing
// waits for one, so no write is dropped for good.
//
// A block's output reaches the host's copy only once the call has returned,
// and an edit the plug-in told the host may reach it only after the call
// (Carla handles some later): what the host does meanwhile (a write, a read)
// comes before its copy takes the value it was told. Such a value is in
// flight until the next block: a host write of it meanwhile leaves the host
// holding the value it was told, and the plug-in's (the write) goes to it
// again with the next block.
//
// The controllers' copies take the value at once too, for a host that reads
// the controller (and JUCE's controller compares against its copy). A host
// that shows the values in controls of its own may update those only when
// asked to read every value again (restartComponent); that request never goes
// out from inside a call of the host's (which may hold a lock of its own
// around it that the request takes), nor from a thread of the plug-in's: the
// processor's open editor delivers it from its tick, which runs from the
// host's run loop on the host's UI thread.
//
// What the host holds and the values still to report are atomics, changed by
// callers that hold the processor's parameter front end's lock, but for what
// the host reads (on its own thread) and the block's start; the controllers'
// list and copies are guarded by a lock of its own.
class HostControllers
{
public:
    // The values a report takes, by host index: what the plug-in holds.
    class Values
    {
    public:
        virtual float valueAt (int hostIndex) const noexcept = 0;

    protected:
        ~Values() = default;
    };

    // One entry a host parameter, made before any controller is added.
    explicit HostControllers (int numHostParameters = 0);

    // A controller joins, as JUCE's client connects it.
    void add (juce::AudioProcessorListener* controller);
    // The controller leaves, as its host terminates it: nothing reaches it or
    // its host from here on.
    void remove (juce::AudioProcessorListener* controller);

    // A value the plug-in changed on its own: every controller's copy of host
    // parameter `hostIndex`, and its report with the next block. Calls
    // nothing in the host. Front end's lock held.
    void setValue (int hostIndex, float value);
    // Every controller's copy of the program. Calls nothing in the host.
    void setProgram (int program);

    // Whether `value`, handed over by the host for host parameter `hostIndex`,
    // is the host's own stale copy: the value it holds, while the plug-in has
    // changed it on its own and not told it yet.
    bool isStaleCopy (int hostIndex, float value) const noexcept;
    // The host wrote `value`, and the plug-in took it. Nothing of the
    // plug-in's own is left to tell the host of that value, unless a value
    // the host was told is in flight: the host then ends up holding that,
    // and the write goes with the next block. Answers whether a change of
    // the plug-in's own was waiting to be reported (it wrote the
    // controllers' copies). Front end's lock held.
    bool hostWrote (int hostIndex, float value) noexcept;
    // The user's edit of a value, made and about to be told to the host: a
    // change of the plug-in's own until it is. Front end's lock held.
    void editToTell (int hostIndex) noexcept;
    // The plug-in told the host `value` (an edit, performEdit): the host
    // holds it, and may take it into its copy after whatever it does until
    // the next block (a host may handle the call later). Front end's lock
    // held.
    void hostTold (int hostIndex, float value) noexcept;
    // The host read the controller's copy of parameter `id` and got `value`.
    // Any thread the host reads on; waits on the controllers' lock only the
    // first time, to learn the ids.
    void hostRead (std::uint32_t id, double value);
    // Every controller's copy of a value, set to what the plug-in holds
    // (after the host handed back its stale copy, or wrote a value, through
    // the controller: JUCE's controller takes that into its copy before it
    // hands it on). Tried, never waited for: when the lock is busy the value
    // goes with the next block instead, which hosts take into the controller.
    void restoreCopy (int hostIndex, float value) noexcept;

    // The host has taken the last block's output into its copy: it has
    // begun the next process call, or stopped processing. Nothing reported
    // is in flight any more. Front end's lock held.
    void outputTaken() noexcept;
    // On the audio thread, after the host's process call ran its block, with
    // the front end's lock held: every value still to report goes into the
    // call's output parameter changes, as `values` holds it now, after the
    // block's own changes from the host. Only a value the output took counts
    // as told, and is in flight until the host has taken the output.
    // Allocates nothing and never waits.
    void reportOwnChanges (Steinberg::Vst::IParameterChanges& output, const Values& values) noexcept;
    // The host passes no output with its process calls: no block can tell
    // it, so nothing waits to be reported and no write is taken for a stale
    // copy. Front end's lock held.
    void noOutputToReportTo() noexcept;
    bool hasOwnChangesToReport() const noexcept { return m_report_any.load (std::memory_order_acquire); }
    bool hasReportInFlight() const noexcept { return m_in_flight_any.load (std::memory_order_acquire); }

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
    // The ids below, from a controller that lists every parameter; m_lock held.
    void learnIds();
    int hostIndexOf (std::uint32_t id) const noexcept;
    bool isIndex (int hostIndex) const noexcept { return hostIndex >= 0 && static_cast<size_t> (hostIndex) < m_entries.size(); }

    std::mutex m_lock;
    std::vector<juce::AudioProcessorListener*> m_controllers;
    std::atomic<bool> m_wanted { false };

    // The hosts' ids of the parameters, by host index, taken from a
    // controller and the same for every other (the plug-in's own); written
    // once, read on any thread once published.
    std::vector<std::uint32_t> m_ids;
    std::atomic<bool> m_ids_known { false };

    // What the host was told of a value that may reach its copy later.
    enum InFlight : std::uint8_t
    {
        none,
        told,    // an edit since the last block
        reported // the last block's output
    };
    // Per host parameter: what the host holds, whether that is known,
    // whether the plug-in has a change of its own the host has not learnt,
    // and what is in flight.
    struct Entry
    {
        std::atomic<float> held { 0.0f };
        std::atomic<bool> heldKnown { false };
        std::atomic<bool> toReport { false };
        std::atomic<std::uint8_t> inFlight { none };
    };
    // Made once, never resized.
    std::vector<Entry> m_entries;
    std::atomic<bool> m_report_any { false };
    std::atomic<bool> m_in_flight_any { false };
};
