/*
 * Shows a help bubble for the registered area under the mouse. A timer polls the desktop's mouse
 * and focus state and hands it to HelpHoverLogic::tick(), which decides when to show or hide and
 * calls back into the overlay as its Host. To show, the overlay looks the area's key up in the
 * help sources, sizes the text field and lets HelpTipGeometry place the bubble on the screens. The
 * tip is a desktop window of its own, so it works in screen coordinates, while help areas and the
 * mouse position are relative to the overlay. Placement records the shift it computed, and
 * painting needs it to aim the arrow.
 */
#include "editor/DynamicHelpOverlay.h"

#include "editor/EditorAlert.h"
#include "lookandfeel/FontManager.h"
#include "params/ParamList.h"
#include "processor/ProductInfo.h"

#include <BinaryData.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace
{
juce::String resourceText (const char* name)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (name, size);
    if (data == nullptr || size <= 0)
        return {};
    return juce::String::fromUTF8 (data, size);
}

// The text of the first child node of `element`, empty when it has none.
juce::String firstChildText (const juce::XmlElement& element)
{
    const auto* first = element.getFirstChildElement();
    // getFirstChildElement skips nothing: text and CDATA are child nodes too.
    return first != nullptr ? first->getAllSubText() : juce::String();
}

// Leaves the entry untouched when the key is missing, which lets lookup() call the sources in turn
// without looking at the results. A key that is found replaces both title and description.
bool lookupXml (const juce::XmlElement* root, const juce::String& key, HelpText::Entry& entry)
{
    if (root == nullptr)
        return false;
    const auto* element = root->getChildByName (key);
    if (element == nullptr)
        return false;
    entry.description = firstChildText (*element);
    entry.title = element->hasAttribute ("title") ? element->getStringAttribute ("title")
                                                  : juce::String ("Warning: Missing headline");
    return true;
}

// Expects an outer object "help" with one object per key. A property missing from a found item
// becomes an error text; it does not fall back to what an earlier source had supplied.
bool lookupJson (const juce::var& json, const juce::String& key, HelpText::Entry& entry)
{
    const auto* root = json.getDynamicObject();
    if (root == nullptr)
        return false;
    const auto* help = root->getProperty ("help").getDynamicObject();
    if (help == nullptr)
        return false;
    const auto* item = help->getProperty (juce::Identifier (key)).getDynamicObject();
    if (item == nullptr)
        return false;
    entry.title = item->hasProperty ("title") ? item->getProperty ("title").toString() : juce::String ("Error: title");
    entry.description = item->hasProperty ("description") ? item->getProperty ("description").toString()
                                                          : juce::String ("Error: description");
    return true;
}

// The whole content of a plain file, read without blocking on anything that
// is not one; false when it is no plain file, cannot be read or is too big.
enum class ReadResult
{
    ok,
    notAPlainFile,
    tooBig,
    unreadable
};

ReadResult readPlainFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& out)
{
    // Without O_NONBLOCK, opening a named pipe that has no writer would hang the message thread.
    // The kind and size are then asked of the open descriptor, not of the path, so they belong to
    // the very file that is read even if the path is replaced meanwhile.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::notAPlainFile : ReadResult::unreadable;

    struct stat st {};
    ReadResult result = ReadResult::ok;
    if (::fstat (fd, &st) != 0)
        result = ReadResult::unreadable;
    else if (! S_ISREG (st.st_mode))
        result = ReadResult::notAPlainFile;
    else if (st.st_size > maxBytes)
        result = ReadResult::tooBig;
    else
    {
        // The file may grow while it is read: never take more than the cap.
        char buffer[16384];
        for (;;)
        {
            const auto n = ::read (fd, buffer, sizeof (buffer));
            // A signal may interrupt the read before any data came; that is no failure, so the
            // read is tried again.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                result = ReadResult::unreadable;
                break;
            }
            if (n == 0)
                break;
            out.append (buffer, static_cast<size_t> (n));
            // Tested after appending, so on tooBig the block holds more than the cap, by one
            // buffer at most. Callers must use its content only on ok. A file of exactly maxBytes
            // passes.
            if (static_cast<juce::int64> (out.getSize()) > maxBytes)
            {
                result = ReadResult::tooBig;
                break;
            }
        }
    }
    ::close (fd);
    return result;
}
} // namespace

