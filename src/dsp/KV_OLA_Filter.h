#pragma once

#include "dsp/KV_FFT.h"

#include <armadillo>

#include <array>
#include <complex>
#include <cstdint>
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
//
// eq_block may also run in steps, so that a caller can deliver the first
// samples at once and spread the block's transforms over later moments:
// eq_block_begin takes the gains, decides (keep, design in place, crossfade),
// designs the taps of a design in place and returns the first output sample;
// eq_block_prepare designs a crossfade's new filter and primes it;
// eq_block_sample gives any early sample directly; eq_block_finish runs the
// block's convolutions and writes the whole block. Each step runs the ones
// before it that are missing, and all together give what eq_block gives. A
// sample given directly (a short dot product of the first taps and the block's
// first samples, plus the state's pending tail, in double precision) equals
// the transforms' own to their single-precision rounding; its cost grows with
// the row, so it serves the first rows of a block.
//
// A block runs as few transforms as give the same result: the old and the new
// filter of a crossfade share the spectra of the block's chunks, those spectra
// are kept for the next block's priming (which replays the same samples), and
// the priming skips the history's oldest chunk, whose tail ends before the
// current block and so never reaches the overlap that the priming prepares.
class KV_OLA_Filter
{
public:
    struct FilterState
    {
        arma::Col<std::complex<double>> filter_spectrum; // C/2+1: the N taps zero-padded to C
        arma::Col<double> overlap_buffer;                // M-1+H: pending tail, zeros after it
        arma::Col<double> block_output;                  // N: last block filtered with this state
        arma::Col<double> input_copy;                    // N: the block taken by eq_block
        arma::Col<double> taps;                          // N: the taps behind filter_spectrum
        bool taps_finite = true;                         // no NaN or infinity among them
    };

    // Block size N = 2^round (log2 (sample_rate / reference_rate * reference_size)),
    // never below 32, then the full set-up; returns N. With (44100, 4096):
    // 4096 at 44.1 and 48 kHz, 8192 at 88.2 and 96 kHz, 2048 at 22.05 kHz.
    int init (int sample_rate, int reference_rate, int reference_size, const std::string& mode, double overlap_amount);
    // N is rounded up to a power of two of at least 32 when it is not one.
    // Overlap 0.875 and above gives hop N/4, 0.75 and above N/2, else N.
    void init (int sample_rate, int n, const std::string& mode, double overlap_amount);
    static int get_blocksize (int sample_rate, int reference_rate, int reference_size);
    // Measured transform plans (KV_FFT::prepare_measured_plans) for every size
    // the rate-based init with these arguments uses, so that every filter of
    // those sizes, in any instance, runs on them. Slow the first time; never
    // on an audio thread.
    static void prepare_measured_transforms (int sample_rate, int reference_rate, int reference_size,
                                             double overlap_amount);
    // The transform sizes that init uses: the analysis and design size first,
    // then the convolution's.
    static std::array<int, 2> transform_sizes (int sample_rate, int reference_rate, int reference_size,
                                               double overlap_amount);
    // The latency the rate-based init with these arguments gives, without
    // setting anything up (hosts ask for it before they prepare). It is that
    // of the filter's block-wise use: the caller gathers a block, filters it
    // and plays the block's first frame one frame after the frame that
    // completed it, so that every frame comes out a whole block (N frames)
    // after it came in; the linear phase's centred response adds N/2. Every
    // block is a power of two of at least 32, so the latency is a multiple of
    // 8 frames at every rate: some hosts' latency compensation overruns its
    // buffer with other figures (see the README's latency section).
    static int latency_for (int sample_rate, int reference_rate, int reference_size, const std::string& mode);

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

    // eq_block (gains, out) in steps (see above). begin returns the first
    // output sample (0 before init). Until finish, the block stays pending: any
    // other call on the filter (process_block_get_mags, a new begin, eq_block,
    // flush) first finishes it, its output discarded.
    double eq_block_begin (const arma::Col<std::complex<double>>& gains);
    void eq_block_prepare();
    // Output row `row` of the pending block (0 without one or out of range).
    double eq_block_sample (int row);
    // Writes the pending block (out resized to N); resets out without one.
    void eq_block_finish (arma::Col<double>& out);
    bool has_pending_block() const noexcept { return pending != Pending::none; }

