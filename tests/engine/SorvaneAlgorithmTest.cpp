#include "EngineTestSupport.h"
#include "support/AllocationCounter.h"

#include "dsp/KV_LinearFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace engine_test;

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 4096; // at 44.1 kHz
constexpr int latency = blockSize;

// Depth 10 (the whole excess) everywhere, Guard 12 dB so that the random
// excess of plain noise is released and only real resonances are reduced.
void makeReducer (Harness& h, float timingMs = 100.0f, float guardDb = 12.0f)
{
    h.setDepth (10.0f);
    h.setGuard (guardDb);
    h.setTiming (timingMs);
}

// The largest difference between the output and the input delayed by the latency.
double delayError (const arma::mat& in, const arma::mat& out, arma::uword firstFrame = 0)
{
    double worst = 0.0;
    for (arma::uword j = firstFrame; j + latency < in.n_rows; ++j)
        for (arma::uword c = 0; c < in.n_cols; ++c)
            worst = std::max (worst, std::abs (out (j + latency, c) - in (j, c)));
    return worst;
}

// Output over input at hz, in dB, for the frames of one block well after the start.
double toneChangeDb (const arma::mat& in, const arma::mat& out, int block, double hz, arma::uword channel = 0)
{
    const auto first = static_cast<arma::uword> (block * blockSize);
    const arma::vec x = in.col (channel).rows (first, first + blockSize - 1);
    const arma::vec y = out.col (channel).rows (first + latency, first + latency + blockSize - 1);
    return toDb (toneAmplitude (y, hz, rate) / toneAmplitude (x, hz, rate));
}

bool allFinite (const arma::mat& m)
{
    return m.is_finite();
}

// The least-squares slope of a curve over the grid, fitted as ReTilt fits it.
double tiltSlope (const KV_Sorvane_Algorithm& algo, const arma::vec& curveDb)
{
    KV_LinearFit fit;
    fit.init (algo.gridLogFreqs, arma::vec(), 100);
    arma::vec line;
    fit.fit_and_predict (curveDb, line);
    return fit.getSlope();
}

// In dB as the analyser column has them (the single-precision 20 / ln 10).
arma::vec gainsDb (const KV_Sorvane_Algorithm& algo, arma::uword channel)
{
    return arma::log (algo.gains.col (channel)) * static_cast<double> (8.68588924407959f);
}

// Sines with a whole number of cycles in one block, that block repeated: every
// block is analysed alike, so the followers settle on the gains of that one
// spectrum, and besides the tones' own bins the spectrum holds nothing but the
// rounding of the transform.
arma::mat repeatedBlockOfTones (int blocks, const std::vector<Tone>& tones)
{
    return arma::repmat (signal (blockSize, rate, 0.0, tones, 0), blocks, 1);
}

// The curve (in dB) the analyser shows once the followers have settled on the
// spectrum of the last block: the detail level over the coarse level, the
// coarse levels all raised together so that the excess where the detail level
// is highest is at most 50 dB, times Depth, clamped to 0 to 20 dB. The levels
// are taken afresh from the block's spectrum through the engine's own band
// tables, so nothing the engine did to them afterwards leaks in. Also gives the
// excess at that highest detail level before the shift.
arma::vec settledCurveDb (KV_Sorvane_Algorithm& algo, double depth, double& peakExcessDb)
{
    arma::vec detailBands = algo.detailBands, coarseBands = algo.coarseBands;
    arma::vec detail (KV_Sorvane_Algorithm::gridSize), coarse (KV_Sorvane_Algorithm::gridSize);
    algo.detailRebin.calc (algo.binMagsDb, detailBands);
    algo.detailToGrid.calc (detailBands, detail);
    algo.coarseRebin.calc (algo.binMagsDb, coarseBands);
    algo.coarseToGrid.calc (coarseBands, coarse);

    const arma::uword peak = detail.index_max();
    peakExcessDb = detail (peak) - coarse (peak);
    const double shift = std::max (0.0, peakExcessDb - 50.0);
    return -arma::clamp ((detail - coarse - shift) * depth, 0.0, 20.0);
}
} // namespace

