#pragma once

#include <string>
#include <vector>

// The window directly below the root that holds w (a window manager's frame
// of it, or w itself when unmanaged) on the X connection `display`, or 0.
unsigned long windowBelowRoot (void* display, unsigned long w);

// The keyboard as a host's own window (a plain Xlib window, see
// support/WindowManager.h) has it, read on an X connection of its own: key
// presses are delivered to every client that selects them on the window.
// Message thread only; call poll() (the waits do) to take in what came.
class HostKeyboard
{
public:
    explicit HostKeyboard (unsigned long hostWindow);
    ~HostKeyboard();

    bool isOpen() const { return display != nullptr; }

    // A key press that reached the window: its key symbol's name ("space",
    // "Down"), whether another client sent it, the window it was sent to, and
    // the modifiers the event says are held (what a host reads to tell Ctrl+S
    // from S).
    struct Key
    {
        std::string name;
        bool sent = false;
        unsigned long window = 0;
        bool shift = false, ctrl = false, alt = false;

        // The key with the modifiers held, as xdotool names it: "ctrl+s", "space".
        std::string chord() const
        {
            return std::string (ctrl ? "ctrl+" : "") + (alt ? "alt+" : "") + (shift ? "shift+" : "") + name;
        }
    };
    void poll();
    const std::vector<Key>& keys() const { return received; }
    void clearKeys() { received.clear(); }
    std::string describeKeys() const;

    // The window manager marks a window it manages with WM_STATE and
    // reparents it into a frame of its own: the window directly below the
    // root that holds the host's window (the window itself without a manager).
    bool isManaged() const;
    unsigned long frame() const;

    // The window that has the display's keyboard focus now.
    unsigned long focusedWindow() const;
    // Gives the host's window the keyboard, as a click on its title does.
    void focusHost();

private:
    void* display = nullptr;
    unsigned long window = 0;
    std::vector<Key> received;
};
