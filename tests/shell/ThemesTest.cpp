/*
 * Pins down the colours that the theme factories produce and the two building steps beneath them,
 * brightening a colour and expanding a recipe. The first test walks the factory list and the
 * expected table together, the position in the list selecting the column and the position of an
 * entry selecting the row, so the order of both arrays is part of the test data. The other two
 * tests call the brightness rule and the composition directly with chosen inputs, which helps tell
 * a wrong palette value from a wrong rule. The tests share only constant data and can run in any
 * order.
 */
#include "shell/Themes.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
// Every colour of every theme, by entry (rows) and theme (columns in the
// order of the factories below), as ARGB.
struct Row
{
    // Must equal the row's position in the table, because the colours are looked up by row index;
    // the test checks this before it compares a colour.
    SorvaneColor entry;
    // Spelled out as text so that a failure message can show the entry by name instead of by
    // number.
    const char* name;
    // Indexed by position in the factory list, so that list may hold at most ten themes unless
    // this array and all rows grow with it. A row with too few values still compiles, and the
    // missing ones become zero.
    std::uint32_t argb[10];
};

// Rows stand in enumerator order. Most families repeat a main and a dark colour, but some columns
// depart from that: in the sixth, the first ring of DEPTH, TIMING and GUARD is black while the
// second keeps the main colour. In the first, ACCENT carries the DEPTH pair rather than the BANDS
// pair. Such cells are intended expectations and should not be evened out.
const Row table[] = {
    { ACTIVE, "ACTIVE", { 0xffbe2f14, 0xfff3e2d4, 0xffbe2f14, 0xfff3e2d4, 0xfff2dcc2, 0xffbe2f14, 0xffba5900, 0xffe00086, 0xffcc5b00, 0xffd84100 } },
    { ACTIVE_DARK, "ACTIVE_DARK", { 0xff731a08, 0xff6f6d6a, 0xff731a08, 0xff6f6d6a, 0xff766656, 0xff731a08, 0xff6b3300, 0xff84004f, 0xff6d3100, 0xff7c2300 } },
    { LEFT, "LEFT", { 0xff5a951e, 0xff4887c6, 0xfff3e2d4, 0xfff3e2d4, 0xfff2dcc2, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4 } },
    { LEFT_DARK, "LEFT_DARK", { 0xff32540d, 0xff1e3e5c, 0xff6f6d6a, 0xff6f6d6a, 0xff766656, 0xff6f6d6a, 0xff6f6d6a, 0xff6f6d6a, 0xff6f6d6a, 0xff6f6d6a } },
    { LEFT_BRIGHT, "LEFT_BRIGHT", { 0xff9aff33, 0xff5daeff, 0xfff3e2d4, 0xfff3e2d4, 0xffffe8cc, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4 } },
    { RIGHT, "RIGHT", { 0xffbe2f14, 0xffbe2f14, 0xffbbbabb, 0xffbbbabb, 0xfff3e2d4, 0xffbbbabb, 0xffbbbabb, 0xffbbbabb, 0xffbbbabb, 0xffbbbabb } },
    { RIGHT_DARK, "RIGHT_DARK", { 0xff731a08, 0xff731a08, 0xff6f6d6a, 0xff6f6d6a, 0xff6f6d6a, 0xff6f6d6a, 0xff6f6d6a, 0xff6f6d6a, 0xff6f6d6a, 0xff6f6d6a } },
    { MID, "MID", { 0xff4887c6, 0xff4887c6, 0xfff3e2d4, 0xfff3e2d4, 0xfff2dcc2, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4 } },
    { MID_DARK, "MID_DARK", { 0xff1e3e5c, 0xff1e3e5c, 0xff6f6d6a, 0xff6f6d6a, 0xff766656, 0xff6f6d6a, 0xff6f6d6a, 0xff6f6d6a, 0xff6f6d6a, 0xff6f6d6a } },
    { SIDE, "SIDE", { 0xffa027c6, 0xffbe2f14, 0xffbbbabb, 0xffbbbabb, 0xfff3e2d4, 0xffbbbabb, 0xffbbbabb, 0xffbbbabb, 0xffbbbabb, 0xffbbbabb } },
    { SIDE_DARK, "SIDE_DARK", { 0xff54116a, 0xff731a08, 0xff6f6d6a, 0xff6f6d6a, 0xff6f6d6a, 0xff6f6d6a, 0xff6f6d6a, 0xff6f6d6a, 0xff6f6d6a, 0xff6f6d6a } },
    { DEPTH, "DEPTH", { 0xffb6811f, 0xffb6811f, 0xffb6811f, 0xfff5ea5a, 0xffc45445, 0xffc3734b, 0xffb88608, 0xffd714ff, 0xff2b8900, 0xffb27c00 } },
    { DEPTH_DARK, "DEPTH_DARK", { 0xff6d4c0e, 0xff6d4c0e, 0xff6d4c0e, 0xff6f6a31, 0xff7a2f25, 0xff603520, 0xff5c4306, 0xff6b0099, 0xff214900, 0xff564200 } },
    { DEPTH_KNOB_1, "DEPTH_KNOB_1", { 0xff6d4c0e, 0xff6d4c0e, 0xff6d4c0e, 0xff6f6a31, 0xff7a2f25, 0xff603520, 0xff5c4306, 0xff6b0099, 0xff214900, 0xff564200 } },
    { DEPTH_KNOB_2, "DEPTH_KNOB_2", { 0xff6d4c0e, 0xff6d4c0e, 0xff6d4c0e, 0xff6f6a31, 0xff7a2f25, 0xff603520, 0xff5c4306, 0xff6b0099, 0xff214900, 0xff564200 } },
    { DEPTH_KNOB_3, "DEPTH_KNOB_3", { 0xff6d4c0e, 0xff6d4c0e, 0xff6d4c0e, 0xff6f6a31, 0xff7a2f25, 0xff603520, 0xff5c4306, 0xff6b0099, 0xff214900, 0xff564200 } },
    { DEPTH_RING_1, "DEPTH_RING_1", { 0xffb6811f, 0xffb6811f, 0xffb6811f, 0xfff5ea5a, 0xffc45445, 0xff000000, 0xffb88608, 0xffd714ff, 0xff2b8900, 0xffb27c00 } },
    { DEPTH_RING_2, "DEPTH_RING_2", { 0xffb6811f, 0xffb6811f, 0xffb6811f, 0xfff5ea5a, 0xffc45445, 0xffc3734b, 0xffb88608, 0xffd714ff, 0xff2b8900, 0xffb27c00 } },
    { TIMING, "TIMING", { 0xff4887c6, 0xff4887c6, 0xff4887c6, 0xff39b5e0, 0xffc48d78, 0xff9d777b, 0xff008c79, 0xff0088a0, 0xff009664, 0xff008c79 } },
    { TIMING_DARK, "TIMING_DARK", { 0xff1e3e5c, 0xff1e3e5c, 0xff1e3e5c, 0xff235566, 0xff654336, 0xff533c3f, 0xff00493c, 0xff00474f, 0xff004c32, 0xff00493c } },
    { TIMING_RING_1, "TIMING_RING_1", { 0xff4887c6, 0xff4887c6, 0xff4887c6, 0xff39b5e0, 0xffc48d78, 0xff000000, 0xff008c79, 0xff0088a0, 0xff009664, 0xff008c79 } },
    { TIMING_RING_2, "TIMING_RING_2", { 0xff4887c6, 0xff4887c6, 0xff4887c6, 0xff39b5e0, 0xffc48d78, 0xff9d777b, 0xff008c79, 0xff0088a0, 0xff009664, 0xff008c79 } },
    { GUARD, "GUARD", { 0xffa027c6, 0xffa027c6, 0xffa027c6, 0xffb61de2, 0xff2f8a98, 0xffcd4245, 0xffba5900, 0xffe00086, 0xffcc5b00, 0xffd84100 } },
    { GUARD_DARK, "GUARD_DARK", { 0xff54116a, 0xff54116a, 0xff54116a, 0xff6d2083, 0xff0b4e57, 0xff751f21, 0xff6b3300, 0xff84004f, 0xff6d3100, 0xff7c2300 } },
    { GUARD_RING_1, "GUARD_RING_1", { 0xffa027c6, 0xffa027c6, 0xffa027c6, 0xffb61de2, 0xff2f8a98, 0xff000000, 0xffba5900, 0xffe00086, 0xffcc5b00, 0xffd84100 } },
    { GUARD_RING_2, "GUARD_RING_2", { 0xffa027c6, 0xffa027c6, 0xffa027c6, 0xffb61de2, 0xff2f8a98, 0xffcd4245, 0xffba5900, 0xffe00086, 0xffcc5b00, 0xffd84100 } },
    { BANDS, "BANDS", { 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff2dcc2, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4 } },
    { BANDS_DARK, "BANDS_DARK", { 0xff6f6d6a, 0xff6f6d6a, 0xff6f6d6a, 0xff6f6d6a, 0xff766656, 0xff6f6d6a, 0xff6f6d6a, 0xff6f6d6a, 0xff6f6d6a, 0xff6f6d6a } },
    { BANDS_RING_1, "BANDS_RING_1", { 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff2dcc2, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4 } },
    { BANDS_RING_2, "BANDS_RING_2", { 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff2dcc2, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4 } },
    { RETILT, "RETILT", { 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff2dcc2, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4 } },
    { RETILT_DARK, "RETILT_DARK", { 0xff6f6d6a, 0xff6f6d6a, 0xff6f6d6a, 0xff6f6d6a, 0xff766656, 0xff6f6d6a, 0xff6f6d6a, 0xff6f6d6a, 0xff6f6d6a, 0xff6f6d6a } },
    { RETILT_RING_1, "RETILT_RING_1", { 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff2dcc2, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4 } },
    { RETILT_RING_2, "RETILT_RING_2", { 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff2dcc2, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4 } },
    { ACCENT, "ACCENT", { 0xffb6811f, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff2dcc2, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4 } },
    { ACCENT_DARK, "ACCENT_DARK", { 0xff6d4c0e, 0xff6f6d6a, 0xff6f6d6a, 0xff6f6d6a, 0xff766656, 0xff6f6d6a, 0xff6f6d6a, 0xff6f6d6a, 0xff6f6d6a, 0xff6f6d6a } },
    { BACKGROUND, "BACKGROUND", { 0xff1f1f1f, 0xff1f1f1f, 0xff1f1f1f, 0xff1f1f1f, 0xff1f1f1f, 0xff1f1f1f, 0xff1f1f1f, 0xff1f1f1f, 0xff1f1f1f, 0xff1f1f1f } },
};

