#include "engine/KV_Sorvane_Algorithm.h"

#include "processor/KVP.h"

#include "dsp/KV_FFTPlans.h"
#include "dsp/KV_VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Level conversions use single-precision constants in double arithmetic.
constexpr double dbFloor = static_cast<double> (1e-37f);
constexpr double dbFactor = static_cast<double> (8.68588924407959f);       // 20 / ln 10
constexpr double linearFactor = static_cast<double> (0.1151292622089386f); // ln 10 / 20
constexpr double silenceThreshold = 1e-7;
constexpr double peakExcessLimit = 50.0;
constexpr double maxReductionDb = 20.0;
constexpr double curveFloorDb = -740.0;
constexpr double retiltMin = 1e-9;
constexpr double retiltMax = 1e9;
constexpr float retiltScale = 1.7f;
constexpr float followerWindowMs = 300.0f;
constexpr double inactiveTimingMs = 200.0;
constexpr int referenceRate = 44100;
constexpr int referenceBlockSize = 4096;
constexpr int retiltFitPoints = 100;

// A frequency (or magnitude) in dB: 20 log10, with zero and below floored.
double toDb (double x) noexcept
{
    return std::log (std::max (x, dbFloor)) * dbFactor;
}

float entryValue (const KV_Parameter* e) noexcept
{
    return e != nullptr ? e->value : 0.0f;
}

bool isChanged (const KV_Parameter* e) noexcept
{
    return e != nullptr && e->changed;
}

const KV_Parameter* findEntry (const KV_ParameterStack& stack, const std::vector<int>& indices, int j)
{
    return j < static_cast<int> (indices.size()) ? stack.find (indices[static_cast<size_t> (j)]) : nullptr;
}

// The largest absolute value; NaN never wins.
double peakOf (const arma::Mat<double>& m) noexcept
{
    double peak = 0.0;
    const double* p = m.memptr();
    for (arma::uword i = 0; i < m.n_elem; ++i)
    {
        const double a = std::abs (p[i]);
        if (a > peak)
            peak = a;
    }
    return peak;
}

// NaN, infinity and absurd values become silence: they would otherwise pass
// through the transforms into every bin, the followers and the filter's
// overlap and history, and keep the output broken long after the sample.
void sanitise (arma::Mat<double>& block) noexcept
{
    double* p = block.memptr();
    for (arma::uword i = 0; i < block.n_elem; ++i)
        p[i] = std::abs (p[i]) <= KV_Sorvane_Algorithm::maxInputMagnitude ? p[i] : 0.0;
}

// Column c of m as a vector that uses m's memory (no copy, no allocation).
arma::Col<double> columnOf (const arma::Mat<double>& m, int c) noexcept
{
    return arma::Col<double> (const_cast<double*> (m.colptr (static_cast<arma::uword> (c))), m.n_rows, false, true);
}

// The collected block into `block`: the two trade their storage (the collector
// is written over from its first row before it is read again), or, should the
// shapes differ, a copy.
void takeBlock (KV_Sorvane_Algorithm::BlockBuffer& from, arma::Mat<double>& block)
{
    if (block.n_rows == from.frames.n_rows && block.n_cols == from.frames.n_cols)
        block.swap (from.frames);
    else
        block = from.frames;
}

void resetCollector (KV_Sorvane_Algorithm::BlockBuffer& b, int length, int channels)
{
    b.length = length;
    b.channels = channels;
    b.frames.zeros (static_cast<arma::uword> (length), static_cast<arma::uword> (channels));
    b.position = 0;
    b.ready = false;
}

} // namespace

//==============================================================================
KV_Sorvane_Algorithm::BandPointSet::BandPointSet (int numPoints)
    : active (static_cast<size_t> (numPoints), 0),
      freq (static_cast<size_t> (numPoints), 0.0f),
      value (static_cast<size_t> (numPoints), 0.0f),
      order (static_cast<size_t> (numPoints), 0)
{
}

KV_Sorvane_Algorithm::KV_Sorvane_Algorithm()
    : guiColumns (3),
      depthPoints (KVPStruct::numDepthPoints),
      timingPoints (KVPStruct::numTimingPoints),
      guardPoints (KVPStruct::numGuardPoints)
{
    std::fill (std::begin (cachedIndex), std::end (cachedIndex), -1);

    // The grid and the curves do not depend on the rate; having them from the
    // start keeps the intake safe even before init, and the bridge's shape known.
    buildGrid();
    depthCurve.zeros (gridSize);
    timingCurve.zeros (gridSize);
    guardCurve.zeros (gridSize);
    curveBuilder.reserve (static_cast<size_t> (KVPStruct::numDepthPoints));
}

