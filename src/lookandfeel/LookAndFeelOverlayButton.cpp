#include "lookandfeel/LookAndFeelOverlayButton.h"

#include "lookandfeel/FontManager.h"

#include <cstdint>

namespace
{
using juce::Colour;

// Colour ids of widgets from modules this library does not include.
constexpr int midiKeyboardShadowColourId = 0x1005006;   // MidiKeyboardComponent::shadowColourId
constexpr int unnamedColourId = 0x1005007;              // an id JUCE gives no name
constexpr int codeEditorHighlightColourId = 0x1004502;  // CodeEditorComponent::highlightColourId
constexpr int colourSelectorLabelTextColourId = 0x1007001; // ColourSelector::labelTextColourId

// The rows both button looks list; the dark variant differs only in the two
// text colours.
void applyButtonColours (juce::LookAndFeel& lf, std::uint32_t textOn, std::uint32_t textOff)
{
    using namespace juce;
    StandardColourTable::apply (lf, {
                                        { TextButton::buttonColourId, 0xffffffff },
                                        { TextButton::buttonOnColourId, 0xffffffff },
                                        { TextButton::textColourOnId, textOn },
                                        { TextButton::textColourOffId, textOff },
                                        { TextEditor::highlightColourId, 0xff000000 },
                                        { TextEditor::highlightedTextColourId, 0xffffffff },
                                        { TextEditor::focusedOutlineColourId, 0xffffffff },
                                        { PopupMenu::backgroundColourId, 0xff383838 },
                                        { PopupMenu::textColourId, 0xffffffff },
                                        { PopupMenu::headerTextColourId, 0x66ffffff },
                                        { PopupMenu::highlightedBackgroundColourId, 0x99222222 },
                                        { ComboBox::outlineColourId, 0x99808080 },
                                        { ComboBox::textColourId, 0xffffffff },
                                        { ComboBox::backgroundColourId, 0xff000000 },
                                        { TextPropertyComponent::outlineColourId, 0x99808080 },
                                        { ListBox::outlineColourId, 0x99808080 },
                                        { Slider::thumbColourId, 0xffffffff },
                                        { Slider::textBoxHighlightColourId, 0xff000000 },
                                        { Slider::textBoxOutlineColourId, 0x99808080 },
                                        { TooltipWindow::backgroundColourId, 0xffffffff },
                                        { DirectoryContentsDisplayComponent::highlightColourId, 0xff000000 },
                                        { Label::textWhenEditingColourId, 0xff000000 },
                                        { midiKeyboardShadowColourId, 0xffd3d3d3 },
                                        { unnamedColourId, 0xff000000 },
                                        { codeEditorHighlightColourId, 0xff000000 },
                                        { colourSelectorLabelTextColourId, 0xffffffff },
                                    });
}

juce::Font bold (float height)
{
    return FontManager::getBoldFont (height, false);
}

// Text lifted by a white copy one pixel lower, then drawn in its colour.
void drawEmbossedText (juce::Graphics& g, const juce::String& text, int x, int y, int w, int h, Colour colour,
                       juce::Justification justification, int maxLines, float minHorizontalScale)
{
    g.setColour (juce::Colours::white);
    g.drawFittedText (text, x, y + 1, w, h, justification, maxLines, minHorizontalScale);
    g.setColour (colour);
    g.drawFittedText (text, x, y, w, h, justification, maxLines, minHorizontalScale);
}

// A label's bold embossed text: positioned by the label's border insets but
// laid out over the label's full width and height.
void drawEmbossedLabel (juce::Graphics& g, juce::Label& label, float fontHeight, Colour colour)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    if (label.isBeingEdited())
        return;

    g.setFont (bold (fontHeight));
    const auto border = label.getBorderSize();
    drawEmbossedText (g, label.getText(), border.getLeft(), border.getTop(), label.getWidth(), label.getHeight(), colour,
                      label.getJustificationType(), 1, 1.0f);
}
} // namespace

//==============================================================================

LookAndFeelOverlayButton::LookAndFeelOverlayButton()
{
    applyButtonColours (*this, 0xffffffff, 0xffffffff);
}

LookAndFeelOverlayButton::~LookAndFeelOverlayButton() = default;

juce::Font LookAndFeelOverlayButton::getTextButtonFont (juce::TextButton&)
{
    return bold (14.0f * scale);
}

void LookAndFeelOverlayButton::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool)
{
}

void LookAndFeelOverlayButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The same look in every state: the button's colours, toggle state and
    // enablement are deliberately ignored.
    g.setFont (bold (14.0f * scale));
    const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    drawEmbossedText (g, button.getButtonText(), 1, yIndent, button.getWidth() - 2, button.getHeight() - 2 * yIndent,
                      Colour (0xff111111), juce::Justification::centred, 2, 0.0f);
}

void LookAndFeelOverlayButton::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                                 bool shouldDrawButtonAsHighlighted, bool)
{
    // Text only, no tick box: grey until hovered or switched on.
    g.setFont (bold (16.0f * scale));
    const auto colour = shouldDrawButtonAsHighlighted || button.getToggleState() ? Colour (0xff000000)
                                                                                  : Colour (0xff999999);
    drawEmbossedText (g, button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(), colour,
                      juce::Justification::centredLeft, 10, 0.0f);
}

void LookAndFeelOverlayButton::drawLabel (juce::Graphics& g, juce::Label& label)
{
    if (isInvisibleTextLabel (label))
        return;
    const auto colour = label.findColour (juce::Label::textColourId).withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.5f);
    drawEmbossedLabel (g, label, 16.0f * scale, colour);
}

//==============================================================================

LookAndFeelBigLabel::LookAndFeelBigLabel() = default;
LookAndFeelBigLabel::~LookAndFeelBigLabel() = default;

void LookAndFeelBigLabel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    if (isInvisibleTextLabel (label))
        return;
    // Headlines always read the same: the label's text colour and enablement are not used.
    drawEmbossedLabel (g, label, 24.0f * scale, Colour (0xff111111));
}

//==============================================================================

LookAndFeelOverlayButtonDark::LookAndFeelOverlayButtonDark()
{
    applyButtonColours (*this, 0xff000000, 0xaa000000);
}

LookAndFeelOverlayButtonDark::~LookAndFeelOverlayButtonDark() = default;

juce::Font LookAndFeelOverlayButtonDark::getTextButtonFont (juce::TextButton&)
{
    return bold (14.0f * scale);
}

void LookAndFeelOverlayButtonDark::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool)
{
}

void LookAndFeelOverlayButtonDark::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (bold (14.0f * scale));
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.7f));
    const int yIndent = juce::jmin (static_cast<int> (4.5f * scale), button.proportionOfHeight (0.3f));
    g.drawFittedText (button.getButtonText(), 1, yIndent, button.getWidth() - 2, button.getHeight() - 2 * yIndent,
                      juce::Justification::centred, 2);
}
