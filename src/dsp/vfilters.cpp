/*
 * Computes FIR dot products with SSE intrinsics, element-wise arithmetic on short sample lines,
 * and the coefficients of recursive filters. The kernels hold no state: the caller supplies the
 * sample window and the padded coefficients, and gets back one sum, or three from the interleaved
 * form. The line operators go through JUCE's vector operations by viewing their samples as a flat
 * run of doubles. The filter constructors run once per design and write only coefficients; the
 * per-sample recursion and its state live in the base classes. Those start out as a pass-through
 * section, so a constructor that returns early leaves the signal unchanged.
 */
#include "dsp/vfilters.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>
#include <xmmintrin.h>

namespace
{
constexpr double pi = 3.14159265358979323846;

bool isAligned16 (const void* p) noexcept
{
    return (reinterpret_cast<std::uintptr_t> (p) & 15u) == 0;
}

// The choice is made at compile time, so the inner loops carry no branch. With Aligned set, an
// address that is not a multiple of 16 faults, which is why convolveReal tests the pointer first.
template <bool Aligned>
__m128d loadPair (const double* p) noexcept
{
    if constexpr (Aligned)
        return _mm_load_pd (p);
    else
        return _mm_loadu_pd (p);
}

template <bool Aligned>
__m128 loadQuad (const float* p) noexcept
{
    if constexpr (Aligned)
        return _mm_load_ps (p);
    else
        return _mm_loadu_ps (p);
}

double sumLanes (__m128d s) noexcept
{
    return _mm_cvtsd_f64 (_mm_unpackhi_pd (s, s)) + _mm_cvtsd_f64 (s);
}

// Float addition is not associative, so the order of these four terms decides the last bit of the
// result; reordering them changes the output slightly.
float sumLanes (__m128 s) noexcept
{
    alignas (16) float lane[4];
    _mm_store_ps (lane, s);
    return lane[1] + lane[0] + lane[2] + lane[3];
}

// Four independent partial sums hide the latency of the adds.
template <bool Aligned>
double convolveBlocks (const double* x, const double* h, unsigned count) noexcept
{
    __m128d s01 = _mm_setzero_pd(), s23 = _mm_setzero_pd(), s45 = _mm_setzero_pd(), s67 = _mm_setzero_pd();
    // count is in effect rounded up to a multiple of 8: a count of 10 runs i = 0 and i = 8 and so
    // reads x[0..15] and h[0..15]. The offsets are even, so if x starts on a 16-byte boundary
    // every later load is aligned too.
    for (unsigned i = 0; i < count; i += 8)
    {
        s01 = _mm_add_pd (s01, _mm_mul_pd (loadPair<Aligned> (x + i), _mm_load_pd (h + i)));
        s23 = _mm_add_pd (s23, _mm_mul_pd (loadPair<Aligned> (x + i + 2), _mm_load_pd (h + i + 2)));
        s45 = _mm_add_pd (s45, _mm_mul_pd (loadPair<Aligned> (x + i + 4), _mm_load_pd (h + i + 4)));
        s67 = _mm_add_pd (s67, _mm_mul_pd (loadPair<Aligned> (x + i + 6), _mm_load_pd (h + i + 6)));
    }
    return sumLanes (_mm_add_pd (_mm_add_pd (s45, s67), _mm_add_pd (s01, s23)));
}

template <bool Aligned>
float convolveBlocks (const float* x, const float* h, unsigned count) noexcept
{
    __m128 s0 = _mm_setzero_ps(), s1 = _mm_setzero_ps(), s2 = _mm_setzero_ps(), s3 = _mm_setzero_ps();
    // The same scheme with four floats to a register: a count of 20 runs twice and reads 32
    // samples and 32 coefficients.
    for (unsigned i = 0; i < count; i += 16)
    {
        s0 = _mm_add_ps (s0, _mm_mul_ps (loadQuad<Aligned> (x + i), _mm_load_ps (h + i)));
        s1 = _mm_add_ps (s1, _mm_mul_ps (loadQuad<Aligned> (x + i + 4), _mm_load_ps (h + i + 4)));
        s2 = _mm_add_ps (s2, _mm_mul_ps (loadQuad<Aligned> (x + i + 8), _mm_load_ps (h + i + 8)));
        s3 = _mm_add_ps (s3, _mm_mul_ps (loadQuad<Aligned> (x + i + 12), _mm_load_ps (h + i + 12)));
    }
    return sumLanes (_mm_add_ps (_mm_add_ps (s2, s3), _mm_add_ps (s0, s1)));
}

// The entry of both real kernels: a count of 0 reads nothing, and the samples
// take aligned loads whenever their address allows (the coefficients always do).
template <typename T>
T convolveReal (const T* x, const T* h, unsigned count) noexcept
{
    if (count == 0)
        return T (0);
    return isAligned16 (x) ? convolveBlocks<true> (x, h, count) : convolveBlocks<false> (x, h, count);
}

// Multiplies both lanes of sample i by the same coefficient. The coefficient is read as a single
// double, so this load needs no alignment of h.
__m128d tap (const S_Sample* x, const double* h, unsigned i) noexcept
{
    return _mm_mul_pd (x[i].v, _mm_set1_pd (h[i]));
}
} // namespace

