#include "dsp/KV_LinearFade.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

//==============================================================================
// Plain fades, stepped by the owner.

TEST (LinearFadeTest, NewFadeIsAtRest)
{
    KV_LinearFade f;
    EXPECT_TRUE (f.isFinished());
    EXPECT_FALSE (f.isConfigured());
    EXPECT_EQ (f.update (1.0f), 0.0f);
    EXPECT_EQ (f.getValue(), 0.0f);
    EXPECT_TRUE (f.isFinished());
}

TEST (LinearFadeTest, RampReachesItsTargetExactly)
{
    KV_LinearFade f;
    f.beginFade (0.0f, 1.0f, 10.0f, 0.0f);
    EXPECT_TRUE (f.isConfigured());
    EXPECT_FALSE (f.isFinished());

    float previous = 0.0f;
    for (int i = 1; i < 10; ++i)
    {
        const float v = f.update (1.0f);
        EXPECT_GT (v, previous) << "update " << i;
        EXPECT_LT (v, 1.0f) << "update " << i;
        EXPECT_FALSE (f.isFinished()) << "update " << i;
        previous = v;
    }
    EXPECT_EQ (f.update (1.0f), 1.0f); // the float sum passes 1 and lands on it
    EXPECT_TRUE (f.isFinished());
    EXPECT_EQ (f.update (1.0f), 1.0f);

    // Downwards, by other steps.
    f.beginFade (1.0f, -1.0f, 4.0f, 0.0f);
    EXPECT_EQ (f.update (1.0f), 0.5f);
    EXPECT_EQ (f.getDelta(), -0.5f);
    EXPECT_EQ (f.update (3.0f), -1.0f);
    EXPECT_TRUE (f.isFinished());
}

TEST (LinearFadeTest, WaitComesFirstAndItsLastStepDoesNotMove)
{
    KV_LinearFade f;
    f.beginFade (1.0f, 0.0f, 10.0f, 5.0f);
    EXPECT_TRUE (f.isWaiting());

    EXPECT_EQ (f.update (2.0f), 1.0f);
    EXPECT_EQ (f.update (2.0f), 1.0f);
    EXPECT_TRUE (f.isWaiting());
    EXPECT_EQ (f.update (2.0f), 1.0f); // elapsed 6 is capped to 5 and the wait ends
    EXPECT_FALSE (f.isWaiting());
    EXPECT_EQ (f.getElapsedWait(), 5.0f);
    EXPECT_FLOAT_EQ (f.update (2.0f), 0.8f);

    // A negative wait is stored as none.
    f.setWaitTime (-3.0f);
    EXPECT_EQ (f.getWaitTime(), 0.0f);
    f.begin();
    EXPECT_FALSE (f.isWaiting());
    EXPECT_EQ (f.getValue(), 1.0f);
    EXPECT_FLOAT_EQ (f.update (2.0f), 0.8f);
}

TEST (LinearFadeTest, DegenerateRanges)
{
    // Start equal to target: the first step finishes without moving.
    KV_LinearFade f;
    f.beginFade (0.5f, 0.5f, 10.0f, 0.0f);
    EXPECT_FALSE (f.isFinished());
    EXPECT_EQ (f.update (1.0f), 0.5f);
    EXPECT_TRUE (f.isFinished());

    // A window that is not positive cannot be ramped over: the first step jumps
    // to the target rather than producing 0 / 0 or moving away for ever.
    struct Case
    {
        float start, target, window;
    };
    for (const auto c : { Case { 0.0f, 1.0f, 0.0f }, Case { 0.0f, 1.0f, -1.0f }, Case { 1.0f, 0.25f, -7.0f },
                          Case { 0.5f, 0.5f, 0.0f } })
    {
        KV_LinearFade g;
        g.beginFade (c.start, c.target, c.window, 0.0f);
        EXPECT_EQ (g.update (1.0f), c.target) << c.start << " to " << c.target << " over " << c.window;
        EXPECT_TRUE (g.isFinished());
    }

    // The constructor's window of -1 with begin() alone behaves the same.
    KV_LinearFade unconfigured;
    unconfigured.setDirection (false);
    unconfigured.begin();
    EXPECT_EQ (unconfigured.update (1.0f), 1.0f);
}

