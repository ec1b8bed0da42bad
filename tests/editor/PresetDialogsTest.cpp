/*
 * Drives the preset, instance-name and share dialogs through their windows with simulated clicks
 * and key presses, and checks the name rules and the share-code text as plain functions. A Shown
 * object puts a content into a dialog window, records what the content reports in its Recorder,
 * and deletes the window on the close request. Field changes and the close request travel through
 * the message queue, so a test acts, calls pump(), and then reads the recorded events or button
 * states. The layout tests compare bounds with numbers worked out by hand, and the picture tests
 * look for dark pixels in a rendered image. The preset manager, the configuration on disk, the
 * clipboard and the keyboard focus are shared state, so the fixture and single steps reset what
 * they depend on.
 */
#include "editor/PresetConfirmOverlays.h"
#include "editor/PresetNameOverlays.h"
#include "editor/QVLDialog.h"
#include "editor/SharePresetOverlay.h"

#include "EditorTestSupport.h"

#include "../lookandfeel/LookAndFeelTestSupport.h"
#include "../processor/FrameworkTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// JUCE's own step of the message loop: one batch of ready messages and events,
// false when nothing was ready.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

using lnf_test::boundsWhere;
using lnf_test::pixelNear;

namespace
{
// Layout loops run over these. The fractional scales matter because lengths are truncated to whole
// pixels, which is where neighbouring controls could come to touch or a control could leave its
// content.
constexpr float allScales[] = { 1.0f, 1.25f, 1.5f, 2.0f };

// Handles the messages posted so far and those they post in turn. Stopping
// runDispatchLoop would end message posting for the rest of the test, so the
// queue is drained directly.
void pump()
{
    // Passing true makes the call return at once on an empty queue instead of waiting for a
    // message. The limit of 1000 batches ends the loop even if a message keeps posting a
    // successor, so such a test fails on its expectations rather than hanging.
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

// A fresh message manager, desktop and font provider per test, and no
// configuration left over from an earlier test.
class Dialogs : public lnf_test::LookAndFeelTest
{
protected:
    void SetUp() override
    {
        DadoParamManager::cleanupLastInstance();
        // Tests here save and rename presets ("Mine", "fresh"). A name left on disk could count as
        // taken in a later test and change which names the rules refuse.
        juce::File (ParamList::getConfigFileFullPath ({})).deleteRecursively();
    }
    void TearDown() override { DadoParamManager::cleanupLastInstance(); }
};

using editor_test::Recorder;

using Events = std::vector<std::string>;

// A content in a modal dialog window, with an owner that deletes the window
// on the close request, as the editor does.
template <typename Content>
struct Shown
{
    // Takes a content made with new. The window deletes it when it goes, and nothing here deletes
    // it directly, so a caller must not do so either. The window is built with the scale, so a
    // content filled before this call meets the scaling with its text in place, while one filled
    // afterwards is already scaled.
    explicit Shown (Content* c, float scale = 1.0f)
        : content (c), window (std::make_unique<QVLDialog> (c->title, *c, scale, false, juce::String(), true, nullptr))
    {
        owner.listenTo (*c);
        // Runs inside the owner's handling of the close request. It destroys the window and the
        // content with it, so afterwards window is null and the content must not be reached
        // through this object.
        owner.onClose = [this] { window.reset(); };
    }

    Recorder owner; // outlives the window and its content
    // Turns null when the component is deleted. Tests use this to show that closing the window
    // really destroyed the content, which a plain pointer could not tell them.
    juce::Component::SafePointer<Content> content;
    std::unique_ptr<QVLDialog> window;

    // Valid only while the dialog is open: after the close request has been handled this would
    // dereference null. Tests that expect a close check window or content.getComponent() instead.
    Content& operator*() const { return *content.getComponent(); }
    Content* operator->() const { return content.getComponent(); }

    // A left click through the window's peer at the centre of a child.
    void click (juce::Component& child)
    {
        // A failed ASSERT returns from this helper only and the calling test goes on. It also
        // means that a second click in a row requires the window to have survived the first one.
        ASSERT_NE (window, nullptr);
        editor_test::clickThroughPeer (*window, child, child.getLocalBounds().getCentre());
    }

    // Key presses as the window system delivers them, to the focused field.
    void press (juce::TextEditor& field, const juce::KeyPress& key)
    {
        // Focus is taken only when the field does not have it yet, so a run of key presses is not
        // interrupted by a new focus change between two characters.
        if (! field.hasKeyboardFocus (false))
            field.grabKeyboardFocus();
        ASSERT_TRUE (field.hasKeyboardFocus (false));
        ASSERT_NE (window, nullptr);
        // The peer passes the key to whichever component has the focus, not to the field argument.
        // Without the focus check above, a key could land elsewhere and the test would blame the
        // field.
        window->getPeer()->handleKeyPress (key);
    }
    void type (juce::TextEditor& field, const juce::String& text)
    {
        // Iterating a juce::String yields whole characters, not UTF-8 bytes, so a letter stored as
        // two bytes arrives as one key press, as from a keyboard.
        for (auto c : text)
            press (field, juce::KeyPress (static_cast<int> (c), {}, c));
    }
    void pressReturn (juce::TextEditor& field) { press (field, juce::KeyPress (juce::KeyPress::returnKey)); }
    void erase (juce::TextEditor& field, int count)
    {
        // Each backspace removes the character before the caret, so the count refers to the end of
        // the text only while the caret stands there, as it does after typing.
        for (int i = 0; i < count; ++i)
            press (field, juce::KeyPress (juce::KeyPress::backspaceKey));
    }
    // The command modifier is Ctrl on Windows and Linux and Cmd on macOS. The text character is 0,
    // so the press can act only as a shortcut and not type a "v".
    void paste (juce::TextEditor& field) { press (field, juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0)); }
};

void saveForInspection (const juce::Image& image, const juce::String& name)
{
    // Opt-in, for a person looking at the result.
    const auto dir = juce::SystemStats::getEnvironmentVariable ("SORVANE_TEST_RENDER_DIR", {});
    // Without the variable nothing is written, so ordinary runs leave no files behind and do not
    // depend on a writable directory.
    if (dir.isEmpty())
        return;
    auto file = juce::File (dir).getChildFile (name);
    // A juce::FileOutputStream opens an existing file at its end. Without the deletion, a second
    // run would append its picture behind the old one and a viewer would still show the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    ASSERT_TRUE (out.openedOk() && png.writeImageToStream (image, out)) << file.getFullPathName();
}

// Separates dark text from the light ground: 0xffeeeeee has a brightness of about 0.93 and black
// has 0. Pale edge pixels of smoothed letters fall above the limit and do not count, so measured
// text bounds may be slightly tighter than the drawn glyphs.
bool isInk (juce::Colour c) { return c.getBrightness() < 0.35f; }

// Decodes a percent-encoded URL component.
juce::String percentDecode (const juce::String& text)
{
    // Bytes are collected first and read as UTF-8 only at the end, because one character can span
    // several escapes: "%C3%A9" gives the bytes C3 and A9, which together are one letter.
    juce::MemoryOutputStream bytes;
    const auto utf8 = text.toStdString();
    for (size_t i = 0; i < utf8.size(); ++i)
    {
        // An escape needs two characters after the percent sign. For "%41" the index 0 + 2 is
        // below the size 3 and it is decoded; a "%4" at the end of the text fails the test and is
        // copied as it stands.
        if (utf8[i] == '%' && i + 2 < utf8.size())
        {
            bytes.writeByte (static_cast<char> (std::stoi (utf8.substr (i + 1, 2), nullptr, 16)));
            // Skips the two digits; the loop's own increment then skips the percent sign's place,
            // three characters in all.
            i += 2;
        }
        else
        {
            bytes.writeByte (utf8[i]);
        }
    }
    return bytes.toUTF8();
}

juce::String productCode (DadoParamManager& manager) { return manager.getStateCode ("Sorvane"); }
} // namespace

