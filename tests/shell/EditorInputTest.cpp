// Key steps and toggles, the shortcut dialog and hover help through the
// product editor's window, driven by real pointer and key events (xdotool)
// on the test display.
#include "support/MenuWindows.h"
#include "editor/NativeWindow.h"
#include "shell/PluginEditor.h"

#include "../processor/ProductTestHome.h"
#include "support/MessagePump.h"

#include "processor/KVP.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <typeinfo>
#include <optional>
#include <string>
#include <vector>

namespace
{
using Rect = juce::Rectangle<int>;
using Point = juce::Point<int>;

//==============================================================================
// The outside tool that drives the display.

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
#define REQUIRE_XDOTOOL()                                                                   \
    if (! hasTool ("xdotool"))                                                              \
    {                                                                                       \
        if (isCI())                                                                         \
            FAIL() << "xdotool is missing (scripts/setup.sh installs it)";                  \
        else                                                                                \
            GTEST_SKIP() << "xdotool is missing (scripts/setup.sh installs it)";            \
    }

// JUCE reads its X connection when the connection has data. Events that an X
// request of ours (a pointer query, say) read ahead wait in the client's queue
// until more data arrives: a property change on one of our windows, made by
// another client, brings them in.
void nudgeX()
{
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
        {
            const auto handle = reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle());
            juce::ChildProcess tool;
            if (tool.start (juce::StringArray { "xdotool", "set_window", "--classname", "sorvane-test",
                                                juce::String (static_cast<juce::uint64> (handle)) },
                            0))
                tool.waitForProcessToFinish (5000);
            return;
        }
}

// Handles messages until done() holds, nudging JUCE's X event handling while it
// waits for something another X client causes.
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

// Runs xdotool (bounded in time) to its end while this thread keeps handling
// messages; true when it finished and succeeded.
bool xdotool (const juce::StringArray& arguments)
{
    juce::StringArray words { "timeout", "10", "xdotool" };
    words.addArray (arguments);
    juce::ChildProcess tool;
    if (! tool.start (words, 0))
        return false;
    test_pump::pumpUntil ([&] { return ! tool.isRunning(); }, 15000);
    return ! tool.isRunning() && tool.getExitCode() == 0;
}

bool moveTo (Point screen) { return xdotool ({ "mousemove", "--sync", juce::String (screen.x), juce::String (screen.y) }); }

// A click as a person makes it: the pointer arrives (a window that opened
// under a resting pointer hears of it only once it moves) and rests. A menu
// item wants the button held a moment (the menu looks at the buttons twenty
// times a second); anything else a quick press (JUCE takes a press held for
// 300 ms as a drag).
bool clickAt (Point screen, int button = 1, const char* rest = "0.05", const char* hold = nullptr)
{
    const auto b = juce::String (button);
    juce::StringArray arguments { "mousemove", "--sync", juce::String (screen.x + 3), juce::String (screen.y + 3),
                                  "mousemove", "--sync", juce::String (screen.x), juce::String (screen.y),
                                  "sleep", rest, "mousedown", b };
    if (hold != nullptr)
        arguments.addArray ({ "sleep", hold });
    arguments.addArray ({ "mouseup", b });
    return xdotool (arguments);
}

// Keys typed into whatever window has the display's keyboard focus, in order.
bool keys (const juce::StringArray& names)
{
    juce::StringArray arguments { "key", "--delay", "30" };
    arguments.addArray (names);
    return xdotool (arguments);
}

// Where the keyboard is, for a failure's message: the X window with the
// display's focus, the editor's window, and the component JUCE has focused.
juce::String focusState (juce::Component& editor)
{
    juce::ChildProcess tool;
    juce::String xFocus = "?";
    if (tool.start (juce::StringArray { "timeout", "5", "xdotool", "getwindowfocus" }))
        xFocus = tool.readAllProcessOutput().trim();
    auto* peer = editor.getPeer();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return "X focus " + xFocus + ", editor window "
           + (peer != nullptr ? juce::String (static_cast<juce::uint64> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle())))
                              : juce::String ("none"))
           + (peer != nullptr && peer->isFocused() ? " (focused)" : " (not focused)") + ", JUCE's focus: "
           + (focused == nullptr ? juce::String ("none")
                                 : focused->getName().quoted() + " " + typeid (*focused).name()
                                       + (editor.isParentOf (focused) || focused == &editor ? " in the editor" : " elsewhere"));
}

// A point of `area` (in c's coordinates) whose topmost component is c itself,
// the one nearest the area's centre.
std::optional<Point> bareSpotOf (juce::Component& c, Rect area)
{
    std::optional<Point> best;
    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight(); x += 2)
            if (c.getComponentAt (Point (x, y)) == &c
                && (! best || Point (x, y).getDistanceFrom (area.getCentre()) < best->getDistanceFrom (area.getCentre())))
                best = Point (x, y);
    return best;
}

