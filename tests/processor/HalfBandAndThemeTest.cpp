/*
 * Checks the half-band resampling filters and the built-in colour theme. The filter tests go from
 * the parts to the whole: the designed coefficients, one stage's timing, the decimator's gain, the
 * sample history beneath them, and a round trip through four times the rate. The theme test checks
 * the table's size, shared entries and handling of indices outside it.
 */
#include "processor/HalfBandFilters.h"
#include "processor/KV_Theme.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

TEST (HalfBand, DesignedStageHasOddTapsAndUnitCentre)
{
    FirFilterHalfBandBase<double, double> stage (125, 2.0, nullptr);
    // Of 125 coefficients around centre 62, those at odd distances are indices 1, 3, up to 123,
    // which makes 62. The centre is kept separately as centreTap.
    EXPECT_EQ (stage.tapCount, 62u);
    EXPECT_EQ (stage.history.length, 63u);
    EXPECT_NEAR (stage.centreTap, 1.0, 1e-12);
    for (unsigned j = 0; j < 125; ++j)
    {
        const int distance = static_cast<int> (j) - 62;
        // In a half-band filter the coefficients at even distances from the centre are zero, which
        // is why the stage needs to store only the others.
        if (distance != 0 && distance % 2 == 0)
        {
            EXPECT_NEAR (stage.coefficients[j], 0.0, 1e-17) << j;
        }
    }
    // The two entries just past the 62 used taps must exist and hold zero.
    EXPECT_EQ (stage.taps[62], 0.0);
    EXPECT_EQ (stage.taps[63], 0.0);
}

TEST (HalfBand, ImpulseLeavesTheCentrePhase31StepsLater)
{
    FirFilterHalfBandBase<double, double> stage (125, 2.0, nullptr);
    double out[2] = {};
    for (int i = 0; i < 40; ++i)
    {
        stage.pushSample (i == 0 ? 1.0 : 0.0);
        stage.getSamples (out);
        // Each step yields two output samples, so centre index 62 falls on step 31, first sample.
        // That phase has no other tap, hence the exact zeros at all other steps.
        if (i == 31)
        {
            EXPECT_NEAR (out[0], stage.centreTap, 1e-15);
        }
        else
        {
            EXPECT_EQ (out[0], 0.0) << i;
        }
    }
}

TEST (HalfBand, DecimatorPassesDC)
{
    Downsampler2xBase<double> down (125, nullptr);
    EXPECT_EQ (down.delayLength, 30);
    const double ones[2] = { 1.0, 1.0 };
    double y = 0.0;
    // Eighty pairs are 160 samples, more than the 125 taps, so the output has settled by the end.
    for (int i = 0; i < 80; ++i)
        y = down.processSample (ones);
    EXPECT_NEAR (y, 1.0, 1e-10);
}

TEST (HalfBand, HistoryWrapsByCopyingTheWindow)
{
    FirHistoryBase<double> history (63);
    for (int i = 1; i <= 63; ++i)
        history.pushSample (i);
    // The position moves down as samples arrive and has now reached the bottom; the next push has
    // to move the window back up.
    EXPECT_EQ (history.position, 0u);
    history.pushSample (64);
    EXPECT_EQ (history.position, 62u);
    // Read upwards from the position, the window holds the newest sample first: 64, then 63.
    EXPECT_EQ (history.data[62], 64.0);
    EXPECT_EQ (history.data[63], 63.0);
}

TEST (HalfBand, FourTimesRoundTripKeepsALowTone)
{
    // Up 4x and down 4x again: a tone far below the band edge comes back with
    // its level, delayed by the filters.
    Upsampler4xBase<double> up (125, 2.0);
    Downsampler4xBase<double> down (125);
    double peak = 0.0;
    // Created after both filters, so it counts only what happens while samples are processed.
    ScopedAllocationCounter counter;
    for (int i = 0; i < 2000; ++i)
    {
        const double x = std::sin (2.0 * 3.14159265358979 * 0.01 * i);
        double four[4];
        up.processSample (x, four);
        const double y = down.processSample (four);
        // The first samples are left out while the filters fill. The tone has 100 samples per
        // period, so samples miss its crest by half a step at most, a loss of about 0.0005 and
        // within the tolerance below.
        if (i > 500)
            peak = std::max (peak, std::abs (y));
    }
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_NEAR (peak, 1.0, 1e-3);

    up.clear();
    down.clear();
    double four[4];
    // With cleared histories silence gives exactly zero; any sample left from the tone would show
    // here.
    up.processSample (0.0, four);
    EXPECT_EQ (down.processSample (four), 0.0);
}

TEST (DefaultTheme, ClassicTable)
{
    const auto classic = Themes::createClassic();
    EXPECT_EQ (classic.name, "Classic");
    EXPECT_EQ (classic.getColourCount(), 37u);
    EXPECT_EQ (classic.get (36)->getARGB(), 0xff1f1f1fu);
    EXPECT_EQ (classic.get (5), classic.get (0));
    EXPECT_EQ (classic.get (6), classic.get (1));
    for (int e = 12; e <= 15; ++e)
        EXPECT_EQ (classic.get (e)->getARGB(), 0xff6d4c0eu);
    const juce::Colour green (0xff5a951eu);
    // Entry 4 is derived from the green: same hue and saturation, at full brightness.
    EXPECT_EQ (classic.get (4)->getARGB(), green.withBrightness (1.0f).getARGB());
    // The 37 entries have indices 0 to 36; outside them get() returns an empty optional, and set()
    // below must not enlarge the table.
    EXPECT_FALSE (classic.get (37).has_value());
    EXPECT_FALSE (classic.get (-1).has_value());

    auto copy = classic;
    copy.set (37, juce::Colours::white); // skipped
    EXPECT_EQ (copy.colours.size(), 37u);
    EXPECT_EQ (COLORS.name, "Classic");
    EXPECT_EQ (COLORS.get (0)->getARGB(), 0xffbe2f14u);
}
