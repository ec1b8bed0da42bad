#pragma once

#include <armadillo>

// Resamples values given on a fixed ascending grid x onto fixed targets xi with
// a piecewise cubic Hermite curve whose tangents keep it monotone between
// neighbouring points: no overshoot, no new extrema, flat between equal values.
// Everything that depends on the grids alone (interval search, basis weights)
// is done once in init(), so calc() is two passes and allocates nothing.
//
// Outside [x0, x(n-1)] the curve continues as the cubic of the first or last
// interval. Optional log mode interpolates log10(y) over log10(x) (or dB values
// with useDb) and returns linear values.
//
// The source storage only grows: reinit() with fewer points than before, or
// with as many as reserve() made room for, allocates nothing, so the source
// grid can change on the audio thread. A copy keeps the room.
class KV_Hermite_Interpolation
{
public:
    KV_Hermite_Interpolation() = default;

    // x must be strictly ascending with at least one point (two for calc).
    void init (const arma::vec& x, const arma::vec& xi, bool useLog, bool useDb);
    void _init (const arma::vec& x, const arma::vec& xi);

    // Linear mode over the first numX values of x (strictly ascending, at most
    // x.n_elem). Allocates nothing when there is room for numX source points
    // and xi has as many targets as at the last init.
    void reinit (const arma::vec& x, arma::uword numX, const arma::vec& xi);

    // Makes room for maxX source points; keeps the current set-up.
    void reserve (arma::uword maxX);

    // y holds one value per source point (only the first n are read); out is
    // resized to the number of targets (no allocation when it already fits).
    void calc (const arma::vec& y, arma::vec& out);

    // The interpolation in the current domain; returns a copy of yi (allocates).
    arma::vec _calc (const arma::vec& y);

    // Prints two fixed cases and their results to standard output.
    void test();

    int getNumX() const noexcept { return num_x; }
    int getNumXi() const noexcept { return num_xi; }
    // Copies of the first num_x tangents and num_x - 1 secants.
    arma::vec getTangents() const;
    arma::vec getSecants() const;
    const arma::vec& getYi() const noexcept { return yi; }
    bool usesLog() const noexcept { return use_log; }
    bool usesDb() const noexcept { return use_db; }

private:
    void setSource (const double* source, arma::uword n, const arma::vec& newXi);
    void interpolate (const arma::vec& y);

    int num_x = 0;
    int num_xi = 0;
    arma::vec yi;
    // x, tangents, secants, y_clamped and log_y hold at least num_x elements;
    // only the first num_x (num_x - 1 secants) are used.
    arma::vec tangents;
    arma::vec secants;
    bool initialized = false;
    bool use_log = false;
    bool use_db = false;
    arma::vec x;
    arma::vec xi;
    arma::Col<arma::u64> lower_index;
    arma::Col<arma::u64> upper_index;
    arma::vec width;
    arma::vec position;
    arma::vec h00;
    arma::vec h10;
    arma::vec h01;
    arma::vec h11;
    arma::vec x_clamped;
    arma::vec xi_clamped;
    arma::vec log_x;
    arma::vec log_xi;
    arma::vec y_clamped;
    arma::vec log_y;
    arma::vec log_yi;
};
