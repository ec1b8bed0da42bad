#pragma once

#include <armadillo>

#include <vector>

class KV_InterpolationMap;

// Maps analyser curves, given in dB at the engine's frequency points, onto the
// pixel columns of the spectrum plot: one frequency per pixel column, and each
// level onto 0..1 between lowLevel and highLevel.
//
// The owner fills the public members (or calls setUpForAnalyser) and then sets
// isReady. Nothing here touches a display; it is plain arithmetic that runs on
// the message thread.
class KV_FrequencyToPx
{
public:
    // The plot never needs more frequency points than this; a wider plot
    // spreads these columns over its width.
    static constexpr int maxPixelColumns = 1024;

    static constexpr double analyserMinFrequency = 20.0;
    static constexpr double analyserMaxFrequency = 20000.0;
    static constexpr double analyserLowLevel = -24.0;
    static constexpr double analyserHighLevel = 0.0;

    bool isReady = false;
    int numColumns = 0;                           // pixel columns n
    double minFrequency = analyserMinFrequency;   // Hz at pixel column 0
    double maxFrequency = analyserMaxFrequency;   // Hz at pixel column n - 1
    double lowLevel = analyserLowLevel;           // dB at the bottom
    double highLevel = analyserHighLevel;         // dB at the top
    bool invert = true;                           // highLevel maps to 0, lowLevel to 1
    arma::Col<double> sourceFrequencies;          // Hz of the incoming curves, ascending
    arma::Col<double> pixelFrequencies;           // n frequencies, ascending

    // The analyser plot's set-up: the source grid copied from `source`, n the
    // plot width clamped to 0..maxPixelColumns, 20 Hz to 20 kHz logarithmic,
    // -24..0 dB inverted (0 dB at the top); then isReady. Calling it again
    // re-fills the mapping and allocates only when n or the grid length change.
    void setUpForAnalyser (const arma::Col<double>& source, int plotWidthPx);

    // pixelFrequencies from numColumns, minFrequency and maxFrequency.
    void computePixelFrequencies();

    // n frequencies spaced logarithmically from minHz (column 0) to maxHz
    // (column n - 1). A single column sits at minHz; n <= 0 gives none.
    static void logSpacedFrequencies (arma::Col<double>& out, int n, double minHz, double maxHz);

    // Interpolates `curve` (one value per source frequency) linearly at every
    // pixel frequency and maps the levels onto 0..1. A pixel frequency outside
    // the source range gives NaN, which the clamp keeps. A curve that does not
    // fit the source grid (different length, fewer than two points) gives a row
    // of NaN: nothing is drawn rather than reading past the curve. `out` may
    // be the same object as `curve` or either frequency column. After the first
    // call with a given n, no allocation.
    void map (const arma::Col<double>& curve, arma::Col<double>& out) const;

    // The level part of map, for one interpolated value.
    double levelToUnit (double levelDb) const noexcept;

private:
    void mapInto (const arma::Col<double>& curve, arma::Col<double>& out) const;
};

// Carries the analyser curves from the engine's bridge to the spectrum plot:
// smooths each new column set, lets the drawn curves follow the smoothed ones,
// holds them after the last data and then lets them decay to floorLevel, and
// renders them into a matrix with one row per curve and one column per pixel.
//
// A column set is a vector of equal-length columns: column 0 the frequencies
// in Hz, ascending; every further column one curve in dB. Curves are numbered
// from 1 (curve k is column k).
//
// Message thread only, no locks. Once the first set of a given shape has gone
// through every step, a tick with sets of that shape does not allocate.
class KV_OGL_PlotData
{
public:
    using ColumnSet = std::vector<arma::Col<double>>;

    static constexpr float minimumHoldMs = 100.0f;
    static constexpr float decayMs = 2000.0f;
    static constexpr double changeThreshold = 1.0e-6;
    // The owner stops repainting this long after the last data: the decay is
    // over by then for any hold the product uses.
    static constexpr double repaintWindowMs = 4200.0;
    // hideFlat moves values this close to the top below the plot.
    static constexpr double flatThreshold = 0.001;
    static constexpr double hiddenValue = -0.01;

    ColumnSet rawColumns;
    ColumnSet smoothedColumns;
    ColumnSet displayColumns;
    bool newDataForSmoothing = false;
    double floorLevel = 0.0;        // dB the display decays to (0 dB: no gain change)
    double msSinceData = 0.0;
    bool newDataForDisplay = false;
    bool displayChanged = false;
    int requiredColumns = 3;
    int maxCurves = 2;

    // Takes a copy of `set` as the raw set. A set with fewer than
    // requiredColumns columns, with columns of different lengths or with
    // fewer than two points is refused (false) and nothing changes.
    bool updateFromBridge (const ColumnSet& set);

    // One smoothing step, only when a new raw set is marked:
    // smoothed = factor x smoothed + (1 - factor) x raw, curve by curve. The
    // first set (and any set whose column count or curve length differs from
    // the smoothed one) passes through unchanged.
    void applySmoothingFilter (float factor);

    // One display step: the display moves towards the smoothed curves (keeping
    // factorAfterNewData of itself on the step after new data, factorOtherwise
    // on any other), held for holdTimeMs (tailSeconds) after the last data and
    // then pulled linearly to floorLevel over decayMs. Sets displayChanged when
    // a value moved by more than changeThreshold. A negative or non-finite
    // elapsedMs adds no time.
    void updateDisplayData (double elapsedMs, float factorAfterNewData, float factorOtherwise, float tailSeconds);

    // Renders the display curves into `out`: min(curves, maxCurves) rows by
    // the mapping's n columns, resized only when that shape differs. With a
    // map (of at least two nodes) each value is first taken back to a level
    // between low and high and looked up in it; with hideFlat, values below
    // flatThreshold become hiddenValue. The int argument is unused. `out` is
    // left alone while no usable set has arrived.
    void getPlotMatrix (const KV_FrequencyToPx& toPx, int unused, arma::Mat<double>& out,
                        const KV_InterpolationMap* map, bool hideFlat, double low, double high);

    // Copy the previous stage's set when the column counts differ; true when
    // they copied.
    bool ensureSmoothingBufferSize();
    bool ensureDisplayBufferSize();

    // Whether the owner should repaint the plot after this tick's steps.
    bool shouldRepaint() const noexcept;

    // Hold time in ms for a tail length: the tail, but at least minimumHoldMs.
    static float holdTimeMs (float tailSeconds) noexcept;
    // Weight of the held display against floorLevel: 1 during the hold, then
    // falling linearly to 0 over decayMs.
    static double decayWeight (double msSinceData, float holdMs) noexcept;

private:
    bool hasUsableRawSet() const noexcept;

    arma::Col<double> mappedRow; // reused by getPlotMatrix
};
