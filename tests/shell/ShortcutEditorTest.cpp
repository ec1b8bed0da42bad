/*
 * Tests the shortcut editor and its dialog window at three levels: layout arithmetic without a
 * component, bindings loaded from and saved to the configuration, and real mouse and key events
 * sent through the window's peer. ShortcutTest owns the processor and the overlay, and results are
 * read from the overlay's rows, the parameter manager or the file on disk. ShortcutDialog adds an
 * owner component and the window. Its tests call open() first, since that paints and so places the
 * cells the click helpers aim at; then startCapture() makes a slot wait for a key, and key() or
 * letter() delivers one.
 */
#include "shell/KV_DialogWindow.h"
#include "shell/KV_ShortcutOverlay.h"

#include "../processor/ProductTestHome.h"
#include "support/MessagePump.h"

#include "gui/KV_Colours.h"
#include "lookandfeel/FontManager.h"
#include "processor/KVP.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
using juce::KeyPress;
using juce::ModifierKeys;
using Overlay = KV_ShortcutOverlay;

// Codes for a modifier pressed on its own. They lie far above the codes of ordinary keys: the
// tests below expect them in the file as 983041 for Shift and 983042 for Alt.
const int shiftKey = KV_ModifierKeyHandler::SHIFT_PSEUDO_KEY;
const int altKey = KV_ModifierKeyHandler::ALT_PSEUDO_KEY;

// Rows of the product in display order, and the slots within them.
enum Row
{
    // The values index overlay->rows directly, so this order must match the one addProductRows()
    // builds. AFreshConfigurationGivesTheDefaults checks the labels in the same order.
    activeRow,
    deltaRow,
    depthRow,
    timingRow,
    guardRow,
    retiltRow,
    bandsRow,
    outputRow
};
// Slot indexes in the rows with two slots. Active and Delta have a single slot, addressed as 0.
constexpr int down = 0, up = 1;

// A product processor for its parameter manager (the configuration file in the
// temporary home), and a shortcut editor with the product's rows.
class ShortcutTest : public ProductTest
{
protected:
    // The order follows who points at whom: the window shows the overlay and follows the owner,
    // and the overlay uses the manager inside the processor. currentModifiers is global state, so
    // it is cleared here in case a fatal assertion left a test before its own reset.
    void TearDown() override
    {
        window.reset();
        overlay.reset();
        owner.reset();
        processor.reset();
        ModifierKeys::currentModifiers = ModifierKeys();
        ProductTest::TearDown();
    }

    // The editor's set-up: rows first, then the manager and the stored values.
    Overlay& makeOverlay()
    {
        // A second call replaces the overlay but keeps the processor, so the manager and its
        // configuration carry over.
        if (processor == nullptr)
            processor = std::make_unique<SorvaneProcessor>();
        overlay = std::make_unique<Overlay>();
        overlay->addProductRows();
        // Set after the rows, so the rows hold their defaults until loadAll() reads the stored
        // values.
        overlay->paramManager = &manager();
        // Installed before loadAll(), so a load that reported itself as a change would show up in
        // the counter; a fresh editor is expected to leave it at 0.
        overlay->onChange = [this] { ++changes; };
        overlay->loadAll();
        dialogLookAndFeel.setScale (1.0f);
        overlay->dialogLookAndFeel = &dialogLookAndFeel;
        overlay->scale = 1.0f;
        // The height depends on the number of rows, so this has to come after addProductRows().
        const auto size = KV_ShortcutLayout::dialogSize (1.0f, static_cast<int> (overlay->rows.size()));
        overlay->setSize (size.x, size.y);
        return *overlay;
    }

    DadoParamManager& manager() { return processor->m_dado_param_manager; }

    // Asks the manager, not the file. The marker text keeps an absent key apart from one stored
    // with an empty value.
    juce::String stored (const juce::String& key)
    {
        juce::String value;
        return manager().getConfigValue (Overlay::configSection, key, value) ? value : juce::String ("<missing>");
    }
    // What the file on disk holds.
    static juce::String onDisk (const juce::String& key)
    {
        // Read again on each call, so a value that exists only in memory does not pass. A missing
        // file, section or attribute all give the same marker.
        const auto root = readConfig();
        const auto* element = root != nullptr ? root->getChildByName (Overlay::configSection) : nullptr;
        return element != nullptr && element->hasAttribute (key) ? element->getStringAttribute (key) : juce::String ("<missing>");
    }

    // Needs makeOverlay() first and a row and slot that exist. 0 means the slot is unbound.
    int code (int row, int slot) const { return overlay->rows[static_cast<size_t> (row)].slots[static_cast<size_t> (slot)].keyCode; }
    // Chooses the slot that assignKey() writes to. Setting the fields directly needs no window,
    // and unlike a click it does not start the timer that polls for lone modifiers.
    void select (int row, int slot)
    {
        overlay->selectedRow = row;
        overlay->selectedSlot = slot;
    }

    // Paints once, which places every cell (as the first paint on screen does).
    juce::Image paintOnce() { return overlay->createComponentSnapshot (overlay->getLocalBounds(), false); }

    // Declared first so that it is destroyed last: JUCE's message and GUI set-up must outlive the
    // components below.
    juce::ScopedJuceInitialiser_GUI juceInit;
    KV_LookAndFeel dialogLookAndFeel;
    std::unique_ptr<SorvaneProcessor> processor;
    std::unique_ptr<juce::Component> owner;
    std::unique_ptr<Overlay> overlay;
    std::unique_ptr<KV_DialogWindow> window;
    // Counts the runs of onChange. Tests that install their own callback keep this count going in
    // it.
    int changes = 0;
};

// The editor stands in as an owner window on the test display; the shortcut
// editor is opened in a dialog window as the product editor opens it.
class ShortcutDialog : public ShortcutTest
{
protected:
    juce::Component& makeOwner()
    {
        owner = std::make_unique<juce::Component>();
        // The centre is (630, 400), so the 280 by 436 dialog at scale 1 lands at about (490, 182)
        // and leaves room to move the owner.
        owner->setBounds (400, 300, 460, 200);
        owner->addToDesktop (0);
        owner->setVisible (true);
        return *owner;
    }

