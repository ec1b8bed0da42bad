/*
 * Resamples audio by 2 or 4 with half-band FIR stages that share one filter type. Samples enter a
 * newest-first history through pushSample, and the centre and odd phases are then read from that
 * window, so a push must come before the reads that should see it. The upsampler feeds both phases
 * of one stage into a second; the downsamplers send even samples through a plain delay and odd
 * ones through the dot product. State carries over between calls until clear.
 */
#include "processor/HalfBandFilters.h"

#include "dsp/vfilters.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
// 16-byte aligned storage for `count` doubles rounded up to whole groups of 8,
// zero-filled, so the 8-wide kernel never reads past it.
double* allocateAligned (std::size_t count, void*& allocation)
{
    // Rounds up to a multiple of 8 and adds a spare group: 12 taps get 24 slots, and a count of 0
    // still gets 8.
    const std::size_t padded = (count + 7) / 8 * 8 + 8;
    void* raw = std::malloc (padded * sizeof (double) + 16);
    if (raw == nullptr)
        throw std::bad_alloc();
    std::memset (raw, 0, padded * sizeof (double) + 16);
    // The aligned pointer can lie up to 15 bytes past the block's start, so the raw one is kept
    // for free.
    allocation = raw;
    const auto address = reinterpret_cast<std::uintptr_t> (raw);
    return reinterpret_cast<double*> ((address + 15) & ~static_cast<std::uintptr_t> (15));
}

constexpr double pi = 3.14159265358979323846;
} // namespace

//==============================================================================

template <typename T>
FirHistoryBase<T>::FirHistoryBase (unsigned lengthArg)
    : length (lengthArg), position (lengthArg)
{
    // The dot product reads whole groups of 8 from the window start.
    capacity = 2 * static_cast<std::size_t> (length) + 8;
    const std::size_t bytes = (capacity + 8) * sizeof (T) + 16;
    void* raw = std::malloc (bytes);
    if (raw == nullptr)
        throw std::bad_alloc();
    std::memset (raw, 0, bytes);
    allocation = raw;
    data = reinterpret_cast<T*> ((reinterpret_cast<std::uintptr_t> (raw) + 15) & ~static_cast<std::uintptr_t> (15));
}

template <typename T>
FirHistoryBase<T>::~FirHistoryBase()
{
    std::free (allocation);
}

template <typename T>
void FirHistoryBase<T>::pushSample (T x) noexcept
{
    if (length == 0)
        return;
    // At the bottom, the samples move to the upper half. With length 3, writes go to 2, 1, 0; then
    // 0..2 is copied to 3..5 and the next write lands on 2, so 2..4 is again one window, newest
    // first.
    if (position == 0)
    {
        std::memcpy (data + length, data, length * sizeof (T));
        position = length;
    }
    --position;
    data[position] = x;
}

template <typename T>
void FirHistoryBase<T>::clear() noexcept
{
    std::memset (data, 0, capacity * sizeof (T));
    position = length;
}

template struct FirHistoryBase<double>;

//==============================================================================

void FirFilterHalfBandBase<double, double>::design (double* out, unsigned n)
{
    const double a0 = 0.2712203605850388, a1 = 0.4334446123274422, a2 = 0.2180041228929303,
                 a3 = 0.06578534329560609, a4 = 0.01076186730534183, a5 = 0.0007700127105808265,
                 a6 = 0.00001368088305992921;
    const double m = static_cast<double> (n) - 1.0;
    for (unsigned j = 0; j < n; ++j)
    {
        // t is half the distance from the centre, so with odd n an even distance gives a whole t,
        // where the sine would leave a rounding residue instead of 0. For n = 7, tap 3 gives s =
        // 1, tap 1 (t = -1) gives 0 and tap 2 (t = -0.5) about 0.637.
        const double t = (static_cast<double> (j) - m / 2.0) / 2.0;
        double s = 1.0;
        if (t != 0.0)
            s = t == std::floor (t) ? 0.0 : std::sin (pi * t) / (pi * t);
        const double x = m > 0.0 ? static_cast<double> (j) / m : 0.0;
        const double w = a0 - a1 * std::cos (2 * pi * x) + a2 * std::cos (4 * pi * x) - a3 * std::cos (6 * pi * x)
                         + a4 * std::cos (8 * pi * x) - a5 * std::cos (10 * pi * x) + a6 * std::cos (12 * pi * x);
        out[j] = 0.5 * s * w;
    }
}

