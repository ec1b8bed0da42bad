#include <gtest/gtest.h>

// JUCE's X11 window system, to make a request on its connection (after
// GoogleTest: Xlib's macros would change its names).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

// This program shows components without an editor: a failed request of
// JUCE's is reported and forgiven, as an editor's cover would drop it; a
// failed request on any other connection still ends the process, as a GTK
// host's handler does.
namespace
{
constexpr ::Window noSuchWindow = 0x3fffff0;

void queryTree (::Display* display)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    XQueryTree (display, noSuchWindow, &root, &parent, &children, &count);
    XSync (display, False);
}
} // namespace

TEST (TestDisplayRule, ComponentProgramsForgiveJucesConnectionOnly)
{
    if (std::getenv ("DISPLAY") == nullptr)
    {
        ASSERT_EQ (std::getenv ("CI"), nullptr) << "no display";
        GTEST_SKIP() << "no display";
    }
    const juce::ScopedJuceInitialiser_GUI gui;
    auto* windowSystem = juce::XWindowSystem::getInstance();
    ASSERT_NE (windowSystem->getDisplay(), nullptr);
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        queryTree (windowSystem->getDisplay());
    }
    SUCCEED() << "JUCE's failed request was forgiven";

    EXPECT_DEATH (
        {
            ::Display* other = XOpenDisplay (nullptr);
            queryTree (other);
        },
        "reached the host's handler");
}
