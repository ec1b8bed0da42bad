/*
 * Runs the per-parameter glides. A new target sets up a cubic over a position from 0 to 1, and
 * each applySmoothing call evaluates it once and moves the position on by positionStep. The step
 * count comes from time and rate, so both setters go through refresh. ParamSmoother1 passes its
 * calls on to one smoother per index and ignores indices out of range.
 */
#include "params/ParamSmoother.h"

#include <cmath>
#include <limits>

void SmoothParam1::refresh() noexcept
{
    const double x = smoothingTime * sampleRate;
    // Ceiling as a 64-bit integer kept in 32 bits; a non-finite or huge time
    // saturates instead of converting out of range.
    int64_t steps = 0;
    if (std::isfinite (x) && std::abs (x) < 4503599627370496.0) // 2^52
    {
        // The cast truncates, so any fraction adds a step: 10.2 gives 11 steps, 10.0 gives 10. The
        // default 0.1 s at 44100 gives 4410.
        steps = static_cast<int64_t> (x);
        if (static_cast<double> (steps) < x)
            ++steps;
    }
    else if (x > 0.0)
    {
        steps = std::numeric_limits<uint32_t>::max();
    }
    // Zero steps make positionStep infinite, which does no harm to the value: the first
    // applySmoothing call already exceeds the count and lands on the target.
    stepCount = static_cast<uint32_t> (steps);
    positionStep = 1.0 / static_cast<double> (stepCount);
}

void SmoothParam1::setSmoothing (double seconds) noexcept
{
    smoothingTime = seconds;
    refresh();
}

void SmoothParam1::setSampleRate (double rate) noexcept
{
    sampleRate = rate;
    refresh();
}

void SmoothParam1::setNewValue (double newTarget) noexcept
{
    if (newTarget == target)
        return;

    const double t = position;
    const double slope = active ? coefficients[1] + 2.0 * coefficients[2] * t + 3.0 * coefficients[3] * t * t : 0.0;
    const double y0 = value;

    target = newTarget;
    active = true;
    position = 0.0;
    stepIndex = 0;

    coefficients[0] = y0;
    coefficients[1] = slope;
    // These two make the cubic reach newTarget at position 1 with slope 0. From 0 to 1 with no
    // starting slope it is 3t² - 2t³, which passes 0.5 at the halfway point.
    coefficients[2] = 3.0 * (newTarget - y0) - 2.0 * slope;
    coefficients[3] = 2.0 * (y0 - newTarget) + slope;
}

void SmoothParam1::applySmoothing() noexcept
{
    if (! active)
        return;

    const double t = position;
    ++stepIndex;
    position += positionStep;
    value = ((coefficients[0] + coefficients[1] * t) + coefficients[2] * t * t) + coefficients[3] * t * t * t;

    // The first call evaluates position 0, the starting value, so a glide takes stepCount + 1
    // calls. With 4 steps, the fifth call ends it, and assigning the target removes accumulated
    // rounding.
    if (static_cast<uint32_t> (stepIndex) > stepCount)
    {
        value = target;
        active = false;
    }
}

void SmoothParam1::reset() noexcept
{
    active = false;
    for (auto& c : coefficients)
        c = 0.0;
    position = 0.0;
    stepIndex = 0;
    value = target;
}

//==============================================================================

ParamSmoother1::ParamSmoother1 (int countArg, double seconds)
    : smoothers (std::make_unique<SmoothParam1[]> (static_cast<size_t> (countArg > 0 ? countArg : 0))),
      count (countArg > 0 ? countArg : 0)
{
    // setSmoothing also runs refresh, without which stepCount would still be 0.
    for (int i = 0; i < count; ++i)
        smoothers[static_cast<size_t> (i)].setSmoothing (seconds);
}

void ParamSmoother1::pushParamChange (int index, double value) noexcept
{
    if (index >= 0 && index < count)
        smoothers[static_cast<size_t> (index)].setNewValue (value);
}

void ParamSmoother1::applySmoothing() noexcept
{
    for (int i = 0; i < count; ++i)
        smoothers[static_cast<size_t> (i)].applySmoothing();
}

void ParamSmoother1::reset() noexcept
{
    for (int i = 0; i < count; ++i)
        smoothers[static_cast<size_t> (i)].reset();
}

void ParamSmoother1::setSampleRate (double rate) noexcept
{
    for (int i = 0; i < count; ++i)
        smoothers[static_cast<size_t> (i)].setSampleRate (rate);
}

double ParamSmoother1::operator[] (int index) const noexcept
{
    if (index >= 0 && index < count)
        return smoothers[static_cast<size_t> (index)].getValue();
    return 0.0;
}

void ParamSmoother1::setCustomParamSmoothing (int index, double seconds) noexcept
{
    if (index >= 0 && index < count)
        smoothers[static_cast<size_t> (index)].setSmoothing (seconds);
}
