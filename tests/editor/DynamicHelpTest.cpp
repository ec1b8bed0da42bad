/*
 * Tests help mode from the inside out: merging and reading the help texts, placing the bubble and
 * its arrow, timing when it appears, and the whole overlay inside an editor. The timing tests feed
 * a hover logic one input per tick through a fake host, so no clock or window is involved. The
 * editor tests stop the overlay's timer, replace its input reader and call its timer callback by
 * hand, which makes the same logic run in a fixed number of ticks. Tests that need the user's help
 * file write it before the overlay is constructed, because the overlay reads it at that point.
 * Alerts appear once messages are pumped, so tests pump before looking for them.
 */
#include "editor/DynamicHelpOverlay.h"
#include "editor/QuendalEditor.h"

#include "EditorTestSupport.h"

#include "../lookandfeel/LookAndFeelTestSupport.h"
#include "../processor/ProductTestHome.h"
#include "support/MessagePump.h"

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

namespace
{
using Rect = juce::Rectangle<int>;

// A parse failure is recorded without ending the test, since a function that returns a value
// cannot use ASSERT; the caller then goes on with whatever the parser left in v.
juce::var json (const char* text)
{
    juce::var v;
    EXPECT_TRUE (HelpText::parseJson (text, v).wasOk()) << text;
    return v;
}

// A host for the hover logic: areas on a line, a tip that is shown or not.
struct FakeHost : HelpHoverLogic::Host
{
    juce::Array<Rect> areas;
    bool visible = false;
    int shows = 0;
    // Must be set before the first tick that can show a tip, because showTip() reads the hovered
    // index through it; Hover's constructor does this.
    HelpHoverLogic* logic = nullptr;
    // The index hovered at the moment of each show, in order, so a test can tell which area a
    // bubble belonged to and not just that one appeared.
    juce::Array<int> shownAreas;

    // The first match wins, so the order of areas decides overlaps. Right and bottom edges are
    // exclusive: with Hover's areas, x = 9 is area 0 and x = 10 is area 1.
    int areaAt (juce::Point<int> p) const override
    {
        for (int i = 0; i < areas.size(); ++i)
            if (areas[i].contains (p))
                return i;
        return -1;
    }
    bool isTipVisible() const override { return visible; }
    void hideTip() override { visible = false; }
    void showTip() override
    {
        visible = true;
        ++shows;
        shownAreas.add (logic->hoverIndex);
    }
    // The timing tests check when a tip shows and not where, so placing it and clearing its shift
    // do nothing.
    void placeTip() override {}
    void clearOverlap() override {}
};

// Bundles the logic, its host and the input, which is kept between ticks: a changed counter or
// flag stays in force until the test changes it again. Do not copy one, as the copy's host would
// still point at the first one's logic.
struct Hover
{
    Hover()
    {
        host.logic = &logic;
        // Areas 0 and 1 touch, so the mouse can pass between them without a tick over nothing.
        // From x = 20 to 39 there is a gap, which is why the tests use (30, 5) as "on no area".
        host.areas = { Rect (0, 0, 10, 10), Rect (10, 0, 10, 10), Rect (40, 0, 10, 10) };
        in.focused = true;
    }
    // One tick with the mouse at p; returns whether the tip shows afterwards.
    bool at (juce::Point<int> p)
    {
        in.mouse = p;
        logic.tick (in, host);
        return host.visible;
    }
    // Ticks at p until the tip shows; the number of ticks, or -1 after 20.
    int ticksUntilShown (juce::Point<int> p)
    {
        // Counts from 1 and includes the tick on which the mouse enters, so a wait of 6 further
        // ticks comes out as 7. A tip that is already up and stays up gives 1.
        for (int i = 1; i <= 20; ++i)
            if (at (p))
                return i;
        return -1;
    }

