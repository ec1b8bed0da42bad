/*
 * Draws text with no button body behind it, for text buttons, toggle buttons and labels. The
 * common base loads the colour table in its constructor and leaves the background painter empty,
 * so a text button shows only what its subclass paints in drawButtonText: an embossed fixed colour
 * in one, a single pass in the button's own on or off colour in the other. Embossed labels go
 * through drawEmbossedLabel, which ends in the same drawEmbossedText as the buttons. Font sizes
 * are worked out from `scale` on each paint, so nothing has to be rebuilt when it changes.
 */
#include "lookandfeel/LookAndFeelOverlayButton.h"

#include "lookandfeel/LookAndFeelShared.h"

#include <cstdint>

using namespace lnf_shared;

namespace
{
using juce::Colour;

// Text lifted by a white copy one pixel lower, then drawn in its colour.
void drawEmbossedText (juce::Graphics& g, const juce::String& text, int x, int y, int w, int h, Colour colour,
                       juce::Justification justification, int maxLines, float minHorizontalScale)
{
    // The white copy goes first so that the coloured text covers all but its lower edge. Both
    // passes need the same box size, justification, line limit and squash limit, or the lines
    // could break differently and the copies drift apart. The caller sets the font beforehand.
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
    // While editing, the label's child editor shows the text, so painting it here too would double
    // it. The background is already filled by then.
    if (label.isBeingEdited())
        return;

    g.setFont (bold (fontHeight));
    const auto border = label.getBorderSize();
    // The insets only move the box and don't shrink it: a 100 x 20 label with insets of 5 and 1
    // gets a 100 x 20 box at (5, 1), so centred text sits 5 pixels right of the label's middle.
    // The final 1.0f forbids squashing.
    drawEmbossedText (g, label.getText(), border.getLeft(), border.getTop(), label.getWidth(), label.getHeight(), colour,
                      label.getJustificationType(), 1, 1.0f);
}
} // namespace

//==============================================================================

LookAndFeelOverlayFlatButton::LookAndFeelOverlayFlatButton (std::uint32_t textOn, std::uint32_t textOff)
{
    using namespace juce;
    // LookAndFeelOverlayButtonDark reads the two text colours back through findColour.
    // LookAndFeelOverlayButton passes white for both but paints its button text in a fixed
    // near-black, so changing them does not recolour that text.
    StandardColourTable::apply (*this, joinRows ({
                                           whiteButtonRows(),
                                           {
                                               { TextButton::textColourOnId, textOn },
                                               { TextButton::textColourOffId, textOff },
                                               { TextEditor::focusedOutlineColourId, 0xffffffff },
                                               { PopupMenu::backgroundColourId, 0xff383838 },
                                               { Slider::thumbColourId, 0xffffffff },
                                           },
                                           darkMenuRows(),
                                           blackSelectionGreyOutlineRows(),
                                           commonRows (0xff000000),
                                       }));
}

LookAndFeelOverlayFlatButton::~LookAndFeelOverlayFlatButton() = default;

juce::Font LookAndFeelOverlayFlatButton::getTextButtonFont (juce::TextButton&)
{
    // Both drawButtonText overrides below set this same font themselves, so a new size has to be
    // entered in all three places.
    return bold (14.0f * scale);
}

// JUCE paints a text button as background, then text. With the first step empty, whatever lies
// behind the button stays visible in every state.
void LookAndFeelOverlayFlatButton::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) {}

//==============================================================================

LookAndFeelOverlayButton::LookAndFeelOverlayButton() : LookAndFeelOverlayFlatButton (0xffffffff, 0xffffffff) {}

LookAndFeelOverlayButton::~LookAndFeelOverlayButton() = default;

void LookAndFeelOverlayButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The same look in every state: the button's colours, toggle state and
    // enablement are deliberately ignored.
    g.setFont (bold (14.0f * scale));
    // The indent comes off the top and the bottom, which keeps the box centred: an indent of 4 in
    // a 100 x 30 button gives 98 x 22 at (1, 4).
    const int yIndent = buttonTextIndent (button);
    drawEmbossedText (g, button.getButtonText(), 1, yIndent, button.getWidth() - 2, button.getHeight() - 2 * yIndent,
                      Colour (0xff111111), juce::Justification::centred, 2, 0.0f);
}

void LookAndFeelOverlayButton::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                                 bool shouldDrawButtonAsHighlighted, bool)
{
    // Text only, no tick box: grey until hovered or switched on.
    g.setFont (bold (16.0f * scale));
    // The || binds tighter than the ?:, so either hovering or being switched on is enough for
    // black. The pressed state plays no part.
    const auto colour = shouldDrawButtonAsHighlighted || button.getToggleState() ? Colour (0xff000000)
                                                                                  : Colour (0xff999999);
    drawEmbossedText (g, button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(), colour,
                      juce::Justification::centredLeft, 10, 0.0f);
}

void LookAndFeelOverlayButton::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Tested before the helper runs, so a label that meets it does not get its background filled
    // either.
    if (isInvisibleTextLabel (label))
        return;
    drawEmbossedLabel (g, label, 16.0f * scale, labelTextColour (label));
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

LookAndFeelOverlayButtonDark::LookAndFeelOverlayButtonDark() : LookAndFeelOverlayFlatButton (0xff000000, 0xaa000000) {}

LookAndFeelOverlayButtonDark::~LookAndFeelOverlayButtonDark() = default;

void LookAndFeelOverlayButtonDark::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (bold (14.0f * scale));
    // A disabled button keeps its on or off colour with the alpha cut to 70 percent: the off
    // colour's alpha of 170 becomes 119.
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.7f));
    // The height share keeps the indent from eating up a low button. At scale 1 a height of 30
    // gives min (4, 9) = 4 and 22 pixels for text; a height of 10 gives min (4, 3) = 3 and still
    // leaves 4.
    const int yIndent = juce::jmin (static_cast<int> (4.5f * scale), button.proportionOfHeight (0.3f));
    g.drawFittedText (button.getButtonText(), 1, yIndent, button.getWidth() - 2, button.getHeight() - 2 * yIndent,
                      juce::Justification::centred, 2);
}
