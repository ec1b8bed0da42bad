#pragma once

#include "engine/HermiteCubicCurve.h"
#include "engine/KV_Algorithm_GUI_Bridge.h"
#include "engine/KV_ParameterStack.h"
#include "engine/KV_Plugin_Algorithm.h"

#include "dsp/KV_Hermite_Interpolation.h"
#include "dsp/KV_LinearFit.h"
#include "dsp/KV_LogRebinSpectrum.h"
#include "dsp/KV_OLA_Filter.h"
#include "dsp/KV_RMS.h"

#include <armadillo>

#include <algorithm>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

// The spectral resonance tamer.
//
// Frames are gathered into blocks of N (4096 at 44.1 and 48 kHz). For each
// block the algorithm measures the spectrum of every channel (or of the key
// input with Sidechain on) on a log-frequency grid of 500 points, compares the
// detailed spectrum (Bands/Octave) with its octave-wide envelope, and turns the
// excess, shaped by the Depth curve and clamped to 20 dB, into a gain
// reduction per grid point. The reductions are smoothed over time per
// frequency (Timing curve), released where they stay below the Guard curve,
// linked (L/R) or weighted (M/S) between the channels, optionally re-tilted,
// and applied to the same block by a minimum-phase overlap-add filter per
// channel that cross-fades from the previous block's filter. The output lags
// the input by a whole block, N frames (KV_OLA_Filter::latency_for): a block's
// first frame is computed in the call that completes the block and goes out
// with the next call.
//
// Real time: everything is sized by init (a rate, oversampling or channel
// change, i.e. prepareToPlay). The per-sample calls, the block processing and
// the intake of every other change (Bands/Octave and band points included)
// allocate nothing, take no lock and make no system call.
class KV_Sorvane_Algorithm final : public KV_Plugin_Algorithm
{
public:
    // Samples collected per channel, or played out.
    struct BlockBuffer
    {
        arma::Mat<double> frames; // length x channels
        int32_t position = 0;     // next row to write (collectors) or to read (play-out)
        bool ready = false;       // complete (collectors) or holding a block to play
        int32_t length = 0;
        int32_t channels = 0;
    };

    // The points of one band curve, loaded from the stack when their entries change.
    struct BandPointSet
    {
        explicit BandPointSet (int numPoints = 0);

        int size() const noexcept { return static_cast<int> (freq.size()); }

        std::vector<uint8_t> active;
        std::vector<float> freq;  // Hz
        std::vector<float> value; // Depth: factor 0 to 1; Timing: ms; Guard: dB
        std::vector<int> order;   // point indices by ascending frequency
        bool changed = false;
    };

    static constexpr int gridSize = 500;
    // The Bands/Octave parameter's range ends here; the detail storage is sized
    // for it, so a change never allocates.
    static constexpr double maxBandsPerOctave = 36.0;
    // Samples beyond this are no audio: they, like NaN and infinity, would
    // overflow the single-precision transforms and poison the filter state.
    static constexpr double maxInputMagnitude = 1e30;

    KV_Sorvane_Algorithm();

    //==============================================================================
    // Defined here so that the host's per-sample loop compiles them in: most
    // frames only store a sample and play one out.
    void processMono (const double& in, double& out) override
    {
        const double frame[1] = { in };
        double result[1];
        processCommon<1> (frame, nullptr, result);
        out = result[0];
    }

    void processStereo (const double& inL, const double& inR, double& outL, double& outR) override
    {
        const double frame[2] = { inL, inR };
        double result[2];
        processCommon<2> (frame, nullptr, result);
        outL = result[0];
        outR = result[1];
    }

    void processMonoSidechain (const double& in, const double& key, double& out) override
    {
        const double frame[1] = { in };
        const double keyFrame[1] = { key };
        double result[1];
        processCommon<1> (frame, keyFrame, result);
        out = result[0];
    }

