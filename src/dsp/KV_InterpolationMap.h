#pragma once

#include <armadillo>

// A piecewise-linear function through nodes (map_x ascending, map_y the values
// there). Outside the nodes it either holds the end values or continues the
// first or last segment. The interval of the last lookup is remembered, so a
// run of nearby values (the points of a curve mapped in order) finds its
// interval with a short walk; maps of more than 64 nodes use a binary search.
//
// Lookups write the cached interval, so one map must not be used by two threads
// at once. At least two nodes are needed; element access is bounds-checked.
class KV_InterpolationMap
{
public:
    KV_InterpolationMap() = default;

    void setMapping (const arma::vec& x, const arma::vec& y);

    double process (double value, bool extrapolate) const;
    arma::vec processVector (const arma::vec& values, bool extrapolate) const;

    arma::u64 findInterval (double value) const;
    arma::u64 findIntervalBinary (double value) const;

    arma::u64 getLastInterval() const noexcept { return last_interval; }
    const arma::vec& getX() const noexcept { return map_x; }
    const arma::vec& getY() const noexcept { return map_y; }

private:
    static constexpr arma::uword binarySearchAbove = 64;

    mutable arma::u64 last_interval = 0;
    arma::vec map_x;
    arma::vec map_y;
};
