#pragma once

// Read ahead of JUCE's VST3 client only (JuceVST3Client.cpp, after
// DeferredXConnection.h), which checks JUCE's classes against it.
//
// JUCE's edit controller derives from the SDK's EditController: its base is
// this class instead, which stands between JUCE's client and the host in three
// ways. The SDK's sources are compiled first, under their own names, so that
// only JUCE's client below sees the two names changed.
//
// 1. Every call into the host's component handler (JUCE's edits and gestures,
// its requests to restart, setDirty, and the plug-in's own request to re-read)
// goes through a gate that lets it reach the host only on the host's UI thread
// (the SDK's rule for the handler) and only until the host begins to let the
// plug-in go (disconnect, terminate). JUCE's client sends some of them from a
// thread of its own: with no editor on screen its message thread is one (its
// latency notice after the host has activated the plug-in among them; the host
// reads the latency itself then). A call the gate holds back is dropped.
//
// 2. A host that has loaded the component's state hands it to the edit
// controller (setComponentState) so that the controller's copy of the values
// follows. JUCE 7.0.5's controller reads every value from the processor for
// that, which is right, but then asks the host, from inside the host's call,
// to read them all again (restartComponent), and answers that it does not
// implement the call. A host may hold its own lock around setComponentState
// that its restartComponent takes: Ardour 7.3 does around a user preset and
// never comes back. A host told that the call succeeded may read the values
// itself once it returns (Ardour 7.3 then updates its view inside the same
// preset load), as after any successful setComponentState. So here the
// controller syncs its copy as JUCE does, the request from inside the call is
// held back, and the host hears that the call succeeded.
//
// 3. The processor reaches the controller's copy and its host only through
// this class (HostControllerView::Edge), and learns from it what the host
// reads of the values (getParamNormalized, which JUCE's controller leaves to
// its base).
//
// 4. JUCE's component (AudioProcessorAtHostEdge, below) marks the host's
// setupProcessing call: the processor takes the new rate's latency inside it
// (see QuendalAudioProcessor::setNonRealtime), so a host that reads the
// latency after setting up (JUCE's hosting, before it activates) or after
// activating has it with no notice, and the gate holds back the notice JUCE
// would send from inside the host's call. It also adds what the processor
// changed on its own to each process call's output.
#include "processor/vst3/HostControllerView.h"

#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

// What the compiler cannot check (JuceVST3Client.cpp checks the classes):
static_assert (JUCE_VERSION == 0x70005,
               "JUCE update: re-check that the VST3 client's edit controller calls the host only through "
               "EditController's component handler (the member, setComponentHandler and getComponentHandler), answers "
               "setComponentState by reading the processor and calling getComponentHandler()->restartComponent from inside "
               "it, returns Vst::EditController::setComponentState's and Vst::EditController::terminate's result, and that "
               "its parameter objects hand a value set on them to the processor (and choose a program) only in their own "
               "setNormalized; that its component names Vst::IAudioProcessor only as a base and in queryInterface, calls "
               "the processor's setNonRealtime inside setupProcessing after it has checked the sample size, names no other "
               "process than its own component's, hands itself to the processor as its play head as it is made (and takes "
               "itself back as it goes), and returns kResultTrue from a process call that ran");

namespace Steinberg::Vst
{
// The host's component handler as the controller sees it.
class HostHandlerGate final : public IComponentHandler, public IComponentHandler2
{
public:
    // The host's handler (null for none), given on the host's thread inside
    // its setComponentHandler; the gate keeps a reference of its own.
    void setHost (IComponentHandler* newHost)
    {
        IComponentHandler2* newHost2 = nullptr;
        if (newHost != nullptr)
        {
            newHost->addRef();
            newHost->queryInterface (IComponentHandler2::iid, reinterpret_cast<void**> (&newHost2));
        }
        std::vector<FUnknown*> toRelease;
        {
            const std::lock_guard<std::mutex> guard (lock);
            retire (toRelease);
            host = newHost;
            host2 = newHost2;
        }
        releaseAll (toRelease);
    }

    // The host has begun to let the plug-in go: nothing reaches it from here
    // on (nor do the gestures it saw begin end: it has let them go with it).
    void close()
    {
        std::vector<FUnknown*> toRelease;
        {
            const std::lock_guard<std::mutex> guard (lock);
            open = false;
            openGestures.clear();
            waitingEnds.clear();
            owed = false;
            retire (toRelease);
        }
        releaseAll (toRelease);
    }

