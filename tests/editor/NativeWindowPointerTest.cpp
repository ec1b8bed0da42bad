// Editors' windows embedded in plain Xlib windows of hosts, and the pointer
// moving onto them: what JUCE makes of it, and what that costs the server.
// Google Test first: Xlib's macros (None, Bool) would replace its names.
#include <gtest/gtest.h>

// JUCE's X declarations (its display, its table of Xlib functions) come with
// its GUI module's header only when asked for before any other JUCE header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/NativeWindow.h"
#include "support/MessagePump.h"

#include <sanitizer/asan_interface.h>

#include <cstring>
#include <memory>
#include <new>

namespace
{
// An editor as NativeWindow sees one: a window holding a User, with a child
// component. It counts the pointer's entries onto any of its components.
struct Editor : juce::Component
{
    Editor()
    {
        addAndMakeVisible (child);
        setSize (200, 100);
        child.setBounds (10, 10, 180, 24);
        addMouseListener (&entries, true);
    }

    ~Editor() override { removeMouseListener (&entries); }

    struct Entries : juce::MouseListener
    {
        void mouseEnter (const juce::MouseEvent&) override { ++count; }
        int count = 0;
    };

    NativeWindow::User user { *this };
    juce::Component child;
    Entries entries;
};

// Memory for an editor that outlives it: once the editor is gone its bytes are
// overwritten (and poisoned in a sanitized build), so that anything still
// walking it crashes there and then. A freed editor's memory often still
// reads as an editor that has left the desktop, which a walk passes over.
class EditorSlot
{
public:
    ~EditorSlot()
    {
        close();
        ASAN_UNPOISON_MEMORY_REGION (bytes, sizeof (bytes));
    }

    Editor& open()
    {
        ASAN_UNPOISON_MEMORY_REGION (bytes, sizeof (bytes));
        editor = new (bytes) Editor();
        return *editor;
    }

    void close()
    {
        if (editor == nullptr)
            return;
        editor->~Editor();
        editor = nullptr;
        std::memset (bytes, 0xa5, sizeof (bytes));
        ASAN_POISON_MEMORY_REGION (bytes, sizeof (bytes));
    }

private:
    alignas (Editor) unsigned char bytes[sizeof (Editor)];
    Editor* editor = nullptr;
};

// Where c is in JUCE's order of its windows (the last one is in front).
int desktopIndexOf (const juce::Component& c)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (desktop.getComponent (i) == &c)
            return i;
    return -1;
}

// JUCE has handled every event the server sent it so far (the mapping of a
// window, which brings that window forward in JUCE's order, among them).
void handleJucesEvents()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xSync (display, False);
    }
    NativeWindow::handleEventsReadAhead();
    test_pump::pumpMessages();
}

class Hosts
{
public:
    Hosts() : display (XOpenDisplay (nullptr)) {}
    ~Hosts()
    {
        if (display == nullptr)
            return;
        for (const auto w : windows)
            XDestroyWindow (display, w);
        XCloseDisplay (display);
    }

    bool isOpen() const { return display != nullptr; }

    // A host's mapped window at `at` on the screen, with `e` embedded in it
    // once the server shows it and JUCE has heard so.
    bool embed (Editor& e, juce::Point<int> at)
    {
        const auto w = XCreateSimpleWindow (display, DefaultRootWindow (display), at.x, at.y, 200, 100, 0, 0, 0);
        windows.push_back (w);
        XMapWindow (display, w);
        XSync (display, False);
        e.addToDesktop (0, reinterpret_cast<void*> (w));
        e.setVisible (true);
        const auto editorWindow = static_cast<Window> (reinterpret_cast<juce::pointer_sized_uint> (e.getPeer()->getNativeHandle()));
        const bool shown = test_pump::pumpUntil ([&]
        {
            XWindowAttributes attributes {};
            return XGetWindowAttributes (display, editorWindow, &attributes) != 0 && attributes.map_state == IsViewable;
        });
        handleJucesEvents();
        return shown;
    }

    // The pointer goes to p on the screen.
    void movePointerTo (juce::Point<int> p)
    {
        XWarpPointer (display, None, DefaultRootWindow (display), 0, 0, 0, 0, p.x, p.y);
        XSync (display, False);
    }

private:
    Display* display = nullptr;
    std::vector<Window> windows;
};

