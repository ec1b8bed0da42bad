/*
 * Holds what panels share: a scale change that triggers a new layout, and two text painters that
 * lay the visible text over a pale copy.
 */
#include "editor/AbstractOverlay.h"

#include "lookandfeel/FontManager.h"

AbstractOverlay::AbstractOverlay()
    : juce::Component ("")
{
    setBufferedToImage (true);
}

AbstractOverlay::~AbstractOverlay() = default;

void AbstractOverlay::setScale (float s)
{
    // The scale starts at 1.0, so a first call with 1.0 returns here without any layout.
    if (s == scale)
        return;
    scale = s;
    resized();
    // The bounds are unchanged, so the cached image would keep its old content without this.
    repaint();
}

void AbstractOverlay::drawText (juce::Graphics& g, const juce::String& text, int x, int y, int width, int height,
                                bool bold, juce::Justification justification, bool useColour, juce::Colour colour,
                                float fontSize)
{
    g.setFont (bold ? FontManager::getBoldFont (fontSize, false) : FontManager::getRegularFont (fontSize, false));

    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.drawText (text, x, y + 1, width, height, justification, true);

    // The fallback is ARGB: black at alpha 0x55, 85 of 255, about one third opaque.
    g.setColour (useColour ? colour : juce::Colour (0x55000000));
    g.drawText (text, x, y, width, height, justification, true);
}

void AbstractOverlay::drawMultiLineText (juce::Graphics& g, const juce::String& text, int x, int baselineY,
                                         int maxWidth, juce::Colour colour)
{
    // At scale 1.5 this gives 21.
    g.setFont (FontManager::getRegularFont (14.0f * scale, false));

    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.drawMultiLineText (text, x, baselineY + 1, maxWidth, juce::Justification::left, 0.0f);

    g.setColour (colour);
    g.drawMultiLineText (text, x, baselineY, maxWidth, juce::Justification::left, 0.0f);
}
