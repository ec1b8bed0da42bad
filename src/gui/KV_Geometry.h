#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Anything that follows the user's UI scale. `scale` stays -1 until the owner
// first sets it; wherever it is applied, a value of 0 or less counts as 1.
class KV_Rescale
{
public:
    virtual ~KV_Rescale() = default;
    virtual void setScale (float s) { scale = s; }

    // The scale to apply: `scale`, or 1 while it is unset or not positive.
    float effectiveScale() const noexcept { return scale > 0.0f ? scale : 1.0f; }

    float scale = -1.0f;
};

// A KV_Rescale placed by a core rectangle in design units, relative to its
// parent. Design units are half a pixel at scale 1.
class KV_Geometry : public KV_Rescale
{
public:
    ~KV_Geometry() override = default;

    // Stores the scale; re-places the component only when the core rectangle
    // has an area.
    void setScale (float s) override;
    // Stores the rectangle and re-places the component, whatever its size.
    virtual void setCoreBounds (juce::Rectangle<float> r);
    // Re-places the component from coreBounds; components override it
    // (usually with setBounds (pixelBounds (coreBounds, scale))).
    virtual void updateBounds() {}
    virtual void setModifiedBounds (juce::Rectangle<float>, bool) {}

    juce::Rectangle<float> coreBounds;
};

namespace KV_GeometryMath
{
// A design-unit rectangle in pixels, unrounded: each value × scale × 0.5
// (a scale of 0 or less counts as 1).
juce::Rectangle<float> toPixels (juce::Rectangle<float> core, float scale) noexcept;

// The same, each of x, y, width and height rounded by itself to the nearest
// integer with halves going to the even neighbour; the right and bottom edges
// follow from the rounded values.
juce::Rectangle<int> pixelBounds (juce::Rectangle<float> core, float scale) noexcept;
} // namespace KV_GeometryMath

// The hover-help texts and keyboard-shortcut slot names a control carries; its
// owner writes them after building the control. An empty title offers no help.
class KV_HelpProvider
{
public:
    virtual ~KV_HelpProvider() = default;

    juce::String helpTitle;
    juce::String helpText;
    juce::String shortcutSlot1; // the single key, or the first of a pair ("depth_down")
    juce::String shortcutSlot2; // the second of a pair ("depth_up"), else empty
};
