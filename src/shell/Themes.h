#pragma once

#include "processor/KV_Palette.h"
#include "processor/KV_Theme.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

// The theme palettes. Plain constants like the base palette, so that they hold
// their values before any static initialiser reads them.
namespace KV
{
namespace NO // Nordic
{
constexpr std::uint32_t YELLOW = 0xfff5ea5a;
constexpr std::uint32_t YELLOW_DARK = 0xff6f6a31;
constexpr std::uint32_t BLUE = 0xff39b5e0;
constexpr std::uint32_t BLUE_DARK = 0xff235566;
constexpr std::uint32_t PURPLE = 0xffb61de2;
constexpr std::uint32_t PURPLE_DARK = 0xff6d2083;
} // namespace NO

namespace DA // Dasmer
{
constexpr std::uint32_t BEIGE = 0xfff2dcc2;
constexpr std::uint32_t BEIGE_DARK = 0xff766656;
constexpr std::uint32_t RED = 0xffc45445;
constexpr std::uint32_t RED_DARK = 0xff7a2f25;
constexpr std::uint32_t BROWN = 0xffc48d78;
constexpr std::uint32_t BROWN_DARK = 0xff654336;
constexpr std::uint32_t TEAL = 0xff2f8a98;
constexpr std::uint32_t TEAL_DARK = 0xff0b4e57;
} // namespace DA

namespace ME // Metal
{
constexpr std::uint32_t RED = 0xffcd4245;
constexpr std::uint32_t RED_DARK = 0xff751f21;
constexpr std::uint32_t MAUVE = 0xff9d777b;
constexpr std::uint32_t MAUVE_DARK = 0xff533c3f;
constexpr std::uint32_t TERRACOTTA = 0xffc3734b;
constexpr std::uint32_t TERRACOTTA_DARK = 0xff603520;
} // namespace ME

namespace MP // Retro
{
constexpr std::uint32_t ORANGE = 0xffba5900;
constexpr std::uint32_t ORANGE_DARK = 0xff6b3300;
constexpr std::uint32_t GOLD = 0xffb88608;
constexpr std::uint32_t GOLD_DARK = 0xff5c4306;
constexpr std::uint32_t TEAL = 0xff008c79;
constexpr std::uint32_t TEAL_DARK = 0xff00493c;
} // namespace MP

namespace MN // Midnight
{
constexpr std::uint32_t PINK = 0xffe00086;
constexpr std::uint32_t PINK_DARK = 0xff84004f;
constexpr std::uint32_t CYAN = 0xff0088a0;
constexpr std::uint32_t CYAN_DARK = 0xff00474f;
constexpr std::uint32_t VIOLET = 0xffd714ff;
constexpr std::uint32_t VIOLET_DARK = 0xff6b0099;
} // namespace MN

namespace FO // Forest
{
constexpr std::uint32_t MOSS = 0xff2b8900;
constexpr std::uint32_t MOSS_DARK = 0xff214900;
constexpr std::uint32_t BROWN = 0xffcc5b00;
constexpr std::uint32_t BROWN_DARK = 0xff6d3100;
constexpr std::uint32_t SAGE = 0xff009664;
constexpr std::uint32_t SAGE_DARK = 0xff004c32;
} // namespace FO

namespace CO // Copper
{
constexpr std::uint32_t COPPER = 0xffd84100;
constexpr std::uint32_t COPPER_DARK = 0xff7c2300;
constexpr std::uint32_t PATINA = 0xff008c79;
constexpr std::uint32_t PATINA_DARK = 0xff00493c;
constexpr std::uint32_t BRASS = 0xffb27c00;
constexpr std::uint32_t BRASS_DARK = 0xff564200;
} // namespace CO
} // namespace KV

namespace Themes
{
// A colour and its darker companion.
struct ColourPair
{
    juce::Colour colour;
    juce::Colour dark;
};

// The families every theme is made of. Entry 4 (LEFT_BRIGHT) is given on its
// own: some themes brighten the left colour, others repeat it.
struct ThemeRecipe
{
    juce::String name;
    ColourPair active;       // 0-1
    ColourPair left;         // 2-3
    juce::Colour leftBright; // 4
    ColourPair right;        // 5-6
    ColourPair mid;          // 7-8
    ColourPair side;         // 9-10
    ColourPair depth;        // 11 colour, 12-15 dark, 16-17 colour
    ColourPair timing;       // 18 colour, 19 dark, 20-21 colour
    ColourPair guard;        // 22 colour, 23 dark, 24-25 colour
    ColourPair neutral;      // 26-35: colour, dark, colour x4, dark, colour x3
};

// The 37 colours of a recipe; entry 36 is always the panel background.
KV_Theme<SorvaneColor> composeTheme (const ThemeRecipe& recipe);

// The colour with its HSB brightness raised to full, hue, saturation and
// alpha kept.
juce::Colour bright (juce::Colour c);

KV_Theme<SorvaneColor> createFireAndIce();
KV_Theme<SorvaneColor> createClean();
KV_Theme<SorvaneColor> createNordic();
KV_Theme<SorvaneColor> createDasmer();
KV_Theme<SorvaneColor> createMetal();
KV_Theme<SorvaneColor> createRetro();
KV_Theme<SorvaneColor> createMidnight();
KV_Theme<SorvaneColor> createForest();
KV_Theme<SorvaneColor> createCopper();
} // namespace Themes