//==============================================================================
double FirFilterBase<double, double>::fast_convolve (const double* x, const double* h, unsigned count) noexcept
{
    return convolveReal (x, h, count);
}

// Runs the full sum rather than skipping taps. With coefficients whose even taps are zero, the
// centre one apart, that equals the half-band sum; a nonzero value at another even tap would count
// here, while the S_Sample kernel ignores it.
double FirFilterBase<double, double>::fast_convolve02 (const double* x, const double* h, unsigned count) noexcept
{
    return fast_convolve (x, h, count);
}

double FirFilterBase<double, double>::fast_convolve04 (const double* x, const double* h, unsigned count) noexcept
{
    return fast_convolve (x, h, count);
}

void FirFilterBase<double, double>::fast_convolve_p3 (const double* x, const double* h, unsigned count,
                                                      double& out1, double& out2, double& out3) noexcept
{
    __m128d s1 = _mm_setzero_pd(), s2 = _mm_setzero_pd(), s3 = _mm_setzero_pd();
    // c walks the coefficients and i the samples, 12 against 4: a count of 24 takes two rounds and
    // reads x[0..7]. In each round h[c..c+3] feeds out1, h[c+4..c+7] out2 and h[c+8..c+11] out3. A
    // count that is not a multiple of 12 reads on to the next one.
    for (unsigned c = 0, i = 0; c < count; c += 12, i += 4)
    {
        const __m128d xa = _mm_loadu_pd (x + i);
        const __m128d xb = _mm_loadu_pd (x + i + 2);
        s1 = _mm_add_pd (s1, _mm_add_pd (_mm_mul_pd (xa, _mm_load_pd (h + c)), _mm_mul_pd (xb, _mm_load_pd (h + c + 2))));
        s2 = _mm_add_pd (s2, _mm_add_pd (_mm_mul_pd (xa, _mm_load_pd (h + c + 4)), _mm_mul_pd (xb, _mm_load_pd (h + c + 6))));
        s3 = _mm_add_pd (s3, _mm_add_pd (_mm_mul_pd (xa, _mm_load_pd (h + c + 8)), _mm_mul_pd (xb, _mm_load_pd (h + c + 10))));
    }
    out1 = sumLanes (s1);
    out2 = sumLanes (s2);
    out3 = sumLanes (s3);
}

//==============================================================================
float FirFilterBase<float, float>::fast_convolve (const float* x, const float* h, unsigned count) noexcept
{
    return convolveReal (x, h, count);
}

float FirFilterBase<float, float>::fast_convolve02 (const float* x, const float* h, unsigned count) noexcept
{
    return fast_convolve (x, h, count);
}

