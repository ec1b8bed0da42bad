/*
 * Draws menus, buttons, toggles, combo boxes, labels, text fields and tooltips through four
 * look-and-feel families and checks the resulting pixels. Most tests set lf.scale, draw into an
 * image, find the ink by colour and compare its bounds with a position worked out separately from
 * JUCE's own glyph layout. The anonymous helpers provide that second calculation, and the fixtures
 * hold the look under test. A component that was given a look has to be parted from it before the
 * look goes away, which is why several tests end by setting it to null.
 */
#include "LookAndFeelTestSupport.h"

#include "lookandfeel/LookAndFeelContextMenu.h"
#include "lookandfeel/LookAndFeelToolbar.h"

#include <functional>
#include <map>
#include <memory>

using namespace juce;
using lnf_test::pixelNear;
using lnf_test::render;
using lnf_test::renderComponent;
using lnf_test::scales;

namespace
{
using lnf_test::boundsWhere;
using lnf_test::trunc;

// The alpha limit matters as much as the brightness: a fully transparent pixel has brightness 0
// and would otherwise count as dark ink.
bool dark (Colour c)
{
    return c.getAlpha() > 100 && c.getBrightness() < 0.5f;
}

// The gap between 0.5 here and 0.6 there leaves mid greys in neither group, so blurred glyph edges
// do not widen the ink found.
bool light (Colour c)
{
    return c.getAlpha() > 100 && c.getBrightness() > 0.6f;
}

// The highest brightness (0..255) of the pixels of an area.
int brightest (const Image& image, Rectangle<int> area)
{
    // The area is clipped to the image, so callers may pass text bounds that reach over the edge.
    // An area with no pixels gives 0, which makes a "greater than" check fail instead of passing
    // unseen.
    area = area.getIntersection (image.getBounds());
    int best = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = std::max (best, roundToInt (255.0f * image.getPixelAt (x, y).getBrightness()));
    return best;
}

int darkest (const Image& image, Rectangle<int> area)
{
    // Clipped in the same way. With no pixels the result is 255, so a "less than" check fails.
    area = area.getIntersection (image.getBounds());
    int best = 255;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = std::min (best, roundToInt (255.0f * image.getPixelAt (x, y).getBrightness()));
    return best;
}

// The pixels the glyph outlines touch.
Rectangle<int> outlineBounds (const GlyphArrangement& glyphs)
{
    // The outlines give the real ink and not the font's line box; blanks add nothing. Rounding
    // outwards matches the pixels that antialiasing touches.
    Path outlines;
    glyphs.createPath (outlines);
    return outlines.getBounds().getSmallestIntegerContainer();
}

// Where JUCE's fitted text puts the ink of `text` in `font` inside `box`.
Rectangle<int> fittedInk (const Font& font, const String& text, Rectangle<int> box, Justification justification,
                          int lines, float minimumHorizontalScale = 0.0f)
{
    GlyphArrangement glyphs;
    glyphs.addFittedText (font, text, (float) box.getX(), (float) box.getY(), (float) box.getWidth(),
                          (float) box.getHeight(), justification, lines, minimumHorizontalScale);
    return outlineBounds (glyphs);
}

// Where Graphics::drawText puts the ink of a single line.
Rectangle<int> lineInk (const Font& font, const String& text, Rectangle<int> box, Justification justification)
{
    GlyphArrangement glyphs;
    // Laid out at the origin first, shortened with an ellipsis if it is wider than the box, and
    // only then moved into place. Justification needs the finished width.
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, (float) box.getWidth(), true);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), (float) box.getX(), (float) box.getY(), (float) box.getWidth(),
                          (float) box.getHeight(), justification);
    return outlineBounds (glyphs);
}

// Where a one-line text layout drawn into `area` puts its ink.
Rectangle<int> layoutInk (const TextLayout& layout, const Font& font, const String& text, Rectangle<int> area)
{
    jassert (layout.getNumLines() == 1);
    // The layout block is centred in the area, then the line's own origin, which lies on the
    // baseline, is added. Glyphs are placed from their baseline, so the block's top left alone
    // would put them too high.
    const auto origin = Justification (Justification::centred)
                            .appliedToRectangle (Rectangle<float> (layout.getWidth(), layout.getHeight()), area.toFloat())
                            .getPosition()
                        + layout.getLine (0).lineOrigin;
    GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, origin.x, origin.y);
    return outlineBounds (glyphs);
}

// Ink found where it was expected: each edge within one pixel.
::testing::AssertionResult inkAt (Rectangle<int> actual, Rectangle<int> expected, int tolerance = 1)
{
    // A pixel of slack per edge absorbs antialiasing, where a faint edge pixel may fall on either
    // side of the colour limit.
    auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
    // Missing ink fails even when the expected rectangle is empty too, so a test cannot pass
    // because nothing was drawn.
    if (! actual.isEmpty() && near (actual.getX(), expected.getX()) && near (actual.getY(), expected.getY())
        && near (actual.getRight(), expected.getRight()) && near (actual.getBottom(), expected.getBottom()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "ink " << actual.toString() << ", expected " << expected.toString();
}

Font regular (float h)
{
    return FontManager::getRegularFont (h, false);
}

// The colour of a vertical gradient from c1 at y1 to c2 at y2 at the centre of pixel row y.
Colour gradientAt (Colour c1, float y1, Colour c2, float y2, int y)
{
    // The half moves the sample to the middle of the pixel row. For a gradient from 1 to 27, row
    // 14 lies at 13.5 / 26, about 0.52. Rows beyond either end take the end colour.
    return c1.interpolatedWith (c2, jlimit (0.0f, 1.0f, ((float) y + 0.5f - y1) / (y2 - y1)));
}

// The colour table every look-and-feel applies: V2's colours except the listed rows.
void expectColourTable (LookAndFeel& lf, const std::map<int, uint32>& listed)
{
    // Goes through the whole list of standard ids and not only the listed ones, so a colour
    // changed by accident is caught as well.
    for (const int id : StandardColourTable::ids())
    {
        const auto it = listed.find (id);
        const auto expected = it != listed.end() ? Colour (it->second) : StandardColourTable::v2Colour (id);
        EXPECT_EQ (lf.findColour (id).getARGB(), expected.getARGB()) << "colour id 0x" << String::toHexString (id);
    }
}
} // namespace

//==============================================================================
class ContextMenuLookAndFeel : public lnf_test::LookAndFeelTest
{
protected:
    LookAndFeelContextMenu lf;
};

TEST_F (ContextMenuLookAndFeel, ColourTableKeepsV2ColoursExceptItsOwnRows)
{
    // Keys are colour ids and values are ARGB. An id missing from this list is expected to keep
    // its V2 colour, so a deliberate new colour in the look needs a row here.
    expectColourTable (lf, { { 0x1000100, 0xffffffff }, { 0x1000101, 0xffffffff }, { 0x1000103, 0xffffffff },
                             { 0x1000102, 0xffffffff }, { 0x1006501, 0xffffffff }, { 0x1000200, 0xffe0e0e0 },
                             { 0x1000202, 0xffaaaaaa }, { 0x1000206, 0x00000000 }, { 0x1000281, 0xffffffff },
                             { 0x1000800, 0xff000000 }, { 0x1000900, 0xffe0e0e0 }, { 0x1000a00, 0xffffffff },
                             { 0x1000b00, 0xff000000 }, { 0x1001300, 0xffffffff }, { 0x1001600, 0xffaaaaaa },
                             { 0x1001b00, 0xffffffff }, { 0x1000540, 0xffaaaaaa }, { 0x1000284, 0xff000000 },
                             { 0x1005006, 0xffd3d3d3 }, { 0x1005007, 0xff000000 }, { 0x1004502, 0xffaaaaaa },
                             { 0x1007001, 0xffffffff } });

    // What the menu and tooltip drawing reads.
    EXPECT_EQ (lf.findColour (PopupMenu::backgroundColourId).getARGB(), 0xffffffffu);
    EXPECT_EQ (lf.findColour (PopupMenu::textColourId).getARGB(), 0xff000000u);
    EXPECT_EQ (lf.findColour (PopupMenu::headerTextColourId).getARGB(), 0xff000000u);
    EXPECT_EQ (lf.findColour (TooltipWindow::textColourId).getARGB(), 0xff000000u);
    EXPECT_EQ (lf.findColour (TooltipWindow::outlineColourId).getARGB(), 0x4c000000u);
}

TEST_F (ContextMenuLookAndFeel, FontsUseTheRegularTypefaceScaledOnlyForMenus)
{
    ComboBox box;
    // The height of 10 is chosen to stay under the limit: 0.85 * 10 = 8.5. The box of height 40
    // further down would give 34 and is held at 15.
    box.setSize (100, 10);
    Label label;
    TextButton button;
    const auto regularName = FontManager::getInstance()->getRegularTypeFace (false)->getName();

    for (const float s : scales)
    {
        lf.scale = s;
        EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getHeight(), 14.0f * s);
        // The scale is set, yet these three fonts must not follow it; in this look the popup menu
        // font alone does.
        EXPECT_FLOAT_EQ (lf.getLabelFont (label).getHeight(), 14.0f);
        EXPECT_FLOAT_EQ (lf.getTextButtonFont (button).getHeight(), 14.0f);
        EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getHeight(), 8.5f);
        EXPECT_EQ (lf.getPopupMenuFont().getTypefaceName(), regularName);
    }

    box.setSize (100, 40);
    EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getHeight(), 15.0f);
    // Whatever face and style are asked for, the regular typeface comes back.
    EXPECT_EQ (lf.getTypefaceForFont (Font ("Some Other Face", 20.0f, Font::bold))->getName(), regularName);
}

TEST_F (ContextMenuLookAndFeel, HighlightedTickedItemDrawsBarTickAndBlackText)
{
    for (const float s : scales)
    {
        lf.scale = s;
        int w = 0, h = 0;
        // The item height is asked of the look itself, so it grows with the scale and the bar,
        // tick and text are tested in a realistic row.
        lf.getIdealPopupMenuItemSize ("Copy", false, 0, w, h);
        const Rectangle<int> area (0, 0, 240, h);

        const auto image = render (240, h, [&] (Graphics& g) {
            lf.drawPopupMenuBackground (g, 240, h);
            // The flags after the area are separator, active, highlighted, ticked and submenu, in
            // that order.
            lf.drawPopupMenuItem (g, area, false, true, true, true, false, "Copy", {}, nullptr, nullptr);
        });

        // The bar fills the item less one pixel all round, on the white menu.
        EXPECT_TRUE (pixelNear (image, 0, 0, Colours::white)) << s;
        EXPECT_TRUE (pixelNear (image, 1, 1, Colour (0xffe0e0e0))) << s;
        EXPECT_TRUE (pixelNear (image, 238, h - 2, Colour (0xffe0e0e0))) << s;
        EXPECT_TRUE (pixelNear (image, 239, h - 1, Colours::white)) << s;

        // The tick fills the icon column inset by int(5.5·s), keeping its proportions.
        const auto r = area.reduced (1);
        // The icon column is 5/4 as wide as it is high, in whole numbers. At s = 1 the item is 21
        // high, the reduced row 19, and the column 95 / 4 = 23 wide.
        const int iconW = std::min (r.getHeight() * 5 / 4, r.getWidth());
        const auto iconArea = Rectangle<int> (1, 1, iconW, r.getHeight()).reduced (trunc (5.5f * s));
        const auto tick = boundsWhere (image, dark, { 0, 0, 1 + iconW, h });
        EXPECT_TRUE (iconArea.expanded (1).contains (tick)) << s << ": tick " << tick.toString() << " in " << iconArea.toString();
        // A tick that keeps its proportions can fill the column in one direction only, so either
        // the width or the height has to reach it.
        EXPECT_TRUE (tick.getWidth() >= iconArea.getWidth() - 2 || tick.getHeight() >= iconArea.getHeight() - 2) << s;

        // Black text in the rest, fitted centred-left.
        const Rectangle<int> textBox (1 + iconW, 1, r.getWidth() - iconW - 3, r.getHeight());
        EXPECT_TRUE (inkAt (boundsWhere (image, dark, { 1 + iconW, 0, 240, h }),
                            fittedInk (regular (14.0f * s), "Copy", textBox, Justification::centredLeft, 1)))
            << s;
        EXPECT_LT (darkest (image, textBox), 40) << s;
    }
}

