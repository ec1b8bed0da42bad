/*
 * Supplies the look of the settings dialog: fonts, painting of controls, marked-up text and small
 * set-up helpers. KV_SettingsLF reads its public scale and theme whenever it paints, so a change
 * there shows at the next repaint. The kv_theme functions work the other way: they copy colours,
 * and for labels and text editors a font, into one widget, and have to be called again after the
 * theme or scale changes. KV_InstructionsText sends measuring and painting through the same format
 * function, so both see the same lines. A look-and-feel set on child components has to be taken
 * off with detachLookAndFeels before it is destroyed.
 */
#include "shell/KV_SettingsWidgets.h"

#include "gui/KV_Colours.h"
#include "lookandfeel/FontManager.h"
#include "params/ParamList.h"

#include <BinaryData.h>

#include <algorithm>

using namespace KV_SettingsParts;

//==============================================================================
KV_SettingsTheme::KV_SettingsTheme()
    : background (KV::BG),
      raised (KV::BG.brighter (0.08f)),
      text (0xffffffff),
      secondaryText (0xffbbbabb),
      accent (0xffffcc00),
      outline (0xff404040)
{
}

// Starts from the default theme, so text, secondaryText and outline keep their fixed values
// whatever the product colours are; only background, raised and accent follow the arguments.
KV_SettingsTheme KV_SettingsTheme::fromProduct (juce::Colour background, juce::Colour accent)
{
    KV_SettingsTheme t;
    t.background = background;
    t.raised = background.brighter (0.1f);
    t.accent = accent;
    return t;
}

//==============================================================================
namespace
{
// The static is filled at the first call, so no typeface is created while the binary is still
// loading. Later calls only copy the reference-counted pointer.
juce::Typeface::Ptr regularFace()
{
    static const juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor (
        BinaryData::opensansregularwebfont_ttf, static_cast<size_t> (BinaryData::opensansregularwebfont_ttfSize));
    return face;
}

juce::Typeface::Ptr boldFace()
{
    static const juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor (
        BinaryData::opensanssemiboldwebfont_ttf, static_cast<size_t> (BinaryData::opensanssemiboldwebfont_ttfSize));
    return face;
}
} // namespace

// A font made from a typeface starts with JUCE's default height, so withHeight has to follow. The
// height is used as given: callers multiply by the dialog scale themselves.
juce::Font KV_Fonts::getRegular (float height) { return juce::Font (regularFace()).withHeight (height); }
juce::Font KV_Fonts::getBold (float height) { return juce::Font (boldFace()).withHeight (height); }

//==============================================================================
KV_SettingsLF::KV_SettingsLF() = default;
KV_SettingsLF::~KV_SettingsLF() = default;

// The empty test comes first because there is no first character to judge. Everything from 0xf000
// upwards counts as an icon: 0xf013 does, 'C' (0x43) does not. Later characters are not looked at.
bool KV_SettingsLF::isIconText (const juce::String& text) { return text.isNotEmpty() && text[0] > 0xefff; }

void KV_SettingsLF::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                   bool vertical, int thumbStart, int thumbSize, bool, bool)
{
    g.setColour (theme.accent.withAlpha (0.6f));
    // The thumb keeps one pixel free on each side: start 10 and size 40 in a vertical bar 8 wide
    // give a thumb from 11, 38 long and 6 wide. The max calls stop a tiny bar from producing a
    // negative size.
    const auto thumb = vertical ? juce::Rectangle<int> (x + 1, thumbStart + 1, std::max (0, width - 2), std::max (0, thumbSize - 2))
                                : juce::Rectangle<int> (thumbStart + 1, y + 1, std::max (0, thumbSize - 2), std::max (0, height - 2));
    g.fillRoundedRectangle (thumb.toFloat(), 2.0f * scale);
}

void KV_SettingsLF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                          bool highlighted, bool)
{
    const float t = 1.5f * scale;
    // A stroke is centred on its path, so a frame on the very edge would lose its outer half.
    // Moving it in by the full line width keeps it inside the button.
    const auto frame = button.getLocalBounds().toFloat().reduced (t);
    const bool on = button.getToggleState();
    juce::Colour outline;
    // Disabled is tested first, so a disabled button that is switched on shows neither the accent
    // nor the fill.
    if (! button.isEnabled())
        outline = theme.secondaryText.withAlpha (0.35f);
    else if (highlighted || on)
    {
        outline = theme.accent;
        if (on)
        {
            // The fill is painted before the outline below, which would otherwise be tinted along
            // its inner half.
            g.setColour (theme.accent.withAlpha (0.15f));
            g.fillRoundedRectangle (frame, 3.0f * scale);
        }
    }
    else
        outline = theme.secondaryText;
    g.setColour (outline);
    g.drawRoundedRectangle (frame, 3.0f * scale, t);
}

