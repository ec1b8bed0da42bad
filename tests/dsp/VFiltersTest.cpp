/*
 * Checks FIR kernels, delay lines with running extremes, and fixed-size sample lines against plain
 * scalar references computed in the test itself. Kernel cases compare a result with a simple loop
 * or an exact power-of-two sum, and they pin down how a count is rounded up to whole blocks.
 * Delay-line cases push samples one at a time and compare the extremes with a deque that holds the
 * same history. Sample-line cases start from a fixture with five active elements and look at the
 * element past the count to see that it stays untouched. The last test runs the per-sample calls
 * under an allocation counter.
 */
#include "dsp/vfilters.h"
#include "support/AllocationCounter.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>
#include <vector>

namespace
{
std::vector<double> randoms (size_t n, unsigned seed)
{
    return TestSignals::noiseVector (n, seed);
}

// 2^i on lane 0 and -2^i on lane 1: a sum shows exactly which elements it took.
struct TaggedPairs
{
    alignas (16) S_Sample x[16];
    alignas (16) double h[16];

    TaggedPairs()
    {
        for (int i = 0; i < 16; ++i)
        {
            // Powers of two up to 2^15 and their sums are exact in double, so the pair tests can
            // compare with EXPECT_EQ. With unit coefficients the sum is a bit set of the taps
            // used, and the negated lane 1 shows up swapped or mixed lanes.
            x[i] = S_Sample (std::ldexp (1.0, i), -std::ldexp (1.0, i));
            h[i] = 1.0;
        }
    }

    // Builds the sum expected on lane 0 when each listed tap is taken once: taps 1, 3, 5, 7 and 4
    // give 2 + 8 + 32 + 128 + 16 = 186.
    static double mask (std::initializer_list<int> taps)
    {
        double m = 0;
        for (int t : taps)
            m += std::ldexp (1.0, t);
        return m;
    }
};
} // namespace

//==============================================================================
TEST (FirKernels, DoubleConvolveOfPaddedTapsEqualsThePlainDotProduct)
{
    // 62 taps padded by two zeros to 64, as the half-band filters keep them;
    // what lies beyond must not be read.
    alignas (16) double h[80];
    alignas (16) double x[81];
    const auto taps = randoms (62, 1), samples = randoms (81, 2);
    // The fill has to come before the copy. Afterwards h[64] to h[79] still hold 1000, so a kernel
    // that runs one block too far misses the expected sum by a wide margin. The two zeros matter
    // as well: a count of 62 is rounded up to 64, which takes in h[62] and h[63].
    std::fill (std::begin (h), std::end (h), 1000.0);
    std::copy (taps.begin(), taps.end(), h);
    h[62] = h[63] = 0.0;
    std::copy (samples.begin(), samples.end(), x);

    const auto dot = [&] (const double* xs, int count)
    {
        double s = 0;
        for (int i = 0; i < count; ++i)
            s += h[i] * xs[i];
        return s;
    };
    using K = FirFilterBase<double, double>;
    EXPECT_NEAR (K::fast_convolve (x, h, 62), dot (x, 62), 1e-13);
    EXPECT_NEAR (K::fast_convolve (x + 1, h, 62), dot (x + 1, 62), 1e-13); // unaligned samples
    // All 62 taps are non-zero noise here, so on plain doubles the 02 and 04 kernels have to sum
    // every tap. The pair versions tested further down leave some out.
    EXPECT_NEAR (K::fast_convolve02 (x, h, 62), dot (x, 62), 1e-13);
    EXPECT_NEAR (K::fast_convolve04 (x, h, 62), dot (x, 62), 1e-13);
    EXPECT_NEAR (K::fast_convolve (x, h, 8), dot (x, 8), 1e-14);
    EXPECT_NEAR (K::fast_convolve (x, h, 9), dot (x, 16), 1e-13); // whole blocks of 8
    EXPECT_EQ (K::fast_convolve (x, h, 0), 0.0);
}

