// The rules that keep this library's X errors from the host's handler, tried
// on a handler chain of plain functions: no display needed. Then the shield
// that applies them, on a real connection.
#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool) would replace its names.
#include "editor/XErrorFilter.h"
#include "editor/XErrorShield.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// Xlib's one process-wide handler, as XSetErrorHandler keeps it.
XErrorHandler current = nullptr;

XErrorHandler setHandler (XErrorHandler handler)
{
    const auto old = current;
    current = handler;
    return old;
}

Display* display (int n) { return reinterpret_cast<Display*> (static_cast<std::uintptr_t> (0x1000 * n)); }

const auto hostDisplay = display (1);
const auto juceDisplay = display (2);
const auto ownDisplay = display (3);

// The host's handler: what reached it.
std::vector<Display*> hostSaw;
int hostHandler (Display* d, XErrorEvent*)
{
    hostSaw.push_back (d);
    return 0;
}

// Two copies of the library in one process (two plug-ins), each with its filter.
XErrorFilter* filterA = nullptr;
XErrorFilter* filterB = nullptr;
int handlerA (Display* d, XErrorEvent* e) { return filterA->handle (d, e); }
int handlerB (Display* d, XErrorEvent* e) { return filterB->handle (d, e); }

// A handler of someone else installed later, which hands every error to the
// one it found (as a chaining handler does).
XErrorHandler belowLater = nullptr;
int laterSaw = 0;
int laterHandler (Display* d, XErrorEvent* e)
{
    ++laterSaw;
    return belowLater (d, e);
}

// Raises an error as Xlib does: through whatever handler is current.
void raise (Display* d)
{
    XErrorEvent event {};
    event.display = d;
    current (d, &event);
}

class XErrorFilterChain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        current = hostHandler;
        hostSaw.clear();
        laterSaw = 0;
        a = std::make_unique<XErrorFilter> (handlerA, setHandler);
        b = std::make_unique<XErrorFilter> (handlerB, setHandler);
        filterA = a.get();
        filterB = b.get();
    }

    void installLater()
    {
        belowLater = setHandler (laterHandler);
    }

    std::unique_ptr<XErrorFilter> a, b;
};
} // namespace

TEST_F (XErrorFilterChain, DropsErrorsOnItsConnectionsPassesTheHostsOnAndLeavesWithTheLastUser)
{
    ASSERT_TRUE (a->acquire (juceDisplay));
    ASSERT_TRUE (a->acquire (ownDisplay));
    ASSERT_TRUE (a->acquire (juceDisplay)); // a second editor
    EXPECT_EQ (current, handlerA);

    raise (juceDisplay);
    raise (ownDisplay);
    raise (ownDisplay);
    EXPECT_TRUE (hostSaw.empty());
    raise (hostDisplay);
    EXPECT_EQ (hostSaw, std::vector<Display*> { hostDisplay });
    // Each connection's own count tells its requests' failures.
    EXPECT_EQ (a->errorsDropped (juceDisplay), 1u);
    EXPECT_EQ (a->errorsDropped (ownDisplay), 2u);
    EXPECT_EQ (a->errorsDropped (hostDisplay), 0u);

    EXPECT_FALSE (a->release (juceDisplay));
    EXPECT_FALSE (a->release (ownDisplay));
    EXPECT_EQ (current, handlerA) << "one user of JUCE's connection is left";
    raise (juceDisplay);
    EXPECT_EQ (hostSaw.size(), 1u) << "the connection still used stays covered";
    raise (ownDisplay);
    EXPECT_EQ (hostSaw.size(), 2u) << "a connection given up is no longer told apart";
    ASSERT_TRUE (a->acquire (ownDisplay));
    EXPECT_EQ (a->errorsDropped (ownDisplay), 0u) << "a new user starts counting afresh";
    EXPECT_FALSE (a->release (ownDisplay));

    EXPECT_FALSE (a->release (juceDisplay));
    EXPECT_EQ (current, hostHandler);
    EXPECT_FALSE (a->isInChain());

    // A handler that copied ours while it was current still reaches the host.
    handlerA (juceDisplay, nullptr);
    EXPECT_EQ (hostSaw.size(), 3u);
}

