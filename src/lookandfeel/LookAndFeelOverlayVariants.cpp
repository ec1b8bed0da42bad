/*
 * Paints the variants of the overlay look by overriding a few drawing operations and leaving the
 * rest to LookAndFeelOverlay. The text-field, bubble and checkbox looks also load a colour table
 * in their constructors through applyTextFieldColours, in full or shortened form, while the others
 * add no colours of their own. Both field looks end their label painting in drawFramedLabel. The
 * combo-style button takes its text box and arrow from OverlayVariantGeometry, whose functions
 * depend on nothing but their arguments. `scale` is read on each paint and never stored in a
 * derived size.
 */
#include "lookandfeel/LookAndFeelOverlayVariants.h"

#include "lookandfeel/LookAndFeelShared.h"

#include <algorithm>
#include <cstdint>

using namespace lnf_shared;

namespace
{
using juce::Colour;

// The typeface is passed in directly, not looked up by name, and the height is set afterwards
// because that constructor takes none.
juce::Font iconFont (float height) { return juce::Font (FontAwesomeIcons::getTypeface()).withHeight (height); }

// The dialog text-field look's own rows. The help bubble's text is black
// rather than near-black, so it passes its own two text colours.
void applyTextFieldColours (juce::LookAndFeel& lf, std::uint32_t editorText, std::uint32_t labelText,
                            bool withEditorWidgetRows)
{
    using namespace juce;
    // The short form below drops rows by position, so adding or removing a row ahead of the cut,
    // also inside one of the shared blocks, shifts it onto other colours. Check the two numbers
    // whenever these rows change.
    const auto rows = joinRows ({
        whiteButtonRows(),
        {
            { TextButton::textColourOnId, 0xff111111 },
            { TextButton::textColourOffId, 0xff111111 },
            { TextEditor::backgroundColourId, 0xffe3e3e3 },
            { TextEditor::textColourId, editorText },
            { TextEditor::highlightColourId, 0x20000000 },
            { TextEditor::highlightedTextColourId, 0xff111111 },
            { TextEditor::shadowColourId, 0x50000000 },
            { CaretComponent::caretColourId, 0xff111111 },
            { Label::textColourId, labelText },
            { ScrollBar::thumbColourId, 0xaa222222 },
            { PopupMenu::backgroundColourId, 0xff383838 },
            { PopupMenu::highlightedTextColourId, 0xffffffff },
            { Slider::thumbColourId, 0xffffffff },
            { Slider::trackColourId, 0x7fffffff },
            { Slider::rotarySliderOutlineColourId, 0x66000000 },
            { Slider::textBoxHighlightColourId, 0x20000000 },
            { AlertWindow::textColourId, 0xff000000 },
            { AlertWindow::outlineColourId, 0xff666666 },
            { DirectoryContentsDisplayComponent::highlightColourId, 0x20000000 },
        },
        darkMenuRows(),
        clearOutlineRows(),
        commonRows (0x20000000),
    });

    // The two numbers count from zero and both ends are dropped: 77 to 95 are the 19 rows that the
    // comment below numbers 78 to 96.
    if (withEditorWidgetRows)
        StandardColourTable::apply (lf, rows);
    else
        // The short table leaves out rows 78 to 96 (lasso, keyboard, code
        // editor, colour selector and key-mapping ids), which keep the base
        // look's colours.
        StandardColourTable::applyExcept (lf, rows, 77, 95);
}

// The dialog label's text: at (0, 0, width, height) with as many lines as fit
// at the font's height, then a black one-pixel frame. A label being edited
// shows only the frame, in its outline colour when enabled.
void drawFramedLabel (juce::Graphics& g, juce::Label& label, const juce::Font& font, Colour textColour)
{
    if (! label.isBeingEdited())
    {
        g.setFont (font);
        g.setColour (textColour);
        // Only whole lines count, and there is at least one: a 50 pixel high label with a 15 pixel
        // font gets 3 lines, and a 10 pixel high one gets 1 instead of 0.
        const int lines = std::max (1, trunc ((float) label.getHeight() / font.getHeight()));
        g.drawFittedText (label.getText(), 0, 0, label.getWidth(), label.getHeight(), label.getJustificationType(),
                          lines, label.getMinimumHorizontalScale());
        // Replaces the text colour, which the frame at the end would otherwise take on.
        g.setColour (juce::Colours::black);
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }
    // Drawn last so that glyphs reaching the edge cannot cover the frame. Its one pixel is not
    // multiplied by the scale.
    g.drawRect (label.getLocalBounds(), 1);
}
} // namespace

