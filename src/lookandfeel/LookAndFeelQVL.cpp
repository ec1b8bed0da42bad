/*
 * Paints knobs, value pointers, scale ticks, display frames and panels as layered vector shapes on
 * a JUCE Graphics context. For a knob, the box is reduced to a centred square, the slider's value
 * becomes an angle, and the base, the pointer and a turning noise picture go down in that order.
 * Angles run clockwise from 12 o'clock, and markerAngle supplies them for pointers and knob ticks
 * alike, so these line up. The panel and display painters stack gradient fills from the outside
 * in, then add rim, shading and glare through the helpers in the anonymous namespace. Since each
 * coat covers or tints the one before it, the order of the calls is part of the picture.
 */
#include "lookandfeel/LookAndFeelQVL.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
// Inner radius of each pointer's ring as a proportion of its outer radius: 0.866 starts the wedge
// at 86.6 % of the radius, 0.95 leaves only the outermost 5 %.
constexpr float markerInner = 0.866f;
constexpr float marker2Inner = 0.95f;

// An angle far outside one turn would make the arc builder step by less than
// the float spacing and never finish; one turn less draws the same wedge.
float withinOneTurn (float a)
{
    // Same single-precision pi as markerAngle, so the turn removed matches the turns that function
    // produces. Angles up to one full turn pass through unchanged; beyond that the remainder lies
    // within half a turn either way. Value 3 on a 264-degree travel gives 660 degrees, which
    // becomes -60. An infinite angle would come out as NaN, so callers test for finiteness first.
    constexpr double turn = 2.0 * 3.1415927410125732;
    return std::abs (a) > turn ? (float) std::remainder ((double) a, turn) : a;
}

// The pointer wedge of half-width h around angle a on `circle`.
void fillPointer (juce::Graphics& g, juce::Rectangle<float> circle, float a, float h, float inner)
{
    // Fills with whatever colour or gradient g currently holds, so callers set it beforehand. The
    // wedge runs from inner times the radius out to the rim.
    juce::Path p;
    p.addPieSegment (circle, a - h, a + h, inner);
    g.fillPath (p);
}

juce::Rectangle<float> knobArea (int x, int y, int width, int height, int diameter)
{
    // Negative sizes are raised to 0, which yields an empty rectangle that the knob painters test
    // for before drawing.
    auto d = (float) std::max (0, std::min (width, height));
    // A diameter of 0 or less means no limit, which is what the overloads without a diameter pass.
    // A larger one than the box allows is ignored too.
    if (diameter > 0 && (float) diameter < d)
        d = (float) diameter;
    // An 80 by 60 box with diameter 50 gives a 50-pixel square at x + 15, y + 5.
    return juce::Rectangle<int> (x, y, width, height).toFloat().withSizeKeepingCentre (d, d);
}

// The slider's value as its proportion of the range, on the knob's 264-degree travel.
float knobAngle (const juce::Slider& slider)
{
    // Linear in the value, without the slider's skew factor. A range of 0 to 10 at 7.5 gives
    // proportion 0.75, hence 0.75 * 264 - 132 = 66 degrees. An empty range would divide by zero,
    // so it counts as proportion 0 and the pointer rests at -132 degrees.
    const auto range = slider.getMaximum() - slider.getMinimum();
    const auto proportion = range > 0.0 ? (slider.getValue() - slider.getMinimum()) / range : 0.0;
    return LookAndFeelQVL::markerAngle ((float) proportion, 264.0f);
}

// The surface structure of the metal knobs, turning with the knob. Drawn only
// when the picture is embedded.
void drawNoise (juce::Graphics& g, juce::Rectangle<float> knob, float angle)
{
    // The lookup is by name at run time, so the code builds with or without the picture; a null
    // pointer means that no resource has this name.
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("Knob_Noise_png", size);
    if (data == nullptr || size <= 0 || knob.isEmpty())
        return;
    // The cache avoids decoding the picture on each repaint. Data that cannot be decoded gives an
    // invalid image, whose zero size must not reach the divisions below.
    const auto noise = juce::ImageCache::getFromMemory (data, size);
    if (! noise.isValid())
        return;

    // Restores the clip and the opacity on return; without it, later painting by the caller would
    // stay cut to the disc and nearly transparent.
    juce::Graphics::ScopedSaveState state (g);
    juce::Path disc;
    disc.addEllipse (knob);
    g.reduceClipRegion (disc);
    g.setOpacity (0.08f);
    const auto c = knob.getCentre();
    // The steps apply in the order written: stretch the picture to the knob's size, move it onto
    // the knob, then turn it about the knob's centre. Turning it before the move would swing it
    // away from the knob. A 200-pixel picture on a 50-pixel knob is scaled by 0.25.
    g.drawImageTransformed (noise, juce::AffineTransform::scale (knob.getWidth() / (float) noise.getWidth(),
                                                                 knob.getHeight() / (float) noise.getHeight())
                                       .translated (knob.getX(), knob.getY())
                                       .rotated (angle, c.x, c.y));
}

