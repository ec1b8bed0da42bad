/*
 * Paints toolbar controls for JUCE: buttons, toggle buttons, the preset box with its label and
 * menu, text fields and tooltips. Button, toggle and combo box painting starts with a three-layer
 * plate shaded from the control's button colour, and the text then goes on top of it, usually as a
 * dark copy followed by the coloured one. The subclasses reuse that plate and change what is drawn
 * on it: single icon glyphs, or an "A" and "B" pair. Most sizes are multiplied by the inherited
 * `scale` at the time of the call, so a new scale shows at the next paint or layout. The colour
 * table is filled in the constructor, and painting a combo box later writes one menu colour back
 * into it.
 */
#include "lookandfeel/LookAndFeelToolbar.h"

#include "lookandfeel/LookAndFeelContextMenu.h"
#include "lookandfeel/LookAndFeelShared.h"

#include <algorithm>

using namespace juce;
using namespace lnf_shared;

namespace
{
// A button's text with a dark shadow one pixel down and right of it.
void drawShadowedButtonText (Graphics& g, Button& button, Colour shadow, Colour colour)
{
    // Works with the font already set on the context, so callers set theirs first. The indent
    // takes 30 % of the height up to 4 pixels: a button 10 high gets 3 and a text box 4 high, one
    // 20 high gets 4 and a box 12 high.
    const int w = button.getWidth();
    const int h = button.getHeight();
    const int yIndent = buttonTextIndent (button);

    // The shadow goes down first so that the text covers it. Both boxes have the same size and
    // differ only in their origin, which keeps the offset at one pixel wherever the centring puts
    // the text.
    g.setColour (shadow);
    g.drawFittedText (button.getButtonText(), 2, yIndent + 1, w - 2, h - 2 * yIndent, Justification::centred, 2);
    g.setColour (colour);
    g.drawFittedText (button.getButtonText(), 1, yIndent, w - 2, h - 2 * yIndent, Justification::centred, 2);
}
} // namespace

LookAndFeelToolbar::LookAndFeelToolbar()
{
    // No colour id occurs in more than one of these groups, so their order has no effect as they
    // stand. A row added here for an id that a later group also lists would lose to that group.
    StandardColourTable::apply (*this, joinRows ({
                                           {
                                               { TextButton::buttonColourId, 0xff666666 },
                                               { TextButton::buttonOnColourId, 0xffffffff },
                                               { TextButton::textColourOnId, 0xffffffff },
                                               { TextButton::textColourOffId, 0xffffffff },
                                               { ToggleButton::textColourId, 0xffffffff },
                                               { TextEditor::focusedOutlineColourId, 0xff666666 },
                                               { Label::textColourId, 0xffffffff },
                                               { PopupMenu::backgroundColourId, 0xff323232 },
                                               { Slider::thumbColourId, 0xff666666 },
                                               { Toolbar::separatorColourId, 0x20000000 },
                                           },
                                           darkMenuRows(),
                                           blackSelectionGreyOutlineRows(),
                                           commonRows (0xff000000),
                                       }));
}

LookAndFeelToolbar::~LookAndFeelToolbar() = default;

Font LookAndFeelToolbar::getTextButtonFont (TextButton&)
{
    return regular (14.0f);
}

Typeface::Ptr LookAndFeelToolbar::getTypefaceForFont (const Font&)
{
    // The requested name and style are ignored: a font that is resolved through this look gets the
    // regular typeface, even when it asks for bold.
    return FontManager::getInstance()->getRegularTypeFace (false);
}

//==============================================================================
std::array<Colour, 6> LookAndFeelToolbar::plateColours (Colour c, bool isDown, bool isEnabled)
{
    // The order is a contract with drawAwesomeButtonBackground, which reads entries 2i and 2i + 1
    // as the top and bottom colour of layer i. Entry 2, the top of the middle layer, is c itself
    // and the brightest of the six. With c at brightness 0.4 it stays 0.4, drops to 0.28 when
    // down, and to 0.14 when down and disabled.
    std::array<Colour, 6> colours { c.withMultipliedBrightness (0.52f), c.withMultipliedBrightness (0.34f), c,
                                    c.withMultipliedBrightness (0.70f), c.withMultipliedBrightness (0.64f),
                                    c.withMultipliedBrightness (0.36f) };

    if (isDown)
        for (auto& colour : colours)
            colour = colour.withMultipliedBrightness (0.7f);

    if (! isEnabled)
    {
        // The outer start is faded instead of darkened, which is why the loop begins at 1. The top
        // of the outer layer then lets the background through, while its lower end keeps its
        // alpha.
        colours[0] = colours[0].withMultipliedAlpha (0.5f);
        for (size_t i = 1; i < colours.size(); ++i)
            colours[i] = colours[i].withMultipliedBrightness (0.5f);
    }

    return colours;
}

