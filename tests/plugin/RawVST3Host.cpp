/*
 * Loads a built VST3 plug-in straight from its shared object and plays the host to it, so that a
 * test can watch the calls that cross between the two. The constructor starts component and
 * controller, connects them and copies the controller's values into the host's view; unload takes
 * them down in one of three orders. Parameter changes gather under queueMutex until process hands
 * them over with a block. Values the plug-in answers enter the view under viewMutex, and pump or a
 * later read carries them to the controller. Callbacks are judged by the host call in progress,
 * the thread and whether teardown has begun.
 */
#include "RawVST3Host.h"
#include "support/AllocationCounter.h"

#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <public.sdk/source/common/memorystream.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <optional>
#include <cstring>

// The interface ids of the SDK headers that no SDK source here defines.
namespace Steinberg
{
DEF_CLASS_IID (IPlugView)
DEF_CLASS_IID (IPlugFrame)
namespace Linux
{
DEF_CLASS_IID (IEventHandler)
DEF_CLASS_IID (ITimerHandler)
DEF_CLASS_IID (IRunLoop)
} // namespace Linux
} // namespace Steinberg

using namespace Steinberg;

namespace
{
// Units from 128 up become '?', so the result is plain ASCII: a name with an é comes out with a
// '?' in its place, and programIndex compares against that. The bound of 128 ends the loop for a
// text that fills the whole array without a terminator.
std::string toUtf8 (const Vst::String128 text)
{
    std::string s;
    for (int i = 0; i < 128 && text[i] != 0; ++i)
        s += static_cast<char> (text[i] < 128 ? text[i] : '?');
    return s;
}

// Reference counting for the host's own objects, which the host owns: the
// plug-in's references only keep the count honest.
#define RAW_HOST_REFCOUNT                                                                                              \
    uint32 PLUGIN_API addRef() override { return ++refs; }                                                           \
    uint32 PLUGIN_API release() override { return --refs; }                                                          \
    std::atomic<uint32> refs { 1 };

// The answer of a host object that offers one interface besides FUnknown.
template <typename Interface>
tresult answerQuery (Interface* self, const TUID iid, void** obj)
{
    // FUnknown and the one interface share a pointer here, which works because the object has a
    // single interface base. The handler and the frame have two, so they answer for themselves.
    if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, Interface::iid))
    {
        // A successful query hands out a reference, which the caller must release; referencesHeld
        // counts on that.
        self->addRef();
        *obj = self;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

// One block's host parameter changes, at the block's start, a queue per
// parameter holding its points in the order the host made them: what a
// host's queues hand the plug-in with the audio.
class ParameterChanges : public Vst::IParameterChanges
{
    class Queue : public Vst::IParamValueQueue
    {
    public:
        explicit Queue (Vst::ParamID i) : id (i) {}
        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return static_cast<int32> (values.size()); }
        tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& v) override
        {
            if (index < 0 || index >= getPointCount())
                return kResultFalse;
            // Every point sits at offset 0, so several points of one parameter differ only by
            // their index: the last one is the value that stands.
            sampleOffset = 0;
            v = values[static_cast<size_t> (index)];
            return kResultTrue;
        }
        // The input queues are the host's to fill; the plug-in may only read them, so adding is
        // refused here and in addParameterData.
        tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }
        tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
        {
            return answerQuery<Vst::IParamValueQueue> (this, iid, obj);
        }
        RAW_HOST_REFCOUNT

        Vst::ParamID id;
        std::vector<double> values;
    };

public:
    // Groups the flat list by parameter. With (5, 0.1), (7, 0.3), (5, 0.2) there are two queues: 5
    // holding 0.1 then 0.2, and 7 holding 0.3. The order within a parameter survives; between
    // parameters only the order of first appearance does.
    explicit ParameterChanges (const std::vector<std::pair<Vst::ParamID, double>>& changes)
    {
        for (auto& [id, value] : changes)
        {
            auto it = std::find_if (queues.begin(), queues.end(), [id = id] (auto& q) { return q->id == id; });
            if (it == queues.end())
                it = queues.insert (queues.end(), std::make_unique<Queue> (id));
            (*it)->values.push_back (value);
        }
    }
    int32 PLUGIN_API getParameterCount() override { return static_cast<int32> (queues.size()); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        // An index out of range gives null; the queue itself stays the host's and lives as long as
        // this object.
        return index >= 0 && index < getParameterCount() ? queues[static_cast<size_t> (index)].get() : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        return answerQuery<Vst::IParameterChanges> (this, iid, obj);
    }
    RAW_HOST_REFCOUNT

private:
    // Held by pointer because a Queue has an atomic count and can be neither copied nor moved,
    // which a growing vector would need.
    std::vector<std::unique_ptr<Queue>> queues;
};

// A process call's output: the values the plug-in tells the host of, a
// queue per parameter, the last point of each being its value. Made before
// the call with room for every parameter, as hosts make theirs, so that
// what the plug-in adds allocates nothing of the host's inside the call.
class OutputChanges : public Vst::IParameterChanges
{
    class Queue : public Vst::IParamValueQueue
    {
    public:
        // Room taken up front, outside the process call. A ninth point in one queue would make the
        // vector grow, and so allocate, inside it.
        Queue() { points.reserve (pointsPerQueue); }
        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return static_cast<int32> (points.size()); }
        tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& v) override
        {
            if (index < 0 || index >= getPointCount())
                return kResultFalse;
            sampleOffset = points[static_cast<size_t> (index)].first;
            v = points[static_cast<size_t> (index)].second;
            return kResultTrue;
        }
        tresult PLUGIN_API addPoint (int32 sampleOffset, Vst::ParamValue v, int32& index) override
        {
            // The new point's index is the count before it is added. Points stay in the order of
            // the calls and are not sorted by offset.
            index = getPointCount();
            points.emplace_back (sampleOffset, v);
            return kResultTrue;
        }
        tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
        {
            return answerQuery<Vst::IParamValueQueue> (this, iid, obj);
        }
        RAW_HOST_REFCOUNT

        Vst::ParamID id = 0;
        std::vector<std::pair<int32, double>> points;
    };

public:
    // All queues are made at once and the vector is never resized, so the pointers handed to the
    // plug-in stay valid, and the unmovable Queue needs no move.
    OutputChanges() : queues (maxQueues) {}

    int32 PLUGIN_API getParameterCount() override { return static_cast<int32> (used); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? &queues[static_cast<size_t> (index)] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        // The search stops at `used`: the queues beyond it still carry id 0 and would be mistaken
        // for those of a parameter with that id.
        for (size_t q = 0; q < used; ++q)
            if (queues[q].id == id)
            {
                index = static_cast<int32> (q);
                return &queues[q];
            }
        // A full output refuses more, as a host's may.
        if (used == queues.size())
            return nullptr;
        // Claims the next free queue. The id must be set before `used` grows past it, as the
        // search and values() go by the first `used` queues.
        index = static_cast<int32> (used);
        queues[used].id = id;
        return &queues[used++];
    }
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        return answerQuery<Vst::IParameterChanges> (this, iid, obj);
    }
    RAW_HOST_REFCOUNT

    // Each parameter's last value.
    std::vector<std::pair<Vst::ParamID, double>> values() const
    {
        std::vector<std::pair<Vst::ParamID, double>> result;
        // A queue the plug-in asked for but put no point into has no value to tell and is left
        // out.
        for (size_t q = 0; q < used; ++q)
            if (! queues[q].points.empty())
                result.emplace_back (queues[q].id, queues[q].points.back().second);
        return result;
    }

