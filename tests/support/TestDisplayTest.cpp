#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>

// JUCE asks the desktop for its theme and scale when a program first opens a
// window. Where the display publishes no settings it starts `gsettings` in a
// child process, and a child forked from a multi-threaded sanitized test
// program can hang for good before the tool starts. The test display carries
// a desktop's settings (support/XSettingsOwner.cpp): opening a window starts
// no child at all.
TEST (TestDisplay, OpeningAWindowStartsNoChildProcess)
{
    if (std::getenv ("DISPLAY") == nullptr)
    {
        ASSERT_EQ (std::getenv ("CI"), nullptr) << "no display";
        GTEST_SKIP() << "no display (scripts/test.sh runs the tests on one)";
    }
    {
        juce::ScopedJuceInitialiser_GUI gui;
        juce::Component window;
        window.setSize (120, 80);
        window.addToDesktop (0);
        window.setVisible (true);
        test_pump::pumpMessages();
    }
    rusage children {};
    ASSERT_EQ (getrusage (RUSAGE_CHILDREN, &children), 0);
    EXPECT_EQ (children.ru_maxrss, 0) << "a child process ran and ended";
    errno = 0;
    EXPECT_EQ (waitpid (-1, nullptr, WNOHANG), -1) << "a child process still runs";
    EXPECT_EQ (errno, ECHILD);
}
