#pragma once

#include "dsp/S_Sample.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

//==============================================================================
// FIR dot-product kernels. x holds the samples, h the coefficients. The kernels
// work in whole blocks and have no scalar tail: they read up to the next
// multiple of their block size, so callers pad the coefficient array with
// zeros and keep enough sample history for the extra reads. Coefficient arrays
// must be 16-byte aligned; the double and float kernels accept unaligned
// samples.
template <typename T, typename C>
struct FirFilterBase;

template <>
struct FirFilterBase<double, double>
{
    // Sum of h[i] x[i] over blocks of 8; 0 for a count of 0.
    static double fast_convolve (const double* x, const double* h, unsigned count) noexcept;
    static double fast_convolve02 (const double* x, const double* h, unsigned count) noexcept;
    static double fast_convolve04 (const double* x, const double* h, unsigned count) noexcept;
    // Three dot products of one sample window: per group of 4 samples the next
    // 12 coefficients are 4 for each set in turn. count is the number of
    // coefficients.
    static void fast_convolve_p3 (const double* x, const double* h, unsigned count,
                                  double& out1, double& out2, double& out3) noexcept;
};

template <>
struct FirFilterBase<float, float>
{
    // Blocks of 16.
    static float fast_convolve (const float* x, const float* h, unsigned count) noexcept;
    static float fast_convolve02 (const float* x, const float* h, unsigned count) noexcept;
    static float fast_convolve04 (const float* x, const float* h, unsigned count) noexcept;
    static void fast_convolve_p3 (const float* x, const float* h, unsigned count,
                                  float& out1, float& out2, float& out3) noexcept;
};

template <>
struct FirFilterBase<S_Sample, double>
{
    // Blocks of 4 pairs; each coefficient applies to both lanes.
    static S_Sample fast_convolve (const S_Sample* x, const double* h, unsigned count) noexcept;
    // Half-band form: only the odd taps and the centre tap h[count/2] (the
    // other even taps of a half-band filter are zero).
    static S_Sample fast_convolve02 (const S_Sample* x, const double* h, unsigned count) noexcept;
    // Every tap but those at multiples of 4, plus the centre tap h[count/2].
    static S_Sample fast_convolve04 (const S_Sample* x, const double* h, unsigned count) noexcept;
    static void fast_convolve_p3 (const S_Sample* x, const double* h, unsigned count,
                                  S_Sample& out1, S_Sample& out2, S_Sample& out3) noexcept;
};

template <>
struct FirFilterBase<F_Sample, float>
{
    static void fast_convolve_p3 (const F_Sample* x, const float* h, unsigned count,
                                  F_Sample& out1, F_Sample& out2, F_Sample& out3) noexcept;
};

//==============================================================================
namespace vfilters_detail
{
inline double maxOf (double a, double b) noexcept { return a < b ? b : a; }
inline double minOf (double a, double b) noexcept { return b < a ? b : a; }
inline S_Sample maxOf (S_Sample a, S_Sample b) noexcept { return S_Sample::max (a, b); }
inline S_Sample minOf (S_Sample a, S_Sample b) noexcept { return S_Sample::min (a, b); }

// Which extreme a line keeps, and the padding of its last block: a value the
// comparison never picks, so the padding cannot stand in for a sample.
struct Largest
{
    template <typename T>
    static T pick (T a, T b) noexcept { return maxOf (a, b); }
    static constexpr double neverWins = std::numeric_limits<double>::lowest();
};

struct Smallest
{
    template <typename T>
    static T pick (T a, T b) noexcept { return minOf (a, b); }
    static constexpr double neverWins = std::numeric_limits<double>::max();
};

// values[0] folded with the next n - 1 values, in order; values[0] alone for
// n < 2.
template <typename Extreme, typename T>
T extremeOf (const T* values, int n) noexcept
{
    T m = values[0];
    for (int i = 1; i < n; ++i)
        m = Extreme::pick (m, values[i]);
    return m;
}

template <typename T>
T filled (double v) noexcept
{
    if constexpr (std::is_same_v<T, S_Sample>)
        return S_Sample (v);
    else
        return static_cast<T> (v);
}

// Release-only smoothing: a move in the attack direction passes at once, any
// other takes the smoothed value. Decided per lane.
inline double attackOrRelease (double s, double previous, double smoothed, bool fallingIsAttack) noexcept
{
    const bool attack = fallingIsAttack ? s < previous : s > previous;
    return attack ? s : smoothed;
}

inline S_Sample attackOrRelease (S_Sample s, S_Sample previous, S_Sample smoothed, bool fallingIsAttack) noexcept
{
    const S_Sample attack = fallingIsAttack ? S_Sample::lessThan (s, previous) : S_Sample::greaterThan (s, previous);
    return S_Sample::select (attack, s, smoothed);
}

// State taken from two one-lane sections: their mean on one lane, one per lane
// on two.
inline void combineState (double& dst, double first, double second) noexcept { dst = (first + second) * 0.5; }
inline void combineState (S_Sample& dst, double first, double second) noexcept { dst = S_Sample (first, second); }
} // namespace vfilters_detail

