/*
 * Tests KV_FFT, its minimum-phase routines and the PFFFTBase wrapper beneath it. Results are held
 * against a slow DFT written from the definition, against known signals and against a second
 * transform, in single and double precision. Other tests cover lifecycle, threads, shared plans
 * and the promise that running transforms does not allocate. Output vectors are often prefilled
 * with a marker such as 7 or 9, so that an element the call left alone can be told from one it
 * wrote. Estimated and measured plans are shared by the process, so the test that depends on them
 * resets them first.
 */
#include "dsp/KV_FFT.h"
#include "support/AllocationCounter.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <fftw3.h>

#include <cmath>
#include <complex>
#include <random>
#include <thread>
#include <type_traits>
#include <vector>

namespace
{
using Complex = std::complex<double>;
using ComplexVec = arma::Col<Complex>;

// The half spectrum by the definition, in long double.
ComplexVec naiveHalfSpectrum (const arma::vec& x, arma::uword n)
{
    // Gives bins 0 to n/2. Input shorter than n counts as zero-padded, and samples beyond n are
    // ignored, which is the contract rfft_realtime() is tested for.
    ComplexVec out (n / 2 + 1);
    for (arma::uword k = 0; k <= n / 2; ++k)
    {
        long double re = 0, im = 0;
        for (arma::uword j = 0; j < std::min<arma::uword> (n, x.n_elem); ++j)
        {
            // Taking j * k modulo n first keeps the angle within one turn, where cos and sin lose
            // least. For n = 64, j = 63 and k = 32 the product 2016 leaves 32, so the phase is
            // exactly half a turn.
            const long double phase = -2.0L * 3.141592653589793238462643383279L * (long double) (j * k % n) / n;
            re += x[j] * std::cos (phase);
            im += x[j] * std::sin (phase);
        }
        out[k] = Complex ((double) re, (double) im);
    }
    return out;
}

// Compares only the bins both vectors have, so a difference in length goes unnoticed and must be
// checked separately.
double maxError (const ComplexVec& a, const ComplexVec& b)
{
    double e = 0;
    for (arma::uword k = 0; k < std::min (a.n_elem, b.n_elem); ++k)
        e = std::max (e, std::abs (a[k] - b[k]));
    return e;
}

KV_FFT makeFft (int n, FFT_Precision precision = FFT_Precision::Float, bool minimumPhase = true)
{
    KV_FFT fft;
    fft.init (n, minimumPhase, precision);
    return fft;
}

// Magnitude of each bin of a block, through an independent double-precision FFT.
arma::vec magnitudes (const arma::vec& x, int n)
{
    // Set up without minimum phase, as only the forward transform is used. Double precision keeps
    // the measuring error well below that of the single-precision results being judged.
    auto fft = makeFft (n, FFT_Precision::Double, false);
    ComplexVec s (static_cast<arma::uword> (n / 2 + 1));
    fft.rfft_realtime (x, s);
    return arma::abs (s);
}
} // namespace

TEST (FftHelpers, NextPowerOf2AndValidSizes)
{
    // Sizes below 32, negative ones included, are raised to 32. An exact power stays as it is, and
    // one more goes to the next: 4096 stays, 4097 gives 8192.
    const std::pair<int, int> cases[] = { { -5, 32 }, { 0, 32 }, { 1, 32 }, { 2, 32 }, { 32, 32 },
                                          { 33, 64 }, { 1000, 1024 }, { 4096, 4096 }, { 4097, 8192 } };
    for (auto [n, expected] : cases)
        EXPECT_EQ (KV_FFT::next_power_of_2 (n), expected) << n;

    // 16 is a power of two but below the minimum, and 48 is above it but no power of two.
    EXPECT_FALSE (KV_FFT::is_valid_fft_size (16));
    EXPECT_FALSE (KV_FFT::is_valid_fft_size (48));
    EXPECT_TRUE (KV_FFT::is_valid_fft_size (32));
    EXPECT_TRUE (KV_FFT::is_valid_fft_size (4096));
}

TEST (FftHelpers, RfftfreqGivesBinFrequencies)
{
    // Bin k lies at k / (n * d). With n = 8 and a spacing of 0.5 the step is 1 / 4, so the five
    // bins run from 0 to 1.
    const arma::vec f = KV_FFT::rfftfreq (8, 0.5);
    ASSERT_EQ (f.n_elem, 5u);
    const double expected[] = { 0.0, 0.25, 0.5, 0.75, 1.0 };
    for (arma::uword k = 0; k < 5; ++k)
        EXPECT_DOUBLE_EQ (f[k], expected[k]);

    // One sample still has its DC bin, 1 / 2 + 1 = 1 in integer arithmetic.
    const arma::vec one = KV_FFT::rfftfreq (1, 0.01);
    ASSERT_EQ (one.n_elem, 1u);
    EXPECT_EQ (one[0], 0.0);

    const arma::vec hz = KV_FFT::rfftfreq (4096, 1.0 / 48000.0);
    EXPECT_NEAR (hz[2048], 24000.0, 1e-9);
}

TEST (FftHelpers, IfftshiftRotatesByHalf)
{
    // An odd length shows the direction: rotating left by 5 / 2 = 2 puts the 2 first, whereas the
    // forward shift would put the 3 first. For even lengths the two are the same.
    arma::vec odd = { 0, 1, 2, 3, 4 };
    KV_FFT::ifftshift (odd);
    EXPECT_TRUE (arma::all (odd == arma::vec ({ 2, 3, 4, 0, 1 })));

    arma::Col<float> even = { 0, 1, 2, 3 };
    KV_FFT::ifftshift (even);
    EXPECT_TRUE (arma::all (even == arma::Col<float> ({ 2, 3, 0, 1 })));

    ComplexVec single = { Complex (1, 2) };
    KV_FFT::ifftshift (single);
    EXPECT_EQ (single[0], Complex (1, 2));
    arma::vec empty;
    KV_FFT::ifftshift (empty);
    EXPECT_TRUE (empty.is_empty());
}

