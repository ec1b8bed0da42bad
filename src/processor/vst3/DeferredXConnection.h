#pragma once

// Read ahead of JUCE's VST3 client only (JuceVST3Client.cpp): its plug-in
// message thread connects to the X server as it starts, with the first
// instance, editor or not. A host rendering headless
// then holds a connection it never needed, and Xlib ends the host the moment
// that server goes away; with DISPLAY unset, JUCE connects to ":0", whatever
// program runs there. Here that one call does nothing: JUCE's window system
// connects when it is first used, which is when an editor is made (no editor
// is offered without DISPLAY, see SorvaneProcessor::hasEditor). Everything
// else of JUCE's window system keeps its own name: its declarations are read
// first, and the client itself names it nowhere else.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

static_assert (JUCE_VERSION == 0x70005,
               "JUCE update: re-check that the VST3 client names XWindowSystem only where its plug-in message thread "
               "starts (juce_LinuxMessageThread.h: XWindowSystem::getInstance() in MessageThread::run), and that JUCE's "
               "window system still connects by itself on first use");

namespace juce
{
// What the client's message thread finds under JUCE's name: no connection.
struct XWindowSystemOnFirstUse
{
    static void getInstance() noexcept {}
};
} // namespace juce

#define XWindowSystem XWindowSystemOnFirstUse
