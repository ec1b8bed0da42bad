#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the X server shows: a rectangle of the root window of the display the
// tests run on, read back from the server (not from the components), as
// 0xAARRGGBB pixels with alpha 0xff. Kept free of JUCE, whose names clash
// with Xlib's.
namespace screen_grab
{
struct Pixels
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb; // row by row
    std::string error;               // why nothing was read

    bool valid() const { return width > 0 && height > 0 && error.empty(); }
    std::uint32_t at (int x, int y) const { return argb[static_cast<size_t> (y) * static_cast<size_t> (width) + static_cast<size_t> (x)]; }
};

// The screen rectangle (x, y, width, height), clipped to the screen. Opens
// its own connection to $DISPLAY for the call.
Pixels grab (int x, int y, int width, int height);
} // namespace screen_grab
