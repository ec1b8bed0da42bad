/*
 * Runs real transforms of a fixed length in single or double precision behind a double-precision
 * interface, and builds minimum-phase responses from them through the cepstrum. KV_FFT::init picks
 * the backend and sizes the work vectors; each call then narrows its input into the backend's
 * buffers, runs the plan held by the wrapper and widens the result. Forward results and inverse
 * inputs share one half-spectrum buffer, so a result must be used before the next transform is
 * prepared. The const methods write to this shared scratch memory too, so one object cannot serve
 * two threads at once.
 */
#include "dsp/KV_FFT.h"

#include "dsp/KV_Contract.h"
#include "dsp/KV_Simd.h"
#include "dsp/KV_VectorMath.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Output vectors are never resized: one shorter than n raises the out-of-range
// error before anything is written to it.
template <typename Vec>
void requireLength (const Vec& v, arma::uword n)
{
    kv_contract::requireLength (v, n, "KV_FFT");
}

// A negative length counts as zero; cast directly, it would turn into a huge unsigned size.
arma::uword toSize (int n)
{
    return static_cast<arma::uword> (n < 0 ? 0 : n);
}

// The conversions around every transform, built for wider vector units too
// (they are the whole cost of a transform besides FFTW's own).
template <typename T>
void narrow (T* dst, const double* src, unsigned long n) noexcept
{
    for (unsigned long i = 0; i < n; ++i)
        dst[i] = static_cast<T> (src[i]);
}

template <>
KV_SIMD_CLONES void narrow<float> (float* dst, const double* src, unsigned long n) noexcept
{
    for (unsigned long i = 0; i < n; ++i)
        dst[i] = static_cast<float> (src[i]);
}

template <typename T>
void widen (double* dst, const T* src, unsigned long n) noexcept
{
    for (unsigned long i = 0; i < n; ++i)
        dst[i] = static_cast<double> (src[i]);
}

template <>
KV_SIMD_CLONES void widen<float> (double* dst, const float* src, unsigned long n) noexcept
{
    for (unsigned long i = 0; i < n; ++i)
        dst[i] = static_cast<double> (src[i]);
}

template <typename T>
void widenScaled (double* dst, const T* src, double scale, unsigned long n) noexcept
{
    for (unsigned long i = 0; i < n; ++i)
        dst[i] = static_cast<double> (src[i]) * scale;
}

template <>
KV_SIMD_CLONES void widenScaled<float> (double* dst, const float* src, double scale, unsigned long n) noexcept
{
    for (unsigned long i = 0; i < n; ++i)
        dst[i] = static_cast<double> (src[i]) * scale;
}
} // namespace

//==============================================================================
template <typename T>
void AlignedBuffer<T>::resize (unsigned long count)
{
    // The old contents are not kept. Pointer and count are reset before the new allocation, so if
    // that throws, the buffer is validly empty and the freed block is not released a second time.
    PFFFTBase<T>::aligned_free (data);
    data = nullptr;
    n_elements = 0;
    if (count == 0)
        return;
    data = PFFFTBase<T>::aligned_malloc (count * sizeof (T));
    if (data == nullptr)
        throw std::bad_alloc();
    // Set only once the memory exists, because clear() and clone() trust this count.
    n_elements = count;
}

template <typename T>
void AlignedBuffer<T>::clear() noexcept
{
    for (unsigned long i = 0; i < n_elements; ++i)
        data[i] = T();
}

//==============================================================================
template <typename T>
FFT_Impl<T>::FFT_Impl (int n) : fft_length (n)
{
    wrapper.destroy_setup();
    wrapper.new_setup (n, PFFFTBase<T>::Transform::Real);
    input_buffer.resize (toSize (n));
    output_buffer.resize (toSize (n));
}

// Members go in reverse order: the two buffers (output, input), then
// the wrapper with its set-up.
template <typename T>
FFT_Impl<T>::~FFT_Impl() = default;