private:
    // Every parameter and the program, with room to spare.
    static constexpr size_t maxQueues = 256, pointsPerQueue = 8;
    std::vector<Queue> queues;
    size_t used = 0;
};
} // namespace

// Holds the host's lock for a scope, if `locks` says so, and notes which thread has it. The mutex
// is not recursive, so restartComponent compares its own thread with lockOwner to find out that
// waiting would never end.
struct RawVST3Host::HostLock
{
    HostLock (RawVST3Host& h, bool locks) : host (h), held (locks)
    {
        if (held)
        {
            host.hostLock.lock();
            host.lockOwner = std::this_thread::get_id();
        }
    }
    ~HostLock()
    {
        if (held)
        {
            // The owner is cleared while the lock is still held; after the unlock, another thread
            // might already have written its own id, which this would wipe out.
            host.lockOwner = std::thread::id();
            host.hostLock.unlock();
        }
    }
    RawVST3Host& host;
    const bool held;
};

// Names the host call in progress for a scope, and puts the earlier name back at its end. So when
// performEdit arrives inside chooseProgram and makes its own setParamNormalized call, the name is
// "chooseProgram" again afterwards. The text is kept as a pointer, so it has to outlive the scope:
// string literals do.
struct RawVST3Host::Guard
{
    Guard (RawVST3Host& h, const char* call) : host (h), previous (h.currentHostCall.exchange (call)) {}
    ~Guard() { host.currentHostCall = previous; }
    RawVST3Host& host;
    const char* previous;
};

// The context that component and controller both receive in initialize. Each method reports to
// noteCallInto first, which matters once teardown has begun.
class RawVST3Host::HostApplication : public Vst::IHostApplication
{
public:
    explicit HostApplication (RawVST3Host& h) : host (h) {}

    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        host.noteCallInto ("IHostApplication::getName");
        const char* text = "Sorvane raw test host";
        // Copies up to and including the terminating zero, which is why the test for it follows
        // the assignment.
        for (int i = 0; i < 128; ++i)
        {
            name[i] = static_cast<Vst::TChar> (text[i]);
            if (text[i] == 0)
                break;
        }
        return kResultOk;
    }
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        // The plug-in gets no host-made objects, such as messages, and has to manage without them.
        host.noteCallInto ("IHostApplication::createInstance");
        *obj = nullptr;
        return kResultFalse;
    }
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        host.noteCallInto ("IHostApplication::queryInterface");
        // Set only for RunLoopOffer::everywhere; otherwise the plug-in meets the run loop through
        // the editor's frame alone.
        if (runLoop != nullptr && FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
            return runLoop->queryInterface (iid, obj);
        return answerQuery<Vst::IHostApplication> (this, iid, obj);
    }
    RAW_HOST_REFCOUNT

    FUnknown* runLoop = nullptr;

private:
    RawVST3Host& host;
};

// The host's side of the plug-in's callbacks. As a host does, it takes an
// edit into the controller's copy (a host call of its own, guarded) and into
// its own view of the values, and re-reads every value from the controller
// when asked to (restartComponent).
class RawVST3Host::ComponentHandler : public Vst::IComponentHandler, public Vst::IComponentHandler2
{
public:
    explicit ComponentHandler (RawVST3Host& h) : host (h) {}

    tresult PLUGIN_API beginEdit (Vst::ParamID id) override { return note ("beginEdit", id, 0.0, 0); }
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        // Noted before the host reacts, so that the record shows the host call the edit arrived in
        // and not one the host makes in answer.
        note ("performEdit", id, value, 0);
        host.takeReportedValue (id, value);
        // A host that takes a reported value as an edit hands it back to the
        // processor with its next block, after the block's own changes.
        if (host.handsEditsBack)
            host.handBack (id, value);
        // A controller whose copy already has the value gets no second call. Otherwise
        // setParamNormalized also brings the host's view up to date, under a guard of its own.
        if (host.controller->getParamNormalized (id) != value)
            host.setParamNormalized (id, value);
        return kResultOk;
    }
    tresult PLUGIN_API endEdit (Vst::ParamID id) override { return note ("endEdit", id, 0.0, 0); }
    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        note ("restartComponent", 0, 0.0, flags);
        // Other flags are recorded and nothing more. With this one the values are re-read, unless
        // teardown has begun or the request comes on the UI thread inside a guarded host call;
        // from another thread it is honoured even while such a call runs.
        if ((flags & Vst::kParamValuesChanged) != 0)
        {
            // Re-read under the host's lock, as a host that holds it around
            // its program and state calls (and, closing the plug-in, around
            // terminate) does: from inside such a call it is never had (a
            // freeze, recorded instead of waited out).
            std::unique_lock<std::mutex> lock (host.hostLock, std::defer_lock);
            if (host.locksAroundItsCalls)
            {
                // This thread already has the lock further up its stack, so locking again would
                // hang the test. The "freeze" entry stands for that hang, and record files it
                // under the misplaced callbacks.
                if (host.lockOwner.load() == std::this_thread::get_id())
                {
                    note ("freeze", 0, 0.0, flags);
                    return kResultOk;
                }
                // Another thread may have the lock, and waiting is right then. Teardown may begin
                // during the wait, so the controller and teardownBegun are looked at only after
                // it.
                lock.lock();
            }
            // A host that took its lock to close the plug-in reads nothing of
            // it afterwards.
            if (host.controller != nullptr && ! host.teardownBegun.load()
                && (host.currentHostCall.load() == nullptr || std::this_thread::get_id() != host.uiThread))
                host.rereadValues();
        }
        return kResultOk;
    }
    // The flag travels in the callback's value field: 1.0 for dirty, 0.0 for not.
    tresult PLUGIN_API setDirty (TBool state) override { return note ("setDirty", 0, state ? 1.0 : 0.0, 0); }
    tresult PLUGIN_API requestOpenEditor (FIDString) override
    {
        host.noteCallInto ("IComponentHandler::requestOpenEditor");
        return kResultFalse;
    }
    // Group edits are accepted without effect. Unlike the edits themselves they leave no entry in
    // the recorded callbacks, only one in the misplaced ones if they come at the wrong time during
    // teardown.
    tresult PLUGIN_API startGroupEdit() override
    {
        host.noteCallInto ("IComponentHandler2::startGroupEdit");
        return kResultOk;
    }
    tresult PLUGIN_API finishGroupEdit() override
    {
        host.noteCallInto ("IComponentHandler2::finishGroupEdit");
        return kResultOk;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        host.noteCallInto ("IComponentHandler::queryInterface");
        // Two interface bases mean two FUnknown parts at different addresses. FUnknown is answered
        // through the IComponentHandler one each time, since callers compare that pointer to tell
        // objects apart.
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler::iid))
        {
            addRef();
            *obj = static_cast<Vst::IComponentHandler*> (this);
            return kResultOk;
        }
        if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler2::iid))
        {
            addRef();
            *obj = static_cast<Vst::IComponentHandler2*> (this);
            return kResultOk;
        }
        if (runLoop != nullptr && FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
            return runLoop->queryInterface (iid, obj);
        *obj = nullptr;
        return kNoInterface;
    }
    RAW_HOST_REFCOUNT

    FUnknown* runLoop = nullptr;

