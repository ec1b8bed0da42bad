#pragma once

#include "lookandfeel/ScalableLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The editor's toolbar strip: text buttons and the preset box on raised,
// rounded, vertically shaded plates in the button colour, the box's label, its
// dark drop-down list of presets, the editor's tooltips and the look of text
// fields that use it. The editor owns one instance (and one of each subclass
// below) and writes `scale` into all of them whenever the UI scale changes.
class LookAndFeelToolbar : public juce::ScalableLookAndFeel
{
public:
    LookAndFeelToolbar();
    ~LookAndFeelToolbar() override;

    // Regular 14, not scaled; drawButtonText scales it. JUCE's two-argument
    // overload stays as the base has it.
    virtual juce::Font getTextButtonFont (juce::TextButton&);
    using juce::LookAndFeel_V4::getTextButtonFont;

    // The raised plate of buttons and the preset box, in colour c.
    void drawAwesomeButtonBackground (juce::Graphics&, float x, float y, float w, float h, bool isHighlighted,
                                      bool isDown, bool isEnabled, juce::Colour c);

    // The six plate colours derived from c, outer layer first (start, end),
    // then the middle and the inner layer: darkened by 0.7 when down, then,
    // when disabled, the outer start at half alpha and the others at half
    // brightness.
    static std::array<juce::Colour, 6> plateColours (juce::Colour c, bool isDown, bool isEnabled);

    // The three plate layers, outer first; each is a rounded rectangle of
    // corner radius 3·s.
    static std::array<juce::Rectangle<float>, 3> plateLayers (float x, float y, float w, float h);

    // The layout of a tooltip: centred lines of regular 13·s in `colour`,
    // balanced, at most int(360.5·s) wide.
    juce::TextLayout layoutTooltipText (const juce::String& text, const juce::Colour& colour) const;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    // Buttons
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool isHighlighted,
                               bool isDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isHighlighted, bool isDown) override;
    void changeToggleButtonWidthToFitText (juce::ToggleButton&) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float, float, float, float, bool, bool, bool, bool) override {}

    // Text fields
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    // Popup menus
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& name) override;
    void drawPopupMenuUpDownArrow (juce::Graphics&, int width, int height, bool isScrollUpArrow) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    // The preset box and labels
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    // Tooltips
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
};

// Icon buttons of the toolbar: the button text is a single glyph of the icon
// font (undo, redo, help, settings, the preset steps).
class LookAndFeelToolbarSymbol : public LookAndFeelToolbar
{
public:
    // The icon height of a toggle button showing `text`: the arrows and the
    // preset-step carets are drawn smaller than the other symbols.
    static float toggleGlyphHeight (const juce::String& text, float scale);

    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isHighlighted, bool isDown) override;
};

// The state switch showing "A" and "B" side by side with "A" bright: the
// button of state A.
class LookAndFeelToolbarAB : public LookAndFeelToolbar
{
public:
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isHighlighted, bool isDown) override;
};

// The state switch with "B" bright: the button of state B.
class LookAndFeelToolbarBA : public LookAndFeelToolbar
{
public:
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isHighlighted, bool isDown) override;
};
