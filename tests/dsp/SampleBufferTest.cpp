#include "dsp/KV_SampleBuffer.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Frame n of a test stream: distinct values per channel and sample.
std::vector<double> frameOf (int n)
{
    return { static_cast<double> (n) + 1.0, -static_cast<double> (n) - 1.0 };
}
} // namespace

TEST (SampleBufferTest, DelayLineOfTheLatency)
{
    // The processor's dry delay at 44.1 kHz: latency 4096, ring of 8192 frames.
    KV_SampleBuffer buffer;
    buffer.setSize (8192, 2);
    buffer.setDelay (4096);
    buffer.flush();
    EXPECT_TRUE (buffer.isPowerOfTwo());

    std::vector<double> frame (2);
    int mismatches = 0;

    ScopedAllocationCounter counter;
    for (int n = 0; n < 3 * 8192; ++n)
    {
        frame[0] = static_cast<double> (n) + 1.0;
        frame[1] = -static_cast<double> (n) - 1.0;
        buffer.addValue (frame);
        const auto& out = buffer.getDelayedSample();

        const double expected = n < 4096 ? 0.0 : static_cast<double> (n - 4096) + 1.0;
        if (out[0] != expected || out[1] != -expected)
            ++mismatches;
    }
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_EQ (mismatches, 0);
}

TEST (SampleBufferTest, ReadPositionsOnMaskAndRemainderRings)
{
    // 4096 wraps by mask, 3000 and 5 by remainder; every read must name the
    // same frame of the history either way.
    for (const int length : { 4096, 3000, 8, 5 })
    {
        KV_SampleBuffer buffer;
        buffer.setSize (length, 2);
        buffer.flush();
        EXPECT_EQ (buffer.isPowerOfTwo(), (length & (length - 1)) == 0);

        const int written = 2 * length + 3;
        for (int n = 0; n < written; ++n)
            buffer.addValue (frameOf (n));
        const int newest = written - 1;

        for (const int d : { 0, 1, length / 2, length - 1 })
            EXPECT_EQ (buffer.getDelayedSample (d), frameOf (newest - d)) << "length " << length << ", delay " << d;

        EXPECT_EQ (buffer.getRelSample (0.0f), frameOf (newest)) << "length " << length;
        EXPECT_EQ (buffer.getRelSample (1.0f), frameOf (newest - (length - 1))) << "length " << length;
        EXPECT_EQ (buffer.getRelSample (0.5f), frameOf (newest - static_cast<int> ((length - 1) * 0.5f + 0.5f)))
            << "length " << length;

        // Outside the ring: the nearest end instead of an arbitrary frame.
        EXPECT_EQ (buffer.getDelayedSample (-4), frameOf (newest)) << "length " << length;
        EXPECT_EQ (buffer.getDelayedSample (length + 100), frameOf (newest - (length - 1))) << "length " << length;
        EXPECT_EQ (buffer.getRelSample (-1.0f), frameOf (newest)) << "length " << length;
        EXPECT_EQ (buffer.getRelSample (3.0f), frameOf (newest - (length - 1))) << "length " << length;
    }
}

TEST (SampleBufferTest, SingleFrameRingReturnsTheFrameJustAdded)
{
    // A latency of 0 gives a ring of one frame; lengths below 1 act the same.
    for (const int length : { 1, 0, -3 })
    {
        KV_SampleBuffer buffer;
        buffer.setSize (length, 2);
        buffer.setDelay (0);
        buffer.flush();
        for (int n = 0; n < 5; ++n)
        {
            buffer.addValue (frameOf (n));
            EXPECT_EQ (buffer.getDelayedSample(), frameOf (n)) << "length " << length;
            EXPECT_EQ (buffer.getRelSample (1.0f), frameOf (n)) << "length " << length;
            EXPECT_EQ (buffer.getWriteIndex(), 0);
        }
    }
}

TEST (SampleBufferTest, FlushShortFramesAndResizing)
{
    KV_SampleBuffer buffer;
    buffer.setSize (16, 3);
    buffer.setDelay (5);
    buffer.flush (0.5);
    for (int n = 0; n < 5; ++n)
    {
        buffer.addValue ({ 1.0, 2.0, 3.0 });
        EXPECT_EQ (buffer.getDelayedSample(), (std::vector<double> { 0.5, 0.5, 0.5 }));
    }
    buffer.addValue ({ 1.0, 2.0, 3.0 });
    EXPECT_EQ (buffer.getDelayedSample(), (std::vector<double> { 1.0, 2.0, 3.0 }));

    // A frame with fewer values than channels: the missing channels are 0.
    buffer.addValue ({ 7.0 });
    EXPECT_EQ (buffer.getDelayedSample (0), (std::vector<double> { 7.0, 0.0, 0.0 }));

    // setSize to another channel count and back to zeros after flush.
    buffer.setSize (4, 1);
    buffer.flush();
    EXPECT_EQ (buffer.getNumChannels(), 1);
    EXPECT_EQ (buffer.getDelayedSample (3), (std::vector<double> { 0.0 }));
    buffer.addValue ({ 9.0, 8.0 });
    EXPECT_EQ (buffer.getDelayedSample (0), (std::vector<double> { 9.0 }));
}
