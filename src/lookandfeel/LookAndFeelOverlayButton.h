#pragma once

#include "lookandfeel/ScalableLookAndFeel.h"

#include <cstdint>

// What the flat overlay button looks below have in common: their colour
// table (which differs only in the two text colours), no button body, and
// bold 14 x scale button text. Takes no height, unlike JUCE's two-argument
// getTextButtonFont, which stays as V2 has it.
class LookAndFeelOverlayFlatButton : public juce::ScalableLookAndFeel
{
public:
    ~LookAndFeelOverlayFlatButton() override;

    using juce::LookAndFeel_V4::getTextButtonFont;
    virtual juce::Font getTextButtonFont (juce::TextButton& button);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

protected:
    LookAndFeelOverlayFlatButton (std::uint32_t textColourOn, std::uint32_t textColourOff);
};

// The flat text buttons, text-only toggle buttons and bold labels of the
// overlays and dialogs: no button body, bold text lifted by a white copy one
// pixel lower.
class LookAndFeelOverlayButton : public LookAndFeelOverlayFlatButton
{
public:
    LookAndFeelOverlayButton();
    ~LookAndFeelOverlayButton() override;

    // Takes its font directly rather than through getTextButtonFont.
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
};

// The big bold headline labels of the overlays. Keeps V4's colours.
class LookAndFeelBigLabel : public juce::ScalableLookAndFeel
{
public:
    LookAndFeelBigLabel();
    ~LookAndFeelBigLabel() override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
};

// A dark-text variant of LookAndFeelOverlayButton for buttons on a light
// ground: a single pass of text in the button's on/off colour, no emboss.
class LookAndFeelOverlayButtonDark : public LookAndFeelOverlayFlatButton
{
public:
    LookAndFeelOverlayButtonDark();
    ~LookAndFeelOverlayButtonDark() override;

    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

private:
    // A typeface slot that nothing fills; it stays empty for the object's life.
    juce::Typeface::Ptr typeface;
};