    // The scale reaches only the window; an overlay that already exists keeps its own scale of 1.
    // Calling this again after a close builds a new window around the same overlay and owner.
    KV_DialogWindow& open (float scale = 1.0f)
    {
        if (overlay == nullptr)
            makeOverlay();
        if (owner == nullptr)
            makeOwner();
        dialogOpen = true;
        // The callback stands for the product editor's bookkeeping. It runs on a close but not on
        // a mere hide, and the tests use that to tell the two apart.
        auto next = std::make_unique<KV_DialogWindow> ("Shortcuts", overlay.get(), owner.get(), scale, [this]
        {
            dialogOpen = false;
            ++closes;
        });
        // For a moment both windows exist and the overlay already belongs to the new one, so the
        // old window's destruction must leave the overlay where it is.
        window = std::move (next); // a window already there goes after the new one is stored
        // Fills slotBounds, rowToggleBounds and the option bounds before a test clicks on any of
        // them.
        paintOnce();
        return *window;
    }

    // A mouse press and release through the window's peer, at a point of the overlay.
    void click (juce::Point<int> inOverlay, bool right = false)
    {
        // A fatal assertion leaves only this helper, not the test that called it; the test is
        // still marked as failed.
        ASSERT_NE (window, nullptr);
        auto* peer = window->getPeer();
        ASSERT_NE (peer, nullptr);
        // The peer expects window coordinates, which include the title bar: at scale 1 the overlay
        // point (2, 2) becomes (2, 28).
        const auto at = window->getLocalPoint (overlay.get(), inOverlay).toFloat();
        // Static, so the times keep rising across calls, even when two clicks fall into the same
        // real millisecond.
        static juce::int64 time = juce::Time::currentTimeMillis();
        time += 10000; // far apart: never a double click
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        const auto p = juce::MouseInputSource::defaultPressure;
        const auto o = juce::MouseInputSource::defaultOrientation;
        const auto button = right ? ModifierKeys::rightButtonModifier : ModifierKeys::leftButtonModifier;
        // The button state makes the difference between the three events: none, down, none gives a
        // move, a press and a release.
        peer->handleMouseEvent (mouse, at, {}, p, o, time);
        peer->handleMouseEvent (mouse, at, button, p, o, time + 1);
        peer->handleMouseEvent (mouse, at, {}, p, o, time + 2);
    }
    // at() needs a cell that a paint has placed, hence the paint in open().
    void clickSlot (int row, int slot, bool right = false) { click (overlay->slotBounds.at ({ row, slot }).getCentre(), right); }

    // A key press as the window system delivers it.
    bool key (const KeyPress& k) { return window->getPeer()->handleKeyPress (k); }
    // The key code is the character as given, so 'w' arrives as 119 and not as 'W', 87. Turning it
    // into upper case is left to the receiver.
    bool letter (char c, ModifierKeys mods = {}) { return key (KeyPress (c, mods, static_cast<juce::juce_wchar> (c))); }

    // Clicks a slot and waits until the overlay holds the keyboard focus.
    void startCapture (int row, int slot)
    {
        clickSlot (row, slot);
        // The wait begins within the click itself, while the keyboard focus may arrive only
        // through the message loop. That is why one is checked at once and the other is pumped
        // for.
        ASSERT_TRUE (overlay->isCapturing());
        test_pump::pumpUntil ([&] { return overlay->hasKeyboardFocus (false); }, 2000);
        ASSERT_TRUE (overlay->hasKeyboardFocus (false)) << "the test display gives no keyboard focus";
    }

    bool dialogOpen = false;
    // Tests compare this with exact values, so a callback that ran twice for one close would fail.
    int closes = 0;
};
} // namespace

//==============================================================================
// Layout

TEST (ShortcutLayout, TheProductDialogAtScalesOneAndTwo)
{
    // Slots per row: Active and Delta have one, the other six have two.
    const std::vector<int> product { 1, 1, 2, 2, 2, 2, 2, 2 };

    EXPECT_EQ (KV_ShortcutLayout::dialogSize (1.0f, 8), juce::Point<int> (280, 410));
    EXPECT_EQ (KV_ShortcutLayout::dialogSize (1.5f, 8), juce::Point<int> (420, 615));
    // 410 times 1.25 is 512.5; the expected height is 512, so the half pixel is not rounded up.
    EXPECT_EQ (KV_ShortcutLayout::dialogSize (1.25f, 8), juce::Point<int> (350, 512));

    // The margin is 14, which leaves 280 - 28 = 252 for the content and 252 / 3 = 84 for each
    // option cell. The 14 pixel box sits in the middle of its 30 pixel cell: 14 + (30 - 14) / 2 =
    // 22.
    const auto l = KV_ShortcutLayout::compute (280, 410, 1.0f, product);
    EXPECT_EQ (l.optionCells[0], juce::Rectangle<int> (14, 14, 84, 30));
    EXPECT_EQ (l.optionCells[2], juce::Rectangle<int> (182, 14, 84, 30));
    EXPECT_EQ (l.optionBoxes[1], juce::Rectangle<int> (98, 22, 14, 14));
    EXPECT_EQ (l.firstLineY, 52);
    ASSERT_EQ (l.rows.size(), 8u);
    // Rows are 30 high from y = 56, so row 2 starts at 116 and its slots, inset by 2, at 118. A
    // single slot is centred where a pair is: 181 + 18 and the middle of 161 to 237 are both 199.
    EXPECT_EQ (l.rows[0].area, juce::Rectangle<int> (14, 56, 252, 30));
    EXPECT_EQ (l.rows[0].slots, (std::vector<juce::Rectangle<int>> { { 181, 58, 36, 26 } }));
    EXPECT_EQ (l.rows[2].slots, (std::vector<juce::Rectangle<int>> { { 161, 118, 36, 26 }, { 201, 118, 36, 26 } }));
    for (const auto& row : l.rows)
    {
        // The toggles form one column, whether a row has one slot or two.
        EXPECT_EQ (row.toggleBox.getX(), 248);
        EXPECT_EQ (row.toggleBox.getWidth(), 14);
        EXPECT_EQ (row.toggleCell.getX(), 246);
    }
    // Eight rows of 30 from 56 end at 296. Below them the hint starts 8 lower, and the explanation
    // ends at 332 + 64 = 396, which is the dialog height less the margin of 14.
    EXPECT_EQ (l.rows[7].area.getBottom(), 296);
    EXPECT_EQ (l.hint, juce::Rectangle<int> (14, 304, 252, 14));
    EXPECT_EQ (l.secondLineY, 326);
    EXPECT_EQ (l.explanation, juce::Rectangle<int> (22, 332, 236, 64));

    // The explanation fits into what is left, with the fonts in use.
    for (float s : { 1.0f, 1.25f, 1.5f, 2.0f })
    {
        // Words wrap, so the text height does not grow evenly with the scale, and a fit at scale 1
        // proves nothing for 1.25. Each scale is therefore measured against its own box, 236 by 64
        // at scale 1.
        const auto size = KV_ShortcutLayout::dialogSize (s, 8);
        const auto scaled = KV_ShortcutLayout::compute (size.x, size.y, s, product);
        juce::AttributedString text;
        text.setWordWrap (juce::AttributedString::byWord);
        text.append ("Shortcuts work great in combination with mouse adjustments. With both hands on the keyboard, you can "
                     "quickly tune parameters without reaching for the mouse. Enable \"Show Focus\" to see when shortcuts "
                     "are active.",
                     FontManager::getRegularFont (12.0f * s, false));
        juce::TextLayout layout;
        layout.createLayout (text, static_cast<float> (scaled.explanation.getWidth()));
        EXPECT_LE (layout.getHeight(), static_cast<float> (scaled.explanation.getHeight())) << "scale " << s;
    }

    // At scale 2 every length doubles.
    const auto two = KV_ShortcutLayout::compute (560, 820, 2.0f, product);
    // Twice the scale-1 rectangle (161, 118, 36, 26) checked above.
    EXPECT_EQ (two.rows[2].slots[0], juce::Rectangle<int> (322, 236, 72, 52));
    EXPECT_EQ (two.rows[0].toggleBox.getX(), 496);

    // A component too small for its rows: nothing negative, rows run out.
    const auto tiny = KV_ShortcutLayout::compute (20, 60, 1.0f, product);
    // A width of 20 less a margin of 14 on both sides would be -8, so it has to be clamped to 0.
    EXPECT_EQ (tiny.width, 0);
    EXPECT_GE (tiny.explanation.getWidth(), 0);
    EXPECT_EQ (tiny.explanation.getHeight(), 0);
    EXPECT_EQ (tiny.rows.back().area.getHeight(), 0);
}