float FirFilterBase<float, float>::fast_convolve04 (const float* x, const float* h, unsigned count) noexcept
{
    return fast_convolve (x, h, count);
}

void FirFilterBase<float, float>::fast_convolve_p3 (const float* x, const float* h, unsigned count,
                                                    float& out1, float& out2, float& out3) noexcept
{
    __m128 s1 = _mm_setzero_ps(), s2 = _mm_setzero_ps(), s3 = _mm_setzero_ps();
    for (unsigned c = 0, i = 0; c < count; c += 12, i += 4)
    {
        // One load serves all three sums, since four samples fill one register. It is the
        // unaligned form because the window may start at any sample, whereas the coefficient
        // groups stay on 16-byte boundaries.
        const __m128 xs = _mm_loadu_ps (x + i);
        s1 = _mm_add_ps (s1, _mm_mul_ps (xs, _mm_load_ps (h + c)));
        s2 = _mm_add_ps (s2, _mm_mul_ps (xs, _mm_load_ps (h + c + 4)));
        s3 = _mm_add_ps (s3, _mm_mul_ps (xs, _mm_load_ps (h + c + 8)));
    }
    out1 = sumLanes (s1);
    out2 = sumLanes (s2);
    out3 = sumLanes (s3);
}

//==============================================================================
S_Sample FirFilterBase<S_Sample, double>::fast_convolve (const S_Sample* x, const double* h, unsigned count) noexcept
{
    __m128d s0 = _mm_setzero_pd(), s1 = _mm_setzero_pd(), s2 = _mm_setzero_pd(), s3 = _mm_setzero_pd();
    // Each register is one stereo sample, so the lanes are summed separately and never mix. A
    // count of 6 reads 8 samples and 8 coefficients.
    for (unsigned i = 0; i < count; i += 4)
    {
        s0 = _mm_add_pd (s0, tap (x, h, i));
        s1 = _mm_add_pd (s1, tap (x, h, i + 1));
        s2 = _mm_add_pd (s2, tap (x, h, i + 2));
        s3 = _mm_add_pd (s3, tap (x, h, i + 3));
    }
    return S_Sample (_mm_add_pd (_mm_add_pd (s0, s1), _mm_add_pd (s2, s3)));
}

S_Sample FirFilterBase<S_Sample, double>::fast_convolve02 (const S_Sample* x, const double* h, unsigned count) noexcept
{
    __m128d s1 = _mm_setzero_pd(), s3 = _mm_setzero_pd();
    for (unsigned i = 0; i < count; i += 4)
    {
        s1 = _mm_add_pd (s1, tap (x, h, i + 1));
        s3 = _mm_add_pd (s3, tap (x, h, i + 3));
    }
    // The centre tap is added once, after the loop, so count / 2 has to be even: a count of 8 sums
    // taps 1, 3, 5, 7 and then 4, but a count of 6 would add tap 3 a second time.
    return S_Sample (_mm_add_pd (_mm_add_pd (s1, s3), tap (x, h, count / 2)));
}

S_Sample FirFilterBase<S_Sample, double>::fast_convolve04 (const S_Sample* x, const double* h, unsigned count) noexcept
{
    __m128d s1 = _mm_setzero_pd(), s2 = _mm_setzero_pd(), s3 = _mm_setzero_pd();
    for (unsigned i = 0; i < count; i += 4)
    {
        s1 = _mm_add_pd (s1, tap (x, h, i + 1));
        s2 = _mm_add_pd (s2, tap (x, h, i + 2));
        s3 = _mm_add_pd (s3, tap (x, h, i + 3));
    }
    // Here count / 2 has to be a multiple of 4, the only taps the loop leaves out. A count of 16
    // adds tap 8 once; a count of 12 would add tap 6 twice.
    return S_Sample (_mm_add_pd (_mm_add_pd (_mm_add_pd (s1, s2), s3), tap (x, h, count / 2)));
}

