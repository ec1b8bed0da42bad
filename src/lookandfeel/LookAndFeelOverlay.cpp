/*
 * Draws JUCE buttons, menus, text fields, tooltips, alert boxes and document windows in a light
 * style. The constructor fills the colour table once; after that JUCE calls the overrides, which
 * read their colours through findColour and multiply most lengths and fonts by the shared `scale`.
 * Because `scale` is read at each call, a new value shows at the next layout or repaint, not
 * before. Placement arithmetic sits in OverlayGeometry, which takes the scale as an argument and
 * needs no component. Where JUCE measures first and paints later, as with menu items and tooltips,
 * the measuring and the drawing method must use the same font and limits.
 */
#include "lookandfeel/LookAndFeelOverlay.h"

#include "lookandfeel/LookAndFeelShared.h"

#include <algorithm>

using namespace lnf_shared;

namespace
{
float nonNegative (float v) { return std::max (0.0f, v); }

// The drawing code below insets its shapes by fixed amounts, so a very small component would give
// negative sizes. Those become zero here, which draws an empty shape; the position is left as it
// was.
juce::Rectangle<float> clampedRect (float x, float y, float w, float h)
{
    return { x, y, nonNegative (w), nonNegative (h) };
}
} // namespace

//==============================================================================
namespace OverlayGeometry
{
// Only the gap of 3.5 × s follows the scale directly; the button's size comes from the title bar's
// height. For a bar at 0, 0 of 400 by 40 at scale 1, bw is 40 - 5 = 35 and bh is 15, so the button
// starts at x = 400 - 35 - 8 - 3 = 354 and y = 14, and its right edge stays 11 pixels inside the
// bar.
juce::Rectangle<int> closeButtonBounds (int titleBarX, int titleBarY, int titleBarW, int titleBarH, float s)
{
    const int bw = titleBarH - titleBarH / 8;
    const int bh = static_cast<int> (titleBarH / 2.6);
    return { titleBarX + titleBarW - bw - bw / 4 - trunc (3.5f * s), titleBarY + bh - 1, bw, bh };
}

// The width taken off covers the left margin and the room kept for the arrow. At scale 1 a box of
// 100 by 24 gives 8, 2, 76, 20, so the text ends 16 pixels before the right edge. A box smaller
// than the margins gets an empty area, not a negative one.
juce::Rectangle<int> comboBoxTextBounds (int boxWidth, int boxHeight, float s)
{
    return { trunc (8.5f * s), trunc (2.5f * s), std::max (0, boxWidth - trunc (24.5f * s)),
             std::max (0, boxHeight - trunc (4.5f * s)) };
}

// Insets the button area by b at the sides and a at top and bottom, then moves it left by c. At
// scale 1 (a 10, b 4, c 2) a button of 20 by 24 at the origin gives 2, 10, 12, 4. A button no
// higher than 2 × a gives height 0, and the arrow filled from it vanishes.
juce::Rectangle<int> comboBoxArrowArea (int buttonX, int buttonY, int buttonW, int buttonH, float s)
{
    const int a = trunc (10.5f * s), b = trunc (4.5f * s), c = trunc (2.5f * s);
    return { buttonX + b - c, buttonY + a, std::max (0, buttonW - 2 * b), std::max (0, buttonH - 2 * a) };
}

// Lines run from the top down, one pixel apart at every scale, with falling opacity. At scale 1
// they lie at 34.5, 35.5, 36.5 and 37.5. The order matters: drawAlertBox takes the first entry as
// the place of its white line.
juce::Array<ShadingLine> alertTitleShadingLines (float s)
{
    const float top = 2.5f + 32.0f * s;
    juce::Array<ShadingLine> lines;
    lines.add ({ top, juce::Colour (0x99000000) });
    lines.add ({ top + 1.0f, juce::Colour (0x55000000) });
    lines.add ({ top + 2.0f, juce::Colour (0x22000000) });
    // Above the unscaled size the shade fades out over one more line.
    if (s == 1.0f)
        lines.add ({ top + 3.0f, juce::Colour (0x11000000) });
    else
    {
        // The test is for exact equality, so every scale other than 1 gets these two lines. At
        // 1.25 top is 42.5 and they land at 45.5 and 46.5.
        lines.add ({ top + 3.0f, juce::Colour (0x15000000) });
        lines.add ({ top + 4.0f, juce::Colour (0x10000000) });
    }
    return lines;
}
} // namespace OverlayGeometry

