/*
 * Builds cubic curves through given points and checks their values, overshoot, precision, tangent
 * rules and memory use, then checks an index sort on its own. The tests that compare values go
 * through makeCurve, which sets the end factor, adds points in non-descending x and calls finish()
 * before the curve is read. The tangent and allocation tests follow that order by hand, because
 * they also set options, read segments or reuse storage. The typed tests run once for double and
 * once for float.
 */
#include "engine/HermiteCubicCurve.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace
{
template <typename T>
HermiteCubicCurve<T> makeCurve (const std::vector<std::pair<double, double>>& points, T endScale = 0)
{
    HermiteCubicCurve<T> curve;
    curve.endTangentScale = endScale;
    for (const auto& [x, y] : points)
        curve.addPoint (static_cast<T> (x), static_cast<T> (y));
    curve.finish();
    return curve;
}

// Tolerances: the float instance stores its coefficients in single precision.
template <typename T>
double tolerance()
{
    // The caller multiplies this by the expected value's size when that exceeds 1, so a float
    // sample near 10 may be off by 2e-4.
    return std::is_same_v<T, float> ? 2e-5 : 1e-12;
}

// The cubic between two flat ends, for u from 0 to 1: u = 0.25 gives 0.0625 * 2.5 = 0.15625.
double smoothStep (double u)
{
    return u * u * (3.0 - 2.0 * u);
}
} // namespace

template <typename T>
class HermiteCubicCurveElementTest : public ::testing::Test
{
};

using ElementTypes = ::testing::Types<double, float>;
TYPED_TEST_SUITE (HermiteCubicCurveElementTest, ElementTypes);

TYPED_TEST (HermiteCubicCurveElementTest, WorkedExamples)
{
    using T = TypeParam;
    const double tol = tolerance<T>();

    struct Sample
    {
        double x, y;
    };
    struct Case
    {
        const char* name;
        std::vector<std::pair<double, double>> points;
        double endScale;
        std::vector<Sample> samples;
    };
    // Outside the points the curve holds the nearest end value, so x = -3 and x = 5 give 0 in the
    // first case. At a repeated x the first point's value holds at x itself: 1 gives 2, 1.5 gives
    // 5. In the last case the limited tangent times the width 100 is t = 300/9800, about 0.0306;
    // the first segment is then (t - 2)u^3 + (3 - t)u^2, which at u = 0.5 gives about 0.4962.
    const Case cases[] = {
        { "an extremum is flat and the curve stays below it", { { 0, 0 }, { 1, 1 }, { 2, 0 } }, 0,
          { { 1, 1 }, { 0.5, 0.5 }, { 1.5, 0.5 }, { 0.25, smoothStep (0.25) }, { -3, 0 }, { 5, 0 } } },
        { "a straight run has secant tangents inside, flat ends", { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 } }, 0,
          { { 1.5, 1.5 }, { 0, 0 }, { 3, 3 } } },
        { "with end factor 1 the same points give the straight line", { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 } }, 1,
          { { 0.25, 0.25 }, { 1.5, 1.5 }, { 2.75, 2.75 } } },
        { "two points: a smooth step", { { 0, 0 }, { 10, 5 } }, 0,
          { { 5, 2.5 }, { 2.5, 5 * smoothStep (0.25) }, { -1, 0 }, { 11, 5 } } },
        { "one point: constant", { { 1000, 0.7 } }, 0, { { 10, 0.7 }, { 1000, 0.7 }, { 20000, 0.7 } } },
        { "same x: two constant runs meeting with a jump", { { 1, 2 }, { 1, 5 } }, 0,
          { { 0.5, 2 }, { 1, 2 }, { 1.5, 5 } } },
        { "an extremum on linear frequency", { { 100, 0 }, { 1000, 10 }, { 10000, 0 } }, 0,
          { { 550, 5 }, { 1000, 10 }, { 5500, 5 }, { 100 + 0.3 * 900, 10 * smoothStep (0.3) } } },
        // The middle tangent, the mean of 1/100 and 1/9800, is limited to three
        // times the smaller secant, 3/9800: the first segment rises without overshoot.
        { "the tangent limit", { { 100, 0 }, { 200, 1 }, { 10000, 2 } }, 0,
          { { 150, (-2.0 + 300.0 / 9800.0) / 8.0 + (3.0 - 300.0 / 9800.0) / 4.0 }, { 200, 1 }, { 20000, 2 } } },
    };

    for (const auto& c : cases)
    {
        const auto curve = makeCurve<T> (c.points, static_cast<T> (c.endScale));
        for (const auto& s : c.samples)
            EXPECT_NEAR (curve.at (static_cast<T> (s.x)), s.y, tol * std::max (1.0, std::abs (s.y)))
                << c.name << ", x = " << s.x;
    }
}

TYPED_TEST (HermiteCubicCurveElementTest, StaysBetweenNeighbouringPoints)
{
    using T = TypeParam;
    // Uneven on purpose: a drop from 9 to 0 within 10 units sits beside wide segments, where an
    // unlimited tangent would overshoot, and the last two points form a plateau.
    const std::vector<std::pair<double, double>> points { { 20, 3 }, { 90, 3.2 }, { 300, 9 }, { 310, 0 },
                                                          { 2000, 0.5 }, { 2500, 7 }, { 15000, 7 } };
    const auto curve = makeCurve<T> (points);
    for (size_t i = 0; i + 1 < points.size(); ++i)
    {
        const auto [x0, y0] = points[i];
        const auto [x1, y1] = points[i + 1];
        const double lo = std::min (y0, y1), hi = std::max (y0, y1);
        for (int s = 0; s <= 200; ++s)
        {
            const double x = x0 + (x1 - x0) * s / 200.0;
            const double y = curve.at (static_cast<T> (x));
            // On the plateau lo equals hi, so without the slack a rounding error in the last digit
            // would fail the test.
            EXPECT_GE (y, lo - 1e-5) << "x = " << x;
            EXPECT_LE (y, hi + 1e-5) << "x = " << x;
        }
    }
}