TEST_F (XErrorFilterChain, AHandlerPushedAndPoppedMeanwhileLeavesTheHostsHandlerCurrent)
{
    a->acquire (juceDisplay);
    installLater();
    raise (juceDisplay);
    EXPECT_EQ (laterSaw, 1);
    EXPECT_TRUE (hostSaw.empty());
    setHandler (belowLater); // popped

    EXPECT_FALSE (a->release (juceDisplay));
    EXPECT_EQ (current, hostHandler);

    // A handler pushed earlier is popped only now, putting ours back although
    // it had left: the next user takes it out again.
    setHandler (handlerA);
    a->acquire (juceDisplay);
    EXPECT_FALSE (a->release (juceDisplay));
    EXPECT_EQ (current, hostHandler);
}

TEST_F (XErrorFilterChain, UnderALaterHandlerItStaysInTheChainAndComesBackOnTopWithoutLooping)
{
    a->acquire (juceDisplay);
    installLater();

    EXPECT_TRUE (a->release (juceDisplay)) << "the later handler may still call ours: the code must stay loaded";
    EXPECT_EQ (current, laterHandler);
    EXPECT_TRUE (a->isInChain());
    raise (juceDisplay);
    EXPECT_EQ (hostSaw, std::vector<Display*> { juceDisplay }) << "with no user, every error goes on";

    // Used again: on top once more; an error that comes back through the
    // later handler goes on down once, not round for ever.
    a->acquire (juceDisplay);
    EXPECT_EQ (current, handlerA);
    laterSaw = 0;
    raise (juceDisplay);
    EXPECT_EQ (laterSaw, 0);
    raise (hostDisplay);
    EXPECT_EQ (laterSaw, 1);
    EXPECT_EQ (hostSaw, (std::vector<Display*> { juceDisplay, hostDisplay }));

    EXPECT_TRUE (a->release (juceDisplay));
    EXPECT_EQ (current, laterHandler);
}

TEST_F (XErrorFilterChain, TwoCopiesOfTheLibraryEachDropTheirOwnAndTheFirstToGoStays)
{
    a->acquire (juceDisplay);
    b->acquire (ownDisplay);
    raise (juceDisplay);
    raise (ownDisplay);
    raise (hostDisplay);
    EXPECT_EQ (hostSaw, std::vector<Display*> { hostDisplay });

    EXPECT_TRUE (a->release (juceDisplay)) << "b is on top of a";
    EXPECT_FALSE (b->release (ownDisplay));
    EXPECT_EQ (current, handlerA);
    raise (juceDisplay);
    EXPECT_EQ (hostSaw.size(), 2u);
}

TEST_F (XErrorFilterChain, MoreConnectionsThanItCanTellApartAreNotCovered)
{
    int accepted = 0;
    for (int n = 10; n < 30; ++n)
        accepted += a->acquire (display (n)) ? 1 : 0;
    EXPECT_GT (accepted, 2);
    EXPECT_LT (accepted, 20);
    raise (display (29));
    EXPECT_EQ (hostSaw.size(), 1u);
    for (int n = 10; n < 30; ++n)
        a->release (display (n));
    EXPECT_EQ (current, hostHandler);
}

TEST_F (XErrorFilterChain, UsersOnManyThreadsWhileErrorsArriveLeaveTheHostsHandlerCurrent)
{
    a->acquire (ownDisplay); // keeps the handler current while the threads come and go
    std::atomic<bool> stop { false };
    std::atomic<int> ownReachedHost { 0 };
    std::thread errors ([&] {
        XErrorEvent event {};
        while (! stop)
            ownReachedHost += a->handle (ownDisplay, &event) != 0 || ! hostSaw.empty() ? 1 : 0;
    });
    std::vector<std::thread> users;
    for (int t = 0; t < 4; ++t)
        users.emplace_back ([&, t] {
            for (int i = 0; i < 2000; ++i)
            {
                a->acquire (display (10 + t));
                a->release (display (10 + t));
            }
        });
    for (auto& u : users)
        u.join();
    stop = true;
    errors.join();

    EXPECT_EQ (ownReachedHost, 0);
    EXPECT_FALSE (a->release (ownDisplay));
    EXPECT_EQ (current, hostHandler);
}