TEST (SorvaneAlgorithmTest, LatencyIsOneBlock)
{
    struct Case
    {
        float hostRate, oversampling;
        int expectedBlock;
    };
    for (const auto c : { Case { 44100, 1, 4096 }, Case { 48000, 1, 4096 }, Case { 96000, 1, 8192 },
                          Case { 32000, 1, 4096 }, Case { 48000, 2, 8192 } })
    {
        Harness h (c.hostRate, 1, c.oversampling);
        const int n = c.expectedBlock;
        EXPECT_EQ (h.blockSize(), n) << c.hostRate << " x " << c.oversampling;
        EXPECT_EQ (h.algo.paramStack.find (KVP.latencySamples)->value, static_cast<float> (n));
        EXPECT_EQ (h.algo.processingRate, static_cast<int> (c.hostRate * c.oversampling));

        // Twice: after set-up, and after a hand-over that changes nothing but
        // still flushes and restarts the delay.
        for (int pass = 0; pass < 2; ++pass)
        {
            arma::mat in (static_cast<arma::uword> (2 * n), 1, arma::fill::zeros);
            in (0, 0) = 1.0;
            const arma::mat out = h.process (in);
            for (int j = 0; j < n; ++j)
                ASSERT_EQ (out (static_cast<arma::uword> (j), 0), 0.0) << "frame " << j << ", pass " << pass;
            EXPECT_NEAR (out (static_cast<arma::uword> (n), 0), 1.0, 1e-5) << c.hostRate << ", pass " << pass;
            EXPECT_EQ (arma::index_max (arma::abs (out.col (0))), static_cast<arma::uword> (n));
            h.restart();
        }
    }
}

TEST (SorvaneAlgorithmTest, ZeroDepthPassesTheInputDelayed)
{
    const int blocks = 4;
    const arma::mat in = arma::join_rows (signal (blocks * blockSize, rate, 0.3, { { 440, 0.5 } }, 1),
                                          signal (blocks * blockSize, rate, 0.3, { { 3000, 0.5 } }, 2));
    // L/R and M/S (encoded and decoded around unity gains); ReTilt at full
    // strength changes nothing when nothing is reduced.
    for (const float mode : { 0.0f, 1.0f })
    {
        Harness h;
        h.setDepth (0.0f);
        h.setGuard (0.0f);
        h.set (KVP.retilt, 100.0f);
        h.setAndRestart (KVP.ch_mode, mode);
        const arma::mat out = h.process (in);
        EXPECT_LT (delayError (in, out), 2e-5) << "mode " << mode;
        EXPECT_TRUE (arma::all (arma::vectorise (h.algo.gains) == 1.0)) << "mode " << mode;
    }
}

TEST (SorvaneAlgorithmTest, AStationaryResonanceIsReducedByAtMost20dB)
{
    struct Case
    {
        const char* name;
        double amplitude;
        float guardDb;
        bool reduced;
    };
    const Case cases[] = {
        { "a sine 6 dB over the noise", 0.1, 12.0f, true },
        { "a sine 46 dB over the noise", 10.0, 12.0f, true },
        { "a Guard above the reduction", 0.1, 24.0f, false },
    };

    const int blocks = 10;
    for (const auto& c : cases)
    {
        Harness h (44100.0f, 1);
        makeReducer (h, 100.0f, c.guardDb);
        const arma::mat in = signal (blocks * blockSize, rate, 0.05, { { 1000, c.amplitude } }, 3);
        const arma::mat out = h.process (in);

        const arma::uword resonance = h.gridIndex (1000);
        for (arma::uword k = 0; k < KV_Sorvane_Algorithm::gridSize; ++k)
        {
            const double g = h.algo.gains (k, 0);
            EXPECT_GE (g, 0.1 * (1.0 - 1e-6)) << c.name << ": never more than 20 dB, grid point " << k;
            const bool nearResonance = std::abs (std::log2 (h.algo.gridFreqs (k) / 1000.0)) < 0.3;
            if (! nearResonance || ! c.reduced)
            {
                EXPECT_EQ (g, 1.0) << c.name << ": left alone at " << h.algo.gridFreqs (k) << " Hz";
            }
        }

        const double change = toneChangeDb (in, out, blocks - 2, 1000);
        if (c.reduced)
        {
            EXPECT_LT (h.algo.gains (resonance, 0), 0.2) << c.name;
            EXPECT_LT (change, -10.0) << c.name;
            EXPECT_GT (change, -20.5) << c.name;
            // The noise far from the resonance passes as it was.
            EXPECT_NEAR (toneChangeDb (in, out, blocks - 2, 5000), 0.0, 0.5) << c.name;
        }
        else
        {
            EXPECT_LT (delayError (in, out), 2e-5) << c.name;
        }
    }
}

