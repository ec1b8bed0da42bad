#include "dsp/KV_Hermite_Interpolation.h"
#include "dsp/KV_LinearFit.h"
#include "dsp/KV_LogRebinSpectrum.h"

#include <gtest/gtest.h>

#include <string>

// The diagnostic test() members print fixed cases; they must run through.
TEST (DspDiagnosticsTest, PrintFixedCases)
{
    testing::internal::CaptureStdout();
    KV_LogRebinSpectrum().test();
    KV_Hermite_Interpolation().test();
    KV_LinearFit().test();
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_NE (printed.find ("C++ Hermite Interpolation Test:"), std::string::npos);
    EXPECT_NE (printed.find ("Log Space Test:"), std::string::npos);
    EXPECT_NE (printed.find ("C++ Linear Fit Test:"), std::string::npos);
    EXPECT_NE (printed.find ("Test 2: Resampling with uniform points"), std::string::npos);
    EXPECT_NE (printed.find ("Slope: "), std::string::npos);
    EXPECT_EQ (printed.find ("nan"), std::string::npos);
}