TEST (FftLifecycle, SizesBeforeAndAfterInit)
{
    KV_FFT fft;
    // The size is 0 before init, and 0 / 2 + 1 gives one bin.
    EXPECT_EQ (fft.get_rfft_output_size(), 1);
    EXPECT_EQ (fft.get_fft_size(), 0);
    EXPECT_FALSE (fft.initialized);

    fft.init (4096, true, FFT_Precision::Float);
    EXPECT_EQ (fft.get_rfft_output_size(), 2049);
    EXPECT_EQ (fft.get_fft_size(), 4096);
    EXPECT_EQ (fft.spectrum.n_elem, 2049u);
    EXPECT_EQ (fft.cepstrum.n_elem, 4096u);

    // Without minimum phase none of its work vectors are kept (a filter holds
    // several such transforms), and the transforms still run.
    fft.init (64, false, FFT_Precision::Float);
    // The same object is initialised a second time, so the vectors sized for 4096 above must have
    // been released and not just left unused.
    EXPECT_EQ (fft.get_fft_size(), 64);
    for (const auto* v : { &fft.time_in, &fft.time_out, &fft.cepstrum, &fft.folded_cepstrum, &fft.log_magnitude })
        EXPECT_TRUE (v->is_empty());
    for (const auto* v : { &fft.spectrum, &fft.log_spectrum, &fft.folded_spectrum, &fft.min_phase_spectrum })
        EXPECT_TRUE (v->is_empty());
    arma::cx_vec out (33);
    fft.rfft_realtime (arma::vec (64, arma::fill::ones), out);
    EXPECT_NEAR (out[0].real(), 64.0, 1e-4);
}

//==============================================================================
class FftPrecisionTest : public testing::TestWithParam<FFT_Precision>
{
protected:
    // The scale stands for the size of the values compared. A scale of 10 allows 2e-5 in single
    // precision and 1e-11 in double.
    double tolerance (double scale) const { return GetParam() == FFT_Precision::Float ? 2e-6 * scale : 1e-12 * scale; }
};

TEST_P (FftPrecisionTest, ImpulseAndConstant)
{
    const int n = 4096;
    auto fft = makeFft (n, GetParam());
    ComplexVec out (n / 2 + 1);

    // An impulse at sample 0 has phase 0 in every bin, so each bin is 1 with nothing to round.
    // That is why the comparison can be exact.
    arma::vec impulse (n, arma::fill::zeros);
    impulse[0] = 1.0;
    fft.rfft_realtime (impulse, out);
    for (const auto& bin : out)
        ASSERT_EQ (bin, Complex (1.0, 0.0));

    // All the energy falls into DC, which is the plain sum 4096 and exact even in single
    // precision. In the other bins the samples cancel to rounding noise.
    const arma::vec ones (n, arma::fill::ones);
    fft.rfft_realtime (ones, out);
    EXPECT_EQ (out[0], Complex (n, 0.0));
    for (arma::uword k = 1; k < out.n_elem; ++k)
        ASSERT_LT (std::abs (out[k]), tolerance (1.0)) << k;
}

TEST_P (FftPrecisionTest, MatchesTheDefinitionInBothDirections)
{
    // A reference DFT catches any slip in the packing of DC, Nyquist and the
    // interleaved bins, the sign convention and the inverse scaling.
    const int n = 64;
    auto fft = makeFft (n, GetParam());
    const arma::vec x = TestSignals::noise (n, 1);

    ComplexVec spectrum (n / 2 + 1);
    fft.rfft_realtime (x, spectrum);
    EXPECT_LT (maxError (spectrum, naiveHalfSpectrum (x, n)), tolerance (10.0));
    // For real input these two bins have no imaginary part. They must be written as exact zeros,
    // since a half spectrum packs both real values into one pair.
    EXPECT_EQ (spectrum[0].imag(), 0.0);
    EXPECT_EQ (spectrum[n / 2].imag(), 0.0);

    arma::vec back (n);
    fft.irfft_realtime (spectrum, back);
    // The samples come back without any factor, so the inverse carries the whole division by N.
    EXPECT_LT (arma::abs (back - x).max(), tolerance (1.0));
}

TEST_P (FftPrecisionTest, RoundTripAtEverySizeInUse)
{
    // The work vectors are made anew for each size, as the transforms do not resize what they are
    // given.
    for (int n : { 32, 4096, 8192 })
    {
        auto fft = makeFft (n, GetParam());
        const arma::vec x = TestSignals::noise (static_cast<arma::uword> (n), 2);
        ComplexVec s (static_cast<arma::uword> (n / 2 + 1));
        arma::vec back (static_cast<arma::uword> (n));
        fft.rfft_realtime (x, s);
        fft.irfft_realtime (s, back);
        EXPECT_LT (arma::abs (back - x).max(), tolerance (1.0)) << n;
    }
}

// What a test's name shows of its parameter (the enum's bytes otherwise).
[[maybe_unused]] static void PrintTo (FFT_Precision p, std::ostream* os) { *os << (p == FFT_Precision::Float ? "Float" : "Double"); }