//==============================================================================
// A delay line whose buffer is 16-byte aligned and extends to whole blocks of
// 8 slots. The slots beyond the length hold a padding value (0 here, a value
// that never wins the comparison in the extreme-value lines). Set-up
// (construction, setLength) allocates; pushing does not.
template <typename T>
class DelayLineBase
{
public:
    DelayLineBase() { allocate (0, T()); }
    explicit DelayLineBase (int newLength) { allocate (newLength, T()); }
    ~DelayLineBase() { release(); }

    DelayLineBase (const DelayLineBase&) = delete;
    DelayLineBase& operator= (const DelayLineBase&) = delete;

    // Resizes and clears the line.
    void setLength (int newLength) { allocate (newLength, T()); }
    int getLength() const noexcept { return length; }

    // Writes x and returns the sample written length pushes ago (x itself
    // when the length is 0).
    T pushSample (T x) noexcept
    {
        if (length == 0)
            return x;
        const T r = buffer[position];
        buffer[position] = x;
        if (++position == static_cast<unsigned> (length))
            position = 0;
        return r;
    }

    // The largest (smallest) of the first length slots; slot 0 always takes
    // part, so a line of length 0 yields its first slot.
    T getMax() const noexcept { return vfilters_detail::extremeOf<vfilters_detail::Largest> (buffer, length); }
    T getMin() const noexcept { return vfilters_detail::extremeOf<vfilters_detail::Smallest> (buffer, length); }

    T* buffer = nullptr;
    int length = 0;
    unsigned int position = 0;

protected:
    int blocksFor (int n) const noexcept { return (n + 7) / 8; }

    // length slots of T(), then padding to whole blocks (at least one).
    void allocate (int newLength, T padding)
    {
        newLength = std::max (newLength, 0);
        const int slots = 8 * std::max (1, blocksFor (newLength));
        T* fresh = static_cast<T*> (::operator new[] (sizeof (T) * static_cast<std::size_t> (slots), std::align_val_t (16)));
        std::uninitialized_fill_n (fresh, newLength, T());
        std::uninitialized_fill_n (fresh + newLength, slots - newLength, padding);
        release();
        buffer = fresh;
        length = newLength;
        position = 0;
    }

    void release() noexcept
    {
        ::operator delete[] (buffer, std::align_val_t (16));
        buffer = nullptr;
    }
};

// A delay line that keeps the extreme of each block of 8 slots, so the whole
// line's extreme costs one comparison per block instead of one per sample.
// DelayLineMaxBase and DelayLineMinBase name it under getMax and getMin.
template <typename T, typename Extreme>
class DelayLineExtremeBase : public DelayLineBase<T>
{
public:
    DelayLineExtremeBase() { setLength (0); }
    explicit DelayLineExtremeBase (int newLength) { setLength (newLength); }
    ~DelayLineExtremeBase() { releaseBlocks(); }

    void setLength (int newLength)
    {
        this->allocate (newLength, vfilters_detail::filled<T> (Extreme::neverWins));
        resizeBlocks();
    }

