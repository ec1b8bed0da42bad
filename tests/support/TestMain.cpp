#include "support/TestDisplay.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

int main (int argc, char** argv)
{
    // Point the user folders at a fresh temporary folder before anything runs.
    const auto home = TestHome::path();
    TestDisplay::prepare();

    testing::InitGoogleTest (&argc, argv);
    int result = RUN_ALL_TESTS();

    // Under CI a test that skips for a missing prerequisite fails the run: a
    // green CI must mean that every test ran.
    const auto& unit = *testing::UnitTest::GetInstance();
    const char* ci = std::getenv ("CI");
    if (ci != nullptr && *ci != '\0' && unit.skipped_test_count() > 0)
    {
        for (int s = 0; s < unit.total_test_suite_count(); ++s)
        {
            const auto& suite = *unit.GetTestSuite (s);
            for (int t = 0; t < suite.total_test_count(); ++t)
                if (const auto& info = *suite.GetTestInfo (t); info.result()->Skipped())
                    std::fprintf (stderr, "SKIPPED under CI (a prerequisite is missing): %s.%s\n", suite.name(), info.name());
        }
        result = 1;
    }

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
