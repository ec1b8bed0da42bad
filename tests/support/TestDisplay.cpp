// JUCE's X11 window system, to tell its connection from others.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/TestDisplay.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace
{
struct ErrorEvent // the leading fields of XErrorEvent
{
    int type;
    void* display;
    unsigned long resourceid, serial;
    unsigned char error_code, request_code, minor_code;
};

using Handler = int (*) (void*, void*);

Handler (*setHandler) (Handler) = nullptr;
const char* forgivingReason = nullptr;
const char* componentsWithoutEditor = nullptr;

// Whether the error came in on JUCE's own connection.
bool onJucesConnection (void* event)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr && windowSystem->getDisplay() != nullptr
           && static_cast<const ErrorEvent*> (event)->display == windowSystem->getDisplay();
}

void print (const char* what, void* event)
{
    const auto* e = static_cast<const ErrorEvent*> (event);
    std::fprintf (stderr, "X error %d (request %d, minor %d) on resource 0x%lx: %s\n", e->error_code, e->request_code,
                  e->minor_code, e->resourceid, what);
}

// A GTK host's handler ends the process on any error it did not trap.
int abortingHandler (void*, void* event)
{
    if (componentsWithoutEditor != nullptr && onJucesConnection (event))
    {
        print (componentsWithoutEditor, event);
        return 0;
    }
    print ("it reached the host's handler, which ends the process (as a GTK host's does)", event);
    std::abort();
}

int forgivingHandler (void*, void* event)
{
    print (forgivingReason, event);
    return 0;
}
} // namespace

// The test display runs no window manager, so the window-manager atoms that
// JUCE's X11 windows set properties with do not exist, and X aborts the
// process on the first such property. Intern them before JUCE connects and
// keep this connection open for the life of the process, so the server keeps them.
void TestDisplay::prepare()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return;
    void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr)
        return;
    auto open = reinterpret_cast<void* (*) (const char*)> (dlsym (x11, "XOpenDisplay"));
    auto intern = reinterpret_cast<unsigned long (*) (void*, const char*, int)> (dlsym (x11, "XInternAtom"));
    auto sync = reinterpret_cast<int (*) (void*, int)> (dlsym (x11, "XSync"));
    static auto close = reinterpret_cast<int (*) (void*)> (dlsym (x11, "XCloseDisplay"));
    static void* display = nullptr;
    setHandler = reinterpret_cast<Handler (*) (Handler)> (dlsym (x11, "XSetErrorHandler"));
    if (open == nullptr || intern == nullptr || sync == nullptr || close == nullptr || setHandler == nullptr
        || (display = open (nullptr)) == nullptr)
        return;
    // Closed at exit, before the leak check runs.
    std::atexit ([] { close (display); });
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        intern (display, name, 0);
    sync (display, 0);

    // The process is the host: its handler is in place before any of the
    // code under test connects, as a host's is before it loads a plug-in.
    setHandler (abortingHandler);
}

TestDisplay::ForgivingXErrors::ForgivingXErrors (const char* reason)
{
    if (setHandler == nullptr)
        return;
    forgivingReason = reason;
    previous = reinterpret_cast<void*> (setHandler (forgivingHandler));
}

TestDisplay::ForgivingXErrors::~ForgivingXErrors()
{
    if (previous == nullptr)
        return;
    // Only a handler still ours is taken out: one installed on top of it
    // meanwhile stays (and keeps forwarding to ours, which stays valid).
    const auto current = setHandler (reinterpret_cast<Handler> (previous));
    if (current != forgivingHandler)
        setHandler (current);
}

TestDisplay::ComponentsWithoutEditor::ComponentsWithoutEditor (const char* reason)
{
    componentsWithoutEditor = reason;
}