    // Writes x, refreshes the extreme of its block (unless skipped, for
    // callers that push several samples before they ask), and returns the
    // sample written length pushes ago (x itself when the length is 0).
    T pushSample (T x, bool skipBlockUpdate = false) noexcept
    {
        if (this->length == 0)
            return x;
        const unsigned written = this->position;
        const T r = this->buffer[written];
        this->buffer[written] = x;
        if (++this->position == static_cast<unsigned> (this->length))
            this->position = 0;
        if (! skipBlockUpdate)
            updateBlock (static_cast<int> (written / 8));
        return r;
    }

    void updateBlock (int b) noexcept
    {
        blockExtremes[b] = vfilters_detail::extremeOf<Extreme> (this->buffer + 8 * b, 8);
    }

    void updateAllBlocks() noexcept
    {
        for (int b = 0; b < blockCount; ++b)
            updateBlock (b);
    }

    T* blockExtremes = nullptr;
    int blockCount = 0;

protected:
    // 0 for a line of length 0, else the extreme of the block extremes.
    T getBlockExtreme() const noexcept
    {
        if (this->length == 0)
            return T();
        return vfilters_detail::extremeOf<Extreme> (blockExtremes, blockCount);
    }

private:
    void resizeBlocks()
    {
        releaseBlocks();
        blockCount = this->blocksFor (this->length);
        const std::size_t n = static_cast<std::size_t> (std::max (1, blockCount));
        blockExtremes = static_cast<T*> (::operator new[] (sizeof (T) * n, std::align_val_t (16)));
        std::uninitialized_fill_n (blockExtremes, n, T());
        updateAllBlocks();
    }

    void releaseBlocks() noexcept
    {
        ::operator delete[] (blockExtremes, std::align_val_t (16));
        blockExtremes = nullptr;
    }
};

// getMax reads the block maxima; getMin stays the scan of DelayLineBase.
template <typename T>
class DelayLineMaxBase : public DelayLineExtremeBase<T, vfilters_detail::Largest>
{
public:
    using DelayLineExtremeBase<T, vfilters_detail::Largest>::DelayLineExtremeBase;

    T getMax() const noexcept { return this->getBlockExtreme(); }
};

// getMin reads the block minima; getMax stays the scan of DelayLineBase.
template <typename T>
class DelayLineMinBase : public DelayLineExtremeBase<T, vfilters_detail::Smallest>
{
public:
    using DelayLineExtremeBase<T, vfilters_detail::Smallest>::DelayLineExtremeBase;

    T getMin() const noexcept { return this->getBlockExtreme(); }
};

// The extreme of one block of 8 samples (16-byte aligned).
template <typename T>
struct LongDelayLineMaxBase
{
    static void getMaxPad (const T* block, T* out) noexcept
    {
        *out = vfilters_detail::extremeOf<vfilters_detail::Largest> (block, 8);
    }
};

template <typename T>
struct LongDelayLineMinBase
{
    static void getMinPad (const T* block, T* out) noexcept
    {
        *out = vfilters_detail::extremeOf<vfilters_detail::Smallest> (block, 8);
    }
};

//==============================================================================
// A short line of samples (count of them valid, up to Size; one spare slot)
// with element-wise arithmetic. A line of S_Sample is treated as 2 count
// doubles wherever the lanes do not matter.
template <typename T, int Size>
class SampleLineBase
{
public:
    void accumulate (T* dst) const noexcept;

    SampleLineBase& operator*= (double v) noexcept;
    // Multiplies by the reciprocal: cheaper, and may differ from a true
    // division in the last bit.
    SampleLineBase& operator/= (double v) noexcept;
    SampleLineBase& operator+= (double v) noexcept;
    // A double line scales by the mean of the two lanes, an S_Sample line lane
    // by lane (true division for /=).
    SampleLineBase& operator*= (S_Sample p) noexcept;
    SampleLineBase& operator/= (S_Sample p) noexcept;
    SampleLineBase& operator+= (const SampleLineBase& line) noexcept;
    SampleLineBase& operator-= (const SampleLineBase& line) noexcept;
    SampleLineBase& operator*= (const SampleLineBase& line) noexcept;