TEST (FirKernels, FloatConvolveReadsBlocksOfSixteen)
{
    alignas (16) float h[48];
    // One element longer than h, because the call at x + 1 with count 40 is rounded up to 48 and
    // reads x[1] to x[48].
    alignas (16) float x[49];
    const auto taps = randoms (48, 3), samples = randoms (49, 4);
    std::copy (taps.begin(), taps.end(), h);
    std::copy (samples.begin(), samples.end(), x);
    const auto dot = [&] (const float* xs, int count)
    {
        // Summing in double keeps the reference more exact than the float kernels, so the
        // tolerance of 1e-5 is there for their rounding.
        double s = 0;
        for (int i = 0; i < count; ++i)
            s += static_cast<double> (h[i]) * xs[i];
        return s;
    };
    using K = FirFilterBase<float, float>;
    EXPECT_NEAR (K::fast_convolve (x, h, 16), dot (x, 16), 1e-5);
    EXPECT_NEAR (K::fast_convolve (x, h, 17), dot (x, 32), 1e-5);
    EXPECT_NEAR (K::fast_convolve (x + 1, h, 40), dot (x + 1, 48), 1e-5);
    EXPECT_NEAR (K::fast_convolve02 (x, h, 16), dot (x, 16), 1e-5);
    EXPECT_EQ (K::fast_convolve (x, h, 0), 0.0f);
}

TEST (FirKernels, PairKernelsPickTheirTaps)
{
    TaggedPairs t;
    using K = FirFilterBase<S_Sample, double>;
    // The 02 kernel takes the odd taps plus the one at count / 2, and 04 adds taps 2 and 6 but
    // still leaves out tap 0. With count 0 both return tap 0 instead of zero, unlike
    // fast_convolve, so a caller can't use a zero count to get silence from them.
    const struct
    {
        S_Sample result;
        double expected;
    } cases[] = {
        { K::fast_convolve (t.x, t.h, 8), TaggedPairs::mask ({ 0, 1, 2, 3, 4, 5, 6, 7 }) },
        { K::fast_convolve (t.x, t.h, 5), TaggedPairs::mask ({ 0, 1, 2, 3, 4, 5, 6, 7 }) }, // blocks of 4
        { K::fast_convolve (t.x, t.h, 4), TaggedPairs::mask ({ 0, 1, 2, 3 }) },
        { K::fast_convolve (t.x, t.h, 0), 0.0 },
        { K::fast_convolve02 (t.x, t.h, 8), TaggedPairs::mask ({ 1, 3, 5, 7, 4 }) },
        { K::fast_convolve04 (t.x, t.h, 8), TaggedPairs::mask ({ 1, 2, 3, 5, 6, 7, 4 }) },
        { K::fast_convolve02 (t.x, t.h, 0), TaggedPairs::mask ({ 0 }) },
        { K::fast_convolve04 (t.x, t.h, 0), TaggedPairs::mask ({ 0 }) },
    };
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        EXPECT_EQ (cases[i].result.lane0(), cases[i].expected) << i;
        EXPECT_EQ (cases[i].result.lane1(), -cases[i].expected) << i;
    }

    // The coefficient scales both lanes.
    t.h[2] = 3.0;
    const S_Sample scaled = K::fast_convolve (t.x, t.h, 4);
    // Only tap 2 has a coefficient other than 1, so its 4 counts three times: 1 + 2 + 12 + 8 = 23.
    EXPECT_EQ (scaled.lane0(), 1 + 2 + 3 * 4 + 8);
    EXPECT_EQ (scaled.lane1(), -(1 + 2 + 3 * 4 + 8));
}

