#pragma once

#include <vector>

// The windows whose activation the window manager is asked for
// (_NET_ACTIVE_WINDOW messages to the root window), heard as a window manager
// hears them, over a connection of its own. JUCE asks so for a window each
// time it takes a mouse button press on it, after any focus request the press
// made: such a message tells that a press has been taken in.
class X11Activations
{
public:
    X11Activations();
    ~X11Activations();

    bool listening() const { return display != nullptr; }

    // The windows asked for since the object was made, in order.
    const std::vector<unsigned long>& windows();

private:
    void* display = nullptr;
    unsigned long activeWindowAtom = 0;
    std::vector<unsigned long> seen;

    X11Activations (const X11Activations&) = delete;
    X11Activations& operator= (const X11Activations&) = delete;
};
