/*
 * Drives a preset combo box with synthetic clicks and key presses and checks the menu it opens,
 * the result it hands back, its scaling and its drawing, then the focus handling of a text field.
 * A click goes straight to mouseDown, the open menu is found among the desktop windows by its look
 * and feel, and the outcome reaches onMenuResult only once the message queue has been drained.
 * Tests therefore act, pump, then assert. The fixture closes leftover menus so that none reaches
 * the next test.
 */
#include "editor/PresetComboBox.h"

#include "../lookandfeel/LookAndFeelTestSupport.h"

#include "lookandfeel/LookAndFeelToolbar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

// JUCE's own step of the message loop: one batch of ready messages and events,
// false when nothing was ready.
namespace juce
{
// Declared by hand, so the namespace and parameter list must match JUCE's definition; a mismatch
// only shows when linking.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
struct MenuRow
{
    int id; // 0: separator
    juce::String text;
    bool enabled;
    bool operator== (const MenuRow& o) const { return id == o.id && text == o.text && enabled == o.enabled; }
};

// Lets gtest print a failed comparison as rows such as {3, "Copy", off}. It must stay in MenuRow's
// namespace to be found by argument-dependent lookup.
std::ostream& operator<< (std::ostream& os, const MenuRow& r)
{
    return os << "{" << r.id << ", \"" << r.text << "\", " << (r.enabled ? "on" : "off") << "}";
}

std::vector<MenuRow> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuRow> rows;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Separators are reduced to one fixed row, so they compare equal to the expected one
        // whatever their own id, text or enabled flag holds.
        rows.push_back (item.isSeparator ? MenuRow { 0, {}, true } : MenuRow { item.itemID, item.text, item.isEnabled });
    }
    return rows;
}

// Builds a single press without dragging at (10, 10), which lies inside the 24 pixel high boxes
// used here. The component is both event target and originator, so no real pointer or window is
// involved.
juce::MouseEvent click (juce::Component& c, int mods)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at (10.0f, 10.0f);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys (mods),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now, 1,
                             false);
}

// Handles the messages posted so far and those they post in turn. Stopping
// runDispatchLoop would end message posting for the rest of the test (JUCE drops
// every message once a quit was posted), so the queue is drained directly.
void pump()
{
    // Passing true makes the call return at once when nothing is ready, which ends the loop. The
    // cap of 1000 batches keeps messages that go on posting others from hanging the test.
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

// The open menu window drawn through `lf`, or null.
juce::Component* openMenuWith (juce::LookAndFeel& lf)
{
    auto& desktop = juce::Desktop::getInstance();
    // Looks are compared by address, so a menu drawn through another look and feel, such as the
    // ordinary preset list, does not match. The null check has to come first.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && &c->getLookAndFeel() == &lf && c->isVisible())
            return c;
    return nullptr;
}

// The toolbar area the box sits in, and what the editor's handler received.
struct Toolbar : juce::Component
{
    Toolbar()
    {
        setSize (300, 40);
        // 8 above, 24 high and 8 below fill the toolbar's height of 40.
        box.setBounds (10, 8, 200, 24);
        addAndMakeVisible (box);
        for (int i = 1; i <= 3; ++i)
            box.addItem ("Preset " + juce::String (i), i);
        box.onMenuResult = [this] (int id, juce::Component* parent) { results.push_back ({ id, parent }); };
    }
    PresetComboBox box;
    std::vector<std::pair<int, juce::Component*>> results;
};
} // namespace

class PresetComboBoxTest : public lnf_test::LookAndFeelTest
{
protected:
    // Runs even after a failed ASSERT has left a test early with its menu open. Dismissing only
    // starts the close; the pump lets it finish.
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pump();
    }
};

//==============================================================================
// The menu

TEST_F (PresetComboBoxTest, MenuItemsAndEnabledFlagsFollowTheFlags)
{
    const MenuRow sep { 0, {}, true };
    struct Case
    {
        bool reset, del, over, extended, revert;
    };
    // Columns follow the order of Case: reset, delete, overwrite, extended, revert. The second row
    // sets every flag but extended, proving that the others add no items by themselves.
    const Case cases[] = {
        { false, false, false, false, false }, { true, true, true, false, true },  { false, false, false, true, false },
        { true, false, false, true, false },   { false, true, true, true, false },  { false, false, true, true, false },
        { false, false, false, true, true },   { true, true, true, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "reset " << c.reset << " delete " << c.del << " overwrite " << c.over
                                         << " extended " << c.extended << " revert " << c.revert);
        PresetComboBox box;
        box.resetEnabled = c.reset;
        box.deleteEnabled = c.del;
        box.overwriteEnabled = c.over;
        box.extendedMenu = c.extended;
        box.revertEnabled = c.revert;

        // The reset row is present in both forms of the menu. For { false, true, true, true, false
        // } the extended form has 12 rows, with items 1 and 9 off and items 3 and 4 on. Ids belong
        // to commands, not positions: 8 and 9 come before 5.
        std::vector<MenuRow> expected { { 1, "Reset to Original State", c.reset } };
        if (c.extended)
        {
            const std::vector<MenuRow> more {
                sep,
                { 2, "Save As New Global User Preset...", true },
                { 3, "Overwrite/Rename Selected User Preset...", c.over },
                { 4, "Delete Selected User Preset", c.del },
                sep,
                { 8, "Save As Default State", true },
                { 9, "Revert Default State To Factory Setting", c.revert },
                sep,
                { 5, "Copy State (Ctrl+C)", true },
                { 6, "Paste State (Ctrl+V)", true },
                { 7, "Share State...", true },
            };
            expected.insert (expected.end(), more.begin(), more.end());
        }
        EXPECT_EQ (rowsOf (box.createPresetMenu()), expected);
    }
}

