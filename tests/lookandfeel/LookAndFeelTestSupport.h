#pragma once

#include "lookandfeel/FontManager.h"
#include "lookandfeel/ScalableLookAndFeel.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>

// Rendering and pixel probes for the look-and-feel tests. Everything draws
// into software images; the test command runs under a private display.
namespace lnf_test
{
// The UI scales the editor offers.
inline constexpr float scales[] = { 1.0f, 1.25f, 1.5f, 2.0f };

// Truncation toward zero, as the looks compute whole-pixel sizes.
inline int trunc (float v) { return static_cast<int> (v); }

// Asks for the keyboard until the display gives it, handling messages
// meanwhile: JUCE asks the display only for a window it can already see, so a
// request made right after a window went on the desktop may come to nothing.
inline bool takeKeyboardFocus (juce::Component& component)
{
    return test_pump::pumpUntil ([&] {
        if (! component.hasKeyboardFocus (true))
            component.grabKeyboardFocus();
        return component.hasKeyboardFocus (true);
    });
}

// A fresh ARGB image of w x h, filled with `background`, painted by `paint`.
inline juce::Image render (int w, int h, const std::function<void (juce::Graphics&)>& paint,
                           juce::Colour background = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, std::max (1, w), std::max (1, h), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    paint (g);
    return image;
}

// A component drawn through `lf` at its current size, over `background`.
inline juce::Image renderComponent (juce::Component& c, juce::LookAndFeel& lf,
                                    juce::Colour background = juce::Colours::transparentBlack)
{
    c.setLookAndFeel (&lf);
    auto image = render (c.getWidth(), c.getHeight(), [&] (juce::Graphics& g) { c.paintEntireComponent (g, true); }, background);
    c.setLookAndFeel (nullptr);
    return image;
}

// Each channel within `tolerance` (0..255) of the expected colour.
inline ::testing::AssertionResult pixelNear (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 8)
{
    if (x < 0 || y < 0 || x >= image.getWidth() || y >= image.getHeight())
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") lies outside the " << image.getWidth() << " x "
                                             << image.getHeight() << " image";
    const auto actual = image.getPixelAt (x, y);
    auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
    if (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen())
        && near (actual.getBlue(), expected.getBlue()) && near (actual.getAlpha(), expected.getAlpha()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true).toStdString()
                                         << ", expected " << expected.toDisplayString (true).toStdString() << " within "
                                         << tolerance;
}

// Whether any pixel of the area differs from `colour` by more than `tolerance`.
inline bool anyPixelDiffers (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 8)
{
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! pixelNear (image, x, y, colour, tolerance))
                return true;
    return false;
}

// The bounding box of the pixels that differ from `background`, or empty.
inline juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Colour background, int tolerance = 8)
{
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (! pixelNear (image, x, y, background, tolerance))
            {
                left = std::min (left, x);
                top = std::min (top, y);
                right = std::max (right, x);
                bottom = std::max (bottom, y);
            }
    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (left, top, right - left + 1, bottom - top + 1);
}

// The bounding box of the pixels of `area` (the whole image when empty) for
// which `match` holds, or empty.
inline juce::Rectangle<int> boundsWhere (const juce::Image& image, const std::function<bool (juce::Colour)>& match,
                                         juce::Rectangle<int> area = {})
{
    area = area.isEmpty() ? image.getBounds() : area.getIntersection (image.getBounds());
    int left = area.getRight(), top = area.getBottom(), right = -1, bottom = -1;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (match (image.getPixelAt (x, y)))
            {
                left = std::min (left, x);
                top = std::min (top, y);
                right = std::max (right, x);
                bottom = std::max (bottom, y);
            }
    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (left, top, right - left + 1, bottom - top + 1);
}

// JUCE, its message manager and the font provider for a test suite.
class LookAndFeelTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
};
} // namespace lnf_test
