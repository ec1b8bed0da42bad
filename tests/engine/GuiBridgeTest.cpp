#include "engine/KV_Algorithm_GUI_Bridge.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <thread>

namespace
{
using ColumnSet = KV_Algorithm_GUI_Bridge::ColumnSet;

// A column set whose every value names the push it came from.
ColumnSet makeSet (double tag)
{
    ColumnSet set (3);
    for (auto& column : set)
        column.set_size (500);
    for (auto& column : set)
        column.fill (tag);
    return set;
}

void fill (ColumnSet& set, double tag)
{
    for (auto& column : set)
        column.fill (tag);
}

// The tag of a whole set, or NaN when its values disagree.
double tagOf (const ColumnSet& set)
{
    if (set.size() != 3 || set[0].n_elem != 500)
        return std::nan ("");
    const double tag = set[0] (0);
    for (const auto& column : set)
        for (const double v : column)
            if (v != tag)
                return std::nan ("");
    return tag;
}
} // namespace

TEST (GuiBridgeTest, TheReaderGetsThePushBeforeTheNewest)
{
    KV_Algorithm_GUI_Bridge bridge;
    EXPECT_TRUE (bridge.readableIndex.is_lock_free() && bridge.newData.is_lock_free()
                 && bridge.slotSequence[0].is_lock_free());
    bridge.prepare (3, 500);
    ColumnSet out;

    EXPECT_FALSE (bridge.readLatest (out)) << "nothing pushed yet";

    // The very first push makes the never written slot readable: nothing to show.
    ASSERT_TRUE (bridge.pushData (makeSet (1)));
    EXPECT_FALSE (bridge.readLatest (out));
    EXPECT_FALSE (bridge.newData.load());

    for (int k = 2; k <= 8; ++k)
    {
        ASSERT_TRUE (bridge.pushData (makeSet (k)));
        ASSERT_TRUE (bridge.readLatest (out)) << "push " << k;
        EXPECT_EQ (tagOf (out), k - 1) << "push " << k;
        EXPECT_FALSE (bridge.readLatest (out)) << "read twice after push " << k;
    }

    // Two pushes between reads: one copy, of the older of the two.
    bridge.pushData (makeSet (9));
    bridge.pushData (makeSet (10));
    ASSERT_TRUE (bridge.readLatest (out));
    EXPECT_EQ (tagOf (out), 9);

    // A tick can take the flag of a push whose frame an earlier tick already
    // copied (the flag is raised after the indices move); that frame is not
    // delivered twice.
    bridge.newData.store (true);
    fill (out, -1);
    EXPECT_FALSE (bridge.readLatest (out));
    EXPECT_EQ (tagOf (out), -1) << "out is left alone";
    bridge.pushData (makeSet (11));
    ASSERT_TRUE (bridge.readLatest (out));
    EXPECT_EQ (tagOf (out), 10);

    // The indices always name three different slots.
    const int a = bridge.newestIndex.load(), b = bridge.readableIndex.load(), c = bridge.writeIndex;
    EXPECT_EQ (a + b + c, 3);
    EXPECT_TRUE (a != b && b != c && a != c);
}

TEST (GuiBridgeTest, PushesAllocateNothingAndRefuseAnotherShape)
{
    KV_Algorithm_GUI_Bridge bridge;
    bridge.prepare (3, 500);
    const auto set = makeSet (4);
    ColumnSet wrong (2);
    for (auto& column : wrong)
        column.zeros (500);

    {
        ScopedAllocationCounter counter;
        for (int k = 0; k < 10; ++k)
            EXPECT_TRUE (bridge.pushData (set));
        EXPECT_FALSE (bridge.pushData (wrong));
        EXPECT_EQ (counter.count(), 0u);
    }

    // The slots keep their shape; preparing the same shape again changes nothing.
    const double* storage = bridge.slots[0][1].memptr();
    bridge.prepare (3, 500);
    EXPECT_EQ (bridge.slots[0][1].memptr(), storage);

    // The reader keeps its storage between reads too.
    ColumnSet out;
    bridge.pushData (set);
    ASSERT_TRUE (bridge.readLatest (out));
    bridge.pushData (set);
    ScopedAllocationCounter counter;
    ASSERT_TRUE (bridge.readLatest (out));
    EXPECT_EQ (counter.count(), 0u);
}

TEST (GuiBridgeTest, CopiesStayWholeAndInOrderWhileAWriterPushesFlatOut)
{
    // A host rendering faster than real time with the editor open: the writer
    // overtakes the reader's copy again and again. Every copy the reader
    // accepts must come from one push and be newer than the one before. The
    // writer keeps pushing until the reader has accepted enough copies, so the
    // reader's checks are put to work on every run, not by luck.
    KV_Algorithm_GUI_Bridge bridge;
    bridge.prepare (3, 500);
    constexpr int minPushes = 50000;
    constexpr int minAccepted = 2000;
    constexpr auto safetyLimit = std::chrono::seconds (60);
    const auto giveUpAt = std::chrono::steady_clock::now() + safetyLimit;

    std::atomic<int> accepted { 0 };
    std::atomic<bool> done { false };
    int pushes = 0;
    bool timedOut = false;

    std::thread writer ([&]
                        {
                            auto set = makeSet (0);
                            while (pushes < minPushes || accepted.load (std::memory_order_relaxed) < minAccepted)
                            {
                                if (std::chrono::steady_clock::now() > giveUpAt)
                                {
                                    timedOut = true;
                                    break;
                                }
                                fill (set, ++pushes);
                                bridge.pushData (set);
                            }
                            done.store (true);
                        });

    ColumnSet out;
    double lastTag = 0.0;
    std::string firstFault;
    while (! done.load())
    {
        if (! bridge.readLatest (out))
            continue;
        const double tag = tagOf (out);
        if (firstFault.empty() && ! (tag > lastTag))
        {
            std::ostringstream fault;
            fault << "accepted copy " << accepted.load() + 1 << ": "
                  << (std::isnan (tag) ? "values from more than one push" : "push " + std::to_string (int (tag)))
                  << " after push " << lastTag;
            firstFault = fault.str();
        }
        if (! std::isnan (tag))
            lastTag = tag;
        accepted.fetch_add (1, std::memory_order_relaxed);
    }
    writer.join();

    ASSERT_FALSE (timedOut) << "gave up after " << safetyLimit.count() << " s with " << pushes << " pushes and "
                            << accepted.load() << " accepted copies";
    EXPECT_EQ (firstFault, "");

    // Once the writer stops, the reader catches up with the push before the last.
    bridge.readLatest (out);
    bridge.pushData (makeSet (pushes + 1));
    ASSERT_TRUE (bridge.readLatest (out));
    EXPECT_EQ (tagOf (out), pushes);
}
