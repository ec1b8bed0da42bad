// JUCE's X11 window system (its display connection and lock) is declared only
// with the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Clipboard.h"

// The round trip below reaches into JUCE 7.0.5's X11 internals (XWindowSystem's
// display and lock, X11Symbols); check both, and whether copyTextToClipboard
// still leaves the selection request unsent, on any other JUCE.
static_assert (JUCE_MAJOR_VERSION == 7 && JUCE_MINOR_VERSION == 0 && JUCE_BUILDNUMBER == 5,
               "Clipboard::copyText depends on JUCE 7.0.5's X11 internals: re-check it");

namespace Clipboard
{
void copyText (const juce::String& text)
{
    juce::SystemClipboard::copyTextToClipboard (text);

    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;
    // A round trip, not a flush: the server has taken the claim in before
    // this returns, whichever client asks it next. Events it reads ahead are
    // handled by the editor's next tick.
    juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xSync (windowSystem->getDisplay(), False);
}
} // namespace Clipboard