TEST_F (PresetComboBoxTest, ConstructionDefaults)
{
    PresetComboBox box;
    EXPECT_EQ (box.getName(), "");
    EXPECT_FALSE (box.resetEnabled || box.deleteEnabled || box.overwriteEnabled || box.extendedMenu || box.revertEnabled);
    EXPECT_EQ (box.scale, 1.0f);
    EXPECT_EQ (box.menuLookAndFeel.scale, 1.0f);
    // An unclipped component must keep its drawing inside its own bounds, since JUCE no longer
    // clips it.
    EXPECT_TRUE (box.isPaintingUnclipped());
}

//==============================================================================
// Opening and choosing

TEST_F (PresetComboBoxTest, RightClickOpensThePresetMenuOnlyOnAnEnabledBox)
{
    Toolbar bar;
    bar.box.setEnabled (false);
    bar.box.mouseDown (click (bar.box, juce::ModifierKeys::rightButtonModifier));
    pump();
    EXPECT_EQ (openMenuWith (bar.box.menuLookAndFeel), nullptr);
    // False means that no menu of any look was open, which is wider than the search above.
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    pump();
    EXPECT_TRUE (bar.results.empty());

    // Enabled: the menu opens in the box's menu look; dismissing it delivers 0.
    bar.box.setEnabled (true);
    bar.box.mouseDown (click (bar.box, juce::ModifierKeys::rightButtonModifier));
    // There is no pump before this check, so the menu window has to exist by the time mouseDown
    // returns.
    EXPECT_NE (openMenuWith (bar.box.menuLookAndFeel), nullptr);
    EXPECT_FALSE (bar.box.isPopupActive()); // not the list of presets
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    pump();
    ASSERT_EQ (bar.results.size(), 1u);
    // The handler is called even when nothing was chosen, so it has to treat 0 as no choice.
    EXPECT_EQ (bar.results[0].first, 0);
    EXPECT_EQ (bar.results[0].second, &bar);
}

