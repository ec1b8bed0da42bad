/*
 * Checks recursive filter sections of first to third order in two ways. The design tests turn a
 * section's coefficients into a complex response and compare its magnitude with known values at
 * the corner, at zero frequency and near Nyquist. The section tests run samples through the
 * recursion and compare every block, predicting or shortcut form with plain sample-by-sample
 * processing, including the history left behind. Comparisons of two forms start both sections from
 * equal coefficients and equal history, since any earlier sample would change the outputs.
 */
#include "dsp/vfilters.h"
#include "support/AllocationCounter.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
using Complex = std::complex<double>;

// The response of a section at normalised frequency f, from its coefficients.
Complex response (const Filter1Base<double>& s, double f)
{
    // Frequencies are in cycles per sample, so 0.5 is Nyquist. z1 is the one-sample delay on the
    // unit circle: 1 at f = 0 and -1 at f = 0.5. The feedback terms are subtracted in the
    // denominator because the sections store b1 with the sign used when adding it in the
    // recursion: y = a0 x + a1 x1 + b1 y1.
    const Complex z1 = std::polar (1.0, -2.0 * M_PI * f);
    return (s.a0 + s.a1 * z1) / (1.0 - s.b1 * z1);
}

Complex response (const Filter2Base<double>& s, double f)
{
    const Complex z1 = std::polar (1.0, -2.0 * M_PI * f), z2 = z1 * z1;
    return (s.a0 + s.a1 * z1 + s.a2 * z2) / (1.0 - s.b1 * z1 - s.b2 * z2);
}

Complex response (const Filter3Base<double>& s, double f)
{
    const Complex z1 = std::polar (1.0, -2.0 * M_PI * f), z2 = z1 * z1, z3 = z2 * z1;
    return (s.a0 + s.a1 * z1 + s.a2 * z2 + s.a3 * z3) / (1.0 - s.b1 * z1 - s.b2 * z2 - s.b3 * z3);
}

double dB (Complex h)
{
    // Takes a magnitude, not a power, hence the factor 20: sqrt(0.5) gives -3.01. A response of
    // exactly zero would give -inf.
    return 20.0 * std::log10 (std::abs (h));
}

std::vector<double> randoms (size_t n, unsigned seed)
{
    return TestSignals::noiseVector (n, seed);
}

// Compares the history exactly, without tolerance, so both sections must have gone through the
// same arithmetic. The requires check drops the second-order part at compile time for sections
// that have no x2, which would otherwise fail to compile.
template <typename Section>
void expectSameState (const Section& a, const Section& b)
{
    EXPECT_EQ (a.x1, b.x1);
    EXPECT_EQ (a.y1, b.y1);
    if constexpr (requires { a.x2; })
    {
        EXPECT_EQ (a.x2, b.x2);
        EXPECT_EQ (a.y2, b.y2);
    }
}
} // namespace

