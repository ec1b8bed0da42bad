#include "editor/NativeWindow.h"
#include "editor/XErrorShield.h"

// Types and constants only: libX11 is loaded at run time, as JUCE loads it,
// so the plug-in links no X library.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <dlfcn.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>
#include <type_traits>
#include <utility>
#include <vector>

// Xlib's event type macros would replace juce::KeyPress below.
#undef KeyPress
#undef KeyRelease

namespace
{
constexpr int xKeyPressEvent = 2;
constexpr int xKeyReleaseEvent = 3;

// One X connection of the product's own, shared by every editor of the
// process and closed with the last user (juce::SharedResourcePointer). Window
// ids are the server's, so this connection sees JUCE's windows and the host's.
struct Connection
{
    Connection()
    {
        library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        const auto load = [this] (auto& function, const char* name)
        { function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (dlsym (library, name)); };
        load (openDisplay, "XOpenDisplay");
        load (closeDisplay, "XCloseDisplay");
        load (queryTree, "XQueryTree");
        load (xFree, "XFree");
        load (translateCoordinates, "XTranslateCoordinates");
        load (internAtom, "XInternAtom");
        load (changeProperty, "XChangeProperty");
        load (deleteProperty, "XDeleteProperty");
        load (sync, "XSync");
        load (getInputFocus, "XGetInputFocus");
        load (setInputFocus, "XSetInputFocus");
        load (getWindowAttributes, "XGetWindowAttributes");
        load (keysymToKeycode, "XKeysymToKeycode");
        load (sendEvent, "XSendEvent");
        load (defaultRootWindow, "XDefaultRootWindow");
        load (selectInput, "XSelectInput");
        load (pending, "XPending");
        load (nextEvent, "XNextEvent");
        load (getWindowProperty, "XGetWindowProperty");
        load (connectionNumber, "XConnectionNumber");
        load (eventsQueued, "XEventsQueued");
        load (queryPointer, "XQueryPointer");
        load (nextRequest, "XNextRequest");
        load (raiseWindow, "XRaiseWindow");
        const bool complete = openDisplay && closeDisplay && queryTree && xFree && translateCoordinates && internAtom
                              && changeProperty && deleteProperty && sync && getInputFocus && setInputFocus
                              && getWindowAttributes && getWindowProperty && keysymToKeycode
                              && sendEvent && defaultRootWindow;
        if (complete)
            display = openDisplay (nullptr);
        // The windows asked about belong to other clients too and may vanish
        // between two requests: no error of ours, nor of JUCE's, may reach the host.
        if (display != nullptr)
        {
            shield = std::make_unique<XErrorShield::Cover> (display);
            XErrorShield::coverJuceDisplay();
        }
        current = this;
        canWatch = display != nullptr && selectInput && pending && nextEvent && getWindowProperty
                   && connectionNumber && eventsQueued;
    }

    ~Connection()
    {
        current = nullptr;
        if (listening)
            juce::LinuxEventLoop::unregisterFdCallback (connectionNumber (display));
        shield.reset();
        if (display != nullptr)
            closeDisplay (display);
        if (library != nullptr)
            dlclose (library);
    }

    // What this process decided for one window.
    struct WindowState
    {
        NativeWindow::Policy::Needs needs;
        ::Window previousFocus = 0; // who had the keyboard before this window took it
    };

    void* library = nullptr;
    ::Display* display = nullptr;
    std::unique_ptr<XErrorShield::Cover> shield;
    std::map<::Window, WindowState> windows;