// The copy makes its own set-up from the same length and kind and gets its own buffers, so the two
// objects can run independently. Only the contents of the input and output buffers are carried
// over here.
template <typename T>
std::unique_ptr<FFT_Interface> FFT_Impl<T>::clone() const
{
    std::unique_ptr<FFT_Impl> copy (new FFT_Impl());
    copy->fft_length = fft_length;
    copy->wrapper.new_setup (wrapper.setup_length, wrapper.transform_kind);

    const AlignedBuffer<T>* sources[] = { &input_buffer, &output_buffer };
    AlignedBuffer<T>* targets[] = { &copy->input_buffer, &copy->output_buffer };
    for (int b = 0; b < 2; ++b)
    {
        targets[b]->resize (sources[b]->n_elements);
        // An empty buffer has a null pointer, which memcpy must not be given even for zero bytes.
        if (sources[b]->n_elements > 0)
            std::memcpy (targets[b]->data, sources[b]->data, sources[b]->n_elements * sizeof (T));
    }
    return copy;
}

// The caller must provide room for n / 2 + 1 bins, whatever count is; nothing here checks it. For
// n = 32 that is 17 bins. Even a length of 0 writes one bin.
template <typename T>
void FFT_Impl<T>::forward (double const* in, unsigned long count, std::complex<double>* out) const noexcept
{
    const unsigned long n = toSize (fft_length);
    const unsigned long half = n / 2;

    if (! wrapper.has_setup())
    {
        for (unsigned long k = 0; k <= half; ++k)
            out[k] = 0.0;
        return;
    }

    // Padded or cut to N samples, rounded to the backend's precision, then
    // straight from FFTW's half spectrum (DC and Nyquist with zero imaginary
    // parts), widened value by value.
    const T* h = forward_half (in, count);
    // The standard lets an array of std::complex<double> be accessed as pairs of doubles, real
    // part first, which matches the layout of the half spectrum. For n = 32, 2 * 17 = 34 values
    // are copied.
    double* o = reinterpret_cast<double*> (out);
    widen (o, h, 2 * (half + 1));
}

// The nyquist flag says whether in[n / 2] may be read; it is kept apart from bins because the copy
// below stops before that bin. At most n samples are written, and anything in out beyond them
// stays as it was.
template <typename T>
void FFT_Impl<T>::inverse (std::complex<double> const* in, unsigned long bins, bool nyquist, double* out,
                           unsigned long count) const noexcept
{
    const unsigned long n = toSize (fft_length);
    const unsigned long half = n / 2;
    const unsigned long written = std::min (count, n);

    if (! wrapper.has_setup())
    {
        for (unsigned long j = 0; j < written; ++j)
            out[j] = 0.0;
        return;
    }

    // Into FFTW's half spectrum. Missing bins count as zero; the imaginary
    // parts of DC and Nyquist are ignored.
    T* h = wrapper.half_spectrum();
    const double* x = reinterpret_cast<const double*> (in);
    // For n = 32 and 17 bins, last is 16: values 0 to 31 are copied, 32 and 33 are zeroed, and
    // then the real Nyquist value goes into 32. With 10 bins, values 20 to 33 are all zero.
    const unsigned long last = bins > 0 ? std::min (half, bins) : 0;
    narrow (h, x, 2 * last);
    std::fill (h + 2 * last, h + 2 * (half + 1), T (0));
    if (bins > 0 && nyquist)
        h[2 * half] = static_cast<T> (in[half].real());

    // The transform fills all n samples of the output buffer, even if fewer are asked for. FFTW's
    // complex-to-real transforms may destroy their input, so the half spectrum has to be filled
    // again before another one.
    wrapper.backward_from_half_spectrum (output_buffer.data);

    // FFTW does not normalise, so a forward and an inverse transform together multiply by n; this
    // factor takes it out again.
    const double scale = 1.0 / static_cast<double> (n);
    const T* r = output_buffer.data;
    widenScaled (out, r, scale, written);
}