// The generator gives each instance a readable suffix, Float or Double. GoogleTest accepts only
// letters, digits and underscores in it.
INSTANTIATE_TEST_SUITE_P (BothBackends, FftPrecisionTest, testing::Values (FFT_Precision::Float, FFT_Precision::Double),
                          [] (const auto& info) { return info.param == FFT_Precision::Float ? "Float" : "Double"; });

TEST (FftTransforms, FloatPathRoundsInputAndDoublePathDoesNot)
{
    const int n = 32;
    arma::vec x (n, arma::fill::zeros);
    // Near 1 a float steps by about 1.2e-7, so the extra 1e-12 is lost in the conversion. A double
    // steps by about 2.2e-16 there and keeps it.
    x[0] = 1.0 + 1e-12;
    ComplexVec out (n / 2 + 1);

    makeFft (n, FFT_Precision::Float).rfft_realtime (x, out);
    EXPECT_EQ (out[0].real(), 1.0);
    makeFft (n, FFT_Precision::Double).rfft_realtime (x, out);
    EXPECT_EQ (out[0].real(), 1.0 + 1e-12);

    // Any non-zero precision value selects double.
    KV_FFT odd;
    odd.init (n, false, static_cast<FFT_Precision> (7));
    odd.rfft_realtime (x, out);
    EXPECT_EQ (out[0].real(), 1.0 + 1e-12);
}

TEST (FftTransforms, InputIsPaddedOrCut)
{
    const int n = 32;
    auto fft = makeFft (n, FFT_Precision::Double);
    const arma::vec x = TestSignals::noise (48, 3);
    ComplexVec fromLong (n / 2 + 1), fromHead (n / 2 + 1), fromShort (n / 2 + 1);

    fft.rfft_realtime (x, fromLong);
    fft.rfft_realtime (arma::vec (x.head (n)), fromHead);
    // Exactly zero, because both calls must see the same 32 samples and run the same arithmetic.
    // Samples 32 to 47 may not leak in.
    EXPECT_EQ (maxError (fromLong, fromHead), 0.0);

    arma::vec padded (n, arma::fill::zeros);
    padded.head (10) = x.head (10);
    // The call before filled the whole input buffer. The result matches the padded reference only
    // if samples 10 to 31 are cleared again and not left over from it.
    fft.rfft_realtime (arma::vec (x.head (10)), fromShort);
    EXPECT_LT (maxError (fromShort, naiveHalfSpectrum (padded, n)), 1e-12);
}

TEST (FftTransforms, InverseUsesNyquistOnlyFromAFullHalfSpectrum)
{
    const int n = 32;
    auto fft = makeFft (n, FFT_Precision::Double);
    arma::vec out (n);

    // Only the Nyquist bin: (-1)^j / N when all 17 bins are given.
    ComplexVec full (n / 2 + 1, arma::fill::zeros);
    full[n / 2] = Complex (1.0, 5.0); // the imaginary part is ignored
    // With DC zero, the only term is the alternating one divided by N, so the samples are +1/32
    // and -1/32 in turn.
    fft.irfft_realtime (full, out);
    for (int j = 0; j < n; ++j)
        ASSERT_NEAR (out[j], (j % 2 == 0 ? 1.0 : -1.0) / n, 1e-15);

    // More bins than N/2+1: the Nyquist term is dropped.
    ComplexVec longer (n / 2 + 3, arma::fill::zeros);
    // Same Nyquist position as before, but in a vector of 19 bins instead of 17. Every other bin
    // is zero, so any output at all would come from that term.
    longer[n / 2] = 1.0;
    fft.irfft_realtime (longer, out);
    EXPECT_EQ (arma::abs (out).max(), 0.0);

    // Fewer bins: the missing ones count as zero. DC only, with an ignored
    // imaginary part, gives a constant.
    ComplexVec dcOnly = { Complex (2.0 * n, 3.0) };
    // DC of 2 * 32 = 64 divided by N = 32 gives 2 in every sample.
    fft.irfft_realtime (dcOnly, out);
    EXPECT_LT (arma::abs (out - 2.0).max(), 1e-15);
}

TEST (FftTransforms, OutputsAreNeverResized)
{
    const int n = 32;
    auto fft = makeFft (n);
    // Three bins longer than the 17 needed. The marker shows whether the call writes past the last
    // one.
    ComplexVec out (n / 2 + 4, arma::fill::value (Complex (7.0, 7.0)));
    arma::vec impulse (n, arma::fill::zeros);
    impulse[0] = 1.0;
    fft.rfft_realtime (impulse, out);
    EXPECT_EQ (out.n_elem, static_cast<arma::uword> (n / 2 + 4));
    EXPECT_EQ (out[n / 2], Complex (1.0, 0.0));
    EXPECT_EQ (out[n / 2 + 1], Complex (7.0, 7.0));

    // A vector that is too short stops the call before anything is written.
    ComplexVec tooShort (n / 2, arma::fill::value (Complex (7.0, 7.0)));
    // 16 bins are one short of n / 2 + 1. The marker in the first bin shows that the length is
    // checked before the copy starts, not when the end is reached.
    EXPECT_THROW (fft.rfft_realtime (impulse, tooShort), std::exception);
    EXPECT_EQ (tooShort[0], Complex (7.0, 7.0));
}