//==============================================================================
LookAndFeelOverlay::LookAndFeelOverlay()
{
    using namespace juce;
    // These are the defaults findColour returns when a component has no colour of its own. The
    // button colours are near black, yet the button face never shows them: drawButtonBackground
    // only asks whether buttonColourId is transparent and then paints fixed greys. The popup
    // header and tooltip colours read further down are not in this literal list, so they come from
    // the joined rows or from the base look.
    StandardColourTable::apply (*this, joinRows ({
                                           {
                                               { TextButton::buttonColourId, 0xff111111 },
                                               { TextButton::buttonOnColourId, 0xff111111 },
                                               { TextButton::textColourOnId, 0xff111111 },
                                               { TextButton::textColourOffId, 0xff111111 },
                                               { TextEditor::backgroundColourId, 0xfff2f2f2 },
                                               { TextEditor::textColourId, 0xff101010 },
                                               { TextEditor::highlightColourId, 0x20000000 },
                                               { TextEditor::shadowColourId, 0x30000000 },
                                               { ScrollBar::thumbColourId, 0xaa222222 },
                                               { PopupMenu::backgroundColourId, 0xfff4f4f4 },
                                               { PopupMenu::textColourId, 0xff101010 },
                                               { PopupMenu::highlightedTextColourId, 0xff000000 },
                                               { PopupMenu::highlightedBackgroundColourId, 0x30222222 },
                                               { ComboBox::textColourId, 0xff101010 },
                                               { ComboBox::backgroundColourId, 0xfff0f0f0 },
                                               { Slider::thumbColourId, 0x00000000 },
                                               { Slider::trackColourId, 0x00ffffff },
                                               { Slider::rotarySliderOutlineColourId, 0x00000000 },
                                               { Slider::textBoxHighlightColourId, 0x00000000 },
                                               { AlertWindow::textColourId, 0xff111111 },
                                               { AlertWindow::outlineColourId, 0xffffffff },
                                               { DirectoryContentsDisplayComponent::highlightColourId, 0xa0000000 },
                                           },
                                           clearOutlineRows(),
                                           commonRows (0x20000000),
                                       }));
}

LookAndFeelOverlay::~LookAndFeelOverlay() = default;

//==============================================================================
// Fonts and shadows

juce::Typeface::Ptr LookAndFeelOverlay::getTypefaceForFont (const juce::Font&)
{
    // Name and style of the requested font are ignored: whatever font JUCE asks this look to
    // resolve gets the regular face.
    return FontManager::getInstance()->getRegularTypeFace (false);
}

// The zero offset spreads the shadow evenly on all sides. Its radius is cut to whole pixels: 1 at
// scale 1, 3 at scale 2. The caller owns the shadower.
std::unique_ptr<juce::DropShadower> LookAndFeelOverlay::createDropShadowerForComponent (juce::Component&)
{
    return std::make_unique<juce::DropShadower> (
        juce::DropShadow (juce::Colours::black, trunc (1.5f * scale), juce::Point<int> (0, 0)));
}

// Each getter builds its font anew from the current scale, so callers must not keep the result
// across a change of scale. The menu code treats its font as an upper limit and shrinks it for low
// items.
juce::Font LookAndFeelOverlay::getTextButtonFont (juce::TextButton&) { return regular (14.0f * scale); }
juce::Font LookAndFeelOverlay::getLabelFont (juce::Label&) { return regular (14.0f * scale); }
juce::Font LookAndFeelOverlay::getPopupMenuFont() { return regular (14.0f * scale); }
juce::Font LookAndFeelOverlay::getAlertWindowFont() { return regular (14.0f * scale); }
juce::Font LookAndFeelOverlay::getAlertWindowMessageFont() { return regular (14.0f * scale); }
// Combo box text keeps its size at every UI scale.
juce::Font LookAndFeelOverlay::getComboBoxFont (juce::ComboBox&) { return regular (14.0f); }

//==============================================================================
// Buttons