// The button height is ignored. drawButtonText sets the same 14-unit font itself, so the two sizes
// must change together or widths that JUCE measures with this font no longer fit the drawn text.
juce::Font KV_SettingsLF::getTextButtonFont (juce::TextButton&, int) { return KV_Fonts::getRegular (14.0f * scale); }

void KV_SettingsLF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    if (! button.isEnabled())
        g.setColour (theme.secondaryText.withAlpha (0.4f));
    else if (highlighted || button.getToggleState())
        g.setColour (theme.accent);
    else
        g.setColour (theme.text);

    const auto text = button.getButtonText();
    const auto area = button.getLocalBounds();
    if (isIconText (text))
    {
        // The icon is limited by the design size and by the button: at scale 1 a button 20 high
        // gets 12, and one 40 high gets 16 instead of 24.
        const float size = std::min (16.0f * scale, 0.6f * static_cast<float> (area.getHeight()));
        FontAwesomeIcons::drawIcon (g, text[0], size, area.toFloat());
        return;
    }
    g.setFont (KV_Fonts::getRegular (14.0f * scale));
    g.drawText (text, area, juce::Justification::centred, false);
}

void KV_SettingsLF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    // Three shapes share this method: a round radio button, a framed segment and a tick box. The
    // first and last set textX and go on to the common caption code at the end; the segment
    // centres its own caption and returns early.
    const float t = 1.5f * scale;
    const bool on = button.getToggleState();
    const bool lit = highlighted || on;
    const auto bounds = button.getLocalBounds();
    const int h = bounds.getHeight();
    const auto frameColour = lit ? theme.accent : theme.secondaryText;
    int textX = 0;

    // The property is tested before the radio group, so a grouped button that carries it is drawn
    // as a circle and not as a segment.
    if (button.getProperties()["kv_style"].toString() == "radio_circle")
    {
        const float d = 14.0f * scale;
        const juce::Rectangle<float> circle (t, static_cast<float> (h / 2) - d / 2.0f, d, d);
        g.setColour (frameColour);
        g.drawEllipse (circle, t);
        if (on)
        {
            g.setColour (theme.accent);
            // A quarter of the diameter comes off each side, so the dot is half as wide as the
            // ring: 7 within 14 at scale 1.
            g.fillEllipse (circle.reduced (d / 4.0f));
        }
        // Diameter and gap are truncated separately. At scale 1.25 that is 17 (from 17.5) plus 10,
        // so the caption starts at 27.
        textX = static_cast<int> (d) + px (8.0f, scale);
    }
    else if (button.getRadioGroupId() != 0)
    {
        const auto frame = bounds.toFloat().reduced (t);
        if (on)
        {
            g.setColour (theme.accent.withAlpha (0.15f));
            g.fillRoundedRectangle (frame, 3.0f * scale);
        }
        g.setColour (frameColour);
        g.drawRoundedRectangle (frame, 3.0f * scale, t);
        g.setColour (theme.text);
        g.setFont (KV_Fonts::getRegular (14.0f * scale));
        g.drawText (button.getButtonText(), bounds, juce::Justification::centred, false);
        return;
    }
    else
    {
        // Unlike the circle, the box has a whole-pixel side, and its top is found with integer
        // halves: height 24 and side 14 give a top of 5.
        const int d = px (14.0f, scale);
        const juce::Rectangle<float> box (t, static_cast<float> (h / 2 - d / 2), static_cast<float> (d), static_cast<float> (d));
        g.setColour (frameColour);
        g.drawRoundedRectangle (box, 2.0f * scale, t);
        if (on)
        {
            g.setColour (theme.accent);
            g.fillRoundedRectangle (box.reduced (2.0f * scale), 1.0f * scale);
        }
        textX = d + px (8.0f, scale);
    }

    g.setColour (theme.text);
    g.setFont (KV_Fonts::getRegular (14.0f * scale));
    g.drawText (button.getButtonText(), juce::Rectangle<int> (textX, 0, std::max (0, bounds.getWidth() - textX), h),
                juce::Justification::centredLeft, false);
}