//==============================================================================
// What the host hears, per host parameter index: "b" gesture begin, "v" value,
// "e" gesture end.
struct HostLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { add ('v', index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add ('b', index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add ('e', index); }

    std::string of (int hostIndex) const
    {
        std::string s;
        for (auto& e : events)
            if (e.second == hostIndex)
                s += e.first;
        return s;
    }

    void add (char kind, int index) { events.emplace_back (kind, index); }
    std::vector<std::pair<char, int>> events;
};

// The undo history's clock, moved on by the test between user actions: the
// writes of one action share a step, two actions never do.
uint32_t undoNow = 1000000;
uint32_t testUndoClock() { return undoNow; }

using test_menus::openMenuWindow;

juce::Component* menuItemTitled (juce::Component& menu, const juce::String& title)
{
    for (auto* child : menu.getChildren())
        if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == title)
            return child;
    return nullptr;
}

// The help tips on the desktop.
int tipsOnDesktop()
{
    int n = 0;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        n += dynamic_cast<KV_HelpTip*> (desktop.getComponent (i)) != nullptr ? 1 : 0;
    return n;
}

// Rows and slots of the shortcut editor.
constexpr int depthRow = 2, down = 0, up = 1;

// The product editor of a real processor, in a window on the test display.
class EditorInput : public ProductTest
{
protected:
    void SetUp() override
    {
        ProductTest::SetUp();
        QuendalEditor::setVersionCheckAddressForTesting ({});
        UndoClock::setSource (&testUndoClock);
        processor = std::make_unique<SorvaneProcessor>();
        processor->addListener (&host);
    }

    void TearDown() override
    {
        editor.reset();
        test_pump::pumpMessages();
        processor->removeListener (&host);
        processor.reset();
        UndoClock::setSource (nullptr);
        ProductTest::TearDown();
    }

    // Opens the editor at a fixed place; its ticks run only when the test calls
    // them (past the framework's black curtain of the first ticks). The panel's
    // own 60 Hz tick runs with the message loop, as in a host.
    SorvaneEditor& open()
    {
        editor = std::make_unique<SorvaneEditor> (processor.get());
        auto& e = *editor;
        e.timerThread.stopThread (5000);
        test_pump::pumpMessages();
        for (int i = 0; i < QuendalEditor::curtainGoneTick; ++i)
            e.timerCallback();
        e.setTopLeftPosition (editorPosition);
        e.addToDesktop (0);
        e.setVisible (true);
        settle();
        return e;
    }

    // One poll of the editor, the messages it posts, and the end of the master
    // knob couplings' 100 ms hold (their timers, called).
    void settle()
    {
        auto& panel = editor->mainPanel;
        editor->timerCallback();
        test_pump::pumpMessages();
        editor->timerCallback();
        test_pump::pumpMessages();
        panel.depthEditor.timerCallback();
        panel.timingEditor.timerCallback();
        panel.guardEditor.timerCallback();
        undoNow += 10000;
    }

    // A click on a bare spot of the toolbar: the editor's window takes the
    // display's keyboard focus and the editor hands it to the panel.
    ::testing::AssertionResult focusByClick()
    {
        auto& e = *editor;
        const auto spot = bareSpotOf (e, { 0, 2, e.getWidth(), e.toolbarHeight - 4 });
        if (! spot)
            return ::testing::AssertionFailure() << "no bare toolbar spot";
        if (! clickAt (e.localPointToGlobal (*spot)))
            return ::testing::AssertionFailure() << "xdotool failed";
        if (! pumpUntilNudging ([&] { return e.mainPanel.hasKeyboardFocus (false) && e.getPeer()->isFocused(); }))
            return ::testing::AssertionFailure() << "the panel has no keyboard focus (" << focusState (e) << ")";
        // The panel's tick sees the pointer over the editor.
        e.mainPanel.focusTrackingTick();
        return ::testing::AssertionSuccess();
    }