//==============================================================================
// Help texts

HelpText::Entry HelpText::Sources::lookup (const juce::String& key) const
{
    Entry entry;
    if (key.isEmpty())
        return entry;
    // Later sources win, so the order is the priority: the user's file overrides everything
    // embedded. A key in help_xml and in the user's file ends up with the user's title and
    // description, even if one of them is only the error text for a missing property.
    lookupXml (helpRoot.get(), key, entry);
    lookupXml (defaultHelpRoot.get(), key, entry);
    lookupJson (helpJson, key, entry);
    lookupJson (defaultHelpJson, key, entry);
    lookupJson (userHelpJson, key, entry);
    return entry;
}

HelpText::Sources HelpText::Sources::embedded()
{
    Sources s;
    if (const auto text = resourceText ("help_xml"); text.isNotEmpty())
        s.helpRoot = juce::parseXML (text);
    if (const auto text = resourceText ("defaultHelp_xml"); text.isNotEmpty())
        s.defaultHelpRoot = juce::parseXML (text);
    // A resource that does not parse simply adds nothing.
    if (const auto text = resourceText ("help_json"); text.isNotEmpty())
        parseJson (text, s.helpJson);
    if (const auto text = resourceText ("defaultHelp_json"); text.isNotEmpty())
        parseJson (text, s.defaultHelpJson);
    return s;
}

namespace
{
// Calls visit (c, rest) for every character outside JSON strings and for
// their opening quotes (the toolkit's parser takes strings in single quotes
// as well), with rest pointing behind c; stops with false as soon as visit
// returns false.
template <typename Visit>
bool everyCharacterOutsideStrings (const juce::String& text, Visit&& visit)
{
    juce::juce_wchar quote = 0;
    bool escaped = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        // The position moves on before the visitor is called, so the visitor gets the text behind
        // c and can look ahead. It gets a copy, and moving that does not disturb this walk.
        const auto c = p.getAndAdvance();
        if (quote != 0)
        {
            // An escaped character never ends the string, whatever it is. In "a\"b" the backslash
            // sets the flag, the inner quote only clears it, and the last quote closes the string.
            // The closing quote is not visited.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'')
            quote = c;
        if (! visit (c, p))
            return false;
    }
    return true;
}
} // namespace

bool HelpText::jsonNestingWithin (const juce::String& text, int maxDepth)
{
    // Counts open brackets of both kinds together. With maxDepth 2, [{}] passes at depth 2 and [[[
    // stops at the third bracket. A surplus closing bracket leaves the depth at 0, so it cannot
    // buy extra levels later; whether brackets match is left to the parser.
    int depth = 0;
    return everyCharacterOutsideStrings (text, [&] (juce::juce_wchar c, juce::String::CharPointerType)
    {
        if (c == '[' || c == '{')
            return ++depth <= maxDepth;
        if ((c == ']' || c == '}') && depth > 0)
            --depth;
        return true;
    });
}

namespace
{
// Whether the numbers outside strings are safe for the toolkit's JSON parser:
// every run of digits short enough (it adds up a number's leading digits in a
// 64-bit integer and an exponent's digits in a 32-bit one, so 10 digits can
// overflow), and a digit after every minus sign (it reads the character after
// the sign unseen, even the end of the text, and then reads on behind it).
bool jsonNumbersReadable (const juce::String& text, int maxDigits)
{
    int run = 0;
    return everyCharacterOutsideStrings (text, [&] (juce::juce_wchar c, juce::String::CharPointerType next)
    {
        // Any other character ends the run, so 123456789.123456789 holds two runs of nine and
        // passes a limit of 9, while 1234567890 fails at its tenth digit.
        run = (c >= '0' && c <= '9') ? run + 1 : 0;
        if (run > maxDigits)
            return false;
        if (c == '-')
        {
            // Whitespace between sign and digit is skipped, so "- 5" passes. At the end of the
            // text *next is the terminating zero, which is below '0' and fails the test.
            while (juce::CharacterFunctions::isWhitespace (*next))
                ++next;
            if (*next < '0' || *next > '9')
                return false;
        }
        return true;
    });
}
} // namespace

