#include "dsp/KV_LinearFit.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
std::vector<double> toVector (const arma::vec& v)
{
    return std::vector<double> (v.begin(), v.end());
}

void expectNear (const arma::vec& actual, const std::vector<double>& expected, double tolerance)
{
    ASSERT_EQ (actual.n_elem, expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (actual (i), expected[i], tolerance) << "element " << i;
}
} // namespace

TEST (LinearFitTest, FitsAndPredictsOnTheGivenPoints)
{
    KV_LinearFit fit;
    fit.init ({ 1, 2, 3, 4, 5 }, arma::vec(), 0);
    arma::vec out;
    fit.fit_and_predict ({ 2, 4, 6, 8, 10 }, out);
    EXPECT_NEAR (fit.getSlope(), 2.0, 1e-12);
    EXPECT_NEAR (fit.getYIntercept(), 0.0, 1e-12);
    expectNear (out, { 2, 4, 6, 8, 10 }, 1e-12);

    // Unevenly spread points weigh by where they lie.
    fit.init ({ 0.5, 1, 1.5, 3, 5 }, arma::vec(), 0);
    fit.fit_and_predict ({ 1, 3, 4, 7, 11 }, out);
    EXPECT_NEAR (fit.getSlope(), 2.127820, 1e-6);
    EXPECT_NEAR (fit.getYIntercept(), 0.518797, 1e-6);
    expectNear (out, { 0.5 * 2.127820 + 0.518797, 2.127820 + 0.518797, 1.5 * 2.127820 + 0.518797,
                       3 * 2.127820 + 0.518797, 5 * 2.127820 + 0.518797 }, 1e-5);
}