    // The window manager's part when a dialog closes: the editor's window gets
    // the display's keyboard focus back, and the editor hands it to the panel.
    // The pointer then comes back over the editor.
    ::testing::AssertionResult focusByWindowManager()
    {
        auto& e = *editor;
        const auto handle = reinterpret_cast<juce::pointer_sized_uint> (e.getPeer()->getNativeHandle());
        if (! xdotool ({ "windowfocus", "--sync", juce::String (static_cast<juce::uint64> (handle)) }))
            return ::testing::AssertionFailure() << "xdotool failed";
        if (! pumpUntilNudging ([&] { return e.mainPanel.hasKeyboardFocus (false) && e.getPeer()->isFocused(); }))
            return ::testing::AssertionFailure() << "the panel did not get the keyboard focus (" << focusState (e) << ")";
        const auto spot = bareSpotOf (e, { 0, 2, e.getWidth(), e.toolbarHeight - 4 });
        if (! spot || ! moveTo (e.localPointToGlobal (*spot)))
            return ::testing::AssertionFailure() << "the pointer did not come back";
        e.mainPanel.focusTrackingTick();
        return ::testing::AssertionSuccess();
    }

    // Types keys and handles messages until `done` holds.
    static ::testing::AssertionResult type (const juce::StringArray& names, const std::function<bool()>& done)
    {
        if (! keys (names))
            return ::testing::AssertionFailure() << "xdotool failed";
        if (! pumpUntilNudging (done))
            return ::testing::AssertionFailure() << "the keys " << names.joinIntoString (" ") << " had no effect";
        return ::testing::AssertionSuccess();
    }

    static ::testing::AssertionResult click (Point screen, const std::function<bool()>& done, int button = 1,
                                             const char* rest = "0.05", const char* hold = nullptr)
    {
        if (! clickAt (screen, button, rest, hold))
            return ::testing::AssertionFailure() << "xdotool failed";
        if (! pumpUntilNudging (done))
            return ::testing::AssertionFailure() << "the click at " << screen.toString() << " had no effect";
        return ::testing::AssertionSuccess();
    }

    // A click into the editor. With help on, the pointer rests there for a
    // check first, which moves the tip away from under it: the tip window
    // takes no clicks, and on this display (JUCE 7's X11 windows) a click on
    // it reaches no one.
    ::testing::AssertionResult clickInEditor (Point screen, const std::function<bool()>& done, int button = 1)
    {
        if (auto* help = editor->kvHelpOverlay.get())
        {
            if (! moveTo (screen))
                return ::testing::AssertionFailure() << "xdotool failed";
            help->timerCallback();
            if (help->tip.isVisible() && help->tip.getBounds().contains (screen))
                return ::testing::AssertionFailure() << "a tip lies under the pointer";
        }
        return click (screen, done, button);
    }

    // Opens the shortcut dialog as a user does: a right click on a bare spot of
    // the panel, then "Shortcuts..." in the menu.
    ::testing::AssertionResult openShortcutsDialog()
    {
        auto& e = *editor;
        auto& panel = e.mainPanel;
        const auto spot = bareSpotOf (panel, panel.getLocalBounds().reduced (4));
        if (! spot)
            return ::testing::AssertionFailure() << "no bare panel spot";
        if (auto r = clickInEditor (panel.localPointToGlobal (*spot), [] { return openMenuWindow() != nullptr; }, 3); ! r)
            return r;
        auto* item = menuItemTitled (*openMenuWindow(), "Shortcuts...");
        if (item == nullptr)
            return ::testing::AssertionFailure() << "no \"Shortcuts...\" item";
        // The menu ignores a release in its first quarter second: the pointer
        // rests on the item first, as a person's would. The dialog places its
        // cells when it paints.
        auto& o = e.shortcutOverlay;
        return click (item->getScreenBounds().getCentre(),
                      [&]
                      {
                          return e.shortcutsWindow != nullptr && e.shortcutsWindow->isVisible() && openMenuWindow() == nullptr
                                 && ! o.enableBounds.isEmpty() && ! o.slotBounds.empty();
                      },
                      1, "0.5", "0.2");
    }

    Point onScreen (juce::Component& c, Rect local) { return c.localPointToGlobal (local.getCentre()); }

    // Clicks a slot of the open dialog and types a key for it.
    ::testing::AssertionResult bindInDialog (int row, int slot, const char* key, int code)
    {
        auto& o = editor->shortcutOverlay;
        const auto cell = o.slotBounds.find ({ row, slot });
        if (cell == o.slotBounds.end())
            return ::testing::AssertionFailure() << "the dialog has no slot " << row << "/" << slot;
        if (auto r = click (onScreen (o, cell->second), [&] { return o.isCapturing() && o.hasKeyboardFocus (false); }); ! r)
            return r;
        auto& codeNow = o.rows[static_cast<size_t> (row)].slots[static_cast<size_t> (slot)].keyCode;
        return type ({ key }, [&] { return codeNow == code && ! o.isCapturing(); });
    }

    ::testing::AssertionResult closeDialog()
    {
        auto& e = *editor;
        auto* close = e.shortcutsWindow->getCloseButton();
        if (close == nullptr)
            return ::testing::AssertionFailure() << "the dialog has no close button";
        return click (close->getScreenBounds().getCentre(), [&] { return ! e.shortcutsWindow->isVisible(); });
    }