    HelpHoverLogic logic;
    FakeHost host;
    HelpHoverLogic::Input in;
};

// The user's own help file, in the test run's configuration folder.
juce::File userFile() { return HelpText::userFileLocation(); }

// For tests that need a message loop and the user's help file. The JUCE initialiser is a member,
// so it is alive before SetUp() and until after TearDown(), which still has alerts to close.
class HelpFixture : public ProductTest
{
protected:
    void SetUp() override
    {
        ProductTest::SetUp();
        // The tests write the user's file straight into this folder, so it has to exist first.
        folder().createDirectory();
    }
    void TearDown() override
    {
        // Cancelling only asks the alerts to go; the pump after it lets them finish while the
        // message loop and the test's folder still exist. Otherwise an open alert could show up in
        // the next test.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        test_pump::pumpMessages();
        ProductTest::TearDown();
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
};

using editor_test::openAlertTexts;
} // namespace

//==============================================================================
// Texts

TEST (HelpTexts, LaterSourcesOverrideEarlierOnes)
{
    // Key "a" is in all four sources under a different title each, so the title found names the
    // source that won. The other keys each cover one gap: no title, no text, nested markup, or a
    // value that is not an object.
    HelpText::Sources s;
    s.helpRoot = juce::parseXML (R"(<help><a title="XML A"><![CDATA[from xml]]></a><b><![CDATA[no title]]></b>)"
                                 R"(<empty title="Empty"/><d title="Only XML">line one<i>inner</i></d></help>)");
    s.defaultHelpRoot = juce::parseXML (R"(<helpResources><a title="Default A">default text</a></helpResources>)");
    s.helpJson = json (R"({"help": {"c": {"title": "JSON C", "description": "from json"}, "a": {"title": "JSON A"}}})");
    s.userHelpJson = json (R"({"help": {"a": {"title": "User A", "description": "from the user"},)"
                           R"( "c": {"title": "User C"}, "e": {"description": "no title"}, "f": 7}})");

    const struct
    {
        const char* key;
        const char* title;
        const char* description;
    } cases[] = {
        { "a", "User A", "from the user" },
        // The user's entry has a title only: its missing description shows as
        // such, whatever an earlier source had.
        { "c", "User C", "Error: description" },
        { "b", "Warning: Missing headline", "no title" },
        { "empty", "Empty", "" },
        { "d", "Only XML", "line one" },
        { "e", "Error: title", "no title" },
        { "f", "", "" },
        { "nowhere", "", "" },
        { "", "", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        // Missing parts read differently by format: "b" from XML gets a warning as its headline,
        // while "e" from JSON gets an error text. For "d" just the element's own text counts, so
        // "inner" from its child is left out.
        const auto entry = s.lookup (c.key);
        EXPECT_EQ (entry.title, juce::String (c.title));
        EXPECT_EQ (entry.description, juce::String (c.description));
    }

    // The embedded texts: the toolbar's in the default XML, the product's in JSON.
    const auto embedded = HelpText::Sources::embedded();
    // Fatal checks, because the lookups below mean little without both XML trees.
    ASSERT_NE (embedded.helpRoot, nullptr);
    ASSERT_NE (embedded.defaultHelpRoot, nullptr);
    EXPECT_TRUE (embedded.defaultHelpJson.isVoid());
    EXPECT_EQ (embedded.lookup ("abStates").title, "A/B States");
    EXPECT_TRUE (embedded.lookup ("abStates").description.startsWith ("A/B allows to switch"));
    EXPECT_EQ (embedded.lookup ("help").title, "Dynamic help mode");
    EXPECT_EQ (embedded.lookup ("button_active").title, "Active");
    EXPECT_EQ (embedded.lookup ("spectrum_area").title, "Spectrum Display");
}

// Runs one reader over good, damaged, oversized and odd inputs. Each must return promptly with
// either entries or none, and a file that is simply not there must not count as an error.
TEST_F (HelpFixture, UserFileIsCappedCheckedAndParsedSafely)
{
    const auto dir = folder().getChildFile ("cases");
    ASSERT_TRUE (dir.createDirectory());
    const auto write = [&] (const char* name, const juce::MemoryBlock& bytes)
    {
        const auto f = dir.getChildFile (name);
        EXPECT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));
        return f;
    };
    // The byte count leaves out the terminating zero, so the file holds exactly the text. The two
    // cases at the cap depend on that.
    const auto text = [] (const juce::String& t) { return juce::MemoryBlock (t.toRawUTF8(), t.getNumBytesAsUTF8()); };

