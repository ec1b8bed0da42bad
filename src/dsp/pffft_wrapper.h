#pragma once

#include "dsp/S_Sample.h"

// A thin set-up / transform wrapper with the interface of a SIMD FFT library
// (ordered real and complex transforms, reordering, convolve-accumulate and
// aligned allocation), computed by FFTW.
//
// Element types: float runs FFTW's single precision, double its double
// precision, and S_Sample two double-precision transforms at once, one per lane.
//
// Ordered layouts, per lane:
//  - real, N elements: r[0] = DC, r[1] = Nyquist, then the real and imaginary
//    parts of bins 1 ... N/2-1 in turn (DC and Nyquist are real);
//  - complex, 2N elements: the N complex values, real and imaginary parts
//    interleaved, in natural order.
// The forward transform uses exp(-2 pi i jk/N); both directions are unscaled.
//
// Sizes: a real set-up needs a multiple of 32, a complex one a multiple of 16,
// with no prime factor other than 2, 3 and 5. Any other size leaves the set-up
// empty, and the transforms of an empty wrapper write zeros.
//
// Set-up and destruction go through FFTW's planner, which is not thread-safe;
// they take one process-wide lock. The transforms take no lock and allocate
// nothing, so they may run on an audio thread.
template <typename T>
struct FftwSetup;

template <typename T>
class PFFFTBase
{
public:
    enum class Transform
    {
        Real = 0,
        Complex = 1
    };

    enum class Direction
    {
        Forward = 0,
        Backward = 1
    };

    PFFFTBase() = default;
    ~PFFFTBase();

    PFFFTBase (const PFFFTBase&) = delete;
    PFFFTBase& operator= (const PFFFTBase&) = delete;

    // Replaces any set-up held with one for n elements (n complex values for a
    // complex transform). n and the kind are recorded even when the size is
    // not supported and the set-up stays empty.
    void new_setup (int n, Transform kind);
    void destroy_setup();
    bool has_setup() const noexcept { return setup != nullptr; }

    // The work area is not needed by FFTW and may be null. Input and output
    // may be the same array.
    void transform_ordered (const T* input, T* output, T* work, Direction direction) const noexcept;

    // FFTW has no internal layout of its own, so the "unordered" transform is the
    // ordered one, reordering is a copy and convolve-accumulate works on
    // ordered spectra.
    void transform (const T* input, T* output, T* work, Direction direction) const noexcept;
    void zreorder (const T* input, T* output, Direction direction) const noexcept;
    // ab += a * b * scaling, bin by bin, on two ordered spectra.
    void zconvolve_accumulate (const T* a, const T* b, T* ab, T scaling) const noexcept;

    // FFTW's aligned allocator (SIMD alignment, at least 16 bytes); size in bytes.
    static T* aligned_malloc (unsigned long bytes);
    static void aligned_free (void* p);

    FftwSetup<T>* setup = nullptr;
    int setup_length = 0;
    Transform transform_kind = Transform::Real;
};

extern template class PFFFTBase<float>;
extern template class PFFFTBase<double>;
extern template class PFFFTBase<S_Sample>;
