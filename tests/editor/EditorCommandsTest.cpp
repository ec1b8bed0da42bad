#include "support/MenuWindows.h"
#include "editor/DialogCover.h"
#include "editor/DynamicHelpOverlay.h"
#include "editor/PresetConfirmOverlays.h"
#include "editor/PresetNameOverlays.h"
#include "editor/QuendalEditor.h"
#include "editor/SettingsOverlay.h"
#include "editor/SharePresetOverlay.h"

#include "EditorTestSupport.h"

#include "../processor/ProductTestHome.h"
#include "support/MessagePump.h"
#include "support/RefusedWrite.h"

#include "params/ParamFlags.h"
#include "params/UndoHistory.h"
#include "processor/KVP.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#undef KeyPress

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>


namespace
{
//==============================================================================
// The outside tools that some tests drive the real display with.

bool isCI()
{
    const char* ci = std::getenv ("CI");
    return ci != nullptr && *ci != '\0';
}

bool hasTool (const juce::String& name)
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    for (const auto& dir : juce::StringArray::fromTokens (path, ":", ""))
        if (dir.isNotEmpty() && juce::File (dir).getChildFile (name).existsAsFile())
            return true;
    return false;
}

// Under CI a missing tool fails the test; elsewhere the test is skipped.
#define REQUIRE_TOOL(name)                                                                  \
    if (! hasTool (name))                                                                   \
    {                                                                                       \
        if (isCI())                                                                         \
            FAIL() << name << " is missing (scripts/setup.sh installs it)";                  \
        else                                                                                \
            GTEST_SKIP() << name << " is missing (scripts/setup.sh installs it)";            \
    }

struct ToolRun
{
    bool finished = false;
    int exitCode = -1;
    juce::String output;
};

// JUCE reads its X connection when the connection has data. Events that an
// X request of ours (a timer's pointer query, say) read ahead wait in the
// client's queue until more data arrives: a property change on one of our
// windows, made by another client, brings them in.
void nudgeX()
{
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
        {
            const auto handle = reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle());
            const auto window = juce::String (static_cast<juce::uint64> (handle));
            juce::ChildProcess tool;
            if (tool.start (juce::StringArray { "xdotool", "set_window", "--classname", "sorvane-test", window }, 0))
                tool.waitForProcessToFinish (5000);
            return;
        }
}

// Handles messages until done() holds, nudging JUCE's X event handling while
// it waits for something another X client causes.
bool pumpUntilNudging (const std::function<bool()>& done, int maxMs = 15000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + maxMs;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        if (test_pump::pumpUntil (done, 300))
            return true;
        nudgeX();
    }
    return done();
}

juce::String shellQuoted (const juce::String& word) { return "'" + word.replace ("'", "'\\''") + "'"; }

// Runs a tool (bounded by `timeout`) to its end while this thread keeps
// handling messages: JUCE serves the clipboard from the message loop, so a
// tool that reads it would otherwise wait for us. The tool's output and exit
// status go to files, so that nothing here blocks on a pipe.
ToolRun runTool (const juce::StringArray& arguments, int seconds = 10)
{
    ToolRun run;
    const juce::TemporaryFile out, status;
    juce::StringArray words { "timeout", juce::String (seconds) };
    for (const auto& a : arguments)
        words.add (shellQuoted (a));
    const auto statusPath = shellQuoted (status.getFile().getFullPathName());
    const auto script = words.joinIntoString (" ") + " > " + shellQuoted (out.getFile().getFullPathName())
                        + " 2>/dev/null; echo $? > " + statusPath + ".part && mv " + statusPath + ".part " + statusPath;

    juce::ChildProcess shell;
    if (! shell.start (juce::StringArray { "/bin/sh", "-c", script }, 0))
        return run;
    run.finished = pumpUntilNudging ([&] { return status.getFile().existsAsFile(); }, (seconds + 5) * 1000);
    shell.waitForProcessToFinish (1000);
    if (run.finished)
    {
        run.exitCode = status.getFile().loadFileAsString().trim().getIntValue();
        run.output = out.getFile().loadFileAsString();
    }
    return run;
}

// The window that owns the clipboard as the X server has it right now, asked
// on a connection of the test's own (no message of this process is handled).
::Window serverClipboardOwner()
{
    static ::Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 0;
    return XGetSelectionOwner (display, XInternAtom (display, "CLIPBOARD", False));
}

juce::String readXClipboard()
{
    const auto run = runTool ({ "xclip", "-o", "-selection", "clipboard" });
    if (! run.finished || run.exitCode != 0)
        return "<xclip failed: " + juce::String (run.finished ? run.exitCode : -1) + ">";
    return run.output;
}

// Another X client that owns the clipboard with `text` until someone else
// takes it over (or the test ends it).
class ForeignClipboardOwner
{
public:
    explicit ForeignClipboardOwner (const juce::String& text)
    {
        file.getFile().replaceWithText (text, false, false, "\n");
        started = owner.start (juce::StringArray { "xclip", "-quiet", "-selection", "clipboard", "-i",
                                                   file.getFile().getFullPathName() },
                               0);
        // Ready once another reader sees the text.
        ready = started && test_pump::pumpUntil ([&] { return readXClipboard() == text; });
    }

    ~ForeignClipboardOwner()
    {
        if (started && owner.isRunning())
            owner.kill();
    }

    bool ready = false;

private:
    juce::TemporaryFile file;
    juce::ChildProcess owner;
    bool started = false;
};

