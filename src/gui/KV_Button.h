#pragma once

#include "dsp/KV_LinearFade.h"
#include "gui/KV_Asset.h"
#include "gui/KV_Colours.h"
#include "gui/KV_Geometry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

// The look-and-feel of every KV_Button: the buttons draw themselves, so it
// draws no background. One instance is shared by all buttons.
class TransparentButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
};

// The arithmetic behind KV_Button, free of any component.
namespace KV_ButtonMath
{
// The state a parameter value stands for. The value is rounded to the nearest
// whole number, halves to even; a value beyond the int range counts as the
// nearest int. With onValue not -1 the state is 1 when that number equals
// onValue, else 0; otherwise it is the number itself. Not-a-number gives
// nothing (std::nullopt): there is no state to show.
std::optional<int> stateForValue (float value, int onValue) noexcept;

// The state after `current` when cycling through numStates states: -1 and the
// last state give 0. Fewer than one state counts as one, so the answer is 0.
int nextState (int current, int numStates) noexcept;

// The clickable part of a w x h area: inset on each side by w × paddingX and
// h × paddingY, each truncated to whole pixels; never of negative size. Empty
// (at the origin) when w or h is 0 or less. A padding below 0 or not a number
// counts as 0 (a click outside the button never reaches it anyway), one above
// 1 as 1.
juce::Rectangle<int> hitArea (int w, int h, float paddingX, float paddingY) noexcept;
} // namespace KV_ButtonMath

// A multi-state button whose state follows a parameter. The owner feeds it
// parameter values (setValue); on a click it asks for the next state
// (toggleState) and writes that to the parameter. It draws either the states of
// a shared asset, cross-fading between them, or - when iconGlyph is set - a
// bevelled body with one icon-font glyph whose colour fades between
// iconOffColour and iconOnColour. Only the middle of the button takes clicks
// (setHitTestPadding). Message thread only.
class KV_Button : public juce::Button,
                  public KV_Rescale,
                  public KV_HelpProvider,
                  public KV_Asset::Listener
{
public:
    explicit KV_Button (const juce::String& name);
    ~KV_Button() override;

    // Shows and listens to `newAsset` (takes its name and its number of
    // states). A null asset only lets go of the old one.
    void setAsset (std::shared_ptr<KV_Asset> newAsset);
    const std::shared_ptr<KV_Asset>& getAsset() const noexcept { return asset; }

    void setParamIndex (int newParamIndex, int newOnValue);
    int getParamIndex() const noexcept { return paramIndex; }

    // Shows the state for a parameter value: the first at once, later ones by
    // a 400 ms cross-fade of the asset and a 300 ms fade of the glyph colour.
    void setValue (float value);
    int getValue() const noexcept { return currentState; }
    // Moves to the next state through setValue and returns the state shown.
    int toggleState();

    void setHitTestPadding (float x, float y);
    // The clickable rectangle, in the parent's coordinates.
    juce::Rectangle<int> getHitBounds() const;

    // Dims the asset's layers to their bypass opacity, or back, over the time.
    void setBypass (bool bypassed, int milliseconds);

    // Ignored after setModifiedBounds; otherwise rescales the asset and takes
    // the pixel rectangle the asset draws in.
    void setScale (float newScale) override;
    // Places the button in pixels for good; later setScale calls leave it.
    void setModifiedBounds (const juce::Rectangle<int>& bounds);

    void mouseEnter (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;

    void paintButton (juce::Graphics& g, bool, bool) override { paint (g); }
    void buttonStateChanged() override {}

    void assetNeedsRepaint (KV_Asset*) override { repaint(); }

    static constexpr int crossFadeMs = 400;
    static constexpr int colourFadeMs = 300;
    static constexpr int fadeRateHz = 60;

private:
    void paintGlyph (juce::Graphics& g);

    std::shared_ptr<KV_Asset> asset;
    float hitPaddingX = 0.25f;
    float hitPaddingY = 0.25f;
    int currentState = -1;
    int onValue = -1;

public:
    int numStates = 2; // states toggleState cycles through

private:
    int paramIndex = -1;
    bool fixedBounds = false;

public:
    int iconGlyph = 0; // icon-font code point drawn instead of the asset; 0: none
    juce::Colour iconOffColour = KV::TOOLBAR_OFF;
    juce::Colour iconOnColour = KV::TOOLBAR_OFF;
    KV_LinearFade_Timer colourFade; // 0: off colour, 1: on colour

private:
    juce::SharedResourcePointer<TransparentButtonLookAndFeel> sharedLookAndFeel;

    // The glyph's text and font, rebuilt only when the glyph or the height changes.
    int cachedGlyph = 0;
    float cachedFontHeight = -1.0f;
    juce::String glyphText;
    juce::Font glyphFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KV_Button)
};
