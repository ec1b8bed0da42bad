/*
 * Builds the colour tables of the nine built-in themes. Each create function fills a ThemeRecipe,
 * either field by field or through monochrome(), and hands it to composeTheme(), which spreads the
 * families over the 37 palette entries in a fixed order. No state is kept between calls: each one
 * returns a fresh theme by value, and Metal alone changes entries after composing.
 */
#include "shell/Themes.h"

#include "gui/KV_Colours.h"

namespace Themes
{
namespace
{
// Both values are read as 0xAARRGGBB, so a constant such as 0xfff5ea5a is opaque with red f5,
// green ea and blue 5a. A value without the leading ff would come out transparent.
ColourPair pair (std::uint32_t colour, std::uint32_t dark)
{
    return { juce::Colour (colour), juce::Colour (dark) };
}

// Label grey over the neutral dark: the muted second channel of the
// monochrome themes.
ColourPair textLabel()
{
    return { KV::TEXT_LABEL, juce::Colour (KV::WHITE_DARK) };
}

// The layout most themes share: white channels with a grey second channel,
// the curve families and the Active pair from the theme's own palette.
ThemeRecipe monochrome (const juce::String& name, ColourPair active, ColourPair depth, ColourPair timing, ColourPair guard)
{
    const auto white = pair (KV::WHITE, KV::WHITE_DARK);
    ThemeRecipe r;
    r.name = name;
    r.active = active;
    r.left = white;
    // Repeats the left colour unchanged, where createFireAndIce() and createDasmer() pass theirs
    // through bright().
    r.leftBright = white.colour;
    r.right = textLabel();
    r.mid = white;
    r.side = textLabel();
    r.depth = depth;
    r.timing = timing;
    r.guard = guard;
    r.neutral = white;
    return r;
}
} // namespace

juce::Colour bright (juce::Colour c)
{
    // Scales the channels until the largest is full. Dasmer's beige (242, 220, 194) becomes
    // roughly (255, 232, 204).
    return c.withBrightness (1.0f);
}

KV_Theme<SorvaneColor> composeTheme (const ThemeRecipe& r)
{
    KV_Theme<SorvaneColor> theme (r.name, SORVANE_COLOR_COUNT);
    const auto& w = r.neutral;
    // The position in this list is the palette index, so the order must follow SorvaneColor. The
    // depth family, for example, starts after 2 + 3 + 2 + 2 + 2 = 11 entries and fills 11 to 17.
    const juce::Colour entries[] = {
        r.active.colour, r.active.dark,
        r.left.colour, r.left.dark, r.leftBright,
        r.right.colour, r.right.dark,
        r.mid.colour, r.mid.dark,
        r.side.colour, r.side.dark,
        r.depth.colour, r.depth.dark, r.depth.dark, r.depth.dark, r.depth.dark, r.depth.colour, r.depth.colour,
        r.timing.colour, r.timing.dark, r.timing.colour, r.timing.colour,
        r.guard.colour, r.guard.dark, r.guard.colour, r.guard.colour,
        w.colour, w.dark, w.colour, w.colour, w.colour, w.dark, w.colour, w.colour, w.colour, w.dark,
        KV::BG,
    };
    // Stops the build when an entry is added to the enum or the list alone. It compares counts
    // only, so two swapped entries would still compile.
    static_assert (sizeof (entries) / sizeof (entries[0]) == SORVANE_COLOR_COUNT);
    for (int i = 0; i < SORVANE_COLOR_COUNT; ++i)
        theme.set (i, entries[i]);
    return theme;
}

KV_Theme<SorvaneColor> createFireAndIce()
{
    ThemeRecipe r;
    r.name = "Fire & Ice";
    r.active = pair (KV::WHITE, KV::WHITE_DARK);
    r.left = pair (KV::BLUE, KV::BLUE_DARK);
    r.leftBright = bright (r.left.colour);
    r.right = pair (KV::RED, KV::RED_DARK);
    r.mid = pair (KV::BLUE, KV::BLUE_DARK);
    r.side = pair (KV::RED, KV::RED_DARK);
    r.depth = pair (KV::YELLOW, KV::YELLOW_DARK);
    r.timing = pair (KV::BLUE, KV::BLUE_DARK);
    r.guard = pair (KV::PURPLE, KV::PURPLE_DARK);
    r.neutral = pair (KV::WHITE, KV::WHITE_DARK);
    return composeTheme (r);
}

KV_Theme<SorvaneColor> createClean()
{
    return composeTheme (monochrome ("Clean", pair (KV::RED, KV::RED_DARK), pair (KV::YELLOW, KV::YELLOW_DARK),
                                     pair (KV::BLUE, KV::BLUE_DARK), pair (KV::PURPLE, KV::PURPLE_DARK)));
}

KV_Theme<SorvaneColor> createNordic()
{
    return composeTheme (monochrome ("Nordic", pair (KV::WHITE, KV::WHITE_DARK), pair (KV::NO::YELLOW, KV::NO::YELLOW_DARK),
                                     pair (KV::NO::BLUE, KV::NO::BLUE_DARK), pair (KV::NO::PURPLE, KV::NO::PURPLE_DARK)));
}

KV_Theme<SorvaneColor> createDasmer()
{
    const auto beige = pair (KV::DA::BEIGE, KV::DA::BEIGE_DARK);
    const auto white = pair (KV::WHITE, KV::WHITE_DARK);
    ThemeRecipe r;
    r.name = "Dasmer";
    r.active = beige;
    r.left = beige;
    r.leftBright = bright (beige.colour);
    r.right = white;
    r.mid = beige;
    r.side = white;
    r.depth = pair (KV::DA::RED, KV::DA::RED_DARK);
    r.timing = pair (KV::DA::BROWN, KV::DA::BROWN_DARK);
    r.guard = pair (KV::DA::TEAL, KV::DA::TEAL_DARK);
    // Makes entries 26 to 35 beige, where the other themes have white there.
    r.neutral = beige;
    return composeTheme (r);
}

KV_Theme<SorvaneColor> createMetal()
{
    // Composed first and adjusted afterwards, because a recipe sets whole families: another
    // depth.colour would change entries 11, 16 and 17 together.
    auto theme = composeTheme (monochrome ("Metal", pair (KV::RED, KV::RED_DARK),
                                           pair (KV::ME::TERRACOTTA, KV::ME::TERRACOTTA_DARK),
                                           pair (KV::ME::MAUVE, KV::ME::MAUVE_DARK), pair (KV::ME::RED, KV::ME::RED_DARK)));
    // The lit rings of the three curve knobs start in black.
    theme.set (DEPTH_RING_1, juce::Colour (KV::BLACK));
    theme.set (TIMING_RING_1, juce::Colour (KV::BLACK));
    theme.set (GUARD_RING_1, juce::Colour (KV::BLACK));
    return theme;
}

KV_Theme<SorvaneColor> createRetro()
{
    // Active and guard take the same orange pair, so entries 0 and 1 match 22 and 23. Midnight,
    // Forest and Copper repeat their active pair in the same way.
    return composeTheme (monochrome ("Retro", pair (KV::MP::ORANGE, KV::MP::ORANGE_DARK), pair (KV::MP::GOLD, KV::MP::GOLD_DARK),
                                     pair (KV::MP::TEAL, KV::MP::TEAL_DARK), pair (KV::MP::ORANGE, KV::MP::ORANGE_DARK)));
}

KV_Theme<SorvaneColor> createMidnight()
{
    return composeTheme (monochrome ("Midnight", pair (KV::MN::PINK, KV::MN::PINK_DARK), pair (KV::MN::VIOLET, KV::MN::VIOLET_DARK),
                                     pair (KV::MN::CYAN, KV::MN::CYAN_DARK), pair (KV::MN::PINK, KV::MN::PINK_DARK)));
}

KV_Theme<SorvaneColor> createForest()
{
    return composeTheme (monochrome ("Forest", pair (KV::FO::BROWN, KV::FO::BROWN_DARK), pair (KV::FO::MOSS, KV::FO::MOSS_DARK),
                                     pair (KV::FO::SAGE, KV::FO::SAGE_DARK), pair (KV::FO::BROWN, KV::FO::BROWN_DARK)));
}

KV_Theme<SorvaneColor> createCopper()
{
    return composeTheme (monochrome ("Copper", pair (KV::CO::COPPER, KV::CO::COPPER_DARK), pair (KV::CO::BRASS, KV::CO::BRASS_DARK),
                                     pair (KV::CO::PATINA, KV::CO::PATINA_DARK), pair (KV::CO::COPPER, KV::CO::COPPER_DARK)));
}
} // namespace Themes
