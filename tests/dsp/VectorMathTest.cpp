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

using kv_vector_math::InstructionSet;
const InstructionSet allSets[] = { InstructionSet::sse2, InstructionSet::avx2, InstructionSet::avx512 };

// The sets this processor can run; a set it lacks is not a test that could
// pass here, so it is not instantiated rather than skipped.
std::vector<InstructionSet> supportedSets()
{
    std::vector<InstructionSet> sets;
    for (auto set : allSets)
        if (kv_vector_math::isSupported (set))
            sets.push_back (set);
    return sets;
}

// Each test runs on every instruction set this processor has, so that the
// narrower ones a user's processor may fall back to are checked here too.
class VectorMath : public testing::TestWithParam<InstructionSet>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (kv_vector_math::selectInstructionSet (GetParam()));
    }

    void TearDown() override { kv_vector_math::selectInstructionSet (loaded); }

    const InstructionSet loaded = kv_vector_math::selectedInstructionSet();
};
} // namespace

namespace
{
const char* nameOf (InstructionSet set)
{
    switch (set)
    {
        case InstructionSet::sse2: return "SSE2";
        case InstructionSet::avx2: return "AVX2";
        case InstructionSet::avx512: return "AVX512";
    }
    return "Unknown";
}
} // namespace

// What a test's name shows of its parameter (the enum's bytes otherwise).
[[maybe_unused]] static void PrintTo (InstructionSet set, std::ostream* os) { *os << nameOf (set); }

INSTANTIATE_TEST_SUITE_P (EachSet, VectorMath, testing::ValuesIn (supportedSets()),
                          [] (const testing::TestParamInfo<InstructionSet>& info) { return nameOf (info.param); });

TEST (VectorMathDispatch, TheWidestSupportedSetIsSelectedAtLoad)
{
    EXPECT_TRUE (kv_vector_math::isSupported (InstructionSet::sse2));
    InstructionSet widest = InstructionSet::sse2;
    for (auto set : allSets)
        if (kv_vector_math::isSupported (set))
            widest = set;
    EXPECT_EQ (kv_vector_math::selectedInstructionSet(), widest);
}

TEST_P (VectorMath, LogAndExpAreWithinAnUlpOfTheStandardLibrary)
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

TEST_P (VectorMath, ComplexExpMatchesTheStandardLibrary)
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

TEST_P (VectorMath, ArgumentsOutsideTheKernelsGoToTheStandardLibrary)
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

TEST_P (VectorMath, AnyLengthGivesEachElementItsOwnResult)
{
    // Lengths around every register width and the chunks of arrays with
    // outsiders: each element's result is the one it gets inside a long
    // array, and nothing past the end is written.
    const auto x = logUniform (300, 1e-6, 1e6, 7);
    const auto e = uniform (300, -50.0, 50.0, 8);
    std::vector<std::complex<double>> z (150);
    for (size_t i = 0; i < z.size(); ++i)
        z[i] = { e[i] / 10.0, e[i + 150] };

    std::vector<double> logAll (x.size()), expAll (e.size());
    std::vector<std::complex<double>> cexpAll (z.size());
    kv_vector_math::log (x.data(), logAll.data(), x.size());
    kv_vector_math::exp (e.data(), expAll.data(), e.size());
    kv_vector_math::cexp (z.data(), cexpAll.data(), z.size());

    const double sentinel = 12345.0;
    for (size_t n : { 0, 1, 2, 3, 5, 7, 8, 9, 15, 17, 63, 64, 65, 130 })
    {
        std::vector<double> y (n + 1, sentinel);
        kv_vector_math::log (x.data(), y.data(), n);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ (y[i], logAll[i]) << "log, length " << n << ", element " << i;
        EXPECT_EQ (y[n], sentinel) << "log, length " << n;

        y.assign (n + 1, sentinel);
        kv_vector_math::exp (e.data(), y.data(), n);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ (y[i], expAll[i]) << "exp, length " << n << ", element " << i;
        EXPECT_EQ (y[n], sentinel) << "exp, length " << n;

        if (n >= z.size())
            continue;
        std::vector<std::complex<double>> w (n + 1, sentinel);
        kv_vector_math::cexp (z.data(), w.data(), n);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ (w[i], cexpAll[i]) << "cexp, length " << n << ", element " << i;
        EXPECT_EQ (w[n], sentinel) << "cexp, length " << n;
    }
}

TEST_P (VectorMath, OutsidersAnywhereInALongArrayInPlace)
{
    // Outsiders in different chunks, at chunk edges and in the last partial
    // register, the array overwritten in place: the ordinary elements keep the
    // kernels' results, the outsiders get the standard library's.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const size_t n = 203;
    const size_t at[] = { 0, 5, 63, 64, 65, 127, 128, 200, 202 };

    auto x = logUniform (static_cast<int> (n), 1e-3, 1e3, 9);
    std::vector<double> kernel (n);
    kv_vector_math::log (x.data(), kernel.data(), n);
    const double logOutsiders[] = { 0.0, -2.0, inf, nan, 1e-310 };
    for (size_t k = 0; k < std::size (at); ++k)
        x[at[k]] = logOutsiders[k % std::size (logOutsiders)];
    auto want = kernel;
    for (size_t i : at)
        want[i] = std::log (x[i]);
    kv_vector_math::log (x.data(), x.data(), n);
    for (size_t i = 0; i < n; ++i)
        EXPECT_LE (ulps (x[i], want[i]), 0.0) << "log " << i;

    auto e = uniform (static_cast<int> (n), -20.0, 20.0, 10);
    kv_vector_math::exp (e.data(), kernel.data(), n);
    const double expOutsiders[] = { 710.0, -720.0, -inf, nan, 701.0 };
    for (size_t k = 0; k < std::size (at); ++k)
        e[at[k]] = expOutsiders[k % std::size (expOutsiders)];
    want = kernel;
    for (size_t i : at)
        want[i] = std::exp (e[i]);
    kv_vector_math::exp (e.data(), e.data(), n);
    for (size_t i = 0; i < n; ++i)
        EXPECT_LE (ulps (e[i], want[i]), 0.0) << "exp " << i;

    const auto re = uniform (static_cast<int> (n), -5.0, 5.0, 11);
    const auto im = uniform (static_cast<int> (n), -30.0, 30.0, 12);
    std::vector<std::complex<double>> z (n), zKernel (n);
    for (size_t i = 0; i < n; ++i)
        z[i] = { re[i], im[i] };
    kv_vector_math::cexp (z.data(), zKernel.data(), n);
    const std::complex<double> cexpOutsiders[] = { { 0.5, 2e5 }, { 750.0, 1.0 }, { nan, 1.0 }, { 1.0, -inf } };
    for (size_t k = 0; k < std::size (at); ++k)
        z[at[k]] = cexpOutsiders[k % std::size (cexpOutsiders)];
    auto zWant = zKernel;
    for (size_t i : at)
        zWant[i] = std::exp (z[i]);
    kv_vector_math::cexp (z.data(), z.data(), n);
    for (size_t i = 0; i < n; ++i)
    {
        EXPECT_LE (ulps (z[i].real(), zWant[i].real()), 0.0) << "cexp " << i;
        EXPECT_LE (ulps (z[i].imag(), zWant[i].imag()), 0.0) << "cexp " << i;
    }
}

TEST_P (VectorMath, AllocatesNothing)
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
