/*
 * Shows a hover help bubble, in a desktop window of its own, for the registered target under the
 * pointer. Targets are cleared and then registered as providers, sliders or plain areas, each with
 * a preferred side. A timer samples the pointer in overlay coordinates, finds the target and, when
 * it changes, stores its text, screen rectangle and side, from which the tip is filled, measured
 * and placed. Measuring and painting share one cached body layout, so their widths and scale have
 * to agree. The markup, geometry and shortcut functions keep no state and work only on their
 * arguments.
 */
#include "shell/KV_HelpOverlay.h"

#include "gui/KV_Button.h"
#include "gui/KV_Slider.h"
#include "lookandfeel/FontManager.h"
#include "panel/KV_ModifierKeyHandler.h"
#include "panel/KV_Sorvane_Assets.h"
#include "shell/KV_ShortcutOverlay.h"

#include <algorithm>

//==============================================================================
namespace KV_HelpTexts
{
// The texts are written in the small markup that splitLines and splitRuns read: a blank line
// separates paragraphs, "- " at the start of a line makes a bullet, and double asterisks make
// semibold.
const char* const undoRedoTitle = "Undo / Redo";
const char* const undoRedoText = "Use the undo/redo buttons to recall previous/next parameter changes.\n\n"
                                 "Certain parameter changes are not tracked (e.g. Bypass).";
const char* const presetsTitle = "Preset Management";
const char* const presetsText = "The preset drop-down offers quick access to factory settings and user presets.\n\n"
                                "Use the arrow buttons to cycle through presets.\n\n"
                                "**Right-click** for advanced options: save, rename, delete user presets, copy/paste state.";
const char* const abCompareTitle = "A/B Compare";
const char* const abCompareText = "A/B allows to compare two alternative parameter states.\n\n"
                                  "Use the copy buttons to transfer one state to the other.";
const char* const settingsTitle = "Settings";
const char* const settingsText = "Opens the settings dialog with options for slider behavior, graphics scaling, "
                                 "processing info and updates.";
const char* const helpTitle = "Help";
const char* const helpText = "Click to toggle the help mode. Hover over any control to see a description.";
const char* const spectrumTitle = "Spectrum Display";
// Each bullet needs its own line break before it, because "- " is recognised only at the start of
// a line.
const char* const spectrumText =
    "Shows the applied spectral processing in real-time. When depth, timing, or guard curves are enabled, you can "
    "drag the handles to shape how the processing is applied across different frequencies.\n\n"
    "Each curve is bidirectionally linked with its corresponding main slider (Depth/Timing/Guard).\n\n"
    "Mouse controls:\n"
    "- Drag handles to adjust frequency and value\n"
    "- Hold SHIFT while dragging to lock frequency (vertical movement only)\n"
    "- Hold ALT while dragging to lock value (horizontal movement only)\n"
    "- Hold CTRL and click to select/deselect multiple handles\n"
    "- Click and drag to draw a selection rectangle\n"
    "- Double-click to add or remove points on the active curve";
} // namespace KV_HelpTexts

