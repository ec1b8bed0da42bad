// An editor's window embedded in a plain Xlib window of a host whose X error
// handler ends the process on any error (the test display's, as a GTK host's
// does), while the host's windows vanish under the editor's own requests.
#include "editor/NativeWindow.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef KeyPress // Xlib's event type, not juce::KeyPress
#undef KeyRelease

namespace
{
bool isViewable (Display* d, Window w)
{
    XWindowAttributes attributes {};
    return XGetWindowAttributes (d, w, &attributes) != 0 && attributes.map_state == IsViewable;
}

Window focusOf (Display* d)
{
    Window w = 0;
    int revert = 0;
    XGetInputFocus (d, &w, &revert);
    return w;
}

// What an editor holds: the native window's user, and a text field.
struct Editor : juce::Component
{
    Editor()
    {
        addAndMakeVisible (field);
        setSize (200, 100);
        field.setBounds (10, 10, 180, 24);
    }

    void paint (juce::Graphics&) override { ++paints; }

    NativeWindow::User user { *this };
    juce::TextEditor field;
    int paints = 0;
};

constexpr int xKeyPress = 2, xKeyRelease = 3;

// A key event as a host reads it: the key with the modifiers its state says
// are held ("ctrl+s", "space").
std::string chordOf (XKeyEvent& key)
{
    const auto sym = XLookupKeysym (&key, 0);
    const char* name = sym != NoSymbol ? XKeysymToString (sym) : nullptr;
    return std::string ((key.state & ControlMask) != 0 ? "ctrl+" : "") + ((key.state & Mod1Mask) != 0 ? "alt+" : "")
           + ((key.state & ShiftMask) != 0 ? "shift+" : "") + (name != nullptr ? name : "?");
}

XErrorHandler currentHandler()
{
    const auto current = XSetErrorHandler (nullptr);
    XSetErrorHandler (current);
    return current;
}
} // namespace

// The window that had the keyboard before a text edit, and then the window
// the editor is embedded in, are destroyed while the editor still asks about
// them: keys still go to the host's window, and nothing reaches the host's
// handler. When the editor and JUCE's windowing are gone, the host's handler
// is the current one again.
TEST (NativeWindowHostGone, QueriesAboutTheHostsVanishedWindowsNeverReachTheHostsHandler)
{
    Display* host = XOpenDisplay (nullptr);
    if (host == nullptr)
    {
        ASSERT_EQ (std::getenv ("CI"), nullptr) << "no X display";
        GTEST_SKIP() << "no X display";
    }
    const auto hostsHandler = currentHandler();
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const auto root = DefaultRootWindow (host);
        for (int cycle = 0; cycle < 5; ++cycle)
        {
            SCOPED_TRACE (cycle);
            const auto embedding = XCreateSimpleWindow (host, root, 30, 30, 200, 100, 0, 0, 0);
            const auto hadFocus = XCreateSimpleWindow (host, root, 300, 30, 50, 50, 0, 0, 0);
            XMapWindow (host, embedding);
            XMapWindow (host, hadFocus);
            XSync (host, False);
            XSetInputFocus (host, hadFocus, RevertToParent, CurrentTime);
            XSync (host, False);

            auto editor = std::make_unique<Editor>();
            editor->addToDesktop (0, reinterpret_cast<void*> (embedding));
            editor->setVisible (true);
            const auto window = static_cast<Window> (reinterpret_cast<juce::pointer_sized_uint> (editor->getPeer()->getNativeHandle()));
            ASSERT_TRUE (test_pump::pumpUntil ([&] { return isViewable (host, window); }));
            ASSERT_TRUE (NativeWindow::isEmbedded (*editor));

            // A text edit starts: the editor remembers who had the keyboard.
            NativeWindow::beginTextEditing (editor->field);
            test_pump::pumpUntil ([&] { return focusOf (host) == window; }, 2000);
            XDestroyWindow (host, hadFocus);
            XSync (host, False);
            EXPECT_TRUE (NativeWindow::forwardKeyToHost (editor->field, juce::KeyPress ('a')))
                << "the key goes to the host's window instead";
            NativeWindow::endTextEditing (editor->field);
            test_pump::pumpMessages();

            // The host closes its window first.
            XDestroyWindow (host, embedding);
            XSync (host, False);
            NativeWindow::isEmbedded (*editor);
            NativeWindow::screenPositionOf (*editor);
            NativeWindow::setClicksTakeFocus (*editor, cycle % 2 == 0);
            // JUCE paints into the window the host's took with it, when it
            // paints at all: a shared-memory paint still waiting for the
            // server's word when the window went holds back every later one
            // (that word never comes for a destroyed window). Either way the
            // host's handler must hear nothing.
            const int paintsBefore = editor->paints;
            editor->repaint();
            test_pump::pumpUntil ([&] { return editor->paints > paintsBefore; }, 1000);
            editor.reset();
            test_pump::pumpMessages();
        }
    }
    EXPECT_EQ (currentHandler(), hostsHandler);
    XCloseDisplay (host);
}