TEST_F (ContextMenuLookAndFeel, ItemFontIsLimitedToTheItemHeight)
{
    // A 13-pixel item at s = 1 draws its text 10 high (13 / 1.3).
    const Rectangle<int> area (0, 0, 200, 13);
    // No background is drawn here, so the ink is found by its alpha and not by its darkness.
    const auto image = render (200, 13, [&] (Graphics& g) {
        lf.drawPopupMenuItem (g, area, false, true, false, false, false, "Paste", {}, nullptr, nullptr);
    });
    // The item less one pixel all round is 11 high, and 55 / 4 is cut to 13. The text box then
    // starts at x = 14 and is 198 - 13 - 3 = 182 wide.
    const int iconW = 11 * 5 / 4;
    EXPECT_TRUE (inkAt (boundsWhere (image, [] (Colour c) { return c.getAlpha() > 100; }),
                        fittedInk (regular (13.0f / 1.3f), "Paste", { 1 + iconW, 1, 198 - iconW - 3, 11 },
                                   Justification::centredLeft, 1)));
}

TEST_F (ContextMenuLookAndFeel, InactiveItemsAreDrawnAtThirtyPercentEvenOnTheBar)
{
    // An inactive item keeps its bar when highlighted; only tick and text are dimmed. Both states
    // are drawn to show that the highlight does not bring the text back to full strength.
    for (const bool highlighted : { false, true })
    {
        const auto image = render (200, 21, [&] (Graphics& g) {
            lf.drawPopupMenuBackground (g, 200, 21);
            lf.drawPopupMenuItem (g, { 0, 0, 200, 21 }, false, false, highlighted, true, false, "Share", {}, nullptr, nullptr);
        });

        // The grey beneath the text: 0.7 * 224 is about 157 on the bar and 0.7 * 255 about 178 on
        // white. The difference is wider than the tolerance of 8, so the two cases cannot be mixed
        // up.
        const int under = highlighted ? 0xe0 : 0xff;
        EXPECT_TRUE (pixelNear (image, 1, 1, Colour::fromRGB ((uint8) under, (uint8) under, (uint8) under))) << highlighted;
        // Black at 0.3 over the bar or the background, tick and text alike.
        EXPECT_NEAR (darkest (image, { 0, 0, 200, 21 }), roundToInt (0.7f * (float) under), 8) << highlighted;
    }
}

TEST_F (ContextMenuLookAndFeel, ItemTextColourCanBeGivenPerItem)
{
    const Colour red (0xffff0000);
    // The text colour travels as a pointer. The other tests pass null, which leaves the choice to
    // the look's own colours.
    const auto image = render (200, 21, [&] (Graphics& g) {
        lf.drawPopupMenuItem (g, { 0, 0, 200, 21 }, false, true, false, false, false, "Reset", {}, nullptr, &red);
    });
    const auto ink = boundsWhere (image, [] (Colour c) { return c.getAlpha() > 200; });
    ASSERT_FALSE (ink.isEmpty());
    // One pixel of full red is enough. Thin strokes are mostly blended edges, so asking for all of
    // them to be red would fail on correct text.
    bool anyRed = false;
    for (int y = ink.getY(); y < ink.getBottom(); ++y)
        for (int x = ink.getX(); x < ink.getRight(); ++x)
            anyRed = anyRed || pixelNear (image, x, y, red, 4);
    EXPECT_TRUE (anyRed);
}

TEST_F (ContextMenuLookAndFeel, SubmenuArrowAndShortcutSitAtTheRight)
{
    for (const float s : scales)
    {
        lf.scale = s;
        const int h = roundToInt (21.0f * s);
        const Rectangle<int> area (0, 0, 300, h);
        const auto image = render (300, h, [&] (Graphics& g) {
            lf.drawPopupMenuBackground (g, 300, h);
            lf.drawPopupMenuItem (g, area, false, true, false, false, true, "Scale", "Ctrl+K", nullptr, nullptr);
        });

        auto r = area.reduced (1);
        // From here the layout is rebuilt in the order the item is divided: icon column off the
        // left, arrow strip off the right, then a gap of 3. Another order would move the text
        // area.
        r.removeFromLeft (std::min (r.getHeight() * 5 / 4, r.getWidth()));
        // The arrow is sized from the font's ascent and so follows the scale without a factor of
        // its own.
        const float a = 0.6f * lf.getPopupMenuFont().getAscent();
        const auto strip = r.removeFromRight (trunc (a));
        r.removeFromRight (3);

        // A filled triangle pointing right, centred on the item.
        const auto arrow = boundsWhere (image, dark, strip.expanded (0, 2));
        // The triangle is `a` high and 0.6 * a wide, starts at the strip's left edge and is
        // centred on the item's middle row.
        EXPECT_TRUE (inkAt (arrow, Rectangle<float> ((float) strip.getX(), (float) (r.getY() + r.getHeight() / 2) - a * 0.5f,
                                                      0.6f * a, a)
                                       .getSmallestIntegerContainer()))
            << s;

        // The shortcut, at 0.75 of the item font and 0.95 wide, ends at the text area's right edge.
        auto small = lf.getPopupMenuFont();
        // Height first, then horizontal scale: the shortcut's font is derived from the menu font,
        // so the scale is already in it.
        small.setHeight (small.getHeight() * 0.75f);
        small.setHorizontalScale (0.95f);
        const auto shortcut = lineInk (small, "Ctrl+K", r, Justification::centredRight);
        // The search window is the expected ink plus two pixels on either side. It keeps the arrow
        // and the item's name out of the measured bounds.
        EXPECT_TRUE (inkAt (boundsWhere (image, dark, { r.getRight() - shortcut.getWidth() - 2, 0, shortcut.getWidth() + 4, h }),
                            shortcut))
            << s;
    }
}

TEST_F (ContextMenuLookAndFeel, ItemWithIconDrawsTheIconInsteadOfTheTick)
{
    // A 100 x 100 square, far larger than the column, so the test sees it scaled down to fit.
    // Being square, it also shows up any stretching.
    DrawableRectangle icon;
    icon.setRectangle (Parallelogram<float> (Rectangle<float> (0.0f, 0.0f, 100.0f, 100.0f)));
    icon.setFill (Colours::blue);

    const auto image = render (200, 21, [&] (Graphics& g) {
        // The item is ticked and inactive on purpose. The icon takes the tick's place, and it is
        // not dimmed as the text is.
        lf.drawPopupMenuItem (g, { 0, 0, 200, 21 }, false, false, false, true, false, "Shot", {}, &icon, nullptr);
    });

    // The column (1, 1, 23, 19) reduced by 5 leaves 13 x 9: a 9 x 9 square centred in it, at full
    // opacity on an inactive item.
    EXPECT_TRUE (inkAt (boundsWhere (image, [] (Colour c) { return c.getBlue() > 200 && c.getAlpha() > 128; }), { 8, 6, 9, 9 }));
    EXPECT_TRUE (pixelNear (image, 10, 10, Colours::blue));
}

