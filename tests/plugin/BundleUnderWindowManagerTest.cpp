// The built bundle in a host made of plain Xlib and the bare VST3 interfaces
// (RawVST3Host), under a reparenting window manager: the keys its editor does
// not use reach the host's own window, not the manager's frame around it.
#include "RawVST3Host.h"
#include "e2e/HostKeyboard.h"
#include "support/WindowManager.h"

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Before anything of this process connects to a display.
static auto* const windowManager = TestWindowManager::inThisProcess();

namespace
{
// The first mapped child of a window (the plug-in's view in the host's
// window), or 0.
unsigned long viewableChildOf (unsigned long window)
{
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return 0;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    unsigned long found = 0;
    if (XQueryTree (d, window, &root, &parent, &children, &count) != 0)
        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            XWindowAttributes a {};
            if (XGetWindowAttributes (d, children[i], &a) != 0 && a.map_state == IsViewable)
                found = children[i];
        }
    if (children != nullptr)
        XFree (children);
    XCloseDisplay (d);
    return found;
}

bool run (const std::string& command) { return std::system (("timeout 15 " + command).c_str()) == 0; }
} // namespace

TEST (BundleUnderWindowManager, WithShortcutsOnKeysTheEditorDoesNotUseReachTheHostsOwnWindowAfterAClick)
{
    SORVANE_REQUIRE_WINDOW_MANAGER();
    if (! run ("sh -c 'command -v xdotool' > /dev/null"))
    {
        const char* ci = std::getenv ("CI");
        ASSERT_FALSE (ci != nullptr && *ci != '\0') << "xdotool is missing";
        GTEST_SKIP() << "xdotool is missing";
    }

    // The plug-in reads its configuration when its first instance starts.
    const char* xdg = std::getenv ("XDG_CONFIG_HOME");
    ASSERT_NE (xdg, nullptr);
    const auto folder = std::filesystem::path (xdg) / "Quendal";
    std::filesystem::create_directories (folder);
    std::ofstream (folder / "Sorvane.conf") << "<Quendal><shortcuts enabled=\"1\"/></Quendal>";

    RawVST3Host host (RawVST3Host::builtBundle());
    ASSERT_TRUE (host.isLoaded()) << host.loadError();
    ASSERT_TRUE (host.openEditor (40, 40));
    HostKeyboard keyboard (host.embeddingWindow());
    ASSERT_TRUE (keyboard.isOpen());
    ASSERT_TRUE (host.pumpUntil ([&] { return keyboard.isManaged() && keyboard.frame() != host.embeddingWindow(); }, 10000))
        << "the window manager frames the host's window";
    unsigned long view = 0;
    ASSERT_TRUE (host.pumpUntil ([&] { return (view = viewableChildOf (host.embeddingWindow())) != 0; }, 10000))
        << "the editor shows in the host's window";
    keyboard.focusHost();
    ASSERT_TRUE (host.pumpUntil ([&] { return keyboard.focusedWindow() == host.embeddingWindow(); }, 10000));

    // A click on the panel gives the editor the keyboard; space and Ctrl+S,
    // which it does not use, go on to the host's window, each with the
    // modifiers it was typed with (a host that reads the event's state must
    // not take Ctrl+S for S, nor space for Ctrl+space).
    int x = 0, y = 0;
    host.editorScreenPosition (x, y);
    ASSERT_TRUE (run ("xdotool mousemove " + std::to_string (x + 400) + " " + std::to_string (y + 250) + " click 1"));
    ASSERT_TRUE (host.pumpUntil ([&] { return keyboard.focusedWindow() == view; }, 10000))
        << "with the shortcuts on a click gives the editor the keyboard";
    ASSERT_TRUE (run ("xdotool key --clearmodifiers space ctrl+s"));
    const auto heardSent = [&] (const std::string& chord)
    {
        keyboard.poll();
        for (const auto& k : keyboard.keys())
            if (k.chord() == chord && k.sent && k.window == host.embeddingWindow())
                return true;
        return false;
    };
    EXPECT_TRUE (host.pumpUntil ([&] { return heardSent ("space") && heardSent ("ctrl+s"); }, 10000))
        << "the host's window heard " << keyboard.describeKeys();
}
