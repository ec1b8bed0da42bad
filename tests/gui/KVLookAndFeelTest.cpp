/*
 * Draws sliders, labels, menus, buttons, tabs and text boxes through the look-and-feel into images
 * and checks the pixels: where ink lies, its colour and its alpha. The placement, padding and
 * angle arithmetic is also tested directly with plain numbers. The shared fixture owns the look
 * and a theme colour that the artwork links to by address, and it deletes the asset manager at the
 * end. Slider tests attach a knob or thumb, set scale, direction and value, and then render. The
 * look keeps this state from one drawing to the next, so the order of these calls matters.
 */
#include "gui/KV_LookAndFeel.h"

#include "KVLookAndFeelFixture.h"
#include "gui/KV_Colours.h"
#include "lookandfeel/FontManager.h"
#include "lookandfeel/LookAndFeelTestSupport.h"
#include "lookandfeel/ScalableLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <set>

using lnf_test::inkBounds;
using lnf_test::pixelNear;
using lnf_test::render;
using lnf_test::renderComponent;

namespace
{
constexpr double pi = 3.14159265358979323846;

// Where the pixels matching a colour lie: their number and centroid.
struct Blob
{
    // With a count of 0 the centroid stays at (0, 0) and an angle or distance taken from it means
    // nothing, so check the count first.
    int count = 0;
    double x = 0.0, y = 0.0;

    // Clockwise from straight up, in degrees, as seen from (cx, cy).
    double angleFrom (double cx, double cy) const { return std::atan2 (x - cx, cy - y) * 180.0 / pi; }
    // In image pixels. A caller turns design units into pixels, half a pixel per unit times the
    // scale, before comparing.
    double distanceFrom (double cx, double cy) const { return std::hypot (x - cx, y - cy); }
};

// The tolerance applies to each channel separately, alpha included, so a half-transparent pixel of
// the right hue does not match an opaque colour at a small tolerance. The channels are bytes that
// promote to int, so the differences can go negative without wrapping.
bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

// Sums the centres of the matching pixels and divides by their number, each pixel weighing the
// same. The default tolerance of 40 also lets in edge pixels that are slightly blended with the
// background.
Blob blobOf (const juce::Image& image, juce::Colour colour, int tolerance = 40)
{
    Blob b;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (near (image.getPixelAt (x, y), colour, tolerance))
            {
                ++b.count;
                // A pixel's centre lies half a pixel in from its corner. Without the half, every
                // centroid would sit up and to the left of the true one and the measured angles
                // would be off.
                b.x += x + 0.5;
                b.y += y + 0.5;
            }
    // Without a match the division would give NaN.
    if (b.count > 0)
    {
        b.x /= b.count;
        b.y /= b.count;
    }
    return b;
}

// The bounds of the pixels with at least this much alpha.
juce::Rectangle<int> opaqueBounds (const juce::Image& image, int minAlpha = 64)
{
    return lnf_test::boundsWhere (image, [minAlpha] (juce::Colour c) { return c.getAlpha() >= minAlpha; });
}

// An empty area, the default, stands for the whole image; any other area is clipped to the image
// first. An area entirely outside the image gives 0, so a check for 0 proves something only if the
// area lies within the picture.
int maxAlpha (const juce::Image& image, juce::Rectangle<int> area = {})
{
    area = area.isEmpty() ? image.getBounds() : area.getIntersection (image.getBounds());
    int m = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            m = std::max (m, (int) image.getPixelAt (x, y).getAlpha());
    return m;
}

// Counts the repaint requests an asset sends, which is how the fade test tells a real change of
// opacity from a repeated one.
struct RepaintCounter : KV_Asset::Listener
{
    void assetNeedsRepaint (KV_Asset*) override { ++count; }
    int count = 0;
};

class KVLookAndFeel : public lnf_test::LookAndFeelTest
{
protected:
    // The manager is a singleton, so without this its cached assets would carry over into the next
    // test. The body runs before the members are destroyed, so the theme colour still exists at
    // this point.
    ~KVLookAndFeel() override { KV_AssetManager::deleteInstance(); }

    // A linear slider drawn straight through the look-and-feel, with slider
    // positions the drawing must ignore.
    juce::Image drawLinear (juce::Slider& slider, int w, int h)
    {
        // The origin 3, 4 and the position 0.9 * w are decoys. The tests expect bounds that start
        // from 0, 0 and follow the slider's value, so using any of these arguments would shift the
        // ink.
        return render (w, h, [&] (juce::Graphics& g)
        { lf.drawLinearSlider (g, 3, 4, w, h, 0.9f * (float) w, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider); });
    }