// A ring between the area's rounded outline and the outline inset by whole
// pixels; its lower-right half is shaded, so the light falls from the top left.
void drawRim (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, float scale, juce::Colour light)
{
    // Whole-pixel insets keep the rim's straight edges crisp. Scale 1 gives 1 pixel at the sides
    // and 2 at top and bottom. At scale 0.25 both round to 0, the two outlines coincide and no rim
    // appears.
    const auto insetX = (float) juce::roundToInt (1.2f * scale);
    const auto insetY = (float) juce::roundToInt (1.8f * scale);
    juce::Path ring;
    ring.addRoundedRectangle (area, cornerSize);
    // In an area too small for the insets the inner outline is left out, so the ring becomes the
    // whole rounded area.
    const auto inner = area.reduced (insetX, insetY);
    if (! inner.isEmpty())
        ring.addRoundedRectangle (inner, std::max (0.0f, cornerSize - std::min (insetX, insetY)));
    // Even-odd filling turns the inner outline into a hole. With non-zero winding both outlines
    // would count as filled and the rim would cover the panel's face.
    ring.setUsingNonZeroWinding (false);

    g.setColour (light);
    g.fillPath (ring);

    // The triangle below the diagonal from bottom left to top right. The ring is filled a second
    // time inside it, so the dark coat lies over the light one there and the upper-left half keeps
    // the light alone.
    juce::Path lowerRight;
    lowerRight.addTriangle (area.getBottomLeft(), area.getTopRight(), area.getBottomRight());
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (lowerRight);
    g.setColour (juce::Colour (0x34000000));
    g.fillPath (ring);
}

// A faint white reflection over the upper-left part of a rounded panel.
void drawGlare (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, juce::Colour colour)
{
    // The panel's rounded outline serves as the clip, because the triangle has a sharp top-left
    // corner that would otherwise show outside the rounding. On a 200 by 100 panel the triangle
    // reaches 150 pixels along the top and 75 down the left side.
    juce::Path panel;
    panel.addRoundedRectangle (area, cornerSize);
    juce::Path glare;
    glare.addTriangle (area.getTopLeft(), { area.getX() + area.getWidth() * 0.75f, area.getY() },
                       { area.getX(), area.getY() + area.getHeight() * 0.75f });
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (panel);
    g.setColour (colour);
    g.fillPath (glare);
}

// Selects the side edgeSliver builds on, and with it the direction that counts as inward.
enum class Edge
{
    left,
    top,
    right,
    bottom
};

// A sliver along one edge bounded by a cubic that bulges inward by depth
// (control points at 30 % and 70 % along the edge; a cubic with both control
// points at 4/3 depth peaks at depth).
juce::Path edgeSliver (juce::Rectangle<float> a, Edge edge, float depth)
{
    // At the middle of the cubic the two control points together weigh 3/4, so the curve reaches
    // 3/4 of k. Depth 3 gives k = 4 and a peak of 3 pixels.
    const auto k = depth * 4.0f / 3.0f;
    juce::Path p;
    switch (edge)
    {
        case Edge::left:
            p.startNewSubPath (a.getTopLeft());
            p.cubicTo (a.getX() + k, a.getY() + 0.3f * a.getHeight(), a.getX() + k, a.getY() + 0.7f * a.getHeight(),
                       a.getX(), a.getBottom());
            break;
        case Edge::top:
            p.startNewSubPath (a.getTopLeft());
            p.cubicTo (a.getX() + 0.3f * a.getWidth(), a.getY() + k, a.getX() + 0.7f * a.getWidth(), a.getY() + k,
                       a.getRight(), a.getY());
            break;
        // On the right and bottom edges inward means towards smaller coordinates, so k is
        // subtracted here and added for the left and top.
        case Edge::right:
            p.startNewSubPath (a.getTopRight());
            p.cubicTo (a.getRight() - k, a.getY() + 0.3f * a.getHeight(), a.getRight() - k,
                       a.getY() + 0.7f * a.getHeight(), a.getRight(), a.getBottom());
            break;
        case Edge::bottom:
            p.startNewSubPath (a.getBottomLeft());
            p.cubicTo (a.getX() + 0.3f * a.getWidth(), a.getBottom() - k, a.getX() + 0.7f * a.getWidth(),
                       a.getBottom() - k, a.getRight(), a.getBottom());
            break;
    }
    // Closing adds the straight side along the edge itself, which completes the sliver's outline.
    p.closeSubPath();
    return p;
}

void drawEdgeSlivers (juce::Graphics& g, juce::Rectangle<float> area, float left, float top, float right,
                      float bottom, float strength)
{
    const juce::Colour light (0x2bffffff), dark (0x34000000);
    // One row per edge pairs its depth with its colour. The left edge is a little fainter than the
    // top, at 90 % of the light's alpha.
    const struct
    {
        Edge edge;
        float depth;
        juce::Colour colour;
    } edges[] = { { Edge::left, left, light.withMultipliedAlpha (0.9f) },
                  { Edge::top, top, light },
                  { Edge::right, right, dark },
                  { Edge::bottom, bottom, dark } };
    // A depth of zero or less switches its edge off. This test also matters for the shape, since a
    // negative depth would bend the curve outward, beyond the area.
    for (const auto& e : edges)
        if (e.depth > 0.0f)
        {
            g.setColour (e.colour.withMultipliedAlpha (strength));
            g.fillPath (edgeSliver (area, e.edge, e.depth));
        }
}

