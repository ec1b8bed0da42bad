#pragma once

// Xlib's types only; no JUCE here, so the rules can be tried without a display.
#include <X11/Xlib.h>

#include <array>
#include <mutex>

// Keeps X errors raised by this library's own requests away from the host.
//
// Xlib has one error handler for the whole process, and a host's (GTK's among
// them) ends the process on any error it did not trap. Windows of other
// clients (a window manager's frame, the host's window, the window that had
// the keyboard) can vanish between two requests of ours, so an error is
// always possible. This filter sits in the handler chain: an error on one of
// this library's X connections is dropped (the request that raised it reports
// failure to its caller as usual); any other error goes on, untouched, to the
// handler that was current before the filter's. It is not our place to judge
// the host's own connections.
//
// Connections are counted: the handler goes in with the first user and comes
// out with the last, if it is still the current one. When a handler installed
// after ours is still current then, ours stays in the chain, letting every
// error through, because that handler may hand errors down to it later: the
// caller must then keep the code loaded (release() says so).
//
// Thread-safe. handle() forwards outside the lock.
class XErrorFilter
{
public:
    using SetHandler = XErrorHandler (*) (XErrorHandler);

    // self: the plain function that calls handle() of this filter; set: how
    // to install a handler and learn the current one (XSetErrorHandler).
    XErrorFilter (XErrorHandler self, SetHandler set) : self (self), set (set) {}

    // Counts a user of `display`; the first user of any display installs the
    // handler. False when this many connections cannot be told apart (no room):
    // the display's errors are then not filtered.
    bool acquire (Display* display);

    // The user goes. The last user of the last display takes the handler out
    // if it is still the current one. True when it is not and the handler
    // must stay in the chain (the code that holds it must stay loaded).
    bool release (Display* display);

    // The handler's decision: 0 for an error of ours, else what the handler
    // below answers.
    int handle (Display* display, XErrorEvent* event);

    // Whether the handler is somewhere in the chain (installed and not taken out).
    bool isInChain() const;

    // How many errors of `display` were dropped since its first user came
    // (0 for a display that has none): a caller syncs, then compares, to
    // learn whether its requests failed.
    unsigned long errorsDropped (Display* display) const;

private:
    struct Entry
    {
        Display* display = nullptr;
        int users = 0;
        unsigned long dropped = 0;
    };

    const XErrorHandler self;
    const SetHandler set;
    mutable std::mutex mutex;
    std::array<Entry, 8> displays {};
    int totalUsers = 0;

    // The handlers below each place ours holds in the chain, oldest first.
    // Usually one; ours is put on top again when it is needed while a later
    // handler that kept it in the chain is current, and a call that comes
    // back through that handler goes on to the next place down.
    std::array<XErrorHandler, 4> below {};
    int places = 0;
};
