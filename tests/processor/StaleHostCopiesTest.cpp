#include "processor/StaleHostCopies.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace
{
constexpr float preLoadWrite = 0.25f;

// A write arriving on the load's thread or on a thread of its own (the host's
// audio thread), as the filter judges it.
bool staleOn (bool loadThread, const StaleHostCopies& copies, float value)
{
    if (loadThread)
        return copies.isStaleCopy (0, value);
    bool stale = false;
    std::thread ([&] { stale = copies.isStaleCopy (0, value); }).join();
    return stale;
}

// A load made while prepared, after the host wrote preLoadWrite.
void loadAfterAWrite (StaleHostCopies& copies)
{
    copies.noteHostWrite (0, preLoadWrite);
    copies.blockPassed();
    copies.stateLoaded (true);
}
} // namespace

// Until the host has handled the refresh, the only write that is provably a
// copy queued before the load is its last write before it, arriving from
// another thread; how many blocks have passed says nothing either way.
TEST (StaleHostCopies, BeforeTheRefreshOnlyTheLastPreLoadWriteFromAnotherThreadIsACopy)
{
    for (const int blocks : { 0, 1, 2, 31, 32, 33 })
        for (const bool equal : { true, false })
            for (const bool loadThread : { true, false })
            {
                SCOPED_TRACE (testing::Message() << blocks << " blocks since the load, value " << (equal ? "equal to" : "different from")
                                                 << " the pre-load write, on " << (loadThread ? "the load's thread" : "another thread"));
                StaleHostCopies copies (4);
                loadAfterAWrite (copies);
                for (int b = 0; b < blocks; ++b)
                    copies.blockPassed();
                EXPECT_EQ (staleOn (loadThread, copies, equal ? preLoadWrite : 0.75f), equal && ! loadThread);
            }
}

// A host that takes a block's queue before it calls the block delivers a copy
// of an older write after the controller took a newer one; the newer one's
// copy follows after the load. Both are copies; so is any of the last few
// distinct writes, and nothing older.
TEST (StaleHostCopies, ACopyOfAnyOfTheLastFewWritesBeforeTheLoadIsACopy)
{
    constexpr float older = 0.5f, newer = 0.75f;
    StaleHostCopies copies (4);
    copies.noteHostWrite (0, older);
    copies.noteHostWrite (0, newer);                         // through the controller
    std::thread ([&] { copies.noteHostWrite (0, older); }).join(); // the late copy of the older one
    copies.stateLoaded (true);
    EXPECT_TRUE (staleOn (false, copies, newer)) << "the newer write's copy, after the load";
    EXPECT_TRUE (staleOn (false, copies, older));
    EXPECT_FALSE (staleOn (false, copies, 0.125f)) << "a value never written";
    EXPECT_FALSE (staleOn (true, copies, newer)) << "on the load's thread";

    // The last four distinct writes are kept; a repeated one counts once.
    StaleHostCopies many (4);
    for (const float v : { 0.1f, 0.2f, 0.3f, 0.2f, 0.4f, 0.5f })
        many.noteHostWrite (0, v);
    many.stateLoaded (true);
    for (const float v : { 0.2f, 0.3f, 0.4f, 0.5f })
        EXPECT_TRUE (staleOn (false, many, v)) << v;
    EXPECT_FALSE (staleOn (false, many, 0.1f)) << "older than the last four";
}

// The window closes with the first block the host begins after it handled the
// refresh; the block under way then may still carry the old queue.
TEST (StaleHostCopies, TheWindowClosesWithTheFirstBlockAfterTheRefreshWasHandled)
{
    struct Case
    {
        int blocksBeforeRefresh, blocksAfterRefresh;
        bool stale;
    };
    for (const auto c : { Case { 0, 0, true }, Case { 0, 1, false }, Case { 2, 0, true }, Case { 2, 1, false },
                          Case { 33, 0, true }, Case { 33, 1, false }, Case { 33, 5, false } })
    {
        SCOPED_TRACE (testing::Message() << "refresh handled " << c.blocksBeforeRefresh << " blocks after the load, write "
                                         << c.blocksAfterRefresh << " blocks after that");
        StaleHostCopies copies (4);
        loadAfterAWrite (copies);
        for (int b = 0; b < c.blocksBeforeRefresh; ++b)
            copies.blockPassed();
        copies.refreshHandled (copies.loadsDone());
        for (int b = 0; b < c.blocksAfterRefresh; ++b)
            copies.blockPassed();
        EXPECT_EQ (staleOn (false, copies, preLoadWrite), c.stale);
        EXPECT_EQ (copies.isOpen(), c.stale);
    }
}