    // A gesture the host has seen begin always ends: an end that may not go
    // out now (JUCE's own thread, or inside a call of the host's: the editor
    // ends its drag as it goes inside removed) waits and
    // goes out with the next call that reaches the host, or the next
    // delivery from the host's run loop (deliverWaitingEnds).
    tresult PLUGIN_API beginEdit (ParamID id) override
    {
        const auto result = forward ([id] (IComponentHandler& h, IComponentHandler2*) { return h.beginEdit (id); });
        if (result == kResultOk || result == kResultTrue)
        {
            const std::lock_guard<std::mutex> guard (lock);
            ++openGestures[id];
        }
        return result;
    }
    tresult PLUGIN_API performEdit (ParamID id, ParamValue value) override
    {
        return forward ([id, value] (IComponentHandler& h, IComponentHandler2*) { return h.performEdit (id, value); });
    }
    tresult PLUGIN_API endEdit (ParamID id) override
    {
        bool seenBegin = false;
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (const auto it = openGestures.find (id); it != openGestures.end())
            {
                // Owed to the host from here on, until it goes out.
                seenBegin = true;
                if (--it->second == 0)
                    openGestures.erase (it);
                ++waitingEnds[id];
                owed = true;
            }
        }
        if (! seenBegin)
            return forward ([id] (IComponentHandler& h, IComponentHandler2*) { return h.endEdit (id); });
        deliverWaitingEnds();
        return kResultOk;
    }

    // The ends of gestures that are owed to the host, where it may be called
    // now.
    void deliverWaitingEnds()
    {
        for (;;)
        {
            ParamID id = 0;
            {
                const std::lock_guard<std::mutex> guard (lock);
                if (waitingEnds.empty())
                    return;
                id = waitingEnds.begin()->first;
            }
            const auto result = forward ([id] (IComponentHandler& h, IComponentHandler2*) { return h.endEdit (id); },
                                         false);
            if (result == kResultFalse && ! isCallable())
                return;
            const std::lock_guard<std::mutex> guard (lock);
            if (const auto it = waitingEnds.find (id); it != waitingEnds.end() && --it->second == 0)
                waitingEnds.erase (it);
            owed = ! waitingEnds.empty();
        }
    }

    bool owesGestureEnds() const noexcept { return owed.load(); }
    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        return forward ([flags] (IComponentHandler& h, IComponentHandler2*) { return h.restartComponent (flags); });
    }
    tresult PLUGIN_API setDirty (TBool state) override
    {
        return forward ([state] (IComponentHandler&, IComponentHandler2* h2) { return h2 != nullptr ? h2->setDirty (state) : kNotImplemented; });
    }
    tresult PLUGIN_API requestOpenEditor (FIDString name) override
    {
        return forward ([name] (IComponentHandler&, IComponentHandler2* h2) { return h2 != nullptr ? h2->requestOpenEditor (name) : kNotImplemented; });
    }
    tresult PLUGIN_API startGroupEdit() override
    {
        return forward ([] (IComponentHandler&, IComponentHandler2* h2) { return h2 != nullptr ? h2->startGroupEdit() : kNotImplemented; });
    }
    tresult PLUGIN_API finishGroupEdit() override
    {
        return forward ([] (IComponentHandler&, IComponentHandler2* h2) { return h2 != nullptr ? h2->finishGroupEdit() : kNotImplemented; });
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, IComponentHandler::iid))
        {
            *obj = static_cast<IComponentHandler*> (this);
            return kResultOk;
        }
        if (FUnknownPrivate::iidEqual (iid, IComponentHandler2::iid))
        {
            const std::lock_guard<std::mutex> guard (lock);
            *obj = host2 != nullptr ? static_cast<IComponentHandler2*> (this) : nullptr;
            return *obj != nullptr ? kResultOk : kNoInterface;
        }
        // Any other interface of the host's (a context menu's, say) is the
        // host's own object, asked for on its thread.
        *obj = nullptr;
        const auto result = forward ([iid, obj] (IComponentHandler& h, IComponentHandler2*) { return h.queryInterface (iid, obj); });
        return result == kResultFalse && *obj == nullptr ? kNoInterface : result;
    }
    // A member of the controller, which outlives every holder.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    // Whether this thread may call the host now: its UI thread, outside its
    // call that sets up processing and any other call of its own marked so.
    static bool mayCallOnThisThread() { return HostControllerView::mayCallHostOnThisThread(); }

    // Whether the host may be called on this thread now, and until it lets go.
    bool isCallable()
    {
        if (! mayCallOnThisThread())
            return false;
        const std::lock_guard<std::mutex> guard (lock);
        return open && host != nullptr;
    }

    // Runs call with the host's handlers, when the host may be called, with
    // none of the plug-in's locks held; the handlers are kept until it returns.
    // Any gesture ends still owed go out first, so the host hears them in
    // order.
    template <typename Call>
    tresult forward (Call&& call, bool endsFirst = true)
    {
        if (! mayCallOnThisThread())
            return kResultFalse;
        if (endsFirst && owed.load())
            deliverWaitingEnds();
        IComponentHandler* h = nullptr;
        IComponentHandler2* h2 = nullptr;
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (! open || host == nullptr)
                return kResultFalse;
            ++calls;
            h = host;
            h2 = host2;
        }
        const tresult result = call (*h, h2);
        std::vector<FUnknown*> toRelease;
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (--calls == 0)
                toRelease.swap (retired);
            if (calls == 0 && ! open)
                retire (toRelease);
        }
        releaseAll (toRelease);
        return result;
    }

    // Moves the gate's references out for release, or, while a call uses them,
    // to the last call. Lock held.
    void retire (std::vector<FUnknown*>& toRelease)
    {
        auto& into = calls > 0 ? retired : toRelease;
        for (FUnknown* r : { static_cast<FUnknown*> (host), static_cast<FUnknown*> (host2) })
            if (r != nullptr)
                into.push_back (r);
        host = nullptr;
        host2 = nullptr;
    }

    // References given back to the host, outside the lock.
    static void releaseAll (const std::vector<FUnknown*>& references)
    {
        for (auto* r : references)
            r->release();
    }

    std::mutex lock;
    // Gestures that reached the host and have not ended, and ends owed to it
    // (a count per parameter: gestures may nest).
    std::map<ParamID, int> openGestures;
    std::map<ParamID, int> waitingEnds;
    std::atomic<bool> owed { false };
    IComponentHandler* host = nullptr;
    IComponentHandler2* host2 = nullptr;
    bool open = true;
    int calls = 0;
    std::vector<FUnknown*> retired;
};