TEST (SorvaneAlgorithmTest, TimingSetsHowFastTheReductionFollows)
{
    const int blocks = 12;
    const arma::mat in = signal (blocks * blockSize, rate, 0.05, { { 1000, 0.1 } }, 4);

    // Guard 0 dB releases nothing, so the gains show the followers themselves.
    auto blocksToHalve = [&] (float timingMs)
    {
        Harness h (44100.0f, 1);
        makeReducer (h, timingMs, 0.0f);
        for (int b = 0; b < blocks; ++b)
        {
            const auto first = static_cast<arma::uword> (b * blockSize);
            h.process (in.rows (first, first + blockSize - 1));
            EXPECT_EQ (h.algo.followers[0][h.gridIndex (1000)].getWindow(), timingMs);
            if (h.gainAt (1000) <= 0.5)
                return b;
        }
        return blocks;
    };

    const int fast = blocksToHalve (50.0f);
    const int slow = blocksToHalve (800.0f);
    EXPECT_LE (fast, 1);
    EXPECT_GT (slow, fast + 4);
    EXPECT_LT (slow, blocks);
}

TEST (SorvaneAlgorithmTest, LinkLrAtFullGivesBothChannelsTheSameGains)
{
    const int blocks = 5;
    const arma::mat in = arma::join_rows (signal (blocks * blockSize, rate, 0.05, { { 1000, 0.3 } }, 5),
                                          signal (blocks * blockSize, rate, 0.05, { { 2000, 0.3 } }, 6));
    Harness independent;
    makeReducer (independent, 50.0f);
    independent.process (in);
    EXPECT_LT (independent.gainAt (1000, 0), 0.3);
    EXPECT_EQ (independent.gainAt (1000, 1), 1.0);
    EXPECT_LT (independent.gainAt (2000, 1), 0.3);
    EXPECT_EQ (independent.gainAt (2000, 0), 1.0);

    Harness linked;
    makeReducer (linked, 50.0f);
    linked.set (KVP.ch_link_lr, 100.0f); // ramps over 10 ms
    linked.process (in);
    EXPECT_TRUE (arma::all (linked.algo.gains.col (0) == linked.algo.gains.col (1)));
    EXPECT_LT (linked.gainAt (1000, 1), 0.7);
    EXPECT_LT (linked.gainAt (2000, 0), 0.7);

    // Half way: each channel is half its own gain, half the mean. At 1 kHz the
    // right channel's own gain is 1 (released by the Guard).
    Harness half;
    makeReducer (half, 50.0f);
    half.set (KVP.ch_link_lr, 50.0f);
    half.process (in);
    const arma::uword k = half.gridIndex (1000);
    const double left = half.algo.followers[0][k].getValue();
    const double mean = (left + 1.0) * 0.5;
    EXPECT_NEAR (half.algo.gains (k, 0), 0.5 * mean + 0.5 * left, 1e-12);
    EXPECT_NEAR (half.algo.gains (k, 1), 0.5 * mean + 0.5, 1e-12);
}

TEST (SorvaneAlgorithmTest, MidSideProcessesMidAndSideAndWeightBalancesThem)
{
    // Mid carries a resonance at 1 kHz, side one at 2 kHz.
    const int blocks = 5;
    const arma::vec mid = signal (blocks * blockSize, rate, 0.05, { { 1000, 0.3 } }, 7);
    const arma::vec side = signal (blocks * blockSize, rate, 0.05, { { 2000, 0.3 } }, 8);
    const arma::mat in = arma::join_rows (mid + side, mid - side);

    struct Case
    {
        float mode, weight;
        bool midReduced, sideReduced;
    };
    for (const auto c : { Case { 1, 0, true, true }, Case { 1, -100, false, true }, Case { 1, 100, true, false },
                          Case { 0, -100, true, true } })
    {
        Harness h;
        makeReducer (h, 50.0f);
        h.setAndRestart (KVP.ch_mode, c.mode);
        h.set (KVP.ch_weight_ms, c.weight);
        h.process (in);

        if (c.mode == 1.0f)
        {
            // Channel 0 is the mid, channel 1 the side.
            EXPECT_EQ (h.gainAt (1000, 0) < 0.3, c.midReduced) << "weight " << c.weight;
            EXPECT_EQ (h.gainAt (2000, 1) < 0.3, c.sideReduced) << "weight " << c.weight;
            EXPECT_EQ (h.gainAt (2000, 0), 1.0);
            if (! c.midReduced)
            {
                EXPECT_TRUE (arma::all (h.algo.gains.col (0) == 1.0)) << "the mid left unprocessed";
            }
            if (! c.sideReduced)
            {
                EXPECT_TRUE (arma::all (h.algo.gains.col (1) == 1.0)) << "the side left unprocessed";
            }
        }
        else
        {
            // L/R mode: both channels hold both resonances; the weight does nothing.
            for (arma::uword ch = 0; ch < 2; ++ch)
            {
                EXPECT_LT (h.gainAt (1000, static_cast<int> (ch)), 0.5) << "channel " << ch;
                EXPECT_LT (h.gainAt (2000, static_cast<int> (ch)), 0.5) << "channel " << ch;
            }
        }
    }
}