private:
    // Makes the record of one callback. currentHostCall is shared by all threads, so a callback
    // from another thread also gets the name of whatever call the UI thread is in; the onUiThread
    // field tells the two cases apart.
    tresult note (const char* what, Vst::ParamID id, double value, int32 flags)
    {
        const char* call = host.currentHostCall.load();
        host.record ({ what, id, value, flags, call != nullptr ? call : "", std::this_thread::get_id() == host.uiThread });
        return kResultOk;
    }

    RawVST3Host& host;
};

// The editor's frame, with the run loop through which a Linux plug-in hands
// the host its file descriptors and timers.
class RawVST3Host::PlugFrame : public IPlugFrame, public Linux::IRunLoop
{
public:
    explicit PlugFrame (RawVST3Host& h) : host (h) {}

    tresult PLUGIN_API resizeView (IPlugView* v, ViewRect* size) override
    {
        host.noteCallInto ("IPlugFrame::resizeView");
        // The view is given the size it asked for at once. The host's embedding window is not
        // resized here.
        return v != nullptr && size != nullptr ? v->onSize (size) : kInvalidArgument;
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* h, Linux::FileDescriptor fd) override
    {
        host.noteCallInto ("IRunLoop::registerEventHandler");
        handlers.push_back ({ h, fd });
        return kResultOk;
    }
    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* h) override
    {
        host.noteCallInto ("IRunLoop::unregisterEventHandler");
        // Drops every entry of this handler, whichever descriptors it was registered for.
        handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [h] (auto& e) { return e.first == h; }), handlers.end());
        return kResultOk;
    }
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* h, Linux::TimerInterval ms) override
    {
        host.noteCallInto ("IRunLoop::registerTimer");
        // Counting from now makes the first tick come one whole interval after the registration.
        timers.push_back ({ h, static_cast<int> (ms), std::chrono::steady_clock::now() });
        return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* h) override
    {
        host.noteCallInto ("IRunLoop::unregisterTimer");
        timers.erase (std::remove_if (timers.begin(), timers.end(), [h] (auto& t) { return t.handler == h; }), timers.end());
        return kResultOk;
    }

    // One round of the run loop, waiting at most `ms`.
    void runOnce (int ms)
    {
        // The poll list follows the order of `handlers`, so index i means the same entry in both.
        // The wait is cut to between 0 and 10 ms whatever the caller asks, and with no handlers
        // the poll is simply a short sleep.
        std::vector<pollfd> fds;
        for (auto& [h, fd] : handlers)
            fds.push_back ({ fd, POLLIN, 0 });
        ::poll (fds.data(), fds.size(), std::max (0, std::min (ms, 10)));
        // Walked as a copy, because a handler may register or unregister others while it runs and
        // so change the list itself.
        const auto ready = handlers;
        for (size_t i = 0; i < fds.size() && i < ready.size(); ++i)
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                ready[i].first->onFDIsSet (ready[i].second);
        // One time for the whole round. A timer that is late ticks once and does not catch up: at
        // 10 ms, looked at after 35 ms, it ticks once and is due again 10 ms from here.
        const auto now = std::chrono::steady_clock::now();
        // A tick may unregister timers, its own among them: each is looked
        // up again before its tick.
        for (auto& t : std::vector<Timer> (timers))
            if (now - t.last >= std::chrono::milliseconds (t.ms))
            {
                bool live = false;
                for (auto& registered : timers)
                    if (registered.handler == t.handler)
                    {
                        // Written to the registered entry, as `t` is only a copy, and before the
                        // tick, so that time spent inside onTimer counts towards the next
                        // interval.
                        registered.last = now;
                        live = true;
                    }
                if (live)
                    t.handler->onTimer();
            }
    }

    bool hasHandlers() const { return ! handlers.empty(); }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        host.noteCallInto ("IPlugFrame::queryInterface");
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, IPlugFrame::iid))
        {
            addRef();
            *obj = static_cast<IPlugFrame*> (this);
            return kResultOk;
        }
        // Also reached through the application and the handler, which pass their run loop queries
        // on to this object.
        if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
        {
            addRef();
            *obj = static_cast<Linux::IRunLoop*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    RAW_HOST_REFCOUNT

private:
    RawVST3Host& host;
    struct Timer
    {
        Linux::ITimerHandler* handler;
        int ms;
        // The last tick, or the registration if there has been none.
        std::chrono::steady_clock::time_point last;
    };
    // Plain pointers without a reference of the host's: the plug-in has to unregister a handler
    // before it destroys it.
    std::vector<std::pair<Linux::IEventHandler*, Linux::FileDescriptor>> handlers;
    std::vector<Timer> timers;
};

//==============================================================================
std::string RawVST3Host::builtBundle()
{
    // Cuts the last two path components off, which the constructor puts back:
    // "/b/Sorvane.vst3/Contents/x86_64-linux" becomes "/b/Sorvane.vst3". A trailing slash would
    // count as a component.
    std::string binaryDir = SORVANE_VST3_BINARY_DIR;
    for (int up = 0; up < 2; ++up)
        binaryDir = binaryDir.substr (0, binaryDir.find_last_of ('/'));
    return binaryDir;
}