TEST (LinearFadeTest, RetargetRampsFromTheCurrentValue)
{
    KV_LinearFade f;
    f.beginFade (0.0f, 1.0f, 10.0f, 0.0f);
    for (int i = 0; i < 5; ++i)
        f.update (1.0f);
    const float halfway = f.getValue();
    ASSERT_NEAR (halfway, 0.5f, 1e-6f);

    // To the current value: finished at once, nothing moves.
    f.retarget (halfway, 4.0f, 0.0f);
    EXPECT_TRUE (f.isFinished());
    EXPECT_EQ (f.update (1.0f), halfway);

    // Elsewhere: from the current value over the new window, after the new wait.
    f.setValue (0.5f);
    f.retarget (0.0f, 4.0f, 1.0f);
    EXPECT_FALSE (f.isFinished());
    EXPECT_TRUE (f.isWaiting());
    EXPECT_EQ (f.getStart(), 0.5f);
    EXPECT_EQ (f.update (1.0f), 0.5f);
    EXPECT_EQ (f.update (1.0f), 0.375f);
    for (int i = 0; i < 3; ++i)
        f.update (1.0f);
    EXPECT_EQ (f.getValue(), 0.0f);
    EXPECT_TRUE (f.isFinished());
}

TEST (LinearFadeTest, ReverseFinishStopAndReset)
{
    {
        // At rest on its target: reverse does nothing.
        KV_LinearFade f;
        f.beginFade (0.0f, 1.0f, 2.0f, 0.0f);
        f.update (2.0f);
        f.reverse();
        EXPECT_TRUE (f.isFinished());
        EXPECT_EQ (f.getStart(), 0.0f);
        EXPECT_EQ (f.getTarget(), 1.0f);
    }
    {
        // Stopped half-way: resumes from there towards the old target.
        KV_LinearFade f;
        f.beginFade (0.0f, 1.0f, 10.0f, 0.0f);
        for (int i = 0; i < 5; ++i)
            f.update (1.0f);
        f.stop();
        EXPECT_TRUE (f.isFinished());
        const float stoppedAt = f.getValue();
        EXPECT_EQ (f.update (1.0f), stoppedAt);

        f.reverse();
        EXPECT_FALSE (f.isFinished());
        EXPECT_EQ (f.getStart(), stoppedAt);
        EXPECT_EQ (f.getTarget(), 1.0f);
        EXPECT_NEAR (f.update (1.0f), stoppedAt + 0.05f, 1e-6f);
    }
    {
        // Running but already on its target: turns back to its start.
        KV_LinearFade f;
        f.beginFade (0.0f, 1.0f, 10.0f, 0.0f);
        f.update (1.0f);
        f.setValue (1.0f);
        f.reverse();
        EXPECT_EQ (f.getStart(), 1.0f);
        EXPECT_EQ (f.getTarget(), 0.0f);
        EXPECT_FALSE (f.isFinished());
    }
    {
        KV_LinearFade f;
        f.beginFade (0.0f, 1.0f, 10.0f, 0.0f);
        f.update (1.0f);
        f.finish();
        EXPECT_TRUE (f.isFinished());
        EXPECT_EQ (f.getValue(), 1.0f);

        f.resetTo (0.3f);
        EXPECT_TRUE (f.isFinished());
        EXPECT_EQ (f.getValue(), 0.3f);
        EXPECT_EQ (f.getStart(), 0.0f);
        EXPECT_EQ (f.getTarget(), 1.0f);
    }
}

TEST (LinearFadeTest, ConfigurationWithoutStarting)
{
    KV_LinearFade f;
    f.setDirection (true);
    EXPECT_EQ (f.getStart(), 1.0f);
    EXPECT_EQ (f.getTarget(), 0.0f);
    f.configure (0.0f, 2.0f, 8.0f, -1.0f);
    EXPECT_EQ (f.getWaitTime(), 0.0f);
    EXPECT_TRUE (f.isFinished());
    EXPECT_EQ (f.getValue(), 0.0f);

    EXPECT_EQ (f.calcDelta (2.0f), 0.5f);
    EXPECT_EQ (f.getDelta(), 0.5f);
    EXPECT_EQ (f.getValue(), 0.0f);

    // The end test alone: snaps past the target, reports a value short of it.
    f.setValue (2.5f);
    EXPECT_TRUE (f.checkFadeFinished());
    EXPECT_EQ (f.getValue(), 2.0f);
    f.setValue (1.0f);
    EXPECT_FALSE (f.checkFadeFinished());

    f.setName ("AdaptiveLoad");
    EXPECT_EQ (f.getName(), "AdaptiveLoad");
    f.restart();
    EXPECT_FALSE (f.isFinished());
    EXPECT_EQ (f.update (4.0f), 1.0f);
}

