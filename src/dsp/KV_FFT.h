#pragma once

#include "dsp/pffft_wrapper.h"

#include <armadillo>

#include <algorithm>
#include <complex>
#include <cstddef>
#include <memory>

// Half-spectrum convention of every transform here: a real block of N samples
// (N a power of two of at least 32) has N/2 + 1 complex bins, bin k at
// k * rate / N. DC and Nyquist are real: forward transforms write 0 as their
// imaginary parts and inverse transforms ignore them. Forward transforms are
// unscaled, inverse transforms scaled by 1/N.

enum class FFT_Precision : int
{
    Float = 0,
    Double = 1
};

// Which minimum-phase routines a transform serves, and so which work vectors
// it keeps: none, the design from magnitudes alone (on the single-precision
// backend it needs three of them), or both routines.
enum class FFT_MinimumPhase : int
{
    None = 0,
    FromMagnitudes = 1,
    Full = 2
};

// The arithmetic behind KV_FFT. The realtime transforms use only the backend's
// own buffers, which are sized once, so they allocate nothing. Even the const
// operations write those buffers: one backend belongs to one thread.
class FFT_Interface
{
public:
    virtual ~FFT_Interface() = default;
    virtual std::unique_ptr<FFT_Interface> clone() const = 0;
    virtual void rfft_realtime (arma::Col<double> const& in, arma::Col<std::complex<double>>& out) const = 0;
    virtual void irfft_realtime (arma::Col<std::complex<double>> const& in, arma::Col<double>& out) const = 0;
    virtual void rfft_raw (double const* in, std::complex<double>* out, unsigned long n) const = 0;
    virtual void irfft_raw (std::complex<double> const* in, double* out, unsigned long n) const = 0;
    virtual void flush() = 0;
    virtual int get_fft_size() const = 0;
};

// An array of n elements from the wrapper's aligned allocator. Giving it a new
// count frees the old block; the contents are not kept.
template <typename T>
class AlignedBuffer
{
public:
    AlignedBuffer() = default;
    ~AlignedBuffer() { PFFFTBase<T>::aligned_free (data); }

    AlignedBuffer (const AlignedBuffer&) = delete;
    AlignedBuffer& operator= (const AlignedBuffer&) = delete;

    // Throws std::bad_alloc when the block cannot be had.
    void resize (unsigned long count);
    void clear() noexcept;

    T* data = nullptr;
    unsigned long n_elements = 0;
};

// One backend per element type: float rounds the input to float and widens the
// result back to double, double passes the values through.
template <typename T>
class FFT_Impl final : public FFT_Interface
{
public:
    // Throws std::bad_alloc when the buffers cannot be had. A length that the
    // wrapper cannot transform leaves the set-up empty: the transforms then
    // write zeros.
    explicit FFT_Impl (int n);
    ~FFT_Impl() override;

    std::unique_ptr<FFT_Interface> clone() const override;
    void rfft_realtime (arma::Col<double> const& in, arma::Col<std::complex<double>>& out) const override;
    void irfft_realtime (arma::Col<std::complex<double>> const& in, arma::Col<double>& out) const override;
    void rfft_raw (double const* in, std::complex<double>* out, unsigned long n) const override;
    void irfft_raw (std::complex<double> const* in, double* out, unsigned long n) const override;
    void flush() override;
    int get_fft_size() const override { return fft_length; }

    // The transforms without the conversions to and from doubles and complex
    // values, for callers that read or fill the backend's own buffers: the
    // half spectrum is N/2+1 complex values in the element type, real and
    // imaginary parts interleaved. Null without a set-up.
    //
    // Forward: the first min(count, N) samples of in, rounded to T and
    // zero-padded, transformed; returns the half spectrum (imaginary parts of
    // DC and Nyquist 0), valid until the next transform.
    const T* forward_half (double const* in, unsigned long count) const noexcept;
    // Inverse: fill inverse_input() (the imaginary parts of DC and Nyquist are
    // ignored), then inverse_half() returns the N unscaled samples, valid until
    // the next transform.
    T* inverse_input() const noexcept;
    const T* inverse_half() const noexcept;
    // Forward from N values written straight into forward_input().
    T* forward_input() const noexcept { return input_buffer.data; }
    const T* forward_half_from_input() const noexcept;

    int fft_length = 0;
    PFFFTBase<T> wrapper;
    AlignedBuffer<T> input_buffer;
    AlignedBuffer<T> output_buffer;

private:
    FFT_Impl() = default;
    void forward (double const* in, unsigned long count, std::complex<double>* out) const noexcept;
    void inverse (std::complex<double> const* in, unsigned long bins, bool nyquist, double* out, unsigned long count) const noexcept;
};

using FFT_Float_Impl = FFT_Impl<float>;
using FFT_Double_Impl = FFT_Impl<double>;

extern template class FFT_Impl<float>;
extern template class FFT_Impl<double>;

// Real FFTs of one fixed power-of-two length between column vectors of doubles
// and half spectra, and minimum-phase design by the real cepstrum. All memory is
// taken in init; the transforms and the minimum-phase routine write into
// vectors the caller has sized, so they run on the audio thread.
class KV_FFT
{
public:
    KV_FFT() = default;
    ~KV_FFT() = default;

    KV_FFT (const KV_FFT& other);
    KV_FFT (KV_FFT&& other) noexcept;
    KV_FFT& operator= (const KV_FFT& other);
    KV_FFT& operator= (KV_FFT&& other) noexcept;

