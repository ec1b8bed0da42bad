/*
 * Draws JUCE's buttons, tick boxes, popup menus, labels, tabs and sliders in one common style.
 * Most sizes follow the scale through effectiveScale. Sliders are painted by a shared asset: the
 * draw method turns the slider's state into bounds, an opacity or an angle, hands these to the
 * asset and then lets it paint. The setters for the asset, the rotary angles and the padding just
 * store values that the next draw reads, so they cause no repaint themselves. The placement
 * arithmetic is kept apart in KV_LookAndFeelMath and needs no graphics context.
 */
#include "gui/KV_LookAndFeel.h"

#include "gui/KV_Colours.h"
#include "lookandfeel/FontManager.h"
#include "lookandfeel/ScalableLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

//==============================================================================
namespace KV_LookAndFeelMath
{
// From -140 to 140 degrees, a position of 0.75 gives -140 + 280 * 0.75 = 70. An end below the
// start simply turns the other way.
float rotaryAngle (float startDegrees, float endDegrees, float sliderPos) noexcept
{
    return startDegrees + (endDegrees - startDegrees) * sliderPos;
}

// The paddings are fractions of the full size: w = 200 with left 0.1 and right 0.2 gives x = 20
// and a width of 200 - 20 - 40 = 140. Paddings that add up to more than 1 give a size of 0, not a
// negative one.
juce::Rectangle<float> paddedArea (float w, float h, float left, float right, float top, float bottom) noexcept
{
    const float x0 = left * w;
    const float y0 = top * h;
    const float aw = std::max (0.0f, std::max (0.0f, w - x0) - right * w);
    const float ah = std::max (0.0f, std::max (0.0f, h - y0) - bottom * h);
    return { x0, y0, aw, ah };
}

float linearPosition (double value, double minimum, double maximum) noexcept
{
    const double range = maximum - minimum;
    // A slider whose range has collapsed has no position to show; dividing by
    // it would place the asset at infinity or make it vanish as NaN.
    if (! (std::isfinite (range) && range != 0.0 && std::isfinite (value)))
        return 0.0f;
    // A value of 5 in the range -10 to 10 gives 0.75. The result is not clamped, so a value
    // outside the range gives a position outside 0..1.
    return static_cast<float> ((value - minimum) / range);
}

LinearPlacement linearPlacement (int direction, juce::Rectangle<float> area, float assetWidth, float p) noexcept
{
    const float x0 = area.getX(), y0 = area.getY(), aw = area.getWidth(), ah = area.getHeight();
    // The starting point for every direction: the whole area and no opacity. Moves and growths
    // leave alpha empty, which tells the caller not to touch the asset's opacity; fades keep the
    // whole area; an unknown direction changes neither.
    LinearPlacement result { area, std::nullopt };

    switch (direction)
    {
        case KV_LookAndFeel::moveRight:
            // The travel is the area's width less the asset's, so the asset stays inside: in an
            // area 100 wide, an asset of 20 at p = 0.5 starts 40 from the left.
            result.bounds = { x0 + (aw - assetWidth) * p, y0, assetWidth, ah };
            break;
        case KV_LookAndFeel::moveLeft:
            // The same travel run backwards: p = 0 puts the asset at the right end and p = 1 at
            // the left.
            result.bounds = { x0 + (aw - assetWidth) * (1.0f - p), y0, assetWidth, ah };
            break;
        case KV_LookAndFeel::growDown:
            // The top edge stays put and the height becomes p times the area's: 80 high at p =
            // 0.25 leaves 80 - 60 = 20.
            result.bounds = { x0, y0, aw, std::max (0.0f, ah - (1.0f - p) * ah) };
            break;
        case KV_LookAndFeel::growUp:
        {
            // Here the bottom edge stays put, so the top has to move as well: 80 high at p = 0.25
            // starts 60 down and is 20 high.
            const float y = y0 + (1.0f - p) * ah;
            result.bounds = { x0, y, aw, std::max (0.0f, y0 + ah - y) };
            break;
        }
        case KV_LookAndFeel::growRight:
            result.bounds = { x0, y0, std::max (0.0f, aw - (1.0f - p) * aw), ah };
            break;
        case KV_LookAndFeel::growLeft:
        {
            // The mirror image of growRight: the right edge is fixed and x moves left as p rises.
            const float x = x0 + (1.0f - p) * aw;
            result.bounds = { x, y0, std::max (0.0f, x0 + aw - x), ah };
            break;
        }
        case KV_LookAndFeel::growFromCentreX:
        {
            // d is what is cut from each side. With a width of 100 and p = 0.4 it is 30: x moves
            // in by 30, which leaves 70, and taking off another 30 on the right leaves 40 in the
            // middle.
            const auto d = static_cast<float> (0.5 * (1.0 - (double) p) * (double) aw);
            const float x = x0 + d;
            result.bounds = { x, y0, std::max (0.0f, std::max (0.0f, x0 + aw - x) - d), ah };
            break;
        }
        case KV_LookAndFeel::growFromCentreY:
        {
            // The same cut as for growFromCentreX, taken from the top and the bottom.
            const auto d = static_cast<float> (0.5 * (1.0 - (double) p) * (double) ah);
            const float y = y0 + d;
            result.bounds = { x0, y, aw, std::max (0.0f, std::max (0.0f, y0 + ah - y) - d) };
            break;
        }
        case KV_LookAndFeel::fadeIn:
            result.alpha = p;
            break;
        case KV_LookAndFeel::fadeOut:
            result.alpha = 1.0f - p;
            break;
        case KV_LookAndFeel::fadeInFirstHalf:
            // Reaches full opacity halfway: p = 0.25 gives 0.5, and everything from 0.5 up gives
            // 1.
            result.alpha = p < 0.5f ? 2.0f * p : 1.0f;
            break;
        case KV_LookAndFeel::fadeOutSecondHalf:
            // Stays opaque up to the middle and then falls to 0 at the end: p = 0.75 gives 0.5.
            result.alpha = p < 0.5f ? 1.0f : 2.0f * (1.0f - p);
            break;
        default:
            break;
    }
    return result;
}
} // namespace KV_LookAndFeelMath

