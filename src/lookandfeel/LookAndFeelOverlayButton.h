#pragma once

#include "lookandfeel/ScalableLookAndFeel.h"

// The flat text buttons, text-only toggle buttons and bold labels of the
// overlays and dialogs: no button body, bold text lifted by a white copy one
// pixel lower.
class LookAndFeelOverlayButton : public juce::ScalableLookAndFeel
{
public:
    LookAndFeelOverlayButton();
    ~LookAndFeelOverlayButton() override;

    // Bold 14 x scale. Takes no height, unlike JUCE's two-argument version,
    // which stays as V2 has it; drawButtonText below takes its font directly.
    using juce::LookAndFeel_V4::getTextButtonFont;
    virtual juce::Font getTextButtonFont (juce::TextButton& button);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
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
class LookAndFeelOverlayButtonDark : public juce::ScalableLookAndFeel
{
public:
    LookAndFeelOverlayButtonDark();
    ~LookAndFeelOverlayButtonDark() override;

    // Bold 14 x scale (one argument, as in LookAndFeelOverlayButton).
    using juce::LookAndFeel_V4::getTextButtonFont;
    virtual juce::Font getTextButtonFont (juce::TextButton& button);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

private:
    // A typeface slot that nothing fills; it stays empty for the object's life.
    juce::Typeface::Ptr typeface;
};