juce::Result HelpText::parseJson (const juce::String& text, juce::var& out)
{
    // The result is void from here until a parse succeeds, so a caller may ignore the returned
    // Result, as embedded() does, and still never see half-read data. Both checks must stay ahead
    // of the parser, because they keep from it the input it cannot cope with.
    out = juce::var();
    if (! jsonNestingWithin (text, maxJsonDepth))
        return juce::Result::fail ("The help text is nested more than " + juce::String (maxJsonDepth) + " levels deep.");
    if (! jsonNumbersReadable (text, 9))
        return juce::Result::fail ("The help text holds a number that is malformed or has more than 9 digits.");
    juce::var parsed;
    const auto result = juce::JSON::parse (text, parsed);
    if (result.wasOk())
        out = parsed;
    return result;
}

HelpText::UserFile HelpText::readUserFile (const juce::File& file, juce::int64 maxBytes)
{
    UserFile user;
    juce::MemoryBlock data;
    switch (readPlainFile (file, maxBytes, data))
    {
        // A missing file is the normal case, since the user's help is optional. It gives neither
        // data nor an error, so no message box comes up.
        case ReadResult::notAPlainFile:
            return user;
        case ReadResult::tooBig:
            user.error = file.getFileName() + " is larger than " + juce::String (maxBytes / 1024)
                         + " KB and was not read.";
            return user;
        case ReadResult::unreadable:
            user.error = file.getFileName() + " cannot be read.";
            return user;
        case ReadResult::ok:
            break;
    }

    const auto* bytes = static_cast<const char*> (data.getData());
    auto size = data.getSize();
    // A byte-order mark is allowed; it is not part of the JSON text.
    if (size >= 3 && static_cast<unsigned char> (bytes[0]) == 0xef && static_cast<unsigned char> (bytes[1]) == 0xbb
        && static_cast<unsigned char> (bytes[2]) == 0xbf)
    {
        bytes += 3;
        size -= 3;
    }
    // Checked before the String is made, because fromUTF8() expects valid UTF-8 and does not
    // report bad bytes.
    if (! juce::CharPointer_UTF8::isValidString (bytes, static_cast<int> (size)))
    {
        user.error = file.getFileName() + " is not UTF-8 text.";
        return user;
    }

    const auto result = parseJson (juce::String::fromUTF8 (bytes, static_cast<int> (size)), user.json);
    if (result.failed())
        user.error = result.getErrorMessage();
    return user;
}

juce::File HelpText::userFileLocation()
{
    return juce::File (ParamList::getConfigFileFullPath (juce::String (ProductInfo::name) + "_help.json"));
}

//==============================================================================
// Geometry

int HelpTipGeometry::automaticSide (juce::Point<int> p, juce::Rectangle<int> c)
{
    // Sends the bubble outwards, away from the middle of the window. In a window 1000 wide
    // starting at 0, the outer bands end at 180 and begin at 820: a target at x 100 gets side 1
    // (bubble to its left), one at 900 gets side 3 (to its right). Between the bands the upper
    // half gives side 2 (above) and the lower half side 0 (below).
    const int leftBand = c.getX() + static_cast<int> (0.18f * static_cast<float> (c.getWidth()));
    const int rightBand = c.getX() + static_cast<int> (0.82f * static_cast<float> (c.getWidth()));
    if (p.x < leftBand || p.x > rightBand)
        return p.x >= c.getX() + c.getWidth() / 2 ? 3 : 1;
    return p.y < c.getY() + c.getHeight() / 2 ? 2 : 0;
}

