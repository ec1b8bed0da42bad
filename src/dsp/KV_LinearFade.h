#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <string>

// A linear ramp of one float from a start value to a target over a window,
// optionally after a wait, stepped by its owner in the owner's own time unit
// (samples, milliseconds, ...): window, wait and steps share that unit. It knows
// no clock. update() is a few float operations and may run per sample.
class KV_LinearFade
{
public:
    KV_LinearFade() = default;

    void setDirection (bool fadeOut) noexcept;
    void setRange (float newStart, float newTarget) noexcept;
    void setWindow (float newWindow) noexcept { window = newWindow; }
    void setWaitTime (float wait) noexcept;
    void configure (float newStart, float newTarget, float newWindow, float wait) noexcept;

    void begin() noexcept;
    void restart() noexcept { begin(); }
    void beginFade (float newStart, float newTarget, float newWindow, float wait) noexcept;
    void retarget (float newTarget, float newWindow, float wait) noexcept;

    // Inline: a finished fade, the usual state, only returns its value.
    float update (float step) noexcept
    {
        if (waiting)
            advanceWait (step);
        else if (! finished)
            advanceRamp (step);
        return value;
    }

    void finish() noexcept;
    void stop() noexcept { finished = true; }
    void resetTo (float v) noexcept;
    void reverse() noexcept;

    float getValue() const noexcept { return value; }
    void setValue (float v) noexcept { value = v; }
    void setName (const std::string& newName) { name = newName; }
    const std::string& getName() const noexcept { return name; }

    bool isFinished() const noexcept { return finished; }
    bool isWaiting() const noexcept { return waiting; }
    bool isConfigured() const noexcept { return window > 0.0f; }
    float getStart() const noexcept { return start; }
    float getTarget() const noexcept { return target; }
    float getWindow() const noexcept { return window; }
    float getWaitTime() const noexcept { return waitTime; }
    float getElapsedWait() const noexcept { return elapsedWait; }
    float getDelta() const noexcept { return delta; }

    float calcDelta (float step) noexcept;
    bool checkFadeFinished() noexcept;

protected:
    // The two halves of one step, shared by update() and the timer's tick.
    void advanceWait (float step) noexcept;
    void advanceRamp (float step) noexcept;

    bool finished = true;
    bool waiting = false;
    float value = 0.0f;
    float delta = 0.0f;
    float start = 0.0f;
    float target = 0.0f;
    float window = -1.0f;
    float waitTime = 0.0f;
    float elapsedWait = 0.0f;
    std::string name;
};

// A linear fade stepped by a JUCE timer on the message thread: each tick moves
// it by 1000 / tick rate milliseconds (so window and wait are in ms), reports
// the value through onValue and, on the tick on which the fade finishes, stops
// the timer and calls onFinished.
class KV_LinearFade_Timer : public KV_LinearFade,
                            public juce::Timer
{
public:
    KV_LinearFade_Timer() = default;
    ~KV_LinearFade_Timer() override;

    void startTimedFade (float newStart, float newTarget, float windowMs, float waitMs, int rateHz);
    void retargetTimedFade (float newTarget, float windowMs, float waitMs, int rateHz);
    void stopTimedFade() { stopTimer(); }

    void timerCallback() override;

    int getTickRate() const noexcept { return tickRate; }

    std::function<void()> onFinished;
    std::function<void (float)> onValue;

private:
    void startTicking (int rateHz);

    int tickRate = 60;
};