TEST_F (ContextMenuLookAndFeel, SeparatorIsTwoThinLinesJustAboveTheMiddle)
{
    for (const float s : scales)
    {
        lf.scale = s;
        const auto image = render (100, 10, [&] (Graphics& g) {
            lf.drawPopupMenuItem (g, { 0, 0, 100, 10 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
        });

        // The same rectangle is expected at each scale: 4 pixels in from both sides and two rows
        // high, since this look does not scale its separators.
        EXPECT_EQ (lnf_test::inkBounds (image, Colours::transparentBlack, 4), Rectangle<int> (4, 4, 92, 2)) << s;
        EXPECT_TRUE (pixelNear (image, 4, 4, Colour (0x20000000), 2)) << s;
        EXPECT_TRUE (pixelNear (image, 95, 4, Colour (0x20000000), 2)) << s;
        // The second row is a faint white. Together with the dark row above it gives an engraved
        // look.
        EXPECT_TRUE (pixelNear (image, 4, 5, Colour (0x10ffffff), 2)) << s;
    }
}

TEST_F (ContextMenuLookAndFeel, SeparatorLinesForTinyAndOffsetAreas)
{
    using LookAndFeelContextMenuHelpers::separatorLines;
    struct Case
    {
        Rectangle<int> area;
        int inset;
        Rectangle<int> dark, light;
    };
    // The dark line lies one row above the middle, the light one just below it. For the area at y
    // = 30 with height 12 that is 30 + 6 - 1 = 35, then 36, with a width of 60 - 8 = 52. Widths
    // and heights stop at 0 instead of turning negative.
    const Case cases[] = {
        { { 0, 0, 100, 10 }, 4, { 4, 4, 92, 1 }, { 4, 5, 92, 1 } },
        { { 10, 30, 60, 12 }, 4, { 14, 35, 52, 1 }, { 14, 36, 52, 1 } },
        { { 0, 0, 6, 10 }, 4, { 4, 4, 0, 1 }, { 4, 5, 0, 1 } },   // narrower than the insets
        { { 0, 0, 100, 1 }, 4, { 4, 0, 92, 1 }, { 4, 1, 92, 0 } }, // room for the dark line only
        { { 0, 0, 100, 0 }, 4, { 4, 0, 92, 0 }, { 4, 0, 92, 0 } },
    };
    for (const auto& c : cases)
    {
        const auto [darkLine, lightLine] = separatorLines (c.area, c.inset);
        EXPECT_EQ (darkLine, c.dark) << c.area.toString();
        EXPECT_EQ (lightLine, c.light) << c.area.toString();
    }
}

TEST_F (ContextMenuLookAndFeel, IdealItemSizes)
{
    struct Case
    {
        float s;
        bool separator;
        int standardHeight;
        int height;
        float fontHeight;
    };
    // In these rows the item is one and a half times the font, rounded: 17.5 gives 26 and 21 gives
    // 32. A standard height caps the font at height / 1.3, so 13 gives 10 and an item of 15, while
    // 24 would allow 18 and changes nothing. Separators are 10 high, or half the standard height.
    const Case cases[] = {
        { 1.0f, false, 0, 21, 14.0f },  { 1.0f, false, 13, 15, 10.0f }, { 1.0f, false, 24, 21, 14.0f },
        { 1.25f, false, 0, 26, 17.5f }, { 1.5f, false, 0, 32, 21.0f },  { 2.0f, false, 0, 42, 28.0f },
        { 2.0f, false, 26, 30, 20.0f }, { 1.0f, true, 0, 10, 0.0f },    { 2.0f, true, 24, 12, 0.0f },
        { 1.0f, true, 13, 6, 0.0f },
    };
    for (const auto& c : cases)
    {
        lf.scale = c.s;
        int w = 0, h = 0;
        lf.getIdealPopupMenuItemSize ("User Interface Scale", c.separator, c.standardHeight, w, h);
        EXPECT_EQ (h, c.height) << c.s << " " << c.standardHeight;
        // Text width plus twice the item height leaves room for the icon column and the right
        // side. A separator asks for a fixed 50, whatever its text says.
        EXPECT_EQ (w, c.separator ? 50 : regular (c.fontHeight).getStringWidth ("User Interface Scale") + 2 * c.height)
            << c.s << " " << c.standardHeight;
    }
}

TEST_F (ContextMenuLookAndFeel, SectionHeaderIsBoldBottomLeftInTheTopFourFifths)
{
    for (const float s : scales)
    {
        lf.scale = s;
        const int h = roundToInt (20.0f * s);
        // The image is 10 pixels taller than the header and the header starts at y = 5, so text
        // that left its area would be seen and not cut off.
        const auto image = render (300, h + 10, [&] (Graphics& g) {
            lf.drawPopupMenuSectionHeader (g, { 0, 5, 300, h }, "User Interface Scale");
        });

        // At s = 1 the box starts at x = 4 and is 300 - 8 = 292 wide and 16 high. Both margins are
        // cut to whole pixels after scaling, not before.
        const Rectangle<int> box (trunc (4.5f * s), 5, 300 - trunc (8.5f * s), trunc ((float) h * 0.8f));
        const auto ink = lnf_test::inkBounds (image, Colours::transparentBlack, 100);
        EXPECT_TRUE (inkAt (ink, fittedInk (FontManager::getBoldFont (14.0f * s, false), "User Interface Scale", box,
                                            Justification::bottomLeft, 1)))
            << s;
        // Bottom justification must not let the text hang into the lowest fifth, which is kept
        // free as a gap above the first item.
        EXPECT_LE (ink.getBottom(), box.getBottom()) << s;
        EXPECT_LT (darkest (image, ink), 40) << s;
    }

    // The 20-pixel area at s = 1: a 16-pixel box from the area's top.
    lf.scale = 1.0f;
    const auto image = render (300, 20, [&] (Graphics& g) { lf.drawPopupMenuSectionHeader (g, { 0, 0, 300, 20 }, "Scale"); });
    EXPECT_TRUE (inkAt (lnf_test::inkBounds (image, Colours::transparentBlack, 100),
                        fittedInk (FontManager::getBoldFont (14.0f, false), "Scale", { 4, 0, 292, 16 }, Justification::bottomLeft, 1)));
}

TEST_F (ContextMenuLookAndFeel, ScrollArrowsFadeTheBackgroundTowardTheirOuterEdge)
{
    for (const bool up : { true, false })
    {
        const auto image = render (100, 20, [&] (Graphics& g) { lf.drawPopupMenuUpDownArrow (g, 100, 20, up); });

        // Opaque white on the inner half, fading out towards the outer edge.
        EXPECT_TRUE (pixelNear (image, 10, up ? 6 : 13, Colours::white, 12)) << up;
        // The upper arrow is sampled at row 18 and the lower at row 1: the two pictures mirror
        // each other, so one pair of checks serves both.
        EXPECT_LT (image.getPixelAt (10, up ? 18 : 1).getAlpha(), 60) << up;

        // The half-transparent black triangle points away from the list.
        const auto triangle = boundsWhere (image, [] (Colour c) { return c.getBrightness() < 0.7f && c.getAlpha() > 60; });
        // The triangle has the same bounds for both directions, 12 wide around x = 50 and 6 high.
        // Only the row widths further down tell which way it points.
        EXPECT_TRUE (inkAt (triangle, { 44, 6, 12, 6 })) << up;
        // Black at half strength over opaque white gives the mid grey 0x80.
        EXPECT_TRUE (pixelNear (image, 50, 10, Colour (0xff808080), 16)) << up;
        // Measures how wide the triangle is in one pixel row. Comparing row 7 with row 11 finds
        // the apex without testing single edge pixels.
        auto rowWidth = [&] (int y) {
            return boundsWhere (image, [] (Colour c) { return c.getBrightness() < 0.7f && c.getAlpha() > 60; }, { 0, y, 100, 1 })
                .getWidth();
        };
        EXPECT_LT (rowWidth (up ? 7 : 11), rowWidth (up ? 11 : 7)) << up; // narrow at the apex
    }
}

TEST_F (ContextMenuLookAndFeel, TooltipStandsAtTheOriginSizedToItsText)
{
    for (const float s : scales)
    {
        lf.scale = s; // tooltips of this look are not scaled
        for (const char* text : { "Copy", "A longer tooltip text that has to wrap onto more than one line of text" })
        {
            const auto layout = LookAndFeelContextMenuHelpers::layoutTooltipText (text, Colours::black);
            // 200 is the widest a tooltip may be before its text wraps.
            EXPECT_LE (layout.getWidth(), 200.0f);
            // The mouse position and the parent area are passed but have no effect here: the
            // bounds start at (0, 0) in each case.
            const auto bounds = lf.getTooltipBounds (text, { 300, 200 }, { 0, 0, 800, 600 });
            EXPECT_EQ (bounds, Rectangle<int> (0, 0, trunc (layout.getWidth() + 6.0f), trunc (layout.getHeight() + 6.0f)));
        }
    }

    const auto longText = String ("A longer tooltip text that has to wrap onto more than one line of text");
    EXPECT_GT (LookAndFeelContextMenuHelpers::layoutTooltipText (longText, Colours::black).getNumLines(), 1);

    // Empty position and area will do, because the size depends on the text alone.
    const auto bounds = lf.getTooltipBounds ("Copy", {}, {});
    const auto image = render (bounds.getWidth(), bounds.getHeight(),
                               [&] (Graphics& g) { lf.drawTooltip (g, "Copy", bounds.getWidth(), bounds.getHeight()); });
    // The outline is black at 0x4c over white: 255 - 76 = 179, which is 0xb3.
    EXPECT_TRUE (pixelNear (image, 0, 0, Colour (0xffb3b3b3), 4));
    EXPECT_TRUE (pixelNear (image, 1, 1, Colours::white));
    EXPECT_TRUE (inkAt (boundsWhere (image, dark, bounds.reduced (1)),
                        layoutInk (LookAndFeelContextMenuHelpers::layoutTooltipText ("Copy", Colours::black), regular (14.0f),
                                   "Copy", bounds.withZeroOrigin())));
}

TEST_F (ContextMenuLookAndFeel, ButtonsDrawOnlyTheirShadowedTextUnscaled)
{
    TextButton button ("Reset");
    button.setSize (100, 24);

    for (const float s : scales)
    {
        lf.scale = s;
        // The dark grey behind the button lets white text stand out and also shows that no button
        // body is painted, since the corner keeps this grey.
        const auto image = renderComponent (button, lf, Colour (0xff404040));
        EXPECT_TRUE (pixelNear (image, 1, 1, Colour (0xff404040))) << s; // no body

        // left = right = min(8, 2 + 12 / 2) = 8; yIndent = 4.
        const auto expected = fittedInk (regular (14.0f), "Reset", { 8, 4, 84, 16 }, Justification::centred, 2);
        EXPECT_TRUE (inkAt (boundsWhere (image, light), expected)) << s;
        EXPECT_GT (brightest (image, expected), 245) << s;
    }

    button.setEnabled (false);
    const auto image = renderComponent (button, lf, Colours::black);
    // A disabled button draws its text at half strength, and white at 0.5 over black reads as
    // about 128.
    EXPECT_NEAR (brightest (image, button.getLocalBounds()), 128, 6);
}

TEST_F (ContextMenuLookAndFeel, ButtonTextIndentShrinksOnConnectedEdges)
{
    TextButton button ("Wide label");
    button.setSize (60, 40); // corner 20; font height 14 gives fh = 8
    // A connected side divides the corner by 4 instead of 2. Unconnected, 2 + 20 / 2 = 12 would be
    // held at 8; connected it is 2 + 5 = 7, which leaves 60 - 14 = 46 for the text.
    button.setConnectedEdges (Button::ConnectedOnLeft | Button::ConnectedOnRight);
    const auto image = renderComponent (button, lf, Colours::black);
    // left = right = min(8, 2 + 20 / 4) = 7; yIndent = 4. The squeezed strokes are thin.
    EXPECT_TRUE (inkAt (boundsWhere (image, [] (Colour c) { return c.getBrightness() > 0.25f; }),
                        fittedInk (regular (14.0f), "Wide label", { 7, 4, 46, 32 }, Justification::centred, 2)));
}

TEST_F (ContextMenuLookAndFeel, ToggleButtonHasNoTickBoxAndKeepsItsLeftMargin)
{
    ToggleButton toggle ("Option");
    toggle.setSize (120, 24);
    toggle.setToggleState (true, dontSendNotification);

    const auto image = renderComponent (toggle, lf, Colour (0xff404040));
    // The toggle is on, so a tick box would have ink in these 26 columns. The margin stays empty
    // but is still kept free.
    EXPECT_FALSE (lnf_test::anyPixelDiffers (image, { 0, 0, 26, 24 }, Colour (0xff404040), 2));
    EXPECT_TRUE (inkAt (boundsWhere (image, light),
                        fittedInk (Font (13.0f), "Option", { 26, 0, 92, 24 }, Justification::centredLeft, 10)));

    toggle.setSize (10, 30);
    lf.changeToggleButtonWidthToFitText (toggle);
    // The font is 0.6 of the height, at most 13, so 30 gives 13. The margin is the height, at most
    // 24, plus 8. The button keeps its height, and only the width changes.
    EXPECT_EQ (toggle.getWidth(), Font (13.0f).getStringWidth ("Option") + 24 + 8);
    EXPECT_EQ (toggle.getHeight(), 30);

    toggle.setSize (10, 16);
    lf.changeToggleButtonWidthToFitText (toggle);
    // At height 16 neither limit applies: the font is 0.6 * 16 = 9.6 and the margin 16 + 8.
    EXPECT_EQ (toggle.getWidth(), Font (9.6f).getStringWidth ("Option") + 16 + 8);
}

TEST_F (ContextMenuLookAndFeel, ComboBoxAndLabelsDrawNothing)
{
    ComboBox box;
    box.addItem ("First", 1);
    box.setSelectedId (1, dontSendNotification);
    box.setSize (120, 20);
    const auto image = renderComponent (box, lf);
    EXPECT_TRUE (lnf_test::inkBounds (image, Colours::transparentBlack, 0).isEmpty());

    // The look hands over a label that the caller owns; normally the combo box takes it, here the
    // unique_ptr does.
    std::unique_ptr<Label> textBox (lf.createComboBoxTextBox (box));
    EXPECT_TRUE (textBox->getName().isEmpty());
    EXPECT_TRUE (textBox->getText().isEmpty());
    lf.positionComboBoxText (box, *textBox);
    // The text box fills the combo box less one pixel on each side: 120 x 20 becomes 118 x 18.
    EXPECT_EQ (textBox->getBounds(), Rectangle<int> (1, 1, 118, 18));
    // Positioning also sets the font. 0.85 * 20 = 17 is over the limit, so it is 15.
    EXPECT_FLOAT_EQ (textBox->getFont().getHeight(), 15.0f);
}

//==============================================================================
class ToolbarLookAndFeel : public lnf_test::LookAndFeelTest
{
protected:
    LookAndFeelToolbar lf;

    // A plate drawn alone through the look-and-feel.
    Image plate (int w, int h, Colour c, bool down = false, bool enabled = true, bool highlighted = false)
    {
        // Note the different order of the flags: this helper takes down, enabled, highlighted,
        // while the look takes highlighted, down, enabled. The transparent background lets tests
        // see where the plate ends.
        return render (w, h, [&] (Graphics& g) {
            lf.drawAwesomeButtonBackground (g, 0.0f, 0.0f, (float) w, (float) h, highlighted, down, enabled, c);
        });
    }
};

TEST_F (ToolbarLookAndFeel, ColourTableKeepsV2ColoursExceptItsOwnRows)
{
    expectColourTable (lf, { { 0x1000100, 0xff666666 }, { 0x1000101, 0xffffffff }, { 0x1000103, 0xffffffff },
                             { 0x1000102, 0xffffffff }, { 0x1006501, 0xffffffff }, { 0x1000202, 0xff000000 },
                             { 0x1000203, 0xffffffff }, { 0x1000206, 0xff666666 }, { 0x1000281, 0xffffffff },
                             { 0x1000700, 0xff323232 }, { 0x1000600, 0xffffffff }, { 0x1000601, 0x66ffffff },
                             { 0x1000900, 0x99222222 }, { 0x1000c00, 0x99808080 }, { 0x1000a00, 0xffffffff },
                             { 0x1000b00, 0xff000000 }, { 0x100e403, 0x99808080 }, { 0x1002810, 0x99808080 },
                             { 0x1001300, 0xff666666 }, { 0x1001600, 0xff000000 }, { 0x1001700, 0x99808080 },
                             { 0x1001b00, 0xffffffff }, { 0x1003210, 0x20000000 }, { 0x1000540, 0xff000000 },
                             { 0x1000284, 0xff000000 }, { 0x1005006, 0xffd3d3d3 }, { 0x1005007, 0xff000000 },
                             { 0x1004502, 0xff000000 }, { 0x1007001, 0xffffffff } });

    EXPECT_EQ (lf.findColour (PopupMenu::highlightedTextColourId).getARGB(), 0xffffffffu);
    EXPECT_EQ (lf.findColour (Label::backgroundColourId).getARGB(), 0x00000000u);
    EXPECT_EQ (lf.findColour (TextEditor::backgroundColourId).getARGB(), 0xffffffffu);
    EXPECT_EQ (lf.findColour (TextEditor::outlineColourId).getARGB(), 0x00000000u);
    EXPECT_EQ (lf.findColour (TextEditor::shadowColourId).getARGB(), 0x38000000u);
    EXPECT_EQ (lf.findColour (TooltipWindow::outlineColourId).getARGB(), 0x4c000000u);
}

TEST_F (ToolbarLookAndFeel, PlateColoursFollowPressAndEnable)
{
    const Colour c (0xff3399ff);
    // Brightness factors for the start and end of three gradients, laid out in pairs: outer layer,
    // edge layer, face. The first index of a pair is the top colour.
    const float factors[] = { 0.52f, 0.34f, 1.0f, 0.70f, 0.64f, 0.36f };

    struct Case
    {
        bool down, enabled;
        float darken;
    };
    // Pressing darkens by 0.7 and disabling by 0.5. The two multiply, hence 0.35 for a button that
    // is both.
    for (const auto& k : { Case { false, true, 1.0f }, Case { true, true, 0.7f }, Case { false, false, 0.5f },
                           Case { true, false, 0.35f } })
    {
        const auto colours = LookAndFeelToolbar::plateColours (c, k.down, k.enabled);
        for (size_t i = 0; i < colours.size(); ++i)
        {
            // Disabled: the outer layer's start keeps its brightness and loses half its alpha.
            const bool outerStart = i == 0;
            // Doubling cancels the 0.5 of the disabled state for the outer start: 0.5 * 2 = 1, and
            // when pressed 0.35 * 2 = 0.7. Its fading is done by alpha instead.
            const float brightness = c.getBrightness() * factors[i] * (outerStart && ! k.enabled ? k.darken * 2.0f : k.darken);
            EXPECT_NEAR (colours[i].getBrightness(), brightness, 0.01f) << i << " " << k.down << k.enabled;
            EXPECT_EQ (colours[i].getAlpha(), outerStart && ! k.enabled ? 0x80 : 0xff) << i;
        }
    }
}

TEST_F (ToolbarLookAndFeel, PlateLayersShowEdgesAndFace)
{
    // The 28 x 28 plate at s = 1.
    const auto layers = LookAndFeelToolbar::plateLayers (0.0f, 0.0f, 28.0f, 28.0f);
    // The layers are painted over one another. The first reaches one pixel further right and down
    // than the others and remains as the right and bottom edge; the second starts one pixel
    // further left and up than the face and remains as the left and top edge.
    EXPECT_EQ (layers[0], Rectangle<float> (1.0f, 1.0f, 26.0f, 27.0f));
    EXPECT_EQ (layers[1], Rectangle<float> (1.0f, 1.0f, 24.0f, 26.0f));
    EXPECT_EQ (layers[2], Rectangle<float> (2.0f, 2.0f, 24.0f, 25.0f));
    // A plate smaller than its insets must give layers of size zero, not negative ones.
    for (const auto& layer : LookAndFeelToolbar::plateLayers (5.0f, 5.0f, 2.0f, 1.0f))
        EXPECT_GE (std::min (layer.getWidth(), layer.getHeight()), 0.0f);

    const Colour c (0xff3399ff);
    for (const float s : scales)
    {
        lf.scale = s;
        const int w = trunc (40.0f * s), h = trunc (28.0f * s);
        const auto k = LookAndFeelToolbar::plateColours (c, false, true);
        const auto image = plate (w, h, c);
        const int midY = h / 2, midX = w / 2;

        // Column w - 2 is the last one the outer layer covers: at w = 28 the layer ends at x = 27,
        // so column 26 belongs to it. Each gradient runs over its own layer's height, hence the
        // different end points.
        EXPECT_TRUE (pixelNear (image, w - 2, midY, gradientAt (k[0], 1.0f, k[1], (float) h - 1.0f, midY), 3)) << s; // right edge
        EXPECT_TRUE (pixelNear (image, midX, h - 1, gradientAt (k[0], 1.0f, k[1], (float) h - 1.0f, h - 1), 3)) << s; // bottom edge
        EXPECT_TRUE (pixelNear (image, 1, midY, gradientAt (k[2], 1.0f, k[3], (float) h - 3.0f, midY), 3)) << s;     // left edge
        EXPECT_TRUE (pixelNear (image, midX, 1, gradientAt (k[2], 1.0f, k[3], (float) h - 3.0f, 1), 3)) << s;         // top edge
        EXPECT_TRUE (pixelNear (image, midX, midY, gradientAt (k[4], 2.0f, k[5], (float) h - 3.0f, midY), 3)) << s;   // face

        // The face's gradient at its ends, and nothing outside the plate.
        EXPECT_TRUE (pixelNear (image, midX, 2, k[4], 6)) << s;
        EXPECT_TRUE (pixelNear (image, midX, h - 2, k[5], 6)) << s;
        EXPECT_TRUE (pixelNear (image, 0, midY, Colours::transparentBlack, 0)) << s;
        EXPECT_TRUE (pixelNear (image, w - 1, midY, Colours::transparentBlack, 0)) << s;
        EXPECT_TRUE (pixelNear (image, midX, 0, Colours::transparentBlack, 0)) << s;

        // Rounded corners of radius 3·s.
        EXPECT_LT (image.getPixelAt (1, 1).getAlpha(), 200) << s;
        // One radius below the corner the edge is straight again and has to be fully opaque. A
        // larger radius would fail here, a square corner in the line before.
        EXPECT_EQ (image.getPixelAt (1, 1 + roundToInt (3.0f * s)).getAlpha(), 255) << s;
        EXPECT_EQ (image.getPixelAt (w - 2, h - 2 - roundToInt (3.0f * s)).getAlpha(), 255) << s;
        EXPECT_LT (image.getPixelAt (w - 2, h - 1).getAlpha(), 200) << s;
    }
}

TEST_F (ToolbarLookAndFeel, PlateIgnoresHighlightAndShowsPressAndDisable)
{
    const Colour c (0xff3399ff);
    const auto normal = plate (40, 28, c);
    const auto over = plate (40, 28, c, false, true, true);
    // The fatal check ends the test at the first differing pixel; otherwise a real difference
    // would print over a thousand messages.
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ (normal.getPixelAt (x, y).getARGB(), over.getPixelAt (x, y).getARGB());

    for (const auto& [down, enabled] : { std::pair { true, true }, std::pair { false, false }, std::pair { true, false } })
    {
        const auto k = LookAndFeelToolbar::plateColours (c, down, enabled);
        const auto image = plate (40, 28, c, down, enabled);
        // Column 20 is the middle of the face. Its gradient runs from y = 2 to h - 3 = 25 for a
        // plate 28 high.
        EXPECT_TRUE (pixelNear (image, 20, 14, gradientAt (k[4], 2.0f, k[5], 25.0f, 14), 3)) << down << enabled;
        // The outer layer starts at half alpha when disabled.
        EXPECT_TRUE (pixelNear (image, 38, 14, gradientAt (k[0], 1.0f, k[1], 27.0f, 14), 3)) << down << enabled;
    }
}

TEST_F (ToolbarLookAndFeel, ButtonBackgroundIsThePlateInTheButtonsOwnColour)
{
    TextButton button;
    button.setSize (40, 28);
    button.setColour (TextButton::buttonColourId, Colour (0xff3399ff));

    const auto expected = plate (40, 28, Colour (0xff3399ff));
    // The colour argument must have no effect. A strong red and a transparent colour are passed,
    // and the plate has to stay identical to the button's own blue.
    for (const auto passed : { Colours::red, Colours::transparentBlack })
    {
        const auto image = render (40, 28, [&] (Graphics& g) { lf.drawButtonBackground (g, button, passed, false, false); });
        for (int y = 0; y < 28; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getARGB(), expected.getPixelAt (x, y).getARGB()) << x << "," << y;
    }

    // Without a colour of its own the button takes the table's grey.
    button.removeColour (TextButton::buttonColourId);
    // With its own colour gone, the button looks the colour up through its look-and-feel, so here
    // the look has to be installed and not only called.
    button.setLookAndFeel (&lf);
    const auto grey = render (40, 28, [&] (Graphics& g) { lf.drawButtonBackground (g, button, Colours::red, false, false); });
    button.setLookAndFeel (nullptr);
    const auto k = LookAndFeelToolbar::plateColours (Colour (0xff666666), false, true);
    EXPECT_TRUE (pixelNear (grey, 20, 14, gradientAt (k[4], 2.0f, k[5], 25.0f, 14), 3));
}

TEST_F (ToolbarLookAndFeel, ButtonTextIsScaledWithAShadowBelowRight)
{
    TextButton button ("A > B");
    for (const float s : scales)
    {
        lf.scale = s;
        button.setSize (trunc (60.0f * s), trunc (26.0f * s));
        const int w = button.getWidth(), h = button.getHeight();
        // On mid grey both parts can be seen: the text is lighter than the background and the
        // shadow darker.
        const auto image = render (w, h, [&] (Graphics& g) { lf.drawButtonText (g, button, false, false); }, Colour (0xff808080));

        const int yIndent = 4;
        // The box is one pixel in at the sides and 4 at top and bottom. These insets do not scale,
        // although the font does.
        const auto expected = fittedInk (regular (14.0f * s), "A > B", { 1, yIndent, w - 2, h - 2 * yIndent }, Justification::centred, 2);
        EXPECT_TRUE (inkAt (boundsWhere (image, light), expected)) << s;

        // The 0x55000000 shadow, seen alone, lies one pixel right of and below the text.
        button.setColour (TextButton::textColourOffId, Colours::transparentBlack);
        // With the text made transparent the shadow alone is left. In the normal picture the text
        // covers most of it and its bounds could not be measured.
        const auto shadowOnly = render (w, h, [&] (Graphics& g) { lf.drawButtonText (g, button, false, false); }, Colour (0xff808080));
        button.removeColour (TextButton::textColourOffId);
        const auto shadow = boundsWhere (shadowOnly, [] (Colour c) { return c.getBrightness() < 0.45f; });
        EXPECT_TRUE (inkAt (shadow, expected.translated (1, 1))) << s;
        // 0x55 is a third of full strength, so 128 * 2 / 3 gives about 85.
        EXPECT_NEAR (darkest (shadowOnly, shadow), roundToInt (128.0f * (1.0f - 0x55 / 255.0f)), 6) << s;
    }

    lf.scale = 1.0f;
    button.setSize (60, 26);
    button.setEnabled (false);
    const auto image = render (60, 26, [&] (Graphics& g) { lf.drawButtonText (g, button, false, false); }, Colours::black);
    EXPECT_NEAR (brightest (image, { 0, 0, 60, 26 }), 128, 6);
}

TEST_F (ToolbarLookAndFeel, ToggleButtonOnStaysPressed)
{
    ToggleButton toggle ("A > B");
    toggle.setSize (60, 28);

    for (const bool on : { false, true })
    {
        toggle.setToggleState (on, dontSendNotification);
        // The toggle state goes in as "pressed", so a button that is on looks held down even with
        // no mouse on it.
        const auto k = LookAndFeelToolbar::plateColours (Colour (0xff666666), on, true);
        const auto image = renderComponent (toggle, lf);
        // Sampled at x = 4, on the face but left of the centred text.
        EXPECT_TRUE (pixelNear (image, 4, 14, gradientAt (k[4], 2.0f, k[5], 25.0f, 14), 3)) << on;
        EXPECT_TRUE (inkAt (boundsWhere (image, light),
                            fittedInk (Font (14.0f), "A > B", { 1, 4, 58, 20 }, Justification::centred, 2)))
            << on;
    }

    // The text follows the scale, in the graphics context's own font.
    lf.scale = 2.0f;
    toggle.setSize (120, 56);
    const auto image = renderComponent (toggle, lf);
    // The width is 120 - 2 = 118 and the height 56 - 8 = 48, so the insets stay put while the font
    // doubles to 28.
    EXPECT_TRUE (inkAt (boundsWhere (image, light), fittedInk (Font (28.0f), "A > B", { 1, 4, 118, 48 }, Justification::centred, 2)));

    toggle.setSize (10, 30);
    lf.changeToggleButtonWidthToFitText (toggle);
    // Fitting the width ignores the scale, which is still 2 here: the font stays 13 and the margin
    // 24 + 8.
    EXPECT_EQ (toggle.getWidth(), Font (13.0f).getStringWidth ("A > B") + 24 + 8);
}

TEST_F (ToolbarLookAndFeel, PresetBoxIsAPlateWithItsLabelAndNoArrow)
{
    for (const float s : scales)
    {
        lf.scale = s;
        ComboBox box;
        box.addItem ("Default", 1);
        box.setSelectedId (1, dontSendNotification);
        box.setSize (trunc (160.0f * s), trunc (24.0f * s));
        box.setLookAndFeel (&lf);
        // Called so that the label is laid out by the new look at the current scale before its
        // bounds are read.
        box.resized();

        const int w = box.getWidth(), h = box.getHeight();
        auto* label = dynamic_cast<Label*> (box.getChildComponent (0));
        ASSERT_NE (label, nullptr);
        // At s = 1 the label is (8, 1, 144, 22): the left margin and the loss in width are cut to
        // whole pixels separately, so the right margin need not equal the left.
        EXPECT_EQ (label->getBounds(), Rectangle<int> (trunc (8.5f * s), 1, w - trunc (16.5f * s), h - 2)) << s;
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), 14.0f * s);

        Image image (Image::ARGB, w, h, true, SoftwareImageType());
        {
            // The inner block ends the Graphics context before the pixels are read.
            Graphics g (image);
            box.paintEntireComponent (g, true);
        }

        // Outside the label only the plate shows: no arrow.
        const auto platePixels = plate (w, h, Colour (0xff666666));
        // The area outside the label has to match a bare plate pixel for pixel. An arrow, or any
        // other mark of a usual combo box, would show up at once.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                if (! label->getBounds().contains (x, y))
                {
                    ASSERT_EQ (image.getPixelAt (x, y).getARGB(), platePixels.getPixelAt (x, y).getARGB()) << s << ": " << x << "," << y;
                }
            }

        // The white name, in the label font, left in the label.
        const auto expected = fittedInk (regular (14.0f * s), "Default", label->getBounds(), Justification::centredLeft,
                                         std::max (1, trunc ((float) (h - 2) / (14.0f * s))), label->getMinimumHorizontalScale());
        // The number of lines that fit is worked out from the label's height, 22 / 14 = 1 at s =
        // 1, and is at least 1. The label may also squeeze its text down to its minimum horizontal
        // scale.
        EXPECT_TRUE (inkAt (boundsWhere (image, light), expected)) << s;
        box.setLookAndFeel (nullptr); // replaces the label
    }
}