//==============================================================================
namespace
{
// All 98 ids of the standard table, each with this look's own colour.
const std::vector<std::pair<int, std::uint32_t>>& colourRows()
{
    // Built on the first call and shared by reference afterwards. Each row pairs a JUCE colour id
    // with an ARGB value whose top byte is the opacity, so a colour that begins with 0x00 is
    // invisible.
    static const std::vector<std::pair<int, std::uint32_t>> rows = {
        // TextButton: button, button on, text on, text off
        { 0x1000100, 0xffffffff }, { 0x1000101, 0xffffffff }, { 0x1000103, 0xffffffff }, { 0x1000102, 0xffffffff },
        // ToggleButton text
        { 0x1006501, 0xffffffff },
        // TextEditor: background, text, highlight, highlighted text, outline, focused outline, shadow
        { 0x1000200, 0xffe0e0e0 }, { 0x1000201, 0xff000000 }, { 0x1000202, 0xffaaaaaa }, { 0x1000203, 0xff000000 },
        { 0x1000205, 0x00000000 }, { 0x1000206, 0x00000000 }, { 0x1000207, 0x38000000 },
        // CaretComponent caret
        { 0x1000204, 0xff000000 },
        // Label: background, text, outline, text when editing
        { 0x1000280, 0x00000000 }, { 0x1000281, 0xffd9d8d9 }, { 0x1000282, 0xff111111 }, { 0x1000284, 0xff000000 },
        // ScrollBar: background, thumb
        { 0x1000300, 0x00000000 }, { 0x1000400, 0xffffffff },
        // TreeView: lines, background, drag-and-drop indicator
        { 0x1000501, 0x4c000000 }, { 0x1000500, 0x00000000 }, { 0x1000502, 0x80ff0000 },
        // PopupMenu: background, text, header text, highlighted text, highlighted background
        { 0x1000700, 0xff151515 }, { 0x1000600, 0xffffffff }, { 0x1000601, 0x66ffffff }, { 0x1000800, 0xffffffff },
        { 0x1000900, 0xff323232 },
        // ComboBox: button, outline, text, background, arrow
        { 0x1000d00, 0xffbbbbff }, { 0x1000c00, 0xb2808080 }, { 0x1000a00, 0xffffffff }, { 0x1000b00, 0xff000000 },
        { 0x1000e00, 0x99000000 },
        // TextPropertyComponent: background, text, outline
        { 0x100e401, 0xffffffff }, { 0x100e402, 0xff000000 }, { 0x100e403, 0xb2808080 },
        // ListBox: background, outline, text
        { 0x1002800, 0xffffffff }, { 0x1002810, 0xb2808080 }, { 0x1002820, 0xff000000 },
        // Slider: background, thumb, track, rotary fill, rotary outline, text-box text, background, highlight, outline
        { 0x1001200, 0x00000000 }, { 0x1001300, 0xffffffff }, { 0x1001310, 0x7fffffff }, { 0x1001311, 0x7f0000ff },
        { 0x1001312, 0x66000000 }, { 0x1001400, 0xff000000 }, { 0x1001500, 0xffffffff }, { 0x1001600, 0xffaaaaaa },
        { 0x1001700, 0xb2808080 },
        // ResizableWindow background
        { 0x1005700, 0xff777777 },
        // AlertWindow: background, text, outline
        { 0x1001800, 0xffededed }, { 0x1001810, 0xff000000 }, { 0x1001820, 0xff666666 },
        // ProgressBar: background, foreground
        { 0x1001900, 0xffeeeeee }, { 0x1001a00, 0xffaaaaee },
        // TooltipWindow: background, text, outline
        { 0x1001b00, 0xffffffff }, { 0x1001c00, 0xff000000 }, { 0x1001c10, 0x4c000000 },
        // TabbedComponent: background, outline
        { 0x1005800, 0x00000000 }, { 0x1005801, 0xff777777 },
        // TabbedButtonBar: tab outline, front outline
        { 0x1005812, 0x80000000 }, { 0x1005814, 0x90000000 },
        // Toolbar: background, separator, mouse-over, mouse-down, label text, editing-mode outline
        { 0x1003200, 0xfff6f8f9 }, { 0x1003210, 0x4c000000 }, { 0x1003220, 0x4c0000ff }, { 0x1003230, 0x800000ff },
        { 0x1003240, 0xff000000 }, { 0x1003250, 0xffff0000 },
        // DrawableButton: text, text on, background, background on
        { 0x1004010, 0xff000000 }, { 0x1004013, 0xff000000 }, { 0x1004011, 0x00000000 }, { 0x1004012, 0xaabbbbff },
        // HyperlinkButton text
        { 0x1001f00, 0xcc1111ee },
        // GroupComponent: outline, text
        { 0x1005400, 0x66000000 }, { 0x1005410, 0xff000000 },
        // BubbleComponent: background, outline
        { 0x1000af0, 0xeeeeeebb }, { 0x1000af1, 0x77000000 },
        // DirectoryContentsDisplayComponent: highlight, text
        { 0x1000540, 0xffaaaaaa }, { 0x1000541, 0xff000000 },
        // LassoComponent: fill, outline
        { 0x1000440, 0x66dddddd }, { 0x1000441, 0x99111111 },
        // MidiKeyboardComponent: white note, black note, key separator, mouse-over overlay, key-down overlay,
        // label text, up/down button background, up/down button arrow
        { 0x1005000, 0xffffffff }, { 0x1005001, 0xff000000 }, { 0x1005002, 0x66000000 }, { 0x1005003, 0x80ffff00 },
        { 0x1005004, 0xffb6b600 }, { 0x1005005, 0xff000000 }, { 0x1005006, 0xffd3d3d3 }, { 0x1005007, 0xff000000 },
        // CodeEditorComponent: background, highlight, default text, line-number background, line-number text
        { 0x1004500, 0xffffffff }, { 0x1004502, 0xffaaaaaa }, { 0x1004503, 0xff000000 }, { 0x1004504, 0x44999999 },
        { 0x1004505, 0x44000000 },
        // ColourSelector: background, label text
        { 0x1007000, 0xffe5e5e5 }, { 0x1007001, 0xffffffff },
        // KeyMappingEditorComponent: background, text
        { 0x100ad00, 0x00000000 }, { 0x100ad01, 0xff000000 },
        // FileSearchPathListComponent background
        { 0x1004100, 0xffffffff },
        // FileChooserDialogBox title text
        { 0x1000850, 0xff000000 },
    };
    return rows;
}

juce::Font semiBold (float height) { return FontManager::getSemiBoldFont (height, false); }
juce::Font regular (float height) { return FontManager::getRegularFont (height, false); }

constexpr juce::juce_wchar infinitySign = 0x221e;
} // namespace

