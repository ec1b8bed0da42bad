// The keyboard of a host whose own window (plain Xlib, no JUCE) holds the
// editor, under a reparenting window manager (openbox, on an X server of this
// process's own): keys the editor does not use reach the host's own window,
// not the manager's frame; the editor's menus and text fields take the keys
// while they are open and give them back when they close.
#include "support/MenuWindows.h"
#include "DesktopInput.h"
#include "EditorHost.h"
#include "HostKeyboard.h"

#include "../processor/ProductTestHome.h"
#include "../processor/SorvaneTestSupport.h"
#include "support/WindowManager.h"

#include "shell/PluginEditor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

// Before anything of this process connects to a display.
static auto* const windowManager = TestWindowManager::inThisProcess();

namespace
{
using Point = juce::Point<int>;

std::string hex (unsigned long id) { return "0x" + juce::String::toHexString (static_cast<juce::int64> (id)).toStdString(); }

using test_menus::openMenuWindow;

// A point of `area` (in c's coordinates) whose topmost component is c itself.
std::optional<Point> bareSpotOf (juce::Component& c, juce::Rectangle<int> area)
{
    for (int y = area.getCentreY(); y < area.getBottom(); y += 3)
        for (int x = area.getCentreX(); x < area.getRight(); x += 3)
            if (c.getComponentAt (Point (x, y)) == &c)
                return Point (x, y);
    return std::nullopt;
}

class HostWindowKeys : public ProductTest
{
protected:
    static void SetUpTestSuite() { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { initialiser.reset(); }

    void SetUp() override
    {
        ProductTest::SetUp();
        SORVANE_REQUIRE_WINDOW_MANAGER();
        QuendalEditor::setVersionCheckAddressForTesting ({});
    }

    void TearDown() override
    {
        editor.reset();
        desktop::pumpUntil ([] { return openMenuWindow() == nullptr; }, 5000);
        keyboard.reset();
        host.reset();
        processor.reset();
        test_pump::pumpMessages();
        ProductTest::TearDown();
    }

    // The product editor inside the host's window, which the window manager
    // has framed and given the keyboard; past the editor's start-up curtain.
    ::testing::AssertionResult open (bool shortcuts)
    {
        writeConfig (juce::String ("<Quendal><theme selected=\"Classic\"/>")
                     + (shortcuts ? "<shortcuts enabled=\"1\"/>" : "") + "</Quendal>");
        processor = std::make_unique<SorvaneProcessor>();
        sorvane_test::setBuses (*processor, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled());
        processor->prepareToPlay (44100.0, 512);
        editor.reset (e2e::createProductEditor (*processor));
        if (editor == nullptr)
            return ::testing::AssertionFailure() << "no product editor";

        host = std::make_unique<TestHostWindow> (60, 60, editor->getWidth(), editor->getHeight());
        keyboard = std::make_unique<HostKeyboard> (host->handle());
        if (host->handle() == 0 || ! keyboard->isOpen())
            return ::testing::AssertionFailure() << "no host window";
        if (! desktop::pumpUntil ([&] { return keyboard->isManaged() && keyboard->frame() != host->handle(); }, 10000))
            return ::testing::AssertionFailure() << "the window manager does not frame the host's window";
        if (! giveHostTheKeyboard())
            return ::testing::AssertionFailure() << "the host's window does not get the keyboard";

        // As a VST3 wrapper attaches the view to the host's window.
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0, host->nativeHandle());
        editor->setVisible (true);
        if (! desktop::pumpUntil ([&] { return editor->isShowing() && editor->tickCount > QuendalEditor::curtainGoneTick; }))
            return ::testing::AssertionFailure() << "the editor does not come up";
        return ::testing::AssertionSuccess();
    }

    bool giveHostTheKeyboard()
    {
        keyboard->focusHost();
        return desktop::pumpUntil ([&] { return keyboard->focusedWindow() == host->handle(); }, 10000);
    }

