#include "ProcessorReferenceScenario.h"
#include "SorvaneTestSupport.h"

#include "dsp/KV_FFTPlans.h"
#include "support/LockWatch.h"
#include "support/TestHome.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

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

std::string readFile (const juce::File& file)
{
    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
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

TEST_F (PlanMeasurementTest, PreparingAndClosingNeverWaitForAMeasurementInFlight)
{
    // Measuring this size takes many seconds.
    constexpr int large = 1 << 22;
    constexpr auto real = PFFFTBase<float>::Transform::Real;
    auto first = std::make_unique<SorvaneProcessor>();
    KV_FFTPlans::request (large);
    ASSERT_TRUE (KV_FFTPlans::waitUntilMeasuring (60.0));

    // A second instance, prepared at a rate whose sizes nothing planned yet,
    // plans them while the measurement runs: FFTW's planner and ours are free.
    auto second = std::make_unique<SorvaneProcessor>();
    {
        const ScopedLockWaitCounter counter;
        second->prepareToPlay (768000.0, 512);
        EXPECT_EQ (counter.waits(), 0u) << "first waiter at " << counter.firstWaiter();
    }
    EXPECT_FALSE (PFFFTBase<float>::has_measured_plans (large, real)) << "still measuring";

    // Closing the last instance cuts the measurement short instead of
    // waiting for it.
    first.reset();
    second.reset();
    EXPECT_FALSE (PFFFTBase<float>::has_measured_plans (large, real)) << "closing waited for the measurement";
    EXPECT_TRUE (KV_FFTPlans::waitUntilIdle (0.0)) << "the measurer stopped";
}

TEST_F (PlanMeasurementTest, WisdomIsACacheBesideTheConfigurationAndAnOldFileThereIsLeftAlone)
{
    const juce::File home (TestHome::path());
    const std::string cache = std::getenv ("XDG_CACHE_HOME");
    const auto name = KV_FFTPlans::wisdomFileName();
    EXPECT_NE (name.find ("3.3"), std::string::npos) << name;
    EXPECT_NE (name.find ("single"), std::string::npos) << name;

    struct Case
    {
        const char* xdgCacheHome;
        juce::File folder;
    };
    for (const auto& c : { Case { cache.c_str(), juce::File (cache) }, Case { nullptr, home.getChildFile (".cache") },
                           Case { "relative/cache", home.getChildFile (".cache") } })
    {
        SCOPED_TRACE (c.xdgCacheHome != nullptr ? c.xdgCacheHome : "unset");
        if (c.xdgCacheHome != nullptr)
            setenv ("XDG_CACHE_HOME", c.xdgCacheHome, 1);
        else
            unsetenv ("XDG_CACHE_HOME");
        EXPECT_EQ (SorvaneProcessor::fftWisdomFile(), c.folder.getChildFile ("Quendal").getChildFile (name).getFullPathName().toStdString());
    }
    setenv ("XDG_CACHE_HOME", cache.c_str(), 1);

    // Where earlier versions kept it: neither read, rewritten nor removed.
    const auto oldFile = folder().getChildFile ("fftw-wisdom");
    ASSERT_TRUE (oldFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (oldFile.replaceWithText ("(fftw-3.3.10 fftwf_wisdom #x0 left over)"));
    const auto before = readFile (oldFile);
    {
        auto p = make (96000.0, 512);
        ASSERT_TRUE (KV_FFTPlans::waitUntilIdle (300.0));
    }
    EXPECT_EQ (readFile (oldFile), before);
    EXPECT_TRUE (KV_FFTPlans::readWisdom (SorvaneProcessor::fftWisdomFile()));
}