TEST (FftTransforms, SizesOutsideTheContractAreSafe)
{
    const arma::vec x (64, arma::fill::ones);

    // No init: the transforms leave the output alone.
    KV_FFT none;
    ComplexVec out (33, arma::fill::value (Complex (3.0, 3.0)));
    none.rfft_realtime (x, out);
    EXPECT_EQ (out[0], Complex (3.0, 3.0));

    // A length the transform cannot take gives zeros; a negative one counts as 0.
    KV_FFT odd;
    odd.init (48, true, FFT_Precision::Float);
    // init() keeps the requested length even though no transform is available for it, so the
    // output is still 48 / 2 + 1 = 25 bins, all zeroed. Bin 25 lies outside and keeps its marker.
    EXPECT_EQ (odd.get_fft_size(), 48);
    odd.rfft_realtime (x, out);
    EXPECT_EQ (arma::abs (out.head (25)).max(), 0.0);
    EXPECT_EQ (out[25], Complex (3.0, 3.0));

    KV_FFT negative;
    negative.init (-5, true, FFT_Precision::Double);
    EXPECT_EQ (negative.get_fft_size(), 0);
    EXPECT_EQ (negative.get_rfft_output_size(), 1);
    negative.rfft_realtime (x, out);
    // With a size of 0 the half spectrum is one bin, and only that one is cleared.
    EXPECT_EQ (out[0], Complex (0.0, 0.0));
    arma::vec back (4), scratch (4);
    // Has no expectation of its own: the call merely has to return with a transform of size 0.
    negative.minimum_phase_realtime (x, back, scratch, -1, false);
}

//==============================================================================
TEST (FftMinimumPhase, ImpulseStaysAnImpulse)
{
    const int n = 128;
    auto fft = makeFft (n);
    arma::vec impulse (n, arma::fill::zeros);
    impulse[0] = 1.0;
    arma::vec out (n, arma::fill::value (9.0)), scratch (n);

    // A flat magnitude of 1 has a logarithm of 0, so the cepstrum is zero and the exponential
    // leads back to the same flat spectrum. The marker of 9 in the output proves that the tail was
    // written.
    fft.minimum_phase_realtime (impulse, out, scratch, -1, false);
    EXPECT_NEAR (out[0], 1.0, 1e-6);
    EXPECT_LT (arma::abs (out.tail (n - 1)).max(), 1e-6);
}

TEST (FftMinimumPhase, KeepsTheMagnitudeAndMovesEnergyToTheStart)
{
    // A linear-phase low pass (a centred windowed sinc), the shape the filter
    // engine designs from.
    const int n = 512;
    arma::vec x (n, arma::fill::zeros);
    for (int j = 0; j < n; ++j)
    {
        // The difference is a whole number, so t is exactly 0 at j = 256 and the comparison below
        // is reliable. There the quotient would be 0 / 0, and its limit 0.25 is used instead.
        const double t = j - n / 2;
        const double sinc = t == 0 ? 0.25 : std::sin (M_PI * 0.25 * t) / (M_PI * t);
        // The window is 0 at j = 0 and reaches 0.5 * (1 + 1) = 1 at the centre j = 256.
        x[j] = sinc * 0.5 * (1.0 - std::cos (2.0 * M_PI * j / n));
    }

    auto fft = makeFft (n);
    arma::vec out (n), scratch (n);
    fft.minimum_phase_realtime (x, out, scratch, -1, false);

    const arma::vec wanted = magnitudes (x, n), got = magnitudes (out, n);
    // Kept to the single-precision rounding of the four transforms.
    EXPECT_LT (arma::abs (got - wanted).max(), 2e-5);

    // Minimum phase: at every length, the head holds at least as much energy
    // as that of any other response with this magnitude, the linear-phase
    // one included (up to the small magnitude error above).
    const arma::vec e1 = arma::cumsum (arma::square (out)), e0 = arma::cumsum (arma::square (x));
    for (arma::uword j = 0; j < static_cast<arma::uword> (n); j += 16)
        ASSERT_GE (e1[j], e0[j] - 1e-4 * e0[n - 1]) << j;
    // The input has its peak at sample 256. After the conversion more than half of the energy must
    // have arrived by sample 16.
    EXPECT_GT (e1[16], 0.5 * e1[n - 1]);
}

TEST (FftMinimumPhase, SpectralZerosGiveFiniteOutput)
{
    const int n = 64;
    auto fft = makeFft (n);
    arma::vec x (n, arma::fill::zeros);
    x[0] = 1.0;
    // At Nyquist the two samples meet with opposite signs, 1 - 1 = 0, and the logarithm of that
    // would be minus infinity.
    x[1] = 1.0; // a zero at Nyquist
    arma::vec out (n), scratch (n);
    fft.minimum_phase_realtime (x, out, scratch, -1, false);
    EXPECT_TRUE (out.is_finite());
    // The logarithm of 1e-12 is about -27.6. The wide margin of 1 leaves room for rounding in the
    // bin, while an unfloored value would still fail.
    EXPECT_NEAR (fft.log_magnitude[n / 2], std::log (1e-12), 1.0); // floored, not -inf
}

TEST (FftMinimumPhase, RequestedSizeAndOutputLength)
{
    const int n = 128;
    arma::vec impulse (101, arma::fill::zeros);
    impulse[0] = 1.0;

    struct Case
    {
        int requested;
        bool runs;
    };
    // -1 and 0 stand for the size of the set-up. A request of 100 also runs, as the next power of
    // two is the 128 in use. 64 and 256 are valid sizes but not this one, so the call does
    // nothing.
    for (const Case c : { Case { -1, true }, Case { 0, true }, Case { 100, true }, Case { 64, false }, Case { 256, false } })
    {
        auto fft = makeFft (n);
        arma::vec out (n, arma::fill::value (9.0)), scratch (n);
        fft.minimum_phase_realtime (impulse, out, scratch, c.requested, false);
        EXPECT_EQ (out[0] != 9.0, c.runs) << c.requested;
        // The input vector is looked at too, so a refused request must return before it loads
        // anything, not just before it writes the result.
        EXPECT_EQ (fft.time_in[0] == 1.0, c.runs) << c.requested;
    }

    // Half length: 101 input samples write 50 output samples.
    auto fft = makeFft (n);
    arma::vec out (n, arma::fill::value (9.0)), scratch (n);
    fft.minimum_phase_realtime (impulse, out, scratch, -1, true);
    // Half of 101 is 50 in integer arithmetic, so index 49 is the last one written and 50 still
    // has its marker.
    EXPECT_NE (out[49], 9.0);
    EXPECT_EQ (out[50], 9.0);

    // Uninitialised, or initialised without minimum phase: nothing happens.
    for (KV_FFT idle : { KV_FFT(), makeFft (n, FFT_Precision::Float, false) })
    {
        arma::vec o (n, arma::fill::value (9.0)), s (n);
        idle.minimum_phase_realtime (impulse, o, s, -1, false);
        EXPECT_EQ (o[0], 9.0);
    }
}

