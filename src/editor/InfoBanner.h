#pragma once

#include "editor/AbstractOverlay.h"
#include "lookandfeel/LookAndFeelOverlayVariants.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Where the parts of a banner of w x h pixels go at scale s.
namespace InfoBannerLayout
{
// The width of the strip at the right end whose clicks are left to the close
// button (pixels, not scaled; also on a banner without close button).
inline constexpr int closeStripWidth = 34;

juce::Rectangle<int> closeButtonBounds (int w, int h, float s);
juce::Rectangle<int> textBounds (int w, int h, float s);
// Whether a press at x belongs to the close strip.
inline bool isInCloseStrip (int pressX, int w) { return pressX >= w - closeStripWidth; }
} // namespace InfoBannerLayout

// A one-line coloured message over the editor's toolbar strip.
//
// A click left of the close strip sends the banner's action string, every
// time, and leaves the banner open; a banner without action string asks to be
// closed instead. The press position decides, not the release position. The
// close button and the timeout each ask to be closed; once the banner has
// asked, its timer is stopped.
class InfoBanner : public AbstractOverlay, private juce::Timer
{
public:
    // timeoutMs 0: the banner stays until it is clicked or closed.
    InfoBanner (juce::Colour colour, const juce::String& text, const juce::String& action, bool closable,
                int timeoutMs);
    ~InfoBanner() override;

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* b) override;
    void setScale (float s) override;
    // The timeout: asks to be closed.
    void timerCallback() override;

    bool isClosable() const { return closeButton.getParentComponent() == this; }
    bool isTimeoutRunning() const { return isTimerRunning(); }
    int getTimeoutMs() const { return getTimerInterval(); }
    const juce::String& getText() const noexcept { return text; }

    LookAndFeelOverlaySymbol closeButtonLookAndFeel;
    juce::ToggleButton closeButton;

private:
    void requestClose();

    const juce::Colour colour;
    const juce::String action;
    const juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoBanner)
};
