#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class GlobalParamList;

//==============================================================================
// What every part of the product's settings dialog draws with: its colours,
// fonts, look-and-feel, small widgets and layout helpers. Sizes are design
// lengths times the dialog scale s, each product truncated on its own.
//==============================================================================

// The six colours the section bodies draw with.
struct KV_SettingsTheme
{
    KV_SettingsTheme();

    // The dialog's theme for the product theme in force: the panel background
    // and its red as the accent.
    static KV_SettingsTheme fromProduct (juce::Colour background, juce::Colour accent);

    juce::Colour background;
    juce::Colour raised;
    juce::Colour text;
    juce::Colour secondaryText;
    juce::Colour accent;
    juce::Colour outline;
};

// Open Sans Regular and SemiBold from the embedded fonts, made once per process.
struct KV_Fonts
{
    static juce::Font getRegular (float height);
    static juce::Font getBold (float height);
};

// The look of the section bodies: flat frames, tick boxes, round radio buttons,
// bar sliders that show only their value, and thumb-only scroll bars.
class KV_SettingsLF : public juce::LookAndFeel_V4
{
public:
    KV_SettingsLF();
    ~KV_SettingsLF() override;

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    // Whether a button label is an icon: its first character lies in the icon
    // font's private-use range.
    static bool isIconText (const juce::String& text);

    float scale = 1.0f;
    KV_SettingsTheme theme;
};

// The value box of a settings slider: its editor types centred.
class KV_CenteredSliderLabel : public juce::Label
{
public:
    void editorShown (juce::TextEditor*) override;
};

// A read-only text field whose text cannot be selected.
class KV_StaticTextEditor : public juce::TextEditor
{
public:
    KV_StaticTextEditor();
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseDoubleClick (const juce::MouseEvent&) override {}
};

// Word-wrapped text with a small mark-up: a line starting with "### " is a
// heading, text between "**" pairs is bold; everything else in the body font.
class KV_InstructionsText : public juce::Component
{
public:
    void paint (juce::Graphics&) override;

    // The text as it is drawn.
    static juce::AttributedString format (const juce::String& text, const juce::Font& body, const juce::Font& bold,
                                          const juce::Font& heading, juce::Colour colour);
    // Its height when laid out at `width`.
    float layoutHeight (float width) const;

    juce::String text;
    juce::Font bodyFont { 13.0f };
    juce::Font boldFont { 13.0f, juce::Font::bold };
    juce::Font headingFont { 15.0f, juce::Font::bold };
    juce::Colour textColour { juce::Colours::white };
};

// Theming helpers of the section bodies.
void kv_themeLabel (juce::Label&, const KV_SettingsTheme&, float scale, bool heading = true);
void kv_themeTextEditor (juce::TextEditor&, const KV_SettingsTheme&, float scale);
void kv_themeTextButton (juce::TextButton&, const KV_SettingsTheme&);
void kv_themeToggle (juce::ToggleButton&, const KV_SettingsTheme&);
// Every direct child button repaints on hover and never takes keyboard focus.
void kv_enableHoverOnButtons (juce::Component&);

// Layout and set-up helpers shared by the dialog frame and its section bodies.
namespace KV_SettingsParts
{
// A design length in pixels at scale s, truncated.
inline int px (float designLength, float s) { return static_cast<int> (designLength * s); }

// Cuts a slice of height h from the top of `area` (never more than is left).
inline juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int h)
{
    return area.removeFromTop (std::min (h, area.getHeight()));
}

// Sets a global parameter to a logical value, telling its listeners.
void setGlobal (GlobalParamList& list, int index, double logical);

// The text of an icon-font button: the glyph as one character.
juce::String iconText (int glyph);

// Multi-line, read-only, no caret, no scroll bars, no border.
void setUpStaticText (KV_StaticTextEditor&);

// Every child back to the default look before the children go.
void detachLookAndFeels (juce::Component&);
} // namespace KV_SettingsParts