//==============================================================================
namespace OverlayVariantGeometry
{
bool isSmallToggleSymbol (const juce::String& text)
{
    // Rules out empty text before text[0] is read, and also an arrow followed by anything else,
    // even a space.
    if (text.length() != 1)
        return false;
    switch (text[0])
    {
        case FontAwesomeIcons::arrowLeft:
        case FontAwesomeIcons::arrowRight:
        case FontAwesomeIcons::arrowUp:
        case FontAwesomeIcons::arrowDown:
        case FontAwesomeIcons::caretUp:
            return true;
        default:
            return false;
    }
}

juce::Rectangle<int> comboButtonTextBounds (int width, int height, float s)
{
    // Each product is truncated on its own before the subtraction. A 100 x 24 button at s = 1
    // gives (8, 2, 74, 18), ending at x = 82 and leaving 18 pixels for the arrow; at s = 2 it
    // gives (17, 5, 47, 11). A button narrower than the margins gets an empty box, not a negative
    // one.
    return { trunc (8.5f * s), trunc (2.5f * s), std::max (0, width - trunc (26.5f * s)),
             std::max (0, height - trunc (6.5f * s)) };
}

juce::Path comboButtonArrow (int width, int height, float s)
{
    // 8·s wide and 4·s high, in the gap right of the text, level with the
    // text's centre line; the same place a combo box puts its arrow.
    const auto text = comboButtonTextBounds (width, height, s).toFloat();
    // For 100 x 24 at s = 1 the text's centre line is y = 11, so the top edge runs from (86, 9) to
    // (94, 9) and the tip is at (90, 13). That leaves 4 pixels between the text box and the arrow.
    const float right = (float) width - 6.0f * s;
    const float left = right - 8.0f * s;
    const float top = text.getCentreY() - 2.0f * s;
    juce::Path arrow;
    arrow.addTriangle (left, top, right, top, (left + right) * 0.5f, top + 4.0f * s);
    return arrow;
}
} // namespace OverlayVariantGeometry

//==============================================================================
LookAndFeelOverlaySymbol::LookAndFeelOverlaySymbol() = default;
LookAndFeelOverlaySymbol::~LookAndFeelOverlaySymbol() = default;

void LookAndFeelOverlaySymbol::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // As the base look's button text, in the icon font.
    drawLiftedButtonText (g, button, iconFont (14.0f * scale), scale);
}

// Replaces the whole toggle painting, so drawTickBox is not called from here. Hover, press and the
// on state don't affect the glyph's size or opacity; only enablement changes the opacity.
void LookAndFeelOverlaySymbol::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const bool enabled = button.isEnabled();
    withOpacity (g, enabled ? 1.0f : 0.5f, [&] {
        // Arrows and the caret have large glyphs in the icon font.
        const auto& text = button.getButtonText();
        // At a scale of 1.5 a lone arrow is 15 high and other text 16.5.
        g.setFont (iconFont ((OverlayVariantGeometry::isSmallToggleSymbol (text) ? 10.0f : 11.0f) * scale));
        g.setColour (buttonTextColour (button));

        // The clamps below matter for tiny buttons: a width of 1 would otherwise give the text box
        // a width of -1.
        const int yIndent = buttonTextIndent (button);
        g.drawFittedText (text, 1, yIndent, std::max (0, button.getWidth() - 2),
                          std::max (0, button.getHeight() - 2 * yIndent), juce::Justification::centred, 2, 0.0f);
    });
}

//==============================================================================
LfTextEditor::LfTextEditor()
{
    applyTextFieldColours (*this, 0xff111111, 0xff111111, true);
}

LfTextEditor::~LfTextEditor() = default;

void LfTextEditor::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    // A fixed colour, a little lighter than the table's TextEditor::backgroundColourId, so
    // changing that id does not change the field painted here.
    g.setColour (Colour (0xffeeeeee));
    g.fillRect (0, 0, width, height);
}

void LfTextEditor::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    // Fully transparent, so no pixel changes. The override is still needed, since without it the
    // base look's outline would be drawn.
    g.setColour (juce::Colours::transparentBlack);
    g.drawRect (0, 0, width, height, 1);
}

juce::Font LfTextEditor::getLabelFont (juce::Label&)
{
    // drawLabel fetches its font through this virtual method, and JUCE's Label asks it for the
    // font of its inline editor, so the text keeps its size when editing starts.
    return regular (15.0f * scale);
}

void LfTextEditor::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Filled before the test, so a label whose text is skipped still gets its background, unlike
    // in LfBubbleTextEditor.
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    if (isInvisibleTextLabel (label))
        return;
    drawFramedLabel (g, label, getLabelFont (label), labelTextColour (label));
}