// A flat automation lane re-asserted after the load sends the value it sent
// before: once the host has re-read the values, that is its write and wins.
TEST (StaleHostCopies, AutomationReassertedAfterTheRefreshWins)
{
    StaleHostCopies copies (4);
    loadAfterAWrite (copies);
    EXPECT_TRUE (staleOn (false, copies, preLoadWrite)) << "still the old queue";
    copies.refreshHandled (copies.loadsDone());
    copies.blockPassed();
    EXPECT_FALSE (staleOn (false, copies, preLoadWrite));
}

// A block held up in the middle of its writes while the host loads a state
// brings the rest of them after the load: values the plug-in has not seen,
// queued before the load all the same. The next block is the host's new queue.
TEST (StaleHostCopies, TheRestOfABlockBegunBeforeTheLoadIsOlderThanTheState)
{
    for (const bool prepared : { true, false })
    {
        SCOPED_TRACE (prepared ? "loaded while prepared" : "loaded before preparing");
        StaleHostCopies copies (4);
        bool first = true, rest = false, next = true;
        std::thread ([&] { first = copies.isInABlockBegunBeforeALoad(); }).join();
        copies.stateLoaded (prepared);
        std::thread ([&] {
            rest = copies.isInABlockBegunBeforeALoad();
            copies.blockPassed();
            next = copies.isInABlockBegunBeforeALoad();
        }).join();
        EXPECT_FALSE (first);
        EXPECT_EQ (rest, prepared) << "the block under way at the load (before preparing, none can be)";
        EXPECT_FALSE (next) << "the block after it";
    }
}

// What does not close or open the window: a refresh sent before the last load
// (it told the host the replaced values), a load before preparing (nothing in
// flight), and the host stopping (nothing in flight any more).
TEST (StaleHostCopies, StaleRefreshesLoadsBeforePreparingAndStoppingTheHost)
{
    {
        StaleHostCopies copies (4);
        const auto loadsBefore = copies.loadsDone();
        loadAfterAWrite (copies);
        copies.refreshHandled (loadsBefore);
        copies.blockPassed();
        EXPECT_TRUE (staleOn (false, copies, preLoadWrite)) << "a refresh sent before the load";
    }
    {
        StaleHostCopies copies (4);
        copies.noteHostWrite (0, preLoadWrite);
        copies.stateLoaded (false);
        EXPECT_FALSE (staleOn (false, copies, preLoadWrite)) << "a load before preparing";
    }
    {
        StaleHostCopies copies (4);
        loadAfterAWrite (copies);
        copies.close();
        EXPECT_FALSE (staleOn (false, copies, preLoadWrite)) << "the host stopped";
    }
    {
        StaleHostCopies copies (4);
        EXPECT_FALSE (staleOn (false, copies, -1.0f)) << "no load, and no write yet";
        loadAfterAWrite (copies);
        EXPECT_FALSE (copies.isStaleCopy (7, preLoadWrite)) << "an index out of range";
    }
}

// The note that the host has handled a refresh races a load on another of
// the host's threads: whichever comes first, the new load's window stays open
// (a refresh sent before it told the host the values it replaced), and a
// refresh that checked before the load must not mark the new load refreshed.
TEST (StaleHostCopies, ARefreshNotedWhileALoadEndsLeavesTheNewLoadOpen)
{
    int closed = 0;
    for (int round = 0; round < 3000; ++round)
    {
        StaleHostCopies copies (1);
        loadAfterAWrite (copies);
        const auto loadsBefore = copies.loadsDone();
        std::atomic<int> ready { 0 };
        auto start = [&] {
            ready.fetch_add (1);
            while (ready.load() < 2)
                std::this_thread::yield();
        };
        std::thread refresh ([&] { start(); copies.refreshHandled (loadsBefore); });
        std::thread load ([&] { start(); copies.stateLoaded (true); });
        refresh.join();
        load.join();
        copies.blockPassed();
        closed += copies.isOpen() ? 0 : 1;
    }
    EXPECT_EQ (closed, 0) << "rounds in which the new load's window closed";
}

// Audio passes are counted with a count that does not come round again: a
// closed window stays closed however long the host has been processing.
TEST (StaleHostCopies, AClosedWindowStaysClosedPastAnyPassCount)
{
    const std::int64_t nearWrap = (std::int64_t { 1 } << 32) - 2;
    StaleHostCopies copies (4, nearWrap);
    loadAfterAWrite (copies);
    copies.refreshHandled (copies.loadsDone());
    for (int b = 0; b < 4; ++b)
    {
        copies.blockPassed();
        EXPECT_FALSE (copies.isOpen()) << "block " << b << " after the refresh";
        EXPECT_FALSE (staleOn (false, copies, preLoadWrite));
    }
}
