/*
 * Checks how data slots, control values and parameter passes move between an editor side and a
 * processing side, and then how a processor uses a REAPER host. Slots records what DataInterface
 * asks of it, and LoopbackBackend hands the messages of one Slots to another and queues the
 * answers until they are received. The REAPER tests connect a processor to Host, which gives out
 * the FakeReaper functions by name. Those functions share the globals entries, calls and
 * audioRunning, so the Reaper fixture resets them before a test.
 */
#include "FrameworkTestSupport.h"
#include "processor/KVP.h"
#include "support/LockWatch.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <thread>

namespace
{
// Built before the DataInterface base that refers to it.
struct CallbackLock
{
    juce::CriticalSection lock; // stands for the processor's callback lock
};

// Data slots whose values name the slot; one slot may be made to produce nothing.
class Slots : public CallbackLock, public DataInterface
{
public:
    // Slots are numbered from 0 to n - 1 for local requests. The last base argument is the size
    // that getRemoteDSPMaxSize reports, 8192 here.
    explicit Slots (int n, std::initializer_list<MeterInfo> meters = {})
        : DataInterface (n, 0, lock, meters, 8192)
    {
    }

    juce::var produceData (int slot) override
    {
        // Counted before the void check, so produced tells how often a value was asked for,
        // including the times when nothing came out.
        ++produced;
        if (slot == voidSlot)
            return {};
        return "value " + juce::String (slot);
    }

    // Keeps the calls in arrival order without a lock of its own, so tests read the vector while
    // no other thread is making passes.
    void controlParamChanged (int index, const juce::var& value) override { controls.emplace_back (index, value); }
    bool isAudioRunning() const override { return running.load(); }

    // No slot has the number -1, so by default none is void.
    int voidSlot = -1;
    // While false, the interface serves requests itself under the lock; while true, it leaves them
    // to produceData_Fast.
    std::atomic<bool> running { false };
    std::atomic<int> produced { 0 };
    std::vector<std::pair<int, juce::var>> controls;
};

// An in-memory link to a processing side: what is sent is served at once by
// the remote DataInterface, and its answer waits to be received.
class LoopbackBackend : public RemoteDSPBackend
{
public:
    // With a null remote side, messages are still accepted and logged in sent, but nothing answers
    // them.
    explicit LoopbackBackend (DataInterface* remoteSide = nullptr) : remote (remoteSide) {}

    bool sendRemoteMessage (std::uint32_t tag, const juce::var& data) override
    {
        // A refused message is not logged, so the sender has to try again: with refusals at 3,
        // three sends fail and the fourth is served.
        if (refusals > 0)
        {
            --refusals;
            return false;
        }
        sent.emplace_back (tag, data);
        // The remote side rewrites tag and data in place, so it gets copies; sent keeps the
        // message as it left the editor side.
        std::uint32_t replyTag = tag;
        juce::var reply = data;
        // A reply tag of 0 means served with nothing to answer, as for control values. Serving
        // happens inside the send, so a reply is already in the inbox when the call returns.
        if (remote != nullptr && remote->processRemoteDSPRequest (replyTag, reply) && replyTag != 0)
            inbox.emplace_back (replyTag, reply);
        return true;
    }

    bool receiveRemoteMessage (std::uint32_t& tag, juce::var& data) override
    {
        // An empty inbox leaves tag and data untouched; otherwise the oldest reply goes first.
        if (inbox.empty())
            return false;
        tag = inbox.front().first;
        data = inbox.front().second;
        inbox.pop_front();
        return true;
    }

    DataInterface* remote;
    int refusals = 0;
    std::vector<std::pair<std::uint32_t, juce::var>> sent;
    std::deque<std::pair<std::uint32_t, juce::var>> inbox;
};

// Wraps the items into a single array var, the shape of message bodies: array ({ 0, 2 }) is one
// value with two elements.
juce::var array (std::initializer_list<juce::var> items)
{
    return juce::Array<juce::var> (items);
}
} // namespace

