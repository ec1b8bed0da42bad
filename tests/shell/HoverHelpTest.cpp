/*
 * Checks the hover help from its pure parts up to the live tip window. The first tests feed
 * mark-up, geometry and shortcut bindings to free functions and need no window. The later ones
 * build a small editor with a help overlay, set the pointer by hand and call the overlay's timer
 * callback themselves, so a check happens exactly when the test wants it. Each check turns the
 * pointer into a target, the target into title, text and side, and those into the tip's bounds.
 * JUCE is started once for the whole suite, and the editor window must be open before mouse events
 * or screen positions are used.
 */
#include "shell/KV_HelpOverlay.h"

#include "gui/KV_Button.h"
#include "gui/KV_Slider.h"
#include "lookandfeel/FontManager.h"
#include "shell/KV_ShortcutOverlay.h"
#include "support/MessagePump.h"
#include "../lookandfeel/LookAndFeelTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Rect = juce::Rectangle<int>;
using KV_HelpMarkup::Run;
using KV_HelpMarkup::Style;

// Turns a JUCE string into a std::string so that the expectations compare with plain literals and
// print readable text when they fail.
std::string str (const juce::String& s) { return s.toStdString(); }

// The shortcut editor's rows with their default keys.
KV_HelpShortcuts::Bindings defaultBindings (bool enabled = true)
{
    KV_HelpShortcuts::Bindings b;
    b.enabled = enabled;
    // The row order matters, because the shortcut cases switch rows by index: rows[2] holds the
    // depth pair and rows[3] the timing pair. Each slot is a name with a key code.
    b.rows = { { { { "active", 'E' } } },
               { { { "delta", 'D' } } },
               { { { "depth_down", 'Q' }, { "depth_up", 'W' } } },
               { { { "timing_down", 'A' }, { "timing_up", 'S' } } },
               { { { "guard_down", 'Y' }, { "guard_up", 'X' } } },
               { { { "retilt_down", 'R' }, { "retilt_up", 'T' } } },
               { { { "bands_down", 'F' }, { "bands_up", 'G' } } },
               { { { "output_down", 'V' }, { "output_up", 'B' } } } };
    return b;
}

// Returns the first slot with that name as a pointer into b itself, so writing through it changes
// the bindings. An unknown name gives null, and the cases below use the result without a test, so
// they must name a slot that is present.
KV_HelpShortcuts::Slot* slotNamed (KV_HelpShortcuts::Bindings& b, const char* name)
{
    for (auto& row : b.rows)
        for (auto& slot : row.slots)
            if (slot.name == name)
                return &slot;
    return nullptr;
}
} // namespace

//==============================================================================
// Mark-up, without a display

TEST (HelpMarkup, SplitsContentIntoStyledRuns)
{
    struct Case
    {
        const char* content;
        std::vector<KV_HelpMarkup::Run> runs;
    };
    // A marker counts when its partner follows: one asterisk gives italic, two give semibold. A
    // leading "Note:" in any case makes the whole content italic and switches the markers off. In
    // "**x****" the first pair closes around x, and the two asterisks left over have no partner,
    // so they stay as regular text. "****" is a closed pair around nothing and so yields no run at
    // all.
    const Case cases[] = {
        { "plain words", { { "plain words", Style::regular } } },
        { "**Right-click** for options", { { "Right-click", Style::semibold }, { " for options", Style::regular } } },
        { "a *b* c **d**", { { "a ", Style::regular }, { "b", Style::italic }, { " c ", Style::regular }, { "d", Style::semibold } } },
        { "Note: *not* parsed here", { { "Note: *not* parsed here", Style::italic } } },
        { "NOTE: any case", { { "NOTE: any case", Style::italic } } },
        { "A Note: inside", { { "A Note: inside", Style::regular } } },
        // Unclosed markers are text; the reading goes on after them.
        { "**open", { { "**open", Style::regular } } },
        { "*open", { { "*open", Style::regular } } },
        { "a ** b", { { "a ** b", Style::regular } } },
        { "3 * 4", { { "3 * 4", Style::regular } } },
        { "**bold *it* more", { { "**bold ", Style::regular }, { "it", Style::italic }, { " more", Style::regular } } },
        { "end *", { { "end *", Style::regular } } },
        { "*", { { "*", Style::regular } } },
        { "**", { { "**", Style::regular } } },
        // Empty runs leave nothing behind.
        { "****", {} },
        { "**x****", { { "x", Style::semibold }, { "**", Style::regular } } },
        { "", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.content);
        const auto runs = KV_HelpMarkup::splitRuns (c.content);
        // The sizes must match before the loop, which indexes both lists with one counter. A
        // mismatch ends the whole test here, so later cases do not run.
        ASSERT_EQ (runs.size(), c.runs.size());
        for (size_t i = 0; i < runs.size(); ++i)
        {
            EXPECT_EQ (str (runs[i].text), str (c.runs[i].text)) << "run " << i;
            EXPECT_EQ (runs[i].style, c.runs[i].style) << "run " << i;
        }
    }
}

TEST (HelpMarkup, SplitsLinesAndFindsBullets)
{
    // Eight lines come out, because the newline at the end starts one more, empty line. A bullet
    // needs a dash followed by a space, with spaces allowed before it, so "-no bullet" stays
    // ordinary text. The line "- " is a bullet with no content, which is different from an empty
    // line.
    const auto lines = KV_HelpMarkup::splitLines ("First\n\n- one\n   - **two** more\n-no bullet\n- \nlast\n");
    struct Expected
    {
        bool empty, bullet;
        const char* content;
    };
    const Expected expected[] = { { false, false, "First" }, { true, false, "" },       { false, true, "one" },
                                  { false, true, "**two** more" }, { false, false, "-no bullet" },
                                  { false, true, "" },      { false, false, "last" },   { true, false, "" } };
    ASSERT_EQ (lines.size(), std::size (expected));
    for (size_t i = 0; i < lines.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (lines[i].empty, expected[i].empty);
        EXPECT_EQ (lines[i].bullet, expected[i].bullet);
        EXPECT_EQ (str (lines[i].content), expected[i].content);
    }
}

//==============================================================================
// Placement, with injected displays

TEST (HelpPlacement, SideRuleFollowsTheTargetCentre)
{
    // The comparisons are strict. A target at x 209, 40 wide, has its centre at 229, which is not
    // left of the quarter line, so it belongs to the middle; the same holds at 687 on the other
    // side. In the middle the vertical centre decides: 90 is above the half line and gives below,
    // while 195 lies on it and gives above.
    struct Case
    {
        const char* what;
        Rect target;
        int side;
    };
    // Editor 919 x 390: quarter lines at 229 and 687, half height 195.
    const Case cases[] = {
        { "left quarter", { 10, 300, 40, 40 }, KV_HelpSide::right },
        { "centre exactly on the quarter line", { 209, 10, 40, 40 }, KV_HelpSide::below },
        { "right quarter", { 850, 10, 40, 40 }, KV_HelpSide::left },
        { "centre exactly on the three-quarter line", { 667, 300, 40, 40 }, KV_HelpSide::above },
        { "middle, upper half", { 400, 50, 80, 80 }, KV_HelpSide::below },
        { "middle, lower half", { 400, 178, 80, 80 }, KV_HelpSide::above },
        { "middle, centre on the half line", { 400, 175, 80, 40 }, KV_HelpSide::above },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (KV_HelpMath::sideFor (c.target, 919, 390), c.side);
    }
}

