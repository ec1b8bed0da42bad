#include "ProcessorReferenceScenario.h"
#include "SorvaneTestSupport.h"

#include <random>

// The product processor's output through a Channel Mode cross-fade against
// what an earlier build recorded (fixtures/crossfade48.f32, made by
// fixtures/MakeProcessorReference.cpp with 4096-frame buffers), at host buffer
// lengths from 1 frame up and at random lengths: the engine may spread a
// block's work over the calls after the one that completes it, but the output,
// its latency included, may not depend on where the host cuts its buffers. The
// bound is that of the engine's own reference test: the rounding of
// single-precision transforms, far below a shifted frame or a lost block.
namespace
{
constexpr double tolerance = 5e-6;

std::string fixturePath()
{
    return std::string (SORVANE_PROCESSOR_FIXTURES) + "/crossfade48.f32";
}
} // namespace

using ProcessorReferenceTest = SorvaneTest;

TEST_F (ProcessorReferenceTest, OutputMatchesTheRecordingAtAnyBufferLength)
{
    const auto expected = reference_output::read (fixturePath());
    ASSERT_EQ (expected.channels, 2) << "missing or malformed fixture " << fixturePath();
    ASSERT_EQ (expected.frames, processor_reference::frames);

    struct Case
    {
        const char* name;
        std::function<int (int)> nextLength;
    };
    std::mt19937 rng (7);
    std::uniform_int_distribution<int> any (1, 700);
    const Case cases[] = {
        { "1 frame", processor_reference::fixedLength (1) },
        { "64 frames", processor_reference::fixedLength (64) },
        { "100 frames", processor_reference::fixedLength (100) },
        { "4096 frames", processor_reference::fixedLength (4096) },
        { "random lengths", [&] (int left) { return std::min (any (rng), left); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = processor_reference::makeProcessor();
        const auto d = reference_output::compare (processor_reference::run (*p, c.nextLength), expected);
        EXPECT_LE (d.maxAbs, tolerance) << "at frame " << d.frame << ", rms " << d.rms;
        EXPECT_GT (d.referencePeak, 0.5);
        // The run went through the cross-fade and ended on the other instance alone.
        EXPECT_EQ (p->host.activeInstanceIndex(), 1);
        EXPECT_TRUE (p->host.crossfadeManager.isFinished());
        std::printf ("[ %s ] max %.3g at %d, rms %.3g\n", c.name, d.maxAbs, d.frame, d.rms);
    }
}