// A stand-in for the desktop's link handler: an xdg-open first on the search
// path that writes the link it is given to a file.
struct FakeLinkHandler
{
    FakeLinkHandler()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("sorvane-bin", {});
        captured = folder.getChildFile ("link.txt");
        const auto fake = folder.getChildFile ("xdg-open");
        const auto target = captured.getFullPathName();
        ready = folder.createDirectory()
                && fake.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > \"" + target + ".part\"\nmv \"" + target
                                         + ".part\" \"" + target + "\"\n",
                                         false, false, "\n")
                && fake.setExecutePermission (true);
        ::setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    ~FakeLinkHandler()
    {
        ::setenv ("PATH", oldPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    const juce::String oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    juce::File folder, captured;
    bool ready = false;
};


//==============================================================================
// What the host hears, in order. Host parameter indices.
struct HostLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float) override
    {
        events.push_back ("value " + std::to_string (i));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { events.push_back ("display"); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override
    {
        events.push_back ("begin " + std::to_string (i));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override
    {
        events.push_back ("end " + std::to_string (i));
    }

    int count (const std::string& prefix) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.rfind (prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    bool heard (const std::string& event) const
    {
        return std::find (events.begin(), events.end(), event) != events.end();
    }

    // Every value inside a gesture of its own parameter, every gesture closed.
    ::testing::AssertionResult valuesInsideGestures() const
    {
        std::set<std::string> open;
        for (const auto& e : events)
        {
            const auto space = e.find (' ');
            const auto kind = e.substr (0, space);
            const auto index = space == std::string::npos ? std::string() : e.substr (space + 1);
            if (kind == "begin" && ! open.insert (index).second)
                return ::testing::AssertionFailure() << "gesture " << index << " opened twice";
            if (kind == "end" && open.erase (index) == 0)
                return ::testing::AssertionFailure() << "gesture " << index << " ended without a beginning";
            if (kind == "value" && open.count (index) == 0)
                return ::testing::AssertionFailure() << "value " << index << " outside a gesture";
        }
        if (! open.empty())
            return ::testing::AssertionFailure() << open.size() << " gestures left open";
        return ::testing::AssertionSuccess();
    }

    std::vector<std::string> events;
};

// Undo steps are stamped by this clock: far apart, so no two steps merge.
uint32_t slowClock()
{
    static uint32_t now = 0;
    return now += 10000;
}

class TestEditor : public QuendalEditor
{
public:
    explicit TestEditor (QuendalAudioProcessor* p) : QuendalEditor (p) { forceScale(); }
};

juce::MouseEvent rightClickOn (juce::Component& c)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at { 10.0f, 40.0f };
    return { juce::Desktop::getInstance().getMainMouseSource(),
             at,
             juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &c,
             &c,
             now,
             at,
             now,
             1,
             false };
}

using test_menus::openMenuWindow;

juce::Component* menuItemTitled (juce::Component& menu, const juce::String& title)
{
    for (auto* child : menu.getChildren())
        if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == title)
            return child;
    return nullptr;
}

struct MenuRow
{
    std::string text;
    int id = 0;
    bool ticked = false, separator = false, header = false;
    bool operator== (const MenuRow& o) const
    {
        return text == o.text && id == o.id && ticked == o.ticked && separator == o.separator && header == o.header;
    }
};

std::ostream& operator<< (std::ostream& out, const MenuRow& r)
{
    return out << (r.separator ? "---" : r.header ? "[" + r.text + "]" : r.text) << " #" << r.id
               << (r.ticked ? " ticked" : "");
}

std::vector<MenuRow> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuRow> rows;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        rows.push_back (
            { item.text.toStdString(), item.itemID, item.isTicked, item.isSeparator, item.isSectionHeader });
    }
    return rows;
}

//==============================================================================
class Commands : public editor_test::EditorOnProcessor<TestEditor>
{
protected:
    void SetUp() override
    {
        UndoClock::setSource (&slowClock);
        EditorOnProcessor::SetUp();
    }

    void TearDown() override
    {
        if (processor != nullptr)
            processor->removeListener (&host);
        EditorOnProcessor::TearDown();
        UndoClock::setSource (nullptr);
    }

    // An editor whose ticks only the test runs, with the host told of
    // everything so far: what the host hears next is what a command does.
    TestEditor& open()
    {
        makeEditor().timerThread.stopThread (5000);
        test_pump::pumpMessages();
        processor->notifyHost();
        processor->addListener (&host);
        return *editor;
    }

    // The editor as a window of its own at a known place, for input through
    // the window system.
    TestEditor& openOnDesktop()
    {
        auto& e = open();
        // Past the black curtain of the first ticks, which takes every click.
        for (int i = 0; i < 5; ++i)
            e.timerCallback();
        EXPECT_EQ (e.curtain.getParentComponent(), nullptr);
        showOnDesktop ({ 40, 40 });
        host.events.clear();
        return e;
    }

    ParamManager& set() { return manager().getParamManager(); }
    Parameter* param (int index) { return manager().getParameter (index); }
    int undoSteps() { return manager().undoInfo.getUndoItemsCount(); }

    // A user's edit through the processor, as a slider makes it.
    void edit (int index, float normalized)
    {
        processor->setParameterNotifyingHost (index, normalized);
        host.events.clear();
    }
    float other (int index) { return param (index)->getNormalizedValue() > 0.5f ? 0.2f : 0.8f; }

    // Input to the open dialog, through its window as the window system delivers it.
    void press (juce::TextEditor& field, const juce::KeyPress& key)
    {
        ASSERT_NE (editor->dialog, nullptr);
        if (! field.hasKeyboardFocus (false))
            field.grabKeyboardFocus();
        ASSERT_TRUE (field.hasKeyboardFocus (false));
        editor->dialog->getPeer()->handleKeyPress (key);
    }
    void type (juce::TextEditor& field, const juce::String& text)
    {
        for (auto c : text)
            press (field, juce::KeyPress (static_cast<int> (c), {}, c));
        test_pump::pumpMessages();
    }
    void clear (juce::TextEditor& field)
    {
        field.moveCaretToEnd();
        for (int i = field.getTotalNumChars(); i > 0; --i)
            press (field, juce::KeyPress (juce::KeyPress::backspaceKey));
        test_pump::pumpMessages();
    }
    void pressReturn (juce::TextEditor& field)
    {
        press (field, juce::KeyPress (juce::KeyPress::returnKey));
        test_pump::pumpMessages();
    }
    // A left click at the centre of a child of the open dialog, through its window.
    void click (juce::Component& child)
    {
        ASSERT_NE (editor->dialog, nullptr);
        editor_test::clickThroughPeer (*editor->dialog, child, child.getLocalBounds().getCentre());
        test_pump::pumpMessages();
    }

    template <typename Content>
    Content* dialogOf (const juce::String& title)
    {
        auto* content = dynamic_cast<Content*> (editor->dialogContent);
        if (content == nullptr || editor->dialog == nullptr || content->title != title)
            return nullptr;
        return content;
    }

    // The presets Sorvane.conf holds, by preset number, without deleted ones.
    static std::map<int, juce::String> storedPresets()
    {
        std::map<int, juce::String> presets;
        const auto root = readConfig();
        const auto* list = root != nullptr ? root->getChildByName ("presets") : nullptr;
        if (list != nullptr)
            for (auto* p : list->getChildWithTagNameIterator ("preset"))
                if (! p->getBoolAttribute (ParamManager::PRESET_DELETED_ATTRIBUTE))
                    presets[p->getIntAttribute (ParamManager::PRESET_NUMBER_ATTRIBUTE)] =
                        p->getStringAttribute (ParamManager::PRESET_NAME_ATTRIBUTE);
        return presets;
    }

    // The text of a parameter stored with preset `number` in Sorvane.conf.
    juce::String storedValueText (int number, int index)
    {
        const auto root = readConfig();
        const auto* list = root != nullptr ? root->getChildByName ("presets") : nullptr;
        if (list != nullptr)
            for (auto* p : list->getChildWithTagNameIterator ("preset"))
                if (p->getIntAttribute (ParamManager::PRESET_NUMBER_ATTRIBUTE) == number)
                    return p->getStringAttribute (param (index)->getInternalName());
        return "<none>";
    }
    juce::String currentValueText (int index)
    {
        return param (index)->logicalToText (param (index)->getLogicalValue());
    }

    HostLog host;
};

// A preset's number in the configuration file: the user slots count from 1000.
int userNumber (int index) { return 1000 + index - SorvaneParameters::numPresets + SorvaneParameters::numUserPresets; }
} // namespace

//==============================================================================
// Toolbar buttons