    ::Display* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (::Display*) = nullptr;
    int (*queryTree) (::Display*, ::Window, ::Window*, ::Window*, ::Window**, unsigned int*) = nullptr;
    int (*xFree) (void*) = nullptr;
    int (*translateCoordinates) (::Display*, ::Window, ::Window, int, int, int*, int*, ::Window*) = nullptr;
    Atom (*internAtom) (::Display*, const char*, int) = nullptr;
    int (*changeProperty) (::Display*, ::Window, Atom, Atom, int, int, const unsigned char*, int) = nullptr;
    int (*deleteProperty) (::Display*, ::Window, Atom) = nullptr;
    int (*sync) (::Display*, int) = nullptr;
    int (*getInputFocus) (::Display*, ::Window*, int*) = nullptr;
    int (*setInputFocus) (::Display*, ::Window, int, Time) = nullptr;
    int (*getWindowAttributes) (::Display*, ::Window, XWindowAttributes*) = nullptr;
    KeyCode (*keysymToKeycode) (::Display*, KeySym) = nullptr;
    int (*sendEvent) (::Display*, ::Window, int, long, XEvent*) = nullptr;
    ::Window (*defaultRootWindow) (::Display*) = nullptr;
    int (*selectInput) (::Display*, ::Window, long) = nullptr;
    int (*pending) (::Display*) = nullptr;
    int (*nextEvent) (::Display*, XEvent*) = nullptr;
    int (*getWindowProperty) (::Display*, ::Window, Atom, long, long, int, Atom, Atom*, int*, unsigned long*,
                              unsigned long*, unsigned char**) = nullptr;
    int (*connectionNumber) (::Display*) = nullptr;
    int (*eventsQueued) (::Display*, int) = nullptr;
    int (*queryPointer) (::Display*, ::Window, ::Window*, ::Window*, int*, int*, int*, int*, unsigned int*) = nullptr;
    unsigned long (*nextRequest) (::Display*) = nullptr;
    int (*raiseWindow) (::Display*, ::Window) = nullptr;
    bool canWatch = false;

    //==========================================================================
    // Watching the windows around an editor's window.

    // Tells whether a request of this connection made while it lives failed.
    // The windows asked about belong to other clients and may be gone; the
    // errors themselves never reach the host (the connection's cover drops
    // them), and the process's error handler is left as it is.
    class ErrorTrap
    {
    public:
        explicit ErrorTrap (const Connection& c) : x (c)
        {
            x.sync (x.display, False); // earlier requests' errors are not this trap's
            before = errorsSoFar();
        }
        // The requests go out now, and any error of theirs comes back while
        // the windows they concern are still in the caller's hands.
        ~ErrorTrap() { x.sync (x.display, False); }
        // Whether a request made so far failed.
        bool failed() const
        {
            x.sync (x.display, False);
            return errorsSoFar() != before;
        }

    private:
        unsigned long errorsSoFar() const { return x.shield != nullptr ? x.shield->errorsDropped() : 0; }

        const Connection& x;
        unsigned long before = 0;
    };

    // w and the windows around it up to (not including) the root, innermost
    // first; those found before one vanished when one does. Call inside an
    // ErrorTrap.
    std::vector<::Window> chainOf (::Window w) const
    {
        std::vector<::Window> chain;
        ::Window root = 0;
        while (w != 0 && chain.size() < 64)
        {
            chain.push_back (w);
            const auto parent = parentOf (w, root);
            if (parent == 0)
                break; // gone meanwhile: what was found until then is still worth watching
            if (parent == root)
                break;
            w = parent;
        }
        return chain;
    }

    // The innermost window that holds the pointer, or 0 (the pointer on
    // another screen). Call inside an ErrorTrap.
    ::Window windowUnderPointer() const
    {
        const auto root = defaultRootWindow (display);
        ::Window under = 0;
        for (::Window w = root; w != 0 && w != under;)
        {
            ::Window pointerRoot = 0, child = 0;
            int rootX = 0, rootY = 0, x = 0, y = 0;
            unsigned int mask = 0;
            if (! queryPointer (display, w, &pointerRoot, &child, &rootX, &rootY, &x, &y, &mask))
                return 0;
            under = w;
            w = child;
        }
        return under != root ? under : 0;
    }