void KV_Sorvane_Algorithm::buildGrid()
{
    // 500 points equally spaced on log10 from minFreq to maxFreq, the last one exact.
    const double a = std::log10 (minFreq);
    const double b = std::log10 (maxFreq);
    gridFreqs.set_size (gridSize);
    gridLogFreqs.set_size (gridSize);
    for (int j = 0; j < gridSize; ++j)
    {
        const auto k = static_cast<arma::uword> (j);
        gridFreqs (k) = j < gridSize - 1 ? std::pow (10.0, a + j * (b - a) / (gridSize - 1)) : std::pow (10.0, b);
        gridLogFreqs (k) = toDb (gridFreqs (k));
    }

    guiColumns.resize (3);
    for (auto& column : guiColumns)
        column.zeros (gridSize);
    guiColumns[0] = gridFreqs;
}

//==============================================================================
bool KV_Sorvane_Algorithm::isMidSide() noexcept
{
    const KV_Parameter* mode = chModeEntry();
    return mode != nullptr && mode->value == 1.0f;
}

template <int C>
void KV_Sorvane_Algorithm::runBlock (bool withKey)
{
    // A block still pending (only if blocks came faster than one frame apart,
    // which they never do) is completed first.
    if (blockPending)
        finishPendingBlock();

    inputBuffer.ready = false;
    inputBuffer.position = 0;
    takeBlock (inputBuffer, inputBlock);
    sanitise (inputBlock);
    if (withKey)
    {
        sidechainBuffer.ready = false;
        sidechainBuffer.position = 0;
        takeBlock (sidechainBuffer, sidechainBlock);
        sanitise (sidechainBlock);
    }

    // May re-initialise and flush, which zeroes both block copies.
    findParameterChanges();

    const bool stereo = C == 2 && inputBlock.n_cols >= 2;
    if (stereo && isMidSide())
    {
        auto encode = [] (arma::Mat<double>& m)
        {
            if (m.n_cols < 2)
                return;
            for (arma::uword j = 0; j < m.n_rows; ++j)
            {
                const double l = m.at (j, 0), r = m.at (j, 1);
                m.at (j, 0) = (l + r) * 0.5;
                m.at (j, 1) = (l - r) * 0.5;
            }
        };
        encode (inputBlock);
        if (withKey)
            encode (sidechainBlock);
    }

    // The call that completes the block computes its first frame (which the
    // next call plays), so only the analysis, the gains and the filters'
    // decisions happen here, with the first frame computed directly. The
    // following frames take the rest in turn (advancePendingBlock): the second
    // a crossfade's new design and priming, the next ones their own rows
    // directly, and the one after those the block's convolutions, long before
    // the next block completes.
    startBlock (inputBlock, withKey ? &sidechainBlock : nullptr);

    pendingMidSide = stereo && isMidSide() && outputBlock.n_cols >= 2;
    pendingGain = takeOutputGain (outputBlock.n_rows);

    const arma::uword channels = std::min (outputBlock.n_cols, static_cast<arma::uword> (2));
    for (arma::uword c = 0; c < channels; ++c)
        outputBlock.at (0, c) = firstSamples[c];
    finishRows (0, 1, false);

    playBuffer.position = 0;
    playBuffer.ready = true;
    blockPending = true;
}

template void KV_Sorvane_Algorithm::runBlock<1> (bool);
template void KV_Sorvane_Algorithm::runBlock<2> (bool);

int KV_Sorvane_Algorithm::directRows() const noexcept
{
    // Rows given directly cost a dot product as long as the row number, so
    // only the first few are; a quarter block at most keeps the transforms
    // well ahead of the next block.
    return std::min (128, blockSize / 4);
}

void KV_Sorvane_Algorithm::advancePendingBlock()
{
    // The row about to be played. Up to directRows() it is computed on its
    // own (the first one also designs and primes a crossfade's new filter);
    // the one after runs the block's transforms for every row still to come.
    const int row = playBuffer.position;
    if (row <= 0 || row > directRows())
    {
        finishPendingBlock();
        return;
    }
    const auto r = static_cast<arma::uword> (row);
    const int channels = std::min (channelCount, static_cast<int> (filters.size()));
    for (int c = 0; c < channels && static_cast<arma::uword> (c) < outputBlock.n_cols; ++c)
        outputBlock.at (r, static_cast<arma::uword> (c)) = filters[static_cast<size_t> (c)].eq_block_sample (row);
    finishRows (r, r + 1, false);
}

void KV_Sorvane_Algorithm::finishPendingBlock()
{
    blockPending = false;
    // The filters write every row; those already played are not read again.
    finishBlock (outputBlock);
    const auto from = static_cast<arma::uword> (std::max (playBuffer.position, 1));
    finishRows (std::min (from, outputBlock.n_rows), outputBlock.n_rows, true);
}

