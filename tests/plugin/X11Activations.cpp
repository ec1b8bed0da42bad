#include "X11Activations.h"

#include <X11/Xlib.h>

X11Activations::X11Activations()
{
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return;
    display = d;
    activeWindowAtom = XInternAtom (d, "_NET_ACTIVE_WINDOW", False);
    // Any number of clients may listen to the root window's structure; only
    // redirecting it is the window manager's alone.
    XSelectInput (d, DefaultRootWindow (d), SubstructureNotifyMask);
    XSync (d, False);
}

X11Activations::~X11Activations()
{
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}

const std::vector<unsigned long>& X11Activations::windows()
{
    if (display == nullptr)
        return seen;
    auto* d = static_cast<Display*> (display);
    XSync (d, False);
    while (XPending (d) > 0)
    {
        XEvent event {};
        XNextEvent (d, &event);
        if (event.type == ClientMessage && event.xclient.message_type == activeWindowAtom)
            seen.push_back (event.xclient.window);
    }
    return seen;
}
