#include "ProcessorReferenceScenario.h"
#include "SorvaneTestSupport.h"

#include "dsp/KV_FFTPlans.h"

// FFTW plans measured on this machine run faster than estimated ones but take
// up to a second or two per size to measure. The host's thread must never wait
// for that: preparing runs on plans ready at once, the measuring happens in the
// background, and the engine takes the measured plans up while it runs.
namespace
{
constexpr double referenceTolerance = 5e-6; // that of the processor's reference test

int measuredHere()
{
    return PFFFTBase<float>::measured_plans_made_on_this_thread();
}
} // namespace

using PlanMeasurementTest = SorvaneTest;

TEST_F (PlanMeasurementTest, PreparingAtANewRateNeverMeasuresOnTheHostsThread)
{
    const int before = measuredHere();
    auto p = std::make_unique<SorvaneProcessor>();
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        p->prepareToPlay (rate, 512);
        EXPECT_EQ (measuredHere(), before);
    }
    // The measuring happened meanwhile elsewhere, and the running engine took
    // the plans of the last rate up without being prepared again.
    ASSERT_TRUE (KV_FFTPlans::waitUntilIdle (300.0));
    EXPECT_TRUE (p->host.activeInstance().usesMeasuredTransforms());
    EXPECT_EQ (measuredHere(), before);
}

TEST_F (PlanMeasurementTest, MeasuredPlansArrivingMidStreamKeepTheRecordedOutputWithoutAllocating)
{
    const auto expected = reference_output::read (std::string (SORVANE_PROCESSOR_FIXTURES) + "/crossfade48.f32");
    ASSERT_EQ (expected.frames, processor_reference::frames) << "missing or malformed fixture";

    // Estimated plans to start with, whatever earlier tests measured; the
    // measurer held until the stream is under way.
    auto hold = std::make_unique<KV_FFTPlans::Hold>();
    auto p = processor_reference::makeProcessor();
    PFFFTBase<float>::use_estimated_plans();
    ASSERT_FALSE (p->host.activeInstance().usesMeasuredTransforms());

    constexpr int switchFrame = 10240;
    bool estimatedBefore = false, measuredAfter = false;
    std::size_t allocations = 0;
    const auto out = processor_reference::run (
        *p, processor_reference::fixedLength (512),
        [&] (int start) {
            if (start != switchFrame)
                return;
            estimatedBefore = ! p->host.activeInstance().usesMeasuredTransforms();
            hold.reset();
            measuredAfter = KV_FFTPlans::waitUntilIdle (300.0) && p->host.activeInstance().usesMeasuredTransforms();
        },
        &allocations);

    EXPECT_TRUE (estimatedBefore);
    EXPECT_TRUE (measuredAfter) << "the plans switched mid-stream";
    EXPECT_EQ (allocations, 0u) << "on the audio thread";
    const auto d = reference_output::compare (out, expected);
    EXPECT_LE (d.maxAbs, referenceTolerance) << "at frame " << d.frame << ", rms " << d.rms;
    EXPECT_GT (d.referencePeak, 0.5);
}