    // A 32-bit property of w, or empty.
    std::vector<long> property (::Window w, const char* name, Atom type) const
    {
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        std::vector<long> values;
        const auto atom = internAtom (display, name, False);
        if (getWindowProperty (display, w, atom, 0, 64, False, type == 0 ? atom : type, &actualType, &format, &count,
                               &left, &data)
                == Success
            && data != nullptr && format == 32)
            values.assign (reinterpret_cast<const long*> (data), reinterpret_cast<const long*> (data) + count);
        if (data != nullptr)
            xFree (data);
        return values;
    }

    // Mapped with all around it, and its managed window not minimised.
    bool canBeSeen (::Window w) const
    {
        ErrorTrap trap (*this);
        if (! isViewable (w))
            return false;
        const auto chain = chainOf (w);
        if (chain.empty() || trap.failed())
            return false;
        // The window manager's state sits on the client window it manages
        // (a host's window), which need not be the outermost one (its frame).
        const auto hidden = internAtom (display, "_NET_WM_STATE_HIDDEN", False);
        for (const auto window : chain)
        {
            if (const auto state = property (window, "WM_STATE", 0); ! state.empty() && state[0] == IconicState)
                return false;
            for (const auto atom : property (window, "_NET_WM_STATE", XA_ATOM))
                if (static_cast<Atom> (atom) == hidden)
                    return false;
        }
        return ! trap.failed();
    }

    // Which windows each watch hears about, and how many watches hear each.
    std::map<const NativeWindow::Watch*, std::vector<::Window>> watches;
    std::map<::Window, int> selected;
    bool listening = false;

    struct Drain : juce::AsyncUpdater
    {
        explicit Drain (Connection& c) : x (c) {}
        void handleAsyncUpdate() override { dispatchEventsOf (&x); }
        Connection& x;
    } drain { *this };

    void watch (const NativeWindow::Watch* w, ::Window window)
    {
        if (! canWatch)
            return;
        if (! listening)
        {
            listening = true;
            juce::LinuxEventLoop::registerFdCallback (connectionNumber (display), [this] (int) { dispatchEventsOf (this); });
        }

        std::vector<::Window> chain;
        {
            ErrorTrap trap (*this);
            chain = window != 0 ? chainOf (window) : std::vector<::Window>();
            auto& old = watches[w];
            for (const auto c : chain)
                if (std::find (old.begin(), old.end(), c) == old.end() && selected[c]++ == 0)
                    selectInput (display, c, StructureNotifyMask | PropertyChangeMask);
            for (const auto c : old)
                if (std::find (chain.begin(), chain.end(), c) == chain.end())
                    release (c);
            old = chain;
        }
        afterRequests();
    }

    void unwatch (const NativeWindow::Watch* w)
    {
        const auto it = watches.find (w);
        if (it == watches.end())
            return;
        {
            ErrorTrap trap (*this);
            for (const auto c : it->second)
                release (c);
        }
        watches.erase (it);
        afterRequests();
    }

    void release (::Window c)
    {
        if (--selected[c] == 0)
        {
            selected.erase (c);
            selectInput (display, c, NoEventMask);
        }
    }

    // Requests with replies read events into Xlib's queue, where the
    // connection's descriptor no longer tells of them.
    void afterRequests()
    {
        if (listening && eventsQueued (display, QueuedAlready) > 0)
            drain.triggerAsyncUpdate();
    }

    // The one connection of the process, while it lives.
    static inline Connection* current = nullptr;

    // Also for a call queued before the connection went; the connection lives
    // on while it dispatches, even if the last watch goes meanwhile.
    static void dispatchEventsOf (Connection* x)
    {
        if (x == nullptr || x != current)
            return;
        juce::SharedResourcePointer<Connection> keep;
        keep->dispatchEvents();
    }

    void dispatchEvents()
    {
        std::set<const NativeWindow::Watch*> heard;
        while (pending (display) > 0)
        {
            XEvent event {};
            nextEvent (display, &event);
            for (const auto& [w, chain] : watches)
                if (std::find (chain.begin(), chain.end(), event.xany.window) != chain.end())
                    heard.insert (w);
        }
        // A watch may end another (or itself) while it is told.
        for (const auto* w : heard)
            if (watches.count (w) > 0)
                w->notify();
        afterRequests();
    }