//==============================================================================
LfBubbleTextEditor::LfBubbleTextEditor()
{
    applyTextFieldColours (*this, 0xff000000, 0xff000000, false);
}

LfBubbleTextEditor::~LfBubbleTextEditor() = default;

void LfBubbleTextEditor::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (juce::Colours::white);
    g.fillRect (0, 0, width, height);
}

// Left empty to suppress the base look's outline. The black frame around bubble labels comes from
// drawFramedLabel.
void LfBubbleTextEditor::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&)
{
}

juce::Font LfBubbleTextEditor::getLabelFont (juce::Label&)
{
    // drawLabel spells out the same font instead of calling this, so both have to be changed
    // together.
    return regular (15.0f * scale);
}

void LfBubbleTextEditor::drawLabel (juce::Graphics& g, juce::Label& label)
{
    if (isInvisibleTextLabel (label))
        return;
    // The bubble's text always reads the same: no background, black, and the
    // fixed font whatever the label or a subclass asks for.
    drawFramedLabel (g, label, regular (15.0f * scale), juce::Colours::black);
}

//==============================================================================
LookAndFeelOverlayCheckbox::LookAndFeelOverlayCheckbox()
{
    // The text colours of LfTextEditor with the shortened table of LfBubbleTextEditor.
    applyTextFieldColours (*this, 0xff111111, 0xff111111, false);
}

LookAndFeelOverlayCheckbox::~LookAndFeelOverlayCheckbox() = default;

void LookAndFeelOverlayCheckbox::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y,
                                              float w, float h, bool ticked, bool, bool isMouseOver,
                                              bool isButtonDown)
{
    // The body sits 3 pixels lower than the area passed in, at any scale, and is drawn whether
    // ticked or not. Enablement is asked of the component; the argument for it goes unnamed.
    drawAwesomeButtonBackground (g, x, y + 3.0f, w, h, isMouseOver, isButtonDown, component.isEnabled());

    if (! ticked)
        return;

    // The check's shadow lies one pixel right of and below the glyph.
    const float t = 10.0f * scale;
    // Both icon areas are the tick area grown by t on each side, then shifted, which leaves room
    // for a glyph larger than the box. For a 20 x 20 box at (4, 4) and scale 1, the shadow's area
    // is 40 x 40 at (-4, -4) and the check's is the same size at (-5, -5). The shadow goes first
    // so that the black check covers it.
    const float size = 13.0f * scale;
    g.setColour (Colour (0x22000000));
    FontAwesomeIcons::drawIcon (g, FontAwesomeIcons::check, size, { x - t + 2.0f, y + 2.0f - t, w + 2 * t, h + 2 * t });
    g.setColour (juce::Colours::black);
    FontAwesomeIcons::drawIcon (g, FontAwesomeIcons::check, size, { x - t + 1.0f, y + 1.0f - t, w + 2 * t, h + 2 * t });
}

//==============================================================================
LfColourComboButton::LfColourComboButton() = default;
LfColourComboButton::~LfColourComboButton() = default;

void LfColourComboButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // A 100 x 24 button at scale 1 gets an 88 x 12 swatch at (6, 6). Under 12 pixels wide, the
    // swatch's width is held at 0.
    const float inset = 6.0f * scale;
    // The on colour is used whatever the toggle state, so this one id on the button decides the
    // swatch.
    g.setColour (button.findColour (juce::TextButton::textColourOnId));
    g.fillRoundedRectangle (inset, inset, std::max (0.0f, (float) button.getWidth() - 2 * inset),
                            std::max (0.0f, (float) button.getHeight() - 2 * inset), 4.0f * scale);
}

//==============================================================================
LookAndFeelOverlayComboButton::LookAndFeelOverlayComboButton() = default;
LookAndFeelOverlayComboButton::~LookAndFeelOverlayComboButton() = default;

void LookAndFeelOverlayComboButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (regular (14.0f * scale));
    // Takes the combo box id, not a text button id, so the button follows the colour set for combo
    // boxes. The arrow below is filled with it too.
    g.setColour (button.findColour (juce::ComboBox::textColourId));
    g.drawFittedText (button.getButtonText(),
                      OverlayVariantGeometry::comboButtonTextBounds (button.getWidth(), button.getHeight(), scale),
                      juce::Justification::centredLeft, 1, 1.0f);
    // Needs the same width, height and scale as the text box above, because the arrow's height is
    // derived from that box's centre line.
    g.fillPath (OverlayVariantGeometry::comboButtonArrow (button.getWidth(), button.getHeight(), scale));
}
