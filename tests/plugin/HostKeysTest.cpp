// The keyboard of a host whose window holds the plug-in's view: the built
// bundle in the test host, driven with the real X pointer and keyboard.
#include "StartUpCurtain.h"
#include "VST3TestHost.h"
#include "X11Activations.h"
#include "e2e/DesktopInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace
{
// What the host's window hears of the keyboard.
struct KeyLog : juce::KeyListener
{
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        keys.add (key);
        return true;
    }
    // The same key (letters in either case) with Ctrl as given.
    bool heard (const juce::KeyPress& key) const
    {
        const auto lower = [] (int code) { return juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) code); };
        for (const auto& k : keys)
            if (lower (k.getKeyCode()) == lower (key.getKeyCode())
                && k.getModifiers().isCtrlDown() == key.getModifiers().isCtrlDown())
                return true;
        return false;
    }
    juce::String describe() const
    {
        juce::StringArray names;
        for (const auto& k : keys)
            names.add (k.getTextDescription() + " (" + juce::String (k.getKeyCode()) + ")");
        return names.joinIntoString (", ");
    }
    juce::Array<juce::KeyPress> keys;
};

class HostKeys : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { initialiser.reset(); }

    // The bundle folder holds Contents/x86_64-linux/Sorvane.so.
    VST3TestHost host { juce::File (SORVANE_VST3_BINARY_DIR).getParentDirectory().getParentDirectory().getFullPathName() };
    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};
} // namespace

TEST_F (HostKeys, AfterAClickOnThePanelTheHostsWindowStillGetsSpaceAndCtrlS)
{
    E2E_REQUIRE_TOOL ("xdotool");
    const juce::KeyPress space (juce::KeyPress::spaceKey), save ('s', juce::ModifierKeys::ctrlModifier, 0);

    // Shortcuts off (the default): the click leaves the keyboard with the
    // host. On: the panel takes it, and passes on what it does not use.
    for (const bool shortcuts : { false, true })
    {
        SCOPED_TRACE (shortcuts ? "shortcuts on" : "shortcuts off");
        // The plug-in reads its configuration when its first instance starts.
        if (const char* xdg = std::getenv ("XDG_CONFIG_HOME"); xdg != nullptr && shortcuts)
        {
            const auto config = juce::File (xdg).getChildFile ("Quendal").getChildFile ("Sorvane.conf");
            config.getParentDirectory().createDirectory();
            ASSERT_TRUE (config.replaceWithText ("<Quendal><shortcuts enabled=\"1\"/></Quendal>"));
        }

        juce::String error;
        auto instance = host.createInstance (44100.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        VST3TestHost::EditorWindow window (*editor, { 60, 60 });
        KeyLog log;
        window.addKeyListener (&log);
        window.setWantsKeyboardFocus (true);
        // The editor's start-up curtain goes after a few of its ticks.
        ASSERT_TRUE (desktop::pumpUntil ([&] {
            const auto area = editor->getScreenBounds();
            return startup_curtain::goneFrom (screen_grab::grab (area.getX(), area.getY(), area.getWidth(), area.getHeight()).argb);
        })) << "the editor's start-up curtain goes";

        // The user works in the host's window, which has the keyboard.
        window.toFront (true);
        window.grabKeyboardFocus();
        ASSERT_TRUE (desktop::pumpUntil ([&] { return window.hasKeyboardFocus (true); }, 5000));
        ASSERT_TRUE (desktop::key ("space"));
        ASSERT_TRUE (desktop::pumpUntil ([&] { return log.heard (space); }, 5000))
            << "the host's window has the keyboard to begin with";
        log.keys.clear();

        // A click on the panel (the analyser's middle, below the toolbar), then
        // the keys a user sends the host: transport and save.
        const auto area = editor->getScreenBounds();
        const juce::Point<int> onPanel (area.getX() + area.getWidth() / 2, area.getY() + area.getHeight() / 3);
        X11Activations activations;
        ASSERT_TRUE (activations.listening());
        ASSERT_TRUE (desktop::click (onPanel, 1, false));
        // The plug-in has taken the press in (and made any focus request of
        // its own) once it asks for its window's activation.
        const auto hostWindow = reinterpret_cast<juce::pointer_sized_uint> (window.getPeer()->getNativeHandle());
        ASSERT_TRUE (desktop::pumpUntil ([&] {
            const auto& asked = activations.windows();
            return std::any_of (asked.begin(), asked.end(), [&] (unsigned long w) { return w != hostWindow; });
        })) << "the plug-in takes the click in";
        ASSERT_TRUE (desktop::key ("space"));
        ASSERT_TRUE (desktop::key ("ctrl+s"));

        EXPECT_TRUE (desktop::pumpUntil ([&] { return log.heard (space) && log.heard (save); }, 5000))
            << "the host heard " << log.describe();

        window.removeKeyListener (&log);
        editor.reset();
        instance.reset();
        test_pump::pumpMessages(); // what the closing posted has run before the next instance starts
    }
}
