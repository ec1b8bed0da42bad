#include "dsp/KV_OLA_Filter.h"
#include "support/AllocationCounter.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using Complex = std::complex<double>;
using Gains = arma::Col<Complex>;

using TestSignals::noise;

Gains constantGains (arma::uword bins, Complex value)
{
    return Gains (bins, arma::fill::value (value));
}

// A cut of the given depth centred on bin `centre`.
Gains bell (arma::uword bins, double centre, double depth)
{
    Gains g (bins);
    for (arma::uword k = 0; k < bins; ++k)
    {
        const double d = (static_cast<double> (k) - centre) / 6.0;
        g[k] = 1.0 - depth * std::exp (-d * d);
    }
    return g;
}

// Runs a stream block by block; gainsFor(block) gives each block's gains.
template <typename GainsFor>
std::vector<arma::vec> runStream (KV_OLA_Filter& filter, const arma::vec& input, GainsFor gainsFor)
{
    const arma::uword n = static_cast<arma::uword> (filter.block_size);
    std::vector<arma::vec> out;
    for (arma::uword start = 0; start + n <= input.n_elem; start += n)
    {
        arma::vec y;
        filter.process_block_get_mags (input.subvec (start, start + n - 1));
        filter.eq_block (gainsFor (static_cast<int> (start / n)), y);
        out.push_back (y);
    }
    return out;
}

KV_OLA_Filter makeFilter (int n, const std::string& mode = "minimum", double overlap = 0.5)
{
    KV_OLA_Filter f;
    f.init (48000, n, mode, overlap);
    return f;
}

double maxDiff (const arma::vec& a, const arma::vec& b)
{
    return arma::abs (a - b).max();
}
} // namespace

