/*
 * Pins down the timing and the shape of the glide that SmoothParam1 makes towards a new target,
 * and how ParamSmoother1 runs a bank of such smoothers. A target is pushed first, then each
 * applySmoothing call evaluates one point of the curve and counts one step. The first call
 * evaluates the start, so a glide of n steps needs n + 1 calls to arrive, and many call counts
 * below rest on that. Step counts come from time multiplied by sample rate.
 */
#include "params/ParamSmoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// A smoother with a short glide: 1 s at 100 steps per second, 100 steps.
SmoothParam1 makeShortSmoother()
{
    SmoothParam1 s;
    s.setSampleRate (100.0);
    s.setSmoothing (1.0);
    return s;
}

// With the short smoother, call n of a glide evaluates the curve at t = (n - 1) / 100.
void advance (SmoothParam1& s, int calls)
{
    for (int i = 0; i < calls; ++i)
        s.applySmoothing();
}
} // namespace

TEST (SmoothParam1Test, StepCountIsTheCeilingOfTimeTimesRate)
{
    SmoothParam1 s;
    // Nothing has been set yet, so the count comes from the defaults; 4410 steps here and 4800 at
    // 48000 amount to 0.1 s.
    s.refresh();
    EXPECT_EQ (s.getStepCount(), 4410u);

    s.setSampleRate (48000.0);
    EXPECT_EQ (s.getStepCount(), 4800u);
    // A fraction of a step counts as a whole one, so neither 4.8 nor 4.41 steps may drop to 4.
    s.setSmoothing (0.0001); // 4.8 steps
    EXPECT_EQ (s.getStepCount(), 5u);
    s.setSampleRate (44100.0); // 4.41 steps
    EXPECT_EQ (s.getStepCount(), 5u);
    s.setSmoothing (0.0);
    EXPECT_EQ (s.getStepCount(), 0u);
}

TEST (SmoothParam1Test, GlideTakesStepCountPlusOneCallsAndEndsOnTheTarget)
{
    auto s = makeShortSmoother();
    ASSERT_EQ (s.getStepCount(), 100u);

    s.setNewValue (1.0);
    EXPECT_TRUE (s.isActive());

    s.applySmoothing(); // evaluated at the start of the curve
    EXPECT_DOUBLE_EQ (s.getValue(), 0.0);

    double previous = s.getValue();
    // Calls 2 to 100 evaluate t = 0.01 to 0.99, where the curve must rise with each call and stay
    // below the target.
    for (int call = 2; call <= 100; ++call)
    {
        s.applySmoothing();
        EXPECT_GT (s.getValue(), previous) << "call " << call;
        EXPECT_LT (s.getValue(), 1.0) << "call " << call;
        previous = s.getValue();
    }
    EXPECT_TRUE (s.isActive());

    // Evaluates t = 1, lands exactly on the target and ends the glide.
    s.applySmoothing(); // call 101
    EXPECT_FALSE (s.isActive());
    EXPECT_DOUBLE_EQ (s.getValue(), 1.0);

    s.applySmoothing(); // at rest nothing moves
    EXPECT_DOUBLE_EQ (s.getValue(), 1.0);
}

TEST (SmoothParam1Test, MidpointOfTheCurveIsHalfway)
{
    auto s = makeShortSmoother();
    s.setNewValue (-4.0);
    // The curve 3t^2 - 2t^3 gives 0.75 - 0.25 = 0.5 there, so a glide from 0 to -4 stands at -2.
    advance (s, 51); // the 51st call evaluates t = 0.5
    EXPECT_NEAR (s.getValue(), -2.0, 1e-12);
}

TEST (SmoothParam1Test, PushingTheCurrentTargetAgainChangesNothing)
{
    auto s = makeShortSmoother();
    s.setNewValue (0.0); // already the target
    EXPECT_FALSE (s.isActive());

    s.setNewValue (1.0);
    // 30 calls here, one below and 70 more make the 101 of a single glide. A restart by the second
    // push would leave the smoother active at the end.
    advance (s, 30);
    const double value = s.getValue();
    s.setNewValue (1.0);
    EXPECT_TRUE (s.isActive());
    s.applySmoothing();
    EXPECT_GT (s.getValue(), value); // the glide went on instead of restarting
    advance (s, 70);
    EXPECT_FALSE (s.isActive());
}