struct Factory
{
    // Serves both as the failure label and as the exact name the created theme must report.
    const char* name;
    std::function<KV_Theme<SorvaneColor>()> create;
};

// The position here picks the column: "Clean" is third, so it is compared with argb[2] of each
// row. Moving an entry means moving its column in every row too.
const Factory factories[] = {
    { "Classic", Themes::createClassic },   { "Fire & Ice", Themes::createFireAndIce }, { "Clean", Themes::createClean },
    { "Nordic", Themes::createNordic },     { "Dasmer", Themes::createDasmer },         { "Metal", Themes::createMetal },
    { "Retro", Themes::createRetro },       { "Midnight", Themes::createMidnight },     { "Forest", Themes::createForest },
    { "Copper", Themes::createCopper },
};

TEST (Themes, EveryFactoryReproducesItsColumnOfTheTable)
{
    // Adding an entry to the enumeration without a row here, or dropping a row, stops the build. A
    // swapped pair of rows passes this check and is caught by the index check in the loop.
    static_assert (sizeof (table) / sizeof (table[0]) == SORVANE_COLOR_COUNT);

    for (size_t t = 0; t < std::size (factories); ++t)
    {
        const auto theme = factories[t].create();
        // Lives until the end of this pass, so each failure below, including those in the inner
        // loop, is reported with the theme it belongs to.
        SCOPED_TRACE (factories[t].name);
        EXPECT_EQ (theme.name, factories[t].name);
        EXPECT_EQ (theme.getColourCount(), 37u);
        // Has to be an ASSERT, since the loop below indexes colours by row and would read past the
        // end of a shorter list. A failure leaves the whole test, so later themes are not checked.
        ASSERT_EQ (theme.colours.size(), 37u);

        for (size_t i = 0; i < std::size (table); ++i)
        {
            // The role names are the entry numbers of the rows.
            ASSERT_EQ ((size_t) table[i].entry, i) << table[i].name;
            // Colour mismatches do not stop the loop, so one run lists all wrong entries. Both
            // values are printed as upper-case hex with alpha, to be compared digit by digit.
            EXPECT_EQ (theme.colours[i].getARGB(), table[i].argb[t])
                << table[i].name << " is " << theme.colours[i].toDisplayString (true) << ", expected "
                << juce::String::toHexString ((juce::int64) table[i].argb[t]).toUpperCase();
        }
    }
}