TEST_F (ToolbarLookAndFeel, PresetMenuTakesTheBoxBackgroundAndOpensAtTheTop)
{
    ComboBox box;
    box.addItem ("One", 1);
    box.addItem ("Two", 2);
    box.setSelectedId (2, dontSendNotification);
    box.setSize (150, 24);

    Label label;
    label.setSize (130, 22);
    const auto options = lf.getOptionsForComboBoxPopupMenu (box, label);
    // Item 0 means that no item has to be scrolled into view, so the list opens at its top. The
    // current choice is passed on its own and is still marked.
    EXPECT_EQ (options.getItemThatMustBeVisible(), 0);
    EXPECT_EQ (options.getInitiallySelectedItemId(), 2);
    EXPECT_EQ (options.getMinimumWidth(), 150);
    // The row height comes from the label's 22 and not from the box's 24, while the minimum width
    // is the box's.
    EXPECT_EQ (options.getStandardItemHeight(), 22);
    EXPECT_EQ (options.getTargetComponent(), &box);

    // Painting the box hands its menu colour to the list.
    box.setColour (PopupMenu::backgroundColourId, Colour (0xff203040));
    // Painting has a lasting effect here: it writes the box's menu colour into the look. The list
    // therefore has the right background only if the box was painted before the list opens, as it
    // is in normal use.
    renderComponent (box, lf);
    EXPECT_EQ (lf.findColour (PopupMenu::backgroundColourId).getARGB(), 0xff203040u);
    const auto image = render (50, 30, [&] (Graphics& g) { lf.drawPopupMenuBackground (g, 50, 30); });
    EXPECT_TRUE (pixelNear (image, 25, 15, Colour (0xff203040), 2));
}