// The returned pointer refers to the wrapper's own half spectrum of n / 2 + 1 complex values. It
// stays meaningful only until the next transform, or until someone writes through inverse_input().
// Without a set-up the result is null.
template <typename T>
const T* FFT_Impl<T>::forward_half (double const* in, unsigned long count) const noexcept
{
    if (! wrapper.has_setup())
        return nullptr;
    const unsigned long n = toSize (fft_length);
    T* buffer = input_buffer.data;
    const unsigned long used = std::min (count, n);
    narrow (buffer, in, used);
    std::fill (buffer + used, buffer + n, T (0));
    wrapper.forward_to_half_spectrum (buffer);
    return wrapper.half_spectrum();
}

// Spares the copy when the caller has written its samples straight into the input buffer. All n of
// them must be set, since nothing is padded here.
template <typename T>
const T* FFT_Impl<T>::forward_half_from_input() const noexcept
{
    if (! wrapper.has_setup())
        return nullptr;
    wrapper.forward_to_half_spectrum (input_buffer.data);
    return wrapper.half_spectrum();
}

// This is the same memory that forward_half() returns, so filling it overwrites the last forward
// result.
template <typename T>
T* FFT_Impl<T>::inverse_input() const noexcept
{
    return wrapper.half_spectrum();
}

// The result is not scaled: the caller must multiply by 1 / n, as inverse() does. It points into
// the output buffer, which the next inverse transform overwrites.
template <typename T>
const T* FFT_Impl<T>::inverse_half() const noexcept
{
    if (! wrapper.has_setup())
        return nullptr;
    wrapper.backward_from_half_spectrum (output_buffer.data);
    return output_buffer.data;
}

template <typename T>
void FFT_Impl<T>::rfft_realtime (arma::Col<double> const& in, arma::Col<std::complex<double>>& out) const
{
    requireLength (out, toSize (fft_length) / 2 + 1);
    forward (in.memptr(), in.n_elem, out.memptr());
}

// The Nyquist bin is used only when the input has exactly n / 2 + 1 elements. For n = 32, 17
// elements include it, while 16 or 18 leave it zero.
template <typename T>
void FFT_Impl<T>::irfft_realtime (arma::Col<std::complex<double>> const& in, arma::Col<double>& out) const
{
    const arma::uword n = toSize (fft_length);
    requireLength (out, n);
    inverse (in.memptr(), in.n_elem, in.n_elem == n / 2 + 1, out.memptr(), n);
}

// Here n is the number of input samples, not the transform length; the number of bins written
// follows from fft_length alone.
template <typename T>
void FFT_Impl<T>::rfft_raw (double const* in, std::complex<double>* out, unsigned long n) const
{
    forward (in, n, out);
}

// Here n limits the samples written, while in must always hold all fft_length / 2 + 1 bins.
template <typename T>
void FFT_Impl<T>::irfft_raw (std::complex<double> const* in, double* out, unsigned long n) const
{
    inverse (in, toSize (fft_length) / 2 + 1, true, out, n);
}

template <typename T>
void FFT_Impl<T>::flush()
{
    input_buffer.clear();
    output_buffer.clear();
}

// The member templates are defined in this source file, so other translation units can link only
// against the types instantiated here.
template class AlignedBuffer<float>;
template class AlignedBuffer<double>;
template class FFT_Impl<float>;
template class FFT_Impl<double>;

//==============================================================================
KV_FFT::KV_FFT (const KV_FFT& other)
{
    *this = other;
}

// Swapping with the freshly constructed members leaves the source in that initial state and
// allocates nothing, as noexcept demands.
KV_FFT::KV_FFT (KV_FFT&& other) noexcept
{
    swap (*this, other);
}

