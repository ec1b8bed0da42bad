/*
 * Shows a one-line message and turns presses, the close button and the timeout into messages to
 * listeners: the action string, or a change message that asks for closing. Nothing here removes
 * the banner; that is left to whoever listens. paint() and resized() both take their rectangles
 * from InfoBannerLayout, so drawing and layout follow the same scale.
 */
#include "editor/InfoBanner.h"

#include "lookandfeel/FontManager.h"

using OverlayMetrics::scaled;

juce::Rectangle<int> InfoBannerLayout::closeButtonBounds (int w, int h, float s)
{
    const int width = scaled (20.5f, s);
    const int margin = scaled (3.5f, s);
    return { w - (width + margin), margin, width, h - scaled (6.5f, s) };
}

juce::Rectangle<int> InfoBannerLayout::textBounds (int w, int h, float s)
{
    // The offset stays in pixels; only the reserved room follows the scale.
    return { 6, 3, w - scaled (40.5f, s), h - scaled (6.5f, s) };
}

//==============================================================================
InfoBanner::InfoBanner (juce::Colour colourToUse, const juce::String& textToShow, const juce::String& actionToSend,
                        bool closable, int timeoutMs)
    : closeButton (juce::String::charToString (static_cast<juce::juce_wchar> (FontAwesomeIcons::close))),
      colour (colourToUse),
      action (actionToSend),
      text (textToShow)
{
    closeButton.setLookAndFeel (&closeButtonLookAndFeel);

    if (closable)
    {
        // Only a closable banner gets the button as a child, and isClosable() and resized() go by
        // that parent.
        addAndMakeVisible (closeButton);
        closeButton.addListener (this);
    }

    setOpaque (true);

    if (timeoutMs != 0)
        startTimer (timeoutMs);
}

InfoBanner::~InfoBanner()
{
    stopTimer();
    closeButton.removeListener (this);
    // The button holds a bare pointer to the look-and-feel, so it is detached before the members
    // go.
    closeButton.setLookAndFeel (nullptr);
}

void InfoBanner::paint (juce::Graphics& g)
{
    g.fillAll (colour.brighter (2.0f));

    const auto area = InfoBannerLayout::textBounds (getWidth(), getHeight(), scale);
    drawText (g, text, area.getX(), area.getY(), area.getWidth(), area.getHeight(), false,
              juce::Justification::centredLeft, true, juce::Colour (0xff000000), 15.5f * scale);
}

void InfoBanner::resized()
{
    if (isClosable())
        closeButton.setBounds (InfoBannerLayout::closeButtonBounds (getWidth(), getHeight(), scale));
}

void InfoBanner::setScale (float s)
{
    if (s != scale)
    {
        scale = s;
        resized();
        repaint();
    }
    closeButtonLookAndFeel.scale = s;
    repaint();
}

void InfoBanner::mouseUp (const juce::MouseEvent& e)
{
    // In a banner 300 pixels wide a press at x = 265 counts here, while one at 266 is left to the
    // close button.
    if (InfoBannerLayout::isInCloseStrip (e.getMouseDownPosition().x, getWidth()))
        return;

    if (action.isNotEmpty())
        sendActionMessage (action);
    else
        requestClose();
}

void InfoBanner::buttonClicked (juce::Button* b)
{
    // A banner sliding in or out must not vanish under the pointer.
    if (juce::Desktop::getInstance().getAnimator().isAnimating())
        return;

    if (b == &closeButton)
        requestClose();
}

void InfoBanner::timerCallback() { requestClose(); }

void InfoBanner::requestClose()
{
    // Stopped first, so that a timeout can't ask a second time after a click did.
    stopTimer();
    sendChangeMessage();
}
