#include "support/MessagePump.h"
#include "support/WindowManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <gtest/gtest.h>

// The harness the window tests rely on: a reparenting manager on a display of
// this process only, a plain host window it manages, and JUCE on that display.
static auto* const windowManager = TestWindowManager::inThisProcess();

namespace
{
// The parent of w as the server has it, or 0.
unsigned long parentOf (unsigned long w, unsigned long& root)
{
    auto* d = XOpenDisplay (nullptr);
    ::Window r = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    const bool known = XQueryTree (d, w, &r, &parent, &children, &count) != 0;
    if (children != nullptr)
        XFree (children);
    XCloseDisplay (d);
    root = r;
    return known ? parent : 0;
}
} // namespace

TEST (WindowManagerHarness, ManagesAPlainHostWindowThatMinimisesHidesAndHostsAJuceWindow)
{
    SORVANE_REQUIRE_WINDOW_MANAGER();
    ASSERT_EQ (std::string (std::getenv ("DISPLAY")), windowManager->displayName());

    juce::ScopedJuceInitialiser_GUI juce;
    TestHostWindow host (200, 150, 500, 300);
    ASSERT_TRUE (test_pump::pumpUntil ([&] { return host.isViewable(); }));

    // Reparented into the manager's frame, and kept where the host asked.
    unsigned long root = 0;
    ASSERT_TRUE (test_pump::pumpUntil ([&] { return parentOf (host.handle(), root) != root; }));
    EXPECT_TRUE (test_pump::pumpUntil ([&] { return host.screenPosition() == std::pair (200, 150); }))
        << "the host window is at " << host.screenPosition().first << ", " << host.screenPosition().second;

    // A JUCE window embedded in it lives on the same (private) server.
    juce::Component view;
    view.setBounds (0, 0, 200, 100);
    view.addToDesktop (0, host.nativeHandle());
    view.setVisible (true);
    const auto viewWindow = reinterpret_cast<unsigned long> (view.getWindowHandle());
    EXPECT_TRUE (test_pump::pumpUntil ([&] { return parentOf (viewWindow, root) == host.handle(); }));

    host.minimise();
    EXPECT_TRUE (test_pump::pumpUntil ([&] { return host.isMinimised() && ! host.isViewable(); }));
    host.restore();
    EXPECT_TRUE (test_pump::pumpUntil ([&] { return ! host.isMinimised() && host.isViewable(); }));

    host.hide();
    EXPECT_TRUE (test_pump::pumpUntil ([&] { return ! host.isViewable(); }));
    host.show();
    EXPECT_TRUE (test_pump::pumpUntil ([&] { return host.isViewable(); }));
    view.removeFromDesktop();
}
