#include "dsp/KV_VectorMath.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
// Distance in units in the last place, for results of the same sign.
double ulps (double got, double want)
{
    if (got == want)
        return 0.0;
    if (std::isnan (got) || std::isnan (want))
        return std::isnan (got) && std::isnan (want) ? 0.0 : INFINITY;
    const double ulp = std::nextafter (std::abs (want), INFINITY) - std::abs (want);
    return std::abs (got - want) / ulp;
}

std::vector<double> logUniform (int n, double lo, double hi, unsigned seed)
{
    std::mt19937_64 rng (seed);
    std::uniform_real_distribution<double> u (std::log (lo), std::log (hi));
    std::vector<double> x (static_cast<size_t> (n));
    for (auto& v : x)
        v = std::exp (u (rng));
    return x;
}

std::vector<double> uniform (int n, double lo, double hi, unsigned seed)
{
    std::mt19937_64 rng (seed);
    std::uniform_real_distribution<double> u (lo, hi);
    std::vector<double> x (static_cast<size_t> (n));
    for (auto& v : x)
        v = u (rng);
    return x;
}
} // namespace

TEST (VectorMath, LogAndExpAreWithinAnUlpOfTheStandardLibrary)
{
    // The ranges the signal path uses and well beyond: magnitudes of spectra
    // and gains, levels in dB, exponents of reductions and tilts.
    auto x = logUniform (20000, 1e-300, 1e300, 1);
    for (double v : { 1.0, 0.5, 2.0, 1.4142135623730951, 1.4142135623730950, 1.0000000000000002, 0.9999999999999999,
                      DBL_MIN, DBL_MAX, 1e-12, 1e-37 })
        x.push_back (v);
    std::vector<double> y (x.size());
    kv_vector_math::log (x.data(), y.data(), x.size());
    double worst = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
        worst = std::max (worst, ulps (y[i], std::log (x[i])));
    EXPECT_LE (worst, 1.0) << "log";

    auto e = uniform (20000, -700.0, 700.0, 2);
    const auto small = uniform (20000, -30.0, 30.0, 3);
    e.insert (e.end(), small.begin(), small.end());
    for (double v : { 0.0, -0.0, 1e-300, -1e-300, 700.0, -700.0, 0.5 * M_LN2, -0.5 * M_LN2 })
        e.push_back (v);
    y.resize (e.size());
    kv_vector_math::exp (e.data(), y.data(), e.size());
    worst = 0.0;
    for (size_t i = 0; i < e.size(); ++i)
        worst = std::max (worst, ulps (y[i], std::exp (e[i])));
    EXPECT_LE (worst, 1.0) << "exp";
}

TEST (VectorMath, ComplexExpMatchesTheStandardLibrary)
{
    const auto re = uniform (20000, -60.0, 40.0, 4);
    auto im = uniform (20000, -40.0, 40.0, 5);
    const auto far = uniform (2000, -1e5, 1e5, 6);
    std::copy (far.begin(), far.end(), im.begin());
    std::vector<std::complex<double>> z (re.size()), y (re.size());
    for (size_t i = 0; i < z.size(); ++i)
        z[i] = { re[i], im[i] };
    kv_vector_math::cexp (z.data(), y.data(), z.size());

    // Relative to the magnitude: a part near a zero of cos or sin is small
    // next to the other and carries the other's absolute rounding.
    double worst = 0.0;
    for (size_t i = 0; i < z.size(); ++i)
    {
        const auto want = std::exp (z[i]);
        worst = std::max (worst, std::abs (y[i] - want) / std::abs (want));
    }
    EXPECT_LE (worst, 4 * DBL_EPSILON);
}

TEST (VectorMath, ArgumentsOutsideTheKernelsGoToTheStandardLibrary)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double denormal = std::numeric_limits<double>::denorm_min() * 12345.0;

    // Mixed into ordinary arguments, which keep their kernel results, and
    // computed in place.
    std::vector<double> x { 2.0, 0.0, -0.0, -1.0, inf, -inf, nan, denormal, 3.0 };
    std::vector<double> want (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        want[i] = std::log (x[i]);
    kv_vector_math::log (x.data(), x.data(), x.size());
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_LE (ulps (x[i], want[i]), 1.0) << i;

    std::vector<double> e { 1.0, 800.0, -800.0, 709.5, -745.0, inf, -inf, nan, -1.0 };
    for (size_t i = 0; i < e.size(); ++i)
        want[i] = std::exp (e[i]);
    kv_vector_math::exp (e.data(), e.data(), e.size());
    for (size_t i = 0; i < e.size(); ++i)
        EXPECT_LE (ulps (e[i], want[i]), 1.0) << i;

    std::vector<std::complex<double>> z { { 1.0, 2.0 }, { 800.0, 0.5 }, { 0.5, 1e6 }, { nan, 0.0 }, { 0.0, inf },
                                          { -inf, 1.0 }, { 0.0, 0.0 }, { -2.0, -3.0 } };
    std::vector<std::complex<double>> zWant (z.size());
    for (size_t i = 0; i < z.size(); ++i)
        zWant[i] = std::exp (z[i]);
    kv_vector_math::cexp (z.data(), z.data(), z.size());
    for (size_t i = 0; i < z.size(); ++i)
    {
        EXPECT_LE (ulps (z[i].real(), zWant[i].real()), 2.0) << i;
        EXPECT_LE (ulps (z[i].imag(), zWant[i].imag()), 2.0) << i;
    }
}

TEST (VectorMath, AllocatesNothing)
{
    std::vector<double> x (4096, 0.25), y (4096);
    std::vector<std::complex<double>> z (2049, { 0.5, 1.0 }), w (2049);
    x[7] = -1.0; // one argument for the standard library too
    ScopedAllocationCounter counter;
    kv_vector_math::log (x.data(), y.data(), x.size());
    kv_vector_math::exp (x.data(), y.data(), x.size());
    kv_vector_math::cexp (z.data(), w.data(), z.size());
    EXPECT_EQ (counter.count(), 0u);
}
