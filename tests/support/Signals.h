#pragma once

#include <armadillo>

#include <random>

// Test signals shared by the DSP tests and benchmarks.
namespace TestSignals
{
// n samples of uniform noise in [-1, 1), repeatable for a seed.
inline arma::vec noise (arma::uword n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    arma::vec x (n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}
} // namespace TestSignals