    // Clears the signal state; the designed filters stay. The next eq_block
    // designs without crossfade.
    void flush();

    // See latency_for.
    int get_latency_samples() const { return latency; }
    void get_freqs (arma::Col<double>& out) const { out = eq_bin_freqs; }
    void get_analysis_freqs (arma::Col<double>& out) const { out = analysis_bin_freqs; }
    // Stores the mode and its latency, and sizes the design's vectors for it
    // (so not on an audio thread); the next design uses it.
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
    // The windowed zero-phase response of the modes other than minimum phase
    // (empty in that mode, which designs from the gains alone).
    arma::Col<double> design_impulse;
    arma::Col<double> design_windowed;
    arma::Col<double> design_taps;
    arma::Col<double> padded_taps;
    arma::Col<std::complex<double>> design_spectrum; // F/2+1: the gains as the design reads them
    arma::Col<double> design_magnitudes;             // F/2+1: of the windowed, centred response
    arma::Col<std::complex<double>> conv_spectrum;
    // One hop zero-padded to C, and its filtered C samples: work vectors of a
    // convolution, which both states use in turn.
    arma::Col<double> chunk_input;
    arma::Col<double> chunk_output;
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

    // The chunk spectra (unfiltered, single precision as the transform gives
    // them, C/2+1 bins as real and imaginary parts, one column per chunk) of
    // the block being filtered, and those of the last block filtered with the
    // number process_block_get_mags gave it (0: none; numbers start at 1 and
    // are never reused).
    arma::Mat<float> chunk_spectra;
    arma::Mat<float> previous_chunk_spectra;
    uint64_t previous_chunk_spectra_block = 0;
    uint64_t blocks_stored = 0;
    // input_block holds block blocks_stored, not yet taken by eq_block; when
    // false, eq_block filters zeros (what input_block holds is then stale).
    bool input_block_fresh = false;

private:
    enum class Pending
    {
        none,
        keep,      // the active filter goes on
        inPlace,   // new taps in the active state, its spectrum still to make
        crossfade  // new taps in the other state; spectrum, priming and fade to do
    };

    void finishPending();
    void takeInputBlock (arma::Col<double>& into);
    void designTaps (const arma::Col<std::complex<double>>& gains, FilterState& state);
    void designMinimumPhaseTaps (const arma::Col<std::complex<double>>& gains);
    void taperEnd();
    void spectrumFromTaps (FilterState& state);
    void filterBlock (const FilterState& source, FilterState& state, bool spectraKnown);
    void primeFromHistory (FilterState& state);

    double directSample (const FilterState& state, arma::uword r) const noexcept;

    Pending pending = Pending::none;
    int pending_old_state = 0;      // the state the block was taken into (the old one of a crossfade)
    bool pending_prepared = false;  // a crossfade's new taps designed and primed
    bool pending_block_finite = true;
    uint64_t pending_block_number = 0; // 0: input_copy is not the history's latest block
    bool isReady() const noexcept { return hop_size > 0 && block_size > 0; }
    void analyse (const arma::Col<double>& block, arma::Col<double>& buffer,
                  arma::Col<std::complex<double>>& spectrum) const;
    void magnitudesOf (const arma::Col<std::complex<double>>& spectrum, arma::Col<double>& mags) const noexcept;
    bool gainsUnchanged (const arma::Col<std::complex<double>>& gains) const noexcept;
    void storeLastGains (const arma::Col<std::complex<double>>& gains);
    void setLatencyForMode();
    // A block's latency in this mode; -1 for a mode that keeps the latency it had.
    static int latency_of (int block_size, const std::string& mode);
    // The block size a set-up uses for a requested one, and its hop: what the
    // set-up, the latency asked before it and the plans made ahead share.
    static int transform_block_size (int n);
    static int hop_for (int n, double overlap_amount);
};