void LookAndFeelOverlay::drawAwesomeButtonBackground (juce::Graphics& g, float x, float y, float width, float height,
                                                      bool isMouseOver, bool isButtonDown, bool isEnabled)
{
    const float s = scale;
    // The layers are painted from the outside in: shadow, white body, grey gradient. Each is inset
    // one pixel further, so the white remains visible as a thin rim; any other order would cover
    // it. Corner radii grow with the scale while the insets stay at whole pixels.
    withOpacity (g, isEnabled ? 1.0f : 0.4f, [&] {
        g.setColour (juce::Colour (0x33000000));
        g.fillRoundedRectangle (clampedRect (x, y, width, height), 3.0f * s);
        // The second, offset shadow layer is left out while the button is held, which makes it
        // look pressed in.
        if (! isButtonDown)
            g.fillRoundedRectangle (clampedRect (x + 0.5f, y + 0.5f, width, height), 4.0f * s);

        g.setColour (juce::Colours::white);
        g.fillRoundedRectangle (clampedRect (x + 1.0f, y + 1.0f, width - 2.0f, height - 2.0f), 3.0f * s);

        // Pressed wins over hovered, so a button held under the mouse takes the darkest pair of
        // greys.
        juce::uint32 top = 0xffeaeaea, bottom = 0xffdddddd;
        if (isButtonDown)
            top = 0xffe7e7e7, bottom = 0xffd9d9d9;
        else if (isMouseOver)
            top = 0xfff9f9f9, bottom = 0xffebebeb;
        // The gradient's ends are given in the component's own coordinates and do not move with y.
        // The callers here pass y = 0; a body drawn further down would get its shades shifted.
        g.setGradientFill (juce::ColourGradient (juce::Colour (top), 0.0f, 2.0f, juce::Colour (bottom), 0.0f,
                                                 height - 4.0f, false));
        g.fillRoundedRectangle (clampedRect (x + 2.0f, y + 2.0f, width - 4.0f, height - 4.0f), 3.0f * s);
    });
}

void LookAndFeelOverlay::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Giving a single button a fully transparent buttonColourId removes its body and leaves just
    // the text. Otherwise the colour has no effect here, and the colour JUCE passes in is ignored.
    if (button.findColour (juce::TextButton::buttonColourId).isTransparent())
        return;

    drawAwesomeButtonBackground (g, 0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(),
                                 shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown, button.isEnabled());
}

void LookAndFeelOverlay::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    drawLiftedButtonText (g, button, getTextButtonFont (button), scale);
}

//==============================================================================
// Toggle buttons and tick boxes

void LookAndFeelOverlay::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                      bool ticked, bool, bool isMouseOver, bool isButtonDown)
{
    // All discs share one centre, so the sizes must change together. With the values
    // drawToggleButton passes at scale 1 (x 0, y 2, size 15), Y is 3 and W is 17: the white disc
    // is 13 wide, the gradient disc 10 and the dot 17 - 12 = 5, all centred on 8.5, 11.5. The
    // enabled flag is not used; dimming is up to the caller.
    const float s = scale;
    const float Y = y + s, W = w + 2.0f * s, H = h + 2.0f * s;

    g.setColour (juce::Colour (0x22000000));
    g.fillEllipse (clampedRect (x + 1.5f, Y + 2.0f, W - 2.0f, H - 2.0f));
    g.fillEllipse (clampedRect (x + 2.5f, Y + 3.0f, W - 4.0f, H - 4.0f));

    g.setColour (juce::Colours::white);
    g.fillEllipse (clampedRect (x + 2.0f, Y + 2.0f, W - 4.0f, H - 4.0f));

    // A press cancels the hover shade, so the box darkens while held.
    const bool hover = isMouseOver && ! isButtonDown;
    g.setGradientFill (juce::ColourGradient (juce::Colour (hover ? 0xfff9f9f9 : 0xffe7e7e7), 0.0f, 2.0f,
                                             juce::Colour (hover ? 0xffebebeb : 0xffd9d9d9), 0.0f, h - 4.0f, false));
    g.fillEllipse (clampedRect (x + 3.5f, Y + 3.5f, W - 7.0f, H - 7.0f));

    if (ticked)
    {
        const float d = 6.0f * s;
        g.setColour (juce::Colour (0x22000000));
        // The dot's shadow lies one pixel right and down and has to be painted before the dot,
        // which covers most of it.
        g.fillEllipse (clampedRect (x + d + 1.0f, Y + d + 1.0f, W - 2.0f * d, H - 2.0f * d));
        g.setColour (juce::Colours::black);
        g.fillEllipse (clampedRect (x + d, Y + d, W - 2.0f * d, H - 2.0f * d));
    }
}

void LookAndFeelOverlay::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool,
                                           bool shouldDrawButtonAsDown)
{
    const float s = scale;
    const float t = 15.0f * s;

    withOpacity (g, button.isEnabled() ? 1.0f : 0.5f, [&] {
        // Always drawn as under the mouse: the box looks lit whenever it is shown.
        drawTickBox (g, button, 0.0f, 2.0f, t, t, button.getToggleState(), button.isEnabled(), true,
                     shouldDrawButtonAsDown);

        g.setFont (regular (14.0f * s));
        // Text starts after the box plus two gaps, each cut to whole pixels on its own. At scale 1
        // left is 3 + 15 = 18 and textX is 22.
        const int left = trunc (3.5f * s) + trunc (t);
        const int textX = left + trunc (4.5f * s);
        const int textW = std::max (0, button.getWidth() - left);
        const auto& text = button.getButtonText();

        g.setColour (juce::Colours::white);
        // The white copy goes first and one pixel higher, leaving a light edge above the letters.
        // Text may wrap to ten lines, and the final 0 selects JUCE's default limit for squeezing
        // it horizontally.
        g.drawFittedText (text, textX, 0, textW, button.getHeight(), juce::Justification::centredLeft, 10, 0.0f);
        g.setColour (button.findColour (juce::ToggleButton::textColourId));
        g.drawFittedText (text, textX, 1, textW, button.getHeight(), juce::Justification::centredLeft, 10, 0.0f);
    });
}

