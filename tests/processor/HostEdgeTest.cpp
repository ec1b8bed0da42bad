// The edit controller's gate to the host's component handler, as JUCE's VST3
// client is built with it (HostEdgeController.h is read ahead of the client).
#include "processor/vst3/HostEdgeController.h"
#include "processor/vst3/InsideHostCall.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include <utility>

#undef EditController
#undef setComponentState
#undef IAudioProcessor
#undef setupProcessing

using namespace Steinberg;

namespace
{
// A host's component handler that counts the calls and the references it
// hands out.
struct Handler : Vst::IComponentHandler, Vst::IComponentHandler2
{
    tresult PLUGIN_API beginEdit (Vst::ParamID id) override { return call ("begin " + std::to_string (id)); }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return call(); }
    tresult PLUGIN_API endEdit (Vst::ParamID id) override { return call ("end " + std::to_string (id)); }
    tresult PLUGIN_API restartComponent (int32) override { return call ("restart"); }
    tresult PLUGIN_API setDirty (TBool) override { return call(); }
    tresult PLUGIN_API requestOpenEditor (FIDString) override { return call(); }
    tresult PLUGIN_API startGroupEdit() override { return call(); }
    tresult PLUGIN_API finishGroupEdit() override { return call(); }
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler2::iid))
        {
            addRef();
            *obj = static_cast<Vst::IComponentHandler2*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return static_cast<uint32> (++references); }
    uint32 PLUGIN_API release() override { return static_cast<uint32> (--references); }

    tresult call (std::string what = {})
    {
        ++calls;
        if (! what.empty())
            heard.push_back (std::move (what));
        if (auto once = std::exchange (during, nullptr))
            once();
        return kResultOk;
    }

    std::atomic<int> calls { 0 }, references { 0 };
    std::function<void()> during;
    // Gestures and restarts, in the order they reached the host (only ever
    // from the host's UI thread).
    std::vector<std::string> heard;
};

// Every way into the host, through the gate; how many reached it.
int callEveryWay (Vst::HostHandlerGate& gate, Handler& host)
{
    const int before = host.calls;
    gate.beginEdit (1);
    gate.performEdit (1, 0.5);
    gate.endEdit (1);
    gate.restartComponent (Vst::kParamValuesChanged);
    gate.setDirty (true);
    gate.startGroupEdit();
    gate.finishGroupEdit();
    return host.calls - before;
}

} // namespace

// The host's UI thread (the message thread while the host's run loop drives
// it) reaches the host; JUCE's own message thread and any other thread do
// not; nothing does once the host has begun to let the plug-in go, and the
// gate gives the host its references back then.
TEST (HostHandlerGate, OnlyTheHostsUiThreadReachesTheHostAndOnlyUntilItLetsGo)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Handler host;
    Vst::HostHandlerGate gate;
    gate.setHost (&host);
    EXPECT_EQ (host.references.load(), 2) << "the handler and its second interface, held";

    EXPECT_EQ (callEveryWay (gate, host), 7) << "from the host's UI thread";
    test_pump::onJucesOwnMessageThread ([&] { EXPECT_EQ (callEveryWay (gate, host), 0) << "from JUCE's own message thread"; });
    std::thread ([&] { EXPECT_EQ (callEveryWay (gate, host), 0) << "from another thread"; }).join();

    gate.setHost (nullptr);
    EXPECT_EQ (host.references.load(), 0);
    EXPECT_EQ (callEveryWay (gate, host), 0) << "with the handler cleared";

    gate.setHost (&host);
    EXPECT_EQ (callEveryWay (gate, host), 7);
    gate.close();
    EXPECT_EQ (host.references.load(), 0) << "given back as the host lets go";
    EXPECT_EQ (callEveryWay (gate, host), 0) << "once the host has begun to let go";
    gate.setHost (&host);
    EXPECT_EQ (callEveryWay (gate, host), 0) << "closed for good";
    gate.setHost (nullptr);
}

