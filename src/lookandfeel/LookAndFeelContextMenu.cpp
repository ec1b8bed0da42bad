/*
 * Styles menus, tooltips, buttons, toggles and combo boxes by overriding JUCE look-and-feel
 * callbacks. The constructor fills the colour table, and the drawing methods read their colours
 * back through findColour. Menu items and scroll arrows are passed on to helper functions that
 * take the look-and-feel as an argument and ask it for colours, font and tick shape. Measuring and
 * painting are separate callbacks, so sizes computed in one have to agree with what the other
 * draws. The member scale enlarges the menu text and some menu insets, while the other fonts
 * ignore it.
 */
#include "lookandfeel/LookAndFeelContextMenu.h"

#include "lookandfeel/LookAndFeelShared.h"

#include <algorithm>

using namespace juce;
using namespace lnf_shared;

LookAndFeelContextMenu::LookAndFeelContextMenu()
{
    // Highlighted menu items pair black text with a pale grey bar, while labels, buttons and combo
    // boxes use white text. Change the two highlight rows together, or the text may become
    // unreadable on its bar.
    StandardColourTable::apply (*this, joinRows ({
                                           whiteButtonRows(),
                                           {
                                               { TextButton::textColourOnId, 0xffffffff },
                                               { TextButton::textColourOffId, 0xffffffff },
                                               { ToggleButton::textColourId, 0xffffffff },
                                               { TextEditor::backgroundColourId, 0xffe0e0e0 },
                                               { TextEditor::highlightColourId, 0xffaaaaaa },
                                               { TextEditor::focusedOutlineColourId, 0x00000000 },
                                               { Label::textColourId, 0xffffffff },
                                               { PopupMenu::highlightedTextColourId, 0xff000000 },
                                               { PopupMenu::highlightedBackgroundColourId, 0xffe0e0e0 },
                                               { ComboBox::textColourId, 0xffffffff },
                                               { ComboBox::backgroundColourId, 0xff000000 },
                                               { Slider::thumbColourId, 0xffffffff },
                                               { Slider::textBoxHighlightColourId, 0xffaaaaaa },
                                               { DirectoryContentsDisplayComponent::highlightColourId, 0xffaaaaaa },
                                           },
                                           commonRows (0xffaaaaaa),
                                       }));
}

LookAndFeelContextMenu::~LookAndFeelContextMenu() = default;

Font LookAndFeelContextMenu::getTextButtonFont (TextButton&)
{
    return regular (14.0f);
}

Typeface::Ptr LookAndFeelContextMenu::getTypefaceForFont (const Font&)
{
    // The requested font is ignored: its name, weight and slant have no effect here, and the
    // answer is the upright regular face.
    return FontManager::getInstance()->getRegularTypeFace (false);
}

//==============================================================================
Font LookAndFeelContextMenu::getPopupMenuFont()
{
    return regular (14.0f * scale);
}

void LookAndFeelContextMenu::drawPopupMenuBackground (Graphics& g, int, int)
{
    g.fillAll (findColour (PopupMenu::backgroundColourId));
}

void LookAndFeelContextMenu::drawPopupMenuItem (Graphics& g, const Rectangle<int>& area, bool isSeparator, bool isActive,
                                                bool isHighlighted, bool isTicked, bool hasSubMenu, const String& text,
                                                const String& shortcutKeyText, const Drawable* icon,
                                                const Colour* textColour)
{
    LookAndFeelContextMenuHelpers::MenuItemStyle style;
    // Only the icon inset is set here; the other style fields keep their defaults. The text size
    // follows scale as well, because drawMenuItem asks this object for getPopupMenuFont.
    style.iconInset = scaled (5.5f, scale);
    LookAndFeelContextMenuHelpers::drawMenuItem (*this, g, area, isSeparator, isActive, isHighlighted, isTicked,
                                                 hasSubMenu, text, shortcutKeyText, icon, textColour, style);
}

void LookAndFeelContextMenu::drawPopupMenuSectionHeader (Graphics& g, const Rectangle<int>& area, const String& name)
{
    g.setFont (bold (14.0f * scale));
    g.setColour (findColour (PopupMenu::headerTextColourId));
    // The text stands on the bottom of the upper 80 percent of the row, so a header 20 high keeps
    // 4 pixels free below its text.
    g.drawFittedText (name, area.getX() + scaled (4.5f, scale), area.getY(), area.getWidth() - scaled (8.5f, scale),
                      static_cast<int> (static_cast<float> (area.getHeight()) * 0.8f), Justification::bottomLeft, 1);
}

