#include "dsp/KV_FFT.h"
#include "dsp/KV_OLA_Filter.h"
#include "dsp/vfilters.h"

#include "support/Signals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{
using TestSignals::noise;

// A gentle bell around a few kHz whose depth moves with `phase`, the kind of
// curve the engine hands over every block.
void fillGains (arma::Col<std::complex<double>>& gains, const arma::vec& freqs, double phase)
{
    for (arma::uword k = 0; k < gains.n_elem; ++k)
    {
        const double octaves = std::log2 ((freqs[k] + 1.0) / 3000.0);
        gains[k] = 1.0 - (0.3 + 0.2 * std::sin (phase)) * std::exp (-octaves * octaves);
    }
}

// The measured plans the processor prepares for its sizes, once, before any
// transform below is set up.
void measurePlans()
{
    static const bool done = [] {
        for (int n : { 4096, 8192 })
            KV_FFT::prepare_measured_plans (n);
        return true;
    }();
    (void) done;
}
} // namespace

// One forward and one inverse transform on the single-precision path.
static void BM_FFT_ForwardInverse (benchmark::State& state)
{
    measurePlans();
    const int n = static_cast<int> (state.range (0));
    KV_FFT fft;
    fft.init (n, true, FFT_Precision::Float);
    const arma::vec x = noise (static_cast<arma::uword> (n), 1);
    arma::Col<std::complex<double>> spectrum (static_cast<arma::uword> (n / 2 + 1));
    arma::vec back (static_cast<arma::uword> (n));
    for (auto _ : state)
    {
        fft.rfft_realtime (x, spectrum);
        fft.irfft_realtime (spectrum, back);
        benchmark::DoNotOptimize (back.memptr());
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_FFT_ForwardInverse)->Arg (4096)->Arg (8192);

// One channel's work per block at 44.1 kHz (N = 4096): analysis and filtering.
// range(0) = 0: the gains stay the same; 1: they change every block, so every
// block designs a filter, primes the second state and crossfades.
static void BM_OLA_Block (benchmark::State& state)
{
    measurePlans();
    const bool changing = state.range (0) != 0;
    KV_OLA_Filter filter;
    const int n = filter.init (44100, 44100, 4096, "minimum", 0.5);
    arma::vec freqs;
    filter.get_freqs (freqs);

    const arma::vec input = noise (static_cast<arma::uword> (n), 2);
    arma::vec mags (static_cast<arma::uword> (n / 2 + 1)), out (static_cast<arma::uword> (n));
    arma::Col<std::complex<double>> gains (freqs.n_elem);
    fillGains (gains, freqs, 0.0);

    // Settle: the first block designs without crossfade.
    filter.process_block_get_mags (input, &mags);
    filter.eq_block (gains, out);

    double phase = 0.0;
    for (auto _ : state)
    {
        if (changing)
        {
            state.PauseTiming();
            phase += 0.1;
            fillGains (gains, freqs, phase);
            state.ResumeTiming();
        }
        filter.process_block_get_mags (input, &mags);
        filter.eq_block (gains, out);
        benchmark::DoNotOptimize (out.memptr());
    }
    state.SetLabel (changing ? "gains change every block" : "steady gains");
}
BENCHMARK (BM_OLA_Block)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

// The oversampler's per-sample kernel: a 125-tap half-band filter reads 64
// products (62 taps padded by two zeros).
static void BM_FastConvolve62 (benchmark::State& state)
{
    alignas (16) double h[64] = {};
    alignas (16) double x[64 + 2];
    for (int i = 0; i < 62; ++i)
        h[i] = 1.0 / (i + 1);
    for (int i = 0; i < 66; ++i)
        x[i] = std::sin (i * 0.1);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (x);
        benchmark::DoNotOptimize (FirFilterBase<double, double>::fast_convolve (x + 1, h, 62));
    }
}
BENCHMARK (BM_FastConvolve62);