void KV_Sorvane_Algorithm::finishRows (arma::uword first, arma::uword end, bool wholeBlock)
{
    // Mid/side decoding and the output gain, then into the play-out buffer.
    if (pendingMidSide)
    {
        for (arma::uword j = first; j < end; ++j)
        {
            const double m = outputBlock.at (j, 0), s = outputBlock.at (j, 1);
            outputBlock.at (j, 0) = m + s;
            outputBlock.at (j, 1) = m - s;
        }
    }
    applyGainRows (outputBlock, pendingGain, first, end);

    auto& frames = playBuffer.frames;
    if (frames.n_rows != outputBlock.n_rows || frames.n_cols != outputBlock.n_cols)
        frames.set_size (outputBlock.n_rows, outputBlock.n_cols); // only when init changed the shape
    if (wholeBlock)
    {
        // The rows still to be played are final (those played before are not
        // read again): the play-out takes the block's storage instead of a
        // copy of it.
        frames.swap (outputBlock);
        return;
    }
    for (arma::uword c = 0; c < outputBlock.n_cols; ++c)
        if (end > first)
            std::memcpy (frames.colptr (c) + first, outputBlock.colptr (c) + first, (end - first) * sizeof (double));
}

KV_Sorvane_Algorithm::GainStep KV_Sorvane_Algorithm::takeOutputGain (arma::uword rows) noexcept
{
    // No output gain under Delta; a change made meanwhile ramps in the first
    // block after Delta goes off.
    GainStep g;
    if (const KV_Parameter* delta = deltaEntry(); delta != nullptr && delta->value > 0.0f)
        return g;

    if (std::fabs (outputGainPrevious - outputGainTarget) > 1e-6f && rows > 1)
    {
        // One linear ramp over exactly this block, row 0 at the previous gain
        // and the last row at the target.
        g.kind = GainStep::ramp;
        g.from = outputGainPrevious;
        g.to = outputGainTarget;
        outputGainPrevious = outputGainTarget;
        return g;
    }
    g.kind = GainStep::constant;
    g.from = outputGain;
    return g;
}

void KV_Sorvane_Algorithm::applyGainRows (arma::Mat<double>& block, const GainStep& g, arma::uword first,
                                          arma::uword end) noexcept
{
    if (g.kind == GainStep::none)
        return;
    if (g.kind == GainStep::ramp)
    {
        const float last = static_cast<float> (block.n_rows - 1);
        const float span = g.to - g.from;
        for (arma::uword j = first; j < end; ++j)
        {
            const float gain = static_cast<float> (j) / last * span + g.from;
            for (arma::uword c = 0; c < block.n_cols; ++c)
                block.at (j, c) *= static_cast<double> (gain);
        }
        return;
    }
    const double gain = static_cast<double> (g.from);
    for (arma::uword c = 0; c < block.n_cols; ++c)
    {
        double* x = block.colptr (c);
        for (arma::uword j = first; j < end; ++j)
            x[j] *= gain;
    }
}

void KV_Sorvane_Algorithm::applyOutputGain (arma::Mat<double>& block)
{
    applyGainRows (block, takeOutputGain (block.n_rows), 0, block.n_rows);
}

void KV_Sorvane_Algorithm::flush()
{
    for (auto* b : { &inputBuffer, &sidechainBuffer, &playBuffer })
    {
        b->position = 0;
        b->ready = false;
        b->frames.zeros();
    }
    inputBlock.zeros();
    sidechainBlock.zeros();
    blockPending = false;
    nextOut[0] = nextOut[1] = 0.0;

    const auto channels = std::min (static_cast<size_t> (std::max (channelCount, 0)), filters.size());
    for (size_t c = 0; c < channels; ++c)
    {
        if (c < followers.size())
            for (auto& follower : followers[c])
                follower.flush();
        filters[c].flush();
    }

    flushPending = false;
}

//==============================================================================
void KV_Sorvane_Algorithm::cacheEntries()
{
    const int indices[numCachedEntries] = { KVP.hostSampleRate, KVP.oversamplingX, KVP.numChannels,
                                            KVP.latencySamples, KVP.active,       KVP.bands,
                                            KVP.ch_mode,        KVP.ch_link_lr,   KVP.ch_weight_ms,
                                            KVP.retilt,         KVP.retilt_active, KVP.output,
                                            KVP.delta,          KVP.sidechain };
    for (int i = 0; i < numCachedEntries; ++i)
        cachedIndex[i] = paramStack.contains (indices[i]) ? indices[i] : -1;
}

void KV_Sorvane_Algorithm::setParameters (KV_ParameterStack& master)
{
    if (paramStack.entries.empty())
    {
        paramStack = master;
    }
    else
    {
        const int count = std::min (paramStack.size(), master.size());
        for (int j = 0; j < count; ++j)
        {
            KV_Parameter& e = paramStack.entries[static_cast<size_t> (j)];
            const KV_Parameter& m = master.entries[static_cast<size_t> (j)];

            if (e.changeKind == KV_ParameterStack::engineOwned)
                continue;
            if (! (std::fabs (e.value - m.value) >= 1e-6f || std::fabs (e.target - m.target) >= 1e-6f || m.changed))
                continue;

            e.changed = true;
            e.value = m.value;
            e.target = m.target;

            const float increment = e.rampTimeMs > 0 && std::fabs (m.value - m.target) > 1e-6f
                                        ? KV_ParameterStack::rampIncrement (e, m.value, m.target)
                                        : 0.0f;
            if (increment != 0.0f)
            {
                // The master is mid-ramp: go on from its value at this entry's pace.
                e.increment = increment;
                e.ramping = true;
                paramStack.startRamp (j);
            }
            else
            {
                // A ramp that cannot move (no ramp time, rate or ticks) lands at once.
                e.value = m.target;
                if (e.ramping)
                {
                    e.ramping = false;
                    paramStack.stopRamp (j);
                }
            }
            paramStack.recordChange (e.changeKind);
        }
    }

    cacheEntries();
    flushPending = true;
    // Deferred, the entries keep their change flags for the first intake.
    if (! setUpDeferred)
        findParameterChanges(); // ends with the flush
}