//==============================================================================
// Stored bindings

TEST_F (ShortcutTest, AFreshConfigurationGivesTheDefaults)
{
    auto& o = makeOverlay();
    // Shortcuts start switched off, while both focus options start on.
    EXPECT_FALSE (o.enabled);
    EXPECT_TRUE (o.visualizeFocus);
    EXPECT_TRUE (o.mouseFocus);

    const std::vector<std::pair<std::string, std::vector<std::pair<std::string, int>>>> table {
        { "Active", { { "active", 'E' } } },
        { "Delta", { { "delta", 'D' } } },
        { "Depth", { { "depth_down", 'Q' }, { "depth_up", 'W' } } },
        { "Timing", { { "timing_down", 'A' }, { "timing_up", 'S' } } },
        { "Guard", { { "guard_down", 'Y' }, { "guard_up", 'X' } } },
        { "Retilt", { { "retilt_down", 'R' }, { "retilt_up", 'T' } } },
        { "Bands", { { "bands_down", 'F' }, { "bands_up", 'G' } } },
        { "Output", { { "output_down", 'V' }, { "output_up", 'B' } } },
    };
    // Fatal, because the loop below indexes the rows by the table's size.
    ASSERT_EQ (o.rows.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& row = o.rows[i];
        EXPECT_EQ (row.label, juce::String (table[i].first));
        EXPECT_TRUE (row.enabled);
        // A row has one on/off key however many slots it has, named after its first slot: the
        // Depth row uses "depth_down_enabled" for both of its keys.
        EXPECT_EQ (row.enabledKey, juce::String (table[i].second.front().first) + "_enabled");
        ASSERT_EQ (row.slots.size(), table[i].second.size());
        for (size_t j = 0; j < row.slots.size(); ++j)
        {
            EXPECT_EQ (row.slots[j].name, juce::String (table[i].second[j].first));
            EXPECT_EQ (row.slots[j].keyCode, table[i].second[j].second);
            EXPECT_EQ (row.slots[j].defaultKeyCode, table[i].second[j].second);
        }
    }
    // Loading must not report a change, or opening an editor would look like an edit.
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (stored ("depth_up"), "<missing>") << "reading writes nothing";
}

TEST_F (ShortcutTest, BindingsRowsAndOptionsSurviveAnotherEditor)
{
    auto& o = makeOverlay();
    // Each assignment ends the selection, so every assignKey() here needs its own select().
    select (timingRow, up);
    o.assignKey ('K');
    // Set directly, so nothing is saved or reported at this point. The next assignKey() writes the
    // whole table and takes this flag to disk with it.
    o.rows[guardRow].enabled = false;
    select (deltaRow, 0);
    // Code 0 unbinds the slot and is stored as "0", which keeps a cleared slot apart from one that
    // was never stored.
    o.assignKey (0);
    select (outputRow, down);
    o.assignKey (shiftKey);
    // One per assignKey(); switching the row off by its field adds none.
    EXPECT_EQ (changes, 3);
    EXPECT_FALSE (o.isCapturing());

    // Everything is on disk at once, the options too once clicked (below).
    EXPECT_EQ (onDisk ("timing_up"), "75");
    EXPECT_EQ (onDisk ("delta"), "0");
    EXPECT_EQ (onDisk ("output_down"), "983041");
    EXPECT_EQ (onDisk ("guard_down_enabled"), "0");
    EXPECT_EQ (onDisk ("depth_down_enabled"), "1");
    EXPECT_EQ (onDisk ("active"), "69");
    EXPECT_EQ (onDisk ("enabled"), "<missing>") << "assignments do not write the options";

    // A second editor, built later, reads the same.
    manager().setConfigValue (Overlay::configSection, "enabled", "1");
    manager().setConfigValue (Overlay::configSection, "visualize_focus", "0");
    Overlay other;
    other.addProductRows();
    other.paramManager = &manager();
    other.loadAll();
    for (size_t i = 0; i < o.rows.size(); ++i)
    {
        EXPECT_EQ (other.rows[i].enabled, o.rows[i].enabled) << i;
        for (size_t j = 0; j < o.rows[i].slots.size(); ++j)
            EXPECT_EQ (other.rows[i].slots[j].keyCode, o.rows[i].slots[j].keyCode) << i << "/" << j;
    }
    EXPECT_TRUE (other.enabled);
    EXPECT_FALSE (other.visualizeFocus);
    EXPECT_TRUE (other.mouseFocus);

    // Rows added after the manager is set read the stored values at once.
    Overlay late;
    // The reverse of the order in makeOverlay(): no loadAll() follows, so the rows have to load
    // themselves as they are added.
    late.paramManager = &manager();
    late.addProductRows();
    EXPECT_EQ (late.rows[timingRow].slots[up].keyCode, 'K');
    EXPECT_FALSE (late.rows[guardRow].enabled);

    // Without a manager nothing is read or written.
    Overlay detached;
    detached.addProductRows();
    detached.loadAll();
    detached.selectedRow = depthRow;
    detached.selectedSlot = up;
    detached.assignKey ('Z');
    EXPECT_EQ (detached.rows[depthRow].slots[up].keyCode, 'Z');
    // 87 is 'W', written by the first editor's assignments. The detached editor's 'Z' stayed in
    // memory.
    EXPECT_EQ (onDisk ("depth_up"), "87");
}

