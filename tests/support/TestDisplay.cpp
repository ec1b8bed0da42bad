#include "support/TestDisplay.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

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
    if (open == nullptr || intern == nullptr || sync == nullptr || close == nullptr || (display = open (nullptr)) == nullptr)
        return;
    // Closed at exit, before the leak check runs.
    std::atexit ([] { close (display); });
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        intern (display, name, 0);
    sync (display, 0);

    // JUCE installs its forgiving X error handler only in a standalone
    // application; inside a host (and in these tests) Xlib's default handler
    // would end the process on any late error, such as a query about a window
    // that was destroyed a moment before. Hosts install a handler of their own;
    // so do the tests. The error is reported, and a test that depends on the
    // failed request still fails on what it checks.
    using Handler = int (*) (void*, void*);
    auto setHandler = reinterpret_cast<Handler (*) (Handler)> (dlsym (x11, "XSetErrorHandler"));
    if (setHandler != nullptr)
        setHandler ([] (void*, void* event) -> int {
            struct Event // the leading fields of XErrorEvent
            {
                int type;
                void* display;
                unsigned long resourceid, serial;
                unsigned char error_code, request_code, minor_code;
            };
            const auto* e = static_cast<const Event*> (event);
            std::fprintf (stderr, "X error %d (request %d) on resource 0x%lx: ignored\n", e->error_code,
                          e->request_code, e->resourceid);
            return 0;
        });
}