void LookAndFeelOverlay::changeToggleButtonWidthToFitText (juce::ToggleButton& button)
{
    // Keeps the height and changes only the width. At height 20 and scale 1 the text is measured
    // at 0.6 × 20 = 12, then 20 pixels are added for the box and 8 as margin. The font stops
    // growing at 13 and the box part at height 24.
    const int height = button.getHeight();
    const juce::Font font (std::min (13.0f, 0.6f * (float) height));
    const int width = font.getStringWidth (button.getButtonText())
                      + trunc (((float) std::min (24, height) + 0.5f) * scale) + trunc (8.5f * scale);
    button.setSize (width, height);
}

//==============================================================================
// Combo boxes

void LookAndFeelOverlay::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX,
                                       int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    // Hover is passed as false, so a combo box, unlike a button, does not light up under the
    // mouse.
    drawAwesomeButtonBackground (g, 0.0f, 0.0f, (float) width, (float) height, false, isButtonDown, box.isEnabled());

    const auto area = OverlayGeometry::comboBoxArrowArea (buttonX, buttonY, buttonW, buttonH, scale).toFloat();
    juce::Path arrow;
    // The flat side is on top and the tip at the bottom centre. The path is filled twice below,
    // first in white moved down by `scale` pixels, then in grey, so the white shows as a lower
    // edge.
    arrow.addTriangle (area.getX(), area.getY(), area.getRight(), area.getY(), area.getCentreX(), area.getBottom());

    g.setColour (juce::Colours::white);
    g.fillPath (arrow, juce::AffineTransform::translation (0.0f, scale));
    g.setColour (juce::Colour (0xff808080));
    g.fillPath (arrow);
}

juce::Label* LookAndFeelOverlay::createComboBoxTextBox (juce::ComboBox&)
{
    // The combo box that asks for the label takes ownership of it. Its bounds and font are set
    // later by positionComboBoxText.
    return new juce::Label (juce::String(), juce::String());
}

void LookAndFeelOverlay::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (OverlayGeometry::comboBoxTextBounds (box.getWidth(), box.getHeight(), scale));
    label.setFont (getComboBoxFont (box));
}

//==============================================================================
// Popup menus

void LookAndFeelOverlay::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
}

void LookAndFeelOverlay::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                     const juce::String& sectionName)
{
    // The text sits at the bottom of the upper 80 percent of the row: in a row 30 high it rests on
    // the line at 24, leaving 6 pixels below. The side margins are 12 left and 4 right, whatever
    // the scale.
    g.setFont (bold (14.0f * scale));
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), std::max (0, area.getWidth() - 16),
                      trunc (0.8f * (float) area.getHeight()), juce::Justification::bottomLeft, 1);
}

void LookAndFeelOverlay::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    // Alpha is forced to full so that the fade starts from a solid colour even if the menu
    // background is translucent.
    const auto background = findColour (juce::PopupMenu::backgroundColourId).withAlpha (1.0f);
    const float w = (float) width, h = (float) height;

    // Solid from the outer edge to half height, then clear towards the menu items: the up arrow
    // fades out at its bottom, the down arrow at its top. Items scrolling beneath therefore
    // disappear gradually.
    g.setGradientFill (juce::ColourGradient (background, 0.0f, h * 0.5f, background.withAlpha (0.0f), 0.0f,
                                             isScrollUpArrow ? h : 0.0f, false));
    g.fillRect (1, 1, width - 2, height - 2);

    // With a height of 20 the triangle is 12 wide and 6 high; the up arrow has its base at 12 and
    // its tip at 6, and the down arrow swaps the two.
    const float hw = w * 0.5f, arrowW = h * 0.3f;
    const float y1 = h * (isScrollUpArrow ? 0.6f : 0.3f);
    const float y2 = h * (isScrollUpArrow ? 0.3f : 0.6f);
    juce::Path p;
    p.addTriangle (hw - arrowW, y1, hw + arrowW, y1, hw, y2);
    g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.5f));
    g.fillPath (p);
}