    SampleLineBase operator+ (const SampleLineBase& line) const noexcept { auto r = *this; return r += line; }
    SampleLineBase operator- (const SampleLineBase& line) const noexcept { auto r = *this; return r -= line; }
    SampleLineBase operator* (const SampleLineBase& line) const noexcept { auto r = *this; return r *= line; }
    SampleLineBase operator* (double v) const noexcept { auto r = *this; return r *= v; }
    SampleLineBase operator/ (double v) const noexcept { auto r = *this; return r /= v; }
    SampleLineBase operator* (S_Sample p) const noexcept { auto r = *this; return r *= p; }
    SampleLineBase operator/ (S_Sample p) const noexcept { auto r = *this; return r /= p; }

    void boostMS (double v) noexcept
        requires std::is_same_v<T, double>;
    // Mid gain in lane 0, side gain in lane 1.
    void boostMS (S_Sample p) noexcept
        requires std::is_same_v<T, S_Sample>;

    T samples[Size + 1] {};
    int count = 0;
};

extern template class SampleLineBase<double, 32>;
extern template class SampleLineBase<S_Sample, 32>;

//==============================================================================
// Recursive sections in direct form I. y = a0 x + a1 x1 + a2 x2 (+ a3 x3)
// + b1 y1 + b2 y2 (+ b3 y3): the feedback coefficients carry the sign that is
// added, the negated denominator of the normalised transfer function. b0 is
// that denominator's leading 1; nothing reads it. Coefficients are always
// double; the state has the sample type, and a two-lane section runs both lanes
// with one coefficient set. Block operations with a count of 0 do nothing.
template <typename T>
class Filter1Base
{
public:
    T processSample (T x) noexcept
    {
        const T y = a0 * x + a1 * x1 + b1 * y1;
        x1 = x;
        y1 = y;
        return y;
    }

    // With the coefficients of other and this section's state.
    T processSampleAB (T x, const Filter1Base& other) noexcept
    {
        const T y = other.a0 * x + other.a1 * x1 + other.b1 * y1;
        x1 = x;
        y1 = y;
        return y;
    }

    void processSamples (const T* src, T* dst, unsigned n) noexcept
    {
        for (unsigned i = 0; i < n; ++i)
            dst[i] = processSample (src[i]);
    }

    void processSamplesConst (const T* src, unsigned n) noexcept
    {
        for (unsigned i = 0; i < n; ++i)
            processSample (src[i]);
    }

    T predictSample (T x) const noexcept { return a0 * x + a1 * x1 + b1 * y1; }

    void processIfRelease (SampleLineBase<T, 32>& line, bool fallingIsAttack) noexcept
    {
        for (int i = 0; i < line.count; ++i)
        {
            const T s = line.samples[i];
            const T y = vfilters_detail::attackOrRelease (s, y1, predictSample (s), fallingIsAttack);
            x1 = s;
            y1 = y;
            line.samples[i] = y;
        }
    }

    void copyState (const Filter1Base<double>& first, const Filter1Base<double>& second) noexcept
    {
        vfilters_detail::combineState (x1, first.x1, second.x1);
        vfilters_detail::combineState (y1, first.y1, second.y1);
    }

    // How a two-lane section gets a design: the coefficients of a one-lane one.
    template <typename U>
    void copyCoefficients (const Filter1Base<U>& design) noexcept
    {
        a0 = design.a0;
        a1 = design.a1;
        b1 = design.b1;
    }

    double a0 = 1.0, a1 = 0.0, b1 = 0.0;
    T x1 {}, y1 {};
};

template <typename T>
class Filter2Base
{
public:
    T processSample (T x) noexcept
    {
        const T y = a0 * x + a1 * x1 + a2 * x2 + b1 * y1 + b2 * y2;
        shift (x, y);
        return y;
    }

    T processSampleAB (T x, const Filter2Base& other) noexcept
    {
        const T y = other.a0 * x + other.a1 * x1 + other.a2 * x2 + other.b1 * y1 + other.b2 * y2;
        shift (x, y);
        return y;
    }

    void processSamples (const T* src, T* dst, unsigned n) noexcept
    {
        for (unsigned i = 0; i < n; ++i)
            dst[i] = processSample (src[i]);
    }