void drawRightShadow (juce::Graphics& g, juce::Rectangle<float> area, float depth)
{
    if (depth <= 0.0f)
        return;
    // The same sliver is filled twice to darken it beyond a single coat: about 20 % black, then 40
    // % of that again, together about 27 %.
    const auto sliver = edgeSliver (area, Edge::right, depth);
    const juce::Colour dark (0x34000000);
    g.setColour (dark);
    g.fillPath (sliver);
    g.setColour (dark.withMultipliedAlpha (0.4f));
    g.fillPath (sliver);
}

// A small display frame: dark face, a bezel ring in a grey gradient whose
// lower-right half is darkened, and an inner rounded face in a graded dark grey.
void drawSmallDisplay (juce::Graphics& g, juce::Rectangle<float> r, float scale, float corner, juce::Colour bezelTop,
                       juce::Colour bezelBottom, std::initializer_list<std::pair<double, float>> faceStops)
{
    if (r.isEmpty())
        return;
    // This base coat stays visible later as the thin line between the bezel and the face.
    g.setColour (juce::Colour (0xff101010));
    g.fillRoundedRectangle (r, corner);

    // At least one pixel, so the bezel does not fade away at small scales: scale 0.5 would give
    // 0.75 and is raised to 1, while scale 2 gives 3.
    const auto bezel = std::max (1.0f, 1.5f * scale);
    juce::Path ring;
    ring.addRoundedRectangle (r, corner);
    const auto inner = r.reduced (bezel);
    if (! inner.isEmpty())
        ring.addRoundedRectangle (inner, std::max (0.0f, corner - bezel * 0.5f));
    ring.setUsingNonZeroWinding (false);
    g.setGradientFill (juce::ColourGradient::vertical (bezelTop, r.getY(), bezelBottom, r.getBottom()));
    g.fillPath (ring);
    {
        // The inner block limits the triangular clip to the bezel's dark coat. Were the clip still
        // active further down, only half of the face would be painted.
        juce::Path half;
        half.addTriangle (r.getBottomLeft(), r.getTopRight(), r.getBottomRight());
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (half);
        g.setColour (juce::Colour (0x60000000));
        g.fillPath (ring);
    }

    // A frame no larger than its bezel has no room for a face and ends here, with the ring already
    // filling it.
    if (inner.isEmpty())
        return;
    // Both ends start in the base colour and the caller's stops are added to that. Each stop pairs
    // a position, 0 at the top and 1 at the bottom of the inner area, with an amount of
    // brightening.
    juce::ColourGradient face (juce::Colour (0xff101010), 0.0f, inner.getY(), juce::Colour (0xff101010), 0.0f,
                               inner.getBottom(), false);
    for (const auto& [position, brighten] : faceStops)
        face.addColour (position, juce::Colour (0xff101010).brighter (brighten));
    g.setGradientFill (face);
    g.fillRoundedRectangle (inner.reduced (0.5f * scale), std::max (0.0f, corner - bezel * 0.5f));
}

// The pointer-shaped top of a chicken-head knob: a round body drawn out into a
// tip towards angle a, with a white wedge along the tip.
void drawChickenTop (juce::Graphics& g, juce::Rectangle<float> knob, float a)
{
    // The proportions hang on r, half the knob's width. For a 100-pixel knob r is 50, the round
    // body is 55 across and the tip lies 46 from the centre, so the shape stays inside the knob's
    // circle.
    const auto c = knob.getCentre();
    const auto r = knob.getWidth() * 0.5f;
    juce::Path top;
    top.addEllipse (knob.withSizeKeepingCentre (r * 1.1f, r * 1.1f));
    const auto tip = c.getPointOnCircumference (r * 0.92f, a);
    // The triangle's base points lie on the body's outline, 0.55 r from the centre and 1.2 radians
    // to either side of the tip, so the body runs into the tip without a step.
    top.addTriangle (c.getPointOnCircumference (r * 0.55f, a - 1.2f), tip, c.getPointOnCircumference (r * 0.55f, a + 1.2f));
    // Body and triangle overlap; non-zero winding fills them as one shape, where even-odd would
    // cut the overlap out.
    top.setUsingNonZeroWinding (true);

    g.setColour (juce::Colour (0x40000000));
    // The shadow uses the same path moved down by 5 % of r, and has to be filled before the body
    // that covers most of it.
    g.fillPath (top, juce::AffineTransform::translation (0.0f, r * 0.05f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a3a3a), knob.getX(), knob.getY(),
                                             juce::Colour (0xff0d0d0d), knob.getRight(), knob.getBottom(), false));
    g.fillPath (top);

    g.setColour (juce::Colour (0xf2ffffff));
    // The wedge runs from 0.405 r to 0.9 r and so ends just short of the tip at 0.92 r.
    fillPointer (g, knob.reduced (r * 0.1f), a, 0.05f, 0.45f);
}

