#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <optional>
#include <vector>

// The product's colour roles, by entry number.
enum SorvaneColor
{
    ACCENT_RED = 0,
    BUTTON_OFF,
    CURVE_LR_FIRST,
    GREEN_DARK_ENTRY,
    GREEN_BRIGHT,
    CURVE_LR_SECOND,
    RED_DARK_ENTRY,
    CURVE_MS_FIRST,
    BLUE_DARK_ENTRY,
    CURVE_MS_SECOND,
    PURPLE_DARK_ENTRY,
    DEPTH_CURVE,
    DEPTH_DARK_1,
    DEPTH_DARK_2,
    DEPTH_DARK_3,
    DEPTH_DARK_4,
    DEPTH_LIGHT_1,
    DEPTH_LIGHT_2,
    TIMING_CURVE,
    TIMING_DARK,
    TIMING_LIGHT_1,
    TIMING_LIGHT_2,
    GUARD_CURVE,
    GUARD_DARK,
    GUARD_LIGHT_1,
    GUARD_LIGHT_2,
    WHITE_1,
    WHITE_DARK_1,
    WHITE_2,
    WHITE_3,
    WHITE_4,
    WHITE_DARK_2,
    WHITE_5,
    WHITE_6,
    LABEL,
    LABEL_DARK,
    BACKGROUND,
    SORVANE_COLOR_COUNT
};

// A named table of colours, one per entry of the enumeration. Every access is
// checked against the count: writes past it are skipped, reads give nothing.
template <typename ColorEnum>
class KV_Theme
{
public:
    KV_Theme() = default;
    KV_Theme (const juce::String& themeName, std::uint64_t count)
        : name (themeName), colours (static_cast<size_t> (count), juce::Colour()), colourCount (count)
    {
    }

    void set (int entry, juce::Colour colour)
    {
        if (entry >= 0 && static_cast<std::uint64_t> (entry) < colourCount)
            colours[static_cast<size_t> (entry)] = colour;
    }

    std::optional<juce::Colour> get (int entry) const
    {
        if (entry < 0 || static_cast<std::uint64_t> (entry) >= colourCount)
            return std::nullopt;
        return colours[static_cast<size_t> (entry)];
    }

    std::uint64_t getColourCount() const noexcept { return colourCount; }

    juce::String name;
    std::vector<juce::Colour> colours;
    std::uint64_t colourCount = 0;
};

namespace Themes
{
KV_Theme<SorvaneColor> createClassic();
} // namespace Themes

// The current theme of every instance and editor in the process.
extern KV_Theme<SorvaneColor> COLORS;