TEST (SorvaneAlgorithmTest, ReTiltTakesOutTheTiltOfTheReduction)
{
    // Strong resonances only in the upper octaves, resolved by 36 bands per
    // octave: the reduction tilts downwards.
    const int blocks = 4;
    const arma::mat in = signal (blocks * blockSize, rate, 0.05,
                                 { { 5000, 1.0 }, { 7000, 1.0 }, { 10000, 1.0 }, { 14000, 1.0 } }, 9);
    struct Case
    {
        const char* name;
        float retilt, retiltActive, delta;
        bool compensated;
    };
    const Case cases[] = {
        { "ReTilt 100 %", 100, 1, 0, true },
        { "ReTilt 0 %", 0, 1, 0, false },
        { "ReTilt Active off", 100, 0, 0, false },
        { "Delta on", 100, 1, 1, false },
    };

    for (const auto& c : cases)
    {
        Harness h (44100.0f, 1);
        makeReducer (h, 50.0f, 6.0f);
        h.set (KVP.bands, 36.0f);
        h.set (KVP.retilt, c.retilt);
        h.set (KVP.retilt_active, c.retiltActive);
        h.set (KVP.delta, c.delta);
        KV_Algorithm_GUI_Bridge bridge;
        h.algo.linkGuiBridge (&bridge);
        bridge.setAttached (true);
        h.process (in);

        // The analyser shows the gains before ReTilt; the gains applied are after it.
        const arma::vec before = h.algo.guiColumns[1];
        const arma::vec after = gainsDb (h.algo, 0);
        const double beforeSlope = tiltSlope (h.algo, before);
        ASSERT_LT (beforeSlope, -0.005) << c.name << ": the test needs a tilted reduction";
        if (c.compensated)
        {
            EXPECT_NEAR (tiltSlope (h.algo, after), 0.0, 1e-9) << c.name;
        }
        else
        {
            for (arma::uword k = 0; k < after.n_elem; ++k)
                ASSERT_NEAR (after (k), before (k), 1e-9) << c.name << ", grid point " << k;
        }
    }
}

TEST (SorvaneAlgorithmTest, OutputGainRampsOverOneBlockAndWaitsWhileDeltaIsOn)
{
    // A constant input through unity gains makes every output sample the gain.
    Harness h (44100.0f, 1);
    const arma::mat in (blockSize, 1, arma::fill::value (0.5));
    arma::mat out;
    std::vector<double> stream;
    auto run = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            h.process (in, out);
            stream.insert (stream.end(), out.begin(), out.end());
        }
    };
    // Output row j of the block collected by blocks b is frame b * N + N + j.
    auto row = [&] (size_t block, size_t j) { return stream[block * blockSize + latency + j]; };

    run (2);
    h.set (KVP.output, 6.0f);
    run (2);
    const double target = 1.99526;
    const size_t ramped = 2;
    EXPECT_NEAR (row (ramped, 0), 0.5, 1e-6);
    EXPECT_NEAR (row (ramped, blockSize / 2), 0.5 * (1.0 + (target - 1.0) * (blockSize / 2) / (blockSize - 1.0)), 1e-5);
    EXPECT_NEAR (row (ramped, blockSize - 1), 0.5 * target, 1e-5);
    for (size_t j = 1; j < blockSize; ++j)
        ASSERT_GT (row (ramped, j), row (ramped, j - 1) - 1e-6) << "a steady ramp, row " << j;
    EXPECT_NEAR (row (ramped - 1, blockSize - 1), 0.5, 1e-6) << "the block before is untouched";

    // Under Delta there is no output gain, and a change waits until Delta is off.
    h.set (KVP.delta, 1.0f);
    h.set (KVP.output, -6.0f);
    run (4);
    EXPECT_NEAR (stream.back(), 0.5, 1e-6);
    h.set (KVP.delta, 0.0f); // ramps back over 200 ms
    const size_t deltaOff = stream.size() / blockSize;
    run (5);

    size_t firstAfter = 0;
    for (size_t b = deltaOff; b + 1 < stream.size() / blockSize; ++b)
        if (std::abs (row (b, 0) - 0.5) > 1e-4 || std::abs (row (b, blockSize - 1) - 0.5) > 1e-4)
        {
            firstAfter = b;
            break;
        }
    ASSERT_GT (firstAfter, 0u);
    EXPECT_NEAR (row (firstAfter, 0), 0.5 * target, 1e-5) << "from the gain before Delta";
    EXPECT_NEAR (row (firstAfter, blockSize - 1), 0.5 * 0.501187, 1e-5) << "to the new one";
}