//==============================================================================
KV_LookAndFeel::KV_LookAndFeel()
    : backgroundColour (KV::BG),
      labelColour (KV::YELLOW),
      backgroundBrightColour (KV::BG.brighter (0.25f))
{
    // The draw methods below look up several of these ids with findColour, so the table has to be
    // in place before anything is painted with this look.
    StandardColourTable::apply (*this, colourRows());
}

KV_LookAndFeel::~KV_LookAndFeel() = default;

void KV_LookAndFeel::setScale (float s)
{
    KV_Rescale::setScale (s);
    // The asset keeps a scale of its own, which drawRotarySlider reads, so it has to follow every
    // change made here.
    if (asset != nullptr)
        asset->setScale (s);
}

void KV_LookAndFeel::setAsset (std::shared_ptr<KV_Asset> newAsset, int)
{
    // Ownership is shared with the caller. The scale is not passed on here, only in setScale. A
    // null asset is allowed: both slider methods then draw nothing.
    asset = std::move (newAsset);
}

void KV_LookAndFeel::setRotaryParameters (float startAngle, float endAngle, bool)
{
    // Both angles are in degrees, as rotaryAngle takes them. The third argument is ignored.
    rotaryStartAngle = startAngle;
    rotaryEndAngle = endAngle;
}

