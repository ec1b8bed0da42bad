#include "dsp/KV_OLA_Filter.h"
#include "dsp/KV_Simd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <limits>

namespace
{
using Complex = std::complex<double>;

// 2^round (log2 (size)), halves away from zero, kept between 32 and 2^30 so
// that absurd rates still give a size every transform can take.
int powerOfTwoNear (double size)
{
    const double exponent = std::round (std::log2 (size));
    if (! (exponent >= 5.0))
        return 32;
    if (exponent >= 30.0)
        return 1 << 30;
    return 1 << static_cast<int> (exponent);
}

void copySamples (double* dst, const double* src, arma::uword count)
{
    if (count > 0)
        std::memcpy (dst, src, count * sizeof (double));
}

// Whether every value is a number and finite: x * 0 is 0 for those and NaN
// for the others, and one NaN makes the sum NaN.
bool allFinite (const double* x, arma::uword count) noexcept
{
    double sum = 0.0;
    for (arma::uword i = 0; i < count; ++i)
        sum += x[i] * 0.0;
    return sum == 0.0;
}

// x *= h bin by bin. Written out: the library's complex product checks every
// bin for NaN and infinity, which costs more than the product itself.
void multiplyBins (Complex* x, const Complex* h, arma::uword count)
{
    for (arma::uword k = 0; k < count; ++k)
    {
        const double re = x[k].real() * h[k].real() - x[k].imag() * h[k].imag();
        const double im = x[k].real() * h[k].imag() + x[k].imag() * h[k].real();
        x[k] = Complex (re, im);
    }
}
// y = a * h bin by bin, a a single-precision half spectrum, y rounded to
// single precision: the arithmetic of multiplyBins on the widened spectrum,
// rounded as the inverse transform rounds its input.
KV_SIMD_CLONES void multiplyInto (float* y, const float* a, const Complex* h, arma::uword count)
{
    for (arma::uword k = 0; k < count; ++k)
    {
        const double ar = static_cast<double> (a[2 * k]), ai = static_cast<double> (a[2 * k + 1]);
        const double re = ar * h[k].real() - ai * h[k].imag();
        const double im = ar * h[k].imag() + ai * h[k].real();
        y[2 * k] = static_cast<float> (re);
        y[2 * k + 1] = static_cast<float> (im);
    }
}
// out = acc + y * scale, the scaled single-precision output of an inverse
// transform added to the pending overlap.
KV_SIMD_CLONES void addScaled (double* out, const double* acc, const float* y, double scale, arma::uword count)
{
    for (arma::uword j = 0; j < count; ++j)
        out[j] = acc[j] + static_cast<double> (y[j]) * scale;
}

KV_SIMD_CLONES void scaled (double* out, const float* y, double scale, arma::uword count)
{
    for (arma::uword j = 0; j < count; ++j)
        out[j] = static_cast<double> (y[j]) * scale;
}

KV_SIMD_CLONES void crossfade (double* y, const double* newOut, const double* oldOut, const double* fadeIn,
                               const double* fadeOut, arma::uword count)
{
    for (arma::uword k = 0; k < count; ++k)
        y[k] = newOut[k] * fadeIn[k] + oldOut[k] * fadeOut[k];
}

// |x[k]| / divisor for interleaved complex values: the root of the squared
// parts rather than hypot, which guards against an overflow that cannot
// happen at audio levels.
KV_SIMD_CLONES void magnitudes (const double* x, double* m, double divisor, arma::uword count)
{
    for (arma::uword k = 0; k < count; ++k)
        m[k] = std::sqrt (x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]) / divisor;
}
// sum of h[i] x[r - i] for i = 0 ... r, in eight interleaved partial sums
// (the order of a vector unit's lanes; double precision keeps the result far
// closer than the single-precision transforms it stands in for).
KV_SIMD_CLONES double convolutionAt (const double* h, const double* x, arma::uword r)
{
    double partial[8] = {};
    const arma::uword count = r + 1;
    arma::uword i = 0;
    for (; i + 8 <= count; i += 8)
        for (int lane = 0; lane < 8; ++lane)
            partial[lane] += h[i + static_cast<arma::uword> (lane)] * x[r - i - static_cast<arma::uword> (lane)];
    double sum = 0.0;
    for (; i < count; ++i)
        sum += h[i] * x[r - i];
    for (double p : partial)
        sum += p;
    return sum;
}
} // namespace

arma::Col<double> KV_Window::get_hann_window (int n, bool periodic)
{
    if (n <= 0)
        return {};
    arma::Col<double> w (static_cast<arma::uword> (n));
    if (n == 1)
    {
        w[0] = 1.0;
        return w;
    }
    const double d = periodic ? n : n - 1;
    for (int j = 0; j < n; ++j)
        w[static_cast<arma::uword> (j)] = 0.5 * (1.0 - std::cos (2.0 * M_PI * j / d));
    return w;
}

//==============================================================================
int KV_OLA_Filter::init (int sample_rate, int reference_rate, int reference_size, const std::string& mode,
                         double overlap_amount)
{
    const int n = get_blocksize (sample_rate, reference_rate, reference_size);
    init (sample_rate, n, mode, overlap_amount);
    return n;
}

int KV_OLA_Filter::get_blocksize (int sample_rate, int reference_rate, int reference_size)
{
    return powerOfTwoNear (static_cast<double> (sample_rate) / static_cast<double> (reference_rate)
                           * static_cast<double> (reference_size));
}

