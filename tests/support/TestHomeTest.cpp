#include "support/TestHome.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <filesystem>

// A test run leaves nothing behind. What the tests start must not write into
// the temporary home either: the home is removed when the program ends, and a
// helper still running then would create it again.
TEST (TestHome, DesktopSettingsQueriesWriteNothingIntoTheHome)
{
    // JUCE runs exactly this when it looks for the desktop's theme (and asks
    // for the scale the same way); it gives up waiting after 200 ms.
    const juce::File gsettings ("/usr/bin/gsettings");
    if (! gsettings.existsAsFile())
        GTEST_SUCCEED() << "no gsettings on this machine: JUCE asks nothing";
    else
    {
        juce::ChildProcess query;
        ASSERT_TRUE (query.start ("/usr/bin/gsettings get org.gnome.desktop.interface gtk-theme", 0));
        ASSERT_TRUE (query.waitForProcessToFinish (60000));
        EXPECT_EQ (query.getExitCode(), 0u);
    }

    const auto cache = std::filesystem::path (TestHome::path()) / ".cache";
    EXPECT_FALSE (std::filesystem::exists (cache / "dconf"));
    EXPECT_FALSE (std::filesystem::exists (std::filesystem::path (TestHome::path()) / ".config" / "dconf"));
}