    // Must stay declared before the look: members are destroyed in reverse order, so the look
    // drops its asset while the colour that the asset links to is still there.
    juce::Colour theme { 0xffe0a030 }; // the pointer's theme colour; outlives every asset
    KV_LookAndFeel lf;
};

//==============================================================================
TEST_F (KVLookAndFeel, ConstructionAppliesAllNinetyEightColoursAndTheDefaults)
{
    const std::map<int, juce::uint32> rows = {
        { 0x1000100, 0xffffffff }, { 0x1000101, 0xffffffff }, { 0x1000103, 0xffffffff }, { 0x1000102, 0xffffffff },
        { 0x1006501, 0xffffffff }, { 0x1000200, 0xffe0e0e0 }, { 0x1000201, 0xff000000 }, { 0x1000202, 0xffaaaaaa },
        { 0x1000203, 0xff000000 }, { 0x1000205, 0x00000000 }, { 0x1000206, 0x00000000 }, { 0x1000207, 0x38000000 },
        { 0x1000204, 0xff000000 }, { 0x1000280, 0x00000000 }, { 0x1000281, 0xffd9d8d9 }, { 0x1000282, 0xff111111 },
        { 0x1000284, 0xff000000 }, { 0x1000300, 0x00000000 }, { 0x1000400, 0xffffffff }, { 0x1000501, 0x4c000000 },
        { 0x1000500, 0x00000000 }, { 0x1000502, 0x80ff0000 }, { 0x1000700, 0xff151515 }, { 0x1000600, 0xffffffff },
        { 0x1000601, 0x66ffffff }, { 0x1000800, 0xffffffff }, { 0x1000900, 0xff323232 }, { 0x1000d00, 0xffbbbbff },
        { 0x1000c00, 0xb2808080 }, { 0x1000a00, 0xffffffff }, { 0x1000b00, 0xff000000 }, { 0x1000e00, 0x99000000 },
        { 0x100e401, 0xffffffff }, { 0x100e402, 0xff000000 }, { 0x100e403, 0xb2808080 }, { 0x1002800, 0xffffffff },
        { 0x1002810, 0xb2808080 }, { 0x1002820, 0xff000000 }, { 0x1001200, 0x00000000 }, { 0x1001300, 0xffffffff },
        { 0x1001310, 0x7fffffff }, { 0x1001311, 0x7f0000ff }, { 0x1001312, 0x66000000 }, { 0x1001400, 0xff000000 },
        { 0x1001500, 0xffffffff }, { 0x1001600, 0xffaaaaaa }, { 0x1001700, 0xb2808080 }, { 0x1005700, 0xff777777 },
        { 0x1001800, 0xffededed }, { 0x1001810, 0xff000000 }, { 0x1001820, 0xff666666 }, { 0x1001900, 0xffeeeeee },
        { 0x1001a00, 0xffaaaaee }, { 0x1001b00, 0xffffffff }, { 0x1001c00, 0xff000000 }, { 0x1001c10, 0x4c000000 },
        { 0x1005800, 0x00000000 }, { 0x1005801, 0xff777777 }, { 0x1005812, 0x80000000 }, { 0x1005814, 0x90000000 },
        { 0x1003200, 0xfff6f8f9 }, { 0x1003210, 0x4c000000 }, { 0x1003220, 0x4c0000ff }, { 0x1003230, 0x800000ff },
        { 0x1003240, 0xff000000 }, { 0x1003250, 0xffff0000 }, { 0x1004010, 0xff000000 }, { 0x1004013, 0xff000000 },
        { 0x1004011, 0x00000000 }, { 0x1004012, 0xaabbbbff }, { 0x1001f00, 0xcc1111ee }, { 0x1005400, 0x66000000 },
        { 0x1005410, 0xff000000 }, { 0x1000af0, 0xeeeeeebb }, { 0x1000af1, 0x77000000 }, { 0x1000540, 0xffaaaaaa },
        { 0x1000541, 0xff000000 }, { 0x1000440, 0x66dddddd }, { 0x1000441, 0x99111111 }, { 0x1005000, 0xffffffff },
        { 0x1005001, 0xff000000 }, { 0x1005002, 0x66000000 }, { 0x1005003, 0x80ffff00 }, { 0x1005004, 0xffb6b600 },
        { 0x1005005, 0xff000000 }, { 0x1005006, 0xffd3d3d3 }, { 0x1005007, 0xff000000 }, { 0x1004500, 0xffffffff },
        { 0x1004502, 0xffaaaaaa }, { 0x1004503, 0xff000000 }, { 0x1004504, 0x44999999 }, { 0x1004505, 0x44000000 },
        { 0x1007000, 0xffe5e5e5 }, { 0x1007001, 0xffffffff }, { 0x100ad00, 0x00000000 }, { 0x100ad01, 0xff000000 },
        { 0x1004100, 0xffffffff }, { 0x1000850, 0xff000000 },
    };
    // A map keeps one entry per key, so an id listed twice would show up here as fewer than 98
    // rows.
    ASSERT_EQ (rows.size(), 98u);

    // Compared as sets, so the order of the two lists does not matter and an id missing from
    // either side fails the test.
    std::set<int> rowIds, tableIds (StandardColourTable::ids().begin(), StandardColourTable::ids().end());
    for (const auto& [id, argb] : rows)
        rowIds.insert (id);
    EXPECT_EQ (rowIds, tableIds) << "the look's ids are exactly the standard table's";

    for (const auto& [id, argb] : rows)
    {
        // Checked separately because findColour falls back to black for an id that was never set,
        // which would go unnoticed in the rows that expect 0xff000000.
        EXPECT_TRUE (lf.isColourSpecified (id)) << "0x" << juce::String::toHexString (id);
        EXPECT_EQ (lf.findColour (id).getARGB(), argb) << "0x" << juce::String::toHexString (id);
    }

    // -1 stands for a scale not yet set. Label fonts and menu sizes then count it as 1, as later
    // tests check.
    EXPECT_EQ (lf.scale, -1.0f);
    EXPECT_FALSE (lf.hasAsset());
    EXPECT_EQ (lf.fontHeight, 16.0f);
    EXPECT_EQ (lf.backgroundColour, KV::BG);
    EXPECT_EQ (lf.labelColour, juce::Colour (KV::YELLOW));
    EXPECT_EQ (lf.backgroundBrightColour, KV::BG.brighter (0.25f));
    EXPECT_EQ (lf.linearDirection, (int) KV_LookAndFeel::none);
}

//==============================================================================
TEST_F (KVLookAndFeel, DirectionTablePlacesOrFadesTheAssetWithinTheArea)
{
    // The area spans x 10 to 90 and y 5 to 45. It lies away from the origin, so a formula that
    // forgets the area's own position fails.
    const juce::Rectangle<float> area (10.0f, 5.0f, 80.0f, 40.0f);
    const float assetWidth = 12.0f;
    struct Case
    {
        int direction;
        float p;
        juce::Rectangle<float> bounds;
        // Empty where the direction leaves the asset's opacity alone, which is not the same as an
        // alpha of 1.
        std::optional<float> alpha;
    };
    // A moving asset keeps its width and travels over the rest, 80 - 12 = 68, so moveRight at p 1
    // starts at 10 + 68 = 78. A growing one takes p of the side: growUp at 0.25 is 40 * 0.25 = 10
    // high and starts at 45 - 10 = 35, keeping its bottom edge in place. The directions 0, -1 and
    // 13 give back the whole area.
    const Case cases[] = {
        { 0, 0.3f, area, {} },
        { -1, 0.3f, area, {} },
        { 13, 0.3f, area, {} },
        { KV_LookAndFeel::moveRight, 0.0f, { 10, 5, 12, 40 }, {} },
        { KV_LookAndFeel::moveRight, 1.0f, { 78, 5, 12, 40 }, {} }, // right edge at 90
        { KV_LookAndFeel::moveLeft, 0.0f, { 78, 5, 12, 40 }, {} },
        { KV_LookAndFeel::moveLeft, 1.0f, { 10, 5, 12, 40 }, {} },
        { KV_LookAndFeel::growDown, 0.25f, { 10, 5, 80, 10 }, {} },
        { KV_LookAndFeel::growUp, 0.0f, { 10, 45, 80, 0 }, {} },
        { KV_LookAndFeel::growUp, 0.25f, { 10, 35, 80, 10 }, {} },
        { KV_LookAndFeel::growUp, 1.0f, area, {} },
        { KV_LookAndFeel::growRight, 0.5f, { 10, 5, 40, 40 }, {} },
        { KV_LookAndFeel::growLeft, 0.25f, { 70, 5, 20, 40 }, {} },
        { KV_LookAndFeel::growFromCentreX, 0.5f, { 30, 5, 40, 40 }, {} },
        { KV_LookAndFeel::growFromCentreX, 0.0f, { 50, 5, 0, 40 }, {} },
        { KV_LookAndFeel::growFromCentreY, 0.5f, { 10, 15, 80, 20 }, {} },
        { KV_LookAndFeel::growFromCentreY, 1.0f, area, {} },
        { KV_LookAndFeel::fadeIn, 0.3f, area, 0.3f },
        { KV_LookAndFeel::fadeOut, 0.3f, area, 0.7f },
        { KV_LookAndFeel::fadeInFirstHalf, 0.25f, area, 0.5f },
        { KV_LookAndFeel::fadeInFirstHalf, 0.75f, area, 1.0f },
        { KV_LookAndFeel::fadeOutSecondHalf, 0.25f, area, 1.0f },
        { KV_LookAndFeel::fadeOutSecondHalf, 0.75f, area, 0.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("direction " + std::to_string (c.direction) + " at p " + std::to_string (c.p));
        const auto placed = KV_LookAndFeelMath::linearPlacement (c.direction, area, assetWidth, c.p);
        EXPECT_NEAR (placed.bounds.getX(), c.bounds.getX(), 1e-4f);
        EXPECT_NEAR (placed.bounds.getY(), c.bounds.getY(), 1e-4f);
        EXPECT_NEAR (placed.bounds.getWidth(), c.bounds.getWidth(), 1e-4f);
        EXPECT_NEAR (placed.bounds.getHeight(), c.bounds.getHeight(), 1e-4f);
        // An ASSERT, since the value is dereferenced below and reading an empty optional is
        // undefined.
        ASSERT_EQ (placed.alpha.has_value(), c.alpha.has_value());
        if (c.alpha)
        {
            // The half fades run at double speed: fadeInFirstHalf expects 2 * 0.25 = 0.5 and is
            // already at 1 for p 0.75, while fadeOutSecondHalf expects 2 * (1 - 0.75) = 0.5 there.
            EXPECT_NEAR (*placed.alpha, *c.alpha, 1e-6f);
        }
    }
}

TEST_F (KVLookAndFeel, PaddingAngleAndPositionArithmetic)
{
    struct Pad
    {
        // The insets are fractions of the size, left and right of w, top and bottom of h. Negative
        // ones push the area out beyond the component.
        float w, h, left, right, top, bottom;
        juce::Rectangle<float> expected;
    };
    // In the second row the left inset is 0.1 * 100 = 10 and the right one 0.05 * 100 = 5, which
    // leaves 85 of the width. Where the insets overlap, as with 0.6 and 0.6, the width stops at 0
    // instead of reaching -20, and the position stays at the left inset, 60.
    const Pad pads[] = {
        { 100, 20, -0.027f, 0, 0, 0, { -2.7f, 0, 102.7f, 20 } },
        { 100, 20, 0.1f, 0.05f, 0.25f, 0.25f, { 10, 5, 85, 10 } },
        { 100, 20, -0.1f, -0.1f, -0.5f, -0.5f, { -10, -10, 120, 40 } },
        { 100, 20, 0.6f, 0.6f, 0.7f, 0.7f, { 60, 14, 0, 0 } }, // insets overlapping: nothing left
        { 100, 20, 1.5f, 0, 0, 0, { 150, 0, 0, 20 } },
    };
    for (const auto& p : pads)
    {
        const auto r = KV_LookAndFeelMath::paddedArea (p.w, p.h, p.left, p.right, p.top, p.bottom);
        EXPECT_NEAR (r.getX(), p.expected.getX(), 1e-4f);
        EXPECT_NEAR (r.getY(), p.expected.getY(), 1e-4f);
        EXPECT_NEAR (r.getWidth(), p.expected.getWidth(), 1e-4f);
        EXPECT_NEAR (r.getHeight(), p.expected.getHeight(), 1e-4f);
    }

    EXPECT_FLOAT_EQ (KV_LookAndFeelMath::rotaryAngle (-135.0f, 135.0f, 0.0f), -135.0f);
    EXPECT_FLOAT_EQ (KV_LookAndFeelMath::rotaryAngle (-135.0f, 135.0f, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ (KV_LookAndFeelMath::rotaryAngle (-135.0f, 135.0f, 1.0f), 135.0f);
    // The angle is linear in the position: -150 + 0.25 * 300 = -75.
    EXPECT_FLOAT_EQ (KV_LookAndFeelMath::rotaryAngle (-150.0f, 150.0f, 0.25f), -75.0f);

    EXPECT_FLOAT_EQ (KV_LookAndFeelMath::linearPosition (5.0, 0.0, 10.0), 0.5f);
    // The arguments are value, minimum and maximum: (-6 + 12) / (0 + 12) = 0.5.
    EXPECT_FLOAT_EQ (KV_LookAndFeelMath::linearPosition (-6.0, -12.0, 0.0), 0.5f);
    // A collapsed range has no position rather than infinity or NaN.
    EXPECT_EQ (KV_LookAndFeelMath::linearPosition (3.0, 3.0, 3.0), 0.0f);
    // NaN compares false with any limit, so ordinary clamping can let it through into the drawing
    // coordinates. EXPECT_EQ would notice, since NaN equals nothing.
    EXPECT_EQ (KV_LookAndFeelMath::linearPosition (std::nan (""), 0.0, 1.0), 0.0f);
}

//==============================================================================
TEST_F (KVLookAndFeel, SlidersDrawNothingWithoutAnAssetAndTheAssetFollowsTheScale)
{
    juce::Slider rotary (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    rotary.setSize (50, 50);
    rotary.setValue (0.5);
    EXPECT_TRUE (inkBounds (renderComponent (rotary, lf), juce::Colours::transparentBlack, 0).isEmpty());

    juce::Slider linear (juce::Slider::LinearBar, juce::Slider::NoTextBox);
    // A fade is the demanding case here, because it would set the opacity of an asset and there is
    // none.
    lf.setLinearDirection (KV_LookAndFeel::fadeIn);
    EXPECT_TRUE (inkBounds (drawLinear (linear, 80, 20), juce::Colours::transparentBlack, 0).isEmpty());

    // Attaching and replacing: the look holds one reference, released on replacement.
    auto first = kv_lnf_fixture::makeKnob ("lnf_first", theme);
    // With the cache emptied, the count of 2 below is this pointer plus the look's reference; one
    // more held by the cache would add to it.
    KV_AssetManager::getInstance()->assetCache.clear();
    lf.setScale (2.0f);
    lf.setAsset (first, 0);
    EXPECT_TRUE (lf.hasAsset());
    EXPECT_EQ (first.use_count(), 2);
    EXPECT_EQ (first->scale, 1.0f) << "attaching does not rescale; the next setScale does";
    // A caller should therefore attach the asset first and set the scale afterwards, as the knob
    // tests below do.
    lf.setScale (1.5f);
    EXPECT_EQ (lf.scale, 1.5f);
    EXPECT_EQ (first->scale, 1.5f);

    auto second = kv_lnf_fixture::makeThumb ("lnf_second", theme);
    lf.setAsset (second, 0);
    EXPECT_EQ (first.use_count(), 1);
    EXPECT_EQ (lf.asset, second);
    // A null asset is allowed and detaches the current one.
    lf.setAsset (nullptr, 0);
    EXPECT_FALSE (lf.hasAsset());
}

TEST_F (KVLookAndFeel, RotaryKnobTurnsItsPointerToTheAngleAtScalesOneAndTwo)
{
    auto knob = kv_lnf_fixture::makeKnob ("lnf_knob", theme);
    lf.setAsset (knob, 0);
    lf.setRotaryParameters (-135.0f, 135.0f, true);

    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0.0, 10.0);
    // The framework's own angles must not matter.
    slider.setRotaryParameters (0.0f, 0.5f, true);

    for (const float s : { 1.0f, 2.0f })
    {
        lf.setScale (s);
        // The artwork of 100 design units measures 50 pixels at scale 1, so a slider of this size
        // is just filled by the knob at either scale.
        const int size = juce::roundToInt (50.0f * s);
        slider.setSize (size, size);
        // A coordinate between pixels, not a pixel index: at size 50 the centre 25.0 lies between
        // pixels 24 and 25. This agrees with the half-pixel centres in blobOf.
        const double c = size * 0.5;
        // Going back from 10 to 2.5 also shows that the angle is set afresh for each drawing and
        // not added to the previous turn.
        for (const double value : { 0.0, 5.0, 10.0, 2.5 })
        {
            SCOPED_TRACE ("scale " + std::to_string (s) + ", value " + std::to_string (value));
            slider.setValue (value, juce::dontSendNotification);
            const auto image = renderComponent (slider, lf, KV::BG);

            const auto pointer = blobOf (image, theme);
            // The pointer's area grows with the square of the scale, so at least 9 pixels are
            // needed at scale 1 and 33 at scale 2. An ASSERT, because the centroid of an empty
            // blob says nothing.
            ASSERT_GT (pointer.count, (int) (8 * s * s)) << "the pointer shows in the theme colour";
            // The sweep of 270 degrees over a range of 10 gives 27 degrees per unit: value 2.5
            // expects -135 + 67.5 = -67.5.
            EXPECT_NEAR (pointer.angleFrom (c, c), -135.0 + 27.0 * value, 4.0);
            // Its middle lies about 25.5 design units from the centre.
            EXPECT_NEAR (pointer.distanceFrom (c, c), 25.5 * 0.5 * s, 1.5 * s);

            // The tolerance is wider than the default 40, so that key-coloured pixels blended a
            // little at an edge are found too.
            EXPECT_EQ (blobOf (image, KV::REPLACE1, 60).count, 0) << "no key colour is left";
            EXPECT_TRUE (pixelNear (image, 0, 0, KV::BG, 2)) << "the knob keeps inside its own size";
            // The matte face below the centre, where no pointer position reaches.
            const auto face = image.getPixelAt ((int) c, (int) (c + 10 * s));
            // The probe lies 20 design units below the centre, at y 70 of the artwork, where the
            // face gradient from #3c3c3c to #1c1c1c gives a brightness of about 0.14.
            EXPECT_GT (face.getBrightness(), 0.08f);
            EXPECT_LT (face.getBrightness(), 0.35f);
        }
    }
}

// Follows a colour link through its stages: drawn in the old colour, the linked variable changed,
// and the change applied by updateTheme.
TEST_F (KVLookAndFeel, ThemeColourReachesThePointerOnUpdateTheme)
{
    auto knob = kv_lnf_fixture::makeKnob ("lnf_theme", theme);
    lf.setAsset (knob, 0);
    lf.setScale (2.0f);
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setSize (100, 100);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.75);

    // A copy, needed because the theme variable itself is overwritten below while the asset still
    // points to it.
    const juce::Colour before = theme, after (0xff30c8e8);
    EXPECT_GT (blobOf (renderComponent (slider, lf, KV::BG), before).count, 40);

    theme = after;
    auto image = renderComponent (slider, lf, KV::BG);
    EXPECT_EQ (blobOf (image, after).count, 0) << "the link is read when the theme is applied";
    EXPECT_GT (blobOf (image, before).count, 40);

    // Neither a new setAsset nor a setScale is needed: the asset is recoloured in place and the
    // look goes on using it.
    knob->updateTheme();
    image = renderComponent (slider, lf, KV::BG);
    const auto pointer = blobOf (image, after);
    EXPECT_GT (pointer.count, 40);
    EXPECT_EQ (blobOf (image, before).count, 0);
    // The look's default sweep applies here, as this test sets no rotary parameters. The expected
    // angle fits -135 to 135 degrees: -135 + 0.75 * 270 = 67.5.
    EXPECT_NEAR (pointer.angleFrom (50.0, 50.0), 67.5, 4.0) << "a fresh drawing turns to the angle again";
}

//==============================================================================
TEST_F (KVLookAndFeel, LinearMoveSpansThePaddedAreaByValueNotBySkewedPosition)
{
    auto thumb = kv_lnf_fixture::makeThumb ("lnf_thumb", theme);
    lf.setAsset (thumb, 0);
    lf.setScale (1.0f);
    lf.setLinearDirection (KV_LookAndFeel::moveRight);
    lf.setPadding (0.1f, 0.05f, 0.0f, 0.0f); // area x 10..95 of 100

    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setRange (0.0, 10.0);

    slider.setValue (0.0);
    EXPECT_EQ (opaqueBounds (drawLinear (slider, 100, 20)), juce::Rectangle<int> (10, 0, 12, 20));
    slider.setValue (10.0);
    // The thumb's right edge meets the end of the padded area: 95 - 12 = 83.
    EXPECT_EQ (opaqueBounds (drawLinear (slider, 100, 20)), juce::Rectangle<int> (83, 0, 12, 20));

    lf.setLinearDirection (KV_LookAndFeel::moveLeft);
    // The slider still stands at 10, the end of its range, which moveLeft puts at the left end of
    // the area.
    EXPECT_EQ (opaqueBounds (drawLinear (slider, 100, 20)), juce::Rectangle<int> (10, 0, 12, 20));

    // A heavily skewed slider at its middle value still draws at the middle.
    lf.setLinearDirection (KV_LookAndFeel::moveRight);
    // With this skew the framework's own position for the value 5 is 0.5 to the power 0.2, about
    // 0.87, which would draw the thumb far to the right of the middle.
    slider.setSkewFactor (0.2);
    slider.setValue (5.0);
    const auto middle = opaqueBounds (drawLinear (slider, 100, 20));
    // The area starts at 10, half of the travel of 85 - 12 = 73 is 36.5, and half the thumb is 6,
    // so the centre belongs at 52.5.
    EXPECT_NEAR (middle.toFloat().getCentreX(), 10.0f + (85.0f - 12.0f) * 0.5f + 6.0f, 1.0f);

    // Outside the table the asset is centred in the whole area, proportions kept.
    lf.setLinearDirection (13);
    // Without padding the centred thumb starts at (100 - 12) / 2 = 44.
    lf.setPadding (0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ (opaqueBounds (drawLinear (slider, 100, 20)), juce::Rectangle<int> (44, 0, 12, 20));

    // At scale 2 the asset is twice as wide.
    lf.setScale (2.0f);
    lf.setLinearDirection (KV_LookAndFeel::moveRight);
    slider.setValue (10.0);
    // The thumb is now 24 wide and ends at the right edge: 200 - 24 = 176.
    EXPECT_EQ (opaqueBounds (drawLinear (slider, 200, 40)), juce::Rectangle<int> (176, 0, 24, 40));
}

// Painting writes the slider's opacity into the asset, and the asset tells its listeners when the
// opacity changes. The test therefore follows both the alpha and the number of notifications from
// one drawing to the next.
TEST_F (KVLookAndFeel, FadeDirectionsSetTheOpacityAndNotifyOnlyOnAChange)
{
    auto thumb = kv_lnf_fixture::makeThumb ("lnf_fade", theme);
    lf.setAsset (thumb, 0);
    RepaintCounter counter;
    thumb->listeners.add (&counter);

    juce::Slider slider (juce::Slider::LinearBar, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);

    // Other directions leave the opacity as it is.
    thumb->setAlphaDirect (0.7f);
    // setAlphaDirect may itself have notified, so the later counts are taken relative to this one.
    const int afterDirect = counter.count;
    lf.setLinearDirection (KV_LookAndFeel::growRight);
    slider.setValue (0.25);
    drawLinear (slider, 40, 20);
    EXPECT_FLOAT_EQ (thumb->alpha, 0.7f);
    EXPECT_EQ (counter.count, afterDirect);

    lf.setLinearDirection (KV_LookAndFeel::fadeInFirstHalf);
    auto image = drawLinear (slider, 40, 20);
    EXPECT_FLOAT_EQ (thumb->alpha, 0.5f);
    // The thumb is opaque at this point of the artwork, so half opacity leaves 255 * 0.5, about
    // 128.
    EXPECT_NEAR (image.getPixelAt (20, 3).getAlpha(), 128, 3);
    EXPECT_EQ (counter.count, afterDirect + 1);

    // Painting again at the same value must not ask for another repaint, or
    // the slider would repaint for ever.
    drawLinear (slider, 40, 20);
    EXPECT_EQ (counter.count, afterDirect + 1);

    lf.setLinearDirection (KV_LookAndFeel::fadeOutSecondHalf);
    slider.setValue (0.75);
    drawLinear (slider, 40, 20);
    // Another direction and another value, but again 2 * (1 - 0.75) = 0.5, the opacity the asset
    // already has.
    EXPECT_FLOAT_EQ (thumb->alpha, 0.5f);
    EXPECT_EQ (counter.count, afterDirect + 1) << "same opacity, no notification";

    slider.setValue (1.0);
    image = drawLinear (slider, 40, 20);
    EXPECT_FLOAT_EQ (thumb->alpha, 0.0f);
    EXPECT_EQ (maxAlpha (image), 0);
    EXPECT_EQ (counter.count, afterDirect + 2);

    // A fade under way is replaced by the slider's opacity even when the
    // current value happens to match.
    thumb->fadeToAlpha (1.0f, 500.0f);
    drawLinear (slider, 40, 20);
    EXPECT_FLOAT_EQ (thumb->alpha, 0.0f);
    // -1 means that no fade is under way.
    EXPECT_EQ (thumb->fadeTarget, -1.0f);
    // The counter is destroyed before the thumb, so it has to leave the list first or the asset
    // would keep a dangling pointer.
    thumb->listeners.remove (&counter);
}

//==============================================================================
TEST_F (KVLookAndFeel, LabelDrawsTheInfinitySignLargerAndCentresTheRun)
{
    // Large text, so that whole-pixel ink measures the size ratio closely.
    lf.setScale (1.0f);
    lf.fontHeight = 40.0f;
    auto infinityOnly = [&] (const juce::String& text, int width)
    {
        juce::Label label ({}, text);
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        label.setSize (width, 100);
        return renderComponent (label, lf);
    };
    // Bright pixels only: the outline is near black.
    auto textInk = [] (const juce::Image& image)
    { return lnf_test::boundsWhere (image, [] (juce::Colour c) { return c.getAlpha() > 100 && c.getBrightness() > 0.5f; }); };

    // The sign in the plain label font at the same height is the yardstick for the ratio below.
    const auto reference = render (300, 100, [] (juce::Graphics& g)
    {
        g.setColour (juce::Colours::white);
        g.setFont (FontManager::getSemiBoldFont (40.0f, false));
        // 0x221e is the infinity sign, given as a code point so that the test does not depend on
        // the encoding of the source.
        g.drawText (juce::String::charToString ((juce::juce_wchar) 0x221e), 0, 0, 300, 100, juce::Justification::centred);
    });
    const auto normalWidth = (float) textInk (reference).getWidth();
    const auto big = textInk (infinityOnly (juce::String::charToString ((juce::juce_wchar) 0x221e), 300));
    // Guards the division and keeps the measurement meaningful: on a width of 10, one pixel of ink
    // is already a tenth.
    ASSERT_GT (normalWidth, 10.0f);
    EXPECT_NEAR ((float) big.getWidth() / normalWidth, 1.7f, 0.12f);

    juce::Label mixed ({}, juce::String::charToString ((juce::juce_wchar) 0x221e) + " dB");
    mixed.setColour (juce::Label::textColourId, juce::Colours::white);
    mixed.setSize (400, 100);
    const auto ink = textInk (renderComponent (mixed, lf));
    ASSERT_FALSE (ink.isEmpty());
    // Compares the left margin with the right one. If only the sign or only the rest were centred,
    // the margins would differ by much more than 6 pixels.
    EXPECT_NEAR (ink.getX(), 400 - ink.getRight(), 6) << "the run is centred as a whole";
    // Drawing leaves the look's font in the label at its plain height; the enlargement applies to
    // the sign alone.
    EXPECT_EQ (mixed.getFont().getHeight(), 40.0f);
    EXPECT_EQ (mixed.getFont().getTypefaceName(), FontManager::getSemiBoldFont (40.0f, false).getTypefaceName());
}

TEST_F (KVLookAndFeel, LabelFontOutlineBackgroundAndDisabledText)
{
    struct Case
    {
        float scale;
        float fontHeight;
        int outline;
    };
    // A scale of 0 or -1 counts as 1 for the font; the outline is then 1 pixel.
    const Case cases[] = { { -1.0f, 16.0f, 1 }, { 0.0f, 16.0f, 1 }, { 1.5f, 24.0f, 1 }, { 2.0f, 32.0f, 2 } };

    juce::Component parent;
    parent.setSize (300, 200);
    juce::Label label ({}, "Gain");
    label.setJustificationType (juce::Justification::centred); // keeps the text off the probes
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setColour (juce::Label::outlineColourId, juce::Colours::red); // the look's outline colour wins
    label.setColour (juce::Label::backgroundColourId, juce::Colours::red); // and its background
    parent.addAndMakeVisible (label);
    // The position away from the parent's corner matters. Filling the label's bounds instead of
    // its local area would start at 40, 30 and leave the probe at 6, 6 without background.
    label.setBounds (40, 30, 120, 50);

    const juce::Colour background (0xff208040);
    lf.setColour (juce::Label::backgroundColourId, background);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("scale " + std::to_string (c.scale));
        lf.setScale (c.scale);
        const auto image = renderComponent (label, lf);
        EXPECT_EQ (label.getFont().getHeight(), c.fontHeight);
        // 0xff111111 is the outline colour in the look's own table, not the red set on the label.
        EXPECT_TRUE (pixelNear (image, 0, 25, juce::Colour (0xff111111), 2));
        // The second column tells the two widths apart: still outline at scale 2, already
        // background otherwise.
        EXPECT_TRUE (pixelNear (image, 1, 25, c.outline == 2 ? juce::Colour (0xff111111) : background, 2));
        // The background fills the label itself, not a rectangle offset by its position.
        EXPECT_TRUE (pixelNear (image, 6, 6, background, 2));
        EXPECT_TRUE (pixelNear (image, 113, 43, background, 2));
    }

    // With a transparent background, the alpha measured below comes from the text alone.
    lf.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    lf.setScale (1.0f);
    // Leaves out 2 pixels on every side, since the opaque outline would otherwise give 255
    // whatever the text does.
    const auto insideOutline = juce::Rectangle<int> (2, 2, 116, 46);
    EXPECT_GT (maxAlpha (renderComponent (label, lf), insideOutline), 240);
    label.setEnabled (false);
    // Disabled text is drawn at half opacity, 255 / 2 or about 128.
    EXPECT_NEAR (maxAlpha (renderComponent (label, lf), insideOutline), 128, 4);
}

//==============================================================================
TEST_F (KVLookAndFeel, PopupMenuItemSizesFollowTheScale)
{
    struct Case
    {
        // The first value is set on the look, the second is the factor the sizes must show; 0 and
        // -1 count as 1.
        float scale, s;
    };
    for (const auto c : { Case { 2.0f, 2.0f }, Case { 1.5f, 1.5f }, Case { 0.0f, 1.0f }, Case { -1.0f, 1.0f } })
    {
        SCOPED_TRACE ("scale " + std::to_string (c.scale));
        lf.setScale (c.scale);
        // Start values no menu item can have, so an output left unwritten shows.
        int w = -1, h = -1;
        lf.getIdealPopupMenuItemSize ({}, true, 0, w, h);
        EXPECT_EQ (w, (int) (50.0f * c.s));
        EXPECT_EQ (h, (int) (10.0f * c.s));
        lf.getIdealPopupMenuItemSize ({}, true, 25, w, h);
        EXPECT_EQ (w, (int) (50.0f * c.s));
        // A given standard height decides the separator's height whatever the scale: half of 25,
        // cut to 12.
        EXPECT_EQ (h, 12);

        lf.getIdealPopupMenuItemSize ("Load preset", false, 25, w, h);
        // A text item ignores the given height of 25 and follows the scale, for example 22 * 1.5 =
        // 33.
        EXPECT_EQ (h, (int) (22.0f * c.s));
        const juce::Font font (FontManager::getInstance()->getRegularTypeFace (false));
        // The width is that of the text at 14 pixels times the scale, plus twice the item's
        // height.
        EXPECT_EQ (w, font.withHeight (14.0f * c.s).getStringWidth ("Load preset") + 2 * h);
    }
}

TEST_F (KVLookAndFeel, PopupMenuBackgroundItemsSeparatorsAndHeaders)
{
    lf.setScale (1.0f);
    lf.backgroundColour = juce::Colour (0xff2a3040); // the theme writes it
    const auto menu = render (60, 40, [&] (juce::Graphics& g) { lf.drawPopupMenuBackground (g, 60, 40); });
    EXPECT_TRUE (pixelNear (menu, 30, 20, lf.backgroundColour, 1));
    EXPECT_LT (menu.getPixelAt (59, 20).getBrightness(), lf.backgroundColour.getBrightness()) << "dark outline";
    EXPECT_GT (menu.getPixelAt (0, 20).getBrightness(), menu.getPixelAt (59, 20).getBrightness()) << "lit left edge";

    // The flags go in the order active, highlighted, ticked, submenu. A colour that is not null
    // replaces the text colour for this one item.
    auto item = [&] (bool active, bool highlighted, bool ticked, bool subMenu, const juce::Colour* colour = nullptr)
    {
        return render (200, 22, [&] (juce::Graphics& g)
        { lf.drawPopupMenuItem (g, { 0, 0, 200, 22 }, false, active, highlighted, ticked, subMenu, "Item", {}, nullptr, colour); });
    };
    // Reduced by 1 on each side, the 22-pixel item is 20 high, and the icon column takes 0.8 * 20
    // = 16 pixels. It covers x 1 to 17, and the text starts where it ends.
    const int iconWidth = (int) (0.8f * 20.0f); // within the item reduced by 1
    const juce::Rectangle<int> iconArea (1, 1, iconWidth, 20), arrowArea (170, 1, 29, 20);
    const juce::Rectangle<int> textArea (1 + iconWidth, 1, 60, 20);

    const auto plain = item (true, false, false, false);
    // An item that is not highlighted paints no ground of its own, so the menu background shows
    // through.
    EXPECT_TRUE (pixelNear (plain, 3, 3, juce::Colours::transparentBlack, 0));
    EXPECT_EQ (maxAlpha (plain, iconArea), 0);
    EXPECT_EQ (maxAlpha (plain, arrowArea), 0);
    EXPECT_TRUE (lnf_test::anyPixelDiffers (plain, textArea, juce::Colours::transparentBlack, 100));

    const auto highlighted = item (true, true, false, false);
    EXPECT_TRUE (pixelNear (highlighted, 3, 3, juce::Colour (KV::WHITE_DARK).withAlpha (0.3f), 4));
    EXPECT_TRUE (pixelNear (highlighted, 0, 0, juce::Colours::transparentBlack, 0)) << "inset by one pixel";

    const juce::Colour custom (0xffff4040);
    const auto coloured = item (true, false, false, false, &custom);
    EXPECT_GT (lnf_test::boundsWhere (coloured, [&] (juce::Colour c) { return near (c, custom, 10); }).getWidth(), 0);
    const auto highlightedCustom = item (true, true, false, false, &custom);
    // The tolerance is wider here than in the check above: finding the colour asks for a close
    // match, ruling it out should cover near matches too.
    EXPECT_TRUE (lnf_test::boundsWhere (highlightedCustom, [&] (juce::Colour c) { return near (c, custom, 30); }).isEmpty())
        << "a highlighted item uses the label colour";

    EXPECT_GT (maxAlpha (item (true, false, true, false), iconArea), 100) << "tick";
    EXPECT_GT (maxAlpha (item (true, false, false, true), arrowArea), 200) << "submenu arrow";
    // Measured against the active item and not against 255, because thin antialiased text need not
    // reach full alpha.
    EXPECT_NEAR (maxAlpha (item (false, false, false, false)), 0.3f * (float) maxAlpha (plain), 3.0f) << "inactive text at 0.3";

    const auto separator = render (100, 10, [&] (juce::Graphics& g)
    { lf.drawPopupMenuItem (g, { 0, 0, 100, 10 }, true, true, false, false, false, {}, {}, nullptr, nullptr); });
    // In a height of 10 the separator is two rows, a dark one at 4 and a light one at 5.
    EXPECT_TRUE (pixelNear (separator, 50, 4, juce::Colour (0x22000000), 1));
    EXPECT_TRUE (pixelNear (separator, 50, 5, juce::Colour (0x10ffffff), 1));
    EXPECT_EQ (maxAlpha (separator, { 0, 0, 5, 10 }), 0) << "inset by 5 at each end";
    EXPECT_EQ (maxAlpha (separator, { 95, 0, 5, 10 }), 0);
    // The two maxima add up to 0 only if both the rows above and the rows below the lines are
    // empty.
    EXPECT_EQ (maxAlpha (separator, { 0, 0, 100, 4 }) + maxAlpha (separator, { 0, 6, 100, 4 }), 0);

    const auto header = render (120, 24, [&] (juce::Graphics& g) { lf.drawPopupMenuSectionHeader (g, { 0, 0, 120, 24 }, "Section"); });
    // The line lies in the last row and runs from x 5 up to, but not including, 115, which is 5
    // pixels short of either side.
    EXPECT_TRUE (pixelNear (header, 6, 23, KV::FFT_LINES, 1));
    EXPECT_TRUE (pixelNear (header, 4, 23, juce::Colours::transparentBlack, 0));
    EXPECT_TRUE (pixelNear (header, 115, 23, juce::Colours::transparentBlack, 0));
    // Alpha is compared as well, so only text pixels that are almost fully covered count.
    EXPECT_FALSE (lnf_test::boundsWhere (header, [] (juce::Colour c) { return near (c, KV::TEXT_LABEL, 6); }).isEmpty());
}

//==============================================================================
TEST_F (KVLookAndFeel, ToggleButtonTickBoxAndButtonBackground)
{
    lf.setScale (1.0f);
    juce::ToggleButton toggle ("Bypass");
    toggle.setSize (120, 24);
    // The side of the tick box expected in a button 24 high.
    const int t = 20;
    // The box is centred in the height, (24 - 20) / 2 = 2, and ends at x 24. The text area starts
    // at 25, so tick and text are never counted for each other.
    const juce::Rectangle<int> box (4, 2, t, t), text (t + 5, 4, 120 - t - 7, 16);
    auto white = [] (const juce::Image& image, juce::Rectangle<int> area)
    { return lnf_test::boundsWhere (image, [] (juce::Colour c) { return c.getAlpha() > 200 && c.getBrightness() > 0.9f; }, area); };

    auto image = renderComponent (toggle, lf);
    EXPECT_TRUE (white (image, box).isEmpty());
    EXPECT_TRUE (pixelNear (image, 4 + 7, 2 + 12, juce::Colours::darkgrey, 30)) << "box face";
    EXPECT_FALSE (white (image, text).isEmpty()) << "the text is drawn";

    toggle.setToggleState (true, juce::dontSendNotification);
    image = renderComponent (toggle, lf);
    EXPECT_FALSE (white (image, box).isEmpty()) << "tick";

    toggle.setEnabled (false);
    image = renderComponent (toggle, lf);
    EXPECT_TRUE (white (image, box).isEmpty()) << "grey tick when disabled";
    EXPECT_NEAR (maxAlpha (image, text), 128, 4) << "half-transparent text";

    juce::TextButton button ("Go");
    button.setSize (80, 30);
    const juce::Colour red (0xffe02020);
    auto background = [&] (bool over, bool down)
    { return render (80, 30, [&] (juce::Graphics& g) { lf.drawButtonBackground (g, button, red, over, down); }); };
    // Hover and press are derived from this toned-down colour, not from the full red passed in.
    const auto base = red.withMultipliedSaturation (0.3f);
    EXPECT_TRUE (pixelNear (background (false, false), 40, 15, base, 2));
    // With both flags set, the press wins: the button gets brighter by 0.4 and not darker by the
    // 0.1 of a hover.
    EXPECT_TRUE (pixelNear (background (true, true), 40, 15, base.brighter (0.4f), 2));
    EXPECT_TRUE (pixelNear (background (true, false), 40, 15, base.darker (0.1f), 2)) << "bright base darkens";
    EXPECT_TRUE (pixelNear (background (false, false), 0, 15, juce::Colours::transparentBlack, 0)) << "inset by 2";
}

TEST_F (KVLookAndFeel, TextBoxComboBoxTypefaceAndEditorOutline)
{
    lf.setScale (2.0f);
    juce::Slider slider (juce::Slider::LinearBar, juce::Slider::TextBoxBelow);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 70, 20);
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff102030));
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xff405060));
    slider.setLookAndFeel (&lf); // the slider's colours fall back to the look's table

    // The look hands over a raw pointer that the caller owns, so the unique_ptr deletes the label.
    std::unique_ptr<juce::Label> box (lf.createSliderTextBox (slider));
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getFont().getHeight(), 32.0f);
    EXPECT_EQ (box->getFont().getTypefaceName(), FontManager::getSemiBoldFont (32.0f, false).getTypefaceName());
    EXPECT_EQ (box->getJustificationType(), juce::Justification (juce::Justification::centred));
    // The box keeps the slider's own text box size of 70 by 20, even at scale 2; only the font has
    // grown, to 16 * 2 = 32.
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (0, 0, 70, 20));
    // The label takes its text colour from the look's table, while the text colour set on the
    // slider goes to the editor, as checked below.
    EXPECT_EQ (box->findColour (juce::Label::textColourId).getARGB(), 0xffd9d8d9u);
    // The slider sets no text box background, so this white comes from the look's table.
    EXPECT_EQ (box->findColour (juce::Label::backgroundColourId).getARGB(), 0xffffffffu);
    EXPECT_EQ (box->findColour (juce::Label::outlineColourId).getARGB(), 0xff405060u);
    EXPECT_EQ (box->findColour (juce::TextEditor::textColourId).getARGB(), 0xff102030u);
    EXPECT_EQ (box->findColour (juce::TextEditor::backgroundColourId).getARGB(), 0xffffffffu);
    EXPECT_EQ (box->findColour (juce::TextEditor::outlineColourId).getARGB(), 0xff405060u);
    slider.setLookAndFeel (nullptr);

    juce::ComboBox combo;
    combo.setSize (140, 30);
    EXPECT_EQ (lf.getComboBoxFont (combo).getHeight(), 14.0f) << "never scaled";
    juce::Label comboLabel;
    lf.positionComboBoxText (combo, comboLabel);
    // One pixel is left free on each side and no room is kept for an arrow, which fits
    // drawComboBox drawing nothing.
    EXPECT_EQ (comboLabel.getBounds(), juce::Rectangle<int> (1, 1, 138, 28));
    EXPECT_EQ (comboLabel.getFont().getHeight(), 14.0f);
    EXPECT_TRUE (inkBounds (render (140, 30, [&] (juce::Graphics& g) { lf.drawComboBox (g, 140, 30, false, 0, 0, 140, 30, combo); }),
                            juce::Colours::transparentBlack, 0)
                     .isEmpty());

    const auto regularFace = FontManager::getInstance()->getRegularTypeFace (false);
    // Family, size and style all differ from the plain font, and the answer must still be the same
    // typeface object.
    juce::Font boldItalic ("Some Family", 20.0f, juce::Font::bold | juce::Font::italic);
    EXPECT_EQ (lf.getTypefaceForFont (boldItalic), regularFace);
    EXPECT_EQ (lf.getTypefaceForFont (juce::Font (12.0f)), regularFace);

    juce::TextEditor editor;
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xffff0000));
    // Renders afresh on each call, so the last check sees the editor after it was disabled.
    auto outline = [&] { return render (50, 20, [&] (juce::Graphics& g) { lf.drawTextEditorOutline (g, 50, 20, editor); }); };
    EXPECT_TRUE (pixelNear (outline(), 0, 10, juce::Colour (0xffff0000), 1));
    // The outline stays one pixel wide although the look is at scale 2.
    EXPECT_TRUE (pixelNear (outline(), 1, 10, juce::Colours::transparentBlack, 0));
    editor.setEnabled (false);
    EXPECT_EQ (maxAlpha (outline()), 0);
}

