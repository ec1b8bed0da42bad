/*
 * Listens for key presses on a window it is handed and asks the X server about that window's frame
 * and the keyboard focus. The constructor selects the events, poll() moves those waiting into a
 * list, and describeKeys() reads that list alone. If the display cannot be opened, the queries
 * answer 0 or false.
 */
#include "HostKeyboard.h"

#include "support/WindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
Display* dpy (void* d) { return static_cast<Display*> (d); }
} // namespace

HostKeyboard::HostKeyboard (unsigned long hostWindow) : window (hostWindow)
{
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return;
    display = d;
    XSelectInput (d, window, KeyPressMask);
    // Waits until the server has handled the selection, so later presses are reported.
    XSync (d, False);
}

HostKeyboard::~HostKeyboard()
{
    if (display != nullptr)
        XCloseDisplay (dpy (display));
}

void HostKeyboard::poll()
{
    if (display == nullptr)
        return;
    auto* d = dpy (display);
    // XNextEvent blocks on an empty queue, so it is called only while events are pending.
    while (XPending (d) > 0)
    {
        XEvent event {};
        XNextEvent (d, &event);
        if (event.type != KeyPress)
            continue;
        // Index 0 ignores Shift: Shift+S gives "s" with shift set, so the chord is "shift+s".
        const auto sym = XLookupKeysym (&event.xkey, 0);
        const char* name = sym != NoSymbol ? XKeysymToString (sym) : nullptr;
        const auto state = event.xkey.state;
        received.push_back ({ name != nullptr ? name : "?", event.xkey.send_event != 0, event.xkey.window,
                              (state & ShiftMask) != 0, (state & ControlMask) != 0, (state & Mod1Mask) != 0 });
    }
}

std::string HostKeyboard::describeKeys() const
{
    std::string s;
    for (const auto& k : received)
        s += (s.empty() ? "" : ", ") + k.chord() + (k.sent ? " (sent)" : "");
    return s.empty() ? "nothing" : s;
}

bool HostKeyboard::isManaged() const
{
    if (! isOpen())
        return false;
    return windowManagerStateOf (display, window) != -1;
}

unsigned long windowBelowRoot (void* display, unsigned long w)
{
    // With root > frame > w, the first pass climbs to the frame and the second returns it.
    for (int depth = 0; w != 0 && depth < 64; ++depth)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (dpy (display), w, &root, &parent, &children, &count) == 0)
            return 0;
        if (children != nullptr)
            XFree (children);
        if (parent == root || parent == 0)
            return w;
        w = parent;
    }
    return 0;
}

unsigned long HostKeyboard::frame() const
{
    return isOpen() ? windowBelowRoot (display, window) : 0;
}

unsigned long HostKeyboard::focusedWindow() const
{
    if (! isOpen())
        return 0;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus (dpy (display), &focus, &revert);
    return focus;
}

void HostKeyboard::focusHost()
{
    if (! isOpen())
        return;
    // The window must be viewable, or the server answers with a BadMatch error.
    XSetInputFocus (dpy (display), window, RevertToParent, CurrentTime);
    XSync (dpy (display), False);
}