    ::Window parentOf (::Window w, ::Window& root) const
    {
        ::Window parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (queryTree (display, w, &root, &parent, &children, &count) == 0)
            return 0;
        if (children != nullptr)
            xFree (children);
        return parent;
    }

    bool isEmbedded (::Window w) const
    {
        ::Window root = 0;
        const auto parent = parentOf (w, root);
        return parent != 0 && parent != root;
    }

    // The windows that contain w, innermost first, each with its WM_STATE
    // mark. Call inside an ErrorTrap.
    std::vector<NativeWindow::Policy::Ancestor> ancestorsOf (::Window w) const
    {
        std::vector<NativeWindow::Policy::Ancestor> ancestors;
        const auto chain = chainOf (w);
        for (size_t i = 1; i < chain.size(); ++i)
            ancestors.push_back ({ chain[i], ! property (chain[i], "WM_STATE", 0).empty() });
        return ancestors;
    }

    ::Window focused() const
    {
        ::Window w = 0;
        int revert = 0;
        getInputFocus (display, &w, &revert);
        return w;
    }

    bool isViewable (::Window w) const
    {
        XWindowAttributes attributes {};
        return w != 0 && getWindowAttributes (display, w, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    // JUCE stamps its focus requests with the window's _NET_WM_USER_TIME (the
    // current time when there is none). The server ignores a request stamped
    // earlier than the last focus change: a user time of 1 makes them void.
    static_assert (JUCE_VERSION == 0x70005, "JUCE update: re-check that the X11 peer asks for the focus on every button press, stamped with the window's _NET_WM_USER_TIME");
    void applyFocusPolicy (::Window w, const WindowState& state)
    {
        const auto userTime = internAtom (display, "_NET_WM_USER_TIME", False);
        if (NativeWindow::Policy::takesFocus (state.needs))
            deleteProperty (display, w, userTime);
        else
        {
            const long longAgo = 1;
            changeProperty (display, w, userTime, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*> (&longAgo), 1);
        }
        sync (display, False);
    }

    // The window that had the keyboard before w took it, while it can take
    // keys again; else 0. Call inside an ErrorTrap.
    ::Window previousFocusOf (::Window w) const
    {
        const auto it = windows.find (w);
        if (it != windows.end() && it->second.previousFocus != 0 && isViewable (it->second.previousFocus))
            return it->second.previousFocus;
        return 0;
    }

    // Where keys the editor does not use belong. Call inside an ErrorTrap.
    ::Window keyTargetFor (::Window w) const
    {
        const auto previous = previousFocusOf (w);
        return NativeWindow::Policy::keyTarget (ancestorsOf (w), previous != 0 ? chainOf (previous)
                                                                              : std::vector<::Window>());
    }

    // Something of w's starts needing the keys: w takes the keyboard's focus
    // requests, remembering who has the keyboard now.
    void claimKeyboard (::Window w)
    {
        auto& state = windows[w];
        if (state.needs.claims++ == 0)
        {
            const auto had = focused();
            if (had != w && had != PointerRoot && had != None)
                state.previousFocus = had;
            applyFocusPolicy (w, state);
        }
        afterRequests();
    }

    // A claim of w's ends; when it was the last one the keyboard goes back to
    // the window that had it (else to the host's own window).
    void releaseKeyboard (::Window w)
    {
        auto& state = windows[w];
        if (state.needs.claims == 0 || --state.needs.claims > 0)
            return;
        applyFocusPolicy (w, state);

        if (NativeWindow::Policy::givesKeyboardBack (state.needs, focused() == w))
        {
            ErrorTrap trap (*this);
            auto back = previousFocusOf (w);
            if (back == 0)
                back = NativeWindow::Policy::hostClientWindow (ancestorsOf (w));
            if (back != 0 && back != w && isViewable (back))
                setInputFocus (display, back, RevertToParent, CurrentTime);
        }
        afterRequests();
    }

    JUCE_DECLARE_NON_COPYABLE (Connection)
};

// The shared connection for one call: whatever the call's requests read of
// the server's events waits in Xlib's queue, where the connection's descriptor
// no longer tells of it, so it is handed on once the call is done.
struct SharedConnection : juce::SharedResourcePointer<Connection>
{
    ~SharedConnection()
    {
        if (get().display != nullptr && get().canWatch)
            get().afterRequests();
    }
};

// The X window of a peer, or 0.
::Window windowOf (const juce::ComponentPeer* peer)
{
    return peer != nullptr ? static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle()))
                           : 0;
}

// The X window of c's peer, or 0.
::Window windowOf (const juce::Component& c) { return windowOf (c.getPeer()); }

// Whether w is a window of this process's JUCE (one of its peers).
bool isJuceWindow (::Window w)
{
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (windowOf (juce::ComponentPeer::getPeer (i)) == w)
            return true;
    return false;
}

// The connection when c's window is embedded in another window, else null.
Connection* embeddedWindow (juce::SharedResourcePointer<Connection>& x, const juce::Component& c, ::Window& w)
{
    w = windowOf (c);
    if (w == 0 || x->display == nullptr || ! x->isEmbedded (w))
        return nullptr;
    return &x.get();
}

// The X key symbol of a JUCE key code: the printable characters are their
// own symbols (lower case, as the keyboard sends them); the rest by table.
KeySym keySymOf (int code)
{
    static const std::pair<int, KeySym> specials[] = {
        { juce::KeyPress::spaceKey, XK_space },    { juce::KeyPress::returnKey, XK_Return },
        { juce::KeyPress::escapeKey, XK_Escape },  { juce::KeyPress::backspaceKey, XK_BackSpace },
        { juce::KeyPress::deleteKey, XK_Delete },  { juce::KeyPress::tabKey, XK_Tab },
        { juce::KeyPress::leftKey, XK_Left },      { juce::KeyPress::rightKey, XK_Right },
        { juce::KeyPress::upKey, XK_Up },          { juce::KeyPress::downKey, XK_Down },
        { juce::KeyPress::homeKey, XK_Home },      { juce::KeyPress::endKey, XK_End },
        { juce::KeyPress::pageUpKey, XK_Page_Up }, { juce::KeyPress::pageDownKey, XK_Page_Down },
        { juce::KeyPress::insertKey, XK_Insert },  { juce::KeyPress::F1Key, XK_F1 },
        { juce::KeyPress::F2Key, XK_F2 },          { juce::KeyPress::F3Key, XK_F3 },
        { juce::KeyPress::F4Key, XK_F4 },          { juce::KeyPress::F5Key, XK_F5 },
        { juce::KeyPress::F6Key, XK_F6 },          { juce::KeyPress::F7Key, XK_F7 },
        { juce::KeyPress::F8Key, XK_F8 },          { juce::KeyPress::F9Key, XK_F9 },
        { juce::KeyPress::F10Key, XK_F10 },        { juce::KeyPress::F11Key, XK_F11 },
        { juce::KeyPress::F12Key, XK_F12 },
    };
    for (const auto& [juceCode, sym] : specials)
        if (code == juceCode)
            return sym;
    if (code > 0x20 && code < 0x7f)
        return static_cast<KeySym> (juce::CharacterFunctions::toLowerCase (static_cast<juce::juce_wchar> (code)));
    return NoSymbol;
}
} // namespace