TEST_F (ShortcutTest, StoredValuesThatNoKeyCanHaveFallBackToTheDefault)
{
    // Written before makeOverlay() creates the processor, so the manager starts out with this
    // content.
    writeConfig ("<Quendal><shortcuts"
                 " depth_up=\"300\" depth_down=\"-1\" timing_up=\"abc\" timing_down=\"\""
                 " guard_up=\"983041\" guard_down=\"983042\" retilt_up=\"983043\" retilt_down=\"65xyz\""
                 " bands_up=\"99999999999999999999999\" bands_down=\"0\" active=\" 119\" delta=\"-2147483648\""
                 " output_up=\"2147483648\""
                 " depth_down_enabled=\"0\" timing_down_enabled=\"no\" guard_down_enabled=\"\""
                 " enabled=\"true\" visualize_focus=\"1\" mouse_focus=\"0\"/></Quendal>");
    auto& o = makeOverlay();

    // Ordinary codes up to 127 and the two pseudo codes are accepted; others give the slot's
    // default. The text is read as a leading integer, so "65xyz" is 65 and "abc" is 0, which
    // unbinds. Numbers too large for an int must not wrap round into a valid code. Loading does
    // not resolve duplicates: timing_down and retilt_down both end up on 'A'.
    const std::tuple<int, int, int, const char*> cases[] = {
        { depthRow, up, 'W', "above 127" },
        { depthRow, down, 'Q', "negative" },
        { timingRow, up, 0, "no digits: unbound" },
        { timingRow, down, 'A', "empty counts as missing" },
        { guardRow, up, shiftKey, "Shift" },
        { guardRow, down, altKey, "Alt" },
        { retiltRow, up, 'T', "next to the pseudo codes" },
        { retiltRow, down, 'A', "leading integer" },
        { bandsRow, up, 'G', "huge" },
        { bandsRow, down, 0, "cleared" },
        { activeRow, 0, 'w', "leading blank, lower-case letter" },
        { deltaRow, 0, 'D', "most negative int" },
        { outputRow, up, 'B', "just past int" },
    };
    for (const auto& [row, slot, expected, what] : cases)
        EXPECT_EQ (code (row, slot), expected) << what;

    // The two kinds of flag treat odd text in opposite ways: a row stays on with "no" or an empty
    // value, while "true" does not switch the shortcuts on.
    EXPECT_FALSE (o.rows[depthRow].enabled);
    EXPECT_TRUE (o.rows[timingRow].enabled) << "anything but \"0\" is on";
    EXPECT_TRUE (o.rows[guardRow].enabled);
    EXPECT_FALSE (o.enabled) << "only \"1\" is on";
    EXPECT_TRUE (o.visualizeFocus);
    EXPECT_FALSE (o.mouseFocus);
    // The code stays 119 as stored; only the display turns it into upper case.
    EXPECT_EQ (KV_ModifierKeyHandler::keyCodeToDisplayString (code (activeRow, 0)), "W");
}

TEST_F (ShortcutTest, PushingIntoTheKeyHandler)
{
    auto& o = makeOverlay();
    KV_ModifierKeyHandler keys;
    // Creates the named records that applyTo() looks up. The hold key added next has a name that
    // no slot uses yet.
    keys.registerProductKeys();
    keys.addHoldKey (0, KVP.delta, 1.0f, "focus_lf");

    select (depthRow, up);
    o.assignKey ('K');
    o.rows[timingRow].enabled = false;
    o.enabled = true;
    o.mouseFocus = false;
    // Called by hand, because setting the fields directly runs no callback and the fixture's
    // callback only counts.
    o.applyTo (keys);

    // Returns a reference, so a missing name has to throw; the test framework reports the
    // exception as a failure of this test.
    auto step = [&] (const char* name) -> const KV_ModifierKeyHandler::StepKey&
    {
        for (const auto& k : keys.stepKeys)
            if (k.name == name)
                return k;
        throw std::runtime_error (name);
    };
    EXPECT_EQ (step ("depth_up").keyCode, 'K');
    EXPECT_EQ (step ("depth_down").keyCode, 'Q');
    // The single flag of the Timing row has to reach the records of both its slots.
    EXPECT_FALSE (step ("timing_up").enabled);
    EXPECT_FALSE (step ("timing_down").enabled);
    EXPECT_TRUE (step ("guard_up").enabled);
    EXPECT_EQ (keys.toggleKeys[0].name, "delta");
    EXPECT_EQ (keys.toggleKeys[0].keyCode, 'D');
    EXPECT_TRUE (keys.enabled);
    EXPECT_FALSE (keys.mouseFocus);
    EXPECT_EQ (keys.holdKeys[0].keyCode, 0) << "a record no slot names keeps its code";

    // The fine-focus rule: only a "focus_lf" slot bound to Shift in an enabled row.
    EXPECT_FALSE (o.isShiftReservedForFocusKey());
    // The manager is already set, so the new row looks for stored values at once. None exist under
    // this name, and the slot keeps the Shift code given here.
    o.addRow ("Focus", { { "focus_lf", shiftKey } });
    EXPECT_TRUE (o.isShiftReservedForFocusKey());
    o.rows.back().enabled = false;
    EXPECT_FALSE (o.isShiftReservedForFocusKey());
}

//==============================================================================
// The dialog window