// Each step needs the one before it, so the first failure sets `error` and returns, leaving the
// later members unset; a test should look at `error` before it uses the host. Both settings other
// than `never` hand the component's state to the controller, but only `handed` makes the host
// re-read the values after it.
RawVST3Host::RawVST3Host (const std::string& bundlePath, RunLoopOffer offer, ComponentStateToController componentState)
    : handsComponentStateToController (componentState != ComponentStateToController::never),
      rereadsAfterComponentState (componentState == ComponentStateToController::handed),
      hostApplication (std::make_unique<HostApplication> (*this)),
      handler (std::make_unique<ComponentHandler> (*this)),
      frame (std::make_unique<PlugFrame> (*this))
{
    // The cast by way of IPlugFrame is needed because PlugFrame has two FUnknown bases, and a
    // direct conversion would be ambiguous.
    if (offer == RunLoopOffer::everywhere)
    {
        hostApplication->runLoop = static_cast<IPlugFrame*> (frame.get());
        handler->runLoop = static_cast<IPlugFrame*> (frame.get());
    }
    const auto binary = bundlePath + "/Contents/x86_64-linux/Sorvane.so";
    // RTLD_NOW makes an unresolved symbol fail here with a message and not later in the middle of
    // a call. RTLD_LOCAL keeps the plug-in's symbols out of the lookup for other libraries.
    library = ::dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        error = std::string ("cannot open ") + binary + ": " + ::dlerror();
        return;
    }
    using ModuleEntry = bool (*) (void*);
    using GetFactory = IPluginFactory* (*) ();
    auto entry = reinterpret_cast<ModuleEntry> (::dlsym (library, "ModuleEntry"));
    auto getFactory = reinterpret_cast<GetFactory> (::dlsym (library, "GetPluginFactory"));
    // The order of the tests is the order of the calls: nothing is called unless both symbols
    // exist, and the module's entry runs before the factory is asked for.
    if (entry == nullptr || getFactory == nullptr || ! entry (library) || (factory = getFactory()) == nullptr)
    {
        error = "no VST3 entry points in " + binary;
        return;
    }

    // Stops at the first audio effect class that yields a component; classes of other categories,
    // the controller's among them, are passed over.
    for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
    {
        PClassInfo info;
        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
    }
    if (component == nullptr || component->initialize (hostApplication.get()) != kResultOk)
    {
        error = "the component does not start";
        return;
    }
    // The component names its controller's class and the controller is made as a second object. A
    // plug-in that names none ends here with an error.
    TUID controllerClass;
    if (component->getControllerClassId (controllerClass) != kResultOk
        || factory->createInstance (controllerClass, Vst::IEditController::iid, reinterpret_cast<void**> (&controller)) != kResultOk
        || controller == nullptr || controller->initialize (hostApplication.get()) != kResultOk)
    {
        error = "the controller does not start";
        return;
    }
    // May leave the processor null, which prepareAudio, startAudio and flush check for.
    component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));

    // The handler first, then the connection, as hosts commonly do.
    controller->setComponentHandler (handler.get());
    // These queries each give a reference of their own, so the connection points can still be
    // called after the controller itself has been released, as the terminateFirst order does.
    component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentConnection));
    controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerConnection));
    if (componentConnection == nullptr || controllerConnection == nullptr)
    {
        error = "component and controller cannot be connected";
        return;
    }
    // Both directions are needed: each side sends its messages to the peer it was given.
    componentConnection->connect (controllerConnection);
    controllerConnection->connect (componentConnection);

    // The controller learns the component's state, as after any load.
    if (handsComponentStateToController)
    {
        // The bytes must outlive the stream, which reads them in place. No Guard is set, so
        // callbacks made in here carry no call name.
        auto state = getComponentState();
        Steinberg::MemoryStream stream (state.data(), static_cast<TSize> (state.size()));
        controller->setComponentState (&stream);
    }

    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controller->getParameterInfo (i, info) == kResultOk && (info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
        {
            // A program parameter with 4 steps has 5 values, hence the one added. If several
            // parameters have the flag, the last one counts.
            programId = info.id;
            programCount = info.stepCount + 1;
        }
    }
    // The host's view starts as the controller's.
    const std::lock_guard<std::mutex> lock (viewMutex);
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        // Both maps start equal, so a first report counts as a change only if it differs from what
        // the controller says now.
        if (controller->getParameterInfo (i, info) == kResultOk)
            held[info.id] = controls[info.id] = controller->getParamNormalized (info.id);
    }
}

RawVST3Host::~RawVST3Host() { unload(); }

// The editor and the audio go first, since the view belongs to the controller and the audio thread
// calls the processor. Each step leaves its pointers null, so the destructor finds nothing left to
// do after an explicit unload.
void RawVST3Host::unload()
{
    closeEditor();
    stopAudio();
    // The first two orders differ in whether the handler is taken away before the terminates. The
    // third terminates the controller while it is still connected and still has its handler.
    switch (teardown.load())
    {
        case Teardown::sdk:
            disconnect();
            terminateComponent();
            terminateController();
            break;
        case Teardown::ardour:
            disconnect();
            clearHandler();
            terminateComponent();
            terminateController();
            break;
        case Teardown::terminateFirst:
            terminateController();
            disconnect();
            terminateComponent();
            break;
    }
    if (factory != nullptr)
    {
        factory->release();
        factory = nullptr;
    }
    // The module stays loaded: JUCE's statics live as long as the process.
}

void RawVST3Host::disconnect()
{
    // Set in each teardown step, because any of them may be the first. From here on record files
    // callbacks as misplaced.
    teardownBegun = true;
    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
    }
    // Outside the pair test above, so that a single connection point from a half-finished start is
    // released too.
    for (auto** c : { &componentConnection, &controllerConnection })
        if (*c != nullptr)
        {
            (*c)->release();
            *c = nullptr;
        }
}

void RawVST3Host::clearHandler()
{
    teardownBegun = true;
    if (controller != nullptr)
        controller->setComponentHandler (nullptr);
}

void RawVST3Host::terminateComponent()
{
    teardownBegun = true;
    // The processor is a further reference to the component and is given back before the component
    // is terminated and released.
    if (processor != nullptr)
    {
        processor->release();
        processor = nullptr;
    }
    if (component != nullptr)
    {
        component->terminate();
        component->release();
        component = nullptr;
    }
}

void RawVST3Host::terminateController()
{
    teardownBegun = true;
    if (controller == nullptr)
        return;
    // Held until the pointer is null. With locksAroundItsCalls on, a restartComponent from inside
    // terminate is then recorded as a freeze, while one from another thread waits and afterwards
    // finds no controller.
    const HostLock lock (*this, terminatesUnderItsLock.load());
    controller->terminate();
    controller->release();
    controller = nullptr;
}

// The counts start at 1 for the host's own reference, so a count of 3 means that the plug-in holds
// 2. Anything above 0 once the plug-in is let go is a reference it did not release.
RawVST3Host::HeldReferences RawVST3Host::referencesHeld() const
{
    const auto heldOf = [] (const auto& object) { return static_cast<int> (object->refs.load()) - 1; };
    return { heldOf (handler), heldOf (hostApplication) };
}

int RawVST3Host::numParameters() { return controller->getParameterCount(); }

Vst::ParamID RawVST3Host::parameterId (int index)
{
    Vst::ParameterInfo info {};
    controller->getParameterInfo (index, info);
    return info.id;
}

// Asks the controller for each program's text and compares it exactly. With several programs of
// one name the first wins; -1 means none, also when the plug-in has no program parameter.
int RawVST3Host::programIndex (const std::string& name)
{
    for (int k = 0; k < programCount; ++k)
    {
        Vst::String128 text {};
        if (controller->getParamStringByValue (programId, programValue (k), text) == kResultOk && toUtf8 (text) == name)
            return k;
    }
    return -1;
}

// Spreads the programs evenly over 0 to 1: of 5 programs, number 2 is 2 / 4 = 0.5. A single
// program gives 0.0, which also avoids dividing by zero.
double RawVST3Host::programValue (int program) const
{
    return programCount > 1 ? static_cast<double> (program) / static_cast<double> (programCount - 1) : 0.0;
}

// Read from the controller's copy, not from the host's own view, for the first `count` parameters
// in index order.
std::vector<double> RawVST3Host::hostValues (int count)
{
    std::vector<double> values;
    for (int i = 0; i < count; ++i)
        values.push_back (controller->getParamNormalized (parameterId (i)));
    return values;
}

// Writes a value to the controller and then to the host's view. viewMutex is taken twice and not
// held across the controller call, because the plug-in may report an edit from inside it, and
// taking that report needs the same mutex. The processor hears nothing of this; queueChange is for
// that.
void RawVST3Host::setParamNormalized (Vst::ParamID id, double value)
{
    {
        // The host's write is newer than a reported value its loop has not
        // yet put into the controller's copy: that one is dropped, not put
        // over the write (a newer report, from a block after this, still is).
        const std::lock_guard<std::mutex> lock (viewMutex);
        controllerSync.erase (id);
    }
    {
        const Guard guard (*this, "setParamNormalized");
        controller->setParamNormalized (id, value);
    }
    const std::lock_guard<std::mutex> lock (viewMutex);
    // Written after the call, so the host's value prevails over anything a callback put into the
    // view meanwhile.
    held[id] = controls[id] = value;
    if (pushesItsCopyOnRead)
        marked.insert (id);
}

