#include "dsp/KV_OLA_Filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <iomanip>
#include <iostream>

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
    const int n = powerOfTwoNear (static_cast<double> (sample_rate) / static_cast<double> (reference_rate)
                                  * static_cast<double> (reference_size));
    init (sample_rate, n, mode, overlap_amount);
    return n;
}

int KV_OLA_Filter::get_blocksize (int sample_rate, int reference_rate, int reference_size)
{
    return powerOfTwoNear (static_cast<double> (reference_size) / static_cast<double> (reference_rate)
                           * static_cast<double> (sample_rate));
}

void KV_OLA_Filter::init (int sample_rate, int n, const std::string& mode, double overlap_amount)
{
    // Every transform needs a power of two of at least 32, and the block must
    // fill them exactly.
    if (! KV_FFT::is_valid_fft_size (n))
        n = KV_FFT::next_power_of_2 (n);

    overlap = overlap_amount;
    rate_hz = sample_rate;
    block_size = n;
    filter_length = n;
    hop_size = overlap_amount >= 0.875 ? n / 4 : (overlap_amount >= 0.75 ? n / 2 : n);

    const int N = n, M = filter_length, H = hop_size;
    conv_fft_size = KV_FFT::next_power_of_2 (N + H - 1);
    const int C = conv_fft_size;
    const int A = KV_FFT::next_power_of_2 (N);
    const int F = KV_FFT::next_power_of_2 (N);

    conv_fft.init (C, true, FFT_Precision::Float);
    analysis_fft.init (A, true, FFT_Precision::Float);
    filter_fft.init (F, true, FFT_Precision::Float);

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
    design_impulse.zeros (u (F));
    design_windowed.zeros (u (F));
    design_taps.zeros (u (N));
    minphase_taps.zeros (u (N));
    minphase_scratch.zeros (u (F));
    padded_taps.zeros (u (C));
    conv_spectrum.zeros (u (C / 2 + 1));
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

    phase_mode = mode;
    setLatencyForMode();

    eq_bin_freqs = KV_FFT::rfftfreq (N, 1.0 / rate_hz);
    analysis_bin_freqs = KV_FFT::rfftfreq (N, 1.0 / rate_hz);

    for (auto& state : states)
    {
        state.filter_spectrum.zeros (u (C / 2 + 1));
        state.overlap_buffer.zeros (u (M - 1 + H));
        state.block_output.zeros (u (N));
        state.chunk_input.zeros (u (C));
        state.chunk_output.zeros (u (C));
        state.input_copy.zeros (u (N));
    }

    history_chunk.zeros (u (H));
    history_chunks = (M + H - 2) / H + N / H + 1;
    history_length = history_chunks * H;
    history.zeros (u (history_length));
    history_write_pos = 0;
    active_state = 1;

    flush();
}

void KV_OLA_Filter::setLatencyForMode()
{
    if (phase_mode == "minimum")
        latency = block_size - 1;
    else if (phase_mode == "linear")
        latency = block_size + block_size / 2 - 1;
}

void KV_OLA_Filter::setPhaseMode (const std::string& mode)
{
    phase_mode = mode;
    setLatencyForMode();
}

void KV_OLA_Filter::flush()
{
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
    // The root of the squared parts rather than hypot, two bins per SSE2
    // register: several times faster, and the overflow hypot guards against
    // cannot happen at audio levels.
    const double* x = reinterpret_cast<const double*> (spectrum.memptr());
    double* m = mags.memptr();
    const arma::uword count = std::min (mags.n_elem, spectrum.n_elem);
    const __m128d divisor = _mm_set1_pd (analysis_window_sum);
    arma::uword k = 0;
    for (; k + 2 <= count; k += 2)
    {
        const __m128d a = _mm_loadu_pd (x + 2 * k), b = _mm_loadu_pd (x + 2 * k + 2);
        const __m128d re = _mm_unpacklo_pd (a, b), im = _mm_unpackhi_pd (a, b);
        const __m128d norm = _mm_add_pd (_mm_mul_pd (re, re), _mm_mul_pd (im, im));
        _mm_storeu_pd (m + k, _mm_div_pd (_mm_sqrt_pd (norm), divisor));
    }
    for (; k < count; ++k)
        m[k] = std::sqrt (x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]) / analysis_window_sum;
}

