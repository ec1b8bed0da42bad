// The bundle in a host whose X error handler ends the process on any error it
// did not expect, as a GTK host's does, while the host's windows vanish at
// awkward moments: nothing the plug-in asks of the X server may reach it.
#include "RawVST3Host.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// The host's handler: an error on the connection the host expects one on is
// counted; any other ends the process.
std::atomic<Display*> expectedOn { nullptr };
std::atomic<int> expectedSeen { 0 };

int hostHandler (Display* display, XErrorEvent* error)
{
    if (display == expectedOn.load())
    {
        ++expectedSeen;
        return 0;
    }
    std::fprintf (stderr, "X error %d (request %d) on resource 0x%lx reached the host's handler: the host ends here\n",
                  error->error_code, error->request_code, error->resourceid);
    std::abort();
}

bool isViewable (Display* d, Window w)
{
    XWindowAttributes attributes {};
    return XGetWindowAttributes (d, w, &attributes) != 0 && attributes.map_state == IsViewable;
}

// The plug-in's window in the host's window, or 0.
Window editorWindowIn (Display* d, Window parent)
{
    Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree (d, parent, &root, &up, &children, &count) != 0 && count > 0)
        found = children[0];
    if (children != nullptr)
        XFree (children);
    return found;
}

// A window manager's WM_TAKE_FOCUS for the plug-in's window.
void offerFocus (Display* d, Window w)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom (d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long> (XInternAtom (d, "WM_TAKE_FOCUS", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (d, w, False, NoEventMask, &event);
}
} // namespace

// The embedding window and the window that had the keyboard are destroyed
// before the editor's window maps, just after, and in the middle of focus
// changes, with the plug-in's own queries about them still to come; a
// second connection of the host gets an error of its own meanwhile, which
// must reach the host's handler. When the instance goes, the host's handler
// is the current one again.
TEST (RawHostXErrors, WindowsDestroyedAtAwkwardMomentsInTwoHundredEditorCyclesNeverReachTheHost)
{
    const auto previous = XSetErrorHandler (hostHandler);
    Display* host = XOpenDisplay (nullptr);
    ASSERT_NE (host, nullptr);
    const auto root = DefaultRootWindow (host);
    {
        RawVST3Host plugin (RawVST3Host::builtBundle());
        ASSERT_TRUE (plugin.isLoaded()) << plugin.loadError();

        for (int cycle = 0; cycle < 200; ++cycle)
        {
            SCOPED_TRACE (cycle);
            // Another window of the host has the keyboard.
            const auto hadFocus = XCreateSimpleWindow (host, root, 0, 0, 50, 50, 0, 0, 0);
            XMapWindow (host, hadFocus);
            XSync (host, False);
            XSetInputFocus (host, hadFocus, RevertToParent, CurrentTime);
            XSync (host, False);

            ASSERT_TRUE (plugin.openEditor (40, 40));
            auto* d = static_cast<Display*> (plugin.editorDisplay());
            const auto embedding = plugin.embeddingWindow();
            const int moment = cycle % 4;
            if (moment == 0)
            {
                // Both gone before the editor's window maps.
                XDestroyWindow (host, hadFocus);
                XSync (host, False);
                plugin.destroyEmbeddingWindow();
                plugin.pump (20);
            }
            else
            {
                Window editor = 0;
                ASSERT_TRUE (plugin.pumpUntil ([&] { return (editor = editorWindowIn (d, embedding)) != 0 && isViewable (d, editor); }, 5000));
                // The keyboard moves to the editor and back, a window manager
                // offers it the focus, and the windows go meanwhile.
                XSetInputFocus (d, editor, RevertToParent, CurrentTime);
                offerFocus (d, editor);
                XSetInputFocus (host, hadFocus, RevertToParent, CurrentTime);
                XSync (d, False);
                XDestroyWindow (host, hadFocus);
                XSync (host, False);
                if (moment != 1)
                    plugin.destroyEmbeddingWindow();
                plugin.pump (moment == 3 ? 40 : 10);
            }

            if (cycle == 101)
            {
                // An error on the host's own connection is the host's.
                expectedOn = host;
                XWindowAttributes attributes {};
                XGetWindowAttributes (host, hadFocus, &attributes);
                XSync (host, False);
                expectedOn = nullptr;
                EXPECT_EQ (expectedSeen.load(), 1);
            }
            plugin.closeEditor();
        }
    }
    // The instance is gone: nothing of the plug-in is in the chain.
    EXPECT_EQ (XSetErrorHandler (previous), hostHandler);
    XCloseDisplay (host);
}