//==============================================================================
namespace KV_HelpMarkup
{
// Cuts the text at each line break and classes each piece as empty, bullet or plain. For example
// "a\n\n- b" gives plain "a", an empty line and the bullet "b". An empty text still gives one
// empty line, and a trailing break gives an empty last line.
std::vector<Line> splitLines (const juce::String& text)
{
    std::vector<Line> lines;
    int start = 0;
    const int length = text.length();
    for (;;)
    {
        const int end = text.indexOfChar (start, '\n');
        const auto raw = text.substring (start, end < 0 ? length : end);

        Line line;
        if (raw.isEmpty())
        {
            line.empty = true;
        }
        else
        {
            // Leading spaces are ignored when looking for a bullet but kept in a plain line. A
            // line of spaces only is not empty here, so it takes a full line of height.
            const auto trimmed = raw.trimStart();
            if (trimmed.startsWith ("- "))
            {
                line.bullet = true;
                line.content = trimmed.substring (2);
            }
            else
            {
                line.content = raw;
            }
        }
        lines.push_back (std::move (line));

        if (end < 0)
            break;
        start = end + 1;
    }
    return lines;
}

// Turns one line into styled runs in reading order. "**Right-click** for" becomes semibold
// "Right-click" and regular " for". Since it gets a single line at a time, a marker cannot be
// closed on a later line.
std::vector<Run> splitRuns (const juce::String& content)
{
    std::vector<Run> runs;
    // Neighbouring runs of equal style are merged, so an unclosed marker and the words after it
    // end up as one run: "**abc" gives a single regular "**abc". Empty text adds nothing, so
    // "****" leaves no run.
    auto add = [&runs] (const juce::String& text, Style style) {
        if (text.isEmpty())
            return;
        if (! runs.empty() && runs.back().style == style)
            runs.back().text += text;
        else
            runs.push_back ({ text, style });
    };

    // A line starting with "Note:", in any letter case, is italic as a whole; asterisks inside it
    // are not read as markers and stay visible.
    if (content.substring (0, 5).equalsIgnoreCase ("Note:"))
    {
        add (content, Style::italic);
        return runs;
    }

    // Every pass consumes at least one character, so the loop always ends;
    // a marker that is never closed is kept as plain text.
    auto rest = content;
    while (rest.isNotEmpty())
    {
        // The double marker has to be tested before the single one, or "**x**" would be read as an
        // empty italic pair followed by plain text.
        if (rest.startsWith ("**"))
        {
            const int close = rest.indexOf (2, "**");
            if (close < 0)
            {
                add ("**", Style::regular);
                rest = rest.substring (2);
                continue;
            }
            add (rest.substring (2, close), Style::semibold);
            rest = rest.substring (close + 2);
        }
        else if (rest.startsWithChar ('*'))
        {
            const int close = rest.indexOfChar (1, '*');
            if (close < 0)
            {
                add ("*", Style::regular);
                rest = rest.substring (1);
                continue;
            }
            add (rest.substring (1, close), Style::italic);
            rest = rest.substring (close + 1);
        }
        else
        {
            // This branch is reached only when the rest does not begin with an asterisk, so the
            // next one, if found, is at index 1 or later and the rest gets shorter.
            const int next = rest.indexOfChar ('*');
            const int end = next < 0 ? rest.length() : next;
            add (rest.substring (0, end), Style::regular);
            rest = rest.substring (end);
        }
    }
    return runs;
}
} // namespace KV_HelpMarkup

