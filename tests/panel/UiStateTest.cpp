#include "panel/KV_UI_State.h"

#include "params/DadoParamManager.h"
#include "params/ParamFlags.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr int numParams = 6;

// Plain parameters over 0..1 without rounding, so that every distinct
// normalised value is a distinct logical value.
ParamManager* makeSet()
{
    auto* set = new ParamManager (numParams, 2, 1);
    for (int i = 0; i < numParams; ++i)
        set->addParameter (i, new Parameter ("p" + juce::String (i), "P" + juce::String (i), "", 0.0, 1.0, 0.5, 6, "",
                                             ParamFlag::NoRounding));
    set->commit();
    return set;
}

struct Report
{
    int listener;
    int index;
    double value;
    unsigned flags;
};

// Records every call; `onCall` may act inside the call.
struct Recorder : KV_UI_State::Listener
{
    Recorder (std::vector<Report>& l, int id) : log (l), listenerId (id) {}
    void uiStateChanged (int index, double value, unsigned flags) override
    {
        log.push_back ({ listenerId, index, value, flags });
        if (onCall)
            onCall (index);
    }
    std::vector<Report>& log;
    int listenerId;
    std::function<void (int)> onCall;
};

class Poller : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Start from quiet parameters: no bits, no causes.
        for (int i = 0; i < numParams; ++i)
        {
            p (i).clearChangedBits (0xffffffffu);
            p (i).setChangeCauseBits (0);
        }
    }

    Parameter& p (int index) { return *dado.getParameter (index); }
    void watchAll()
    {
        for (int i = 0; i < numParams; ++i)
            state.watch (i);
    }

    DadoParamManager dado { makeSet(), "UiStateTest.conf" };
    KV_UI_State state { &dado };
    std::vector<Report> log;
    Recorder first { log, 1 }, second { log, 2 };
};
} // namespace

TEST_F (Poller, FirstPollReportsEveryWatchedParameterOnceInWatchOrderFirstListenerFirst)
{
    // What the framework's editor does when it opens: every editor bit raised,
    // no cause recorded; the DSP and host bits are not the poller's.
    for (int i = 0; i < numParams; ++i)
        p (i).forceChanged (ChangedBit::Editor | ChangedBit::DSP | ChangedBit::Host);
    p (3).addChangeCauseBits (KV_UI_State::FROM_HOST);

    // Watched in a non-sorted order: the watch order is the report order.
    for (int i : { 2, 0, 1, 3, 5, 4 })
        state.watch (i);
    state.addListener (&first);
    state.addListener (&second);
    state.addListener (&first); // a second add changes nothing
    EXPECT_EQ (state.getNumListeners(), 2);
    // Told once a poll has reported every change it found, and only then.
    struct Done : KV_UI_State::Listener
    {
        explicit Done (const std::vector<Report>& l) : log (l) {}
        void uiStateChanged (int, double, unsigned) override {}
        void uiStatePollDone() override { reportsBefore.push_back (log.size()); }
        const std::vector<Report>& log;
        std::vector<size_t> reportsBefore;
    } done { log };
    state.addListener (&done);

    state.checkForUpdates();
    EXPECT_EQ (done.reportsBefore, std::vector<size_t> { 2u * numParams });

    ASSERT_EQ (log.size(), 2u * numParams);
    const int order[] = { 2, 0, 1, 3, 5, 4 };
    for (size_t k = 0; k < log.size(); ++k)
    {
        EXPECT_EQ (log[k].index, order[k / 2]);
        EXPECT_EQ (log[k].listener, k % 2 == 0 ? 1 : 2);
        EXPECT_DOUBLE_EQ (log[k].value, p (log[k].index).getLogicalValue());
        EXPECT_EQ (log[k].flags, log[k].index == 3 ? unsigned (KV_UI_State::FROM_HOST) : 0u)
            << KV_UI_State::describeFlags (log[k].flags);
    }
    for (int i = 0; i < numParams; ++i)
    {
        EXPECT_EQ (p (i).getChangedBits(), ChangedBit::DSP | ChangedBit::Host);
        EXPECT_EQ (p (i).getChangeCauseBits(), 0u);
    }

    log.clear();
    state.checkForUpdates();
    EXPECT_TRUE (log.empty());
    EXPECT_EQ (done.reportsBefore.size(), 1u) << "a poll that found nothing";
    state.removeListener (&done);
}

