// JUCE's own X declarations (its display and its table of Xlib functions)
// come with its GUI module's header only when asked for before any other
// JUCE header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/NativeWindow.h"

#include <dlfcn.h>

#include <algorithm>
#include <mutex>
#include <vector>

static_assert (JUCE_VERSION == 0x70005,
               "JUCE update: re-check that the X11 peer's toFront still asks for the focus at the window's "
               "_NET_WM_USER_TIME and sends _NET_ACTIVE_WINDOW through XSendEvent on XWindowSystem::getDisplay(), "
               "on every button press it handles, and that it sends no other activation of a window");

namespace
{
using ToWire = Status (*) (::Display*, XEvent*, void*);

// Xlib's hook for the events a connection sends (XSendEvent converts each one
// through it, and sends nothing when it answers 0), loaded from the libX11
// that JUCE has loaded.
struct Xlib
{
    Xlib()
    {
        // Never closed: the hook may stay in JUCE's connection for its life.
        if (void* library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL))
        {
            setEventToWire = reinterpret_cast<ToWire (*) (::Display*, int, ToWire)> (dlsym (library, "XESetEventToWire"));
            defaultToWire = reinterpret_cast<ToWire> (dlsym (library, "_XEventToWire"));
        }
    }

    ToWire (*setEventToWire) (::Display*, int, ToWire) = nullptr;
    ToWire defaultToWire = nullptr;
};

const Xlib& xlib()
{
    static const Xlib library;
    return library;
}

// The windows made active only on request, and those being activated now.
// Changed on the thread of the windows' components; read by Xlib's send hook
// on whichever thread sends an event on JUCE's connection, which holds Xlib's
// lock of the connection meanwhile. The hook therefore reads only these
// lists, by X window, never a component; and the lock below is never held
// across an X request, which would wait for Xlib's lock while the hook's
// thread, holding that one, waits for this.
struct OnRequestOnly
{
    juce::Component::SafePointer<juce::Component> component;
    ::Window window;
};

struct Windows
{
    std::mutex lock;
    std::vector<OnRequestOnly> onRequestOnly;
    std::vector<::Window> requested;
};

Windows& windows()
{
    static Windows all;
    return all;
}

ToWire previousToWire = nullptr;
Atom activeWindowAtom = None;

::Window windowOf (const juce::Component& c)
{
    auto* peer = c.getPeer();
    return peer != nullptr ? static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle())) : 0;
}

// Whether a request to activate w may go: always, unless w is a window made
// active only on request and none is under way. Asks nothing of the server
// (Xlib holds the connection meanwhile).
bool mayActivate (::Window w)
{
    auto& all = windows();
    const std::lock_guard<std::mutex> guard (all.lock);
    const auto it = std::find_if (all.onRequestOnly.begin(), all.onRequestOnly.end(),
                                  [w] (const auto& entry) { return entry.window == w; });
    return it == all.onRequestOnly.end() || std::find (all.requested.begin(), all.requested.end(), w) != all.requested.end();
}

Status filterActivations (::Display* display, XEvent* event, void* wire)
{
    if (event->type == ClientMessage && event->xclient.message_type == activeWindowAtom && activeWindowAtom != None
        && ! mayActivate (event->xclient.window))
        return 0;
    return previousToWire (display, event, wire);
}

// JUCE's connection, or null.
::Display* juceDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

// The hook in JUCE's connection, once for each connection JUCE opens.
bool filterJuceActivations (::Display* display)
{
    const auto& x = xlib();
    if (x.setEventToWire == nullptr || x.defaultToWire == nullptr)
        return false;
    // Under Xlib's lock of the connection, which a thread sending on it
    // holds while the hook runs: the hook never runs before it knows the
    // conversion it hands on to.
    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (activeWindowAtom == None)
        activeWindowAtom = juce::X11Symbols::getInstance()->xInternAtom (display, "_NET_ACTIVE_WINDOW", False);
    const auto previous = x.setEventToWire (display, ClientMessage, filterActivations);
    if (previous != filterActivations)
        previousToWire = previous != nullptr ? previous : x.defaultToWire;
    return true;
}

// JUCE stamps its focus requests with the window's _NET_WM_USER_TIME (the
// current time when there is none); the server ignores one stamped earlier
// than the last focus change, so a user time of 1 makes them void.
void stampUserTime (const juce::Component& c, bool longAgo)
{
    auto* display = juceDisplay();
    const auto w = windowOf (c);
    if (display == nullptr || w == 0)
        return;
    auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto userTime = x.xInternAtom (display, "_NET_WM_USER_TIME", False);
    if (longAgo)
    {
        const long time = 1;
        x.xChangeProperty (display, w, userTime, XA_CARDINAL, 32, PropModeReplace,
                           reinterpret_cast<const unsigned char*> (&time), 1);
    }
    else
    {
        x.xDeleteProperty (display, w, userTime);
    }
}

bool isOnRequestOnly (const juce::Component& c)
{
    auto& all = windows();
    const std::lock_guard<std::mutex> guard (all.lock);
    return std::any_of (all.onRequestOnly.begin(), all.onRequestOnly.end(),
                        [&c] (const auto& entry) { return entry.component == &c; });
}
} // namespace

void NativeWindow::activateOnlyOnRequest (juce::Component& c)
{
    auto* display = juceDisplay();
    const auto w = windowOf (c);
    if (display == nullptr || w == 0 || ! filterJuceActivations (display))
        return;
    {
        auto& all = windows();
        const std::lock_guard<std::mutex> guard (all.lock);
        // Windows gone since are forgotten (the server may give a later one
        // the same number).
        all.onRequestOnly.erase (std::remove_if (all.onRequestOnly.begin(), all.onRequestOnly.end(),
                                                 [] (const auto& entry) { return entry.component == nullptr; }),
                                 all.onRequestOnly.end());
        const auto it = std::find_if (all.onRequestOnly.begin(), all.onRequestOnly.end(),
                                      [&c] (const auto& entry) { return entry.component == &c; });
        if (it == all.onRequestOnly.end())
            all.onRequestOnly.push_back ({ &c, w });
        else
            it->window = w;
    }
    stampUserTime (c, true);
}

NativeWindow::Activation::Activation (juce::Component& c) : window (&c), xWindow (windowOf (c))
{
    {
        auto& all = windows();
        const std::lock_guard<std::mutex> guard (all.lock);
        all.requested.push_back (xWindow);
    }
    if (isOnRequestOnly (c))
        stampUserTime (c, false);
}

NativeWindow::Activation::~Activation()
{
    {
        auto& all = windows();
        const std::lock_guard<std::mutex> guard (all.lock);
        if (const auto it = std::find (all.requested.begin(), all.requested.end(), xWindow); it != all.requested.end())
            all.requested.erase (it);
    }
    if (auto* c = window.getComponent(); c != nullptr && isOnRequestOnly (*c))
        stampUserTime (*c, true);
}