// Sets the view and queues the value for the processor, but leaves the controller alone: the mark
// makes the next readControl push it there.
void RawVST3Host::restoreControl (Vst::ParamID id, double value)
{
    {
        const std::lock_guard<std::mutex> lock (viewMutex);
        held[id] = controls[id] = value;
        marked.insert (id);
    }
    queueChange (id, value);
}

// Returns the host's view of a value, pushing it to the controller first if it is marked. After
// restoreControl (5, 0.3), the first read of 5 calls the controller with 0.3 and a second read
// only returns it.
double RawVST3Host::readControl (Vst::ParamID id)
{
    double value = 0.0;
    bool push = false;
    {
        const std::lock_guard<std::mutex> lock (viewMutex);
        value = held.count (id) != 0 ? held[id] : controller->getParamNormalized (id);
        // Erasing tells whether the mark was there and removes it in one step, so one mark leads
        // to one push. The push waits until the mutex is free again.
        push = marked.erase (id) != 0;
    }
    if (push)
    {
        const Guard guard (*this, "setParamNormalized");
        controller->setParamNormalized (id, value);
    }
    return value;
}

// Chooses a program through the controller and, if `queued`, through the next block as well. Lock
// and guard both cover the calls, so a callback made in here is seen as reentrant, and a re-read
// request on this thread as a freeze when the host locks around its calls.
void RawVST3Host::chooseProgram (double value, bool queued)
{
    {
        const HostLock lock (*this, locksAroundItsCalls.load());
        const Guard guard (*this, "chooseProgram");
        if (queued)
            queueChange (programId, value);
        controller->setParamNormalized (programId, value);
    }
    {
        const std::lock_guard<std::mutex> lock (viewMutex);
        held[programId] = controls[programId] = value;
    }
    // Cleared last, since reports that came in during the call may have set it. A report that
    // changes a value later sets it again.
    programModified = false;
}

// The way of a host that sends a program change with the audio only: the processor gets it in the
// next block, and the controller is not called.
void RawVST3Host::queueProgram (double value)
{
    queueChange (programId, value);
    {
        const std::lock_guard<std::mutex> lock (viewMutex);
        held[programId] = controls[programId] = value;
    }
    programModified = false;
}

// The answer for an unknown parameter, -1.0, lies outside the normalized range and so cannot be
// taken for a value.
double RawVST3Host::heldValue (Vst::ParamID id) const
{
    const std::lock_guard<std::mutex> lock (viewMutex);
    const auto it = held.find (id);
    return it != held.end() ? it->second : -1.0;
}

// What the host's control shows, as opposed to heldValue: edits, re-reads and the host's own
// writes move both, but a value from a block's output changes only the held one.
double RawVST3Host::controlValue (Vst::ParamID id) const
{
    const std::lock_guard<std::mutex> lock (viewMutex);
    const auto it = controls.find (id);
    return it != controls.end() ? it->second : -1.0;
}

// Takes a value as an edit. The program counts as modified only if the held value really changes:
// with 0.5 held, a report of 0.5 leaves the mark alone and one of 0.6 sets it.
void RawVST3Host::takeReportedValue (Vst::ParamID id, double value)
{
    const std::lock_guard<std::mutex> lock (viewMutex);
    controls[id] = value;
    auto& v = held[id];
    if (v != value)
    {
        v = value;
        programModified = true;
    }
}

// Brings the whole view in line with the controller. With marksModified the differences count as
// edits; setState passes false, because values that come with a load are not changes to the
// program.
void RawVST3Host::rereadValues (bool marksModified)
{
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controller->getParameterInfo (i, info) != kResultOk)
            continue;
        const double value = controller->getParamNormalized (info.id);
        // Compared before the view takes the value; afterwards the two would be equal and nothing
        // would be handed back.
        if (handsEditsBack && heldValue (info.id) != value)
            handBack (info.id, value, true);
        if (marksModified)
        {
            takeReportedValue (info.id, value);
        }
        else
        {
            takeOutputValue (info.id, value, false);
            // Locked only now, because takeOutputValue takes the same mutex itself.
            const std::lock_guard<std::mutex> lock (viewMutex);
            controls[info.id] = value;
        }
    }
}

// Runs on the thread that processes the block, so it does not call the controller and leaves a
// note instead: a mark for the next read, or an entry in controllerSync for the next pump. That
// map keeps one value per parameter, so the newest replaces an older one still waiting.
void RawVST3Host::takeOutputValue (Vst::ParamID id, double value, bool syncController)
{
    const std::lock_guard<std::mutex> lock (viewMutex);
    held[id] = value;
    if (! syncController)
        return;
    if (pushesItsCopyOnRead)
        marked.insert (id);
    else
        controllerSync[id] = value;
}

// Re-read values join the host's direct changes at the front of the next block; values the plug-in
// reported go behind everything else in it.
void RawVST3Host::handBack (Vst::ParamID id, double value, bool wasReread)
{
    const std::lock_guard<std::mutex> lock (queueMutex);
    (wasReread ? queuedChanges : handedBack).emplace_back (id, value);
}

// Loads both states in the order component, controller's view of the component, controller. The
// host's lock, if used, spans the whole load, while each call has a guard of its own, so that a
// callback is recorded with the exact call it came in.
void RawVST3Host::setState (const std::vector<char>& componentState, const std::vector<char>& controllerState)
{
    const HostLock lock (*this, locksAroundItsCalls.load());
    // The stream wants memory it could write to, and the caller's bytes are const.
    auto copy = componentState;
    Steinberg::MemoryStream stream (copy.data(), static_cast<TSize> (copy.size()));
    {
        const Guard guard (*this, "IComponent::setState");
        component->setState (&stream);
    }
    if (handsComponentStateToController)
    {
        // The component has read the stream to wherever it stopped; without going back, the
        // controller would start from there.
        stream.seek (0, IBStream::kIBSeekSet, nullptr);
        tresult result = kResultFalse;
        {
            const Guard guard (*this, "IEditController::setComponentState");
            result = controller->setComponentState (&stream);
        }
        lastComponentStateResult = result;
        // A host told that the controller took the state reads the values
        // itself, as part of the load.
        if (result == kResultOk && rereadsAfterComponentState)
            rereadValues (false);
    }
    auto controllerCopy = controllerState;
    Steinberg::MemoryStream controllerStream (controllerCopy.data(), static_cast<TSize> (controllerCopy.size()));
    {
        const Guard guard (*this, "IEditController::setState");
        controller->setState (&controllerStream);
    }
}

// Copies the bytes out, as the stream's memory goes with it. A component that writes nothing gives
// an empty vector.
std::vector<char> RawVST3Host::getComponentState()
{
    Steinberg::MemoryStream stream;
    component->getState (&stream);
    return { stream.getData(), stream.getData() + stream.getSize() };
}