//==============================================================================
TEST (OlaFilterSetup, BlockSizeAndLatencyFollowTheSampleRate)
{
    // The block is the power of two nearest the rate's share of 4096 at 44.1
    // kHz, on a log scale: 16, 32 and 64 kHz round up (their latency is about
    // 128 ms, not the 85 to 93 ms of the rates of the 44.1 and 48 kHz families).
    // The latency is the whole block. The rates, blocks and latencies (in ms,
    // to a tenth) the README lists.
    const struct
    {
        int rate, n;
        double ms;
    } cases[] = { { 16000, 2048, 128.0 },   { 22050, 2048, 92.9 },   { 24000, 2048, 85.3 },   { 32000, 4096, 128.0 },
                  { 44100, 4096, 92.9 },    { 48000, 4096, 85.3 },   { 64000, 8192, 128.0 },  { 88200, 8192, 92.9 },
                  { 96000, 8192, 85.3 },    { 176400, 16384, 92.9 }, { 192000, 16384, 85.3 }, { 352800, 32768, 92.9 },
                  { 384000, 32768, 85.3 } };
    for (auto [rate, n, ms] : cases)
    {
        KV_OLA_Filter f;
        EXPECT_EQ (f.init (rate, 44100, 4096, "minimum", 0.5), n) << rate;
        EXPECT_EQ (f.block_size, n);
        EXPECT_EQ (f.get_latency_samples(), n) << rate;
        EXPECT_NEAR (1000.0 * f.get_latency_samples() / rate, ms, 0.05) << rate;
        EXPECT_EQ (KV_OLA_Filter::get_blocksize (rate, 44100, 4096), n) << rate;
        // What a host is told before preparing is what the set-up then gives.
        EXPECT_EQ (KV_OLA_Filter::latency_for (rate, 44100, 4096, "minimum"), f.get_latency_samples()) << rate;
        KV_OLA_Filter lin;
        lin.init (rate, 44100, 4096, "linear", 0.5);
        EXPECT_EQ (KV_OLA_Filter::latency_for (rate, 44100, 4096, "linear"), lin.get_latency_samples()) << rate;

        arma::vec freqs;
        f.get_freqs (freqs);
        ASSERT_EQ (freqs.n_elem, static_cast<arma::uword> (n / 2 + 1));
        EXPECT_NEAR (freqs[1], static_cast<double> (rate) / n, 1e-9);
        EXPECT_NEAR (freqs[static_cast<arma::uword> (n / 2)], rate / 2.0, 1e-6);
    }

    // Any other rate from 8 kHz up delays by 66 to 131 ms (to the nearest ms).
    for (int rate = 8000; rate <= 400000; ++rate)
    {
        const double ms = 1000.0 * KV_OLA_Filter::latency_for (rate, 44100, 4096, "minimum") / rate;
        if (ms < 65.5 || ms >= 131.5)
        {
            ADD_FAILURE() << rate << " Hz delays by " << ms << " ms";
            break;
        }
    }

    // At every rate, down to none, and in both modes the latency is a multiple
    // of 8 frames.
    for (int rate = 0; rate <= 400000; ++rate)
        for (const char* mode : { "minimum", "linear" })
            if (const int l = KV_OLA_Filter::latency_for (rate, 44100, 4096, mode); l % 8 != 0 || l < 32)
            {
                ADD_FAILURE() << rate << " Hz, " << mode << " phase: a latency of " << l;
                break;
            }

    KV_OLA_Filter linear;
    linear.init (44100, 44100, 4096, "linear", 0.5);
    EXPECT_EQ (linear.get_latency_samples(), 4096 + 2048);
    linear.init (96000, 44100, 4096, "linear", 0.5);
    EXPECT_EQ (linear.get_latency_samples(), 8192 + 4096);

    // An unknown mode keeps the latency it had (0 on a new filter).
    KV_OLA_Filter other;
    other.init (44100, 44100, 4096, "other", 0.5);
    EXPECT_EQ (other.get_latency_samples(), 0);
    linear.setPhaseMode ("other");
    EXPECT_EQ (linear.get_latency_samples(), 8192 + 4096);
    linear.setPhaseMode ("minimum");
    EXPECT_EQ (linear.get_latency_samples(), 8192);

    // Rates too low for the rule still give a block every transform can take.
    KV_OLA_Filter tiny;
    EXPECT_EQ (tiny.init (244, 44100, 4096, "minimum", 0.5), 32);
    EXPECT_EQ (tiny.init (50, 44100, 4096, "minimum", 0.5), 32);
    EXPECT_EQ (tiny.init (0, 44100, 4096, "minimum", 0.5), 32);
    EXPECT_EQ (KV_OLA_Filter::latency_for (0, 44100, 4096, "minimum"), tiny.get_latency_samples());
}

TEST (OlaFilterSetup, SizesFollowTheOverlap)
{
    struct Case
    {
        double overlap;
        int hop, chunks, conv;
    };
    const int n = 4096;
    for (const Case c : { Case { 0.5, n, 3, 2 * n }, Case { 0.74, n, 3, 2 * n }, Case { 0.75, n / 2, 5, 2 * n },
                          Case { 0.875, n / 4, 9, 2 * n }, Case { 0.95, n / 4, 9, 2 * n } })
    {
        auto f = makeFilter (n, "minimum", c.overlap);
        EXPECT_EQ (f.hop_size, c.hop) << c.overlap;
        EXPECT_EQ (f.history_chunks, c.chunks) << c.overlap;
        EXPECT_EQ (f.history_length, c.chunks * c.hop) << c.overlap;
        EXPECT_EQ (f.conv_fft_size, c.conv) << c.overlap;
        EXPECT_EQ (f.states[0].overlap_buffer.n_elem, static_cast<arma::uword> (n - 1 + c.hop));
        EXPECT_EQ (f.filter_fft.get_fft_size(), n);
        EXPECT_EQ (f.analysis_fft.get_fft_size(), n);
        EXPECT_EQ (f.end_taper.n_elem, 81u);
        EXPECT_EQ (f.active_state, 1);
    }
}

