#pragma once

#include "dsp/KV_LinearFade.h"
#include "gui/KV_Geometry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// One picture inside one state of an asset: an SVG drawing or a stroked path,
// fitted into floatBounds, with an opacity of its own that can fade. SVG
// layers can carry key colours that are replaced by theme colours, and can be
// turned by an angle (knob rings and caps).
//
// The layer is a Component only to carry a name: it never joins a component
// tree and is drawn solely through paint (Graphics&, float) by its stack.
// Message thread only.
class KV_AssetLayer : public juce::Component,
                      public KV_Rescale
{
public:
    enum Kind
    {
        kindEmpty = -1,
        kindSvg = 1,
        kindPath = 2
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void layerNeedsRepaint (KV_AssetLayer*) = 0;
    };

    KV_AssetLayer();
    ~KV_AssetLayer() override;

    // Names the component and its fade.
    void setName (const juce::String& newName) override;

    // Loads zero-terminated SVG text. Text that is not XML leaves the content
    // as it was; XML that is not an SVG leaves an SVG layer without drawing.
    void setSvg (const char* svgText, bool turnsWithValue, float bypassAlpha);

    // The text with every exact, case-sensitive occurrence of the key's
    // "#rrggbb" (lower case) and "AARRGGBB" (upper case) forms replaced by the
    // new colour's, and the short "#rgb" form too when the key has one. Plain
    // substrings: a longer colour text that starts with the key changes as well.
    static juce::String replaceSvgColor (const juce::String& svgText, juce::Colour keyColour, juce::Colour newColour);

    // A theme-coloured layer. The data is not copied and must outlive the
    // layer, as must the linked colours, which are read on every updateTheme.
    void setSvgWithThemeColors (const void* data, int size,
                                const std::vector<juce::Colour>& keyColours,
                                const std::vector<const juce::Colour*>& themeLinks,
                                bool turnsWithValue, float bypassAlpha);

    // Re-renders a theme-coloured layer from its unrecoloured text with the
    // linked colours' current values. Sends nothing: the caller repaints.
    void updateTheme();

    // Appends JUCE binary path data to the path and makes this a path layer.
    void setPath (const unsigned char* data, size_t size);
    void setPathColor (juce::Colour c) { pathColour = c; }
    void setPathLineWidth (float w) { pathLineWidth = w; }

    // Absolute rotation in degrees (clockwise on screen) about the centre of
    // the SVG's declared size; only for turnable SVG layers with a drawing.
    void setAngle (float degrees);

    void setRectanglePlacement (juce::RectanglePlacement p) { placement = p; }
    void setBoundsFloat (juce::Rectangle<float> r) { floatBounds = r; }

    // Ramps alpha linearly from its current value to the target over the given
    // milliseconds of fade time, stepped at 60 Hz, notifying on each tick.
    void fadeToAlpha (float target, float milliseconds);

    using juce::Component::paint;
    void paint (juce::Graphics& g, float parentAlpha);

    juce::RectanglePlacement placement { juce::RectanglePlacement::centred };
    juce::Rectangle<float> floatBounds;
    int kind = kindEmpty;
    float contentWidth = 0.0f;  // design units
    float contentHeight = 0.0f; // design units
    bool turnsWithValue = true;
    float alpha = 1.0f;
    float bypassAlpha = 1.0f; // opacity while the asset is bypassed
    KV_LinearFade_Timer fade;
    std::unique_ptr<juce::Drawable> drawable;
    juce::Path path;
    juce::Colour pathColour { 0xffffffff };
    float pathLineWidth = 4.0f; // design units

    const void* themeSvgData = nullptr; // not owned
    int themeSvgSize = 0;
    std::vector<juce::Colour> keyColours;
    std::vector<const juce::Colour*> themeLinks; // null keeps that key's colour

    juce::ListenerList<Listener> listeners;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KV_AssetLayer)
};
