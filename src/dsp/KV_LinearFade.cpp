#include "dsp/KV_LinearFade.h"

#include <algorithm>

void KV_LinearFade::setDirection (bool fadeOut) noexcept
{
    start = fadeOut ? 1.0f : 0.0f;
    target = fadeOut ? 0.0f : 1.0f;
}

void KV_LinearFade::setRange (float newStart, float newTarget) noexcept
{
    start = newStart;
    target = newTarget;
}

void KV_LinearFade::setWaitTime (float wait) noexcept
{
    waitTime = wait > 0.0f ? wait : 0.0f;
}

void KV_LinearFade::configure (float newStart, float newTarget, float newWindow, float wait) noexcept
{
    start = newStart;
    target = newTarget;
    window = newWindow;
    setWaitTime (wait);
}

void KV_LinearFade::begin() noexcept
{
    finished = false;
    elapsedWait = 0.0f;
    value = start;
    waiting = waitTime > 0.0f;
}

void KV_LinearFade::beginFade (float newStart, float newTarget, float newWindow, float wait) noexcept
{
    configure (newStart, newTarget, newWindow, wait);
    begin();
}

void KV_LinearFade::retarget (float newTarget, float newWindow, float wait) noexcept
{
    start = value;
    target = newTarget;
    window = newWindow;
    setWaitTime (wait);
    elapsedWait = 0.0f;
    waiting = wait > 0.0f;
    finished = (value == target);
}

void KV_LinearFade::advanceWait (float step) noexcept
{
    // The step that ends the wait does not move the value: the rest of it is dropped.
    elapsedWait += step;
    if (elapsedWait >= waitTime)
    {
        waiting = false;
        elapsedWait = waitTime;
    }
}

void KV_LinearFade::advanceRamp (float step) noexcept
{
    if (target == start)
    {
        // Nothing to ramp; also keeps a zero window from producing 0 / 0.
        delta = 0.0f;
        finished = true;
        return;
    }

    if (! (window > 0.0f))
    {
        // A window that is not positive cannot be ramped over: jump to the
        // target instead of moving away from it for ever.
        delta = target - value;
        value = target;
        finished = true;
        return;
    }

    delta = step * (target - start) / window;
    value += delta;
    checkFadeFinished();
}

bool KV_LinearFade::checkFadeFinished() noexcept
{
    if (target == start)
    {
        finished = true;
    }
    else if ((target > start && value >= target) || (target < start && value <= target))
    {
        // The float sum overshoots by rounding; land exactly on the target.
        value = target;
        finished = true;
    }
    else
    {
        finished = false;
    }
    return finished;
}

float KV_LinearFade::calcDelta (float step) noexcept
{
    delta = (target - start) * step / window;
    return delta;
}

void KV_LinearFade::finish() noexcept
{
    value = target;
    finished = true;
}

void KV_LinearFade::resetTo (float v) noexcept
{
    value = v;
    finished = true;
}

void KV_LinearFade::reverse() noexcept
{
    if (finished && value == target)
        return;

    // A running fade that already sits on its target turns back to where it
    // came from; otherwise it resumes towards its target from where it stands.
    const float newTarget = (! finished && value == target) ? start : target;
    start = value;
    target = newTarget;
    finished = false;
    waiting = false;
}

//==============================================================================

KV_LinearFade_Timer::~KV_LinearFade_Timer()
{
    stopTimer();
}

void KV_LinearFade_Timer::startTicking (int rateHz)
{
    // A running timer keeps its interval; only the step per tick follows the
    // new rate.
    if (! isTimerRunning())
        startTimerHz (rateHz);
}

void KV_LinearFade_Timer::startTimedFade (float newStart, float newTarget, float windowMs, float waitMs, int rateHz)
{
    window = windowMs;
    tickRate = std::max (rateHz, 1); // a rate of 0 would make the step per tick infinite
    start = newStart;
    target = newTarget;
    setWaitTime (waitMs);

    if (newStart == newTarget)
    {
        finished = true;
        value = newTarget;
        stopTimer();
        return;
    }

    finished = false;
    elapsedWait = 0.0f;
    value = newStart;
    waiting = waitTime > 0.0f;
    startTicking (tickRate);
}

void KV_LinearFade_Timer::retargetTimedFade (float newTarget, float windowMs, float waitMs, int rateHz)
{
    tickRate = std::max (rateHz, 1);
    retarget (newTarget, windowMs, waitMs);

    if (finished)
    {
        stopTimer();
        return;
    }
    startTicking (tickRate);
}

void KV_LinearFade_Timer::timerCallback()
{
    if (finished)
    {
        stopTimer();
        return;
    }

    const float step = 1000.0f / static_cast<float> (tickRate);
    if (waiting)
        advanceWait (step);
    else
        advanceRamp (step);

    if (onValue)
        onValue (value);

    // Read again after the callback: it may have finished the fade itself.
    if (finished)
    {
        stopTimer();
        if (onFinished)
            onFinished();
    }
}
