#include "dsp/KV_VectorMath.h"
#include "dsp/KV_Simd.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

// The kernels follow the classic argument reductions and polynomials of the
// freely distributable libm of Sun Microsystems (fdlibm: e_log.c, e_exp.c,
// k_sin.c, k_cos.c), without branches, so that loops over them vectorise.
// Elements outside the ranges the kernels serve are recomputed by the
// standard library afterwards. The coefficients come with fdlibm's notice:
//
//   Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.
//   Developed at SunPro, a Sun Microsystems, Inc. business.
//   Permission to use, copy, modify, and distribute this software is freely
//   granted, provided that this notice is preserved.

namespace
{
inline uint64_t bitsOf (double x) noexcept
{
    uint64_t u;
    std::memcpy (&u, &x, sizeof (u));
    return u;
}

inline double fromBits (uint64_t u) noexcept
{
    double x;
    std::memcpy (&x, &u, sizeof (x));
    return x;
}

constexpr double ln2Hi = 6.93147180369123816490e-01;
constexpr double ln2Lo = 1.90821492927058770002e-10;

//==============================================================================
// ln x for positive normal finite x.
inline double logKernel (double x) noexcept
{
    constexpr double lg1 = 6.666666666666735130e-01, lg2 = 3.999999999940941908e-01, lg3 = 2.857142874366239149e-01,
                     lg4 = 2.222219843214978396e-01, lg5 = 1.818357216161805012e-01, lg6 = 1.531383769920937332e-01,
                     lg7 = 1.479819860511658591e-01;

    // x = 2^k m with m in [sqrt(2)/2, sqrt(2)).
    // The biased exponent becomes a double through the bits of 2^52 + e,
    // which packs into vector registers where an integer conversion would not.
    // Halving m where it is above sqrt 2 takes 1 from its exponent bits; the
    // selections are integer masks, which vectorise.
    const uint64_t u = bitsOf (x);
    const double biased = fromBits (0x4330000000000000ull | (u >> 52)) - 4503599627370496.0;
    const uint64_t mantissa = (u & 0x000fffffffffffffull) | 0x3ff0000000000000ull;
    const uint64_t high = static_cast<uint64_t> (0) - static_cast<uint64_t> (fromBits (mantissa) > 1.4142135623730951);
    const double m = fromBits (mantissa - (high & 0x0010000000000000ull));
    const double k = biased - 1023.0 + fromBits (high & 0x3ff0000000000000ull);

    const double f = m - 1.0;
    const double s = f / (2.0 + f);
    const double z = s * s;
    const double w = z * z;
    const double t1 = w * (lg2 + w * (lg4 + w * lg6));
    const double t2 = z * (lg1 + w * (lg3 + w * (lg5 + w * lg7)));
    const double r = t2 + t1;
    const double hfsq = 0.5 * f * f;
    return k * ln2Hi - ((hfsq - (s * (hfsq + r) + k * ln2Lo)) - f);
}

inline bool logServes (double x) noexcept
{
    return (x >= DBL_MIN) & (x <= DBL_MAX);
}

//==============================================================================
// e^x for |x| <= 700.
inline double expKernel (double x) noexcept
{
    constexpr double invLn2 = 1.44269504088896338700e+00;
    constexpr double p1 = 1.66666666666666019037e-01, p2 = -2.77777777770155933842e-03,
                     p3 = 6.61375632143793436117e-05, p4 = -1.65339022054652515390e-06,
                     p5 = 4.13813679705723846039e-08;
    constexpr double shifter = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer

    // x = k ln 2 + r, |r| <= ln 2 / 2.
    const double shifted = x * invLn2 + shifter;
    const double k = shifted - shifter;
    const auto ki = static_cast<int64_t> (bitsOf (shifted) - bitsOf (shifter));
    const double hi = x - k * ln2Hi;
    const double lo = k * ln2Lo;
    const double r = hi - lo;

    const double t = r * r;
    const double c = r - t * (p1 + t * (p2 + t * (p3 + t * (p4 + t * p5))));
    const double y = 1.0 - ((lo - (r * c) / (2.0 - c)) - hi);
    // |k| <= 1010 here, so 2^k is a normal number made from its exponent bits.
    return y * fromBits (static_cast<uint64_t> (ki + 1023) << 52);
}

inline bool expServes (double x) noexcept
{
    return (x >= -700.0) & (x <= 700.0);
}

//==============================================================================
// sin and cos of x for |x| <= 1e5.
inline void sinCosKernel (double x, double& sine, double& cosine) noexcept
{
    constexpr double invPio2 = 6.36619772367581382433e-01;
    constexpr double pio2_1 = 1.57079632673412561417e+00, pio2_2 = 6.07710050630396597660e-11,
                     pio2_2t = 2.02226624879595063154e-21;
    constexpr double shifter = 6755399441055744.0;

    // x = k pi/2 + r, |r| <= pi/4; the leading part of pi/2 has few enough
    // bits that k times it is exact.
    const double shifted = x * invPio2 + shifter;
    const double k = shifted - shifter;
    const auto quadrant = static_cast<uint64_t> (bitsOf (shifted) - bitsOf (shifter)) & 3u;
    const double r = ((x - k * pio2_1) - k * pio2_2) - k * pio2_2t;

    constexpr double s1 = -1.66666666666666324348e-01, s2 = 8.33333333332248946124e-03,
                     s3 = -1.98412698298579493134e-04, s4 = 2.75573137070700676789e-06,
                     s5 = -2.50507602534068634195e-08, s6 = 1.58969099521155010221e-10;
    constexpr double c1 = 4.16666666666666019037e-02, c2 = -1.38888888888741095749e-03,
                     c3 = 2.48015872894767294178e-05, c4 = -2.75573143513906633035e-07,
                     c5 = 2.08757232129817482790e-09, c6 = -1.13596475577881948265e-11;

    const double z = r * r;
    const double v = z * r;
    const double sr = s2 + z * (s3 + z * (s4 + z * (s5 + z * s6)));
    const double s = r + v * (s1 + z * sr);

    const double cr = z * (c1 + z * (c2 + z * (c3 + z * (c4 + z * (c5 + z * c6)))));
    const double hz = 0.5 * z;
    const double w = 1.0 - hz;
    const double c = w + (((1.0 - w) - hz) + z * cr);

    // Quadrants 1 and 3 swap sine and cosine; 2 and 3 negate the sine,
    // 1 and 2 the cosine.
    const bool swap = (quadrant & 1u) != 0;
    const double sa = swap ? c : s;
    const double ca = swap ? s : c;
    sine = (quadrant & 2u) != 0 ? -sa : sa;
    cosine = ((quadrant + 1u) & 2u) != 0 ? -ca : ca;
}

inline bool sinCosServes (double x) noexcept
{
    return (x >= -1e5) & (x <= 1e5);
}

#define KV_VECTOR_CLONES KV_SIMD_CLONES

// Whether every x lies in a range, tested on the bit patterns as unsigned
// integers (the form that vectorises): positive doubles order like their bits,
// and every negative number, infinity and NaN lies beyond the largest finite
// one. log serves [DBL_MIN, DBL_MAX]; exp serves |x| <= 700 (the sign bit
// cleared first); with two ranges, even elements are checked for exp and odd
// ones for |x| <= 1e5.
KV_VECTOR_CLONES bool allInLogRange (const double* x, std::size_t n) noexcept
{
    const uint64_t lo = bitsOf (DBL_MIN);
    const uint64_t span = bitsOf (DBL_MAX) - lo;
    uint64_t failed = 0;
    for (std::size_t i = 0; i < n; ++i)
        failed |= static_cast<uint64_t> (bitsOf (x[i]) - lo > span);
    return failed == 0;
}

KV_VECTOR_CLONES bool allInMagnitude (const double* x, std::size_t n, double limit) noexcept
{
    const uint64_t hi = bitsOf (limit);
    uint64_t failed = 0;
    for (std::size_t i = 0; i < n; ++i)
        failed |= static_cast<uint64_t> ((bitsOf (x[i]) & 0x7fffffffffffffffull) > hi);
    return failed == 0;
}

KV_VECTOR_CLONES bool allInMagnitudes (const double* x, std::size_t pairs, double limitEven, double limitOdd) noexcept
{
    const uint64_t hiEven = bitsOf (limitEven);
    const uint64_t hiOdd = bitsOf (limitOdd);
    uint64_t failed = 0;
    for (std::size_t i = 0; i < pairs; ++i)
        failed |= static_cast<uint64_t> ((bitsOf (x[2 * i]) & 0x7fffffffffffffffull) > hiEven)
                   | static_cast<uint64_t> ((bitsOf (x[2 * i + 1]) & 0x7fffffffffffffffull) > hiOdd);
    return failed == 0;
}

KV_VECTOR_CLONES void logLoop (const double* x, double* y, std::size_t n) noexcept
{
    // Every argument is one the kernel serves (checked by the caller).
    for (std::size_t i = 0; i < n; ++i)
        y[i] = logKernel (x[i]);
}

KV_VECTOR_CLONES void expLoop (const double* x, double* y, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
        y[i] = expKernel (x[i]);
}

KV_VECTOR_CLONES void cexpLoop (const double* z, double* y, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
    {
        const double re = z[2 * i];
        const double im = z[2 * i + 1];
        double s, c;
        sinCosKernel (im, s, c);
        const double e = expKernel (re);
        y[2 * i] = e * c;
        y[2 * i + 1] = e * s;
    }
}
} // namespace