TEST (FftMinimumPhase, DesignFromMagnitudesAloneGivesTheFullSetUpsResult)
{
    // A filter's design transform is set up for the design from magnitudes
    // alone: it keeps three work vectors on the single-precision backend, and
    // designs exactly what a transform with every vector designs.
    const int n = 256;
    // The noise spectrum is measured once and given to both set-ups as n / 2 + 1 = 129 magnitudes,
    // so any difference in the results comes from the set-ups.
    const arma::vec m = magnitudes (TestSignals::noise (n, 11), n);
    for (const auto precision : { FFT_Precision::Float, FFT_Precision::Double })
    {
        KV_FFT lean, full;
        lean.init (n, FFT_MinimumPhase::FromMagnitudes, precision);
        full.init (n, FFT_MinimumPhase::Full, precision);
        arma::vec a (n), b (n);
        lean.minimum_phase_from_magnitudes (m.memptr(), a.memptr(), n);
        full.minimum_phase_from_magnitudes (m.memptr(), b.memptr(), n);
        EXPECT_TRUE (arma::all (a == b));
        // Guards the equality above, which two silent results would satisfy as well.
        EXPECT_GT (arma::abs (a).max(), 0.0);
        // The leaner storage applies to the single-precision backend only. In double precision
        // these vectors are present in both set-ups.
        EXPECT_EQ (lean.cepstrum.is_empty(), precision == FFT_Precision::Float);
        EXPECT_EQ (lean.time_in.is_empty(), precision == FFT_Precision::Float);
        EXPECT_EQ (lean.min_phase_spectrum.n_elem, static_cast<arma::uword> (n / 2 + 1));
    }

    // The other routine needs the full set-up and does nothing without it.
    KV_FFT lean;
    lean.init (n, FFT_MinimumPhase::FromMagnitudes, FFT_Precision::Float);
    arma::vec x (n, arma::fill::ones), out (n, arma::fill::value (9.0)), scratch (n);
    lean.minimum_phase_realtime (x, out, scratch, -1, false);
    EXPECT_EQ (out[0], 9.0);
}

TEST (FftMinimumPhase, ShortScratchStopsBeforeTheOutput)
{
    const int n = 64;
    auto fft = makeFft (n);
    arma::vec x (n, arma::fill::ones), out (n, arma::fill::value (9.0)), scratch (n / 2);
    // The scratch vector has 32 samples where 64 are needed. The output keeps its marker, but the
    // input has already been loaded into time_in, so a call that throws does change the object's
    // work vectors.
    EXPECT_THROW (fft.minimum_phase_realtime (x, out, scratch, -1, false), std::exception);
    EXPECT_EQ (out[0], 9.0);
    EXPECT_EQ (fft.time_in[0], 1.0);
}

//==============================================================================
TEST (FftLifecycle, CopiesTransformIndependently)
{
    const int n = 256;
    auto source = makeFft (n);
    const arma::vec x = TestSignals::noise (n, 4), y = TestSignals::noise (n, 5);
    arma::vec out (n), scratch (n);
    source.minimum_phase_realtime (x, out, scratch, -1, false);

    KV_FFT copy (source);
    // Each object owns its backend. Sharing one would let the two overwrite each other's buffers.
    EXPECT_NE (copy.backend.get(), source.backend.get());
    EXPECT_TRUE (arma::all (copy.time_out == source.time_out));

    // Interleaved use of the two gives the results each would give alone.
    ComplexVec a (n / 2 + 1), b (n / 2 + 1), alone (n / 2 + 1);
    source.rfft_realtime (x, a);
    // Runs between the forward and the inverse transform of the source. With common buffers the
    // inverse below would return some of y instead of x.
    copy.rfft_realtime (y, b);
    source.irfft_realtime (a, out);
    EXPECT_LT (arma::abs (out - x).max(), 2e-6);
    makeFft (n).rfft_realtime (y, alone);
    // Compared exactly, since a copy and a new set-up of the same size and precision should do the
    // same arithmetic.
    EXPECT_EQ (maxError (b, alone), 0.0);

    // Re-initialising the source leaves the copy as it was.
    source.init (64, false, FFT_Precision::Float);
    EXPECT_EQ (copy.get_fft_size(), n);
    copy.rfft_realtime (y, b);
    EXPECT_EQ (maxError (b, alone), 0.0);

    KV_FFT blank;
    // Copying an object that was not initialised must cope with the missing backend and give
    // another blank one.
    KV_FFT blankCopy (blank);
    EXPECT_EQ (blankCopy.backend, nullptr);
    EXPECT_TRUE (blankCopy.time_in.is_empty());
}

