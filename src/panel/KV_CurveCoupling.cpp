#include "panel/KV_CurveCoupling.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace KV_CouplingMath
{
Cause classify (unsigned causes) noexcept
{
    if ((causes & causeEditor) != 0)
        return Cause::userInterface;
    if ((causes & causeHost) != 0 && (causes & causeStateLoaded) == 0)
        return Cause::host;
    return Cause::other;
}

std::optional<float> mean (std::span<const float> values) noexcept
{
    if (values.empty())
        return std::nullopt;
    float sum = 0.0f;
    for (const float v : values)
        sum += v;
    return sum / static_cast<float> (values.size());
}

void handlesFromMaster (std::span<const float> bases, float m, bool proportional, int maxPasses,
                        std::span<float> out) noexcept
{
    const size_t n = std::min (bases.size(), out.size());
    if (n == 0)
        return;
    const float count = static_cast<float> (n);
    const float baseMean = *mean (bases.first (n));

    if (! proportional)
    {
        for (size_t k = 0; k < n; ++k)
            out[k] = bases[k] + (m - baseMean);
    }
    else if (baseMean > 0.001f)
    {
        const float largest = *std::max_element (bases.begin(), bases.begin() + static_cast<std::ptrdiff_t> (n));
        float r = m / baseMean;
        // No point may be pushed beyond the top of the range by the factor
        // alone, and the shape never shrinks to nothing.
        if (largest > 0.0f)
            r = std::min (r, 1.0f / largest);
        r = std::max (r, 0.1f);
        for (size_t k = 0; k < n; ++k)
            out[k] = bases[k] * r;
    }
    else
    {
        for (size_t k = 0; k < n; ++k)
            out[k] = m;
    }

    // Re-centre: a limited factor leaves the mean off m.
    float sum = 0.0f;
    for (size_t k = 0; k < n; ++k)
        sum += out[k];
    const float shift = m - sum / count;
    for (size_t k = 0; k < n; ++k)
        out[k] += shift;

    // Clamp, handing the amount a clamped value lost or gained to the values
    // still free. Every pass that finds a value out of range fixes one more,
    // so n passes always end inside 0..1.
    constexpr size_t smallCount = 32;
    bool smallFree[smallCount];
    std::unique_ptr<bool[]> largeFree;
    bool* isFree = smallFree;
    if (n > smallCount)
    {
        largeFree = std::make_unique<bool[]> (n);
        isFree = largeFree.get();
    }
    std::fill (isFree, isFree + n, true);

    for (int pass = 0; pass < maxPasses; ++pass)
    {
        bool outOfRange = false;
        for (size_t k = 0; k < n; ++k)
            outOfRange = outOfRange || out[k] > 1.0f || out[k] < 0.0f;
        if (! outOfRange)
            break;

        float excess = 0.0f;
        for (size_t k = 0; k < n; ++k)
        {
            if (out[k] > 1.0f)
            {
                excess += out[k] - 1.0f;
                out[k] = 1.0f;
                isFree[k] = false;
            }
        }
        for (size_t k = 0; k < n; ++k)
        {
            if (out[k] < 0.0f)
            {
                excess += out[k];
                out[k] = 0.0f;
                isFree[k] = false;
            }
        }

        const auto numFree = std::count (isFree, isFree + n, true);
        if (numFree == 0 || std::abs (excess) <= std::numeric_limits<float>::min())
            break;
        const float share = excess / static_cast<float> (numFree);
        for (size_t k = 0; k < n; ++k)
            if (isFree[k])
                out[k] += share;
    }
}
} // namespace KV_CouplingMath

//==============================================================================

KV_CurveCoupling::KV_CurveCoupling (Host& h, int numPoints)
    : baseValues (static_cast<size_t> (std::max (numPoints, 0)), 0.5f),
      isShiftHeld ([] { return juce::ModifierKeys::currentModifiers.isShiftDown(); }),
      host (h)
{
}

void KV_CurveCoupling::otherChange()
{
    state = idle;
    shiftBaseCaptured = false;
    shiftPolling = false;
    host.couplingStopTimer();
}

KV_CurveCoupling::MasterMove KV_CurveCoupling::masterChanged (Cause cause, float value)
{
    switch (cause)
    {
        case Cause::other:
            // The handles' own parameters arrive with the same change.
            return {};

        case Cause::userInterface:
        {
            const auto echo = pendingKnobEcho;
            pendingKnobEcho.reset();
            if (echo.has_value() && std::abs (value - *echo) <= KV_CouplingMath::echoTolerance)
                return {};
            // Above 1: the echo of the knob's update from the handles, or
            // another side drives.
            if (state > knobDrives)
                return {};

            state = knobDrives;
            startHold();
            const bool shift = isShiftHeld != nullptr && isShiftHeld();
            if (shift)
            {
                if (! shiftBaseCaptured)
                {
                    captureBase();
                    shiftBaseCaptured = true;
                }
                if (! shiftPolling)
                {
                    shiftPolling = true;
                    startHold (shiftPollMs);
                }
            }
            return { true, shift };
        }

        case Cause::host:
            if (state != idle && state != hostMasterDrives)
                return {};
            state = hostMasterDrives;
            startHold();
            // Automation always moves the handles by an offset from the base.
            return { true, false };
    }
    return {};
}

bool KV_CurveCoupling::beginHandleEdit()
{
    if (state != idle && state != handlesDrive)
        return false;
    state = handlesDrive;
    startHold();
    captureBase();
    return true;
}

bool KV_CurveCoupling::bandActiveChanged (Cause cause, int slot, bool nowActive, float y)
{
    if (nowActive && state != knobDrives && state != hostMasterDrives && slot >= 0
        && static_cast<size_t> (slot) < baseValues.size())
        baseValues[static_cast<size_t> (slot)] = y;
    return bandChangedBy (cause);
}

bool KV_CurveCoupling::bandValueChanged (Cause cause, int slot, float value)
{
    // Knob-driven moves keep their base.
    if (state != knobDrives && state != hostMasterDrives && slot >= 0 && static_cast<size_t> (slot) < baseValues.size())
        baseValues[static_cast<size_t> (slot)] = value;
    return bandChangedBy (cause);
}

bool KV_CurveCoupling::bandChangedBy (Cause cause)
{
    switch (cause)
    {
        case Cause::host:
            if (state != idle && state != hostBandDrives)
                return false;
            state = hostBandDrives;
            startHold();
            return true;
        case Cause::other:
            // A preset, A/B or undo replaces the curve or adds or removes a
            // point: a base kept from the shape before would make the next
            // small knob move throw the other points back towards a curve
            // that is gone.
            captureBase();
            return true;
        case Cause::userInterface:
            // Mostly the echoes of the editor's own writes.
            return false;
    }
    return false;
}

void KV_CurveCoupling::pointAdded (int slot, float y)
{
    if (slot >= 0 && static_cast<size_t> (slot) < baseValues.size())
        baseValues[static_cast<size_t> (slot)] = y;
}

void KV_CurveCoupling::captureBase()
{
    for (size_t k = 0; k < baseValues.size(); ++k)
        if (const auto y = host.couplingHandleY (static_cast<int> (k)))
            baseValues[k] = *y;
}

void KV_CurveCoupling::timerCallback()
{
    if (shiftPolling)
    {
        if (isShiftHeld != nullptr && isShiftHeld())
            return;
        if (shiftBaseCaptured)
        {
            // The scaled shape is the base of the next knob move.
            captureBase();
            shiftBaseCaptured = false;
            state = idle;
        }
        shiftPolling = false;
    }
    else
    {
        state = idle;
    }
    host.couplingStopTimer();
}