//==============================================================================
namespace KV_HelpMath
{
// The outer quarters of the width send the tip inwards, and only the middle half looks at the
// height. In an 800 by 600 editor a centre at x 150 gives right, 650 gives left, and 400 gives
// below while y is under 300, otherwise above.
int sideFor (juce::Rectangle<int> target, int editorWidth, int editorHeight) noexcept
{
    const int cx = target.getX() + target.getWidth() / 2;
    const int cy = target.getY() + target.getHeight() / 2;
    if (cx < editorWidth / 4)
        return KV_HelpSide::right;
    if (cx > editorWidth * 3 / 4)
        return KV_HelpSide::left;
    if (cy < editorHeight / 2)
        return KV_HelpSide::below;
    return KV_HelpSide::above;
}

// Core rectangles are halved at scale 1, and a scale of zero or less counts as 1. The toolbar
// height is added after scaling, so it must already be in final pixels. Core (100, 200, 80, 60) at
// scale 1.5 with a toolbar of 40 gives (75, 190, 60, 45).
juce::Rectangle<int> sliderBounds (juce::Rectangle<float> core, float scale, int toolbarHeight) noexcept
{
    const float s = (scale > 0.0f ? scale : 1.0f) * 0.5f;
    return { juce::roundToInt (core.getX() * s), juce::roundToInt (core.getY() * s) + toolbarHeight,
             juce::roundToInt (core.getWidth() * s), juce::roundToInt (core.getHeight() * s) };
}

// If all the rectangles are empty the result is empty too, and an area built from it contains no
// point, so it is never hit.
juce::Rectangle<int> unionOfNonEmpty (std::initializer_list<juce::Rectangle<int>> rects) noexcept
{
    juce::Rectangle<int> result;
    for (const auto& rect : rects)
    {
        if (rect.isEmpty())
            continue;
        result = result.isEmpty() ? rect : result.getUnion (rect);
    }
    return result;
}

// The wrap width for measuring the body. It has to match the width paint() passes to layoutBody,
// which is the bubble less an inner margin of 8 on both sides at scale 1.
int bodyWidth (float scale) noexcept
{
    return r (304.0f * scale);
}

// Adds up the rows that paint() lays out, so a change to one needs the other. At scale 1 a body
// 100 high gives a width of 304 + 16 = 320 and a height of 16 + 18 + 4 + 104 + 8 = 150.
BubbleSize bubbleSize (float scale, float bodyHeight) noexcept
{
    const int pad = r (16.0f * scale);
    BubbleSize b;
    b.width = std::max (std::min (bodyWidth (scale) + pad, r (320.0f * scale)), r (160.0f * scale));
    b.height = pad + r (18.0f * scale) + r (4.0f * scale) + r (bodyHeight + 4.0f * scale) + r (8.0f * scale);
    b.margin = r (12.0f * scale);
    return b;
}

// Centres the bubble along the chosen side of the target, without regard to the screen. Target
// (100, 100, 40, 20) with a 320 by 150 bubble below and a gap of 12 gives (-40, 132);
// fitToDisplays corrects the negative x afterwards.
juce::Rectangle<int> placeBubble (juce::Rectangle<int> target, int side, int w, int h, int gap) noexcept
{
    const int ax = target.getX(), ay = target.getY(), aw = target.getWidth(), ah = target.getHeight();
    switch (side)
    {
        case KV_HelpSide::below:
            return { ax + aw / 2 - w / 2, ay + ah + gap, w, h };
        case KV_HelpSide::left:
            return { ax - w - gap, ay + ah / 2 - h / 2, w, h };
        case KV_HelpSide::right:
            return { ax + aw + gap, ay + ah / 2 - h / 2, w, h };
        default: // above, and every negative side
            return { ax + aw / 2 - w / 2, ay - h - gap, w, h };
    }
}

juce::Rectangle<int> fitToDisplays (juce::Rectangle<int> bubble, juce::Rectangle<int> target,
                                    const juce::RectangleList<int>& displays)
{
    // The list is tested as a whole, so a bubble lying across two adjoining displays that cover it
    // together stays where it is. Without displays there is nothing to fit to.
    if (displays.isEmpty() || displays.containsRectangle (bubble))
        return bubble;

    // The first display the bubble overlaps; when it overlaps none (a target
    // at the very edge of the screen with its tip pointing outwards), the
    // first display the target itself is on, so the tip is never shown
    // entirely off the screens.
    const juce::Rectangle<int>* into = nullptr;
    for (const auto& d : displays)
        if (d.intersects (bubble))
        {
            into = &d;
            break;
        }
    if (into == nullptr)
        for (const auto& d : displays)
            if (d.intersects (target))
            {
                into = &d;
                break;
            }
    if (into == nullptr)
        return bubble;

    // Moves the bubble without resizing it. The right and bottom edges are applied last and
    // therefore win when the bubble is larger than the display.
    const auto& d = *into;
    if (bubble.getX() < d.getX())
        bubble.setX (d.getX());
    if (bubble.getRight() > d.getRight())
        bubble.setX (d.getRight() - bubble.getWidth());
    if (bubble.getY() < d.getY())
        bubble.setY (d.getY());
    if (bubble.getBottom() > d.getBottom())
        bubble.setY (d.getBottom() - bubble.getHeight());
    return bubble;
}

// The bubble is fitted first and the margin added around it afterwards, so the margin may pass the
// screen edge while the bubble does not. A 320 by 150 bubble gets a 344 by 174 window. The gap to
// the target equals the margin, so an unmoved window touches the target and the arrow's point can
// reach it.
juce::Rectangle<int> tipBounds (juce::Rectangle<int> target, int side, float scale, float bodyHeight,
                                const juce::RectangleList<int>& displays)
{
    const auto size = bubbleSize (scale, bodyHeight);
    auto bubble = placeBubble (target, side, size.width, size.height, size.margin);
    bubble = fitToDisplays (bubble, target, displays);
    const int m = size.margin;
    return { bubble.getX() - m, bubble.getY() - m, std::max (0, bubble.getWidth() + 2 * m),
             std::max (0, bubble.getHeight() + 2 * m) };
}

// Works in the tip window's own coordinates. The edge is chosen from where the target really lies
// and not from the requested side, so the arrow stays right after fitToDisplays has moved the
// bubble.
Arrow arrowFor (juce::Rectangle<int> tip, juce::Rectangle<int> target, float s) noexcept
{
    Arrow arrow;
    // A tip lying wholly inside its target, as can happen over a large area, has no direction to
    // point in and gets no arrow.
    if (target.contains (tip))
        return arrow;

    const int cw = tip.getWidth(), ch = tip.getHeight();
    const int m = r (12.0f * s);
    const float bw = (float) std::max (0, cw - 2 * m);
    const float bh = (float) std::max (0, ch - 2 * m);
    const float a = (float) r (8.0f * s);
    const float half = a / 2.0f;
    // Keeps the arrow's base clear of the rounded corners. At scale 1 the base is 8 wide and its
    // centre stays 12 from the bubble's ends, so at least 8 is left beside it.
    const float inset = 1.5f * a;

    const auto centre = target.toFloat().getCentre() - tip.getPosition().toFloat();
    const float tx = centre.x, ty = centre.y;
    // The lower bound wins when the bubble is too small for both.
    const float arrowX = std::max ((float) m + inset, std::min ((float) m + bw - inset, tx));
    const float arrowY = std::max ((float) m + inset, std::min ((float) m + bh - inset, ty));
    const float I = (float) r (12.0f * s);
    const float mf = (float) m;

    // Above and below are tested before the sides, so a target diagonally off a corner gets a
    // vertical arrow. For a 344 by 174 tip at scale 1 and a target centre at (172, -10), the base
    // runs from x 168 to 176 at y 12 and the point is at (172, 0).
    if (ty < I)
    {
        arrow.edge = Arrow::top;
        arrow.base1 = { arrowX - half, mf };
        arrow.base2 = { arrowX + half, mf };
        arrow.apex = { arrowX, 0.0f };
    }
    else if (ty > (float) ch - I)
    {
        arrow.edge = Arrow::bottom;
        arrow.base1 = { arrowX - half, mf + bh };
        arrow.base2 = { arrowX + half, mf + bh };
        arrow.apex = { arrowX, (float) ch };
    }
    else if (tx >= (float) cw / 2.0f)
    {
        arrow.edge = Arrow::right;
        arrow.base1 = { mf + bw, arrowY - half };
        arrow.base2 = { mf + bw, arrowY + half };
        arrow.apex = { (float) cw, arrowY };
    }
    else
    {
        arrow.edge = Arrow::left;
        arrow.base1 = { mf, arrowY - half };
        arrow.base2 = { mf, arrowY + half };
        arrow.apex = { 0.0f, arrowY };
    }
    return arrow;
}
} // namespace KV_HelpMath