// Handles events until one of the editors has heard the pointer enter.
bool entered (std::initializer_list<const Editor*> editors)
{
    const auto total = [&]
    {
        int n = 0;
        for (const auto* e : editors)
            n += e->entries.count;
        return n;
    };
    const auto before = total();
    return test_pump::pumpUntil ([&]
    {
        NativeWindow::handleEventsReadAhead();
        return total() > before;
    }, 5000);
}

// Two hosts' windows to embed editors in, on the test display, and the spots
// the pointer goes to: in a host's window (its editor's window, the child
// component in it) and outside every window.
class NativeWindowPointer : public testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
        {
            ASSERT_EQ (std::getenv ("CI"), nullptr) << "no display";
            GTEST_SKIP() << "no display";
        }
        ASSERT_TRUE (hosts.isOpen());
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    Hosts hosts;
    const juce::Point<int> hostOne { 40, 40 }, hostTwo { 40, 240 }, outside { 400, 400 };
    const juce::Point<int> onWindow { 100, 70 }, onChild { 100, 22 };
};
} // namespace

// With one editor open, the pointer coming onto its window and onto a
// component in it costs no request of the product's own X connection. With a
// second editor in another host's window, kept behind the first in JUCE's
// order (the first was clicked last), the pointer entering the second one's
// window is asked about: JUCE, which places both windows at the one parent
// position it measured last, hands that entry to the first editor. The second
// window then goes in front in JUCE's order, so the pointer's next move in it
// reaches the second editor's own components.
TEST_F (NativeWindowPointer, AnEntryAsksTheServerOnlyWhileAnotherEditorsWindowLiesBehind)
{
    auto one = std::make_unique<Editor>();
    ASSERT_TRUE (hosts.embed (*one, hostOne));
    hosts.movePointerTo (outside);
    handleJucesEvents();
    const auto sent = NativeWindow::requestsSent();
    for (const auto spot : { onWindow, onChild })
    {
        hosts.movePointerTo (hostOne + spot);
        ASSERT_TRUE (entered ({ one.get() })) << "the pointer's entry at " << spot.toString() << " is not heard";
        hosts.movePointerTo (outside);
        handleJucesEvents();
    }
    EXPECT_EQ (NativeWindow::requestsSent(), sent) << "entries with one editor open asked the server";

    auto two = std::make_unique<Editor>();
    ASSERT_TRUE (hosts.embed (*two, hostTwo));
    // What JUCE does when a press comes into the first editor's window.
    one->getPeer()->handleBroughtToFront();
    ASSERT_GT (desktopIndexOf (*one), desktopIndexOf (*two));

    const auto sentWithTwo = NativeWindow::requestsSent();
    hosts.movePointerTo (hostTwo + onWindow);
    ASSERT_TRUE (entered ({ one.get(), two.get() })) << "the pointer's entry into the second editor is not heard";
    EXPECT_GT (NativeWindow::requestsSent(), sentWithTwo) << "the server was not asked where the pointer is";
    EXPECT_GT (desktopIndexOf (*two), desktopIndexOf (*one)) << "the window holding the pointer stays behind in JUCE's order";

    hosts.movePointerTo (hostTwo + onChild);
    EXPECT_TRUE (entered ({ two.get() })) << "the second editor's component does not get the pointer";

    two.reset();
    one.reset();
    test_pump::pumpMessages();
}

// One of two editors closes, the one clicked last: the pointer's next entry
// into the other is heard, touches nothing of the closed one's, and, with one
// editor open again, asks the server nothing.
TEST_F (NativeWindowPointer, AnEntryAfterAnotherEditorClosedTouchesNothingOfIt)
{
    EditorSlot closing;
    auto& one = closing.open();
    ASSERT_TRUE (hosts.embed (one, hostOne));
    auto two = std::make_unique<Editor>();
    ASSERT_TRUE (hosts.embed (*two, hostTwo));
    one.getPeer()->handleBroughtToFront();
    hosts.movePointerTo (outside);
    handleJucesEvents();

    closing.close();
    handleJucesEvents();
    const auto sent = NativeWindow::requestsSent();
    hosts.movePointerTo (hostTwo + onWindow);
    EXPECT_TRUE (entered ({ two.get() })) << "the pointer's entry into the editor left open is not heard";
    EXPECT_EQ (NativeWindow::requestsSent(), sent) << "with one editor open, an entry asked the server";

    two.reset();
    test_pump::pumpMessages();
}
