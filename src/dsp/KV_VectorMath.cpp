#include "dsp/KV_VectorMath.h"
#include "dsp/KV_Simd.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#if ! defined(__x86_64__)
#error "The vector math calls SLEEF's x86-64 entry points."
#endif

#include <immintrin.h>
#include <sleef.h>

// The kernels are SLEEF's functions of at most 1.0 ulp error, called on whole
// vector registers. sleef.h declares the entry points of each instruction set
// only when the translation unit is compiled for that set; this one is compiled
// for the baseline and calls the wider ones from functions built for them
// (below), chosen once by what the processor supports. Where sleef.h has not
// declared them, they are declared here as built for their instruction set
// (compilers check that a call passing wide registers agrees on both sides).
#define KV_TARGET_AVX2 __attribute__ ((target ("avx2,fma")))
#define KV_TARGET_AVX512 __attribute__ ((target ("avx512f")))

#ifndef __AVX__
typedef struct
{
    __m256d x, y;
} Sleef___m256d_2;

extern "C"
{
    KV_TARGET_AVX2 __m256d Sleef_logd4_u10avx2 (__m256d);
    KV_TARGET_AVX2 __m256d Sleef_expd4_u10avx2 (__m256d);
    KV_TARGET_AVX2 Sleef___m256d_2 Sleef_sincosd4_u10avx2 (__m256d);
}
#endif

#ifndef __AVX512F__
typedef struct
{
    __m512d x, y;
} Sleef___m512d_2;

extern "C"
{
    KV_TARGET_AVX512 __m512d Sleef_logd8_u10avx512f (__m512d);
    KV_TARGET_AVX512 __m512d Sleef_expd8_u10avx512f (__m512d);
    KV_TARGET_AVX512 Sleef___m512d_2 Sleef_sincosd8_u10avx512f (__m512d);
}
#endif

namespace
{
// Each loop takes a count of elements that is a whole number of registers;
// cexp's elements are (real, imaginary) pairs of doubles. Every register is
// loaded before its result is stored, so in and out may be the same array.
//
// cexp splits two registers of pairs into one register of real parts and one
// of imaginary parts. SSE2 and AVX2 unpack them, in an order of their own (the
// same for both), which unpacking the results the same way undoes; AVX-512
// permutes them into order and back.

//==============================================================================
// SSE2: every x86-64 processor.
void logSse2 (const double* x, double* y, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; i += 2)
        _mm_storeu_pd (y + i, Sleef_logd2_u10sse2 (_mm_loadu_pd (x + i)));
}

void expSse2 (const double* x, double* y, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; i += 2)
        _mm_storeu_pd (y + i, Sleef_expd2_u10sse2 (_mm_loadu_pd (x + i)));
}

void cexpSse2 (const double* z, double* y, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < 2 * n; i += 4)
    {
        const __m128d a = _mm_loadu_pd (z + i);
        const __m128d b = _mm_loadu_pd (z + i + 2);
        const __m128d magnitude = Sleef_expd2_u10sse2 (_mm_unpacklo_pd (a, b));
        const Sleef___m128d_2 sinCos = Sleef_sincosd2_u10sse2 (_mm_unpackhi_pd (a, b));
        const __m128d re = _mm_mul_pd (magnitude, sinCos.y);
        const __m128d im = _mm_mul_pd (magnitude, sinCos.x);
        _mm_storeu_pd (y + i, _mm_unpacklo_pd (re, im));
        _mm_storeu_pd (y + i + 2, _mm_unpackhi_pd (re, im));
    }
}

//==============================================================================
// AVX2 with FMA (SLEEF's AVX2 build uses both).

KV_TARGET_AVX2 void logAvx2 (const double* x, double* y, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; i += 4)
        _mm256_storeu_pd (y + i, Sleef_logd4_u10avx2 (_mm256_loadu_pd (x + i)));
}

KV_TARGET_AVX2 void expAvx2 (const double* x, double* y, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; i += 4)
        _mm256_storeu_pd (y + i, Sleef_expd4_u10avx2 (_mm256_loadu_pd (x + i)));
}

KV_TARGET_AVX2 void cexpAvx2 (const double* z, double* y, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < 2 * n; i += 8)
    {
        const __m256d a = _mm256_loadu_pd (z + i);
        const __m256d b = _mm256_loadu_pd (z + i + 4);
        const __m256d magnitude = Sleef_expd4_u10avx2 (_mm256_unpacklo_pd (a, b));
        const Sleef___m256d_2 sinCos = Sleef_sincosd4_u10avx2 (_mm256_unpackhi_pd (a, b));
        const __m256d re = _mm256_mul_pd (magnitude, sinCos.y);
        const __m256d im = _mm256_mul_pd (magnitude, sinCos.x);
        _mm256_storeu_pd (y + i, _mm256_unpacklo_pd (re, im));
        _mm256_storeu_pd (y + i + 4, _mm256_unpackhi_pd (re, im));
    }
}

