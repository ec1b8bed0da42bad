// Google Test first: Xlib's macros (None, Bool) would replace its names.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

// JUCE's X declarations (its display, its table of Xlib functions) come with
// its GUI module's header only when asked for before any other JUCE header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/NativeWindow.h"

// The windows made active only on request are judged by a hook in Xlib that
// runs on whichever thread sends an event on JUCE's connection, while the
// thread of the dialogs' windows adds and removes them. Both at once, for a
// while: a window of its own made, made active only on request, activated and
// destroyed, over and over, while another thread sends activation requests
// that the hook judges. Nothing may be freed under the other side (with the
// lists unguarded, the sanitized build stopped on it in most runs; the plain
// one seldom shows it).
TEST (NativeWindowActivation, TheHookAndTheDialogsThreadChangeTheWindowsTogether)
{
    if (std::getenv ("DISPLAY") == nullptr)
    {
        ASSERT_EQ (std::getenv ("CI"), nullptr) << "no display";
        GTEST_SKIP() << "no display";
    }
    const juce::ScopedJuceInitialiser_GUI gui;
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (display, nullptr);
    auto& x = *juce::X11Symbols::getInstance();
    ::Window root = 0;
    Atom activeWindow = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        root = x.xRootWindow (display, x.xDefaultScreen (display));
        activeWindow = x.xInternAtom (display, "_NET_ACTIVE_WINDOW", False);
    }

    std::atomic<bool> stop { false };
    std::atomic<int> sent { 0 };
    std::thread sender ([&]
    {
        while (! stop.load())
        {
            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.display = display;
            event.xclient.window = root;
            event.xclient.message_type = activeWindow;
            event.xclient.format = 32;
            // Xlib takes its lock of the connection itself, around the hook.
            x.xSendEvent (display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
            // A round trip now and then: the server keeps up with the
            // requests, and the other side's replies come.
            if (++sent % 256 == 0)
                x.xSync (display, False);
        }
    });

    // Windows that stay, which the hook looks through at every request, and
    // a few more made and destroyed at each turn.
    const auto makeWindow = []
    {
        auto window = std::make_unique<juce::Component>();
        window->setBounds (10, 10, 40, 30);
        window->addToDesktop (0);
        NativeWindow::activateOnlyOnRequest (*window);
        return window;
    };
    std::vector<std::unique_ptr<juce::Component>> staying;
    for (int i = 0; i < 16; ++i)
        staying.push_back (makeWindow());
    // A count of turns and of requests, not a time: both sides get as far
    // however busy the machine is.
    int windows = 0;
    while (windows < 60 || sent.load() < 10000)
    {
        std::vector<std::unique_ptr<juce::Component>> passing;
        for (int i = 0; i < 4; ++i)
            passing.push_back (makeWindow());
        for (auto& w : passing)
        {
            const NativeWindow::Activation activation (*w);
            const NativeWindow::Activation another (*staying[static_cast<size_t> (windows % 16)]);
        }
        passing.clear();
        ++windows;
    }
    staying.clear();
    stop = true;
    sender.join();
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        x.xSync (display, False);
    }
}
