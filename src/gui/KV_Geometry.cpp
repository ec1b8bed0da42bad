/*
 * Converts core rectangles from design units to pixels and re-places a component when its
 * rectangle or scale changes.
 */
#include "gui/KV_Geometry.h"

#include <cmath>

void KV_Geometry::setScale (float s)
{
    scale = s;
    if (coreBounds.getWidth() > 0.0f && coreBounds.getHeight() > 0.0f)
        updateBounds();
}

void KV_Geometry::setCoreBounds (juce::Rectangle<float> r)
{
    coreBounds = r;
    updateBounds();
}

namespace KV_GeometryMath
{
juce::Rectangle<float> toPixels (juce::Rectangle<float> core, float scale) noexcept
{
    const float s = scale > 0.0f ? scale : 1.0f;
    return { core.getX() * s * 0.5f, core.getY() * s * 0.5f, core.getWidth() * s * 0.5f, core.getHeight() * s * 0.5f };
}

juce::Rectangle<int> pixelBounds (juce::Rectangle<float> core, float scale) noexcept
{
    // std::nearbyint rounds halves to even in the default rounding mode.
    const auto p = toPixels (core, scale);
    auto even = [] (float v) { return static_cast<int> (std::nearbyint (v)); };
    // At scale 1 an x of 5 and a width of 7 become 2.5 and 3.5, which round to 2 and 4, so the
    // right edge lands on 6.
    return { even (p.getX()), even (p.getY()), even (p.getWidth()), even (p.getHeight()) };
}
} // namespace KV_GeometryMath