void KV_OLA_Filter::process_block_get_mags (const arma::Col<double>& block, arma::Col<double>* mags)
{
    if (! isReady())
        return;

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
    const arma::uword N = static_cast<arma::uword> (block_size);
    const arma::uword F = design_impulse.n_elem;

    // The zero-phase response, centred by a circular shift and windowed.
    filter_fft.irfft_realtime (gains, design_impulse);
    std::rotate (design_impulse.begin(), design_impulse.begin() + static_cast<std::ptrdiff_t> (F / 2),
                 design_impulse.end());

    design_windowed.zeros();
    const arma::uword windowed = std::min (F, N);
    for (arma::uword k = 0; k < windowed; ++k)
        design_windowed[k] = design_impulse[k] * design_window[k];

    design_taps.zeros();
    const bool silent = std::all_of (design_windowed.begin(), design_windowed.end(), [] (double v) { return v == 0.0; });
    if (silent)
    {
        // All-zero gains stay silent. The cepstral design would floor every
        // magnitude at 1e-12 and return a faint impulse instead, and the filter
        // would no longer count as silent.
    }
    else if (phase_mode == "minimum")
    {
        filter_fft.minimum_phase_realtime (design_windowed, minphase_taps, minphase_scratch, -1, false);
        copySamples (design_taps.memptr(), minphase_taps.memptr(), std::min (N, minphase_taps.n_elem));

        // The cepstral design leaves a little time aliasing at the end of the
        // response; the taper lets it fade out instead of stopping abruptly.
        const arma::uword L = end_taper.n_elem;
        if (L > 0 && N >= L)
            for (arma::uword i = 0; i < L; ++i)
                design_taps[N - L + i] *= end_taper[i];
    }
    else
    {
        // Linear phase: the windowed response stays centred on tap F/2.
        copySamples (design_taps.memptr(), design_windowed.memptr(), windowed);
    }

    padded_taps.zeros();
    copySamples (padded_taps.memptr(), design_taps.memptr(), std::min (N, padded_taps.n_elem));
    conv_fft.rfft_realtime (padded_taps, states[active_state].filter_spectrum);
}