// Keeps the font each label was given, so the sizes set by kv_themeLabel and createSliderTextBox
// are the ones drawn.
juce::Font KV_SettingsLF::getLabelFont (juce::Label& label) { return label.getFont(); }

// The slider positions are ignored, so nothing in this frame moves with the value; the number
// appears in the label made by createSliderTextBox. The clamps keep a slider narrower than two
// line widths from getting a negative frame.
void KV_SettingsLF::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                                      juce::Slider::SliderStyle, juce::Slider&)
{
    const float t = 1.5f * scale;
    const juce::Rectangle<float> frame (static_cast<float> (x) + t, static_cast<float> (y) + t,
                                        std::max (0.0f, static_cast<float> (width) - 2.0f * t),
                                        std::max (0.0f, static_cast<float> (height) - 2.0f * t));
    g.setColour (theme.secondaryText);
    g.drawRoundedRectangle (frame, 3.0f * scale, t);
}

juce::Label* KV_SettingsLF::createSliderTextBox (juce::Slider&)
{
    // The slider that asked for the label takes ownership of it. Font and colours are copied in
    // here, so a later change of theme or scale does not reach an existing label by itself.
    auto* label = new KV_CenteredSliderLabel();
    label->setJustificationType (juce::Justification::centred);
    label->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    label->setFont (KV_Fonts::getRegular (14.0f * scale));
    label->setColour (juce::Label::textColourId, theme.text);
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::textWhenEditingColourId, theme.text);
    label->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineWhenEditingColourId, theme.accent);
    // These TextEditor ids are set on the label because juce::Label passes its explicitly set
    // colours on to the editor it opens for typing.
    label->setColour (juce::TextEditor::textColourId, theme.text);
    label->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::TextEditor::highlightColourId, theme.accent.withAlpha (0.3f));
    label->setColour (juce::TextEditor::highlightedTextColourId, theme.text);
    return label;
}

void KV_CenteredSliderLabel::editorShown (juce::TextEditor* editor)
{
    // The label makes a new editor for each edit, so the justification has to be set every time
    // one appears.
    if (editor != nullptr)
        editor->setJustification (juce::Justification::centred);
}

KV_StaticTextEditor::KV_StaticTextEditor() : juce::TextEditor ({}, 0)
{
    setReadOnly (true);
    setCaretVisible (false);
    setSelectAllWhenFocused (false);
    // Replaces the I-beam of a text editor, which would suggest a selection that the empty mouse
    // handlers never start.
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

//==============================================================================
juce::AttributedString KV_InstructionsText::format (const juce::String& text, const juce::Font& body,
                                                    const juce::Font& bold, const juce::Font& heading, juce::Colour colour)
{
    // Works line by line, and within a line from marker to marker. For "a **b** c" the first
    // marker is at 2 and the second at 5, which appends "a " in the body font, "b" in bold and
    // then, from position 7, " c" in the body font.
    juce::AttributedString s;
    s.setWordWrap (juce::AttributedString::byWord);
    s.setJustification (juce::Justification::topLeft);

    juce::StringArray lines;
    lines.addLines (text);
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto& line = lines[i];
        // A heading line is taken whole after its four-character prefix, so "**" inside it is
        // drawn as it stands.
        if (line.startsWith ("### "))
            s.append (line.substring (4), heading, colour);
        else
        {
            int pos = 0;
            for (;;)
            {
                const int open = line.indexOf (pos, "**");
                if (open < 0)
                {
                    if (pos < line.length())
                        s.append (line.substring (pos), body, colour);
                    break;
                }
                if (open > pos)
                    s.append (line.substring (pos, open), body, colour);
                // The search starts behind the opening marker, which would otherwise be found
                // again as its own end.
                const int close = line.indexOf (open + 2, "**");
                if (close < 0)
                {
                    // Without a closing marker the rest of the line, asterisks included, is plain
                    // body text. Bold therefore cannot run on into the next line.
                    s.append (line.substring (open), body, colour);
                    break;
                }
                // An empty pair "****" appends nothing, but pos still moves past it, so the loop
                // always advances.
                if (close > open + 2)
                    s.append (line.substring (open + 2, close), bold, colour);
                pos = close + 2;
            }
        }
        // addLines removed the line breaks, so they are put back between lines. None follows the
        // last one, as it could add an empty line to the measured height.
        if (i < lines.size() - 1)
            s.append ("\n", body, colour);
    }
    return s;
}