TEST (FirKernels, ThreeSetsShareOneSampleWindow)
{
    // Group g: 4 samples, then 12 coefficients, 4 for each set in turn.
    const auto xs = randoms (8, 5), hs = randoms (24, 6);
    // The count is in coefficients, not samples, and a started group is taken whole: 13 gives two
    // groups, the same as 24. For set 2, group 1, j = 3 the product is hs[23] * xs[7].
    const auto expected = [&] (unsigned count, int set)
    {
        double s = 0;
        for (unsigned g = 0; 12 * g < count; ++g)
            for (int j = 0; j < 4; ++j)
                s += hs[12 * g + 4 * static_cast<unsigned> (set) + static_cast<unsigned> (j)] * xs[4 * g + static_cast<unsigned> (j)];
        return s;
    };

    alignas (16) double hd[24];
    alignas (16) float hf[24];
    double xd[9];
    float xf[9];
    alignas (16) S_Sample xp[8];
    F_Sample xq[8];
    for (int i = 0; i < 24; ++i)
    {
        hd[i] = hs[static_cast<size_t> (i)];
        hf[i] = static_cast<float> (hs[static_cast<size_t> (i)]);
    }
    for (int i = 0; i < 8; ++i)
    {
        const double v = xs[static_cast<size_t> (i)];
        xd[i + 1] = v; // unaligned on purpose
        xf[i + 1] = static_cast<float> (v);
        // The second lane gets a different multiple of v, here 2v and below -v, so a kernel that
        // copies one lane to both or swaps them fails.
        xp[i] = S_Sample (v, 2.0 * v);
        xq[i].lane[0] = static_cast<float> (v);
        xq[i].lane[1] = static_cast<float> (-v);
    }

    for (unsigned count : { 12u, 13u, 24u })
    {
        double d[3];
        float f[3];
        S_Sample p[3];
        F_Sample q[3];
        FirFilterBase<double, double>::fast_convolve_p3 (xd + 1, hd, count, d[0], d[1], d[2]);
        FirFilterBase<float, float>::fast_convolve_p3 (xf + 1, hf, count, f[0], f[1], f[2]);
        FirFilterBase<S_Sample, double>::fast_convolve_p3 (xp, hd, count, p[0], p[1], p[2]);
        FirFilterBase<F_Sample, float>::fast_convolve_p3 (xq, hf, count, q[0], q[1], q[2]);
        for (int set = 0; set < 3; ++set)
        {
            const double e = expected (count, set);
            EXPECT_NEAR (d[set], e, 1e-14) << count << " " << set;
            EXPECT_NEAR (f[set], e, 1e-5) << count << " " << set;
            EXPECT_NEAR (p[set].lane0(), e, 1e-14);
            EXPECT_NEAR (p[set].lane1(), 2.0 * e, 1e-14);
            EXPECT_NEAR (q[set][0], e, 1e-5);
            EXPECT_NEAR (q[set][1], -e, 1e-5);
        }
    }

    // The outputs start at 1 to show that a zero count still writes them: all three must be set to
    // 0, not left as they were.
    double d1 = 1, d2 = 1, d3 = 1;
    FirFilterBase<double, double>::fast_convolve_p3 (xd + 1, hd, 0, d1, d2, d3);
    EXPECT_EQ (d1 + d2 + d3, 0.0);
}

//==============================================================================
TEST (DelayLines, ReturnTheSampleFromLengthPushesAgo)
{
    DelayLineMaxBase<double> maxLine (3);
    DelayLineMinBase<double> minLine (3);
    DelayLineBase<double> plain (3);
    // The line starts out full of zeros, so pushes 1 to 3 return 0 and push 4 returns the 1 pushed
    // three calls earlier.
    for (int i = 1; i <= 10; ++i)
    {
        const double expected = i > 3 ? i - 3 : 0.0;
        EXPECT_EQ (maxLine.pushSample (i, false), expected);
        EXPECT_EQ (minLine.pushSample (i, false), expected);
        EXPECT_EQ (plain.pushSample (i), expected);
    }

    // Length 0 passes every sample through, on every kind of line.
    DelayLineMaxBase<double> maxZero (0);
    DelayLineMinBase<double> minZero (0);
    DelayLineMinBase<S_Sample> pairZero (0);
    EXPECT_EQ (maxZero.pushSample (4.5, false), 4.5);
    EXPECT_EQ (minZero.pushSample (4.5, false), 4.5);
    EXPECT_EQ (pairZero.pushSample (S_Sample (1, 2), false), S_Sample (1, 2));
    // A line of length 0 holds nothing, so its extremes stay 0 although 4.5 has just passed
    // through.
    EXPECT_EQ (maxZero.getMax(), 0.0);
    EXPECT_EQ (minZero.getMin(), 0.0);
}

