#include "processor/vst3/StaleHostCopies.h"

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

// In the first process call after the load, the only write that is provably a
// copy queued before the load is one of the host's last writes before it,
// arriving from another thread; from the first pass after the load on,
// every write is the host's own.
TEST (StaleHostCopies, OnlyInTheFirstCallAfterTheLoadIsAPreLoadWriteFromAnotherThreadACopy)
{
    for (const int blocks : { 0, 1, 2, 33 })
        for (const bool equal : { true, false })
            for (const bool loadThread : { true, false })
            {
                SCOPED_TRACE (testing::Message() << blocks << " passes since the load, value " << (equal ? "equal to" : "different from")
                                                 << " the pre-load write, on " << (loadThread ? "the load's thread" : "another thread"));
                StaleHostCopies copies (4);
                loadAfterAWrite (copies);
                for (int b = 0; b < blocks; ++b)
                    copies.blockPassed();
                EXPECT_EQ (staleOn (loadThread, copies, equal ? preLoadWrite : 0.75f), blocks == 0 && equal && ! loadThread);
                EXPECT_EQ (copies.isOpen(), blocks == 0);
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

// A host that tells when each process call begins: the call under way when
// the load ends (its block's pass behind it or still to come) is older than
// the load, and its end closes nothing. The next call may bring what the host
// queued before the load (JUCE's own hosting takes each call's queue when it
// begins), and its pass closes the window.
TEST (StaleHostCopies, ACallUnderWayAtTheLoadClosesNothingTheNextOneDoes)
{
    for (const bool blockPassedBeforeTheLoad : { false, true })
    {
        SCOPED_TRACE (blockPassedBeforeTheLoad ? "the load after the call's block" : "the load before the call's block");
        StaleHostCopies copies (4);
        copies.noteHostWrite (0, preLoadWrite);
        auto onAudio = [] (auto&& f) { std::thread (f).join(); };
        onAudio ([&] {
            copies.callBegins();
            if (blockPassedBeforeTheLoad)
                copies.blockPassed();
        });
        copies.stateLoaded (true);
        onAudio ([&] {
            if (! blockPassedBeforeTheLoad)
                copies.blockPassed();
            copies.blockPassed(); // the call's end
        });
        EXPECT_TRUE (copies.isOpen()) << "the call under way at the load has ended";
        onAudio ([&] { copies.callBegins(); });
        EXPECT_TRUE (staleOn (false, copies, preLoadWrite)) << "the next call's queue, taken before the load";
        onAudio ([&] { copies.blockPassed(); });
        EXPECT_FALSE (copies.isOpen()) << "the next call's block has passed";
        EXPECT_FALSE (staleOn (false, copies, preLoadWrite));
    }
}

// A flat automation lane re-asserted after the load sends the value it sent
// before: in the first call after the load it cannot be told from a copy,
// from the next one on it is the lane's and wins.
TEST (StaleHostCopies, AutomationReassertedAfterTheFirstCallWins)
{
    StaleHostCopies copies (4);
    loadAfterAWrite (copies);
    EXPECT_TRUE (staleOn (false, copies, preLoadWrite)) << "still the old queue";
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

// A block that begins after the load is the host's new queue: none of its
// writes belongs to the block under way at the load, however many it brings
// before its pass.
TEST (StaleHostCopies, EveryWriteOfABlockBegunAfterTheLoadIsItsOwn)
{
    StaleHostCopies copies (4);
    std::thread ([&] {
        copies.isInABlockBegunBeforeALoad();
        copies.blockPassed();
    }).join();
    copies.stateLoaded (true);
    std::vector<bool> begunBefore;
    std::thread ([&] {
        for (int w = 0; w < 3; ++w)
            begunBefore.push_back (copies.isInABlockBegunBeforeALoad());
    }).join();
    EXPECT_EQ (begunBefore, std::vector<bool> (3, false));
    EXPECT_TRUE (copies.isOpen()) << "its pass has not come yet";
}

// What does not open the window, or closes it: a load before preparing
// (nothing in flight), and the host stopping (nothing in flight any more).
TEST (StaleHostCopies, LoadsBeforePreparingAndStoppingTheHost)
{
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

// Audio passes are counted with a count that does not come round again: a
// closed window stays closed however long the host has been processing.
TEST (StaleHostCopies, AClosedWindowStaysClosedPastAnyPassCount)
{
    const std::int64_t nearWrap = (std::int64_t { 1 } << 32) - 2;
    StaleHostCopies copies (4, nearWrap);
    loadAfterAWrite (copies);
    EXPECT_TRUE (copies.isOpen());
    for (int b = 0; b < 4; ++b)
    {
        copies.blockPassed();
        EXPECT_FALSE (copies.isOpen()) << "pass " << b << " after the load";
        EXPECT_FALSE (staleOn (false, copies, preLoadWrite));
    }
}
