#include "dsp/KV_LogRebinSpectrum.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// The engine's analysis bins: k * 44100 / 4096 for k = 0 ... 2048.
arma::vec binFrequencies()
{
    arma::vec f (2049);
    for (arma::uword k = 0; k < f.n_elem; ++k)
        f (k) = static_cast<double> (k) * 44100.0 / 4096.0;
    return f;
}

std::vector<double> toVector (const arma::vec& v)
{
    return std::vector<double> (v.begin(), v.end());
}

std::vector<unsigned long long> toVector (const arma::Col<arma::u64>& v)
{
    return std::vector<unsigned long long> (v.begin(), v.end());
}

// Bins of band j per the table: edge_bins[j] ... edge_bins[j + 1] - 1.
std::vector<long long> binCounts (const KV_LogRebinSpectrum& r)
{
    std::vector<long long> counts;
    const auto& e = r.getEdgeBins();
    for (arma::uword j = 0; j + 1 < e.n_elem; ++j)
        counts.push_back (static_cast<long long> (e (j + 1)) - static_cast<long long> (e (j)));
    return counts;
}
} // namespace

TEST (LogRebinSpectrumTest, NoteFrequencies)
{
    struct Case
    {
        double fmin, fmax, bandsPerOctave;
        std::vector<double> expected;
    };
    const Case cases[] = {
        { 100.0, 1000.0, 1.0, { 110.0, 220.0, 440.0, 880.0 } },
        { 440.0, 880.0, 1.0, { 440.0, 880.0 } }, // notes exactly on both limits are kept
        { 200.0, 260.0, 12.0, { 440.0 * std::pow (2.0, -13.0 / 12.0), 220.0,
                                440.0 * std::pow (2.0, -11.0 / 12.0), 440.0 * std::pow (2.0, -10.0 / 12.0) } },
        // No usable grid: only the limits.
        { 100.0, 1000.0, 0.0, { 100.0, 1000.0 } },
        { 100.0, 1000.0, -3.0, { 100.0, 1000.0 } },
        { 450.0, 460.0, 1.0, { 450.0, 460.0 } }, // no note inside
        { 500.0, 500.0, 0.0, { 500.0 } },
        { 600.0, 500.0, 0.0, {} },
        // Limits at or below 0 Hz have no note index; they must not turn into
        // an unbounded or undefined range of notes.
        { 0.0, 1000.0, 12.0, { 0.0, 1000.0 } },
        { -10.0, 1000.0, 12.0, { -10.0, 1000.0 } },
    };

    for (const auto& c : cases)
    {
        const auto notes = toVector (KV_LogRebinSpectrum::calculate_note_frequencies (c.fmin, c.fmax, c.bandsPerOctave));
        ASSERT_EQ (notes.size(), c.expected.size()) << c.fmin << " to " << c.fmax << " at " << c.bandsPerOctave;
        for (size_t i = 0; i < notes.size(); ++i)
            EXPECT_NEAR (notes[i], c.expected[i], 1e-9) << c.fmin << " to " << c.fmax << ", note " << i;
    }
}

TEST (LogRebinSpectrumTest, OneBandPerOctaveOnTheEngineBins)
{
    KV_LogRebinSpectrum r;
    const auto centres = r.init (binFrequencies(), 10.0, 22050.0, 1.0, 1);

    const std::vector<double> expectedCentres { 10, 13.75, 27.5, 55, 110, 220, 440, 880, 1760, 3520, 7040, 14080, 22050 };
    ASSERT_EQ (centres.n_elem, expectedCentres.size());
    for (size_t j = 0; j < expectedCentres.size(); ++j)
        EXPECT_NEAR (centres (j), expectedCentres[j], 1e-9);
    EXPECT_EQ (toVector (r.getCenters()), toVector (centres));

    const auto& edges = r.getBandEdges();
    ASSERT_EQ (edges.n_elem, 14u);
    const double expectedEdges[] = { 10, 11.73, 19.45, 38.89, 77.78, 155.56, 311.13, 622.25 };
    for (size_t j = 0; j < std::size (expectedEdges); ++j)
        EXPECT_NEAR (edges (j), expectedEdges[j], 0.005) << "edge " << j;
    for (arma::uword j = 1; j + 1 < edges.n_elem; ++j)
        EXPECT_DOUBLE_EQ (edges (j), std::sqrt (centres (j - 1) * centres (j)));
    EXPECT_EQ (edges (13), 22050.0);

    EXPECT_EQ (toVector (r.getEdgeBins()),
               (std::vector<unsigned long long> { 1, 2, 2, 4, 8, 15, 29, 58, 116, 232, 463, 925, 1637, 2048 }));
    EXPECT_EQ (binCounts (r), (std::vector<long long> { 1, 0, 2, 4, 7, 14, 29, 58, 116, 231, 462, 712, 411 }));
}