TEST (DelayLines, RunningExtremesMatchTheLastPushes)
{
    // 13 is not a whole number of blocks: the padding of the last block must
    // never win.
    for (int length : { 1, 8, 13, 40 })
    {
        DelayLineMaxBase<double> maxLine (length);
        DelayLineMinBase<S_Sample> minPairs (length);
        // What each line holds: zeros at first. The pushed values keep clear
        // of 0, so the zeros win until they have left the line.
        std::deque<double> below (static_cast<size_t> (length), 0.0), above0 (below), above1 (below);
        for (double v : randoms (200, 7))
        {
            // Values below 0 for the maximum and above 0 for the minimum make zero padding
            // visible: once the initial zeros have left, a padded 0 would beat every real value.
            maxLine.pushSample (v - 2.0, false);
            // The lanes move in opposite directions, so their minima usually come from different
            // pushes. Each lane needs its own minimum; picking one element for both would fail.
            minPairs.pushSample (S_Sample (v + 2.0, -v + 2.0), false);
            // The pairs hold pointers, so the loop changes the deques themselves. One push and one
            // pop keep each at the length of the line.
            for (auto [line, value] : { std::pair { &below, v - 2.0 }, { &above0, v + 2.0 }, { &above1, -v + 2.0 } })
            {
                line->push_back (value);
                line->pop_front();
            }
            // ASSERT ends the test at the first mismatch, since one wrong block would otherwise be
            // reported again on many of the 200 pushes.
            ASSERT_EQ (maxLine.getMax(), *std::max_element (below.begin(), below.end())) << length;
            ASSERT_EQ (maxLine.getMax(), static_cast<const DelayLineBase<double>&> (maxLine).getMax()) << length;
            const S_Sample m = minPairs.getMin();
            ASSERT_EQ (m.lane0(), *std::min_element (above0.begin(), above0.end())) << length;
            ASSERT_EQ (m.lane1(), *std::min_element (above1.begin(), above1.end())) << length;
        }
    }
}

TEST (DelayLines, SkippedBlockUpdatesWaitForARefresh)
{
    DelayLineMaxBase<double> line (16);
    // Passing true stores the sample but leaves the block extremes stale, so getMax still gives 0
    // although 5 is in the line. Code that pushes this way has to call updateAllBlocks before it
    // reads an extreme.
    line.pushSample (5.0, true);
    EXPECT_EQ (line.getMax(), 0.0);
    line.updateAllBlocks();
    EXPECT_EQ (line.getMax(), 5.0);

    alignas (16) double block[8] = { 3, -1, 7, 2, -9, 4, 0, 1 };
    double hi = 0, lo = 0;
    LongDelayLineMaxBase<double>::getMaxPad (block, &hi);
    LongDelayLineMinBase<double>::getMinPad (block, &lo);
    EXPECT_EQ (hi, 7.0);
    EXPECT_EQ (lo, -9.0);
}

//==============================================================================
class SampleLines : public testing::Test
{
protected:
    SampleLineBase<S_Sample, 32> pairs;
    SampleLineBase<double, 32> mono;

    void SetUp() override
    {
        // A count of 5 is well below the capacity and odd, so a loop that works in twos and
        // overshoots would change index 5, which several tests check.
        pairs.count = 5;
        mono.count = 5;
        for (int i = 0; i < 33; ++i)
        {
            // The lanes differ in slope and offset, which gives each element both a mid and a side
            // part: index 2 is (3, -2), with mid 0.5 and side 2.5.
            pairs.samples[i] = S_Sample (i + 1.0, 0.5 * i - 3.0);
            mono.samples[i] = i + 1.0;
        }
    }
};

TEST_F (SampleLines, MidSideBoost)
{
    const auto original = pairs;
    pairs.boostMS (S_Sample (1.0, 1.0));
    for (int i = 0; i < 33; ++i)
        ASSERT_EQ (pairs.samples[i], original.samples[i]);

    pairs.boostMS (S_Sample (2.0, 2.0));
    EXPECT_EQ (pairs.samples[4], original.samples[4] * 2.0);
    EXPECT_EQ (pairs.samples[5], original.samples[5]); // beyond count

    // boostMS works in place, so the line is restored before each new gain pair; otherwise the
    // gains would multiply up.
    pairs = original;
    pairs.boostMS (S_Sample (1.0, 0.0)); // side removed: the mid on both lanes
    for (int i = 0; i < 5; ++i)
    {
        const double mid = (original.samples[i].lane0() + original.samples[i].lane1()) * 0.5;
        EXPECT_EQ (pairs.samples[i], S_Sample (mid, mid)) << i;
    }

    pairs = original;
    pairs.boostMS (S_Sample (2.0, 0.5));
    // With l = 3 and r = -2 the mid becomes 0.5 * 2 = 1 and the side 2.5 * 0.5 = 1.25, so the
    // result is (2.25, -0.25).
    const double l = original.samples[2].lane0(), r = original.samples[2].lane1();
    const double m = (l + r) * 0.5 * 2.0, s = (l - r) * 0.5 * 0.5;
    EXPECT_EQ (pairs.samples[2], S_Sample (m + s, m - s));

    mono.boostMS (3.0);
    EXPECT_EQ (mono.samples[4], 15.0);
}