void LookAndFeelOverlay::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                    int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    // A separator needs no text measurement. It takes half the standard height, rounded down (22
    // gives 11), or 10 when no standard height is set.
    if (isSeparator)
    {
        idealWidth = trunc (50.5f * scale);
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }

    // This limit of item height / 1.3 must match the one in drawPopupMenuItem, or text would be
    // measured at one size and drawn at another. A standard height of 13, for example, brings the
    // font down to 10.
    auto font = getPopupMenuFont();
    if (standardMenuItemHeight > 0 && font.getHeight() > (float) standardMenuItemHeight / 1.3f)
        font.setHeight ((float) standardMenuItemHeight / 1.3f);

    // Without a standard height the row follows the font: 14 × 1.3 = 18.2 gives 18. The width adds
    // two row heights, here 36, while drawPopupMenuItem takes 22 + 4 = 26 for its borders, so 10
    // pixels are left over.
    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight : juce::roundToInt (font.getHeight() * 1.3f);
    idealWidth = font.getStringWidth (text) + idealHeight * 2;
}

void LookAndFeelOverlay::drawPopupMenuItem (juce::Graphics& g, int width, int height, bool isSeparator,
                                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                            const juce::String& text, const juce::String& shortcutKeyText,
                                            juce::Image* image, const juce::Colour* textColour)
{
    const float halfH = (float) height * 0.5f;

    if (isSeparator)
    {
        // A dark line with a faint light one directly below makes an engraved groove at half
        // height. Returning here keeps the text and highlight code away from separators.
        const float indent = 5.5f;
        g.setColour (juce::Colour (0x55000000));
        g.drawLine (indent, halfH, (float) width - indent, halfH);
        g.setColour (juce::Colour (0x22ffffff));
        g.drawLine (indent, halfH + 1.0f, (float) width - indent, halfH + 1.0f);
        return;
    }

    // The order of the three steps decides the result. A colour given for the item replaces the
    // default, the highlight colour replaces either, and an inactive item then fades whichever was
    // chosen to 30 percent. Fading earlier would be lost on a highlighted item.
    auto colour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);
    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (1, 1, width - 2, height - 2);
        colour = findColour (juce::PopupMenu::highlightedTextColourId);
    }
    if (! isActive)
        colour = colour.withMultipliedAlpha (0.3f);
    g.setColour (colour);

    auto font = getPopupMenuFont();
    if (font.getHeight() > (float) height / 1.3f)
        font.setHeight ((float) height / 1.3f);
    g.setFont (font);

    // The left column is 1.25 times the item height and is reserved even without an icon or tick,
    // so the texts of all rows of one height line up. At height 20 the text starts at 25 and ends
    // 4 pixels before the right edge.
    const int leftBorder = (height * 5) / 4;
    const int rightBorder = 4;

    if (image != nullptr)
    {
        // An icon takes precedence: a ticked item that has an image shows no tick. The image is
        // centred in the left column and only ever shrunk, so a small one keeps its own size.
        g.drawImageWithin (*image, 2, 1, leftBorder - 4, height - 2,
                           juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, false);
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        const float th = font.getAscent();
        // The tick keeps its proportions, is as high as the font's ascent and is centred
        // vertically on the row. It uses the colour set above, so it fades along with an inactive
        // item.
        g.fillPath (tick, tick.getTransformToScaleToFit (2.0f, halfH - th * 0.5f, (float) (leftBorder - 4), th, true));
    }

    g.drawFittedText (text, leftBorder, 0, width - (leftBorder + rightBorder), height, juce::Justification::centredLeft,
                      1);

    if (shortcutKeyText.isNotEmpty())
    {
        // The shortcut shares the row with the text, right-aligned and at three quarters of its
        // size, and ends 8 pixels before the right edge. It works on a copy because `font` has
        // already been set up for the item.
        auto small = font;
        small.setHeight (font.getHeight() * 0.75f);
        small.setHorizontalScale (0.95f);
        g.setFont (small);
        g.drawText (shortcutKeyText, leftBorder, 0, width - (leftBorder + rightBorder + 4), height,
                    juce::Justification::centredRight, true);
    }

    if (hasSubMenu)
    {
        // The right-pointing arrow takes its size from the full menu font, not the reduced one,
        // while its position follows the row: at height 20 it starts 12 pixels before the right
        // edge.
        const float arrowH = 0.6f * getPopupMenuFont().getAscent();
        const float x = (float) width - (float) height * 0.6f;
        juce::Path p;
        p.addTriangle (x, halfH - arrowH * 0.5f, x, halfH + arrowH * 0.5f, x + arrowH * 0.6f, halfH);
        g.fillPath (p);
    }
}