TEST_F (Commands, ToolbarButtonsChangeAndTellTheHostOnlyWhenSomethingChanges)
{
    auto& e = open();
    ASSERT_EQ (set().getCurrentPreset(), 0);
    ASSERT_TRUE (set().isABLinked());

    struct Step
    {
        const char* what;
        std::function<void()> act;
        bool values;  // the host hears values, each in its own gesture
        bool display; // the host is asked to refresh its display
        int undoDelta;
    };
    const Step steps[] = {
        { "undo with an empty history", [&] { e.buttonClicked (&e.undoButton); }, false, false, 0 },
        { "redo with nothing undone", [&] { e.buttonClicked (&e.redoButton); }, false, false, 0 },
        { "previous preset at the first", [&] { e.buttonClicked (&e.prevPresetButton); }, false, false, 0 },
        { "next preset", [&] { e.buttonClicked (&e.nextPresetButton); }, true, true, 1 },
        { "undo", [&] { e.buttonClicked (&e.undoButton); }, true, true, -1 },
        { "redo", [&] { e.buttonClicked (&e.redoButton); }, true, true, 1 },
        { "previous preset", [&] { e.buttonClicked (&e.prevPresetButton); }, true, true, 1 },
        // A and B start linked: copying unlinks them but moves no value.
        { "copy A to B while linked", [&] { e.buttonClicked (&e.copyABButton); }, false, false, 1 },
        { "copy again between equal states", [&] { e.buttonClicked (&e.copyABButton); }, false, false, 0 },
        { "switch to B, equal to A", [&] { e.buttonClicked (&e.stateAButton); }, false, false, 1 },
        { "a stale A button while B is active", [&] { e.buttonClicked (&e.stateAButton); }, false, false, 0 },
        { "an edit on B", [&] { edit (KVP.output, other (KVP.output)); }, false, false, 1 },
        { "switch back to A", [&] { e.buttonClicked (&e.stateBButton); }, true, false, 1 },
        { "copy B to A", [&] { e.buttonClicked (&e.copyBAButton); }, true, false, 1 },
        { "a button of no command", [&] { e.buttonClicked (nullptr); }, false, false, 0 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        host.events.clear();
        const int before = undoSteps();
        step.act();
        EXPECT_EQ (host.count ("value") > 0, step.values);
        EXPECT_EQ (host.count ("display"), step.display ? 1 : 0);
        EXPECT_EQ (host.count ("begin"), host.count ("value"));
        EXPECT_TRUE (host.valuesInsideGestures());
        EXPECT_EQ (undoSteps() - before, step.undoDelta);
        if (step.display)
        {
            EXPECT_EQ (host.events.back(), "display"); // after the values
        }
    }

    // A is active again, and the states stay unlinked.
    EXPECT_FALSE (set().isBActive());
    EXPECT_FALSE (set().isABLinked());
}

TEST_F (Commands, ACommandThatMovesOnlyTheCurrentPresetRefreshesTheHostsDisplay)
{
    // Two user presets with the values of "Default": stepping between them,
    // or resetting to one, moves no value, yet the host's program name and
    // number must follow.
    auto& e = open();
    for (const auto* name : { "One", "Two" })
    {
        const int slot = set().getFreeUserPreset (manager().getConfigFileName());
        ASSERT_GE (slot, 0);
        ASSERT_TRUE (manager().saveCurrentFactoryPresetAsUserFromUI (slot, name));
    }
    ASSERT_EQ (manager().getCurrentPresetName(), "Two");
    const int two = set().getCurrentPreset();

    const struct
    {
        const char* what;
        std::function<void()> act;
        juce::String preset;
    } steps[] = {
        { "previous preset", [&] { e.buttonClicked (&e.prevPresetButton); }, "One" },
        { "next preset", [&] { e.buttonClicked (&e.nextPresetButton); }, "Two" },
        { "undo", [&] { e.buttonClicked (&e.undoButton); }, "One" },
        { "redo", [&] { e.buttonClicked (&e.redoButton); }, "Two" },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        host.events.clear();
        step.act();
        EXPECT_EQ (manager().getCurrentPresetName(), step.preset);
        EXPECT_EQ (host.count ("value"), 0) << "no value moved";
        EXPECT_EQ (host.count ("display"), 1);
    }
    EXPECT_EQ (set().getCurrentPreset(), two);
}

TEST_F (Commands, HelpTogglesTheHoverHelpAndSettingsOpenItsModalDialog)
{
    auto& e = open();

    e.helpButton.triggerClick();
    test_pump::pumpMessages();
    ASSERT_NE (e.helpOverlay, nullptr);
    EXPECT_EQ (e.helpOverlay->getHelpAreas().size(), 5);
    EXPECT_EQ (e.helpOverlay->getBounds(), e.getLocalBounds());
    EXPECT_FALSE (e.tooltipWindow.isEnabled());

    e.helpButton.triggerClick();
    test_pump::pumpMessages();
    EXPECT_EQ (e.helpOverlay, nullptr);
    EXPECT_TRUE (e.tooltipWindow.isEnabled());

    e.setScale (1.25f);
    e.settingsButton.triggerClick();
    test_pump::pumpMessages();
    auto* settings = dialogOf<SettingsOverlay> ("SETTINGS");
    ASSERT_NE (settings, nullptr);
    EXPECT_TRUE (e.dialog->isModalDialog());
    EXPECT_EQ (settings->getSelectedScale(), 1.25f);
    EXPECT_TRUE (host.events.empty());
}

//==============================================================================
// The context menu

TEST_F (Commands, ContextMenuPutsExtraItemsFirstAndTicksTheOneCurrentScale)
{
    auto& e = open();
    processor->setInstanceName ("Vocal Bus", false);

    juce::PopupMenu extra;
    extra.addItem (9001, "Shortcuts...");
    extra.addSeparator();

    const auto expected = [&] (float s)
    {
        std::vector<MenuRow> rows { { "Shortcuts...", 9001 },
                                    { "", 0, false, true },
                                    { "User Interface Scale", 0, false, false, true } };
        const std::pair<const char*, float> scales[] = {
            { "100%", 1.0f }, { "125%", 1.25f }, { "150%", 1.5f }, { "200%", 2.0f }
        };
        int id = 20;
        for (const auto& [text, value] : scales)
            rows.push_back ({ text, id++, value == s });
        rows.push_back ({ "", 0, false, true });
        rows.push_back ({ "Instance: Vocal Bus", 99 });
        rows.push_back ({ "", 0, false, true });
        rows.push_back ({ "Copy State (Ctrl+C)", 5 });
        rows.push_back ({ "Paste State (Ctrl+V)", 6 });
        rows.push_back ({ "Share State...", 7 });
        rows.push_back ({ "", 0, false, true });
        rows.push_back ({ "Save Screenshot to Desktop", 9100 });
        return rows;
    };

    // 1.75 is a scale another instance may have written: no item is ticked.
    for (const float s : { 1.0f, 1.25f, 1.5f, 2.0f, 1.75f })
    {
        SCOPED_TRACE (s);
        e.setScale (s);
        ASSERT_EQ (e.scale, s);
        EXPECT_EQ (rowsOf (e.createContextMenu (extra)), expected (s));
    }
}

TEST_F (Commands, MenuChoicesReachTheEditorThatIsStillThere)
{
    auto& e = open();
    const auto code = e.getStateCode();

    // "200%": scale 2 and a toolbar of 56 pixels, remembered for the next editor.
    QuendalEditor::contextMenuClicked (23, &e);
    EXPECT_EQ (e.scale, 2.0f);
    EXPECT_EQ (e.toolbarHeight, 56);
    EXPECT_EQ (e.getHeight(), 2 * e.baseHeight + 56);
    EXPECT_EQ (e.undoButton.getHeight(), 44);
    juce::String stored;
    manager().getConfigValue ("ui_scale", "scale", {}, stored);
    EXPECT_EQ (stored.getFloatValue(), 2.0f);

    // Dismissed, the screenshot (the product editor's), unknown ids, or a
    // component that is no editor: nothing happens.
    juce::Component stranger;
    for (const int id : { 0, 9100, 10, 24, 98, 12345, -1 })
        QuendalEditor::contextMenuClicked (id, &e);
    QuendalEditor::contextMenuClicked (2, &stranger);
    QuendalEditor::contextMenuClicked (2, nullptr);
    EXPECT_EQ (e.dialog, nullptr);
    EXPECT_EQ (e.scale, 2.0f);
    EXPECT_EQ (e.getStateCode(), code);
    EXPECT_EQ (undoSteps(), 0);
    EXPECT_TRUE (host.events.empty());

    // The preset box's menu reports through the same handler, to its parent.
    ASSERT_TRUE (e.presetBox.onMenuResult != nullptr);
    e.presetBox.onMenuResult (2, nullptr);
    EXPECT_EQ (e.dialog, nullptr);
    e.presetBox.onMenuResult (2, &e);
    EXPECT_NE (dialogOf<AddUserPresetOverlay> ("CREATE USER PRESET"), nullptr);

    // Reset to the original state: one undo step, the host hears the values
    // and refreshes.
    e.qvlDialogClosed (e.dialog);
    edit (KVP.depth, other (KVP.depth));
    const auto edited = param (KVP.depth)->getNormalizedValue();
    QuendalEditor::contextMenuClicked (1, &e);
    EXPECT_NE (param (KVP.depth)->getNormalizedValue(), edited);
    EXPECT_TRUE (host.valuesInsideGestures());
    EXPECT_GE (host.count ("value"), 1);
    EXPECT_EQ (host.events.back(), "display");
}

TEST_F (Commands, RightClickOpensTheMenuAsynchronouslyAndAClickOnAnItemRunsIt)
{
    REQUIRE_TOOL ("xdotool");
    auto& e = openOnDesktop();

    // Nothing opens while the click is handled, nor for a disabled editor.
    e.setEnabled (false);
    e.mouseDown (rightClickOn (e));
    test_pump::pumpMessages();
    EXPECT_EQ (openMenuWindow(), nullptr);
    e.setEnabled (true);

    // A left click on the editor's surface opens nothing either.
    const auto centre = e.getScreenBounds().getCentre();
    const auto x = juce::String (centre.x), y = juce::String (centre.y);
    ASSERT_EQ (runTool ({ "xdotool", "mousemove", "--sync", x, y, "click", "1" }).exitCode, 0);
    test_pump::pumpMessages();
    EXPECT_EQ (openMenuWindow(), nullptr);

    // A real right click through the window system.
    ASSERT_EQ (runTool ({ "xdotool", "click", "3" }).exitCode, 0);
    ASSERT_TRUE (pumpUntilNudging ([] { return openMenuWindow() != nullptr; }));
    const auto menuSeen = juce::Time::getMillisecondCounterHiRes();
    auto* menu = openMenuWindow();
    // At the mouse.
    EXPECT_LE (menu->getScreenBounds().getTopLeft().getDistanceFrom (centre), 4);

    auto* item = menuItemTitled (*menu, "200%");
    ASSERT_NE (item, nullptr);
    const auto target = item->getScreenBounds().getCentre();
    // The pointer on the item, which the menu shows as its choice; the press,
    // taken in; the release once the menu is old enough to take it (a menu
    // ignores a release in its first quarter second).
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    ASSERT_EQ (runTool ({ "xdotool", "mousemove", "--sync", juce::String (target.x), juce::String (target.y) }).exitCode, 0);
    ASSERT_TRUE (pumpUntilNudging ([&]
    {
        auto* handler = item->getAccessibilityHandler();
        return mouse.getScreenPosition().roundToInt() == target && handler != nullptr && handler->hasFocus (false);
    })) << "the menu does not show the item as its choice";
    ASSERT_EQ (runTool ({ "xdotool", "mousedown", "1" }).exitCode, 0);
    ASSERT_TRUE (pumpUntilNudging ([&] { return mouse.getCurrentModifiers().isAnyMouseButtonDown(); }));
    test_pump::pumpUntil ([&] { return juce::Time::getMillisecondCounterHiRes() >= menuSeen + 300.0; }, 5000);
    ASSERT_EQ (runTool ({ "xdotool", "mouseup", "1" }).exitCode, 0);
    ASSERT_TRUE (pumpUntilNudging ([&] { return e.scale == 2.0f; }))
        << "menu still open: " << (openMenuWindow() != nullptr) << ", item at " << target.toString()
        << ", pointer at " << juce::Desktop::getMousePosition().toString();
    EXPECT_EQ (e.toolbarHeight, 56);
    test_pump::pumpUntil ([] { return openMenuWindow() == nullptr; });
    EXPECT_EQ (openMenuWindow(), nullptr);

    // A dismissed menu chooses 0, which does nothing.
    e.showGlobalContextMenu (juce::PopupMenu());
    ASSERT_TRUE (test_pump::pumpUntil ([] { return openMenuWindow() != nullptr; }));
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (test_pump::pumpUntil ([] { return openMenuWindow() == nullptr; }));
    EXPECT_EQ (e.scale, 2.0f);
    EXPECT_EQ (e.dialog, nullptr);
}

TEST_F (Commands, CallbacksThatOutliveTheEditorDoNothing)
{
    // A right click whose menu call is still queued when the editor closes.
    open().mouseDown (rightClickOn (*editor));
    editor.reset();
    test_pump::pumpMessages();
    EXPECT_EQ (openMenuWindow(), nullptr);

    // A menu open while the editor closes.
    open().showGlobalContextMenu (juce::PopupMenu());
    ASSERT_TRUE (test_pump::pumpUntil ([] { return openMenuWindow() != nullptr; }));
    editor.reset();
    ASSERT_TRUE (test_pump::pumpUntil ([] { return openMenuWindow() == nullptr; }));

    // A name confirmed by Return, the editor closed before the action arrives.
    auto& e = open();
    e.handleContextMenuClick (2, &e);
    auto* add = dialogOf<AddUserPresetOverlay> ("CREATE USER PRESET");
    ASSERT_NE (add, nullptr);
    type (add->nameEditor, "Orphan");
    add->textEditorReturnKeyPressed (add->nameEditor); // the action and the close request are on their way
    editor.reset();
    test_pump::pumpMessages();
    EXPECT_TRUE (storedPresets().empty());
}

//==============================================================================
// The state code on the clipboard

TEST_F (Commands, CtrlCPutsOneLineOnTheXClipboardAndCtrlVAppliesItAsOneUndoStep)
{
    REQUIRE_TOOL ("xclip");
    REQUIRE_TOOL ("xdotool");
    auto& e = openOnDesktop();

    // Another application holds the clipboard; a paste made there right after
    // Ctrl+C must find the state: the server knows the new owner at once, not
    // whenever this process next talks to it.
    const ForeignClipboardOwner application ("before");
    ASSERT_TRUE (application.ready);
    const auto otherOwner = serverClipboardOwner();
    ASSERT_NE (otherOwner, 0u);

    // Through the window's key handling, as the window system delivers the keys.
    ASSERT_TRUE (e.getPeer()->handleKeyPress (juce::KeyPress ('c', juce::ModifierKeys::ctrlModifier, 0)));
    const auto ownerAfterCopy = serverClipboardOwner();
    EXPECT_NE (ownerAfterCopy, otherOwner);
    EXPECT_NE (ownerAfterCopy, 0u);
    const auto copied = readXClipboard();
    EXPECT_EQ (copied, e.getStateCode());

    // One line, one element named after the product, no declaration, one
    // attribute per stored parameter and string parameter.
    EXPECT_FALSE (copied.containsAnyOf ("\r\n"));
    EXPECT_TRUE (copied.startsWith ("<Sorvane "));
    EXPECT_TRUE (copied.endsWith ("/>"));
    const auto element = juce::parseXML (copied);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getTagName(), "Sorvane");
    EXPECT_EQ (element->getNumChildElements(), 0);
    int saved = 0;
    for (int i = 0; i < set().size(); ++i)
        if (auto* p = set()[i]; p != nullptr && (p->getFlags() & ParamFlag::NotSaved) == 0)
        {
            ++saved;
            EXPECT_TRUE (element->hasAttribute (p->getInternalName())) << p->getInternalName();
        }
    EXPECT_EQ (element->getNumAttributes(), saved + static_cast<int> (set().getStringParameters().size()));
    EXPECT_TRUE (host.events.empty());

    // Edits after the copy; then another program owns the clipboard with the code.
    const auto depth = param (KVP.depth)->getNormalizedValue();
    const auto output = param (KVP.output)->getNormalizedValue();
    edit (KVP.depth, other (KVP.depth));
    edit (KVP.output, other (KVP.output));
    ForeignClipboardOwner owner (copied + "\n");
    ASSERT_TRUE (owner.ready);

    const int before = undoSteps();
    ASSERT_TRUE (e.getPeer()->handleKeyPress (juce::KeyPress ('v', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ (param (KVP.depth)->getNormalizedValue(), depth);
    EXPECT_EQ (param (KVP.output)->getNormalizedValue(), output);
    EXPECT_EQ (undoSteps(), before + 1);
    EXPECT_EQ (e.getStateCode(), copied);
    EXPECT_TRUE (host.valuesInsideGestures());
    EXPECT_GE (host.count ("value"), 2);
    EXPECT_EQ (host.events.back(), "display");

    // One undo brings both edits back.
    e.buttonClicked (&e.undoButton);
    EXPECT_NE (param (KVP.depth)->getNormalizedValue(), depth);
    EXPECT_NE (param (KVP.output)->getNormalizedValue(), output);

    // Pasting the state the instance already has: one undo step, nothing for the host.
    e.buttonClicked (&e.redoButton);
    host.events.clear();
    e.paste (e.getStateCode());
    EXPECT_EQ (undoSteps(), before + 2);
    EXPECT_EQ (e.getStateCode(), copied);
    EXPECT_TRUE (host.events.empty()) << ::testing::PrintToString (host.events);

    // Other keys, and C or V without Ctrl, are not ours.
    EXPECT_FALSE (e.keyPressed (juce::KeyPress ('c', {}, 'c'), &e));
    EXPECT_FALSE (e.keyPressed (juce::KeyPress ('x', juce::ModifierKeys::ctrlModifier, 0), &e));
    const auto ctrlShift = juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier;
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('C', ctrlShift, 0), &e));
}

TEST_F (Commands, CtrlCAndCtrlVDoNothingWhileADialogCoversTheEditor)
{
    auto& e = openOnDesktop();
    // The clipboard holds a state code of other values.
    const auto depth = param (KVP.depth)->getNormalizedValue();
    edit (KVP.depth, other (KVP.depth));
    const auto code = e.getStateCode();
    edit (KVP.depth, depth);
    juce::SystemClipboard::copyTextToClipboard (code);
    ASSERT_EQ (juce::SystemClipboard::getTextFromClipboard(), code);

    e.handleContextMenuClick (2, &e);
    ASSERT_NE (dialogOf<AddUserPresetOverlay> ("CREATE USER PRESET"), nullptr);
    ASSERT_TRUE (DialogCover::isCovered (e));
    const int before = undoSteps();

    // Keys that reach the editor's window while the dialog is open and no
    // field has the keyboard (the user clicked the host's window, say).
    juce::Component::unfocusAllComponents();
    for (const char letter : { 'v', 'c' })
    {
        SCOPED_TRACE (letter);
        EXPECT_FALSE (e.getPeer()->handleKeyPress (juce::KeyPress (letter, juce::ModifierKeys::ctrlModifier, 0)));
    }
    EXPECT_EQ (param (KVP.depth)->getNormalizedValue(), depth) << "nothing pasted";
    EXPECT_EQ (undoSteps(), before);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), code) << "nothing copied";
}

