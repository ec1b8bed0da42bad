#include "dsp/KV_InterpolationMap.h"
#include "gui/KV_OGL_PlotData.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using ColumnSet = KV_OGL_PlotData::ColumnSet;

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// The engine's grid shape: `points` frequencies spaced logarithmically from
// 10 Hz to 22050 Hz.
arma::Col<double> grid (arma::uword points = 500)
{
    return arma::logspace<arma::Col<double>> (std::log10 (10.0), std::log10 (22050.0), points);
}

// A column set of the grid and one flat curve per level.
ColumnSet flatSet (std::vector<double> levels, arma::uword points = 500)
{
    ColumnSet set { grid (points) };
    for (double level : levels)
    {
        arma::Col<double> curve (points);
        curve.fill (level);
        set.push_back (curve);
    }
    return set;
}

// Runs the display steps the product runs after a new set: take, smooth.
void feed (KV_OGL_PlotData& plot, const ColumnSet& set)
{
    ASSERT_TRUE (plot.updateFromBridge (set));
    plot.applySmoothingFilter (0.2f);
}

void displayStep (KV_OGL_PlotData& plot, double elapsedMs, float tailSeconds = 0.5f)
{
    plot.updateDisplayData (elapsedMs, 0.7f, 0.8f, tailSeconds);
}

bool sameSet (const ColumnSet& a, const ColumnSet& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].n_elem != b[i].n_elem || ! arma::all (a[i] == b[i]))
            return false;
    return true;
}
} // namespace