void KV_Sorvane_Algorithm::findParameterChanges()
{
    if (paramStack.changeCount > 0)
    {
        if (isChanged (hostSampleRateEntry()) || isChanged (oversamplingXEntry()) || isChanged (numChannelsEntry()))
        {
            // The product in single precision, truncated; a missing entry counts as 0.
            const float rate = entryValue (oversamplingXEntry()) * entryValue (hostSampleRateEntry());
            processingRate = rate >= 1.0f && rate < 2.0e9f ? static_cast<int32_t> (rate) : 0;
            // Mono or stereo are the only layouts; anything else is read as the nearer one.
            const float channels = entryValue (numChannelsEntry());
            init (processingRate, channels >= 2.0f ? 2 : 1);
        }

        if (isChanged (bandsEntry()))
            setDetailBands (bandsEntry()->value);

        loadPoints (depthPoints, KVP.bandDepthActive, KVP.bandDepthFreq, KVP.bandDepthValue, true, 10.0f);
        calcDepthCurve();

        loadPoints (timingPoints, KVP.bandTimingActive, KVP.bandTimingFreq, KVP.bandTimingValue, true, 1.0f);
        calcTimingCurve();

        loadPoints (guardPoints, KVP.bandGuardActive, KVP.bandGuardFreq, KVP.bandGuardValue, false, 1.0f);
        calcGuardCurve();

        const KV_Parameter* active = activeEntry();
        const KV_Parameter* output = outputEntry();
        if (isChanged (output) || isChanged (active))
        {
            // A change that a flush follows has no sounding gain to glide
            // from: the first block after it starts at the new gain.
            outputGainPrevious = outputGain;

            float gain = 1.0f;
            if (active != nullptr && active->value > 0.0f && output != nullptr)
            {
                if (output->value < -740.0f)
                    gain = 1e-37f;
                else if (std::isfinite (output->value))
                    gain = static_cast<float> (std::exp (static_cast<double> (output->value / 8.68588924407959f)));
            }
            outputGain = gain;
            outputGainTarget = gain;
            if (flushPending)
                outputGainPrevious = gain;
        }

        paramStack.clearChangeFlags();
    }

    if (flushPending)
        flush();
}

void KV_Sorvane_Algorithm::linkGuiBridge (KV_Algorithm_GUI_Bridge* bridge)
{
    KV_Plugin_Algorithm::linkGuiBridge (bridge);
    if (bridge != nullptr)
        bridge->prepare (guiColumns.size(), static_cast<arma::uword> (gridSize));
}