    void processSamplesConst (const T* src, unsigned n) noexcept
    {
        for (unsigned i = 0; i < n; ++i)
            processSample (src[i]);
    }

    void processSamplesAB (const T* src, T* dst, unsigned n, const Filter2Base& other) noexcept
    {
        for (unsigned i = 0; i < n; ++i)
            dst[i] = processSampleAB (src[i], other);
    }

    void processSamplesConstAB (const T* src, unsigned n, const Filter2Base& other) noexcept
    {
        for (unsigned i = 0; i < n; ++i)
            processSampleAB (src[i], other);
    }

    // processSamples with shortcuts: a first-order recursion when a2 and b2 are
    // 0, a plain gain when a1 and b1 are 0 too. The state ends as after
    // processSamples.
    void processSamplesSmart (const T* src, T* dst, unsigned n) noexcept
    {
        if (a2 != 0.0 || b2 != 0.0)
        {
            processSamples (src, dst, n);
            return;
        }
        if (n == 0)
            return;

        if (a1 != 0.0 || b1 != 0.0)
        {
            for (unsigned i = 0; i < n; ++i)
            {
                const T x = src[i];
                const T y = a0 * x + a1 * x1 + b1 * y1;
                shift (x, y);
                dst[i] = y;
            }
            return;
        }

        // Inputs first: dst may be src.
        const T lastIn = src[n - 1];
        const T prevIn = n > 1 ? src[n - 2] : x1;
        if (src != dst)
            std::copy (src, src + n, dst);
        if (a0 != 1.0)
            for (unsigned i = 0; i < n; ++i)
                dst[i] = a0 * dst[i];
        const T prevOut = n > 1 ? dst[n - 2] : y1;
        x2 = prevIn;
        x1 = lastIn;
        y2 = prevOut;
        y1 = dst[n - 1];
    }

    // Two consecutive inputs, newest first as the state is: pair[1] is the
    // earlier sample. Their outputs end in y2 (pair[1]) and y1 (pair[0]).
    void process2SamplesNative (const T* pair) noexcept
    {
        processSample (pair[1]);
        processSample (pair[0]);
    }

    // The next output for input x is a0 x + B.
    void geta0B (double& a0Out, T& B) const noexcept
    {
        a0Out = a0;
        B = a1 * x1 + a2 * x2 + b1 * y1 + b2 * y2;
    }

    void geta0B (double& a0Out, T& B, const Filter2Base& other) const noexcept
    {
        a0Out = other.a0;
        B = other.a1 * x1 + other.a2 * x2 + other.b1 * y1 + other.b2 * y2;
    }

    T predictSample (T x) const noexcept { return a0 * x + a1 * x1 + a2 * x2 + b1 * y1 + b2 * y2; }

    void processIfRelease (SampleLineBase<T, 32>& line, bool fallingIsAttack) noexcept
    {
        for (int i = 0; i < line.count; ++i)
        {
            const T s = line.samples[i];
            const T y = vfilters_detail::attackOrRelease (s, y1, predictSample (s), fallingIsAttack);
            shift (s, y);
            line.samples[i] = y;
        }
    }

    // One sample of processIfRelease; the state advances as in processSample.
    double processSampleIfRelease (double x, bool fallingIsAttack) noexcept
        requires std::is_same_v<T, double>
    {
        const double y = vfilters_detail::attackOrRelease (x, y1, predictSample (x), fallingIsAttack);
        shift (x, y);
        return y;
    }

    void copyState (const Filter2Base<double>& first, const Filter2Base<double>& second) noexcept
    {
        vfilters_detail::combineState (x1, first.x1, second.x1);
        vfilters_detail::combineState (x2, first.x2, second.x2);
        vfilters_detail::combineState (y1, first.y1, second.y1);
        vfilters_detail::combineState (y2, first.y2, second.y2);
    }

    template <typename U>
    void copyCoefficients (const Filter2Base<U>& design) noexcept
    {
        a0 = design.a0;
        a1 = design.a1;
        a2 = design.a2;
        b0 = design.b0;
        b1 = design.b1;
        b2 = design.b2;
    }

