#include "dsp/pffft_wrapper.h"

#include <fftw3.h>

#include <cstring>
#include <initializer_list>

namespace
{
// FFTW's planner keeps process-wide state, shared with every other user of the
// same FFTW library in the host (another plug-in planning on its own threads),
// so a lock of our own could not keep them apart. FFTW's thread-safe planner
// mode puts one lock inside FFTW around every plan creation and destruction,
// whoever makes them. It is switched on for both precisions when the library
// loads, and again (at no cost) before our own first plan in case a static
// initialiser of another library plans earlier.
bool makePlannersThreadSafe()
{
    static const bool done = [] {
        fftw_make_planner_thread_safe();
        fftwf_make_planner_thread_safe();
        return true;
    }();
    return done;
}

[[maybe_unused]] const bool plannersThreadSafeAtLoad = makePlannersThreadSafe();

template <typename Scalar>
struct Fftw;

template <>
struct Fftw<float>
{
    using Plan = fftwf_plan;
    using Complex = fftwf_complex;

    static void* malloc (std::size_t bytes) { return fftwf_malloc (bytes); }
    static void free (void* p) { fftwf_free (p); }
    static int alignmentOf (float* p) { return fftwf_alignment_of (p); }

    static Plan planR2C (int n, int lanes, float* in, Complex* out)
    {
        return fftwf_plan_many_dft_r2c (1, &n, lanes, in, nullptr, lanes, 1, out, nullptr, lanes, 1, FFTW_ESTIMATE);
    }
    static Plan planC2R (int n, int lanes, Complex* in, float* out)
    {
        return fftwf_plan_many_dft_c2r (1, &n, lanes, in, nullptr, lanes, 1, out, nullptr, lanes, 1, FFTW_ESTIMATE);
    }
    static Plan planC2C (int n, int lanes, Complex* data, int sign)
    {
        return fftwf_plan_many_dft (1, &n, lanes, data, nullptr, lanes, 1, data, nullptr, lanes, 1, sign, FFTW_ESTIMATE);
    }
    static void executeR2C (Plan p, float* in, Complex* out) { fftwf_execute_dft_r2c (p, in, out); }
    static void executeC2R (Plan p, Complex* in, float* out) { fftwf_execute_dft_c2r (p, in, out); }
    static void execute (Plan p) { fftwf_execute (p); }
    static void destroy (Plan p) { fftwf_destroy_plan (p); }
};

template <>
struct Fftw<double>
{
    using Plan = fftw_plan;
    using Complex = fftw_complex;

    static void* malloc (std::size_t bytes) { return fftw_malloc (bytes); }
    static void free (void* p) { fftw_free (p); }
    static int alignmentOf (double* p) { return fftw_alignment_of (p); }

    static Plan planR2C (int n, int lanes, double* in, Complex* out)
    {
        return fftw_plan_many_dft_r2c (1, &n, lanes, in, nullptr, lanes, 1, out, nullptr, lanes, 1, FFTW_ESTIMATE);
    }
    static Plan planC2R (int n, int lanes, Complex* in, double* out)
    {
        return fftw_plan_many_dft_c2r (1, &n, lanes, in, nullptr, lanes, 1, out, nullptr, lanes, 1, FFTW_ESTIMATE);
    }
    static Plan planC2C (int n, int lanes, Complex* data, int sign)
    {
        return fftw_plan_many_dft (1, &n, lanes, data, nullptr, lanes, 1, data, nullptr, lanes, 1, sign, FFTW_ESTIMATE);
    }
    static void executeR2C (Plan p, double* in, Complex* out) { fftw_execute_dft_r2c (p, in, out); }
    static void executeC2R (Plan p, Complex* in, double* out) { fftw_execute_dft_c2r (p, in, out); }
    static void execute (Plan p) { fftw_execute (p); }
    static void destroy (Plan p) { fftw_destroy_plan (p); }
};

// The scalar type FFTW computes in, and how many independent transforms
// (lanes) one element carries, interleaved element by element.
template <typename T>
struct Lanes
{
    using Scalar = T;
    static constexpr int count = 1;
};

template <>
struct Lanes<S_Sample>
{
    using Scalar = double;
    static constexpr int count = 2;
};

bool isSupportedSize (int n, bool real)
{
    if (n <= 0 || n % (real ? 32 : 16) != 0)
        return false;
    for (int p : { 2, 3, 5 })
        while (n % p == 0)
            n /= p;
    return n == 1;
}
} // namespace