TEST (OlaFilterSetup, AModeSetAfterSetUpFiltersAsAFilterSetUpInIt)
{
    // The minimum-phase design keeps no vectors for the windowed response;
    // setting another mode later gives them to it.
    const int n = 256;
    const arma::uword bins = n / 2 + 1;
    const arma::vec input = noise (6 * n, 17);
    const auto gains = [&] (int b) { return bell (bins, 10.0 + 8.0 * b, 0.8); };
    EXPECT_TRUE (makeFilter (n).design_impulse.is_empty());

    for (const auto& [first, then] : { std::pair<std::string, std::string> { "minimum", "linear" }, { "linear", "minimum" } })
    {
        auto switched = makeFilter (n, first);
        switched.setPhaseMode (then);
        auto direct = makeFilter (n, then);
        const auto a = runStream (switched, input, gains), b = runStream (direct, input, gains);
        ASSERT_EQ (a.size(), b.size());
        for (size_t k = 0; k < a.size(); ++k)
            ASSERT_TRUE (arma::all (a[k] == b[k])) << first << " then " << then << ", block " << k;
        EXPECT_EQ (switched.design_impulse.is_empty(), then == "minimum");
    }
}

TEST (OlaFilterSetup, WindowsRampsAndTaper)
{
    const arma::vec periodic = KV_Window::get_hann_window (4, true);
    const arma::vec symmetric = KV_Window::get_hann_window (5, false);
    EXPECT_LT (maxDiff (periodic, arma::vec ({ 0.0, 0.5, 1.0, 0.5 })), 1e-15);
    EXPECT_LT (maxDiff (symmetric, arma::vec ({ 0.0, 0.5, 1.0, 0.5, 0.0 })), 1e-15);
    EXPECT_TRUE (KV_Window::get_hann_window (0, true).is_empty());
    EXPECT_EQ (KV_Window::get_hann_window (1, true)[0], 1.0);

    auto f = makeFilter (4096);
    EXPECT_EQ (f.fade_in_ramp[0], 0.0);
    EXPECT_EQ (f.fade_in_ramp[4095], 1.0);
    EXPECT_EQ (f.fade_out_ramp[4095], 0.0);
    EXPECT_NEAR (f.fade_in_ramp[2000] + f.fade_out_ramp[2000], 1.0, 1e-15);
    EXPECT_EQ (f.end_taper[0], 1.0);
    EXPECT_EQ (f.end_taper[80], 0.0);
    EXPECT_NEAR (f.end_taper[40], 0.5, 1e-15);
    EXPECT_NEAR (f.analysis_window_sum, 2048.0, 1e-9);

    EXPECT_TRUE (makeFilter (32).end_taper.is_empty());
    const auto f64 = makeFilter (64);
    ASSERT_EQ (f64.end_taper.n_elem, 1u);
    EXPECT_EQ (f64.end_taper[0], 0.0);
    EXPECT_EQ (makeFilter (8192).end_taper.n_elem, 163u);
}

//==============================================================================
struct StreamCase
{
    std::string mode;
    double overlap;
};

// What a test's name shows of its parameter (the struct's bytes, a pointer
// among them, otherwise).
[[maybe_unused]] static void PrintTo (const StreamCase& c, std::ostream* os)
{
    *os << c.mode << " " << c.overlap;
}

class OlaFilterStream : public testing::TestWithParam<StreamCase>
{
protected:
    static constexpr int n = 256;
    static constexpr arma::uword bins = n / 2 + 1;
    const arma::vec input = noise (12 * n, 11);
};

TEST_P (OlaFilterStream, UnityGainsPassOrDelayByHalfABlock)
{
    auto f = makeFilter (n, GetParam().mode, GetParam().overlap);
    const Gains unity = constantGains (bins, 1.0);
    const auto blocks = runStream (f, input, [&] (int) { return unity; });

    const int delay = GetParam().mode == "minimum" ? 0 : n / 2;
    double worst = 0.0;
    for (size_t b = 0; b < blocks.size(); ++b)
        for (int j = 0; j < n; ++j)
        {
            const int t = static_cast<int> (b) * n + j - delay;
            const double expected = t >= 0 ? input[static_cast<arma::uword> (t)] : 0.0;
            worst = std::max (worst, std::abs (blocks[b][static_cast<arma::uword> (j)] - expected));
        }
    // Only the single-precision rounding of the transforms remains.
    EXPECT_LT (worst, 2e-5);
}