//==============================================================================
// Labels

void LookAndFeelOverlay::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    // During editing the text editor on top shows the text; drawing it here as well would put it
    // on screen twice.
    if (label.isBeingEdited())
        return;

    // The font comes from this look, not from the one stored in the label.
    const auto font = getLabelFont (label);
    g.setColour (labelTextColour (label));
    g.setFont (font);
    // As many lines as fit in whole, but at least one: a label 30 high with a font of 14 gets two,
    // one 10 high still gets one. The minimum horizontal scale of 1 below means long text is cut
    // short, not squeezed.
    const int lines = std::max (1, trunc ((float) label.getHeight() / font.getHeight()));
    g.drawFittedText (label.getText(), 0, 0, label.getWidth(), label.getHeight(), label.getJustificationType(), lines,
                      1.0f);
}

//==============================================================================
// Text editors

void LookAndFeelOverlay::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // An enabled editor is filled white whatever its own background colour says. For a disabled
    // one the fill is fully transparent, so whatever lies behind it stays visible.
    g.setColour (editor.isEnabled() ? juce::Colours::white : juce::Colours::transparentBlack);
    g.fillRect (0, 0, width, height);
}

void LookAndFeelOverlay::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (! editor.isEnabled())
        return;

    // Focus also counts when a child of the editor holds it. A read-only editor keeps the fainter
    // normal outline even when focused, as its text cannot be typed into.
    if (editor.hasKeyboardFocus (true) && ! editor.isReadOnly())
        g.setColour (editor.findColour (juce::TextEditor::focusedOutlineColourId));
    else
        g.setColour (editor.findColour (juce::TextEditor::outlineColourId).withMultipliedAlpha (0.75f));
    g.drawRect (0, 0, width, height, 1);

    const auto shadow = editor.findColour (juce::TextEditor::shadowColourId);
    // The bevel is told the editor is one pixel higher than it is, so its lowest row falls outside
    // the component and is clipped, leaving a lighter shade at the bottom.
    drawBevel (g, 0, 0, width, height + 1, 2, shadow, shadow, true, true);
}

//==============================================================================
// Sliders

void LookAndFeelOverlay::drawLinearSlider (juce::Graphics& g, int, int, int width, int height, float, float, float,
                                           const juce::Slider::SliderStyle, juce::Slider& slider)
{
    // Only a frame and an inner shadow are drawn; the slider position and style passed in are not
    // used, so nothing here shows the value. The colours are looked up under TextEditor ids on the
    // slider, which gives it the look of a text field.
    g.setColour (slider.findColour (juce::TextEditor::focusedOutlineColourId));
    g.drawRect (0, 0, width, height, 2);

    const auto shadow = slider.findColour (juce::TextEditor::shadowColourId).withMultipliedAlpha (0.75f);
    drawBevel (g, 0, 0, width, height + 2, 4, shadow, shadow, true, true);
}

juce::Label* LookAndFeelOverlay::createSliderTextBox (juce::Slider& slider)
{
    // The slider that asks for the label takes ownership of it.
    auto* label = new juce::Label (juce::String(), juce::String());
    label->setFont (regular (14.0f));
    label->setJustificationType (juce::Justification::centred);
    label->setSize (50, 20);

    // For a LinearBar the label lies over the bar, so its background is clear and the editor's is
    // 70 percent opaque. Other styles, LinearBarVertical included, get the slider's box colour,
    // made fully opaque for the editor.
    const bool bar = slider.getSliderStyle() == juce::Slider::LinearBar;
    const auto boxBackground = slider.findColour (juce::Slider::textBoxBackgroundColourId);
    label->setColour (juce::Label::textColourId, slider.findColour (juce::Label::textColourId));
    label->setColour (juce::Label::backgroundColourId, bar ? juce::Colours::transparentBlack : boxBackground);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    // The TextEditor ids set on the label are for the editor it opens when a value is typed in.
    label->setColour (juce::TextEditor::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    label->setColour (juce::TextEditor::backgroundColourId, boxBackground.withAlpha (bar ? 0.7f : 1.0f));
    label->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    return label;
}

//==============================================================================
// Tooltips

juce::TextLayout LookAndFeelOverlay::layoutTooltipText (const juce::String& text, const juce::Colour& colour)
{
    // Used for both measuring and drawing, so the lines break at the same places in each. Lines
    // are balanced to similar lengths within a maximum width of 300 pixels at scale 1 and 601 at
    // scale 2.
    juce::AttributedString s;
    s.setJustification (juce::Justification::left);
    s.append (text, regular (14.0f * scale), colour);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, (float) trunc (300.5f * scale));
    return layout;
}