KV_FFT& KV_FFT::operator= (const KV_FFT& other)
{
    if (this == &other)
        return *this;

    fft_length = other.fft_length;
    initialized = other.initialized;
    minimum_phase_enabled = other.minimum_phase_enabled;
    // A deep copy: a shared backend would let transforms of one object overwrite the buffers of
    // the other.
    backend = other.backend != nullptr ? other.backend->clone() : nullptr;

    if (other.initialized)
    {
        time_in = other.time_in;
        spectrum = other.spectrum;
        time_out = other.time_out;
        log_spectrum = other.log_spectrum;
        log_magnitude = other.log_magnitude;
        cepstrum = other.cepstrum;
        folded_cepstrum = other.folded_cepstrum;
        folded_spectrum = other.folded_spectrum;
        min_phase_spectrum = other.min_phase_spectrum;
    }
    return *this;
}

// The previous contents of this object move into other and are released when that object is
// destroyed or reassigned.
KV_FFT& KV_FFT::operator= (KV_FFT&& other) noexcept
{
    swap (*this, other);
    return *this;
}

// Both kinds of move rest on this function, so a new member must be added here as well as to the
// copy assignment.
void swap (KV_FFT& a, KV_FFT& b) noexcept
{
    std::swap (a.backend, b.backend);
    std::swap (a.fft_length, b.fft_length);
    std::swap (a.initialized, b.initialized);
    std::swap (a.minimum_phase_enabled, b.minimum_phase_enabled);
    a.time_in.swap (b.time_in);
    a.spectrum.swap (b.spectrum);
    a.time_out.swap (b.time_out);
    a.log_spectrum.swap (b.log_spectrum);
    a.log_magnitude.swap (b.log_magnitude);
    a.cepstrum.swap (b.cepstrum);
    a.folded_cepstrum.swap (b.folded_cepstrum);
    a.folded_spectrum.swap (b.folded_spectrum);
    a.min_phase_spectrum.swap (b.min_phase_spectrum);
}

void KV_FFT::init (int n, bool minimum_phase, FFT_Precision precision)
{
    init (n, minimum_phase ? FFT_MinimumPhase::Full : FFT_MinimumPhase::None, precision);
}

void KV_FFT::init (int n, FFT_MinimumPhase minimum_phase, FFT_Precision precision)
{
    n = std::max (n, 0);

    // Built beside the current backend, so that running out of memory leaves the current one
    // intact.
    std::unique_ptr<FFT_Interface> fresh;
    try
    {
        if (precision == FFT_Precision::Float)
            fresh = std::make_unique<FFT_Float_Impl> (n);
        else
            fresh = std::make_unique<FFT_Double_Impl> (n);
    }
    catch (const std::bad_alloc&)
    {
        // Keep the previous backend, but nothing may run until a good init.
        initialized = false;
        return;
    }
    backend = std::move (fresh);

    fft_length = n;
    minimum_phase_enabled = minimum_phase != FFT_MinimumPhase::None;

    // The work vectors serve the minimum-phase routines alone, and a transform
    // keeps only those of the routines it serves: an instance holds many
    // transforms, and every byte of them is memory the host waits for while
    // the plug-in is set up. The design from magnitudes needs the others only
    // off the single-precision backend.
    const bool all = minimum_phase == FFT_MinimumPhase::Full
                     || (minimum_phase == FFT_MinimumPhase::FromMagnitudes && precision != FFT_Precision::Float);
    const arma::uword full = toSize (n);
    const arma::uword bins = full / 2 + 1;
    // A size of zero empties a vector left from an earlier init. The emptiness carries meaning:
    // minimum_phase_realtime() refuses to run without time_in, and minimum_phase_from_magnitudes()
    // checks cepstrum.
    for (auto* v : { &time_in, &time_out, &cepstrum, &folded_cepstrum })
        v->zeros (all ? full : 0);
    for (auto* v : { &spectrum, &log_spectrum })
        v->zeros (all ? bins : 0);
    log_magnitude.zeros (minimum_phase_enabled ? bins : 0);
    // Both minimum-phase modes need these two and log_magnitude, because the logarithm and the
    // complex exponential are computed in double precision even on the single-precision backend.
    for (auto* v : { &folded_spectrum, &min_phase_spectrum })
        v->zeros (minimum_phase_enabled ? bins : 0);

    initialized = true;
    // AlignedBuffer::resize() does not clear its memory, so the new buffers are zeroed here.
    backend->flush();
}