void FirFilterBase<S_Sample, double>::fast_convolve_p3 (const S_Sample* x, const double* h, unsigned count,
                                                        S_Sample& out1, S_Sample& out2, S_Sample& out3) noexcept
{
    __m128d s1 = _mm_setzero_pd(), s2 = _mm_setzero_pd(), s3 = _mm_setzero_pd();
    for (unsigned c = 0, i = 0; c < count; c += 12, i += 4)
        for (unsigned j = 0; j < 4; ++j)
        {
            // The sample is loaded once and weighted by the matching coefficient of each set, at c
            // + j, c + 4 + j and c + 8 + j.
            const __m128d xs = x[i + j].v;
            s1 = _mm_add_pd (s1, _mm_mul_pd (xs, _mm_set1_pd (h[c + j])));
            s2 = _mm_add_pd (s2, _mm_mul_pd (xs, _mm_set1_pd (h[c + 4 + j])));
            s3 = _mm_add_pd (s3, _mm_mul_pd (xs, _mm_set1_pd (h[c + 8 + j])));
        }
    out1 = S_Sample (s1);
    out2 = S_Sample (s2);
    out3 = S_Sample (s3);
}

//==============================================================================
void FirFilterBase<F_Sample, float>::fast_convolve_p3 (const F_Sample* x, const float* h, unsigned count,
                                                       F_Sample& out1, F_Sample& out2, F_Sample& out3) noexcept
{
    // Four pairs fill two registers: (s0, s1) and (s2, s3), lanes interleaved.
    // Each coefficient is doubled up to meet both lanes of its sample.
    __m128 s1 = _mm_setzero_ps(), s2 = _mm_setzero_ps(), s3 = _mm_setzero_ps();
    // Reading the pairs as plain floats relies on F_Sample being two adjacent floats without
    // padding. From here i counts floats, not samples, so its step of 8 covers four pairs while c
    // moves on by 12 coefficients.
    const auto* samples = reinterpret_cast<const float*> (x);
    for (unsigned c = 0, i = 0; c < count; c += 12, i += 8)
    {
        const __m128 xa = _mm_loadu_ps (samples + i);
        const __m128 xb = _mm_loadu_ps (samples + i + 4);
        const __m128 h1 = _mm_load_ps (h + c), h2 = _mm_load_ps (h + c + 4), h3 = _mm_load_ps (h + c + 8);
        // With h1 = (a, b, c, d), the low unpack gives (a, a, b, b) for samples 0 and 1 and the
        // high unpack (c, c, d, d) for samples 2 and 3.
        s1 = _mm_add_ps (s1, _mm_add_ps (_mm_mul_ps (xa, _mm_unpacklo_ps (h1, h1)), _mm_mul_ps (xb, _mm_unpackhi_ps (h1, h1))));
        s2 = _mm_add_ps (s2, _mm_add_ps (_mm_mul_ps (xa, _mm_unpacklo_ps (h2, h2)), _mm_mul_ps (xb, _mm_unpackhi_ps (h2, h2))));
        s3 = _mm_add_ps (s3, _mm_add_ps (_mm_mul_ps (xa, _mm_unpacklo_ps (h3, h3)), _mm_mul_ps (xb, _mm_unpackhi_ps (h3, h3))));
    }

    // Slots 0 and 2 hold sums for lane 0, slots 1 and 3 for lane 1, so adding across the register
    // in steps of two keeps the lanes apart.
    const auto fold = [] (__m128 s)
    {
        alignas (16) float lane[4];
        _mm_store_ps (lane, s);
        F_Sample r;
        r.lane[0] = lane[0] + lane[2];
        r.lane[1] = lane[1] + lane[3];
        return r;
    };
    out1 = fold (s1);
    out2 = fold (s2);
    out3 = fold (s3);
}