TEST_F (KVLookAndFeel, TabTextTurnsWithTheBarAndTakesTheFrontColour)
{
    struct Case
    {
        juce::TabbedButtonBar::Orientation orientation;
        // Whether the ink should be taller than wide, which is how the test recognises text turned
        // by a quarter.
        bool tall;
    };
    for (const auto c : { Case { juce::TabbedButtonBar::TabsAtLeft, true }, Case { juce::TabbedButtonBar::TabsAtRight, true },
                          Case { juce::TabbedButtonBar::TabsAtTop, false } })
    {
        SCOPED_TRACE ("orientation " + std::to_string ((int) c.orientation));
        juce::TabbedButtonBar bar (c.orientation);
        bar.setLookAndFeel (&lf);
        bar.addTab ("Settings", juce::Colours::black, -1);
        bar.addTab ("About", juce::Colours::black, -1);
        // Makes the first tab the front one, so the two buttons take different paths to their text
        // colour.
        bar.setCurrentTabIndex (0, false);
        if (bar.isVertical())
            bar.setSize (30, 300);
        else
            bar.setSize (300, 30);
        auto* front = bar.getTabButton (0);
        auto* back = bar.getTabButton (1);
        ASSERT_TRUE (front != nullptr && back != nullptr);

        // Draws the text alone, with neither hover nor press, the state in which the opacity of
        // 0.8 is expected.
        auto draw = [&] (juce::TabBarButton& b)
        { return render (b.getWidth(), b.getHeight(), [&] (juce::Graphics& g) { lf.drawTabButtonText (b, g, false, false); }); };

        // The front tab in the colour it specifies, at 0.8 while not hovered.
        front->setColour (juce::TabbedButtonBar::frontTextColourId, juce::Colour (0xffff3030));
        const auto frontImage = draw (*front);
        const auto ink = opaqueBounds (frontImage, 40);
        ASSERT_FALSE (ink.isEmpty());
        EXPECT_EQ (ink.getHeight() > ink.getWidth(), c.tall);
        // 255 * 0.8 = 204.
        EXPECT_NEAR (maxAlpha (frontImage), 204, 3);
        EXPECT_FALSE (lnf_test::boundsWhere (frontImage, [] (juce::Colour px) { return px.getRed() > 150 && px.getGreen() < 80; }).isEmpty());

        // A back tab without colours of its own contrasts with its black background.
        const auto backImage = draw (*back);
        // The red was set on the front button only, so none of it may appear on the back tab.
        EXPECT_TRUE (lnf_test::boundsWhere (backImage, [] (juce::Colour px) { return px.getRed() > 150 && px.getGreen() < 80; }).isEmpty());
        EXPECT_FALSE (lnf_test::boundsWhere (backImage, [] (juce::Colour px) { return px.getAlpha() > 100 && px.getBrightness() > 0.8f; }).isEmpty());
        bar.setLookAndFeel (nullptr);
    }
}
} // namespace
