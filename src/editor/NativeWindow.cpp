#include "editor/NativeWindow.h"

// Types and constants only: libX11 is loaded at run time, as JUCE loads it,
// so the plug-in links no X library.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <dlfcn.h>

#include <algorithm>
#include <map>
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
        load (getWindowProperty, "XGetWindowProperty");
        load (keysymToKeycode, "XKeysymToKeycode");
        load (sendEvent, "XSendEvent");
        load (defaultRootWindow, "XDefaultRootWindow");
        const bool complete = openDisplay && closeDisplay && queryTree && xFree && translateCoordinates && internAtom
                              && changeProperty && deleteProperty && sync && getInputFocus && setInputFocus
                              && getWindowAttributes && getWindowProperty && keysymToKeycode && sendEvent
                              && defaultRootWindow;
        if (complete)
            display = openDisplay (nullptr);
    }

    ~Connection()
    {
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
    int (*getWindowProperty) (::Display*, ::Window, Atom, long, long, int, Atom, Atom*, int*, unsigned long*,
                              unsigned long*, unsigned char**) = nullptr;
    KeyCode (*keysymToKeycode) (::Display*, KeySym) = nullptr;
    int (*sendEvent) (::Display*, ::Window, int, long, XEvent*) = nullptr;
    ::Window (*defaultRootWindow) (::Display*) = nullptr;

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

    // w and the windows that contain it, innermost first, the root left out;
    // empty when w is gone.
    std::vector<::Window> chainOf (::Window w) const
    {
        std::vector<::Window> chain;
        ::Window root = 0;
        for (auto at = w; at != 0;)
        {
            const auto parent = parentOf (at, root);
            if (parent == 0)
                return at == w ? std::vector<::Window>() : chain;
            chain.push_back (at);
            at = parent == root ? 0 : parent;
        }
        return chain;
    }

    bool hasWmState (::Window w, Atom wmState) const
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const bool read = getWindowProperty (display, w, wmState, 0, 0, False, AnyPropertyType, &type, &format, &items,
                                             &after, &data)
                          == Success;
        if (data != nullptr)
            xFree (data);
        return read && type != None;
    }

    // The windows that contain w, innermost first, each with its WM_STATE mark.
    std::vector<NativeWindow::Policy::Ancestor> ancestorsOf (::Window w) const
    {
        // Without the atom no window carries the property: no need to ask.
        const auto wmState = internAtom (display, "WM_STATE", True);
        std::vector<NativeWindow::Policy::Ancestor> ancestors;
        auto chain = chainOf (w);
        for (size_t i = 1; i < chain.size(); ++i)
            ancestors.push_back ({ chain[i], wmState != None && hasWmState (chain[i], wmState) });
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
    // keys again; else 0.
    ::Window previousFocusOf (::Window w) const
    {
        const auto it = windows.find (w);
        if (it != windows.end() && it->second.previousFocus != 0 && isViewable (it->second.previousFocus))
            return it->second.previousFocus;
        return 0;
    }

    // Where keys the editor does not use belong.
    ::Window keyTargetFor (::Window w) const
    {
        const auto previous = previousFocusOf (w);
        return NativeWindow::Policy::keyTarget (ancestorsOf (w), previous != 0 ? chainOf (previous)
                                                                              : std::vector<::Window>());
    }

    // Something of w's starts needing the keys: w takes the keyboard's focus
    // requests, remembering who has the keyboard now.
    void claim (::Window w)
    {
        auto& state = windows[w];
        if (state.needs.claims++ == 0)
        {
            const auto had = focused();
            if (had != w && had != PointerRoot && had != None)
                state.previousFocus = had;
            applyFocusPolicy (w, state);
        }
    }

    // A claim of w's ends; when it was the last one the keyboard goes back to
    // the window that had it (else to the host's own window).
    void release (::Window w)
    {
        auto& state = windows[w];
        if (state.needs.claims == 0 || --state.needs.claims > 0)
            return;
        applyFocusPolicy (w, state);

        if (NativeWindow::Policy::givesKeyboardBack (state.needs, focused() == w))
        {
            auto back = previousFocusOf (w);
            if (back == 0)
                back = NativeWindow::Policy::hostClientWindow (ancestorsOf (w));
            if (back != 0 && back != w && isViewable (back))
                setInputFocus (display, back, RevertToParent, CurrentTime);
            sync (display, False);
        }
    }

    JUCE_DECLARE_NON_COPYABLE (Connection)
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

NativeWindow::User::User() : connection (std::make_shared<juce::SharedResourcePointer<Connection>>()) {}

NativeWindow::User::~User() = default;

juce::Point<int> NativeWindow::screenPositionOf (const juce::Component& c)
{
    const auto fallback = c.getScreenPosition();
    juce::SharedResourcePointer<Connection> shared;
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

bool NativeWindow::isEmbedded (const juce::Component& c)
{
    juce::SharedResourcePointer<Connection> shared;
    ::Window w = 0;
    return embeddedWindow (shared, c, w) != nullptr;
}

void NativeWindow::setClicksTakeFocus (const juce::Component& c, bool take)
{
    juce::SharedResourcePointer<Connection> shared;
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
    juce::SharedResourcePointer<Connection> shared;
    ::Window w = 0;
    auto* x = embeddedWindow (shared, field, w);
    if (x == nullptr)
        return;

    x->claim (w);
    // JUCE's own request, made before the policy allowed it, came to nothing.
    field.grabKeyboardFocus();
}

void NativeWindow::endTextEditing (juce::Component& field)
{
    juce::SharedResourcePointer<Connection> shared;
    ::Window w = 0;
    auto* x = embeddedWindow (shared, field, w);
    if (x == nullptr)
        return;

    x->release (w);
}

std::shared_ptr<void> NativeWindow::takeKeyboard (juce::Component& c)
{
    juce::SharedResourcePointer<Connection> shared;
    ::Window w = 0;
    auto* x = embeddedWindow (shared, c, w);
    auto* peer = c.getPeer();
    if (x == nullptr || peer == nullptr)
        return nullptr;

    x->claim (w);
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
                x->release (w);
            else
                x->windows.erase (w);
        }

    private:
        juce::SharedResourcePointer<Connection> x;
        const ::Window w;
        JUCE_DECLARE_NON_COPYABLE (Holder)
    };
    return std::make_shared<Holder> (w);
}

bool NativeWindow::forwardKeyToHost (const juce::Component& c, const juce::KeyPress& key)
{
    juce::SharedResourcePointer<Connection> shared;
    ::Window w = 0;
    auto* x = embeddedWindow (shared, c, w);
    if (x == nullptr)
        return false;

    const auto sym = keySymOf (key.getKeyCode());
    const auto keycode = sym != NoSymbol ? x->keysymToKeycode (x->display, sym) : 0;
    const auto target = x->keyTargetFor (w);
    if (keycode == 0 || target == 0 || target == w)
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
    x->sync (x->display, False);
    return true;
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
