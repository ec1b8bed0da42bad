#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// What the window system knows about an editor's window that JUCE 7's X11
// peer may not: where a window embedded in a host's window really is, and who
// gets the keyboard when it is clicked. Message thread only. Without an X
// display every answer falls back to JUCE's own.
namespace NativeWindow
{
// Keeps the product's shared X connection, and what it remembers of each
// window (who had the keyboard, text fields being edited), while an editor
// lives: every editor holds one. The connection closes with the last holder.
//
// It also keeps JUCE's idea of which editor's window holds the pointer with
// the X server's, whenever the pointer comes onto a component of its editor.
// JUCE places every window embedded in a host's at the one parent position it
// measured last, so editors in two hosts' windows overlap for it, and it gives
// the pointer to the one it brought forward last (the one clicked last) even
// while the pointer is in the other's window: the other's hover goes to the
// first one's components, and so does a press that JUCE handles together with
// the pointer's arrival (the button already down when JUCE reads the motion,
// its thread having been busy). When the server has the pointer in another
// editor's window, that window goes in front of this editor's in JUCE's order
// (nothing is asked of the window manager), so the next event finds the
// window it happened in. Only while another editor's window lies behind this
// one's in that order can JUCE be mistaken so: otherwise (one editor open, the
// usual case) a pointer entry costs no X request.
class User
{
public:
    explicit User (juce::Component& editor);
    ~User();

private:
    std::shared_ptr<void> connection;
    juce::Component& editor;
    std::unique_ptr<juce::MouseListener> pointerFollower;

    JUCE_DECLARE_NON_COPYABLE (User)
};

// How many requests the product's own X connection has sent so far; 0 while
// it has none. For tests of what an action costs the server.
unsigned long requestsSent();

// The screen position (logical pixels) of c's top-left corner as the X server
// has it now. JUCE updates the position of a window embedded in another
// application's window only on its own events, so it misses the host moving
// its window; the server does not.
juce::Point<int> screenPositionOf (const juce::Component& c);

// c's bounds on the screen as the X server has them, for placing a menu at c.
// JUCE keeps one parent position for all its embedded windows, the last one
// it measured: with several editors open in a host, getScreenBounds() of one
// editor's component gives the place it would have in another's window.
juce::Rectangle<int> screenBoundsOf (const juce::Component& c);

// Handles the X events that wait in Xlib's queue of JUCE's connection. JUCE
// handles its events when the host sees data on the connection; but every
// request that waits for a reply (JUCE's own, 60 times a second for each
// window it paints) reads whatever events have come with it into that queue,
// and those wait there until more data comes: keys for an open menu, with
// nothing else happening, can wait for good. Called from the editor's tick.
void handleEventsReadAhead();

// Whether c's window can be seen now, as the X server has it: mapped together
// with every window around it (a host's window, a window manager's frame), and
// not minimised by the window manager. JUCE knows none of this for a window
// embedded in a host's: a host that hides or minimises its window leaves the
// editor "showing" for JUCE. False without a window; JUCE's isShowing without
// an X display.
bool isViewable (const juce::Component& c);

// Hears, through the X server's notifications (no polling), whenever the
// window c sits in, or any window around it up to the screen, is mapped,
// unmapped, moved, resized, reparented or destroyed, or its window-manager
// state changes (minimised, restored): `changed` then runs on the message
// thread. follow() again whenever c's window or the windows around it may have
// changed (the callback is such a time). Requests about windows that belong to
// other clients never raise an X error: those windows may vanish at any moment.
class Watch
{
public:
    explicit Watch (std::function<void()> changed);
    ~Watch();

    void follow (const juce::Component& c);
    // Stops hearing anything.
    void stop();

    // For the shared connection only.
    void notify() const;

private:
    std::shared_ptr<void> connection;
    std::function<void()> changed;