//==============================================================================
// Name rules

TEST (NameRules, FilterKeepsAtMost32OfThe68AllowedCharacters)
{
    const juce::String allowed (NameRules::allowedCharacters);
    // Together with the loop below this makes 68 a count of distinct characters: the search starts
    // just behind position i, so -1 means that the character does not come again.
    EXPECT_EQ (allowed.length(), 68);
    for (int i = 0; i < allowed.length(); ++i)
        EXPECT_EQ (allowed.indexOfChar (i + 1, allowed[i]), -1) << "twice: " << allowed.substring (i, i + 1);

    struct Case
    {
        const char* utf8;
        const char* expected;
    };
    // Refused characters are dropped, not replaced: the accented letter and the dash vanish, and
    // the two blanks around the dash stay side by side. In the last row ten quotes precede 34
    // letters; the quotes are dropped before the length is counted, so 32 letters remain, the
    // alphabet plus "abcdef".
    const Case cases[] = {
        { "Warm Vocal (Mk-2), +3", "Warm Vocal (Mk-2), +3" },
        { "12345678901234567890123456789012", "12345678901234567890123456789012" },
        { "123456789012345678901234567890123", "12345678901234567890123456789012" },
        { "Bass \"Heavy\"", "Bass Heavy" },
        { "Caf\xc3\xa9 \xe2\x80\x93 Night", "Caf  Night" },
        { "a/b\\c:d*e?f<g>h|i&j;k'l.m", "abcdefghijklm" },
        { "line\r\nbreak\ttab", "linebreaktab" },
        { "\xf0\x9f\x8e\xb8", "" },
        // Refused characters do not use up the length.
        { "\"\"\"\"\"\"\"\"\"\"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefgh", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (NameRules::filter (juce::String::fromUTF8 (c.utf8)), juce::String::fromUTF8 (c.expected)) << c.utf8;
}

TEST_F (Dialogs, PresetNameRulesRefuseTakenNamesInAnyLetterCase)
{
    auto manager = SorvaneParameters::createManager();
    manager->selectPresetFromUI (2);
    ASSERT_EQ (manager->getCurrentPresetName(), "Double S");

    struct Case
    {
        const char* text;
        bool create;
        bool overwrite;
    };
    const Case cases[] = {
        { "", false, false },
        { "    ", false, false },
        { "Lead Vox", true, true },
        { "  Lead Vox  ", true, true },
        { "Default", false, false },      // another preset's name
        { "DEFAULT", false, false },      // ... in other letter case
        { "Double S", false, true },      // the current preset keeps its own name
        { "  Double S ", false, true },
        { "double s", false, false },     // but not in other letter case
        { "Double S2", true, true },
    };
    for (const auto& c : cases)
    {
        // The two rules part only over the current preset's own name: creating "Double S" is
        // refused, while overwriting it is allowed. Blanks at the ends do not count, but the
        // letter case must match exactly for this exception, so "double s" is refused by both.
        EXPECT_EQ (NameRules::canCreatePreset (c.text, manager.get()), c.create) << "\"" << c.text << "\"";
        EXPECT_EQ (NameRules::canOverwritePreset (c.text, manager.get()), c.overwrite) << "\"" << c.text << "\"";
    }

    // A preset saved in a user slot is taken like a factory one.
    ASSERT_TRUE (manager->saveCurrentFactoryPresetAsUserFromUI (manager->getParamManager().getNumFactoryPresets(), "Mine"));
    EXPECT_FALSE (NameRules::canCreatePreset ("mINE", manager.get()));

    // Without a manager there are no names to compare with, so only the blank rule is left.
    EXPECT_TRUE (NameRules::canCreatePreset ("Anything", nullptr));
    EXPECT_FALSE (NameRules::canCreatePreset (" ", nullptr));
}

TEST_F (Dialogs, InstanceNameRuleTestsTheNameTheProcessorWillBeGiven)
{
    TestProcessor self (makePlainSet (2)), other (makePlainSet (2));
    ASSERT_EQ (self.getInstanceName(), "Sorvane (1)");
    // Gives the second instance a known name, so that the table can offer a name which is taken by
    // somebody other than self.
    other.setInstanceName ("Drums 2", false);

    struct Case
    {
        const char* text;
        bool expected;
    };
    const Case cases[] = {
        { "", false },
        { "   ", false },
        { "Sorvane (1)", false }, // its own name: nothing to rename
        { "Drums 2", false },     // another instance's
        { "Drums 2 ", false },    // ... with a blank the processor would trim away
        { "Bass", true },
        { " Bass ", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (NameRules::canRenameInstance (c.text, &self), c.expected) << "\"" << c.text << "\"";
    // Unlike the preset rule, which lets a name pass without a manager, this rule refuses even a
    // free name when there is no processor, since there is nothing to rename.
    EXPECT_FALSE (NameRules::canRenameInstance ("Bass", nullptr));
}

//==============================================================================
// Name dialogs

TEST_F (Dialogs, NewPresetIsConfirmedByButtonOrReturnOnceWithTheTrimmedName)
{
    auto manager = SorvaneParameters::createManager();

    // Both rounds use one manager and the same name. That works because the recording owner only
    // notes the action and saves no preset, so "Lead Vox" is still free in the second round.
    for (const bool byReturn : { false, true })
    {
        Shown<AddUserPresetOverlay> dialog (new AddUserPresetOverlay ("CREATE USER PRESET", manager.get()));
        EXPECT_EQ (dialog.window->getName(), "CREATE USER PRESET");
        EXPECT_EQ (dialog->nameEditor.getName(), "presetNameEditor");
        EXPECT_EQ (dialog->nameEditor.getText(), "");
        EXPECT_FALSE (dialog->confirmButton.isEnabled()) << "an empty name";
        EXPECT_FALSE (dialog->nameEditor.hasKeyboardFocus (false)) << "the dialog does not move the focus";

        juce::String nameSeenByOwner;
        // The name has to be copied here. The close that follows deletes the content, and
        // enteredName with it, so it could not be read after pump().
        dialog.owner.onAction = [&] (const juce::String&) {
            ASSERT_NE (dialog.content.getComponent(), nullptr) << "the owner handles the action while the dialog lives";
            nameSeenByOwner = dialog->enteredName;
        };

        dialog.type (dialog->nameEditor, "  Lead Vox ");
        // The editor announces a text change through the message queue. Until that is handled, the
        // confirm button still shows the state for the empty field.
        pump();
        ASSERT_TRUE (dialog->confirmButton.isEnabled());
        if (byReturn)
        {
            dialog.pressReturn (dialog->nameEditor);
            dialog.pressReturn (dialog->nameEditor); // a second Return before the owner closes the dialog
        }
        else
        {
            // Neither click is followed by pump(), so the close request is still waiting and the
            // window is alive for the second click. The dialog itself has to remember that it was
            // already confirmed.
            dialog.click (dialog->confirmButton);
            dialog.click (dialog->confirmButton);
        }
        pump();

        // Comparing the whole list checks three things at once: one action despite two
        // confirmations, one close, and the action before the close.
        EXPECT_EQ (dialog.owner.events, (Events { "addUserPresetOverlay_add", "close" }));
        EXPECT_EQ (nameSeenByOwner, "Lead Vox");
        EXPECT_EQ (dialog.window, nullptr);
        EXPECT_EQ (dialog.content.getComponent(), nullptr);
    }
}

TEST_F (Dialogs, NewPresetRefusesBlankAndTakenNamesOnTheButtonAndOnReturn)
{
    auto manager = SorvaneParameters::createManager();
    Shown<AddUserPresetOverlay> dialog (new AddUserPresetOverlay ("CREATE USER PRESET", manager.get()));
    auto& field = dialog->nameEditor;

    // The three refusals have different grounds: nothing but blanks, a taken name in other letter
    // case, and a taken name that shows only after trimming.
    for (const char* refused : { "   ", "DOUBLE s", " default " })
    {
        field.setText (refused, true);
        pump();
        EXPECT_FALSE (dialog->confirmButton.isEnabled()) << refused;
        // A disabled button says nothing about the keyboard, so Return is tried separately with
        // each refused name.
        dialog.pressReturn (field);
        pump();
        EXPECT_TRUE (dialog.owner.events.empty()) << "Return confirmed \"" << refused << "\"";
    }

    // A name that becomes taken while the dialog is open (another instance
    // saved it) is refused at the moment of confirmation.
    field.setText ("Fresh", true);
    pump();
    ASSERT_TRUE (dialog->confirmButton.isEnabled());
    // The field is not touched in between, so the button is still enabled from the last check.
    // Only a fresh look at the rule when Return arrives can notice the new name, which differs
    // from "Fresh" in letter case alone.
    manager->selectPresetFromUI (1);
    manager->renameCurrentPresetFromUI ("fresh");
    dialog.pressReturn (field);
    pump();
    EXPECT_TRUE (dialog.owner.events.empty());
    EXPECT_FALSE (dialog->confirmButton.isEnabled());
    // A refused confirmation must leave no name behind that an owner could take for an accepted
    // one.
    EXPECT_EQ (dialog->enteredName, "");

    // Being refused must not count as having been confirmed: the dialog still has to react to its
    // cancel button and report its one close.
    dialog.click (dialog->cancelButton);
    pump();
    EXPECT_EQ (dialog.owner.events, (Events { "close" }));
    EXPECT_EQ (dialog.window, nullptr);
}

TEST_F (Dialogs, NameFieldsTakeAtMost32AllowedCharactersTypedOrPasted)
{
    auto manager = SorvaneParameters::createManager();
    TestProcessor processor (makePlainSet (2));

    const auto typed = juce::String::fromUTF8 ("Bass \"Heavy\" \xc3\xa9/\\:*?<>|&;'.~ 0123456789 abcdefghijklmnopqrstuvwxyz");
    const auto expected = NameRules::filter (typed);
    // Guards the check below. The input must be long enough to fill the field, or the extra "X"
    // would not be a 33rd character and would rightly be accepted.
    ASSERT_EQ (expected.length(), 32);

    // The dialog parameter is generic because each Shown type differs, while the fields are all
    // text editors held to one rule.
    auto check = [&] (auto& dialog, juce::TextEditor& field, const char* which) {
        SCOPED_TRACE (which);
        // Clears the field first, since the instance dialog opens with a name already in it. The
        // text is set without a change notice, so only the typing is under test.
        field.setText ({}, false);
        dialog.type (field, typed);
        EXPECT_EQ (field.getText(), expected);
        dialog.type (field, "X");
        EXPECT_EQ (field.getText(), expected) << "a 33rd character";

        // A paste is filtered the same way, and cut at the free room.
        field.setText ("Short", false);
        field.moveCaretToEnd();
        // "Short" takes 5 places. Of the pasted text the quotes, the line break and the accented
        // letter are dropped, which leaves " (2)" with 4 characters and then the y's. That makes
        // 9, so 23 of the 40 y's fit into the 32.
        juce::SystemClipboard::copyTextToClipboard (juce::String::fromUTF8 (" \"(2)\"\n\xc3\xa9")
                                                    + juce::String::repeatedString ("y", 40));
        dialog.paste (field);
        EXPECT_EQ (field.getText(), "Short (2)" + juce::String::repeatedString ("y", 23));
    };

    {
        // Each dialog lives in its own block, so its window is destroyed before the next one opens
        // and cannot hold the focus or block input to it.
        Shown<AddUserPresetOverlay> d (new AddUserPresetOverlay ("CREATE USER PRESET", manager.get()));
        check (d, d->nameEditor, "new preset");
    }
    {
        Shown<OverwriteUserPresetOverlay> d (new OverwriteUserPresetOverlay ("OVERWRITE USER PRESET", manager.get()));
        check (d, d->nameEditor, "overwrite preset");
    }
    {
        Shown<EditInstanceNameOverlay> d (new EditInstanceNameOverlay ("RENAME INSTANCE", &processor));
        check (d, d->nameEditor, "instance");
    }
    {
        Shown<SharePresetOverlay> d (new SharePresetOverlay ("SHARE PRESET"));
        check (d, d->nameEditor, "share");
    }
    // Handles what the closed dialogs may still have posted, so that it does not run in a later
    // test.
    pump();
}

TEST_F (Dialogs, OverwriteOpensWithTheCurrentNameAndMayNotTakeAnotherPresets)
{
    auto manager = SorvaneParameters::createManager();
    manager->selectPresetFromUI (2);

    Shown<OverwriteUserPresetOverlay> dialog (new OverwriteUserPresetOverlay ("OVERWRITE USER PRESET", manager.get()));
    dialog->reset (manager->getCurrentPresetName());
    auto& field = dialog->nameEditor;
    EXPECT_EQ (dialog->confirmButton.getButtonText(), "Overwrite preset");
    EXPECT_EQ (field.getText(), "Double S");
    // The prefilled name counts as entered at once, so an owner may confirm the overwrite without
    // touching the field.
    EXPECT_EQ (dialog->enteredName, "Double S");
    EXPECT_TRUE (dialog->confirmButton.isEnabled());

    struct Step
    {
        const char* text;
        bool enabled;
    };
    for (const auto& step : { Step { "Triple S", false }, Step { "double S", false }, Step { "Double S (wide)", true },
                              Step { "Double S", true } })
    {
        field.setText (step.text, true);
        pump();
        EXPECT_EQ (dialog->confirmButton.isEnabled(), step.enabled) << step.text;
    }

    // With the caret at the end, "Double S" becomes "Double Z ". The name differs from the current
    // one and is not taken, so the overwrite also serves to rename, and Return is accepted.
    dialog.erase (field, 1);
    dialog.type (field, "Z ");
    pump();
    dialog.pressReturn (field);
    pump();
    EXPECT_EQ (dialog.owner.events, (Events { "overwriteUserPresetOverlay_add", "close" }));
}

TEST_F (Dialogs, OverwriteWithoutAPresetNameCannotBeConfirmed)
{
    auto manager = SorvaneParameters::createManager();
    Shown<OverwriteUserPresetOverlay> dialog (new OverwriteUserPresetOverlay ("OVERWRITE USER PRESET", manager.get()));
    // An empty name must lock the dialog from the start, with no edit needed to trigger the check,
    // and Return must respect that as well as the button.
    dialog->reset ({});
    EXPECT_FALSE (dialog->confirmButton.isEnabled());
    dialog.pressReturn (dialog->nameEditor);
    pump();
    EXPECT_TRUE (dialog.owner.events.empty());
}

TEST_F (Dialogs, InstanceDialogRenamesTheProcessorThenReports)
{
    TestProcessor self (makePlainSet (2)), other (makePlainSet (2));
    other.setInstanceName ("Drums 2", false);

    Shown<EditInstanceNameOverlay> dialog (new EditInstanceNameOverlay ("RENAME INSTANCE", &self));
    auto& field = dialog->nameEditor;
    EXPECT_EQ (field.getText(), "Sorvane (1)");
    EXPECT_FALSE (dialog->confirmButton.isEnabled()) << "the instance bears that name";
    EXPECT_EQ (dialog->confirmButton.getButtonText(), "Rename Instance");

    // Another instance's name, with or without a trailing blank, is refused
    // by the button and by Return alike.
    for (const char* taken : { "Drums 2", "Drums 2 " })
    {
        field.setText (taken, true);
        pump();
        EXPECT_FALSE (dialog->confirmButton.isEnabled()) << taken;
        dialog.pressReturn (field);
        pump();
        EXPECT_TRUE (dialog.owner.events.empty()) << taken;
    }
    // The refused attempts must not have touched the processor, not merely have kept silent
    // towards the owner.
    EXPECT_EQ (self.getInstanceName(), "Sorvane (1)");

    field.setText ({}, false);
    dialog.type (field, "Lead Vox ");
    pump();
    ASSERT_TRUE (dialog->confirmButton.isEnabled());

    juce::String nameWhenAnnounced;
    // Reads the processor's name at the very moment of the announcement. Looking after pump()
    // would show the new name even if the rename had come after the report.
    dialog.owner.onAction = [&] (const juce::String&) { nameWhenAnnounced = self.getInstanceName(); };
    dialog.pressReturn (field);
    pump();
    EXPECT_EQ (dialog.owner.events, (Events { "editInstanceNamerOverlay_rename", "close" }));
    EXPECT_EQ (nameWhenAnnounced, "Lead Vox") << "the rename is done before it is announced";
    EXPECT_EQ (dialog.window, nullptr);
}

TEST_F (Dialogs, NameDialogsLayOutFromTheirScaleAndScaleAPrefilledName)
{
    auto manager = SorvaneParameters::createManager();
    TestProcessor processor (makePlainSet (2));

    struct Expected
    {
        float scale;
        // Rectangles are x, y, width and height in the content's own coordinates. Lengths are
        // multiplied by the scale before they are truncated, so the second row is not twice the
        // first: a width a little over 360.5 gives 360 at scale 1 and 721 at scale 2.
        juce::Rectangle<int> content, field, confirm, cancel;
    };
    // Worked out by hand from the design lengths (truncated).
    const Expected table[] = {
        { 1.0f, { 0, 0, 360, 140 }, { 114, 66, 230, 20 }, { 226, 102, 120, 26 }, { 144, 102, 80, 26 } },
        { 2.0f, { 0, 0, 721, 281 }, { 227, 133, 461, 41 }, { 451, 203, 241, 53 }, { 285, 203, 161, 53 } },
    };

    auto check = [] (WindowOverlay& content, juce::Component& field, juce::Component& confirm, juce::Component& cancel,
                     const Expected& e) {
        EXPECT_EQ (content.getLocalBounds(), e.content);
        EXPECT_EQ (field.getBounds(), e.field);
        EXPECT_EQ (confirm.getBounds(), e.confirm);
        EXPECT_EQ (cancel.getBounds(), e.cancel);
        EXPECT_EQ (content.dialogLookAndFeel.scale, e.scale);
    };

    for (const auto& e : table)
    {
        SCOPED_TRACE (e.scale);
        Shown<AddUserPresetOverlay> add (new AddUserPresetOverlay ("CREATE USER PRESET", manager.get()), e.scale);
        check (*add, add->nameEditor, add->confirmButton, add->cancelButton, e);

        // Filled before the window applies its scale, as the editor does.
        auto* overwrite = new OverwriteUserPresetOverlay ("OVERWRITE USER PRESET", manager.get());
        overwrite->reset ("Default");
        // From here the window owns the content. The raw pointer stays usable to the end of this
        // round, because nothing asks this dialog to close.
        Shown<OverwriteUserPresetOverlay> shownOverwrite (overwrite, e.scale);
        check (*overwrite, overwrite->nameEditor, overwrite->confirmButton, overwrite->cancelButton, e);
        // The height is 14 at scale 1 and 28 at scale 2. Text already in an editor keeps the font
        // it was inserted with unless that is changed too, so a prefilled name needs its own
        // check.
        EXPECT_FLOAT_EQ (overwrite->nameEditor.getFont().getHeight(), 14.0f * e.scale);

        Shown<EditInstanceNameOverlay> rename (new EditInstanceNameOverlay ("RENAME INSTANCE", &processor), e.scale);
        check (*rename, rename->nameEditor, rename->confirmButton, rename->cancelButton, e);
        EXPECT_FLOAT_EQ (rename->nameEditor.getFont().getHeight(), 14.0f * e.scale);
    }

    // Every scale the editor offers keeps the controls inside the content.
    for (const float s : allScales)
    {
        // No window is needed here: the scale is set directly and the bounds follow from it alone.
        AddUserPresetOverlay add ("CREATE USER PRESET", manager.get());
        add.setScale (s);
        for (juce::Component* c : { static_cast<juce::Component*> (&add.nameEditor),
                                    static_cast<juce::Component*> (&add.confirmButton),
                                    static_cast<juce::Component*> (&add.cancelButton) })
            EXPECT_TRUE (add.getLocalBounds().contains (c->getBounds())) << s;
        // getRight() is the first column past the button, so the strict comparison demands at
        // least one free column between the two. At scale 1 cancel ends at 144 + 80 = 224 and
        // confirm starts at 226.
        EXPECT_LT (add.cancelButton.getRight(), add.confirmButton.getX()) << s;
    }
    pump();
}

//==============================================================================
// Confirmation dialogs

namespace
{
// The caller owns the result and must hand it to a Shown or a unique_ptr.
PresetConfirmationOverlay* makeConfirmation (ConfirmDialogGeometry::Kind kind)
{
    using K = ConfirmDialogGeometry::Kind;
    switch (kind)
    {
        case K::deleteUserPreset: return new DeleteUserPresetOverlay ("DELETE USER PRESET");
        case K::revertDefaultPreset: return new RevertDefaultPresetOverlay ("REVERT DEFAULT PRESET");
        case K::overwriteDefaultPreset: return new OverwriteDefaultPresetOverlay ("OVERWRITE DEFAULT PRESET");
        // Leaves the switch for the final return, so the function also yields a dialog for a value
        // outside the listed kinds. There is no default label, which lets compilers warn when a
        // new kind is not handled.
        case K::cannotCreatePreset: break;
    }
    return new CannotCreatePresetOverlay ("ALL USER PRESET SLOTS IN USE");
}

// The order matters: the table in the confirmation test picks its kinds by index, so a kind
// inserted in the middle would be paired with another dialog's title and events.
constexpr ConfirmDialogGeometry::Kind allKinds[] = {
    ConfirmDialogGeometry::Kind::deleteUserPreset, ConfirmDialogGeometry::Kind::revertDefaultPreset,
    ConfirmDialogGeometry::Kind::overwriteDefaultPreset, ConfirmDialogGeometry::Kind::cannotCreatePreset
};
} // namespace

TEST_F (Dialogs, ConfirmationsSendTheirActionThenCloseOnceAndCancelOnlyCloses)
{
    struct Case
    {
        ConfirmDialogGeometry::Kind kind;
        const char* title;
        const char* confirmText;
        // What confirming must report, in order. The notice that no slot is free has nothing to
        // carry out, so its list holds the close alone.
        Events onConfirm;
    };
    const Case cases[] = {
        { allKinds[0], "DELETE USER PRESET", "Yes, Delete", { "deleteUserPresetOverlay_delete", "close" } },
        { allKinds[1], "REVERT DEFAULT PRESET", "Yes, Delete", { "revertDefaultPresetOverlay_revert", "close" } },
        { allKinds[2], "OVERWRITE DEFAULT PRESET", "Yes, overwrite", { "overwriteDefaultPresetOverlay_overwrite", "close" } },
        { allKinds[3], "ALL USER PRESET SLOTS IN USE", "Ok", { "close" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        {
            Shown<PresetConfirmationOverlay> dialog (makeConfirmation (c.kind));
            EXPECT_EQ (dialog.window->getName(), c.title);
            EXPECT_EQ (dialog->confirmButton.getButtonText(), c.confirmText);
            dialog.click (dialog->confirmButton);
            dialog.click (dialog->confirmButton); // a double click before the owner closes the dialog
            pump();
            EXPECT_EQ (dialog.owner.events, c.onConfirm);
            EXPECT_EQ (dialog.window, nullptr);
        }
        if (c.kind != ConfirmDialogGeometry::Kind::cannotCreatePreset)
        {
            // A new dialog is needed, because confirming has already destroyed the first one.
            // Cancelling must report the close without any action before it.
            Shown<PresetConfirmationOverlay> dialog (makeConfirmation (c.kind));
            EXPECT_EQ (dialog->cancelButton.getButtonText(), "Cancel");
            dialog.click (dialog->cancelButton);
            pump();
            EXPECT_EQ (dialog.owner.events, (Events { "close" }));
        }
        else
        {
            // Built without a window, as only its structure matters here. okButton and
            // confirmButton have the same address, so they are one button under two names, and
            // index -1 means that the cancel button is not a child of the notice.
            auto notice = std::make_unique<CannotCreatePresetOverlay> ("ALL USER PRESET SLOTS IN USE");
            EXPECT_EQ (&notice->okButton, &notice->confirmButton);
            EXPECT_FALSE (notice->cancelButton.isShowing());
            EXPECT_EQ (notice->getIndexOfChildComponent (&notice->cancelButton), -1) << "the notice has one button";
        }
    }
}

TEST_F (Dialogs, ConfirmationLayoutsFollowTheScaleAndStayInside)
{
    using K = ConfirmDialogGeometry::Kind;
    // Scale 1 worked out by hand from the design lengths (truncated).
    struct Expected
    {
        K kind;
        juce::Rectangle<int> content, confirm, cancel;
    };
    const Expected atOne[] = {
        { K::deleteUserPreset, { 0, 0, 320, 110 }, { 201, 73, 110, 26 }, { 119, 73, 80, 26 } },
        { K::revertDefaultPreset, { 0, 0, 360, 140 }, { 241, 103, 110, 26 }, { 159, 103, 80, 26 } },
        { K::overwriteDefaultPreset, { 0, 0, 330, 140 }, { 196, 102, 120, 26 }, { 114, 102, 80, 26 } },
        { K::cannotCreatePreset, { 0, 0, 320, 110 }, { 226, 74, 80, 22 }, {} },
    };
    for (const auto& e : atOne)
    {
        Shown<PresetConfirmationOverlay> dialog (makeConfirmation (e.kind));
        SCOPED_TRACE (dialog->title);
        EXPECT_EQ (dialog->getLocalBounds(), e.content);
        EXPECT_EQ (dialog->confirmButton.getBounds(), e.confirm);
        // An empty rectangle in the table marks the notice, which has no cancel button to place.
        if (! e.cancel.isEmpty())
        {
            EXPECT_EQ (dialog->cancelButton.getBounds(), e.cancel);
        }
    }

    // Standalone, the overwrite-default dialog has its construction size.
    EXPECT_EQ (OverwriteDefaultPresetOverlay ("OVERWRITE DEFAULT PRESET").getLocalBounds(), juce::Rectangle<int> (0, 0, 360, 140));

    for (const auto kind : allKinds)
        for (const float s : allScales)
        {
            Shown<PresetConfirmationOverlay> dialog (makeConfirmation (kind), s);
            auto& d = *dialog;
            SCOPED_TRACE (d.title + " at " + juce::String (s));
            // Local bounds start at 0, 0, so their bottom right corner is the size as a point and
            // can be compared with scaledSize directly.
            EXPECT_EQ (d.getLocalBounds().getBottomRight(), ConfirmDialogGeometry::scaledSize (kind, s));
            EXPECT_EQ (d.dialogLookAndFeel.scale, s) << "buttons draw at the dialog's scale";
            EXPECT_TRUE (d.getLocalBounds().contains (d.confirmButton.getBounds()));
            if (kind != K::cannotCreatePreset)
            {
                EXPECT_TRUE (d.getLocalBounds().contains (d.cancelButton.getBounds()));
                // Equal tops put the two buttons in one row, which is what makes the comparison of
                // their x positions below meaningful.
                EXPECT_EQ (d.cancelButton.getY(), d.confirmButton.getY());
                EXPECT_LT (d.cancelButton.getRight(), d.confirmButton.getX());
            }
        }
    pump();
}

TEST_F (Dialogs, DeleteMessageNamesThePresetAndWrapsInsideTheInset)
{
    DeleteUserPresetOverlay unnamed ("DELETE USER PRESET");
    // The index is -1 until reset() names a preset, so it cannot be mistaken for a real slot.
    EXPECT_EQ (unnamed.presetIndex, -1);
    EXPECT_EQ (unnamed.getMessage(), "You are about to delete \"\", are you sure?");

    DeleteUserPresetOverlay dialog ("DELETE USER PRESET");
    // The name has 33 characters, one more than the name rule allows, and has to appear whole. It
    // is long enough to force the message onto a second line at this width.
    dialog.reset (27, "ABCDEFGHIJKLMNOPQRSTUVWXYZ ABCDEF");
    EXPECT_EQ (dialog.presetIndex, 27);
    EXPECT_EQ (dialog.getMessage(), "You are about to delete \"ABCDEFGHIJKLMNOPQRSTUVWXYZ ABCDEF\", are you sure?");

    dialog.setScale (1.0f);
    // Painting straight into an image needs no window. paintEntireComponent draws the children
    // too, which is why the search below stops above the buttons.
    const auto image = lnf_test::render (dialog.getWidth(), dialog.getHeight(),
                                         [&] (juce::Graphics& g) { dialog.paintEntireComponent (g, true); });
    const int m = dialog.contentInset;
    // Covers rows 6 up to the top of the confirm button, so the button's own dark text cannot be
    // mistaken for the message. At scale 1 these are rows 6 to 72.
    const auto text = boundsWhere (image, isInk, { 0, 6, dialog.getWidth(), dialog.confirmButton.getY() - 6 });
    ASSERT_FALSE (text.isEmpty());
    EXPECT_GE (text.getX(), m);
    // The limit is the inset on the right, with one pixel of slack for letter edges that round
    // outwards.
    EXPECT_LE (text.getRight(), dialog.getWidth() - m + 1);
    EXPECT_GT (text.getHeight(), 20) << "a second line";
}

TEST_F (Dialogs, DeleteMessageKeepsItsFirstLineAt30PixelsWhileTheOthersFollowTheScale)
{
    for (const auto kind : allKinds)
        for (const float s : { 1.0f, 2.0f })
        {
            std::unique_ptr<PresetConfirmationOverlay> dialog (makeConfirmation (kind));
            dialog->setScale (s);
            SCOPED_TRACE (dialog->title + " at " + juce::String (s));
            const auto image = lnf_test::render (dialog->getWidth(), dialog->getHeight(),
                                                 [&] (juce::Graphics& g) { dialog->paintEntireComponent (g, true); });
            // The first line's letters stand on its baseline.
            const int baseline = kind == ConfirmDialogGeometry::Kind::deleteUserPreset ? 30 : static_cast<int> (30.5f * s);
            // The area ends with the baseline row itself, so later lines stay out of it. At scale
            // 1 each kind has its baseline at 30; at scale 2 the delete message stays at 30, while
            // the others move to 30.5 * 2 = 61 and the area covers rows 6 to 61.
            const auto firstLine = boundsWhere (image, isInk, { 0, 6, dialog->getWidth(), baseline + 1 - 6 });
            ASSERT_FALSE (firstLine.isEmpty());
            // The top of the letters must lie between 14 and 4 scaled pixels above the baseline.
            // For a baseline of 61 at scale 2 that is row 33 to 53, so text left at row 30 would
            // be noticed.
            EXPECT_GE (firstLine.getY(), baseline - static_cast<int> (14.0f * s));
            EXPECT_LE (firstLine.getY(), baseline - static_cast<int> (4.0f * s));
            EXPECT_GE (firstLine.getX(), dialog->contentInset);
        }
}

//==============================================================================
// Share code

TEST (ShareCode, PresetNameIsInsertedReplacedAndRemovedRightAfterTheTagName)
{
    struct Case
    {
        const char* code;
        const char* name;
        const char* expected;
    };
    // Expected texts are exact to the byte, since the code has to stay the same apart from the
    // name. One row needs the raw-string delimiter x, because its text contains a closing bracket
    // followed by a quote. The split literals keep the letter e from being read as part of the hex
    // escape before it.
    const Case cases[] = {
        // insert, replace, remove
        { R"(<Sorvane a="1" b="2"/>)", "Warm", R"(<Sorvane _preset_name="Warm" a="1" b="2"/>)" },
        { R"(<Sorvane _preset_name="Old" a="1"/>)", "New (2)", R"x(<Sorvane _preset_name="New (2)" a="1"/>)x" },
        { R"(<Sorvane _preset_name="Old" a="1"/>)", "", R"(<Sorvane a="1"/>)" },
        { R"(<Sorvane a="1"/>)", "", R"(<Sorvane a="1"/>)" },
        // no blank: the attribute goes inside the tag
        { R"(<Sorvane/>)", "X", R"(<Sorvane _preset_name="X"/>)" },
        { R"(<Sorvane>text</Sorvane>)", "X", R"(<Sorvane _preset_name="X">text</Sorvane>)" },
        { R"(<Sorvane _preset_name="X"/>)", "", R"(<Sorvane/>)" },
        // a name attribute elsewhere in the start tag is moved, never doubled
        { R"(<Sorvane a="1" _preset_name="Old" b="2"/>)", "New", R"(<Sorvane _preset_name="New" a="1" b="2"/>)" },
        { R"(<Sorvane a="1" _preset_name="Old" b="2"/>)", "", R"(<Sorvane a="1" b="2"/>)" },
        // values holding markup characters, other quotes and UTF-8 stay as they are
        { "<Sorvane s=\"a&gt;b /&gt;\" t='x\"y' u=\"Gr\xc3\xbc\xc3\x9f" "e\"/>", "N",
          "<Sorvane _preset_name=\"N\" s=\"a&gt;b /&gt;\" t='x\"y' u=\"Gr\xc3\xbc\xc3\x9f" "e\"/>" },
        { R"(<Sorvane s=" _preset_name=&quot;x" a="1"/>)", "N", R"(<Sorvane _preset_name="N" s=" _preset_name=&quot;x" a="1"/>)" },
        // the name is escaped for the attribute
        { R"(<Sorvane a="1"/>)", "A&B \"C\" <D> 'E'", R"(<Sorvane _preset_name="A&amp;B &quot;C&quot; &lt;D&gt; &apos;E&apos;" a="1"/>)" },
        // not an element: left alone
        { "", "X", "" },
        { "Sorvane a=\"1\"", "X", "Sorvane a=\"1\"" },
        { "<?xml version=\"1.0\"?><Sorvane/>", "X", "<?xml version=\"1.0\"?><Sorvane/>" },
        { "< Sorvane/>", "X", "< Sorvane/>" },
    };
    for (const auto& c : cases)
    {
        const auto result = ShareCode::withPresetName (juce::String::fromUTF8 (c.code), juce::String::fromUTF8 (c.name));
        EXPECT_EQ (result, juce::String::fromUTF8 (c.expected)) << c.code << " + " << c.name;

        // Whatever was given, an element comes back as well-formed XML with
        // the name, as given, in its first attribute.
        const auto before = juce::parseXML (juce::String::fromUTF8 (c.code));
        // Only codes that begin with the element itself are checked as XML. The one with an XML
        // declaration parses as well but is returned unchanged, so it has no name to look for.
        if (before != nullptr && juce::String (c.code).startsWith ("<Sorvane"))
        {
            const auto after = juce::parseXML (result);
            ASSERT_NE (after, nullptr) << result;
            const juce::String name = juce::String::fromUTF8 (c.name);
            if (name.isNotEmpty())
            {
                EXPECT_EQ (after->getAttributeName (0), ShareCode::presetNameAttribute);
                EXPECT_EQ (after->getStringAttribute (ShareCode::presetNameAttribute), name);
            }
            // An old name is taken off the count and a new one added. With a, _preset_name and b,
            // a new name gives 3 - 1 + 1 = 3 attributes and an empty name gives 2, so a doubled or
            // lost attribute would show.
            EXPECT_EQ (after->getNumAttributes(), before->getNumAttributes()
                                                      - (before->hasAttribute (ShareCode::presetNameAttribute) ? 1 : 0)
                                                      + (name.isNotEmpty() ? 1 : 0));
        }
    }
}

TEST (ShareCode, PresetNameReadFromACodePassesTheNameRule)
{
    struct Case
    {
        const char* code;
        const char* expected;
    };
    // The XML escapes are resolved before the filter runs: "A&amp;B/&lt;C&gt;" is read as
    // "A&B/<C>" and then reduced to "ABC". Filtering first would leave the letters of the escapes
    // in the name. Text that is not XML gives an empty name rather than an error.
    const Case cases[] = {
        { R"(<Sorvane _preset_name="Warm Vocal" a="1"/>)", "Warm Vocal" },
        { R"(<Sorvane a="1" _preset_name="A&amp;B/&lt;C&gt;"/>)", "ABC" },
        { R"(<Sorvane _preset_name="123456789012345678901234567890123456"/>)", "12345678901234567890123456789012" },
        { R"(<Sorvane a="1"/>)", "" },
        { "not xml", "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ShareCode::presetNameOf (c.code), c.expected) << c.code;
}

TEST (ShareCode, MailtoLinkHasNoRecipientAndEncodesSubjectAndBody)
{
    EXPECT_EQ (ShareCode::mailSubject(), "Sorvane Preset");
    EXPECT_EQ (ShareCode::mailtoLink ("Sorvane Preset", juce::String::fromUTF8 ("a+b & c=d?\n#\"<>%\xc3\xa9")),
               "mailto:?subject=Sorvane%20Preset&body=a%2Bb%20%26%20c%3Dd%3F%0D%0A%23%22%3C%3E%25%C3%A9");
    // Every kind of line ending becomes one CR LF pair: an existing pair is not doubled, and a
    // lone CR is completed.
    EXPECT_EQ (ShareCode::mailtoLink ("x", "1\r\n2\r3"), "mailto:?subject=x&body=1%0D%0A2%0D%0A3");

    // The body itself uses plain line feeds; they turn into CR LF only when the link is built. A
    // test that decodes a link has to look for the longer form.
    const auto body = ShareCode::mailBody (R"(<Sorvane a="1"/>)");
    EXPECT_EQ (body, "This e-mail contains a Sorvane Preset. To load it, just copy and paste the code below into a "
                     "Sorvane instance.\n\n-------- copy code below this line --------\n\n<Sorvane a=\"1\"/>"
                     "\n\n-------- copy code above this line --------\n\n\n");

    // Nothing that a shell would read inside double quotes reaches the desktop.
    for (const char* unsafe : { "mailto:?body=\"; rm -rf x; \"", "mailto:?body=$(id)", "mailto:?body=`id`",
                                "mailto:?body=a\\b", "mailto:?body=a b", "" })
        EXPECT_FALSE (ShareCode::launchLink (unsafe)) << unsafe;
}

//==============================================================================
// Share dialog

TEST_F (Dialogs, ShareDialogEditsOneNameAttributeAndCopiesWhatItShows)
{
    auto manager = SorvaneParameters::createManager();
    const auto original = productCode (*manager);
    // The trailing blank matters: the named() helper below replaces exactly this text. If it were
    // absent, the replacement would do nothing and the expected code would carry no name.
    ASSERT_TRUE (original.startsWith ("<Sorvane "));

    Shown<SharePresetOverlay> dialog (new SharePresetOverlay ("SHARE PRESET"));
    dialog->reset (original);
    auto& field = dialog->nameEditor;
    EXPECT_EQ (field.getTextToShowWhenEmpty(), "Preset Name (optional)");
    EXPECT_TRUE (dialog->codeView.isReadOnly());
    EXPECT_TRUE (dialog->codeView.isMultiLine());

    // The kept code, the visible text, getPreset() and the clipboard must agree after each edit,
    // so one helper checks them all.
    auto expectInStep = [&] (const juce::String& expected) {
        EXPECT_EQ (dialog->code, expected);
        EXPECT_EQ (dialog->codeView.getText(), expected);
        EXPECT_EQ (dialog->getPreset(), expected);
        // Overwrites what an earlier copy left behind, so that a copy button that does nothing
        // cannot pass on old contents.
        juce::SystemClipboard::copyTextToClipboard ("something else");
        dialog.click (dialog->copyButton);
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), expected);
        EXPECT_EQ (dialog->codeView.getHighlightedRegion(), juce::Range<int> (0, expected.length()))
            << "the whole code is selected, its last character included";
    };
    // Builds the expected code without ShareCode, so a mistake there cannot hide in the
    // expectation. The name goes in unescaped, which is right only for names without markup
    // characters; those that pass the field's filter have none.
    const auto named = [&] (const juce::String& name) {
        return original.replaceFirstOccurrenceOf ("<Sorvane ", "<Sorvane _preset_name=\"" + name + "\" ");
    };

    expectInStep (original);

    dialog.type (field, "Warm Vocal");
    pump();
    expectInStep (named ("Warm Vocal"));

    // Removes "Vocal" and leaves "Warm " with its blank, so typing "Bass" gives "Warm Bass".
    dialog.erase (field, 5);
    dialog.type (field, "Bass");
    pump();
    expectInStep (named ("Warm Bass"));
    // First and last position agree only if the attribute occurs once; an edit must replace the
    // old name, not add another.
    EXPECT_EQ (dialog->code.indexOf ("_preset_name"), dialog->code.lastIndexOf ("_preset_name"));

    // Text a program puts into the field is held to the name rule as well.
    field.setText ("Say \"Hi\" & <go>", true);
    pump();
    // The quotes, the ampersand and the angle brackets are dropped, and the blanks on both sides
    // of the ampersand remain, hence the two blanks in a row.
    EXPECT_EQ (field.getText(), "Say Hi  go");
    expectInStep (named ("Say Hi  go"));

    field.setText ({}, true);
    // Clearing the field must take out the whole attribute with its blank, so that the code equals
    // the original again to the character.
    pump();
    expectInStep (original);

    // The window's close button is the only way out: nothing was reported.
    EXPECT_TRUE (dialog.owner.events.empty());
}

TEST_F (Dialogs, ShareDialogMailsTheCodeShownAndReopensANamedCode)
{
    auto manager = SorvaneParameters::createManager();
    const auto original = productCode (*manager);

    Shown<SharePresetOverlay> dialog (new SharePresetOverlay ("SHARE PRESET"));
    std::vector<juce::String> links;
    // Replaces the opening of the link, so the test can read it and no mail program is started.
    dialog->openLink = [&] (const juce::String& link) {
        links.push_back (link);
        return false; // no mail application: nothing is reported
    };
    dialog->reset (original);
    dialog.type (dialog->nameEditor, "Night (2)");
    // Since the change notice is still in the queue, the shown code may lack the name at this
    // point. The button has to bring the code up to date with the field before it builds the link.
    dialog.click (dialog->mailButton); // before the field's change notice arrived
    pump();

    ASSERT_EQ (links.size(), 1u);
    const auto& link = links.front();
    ASSERT_TRUE (link.startsWith ("mailto:?subject=")) << "no recipient";
    // All of these must have been encoded. A raw plus sign is included because some readers take
    // it for a blank.
    EXPECT_FALSE (link.containsAnyOf (" \"<>\n+"));
    // Cutting at the first ampersand is sound because one inside the subject would be written as
    // "%26".
    const auto subject = percentDecode (link.fromFirstOccurrenceOf ("subject=", false, false).upToFirstOccurrenceOf ("&", false, false));
    EXPECT_EQ (subject, "Sorvane Preset");
    const auto body = percentDecode (link.fromFirstOccurrenceOf ("&body=", false, false));
    // The marker lines end in CR LF here, although the body was composed with plain line feeds,
    // because building the link converts them.
    const auto code = body.fromFirstOccurrenceOf ("-------- copy code below this line --------\r\n\r\n", false, false)
                          .upToFirstOccurrenceOf ("\r\n\r\n-------- copy code above this line --------", false, false);
    EXPECT_EQ (code, dialog->codeView.getText());
    EXPECT_TRUE (code.startsWith ("<Sorvane _preset_name=\"Night (2)\" "));
    EXPECT_NE (dialog.window, nullptr) << "the dialog stays open";

    // A code that already carries a name opens with that name in the field,
    // so that what is shown, kept and copied agree.
    Shown<SharePresetOverlay> again (new SharePresetOverlay ("SHARE PRESET"));
    again->reset (dialog->code);
    EXPECT_EQ (again->nameEditor.getText(), "Night (2)");
    EXPECT_EQ (again->code, dialog->code);
    EXPECT_EQ (again->codeView.getText(), dialog->code);
}

TEST_F (Dialogs, ShareDialogLaysOutFromItsScale)
{
    struct Expected
    {
        float scale;
        // As in the name dialogs, the lengths are truncated after scaling, so 440 by 370 becomes
        // 881 by 741 and not 880 by 740.
        juce::Rectangle<int> content, field, copy, mail, view;
    };
    // Worked out by hand from the design lengths (truncated).
    const Expected table[] = {
        { 1.0f, { 0, 0, 440, 370 }, { 15, 75, 410, 20 }, { 15, 329, 197, 26 }, { 227, 329, 197, 26 }, { 12, 104, 416, 215 } },
        { 2.0f, { 0, 0, 881, 741 }, { 31, 151, 820, 41 }, { 31, 658, 395, 53 }, { 457, 658, 395, 53 }, { 25, 209, 832, 431 } },
    };
    for (const auto& e : table)
    {
        SCOPED_TRACE (e.scale);
        auto* content = new SharePresetOverlay ("SHARE PRESET");
        // The code goes in before the window applies its scale, so the font check at the end
        // covers text that was already shown: 13 at scale 1 and 26 at scale 2.
        content->reset (R"(<Sorvane a="1"/>)");
        Shown<SharePresetOverlay> dialog (content, e.scale);
        EXPECT_EQ (content->getLocalBounds(), e.content);
        EXPECT_EQ (content->nameEditor.getBounds(), e.field);
        EXPECT_EQ (content->copyButton.getBounds(), e.copy);
        EXPECT_EQ (content->mailButton.getBounds(), e.mail);
        EXPECT_EQ (content->codeView.getBounds(), e.view);
        EXPECT_EQ (content->dialogLookAndFeel.scale, e.scale);
        EXPECT_FLOAT_EQ (content->codeView.getFont().getHeight(), 13.0f * e.scale) << "the code shown before scaling follows";
    }
    pump();
}

//==============================================================================
// The pictures

TEST_F (Dialogs, OneDialogOfEachFamilyDrawsItsTextsAndControls)
{
    auto manager = SorvaneParameters::createManager();

    for (const float s : { 1.0f, 2.0f })
    {
        Shown<SharePresetOverlay> shownShare (new SharePresetOverlay ("SHARE PRESET"), s);
        shownShare->reset (productCode (*manager));
        shownShare->nameEditor.setText ("Warm Vocal", true);
        Shown<AddUserPresetOverlay> shownAdd (new AddUserPresetOverlay ("CREATE USER PRESET", manager.get()), s);
        shownAdd->nameEditor.setText ("Lead Vox", true);
        Shown<DeleteUserPresetOverlay> shownDelete (new DeleteUserPresetOverlay ("DELETE USER PRESET"), s);
        shownDelete->reset (26, "Lead Vox");
        // Lets the change notices of the two name fields take effect before the pictures are
        // taken, so buttons and code view match the fields.
        pump();

        std::vector<juce::Image> shots;
        // The order fixes the places in shots: the share dialog comes first, and the checks after
        // this loop rely on shots[0] being its picture.
        for (auto* window : { shownShare.window.get(), shownAdd.window.get(), shownDelete.window.get() })
        {
            auto* content = dynamic_cast<WindowOverlay*> (window->getContentComponent());
            ASSERT_NE (content, nullptr);
            // The factor 1.0 keeps one image pixel per component pixel, so component bounds can be
            // used directly as places in the picture.
            const auto shot = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
            // The content lies inside the window, so positions within it must be moved by this
            // origin before they are looked up in the window's picture.
            const auto area = content->getBounds();
            SCOPED_TRACE (content->title + " at " + juce::String (s));

            // The light ground at the lower left, and black message text at the inset.
            EXPECT_TRUE (pixelNear (shot, area.getX() + 3, area.getBottom() - 3, juce::Colour (0xffeeeeee), 2));
            const auto text = boundsWhere (shot, isInk, { area.getX(), area.getY() + 6, area.getWidth(), static_cast<int> (40 * s) });
            ASSERT_FALSE (text.isEmpty());
            EXPECT_GE (text.getX() - area.getX(), content->contentInset);
            EXPECT_LE (text.getRight() - area.getX(), content->getWidth() - content->contentInset + 1);

            // Every button carries dark text inside its body.
            for (auto* child : content->getChildren())
            {
                // Hidden buttons are skipped, since they draw nothing and would fail the search
                // for dark text.
                if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->isVisible())
                {
                    EXPECT_FALSE (boundsWhere (shot, isInk, button->getBounds() + area.getPosition()).isEmpty())
                        << button->getButtonText();
                }
            }
            shots.push_back (shot);
        }

        // The share dialog's code view shows the code; its name field the name.
        auto& sh = *shownShare;
        // Bounds of the view are relative to the content, and the picture shows the whole window,
        // so the content's position is added. The area is then shrunk by 4 scaled pixels, so that
        // a dark frame cannot pass for text.
        const auto viewArea = sh.codeView.getBounds() + sh.getPosition();
        EXPECT_FALSE (boundsWhere (shots[0], isInk, viewArea.reduced (static_cast<int> (4 * s))).isEmpty());
        EXPECT_FALSE (boundsWhere (shots[0], isInk, sh.nameEditor.getBounds() + sh.getPosition()).isEmpty());

        // Lays the pictures side by side with 20 pixels before, between and after them. The height
        // is that of the tallest plus 20 above and 20 below, which is the 40 added to the sheet.
        int width = 0, height = 0;
        for (auto& shot : shots)
        {
            width += shot.getWidth() + 20;
            height = std::max (height, shot.getHeight());
        }
        juce::Image sheet (juce::Image::ARGB, width + 20, height + 40, true);
        {
            juce::Graphics g (sheet);
            g.fillAll (juce::Colour (0xff1f1f1f));
            int x = 20;
            for (auto& shot : shots)
            {
                g.drawImageAt (shot, x, 20);
                x += shot.getWidth() + 20;
            }
        }
        // The scale is cut to a whole number for the file name. That is enough for 1 and 2; adding
        // 1.5 to the loop would give the name of scale 1 again and replace its file.
        saveForInspection (sheet, "preset_dialogs_scale" + juce::String (static_cast<int> (s)) + ".png");
    }

}