std::vector<char> RawVST3Host::getControllerState()
{
    Steinberg::MemoryStream stream;
    controller->getState (&stream);
    return { stream.getData(), stream.getData() + stream.getSize() };
}

//==============================================================================
struct RawVST3Host::AudioBuses
{
    // `pointers` aims at the memory of `channels`, so the channels must not be resized once it is
    // filled.
    struct Bus
    {
        std::vector<std::vector<float>> channels;
        std::vector<float*> pointers;
    };

    AudioBuses (Vst::IComponent& component, int blockSize)
    {
        inputs = make (component, Vst::kInput, blockSize);
        outputs = make (component, Vst::kOutput, blockSize);
        // These are the structures the plug-in sees. They point into inputs and outputs, which
        // therefore have their final size before this and stay untouched as long as the buses
        // live.
        in.resize (inputs.size());
        out.resize (outputs.size());
        for (size_t b = 0; b < inputs.size(); ++b)
        {
            in[b].numChannels = static_cast<int32> (inputs[b].pointers.size());
            in[b].channelBuffers32 = inputs[b].pointers.data();
        }
        for (size_t b = 0; b < outputs.size(); ++b)
        {
            out[b].numChannels = static_cast<int32> (outputs[b].pointers.size());
            out[b].channelBuffers32 = outputs[b].pointers.data();
        }
    }

    // Makes zeroed buffers for each bus in one direction, whether active or not, so that bus
    // indices match the component's.
    static std::vector<Bus> make (Vst::IComponent& component, Vst::BusDirection direction, int blockSize)
    {
        std::vector<Bus> result (static_cast<size_t> (component.getBusCount (Vst::kAudio, direction)));
        for (size_t b = 0; b < result.size(); ++b)
        {
            Vst::BusInfo info {};
            component.getBusInfo (Vst::kAudio, direction, static_cast<int32> (b), info);
            result[b].channels.assign (static_cast<size_t> (info.channelCount), std::vector<float> (static_cast<size_t> (blockSize)));
            for (auto& ch : result[b].channels)
                result[b].pointers.push_back (ch.data());
        }
        return result;
    }

    // Not set by the constructor, whose parameter has the same name, but by prepareAudio. render
    // advances by it, so it must be above 0 there.
    int blockSize = 0;
    std::vector<Bus> inputs, outputs;
    std::vector<Vst::AudioBusBuffers> in, out;
};

// VST3 wants the setup while the component is inactive, so prepareAudio calls this before
// setActive.
void RawVST3Host::setUpProcessing (double sampleRate, int blockSize)
{
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
    const Guard guard (*this, "setupProcessing");
    processor->setupProcessing (setup);
}

// Follows the order VST3 asks for: setup, buses, active, processing. While processing is on, a
// further call does nothing, so a new rate or block size needs stopAudio first.
void RawVST3Host::prepareAudio (double sampleRate, int blockSize)
{
    if (processor == nullptr || processing)
        return;
    setUpProcessing (sampleRate, blockSize);
    // The buses the plug-in wants active, as hosts activate them.
    for (const auto direction : { Vst::kInput, Vst::kOutput })
        for (int32 b = 0; b < component->getBusCount (Vst::kAudio, direction); ++b)
        {
            Vst::BusInfo info {};
            component->getBusInfo (Vst::kAudio, direction, b, info);
            // Called for every bus, and so also switches off those that are not active by default.
            component->activateBus (Vst::kAudio, direction, b, (info.flags & Vst::BusInfo::kDefaultActive) != 0);
        }
    {
        const Guard guard (*this, "setActive");
        component->setActive (true);
    }
    processor->setProcessing (true);
    processing = true;
    // Made once the component is active and before any block can run, since startAudio launches
    // its thread only after this returns.
    buses = std::make_unique<AudioBuses> (*component, blockSize);
    buses->blockSize = blockSize;
}

// Counted after the process call and its outputs are dealt with, so a test waiting for `blocks` to
// rise sees finished blocks only.
void RawVST3Host::processBlock (int n)
{
    process (n, true);
    ++blocks;
}

// Delivers waiting parameter changes without audio: no samples and no buses. It does not count as
// a block.
void RawVST3Host::flush()
{
    if (processor != nullptr && processing)
        process (0, false);
}

// Runs one process call: collects the queued changes, hands them over and takes the plug-in's
// output values. The queues are emptied under the mutex into locals, so other threads can queue on
// while the plug-in works, and what they add goes into the next block.
void RawVST3Host::process (int n, bool withAudio)
{
    std::vector<std::pair<Vst::ParamID, double>> changes, written;
    {
        const std::lock_guard<std::mutex> lock (queueMutex);
        // What the host put into the block's queues directly comes first (in
        // the order it did), then what its audio thread adds as the block
        // begins; what it hands back of the plug-in's reports goes after the
        // block's own changes.
        changes.swap (queuedChanges);
        written.swap (forAudioThread);
        changes.insert (changes.end(), written.begin(), written.end());
        // With 0.1 queued directly, 0.2 written for the audio thread and 0.3 handed back, all for
        // one parameter, its queue gets 0.1, 0.2, 0.3 at offset 0, and 0.3 is what remains.
        changes.insert (changes.end(), handedBack.begin(), handedBack.end());
        handedBack.clear();
    }
    // A host that hands reported values back (Ardour 7.3) takes each write
    // its audio thread hands over into its own view of the value.
    if (handsEditsBack)
        for (auto& [id, value] : written)
            takeOutputValue (id, value, false);
    ParameterChanges inputChanges (changes);
    OutputChanges outputChanges;
    Vst::ProcessContext context {};
    context.state = playing ? Vst::ProcessContext::kPlaying : 0;
    context.sampleRate = 44100.0;
    Vst::ProcessData data;
    data.processContext = &context;
    // With null the plug-in is offered no output at all; outputChanges then stays empty and the
    // loop at the end does nothing.
    data.outputParameterChanges = passesOutputChanges ? &outputChanges : nullptr;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = n;
    if (withAudio)
    {
        data.numInputs = static_cast<int32> (buses->in.size());
        data.numOutputs = static_cast<int32> (buses->out.size());
        data.inputs = buses->in.data();
        data.outputs = buses->out.data();
    }
    data.inputParameterChanges = &inputChanges;
    {
        // A host may run a block on its UI thread (an offline render, a
        // flush): a call into the host from inside it is misplaced there too.
        std::optional<Guard> guard;
        // Not set on the audio thread: currentHostCall is shared, and naming a call there would
        // make unrelated callbacks on the UI thread look as if they came from inside it.
        if (std::this_thread::get_id() == uiThread)
            guard.emplace (*this, "process");
        // The count brackets the process call alone; the change lists were built before it.
        const ScopedAllocationCounter counter;
        processor->process (data);
        const auto operations = counter.count();
        // Keeps the highest count seen, without a lock. A failed exchange reloads `most`, so the
        // loop ends once the count is stored or a higher one is there: 5 replaces 3, while 2
        // leaves it.
        for (auto most = mostHeapOperations.load(); operations > most && ! mostHeapOperations.compare_exchange_weak (most, operations);)
        {
        }
    }
    // Runs on the thread of the block. A write the hook makes to the host's view is older than the
    // outputs taken next, which replace the held value of their parameters.
    if (betweenProcessAndOutput)
        betweenProcessAndOutput();
    // The host takes what the plug-in told it into its view (not as an edit),
    // and into the controller's copy on its own thread; a host that hands
    // reported values back hands these back too.
    for (auto& [id, value] : outputChanges.values())
    {
        takeOutputValue (id, value, true);
        if (handsEditsBack)
            handBack (id, value);
    }
}