template <typename T>
struct FftwSetup
{
    using Scalar = typename Lanes<T>::Scalar;
    using Api = Fftw<Scalar>;
    using Complex = typename Api::Complex;
    static constexpr int L = Lanes<T>::count;

    int n = 0;
    bool real = true;
    typename Api::Plan forward = nullptr;
    typename Api::Plan backward = nullptr;
    Scalar* time = nullptr;    // n x L scalars (real transforms only)
    Complex* freq = nullptr;   // (n/2 + 1) x L or n x L complex values
    int freqCount = 0;

    // Scalar view of bin k, lane l, part p (0 real, 1 imaginary) of freq.
    Scalar& bin (int k, int l, int p) noexcept { return freq[k * L + l][p]; }

    static FftwSetup* create (int size, bool isReal)
    {
        auto* s = new FftwSetup();
        s->n = size;
        s->real = isReal;
        s->freqCount = (isReal ? size / 2 + 1 : size) * L;
        s->freq = static_cast<Complex*> (Api::malloc (sizeof (Complex) * static_cast<std::size_t> (s->freqCount)));
        if (isReal)
            s->time = static_cast<Scalar*> (Api::malloc (sizeof (Scalar) * static_cast<std::size_t> (size * L)));

        if (s->freq != nullptr && (s->time != nullptr || ! isReal))
        {
            makePlannersThreadSafe();
            if (isReal)
            {
                s->forward = Api::planR2C (size, L, s->time, s->freq);
                s->backward = Api::planC2R (size, L, s->freq, s->time);
            }
            else
            {
                s->forward = Api::planC2C (size, L, s->freq, FFTW_FORWARD);
                s->backward = Api::planC2C (size, L, s->freq, FFTW_BACKWARD);
            }
        }

        if (s->forward == nullptr || s->backward == nullptr)
        {
            destroy (s);
            return nullptr;
        }
        return s;
    }

    static void destroy (FftwSetup* s)
    {
        if (s->forward != nullptr)
            Api::destroy (s->forward);
        if (s->backward != nullptr)
            Api::destroy (s->backward);
        Api::free (s->time);
        Api::free (s->freq);
        delete s;
    }

    void realForward (const Scalar* in, Scalar* out) noexcept
    {
        // The plan may run straight on the caller's array when its alignment
        // matches the planned one; r2c leaves its input untouched.
        auto* src = const_cast<Scalar*> (in);
        if (Api::alignmentOf (src) != Api::alignmentOf (time))
        {
            std::memcpy (time, in, sizeof (Scalar) * static_cast<std::size_t> (n * L));
            src = time;
        }
        Api::executeR2C (forward, src, freq);

        const int half = n / 2;
        for (int l = 0; l < L; ++l)
        {
            out[l] = bin (0, l, 0);
            out[L + l] = bin (half, l, 0);
        }
        if constexpr (L == 1)
        {
            // Bins 1 ... N/2-1 are already interleaved as the ordered layout wants.
            std::memcpy (out + 2, &freq[1][0], sizeof (Scalar) * static_cast<std::size_t> (n - 2));
        }
        else
        {
            for (int k = 1; k < half; ++k)
                for (int l = 0; l < L; ++l)
                {
                    out[(2 * k) * L + l] = bin (k, l, 0);
                    out[(2 * k + 1) * L + l] = bin (k, l, 1);
                }
        }
    }

    void realBackward (const Scalar* in, Scalar* out) noexcept
    {
        const int half = n / 2;
        for (int l = 0; l < L; ++l)
        {
            bin (0, l, 0) = in[l];
            bin (0, l, 1) = 0;
            bin (half, l, 0) = in[L + l];
            bin (half, l, 1) = 0;
        }
        if constexpr (L == 1)
        {
            std::memcpy (&freq[1][0], in + 2, sizeof (Scalar) * static_cast<std::size_t> (n - 2));
        }
        else
        {
            for (int k = 1; k < half; ++k)
                for (int l = 0; l < L; ++l)
                {
                    bin (k, l, 0) = in[(2 * k) * L + l];
                    bin (k, l, 1) = in[(2 * k + 1) * L + l];
                }
        }

        // c2r destroys its input, which is our own spectrum buffer.
        if (Api::alignmentOf (out) == Api::alignmentOf (time))
        {
            Api::executeC2R (backward, freq, out);
        }
        else
        {
            Api::executeC2R (backward, freq, time);
            std::memcpy (out, time, sizeof (Scalar) * static_cast<std::size_t> (n * L));
        }
    }