void KV_OLA_Filter::prepare_measured_transforms (int sample_rate, int reference_rate, int reference_size,
                                                double overlap_amount)
{
    for (const int size : transform_sizes (sample_rate, reference_rate, reference_size, overlap_amount))
        KV_FFT::prepare_measured_plans (size);
}

std::array<int, 2> KV_OLA_Filter::transform_sizes (int sample_rate, int reference_rate, int reference_size,
                                                  double overlap_amount)
{
    const int n = transform_block_size (get_blocksize (sample_rate, reference_rate, reference_size));
    return { KV_FFT::next_power_of_2 (n), KV_FFT::next_power_of_2 (n + hop_for (n, overlap_amount) - 1) };
}

int KV_OLA_Filter::transform_block_size (int n)
{
    // Every transform needs a power of two of at least 32, and the block must
    // fill them exactly.
    return KV_FFT::is_valid_fft_size (n) ? n : KV_FFT::next_power_of_2 (n);
}

int KV_OLA_Filter::hop_for (int n, double overlap_amount)
{
    return overlap_amount >= 0.875 ? n / 4 : (overlap_amount >= 0.75 ? n / 2 : n);
}

void KV_OLA_Filter::init (int sample_rate, int n, const std::string& mode, double overlap_amount)
{
    n = transform_block_size (n);

    overlap = overlap_amount;
    rate_hz = sample_rate;
    block_size = n;
    filter_length = n;
    hop_size = hop_for (n, overlap_amount);

    const int N = n, M = filter_length, H = hop_size;
    conv_fft_size = KV_FFT::next_power_of_2 (N + H - 1);
    const int C = conv_fft_size;
    const int A = KV_FFT::next_power_of_2 (N);
    const int F = KV_FFT::next_power_of_2 (N);

    // Only the design transform runs a minimum-phase routine, the design from
    // magnitudes; the others keep no work vectors for it.
    conv_fft.init (C, FFT_MinimumPhase::None, FFT_Precision::Float);
    analysis_fft.init (A, FFT_MinimumPhase::None, FFT_Precision::Float);
    filter_fft.init (F, FFT_MinimumPhase::FromMagnitudes, FFT_Precision::Float);

    overlap_length = M - 1;

    const auto u = [] (int v) { return static_cast<arma::uword> (v); };
    input_block.zeros (u (N));
    last_gains.zeros (u (F / 2 + 1));
    last_gains_empty = true;

    analysis_buffer.zeros (u (A));
    analysis_spectrum.zeros (u (A / 2 + 1));
    analysis_mags.zeros (u (A / 2 + 1));
    side_buffer.zeros (u (A));
    side_spectrum.zeros (u (A / 2 + 1));
    side_mags.zeros (u (A / 2 + 1));
    design_taps.zeros (u (N));
    padded_taps.zeros (u (C));
    design_spectrum.zeros (u (F / 2 + 1));
    design_magnitudes.zeros (u (F / 2 + 1));
    conv_spectrum.zeros (u (C / 2 + 1));
    chunk_input.zeros (u (C));
    chunk_output.zeros (u (C));
    old_output.zeros (u (N));
    new_output.zeros (u (N));
    mixed_output.zeros (u (N));

    design_window = KV_Window::get_hann_window (N, true);
    analysis_window = KV_Window::get_hann_window (N, true);
    analysis_window_sum = arma::accu (analysis_window);
    if (analysis_window_sum == 0.0)
        analysis_window_sum = 1.0;

    // Last tap of the tapers exact, so the ramps meet and the taper ends at 0.
    const int L = static_cast<int> (0.02 * N);
    end_taper.reset();
    if (L > 0)
    {
        end_taper.set_size (u (L));
        const double step = L > 1 ? -1.0 / (L - 1) : 0.0;
        for (int k = 0; k < L - 1; ++k)
            end_taper[u (k)] = 1.0 + k * step;
        end_taper[u (L - 1)] = 0.0;
    }

    fade_in_ramp.set_size (u (N));
    fade_out_ramp.set_size (u (N));
    const double reciprocal = 1.0 / (N - 1);
    for (int k = 0; k < N - 1; ++k)
    {
        fade_in_ramp[u (k)] = k * reciprocal;
        fade_out_ramp[u (k)] = 1.0 + k * -reciprocal;
    }
    fade_in_ramp[u (N - 1)] = 1.0;
    fade_out_ramp[u (N - 1)] = 0.0;

    setPhaseMode (mode);

    eq_bin_freqs = KV_FFT::rfftfreq (N, 1.0 / rate_hz);
    analysis_bin_freqs = KV_FFT::rfftfreq (N, 1.0 / rate_hz);

    for (auto& state : states)
    {
        state.filter_spectrum.zeros (u (C / 2 + 1));
        state.overlap_buffer.zeros (u (M - 1 + H));
        state.block_output.zeros (u (N));
        state.input_copy.zeros (u (N));
        state.taps.zeros (u (N));
        state.taps_finite = true;
    }

    history_chunk.zeros (u (H));
    history_chunks = (M + H - 2) / H + N / H + 1;
    history_length = history_chunks * H;
    history.zeros (u (history_length));
    history_write_pos = 0;
    active_state = 1;

    chunk_spectra.zeros (u (C + 2), u (N / H));
    previous_chunk_spectra.zeros (u (C + 2), u (N / H));
    previous_chunk_spectra_block = 0;
    blocks_stored = 0;
    input_block_fresh = false;
    pending = Pending::none;

    flush();
}

