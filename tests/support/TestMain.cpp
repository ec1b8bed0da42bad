#include "support/TestDisplay.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Waits until every child process this program started has ended, for at most
// `seconds`. A helper left running (a query JUCE stopped waiting for, a tool a
// test started) would otherwise write into the temporary home after it has
// been removed, and the folder would stay in /tmp. True when none is left.
bool childrenEnded (int seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (seconds);
    for (;;)
    {
        const pid_t ended = waitpid (-1, nullptr, WNOHANG);
        if (ended > 0)
            continue;
        if (ended < 0 && errno == ECHILD)
            return true;
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
}

// The command lines of this process's children still running, for the message.
std::string runningChildren()
{
    std::string list;
    std::error_code ignored;
    const auto self = std::to_string (getpid());
    for (const auto& entry : std::filesystem::directory_iterator ("/proc", ignored))
    {
        std::ifstream stat (entry.path() / "stat");
        std::string pid, name, state, parent;
        if (! (stat >> pid >> name >> state >> parent) || parent != self)
            continue;
        std::ifstream cmdline (entry.path() / "cmdline");
        std::string command, word;
        while (std::getline (cmdline, word, '\0'))
            command += (command.empty() ? "" : " ") + word;
        list += "  " + pid + ": " + command + "\n";
    }
    return list;
}
} // namespace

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

    // The run leaves nothing in the temporary folder: the helpers first, then
    // the home, which must then stay gone.
    if (! childrenEnded (30))
    {
        std::fprintf (stderr, "Child processes still running 30 s after the tests, which could write into %s:\n%s",
                      home.c_str(), runningChildren().c_str());
        result = 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    if (std::filesystem::exists (home, ignored))
    {
        std::fprintf (stderr, "The temporary home %s could not be removed\n", home.c_str());
        result = 1;
    }
    return result;
}
