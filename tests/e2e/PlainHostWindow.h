#pragma once

#include <string>
#include <vector>

// A host's window made with nothing but Xlib, on an X connection of its own
// (as a GTK host's window is no JUCE window): a top-level window that the
// window manager manages, whose keyboard events the test reads. The plug-in's
// view goes inside it (nativeHandle). Message thread only; call poll() (the
// waits here do) to take in what the server sent.
class PlainHostWindow
{
public:
    PlainHostWindow (int x, int y, int width, int height);
    ~PlainHostWindow();

    bool isOpen() const { return display != nullptr && window != 0; }
    unsigned long id() const { return window; }
    void* nativeHandle() const { return reinterpret_cast<void*> (window); }

    // A key press that reached the window: its key symbol's name ("space",
    // "Down"), whether another client sent it, and the window it was sent to.
    struct Key
    {
        std::string name;
        bool sent = false;
        unsigned long window = 0;
    };
    // Reads the events waiting on the host's connection.
    void poll();
    const std::vector<Key>& keys() const { return received; }
    bool heard (const std::string& name) const;
    void clearKeys() { received.clear(); }
    std::string describeKeys() const;

    // The window manager marks a window it manages with WM_STATE and
    // reparents it into a frame of its own: the window directly below the
    // root that holds this one (this window itself without a manager).
    bool isManaged() const;
    unsigned long frame() const;

    // The window that has the display's keyboard focus now.
    unsigned long focusedWindow() const;
    // Gives this window the keyboard, as a user's click on its title does.
    void takeFocus();

private:
    void* display = nullptr;
    unsigned long window = 0;
    std::vector<Key> received;
};