//==============================================================================
namespace
{
// Doubles per sample, the factor that turns a sample count into a length for the flat view: 32
// S_Sample values are 64 doubles.
template <typename T>
constexpr int lanesOf = std::is_same_v<T, S_Sample> ? 2 : 1;

// Valid only while S_Sample is exactly two packed doubles; a further member would make the vector
// operations run over the wrong values.
template <typename T>
double* flat (T* samples) noexcept
{
    return reinterpret_cast<double*> (samples);
}

template <typename T>
const double* flat (const T* samples) noexcept
{
    return reinterpret_cast<const double*> (samples);
}
} // namespace

template <typename T, int Size>
void SampleLineBase<T, Size>::accumulate (T* dst) const noexcept
{
    juce::FloatVectorOperations::add (flat (dst), flat (samples), count * lanesOf<T>);
}

template <typename T, int Size>
SampleLineBase<T, Size>& SampleLineBase<T, Size>::operator*= (double v) noexcept
{
    juce::FloatVectorOperations::multiply (flat (samples), v, count * lanesOf<T>);
    return *this;
}

template <typename T, int Size>
SampleLineBase<T, Size>& SampleLineBase<T, Size>::operator/= (double v) noexcept
{
    return *this *= 1.0 / v;
}

template <typename T, int Size>
SampleLineBase<T, Size>& SampleLineBase<T, Size>::operator+= (double v) noexcept
{
    juce::FloatVectorOperations::add (flat (samples), v, count * lanesOf<T>);
    return *this;
}

template <typename T, int Size>
SampleLineBase<T, Size>& SampleLineBase<T, Size>::operator*= (S_Sample p) noexcept
{
    if constexpr (std::is_same_v<T, S_Sample>)
    {
        for (int i = 0; i < count; ++i)
            samples[i] *= p;
        return *this;
    }
    else
    {
        // One lane cannot take two gains, so p = (2, 4) scales the line by 3.
        return *this *= (p.lane0() + p.lane1()) * 0.5;
    }
}

template <typename T, int Size>
SampleLineBase<T, Size>& SampleLineBase<T, Size>::operator/= (S_Sample p) noexcept
{
    if constexpr (std::is_same_v<T, S_Sample>)
    {
        for (int i = 0; i < count; ++i)
            samples[i] /= p;
        return *this;
    }
    else
    {
        // The mean is taken before the inversion: p = (2, 4) scales by 1/3, not by 0.375, the mean
        // of the two reciprocals.
        return *this *= 1.0 / ((p.lane0() + p.lane1()) * 0.5);
    }
}

// The length comes from this line's count; the count of the other line is not consulted. Slots of
// the other line beyond its own count therefore take part with whatever they hold, zeros if never
// written. The same holds for -= and *= below.
template <typename T, int Size>
SampleLineBase<T, Size>& SampleLineBase<T, Size>::operator+= (const SampleLineBase& line) noexcept
{
    juce::FloatVectorOperations::add (flat (samples), flat (line.samples), count * lanesOf<T>);
    return *this;
}

template <typename T, int Size>
SampleLineBase<T, Size>& SampleLineBase<T, Size>::operator-= (const SampleLineBase& line) noexcept
{
    juce::FloatVectorOperations::subtract (flat (samples), flat (line.samples), count * lanesOf<T>);
    return *this;
}

template <typename T, int Size>
SampleLineBase<T, Size>& SampleLineBase<T, Size>::operator*= (const SampleLineBase& line) noexcept
{
    juce::FloatVectorOperations::multiply (flat (samples), flat (line.samples), count * lanesOf<T>);
    return *this;
}

template <typename T, int Size>
void SampleLineBase<T, Size>::boostMS (double v) noexcept
    requires std::is_same_v<T, double>
{
    *this *= v;
}