TEST_F (ToolbarLookAndFeel, PresetBoxOpensTheDarkMenu)
{
    ComboBox box;
    for (int i = 1; i <= 3; ++i)
        box.addItem ("Preset " + String (i), i);
    box.setSelectedId (1, dontSendNotification);
    box.setSize (150, 24);
    box.setLookAndFeel (&lf);
    box.showPopup();

    Component* menu = nullptr;
    // The menu is a desktop window of its own and the box gives no pointer to it, so it is found
    // by the look it shares with the box.
    for (int i = 0; i < Desktop::getInstance().getNumComponents(); ++i)
        if (auto* c = Desktop::getInstance().getComponent (i); &c->getLookAndFeel() == &lf)
            menu = c;
    ASSERT_NE (menu, nullptr);

    Image image (Image::ARGB, menu->getWidth(), menu->getHeight(), true, SoftwareImageType());
    {
        Graphics g (image);
        // The menu is painted into an image while it is still open; the checks run on that image
        // after the menu has gone.
        menu->paintEntireComponent (g, true);
    }

    PopupMenu::dismissAllActiveMenus();
    // Closing a menu is finished by messages. The stop request is posted after the dismissal and
    // so is handled after the messages posted before it, which lets the menu end before the box
    // loses its look.
    MessageManager::callAsync ([] { MessageManager::getInstance()->stopDispatchLoop(); });
    MessageManager::getInstance()->runDispatchLoop();
    box.setLookAndFeel (nullptr);

    // Three items of nearest(21) on 0xff323232, their names in white.
    EXPECT_GE (image.getHeight(), 3 * 21);
    EXPECT_GE (image.getWidth(), 150);
    // Four pixels from the right edge lies inside the border and beyond the short item names, so
    // this is plain background.
    EXPECT_TRUE (pixelNear (image, image.getWidth() - 4, image.getHeight() / 2, Colour (0xff323232), 6));
    EXPECT_GT (brightest (image, image.getBounds().reduced (2)), 240);
}

TEST_F (ToolbarLookAndFeel, DarkMenuBackgroundHasABorderAndATopLight)
{
    const auto image = render (100, 60, [&] (Graphics& g) { lf.drawPopupMenuBackground (g, 100, 60); });
    EXPECT_TRUE (pixelNear (image, 50, 30, Colour (0xff323232), 1));
    // The middle of the list is the reference. The edges are compared with it and with each other
    // instead of with fixed colours, so the checks are about the direction of the light.
    const auto inner = image.getPixelAt (50, 30).getBrightness();
    EXPECT_LT (image.getPixelAt (99, 30).getBrightness(), inner);  // black 0.2 at the right
    EXPECT_LT (image.getPixelAt (50, 59).getBrightness(), inner);  // and at the bottom
    EXPECT_GT (image.getPixelAt (50, 0).getBrightness(), image.getPixelAt (50, 59).getBrightness()); // white 0.2 at the top
    EXPECT_GT (image.getPixelAt (0, 30).getBrightness(), image.getPixelAt (99, 30).getBrightness()); // and at the left
}