//==============================================================================
TEST (IirDesigns, ResponsesAtTheCornerAndTheEnds)
{
    struct Case
    {
        std::string name;
        std::function<Complex (double)> h;
        // The tolerance is set per row because the designs do not all hit their target equally
        // closely. For example, 0.7071 is about 7e-6 away from sqrt(0.5), too far for a 1e-9 check
        // of the second-order low and high pass at the corner.
        double f, magnitude, tolerance;
    };
    const LPFilter2 lp (0.05, 0.7071, false);
    const HPFilter2 hp (0.05, 0.7071);
    const HSFilter2 hs (0.05, 0.7071, 4.0);
    const LSFilter2 ls (0.05, 0.7071, 4.0);
    const PeakFilter2 peak (0.05, 1.0, 4.0);
    const APFilter2 ap (0.05, 0.7071);
    const TiltFilter2 tilt (0.05, 2.0);
    const LPBessel3 bessel3 (0.05);
    const ButLPFilter1 lp1 (0.05, false);
    const ButHPFilter1 hp1 (0.05);
    // The inner lambda keeps a reference to the section, so the section must outlive the case
    // table. That is why the filters above are named locals; a temporary passed here would dangle.
    const auto at = [] (const auto& s) { return [&s] (double f) { return response (s, f); }; };
    const double corner = std::sqrt (0.5); // -3.01 dB

    // A shelf reaches half its dB gain at the corner: gain 4 gives sqrt(4) = 2 there. The tilt
    // with 2 runs from 1/2 at zero frequency through 1 at the corner to 2 at Nyquist. The all pass
    // must have magnitude 1 everywhere, so it is also checked at 0.3, away from its corner.
    const Case cases[] = {
        { "lp2 dc", at (lp), 0.0, 1.0, 1e-12 },        { "lp2 fc", at (lp), 0.05, corner, 1e-4 },
        { "lp2 nyq", at (lp), 0.49, 0.0, 1e-3 },       { "hp2 dc", at (hp), 0.0, 0.0, 1e-12 },
        { "hp2 fc", at (hp), 0.05, corner, 1e-4 },     { "hp2 nyq", at (hp), 0.5, 1.0, 1e-12 },
        { "hs dc", at (hs), 0.0, 1.0, 1e-12 },         { "hs fc", at (hs), 0.05, 2.0, 1e-9 },
        { "hs nyq", at (hs), 0.5, 4.0, 1e-9 },         { "ls dc", at (ls), 0.0, 4.0, 1e-9 },
        { "ls fc", at (ls), 0.05, 2.0, 1e-9 },         { "ls nyq", at (ls), 0.5, 1.0, 1e-9 },
        { "peak dc", at (peak), 0.0, 1.0, 1e-12 },     { "peak fc", at (peak), 0.05, 4.0, 1e-9 },
        { "peak nyq", at (peak), 0.5, 1.0, 1e-12 },    { "ap dc", at (ap), 0.0, 1.0, 1e-12 },
        { "ap fc", at (ap), 0.05, 1.0, 1e-12 },        { "ap mid", at (ap), 0.3, 1.0, 1e-12 },
        { "tilt dc", at (tilt), 0.0, 0.5, 1e-9 },      { "tilt fc", at (tilt), 0.05, 1.0, 1e-9 },
        { "tilt nyq", at (tilt), 0.5, 2.0, 1e-6 },     { "bessel3 dc", at (bessel3), 0.0, 1.0, 1e-12 },
        { "bessel3 fc", at (bessel3), 0.05, corner, 1e-9 }, { "lp1 dc", at (lp1), 0.0, 1.0, 1e-12 },
        { "lp1 fc", at (lp1), 0.05, corner, 1e-12 },  { "hp1 fc", at (hp1), 0.05, corner, 1e-12 },
        { "hp1 nyq", at (hp1), 0.5, 1.0, 1e-12 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (std::abs (c.h (c.f)), c.magnitude, c.tolerance) << c.name;

    // The approximate designs.
    EXPECT_NEAR (dB (response (LPBessel2 (0.05, true), 0.05)), -3.03, 0.02);
    EXPECT_NEAR (dB (response (LPBessel2 (0.05, false), 0.05)), -1.6, 0.1);
    EXPECT_NEAR (std::abs (response (LPBessel2 (0.05, false), 0.0)), 1.0, 1e-12);
    EXPECT_NEAR (dB (response (ButLPFilter1 (0.05, true), 0.05)), -3.05, 0.02);
    EXPECT_NEAR (dB (response (LPFilter2 (0.05, 0.7071, true), 0.05)), -3.0, 0.2);
}

TEST (IirDesigns, BesselConstantIsTheMinus3dBFrequencyOfThePrototype)
{
    // Evaluates the analogue third-order Bessel low pass 15 / (s^3 + 6s^2 + 15s + 15) on the
    // imaginary axis. std::norm is the squared magnitude, so the -3 dB point is a power of 0.5
    // rather than 0.7071.
    const Complex s (0.0, LPBessel3::w0_fix);
    const double power = std::norm (15.0 / (s * s * s + 6.0 * s * s + 15.0 * s + 15.0));
    EXPECT_NEAR (power, 0.5, 1e-15);
}

TEST (IirDesigns, DesignsAtOrAboveNyquist)
{
    const auto samples = randoms (16, 1);
    // The section is taken by value, so each run works on its own copy with the history it was
    // constructed with.
    const auto run = [&] (auto section)
    {
        std::vector<double> out (samples.size());
        section.processSamples (samples.data(), out.data(), static_cast<unsigned> (samples.size()));
        return out;
    };
    const auto scaled = [&] (double g)
    {
        auto v = samples;
        for (auto& x : v)
            x *= g;
        return v;
    };

    // Once the corner reaches Nyquist, the whole band lies on one side of it. A low pass, high
    // shelf, peak or all pass then has to return the input bit for bit, a low shelf applies its
    // full gain to everything, and a high pass gives silence. Negative samples times 0.0 become
    // -0.0, which still compares equal to 0.0.
    EXPECT_EQ (run (ButLPFilter1 (0.5, false)), samples);
    EXPECT_EQ (run (LPFilter2 (0.6, 0.7071, false)), samples);
    EXPECT_EQ (run (HSFilter2 (0.5, 0.7071, 4.0)), samples);
    EXPECT_EQ (run (PeakFilter2 (0.5, 1.0, 4.0)), samples);
    EXPECT_EQ (run (APFilter2 (0.5, 0.7071)), samples);
    EXPECT_EQ (run (LPBessel2 (0.5, false)), samples);
    EXPECT_EQ (run (LPBessel2 (0.7, true)), samples); // 0.7 / 1.361654 is still above 0.5
    EXPECT_EQ (run (LPBessel3 (0.5)), samples);
    EXPECT_EQ (run (LSFilter2 (0.5, 0.7071, 3.0)), scaled (3.0));
    EXPECT_EQ (run (ButHPFilter1 (0.5)), scaled (0.0));
    EXPECT_EQ (run (HPFilter2 (0.6, 0.7071)), scaled (0.0));

    // Exactly at Nyquist the second-order high pass is still designed.
    EXPECT_NEAR (HPFilter2 (0.5, 0.7071).b1, -2.0, 1e-12);
    EXPECT_EQ (HPFilter2 (0.6, 0.7071).b1, 0.0);
}

TEST (IirDesigns, FastRetuningOfTheFirstOrderLowPass)
{
    // One sample is processed first so that the history is not zero; otherwise the zero checks
    // after the first retuning would prove nothing.
    ButLPFilter1 lp (0.01, false);
    lp.processSample (1.0);

    // Good to a few hundredths of a dB on both sides of the polynomial switch.
    for (double fc : { 0.001, 0.01, 0.05, 0.15, 0.185, 0.19, 0.25, 0.3 })
    {
        // Retuning also clears x1 and y1, so a caller cannot rely on the signal carrying on
        // smoothly across this call.
        lp.fastCalc1 (fc);
        EXPECT_NEAR (dB (response (lp, fc)), -3.0103, 0.05) << fc;
        EXPECT_EQ (lp.x1, 0.0);
        EXPECT_EQ (lp.y1, 0.0);
    }

    // Above fc = 1/pi the coefficients stay those of 1/pi.
    for (double fc : { 0.32, 0.45, 0.9 })
    {
        lp.fastCalc1 (fc);
        // These values still give gain 1 at zero frequency: (a0 + a1) / (1 - b1) = 1.21796 /
        // 1.21796. The limit 1/pi is about 0.3183, so 0.3 above is still tuned normally while 0.32
        // is already held.
        EXPECT_EQ (lp.a0, 0.6089790492831956);
        EXPECT_EQ (lp.a1, 0.6089790492831956);
        EXPECT_EQ (lp.b1, -0.2179580985663911);
    }
}

//==============================================================================
TEST (IirSections, SteadyStateSineFollowsTheResponse)
{
    // Ties the recursion to the coefficient response, on one lane and two.
    const LPFilter2 design (0.05, 0.7071, false);
    // Assigning to the base type keeps the coefficients and history and drops the derived design
    // type. The two-lane section has another sample type, so it gets its coefficients through
    // copyCoefficients.
    Filter2Base<double> mono = design;
    Filter2Base<S_Sample> pair;
    pair.copyCoefficients (design);
    const double f = 0.08, expected = std::abs (response (design, f));

    double peakMono = 0, peakLane1 = 0;
    // The first 3000 samples let the start-up transient die away before peaks are taken. At f =
    // 0.08 the sine repeats every 25 samples; counting both signs, the sampled phases lie 7.2
    // degrees apart, so the largest sample is at most about 0.2 % below the true peak.
    for (int i = 0; i < 4000; ++i)
    {
        const double x = std::sin (2.0 * M_PI * f * i);
        const double y = mono.processSample (x);
        const S_Sample yp = pair.processSample (S_Sample (x, 0.5 * x));
        ASSERT_EQ (yp.lane0(), y);
        if (i > 3000)
        {
            peakMono = std::max (peakMono, std::abs (y));
            peakLane1 = std::max (peakLane1, std::abs (yp.lane1()));
        }
    }
    EXPECT_NEAR (peakMono, expected, 2e-3);
    EXPECT_NEAR (peakLane1, 0.5 * expected, 1e-3);
}

TEST (IirSections, BlockFormsMatchSampleBySample)
{
    // An odd length such as 37 leaves a remainder for any form that works in groups of 2, 4 or 8.
    const auto in = randoms (37, 2);
    const unsigned n = static_cast<unsigned> (in.size());
    const PeakFilter2 a (0.1, 2.0, 3.0);
    const LSFilter2 b (0.02, 0.7071, 0.5);

    Filter2Base<double> reference = a;
    std::vector<double> expected;
    for (double x : in)
        expected.push_back (reference.processSample (x));

    Filter2Base<double> s = a;
    std::vector<double> buffer = in;
    // With input and output in the same buffer, each input has to be read before its output
    // overwrites it.
    s.processSamples (buffer.data(), buffer.data(), n); // in place
    EXPECT_EQ (buffer, expected);
    expectSameState (s, reference);

    // Assigning a, which is never run itself, restores both the coefficients and the unused
    // history before the next form is tried.
    s = a;
    s.processSamplesConst (in.data(), n);
    expectSameState (s, reference);

    // The AB forms use the other section's coefficients and their own state.
    Filter2Base<double> withB = b;
    std::vector<double> expectedB;
    for (double x : in)
        expectedB.push_back (withB.processSample (x));
    s = a;
    std::vector<double> outB (n);
    s.processSamplesAB (in.data(), outB.data(), n, b);
    EXPECT_EQ (outB, expectedB);
    // Section b is borrowed for the call; the coefficients stored in s must survive it.
    EXPECT_EQ (s.a0, a.a0);
    s = a;
    s.processSamplesConstAB (in.data(), n, b);
    expectSameState (s, withB);

    // Prediction and the a0 + B split agree with the next output and change nothing.
    s = a;
    // Ten samples of history make the part of the output that does not depend on the next input
    // non-trivial. geta0B splits the next output into a0 * x + B, so it can be solved for x
    // without advancing the section.
    s.processSamplesConst (in.data(), 10);
    const auto before = s;
    double a0 = 0, B = 0;
    s.geta0B (a0, B);
    const double predicted = s.predictSample (0.3);
    expectSameState (s, before);
    double a0b = 0, Bb = 0;
    s.geta0B (a0b, Bb, b);
    // processSampleAB advances the history, so it runs on a copy. Run on s, it would spoil the
    // comparison with predicted below, which needs s still at the state the prediction was made
    // from.
    Filter2Base<double> viaB = s;
    EXPECT_DOUBLE_EQ (a0b * 0.3 + Bb, viaB.processSampleAB (0.3, b));
    EXPECT_EQ (predicted, s.processSample (0.3));
    EXPECT_DOUBLE_EQ (a0 * 0.3 + B, predicted);

    // Two samples at once, newest first.
    Filter2Base<double> pairwise = a, single = a;
    // Index 0 holds the later sample, so the reference section processes -0.2 first and 0.7
    // second. Afterwards y2 holds the older output and y1 the newer one.
    const double pair[2] = { 0.7, -0.2 };
    pairwise.process2SamplesNative (pair);
    const double first = single.processSample (-0.2), second = single.processSample (0.7);
    EXPECT_EQ (pairwise.y2, first);
    EXPECT_EQ (pairwise.y1, second);
    EXPECT_EQ (pairwise.x1, 0.7);

    // First and third order likewise.
    ButLPFilter1 lp1 (0.1, false), lp1ref (0.1, false);
    std::vector<double> out1 (n);
    lp1.processSamples (in.data(), out1.data(), n);
    for (unsigned i = 0; i < n; ++i)
        ASSERT_EQ (out1[i], lp1ref.processSample (in[i]));
    LPBessel3 b3 (0.1), b3ref (0.1);
    std::vector<double> out3 (n);
    b3.processSamples (in.data(), out3.data(), n);
    for (unsigned i = 0; i < n; ++i)
        ASSERT_EQ (out3[i], b3ref.processSample (in[i]));

    // A count of 0 does nothing at all.
    s = a;
    double untouched = 42.0;
    s.processSamples (in.data(), &untouched, 0);
    EXPECT_EQ (untouched, 42.0);
    expectSameState (s, Filter2Base<double> (a));
}

TEST (IirSections, SmartProcessingTakesShortcutsWithTheSameResult)
{
    const auto in = randoms (9, 3);
    const unsigned n = static_cast<unsigned> (in.size());

    // A plain gain of 2.
    Filter2Base<double> gain;
    gain.a0 = 2.0;
    // The non-zero history must not reach the output of a pure gain. The history still has to be
    // updated as the full recursion would do it, because the coefficients may change before the
    // next block.
    gain.x1 = 0.25;
    gain.y1 = 0.5;
    std::vector<double> out (n);
    gain.processSamplesSmart (in.data(), out.data(), n);
    for (unsigned i = 0; i < n; ++i)
        EXPECT_EQ (out[i], 2.0 * in[i]);
    EXPECT_EQ (gain.x1, in[n - 1]);
    EXPECT_EQ (gain.x2, in[n - 2]);
    EXPECT_EQ (gain.y1, out[n - 1]);
    EXPECT_EQ (gain.y2, out[n - 2]);

    // One sample: the previous newest values move down.
    Filter2Base<double> one;
    one.a0 = 2.0;
    one.x1 = 0.25;
    one.y1 = 0.5;
    double sample = 3.0;
    // A block of one sample has no in[n - 2], so x2 and y2 must come from the old x1 and y1. The
    // call is also in place: x1 has to end up as the input 3, not the 6 that overwrote it.
    one.processSamplesSmart (&sample, &sample, 1);
    EXPECT_EQ (sample, 6.0);
    EXPECT_EQ (one.x2, 0.25);
    EXPECT_EQ (one.y2, 0.5);
    EXPECT_EQ (one.x1, 3.0);
    EXPECT_EQ (one.y1, 6.0);

    // First-order and full second-order coefficient sets agree with processSamples.
    Filter2Base<double> firstOrder;
    // Starts from default coefficients and sets a0, a1 and b1, which makes a first-order filter
    // inside a second-order section.
    firstOrder.copyCoefficients (Filter2Base<double>());
    const ButLPFilter1 lp1 (0.1, false);
    firstOrder.a0 = lp1.a0;
    firstOrder.a1 = lp1.a1;
    firstOrder.b1 = lp1.b1;
    // The cast reduces the low pass to its base type, so both list entries have the same type and
    // are copied into the list. The outputs may differ by a few rounding steps, but the final
    // history is compared exactly.
    for (const Filter2Base<double>& design : { firstOrder, static_cast<const Filter2Base<double>&> (LPFilter2 (0.1, 0.7071, false)) })
    {
        Filter2Base<double> smart = design, plain = design;
        std::vector<double> a (n), b (n);
        smart.processSamplesSmart (in.data(), a.data(), n);
        plain.processSamples (in.data(), b.data(), n);
        for (unsigned i = 0; i < n; ++i)
            EXPECT_DOUBLE_EQ (a[i], b[i]);
        expectSameState (smart, plain);
    }
}

//==============================================================================
TEST (IirSections, ReleaseOnlySmoothing)
{
    // The line starts at the settled level 1, falls to 0, then rises to 1.
    const double levels[] = { 0, 0, 0, 0, 1, 1, 1, 1 };
    // Feeds a constant until the section rests at that level, and returns the settled copy.
    // Without this, the first sample of the line would be judged against the start-up transient.
    const auto settledAt = [] (auto section, auto level)
    {
        for (int i = 0; i < 2000; ++i)
            section.processSample (level);
        return section;
    };

    for (bool fallingIsAttack : { true, false })
    {
        auto lp = settledAt (ButLPFilter1 (0.01, false), 1.0);
        SampleLineBase<double, 32> line;
        line.count = 8;
        std::copy (std::begin (levels), std::end (levels), line.samples);
        lp.processIfRelease (line, fallingIsAttack);

        if (fallingIsAttack)
        {
            // The fall passes at once, the rise is smoothed.
            EXPECT_EQ (line.samples[0], 0.0);
            // With the usual bilinear coefficients for 0.01, a0 = a1 is about 0.0305 and b1 about
            // 0.939. Rising from rest, the four ones give roughly 0.030, 0.090, 0.145 and 0.197,
            // just under the limit of 0.2.
            EXPECT_GT (line.samples[4], 0.0);
            EXPECT_LT (line.samples[7], 0.2);
        }
        else
        {
            // The fall is smoothed, the rise passes at once.
            EXPECT_GT (line.samples[0], 0.9);
            EXPECT_EQ (line.samples[4], 1.0);
        }
        // The history follows what left the section, including values passed through unsmoothed,
        // so smoothing resumes from the level actually output.
        EXPECT_EQ (lp.y1, line.samples[7]);
        EXPECT_EQ (lp.x1, 1.0);
    }

    // Two lanes decide separately: lane 0 falls, lane 1 rises.
    Filter2Base<S_Sample> pair;
    pair.copyCoefficients (LPFilter2 (0.01, 0.7071, false));
    const auto settledPair = settledAt (pair, S_Sample (1.0, 0.0));
    pair = settledPair;
    SampleLineBase<S_Sample, 32> stereo;
    stereo.count = 2;
    // Lane 0 was settled at 1 and lane 1 at 0, so this one input is a fall in the first lane and a
    // rise in the second.
    stereo.samples[0] = stereo.samples[1] = S_Sample (0.0, 1.0);
    pair.processIfRelease (stereo, true);
    EXPECT_EQ (stereo.samples[0].lane0(), 0.0);
    EXPECT_LT (stereo.samples[0].lane1(), 0.01);

    // One sample at a time gives what the line gives.
    Filter2Base<double> mono;
    mono.copyCoefficients (LPFilter2 (0.01, 0.7071, false));
    // The second section is copied after settling, so both start from the same history.
    auto lineMono = settledAt (mono, 1.0), sampleMono = lineMono;
    SampleLineBase<double, 32> line;
    line.count = 8;
    std::copy (std::begin (levels), std::end (levels), line.samples);
    lineMono.processIfRelease (line, false);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (sampleMono.processSampleIfRelease (levels[i], false), line.samples[i]) << i;
    expectSameState (sampleMono, lineMono);
}

TEST (IirSections, StateFromTwoMonoSections)
{
    Filter2Base<double> left, right;
    left.x1 = 1.0, left.x2 = 2.0, left.y1 = 3.0, left.y2 = 4.0;
    right.x1 = -1.0, right.x2 = 6.0, right.y1 = 5.0, right.y2 = 0.0;

    Filter2Base<S_Sample> pair;
    pair.copyState (left, right);
    EXPECT_EQ (pair.x2, S_Sample (2.0, 6.0));
    EXPECT_EQ (pair.y1, S_Sample (3.0, 5.0));

    Filter2Base<double> mean;
    mean.a0 = 0.5;
    mean.copyState (left, right);
    // A mono target takes the mean of the two sections: (1 + -1) / 2 = 0 for x1, (2 + 6) / 2 = 4
    // for x2 and (4 + 0) / 2 = 2 for y2.
    EXPECT_EQ (mean.x1, 0.0);
    EXPECT_EQ (mean.x2, 4.0);
    EXPECT_EQ (mean.y2, 2.0);
    EXPECT_EQ (mean.a0, 0.5); // coefficients are not copied

    Filter1Base<S_Sample> pair1;
    ButLPFilter1 l1 (0.1, false), r1 (0.1, false);
    // Each source has just one non-zero value, so a swapped lane or a mix-up of x1 and y1 would
    // show.
    l1.x1 = 7.0;
    r1.y1 = -7.0;
    pair1.copyState (l1, r1);
    EXPECT_EQ (pair1.x1, S_Sample (7.0, 0.0));
    EXPECT_EQ (pair1.y1, S_Sample (0.0, -7.0));
}

TEST (IirSections, PerSampleCallsAllocateNothing)
{
    LPFilter2 lp (0.05, 0.7071, false);
    Filter2Base<S_Sample> pair;
    pair.copyCoefficients (lp);
    LPBessel3 b3 (0.1);
    ButLPFilter1 lp1 (0.05, false);
    SampleLineBase<double, 32> line;
    line.count = 32;

    double sink = 0;
    // The counter starts after all sections and the line exist, so that only the processing calls
    // are measured.
    ScopedAllocationCounter counter;
    for (int i = 0; i < 1000; ++i)
    {
        const double x = std::sin (i * 0.1);
        sink += lp.processSample (x) + pair.processSample (S_Sample (x, -x)).lane1() + b3.processSample (x);
        lp1.fastCalc1 (0.01 + 0.0001 * i);
        sink += lp1.processSample (x);
        // The flag alternates so that both directions of the release logic are covered.
        lp.processIfRelease (line, i % 2 == 0);
    }
    EXPECT_EQ (counter.count(), 0u);
    // Summing the outputs into sink and checking it keeps the results in use.
    EXPECT_TRUE (std::isfinite (sink));
}