    void processStereoSidechain (const double& inL, const double& inR, const double& keyL, const double& keyR,
                                 double& outL, double& outR) override
    {
        const double frame[2] = { inL, inR };
        const double keyFrame[2] = { keyL, keyR };
        double result[2];
        processCommon<2> (frame, keyFrame, result);
        outL = result[0];
        outR = result[1];
    }

    // Takes the host's master stack (whole on first use, otherwise the entries
    // that differ or are flagged), runs the intake and flushes.
    void setParameters (KV_ParameterStack& master);
    void findParameterChanges() override;
    // Also gives the bridge's slots their storage (once; the shape never changes).
    void linkGuiBridge (KV_Algorithm_GUI_Bridge* bridge) override;

    void init (int sampleRate, int numChannels);
    // The latency init gives at this processing rate, without setting up.
    static int latencyAt (int processingRate);

    // While set, setParameters only takes the stack: the set-up (its memory,
    // the bulk of an instance) and the intake wait, and the first
    // setParameters after it is cleared runs them as a first use does. For
    // a processor a host creates, which sets up at the rate it is prepared at.
    bool setUpDeferred = false;
    // Measured transform plans for the filters an instance sets up at this
    // processing rate (host rate times oversampling), which every instance at
    // that rate then runs on. Blocks for up to a second or two the first time
    // in a process: for tools, never on an audio or a host's thread.
    static void prepareTransforms (int processingRate);
    // The same plans without waiting: plans ready at once (wisdom or estimate)
    // now, so that no set-up at that rate plans later, and, when measure is
    // set, measured ones asked of the background measurer (KV_FFTPlans),
    // which instances already running take up as they arrive.
    static void planTransforms (int processingRate, bool measure);
    // Whether every filter transforms on measured plans.
    bool usesMeasuredTransforms() const noexcept
    {
        for (const auto& f : filters)
            if (! (f.conv_fft.uses_measured_plans() && f.analysis_fft.uses_measured_plans()
                   && f.filter_fft.uses_measured_plans()))
                return false;
        return ! filters.empty();
    }
    void flush();

    void process_block (arma::Mat<double>& out, const arma::Mat<double>& in, const arma::Mat<double>* key);
    void process_block_bypass (arma::Mat<double>& out, const arma::Mat<double>& in);
    void applyOutputGain (arma::Mat<double>& block);

    void calcDepthCurve();
    void calcTimingCurve();
    void calcGuardCurve();

    int getLatencySamples() const noexcept { return filters.empty() ? 0 : filters[0].get_latency_samples(); }

    // The cached stack entries; null before setParameters or when the stack has no such index.
    KV_Parameter* hostSampleRateEntry() noexcept { return cachedEntry (entryHostSampleRate); }
    KV_Parameter* oversamplingXEntry() noexcept { return cachedEntry (entryOversamplingX); }
    KV_Parameter* numChannelsEntry() noexcept { return cachedEntry (entryNumChannels); }
    KV_Parameter* latencySamplesEntry() noexcept { return cachedEntry (entryLatencySamples); }
    KV_Parameter* activeEntry() noexcept { return cachedEntry (entryActive); }
    KV_Parameter* bandsEntry() noexcept { return cachedEntry (entryBands); }
    KV_Parameter* chModeEntry() noexcept { return cachedEntry (entryChMode); }
    KV_Parameter* chLinkLrEntry() noexcept { return cachedEntry (entryChLinkLr); }
    KV_Parameter* chWeightMsEntry() noexcept { return cachedEntry (entryChWeightMs); }
    KV_Parameter* retiltEntry() noexcept { return cachedEntry (entryRetilt); }
    KV_Parameter* retiltActiveEntry() noexcept { return cachedEntry (entryRetiltActive); }
    KV_Parameter* outputEntry() noexcept { return cachedEntry (entryOutput); }
    KV_Parameter* deltaEntry() noexcept { return cachedEntry (entryDelta); }
    KV_Parameter* sidechainEntry() noexcept { return cachedEntry (entrySidechain); }