namespace
{
// The editors of this process, each with its User (message thread only).
std::vector<const juce::Component*>& editors()
{
    static std::vector<const juce::Component*> all;
    return all;
}

void followPointer (const juce::Component& c);

struct PointerFollower : juce::MouseListener
{
    void mouseEnter (const juce::MouseEvent& e) override { followPointer (*e.eventComponent); }
};
} // namespace

NativeWindow::User::User (juce::Component& editorToFollow)
    : connection (std::make_shared<juce::SharedResourcePointer<Connection>>()),
      editor (editorToFollow),
      pointerFollower (std::make_unique<PointerFollower>())
{
    editors().push_back (&editor);
    editor.addMouseListener (pointerFollower.get(), true);
}

NativeWindow::User::~User()
{
    editor.removeMouseListener (pointerFollower.get());
    auto& all = editors();
    all.erase (std::remove (all.begin(), all.end(), &editor), all.end());
}

unsigned long NativeWindow::requestsSent()
{
    const auto* x = Connection::current;
    return x != nullptr && x->display != nullptr && x->nextRequest != nullptr ? x->nextRequest (x->display) - 1 : 0;
}

juce::Point<int> NativeWindow::screenPositionOf (const juce::Component& c)
{
    const auto fallback = c.getScreenPosition();
    SharedConnection shared;
    ::Window w = 0;
    auto* x = embeddedWindow (shared, c, w);
    auto* top = c.getTopLevelComponent();
    if (x == nullptr || top == nullptr)
        return fallback; // JUCE follows a window of its own itself

    int rootX = 0, rootY = 0;
    ::Window child = 0;
    if (! x->translateCoordinates (x->display, w, x->defaultRootWindow (x->display), 0, 0, &rootX, &rootY, &child))
        return fallback;

    // An embedded peer's logical pixels are its physical ones over its scale.
    const auto scale = c.getPeer()->getPlatformScaleFactor();
    const juce::Point<int> origin (juce::roundToInt (rootX / scale), juce::roundToInt (rootY / scale));
    return origin + top->getLocalPoint (&c, juce::Point<int>());
}

