#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>

int main (int argc, char** argv)
{
    // Point the user folders at a fresh temporary folder before anything runs.
    const auto home = TestHome::path();

    testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