// The shift that brings r back inside the display it lies on. A rectangle 200 wide at x 1800 on a
// display ending at 1920 gives 1920 - 200 - 1800 = -80. Displays that r does not touch are
// skipped, so one lying off all of them gets no shift. If several displays ask for a shift along
// the same axis, the last one counts.
juce::Point<int> HelpTipGeometry::screenOverlap (juce::Rectangle<int> r, const juce::Array<juce::Rectangle<int>>& displays)
{
    juce::Point<int> shift;
    if (r.isEmpty())
        return shift;
    for (const auto& d : displays)
    {
        if (d.isEmpty() || ! d.intersects (r))
            continue;
        if (r.getY() < d.getY())
            shift.y = d.getY() - r.getY();
        if (r.getBottom() > d.getBottom())
            shift.y = d.getBottom() - r.getHeight() - r.getY();
        if (r.getX() < d.getX())
            shift.x = d.getX() - r.getX();
        if (r.getRight() > d.getRight())
            shift.x = d.getRight() - r.getWidth() - r.getX();
    }
    return shift;
}

HelpTipGeometry::Placement HelpTipGeometry::place (juce::Rectangle<int> t, int side, int textWidth, int textHeight,
                                                   int maxWidth, float sigma,
                                                   const juce::Array<juce::Rectangle<int>>& displays)
{
    const auto px = [sigma] (float n) { return r (n, sigma); };

    Placement p;
    // The lower limit is applied last and therefore wins: the bubble is never narrower than the
    // scaled 180, even when maxWidth is smaller.
    const int bw = std::max (px (180), std::min (px (static_cast<float> (maxWidth)), textWidth + 2 * px (9)));
    const int bh = px (20) + textHeight + 3 * px (9);
    // Relative to the tip component, not to the bubble: the 14 in both coordinates is the margin
    // placeTip() adds around the bubble. The 20 leaves room for the title that paint() draws.
    p.textPosition = { px (9) + px (14), px (20) + px (18) + px (14) };

    const int gap = px (14);
    const int cx = t.getX() + t.getWidth() / 2 - bw / 2;
    const int cy = t.getY() + t.getHeight() / 2 - bh / 2;
    const int below = t.getBottom() + gap, above = t.getY() - gap - bh + 1;
    const int left = t.getX() - bw - gap, right = t.getRight() + gap;

    int bx = 0, by = 0;
    switch (side)
    {
        case 0: bx = cx; by = below; break;
        case 1: bx = left; by = cy; break;
        case 2: bx = cx; by = above; break;
        case 3: bx = right; by = cy; break;
        case 4: bx = cx; by = t.getY() + t.getHeight() / 2 + gap; break;
        default: break;
    }

    juce::RectangleList<int> screens;
    for (const auto& d : displays)
        screens.add (d);

    juce::Rectangle<int> bubble (bx, by, bw, bh);
    // The displays are tested as one joined area, so a bubble lying across two adjoining screens
    // is accepted as it is. The overlap then stays at zero and the arrow sits in the middle.
    if (screens.containsRectangle (bubble))
    {
        p.bubble = bubble;
        return p;
    }

    // Judged against the displays the bubble lies on: on a desk of several
    // screens it never fits all of them at once.
    bool fitsH = true, fitsV = true, onAny = false;
    for (const auto& d : displays)
    {
        if (d.isEmpty() || ! d.intersects (bubble))
            continue;
        onAny = true;
        fitsH = fitsH && d.getX() <= bx && bx + bw <= d.getRight();
        fitsV = fitsV && d.getY() <= by && by + bh <= d.getBottom();
    }
    // A bubble that touches no display would otherwise pass both tests untested.
    if (! onAny)
        fitsH = fitsV = false;

    p.overlap = screenOverlap (bubble, displays);
    if (! (fitsH && fitsV))
    {
        // A bubble moved to the other side is placed there exactly; the shift
        // applies only along the edge it keeps.
        if (side == 0 || side == 2)
        {
            // A bubble above or below its target slides sideways by the overlap and changes to the
            // opposite side if it does not fit vertically. With a gap of 14, a bubble 100 high
            // under a target spanning 1030 to 1050 would reach from 1064 to 1164; on a display
            // 1080 high it goes above instead, at 1030 - 14 - 100 + 1 = 917.
            bx = cx + p.overlap.x;
            if (! fitsV)
                by = side == 0 ? above : below;
        }
        else if (side == 1 || side == 3)
        {
            by = cy + p.overlap.y;
            if (! fitsH)
                bx = side == 1 ? right : left;
        }
    }

    bubble = { bx, by, bw, bh };
    // Last resort when the moved bubble does not fit either, and also for side 4, which has no
    // opposite side: centred on the target.
    if (! screens.containsRectangle (bubble))
        bubble = { cx, cy, bw, bh };
    p.bubble = bubble;
    return p;
}