TEST (LogRebinSpectrumTest, FineGridSplitsTheLowEndIntoSingleBins)
{
    const auto bins = binFrequencies();
    KV_LogRebinSpectrum r;
    const auto centres = r.init (bins, 10.0, 22050.0, 12.0, 1);

    ASSERT_EQ (centres.n_elem, 102u);
    EXPECT_EQ (centres (0), 10.0);
    for (arma::uword k = 1; k <= 21; ++k)
        EXPECT_EQ (centres (k), bins (k)) << "bin " << k;
    EXPECT_NEAR (centres (21), 226.10, 0.005);
    EXPECT_NEAR (centres (22), 440.0 * std::pow (2.0, -11.0 / 12.0), 1e-9); // 233.08 Hz
    EXPECT_NEAR (centres (100), 440.0 * std::pow (2.0, 67.0 / 12.0), 1e-6); // highest note below 22050 Hz
    EXPECT_EQ (centres (101), 22050.0);

    // The split sits at the upper edge of the 220 Hz band of the note grid.
    const double split = std::sqrt (440.0 * std::pow (2.0, -12.0 / 12.0) * 440.0 * std::pow (2.0, -11.0 / 12.0));
    EXPECT_NEAR (split, 226.45, 0.005);

    // Each bin below the split is a band of its own; the band of the first
    // note above the split starts right after the last of them.
    const auto counts = binCounts (r);
    ASSERT_EQ (counts.size(), 102u);
    for (size_t j = 1; j <= 21; ++j)
        EXPECT_EQ (counts[j], 1) << "band " << j;
    EXPECT_EQ (r.getEdgeBins() (22), 22u);
}

TEST (LogRebinSpectrumTest, CalcAveragesWideBandsAndInterpolatesEmptyOnes)
{
    const auto bins = binFrequencies();
    KV_LogRebinSpectrum r;
    const auto centres = r.init (bins, 10.0, 22050.0, 1.0, 1);

    // A spectrum linear in frequency: a band's mean equals the mean of its bin
    // indices, an interpolated value the (fractional) bin at its centre. The
    // Nyquist bin lies in no band, so a huge value there must not show up.
    arma::vec spectrum (bins.n_elem);
    for (arma::uword k = 0; k < spectrum.n_elem; ++k)
        spectrum (k) = static_cast<double> (k);
    spectrum (2048) = 1e12;

    arma::vec out (centres.n_elem, arma::fill::value (-1.0));
    r.calc (spectrum, out);

    const auto& e = r.getEdgeBins();
    for (arma::uword j = 0; j < centres.n_elem; ++j)
    {
        if (j == 1)
            continue;
        const double expectedMean = (static_cast<double> (e (j)) + static_cast<double> (e (j + 1)) - 1.0) / 2.0;
        EXPECT_DOUBLE_EQ (out (j), expectedMean) << "band " << j;
    }
    EXPECT_NEAR (out (1), 13.75 * 4096.0 / 44100.0, 1e-12); // the empty band at 13.75 Hz
    EXPECT_LT (out (12), 2048.0);
}

TEST (LogRebinSpectrumTest, MaxDiffIsClampedAndDecidesWhichBandsAreInterpolated)
{
    // Bins every 10 Hz.
    arma::vec bins (61);
    for (arma::uword k = 0; k < bins.n_elem; ++k)
        bins (k) = 10.0 * static_cast<double> (k);

    struct Case
    {
        int argument, expected;
    };
    for (const auto c : { Case { 0, 1 }, Case { -5, 1 }, Case { 1, 1 }, Case { 2, 2 }, Case { 3, 3 }, Case { 7, 3 } })
    {
        KV_LogRebinSpectrum r;
        r.init (bins, 100.0, 400.0, 1.0, c.argument);
        EXPECT_EQ (r.getMaxDiff(), c.expected) << "argument " << c.argument;
    }

    // A curved spectrum tells a mean from an interpolated value. 200 to 215 Hz
    // without a note grid: centres 200 and 215 Hz, one bin (200 and 210 Hz) each.
    const arma::vec spectrum = arma::square (bins);
    for (const int maxDiff : { 1, 2, 3 })
    {
        KV_LogRebinSpectrum r;
        const auto centres = r.init (bins, 200.0, 215.0, 0.0, maxDiff);
        ASSERT_EQ (centres.n_elem, 2u);
        EXPECT_EQ (binCounts (r), (std::vector<long long> { 1, 1 }));

        arma::vec out (2);
        r.calc (spectrum, out);
        if (maxDiff == 1)
        {
            EXPECT_DOUBLE_EQ (out (0), 200.0 * 200.0); // mean of the one bin at 200 Hz
            EXPECT_DOUBLE_EQ (out (1), 210.0 * 210.0);
        }
        else
        {
            EXPECT_DOUBLE_EQ (out (0), 200.0 * 200.0); // interpolated at the centre, on a bin
            EXPECT_DOUBLE_EQ (out (1), 0.5 * (210.0 * 210.0 + 220.0 * 220.0)); // centre 215 Hz
        }
    }
}

