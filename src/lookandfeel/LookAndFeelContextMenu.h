#pragma once

#include "lookandfeel/ScalableLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

// The light look of the editor's right-click menus (the global context menu
// and the preset box's menu): white background, black text, a light grey bar
// behind the highlighted item, thin two-tone separators and a bold section
// header. The owner attaches it to the PopupMenu before showing it and writes
// `scale` (the editor: UI scale times the host's display scale; a preset box:
// the scale the box is given).
//
// The button, label, combo-box and tooltip overrides belong to the same look
// but no widget of the plug-in draws through them.
class LookAndFeelContextMenu : public juce::ScalableLookAndFeel
{
public:
    LookAndFeelContextMenu();
    ~LookAndFeelContextMenu() override;

    // The font of drawButtonText: regular 14, not scaled. JUCE's two-argument
    // overload stays as the base has it.
    virtual juce::Font getTextButtonFont (juce::TextButton&);
    using juce::LookAndFeel_V4::getTextButtonFont;

    // Buttons of this look have no body.
    void drawAwesomeButtonBackground (juce::Graphics&, float /*x*/, float /*y*/, float /*w*/, float /*h*/, bool, bool) {}

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    // Popup menus
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& name) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void drawPopupMenuUpDownArrow (juce::Graphics&, int width, int height, bool isScrollUpArrow) override;

    // Tooltips
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // Buttons
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isHighlighted, bool isDown) override;
    void changeToggleButtonWidthToFitText (juce::ToggleButton&) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float, float, float, float, bool, bool, bool, bool) override {}

    // Combo boxes and labels
    void drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&) override {}
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override {}
    juce::Font getLabelFont (juce::Label&) override;
};

// Drawing shared by the context menu and the toolbar look-and-feels.
namespace LookAndFeelContextMenuHelpers
{
// The layout of a context-menu tooltip: centred lines of regular 14 (not
// scaled) in `colour`, balanced, at most 200 pixels wide.
juce::TextLayout layoutTooltipText (const juce::String& text, const juce::Colour& colour);

// How a look-and-feel varies the common popup menu item.
struct MenuItemStyle
{
    int separatorInset = 4;                           // left and right inset of the separator lines
    juce::Colour separatorDark { 0x20000000 };        // upper separator line
    juce::Colour separatorLight { 0x10ffffff };       // the line below it
    bool limitFontToItemHeight = true;                // font at most item height / 1.3
    int iconInset = 5;                                // inset of the icon / tick area
    int textRightGap = 3;                             // space kept free right of the text
    float shortcutHeight = 0.0f;                      // > 0: shortcut in regular this height, else 0.75 × item font
};

// The two separator lines of a separator item drawn into `area`: the dark one
// and the light one below it (either may be empty).
std::pair<juce::Rectangle<int>, juce::Rectangle<int>> separatorLines (juce::Rectangle<int> area, int inset);

// A popup menu item in the style shared by both menu looks; colours and the
// item font come from lf.
void drawMenuItem (juce::LookAndFeel& lf, juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                   bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                   const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour* textColour,
                   const MenuItemStyle& style);

// The scroll arrow of a menu too long for the screen: the menu background
// fading out towards the arrow's outer edge and a half-transparent triangle.
void drawScrollArrow (juce::LookAndFeel& lf, juce::Graphics& g, int width, int height, bool isScrollUpArrow);
} // namespace LookAndFeelContextMenuHelpers