template <typename T, int Size>
void SampleLineBase<T, Size>::boostMS (S_Sample p) noexcept
    requires std::is_same_v<T, S_Sample>
{
    // clang 14 instantiates this member for the double line too, despite the
    // constraint, so the body must compile there as well.
    if constexpr (std::is_same_v<T, S_Sample>)
    {
        const double mid = p.lane0(), side = p.lane1();
        // Equal gains reduce the matrix to a plain scale, since m + s is then l * mid and m - s is
        // r * mid; a gain of 1 leaves the samples untouched. Otherwise mid and side are scaled
        // apart: l = 1, r = 0 with mid 1 and side 0 gives 0.5 in both lanes.
        if (mid != side)
        {
            for (int i = 0; i < count; ++i)
            {
                const double l = samples[i].lane0(), r = samples[i].lane1();
                const double m = (l + r) * 0.5 * mid;
                const double s = (l - r) * 0.5 * side;
                samples[i] = S_Sample (m + s, m - s);
            }
        }
        else if (mid != 1.0)
        {
            *this *= mid;
        }
    }
}

// The member bodies above are visible only here, so these two instantiations are what other
// translation units link against. Another type or size needs a line here as well as its extern
// declaration in the header.
template class SampleLineBase<double, 32>;
template class SampleLineBase<S_Sample, 32>;

//==============================================================================
ButLPFilter1::ButLPFilter1 (double fc, bool fast)
{
    if (fc >= 0.5)
        return; // pass-through
    // Bilinear transform of 1 / (s + 1). At fc = 0.25 the tangent is 1, so k = 1, a0 = a1 = 0.5
    // and b1 = 0. The fast form lets the cutoff fall below fc as fc rises: 0.25 lands near 0.212.
    // fc must be above 0, since k is infinite there.
    const double w = 2.0 * pi * fc;
    const double k = fast ? 2.0 / w : 1.0 / std::tan (w / 2.0);
    a0 = a1 = 1.0 / (k + 1.0);
    b1 = -(1.0 - k) / (k + 1.0);
}

void ButLPFilter1::fastCalc1 (double fc) noexcept
{
    x1 = y1 = 0.0;
    const double v = fc * 2.0 * pi * 0.5;
    // v is pi * fc, so this branch starts at fc of about 0.318 and also takes in fc >= 0.5, where
    // the constructor would pass the signal through. The constants are the design at v = 1, where
    // the second cubic gives tan (1) = 1.5574077, so the coefficients do not jump at the limit.
    if (v > 1.0)
    {
        a0 = a1 = 0.6089790492831956;
        b1 = -0.2179580985663911;
        return;
    }
    // tan (v): a cubic near 0 and a second cubic fitted up to v = 1.
    const double t = v < 0.5842 ? v * (1.0 - 0.071583571 * v + 0.508666341 * v * v)
                                : 3.192015835 * v * v * v - 5.194194674 * v * v + 4.237860664 * v - 0.6782741;
    const double k = 1.0 / t;
    a0 = a1 = 1.0 / (k + 1.0);
    b1 = -(1.0 - k) / (k + 1.0);
}

ButHPFilter1::ButHPFilter1 (double fc)
{
    if (fc >= 0.5)
    {
        // The defaults pass the signal, so silence has to be written out.
        a0 = a1 = b1 = 0.0; // silence
        return;
    }
    // a0 and a1 are equal and opposite, which cancels a constant input exactly. fc = 0.25 gives k
    // = 1 and thus 0.5, -0.5 and b1 = 0.
    const double k = 1.0 / std::tan (pi * fc);
    a0 = k / (k + 1.0);
    a1 = -k / (k + 1.0);
    b1 = (k - 1.0) / (k + 1.0);
}

LPFilter2::LPFilter2 (double fc, double Q, bool fast)
{
    if (fc >= 0.5)
        return;
    const double w = 2.0 * pi * fc;
    const double K = fast ? 2.0 / w : 1.0 / std::tan (w / 2.0);
    // D is the leading denominator coefficient of 1 / (s^2 + s / Q + 1) after the bilinear
    // transform, and dividing by it normalises the rest. With fc = 0.25 and Q = 0.7071, K = 1 and
    // D = 3.414, so a0 = 0.293, a1 = 0.586, b1 = 0 and b2 = -0.172, a gain of 1 at 0 Hz.
    const double D = K * K + K / Q + 1.0;
    a0 = 1.0 / D;
    a1 = 2.0 / D;
    a2 = 1.0 / D;
    b1 = -2.0 * (1.0 - K * K) / D;
    b2 = -(K * K - K / Q + 1.0) / D;
}