    DadoParamManager& manager() { return processor->m_dado_param_manager; }
    Parameter& param (int index) { return *manager().getParameter (index); }
    double value (int index) { return param (index).getValue(); }
    void setValue (int index, double logical) { manager().setParameterFromHost (index, param (index).logicalToNormalized (static_cast<float> (logical))); }
    // A value as the host sets it, and the editor's answer to it.
    void setAndSettle (int index, double logical)
    {
        setValue (index, logical);
        settle();
    }
    int undoCount() { return manager().undoInfo.getUndoItemsCount(); }
    int hostIndexOf (int index) const
    {
        auto* p = processor->getHostParameterForIndex (index);
        return p != nullptr ? p->getParameterIndex() : -1;
    }
    juce::String stored (const juce::String& key)
    {
        juce::String v;
        return manager().getConfigValue (KV_ShortcutOverlay::configSection, key, {}, v) ? v : juce::String ("<missing>");
    }
    void enableShortcuts() { manager().setConfigValue (KV_ShortcutOverlay::configSection, "enabled", "1"); }

    // The flashing value box under a knob.
    static BetterSlider* valueBoxOf (KV_Slider& control)
    {
        for (auto& entry : control.entries)
            if (entry.type == KV_Slider::flashingValueBox)
                return entry.slider;
        return nullptr;
    }

    const Point editorPosition { 150, 420 };
    juce::ScopedJuceInitialiser_GUI juceInit;
    HostLog host;
    std::unique_ptr<SorvaneProcessor> processor;
    std::unique_ptr<SorvaneEditor> editor;
};
} // namespace

//==============================================================================
// Step and toggle keys

TEST_F (EditorInput, StepKeysAreUserChangesAndToggleKeysAreSilent)
{
    REQUIRE_XDOTOOL();
    // The pointer starts off the place where the editor opens: a test before
    // this one on the shared display may have left it where the Depth knob
    // comes, whose value box then stays up a while after the pointer leaves.
    ASSERT_TRUE (moveTo (editorPosition - Point (20, 20)));
    enableShortcuts();
    auto& e = open();
    setAndSettle (KVP.depth, 5.0);
    setAndSettle (KVP.bands, 12.0);
    ASSERT_TRUE (focusByClick());
    auto& panel = e.mainPanel;
    auto* depthBox = valueBoxOf (panel.depthSlider);
    ASSERT_NE (depthBox, nullptr);
    ASSERT_EQ (depthBox->getAlpha(), 0.0f) << "the pointer is not over the knob";

    // The focus frame says that keys act: the panel has the keys and the
    // pointer is over the editor. It goes when the pointer leaves.
    EXPECT_TRUE (panel.focusShown);
    const auto framed = panel.createComponentSnapshot (panel.getLocalBounds());
    const auto back = Point (juce::Desktop::getMousePosition());
    ASSERT_TRUE (moveTo (e.getScreenBounds().getTopRight() + Point (40, 100)));
    panel.focusTrackingTick();
    EXPECT_FALSE (panel.focusShown);
    EXPECT_FALSE (panel.keyHandler.mouseInside);
    const auto bare = panel.createComponentSnapshot (panel.getLocalBounds());
    const auto frameColour = COLORS.get (ACTIVE)->withAlpha (0.6f);
    const int w = framed.getWidth(), h = framed.getHeight();
    for (auto p : { Point (0, h / 2), Point (1, h / 3), Point (w / 2, h - 1), Point (w - 2, h / 2) })
    {
        const auto expected = bare.getPixelAt (p.x, p.y).overlaidWith (frameColour);
        const auto seen = framed.getPixelAt (p.x, p.y);
        EXPECT_NEAR (seen.getRed(), expected.getRed(), 3) << p.toString();
        EXPECT_NEAR (seen.getGreen(), expected.getGreen(), 3) << p.toString();
        EXPECT_NEAR (seen.getBlue(), expected.getBlue(), 3) << p.toString();
    }
    EXPECT_EQ (framed.getPixelAt (w / 2, 3), bare.getPixelAt (w / 2, 3)) << "a frame, not a fill";
    ASSERT_TRUE (moveTo (back));
    panel.focusTrackingTick();
    ASSERT_TRUE (panel.focusShown);

    // Each step: the processor's user entry (a short gesture of its own), one
    // undo step once the editor has polled (Depth's comes from the curve
    // points that follow the knob), the value box of the control flashes.
    struct Step
    {
        const char* key;
        int index;
        double expected;
        KV_Slider& control;
    };
    const Step steps[] = {
        { "w", KVP.depth, 6.0, panel.depthSlider },
        { "q", KVP.depth, 5.0, panel.depthSlider },
        { "shift+w", KVP.depth, 6.0, panel.depthSlider },
        { "g", KVP.bands, 18.0, panel.bandsSlider },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.key);
        host.events.clear();
        const int undoBefore = undoCount();
        const int flashes = step.control.flashCounter;
        const double before = value (step.index);
        ASSERT_TRUE (type ({ step.key }, [&] { return value (step.index) != before; }));
        EXPECT_NEAR (value (step.index), step.expected, 1e-6);
        EXPECT_EQ (host.of (hostIndexOf (step.index)), "bve");
        EXPECT_EQ (step.control.flashCounter, flashes + 1);
        settle();
        EXPECT_EQ (undoCount(), undoBefore + 1);
    }
    EXPECT_EQ (depthBox->getAlpha(), 1.0f) << "the Depth value box shows";

    // D toggles Delta as the host would: no undo step, nothing told to the
    // host; the toolbar button follows at the next poll. Released and pressed
    // again, it toggles back.
    const int deltaHost = hostIndexOf (KVP.delta);
    host.events.clear();
    const int undoBefore = undoCount();
    ASSERT_TRUE (type ({ "d" }, [&] { return value (KVP.delta) == 1.0; }));
    settle();
    EXPECT_EQ (e.deltaButton.getValue(), 1);
    ASSERT_TRUE (type ({ "d" }, [&] { return value (KVP.delta) == 0.0; }));
    settle();
    EXPECT_EQ (e.deltaButton.getValue(), 0);
    EXPECT_EQ (host.of (deltaHost), "");
    EXPECT_EQ (undoCount(), undoBefore);

    // Ctrl+W steps nothing. Keys arrive in order, so once the Q after it has
    // stepped down, the Ctrl+W has been handled.
    host.events.clear();
    const double depth = value (KVP.depth);
    ASSERT_TRUE (type ({ "ctrl+w", "q" }, [&] { return value (KVP.depth) != depth; }));
    EXPECT_NEAR (value (KVP.depth), depth - 1.0, 1e-6);
    EXPECT_EQ (host.of (hostIndexOf (KVP.depth)), "bve");
}