    JUCE_DECLARE_NON_COPYABLE (Watch)
};

// Whether c's window is embedded in another window, as a plug-in's view in a
// host's window: its X window's parent is not the root window.
bool isEmbedded (const juce::Component& c);

// Brings c's window (a window of its own, such as a dialog's) in front of the
// windows beside it, in JUCE's order and on the screen, and asks nothing
// more: the window is not made active and the keyboard stays where it is.
// JUCE 7's toFront, whatever its argument, asks the window manager to
// activate the window as a pager would and at the current time, which the
// manager grants whatever the user did meanwhile; for an event that JUCE
// handles late, that takes the keyboard back from a window the user has
// clicked since. Without an X connection of the product's own, JUCE's
// toFront (false).
void raise (juce::Component& c);

// Makes c's window (a window of its own, such as a dialog's) active only
// while an Activation for it lives, never of JUCE's own accord. JUCE 7's X11
// peer asks for the keyboard (XSetInputFocus stamped with the window's
// _NET_WM_USER_TIME, the current time when it has none) and for the window
// manager's activation (as a pager would, which the manager grants whatever
// the user did meanwhile) at every button press it handles in the window, and
// at every toFront. A host whose thread was busy has JUCE handle a press on
// the dialog late, after the user has clicked another window: those requests
// would take the keyboard from that window. The window manager gives the
// dialog the keyboard itself when the user clicks it. Call once c's window
// exists (its _NET_WM_USER_TIME is set long ago); c stays so for its life.
// Nothing without an X display.
void activateOnlyOnRequest (juce::Component& c);

// While it lives, JUCE may make c's window active (c.toFront (true),
// grabKeyboardFocus): for opening a dialog, which is the user's request to
// work in it.
class Activation
{
public:
    explicit Activation (juce::Component& c);
    ~Activation();

private:
    juce::Component::SafePointer<juce::Component> window;
    // Its X window as the activation began.
    const unsigned long xWindow;

    JUCE_DECLARE_NON_COPYABLE (Activation)
};

// Whether clicks on c's window take the keyboard focus from the window that
// has it. JUCE's X11 peer asks for the focus on every button press; for an
// embedded window that takes the keys from the host (transport, saving)
// although the editor does not use them. Off, every focus request of JUCE for
// that window is void; on, they work as usual. Only embedded windows are
// changed: a window of its own is focused by the window manager anyway.
void setClicksTakeFocus (const juce::Component& c, bool take);

// A text field in c's window starts or ends being edited: while one is, the
// window takes the keyboard (remembering the window that had it); when the
// last one ends, and clicks do not take the focus, the keyboard goes back.
void beginTextEditing (juce::Component& field);
void endTextEditing (juce::Component& field);

// The same for anything else of c's window that needs the keys for a while (a
// menu of its own, which JUCE drives from the keys of its owner's window):
// the window takes the keyboard now and gives it back as a text field does
// once the returned holder (and every copy of it) is gone. Holding it in a
// menu's callback ends the claim with the menu, also when the editor went
// first. Null where nothing is taken (no X display, a window of its own).
std::shared_ptr<void> takeKeyboard (juce::Component& c);

// Sends a key the editor does not use to the host: to the window that had the
// keyboard before c's window took it when that lies in the host's own window,
// else to the host's own (client) window.
bool forwardKeyToHost (const juce::Component& c, const juce::KeyPress& key);

//==============================================================================
// The decisions above, as plain functions of what the X server reports.
namespace Policy
{
// A window that contains the editor's window (the root not included): its id
// and whether it carries WM_STATE, which a window manager puts on each
// client's own top-level window and never on its frames.
struct Ancestor
{
    unsigned long window = 0;
    bool hasWmState = false;
};

// The host's own window among the editor's ancestors (innermost first): the
// innermost one carrying WM_STATE; with no window manager (no WM_STATE
// anywhere), the outermost one. A reparenting window manager's frame holds
// the host's window and is no window of the host's. 0 without ancestors.
unsigned long hostClientWindow (const std::vector<Ancestor>& ancestors);

// Where a key the editor does not use goes: the window that had the keyboard
// before the editor's window took it, when it is the host's own window or
// lies inside it (`previousFocusChain`: that window, then its ancestors;
// empty when there is none or it is gone), else the host's own window.
unsigned long keyTarget (const std::vector<Ancestor>& editorAncestors,
                         const std::vector<unsigned long>& previousFocusChain);

// What one editor window needs of the keyboard: clicks take it (shortcuts
// on), and how many things hold it now (text fields edited, menus open).
struct Needs
{
    bool clicksTakeFocus = false;
    int claims = 0;
};

// Whether the window's own focus requests (JUCE's) may take the keyboard.
bool takesFocus (const Needs& needs);

// Whether the keyboard goes back to the window that had it once a claim has
// ended (`needs` as it is after the end): nothing holds it any more, clicks do
// not take it, and the window still has it (the user may have clicked
// elsewhere meanwhile).
bool givesKeyboardBack (const Needs& needs, bool windowHasKeyboard);
} // namespace Policy
} // namespace NativeWindow