TEST (SmoothParam1Test, RetargetDuringAGlideKeepsItsSlope)
{
    // Two glides that are retargeted at the same point, one mid-way and one from
    // rest: the first must go on at the speed it had, the second starts flat.
    auto moving = makeShortSmoother();
    moving.setNewValue (1.0);
    // Stops at t = 0.5, where the curve is steepest, so that a lost slope would show clearly.
    advance (moving, 51);
    const double before = moving.getValue();
    moving.applySmoothing();
    const double speed = moving.getValue() - before; // about 1.5 / 100 at the middle

    moving.setNewValue (3.0);
    // The first call after a new target evaluates t = 0 of the new curve, so the value stands
    // still for this one call.
    moving.applySmoothing(); // starts where it was
    EXPECT_NEAR (moving.getValue(), before + speed, 1e-12);
    const double start = moving.getValue();
    moving.applySmoothing();
    // The tolerance of a tenth leaves room for the pull of the new target, which bends the curve
    // already in its first step.
    EXPECT_NEAR (moving.getValue() - start, speed, speed * 0.1);

    auto resting = makeShortSmoother();
    resting.setNewValue (0.5);
    // 101 calls finish the glide, so the next one starts with slope 0.
    advance (resting, 101);
    ASSERT_FALSE (resting.isActive());
    resting.setNewValue (3.0);
    resting.applySmoothing();
    EXPECT_DOUBLE_EQ (resting.getValue(), 0.5);
    // Evaluates t = 0.01. The t^3 term left out below is 2 * 2.5 / 100^3 = 0.000005, which fits
    // the tolerance.
    resting.applySmoothing();
    // Slope 0 at the start: the first step is 3 * 2.5 / 100^2 (the t^2 term dominates).
    EXPECT_NEAR (resting.getValue() - 0.5, 3.0 * 2.5 / 10000.0, 1e-5);
}

TEST (SmoothParam1Test, ZeroTimeJumpsOnTheFirstStep)
{
    SmoothParam1 s;
    // Zero steps leave no curve to evaluate. The smoother still becomes active on a push and takes
    // the target over with the next call, not at once.
    s.setSmoothing (0.0);
    s.setNewValue (2.0);
    EXPECT_TRUE (s.isActive());
    s.applySmoothing();
    EXPECT_FALSE (s.isActive());
    EXPECT_DOUBLE_EQ (s.getValue(), 2.0);

    s.setNewValue (-1.0);
    s.applySmoothing();
    EXPECT_DOUBLE_EQ (s.getValue(), -1.0);
}

TEST (SmoothParam1Test, NotANumberAlwaysStartsAGlide)
{
    auto s = makeShortSmoother();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    s.setNewValue (nan);
    EXPECT_TRUE (s.isActive());
    // The end of a glide depends on the counted steps and not on the value, so even a NaN target
    // comes to rest after 101 calls.
    advance (s, 101);
    EXPECT_FALSE (s.isActive());
    EXPECT_TRUE (std::isnan (s.getValue()));

    // NaN differs from itself, so the check for an unchanged target does not hold it back and each
    // such push starts a new glide.
    s.setNewValue (nan); // never equal to the stored target
    EXPECT_TRUE (s.isActive());
}

TEST (SmoothParam1Test, ResetStopsOnTheTarget)
{
    auto s = makeShortSmoother();
    s.setNewValue (5.0);
    advance (s, 10);
    // Ten calls in, the value is still far from 5. The reset jumps to the target instead of
    // staying where the glide was.
    s.reset();
    EXPECT_FALSE (s.isActive());
    EXPECT_DOUBLE_EQ (s.getValue(), 5.0);

    // The next glide starts from rest at the target, with no slope left over.
    s.setNewValue (6.0);
    // The second call evaluates t = 0.01, where a distance of 1 gives 3t^2 - 2t^3 = 0.000298. A
    // slope left from the broken glide would push the value past that.
    advance (s, 2);
    EXPECT_NEAR (s.getValue(), 5.0 + 3.0 * 1e-4 - 2.0 * 1e-6, 1e-9);
}