TEST (FftLifecycle, MovesAndSwapCarryTheState)
{
    auto a = makeFft (64);
    // Differs from the first in size, precision and minimum phase, so that a member left behind by
    // a move or swap shows up.
    auto b = makeFft (128, FFT_Precision::Double, false);
    const auto* backendA = a.backend.get();
    const auto* backendB = b.backend.get();

    a = std::move (b);
    EXPECT_EQ (a.get_fft_size(), 128);
    EXPECT_EQ (a.backend.get(), backendB);
    EXPECT_EQ (b.get_fft_size(), 64); // the source holds the target's former state
    EXPECT_EQ (b.backend.get(), backendA);
    EXPECT_FALSE (a.minimum_phase_enabled);
    EXPECT_TRUE (b.minimum_phase_enabled);

    swap (a, b);
    EXPECT_EQ (a.backend.get(), backendA);
    EXPECT_EQ (a.cepstrum.n_elem, 64u);

    KV_FFT moved (std::move (a));
    EXPECT_EQ (moved.get_fft_size(), 64);
    // Construction leaves the source blank, unlike the assignment above, which exchanges the two
    // states.
    EXPECT_EQ (a.backend, nullptr);
    EXPECT_FALSE (a.initialized);
}

TEST (FftLifecycle, FlushZeroesEverythingAndKeepsTheSize)
{
    const int n = 64;
    auto fft = makeFft (n);
    const arma::vec x = TestSignals::noise (n, 6);
    arma::vec out (n), scratch (n);
    // Fills the work vectors and the backend's buffers first. Without this run the zeros checked
    // below would prove little.
    fft.minimum_phase_realtime (x, out, scratch, -1, false);

    fft.flush();
    EXPECT_EQ (fft.get_fft_size(), n);
    EXPECT_TRUE (fft.initialized && fft.minimum_phase_enabled);
    EXPECT_EQ (arma::abs (fft.time_in).max(), 0.0);
    EXPECT_EQ (arma::abs (fft.cepstrum).max(), 0.0);
    EXPECT_EQ (arma::abs (fft.min_phase_spectrum).max(), 0.0);
    // Needs the single-precision backend that makeFft() chooses by default. With another type the
    // cast to a reference would throw.
    const auto& backend = dynamic_cast<const FFT_Float_Impl&> (*fft.backend);
    for (const auto* buffer : { &backend.input_buffer, &backend.output_buffer })
        for (unsigned long i = 0; i < buffer->n_elements; ++i)
            ASSERT_EQ (buffer->data[i], 0.0f);

    KV_FFT blank;
    blank.flush();
    EXPECT_FALSE (blank.initialized);
}

namespace
{
// Bin 1 (real part) of an impulse at sample 1, planned, run and destroyed
// straight through FFTW's own interface in either precision.
template <typename Real>
double directBinOne (int n)
{
    const auto count = static_cast<size_t> (n);
    // FFTW has separate types and functions for each precision, so only the branch that fits Real
    // is compiled. Memory and plan must go back to the family they came from.
    if constexpr (std::is_same_v<Real, double>)
    {
        auto* in = fftw_alloc_real (count);
        auto* out = fftw_alloc_complex (count / 2 + 1);
        auto plan = fftw_plan_dft_r2c_1d (n, in, out, FFTW_ESTIMATE);
        // Written after planning, the order FFTW documents, because planning with flags other than
        // FFTW_ESTIMATE overwrites the arrays.
        std::fill (in, in + n, 0.0);
        in[1] = 1.0;
        fftw_execute (plan);
        const double result = out[1][0];
        fftw_destroy_plan (plan);
        fftw_free (in);
        fftw_free (out);
        return result;
    }
    else
    {
        auto* in = fftwf_alloc_real (count);
        auto* out = fftwf_alloc_complex (count / 2 + 1);
        auto plan = fftwf_plan_dft_r2c_1d (n, in, out, FFTW_ESTIMATE);
        std::fill (in, in + n, 0.0f);
        in[1] = 1.0f;
        fftwf_execute (plan);
        const double result = out[1][0];
        fftwf_destroy_plan (plan);
        fftwf_free (in);
        fftwf_free (out);
        return result;
    }
}
} // namespace

TEST (FftLifecycle, PlanningThroughTheWrapperAndFftwDirectlyAtOnce)
{
    // FFTW's planner is process-wide: in a host, our instances and another
    // plug-in using the same FFTW plan at the same moment. Threads of each kind
    // must all get working transforms (and the sanitizers see no race).
    std::vector<std::thread> threads;
    // One counter per thread, six for the wrapper and three for direct use. The vector does not
    // grow and each thread touches only its own element, so no lock is needed.
    std::vector<int> failures (9, 0);
    for (int t = 0; t < 6; ++t)
        threads.emplace_back ([t, &failures]
        {
            for (int round = 0; round < 40; ++round)
            {
                // Runs through the sizes 32 to 4096. In the same round the six threads use
                // different sizes, while over the rounds each size is planned by all of them.
                const int n = 32 << ((t + round) % 8);
                KV_FFT fft;
                fft.init (n, true, round % 2 == 0 ? FFT_Precision::Float : FFT_Precision::Double);
                // Copying needs a second backend while other threads plan. Both objects end with
                // the round, so tearing down overlaps with planning as well.
                KV_FFT copy (fft);
                arma::vec x (static_cast<arma::uword> (n), arma::fill::zeros), back (static_cast<arma::uword> (n));
                x[1] = 1.0;
                ComplexVec s (static_cast<arma::uword> (n / 2 + 1));
                copy.rfft_realtime (x, s);
                copy.irfft_realtime (s, back);
                // The impulse at sample 1 must come back as 1, and its bin 1 is one step of -2 pi
                // / n on the unit circle. The margin covers the single-precision rounds.
                if (std::abs (back[1] - 1.0) > 1e-5 || std::abs (s[1] - std::polar (1.0, -2.0 * M_PI / n)) > 1e-5)
                    ++failures[static_cast<size_t> (t)];
            }
        });

    // Another FFTW user in the same process, planning odd sizes in both
    // precisions straight through FFTW's own interface.
    for (int t = 6; t < 9; ++t)
        threads.emplace_back ([t, &failures]
        {
            for (int round = 0; round < 60; ++round)
            {
                // Gives lengths from 30 to 30 + 14 * 22 = 338, most of them with prime factors
                // that powers of two lack.
                const int n = 30 + 14 * ((t * 7 + round) % 23);
                const double expected = std::cos (2.0 * M_PI / n); // bin 1 of an impulse at 1, real part
                const double bin1 = round % 2 == 0 ? directBinOne<double> (n) : directBinOne<float> (n);
                if (std::abs (bin1 - expected) > 1e-5)
                    ++failures[static_cast<size_t> (t)];
            }
        });

    // Joining comes first: it makes the counters of all threads visible here and ends their use of
    // the vector.
    for (auto& th : threads)
        th.join();
    for (size_t t = 0; t < failures.size(); ++t)
        EXPECT_EQ (failures[t], 0) << "thread " << t;
}