// Shared by both chicken-head variants, which differ only in what lies under the top. The noise
// goes on last so that it covers base and top alike, turned by the same angle as the pointer.
void drawChicken (juce::Graphics& g, int x, int y, int width, int height, int diameter, juce::Slider& slider,
                  float scale, bool metalBase)
{
    const auto knob = knobArea (x, y, width, height, diameter);
    if (knob.isEmpty())
        return;
    const auto a = knobAngle (slider);
    if (metalBase)
        LookAndFeelQVL::drawQVLKnobBBase (g, knob, scale);
    else
    {
        g.setColour (juce::Colour (0xff151515));
        g.fillEllipse (knob);
    }
    drawChickenTop (g, knob, a);
    drawNoise (g, knob, a);
}
} // namespace

// ---------------------------------------------------------------------------
// Value pointers

float LookAndFeelQVL::markerAngle (float value, float travelDegrees)
{
    // Worked example: value 0.25 on a 264-degree travel gives 66 - 132 = -66 degrees, about -1.152
    // radians. The value is not clamped here; drawMarker and drawMarker2 bring far-off angles back
    // themselves.
    constexpr double pi = 3.1415927410125732;
    const double degrees = (double) travelDegrees * (double) value - (double) travelDegrees * 0.5;
    return (float) (2.0 * pi * degrees / 360.0);
}

juce::Rectangle<int> LookAndFeelQVL::markerCircle (int x, int y, int width, int height)
{
    // A tall box keeps the circle at its top edge and leaves the spare height below. In the wide
    // case x is not used: for 101 by 80 the left edge is (101.5 - 80) / 2 = 10.75, cut to 10.
    // Negative sizes become 0, which markerHalfWidth answers with 0.
    if (width <= height)
        return { x, y, std::max (0, width), std::max (0, width) };
    // The knob passes x = 0, so the circle is centred in a box starting at 0.
    const auto left = (int) (((double) width + 0.5 - (double) height) * 0.5);
    return { left, y, std::max (0, height), std::max (0, height) };
}

float LookAndFeelQVL::markerHalfWidth (juce::Rectangle<float> circle, float innerProportion)
{
    if (circle.isEmpty())
        return 0.0f;
    // Measures a narrow upright wedge instead of computing its width. The wedge is about 0.0144
    // times the diameter wide, so the 1.2-pixel limit is met at about 83 pixels. A 50-pixel circle
    // measures 0.72 and gets 0.048 * 1.2 / 0.72 = 0.08 radians, which keeps the pointer's width in
    // pixels constant below the limit.
    juce::Path probe;
    probe.addPieSegment (circle, -0.0144f, 0.0144f, innerProportion);
    const auto w = probe.getBounds().getWidth();
    // Written as a negation so that a NaN width is turned away together with zero, before the
    // division below.
    if (! (w > 0.0f))
        return 0.0f;
    return w >= 1.2f ? 0.048f : 0.048f * 1.2f / w;
}

void LookAndFeelQVL::drawMarker (juce::Graphics& g, int x, int y, int width, int height, float value, float offset)
{
    // The half-width is measured on the very circle the pointer is drawn on; a result of 0 stands
    // for an empty circle and ends the painting.
    const auto circle = markerCircle (x, y, width, height).toFloat();
    const auto h = markerHalfWidth (circle, markerInner);
    const auto a = markerAngle (value, 264.0f);
    if (h <= 0.0f || ! std::isfinite (a))
        return;

    // One path serves both coats: first displaced as the shadow, then in place in white. The
    // reverse order would lay the shadow over the pointer.
    juce::Path pointer;
    pointer.addPieSegment (circle, withinOneTurn (a) - h, withinOneTurn (a) + h, markerInner);
    g.setColour (juce::Colour (0x25000000));
    g.fillPath (pointer, juce::AffineTransform::translation (offset, offset));
    g.setColour (juce::Colour (0xffffffff));
    g.fillPath (pointer);
}

void LookAndFeelQVL::drawMarker2 (juce::Graphics& g, int x, int y, int width, int height, float value, float scale)
{
    const auto box = markerCircle (x, y, width, height).toFloat();
    // The inset is taken off both sides: a 100-pixel box at scale 1 leaves a circle of 82. Once
    // twice the inset uses up the box, the diameter is held at 0, the half-width becomes 0 and
    // nothing is drawn.
    const auto inset = 9.0f * scale;
    const auto d = std::max (0.0f, box.getWidth() - 2.0f * inset);
    const juce::Rectangle<float> circle (box.getX() + inset, box.getY() + inset, d, d);
    const auto h = markerHalfWidth (circle, marker2Inner);
    const auto a = markerAngle (value, 280.0f);
    if (h <= 0.0f || ! std::isfinite (a))
        return;

    g.setColour (juce::Colour (0xaaffffff));
    fillPointer (g, circle, withinOneTurn (a), h, marker2Inner);
}

// ---------------------------------------------------------------------------
// Display frames

