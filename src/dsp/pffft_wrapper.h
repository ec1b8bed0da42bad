#pragma once

#include "dsp/S_Sample.h"

#include <atomic>
#include <string>
#include <type_traits>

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
// Plans are shared: every set-up of one element type, kind and size in the
// process executes the same current pair of FFTW plans on its own buffers
// (FFTW's new-array execution is thread-safe). A size is planned when the
// first set-up asks for it, at once: from FFTW's wisdom when the size was
// measured before (in this process or, with the wisdom imported, an earlier
// one), otherwise by FFTW's estimate. prepare_measured replaces the current
// plans of a size by plans FFTW chose by timing the candidates on this
// machine, which run about 1.3 to 1.5 times faster; it takes up to about a
// second per size, so it belongs on a background thread. Set-ups made earlier
// take the new plans up at their next transform: each transform reads the
// current pair with one atomic load, and plans once used stay alive as long
// as any set-up of their size, so the switch needs no lock and no allocation.
// Both pairs compute the same transform to within single-precision rounding.
//
// Planning, destruction and wisdom go through FFTW's planner, which FFTW's
// thread-safe planner mode serialises (with every other user of FFTW in the
// process), and a lock of our own besides. A set-up of a size already planned
// calls no planner. The transforms take no lock and allocate nothing, so they
// may run on an audio thread.
//
// Measuring in FFTW's planner holds its lock for the whole measurement, so
// every other planning thread of the process (another plug-in's too) would
// wait for it. The background measurer therefore measures in a private copy
// of FFTW (PFFFTPrivatePlanner) and brings only the wisdom across:
// adopt_measured then makes the measured plans from that wisdom in
// milliseconds.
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

    // The set-up's own half spectrum in FFTW's layout: N/2+1 complex values
    // (real and imaginary part interleaved) per lane, lanes interleaved value
    // by value. Real set-ups only; null without a set-up.
    using Scalar = typename std::conditional<std::is_same<T, float>::value, float, double>::type;
    Scalar* half_spectrum() const noexcept;
    // Forward real transform of N elements (lanes interleaved) into
    // half_spectrum(), which then holds DC and Nyquist with zero imaginary parts.
    void forward_to_half_spectrum (const T* input) const noexcept;
    // Backward real transform of half_spectrum() (whose imaginary parts of DC
    // and Nyquist are ignored) into N elements, unscaled. The half spectrum is
    // destroyed. output may be any array of N elements.
    void backward_from_half_spectrum (T* output) const noexcept;

    // Makes the shared plans of this kind and size measured ones (see above);
    // false for an unsupported size or when FFTW cannot plan. Blocks while
    // FFTW measures, holding the process's planner all that time: for tools
    // and benchmarks, never in the plug-in (its measurer measures aside).
    static bool prepare_measured (int n, Transform kind);
    // Makes the shared plans of this kind and size measured ones from FFTW's
    // wisdom alone, which takes milliseconds; false when the wisdom has none
    // for them (or for an unsupported size). Plans already measured stay.
    static bool adopt_measured (int n, Transform kind);
    // Plans this kind and size now if it has no plans yet, without measuring
    // (wisdom or estimate, milliseconds), so that a set-up made later, on any
    // thread, finds them. False for an unsupported size.
    static bool prepare_plans (int n, Transform kind);
    // How many plans the calling thread measured so far (wisdom does not count).
    static int measured_plans_made_on_this_thread() noexcept;
    // Every size planned so far back on estimated plans; for tests of the switch.
    static void use_estimated_plans();
    // Whether the shared plans of this kind and size are measured ones.
    static bool has_measured_plans (int n, Transform kind);
    // Whether this set-up runs on measured plans.
    bool uses_measured_plans() const noexcept;

    // FFTW's aligned allocator (SIMD alignment, at least 16 bytes); size in bytes.
    static T* aligned_malloc (unsigned long bytes);
    static void aligned_free (void* p);

    FftwSetup<T>* setup = nullptr;
    int setup_length = 0;
    Transform transform_kind = Transform::Real;
};

// FFTW's single-precision wisdom (what it learnt measuring) as text, and
// taking such text in: false when FFTW rejects it (damaged, or from another
// FFTW build or precision), and then nothing is taken. Through the planner's
// locks, like planning.
bool pffft_import_float_wisdom (const char* text);
std::string pffft_export_float_wisdom();

// A second, private copy of the process's single-precision FFTW library,
// loaded in a link namespace of its own: its planner and planner lock are its
// own, so measuring in it holds up no other thread's planning. Only its wisdom
// comes out, as text for pffft_import_float_wisdom. One object belongs to one
// thread, except cut_short.
class PFFFTPrivatePlanner
{
public:
    PFFFTPrivatePlanner() = default;
    // Unloads the copy. Not while measure_real runs.
    ~PFFFTPrivatePlanner();
    PFFFTPrivatePlanner (const PFFFTPrivatePlanner&) = delete;
    PFFFTPrivatePlanner& operator= (const PFFFTPrivatePlanner&) = delete;

    // Measures the single-precision real plans of n elements as the set-ups
    // use them, in the copy (loaded the first time), and returns the copy's
    // wisdom. Empty when the size is not supported, the copy cannot be loaded
    // (FFTW linked statically, or no link namespace left), or the measurement
    // was cut short.
    std::string measure_real (int n);

    // From any thread: ends a measurement in flight within milliseconds (FFTW
    // stops at its time limit) and refuses every later one.
    void cut_short() noexcept;

private:
    struct Library;
    Library* library = nullptr; // loaded by the first measure_real
    std::atomic<void (*) (double)> setTimeLimit { nullptr };
    std::atomic<bool> cut { false };
};

extern template class PFFFTBase<float>;
extern template class PFFFTBase<double>;
extern template class PFFFTBase<S_Sample>;
