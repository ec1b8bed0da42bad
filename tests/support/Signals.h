#pragma once

#include <armadillo>

#include <random>
#include <vector>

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
// The same noise as a std::vector, for code that works on plain arrays.
inline std::vector<double> noiseVector (std::size_t n, unsigned seed)
{
    const arma::vec x = noise (static_cast<arma::uword> (n), seed);
    return std::vector<double> (x.begin(), x.end());
}
} // namespace TestSignals