TEST_F (EditorInput, LettersTypedIntoAValueBoxStayThere)
{
    REQUIRE_XDOTOOL();
    enableShortcuts();
    auto& e = open();
    setAndSettle (KVP.depth, 5.0);
    ASSERT_TRUE (focusByClick());

    // The Depth value box's text field, open as after a click on the box.
    auto* box = valueBoxOf (e.mainPanel.depthSlider);
    ASSERT_NE (box, nullptr);
    const auto isTextField = [] { return dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr; };
    box->showTextBox();
    ASSERT_TRUE (pumpUntilNudging (isTextField));
    auto* field = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
    ASSERT_TRUE (box->isParentOf (field));

    host.events.clear();
    ASSERT_TRUE (type ({ "w", "q" }, [&] { return field->getText().endsWith ("wq"); })) << field->getText();
    EXPECT_EQ (value (KVP.depth), 5.0);
    EXPECT_TRUE (host.events.empty());

    // Escape closes the field and leaves the keyboard focus with no one; a
    // click on the panel gives the panel the keys again.
    ASSERT_TRUE (type ({ "Escape" }, [&] { return ! isTextField(); }));
    auto& panel = e.mainPanel;
    const auto spot = bareSpotOf (panel, panel.getLocalBounds().reduced (4));
    ASSERT_TRUE (spot);
    ASSERT_TRUE (click (panel.localPointToGlobal (*spot), [&] { return panel.hasKeyboardFocus (false); }));
    panel.focusTrackingTick();
    ASSERT_TRUE (type ({ "w" }, [&] { return value (KVP.depth) != 5.0; }));
    EXPECT_EQ (value (KVP.depth), 6.0);
}

//==============================================================================
// Rebinding through the shortcut dialog

