#pragma once

#include "lookandfeel/ScalableLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The light look of the overlays and dialogs: raised grey buttons, circular
// tick boxes, combo boxes, labels, text fields, tooltips, popup menus, alert
// windows and the title bar and close button of the window hosting an overlay.
// The editor also installs one instance as JUCE's default look-and-feel, so
// every font without an explicit typeface renders in the regular text face.
// Every size is multiplied by `scale` at the moment of drawing.
class LookAndFeelOverlay : public juce::ScalableLookAndFeel
{
public:
    LookAndFeelOverlay();
    ~LookAndFeelOverlay() override;

    //==============================================================================
    // Operations of its own (subclasses override these).

    // The font of a text button's label. Takes no height, unlike JUCE's
    // two-argument version, which stays reachable through the using-declaration.
    using juce::LookAndFeel_V4::getTextButtonFont;
    virtual juce::Font getTextButtonFont (juce::TextButton&);

    // The raised button body drawn by buttons, combo boxes and icon tick boxes.
    virtual void drawAwesomeButtonBackground (juce::Graphics&, float x, float y, float width, float height,
                                              bool isMouseOver, bool isButtonDown, bool isEnabled);

    // A menu item painter with the older parameter list (whole item area of
    // width x height). JUCE calls only the rectangle-based version.
    using juce::LookAndFeel_V4::drawPopupMenuItem;
    virtual void drawPopupMenuItem (juce::Graphics&, int width, int height, bool isSeparator, bool isActive,
                                    bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                    const juce::String& shortcutKeyText, juce::Image* image,
                                    const juce::Colour* textColour);

    // The tooltip text in regular 14·s and `colour`, with balanced line lengths
    // no wider than 300·s.
    juce::TextLayout layoutTooltipText (const juce::String& text, const juce::Colour& colour);

    //==============================================================================
    // Fonts and shadows
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    std::unique_ptr<juce::DropShadower> createDropShadowerForComponent (juce::Component&) override;

    // Buttons
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    // Toggle buttons and tick boxes
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void changeToggleButtonWidthToFitText (juce::ToggleButton&) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Combo boxes
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // Popup menus
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuUpDownArrow (juce::Graphics&, int width, int height, bool isScrollUpArrow) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    // Labels
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    // Text editors
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    // Sliders
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle,
                           juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    // Tooltips
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // Alert windows
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    int getAlertBoxWindowFlags() override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowFont() override;
    juce::Font getAlertWindowMessageFont() override;
    void playAlertSound() override;

    // Document windows
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                     int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW,
                                        int titleBarH, juce::Button* minimiseButton, juce::Button* maximiseButton,
                                        juce::Button* closeButton, bool positionTitleBarButtonsOnLeft) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeelOverlay)
};

// Geometry of the overlay look, kept apart so that it can be checked without
// drawing. s is the UI scale; integer results truncate toward zero.
namespace OverlayGeometry
{
// The close button of a title bar of (x, y, w, h).
juce::Rectangle<int> closeButtonBounds (int titleBarX, int titleBarY, int titleBarW, int titleBarH, float s);

// Where a combo box's text label goes inside a box of w x h.
juce::Rectangle<int> comboBoxTextBounds (int boxWidth, int boxHeight, float s);

// The area of a combo box's arrow triangle inside its button area (never negative).
juce::Rectangle<int> comboBoxArrowArea (int buttonX, int buttonY, int buttonW, int buttonH, float s);

// The y positions and colours of the shading lines under an alert box's title band.
struct ShadingLine
{
    float y;
    juce::Colour colour;
};
juce::Array<ShadingLine> alertTitleShadingLines (float s);
} // namespace OverlayGeometry