FirFilterHalfBandBase<double, double>::FirFilterHalfBandBase (unsigned numTapsArg, double gain, const double* given)
    : history (numTapsArg / 2 + 1), numTaps (numTapsArg)
{
    coefficients = new double[numTaps > 0 ? numTaps : 1]();
    if (given != nullptr)
        std::memcpy (coefficients, given, numTaps * sizeof (double));
    else
        design (coefficients, numTaps);

    // With 7 taps e is 3, tapCount is 4 and coefficients 0, 2, 4, 6 land in taps 0 to 3; with 5
    // taps, coefficients 1 and 3 land in 0 and 1. Other off-centre values are dropped, so a given
    // set must be half-band.
    const unsigned e = numTaps / 2;
    centreTap = numTaps > 0 ? gain * coefficients[e] : 0.0;
    tapCount = e + (e % 2);
    taps = allocateAligned (tapCount, tapsAllocation);
    for (unsigned j = 0; j < numTaps; ++j)
        if (j != e && (j % 2) != (e % 2))
            taps[j / 2] = gain * coefficients[j];
}

FirFilterHalfBandBase<double, double>::~FirFilterHalfBandBase()
{
    delete[] coefficients;
    std::free (tapsAllocation);
}

double FirFilterHalfBandBase<double, double>::centrePhase() const noexcept
{
    // Places the centre tap one output step before the odd phase: with 7 taps it reads 2 samples
    // back, while the four odd-distance taps centre on 1.5.
    return history.data[history.position + history.length / 2] * centreTap;
}

double FirFilterHalfBandBase<double, double>::oddPhase() const noexcept
{
    return FirFilterBase<double, double>::fast_convolve (history.data + history.position, taps, tapCount);
}

void FirFilterHalfBandBase<double, double>::getSamples (double* out) const noexcept
{
    out[0] = centrePhase();
    out[1] = oddPhase();
}

//==============================================================================

Downsampler2xBase<double>::Downsampler2xBase (unsigned numTaps, const double* coefficients)
    : filter (numTaps, 1.0, coefficients)
{
    // Delays even samples to meet the middle of the odd-distance taps: 7 taps need 1 pair, 5 need
    // none, and a single tap gives -1, which is treated as none.
    delayLength = static_cast<int> ((filter.tapCount + 1) / 2) - 1;
    delayRing = allocateAligned (static_cast<std::size_t> (delayLength > 0 ? delayLength : 0), delayAllocation);
    centreTap = filter.centreTap;
}

Downsampler2xBase<double>::~Downsampler2xBase()
{
    std::free (delayAllocation);
}

double Downsampler2xBase<double>::processSample (const double* in) noexcept
{
    double x = in[0];
    if (delayLength > 0)
    {
        // Reading the slot before overwriting it makes the delay exactly delayLength calls.
        const double y = delayRing[delayIndex];
        delayRing[delayIndex] = x;
        if (++delayIndex >= delayLength)
            delayIndex = 0;
        x = y;
    }
    filter.pushSample (in[1]);
    return filter.oddPhase() + x * centreTap;
}

void Downsampler2xBase<double>::clear() noexcept
{
    filter.clear();
    if (delayLength > 0)
        std::memset (delayRing, 0, static_cast<std::size_t> (delayLength) * sizeof (double));
    delayIndex = 0;
}

//==============================================================================

Upsampler4xBase<double>::Upsampler4xBase (unsigned numTaps, double gain)
    : first (numTaps, gain, nullptr), second (numTaps, gain, nullptr)
{
}

void Upsampler4xBase<double>::processSample (double in, double* out) noexcept
{
    first.pushSample (in);
    const double a = first.centrePhase();
    const double b = first.oddPhase();
    // a precedes b in time, so second must take them in this order, giving two outputs after each
    // push.
    second.pushSample (a);
    second.getSamples (out);
    second.pushSample (b);
    second.getSamples (out + 2);
}

void Upsampler4xBase<double>::clear() noexcept
{
    first.clear();
    second.clear();
}

//==============================================================================

Downsampler4xBase<double>::Downsampler4xBase (unsigned numTaps)
    : second (numTaps, nullptr), first (numTaps, nullptr)
{
}

double Downsampler4xBase<double>::processSample (const double* in) noexcept
{
    // c waits in heldSample for the next call, so second pairs it with the following b; the first
    // call after clear pairs 0 with b.
    const double previous = heldSample;
    const double b = first.processSample (in);
    const double c = first.processSample (in + 2);
    heldSample = c;
    const double pair[2] = { previous, b };
    return second.processSample (pair);
}

void Downsampler4xBase<double>::clear() noexcept
{
    second.clear();
    first.clear();
    heldSample = 0.0;
}