// A key the editor passes on reaches the host's window as the keyboard would
// give it: the event's state holds the key's modifiers (a host reads Ctrl+S
// there, not as a plain S), a plain key carries none (nothing is left over
// from a chord before it), and every modifier pressed for a key is released
// after it.
TEST (NativeWindowHostKeys, AKeyPassedOnCarriesExactlyItsModifiersToTheHostsWindow)
{
    Display* host = XOpenDisplay (nullptr);
    if (host == nullptr)
    {
        ASSERT_EQ (std::getenv ("CI"), nullptr) << "no X display";
        GTEST_SKIP() << "no X display";
    }
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const auto embedding = XCreateSimpleWindow (host, DefaultRootWindow (host), 30, 30, 200, 100, 0, 0, 0);
        XSelectInput (host, embedding, KeyPressMask | KeyReleaseMask);
        XMapWindow (host, embedding);
        XSync (host, False);

        auto editor = std::make_unique<Editor>();
        editor->addToDesktop (0, reinterpret_cast<void*> (embedding));
        editor->setVisible (true);
        const auto window = static_cast<Window> (reinterpret_cast<juce::pointer_sized_uint> (editor->getPeer()->getNativeHandle()));
        ASSERT_TRUE (test_pump::pumpUntil ([&] { return isViewable (host, window); }));

        using juce::ModifierKeys;
        const struct
        {
            juce::KeyPress key;
            std::string chord;
        } cases[] = {
            { juce::KeyPress ('a'), "a" },
            { juce::KeyPress ('s', ModifierKeys::ctrlModifier, 0), "ctrl+s" },
            { juce::KeyPress (juce::KeyPress::spaceKey), "space" },
            { juce::KeyPress ('z', ModifierKeys::ctrlModifier | ModifierKeys::shiftModifier, 0), "ctrl+shift+z" },
            { juce::KeyPress ('f', ModifierKeys::altModifier, 0), "alt+f" },
            { juce::KeyPress (juce::KeyPress::returnKey), "Return" },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.chord);
            ASSERT_TRUE (NativeWindow::forwardKeyToHost (*editor, c.key));
            // The editor's connection has synced after sending: the events
            // are ahead of this sync's reply.
            XSync (host, False);

            std::vector<std::string> keys;
            int modifiersHeld = 0;
            while (XPending (host) > 0)
            {
                XEvent event {};
                XNextEvent (host, &event);
                if ((event.type != xKeyPress && event.type != xKeyRelease) || event.xkey.window != embedding)
                    continue;
                if (IsModifierKey (XLookupKeysym (&event.xkey, 0)))
                    modifiersHeld += event.type == xKeyPress ? 1 : -1;
                else
                    keys.push_back ((event.type == xKeyPress ? "press " : "release ") + chordOf (event.xkey));
            }
            EXPECT_EQ (keys, (std::vector<std::string> { "press " + c.chord, "release " + c.chord }));
            EXPECT_EQ (modifiersHeld, 0) << "a modifier pressed for the key stays down";
        }
        editor.reset();
        test_pump::pumpMessages();
        XDestroyWindow (host, embedding);
        XSync (host, False);
    }
    XCloseDisplay (host);
}
