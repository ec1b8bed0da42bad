#include "dsp/KV_Hermite_Interpolation.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
std::vector<double> toVector (const arma::vec& v)
{
    return std::vector<double> (v.begin(), v.end());
}

void expectNear (const arma::vec& actual, const std::vector<double>& expected, double tolerance, const std::string& what)
{
    ASSERT_EQ (actual.n_elem, expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (actual (i), expected[i], tolerance) << what << ", element " << i;
}

arma::vec interpolate (const arma::vec& x, const arma::vec& y, const arma::vec& xi, bool useLog = false, bool useDb = false)
{
    KV_Hermite_Interpolation h;
    h.init (x, xi, useLog, useDb);
    arma::vec out;
    h.calc (y, out);
    return out;
}
} // namespace

TEST (HermiteInterpolationTest, LinearModeCases)
{
    struct Case
    {
        std::string name;
        arma::vec x, y, xi;
        std::vector<double> expected;
        std::vector<double> tangents; // empty: not checked
    };
    const Case cases[] = {
        { "local extrema get tangent 0", { 0, 1, 2, 3, 4 }, { 1, 2, 1.5, 3, 2.5 }, { 0.5, 1.5, 2.5, 3.5 },
          { 1.75, 1.75, 2.25, 2.875 }, { 2, 0, 0, 0, -1 } },
        { "a straight line is reproduced inside and outside", { 0, 1, 2, 3 }, { 0, 1, 2, 3 }, { -1, -0.5, 0.5, 3.5, 4 },
          { -1, -0.5, 0.5, 3.5, 4 }, { 1, 1, 1, 1 } },
        { "outside the range the end cubic continues", { 0, 1, 2, 3 }, { 0, 1, 4, 9 }, { -1, 3.5, 4 },
          { 0, 12.4375, 16.5 }, { 0.5, 1.5, 3.75, 6.25 } },
        { "two points give the curve 2t - t^2", { 0, 1 }, { 0, 1 }, { 0.25, 0.5, 1.5, -0.5 },
          { 0.4375, 0.75, 0.75, -1.25 }, { 2, 0 } },
        { "flat segments stay flat around a step", { 0, 1, 2, 3 }, { 0, 0, 1, 1 }, { 0.5, 1.5, 2.5 },
          { 0, 0.5, 1 }, { 0, 0, 0, 0 } },
        { "targets on source positions give the source values", { 0, 1, 2.5, 4 }, { 3, -1, 2, 7 }, { 0, 1, 2.5, 4 },
          { 3, -1, 2, 7 }, {} },
    };

    for (const auto& c : cases)
    {
        KV_Hermite_Interpolation h;
        h.init (c.x, c.xi, false, false);
        arma::vec out;
        h.calc (c.y, out);
        expectNear (out, c.expected, 1e-12, c.name);
        EXPECT_EQ (toVector (h.getYi()), toVector (out)) << c.name;
        if (! c.tangents.empty())
            expectNear (h.getTangents(), c.tangents, 1e-12, c.name + " (tangents)");
    }

    // The step is exact, not merely close.
    const auto step = interpolate ({ 0, 1, 2, 3 }, { 0, 0, 1, 1 }, { 0.5, 1.5, 2.5 });
    EXPECT_EQ (toVector (step), (std::vector<double> { 0.0, 0.5, 1.0 }));
}

TEST (HermiteInterpolationTest, NoOvershootBetweenSourcePoints)
{
    // Uneven spacing, sharp turns, a plateau and a cliff: between every two
    // neighbouring points the curve must run monotonically from one value to
    // the other.
    const arma::vec x { 0.0, 0.3, 1.0, 1.2, 3.0, 3.5, 4.0, 6.0, 6.1, 9.0 };
    const arma::vec y { 0.0, 5.0, 5.2, -3.0, -2.9, -2.9, 8.0, 8.5, -10.0, -9.0 };
    const arma::vec xi = arma::linspace (0.0, 9.0, 2001);

    KV_Hermite_Interpolation h;
    h.init (x, xi, false, false);
    arma::vec out;
    h.calc (y, out);

    double previous = out (0);
    arma::uword interval = 0;
    for (arma::uword j = 0; j < xi.n_elem; ++j)
    {
        while (interval + 2 < x.n_elem && xi (j) > x (interval + 1))
        {
            ++interval;
            previous = y (interval);
        }
        const double lo = std::min (y (interval), y (interval + 1));
        const double hi = std::max (y (interval), y (interval + 1));
        EXPECT_GE (out (j), lo - 1e-12) << "xi " << xi (j);
        EXPECT_LE (out (j), hi + 1e-12) << "xi " << xi (j);

        const bool rising = y (interval + 1) >= y (interval);
        if (rising)
            EXPECT_GE (out (j), previous - 1e-12) << "xi " << xi (j);
        else
            EXPECT_LE (out (j), previous + 1e-12) << "xi " << xi (j);
        previous = out (j);
    }
}