void KV_LookAndFeel::setPadding (float left, float right, float top, float bottom)
{
    // Fractions of the slider's width (left, right) and height (top, bottom), not pixels. Only
    // linear sliders use them.
    paddingLeft = left;
    paddingRight = right;
    paddingTop = top;
    paddingBottom = bottom;
}

//==============================================================================
juce::Typeface::Ptr KV_LookAndFeel::getTypefaceForFont (const juce::Font&)
{
    // The requested name and style are ignored: every request gets the same regular typeface.
    return FontManager::getInstance()->getRegularTypeFace (false);
}

void KV_LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& colour,
                                           bool highlighted, bool down)
{
    const auto w = static_cast<float> (button.getWidth());
    const auto h = static_cast<float> (button.getHeight());
    // The smaller side decides the corner: a button of 100 by 30 compares 40 with 12 and takes 12.
    const auto corner = static_cast<float> (std::min (juce::roundToInt (0.4f * w), juce::roundToInt (0.4f * h)));

    juce::Path outline;
    // The inset of 2 pixels leaves room for the outline, which is stroked centred on this path and
    // is up to 2 pixels thick.
    outline.addRoundedRectangle (2.0f, 2.0f, w - 4.0f, h - 4.0f, corner);

    auto base = colour.withMultipliedSaturation (0.3f);
    // A press shows only together with the highlight. Hovering moves the colour away from its own
    // end of the range, so that light buttons darken and dark ones brighten and the change is
    // visible on both.
    if (highlighted)
        base = down ? base.brighter (0.4f) : (base.getBrightness() > 0.5f ? base.darker (0.1f) : base.brighter (0.1f));

    g.setColour (base);
    g.fillPath (outline);

    g.setColour (base.contrasting (1.0f).withAlpha (highlighted ? 0.6f : 0.4f));
    g.strokePath (outline, juce::PathStrokeType (highlighted ? 2.0f : 1.4f));
}

void KV_LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    // The box follows the button's height up to 20 pixels and is centred vertically: a height of
    // 18 gives a box of 14 at y = 2, a height of 40 gives 20 at y = 10.
    const int t = std::min (button.getHeight() - 4, 20);
    drawTickBox (g, button, 4.0f, static_cast<float> (button.getHeight() - t) * 0.5f, static_cast<float> (t),
                 static_cast<float> (t), button.getToggleState(), button.isEnabled(), highlighted, down);

    // Where the system lacks the family, JUCE draws with its fallback sans.
    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (juce::Font ("Arial", fontHeight * effectiveScale(), juce::Font::bold));
    // setOpacity alters the colour that is already set, so it has to follow setColour.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    // The text starts 5 pixels after the box's width, ends 2 pixels before the right edge and may
    // wrap to as many as 10 lines.
    g.drawFittedText (button.getButtonText(), t + 5, 4, button.getWidth() - t - 7, button.getHeight() - 8,
                      juce::Justification::centredLeft, 10);
}

