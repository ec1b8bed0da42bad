#pragma once

#include "dsp/KV_FFT.h"

#include <armadillo>

#include <complex>
#include <string>

class KV_Window
{
public:
    // n <= 0: empty; n = 1: [1]; else 0.5 (1 - cos (2 pi j / D)) with D = n
    // when periodic (the form that overlaps to a constant), n - 1 otherwise.
    static arma::Col<double> get_hann_window (int n, bool periodic);
};

// The per-channel block filter: measures the magnitude spectrum of a block,
// designs an FIR filter from complex gains per bin (minimum or linear phase)
// and applies it by overlap-add convolution in the frequency domain.
//
// A change of gains is designed into the second of two filter states, which is
// first primed with the input that preceded the current block, so its
// convolution tail is already full; the output then crossfades from the old
// filter to the new one over exactly one block, and from the next block on
// equals a filter that had the new gains all along.
//
// Per block, in this order: process_block_get_mags (stores the block and feeds
// the history), then eq_block once. Everything is sized by init; the per-block
// calls and flush allocate nothing.
class KV_OLA_Filter
{
public:
    struct FilterState
    {
        arma::Col<std::complex<double>> filter_spectrum; // C/2+1: the N taps zero-padded to C
        arma::Col<double> overlap_buffer;                // M-1+H: pending tail, zeros after it
        arma::Col<double> block_output;                  // N: last block filtered with this state
        arma::Col<double> chunk_input;                   // C: one hop, zero-padded
        arma::Col<double> chunk_output;                  // C
        arma::Col<double> input_copy;                    // N: the block taken by eq_block
    };

    // Block size N = 2^round (log2 (sample_rate / reference_rate * reference_size)),
    // never below 32, then the full set-up; returns N. With (44100, 4096):
    // 4096 at 44.1 and 48 kHz, 8192 at 88.2 and 96 kHz, 2048 at 22.05 kHz.
    int init (int sample_rate, int reference_rate, int reference_size, const std::string& mode, double overlap_amount);
    // N is rounded up to a power of two of at least 32 when it is not one.
    // Overlap 0.875 and above gives hop N/4, 0.75 and above N/2, else N.
    void init (int sample_rate, int n, const std::string& mode, double overlap_amount);
    static int get_blocksize (int sample_rate, int reference_rate, int reference_size);

    // The block (N samples; a shorter one is zero-padded, a longer one cut)
    // is kept for the next eq_block and written to the history. Magnitudes of
    // the Hann-windowed block, divided by the window sum, go to mags (resized
    // to A/2+1) when given.
    void process_block_get_mags (const arma::Col<double>& block, arma::Col<double>* mags = nullptr);
    // Magnitudes of any block (the sidechain) without touching the filter.
    void get_mags (const arma::Col<double>& block, arma::Col<double>& mags) const;
    void get_complex_spectrum (const arma::Col<double>& block, arma::Col<std::complex<double>>& out) const;

    // Filters the stored block with the filter of these N/2+1 gains; out is
    // resized to N. A change of more than 1e-9 in any bin (or NaN) switches
    // states and crossfades.
    void eq_block (const arma::Col<std::complex<double>>& gains, arma::Col<double>& out);
    // Filters the stored block with the current filter.
    void eq_block (arma::Col<double>& out);

    // Clears the signal state; the designed filters stay. The next eq_block
    // designs without crossfade.
    void flush();

    int get_latency_samples() const { return latency; }
    void get_freqs (arma::Col<double>& out) const { out = eq_bin_freqs; }
    void get_analysis_freqs (arma::Col<double>& out) const { out = analysis_bin_freqs; }
    // Stores the mode and its latency; the next design uses it.
    void setPhaseMode (const std::string& mode);

    void print_info() const;
    void print_realtime_info() const;

    void _create_filter (const arma::Col<std::complex<double>>& gains);
    void _ola_block_core (const arma::Col<double>& block, FilterState& state,
                          const arma::Col<std::complex<double>>& spectrum);
    void _ola_chunk_for_history (const arma::Col<double>& chunk, FilterState& state);
    void _eq_block_internal (const arma::Col<double>& block);
    void _eq_with_state (const arma::Col<double>& block, FilterState& state);

    // Sizes (N block, M filter length, H hop, C convolution FFT, A analysis
    // FFT, F filter FFT, L end taper, V history chunks).
    int rate_hz = 0;
    int block_size = 0;
    double overlap = 0.5;
    int filter_length = 0;
    int hop_size = 0;
    int conv_fft_size = 0;
    std::string phase_mode;
    int latency = 0;

    KV_FFT conv_fft;
    KV_FFT analysis_fft;
    KV_FFT filter_fft;

    arma::Col<double> input_block;
    // The gains of the last design. Emptied by flush as a flag only: the
    // storage stays, so the first design after a flush allocates nothing.
    arma::Col<std::complex<double>> last_gains;
    bool last_gains_empty = true;

    arma::Col<double> eq_bin_freqs;
    arma::Col<double> analysis_bin_freqs;
    arma::Col<double> design_window;
    arma::Col<double> analysis_window;
    double analysis_window_sum = 1.0;
    arma::Col<double> fade_in_ramp;
    arma::Col<double> fade_out_ramp;
    arma::Col<double> end_taper;
    int overlap_length = 0;

    mutable arma::Col<double> analysis_buffer;
    mutable arma::Col<std::complex<double>> analysis_spectrum;
    mutable arma::Col<double> analysis_mags;
    mutable arma::Col<double> side_buffer;
    mutable arma::Col<std::complex<double>> side_spectrum;
    mutable arma::Col<double> side_mags;
    arma::Col<double> design_impulse;
    arma::Col<double> design_windowed;
    arma::Col<double> design_taps;
    arma::Col<double> minphase_taps;
    arma::Col<double> minphase_scratch;
    arma::Col<double> padded_taps;
    arma::Col<std::complex<double>> conv_spectrum;
    arma::Col<double> old_output;
    arma::Col<double> new_output;
    arma::Col<double> mixed_output;

    arma::Col<double> history;
    int history_length = 0;
    int history_write_pos = 0;
    int history_chunks = 0;
    arma::Col<double> history_chunk;

    FilterState states[2];
    int active_state = 1;

private:
    bool isReady() const noexcept { return hop_size > 0 && block_size > 0; }
    void analyse (const arma::Col<double>& block, arma::Col<double>& buffer,
                  arma::Col<std::complex<double>>& spectrum) const;
    void magnitudesOf (const arma::Col<std::complex<double>>& spectrum, arma::Col<double>& mags) const noexcept;
    bool gainsUnchanged (const arma::Col<std::complex<double>>& gains) const noexcept;
    void storeLastGains (const arma::Col<std::complex<double>>& gains);
    void setLatencyForMode();
};