TEST (SmoothParam1Test, NewRateDuringAGlideAppliesToTheRemainingSteps)
{
    auto s = makeShortSmoother();
    s.setNewValue (1.0);
    advance (s, 50);
    s.setSampleRate (200.0); // 200 steps now; 50 already counted
    // The steps already counted stay counted: 50 + 150 = 200 calls leave the glide active and call
    // 201 ends it.
    advance (s, 150);
    EXPECT_TRUE (s.isActive());
    s.applySmoothing();
    EXPECT_FALSE (s.isActive());
    EXPECT_DOUBLE_EQ (s.getValue(), 1.0);
}

//==============================================================================

TEST (ParamSmoother1Test, EverySmootherFollowsTheBanksRate)
{
    ParamSmoother1 bank (99, 0.1);
    ASSERT_EQ (bank.size(), 99);
    for (int i = 0; i < bank.size(); ++i)
        EXPECT_EQ (bank.smoother (i).getStepCount(), 4410u) << i;

    bank.setSampleRate (48000.0);
    for (int i = 0; i < bank.size(); ++i)
        EXPECT_EQ (bank.smoother (i).getStepCount(), 4800u) << i;

    // 0.05 s at 48000 is 2400 steps. Its neighbour stays at 4800, so the time is changed for one
    // smoother only.
    bank.setCustomParamSmoothing (3, 0.05); // keeps the bank's rate
    EXPECT_EQ (bank.smoother (3).getStepCount(), 2400u);
    EXPECT_EQ (bank.smoother (4).getStepCount(), 4800u);
}

TEST (ParamSmoother1Test, GlidesOnlyTheIndexPushedAndIgnoresOthers)
{
    ParamSmoother1 bank (3, 0.1);
    bank.pushParamChange (1, 2.0);
    // Valid indexes are 0 to 2. The calls with -1 and 3 must do nothing, which the values and step
    // counts at the end confirm.
    bank.pushParamChange (-1, 5.0);
    bank.pushParamChange (3, 5.0);
    bank.setCustomParamSmoothing (-1, 1.0);
    bank.setCustomParamSmoothing (3, 1.0);

    // Call 4410 evaluates t = 4409 / 4410, just short of the target, and the single call after the
    // loop arrives.
    for (int call = 0; call < 4410; ++call)
        bank.applySmoothing();
    EXPECT_TRUE (bank.smoother (1).isActive());
    EXPECT_GT (bank[1], 1.99);
    EXPECT_LT (bank[1], 2.0);

    bank.applySmoothing();
    EXPECT_DOUBLE_EQ (bank[1], 2.0);
    EXPECT_DOUBLE_EQ (bank[0], 0.0);
    EXPECT_DOUBLE_EQ (bank[2], 0.0);
    // Reading outside the bank gives 0 instead of touching memory beyond it.
    EXPECT_DOUBLE_EQ (bank[-1], 0.0);
    EXPECT_DOUBLE_EQ (bank[3], 0.0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (bank.smoother (i).getStepCount(), 4410u) << i;
}

TEST (ParamSmoother1Test, ResetPutsEverySmootherOnItsTarget)
{
    ParamSmoother1 bank (2, 0.1);
    bank.pushParamChange (0, 1.0);
    bank.pushParamChange (1, -1.0);
    // 100 of the 4411 calls needed, so both smoothers are still under way when the reset comes.
    for (int call = 0; call < 100; ++call)
        bank.applySmoothing();

    bank.reset();
    EXPECT_DOUBLE_EQ (bank[0], 1.0);
    EXPECT_DOUBLE_EQ (bank[1], -1.0);
    EXPECT_FALSE (bank.smoother (0).isActive());
    EXPECT_FALSE (bank.smoother (1).isActive());
}
