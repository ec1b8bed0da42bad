#include "support/MessagePump.h"
#include "support/WindowManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tuple>

namespace
{
// What the children this process has waited for have used so far, added up
// over all of them: any child that ran, even briefly, adds to it.
auto childrenUsage()
{
    rusage u {};
    EXPECT_EQ (getrusage (RUSAGE_CHILDREN, &u), 0);
    return std::make_tuple (u.ru_maxrss, u.ru_minflt, u.ru_majflt, u.ru_nvcsw, u.ru_nivcsw, u.ru_utime.tv_sec,
                            u.ru_utime.tv_usec, u.ru_stime.tv_sec, u.ru_stime.tv_usec);
}
} // namespace

// JUCE asks the desktop for its theme and scale when a program first opens a
// window. Where the display publishes no settings it starts `gsettings` in a
// child process, and a child forked from a multi-threaded sanitized test
// program can hang for good before the tool starts. The test display carries
// a desktop's settings (support/XSettingsOwner.cpp): opening a window starts
// no child at all. scripts/test.sh publishes them before the tests run; a
// bare run of the tests on a fresh display has none, so the test publishes
// them itself where they are missing.
TEST (TestDisplay, OpeningAWindowStartsNoChildProcess)
{
    const char* display = std::getenv ("DISPLAY");
    if (display == nullptr)
    {
        ASSERT_EQ (std::getenv ("CI"), nullptr) << "no display";
        GTEST_SKIP() << "no display (scripts/test.sh runs the tests on one)";
    }
    std::string whyNot;
    ASSERT_TRUE (publishDesktopSettings (display, whyNot))
        << "the display carries no desktop settings, and they could not be published: " << whyNot;

    // The publisher was a child of this process, and has ended: only what
    // comes after it counts.
    const auto before = childrenUsage();
    {
        juce::ScopedJuceInitialiser_GUI gui;
        juce::Component window;
        window.setSize (120, 80);
        window.addToDesktop (0);
        window.setVisible (true);
        test_pump::pumpMessages();
    }
    EXPECT_EQ (childrenUsage(), before) << "a child process ran and ended";
    errno = 0;
    EXPECT_EQ (waitpid (-1, nullptr, WNOHANG), -1) << "a child process still runs";
    EXPECT_EQ (errno, ECHILD);
}
