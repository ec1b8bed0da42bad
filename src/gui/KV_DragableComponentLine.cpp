/*
 * Draws a smooth curve through normalised points, lying or upright and optionally mirrored, and
 * fades its opacity on a timer. New points or a new size rebuild a path by sampling a Hermite
 * curve once per pixel column or row; painting strokes that path into a cached outline and fills
 * it. The sample positions are made in resized, so a curve of several points stays empty until the
 * component has a size. A rectangle computed from the points limits the repaints of edits and
 * fades, and a double click is mapped back to a normalised point for the listeners.
 */
#include "gui/KV_DragableComponentLine.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace KV_LineMath
{
namespace
{
// Pixel values stay far inside the int range, so the conversion is defined
// even for points far outside 0..1.
int ceilToInt (float v) noexcept
{
    constexpr float limit = 16777216.0f; // 2^24
    // Not-a-number passes through jlimit unchanged and its conversion to int would be undefined,
    // so it is caught first.
    if (std::isnan (v))
        return 0;
    return static_cast<int> (std::ceil (juce::jlimit (-limit, limit, v)));
}

// One curve of the path: the sorted points enter the curve as (along, across)
// pixel pairs, and every sample position s gives the vertex made by `vertex`
// from (s, f(s)).
template <typename AlongAcross, typename Vertex>
void sampleCurve (juce::Path& path, const std::vector<juce::Point<float>>& sorted, HermiteCubicCurve<float>& curve,
                  const std::vector<float>& samples, AlongAcross&& alongAcross, Vertex&& vertex)
{
    // The curve object is reused for every rebuild, so the old points have to go before the new
    // ones enter, and finish has to run before the first sample is read.
    curve.clear();
    for (const auto& p : sorted)
    {
        const auto pixel = alongAcross (p);
        curve.addPoint (pixel.x, pixel.y);
    }
    curve.finish();

    bool first = true;
    for (const float s : samples)
    {
        const auto v = vertex (s, curve.at (s));
        // Starting a new sub-path keeps a mirrored curve from being joined to the end of the first
        // one.
        if (first)
            path.startNewSubPath (v);
        else
            path.lineTo (v);
        first = false;
    }
}
} // namespace

// A 200 x 100 layout with margin 10 gives 180 x 80 pixels at (10, 10). Margins larger than the
// component give a size of 0, never a negative one.
juce::Rectangle<float> drawingArea (const Layout& l) noexcept
{
    const float m = l.margin;
    return { m, m, std::max (static_cast<float> (l.width) - 2.0f * m, 0.0f),
             std::max (static_cast<float> (l.height) - 2.0f * m, 0.0f) };
}

void buildPath (juce::Path& path, const std::vector<juce::Point<float>>& points, const Layout& l,
                const std::vector<float>& samples, HermiteCubicCurve<float>& curve,
                HermiteCubicCurve<float>& mirrorCurve, std::vector<juce::Point<float>>& scratch)
{
    // Cleared before any early return, so a line without points or samples ends up with an empty
    // path.
    path.clear();
    if (points.empty())
        return;

    const auto a = drawingArea (l);
    const float ax = a.getX(), ay = a.getY(), aw = a.getWidth(), ah = a.getHeight();

    if (l.orientation == 0)
    {
        // One point gives a straight line across the drawing area and needs no samples: y 0.25 in
        // an area 80 high starting at 10 is drawn at 30.
        if (points.size() == 1)
        {
            const float y = points.front().y * ah + ay;
            path.startNewSubPath (ax, y);
            path.lineTo (ax + aw, y);
            return;
        }
        if (l.width <= 0 || samples.empty())
            return;

        // Sorting works on a copy, so the caller's points keep their order, and scratch keeps its
        // memory between calls.
        scratch.assign (points.begin(), points.end());
        // Ties broken by the other coordinate, so the order of the input never
        // changes the curve.
        std::sort (scratch.begin(), scratch.end(), [] (auto p, auto q) { return p.x < q.x || (p.x == q.x && p.y < q.y); });
        // The samples are component pixels, not area pixels, so the curve is also evaluated in the
        // margins and beyond the outermost points.
        sampleCurve (
            path, scratch, curve, samples,
            [&] (juce::Point<float> p) { return juce::Point<float> { p.x * aw + ax, p.y * ah + ay }; },
            [] (float s, float f) { return juce::Point<float> { s, f }; });
        return;
    }

    if (points.size() == 1)
    {
        const float x = points.front().x * aw + ax;
        path.startNewSubPath (x, ay);
        path.lineTo (x, ay + ah);
        if (l.mirrored)
        {
            // In an area 180 wide starting at 10, an x of 0.25 puts the line at 55 and its mirror
            // image at 145.
            const float mx = (1.0f - points.front().x) * aw + ax;
            path.startNewSubPath (mx, ay);
            path.lineTo (mx, ay + ah);
        }
        return;
    }
    if (l.height <= 0 || samples.empty())
        return;

    // An upright curve is x as a function of y: rowToPixel hands the curve y first, and vertex
    // swaps the result back into x and y.
    auto byY = [] (auto p, auto q) { return p.y < q.y || (p.y == q.y && p.x < q.x); };
    auto rowToPixel = [&] (juce::Point<float> p) { return juce::Point<float> { p.y * ah + ay, p.x * aw + ax }; };
    auto vertex = [] (float s, float f) { return juce::Point<float> { f, s }; };

    scratch.assign (points.begin(), points.end());
    std::sort (scratch.begin(), scratch.end(), byY);
    sampleCurve (path, scratch, curve, samples, rowToPixel, vertex);

    if (l.mirrored)
    {
        for (auto& p : scratch)
            p.x = 1.0f - p.x;
        // Flipping x reverses the order of points that share a y: 0.2 before 0.7 becomes 0.8
        // before 0.3. The second sort restores the tie rule.
        std::sort (scratch.begin(), scratch.end(), byY);
        sampleCurve (path, scratch, mirrorCurve, samples, rowToPixel, vertex);
    }
}

juce::Rectangle<int> lineBounds (const std::vector<juce::Point<float>>& points, const Layout& l, float lineWidth) noexcept
{
    if (points.empty())
        return {};

    const auto a = drawingArea (l);
    const float ax = a.getX(), ay = a.getY(), aw = a.getWidth(), ah = a.getHeight();
    const int lw = static_cast<int> (juce::jlimit (0.0f, 1000.0f, lineWidth));

    const bool across = l.orientation == 0; // the values run across the x axis
    float lo = across ? points.front().y : points.front().x;
    float hi = lo;
    for (const auto& p : points)
    {
        const float v = across ? p.y : p.x;
        lo = std::min (lo, v);
        hi = std::max (hi, v);
    }
    // If all points lie beyond one edge, the span is stretched back to that edge: points at 1.5
    // give 1..1.5, points at -0.2 give -0.2..0.
    lo = std::min (lo, 1.0f);
    hi = std::max (hi, 0.0f);

    int left, right, top, bottom;
    if (across)
    {
        left = ceilToInt (ax);
        right = ceilToInt (ax + aw);
        // In an area 80 high starting at 10, values from 0.25 to 0.75 with a line width of 2 give
        // 28..72, which the extra pixel below widens to 27..73.
        top = ceilToInt (lo * ah + ay) - lw;
        bottom = ceilToInt (hi * ah + ay) + lw;
    }
    else
    {
        if (l.mirrored)
        {
            // Both limits are worked out before either is overwritten, since each needs the old lo
            // and hi. A span of 0.2..0.4 joined with its mirror image 0.6..0.8 becomes 0.2..0.8.
            const float mlo = std::min (1.0f - hi, lo), mhi = std::max (1.0f - lo, hi);
            lo = mlo;
            hi = mhi;
        }
        left = ceilToInt (lo * aw + ax) - lw;
        right = ceilToInt (hi * aw + ax) + lw;
        top = ceilToInt (ay);
        bottom = ceilToInt (ay + ah);
    }

    const juce::Rectangle<int> r (left - 1, top - 1, std::max (right - left + 2, 0), std::max (bottom - top + 2, 0));
    const auto clipped = r.getIntersection ({ 0, 0, l.width, l.height });
    // Every empty result becomes the same default rectangle, whatever position the clipping left.
    return clipped.isEmpty() ? juce::Rectangle<int>() : clipped;
}

// Undoes the mapping of buildPath without clamping: in an area 180 wide starting at 10, a click at
// x 5 gives about -0.028. The size test keeps the divisions away from zero.
std::optional<juce::Point<float>> normalisedPoint (juce::Point<float> position, const Layout& l) noexcept
{
    const auto a = drawingArea (l);
    if (! (a.getWidth() > 0.0f && a.getHeight() > 0.0f))
        return std::nullopt;
    return juce::Point<float> { (position.x - a.getX()) / a.getWidth(), (position.y - a.getY()) / a.getHeight() };
}
} // namespace KV_LineMath