// Builds the shape in the tip's own coordinates, though both rectangles passed in are screen
// coordinates and serve only to choose the arrow's edge. The inset is the strip the arrow lives
// in; its point reaches the component's border.
juce::Path HelpTipGeometry::outline (int width, int height, juce::Rectangle<int> tipOnScreen, juce::Rectangle<int> t,
                                     juce::Point<int> overlap, float sigma)
{
    constexpr int inset = 14;
    const int bodyW = std::max (width - 2 * inset, 0), bodyH = std::max (height - 2 * inset, 0);

    juce::Path path;
    path.addRoundedRectangle (static_cast<float> (inset), static_cast<float> (inset), static_cast<float> (bodyW),
                              static_cast<float> (bodyH), static_cast<float> (r (4, sigma)));

    if (t.contains (tipOnScreen))
        return path;

    const int h2 = r (8, sigma) / 2;
    const int tcx = t.getX() + t.getWidth() / 2;
    const auto triangle = [&path] (int x1, int y1, int x2, int y2, int x3, int y3)
    {
        path.addTriangle (static_cast<float> (x1), static_cast<float> (y1), static_cast<float> (x2),
                          static_cast<float> (y2), static_cast<float> (x3), static_cast<float> (y3));
    };

    // A target whose centre lies beyond the tip's left or right end gets an arrow on that side.
    // Otherwise the arrow goes on the top or bottom edge, whichever faces the target's centre.
    if (tcx < tipOnScreen.getX() || tcx > tipOnScreen.getRight())
    {
        const int yc = height / 2 - overlap.y;
        if (tcx < tipOnScreen.getCentreX())
            triangle (inset, yc - h2, inset, yc + h2, 0, yc);
        else
            triangle (inset + bodyW, yc - h2, inset + bodyW, yc + h2, width, yc);
    }
    else
    {
        // Undoes the sideways slide so that the arrow still points at the target: a bubble pushed
        // 80 to the left has an overlap of -80, which puts the arrow 80 to the right of the
        // middle.
        const int xc = width / 2 - overlap.x;
        if (t.getY() + t.getHeight() / 2 < tipOnScreen.getCentreY())
            triangle (xc - h2, inset, xc + h2, inset, xc, 0);
        else
            triangle (xc - h2, inset + bodyH, xc + h2, inset + bodyH, xc, height);
    }
    return path;
}

juce::Array<juce::Rectangle<int>> HelpTipGeometry::displayAreas()
{
    juce::Array<juce::Rectangle<int>> areas;
    for (const auto& d : juce::Desktop::getInstance().getDisplays().displays)
        areas.add (d.userArea);
    return areas;
}

//==============================================================================
// Hover logic