void KV_LookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                  bool ticked, bool isEnabled, bool, bool)
{
    // The shapes are laid out on a grid of 9 by 9 units and stretched to the requested size: at w
    // = 18 each unit is 2 pixels wide. The box fills only 6 by 6 of them, because the tick rises
    // above its top edge.
    const auto transform = juce::AffineTransform::scale (w / 9.0f, h / 9.0f).translated (x, y);

    juce::Path box;
    box.addRoundedRectangle (0.0f, 2.0f, 6.0f, 6.0f, 1.0f);

    g.setColour (isEnabled ? juce::Colours::darkgrey : juce::Colours::lightgrey.withAlpha (0.1f));
    g.fillPath (box, transform);

    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.strokePath (box, juce::PathStrokeType (0.9f), transform);

    if (ticked)
    {
        juce::Path tick;
        tick.startNewSubPath (1.5f, 3.0f);
        tick.lineTo (3.0f, 6.0f);
        tick.lineTo (6.0f, 0.0f);
        g.setColour (isEnabled ? juce::Colours::white : juce::Colours::grey);
        g.strokePath (tick, juce::PathStrokeType (2.5f), transform);
    }
}

void KV_LookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (! editor.isEnabled())
        return;
    // The constructor's table makes this colour fully transparent, so an outline appears only
    // where another colour has been set for it.
    g.setColour (editor.findColour (juce::TextEditor::outlineColourId));
    g.drawRect (0, 0, width, height, 1);
}

//==============================================================================
void KV_LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (backgroundColour);
    g.fillRect (0, 0, width, height);

    g.setColour (juce::Colours::black.withAlpha (0.2f));
    g.drawRect (0, 0, width, height, 1);

    // A faint highlight along the top and left edges.
    g.setColour (juce::Colours::white.withAlpha (0.1f));
    g.drawHorizontalLine (0, 0.0f, static_cast<float> (width));
    // Starts at 1 because the horizontal line already covers the corner pixel; a second
    // translucent pass would make it brighter than the rest.
    g.drawVerticalLine (0, 1.0f, static_cast<float> (height - 1));
}

void KV_LookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                        bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                        const juce::String& text, const juce::String& shortcutKeyText,
                                        const juce::Drawable* icon, const juce::Colour* textColour)
{
    const float s = effectiveScale();

    if (isSeparator)
    {
        auto r = area.withX (area.getX() + 5).withWidth (std::max (0, area.getWidth() - 10));
        const int h = std::max (0, area.getHeight());
        // Brings the two lines to the middle of the row: a height of 10 gives a cut of 4, so the
        // dark line takes row 4 and the light one row 5.
        const int cut = std::min (h / 2 - 1, h);
        r = r.withY (r.getY() + cut).withHeight (h - cut);

        g.setColour (juce::Colour (0x22000000));
        // removeFromTop also shrinks r, which is what moves the second fill down to the next row.
        g.fillRect (r.removeFromTop (std::min (1, r.getHeight())));
        g.setColour (juce::Colour (0x10ffffff));
        g.fillRect (r.removeFromTop (std::min (1, r.getHeight())));
        return;
    }

    auto colour = textColour != nullptr ? *textColour : KV::TEXT_LABEL;
    const auto r = area.reduced (1).withWidth (std::max (0, area.getWidth() - 2)).withHeight (std::max (0, area.getHeight() - 2));

    // The highlight replaces a colour that the item brought along, so the text stays readable on
    // the highlighted background.
    if (isHighlighted)
    {
        g.setColour (juce::Colour (KV::WHITE_DARK).withAlpha (0.3f));
        g.fillRect (r);
        colour = KV::TEXT_LABEL;
    }
    g.setColour (colour);
    // The tick, the submenu arrow and both texts use the current colour, so this one call dims
    // them all. The icon is drawn with an opacity of its own.
    if (! isActive)
        g.setOpacity (0.3f);

    const auto font = regular (14.0f * s);
    g.setFont (font);

    // The icon column is taken off whether or not there is an icon, which keeps the texts of all
    // items aligned. At scale 1 a row of 22 leaves r 20 high, the column is 16 wide, and the
    // padding of 4 leaves 8 by 12 for the icon.
    const int iconWidth = std::min (static_cast<int> (0.8f * static_cast<float> (r.getHeight())), r.getWidth());
    int rw = r.getWidth() - iconWidth;
    const int pad = static_cast<int> (4.0f * s);
    const juce::Rectangle<float> iconArea (static_cast<float> (r.getX() + pad), static_cast<float> (r.getY() + pad),
                                           static_cast<float> (std::max (0, iconWidth - 2 * pad)),
                                           static_cast<float> (std::max (0, r.getHeight() - 2 * pad)));

    // An icon takes precedence: a ticked item that has one shows no tick. onlyReduceInSize keeps
    // small icons from being blown up.
    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    else if (isTicked)
    {
        // Takes another 15 percent of the width off each side: an icon area of 8 by 12 leaves 5.6
        // by 9.6 for the tick.
        const float f = 0.15f * iconArea.getWidth();
        const auto tickArea = iconArea.withSizeKeepingCentre (std::max (0.0f, iconArea.getWidth() - 2.0f * f),
                                                              std::max (0.0f, iconArea.getHeight() - 2.0f * f));
        if (! tickArea.isEmpty())
        {
            const auto tick = getTickShape (1.0f);
            g.fillPath (tick, tick.getTransformToScaleToFit (tickArea, true));
        }
    }

    if (hasSubMenu)
    {
        // The arrow's size follows the font: an ascent of 10 gives a = 6, hence a triangle 6 high
        // and 3.6 wide. Its column is taken off rw, so that the text ends before it.
        const float a = 0.6f * font.getAscent();
        const int arrowWidth = std::min (static_cast<int> (a), rw);
        const auto x = static_cast<float> (r.getX() + r.getWidth() - arrowWidth);
        rw -= arrowWidth;
        const auto cy = static_cast<float> (r.getY() + r.getHeight() / 2);

        juce::Path arrow;
        arrow.addTriangle (x, cy - a * 0.5f, x, cy + a * 0.5f, x + 0.6f * a, cy);
        g.fillPath (arrow);
    }

    // Keeps a gap of 3 pixels on the right; the inner minimum stops the width from going negative
    // in a very narrow row.
    const juce::Rectangle<int> textArea (r.getX() + iconWidth, r.getY(), rw - std::min (rw, 3), r.getHeight());
    g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        // The shortcut shares the text's area but is set against the right edge, at three quarters
        // of the size: 10.5 instead of 14 at scale 1.
        g.setFont (font.withHeight (font.getHeight() * 0.75f).withHorizontalScale (0.95f));
        g.drawText (shortcutKeyText, textArea, juce::Justification::centredRight, true);
    }
}

