#include "lookandfeel/LookAndFeelQVL.h"
#include "LookAndFeelTestSupport.h"

#include <cmath>

namespace
{
using lnf_test::render;
using lnf_test::scales;

constexpr double pi = 3.14159265358979323846;
const juce::Colour clear = juce::Colours::transparentBlack;

float radians (double degrees) { return (float) (degrees * pi / 180.0); }

// The point at `radius` from the circle's centre in the direction `angle`
// (radians, clockwise from 12 o'clock), and `across` pixels to the right of
// that ray (seen from the centre).
juce::Point<float> onRay (juce::Rectangle<float> circle, float angle, float radius, float across = 0.0f)
{
    const auto c = circle.getCentre();
    const juce::Point<float> along (std::sin (angle), -std::cos (angle));
    const juce::Point<float> right (std::cos (angle), std::sin (angle));
    return c + along * radius + right * across;
}

// The pixel holding p is covered by the opaque white pointer...
::testing::AssertionResult covered (const juce::Image& image, juce::Point<float> p, juce::Colour colour = juce::Colours::white)
{
    return lnf_test::pixelNear (image, (int) std::floor (p.x), (int) std::floor (p.y), colour, 12);
}

// ...or untouched.
::testing::AssertionResult untouched (const juce::Image& image, juce::Point<float> p)
{
    return lnf_test::pixelNear (image, (int) std::floor (p.x), (int) std::floor (p.y), clear, 4);
}

// The bounds of the pixels with any alpha (a quick scan for larger images).
juce::Rectangle<int> alphaBounds (const juce::Image& image)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    juce::Rectangle<int> bounds;
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
            if (data.getPixelColour (x, y).getAlpha() > 0)
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });
    return bounds;
}

class MarkerPainter : public lnf_test::LookAndFeelTest
{
};

// The pointer lies on the ray of its value over the 264-degree travel, in the
// ring between 86.6 % of the radius and the rim, and nowhere else.
TEST_F (MarkerPainter, PointerFollowsTheValueOnA264DegreeTravel)
{
    const struct
    {
        float value;
        double degrees;
    } values[] = { { 0.0f, -132.0 }, { 0.5f, 0.0 }, { 1.0f, 132.0 }, { 0.25f, -66.0 },
                   // Not clamped: beyond the ends of the travel.
                   { 1.25f, 198.0 }, { -0.25f, -198.0 } };

    for (const auto s : scales)
        for (const int base : { 48, 60, 120 })
            for (const auto& v : values)
            {
                SCOPED_TRACE (testing::Message() << "scale " << s << ", box " << base << ", value " << v.value);
                const int d = juce::roundToInt ((float) base * s);
                const auto image = render (d, d, [&] (juce::Graphics& g) { LookAndFeelQVL::drawMarker (g, 0, 0, d, d, v.value, 0.0f); });
                const auto circle = juce::Rectangle<int> (0, 0, d, d).toFloat();
                const auto r = (float) d * 0.5f;
                const auto a = radians (v.degrees);

                EXPECT_TRUE (covered (image, onRay (circle, a, r * 0.933f)));
                EXPECT_TRUE (untouched (image, onRay (circle, a, r * 0.80f))) << "inside the inner circle";
                EXPECT_TRUE (untouched (image, onRay (circle, a + (float) pi, r * 0.933f))) << "opposite side";
                EXPECT_TRUE (untouched (image, onRay (circle, a + radians (25.0), r * 0.933f)));
                EXPECT_TRUE (untouched (image, onRay (circle, a - radians (25.0), r * 0.933f)));
            }
}