//==============================================================================
TEST (PlotDataTest, UnusableSetsAreRefusedAndChangeNothing)
{
    ColumnSet unequal = flatSet ({ -3.0, -6.0 });
    unequal[2].resize (499);
    ColumnSet empty;

    struct Case
    {
        const char* what;
        ColumnSet set;
    };
    const std::vector<Case> cases = {
        { "empty (a bridge slot never written)", empty },
        { "two columns", flatSet ({ -3.0 }) },
        { "columns of different lengths", unequal },
        { "a single point", flatSet ({ -3.0, -6.0 }, 1) },
        { "no points", flatSet ({ -3.0, -6.0 }, 0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        KV_OGL_PlotData plot;
        EXPECT_FALSE (plot.updateFromBridge (c.set));
        EXPECT_TRUE (plot.rawColumns.empty());
        EXPECT_FALSE (plot.newDataForSmoothing);
        EXPECT_FALSE (plot.newDataForDisplay);

        // Until a usable set arrives every later step does nothing: no time
        // accrues and the owner's matrix stays as it was.
        plot.applySmoothingFilter (0.2f);
        displayStep (plot, 16.0);
        EXPECT_EQ (plot.msSinceData, 0.0);
        EXPECT_TRUE (plot.smoothedColumns.empty());
        EXPECT_TRUE (plot.displayColumns.empty());

        KV_FrequencyToPx toPx;
        toPx.setUpForAnalyser (grid(), 100);
        arma::Mat<double> out (1, 1);
        out (0, 0) = 42.0;
        plot.getPlotMatrix (toPx, 1024, out, nullptr, true, -24.0, 0.0);
        EXPECT_EQ (out.n_rows, 1u);
        EXPECT_EQ (out (0, 0), 42.0);
        EXPECT_FALSE (plot.shouldRepaint());
    }
}

TEST (PlotDataTest, RefusedSetAfterAGoodOneKeepsTheGoodOne)
{
    KV_OGL_PlotData plot;
    const auto good = flatSet ({ -6.0, -12.0 });
    feed (plot, good);
    displayStep (plot, 16.0);
    displayStep (plot, 16.0);

    EXPECT_FALSE (plot.updateFromBridge (flatSet ({ -1.0 })));
    EXPECT_TRUE (sameSet (plot.rawColumns, good));
    EXPECT_FALSE (plot.newDataForDisplay);

    displayStep (plot, 100.0);
    EXPECT_DOUBLE_EQ (plot.msSinceData, 132.0);
    EXPECT_DOUBLE_EQ (plot.displayColumns[2][0], -12.0);
}

TEST (PlotDataTest, FirstSetPassesThroughUnchanged)
{
    KV_OGL_PlotData plot;
    auto set = flatSet ({ -6.0, -12.0 });
    set[1] = arma::linspace<arma::Col<double>> (-20.0, 0.0, 500);

    feed (plot, set);
    EXPECT_FALSE (plot.newDataForSmoothing);
    EXPECT_TRUE (sameSet (plot.smoothedColumns, set)); // exactly, no rounding

    // The display step copies the set and then blends it with itself, which
    // can move a value by a rounding step but never counts as a change.
    displayStep (plot, 16.0);
    ASSERT_EQ (plot.displayColumns.size(), set.size());
    for (std::size_t k = 0; k < set.size(); ++k)
        EXPECT_TRUE (arma::approx_equal (plot.displayColumns[k], set[k], "absdiff", 1e-12)) << k;
    EXPECT_FALSE (plot.displayChanged);
    EXPECT_FALSE (plot.newDataForDisplay);
    EXPECT_DOUBLE_EQ (plot.msSinceData, 16.0);

    // Nothing moves during the hold either.
    displayStep (plot, 16.0);
    EXPECT_FALSE (plot.displayChanged);
}

TEST (PlotDataTest, SmoothingAndDisplayBlendFollowTheirFactors)
{
    KV_OGL_PlotData plot;
    feed (plot, flatSet ({ -10.0, 0.0 }));
    displayStep (plot, 16.0);

    // The frequency column of a later set is never blended in.
    auto second = flatSet ({ -20.0, -10.0 });
    second[0] *= 2.0;
    feed (plot, second);

    // Each new set moves the smoothed curve 80 % of the way.
    EXPECT_NEAR (plot.smoothedColumns[1][7], -18.0, 1e-6);
    EXPECT_NEAR (plot.smoothedColumns[2][7], -8.0, 1e-6);
    EXPECT_TRUE (arma::all (plot.smoothedColumns[0] == grid()));

    // Smoothing runs once per new set, not once per call.
    plot.applySmoothingFilter (0.2f);
    EXPECT_NEAR (plot.smoothedColumns[1][7], -18.0, 1e-6);

    // The step after new data moves the display 30 %, later steps 20 %.
    displayStep (plot, 16.0);
    EXPECT_TRUE (plot.displayChanged);
    EXPECT_NEAR (plot.displayColumns[1][7], -10.0 + 0.3 * -8.0, 1e-6);
    EXPECT_NEAR (plot.displayColumns[2][7], 0.0 + 0.3 * -8.0, 1e-6);
    displayStep (plot, 16.0);
    EXPECT_TRUE (plot.displayChanged);
    EXPECT_NEAR (plot.displayColumns[1][7], -12.4 + 0.2 * -5.6, 1e-6);
    EXPECT_TRUE (arma::all (plot.displayColumns[0] == grid()));
}

TEST (PlotDataTest, HoldTimeIsTheTailButAtLeastATenthOfASecond)
{
    struct Case
    {
        float tailSeconds;
        float holdMs;
    };
    const Case cases[] = {
        { 0.05f, 100.0f }, { 0.0f, 100.0f }, { -1.0f, 100.0f }, { std::nanf (""), 100.0f },
        { 0.1f, 100.0f },  { 0.5f, 500.0f }, { 100.0f, 100000.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (KV_OGL_PlotData::holdTimeMs (c.tailSeconds), c.holdMs) << c.tailSeconds;

    struct WeightCase
    {
        double msSinceData;
        double weight;
    };
    const WeightCase weights[] = { { 0.0, 1.0 }, { 500.0, 1.0 }, { 1000.0, 0.75 }, { 1500.0, 0.5 },
                                   { 2500.0, 0.0 }, { 1.0e9, 0.0 } };
    for (const auto& w : weights)
        EXPECT_NEAR (KV_OGL_PlotData::decayWeight (w.msSinceData, 500.0f), w.weight, 1e-6) << w.msSinceData;
}

TEST (PlotDataTest, DisplayHoldsThenDecaysToTheFloorAndSettles)
{
    for (double floorLevel : { 0.0, -3.0 })
    {
        SCOPED_TRACE (floorLevel);
        KV_OGL_PlotData plot;
        plot.floorLevel = floorLevel;
        feed (plot, flatSet ({ -12.0, -18.0 }));

        // Hold: 500 ms for a tail of half a second.
        displayStep (plot, 500.0);
        EXPECT_FALSE (plot.displayChanged);
        EXPECT_DOUBLE_EQ (plot.displayColumns[1][0], -12.0);

        // Half way through the decay the weight is 0.5.
        displayStep (plot, 1000.0);
        EXPECT_TRUE (plot.displayChanged);
        EXPECT_NEAR (plot.displayColumns[1][0], 0.5 * -12.0 + 0.5 * floorLevel, 1e-6);
        EXPECT_NEAR (plot.displayColumns[2][3], 0.5 * -18.0 + 0.5 * floorLevel, 1e-6);

        // From hold + 2000 ms on every value is the floor, and stays so.
        displayStep (plot, 1000.0);
        EXPECT_TRUE (plot.displayChanged);
        EXPECT_TRUE (arma::all (plot.displayColumns[1] == floorLevel));
        EXPECT_TRUE (arma::all (plot.displayColumns[2] == floorLevel));
        EXPECT_TRUE (plot.shouldRepaint());
        displayStep (plot, 16.0);
        EXPECT_FALSE (plot.displayChanged);
        EXPECT_TRUE (arma::all (plot.displayColumns[1] == floorLevel));

        // The owner stops repainting 4200 ms after the last data.
        displayStep (plot, 4200.0 - plot.msSinceData);
        EXPECT_FALSE (plot.shouldRepaint());

        // New data restarts the hold.
        feed (plot, flatSet ({ -12.0, -18.0 }));
        EXPECT_EQ (plot.msSinceData, 0.0);
        EXPECT_TRUE (plot.shouldRepaint());
        displayStep (plot, 16.0);
        EXPECT_TRUE (plot.displayChanged);
        EXPECT_LT (plot.displayColumns[1][0], floorLevel);
    }
}

TEST (PlotDataTest, ABrokenTickIntervalAddsNoTime)
{
    KV_OGL_PlotData plot;
    feed (plot, flatSet ({ -12.0, -18.0 }));
    displayStep (plot, 50.0);
    for (double elapsed : { -1000.0, notANumber, std::numeric_limits<double>::infinity() })
    {
        displayStep (plot, elapsed);
        EXPECT_DOUBLE_EQ (plot.msSinceData, 50.0) << elapsed;
        EXPECT_DOUBLE_EQ (plot.displayColumns[1][0], -12.0);
    }
}

TEST (PlotDataTest, CurvesOfANewLengthAreTakenAsTheyAre)
{
    // The display curve no longer fits its smoothed one: replaced, and marked.
    {
        KV_OGL_PlotData plot;
        feed (plot, flatSet ({ -12.0, -18.0 }));
        displayStep (plot, 16.0);
        plot.displayColumns[2].resize (10);
        displayStep (plot, 16.0);
        EXPECT_TRUE (plot.displayChanged);
        EXPECT_EQ (plot.displayColumns[2].n_elem, 500u);
        EXPECT_TRUE (arma::all (plot.displayColumns[2] == plot.smoothedColumns[2]));
    }

    // The grid changes length but not the column count: the smoothing cannot
    // blend point by point, so the new curves pass through.
    {
        KV_OGL_PlotData plot;
        feed (plot, flatSet ({ -12.0, -18.0 }));
        displayStep (plot, 16.0);
        feed (plot, flatSet ({ -6.0, -3.0 }, 300));
        EXPECT_EQ (plot.smoothedColumns[1].n_elem, 300u);
        EXPECT_TRUE (arma::all (plot.smoothedColumns[1] == -6.0));
        displayStep (plot, 16.0);
        EXPECT_TRUE (plot.displayChanged);
        EXPECT_TRUE (arma::all (plot.displayColumns[2] == -3.0));
    }
}

//==============================================================================
TEST (PlotDataTest, PixelFrequenciesAreLogSpacedFrom20HzTo20kHz)
{
    KV_FrequencyToPx toPx;
    toPx.setUpForAnalyser (grid(), 5000);
    EXPECT_TRUE (toPx.isReady);
    ASSERT_EQ (toPx.numColumns, KV_FrequencyToPx::maxPixelColumns);
    ASSERT_EQ (toPx.pixelFrequencies.n_elem, 1024u);
    EXPECT_TRUE (arma::all (toPx.sourceFrequencies == grid()));
    EXPECT_DOUBLE_EQ (toPx.pixelFrequencies.front(), 20.0);
    EXPECT_DOUBLE_EQ (toPx.pixelFrequencies.back(), 20000.0);
    EXPECT_NEAR (toPx.pixelFrequencies[1023 / 3 * 1], 20.0 * std::pow (1000.0, 341.0 / 1023.0), 1e-9);

    // Equal ratios between neighbours.
    const double step = std::pow (1000.0, 1.0 / 1023.0);
    for (arma::uword j = 1; j < toPx.pixelFrequencies.n_elem; ++j)
        ASSERT_NEAR (toPx.pixelFrequencies[j] / toPx.pixelFrequencies[j - 1], step, 1e-12) << j;

    toPx.setUpForAnalyser (grid(), 300);
    EXPECT_EQ (toPx.pixelFrequencies.n_elem, 300u);
    EXPECT_DOUBLE_EQ (toPx.pixelFrequencies.back(), 20000.0);
}

TEST (PlotDataTest, ASinglePixelColumnHasADefinedFrequency)
{
    KV_FrequencyToPx toPx;
    toPx.setUpForAnalyser (grid(), 1);
    ASSERT_EQ (toPx.pixelFrequencies.n_elem, 1u);
    EXPECT_DOUBLE_EQ (toPx.pixelFrequencies[0], 20.0);

    KV_OGL_PlotData plot;
    feed (plot, flatSet ({ -12.0, -6.0 }));
    displayStep (plot, 16.0);
    arma::Mat<double> out;
    plot.getPlotMatrix (toPx, 1024, out, nullptr, true, -24.0, 0.0);
    ASSERT_EQ (out.n_rows, 2u);
    ASSERT_EQ (out.n_cols, 1u);
    EXPECT_NEAR (out (0, 0), 0.5, 1e-9);
    EXPECT_NEAR (out (1, 0), 0.25, 1e-9);

    // No width at all: no columns, not a fault.
    toPx.setUpForAnalyser (grid(), 0);
    plot.getPlotMatrix (toPx, 1024, out, nullptr, true, -24.0, 0.0);
    EXPECT_EQ (out.n_rows, 2u);
    EXPECT_EQ (out.n_cols, 0u);
}

TEST (PlotDataTest, LevelsMapOntoTheUnitRange)
{
    struct Case
    {
        double level;
        bool invert;
        double unit;
    };
    const Case cases[] = {
        { 0.0, true, 0.0 },    { -24.0, true, 1.0 }, { -12.0, true, 0.5 }, { -6.0, true, 0.25 },
        { 3.0, true, 0.0 },    { -40.0, true, 1.0 }, { 0.0, false, 1.0 },  { -24.0, false, 0.0 },
        { -6.0, false, 0.75 }, { 6.0, false, 1.0 },
    };
    for (const auto& c : cases)
    {
        KV_FrequencyToPx toPx;
        toPx.setUpForAnalyser (grid(), 64);
        toPx.invert = c.invert;
        arma::Col<double> curve (500);
        curve.fill (c.level);
        arma::Col<double> out;
        toPx.map (curve, out);
        ASSERT_EQ (out.n_elem, 64u);
        EXPECT_TRUE (arma::all (arma::abs (out - c.unit) < 1e-12)) << c.level << " dB, invert " << c.invert;
    }

    // An empty level range is a step, not a division by zero.
    KV_FrequencyToPx step;
    step.lowLevel = step.highLevel = -6.0;
    step.invert = false;
    EXPECT_EQ (step.levelToUnit (-6.0), 1.0);
    EXPECT_EQ (step.levelToUnit (-7.0), 0.0);
    EXPECT_TRUE (std::isnan (step.levelToUnit (notANumber)));
}

TEST (PlotDataTest, CurvesAreInterpolatedLinearlyAndNaNOutsideTheSourceRange)
{
    KV_FrequencyToPx toPx;
    toPx.numColumns = 4;
    toPx.lowLevel = -24.0;
    toPx.highLevel = 0.0;
    toPx.invert = true;
    toPx.sourceFrequencies = { 100.0, 200.0, 400.0 };
    toPx.pixelFrequencies = { 50.0, 150.0, 400.0, 800.0 };
    toPx.isReady = true;

    const arma::Col<double> curve = { -24.0, -12.0, 0.0 };
    arma::Col<double> out;
    toPx.map (curve, out);
    ASSERT_EQ (out.n_elem, 4u);
    EXPECT_TRUE (std::isnan (out[0])); // below the first source frequency
    EXPECT_NEAR (out[1], 0.75, 1e-12); // half way between -24 and -12 dB
    EXPECT_NEAR (out[2], 0.0, 1e-12);  // the last source frequency itself
    EXPECT_TRUE (std::isnan (out[3])); // above the last

    // Written into the curve itself.
    arma::Col<double> inPlace = curve;
    toPx.map (inPlace, inPlace);
    ASSERT_EQ (inPlace.n_elem, 4u);
    EXPECT_NEAR (inPlace[1], 0.75, 1e-12);

    // A curve that does not fit the grid draws nothing instead of reading past it.
    for (const arma::Col<double>& wrong : { arma::Col<double> { -6.0, -6.0 }, arma::Col<double> {} })
    {
        toPx.map (wrong, out);
        ASSERT_EQ (out.n_elem, 4u);
        EXPECT_TRUE (arma::all (arma::vectorise (out != out))); // every value NaN
    }
}

//==============================================================================
TEST (PlotDataTest, TheMatrixHoldsAtMostTwoCurves)
{
    struct Case
    {
        std::vector<double> levels;
        int maxCurves;
        std::vector<double> rows; // expected unit value per row
    };
    const Case cases[] = {
        { { -6.0, -12.0, -18.0 }, 2, { 0.25, 0.5 } },
        { { -6.0, -12.0 }, 2, { 0.25, 0.5 } },
        { { -6.0, -12.0 }, 1, { 0.25 } },
        { { -6.0, -12.0 }, 0, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.levels.size());
        SCOPED_TRACE (c.maxCurves);
        KV_OGL_PlotData plot;
        plot.maxCurves = c.maxCurves;
        feed (plot, flatSet (c.levels));
        displayStep (plot, 16.0);

        KV_FrequencyToPx toPx;
        toPx.setUpForAnalyser (plot.rawColumns[0], 200);
        arma::Mat<double> out (3, 3, arma::fill::value (42.0));
        plot.getPlotMatrix (toPx, 1024, out, nullptr, true, -24.0, 0.0);
        if (c.rows.empty())
        {
            EXPECT_EQ (out.n_rows, 3u); // untouched
            EXPECT_EQ (out (0, 0), 42.0);
            continue;
        }
        ASSERT_EQ (out.n_rows, c.rows.size());
        ASSERT_EQ (out.n_cols, 200u);
        for (std::size_t r = 0; r < c.rows.size(); ++r)
            EXPECT_TRUE (arma::all (arma::abs (out.row (r) - c.rows[r]) < 1e-9)) << "row " << r;
    }
}

TEST (PlotDataTest, HideFlatMovesTheZeroLineBelowThePlot)
{
    KV_OGL_PlotData plot;
    // Curve 1 steps through levels around 0 dB; curve 2 reaches under the grid.
    auto set = flatSet ({ 0.0, -6.0 });
    const arma::uword points = set[0].n_elem;
    for (arma::uword i = 0; i < points; ++i)
        set[1][i] = i < 100 ? 0.0 : i < 200 ? -0.01 : i < 300 ? 2.0 : -0.1;
    set[0] *= 3.0; // the source starts at 30 Hz: the pixels below are NaN
    feed (plot, set);
    displayStep (plot, 16.0);

    KV_FrequencyToPx toPx;
    toPx.setUpForAnalyser (plot.rawColumns[0], 400);
    arma::Mat<double> out;
    plot.getPlotMatrix (toPx, 1024, out, nullptr, true, -24.0, 0.0);
    ASSERT_EQ (out.n_cols, 400u);

    arma::Col<double> plain;
    toPx.map (plot.displayColumns[1], plain);
    bool sawHidden = false, sawKept = false, sawNaN = false;
    for (arma::uword k = 0; k < 400; ++k)
    {
        const double v = plain[k];
        if (std::isnan (v))
        {
            sawNaN = true;
            EXPECT_TRUE (std::isnan (out (0, k))) << k; // hideFlat leaves NaN alone
        }
        else if (v < 0.001)
        {
            sawHidden = true;
            EXPECT_EQ (out (0, k), -0.01) << k;
        }
        else
        {
            sawKept = true;
            EXPECT_EQ (out (0, k), v) << k;
        }
    }
    EXPECT_TRUE (sawHidden && sawKept && sawNaN);

    // Within 0.024 dB of 0 dB is hidden, 0.1 dB below is not.
    EXPECT_LT (toPx.levelToUnit (-0.01), 0.001);
    EXPECT_GT (toPx.levelToUnit (-0.1), 0.001);

    // Without hideFlat the same values stay.
    plot.getPlotMatrix (toPx, 1024, out, nullptr, false, -24.0, 0.0);
    for (arma::uword k = 0; k < 400; ++k)
    {
        if (std::isnan (plain[k]))
        {
            EXPECT_TRUE (std::isnan (out (0, k)));
        }
        else
        {
            EXPECT_EQ (out (0, k), plain[k]);
        }
    }
}

TEST (PlotDataTest, AnInterpolationMapReshapesTheLevels)
{
    KV_OGL_PlotData plot;
    feed (plot, flatSet ({ -6.0, -12.0 }));
    displayStep (plot, 16.0);
    KV_FrequencyToPx toPx;
    toPx.setUpForAnalyser (plot.rawColumns[0], 50);

    // Unit value u is read back as the level -24 + 24 u and looked up.
    KV_InterpolationMap map;
    map.setMapping (arma::vec { -24.0, 0.0 }, arma::vec { 0.0, 2.0 });
    arma::Mat<double> out;
    plot.getPlotMatrix (toPx, 1024, out, &map, false, -24.0, 0.0);
    ASSERT_EQ (out.n_rows, 2u);
    EXPECT_NEAR (out (0, 10), 2.0 * (-24.0 + 24.0 * 0.25 + 24.0) / 24.0, 1e-9);
    EXPECT_NEAR (out (1, 10), 1.0, 1e-9);

    // A map with no segment is not used rather than thrown out of the timer.
    KV_InterpolationMap broken;
    plot.getPlotMatrix (toPx, 1024, out, &broken, false, -24.0, 0.0);
    EXPECT_NEAR (out (0, 10), 0.25, 1e-9);
}

TEST (PlotDataTest, AMatrixOfTheRightShapeIsWrittenInPlace)
{
    KV_OGL_PlotData plot;
    feed (plot, flatSet ({ -6.0, -12.0 }));
    displayStep (plot, 16.0);
    KV_FrequencyToPx toPx;
    toPx.setUpForAnalyser (plot.rawColumns[0], 300);

    arma::Mat<double> out (2, 300, arma::fill::zeros);
    const double* memory = out.memptr();
    plot.getPlotMatrix (toPx, 1024, out, nullptr, true, -24.0, 0.0);
    EXPECT_EQ (out.memptr(), memory);
    EXPECT_NEAR (out (1, 299), 0.5, 1e-9);
}

//==============================================================================
// The owner's 60 Hz tick with the engine's set shape: after the first sets
// have sized every buffer, ticks neither allocate nor free.
TEST (PlotDataTest, SteadyTicksDoNotAllocate)
{
    KV_OGL_PlotData plot;
    KV_FrequencyToPx toPx;
    arma::Mat<double> matrix;
    ColumnSet bridgeCopy = flatSet ({ -3.0, -9.0 });
    ColumnSet incoming = flatSet ({ -3.0, -9.0 });

    int paints = 0;
    auto tick = [&] (bool newData, double elapsedMs)
    {
        if (newData)
        {
            bridgeCopy = incoming; // the owner's copy, same shape
            if (plot.updateFromBridge (bridgeCopy))
                plot.applySmoothingFilter (0.2f);
        }
        plot.updateDisplayData (elapsedMs, 0.7f, 0.8f, 0.2f);
        if (plot.displayChanged)
        {
            if (! toPx.isReady)
                toPx.setUpForAnalyser (plot.rawColumns[0], 800);
            plot.getPlotMatrix (toPx, 1024, matrix, nullptr, true, -24.0, 0.0);
            plot.displayChanged = false;
        }
        if (plot.shouldRepaint())
            ++paints;
    };

    tick (true, 16.0);
    incoming[1].fill (-6.0);
    tick (true, 16.0);
    ASSERT_TRUE (toPx.isReady);
    ASSERT_EQ (matrix.n_rows, 2u);
    ASSERT_EQ (matrix.n_cols, 800u);

    std::size_t operations = 0;
    {
        ScopedAllocationCounter counter;
        for (int i = 0; i < 400; ++i)
        {
            incoming[1][static_cast<arma::uword> (i)] = -12.0; // the data keeps moving
            tick (i % 3 == 0, 16.7);
        }
        // Let the last data hold, decay and settle.
        for (int i = 0; i < 300; ++i)
            tick (false, 16.7);
        operations = counter.count();
    }
    EXPECT_EQ (operations, 0u);
    EXPECT_TRUE (arma::all (plot.displayColumns[1] == 0.0));
    EXPECT_FALSE (plot.shouldRepaint());
    EXPECT_GT (paints, 400);
}
