#pragma once

#include "gui/KV_Asset.h"
#include "gui/KV_Geometry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

// The arithmetic of the asset sliders, apart from any drawing so that it can be
// checked without a display.
namespace KV_LookAndFeelMath
{
// Asset angle in degrees for a proportional slider position (0 at the minimum,
// 1 at the maximum).
float rotaryAngle (float startDegrees, float endDegrees, float sliderPos) noexcept;

// The asset area of a linear slider of width w and height h: left and right
// insets are fractions of w, top and bottom fractions of h; negative insets
// enlarge the area. Width and height never go below 0.
juce::Rectangle<float> paddedArea (float w, float h, float left, float right, float top, float bottom) noexcept;

// (value - minimum) / (maximum - minimum), linear in the value (a skew does not
// enter). An empty or invalid range gives 0.
float linearPosition (double value, double minimum, double maximum) noexcept;

// Where a linear slider draws its asset, and the opacity it gives it when the
// direction fades (no opacity: the asset's own stays as it is).
struct LinearPlacement
{
    juce::Rectangle<float> bounds;
    std::optional<float> alpha;
};

// The placement for a direction (KV_LookAndFeel::LinearDirection; anything
// outside 1..12 draws over the whole area), the padded area, the asset's pixel
// width and the linear position p.
LinearPlacement linearPlacement (int direction, juce::Rectangle<float> area, float assetWidth, float p) noexcept;
} // namespace KV_LookAndFeelMath

// The look-and-feel of the asset-drawn controls: a rotary slider turns its
// asset, a linear slider moves, sizes or fades it. It also gives value boxes
// and labels the semibold text face, draws popup menus dark, and carries its
// own standard colour table. Every asset slider owns one; the editor keeps
// more for its menus. Message thread only.
//
// Components using it must be detached from it before it goes.
class KV_LookAndFeel : public juce::LookAndFeel_V4,
                       public KV_Rescale
{
public:
    // How a linear slider shows its value through the asset (linearDirection).
    enum LinearDirection
    {
        none = 0,
        moveRight = 1,
        moveLeft = 2,
        growDown = 3,
        growUp = 4,
        growRight = 5,
        growLeft = 6,
        growFromCentreX = 7,
        growFromCentreY = 8,
        fadeIn = 9,
        fadeOut = 10,
        fadeInFirstHalf = 11,
        fadeOutSecondHalf = 12
    };

    KV_LookAndFeel();
    ~KV_LookAndFeel() override;

    // Stores the scale and hands it to the attached asset.
    void setScale (float s) override;

    // Replaces (and releases) any earlier asset. The int is accepted and unused.
    void setAsset (std::shared_ptr<KV_Asset> newAsset, int unused = 0);
    bool hasAsset() const noexcept { return asset != nullptr; }

    // Angles in degrees at the slider's minimum and maximum; the bool is unused.
    void setRotaryParameters (float startAngle, float endAngle, bool unused = true);
    // Note the order: left, right, top, bottom.
    void setPadding (float left, float right, float top, float bottom);
    void setLinearDirection (int direction) { linearDirection = direction; }

    //==============================================================================
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& text) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void drawMenuBarBackground (juce::Graphics&, int width, int height, bool isMouseOverBar, juce::MenuBarComponent&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    void drawTabButtonText (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;

    //==============================================================================
    std::shared_ptr<KV_Asset> asset; // shared with the slider group and the asset manager
    int linearDirection = none;
    float paddingTop = 0.0f;    // fraction of the slider height
    float paddingRight = 0.0f;  // fraction of the slider width
    float paddingBottom = 0.0f; // fraction of the slider height
    float paddingLeft = 0.0f;   // fraction of the slider width
    float rotaryStartAngle = -135.0f; // degrees
    float rotaryEndAngle = 135.0f;    // degrees
    float fontHeight = 16.0f;         // base text height, times the scale
    juce::Colour backgroundColour;       // popup-menu background
    juce::Colour labelColour;            // written by the theme; not read here
    juce::Colour backgroundBrightColour; // written by the theme; not read here

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KV_LookAndFeel)
};
