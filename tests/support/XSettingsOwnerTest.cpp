// Google Test first: Xlib's macros (None, Bool) would replace its names.
#include <gtest/gtest.h>

#include "support/WindowManager.h"

// JUCE's X declarations (its table of Xlib functions, its settings reader)
// come with its GUI module's header only when asked for before any other
// JUCE header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

// What a client reads of the desktop settings the test displays carry
// (support/XSettingsOwner.cpp), through JUCE's own reader of
// _XSETTINGS_SETTINGS: the theme name, and the window scale, without which
// JUCE asks a tool in a child process. On an X server of the test's own, so
// that nothing but the publisher under test serves the settings.
TEST (TestDisplay, JuceReadsThePublishedThemeAndScale)
{
    PrivateXServer server;
    if (! server.isRunning())
    {
        const char* ci = std::getenv ("CI");
        ASSERT_FALSE (ci != nullptr && *ci != '\0') << "no X server of the test's own under CI: " << server.whyNot();
        GTEST_SKIP() << "no X server of the test's own: " << server.whyNot();
    }
    std::string whyNot;
    ASSERT_TRUE (publishDesktopSettings (server.displayName(), whyNot)) << whyNot;

    auto& x = *juce::X11Symbols::getInstance();
    ASSERT_TRUE (x.loadAllSymbols()) << "JUCE cannot load Xlib";
    auto* display = x.xOpenDisplay (server.displayName().c_str());
    ASSERT_NE (display, nullptr) << "cannot open display " << server.displayName();
    {
        using Type = juce::XWindowSystemUtilities::XSetting::Type;
        const auto settings = juce::XWindowSystemUtilities::XSettings::createXSettings (display);
        ASSERT_NE (settings, nullptr) << "nobody serves the display's settings";

        const auto theme = settings->getSetting (juce::XWindowSystem::getThemeNameSettingName());
        EXPECT_EQ (theme.type, Type::string);
        EXPECT_EQ (theme.stringValue, "Adwaita");
        const auto scale = settings->getSetting (juce::XWindowSystem::getWindowScalingFactorSettingName());
        EXPECT_EQ (scale.type, Type::integer);
        EXPECT_EQ (scale.integerValue, 1);
    }
    x.xCloseDisplay (display);
    juce::X11Symbols::deleteInstance();
}