void LookAndFeelContextMenu::getIdealPopupMenuItemSize (const String& text, bool isSeparator, int standardMenuItemHeight,
                                                        int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }

    auto font = getPopupMenuFont();
    // With a standard height of 13 the limit is 10, so a 14 high font shrinks to 10 and the item
    // becomes 15 high. With a standard height of 0 or less there is no limit, and the same font
    // gives 21.
    const auto limit = static_cast<float> (standardMenuItemHeight) / 1.3f;
    if (standardMenuItemHeight > 0 && font.getHeight() > limit)
        font.setHeight (limit);

    // The standard height only limits the font; the item keeps its own height.
    idealHeight = roundToInt (1.5f * font.getHeight());
    // One item height is added on each side of the text, leaving room for the icon column on the
    // left and an arrow on the right.
    idealWidth = font.getStringWidth (text) + 2 * idealHeight;
}

void LookAndFeelContextMenu::drawPopupMenuUpDownArrow (Graphics& g, int width, int height, bool isScrollUpArrow)
{
    LookAndFeelContextMenuHelpers::drawScrollArrow (*this, g, width, height, isScrollUpArrow);
}

//==============================================================================
Rectangle<int> LookAndFeelContextMenu::getTooltipBounds (const String& tipText, Point<int>, Rectangle<int>)
{
    // Measures with the same layout that drawTooltip paints, so the line breaks agree; the colour
    // has no influence on the size. The 6 extra pixels leave a margin of about 3 on each side,
    // since the text is centred when drawn.
    const auto layout = LookAndFeelContextMenuHelpers::layoutTooltipText (tipText, Colours::black);
    return { 0, 0, static_cast<int> (layout.getWidth() + 6.0f), static_cast<int> (layout.getHeight() + 6.0f) };
}

void LookAndFeelContextMenu::drawTooltip (Graphics& g, const String& text, int width, int height)
{
    g.fillAll (findColour (TooltipWindow::backgroundColourId));
    g.setColour (findColour (TooltipWindow::outlineColourId));
    g.drawRect (0, 0, width, height, 1);

    LookAndFeelContextMenuHelpers::layoutTooltipText (text, findColour (TooltipWindow::textColourId))
        .draw (g, Rectangle<int> (width, height).toFloat());
}