//==============================================================================
namespace KV_HelpShortcuts
{
// suffix() picks its wording by comparing with these two codes, while the key handler works with
// its own constants; a mismatch stops the build instead of giving wrong help text.
static_assert (shiftPseudoKey == KV_ModifierKeyHandler::SHIFT_PSEUDO_KEY
               && altPseudoKey == KV_ModifierKeyHandler::ALT_PSEUDO_KEY);

juce::String keyText (int keyCode)
{
    return KV_ModifierKeyHandler::keyCodeToDisplayString (keyCode);
}

namespace
{
struct Found
{
    const Slot* slot = nullptr;
    const Row* row = nullptr;
};

// The first slot with the name wins, in row order; an unknown name gives two null pointers. The
// pointers lead into the bindings, so they must not outlive them.
Found findSlot (const Bindings& b, const juce::String& name)
{
    for (const auto& row : b.rows)
        for (const auto& slot : row.slots)
            if (slot.name == name)
                return { &slot, &row };
    return {};
}
} // namespace

// Builds the shortcut line in help markup, starting with two line breaks so that it stands apart
// from the description. The result is empty when there is no first slot name, when shortcuts are
// off altogether, or when the first slot's row is off.
juce::String suffix (const Bindings& bindings, const juce::String& slot1, const juce::String& slot2)
{
    if (slot1.isEmpty() || ! bindings.enabled)
        return {};

    const auto first = findSlot (bindings, slot1);
    // An unknown slot has no row and passes this test; it then counts as code 0, the same as an
    // unbound key.
    if (first.row != nullptr && ! first.row->enabled)
        return {};

    // A code of 0 or below is no key at all.
    auto codeOf = [] (const Found& f) { return f.slot != nullptr ? std::max (0, f.slot->keyCode) : 0; };

    if (slot2.isEmpty())
    {
        const int code = codeOf (first);
        if (code == 0)
            return {};
        const auto d = keyText (code);
        // Modifier keys and slots named "focus_..." act while held, so they get the hold wording;
        // other slots get the toggle wording.
        if (code == shiftPseudoKey || code == altPseudoKey || slot1.startsWith ("focus_"))
            return "\n\nShortcut: Hold **" + d + "** to temporarily activate";
        return "\n\nShortcut: Press **" + d + "** to toggle";
    }

    // With a pair of slots one bound key is enough for a line, and the unbound one appears as a
    // dash. Only when neither is bound is the line left out.
    const int c1 = codeOf (first);
    const int c2 = codeOf (findSlot (bindings, slot2));
    if (c1 == 0 && c2 == 0)
        return {};
    const auto d1 = c1 > 0 ? keyText (c1) : juce::String ("-");
    const auto d2 = c2 > 0 ? keyText (c2) : juce::String ("-");
    return "\n\nShortcut: **" + d1 + "** / **" + d2 + "** to adjust";
}
} // namespace KV_HelpShortcuts