TEST (FftLifecycle, MeasuredPlansReachSetUpsMadeBeforeAndAfterWithoutAllocating)
{
    // Measuring replaces the shared plans of one size for every set-up of it:
    // one made before takes them up at its next transform, without being set
    // up again and without touching the heap. Both pairs transform alike, to
    // the rounding of their different algorithms.
    const int n = 256;
    KV_FFT before;
    before.init (n, true, FFT_Precision::Float);
    // An earlier test may have measured this size already, and the plans are shared. Going back to
    // estimated ones gives the change below something to show.
    PFFFTBase<float>::use_estimated_plans();
    ASSERT_FALSE (before.uses_measured_plans());

    const arma::vec x = TestSignals::noise (n, 9);
    ComplexVec estimated (n / 2 + 1), measured (n / 2 + 1), later (n / 2 + 1);
    arma::vec back (n);
    before.rfft_realtime (x, estimated);

    EXPECT_TRUE (KV_FFT::prepare_measured_plans (n));
    EXPECT_TRUE (PFFFTBase<float>::has_measured_plans (n, PFFFTBase<float>::Transform::Real));
    EXPECT_TRUE (KV_FFT::prepare_measured_plans (n)) << "a second request finds them";
    EXPECT_FALSE (KV_FFT::prepare_measured_plans (100)) << "no size the transforms take";
    EXPECT_TRUE (before.uses_measured_plans());
    {
        // Covers only the two transforms. The vectors were sized before it, and the block closes
        // before the next init(), which is free to allocate.
        ScopedAllocationCounter counter;
        before.rfft_realtime (x, measured);
        before.irfft_realtime (measured, back);
        EXPECT_EQ (counter.count(), 0u);
    }
    KV_FFT after;
    after.init (n, true, FFT_Precision::Float);
    EXPECT_TRUE (after.uses_measured_plans());
    after.rfft_realtime (x, later);

    // Two algorithms round differently, so this bound is relative to the largest bin. The next
    // check can demand equality, since both objects use the same measured plans there.
    EXPECT_LT (arma::abs (estimated - measured).max(), 1e-5 * arma::abs (estimated).max());
    EXPECT_EQ (arma::abs (measured - later).max(), 0.0) << "the same plans";
    EXPECT_LT (arma::abs (back - x).max(), 1e-5);
}

TEST (FftRealtime, TransformsAndMinimumPhaseAllocateNothing)
{
    const int n = 4096;
    auto fft = makeFft (n);
    const arma::vec x = TestSignals::noise (n, 7);
    ComplexVec s (n / 2 + 1);
    arma::vec out (n), scratch (n);
    // A plain array on the stack, 2049 bins of 16 bytes, for the routines that take pointers and a
    // length instead of vectors.
    std::complex<double> raw[n / 2 + 1];

    // Started after all set-up. Several rounds are run so that an allocation on first use and one
    // on repeated use would both be counted, flush() included.
    ScopedAllocationCounter counter;
    for (int i = 0; i < 4; ++i)
    {
        fft.rfft_realtime (x, s);
        fft.irfft_realtime (s, out);
        fft.rfft_raw (x.memptr(), raw, n);
        fft.irfft_raw (raw, out.memptr(), n);
        fft.minimum_phase_realtime (x, out, scratch, -1, false);
        fft.flush();
    }
    EXPECT_EQ (counter.count(), 0u);
}

