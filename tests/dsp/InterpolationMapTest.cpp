/*
 * Tests a piecewise-linear map from x to y that remembers the interval of its last lookup. Results
 * are compared with hand-worked numbers and with a cache-free reference that walks the nodes from
 * the left. Fixture tests begin with the same four nodes, and successive lookups on one map carry
 * its cached interval along, so the order of calls is part of what is tested. Further tests cover
 * maps of other sizes, columns too short to interpolate, and allocations during lookups.
 */
#include "dsp/KV_InterpolationMap.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
class InterpolationMapTest : public testing::Test
{
protected:
    void SetUp() override { map.setMapping ({ 0, 1, 2, 4 }, { 0, 10, 20, 0 }); }

    KV_InterpolationMap map;
};

// Piecewise-linear value through the nodes, computed without any cache.
double reference (const arma::vec& x, const arma::vec& y, double v)
{
    arma::uword k = 0;
    // Stops at the last segment at the latest, so values beyond either end extend the outer
    // segments. Writing k + 2 avoids an unsigned subtraction; at least two nodes are required.
    while (k + 2 < x.n_elem && v > x (k + 1))
        ++k;
    return y (k) + (y (k + 1) - y (k)) / (x (k + 1) - x (k)) * (v - x (k));
}
} // namespace

TEST_F (InterpolationMapTest, ClampsOrExtrapolatesBeyondTheEnds)
{
    struct Case
    {
        double value;
        bool extrapolate;
        double expected;
    };
    // The nodes give slopes 10, 10 and -10. For 3.0 that is 20 - 10 * (3 - 2) = 10; 5.0 clamps to
    // the last y, 0, or extrapolates to 20 - 10 * 3 = -10.
    const Case cases[] = {
        { 3.0, false, 10.0 }, { 1.0, false, 10.0 }, { 0.5, true, 5.0 },   { 4.0, false, 0.0 },
        { -1.0, false, 0.0 }, { -1.0, true, -10.0 }, { -2.0, false, 0.0 }, // twice below the first node
        { 5.0, false, 0.0 },  { 5.0, true, -10.0 },  { 0.0, false, 0.0 },  { 2.0, true, 20.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (map.process (c.value, c.extrapolate), c.expected)
            << c.value << (c.extrapolate ? " extrapolated" : " clamped");

    EXPECT_TRUE (std::isnan (map.process (std::numeric_limits<double>::quiet_NaN(), false)));
    EXPECT_TRUE (std::isnan (map.process (std::numeric_limits<double>::quiet_NaN(), true)));
}

TEST_F (InterpolationMapTest, CacheFollowsTheLookupsWithoutChangingResults)
{
    for (int pass = 0; pass < 2; ++pass)
    {
        // 3.5 lies between nodes 2 and 4, which is interval 2: 20 - 10 * 1.5 = 5.
        EXPECT_DOUBLE_EQ (map.process (3.5, false), 5.0);
        EXPECT_EQ (map.getLastInterval(), 2u);
        EXPECT_DOUBLE_EQ (map.process (0.2, false), 2.0);
        EXPECT_EQ (map.getLastInterval(), 0u);
        EXPECT_DOUBLE_EQ (map.process (1.5, false), 15.0);
        EXPECT_EQ (map.getLastInterval(), 1u);

        map.setMapping (map.getX(), map.getY()); // same columns again: only the cache is reset
        EXPECT_EQ (map.getLastInterval(), 0u);
        EXPECT_EQ (map.getX().n_elem, 4u);
    }

    // Walking a dense curve up and down gives the cache-free values.
    const arma::vec up = arma::linspace (-1.0, 5.0, 97);
    const arma::vec down = arma::flipud (up);
    for (const auto* values : { &up, &down })
    {
        // The curve runs past both ends of the nodes, so extrapolation must be on to match
        // reference().
        const arma::vec mapped = map.processVector (*values, true);
        ASSERT_EQ (mapped.n_elem, values->n_elem);
        for (arma::uword i = 0; i < values->n_elem; ++i)
            EXPECT_NEAR (mapped (i), reference (map.getX(), map.getY(), (*values) (i)), 1e-12) << (*values) (i);
    }
    EXPECT_TRUE (map.processVector (arma::vec(), false).is_empty());
}

TEST (InterpolationMapLookupTest, TwoNodesAndLargeMaps)
{
    KV_InterpolationMap two;
    two.setMapping ({ -1.0, 1.0 }, { 0.0, 1.0 });
    for (const double v : { -5.0, -1.0, 0.0, 1.0, 7.0 })
    {
        EXPECT_EQ (two.findInterval (v), 0u);
        EXPECT_DOUBLE_EQ (two.process (v, true), (v + 1.0) / 2.0);
    }

    // 65 uneven nodes switch to the binary search; it must find the same
    // intervals as the linear walk does on the first 64 of them.
    arma::vec x (65);
    arma::vec y (65);
    for (arma::uword i = 0; i < x.n_elem; ++i)
    {
        x (i) = std::pow (static_cast<double> (i), 1.5);
        y (i) = std::sin (static_cast<double> (i) * 0.7) * 10.0;
    }
    KV_InterpolationMap large;
    large.setMapping (x, y);
    KV_InterpolationMap walked;
    walked.setMapping (x.head (64), y.head (64));

    // The nodes themselves are appended to the grid, which also reaches beyond the last one at
    // 64^1.5 = 512.
    for (const double v : arma::vec (arma::join_cols (arma::linspace (-10.0, 530.0, 1500), x)))
    {
        EXPECT_NEAR (large.process (v, true), reference (x, y, v), 1e-9) << v;
        const bool onNode = arma::any (x == v); // may take either neighbouring interval
        // The highest interval of walked is 62, while large also has 63, so indices are compared
        // only below x(62), where both maps share their nodes.
        if (v < x (62) && ! onNode)
        {
            EXPECT_EQ (large.findIntervalBinary (v), walked.findInterval (v)) << v;
        }
    }

    // A value on an inner node may take either neighbouring interval: same value.
    for (arma::uword i = 1; i + 1 < x.n_elem; ++i)
        EXPECT_NEAR (large.process (x (i), false), y (i), 1e-12);
}

TEST (InterpolationMapLookupTest, TooFewNodesStopWithAnError)
{
    KV_InterpolationMap empty;
    EXPECT_THROW (empty.process (1.0, false), std::logic_error);

    KV_InterpolationMap one;
    one.setMapping ({ 1.0 }, { 2.0 });
    EXPECT_THROW (one.process (1.0, false), std::logic_error);

    KV_InterpolationMap shortY;
    // Unequal lengths are accepted here; the error comes only once a lookup needs the missing
    // third y.
    shortY.setMapping ({ 0, 1, 2 }, { 0, 1 });
    EXPECT_DOUBLE_EQ (shortY.process (0.5, false), 0.5);
    EXPECT_THROW (shortY.process (1.5, false), std::logic_error);
}

TEST_F (InterpolationMapTest, ProcessAllocatesNothing)
{
    arma::vec x = arma::linspace (-60.0, 6.0, 11);
    arma::vec y = arma::square (arma::linspace (0.0, 1.0, 11));
    map.setMapping (x, y);

    double sum = 0.0;
    // Declared after the vectors and the mapping are set up, so that their allocations are not
    // counted.
    ScopedAllocationCounter counter;
    for (int i = 0; i <= 1000; ++i)
        sum += map.process (-70.0 + 0.08 * i, false);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_GT (sum, 0.0);
}