int KV_OLA_Filter::latency_of (int block_size, const std::string& mode)
{
    if (mode == "minimum")
        return block_size;
    if (mode == "linear")
        return block_size + block_size / 2;
    return -1;
}

int KV_OLA_Filter::latency_for (int sample_rate, int reference_rate, int reference_size, const std::string& mode)
{
    const int n = transform_block_size (get_blocksize (sample_rate, reference_rate, reference_size));
    return std::max (0, latency_of (n, mode));
}

void KV_OLA_Filter::setLatencyForMode()
{
    if (const int l = latency_of (block_size, phase_mode); l >= 0)
        latency = l;
}

void KV_OLA_Filter::setPhaseMode (const std::string& mode)
{
    phase_mode = mode;
    setLatencyForMode();
    // The minimum-phase design works from the gains alone; only the other
    // modes go through the windowed response, whose vectors are kept only for
    // them.
    const arma::uword F = mode == "minimum" ? 0u : static_cast<arma::uword> (filter_fft.get_fft_size());
    design_impulse.zeros (F);
    design_windowed.zeros (F);
}

void KV_OLA_Filter::flush()
{
    // A pending design still has to reach its state's spectrum.
    finishPending();
    previous_chunk_spectra_block = 0;
    input_block_fresh = false;

    last_gains_empty = true;
    input_block.zeros();
    for (auto& state : states)
        state.overlap_buffer.zeros();
    history.zeros();
    history_write_pos = 0;
    active_state = 1;
    conv_fft.flush();
    analysis_fft.flush();
    filter_fft.flush();
}

//==============================================================================
void KV_OLA_Filter::analyse (const arma::Col<double>& block, arma::Col<double>& buffer, arma::Col<Complex>& spectrum) const
{
    // The block, windowed over its first N samples, zero-padded to A.
    const arma::uword count = std::min (buffer.n_elem, block.n_elem);
    const arma::uword windowed = std::min (analysis_window.n_elem, count);
    const double* x = block.memptr();
    const double* w = analysis_window.memptr();
    double* b = buffer.memptr();
    for (arma::uword i = 0; i < windowed; ++i)
        b[i] = x[i] * w[i];
    copySamples (b + windowed, x + windowed, count - windowed);
    std::fill (b + count, b + buffer.n_elem, 0.0);
    analysis_fft.rfft_realtime (buffer, spectrum);
}

void KV_OLA_Filter::magnitudesOf (const arma::Col<Complex>& spectrum, arma::Col<double>& mags) const noexcept
{
    magnitudes (reinterpret_cast<const double*> (spectrum.memptr()), mags.memptr(), analysis_window_sum,
                std::min (mags.n_elem, spectrum.n_elem));
}

void KV_OLA_Filter::process_block_get_mags (const arma::Col<double>& block, arma::Col<double>* mags)
{
    if (! isReady())
        return;

    // The pending block's priming reads the history as it is now.
    finishPending();
    ++blocks_stored;
    input_block_fresh = true;

    const arma::uword n = input_block.n_elem;
    const arma::uword count = std::min (n, block.n_elem);
    copySamples (input_block.memptr(), block.memptr(), count);
    std::fill (input_block.begin() + static_cast<std::ptrdiff_t> (count), input_block.end(), 0.0);

    // Into the ring in at most two pieces; the write position ends on the
    // oldest sample.
    for (arma::uword done = 0; done < n;)
    {
        const arma::uword pos = static_cast<arma::uword> (history_write_pos);
        const arma::uword piece = std::min (n - done, static_cast<arma::uword> (history_length) - pos);
        copySamples (history.memptr() + pos, input_block.memptr() + done, piece);
        done += piece;
        history_write_pos = static_cast<int> ((pos + piece) % static_cast<arma::uword> (history_length));
    }

    // The analysis is only worth its FFT when somebody asks for the magnitudes
    // (a keyed or silent block stores its input without them).
    if (mags != nullptr)
    {
        analyse (block, analysis_buffer, analysis_spectrum);
        magnitudesOf (analysis_spectrum, analysis_mags);
        mags->set_size (analysis_mags.n_elem);
        copySamples (mags->memptr(), analysis_mags.memptr(), analysis_mags.n_elem);
    }
}

void KV_OLA_Filter::get_mags (const arma::Col<double>& block, arma::Col<double>& mags) const
{
    if (! isReady())
        return;

    analyse (block, side_buffer, side_spectrum);
    magnitudesOf (side_spectrum, side_mags);
    mags.set_size (side_mags.n_elem);
    copySamples (mags.memptr(), side_mags.memptr(), side_mags.n_elem);
}

void KV_OLA_Filter::get_complex_spectrum (const arma::Col<double>& block, arma::Col<Complex>& out) const
{
    if (! isReady())
        return;

    analyse (block, side_buffer, side_spectrum);
    out.set_size (side_spectrum.n_elem);
    for (arma::uword k = 0; k < side_spectrum.n_elem; ++k)
        out[k] = side_spectrum[k] / analysis_window_sum;
}

