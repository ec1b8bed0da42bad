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
    SORVANE_COLOR_COUNT,

    // The same entries under the names of the editor roles that read them.
    // TIMING_DARK, GUARD_DARK and BACKGROUND already carry their role names.
    ACTIVE = ACCENT_RED,
    ACTIVE_DARK = BUTTON_OFF,
    LEFT = CURVE_LR_FIRST,
    LEFT_DARK = GREEN_DARK_ENTRY,
    LEFT_BRIGHT = GREEN_BRIGHT,
    RIGHT = CURVE_LR_SECOND,
    RIGHT_DARK = RED_DARK_ENTRY,
    MID = CURVE_MS_FIRST,
    MID_DARK = BLUE_DARK_ENTRY,
    SIDE = CURVE_MS_SECOND,
    SIDE_DARK = PURPLE_DARK_ENTRY,
    DEPTH = DEPTH_CURVE,
    DEPTH_DARK = DEPTH_DARK_1,
    DEPTH_KNOB_1 = DEPTH_DARK_2,
    DEPTH_KNOB_2 = DEPTH_DARK_3,
    DEPTH_KNOB_3 = DEPTH_DARK_4,
    DEPTH_RING_1 = DEPTH_LIGHT_1,
    DEPTH_RING_2 = DEPTH_LIGHT_2,
    TIMING = TIMING_CURVE,
    TIMING_RING_1 = TIMING_LIGHT_1,
    TIMING_RING_2 = TIMING_LIGHT_2,
    GUARD = GUARD_CURVE,
    GUARD_RING_1 = GUARD_LIGHT_1,
    GUARD_RING_2 = GUARD_LIGHT_2,
    BANDS = WHITE_1,
    BANDS_DARK = WHITE_DARK_1,
    BANDS_RING_1 = WHITE_2,
    BANDS_RING_2 = WHITE_3,
    RETILT = WHITE_4,
    RETILT_DARK = WHITE_DARK_2,
    RETILT_RING_1 = WHITE_5,
    RETILT_RING_2 = WHITE_6,
    ACCENT = LABEL,
    ACCENT_DARK = LABEL_DARK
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
