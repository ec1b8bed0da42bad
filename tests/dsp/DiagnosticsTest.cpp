#include "dsp/KV_Hermite_Interpolation.h"
#include "dsp/KV_LinearFit.h"
#include "dsp/KV_LogRebinSpectrum.h"

#include <gtest/gtest.h>

#include <armadillo>

#include <stdexcept>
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

// Armadillo's checks throw from inside the audio callback, so every build that
// ships compiles them out; the checked test build keeps them, so an out-of-range
// index anywhere in the library code run by the suite fails it.
TEST (ArmadilloChecksTest, OutOfRangeAccessIsCaughtOnlyInTheCheckedBuild)
{
#if SORVANE_ARMA_CHECKS
#ifdef ARMA_NO_DEBUG
    ADD_FAILURE() << "the checked build must not define ARMA_NO_DEBUG";
#endif
    arma::vec v (4, arma::fill::zeros);
    double sink = 0.0;
    EXPECT_THROW (sink = v (4), std::logic_error);
    EXPECT_THROW (sink = arma::accu (v.subvec (2, 5)), std::logic_error);
    EXPECT_EQ (sink, 0.0);
    arma::vec w (3, arma::fill::ones);
    EXPECT_THROW ((void) arma::vec (v % w), std::logic_error) << "element-wise product of mismatched sizes";
#else
#ifndef ARMA_NO_DEBUG
    ADD_FAILURE() << "a shipping build must define ARMA_NO_DEBUG";
#endif
    arma::vec v (4, arma::fill::zeros);
    v (3) = 1.0;
    EXPECT_EQ (arma::accu (v), 1.0);
#endif
}
