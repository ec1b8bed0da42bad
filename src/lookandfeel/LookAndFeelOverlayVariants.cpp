#include "lookandfeel/LookAndFeelOverlayVariants.h"

#include "lookandfeel/FontManager.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace
{
using juce::Colour;
using Rows = std::initializer_list<std::pair<int, std::uint32_t>>;

int trunc (float v) { return static_cast<int> (v); }

juce::Font regular (float height) { return FontManager::getRegularFont (height, false); }

juce::Font iconFont (float height) { return juce::Font (FontAwesomeIcons::getTypeface()).withHeight (height); }

// Colour ids of widgets from modules this library does not include.
constexpr int midiKeyboardShadowColourId = 0x1005006;      // MidiKeyboardComponent::shadowColourId
constexpr int unnamedColourId = 0x1005007;                 // an id JUCE gives no name
constexpr int codeEditorHighlightColourId = 0x1004502;     // CodeEditorComponent::highlightColourId
constexpr int colourSelectorLabelTextColourId = 0x1007001; // ColourSelector::labelTextColourId

// The dialog text-field look's own rows. The help bubble's text is black
// rather than near-black, so it passes its own two text colours.
void applyTextFieldColours (juce::LookAndFeel& lf, std::uint32_t editorText, std::uint32_t labelText,
                            bool withEditorWidgetRows)
{
    using namespace juce;
    const Rows rows {
        { TextButton::buttonColourId, 0xffffffff },
        { TextButton::buttonOnColourId, 0xffffffff },
        { TextButton::textColourOnId, 0xff111111 },
        { TextButton::textColourOffId, 0xff111111 },
        { TextEditor::backgroundColourId, 0xffe3e3e3 },
        { TextEditor::textColourId, editorText },
        { TextEditor::highlightColourId, 0x20000000 },
        { TextEditor::highlightedTextColourId, 0xff111111 },
        { TextEditor::focusedOutlineColourId, 0x00000000 },
        { TextEditor::shadowColourId, 0x50000000 },
        { CaretComponent::caretColourId, 0xff111111 },
        { Label::textColourId, labelText },
        { ScrollBar::thumbColourId, 0xaa222222 },
        { PopupMenu::backgroundColourId, 0xff383838 },
        { PopupMenu::textColourId, 0xffffffff },
        { PopupMenu::headerTextColourId, 0x66ffffff },
        { PopupMenu::highlightedTextColourId, 0xffffffff },
        { PopupMenu::highlightedBackgroundColourId, 0x99222222 },
        { ComboBox::outlineColourId, 0x00000000 },
        { ComboBox::textColourId, 0xffffffff },
        { ComboBox::backgroundColourId, 0xff000000 },
        { TextPropertyComponent::outlineColourId, 0x00000000 },
        { ListBox::outlineColourId, 0x00000000 },
        { Slider::thumbColourId, 0xffffffff },
        { Slider::trackColourId, 0x7fffffff },
        { Slider::rotarySliderOutlineColourId, 0x66000000 },
        { Slider::textBoxHighlightColourId, 0x20000000 },
        { Slider::textBoxOutlineColourId, 0x00000000 },
        { AlertWindow::textColourId, 0xff000000 },
        { AlertWindow::outlineColourId, 0xff666666 },
        { TooltipWindow::backgroundColourId, 0xffffffff },
        { DirectoryContentsDisplayComponent::highlightColourId, 0x20000000 },
        { Label::textWhenEditingColourId, 0xff000000 },
        { midiKeyboardShadowColourId, 0xffd3d3d3 },
        { unnamedColourId, 0xff000000 },
        { codeEditorHighlightColourId, 0x20000000 },
        { colourSelectorLabelTextColourId, 0xffffffff },
    };

    if (withEditorWidgetRows)
    {
        StandardColourTable::apply (lf, rows);
        return;
    }

    // The short table leaves out rows 78 to 96 (lasso, keyboard, code editor,
    // colour selector and key-mapping ids), which keep the base look's colours.
    const auto& ids = StandardColourTable::ids();
    for (int row = 0; row < StandardColourTable::numRows; ++row)
    {
        if (row >= 77 && row <= 95)
            continue;
        const int id = ids[static_cast<size_t> (row)];
        auto colour = StandardColourTable::v2Colour (id);
        for (const auto& [ownId, argb] : rows)
            if (ownId == id)
                colour = Colour (static_cast<juce::uint32> (argb));
        lf.setColour (id, colour);
    }
}

// Runs `draw` composited at `opacity`: a colour set while drawing would
// replace an opacity set on the context, so a disabled widget is drawn as a
// whole into a transparency layer.
template <typename Fn>
void withOpacity (juce::Graphics& g, float opacity, Fn&& draw)
{
    if (opacity >= 1.0f)
    {
        draw();
        return;
    }
    g.beginTransparencyLayer (opacity);
    draw();
    g.endTransparencyLayer();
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
        const int lines = std::max (1, trunc ((float) label.getHeight() / font.getHeight()));
        g.drawFittedText (label.getText(), 0, 0, label.getWidth(), label.getHeight(), label.getJustificationType(),
                          lines, label.getMinimumHorizontalScale());
        g.setColour (juce::Colours::black);
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }
    g.drawRect (label.getLocalBounds(), 1);
}
} // namespace