TEST (RemoteData, MetersAndDefaults)
{
    // The middle meter differs from the others in its first member, 1 instead of 0, and is left
    // out of the count. The remaining two close up, so "R" has index 1 although it was declared
    // third.
    Slots none (0, { { 0, "L", 1 }, { 1, "hidden", 2 }, { 0, "R", 3 } });
    EXPECT_EQ (none.getOutputMetersCount(), 2);
    EXPECT_EQ (none.getOutputMeterName (0), "L");
    EXPECT_EQ (none.getOutputMeterName (1), "R");
    // An index past the last meter gives an empty name rather than an error.
    EXPECT_EQ (none.getOutputMeterName (2), "");
    // Starts as true so that the check below shows the call leaving it set.
    bool flag = true;
    EXPECT_EQ (none.getOutputMeterValue (0, flag), 0.0);
    EXPECT_TRUE (flag);
    EXPECT_EQ (none.getRemoteDSPMaxSize(), 8192u);
    // With no slots there is nothing to wait for, and both calls report success.
    EXPECT_TRUE (none.flushAsyncRequests());
    EXPECT_TRUE (none.getAsyncReply());

    EXPECT_EQ (none.getParameterTextForValue (0, 0.5f), "0.5");
    float v = 0.0f;
    EXPECT_TRUE (none.getParameterValueForText (0, "0.25", v));
    EXPECT_EQ (v, 0.25f);
    EXPECT_EQ (none.getComponentFromParamId (3), nullptr);

    Slots empty (0);
    EXPECT_EQ (empty.getOutputMetersCount(), 0);
}

TEST (RemoteData, LocalRequestsAreServedUnderTheCallbackLock)
{
    Slots s (3);
    // Slot 0 produces nothing, so its request is served but fails, and the slot does not become
    // ready.
    s.voidSlot = 0;
    EXPECT_FALSE (s.requestDataSync (0));
    EXPECT_FALSE (s.isDataReady (0));
    // Slot 7 lies outside the three slots and is refused.
    EXPECT_FALSE (s.requestDataSync (7));

    EXPECT_TRUE (s.requestDataSync (1));
    EXPECT_TRUE (s.isDataReady (1));
    EXPECT_EQ (s.getDataValue (1).toString(), "value 1");
    EXPECT_TRUE (s.flushAsyncRequests());
    EXPECT_FALSE (s.isDataReady (1)) << "a flush starts a fresh round";
    EXPECT_EQ (s.getDataValue (1).toString(), "value 1") << "the value itself stays";

    // An asynchronous request just marks the slot. Here no audio runs and no backend is set, so
    // getAsyncReply does the producing itself and clears the mark.
    s.requestDataAsync (2);
    EXPECT_TRUE (s.local_hasDataRequest());
    EXPECT_TRUE (s.getAsyncReply());
    EXPECT_TRUE (s.isDataReady (2));
    EXPECT_FALSE (s.local_hasDataRequest());

    // With the audio side stopped, the value reaches controlParamChanged before the call returns,
    // so it can be checked at once.
    s.setControlParam (4, 1.5);
    ASSERT_EQ (s.controls.size(), 1u);
    EXPECT_EQ (s.controls[0].first, 4);
}

TEST (RemoteData, AsyncReplyWhileTheAudioSideHoldsTheLock)
{
    Slots s (1);
    // Tells the main thread that the lock is taken; without it the request could be served before
    // the audio thread ever held the lock.
    std::atomic<bool> holding { false };
    std::thread audio ([&] {
        const juce::ScopedLock sl (s.lock);
        holding = true;
        // One long block that answers a waiting requester; bounded, so that a
        // requester that missed its window can still take the lock afterwards.
        for (int i = 0; i < 2000000 && ! s.isDataReady (0); ++i)
        {
            // Called with the lock already held by this thread, as a pass inside the audio
            // callback would be.
            s.produceData_Fast();
            std::this_thread::yield();
        }
    });
    while (! holding)
        std::this_thread::yield();

    s.requestDataAsync (0);
    EXPECT_TRUE (s.getAsyncReply());
    EXPECT_TRUE (s.isDataReady (0));
    // Both sides could serve this request, the audio loop through its pass or the requester under
    // the lock. A count of 1 shows that they did not both do it.
    EXPECT_EQ (s.produced.load(), 1) << "each request is produced once";
    audio.join();
}