//==============================================================================

void KV_SmartRepaint::repaintUnion()
{
    // Only collects into pending; the caller does the repainting. A rectangle without a size is
    // left out, so it cannot stretch the union towards its position.
    const bool hasCurrent = current.getWidth() > 0 && current.getHeight() > 0;
    const bool hasPrevious = previous.getWidth() > 0 && previous.getHeight() > 0;
    if (hasCurrent && hasPrevious)
        pending.add (current.getUnion (previous));
    else if (hasCurrent)
        pending.add (current);
    else if (hasPrevious)
        pending.add (previous);
}

//==============================================================================

KV_DragableComponentLine::KV_DragableComponentLine()
{
    fade.setName ("DragableComponentLine");
    fade.resetTo (alpha); // no fade runs until fadeLine
    // Room for the most points a curve editor shows, so that building a curve
    // does not allocate while the user drags.
    curve.reserve (16);
    mirrorCurve.reserve (16);
    sortedPoints.reserve (16);
}

KV_DragableComponentLine::~KV_DragableComponentLine()
{
    stopTimer();
}

KV_LineMath::Layout KV_DragableComponentLine::layout() const noexcept
{
    return { getWidth(), getHeight(), margin, orientation, mirrored };
}

void KV_DragableComponentLine::fadeLine (float from, float to, float milliseconds)
{
    // Not-a-number would leave the ramp running for ever.
    if (! std::isfinite (from) || ! std::isfinite (to) || std::isnan (milliseconds))
        return;
    // Compares with the last request, not with the current opacity, so repeating a fade neither
    // restarts it nor changes its duration, even after it has ended.
    if (from == fadeFrom && to == fadeTo)
        return;

    fadeFrom = from;
    fadeTo = to;
    fade.setWindow (milliseconds);
    fade.setRange (from, to);

    if (from == to)
    {
        // Nothing to ramp: show the value at once.
        fade.resetTo (from);
        alpha = from;
        if (const auto b = calculateLineBounds(); ! b.isEmpty())
            repaint (b);
    }
    else
    {
        fade.begin();
    }

    // Also ends a timer left over from an earlier fade when the new one has nothing to ramp.
    if (fade.isFinished())
        stopTimer();
    else
        startTimer (fadeTickMs);
}