juce::Rectangle<int> NativeWindow::screenBoundsOf (const juce::Component& c)
{
    const auto jucesBounds = c.getScreenBounds();
    auto* top = c.getTopLevelComponent();
    if (top == nullptr)
        return jucesBounds;
    // The error of JUCE's idea of the window's place, applied to c's bounds
    // (which already carry any transform between c and its window).
    return jucesBounds + (screenPositionOf (*top) - top->getScreenPosition());
}

// An editor's window that JUCE takes for being covered by another editor's,
// because that one was brought forward last, goes in front of it in JUCE's
// list when the server has the pointer in it: the peer's "brought to front" is
// what JUCE itself does when a click brings a window forward, and it asks
// nothing of the server or the window manager.
static_assert (JUCE_VERSION == 0x70005,
               "JUCE update: re-check that the X11 peer places every embedded window at one parent position shared by "
               "all of them, that it finds the window under the pointer by the desktop's order of its components, and "
               "that ComponentPeer::handleBroughtToFront only moves its component forward in that order");

namespace
{
int desktopIndexOf (const juce::Component* component)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (desktop.getComponent (i) == component)
            return i;
    return -1;
}

// The windows (their top-level components) of the editors that lie behind
// top in JUCE's order. Asks nothing of the server.
std::vector<const juce::Component*> editorWindowsBehind (const juce::Component& top)
{
    std::vector<const juce::Component*> behind;
    const auto topIndex = desktopIndexOf (&top);
    for (const auto* editor : editors())
    {
        const auto* window = editor->getTopLevelComponent();
        if (window != &top && window->isOnDesktop() && desktopIndexOf (window) < topIndex
            && std::find (behind.begin(), behind.end(), window) == behind.end())
            behind.push_back (window);
    }
    return behind;
}

void followPointer (const juce::Component& c)
{
    // JUCE can give another editor's pointer to c's editor only while that
    // editor's window lies behind c's: with one editor open, nothing is asked.
    auto* top = c.getTopLevelComponent();
    if (top == nullptr || ! top->isOnDesktop())
        return;
    const auto behind = editorWindowsBehind (*top);
    if (behind.empty())
        return;

    SharedConnection shared;
    ::Window w = 0;
    auto* x = embeddedWindow (shared, *top, w);
    if (x == nullptr || x->queryPointer == nullptr)
        return;

    std::vector<::Window> chain;
    {
        Connection::ErrorTrap trap (*x);
        if (const auto under = x->windowUnderPointer())
            chain = x->chainOf (under);
        if (trap.failed())
            return; // a window vanished on the way: the next entry asks again
    }

    // The editor window behind c's that holds the pointer, if any.
    for (const auto window : chain)
        for (const auto* other : behind)
            if (auto* peer = other->getPeer(); peer != nullptr && windowOf (peer) == window)
            {
                peer->handleBroughtToFront();
                return;
            }
}
} // namespace