// While the audio side runs (the processor is prepared), the editor side never
// takes the callback lock, which the host's process waits for, even while the
// host pauses: requests and control values wait for the audio side's next pass.
TEST (RemoteData, WhileTheAudioSideRunsTheEditorSideLeavesTheLockToIt)
{
    Slots s (2);
    // Set before any request is made, since this flag decides whether the editor side may serve
    // itself.
    s.running = true;
    {
        // The host pauses: nothing serves the editor side, and it takes no lock
        // (every thread's acquisitions count: no thread is a null one).
        const ScopedAcquisitionCounter watch (&s.lock, pthread_t {});
        // Giving up does not withdraw the request: slot 0 stays marked and is filled by the pass
        // further down.
        EXPECT_FALSE (s.requestDataSync (0)) << "not served while the host pauses";
        s.requestDataAsync (1);
        EXPECT_FALSE (s.getAsyncReply());
        // Index 4 is set twice around index 5. The waiting values keep one entry per index in
        // order of first arrival, so the pass delivers 4 with 3.5 and then 5 with 2.5, two calls
        // instead of three.
        s.setControlParam (4, 1.5);
        s.setControlParam (5, 2.5);
        s.setControlParam (4, 3.5);
        // Zero acquisitions by any thread, nothing produced and no control delivered: everything
        // above was merely noted down.
        EXPECT_EQ (watch.acquisitions(), 0u);
        EXPECT_EQ (s.produced.load(), 0);
        EXPECT_TRUE (s.controls.empty());
    }

    // The next pass serves everything that waited, the last value per index.
    {
        const juce::ScopedLock sl (s.lock);
        // One pass delivers the waiting control values as well as the slots, under the lock taken
        // here by the caller.
        s.produceData_Fast();
    }
    EXPECT_TRUE (s.isDataReady (0));
    EXPECT_TRUE (s.isDataReady (1));
    ASSERT_EQ (s.controls.size(), 2u);
    EXPECT_EQ (s.controls[0].first, 4);
    EXPECT_EQ (static_cast<double> (s.controls[0].second), 3.5);
    EXPECT_EQ (s.controls[1].first, 5);

    // With the audio side running its passes, a request is answered by one.
    std::atomic<bool> stop { false };
    // Stands for a running host: it makes one pass about every millisecond and sleeps outside the
    // lock, so the lock is free between passes.
    std::thread audio ([&] {
        while (! stop)
        {
            {
                const juce::ScopedLock sl (s.lock);
                s.produceData_Fast();
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });
    // (Each try waits a while for a pass; a loaded machine may take longer.)
    bool answered = false;
    for (int tries = 0; tries < 40 && ! answered; ++tries)
        answered = s.requestDataSync (1);
    EXPECT_TRUE (answered);
    s.setControlParam (6, 1.0);
    // The thread has to be joined before controls is read, because its passes append to that
    // vector.
    stop = true;
    audio.join();
    {
        // The pass after the last one, for a value its wait gave up on.
        const juce::ScopedLock sl (s.lock);
        s.produceData_Fast();
    }
    // Three in total whether the thread or the extra pass delivered index 6, since a waiting value
    // is handed over once.
    ASSERT_EQ (s.controls.size(), 3u);
    EXPECT_EQ (s.controls[2].first, 6);

    // Stopped: the editor side serves itself under the lock.
    s.running = false;
    // Slot 0 is produced during the call and index 7 arrives during the next one, which brings the
    // controls from three to four without another pass.
    EXPECT_TRUE (s.requestDataSync (0));
    s.setControlParam (7, 1.0);
    EXPECT_EQ (s.controls.size(), 4u);
}

TEST (RemoteData, ProcessingSideServesMessages)
{
    // Created with no slots, yet it answers for slots 2 and 5 below: the numbers in a remote
    // request are not held against this side's own slot count.
    Slots s (0);
    std::uint32_t tag = DataInterface::tagRequest;
    // A request lists slot numbers. The reply pairs each number with its value, and the text entry
    // is skipped, so three entries become two pairs.
    juce::var data = array ({ 2, "text", 5 });
    ASSERT_TRUE (s.processRemoteDSPRequest (tag, data));
    EXPECT_EQ (tag, DataInterface::tagReply);
    EXPECT_TRUE (data.equalsWithSameType (array ({ 2, "value 2", 5, "value 5" })));

    tag = DataInterface::tagControl;
    data = array ({ 3, "on" });
    ASSERT_TRUE (s.processRemoteDSPRequest (tag, data));
    // Tag 0 with void data tells the transport that there is nothing to send back.
    EXPECT_EQ (tag, 0u);
    EXPECT_TRUE (data.isVoid());
    ASSERT_EQ (s.controls.size(), 1u);
    EXPECT_EQ (s.controls[0].second.toString(), "on");

    // Control data must be an array of complete pairs with a numeric index, and a request must be
    // an array. The first entry is refused whole: its complete pair 3, "on" is not applied either,
    // as the unchanged count of controls shows.
    const std::pair<std::uint32_t, juce::var> refused[] = {
        { DataInterface::tagControl, array ({ 3, "on", 4 }) },
        { DataInterface::tagControl, array ({ "3", "on" }) },
        { DataInterface::tagControl, 3 },
        { DataInterface::tagRequest, 3 },
        { 0x78787878, array ({ 1 }) },
    };
    // Copies are taken because the call needs a tag and data that it can modify.
    for (auto [t, d] : refused)
        EXPECT_FALSE (s.processRemoteDSPRequest (t, d)) << t;
    EXPECT_EQ (s.controls.size(), 1u);
}

TEST (RemoteData, BackendCarriesRequestsRepliesAndControls)
{
    Slots remote (4);
    remote.voidSlot = 3;
    LoopbackBackend backend (&remote);
    // Declared after the backend it points to, so it is destroyed first.
    Slots editor (4);
    editor.setRemoteDSPBackend (&backend);

    EXPECT_TRUE (editor.requestDataSync (1));
    EXPECT_TRUE (editor.isDataReady (1));
    EXPECT_EQ (editor.getDataValue (1).toString(), "value 1");
    // The editor side's own produceData was not called; the text came from remote through the
    // inbox.
    EXPECT_EQ (editor.produced.load(), 0) << "produced on the other side";

    EXPECT_FALSE (editor.requestDataSync (3)) << "nothing produced there";
    EXPECT_FALSE (editor.isDataReady (3));
    // The void answer ends the request, so the slot is neither ready nor still waiting.
    EXPECT_FALSE (editor.isDataRequested (3));

    // A flush lists every requested slot, ascending.
    backend.remote = nullptr;
    backend.sent.clear();
    editor.requestDataAsync (2);
    editor.requestDataAsync (0);
    EXPECT_TRUE (editor.flushAsyncRequests());
    ASSERT_EQ (backend.sent.size(), 1u);
    EXPECT_EQ (backend.sent[0].first, DataInterface::tagRequest);
    // Slots 2 and 0 were asked for in that order and leave as 0, 2 in one message; the
    // asynchronous calls themselves sent nothing.
    EXPECT_TRUE (backend.sent[0].second.equalsWithSameType (array ({ 0, 2 })));

    // Replies: an unrequested slot is ignored, a void value consumes the request.
    backend.inbox.emplace_back (DataInterface::tagReply, array ({ 1, "stale", 2, juce::var(), 0, "zero" }));
    // One message covers three cases: slot 1 was not requested this round, slot 2 gets a void
    // value and slot 0 gets a text. The call reports success because a reply arrived, even though
    // just one slot became ready.
    EXPECT_TRUE (editor.getAsyncReply());
    EXPECT_FALSE (editor.isDataReady (1));
    EXPECT_FALSE (editor.isDataReady (2));
    EXPECT_FALSE (editor.isDataRequested (2));
    EXPECT_TRUE (editor.isDataReady (0));
    EXPECT_EQ (editor.getDataValue (0).toString(), "zero");
    EXPECT_FALSE (editor.getAsyncReply()) << "nothing more arrived";

    // Control values travel too, through refusals.
    backend.remote = &remote;
    // The first three sends fail, and the value must have arrived on the fourth by the time
    // setControlParam returns, since the loopback serves it during the send.
    backend.refusals = 3;
    editor.setControlParam (5, 2.5);
    ASSERT_EQ (remote.controls.size(), 1u);
    EXPECT_EQ (remote.controls[0].first, 5);
    EXPECT_EQ (static_cast<double> (remote.controls[0].second), 2.5);
}

using RemoteProcessor = ProductTest;

TEST_F (RemoteProcessor, ParameterPassesRestWhileABackendIsSet)
{
    TestProcessor p;
    p.prepareToPlay (48000.0, 512);
    // Works off the changes that come with preparing, so that delivered starts empty for the
    // checks below.
    p.settle();
    LoopbackBackend backend;
    p.setRemoteDSPBackend (&backend);

    // Three ways to get a parameter delivered are tried: an audio block, a direct pass and a
    // change notified to the host. None of them may deliver while the backend is set.
    p.param (KVP.depth).forceChanged (ChangedBit::DSP);
    p.runBlock();
    p.processAllParametersChange();
    p.setParameterNotifyingHost (KVP.guard, 0.5f);
    EXPECT_TRUE (p.delivered.empty());
    EXPECT_TRUE (p.flushAsyncRequests()) << "the editor's tick with no slots";

    // The changes were held, not dropped: the first block after the backend is gone delivers both.
    // Clearing the pointer also matters because backend is destroyed before p.
    p.setRemoteDSPBackend (nullptr);
    p.runBlock();
    EXPECT_EQ (p.delivered, (std::vector<int> { KVP.depth, KVP.guard }));
}

//==============================================================================
// REAPER host extension, against a fake host.

namespace FakeReaper
{
// One marker or region. Numbers are unique per kind only, so lookups compare number and region
// together.
struct Entry
{
    bool region;
    double position, end;
    std::string name;
    int number, colour;
};

std::vector<Entry> entries;
std::vector<std::string> calls;
int audioRunning = 1;
// Just its address is used, as a project handle that the functions can recognise.
char projectObject;
ReaperHost::ReaProject* const project = reinterpret_cast<ReaperHost::ReaProject*> (&projectObject);

// Index -1 asks for the current project; any other index gives null.
ReaperHost::ReaProject* EnumProjects (int index, char*, int) { return index == -1 ? project : nullptr; }
// Red goes into the lowest byte, so pure red becomes 0xff.
int ColorToNative (int r, int g, int b) { return r | (g << 8) | (b << 16); }
int AddProjectMarker2 (ReaperHost::ReaProject* p, bool region, double position, double end, const char* name, int number, int colour)
{
    // A wrong project gets -2, which differs from the -1 that the processor returns without a
    // connection.
    if (p != project)
        return -2;
    entries.push_back ({ region, position, end, name, number, colour });
    return static_cast<int> (entries.size()) - 1;
}
bool DeleteProjectMarker (ReaperHost::ReaProject*, int number, bool region)
{
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->number == number && it->region == region)
        {
            // The erase invalidates the iterator, so the function returns at once instead of going
            // on with the loop.
            entries.erase (it);
            return true;
        }
    return false;
}
// The unnamed parameter is the end position, which is ignored: a region keeps the end it was added
// with.
bool SetProjectMarker3 (ReaperHost::ReaProject*, int number, bool region, double position, double, const char* name, int colour)
{
    for (auto& e : entries)
        if (e.number == number && e.region == region)
        {
            e.position = position;
            e.name = name;
            e.colour = colour;
            return true;
        }
    return false;
}
int CountProjectMarkers (ReaperHost::ReaProject*, int* markers, int* regions)
{
    *markers = *regions = 0;
    for (auto& e : entries)
        ++(e.region ? *regions : *markers);
    return static_cast<int> (entries.size());
}
// Returns the index to ask for next, or 0 at the end, so a caller loops until it gets 0. The name
// points into the stored entry and is valid until entries changes.
int EnumProjectMarkers2 (ReaperHost::ReaProject*, int i, bool* region, double* position, double* end, const char** name, int* number)
{
    if (i < 0 || i >= static_cast<int> (entries.size()))
        return 0;
    const auto& e = entries[static_cast<size_t> (i)];
    *region = e.region;
    *position = e.position;
    *end = e.end;
    *name = e.name.c_str();
    *number = e.number;
    return i + 1;
}
double GetCursorPosition() { return 0.0; }
int Audio_IsRunning() { return audioRunning; }
void OnPlayButton() { calls.push_back ("play"); }
void OnStopButton() { calls.push_back ("stop"); }
void CSurf_OnRecord() { calls.push_back ("record"); }
void CSurf_OnStop() { calls.push_back ("record stop"); }
void CSurf_GoStart() { calls.push_back ("rewind"); }
void SetEditCurPos (double seconds, bool moveView, bool seekPlay)
{
    // The suffix appears when both flags are set, so the log shows that the view moves and
    // playback follows.
    calls.push_back ("cursor " + std::to_string (seconds) + (moveView && seekPlay ? " view seek" : ""));
}

// The names are the lookup keys of getReaperApi. The pointers lose their type here, so a signature
// must match what the caller casts back to.
const std::map<std::string, void*> functions = {
    { "EnumProjects", reinterpret_cast<void*> (&EnumProjects) },
    { "ColorToNative", reinterpret_cast<void*> (&ColorToNative) },
    { "AddProjectMarker2", reinterpret_cast<void*> (&AddProjectMarker2) },
    { "DeleteProjectMarker", reinterpret_cast<void*> (&DeleteProjectMarker) },
    { "SetProjectMarker3", reinterpret_cast<void*> (&SetProjectMarker3) },
    { "CountProjectMarkers", reinterpret_cast<void*> (&CountProjectMarkers) },
    { "EnumProjectMarkers2", reinterpret_cast<void*> (&EnumProjectMarkers2) },
    { "GetCursorPosition", reinterpret_cast<void*> (&GetCursorPosition) },
    { "Audio_IsRunning", reinterpret_cast<void*> (&Audio_IsRunning) },
    { "OnPlayButton", reinterpret_cast<void*> (&OnPlayButton) },
    { "OnStopButton", reinterpret_cast<void*> (&OnStopButton) },
    { "CSurf_OnRecord", reinterpret_cast<void*> (&CSurf_OnRecord) },
    { "CSurf_OnStop", reinterpret_cast<void*> (&CSurf_OnStop) },
    { "CSurf_GoStart", reinterpret_cast<void*> (&CSurf_GoStart) },
    { "SetEditCurPos", reinterpret_cast<void*> (&SetEditCurPos) },
};

// The host context a VST3 host hands over; it counts its references.
class Host final : public ReaperHost::IReaperHostApplication
{
public:
    std::int32_t queryInterface (const ReaperHost::TUID iid, void** object) override
    {
        // Success hands out a counted reference that the caller must release. A refusal nulls the
        // result and leaves the count alone.
        if (answers && std::memcmp (iid, ReaperHost::IReaperHostApplication::iid, 16) == 0)
        {
            addRef();
            *object = static_cast<ReaperHost::IReaperHostApplication*> (this);
            return ReaperHost::resultOk;
        }
        *object = nullptr;
        return -1;
    }
    std::uint32_t addRef() override { return static_cast<std::uint32_t> (++references); }
    // Does not delete at zero, because the tests keep the host on the stack and read the count
    // afterwards.
    std::uint32_t release() override { return static_cast<std::uint32_t> (--references); }
    void* getReaperParent (std::uint32_t) override { return nullptr; }
    void* getReaperApi (const char* name) override
    {
        // Names put into missing are withheld, which imitates a host that lacks these functions.
        if (missing.count (name) != 0)
            return nullptr;
        auto it = functions.find (name);
        return it != functions.end() ? it->second : nullptr;
    }

    // The cast to HostUnknown comes before the conversion to void*, so the address is that of the
    // base a receiver will cast back to.
    void* context() { return static_cast<ReaperHost::HostUnknown*> (this); }

    // Starts at 1 for the test's own reference, so 2 means that one more is held.
    int references = 1;
    bool answers = true;
    std::set<std::string> missing;
};
} // namespace FakeReaper

class Reaper : public ProductTest
{
protected:
    void SetUp() override
    {
        ProductTest::SetUp();
        // Drops any connection an earlier test left behind, before the fake's shared state is
        // reset.
        ReaperExtensions::unloadNative();
        FakeReaper::entries.clear();
        FakeReaper::calls.clear();
        FakeReaper::audioRunning = 1;
    }
    void TearDown() override
    {
        ReaperExtensions::unloadNative();
        ProductTest::TearDown();
    }
};

TEST_F (Reaper, WithoutAConnectionEverythingAnswersUnavailable)
{
    TestProcessor p;
    // Tries a null context first, then a host that refuses the interface; neither may connect, and
    // the refusal leaves the count at 1.
    p.extension_VST3_setIHostApplication (nullptr);
    FakeReaper::Host other;
    other.answers = false;
    p.extension_VST3_setIHostApplication (other.context());
    EXPECT_EQ (other.references, 1);
    EXPECT_FALSE (p.extension_isConnected());

    // The wrapper exists even with no play head set, so the transport calls below run and must do
    // nothing.
    p.setPlayHead (nullptr);
    auto* playHead = p.getPlayHeadWrapper();
    EXPECT_FALSE (playHead->canControlTransport());
    playHead->transportPlay (true);
    playHead->transportRecord (true);
    playHead->transportRewind();
    playHead->transportSetCursorPosition (1.0);

    EXPECT_FALSE (p.extension_isMarkerAPIAvailable());
    EXPECT_EQ (p.extension_AddProjectMarker (1.0, "A", 1, juce::Colours::red), -1);
    EXPECT_EQ (p.extension_AddProjectRegion (1.0, 2.0, "R", 1, {}), -1);
    EXPECT_FALSE (p.extension_SetProjectMarker (1, 1.0, "A", {}));
    EXPECT_FALSE (p.extension_DeleteProjectMarker (1));
    EXPECT_FALSE (p.extension_DeleteProjectRegion (1));
    EXPECT_TRUE (p.extension_EnumProjectMarkers().empty());
    EXPECT_TRUE (p.extension_EnumProjectRegions().empty());
    EXPECT_TRUE (FakeReaper::calls.empty());
    EXPECT_TRUE (FakeReaper::entries.empty());
}

TEST_F (Reaper, AHostWithoutCursorPositionIsNotReaper)
{
    TestProcessor p;
    FakeReaper::Host host;
    // The host answers queryInterface, so a reference is taken, but the failed lookup of this name
    // must give it back.
    host.missing = { "GetCursorPosition" };
    p.extension_VST3_setIHostApplication (host.context());
    EXPECT_FALSE (p.extension_isConnected());
    EXPECT_EQ (host.references, 1) << "the interface it took was released";
}

TEST_F (Reaper, MarkersRegionsAndTransportReachTheHost)
{
    // Outlives the processor in the inner scope, so the count can be checked after the processor
    // has released its reference.
    FakeReaper::Host host;
    {
        TestProcessor p;
        p.extension_VST3_setIHostApplication (host.context());
        ASSERT_TRUE (p.extension_isConnected());
        EXPECT_EQ (host.references, 2);
        EXPECT_TRUE (p.extension_isMarkerAPIAvailable());
        EXPECT_TRUE (p.extension_isRegionAPIAvailable());

        // The results 0 and 1 are the positions in entries that the fake returned, not the marker
        // numbers 7 and 3.
        EXPECT_EQ (p.extension_AddProjectMarker (1.5, juce::CharPointer_UTF8 ("Intro \xc3\xa4"), 7, juce::Colour (0xffff0000)), 0);
        EXPECT_EQ (p.extension_AddProjectRegion (2.0, 4.0, "Verse", 3, juce::Colour()), 1);
        EXPECT_EQ (FakeReaper::entries[0].name, "Intro \xc3\xa4") << "names go as UTF-8";
        // Opaque red turns into 0xff through ColorToNative, and the processor's side adds
        // 0x1000000 to it.
        EXPECT_EQ (FakeReaper::entries[0].colour, 0xff | 0x1000000);
        EXPECT_EQ (FakeReaper::entries[1].colour, 0) << "transparent black is REAPER's default colour";

        EXPECT_TRUE (p.extension_SetProjectMarker (7, 1.75, "Intro", juce::Colour()));
        const auto markers = p.extension_EnumProjectMarkers();
        ASSERT_EQ (markers.size(), 1u);
        EXPECT_EQ (markers[0].position, 1.75);
        EXPECT_EQ (markers[0].name, "Intro");
        EXPECT_EQ (markers[0].number, 7);
        const auto regions = p.extension_EnumProjectRegions();
        ASSERT_EQ (regions.size(), 1u);
        EXPECT_EQ (regions[0].start, 2.0);
        EXPECT_EQ (regions[0].end, 4.0);
        EXPECT_EQ (regions[0].name, "Verse");

        // Number 3 exists as a region, so deleting it as a marker must fail and leave it for the
        // next call.
        EXPECT_FALSE (p.extension_DeleteProjectMarker (3)) << "3 is a region";
        EXPECT_TRUE (p.extension_DeleteProjectRegion (3));
        EXPECT_TRUE (p.extension_DeleteProjectMarker (7));
        EXPECT_TRUE (FakeReaper::entries.empty());

        p.setPlayHead (nullptr);
        auto* playHead = p.getPlayHeadWrapper();
        EXPECT_TRUE (playHead->canControlTransport());
        // The flag picks the function: true starts and false stops, and recording has its own pair
        // of calls.
        playHead->transportPlay (true);
        playHead->transportPlay (false);
        playHead->transportRecord (true);
        playHead->transportRecord (false);
        playHead->transportRewind();
        playHead->transportSetCursorPosition (2.5);
        EXPECT_EQ (FakeReaper::calls, (std::vector<std::string> { "play", "stop", "record", "record stop", "rewind",
                                                                  "cursor 2.500000 view seek" }));
    }
    EXPECT_EQ (host.references, 1) << "released with the processor";
}

TEST_F (Reaper, StoppedAudioEngineLiftsTheBudget)
{
    FakeReaper::Host host;
    TestProcessor p;
    p.extension_VST3_setIHostApplication (host.context());
    p.prepareToPlay (48000.0, 512);
    p.settle();

    // With the host's engine stopped, one block delivers the whole parameter set.
    FakeReaper::audioRunning = 0;
    EXPECT_FALSE (p.isAudioStarted());
    p.m_dado_param_manager.getParamManager().forceChanged (ChangedBit::DSP);
    p.runBlock();
    EXPECT_EQ (p.delivered.size(), static_cast<size_t> (KVP.numParameters));

    FakeReaper::audioRunning = 1;
    p.delivered.clear();
    p.m_dado_param_manager.getParamManager().forceChanged (ChangedBit::DSP);
    p.runBlock();
    // With the engine running again, the same forced change is spread out: the first block
    // delivers 16 parameters.
    EXPECT_EQ (p.delivered.size(), 16u);
}