void HelpHoverLogic::tick (const Input& in, Host& host)
{
    // Without focus everything about the current area is forgotten, so after focus returns the
    // mouse has to move over an area before help can come up again.
    if (! in.focused)
    {
        host.hideTip();
        hoverIndex = -1;
        shownIndex = -1;
        hoverTicks = 0;
        return;
    }

    // The counters are compared with those of the last focused tick, so a click made between two
    // ticks is noticed as well. It hides the tip but leaves shownIndex alone, which keeps the tip
    // from returning while the mouse stays in the same area.
    const bool clicked = in.clickCount > lastClickCount || in.wheelCount > lastWheelCount;
    lastClickCount = in.clickCount;
    lastWheelCount = in.wheelCount;

    host.placeTip();
    if (clicked)
        host.hideTip();

    if (in.mouse != lastMousePosition)
    {
        lastMousePosition = in.mouse;
        const int under = host.areaAt (in.mouse);
        if (under == hoverIndex)
        {
        }
        else if (under >= 0 && ! in.dragging)
        {
            hoverIndex = under;
            // With no area shown yet, the wait starts from zero. Once one has been shown, moving
            // straight into the next area switches the tip over without a wait.
            if (shownIndex == -1)
                hoverTicks = 0;
            else
            {
                shownIndex = under;
                host.showTip();
            }
        }
        else
        {
            // Reached on leaving all areas, and also on entering another one during a drag, so no
            // help pops up in the middle of a drag.
            host.hideTip();
            hoverIndex = -1;
            shownIndex = -1;
            host.clearOverlap();
            if (! host.isTipVisible())
                ++hiddenTicks;
            return;
        }
    }

    // No area is waiting for its tip here. Ticks without a visible tip are counted, and the wait
    // below uses that count to tell a short gap between two areas from a fresh start.
    if (hoverIndex == -1 || hoverIndex == shownIndex)
    {
        if (! host.isTipVisible())
            ++hiddenTicks;
        return;
    }
    if (host.isTipVisible())
        return;

    // A fresh hover sees hoverTicks at 0 on its first tick and at 6 on its seventh, which shows
    // the tip: about 600 ms at the overlay's 100 ms timer. If no more than two hidden ticks were
    // counted since the last tip, the new one comes up at once.
    if (hoverTicks > 5 || hiddenTicks <= 2)
    {
        hoverTicks = 0;
        hiddenTicks = 0;
        shownIndex = hoverIndex;
        host.showTip();
    }
    else
        ++hoverTicks;
}

//==============================================================================
// The tip

DynamicHelpTip::DynamicHelpTip (DynamicHelpOverlay* ownerToUse) : owner (ownerToUse)
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
    bubbleText.setMultiLine (true, true);
    bubbleText.setReadOnly (true);
    bubbleText.setCaretVisible (false);
    bubbleText.setScrollbarsShown (false);
    bubbleText.setInterceptsMouseClicks (false, false);
    bubbleText.setLookAndFeel (&bubbleLookAndFeel);
    addAndMakeVisible (bubbleText);
}

// The look-and-feel is a member too and must not be destroyed while the text field still refers to
// it.
DynamicHelpTip::~DynamicHelpTip() { bubbleText.setLookAndFeel (nullptr); }

int DynamicHelpTip::getArrowPosition() const
{
    if (arrowSide != -1)
        return arrowSide;
    // Screen bounds, as the target is in screen coordinates: a plug-in window
    // embedded in a host reports its position relative to the host's window.
    juce::Rectangle<int> window;
    if (owner != nullptr)
        if (auto* top = owner->getTopLevelComponent())
            window = top->getScreenBounds();
    return HelpTipGeometry::automaticSide (targetArea.getTopLeft(), window);
}

juce::Point<int> DynamicHelpTip::getScreenOverlap (const juce::Rectangle<int>& r) const
{
    return HelpTipGeometry::screenOverlap (r, HelpTipGeometry::displayAreas());
}

// More than a getter: it also moves the text field into place and stores the overlap that paint()
// needs. It reads the field's current size, so the text must be set and measured before the call.
juce::Rectangle<int> DynamicHelpTip::getBubbleBounds()
{
    const auto p = HelpTipGeometry::place (targetArea, getArrowPosition(), bubbleText.getWidth(),
                                           bubbleText.getHeight(), maxWidth, tipScale,
                                           HelpTipGeometry::displayAreas());
    bubbleText.setIndents (0, 0);
    bubbleText.setTopLeftPosition (p.textPosition);
    screenOverlap = p.overlap;
    return p.bubble;
}