TEST_F (ShortcutDialog, OpensModalOnTopWithoutTaskbarEntryAndFollowsItsOwner)
{
    auto& w = open();
    EXPECT_EQ (w.getName(), "Shortcuts");
    EXPECT_EQ (w.getContentComponent(), overlay.get());
    EXPECT_EQ (w.getWidth(), 280);
    EXPECT_EQ (w.getHeight(), 410 + 26);
    EXPECT_EQ (w.getTitleBarHeight(), 26);
    EXPECT_TRUE (w.isVisible());
    // The argument makes JUCE look at all modal components, not just the foremost. The blocking
    // comes from the cover on the owner instead, so other windows stay usable.
    EXPECT_FALSE (w.isCurrentlyModal (false)) << "modal to its editor only";
    EXPECT_TRUE (DialogCover::isCovered (*owner));
    EXPECT_TRUE (w.isAlwaysOnTop());
    EXPECT_FALSE (w.isResizable());
    ASSERT_NE (w.getPeer(), nullptr);
    EXPECT_EQ (w.getPeer()->getStyleFlags() & juce::ComponentPeer::windowAppearsOnTaskbar, 0);
    EXPECT_EQ (w.getBounds().getCentre(), owner->getScreenBounds().getCentre());

    // The editor moves: the dialog moves by as much.
    const auto before = w.getPosition();
    // The two offsets differ in size and sign, so swapped axes or a wrong sign would not pass. The
    // dialog may follow only once messages have run, hence the pumping.
    owner->setTopLeftPosition (owner->getPosition() + juce::Point<int> (37, -21));
    EXPECT_TRUE (test_pump::pumpUntil ([&] { return w.getPosition() == before + juce::Point<int> (37, -21); }));

    // The editor stops showing: the dialog hides and leaves the modal state,
    // without its close callback; it comes back with the editor.
    owner->setVisible (false);
    EXPECT_TRUE (test_pump::pumpUntil ([&] { return ! w.isVisible(); }));
    EXPECT_FALSE (DialogCover::isCovered (*owner));
    EXPECT_TRUE (dialogOpen);
    // Hiding is not closing: the callback has not run, so the product editor still counts the
    // dialog as open.
    EXPECT_EQ (closes, 0);
    owner->setVisible (true);
    EXPECT_TRUE (test_pump::pumpUntil ([&] { return w.isVisible(); }));
    EXPECT_TRUE (DialogCover::isCovered (*owner));

    // Escape closes it as its close button does.
    ASSERT_NE (w.getPeer(), nullptr);
    w.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (w.isVisible());
    EXPECT_FALSE (DialogCover::isCovered (*owner));
    EXPECT_FALSE (dialogOpen);
    EXPECT_EQ (closes, 1);
    // Reset so that the next close is again expected to count exactly one.
    closes = 0;

    // Opening again replaces the window; its close button runs the callback.
    owner->setVisible (true);
    // A SafePointer turns null when its component is deleted, which proves that open() destroyed
    // the first window and did not just hide it.
    juce::Component::SafePointer<juce::Component> first (window.get());
    auto& second = open (1.5f);
    EXPECT_EQ (first.getComponent(), nullptr);
    // 26 times 1.5.
    EXPECT_EQ (second.getTitleBarHeight(), 39);
    second.closeButtonPressed();
    EXPECT_FALSE (second.isVisible());
    EXPECT_FALSE (DialogCover::isCovered (*owner));
    EXPECT_FALSE (dialogOpen);
    EXPECT_EQ (closes, 1);

    // An owner that goes first takes the window away.
    open();
    // The reverse of the order in TearDown(): the window outlives its owner here and must hide
    // without touching it again.
    owner.reset();
    EXPECT_FALSE (window->isVisible());
}

TEST_F (ShortcutDialog, WithoutAnOwnerItIsCentredOnTheScreenAndFollowsNothing)
{
    makeOverlay();
    // A local window, so it is gone before TearDown() frees the overlay it shows. The empty braces
    // give it no close callback.
    KV_DialogWindow w ("Shortcuts", overlay.get(), nullptr, 1.0f, {});
    EXPECT_EQ (w.follower, nullptr);
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // One pixel of tolerance, because a screen width that is odd cannot be halved exactly.
    EXPECT_NEAR (w.getBounds().getCentreX(), area.getCentreX(), 1);
    w.closeButtonPressed(); // no callback to run
    EXPECT_FALSE (w.isVisible());
}

TEST_F (ShortcutDialog, AssigningAKeyTakesItFromItsOldSlotAndStoresEverything)
{
    open();
    KV_ModifierKeyHandler keys;
    keys.registerProductKeys();
    // Replaces the fixture's counter and passes each change on to the handler, as an editor would.
    // It refers to the local handler, so no change may be triggered after this test's body has
    // ended.
    overlay->onChange = [&] { ++changes, overlay->applyTo (keys); };

    startCapture (timingRow, up);
    EXPECT_EQ (overlay->selectedRow, timingRow);
    EXPECT_EQ (overlay->selectedSlot, up);
    EXPECT_TRUE (overlay->isTimerRunning());
    // Taken after the slot began to wait. The assignment changes two slots, timing_up and
    // depth_up, and still has to reach the file in a single write.
    const int revision = DadoParamManager::getConfigRevision();
    EXPECT_TRUE (letter ('w')) << "lower case, as the display reports an unshifted letter";
    EXPECT_EQ (DadoParamManager::getConfigRevision(), revision + 1) << "one assignment, one write of the file";

    // The typed 'w' is stored as 'W'. Without that step it would not match the 'W' already bound
    // to depth_up, and the old slot would keep its key.
    EXPECT_EQ (code (timingRow, up), 'W');
    EXPECT_EQ (code (depthRow, up), 0);
    EXPECT_FALSE (overlay->isCapturing());
    EXPECT_FALSE (overlay->isTimerRunning());
    EXPECT_EQ (onDisk ("depth_up"), "0");
    EXPECT_EQ (onDisk ("timing_up"), "87");
    EXPECT_EQ (changes, 1);
    // The callback has to bring both changes to the handler: the new binding and the slot that
    // lost its key.
    for (const auto& k : keys.stepKeys)
    {
        if (k.name == "depth_up")
        {
            EXPECT_EQ (k.keyCode, 0);
        }
        if (k.name == "timing_up")
        {
            EXPECT_EQ (k.keyCode, 'W');
        }
    }

    // Without a waiting slot keys pass on; Escape closes the dialog as its
    // close button does.
    EXPECT_FALSE (letter ('q'));
    EXPECT_EQ (code (depthRow, down), 'Q');
    EXPECT_TRUE (key (KeyPress (KeyPress::escapeKey)));
    EXPECT_FALSE (window->isVisible());
    EXPECT_FALSE (dialogOpen);
}