//==============================================================================
void KV_OLA_Filter::_create_filter (const arma::Col<Complex>& gains)
{
    FilterState& state = states[active_state];
    designTaps (gains, state);
    spectrumFromTaps (state);
}

void KV_OLA_Filter::designTaps (const arma::Col<Complex>& gains, FilterState& state)
{
    const arma::uword N = static_cast<arma::uword> (block_size);
    const arma::uword F = design_impulse.n_elem;

    if (phase_mode == "minimum")
    {
        designMinimumPhaseTaps (gains);
    }
    else
    {
        // The zero-phase response, centred by a circular shift and windowed.
        filter_fft.irfft_realtime (gains, design_impulse);
        std::rotate (design_impulse.begin(), design_impulse.begin() + static_cast<std::ptrdiff_t> (F / 2),
                     design_impulse.end());

        const arma::uword windowed = std::min (F, N);
        for (arma::uword k = 0; k < windowed; ++k)
            design_windowed[k] = design_impulse[k] * design_window[k];
        std::fill (design_windowed.begin() + static_cast<std::ptrdiff_t> (windowed), design_windowed.end(), 0.0);

        // Linear phase: the windowed response stays centred on tap F/2.
        copySamples (design_taps.memptr(), design_windowed.memptr(), windowed);
        std::fill (design_taps.begin() + static_cast<std::ptrdiff_t> (windowed), design_taps.end(), 0.0);
    }

    copySamples (state.taps.memptr(), design_taps.memptr(), std::min (N, state.taps.n_elem));
    state.taps_finite = allFinite (state.taps.memptr(), state.taps.n_elem);
}

void KV_OLA_Filter::designMinimumPhaseTaps (const arma::Col<Complex>& gains)
{
    // The cepstral design needs only the magnitudes of the windowed, centred
    // zero-phase response. Centring it by half its length turns each bin k of
    // the gains G into (-1)^k G[k], and the periodic Hann window is the
    // three-term kernel 1/2, -1/4, -1/4 over neighbouring bins, so those
    // magnitudes are |G[k] / 2 + (G[k-1] + G[k+1]) / 4|, G extended with its
    // conjugate mirror, exactly. Computed here from the gains instead of
    // through an inverse and a forward transform, they carry no
    // single-precision rounding of those transforms. The gains are read as the
    // inverse transform reads them: rounded to single precision, the
    // imaginary parts of DC and Nyquist ignored, missing bins zero, Nyquist
    // only from a full half spectrum.
    const arma::uword N = static_cast<arma::uword> (block_size);
    const arma::uword half = N / 2;
    const arma::uword bins = gains.n_elem;
    const arma::uword last = bins > 0 ? std::min (half, bins) : 0;

    // G[k] for k = 0 ... N/2, in design_spectrum (real and imaginary parts
    // interleaved): each part rounded as the transform's input is.
    double* g = reinterpret_cast<double*> (design_spectrum.memptr());
    const double* in = reinterpret_cast<const double*> (gains.memptr());
    for (arma::uword i = 0; i < 2 * last; ++i)
        g[i] = static_cast<double> (static_cast<float> (in[i]));
    std::fill (g + 2 * last, g + 2 * (half + 1), 0.0);
    if (last > 0)
        g[1] = 0.0;
    if (bins == half + 1)
        g[2 * half] = static_cast<double> (static_cast<float> (gains[half].real()));

    double nonZero = 0.0;
    for (arma::uword i = 0; i < 2 * (half + 1); ++i)
        nonZero += g[i] != 0.0 ? 1.0 : 0.0;
    if (nonZero == 0.0)
    {
        // All-zero gains stay silent. The cepstral design would floor every
        // magnitude at 1e-12 and return a faint impulse instead, and the filter
        // would no longer count as silent.
        design_taps.zeros();
        return;
    }

    // The two ends take their missing neighbour from the conjugate mirror;
    // the imaginary part of DC and Nyquist cancel exactly.
    double* m = design_magnitudes.memptr();
    {
        const double re = 0.5 * g[0] + 0.25 * (g[2] + g[2]);
        const double im = 0.5 * g[1] + 0.25 * (-g[3] + g[3]);
        m[0] = std::sqrt (re * re + im * im);
    }
    for (arma::uword k = 1; k < half; ++k)
    {
        const double re = 0.5 * g[2 * k] + 0.25 * (g[2 * k - 2] + g[2 * k + 2]);
        const double im = 0.5 * g[2 * k + 1] + 0.25 * (g[2 * k - 1] + g[2 * k + 3]);
        m[k] = std::sqrt (re * re + im * im);
    }
    {
        const arma::uword k = half;
        const double re = 0.5 * g[2 * k] + 0.25 * (g[2 * k - 2] + g[2 * k - 2]);
        const double im = 0.5 * g[2 * k + 1] + 0.25 * (g[2 * k - 1] + -g[2 * k - 1]);
        m[k] = std::sqrt (re * re + im * im);
    }

    filter_fft.minimum_phase_from_magnitudes (m, design_taps.memptr(), N);
    taperEnd();
}

void KV_OLA_Filter::taperEnd()
{
    // The cepstral design leaves a little time aliasing at the end of the
    // response; the taper lets it fade out instead of stopping abruptly.
    const arma::uword N = static_cast<arma::uword> (block_size);
    const arma::uword L = end_taper.n_elem;
    if (L > 0 && N >= L)
        for (arma::uword i = 0; i < L; ++i)
            design_taps[N - L + i] *= end_taper[i];
}