TEST (HelpPlacement, SliderAndToolbarAreaBounds)
{
    // Label bounds are in units of half a pixel at scale 1, and the toolbar height is added to y
    // unscaled. So 800, 300 becomes 400, 150 + 28 = 178. At scale 1.5 the factor is 0.75: 600, 225
    // + 42 = 267 and a size of 120.
    EXPECT_EQ (KV_HelpMath::sliderBounds ({ 800, 300, 160, 161 }, 1.0f, 28), Rect (400, 178, 80, 80)); // 80.5 to even
    EXPECT_EQ (KV_HelpMath::sliderBounds ({ 800, 300, 160, 160 }, 1.5f, 42), Rect (600, 267, 120, 120));
    EXPECT_EQ (KV_HelpMath::sliderBounds ({ 10, 10, 20, 20 }, 0.0f, 28), Rect (5, 33, 10, 10)) << "unset scale counts as 1";

    // The union runs from the left edge of the first at 10 to the right edge of the second at 64,
    // which makes it 54 wide and includes the gap between them.
    EXPECT_EQ (KV_HelpMath::unionOfNonEmpty ({ Rect (10, 3, 24, 22), Rect (40, 3, 24, 22) }), Rect (10, 3, 54, 22));
    EXPECT_EQ (KV_HelpMath::unionOfNonEmpty ({ Rect(), Rect (40, 3, 24, 22), Rect (0, 0, 0, 5) }), Rect (40, 3, 24, 22))
        << "an empty control adds nothing, not even the origin";
    EXPECT_TRUE (KV_HelpMath::unionOfNonEmpty ({ Rect(), Rect() }).isEmpty());
}