//==============================================================================
void KV_Sorvane_Algorithm::init (int sampleRate, int numChannels)
{
    processingRate = sampleRate;
    channelCount = std::clamp (numChannels, 1, 2);
    const auto ch = static_cast<size_t> (channelCount);

    filters.resize (ch);
    for (auto& filter : filters)
        blockSize = filter.init (sampleRate, referenceRate, referenceBlockSize, phaseMode, 0.5);

    if (paramStack.contains (KVP.latencySamples))
        paramStack.set (KVP.latencySamples, static_cast<float> (filters[0].get_latency_samples()), false);

    resetCollector (inputBuffer, blockSize, channelCount);
    resetCollector (sidechainBuffer, blockSize, channelCount);
    const auto n = static_cast<arma::uword> (blockSize);
    playBuffer.frames.zeros (n, ch);
    inputBlock.zeros (n, ch);
    sidechainBlock.zeros (n, ch);
    outputBlock.zeros (n, ch);

    filters[0].get_freqs (binFreqs);
    const arma::uword numBins = binFreqs.n_elem;

    coarseCentres = coarseRebin.init (binFreqs, minFreq, maxFreq, coarseBandsPerOctave, 1);
    coarseLogFreqs.set_size (coarseCentres.n_elem);
    for (arma::uword j = 0; j < coarseCentres.n_elem; ++j)
        coarseLogFreqs (j) = toDb (coarseCentres (j));

    buildGrid();

    // Room for the finest Bands/Octave setting, so later changes rebuild the
    // detail bands in place.
    const arma::uword detailCapacity =
        KV_LogRebinSpectrum::max_band_count (numBins, minFreq, maxFreq, maxBandsPerOctave);
    detailRebin.reserve (detailCapacity);
    detailToGrid.reserve (detailCapacity);
    detailCentres.zeros (detailCapacity);
    detailLogFreqs.zeros (detailCapacity);
    detailBands.zeros (detailCapacity);
    const KV_Parameter* bands = bandsEntry();
    setDetailBands (bands != nullptr ? bands->value : 0.0);

    coarseToGrid.init (coarseLogFreqs, gridLogFreqs, false, false);

    followers.resize (ch);
    const float updateRate = static_cast<float> (static_cast<double> (processingRate) / blockSize);
    for (auto& row : followers)
    {
        row.resize (gridSize);
        for (auto& follower : row)
        {
            follower.setSampleRate (updateRate);
            follower.setWindow (followerWindowMs);
            follower.setExponent (1.0f);
            follower.setNumIterations (1);
            follower.setInitValue (1.0f);
            follower.setDoAbs (false);
        }
    }

    retiltFit.init (gridLogFreqs, arma::vec(), retiltFitPoints);

    buildBinInterpolation();
    binMags.zeros (numBins);
    binMagsDb.zeros (numBins);
    binGains.zeros (numBins);
    binGainsComplex.zeros (numBins);
    coarseBands.zeros (coarseCentres.n_elem);
    for (auto* v : { &detailOnGrid, &coarseOnGrid, &excessDb, &rawGains, &linkAverage, &gainCurveDb, &tiltLineDb,
                     &tiltGains, &retiltFactors, &channelGains })
        v->zeros (gridSize);
    gains.ones (gridSize, ch);
    filterOut.zeros (n);
    channelIn.zeros (n);
    depthCurve.resize (gridSize);
    timingCurve.resize (gridSize);
    guardCurve.resize (gridSize);

    flushPending = true;
}

int KV_Sorvane_Algorithm::latencyAt (int processingRate)
{
    return KV_OLA_Filter::latency_for (processingRate, referenceRate, referenceBlockSize, designPhaseMode);
}

void KV_Sorvane_Algorithm::prepareTransforms (int processingRate)
{
    if (processingRate > 0)
        KV_OLA_Filter::prepare_measured_transforms (processingRate, referenceRate, referenceBlockSize, 0.5);
}

void KV_Sorvane_Algorithm::planTransforms (int processingRate, bool measure)
{
    if (processingRate <= 0)
        return;
    for (const int size : KV_OLA_Filter::transform_sizes (processingRate, referenceRate, referenceBlockSize, 0.5))
    {
        KV_FFT::prepare_plans (size);
        if (measure)
            KV_FFTPlans::request (size);
    }
}

void KV_Sorvane_Algorithm::buildBinInterpolation()
{
    // arma::interp1's linear search ("*linear": both axes ascending), run once:
    // for each bin the nearest grid point, the neighbour on the other side of
    // the bin, and the weight of the upper one.
    const arma::uword numGrid = gridFreqs.n_elem;
    const arma::uword numBins = binFreqs.n_elem;
    binLower.set_size (numBins);
    binUpper.set_size (numBins);
    binWeight.set_size (numBins);
    if (numGrid == 0)
    {
        binLower.fill (0);
        binUpper.fill (0);
        binWeight.zeros();
        return;
    }

    const double lowest = gridFreqs.min();
    const double highest = gridFreqs.max();
    arma::uword a = 0, b = 0;
    for (arma::uword i = 0; i < numBins; ++i)
    {
        const double x = binFreqs (i);
        if (x < lowest || x > highest)
        {
            binLower (i) = numGrid; // outside: the extrapolation value
            binUpper (i) = 0;
            binWeight (i) = 0.0;
            continue;
        }

        double aErr = std::numeric_limits<double>::infinity();
        for (arma::uword j = a; j < numGrid; ++j)
        {
            const double err = std::abs (gridFreqs (j) - x);
            if (err >= aErr)
                break;
            aErr = err;
            a = j;
        }
        if (gridFreqs (a) - x <= 0.0)
            b = a + 1 < numGrid ? a + 1 : a;
        else
            b = a >= 1 ? a - 1 : a;
        double bErr = std::abs (gridFreqs (b) - x);
        arma::uword lo = a, hi = b;
        if (lo > hi)
        {
            std::swap (lo, hi);
            std::swap (aErr, bErr);
        }
        binLower (i) = lo;
        binUpper (i) = hi;
        binWeight (i) = aErr > 0.0 ? aErr / (aErr + bErr) : 0.0;
    }
}

void KV_Sorvane_Algorithm::interpolateOntoBins (const arma::Col<double>& onGrid, double outside) noexcept
{
    const arma::uword numGrid = gridFreqs.n_elem;
    for (arma::uword i = 0; i < binGains.n_elem && i < binLower.n_elem; ++i)
    {
        const arma::uword lo = binLower (i);
        const double w = binWeight (i);
        binGains (i) = lo >= numGrid ? outside : (1.0 - w) * onGrid (lo) + w * onGrid (binUpper (i));
    }
}

