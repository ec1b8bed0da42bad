#pragma once

#include "lookandfeel/LookAndFeelOverlay.h"

// Variants of the overlay look that change a few drawing operations for
// particular widgets of the overlays and dialogs. Each is held by value by
// the overlay or dialog that uses it; every size is multiplied by `scale`.

// Buttons and toggle buttons whose text is one glyph of the icon font.
class LookAndFeelOverlaySymbol : public LookAndFeelOverlay
{
public:
    LookAndFeelOverlaySymbol();
    ~LookAndFeelOverlaySymbol() override;

    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
};

// Text fields and their labels in dialogs: a flat light-grey field and
// labels framed in black.
class LfTextEditor : public LookAndFeelOverlay
{
public:
    LfTextEditor();
    ~LfTextEditor() override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
};

// The read-only text of the help bubble: white field, black framed text in a
// fixed font whatever the label asks for.
class LfBubbleTextEditor : public LookAndFeelOverlay
{
public:
    LfBubbleTextEditor();
    ~LfBubbleTextEditor() override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
};

// Tick boxes drawn as the raised button body with a check glyph.
class LookAndFeelOverlayCheckbox : public LookAndFeelOverlay
{
public:
    LookAndFeelOverlayCheckbox();
    ~LookAndFeelOverlayCheckbox() override;

    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

// A colour swatch button: the button body with a rounded swatch in the
// button's TextButton::textColourOnId instead of text.
class LfColourComboButton : public LookAndFeelOverlay
{
public:
    LfColourComboButton();
    ~LfColourComboButton() override;

    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
};

// A text button drawn like a combo box: left-aligned text and a down arrow.
class LookAndFeelOverlayComboButton : public LookAndFeelOverlay
{
public:
    LookAndFeelOverlayComboButton();
    ~LookAndFeelOverlayComboButton() override;

    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
};

// Geometry of the variants, kept apart so that it can be checked without
// drawing. s is the UI scale; integer results truncate toward zero.
namespace OverlayVariantGeometry
{
// Whether a symbol toggle button with this text draws its glyph at the
// smaller size: the four arrows and the up caret, each alone.
bool isSmallToggleSymbol (const juce::String& text);

// Where a combo-style button's text goes inside a button of w x h.
juce::Rectangle<int> comboButtonTextBounds (int width, int height, float s);

// The down arrow of a combo-style button of w x h, right of its text.
juce::Path comboButtonArrow (int width, int height, float s);
} // namespace OverlayVariantGeometry
