#pragma once

#include <juce_core/juce_core.h>

namespace Clipboard
{
// Puts text on the system clipboard so that another application can paste it
// at once: the X server has taken the claim in when this returns. JUCE 7
// claims the X selection without sending the request to the server: until
// this process next happened to talk to the server, a paste elsewhere still
// got what was on the clipboard before.
void copyText (const juce::String& text);
} // namespace Clipboard