void KV_OLA_Filter::spectrumFromTaps (FilterState& state)
{
    // The transform zero-pads the N taps to C itself.
    if (state.filter_spectrum.n_elem >= static_cast<arma::uword> (conv_fft_size / 2 + 1))
        conv_fft.rfft_raw (state.taps.memptr(), state.filter_spectrum.memptr(),
                           std::min (state.taps.n_elem, static_cast<arma::uword> (conv_fft_size)));
}

void KV_OLA_Filter::_ola_chunk_for_history (const arma::Col<double>& chunk, FilterState& state)
{
    const arma::uword H = static_cast<arma::uword> (hop_size);
    const arma::uword tail = static_cast<arma::uword> (filter_length - 1);

    // Only the first H places of chunk_input are ever written; the rest stays
    // the zero padding that keeps the linear convolution from wrapping.
    const arma::uword available = std::min (H, chunk.n_elem);
    copySamples (chunk_input.memptr(), chunk.memptr(), available);
    std::fill (chunk_input.begin() + static_cast<std::ptrdiff_t> (available),
               chunk_input.begin() + static_cast<std::ptrdiff_t> (H), 0.0);
    conv_fft.rfft_realtime (chunk_input, conv_spectrum);

    multiplyBins (conv_spectrum.memptr(), state.filter_spectrum.memptr(),
                  std::min (conv_spectrum.n_elem, state.filter_spectrum.n_elem));
    conv_fft.irfft_realtime (conv_spectrum, chunk_output);

    double* acc = state.overlap_buffer.memptr();
    const double* y = chunk_output.memptr();
    for (arma::uword j = 0; j < H + tail; ++j)
        acc[j] += y[j];
    std::memmove (acc, acc + H, tail * sizeof (double));
    std::fill (acc + tail, acc + tail + H, 0.0);
}

void KV_OLA_Filter::_ola_block_core (const arma::Col<double>& block, FilterState& state,
                                     const arma::Col<Complex>& spectrum)
{
    const arma::uword N = static_cast<arma::uword> (block_size);
    const arma::uword H = static_cast<arma::uword> (hop_size);
    const arma::uword tail = static_cast<arma::uword> (filter_length - 1);

    // Whole hops cover the block; only a hop that does not divide it (outside
    // the size contract) would leave places to clear.
    if (N % H != 0)
        state.block_output.zeros();
    double* acc = state.overlap_buffer.memptr();

    for (arma::uword start = 0; start + H <= N; start += H)
    {
        // A block shorter than N (outside the contract) reads as zero-padded.
        const arma::uword available = block.n_elem > start ? std::min (H, block.n_elem - start) : 0;
        copySamples (chunk_input.memptr(), block.memptr() + start, available);
        std::fill (chunk_input.begin() + static_cast<std::ptrdiff_t> (available),
                   chunk_input.begin() + static_cast<std::ptrdiff_t> (H), 0.0);
        conv_fft.rfft_realtime (chunk_input, conv_spectrum);
        multiplyBins (conv_spectrum.memptr(), spectrum.memptr(), std::min (conv_spectrum.n_elem, spectrum.n_elem));
        conv_fft.irfft_realtime (conv_spectrum, chunk_output);

        const double* y = chunk_output.memptr();
        for (arma::uword j = 0; j < H + tail; ++j)
            acc[j] += y[j];
        copySamples (state.block_output.memptr() + start, acc, H);

        std::memmove (acc, acc + H, tail * sizeof (double));
        std::fill (acc + tail, acc + tail + H, 0.0);
    }
}

void KV_OLA_Filter::_eq_block_internal (const arma::Col<double>& block)
{
    auto& state = states[active_state];
    _ola_block_core (block, state, state.filter_spectrum);
}

void KV_OLA_Filter::_eq_with_state (const arma::Col<double>& block, FilterState& state)
{
    _ola_block_core (block, state, state.filter_spectrum);
}

//==============================================================================
bool KV_OLA_Filter::gainsUnchanged (const arma::Col<Complex>& gains) const noexcept
{
    if (last_gains_empty || last_gains.n_elem != gains.n_elem)
        return false;

    const Complex* g = gains.memptr();
    const Complex* l = last_gains.memptr();
    for (arma::uword k = 0; k < gains.n_elem; ++k)
    {
        if (g[k].real() == l[k].real() && g[k].imag() == l[k].imag())
            continue;
        if (std::isnan (g[k].real()) || std::isnan (g[k].imag()) || std::isnan (l[k].real()) || std::isnan (l[k].imag()))
            return false;
        // |g - l| <= 1e-9, squared to spare a hypot per bin; a NaN difference
        // (infinity minus infinity) fails the test and counts as a change.
        const double dr = g[k].real() - l[k].real();
        const double di = g[k].imag() - l[k].imag();
        if (! (dr * dr + di * di <= 1e-18))
            return false;
    }
    return true;
}

void KV_OLA_Filter::storeLastGains (const arma::Col<Complex>& gains)
{
    if (last_gains.n_elem != gains.n_elem)
        last_gains.set_size (gains.n_elem); // only for gains outside the size contract
    if (gains.n_elem > 0)
        std::memcpy (last_gains.memptr(), gains.memptr(), gains.n_elem * sizeof (Complex));
    last_gains_empty = false;
}

