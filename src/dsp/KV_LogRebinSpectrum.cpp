#include "dsp/KV_LogRebinSpectrum.h"

#include "dsp/KV_Contract.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <vector>

namespace
{
arma::vec limitsOnly (double fmin, double fmax)
{
    if (fmin < fmax)
        return arma::vec { fmin, fmax };
    if (fmin == fmax)
        return arma::vec { fmin };
    return arma::vec();
}

// A note index must exist as an int: limits at or below 0 Hz, NaN, or an
// absurdly fine grid would otherwise turn into an undefined conversion.
bool fitsInt (double k)
{
    return k >= static_cast<double> (INT_MIN) && k <= static_cast<double> (INT_MAX);
}

int32_t binCount (const arma::Col<arma::u64>& edgeBins, arma::uword band)
{
    return static_cast<int32_t> (edgeBins (band + 1) - edgeBins (band));
}

// The note indices k of the notes 440 * 2^(k / b) inside [fmin, fmax]; false
// when there is no usable note grid (no positive density, no representable
// index, or no index inside the limits).
bool noteRange (double fmin, double fmax, double bins_per_octave, int& kmin, int& kmax)
{
    if (! (bins_per_octave > 0.0))
        return false;

    const double r = std::pow (2.0, 1.0 / bins_per_octave);
    const double kminD = std::ceil (std::log (fmin / 440.0) / std::log (r));
    const double kmaxD = std::floor (std::log (fmax / 440.0) / std::log (r));

    if (! fitsInt (kminD) || ! fitsInt (kmaxD))
        return false;

    kmin = static_cast<int> (kminD);
    kmax = static_cast<int> (kmaxD);
    return kmin <= kmax;
}

double noteFrequency (double ratio, int64_t k)
{
    return std::pow (ratio, static_cast<double> (k)) * 440.0;
}

// Sorts the first count values and drops repeats; returns the new count.
arma::uword sortUnique (arma::vec& values, arma::uword count)
{
    double* first = values.memptr();
    std::sort (first, first + count);
    return static_cast<arma::uword> (std::unique (first, first + count) - first);
}
} // namespace

arma::vec KV_LogRebinSpectrum::calculate_note_frequencies (double fmin, double fmax, double bins_per_octave)
{
    int kmin = 0, kmax = -1;
    if (! noteRange (fmin, fmax, bins_per_octave, kmin, kmax))
        return limitsOnly (fmin, fmax);

    // pow(r, k) can round a note just outside a limit; such a note is dropped.
    const double ratio = std::pow (2.0, 1.0 / bins_per_octave);
    std::vector<double> notes;
    notes.reserve (static_cast<size_t> (static_cast<int64_t> (kmax) - kmin + 1));
    for (int64_t k = kmin; k <= kmax; ++k)
    {
        const double f = noteFrequency (ratio, k);
        if (fmin <= f && f <= fmax)
            notes.push_back (f);
    }
    return arma::vec (notes);
}

arma::uword KV_LogRebinSpectrum::max_band_count (arma::uword numBins, double fmin, double fmax, double bins_per_octave)
{
    // Candidates are the notes and both limits; a regridded table holds at most
    // every bin, the centres above the split and both limits. The note count
    // only grows with the density.
    int kmin = 0, kmax = -1;
    const auto notes = noteRange (fmin, fmax, bins_per_octave, kmin, kmax)
                           ? static_cast<arma::uword> (static_cast<int64_t> (kmax) - kmin + 1)
                           : arma::uword { 2 };
    return numBins + notes + 4;
}

void KV_LogRebinSpectrum::ensureCapacity (arma::uword bands)
{
    if (bands <= capacity)
        return;

    // resize keeps the values, so a reserve leaves the current table usable.
    capacity = bands;
    centers.resize (capacity);
    band_edges.resize (capacity + 1);
    edge_bins.resize (capacity + 1);
    note_buffer.set_size (capacity);
    candidate_buffer.set_size (capacity);
    regrid_buffer.set_size (capacity);
}

void KV_LogRebinSpectrum::reserve (arma::uword maxBands)
{
    ensureCapacity (maxBands);
}

arma::vec KV_LogRebinSpectrum::getCenters() const
{
    return arma::vec (centers.head (num_bands));
}

arma::vec KV_LogRebinSpectrum::getBandEdges() const
{
    return num_bands == 0 ? arma::vec() : arma::vec (band_edges.head (num_bands + 1));
}

arma::Col<arma::u64> KV_LogRebinSpectrum::getEdgeBins() const
{
    return num_bands == 0 ? arma::Col<arma::u64>() : arma::Col<arma::u64> (edge_bins.head (num_bands + 1));
}

