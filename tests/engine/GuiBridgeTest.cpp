#include "engine/KV_Algorithm_GUI_Bridge.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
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

TEST (GuiBridgeTest, CopiesStayWholeWhileAWriterPushesFlatOut)
{
    // A host rendering faster than real time with the editor open: the writer
    // overtakes the reader's copy again and again. Every copy the reader
    // accepts must come from one push, and tags never go backwards.
    KV_Algorithm_GUI_Bridge bridge;
    bridge.prepare (3, 500);
    constexpr int pushes = 50000;
    std::atomic<bool> done { false };

    std::thread writer ([&]
                        {
                            auto set = makeSet (0);
                            for (int k = 1; k <= pushes; ++k)
                            {
                                fill (set, k);
                                bridge.pushData (set);
                            }
                            done.store (true);
                        });

    ColumnSet out;
    int accepted = 0;
    double lastTag = 0.0;
    bool allWhole = true, ordered = true;
    while (! done.load())
    {
        if (! bridge.readLatest (out))
            continue;
        ++accepted;
        const double tag = tagOf (out);
        allWhole = allWhole && ! std::isnan (tag);
        ordered = ordered && tag >= lastTag;
        if (! std::isnan (tag))
            lastTag = tag;
    }
    writer.join();

    EXPECT_TRUE (allWhole);
    EXPECT_TRUE (ordered);
    EXPECT_GT (accepted, 0);

    // Once the writer stops, the reader catches up with the push before the last.
    bridge.readLatest (out);
    bridge.pushData (makeSet (pushes + 1));
    ASSERT_TRUE (bridge.readLatest (out));
    EXPECT_EQ (tagOf (out), pushes);
}