void KV_LookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                 const juce::String& text)
{
    const float s = effectiveScale();
    const int pad = static_cast<int> (5.0f * s);
    const int w = std::max (0, area.getWidth() - 2 * pad);
    const int h = std::max (0, area.getHeight());

    g.setFont (FontManager::getBoldFont (14.0f * s, false));
    g.setColour (KV::TEXT_LABEL);
    g.drawText (text, area.getX() + pad, area.getY(), w, h, juce::Justification::centredLeft, true);

    g.setColour (KV::FFT_LINES);
    // The rule fills the last pixel row and is as wide as the text area: a header at y = 0 with a
    // height of 22 has it at y = 21.
    g.fillRect (area.getX() + pad, area.getY() + h - 1, w, 1);
}

void KV_LookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                int& idealWidth, int& idealHeight)
{
    const float s = effectiveScale();
    if (isSeparator)
    {
        idealWidth = static_cast<int> (50.0f * s);
        // A separator takes half the standard height, 11 for 22, or 10 pixels times the scale when
        // no standard height is given.
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : static_cast<int> (10.0f * s);
        return;
    }

    // Ordinary items ignore the standard height and follow the scale alone.
    idealHeight = static_cast<int> (22.0f * s);
    const juce::Font font (FontManager::getInstance()->getRegularTypeFace (false));
    // Measured at the height drawPopupMenuItem draws with; the two have to change together or the
    // text gets squeezed. Twice the item's height is added for the icon column and the arrow: a
    // text of 60 pixels at scale 1 asks for 60 + 44 = 104.
    idealWidth = font.withHeight (14.0f * s).getStringWidth (text) + 2 * idealHeight;
}

void KV_LookAndFeel::drawMenuBarBackground (juce::Graphics&, int, int, bool, juce::MenuBarComponent&) {}

//==============================================================================
void KV_LookAndFeel::drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&) {}

juce::Font KV_LookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return regular (14.0f);
}

void KV_LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (1, 1, box.getWidth() - 2, box.getHeight() - 2);
    // Where this look also draws the label, drawLabel replaces this font with the semi-bold one at
    // the scaled height.
    label.setFont (getComboBoxFont (box));
}