TEST_F (ToolbarLookAndFeel, MenuItemsAreWhiteOnTheDarkListWithTheirOwnInsets)
{
    for (const float s : scales)
    {
        lf.scale = s;
        // At s = 1 the item is 16 high, under 1.3 * 14 = 18.2. The other look would shrink the
        // font here; this one must keep 14.
        const int h = trunc (16.0f * s); // shorter than 1.3 × the font: the font is not limited by it
        const Rectangle<int> area (0, 0, 300, h);
        const auto image = render (300, h, [&] (Graphics& g) {
            lf.drawPopupMenuBackground (g, 300, h);
            lf.drawPopupMenuItem (g, area, false, true, true, true, false, "Factory", "Ctrl", nullptr, nullptr);
        });

        // The highlight bar 0x99222222 over the list.
        EXPECT_TRUE (pixelNear (image, 150, 1, Colour (0xff323232).overlaidWith (Colour (0x99222222)), 3)) << s;

        auto r = area.reduced (1);
        // At s = 1 the reduced row is 14 high, so the column is 70 / 4 = 17 wide. Less 4 on each
        // side, 9 x 6 is left for the tick.
        const int iconW = std::min (r.getHeight() * 5 / 4, r.getWidth());
        const auto iconArea = r.removeFromLeft (iconW).reduced (trunc (4.5f * s));
        // The right margin is taken off before both texts are placed, so name and shortcut share
        // one area: one starts at its left edge and the other ends at its right.
        r.removeFromRight (trunc (3.5f * s));
        const auto tick = boundsWhere (image, light, { 0, 0, 1 + iconW, h });
        // If the inset leaves no column, no tick may be drawn; otherwise the tick has to lie
        // inside it, give or take a pixel.
        EXPECT_TRUE (iconArea.isEmpty() ? tick.isEmpty() : iconArea.expanded (1).contains (tick)) << s;

        const auto name = fittedInk (regular (14.0f * s), "Factory", r, Justification::centredLeft, 1);
        const auto shortcut = lineInk (regular (11.0f * s), "Ctrl", r, Justification::centredRight);
        // The window ends one pixel after the expected name, so that the shortcut on the same row
        // cannot widen the result.
        EXPECT_TRUE (inkAt (boundsWhere (image, light, { r.getX(), 0, name.getRight() + 1 - r.getX(), h }), name)) << s;
        // The limit is lower than for the name. The list itself has a brightness of about 0.2 and
        // the bar less than that, so 0.35 still separates the text from both.
        EXPECT_TRUE (inkAt (boundsWhere (image, [] (Colour c) { return c.getBrightness() > 0.35f; }, { shortcut.getX() - 2, 0, 300, h }),
                            shortcut))
            << s;
    }
}