TEST (LinearFadeTest, UpdateAllocatesNothing)
{
    // The processor's active fade: 200 ms at 44.1 kHz, stepped per sample.
    KV_LinearFade f;
    f.beginFade (1.0f, 0.0f, 8820.0f, 0.0f);
    int samples = 0;

    ScopedAllocationCounter counter;
    while (! f.isFinished() && samples < 20000)
    {
        f.update (1.0f);
        ++samples;
    }
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_EQ (f.getValue(), 0.0f);
    EXPECT_NEAR (samples, 8820, 2);
}

//==============================================================================
// Timed fades. The fixture gives the test thread a message manager, so timers
// can be started; nothing dispatches its queue unless a test runs the loop, so
// ticks happen only where a test calls timerCallback() itself.

namespace
{
class LinearFadeTimerTest : public testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    struct Recorder
    {
        std::vector<float> values;
        int finishedCount = 0;

        void attach (KV_LinearFade_Timer& fade)
        {
            fade.onValue = [this] (float v) { values.push_back (v); };
            fade.onFinished = [this] { ++finishedCount; };
        }
    };
};
} // namespace

TEST_F (LinearFadeTimerTest, FourHundredMillisecondsAtSixtyHertzTakeTwentyFourTicks)
{
    KV_LinearFade_Timer fade;
    EXPECT_EQ (fade.getTickRate(), 60);
    EXPECT_TRUE (fade.isFinished());
    Recorder rec;
    rec.attach (fade);

    fade.startTimedFade (0.0f, 1.0f, 400.0f, 0.0f, 60);
    EXPECT_TRUE (fade.isTimerRunning());
    EXPECT_EQ (fade.getTimerInterval(), 16);

    for (int tick = 1; tick <= 23; ++tick)
        fade.timerCallback();
    ASSERT_EQ (rec.values.size(), 23u);
    EXPECT_LT (rec.values.back(), 1.0f);
    EXPECT_NEAR (rec.values.front(), (1000.0f / 60.0f) / 400.0f, 1e-7f);
    EXPECT_EQ (rec.finishedCount, 0);
    EXPECT_TRUE (fade.isTimerRunning());

    fade.timerCallback(); // the 24th tick
    ASSERT_EQ (rec.values.size(), 24u);
    EXPECT_EQ (rec.values.back(), 1.0f);
    EXPECT_EQ (rec.finishedCount, 1);
    EXPECT_TRUE (fade.isFinished());
    EXPECT_FALSE (fade.isTimerRunning());

    // A stray tick after the end calls nobody.
    fade.timerCallback();
    EXPECT_EQ (rec.values.size(), 24u);
    EXPECT_EQ (rec.finishedCount, 1);
}

TEST_F (LinearFadeTimerTest, EqualStartAndTargetFinishesWithoutCallbacks)
{
    KV_LinearFade_Timer fade;
    Recorder rec;
    rec.attach (fade);
    fade.startTimedFade (0.0f, 1.0f, 400.0f, 0.0f, 60);
    fade.startTimedFade (0.3f, 0.3f, 400.0f, 0.0f, 60);

    EXPECT_TRUE (fade.isFinished());
    EXPECT_EQ (fade.getValue(), 0.3f);
    EXPECT_FALSE (fade.isTimerRunning());
    EXPECT_TRUE (rec.values.empty());
    EXPECT_EQ (rec.finishedCount, 0);
}

TEST_F (LinearFadeTimerTest, ValueCallbackThatFinishesTheFadeEndsTheTick)
{
    KV_LinearFade_Timer fade;
    Recorder rec;
    rec.attach (fade);
    fade.onValue = [&] (float v)
    {
        rec.values.push_back (v);
        fade.finish();
    };

    fade.startTimedFade (0.0f, 1.0f, 1000.0f, 100.0f, 60); // also during the wait
    fade.timerCallback();
    EXPECT_EQ (rec.values, (std::vector<float> { 0.0f }));
    EXPECT_EQ (rec.finishedCount, 1);
    EXPECT_FALSE (fade.isTimerRunning());
    EXPECT_EQ (fade.getValue(), 1.0f);
}