//==============================================================================
// AVX-512 (foundation instructions only).

KV_TARGET_AVX512 void logAvx512 (const double* x, double* y, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; i += 8)
        _mm512_storeu_pd (y + i, Sleef_logd8_u10avx512f (_mm512_loadu_pd (x + i)));
}

KV_TARGET_AVX512 void expAvx512 (const double* x, double* y, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; i += 8)
        _mm512_storeu_pd (y + i, Sleef_expd8_u10avx512f (_mm512_loadu_pd (x + i)));
}

KV_TARGET_AVX512 void cexpAvx512 (const double* z, double* y, std::size_t n) noexcept
{
    // Two-register permutes here: the unpack intrinsics of this width start
    // from an undefined register, which GCC 12 warns about.
    const __m512i realParts = _mm512_setr_epi64 (0, 2, 4, 6, 8, 10, 12, 14);
    const __m512i imagParts = _mm512_setr_epi64 (1, 3, 5, 7, 9, 11, 13, 15);
    const __m512i firstPairs = _mm512_setr_epi64 (0, 8, 1, 9, 2, 10, 3, 11);
    const __m512i lastPairs = _mm512_setr_epi64 (4, 12, 5, 13, 6, 14, 7, 15);
    for (std::size_t i = 0; i < 2 * n; i += 16)
    {
        const __m512d a = _mm512_loadu_pd (z + i);
        const __m512d b = _mm512_loadu_pd (z + i + 8);
        const __m512d magnitude = Sleef_expd8_u10avx512f (_mm512_permutex2var_pd (a, realParts, b));
        const Sleef___m512d_2 sinCos = Sleef_sincosd8_u10avx512f (_mm512_permutex2var_pd (a, imagParts, b));
        const __m512d re = _mm512_mul_pd (magnitude, sinCos.y);
        const __m512d im = _mm512_mul_pd (magnitude, sinCos.x);
        _mm512_storeu_pd (y + i, _mm512_permutex2var_pd (re, firstPairs, im));
        _mm512_storeu_pd (y + i + 8, _mm512_permutex2var_pd (re, lastPairs, im));
    }
}

//==============================================================================
using Loop = void (*) (const double*, double*, std::size_t) noexcept;

struct Kernels
{
    std::size_t width; // doubles per register
    Loop log, exp, cexp;
};

constexpr Kernels sse2Kernels { 2, logSse2, expSse2, cexpSse2 };
constexpr Kernels avx2Kernels { 4, logAvx2, expAvx2, cexpAvx2 };
constexpr Kernels avx512Kernels { 8, logAvx512, expAvx512, cexpAvx512 };

using kv_vector_math::InstructionSet;

const Kernels& kernelsFor (InstructionSet set) noexcept
{
    switch (set)
    {
        case InstructionSet::avx512: return avx512Kernels;
        case InstructionSet::avx2: return avx2Kernels;
        case InstructionSet::sse2: break;
    }
    return sse2Kernels;
}

// Clang (14) decides how a wide vector is passed by the flags of the whole
// file, not by those of the calling function: without them it hands SLEEF's
// wide entry points their arguments in memory where SLEEF expects registers.
// With clang, a wide set is offered only where the file is compiled for it.
#if defined(__clang__)
#if defined(__AVX2__) && defined(__FMA__)
constexpr bool avx2Callable = true;
#else
constexpr bool avx2Callable = false;
#endif
#if defined(__AVX512F__)
constexpr bool avx512Callable = true;
#else
constexpr bool avx512Callable = false;
#endif
#else
constexpr bool avx2Callable = true;
constexpr bool avx512Callable = true;
#endif