TEST (LinearFitTest, ResamplingWeighsTheRangeEvenly)
{
    KV_LinearFit fit;
    fit.init ({ 0.5, 1, 1.5, 3, 5 }, arma::vec(), 10);
    arma::vec out;
    fit.fit_and_predict ({ 1, 3, 4, 7, 11 }, out);

    expectNear (fit.getFitX(), { 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5 }, 1e-12);
    expectNear (fit.getFitY(), { 1, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, 1e-12);
    EXPECT_NEAR (fit.getSlope(), 116.0 / 55.0, 1e-12);
    EXPECT_NEAR (fit.getYIntercept(), 0.6, 1e-12);
    expectNear (out, { 1.654545, 2.709091, 3.763636, 6.927273, 11.145455 }, 1e-6);

    // Positions in any order: the line is fitted over the sorted range and
    // evaluated in the caller's order.
    KV_LinearFit unsorted;
    unsorted.init ({ 3, 1, 2 }, arma::vec(), 2);
    unsorted.fit_and_predict ({ 30, 10, 20 }, out);
    expectNear (unsorted.getFitX(), { 1, 3 }, 0.0);
    expectNear (unsorted.getFitY(), { 10, 30 }, 0.0);
    EXPECT_NEAR (unsorted.getSlope(), 10.0, 1e-12);
    EXPECT_NEAR (unsorted.getYIntercept(), 0.0, 1e-12);
    expectNear (out, { 30, 10, 20 }, 1e-12);

    // Only the first n values of y are used, each with its own x.
    unsorted.fit_and_predict ({ 30, 10, 20, 1e9 }, out);
    EXPECT_NEAR (unsorted.getSlope(), 10.0, 1e-12);
}

TEST (LinearFitTest, InitStates)
{
    KV_LinearFit fit;
    EXPECT_TRUE (std::isnan (fit.getSlope()));
    EXPECT_TRUE (std::isnan (fit.getYIntercept()));

    // An empty y leaves the line unset; an empty x only stores the point count.
    fit.init ({ 1, 2, 3 }, arma::vec(), 0);
    EXPECT_TRUE (fit.isInitialized());
    EXPECT_TRUE (std::isnan (fit.getSlope()));
    fit.init (arma::vec(), { 1, 2, 3 }, 7);
    EXPECT_EQ (fit.getUniformPoints(), 7u);
    EXPECT_EQ (toVector (fit.getFitX()), (std::vector<double> { 1, 2, 3 }));
    EXPECT_TRUE (std::isnan (fit.getSlope()));

    // init with both fits at once; predict repeats the stored line.
    KV_LinearFit withY;
    withY.init ({ 0, 1, 2 }, { 1, 3, 5 }, 0);
    EXPECT_NEAR (withY.getSlope(), 2.0, 1e-12);
    EXPECT_NEAR (withY.getYIntercept(), 1.0, 1e-12);
    arma::vec out;
    withY.predict (out);
    expectNear (out, { 1, 3, 5 }, 1e-12);

    KV_LinearFit empty;
    arma::vec untouched { 4.0 };
    empty.predict (untouched);
    EXPECT_EQ (toVector (untouched), (std::vector<double> { 4.0 }));
}

TEST (LinearFitTest, PositionsWithoutSpreadGiveAFlatLineAtTheMean)
{
    // One fit point, or x values that do not spread, define no slope. The fit
    // stays finite: a flat line at the mean of the fitted values.
    KV_LinearFit one;
    one.init ({ 1, 2, 4 }, arma::vec(), 1);
    EXPECT_EQ (toVector (one.getFitX()), (std::vector<double> { 4.0 }));
    EXPECT_EQ (one.getSsXX(), 0.0);
    arma::vec out;
    one.fit_and_predict ({ 5, 6, 9 }, out);
    EXPECT_EQ (one.getSlope(), 0.0);
    EXPECT_EQ (one.getYIntercept(), 9.0);
    expectNear (out, { 9, 9, 9 }, 0.0);

    KV_LinearFit equal;
    equal.init ({ 0.1, 0.1, 0.1 }, arma::vec(), 0);
    equal.fit_and_predict ({ 1, 2, 6 }, out);
    EXPECT_EQ (equal.getSlope(), 0.0);
    EXPECT_DOUBLE_EQ (equal.getYIntercept(), 3.0);

    // Within 1e-10 of each other with resampling: all fit points are the lowest x.
    KV_LinearFit close;
    close.init ({ 1000.0, 1000.0 + 1e-11 }, arma::vec(), 4);
    expectNear (close.getFitX(), { 1000, 1000, 1000, 1000 }, 0.0);
    close.fit_and_predict ({ 2, 2 }, out);
    EXPECT_EQ (close.getSlope(), 0.0);
    for (const double v : out)
        EXPECT_TRUE (std::isfinite (v));
}

TEST (LinearFitTest, BrokenPreconditionsStopWithAnError)
{
    arma::vec out;

    KV_LinearFit resampled;
    resampled.init ({ 1, 2, 3 }, arma::vec(), 5);
    EXPECT_THROW (resampled.fit_and_predict ({ 1, 2 }, out), std::logic_error); // y shorter than x

    KV_LinearFit plain;
    plain.init ({ 1, 2, 3 }, arma::vec(), 0);
    EXPECT_THROW (plain.fit_and_predict ({ 1, 2 }, out), std::logic_error); // length mismatch
    EXPECT_THROW (plain.fit_and_predict ({ 1, 2, 3, 4 }, out), std::logic_error);

    KV_LinearFit single;
    single.init ({ 2.0 }, arma::vec(), 3);
    EXPECT_THROW (single.fit_and_predict ({ 1.0 }, out), std::logic_error); // too few positions to resample

    KV_LinearFit withNan;
    withNan.init ({ 1.0, std::nan (""), 3.0 }, arma::vec(), 3);
    EXPECT_THROW (withNan.fit_and_predict ({ 1, 2, 3 }, out), std::logic_error); // NaN cannot be sorted

    KV_LinearFit emptyX;
    emptyX.init (arma::vec(), arma::vec(), 4);
    EXPECT_THROW (emptyX.setX (arma::vec()), std::logic_error);
}

TEST (LinearFitTest, FitAllocatesNothing)
{
    // The engine's tilt fit: 500 log-frequency points resampled onto 100.
    const arma::vec x = arma::log10 (arma::logspace (1.0, 4.34, 500));
    const arma::vec y = -3.0 * x + arma::sin (arma::linspace (0.0, 30.0, 500));

    KV_LinearFit resampled;
    resampled.init (x, arma::vec(), 100);
    KV_LinearFit plain;
    plain.init (x, arma::vec(), 0);
    arma::vec line (500);

    ScopedAllocationCounter counter;
    for (int block = 0; block < 10; ++block)
    {
        resampled.fit_and_predict (y, line);
        plain.fit_and_predict (y, line);
    }
    EXPECT_EQ (counter.count(), 0u);

    EXPECT_NEAR (resampled.getSlope(), -3.0, 0.5);
}
