#pragma once

#include <armadillo>

// Maps a spectrum sampled at linear FFT bin frequencies onto a musical grid:
// bands centred on the equal-tempered notes 440 * 2^(k / b) Hz between two
// limits. A band takes the mean of the bins inside it, or, where it holds too
// few bins to average, the spectrum interpolated at its centre. Below the point
// where the note grid becomes finer than the bin spacing, every bin becomes a
// band of its own, so the low end carries no duplicated interpolated values.
//
// init() allocates; calc() allocates nothing and may run per block. rebuild()
// makes a new table in the storage the object already has, so a change of the
// band density can be made on the audio thread once reserve() (or an earlier
// table) has made room for the largest table. The storage only grows, and a
// copy keeps it.
class KV_LogRebinSpectrum
{
public:
    KV_LogRebinSpectrum() = default;

    // The note frequencies inside [fmin, fmax]. Without a usable note grid (no
    // positive band count, or limits for which no note index exists) the result
    // is just the limits: [fmin, fmax], [fmin] when equal, empty when reversed.
    static arma::vec calculate_note_frequencies (double fmin, double fmax, double bins_per_octave);

    // Builds the band table for the given bin frequencies (ascending) and
    // returns the band centres. Bands with fewer than maxDiff bins (clamped to
    // 1..3) are interpolated instead of averaged.
    arma::vec init (const arma::vec& freqs, double fmin, double fmax, double bins_per_octave, int maxDiff);

    // The same table as init, returning the number of bands instead of a copy
    // of the centres. Allocates nothing when freqs has as many values as the
    // previous ones and the table fits into the room already made.
    arma::uword rebuild (const arma::vec& freqs, double fmin, double fmax, double bins_per_octave, int maxDiff);

    // Makes room for tables of up to maxBands bands; keeps the current table.
    void reserve (arma::uword maxBands);

    // The room a table needs for numBins bins between fmin and fmax at this
    // band density; at least as much as any lower density needs.
    static arma::uword max_band_count (arma::uword numBins, double fmin, double fmax, double bins_per_octave);

    // out[j] = value of band j. out must already hold at least as many elements
    // as there are bands and spectrum one value per bin; calc never resizes.
    void calc (const arma::vec& spectrum, arma::vec& out) const;

    // Prints a few fixed configurations and their results to standard output.
    void test();

    // Copies of the current table (they allocate; for set-up code and tests).
    arma::vec getCenters() const;
    arma::vec getBandEdges() const;
    arma::Col<arma::u64> getEdgeBins() const;

    double getCenter (arma::uword band) const { return centers (band); }
    int getMaxDiff() const noexcept { return max_diff; }
    arma::uword getNumBands() const noexcept { return num_bands; }
    arma::uword getCapacity() const noexcept { return capacity; }

private:
    void ensureCapacity (arma::uword bands);
    void buildEdges (double fmin, double fmax);
    double interpolateAt (const arma::vec& spectrum, double f) const;

    arma::vec freqs;
    // The table: the first num_bands centres, num_bands + 1 edges and edge bins.
    // The vectors hold `capacity` (+ 1) elements whatever the band count, so a
    // smaller table never gives memory back that a larger one would need again.
    arma::vec band_edges;
    arma::vec centers;
    arma::Col<arma::u64> edge_bins;
    arma::uword num_bands = 0;
    arma::uword capacity = 0;
    int max_diff = 1;

    // Work space of rebuild, as large as the table.
    arma::vec note_buffer;
    arma::vec candidate_buffer;
    arma::vec regrid_buffer;
};