TEST (HelpPlacement, BubbleSizeAndSides)
{
    // The height is made of two paddings of 8, a title row of 18, a gap of 4, the body with 4
    // added, and 8 more: 16 + 18 + 4 + 104 + 8 = 150. At scale 2 all of these double except the
    // body and its extra 4. The body height passed in is already measured at the scale in use.
    const auto one = KV_HelpMath::bubbleSize (1.0f, 100.0f);
    EXPECT_EQ (one.width, 320);
    EXPECT_EQ (one.height, 150);
    EXPECT_EQ (one.margin, 12);
    const auto two = KV_HelpMath::bubbleSize (2.0f, 100.0f);
    EXPECT_EQ (two.width, 640);
    EXPECT_EQ (two.height, 16 * 2 + 36 + 8 + 108 + 16);

    // The centre is (440, 320). Below and above centre the bubble on x 440, left and right centre
    // it on y 320, and the margin of 12 separates it from the target's edge. Below therefore
    // starts at 340 + 12 = 352. A side that is none of the four, such as the -1 of the spectrum
    // area, is placed like above.
    const Rect target (400, 300, 80, 40);
    struct Case
    {
        int side;
        Rect bubble;
    };
    const Case cases[] = {
        { KV_HelpSide::below, { 440 - 160, 352, 320, 150 } },
        { KV_HelpSide::left, { 400 - 320 - 12, 320 - 75, 320, 150 } },
        { KV_HelpSide::above, { 280, 300 - 150 - 12, 320, 150 } },
        { KV_HelpSide::right, { 492, 245, 320, 150 } },
        { -1, { 280, 138, 320, 150 } },
        { -7, { 280, 138, 320, 150 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.side);
        EXPECT_EQ (KV_HelpMath::placeBubble (target, c.side, 320, 150, 12), c.bubble);
    }

    // The tip window: the bubble with the margin around it, 344 wide at scale 1.
    const juce::RectangleList<int> screen (Rect (0, 0, 1600, 1200));
    // The bubble lands at (280, 352) with 320 x 150, which fits the screen, and 12 pixels are then
    // added on every side to leave room for the arrow.
    EXPECT_EQ (KV_HelpMath::tipBounds (target, KV_HelpSide::below, 1.0f, 100.0f, screen), Rect (268, 340, 344, 174));
}

TEST (HelpPlacement, BubbleMovesIntoTheFirstOverlappingDisplay)
{
    juce::RectangleList<int> twoScreens;
    twoScreens.add (Rect (0, 0, 1000, 800));
    twoScreens.add (Rect (1000, 0, 1000, 800));
    juce::RectangleList<int> stacked;
    stacked.add (Rect (0, 0, 1000, 800));
    stacked.add (Rect (200, 800, 1000, 800)); // offset below the first

    struct Case
    {
        const char* what;
        Rect bubble;
        juce::RectangleList<int> displays;
        Rect expected;
        // Used by the rows that give no target of their own. The target matters when the bubble
        // overlaps no display; then the display under the target takes the bubble in.
        Rect target = { 500, 400, 40, 40 };
    };
    const juce::RectangleList<int> one (Rect (0, 0, 1000, 800));
    const Case cases[] = {
        { "inside stays", { 100, 100, 320, 150 }, one, { 100, 100, 320, 150 } },
        { "left edge", { -40, 100, 320, 150 }, one, { 0, 100, 320, 150 } },
        { "right edge", { 800, 100, 320, 150 }, one, { 680, 100, 320, 150 } },
        { "top edge", { 100, -60, 320, 150 }, one, { 100, 0, 320, 150 } },
        { "bottom edge", { 100, 700, 320, 150 }, one, { 100, 650, 320, 150 } },
        { "corner", { 900, 700, 320, 150 }, one, { 680, 650, 320, 150 } },
        { "across two screens side by side: covered, stays", { 900, 100, 320, 150 }, twoScreens, { 900, 100, 320, 150 } },
        { "across two screens, off the top: into the first", { 900, -20, 320, 150 }, twoScreens, { 680, 0, 320, 150 } },
        { "partly in the gap of stacked screens: the first overlapping one", { 50, 700, 320, 150 }, stacked,
          { 50, 650, 320, 150 } },
        { "off the screen beside a target at its edge: into the target's screen", { 1005, 100, 320, 150 }, one,
          { 680, 100, 320, 150 }, { 960, 150, 40, 40 } },
        { "off the second screen's bottom: into that screen", { 1300, 805, 320, 150 }, twoScreens,
          { 1300, 650, 320, 150 }, { 1400, 760, 40, 40 } },
        { "target and bubble off every screen: stays", { 3000, 100, 320, 150 }, one, { 3000, 100, 320, 150 },
          { 2900, 100, 40, 40 } },
        { "no displays at all", { -500, -500, 320, 150 }, {}, { -500, -500, 320, 150 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A bubble fully covered by the displays together is left where it is, even across two of
        // them. Otherwise it is pushed into the first display it overlaps: at (900, -20) with
        // width 320 it goes to x 1000 - 320 = 680 and y 0. With no overlap the target's display is
        // used, and with none there either the bubble stays put.
        EXPECT_EQ (KV_HelpMath::fitToDisplays (c.bubble, c.target, c.displays), c.expected);
    }

    // The whole window follows the fitted bubble.
    EXPECT_EQ (KV_HelpMath::tipBounds (Rect (400, 20, 80, 40), KV_HelpSide::above, 1.0f, 100.0f, one),
               Rect (268, -12, 344, 174));
}

TEST (HelpPlacement, ArrowPointsFromTheBubbleTowardsTheTarget)
{
    using Edge = KV_HelpMath::Arrow::Edge;
    // The apex is given relative to the window. A target at x 250, 40 wide, has its centre at 270,
    // so the apex is at 170. It is held between 24 and 344 - 24 = 320 so that the arrow stays off
    // the bubble's corners. When a target lies both above and to the left, or below and to the
    // right, the top or bottom edge wins.
    const Rect tip (100, 100, 344, 174); // bubble 320 x 150 at (12, 12) inside
    struct Case
    {
        const char* what;
        Rect target;
        Edge edge;
        juce::Point<float> apex;
    };
    const Case cases[] = {
        { "target above", { 250, 40, 40, 40 }, Edge::top, { 170.0f, 0.0f } },
        { "target below", { 250, 300, 40, 40 }, Edge::bottom, { 170.0f, 174.0f } },
        { "target right", { 460, 150, 40, 40 }, Edge::right, { 344.0f, 70.0f } },
        { "target left", { 20, 150, 40, 40 }, Edge::left, { 0.0f, 70.0f } },
        { "far left above: clamped to the bubble's corner inset", { -400, 0, 40, 40 }, Edge::top, { 24.0f, 0.0f } },
        { "far right below: clamped", { 2000, 900, 40, 40 }, Edge::bottom, { 320.0f, 174.0f } },
        { "window inside the target: no arrow", { 0, 0, 1000, 1000 }, Edge::none, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto arrow = KV_HelpMath::arrowFor (tip, c.target, 1.0f);
        EXPECT_EQ (arrow.edge, c.edge);
        // Without an arrow the points have no expected values, so they are compared only when
        // there is an edge. The base is 8 pixels wide at scale 1.
        if (c.edge != Edge::none)
        {
            EXPECT_EQ (arrow.apex, c.apex);
            EXPECT_FLOAT_EQ (arrow.base1.getDistanceFrom (arrow.base2), 8.0f);
        }
    }
}

//==============================================================================
// The shortcut line

TEST (HelpShortcuts, LineFollowsTheCurrentBindings)
{
    using namespace KV_HelpShortcuts;
    struct Case
    {
        const char* what;
        // Edits the bindings before the line is built. An empty function, written {}, leaves the
        // default keys and must not be called.
        std::function<void (Bindings&)> change;
        const char* slot1;
        const char* slot2;
        const char* expected;
    };
    // Two slot names give the "to adjust" wording, one name gives "Press", and a Shift or Alt
    // pseudo key or a focus slot gives "Hold". No line appears when the first name is empty or
    // unknown, when its row or all shortcuts are off, or when no key is assigned. If just the
    // second key of a pair is missing, or its name is unknown, it shows as a dash.
    const Case cases[] = {
        { "Depth pair with the default keys", {}, "depth_down", "depth_up", "\n\nShortcut: **Q** / **W** to adjust" },
        { "toggle key", {}, "delta", "", "\n\nShortcut: Press **D** to toggle" },
        { "rebound pair, lower-case code shown in upper case",
          [] (Bindings& b) { slotNamed (b, "depth_down")->keyCode = 'z'; slotNamed (b, "depth_up")->keyCode = '1'; },
          "depth_down", "depth_up", "\n\nShortcut: **Z** / **1** to adjust" },
        { "Delta bound to Shift", [] (Bindings& b) { slotNamed (b, "delta")->keyCode = shiftPseudoKey; }, "delta", "",
          "\n\nShortcut: Hold **Shift** to temporarily activate" },
        { "Active bound to Alt", [] (Bindings& b) { slotNamed (b, "active")->keyCode = altPseudoKey; }, "active", "",
          "\n\nShortcut: Hold **Alt** to temporarily activate" },
        { "a focus slot holds even with a letter",
          [] (Bindings& b) { b.rows.push_back ({ { { "focus_lf", 'L' } } }); }, "focus_lf", "",
          "\n\nShortcut: Hold **L** to temporarily activate" },
        { "one of a pair unassigned", [] (Bindings& b) { slotNamed (b, "depth_up")->keyCode = 0; }, "depth_down",
          "depth_up", "\n\nShortcut: **Q** / **-** to adjust" },
        { "both of a pair unassigned",
          [] (Bindings& b) { slotNamed (b, "depth_up")->keyCode = 0; slotNamed (b, "depth_down")->keyCode = 0; },
          "depth_down", "depth_up", "" },
        { "a negative code is no key either",
          [] (Bindings& b) { slotNamed (b, "depth_up")->keyCode = -3; slotNamed (b, "depth_down")->keyCode = 0; },
          "depth_down", "depth_up", "" },
        { "single key unassigned", [] (Bindings& b) { slotNamed (b, "delta")->keyCode = 0; }, "delta", "", "" },
        { "shortcuts switched off", [] (Bindings& b) { b.enabled = false; }, "delta", "", "" },
        { "row switched off", [] (Bindings& b) { b.rows[2].enabled = false; }, "depth_down", "depth_up", "" },
        { "another row off changes nothing", [] (Bindings& b) { b.rows[3].enabled = false; }, "depth_down", "depth_up",
          "\n\nShortcut: **Q** / **W** to adjust" },
        { "unknown slot", {}, "sidechain", "", "" },
        { "unknown second slot", {}, "depth_down", "nothing", "\n\nShortcut: **Q** / **-** to adjust" },
        { "no slot named", {}, "", "depth_up", "" },
        { "the first slot of a name counts",
          [] (Bindings& b) { b.rows.push_back ({ { { "delta", 'K' } } }); }, "delta", "",
          "\n\nShortcut: Press **D** to toggle" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from fresh bindings, so the edit of one cannot reach the next.
        auto b = defaultBindings();
        if (c.change)
            c.change (b);
        EXPECT_EQ (str (suffix (b, c.slot1, c.slot2)), c.expected);
    }

    // Zero, negative codes and 128, the first value past the ASCII range, have no key text and
    // give a dash. Letters are raised to upper case and other characters such as the semicolon
    // pass through unchanged.
    EXPECT_EQ (str (keyText (0)), "-");
    EXPECT_EQ (str (keyText (128)), "-");
    EXPECT_EQ (str (keyText (-5)), "-");
    EXPECT_EQ (str (keyText ('q')), "Q");
    EXPECT_EQ (str (keyText (';')), ";");
}

//==============================================================================
// Under the test display

namespace
{
// Holds the JUCE set-up that the windowed tests share. It is made once per suite and not once per
// test, so the desktop and its click counter carry on from one test to the next; tests therefore
// compare against values read beforehand.
class HoverHelp : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite()
    {
        // The font singleton goes first, while JUCE is still running, and the initialiser that
        // shuts JUCE down goes last.
        FontManager::deleteInstance();
        initialiser.reset();
    }

    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

// Has a paragraph break and a bold marker and is long enough to wrap, so it also serves the
// drawing and layout tests. Tests compare the tip's text with this raw string, since the markers
// are removed when the text is drawn and not before.
const juce::String depthText = "The amount of resonance reduction, from 0 (none) to 10 (strongest).\n\n"
                               "Start low and raise it until the harsh peaks calm down; hold **SHIFT** while dragging "
                               "to scale the points in proportion.";

// The overlay with a pointer of its own: test processes share one display,
// so the real pointer and window focus belong to whichever test moved them
// last. Clicks and drags still come from this process's own mouse source.
struct PointerOverlay : KV_HelpOverlay
{
    // Mixes two sources: focus and position come from the fields below, while the click counter
    // and the drag state are the desktop's own. A test must therefore send real mouse events to
    // make a click or drag visible to a check.
    PointerState readPointerState() const override
    {
        PointerState state;
        state.windowFocused = focused;
        state.position = pointer;
        state.clickCounter = juce::Desktop::getInstance().getMouseButtonClickCounter();
        state.dragging = juce::Desktop::getInstance().getMainMouseSource().isDragging();
        return state;
    }

    // Starts outside the editor, so nothing is hovered until a test points somewhere.
    juce::Point<int> pointer { -100, -100 };
    bool focused = true;
};

// An editor at scale 1 (919 x 390 with a 28 pixel toolbar) standing in for the
// product editor: a main-panel component under the toolbar with an asset
// button and the Depth knob, a toolbar button, and the help overlay, which it
// owns and registers as the product editor does.
struct Editor : juce::Component
{
    static constexpr int toolbar = 28;

    // Sets up controls, help texts and shortcut rows but leaves the overlay off; a test turns it
    // on with toggleHelp. The titles have to be set by then, because a control without one is not
    // registered.
    Editor()
    {
        setSize (919, 390);
        addAndMakeVisible (panel);
        panel.setBounds (0, toolbar, 919, 362);

        activeButton.helpTitle = "Active";
        activeButton.helpText = "Switches the processing on or off.";
        activeButton.shortcutSlot1 = "active";
        panel.addAndMakeVisible (activeButton);
        activeButton.setBounds (10, 150, 40, 40); // hit bounds (20, 160, 20, 20) in the panel

        // The slider entry must be added first, since entries[0] is used below to put its
        // component into the panel.
        depth.addSlider (KV_Slider::rotaryKnob);
        depth.setLabelBounds ({ 800, 300, 160, 160 }); // (400, 150, 80, 80) in the panel at scale 1
        depth.setScale (1.0f);
        depth.helpTitle = "Depth";
        depth.helpText = depthText;
        depth.shortcutSlot1 = "depth_down";
        depth.shortcutSlot2 = "depth_up";
        panel.addAndMakeVisible (*depth.entries[0].slider);

        themeButton.helpTitle = "Theme";
        themeButton.helpText = "Opens the list of color themes.";
        addAndMakeVisible (themeButton);
        themeButton.setBounds (600, 3, 24, 22);
        // Undo and redo are bare rectangles without components, which is enough because the
        // toolbar areas are registered by their bounds.
        undo.setBounds (10, 3, 24, 22);
        redo.setBounds (40, 3, 24, 22);

        shortcuts.addProductRows();
        shortcuts.enabled = true;
    }

    // Binds a key through the shortcut editor, as a user would.
    void rebind (int row, int slot, int keyCode)
    {
        // The key goes to whichever slot is selected, so the selection has to be set before
        // assignKey. Row 2, slot 0 is depth_down.
        shortcuts.selectedRow = row;
        shortcuts.selectedSlot = slot;
        shortcuts.assignKey (keyCode);
    }

    // Drops the overlay while the controls and the shortcut editor it points to still exist.
    ~Editor() override { help.reset(); }

    void toggleHelp()
    {
        // Switching off destroys the overlay together with its tip, so references a test took to
        // either are dead afterwards and must be taken again after the next toggle.
        if (help != nullptr)
        {
            removeChildComponent (help.get());
            help.reset();
            return;
        }
        // The overlay has to exist before registerTargets, which works through the pointer. It is
        // added last so that it ends up above the other children.
        help = std::make_unique<PointerOverlay>();
        help->shortcutOverlay = &shortcuts;
        registerTargets();
        addAndMakeVisible (*help);
    }

    void registerTargets()
    {
        help->configureTip (1.0f, juce::Colour (0xff1f1f1f));
        // Clearing first makes it possible to register again after a change; without it the lists
        // would grow by a second copy of each target.
        help->clearTargets();
        const juce::Point<int> size (getWidth(), getHeight());
        // The second argument shifts a control's bounds into editor coordinates. The Active button
        // sits in the panel 28 pixels down, so it gets the toolbar height; the Theme button is a
        // direct child of the editor and gets 0.
        help->addProvider (&activeButton, toolbar, size);
        help->addProvider (&themeButton, 0, size);
        help->addSlider (&depth, toolbar, size);
        // The empty rectangles are controls this editor lacks. Their areas are still entered with
        // empty bounds, so the areas after them keep their index.
        help->addToolbarAreas ({ undo, redo, {}, {}, {}, {}, {} });
        help->addSpectrumDisplayArea (1.0f, toolbar);
        help->setBounds (getLocalBounds());
    }

    // Puts the editor's window on the desktop at that screen position.
    ::testing::AssertionResult openAt (juce::Point<int> screenPos)
    {
        setTopLeftPosition (screenPos);
        // The window is created on the first call; later calls just move it, which lets a test
        // reopen the same editor elsewhere.
        if (! isOnDesktop())
            addToDesktop (0);
        setVisible (true);
        // A window system may refuse or change the position. The tests compute screen coordinates
        // from it, so a wrong place is reported here and not as a puzzling tip position later.
        if (getPeer() == nullptr || getScreenPosition() != screenPos)
            return ::testing::AssertionFailure() << "the editor window is not at " << screenPos.toString();
        return ::testing::AssertionSuccess();
    }

    // Where the next check finds the pointer (editor coordinates).
    void pointAt (juce::Point<int> p) { help->pointer = p; }

    // A mouse event through the window, as the window system delivers it.
    void mouse (juce::Point<int> p, juce::ModifierKeys mods)
    {
        // Static, so the event times keep rising across editors and tests. A press and its release
        // each move it on by ten seconds.
        static juce::int64 time = juce::Time::currentTimeMillis();
        time += 10000; // far apart: never a double click
        // The editor is itself the window, so editor coordinates can be passed as they are. There
        // must be a peer, which means openAt has to come first.
        getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p.toFloat(), mods,
                                     juce::MouseInputSource::defaultPressure,
                                     juce::MouseInputSource::defaultOrientation, time);
    }

    // Half of the label bounds (800, 300, 160, 160) with the toolbar added: y is 150 + 28 = 178.
    Rect depthRect() const { return { 400, 178, 80, 80 }; }
    // The button's hit bounds and not its full 40 x 40 area; y is 160 in the panel plus the
    // toolbar's 28.
    Rect activeRect() const { return { 20, 188, 20, 20 }; }

    juce::Component panel;
    KV_Button activeButton { "button_active" };
    KV_Slider depth;
    KV_Button themeButton { "button_theme" };
    Rect undo, redo;
    KV_ShortcutOverlay shortcuts;
    // Null while help is off. registerTargets and pointAt use it unchecked, so both need help
    // switched on.
    std::unique_ptr<PointerOverlay> help;
};

// Counts how often a component is shown or hidden.
struct VisibilityCounter : juce::ComponentListener
{
    // The component already has its new state when this is called. Counting both directions
    // reveals a tip that was hidden and shown again within one check, which isVisible alone would
    // miss.
    void componentVisibilityChanged (juce::Component& c) override { c.isVisible() ? ++shown : ++hidden; }
    int shown = 0, hidden = 0;
};

// The bubble inside a tip window's bounds.
Rect bubbleOf (Rect tipBounds, float scale = 1.0f)
{
    // Takes off the margin that the tip's bounds add around the bubble, so a window 344 wide gives
    // back 320.
    return tipBounds.reduced (KV_HelpMath::r (12.0f * scale));
}

juce::RectangleList<int> screens()
{
    // The true asks for the user areas, which leave out space taken by task bars and the like.
    return juce::Desktop::getInstance().getDisplays().getRectangleList (true);
}

// Writes the image when SORVANE_HELP_TIP_PNG names a folder (to look at it).
void keepForLooking (const juce::Image& image, const char* name)
{
    const char* folder = std::getenv ("SORVANE_HELP_TIP_PNG");
    if (folder == nullptr || *folder == '\0')
        return;
    juce::File file = juce::File (folder).getChildFile (name);
    // A FileOutputStream appends to an existing file, so an image from an earlier run has to be
    // removed first. If the file cannot be opened, nothing is written and the test goes on.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

juce::Image renderTip (KV_HelpTip& tip, juce::Colour under = juce::Colour (0xff000000))
{
    // Paints the tip straight into an image, so it does not have to be on the desktop. A
    // transparent colour underneath lets a test tell by the alpha value what the tip itself has
    // painted.
    return lnf_test::render (tip.getWidth(), tip.getHeight(), [&] (juce::Graphics& g) { tip.paintEntireComponent (g, true); },
                             under);
}
} // namespace

TEST_F (HoverHelp, HelpTogglesTheOverlayAndItsTipWindow)
{
    Editor editor;
    auto& desktop = juce::Desktop::getInstance();
    // Counted beforehand because other desktop components may exist. The editor is not put on the
    // desktop here, so a difference of one is the tip window.
    const int before = desktop.getNumComponents();

    editor.toggleHelp();
    ASSERT_NE (editor.help, nullptr);
    auto& tip = editor.help->tip;
    EXPECT_EQ (desktop.getNumComponents(), before + 1) << "the tip is a window of its own";
    ASSERT_TRUE (tip.isOnDesktop());
    EXPECT_FALSE (tip.isVisible());
    EXPECT_TRUE (tip.isAlwaysOnTop());
    // The tip lies over the area in which the user works, so its window must let clicks and key
    // presses pass and must not act as an ordinary window.
    const int flags = tip.getPeer()->getStyleFlags();
    EXPECT_NE (flags & juce::ComponentPeer::windowIsTemporary, 0);
    EXPECT_NE (flags & juce::ComponentPeer::windowIgnoresMouseClicks, 0);
    EXPECT_NE (flags & juce::ComponentPeer::windowIgnoresKeyPresses, 0);
    EXPECT_TRUE (editor.help->isTimerRunning());
    EXPECT_EQ (editor.help->getTimerInterval(), 100);
    EXPECT_EQ (editor.help->getBounds(), editor.getLocalBounds());
    EXPECT_EQ (editor.getIndexOfChildComponent (editor.help.get()), editor.getNumChildComponents() - 1) << "topmost";
    // An invisible component finds nothing under a point, and the editor has not been shown yet.
    editor.setVisible (true);
    EXPECT_EQ (editor.getComponentAt (editor.themeButton.getBounds().getCentre()), &editor.themeButton)
        << "clicks go through the overlay";

    editor.toggleHelp();
    EXPECT_EQ (editor.help, nullptr);
    EXPECT_EQ (desktop.getNumComponents(), before);

    // Again, to see that a second overlay starts from scratch.
    editor.toggleHelp();
    // The value -1 means that no target is hovered.
    EXPECT_EQ (editor.help->hoveredId, -1);
    EXPECT_EQ (desktop.getNumComponents(), before + 1);
}

TEST_F (HoverHelp, ShortcutLineReadsTheShortcutEditor)
{
    KV_HelpOverlay help;
    KV_ShortcutOverlay shortcuts;
    shortcuts.addProductRows();
    shortcuts.enabled = true;
    KV_Button delta ("button_delta");
    delta.helpTitle = "Delta Mode";
    delta.shortcutSlot1 = "delta";

    EXPECT_EQ (str (help.buildShortcutSuffix (&delta)), "") << "no shortcut editor configured";
    help.shortcutOverlay = &shortcuts;
    // The line is built from the shortcut editor's state at the time of the call. That is why the
    // key and the switches can change below and the next call shows it without any registering.
    EXPECT_EQ (str (help.buildShortcutSuffix (&delta)), "\n\nShortcut: Press **D** to toggle");
    EXPECT_EQ (str (help.buildShortcutSuffix (nullptr)), "");

    // The Delta slot bound to Shift alone, through the shortcut editor.
    shortcuts.selectedRow = 1;
    // Row 1, slot 0 is the Delta key; assignKey writes to the selected slot.
    shortcuts.selectedSlot = 0;
    shortcuts.assignKey (KV_ModifierKeyHandler::SHIFT_PSEUDO_KEY);
    EXPECT_EQ (str (help.buildShortcutSuffix (&delta)), "\n\nShortcut: Hold **Shift** to temporarily activate");

    shortcuts.rows[1].enabled = false;
    EXPECT_EQ (str (help.buildShortcutSuffix (&delta)), "") << "row switched off";
    shortcuts.rows[1].enabled = true;
    shortcuts.enabled = false;
    EXPECT_EQ (str (help.buildShortcutSuffix (&delta)), "") << "shortcuts switched off";
}

TEST_F (HoverHelp, RegistrationGivesEveryTargetItsSide)
{
    Editor editor;
    editor.toggleHelp();
    auto& help = *editor.help;

    // The order of registration is the index, and the index is also the id that findTarget
    // reports: 0 for Active and 1 for Theme. Active has its centre at x 30, left of the quarter
    // line, and Theme at (612, 14), in the middle and in the upper half.
    ASSERT_EQ (help.providers.size(), 2u);
    EXPECT_EQ (help.providers[0].side, KV_HelpSide::right) << "left quarter";
    EXPECT_EQ (help.providers[1].side, KV_HelpSide::below) << "upper half, middle";
    ASSERT_EQ (help.sliders.size(), 1u);
    EXPECT_EQ (help.sliders[0].bounds, editor.depthRect());
    EXPECT_EQ (help.sliders[0].side, KV_HelpSide::above);

    // The order is undo and redo, presets, A/B compare, spectrum. The empty ones keep their
    // places, so the spectrum is index 3 in this editor too.
    ASSERT_EQ (help.areas.size(), 4u);
    EXPECT_EQ (help.areas[0].bounds, Rect (10, 3, 54, 22));
    EXPECT_EQ (str (help.areas[0].title), "Undo / Redo");
    EXPECT_TRUE (help.areas[1].bounds.isEmpty()) << "no preset controls in this editor";
    EXPECT_EQ (str (help.areas[2].title), "A/B Compare");
    EXPECT_EQ (str (help.areas[3].title), "Spectrum Display");
    EXPECT_EQ (help.areas[3].bounds, Rect (66, 95, 538, 241));
    // No side of its own, which the placement treats as above.
    EXPECT_EQ (help.areas[3].side, -1);
    EXPECT_TRUE (help.areas[3].text.endsWith ("- Double-click to add or remove points on the active curve"));

    // Controls without a title are not registered; registering again replaces.
    editor.activeButton.helpTitle = {};
    editor.registerTargets();
    EXPECT_EQ (help.providers.size(), 1u);
    EXPECT_EQ (help.sliders.size(), 1u);
    EXPECT_EQ (help.areas.size(), 4u);
}

TEST_F (HoverHelp, ControlsComeBeforeSlidersAndSlidersBeforeTheSmallestArea)
{
    Editor editor;
    editor.toggleHelp();
    auto& help = *editor.help;
    // The registered areas are replaced by overlapping ones of known size, to show which one wins.
    help.areas.clear();
    help.areas.push_back ({ { 0, 0, 919, 390 }, "Everything", "", 0 });
    help.areas.push_back ({ { 380, 160, 120, 120 }, "Around the knob", "", 0 });
    help.areas.push_back ({ { 600, 200, 50, 50 }, "First of two", "", 0 });
    help.areas.push_back ({ { 610, 210, 50, 50 }, "Second of two", "", 0 });
    // A slider entry over the Active button: the button still wins.
    help.sliders.push_back ({ &editor.depth, { 0, 150, 100, 100 }, 0 });

    struct Case
    {
        const char* what;
        juce::Point<int> p;
        int id;
        const char* title;
    };
    // Ids tell the kinds apart: controls count from 0, sliders from sliderIdBase and areas from
    // areaIdBase. Controls are tried first, then sliders, then the smallest area that holds the
    // point. The added slider entry covers x from 0 up to but not including 100, so a pointer at
    // 100 falls through to the big area.
    const Case cases[] = {
        { "the button inside a slider and an area", { 25, 195 }, 0, "Active" },
        { "the knob inside two areas", { 440, 218 }, KV_HelpOverlay::sliderIdBase, "Depth" },
        { "the smaller area", { 385, 165 }, KV_HelpOverlay::areaIdBase + 1, "Around the knob" },
        { "equal sizes: the earlier one", { 620, 220 }, KV_HelpOverlay::areaIdBase + 2, "First of two" },
        { "only the big area", { 900, 380 }, KV_HelpOverlay::areaIdBase, "Everything" },
        { "the slider's right edge is outside", { 100, 240 }, KV_HelpOverlay::areaIdBase, "Everything" },
        { "the slider's left edge is inside", { 0, 240 }, KV_HelpOverlay::sliderIdBase + 1, "Depth" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto hit = help.findTarget (c.p);
        EXPECT_EQ (hit.id, c.id);
        EXPECT_EQ (str (hit.title), c.title);
    }

    // A hidden control and one whose title went away are passed over.
    editor.activeButton.setVisible (false);
    // With the button out of the way the slider entry beneath it is found, which is the second
    // one.
    EXPECT_EQ (help.findTarget ({ 25, 195 }).id, KV_HelpOverlay::sliderIdBase + 1);
    editor.activeButton.setVisible (true);
    editor.activeButton.helpTitle = {};
    EXPECT_EQ (help.findTarget ({ 25, 195 }).id, KV_HelpOverlay::sliderIdBase + 1);
    // Both slider entries refer to the same Depth slider, so hiding it removes both at once and
    // each point falls through to an area.
    editor.depth.setVisible (false);
    EXPECT_EQ (help.findTarget ({ 25, 195 }).id, KV_HelpOverlay::areaIdBase);
    EXPECT_EQ (help.findTarget ({ 440, 218 }).id, KV_HelpOverlay::areaIdBase + 1);

    // An area lookup carries no provider, so no shortcut line.
    EXPECT_EQ (help.findTarget ({ 900, 380 }).provider, nullptr);
    help.areas.clear();
    EXPECT_EQ (help.findTarget ({ 900, 380 }).id, -1);
}

TEST_F (HoverHelp, HoveringTheDepthKnobShowsItsTipAtTheNextCheck)
{
    Editor editor;
    ASSERT_TRUE (editor.openAt ({ 300, 500 }));
    editor.toggleHelp();
    auto& help = *editor.help;
    auto& tip = help.tip;

    editor.pointAt (editor.depthRect().getCentre());
    // Moving the pointer does nothing by itself. The test does not run the message loop here, so
    // the direct call below takes the place of a timer tick.
    EXPECT_FALSE (tip.isVisible()) << "nothing before the check";
    help.timerCallback();
    ASSERT_TRUE (tip.isVisible());
    EXPECT_EQ (help.hoveredId, KV_HelpOverlay::sliderIdBase);
    EXPECT_EQ (str (tip.title), "Depth");
    EXPECT_EQ (str (tip.text), str (depthText + "\n\nShortcut: **Q** / **W** to adjust"));
    const auto knobOnScreen = editor.depthRect().translated (300, 500);
    EXPECT_EQ (tip.targetArea, knobOnScreen);
    EXPECT_EQ (tip.side, KV_HelpSide::above);
    EXPECT_EQ (tip.getBounds(), tip.calcBounds());
    const auto bubble = bubbleOf (tip.getBounds());
    // On the screen the knob is at (700, 678) and 80 wide, so the bubble ends at 678 - 12 = 666
    // and is centred on x 740.
    EXPECT_EQ (bubble.getBottom(), knobOnScreen.getY() - 12) << "above the knob";
    EXPECT_EQ (bubble.getCentreX(), knobOnScreen.getCentreX());
    EXPECT_EQ (bubble.getWidth(), 320);

    // A check with nothing new leaves the tip alone.
    VisibilityCounter counter;
    tip.addComponentListener (&counter);
    // The pointer is still on the same target, so the check must neither hide the tip nor show it
    // anew, which would flicker ten times a second.
    help.timerCallback();
    EXPECT_TRUE (tip.isVisible());
    EXPECT_EQ (counter.hidden + counter.shown, 0);

    // Moving to another target moves the tip there at the next check; the
    // new bindings show when the knob is entered again.
    editor.rebind (2, 0, 'Z'); // depth_down
    // The text is built when a target is entered. The pointer has to go to another control and
    // come back before the new key can appear in the knob's tip.
    editor.pointAt (editor.activeRect().getCentre());
    help.timerCallback();
    EXPECT_EQ (help.hoveredId, 0);
    EXPECT_EQ (str (tip.title), "Active");
    EXPECT_EQ (str (tip.text), "Switches the processing on or off.\n\nShortcut: Press **E** to toggle");
    EXPECT_EQ (tip.side, KV_HelpSide::right);
    // The button's right edge is at 300 + 40 = 340 on the screen, so the bubble starts at 352.
    EXPECT_EQ (bubbleOf (tip.getBounds()).getX(), editor.activeRect().translated (300, 500).getRight() + 12);

    editor.pointAt (editor.depthRect().getCentre());
    help.timerCallback();
    EXPECT_TRUE (tip.text.endsWith ("\n\nShortcut: **Z** / **W** to adjust"));

    // With shortcuts switched off the tip has no shortcut line.
    editor.shortcuts.enabled = false;
    editor.pointAt (editor.activeRect().getCentre());
    help.timerCallback();
    EXPECT_EQ (str (tip.text), "Switches the processing on or off.");
    editor.pointAt (editor.depthRect().getCentre());
    help.timerCallback();
    EXPECT_EQ (str (tip.text), str (depthText));

    // Leaving every target hides it.
    editor.pointAt ({ 700, 380 });
    // The point lies below the spectrum area, which ends at y 336, and away from each control.
    help.timerCallback();
    EXPECT_FALSE (tip.isVisible());
    EXPECT_EQ (help.hoveredId, -1);
    // The counter is declared after the editor and so is destroyed before it; the tip must not
    // keep a pointer to it.
    tip.removeComponentListener (&counter);
}

TEST_F (HoverHelp, AClickHidesTheTipAndTheSameCheckShowsItAgain)
{
    Editor editor;
    ASSERT_TRUE (editor.openAt ({ 300, 500 }));
    editor.toggleHelp();
    auto& help = *editor.help;
    const auto at = editor.themeButton.getBounds().getCentre();
    editor.pointAt (at);
    help.timerCallback();
    ASSERT_TRUE (help.tip.isVisible());
    ASSERT_EQ (help.hoveredId, 1);

    VisibilityCounter counter;
    help.tip.addComponentListener (&counter);
    // Read before the click, so the comparison below proves that the events reached the desktop.
    // Without that, a tip that simply stayed would say nothing about clicks.
    const int clicksBefore = juce::Desktop::getInstance().getMouseButtonClickCounter();
    editor.mouse (at, juce::ModifierKeys::leftButtonModifier);
    editor.mouse (at, {});
    ASSERT_GT (juce::Desktop::getInstance().getMouseButtonClickCounter(), clicksBefore);

    // The check sees a changed click count, hides the tip and forgets the target. It then finds
    // the same target under the pointer and shows it as new, which gives one hide and one show.
    help.timerCallback();
    EXPECT_EQ (counter.hidden, 1);
    EXPECT_EQ (counter.shown, 1);
    EXPECT_TRUE (help.tip.isVisible());
    EXPECT_EQ (help.hoveredId, 1);
    // The new count is remembered; otherwise each later check would take the same click for a new
    // one.
    EXPECT_EQ (help.lastClickCount, juce::Desktop::getInstance().getMouseButtonClickCounter());
    help.tip.removeComponentListener (&counter);
}

TEST_F (HoverHelp, NoTipForOtherControlsDuringADrag)
{
    Editor editor;
    ASSERT_TRUE (editor.openAt ({ 300, 500 }));
    editor.toggleHelp();
    auto& help = *editor.help;
    // Handles the events left over from opening the window, so they cannot interfere once the drag
    // has begun.
    test_pump::pumpMessages();

    const auto knob = editor.depthRect().getCentre();
    const auto button = editor.themeButton.getBounds().getCentre();
    editor.pointAt (knob);
    help.timerCallback();
    ASSERT_EQ (help.hoveredId, KV_HelpOverlay::sliderIdBase);

    // Press on the knob and drag over the Theme button (no messages are
    // handled meanwhile, so the window system's own pointer events cannot
    // end the drag).
    editor.mouse (knob, juce::ModifierKeys::leftButtonModifier);
    // A held button already counts as dragging, even before any movement. The tip still returns,
    // because the pointer is on the control that was pressed.
    help.timerCallback();
    EXPECT_TRUE (help.tip.isVisible()) << "the knob's own tip comes back after the press";
    editor.pointAt (button);
    editor.mouse (button, juce::ModifierKeys::leftButtonModifier);
    ASSERT_TRUE (juce::Desktop::getInstance().getMainMouseSource().isDragging());
    // The pointer is now over Theme while the button pressed on the knob is still down, so no
    // target is accepted and the id goes back to -1.
    help.timerCallback();
    EXPECT_FALSE (help.tip.isVisible());
    EXPECT_EQ (help.hoveredId, -1);
    help.timerCallback();
    EXPECT_FALSE (help.tip.isVisible()) << "still dragging";

    editor.mouse (button, {});
    // With the button released, the next check treats Theme as a fresh target without the pointer
    // having moved.
    help.timerCallback();
    EXPECT_TRUE (help.tip.isVisible());
    EXPECT_EQ (str (help.tip.title), "Theme");
}

TEST_F (HoverHelp, LosingTheFocusOrTheOverlayHidesTheTip)
{
    Editor editor;
    ASSERT_TRUE (editor.openAt ({ 300, 500 }));
    editor.toggleHelp();
    auto& help = *editor.help;

    editor.pointAt (editor.depthRect().getCentre());
    help.timerCallback();
    ASSERT_TRUE (help.tip.isVisible());

    help.focused = false;
    help.timerCallback();
    EXPECT_FALSE (help.tip.isVisible());
    EXPECT_EQ (help.hoveredId, -1) << "forgotten: the same target shows again with focus";
    help.focused = true;
    help.timerCallback();
    EXPECT_TRUE (help.tip.isVisible());

    help.setVisible (false);
    // A hidden overlay hides its tip through the timer callback, and checkPointer called directly
    // with a valid state must not bring it back either.
    help.timerCallback();
    EXPECT_FALSE (help.tip.isVisible());
    help.checkPointer (help.readPointerState());
    EXPECT_FALSE (help.tip.isVisible());
}

TEST_F (HoverHelp, ReadsTheDesktopThroughTheEditorWindow)
{
    Editor editor;
    // The plain overlay and not the one with a hand-set pointer, since the real reading of focus
    // and position is what is tested here.
    KV_HelpOverlay help;
    editor.addAndMakeVisible (help);
    help.setBounds (editor.getLocalBounds());
    EXPECT_FALSE (help.readPointerState().windowFocused) << "no window, no focus";

    ASSERT_TRUE (editor.openAt ({ 200, 300 }));
    // The pointer is shared with other test processes: move it and read it
    // back until no one else moved it in between.
    bool seen = false;
    for (int attempt = 0; attempt < 50 && ! seen; ++attempt)
    {
        // The y position alternates between 340 and 341, so a position left from the previous
        // attempt cannot pass for the new one. With the window at (200, 300) the expected reading
        // is (60, 40) or (60, 41).
        juce::Desktop::setMousePosition ({ 260, 340 + attempt % 2 });
        seen = help.readPointerState().position == juce::Point<int> (60, 40 + attempt % 2);
    }
    EXPECT_TRUE (seen) << "the pointer relative to the editor";

    const auto at = juce::Point<int> (5, 5);
    const int clicks = juce::Desktop::getInstance().getMouseButtonClickCounter();
    editor.mouse (at, juce::ModifierKeys::leftButtonModifier);
    const auto pressed = help.readPointerState();
    EXPECT_EQ (pressed.clickCounter, clicks + 1);
    EXPECT_TRUE (pressed.dragging);
    editor.mouse (at, {});
    EXPECT_FALSE (help.readPointerState().dragging);
}

TEST_F (HoverHelp, TipStaysOnScreenNearEveryEdge)
{
    const auto displays = screens();
    ASSERT_FALSE (displays.isEmpty());
    // The box around all displays, used to place the windows; whether a bubble is covered is
    // decided with the list itself.
    const auto screen = displays.getBounds();

    Editor editor;
    // A small control in the middle of each edge zone of the editor: the
    // window is placed so that the tip's natural side points off the screen.
    struct Case
    {
        const char* what;
        Rect control;          // in the editor
        juce::Point<int> (*windowPos) (Rect screen, Rect control);
        int side;
    };
    // In the first four cases the control ends up 5 pixels from a screen edge on the side where
    // the tip wants to go. With the window at the right edge, a control ending at 140 puts the
    // window at the screen's right minus 145, which leaves no room for a bubble 320 wide.
    const Case cases[] = {
        { "left quarter, window at the right edge: tip would go right",
          { 100, 150, 40, 40 },
          [] (Rect s, Rect c) { return juce::Point<int> (s.getRight() - c.getRight() - 5, 400); }, KV_HelpSide::right },
        { "right quarter, window hanging off the left: tip would go left",
          { 800, 150, 40, 40 },
          [] (Rect s, Rect c) { return juce::Point<int> (s.getX() - c.getX() + 5, 400); }, KV_HelpSide::left },
        { "upper half, window hanging off the bottom: tip would go below",
          { 440, 60, 40, 40 },
          [] (Rect s, Rect c) { return juce::Point<int> (300, s.getBottom() - c.getBottom() - 5); }, KV_HelpSide::below },
        { "lower half, window hanging off the top: tip would go above",
          { 440, 300, 40, 40 },
          [] (Rect s, Rect c) { return juce::Point<int> (300, s.getY() - c.getY() + 5); }, KV_HelpSide::above },
        { "left quarter in the top-left corner", { 5, 5, 30, 30 }, [] (Rect s, Rect) { return s.getTopLeft(); },
          KV_HelpSide::right },
        { "right quarter in the bottom-right corner", { 880, 350, 30, 30 },
          [] (Rect s, Rect) { return juce::Point<int> (s.getRight() - 919, s.getBottom() - 390); }, KV_HelpSide::left },
    };

    struct Provided : juce::Component, KV_HelpProvider
    {
    } target;
    target.helpTitle = "Edge";
    target.helpText = "A control near the edge of the screen.\n- with a bullet\nNote: and a note.";
    editor.addAndMakeVisible (target);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The bounds come before addProvider, because the side is worked out from them at
        // registration and is not updated when the control moves.
        target.setBounds (c.control);
        ASSERT_TRUE (editor.openAt (c.windowPos (screen, c.control)));
        if (editor.help == nullptr)
            editor.toggleHelp();
        editor.help->clearTargets();
        editor.help->addProvider (&target, 0, { editor.getWidth(), editor.getHeight() });
        ASSERT_EQ (editor.help->providers.back().side, c.side);
        // The control has id 0 in every case. Without the reset the next check would take it for
        // the target already shown and leave the tip at its old place.
        editor.help->hoveredId = -1;

        editor.pointAt (c.control.getCentre());
        editor.help->timerCallback();
        auto& tip = editor.help->tip;
        ASSERT_TRUE (tip.isVisible());
        const auto bubble = bubbleOf (tip.getBounds());
        // The bubble without its margin is tested, since the margin may hang off the screen.
        EXPECT_TRUE (displays.containsRectangle (bubble)) << bubble.toString() << " on " << screen.toString();

        const auto controlOnScreen = editor.localAreaToGlobal (c.control);
        // Computes where the bubble would go without fitting. If that were on the screen, the
        // expectation above would pass even with no fitting at all.
        const auto natural = KV_HelpMath::placeBubble (controlOnScreen, c.side, bubble.getWidth(), bubble.getHeight(), 12);
        EXPECT_FALSE (displays.containsRectangle (natural)) << "the case must need the fitting";
    }
}

TEST_F (HoverHelp, SpectrumDisplayTipAppearsAboveThePlot)
{
    Editor editor;
    ASSERT_TRUE (editor.openAt ({ 300, 700 }));
    editor.toggleHelp();
    auto& help = *editor.help;
    const auto plot = Rect (66, 95, 538, 241);

    editor.pointAt ({ 120, 300 }); // inside the plot, away from the knob
    help.timerCallback();
    auto& tip = help.tip;
    ASSERT_TRUE (tip.isVisible());
    // The spectrum is the fourth area, with index 3.
    EXPECT_EQ (help.hoveredId, KV_HelpOverlay::areaIdBase + 3);
    EXPECT_EQ (str (tip.title), "Spectrum Display");
    EXPECT_FALSE (tip.text.contains ("Shortcut:"));
    const auto plotOnScreen = plot.translated (300, 700);
    const auto bubble = bubbleOf (tip.getBounds());
    // The plot starts at 700 + 95 = 795 on the screen, so the bubble ends at 783, centred on x 300
    // + 66 + 269 = 635.
    EXPECT_EQ (bubble.getBottom(), plotOnScreen.getY() - 12);
    EXPECT_EQ (bubble.getCentreX(), plotOnScreen.getCentreX());
    EXPECT_EQ (KV_HelpMath::arrowFor (tip.getBounds(), tip.targetArea, 1.0f).edge, KV_HelpMath::Arrow::bottom);

    // The arrow is drawn in white at the bottom, pointing down at the plot.
    const auto image = renderTip (tip);
    keepForLooking (image, "help_tip_spectrum.png");
    // The search covers the bottom 12 rows, which are the margin below the bubble, so white text
    // inside the bubble cannot be taken for the arrow.
    const auto arrow = lnf_test::boundsWhere (image, [] (juce::Colour c) { return c.getRed() > 240 && c.getBlue() > 240; },
                                              { 0, image.getHeight() - 12, image.getWidth(), 12 });
    ASSERT_FALSE (arrow.isEmpty());
    EXPECT_NEAR (arrow.getCentreX(), tip.getWidth() / 2, 2);
    EXPECT_GE (arrow.getBottom(), image.getHeight() - 4);

    // With the window at the top of the screen the tip moves down into it.
    ASSERT_TRUE (editor.openAt ({ 300, 0 }));
    editor.pointAt ({ 120, 300 });
    // The target is the same as before, so its id is cleared to make the check place the tip
    // again. Between the screen's top and the plot there are now 95 - 12 = 83 pixels, too few for
    // the bubble, which is moved down to the top edge.
    help.hoveredId = -1;
    help.timerCallback();
    ASSERT_TRUE (tip.isVisible());
    EXPECT_TRUE (screens().containsRectangle (bubbleOf (tip.getBounds())));
    EXPECT_EQ (bubbleOf (tip.getBounds()).getY(), screens().getBounds().getY());
}

TEST_F (HoverHelp, TipDrawsBubbleArrowTitleAndFormattedBody)
{
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        KV_HelpTip tip;
        tip.scale = scale;
        tip.background = juce::Colour (0xff1f1f1f).brighter (0.1f);
        tip.title = "Depth";
        tip.text = depthText + "\n- a **bullet** line\nNote: notes are italic." + "\n\nShortcut: **Q** / **W** to adjust";
        tip.targetArea = { 500, 600, 80, 80 };
        tip.side = KV_HelpSide::above;
        // A made-up screen replaces the real displays, so the result does not depend on the
        // machine.
        tip.displayAreas = [] { return juce::RectangleList<int> (Rect (0, 0, 1600, 1200)); };
        // Comes after the other fields, because calcBounds works from the text, scale, target and
        // side.
        tip.setBounds (tip.calcBounds());

        const int m = KV_HelpMath::r (12.0f * scale);
        // With no graphics context and drawing off, layoutBody just measures and returns the
        // height, by the same route that draws the text.
        const float body = tip.layoutBody (nullptr, tip.text, 0, 0, (float) KV_HelpMath::bodyWidth (scale), false);
        EXPECT_EQ (tip.getWidth(), KV_HelpMath::r (320.0f * scale) + 2 * m);
        EXPECT_EQ (tip.getHeight(), KV_HelpMath::bubbleSize (scale, body).height + 2 * m);
        if (scale == 1.0f)
        {
            EXPECT_EQ (tip.getWidth(), 344);
            // The fixed part is 46: two paddings of 8, the title row of 18, the gap of 4 and 8
            // more at the bottom.
            EXPECT_EQ (tip.getHeight() - 2 * m, 46 + KV_HelpMath::r (body + 4.0f));
        }

        const auto image = renderTip (tip, juce::Colours::transparentBlack);
        keepForLooking (image, scale == 1.0f ? "help_tip_1x.png" : "help_tip_2x.png");

        // Bubble fill near its bottom-left corner, nothing outside it at the top.
        const int bh = tip.getHeight() - 2 * m;
        EXPECT_TRUE (lnf_test::pixelNear (image, m + (int) (6 * scale), m + bh - (int) (4 * scale), tip.background, 6));
        // The target is below, so the arrow is at the bottom and the top margin must stay fully
        // transparent.
        EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);
        // White title ink in the title row, white body ink below it.
        const auto white = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 200 && c.getAlpha() > 200; };
        const int inner = KV_HelpMath::r (8.0f * scale);
        // At scale 1 the row starts at 12 + 8 = 20 in both directions and is 344 - 40 = 304 wide
        // and 18 high.
        const Rect titleRow (m + inner, m + inner, tip.getWidth() - 2 * (m + inner), KV_HelpMath::r (18.0f * scale));
        EXPECT_FALSE (lnf_test::boundsWhere (image, white, titleRow).isEmpty());
        const Rect bodyRows (m + inner, titleRow.getBottom() + 2, titleRow.getWidth(), bh - titleRow.getBottom());
        // The ink must span more than 80 percent of the measured height, so lines that were
        // measured but not drawn would show up here.
        EXPECT_GT (lnf_test::boundsWhere (image, white, bodyRows).getHeight(), (int) (body * 0.8f));
        // The arrow points down at the target below the window.
        const auto arrow = lnf_test::boundsWhere (image, white, { 0, m + bh, tip.getWidth(), m });
        EXPECT_FALSE (arrow.isEmpty());
    }
}

TEST_F (HoverHelp, BulletLineIndentsItsTextAndDropsTheMarkers)
{
    const float s = 2.0f;
    KV_HelpTip tip;
    tip.scale = s;
    const float x = 20.0f;
    const juce::String bulletLine = "- **Semibold** then regular words";
    // At scale 2 a single line must be higher than 30 and lower than 72, so the text cannot have
    // wrapped.
    const float height = tip.layoutBody (nullptr, bulletLine, x, 0, 500, false);
    EXPECT_GT (height, 15.0f * s);
    EXPECT_LT (height, 2 * 18.0f * s) << "one line";

    // Goes by alpha and not by colour: whatever is drawn with an alpha above 60 counts as ink.
    const auto white = [] (juce::Colour c) { return c.getAlpha() > 60; };
    const auto image = lnf_test::render (600, (int) height + 4, [&] (juce::Graphics& g) { tip.layoutBody (&g, bulletLine, x, 0, 500, true); });
    // The bullet has a box 10 units wide at the line's start, here x 20 to 40, so its centre is
    // expected at 30. The words begin 12 units in, at 44.
    const auto bullet = lnf_test::boundsWhere (image, white, { 0, 0, (int) (x + 10 * s), image.getHeight() });
    ASSERT_FALSE (bullet.isEmpty()) << "the bullet is drawn in its own box";
    EXPECT_NEAR (bullet.getCentreX(), x + 5 * s, 2.0f);
    const auto words = lnf_test::boundsWhere (image, white, { (int) (x + 10 * s), 0, 600, image.getHeight() });
    ASSERT_FALSE (words.isEmpty());
    EXPECT_GE (words.getX(), (int) (x + 12 * s)) << "indented by 12 s";

    // The markers are not drawn: the same words without them give the same
    // width of ink.
    const auto plain = lnf_test::render (600, (int) height + 4, [&] (juce::Graphics& g) {
        KV_HelpTip other;
        other.scale = s;
        other.layoutBody (&g, "- Semibold then regular words", x, 0, 500, true);
    });
    const auto plainWords = lnf_test::boundsWhere (plain, white, { (int) (x + 10 * s), 0, 600, plain.getHeight() });
    // The two bounds work together: the semibold word must make the line wider than the plain one,
    // but by less than 40 pixels, which leaves no room for drawn markers.
    EXPECT_GT (words.getWidth(), plainWords.getWidth()) << "the semibold word is wider";
    EXPECT_LT (words.getWidth(), plainWords.getWidth() + (int) (20 * s)) << "but no asterisks are drawn";

    // An empty line adds half a line; a wrapped line adds its own height.
    EXPECT_NEAR (tip.layoutBody (nullptr, "a\n\nb", 0, 0, 500, false) - tip.layoutBody (nullptr, "a\nb", 0, 0, 500, false),
                 9.0f * s, 0.01f);
    // The same text needs more lines at a width of 150 than at 600, so it must come out higher.
    EXPECT_GT (tip.layoutBody (nullptr, depthText, 0, 0, 150, false), tip.layoutBody (nullptr, depthText, 0, 0, 600, false));
}