//==============================================================================
KV_HelpTip::KV_HelpTip()
{
    // The window is larger than the bubble: the margin around it holds the arrow and the shadow
    // and must otherwise stay see-through.
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
}

KV_HelpTip::~KV_HelpTip() = default;

// The text, target and side must be set before this call. The body is laid out first without
// drawing, because its wrapped height decides the bubble's height and so where it can be placed.
// Unless displayAreas supplies the screens, the desktop's user areas are used, which leave out
// taskbars.
juce::Rectangle<int> KV_HelpTip::calcBounds()
{
    const float s = effectiveScale();
    const float bodyHeight = layoutBody (nullptr, text, 0.0f, 0.0f, (float) KV_HelpMath::bodyWidth (s), false);
    const auto displays = displayAreas ? displayAreas() : juce::Desktop::getInstance().getDisplays().getRectangleList (true);
    return KV_HelpMath::tipBounds (targetArea, side, s, bodyHeight, displays);
}

// Lays the body out, optionally draws it, and returns its height. x and y matter only for drawing
// and are not part of the cache key.
float KV_HelpTip::layoutBody (juce::Graphics* g, const juce::String& body, float x, float y, float width, bool draw)
{
    const float s = effectiveScale();

    // Only a new text, width or scale costs a new layout. If paint() arrives with another width
    // than calcBounds used, the lines are wrapped again here, but the window keeps the height
    // measured before.
    if (body != cachedText || width != cachedWidth || s != cachedScale)
    {
        cachedText = body;
        cachedWidth = width;
        cachedScale = s;
        cachedLines.clear();

        const float fontHeight = 15.0f * s;
        const auto regular = FontManager::getRegularFont (fontHeight, false);
        const auto semibold = FontManager::getSemiBoldFont (fontHeight, false);
        const auto italic = FontManager::getRegularFont (fontHeight, true);
        const float lineHeight = 18.0f * s;
        const float indent = 12.0f * s;

        float pen = 0.0f;
        for (const auto& line : KV_HelpMarkup::splitLines (body))
        {
            // An empty line only moves the pen down by half a line, 9 at scale 1, and stores
            // nothing to draw.
            if (line.empty)
            {
                pen += lineHeight / 2.0f;
                continue;
            }

            BodyLine out;
            out.bullet = line.bullet;
            // Bullet text is laid out in a narrower column, so its wrapped lines align with the
            // first one and not with the dot. The width is kept at 1 or more for very small tips.
            out.x = line.bullet ? indent : 0.0f;
            out.y = pen;
            out.width = std::max (1.0f, line.bullet ? width - indent : width);

            juce::AttributedString attributed;
            attributed.setWordWrap (juce::AttributedString::byWord);
            attributed.setJustification (juce::Justification::topLeft);
            for (const auto& run : KV_HelpMarkup::splitRuns (line.content))
            {
                const auto& font = run.style == KV_HelpMarkup::Style::semibold ? semibold
                                   : run.style == KV_HelpMarkup::Style::italic ? italic
                                                                                : regular;
                attributed.append (run.text, font, juce::Colours::white);
            }
            out.layout.createLayout (attributed, out.width);

            // The pen moves by the laid-out height, which grows with wrapping, plus a small gap.
            // The gap after the last line is part of the returned height.
            pen += out.layout.getHeight() + 2.0f * s;
            cachedLines.push_back (std::move (out));
        }
        cachedHeight = pen;
    }

    if (g != nullptr && draw)
    {
        const float lineHeight = 18.0f * s;
        for (const auto& line : cachedLines)
        {
            if (line.bullet)
            {
                g->setColour (juce::Colours::white);
                g->setFont (FontManager::getRegularFont (15.0f * s, false));
                // The dot gets a box one line high at the top of the entry, so it sits beside the
                // first line when the text wraps.
                g->drawText (juce::String::charToString (0x2022),
                             juce::Rectangle<float> (x, y + line.y, 10.0f * s, lineHeight), juce::Justification::centred,
                             false);
            }
            // Stored positions are relative to the body's corner, which lets the measured layout
            // be drawn at a different origin.
            line.layout.draw (*g, { x + line.x, y + line.y, line.width, line.layout.getHeight() });
        }
    }
    return cachedHeight;
}