void DynamicHelpTip::paint (juce::Graphics& g)
{
    const float sigma = tipScale;
    const int w = getWidth(), h = getHeight();
    const auto path = HelpTipGeometry::outline (w, h, getScreenBounds(), targetArea, screenOverlap, sigma);

    // Offsets for the soft shadow, rounded to whole pixels: at scale 1 they are -1, 1 and 2, at
    // scale 2 they are -2, 2 and 4. The darker copies go up, left and right, the fainter ones
    // downwards; the white fill then covers all but their rims.
    const auto n = static_cast<float> (std::floor (0.5f - sigma));
    const auto p = static_cast<float> (std::floor (0.5f + sigma));
    const auto q = static_cast<float> (std::floor (0.5f + 2.0f * sigma));
    g.setColour (juce::Colour (0x30000000));
    for (const auto& offset : { juce::Point<float> (0.0f, n), juce::Point<float> (n, 0.0f), juce::Point<float> (p, 0.0f) })
        g.fillPath (path, juce::AffineTransform::translation (offset));
    g.setColour (juce::Colour (0x15000000));
    for (const auto& offset : { juce::Point<float> (0.0f, p), juce::Point<float> (p, p), juce::Point<float> (q, q) })
        g.fillPath (path, juce::AffineTransform::translation (offset));

    g.setColour (juce::Colours::white);
    g.fillPath (path);

    const auto px = [sigma] (float v) { return HelpTipGeometry::r (v, sigma); };
    g.setColour (juce::Colours::black);
    g.setFont (FontManager::getBoldFont (static_cast<float> (px (16)), false));
    g.drawText (title, juce::Rectangle<int> (px (24), px (22), w - 2 * px (23), px (20)),
                juce::Justification::centredLeft, true);
}

//==============================================================================
// The overlay

DynamicHelpOverlay::DynamicHelpOverlay() : sources (HelpText::Sources::embedded())
{
    setInterceptsMouseClicks (false, false);
    setBufferedToImage (false);

    const auto user = HelpText::readUserFile (HelpText::userFileLocation());
    sources.userHelpJson = user.json;
    userFileError = user.error;
    if (userFileError.isNotEmpty())
    {
        // Told once the overlay sits in the editor, so the box can be placed over it.
        juce::Component::SafePointer<DynamicHelpOverlay> self (this);
        // Runs from the message loop after the constructor has returned. The overlay may be
        // deleted before that, which the safe pointer reveals.
        juce::MessageManager::callAsync ([self, message = userFileError]
        {
            if (self == nullptr)
                return;
            const auto options = juce::MessageBoxOptions()
                                     .withIconType (juce::MessageBoxIconType::NoIcon)
                                     .withTitle ("Help.json Error")
                                     .withMessage (message)
                                     .withButton ("Ok")
                                     .withAssociatedComponent (self.getComponent());
            EditorAlert::show (options);
        });
    }

    // The hover logic gets its input through this replaceable function, so it can be driven
    // without a real mouse. An empty function stops the ticks from doing anything.
    readInput = [this] { return readDesktopInput(); };

    tip.addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks
                      | juce::ComponentPeer::windowIgnoresKeyPresses);
    tip.setAlwaysOnTop (true);
    tip.setVisible (false);

    startTimer (100);
}

DynamicHelpOverlay::~DynamicHelpOverlay()
{
    // No tick may run on a half-destroyed overlay; the tip's window goes with the tip.
    stopTimer();
}

void DynamicHelpOverlay::resized()
{
    // The cap is in unscaled units, as place() and showHelpItem() apply the scale to it. A width
    // of 1200 would give about 500 and is held at 360.
    tip.maxWidth = std::min (static_cast<int> (static_cast<float> (getWidth()) / 2.4f), 360);
    repaint();
    hover.hoverIndex = -1;
    hover.shownIndex = -1;
}