TEST_F (ShortcutDialog, WhatAWaitingSlotDoesWithEachKey)
{
    open();
    const ModifierKeys ctrl (ModifierKeys::ctrlModifier), shift (ModifierKeys::shiftModifier);

    struct Case
    {
        const char* what;
        KeyPress press;
        bool stillWaiting;
        int result; // the slot's code afterwards
    };
    // The window consumes every one of these keys while a slot waits, including those that bind
    // nothing. Shift+K binds plain 'K', as the modifier is not part of a binding. Escape ends only
    // the wait here; the dialog stays open, as the later cases still click in it.
    const Case cases[] = {
        { "Escape cancels", KeyPress (KeyPress::escapeKey), false, 'S' },
        { "Delete clears", KeyPress (KeyPress::deleteKey), false, 0 },
        { "Backspace clears", KeyPress (KeyPress::backspaceKey), false, 0 },
        { "Ctrl+K waits", KeyPress ('k', ctrl, 'k'), true, 'S' },
        { "Tab waits", KeyPress (KeyPress::tabKey), true, 'S' },
        { "Return waits", KeyPress (KeyPress::returnKey), true, 'S' },
        { "F1 cannot be shown", KeyPress (KeyPress::F1Key), true, 'S' },
        { "cursor key cannot be shown", KeyPress (KeyPress::leftKey), true, 'S' },
        { "space cannot be shown", KeyPress (' ', {}, ' '), true, 'S' },
        { "Shift+K", KeyPress ('K', shift, 'K'), false, 'K' },
        { "a digit", KeyPress ('7', {}, '7'), false, '7' },
        { "punctuation", KeyPress (';', {}, ';'), false, ';' },
    };
    for (const auto& c : cases)
    {
        // Earlier cases may have changed the slot, so each starts from a known code. This direct
        // write is not stored.
        overlay->rows[timingRow].slots[up].keyCode = 'S';
        startCapture (timingRow, up);
        EXPECT_TRUE (key (c.press)) << c.what;
        EXPECT_EQ (overlay->isCapturing(), c.stillWaiting) << c.what;
        EXPECT_EQ (overlay->isTimerRunning(), c.stillWaiting) << c.what;
        EXPECT_EQ (code (timingRow, up), c.result) << c.what;
        // Ends the wait in the cases that are still waiting, so the next click starts afresh.
        overlay->cancelCapture();
    }

    // Lone modifiers, read by the 33 ms poll.
    struct Poll
    {
        const char* what;
        int mods;
        bool stillWaiting;
        int result;
    };
    // Only Shift alone or Alt alone binds. Any combination leaves the slot waiting, since the user
    // may still be on the way to another key.
    const Poll polls[] = {
        { "Shift alone", ModifierKeys::shiftModifier, false, shiftKey },
        { "Alt alone", ModifierKeys::altModifier, false, altKey },
        { "Shift+Ctrl", ModifierKeys::shiftModifier | ModifierKeys::ctrlModifier, true, 'S' },
        { "Shift+Alt", ModifierKeys::shiftModifier | ModifierKeys::altModifier, true, 'S' },
        { "Ctrl alone", ModifierKeys::ctrlModifier, true, 'S' },
        { "Alt+Ctrl", ModifierKeys::altModifier | ModifierKeys::ctrlModifier, true, 'S' },
        { "nothing", 0, true, 'S' },
    };
    for (const auto& p : polls)
    {
        overlay->rows[timingRow].slots[up].keyCode = 'S';
        startCapture (timingRow, up);
        // Set only after startCapture() has pumped its messages, and cleared straight after the
        // poll, so that just the callback made by hand sees these modifiers.
        ModifierKeys::currentModifiers = ModifierKeys (p.mods);
        overlay->timerCallback();
        ModifierKeys::currentModifiers = ModifierKeys();
        EXPECT_EQ (overlay->isCapturing(), p.stillWaiting) << p.what;
        EXPECT_EQ (code (timingRow, up), p.result) << p.what;
        overlay->cancelCapture();
    }
    // The cases after "Alt alone" assign nothing, and the direct writes of 'S' never reach the
    // file.
    EXPECT_EQ (onDisk ("timing_up"), juce::String (altKey)) << "the last assignment is stored";

    // A click outside every cell ends the wait.
    startCapture (timingRow, up);
    // The first option cell starts at (14, 14), so this point lies in the margin.
    click ({ 2, 2 });
    EXPECT_FALSE (overlay->isCapturing());
    EXPECT_FALSE (overlay->isTimerRunning());
}

TEST_F (ShortcutDialog, ClosingOrHidingTheDialogEndsAWaitingSlot)
{
    open();
    startCapture (depthRow, up);
    // Closing has to cancel the wait itself: the overlay lives on in the fixture, and its timer
    // would otherwise keep polling for modifiers.
    window->closeButtonPressed();
    EXPECT_FALSE (overlay->isCapturing());
    EXPECT_FALSE (overlay->isTimerRunning());

    // The next lone Shift (say, a Shift-drag on a knob) binds nothing.
    ModifierKeys::currentModifiers = ModifierKeys (ModifierKeys::shiftModifier);
    // Called by hand to stand for a tick that arrives after the close.
    overlay->timerCallback();
    ModifierKeys::currentModifiers = ModifierKeys();
    EXPECT_EQ (code (depthRow, up), 'W');

    // The editor hides while a slot waits: the window hides and the wait ends.
    open();
    startCapture (guardRow, down);
    owner->setVisible (false);
    EXPECT_TRUE (test_pump::pumpUntil ([&] { return ! window->isVisible(); }));
    EXPECT_FALSE (overlay->isCapturing());
    // Alt this time, so both lone modifiers are covered after a wait has ended.
    ModifierKeys::currentModifiers = ModifierKeys (ModifierKeys::altModifier);
    overlay->timerCallback();
    ModifierKeys::currentModifiers = ModifierKeys();
    EXPECT_EQ (code (guardRow, down), 'Y');

    // And when the window goes away.
    owner->setVisible (true);
    open();
    startCapture (guardRow, up);
    // The overlay belongs to the fixture, not to the window. Destroying the window must therefore
    // detach the overlay as well as end the wait.
    window.reset();
    EXPECT_FALSE (overlay->isCapturing());
    EXPECT_EQ (overlay->getParentComponent(), nullptr);
}