void KV_HelpTip::paint (juce::Graphics& g)
{
    using KV_HelpMath::r;
    const float s = effectiveScale();
    const int cw = getWidth(), ch = getHeight();
    // This margin must stay the same as in bubbleSize and arrowFor, or the arrow's base would no
    // longer meet the bubble's edge.
    const int m = r (12.0f * s);
    const int bw = std::max (0, cw - 2 * m);
    const int bh = std::max (0, ch - 2 * m);
    const juce::Rectangle<float> bubble ((float) m, (float) m, (float) bw, (float) bh);

    // The window's actual screen position is used, so the arrow points from where the tip really
    // is.
    const auto arrow = KV_HelpMath::arrowFor (getScreenBounds(), targetArea, s);
    juce::Path arrowPath;
    if (arrow.edge != KV_HelpMath::Arrow::none)
        arrowPath.addTriangle (arrow.base1, arrow.base2, arrow.apex);

    shape.clear();
    shape.addRoundedRectangle (bubble, 4.0f * s);
    shape.addPath (arrowPath);

    // The shadow is made of translucent copies of bubble and arrow, shifted by one scaled pixel.
    // They have to be painted before the bubble, which then covers their middle.
    g.setColour (juce::Colour (0x30000000));
    g.fillPath (shape, juce::AffineTransform::translation (0.0f, -s));
    g.fillPath (shape, juce::AffineTransform::translation (-s, 0.0f));
    g.fillPath (shape, juce::AffineTransform::translation (s, 0.0f));
    g.setColour (juce::Colour (0x15000000));
    g.fillPath (shape, juce::AffineTransform::translation (0.0f, s));
    g.fillPath (shape, juce::AffineTransform::translation (s, s));

    g.setColour (background);
    g.fillRoundedRectangle (bubble, 4.0f * s);
    g.setColour (juce::Colours::white);
    g.fillPath (arrowPath);
    g.setColour (background.brighter (0.15f));
    g.drawRoundedRectangle (bubble, 4.0f * s, 1.0f);

    const int inner = r (8.0f * s);
    const int titleHeight = r (18.0f * s);
    g.setColour (juce::Colours::white);
    g.setFont (FontManager::getBoldFont (16.0f * s, false));
    g.drawText (title, juce::Rectangle<int> (m + inner, m + inner, std::max (0, bw - 2 * inner), titleHeight),
                juce::Justification::centredLeft, true);

    // The body starts below the title row. At scale 1 the width is 320 - 16 = 304, equal to
    // bodyWidth, so the layout measured by calcBounds is reused.
    layoutBody (&g, text, (float) (m + inner), (float) (m + inner + titleHeight + r (4.0f * s)),
                (float) std::max (0, bw - 2 * inner), true);
}

//==============================================================================
KV_HelpOverlay::KV_HelpOverlay()
{
    // The overlay takes no clicks, so the controls beneath it keep working; the pointer is polled
    // by the timer instead of arriving as mouse events.
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);

    // The tip is a desktop window and not a child, so it can extend past the editor's edges. The
    // flags keep it from taking clicks or keys.
    tip.addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks
                      | juce::ComponentPeer::windowIgnoresKeyPresses);
    tip.setAlwaysOnTop (true);
    tip.setVisible (false);
    startTimer (checkIntervalMs);
}

KV_HelpOverlay::~KV_HelpOverlay()
{
    // The timer stops before anything is taken down, so no callback can show the tip again.
    stopTimer();
    tip.removeFromDesktop();
}

void KV_HelpOverlay::hideTip()
{
    tip.setVisible (false);
}

// The fields are set before the bounds because calcBounds reads them. The repaint covers a new
// text that happens to need the same size.
void KV_HelpOverlay::showShownContent()
{
    tip.title = shownTitle;
    tip.text = shownText;
    tip.targetArea = shownArea;
    tip.side = shownSide;
    tip.setBounds (tip.calcBounds());
    tip.setVisible (true);
    tip.repaint();
}

void KV_HelpOverlay::timerCallback()
{
    if (! isVisible())
    {
        hideTip();
        return;
    }
    checkPointer (readPointerState());
}