TEST (SorvaneAlgorithmTest, SidechainKeyDrivesTheReduction)
{
    // The main input has a faint 1 kHz component that alone is not reduced;
    // the key has a strong one.
    const int blocks = 6;
    const arma::mat in = signal (blocks * blockSize, rate, 0.05, { { 1000, 0.01 } }, 10);
    const arma::mat loudKey = signal (blocks * blockSize, rate, 0.05, { { 1000, 0.3 } }, 11);
    const arma::mat silentKey (in.n_rows, 1, arma::fill::zeros);

    struct Case
    {
        const char* name;
        float sidechain;
        const arma::mat* key;
        bool reduced;
    };
    const Case cases[] = {
        { "Sidechain on, the key has the resonance", 1, &loudKey, true },
        { "Sidechain off, the host passes the input as key", 0, &in, false },
        { "Sidechain on, a silent key", 1, &silentKey, false },
    };
    for (const auto& c : cases)
    {
        Harness h (44100.0f, 1);
        makeReducer (h, 50.0f);
        h.setAndRestart (KVP.sidechain, c.sidechain);
        const arma::mat out = h.process (in, c.key);
        if (c.reduced)
        {
            EXPECT_LT (h.gainAt (1000), 0.3) << c.name;
            EXPECT_LT (toneChangeDb (in, out, blocks - 2, 1000), -8.0) << c.name;
        }
        else
        {
            EXPECT_TRUE (arma::all (h.algo.gains.col (0) == 1.0)) << c.name;
            EXPECT_LT (delayError (in, out), 2e-5) << c.name;
        }
    }
}

TEST (SorvaneAlgorithmTest, SilentBlocksTakeTheBypassBelowTheThreshold)
{
    // After a reduction has built up, one block far quieter: at a peak just
    // below 1e-7 it is not analysed (the followers relax, the analyser shows
    // 0 dB); at exactly 1e-7 it is, and the excess does not depend on the level.
    const arma::mat loud = signal (4 * blockSize, rate, 0.05, { { 1000, 0.1 } }, 12);
    arma::mat quiet = loud.rows (0, blockSize - 1);
    quiet *= 1e-7 / arma::abs (quiet).max();
    const arma::uword peak = arma::index_max (arma::abs (quiet.col (0)));

    for (const double level : { 0.99e-7, 1e-7 })
    {
        Harness h (44100.0f, 1);
        makeReducer (h);
        KV_Algorithm_GUI_Bridge bridge;
        h.algo.linkGuiBridge (&bridge);
        bridge.setAttached (true);
        h.process (loud);
        ASSERT_LT (h.gainAt (1000), 0.2);

        arma::mat block = quiet * (level / 1e-7);
        block (peak, 0) = std::copysign (level, block (peak, 0));
        h.process (block);
        const bool bypassed = level < 1e-7;
        EXPECT_EQ (h.gainAt (1000) > 0.5, bypassed) << level;
        EXPECT_EQ (arma::all (h.algo.guiColumns[1] == 0.0), bypassed) << level;
    }
}

TEST (SorvaneAlgorithmTest, NonFiniteSamplesDoNotPoisonTheAnalysis)
{
    const int blocks = 12;
    const arma::mat clean = arma::join_rows (signal (blocks * blockSize, rate, 0.05, { { 1000, 0.1 } }, 13),
                                             signal (blocks * blockSize, rate, 0.05, { { 1000, 0.1 } }, 14));
    arma::mat broken = clean;
    broken (5 * blockSize + 3, 0) = std::numeric_limits<double>::quiet_NaN();
    broken (6 * blockSize + 100, 1) = std::numeric_limits<double>::infinity();
    broken (6 * blockSize + 200, 0) = -std::numeric_limits<double>::infinity();
    broken (7 * blockSize, 1) = 1e300;

    Harness reference;
    makeReducer (reference);
    reference.process (clean);

    Harness h;
    makeReducer (h);
    const arma::mat out = h.process (broken);

    EXPECT_TRUE (allFinite (out));
    EXPECT_TRUE (allFinite (h.algo.gains));
    // Four blocks after the last bad sample the followers are where they would be.
    EXPECT_LT (arma::abs (h.algo.gains - reference.algo.gains).max(), 0.02);
    EXPECT_LT (h.gainAt (1000, 0), 0.2);
    EXPECT_LT (h.gainAt (1000, 1), 0.2);
}