//==============================================================================
void LookAndFeelContextMenu::drawButtonText (Graphics& g, TextButton& button, bool, bool)
{
    const auto font = getTextButtonFont (button);
    g.setFont (font);

    const int w = button.getWidth();
    const int h = button.getHeight();
    const int yIndent = buttonTextIndent (button);
    const int corner = std::min (w, h) / 2;
    const int fontHeight = roundToInt (0.6f * font.getHeight());
    // Side margins grow with the corner size but stop at 0.6 of the font height, and are smaller
    // on a side joined to another button. For a 100 x 24 button with a 14 high font, corner is 12
    // and fontHeight 8: a free side gets min(8, 2 + 6) = 8, a joined one min(8, 2 + 3) = 5.
    const int left = std::min (fontHeight, 2 + corner / (button.isConnectedOnLeft() ? 4 : 2));
    const int right = std::min (fontHeight, 2 + corner / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = w - left - right;
    const int textHeight = h - 2 * yIndent;

    // A translucent black copy, one pixel right and down, serves as a shadow. It must be drawn
    // first so that the real text covers it.
    g.setColour (Colour (0x55000000));
    g.drawFittedText (button.getButtonText(), left + 1, yIndent + 1, textWidth, textHeight, Justification::centred, 2);

    g.setColour (buttonTextColour (button));
    g.drawFittedText (button.getButtonText(), left, yIndent, textWidth, textHeight, Justification::centred, 2);
}

void LookAndFeelContextMenu::drawToggleButton (Graphics& g, ToggleButton& button, bool isHighlighted, bool isDown)
{
    // The opacity applies to the current fill only: the text colours set
    // below replace it, so only the (empty) tick box would see it.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    drawTickBox (g, button, 4.0f, 4.0f, 20.0f, 20.0f, button.getToggleState(), button.isEnabled(), isHighlighted, isDown);

    g.setFont (13.0f);

    const int w = button.getWidth();
    const int h = button.getHeight();

    g.setColour (Colour (0x55000000));
    // The tick box ends at x 24, so text at 26 leaves a gap of 2. The shadow is drawn one pixel
    // further right and down, and both use the same width so that their lines break alike.
    g.drawFittedText (button.getButtonText(), 27, 1, w - 28, h, Justification::centredLeft, 10);

    g.setColour (button.findColour (ToggleButton::textColourId));
    g.drawFittedText (button.getButtonText(), 26, 0, w - 28, h, Justification::centredLeft, 10);
}

void LookAndFeelContextMenu::changeToggleButtonWidthToFitText (ToggleButton& button)
{
    const int h = button.getHeight();
    const Font font (std::min (0.6f * static_cast<float> (h), 13.0f));
    // A button 24 high gets its text width plus 32: the 28 pixels that drawToggleButton keeps from
    // the text, and 4 spare.
    button.setSize (font.getStringWidth (button.getButtonText()) + std::min (h, 24) + 8, h);
}

//==============================================================================
Font LookAndFeelContextMenu::getComboBoxFont (ComboBox& box)
{
    // Follows the box height up to a ceiling of 15: a box 16 high gives 13.6, one 20 high gives 15
    // rather than 17.
    return regular (std::min (0.85f * static_cast<float> (box.getHeight()), 15.0f));
}

Label* LookAndFeelContextMenu::createComboBoxTextBox (ComboBox&)
{
    // The combo box takes ownership of the returned label and deletes it.
    return new Label (String(), String());
}

void LookAndFeelContextMenu::positionComboBoxText (ComboBox& box, Label& label)
{
    // Leaves a one pixel border free on all sides. The font is set again here because it depends
    // on the current height of the box.
    label.setBounds (1, 1, box.getWidth() - 2, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

Font LookAndFeelContextMenu::getLabelFont (Label&)
{
    return regular (14.0f);
}

//==============================================================================
namespace LookAndFeelContextMenuHelpers
{
// Wraps the text at a width of at most 200 and evens out the line lengths. Both the tooltip's size
// and its painting come from here, so a change of font or width reaches both.
TextLayout layoutTooltipText (const String& text, const Colour& colour)
{
    AttributedString attributed;
    attributed.setJustification (Justification::centred);
    attributed.append (text, regular (14.0f), colour);

    TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (attributed, 200.0f);
    return layout;
}

std::pair<Rectangle<int>, Rectangle<int>> separatorLines (Rectangle<int> area, int inset)
{
    // The clamps keep an inset wider than half the area, or a negative height, from producing a
    // rectangle of negative size.
    Rectangle<int> r (area.getX() + inset, area.getY(), std::max (area.getWidth() - 2 * inset, 0),
                      std::max (area.getHeight(), 0));

    // Just above the middle; a strip of one pixel or none does not move up.
    r.removeFromTop (std::max (0, std::min (r.getHeight() / 2 - 1, r.getHeight())));

    // For a height of 10, 4 rows are skipped, so the dark line lies at row 4 and the light one at
    // row 5. At height 1 only the dark line remains, and at 0 both are empty.
    const auto dark = r.removeFromTop (std::min (1, r.getHeight()));
    const auto light = r.removeFromTop (std::min (1, r.getHeight()));
    return { dark, light };
}

// Works from left to right and then inwards: r starts as the item without its one pixel border,
// and each part cuts its own strip off before the text gets the rest. Reordering the cuts would
// move everything that follows.
void drawMenuItem (LookAndFeel& lf, Graphics& g, const Rectangle<int>& area, bool isSeparator, bool isActive,
                   bool isHighlighted, bool isTicked, bool hasSubMenu, const String& text, const String& shortcutKeyText,
                   const Drawable* icon, const Colour* textColour, const MenuItemStyle& style)
{
    if (isSeparator)
    {
        const auto [dark, light] = separatorLines (area, style.separatorInset);
        g.setColour (style.separatorDark);
        g.fillRect (dark);
        g.setColour (style.separatorLight);
        g.fillRect (light);
        return;
    }

    // A colour passed by the caller replaces the standard one only while the item is not
    // highlighted.
    const auto colour = textColour != nullptr ? *textColour : lf.findColour (PopupMenu::textColourId);
    auto r = area.reduced (1);

    // An inactive item under the mouse still gets the bar; its text is dimmed
    // like every inactive item's.
    if (isHighlighted)
    {
        g.setColour (lf.findColour (PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        g.setColour (lf.findColour (PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (colour);
    }

    // Has to come after the colour is chosen, since setColour replaces the whole fill, opacity
    // included. The dimming carries over to the tick, arrow, text and shortcut; an icon is passed
    // its own full opacity.
    if (! isActive)
        g.setOpacity (0.3f);

    auto font = lf.getPopupMenuFont();
    const auto limit = static_cast<float> (area.getHeight()) / 1.3f;
    if (style.limitFontToItemHeight && font.getHeight() > limit)
        font.setHeight (limit);
    g.setFont (font);

    // The column is cut off even without an icon or tick, so the texts of all items of equal
    // height start at the same x. An item 22 high leaves r 20 high and gives a column 25 wide, or
    // less if the item is narrower.
    const auto iconColumn = r.removeFromLeft (std::min (r.getHeight() * 5 / 4, r.getWidth()));
    const auto iconArea = iconColumn.reduced (style.iconInset).toFloat();

    // An icon takes precedence over the tick, and a small one is centred without being enlarged.
    // The tick is skipped when the inset has used up the column, as there is nothing to scale it
    // to.
    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, RectanglePlacement::centred | RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    else if (isTicked && ! iconArea.isEmpty())
    {
        const auto tick = lf.getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea, true));
    }

    if (hasSubMenu)
    {
        // With an ascent of 10, a is 6: a strip 6 wide is cut from the right, and the triangle in
        // it is 6 high and 3.6 wide, pointing right.
        const auto a = 0.6f * lf.getPopupMenuFont().getAscent();
        const auto x = static_cast<float> (r.removeFromRight (std::min (static_cast<int> (a), r.getWidth())).getX());
        const auto cy = static_cast<float> (r.getY() + r.getHeight() / 2);

        Path arrow;
        arrow.addTriangle (x, cy - a * 0.5f, x, cy + a * 0.5f, x + 0.6f * a, cy);
        g.fillPath (arrow);
    }

    r.removeFromRight (std::min (style.textRightGap, r.getWidth()));
    g.drawFittedText (text, r, Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        // A positive style height fixes the shortcut's size. Otherwise it is three quarters of the
        // item font, after any limiting, and slightly narrowed: 14 gives 10.5.
        if (style.shortcutHeight > 0.0f)
        {
            g.setFont (regular (style.shortcutHeight));
        }
        else
        {
            auto small = font;
            small.setHeight (font.getHeight() * 0.75f);
            small.setHorizontalScale (0.95f);
            g.setFont (small);
        }

        g.drawText (shortcutKeyText, r, Justification::centredRight, true);
    }
}

void drawScrollArrow (LookAndFeel& lf, Graphics& g, int width, int height, bool isScrollUpArrow)
{
    const auto background = lf.findColour (PopupMenu::backgroundColourId);
    const auto w = static_cast<float> (width);
    const auto h = static_cast<float> (height);

    // The background is solid at mid height and fades to nothing towards the bottom edge for the
    // up arrow, or the top edge for the down arrow, so items beneath show through there.
    g.setGradientFill (ColourGradient (background, 0.0f, 0.5f * h, background.withAlpha (0.0f), 0.0f,
                                       isScrollUpArrow ? h : 0.0f, false));
    g.fillRect (1, 1, width - 2, height - 2);

    const auto hw = 0.5f * w;
    const auto aw = 0.3f * h;
    // Base and tip swap heights to turn the arrow. In a strip 20 high the up arrow has its base at
    // y 12 and its tip at 6, the down arrow the reverse; both are 12 wide.
    const auto y1 = (isScrollUpArrow ? 0.6f : 0.3f) * h;
    const auto y2 = (isScrollUpArrow ? 0.3f : 0.6f) * h;

    Path arrow;
    arrow.addTriangle (hw - aw, y1, hw + aw, y1, hw, y2);
    g.setColour (lf.findColour (PopupMenu::textColourId).withAlpha (0.5f));
    g.fillPath (arrow);
}
} // namespace LookAndFeelContextMenuHelpers