KV_HelpOverlay::PointerState KV_HelpOverlay::readPointerState() const
{
    PointerState state;
    auto* peer = getPeer();
    // Without a window the overlay counts as unfocused, which makes checkPointer hide the tip.
    state.windowFocused = peer != nullptr && peer->isFocused();
    auto& desktop = juce::Desktop::getInstance();
    state.clickCounter = desktop.getMouseButtonClickCounter();
    state.position = getMouseXYRelative();
    state.dragging = desktop.getMainMouseSource().isDragging();
    return state;
}

// Compares one pointer sample with the remembered target, where a hoveredId of -1 means none. It
// takes the sample as an argument and tests visibility itself, so it does not depend on the timer
// callback.
void KV_HelpOverlay::checkPointer (const PointerState& state)
{
    if (! isVisible())
    {
        hideTip();
        return;
    }
    if (! state.windowFocused)
    {
        hideTip();
        // Forgetting the target makes it count as new when the focus returns, so its content is
        // gathered afresh.
        hoveredId = -1;
        return;
    }
    if (state.clickCounter > lastClickCount)
    {
        hideTip();
        lastClickCount = state.clickCounter;
    }

    const auto hit = findTarget (state.position);
    if (hit.id < 0)
    {
        if (hoveredId != -1)
        {
            hideTip();
            hoveredId = -1;
        }
        return;
    }

    // Targets are kept in overlay coordinates, but the tip is a separate window and needs the
    // screen position.
    const auto screenTarget = localAreaToGlobal (hit.target);

    if (hit.id != hoveredId)
    {
        // A drag that started elsewhere opens no help on the targets it crosses. The id is reset,
        // so the target under the pointer is picked up once the drag ends; a drag that stays on
        // its own target keeps the tip.
        if (state.dragging)
        {
            hideTip();
            hoveredId = -1;
            return;
        }
        hoveredId = hit.id;
        shownTitle = hit.title;
        // The shortcut line is built on entering the target and not at registration, so it
        // reflects the bindings of that moment. Plain areas have no provider and get no such line.
        shownText = hit.provider != nullptr ? hit.text + buildShortcutSuffix (hit.provider) : hit.text;
        shownArea = screenTarget;
        shownSide = hit.side;
        showShownContent();
    }

    if (! tip.isVisible())
        showShownContent();
}

// Providers come before sliders and sliders before plain areas. Among providers and sliders the
// first registered match wins; among areas the smallest does.
KV_HelpOverlay::Hit KV_HelpOverlay::findTarget (juce::Point<int> p) const
{
    Hit hit;

    for (size_t i = 0; i < providers.size(); ++i)
    {
        const auto& entry = providers[i];
        auto* component = entry.component.getComponent();
        if (component == nullptr || ! component->isVisible())
            continue;
        auto* provider = dynamic_cast<KV_HelpProvider*> (component);
        if (provider == nullptr || provider->helpTitle.isEmpty())
            continue;
        auto* button = dynamic_cast<KV_Button*> (component);
        // The rectangle is read from the component on each check, so it follows a component that
        // moves, while the side stays as chosen at registration. The offset brings the bounds into
        // overlay coordinates.
        const auto target = (button != nullptr ? button->getHitBounds() : component->getBounds()).translated (0, entry.yOffset);
        if (! target.contains (p))
            continue;
        hit.id = (int) i;
        hit.title = provider->helpTitle;
        hit.text = provider->helpText;
        hit.provider = provider;
        hit.target = target;
        hit.side = entry.side;
        return hit;
    }

    for (size_t i = 0; i < sliders.size(); ++i)
    {
        const auto& entry = sliders[i];
        if (entry.slider == nullptr || ! entry.slider->isVisible() || entry.slider->helpTitle.isEmpty()
            || ! entry.bounds.contains (p))
            continue;
        // Slider and area ids are list positions shifted by a base, so checkPointer can compare a
        // single number whichever list the hit came from.
        hit.id = sliderIdBase + (int) i;
        hit.title = entry.slider->helpTitle;
        hit.text = entry.slider->helpText;
        hit.provider = entry.slider;
        hit.target = entry.bounds;
        hit.side = entry.side;
        return hit;
    }

    const KV_HelpArea* best = nullptr;
    for (size_t i = 0; i < areas.size(); ++i)
    {
        const auto& area = areas[i];
        if (! area.bounds.contains (p))
            continue;
        // Multiplied in 64 bits so that large areas cannot overflow. With 400 by 300 and 60 by 20
        // both under the pointer, 1200 beats 120000; on a tie the earlier area stays.
        const auto size = (juce::int64) area.bounds.getWidth() * area.bounds.getHeight();
        if (best == nullptr || size < (juce::int64) best->bounds.getWidth() * best->bounds.getHeight())
        {
            best = &area;
            hit.id = areaIdBase + (int) i;
        }
    }
    if (best != nullptr)
    {
        hit.title = best->title;
        hit.text = best->text;
        hit.target = best->bounds;
        hit.side = best->side;
    }
    return hit;
}