TEST_P (OlaFilterStream, GainChangeCrossfadesOverOneBlockThenEqualsAPrimedFilter)
{
    const Gains before = bell (bins, 20.0, 0.8), after = bell (bins, 60.0, 0.9);
    const int changeAt = 5;

    auto f = makeFilter (n, GetParam().mode, GetParam().overlap);
    const auto out = runStream (f, input, [&] (int b) { return b < changeAt ? before : after; });

    // Filters that had one set of gains all along.
    auto fBefore = makeFilter (n, GetParam().mode, GetParam().overlap);
    auto fAfter = makeFilter (n, GetParam().mode, GetParam().overlap);
    const auto refBefore = runStream (fBefore, input, [&] (int) { return before; });
    const auto refAfter = runStream (fAfter, input, [&] (int) { return after; });

    for (int b = 0; b < changeAt; ++b)
        EXPECT_LT (maxDiff (out[size_t (b)], refBefore[size_t (b)]), 1e-12) << b;

    const arma::vec mixed = refAfter[changeAt] % f.fade_in_ramp + refBefore[changeAt] % f.fade_out_ramp;
    EXPECT_LT (maxDiff (out[changeAt], mixed), 1e-12);
    EXPECT_GT (maxDiff (refAfter[changeAt], refBefore[changeAt]), 0.05); // the fade is visible

    for (size_t b = changeAt + 1; b < out.size(); ++b)
        EXPECT_LT (maxDiff (out[b], refAfter[b]), 1e-12) << b;
    EXPECT_EQ (f.active_state, 0);
}

INSTANTIATE_TEST_SUITE_P (ModesAndOverlaps, OlaFilterStream,
                          testing::Values (StreamCase { "minimum", 0.5 }, StreamCase { "minimum", 0.75 },
                                           StreamCase { "minimum", 0.875 }, StreamCase { "linear", 0.5 },
                                           StreamCase { "linear", 0.75 }),
                          [] (const auto& info)
                          { return info.param.mode + "_" + std::to_string (static_cast<int> (info.param.overlap * 1000)); });

//==============================================================================
class OlaFilterDecisions : public testing::Test
{
protected:
    static constexpr int n = 128;
    static constexpr arma::uword bins = n / 2 + 1;
    KV_OLA_Filter f = makeFilter (n);
    const arma::vec block = noise (n, 12);
    arma::vec out;

    void step (const Gains& g)
    {
        f.process_block_get_mags (block);
        f.eq_block (g, out);
    }
};

TEST_F (OlaFilterDecisions, OnlyAChangeAboveTheThresholdSwitchesStates)
{
    const Gains base = bell (bins, 10.0, 0.5);
    step (base);
    EXPECT_EQ (f.active_state, 1); // the first design after init: no switch
    EXPECT_FALSE (f.last_gains_empty);

    Gains nudged = base;
    nudged[7] += Complex (0.0, 0.9e-9);
    step (nudged);
    EXPECT_EQ (f.active_state, 1);
    EXPECT_EQ (f.last_gains[7], base[7]); // nothing was designed

    nudged[7] = base[7] + Complex (2e-9, 0.0);
    step (nudged);
    EXPECT_EQ (f.active_state, 0);
    EXPECT_EQ (f.last_gains[7], nudged[7]);

    // A different number of bins counts as a change.
    step (Gains (nudged.head (bins - 1)));
    EXPECT_EQ (f.active_state, 1);

    // NaN never compares equal: every block switches and crossfades.
    Gains withNaN = base;
    withNaN[3] = Complex (std::numeric_limits<double>::quiet_NaN(), 0.0);
    step (withNaN);
    const int afterFirstNaN = f.active_state;
    step (withNaN);
    EXPECT_NE (f.active_state, afterFirstNaN);

    // Infinity equal to itself is no change; against a finite value it is.
    Gains withInf = base;
    withInf[3] = Complex (std::numeric_limits<double>::infinity(), 0.0);
    step (withInf);
    const int afterInf = f.active_state;
    step (withInf);
    EXPECT_EQ (f.active_state, afterInf);
    step (base);
    EXPECT_NE (f.active_state, afterInf);
}