void LookAndFeelQVL::drawLargeDisplayBackground (juce::Graphics& g, int x, int y, int width, int height, bool enabled,
                                                 float scale, bool glare)
{
    const auto r = juce::Rectangle<int> (x, y, width, height).toFloat();
    if (r.isEmpty())
        return;
    // Corner sizes of the nested layers derive from this one and shrink towards the inside, so
    // that the roundings follow each other.
    const auto corner = 4.0f * scale;
    juce::Path outline;
    outline.addRoundedRectangle (r, corner);
    // The radius is cut to a whole number and held at 1 or more, since a drop shadow needs a
    // positive radius; scale 0.1 would otherwise give 0. The shadow lies outside the transparency
    // layer, so it keeps its strength when the display is disabled.
    juce::DropShadow (juce::Colour (0x80000000), std::max (1, (int) (6.0f * scale)), {}).drawForPath (g, outline);

    // The layer fades the finished frame as one picture. Fading each fill by itself would let the
    // lower layers shine through the upper ones. It has to be closed by the matching call at the
    // end, so no return may come in between.
    if (! enabled)
        g.beginTransparencyLayer (0.3f);

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff404040), r.getY(), juce::Colour (0xff1a1a1a),
                                                       r.getBottom()));
    g.fillRoundedRectangle (r, corner);
    // At scale 1 the layers lie 1, 3 and 4 pixels inside the outline: black bezel, graded face,
    // then the flat inner face that leaves a one-pixel line of the gradient showing.
    const auto bezel = r.reduced (1.0f * scale);
    g.setColour (juce::Colour (0xff0b0b0b));
    g.fillRoundedRectangle (bezel, corner * 0.8f);
    const auto face = bezel.reduced (2.0f * scale);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff202020), face.getY(), juce::Colour (0xff111111),
                                                       face.getBottom()));
    g.fillRoundedRectangle (face, corner * 0.6f);
    g.setColour (juce::Colour (0xff161616));
    g.fillRoundedRectangle (face.reduced (1.0f * scale), corner * 0.5f);

    if (glare)
        drawGlare (g, face, corner * 0.6f, juce::Colour (0x10ffffff));

    if (! enabled)
        g.endTransparencyLayer();
}

void LookAndFeelQVL::drawDisplayBackground (juce::Graphics& g, juce::Rectangle<int> area, float scale)
{
    // The face is brightest at its top, nearly flat between 15 % and 85 % of the height, and
    // lightens again at the bottom edge.
    drawSmallDisplay (g, area.toFloat(), scale, 2.5f * scale, juce::Colour (0xff5c5c5c), juce::Colour (0xff262626),
                      { { 0.0, 0.35f }, { 0.15, 0.1f }, { 0.85, 0.05f }, { 1.0, 0.2f } });
}

void LookAndFeelQVL::drawDisplayBackground (juce::Graphics& g, juce::Component& component, float scale)
{
    // Local bounds start at 0, 0, so g must have its origin at the component's top-left corner, as
    // it does inside paint.
    drawDisplayBackground (g, component.getLocalBounds(), scale);
}

void LookAndFeelQVL::drawGlimraDisplayBackground (juce::Graphics& g, juce::Rectangle<int> area, float scale)
{
    // Same construction as drawDisplayBackground with tighter corners, a darker bezel and a single
    // dark stop at 30 % of the height.
    drawSmallDisplay (g, area.toFloat(), scale, 1.5f * scale, juce::Colour (0xff4a4a4a), juce::Colour (0xff1c1c1c),
                      { { 0.0, 0.25f }, { 0.3, 0.05f }, { 1.0, 0.15f } });
}

// ---------------------------------------------------------------------------
// Knobs

void LookAndFeelQVL::drawQVLKnob (juce::Graphics&, int, int, int, int, int, juce::Slider&, float) {}
void LookAndFeelQVL::drawQVLKnob (juce::Graphics&, int, int, int, int, juce::Slider&, float) {}

void LookAndFeelQVL::drawQVLKnobBBase (juce::Graphics& g, juce::Rectangle<float> area, float scale)
{
    if (area.isEmpty())
        return;
    // Two soft shadows go first, the wider and fainter one below. It is grown by 1 and moved down
    // by 2, so it reaches 3 x scale below the area; a tighter clip cuts it off.
    g.setColour (juce::Colour (0x18000000));
    g.fillEllipse (area.expanded (1.0f * scale).translated (0.0f, 2.0f * scale));
    g.setColour (juce::Colour (0x25000000));
    g.fillEllipse (area.translated (0.0f, 1.0f * scale));

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffa0a0a0), area.getX(), area.getY(),
                                             juce::Colour (0xff080808), area.getRight(), area.getBottom(), false));
    g.fillEllipse (area);
    // The 6 % inset on each side leaves the outer gradient visible as a rim: a 100-pixel knob gets
    // an inner face of 88.
    const auto inner = area.reduced (area.getWidth() * 0.06f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff535353), inner.getX(), inner.getY(),
                                             juce::Colour (0xff060606), inner.getRight(), inner.getBottom(), false));
    g.fillEllipse (inner);
    const auto c = inner.getCentre();
    // A radial highlight centred 30 % down the inner face. Its radius reaches to the bottom edge,
    // where the white has faded out completely.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x20ffffff), c.x, inner.getY() + inner.getHeight() * 0.3f,
                                             juce::Colour (0x00ffffff), c.x, inner.getBottom(), true));
    g.fillEllipse (inner);
}