void KV_OLA_Filter::eq_block (const arma::Col<Complex>& gains, arma::Col<double>& out)
{
    if (! isReady())
    {
        out.reset();
        return;
    }
    eq_block_begin (gains);
    eq_block_finish (out);
}

double KV_OLA_Filter::eq_block_begin (const arma::Col<Complex>& gains)
{
    finishPending();
    if (! isReady())
        return 0.0;

    const arma::uword N = static_cast<arma::uword> (block_size);
    const int a = active_state;
    takeInputBlock (states[a].input_copy);
    pending_block_finite = allFinite (states[a].input_copy.memptr(), N);
    pending_prepared = false;

    bool silent = true;
    for (const auto& bin : states[a].filter_spectrum)
        if (bin.real() != 0.0 || bin.imag() != 0.0) // NaN counts as sound
        {
            silent = false;
            break;
        }

    if (gainsUnchanged (gains))
    {
        pending = Pending::keep;
        pending_old_state = a;
        pending_prepared = true;
        return eq_block_sample (0);
    }

    if (silent || last_gains_empty)
    {
        // A silent filter has no tail worth fading out, and after a flush there
        // is nothing to fade from: design in place. The first sample needs the
        // new taps.
        storeLastGains (gains);
        designTaps (last_gains, states[a]);
        pending = Pending::inPlace;
        pending_old_state = a;
        pending_prepared = true;
        return eq_block_sample (0);
    }

    const int oldState = active_state;
    active_state = 1 - oldState;
    storeLastGains (gains);
    pending = Pending::crossfade;
    pending_old_state = oldState;

    // The fade starts on the old filter alone: the new filter's first sample
    // weighs 0, and only a NaN or infinity of it would show. Gains that are
    // no numbers are designed at once to see what their taps hold.
    if (! allFinite (reinterpret_cast<const double*> (last_gains.memptr()), 2 * last_gains.n_elem))
        eq_block_prepare();
    const FilterState& stale = states[oldState];
    const FilterState& fresh = states[active_state];
    const double freshFirst = pending_prepared && ! (fresh.taps_finite && pending_block_finite)
                                  ? std::numeric_limits<double>::quiet_NaN()
                                  : 0.0;
    return freshFirst * fade_in_ramp[0] + directSample (stale, 0) * fade_out_ramp[0];
}

void KV_OLA_Filter::eq_block_prepare()
{
    if (pending != Pending::crossfade || pending_prepared)
        return;
    pending_prepared = true;

    // The new taps, their spectrum, and the new state primed with the input
    // before the current block, so its tail is what it would be had it been
    // running all along.
    FilterState& fresh = states[1 - pending_old_state];
    designTaps (last_gains, fresh);
    spectrumFromTaps (fresh);
    primeFromHistory (fresh);
}

double KV_OLA_Filter::directSample (const FilterState& state, arma::uword r) const noexcept
{
    // Row r of the block through a state: its pending tail plus the first
    // r + 1 taps on the block's first r + 1 samples, all that the zero-padded
    // convolution puts there. A NaN or infinity in the taps or the block would
    // spread over every sample of the transforms, this one included.
    if (! (state.taps_finite && pending_block_finite))
        return std::numeric_limits<double>::quiet_NaN();
    return state.overlap_buffer[r] + convolutionAt (state.taps.memptr(), states[pending_old_state].input_copy.memptr(), r);
}

double KV_OLA_Filter::eq_block_sample (int row)
{
    if (pending == Pending::none || row < 0 || row >= block_size)
        return 0.0;
    const auto r = static_cast<arma::uword> (row);
    if (pending != Pending::crossfade)
        return directSample (states[pending_old_state], r);

    eq_block_prepare();
    return directSample (states[1 - pending_old_state], r) * fade_in_ramp[r]
           + directSample (states[pending_old_state], r) * fade_out_ramp[r];
}

void KV_OLA_Filter::eq_block_finish (arma::Col<double>& out)
{
    if (pending == Pending::none || ! isReady())
    {
        out.reset();
        return;
    }

    const arma::uword N = static_cast<arma::uword> (block_size);
    out.set_size (N);
    eq_block_prepare();
    const Pending what = pending;
    pending = Pending::none;

    if (what == Pending::crossfade)
    {
        FilterState& stale = states[pending_old_state];
        FilterState& fresh = states[1 - pending_old_state];
        filterBlock (stale, stale, false);
        filterBlock (stale, fresh, true);
        crossfade (out.memptr(), fresh.block_output.memptr(), stale.block_output.memptr(), fade_in_ramp.memptr(),
                   fade_out_ramp.memptr(), N);
    }
    else
    {
        FilterState& state = states[active_state];
        if (what == Pending::inPlace)
            spectrumFromTaps (state);
        filterBlock (state, state, false);
        copySamples (out.memptr(), state.block_output.memptr(), N);
    }

    // The block's chunk spectra serve the next block's priming.
    chunk_spectra.swap (previous_chunk_spectra);
    previous_chunk_spectra_block = pending_block_number;
}