    T x1 {}, x2 {}, y1 {}, y2 {};
    double a0 = 1.0, a1 = 0.0, a2 = 0.0, b0 = 1.0, b1 = 0.0, b2 = 0.0;

private:
    void shift (T x, T y) noexcept
    {
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }
};

template <typename T>
class Filter3Base
{
public:
    T processSample (T x) noexcept
    {
        const T y = a0 * x + a1 * x1 + a2 * x2 + a3 * x3 + b1 * y1 + b2 * y2 + b3 * y3;
        x3 = x2;
        x2 = x1;
        x1 = x;
        y3 = y2;
        y2 = y1;
        y1 = y;
        return y;
    }

    void processSamples (const T* src, T* dst, unsigned n) noexcept
    {
        for (unsigned i = 0; i < n; ++i)
            dst[i] = processSample (src[i]);
    }

    template <typename U>
    void copyCoefficients (const Filter3Base<U>& design) noexcept
    {
        a0 = design.a0;
        a1 = design.a1;
        a2 = design.a2;
        a3 = design.a3;
        b0 = design.b0;
        b1 = design.b1;
        b2 = design.b2;
        b3 = design.b3;
    }

    T x1 {}, x2 {}, x3 {}, y1 {}, y2 {}, y3 {};
    double a0 = 1.0, a1 = 0.0, a2 = 0.0, a3 = 0.0, b0 = 1.0, b1 = 0.0, b2 = 0.0, b3 = 0.0;
};

//==============================================================================
// Designs. fc is the frequency over the sample rate (0.5 is Nyquist), gains
// are linear amplitude factors, Q the quality factor (0.7071: Butterworth).
// Unless noted, fc >= 0.5 gives a section that passes the signal unchanged.

// First-order Butterworth low pass; fast replaces the tangent of the
// frequency warping by its small-angle value.
class ButLPFilter1 : public Filter1Base<double>
{
public:
    ButLPFilter1 (double fc, bool fast);
    // Cheap retuning: a polynomial in place of the tangent (good to a few
    // hundredths of a dB), the state cleared. Above fc = 1/pi the coefficients
    // stay those of fc = 1/pi.
    void fastCalc1 (double fc) noexcept;
};

// First-order Butterworth high pass; silent for fc >= 0.5.
class ButHPFilter1 : public Filter1Base<double>
{
public:
    explicit ButHPFilter1 (double fc);
};

class LPFilter2 : public Filter2Base<double>
{
public:
    LPFilter2 (double fc, double Q, bool fast);
};

// Designs up to 0.5 included; silent above.
class HPFilter2 : public Filter2Base<double>
{
public:
    HPFilter2 (double fc, double Q);
};

// gain at Nyquist, sqrt (gain) at fc.
class HSFilter2 : public Filter2Base<double>
{
public:
    HSFilter2 (double fc, double Q, double gain);
};

// gain at 0 Hz, sqrt (gain) at fc; the plain gain for fc >= 0.5.
class LSFilter2 : public Filter2Base<double>
{
public:
    LSFilter2 (double fc, double Q, double gain);
};

class PeakFilter2 : public Filter2Base<double>
{
public:
    PeakFilter2 (double fc, double Q, double gain);
};

// Second-order Bessel low pass; normalise moves the -3 dB point close to fc.
class LPBessel2 : public Filter2Base<double>
{
public:
    LPBessel2 (double fc, bool normalise);
};

class APFilter2 : public Filter2Base<double>
{
public:
    APFilter2 (double fc, double Q);
};

// 1/gain at 0 Hz, 1 at fc, gain at Nyquist; no pass-through case.
class TiltFilter2 : public Filter2Base<double>
{
public:
    TiltFilter2 (double fc, double gain);
};

// Third-order Bessel low pass with its -3 dB point exactly at fc.
class LPBessel3 : public Filter3Base<double>
{
public:
    explicit LPBessel3 (double fc);

    // The -3 dB frequency of 15 / (s^3 + 6 s^2 + 15 s + 15).
    static constexpr double w0_fix = 1.7556723686812092;
};