int LookAndFeelQVL::knobSizeClass (int width, float scale)
{
    // A width of 150 at scale 2 counts as 75 and gives class 1. A scale of zero or less cannot be
    // divided by, so the width is then taken as it is.
    const auto w = scale > 0.0f ? (float) width / scale : (float) width;
    return w < 70.0f ? 0 : w < 77.0f ? 1 : w < 88.0f ? 2 : 3;
}

void LookAndFeelQVL::drawQVLKnobB (juce::Graphics& g, int x, int y, int width, int height, int diameter,
                                   juce::Slider& slider, float scale)
{
    const auto knob = knobArea (x, y, width, height, diameter);
    if (knob.isEmpty())
        return;
    const auto a = knobAngle (slider);
    // The class follows the width of the box, not the diameter, so a knob shrunk by its diameter
    // keeps the ticks of the larger box.
    const auto sizeClass = knobSizeClass (width, scale);
    drawQVLKnobBBase (g, knob, scale);

    // Sheen: two soft ellipses catching the light from above.
    const auto inner = knob.reduced (knob.getWidth() * 0.06f);
    // On an inner face 100 pixels across, the upper ellipse is 76 by 55 and the lower 60 by 45.
    // They meet at 55 % of the height without overlapping.
    g.setColour (juce::Colour (0x12ffffff));
    g.fillEllipse (inner.withTrimmedBottom (inner.getHeight() * 0.45f).reduced (inner.getWidth() * 0.12f, 0.0f));
    g.setColour (juce::Colour (0x0affffff));
    g.fillEllipse (inner.withTrimmedTop (inner.getHeight() * 0.55f).reduced (inner.getWidth() * 0.2f, 0.0f));

    // Ticks around the face; larger knobs get finer ticks.
    const float tickInner[] = { 0.86f, 0.88f, 0.9f, 0.92f };
    // The class indexes tickInner directly, so a further class in knobSizeClass needs a further
    // entry here. The eleven ticks stand 26.4 degrees apart, the sixth straight up, on the same
    // 264-degree travel as knobAngle; a slider at 30 % therefore points exactly at the fourth
    // tick.
    g.setColour (juce::Colour (0x55ffffff));
    for (int i = 0; i <= 10; ++i)
        fillPointer (g, inner, markerAngle ((float) i / 10.0f, 264.0f), 0.015f, tickInner[sizeClass]);

    g.setColour (juce::Colour (0xf2ffffff));
    // Measured against the inner face's radius, the pointer runs from 0.46 to 0.92, while the cap
    // painted next ends at 0.3, so the cap leaves the pointer free.
    fillPointer (g, inner.reduced (inner.getWidth() * 0.04f), a, 0.045f, 0.5f);

    const auto cap = inner.withSizeKeepingCentre (inner.getWidth() * 0.3f, inner.getHeight() * 0.3f);
    g.setColour (juce::Colour (0xff0a0a0a));
    g.fillEllipse (cap);
    drawNoise (g, knob, a);
}

void LookAndFeelQVL::drawQVLKnobB (juce::Graphics& g, int x, int y, int width, int height, juce::Slider& slider,
                                   float scale)
{
    // Diameter 0 lets the knob fill the shorter side of the box.
    drawQVLKnobB (g, x, y, width, height, 0, slider, scale);
}

void LookAndFeelQVL::drawQVLChickenKnob (juce::Graphics& g, int x, int y, int width, int height, int diameter,
                                         juce::Slider& slider, float scale)
{
    // The final argument picks the plain dark disc as the base; drawQVLChickenKnobB passes true
    // for the metallic one.
    drawChicken (g, x, y, width, height, diameter, slider, scale, false);
}

void LookAndFeelQVL::drawQVLChickenKnob (juce::Graphics& g, int x, int y, int width, int height, juce::Slider& slider,
                                         float scale)
{
    drawQVLChickenKnob (g, x, y, width, height, 0, slider, scale);
}

void LookAndFeelQVL::drawQVLChickenKnobB (juce::Graphics& g, int x, int y, int width, int height, int diameter,
                                          juce::Slider& slider, float scale)
{
    drawChicken (g, x, y, width, height, diameter, slider, scale, true);
}

void LookAndFeelQVL::drawQVLChickenKnobB (juce::Graphics& g, int x, int y, int width, int height,
                                          juce::Slider& slider, float scale)
{
    drawQVLChickenKnobB (g, x, y, width, height, 0, slider, scale);
}

// ---------------------------------------------------------------------------
// Scales

