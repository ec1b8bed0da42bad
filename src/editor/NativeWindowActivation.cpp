// JUCE's own X declarations (its display and its table of Xlib functions)
// come with its GUI module's header only when asked for before any other
// JUCE header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/NativeWindow.h"

#include <dlfcn.h>

#include <algorithm>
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
// Message thread only (JUCE sends its X requests from there).
std::vector<juce::Component::SafePointer<juce::Component>>& onRequestOnly()
{
    static std::vector<juce::Component::SafePointer<juce::Component>> all;
    return all;
}

std::vector<const juce::Component*>& requested()
{
    static std::vector<const juce::Component*> all;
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
    auto& all = onRequestOnly();
    all.erase (std::remove_if (all.begin(), all.end(), [] (const auto& c) { return c == nullptr; }), all.end());
    const auto it = std::find_if (all.begin(), all.end(), [w] (const auto& c) { return windowOf (*c) == w; });
    if (it == all.end())
        return true;
    const auto& now = requested();
    return std::find (now.begin(), now.end(), it->getComponent()) != now.end();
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
    if (activeWindowAtom == None)
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        activeWindowAtom = juce::X11Symbols::getInstance()->xInternAtom (display, "_NET_ACTIVE_WINDOW", False);
    }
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
    const auto& all = onRequestOnly();
    return std::find (all.begin(), all.end(), &c) != all.end();
}
} // namespace

void NativeWindow::activateOnlyOnRequest (juce::Component& c)
{
    auto* display = juceDisplay();
    if (display == nullptr || windowOf (c) == 0 || ! filterJuceActivations (display))
        return;
    if (! isOnRequestOnly (c))
        onRequestOnly().emplace_back (&c);
    stampUserTime (c, true);
}

NativeWindow::Activation::Activation (juce::Component& c) : window (&c), raw (&c)
{
    requested().push_back (raw);
    if (isOnRequestOnly (c))
        stampUserTime (c, false);
}

NativeWindow::Activation::~Activation()
{
    auto& now = requested();
    if (const auto it = std::find (now.begin(), now.end(), raw); it != now.end())
        now.erase (it);
    if (auto* c = window.getComponent(); c != nullptr && isOnRequestOnly (*c))
        stampUserTime (*c, true);
}