TEST_F (LinearFadeTimerTest, RunningTimerKeepsItsIntervalButStepsByTheNewRate)
{
    KV_LinearFade_Timer fade;
    fade.startTimedFade (0.0f, 1.0f, 1000.0f, 0.0f, 60);
    fade.startTimedFade (0.0f, 1.0f, 1000.0f, 0.0f, 30);
    EXPECT_EQ (fade.getTimerInterval(), 16);
    EXPECT_EQ (fade.getTickRate(), 30);
    fade.timerCallback();
    EXPECT_NEAR (fade.getValue(), (1000.0f / 30.0f) / 1000.0f, 1e-7f);

    // A rate of 0 cannot give a step; it counts as one tick per second.
    KV_LinearFade_Timer slow;
    slow.startTimedFade (0.0f, 1.0f, 4000.0f, 0.0f, 0);
    EXPECT_EQ (slow.getTickRate(), 1);
    slow.timerCallback();
    EXPECT_FLOAT_EQ (slow.getValue(), 0.25f);
}

TEST_F (LinearFadeTimerTest, WaitRetargetAndStop)
{
    KV_LinearFade_Timer fade;
    Recorder rec;
    rec.attach (fade);

    // 50 ms per tick: one tick of wait (reported, value unchanged), two of ramp.
    fade.startTimedFade (0.0f, 1.0f, 100.0f, 50.0f, 20);
    for (int tick = 0; tick < 3; ++tick)
        fade.timerCallback();
    EXPECT_EQ (rec.values, (std::vector<float> { 0.0f, 0.5f, 1.0f }));
    EXPECT_EQ (rec.finishedCount, 1);

    // Retarget a finished fade: it restarts the timer and ramps back down.
    fade.retargetTimedFade (0.0f, 200.0f, 0.0f, 20);
    EXPECT_TRUE (fade.isTimerRunning());
    EXPECT_EQ (fade.getTimerInterval(), 50);
    for (int tick = 0; tick < 4; ++tick)
        fade.timerCallback();
    EXPECT_EQ (fade.getValue(), 0.0f);
    EXPECT_EQ (rec.finishedCount, 2);
    EXPECT_FALSE (fade.isTimerRunning());

    // Retarget to the current value: finished, timer stopped, nobody called.
    const auto reported = rec.values.size();
    fade.retargetTimedFade (0.0f, 200.0f, 0.0f, 20);
    EXPECT_TRUE (fade.isFinished());
    EXPECT_FALSE (fade.isTimerRunning());
    EXPECT_EQ (rec.values.size(), reported);

    // stopTimedFade stops ticking and leaves the fade where it is.
    fade.startTimedFade (0.0f, 1.0f, 200.0f, 0.0f, 20);
    fade.timerCallback();
    fade.stopTimedFade();
    EXPECT_FALSE (fade.isTimerRunning());
    EXPECT_FALSE (fade.isFinished());
    EXPECT_EQ (fade.getValue(), 0.25f);
    EXPECT_EQ (fade.getTarget(), 1.0f);
}

TEST_F (LinearFadeTimerTest, RunsOnARealMessageLoop)
{
    // The test thread is the message thread; the fade's own ticks come from
    // JUCE's timer thread. The loop ends when the fade reports its end, or,
    // should it never, after a generous watchdog time.
    struct Watchdog : juce::Timer
    {
        bool fired = false;
        void timerCallback() override
        {
            fired = true;
            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    };

    auto* messageManager = juce::MessageManager::getInstance();
    ASSERT_TRUE (messageManager->isThisTheMessageThread());

    KV_LinearFade_Timer fade;
    Recorder rec;
    rec.attach (fade);
    fade.onFinished = [&]
    {
        ++rec.finishedCount;
        messageManager->stopDispatchLoop();
    };

    Watchdog watchdog;
    watchdog.startTimer (20000);
    fade.startTimedFade (0.0f, 1.0f, 400.0f, 0.0f, 60);
    messageManager->runDispatchLoop();
    watchdog.stopTimer();

    EXPECT_FALSE (watchdog.fired);
    EXPECT_EQ (rec.finishedCount, 1);
    ASSERT_EQ (rec.values.size(), 24u);
    EXPECT_EQ (rec.values.back(), 1.0f);
    EXPECT_FALSE (fade.isTimerRunning());
}
