#include "dsp/KV_FFT.h"
#include "dsp/KV_OLA_Filter.h"
#include "dsp/KV_VectorMath.h"
#include "dsp/vfilters.h"

#include "support/Signals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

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

// log, exp and the complex exp over a half spectrum of a 4096-point transform
// (2049 values, the length the engine's analysis and filter design use), on
// each instruction set the processor has; arguments of the ranges the engine
// gives them. Times per call; items are values.
static void BM_VectorMath (benchmark::State& state)
{
    using kv_vector_math::InstructionSet;
    const auto function = state.range (0);
    const auto set = static_cast<InstructionSet> (state.range (1));
    const auto previous = kv_vector_math::selectedInstructionSet();
    if (! kv_vector_math::selectInstructionSet (set))
    {
        state.SkipWithError ("instruction set not supported by this processor");
        return;
    }

    constexpr std::size_t n = 2049;
    std::mt19937_64 rng (1);
    // Phases of a minimum-phase response lie within a few radians.
    std::uniform_real_distribution<double> level (-12.0, 2.0), phase (-3.0, 3.0);
    std::vector<double> magnitudes (n), exponents (n), out (n);
    std::vector<std::complex<double>> z (n), w (n);
    for (std::size_t i = 0; i < n; ++i)
    {
        magnitudes[i] = std::pow (10.0, level (rng));
        exponents[i] = -0.1 * std::abs (level (rng));
        z[i] = { level (rng), phase (rng) };
    }

    for (auto _ : state)
    {
        if (function == 0)
            kv_vector_math::log (magnitudes.data(), out.data(), n);
        else if (function == 1)
            kv_vector_math::exp (exponents.data(), out.data(), n);
        else
            kv_vector_math::cexp (z.data(), w.data(), n);
        benchmark::DoNotOptimize (out.data());
        benchmark::DoNotOptimize (w.data());
        benchmark::ClobberMemory();
    }
    kv_vector_math::selectInstructionSet (previous);

    const char* functions[] = { "log", "exp", "cexp" };
    const char* sets[] = { "SSE2", "AVX2", "AVX-512" };
    state.SetLabel (std::string (functions[function]) + ", " + sets[state.range (1)]);
    state.SetItemsProcessed (state.iterations() * static_cast<int64_t> (n));
}
BENCHMARK (BM_VectorMath)->ArgsProduct ({ { 0, 1, 2 }, { 0, 1, 2 } });