TEST (LogRebinSpectrumTest, DegenerateRangesGiveOneOrTwoBands)
{
    const auto bins = binFrequencies();

    {
        // No note grid: two bands centred at the limits, meeting at their geometric mean.
        KV_LogRebinSpectrum r;
        const auto centres = r.init (bins, 100.0, 1000.0, 0.0, 1);
        EXPECT_EQ (toVector (centres), (std::vector<double> { 100.0, 1000.0 }));
        EXPECT_EQ (toVector (r.getBandEdges()), (std::vector<double> { 100.0, std::sqrt (100000.0), 1000.0 }));
    }
    {
        KV_LogRebinSpectrum r;
        const auto centres = r.init (bins, 450.0, 460.0, 1.0, 1);
        EXPECT_EQ (toVector (centres), (std::vector<double> { 450.0, 460.0 }));
    }
    {
        // Equal limits: one band holding every bin.
        KV_LogRebinSpectrum r;
        const auto centres = r.init (bins, 500.0, 500.0, 12.0, 1);
        EXPECT_EQ (toVector (centres), (std::vector<double> { 500.0 }));
        EXPECT_EQ (toVector (r.getBandEdges()), (std::vector<double> { 500.0, 500.0 }));
        EXPECT_EQ (toVector (r.getEdgeBins()), (std::vector<unsigned long long> { 0, 2049 }));

        arma::vec out (1);
        r.calc (arma::linspace (0.0, 2048.0, 2049), out);
        EXPECT_DOUBLE_EQ (out (0), 1024.0);
    }
    {
        // Reversed limits: the same, centred between them, edges as given.
        KV_LogRebinSpectrum r;
        const auto centres = r.init (bins, 800.0, 200.0, 12.0, 1);
        EXPECT_EQ (toVector (centres), (std::vector<double> { 500.0 }));
        EXPECT_EQ (toVector (r.getBandEdges()), (std::vector<double> { 800.0, 200.0 }));
        EXPECT_EQ (toVector (r.getEdgeBins()), (std::vector<unsigned long long> { 0, 2049 }));
    }
    {
        // A lower limit of 0 Hz makes two equal edges (sqrt(0 * f) = 0): the
        // first band is empty and interpolated, and calc still has an upper
        // edge for every band.
        KV_LogRebinSpectrum r;
        const auto centres = r.init (bins, 0.0, 1000.0, 12.0, 1);
        EXPECT_EQ (toVector (centres), (std::vector<double> { 0.0, 1000.0 }));
        ASSERT_EQ (r.getEdgeBins().n_elem, 3u);

        arma::vec spectrum (bins.n_elem, arma::fill::value (2.0));
        spectrum (0) = 7.0;
        arma::vec out (2);
        r.calc (spectrum, out);
        EXPECT_DOUBLE_EQ (out (0), 7.0);
        EXPECT_DOUBLE_EQ (out (1), (7.0 + 2.0 * 92.0) / 93.0); // bins 0 ... 92 lie below 1000 Hz
    }
}

TEST (LogRebinSpectrumTest, CalcWithoutBinsOrTableAndWithShortBuffers)
{
    {
        // No bins at all: every band is interpolated from nothing.
        KV_LogRebinSpectrum r;
        const auto centres = r.init (arma::vec(), 100.0, 1000.0, 1.0, 1);
        arma::vec out (centres.n_elem, arma::fill::zeros);
        r.calc (arma::vec(), out);
        for (const double v : out)
            EXPECT_TRUE (std::isnan (v));
    }
    {
        // No table yet: the output is left alone.
        KV_LogRebinSpectrum r;
        arma::vec out { 1.0, 2.0, 3.0 };
        r.calc (arma::vec (10, arma::fill::ones), out);
        EXPECT_EQ (toVector (out), (std::vector<double> { 1.0, 2.0, 3.0 }));
    }
    {
        // A spectrum or an output shorter than the table needs stops with
        // Armadillo's bounds error instead of reading or writing past it.
        KV_LogRebinSpectrum r;
        const auto centres = r.init (binFrequencies(), 10.0, 22050.0, 1.0, 1);
        arma::vec out (centres.n_elem);
        EXPECT_THROW (r.calc (arma::vec (100, arma::fill::ones), out), std::logic_error);
        arma::vec shortOut (centres.n_elem - 1);
        EXPECT_THROW (r.calc (arma::vec (2049, arma::fill::ones), shortOut), std::logic_error);
    }
}

TEST (LogRebinSpectrumTest, ReinitReplacesTheTableAndCalcAllocatesNothing)
{
    const auto bins = binFrequencies();
    KV_LogRebinSpectrum r;
    r.init (bins, 10.0, 22050.0, 12.0, 1);
    const auto centres = r.init (bins, 10.0, 22050.0, 1.0, 1);
    EXPECT_EQ (centres.n_elem, 13u);
    EXPECT_EQ (r.getEdgeBins().n_elem, 14u);

    // The engine's detail instance: 24 bands per octave with interpolated bands.
    const auto detail = r.init (bins, 10.0, 22050.0, 24.0, 1);
    arma::vec spectrum = arma::linspace (-60.0, 0.0, bins.n_elem);
    arma::vec out (detail.n_elem);

    ScopedAllocationCounter counter;
    for (int block = 0; block < 10; ++block)
        r.calc (spectrum, out);
    EXPECT_EQ (counter.count(), 0u);
}