TEST_F (Poller, ChangesBetweenPollsGiveOneReportWithTheLatestValueAndTheUnionOfCauses)
{
    watchAll();
    state.addListener (&first);

    dado.setParameterFromHost (1, 0.25f);
    dado.changeParameterFromUI (1, 0.75f);
    dado.setParameterFromDSP (4, 0.1f);
    state.checkForUpdates();

    ASSERT_EQ (log.size(), 2u);
    EXPECT_EQ (log[0].index, 1);
    EXPECT_NEAR (log[0].value, 0.75, 1e-6); // the editor's own write comes back like any other
    EXPECT_EQ (log[0].flags, unsigned (KV_UI_State::FROM_HOST | KV_UI_State::FROM_UI))
        << KV_UI_State::describeFlags (log[0].flags);
    EXPECT_EQ (log[1].index, 4);
    EXPECT_EQ (log[1].flags, unsigned (KV_UI_State::FROM_DSP));

    // Only causes recorded after this poll reach the next one.
    log.clear();
    dado.setParameterFromHost (1, 0.5f);
    state.checkForUpdates();
    ASSERT_EQ (log.size(), 1u);
    EXPECT_EQ (log[0].flags, unsigned (KV_UI_State::FROM_HOST));
}

TEST_F (Poller, QuietAndDegenerateCases)
{
    // A raised editor bit without a value change is still reported.
    watchAll();
    state.addListener (&first);
    p (2).forceChanged (ChangedBit::Editor);
    state.checkForUpdates();
    ASSERT_EQ (log.size(), 1u);
    EXPECT_EQ (log[0].index, 2);
    EXPECT_EQ (log[0].flags, 0u);

    // Without listeners a poll still clears the bits.
    state.removeListener (&first);
    state.removeListener (&second); // never added: nothing happens
    dado.setParameterFromHost (0, 0.9f);
    state.checkForUpdates();
    EXPECT_FALSE (p (0).isChanged (ChangedBit::Editor));
    EXPECT_EQ (p (0).getChangeCauseBits(), 0u);

    // An empty watch list and a missing manager do nothing.
    KV_UI_State empty (&dado), unbound (nullptr);
    empty.addListener (&first);
    unbound.watch (0);
    unbound.addListener (&first);
    dado.setParameterFromHost (0, 0.1f);
    log.clear();
    empty.checkForUpdates();
    unbound.checkForUpdates();
    EXPECT_TRUE (log.empty());
    EXPECT_TRUE (p (0).isChanged (ChangedBit::Editor));
    EXPECT_EQ (p (0).getChangeCauseBits(), unsigned (KV_UI_State::FROM_HOST));
}

TEST_F (Poller, ListenersChangingTheListOrParametersDuringAPoll)
{
    watchAll();
    Recorder third { log, 3 };
    state.addListener (&first);
    state.addListener (&second);
    p (1).forceChanged (ChangedBit::Editor);
    p (3).forceChanged (ChangedBit::Editor);

    // While index 1 is reported, the first listener removes the second and
    // adds a third; it also writes index 4 (later in the list: this poll) and
    // index 0 (earlier: the next poll).
    first.onCall = [&] (int index)
    {
        if (index != 1)
            return;
        state.removeListener (&second);
        state.addListener (&third);
        dado.changeParameterFromUI (4, 0.3f);
        dado.changeParameterFromUI (0, 0.6f);
    };
    state.checkForUpdates();

    std::vector<std::pair<int, int>> calls;
    for (auto& r : log)
        calls.push_back ({ r.listener, r.index });
    const std::vector<std::pair<int, int>> expected { { 1, 1 }, { 1, 3 }, { 3, 3 }, { 1, 4 }, { 3, 4 } };
    EXPECT_EQ (calls, expected);

    log.clear();
    first.onCall = nullptr;
    state.checkForUpdates();
    ASSERT_EQ (log.size(), 2u);
    EXPECT_EQ (log[0].index, 0);
    EXPECT_EQ (log[0].flags, unsigned (KV_UI_State::FROM_UI));
}

