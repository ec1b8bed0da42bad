// JUCE's own X declarations (its display and its table of Xlib functions)
// come with its GUI module's header only when asked for before any other
// JUCE header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "editor/NativeWindow.h"

static_assert (JUCE_VERSION == 0x70005,
               "JUCE update: re-check that XWindowSystem::getDisplay() is the connection JUCE reads its events from, "
               "that LinuxEventLoopInternal::invokeEventLoopCallbackForFd runs its handler for that connection, and "
               "whether JUCE now handles events a reply reads ahead by itself");

void NativeWindow::handleEventsReadAhead()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    auto& x = *juce::X11Symbols::getInstance();
    int waiting = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        waiting = x.xEventsQueued (display, QueuedAlready);
    }
    // What JUCE does when the host says the connection has data: handle
    // every event in the queue.
    if (waiting > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x.xConnectionNumber (display));
}