    const juce::String valid = R"({"help": {"abStates": {"title": "Mine", "description": "my words"}}})";
    juce::MemoryBlock withBom ("\xef\xbb\xbf", 3);
    withBom.append (valid.toRawUTF8(), valid.getNumBytesAsUTF8());
    // The text is 68 bytes long, so a cap of 68 accepts it and a cap of 67 refuses it: the limit
    // is inclusive.
    const auto validBytes = static_cast<juce::int64> (valid.getNumBytesAsUTF8());
    // Opening a pipe for reading normally blocks until somebody opens it for writing. A reader
    // that did not check the file's kind first would hang the test here instead of failing it.
    const auto fifo = dir.getChildFile ("fifo.json");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const struct
    {
        const char* name;
        juce::File file;
        juce::int64 cap;
        bool entries;
        // A null pointer means that the path counts as having no file: no entries and no error
        // either. Any other value in a row without entries also requires the error text to be
        // non-empty.
        const char* error; // part of the error text, "" for none
    } cases[] = {
        { "valid", write ("valid.json", text (valid)), 4096, true, "" },
        { "byte-order mark", write ("bom.json", withBom), 4096, true, "" },
        { "exactly at the cap", write ("cap.json", text (valid)), validBytes, true, "" },
        { "one byte over the cap", write ("over.json", text (valid)), validBytes - 1, false, "larger than" },
        { "broken", write ("broken.json", text (R"({"help": {"a": )")), 4096, false, "" },
        { "nested without end", write ("deep.json", text (juce::String::repeatedString ("[", 200000))), 1 << 20, false,
          "nested" },
        { "not UTF-8", write ("latin.json", juce::MemoryBlock ("{\"help\": \"\xe9\"}", 13)), 4096, false, "UTF-8" },
        { "missing", dir.getChildFile ("missing.json"), 4096, false, nullptr },
        { "a folder", dir, 4096, false, nullptr },
        { "a pipe nobody writes to", fifo, 4096, false, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto user = HelpText::readUserFile (c.file, c.cap);
        EXPECT_EQ (user.json.isObject(), c.entries);
        if (c.error == nullptr)
            EXPECT_TRUE (user.error.isEmpty()) << user.error;
        else if (! c.entries)
            EXPECT_TRUE (user.error.contains (c.error) && user.error.isNotEmpty()) << user.error;
        else
            EXPECT_TRUE (user.error.isEmpty()) << user.error;
    }

    // Brackets inside strings are text, not nesting.
    EXPECT_TRUE (HelpText::jsonNestingWithin (R"({"a": "[[[[[[[[", 'b': '{{{{\'{{{{'})", 2));
    // Three levels against a limit of two. The brackets are never closed, which shows that depth
    // is judged without the text being valid JSON.
    EXPECT_FALSE (HelpText::jsonNestingWithin ("[[[", 2));
}

// Each block constructs a new overlay, since a change to the file does not reach one that already
// exists.
TEST_F (HelpFixture, TheOverlayReadsTheUserFileAndReportsOneItCannotUse)
{
    ASSERT_TRUE (userFile().replaceWithText (
        R"({"help": {"abStates": {"title": "My states", "description": "Mine."}, "settings": {"title": "Only a title"}}})"));
    {
        DynamicHelpOverlay overlay;
        EXPECT_TRUE (overlay.getUserFileError().isEmpty());
        EXPECT_EQ (overlay.getSources().lookup ("abStates").title, "My states");
        // The embedded texts do have a "settings" entry, but a user entry replaces the whole
        // entry, so its missing description is not filled in from there.
        EXPECT_EQ (overlay.getSources().lookup ("settings").description, "Error: description");
        EXPECT_EQ (overlay.getSources().lookup ("help").title, "Dynamic help mode");
        // A report would open from the message loop, so without this pump the check for no alerts
        // would pass even if one were on its way.
        test_pump::pumpMessages();
        EXPECT_TRUE (openAlertTexts().isEmpty());
    }

    // Broken: reported once with the parser's words; the other sources work on.
    ASSERT_TRUE (userFile().replaceWithText (R"({"help": {"abStates": {"title": "My states",)"));
    {
        DynamicHelpOverlay overlay;
        const auto error = overlay.getUserFileError();
        EXPECT_TRUE (error.isNotEmpty());
        EXPECT_EQ (overlay.getSources().lookup ("abStates").title, "A/B States");
        test_pump::pumpMessages();
        // Comparing the whole list also proves that there is exactly one alert and that it carries
        // the same words as getUserFileError().
        EXPECT_EQ (openAlertTexts(), juce::StringArray ("Help.json Error. " + error));
    }
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    test_pump::pumpMessages();

    // Too big: not read at all.
    ASSERT_TRUE (userFile().replaceWithText (
        "{\"help\": {}, \"pad\": \"" + juce::String::repeatedString ("x", (int) HelpText::maxUserFileBytes) + "\"}"));
    {
        // The padding alone is as long as the limit, so the text around it takes the file over. It
        // is otherwise valid JSON, which leaves its size as the reason to refuse it.
        DynamicHelpOverlay overlay;
        EXPECT_TRUE (overlay.getUserFileError().contains ("larger than"));
        EXPECT_TRUE (overlay.getSources().userHelpJson.isVoid());
    }
    // An overlay gone before its report was due reports nothing.
    {
        // The oversized file is still in place, so this overlay has an error to report. It and the
        // one before are destroyed before messages are pumped, so a report that outlived its
        // overlay would appear in the check below.
        DynamicHelpOverlay overlay;
    }
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    test_pump::pumpMessages();
    EXPECT_TRUE (openAlertTexts().isEmpty());
}

//==============================================================================
// Geometry

TEST (HelpTipPlacement, BubblesStayOnScreenBesideTheirArea)
{
    const juce::Array<Rect> screen { Rect (0, 0, 1600, 1200) };
    // The bubble is the text plus 9 at the left, right and bottom and 38 at the top: 282 + 18 =
    // 300 wide and 60 + 47 = 107 high. The window adds a margin of 14 all round for the arrow,
    // which puts the text at (23, 52) in it.
    const int tw = 282, th = 60, maxWidth = 300;
    const int bw = 300, bh = 20 + th + 27;
    const struct
    {
        const char* name;
        Rect target;
        // The preferred side: 0 below, 1 left, 2 above, 3 right, 4 below the area's centre. A side
        // without room gives way to the opposite one, and if neither fits the bubble is centred.
        // For example, below an area ending at 1190 it would start at 1204, past the screen's
        // 1200, so it goes above.
        int side;
        Rect bubble;
    } cases[] = {
        { "below", { 500, 500, 40, 20 }, 0, { 520 - bw / 2, 534, bw, bh } },
        { "left", { 500, 500, 40, 20 }, 1, { 500 - bw - 14, 510 - bh / 2, bw, bh } },
        { "above", { 500, 500, 40, 20 }, 2, { 520 - bw / 2, 500 - 14 - bh + 1, bw, bh } },
        { "right", { 500, 500, 40, 20 }, 3, { 554, 510 - bh / 2, bw, bh } },
        { "below the centre", { 500, 500, 40, 20 }, 4, { 520 - bw / 2, 524, bw, bh } },
        { "below, at the bottom edge: above", { 500, 1170, 40, 20 }, 0, { 520 - bw / 2, 1170 - 14 - bh + 1, bw, bh } },
        { "above, at the top edge: below at the usual gap", { 500, 10, 40, 20 }, 2, { 520 - bw / 2, 44, bw, bh } },
        { "right, at the right edge: left", { 1550, 500, 40, 20 }, 3, { 1550 - bw - 14, 510 - bh / 2, bw, bh } },
        { "below, at the left edge: shifted right", { 0, 500, 20, 20 }, 0, { 0, 534, bw, bh } },
        { "left, at the left edge: right", { 5, 500, 20, 20 }, 1, { 39, 510 - bh / 2, bw, bh } },
        { "left, near the top left corner: right, shifted down", { 200, 5, 20, 20 }, 1, { 234, 0, bw, bh } },
        { "fits nowhere: centred", { 0, 0, 1600, 1200 }, 0, { 800 - bw / 2, 600 - bh / 2, bw, bh } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto p = HelpTipGeometry::place (c.target, c.side, tw, th, maxWidth, 1.0f, screen);
        EXPECT_EQ (p.bubble, c.bubble);
        EXPECT_EQ (p.textPosition, juce::Point<int> (23, 52));
    }

    // The kept shift: what moved the bubble along the edge it kept.
    EXPECT_EQ (HelpTipGeometry::place ({ 0, 500, 20, 20 }, 0, tw, th, maxWidth, 1.0f, screen).overlap,
               juce::Point<int> (140, 0));

    // Two screens side by side: a bubble that only reaches below the left
    // screen is moved up, not sent to the other side of its area.
    const juce::Array<Rect> desk { Rect (0, 0, 1600, 1200), Rect (1600, 0, 1600, 1200) };
    const auto p = HelpTipGeometry::place ({ 1200, 1180, 20, 20 }, 3, tw, th, maxWidth, 1.0f, desk);
    // Centred on the area it would run from 1137 to 1244, 44 past the screen's bottom, so its top
    // moves up to 1093. The preferred side, right, still has room and is kept.
    EXPECT_EQ (p.bubble, Rect (1234, 1200 - bh, bw, bh));

    // At scale 2 every length doubles, and the bubble is at least 360 wide.
    const auto big = HelpTipGeometry::place ({ 500, 500, 40, 20 }, 0, 100, th, maxWidth, 2.0f, screen);
    // The text needs just 100 + 2 * 18 = 136 here, so the minimum of 2 * 180 decides the width.
    // The gap doubles as well: 520 + 28 = 548.
    EXPECT_EQ (big.bubble.getWidth(), 360);
    EXPECT_EQ (big.bubble.getY(), 548);
    EXPECT_EQ (big.textPosition, juce::Point<int> (46, 104));

    // This window spans x 100 to 600 and y 100 to 500. Less than 90 from its left or right edge
    // the bubble goes out on that side; in between, the upper half gives above and the lower half,
    // from y = 300, gives below.
    const Rect window (100, 100, 500, 400);
    const struct
    {
        juce::Point<int> p;
        int side;
    } sides[] = { { { 110, 300 }, 1 }, { { 189, 150 }, 1 }, { { 190, 150 }, 2 }, { { 400, 299 }, 2 },
                  { { 400, 300 }, 0 }, { { 510, 300 }, 0 }, { { 511, 300 }, 3 } };
    for (const auto& s : sides)
        EXPECT_EQ (HelpTipGeometry::automaticSide (s.p, window), s.side) << s.p.toString();

    // The result is the move that brings the rectangle back: its right edge at 1700 needs -100 and
    // its bottom at 1250 needs -50. A rectangle that touches no screen gets no move.
    EXPECT_EQ (HelpTipGeometry::screenOverlap ({ 1500, 1150, 200, 100 }, screen), juce::Point<int> (-100, -50));
    EXPECT_EQ (HelpTipGeometry::screenOverlap ({ -10, -20, 200, 100 }, screen), juce::Point<int> (10, 20));
    EXPECT_EQ (HelpTipGeometry::screenOverlap ({ 5000, 5000, 20, 20 }, screen), juce::Point<int> ());
}

TEST (HelpTipPlacement, TheArrowPointsAtTheArea)
{
    // The window of a 300 by 107 bubble with its 14 margin on each side. The arrow is drawn in
    // that margin, so the outline's bounds reach the window's edge on the side facing the area and
    // stay 14 away on the others.
    const int w = 328, h = 135;
    const Rect target (500, 500, 40, 20);
    const struct
    {
        const char* name;
        Rect tip;
        juce::Rectangle<float> expected; // bounds of the outline
    } cases[] = {
        { "tip below: arrow up", { 356, 520, w, h }, { 14, 0, w - 28, h - 14 } },
        { "tip above: arrow down", { 356, 380, w, h }, { 14, 14, w - 28, h - 14 } },
        { "tip right: arrow left", { 540, 450, w, h }, { 0, 14, w - 14, h - 28 } },
        { "tip left: arrow right", { 172, 450, w, h }, { 14, 14, w - 14, h - 28 } },
        { "tip inside the area: no arrow", { 0, 0, 100, 60 }, { 14, 14, 72, 32 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The row's name picks the target: the "inside" row gets one that encloses the tip, so
        // renaming it would change what is tested.
        const auto inside = juce::String (c.name).contains ("inside");
        const auto path = HelpTipGeometry::outline (c.tip.getWidth(), c.tip.getHeight(), c.tip,
                                                    inside ? Rect (-10, -10, 200, 200) : target, {}, 1.0f);
        EXPECT_EQ (path.getBounds(), c.expected);
    }
    // A bubble shifted along the edge draws its arrow back by the shift.
    const auto shifted = HelpTipGeometry::outline (w, h, { 356, 520, w, h }, target, { 40, 0 }, 1.0f);
    // At y = 3 the point lies in the margin, where nothing but the arrow can cover it. With a
    // shift of 40 the arrow has moved from x = 164 to 124.
    EXPECT_FALSE (shifted.contains ((float) w / 2, 3.0f));
    EXPECT_TRUE (shifted.contains ((float) (w / 2 - 40), 3.0f));
}

//==============================================================================
// When the bubble shows

TEST (HelpHover, BubbleTimingClicksDragsAndFocus)
{
    {
        SCOPED_TRACE ("coming to rest after the bubble was hidden a while");
        // The ticks off any area come first on purpose: a fresh logic shows its first area at
        // once, as the focus block below checks, and that would hide the normal wait.
        Hover h;
        for (int i = 0; i < 4; ++i)
            h.at ({ 30, 5 });
        EXPECT_FALSE (h.at ({ 5, 5 })) << "the tick the mouse enters";
        EXPECT_EQ (h.ticksUntilShown ({ 5, 5 }), 6);
        EXPECT_EQ (h.host.shownAreas, juce::Array<int> ({ 0 }));

        // To the neighbour: replaced in the first tick that finds it there.
        EXPECT_TRUE (h.at ({ 15, 5 }));
        EXPECT_EQ (h.host.shownAreas, juce::Array<int> ({ 0, 1 }));

        // A click hides it; moving inside the area brings nothing back.
        h.in.clickCount++;
        // A click reaches the logic as a changed counter, not as an event. The area then stays
        // silent until the mouse has left it, however long it rests or moves there.
        EXPECT_FALSE (h.at ({ 15, 5 }));
        EXPECT_FALSE (h.at ({ 16, 6 }));
        for (int i = 0; i < 10; ++i)
            EXPECT_FALSE (h.at ({ 16, 6 }));
        // Out and back in: it shows again (after the wait, hidden for long).
        h.at ({ 30, 5 });
        // The same wait as above, counted with the entering tick: 1 + 6.
        EXPECT_EQ (h.ticksUntilShown ({ 15, 5 }), 7);

        // A wheel movement hides it as well.
        h.in.wheelCount++;
        EXPECT_FALSE (h.at ({ 15, 5 }));
    }
    {
        SCOPED_TRACE ("back on an area within two ticks of the bubble going");
        Hover h;
        for (int i = 0; i < 3; ++i)
            h.at ({ 30, 5 });
        EXPECT_EQ (h.ticksUntilShown ({ 5, 5 }), 7);
        h.at ({ 30, 5 });
        EXPECT_FALSE (h.host.visible);
        // The bubble had been gone for a single tick, so the wait is skipped although this is a
        // different area.
        EXPECT_TRUE (h.at ({ 45, 5 })) << "at once";
    }
    {
        SCOPED_TRACE ("a drag shows nothing");
        Hover h;
        for (int i = 0; i < 4; ++i)
            h.at ({ 30, 5 });
        h.in.clickCount++; // the press that starts the drag
        h.in.dragging = true;
        // Eight ticks on each area are one more than the seven that would show a bubble without
        // the drag.
        for (auto p : { juce::Point<int> (5, 5), juce::Point<int> (15, 5), juce::Point<int> (45, 5) })
            for (int i = 0; i < 8; ++i)
                EXPECT_FALSE (h.at (p));
        h.in.dragging = false;
        // The mouse is still on the area where the drag ended, just one pixel further. Unlike
        // after a plain click, it need not leave first, but the full wait starts anew.
        EXPECT_EQ (h.ticksUntilShown ({ 44, 5 }), 7);
    }
    {
        SCOPED_TRACE ("another window has the focus");
        Hover h;
        h.in.focused = false;
        for (int i = 0; i < 10; ++i)
            EXPECT_FALSE (h.at ({ 5, 5 }));
        h.in.focused = true;
        EXPECT_EQ (h.ticksUntilShown ({ 6, 5 }), 1) << "first area after help mode starts shows at once";
        h.in.focused = false;
        EXPECT_FALSE (h.at ({ 6, 5 }));
        EXPECT_EQ (h.logic.shownIndex, -1);
    }
}

//==============================================================================
// The overlay in the editor

class HelpInEditor : public editor_test::EditorOnProcessor<editor_test::StillEditor>
{
protected:
    // The folder must exist before the editor is made, and the pump lets work the editor has
    // posted finish before a test starts.
    void SetUp() override
    {
        EditorOnProcessor::SetUp();
        folder().createDirectory();
        makeEditor();
        test_pump::pumpMessages();
    }

    // Help mode switched on as the user does it, the overlay driven by the test.
    DynamicHelpOverlay& switchOn()
    {
        // Set without a notification and then handled by a direct call, so the handler runs once
        // and has finished when the next line reads helpOverlay. The returned reference is valid
        // until help mode goes off.
        editor->helpButton.setToggleState (true, juce::dontSendNotification);
        editor->buttonClicked (&editor->helpButton);
        auto* overlay = editor->helpOverlay;
        EXPECT_NE (overlay, nullptr);
        // From here on time passes through explicit timerCallback() calls, so the tick counts do
        // not depend on the machine's speed.
        overlay->stopTimer();
        // Focus, pointer and drag state are made up, while the click and wheel counters still come
        // from the desktop. Tests move the mouse by assigning the fixture's field.
        overlay->readInput = [this, overlay]
        {
            auto in = overlay->readDesktopInput();
            in.focused = true;
            in.mouse = mouse;
            in.dragging = false;
            return in;
        };
        return *overlay;
    }

    // Ticks with the mouse at p (editor coordinates) until the tip shows.
    bool restOn (DynamicHelpOverlay& overlay, juce::Point<int> p)
    {
        mouse = p;
        // Twelve ticks leave room beyond the seven the hover logic needs at most in its tests. If
        // a tip is already up and stays, this returns true after one tick, so check its title too.
        for (int i = 0; i < 12; ++i)
        {
            overlay.timerCallback();
            if (overlay.tip.isVisible())
                return true;
        }
        return false;
    }

    // Starts outside the editor, so no area is hovered until a test says so.
    juce::Point<int> mouse { -100, -100 };
};

TEST_F (HelpInEditor, TheToolbarsHelpShowsBelowItsButtonAndGoesWithHelpMode)
{
    editor_test::putOnDesktop (*editor, { 300, 300 });
    // Taken after the editor got its window, so the difference is the tip's window alone.
    const int desktopWindows = juce::Desktop::getInstance().getNumComponents();

    auto& overlay = switchOn();
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopWindows + 1) << "the tip's window";
    EXPECT_EQ (overlay.getBounds(), editor->getLocalBounds());
    bool clicksHere = true, clicksBelow = true;
    overlay.getInterceptsMouseClicks (clicksHere, clicksBelow);
    EXPECT_FALSE (clicksHere || clicksBelow) << "every click goes through to the editor";
    EXPECT_EQ (overlay.tip.maxWidth, std::min (static_cast<int> (editor->getWidth() / 2.4f), 360));
    editor->createHelpContent (&overlay);
    ASSERT_EQ (overlay.getHelpAreas().size(), 5);

    const auto button = editor->settingsButton.getBounds();
    ASSERT_TRUE (restOn (overlay, button.getCentre()));
    auto& tip = overlay.tip;
    EXPECT_EQ (tip.title, "Settings");
    EXPECT_TRUE (tip.bubbleText.getText().startsWith ("Opens the settings dialog"));
    EXPECT_EQ (tip.getAlpha(), 1.0f);
    EXPECT_TRUE (tip.isOnDesktop());
    EXPECT_EQ (tip.targetArea, editor->localAreaToGlobal (button));
    // Below the button at the usual gap, whole on the screen.
    const auto bubble = tip.getBounds().reduced (14);
    // Taking the 14 margin off the window leaves the bubble, which must keep the same gap as in
    // the geometry tests.
    EXPECT_EQ (bubble.getY(), tip.targetArea.getBottom() + 14);
    EXPECT_TRUE (juce::Desktop::getInstance().getDisplays().getTotalBounds (true).contains (tip.getBounds()));
    EXPECT_GT (tip.bubbleText.getHeight(), 20);
    EXPECT_EQ (tip.bubbleText.getPosition(), juce::Point<int> (23, 52));

    // What the user sees: a white bubble with its arrow and a dark title.
    const auto image = tip.createComponentSnapshot (tip.getLocalBounds(), true, 1.0f);
    {
        // Writes the picture to the working directory for a person to look at; no check reads it.
        // The old file is deleted first because the stream would append to it.
        juce::PNGImageFormat png;
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile ("help-tip.png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        png.writeImageToStream (image, out);
    }
    EXPECT_TRUE (lnf_test::pixelNear (image, 20, image.getHeight() - 20, juce::Colours::white));
    // The target is in screen coordinates, so the window's left edge is subtracted. At y = 10 the
    // image shows margin except where the arrow crosses it, so white there means the arrow is in
    // the right place.
    const int arrowX = tip.targetArea.getCentreX() - tip.getX();
    EXPECT_TRUE (lnf_test::pixelNear (image, arrowX, 10, juce::Colours::white)) << "arrow towards the button";
    EXPECT_TRUE (lnf_test::anyPixelDiffers (image, { 24, 22, 80, 20 }, juce::Colours::white, 100)) << "title ink";

    // A click hides it.
    overlay.hover.lastClickCount = -1;
    // The desktop's counter cannot be -1, so this tick sees a difference and takes it for a new
    // click.
    overlay.timerCallback();
    EXPECT_FALSE (tip.isVisible());

    // Help mode off: the overlay and its tip window are gone, tooltips are back.
    editor->helpButton.setToggleState (false, juce::dontSendNotification);
    editor->buttonClicked (&editor->helpButton);
    // The overlay and tip references above are dangling from here on; only the editor may be
    // asked.
    EXPECT_EQ (editor->helpOverlay, nullptr);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopWindows);
    EXPECT_TRUE (editor->tooltipWindow.isEnabled());
}

// A blind area takes part in hovering like any other but shows a fully transparent tip, which is
// how it keeps the areas beneath it quiet.
TEST_F (HelpInEditor, BlindAreasShowNothingAndHideWhatTheyCover)
{
    ASSERT_TRUE (userFile().replaceWithText (R"({"help": {"blind": {"title": "*BLIND*", "description": ""}}})"));
    auto& overlay = switchOn();
    overlay.clearHelpAreas();
    // Added before the area it overlaps, because the earlier one wins where both contain the
    // mouse, here from (50, 150) up to (100, 200).
    overlay.addHelpArea ({ 0, 100, 100, 100 }, "blind", 0, -1);
    overlay.addHelpArea ({ 50, 150, 100, 100 }, "settings", 0, -1);
    overlay.addHelpArea ({ 300, 100, 50, 50 }, "no text anywhere", 0, -1);

    ASSERT_TRUE (restOn (overlay, { 75, 175 })) << "counts as showing";
    EXPECT_EQ (overlay.tip.getAlpha(), 0.0f);
    EXPECT_EQ (overlay.hover.shownIndex, 0);
    for (int i = 0; i < 10; ++i)
        overlay.timerCallback();
    EXPECT_EQ (overlay.tip.title, "*BLIND*") << "the covered area never comes up";

    // Off the blind part of the second area: that one shows at once, visibly.
    mouse = { 140, 240 };
    // The invisible tip counts as showing, so moving on is a change between neighbours and takes
    // one tick, not the full wait.
    overlay.timerCallback();
    EXPECT_TRUE (overlay.tip.isVisible());
    EXPECT_EQ (overlay.tip.title, "Settings");
    EXPECT_EQ (overlay.tip.getAlpha(), 1.0f);

    // An area whose key no source knows shows nothing, not even the bubble
    // of the area the mouse came from.
    mouse = { 320, 120 };
    overlay.timerCallback();
    EXPECT_FALSE (overlay.tip.isVisible());
    EXPECT_FALSE (restOn (overlay, { 321, 120 }));
}

TEST_F (HelpInEditor, WidthAndScaleFollowTheEditor)
{
    auto& overlay = switchOn();
    // The limit is the width divided by 2.4f, cut to a whole number and capped at 360: 1000 gives
    // 416, so 360. For 600 the result is 249, not 250, because 2.4f is slightly more than 2.4 and
    // the quotient falls just short.
    for (const auto& c : { std::pair<int, int> { 1000, 360 }, { 720, 300 }, { 600, 249 } })
    {
        overlay.setSize (c.first, 400);
        EXPECT_EQ (overlay.tip.maxWidth, c.second) << c.first;
    }

    editor->setScale (2.0f);
    EXPECT_EQ (overlay.scale, 2.0f);
    EXPECT_EQ (overlay.tip.tipScale, 2.0f);
    EXPECT_EQ (overlay.getBounds(), editor->getLocalBounds());
    // The buttons have moved and grown with the scale, so the areas must be made again before the
    // mouse is put on one.
    editor->createHelpContent (&overlay); // as the editor's poll does on every tick
    ASSERT_TRUE (restOn (overlay, editor->helpButton.getBounds().getCentre()));
    EXPECT_EQ (overlay.tip.title, "Dynamic help mode");
    EXPECT_EQ (overlay.tip.bubbleText.getFont().getHeight(), 30.0f);
    EXPECT_EQ (overlay.tip.bubbleText.getPosition(), juce::Point<int> (46, 104));
}

// Calls readDesktopInput() directly, past the made-up input of switchOn(), so this test depends on
// a real display, pointer and window focus.
TEST_F (HelpInEditor, ReadsFocusPointerAndCountersThroughTheEditorWindow)
{
    auto& overlay = switchOn();
    EXPECT_FALSE (overlay.readDesktopInput().focused) << "no window, no focus";

    editor_test::putOnDesktop (*editor, { 200, 300 });
    // The window can take the focus once the display has mapped it.
    ASSERT_TRUE (test_pump::pumpUntil ([&] {
        editor->toFront (true);
        return overlay.readDesktopInput().focused;
    }));

    // The pointer, relative to the overlay (which covers the editor).
    bool seen = false;
    for (int attempt = 0; attempt < 50 && ! seen; ++attempt)
    {
        // The height alternates between 340 and 341 so that every attempt really moves the
        // pointer. The editor sits at (200, 300), so (260, 340) must read as (60, 40).
        juce::Desktop::setMousePosition ({ 260, 340 + attempt % 2 });
        seen = overlay.readDesktopInput().mouse == juce::Point<int> (60, 40 + attempt % 2);
    }
    EXPECT_TRUE (seen);
    EXPECT_EQ (overlay.readDesktopInput().clickCount, juce::Desktop::getInstance().getMouseButtonClickCounter());

    // Another window takes the focus: help shows nothing while it has it.
    juce::Component other;
    other.setBounds (900, 300, 100, 100);
    other.addToDesktop (0);
    other.setVisible (true);
    ASSERT_TRUE (test_pump::pumpUntil ([&] {
        // Asked for again on each round, as a single request may come before the new window is
        // able to take the focus.
        other.toFront (true);
        return ! overlay.readDesktopInput().focused;
    }));
}
