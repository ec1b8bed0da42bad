#include "gui/KV_OGL_PlotData.h"

#include "dsp/KV_InterpolationMap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace
{
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

int columnCount (const KV_OGL_PlotData::ColumnSet& set) noexcept
{
    return static_cast<int> (std::min<std::size_t> (set.size(), static_cast<std::size_t> (std::numeric_limits<int>::max())));
}
} // namespace

//==============================================================================
void KV_FrequencyToPx::setUpForAnalyser (const arma::Col<double>& source, int plotWidthPx)
{
    if (&source != &sourceFrequencies)
        sourceFrequencies = source;
    numColumns = std::clamp (plotWidthPx, 0, maxPixelColumns);
    minFrequency = analyserMinFrequency;
    maxFrequency = analyserMaxFrequency;
    lowLevel = analyserLowLevel;
    highLevel = analyserHighLevel;
    invert = true;
    computePixelFrequencies();
    isReady = true;
}

void KV_FrequencyToPx::computePixelFrequencies()
{
    logSpacedFrequencies (pixelFrequencies, numColumns, minFrequency, maxFrequency);
}

void KV_FrequencyToPx::logSpacedFrequencies (arma::Col<double>& out, int n, double minHz, double maxHz)
{
    const auto count = static_cast<arma::uword> (std::max (n, 0));
    out.set_size (count);
    if (count == 0)
        return;

    // j / (n - 1) has no value for a single column; that column is column 0,
    // so it takes the low end instead of a NaN frequency.
    const double ratio = maxHz / minHz;
    const double last = static_cast<double> (count - 1);
    for (arma::uword j = 0; j < count; ++j)
    {
        const double position = count > 1 ? static_cast<double> (j) / last : 0.0;
        out[j] = minHz * std::pow (ratio, position);
    }
}

double KV_FrequencyToPx::levelToUnit (double levelDb) const noexcept
{
    const double range = highLevel - lowLevel;
    double t;
    if (range == 0.0)
        // An empty level range would divide by zero (and make NaN of a value
        // right at the level, reading as "outside the plot"): a step instead.
        t = std::isnan (levelDb) ? levelDb : (levelDb >= highLevel ? 1.0 : 0.0);
    else
        t = (levelDb - lowLevel) / range;

    if (invert)
        t = 1.0 - t;

    // NaN fails both comparisons and stays NaN.
    if (t < 0.0)
        t = 0.0;
    else if (t > 1.0)
        t = 1.0;
    return t;
}

void KV_FrequencyToPx::map (const arma::Col<double>& curve, arma::Col<double>& out) const
{
    if (&out == &curve || &out == &sourceFrequencies || &out == &pixelFrequencies)
    {
        arma::Col<double> result;
        mapInto (curve, result);
        out = std::move (result);
        return;
    }
    mapInto (curve, out);
}

void KV_FrequencyToPx::mapInto (const arma::Col<double>& curve, arma::Col<double>& out) const
{
    // interp1 reads past the curve when the sizes disagree (its checks are
    // compiled out of shipping builds) and throws when they are kept: neither
    // may happen on the message thread's timer.
    if (sourceFrequencies.n_elem < 2 || curve.n_elem != sourceFrequencies.n_elem)
    {
        out.set_size (pixelFrequencies.n_elem);
        out.fill (notANumber);
        return;
    }

    // "*linear": both frequency axes ascend, so the search resumes where the
    // previous pixel stopped. Writes into out without reallocating it when it
    // already has n elements.
    arma::interp1 (sourceFrequencies, curve, pixelFrequencies, out, "*linear", notANumber);

    for (auto& v : out)
        v = levelToUnit (v);
}

//==============================================================================
bool KV_OGL_PlotData::hasUsableRawSet() const noexcept
{
    return columnCount (rawColumns) >= requiredColumns;
}

bool KV_OGL_PlotData::updateFromBridge (const ColumnSet& set)
{
    if (columnCount (set) < requiredColumns)
        return false;

    // A set that the plot cannot interpolate (a torn or half-built set) is
    // refused like a short one, so the last good set stays on screen.
    if (! set.empty())
    {
        const arma::uword points = set.front().n_elem;
        if (points < 2)
            return false;
        for (const auto& column : set)
            if (column.n_elem != points)
                return false;
    }

    // Same shape as before: std::vector and arma::Col assign in place.
    rawColumns = set;
    newDataForSmoothing = true;
    newDataForDisplay = true;
    msSinceData = 0.0;
    return true;
}

bool KV_OGL_PlotData::ensureSmoothingBufferSize()
{
    if (smoothedColumns.size() == rawColumns.size())
        return false;
    smoothedColumns = rawColumns;
    return true;
}

bool KV_OGL_PlotData::ensureDisplayBufferSize()
{
    if (displayColumns.size() == smoothedColumns.size())
        return false;
    displayColumns = smoothedColumns;
    return true;
}