TEST (HermiteCubicCurveTest, FloatAndDoubleGiveTheSameCurve)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> value (0.0, 10.0);
    for (int trial = 0; trial < 20; ++trial)
    {
        // Up to 12 points on a log-spaced frequency axis, as the Depth curve has.
        std::vector<std::pair<double, double>> points;
        double f = 20.0;
        // Gives 2 to 12 points. Each frequency is at least 1.5 times the one before, so rounding
        // to whole numbers can't make two of them equal or swap them.
        for (int i = 0; i < 2 + trial % 11; ++i)
        {
            f *= 1.5 + value (rng) / 5.0;
            points.emplace_back (std::round (f), std::round (value (rng) * 10.0) / 10.0);
        }
        const auto d = makeCurve<double> (points);
        const auto s = makeCurve<float> (points);
        for (double x = 10.0; x < 25000.0; x *= 1.01)
        {
            // Both curves are read at the same rounded x. Otherwise a steep segment would turn the
            // rounding of x into a difference in y that has nothing to do with the coefficients.
            const auto xf = static_cast<float> (x);
            EXPECT_NEAR (s.at (xf), d.at (static_cast<double> (xf)), 1e-4) << "trial " << trial << ", x = " << x;
        }
    }
}

TEST (HermiteCubicCurveTest, TangentModesForInteriorPoints)
{
    // y = x^2 at uneven spacing: the parabola rule gives the true slope 2 at
    // x = 1, the secant mean 2.5 (both within three times the secants).
    const std::vector<std::pair<double, double>> points { { 0, 0 }, { 1, 1 }, { 3, 9 } };
    struct Case
    {
        int mode;
        double tangent;
    };
    // The secants are 1 and 4 over widths 1 and 2. Mode 0 weights each by the other's width, (2 *
    // 1 + 1 * 4) / 3 = 2; mode 1 uses weights 8 and 1 instead, giving 12/9. The limit, three times
    // the smaller secant, is 3, so it alters none of these.
    for (const auto c : { Case { 0, 2.0 }, Case { 3, 2.5 }, Case { 7, 2.5 }, Case { 1, (1 * 4.0 + 8 * 1.0) / 9.0 } })
    {
        HermiteCubicCurve<double> curve;
        curve.tangentMode = c.mode;
        for (const auto& [x, y] : points)
            curve.addPoint (x, y);
        curve.finish();
        ASSERT_EQ (curve.segments.size(), 2u);
        // The second segment starts at x = 1 with width 2: c1 = tangent * width.
        EXPECT_DOUBLE_EQ (curve.segments[1].c1, c.tangent * 2.0) << "mode " << c.mode;
    }

    // Without the monotone option a secant mean may exceed three times a secant.
    HermiteCubicCurve<double> free;
    // With the limit on, the middle tangent could be at most 3 * 0.01 = 0.03; here the full mean
    // of 5 must survive. The width is 1, so c1 equals the tangent.
    free.monotone = false;
    for (const auto& [x, y] : std::vector<std::pair<double, double>> { { 0, 0 }, { 1, 0.01 }, { 2, 10 } })
        free.addPoint (x, y);
    free.finish();
    EXPECT_DOUBLE_EQ (free.segments[1].c1, (0.01 + 9.99) / 2.0);
}

TEST (HermiteCubicCurveTest, RebuildingAndCopiesAllocateNothingOnceReserved)
{
    HermiteCubicCurve<double> curve;
    curve.reserve (12);
    const HermiteCubicCurve<double> copy (curve);
    HermiteCubicCurve<double> assigned;
    // Copying a vector need not carry over its spare capacity, so the copies are tested as well as
    // the reserved curve: each must take 12 points without growing.
    assigned = curve;

    // Starts only after reserving and copying, which may allocate.
    ScopedAllocationCounter counter;
    for (auto* c : { &curve, const_cast<HermiteCubicCurve<double>*> (&copy), &assigned })
    {
        c->clear();
        for (int i = 0; i < 12; ++i)
            c->addPoint (100.0 * (i + 1), i % 3);
        c->finish();
    }
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_EQ (assigned.segments.size(), 11u);
}

TEST (SortIndexesTest, StableAscendingInPlace)
{
    // The repeated 20, 100 and 300 show stability: equal values keep their index order, so 20
    // yields 3 before 6. The order vector already has its final size, leaving the sort no reason
    // to allocate.
    const std::vector<float> values { 300.0f, 100.0f, 300.0f, 20.0f, 100.0f, 20000.0f, 20.0f };
    std::vector<int> order (values.size(), 0);

    ScopedAllocationCounter counter;
    KV_sortIndexes (values, order);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_EQ (order, (std::vector<int> { 3, 6, 1, 4, 0, 2, 5 }));

    // The result takes its size from the values, so old indices must not survive an empty input.
    std::vector<int> empty { 4, 5 };
    KV_sortIndexes (std::vector<float>(), empty);
    EXPECT_TRUE (empty.empty());
}