void KV_FFT::rfft_realtime (arma::Col<double> const& in, arma::Col<std::complex<double>>& out) const
{
    if (backend != nullptr)
        backend->rfft_realtime (in, out);
}

void KV_FFT::irfft_realtime (arma::Col<std::complex<double>> const& in, arma::Col<double>& out) const
{
    if (backend != nullptr)
        backend->irfft_realtime (in, out);
}

void KV_FFT::rfft_raw (double const* in, std::complex<double>* out, unsigned long n) const
{
    if (backend != nullptr)
        backend->rfft_raw (in, out, n);
}

void KV_FFT::irfft_raw (std::complex<double> const* in, double* out, unsigned long n) const
{
    if (backend != nullptr)
        backend->irfft_raw (in, out, n);
}

// Turns an impulse response into the minimum-phase one with the same magnitudes: transform,
// logarithm, folded cepstrum, and back. When a precondition fails it returns silently and leaves
// output as it was.
void KV_FFT::minimum_phase_realtime (arma::Col<double> const& input, arma::Col<double>& output,
                                     arma::Col<double>& scratch, int requested_size, bool half_length) const
{
    // The minimum-phase vectors only exist when init enabled them all.
    if (! initialized || ! minimum_phase_enabled || backend == nullptr || time_in.is_empty())
        return;
    // The requested size is rounded up and must then equal the length set by init; nothing is
    // resized here. A request for 3000 becomes 4096 and runs only on a transform of 4096. Values
    // below 1 stand for the current length.
    if (next_power_of_2 (requested_size < 1 ? fft_length : requested_size) != fft_length)
        return;

    const arma::uword n = toSize (fft_length);
    const arma::uword half = n / 2;
    const arma::uword length = input.n_elem;

    const arma::uword used = std::min (length, n);
    if (used > 0)
        std::memcpy (time_in.memptr(), input.memptr(), used * sizeof (double));
    std::fill (time_in.begin() + static_cast<std::ptrdiff_t> (used), time_in.end(), 0.0);
    backend->rfft_realtime (time_in, spectrum);

    // The floor keeps the logarithm finite at spectral zeros (about -27.63).
    // The magnitude as the root of the squared parts: the transform's values
    // are far from where hypot's care against overflow matters.
    const double* parts = reinterpret_cast<const double*> (spectrum.memptr());
    for (arma::uword k = 0; k <= half; ++k)
        log_magnitude[k] = std::max (std::sqrt (parts[2 * k] * parts[2 * k] + parts[2 * k + 1] * parts[2 * k + 1]), 1e-12);
    kv_vector_math::log (log_magnitude.memptr(), log_magnitude.memptr(), half + 1);

    // The scratch values play no part in the result, but the vector must still hold half + 1
    // elements, which are set to zero.
    requireLength (scratch, half + 1);
    for (arma::uword k = 0; k <= half; ++k)
        scratch[k] = 0.0;
    minimumPhaseFromLogMagnitudes();

    // An input of 1000 samples with half_length gives 500. With 3000 samples and n = 1024, half
    // would be 1500, so the limit of 1024 applies.
    const arma::uword count = std::min (half_length ? length / 2 : length, n);
    requireLength (output, count);
    if (count > 0)
        std::memcpy (output.memptr(), time_out.memptr(), count * sizeof (double));
}