// A host that lets go while one of its calls is under way (from its own
// callback, say) keeps its handler until that call has returned.
TEST (HostHandlerGate, ACallUnderWayKeepsTheHostsReferences)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Handler host;
    Vst::HostHandlerGate gate;
    gate.setHost (&host);
    int heldDuring = -1;
    host.during = [&] {
        gate.close();
        heldDuring = host.references;
    };
    gate.restartComponent (Vst::kParamValuesChanged);
    EXPECT_EQ (heldDuring, 2) << "still held inside the call";
    EXPECT_EQ (host.references.load(), 0) << "given back after it";
}

// A gesture the host saw begin always ends. An end made where the host may
// not be called (JUCE's own message thread, another thread, inside the host's
// call that sets up processing or another marked as the host's) waits: it
// goes out ahead of the next call that reaches the host, or when the host's
// run loop delivers what is owed. An end whose begin never reached the host
// is owed nothing, and once the host lets go nothing is owed at all.
TEST (HostHandlerGate, AGestureTheHostSawBeginAlwaysEnds)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Handler host;
    Vst::HostHandlerGate gate;
    gate.setHost (&host);

    gate.beginEdit (1);
    test_pump::onJucesOwnMessageThread ([&] { gate.endEdit (1); });
    std::thread ([&] { gate.endEdit (2); }).join();
    EXPECT_TRUE (gate.owesGestureEnds());
    gate.restartComponent (Vst::kParamValuesChanged);
    EXPECT_EQ (host.heard, (std::vector<std::string> { "begin 1", "end 1", "restart" }));
    EXPECT_FALSE (gate.owesGestureEnds());

    host.heard.clear();
    gate.beginEdit (3);
    std::thread ([&] { gate.endEdit (3); }).join();
    gate.beginEdit (5);
    gate.beginEdit (6);
    {
        const HostControllerView::ProcessingSetUp setUp;
        gate.endEdit (5);
        gate.deliverWaitingEnds();
    }
    {
        // The editor going inside the host's IPlugView::removed.
        const InsideHostCall::Mark removed;
        gate.endEdit (6);
        gate.deliverWaitingEnds();
        gate.restartComponent (Vst::kParamValuesChanged);
    }
    EXPECT_EQ (host.heard, (std::vector<std::string> { "begin 3", "end 3", "begin 5", "begin 6" }))
        << "the end owed ahead of the next call; nothing inside the host's calls";
    gate.deliverWaitingEnds();
    EXPECT_EQ (host.heard, (std::vector<std::string> { "begin 3", "end 3", "begin 5", "begin 6", "end 5", "end 6" }));

    host.heard.clear();
    gate.beginEdit (4);
    std::thread ([&] { gate.endEdit (4); }).join();
    gate.close();
    EXPECT_FALSE (gate.owesGestureEnds());
    gate.deliverWaitingEnds();
    EXPECT_EQ (host.heard, (std::vector<std::string> { "begin 4" }));
}

// The edit controller closes its gate at the first step by which the host
// lets it go, whichever that is: the SDK's hosting and Ardour 7.3 disconnect
// first, other hosts terminate the controller first. A request to re-read
// made right after that step, on the host's UI thread, reaches nothing, and
// the host has its references back as the step returns.
TEST (EditControllerAtHostEdge, ClosesItsWayToTheHostAtTheFirstStepThatLetsItGo)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    for (const bool terminatedFirst : { false, true })
    {
        SCOPED_TRACE (terminatedFirst ? "terminated first" : "disconnected first");
        Handler host;
        auto* controller = new Vst::EditControllerAtHostEdge();
        controller->setComponentHandler (&host);
        controller->askHostToReread();
        ASSERT_EQ (host.calls.load(), 1) << "before the host lets go";

        if (terminatedFirst)
            controller->terminate();
        else
            controller->disconnect (nullptr);
        EXPECT_EQ (host.references.load(), 0) << "held after the step";
        controller->askHostToReread();
        EXPECT_EQ (host.calls.load(), 1) << "after the step";

        if (! terminatedFirst)
            controller->terminate();
        controller->release();
    }
}
