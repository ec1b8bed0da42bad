/*
 * Reads a rectangle of the X root window into a vector of opaque ARGB pixels. The Xlib functions
 * are looked up once, on first use, and shared by later calls, while each call opens and closes
 * its own display connection. A call clips the rectangle to the screen, fetches it as one image,
 * then uses that image's colour masks to turn its pixels into 8-bit channels. Each failure path
 * returns early with an error text and a size of zero.
 */
#include "ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>

namespace
{
// libX11 is loaded at run time, as JUCE loads it: the tests link no X library.
struct X11
{
    // If the library cannot be opened, the pointers keep their null defaults, which ready()
    // reports to the caller.
    X11()
    {
        library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        openDisplay = reinterpret_cast<decltype (openDisplay)> (dlsym (library, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<decltype (closeDisplay)> (dlsym (library, "XCloseDisplay"));
        getImage = reinterpret_cast<decltype (getImage)> (dlsym (library, "XGetImage"));
        getWindowAttributes = reinterpret_cast<decltype (getWindowAttributes)> (dlsym (library, "XGetWindowAttributes"));
        destroyImage = reinterpret_cast<decltype (destroyImage)> (dlsym (library, "XDestroyImage"));
        sync = reinterpret_cast<decltype (sync)> (dlsym (library, "XSync"));
    }

    bool ready() const
    {
        return openDisplay != nullptr && closeDisplay != nullptr && getImage != nullptr && getWindowAttributes != nullptr
               && destroyImage != nullptr && sync != nullptr;
    }

    // Never closed, as the function pointers below point into the loaded library.
    void* library = nullptr;
    Display* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (Display*) = nullptr;
    XImage* (*getImage) (Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
    Status (*getWindowAttributes) (Display*, Window, XWindowAttributes*) = nullptr;
    int (*destroyImage) (XImage*) = nullptr;
    int (*sync) (Display*, Bool) = nullptr;
};

const X11& x11()
{
    static const X11 instance;
    return instance;
}

// The position of the lowest set bit and the width of a colour mask.
void maskShape (unsigned long mask, int& shift, int& bits)
{
    shift = 0;
    bits = 0;
    // A zero mask has no set bit to stop the first loop below, so it must leave here with zero
    // bits.
    if (mask == 0)
        return;
    // For example, 0xf800 gives shift 11 and bits 5.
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

// Scales one colour field to 0..255: a 10-bit 1023 drops two bits to 255, a 5-bit 16 becomes 16 *
// 255 / 31 = 131. Zero bits must return early, or the scaling would divide by zero.
std::uint32_t channel (unsigned long pixel, int shift, int bits)
{
    if (bits == 0)
        return 0;
    const unsigned long v = (pixel >> shift) & ((1ul << bits) - 1ul);
    return static_cast<std::uint32_t> (bits >= 8 ? v >> (bits - 8) : (v * 255ul) / ((1ul << bits) - 1ul));
}
} // namespace

namespace screen_grab
{
Pixels grab (int x, int y, int width, int height)
{
    Pixels out;
    const auto& lib = x11();
    if (! lib.ready())
    {
        out.error = "libX11 could not be loaded";
        return out;
    }
    Display* display = lib.openDisplay (nullptr);
    if (display == nullptr)
    {
        out.error = "no X display";
        return out;
    }

    const Window root = DefaultRootWindow (display);
    XWindowAttributes attributes {};
    lib.getWindowAttributes (display, root, &attributes);
    // XGetImage raises an X error for a rectangle reaching outside the root window, hence the
    // clipping. With x = -10 and width 100 the result is 90 wide, and its column 0 is screen
    // column 0, not x.
    const int left = std::max (0, x), top = std::max (0, y);
    const int right = std::min (attributes.width, x + width), bottom = std::min (attributes.height, y + height);
    if (right <= left || bottom <= top)
    {
        lib.closeDisplay (display);
        out.error = "the rectangle lies off the screen";
        return out;
    }

    // Everything drawn so far has reached the server.
    lib.sync (display, False);
    XImage* image = lib.getImage (display, root, left, top, static_cast<unsigned> (right - left),
                                  static_cast<unsigned> (bottom - top), AllPlanes, ZPixmap);
    if (image == nullptr)
    {
        lib.closeDisplay (display);
        out.error = "XGetImage failed";
        return out;
    }

    int rs, rb, gs, gb, bs, bb;
    maskShape (image->red_mask, rs, rb);
    maskShape (image->green_mask, gs, gb);
    maskShape (image->blue_mask, bs, bb);
    out.width = right - left;
    out.height = bottom - top;
    out.argb.resize (static_cast<size_t> (out.width) * static_cast<size_t> (out.height));
    for (int row = 0; row < out.height; ++row)
        for (int col = 0; col < out.width; ++col)
        {
            // XGetPixel is a macro that calls through the image's own function pointer, so it
            // needs no dlsym entry.
            const unsigned long pixel = XGetPixel (image, col, row);
            out.argb[static_cast<size_t> (row) * static_cast<size_t> (out.width) + static_cast<size_t> (col)] =
                0xff000000u | (channel (pixel, rs, rb) << 16) | (channel (pixel, gs, gb) << 8) | channel (pixel, bs, bb);
        }
    // Frees the pixel data along with the image structure.
    lib.destroyImage (image);
    lib.closeDisplay (display);
    return out;
}
} // namespace screen_grab
