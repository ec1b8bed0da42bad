#include "X11Snapshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
// How far a channel mask lies from bit 0, and its width.
void maskShape (unsigned long mask, int& shift, int& bits)
{
    shift = 0;
    bits = 0;
    if (mask == 0)
        return;
    while ((mask & 1ul) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    while ((mask & 1ul) != 0)
    {
        mask >>= 1;
        ++bits;
    }
}

std::uint32_t channel (unsigned long pixel, unsigned long mask)
{
    int shift = 0, bits = 0;
    maskShape (mask, shift, bits);
    if (bits == 0)
        return 0;
    const auto value = static_cast<std::uint32_t> ((pixel & mask) >> shift);
    return bits >= 8 ? value >> (bits - 8) : value * 255u / ((1u << bits) - 1u);
}
} // namespace

X11Snapshot X11Snapshot::of (unsigned long window)
{
    X11Snapshot shot;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return shot;

    XWindowAttributes attributes {};
    if (XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable
        && attributes.width > 0 && attributes.height > 0)
    {
        // The test display is shared by the tests running beside this one:
        // a window of theirs mapped or raised after this one may cover it,
        // and for covered parts the server returns what covers them (it keeps
        // no copy of a covered window). Raised first: parts it uncovers read
        // as background until their owner has repainted them, which a caller
        // that waits for a painted window sees at its next look.
        XRaiseWindow (display, static_cast<Window> (window));
        if (XImage* image = XGetImage (display, window, 0, 0, static_cast<unsigned> (attributes.width),
                                       static_cast<unsigned> (attributes.height), AllPlanes, ZPixmap))
        {
            shot.width = image->width;
            shot.height = image->height;
            shot.argb.resize (static_cast<size_t> (shot.width) * static_cast<size_t> (shot.height));
            for (int y = 0; y < shot.height; ++y)
                for (int x = 0; x < shot.width; ++x)
                {
                    const unsigned long p = XGetPixel (image, x, y);
                    shot.argb[static_cast<size_t> (y) * static_cast<size_t> (shot.width) + static_cast<size_t> (x)] =
                        0xff000000u | channel (p, image->red_mask) << 16 | channel (p, image->green_mask) << 8
                        | channel (p, image->blue_mask);
                }
            XDestroyImage (image);
        }
    }
    XCloseDisplay (display);
    return shot;
}