//==============================================================================
void KV_LookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const float s = effectiveScale();
    const int w = label.getWidth(), h = label.getHeight();

    // The label paints in its own coordinates, so its background goes at the
    // origin rather than at its position within the parent.
    g.setColour (findColour (juce::Label::backgroundColourId));
    g.fillRoundedRectangle (label.getLocalBounds().toFloat(), 3.0f * s);

    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.5f));

    const auto text = label.getText();
    const auto normal = semiBold (fontHeight * s);

    if (text.containsChar (infinitySign))
    {
        // The infinity sign is drawn larger than the rest, one character at a
        // time, the run centred as a whole.
        const auto infinity = semiBold (1.7f * fontHeight * s);
        label.setFont (normal);

        // The width has to be measured with the same font choice as in the drawing loop below, or
        // the run would end up off centre.
        auto widthOf = [&] (juce::juce_wchar c)
        {
            return (c == infinitySign ? infinity : normal).getStringWidthFloat (juce::String::charToString (c));
        };

        float total = 0.0f;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            total += widthOf (p.getAndAdvance());

        // The run is centred whatever the label's justification: 60 pixels of text in a label of
        // 100 start at 20. A run of 120 starts at -10 and overhangs equally on both sides.
        float x = (static_cast<float> (w) - total) * 0.5f;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            g.setFont (c == infinitySign ? infinity : normal);
            // The position is truncated only for drawing, while x keeps its fraction, so the
            // errors do not add up: widths of 7.4 put the characters at 0, 7 and 14.
            g.drawText (juce::String::charToString (c), static_cast<int> (x), 0, w, h, juce::Justification::centredLeft, false);
            x += widthOf (c);
        }
    }
    else
    {
        g.setFont (normal);
        // Gives the label the font it is drawn with, so that code asking the label for its font
        // gets the right size.
        label.setFont (normal);
        // Allows as many lines as fit: a height of 40 with a font of 14 gives 2. A label lower
        // than one line still gets 1.
        g.drawFittedText (text, 0, 0, w, h, label.getJustificationType(),
                          std::max (1, static_cast<int> (static_cast<float> (h) / normal.getHeight())),
                          label.getMinimumHorizontalScale());
    }

    // Taken from this look, like the background above. Of the label's own colours, only the text
    // colour is used here.
    g.setColour (findColour (juce::Label::outlineColourId));
    g.drawRect (label.getLocalBounds(), scale > 0.0f ? static_cast<int> (scale) : 1);
}

//==============================================================================
void KV_LookAndFeel::drawLinearSlider (juce::Graphics& g, int, int, int width, int height, float, float, float,
                                       juce::Slider::SliderStyle, juce::Slider& slider)
{
    if (asset == nullptr)
        return;

    const auto area = KV_LookAndFeelMath::paddedArea (static_cast<float> (width), static_cast<float> (height),
                                                      paddingLeft, paddingRight, paddingTop, paddingBottom);
    const float assetWidth = asset->getWidth (0);
    // Worked out from the value instead of the position JUCE passes in, so a skew set on the
    // slider has no effect on the drawing: 5 in a range of 0 to 10 is always shown at 0.5.
    const float p = KV_LookAndFeelMath::linearPosition (slider.getValue(), slider.getMinimum(), slider.getMaximum());

    asset->setRectanglePlacement (juce::RectanglePlacement (juce::RectanglePlacement::centred));
    const auto placement = KV_LookAndFeelMath::linearPlacement (linearDirection, area, assetWidth, p);

    // Setting the opacity notifies the asset's listeners, which repaint the
    // slider: only a change may do that, or painting would never stop.
    if (placement.alpha.has_value() && (asset->alpha != *placement.alpha || asset->fadeTarget >= 0.0f))
        asset->setAlphaDirect (*placement.alpha);

    // The asset keeps its bounds between calls and may serve several sliders, so they have to be
    // set again right before each paint.
    asset->setModifiedBounds (placement.bounds, false);
    asset->paint (g);
}

void KV_LookAndFeel::drawRotarySlider (juce::Graphics& g, int, int, int, int, float sliderPos, float, float,
                                       juce::Slider&)
{
    if (asset == nullptr)
        return;

    const float assetScale = asset->scale > 0.0f ? asset->scale : 1.0f;
    // The size comes from the asset's core rectangle and scale, not from the slider: a core of 120
    // by 120 at scale 1.5 gives 90 by 90 pixels.
    asset->setModifiedBounds ({ 0.0f, 0.0f, asset->coreBounds.getWidth() * assetScale * 0.5f,
                                asset->coreBounds.getHeight() * assetScale * 0.5f },
                              true);
    // Unlike in the linear case, this uses JUCE's own proportion from 0 to 1, which already
    // includes the slider's skew.
    asset->setAngle (KV_LookAndFeelMath::rotaryAngle (rotaryStartAngle, rotaryEndAngle, sliderPos));
    asset->paint (g);
}

