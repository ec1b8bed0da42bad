#include "EngineReferenceScenarios.h"

#include <gtest/gtest.h>

// The engine's output on fixed runs against what an earlier build recorded
// (fixtures/, made by fixtures/MakeEngineReference.cpp). The transforms run in
// single precision, and FFTW picks its algorithms by measuring them on the
// machine at hand, so two builds agree to the rounding of those transforms, not
// bit for bit: the bound is about ten times the largest difference that
// rounding made (5e-7 on signals that peak near 1), and far below any audible
// or structural difference (a shifted frame, a lost block or a filter from the
// wrong block shows as errors of order 0.01 to 1).
//
// The recordings lag the input by one block less one frame: the engine then
// played a block's first frame in the call that completed the block. It now
// plays it with the next call, so that its latency is a whole block, and its
// output is the recording one frame later (the frame before it silent).
namespace
{
constexpr double tolerance = 5e-6;
constexpr int recordingLag = 1;

std::string fixturePath (const std::string& name)
{
    return std::string (SORVANE_ENGINE_FIXTURES) + "/" + name + ".f32";
}
} // namespace

TEST (EngineReferenceTest, OutputMatchesTheRecordedRuns)
{
    for (const auto& s : engine_reference::scenarios())
    {
        SCOPED_TRACE (s.name);
        const auto expected = reference_output::read (fixturePath (s.name));
        ASSERT_EQ (expected.channels, s.channels) << "missing or malformed fixture " << fixturePath (s.name);
        ASSERT_EQ (expected.frames, s.frames);

        const auto got = engine_reference::run (s);
        const auto d = reference_output::compare (got, expected, recordingLag);
        for (const auto& channel : got)
            EXPECT_EQ (channel[0], 0.0);
        EXPECT_LE (d.maxAbs, tolerance) << "at frame " << d.frame << ", rms " << d.rms;
        EXPECT_GT (d.referencePeak, 0.5) << "the recording holds the processed signal";
        std::printf ("[ %s ] max %.3g at %d, rms %.3g\n", s.name.c_str(), d.maxAbs, d.frame, d.rms);
    }
}
