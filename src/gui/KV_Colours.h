#pragma once

#include "processor/KV_Palette.h"

#include <juce_graphics/juce_graphics.h>

// The toolkit's colours. The base palette (KV::RED, KV::WHITE, ...) is shared
// with the default theme as plain ARGB values, which convert to juce::Colour
// wherever a colour is expected.
namespace KV
{
// Recolour keys: colours painted into the SVG artwork so that the asset layers
// can replace them with theme colours. The artwork writes REPLACE1 in its short
// form "#f0f".
const juce::Colour REPLACE1 (0xffff00ff);
const juce::Colour REPLACE2 (0xffff00fe);
const juce::Colour REPLACE3 (0xfffe00fe);
const juce::Colour REPLACE4 (0xfffe01fe); // no artwork uses it

// Interface colours.
const juce::Colour BG (0xff1f1f1f);         // dark background
const juce::Colour FFT_LINES (0xff2e2e2e);  // separator lines, popup-menu section headers
const juce::Colour TEXT_LABEL (0xffbbbabb); // text of labels and popup menus
const juce::Colour TOOLBAR_OFF = TEXT_LABEL; // glyph of a toolbar button that is off
} // namespace KV