void KV_Sorvane_Algorithm::setDetailBands (double bandsPerOctave)
{
    // Beyond the parameter's range the storage would not suffice (NaN means no
    // note grid, as a density of 0 does).
    const double density = std::min (bandsPerOctave, maxBandsPerOctave);
    if (binFreqs.is_empty())
        return;

    numDetailBands = detailRebin.rebuild (binFreqs, minFreq, maxFreq, density, 1);
    for (arma::uword j = 0; j < numDetailBands; ++j)
    {
        detailCentres (j) = detailRebin.getCenter (j);
        detailLogFreqs (j) = toDb (detailCentres (j));
    }
    detailToGrid.reinit (detailLogFreqs, numDetailBands, gridLogFreqs);
}

//==============================================================================
void KV_Sorvane_Algorithm::loadPoints (BandPointSet& set, const std::vector<int>& activeIndices,
                                       const std::vector<int>& freqIndices, const std::vector<int>& valueIndices,
                                       bool followsActive, float valueScale)
{
    const bool processorChanged = followsActive && isChanged (activeEntry());
    for (int j = 0; j < set.size(); ++j)
    {
        const KV_Parameter* on = findEntry (paramStack, activeIndices, j);
        const KV_Parameter* freq = findEntry (paramStack, freqIndices, j);
        const KV_Parameter* value = findEntry (paramStack, valueIndices, j);
        if (! (processorChanged || isChanged (on) || isChanged (freq) || isChanged (value)))
            continue;

        const auto p = static_cast<size_t> (j);
        set.active[p] = entryValue (on) != 0.0f ? 1 : 0;
        set.freq[p] = entryValue (freq);
        set.value[p] = entryValue (value) / valueScale;
        set.changed = true;
    }
}

template <typename PointY>
void KV_Sorvane_Algorithm::buildCurve (BandPointSet& set, arma::Col<double>& curve, PointY pointY)
{
    KV_sortIndexes (set.freq, set.order);
    curveBuilder.clear();
    for (int j = 0; j < set.size(); ++j)
    {
        const auto i = static_cast<size_t> (set.order[static_cast<size_t> (j)]);
        if (set.active[i] != 0)
            curveBuilder.addPoint (static_cast<double> (set.freq[i]), pointY (i));
    }
    curveBuilder.finish();

    for (arma::uword k = 0; k < gridFreqs.n_elem && k < curve.n_elem; ++k)
        curve (k) = curveBuilder.at (gridFreqs (k));
    set.changed = false;
}

void KV_Sorvane_Algorithm::calcDepthCurve()
{
    if (! depthPoints.changed)
        return;

    // An inactive processor reduces nothing.
    const KV_Parameter* active = activeEntry();
    const float activeTarget = active != nullptr ? active->target : 0.0f;
    buildCurve (depthPoints, depthCurve,
                [&] (size_t i) { return static_cast<double> (depthPoints.value[i] * activeTarget); });
}

void KV_Sorvane_Algorithm::calcTimingCurve()
{
    if (timingPoints.changed)
    {
        buildCurve (timingPoints, timingCurve, [&] (size_t i) { return static_cast<double> (timingPoints.value[i]); });

        // While the processor is off, the gains settle at a fixed pace.
        const KV_Parameter* active = activeEntry();
        if (active == nullptr || active->target < 1.0f)
            timingCurve.fill (inactiveTimingMs);
    }

    for (auto& row : followers)
        for (size_t k = 0; k < row.size() && k < timingCurve.n_elem; ++k)
            row[k].setWindow (static_cast<float> (timingCurve (static_cast<arma::uword> (k))));
    timingPoints.changed = false;
}

void KV_Sorvane_Algorithm::calcGuardCurve()
{
    if (! guardPoints.changed)
        return;

    // The Guard dB value as a linear gain, 10^(-dB/20); a value beyond 740 dB
    // would underflow.
    buildCurve (guardPoints, guardCurve,
                [&] (size_t i)
                {
                    const float db = guardPoints.value[i];
                    if (db > 740.0f)
                        return static_cast<double> (1e-37f);
                    return static_cast<double> (static_cast<float> (std::exp (static_cast<double> (-db / 8.685889f))));
                });
}

//==============================================================================
void KV_Sorvane_Algorithm::process_block (arma::Mat<double>& out, const arma::Mat<double>& in,
                                          const arma::Mat<double>* key)
{
    startBlock (in, key);
    finishBlock (out);
}

