/*
 * Exercises a stack of parameters whose values either jump or ramp, and the record of changes a
 * consumer reads from it. A set takes effect at once or lists the entry as ramping; smoothAll,
 * called once per sample, then moves the listed entries on every 88th call and records that as a
 * change. clearChangeFlags ends a round for the consumer, but an entry stays flagged while it
 * ramps and through one clearing after it has arrived. The later tests cover gaps between indices
 * and copies of the whole stack.
 */
#include "engine/KV_ParameterStack.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A stack set up for 44.1 kHz as the processor does it: one tick per 88 samples.
KV_ParameterStack makeStack (int count, int rampMs)
{
    KV_ParameterStack s;
    s.sampleRate = 44100.0f;
    s.tickInterval = 88;
    for (int i = 0; i < count; ++i)
    {
        KV_Parameter p;
        p.index = i;
        p.name = "p";
        p.name += std::to_string (i);
        p.rampTimeMs = rampMs;
        // Kinds run 0 to 3 and repeat, so in a stack of four each entry has a kind count of its
        // own.
        p.changeKind = i % 4;
        p.sampleRate = 44100.0f;
        p.tickInterval = 88;
        s.addParameter (p);
    }
    // Adding a parameter flags it and counts as a change. Without this clearing the change counts
    // expected below would include the set-up.
    s.clearChangeFlags();
    return s;
}
} // namespace

TEST (ParameterStackTest, TenMillisecondRampLandsAtSample528AndLeavesTheListOneTickLater)
{
    auto s = makeStack (3, 10);
    s.set (1, 1.0f, true);
    EXPECT_TRUE (s.entries[1].ramping);
    EXPECT_EQ (s.rampingIndices, std::vector<int32_t> { 1 });
    // Setting only stores the target and lists the entry; the value first moves at the next tick.
    EXPECT_EQ (s.entries[1].value, 0.0f);
    EXPECT_EQ (s.entries[1].target, 1.0f);

    // 441 samples make 5.01 ticks of 88: six ticks, the last lands on the target.
    int sample = 0;
    float previous = 0.0f;
    // Stops one call short of the sixth tick (6 x 88 = 528), so the loop sees the five ticks at 88
    // to 440 and the landing is checked separately.
    while (sample < 527)
    {
        s.smoothAll (0);
        ++sample;
        if (sample % 88 == 0)
        {
            EXPECT_GT (s.entries[1].value, previous) << "tick at sample " << sample;
            previous = s.entries[1].value;
        }
        else
        {
            EXPECT_EQ (s.entries[1].value, previous) << "between ticks, sample " << sample;
        }
        // The consumer keeps seeing the entry changed while it ramps.
        s.clearChangeFlags();
        EXPECT_TRUE (s.entries[1].changed);
    }
    EXPECT_LT (s.entries[1].value, 1.0f);
    s.smoothAll (0);
    // Exact equality on purpose: the last tick has to give the target itself, not a sum of
    // increments close to it.
    EXPECT_EQ (s.entries[1].value, 1.0f) << "sample 528";
    EXPECT_TRUE (s.entries[1].ramping);

    for (int i = 0; i < 88; ++i)
        s.smoothAll (0);
    // The tick at sample 616 finds the entry already at its target and takes it off the list.
    EXPECT_FALSE (s.entries[1].ramping);
    EXPECT_TRUE (s.entries[1].rampEnded);
    EXPECT_TRUE (s.rampingIndices.empty());
    EXPECT_FALSE (s.anyRamping);

    // The arrival survives one clearing, not every clearing after it.
    s.recordChange (0);
    s.clearChangeFlags();
    EXPECT_TRUE (s.entries[1].changed);
    // The clearing before reset the change count, and a clearing with nothing recorded leaves all
    // flags alone. A new change has to be recorded for this one to reach entry 1.
    s.recordChange (0);
    s.clearChangeFlags();
    EXPECT_FALSE (s.entries[1].changed);
}

TEST (ParameterStackTest, SetRecordsOnlyRealChanges)
{
    struct Case
    {
        const char* name;
        int index;
        float value;
        bool smooth;
        int rampMs;
        int expectedChanges;
        bool expectRamping;
        float expectedValue;
    };
    // The ramp time goes to all three entries, and entry 1 is checked even when the index is out
    // of range, to show that nothing else was touched. It starts at 0, so a set to 0 is no change.
    const Case cases[] = {
        { "index -1", -1, 1.0f, false, 0, 0, false, 0.0f },
        { "index one past the end", 3, 1.0f, false, 0, 0, false, 0.0f },
        { "smoothed set of the current value", 1, 0.0f, true, 10, 0, false, 0.0f },
        { "plain set of the current value", 1, 0.0f, false, 10, 0, false, 0.0f },
        { "smoothed set without a ramp time is immediate", 1, 0.5f, true, 0, 1, false, 0.5f },
        { "plain set is immediate", 1, 0.5f, false, 10, 1, false, 0.5f },
        { "smoothed set starts a ramp", 1, 0.5f, true, 10, 1, true, 0.0f },
    };

    for (const auto& c : cases)
    {
        auto s = makeStack (3, c.rampMs);
        s.set (c.index, c.value, c.smooth);
        EXPECT_EQ (s.changeCount, c.expectedChanges) << c.name;
        EXPECT_EQ (s.entries[1].ramping, c.expectRamping) << c.name;
        EXPECT_EQ (s.entries[1].value, c.expectedValue) << c.name;
        EXPECT_EQ (s.entries[1].changed, c.expectedChanges > 0 && c.index == 1) << c.name;
        EXPECT_EQ (s.anyRamping, c.expectRamping) << c.name;
    }
}

