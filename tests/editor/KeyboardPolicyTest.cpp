// Who gets the keys an embedded editor does not use, and when its window
// takes the keyboard and gives it back: the decisions, without a display.
#include "editor/NativeWindow.h"

#include <gtest/gtest.h>

namespace
{
using NativeWindow::Policy::Ancestor;

// Window ids as a reparenting window manager builds the tree: the editor's
// window inside the host's socket window, inside the host's own top-level
// window (WM_STATE), inside the manager's frame.
constexpr unsigned long socket = 0x300010, client = 0x300001, frame = 0x200040;
constexpr unsigned long hostWidget = 0x300020, otherApp = 0x500001, otherFrame = 0x200080;
} // namespace

TEST (KeyboardPolicy, TheHostsOwnWindowIsTheInnermostAncestorWithWmStateElseTheOutermost)
{
    struct Case
    {
        const char* what;
        std::vector<Ancestor> ancestors;
        unsigned long expected;
    };
    const Case cases[] = {
        { "under a reparenting manager: the client, not the frame",
          { { socket, false }, { client, true }, { frame, false } }, client },
        { "a manager that wraps the client twice", { { client, true }, { 0x200041, false }, { frame, false } }, client },
        { "no window manager: the top-level below the root", { { socket, false }, { client, false } }, client },
        { "embedded straight in the client", { { client, true } }, client },
        { "a host that nests top-level windows: the innermost marked one",
          { { socket, false }, { client, true }, { 0x300002, true }, { frame, false } }, client },
        { "no ancestors (a window of its own)", {}, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (NativeWindow::Policy::hostClientWindow (c.ancestors), c.expected) << c.what;
}

TEST (KeyboardPolicy, KeysGoToTheWindowThatHadTheKeyboardOnlyWhenItIsTheHosts)
{
    const std::vector<Ancestor> underManager { { socket, false }, { client, true }, { frame, false } };
    struct Case
    {
        const char* what;
        std::vector<unsigned long> previousFocusChain;
        unsigned long expected;
    };
    const Case cases[] = {
        { "nothing recorded (a click took the keyboard): the host's window, never the frame", {}, client },
        { "the host's own window had it", { client, frame }, client },
        { "a widget window inside the host's window had it", { hostWidget, client, frame }, hostWidget },
        { "another application had it: its keys are not ours to send", { otherApp, otherFrame }, client },
        { "the frame itself had it", { frame }, client },
    };
    for (const auto& c : cases)
        EXPECT_EQ (NativeWindow::Policy::keyTarget (underManager, c.previousFocusChain), c.expected) << c.what;

    // No window manager: the same rules with the top-level window.
    EXPECT_EQ (NativeWindow::Policy::keyTarget ({ { client, false } }, {}), client);
    EXPECT_EQ (NativeWindow::Policy::keyTarget ({ { client, false } }, { hostWidget, client }), hostWidget);
    EXPECT_EQ (NativeWindow::Policy::keyTarget ({}, { hostWidget, client }), 0u) << "no host, nowhere to send";
}

TEST (KeyboardPolicy, TheWindowTakesTheKeyboardWhileSomethingHoldsItAndGivesItBackAfterTheLast)
{
    using NativeWindow::Policy::Needs;
    using NativeWindow::Policy::givesKeyboardBack;
    using NativeWindow::Policy::takesFocus;

    // Shortcuts off: focus requests work only while a text field or a menu
    // holds the keyboard.
    EXPECT_FALSE (takesFocus (Needs { false, 0 }));
    EXPECT_TRUE (takesFocus (Needs { false, 1 }));
    EXPECT_TRUE (takesFocus (Needs { false, 2 }));
    // Shortcuts on: clicks take it anyway.
    EXPECT_TRUE (takesFocus (Needs { true, 0 }));

    struct Case
    {
        const char* what;
        Needs after;
        bool windowHasKeyboard;
        bool givesBack;
    };
    const Case cases[] = {
        { "the last claim ended while the window has the keyboard", { false, 0 }, true, true },
        { "a menu still open over a finished text edit", { false, 1 }, true, false },
        { "the user clicked elsewhere meanwhile", { false, 0 }, false, false },
        { "shortcuts on: the keyboard stays for them", { true, 0 }, true, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (givesKeyboardBack (c.after, c.windowHasKeyboard), c.givesBack) << c.what;
}