    //==============================================================================
    float outputGain = 1.0f;
    float outputGainPrevious = 1.0f;
    float outputGainTarget = 1.0f;

    // Handed to the analyser: the grid in Hz, then the gains of channel 0 and 1 in dB.
    KV_Algorithm_GUI_Bridge::ColumnSet guiColumns;
    arma::Mat<double> outputBlock;

    static constexpr const char* designPhaseMode = "minimum";
    std::string phaseMode = designPhaseMode;
    double minFreq = 10.0;
    double maxFreq = 22050.0;
    int32_t coarseBandsPerOctave = 1;
    int32_t processingRate = 0;
    int32_t blockSize = 0;
    int32_t channelCount = 0;

    std::vector<KV_OLA_Filter> filters;
    arma::Col<double> binFreqs;
    KV_LogRebinSpectrum coarseRebin;
    arma::Col<double> coarseCentres;
    arma::Col<double> coarseLogFreqs;
    KV_LogRebinSpectrum detailRebin;
    arma::Col<double> gridFreqs;
    arma::Col<double> gridLogFreqs;
    // The detail vectors hold room for the largest band count; the first
    // numDetailBands values are the current bands.
    arma::Col<double> detailCentres;
    arma::Col<double> detailLogFreqs;
    arma::uword numDetailBands = 0;
    std::vector<std::vector<KV_RMS>> followers; // channel x grid point
    KV_LinearFit retiltFit;
    arma::Mat<double> gains; // grid point x channel; after ReTilt once a block is processed

    arma::Col<double> binMags;
    arma::Col<double> binMagsDb;
    arma::Col<double> detailBands;
    arma::Col<double> detailOnGrid;
    arma::Col<double> coarseBands;
    arma::Col<double> coarseOnGrid;
    arma::Col<double> excessDb;
    arma::Col<double> rawGains;
    arma::Col<double> linkAverage;
    arma::Col<double> gainCurveDb;
    arma::Col<double> tiltLineDb;
    arma::Col<double> tiltGains;
    arma::Col<double> binGains;
    arma::Col<std::complex<double>> binGainsComplex;
    arma::Col<double> retiltFactors;
    arma::Col<double> channelGains;
    arma::Col<double> filterOut;
    arma::Col<double> channelIn;
    // The grid's linear interpolation onto the bins, found by init: the two
    // grid points around each bin and the weight of the upper one; a lower
    // index of gridSize marks a bin outside the grid.
    arma::Col<arma::uword> binLower;
    arma::Col<arma::uword> binUpper;
    arma::Col<double> binWeight;

    BlockBuffer inputBuffer;
    BlockBuffer sidechainBuffer;
    BlockBuffer playBuffer;
    arma::Mat<double> inputBlock;
    arma::Mat<double> sidechainBlock;

    arma::Col<double> depthCurve;  // factor on the excess per grid point
    arma::Col<double> timingCurve; // follower time constant in ms per grid point
    arma::Col<double> guardCurve;  // linear gain threshold per grid point
    HermiteCubicCurve<double> curveBuilder;
    KV_Hermite_Interpolation detailToGrid;
    KV_Hermite_Interpolation coarseToGrid;
    BandPointSet depthPoints;
    BandPointSet timingPoints;
    BandPointSet guardPoints;

private:
    enum CachedEntry
    {
        entryHostSampleRate,
        entryOversamplingX,
        entryNumChannels,
        entryLatencySamples,
        entryActive,
        entryBands,
        entryChMode,
        entryChLinkLr,
        entryChWeightMs,
        entryRetilt,
        entryRetiltActive,
        entryOutput,
        entryDelta,
        entrySidechain,
        numCachedEntries
    };

    // Indices rather than pointers, so that a copied instance reads its own stack.
    KV_Parameter* cachedEntry (CachedEntry which) noexcept { return paramStack.find (cachedIndex[which]); }
    void cacheEntries();