    unsigned long editorWindow() const
    {
        auto* peer = editor->getPeer();
        return peer != nullptr ? static_cast<unsigned long> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle())) : 0;
    }

    // Where a point of the editor is on the screen (the server's word: JUCE
    // does not follow an embedded window's position).
    Point onScreen (juce::Component& c, Point local)
    {
        return NativeWindow::screenPositionOf (*editor) + editor->getLocalPoint (&c, local);
    }

    Point onPanel()
    {
        auto& panel = editor->mainPanel;
        const auto spot = bareSpotOf (panel, panel.getLocalBounds().reduced (8));
        return onScreen (panel, spot.value_or (panel.getLocalBounds().getCentre()));
    }

    // Somewhere neither the editor nor a menu covers: the keys go to the
    // window with the keyboard focus, not to one under the pointer.
    bool pointerAway() { return desktop::moveTo ({ 1500, 1100 }); }

    // The host hears a key with exactly the modifiers named ("ctrl+s",
    // "space"), a real one or one sent to its own window.
    ::testing::AssertionResult hostHears (const std::string& chord, bool sentByThePlugin)
    {
        const auto matches = [&]
        {
            keyboard->poll();
            for (const auto& k : keyboard->keys())
                if (k.chord() == chord && k.sent == sentByThePlugin && k.window == host->handle())
                    return true;
            return false;
        };
        if (desktop::pumpUntil (matches, 10000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the host's window (" << hex (host->handle()) << ", frame "
                                             << hex (keyboard->frame()) << ") heard " << keyboard->describeKeys() << "; focus "
                                             << hex (keyboard->focusedWindow()) << ", editor " << hex (editorWindow());
    }

    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
    std::unique_ptr<SorvaneProcessor> processor;
    std::unique_ptr<TestHostWindow> host;
    std::unique_ptr<HostKeyboard> keyboard;
    std::unique_ptr<SorvaneEditor> editor;
};
} // namespace

// Shortcuts on: a key the editor does not use goes on to the host's own
// window (the one with WM_STATE), not to the manager's frame around it:
// while the host has the keyboard and the pointer rests on the editor, and
// after a click in the editor took the keyboard.
TEST_F (HostWindowKeys, WithShortcutsOnAnUnusedKeyReachesTheHostsOwnWindowAlsoAfterAClick)
{
    E2E_REQUIRE_TOOL ("xdotool");
    ASSERT_TRUE (open (true));
    ASSERT_NE (keyboard->frame(), host->handle()) << "the host's window sits in a frame";

    const auto spot = onPanel();
    ASSERT_TRUE (desktop::moveTo (spot));
    ASSERT_TRUE (desktop::key ("space"));
    EXPECT_TRUE (hostHears ("space", true)) << "before a click";

    keyboard->clearKeys();
    ASSERT_TRUE (desktop::click (spot, 1, true));
    ASSERT_TRUE (desktop::pumpUntil ([&] { return keyboard->focusedWindow() == editorWindow(); }, 10000))
        << "with the shortcuts on a click gives the editor the keyboard";
    ASSERT_TRUE (desktop::key ("space"));
    ASSERT_TRUE (desktop::key ("ctrl+s"));
    EXPECT_TRUE (hostHears ("space", true)) << "after a click";
    EXPECT_TRUE (hostHears ("ctrl+s", true)) << "after a click";
}