void LookAndFeelQVL::drawMarkersB (juce::Graphics& g, juce::Rectangle<float> area, int count, float startDegrees,
                                   float spanDegrees, juce::Colour colour, juce::Colour shadowColour, float offset)
{
    if (area.isEmpty())
        return;
    const auto toRadians = [] (float degrees) { return juce::degreesToRadians (degrees); };
    const auto shadow = juce::AffineTransform::translation (offset, offset);

    // A count of zero or less skips the division by count and leaves just the two end ticks.
    if (count > 0)
    {
        juce::Path ticks;
        for (int i = 0; i <= count; ++i)
        {
            // With 10 steps from -132 over 264 degrees, tick 3 stands at -132 + 79.2 = -52.8
            // degrees. The loop includes count itself, so the last tick falls on the end of the
            // span.
            const auto a = toRadians (startDegrees + (float) i * spanDegrees / (float) count);
            ticks.addPieSegment (area, a - 0.01625f, a + 0.01625f, 0.904f);
        }
        // The ticks share one path, so their shadows are all down before the first tick is painted
        // and no shadow can darken a neighbouring tick.
        g.setColour (shadowColour);
        g.fillPath (ticks, shadow);
        g.setGradientFill (juce::ColourGradient::horizontal (colour, area.getX(), colour.withMultipliedBrightness (0.7f),
                                                             area.getRight()));
        g.fillPath (ticks);
    }

    // The end ticks are wider than the others and reach further inward, so they cover the first
    // and last regular tick. They must come after them for that reason.
    juce::Path ends;
    for (const auto degrees : { startDegrees, startDegrees + spanDegrees })
        ends.addPieSegment (area, toRadians (degrees) - 0.0299f, toRadians (degrees) + 0.0299f, 0.88f);
    g.setColour (shadowColour);
    g.fillPath (ends, shadow);
    g.setColour (colour);
    g.fillPath (ends);
}

void LookAndFeelQVL::drawMarkers (juce::Graphics&, juce::Rectangle<float>, int, float, float, juce::Colour, juce::Colour,
                                  float)
{
}

float LookAndFeelQVL::getBrightness (float a, float b, bool squared)
{
    // Equal angles give 1, a quarter turn apart 0.5 and opposite angles 0; squaring lowers the
    // middle value to 0.25 while both extremes stay.
    const auto v = (1.0f + std::cos (a - b)) * 0.5f;
    return squared ? v * v : v;
}

// ---------------------------------------------------------------------------
// Panels

void TovrinBackground::drawEdges (juce::Graphics& g, juce::Rectangle<float> area, float left, float top, float right,
                                  float bottom) const
{
    // The depths are used as pixels, without scale. That lets ArdexBackground call this through a
    // default-constructed object.
    drawEdgeSlivers (g, area, left, top, right, bottom, 1.0f);
}

void TovrinBackground::drawBluePanel (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize,
                                      bool glare) const
{
    if (area.isEmpty())
        return;
    const juce::Colour blue (0xff264980);
    juce::ColourGradient fill = juce::ColourGradient::vertical (blue.brighter (0.15f), area.getY(), blue.darker (0.35f),
                                                                area.getBottom());
    // The middle stop pins the plain blue to half height; without it, the centre would be a mix of
    // the brightened top and the darkened bottom.
    fill.addColour (0.5, blue);
    g.setGradientFill (fill);
    g.fillRoundedRectangle (area, cornerSize);
    drawRim (g, area, cornerSize, scale, juce::Colour (0x40ffffff));
    if (glare)
        drawGlare (g, area, cornerSize, juce::Colour (0x0effffff));
}

void TovrinBackground::drawGreyPanel (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize) const
{
    if (area.isEmpty())
        return;
    const juce::Colour grey (0xff1f1f1f);
    g.setGradientFill (juce::ColourGradient::vertical (grey.brighter (0.12f), area.getY(), grey.darker (0.2f),
                                                       area.getBottom()));
    g.fillRoundedRectangle (area, cornerSize);
    // A second, translucent white coat that has faded out at half height. It covers the whole
    // rounded area so that its corners match the fill below.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0x16ffffff), area.getY(), juce::Colour (0x00ffffff),
                                                       area.getCentreY()));
    g.fillRoundedRectangle (area, cornerSize);
}

void TovrinBackground::drawTovrinDisplay (juce::Graphics& g, juce::Rectangle<float> area) const
{
    if (area.isEmpty())
        return;
    g.setColour (juce::Colour (0xff2e2e2e));
    g.fillRoundedRectangle (area, 3.0f * scale);
    // The insets add up: at scale 2 the bezel lies 2 pixels and the face 5 pixels inside, so a 40
    // by 20 area gets a face of 30 by 10.
    const auto bezel = area.reduced (1.0f * scale);
    g.setColour (juce::Colour (0xff080808));
    g.fillRoundedRectangle (bezel, 2.5f * scale);
    const auto face = bezel.reduced (1.5f * scale);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff181818), face.getY(), juce::Colour (0xff0d0d0d),
                                                       face.getBottom()));
    g.fillRoundedRectangle (face, 2.0f * scale);
}

void ArdexBackground::drawEdges (juce::Graphics& g, juce::Rectangle<float> area, float left, float top, float right,
                                 float bottom) const
{
    TovrinBackground().drawEdges (g, area, left, top, right, bottom);
}

void ArdexBackground::drawGreyPanel (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize) const
{
    // A temporary at scale 1 is enough here, since the grey panel does not depend on scale.
    TovrinBackground().drawGreyPanel (g, area, cornerSize);
}

void ArdexBackground::drawTovrinDisplay (juce::Graphics& g, juce::Rectangle<float> area) const
{
    TovrinBackground tovrin;
    // Unlike the two painters above, this one multiplies scale into its insets and corners, so the
    // value has to be carried over before the call.
    tovrin.scale = scale;
    tovrin.drawTovrinDisplay (g, area);
}

