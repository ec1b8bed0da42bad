#pragma once

// Makes the test display (an X server without a window manager) usable by
// JUCE's windows: call once, before JUCE connects to the display. Nothing
// happens without a display.
namespace TestDisplay
{
void prepare();
}