    // One frame: play out the frame the previous call left, collect this one,
    // run the block it completes (or the rest of the block whose first frame
    // the previous call computed), and leave the next frame to play.
    template <int C>
    void processCommon (const double* in, const double* key, double* out)
    {
        // Taken before the block runs, whose set-up may flush.
        for (int c = 0; c < C; ++c)
            out[c] = nextOut[c];

        writeFrame (inputBuffer, in, C);
        if (key != nullptr)
            writeFrame (sidechainBuffer, key, C);

        if (inputBuffer.ready && (key == nullptr || sidechainBuffer.ready))
            runBlock<C> (key != nullptr);
        else if (blockPending)
            advancePendingBlock(); // the frames after the block's first: the rest of its work

        if (! playBuffer.ready || playBuffer.position >= blockSize)
        {
            for (int c = 0; c < C; ++c)
                nextOut[c] = 0.0;
            return;
        }

        const auto row = static_cast<arma::uword> (playBuffer.position);
        for (int c = 0; c < C; ++c)
            nextOut[c] = static_cast<arma::uword> (c) < playBuffer.frames.n_cols
                             ? playBuffer.frames.at (row, static_cast<arma::uword> (c))
                             : 0.0;
        if (++playBuffer.position >= blockSize)
            playBuffer.ready = false;
    }

    static void writeFrame (BlockBuffer& b, const double* frame, int numValues) noexcept
    {
        // Nothing is collected before init, and a collector that is full (its
        // block waits for the key) takes no more frames.
        if (b.position >= b.length)
            return;

        const int channels = std::min (b.channels, numValues);
        for (int c = 0; c < channels; ++c)
            b.frames.at (static_cast<arma::uword> (b.position), static_cast<arma::uword> (c)) = frame[c];
        ++b.position;
        b.ready = b.position >= b.length;
    }

    template <int C>
    void runBlock (bool withKey);
    bool isMidSide() noexcept;

    // How the output gain treats the rows of one block, taken when the block
    // starts (takeOutputGain advances the ramp state as applyOutputGain does).
    struct GainStep
    {
        enum Kind
        {
            none,     // Delta: no gain
            constant, // `from` on every row
            ramp      // `from` on row 0 to `to` on the last row
        };
        Kind kind = none;
        float from = 1.0f;
        float to = 1.0f;
    };
    GainStep takeOutputGain (arma::uword rows) noexcept;
    static void applyGainRows (arma::Mat<double>& block, const GainStep& g, arma::uword first, arma::uword end) noexcept;

    void startBlock (const arma::Mat<double>& in, const arma::Mat<double>* key);
    void startBypassBlock (const arma::Mat<double>& in);
    void finishBlock (arma::Mat<double>& out);
    int directRows() const noexcept;
    void advancePendingBlock();
    void finishPendingBlock();
    void finishRows (arma::uword first, arma::uword end, bool wholeBlock);

    void buildBinInterpolation();
    void interpolateOntoBins (const arma::Col<double>& onGrid, double outside) noexcept;

    void buildGrid();
    void setDetailBands (double bandsPerOctave);
    void loadPoints (BandPointSet& set, const std::vector<int>& activeIndices, const std::vector<int>& freqIndices,
                     const std::vector<int>& valueIndices, bool followsActive, float valueScale);
    template <typename PointY>
    void buildCurve (BandPointSet& set, arma::Col<double>& curve, PointY pointY);
    void analyseChannel (int c, const arma::Mat<double>& in, const arma::Mat<double>* key, bool analyseKey);
    void linkChannels();
    void filterChannel (int c, bool attached);
    void pushToBridge();

    int cachedIndex[numCachedEntries];

    // The block whose first frame went out and whose other rows the next
    // frame completes: the filters' first samples, and the decoding and gain
    // the rows still need.
    bool blockPending = false;
    double firstSamples[2] = { 0.0, 0.0 };
    // The frame the next call plays out: each frame waits one call, so that
    // the latency is a whole block.
    double nextOut[2] = { 0.0, 0.0 };
    bool pendingMidSide = false;
    GainStep pendingGain;
};