void ArdexBackground::drawRightEdgeShadow (juce::Graphics& g, juce::Rectangle<float> area, float depth) const
{
    drawRightShadow (g, area, depth);
}

void ArdexBackground::drawPanel (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, bool glare) const
{
    if (area.isEmpty())
        return;
    juce::ColourGradient olive = juce::ColourGradient::vertical (juce::Colour (0xff42491c), area.getY(),
                                                                 juce::Colour (0xff292d12), area.getBottom());
    olive.addColour (0.5, juce::Colour (0xff393e18));
    g.setGradientFill (olive);
    g.fillRoundedRectangle (area, cornerSize);

    // The height of the light band at the top and the dark band at the bottom: 24 pixels on a
    // 200-pixel panel, and never below 1, which keeps the gradients' end points apart.
    const auto band = std::max (1.0f, area.getHeight() * 0.12f);
    // Beyond its band each gradient continues fully transparent or has not yet begun, so filling
    // the whole rounded area tints just the band and still respects the corners.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0x18ffffff), area.getY(), juce::Colour (0x00ffffff),
                                                       area.getY() + band));
    g.fillRoundedRectangle (area, cornerSize);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0x00000000), area.getBottom() - band,
                                                       juce::Colour (0x30000000), area.getBottom()));
    g.fillRoundedRectangle (area, cornerSize);

    drawRim (g, area, cornerSize, scale, juce::Colour (0x30ffffff));
    if (glare)
        drawGlare (g, area, cornerSize, juce::Colour (0x0cffffff));
}

void GlimraBackground::drawEdges (juce::Graphics& g, juce::Rectangle<float> area, float left, float top, float right,
                                  float bottom, float strength) const
{
    // Strength is limited to 0..1, so 1.5 draws like 1; the depths themselves are taken as pixels,
    // without scale.
    drawEdgeSlivers (g, area, left, top, right, bottom, juce::jlimit (0.0f, 1.0f, strength));
}

void GlimraBackground::drawRightEdgeShadow (juce::Graphics& g, juce::Rectangle<float> area, float depth) const
{
    drawRightShadow (g, area, depth);
}

void GlimraBackground::drawRotatedEdge (juce::Graphics& g, juce::Rectangle<float> area, float angleDegrees) const
{
    if (area.isEmpty())
        return;
    // Kept inside the area, so the turned sliver never pokes out of its panel.
    const auto c = area.getCentre();
    // Half a turn moves the sliver to the right edge. On a 200 by 100 area a quarter turn carries
    // it 100 pixels above the centre, outside the area, where the clip removes it. The clip is
    // rounded outward to whole pixels.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (area.getSmallestIntegerContainer());
    g.setColour (juce::Colour (0x2bffffff));
    g.fillPath (edgeSliver (area, Edge::left, 2.0f * scale),
                juce::AffineTransform::rotation (juce::degreesToRadians (angleDegrees), c.x, c.y));
}

void GlimraBackground::drawColouredPanel (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize,
                                          juce::Colour colour) const
{
    if (area.isEmpty())
        return;
    // The top is paler and lighter, the bottom more saturated and darker, with the given colour
    // itself held at half height. Unlike the blue and olive panels, this one has its glare in
    // every case.
    juce::ColourGradient fill = juce::ColourGradient::vertical (colour.withMultipliedSaturation (0.85f).brighter (0.1f),
                                                                area.getY(),
                                                                colour.withMultipliedSaturation (1.15f).darker (0.3f),
                                                                area.getBottom());
    fill.addColour (0.5, colour);
    g.setGradientFill (fill);
    g.fillRoundedRectangle (area, cornerSize);
    drawRim (g, area, cornerSize, scale, juce::Colour (0x38ffffff));
    drawGlare (g, area, cornerSize, juce::Colour (0x0cffffff));
}

void GlimraBackground::drawGreyPanel (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize) const
{
    if (area.isEmpty())
        return;
    const juce::Colour grey (0xff1a1a1a);
    // A single gradient with neither rim nor highlight, so scale plays no part here.
    g.setGradientFill (juce::ColourGradient::vertical (grey.brighter (0.1f), area.getY(), grey.darker (0.2f),
                                                       area.getBottom()));
    g.fillRoundedRectangle (area, cornerSize);
}

void GlimraBackground::drawLargeDisplay (juce::Graphics& g, juce::Rectangle<float> area) const
{
    if (area.isEmpty())
        return;
    // The graded outer fill remains visible as a border 1.5 x scale wide around the flat dark
    // face.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff3a3a3a), area.getY(), juce::Colour (0xff141414),
                                                       area.getBottom()));
    g.fillRoundedRectangle (area, 4.0f * scale);
    g.setColour (juce::Colour (0xff090909));
    g.fillRoundedRectangle (area.reduced (1.5f * scale), 3.0f * scale);
}

void GlimraBackground::drawDisplay (juce::Graphics& g, juce::Rectangle<float> area) const
{
    // Both display painters share one look, so a change to drawLargeDisplay changes this one as
    // well.
    drawLargeDisplay (g, area);
}