juce::Rectangle<int> LookAndFeelOverlay::getTooltipBounds (const juce::String& tipText, juce::Point<int>,
                                                           juce::Rectangle<int>)
{
    // The colour has no influence on the size, so black will do. The result carries only a size:
    // it is placed at 0, 0, and the mouse position and parent area are ignored.
    const auto layout = layoutTooltipText (tipText, juce::Colours::black);
    return { 0, 0, trunc (layout.getWidth()), trunc (layout.getHeight()) };
}

void LookAndFeelOverlay::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (findColour (juce::TooltipWindow::backgroundColourId));
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRect (0, 0, width, height, 1);

    layoutTooltipText (text, findColour (juce::TooltipWindow::textColourId))
        .draw (g, juce::Rectangle<int> (width, height).toFloat());
}

//==============================================================================
// Alert windows

juce::AlertWindow* LookAndFeelOverlay::createAlertWindow (const juce::String& title, const juce::String& message,
                                                          const juce::String& button1, const juce::String& button2,
                                                          const juce::String& button3,
                                                          juce::MessageBoxIconType iconType, int numButtons,
                                                          juce::Component* associatedComponent)
{
    auto* window = new juce::AlertWindow (title, message, iconType, associatedComponent);
    // drawAlertBox leaves the rounded corners unpainted, which an opaque component must not do.
    // With `this` set as its look just below, the window must also be gone before this object is
    // destroyed.
    window->setOpaque (false);
    // The box is a window of its own: without this it would draw with JUCE's
    // process-wide default look, not the look of the editor that asks.
    window->setLookAndFeel (this);

    // A lone button returns 0 and answers to both Escape and Return, so either key closes the box.
    if (numButtons == 1)
    {
        window->addButton (button1, 0, juce::KeyPress (juce::KeyPress::escapeKey),
                           juce::KeyPress (juce::KeyPress::returnKey));
        return window;
    }

    // The first letter of each caption, in lower case, serves as its shortcut: "Yes" and "No" give
    // y and n. With "Save" and "Skip" both would be s, so the first button keeps the key and the
    // second gets an empty one.
    const juce::KeyPress shortcut1 ((int) juce::CharacterFunctions::toLowerCase (button1[0]), 0, 0);
    juce::KeyPress shortcut2 ((int) juce::CharacterFunctions::toLowerCase (button2[0]), 0, 0);
    if (shortcut1 == shortcut2)
        shortcut2 = juce::KeyPress();

    // The results differ by position: with two buttons the first returns 1 and the second 0, with
    // three they return 1, 2 and 0. Escape belongs to the last button, the one returning 0. Return
    // triggers the first of two buttons but is bound to none of three. Any other count adds no
    // buttons.
    if (numButtons == 2)
    {
        window->addButton (button1, 1, juce::KeyPress (juce::KeyPress::returnKey), shortcut1);
        window->addButton (button2, 0, juce::KeyPress (juce::KeyPress::escapeKey), shortcut2);
    }
    else if (numButtons == 3)
    {
        window->addButton (button1, 1, shortcut1);
        window->addButton (button2, 2, shortcut2);
        window->addButton (button3, 0, juce::KeyPress (juce::KeyPress::escapeKey));
    }
    return window;
}