TEST (HermiteInterpolationTest, LogMode)
{
    // The fixed log case: log10 of the values over log10 of the positions.
    KV_Hermite_Interpolation h;
    h.init ({ 1, 10, 100, 1000 }, { 5, 50, 500 }, true, false);
    arma::vec out;
    h.calc ({ 2, 5, 8, 12 }, out);
    expectNear (out, { 4.03769, 7.04724, 10.68818 }, 5e-6, "log case");
    EXPECT_TRUE (h.usesLog());
    // yi keeps the log-domain values.
    for (arma::uword j = 0; j < out.n_elem; ++j)
        EXPECT_NEAR (std::pow (10.0, h.getYi() (j)), out (j), 1e-9);

    // A power law is a straight line in log-log and is reproduced exactly,
    // also with dB values (20 log10 in, 10^(v / 20) out).
    for (const bool useDb : { false, true })
    {
        const auto squares = interpolate ({ 1, 10, 100, 1000 }, { 1, 100, 1e4, 1e6 }, { 5, 50, 2000 }, true, useDb);
        expectNear (squares / arma::vec { 25.0, 2500.0, 4e6 }, { 1.0, 1.0, 1.0 }, 1e-12, useDb ? "power law, dB" : "power law");
    }

    // Zeros and negatives are floored at 1e-12 instead of producing -inf or NaN.
    const auto floored = interpolate ({ 0, 1, 10, 100 }, { 0, -1, 10, 100 }, { 0.5, 5, 50 }, true, false);
    for (const double v : floored)
    {
        EXPECT_TRUE (std::isfinite (v));
        EXPECT_GT (v, 0.0);
    }
}

TEST (HermiteInterpolationTest, RepeatedCallsReinitAndEmptyTargets)
{
    const arma::vec x { 0, 1, 2, 3, 4 };
    const arma::vec y { 1, 2, 1.5, 3, 2.5 };

    KV_Hermite_Interpolation h;
    h.init ({ 0, 10, 20 }, { 3, 7, 15, 18 }, true, true);
    arma::vec first;
    h.calc ({ 1, 2, 3 }, first);

    // A new init with other grids and modes behaves like a fresh object.
    h.init (x, { 0.5, 1.5, 2.5, 3.5 }, false, false);
    arma::vec out;
    h.calc (y, out);
    arma::vec again;
    h.calc (y, again);
    EXPECT_EQ (toVector (out), toVector (interpolate (x, y, { 0.5, 1.5, 2.5, 3.5 })));
    EXPECT_EQ (toVector (again), toVector (out));
    EXPECT_EQ (h.getNumX(), 5);
    EXPECT_EQ (h.getNumXi(), 4);
    EXPECT_EQ (h.getSecants().n_elem, 4u);

    // No targets: the output ends up empty.
    h.init (x, arma::vec(), false, false);
    arma::vec none { 1.0, 2.0 };
    h.calc (y, none);
    EXPECT_TRUE (none.is_empty());
}

TEST (HermiteInterpolationTest, BrokenPreconditionsStopBeforeAnyOutOfRangeAccess)
{
    {
        // Never initialised: stops at the tangents.
        KV_Hermite_Interpolation h;
        arma::vec out;
        EXPECT_THROW (h.calc ({ 1.0, 2.0 }, out), std::logic_error);
    }
    {
        // A y shorter than x stops in the secant pass; the last result stays.
        KV_Hermite_Interpolation h;
        h.init ({ 0, 1, 2, 3 }, { 0.5, 2.5 }, false, false);
        arma::vec out;
        h.calc ({ 0, 1, 4, 9 }, out);
        const auto before = toVector (out);
        EXPECT_THROW (h.calc ({ 0, 1, 4 }, out), std::logic_error);
        EXPECT_EQ (toVector (out), before);
        EXPECT_EQ (toVector (h.getYi()), before);

        h.init ({ 1, 10, 100 }, { 5 }, true, false);
        EXPECT_THROW (h.calc ({ 1, 2 }, out), std::logic_error);
    }
    {
        // An empty grid is refused and the previous grids stay in use; a single
        // point initialises but cannot be evaluated.
        KV_Hermite_Interpolation h;
        h.init ({ 0, 1 }, { 0.5 }, false, false);
        EXPECT_THROW (h.init (arma::vec(), { 0.5 }, false, false), std::logic_error);
        EXPECT_THROW (h.init (arma::vec(), { 0.5 }, true, false), std::logic_error);
        arma::vec out;
        h.calc ({ 0, 1 }, out);
        EXPECT_DOUBLE_EQ (out (0), 0.75);

        h.init ({ 2.0 }, { 0.5 }, false, false);
        EXPECT_THROW (h.calc ({ 1.0 }, out), std::logic_error);
    }
}

TEST (HermiteInterpolationTest, CalcAllocatesNothing)
{
    // The engine's sizes: about a hundred band centres onto 500 grid points.
    const arma::vec x = arma::logspace (1.0, 4.3, 102);
    const arma::vec xi = arma::logspace (1.0, 4.3, 500);
    const arma::vec y = arma::sin (arma::linspace (0.0, 20.0, 102)) * 12.0 - 6.0;
    const arma::vec positive = arma::exp (y / 10.0);

    KV_Hermite_Interpolation linear;
    linear.init (x, xi, false, false);
    KV_Hermite_Interpolation logarithmic;
    logarithmic.init (x, xi, true, true);
    arma::vec out (500);
    arma::vec logOut (500);

    ScopedAllocationCounter counter;
    for (int block = 0; block < 10; ++block)
    {
        linear.calc (y, out);
        logarithmic.calc (positive, logOut);
    }
    EXPECT_EQ (counter.count(), 0u);
}