arma::vec KV_LogRebinSpectrum::init (const arma::vec& newFreqs, double fmin, double fmax,
                                     double bins_per_octave, int maxDiff)
{
    rebuild (newFreqs, fmin, fmax, bins_per_octave, maxDiff);
    return getCenters();
}

arma::uword KV_LogRebinSpectrum::rebuild (const arma::vec& newFreqs, double fmin, double fmax,
                                          double bins_per_octave, int maxDiff)
{
    if (&newFreqs != &freqs)
        freqs = newFreqs;

    max_diff = maxDiff < 2 ? 1 : (maxDiff == 2 ? 2 : 3);

    ensureCapacity (max_band_count (freqs.n_elem, fmin, fmax, bins_per_octave));

    // The notes, or only the limits without a usable note grid.
    arma::uword numNotes = 0;
    int kmin = 0, kmax = -1;
    if (noteRange (fmin, fmax, bins_per_octave, kmin, kmax))
    {
        // pow(r, k) can round a note just outside a limit; such a note is dropped.
        const double ratio = std::pow (2.0, 1.0 / bins_per_octave);
        for (int64_t k = kmin; k <= kmax; ++k)
        {
            const double f = noteFrequency (ratio, k);
            if (fmin <= f && f <= fmax)
                note_buffer (numNotes++) = f;
        }
    }
    else if (fmin <= fmax)
    {
        note_buffer (numNotes++) = fmin;
        if (fmin < fmax)
            note_buffer (numNotes++) = fmax;
    }
    if (numNotes == 0)
    {
        note_buffer (0) = fmin;
        note_buffer (1) = fmax;
        numNotes = 2;
    }

    // The limits are centres themselves, so the outermost bands reach exactly to
    // fmin and fmax. NaN and values outside the range are dropped before sorting.
    arma::uword numCandidates = 0;
    auto keepIfInside = [&] (double v)
    {
        if (fmin <= v && v <= fmax)
            candidate_buffer (numCandidates++) = v;
    };
    keepIfInside (fmin);
    for (arma::uword i = 0; i < numNotes; ++i)
        keepIfInside (note_buffer (i));
    keepIfInside (fmax);
    numCandidates = sortUnique (candidate_buffer, numCandidates);

    if (numCandidates < 2)
    {
        num_bands = 1;
        centers (0) = (fmin + fmax) * 0.5;
        band_edges (0) = fmin;
        band_edges (1) = fmax;
        edge_bins (0) = 0;
        edge_bins (1) = static_cast<arma::u64> (freqs.n_elem);
        return num_bands;
    }

    for (arma::uword j = 0; j < numCandidates; ++j)
        centers (j) = candidate_buffer (j);
    num_bands = numCandidates;
    buildEdges (fmin, fmax);

    // Where the note spacing falls below the bin spacing, neighbouring bands
    // would hold the same interpolated value. Find the first band wide enough
    // to average; if a narrow band still follows it, the grid is too fine up to
    // there, and every bin below that band's upper edge becomes a band instead.
    const arma::uword numBands = num_bands;
    arma::uword j0 = numBands;
    for (arma::uword j = 0; j < numBands; ++j)
    {
        if (binCount (edge_bins, j) > max_diff)
        {
            j0 = j;
            break;
        }
    }

    bool narrowAbove = false;
    for (arma::uword j = j0 + 1; j < numBands; ++j)
    {
        if (binCount (edge_bins, j) <= max_diff)
        {
            narrowAbove = true;
            break;
        }
    }

    if (j0 < numBands && narrowAbove)
    {
        const double split = band_edges (j0 + 1);

        arma::uword count = 0;
        regrid_buffer (count++) = fmin;
        bool anyBin = false;
        for (const double f : freqs)
        {
            if (fmin < f && f <= split)
            {
                regrid_buffer (count++) = f;
                anyBin = true;
            }
        }
        for (arma::uword j = 0; j < numBands; ++j)
            if (centers (j) > split)
                regrid_buffer (count++) = centers (j);
        regrid_buffer (count++) = fmax;
        count = sortUnique (regrid_buffer, count);

        if (anyBin)
        {
            for (arma::uword j = 0; j < count; ++j)
                centers (j) = regrid_buffer (j);
            num_bands = count;
            buildEdges (fmin, fmax);
        }
    }

    return num_bands;
}