// Shortcuts off (the default): an open menu of the editor takes the keys,
// arrows move through it, Return chooses, Escape closes it, and the keys go
// back to the host's window once it is closed.
TEST_F (HostWindowKeys, WithShortcutsOffAnOpenMenuTakesTheKeysAndGivesThemBack)
{
    E2E_REQUIRE_TOOL ("xdotool");
    ASSERT_TRUE (open (false));
    auto& e = *editor;
    const auto theme = [&]
    {
        const auto config = readConfig();
        const auto* t = config != nullptr ? config->getChildByName ("theme") : nullptr;
        return t != nullptr ? t->getStringAttribute ("selected") : juce::String();
    };
    const int presetBefore = e.presetBox.getSelectedId();

    struct Case
    {
        const char* menu;
        std::function<bool()> openIt;
        juce::String keys;
        std::function<bool()> chosen; // what the keys chose, or null for a dismissal
    };
    const auto clickOn = [&] (juce::Component& c, int button)
    { return desktop::click (onScreen (c, c.getLocalBounds().getCentre()), button, true); };
    const Case cases[] = {
        // The first Down reaches the first theme, the second the next one.
        { "theme", [&] { return clickOn (e.themeButton, 1); }, "Down Down Return",
          [&] { return theme() == SorvaneThemes::names[1]; } },
        { "theme", [&] { return clickOn (e.themeButton, 1); }, "Escape", nullptr },
        // The list opens on the current preset.
        { "preset list", [&] { return clickOn (e.presetBox, 1); }, "Down Return",
          [&] { return e.presetBox.getSelectedId() != presetBefore; } },
        { "preset menu", [&] { return clickOn (e.presetBox, 3); }, "Escape", nullptr },
        { "context", [&] { return desktop::click (onPanel(), 3, true); }, "Escape", nullptr },
        // "Shortcuts...", then the scale header's items: 100 %, 125 % (last:
        // the editor grows past the host's window).
        { "context", [&] { return desktop::click (onPanel(), 3, true); }, "Down Down Down Return",
          [&] { return e.scale == 1.25f; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.menu) + ": " + c.keys.toStdString());
        ASSERT_TRUE (giveHostTheKeyboard());
        ASSERT_TRUE (c.openIt());
        ASSERT_TRUE (desktop::pumpUntil ([] { return openMenuWindow() != nullptr; }, 10000)) << "the menu opens";
        ASSERT_TRUE (pointerAway());
        keyboard->poll();
        keyboard->clearKeys();

        juce::StringArray keys { "key", "--delay", "60" };
        keys.addTokens (c.keys, " ", "");
        ASSERT_TRUE (desktop::xdotool (keys));
        if (c.chosen != nullptr)
        {
            EXPECT_TRUE (desktop::pumpUntil (c.chosen, 10000)) << "the keys choose in the menu";
        }
        EXPECT_TRUE (desktop::pumpUntil ([] { return openMenuWindow() == nullptr; }, 10000)) << "the menu closes";
        keyboard->poll();
        EXPECT_TRUE (keyboard->keys().empty()) << "the menu's keys reached the host: " << keyboard->describeKeys();
        if (openMenuWindow() != nullptr)
            e.dismissOwnMenus();

        // Closed, the menu gives the keyboard back to the host's window.
        EXPECT_TRUE (desktop::pumpUntil ([&] { return keyboard->focusedWindow() == host->handle(); }, 10000))
            << "the keyboard goes back to the host";
        ASSERT_TRUE (desktop::key ("space"));
        EXPECT_TRUE (hostHears ("space", false));
    }
}

// Shortcuts off: a value box's text field being edited takes the keys (the
// digits reach the field, not the host), and once the edit ends the keyboard
// is back with the host's window, where the next key goes straight.
TEST_F (HostWindowKeys, ATextFieldTakesTheKeysWhileEditedAndGivesThemBackAfter)
{
    E2E_REQUIRE_TOOL ("xdotool");
    ASSERT_TRUE (open (false));
    auto& panel = editor->mainPanel;
    BetterSlider* box = nullptr;
    for (auto& entry : panel.depthSlider.entries)
        if (entry.type == KV_Slider::flashingValueBox)
            box = entry.slider;
    ASSERT_NE (box, nullptr);
    ASSERT_TRUE (pointerAway());

    // Opened as a click on the box opens it.
    const std::function<juce::TextEditor* (juce::Component&)> fieldIn = [&] (juce::Component& c) -> juce::TextEditor*
    {
        for (auto* child : c.getChildren())
            if (auto* f = dynamic_cast<juce::TextEditor*> (child))
                return f;
            else if (auto* inner = fieldIn (*child))
                return inner;
        return nullptr;
    };
    box->showTextBox();
    ASSERT_TRUE (desktop::pumpUntil ([&] { return fieldIn (*box) != nullptr; }, 10000));
    auto* field = fieldIn (*box);
    keyboard->poll();
    keyboard->clearKeys();

    ASSERT_TRUE (desktop::xdotool ({ "key", "--delay", "60", "7", "8" }));
    EXPECT_TRUE (desktop::pumpUntil ([&] { return fieldIn (*box) == field && field->getText().endsWith ("78"); }, 10000))
        << "the field has " << (fieldIn (*box) == field ? field->getText() : juce::String ("closed"));
    keyboard->poll();
    EXPECT_TRUE (keyboard->keys().empty()) << "the field's keys reached the host: " << keyboard->describeKeys();

    // Return ends the edit; the keyboard goes back, and the host's next key is
    // its own (not one the editor passed on).
    ASSERT_TRUE (desktop::key ("Return"));
    EXPECT_TRUE (desktop::pumpUntil ([&] { return fieldIn (*box) == nullptr; }, 10000));
    EXPECT_TRUE (desktop::pumpUntil ([&] { return keyboard->focusedWindow() == host->handle(); }, 10000))
        << "the keyboard goes back to the host; focus " << hex (keyboard->focusedWindow());
    keyboard->clearKeys();
    ASSERT_TRUE (desktop::key ("space"));
    EXPECT_TRUE (hostHears ("space", false));
}