TEST (ParameterStackTest, RetargetsAndInterruptionsKeepTheRampListExact)
{
    auto s = makeStack (4, 10);
    s.set (2, 1.0f, true);
    s.set (0, -1.0f, true);
    // The list keeps the order in which the ramps started, not the order of the indices.
    EXPECT_EQ (s.rampingIndices, (std::vector<int32_t> { 2, 0 }));
    EXPECT_EQ (s.kindCounts[2], 1);
    EXPECT_EQ (s.kindCounts[0], 1);

    // The same target again: counted, ramp untouched.
    for (int i = 0; i < 88; ++i)
        s.smoothAll (0);
    const float midway = s.entries[2].value;
    const float increment = s.entries[2].increment;
    s.set (2, 1.0f, true);
    // Both ramps moved in that one tick, yet it counts once: changes are counted per tick, not per
    // entry moved.
    EXPECT_EQ (s.changeCount, 4); // two starts, one tick, one repeat
    EXPECT_EQ (s.entries[2].value, midway);
    EXPECT_EQ (s.entries[2].increment, increment);

    // A plain set ends the ramp at once and leaves the other ramp listed.
    s.set (2, 0.25f, false);
    EXPECT_FALSE (s.entries[2].ramping);
    EXPECT_EQ (s.entries[2].value, 0.25f);
    EXPECT_EQ (s.rampingIndices, std::vector<int32_t> { 0 });

    // A ramp that cannot have a length (no rate) lands at once instead of
    // waiting for ticks that never move it.
    s.entries[3].sampleRate = 0.0f;
    s.set (3, 2.0f, true);
    EXPECT_FALSE (s.entries[3].ramping);
    EXPECT_EQ (s.entries[3].value, 2.0f);
    EXPECT_EQ (s.rampingIndices, std::vector<int32_t> { 0 });

    // Downward ramps land exactly too.
    for (int i = 0; i < 88 * 7; ++i)
        s.smoothAll (0);
    // With the tick run earlier this makes eight ticks for entry 0: six to reach -1, a seventh to
    // leave the list, one to spare.
    EXPECT_EQ (s.entries[0].value, -1.0f);
    EXPECT_FALSE (s.anyRamping);
}

TEST (ParameterStackTest, AddParameterFillsGapsAndClearingWithoutChangesDoesNothing)
{
    KV_ParameterStack s;
    for (int i = 0; i < 103; ++i)
    {
        KV_Parameter p;
        p.index = i;
        s.addParameter (p);
    }
    KV_Parameter late;
    late.index = 120;
    late.name = "late";
    late.changeKind = 2;
    // Index 120 on a stack of 103 creates 17 placeholders, 103 to 119, before the entry itself.
    s.addParameter (late);

    ASSERT_EQ (s.size(), 121);
    for (int i = 103; i < 120; ++i)
    {
        const auto& gap = s.entries[static_cast<size_t> (i)];
        EXPECT_EQ (gap.index, -1);
        EXPECT_TRUE (gap.name.empty());
        EXPECT_EQ (gap.sampleRate, 44100.0f);
        EXPECT_EQ (gap.tickInterval, 64);
        EXPECT_FALSE (gap.changed);
    }
    EXPECT_EQ (s.entries[120].name, "late");
    EXPECT_TRUE (s.entries[120].changed);
    // 103 entries plus the late one; the placeholders are neither counted nor flagged.
    EXPECT_EQ (s.changeCount, 104);
    EXPECT_EQ (s.kindCounts[0], 103);
    EXPECT_EQ (s.kindCounts[2], 1);

    // A negative index is no entry.
    KV_Parameter none;
    none.index = -1;
    s.addParameter (none);
    EXPECT_EQ (s.size(), 121);

    // Flags set without a recorded change survive a clearing.
    s.clearChangeFlags();
    s.entries[5].changed = true;
    s.clearChangeFlags();
    EXPECT_TRUE (s.entries[5].changed);
}

TEST (ParameterStackTest, CopiesAreDeepAndRampWithoutAllocating)
{
    const auto original = makeStack (103, 10);
    KV_ParameterStack copy (original);
    KV_ParameterStack assigned;
    assigned = original;

    copy.entries[7].name = "renamed";
    EXPECT_EQ (original.entries[7].name, "p7");

    // Counting starts after the copies and the renaming, which may allocate. A copied vector need
    // not keep its source's spare capacity, so both ways of copying must leave room for 103
    // ramping indices.
    ScopedAllocationCounter counter;
    for (int i = 0; i < copy.size(); ++i)
    {
        copy.set (i, 1.0f, true);
        assigned.set (i, 1.0f, true);
    }
    EXPECT_EQ (copy.rampingIndices.size(), 103u);
    // 1000 samples hold 11 ticks, more than the seven a 10 ms ramp needs to land and leave the
    // list.
    for (int n = 0; n < 1000; ++n)
    {
        copy.smoothAll (0);
        assigned.smoothAll (0);
    }
    copy.clearChangeFlags();
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_FALSE (copy.anyRamping);
    EXPECT_EQ (assigned.entries[50].value, 1.0f);
}