// Xlib reads the error of a request only when it next reads from the server,
// which may be long after the request went out. The errors of requests made
// under a cover are the library's, whenever they are read: the cover's end
// reads them, before the host's handler is the current one again.
//
// The failing request is sent while another connection holds the server
// grabbed, so the server answers it only after the grab: the flush that sends
// it (Xlib's flush also reads what has come in) cannot have read its error,
// and nothing reads this connection again until the cover ends. Whether the
// error is then dropped depends on the cover's end alone, not on timing.
TEST (XErrorShieldCover, ErrorsOfRequestsSentUnderTheCoverNeverReachTheHostAfterIt)
{
    Display* d = XOpenDisplay (nullptr);
    Display* grabber = d != nullptr ? XOpenDisplay (nullptr) : nullptr;
    if (grabber == nullptr)
    {
        if (d != nullptr)
            XCloseDisplay (d);
        ASSERT_EQ (std::getenv ("CI"), nullptr) << "no display";
        GTEST_SKIP() << "no display";
    }
    static std::atomic<int> hostSaw { 0 };
    hostSaw = 0;
    const auto previous = XSetErrorHandler ([] (Display*, XErrorEvent*) { ++hostSaw; return 0; });

    const auto gone = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow (d, gone);
    XSync (d, False);
    {
        const XErrorShield::Cover cover (d);
        XGrabServer (grabber);
        XSync (grabber, False);
        XMapWindow (d, gone); // fails: the window is gone
        XFlush (d);           // sent, and held by the server until the grab ends
        XUngrabServer (grabber);
        XSync (grabber, False);
    }
    XSync (d, False);
    EXPECT_EQ (hostSaw.load(), 0) << "an error of a request made under the cover reached the host's handler";

    // With no cover, the errors are the host's again.
    const int before = hostSaw;
    XMapWindow (d, gone);
    XSync (d, False);
    EXPECT_EQ (hostSaw.load(), before + 1);

    XSetErrorHandler (previous);
    XCloseDisplay (grabber);
    XCloseDisplay (d);
}

namespace
{
std::atomic<int> hostGot { 0 };
int countingHostHandler (Display*, XErrorEvent*)
{
    ++hostGot;
    return 0;
}

// A handler another part of the host (a toolkit) installs later, which hands
// every error down to the one it found.
XErrorHandler foundBelow = nullptr;
int laterChainingHandler (Display* d, XErrorEvent* e)
{
    return foundBelow != nullptr ? foundBelow (d, e) : 0;
}

bool isMapped (const char* path)
{
    void* library = dlopen (path, RTLD_NOW | RTLD_NOLOAD);
    if (library != nullptr)
        dlclose (library);
    return library != nullptr;
}
} // namespace

// The shield's last cover ends while a handler installed after its own is
// current: its handler stays in the chain, and the later one will call it for
// the next error. The host then unloads the library: its code must stay.
TEST (XErrorShieldCover, AHandlerLeftUnderALaterOneKeepsItsCodeLoadedAfterTheHostUnloadsIt)
{
    Display* d = XOpenDisplay (nullptr);
    if (d == nullptr)
    {
        ASSERT_EQ (std::getenv ("CI"), nullptr) << "no display";
        GTEST_SKIP() << "no display";
    }
    ASSERT_FALSE (isMapped (SORVANE_XERROR_SHIELD_MODULE)) << "loaded before: its unloading would prove nothing";
    void* module = dlopen (SORVANE_XERROR_SHIELD_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << dlerror();
    const auto cover = reinterpret_cast<void* (*) (void*)> (dlsym (module, "shieldModuleCover"));
    const auto uncover = reinterpret_cast<void (*) (void*)> (dlsym (module, "shieldModuleUncover"));
    ASSERT_TRUE (cover != nullptr && uncover != nullptr);

    hostGot = 0;
    const auto previous = XSetErrorHandler (countingHostHandler);
    void* covered = cover (d);
    foundBelow = XSetErrorHandler (laterChainingHandler);
    EXPECT_NE (foundBelow, countingHostHandler) << "the cover put the module's handler in the chain";
    uncover (covered);
    dlclose (module);

    const bool mapped = isMapped (SORVANE_XERROR_SHIELD_MODULE);
    EXPECT_TRUE (mapped) << "the module's handler is in the chain under the host's, and its code is gone";
    if (mapped)
    {
        // Through the later handler and the module's, on to the host's.
        const auto gone = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, 10, 10, 0, 0, 0);
        XDestroyWindow (d, gone);
        XMapWindow (d, gone);
        XSync (d, False);
        EXPECT_EQ (hostGot.load(), 1);
    }
    XSetErrorHandler (previous);
    XCloseDisplay (d);
}