std::array<Rectangle<float>, 3> LookAndFeelToolbar::plateLayers (float x, float y, float w, float h)
{
    // Widths and heights never go below zero, however small the plate.
    auto layer = [] (float lx, float ly, float lw, float lh) {
        // Without the clamp a plate 3 wide would give the middle and inner layers a width of -1.
        return Rectangle<float> (lx, ly, std::max (lw, 0.0f), std::max (lh, 0.0f));
    };
    // For a plate of 100 by 30 at the origin, the outer layer ends at 99 across and 30 down, the
    // middle one at 97 and 29, the inner one at 98 and 29. The inner layer therefore leaves one
    // pixel of the outer one visible at the right and the bottom, and one pixel of the middle one
    // at the left and the top.
    return { layer (x + 1.0f, y + 1.0f, w - 2.0f, h - 1.0f), layer (x + 1.0f, y + 1.0f, w - 4.0f, h - 2.0f),
             layer (x + 2.0f, y + 2.0f, w - 4.0f, h - 3.0f) };
}

void LookAndFeelToolbar::drawAwesomeButtonBackground (Graphics& g, float x, float y, float w, float h, bool, bool isDown,
                                                      bool isEnabled, Colour c)
{
    // The outer layer shows as a dark edge at the right and the bottom, the
    // middle one as a bright edge at the top and the left, the inner one is
    // the face. The gradients run in the plate's own coordinates from the top.
    const auto colours = plateColours (c, isDown, isEnabled);
    // The gradient ends use h but not y; the calls in this file pass x and y as 0, where both
    // coordinate systems coincide. For h = 30 the three gradients run from 1 to 29, 1 to 27 and 2
    // to 27, and beyond those ends the end colours continue.
    const auto layers = plateLayers (x, y, w, h);
    const float ends[3][2] = { { 1.0f, h - 1.0f }, { 1.0f, h - 3.0f }, { 2.0f, h - 3.0f } };
    const float corner = 3.0f * scale;

    // The layers must be painted from the outer to the inner one, because each covers all but a
    // thin edge of what lies below it.
    for (size_t i = 0; i < layers.size(); ++i)
    {
        g.setGradientFill (ColourGradient (colours[2 * i], 0.0f, ends[i][0], colours[2 * i + 1], 0.0f, ends[i][1], false));
        g.fillRoundedRectangle (layers[i], corner);
    }
}

//==============================================================================
void LookAndFeelToolbar::drawButtonBackground (Graphics& g, Button& button, const Colour&, bool isHighlighted, bool isDown)
{
    // The colour JUCE passes in is ignored in favour of the button's buttonColourId, so
    // buttonOnColourId does not affect this plate. A toggled-on text button shows its state only
    // through the text colour chosen in buttonTextColour.
    drawAwesomeButtonBackground (g, 0.0f, 0.0f, static_cast<float> (button.getWidth()),
                                 static_cast<float> (button.getHeight()), isHighlighted, isDown, button.isEnabled(),
                                 button.findColour (TextButton::buttonColourId));
}

void LookAndFeelToolbar::drawButtonText (Graphics& g, TextButton& button, bool, bool)
{
    // The height is set here whatever getTextButtonFont returns, so an override of that method can
    // change the typeface but not the size.
    g.setFont (getTextButtonFont (button).withHeight (14.0f * scale));
    drawShadowedButtonText (g, button, Colour (0x55000000), buttonTextColour (button));
}

void LookAndFeelToolbar::drawToggleButton (Graphics& g, ToggleButton& button, bool isHighlighted, bool isDown)
{
    // The opacity applies to the current fill only, which the plate's
    // gradients and the text colours replace.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    // A toggled-on button stays pressed.
    drawAwesomeButtonBackground (g, 0.0f, 0.0f, static_cast<float> (button.getWidth()),
                                 static_cast<float> (button.getHeight()), isHighlighted,
                                 isDown || button.getToggleState(), button.isEnabled(),
                                 button.findColour (TextButton::buttonColourId));

    // Only the height is set; the typeface is the one the context already carries.
    g.setFont (g.getCurrentFont().withHeight (14.0f * scale));
    drawShadowedButtonText (g, button, Colour (0x55000000), buttonTextColour (button));
}