void KV_OLA_Filter::takeInputBlock (arma::Col<double>& into)
{
    // The stored block, or zeros when none was stored since the last one was
    // taken. The two trade storage: what input_block holds afterwards is never
    // read, since process_block_get_mags writes all of it before it counts as
    // stored again.
    pending_block_number = input_block_fresh ? blocks_stored : 0;
    if (input_block_fresh && into.n_elem == input_block.n_elem)
        into.swap (input_block);
    else if (input_block_fresh)
        copySamples (into.memptr(), input_block.memptr(), std::min (into.n_elem, input_block.n_elem));
    else
        into.zeros();
    input_block_fresh = false;
}

void KV_OLA_Filter::finishPending()
{
    if (pending != Pending::none)
        eq_block_finish (mixed_output); // heard by nobody
}

void KV_OLA_Filter::filterBlock (const FilterState& source, FilterState& state, bool spectraKnown)
{
    // _ola_block_core with the chunk spectra computed once per block: the
    // first pass stores them unfiltered, a second pass over the same block
    // (the other filter of a crossfade) takes them from there. The transforms
    // run on the single-precision backend's own buffers; every value is the
    // one the double-precision interface would give.
    const FFT_Float_Impl* conv = conv_fft.float_backend();
    if (conv == nullptr)
        return;

    const arma::uword N = static_cast<arma::uword> (block_size);
    const arma::uword H = static_cast<arma::uword> (hop_size);
    const arma::uword tail = static_cast<arma::uword> (filter_length - 1);
    const arma::uword bins = std::min (static_cast<arma::uword> (conv_fft_size / 2 + 1), state.filter_spectrum.n_elem);
    const double scale = 1.0 / static_cast<double> (conv_fft_size);
    const arma::Col<double>& block = source.input_copy;

    if (N % H != 0)
        state.block_output.zeros();
    double* acc = state.overlap_buffer.memptr();

    arma::uword chunk = 0;
    for (arma::uword start = 0; start + H <= N; start += H, ++chunk)
    {
        float* stored = chunk_spectra.colptr (chunk);
        if (! spectraKnown)
        {
            // The transform zero-pads the chunk to C itself.
            const arma::uword available = block.n_elem > start ? std::min (H, block.n_elem - start) : 0;
            const float* spectrum = conv->forward_half (block.memptr() + start, available);
            std::memcpy (stored, spectrum, chunk_spectra.n_rows * sizeof (float));
        }
        multiplyInto (conv->inverse_input(), stored, state.filter_spectrum.memptr(), bins);
        const float* y = conv->inverse_half();

        if (tail <= H)
        {
            // The overlap beyond the tail is all zeros, so the shifted overlap
            // is just the new chunk's tail: no shifting and clearing.
            addScaled (state.block_output.memptr() + start, acc, y, scale, H);
            scaled (acc, y + H, scale, tail);
            continue;
        }

        for (arma::uword j = 0; j < H + tail; ++j)
            acc[j] += static_cast<double> (y[j]) * scale;
        copySamples (state.block_output.memptr() + start, acc, H);
        std::memmove (acc, acc + H, tail * sizeof (double));
        std::fill (acc + tail, acc + tail + H, 0.0);
    }
}

void KV_OLA_Filter::primeFromHistory (FilterState& fresh)
{
    const FFT_Float_Impl* conv = conv_fft.float_backend();
    if (conv == nullptr)
        return;

    const arma::uword H = static_cast<arma::uword> (hop_size);
    const arma::uword tail = static_cast<arma::uword> (filter_length - 1);
    const int chunksPerBlock = block_size / hop_size;
    const int primingChunks = history_chunks - chunksPerBlock;
    const arma::uword bins = std::min (static_cast<arma::uword> (conv_fft_size / 2 + 1), fresh.filter_spectrum.n_elem);
    const double scale = 1.0 / static_cast<double> (conv_fft_size);

    // The overlap beyond the tail is all zeros in every state; with a tail no
    // longer than a hop, a single chunk reaches past the priming and its tail
    // replaces the overlap outright.
    const bool shortTail = tail <= H;
    if (! shortTail)
        fresh.overlap_buffer.zeros();
    double* acc = fresh.overlap_buffer.memptr();

    // The chunks of the block before the current one were transformed when
    // that block was filtered; those spectra stand in for the same samples
    // read back from the history.
    const bool previousKnown = previous_chunk_spectra_block != 0 && previous_chunk_spectra_block + 1 == blocks_stored;
    const int firstOfPrevious = primingChunks - chunksPerBlock;

    int pos = history_write_pos;
    for (int c = 0; c < primingChunks; ++c)
    {
        // A chunk contributes up to H + M - 1 samples after its start; one
        // whose contribution ends before the current block changes nothing
        // that survives the priming (the overlap keeps only what lies ahead).
        const bool reachesBlock = static_cast<arma::uword> ((c + 1) * hop_size) + tail
                                  > static_cast<arma::uword> (primingChunks * hop_size);
        if (! reachesBlock)
        {
            pos = static_cast<int> ((static_cast<arma::uword> (pos) + H) % static_cast<arma::uword> (history_length));
            if (! shortTail)
            {
                std::memmove (acc, acc + H, tail * sizeof (double));
                std::fill (acc + tail, acc + tail + H, 0.0);
            }
            continue;
        }

        const float* spectrum = nullptr;
        if (previousKnown && c >= firstOfPrevious)
        {
            spectrum = previous_chunk_spectra.colptr (static_cast<arma::uword> (c - firstOfPrevious));
            pos = static_cast<int> ((static_cast<arma::uword> (pos) + H) % static_cast<arma::uword> (history_length));
        }
        else
        {
            for (arma::uword j = 0; j < H; ++j)
            {
                history_chunk[j] = history[static_cast<arma::uword> (pos)];
                if (++pos == history_length)
                    pos = 0;
            }
            // The forward result lives in the buffer the product is written
            // to; each bin is read before it is overwritten.
            spectrum = conv->forward_half (history_chunk.memptr(), H);
        }

        multiplyInto (conv->inverse_input(), spectrum, fresh.filter_spectrum.memptr(), bins);
        const float* y = conv->inverse_half();

        if (shortTail)
        {
            scaled (acc, y + H, scale, tail);
            continue;
        }
        for (arma::uword j = 0; j < H + tail; ++j)
            acc[j] += static_cast<double> (y[j]) * scale;
        std::memmove (acc, acc + H, tail * sizeof (double));
        std::fill (acc + tail, acc + tail + H, 0.0);
    }
}