bool NativeWindow::isEmbedded (const juce::Component& c)
{
    SharedConnection shared;
    ::Window w = 0;
    return embeddedWindow (shared, c, w) != nullptr;
}

static_assert (JUCE_VERSION == 0x70005,
               "JUCE update: re-check that the X11 peer's toFront asks the window manager to activate the window as a "
               "pager would, at the current time, whatever its argument, and that handleBroughtToFront only moves "
               "the component forward in the desktop's order");

void NativeWindow::raise (juce::Component& c)
{
    auto* peer = c.getPeer();
    if (peer == nullptr)
        return;
    SharedConnection shared;
    if (shared->display == nullptr || shared->raiseWindow == nullptr)
    {
        c.toFront (false);
        return;
    }
    {
        // Sent at once (nothing else flushes this connection soon); the window
        // is ours but may be going, and no error of it reaches the host.
        Connection::ErrorTrap trap (*shared);
        shared->raiseWindow (shared->display, windowOf (peer));
    }
    peer->handleBroughtToFront();
}

void NativeWindow::setClicksTakeFocus (const juce::Component& c, bool take)
{
    SharedConnection shared;
    ::Window w = 0;
    if (auto* x = embeddedWindow (shared, c, w))
    {
        auto& state = x->windows[w];
        state.needs.clicksTakeFocus = take;
        x->applyFocusPolicy (w, state);
    }
}

void NativeWindow::beginTextEditing (juce::Component& field)
{
    SharedConnection shared;
    ::Window w = 0;
    auto* x = embeddedWindow (shared, field, w);
    if (x == nullptr)
        return;

    x->claimKeyboard (w);
    // JUCE's own request, made before the policy allowed it, came to nothing.
    field.grabKeyboardFocus();
}

void NativeWindow::endTextEditing (juce::Component& field)
{
    SharedConnection shared;
    ::Window w = 0;
    auto* x = embeddedWindow (shared, field, w);
    if (x == nullptr)
        return;

    x->releaseKeyboard (w);
}

std::shared_ptr<void> NativeWindow::takeKeyboard (juce::Component& c)
{
    SharedConnection shared;
    ::Window w = 0;
    auto* x = embeddedWindow (shared, c, w);
    auto* peer = c.getPeer();
    if (x == nullptr || peer == nullptr)
        return nullptr;

    x->claimKeyboard (w);
    // The window's own request, now that the policy lets it through: no
    // component of the editor needs the focus, since JUCE hands the keys of a
    // window that an open menu blocks to that menu.
    static_assert (JUCE_VERSION == 0x70005, "JUCE update: re-check that a window's keys go to the menu that blocks it");
    peer->grabFocus();

    // The claim ends with its last holder, on the message thread (where the
    // holders live); a window gone by then (its editor closed before the
    // menu) only leaves its record.
    class Holder
    {
    public:
        explicit Holder (::Window window) : w (window) {}
        ~Holder()
        {
            if (isJuceWindow (w))
                x->releaseKeyboard (w);
            else
                x->windows.erase (w);
        }

    private:
        SharedConnection x;
        const ::Window w;
        JUCE_DECLARE_NON_COPYABLE (Holder)
    };
    return std::make_shared<Holder> (w);
}