class EditControllerAtHostEdge : public EditController, public HostControllerView::Edge
{
public:
    tresult PLUGIN_API setComponentHandler (IComponentHandler* handler) override
    {
        gate.setHost (handler);
        return EditController::setComponentHandler (handler != nullptr ? &gate : nullptr);
    }

    tresult PLUGIN_API disconnect (IConnectionPoint* other) override
    {
        gate.close();
        return EditController::disconnect (other);
    }

    // JUCE's terminate ends with this, after it has left the processor.
    tresult PLUGIN_API terminate() override
    {
        gate.close();
        return EditController::terminate();
    }

    tresult PLUGIN_API setComponentState (IBStream* state) override
    {
        const Inside scope;
        juceSetComponentState (state);
        return kResultOk;
    }

    // The host reads its view of a value: it holds what it got.
    ParamValue PLUGIN_API getParamNormalized (ParamID id) override
    {
        const auto value = EditController::getParamNormalized (id);
        if (hostRead != nullptr)
            hostRead (id, value);
        return value;
    }

    // JUCE's setComponentState, and the base result it returns.
    virtual tresult PLUGIN_API juceSetComponentState (IBStream*) { return kResultOk; }

    // For JUCE's controller: no handler to call while it syncs its copy
    // inside the host's call.
    IComponentHandler* getComponentHandler() const { return inside > 0 ? nullptr : EditController::getComponentHandler(); }

    void writeCopy (std::uint32_t id, double value) override
    {
        // The SDK's own setNormalized, not JUCE's: JUCE's hands the value to
        // the processor as the host's write (and chooses a program that
        // differs), which the copy of a value the processor holds must not do.
        if (auto* parameter = getParameterObject (id))
            parameter->Parameter::setNormalized (value);
    }

    void askHostToReread() override { gate.restartComponent (kParamValuesChanged); }
    bool owesHost() const noexcept override { return gate.owesGestureEnds(); }
    void payHost() override { gate.deliverWaitingEnds(); }

private:
    HostHandlerGate gate;

    // Per thread: another thread may ask for the handler meanwhile.
    static inline thread_local int inside = 0;
    struct Inside
    {
        Inside() { ++inside; }
        ~Inside() { --inside; }
    };
};
// JUCE's component's base in place of the SDK's IAudioProcessor. The host's
// setupProcessing runs JUCE's inside a mark that tells the processor the rate
// being set up, and the gate that the host is inside a call of its own. The
// host's process runs JUCE's, and then adds to the call's output parameter
// changes the values the processor changed on its own (a program the host
// chose, a state it loaded, what an open editor derived from them), as data
// the host reads after the call, whatever thread runs it: JUCE's own way of
// reporting a value (its controller's paramChanged) becomes a call into the
// host (performEdit) when the block runs on JUCE's message thread, which is
// the host's UI thread while an editor is on screen. The processor finds this
// component as its play head (see HostControllerView::ComponentEdge).
class AudioProcessorAtHostEdge : public IAudioProcessor, public HostControllerView::ComponentEdge
{
public:
    tresult PLUGIN_API setupProcessing (ProcessSetup& setup) final
    {
        const HostControllerView::ProcessingSetUp scope;
        m_rate_being_set_up.store (setup.sampleRate > 0.0 ? setup.sampleRate : 0.0, std::memory_order_release);
        const auto result = juceSetupProcessing (setup);
        m_rate_being_set_up.store (0.0, std::memory_order_release);
        return result;
    }

    tresult PLUGIN_API process (ProcessData& data) final
    {
        const auto result = juceProcess (data);
        if (result == kResultTrue)
            if (auto* reporter = m_reporter.load (std::memory_order_acquire))
                reporter->reportOwnChanges (data.outputParameterChanges);
        return result;
    }

    // JUCE's setupProcessing and process.
    virtual tresult PLUGIN_API juceSetupProcessing (ProcessSetup& setup) = 0;
    virtual tresult PLUGIN_API juceProcess (ProcessData& data) = 0;
};
} // namespace Steinberg::Vst

#define EditController EditControllerAtHostEdge
#define setComponentState juceSetComponentState
#define IAudioProcessor AudioProcessorAtHostEdge
#define setupProcessing juceSetupProcessing
#define process juceProcess