void KV_LogRebinSpectrum::buildEdges (double fmin, double fmax)
{
    // One edge more than there are centres, always: inner edges are the
    // geometric means of neighbouring centres. Two equal edges make an empty
    // band, which calc interpolates, rather than a band without an upper edge.
    const auto n = num_bands;
    band_edges (0) = fmin;
    for (arma::uword j = 0; j + 1 < n; ++j)
        band_edges (j + 1) = std::sqrt (centers (j) * centers (j + 1));
    band_edges (n) = fmax;

    // A bin exactly on an edge belongs to the band above it. Where the edges
    // ascend, the search goes on from the previous edge's bin.
    const auto numBins = freqs.n_elem;
    for (arma::uword e = 0; e <= n; ++e)
    {
        arma::uword k = 0;
        if (e > 0 && band_edges (e) >= band_edges (e - 1))
            k = static_cast<arma::uword> (edge_bins (e - 1));
        while (k < numBins && ! (freqs (k) >= band_edges (e)))
            ++k;
        edge_bins (e) = static_cast<arma::u64> (k);
    }
}

double KV_LogRebinSpectrum::interpolateAt (const arma::vec& spectrum, double f) const
{
    constexpr const char* where = "KV_LogRebinSpectrum::calc()";
    const auto numBins = freqs.n_elem;
    if (numBins == 0)
        return std::numeric_limits<double>::quiet_NaN();
    if (numBins == 1 || f <= freqs (0))
        return kv_contract::at (spectrum, 0, where);
    if (f >= freqs (numBins - 1))
        return kv_contract::at (spectrum, numBins - 1, where);

    arma::uword k = 1;
    while (k < numBins - 1 && ! (freqs (k) >= f))
        ++k;

    // k - 1 < k, so checking k covers both reads.
    kv_contract::requireIndex (k, spectrum.n_elem, where);
    const double t = (f - freqs (k - 1)) / (freqs (k) - freqs (k - 1));
    return t * spectrum[k] + (1.0 - t) * spectrum[k - 1];
}

void KV_LogRebinSpectrum::calc (const arma::vec& spectrum, arma::vec& out) const
{
    // A spectrum shorter than a band needs, or an output shorter than the
    // table, stops at that band with the out-of-range error instead of touching
    // memory past the end; the bands before it are already written. Each band
    // is checked once, not each bin it reads.
    constexpr const char* where = "KV_LogRebinSpectrum::calc()";
    for (arma::uword j = 0; j < num_bands; ++j)
    {
        const auto first = edge_bins (j);
        const int32_t count = binCount (edge_bins, j);

        double value;
        if (count < max_diff)
        {
            value = interpolateAt (spectrum, centers (j));
        }
        else
        {
            const auto begin = static_cast<arma::uword> (first);
            kv_contract::requireLength (spectrum, begin + static_cast<arma::uword> (count), where);
            double sum = 0.0;
            for (int32_t i = 0; i < count; ++i)
                sum += spectrum[begin + static_cast<arma::uword> (i)];
            value = sum / static_cast<double> (count);
        }
        kv_contract::at (out, j, where) = value;
    }
}

void KV_LogRebinSpectrum::test()
{
    struct Config
    {
        double fmin, fmax, bandsPerOctave;
        int maxDiff;
        bool uneven;
    };
    const Config configs[] = {
        { 100.0, 1000.0, 12.0, 2, false },
        { 50.0, 2000.0, 6.0, 1, false },
        { 200.0, 800.0, 24.0, 3, false },
        { 100.0, 1000.0, 12.0, 2, true },
        { 440.0, 880.0, 12.0, 1, false },
    };

    std::cout << "C++ Log Rebin Spectrum Test:" << std::endl;
    for (const auto& config : configs)
    {
        // 128 bins up to 2540 Hz, evenly or with a spacing that widens upwards.
        arma::vec bins (128);
        for (arma::uword k = 0; k < bins.n_elem; ++k)
        {
            const double kd = static_cast<double> (k);
            bins (k) = config.uneven ? kd * kd * 0.155 : kd * 20.0;
        }
        const arma::vec spectrum = 1.0 + bins / 1000.0;

        KV_LogRebinSpectrum rebin;
        const arma::vec centres = rebin.init (bins, config.fmin, config.fmax, config.bandsPerOctave, config.maxDiff);
        arma::vec result (centres.n_elem, arma::fill::zeros);
        rebin.calc (spectrum, result);

        std::cout << "Range " << config.fmin << " to " << config.fmax << " Hz, "
                  << config.bandsPerOctave << " bands per octave, max_diff " << config.maxDiff
                  << (config.uneven ? ", uneven bins" : ", uniform bins") << std::endl;
        std::cout << "Input frequencies: " << bins.t();
        std::cout << "Input spectrum: " << spectrum.t();
        std::cout << "Centres: " << centres.t();
        std::cout << "Results: " << result.t();
    }
}
