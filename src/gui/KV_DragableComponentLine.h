#pragma once

#include "dsp/KV_LinearFade.h"
#include "engine/HermiteCubicCurve.h"
#include "gui/KV_Geometry.h"
#include "gui/KV_OrderedListeners.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

// The arithmetic of the curve line, free of any component.
namespace KV_LineMath
{
// What the line's geometry depends on: its pixel size, the inset of the
// drawing area and how the curve runs (orientation 0: y as a function of x,
// sampled per pixel column; any other value: x as a function of y, sampled per
// row, optionally with a second curve mirrored left to right).
struct Layout
{
    int width = 0;
    int height = 0;
    float margin = 1.0f;
    int orientation = 0;
    bool mirrored = false;
};

// The drawing area: the local bounds inset by the margin, never of negative size.
juce::Rectangle<float> drawingArea (const Layout& layout) noexcept;

// Rebuilds `path` through the normalised points (0..1 across the drawing area,
// y = 0 at the top). One point gives a straight segment across the area; two
// or more are sorted, interpolated by `curve` and sampled at every position of
// `samples` (the pixel columns, or rows in the other orientations), flat beyond
// the end points. `mirrorCurve` draws the mirrored half; `scratch` holds the
// sorted copy. Nothing here allocates once the buffers have grown to size.
void buildPath (juce::Path& path, const std::vector<juce::Point<float>>& points, const Layout& layout,
                const std::vector<float>& samples, HermiteCubicCurve<float>& curve,
                HermiteCubicCurve<float>& mirrorCurve, std::vector<juce::Point<float>>& scratch);

// The area the path through the points can touch with a stroke of lineWidth
// (truncated to whole pixels) plus one pixel, within the local bounds; empty
// without points. The monotone curve never leaves the points' value range.
juce::Rectangle<int> lineBounds (const std::vector<juce::Point<float>>& points, const Layout& layout,
                                 float lineWidth) noexcept;

// The normalised position of a pixel position, not clamped. Nothing when the
// drawing area has no width or height.
std::optional<juce::Point<float>> normalisedPoint (juce::Point<float> position, const Layout& layout) noexcept;
} // namespace KV_LineMath

// Collects the rectangles a change of the line repaints.
class KV_SmartRepaint
{
public:
    // Appends the union of current and previous when both have an area, else
    // whichever of them has one; nothing when neither has.
    void repaintUnion();

    juce::Rectangle<int> current;
    juce::Rectangle<int> previous;
    juce::Array<juce::Rectangle<int>> pending;
};

// The curve of one curve editor: a smooth line through normalised points (the
// active handles' positions), interpolated by the monotone Hermite curve,
// sampled once per pixel column and stroked in one colour at an alpha that
// fades in 20 ms steps. A double click reports its normalised position to the
// listeners as a request to add a point. Message thread only.
class KV_DragableComponentLine : public juce::Component,
                                 public KV_Geometry,
                                 public juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void lineClickedToAddPoint (juce::Point<float> point) = 0;
    };

    KV_DragableComponentLine();
    ~KV_DragableComponentLine() override;

    // Takes effect at the next repaint.
    void setColor (juce::Colour c) { colour = c; }
    // Ramps alpha from `from` to `to`, one step per 20 ms tick. A call with the
    // pair of the last call does nothing, so an owner may repeat it every tick.
    void fadeLine (float from, float to, float milliseconds);
    // Copies the points, rebuilds the path and repaints what changed.
    void setPoints (const std::vector<juce::Point<float>>& newPoints);
    void preparePath();
    juce::Rectangle<int> calculateLineBounds() const;

    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void updateBounds() override;
    void timerCallback() override;

    float lineWidth = 2.0f;
    float margin = 1.0f;
    float alpha = 1.0f;
    float fadeFrom = -1.0f;
    float fadeTo = -1.0f;
    juce::Colour colour { 0x00000000 };
    juce::Path path;
    std::vector<juce::Point<float>> points;
    std::vector<float> columns;
    std::vector<float> rows;
    int orientation = 0;
    bool mirrored = false;
    HermiteCubicCurve<float> curve;
    KV_SmartRepaint repainter;
    KV_LinearFade fade;
    KV_OrderedListeners<Listener> listeners;

    static constexpr int fadeTickMs = 20;

private:
    KV_LineMath::Layout layout() const noexcept;

    // The stroke's outline, kept between edits: the analyser under the line
    // repaints it many times a second, and outlining a curve sampled at every
    // pixel column costs more than filling the outline.
    juce::Path strokeOutline;
    float outlineWidth = -1.0f;       // the stroke width the outline was made for
    float outlinePixelScale = -1.0f;  // the physical pixel scale it was made for
    bool outlineValid = false;

    HermiteCubicCurve<float> mirrorCurve;
    std::vector<juce::Point<float>> sortedPoints;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KV_DragableComponentLine)
};