TEST_F (ShortcutDialog, TheDialogKeepsItsStateWhenOpenedAgain)
{
    open();
    startCapture (depthRow, up);
    letter ('k');
    click (overlay->enableBounds.getCentre());
    // Bindings and options live in the overlay, so replacing the window must not lose them.
    window->closeButtonPressed();

    open();
    EXPECT_EQ (code (depthRow, up), 'K');
    EXPECT_TRUE (overlay->enabled);
    EXPECT_FALSE (overlay->isCapturing());
    // The second window needs working focus and key routing of its own, not just the old values.
    startCapture (bandsRow, down);
    EXPECT_TRUE (letter ('j'));
    EXPECT_EQ (code (bandsRow, down), 'J');
}

TEST_F (ShortcutDialog, RowTogglesAndOptionsAreClickedStoredAndPushed)
{
    open();
    // Half way, so that the step up made below has room to change the value.
    processor->m_dado_param_manager.setParameterFromHost (KVP.depth, 0.5f);
    KV_ModifierKeyHandler keys;
    // Needed here because the handler really steps a parameter; tests that only compare key codes
    // leave both pointers unset.
    keys.paramManager = &manager();
    keys.processor = processor.get();
    keys.registerProductKeys();
    overlay->onChange = [&] { ++changes, overlay->applyTo (keys); };

    click (overlay->enableBounds.getCentre());
    EXPECT_TRUE (overlay->enabled);
    EXPECT_EQ (onDisk ("enabled"), "1");
    click (overlay->mouseFocusBounds.getCentre());
    EXPECT_FALSE (overlay->mouseFocus);
    EXPECT_EQ (onDisk ("mouse_focus"), "0");
    click (overlay->showFocusBounds.getCentre());
    EXPECT_FALSE (overlay->visualizeFocus);
    EXPECT_EQ (onDisk ("visualize_focus"), "0");
    // One per option click, so each click is stored and pushed separately.
    EXPECT_EQ (changes, 3);
    EXPECT_TRUE (keys.enabled);
    EXPECT_FALSE (keys.mouseFocus);

    // Read before the step, as the test only requires that 'w', the default for depth_up, moves
    // the value, not by how much.
    const double depth = manager().getParameter (KVP.depth)->getValue();
    EXPECT_TRUE (keys.keyPressed (KeyPress ('w', {}, 'w'), false));
    EXPECT_NE (manager().getParameter (KVP.depth)->getValue(), depth);

    // The Depth row off: greyed, stored, and both Depth keys dead in the panel.
    paintOnce();
    click (overlay->rowToggleBounds.at (depthRow).getCentre());
    EXPECT_FALSE (overlay->rows[depthRow].enabled);
    EXPECT_EQ (onDisk ("depth_down_enabled"), "0");
    const double stepped = manager().getParameter (KVP.depth)->getValue();
    // A switched-off row still swallows its letters, so the result alone does not show that
    // nothing happened; the unchanged value does.
    EXPECT_TRUE (keys.keyPressed (KeyPress ('w', {}, 'w'), false)) << "consumed as an unbound letter";
    EXPECT_TRUE (keys.keyPressed (KeyPress ('q', {}, 'q'), false));
    EXPECT_EQ (manager().getParameter (KVP.depth)->getValue(), stepped);

    // Option and row clicks leave a waiting slot waiting.
    startCapture (outputRow, up);
    click (overlay->rowToggleBounds.at (depthRow).getCentre());
    EXPECT_TRUE (overlay->isCapturing());
    EXPECT_TRUE (overlay->rows[depthRow].enabled);

    // "Enable" off: no key acts in the panel.
    click (overlay->enableBounds.getCentre());
    // With the whole handler off the key is not even consumed, unlike the keys of a switched-off
    // row above.
    EXPECT_FALSE (keys.enabled);
    EXPECT_FALSE (keys.keyPressed (KeyPress ('w', {}, 'w'), false));
}

TEST_F (ShortcutDialog, TheSlotMenuResetsClearsAndOutlivesNothing)
{
    open();
    // Builds the menu without showing it, so its items can be read without any message handling.
    const auto menu = overlay->makeSlotMenu (depthRow, up);
    juce::StringArray items;
    juce::Array<int> ids;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        items.add (it.getItem().text);
        ids.add (it.getItem().itemID);
        EXPECT_TRUE (it.getItem().isEnabled);
    }
    EXPECT_EQ (items, juce::StringArray ({ "Reset to Default (W)", "Clear" }));
    // JUCE reports 0 for a menu that was dismissed, so item IDs have to start at 1.
    EXPECT_EQ (ids, juce::Array<int> ({ 1, 2 }));
    EXPECT_EQ (overlay->makeSlotMenu (activeRow, 0).getNumItems(), 2);
    // A row that does not exist gives an empty menu.
    EXPECT_EQ (overlay->makeSlotMenu (99, 0).getNumItems(), 0);

    // A right click ends a waiting slot and shows the menu.
    startCapture (timingRow, up);
    // Aimed at a different slot from the waiting one, so the wait must end even though its own
    // slot was not clicked.
    clickSlot (depthRow, up, true);
    EXPECT_FALSE (overlay->isCapturing());
    test_pump::pumpMessages();
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "a menu was showing";
    // Lets the dismissed menu deliver its result before the binding is checked.
    test_pump::pumpMessages();
    EXPECT_EQ (code (depthRow, up), 'W') << "a dismissed menu changes nothing";

    // Reset brings the default back even where that key is bound elsewhere.
    juce::Component::SafePointer<Overlay> self (overlay.get());
    select (timingRow, up);
    overlay->assignKey ('W');
    // Assigning 'W' to timing_up took it from depth_up, which sets up the conflict for the reset
    // below.
    ASSERT_EQ (code (depthRow, up), 0);
    const int before = changes;
    Overlay::handleSlotMenuResult (self, depthRow, up, Overlay::resetItemId);
    // Unlike assignKey(), a reset does not take the key from its other slot, so both now hold 'W'.
    EXPECT_EQ (code (depthRow, up), 'W');
    EXPECT_EQ (code (timingRow, up), 'W');
    EXPECT_EQ (onDisk ("depth_up"), "87");
    EXPECT_EQ (changes, before + 1);
    Overlay::handleSlotMenuResult (self, depthRow, up, Overlay::clearItemId);
    EXPECT_EQ (code (depthRow, up), 0);
    EXPECT_EQ (onDisk ("depth_up"), "0");
    // Result 0 is a dismissed menu and slot 7 does not exist. Neither counts as a change, so the
    // total stays at two: the reset and the clear.
    Overlay::handleSlotMenuResult (self, depthRow, up, 0);
    Overlay::handleSlotMenuResult (self, depthRow, 7, Overlay::resetItemId);
    EXPECT_EQ (code (depthRow, up), 0);
    EXPECT_EQ (changes, before + 2);

    // The editor closes while the menu is open: the menu goes with the
    // overlay and its late result touches nothing.
    clickSlot (outputRow, down, true);
    test_pump::pumpMessages();
    window.reset();
    overlay.reset();
    EXPECT_EQ (self.getComponent(), nullptr);
    // Gives a result still under way the chance to arrive now that the overlay is gone. The call
    // after it does the same by hand, with a pointer that is already null.
    test_pump::pumpMessages();
    Overlay::handleSlotMenuResult (self, outputRow, down, Overlay::clearItemId);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
}