void DynamicHelpOverlay::setScale (float s)
{
    AbstractOverlay::setScale (s);
    dialogLookAndFeel.scale = s;
    tip.tipScale = s * helpScaleFactor;
    const auto font = FontManager::getRegularFont (static_cast<float> (HelpTipGeometry::r (15, tip.tipScale)), false);
    tip.bubbleText.setFont (font);
    // setFont() affects only text entered from now on; the text already in the field has to be
    // changed separately.
    tip.bubbleText.applyFontToAllText (font);
    tip.repaint();
}

void DynamicHelpOverlay::addHelpArea (juce::Rectangle<int> bounds, const juce::String& key, int arrowSide, int option)
{
    helpAreas.add ({ bounds, key, arrowSide, option });
}

void DynamicHelpOverlay::clearHelpAreas()
{
    helpAreas.clear();
    helpAreas.minimiseStorageOverheads();
}

int DynamicHelpOverlay::getHelpAreaIndexBelowCursor (juce::Point<int> p) const
{
    // The first match wins, so where areas overlap, the one added earlier decides. The index is
    // what the hover logic remembers; it loses its meaning when the list is cleared and filled
    // anew.
    for (int i = 0; i < helpAreas.size(); ++i)
        if (helpAreas.getReference (i).bounds.contains (p))
            return i;
    return -1;
}

HelpHoverLogic::Input DynamicHelpOverlay::readDesktopInput() const
{
    auto& desktop = juce::Desktop::getInstance();
    HelpHoverLogic::Input in;
    // An overlay without a window has no peer and reports no focus, which makes the hover logic
    // hide the tip.
    auto* peer = getPeer();
    in.focused = peer != nullptr && peer->isFocused();
    in.clickCount = desktop.getMouseButtonClickCounter();
    in.wheelCount = desktop.getMouseWheelMoveCounter();
    in.mouse = getMouseXYRelative();
    in.dragging = desktop.getMainMouseSource().isDragging();
    return in;
}

void DynamicHelpOverlay::timerCallback()
{
    if (readInput == nullptr)
        return;
    hover.tick (readInput(), *this);
}

void DynamicHelpOverlay::placeTip()
{
    const int m = HelpTipGeometry::r (14, tip.tipScale);
    auto bounds = tip.getBubbleBounds().expanded (m);
    tip.setBounds (bounds.withSize (std::max (bounds.getWidth(), 0), std::max (bounds.getHeight(), 0)));
}

void DynamicHelpOverlay::showHelpItem()
{
    const int index = hover.hoverIndex;
    // The remembered index may be older than the current list, hence the range check. The empty
    // area used instead has no key, finds no title and hides the tip below.
    const auto area = (index >= 0 && index < helpAreas.size()) ? helpAreas.getReference (index) : HelpArea();
    const auto entry = sources.lookup (area.key);
    if (entry.title.isEmpty())
    {
        // Nothing to show here; a bubble still up belongs to another area.
        tip.setVisible (false);
        return;
    }

    const float sigma = tip.tipScale;
    tip.arrowSide = area.arrowSide;
    tip.targetArea = localAreaToGlobal (area.bounds);
    tip.title = entry.title;
    tip.bubbleText.setText (entry.description, false);

    // The 18 are the side paddings of 9 that place() adds again. With maxWidth 360 at scale 1 the
    // text is 342 wide and the bubble comes to exactly 360.
    const int w = static_cast<int> (std::floor (static_cast<float> (tip.maxWidth - 18) * sigma + 0.5f));
    // The text wraps at the field's width, so the width has to be set, with any height, before
    // getTextHeight() can tell how high the field must be.
    tip.bubbleText.setBounds (0, 0, w, 10);
    tip.bubbleText.setBounds (0, 0, w, tip.bubbleText.getTextHeight() + 2);
    tip.bubbleText.setScrollbarsShown (false);

    // Must follow the lines above: placement reads the side, the target and the final size of the
    // text field.
    placeTip();

    // A blind area shows nothing, yet counts as showing: nothing else comes up
    // while the mouse stays on it.
    tip.setAlpha (entry.title == "*BLIND*" ? 0.0f : 1.0f);
    tip.setVisible (true);
    tip.bubbleText.setVisible (true);
    tip.repaint();
}