// The three bright left colours come from raising the HSB brightness; they are
// not the placeholder colour the channel-link artwork is drawn in.
TEST (Themes, BrightLeftColoursFollowTheBrightnessRule)
{
    // The expected values fit scaling all channels until the largest reaches 255. For the table's
    // 5a951e the largest is 0x95 = 149, so 90 becomes 90 * 255 / 149 = 154 (9a) and 30 becomes 51
    // (33), giving 9aff33.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        { KV::GREEN, 0xff9aff33 },
        { KV::BLUE, 0xff5daeff },
        { KV::DA::BEIGE, 0xffffe8cc },
    };
    for (const auto& [from, bright] : cases)
        EXPECT_EQ (Themes::bright (juce::Colour (from)).getARGB(), bright);

    // Checks the finished theme rather than the rule, so a factory that took the constant directly
    // would fail here.
    EXPECT_NE (Themes::createClassic().colours[LEFT_BRIGHT].getARGB(), KV::GREEN_BRIGHT);
    // The inputs above are expected back with alpha ff, which could not show whether alpha is
    // carried over or forced to opaque; a half-transparent input can.
    EXPECT_EQ (Themes::bright (juce::Colour (0x80102030)).getAlpha(), 0x80) << "alpha is kept";
}

TEST (Themes, ComposingARecipeFillsTheFamiliesInTheirPattern)
{
    // A juce::Colour is not created implicitly from a plain integer, so the pairs below need this
    // short conversion.
    const auto c = [] (std::uint32_t v) { return juce::Colour (v); };
    Themes::ThemeRecipe r;
    r.name = "Probe";
    // In each pair the first colour is the main one and the second the dark one. Every value in
    // the recipe is different, so a swapped pair or a family filled from the wrong field shows up
    // in the comparison.
    r.active = { c (0xff000001), c (0xff000002) };
    r.left = { c (0xff000003), c (0xff000004) };
    // Given on its own and expected unchanged at entry 4: composing does not derive it from the
    // left colour by the brightness rule.
    r.leftBright = c (0xff000005);
    r.right = { c (0xff000006), c (0xff000007) };
    r.mid = { c (0xff000008), c (0xff000009) };
    r.side = { c (0xff00000a), c (0xff00000b) };
    r.depth = { c (0xff0000a0), c (0xff0000a1) };
    r.timing = { c (0xff0000b0), c (0xff0000b1) };
    r.guard = { c (0xff0000c0), c (0xff0000c1) };
    r.neutral = { c (0xff0000d0), c (0xff0000d1) };

    // Listed in entry order. The depth pair a0, a1 spreads over seven entries: main, dark, three
    // knobs in dark, two rings in main. Timing and guard give main, dark and two main rings. The
    // neutral pair fills BANDS and RETILT in that same four-entry pattern, then ACCENT as main and
    // dark. The last value is the background, which none of the fields set above supplies.
    const std::uint32_t expected[] = {
        0xff000001, 0xff000002, 0xff000003, 0xff000004, 0xff000005, 0xff000006, 0xff000007, 0xff000008,
        0xff000009, 0xff00000a, 0xff00000b,
        0xff0000a0, 0xff0000a1, 0xff0000a1, 0xff0000a1, 0xff0000a1, 0xff0000a0, 0xff0000a0, // depth 11-17
        0xff0000b0, 0xff0000b1, 0xff0000b0, 0xff0000b0,                                     // timing 18-21
        0xff0000c0, 0xff0000c1, 0xff0000c0, 0xff0000c0,                                     // guard 22-25
        0xff0000d0, 0xff0000d1, 0xff0000d0, 0xff0000d0, 0xff0000d0, 0xff0000d1, 0xff0000d0, 0xff0000d0,
        0xff0000d0, 0xff0000d1,                                                             // neutral 26-35
        0xff1f1f1f,
    };
    const auto theme = Themes::composeTheme (r);
    EXPECT_EQ (theme.name, "Probe");
    // Stops before the loop if the sizes differ, as indexing a shorter colour list would be out of
    // range.
    ASSERT_EQ (theme.colours.size(), std::size (expected));
    for (size_t i = 0; i < std::size (expected); ++i)
        EXPECT_EQ (theme.colours[i].getARGB(), expected[i]) << "entry " << i;
}
} // namespace