int KV_LookAndFeel::getSliderThumbRadius (juce::Slider&)
{
    // The same at every scale. The drawn size does not depend on it, since linear sliders take
    // theirs from the asset.
    return 8;
}

juce::Label* KV_LookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The slider that asked for the label takes ownership of it.
    auto* label = new juce::Label();
    label->setFont (semiBold (fontHeight * effectiveScale()));
    label->setJustificationType (juce::Justification::centred);

    label->setColour (juce::Label::textColourId, slider.findColour (juce::Label::textColourId));
    label->setColour (juce::Label::backgroundColourId, slider.findColour (juce::Slider::textBoxBackgroundColourId));
    label->setColour (juce::Label::outlineColourId, slider.findColour (juce::Slider::textBoxOutlineColourId));
    // The TextEditor colours are meant for the editor that the label opens while a value is typed
    // in; the Label colours above apply the rest of the time.
    label->setColour (juce::TextEditor::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    label->setColour (juce::TextEditor::backgroundColourId, slider.findColour (juce::Slider::textBoxBackgroundColourId));
    label->setColour (juce::TextEditor::outlineColourId, slider.findColour (juce::Slider::textBoxOutlineColourId));

    label->setSize (slider.getTextBoxWidth(), slider.getTextBoxHeight());
    return label;
}

//==============================================================================
void KV_LookAndFeel::drawTabButtonText (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown)
{
    const auto area = button.getTextArea().toFloat();
    auto length = area.getWidth();
    auto depth = area.getHeight();

    auto& bar = button.getTabbedButtonBar();
    // From here on length runs along the text and depth across it: a vertical tab of 30 by 100
    // gives a length of 100, a depth of 30 and a font height of 18.
    if (bar.isVertical())
        std::swap (length, depth);

    juce::Font font (0.6f * depth);
    font.setUnderline (button.hasKeyboardFocus (false));

    juce::AffineTransform t;
    // The text is laid out from the origin and then moved into place. The rotation has to come
    // before the translation, since it turns about the origin. On the left the text starts at the
    // bottom corner and reads upwards; on the right it starts at the top right corner and reads
    // downwards.
    switch (bar.getOrientation())
    {
        case juce::TabbedButtonBar::TabsAtLeft:
            t = t.rotated (-juce::MathConstants<float>::halfPi).translated (area.getX(), area.getBottom());
            break;
        case juce::TabbedButtonBar::TabsAtRight:
            t = t.rotated (juce::MathConstants<float>::halfPi).translated (area.getRight(), area.getY());
            break;
        case juce::TabbedButtonBar::TabsAtTop:
        case juce::TabbedButtonBar::TabsAtBottom:
        default:
            t = t.translated (area.getX(), area.getY());
            break;
    }

    // The button's own colour when it has one, else this look's.
    auto specified = [&] (int id) { return button.isColourSpecified (id) || isColourSpecified (id); };
    // A front tab without a front colour uses the ordinary tab colour, and when that is missing
    // too, the text takes a contrast to the tab's background.
    juce::Colour colour;
    if (button.isFrontTab() && specified (juce::TabbedButtonBar::frontTextColourId))
        colour = button.findColour (juce::TabbedButtonBar::frontTextColourId);
    else if (specified (juce::TabbedButtonBar::tabTextColourId))
        colour = button.findColour (juce::TabbedButtonBar::tabTextColourId);
    else
        colour = button.getTabBackgroundColour().contrasting();

    // A disabled tab stays at 0.3 even under the mouse.
    const float alpha = button.isEnabled() ? ((isMouseOver || isMouseDown) ? 1.0f : 0.8f) : 0.3f;

    g.setColour (colour.withMultipliedAlpha (alpha));
    g.setFont (font);
    g.addTransform (t);
    // One line for each full 12 pixels of depth, but at least one: a depth of 30 allows 2 lines,
    // and anything below 24 allows 1.
    g.drawFittedText (button.getButtonText().trim(), 0, 0, static_cast<int> (length), static_cast<int> (depth),
                      juce::Justification::centred, std::max (1, static_cast<int> (depth) / 12));
}