TEST_F (EditorInput, AKeyBoundInTheDialogStepsAndSurvivesReopening)
{
    REQUIRE_XDOTOOL();
    auto& e = open();
    setAndSettle (KVP.depth, 5.0);

    // Shortcuts start switched off: a click leaves the panel without the keys
    // and W passes on (it is seen to be handled by the time the menu of the
    // later click opens).
    const auto spot = bareSpotOf (e, { 0, 2, e.getWidth(), e.toolbarHeight - 4 });
    ASSERT_TRUE (spot.has_value());
    ASSERT_TRUE (clickAt (e.localPointToGlobal (*spot)));
    test_pump::pumpMessages();
    EXPECT_FALSE (e.mainPanel.hasKeyboardFocus (false));
    ASSERT_TRUE (keys ({ "w" }));
    ASSERT_TRUE (openShortcutsDialog());
    EXPECT_EQ (value (KVP.depth), 5.0);
    EXPECT_TRUE (e.mainPanel.dialogOpen);

    // "Enable", then W's place taken by K.
    auto& o = e.shortcutOverlay;
    ASSERT_TRUE (click (onScreen (o, o.enableBounds), [&] { return o.enabled; }));
    ASSERT_TRUE (bindInDialog (depthRow, up, "k", 'K'));
    ASSERT_TRUE (closeDialog());
    EXPECT_FALSE (e.mainPanel.dialogOpen);
    EXPECT_EQ (stored ("depth_up"), "75");
    EXPECT_EQ (stored ("enabled"), "1");

    // Back in the editor K steps up and W (consumed as an unbound letter) does
    // nothing: after "w k" Depth is one step up.
    ASSERT_TRUE (focusByWindowManager());
    ASSERT_TRUE (type ({ "w", "k" }, [&] { return value (KVP.depth) != 5.0; }));
    EXPECT_EQ (value (KVP.depth), 6.0);

    // A new editor reads the binding back (the curve follows the knob at the
    // editor's next tick, before it closes).
    settle();
    editor.reset();
    test_pump::pumpMessages();
    auto& again = open();
    ASSERT_EQ (value (KVP.depth), 6.0);
    EXPECT_EQ (again.shortcutOverlay.rows[depthRow].slots[up].keyCode, 'K');
    ASSERT_TRUE (focusByClick());
    ASSERT_TRUE (type ({ "k" }, [&] { return value (KVP.depth) != 6.0; }));
    EXPECT_EQ (value (KVP.depth), 7.0);
    ASSERT_TRUE (type ({ "w", "q" }, [&] { return value (KVP.depth) != 7.0; }));
    EXPECT_EQ (value (KVP.depth), 6.0);
}

// Another window of the process takes the keys the way JUCE gives them (a
// dialog does): JUCE moves its focus there at once, before the editor's window
// hears that it lost the display's focus, so it remembers no component of the
// editor. When the window manager gives the editor's window the focus back,
// the keys go to the panel, not to the first control in the editor.
TEST_F (EditorInput, TheKeysComeBackToThePanelWhenTheWindowGetsTheFocusAgain)
{
    REQUIRE_XDOTOOL();
    enableShortcuts();
    auto& e = open();
    ASSERT_TRUE (focusByClick());

    juce::Component other;
    other.setWantsKeyboardFocus (true);
    other.setBounds (editorPosition.x, editorPosition.y + e.getHeight() + 40, 200, 100);
    other.addToDesktop (0);
    other.setVisible (true);
    ASSERT_TRUE (moveTo (other.getScreenBounds().getCentre()));
    ASSERT_TRUE (pumpUntilNudging ([&] { other.grabKeyboardFocus(); return other.hasKeyboardFocus (false); }));
    ASSERT_TRUE (pumpUntilNudging ([&] { return ! e.getPeer()->isFocused(); }));
    // The editor's window hears of its loss. The server made its focus events
    // before it answered the look at the focus above, whose reply read them
    // into JUCE's queue, where JUCE leaves them until more data arrives: they
    // are handled now, as the editor's tick would.
    NativeWindow::handleEventsReadAhead();
    test_pump::pumpMessages();
    other.setVisible (false);

    ASSERT_TRUE (focusByWindowManager());
    const double depth = value (KVP.depth);
    ASSERT_TRUE (type ({ "w" }, [&] { return value (KVP.depth) != depth; }));
}

//==============================================================================
// Hover help