void LookAndFeelToolbar::changeToggleButtonWidthToFitText (ToggleButton& button)
{
    // The font is 60 % of the height, at most 13, and the room beside the text is the height, at
    // most 24, plus 8. A button 20 high measures at 12 and adds 28 pixels; one 30 high measures at
    // 13 and adds 32. The height itself is kept.
    const int h = button.getHeight();
    const Font font (std::min (0.6f * static_cast<float> (h), 13.0f));
    button.setSize (font.getStringWidth (button.getButtonText()) + std::min (h, 24) + 8, h);
}

//==============================================================================
void LookAndFeelToolbar::fillTextEditorBackground (Graphics& g, int width, int height, TextEditor& editor)
{
    g.setColour (editor.findColour (TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height), 2.0f);
}

void LookAndFeelToolbar::drawTextEditorOutline (Graphics& g, int width, int height, TextEditor& editor)
{
    // A disabled field gets neither an outline nor a bevel.
    if (! editor.isEnabled())
        return;

    // Passing true also counts focus held by a child of the editor. A focused but read-only field
    // takes the other branch and looks like an unfocused one.
    if (editor.hasKeyboardFocus (true) && ! editor.isReadOnly())
    {
        g.setColour (editor.findColour (TextEditor::focusedOutlineColourId));
        g.drawRect (0, 0, width, height, 2);
        g.setOpacity (1.0f);
        const auto shadow = editor.findColour (TextEditor::shadowColourId).withMultipliedAlpha (0.75f);
        // The extra 2 in the height moves the bevel's bottom edge down, so that its two outermost
        // lines fall below the field and the shadow is weaker there than at the top.
        LookAndFeel_V2::drawBevel (g, 0, 0, width, height + 2, 4, shadow, shadow, true, true);
    }
    else
    {
        g.setColour (editor.findColour (TextEditor::outlineColourId));
        g.drawRect (0, 0, width, height, 1);
        g.setOpacity (1.0f);
        const auto shadow = editor.findColour (TextEditor::shadowColourId);
        LookAndFeel_V2::drawBevel (g, 0, 0, width, height + 2, 3, shadow, shadow, true, true);
    }
}

//==============================================================================
Font LookAndFeelToolbar::getPopupMenuFont()
{
    return regular (14.0f * scale);
}

void LookAndFeelToolbar::drawPopupMenuBackground (Graphics& g, int width, int height)
{
    const auto w = static_cast<float> (width);
    const auto h = static_cast<float> (height);

    // This reads the look's own colour, since no component is passed in. That is why drawComboBox
    // has to copy a box's menu colour into the look before its list opens.
    g.fillAll (findColour (PopupMenu::backgroundColourId));

    g.setColour (Colours::black.withAlpha (0.2f));
    g.drawRect (0.0f, 0.0f, w, h, 1.0f);

    // The light lines lie over the dark frame at the top and the left, giving a raised edge. The
    // left one starts at 1 because both are translucent and would add up in the corner.
    g.setColour (Colours::white.withAlpha (0.2f));
    g.drawLine (0.0f, 0.0f, w, 0.0f, 1.0f);
    g.drawLine (0.0f, 1.0f, 0.0f, h - 1.0f, 1.0f);
}

void LookAndFeelToolbar::drawPopupMenuItem (Graphics& g, const Rectangle<int>& area, bool isSeparator, bool isActive,
                                            bool isHighlighted, bool isTicked, bool hasSubMenu, const String& text,
                                            const String& shortcutKeyText, const Drawable* icon, const Colour* textColour)
{
    // The shared helper does the drawing; this method supplies only measures and colours. The
    // insets are cut to whole pixels after scaling: 15, 4 and 3 at scale 1, and 31, 9 and 7 at
    // scale 2.
    LookAndFeelContextMenuHelpers::MenuItemStyle style;
    style.separatorInset = scaled (15.5f, scale);
    style.separatorDark = Colour (0x33000000);
    style.separatorLight = Colour (0x22ffffff);
    style.limitFontToItemHeight = false;
    style.iconInset = scaled (4.5f, scale);
    style.textRightGap = scaled (3.5f, scale);
    style.shortcutHeight = 11.0f * scale;
    LookAndFeelContextMenuHelpers::drawMenuItem (*this, g, area, isSeparator, isActive, isHighlighted, isTicked,
                                                 hasSubMenu, text, shortcutKeyText, icon, textColour, style);
}