TEST_F (ToolbarLookAndFeel, SeparatorsAreInsetByFifteenAndAHalfScaled)
{
    for (const float s : scales)
    {
        lf.scale = s;
        // The inset is scaled and then cut: 15 at s = 1 and 31 at s = 2. At s = 1 the lines are
        // 200 - 30 = 170 wide. Their height and row do not scale.
        const int inset = trunc (15.5f * s);
        const auto image = render (200, 10, [&] (Graphics& g) {
            lf.drawPopupMenuItem (g, { 0, 0, 200, 10 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
        });
        EXPECT_EQ (lnf_test::inkBounds (image, Colours::transparentBlack, 4), Rectangle<int> (inset, 4, 200 - 2 * inset, 2)) << s;
        EXPECT_TRUE (pixelNear (image, inset, 4, Colour (0x33000000), 2)) << s;
        EXPECT_TRUE (pixelNear (image, inset, 5, Colour (0x22ffffff), 2)) << s;
    }
}

TEST_F (ToolbarLookAndFeel, SectionHeaderIsLightGreyWhateverTheHeaderColour)
{
    // Red has full brightness, so if the look used this colour the upper limit of 228 below would
    // fail.
    lf.setColour (PopupMenu::headerTextColourId, Colours::red);
    for (const float s : scales)
    {
        lf.scale = s;
        const int h = roundToInt (24.0f * s);
        const auto image = render (300, h, [&] (Graphics& g) { lf.drawPopupMenuSectionHeader (g, { 0, 0, 300, h }, "Factory"); },
                                   Colours::black);
        const auto ink = lnf_test::inkBounds (image, Colours::black, 100);
        // The box is three quarters of the header's height: 18 of 24 at s = 1, starting at x = 4
        // and 292 wide.
        EXPECT_TRUE (inkAt (ink, fittedInk (FontManager::getBoldFont (14.0f * s, false), "Factory",
                                            { trunc (4.0f * s), 0, 300 - trunc (8.0f * s), trunc ((float) h * 0.75f) },
                                            Justification::bottomLeft, 1)))
            << s;
        // The two limits together stand for a light grey: brighter than mid grey, yet clearly
        // short of pure white.
        EXPECT_GT (brightest (image, ink), 215) << s;
        EXPECT_LT (brightest (image, ink), 228) << s;
    }
}

TEST_F (ToolbarLookAndFeel, IdealItemHeightIgnoresTheStandardHeight)
{
    for (const float s : scales)
        for (const int standard : { 0, 13, 20, 60 })
        {
            lf.scale = s;
            int w = 0, h = 0;
            lf.getIdealPopupMenuItemSize ("Preset name", false, standard, w, h);
            // The font is not limited by the standard height, so neither is the row: even the
            // smallest value, 13, gives 21 at s = 1.
            EXPECT_EQ (h, roundToInt (21.0f * s)) << s << " " << standard;
            EXPECT_EQ (w, regular (14.0f * s).getStringWidth ("Preset name") + 2 * h);

            lf.getIdealPopupMenuItemSize ({}, true, standard, w, h);
            EXPECT_EQ (w, 50);
            // Separators do use the standard height: half of it, cut to a whole number, so 13
            // gives 6. With none given they are 10 high.
            EXPECT_EQ (h, standard > 0 ? standard / 2 : 10);
        }
}

TEST_F (ToolbarLookAndFeel, ScrollArrowMatchesTheMenuColours)
{
    const auto image = render (100, 20, [&] (Graphics& g) { lf.drawPopupMenuUpDownArrow (g, 100, 20, true); });
    EXPECT_TRUE (pixelNear (image, 10, 6, Colour (0xff323232), 8));
    EXPECT_GT (image.getPixelAt (50, 10).getBrightness(), 0.5f); // white at 0.5 over the list
}

TEST_F (ToolbarLookAndFeel, LabelTextIsScaledAndDimmedWhenDisabled)
{
    Label label ("preset", "Default");
    label.setColour (Label::backgroundColourId, Colour (0xff102030));
    for (const float s : scales)
    {
        lf.scale = s;
        label.setSize (trunc (120.0f * s), trunc (20.0f * s));
        // Switched on again in each round, because the end of the previous round left the label
        // disabled.
        label.setEnabled (true);
        const auto image = render (label.getWidth(), label.getHeight(), [&] (Graphics& g) { lf.drawLabel (g, label); });
        // No tolerance here: the background has to be filled exactly, with nothing blended over
        // the corner.
        EXPECT_TRUE (pixelNear (image, 1, 1, Colour (0xff102030), 0)) << s;
        EXPECT_TRUE (inkAt (boundsWhere (image, light),
                            fittedInk (regular (14.0f * s), "Default", label.getLocalBounds(), label.getJustificationType(), 1,
                                       label.getMinimumHorizontalScale())))
            << s;
        EXPECT_GT (brightest (image, label.getLocalBounds()), 245);

        label.setEnabled (false);
        const auto dimmed = render (label.getWidth(), label.getHeight(), [&] (Graphics& g) { lf.drawLabel (g, label); });
        // White at 0.5 over the dark pass at 0.5 over the background.
        const auto under = Colour (0xff102030).overlaidWith (Colour (0x55000000).withMultipliedAlpha (0.5f));
        // The background's strongest channel is 48. The dark pass at half of a third takes it to
        // about 40, and white at half strength over that gives 127.5 + 20, about 147.
        EXPECT_NEAR (brightest (dimmed, label.getLocalBounds()), roundToInt (127.5f + 0.5f * 255.0f * under.getBrightness()), 4) << s;
    }
}

TEST_F (ToolbarLookAndFeel, LabelBeingEditedShowsOnlyItsBackground)
{
    Component parent;
    parent.setSize (200, 40);
    Label label ("preset", "Default");
    parent.addAndMakeVisible (label);
    label.setBounds (0, 0, 120, 20);
    label.setColour (Label::backgroundColourId, Colour (0xff102030));
    // The label has to be editable and have a parent before its editor is opened; the drawing then
    // has a real editing state to react to.
    label.setEditable (true);
    label.showEditor();
    ASSERT_TRUE (label.isBeingEdited());

    const auto image = render (120, 20, [&] (Graphics& g) { lf.drawLabel (g, label); });
    // Text drawn beneath an open editor would show through or double up, so not a single pixel may
    // differ from the background.
    EXPECT_FALSE (lnf_test::anyPixelDiffers (image, { 0, 0, 120, 20 }, Colour (0xff102030), 0));
    label.hideEditor (true);
}

TEST_F (ToolbarLookAndFeel, TextFieldHasARoundedFillAndABevel)
{
    TextEditor editor;
    editor.setSize (100, 24);
    // The black behind the field shows through at the rounded corners, which is how the radius is
    // noticed.
    const auto image = renderComponent (editor, lf, Colours::black);

    // A white fill with corners of radius 2, under a three-pixel bevel of 0x38000000 (the
    // transparent outline does not show).
    const Colour shadow (0x38000000);
    EXPECT_LT (image.getPixelAt (0, 0).getBrightness(), 0.5f);
    // The bevel loses a third of its strength per row at the top: full on row 0, 2/3 on row 1, 1/3
    // on row 2 and nothing on row 3. The left side starts at 0.75 of it.
    EXPECT_TRUE (pixelNear (image, 50, 0, Colours::white.overlaidWith (shadow), 3));
    EXPECT_TRUE (pixelNear (image, 50, 1, Colours::white.overlaidWith (shadow.withMultipliedAlpha (2.0f / 3.0f)), 3));
    EXPECT_TRUE (pixelNear (image, 0, 12, Colours::white.overlaidWith (shadow.withMultipliedAlpha (0.75f)), 3));
    EXPECT_TRUE (pixelNear (image, 50, 3, Colours::white, 2));
    EXPECT_TRUE (pixelNear (image, 50, 12, Colours::white, 2));

    // A disabled field keeps its fill and draws no outline.
    editor.setEnabled (false);
    // Once disabled, the field has plain white right up to its edge, where the enabled one had the
    // bevel.
    const auto disabled = renderComponent (editor, lf, Colours::black);
    EXPECT_TRUE (pixelNear (disabled, 50, 0, Colours::white, 2));
    EXPECT_TRUE (pixelNear (disabled, 0, 12, Colours::white, 2));
}

TEST_F (ToolbarLookAndFeel, FocusedTextFieldDrawsTheFocusOutline)
{
    Component window;
    window.setSize (200, 60);
    TextEditor editor;
    window.addAndMakeVisible (editor);
    editor.setBounds (10, 10, 100, 24);
    editor.setLookAndFeel (&lf);
    // Keyboard focus needs a native window, so the editor's parent is put on the desktop.
    window.addToDesktop (0);
    window.setVisible (true);
    const bool hasFocus = lnf_test::takeKeyboardFocus (editor);
    // FAIL returns from the test, so the window and the look are taken down first; otherwise the
    // editor would be left holding the look.
    if (! hasFocus)
    {
        window.removeFromDesktop();
        editor.setLookAndFeel (nullptr);
        FAIL() << "the display gives the window no keyboard focus";
    }

    // Only the outline is drawn, over plain white, so the border and the bevel can be read without
    // the field's fill or text.
    const auto focused = render (100, 24, [&] (Graphics& g) { lf.drawTextEditorOutline (g, 100, 24, editor); }, Colours::white);
    // A two-pixel border in 0xff666666 under a four-pixel bevel of the shadow at 0.75.
    const auto grey = Colour (0xff666666);
    const auto shadow = Colour (0x38000000).withMultipliedAlpha (0.75f);
    // The two strengths multiply: the focused shadow is already at 0.75, and the right side takes
    // 0.75 of that. The bottom takes half.
    EXPECT_TRUE (pixelNear (focused, 99, 12, grey.overlaidWith (shadow.withMultipliedAlpha (0.75f)), 3));
    EXPECT_TRUE (pixelNear (focused, 50, 23, grey.overlaidWith (shadow.withMultipliedAlpha (0.5f)), 3));
    EXPECT_TRUE (pixelNear (focused, 50, 3, Colours::white.overlaidWith (shadow.withMultipliedAlpha (0.25f)), 3));
    // Row 4 is the first one past the four-pixel bevel and has to be untouched, while row 3 still
    // carries a quarter of the shadow.
    EXPECT_TRUE (pixelNear (focused, 50, 4, Colours::white, 2));

    // Read-only, it keeps the plain bevel of three pixels, strongest outside.
    editor.setReadOnly (true);
    const auto readOnly = render (100, 24, [&] (Graphics& g) { lf.drawTextEditorOutline (g, 100, 24, editor); }, Colours::white);
    EXPECT_TRUE (pixelNear (readOnly, 99, 12, Colours::white.overlaidWith (Colour (0x38000000).withMultipliedAlpha (0.75f)), 3));
    EXPECT_TRUE (pixelNear (readOnly, 50, 23, Colours::white.overlaidWith (Colour (0x38000000).withMultipliedAlpha (1.0f / 3.0f)), 3));
    EXPECT_TRUE (pixelNear (readOnly, 50, 22, Colours::white, 2));

    window.removeFromDesktop();
    editor.setLookAndFeel (nullptr);
}

TEST_F (ToolbarLookAndFeel, TooltipStandsBelowRightOfTheMouseUnclipped)
{
    struct Case
    {
        float s;
        Point<int> pos;
        Point<int> topLeft;
        int extraW, extraH;
    };
    // The offset is 10.5 * s cut to whole pixels: 13 at 1.25, 15 at 1.5 and 21 at 2. The extra
    // size is 16.5 * s by 8.5 * s, cut the same way. In the last case 790 + 21 = 811 lies beyond
    // the 800-wide parent, so the bounds are not pulled back inside.
    for (const auto& c : { Case { 1.0f, { 100, 50 }, { 110, 60 }, 16, 8 }, Case { 1.25f, { 0, 0 }, { 13, 13 }, 20, 10 },
                           Case { 1.5f, { 100, 50 }, { 115, 65 }, 24, 12 }, Case { 2.0f, { 790, 590 }, { 811, 611 }, 33, 17 } })
    {
        lf.scale = c.s;
        const auto layout = lf.layoutTooltipText ("Copy A to B", Colours::black);
        const auto bounds = lf.getTooltipBounds ("Copy A to B", c.pos, { 0, 0, 800, 600 });
        EXPECT_EQ (bounds.getPosition(), c.topLeft) << c.s;
        // The text width is cut to a whole number before the margin is added; cutting the sum
        // could give one pixel more.
        EXPECT_EQ (bounds.getWidth(), trunc (layout.getWidth()) + c.extraW) << c.s;
        EXPECT_EQ (bounds.getHeight(), trunc (layout.getHeight()) + c.extraH) << c.s;
    }

    const String longTip ("A tooltip long enough to wrap: it explains what the button does in a few more words than fit.");
    for (const float s : scales)
    {
        lf.scale = s;
        const auto layout = lf.layoutTooltipText (longTip, Colours::black);
        // The widest line grows with the scale, 360 at s = 1 and 721 at s = 2, so the limit is
        // scaled along with the font.
        EXPECT_LE (layout.getWidth(), (float) trunc (360.5f * s));
        EXPECT_GT (layout.getNumLines(), 1);
    }
}

TEST_F (ToolbarLookAndFeel, EditorTooltipWindowIsPlacedAndDrawnByTheLook)
{
    Component editor;
    editor.setSize (400, 120);

    for (const float s : scales)
    {
        lf.scale = s;
        // displayTip is called directly, so the delay of 700 ms does not come into play.
        auto tips = std::make_unique<TooltipWindow> (&editor, 700);
        tips->setLookAndFeel (&lf);
        tips->displayTip ({ 100, 50 }, "Copy A to B");

        const int d = trunc (10.5f * s);
        const auto layout = lf.layoutTooltipText ("Copy A to B", Colours::black);
        const Rectangle<int> expected (100 + d, 50 + d, trunc (layout.getWidth()) + trunc (16.5f * s),
                                       trunc (layout.getHeight()) + trunc (8.5f * s));
        // The window has taken its place and its size from the look. The three lengths 10.5, 16.5
        // and 8.5 are each scaled and cut on their own.
        EXPECT_EQ (tips->getBounds(), expected) << s;

        const auto image = renderComponent (*tips, lf);
        EXPECT_TRUE (pixelNear (image, 0, 0, Colour (0xffb3b3b3), 4)) << s; // outline 0x4c000000 on white
        EXPECT_TRUE (pixelNear (image, 1, 1, Colours::white)) << s;

        // Black text in regular 13·s, centred in the margins.
        EXPECT_TRUE (inkAt (boundsWhere (image, dark, expected.withZeroOrigin().reduced (1)),
                            layoutInk (layout, regular (13.0f * s), "Copy A to B", expected.withZeroOrigin())))
            << s;

        // The window lives for one round only; it gives up the look before the unique_ptr destroys
        // it.
        tips->setLookAndFeel (nullptr);
    }
}

//==============================================================================
class ToolbarSymbolLookAndFeel : public lnf_test::LookAndFeelTest
{
protected:
    LookAndFeelToolbarSymbol lf;

    // The glyph size goes through withHeight on the icon typeface, so expected and drawn glyphs
    // are measured in the same unit.
    static Font icon (float h) { return Font (FontAwesomeIcons::getTypeface()).withHeight (h); }
    static String glyph (int code) { return String::charToString ((juce_wchar) code); }
};

TEST_F (ToolbarSymbolLookAndFeel, ToggleGlyphHeights)
{
    for (const float s : scales)
    {
        // These six glyphs are drawn at 10 instead of 12.4. The choice is made by the button's
        // text and not by its size.
        for (const int small : { 0xf060, 0xf061, 0xf062, 0xf063, 0xf0d8, 0xf0d7 })
            EXPECT_FLOAT_EQ (LookAndFeelToolbarSymbol::toggleGlyphHeight (glyph (small), s), 10.0f * s) << String::toHexString (small);
        // Everything else takes the default, including two letters and the empty string, so a
        // button without text needs no special care from the caller.
        for (const String& other : { glyph (0xf128), glyph (0xf013), String ("AB"), String() })
            EXPECT_FLOAT_EQ (LookAndFeelToolbarSymbol::toggleGlyphHeight (other, s), 12.4f * s) << other;
    }
    // A longer text starting with an arrow is not the arrow glyph.
    EXPECT_FLOAT_EQ (LookAndFeelToolbarSymbol::toggleGlyphHeight (glyph (0xf060) + "x", 1.0f), 12.4f);
}

TEST_F (ToolbarSymbolLookAndFeel, ToggleGlyphsAreDrawnAtTheirHeightWhateverTheButtonSize)
{
    ToggleButton button;
    // A transparent plate leaves the glyph as the only ink in the picture.
    button.setColour (TextButton::buttonColourId, Colours::transparentBlack);

    struct Case
    {
        float s;
        int code;
        float height;
    };
    for (const auto& c : { Case { 1.0f, 0xf061, 10.0f }, Case { 1.0f, 0xf128, 12.4f }, Case { 1.5f, 0xf061, 15.0f },
                           Case { 1.5f, 0xf128, 18.6f }, Case { 2.0f, 0xf013, 24.8f }, Case { 1.25f, 0xf0d7, 12.5f } })
    {
        lf.scale = c.s;
        button.setButtonText (glyph (c.code));
        // The same glyph is drawn on a small and on a large button. The expected height does not
        // change with the size, only the centre does.
        for (const auto size : { Point<int> (30, 26), Point<int> (60, 48) })
        {
            button.setSize (trunc ((float) size.x * c.s), trunc ((float) size.y * c.s));
            const int w = button.getWidth(), h = button.getHeight();
            const auto image = renderComponent (button, lf, Colours::black);
            EXPECT_TRUE (inkAt (boundsWhere (image, light),
                                fittedInk (icon (c.height), glyph (c.code), { 1, 4, w - 2, h - 8 }, Justification::centred, 2)))
                << c.s << " " << String::toHexString (c.code) << " " << w << "x" << h;
        }
    }
}

TEST_F (ToolbarSymbolLookAndFeel, ToggleOnKeepsTheRaisedPlateAndLightsTheGlyph)
{
    ToggleButton help (glyph (0xf128));
    help.setColour (TextButton::textColourOnId, Colours::orange);
    help.setColour (TextButton::buttonColourId, Colour (0xff666666));
    help.setSize (30, 26);
    help.setToggleState (true, dontSendNotification);

    const auto image = renderComponent (help, lf);
    // The plate is computed as not pressed although the toggle is on. In the plain toolbar look
    // the same state gives a pressed plate; here it is shown by the glyph's colour.
    const auto k = LookAndFeelToolbar::plateColours (Colour (0xff666666), false, true);
    EXPECT_TRUE (pixelNear (image, 4, 13, gradientAt (k[4], 2.0f, k[5], 23.0f, 13), 3));

    // Orange is picked out by its channels: nearly full red, green around 0xa5 and almost no blue.
    // The grey plate has equal channels and cannot match.
    const auto orange = boundsWhere (image, [] (Colour c) { return c.getRed() > 230 && c.getGreen() > 140 && c.getGreen() < 190 && c.getBlue() < 40; });
    EXPECT_TRUE (inkAt (orange, fittedInk (icon (12.4f), glyph (0xf128), { 1, 4, 28, 18 }, Justification::centred, 2)));

    // Off, the glyph takes the off colour.
    help.setToggleState (false, dontSendNotification);
    const auto off = renderComponent (help, lf);
    EXPECT_TRUE (boundsWhere (off, [] (Colour c) { return c.getRed() > 230 && c.getBlue() < 40; }).isEmpty());
    EXPECT_GT (brightest (off, { 0, 0, 30, 26 }), 245);
}

TEST_F (ToolbarSymbolLookAndFeel, DisabledToggleGlyphIsAtHalfAlpha)
{
    ToggleButton undo (glyph (0xf060));
    undo.setColour (TextButton::buttonColourId, Colours::transparentBlack);
    undo.setSize (30, 26);
    EXPECT_GT (brightest (renderComponent (undo, lf, Colours::black), { 0, 0, 30, 26 }), 245);
    undo.setEnabled (false);
    // White at half strength over black is about 128, down from nearly 255 in the enabled button.
    EXPECT_NEAR (brightest (renderComponent (undo, lf, Colours::black), { 0, 0, 30, 26 }), 128, 6);
}

TEST_F (ToolbarSymbolLookAndFeel, TextButtonGlyphIsHalfTheHeightUpToEighteenScaled)
{
    TextButton button (glyph (0xf013));
    struct Case
    {
        float s;
        int w, h;
        float glyphHeight;
    };
    // Half the button's height, but at most 18 * s. At s = 2 an 80-pixel button would give 40 and
    // is held at 36; at s = 1.5 a 60-pixel one gives 30, held at 27. The other two stay under
    // their limits.
    for (const auto& c : { Case { 1.0f, 20, 20, 10.0f }, Case { 2.0f, 80, 80, 36.0f }, Case { 1.25f, 30, 30, 15.0f },
                           Case { 1.5f, 60, 60, 27.0f } })
    {
        lf.scale = c.s;
        button.setSize (c.w, c.h);
        const auto image = render (c.w, c.h, [&] (Graphics& g) { lf.drawButtonText (g, button, false, false); }, Colours::black);
        // At s = 1 the box is (1, 1, w - 2, h): the height loses 0.5 * s cut to a whole number,
        // which is nothing below s = 2.
        const Rectangle<int> box (trunc (1.5f * c.s), trunc (1.5f * c.s), c.w - trunc (2.5f * c.s), c.h - trunc (0.5f * c.s));
        EXPECT_TRUE (inkAt (boundsWhere (image, [] (Colour k) { return k.getBrightness() > 0.4f; }),
                            fittedInk (icon (c.glyphHeight), glyph (0xf013), box, Justification::centred, 2)))
            << c.s;
    }
}

TEST_F (ToolbarSymbolLookAndFeel, TextButtonStatesChooseShadowAndColour)
{
    TextButton button (glyph (0xf061));
    button.setColour (TextButton::textColourOnId, Colours::orange);
    button.setColour (TextButton::textColourOffId, Colours::white);
    button.setSize (40, 40);

    struct Case
    {
        bool down, on, highlighted, enabled;
        bool shadow, orange;
    };
    // The glyph is orange when it is pressed, on or highlighted, even if disabled. The shadow goes
    // when the button is pressed or on, and for a highlight only while enabled. That is why the
    // fourth row, highlighted but disabled, has both.
    const Case cases[] = {
        { true, false, false, true, false, true },   { false, true, false, true, false, true },
        { false, false, true, true, false, true },   { false, false, true, false, true, true },
        { false, false, false, true, true, false },  { false, false, false, false, true, false },
        { true, true, true, false, false, true },
    };
    for (const auto& c : cases)
    {
        button.setToggleState (c.on, dontSendNotification);
        button.setEnabled (c.enabled);
        // Each case is drawn twice: over nothing, where the shadow's low alpha can be measured,
        // and over black, where the shadow vanishes and the glyph's strength can be read.
        auto draw = [&] (Colour background) {
            return render (40, 40, [&] (Graphics& g) { lf.drawButtonText (g, button, c.highlighted, c.down); }, background);
        };

        // The shadow (black at 0.15) shows, over nothing, as faint dark pixels beside the glyph.
        const auto shadow = boundsWhere (draw (Colours::transparentBlack), [] (Colour k) {
            return k.getAlpha() > 15 && k.getAlpha() < 60 && k.getBrightness() < 0.2f;
        });
        EXPECT_EQ (! shadow.isEmpty(), c.shadow) << c.down << c.on << c.highlighted << c.enabled;

        // Over black: opaque orange, or white at 0.65.
        const auto image = draw (Colours::black);
        const auto orange = boundsWhere (image, [] (Colour k) {
            return k.getRed() > 245 && std::abs (k.getGreen() - 0xa5) < 10 && k.getBlue() < 10;
        });
        EXPECT_EQ (! orange.isEmpty(), c.orange) << c.down << c.on << c.highlighted << c.enabled;
        // Full orange has a red channel of 255, and white at 0.65 over black gives 0.65 * 255,
        // about 166.
        EXPECT_NEAR (brightest (image, image.getBounds()), c.orange ? 255 : 166, 4) << c.down << c.on << c.highlighted << c.enabled;
    }
}

TEST_F (ToolbarSymbolLookAndFeel, PressedGlyphMovesDownHalfAPixelScaled)
{
    TextButton button (glyph (0xf060));
    button.setSize (60, 60);
    button.setToggleState (true, dontSendNotification); // same colour and no shadow either way
    for (const float s : scales)
    {
        lf.scale = s;
        auto ink = [&] (bool down) {
            return boundsWhere (render (60, 60, [&] (Graphics& g) { lf.drawButtonText (g, button, false, down); }),
                                [] (Colour k) { return k.getAlpha() > 128; });
        };
        // The shift is cut to whole pixels: none at s = 1 and one at s = 2. The two pictures can
        // therefore be compared exactly, without slack for blended edges.
        EXPECT_EQ (ink (true), ink (false).translated (0, trunc (0.5f * s))) << s;
    }
}

//==============================================================================
class ToolbarStateSwitch : public lnf_test::LookAndFeelTest
{
protected:
    // Both looks draw the same two letters and differ in which one is bright: A for `ab`, B for
    // `ba`.
    LookAndFeelToolbarAB ab;
    LookAndFeelToolbarBA ba;
    ToggleButton button;

    ToolbarStateSwitch()
    {
        // Letters only, over black: the plate is transparent.
        button.setColour (TextButton::buttonColourId, Colours::transparentBlack);
        // Both text colours are set to a red that must not appear. The letters are searched for as
        // greys, so a look that used these colours would have no ink to find.
        button.setColour (TextButton::textColourOnId, Colours::red);
        button.setColour (TextButton::textColourOffId, Colours::red);
    }
};

TEST_F (ToolbarStateSwitch, LettersSitBesideTheMiddleTheActiveOneBright)
{
    struct Case
    {
        LookAndFeelToolbar* lf;
        bool enabled;
        int aBrightness, bBrightness;
    };
    for (const float s : scales)
    {
        for (const auto& c : { Case { &ab, true, 255, 128 }, Case { &ba, true, 128, 255 }, Case { &ab, false, 128, 64 },
                               Case { &ba, false, 64, 128 } })
        {
            c.lf->scale = s;
            button.setEnabled (c.enabled);
            button.setSize (trunc (40.0f * s), trunc (24.0f * s));
            const int w = button.getWidth(), h = button.getHeight();
            // The distance of each letter from the middle, cut to whole pixels after scaling.
            const int d = trunc (5.5f * s);
            const auto image = renderComponent (button, *c.lf, Colours::black);

            const auto font = Font (14.0f * s);
            // The two boxes have the full button width and are moved by d to the left and to the
            // right, so each letter is centred on its own shifted middle.
            const auto aInk = fittedInk (font, "A", { 1 - d, 4, w - 2, h - 8 }, Justification::centred, 2);
            const auto bInk = fittedInk (font, "B", { 1 + d, 4, w - 2, h - 8 }, Justification::centred, 2);
            // The brightness limit is low because the dimmest letter, the inactive one on a
            // disabled button, reaches only 64 of 255, about 0.25.
            auto grey = [] (Colour k) { return k.getBrightness() > 0.15f && k.getSaturation() < 0.1f; };
            // Each half of the picture is searched on its own; over the whole width the two
            // letters would merge into one rectangle.
            EXPECT_TRUE (inkAt (boundsWhere (image, grey, { 0, 0, w / 2, h }), aInk)) << s;
            EXPECT_TRUE (inkAt (boundsWhere (image, grey, { w / 2, 0, w - w / 2, h }), bInk)) << s;

            // The inactive letter has half the strength of the active one, and disabling halves
            // both: 255 and 128 become 128 and 64.
            EXPECT_NEAR (brightest (image, aInk), c.aBrightness, 8) << s << " " << c.enabled;
            EXPECT_NEAR (brightest (image, bInk), c.bBrightness, 8) << s << " " << c.enabled;
        }
    }
}

TEST_F (ToolbarStateSwitch, LetterOffsetIsFiveAndAHalfScaledTruncated)
{
    // At s = 1 the letters stand 5 pixels from the middle, at s = 2 eleven.
    for (const auto& [s, d] : { std::pair { 1.0f, 5 }, std::pair { 2.0f, 11 } })
    {
        ab.scale = s;
        // The button keeps its size at both scales, so only the offset and the font change between
        // the two rounds.
        button.setSize (100, 40);
        const auto image = renderComponent (button, ab, Colours::black);
        const auto font = Font (14.0f * s);
        EXPECT_TRUE (inkAt (boundsWhere (image, [] (Colour k) { return k.getBrightness() > 0.15f; }, { 0, 0, 50, 40 }),
                            fittedInk (font, "A", { 1 - d, 4, 98, 32 }, Justification::centred, 2)))
            << s;
    }
}

TEST_F (ToolbarStateSwitch, PlateIsPressedOnlyByTheMouse)
{
    button.setColour (TextButton::buttonColourId, Colour (0xff666666));
    button.setSize (40, 28);
    button.setToggleState (true, dontSendNotification);
    // Computed as not pressed: being on shows in the letters here, not in the plate.
    const auto k = LookAndFeelToolbar::plateColours (Colour (0xff666666), false, true);
    EXPECT_TRUE (pixelNear (renderComponent (button, ab), 3, 14, gradientAt (k[4], 2.0f, k[5], 25.0f, 14), 3));

    const auto pressed = LookAndFeelToolbar::plateColours (Colour (0xff666666), true, true);
    // Drawn by a direct call so that the mouse-down flag can be set without a mouse. The toggle is
    // still on, so this flag is the only difference that can darken the plate.
    const auto image = render (40, 28, [&] (Graphics& g) { ba.drawToggleButton (g, button, false, true); });
    EXPECT_TRUE (pixelNear (image, 3, 14, gradientAt (pressed[4], 2.0f, pressed[5], 25.0f, 14), 3));
}
