#include "processor/KV_Theme.h"
#include "processor/KV_Palette.h"

namespace Themes
{
KV_Theme<SorvaneColor> createClassic()
{
    KV_Theme<SorvaneColor> theme ("Classic", SORVANE_COLOR_COUNT);
    const juce::Colour green (KV::GREEN);
    const std::uint32_t table[] = {
        KV::RED, KV::RED_DARK, KV::GREEN, KV::GREEN_DARK, 0 /* bright green, below */, KV::RED, KV::RED_DARK,
        KV::BLUE, KV::BLUE_DARK, KV::PURPLE, KV::PURPLE_DARK, KV::YELLOW, KV::YELLOW_DARK, KV::YELLOW_DARK,
        KV::YELLOW_DARK, KV::YELLOW_DARK, KV::YELLOW, KV::YELLOW, KV::BLUE, KV::BLUE_DARK, KV::BLUE, KV::BLUE,
        KV::PURPLE, KV::PURPLE_DARK, KV::PURPLE, KV::PURPLE, KV::WHITE, KV::WHITE_DARK, KV::WHITE, KV::WHITE,
        KV::WHITE, KV::WHITE_DARK, KV::WHITE, KV::WHITE, KV::YELLOW, KV::YELLOW_DARK, 0xff1f1f1f,
    };
    static_assert (sizeof (table) / sizeof (table[0]) == SORVANE_COLOR_COUNT);
    for (int i = 0; i < SORVANE_COLOR_COUNT; ++i)
        theme.set (i, juce::Colour (table[i]));
    theme.set (GREEN_BRIGHT, green.withBrightness (1.0f));
    return theme;
}
} // namespace Themes

// Built on first load of the library; the palette is constant-initialised, so
// the order of static initialisers does not matter.
KV_Theme<SorvaneColor> COLORS = Themes::createClassic();