void LookAndFeelOverlay::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                       const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    const float s = scale;
    const float W = (float) alert.getWidth(), H = (float) alert.getHeight();

    // Three nested boxes, painted from the outside in. The shadow shows one pixel at each side and
    // two at the bottom, and the white box remains as a one-pixel rim around the grey one.
    g.setColour (juce::Colour (0x22000000));
    g.fillRoundedRectangle (clampedRect (1.0f, 2.0f, W - 2.0f, H - 2.0f), 6.0f * s);
    g.setColour (juce::Colours::white);
    g.fillRoundedRectangle (clampedRect (2.0f, 2.0f, W - 4.0f, H - 4.0f), 5.0f * s);
    g.setColour (juce::Colour (0xffeeeeee));
    g.fillRoundedRectangle (clampedRect (3.0f, 3.0f, W - 6.0f, H - 6.0f), 4.0f * s);

    // The title band, its lower corners squared off.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffeeeeee), 0.0f, 2.0f + (float) trunc (6.5f * s),
                                             juce::Colour (0xffd1d1d1), 0.0f, 2.0f + (float) trunc (32.5f * s),
                                             false));
    g.fillRoundedRectangle (clampedRect (3.0f, 3.0f, W - 6.0f, (float) trunc (40.5f * s)), 4.0f * s);
    // This fill hides the lower end of the band and with it the rounded corners there. At scale 1
    // the band reaches from 3 to 43 and the fill starts at 35, so it must come after the band and
    // before the shading lines, which lie across the seam.
    g.setColour (juce::Colour (0xffeeeeee));
    g.fillRect (clampedRect (3.5f, 2.0f + 33.0f * s, W - 6.0f, 40.0f * s));

    const auto lines = OverlayGeometry::alertTitleShadingLines (s);
    for (const auto& line : lines)
    {
        g.setColour (line.colour);
        g.drawLine (3.0f, line.y, W - 3.5f, line.y);
    }
    // Painted last, on the position of the first and darkest shading line, so a bright edge ends
    // the title band and the remaining lines shade the area below it.
    g.setColour (juce::Colours::white);
    g.drawLine (2.5f, lines.getFirst().y, W - 2.5f, lines.getFirst().y);

    g.setColour (juce::Colours::black);
    // The nudge downwards is cut to whole pixels: none at scale 1, one pixel at scale 2.
    textLayout.draw (g, juce::Rectangle<int> (textArea.getX(), textArea.getY() + trunc (0.5f * s), textArea.getWidth(),
                                              textArea.getHeight())
                            .toFloat());
}

// Zero requests no desktop window styles, so the system adds no title bar or shadow; drawAlertBox
// paints the whole frame.
int LookAndFeelOverlay::getAlertBoxWindowFlags() { return 0; }

// Cut to whole pixels: 22 at scale 1, 33 at 1.5 and 45 at 2.
int LookAndFeelOverlay::getAlertWindowButtonHeight() { return trunc (22.5f * scale); }

// Empty on purpose of the override: alert boxes open without a sound.
void LookAndFeelOverlay::playAlertSound() {}

//==============================================================================
// Document windows

void LookAndFeelOverlay::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                     int titleSpaceX, int, const juce::Image*, bool)
{
    const float s = scale;

    g.setGradientFill (juce::ColourGradient (juce::Colours::white, 0.0f, (float) trunc (6.5f * s),
                                             juce::Colour (0xffd1d1d1), 0.0f, (float) trunc (32.5f * s), false));
    // Both fills reach down to twice the bar's height and rely on clipping. At scale 1 the
    // gradient runs from 6 to 32 and the flat grey starts at 33.5, so a bar lower than that shows
    // the gradient alone.
    g.fillRect (0, 0, w, 2 * h);
    g.setColour (juce::Colour (0xffeeeeee));
    g.fillRect (clampedRect (0.5f, 0.5f + 33.0f * s, (float) w - 2.0f, 2.0f * (float) h));

    g.setFont (bold (16.0f * s));
    const int textX = titleSpaceX + trunc (10.5f * s);
    // The white copy goes first and one pixel lower, so it shows as a light edge below the dark
    // title.
    g.setColour (juce::Colours::white);
    g.drawText (window.getName(), textX, 1, w, h, juce::Justification::centredLeft, true);
    g.setColour (juce::Colour (0xff111111));
    g.drawText (window.getName(), textX, 0, w, h, juce::Justification::centredLeft, true);
}

juce::Button* LookAndFeelOverlay::createDocumentWindowButton (int buttonType)
{
    // Only a close button exists in this style. For the minimise and maximise types the window
    // gets null and goes without them; the button returned belongs to the window.
    if (buttonType != juce::DocumentWindow::closeButton)
        return nullptr;

    const juce::Colour colour (0xff050505);
    auto* button = new juce::ShapeButton ("close", colour, colour, colour);
    juce::Path cross;
    cross.addLineSegment ({ 0.25f, 0.25f, 0.75f, 0.75f }, 0.1f);
    cross.addLineSegment ({ 0.75f, 0.25f, 0.25f, 0.75f }, 0.1f);
    // The cross is given in unit coordinates; the shape is stretched to the button with its
    // proportions kept. The first flag also resizes the button to the tiny path, so its real size
    // comes from positionDocumentWindowButtons.
    button->setShape (cross, true, true, false);
    return button;
}

void LookAndFeelOverlay::positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY,
                                                        int titleBarW, int titleBarH, juce::Button*, juce::Button*,
                                                        juce::Button* closeButton, bool)
{
    // A window without a close button passes null here. The other two buttons are ignored, as
    // createDocumentWindowButton never makes them.
    if (closeButton != nullptr)
        closeButton->setBounds (
            OverlayGeometry::closeButtonBounds (titleBarX, titleBarY, titleBarW, titleBarH, scale));
}
