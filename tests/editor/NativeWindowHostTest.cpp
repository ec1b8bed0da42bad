// An editor's window embedded in a plain Xlib window of a host whose X error
// handler ends the process on any error (the test display's, as a GTK host's
// does), while the host's windows vanish under the editor's own requests.
#include "editor/NativeWindow.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#undef KeyPress // Xlib's event type, not juce::KeyPress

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
        GTEST_SKIP() << "no X display";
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