void KV_Sorvane_Algorithm::startBlock (const arma::Mat<double>& in, const arma::Mat<double>* key)
{
    // The detector is the key whenever one is passed (the host passes the
    // input itself as the key while Sidechain is off).
    const arma::Mat<double>& detector = key != nullptr ? *key : in;
    if (detector.n_elem == 0 || peakOf (detector) < silenceThreshold)
    {
        startBypassBlock (in);
        return;
    }

    const KV_Parameter* sidechain = sidechainEntry();
    const bool analyseKey = key != nullptr && sidechain != nullptr && sidechain->value > 0.0f;
    const int channels = std::min (channelCount, static_cast<int> (filters.size()));

    for (int c = 0; c < channels; ++c)
        analyseChannel (c, in, key, analyseKey);

    if (channels == 2)
        linkChannels();

    for (int c = 0; c < channels; ++c)
        filterChannel (c, guiBridge != nullptr && guiBridge->isAttached());

    pushToBridge();
}

void KV_Sorvane_Algorithm::finishBlock (arma::Mat<double>& out)
{
    const int channels = std::min (channelCount, static_cast<int> (filters.size()));
    for (int c = 0; c < channels; ++c)
    {
        KV_OLA_Filter& filter = filters[static_cast<size_t> (c)];
        const auto col = static_cast<arma::uword> (c);
        if (col < out.n_cols && out.n_rows == static_cast<arma::uword> (filter.block_size))
        {
            // Straight into the output's column.
            arma::Col<double> column (out.colptr (col), out.n_rows, false, true);
            filter.eq_block_finish (column);
            continue;
        }
        filter.eq_block_finish (filterOut);
        if (col < out.n_cols)
            std::memcpy (out.colptr (col), filterOut.memptr(), std::min (out.n_rows, filterOut.n_elem) * sizeof (double));
    }
}

void KV_Sorvane_Algorithm::analyseChannel (int c, const arma::Mat<double>& in, const arma::Mat<double>* key,
                                           bool analyseKey)
{
    KV_OLA_Filter& filter = filters[static_cast<size_t> (c)];
    if (analyseKey)
    {
        // The key's spectrum drives the gains; the input is what gets filtered.
        filter.get_mags (columnOf (*key, c), binMags);
        filter.process_block_get_mags (columnOf (in, c), nullptr);
    }
    else
    {
        filter.process_block_get_mags (columnOf (in, c), &binMags);
    }

    // toDb over the bins, the logarithms computed together.
    for (arma::uword b = 0; b < binMags.n_elem; ++b)
        binMagsDb (b) = std::max (binMags (b), dbFloor);
    kv_vector_math::log (binMagsDb.memptr(), binMagsDb.memptr(), binMagsDb.n_elem);
    binMagsDb *= dbFactor;

    detailRebin.calc (binMagsDb, detailBands);
    detailToGrid.calc (detailBands, detailOnGrid);
    coarseRebin.calc (binMagsDb, coarseBands);
    coarseToGrid.calc (coarseBands, coarseOnGrid);

    // However far the strongest peak stands out, its excess counts as at most
    // 50 dB; the coarse levels move up by the rest everywhere.
    arma::uword peak = 0;
    double peakLevel = -std::numeric_limits<double>::infinity();
    for (arma::uword k = 0; k < detailOnGrid.n_elem; ++k)
    {
        if (detailOnGrid (k) > peakLevel)
        {
            peakLevel = detailOnGrid (k);
            peak = k;
        }
    }
    const double peakExcess = detailOnGrid (peak) - coarseOnGrid (peak);
    if (peakExcess > peakExcessLimit)
        coarseOnGrid += peakExcess - peakExcessLimit;

    auto& row = followers[static_cast<size_t> (c)];
    const auto col = static_cast<arma::uword> (c);
    for (arma::uword k = 0; k < static_cast<arma::uword> (gridSize); ++k)
    {
        // A NaN excess (a curve value that is no number) reduces nothing: the
        // followers must only ever see numbers.
        double excess = (detailOnGrid (k) - coarseOnGrid (k)) * depthCurve (k);
        if (! (excess > 0.0))
            excess = 0.0;
        else if (excess > maxReductionDb)
            excess = maxReductionDb;
        excessDb (k) = excess;
        rawGains (k) = -linearFactor * excess;
    }
    kv_vector_math::exp (rawGains.memptr(), rawGains.memptr(), rawGains.n_elem);

    for (arma::uword k = 0; k < static_cast<arma::uword> (gridSize); ++k)
    {
        double g = static_cast<double> (row[k].calc (static_cast<float> (rawGains (k))));

        // Reductions that stay below the Guard threshold are released.
        if (g > guardCurve (k))
            g = 1.0;
        gains (k, col) = g;
    }
}

void KV_Sorvane_Algorithm::linkChannels()
{
    const KV_Parameter* mode = chModeEntry();
    const float modeValue = entryValue (mode);

    if (mode == nullptr || modeValue == 0.0f)
    {
        const double v = static_cast<double> (entryValue (chLinkLrEntry())) / 100.0;
        for (arma::uword k = 0; k < static_cast<arma::uword> (gridSize); ++k)
        {
            linkAverage (k) = (gains (k, 0) + gains (k, 1)) * 0.5;
            for (arma::uword c = 0; c < 2; ++c)
                gains (k, c) = linkAverage (k) * v + gains (k, c) * (1.0 - v);
        }
    }
    else if (modeValue == 1.0f)
    {
        // Weight M/S: towards -100 the mid is left alone, towards +100 the side.
        const double w = static_cast<double> (entryValue (chWeightMsEntry()));
        if (w == 0.0)
            return;
        const arma::uword c = w < 0.0 ? 0 : 1;
        const double u = std::abs (w) / 100.0;
        for (arma::uword k = 0; k < static_cast<arma::uword> (gridSize); ++k)
            gains (k, c) = gains (k, c) * (1.0 - u) + u;
    }
}