TEST_F (EditorInput, HelpShowsTipsWithTheCurrentKeysUntilSwitchedOff)
{
    REQUIRE_XDOTOOL();
    enableShortcuts();
    auto& e = open();
    ASSERT_TRUE (focusByClick());
    const int tipsBefore = tipsOnDesktop();

    ASSERT_TRUE (click (onScreen (e, e.helpButton.getBounds()), [&] { return e.kvHelpOverlay != nullptr; }));
    EXPECT_EQ (e.helpButton.getValue(), 1);
    EXPECT_EQ (tipsOnDesktop(), tipsBefore + 1);
    auto* help = e.kvHelpOverlay.get();

    // The click on the button left the keys with the panel.
    const double depth = value (KVP.depth);
    ASSERT_TRUE (type ({ "w" }, [&] { return value (KVP.depth) != depth; }));
    settle();

    // The Depth knob's tip, at the first check after the pointer came to rest.
    const KV_HelpOverlay::SliderEntry* depthEntry = nullptr;
    for (auto& s : help->sliders)
        if (s.slider == &e.mainPanel.depthSlider)
            depthEntry = &s;
    ASSERT_NE (depthEntry, nullptr);
    const auto knob = depthEntry->bounds;
    ASSERT_TRUE (moveTo (e.localPointToGlobal (knob.getCentre())));
    help->timerCallback();
    auto& tip = help->tip;
    ASSERT_TRUE (tip.isVisible());
    EXPECT_EQ (tip.title, "Depth");
    EXPECT_EQ (tip.text, e.mainPanel.depthSlider.helpText + "\n\nShortcut: **Q** / **W** to adjust");
    EXPECT_EQ (tip.targetArea, knob + e.getScreenPosition());
    EXPECT_EQ (tip.side, depthEntry->side);
    EXPECT_FALSE (tip.getBounds().reduced (12).intersects (tip.targetArea)) << "beside the knob";
    const auto withQ = tip.createComponentSnapshot (tip.getLocalBounds());

    // Q's slot rebound in the dialog (the tip goes while the dialog has the
    // keyboard); back over the knob, the tip names the new key.
    ASSERT_TRUE (openShortcutsDialog());
    help->timerCallback();
    EXPECT_FALSE (tip.isVisible()) << "the editor's window lost the focus";
    ASSERT_TRUE (bindInDialog (depthRow, down, "j", 'J'));
    ASSERT_TRUE (closeDialog());
    ASSERT_TRUE (focusByWindowManager());
    ASSERT_TRUE (moveTo (e.localPointToGlobal (knob.getCentre())));
    help->timerCallback();
    ASSERT_TRUE (tip.isVisible());
    EXPECT_EQ (tip.text, e.mainPanel.depthSlider.helpText + "\n\nShortcut: **J** / **W** to adjust");

    // Drawn: the two tips differ only within the shortcut line.
    const auto withJ = tip.createComponentSnapshot (tip.getLocalBounds());
    ASSERT_EQ (withJ.getBounds(), withQ.getBounds());
    Rect changed;
    for (int y = 0; y < withJ.getHeight(); ++y)
        for (int x = 0; x < withJ.getWidth(); ++x)
            if (withJ.getPixelAt (x, y) != withQ.getPixelAt (x, y))
                changed = changed.isEmpty() ? Rect (x, y, 1, 1) : changed.getUnion (Rect (x, y, 1, 1));
    ASSERT_FALSE (changed.isEmpty()) << "the new key is drawn";
    // At scale 1 the body starts below the margin, the padding, the title and
    // a gap (12 + 8 + 18 + 4) and is as wide as the bubble less its padding;
    // the shortcut line follows the help text after half a line of space.
    ASSERT_EQ (tip.scale, 1.0f);
    const float bodyTop = 42.0f, bodyWidth = static_cast<float> (tip.getWidth() - 24 - 16);
    const auto lineTop = bodyTop + tip.layoutBody (nullptr, e.mainPanel.depthSlider.helpText, 0, 0, bodyWidth, false) + 9.0f;
    const auto bodyEnd = bodyTop + tip.layoutBody (nullptr, tip.text, 0, 0, bodyWidth, false);
    EXPECT_GE (changed.getY(), static_cast<int> (lineTop));
    EXPECT_LE (changed.getBottom(), static_cast<int> (std::ceil (bodyEnd)));

    // The spectrum display: its tip above the plot, without a shortcut line.
    int spectrumId = -1;
    Rect plot;
    for (size_t i = 0; i < help->areas.size(); ++i)
        if (help->areas[i].title == "Spectrum Display")
        {
            spectrumId = KV_HelpOverlay::areaIdBase + static_cast<int> (i);
            plot = help->areas[i].bounds;
        }
    ASSERT_GE (spectrumId, 0);
    std::optional<Point> inPlot;
    for (int y = plot.getY(); y < plot.getBottom() && ! inPlot; y += 4)
        for (int x = plot.getX(); x < plot.getRight() && ! inPlot; x += 4)
            if (help->findTarget ({ x, y }).id == spectrumId)
                inPlot = Point (x, y);
    ASSERT_TRUE (inPlot) << "somewhere in the plot is no control";
    ASSERT_TRUE (moveTo (e.localPointToGlobal (*inPlot)));
    help->timerCallback();
    ASSERT_TRUE (tip.isVisible());
    EXPECT_EQ (help->hoveredId, spectrumId);
    EXPECT_EQ (tip.title, "Spectrum Display");
    EXPECT_FALSE (tip.text.contains ("Shortcut:"));
    const auto plotOnScreen = plot + e.getScreenPosition();
    EXPECT_EQ (tip.targetArea, plotOnScreen);
    EXPECT_EQ (tip.getBounds().reduced (12).getBottom(), plotOnScreen.getY() - 12);
    EXPECT_NEAR (tip.getBounds().getCentreX(), plotOnScreen.getCentreX(), 1);

    // Help off: the overlay and its tip window go.
    ASSERT_TRUE (clickInEditor (onScreen (e, e.helpButton.getBounds()), [&] { return e.kvHelpOverlay == nullptr; }));
    EXPECT_EQ (e.helpButton.getValue(), 0);
    EXPECT_EQ (tipsOnDesktop(), tipsBefore);

    // On again, a tip showing, and the editor closes.
    ASSERT_TRUE (click (onScreen (e, e.helpButton.getBounds()), [&] { return e.kvHelpOverlay != nullptr; }));
    ASSERT_TRUE (moveTo (e.localPointToGlobal (knob.getCentre())));
    e.kvHelpOverlay->timerCallback();
    juce::Component::SafePointer<KV_HelpTip> shown (&e.kvHelpOverlay->tip);
    ASSERT_TRUE (shown->isVisible());
    editor.reset();
    test_pump::pumpMessages();
    EXPECT_EQ (shown.getComponent(), nullptr);
    EXPECT_EQ (tipsOnDesktop(), tipsBefore);
}