void LookAndFeelToolbar::drawPopupMenuSectionHeader (Graphics& g, const Rectangle<int>& area, const String& name)
{
    g.setFont (bold (14.0f * scale));
    g.setColour (Colour (0xffdddddd));
    // The text sits at the bottom of the upper three quarters of the area, so a header 20 high has
    // its text box end at 15 and keeps 5 pixels free below. At scale 1 the margins are 4 pixels on
    // both sides.
    g.drawFittedText (name, area.getX() + scaled (4.0f, scale), area.getY(), area.getWidth() - scaled (8.0f, scale),
                      static_cast<int> (static_cast<float> (area.getHeight()) * 0.75f), Justification::bottomLeft, 1);
}

void LookAndFeelToolbar::drawPopupMenuUpDownArrow (Graphics& g, int width, int height, bool isScrollUpArrow)
{
    LookAndFeelContextMenuHelpers::drawScrollArrow (*this, g, width, height, isScrollUpArrow);
}

void LookAndFeelToolbar::getIdealPopupMenuItemSize (const String& text, bool isSeparator, int standardMenuItemHeight,
                                                    int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        // A separator takes half the standard height, for example 11 for 22, or 10 when the menu
        // gives no positive height.
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }

    // Preset names keep their size whatever item height the menu asks for.
    const auto font = regular (14.0f * scale);
    // The height must be set first, because the width adds it once for each side of the text. A
    // font height of 14 gives an item 21 high and 42 pixels wider than its text.
    idealHeight = roundToInt (1.5f * font.getHeight());
    idealWidth = font.getStringWidth (text) + 2 * idealHeight;
}

//==============================================================================
void LookAndFeelToolbar::drawComboBox (Graphics& g, int width, int height, bool, int, int, int, int, ComboBox& box)
{
    // The plate uses the button colour, not the combo box background, and is never drawn pressed.
    // No arrow is painted either. The menu colour written below stays in the look after painting,
    // so it also reaches other menus drawn with this look, until another box replaces it.
    drawAwesomeButtonBackground (g, 0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height), false, false,
                                 box.isEnabled(), box.findColour (TextButton::buttonColourId));

    // A menu background set on the box becomes the background of its list.
    setColour (PopupMenu::backgroundColourId, box.findColour (PopupMenu::backgroundColourId));
}

Font LookAndFeelToolbar::getComboBoxFont (ComboBox&)
{
    return regular (14.0f * scale);
}

Label* LookAndFeelToolbar::createComboBoxTextBox (ComboBox&)
{
    // The combo box takes ownership of the returned label.
    return new Label (String(), String());
}