TEST_F (OlaFilterDecisions, SilentFilterIsRedesignedInPlace)
{
    step (constantGains (bins, 0.0));
    EXPECT_EQ (arma::abs (out).max(), 0.0);
    step (constantGains (bins, 0.0));
    EXPECT_EQ (f.active_state, 1);

    // From silence there is nothing to fade from: the new filter sounds at
    // once, in the same state.
    step (constantGains (bins, 1.0));
    EXPECT_EQ (f.active_state, 1);
    EXPECT_LT (maxDiff (out, block), 2e-5);
}

TEST_F (OlaFilterDecisions, FlushClearsTheSignalAndTheNextDesignDoesNotFade)
{
    const Gains a = bell (bins, 10.0, 0.5), b = bell (bins, 30.0, 0.7);
    step (a);
    step (b);
    EXPECT_EQ (f.active_state, 0);

    f.flush();
    EXPECT_EQ (f.active_state, 1);
    EXPECT_TRUE (f.last_gains_empty);
    EXPECT_EQ (f.history_write_pos, 0);
    EXPECT_EQ (arma::abs (f.history).max(), 0.0);
    EXPECT_GT (arma::abs (f.states[0].filter_spectrum).max(), 0.0); // designs are kept

    // From here the filter behaves like a new one.
    auto fresh = makeFilter (n);
    arma::vec expected;
    for (const Gains* g : { &a, &a, &b })
    {
        step (*g);
        fresh.process_block_get_mags (block);
        fresh.eq_block (*g, expected);
        EXPECT_LT (maxDiff (out, expected), 1e-12);
    }
}

TEST_F (OlaFilterDecisions, SingleArgumentEqBlockKeepsTheCurrentFilter)
{
    // Right after init the filter spectrum is all zero: silence.
    f.process_block_get_mags (block);
    f.eq_block (out);
    EXPECT_EQ (arma::abs (out).max(), 0.0);

    auto twin = makeFilter (n);
    const Gains g = bell (bins, 10.0, 0.5);
    arma::vec expected;
    for (int i = 0; i < 3; ++i)
    {
        twin.process_block_get_mags (block);
        twin.eq_block (g, expected);
        f.process_block_get_mags (block);
        if (i == 0)
        {
            f.eq_block (g, out);
        }
        else
        {
            f.eq_block (out);
            EXPECT_LT (maxDiff (out, expected), 1e-12);
        }
    }
}