TEST (SorvaneAlgorithmTest, NothingAllocatesAfterSetUp)
{
    Harness h;
    makeReducer (h, 100.0f, 6.0f);
    h.set (KVP.retilt, 50.0f);
    KV_Algorithm_GUI_Bridge bridge;
    h.algo.linkGuiBridge (&bridge);
    bridge.setAttached (true);

    const arma::mat in = arma::join_rows (signal (blockSize, rate, 0.05, { { 1000, 0.1 } }, 15),
                                          signal (blockSize, rate, 0.05, { { 2000, 0.1 } }, 16));
    const arma::mat silent (blockSize, 2, arma::fill::zeros);
    arma::mat out (blockSize, 2);
    h.process (in, out);
    h.process (in, out);
    const arma::uword bandsAt12 = h.algo.numDetailBands;

    arma::uword bandsAt3 = 0, bandsAt36 = 0;
    double peakAfterBandsChange = 0.0;
    size_t allocations = 0;
    {
        ScopedAllocationCounter counter;

        // Bands/Octave, coarser and finer, on the audio thread; no flush, so
        // the output goes on without a gap.
        h.set (KVP.bands, 3.0f);
        h.process (in, out);
        bandsAt3 = h.algo.numDetailBands;
        for (const double v : out)
            peakAfterBandsChange = std::max (peakAfterBandsChange, std::abs (v));
        h.set (KVP.bands, 36.0f);
        h.process (in, out);
        bandsAt36 = h.algo.numDetailBands;
        h.set (KVP.bands, 2.5f);
        h.process (in, out);

        // Band points: more active points than ever before, moved, re-sorted.
        for (int p = 1; p < KVPStruct::numDepthPoints; ++p)
        {
            const auto i = static_cast<size_t> (p);
            h.set (KVP.bandDepthActive[i], 1.0f);
            h.set (KVP.bandDepthFreq[i], 20000.0f / static_cast<float> (p));
            h.set (KVP.bandDepthValue[i], static_cast<float> (p % 10));
        }
        for (int p = 1; p < KVPStruct::numTimingPoints; ++p)
        {
            h.set (KVP.bandTimingActive[static_cast<size_t> (p)], 1.0f);
            h.set (KVP.bandGuardActive[static_cast<size_t> (p)], 1.0f);
            h.set (KVP.bandGuardFreq[static_cast<size_t> (p)], 500.0f * static_cast<float> (p));
        }
        h.process (in, out);

        // Ramped and plain changes, the processor switched off and on.
        h.set (KVP.output, 3.0f);
        h.set (KVP.ch_link_lr, 60.0f);
        h.set (KVP.delta, 1.0f);
        h.set (KVP.active, 0.0f);
        h.process (in, out);
        h.set (KVP.active, 1.0f);
        h.set (KVP.delta, 0.0f);
        h.process (in, out);

        // Hand-overs of crossfade changes (each flushes), the key path and a silent block.
        h.setAndRestart (KVP.ch_mode, 1.0f);
        h.process (in, out);
        h.setAndRestart (KVP.sidechain, 1.0f);
        h.process (in, out, &in);
        h.process (silent, out, &silent);

        allocations = counter.count();
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_LT (bandsAt3, bandsAt12);
    EXPECT_GT (peakAfterBandsChange, 0.1);
    EXPECT_GT (bandsAt36, bandsAt12);
    EXPECT_TRUE (allFinite (out));
}

TEST (SorvaneAlgorithmTest, CopiesAreDeepAndRunIndependently)
{
    const arma::mat in = arma::join_rows (signal (5 * blockSize, rate, 0.05, { { 1000, 0.1 } }, 17),
                                          signal (5 * blockSize, rate, 0.05, { { 3000, 0.1 } }, 18));
    const arma::mat start = in.rows (0, 3 * blockSize - 1);
    const arma::mat rest = in.rows (3 * blockSize, 5 * blockSize - 1);

    Harness a;
    makeReducer (a);
    KV_Algorithm_GUI_Bridge bridgeA, bridgeB;
    a.algo.linkGuiBridge (&bridgeA);
    bridgeA.setAttached (true);
    bridgeB.setAttached (true);
    a.process (start);

    Harness b = a; // every member, including the filters' state and the followers
    Harness c = a;
    b.algo.linkGuiBridge (&bridgeB);
    c.algo.linkGuiBridge (nullptr);

    // The copies read their own stacks: a change in b reaches neither a nor c.
    b.algo.paramStack.set (KVP.output, 6.0f, true);

    const arma::mat outA = a.process (rest);
    const arma::mat outB = b.process (rest);
    const arma::mat outC = c.process (rest);
    EXPECT_TRUE (arma::approx_equal (outA, outC, "absdiff", 0.0));
    EXPECT_FALSE (arma::approx_equal (outA, outB, "absdiff", 1e-3));
    EXPECT_TRUE (arma::approx_equal (a.algo.gains, b.algo.gains, "absdiff", 0.0));
    EXPECT_EQ (a.algo.outputGainTarget, 1.0f);
    EXPECT_NEAR (b.algo.outputGainTarget, 1.99526f, 1e-5f);

    // Each bridge got its own instance's curves.
    KV_Algorithm_GUI_Bridge::ColumnSet fromA, fromB;
    ASSERT_TRUE (bridgeA.readLatest (fromA));
    ASSERT_TRUE (bridgeB.readLatest (fromB));
    EXPECT_TRUE (arma::approx_equal (fromA[1], fromB[1], "absdiff", 0.0));
}

TEST (SorvaneAlgorithmTest, ABlockLeftUnfinishedByACopyOrAFlushGoesOnCorrectly)
{
    // A block's work runs over the frames after its first: its first rows are
    // given directly, then its transforms. A copy made at any of those frames
    // runs on as the original does, and a restart there drops the rest.
    const arma::mat in = arma::join_rows (signal (5 * blockSize, rate, 0.05, { { 1000, 0.1 } }, 19),
                                          signal (5 * blockSize, rate, 0.05, { { 3000, 0.1 } }, 20));
    for (const arma::uword split : { 3u * blockSize, 3u * blockSize + 1, 3u * blockSize + 70, 3u * blockSize + 129 })
    {
        SCOPED_TRACE (split);
        Harness a;
        makeReducer (a);
        a.process (in.rows (0, split - 1));
        Harness b = a;
        const arma::mat rest = in.rows (split, 5 * blockSize - 1);
        EXPECT_TRUE (arma::approx_equal (a.process (rest), b.process (rest), "absdiff", 0.0));

        Harness c;
        makeReducer (c);
        c.process (in.rows (0, split - 1));
        c.restart();
        const arma::mat afterRestart = c.process (rest);
        EXPECT_EQ (arma::abs (afterRestart.rows (0, latency - 1)).max(), 0.0);
        EXPECT_GT (arma::abs (afterRestart.rows (latency, afterRestart.n_rows - 1)).max(), 0.05);
    }
}

TEST (SorvaneAlgorithmTest, BandCurvesFollowThePointsAndTheProcessorState)
{
    Harness h (44100.0f, 1);
    auto& algo = h.algo;
    const arma::uword below = h.gridIndex (990), above = h.gridIndex (1010);
    ASSERT_LT (algo.gridFreqs (below), 1000.0);
    ASSERT_GT (algo.gridFreqs (above), 1000.0);

    // No active point: every curve is 0.
    EXPECT_TRUE (arma::all (algo.depthCurve == 0.0));
    EXPECT_TRUE (arma::all (algo.guardCurve == 0.0));

    // One point: a constant; Depth values are tenths, Guard values dB.
    h.setDepth (5.0f);
    h.setGuard (6.0f);
    h.setTiming (250.0f);
    h.process (arma::mat (blockSize, 1, arma::fill::zeros));
    EXPECT_TRUE (arma::all (algo.depthCurve == static_cast<double> (0.5f)));
    EXPECT_TRUE (arma::all (arma::abs (algo.guardCurve - 0.501187) < 1e-6));
    EXPECT_TRUE (arma::all (algo.timingCurve == 250.0));

    // Two points at the same frequency: a jump there, the higher point number above it.
    auto point = [&] (int p, float hz, float value)
    {
        const auto i = static_cast<size_t> (p);
        h.set (KVP.bandDepthActive[i], 1.0f);
        h.set (KVP.bandDepthFreq[i], hz);
        h.set (KVP.bandDepthValue[i], value);
    };
    point (0, 500.0f, 0.0f);
    point (1, 1000.0f, 2.0f);
    point (2, 1000.0f, 8.0f);
    h.process (arma::mat (blockSize, 1, arma::fill::zeros));
    EXPECT_LE (algo.depthCurve (below), 0.2 + 1e-7);
    EXPECT_GT (algo.depthCurve (below), 0.15);
    EXPECT_NEAR (algo.depthCurve (above), 0.8, 1e-6);
    point (1, 1000.0f, 8.0f);
    point (2, 1000.0f, 2.0f);
    h.process (arma::mat (blockSize, 1, arma::fill::zeros));
    EXPECT_NEAR (algo.depthCurve (above), 0.2, 1e-6);

    // Processor off: no Depth, Timing at its fixed pace, Guard unchanged.
    const arma::vec guard = algo.guardCurve;
    h.set (KVP.active, 0.0f);
    h.process (arma::mat (blockSize, 1, arma::fill::zeros));
    EXPECT_TRUE (arma::all (algo.depthCurve == 0.0));
    EXPECT_TRUE (arma::all (algo.timingCurve == 200.0));
    EXPECT_EQ (algo.followers[0][100].getWindow(), 200.0f);
    EXPECT_TRUE (arma::approx_equal (algo.guardCurve, guard, "absdiff", 0.0));

    // A Guard beyond 740 dB would underflow: the smallest gain instead.
    h.setGuard (800.0f);
    h.process (arma::mat (blockSize, 1, arma::fill::zeros));
    EXPECT_TRUE (arma::all (algo.guardCurve == static_cast<double> (1e-37f)));
}

TEST (SorvaneAlgorithmTest, APeakFarAboveItsOctaveCountsAsFiftyDbAndTheShiftLowersEveryOtherExcess)
{
    // Two pure tones, 500 Hz and 250 Hz 20 dB below it, and nothing else:
    // beside the tones' bins the spectrum holds only rounding, so the 500 Hz
    // peak stands far more than 50 dB above its coarse level. Guard 0 dB
    // releases nothing, so the analyser shows every reduction.
    const double binHz = rate / blockSize;
    const Tone peak { 46 * binHz, 0.5 }, lower { 23 * binHz, 0.05 };
    const int blocks = 12;
    const arma::mat in = repeatedBlockOfTones (blocks, { peak, lower });

    struct Case
    {
        float depth;      // the Depth value: tenths of the excess
        double peakCutDb; // 50 dB of excess times Depth, at most 20
    };
    for (const auto c : { Case { 10.0f, 20.0 }, Case { 3.0f, 15.0 } })
    {
        Harness h (44100.0f, 1);
        h.setDepth (c.depth);
        h.setGuard (0.0f);
        h.setTiming (50.0f);
        KV_Algorithm_GUI_Bridge bridge;
        h.algo.linkGuiBridge (&bridge);
        bridge.setAttached (true);
        const arma::mat out = h.process (in);

        KV_Algorithm_GUI_Bridge::ColumnSet shown;
        ASSERT_TRUE (bridge.readLatest (shown));
        const arma::vec& curve = shown[1];
        double peakExcessDb = 0.0;
        const arma::vec expected = settledCurveDb (h.algo, c.depth / 10.0, peakExcessDb);
        ASSERT_GT (peakExcessDb, 60.0) << "the peak must stand well over 50 dB above its octave";

        auto octavesFrom = [&] (arma::uword k, double hz)
        { return std::abs (std::log2 (h.algo.gridFreqs (k) / hz)); };
        auto deepestExpectedCut = [&] (double hz)
        {
            double cut = 0.0;
            for (arma::uword k = 0; k < expected.n_elem; ++k)
                if (octavesFrom (k, hz) < 1.0 / 12.0)
                    cut = std::max (cut, -expected (k));
            return cut;
        };
        // The lower tone keeps a part of its excess after the shift: its
        // reduction is neither zero nor the cap, so it shows the size of the shift.
        const double lowerCut = deepestExpectedCut (lower.hz);
        ASSERT_GT (lowerCut, 1.0) << "depth " << c.depth;
        ASSERT_LT (lowerCut, 19.0) << "depth " << c.depth;

        // At the peak the excess counts as 50 dB, and nothing is cut deeper.
        EXPECT_NEAR (curve (h.gridIndex (peak.hz)), -c.peakCutDb, 1e-3) << "depth " << c.depth;
        EXPECT_GE (curve.min(), -c.peakCutDb - 1e-3) << "depth " << c.depth;

        // Everywhere else the excess is lowered by the same shift; away from
        // the tones that leaves nothing to reduce.
        const arma::uword worst = arma::index_max (arma::abs (curve - expected));
        EXPECT_NEAR (curve (worst), expected (worst), 1e-3)
            << "depth " << c.depth << ", " << h.algo.gridFreqs (worst) << " Hz";
        arma::uword deepestAway = 0; // 10 Hz is far from both tones
        for (arma::uword k = 0; k < curve.n_elem; ++k)
        {
            const bool away = octavesFrom (k, peak.hz) > 1.0 / 3.0 && octavesFrom (k, lower.hz) > 1.0 / 3.0;
            if (away && curve (k) < curve (deepestAway))
                deepestAway = k;
        }
        EXPECT_GT (curve (deepestAway), -1e-3)
            << "depth " << c.depth << ", " << h.algo.gridFreqs (deepestAway) << " Hz";

        // What is heard: each tone is cut, never deeper than the rule allows around it.
        for (const auto& tone : { peak, lower })
        {
            const double heard = toneChangeDb (in, out, blocks - 2, tone.hz);
            EXPECT_LT (heard, -1.0) << "depth " << c.depth << ", " << tone.hz << " Hz";
            EXPECT_GT (heard, -deepestExpectedCut (tone.hz) - 0.2)
                << "depth " << c.depth << ", " << tone.hz << " Hz";
        }
    }
}
