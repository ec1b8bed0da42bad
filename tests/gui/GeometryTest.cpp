/*
 * Checks how design rectangles become pixel bounds and when a component is placed again. A minimal
 * component places itself with the same conversion the tests call directly, so the pure result and
 * the bounds it ends up with can be compared, and its counter shows which scale and rectangle
 * changes lead to a placement. The last test pins colour constants to exact ARGB values.
 */
#include "gui/KV_Colours.h"
#include "gui/KV_Geometry.h"

#include <gtest/gtest.h>

namespace
{
// A component placed the way every toolkit component places itself.
struct Placed : juce::Component, KV_Geometry
{
    // Counts before placing, so a placement that leaves the bounds unchanged still shows in the
    // counter.
    void updateBounds() override
    {
        ++updates;
        setBounds (KV_GeometryMath::pixelBounds (coreBounds, scale));
    }
    int updates = 0;
};
} // namespace

TEST (GeometryTest, CoreRectanglesRoundEachValueHalfToEven)
{
    struct Case
    {
        juce::Rectangle<float> core;
        float scale;
        juce::Rectangle<int> pixels;
    };
    const Case cases[] = {
        { { 10, 20, 121, 61 }, 1.0f, { 5, 10, 60, 30 } },   // 60.5 and 30.5 go to the even neighbours
        { { 10, 20, 121, 61 }, 1.5f, { 8, 15, 91, 46 } },   // 7.5 -> 8, 90.75 -> 91, 45.75 -> 46
        { { 10, 20, 121, 61 }, 2.0f, { 10, 20, 121, 61 } }, // one pixel per design unit
        { { 10, 20, 121, 61 }, 1.25f, { 6, 12, 76, 38 } },  // 6.25, 12.5 -> 12, 75.625, 38.125
        { { 3, 5, 7, 9 }, 1.0f, { 2, 2, 4, 4 } },            // 1.5 -> 2, 2.5 -> 2, 3.5 -> 4, 4.5 -> 4
        { { 10, 20, 121, 61 }, 0.0f, { 5, 10, 60, 30 } },   // not positive: scale 1
        { { 10, 20, 121, 61 }, -3.0f, { 5, 10, 60, 30 } },
        { { 10, 20, 121, 61 }, -1.0f, { 5, 10, 60, 30 } },  // unset
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (KV_GeometryMath::pixelBounds (c.core, c.scale), c.pixels) << c.core.toString() << " at " << c.scale;

        // The right edge follows from the rounded values, not from rounding the edge.
        Placed p;
        // The core rectangle is still empty here, so the scale is only stored; setCoreBounds then
        // places the component with it.
        p.setScale (c.scale);
        p.setCoreBounds (c.core);
        EXPECT_EQ (p.getBounds(), c.pixels);
        // At scale 1.5 this is 8 + 91 = 99, while the unrounded edge 7.5 + 90.75 = 98.25 would
        // round to 98.
        EXPECT_EQ (p.getRight(), c.pixels.getX() + c.pixels.getWidth());
    }
    // The conversion before rounding keeps its fractions: 121 * 1.5 / 2 = 90.75.
    EXPECT_EQ (KV_GeometryMath::toPixels ({ 10, 20, 121, 61 }, 1.5f), juce::Rectangle<float> (7.5f, 15.0f, 90.75f, 45.75f));
}

TEST (GeometryTest, ScaleChangesPlaceOnlyWhatHasAnArea)
{
    Placed p;
    EXPECT_EQ (p.scale, -1.0f);
    EXPECT_EQ (p.effectiveScale(), 1.0f);

    p.setScale (2.0f);
    EXPECT_EQ (p.updates, 0) << "no core rectangle yet";
    p.setCoreBounds ({ 0, 0, 0, 40 });
    EXPECT_EQ (p.updates, 1) << "an empty rectangle is still placed";
    p.setScale (1.5f);
    EXPECT_EQ (p.updates, 1) << "zero width: the scale is only stored";
    EXPECT_EQ (p.scale, 1.5f);

    // This call and the next place once each, taking the count from 1 to 3.
    p.setCoreBounds ({ 4, 4, 40, 40 });
    p.setScale (1.0f);
    EXPECT_EQ (p.updates, 3);
    EXPECT_EQ (p.getBounds(), juce::Rectangle<int> (2, 2, 20, 20));

    KV_HelpProvider help;
    EXPECT_TRUE (help.helpTitle.isEmpty() && help.helpText.isEmpty() && help.shortcutSlot1.isEmpty()
                 && help.shortcutSlot2.isEmpty());
}

TEST (GeometryTest, RecolourKeysAndInterfaceColours)
{
    // Each key differs from the one before by one step in one channel, so a match with any
    // tolerance would confuse them.
    EXPECT_EQ (KV::REPLACE1.getARGB(), 0xffff00ffu);
    EXPECT_EQ (KV::REPLACE2.getARGB(), 0xffff00feu);
    EXPECT_EQ (KV::REPLACE3.getARGB(), 0xfffe00feu);
    EXPECT_EQ (KV::REPLACE4.getARGB(), 0xfffe01feu);
    EXPECT_EQ (KV::BG.getARGB(), 0xff1f1f1fu);
    EXPECT_EQ (KV::FFT_LINES.getARGB(), 0xff2e2e2eu);
    EXPECT_EQ (KV::TEXT_LABEL.getARGB(), 0xffbbbabbu);
    EXPECT_EQ (juce::Colour (KV::BLACK), juce::Colours::black);
    EXPECT_EQ (juce::Colour (KV::GREEN_BRIGHT).getARGB(), 0xff99ff32u);
}