// Matches what paint draws only when `width` is the width the component will really have. Empty
// text or a width of zero or less takes no height.
float KV_InstructionsText::layoutHeight (float width) const
{
    if (text.isEmpty() || width <= 0.0f)
        return 0.0f;
    juce::TextLayout layout;
    layout.createLayout (format (text, bodyFont, boldFont, headingFont, textColour), width);
    return layout.getHeight();
}

void KV_InstructionsText::paint (juce::Graphics& g)
{
    if (text.isEmpty())
        return;
    // The layout is rebuilt at each paint because text, fonts and colour are public fields that
    // can change without notice. Whoever changes them has to call repaint.
    juce::TextLayout layout;
    layout.createLayout (format (text, bodyFont, boldFont, headingFont, textColour), static_cast<float> (getWidth()));
    layout.draw (g, getLocalBounds().toFloat());
}

//==============================================================================
void kv_themeLabel (juce::Label& label, const KV_SettingsTheme& theme, float scale, bool)
{
    label.setColour (juce::Label::textColourId, theme.text);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label.setFont (KV_Fonts::getBold (15.0f * scale));
}

void kv_themeTextEditor (juce::TextEditor& editor, const KV_SettingsTheme& theme, float scale)
{
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::textColourId, theme.text);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::highlightColourId, theme.accent.withAlpha (0.3f));
    // Same colour and alpha as in KV_SettingsLF::drawScrollbar, which reads its own theme and not
    // these ids; change both together.
    editor.setColour (juce::ScrollBar::thumbColourId, theme.accent.withAlpha (0.6f));
    editor.setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
    const auto font = KV_Fonts::getRegular (13.0f * scale);
    editor.setFont (font);
    // setFont and the text colour id only affect text inserted later, so text already in the
    // editor is restyled by these two calls.
    editor.applyFontToAllText (font);
    editor.applyColourToAllText (theme.text);
}

void kv_themeTextButton (juce::TextButton& button, const KV_SettingsTheme& theme)
{
    // KV_SettingsLF paints buttons from its own theme and reads none of these ids. They matter
    // when a button is drawn by a look-and-feel that does, such as JUCE's stock one.
    button.setColour (juce::TextButton::buttonColourId, theme.raised);
    button.setColour (juce::TextButton::buttonOnColourId, theme.accent);
    button.setColour (juce::TextButton::textColourOnId, theme.text);
    button.setColour (juce::TextButton::textColourOffId, theme.text);
}

void kv_themeToggle (juce::ToggleButton& toggle, const KV_SettingsTheme& theme)
{
    toggle.setColour (juce::ToggleButton::textColourId, theme.text);
    toggle.setColour (juce::ToggleButton::tickColourId, theme.accent);
    toggle.setColour (juce::ToggleButton::tickDisabledColourId, theme.secondaryText);
}

void kv_enableHoverOnButtons (juce::Component& parent)
{
    // Only direct children are visited, so this has to run after the buttons were added, and
    // buttons nested deeper need a call on their own parent.
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
        {
            button->setRepaintsOnMouseActivity (true);
            button->setWantsKeyboardFocus (false);
            button->setMouseClickGrabsKeyboardFocus (false);
        }
}

//==============================================================================
namespace KV_SettingsParts
{
void setGlobal (GlobalParamList& list, int index, double logical)
{
    // An index for which the list returns null is skipped. The value is converted by the parameter
    // itself, so callers pass it in the parameter's own units.
    if (auto* p = list[index])
        p->setNormalizedValue (p->logicalToNormalized (logical), true, 0xffff);
}

juce::String iconText (int glyph) { return juce::String::charToString (static_cast<juce::juce_wchar> (glyph)); }

void setUpStaticText (KV_StaticTextEditor& t)
{
    // The second argument turns on word wrap. With border and indents at zero the text starts
    // exactly at the component's top-left corner.
    t.setMultiLine (true, true);
    t.setReadOnly (true);
    t.setScrollbarsShown (false);
    t.setCaretVisible (false);
    t.setBorder ({ 0, 0, 0, 0 });
    t.setIndents (0, 0);
}

void detachLookAndFeels (juce::Component& c)
{
    // A null look-and-feel makes the child use its parent's or the default one again. JUCE expects
    // a look-and-feel to outlive its users, so this belongs before its destruction. Grandchildren
    // are not visited.
    for (auto* child : c.getChildren())
        child->setLookAndFeel (nullptr);
}
} // namespace KV_SettingsParts