TEST_F (Poller, AListenerMayDestroyThePollerDuringItsCall)
{
    auto owned = std::make_unique<KV_UI_State> (&dado);
    for (int i = 0; i < numParams; ++i)
        owned->watch (i);
    owned->addListener (&first);
    owned->addListener (&second);
    p (1).forceChanged (ChangedBit::Editor);
    p (2).forceChanged (ChangedBit::Editor);

    first.onCall = [&] (int) { owned.reset(); };
    owned->checkForUpdates();

    ASSERT_EQ (log.size(), 1u);
    EXPECT_EQ (log[0].index, 1);
    EXPECT_TRUE (p (2).isChanged (ChangedBit::Editor)); // left for the next editor's poller
}

// Two writer threads hammer two parameters (one through the host entry, one
// through the DSP entry) with ever larger values while the poller polls. Any
// change must be reported by the poll it overlaps or by the next one: the
// reports of a parameter never go back to an older value, the last report
// holds the last value written, and a reported change always carries its
// cause (a cause raised between reading and clearing the cause word would
// otherwise be lost and leave a report with no cause).
TEST_F (Poller, ReadAndClearLoseNoChangeThatAnotherThreadMakesMeanwhile)
{
    constexpr int hostIndex = 1, dspIndex = 4;
    constexpr int writes = 20000;
    state.watch (hostIndex);
    state.watch (dspIndex);
    state.addListener (&first);

    std::atomic<int> running { 2 }, polls { 0 };
    const auto writer = [&] (bool host)
    {
        for (int k = 1; k <= writes; ++k)
        {
            // Ten polls at least fall among the writes, however the threads
            // are scheduled: on a busy machine the writers could otherwise
            // finish before the poller first ran.
            while (polls.load() < k * 10 / writes)
                std::this_thread::yield();
            const float v = static_cast<float> (k) / writes;
            if (host)
                dado.setParameterFromHost (hostIndex, v);
            else
                dado.setParameterFromDSP (dspIndex, v);
        }
        --running;
    };
    std::thread a (writer, true), b (writer, false);
    while (running.load() > 0)
    {
        state.checkForUpdates();
        ++polls;
    }
    a.join();
    b.join();
    state.checkForUpdates();

    double last[numParams] = {};
    for (auto& r : log)
    {
        SCOPED_TRACE (r.index);
        EXPECT_GE (r.value, last[r.index]);
        last[r.index] = r.value;
        EXPECT_EQ (r.flags, unsigned (r.index == hostIndex ? KV_UI_State::FROM_HOST : KV_UI_State::FROM_DSP))
            << KV_UI_State::describeFlags (r.flags);
    }
    EXPECT_DOUBLE_EQ (last[hostIndex], 1.0);
    EXPECT_DOUBLE_EQ (last[dspIndex], 1.0);
    EXPECT_GE (polls.load(), 10);

    // Settled: nothing left for the editor, the other consumers' bits intact.
    for (int i : { hostIndex, dspIndex })
    {
        EXPECT_FALSE (p (i).isChanged (ChangedBit::Editor));
        EXPECT_EQ (p (i).getChangeCauseBits(), 0u);
    }
    EXPECT_TRUE (p (hostIndex).isChanged (ChangedBit::DSP));
    EXPECT_TRUE (p (dspIndex).isChanged (ChangedBit::Host));
}

TEST (PollerFlags, NamesOfTheCauseBits)
{
    EXPECT_EQ (KV_UI_State::describeFlags (0), "");
    EXPECT_EQ (KV_UI_State::describeFlags (0x0111), "PASTE_STATE|FROM_UI|FROM_HOST");
    EXPECT_EQ (KV_UI_State::describeFlags (0x4000 | 0x10000), "DEL_DYNAMIC_BAND|0x10000");
    EXPECT_EQ (KV_UI_State::flagName (0x0800), "PLUGIN_LOAD");
    EXPECT_EQ (KV_UI_State::flagName (0x0003), "");
}
