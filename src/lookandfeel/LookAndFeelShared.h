#pragma once

// Pieces shared by the look-and-feel implementations of this library; not for
// use outside src/lookandfeel.

#include "lookandfeel/FontManager.h"
#include "lookandfeel/ScalableLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace lnf_shared
{
//==============================================================================
// Sizes and fonts

// Truncation toward zero, as every size that must be whole pixels uses it.
inline int trunc (float v) { return static_cast<int> (v); }

// n·s truncated toward zero.
inline int scaled (float n, float s) { return trunc (n * s); }

inline juce::Font regular (float height) { return FontManager::getRegularFont (height, false); }
inline juce::Font bold (float height) { return FontManager::getBoldFont (height, false); }

//==============================================================================
// Colours

// Colour ids of widgets from modules this library does not include.
constexpr int midiKeyboardShadowColourId = 0x1005006;      // MidiKeyboardComponent::shadowColourId
constexpr int unnamedColourId = 0x1005007;                 // an id JUCE gives no name
constexpr int codeEditorHighlightColourId = 0x1004502;     // CodeEditorComponent::highlightColourId
constexpr int colourSelectorLabelTextColourId = 0x1007001; // ColourSelector::labelTextColourId

using ColourRows = std::vector<std::pair<int, std::uint32_t>>;

// The rows of the given groups, joined in order (a later row of an id wins).
inline ColourRows joinRows (std::initializer_list<ColourRows> groups)
{
    ColourRows rows;
    for (const auto& group : groups)
        rows.insert (rows.end(), group.begin(), group.end());
    return rows;
}

// The rows every look with colours of its own lists alike: a white tooltip,
// black text while a label is edited, and the ids of other modules (only the
// code editor's highlight differs between the looks).
inline ColourRows commonRows (std::uint32_t codeEditorHighlight)
{
    return {
        { juce::TooltipWindow::backgroundColourId, 0xffffffff },
        { juce::Label::textWhenEditingColourId, 0xff000000 },
        { midiKeyboardShadowColourId, 0xffd3d3d3 },
        { unnamedColourId, 0xff000000 },
        { codeEditorHighlightColourId, codeEditorHighlight },
        { colourSelectorLabelTextColourId, 0xffffffff },
    };
}

// White text button bodies.
inline ColourRows whiteButtonRows()
{
    return {
        { juce::TextButton::buttonColourId, 0xffffffff },
        { juce::TextButton::buttonOnColourId, 0xffffffff },
    };
}

// The dark popup menu with white text and the black combo box.
inline ColourRows darkMenuRows()
{
    return {
        { juce::PopupMenu::textColourId, 0xffffffff },
        { juce::PopupMenu::headerTextColourId, 0x66ffffff },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x99222222 },
        { juce::ComboBox::textColourId, 0xffffffff },
        { juce::ComboBox::backgroundColourId, 0xff000000 },
    };
}

// No outlines around text fields, combo boxes, lists and slider text boxes.
inline ColourRows clearOutlineRows()
{
    return {
        { juce::TextEditor::focusedOutlineColourId, 0x00000000 },
        { juce::ComboBox::outlineColourId, 0x00000000 },
        { juce::TextPropertyComponent::outlineColourId, 0x00000000 },
        { juce::ListBox::outlineColourId, 0x00000000 },
        { juce::Slider::textBoxOutlineColourId, 0x00000000 },
    };
}

// Black selections and grey outlines of fields and lists.
inline ColourRows blackSelectionGreyOutlineRows()
{
    return {
        { juce::TextEditor::highlightColourId, 0xff000000 },
        { juce::TextEditor::highlightedTextColourId, 0xffffffff },
        { juce::ComboBox::outlineColourId, 0x99808080 },
        { juce::TextPropertyComponent::outlineColourId, 0x99808080 },
        { juce::ListBox::outlineColourId, 0x99808080 },
        { juce::Slider::textBoxHighlightColourId, 0xff000000 },
        { juce::Slider::textBoxOutlineColourId, 0x99808080 },
        { juce::DirectoryContentsDisplayComponent::highlightColourId, 0xff000000 },
    };
}

// The alpha of a widget's text: half when disabled.
inline float enabledAlpha (const juce::Component& c) { return c.isEnabled() ? 1.0f : 0.5f; }

// A label's text colour, at half alpha when disabled.
inline juce::Colour labelTextColour (const juce::Label& label)
{
    return label.findColour (juce::Label::textColourId).withMultipliedAlpha (enabledAlpha (label));
}

// A button's on or off text colour by its toggle state, at half alpha when disabled.
inline juce::Colour buttonTextColour (const juce::Button& button)
{
    return button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                      : juce::TextButton::textColourOffId)
        .withMultipliedAlpha (enabledAlpha (button));
}

//==============================================================================
// Drawing

// The vertical indent of a button's text: 30 % of its height, at most 4.
inline int buttonTextIndent (const juce::Component& button) { return std::min (4, button.proportionOfHeight (0.3f)); }

// The overlay look's button text in `font`: a white copy 1.5·s below the
// indent, then the text one pixel higher in the button's text colour.
inline void drawLiftedButtonText (juce::Graphics& g, juce::TextButton& button, const juce::Font& font, float s)
{
    g.setFont (font);

    const int yIndent = buttonTextIndent (button);
    const int top = trunc (1.5f * s) + yIndent;
    const int w = std::max (0, button.getWidth() - 2);
    const int h = std::max (0, button.getHeight() - 2 * yIndent);
    const auto& text = button.getButtonText();

    g.setColour (juce::Colours::white);
    g.drawFittedText (text, 1, top, w, h, juce::Justification::centred, 2, 0.0f);

    g.setColour (buttonTextColour (button));
    g.drawFittedText (text, 1, top - 1, w, h, juce::Justification::centred, 2, 0.0f);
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
} // namespace lnf_shared