HPFilter2::HPFilter2 (double fc, double Q)
{
    if (fc > 0.5)
    {
        // Clearing a0 is enough, because the other coefficients are still at their default of 0.
        a0 = 0.0; // silence
        return;
    }
    const double w = 2.0 * pi * fc, c = std::cos (w), s = std::sin (w);
    const double alpha = s / (2.0 * Q);
    const double D = 1.0 + alpha;
    // The numerator is (1 + c) / 2 times 1, -2, 1, which sums to zero at 0 Hz. At fc = 0.5 itself
    // c is -1 and all three terms vanish.
    a0 = (1.0 + c) / 2.0 / D;
    a1 = -(1.0 + c) / D;
    a2 = (1.0 + c) / 2.0 / D;
    b1 = 2.0 * c / D;
    b2 = -(1.0 - alpha) / D;
}

HSFilter2::HSFilter2 (double fc, double Q, double gain)
{
    if (fc >= 0.5)
        return;
    const double w = 2.0 * pi * fc, c = std::cos (w), s = std::sin (w);
    // A is the square root of the gain, so the shelf reaches A * A: a gain of 4 gives A = 2, hence
    // 2 at fc and 4 at Nyquist. With a gain of 1, a1 = -b1 and a2 = -b2, and the response is flat.
    // A negative gain would make A a NaN.
    const double alpha = s / (2.0 * Q), A = std::sqrt (gain);
    const double beta = 2.0 * std::sqrt (A) * alpha;
    const double D = (A + 1.0) - (A - 1.0) * c + beta;
    a0 = A * ((A + 1.0) + (A - 1.0) * c + beta) / D;
    a1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c) / D;
    a2 = A * ((A + 1.0) + (A - 1.0) * c - beta) / D;
    b1 = -2.0 * ((A - 1.0) - (A + 1.0) * c) / D;
    b2 = -((A + 1.0) - (A - 1.0) * c - beta) / D;
}

LSFilter2::LSFilter2 (double fc, double Q, double gain)
{
    if (fc >= 0.5)
    {
        // The whole band lies below the corner here, so the shelf is reduced to its gain.
        a0 = gain;
        return;
    }
    const double w = 2.0 * pi * fc, c = std::cos (w), s = std::sin (w);
    const double alpha = s / (2.0 * Q), A = std::sqrt (gain);
    const double beta = 2.0 * std::sqrt (A) * alpha;
    // The high shelf mirrored in frequency: c changes sign throughout, and so do the odd
    // coefficients a1 and b1. A change to one of the two designs normally has to be carried over
    // to the other.
    const double D = (A + 1.0) + (A - 1.0) * c + beta;
    a0 = A * ((A + 1.0) - (A - 1.0) * c + beta) / D;
    a1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c) / D;
    a2 = A * ((A + 1.0) - (A - 1.0) * c - beta) / D;
    b1 = 2.0 * ((A - 1.0) + (A + 1.0) * c) / D;
    b2 = -((A + 1.0) + (A - 1.0) * c - beta) / D;
}

PeakFilter2::PeakFilter2 (double fc, double Q, double gain)
{
    if (fc >= 0.5)
        return;
    const double w = 2.0 * pi * fc, c = std::cos (w), s = std::sin (w);
    const double alpha = s / (2.0 * Q), A = std::sqrt (gain);
    // alpha is multiplied by A above and divided by A below, so the ratio at fc is A * A = gain,
    // while 0 Hz and Nyquist stay at 1. Gains g and 1/g swap numerator and denominator and so undo
    // each other. The gain must be above 0 because of the division by A.
    const double D = 1.0 + alpha / A;
    a0 = (1.0 + alpha * A) / D;
    a1 = -2.0 * c / D;
    a2 = (1.0 - alpha * A) / D;
    b1 = 2.0 * c / D;
    b2 = -(1.0 - alpha / A) / D;
}