    void complexTransform (const Scalar* in, Scalar* out, bool isForward) noexcept
    {
        for (int k = 0; k < n; ++k)
            for (int l = 0; l < L; ++l)
            {
                bin (k, l, 0) = in[(2 * k) * L + l];
                bin (k, l, 1) = in[(2 * k + 1) * L + l];
            }
        Api::execute (isForward ? forward : backward);
        for (int k = 0; k < n; ++k)
            for (int l = 0; l < L; ++l)
            {
                out[(2 * k) * L + l] = bin (k, l, 0);
                out[(2 * k + 1) * L + l] = bin (k, l, 1);
            }
    }
};

template <typename T>
PFFFTBase<T>::~PFFFTBase()
{
    destroy_setup();
}

template <typename T>
void PFFFTBase<T>::new_setup (int n, Transform kind)
{
    // Replacing a set-up releases the old one rather than leaking it.
    if (setup != nullptr)
    {
        FftwSetup<T>::destroy (setup);
        setup = nullptr;
    }

    setup_length = n;
    transform_kind = kind;

    const bool real = kind == Transform::Real;
    if (isSupportedSize (n, real))
        setup = FftwSetup<T>::create (n, real);
}

template <typename T>
void PFFFTBase<T>::destroy_setup()
{
    if (setup != nullptr)
        FftwSetup<T>::destroy (setup);
    setup = nullptr;
    setup_length = 0;
}

template <typename T>
void PFFFTBase<T>::transform_ordered (const T* input, T* output, T* work, Direction direction) const noexcept
{
    (void) work;
    using Scalar = typename Lanes<T>::Scalar;

    if (setup == nullptr)
    {
        const int count = transform_kind == Transform::Real ? setup_length : 2 * setup_length;
        for (int i = 0; i < count; ++i)
            output[i] = T();
        return;
    }

    const auto* in = reinterpret_cast<const Scalar*> (input);
    auto* out = reinterpret_cast<Scalar*> (output);
    const bool forward = direction == Direction::Forward;

    if (! setup->real)
        setup->complexTransform (in, out, forward);
    else if (forward)
        setup->realForward (in, out);
    else
        setup->realBackward (in, out);
}

template <typename T>
void PFFFTBase<T>::transform (const T* input, T* output, T* work, Direction direction) const noexcept
{
    transform_ordered (input, output, work, direction);
}

template <typename T>
void PFFFTBase<T>::zreorder (const T* input, T* output, Direction direction) const noexcept
{
    (void) direction;
    const int count = transform_kind == Transform::Real ? setup_length : 2 * setup_length;
    if (input != output)
        for (int i = 0; i < count; ++i)
            output[i] = input[i];
}

template <typename T>
void PFFFTBase<T>::zconvolve_accumulate (const T* a, const T* b, T* ab, T scaling) const noexcept
{
    int first = 0;
    const int count = setup_length;
    if (transform_kind == Transform::Real)
    {
        if (count < 2)
            return;
        // DC and Nyquist are real and sit in the first two places.
        ab[0] += a[0] * b[0] * scaling;
        ab[1] += a[1] * b[1] * scaling;
        first = 1;
    }

    const int pairs = transform_kind == Transform::Real ? count / 2 : count;
    for (int k = first; k < pairs; ++k)
    {
        const T ar = a[2 * k], ai = a[2 * k + 1];
        const T br = b[2 * k], bi = b[2 * k + 1];
        ab[2 * k] += (ar * br - ai * bi) * scaling;
        ab[2 * k + 1] += (ar * bi + ai * br) * scaling;
    }
}

template <typename T>
T* PFFFTBase<T>::aligned_malloc (unsigned long bytes)
{
    return static_cast<T*> (Fftw<typename Lanes<T>::Scalar>::malloc (bytes));
}

template <typename T>
void PFFFTBase<T>::aligned_free (void* p)
{
    Fftw<typename Lanes<T>::Scalar>::free (p);
}

template class PFFFTBase<float>;
template class PFFFTBase<double>;
template class PFFFTBase<S_Sample>;