juce::String KV_HelpOverlay::buildShortcutSuffix (KV_HelpProvider* provider) const
{
    if (provider == nullptr || provider->shortcutSlot1.isEmpty() || shortcutOverlay == nullptr)
        return {};
    return KV_HelpShortcuts::suffix (KV_HelpShortcuts::bindingsOf (*shortcutOverlay), provider->shortcutSlot1,
                                     provider->shortcutSlot2);
}

// Does not resize or repaint the tip itself; the new values are read at the next measuring or
// painting.
void KV_HelpOverlay::configureTip (float tipScale, juce::Colour panelBackground)
{
    tip.scale = tipScale;
    tip.background = panelBackground.brighter (0.1f);
}

// Call this before registering targets again, as the add methods only append. A tip on screen is
// left to the next pointer check.
void KV_HelpOverlay::clearTargets()
{
    providers.clear();
    sliders.clear();
    areas.clear();
}

// Refuses a null component, one that offers no help, and one without a title. The bounds must be
// laid out before the call, because the side is chosen here once from the target's place in the
// editor.
bool KV_HelpOverlay::addProvider (juce::Component* component, int yOffset, juce::Point<int> editorSize)
{
    auto* provider = dynamic_cast<KV_HelpProvider*> (component);
    if (provider == nullptr || provider->helpTitle.isEmpty())
        return false;
    auto* button = dynamic_cast<KV_Button*> (component);
    const auto target = (button != nullptr ? button->getHitBounds() : component->getBounds()).translated (0, yOffset);
    providers.push_back ({ component, yOffset, KV_HelpMath::sideFor (target, editorSize.x, editorSize.y) });
    return true;
}

// The rectangle is computed once from the slider's core bounds and scale, so sliders have to be
// registered again after either changes.
bool KV_HelpOverlay::addSlider (KV_Slider* slider, int toolbarHeight, juce::Point<int> editorSize)
{
    if (slider == nullptr || slider->helpTitle.isEmpty())
        return false;
    const auto bounds = KV_HelpMath::sliderBounds (slider->coreBounds, slider->scale, toolbarHeight);
    sliders.push_back ({ slider, bounds, KV_HelpMath::sideFor (bounds, editorSize.x, editorSize.y) });
    return true;
}

// Each group of controls shares one area and one text, so the space between its controls shows the
// help as well. The side is fixed to below instead of being taken from sideFor.
void KV_HelpOverlay::addToolbarAreas (const ToolbarControls& c)
{
    using KV_HelpMath::unionOfNonEmpty;
    areas.push_back ({ unionOfNonEmpty ({ c.undo, c.redo }), KV_HelpTexts::undoRedoTitle, KV_HelpTexts::undoRedoText,
                       KV_HelpSide::below });
    areas.push_back ({ unionOfNonEmpty ({ c.prevPreset, c.nextPreset, c.presetBox }), KV_HelpTexts::presetsTitle,
                       KV_HelpTexts::presetsText, KV_HelpSide::below });
    areas.push_back ({ unionOfNonEmpty ({ c.stateB, c.copyAB }), KV_HelpTexts::abCompareTitle,
                       KV_HelpTexts::abCompareText, KV_HelpSide::below });
}

// Halves and shifts the display's rectangle in the same way as sliderBounds. Being a plain area,
// it yields to providers, sliders and smaller areas that overlap it.
void KV_HelpOverlay::addSpectrumDisplayArea (float uiScale, int toolbarHeight)
{
    const auto& fft = KV_Sorvane_Assets::Bounds::fft;
    const float h = 0.5f * (uiScale > 0.0f ? uiScale : 1.0f);
    const juce::Rectangle<int> bounds (juce::roundToInt (h * fft.getX()), juce::roundToInt (h * fft.getY()) + toolbarHeight,
                                       juce::roundToInt (h * fft.getWidth()), juce::roundToInt (h * fft.getHeight()));
    areas.push_back ({ bounds, KV_HelpTexts::spectrumTitle, KV_HelpTexts::spectrumText, KV_HelpSide::automaticAbove });
}