void RawVST3Host::startAudio (double sampleRate, int blockSize)
{
    if (processor == nullptr || audioRunning)
        return;
    prepareAudio (sampleRate, blockSize);

    // Set before the thread starts, as its loop tests the flag first and would otherwise end at
    // once.
    audioRunning = true;
    audio = std::thread ([this, blockSize] {
        // A fixed seed, so that the noise is the same sequence in each run.
        uint32_t noise = 12345;
        while (audioRunning)
        {
            {
                // Held for the whole block; that is what lets holdAudio wait for one to end.
                const std::lock_guard<std::mutex> lock (blockMutex);
                if (! audioHeld)
                {
                    for (auto& bus : buses->inputs)
                        for (auto& ch : bus.channels)
                            for (auto& s : ch)
                            {
                                noise = noise * 1664525u + 1013904223u;
                                // The upper 24 bits give 0 up to just under 1, scaled to -0.25 up
                                // to just under 0.25: 8388608 / 16777216 is 0.5, which becomes
                                // 0.0.
                                s = static_cast<float> (noise >> 8) / 16777216.0f * 0.5f - 0.25f;
                            }
                    processBlock (blockSize);
                }
            }
            // Outside the lock, so that holdAudio can get in between blocks. The pace is this
            // pause plus the time of the block, not the sample rate's.
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });
}

// Renders on the caller's thread, a block at a time. It needs prepareAudio first and no running
// audio thread, otherwise the result is empty. 1000 samples with blocks of 512 are processed as
// 512 and 488.
std::vector<std::vector<float>> RawVST3Host::render (const std::vector<std::vector<float>>& input,
                                                     const std::function<void (int block)>& beforeBlock)
{
    std::vector<std::vector<float>> result;
    if (buses == nullptr || audioRunning || input.empty())
        return result;
    // The first channel sets the length, so the others must be at least as long.
    const size_t length = input[0].size();
    auto& main = buses->inputs.at (0).channels;
    const auto& mainOut = buses->outputs.at (0).channels;
    result.assign (mainOut.size(), std::vector<float> (length));
    int block = 0;
    for (size_t start = 0; start < length; start += static_cast<size_t> (buses->blockSize), ++block)
    {
        const size_t n = std::min (length - start, static_cast<size_t> (buses->blockSize));
        // Clears all buses, including input channels the caller gave nothing for and the rest of a
        // short last block, which would otherwise keep older samples.
        for (auto& bus : buses->inputs)
            for (auto& ch : bus.channels)
                std::fill (ch.begin(), ch.end(), 0.0f);
        for (size_t c = 0; c < main.size() && c < input.size(); ++c)
            std::copy_n (input[c].begin() + static_cast<std::ptrdiff_t> (start), n, main[c].begin());
        // After the input is in place and before the block runs, so changes queued by the hook
        // arrive with this very block.
        if (beforeBlock)
            beforeBlock (block);
        processBlock (static_cast<int> (n));
        for (size_t c = 0; c < mainOut.size(); ++c)
            std::copy_n (mainOut[c].begin(), n, result[c].begin() + static_cast<std::ptrdiff_t> (start));
    }
    return result;
}

bool RawVST3Host::waitForMeasuredPlans (double seconds)
{
    using WaitUntilIdle = bool (*) (double);
    // Looked up by its mangled name, which encodes the namespace, the name and the double
    // parameter: changing any of them in the plug-in makes the lookup fail and this function
    // return false. The return type is not part of the name and has to be kept in step by hand.
    const auto wait = library != nullptr ? reinterpret_cast<WaitUntilIdle> (::dlsym (library, "_ZN11KV_FFTPlans13waitUntilIdleEd")) : nullptr;
    return wait != nullptr && wait (seconds);
}

// After holdAudio (true) returns, the audio thread runs no block until it is let go. It must not
// be called from inside a block, from betweenProcessAndOutput for instance, as the audio thread
// holds blockMutex there.
void RawVST3Host::holdAudio (bool held)
{
    audioHeld = held;
    // A block that began before the hold (its look at the flag made just
    // before) ends first.
    if (held)
    {
        // Taken and dropped at once: having got it is the proof that no block is under way, and
        // the next one sees the flag set before.
        const std::lock_guard<std::mutex> lock (blockMutex);
    }
}

// False means that a block has taken the changes, not that its process call is over.
bool RawVST3Host::hasQueuedChanges()
{
    const std::lock_guard<std::mutex> lock (queueMutex);
    return ! queuedChanges.empty() || ! forAudioThread.empty() || ! handedBack.empty();
}

void RawVST3Host::queueChange (Vst::ParamID id, double value)
{
    const std::lock_guard<std::mutex> lock (queueMutex);
    queuedChanges.emplace_back (id, value);
}

// For writes a host makes on its audio thread: they follow the direct changes in the block, and
// with handsEditsBack they also enter the held view as the block begins.
void RawVST3Host::queueForAudioThread (Vst::ParamID id, double value)
{
    const std::lock_guard<std::mutex> lock (queueMutex);
    forAudioThread.emplace_back (id, value);
}

void RawVST3Host::queueChanges (const std::vector<std::pair<Vst::ParamID, double>>& changes)
{
    // One lock for the whole list, so that no block can take half of it.
    const std::lock_guard<std::mutex> lock (queueMutex);
    queuedChanges.insert (queuedChanges.end(), changes.begin(), changes.end());
}

void RawVST3Host::stopAudio()
{
    // The exchange makes sure that the thread is joined once, and only if it was started;
    // prepareAudio alone leaves nothing to join.
    if (audioRunning.exchange (false))
        audio.join();
    if (processing)
    {
        // The reverse of prepareAudio, and only after the join, so that no block meets an inactive
        // component. The buffers go last.
        processor->setProcessing (false);
        component->setActive (false);
        processing = false;
    }
    buses.reset();
}

//==============================================================================
bool RawVST3Host::openEditor (int x, int y)
{
    if (view != nullptr)
        return true;
    // A connection of the host's own, separate from any the plug-in opens.
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return false;
    display = d;
    view = controller->createView (Vst::ViewType::kEditor);
    if (view == nullptr || view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
        return false;
    ViewRect size {};
    view->getSize (&size);
    // X refuses a window with a side of 0, and a view may not know its size before it is attached.
    const auto w = static_cast<unsigned> (std::max (1, size.getWidth()));
    const auto h = static_cast<unsigned> (std::max (1, size.getHeight()));
    window = XCreateSimpleWindow (d, DefaultRootWindow (d), x, y, w, h, 0, 0, 0);
    XSizeHints hints {};
    // Tells the window manager that the position is meant, so that it is less likely to choose its
    // own.
    hints.flags = PPosition;
    hints.x = x;
    hints.y = y;
    XSetWMNormalHints (d, window, &hints);
    XMapWindow (d, window);
    // Waits until the server has the window: the plug-in uses its id over another connection,
    // where the creation might otherwise not have arrived.
    XSync (d, False);
    // Before attached, so that the plug-in can reach the run loop and register its handlers while
    // it attaches.
    view->setFrame (frame.get());
    if (view->attached (reinterpret_cast<void*> (window), kPlatformTypeX11EmbedWindowID) != kResultOk)
        return false;
    XSync (d, False);
    return true;
}

// Makes a view that is never attached to a window, kept apart from the one openEditor uses. A
// further call keeps the first.
bool RawVST3Host::makeViewOnly()
{
    if (unattachedView == nullptr)
        unattachedView = controller->createView (Vst::ViewType::kEditor);
    return unattachedView != nullptr;
}

void RawVST3Host::closeEditor()
{
    if (unattachedView != nullptr)
    {
        unattachedView->release();
        unattachedView = nullptr;
    }
    if (view != nullptr)
    {
        // Marks what the plug-in calls from inside removed(), such as unregistering its handlers,
        // as an answer to the host, which noteCallInto lets pass. The frame is still set at that
        // point and is taken away only afterwards.
        const Guard guard (*this, "IPlugView::removed");
        view->removed();
        view->setFrame (nullptr);
        view->release();
        view = nullptr;
    }
    if (display != nullptr)
    {
        auto* d = static_cast<Display*> (display);
        // Zero if destroyEmbeddingWindow was there first. Otherwise the window goes only now,
        // after the view has left it.
        if (window != 0)
            XDestroyWindow (d, window);
        XCloseDisplay (d);
        display = nullptr;
        window = 0;
    }
}

// Takes the window away beneath an open editor, and X destroys the windows inside it as well. The
// zeroed id turns the other window calls into no-ops and keeps closeEditor from destroying it
// again.
void RawVST3Host::destroyEmbeddingWindow()
{
    if (display == nullptr || window == 0)
        return;
    XDestroyWindow (static_cast<Display*> (display), window);
    XFlush (static_cast<Display*> (display));
    window = 0;
}

void RawVST3Host::hideEditorWindow()
{
    if (display == nullptr || window == 0)
        return;
    XUnmapWindow (static_cast<Display*> (display), window);
    // Waits for the server, so the window is already unmapped there when the caller goes on.
    XSync (static_cast<Display*> (display), False);
}

void RawVST3Host::showEditorWindow()
{
    if (display == nullptr || window == 0)
        return;
    XMapWindow (static_cast<Display*> (display), window);
    XSync (static_cast<Display*> (display), False);
}

void RawVST3Host::editorScreenPosition (int& x, int& y) const
{
    x = y = 0;
    if (display == nullptr || window == 0)
        return;
    auto* d = static_cast<Display*> (display);
    ::Window child = 0;
    // Asked of the server instead of taken from openEditor's arguments, since a window manager may
    // have moved or reparented the window. Without a window the answer is 0, 0.
    XTranslateCoordinates (d, window, DefaultRootWindow (d), 0, 0, &x, &y, &child);
}

void RawVST3Host::nudgeEditor()
{
    if (display == nullptr || window == 0)
        return;
    auto* d = static_cast<Display*> (display);
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    // The children of the host's window are the plug-in's embedded ones.
    if (XQueryTree (d, window, &root, &parent, &children, &count) == 0)
        return;
    // Changing a property sends an event to the clients that selected property changes on that
    // window, which gives the plug-in's connection something to read while nothing visible
    // changes.
    const Atom nudge = XInternAtom (d, "SORVANE_TEST_NUDGE", False);
    // Xlib takes format 32 data as longs, even where a long has 64 bits.
    const long value = 0;
    for (unsigned int i = 0; i < count; ++i)
        XChangeProperty (d, children[i], nudge, XA_CARDINAL, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (&value), 1);
    if (children != nullptr)
        XFree (children);
    XFlush (d);
}

// Plays the host's UI loop for about `ms`, and belongs on the UI thread. The end is tested between
// rounds, so the last round and its handlers may run over; with 0 nothing runs at all.
void RawVST3Host::pump (int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
    while (std::chrono::steady_clock::now() < end)
    {
        frame->runOnce (10);
        syncControllerCopy();
    }
}

void RawVST3Host::syncControllerCopy()
{
    // None after the host has closed the plug-in.
    if (controller == nullptr)
        return;
    std::map<Vst::ParamID, double> values;
    {
        const std::lock_guard<std::mutex> lock (viewMutex);
        // Emptied under the lock and worked through outside it, as the controller may call back
        // into code that needs the same mutex. Values reported meanwhile wait for the next round.
        values.swap (controllerSync);
    }
    for (auto& [id, value] : values)
        if (controller->getParamNormalized (id) != value)
        {
            const Guard guard (*this, "setParamNormalized");
            controller->setParamNormalized (id, value);
        }
}

// Tests the condition before the time, so one that already holds gives true without pumping, even
// with maxMs at 0. `done` is asked again about every 10 ms.
bool RawVST3Host::pumpUntil (const std::function<bool()>& done, int maxMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (maxMs);
    while (! done())
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        pump (10);
    }
    return true;
}

void RawVST3Host::record (Callback c)
{
    const std::lock_guard<std::mutex> lock (callbackMutex);
    // Inside a call the host made (on the thread making it), off the host's
    // UI thread, after the host began to let the plug-in go, or a freeze.
    if (! c.insideCall.empty() || ! c.onUiThread || teardownBegun.load() || c.what == "freeze")
        misplaced.push_back (c);
    // Moved only now, after the copy for `misplaced` has been made from it.
    recorded.push_back (std::move (c));
}

void RawVST3Host::noteCallInto (const char* what)
{
    // Once the host has begun to let the plug-in go, only an answer to a
    // call of the host's own (closing the editor, say) may reach its objects.
    const bool onUiThread = std::this_thread::get_id() == uiThread;
    if (! teardownBegun.load() || (onUiThread && currentHostCall.load() != nullptr))
        return;
    // Goes to the misplaced list alone. The text "teardown" takes the place of a call's name, as
    // there is none to tell.
    const std::lock_guard<std::mutex> lock (callbackMutex);
    misplaced.push_back ({ what, 0, 0.0, 0, "teardown", onUiThread });
}

std::vector<RawVST3Host::Callback> RawVST3Host::misplacedCallbacks() const
{
    // Returns a copy made under the lock, since other threads may add entries while the caller
    // reads it.
    const std::lock_guard<std::mutex> lock (callbackMutex);
    return misplaced;
}

std::vector<RawVST3Host::Callback> RawVST3Host::callbacks() const
{
    const std::lock_guard<std::mutex> lock (callbackMutex);
    return recorded;
}

void RawVST3Host::clearCallbacks()
{
    const std::lock_guard<std::mutex> lock (callbackMutex);
    // The misplaced list is left as it is, so a violation from before the clearing can still be
    // found.
    recorded.clear();
}

// Narrower than the misplaced list: an audio thread's callback that merely coincided with a host
// call is left out, as is one that came late but in no call. callbacks() locks for itself, so no
// lock is taken here.
std::vector<RawVST3Host::Callback> RawVST3Host::reentrantCallbacks() const
{
    std::vector<Callback> result;
    for (auto& c : callbacks())
        if ((c.onUiThread && ! c.insideCall.empty()) || c.what == "freeze")
            result.push_back (c);
    return result;
}