void KV_DragableComponentLine::timerCallback()
{
    // Advances by the nominal tick, not by measured time, so late timer calls make the fade last
    // longer. The last value is repainted before the timer stops.
    alpha = fade.update (static_cast<float> (fadeTickMs));
    if (const auto b = calculateLineBounds(); b.getWidth() > 0 && b.getHeight() > 0)
        repaint (b);
    if (fade.isFinished())
        stopTimer();
}

void KV_DragableComponentLine::setPoints (const std::vector<juce::Point<float>>& newPoints)
{
    // Has to be read before the points are replaced, or the area of the old curve would be lost
    // and its pixels left on screen.
    const auto old = calculateLineBounds();
    points = newPoints;
    preparePath();
    const auto now = calculateLineBounds();

    repainter.pending.clearQuick();
    repainter.previous = {};
    if (old.getWidth() > 0 && old.getHeight() > 0)
    {
        repainter.current = old;
        repainter.pending.add (old);
        repainter.previous = old;
    }
    if (now.getWidth() > 0 && now.getHeight() > 0)
    {
        repainter.current = now;
        // With unchanged bounds the old rectangle already covers the new curve, so it is repainted
        // once. If there was no old rectangle, previous is empty and only the new one is added.
        if (now != repainter.previous)
            repainter.repaintUnion();
        repainter.previous = now;
    }

    for (const auto& r : repainter.pending)
        repaint (r);
}

// Has to run after any change of the points, size, margin, orientation or mirroring, because paint
// only strokes the stored path. Clearing outlineValid makes the next paint build the outline
// again.
void KV_DragableComponentLine::preparePath()
{
    outlineValid = false;
    KV_LineMath::buildPath (path, points, layout(), orientation == 0 ? columns : rows, curve, mirrorCurve, sortedPoints);
}

juce::Rectangle<int> KV_DragableComponentLine::calculateLineBounds() const
{
    return KV_LineMath::lineBounds (points, layout(), lineWidth);
}

void KV_DragableComponentLine::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto p = KV_LineMath::normalisedPoint (e.getPosition().toFloat(), layout());
    if (! p.has_value())
        return; // a line without a drawing area has no position to report
    const auto point = *p;
    listeners.call ([point] (Listener& l) { l.lineClickedToAddPoint (point); });
}

void KV_DragableComponentLine::paint (juce::Graphics& g)
{
    // What Graphics::strokePath does, with the outline made once per edit.
    const float width = lineWidth * effectiveScale();
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Opacity is not part of this test, so the ticks of a fade refill the same outline without
    // stroking the path again.
    if (! outlineValid || width != outlineWidth || pixelScale != outlinePixelScale)
    {
        strokeOutline.clear();
        juce::PathStrokeType (width).createStrokedPath (strokeOutline, path, {}, pixelScale);
        outlineWidth = width;
        outlinePixelScale = pixelScale;
        outlineValid = true;
    }
    g.setColour (colour.withAlpha (juce::jlimit (0.0f, 1.0f, alpha)));
    g.fillPath (strokeOutline);
}

void KV_DragableComponentLine::resized()
{
    const int w = getWidth(), h = getHeight();
    columns.resize (static_cast<std::size_t> (std::max (w, 0)));
    // Fills in the pixel indices: a width of 4 gives 0, 1, 2, 3. Both lists must be ready before
    // preparePath, which samples at one of them.
    std::iota (columns.begin(), columns.end(), 0.0f);
    rows.resize (static_cast<std::size_t> (std::max (h, 0)));
    std::iota (rows.begin(), rows.end(), 0.0f);

    if (w <= 0 && h <= 0)
        return;
    preparePath();
    repaint();
}

void KV_DragableComponentLine::updateBounds()
{
    const auto b = KV_GeometryMath::pixelBounds (coreBounds, scale);
    // A new size goes on through resized, which rebuilds the path. A mere move keeps it, as its
    // vertices are in the component's own coordinates.
    if (b != getBounds())
        setBounds (b);
}