TEST_F (SampleLines, DivisionAndLaneScaling)
{
    // By a double: multiplication by the reciprocal.
    const auto pairCopy = pairs;
    pairs /= 3.0;
    // The expected value is written as a product because x * (1.0 / 3.0) can differ from x / 3.0
    // in the last bit, and EXPECT_EQ allows no difference.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (pairs.samples[i], pairCopy.samples[i] * (1.0 / 3.0));

    // By a pair: a true division per lane on a pair line...
    pairs = pairCopy;
    pairs /= S_Sample (3.0, 7.0);
    EXPECT_EQ (pairs.samples[3], pairCopy.samples[3] / S_Sample (3.0, 7.0));
    pairs = pairCopy * S_Sample (2.0, -1.0);
    EXPECT_EQ (pairs.samples[3], S_Sample (pairCopy.samples[3].lane0() * 2.0, -pairCopy.samples[3].lane1()));

    // ...and the mean of its lanes on a mono line.
    mono *= S_Sample (1.0, 3.0);
    EXPECT_EQ (mono.samples[4], 10.0);
    mono /= S_Sample (1.0, 3.0);
    EXPECT_EQ (mono.samples[4], 5.0);
    EXPECT_EQ (mono.samples[5], 6.0);
}

TEST_F (SampleLines, ElementWiseOperationsStopAtCount)
{
    auto other = mono;
    // The right operand has the larger count, yet the result keeps 5: elements from index 5 on are
    // those of the left operand, not sums.
    other.count = 9;
    const auto sum = mono + other, difference = mono - other, product = mono * other;
    EXPECT_EQ (sum.count, 5);
    EXPECT_EQ (sum.samples[4], 10.0);
    EXPECT_EQ (sum.samples[5], 6.0);
    EXPECT_EQ (difference.samples[2], 0.0);
    EXPECT_EQ (product.samples[3], 16.0);
    EXPECT_EQ ((mono / 2.0).samples[1], 1.0);
    EXPECT_EQ ((mono * 2.0).samples[1], 4.0);

    auto shifted = pairs;
    shifted += 1.0;
    EXPECT_EQ (shifted.samples[0], pairs.samples[0] + S_Sample (1.0));
    EXPECT_EQ (shifted.samples[5], pairs.samples[5]);

    alignas (16) S_Sample target[6];
    pairs.accumulate (target);
    // The second call shows that accumulate adds to the target instead of overwriting it. This
    // relies on default-constructed samples being zero, as does the check that target[5], beyond
    // the count, was not written.
    pairs.accumulate (target);
    EXPECT_EQ (target[4], pairs.samples[4] * 2.0);
    EXPECT_EQ (target[5], S_Sample());
}

//==============================================================================
TEST (VFiltersRealtime, PerSampleCallsAllocateNothing)
{
    alignas (16) double h[64] = {};
    alignas (16) double x[64] = {};
    alignas (16) S_Sample xp[64];
    // A length of 37 leaves the last block of 8 partly filled, so the padded case is covered here
    // too.
    DelayLineMaxBase<double> maxLine (37);
    DelayLineMinBase<S_Sample> minLine (37);
    SampleLineBase<S_Sample, 32> line;
    line.count = 32;

    double sink = 0;
    // Created after the lines, so that memory taken while constructing them is not counted and
    // only the loop is measured.
    ScopedAllocationCounter counter;
    for (int i = 0; i < 1000; ++i)
    {
        x[i % 64] = i;
        sink += FirFilterBase<double, double>::fast_convolve (x, h, 62);
        sink += FirFilterBase<S_Sample, double>::fast_convolve02 (xp, h, 62).lane0();
        maxLine.pushSample (i, false);
        minLine.pushSample (S_Sample (i, -i), false);
        sink += maxLine.getMax() + minLine.getMin().lane1();
        line *= 0.5;
        line.boostMS (S_Sample (1.0, 0.5));
    }
    EXPECT_EQ (counter.count(), 0u);
    // Reading sink keeps the kernel and extreme results in use, so the compiler can't drop the
    // calls being measured.
    EXPECT_TRUE (std::isfinite (sink));
}
