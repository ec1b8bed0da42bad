// Google Test first: Xlib's macros (None, Bool) would replace its names.
#include <gtest/gtest.h>

#include <cstdlib>

// JUCE's X declarations (its display, its table of Xlib functions) come with
// its GUI module's header only when asked for before any other JUCE header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/NativeWindow.h"
#include "support/MessagePump.h"

namespace
{
// A window that counts the keys it is given.
struct KeyCounter : juce::Component
{
    KeyCounter() { setWantsKeyboardFocus (true); }
    bool keyPressed (const juce::KeyPress&) override
    {
        ++keys;
        return true;
    }
    int keys = 0;
};

int eventsInXlibsQueue (::Display* display)
{
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready);
}
} // namespace

// JUCE handles its X events when the connection has data. A key that a
// request waiting for its reply read into Xlib's queue (as JUCE's painting
// does sixty times a second) is handled at the editor's next tick, not left
// waiting for whatever event comes next.
TEST (NativeWindowEvents, AKeyReadIntoXlibsQueueByAReplyIsHandled)
{
    if (std::getenv ("DISPLAY") == nullptr || ! juce::File ("/usr/bin/xdotool").existsAsFile())
    {
        ASSERT_EQ (std::getenv ("CI"), nullptr) << "no display or no xdotool";
        GTEST_SKIP() << "no display or no xdotool";
    }
    const juce::ScopedJuceInitialiser_GUI gui;
    KeyCounter window;
    window.setBounds (100, 100, 200, 100);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (test_pump::pumpUntil ([&]
    {
        window.grabKeyboardFocus();
        return window.hasKeyboardFocus (false);
    })) << "the window does not get the keyboard";
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (display, nullptr);

    // The key reaches the server while this thread handles nothing; a round
    // trip then reads it into the queue, and the connection has no data left.
    juce::ChildProcess tool;
    ASSERT_TRUE (tool.start (juce::StringArray { "xdotool", "key", "Down" }));
    ASSERT_TRUE (tool.waitForProcessToFinish (10000));
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xSync (display, False);
    }
    ASSERT_GT (eventsInXlibsQueue (display), 0);
    ASSERT_EQ (window.keys, 0);

    // The editor's tick, with no new data on the connection.
    NativeWindow::handleEventsReadAhead();
    EXPECT_EQ (window.keys, 1);
    EXPECT_EQ (eventsInXlibsQueue (display), 0);
}