void KV_OLA_Filter::_ola_chunk_for_history (const arma::Col<double>& chunk, FilterState& state)
{
    const arma::uword H = static_cast<arma::uword> (hop_size);
    const arma::uword tail = static_cast<arma::uword> (filter_length - 1);

    // Only the first H places of chunk_input are ever written; the rest stays
    // the zero padding that keeps the linear convolution from wrapping.
    const arma::uword available = std::min (H, chunk.n_elem);
    copySamples (state.chunk_input.memptr(), chunk.memptr(), available);
    std::fill (state.chunk_input.begin() + static_cast<std::ptrdiff_t> (available),
               state.chunk_input.begin() + static_cast<std::ptrdiff_t> (H), 0.0);
    conv_fft.rfft_realtime (state.chunk_input, conv_spectrum);

    multiplyBins (conv_spectrum.memptr(), state.filter_spectrum.memptr(),
                  std::min (conv_spectrum.n_elem, state.filter_spectrum.n_elem));
    conv_fft.irfft_realtime (conv_spectrum, state.chunk_output);

    double* acc = state.overlap_buffer.memptr();
    const double* y = state.chunk_output.memptr();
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
        copySamples (state.chunk_input.memptr(), block.memptr() + start, available);
        std::fill (state.chunk_input.begin() + static_cast<std::ptrdiff_t> (available),
                   state.chunk_input.begin() + static_cast<std::ptrdiff_t> (H), 0.0);
        conv_fft.rfft_realtime (state.chunk_input, conv_spectrum);
        multiplyBins (conv_spectrum.memptr(), spectrum.memptr(), std::min (conv_spectrum.n_elem, spectrum.n_elem));
        conv_fft.irfft_realtime (conv_spectrum, state.chunk_output);

        const double* y = state.chunk_output.memptr();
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

    const arma::uword N = static_cast<arma::uword> (block_size);
    const int a = active_state;
    copySamples (states[a].input_copy.memptr(), input_block.memptr(), N);
    input_block.zeros();

    bool silent = true;
    for (const auto& bin : states[a].filter_spectrum)
        if (bin.real() != 0.0 || bin.imag() != 0.0) // NaN counts as sound
        {
            silent = false;
            break;
        }

    out.set_size (N);

    if (gainsUnchanged (gains))
    {
        // Nothing to design.
    }
    else if (silent || last_gains_empty)
    {
        // A silent filter has no tail worth fading out, and after a flush there
        // is nothing to fade from: design in place.
        storeLastGains (gains);
        _create_filter (last_gains);
    }
    else
    {
        const int oldState = active_state;
        const int newState = 1 - oldState;
        active_state = newState;
        storeLastGains (gains);
        _create_filter (last_gains);

        // Replay the input before the current block through the new filter so
        // its tail is what it would be had it been running all along.
        FilterState& fresh = states[newState];
        fresh.overlap_buffer.zeros();
        const int H = hop_size;
        const int primingChunks = history_chunks - block_size / H;
        int pos = history_write_pos;
        for (int c = 0; c < primingChunks; ++c)
        {
            for (int j = 0; j < H; ++j)
            {
                history_chunk[static_cast<arma::uword> (j)] = history[static_cast<arma::uword> (pos)];
                if (++pos == history_length)
                    pos = 0;
            }
            _ola_chunk_for_history (history_chunk, fresh);
        }

        FilterState& stale = states[oldState];
        _ola_block_core (stale.input_copy, stale, stale.filter_spectrum);
        copySamples (old_output.memptr(), stale.block_output.memptr(), N);
        _ola_block_core (stale.input_copy, fresh, fresh.filter_spectrum);
        copySamples (new_output.memptr(), fresh.block_output.memptr(), N);

        for (arma::uword k = 0; k < N; ++k)
            mixed_output[k] = new_output[k] * fade_in_ramp[k] + old_output[k] * fade_out_ramp[k];
        copySamples (out.memptr(), mixed_output.memptr(), N);
        return;
    }

    FilterState& state = states[a];
    _ola_block_core (state.input_copy, state, state.filter_spectrum);
    copySamples (out.memptr(), state.block_output.memptr(), N);
}

void KV_OLA_Filter::eq_block (arma::Col<double>& out)
{
    if (! isReady())
    {
        out.reset();
        return;
    }

    const arma::uword N = static_cast<arma::uword> (block_size);
    FilterState& state = states[active_state];
    copySamples (state.input_copy.memptr(), input_block.memptr(), N);
    input_block.zeros();

    if (state.filter_spectrum.is_empty())
    {
        state.filter_spectrum.zeros (static_cast<arma::uword> (conv_fft_size / 2 + 1));
        if (last_gains_empty)
        {
            last_gains.ones (design_impulse.n_elem / 2 + 1);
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

    const auto line = [&o] (const char* text) -> std::ostream& { return o << std::left << std::setw (18) << text; };

    o << "--- OLA Filter Info (REALTIME-OPTIMIZED) ---\n";
    line ("Block Size:") << block_size << "\n";
    line ("Filter Length (M):") << filter_length << "\n";
    line ("Hop Size (H):") << hop_size << "\n";
    line ("Overlap:") << overlap * 100.0 << "%\n";
    line ("Convolution FFT:") << conv_fft_size << "\n";
    line ("Analysis FFT:") << analysis_fft.get_fft_size() << " (spectrum display)\n";
    line ("Filter FFT:") << filter_fft.get_fft_size() << " (EQ creation)\n";
    line ("Analysis bins:") << analysis_bin_freqs.n_elem << "\n";
    line ("EQ bins:") << eq_bin_freqs.n_elem << "\n";
    line ("Latency:") << latency << " samples (" << latency * 1000.0 / rate_hz << " ms)\n";
    line ("Mode:") << phase_mode << "\n";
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
        &design_taps,   &minphase_taps,   &minphase_scratch, &padded_taps,  &old_output,    &new_output,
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
        add (s.chunk_input);
        add (s.chunk_output);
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