void KV_Sorvane_Algorithm::filterChannel (int c, bool attached)
{
    const auto col = static_cast<arma::uword> (c);
    const auto n = static_cast<arma::uword> (gridSize);

    const double* g = gains.colptr (col);
    for (arma::uword k = 0; k < n; ++k)
        gainCurveDb (k) = g[k] < dbFloor ? 1.0 : g[k];
    kv_vector_math::log (gainCurveDb.memptr(), gainCurveDb.memptr(), n);
    for (arma::uword k = 0; k < n; ++k)
        gainCurveDb (k) = g[k] < dbFloor ? curveFloorDb : gainCurveDb (k) * dbFactor;

    // The analyser shows the gains before ReTilt.
    if (attached && col + 1 < guiColumns.size())
        guiColumns[col + 1] = gainCurveDb;

    // ReTilt: the straight line through the gain curve (over log frequency)
    // is the overall tilt the processing causes; dividing by it, in part or
    // whole, takes the tilt out, and the makeup keeps the level. Not in Delta
    // mode, where only the removed part is heard.
    const KV_Parameter* delta = deltaEntry();
    if (delta == nullptr || delta->value == 0.0f)
    {
        retiltFit.fit_and_predict (gainCurveDb, tiltLineDb);
        for (arma::uword k = 0; k < n; ++k)
            tiltGains (k) = linearFactor * tiltLineDb (k);
        kv_vector_math::exp (tiltGains.memptr(), tiltGains.memptr(), n);
        for (arma::uword k = 0; k < n; ++k)
            tiltGains (k) = std::clamp (tiltGains (k), retiltMin, retiltMax);

        const float amount = entryValue (retiltEntry()) * entryValue (retiltActiveEntry()) / 100.0f;
        double sum = 0.0;
        for (arma::uword k = 0; k < n; ++k)
        {
            retiltFactors (k) = static_cast<double> (amount) / tiltGains (k) + (1.0 - static_cast<double> (amount));
            sum += retiltFactors (k);
        }
        const float mean = static_cast<float> (sum / static_cast<double> (n));
        const float makeup = (mean - 1.0f) * retiltScale + 1.0f;
        for (arma::uword k = 0; k < n; ++k)
            gains (k, col) = (retiltFactors (k) * static_cast<double> (makeup)) * gains (k, col);
    }

    // Linear interpolation over Hz onto the bins; outside the grid (below
    // 10 Hz, above 22050 Hz) the gain at 22050 Hz. DC always passes.
    for (arma::uword k = 0; k < n; ++k)
        channelGains (k) = gains (k, col);
    interpolateOntoBins (channelGains, channelGains (n - 1));
    binGains (0) = 1.0;
    for (arma::uword b = 0; b < binGains.n_elem; ++b)
        binGainsComplex (b) = std::complex<double> (binGains (b), 0.0);

    firstSamples[col] = filters[static_cast<size_t> (c)].eq_block_begin (binGainsComplex);
}

void KV_Sorvane_Algorithm::process_block_bypass (arma::Mat<double>& out, const arma::Mat<double>& in)
{
    startBypassBlock (in);
    finishBlock (out);
}

void KV_Sorvane_Algorithm::startBypassBlock (const arma::Mat<double>& in)
{
    // Nothing to analyse: the followers relax towards unity, and the filter
    // fades from the last gains to unity in this block.
    const int channels = std::min (channelCount, static_cast<int> (filters.size()));
    for (int c = 0; c < channels; ++c)
    {
        const auto col = static_cast<arma::uword> (c);
        KV_OLA_Filter& filter = filters[static_cast<size_t> (c)];
        filter.process_block_get_mags (columnOf (in, c), nullptr);

        auto& row = followers[static_cast<size_t> (c)];
        for (arma::uword k = 0; k < static_cast<arma::uword> (gridSize); ++k)
            gains (k, col) = static_cast<double> (row[k].calc (1.0f));

        binGains.ones();
        for (arma::uword b = 0; b < binGains.n_elem; ++b)
            binGainsComplex (b) = std::complex<double> (1.0, 0.0);

        firstSamples[col] = filter.eq_block_begin (binGainsComplex);

        if (col + 1 < guiColumns.size())
            guiColumns[col + 1].zeros();
    }

    pushToBridge();
}

void KV_Sorvane_Algorithm::pushToBridge()
{
    if (guiBridge != nullptr && guiBridge->isAttached())
        guiBridge->pushData (guiColumns);
}