InstructionSet widestSupported() noexcept
{
    // The processor's feature flags as the operating system lets programs use
    // them (wide registers saved on a context switch): cpuid and xgetbv only.
    __builtin_cpu_init();
    if (avx512Callable && __builtin_cpu_supports ("avx512f"))
        return InstructionSet::avx512;
    if (avx2Callable && __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
        return InstructionSet::avx2;
    return InstructionSet::sse2;
}

// Calls every kernel the processor can run once, so that the dynamic linker
// binds SLEEF's entry points now rather than on the audio thread's first call.
InstructionSet boundKernels (InstructionSet widestSet) noexcept
{
    for (auto set : { InstructionSet::sse2, InstructionSet::avx2, InstructionSet::avx512 })
    {
        if (static_cast<int> (set) > static_cast<int> (widestSet))
            break;
        const Kernels& k = kernelsFor (set);
        double values[2 * 8];
        std::fill (std::begin (values), std::end (values), 1.0);
        k.log (values, values, 8);
        k.exp (values, values, 8);
        k.cexp (values, values, 8);
    }
    return widestSet;
}

// Chosen when the library loads, so the audio thread never decides. Read
// before that (from another file's initialisation) both are zero: SSE2, which
// every processor runs.
const InstructionSet widest = boundKernels (widestSupported());
std::atomic<InstructionSet> selected { widest };

const Kernels& active() noexcept
{
    return kernelsFor (selected.load (std::memory_order_relaxed));
}

// Runs a loop over any count of elements (stride doubles each): the whole
// registers in place, the rest through a padded copy. The padding is 1, an
// argument every function takes.
void run (Loop loop, std::size_t width, std::size_t stride, const double* x, double* y, std::size_t n) noexcept
{
    const std::size_t whole = n - n % width;
    loop (x, y, whole);
    if (whole == n)
        return;
    double tail[2 * 8];
    std::fill (std::begin (tail), std::end (tail), 1.0);
    const std::size_t rest = (n - whole) * stride;
    std::copy_n (x + whole * stride, rest, tail);
    loop (tail, tail, width);
    std::copy_n (tail, rest, y + whole * stride);
}

//==============================================================================
// The ranges the kernels are used for. Elsewhere the standard library decides
// (zero, negative, subnormal, infinite, NaN, huge), as the header promises.
inline bool logServes (double x) noexcept
{
    return (x >= DBL_MIN) & (x <= DBL_MAX);
}

inline bool expServes (double x) noexcept
{
    return (x >= -700.0) & (x <= 700.0);
}

inline bool sinCosServes (double x) noexcept
{
    return (x >= -1e5) & (x <= 1e5);
}

inline uint64_t bitsOf (double x) noexcept
{
    uint64_t u;
    std::memcpy (&u, &x, sizeof (u));
    return u;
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

// Arrays with arguments outside the kernels' ranges go through in chunks: a
// copy of the arguments (out may overwrite in) is computed as usual, then the
// outsiders are recomputed from the copy. A whole number of every width.
constexpr std::size_t chunk = 64;
} // namespace

namespace kv_vector_math
{
void log (const double* x, double* y, std::size_t n) noexcept
{
    const Kernels& k = active();
    // The arguments are checked before the loop may overwrite them (y may be x).
    if (allInLogRange (x, n))
    {
        run (k.log, k.width, 1, x, y, n);
        return;
    }
    double in[chunk];
    for (std::size_t i = 0; i < n; i += chunk)
    {
        const std::size_t m = std::min (chunk, n - i);
        std::copy_n (x + i, m, in);
        run (k.log, k.width, 1, in, y + i, m);
        for (std::size_t j = 0; j < m; ++j)
            if (! logServes (in[j]))
                y[i + j] = std::log (in[j]);
    }
}

void exp (const double* x, double* y, std::size_t n) noexcept
{
    const Kernels& k = active();
    if (allInMagnitude (x, n, 700.0))
    {
        run (k.exp, k.width, 1, x, y, n);
        return;
    }
    double in[chunk];
    for (std::size_t i = 0; i < n; i += chunk)
    {
        const std::size_t m = std::min (chunk, n - i);
        std::copy_n (x + i, m, in);
        run (k.exp, k.width, 1, in, y + i, m);
        for (std::size_t j = 0; j < m; ++j)
            if (! expServes (in[j]))
                y[i + j] = std::exp (in[j]);
    }
}

void cexp (const std::complex<double>* z, std::complex<double>* y, std::size_t n) noexcept
{
    const Kernels& k = active();
    const auto* zs = reinterpret_cast<const double*> (z);
    auto* ys = reinterpret_cast<double*> (y);
    if (allInMagnitudes (zs, n, 700.0, 1e5))
    {
        run (k.cexp, k.width, 2, zs, ys, n);
        return;
    }
    std::complex<double> in[chunk];
    for (std::size_t i = 0; i < n; i += chunk)
    {
        const std::size_t m = std::min (chunk, n - i);
        std::copy_n (z + i, m, in);
        run (k.cexp, k.width, 2, reinterpret_cast<const double*> (in), ys + 2 * i, m);
        for (std::size_t j = 0; j < m; ++j)
            if (! (expServes (in[j].real()) && sinCosServes (in[j].imag())))
                y[i + j] = std::exp (in[j]);
    }
}

bool isSupported (InstructionSet set) noexcept
{
    return static_cast<int> (set) <= static_cast<int> (widest);
}

InstructionSet selectedInstructionSet() noexcept
{
    return selected.load (std::memory_order_relaxed);
}

bool selectInstructionSet (InstructionSet set) noexcept
{
    if (! isSupported (set))
        return false;
    selected.store (set, std::memory_order_relaxed);
    return true;
}
} // namespace kv_vector_math