//==============================================================================
// The block in steps: what eq_block gives, with the early rows given directly.
TEST (OlaFilterSteps, StepsGiveWhatOneCallGivesAndEarlyRowsMatchTheTransforms)
{
    const int n = 256;
    const arma::uword bins = n / 2 + 1;
    const arma::vec input = noise (12 * n, 21);
    const Gains a = bell (bins, 20.0, 0.8), b = bell (bins, 60.0, 0.9);
    Gains withNaN = a;
    withNaN[4] = Complex (std::numeric_limits<double>::quiet_NaN(), 0.0);
    // Per block: the gains, and whether a flush comes first. In order: a design
    // in place, keep, crossfade, keep, crossfade back, a flush and a design in
    // place, crossfade, NaN gains (a crossfade whose taps are no numbers), and
    // back to numbers.
    const std::vector<std::pair<const Gains*, bool>> plan = { { &a, false }, { &a, false }, { &b, false },
                                                             { &b, false }, { &a, false }, { &b, true },
                                                             { &a, false }, { &withNaN, false }, { &a, false },
                                                             { &b, false } };

    auto whole = makeFilter (n), steps = makeFilter (n);
    for (size_t k = 0; k < plan.size(); ++k)
    {
        SCOPED_TRACE (k);
        const arma::vec block = input.subvec (k * n, (k + 1) * n - 1);
        if (plan[k].second)
        {
            whole.flush();
            steps.flush();
        }
        arma::vec expected, out;
        whole.process_block_get_mags (block);
        whole.eq_block (*plan[k].first, expected);

        steps.process_block_get_mags (block);
        std::vector<double> early { steps.eq_block_begin (*plan[k].first) };
        EXPECT_TRUE (steps.has_pending_block());
        steps.eq_block_prepare();
        for (int r = 1; r < 16; ++r)
            early.push_back (steps.eq_block_sample (r));
        steps.eq_block_finish (out);
        EXPECT_FALSE (steps.has_pending_block());

        // The transforms run the same way: the same samples, bit for bit.
        ASSERT_EQ (out.n_elem, expected.n_elem);
        for (arma::uword j = 0; j < out.n_elem; ++j)
            ASSERT_TRUE (out[j] == expected[j] || (std::isnan (out[j]) && std::isnan (expected[j]))) << j;
        // The direct rows agree with them to the transforms' rounding, NaN where they are NaN.
        for (size_t r = 0; r < early.size(); ++r)
        {
            if (std::isnan (expected[r]))
                EXPECT_TRUE (std::isnan (early[r])) << r;
            else
                EXPECT_NEAR (early[r], expected[r], 1e-5) << r;
        }
    }

    // Anything else on the filter finishes a pending block first, its output
    // unheard: the next blocks come out as from a filter that ran it whole.
    const arma::vec block = input.subvec (10 * n, 11 * n - 1);
    for (int call = 0; call < 3; ++call)
    {
        SCOPED_TRACE (call);
        auto twin = whole;
        auto pendingOne = whole;
        arma::vec expected, out;
        twin.process_block_get_mags (block);
        twin.eq_block (b, expected);
        pendingOne.process_block_get_mags (block);
        pendingOne.eq_block_begin (b);
        if (call == 0)
        {
            twin.process_block_get_mags (block);
            pendingOne.process_block_get_mags (block);
        }
        else if (call == 1)
        {
            twin.flush();
            pendingOne.flush();
            twin.process_block_get_mags (block);
            pendingOne.process_block_get_mags (block);
        }
        // call 2: straight to the next filtering (of a block of zeros).
        twin.eq_block (a, expected);
        pendingOne.eq_block (a, out);
        EXPECT_LT (maxDiff (out, expected), 1e-12);
    }
}

TEST (OlaFilterSteps, PrimingFromKeptSpectraEqualsPrimingFromTheHistory)
{
    // The crossfade primes the new filter with the block before, whose chunk
    // spectra were kept when it was filtered. Without them (a block the filter
    // stored but never filtered, or forgotten here on purpose) the priming
    // transforms the history again: the same numbers.
    for (const double overlap : { 0.5, 0.75, 0.875 })
    {
        SCOPED_TRACE (overlap);
        const int n = 256;
        const arma::uword bins = n / 2 + 1;
        const arma::vec input = noise (4 * n, 22);
        auto kept = makeFilter (n, "minimum", overlap), recomputed = makeFilter (n, "minimum", overlap);
        arma::vec a, b;
        for (int k = 0; k < 4; ++k)
        {
            const arma::vec block = input.subvec (static_cast<arma::uword> (k * n), static_cast<arma::uword> ((k + 1) * n - 1));
            const Gains g = bell (bins, 10.0 + 15.0 * k, 0.7);
            kept.process_block_get_mags (block);
            kept.eq_block (g, a);
            recomputed.process_block_get_mags (block);
            recomputed.previous_chunk_spectra_block = 0;
            recomputed.eq_block (g, b);
            ASSERT_EQ (a.n_elem, b.n_elem);
            EXPECT_TRUE (arma::all (a == b)) << k;
        }
    }
}

