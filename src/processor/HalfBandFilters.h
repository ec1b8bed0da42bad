#pragma once

#include <cstddef>

// Half-band FIR resamplers for running the engine at 2, 4 or 8 times the host
// rate. Every tap at an even, non-zero distance from the centre of a half-band
// response is zero, so a stage keeps only the centre tap and the odd-distance
// taps: one multiply plus one dot product over half the taps per output.
// All storage is taken at construction; processing allocates nothing.

// The last `length` samples, newest first, in a buffer of twice that length so
// that a window of `length` consecutive samples is always contiguous.
template <typename T>
struct FirHistoryBase
{
    explicit FirHistoryBase (unsigned length);
    ~FirHistoryBase();
    FirHistoryBase (const FirHistoryBase&) = delete;
    FirHistoryBase& operator= (const FirHistoryBase&) = delete;

    void pushSample (T x) noexcept;
    // Back to the state after construction: silent, window at the top.
    void clear() noexcept;

    T* data = nullptr;
    void* allocation = nullptr;
    unsigned length = 0;
    unsigned position = 0;
    std::size_t capacity = 0; // samples in data, at least 2 x length + padding
};

template <typename T, typename C>
struct FirFilterHalfBandBase;

template <>
struct FirFilterHalfBandBase<double, double>
{
    // With coefficients null the stage designs its own numTaps-long response.
    FirFilterHalfBandBase (unsigned numTaps, double gain, const double* coefficients);
    ~FirFilterHalfBandBase();
    FirFilterHalfBandBase (const FirFilterHalfBandBase&) = delete;
    FirFilterHalfBandBase& operator= (const FirFilterHalfBandBase&) = delete;

    void pushSample (double x) noexcept { history.pushSample (x); }
    // One 2x interpolation step from the current history: out[0] the centre
    // (even) phase, out[1] the odd phase.
    void getSamples (double* out) const noexcept;
    double centrePhase() const noexcept;
    double oddPhase() const noexcept;
    void clear() noexcept { history.clear(); }

    static void design (double* coefficients, unsigned numTaps);

    double* coefficients = nullptr;
    double* taps = nullptr;
    void* tapsAllocation = nullptr;
    unsigned tapCount = 0;
    FirHistoryBase<double> history;
    double centreTap = 0.0;
    unsigned numTaps = 0;
};

template <typename T>
struct Downsampler2xBase;

template <>
struct Downsampler2xBase<double>
{
    Downsampler2xBase (unsigned numTaps, const double* coefficients);
    ~Downsampler2xBase();
    Downsampler2xBase (const Downsampler2xBase&) = delete;
    Downsampler2xBase& operator= (const Downsampler2xBase&) = delete;

    // Two input samples (even phase, odd phase) in, one sample out.
    double processSample (const double* in) noexcept;
    void clear() noexcept;

    FirFilterHalfBandBase<double, double> filter;
    double* delayRing = nullptr;
    void* delayAllocation = nullptr;
    int delayLength = 0;
    int delayIndex = 0;
    double centreTap = 0.0;
};

template <typename T>
struct Upsampler4xBase;

template <>
struct Upsampler4xBase<double>
{
    Upsampler4xBase (unsigned numTaps, double gain);

    // One sample in, four out.
    void processSample (double in, double* out) noexcept;
    void clear() noexcept;

    FirFilterHalfBandBase<double, double> first;
    FirFilterHalfBandBase<double, double> second;
};

template <typename T>
struct Downsampler4xBase;

template <>
struct Downsampler4xBase<double>
{
    explicit Downsampler4xBase (unsigned numTaps);

    // Four samples in, one out.
    double processSample (const double* in) noexcept;
    void clear() noexcept;

    Downsampler2xBase<double> second; // output stage
    Downsampler2xBase<double> first;  // input stage
    double heldSample = 0.0;
};