TEST_F (PresetComboBoxTest, LeftClickOpensThePresetListNotThePresetMenu)
{
    Toolbar bar;
    bar.box.extendedMenu = true;
    bar.box.mouseDown (click (bar.box, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (bar.box.isPopupActive());
    pump();
    EXPECT_EQ (openMenuWith (bar.box.menuLookAndFeel), nullptr);
    bar.box.hidePopup();
    pump();
    EXPECT_TRUE (bar.results.empty());
}

TEST_F (PresetComboBoxTest, ChoiceArrivesWithTheOpenMenusFlags)
{
    Toolbar bar;
    bar.box.extendedMenu = true;
    // Keyboard navigation skips disabled items, so the first down key lands on item 2. Had the
    // open menu followed the later change to true, it would land on item 1 and the result would
    // differ.
    bar.box.resetEnabled = false;
    bar.box.mouseDown (click (bar.box, juce::ModifierKeys::rightButtonModifier));
    auto* menu = openMenuWith (bar.box.menuLookAndFeel);
    ASSERT_NE (menu, nullptr);

    // Enabling item 1 now does not change the open menu: the first item the
    // keyboard reaches is still item 2.
    bar.box.resetEnabled = true;
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pump();
    ASSERT_EQ (bar.results.size(), 1u);
    EXPECT_EQ (bar.results[0].first, PresetComboBox::saveAsNewUserPreset);
    EXPECT_EQ (bar.results[0].second, &bar);
    EXPECT_EQ (openMenuWith (bar.box.menuLookAndFeel), nullptr);
}

TEST_F (PresetComboBoxTest, ChoiceAfterTheEditorClosedGoesNowhere)
{
    // The editor and its box gone while the menu is open: nothing is called.
    std::vector<std::pair<int, juce::Component*>> results;
    {
        auto bar = std::make_unique<Toolbar>();
        // Replaces the toolbar's handler, which writes into the toolbar itself. This vector
        // outlives the toolbar, so a late call would be recorded and fail the test.
        bar->box.onMenuResult = [&results] (int id, juce::Component* p) { results.push_back ({ id, p }); };
        bar->box.mouseDown (click (bar->box, juce::ModifierKeys::rightButtonModifier));
        ASSERT_NE (openMenuWith (bar->box.menuLookAndFeel), nullptr);
        bar.reset();
        juce::PopupMenu::dismissAllActiveMenus();
        pump();
    }
    EXPECT_TRUE (results.empty());

    // Only the parent gone: the handler hears of it as a null parent.
    PresetComboBox box;
    box.onMenuResult = [&results] (int id, juce::Component* p) { results.push_back ({ id, p }); };
    {
        // The parent dies at the end of this block while the box lives on; JUCE detaches children
        // without deleting them.
        juce::Component parent;
        parent.addAndMakeVisible (box);
        box.setBounds (0, 0, 200, 24);
        box.mouseDown (click (box, juce::ModifierKeys::rightButtonModifier));
        ASSERT_NE (openMenuWith (box.menuLookAndFeel), nullptr);
    }
    juce::PopupMenu::dismissAllActiveMenus();
    pump();
    // The vector is shared with the first half, which left it empty, so the single entry comes
    // from this box.
    ASSERT_EQ (results.size(), 1u);
    EXPECT_EQ (results[0].first, 0);
    EXPECT_EQ (results[0].second, nullptr);
}

//==============================================================================
// Scale

TEST_F (PresetComboBoxTest, SetScaleLaysOutOnlyOnAChange)
{
    struct CountingBox : PresetComboBox
    {
        void resized() override
        {
            ++layouts;
            PresetComboBox::resized();
        }
        int layouts = 0;
    } box;
    box.setBounds (0, 0, 200, 24);
    // Going from no size to 200 by 24 already triggers a layout, so counting restarts here.
    box.layouts = 0;

    // 1.0 is the scale a new box starts with, so nothing is laid out. Moving to 1.5 costs one
    // layout, and repeating 1.5 leaves the count at 1.
    box.setScale (1.0f);
    EXPECT_EQ (box.layouts, 0);
    box.setScale (1.5f);
    EXPECT_EQ (box.layouts, 1);
    EXPECT_EQ (box.scale, 1.5f);
    EXPECT_EQ (box.menuLookAndFeel.scale, 1.5f);
    box.setScale (1.5f);
    EXPECT_EQ (box.layouts, 1);
}

TEST_F (PresetComboBoxTest, BoxRendersInTheToolbarLook)
{
    using namespace lnf_test;
    // Declared before the box so that it is destroyed after the component drawn through it.
    LookAndFeelToolbar lf;
    PresetComboBox box;
    for (int i = 1; i <= 3; ++i)
        box.addItem ("Preset " + juce::String (i), i);
    box.setSelectedId (2, juce::dontSendNotification);
    box.setBounds (0, 0, 220, 24);
    const auto image = renderComponent (box, lf, juce::Colour (0xff1f1f1f));

    // Something is drawn, and the selected name is in it.
    EXPECT_FALSE (inkBounds (image, juce::Colour (0xff1f1f1f)).isEmpty());
    EXPECT_EQ (box.getText(), "Preset 2");

    // The picture is written only when the variable names a directory; otherwise the test leaves
    // no file behind.
    if (const char* dir = std::getenv ("SORVANE_WIDGET_PNG_DIR"))
    {
        auto file = juce::File (dir).getChildFile ("PresetComboBox.png");
        // FileOutputStream appends to an existing file, so an old picture would stay in front of
        // the new one.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
}

//==============================================================================
// Text field

TEST_F (PresetComboBoxTest, TextFieldTreatsFocusGainLikeFocusLoss)
{
    struct Listener : juce::TextEditor::Listener
    {
        void textEditorFocusLost (juce::TextEditor&) override { ++focusLost; }
        int focusLost = 0;
    } listener;

    BetterTextEditor field ("name");
    EXPECT_EQ (field.getName(), "name");
    EXPECT_EQ (field.getPasswordCharacter(), 0);
    field.setBounds (0, 0, 200, 24);
    // Normally this makes a TextEditor select everything on gaining focus. Switching it on gives
    // the empty selection below its meaning.
    field.setSelectAllWhenFocused (true);
    field.setText ("My Preset", false);
    // Position 3 is just after "My ", so a select-all or a reset of the caret would show up as a
    // different position.
    field.setCaretPosition (3);
    field.addListener (&listener);

    // Gaining focus never selects the text and reports a focus loss.
    field.focusGained (juce::Component::focusChangedByMouseClick);
    // The listener is told through a posted message, so the count stays at 0 until the queue is
    // drained.
    pump();
    EXPECT_TRUE (field.getHighlightedRegion().isEmpty());
    EXPECT_EQ (field.getCaretPosition(), 3);
    EXPECT_EQ (listener.focusLost, 1);

    // Losing it does the same.
    field.focusLost (juce::Component::focusChangedDirectly);
    pump();
    // The count is cumulative: one from gaining focus and one from losing it.
    EXPECT_EQ (listener.focusLost, 2);

    field.removeListener (&listener);
}