TEST (OlaFilterSteps, MinimumPhaseDesignMatchesItsDefinition)
{
    // The taps come from the magnitudes of the windowed, centred zero-phase
    // response, computed from the gains directly. Here the definition itself
    // in double precision: inverse transform, centring, window, cepstral
    // design, end taper.
    const int n = 512;
    const arma::uword bins = n / 2 + 1;
    const Gains shapes[] = { bell (bins, 40.0, 0.9), bell (bins, 3.0, 0.5), constantGains (bins, Complex (0.5, 0.0)) };
    for (const auto& g : shapes)
    {
        auto f = makeFilter (n);
        f.process_block_get_mags (noise (n, 23));
        arma::vec out;
        f.eq_block (g, out);
        const arma::vec& taps = f.states[f.active_state].taps;

        KV_FFT reference;
        reference.init (n, true, FFT_Precision::Double);
        arma::vec impulse (n), windowed (n), minimum (n), scratch (n);
        reference.irfft_realtime (g, impulse);
        KV_FFT::ifftshift (impulse);
        windowed = impulse % f.design_window;
        reference.minimum_phase_realtime (windowed, minimum, scratch, -1, false);
        const arma::uword L = f.end_taper.n_elem;
        minimum.tail (L) %= f.end_taper;

        EXPECT_LT (arma::abs (taps - minimum).max(), 2e-5 * arma::abs (minimum).max());
    }
}

//==============================================================================
TEST (OlaFilterAnalysis, MagnitudesOfASineAndNoSideEffects)
{
    const int n = 1024;
    auto f = makeFilter (n);
    auto twin = makeFilter (n);

    // A sine of amplitude 1 on bin 40: the Hann window keeps half of it.
    arma::vec sine (n);
    for (int j = 0; j < n; ++j)
        sine[static_cast<arma::uword> (j)] = std::sin (2.0 * M_PI * 40.0 * j / n);
    arma::vec mags, sideMags;
    f.process_block_get_mags (sine, &mags);
    ASSERT_EQ (mags.n_elem, static_cast<arma::uword> (n / 2 + 1));
    EXPECT_NEAR (mags[40], 0.5, 1e-6);
    EXPECT_NEAR (mags[39], 0.25, 1e-6);
    EXPECT_LT (mags[45], 1e-6);

    Gains spectrum;
    f.get_complex_spectrum (sine, spectrum);
    EXPECT_NEAR (std::abs (spectrum[40]), 0.5, 1e-6);

    // The sidechain analysis leaves the stored block, the history and the
    // filtering alone.
    const arma::vec side = noise (n, 13);
    const Gains g = bell (n / 2 + 1, 40.0, 0.6);
    twin.process_block_get_mags (sine);
    for (int b = 0; b < 3; ++b)
    {
        f.get_mags (side, sideMags);
        arma::vec y1, y2;
        f.eq_block (g, y1);
        twin.eq_block (g, y2);
        EXPECT_EQ (maxDiff (y1, y2), 0.0);
        f.process_block_get_mags (sine);
        twin.process_block_get_mags (sine);
    }
    EXPECT_EQ (sideMags.n_elem, mags.n_elem);
    EXPECT_TRUE (arma::all (f.history == twin.history));
}

TEST (OlaFilterLifecycle, CopiesRunIndependently)
{
    const int n = 128;
    auto f = makeFilter (n);
    const arma::vec input = noise (8 * n, 14);
    const Gains a = bell (n / 2 + 1, 10.0, 0.5), b = bell (n / 2 + 1, 30.0, 0.5);
    runStream (f, input.head (3 * n), [&] (int) { return a; });

    KV_OLA_Filter copy (f);
    EXPECT_NE (copy.conv_fft.backend.get(), f.conv_fft.backend.get());
    const arma::vec rest = input.tail (5 * n);
    const auto fromOriginal = runStream (f, rest, [&] (int i) { return i < 2 ? a : b; });
    const auto fromCopy = runStream (copy, rest, [&] (int i) { return i < 2 ? a : b; });
    for (size_t i = 0; i < fromCopy.size(); ++i)
        EXPECT_EQ (maxDiff (fromCopy[i], fromOriginal[i]), 0.0) << i;
}