// The caller must supply n / 2 + 1 linear magnitudes and room for min (count, n) samples; neither
// pointer is checked. The phase is not an input, since the magnitudes alone determine it.
void KV_FFT::minimum_phase_from_magnitudes (const double* magnitudes, double* output, arma::uword count) const
{
    if (! initialized || ! minimum_phase_enabled || backend == nullptr)
        return;

    const arma::uword n = toSize (fft_length);
    const arma::uword half = n / 2;
    // Zero and negative magnitudes are raised to 1e-12, so the logarithm stays defined.
    for (arma::uword k = 0; k <= half; ++k)
        log_magnitude[k] = std::max (magnitudes[k], 1e-12);
    kv_vector_math::log (log_magnitude.memptr(), log_magnitude.memptr(), half + 1);

    const FFT_Float_Impl* f = float_backend();
    if (f == nullptr || ! f->wrapper.has_setup())
    {
        // Without a set-up every transform writes zeros, and so does the
        // design; a transform set up for the design from magnitudes alone
        // keeps no vectors for the transforms' way there.
        if (cepstrum.is_empty())
        {
            std::fill (output, output + std::min (count, n), 0.0);
            return;
        }
        // With a double-precision backend, the work vectors kept by init take the general route,
        // which leaves its result in time_out.
        minimumPhaseFromLogMagnitudes();
        if (const arma::uword written = std::min (count, n); written > 0)
            std::memcpy (output, time_out.memptr(), written * sizeof (double));
        return;
    }

    // The steps of minimumPhaseFromLogMagnitudes on the backend's buffers,
    // every value rounded and scaled as the double-precision interface does
    // it. The real cepstrum:
    const double scale = 1.0 / static_cast<double> (n);
    // Logarithms with zero imaginary parts describe a real, even cepstrum, which is what allows
    // the folding below to use just its first half.
    float* h = f->inverse_input();
    for (arma::uword k = 0; k <= half; ++k)
    {
        h[2 * k] = static_cast<float> (log_magnitude[k]);
        h[2 * k + 1] = 0.0f;
    }
    const float* c = f->inverse_half();

    // folded onto positive quefrencies,
    float* folded = f->forward_input();
    // The cepstrum is read from the output buffer and the folded one written to the input buffer,
    // so neither disturbs the other. For n = 32, values 1 to 15 are doubled, 0 and 16 are kept,
    // and 17 to 31 become zero.
    folded[0] = static_cast<float> (static_cast<double> (c[0]) * scale);
    for (arma::uword k = 1; k < half; ++k)
        folded[k] = static_cast<float> (2.0 * (static_cast<double> (c[k]) * scale));
    folded[half] = static_cast<float> (static_cast<double> (c[half]) * scale);
    std::fill (folded + half + 1, folded + n, 0.0f);

    // its spectrum's complex exponential,
    const float* spectrum = f->forward_half_from_input();
    double* widened = reinterpret_cast<double*> (folded_spectrum.memptr());
    // The spectrum has to be copied out before h is filled again, because both point to the same
    // half-spectrum memory.
    for (arma::uword i = 0; i < 2 * (half + 1); ++i)
        widened[i] = static_cast<double> (spectrum[i]);
    // The exponential of the real part gives back the magnitude, and the imaginary part becomes
    // the minimum phase.
    kv_vector_math::cexp (folded_spectrum.memptr(), min_phase_spectrum.memptr(), half + 1);

    // and back to time: the minimum-phase response.
    h = f->inverse_input();
    const double* m = reinterpret_cast<const double*> (min_phase_spectrum.memptr());
    for (arma::uword i = 0; i < 2 * (half + 1); ++i)
        h[i] = static_cast<float> (m[i]);
    const float* response = f->inverse_half();
    for (arma::uword j = 0, written = std::min (count, n); j < written; ++j)
        output[j] = static_cast<double> (response[j]) * scale;
}