void LookAndFeelToolbar::positionComboBoxText (ComboBox& box, Label& label)
{
    // At scale 1 a box 100 wide gets a label from 8 to 92, with one pixel free above and below.
    // The margins are nearly equal because no arrow needs room at the right.
    label.setBounds (scaled (8.5f, scale), 1, box.getWidth() - scaled (16.5f, scale), box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

// The base options ask for the selected item to be visible. Id 0, which no combo box item may
// have, cancels that request and leaves the other options as they are.
PopupMenu::Options LookAndFeelToolbar::getOptionsForComboBoxPopupMenu (ComboBox& box, Label& label)
{
    // The list opens at its top, not scrolled to the current preset.
    return LookAndFeel_V2::getOptionsForComboBoxPopupMenu (box, label).withItemThatMustBeVisible (0);
}

void LookAndFeelToolbar::drawLabel (Graphics& g, Label& label)
{
    // The background is filled before both early returns, so a label that skips its text still
    // gets it. While a label is being edited, its editor shows the text, and drawing it here too
    // would double it.
    g.fillAll (label.findColour (Label::backgroundColourId));
    if (isInvisibleTextLabel (label))
        return;

    if (label.isBeingEdited())
        return;

    const auto alpha = enabledAlpha (label);
    const auto font = getLabelFont (label);
    // As many whole lines as fit, but at least one: with a font height of 14, a label 30 high
    // allows 2 lines, and one 10 high still gets 1 instead of 0.
    const int lines = std::max (1, static_cast<int> (static_cast<float> (label.getHeight()) / font.getHeight()));

    g.setFont (font);
    // The dark colour has to come first in the list. Both passes use the same rectangle, so the
    // dark copy lies directly under the text instead of beside it.
    for (const auto colour : { Colour (0x55000000), label.findColour (Label::textColourId) })
    {
        g.setColour (colour.withMultipliedAlpha (alpha));
        g.drawFittedText (label.getText(), 0, 0, label.getWidth(), label.getHeight(), label.getJustificationType(),
                          lines, label.getMinimumHorizontalScale());
    }
}

Font LookAndFeelToolbar::getLabelFont (Label&)
{
    return regular (14.0f * scale);
}

//==============================================================================
TextLayout LookAndFeelToolbar::layoutTooltipText (const String& text, const Colour& colour) const
{
    // Measuring and painting both go through this layout, so the lines drawn are those the tooltip
    // was sized for. A change to the font or the width limit made in only one of them would break
    // that match.
    AttributedString attributed;
    attributed.setJustification (Justification::centred);
    attributed.append (text, regular (13.0f * scale), colour);

    TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (attributed, static_cast<float> (scaled (360.5f, scale)));
    return layout;
}

Rectangle<int> LookAndFeelToolbar::getTooltipBounds (const String& tipText, Point<int> screenPos, Rectangle<int>)
{
    // Below and right of the mouse; the parent area neither moves nor clips it.
    const auto layout = layoutTooltipText (tipText, Colours::black);
    // The colour does not influence the size, so any will do for measuring. At scale 1, a layout
    // of 120.7 by 15.2 with the mouse at (200, 100) gives a tooltip at (210, 110) of 136 by 23.
    // The centred text then has about 8 pixels at each side and 4 above and below.
    const int d = scaled (10.5f, scale);
    return { screenPos.x + d, screenPos.y + d, static_cast<int> (layout.getWidth()) + scaled (16.5f, scale),
             static_cast<int> (layout.getHeight()) + scaled (8.5f, scale) };
}

void LookAndFeelToolbar::drawTooltip (Graphics& g, const String& text, int width, int height)
{
    g.fillAll (findColour (TooltipWindow::backgroundColourId));
    g.setColour (findColour (TooltipWindow::outlineColourId));
    g.drawRect (0, 0, width, height, 1);

    layoutTooltipText (text, findColour (TooltipWindow::textColourId)).draw (g, Rectangle<int> (width, height).toFloat());
}

//==============================================================================
float LookAndFeelToolbarSymbol::toggleGlyphHeight (const String& text, float s)
{
    // The step carets (0xf0d8 up, 0xf0d7 down) sit side by side, so both take
    // the arrows' smaller size.
    if (text.length() == 1)
    {
        // Only a text of exactly one character is compared; an empty or longer one takes the
        // larger size. At scale 1.5 the sizes are 15 and 18.6.
        switch (static_cast<int> (text[0]))
        {
            case FontAwesomeIcons::arrowLeft:
            case FontAwesomeIcons::arrowRight:
            case FontAwesomeIcons::arrowUp:
            case FontAwesomeIcons::arrowDown:
            case FontAwesomeIcons::caretUp:
            case FontAwesomeIcons::caretDown:
                return 10.0f * s;
            default:
                break;
        }
    }
    return 12.4f * s;
}

void LookAndFeelToolbarSymbol::drawButtonText (Graphics& g, TextButton& button, bool isHighlighted, bool isDown)
{
    const int w = button.getWidth();
    const int h = button.getHeight();
    // The glyph is half as high as the button, up to a limit that grows with the scale: at scale
    // 1, a button 24 high gets 12 and one 50 high gets 18 instead of 25.
    g.setFont (Font (FontAwesomeIcons::getTypeface()).withHeight (std::min (0.5f * static_cast<float> (h), 18.0f * scale)));

    // Truncation makes the small offsets vanish at low scales. At scale 1 the inset is 1 and a
    // pressed glyph does not move; at scale 2 the inset is 3 and a press moves it down by 1.
    const int inset = scaled (1.5f, scale);
    const int boxW = w - scaled (2.5f, scale);
    const int boxH = h - scaled (0.5f, scale);
    const int dy = isDown ? scaled (0.5f, scale) : 0;

    // withAlpha replaces the alpha of the button's colours instead of multiplying it, so
    // translucency set on them is lost. Being disabled does not dim the glyph here, unlike text
    // coloured through buttonTextColour.
    const auto on = button.findColour (TextButton::textColourOnId).withAlpha (1.0f);
    const auto off = button.findColour (TextButton::textColourOffId).withAlpha (0.65f);

    // Pressed, toggled on or under the mouse, the glyph lights up in the on
    // colour and (unless disabled under the mouse) loses its shadow.
    bool shadow = true;
    Colour colour = off;
    if (isDown || button.getToggleState())
    {
        shadow = false;
        colour = on;
    }
    else if (isHighlighted)
    {
        shadow = ! button.isEnabled();
        colour = on;
    }

    // The shadow ignores dy, which does no harm because a pressed glyph has none.
    if (shadow)
    {
        g.setColour (Colours::black.withAlpha (0.15f));
        g.drawFittedText (button.getButtonText(), inset + 1, inset + 1, boxW, boxH, Justification::centred, 2);
    }

    g.setColour (colour);
    g.drawFittedText (button.getButtonText(), inset, inset + dy, boxW, boxH, Justification::centred, 2);
}

void LookAndFeelToolbarSymbol::drawToggleButton (Graphics& g, ToggleButton& button, bool isHighlighted, bool isDown)
{
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    // Only a mouse press presses the plate; the toggle state shows in the
    // glyph colour alone.
    drawAwesomeButtonBackground (g, 0.0f, 0.0f, static_cast<float> (button.getWidth()),
                                 static_cast<float> (button.getHeight()), isHighlighted, isDown, button.isEnabled(),
                                 button.findColour (TextButton::buttonColourId));

    // The icon typeface must be set before the shared text drawing, which uses the context's font.
    // The shadow is denser than under ordinary button text, with an alpha of 0x99 instead of 0x55.
    g.setFont (Font (FontAwesomeIcons::getTypeface()).withHeight (toggleGlyphHeight (button.getButtonText(), scale)));
    drawShadowedButtonText (g, button, Colour (0x99000000), buttonTextColour (button));
}

//==============================================================================
namespace
{
// The state switch: "A" left and "B" right of the middle, the active one
// bright, the other at half alpha; always white whatever the button colours.
void drawStateSwitch (LookAndFeelToolbar& lf, Graphics& g, ToggleButton& button, bool isHighlighted, bool isDown,
                      bool aIsActive)
{
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    // The toggle state is not read here: aIsActive, fixed by the look in use, decides which letter
    // is bright.
    const int w = button.getWidth();
    const int h = button.getHeight();
    lf.drawAwesomeButtonBackground (g, 0.0f, 0.0f, static_cast<float> (w), static_cast<float> (h), isHighlighted,
                                    isDown, button.isEnabled(), button.findColour (TextButton::buttonColourId));

    g.setFont (g.getCurrentFont().withHeight (14.0f * lf.scale));

    // An enabled switch shows its letters at alpha 1 and 0.5, a disabled one at 0.5 and 0.25.
    const auto e = enabledAlpha (button);
    const auto bright = Colours::white.withMultipliedAlpha (e);
    const auto dim = Colours::white.withAlpha (0.5f).withMultipliedAlpha (e);
    const int d = scaled (5.5f, lf.scale);
    const int yIndent = buttonTextIndent (button);

    // Each letter is centred in a box as wide as the whole button and then shifted by its offset,
    // so the pair stays symmetrical at any width. At scale 1 the centres are 10 pixels apart.
    auto letter = [&] (const char* text, int offset, Colour colour) {
        g.setColour (Colour (0x55000000));
        g.drawFittedText (text, 2 + offset, yIndent + 1, w - 2, h - 2 * yIndent, Justification::centred, 2);
        g.setColour (colour);
        g.drawFittedText (text, 1 + offset, yIndent, w - 2, h - 2 * yIndent, Justification::centred, 2);
    };

    letter ("A", -d, aIsActive ? bright : dim);
    letter ("B", d, aIsActive ? dim : bright);
}
} // namespace

void LookAndFeelToolbarAB::drawToggleButton (Graphics& g, ToggleButton& button, bool isHighlighted, bool isDown)
{
    drawStateSwitch (*this, g, button, isHighlighted, isDown, true);
}

void LookAndFeelToolbarBA::drawToggleButton (Graphics& g, ToggleButton& button, bool isHighlighted, bool isDown)
{
    // The letters keep the same places as in the other look, so changing a button from one look to
    // the other moves only the brightness.
    drawStateSwitch (*this, g, button, isHighlighted, isDown, false);
}
