#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Static painters for rotary controls and display panels. The class has no
// state and is never instantiated. The knob slider paints its value pointer
// with drawMarker after painting itself; the other painters belong to the same
// drawing family and are kept for panels and knobs that draw without pictures.
//
// Every painter draws with whatever clip, transform and opacity g carries and
// leaves g's colour (or fill) changed.
class LookAndFeelQVL
{
public:
    LookAndFeelQVL() = delete;

    // --- Value pointers --------------------------------------------------

    // The knob's value pointer: a short wedge of the ring between 86.6 % of the
    // radius and the rim, at value 0..1 over a 264-degree travel (value 0 at
    // -132 degrees, 0.5 straight up), white over a faint shadow displaced by
    // offset pixels right and down. Values outside 0..1 point beyond the ends.
    static void drawMarker (juce::Graphics& g, int x, int y, int width, int height, float value, float offset);

    // A thinner, translucent pointer on a 280-degree travel, on the circle of
    // drawMarker inset by 9 x scale; no shadow.
    static void drawMarker2 (juce::Graphics& g, int x, int y, int width, int height, float value, float scale);

    // Pointer angle in radians, clockwise from 12 o'clock: value 0 at
    // -travel/2 degrees, 1 at +travel/2. Computed in double precision with pi
    // rounded to single precision, then rounded to float.
    static float markerAngle (float value, float travelDegrees);

    // The pointer's circle in a box: diameter min(width, height), top edge y;
    // left edge x when the box is not wider than high, else centred in a box
    // that starts at 0 (the knob always passes x = 0).
    static juce::Rectangle<int> markerCircle (int x, int y, int width, int height);

    // Half the angular width of the pointer on `circle`: 0.048 radians, widened
    // so that a knob too small for a 1.2-pixel probe wedge still gets a pointer
    // as wide as at 1.2 pixels. 0 when the circle is empty.
    static float markerHalfWidth (juce::Rectangle<float> circle, float innerProportion);

    // --- Display frames --------------------------------------------------

    static void drawLargeDisplayBackground (juce::Graphics& g, int x, int y, int width, int height, bool enabled,
                                            float scale, bool glare);
    static void drawDisplayBackground (juce::Graphics& g, juce::Rectangle<int> area, float scale);
    static void drawDisplayBackground (juce::Graphics& g, juce::Component& component, float scale);
    static void drawGlimraDisplayBackground (juce::Graphics& g, juce::Rectangle<int> area, float scale);

    // --- Knobs -------------------------------------------------------------

    // Plain knobs draw nothing: their sliders carry pictures of their own.
    static void drawQVLKnob (juce::Graphics& g, int x, int y, int width, int height, int diameter,
                             juce::Slider& slider, float scale);
    static void drawQVLKnob (juce::Graphics& g, int x, int y, int width, int height, juce::Slider& slider, float scale);

    // The base of a metallic knob, filling `area`.
    static void drawQVLKnobBBase (juce::Graphics& g, juce::Rectangle<float> area, float scale);

    // A complete metallic knob for the slider's value. A positive diameter
    // smaller than the box shrinks the knob to it, centred.
    static void drawQVLKnobB (juce::Graphics& g, int x, int y, int width, int height, int diameter,
                              juce::Slider& slider, float scale);
    static void drawQVLKnobB (juce::Graphics& g, int x, int y, int width, int height, juce::Slider& slider, float scale);

    // Knobs with a pointer-shaped top: on a plain dark disc, and on the metallic base.
    static void drawQVLChickenKnob (juce::Graphics& g, int x, int y, int width, int height, int diameter,
                                    juce::Slider& slider, float scale);
    static void drawQVLChickenKnob (juce::Graphics& g, int x, int y, int width, int height, juce::Slider& slider,
                                    float scale);
    static void drawQVLChickenKnobB (juce::Graphics& g, int x, int y, int width, int height, int diameter,
                                     juce::Slider& slider, float scale);
    static void drawQVLChickenKnobB (juce::Graphics& g, int x, int y, int width, int height, juce::Slider& slider,
                                     float scale);

    // The knob's size class from its width in unscaled pixels: 0 below 70,
    // 1 below 77, 2 below 88, 3 from 88 on.
    static int knobSizeClass (int width, float scale);

    // --- Scales ------------------------------------------------------------

    // count + 1 scale ticks from startDegrees over spanDegrees, each over its
    // shadow, then larger end ticks at both ends of the span.
    static void drawMarkersB (juce::Graphics& g, juce::Rectangle<float> area, int count, float startDegrees,
                              float spanDegrees, juce::Colour colour, juce::Colour shadowColour, float offset);
    // Draws nothing.
    static void drawMarkers (juce::Graphics& g, juce::Rectangle<float> area, int count, float startDegrees,
                             float spanDegrees, juce::Colour colour, juce::Colour shadowColour, float offset);

    // (1 + cos(a - b)) / 2, squared when asked: how much light a surface facing
    // angle a catches from angle b.
    static float getBrightness (float a, float b, bool squared);
};

// Panel painters. Each multiplies its scale into corner sizes and insets.
class TovrinBackground
{
public:
    // Thin slivers along the edges whose depth is positive, each bounded by a
    // curve that bulges inward by that depth: light on the left and top, dark
    // on the right and bottom.
    void drawEdges (juce::Graphics& g, juce::Rectangle<float> area, float left, float top, float right,
                    float bottom) const;
    void drawBluePanel (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, bool glare) const;
    void drawGreyPanel (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize) const;
    void drawTovrinDisplay (juce::Graphics& g, juce::Rectangle<float> area) const;

    float scale = 1.0f;
};

class ArdexBackground
{
public:
    void drawEdges (juce::Graphics& g, juce::Rectangle<float> area, float left, float top, float right,
                    float bottom) const;
    void drawGreyPanel (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize) const;
    void drawTovrinDisplay (juce::Graphics& g, juce::Rectangle<float> area) const;
    // A dark sliver along the right edge, bulging inward by depth.
    void drawRightEdgeShadow (juce::Graphics& g, juce::Rectangle<float> area, float depth) const;
    void drawPanel (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, bool glare) const;

    float scale = 1.0f;
};

class GlimraBackground
{
public:
    // As TovrinBackground::drawEdges, with the slivers' alpha multiplied by strength.
    void drawEdges (juce::Graphics& g, juce::Rectangle<float> area, float left, float top, float right, float bottom,
                    float strength) const;
    void drawRightEdgeShadow (juce::Graphics& g, juce::Rectangle<float> area, float depth) const;
    // A light edge sliver along the left edge, rotated about the area's centre.
    void drawRotatedEdge (juce::Graphics& g, juce::Rectangle<float> area, float angleDegrees) const;
    void drawColouredPanel (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, juce::Colour colour) const;
    void drawGreyPanel (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize) const;
    void drawLargeDisplay (juce::Graphics& g, juce::Rectangle<float> area) const;
    void drawDisplay (juce::Graphics& g, juce::Rectangle<float> area) const;

    float scale = 1.0f;
};
