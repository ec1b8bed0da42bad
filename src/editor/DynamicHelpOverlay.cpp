#include "editor/DynamicHelpOverlay.h"

#include "lookandfeel/FontManager.h"

#include <cmath>

DynamicHelpTip::DynamicHelpTip (DynamicHelpOverlay* ownerToUse) : owner (ownerToUse)
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
    bubbleText.setMultiLine (true, true);
    bubbleText.setReadOnly (true);
    bubbleText.setLookAndFeel (&bubbleLookAndFeel);
    addAndMakeVisible (bubbleText);
}

DynamicHelpTip::~DynamicHelpTip() { bubbleText.setLookAndFeel (nullptr); }

//==============================================================================
DynamicHelpOverlay::DynamicHelpOverlay()
{
    setBufferedToImage (false);
    setInterceptsMouseClicks (false, false);
}

DynamicHelpOverlay::~DynamicHelpOverlay() { stopTimer(); }

void DynamicHelpOverlay::setScale (float s)
{
    AbstractOverlay::setScale (s);
    dialogLookAndFeel.scale = s;
    tip.tipScale = s * helpScaleFactor;
    tip.bubbleText.applyFontToAllText (
        FontManager::getRegularFont (std::floor (15.0f * tip.tipScale + 0.5f), false));
    tip.repaint();
}

void DynamicHelpOverlay::addHelpArea (juce::Rectangle<int> bounds, const juce::String& key, int arrowSide, int option)
{
    helpAreas.add ({ bounds, key, arrowSide, option });
}

void DynamicHelpOverlay::clearHelpAreas()
{
    helpAreas.clear();
    helpAreas.minimiseStorageOverheads();
}