    // n must be a power of two of at least 32 (as next_power_of_2 gives); a
    // negative n counts as 0. Any non-zero precision selects double. If the
    // backend cannot be allocated, the previous one stays and the object is
    // left uninitialised. minimum_phase true is FFT_MinimumPhase::Full.
    void init (int n, bool minimum_phase, FFT_Precision precision);
    void init (int n, FFT_MinimumPhase minimum_phase, FFT_Precision precision);

    // Forward: the first min(length, N) samples, zero-padded to N, into the
    // first N/2 + 1 entries of out. Inverse: the bins of in (missing bins count
    // as zero; the Nyquist bin only when exactly N/2 + 1 are given) into the
    // first N entries of out. Output vectors are never resized; one that is too
    // short stops the call before anything is written. Without init they do
    // nothing.
    void rfft_realtime (arma::Col<double> const& in, arma::Col<std::complex<double>>& out) const;
    void irfft_realtime (arma::Col<std::complex<double>> const& in, arma::Col<double>& out) const;
    void rfft_raw (double const* in, std::complex<double>* out, unsigned long n) const;
    void irfft_raw (std::complex<double> const* in, double* out, unsigned long n) const;

    // The minimum-phase response with the magnitude spectrum of input. A
    // requested_size below 1 means N; other sizes are rounded up as
    // next_power_of_2 does, and a result other than N does nothing. Writes
    // min(L', N) samples to output, L' the input length or half of it. Needs
    // the full minimum-phase set-up; nothing happens otherwise.
    void minimum_phase_realtime (arma::Col<double> const& input, arma::Col<double>& output, arma::Col<double>& scratch,
                                 int requested_size, bool half_length) const;

    // The same design from the magnitude spectrum itself (N/2+1 values, the
    // magnitudes of the forward transform of the response the routine above
    // would be given): min(count, N) samples of the minimum-phase response to
    // output. Needs minimum phase enabled; nothing happens otherwise. On the
    // single-precision backend the transforms run on its own buffers (the
    // same values as through the double-precision interface), and of the work
    // vectors only log_magnitude, folded_spectrum and min_phase_spectrum are
    // written.
    void minimum_phase_from_magnitudes (const double* magnitudes, double* output, arma::uword count) const;

    void flush();

    int get_fft_size() const;
    int get_rfft_output_size() const { return fft_length / 2 + 1; }

    void check_initialized() const {}
    void check_minimum_phase_enabled() const {}

    // Makes the process-wide single-precision plans of size n measured ones
    // (see PFFFTBase::prepare_measured): every KV_FFT of that size, initialised
    // before or after, transforms faster from its next transform on. Blocks
    // for up to about a second the first time a size is measured, and every
    // other thread's planning with it: for tools and benchmarks (the plug-in
    // has KV_FFTPlans measure aside). False when n is not a size the
    // transforms take.
    static bool prepare_measured_plans (int n);
    // Plans of size n ready at once, without measuring (from wisdom or by
    // estimate): a KV_FFT of that size initialised later, on any thread,
    // plans nothing. False when n is not a size the transforms take.
    static bool prepare_plans (int n);

    // Whether the transforms run on measured plans now.
    bool uses_measured_plans() const noexcept
    {
        if (const auto* f = float_backend())
            return f->wrapper.uses_measured_plans();
        if (const auto* d = dynamic_cast<const FFT_Double_Impl*> (backend.get()))
            return d->wrapper.uses_measured_plans();
        return false;
    }

    // The single-precision backend, for the conversion-free transforms; null
    // without one.
    const FFT_Float_Impl* float_backend() const noexcept { return dynamic_cast<const FFT_Float_Impl*> (backend.get()); }

    static int next_power_of_2 (int n);
    static bool is_valid_fft_size (int n);
    static arma::Col<double> rfftfreq (int n, double d);

    // Rotates x left by floor(len/2) places: new x[i] = old x[(i + len/2) mod len].
    template <typename T>
    static void ifftshift (arma::Col<T>& x);

    friend void swap (KV_FFT& a, KV_FFT& b) noexcept;

    std::unique_ptr<FFT_Interface> backend;
    int fft_length = 0;
    bool initialized = false;
    bool minimum_phase_enabled = false;

    // Work vectors of the minimum-phase routines; they exist only with minimum
    // phase enabled, and with the design from magnitudes alone on the
    // single-precision backend only log_magnitude, folded_spectrum and
    // min_phase_spectrum do. mutable: the const routines fill them.
    mutable arma::Col<double> time_in;
    mutable arma::Col<std::complex<double>> spectrum;
    mutable arma::Col<double> time_out;
    mutable arma::Col<std::complex<double>> log_spectrum;
    mutable arma::Col<double> log_magnitude;
    mutable arma::Col<double> cepstrum;
    mutable arma::Col<double> folded_cepstrum;
    mutable arma::Col<std::complex<double>> folded_spectrum;
    mutable arma::Col<std::complex<double>> min_phase_spectrum;

private:
    // From the log magnitudes in log_magnitude to the response in time_out.
    void minimumPhaseFromLogMagnitudes() const;
};

template <typename T>
void KV_FFT::ifftshift (arma::Col<T>& x)
{
    const arma::uword len = x.n_elem;
    if (len < 2)
        return;
    std::rotate (x.begin(), x.begin() + static_cast<std::ptrdiff_t> (len / 2), x.end());
}