TEST_F (MarkerPainter, CircleIsTheLargestSquareAtTheTopOfTheBox)
{
    const struct
    {
        int x, y, w, h;
        juce::Rectangle<int> circle;
    } cases[] = {
        { 0, 0, 60, 60, { 0, 0, 60, 60 } },
        { 7, 5, 60, 60, { 7, 5, 60, 60 } },
        { 0, 0, 100, 60, { 20, 0, 60, 60 } }, // (100 + 0.5 - 60) / 2 = 20.25, truncated
        { 0, 0, 63, 60, { 1, 0, 60, 60 } },   // 1.75, truncated
        { 0, 3, 60, 100, { 0, 3, 60, 60 } },  // taller than wide: at the top
        { 0, 0, 0, 10, {} },
        { 0, 0, -4, 10, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (LookAndFeelQVL::markerCircle (c.x, c.y, c.w, c.h), c.circle) << c.x << ", " << c.y << ", " << c.w << " x " << c.h;

    // Drawn: a wide box centres the pointer on x = 50; a tall one keeps it in the top square.
    const auto wide = render (100, 60, [] (juce::Graphics& g) { LookAndFeelQVL::drawMarker (g, 0, 0, 100, 60, 0.5f, 0.0f); });
    const auto ink = lnf_test::inkBounds (wide, clear, 0);
    EXPECT_EQ (ink.getY(), 0);
    EXPECT_NEAR ((float) ink.getX() + (float) ink.getWidth() * 0.5f, 50.0f, 0.5f);

    const auto tall = render (60, 100, [] (juce::Graphics& g) { LookAndFeelQVL::drawMarker (g, 0, 0, 60, 100, 1.0f, 0.0f); });
    EXPECT_LE (lnf_test::inkBounds (tall, clear, 0).getBottom(), 60);
    EXPECT_TRUE (covered (tall, onRay ({ 0.0f, 0.0f, 60.0f, 60.0f }, radians (132.0), 28.0f)));
}

// The pointer is 0.048 radians to each side, unless the knob is so small that a
// probe wedge of +-0.0144 radians (whose width is d x sin 0.0144) is narrower
// than 1.2 pixels: then it keeps the width it would have at 1.2 pixels.
TEST_F (MarkerPainter, SmallKnobsGetAWiderPointer)
{
    const auto expected = [] (float d)
    {
        const auto probe = d * std::sin (0.0144f);
        return probe >= 1.2f ? 0.048f : 0.048f * 1.2f / probe;
    };
    for (const float d : { 20.0f, 40.0f, 60.0f, 83.0f, 84.0f, 120.0f, 200.0f })
    {
        const auto h = LookAndFeelQVL::markerHalfWidth ({ 3.0f, 5.0f, d, d }, 0.866f);
        EXPECT_NEAR (h, expected (d), expected (d) * 1e-3f) << "diameter " << d;
        if (d >= 84.0f)
            EXPECT_EQ (h, 0.048f) << "diameter " << d;
        else
            EXPECT_GT (h, 0.048f) << "diameter " << d;
    }
    EXPECT_EQ (LookAndFeelQVL::markerHalfWidth ({}, 0.866f), 0.0f);

    // Drawn: the pointer's edges lie where that half-width puts them.
    for (const int d : { 40, 200 })
    {
        SCOPED_TRACE (testing::Message() << "diameter " << d);
        const auto image = render (d, d, [d] (juce::Graphics& g) { LookAndFeelQVL::drawMarker (g, 0, 0, d, d, 0.5f, 0.0f); });
        const auto circle = juce::Rectangle<int> (0, 0, d, d).toFloat();
        const auto r = (float) d * 0.5f * 0.95f;
        const auto edge = r * std::sin (expected ((float) d));
        for (const float side : { -1.0f, 1.0f })
        {
            EXPECT_TRUE (covered (image, onRay (circle, 0.0f, r, side * (edge - 1.45f))));
            EXPECT_TRUE (untouched (image, onRay (circle, 0.0f, r, side * (edge + 1.45f))));
        }
    }
}

// Over a blue background the red channel shows the white pointer alone and the
// blue channel the shadow where the pointer leaves it visible. The shadow's
// far edges lie `offset` beyond the pointer's, right and down.
TEST_F (MarkerPainter, ShadowLiesOffsetRightAndDownUnderThePointer)
{
    const auto blue = juce::Colour (0xff0000ff);
    constexpr int d = 200; // wide enough for a column inside both pointer and shadow
    constexpr float shadowAlpha = 37.0f;

    for (const auto s : scales)
    {
        SCOPED_TRACE (testing::Message() << "scale " << s);
        const auto image = render (d, d, [s] (juce::Graphics& g) { LookAndFeelQVL::drawMarker (g, 0, 0, d, d, 0.5f, s); }, blue);
        const auto white = [&] (int x, int y) { return image.getPixelAt (x, y).getRed() / 255.0f; };
        const auto shade = [&] (int x, int y) { return (255.0f - image.getPixelAt (x, y).getBlue()) / shadowAlpha; };

        // Down the centre column: the pointer ends at the inner circle, the shadow s lower.
        const int cx = d / 2;
        float pointerBottom = 0.0f;
        int y = 0;
        for (; y < d && white (cx, y) > 0.0f; ++y)
            pointerBottom += white (cx, y);
        int last = y;
        while (last + 1 < d && shade (cx, last + 1) > 0.0f)
            ++last;
        ASSERT_GT (shade (cx, last), 0.0f) << "no shadow below the pointer";
        EXPECT_NEAR ((float) last + shade (cx, last) - pointerBottom, s, 0.1f);

        // Across a row in the middle of the ring: nothing on the left, and s on the
        // right, plus the wedge's widening over the s rows the shadow is lowered by.
        const int row = juce::roundToInt ((float) d * 0.5f * 0.067f);
        int x = 0;
        while (white (x, row) == 0.0f)
        {
            EXPECT_EQ (shade (x, row), 0.0f) << "shadow left of the pointer at x = " << x;
            ++x;
        }
        float pointerRight = (float) x + 1.0f - white (x, row);
        for (; white (x, row) > 0.0f; ++x)
            pointerRight += white (x, row);
        int end = x;
        while (shade (end + 1, row) > 0.0f)
            ++end;
        EXPECT_NEAR ((float) end + shade (end, row) - pointerRight, s * (1.0f + std::tan (0.048f)), 0.1f);

        // The pointer is drawn last: its middle is pure white.
        EXPECT_TRUE (lnf_test::pixelNear (image, cx, row, juce::Colours::white, 1));
    }
}

// A 280-degree travel on the drawMarker circle inset by 9 x scale, a thin ring
// (95 % of the radius to the rim) in white at alpha 0xaa, and no shadow.
TEST_F (MarkerPainter, SecondPointerIsThinTranslucentAndInset)
{
    const auto translucent = juce::Colour (0xaaffffff);
    for (const auto s : scales)
        for (const float value : { 0.0f, 0.5f, 1.0f, 0.75f })
        {
            SCOPED_TRACE (testing::Message() << "scale " << s << ", value " << value);
            const auto image = render (200, 200, [&] (juce::Graphics& g) { LookAndFeelQVL::drawMarker2 (g, 0, 0, 200, 200, value, s); });
            const auto inset = 9.0f * s;
            const juce::Rectangle<float> circle (inset, inset, 200.0f - 2.0f * inset, 200.0f - 2.0f * inset);
            const auto r = circle.getWidth() * 0.5f;
            const auto a = radians (280.0 * value - 140.0);

            EXPECT_TRUE (covered (image, onRay (circle, a, r * 0.975f), translucent));
            EXPECT_TRUE (untouched (image, onRay (circle, a, r * 0.90f)));
            EXPECT_TRUE (untouched (image, onRay (circle, a, r + 1.5f))) << "beyond the inset rim";
            EXPECT_TRUE (untouched (image, onRay (circle, a + (float) pi, r * 0.975f)));

            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                {
                    const auto p = image.getPixelAt (x, y);
                    if (p.getAlpha() > 0)
                    {
                        ASSERT_TRUE (p.getRed() > 240 && p.getAlpha() <= 0xaa + 1) << "dark or opaque pixel at " << x << ", " << y;
                    }
                }
        }

    // 60 x 60 at scale 1: a circle of diameter 42 with its corner at (9, 9), so
    // the upright pointer touches row 9 around x = 30.
    const auto small = render (60, 60, [] (juce::Graphics& g) { LookAndFeelQVL::drawMarker2 (g, 0, 0, 60, 60, 0.5f, 1.0f); });
    const auto ink = lnf_test::inkBounds (small, clear, 0);
    EXPECT_EQ (ink.getY(), 9);
    EXPECT_NEAR ((float) ink.getX() + (float) ink.getWidth() * 0.5f, 30.0f, 0.5f);
    EXPECT_LE (ink.getBottom(), 11);
    EXPECT_TRUE (lnf_test::pixelNear (small, 29, 9, translucent, 24));
    EXPECT_TRUE (lnf_test::pixelNear (small, 30, 9, translucent, 24));

    // A wide box centres the circle as drawMarker does before the inset.
    const auto wide = render (100, 60, [] (juce::Graphics& g) { LookAndFeelQVL::drawMarker2 (g, 0, 0, 100, 60, 0.5f, 1.0f); });
    const auto wideInk = lnf_test::inkBounds (wide, clear, 0);
    EXPECT_EQ (wideInk.getY(), 9);
    EXPECT_NEAR ((float) wideInk.getX() + (float) wideInk.getWidth() * 0.5f, 50.0f, 0.5f);
}

TEST_F (MarkerPainter, DegenerateBoxesAndValuesDrawNothingOrFinish)
{
    using Paint = std::function<void (juce::Graphics&)>;
    const struct
    {
        const char* what;
        Paint paint;
    } nothing[] = {
        { "marker in a zero-width box", [] (juce::Graphics& g) { LookAndFeelQVL::drawMarker (g, 0, 0, 0, 40, 0.5f, 1.0f); } },
        { "marker in a negative box", [] (juce::Graphics& g) { LookAndFeelQVL::drawMarker (g, 0, 0, -10, -10, 0.5f, 1.0f); } },
        { "marker of a NaN value", [] (juce::Graphics& g) { LookAndFeelQVL::drawMarker (g, 0, 0, 40, 40, std::nanf (""), 1.0f); } },
        { "second marker smaller than its inset", [] (juce::Graphics& g) { LookAndFeelQVL::drawMarker2 (g, 0, 0, 18, 18, 0.5f, 1.0f); } },
        { "second marker at scale 2 in 36 x 36", [] (juce::Graphics& g) { LookAndFeelQVL::drawMarker2 (g, 0, 0, 36, 36, 0.5f, 2.0f); } },
    };
    for (const auto& c : nothing)
        EXPECT_FALSE (lnf_test::anyPixelDiffers (render (60, 60, c.paint), { 0, 0, 60, 60 }, clear, 0)) << c.what;

    // Values many turns beyond the travel still finish and point where one turn less would.
    for (const float value : { 1.0e6f, -3.0e7f })
    {
        const auto far = render (60, 60, [value] (juce::Graphics& g) { LookAndFeelQVL::drawMarker (g, 0, 0, 60, 60, value, 0.0f); });
        EXPECT_TRUE (lnf_test::anyPixelDiffers (far, { 0, 0, 60, 60 }, clear, 0)) << value;
    }
}

// The painters that the product does not call: each stays inside its area
// (plus its shadow), and the empty ones draw nothing.
TEST_F (MarkerPainter, PanelAndKnobPaintersStayInTheirArea)
{
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0.0, 10.0);
    slider.setValue (0.0);

    TovrinBackground tovrin;
    ArdexBackground ardex;
    GlimraBackground glimra;
    const juce::Rectangle<float> area (20.0f, 20.0f, 80.0f, 60.0f);
    const juce::Rectangle<int> box (20, 20, 80, 60);

    for (const auto s : scales)
    {
        tovrin.scale = ardex.scale = glimra.scale = s;
        const auto shadow = juce::roundToInt (6.0f * s) + 3;
        using Paint = std::function<void (juce::Graphics&)>;
        const struct
        {
            const char* what;
            Paint paint;
            int margin;
        } painters[] = {
            { "large display", [&] (juce::Graphics& g) { LookAndFeelQVL::drawLargeDisplayBackground (g, 20, 20, 80, 60, true, s, true); }, shadow },
            { "disabled large display", [&] (juce::Graphics& g) { LookAndFeelQVL::drawLargeDisplayBackground (g, 20, 20, 80, 60, false, s, false); }, shadow },
            { "display", [&] (juce::Graphics& g) { LookAndFeelQVL::drawDisplayBackground (g, box, s); }, 0 },
            { "glimra display", [&] (juce::Graphics& g) { LookAndFeelQVL::drawGlimraDisplayBackground (g, box, s); }, 0 },
            { "knob base", [&] (juce::Graphics& g) { LookAndFeelQVL::drawQVLKnobBBase (g, area, s); }, juce::roundToInt (3.0f * s) + 1 },
            { "metal knob", [&] (juce::Graphics& g) { LookAndFeelQVL::drawQVLKnobB (g, 20, 20, 80, 60, slider, s); }, juce::roundToInt (3.0f * s) + 1 },
            { "chicken knob", [&] (juce::Graphics& g) { LookAndFeelQVL::drawQVLChickenKnob (g, 20, 20, 80, 60, slider, s); }, 0 },
            { "metal chicken knob", [&] (juce::Graphics& g) { LookAndFeelQVL::drawQVLChickenKnobB (g, 20, 20, 80, 60, slider, s); }, juce::roundToInt (3.0f * s) + 1 },
            { "scale ticks", [&] (juce::Graphics& g) { LookAndFeelQVL::drawMarkersB (g, area, 10, -132.0f, 264.0f, juce::Colours::white, juce::Colours::black, s); }, juce::roundToInt (s) + 1 },
            { "edges", [&] (juce::Graphics& g) { tovrin.drawEdges (g, area, 3.0f, 3.0f, 3.0f, 3.0f); }, 0 },
            { "blue panel", [&] (juce::Graphics& g) { tovrin.drawBluePanel (g, area, 4.0f * s, true); }, 0 },
            { "grey panel", [&] (juce::Graphics& g) { tovrin.drawGreyPanel (g, area, 4.0f * s); }, 0 },
            { "tovrin display", [&] (juce::Graphics& g) { tovrin.drawTovrinDisplay (g, area); }, 0 },
            { "olive panel", [&] (juce::Graphics& g) { ardex.drawPanel (g, area, 4.0f * s, true); }, 0 },
            { "right edge shadow", [&] (juce::Graphics& g) { ardex.drawRightEdgeShadow (g, area, 4.0f); }, 0 },
            { "ardex display", [&] (juce::Graphics& g) { ardex.drawTovrinDisplay (g, area); }, 0 },
            { "coloured panel", [&] (juce::Graphics& g) { glimra.drawColouredPanel (g, area, 4.0f * s, juce::Colour (0xff803020)); }, 0 },
            { "glimra edges", [&] (juce::Graphics& g) { glimra.drawEdges (g, area, 3.0f, 3.0f, 3.0f, 3.0f, 1.0f); }, 0 },
            { "glimra grey panel", [&] (juce::Graphics& g) { glimra.drawGreyPanel (g, area, 4.0f * s); }, 0 },
            { "glimra display", [&] (juce::Graphics& g) { glimra.drawDisplay (g, area); }, 0 },
        };
        for (const auto& p : painters)
        {
            const auto ink = alphaBounds (render (120, 100, p.paint));
            EXPECT_FALSE (ink.isEmpty()) << p.what << " at scale " << s;
            EXPECT_TRUE (box.expanded (p.margin).contains (ink)) << p.what << " at scale " << s << ": " << ink.toString();
        }
    }

    const auto empty = render (120, 100, [&] (juce::Graphics& g)
    {
        LookAndFeelQVL::drawQVLKnob (g, 20, 20, 80, 60, slider, 1.0f);
        LookAndFeelQVL::drawQVLKnob (g, 20, 20, 80, 60, 40, slider, 1.0f);
        LookAndFeelQVL::drawMarkers (g, area, 10, -132.0f, 264.0f, juce::Colours::white, juce::Colours::black, 1.0f);
        tovrin.drawEdges (g, area, 0.0f, -1.0f, 0.0f, 0.0f);
    });
    EXPECT_FALSE (lnf_test::anyPixelDiffers (empty, { 0, 0, 120, 100 }, clear, 0));
}

// The metal knob's white pointer follows the slider's proportion of its range
// on the marker's 264-degree travel; a given diameter shrinks the knob, centred.
TEST_F (MarkerPainter, MetalKnobPointsAtTheSliderValue)
{
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (-10.0, 30.0);
    for (const auto& [value, degrees] : { std::pair { -10.0, -132.0 }, std::pair { 10.0, 0.0 }, std::pair { 30.0, 132.0 } })
    {
        slider.setValue (value);
        const auto image = render (200, 200, [&] (juce::Graphics& g) { LookAndFeelQVL::drawQVLKnobB (g, 0, 0, 200, 200, 120, slider, 1.0f); });
        const juce::Rectangle<float> knob (40.0f, 40.0f, 120.0f, 120.0f);
        EXPECT_TRUE (covered (image, onRay (knob, radians (degrees), 40.0f), juce::Colour (0xfff2f2f2))) << value;
        EXPECT_TRUE (untouched (image, onRay (knob, radians (degrees), 66.0f))) << value;
    }

    const struct
    {
        int width;
        float scale;
        int sizeClass;
    } classes[] = { { 69, 1.0f, 0 }, { 70, 1.0f, 1 }, { 76, 1.0f, 1 }, { 77, 1.0f, 2 }, { 87, 1.0f, 2 },
                    { 88, 1.0f, 3 }, { 138, 2.0f, 0 }, { 140, 2.0f, 1 }, { 176, 2.0f, 3 } };
    for (const auto& c : classes)
        EXPECT_EQ (LookAndFeelQVL::knobSizeClass (c.width, c.scale), c.sizeClass) << c.width << " at scale " << c.scale;
}

TEST_F (MarkerPainter, BrightnessIsTheHalvedCosineOfTheAngleBetween)
{
    const struct
    {
        float a, b;
        bool squared;
        float expected;
    } cases[] = { { 1.0f, 1.0f, false, 1.0f }, { 0.0f, (float) pi, false, 0.0f }, { 0.0f, (float) pi / 2, false, 0.5f },
                  { 0.0f, (float) pi / 2, true, 0.25f }, { (float) pi / 3, 0.0f, true, 0.5625f } };
    for (const auto& c : cases)
        EXPECT_NEAR (LookAndFeelQVL::getBrightness (c.a, c.b, c.squared), c.expected, 1e-6f) << c.a << ", " << c.b;
}
} // namespace