namespace kv_vector_math
{
void log (const double* x, double* y, std::size_t n) noexcept
{
    // The arguments are checked before the loop may overwrite them (y may be x).
    if (allInLogRange (x, n))
    {
        logLoop (x, y, n);
        return;
    }
    for (std::size_t i = 0; i < n; ++i)
        y[i] = logServes (x[i]) ? logKernel (x[i]) : std::log (x[i]);
}

void exp (const double* x, double* y, std::size_t n) noexcept
{
    if (allInMagnitude (x, n, 700.0))
    {
        expLoop (x, y, n);
        return;
    }
    for (std::size_t i = 0; i < n; ++i)
        y[i] = expServes (x[i]) ? expKernel (x[i]) : std::exp (x[i]);
}

void cexp (const std::complex<double>* z, std::complex<double>* y, std::size_t n) noexcept
{
    const auto* zs = reinterpret_cast<const double*> (z);
    if (allInMagnitudes (zs, n, 700.0, 1e5))
    {
        cexpLoop (zs, reinterpret_cast<double*> (y), n);
        return;
    }
    for (std::size_t i = 0; i < n; ++i)
    {
        if (expServes (z[i].real()) && sinCosServes (z[i].imag()))
        {
            double s, c;
            sinCosKernel (z[i].imag(), s, c);
            const double e = expKernel (z[i].real());
            y[i] = std::complex<double> (e * c, e * s);
        }
        else
        {
            y[i] = std::exp (z[i]);
        }
    }
}
} // namespace kv_vector_math