// Expects log_magnitude to hold n / 2 + 1 natural logarithms and the full set of work vectors to
// be allocated. The n samples of the response end up in time_out, already scaled by the inverse
// transform.
void KV_FFT::minimumPhaseFromLogMagnitudes() const
{
    const arma::uword n = toSize (fft_length);
    const arma::uword half = n / 2;
    for (arma::uword k = 0; k <= half; ++k)
        log_spectrum[k] = std::complex<double> (log_magnitude[k], 0.0);

    // The real cepstrum, folded onto positive quefrencies: the causal part
    // doubled, the two unpaired ends kept, the anticausal part dropped.
    backend->irfft_realtime (log_spectrum, cepstrum);
    std::fill (folded_cepstrum.begin() + static_cast<std::ptrdiff_t> (half + 1), folded_cepstrum.end(), 0.0);
    folded_cepstrum[0] = cepstrum[0];
    // Indices k and n - k hold equal values, so doubling one makes up for dropping the other.
    // Index 0 and index n / 2 are their own mirror images and must not be doubled.
    for (arma::uword k = 1; k < half; ++k)
        folded_cepstrum[k] = 2.0 * cepstrum[k];
    folded_cepstrum[half] = cepstrum[half];

    backend->rfft_realtime (folded_cepstrum, folded_spectrum);
    kv_vector_math::cexp (folded_spectrum.memptr(), min_phase_spectrum.memptr(), half + 1);
    backend->irfft_realtime (min_phase_spectrum, time_out);
}

// Clears values but keeps the plans and all sizes, so vectors that init left empty stay empty and
// no new init is needed.
void KV_FFT::flush()
{
    if (! initialized)
        return;

    if (backend != nullptr)
        backend->flush();
    for (auto* v : { &time_in, &time_out, &cepstrum, &folded_cepstrum, &log_magnitude })
        v->zeros();
    for (auto* v : { &spectrum, &log_spectrum, &folded_spectrum, &min_phase_spectrum })
        v->zeros();
}

int KV_FFT::get_fft_size() const
{
    return backend != nullptr ? backend->get_fft_size() : 0;
}

// Works without an instance and covers only the single-precision real transform of this length.
bool KV_FFT::prepare_measured_plans (int n)
{
    return PFFFTBase<float>::prepare_measured (n, PFFFTBase<float>::Transform::Real);
}

bool KV_FFT::prepare_plans (int n)
{
    return PFFFTBase<float>::prepare_plans (n, PFFFTBase<float>::Transform::Real);
}

// Rounds up with a minimum of 32: 20 gives 32, 33 gives 64, and 4096 stays 4096.
int KV_FFT::next_power_of_2 (int n)
{
    if (n <= 1)
        return 32;
    // Beyond 2^30 the next power of two does not fit an int; the largest one does.
    if (n > (1 << 30))
        return 1 << 30;
    int value = 1;
    // The limit above guarantees that this doubling ends at 2^30 at the latest and cannot
    // overflow.
    while (value < n)
        value *= 2;
    return value < 32 ? 32 : value;
}

// A power of two has a single bit set, so n & (n - 1) clears it to zero: 64 & 63 is 0, but 96 & 95
// is 64. The minimum matches next_power_of_2().
bool KV_FFT::is_valid_fft_size (int n)
{
    return n >= 32 && (n & (n - 1)) == 0;
}

// Gives the frequency of each bin for a sample spacing of d. With n = 32 and d = 1 / 48000 the
// step is 1500, and the 17 entries run from 0 to 24000. A negative n gives an empty column.
arma::Col<double> KV_FFT::rfftfreq (int n, double d)
{
    const arma::uword count = n < 0 ? 0 : static_cast<arma::uword> (n / 2 + 1);
    arma::Col<double> freqs (count);
    const double step = 1.0 / (static_cast<double> (n) * d);
    for (arma::uword k = 0; k < count; ++k)
        freqs[k] = static_cast<double> (k) * step;
    return freqs;
}