TEST_F (ShortcutDialog, RendersAtScaleOne)
{
    open();
    // One picture holds the cases checked below: a row switched off, an empty slot and a waiting
    // slot.
    overlay->rows[retiltRow].enabled = false;
    overlay->rows[bandsRow].slots[up].keyCode = 0;
    select (timingRow, up);
    // Taken while the slot is still selected; cancelling first would lose the highlight.
    const auto image = paintOnce();
    overlay->cancelCapture();

    const auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("shortcut_editor.png");
    // JUCE's FileOutputStream opens an existing file at its end, so an old picture has to go
    // first. The inner scope closes the stream once the image is written.
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    // Compares red, green and blue separately and ignores alpha. Callers widen the tolerance for
    // outlines, whose pixels may be blended with the background.
    auto near = [&] (juce::Point<int> p, juce::Colour expected, int tolerance = 6)
    {
        const auto c = image.getPixelAt (p.x, p.y);
        return std::abs (c.getRed() - expected.getRed()) <= tolerance && std::abs (c.getGreen() - expected.getGreen()) <= tolerance
               && std::abs (c.getBlue() - expected.getBlue()) <= tolerance;
    };
    // The same arithmetic as the painted overlay, so the sample points follow if the layout
    // changes.
    const auto l = KV_ShortcutLayout::compute (280, 410, 1.0f, { 1, 1, 2, 2, 2, 2, 2, 2 });
    const auto accent = dialogLookAndFeel.labelColour;
    const juce::Colour whiteDark (KV::WHITE_DARK);

    EXPECT_TRUE (near ({ 3, 3 }, dialogLookAndFeel.backgroundColour)) << "the background";
    // Two pixels above the row's bottom edge and near its left end, away from the slots and the
    // toggle.
    EXPECT_TRUE (near ({ 20, l.rows[0].area.getBottom() - 2 }, KV::BG.brighter (0.05f))) << "even rows are lighter";
    EXPECT_TRUE (near ({ 20, l.rows[1].area.getBottom() - 2 }, dialogLookAndFeel.backgroundColour));
    EXPECT_TRUE (near ({ 100, l.firstLineY }, KV::FFT_LINES));

    // Option boxes: Enable off (grey outline, empty), Show Focus on (filled).
    const auto enableBox = l.optionBoxes[0], showBox = l.optionBoxes[1];
    EXPECT_TRUE (near ({ enableBox.getX(), enableBox.getCentreY() }, whiteDark, 40));
    EXPECT_TRUE (near (enableBox.getCentre(), dialogLookAndFeel.backgroundColour));
    EXPECT_TRUE (near (showBox.getCentre(), accent));

    // Row toggles: on rows filled, the disabled ReTilt row empty.
    EXPECT_TRUE (near (l.rows[depthRow].toggleBox.getCentre(), accent));
    EXPECT_FALSE (near (l.rows[retiltRow].toggleBox.getCentre(), accent));

    // Slot outlines: accent when bound, grey when the row is off or the slot
    // empty, the highlight colour on the waiting slot (whose row is tinted).
    auto leftEdge = [] (juce::Rectangle<int> r) { return juce::Point<int> (r.getX(), r.getCentreY()); };
    EXPECT_TRUE (near (leftEdge (l.rows[depthRow].slots[up]), accent, 40));
    EXPECT_TRUE (near (leftEdge (l.rows[retiltRow].slots[up]), whiteDark, 40));
    EXPECT_TRUE (near (leftEdge (l.rows[bandsRow].slots[up]), whiteDark, 40));
    EXPECT_FALSE (near (leftEdge (l.rows[timingRow].slots[up]), accent, 40));
    // Timing is row 3, an odd row, so without the tint this pixel would have the plain background
    // colour. The tint may be faint, hence the tolerance of 1.
    EXPECT_FALSE (near ({ 20, l.rows[timingRow].area.getBottom() - 2 }, dialogLookAndFeel.backgroundColour, 1))
        << "the waiting slot's row is tinted";

    // Text ink in the hint line and the explanation.
    EXPECT_FALSE (l.hint.isEmpty());
    // A single pixel that differs from the background by more than 20 in one channel counts as
    // ink. This shows that something was drawn, not what it says.
    bool hintInk = false, explanationInk = false;
    for (int x = l.hint.getX(); x < l.hint.getRight(); ++x)
        for (int y = l.hint.getY(); y < l.hint.getBottom(); ++y)
            hintInk |= ! near ({ x, y }, dialogLookAndFeel.backgroundColour, 20);
    for (int x = l.explanation.getX(); x < l.explanation.getRight(); ++x)
        for (int y = l.explanation.getY(); y < l.explanation.getBottom(); ++y)
            explanationInk |= ! near ({ x, y }, dialogLookAndFeel.backgroundColour, 20);
    EXPECT_TRUE (hintInk);
    EXPECT_TRUE (explanationInk);

    // Without the dialog look nothing is drawn.
    overlay->dialogLookAndFeel = nullptr;
    const auto blank = paintOnce();
    // The snapshot starts out transparent, so an alpha of 0 means that not even the background was
    // painted.
    EXPECT_EQ (blank.getPixelAt (3, 3).getAlpha(), 0);
}