bool NativeWindow::forwardKeyToHost (const juce::Component& c, const juce::KeyPress& key)
{
    SharedConnection shared;
    ::Window w = 0;
    auto* x = embeddedWindow (shared, c, w);
    if (x == nullptr)
        return false;

    const auto sym = keySymOf (key.getKeyCode());
    const auto keycode = sym != NoSymbol ? x->keysymToKeycode (x->display, sym) : 0;
    if (keycode == 0)
        return false;

    // The host's windows may go at any moment: the requests about them are
    // trapped, and a key sent to a window gone meanwhile is lost.
    const auto sent = [&]
    {
        Connection::ErrorTrap trap (*x);
        const auto target = x->keyTargetFor (w);
        if (target == 0 || target == w)
            return false;

        // A window of this same JUCE would hand the key straight back to the
        // component that has the focus (this editor's): no host to forward to.
        if (isJuceWindow (target))
            return false;

        XKeyEvent event {};
        event.display = x->display;
        event.window = target;
        event.root = x->defaultRootWindow (x->display);
        event.subwindow = None;
        event.time = CurrentTime;
        event.same_screen = True;
        const auto send = [&] (KeyCode code, bool press)
        {
            event.keycode = code;
            event.type = press ? xKeyPressEvent : xKeyReleaseEvent;
            x->sendEvent (x->display, target, True, press ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*> (&event));
        };

        // The modifiers went to this window, not the host's: a toolkit that
        // tracks them from their own key events (JUCE does) hears them first.
        const auto mods = key.getModifiers();
        const std::pair<bool, std::pair<KeySym, unsigned int>> modifiers[] = {
            { mods.isShiftDown(), { XK_Shift_L, ShiftMask } },
            { mods.isCtrlDown(), { XK_Control_L, ControlMask } },
            { mods.isAltDown(), { XK_Alt_L, Mod1Mask } },
        };
        event.state = 0;
        for (const auto& [down, modifier] : modifiers)
            if (down)
            {
                send (x->keysymToKeycode (x->display, modifier.first), true);
                event.state |= modifier.second;
            }
        send (keycode, true);
        send (keycode, false);
        for (const auto& [down, modifier] : modifiers)
            if (down)
            {
                send (x->keysymToKeycode (x->display, modifier.first), false);
                event.state &= ~modifier.second;
            }
        return true;
    }();
    x->afterRequests();
    return sent;
}

bool NativeWindow::isViewable (const juce::Component& c)
{
    SharedConnection shared;
    const auto w = windowOf (c);
    if (shared->display == nullptr || ! shared->canWatch)
        return c.isShowing();
    return w != 0 && shared->canBeSeen (w);
}

NativeWindow::Watch::Watch (std::function<void()> c)
    : connection (std::make_shared<juce::SharedResourcePointer<Connection>>()),
      changed (std::move (c))
{
}

NativeWindow::Watch::~Watch() { stop(); }

void NativeWindow::Watch::follow (const juce::Component& c)
{
    auto& x = static_cast<juce::SharedResourcePointer<Connection>*> (connection.get())->get();
    x.watch (this, windowOf (c));
}

void NativeWindow::Watch::stop()
{
    auto& x = static_cast<juce::SharedResourcePointer<Connection>*> (connection.get())->get();
    x.unwatch (this);
}

void NativeWindow::Watch::notify() const
{
    // The callback may delete this watch.
    auto call = changed;
    if (call)
        call();
}

//==============================================================================
unsigned long NativeWindow::Policy::hostClientWindow (const std::vector<Ancestor>& ancestors)
{
    for (const auto& a : ancestors)
        if (a.hasWmState)
            return a.window;
    return ancestors.empty() ? 0 : ancestors.back().window;
}

unsigned long NativeWindow::Policy::keyTarget (const std::vector<Ancestor>& editorAncestors,
                                               const std::vector<unsigned long>& previousFocusChain)
{
    const auto client = hostClientWindow (editorAncestors);
    if (client != 0 && std::find (previousFocusChain.begin(), previousFocusChain.end(), client) != previousFocusChain.end())
        return previousFocusChain.front();
    return client;
}

bool NativeWindow::Policy::takesFocus (const Needs& needs) { return needs.clicksTakeFocus || needs.claims > 0; }

bool NativeWindow::Policy::givesKeyboardBack (const Needs& needs, bool windowHasKeyboard)
{
    return needs.claims == 0 && ! needs.clicksTakeFocus && windowHasKeyboard;
}