void KV_OGL_PlotData::applySmoothingFilter (float factor)
{
    if (! newDataForSmoothing || ! hasUsableRawSet())
        return;

    // A freshly copied set already equals the raw one; blending it with
    // itself would only add rounding (0.2f and 1 - 0.2f do not sum to 1).
    if (! ensureSmoothingBufferSize())
    {
        const double keep = static_cast<double> (factor);
        const double take = static_cast<double> (1.0f - factor);
        for (std::size_t j = 1; j < rawColumns.size(); ++j)
        {
            auto& smoothed = smoothedColumns[j];
            const auto& raw = rawColumns[j];
            if (smoothed.n_elem != raw.n_elem)
            {
                // The grid changed length: nothing to blend with, start afresh.
                smoothed = raw;
                continue;
            }
            double* s = smoothed.memptr();
            const double* r = raw.memptr();
            for (arma::uword i = 0; i < raw.n_elem; ++i)
                s[i] = keep * s[i] + take * r[i];
        }
    }

    newDataForSmoothing = false;
}

float KV_OGL_PlotData::holdTimeMs (float tailSeconds) noexcept
{
    const float tailMs = tailSeconds * 1000.0f;
    // NaN fails the comparison and gets the minimum hold.
    return tailMs > minimumHoldMs ? tailMs : minimumHoldMs;
}

double KV_OGL_PlotData::decayWeight (double msSinceData, float holdMs) noexcept
{
    const double hold = static_cast<double> (holdMs);
    if (msSinceData <= hold)
        return 1.0;
    const auto pastHold = static_cast<float> (msSinceData - hold);
    const double w = 1.0 - static_cast<double> (pastHold / decayMs);
    return w > 0.0 ? w : 0.0;
}

void KV_OGL_PlotData::updateDisplayData (double elapsedMs, float factorAfterNewData, float factorOtherwise, float tailSeconds)
{
    if (! hasUsableRawSet())
        return;

    ensureDisplayBufferSize();

    // A clock step backwards or a broken interval must not rewind the hold or
    // leave msSinceData NaN until the next data.
    if (std::isfinite (elapsedMs) && elapsedMs > 0.0)
        msSinceData += elapsedMs;

    const float y = newDataForDisplay ? factorAfterNewData : factorOtherwise;
    const double keep = static_cast<double> (y);
    const double take = static_cast<double> (1.0f - y);
    const double w = decayWeight (msSinceData, holdTimeMs (tailSeconds));
    const double floorPart = (1.0 - w) * floorLevel;

    bool changed = false;
    if (smoothedColumns.size() > 1)
    {
        const std::size_t curves = std::min (smoothedColumns.size(), displayColumns.size());
        for (std::size_t k = 1; k < curves; ++k)
        {
            auto& display = displayColumns[k];
            const auto& smoothed = smoothedColumns[k];
            if (display.n_elem != smoothed.n_elem)
            {
                display = smoothed;
                changed = true;
                continue;
            }

            double* d = display.memptr();
            const double* s = smoothed.memptr();
            double largestMove = 0.0;
            for (arma::uword i = 0; i < display.n_elem; ++i)
            {
                const double blended = take * s[i] + keep * d[i];
                const double next = w * blended + floorPart;
                largestMove = std::max (largestMove, std::abs (next - d[i]));
                d[i] = next;
            }
            if (largestMove > changeThreshold)
                changed = true;
        }
    }

    displayChanged = changed;
    newDataForDisplay = false;
}

void KV_OGL_PlotData::getPlotMatrix (const KV_FrequencyToPx& toPx, int /*unused*/, arma::Mat<double>& out,
                                     const KV_InterpolationMap* map, bool hideFlat, double low, double high)
{
    if (! hasUsableRawSet())
        return;

    ensureDisplayBufferSize();

    const int curves = std::min (columnCount (displayColumns) - 1, maxCurves);
    if (curves <= 0)
        return;

    // A map of fewer than two nodes (or fewer values than nodes) has no
    // segment to look up; it would throw out of the timer, so it is ignored.
    if (map != nullptr && (map->getX().n_elem < 2 || map->getY().n_elem < map->getX().n_elem))
        map = nullptr;
    const double lowest = std::min (low, high);
    const double highest = std::max (low, high);

    const auto rows = static_cast<arma::uword> (curves);
    for (arma::uword row = 0; row < rows; ++row)
    {
        toPx.map (displayColumns[row + 1], mappedRow);

        if (row == 0 && (out.n_rows != rows || out.n_cols != mappedRow.n_elem))
            out.set_size (rows, mappedRow.n_elem);

        for (arma::uword col = 0; col < mappedRow.n_elem; ++col)
        {
            double v = mappedRow[col];
            if (map != nullptr && ! std::isnan (v))
            {
                const double level = std::clamp (low + v * (high - low), lowest, highest);
                v = map->process (level, false);
            }
            if (hideFlat && v < flatThreshold)
                v = hiddenValue;
            out (row, col) = v;
        }
    }
}

bool KV_OGL_PlotData::shouldRepaint() const noexcept
{
    if (newDataForDisplay)
        return true;
    return hasUsableRawSet() && msSinceData < repaintWindowMs;
}