LPBessel2::LPBessel2 (double fc, bool normalise)
{
    // 3 / (s^2 + 3 s + 3) has its -3 dB point at 1.361654 times its unit frequency.
    if (normalise)
        fc /= 1.361654;
    // Tested after the normalisation, so with normalise set the pass-through starts only at fc of
    // about 0.681; an fc of 0.6 is designed as 0.4406.
    if (fc >= 0.5)
        return;
    const double w = 2.0 * pi * fc, c = std::cos (w), s = std::sin (w);
    // The bilinear terms multiplied through by 1 - c, which turns the squared cotangent into 1 + c
    // and the cotangent into s, so no tangent is needed. At fc = 0.25 D is 7, a0 = 3/7, b1 = -4/7
    // and b2 = -1/7.
    const double D = 3.0 * s + 4.0 - 2.0 * c;
    a0 = 3.0 * (1.0 - c) / D;
    a1 = 2.0 * a0;
    a2 = a0;
    b1 = -(4.0 - 8.0 * c) / D;
    b2 = -(4.0 - 2.0 * c - 3.0 * s) / D;
}

APFilter2::APFilter2 (double fc, double Q)
{
    if (fc >= 0.5)
        return;
    const double w = 2.0 * pi * fc, c = std::cos (w), s = std::sin (w);
    const double alpha = s / (2.0 * Q);
    const double D = 1.0 + alpha;
    // The numerator is the denominator in reverse order (a0 = -b2, a1 = -b1, a2 = 1), which keeps
    // the magnitude at 1 for every frequency. A change to one side must be matched on the other.
    a0 = (1.0 - alpha) / D;
    a1 = -2.0 * c / D;
    a2 = D / D;
    b1 = 2.0 * c / D;
    b2 = -(1.0 - alpha) / D;
}

TiltFilter2::TiltFilter2 (double fc, double gain)
{
    // gain must be positive and fc between 0 and 0.5, as k turns negative above that. With fc =
    // 0.25 and gain 4, k = 1, r = 2 and D = 3.64, giving a0 = 1, a1 = b1 = -0.541, a2 = -0.099 and
    // b2 = 0.099: a gain of 0.25 at 0 Hz.
    const double g = gain, k = 1.0 / std::tan (pi * fc), r = std::sqrt (g);
    const double D = 0.328 * k * k + k * r + 0.328 * g;
    a0 = (0.328 * g * k * k + k * r + 0.328) / D;
    a1 = 0.656 * (1.0 - g * k * k) / D;
    a2 = (0.328 * g * k * k - k * r + 0.328) / D;
    b1 = -0.656 * (g - k * k) / D;
    b2 = -(0.328 * k * k - k * r + 0.328 * g) / D;
}

LPBessel3::LPBessel3 (double fc)
{
    if (fc >= 0.5)
        return;
    // Scaling by w0_fix makes fc land on the prototype's own -3 dB frequency, tangent warping
    // included.
    const double k = w0_fix / std::tan (pi * fc);
    const double k2 = k * k, k3 = k2 * k;
    const double D = k3 + 6.0 * k2 + 15.0 * k + 15.0;
    // 15 (1 + z^-1)^3 expands to 15, 45, 45, 15, hence the paired coefficients. They sum to 120 /
    // D, as does the denominator at 0 Hz, so the gain there is 1.
    a0 = a3 = 15.0 / D;
    a1 = a2 = 45.0 / D;
    b1 = (3.0 * k3 + 6.0 * k2 - 15.0 * k - 45.0) / D;
    b2 = (-3.0 * k3 + 6.0 * k2 + 15.0 * k - 45.0) / D;
    b3 = (k3 - 6.0 * k2 + 15.0 * k - 15.0) / D;
}