//==============================================================================
// The wrapper's own layouts, which the transforms above build on.
TEST (FftWrapper, SetupOnlyForSupportedSizes)
{
    PFFFTBase<float> w;
    // Real transforms take multiples of 32 and complex ones multiples of 16, so 48 works only as
    // complex. 224 = 32 * 7 shows that divisibility is not enough: 96 = 32 * 3 is taken, the
    // factor 7 is not.
    const std::tuple<int, PFFFTBase<float>::Transform, bool> cases[] = {
        { 32, PFFFTBase<float>::Transform::Real, true },    { 96, PFFFTBase<float>::Transform::Real, true },
        { 16, PFFFTBase<float>::Transform::Real, false },   { 48, PFFFTBase<float>::Transform::Real, false },
        { 0, PFFFTBase<float>::Transform::Real, false },    { -32, PFFFTBase<float>::Transform::Real, false },
        { 224, PFFFTBase<float>::Transform::Real, false },  { 16, PFFFTBase<float>::Transform::Complex, true },
        { 48, PFFFTBase<float>::Transform::Complex, true }, { 8, PFFFTBase<float>::Transform::Complex, false },
    };
    for (auto [n, kind, supported] : cases)
    {
        w.new_setup (n, kind);
        EXPECT_EQ (w.has_setup(), supported) << n;
        // The requested length is remembered even when no set-up results. The zero-filling further
        // down depends on it to know how many values to write.
        EXPECT_EQ (w.setup_length, n);
        EXPECT_EQ (w.transform_kind, kind);
    }
    w.destroy_setup();
    EXPECT_FALSE (w.has_setup());
    EXPECT_EQ (w.setup_length, 0);

    // An empty wrapper writes zeros rather than touching FFTW.
    w.new_setup (48, PFFFTBase<float>::Transform::Real);
    std::vector<float> in (48, 1.0f), out (48, 5.0f);
    w.transform_ordered (in.data(), out.data(), nullptr, PFFFTBase<float>::Direction::Forward);
    for (float v : out)
        ASSERT_EQ (v, 0.0f);
}

TEST (FftWrapper, ComplexTransformAndConvolveAccumulate)
{
    using W = PFFFTBase<double>;
    const int n = 16;
    W w;
    w.new_setup (n, W::Transform::Complex);
    ASSERT_TRUE (w.has_setup());

    // Complex values lie interleaved, real part at 2k and imaginary part at 2k + 1, hence twice
    // the length.
    std::vector<double> in (2 * n), out (2 * n);
    std::mt19937 rng (8);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    for (auto& v : in)
        v = dist (rng);
    w.transform_ordered (in.data(), out.data(), nullptr, W::Direction::Forward);
    for (int k = 0; k < n; ++k)
    {
        // The sum from the definition, with the negative exponent of the forward direction and no
        // scaling.
        Complex sum = 0;
        for (int j = 0; j < n; ++j)
            sum += Complex (in[2 * j], in[2 * j + 1]) * std::polar (1.0, -2.0 * M_PI * j * k / n);
        ASSERT_LT (std::abs (sum - Complex (out[2 * k], out[2 * k + 1])), 1e-12) << k;
    }

    // Convolve-accumulate on ordered real spectra equals the product of the
    // unpacked bins.
    W r;
    r.new_setup (32, W::Transform::Real);
    // The target starts at 1 and not 0, so that adding to it can be told from overwriting it.
    std::vector<double> a (32), b (32), ab (32, 1.0);
    for (auto* v : { &a, &b })
        for (auto& x : *v)
            x = dist (rng);
    r.zconvolve_accumulate (a.data(), b.data(), ab.data(), 0.5);
    // In the ordered real layout slot 0 is DC and slot 1 is Nyquist. Both are real and multiply
    // separately. Treating them as one complex number would mix the two.
    EXPECT_DOUBLE_EQ (ab[0], 1.0 + 0.5 * a[0] * b[0]);
    EXPECT_DOUBLE_EQ (ab[1], 1.0 + 0.5 * a[1] * b[1]);
    // From slot 2 on each pair is one bin, so slots 6 and 7 are the real and imaginary parts of
    // bin 3.
    const Complex p = Complex (a[6], a[7]) * Complex (b[6], b[7]) * 0.5;
    EXPECT_DOUBLE_EQ (ab[6], 1.0 + p.real());
    EXPECT_DOUBLE_EQ (ab[7], 1.0 + p.imag());
}

TEST (FftWrapper, TwoLaneTransformEqualsOneTransformPerLane)
{
    const int n = 64;
    PFFFTBase<S_Sample> pair;
    PFFFTBase<double> mono;
    pair.new_setup (n, PFFFTBase<S_Sample>::Transform::Real);
    mono.new_setup (n, PFFFTBase<double>::Transform::Real);

    const arma::vec left = TestSignals::noise (n, 9), right = TestSignals::noise (n, 10);
    // The size is given in bytes. Memory from this allocator has to go back through
    // aligned_free(), as at the end of the test.
    auto* in = PFFFTBase<S_Sample>::aligned_malloc (n * sizeof (S_Sample));
    auto* out = PFFFTBase<S_Sample>::aligned_malloc (n * sizeof (S_Sample));
    // Puts different noise into each lane, so that a mix-up or leak between the lanes would show
    // against the separate transforms.
    for (int j = 0; j < n; ++j)
        in[j] = S_Sample (left[j], right[j]);
    pair.transform_ordered (in, out, nullptr, PFFFTBase<S_Sample>::Direction::Forward);

    std::vector<double> l (n), r (n);
    mono.transform_ordered (left.memptr(), l.data(), nullptr, PFFFTBase<double>::Direction::Forward);
    mono.transform_ordered (right.memptr(), r.data(), nullptr, PFFFTBase<double>::Direction::Forward);
    for (int j = 0; j < n; ++j)
    {
        ASSERT_NEAR (out[j].lane0(), l[static_cast<size_t> (j)], 1e-12) << j;
        ASSERT_NEAR (out[j].lane1(), r[static_cast<size_t> (j)], 1e-12) << j;
    }

    // Backward is unscaled: N times the input.
    pair.transform_ordered (out, out, nullptr, PFFFTBase<S_Sample>::Direction::Backward);
    // The backward transform ran in place over its own input. Dividing by 64 recovers the sample,
    // here checked in the second lane.
    EXPECT_NEAR (out[5].lane1() / n, right[5], 1e-12);
    PFFFTBase<S_Sample>::aligned_free (in);
    PFFFTBase<S_Sample>::aligned_free (out);
}
