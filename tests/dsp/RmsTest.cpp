#include "dsp/KV_RMS.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr float blockRate = 44100.0f / 4096.0f;

// A follower as the engine configures it per grid point.
KV_RMS makeEngineFollower()
{
    KV_RMS f;
    f.setSampleRate (blockRate);
    f.setWindow (300.0f);
    f.setExponent (1.0f);
    f.setNumIterations (1);
    f.setInitValue (1.0f);
    f.setDoAbs (false);
    return f;
}
} // namespace

TEST (RmsTest, EngineFollowerConvergesByThePolePerBlock)
{
    auto f = makeEngineFollower();
    EXPECT_NEAR (f.getCoefficient(), 0.7337f, 5e-5f);
    EXPECT_FLOAT_EQ (f.getCoefficient(), std::exp (-1.0f / (300.0f * 0.001f * blockRate)));
    EXPECT_FLOAT_EQ (f.getInputWeight(), 1.0f - f.getCoefficient());
    EXPECT_FALSE (f.isSquareMode());

    // From 1 towards 0.25: the remaining difference shrinks by the pole each block.
    const float g = 0.25f;
    float difference = 1.0f - g;
    for (int block = 0; block < 20; ++block)
    {
        const float out = f.calc (g);
        EXPECT_NEAR ((out - g) / difference, f.getCoefficient(), 1e-4f) << "block " << block;
        difference = out - g;
    }
    for (int block = 0; block < 60; ++block)
        f.calc (g);
    EXPECT_NEAR (f.getValue(), g, 1e-6f);

    f.flush();
    EXPECT_EQ (f.getValue(), 1.0f);
    EXPECT_NEAR (f.calc (g), f.getCoefficient() + (1.0f - f.getCoefficient()) * g, 1e-7f);
}

TEST (RmsTest, WindowZeroPassesTheInputThroughAndKeepsTheState)
{
    auto f = makeEngineFollower();
    f.setInitValue (0.5f);
    f.setWindow (0.0f);
    EXPECT_EQ (f.calc (-0.3f), -0.3f);
    f.setDoAbs (true);
    EXPECT_EQ (f.calc (-0.3f), 0.3f);
    f.setDoAbs (false);
    f.setExponent (2.0f);
    EXPECT_EQ (f.calc (-0.3f), 0.3f); // square mode returns the magnitude
    f.setExponent (1.0f);
    EXPECT_EQ (f.getValue(), 0.5f);

    // A non-zero window resumes from the old state.
    f.setWindow (300.0f);
    const float a = f.getCoefficient();
    EXPECT_NEAR (f.calc (0.0f), a * 0.5f, 1e-7f);
}

TEST (RmsTest, SquareModeFollowsTheRootOfTheSmoothedSquare)
{
    KV_RMS f;
    f.setSampleRate (100.0f);
    f.setWindow (100.0f);
    f.setInitValue (0.0f);
    ASSERT_TRUE (f.isSquareMode());
    const double a = f.getCoefficient();

    double meanSquare = 0.0;
    float previous = 0.0f;
    for (int i = 0; i < 200; ++i)
    {
        const float out = f.calc (-2.0f);
        meanSquare = a * meanSquare + (1.0 - a) * 4.0;
        EXPECT_NEAR (out, std::sqrt (meanSquare), 1e-5) << "update " << i;
        if (i < 50) // later the float state saturates at the target
            EXPECT_GT (out, previous) << "update " << i;
        else
            EXPECT_GE (out, previous) << "update " << i;
        EXPECT_LE (out, 2.0f);
        previous = out;
    }
    EXPECT_NEAR (previous, 2.0f, 1e-5f);
}

TEST (RmsTest, ExponentsOtherThanTwoSmoothTheInputItself)
{
    const std::vector<float> input { 1.0f, -1.0f, 0.5f, -2.0f, 0.0f, 3.0f };

    for (const bool rectify : { true, false })
    {
        std::vector<float> outputs[2];
        for (int e = 0; e < 2; ++e)
        {
            KV_RMS f;
            f.setSampleRate (1000.0f);
            f.setWindow (5.0f);
            f.setExponent (e == 0 ? 1.0f : 1.5f);
            f.setDoAbs (rectify);
            f.setInitValue (0.0f);
            for (const float x : input)
                outputs[e].push_back (f.calc (x));
        }
        EXPECT_EQ (outputs[0], outputs[1]);

        const float a = std::exp (-1.0f / 5.0f);
        float expected = 0.0f;
        for (size_t i = 0; i < input.size(); ++i)
        {
            expected = a * expected + (1.0f - a) * (rectify ? std::fabs (input[i]) : input[i]);
            EXPECT_NEAR (outputs[0][i], expected, 1e-6f) << (rectify ? "rectified, " : "") << "sample " << i;
        }
    }
}

TEST (RmsTest, IterationCounts)
{
    // Further steps feed the state back into itself: the same result as one step.
    auto one = makeEngineFollower();
    auto three = makeEngineFollower();
    three.setNumIterations (3);
    for (const float x : { 0.2f, 0.9f, -0.4f, 0.0f, 0.7f })
        EXPECT_NEAR (three.calc (x), one.calc (x), 1e-6f);

    // No step at all: the state stays and is returned.
    auto none = makeEngineFollower();
    none.setNumIterations (0);
    EXPECT_EQ (none.calc (0.1f), 1.0f);
    none.setExponent (2.0f);
    none.setValue (0.25f);
    EXPECT_EQ (none.calc (5.0f), 0.5f);
}

TEST (RmsTest, TimeConstantsThatAreNotPositiveDoNotDiverge)
{
    // A negative window, or a window set before the rate, would give a pole
    // above 1; the follower then follows its input instead of running away.
    KV_RMS unset;
    unset.setExponent (1.0f);
    unset.setInitValue (1.0f);
    unset.setWindow (300.0f);
    KV_RMS negative = makeEngineFollower();
    negative.setWindow (-50.0f);

    for (auto* f : { &unset, &negative })
    {
        EXPECT_EQ (f->getCoefficient(), 0.0f);
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ (f->calc (0.5f), 0.5f);
    }

    // An unconfigured follower passes its input through.
    KV_RMS fresh;
    EXPECT_EQ (fresh.calc (-0.25f), 0.25f);
}

TEST (RmsTest, CalcAllocatesNothing)
{
    std::vector<KV_RMS> followers (2 * 500, makeEngineFollower());
    ScopedAllocationCounter counter;
    float sum = 0.0f;
    for (int block = 0; block < 10; ++block)
        for (auto& f : followers)
            sum += f.calc (0.5f);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_GT (sum, 0.0f);
}
