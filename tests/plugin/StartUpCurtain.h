#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// The editor's start-up curtain as the screen shows it. The curtain is black
// and fades to half before it goes, so nothing under it shows brighter than
// half: a few pixels brighter than that, read back from the X server, tell
// that it has gone.
namespace startup_curtain
{
inline bool goneFrom (const std::vector<std::uint32_t>& argb)
{
    constexpr std::uint32_t brighterThanHalf = 160; // half-faded black over white shows 128
    constexpr int enough = 20;
    int bright = 0;
    for (const auto p : argb)
        if (std::max ({ (p >> 16) & 0xffu, (p >> 8) & 0xffu, p & 0xffu }) >= brighterThanHalf && ++bright >= enough)
            return true;
    return false;
}
} // namespace startup_curtain