void KV_OLA_Filter::eq_block (arma::Col<double>& out)
{
    finishPending();
    if (! isReady())
    {
        out.reset();
        return;
    }

    const arma::uword N = static_cast<arma::uword> (block_size);
    FilterState& state = states[active_state];
    takeInputBlock (state.input_copy);

    if (state.filter_spectrum.is_empty())
    {
        state.filter_spectrum.zeros (static_cast<arma::uword> (conv_fft_size / 2 + 1));
        if (last_gains_empty)
        {
            last_gains.ones (static_cast<arma::uword> (filter_fft.get_rfft_output_size()));
            last_gains_empty = false;
        }
        _create_filter (last_gains);
    }

    _ola_block_core (state.input_copy, state, state.filter_spectrum);
    out.set_size (N);
    copySamples (out.memptr(), state.block_output.memptr(), N);
}

//==============================================================================
void KV_OLA_Filter::print_info() const
{
    std::ostream& o = std::cout;
    const auto flags = o.flags();
    const auto precision = o.precision();
    o << std::fixed << std::setprecision (2);

    const auto line = [] (std::ostream& s, const char* text) -> std::ostream&
    { return s << std::left << std::setw (18) << text; };

    o << "--- OLA Filter Info (REALTIME-OPTIMIZED) ---\n";
    line (o, "Block Size:") << block_size << "\n";
    line (o, "Filter Length (M):") << filter_length << "\n";
    line (o, "Hop Size (H):") << hop_size << "\n";
    line (o, "Overlap:") << overlap * 100.0 << "%\n";
    line (o, "Convolution FFT:") << conv_fft_size << "\n";
    line (o, "Analysis FFT:") << analysis_fft.get_fft_size() << " (spectrum display)\n";
    line (o, "Filter FFT:") << filter_fft.get_fft_size() << " (EQ creation)\n";
    line (o, "Analysis bins:") << analysis_bin_freqs.n_elem << "\n";
    line (o, "EQ bins:") << eq_bin_freqs.n_elem << "\n";
    line (o, "Latency:") << latency << " samples (" << latency * 1000.0 / rate_hz << " ms)\n";
    line (o, "Mode:") << phase_mode << "\n";
    o << "Realtime-Safe:    YES (zero runtime allocations)\n";
    o << std::string (44, '-') << std::endl;

    o.flags (flags);
    o.precision (precision);
}

void KV_OLA_Filter::print_realtime_info() const
{
    std::size_t bytes = 0;
    const auto add = [&bytes] (const auto& v) { bytes += v.n_elem * sizeof (v[0]); };
    const std::initializer_list<const arma::Col<double>*> real = {
        &input_block,   &design_window,   &analysis_window,  &fade_in_ramp, &fade_out_ramp, &end_taper,
        &analysis_buffer, &analysis_mags, &side_buffer,      &side_mags,    &design_impulse, &design_windowed,
        &design_taps,   &padded_taps,     &chunk_input,      &chunk_output, &old_output,    &new_output,
        &mixed_output,  &history,         &history_chunk
    };
    for (const auto* v : real)
        add (*v);
    const std::initializer_list<const arma::Col<Complex>*> complex = { &last_gains, &analysis_spectrum, &side_spectrum,
                                                                       &conv_spectrum };
    for (const auto* v : complex)
        add (*v);
    for (const auto& s : states)
    {
        add (s.filter_spectrum);
        add (s.overlap_buffer);
        add (s.block_output);
        add (s.input_copy);
    }

    std::ostream& o = std::cout;
    const auto flags = o.flags();
    const auto precision = o.precision();
    o << std::fixed << std::setprecision (2);
    o << "=== REALTIME PERFORMANCE INFO ===\n";
    o << "All buffers pre-allocated: YES\n";
    o << "Uses realtime FFT interfaces: YES\n";
    o << "Zero runtime allocations: YES\n";
    o << "Lock-free processing: YES\n";
    o << "Memory footprint:\n";
    o << "  Total buffer memory: " << static_cast<double> (bytes) / 1024.0 << " KB\n";
    o << "  Overlap buffer size: " << filter_length - 1 + hop_size << " samples\n";
    o << std::string (33, '=') << std::endl;
    o.flags (flags);
    o.precision (precision);
}