TEST (OlaFilterLifecycle, DiagnosticsDescribeTheSetup)
{
    KV_OLA_Filter f;
    f.init (44100, 44100, 4096, "minimum", 0.5);
    testing::internal::CaptureStdout();
    f.print_info();
    f.print_realtime_info();
    const std::string text = testing::internal::GetCapturedStdout();
    for (const char* expected : { "--- OLA Filter Info (REALTIME-OPTIMIZED) ---", "Block Size:       4096",
                                  "Overlap:          50.00%", "Analysis FFT:     4096 (spectrum display)",
                                  "Latency:          4096 samples (92.88 ms)", "Mode:             minimum",
                                  "Realtime-Safe:    YES (zero runtime allocations)", "=== REALTIME PERFORMANCE INFO ===",
                                  "  Overlap buffer size: 8191 samples" })
        EXPECT_NE (text.find (expected), std::string::npos) << expected;
}

TEST (OlaFilterLifecycle, CallsOutsideTheContractAreSafe)
{
    // Before init there is nothing to filter.
    KV_OLA_Filter blank;
    arma::vec out (4, arma::fill::ones), mags;
    blank.process_block_get_mags (arma::vec (64, arma::fill::ones), &mags);
    blank.eq_block (constantGains (33, 1.0), out);
    EXPECT_TRUE (out.is_empty());

    // A block size that is no power of two is rounded up to one.
    KV_OLA_Filter odd;
    odd.init (48000, 100, "minimum", 0.5);
    EXPECT_EQ (odd.block_size, 128);
    EXPECT_EQ (odd.get_latency_samples(), 128);

    // A short block is zero-padded, gains of the wrong length are read as far
    // as they go.
    auto f = makeFilter (64);
    const arma::vec shortBlock = noise (40, 16);
    f.process_block_get_mags (shortBlock);
    f.eq_block (constantGains (20, 1.0), out);
    ASSERT_EQ (out.n_elem, 64u);
    EXPECT_TRUE (out.is_finite());
}

//==============================================================================
TEST (OlaFilterRealtime, PerBlockCallsAllocateNothing)
{
    KV_OLA_Filter f;
    const int n = f.init (44100, 44100, 4096, "minimum", 0.5);
    const arma::uword bins = static_cast<arma::uword> (n / 2 + 1);
    const arma::vec block = noise (static_cast<arma::uword> (n), 15);
    arma::vec mags (bins), sideMags (bins), out (static_cast<arma::uword> (n));
    Gains a = bell (bins, 100.0, 0.5), b = bell (bins, 300.0, 0.5);
    Gains withNaN = a;
    withNaN[5] = Complex (std::numeric_limits<double>::quiet_NaN(), 0.0);
    // The first design after init fills last_gains once.
    f.process_block_get_mags (block, &mags);
    f.eq_block (a, out);

    ScopedAllocationCounter counter;
    for (const Gains* g : { &a, &a, &b, &a, &withNaN, &withNaN, &a })
    {
        f.process_block_get_mags (block, &mags);
        f.get_mags (block, sideMags);
        f.eq_block (*g, out);
    }
    f.flush();
    f.process_block_get_mags (block, &mags);
    f.eq_block (b, out); // the first design after a flush
    f.process_block_get_mags (block);
    f.eq_block (out);
    // The block in steps, and a pending block finished by what comes next.
    for (const Gains* g : { &a, &b, &a })
    {
        f.process_block_get_mags (block, &mags);
        f.eq_block_begin (*g);
        for (int r = 1; r < 64; ++r)
            f.eq_block_sample (r);
        f.eq_block_finish (out);
    }
    f.process_block_get_mags (block, &mags);
    f.eq_block_begin (b);
    f.process_block_get_mags (block, &mags);
    f.eq_block_begin (a);
    f.flush();
    EXPECT_EQ (counter.count(), 0u);
}