TEST_F (Commands, PasteTakesOnlyOneBoundedElementOfOursAndSaysSoWhenItTakesNone)
{
    auto& e = open();
    const auto code = e.getStateCode();
    const auto body = code.fromFirstOccurrenceOf ("<Sorvane", false, false).upToLastOccurrenceOf ("/>", false, false);
    edit (KVP.depth, other (KVP.depth));
    const auto edited = e.getStateCode();

    // Pads a code with an attribute nobody reads, to `bytes` in all.
    const auto padded = [&] (int bytes)
    {
        const int fill = bytes - code.getNumBytesAsUTF8() - static_cast<int> (std::string (" pad=\"\"").size());
        return "<Sorvane pad=\"" + juce::String::repeatedString ("a", fill) + "\"" + body + "/>";
    };

    const struct
    {
        const char* what;
        juce::String text;
        bool accepted;
    } cases[] = {
        { "empty", "", false },
        { "plain text", "hello", false },
        { "another product's element", "<Other" + body + "/>", false },
        { "a name that only begins like ours", "<SorvaneX" + body + "/>", false },
        { "cut short", code.dropLastCharacters (3), false },
        { "two elements", code + code, false },
        { "trailing text", code + " rm -rf", false },
        { "a declaration first", "<?xml version=\"1.0\"?>" + code, false },
        { "a child element", "<Sorvane" + body + "><x/></Sorvane>", false },
        { "longer than 64 KiB", padded (QuendalEditor::maxStateCodeBytes + 1), false },
        { "64 KiB exactly", padded (QuendalEditor::maxStateCodeBytes), true },
        { "surrounded by blank lines, as from an e-mail", "\r\n  " + code + "\n\n", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        edit (KVP.depth, other (KVP.depth));
        const auto state = e.getStateCode();
        const int before = undoSteps();
        host.events.clear();
        if (e.banner != nullptr)
        {
            e.banner->closeButton.triggerClick();
            test_pump::pumpMessages();
        }

        e.paste (c.text);

        // A refusal says so; an accepted code needs no word.
        ASSERT_EQ (e.banner != nullptr, ! c.accepted);
        if (e.banner != nullptr)
        {
            EXPECT_TRUE (e.banner->getText().startsWith ("Nothing pasted")) << e.banner->getText();
        }
        EXPECT_EQ (e.getStateCode(), c.accepted ? code : state);
        EXPECT_EQ (undoSteps(), before + (c.accepted ? 1 : 0));
        EXPECT_EQ (host.events.empty(), ! c.accepted);
        EXPECT_EQ (e.dialog, nullptr);
        EXPECT_TRUE (storedPresets().empty());
    }
    EXPECT_NE (edited, code);
}

TEST_F (Commands, APastedPresetNameBecomesAUserPresetWhenTheNameRuleAllows)
{
    auto& e = open();
    const auto code = e.getStateCode();
    const auto named = [&] (const juce::String& attribute)
    { return "<Sorvane _preset_name=\"" + attribute + "\"" + code.substring (8); };

    const struct
    {
        const char* what;
        juce::String attribute;
        juce::String preset; // the new user preset, or empty for none
    } cases[] = {
        { "a plain name", "Warm Vocal", "Warm Vocal" },
        { "characters outside the set are dropped", "Br&amp;ght &lt;Air&gt;/..\\", "Brght Air" },
        { "cut after 32", "abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmnopqrstuvwxyz012345" },
        { "surrounding blanks go", "  Spaced  ", "Spaced" },
        { "a name taken in other letter case", "WARM VOCAL", "" },
        { "a factory preset's name", "", "" },
        { "nothing left after the rule", "&quot;&#233;&#233;&quot;", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto attribute = c.attribute;
        if (juce::String (c.what) == "a factory preset's name")
            attribute = manager().getPresetName (1).toLowerCase();
        const auto before = storedPresets();
        edit (KVP.depth, other (KVP.depth));

        e.paste (named (attribute));

        // The values are applied in every case.
        EXPECT_EQ (param (KVP.depth)->logicalToText (param (KVP.depth)->getLogicalValue()),
                   juce::parseXML (code)->getStringAttribute (param (KVP.depth)->getInternalName()));
        const auto after = storedPresets();
        if (c.preset.isEmpty())
        {
            EXPECT_EQ (after, before);
            continue;
        }
        ASSERT_EQ (after.size(), before.size() + 1);
        EXPECT_EQ (manager().getCurrentPresetName(), c.preset);
        EXPECT_EQ (after.at (userNumber (set().getCurrentPreset())), c.preset);
    }
    EXPECT_EQ (e.dialog, nullptr);

    // With every user slot in use the values still load, and the user is told
    // why no preset came of it.
    for (int slot; (slot = set().getFreeUserPreset (manager().getConfigFileName())) != -1;)
        ASSERT_TRUE (manager().saveCurrentFactoryPresetAsUserFromUI (slot, "Slot " + juce::String (slot)));
    const auto full = storedPresets();
    e.paste (named ("One Too Many"));
    EXPECT_EQ (storedPresets(), full);
    EXPECT_NE (dialogOf<CannotCreatePresetOverlay> ("ALL USER PRESET SLOTS IN USE"), nullptr);
}

//==============================================================================
// Sharing

TEST_F (Commands, ShareFromTheMenuEditsTheNameCopiesAndMailsThroughTheDesktop)
{
    REQUIRE_TOOL ("xclip");
    REQUIRE_TOOL ("xdotool");
    auto& e = open();

    FakeLinkHandler desktop;
    ASSERT_TRUE (desktop.ready);
    const auto captured = desktop.captured;

    const auto code = e.getStateCode();
    e.handleContextMenuClick (7, &e);
    auto* share = dialogOf<SharePresetOverlay> ("SHARE PRESET");
    ASSERT_NE (share, nullptr);
    EXPECT_TRUE (e.dialog->isModalDialog());
    EXPECT_EQ (share->code, code);
    EXPECT_EQ (share->codeView.getText(), code);

    // Typing, changing and deleting the name: one attribute, right after the tag.
    const auto withName = [&] (const juce::String& name)
    { return "<Sorvane _preset_name=\"" + name + "\"" + code.substring (8); };
    type (share->nameEditor, "Bass \"1\"");
    EXPECT_EQ (share->code, withName ("Bass 1"));
    clear (share->nameEditor);
    EXPECT_EQ (share->code, code);
    type (share->nameEditor, "Lead");
    EXPECT_EQ (share->code, withName ("Lead"));
    EXPECT_EQ (share->codeView.getText(), share->code);

    click (share->copyButton);
    EXPECT_EQ (readXClipboard(), withName ("Lead"));

    click (share->mailButton);
    ASSERT_TRUE (test_pump::pumpUntil ([&] { return captured.existsAsFile(); }));
    const auto link = captured.loadFileAsString();
    EXPECT_TRUE (link.startsWith ("mailto:?subject=Sorvane%20Preset&body=")) << link;
    const auto mailBody = juce::URL::removeEscapeChars (link.fromFirstOccurrenceOf ("&body=", false, false));
    EXPECT_TRUE (mailBody.contains ("-------- copy code below this line --------\r\n\r\n" + withName ("Lead")
                                    + "\r\n\r\n-------- copy code above this line --------"))
        << mailBody;

    // The shared code, pasted back, loads and becomes the preset it names.
    e.qvlDialogClosed (e.dialog);
    e.paste();
    EXPECT_EQ (manager().getCurrentPresetName(), "Lead");
    EXPECT_EQ (storedPresets().size(), 1u);
}

//==============================================================================
// The preset dialogs, from the menu to Sorvane.conf

TEST_F (Commands, NewPresetsAreCreatedFromTheMenuAndDuplicatesRefusedByButtonAndReturn)
{
    auto& e = open();

    e.handleContextMenuClick (2, &e);
    auto* add = dialogOf<AddUserPresetOverlay> ("CREATE USER PRESET");
    ASSERT_NE (add, nullptr);
    EXPECT_FALSE (add->confirmButton.isEnabled());
    type (add->nameEditor, "  Mine ");
    ASSERT_TRUE (add->confirmButton.isEnabled());
    click (add->confirmButton);
    EXPECT_EQ (e.dialog, nullptr);
    const int mine = set().getCurrentPreset();
    EXPECT_EQ (storedPresets(), (std::map<int, juce::String> { { userNumber (mine), "Mine" } }));
    EXPECT_EQ (manager().getCurrentPresetName(), "Mine");

    // The same name in other letter case, or a factory preset's: refused by
    // the button and by Return.
    for (const auto& taken : { juce::String ("MINE"), manager().getPresetName (2).toUpperCase() })
    {
        SCOPED_TRACE (taken);
        e.handleContextMenuClick (2, &e);
        add = dialogOf<AddUserPresetOverlay> ("CREATE USER PRESET");
        ASSERT_NE (add, nullptr);
        type (add->nameEditor, taken);
        EXPECT_FALSE (add->confirmButton.isEnabled());
        click (add->confirmButton);
        pressReturn (add->nameEditor);
        ASSERT_EQ (dialogOf<AddUserPresetOverlay> ("CREATE USER PRESET"), add);
        EXPECT_EQ (storedPresets().size(), 1u);
        click (add->cancelButton);
        EXPECT_EQ (e.dialog, nullptr);
    }

    // Return confirms a free name.
    e.handleContextMenuClick (2, &e);
    add = dialogOf<AddUserPresetOverlay> ("CREATE USER PRESET");
    ASSERT_NE (add, nullptr);
    type (add->nameEditor, "Yours");
    pressReturn (add->nameEditor);
    EXPECT_EQ (e.dialog, nullptr);
    EXPECT_EQ (storedPresets().size(), 2u);
    EXPECT_EQ (storedPresets().at (userNumber (set().getCurrentPreset())), "Yours");
    EXPECT_NE (set().getCurrentPreset(), mine);
}

TEST_F (Commands, TheCurrentUserPresetIsOverwrittenRenamedAndDeletedFromTheMenu)
{
    auto& e = open();
    const int first = set().getFreeUserPreset (manager().getConfigFileName());
    ASSERT_TRUE (manager().saveCurrentFactoryPresetAsUserFromUI (first, "First"));
    const int second = set().getFreeUserPreset (manager().getConfigFileName());
    ASSERT_TRUE (manager().saveCurrentFactoryPresetAsUserFromUI (second, "Second"));
    ASSERT_EQ (set().getCurrentPreset(), second);

    // Overwrite with the same name: the new value is stored.
    edit (KVP.output, other (KVP.output));
    e.handleContextMenuClick (3, &e);
    auto* overwrite = dialogOf<OverwriteUserPresetOverlay> ("OVERWRITE USER PRESET");
    ASSERT_NE (overwrite, nullptr);
    EXPECT_EQ (overwrite->nameEditor.getText(), "Second");
    EXPECT_TRUE (overwrite->confirmButton.isEnabled());
    click (overwrite->confirmButton);
    EXPECT_EQ (e.dialog, nullptr);
    EXPECT_EQ (storedValueText (userNumber (second), KVP.output), currentValueText (KVP.output));
    EXPECT_EQ (storedPresets().at (userNumber (second)), "Second");

    // Another preset's name, in any letter case, is refused by button and Return.
    e.handleContextMenuClick (3, &e);
    overwrite = dialogOf<OverwriteUserPresetOverlay> ("OVERWRITE USER PRESET");
    ASSERT_NE (overwrite, nullptr);
    clear (overwrite->nameEditor);
    type (overwrite->nameEditor, "first");
    EXPECT_FALSE (overwrite->confirmButton.isEnabled());
    pressReturn (overwrite->nameEditor);
    ASSERT_NE (e.dialog, nullptr);
    EXPECT_EQ (storedPresets().at (userNumber (second)), "Second");

    // A new name renames the preset in the file.
    clear (overwrite->nameEditor);
    type (overwrite->nameEditor, "Renamed");
    pressReturn (overwrite->nameEditor);
    EXPECT_EQ (e.dialog, nullptr);
    EXPECT_EQ (storedPresets(),
               (std::map<int, juce::String> { { userNumber (first), "First" }, { userNumber (second), "Renamed" } }));
    EXPECT_EQ (manager().getCurrentPresetName(), "Renamed");

    // Delete it.
    e.handleContextMenuClick (4, &e);
    auto* remove = dialogOf<DeleteUserPresetOverlay> ("DELETE USER PRESET");
    ASSERT_NE (remove, nullptr);
    EXPECT_EQ (remove->presetName, "Renamed");
    EXPECT_EQ (remove->presetIndex, second);
    host.events.clear();
    click (remove->confirmButton);
    EXPECT_EQ (e.dialog, nullptr);
    EXPECT_EQ (storedPresets(), (std::map<int, juce::String> { { userNumber (first), "First" } }));
    EXPECT_NE (set().getCurrentPreset(), second);
    EXPECT_TRUE (host.valuesInsideGestures());
    EXPECT_TRUE (host.heard ("display"));

    // A factory preset is neither overwritten nor deleted: no dialog opens.
    manager().selectPresetFromUI (1);
    for (const int id : { 3, 4 })
    {
        e.handleContextMenuClick (id, &e);
        EXPECT_EQ (e.dialog, nullptr) << id;
    }

    // Nor when the host selects one while the overwrite dialog is open.
    manager().selectPresetFromUI (first);
    e.handleContextMenuClick (3, &e);
    overwrite = dialogOf<OverwriteUserPresetOverlay> ("OVERWRITE USER PRESET");
    ASSERT_NE (overwrite, nullptr);
    clear (overwrite->nameEditor);
    type (overwrite->nameEditor, "Hijack");
    manager().selectPresetFromHost (1);
    const auto factoryName = manager().getCurrentPresetName();
    click (overwrite->confirmButton);
    EXPECT_EQ (manager().getCurrentPresetName(), factoryName);
    EXPECT_EQ (storedPresets(), (std::map<int, juce::String> { { userNumber (first), "First" } }));
}

TEST_F (Commands, ARefusedPresetWriteChangesNoPresetAndSaysWhyInTheBanner)
{
    auto& e = open();
    const int first = set().getFreeUserPreset (manager().getConfigFileName());
    ASSERT_TRUE (manager().saveCurrentFactoryPresetAsUserFromUI (first, "First"));
    const int second = set().getFreeUserPreset (manager().getConfigFileName());
    ASSERT_TRUE (manager().saveCurrentFactoryPresetAsUserFromUI (second, "Second"));
    ASSERT_TRUE (manager().saveCurrentPresetAsDefaultFromUI());
    manager().selectPresetFromUI (second);
    edit (KVP.output, other (KVP.output)); // an unsaved edit of "Second"

    // Every preset with its name, values and flag, the current preset, the file.
    const auto view = [this]
    {
        std::vector<std::string> v;
        for (int i = 0; i < set().getNumPresets(); ++i)
        {
            const auto& p = set().getPreset (i);
            juce::String line = p.name + (p.stored ? " stored:" : " empty:");
            for (const double x : p.logicalValues)
                line << " " << x;
            v.push_back (line.toStdString());
        }
        v.push_back ("current " + std::to_string (set().getCurrentPreset()) + " " + manager().getCurrentPresetName().toStdString());
        v.push_back (juce::File (ParamList::getConfigFileFullPath (manager().getConfigFileName())).loadFileAsString().toStdString());
        return v;
    };

    // Each command opens its dialog, fills it and answers the button that confirms.
    struct Command
    {
        const char* banner;
        std::function<juce::Button*()> open;
    };
    const Command commands[] = {
        { "Preset not saved: ",
          [&]() -> juce::Button* {
              e.handleContextMenuClick (2, &e);
              auto* d = dialogOf<AddUserPresetOverlay> ("CREATE USER PRESET");
              if (d != nullptr)
                  type (d->nameEditor, "Third");
              return d != nullptr ? &d->confirmButton : nullptr;
          } },
        { "Preset not saved: ",
          [&]() -> juce::Button* {
              e.handleContextMenuClick (3, &e);
              auto* d = dialogOf<OverwriteUserPresetOverlay> ("OVERWRITE USER PRESET");
              return d != nullptr ? &d->confirmButton : nullptr;
          } },
        { "Preset not renamed or saved: ",
          [&]() -> juce::Button* {
              e.handleContextMenuClick (3, &e);
              auto* d = dialogOf<OverwriteUserPresetOverlay> ("OVERWRITE USER PRESET");
              if (d != nullptr)
              {
                  clear (d->nameEditor);
                  type (d->nameEditor, "Renamed");
              }
              return d != nullptr ? &d->confirmButton : nullptr;
          } },
        { "Preset not deleted: ",
          [&]() -> juce::Button* {
              e.handleContextMenuClick (4, &e);
              auto* d = dialogOf<DeleteUserPresetOverlay> ("DELETE USER PRESET");
              return d != nullptr ? &d->confirmButton : nullptr;
          } },
        { "Default preset not saved: ",
          [&]() -> juce::Button* {
              e.handleContextMenuClick (8, &e);
              auto* d = dialogOf<OverwriteDefaultPresetOverlay> ("OVERWRITE DEFAULT PRESET");
              return d != nullptr ? &d->confirmButton : nullptr;
          } },
        { "Default preset not reverted: ",
          [&]() -> juce::Button* {
              e.handleContextMenuClick (9, &e);
              auto* d = dialogOf<RevertDefaultPresetOverlay> ("REVERT DEFAULT PRESET");
              return d != nullptr ? &d->confirmButton : nullptr;
          } },
    };

    const auto conf = juce::File (ParamList::getConfigFileFullPath ({}));
    const std::function<std::unique_ptr<test_refusal::RefusedWrite>()> refusals[] = {
        [conf] { return std::make_unique<test_refusal::ImmutableFolder> (conf); },
        [] { return std::make_unique<test_refusal::FullDisk>(); },
    };
    for (size_t r = 0; r < std::size (refusals); ++r)
        for (const auto& command : commands)
        {
            const auto& refusal = refusals[r];
            SCOPED_TRACE (::testing::Message() << (r == 0 ? "unwritable, " : "full, ") << command.banner);
            const auto before = view();
            auto* confirm = command.open();
            ASSERT_NE (confirm, nullptr);
            {
                const auto refused = refusal();
                if (! refused->ok)
                {
                    if (std::getenv ("CI") != nullptr)
                        FAIL() << "the configuration could not be made unwritable here";
                    GTEST_SKIP() << "the configuration could not be made unwritable here";
                }
                click (*confirm);
            }
            EXPECT_EQ (e.dialog, nullptr);
            EXPECT_EQ (view(), before);
            ASSERT_NE (e.banner, nullptr);
            EXPECT_TRUE (e.banner->getText().startsWith (command.banner)) << e.banner->getText();
            EXPECT_TRUE (e.banner->getText().contains (manager().getConfigFileName())) << e.banner->getText();
            e.banner->closeButton.triggerClick();
            test_pump::pumpMessages();
        }

    // The slots fill up (in another instance, say) while the dialog is open.
    e.handleContextMenuClick (2, &e);
    auto* add = dialogOf<AddUserPresetOverlay> ("CREATE USER PRESET");
    ASSERT_NE (add, nullptr);
    type (add->nameEditor, "Late");
    for (int slot; (slot = set().getFreeUserPreset (manager().getConfigFileName())) != -1;)
        ASSERT_TRUE (manager().saveCurrentFactoryPresetAsUserFromUI (slot, "Slot " + juce::String (slot)));
    const auto full = view();
    click (add->confirmButton);
    EXPECT_EQ (e.dialog, nullptr);
    EXPECT_EQ (view(), full);
    ASSERT_NE (e.banner, nullptr);
    EXPECT_TRUE (e.banner->getText().startsWith ("Preset not saved: all user preset slots are in use"))
        << e.banner->getText();
}

TEST_F (Commands, TheDefaultPresetIsSetAndRevertedFromTheMenu)
{
    auto& e = open();
    const auto factoryText = currentValueText (KVP.output);

    edit (KVP.output, other (KVP.output));
    const auto mine = currentValueText (KVP.output);
    e.handleContextMenuClick (8, &e);
    auto* store = dialogOf<OverwriteDefaultPresetOverlay> ("OVERWRITE DEFAULT PRESET");
    ASSERT_NE (store, nullptr);
    click (store->confirmButton);
    EXPECT_EQ (e.dialog, nullptr);
    ASSERT_EQ (storedPresets().count (1), 1u);
    EXPECT_EQ (storedValueText (1, KVP.output), mine);
    EXPECT_TRUE (set().getPreset (0).stored);

    e.handleContextMenuClick (9, &e);
    auto* revert = dialogOf<RevertDefaultPresetOverlay> ("REVERT DEFAULT PRESET");
    ASSERT_NE (revert, nullptr);
    host.events.clear();
    click (revert->confirmButton);
    EXPECT_EQ (e.dialog, nullptr);
    EXPECT_EQ (storedPresets().count (1), 0u);
    EXPECT_EQ (currentValueText (KVP.output), factoryText);
    EXPECT_TRUE (host.valuesInsideGestures());
    EXPECT_GE (host.count ("value"), 1);

    // Nothing stored any more: nothing to revert, no dialog.
    EXPECT_FALSE (set().getPreset (0).stored);
    e.handleContextMenuClick (9, &e);
    EXPECT_EQ (e.dialog, nullptr);
}

TEST_F (Commands, WithEveryUserSlotInUseANewPresetShowsWhyNot)
{
    auto& e = open();
    for (int slot; (slot = set().getFreeUserPreset (manager().getConfigFileName())) != -1;)
        ASSERT_TRUE (manager().saveCurrentFactoryPresetAsUserFromUI (slot, "Slot " + juce::String (slot)));
    const auto full = storedPresets();
    EXPECT_EQ (static_cast<int> (full.size()), SorvaneParameters::numUserPresets);

    e.handleContextMenuClick (2, &e);
    auto* notice = dialogOf<CannotCreatePresetOverlay> ("ALL USER PRESET SLOTS IN USE");
    ASSERT_NE (notice, nullptr);
    click (notice->okButton);
    EXPECT_EQ (e.dialog, nullptr);
    EXPECT_EQ (storedPresets(), full);
}

TEST_F (Commands, TheInstanceIsRenamedFromTheMenu)
{
    auto& e = open();
    SorvaneProcessor neighbour;
    neighbour.setInstanceName ("Drums", false);
    const auto original = processor->getInstanceName();

    e.handleContextMenuClick (99, &e);
    auto* rename = dialogOf<EditInstanceNameOverlay> ("RENAME INSTANCE");
    ASSERT_NE (rename, nullptr);
    EXPECT_EQ (rename->nameEditor.getText(), original);
    EXPECT_FALSE (rename->confirmButton.isEnabled());

    // Another instance's name is refused by button and Return.
    clear (rename->nameEditor);
    type (rename->nameEditor, "Drums");
    EXPECT_FALSE (rename->confirmButton.isEnabled());
    pressReturn (rename->nameEditor);
    ASSERT_NE (e.dialog, nullptr);
    EXPECT_EQ (processor->getInstanceName(), original);

    clear (rename->nameEditor);
    type (rename->nameEditor, "Lead Vox");
    pressReturn (rename->nameEditor);
    EXPECT_EQ (e.dialog, nullptr);
    EXPECT_EQ (processor->getInstanceName(), "Lead Vox");

    bool listed = false;
    for (const auto& row : rowsOf (e.createContextMenu ({})))
        listed = listed || (row.id == 99 && row.text == "Instance: Lead Vox");
    EXPECT_TRUE (listed);
}