//==============================================================================
namespace OverlayVariantGeometry
{
bool isSmallToggleSymbol (const juce::String& text)
{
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
    return { trunc (8.5f * s), trunc (2.5f * s), std::max (0, width - trunc (26.5f * s)),
             std::max (0, height - trunc (6.5f * s)) };
}

juce::Path comboButtonArrow (int width, int height, float s)
{
    // 8·s wide and 4·s high, in the gap right of the text, level with the
    // text's centre line; the same place a combo box puts its arrow.
    const auto text = comboButtonTextBounds (width, height, s).toFloat();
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
    // As the base look's button text, in the icon font: a white copy one pixel
    // lower, then the glyph in the on/off colour.
    g.setFont (iconFont (14.0f * scale));

    const int yIndent = std::min (4, button.proportionOfHeight (0.3f));
    const int top = trunc (1.5f * scale) + yIndent;
    const int w = std::max (0, button.getWidth() - 2);
    const int h = std::max (0, button.getHeight() - 2 * yIndent);
    const auto& text = button.getButtonText();

    g.setColour (juce::Colours::white);
    g.drawFittedText (text, 1, top, w, h, juce::Justification::centred, 2, 0.0f);

    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.drawFittedText (text, 1, top - 1, w, h, juce::Justification::centred, 2, 0.0f);
}

void LookAndFeelOverlaySymbol::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const bool enabled = button.isEnabled();
    withOpacity (g, enabled ? 1.0f : 0.5f, [&] {
        // Arrows and the caret have large glyphs in the icon font.
        const auto& text = button.getButtonText();
        g.setFont (iconFont ((OverlayVariantGeometry::isSmallToggleSymbol (text) ? 10.0f : 11.0f) * scale));
        g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                : juce::TextButton::textColourOffId)
                         .withMultipliedAlpha (enabled ? 1.0f : 0.5f));

        const int yIndent = std::min (4, button.proportionOfHeight (0.3f));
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
    g.setColour (Colour (0xffeeeeee));
    g.fillRect (0, 0, width, height);
}

void LfTextEditor::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (juce::Colours::transparentBlack);
    g.drawRect (0, 0, width, height, 1);
}

juce::Font LfTextEditor::getLabelFont (juce::Label&)
{
    return regular (15.0f * scale);
}

void LfTextEditor::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    if (isInvisibleTextLabel (label))
        return;
    drawFramedLabel (g, label, getLabelFont (label),
                     label.findColour (juce::Label::textColourId).withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.5f));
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

void LfBubbleTextEditor::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&)
{
}

juce::Font LfBubbleTextEditor::getLabelFont (juce::Label&)
{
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
    applyTextFieldColours (*this, 0xff111111, 0xff111111, false);
}

LookAndFeelOverlayCheckbox::~LookAndFeelOverlayCheckbox() = default;

void LookAndFeelOverlayCheckbox::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y,
                                              float w, float h, bool ticked, bool, bool isMouseOver,
                                              bool isButtonDown)
{
    drawAwesomeButtonBackground (g, x, y + 3.0f, w, h, isMouseOver, isButtonDown, component.isEnabled());

    if (! ticked)
        return;

    // The check's shadow lies one pixel right of and below the glyph.
    const float t = 10.0f * scale;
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
    const float inset = 6.0f * scale;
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
    g.setColour (button.findColour (juce::ComboBox::textColourId));
    g.drawFittedText (button.getButtonText(),
                      OverlayVariantGeometry::comboButtonTextBounds (button.getWidth(), button.getHeight(), scale),
                      juce::Justification::centredLeft, 1, 1.0f);
    g.fillPath (OverlayVariantGeometry::comboButtonArrow (button.getWidth(), button.getHeight(), scale));
}