//==============================================================================
// A drag in a window the host hides

// A host that closes a plug-in's window by hiding it (Ardour 7.3, Carla) takes
// the button's release away with it: the X server ends the pointer's grab as
// the window goes, and the release reaches another window. The editor's tick
// ends the drag, whatever the pointer was dragging, and shown again the editor
// moves nothing as the pointer passes over it with no button down.
TEST_F (EditorInput, ADragUnderWayAsTheHostHidesTheWindowEndsWithIt)
{
    REQUIRE_XDOTOOL();
    struct Case
    {
        const char* what;
        bool onHandle;
    };
    for (const auto& c : { Case { "a curve handle's drag", true }, Case { "a rubber band on the curve's plot", false } })
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (moveTo (editorPosition - Point (20, 20)));
        auto& e = open();
        manager().selectPresetFromUI (3); // Triple S: handles on the Depth curve
        settle();
        auto& curve = e.mainPanel.depthEditor;
        KV_DragableComponent* handle = nullptr;
        for (int i = 0; i < KVPStruct::numDepthPoints && handle == nullptr; ++i)
            if (auto* h = curve.handle (i); h != nullptr && h->active && h->isShowing())
                handle = h;
        ASSERT_NE (handle, nullptr);
        const auto start = c.onHandle ? handle->getScreenBounds().getCentre()
                                      : curve.localPointToGlobal (*bareSpotOf (curve, curve.getLocalBounds().reduced (40)));
        const auto handlePlace = handle->getBounds();
        const auto window = juce::String (static_cast<juce::uint64> (reinterpret_cast<juce::pointer_sized_uint> (e.getPeer()->getNativeHandle())));

        ASSERT_TRUE (xdotool ({ "mousemove", "--sync", juce::String (start.x), juce::String (start.y), "mousedown", "1", "mousemove", "--sync",
                                juce::String (start.x + 30), juce::String (start.y + 20) }));
        EXPECT_TRUE (pumpUntilNudging ([&] { return curve.isHandlePressedOrSelecting(); })) << "the drag is under way";
        ASSERT_TRUE (xdotool ({ "windowunmap", "--sync", window, "mouseup", "1" }));
        test_pump::pumpMessages();
        e.timerCallback();
        test_pump::pumpMessages();
        EXPECT_FALSE (curve.isHandlePressedOrSelecting()) << "the hidden editor's tick ends the drag";
        EXPECT_FALSE (juce::Desktop::getInstance().getMainMouseSource().isDragging());

        std::vector<double> held;
        for (int i = 0; i < KVP.numParameters; ++i)
            held.push_back (value (i));
        const auto place = handle->getBounds();
        ASSERT_TRUE (xdotool ({ "windowmap", "--sync", window }));
        for (const auto to : { start + Point (60, 40), start + Point (90, 10), start })
        {
            ASSERT_TRUE (moveTo (to));
            pumpUntilNudging ([] { return false; }, 300);
        }
        EXPECT_FALSE (curve.isHandlePressedOrSelecting()) << "shown again, the pointer drags nothing";
        EXPECT_EQ (handle->getBounds(), place);
        for (int i = 0; i < KVP.numParameters; ++i)
            EXPECT_EQ (value (i), held[static_cast<size_t> (i)]) << "parameter " << i;
        if (! c.onHandle)
        {
            EXPECT_EQ (place, handlePlace) << "a rubber band moves no handle";
        }
        editor.reset();
        test_pump::pumpMessages();
    }
}
