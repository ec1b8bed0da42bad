/*
 * Opens the plug-in's settings dialog over a small editor and checks what it shows, stores and
 * lays out. Most fixture tests make a processor, put a TestEditor on the desktop, open the overlay
 * in its window and fetch a section's component by its type. They then work the widgets through
 * the message loop and compare three places: the widgets, the processor's live settings and the
 * files read afresh from disk. Tests of one section alone build its body directly, with a
 * look-and-feel that has to outlive it, and replace its hooks for choosers and messages. Editors
 * go before the processors they point to.
 */
#include "shell/KV_DialogWindow.h"
#include "shell/KV_SettingsDialog.h"

#include "../editor/EditorTestSupport.h"
#include "../lookandfeel/LookAndFeelTestSupport.h"
#include "../processor/ProductTestHome.h"
#include "support/MessagePump.h"
#include "support/StubHttpServer.h"

#include "editor/BetterSlider.h"
#include "editor/QuendalEditor.h"
#include "processor/PluginProcessor.h"
#include "processor/ProductInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
using test_http::StubHttpServer;

//==============================================================================
// The smallest product editor on the test display: the framework's toolbar
// over a panel-sized area, opening the settings dialog as the product does and
// passing its scale changes on. Its poll runs only when the test calls it.
class TestEditor : public QuendalEditor
{
public:
    // The base size has to be set before forceScale(), since the editor's pixel size comes from
    // it: at scale 1.5 the width is 919 * 1.5 = 1378.5, which the scale test expects as 1379. `at`
    // keeps two editors of one test apart on the display.
    explicit TestEditor (QuendalAudioProcessor* p, juce::Point<int> at = { 100, 100 }) : QuendalEditor (p)
    {
        // Waits up to 5 seconds for the base's tick thread to end, so that no tick of its own
        // changes the editor between two checks.
        timerThread.stopThread (5000);
        baseWidth = 919;
        baseHeight = 362;
        forceScale();
        editor_test::putOnDesktop (*this, at);
    }

    // The window goes here, while the members its callback writes to are still alive. Left to the
    // member destructors, it would go after dialogOpen, settingsLit and openChanges, which are
    // declared below it.
    ~TestEditor() override { settingsWindow.reset(); }

    // A tick from anywhere but poll() ends here without effect, because `polling` is true just for
    // the length of that call.
    void timerCallback() override
    {
        if (polling)
            QuendalEditor::timerCallback();
    }
    void poll()
    {
        polling = true;
        timerCallback();
        polling = false;
    }

    // The base changes the editor's own scale first, then the dialog is told the product of both
    // scales. The window pointer is null until openSettings() has run, so a scale change before
    // that passes null on.
    void prepareGFXForScale() override
    {
        QuendalEditor::prepareGFXForScale();
        KV_SettingsOverlay::followEditorScale (settingsWindow.get(), scale * hostScale);
    }

    // showKvSettings() fills settingsWindow, replacing a window that is already there. References
    // into the earlier overlay or its bodies are dead after a second call and must be fetched
    // again.
    void openSettings()
    {
        showKvSettings (settingsWindow, *this, getQuendalProcessor(), background, accent,
                        [safe = juce::Component::SafePointer<TestEditor> (this)] (bool open)
                        {
                            // The window's callback can outlive the editor, so it holds a
                            // SafePointer, which turns null when the component is deleted. The
                            // editor's own flags are touched only behind this check.
                            if (auto* e = safe.getComponent())
                            {
                                e->dialogOpen = open;
                                e->settingsLit = open;
                                ++e->openChanges;
                            }
                            // Counted outside the check above, so that a call made once the editor
                            // is gone still shows up in the total.
                            ++allOpenChanges;
                        });
    }

    // Needs an open or at least a closed but still existing window: the result is dereferenced
    // without a check.
    KV_SettingsOverlay& overlay() { return *KV_SettingsOverlay::of (settingsWindow.get()); }

    // Finds a section's component by its type, going through the sections in order and taking the
    // first match; an item without a component is passed over, since a dynamic_cast of null gives
    // null. A missing type throws, which ends the test as a failure. The reference belongs to the
    // present window and dies when openSettings() replaces it.
    template <typename Body>
    Body& body()
    {
        for (auto& section : overlay().sections)
            for (auto& item : section.items)
                if (auto* b = dynamic_cast<Body*> (item.component.get()))
                    return *b;
        throw std::runtime_error ("no such section body");
    }

    std::unique_ptr<KV_DialogWindow> settingsWindow;
    juce::Colour background { 0xff1f1f1f }, accent { 0xffbe2f14 };
    bool dialogOpen = false, settingsLit = false;
    int openChanges = 0;
    bool polling = false;
    // Calls of every editor's hook, also those made while an editor goes.
    static inline int allOpenChanges = 0;
};

// The expected order of the list. Tests take section indices from it, so "Updates" is 4 here, and
// the AAX test inserts its extra name at index 3.
const juce::StringArray productSections { "Sliders", "Drawing", "Processing", "Local Data", "Updates", "Help", "About" };

juce::StringArray sectionNames (const KV_SettingsOverlay& o)
{
    juce::StringArray names;
    for (const auto& s : o.sections)
        names.add (s.name);
    return names;
}

// A button clicked as the user clicks it (the click arrives as a message).
void press (juce::Button& b)
{
    // triggerClick() just posts the click, so without the pump after it the button's handler would
    // not have run when the test goes on to its checks.
    b.triggerClick();
    test_pump::pumpMessages();
}

class SettingsDialog : public ProductTest
{
protected:
    void SetUp() override
    {
        ProductTest::SetUp();
        ::setenv ("NO_PROXY", "*", 1);
        // The address is set through a static function and so outlasts the test that set it. It is
        // put back here and again in TearDown, so that a stub server's address does not reach the
        // next test.
        QuendalEditor::setVersionCheckAddressForTesting ({});
        processor = makeProcessor();
    }

    void TearDown() override
    {
        // Editors hold plain pointers to their processors and close their dialogs as they go, so
        // they must be destroyed before any processor. The base's TearDown comes last, when
        // nothing here can write settings any more.
        editors.clear();
        extraProcessors.clear();
        processor.reset();
        QuendalEditor::setVersionCheckAddressForTesting ({});
        ProductTest::TearDown();
    }

    // JUCE has the AudioProcessor constructor pick up the wrapper type set just before it. It is
    // reset to undefined straight afterwards, or the next processor made on this thread could take
    // the same type. The About text's "Format: VST3" and the AAX section both depend on this.
    static std::unique_ptr<SorvaneProcessor> makeProcessor (juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_VST3)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        auto p = std::make_unique<SorvaneProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return p;
    }

    // A null `p` means the fixture's own processor. The editor is owned by `editors`, and because
    // that vector holds pointers, the returned reference stays good when later editors make it
    // grow.
    TestEditor& openEditor (QuendalAudioProcessor* p = nullptr, juce::Point<int> at = { 100, 100 })
    {
        editors.push_back (std::make_unique<TestEditor> (p != nullptr ? p : processor.get(), at));
        return *editors.back();
    }

    TestEditor& openDialog()
    {
        auto& e = openEditor();
        e.openSettings();
        return e;
    }

    DadoParamManager& manager() { return processor->m_dado_param_manager; }

    void setConfig (const juce::String& section, const juce::String& key, const juce::String& value)
    {
        manager().setConfigValue (section, key, value);
    }

    // A global setting as the file on disk holds it.
    static int storedGlobal (int index)
    {
        // A fresh list loaded from the file, so that a value held in a processor's m_global_params
        // cannot stand in for one that was not written.
        GlobalParamList list;
        list.addSettings();
        list.commit();
        list.setConfigFileName ("global.conf");
        list.loadState ("global.conf");
        return list[index]->getValueInt();
    }

    // A value of the product configuration as the file on disk holds it.
    static juce::String diskConfig (const juce::String& section, const juce::String& key)
    {
        const auto root = readConfig();
        const auto* element = root != nullptr ? root->getChildByName (section) : nullptr;
        // Tells two cases apart: a section that is not in the file, or no file content at all,
        // gives "<missing>", while a section without this attribute gives an empty string.
        return element != nullptr ? element->getStringAttribute (key) : juce::String ("<missing>");
    }

    // Declared first and therefore destroyed last of these members: JUCE's message manager has to
    // exist before the first processor or component and until the last one is gone.
    juce::ScopedJuceInitialiser_GUI juceInit;
    std::unique_ptr<SorvaneProcessor> processor;
    // Processors beyond the fixture's own, for tests with several plug-in instances. They stand
    // before `editors` so that, by member order too, the editors are destroyed first.
    std::vector<std::unique_ptr<SorvaneProcessor>> extraProcessors;
    std::vector<std::unique_ptr<TestEditor>> editors;
};
} // namespace

//==============================================================================
// Frame

TEST_F (SettingsDialog, OpensModalOverTheEditorWithTheSevenSectionsAndStartsAtTheFirstEachTime)
{
    auto& editor = openDialog();
    ASSERT_NE (editor.settingsWindow, nullptr);
    auto& window = *editor.settingsWindow;
    auto& overlay = editor.overlay();

    EXPECT_EQ (sectionNames (overlay), productSections);
    EXPECT_TRUE (window.isVisible());
    // With `false` JUCE is asked whether the window is modal at all and not just whether it is the
    // foremost modal one. It must not be, since JUCE's modal state would also block other editors
    // in the process; the cover checked next blocks this editor alone.
    EXPECT_FALSE (window.isCurrentlyModal (false)) << "modal to its editor only";
    EXPECT_TRUE (DialogCover::isCovered (editor));
    EXPECT_EQ (overlay.getBounds().getWidth(), 460);
    EXPECT_EQ (overlay.getHeight(), 360);
    // The window is 26 taller than its overlay at scale 1. That part scales as well: the scale
    // test expects 540 + 39 at 1.5.
    EXPECT_EQ (window.getHeight(), 360 + 26);
    EXPECT_EQ (window.getBounds().getCentre().x, editor.getScreenBounds().getCentre().x);
    EXPECT_TRUE (editor.dialogOpen);
    EXPECT_TRUE (editor.settingsLit);
    EXPECT_EQ (overlay.selectedSection, 0);
    // At scale 1 the list is 120 wide and the section area 315 x 340 at (133, 14).
    EXPECT_EQ (overlay.viewport.getBounds(), juce::Rectangle<int> (133, 14, 315, 340));

    // A click on the "Updates" row shows that section; closing ends the dialog.
    const int updates = productSections.indexOf ("Updates");
    // Rows are 28 high and start at y = 8, so row 4 spans 120 to 148 and the click lands at (60,
    // 134). It goes through the window's peer, and so tests the hit area as well as the handler.
    editor_test::clickThroughPeer (window, overlay, overlay.sections[(size_t) updates].rowBounds.getCentre());
    EXPECT_EQ (overlay.selectedSection, updates);
    EXPECT_TRUE (editor.body<KV_UpdatesSectionBody>().isVisible());
    EXPECT_FALSE (editor.body<KV_SlidersSectionBody>().isVisible());

    // Closing hides the window but does not delete it, so `window` and `editor` can still be asked
    // about it below.
    window.closeButtonPressed();
    EXPECT_FALSE (window.isVisible());
    EXPECT_FALSE (DialogCover::isCovered (editor));
    EXPECT_FALSE (editor.dialogOpen);
    EXPECT_FALSE (editor.settingsLit);
    // One call with true for the opening and one with false for the closing.
    EXPECT_EQ (editor.openChanges, 2);

    // Every opening starts at the first section, whatever was shown last, in
    // this editor or in another one.
    editor.openSettings();
    EXPECT_EQ (editor.overlay().selectedSection, 0);
    EXPECT_TRUE (editor.body<KV_SlidersSectionBody>().isVisible());
    EXPECT_TRUE (editor.dialogOpen);
    // Leaves this editor on "Updates" before another one opens, so that a last section remembered
    // across editors would show in the check of `other`.
    editor.overlay().selectSection (updates);
    auto& other = openEditor (nullptr, { 300, 300 });
    other.openSettings();
    EXPECT_EQ (other.overlay().selectedSection, 0);
}

TEST_F (SettingsDialog, HiddenWithItsEditorItStaysOpenAndAReplacedOneEndsNothing)
{
    auto& editor = openDialog();

    // Opening again replaces the window: the old one goes without ending the
    // state the new one has just set.
    juce::Component::SafePointer<KV_DialogWindow> first (editor.settingsWindow.get());
    editor.openSettings();
    // The SafePointer turns null when its component is deleted, which shows that the first window
    // is really gone and not merely hidden.
    EXPECT_EQ (first, nullptr);
    EXPECT_NE (editor.settingsWindow, nullptr);
    // A close reported by the old window after the new one had opened would leave this false and
    // raise the count below to 3.
    EXPECT_TRUE (editor.dialogOpen);
    EXPECT_EQ (editor.openChanges, 2); // two openings, no close

    // The host hides the editor: the dialog hides with it, still open, and
    // comes back with it.
    editor.setVisible (false);
    // The dialog need not follow within setVisible() itself, so the test lets messages run until
    // it has.
    EXPECT_TRUE (test_pump::pumpUntil ([&] { return ! editor.settingsWindow->isVisible(); }));
    EXPECT_TRUE (editor.dialogOpen);
    EXPECT_TRUE (editor.settingsLit);
    editor.setVisible (true);
    EXPECT_TRUE (test_pump::pumpUntil ([&] { return editor.settingsWindow->isVisible(); }));
    EXPECT_EQ (editor.openChanges, 2);

    // Closed by Escape as by its close button: the focus frame and the
    // Settings button come back.
    ASSERT_NE (editor.settingsWindow->getPeer(), nullptr);
    editor.settingsWindow->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (editor.settingsWindow->isVisible());
    EXPECT_FALSE (editor.dialogOpen);
    EXPECT_FALSE (editor.settingsLit);

    // The editor going while its dialog shows tells nobody.
    editor.openSettings();
    // Taken after the opening above, so that its own call is already counted. The static total is
    // used because the editor's own counter is destroyed with it.
    const int changes = TestEditor::allOpenChanges;
    editors.clear();
    EXPECT_EQ (TestEditor::allOpenChanges, changes);
}

TEST_F (SettingsDialog, TheListPaintsTheSelectedRowInTheAccentWithReadableText)
{
    // One accent on each side of the 0.55 brightness at which the text colour changes: by JUCE's
    // perceived brightness the red is about 0.40 and gets white text, the yellow about 0.90 and
    // gets black.
    for (const auto accent : { juce::Colour (0xffbe2f14), juce::Colour (0xfff5ea5a) })
    {
        SCOPED_TRACE (accent.toDisplayString (true));
        KV_SettingsOverlay overlay (nullptr);
        overlay.frameColours = KV_SettingsOverlay::FrameColours::fromProduct (juce::Colour (0xff1f1f1f), accent);
        overlay.setSize (460, 360);
        for (const auto& name : productSections)
            overlay.addSection (name);
        overlay.selectSection (1);
        const auto image = overlay.createComponentSnapshot (overlay.getLocalBounds(), false);

        const auto row = overlay.sections[1].rowBounds;
        EXPECT_EQ (row, juce::Rectangle<int> (0, 8 + 28, 120, 28));
        // x = 115 lies near the right edge of the 120 wide row, away from the text, so the pixel
        // there shows the row's background.
        EXPECT_TRUE (lnf_test::pixelNear (image, 115, row.getCentreY(), accent));
        EXPECT_TRUE (lnf_test::pixelNear (image, 115, overlay.sections[2].rowBounds.getCentreY(), overlay.frameColours->menuBackground));
        // Dark text on a bright accent, white on a dark one.
        const auto text = accent.getPerceivedBrightness() > 0.55f ? juce::Colours::black : juce::Colours::white;
        // Looks for what differs from the accent inside the row. The bounds are relative to the
        // clipped image, which is why the loop adds the row's position before it reads the full
        // one.
        const auto ink = lnf_test::inkBounds (image.getClippedImage (row), accent, 40);
        ASSERT_FALSE (ink.isEmpty());
        // One pixel near the expected colour is enough: the edges of the letters are blended with
        // the accent, so many pixels of the text lie between the two colours.
        bool found = false;
        for (int y = ink.getY(); y < ink.getBottom() && ! found; ++y)
            for (int x = ink.getX(); x < ink.getRight() && ! found; ++x)
                found = lnf_test::pixelNear (image, row.getX() + x, row.getY() + y, text, 40);
        EXPECT_TRUE (found);
    }

    // No sections: an empty section area of 100 pixels; no frame colours: the plain grey.
    KV_SettingsOverlay bare (nullptr);
    bare.setSize (460, 360);
    bare.relayoutSection();
    EXPECT_EQ (bare.content.getHeight(), 100);
    EXPECT_TRUE (lnf_test::pixelNear (bare.createComponentSnapshot (bare.getLocalBounds(), false), 50, 50, juce::Colour (0xff202020)));
}

TEST_F (SettingsDialog, ToggleItemsReadTheirStoredValueAndStoreTheirClickBeforeTheCallback)
{
    // A null `stored` means the key is not written, and the toggle then keeps its initial state.
    // In the rows with a stored word or digit, `initial` is the opposite of `expected`, so the
    // stored value must have decided. "YES" counts as off where "yes" is on: the comparison minds
    // the case.
    struct Case
    {
        const char* stored;
        bool initial, expected;
    } cases[] = { { "1", false, true },  { "yes", false, true }, { "true", false, true }, { "YES", true, false },
                  { "0", true, false },  { "", true, true },     { nullptr, true, true }, { nullptr, false, false } };
    KV_SettingsOverlay overlay (&manager());
    const int section = overlay.addSection ("Options");
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto key = "key" + juce::String ((int) i);
        if (cases[i].stored != nullptr)
            setConfig ("on_load", key, cases[i].stored);
        overlay.addToggle (section, key, cases[i].initial, "on_load", key, nullptr);
        EXPECT_EQ (overlay.sections[0].items.back().toggle->getToggleState(), cases[i].expected) << key;
    }

    juce::String seen;
    // The callback reads the setting back itself. "1:1" is the new state followed by the stored
    // value, so it can come about only if the store happened before the call.
    overlay.addToggle (section, "written", false, "on_load", "written", [&] (bool on)
    {
        juce::String value;
        manager().getConfigValue ("on_load", "written", value);
        seen = juce::String ((int) on) + ":" + value;
    });
    press (*overlay.sections[0].items.back().toggle);
    EXPECT_EQ (seen, "1:1");
    EXPECT_EQ (diskConfig ("on_load", "written"), "1");

    // An invalid section adds nothing.
    overlay.addToggle (5, "lost", true, {}, {}, nullptr);
    // With a single section, 0 is the one valid index: 5 lies beyond the end and -1 before the
    // start.
    overlay.addCustomComponent (-1, std::make_unique<juce::Component>(), 10, nullptr);
    // The eight cases and the "written" toggle make nine; neither of the two invalid calls has
    // added a tenth.
    EXPECT_EQ (overlay.sections[0].items.size(), std::size (cases) + 1);
}

TEST_F (SettingsDialog, UnderTheAaxWrapperItsMaintenanceSectionStandsBeforeLocalData)
{
    // Declared before the overlay, which is built on this processor's manager and so has to go
    // first. The setting below is written through the fixture's processor, so the toggle can be on
    // only if both managers reach the same stored value.
    auto aax = makeProcessor (juce::AudioProcessor::wrapperType_AAX);
    setConfig ("on_load", "AAX_useLegacyPluginID", "true");
    KV_SettingsOverlay overlay (&aax->m_dado_param_manager);
    overlay.setSize (460, 360);
    buildSettingsContent (overlay, nullptr, aax.get(), {}, 1.5f);

    auto names = productSections;
    // Index 3 was "Local Data", which moves to 4 with the sections behind it.
    names.insert (3, "AAX Maintenance");
    EXPECT_EQ (sectionNames (overlay), names);
    const auto& items = overlay.sections[3].items;
    ASSERT_EQ (items.size(), 4u);
    EXPECT_EQ (items[0].height, 36); // 24 units
    EXPECT_EQ (items[1].height, 63); // one line of 79 characters: 42 units
    EXPECT_FALSE (items[2].toggle->getToggleState());
    EXPECT_TRUE (items[3].toggle->getToggleState());
}

//==============================================================================
// Preference sections

TEST_F (SettingsDialog, ScaleRadiosResizeTheEditorAndTheDialogFollowsWithoutCuttingSectionsOff)
{
    auto& editor = openDialog();
    auto& overlay = editor.overlay();
    overlay.selectSection (productSections.indexOf ("Drawing"));
    auto& drawing = editor.body<KV_DrawingSectionBody>();
    EXPECT_TRUE (drawing.scaleButtons[0].getToggleState());

    // The click travels the whole way: the radio button sets the editor's scale, the editor's
    // prepareGFXForScale() passes it on, and the open dialog resizes itself. References to the
    // overlay and its bodies stay good, because the window is resized and not replaced.
    press (drawing.scaleButtons[2]); // "150%"
    EXPECT_FLOAT_EQ (editor.scale, 1.5f);
    // 919 * 1.5 = 1378.5, rounded up. The overlay below has no fraction: 460 * 1.5 = 690 and 360 *
    // 1.5 = 540.
    EXPECT_EQ (editor.getWidth(), 1379);
    EXPECT_EQ (overlay.getWidth(), 690);
    EXPECT_EQ (overlay.getHeight(), 540);
    EXPECT_EQ (editor.settingsWindow->getHeight(), 540 + 39);
    EXPECT_TRUE (drawing.scaleButtons[2].getToggleState());
    EXPECT_FALSE (drawing.scaleButtons[0].getToggleState());
    EXPECT_EQ (overlay.sections[0].items[0].height, 360); // 240 units at 1.5
    EXPECT_EQ (drawing.getHeight(), 270);
    // 33 and 12 lie above the buttons, then come four buttons of 33 with three gaps of 6: 33 + 12
    // + 132 + 18 = 195, which fits into the section's 270. Had the section kept its height of
    // scale 1, 180, the last button would be cut off.
    EXPECT_EQ (drawing.scaleButtons[3].getBottom(), 33 + 12 + 4 * 33 + 3 * 6);
    const auto& about = overlay.sections.back().items[0];
    EXPECT_EQ (about.height, about.component->getHeight());
    // Not shown yet, the About body has its own default width, 280 * 1.5. Selecting the section
    // gives it the width of the section area, and its height is worked out anew for that width.
    EXPECT_EQ (about.component->getWidth(), 420);
    overlay.selectSection ((int) overlay.sections.size() - 1);
    EXPECT_EQ (about.height, about.heightForWidth (about.bounds.getWidth()));
    EXPECT_EQ (about.component->getBounds(), about.bounds);

    // The radio group follows the editor's scale as it is read back.
    for (const auto& [u, button] : std::vector<std::pair<float, int>> { { 1.0f, 0 }, { 1.25f, 1 }, { 1.3f, 1 }, { 1.5f, 2 }, { 1.9f, 3 } })
        EXPECT_EQ (KV_DrawingSectionBody::buttonFor (u), button) << u;
}

TEST_F (SettingsDialog, SliderSettingsReachEverySliderOfEveryEditorAndTheFiles)
{
    // A second processor, so that the test covers editors of different plug-in instances and not
    // just two views of one.
    extraProcessors.push_back (makeProcessor());
    auto& editor = openDialog();
    auto& other = openEditor (extraProcessors.back().get(), { 300, 300 });
    BetterSlider mine ("mine"), theirs ("theirs");
    // Enters a slider in an editor's list for as long as this object lives. The sliders are locals
    // and die before the fixture's editors, so they must leave the lists first; r1 and r2 are
    // declared after them and are therefore destroyed before them.
    struct Registered
    {
        QuendalEditor& e;
        BetterSlider& s;
        Registered (QuendalEditor& editorToUse, BetterSlider& slider) : e (editorToUse), s (slider) { e.sliders.add (&s); }
        ~Registered() { e.sliders.removeAllInstancesOf (&s); }
    } r1 (editor, mine), r2 (other, theirs);
    // Both sliders start in velocity mode with a sensitivity of 100, so that the choice of linear
    // below has something to change in each.
    editor.updateSliderMode (0, 100, 0);
    other.updateSliderMode (0, 100, 0);
    ASSERT_TRUE (mine.getVelocityBasedMode());

    auto& body = editor.body<KV_SlidersSectionBody>();
    EXPECT_TRUE (body.velocityButton.getToggleState());
    EXPECT_EQ (body.sensitivitySlider.getValue(), 100.0);
    EXPECT_FALSE (body.swapButton.getToggleState());

    press (body.linearButton);
    EXPECT_FALSE (body.velocityButton.getToggleState());
    for (auto* s : { &mine, &theirs })
        EXPECT_FALSE (s->getVelocityBasedMode());
    EXPECT_EQ (storedGlobal (GlobalParamList::sliderMode), 1);
    // The other instance's settings in memory must change too, and not only its sliders: otherwise
    // its next save could write the old mode back.
    EXPECT_EQ (extraProcessors.back()->m_global_params[GlobalParamList::sliderMode]->getValueInt(), 1);

    // Every step of a drag is written.
    for (int v = 101; v <= 150; ++v)
    {
        // The synchronous notification runs the slider's handler within setValue(), so the file
        // can be read at once, for each of the 50 values from 101 to 150.
        body.sensitivitySlider.setValue (v, juce::sendNotificationSync);
        ASSERT_EQ (storedGlobal (GlobalParamList::mouseSensitivity), v);
    }
    // The sensitivity is added to a fixed part: 800 * 0.25 = 200, and 200 + 150 = 350.
    for (auto* s : { &mine, &theirs })
        EXPECT_EQ (s->getMouseDragSensitivity(), static_cast<int> (800.0f * 0.25f) + 150);

    // Swapped: the velocity choice leaves the sliders in swapped, stepped drags.
    press (body.swapButton);
    // The swap choice is kept in the product's configuration, while mode and sensitivity are in
    // the global file; hence the different reader.
    EXPECT_EQ (diskConfig ("sliderIncrement", "mode"), "1");
    press (body.velocityButton);
    EXPECT_EQ (storedGlobal (GlobalParamList::sliderMode), 0);
    for (auto* s : { &mine, &theirs })
    {
        // The stored mode is velocity again, yet the sliders stay out of it: while the swap is on,
        // it takes precedence over the mode.
        EXPECT_TRUE (s->swapContinuousStepped);
        EXPECT_FALSE (s->getVelocityBasedMode());
    }

    // A new dialog shows what is stored.
    editor.openSettings();
    // Fetched again because openSettings() has replaced the window, and `body` refers to a
    // component of the old one.
    auto& again = editor.body<KV_SlidersSectionBody>();
    EXPECT_TRUE (again.velocityButton.getToggleState());
    EXPECT_EQ (again.sensitivitySlider.getValue(), 150.0);
    EXPECT_TRUE (again.swapButton.getToggleState());
}

TEST_F (SettingsDialog, ProcessingReportsLatencyAndSampleRate)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        // As a host prepares a plug-in.
        processor->setRateAndBufferSizeDetails (rate, 512);
        processor->prepareToPlay (rate, 512);
        KV_SettingsLF lf;
        KV_ProcessingSectionBody body (&lf, processor.get());
        const int n = processor->getLatencySamples();
        // At 44100 Hz the full text is pinned: 4096 / 44100 s = 92.880 ms. At 96000 Hz the
        // expected text is built from the latency the processor reports, so that this test does
        // not fix that number.
        if (rate == 44100.0)
            EXPECT_EQ (body.report.getText(), "Plugin Latency: 4096 samples (92.880 ms)\nI/O Sample-Rate: 44100 Hz");
        else
            EXPECT_EQ (body.report.getText(), KV_SettingsText::processingReport (n, 96000.0));
        EXPECT_TRUE (body.report.getText().endsWith ("I/O Sample-Rate: " + juce::String ((int) rate) + " Hz"));
        processor->releaseResources();
    }

    // Edge cases of the formatting: a rate of 0 gives 0.000 ms instead of a division by zero, a
    // whole rate is written without decimals and 88200.5 keeps its fraction. 441 / 88200.5 s is
    // just under 5 ms and rounds to 5.000.
    struct Case
    {
        int n;
        double rate;
        const char* text;
    } cases[] = { { 2048, 44100.0, "Plugin Latency: 2048 samples (46.440 ms)\nI/O Sample-Rate: 44100 Hz" },
                  { 0, 48000.0, "Plugin Latency: 0 samples (0.000 ms)\nI/O Sample-Rate: 48000 Hz" },
                  { 100, 0.0, "Plugin Latency: 100 samples (0.000 ms)\nI/O Sample-Rate: 0 Hz" },
                  { 1, 2000.0, "Plugin Latency: 1 samples (0.500 ms)\nI/O Sample-Rate: 2000 Hz" },
                  { 441, 88200.5, "Plugin Latency: 441 samples (5.000 ms)\nI/O Sample-Rate: 88200.5 Hz" } };
    for (const auto& c : cases)
        EXPECT_EQ (KV_SettingsText::processingReport (c.n, c.rate), c.text);
}

//==============================================================================
// Local data

TEST_F (SettingsDialog, LocalDataButtonsExportDeleteShowAndImportTheFolder)
{
    // Puts a settings file on disk, so that there is a folder to export and, later, to delete.
    processor->m_global_params.saveConfig();
    const auto live = folder();
    ASSERT_TRUE (live.getChildFile ("global.conf").existsAsFile());
    ASSERT_TRUE (live.getChildFile ("presets/mine.xml").create());
    ASSERT_TRUE (live.getChildFile ("presets/mine.xml").replaceWithText ("<p/>"));

    KV_SettingsLF lf;
    KV_LocalDataSectionBody body (&lf, &manager());
    // JUCE only picks an unused name here and creates no file, so the package found after the
    // export was written by the export.
    const auto package = juce::File::createTempFile (".zip");
    std::vector<LocalData::Outcome> told;
    std::vector<juce::File> opened;
    // The hooks stand in for the file chooser, the question and the message box, which would
    // otherwise wait for a user. The chooser gives the same file both times, so the import reads
    // back what the export wrote.
    body.chooseFile = [&] (const LocalData::ChooserRequest&, std::function<void (const juce::File&)> done) { done (package); };
    body.ask = [] (const LocalData::Question&, std::function<void (bool)> answer) { answer (true); };
    body.tell = [&] (const LocalData::Outcome& o) { told.push_back (o); };
    body.environment.openFolder = [&] (const juce::File& f) { opened.push_back (f); return true; };

    press (body.exportButton);
    ASSERT_EQ (told.size(), 1u);
    EXPECT_TRUE (told[0].succeeded()) << told[0].message;
    EXPECT_TRUE (package.existsAsFile());

    press (body.deleteButton);
    EXPECT_FALSE (live.exists());
    press (body.showButton); // nothing to show: no message
    EXPECT_TRUE (opened.empty());
    // One message from the export and one from the deletion; the show button has added none.
    EXPECT_EQ (told.size(), 2u);

    // Unlike the export, whose message is there when press() returns, the import finishes on its
    // own time and has to be waited for.
    press (body.importButton);
    ASSERT_TRUE (test_pump::pumpUntil ([&] { return told.size() == 3u; }));
    EXPECT_TRUE (told[2].succeeded()) << told[2].message;
    EXPECT_TRUE (told[2].message.contains ("Reload the plugin"));
    EXPECT_EQ (live.getChildFile ("presets/mine.xml").loadFileAsString(), "<p/>");

    press (body.showButton);
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0], live);
    package.deleteFile();
    // The deletion above moved the folder aside instead of destroying it. The backup is removed
    // here so that it does not count in a later check of the backups.
    for (const auto& b : LocalData::Folders::standard().backups())
        b.deleteRecursively();

    // Laid out at scale 1 in its 259 x 312 place.
    body.setBounds (0, 0, 259, 312);
    // The two small buttons stand 30 apart, and the title's width stops 8 short of the delete
    // button: 201 - 8 = 193. The import button ends at 280 + 22 = 302, inside the height of 312.
    EXPECT_EQ (body.showButton.getX(), 231);
    EXPECT_EQ (body.deleteButton.getX(), 201);
    EXPECT_EQ (body.titleLabel.getWidth(), 193);
    EXPECT_EQ (body.infoText.getBounds(), juce::Rectangle<int> (0, 26, 259, 96));
    EXPECT_EQ (body.exportButton.getBounds(), juce::Rectangle<int> (0, 190, 259, 22));
    EXPECT_EQ (body.importButton.getBounds(), juce::Rectangle<int> (0, 280, 259, 22));
}

// The open alert window, once the display shows it.
juce::AlertWindow* shownAlert()
{
    // Being in the list of alerts is not enough: callers send keys and clicks through the alert's
    // peer, so the wait goes on until it has one and is showing. When no alert turns up in time
    // the result is null, which callers check.
    juce::AlertWindow* alert = nullptr;
    test_pump::pumpUntil ([&] {
        alert = editor_test::frontAlert();
        return alert != nullptr && alert->getPeer() != nullptr && alert->isShowing();
    });
    return alert;
}

TEST_F (SettingsDialog, OnlyAClickOnYesDeletesLocalDataAndTheDataIsKeptBesideIt)
{
    processor->m_global_params.saveConfig();
    const auto live = folder();
    ASSERT_TRUE (live.getChildFile ("global.conf").existsAsFile());
    const auto original = live.getChildFile ("global.conf").loadFileAsString();

    // Backups of earlier tests in this home are not this test's.
    for (const auto& b : LocalData::Folders::standard().backups())
        b.deleteRecursively();

    KV_SettingsLF lf;
    // `ask` is left as it is, so the real alert window opens; only the final message is caught.
    KV_LocalDataSectionBody body (&lf, &manager());
    std::vector<LocalData::Outcome> told;
    body.tell = [&] (const LocalData::Outcome& o) { told.push_back (o); };

    // No key answers the question with yes: Return and Escape cancel it,
    // whatever holds the focus, and the yes button's initial does nothing.
    struct Case
    {
        // `answers` tells whether the key closes the question, and if it does, the answer is no.
        // The letter must leave it open.
        juce::KeyPress key;
        bool answers;
    };
    for (const auto& c : { Case { juce::KeyPress (juce::KeyPress::returnKey), true },
                           Case { juce::KeyPress (juce::KeyPress::escapeKey), true }, Case { juce::KeyPress ('y', {}, 'y'), false } })
    {
        SCOPED_TRACE (c.key.getTextDescription());
        press (body.deleteButton);
        auto* alert = shownAlert();
        ASSERT_NE (alert, nullptr);
        // Sent to the peer, as a key from the system arrives, so that the focus and the alert's
        // own shortcuts take part.
        alert->getPeer()->handleKeyPress (c.key);
        if (c.answers)
        {
            EXPECT_TRUE (test_pump::pumpUntil ([] { return editor_test::openAlerts().empty(); })) << "still asking";
        }
        test_pump::pumpMessages();
        EXPECT_TRUE (live.getChildFile ("global.conf").existsAsFile());
        EXPECT_TRUE (told.empty());
        // Closes the question that the letter left open, so that the next press does not find an
        // older alert in front.
        editor_test::dismissAlerts();
    }

    // A click on "Yes" moves the folder aside to a backup beside it, and the
    // message says where.
    press (body.deleteButton);
    auto* alert = shownAlert();
    ASSERT_NE (alert, nullptr);
    // Found by its text, since the alert keeps its buttons as ordinary children. A renamed button
    // would stop the test at the check below.
    juce::Component* yes = nullptr;
    for (auto* child : alert->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == "Yes")
            yes = b;
    ASSERT_NE (yes, nullptr);
    editor_test::clickThroughPeer (*alert, *yes, yes->getLocalBounds().getCentre());
    ASSERT_TRUE (test_pump::pumpUntil ([&] { return ! told.empty(); }));
    EXPECT_TRUE (told[0].succeeded()) << told[0].message;
    EXPECT_FALSE (live.exists());
    const auto kept = LocalData::Folders::standard().backups();
    // Exactly one: the earlier backups were removed at the start, and the cancelled questions must
    // not have made any.
    ASSERT_EQ (kept.size(), 1);
    EXPECT_EQ (kept[0].getChildFile ("global.conf").loadFileAsString(), original);
    EXPECT_TRUE (told[0].message.contains (kept[0].getFullPathName())) << told[0].message;
    kept[0].deleteRecursively();
}

TEST_F (SettingsDialog, ImportUnpacksAwayFromTheMessageThreadAndCancelLeavesTheDataAsItWas)
{
    processor->m_global_params.saveConfig();
    const auto live = folder();
    const auto preset = live.getChildFile ("presets/mine.xml");
    ASSERT_TRUE (preset.create());
    ASSERT_TRUE (preset.replaceWithText ("<imported/>"));

    KV_SettingsLF lf;
    KV_LocalDataSectionBody body (&lf, &manager());
    body.setBounds (0, 0, 259, 312);
    const auto package = juce::File::createTempFile (".zip");
    // The package is made while the preset reads "<imported/>", and the live file is changed right
    // after. From then on the file's content tells whether an import has replaced it.
    ASSERT_TRUE (LocalData::exportFolder (package, body.environment).succeeded());
    ASSERT_TRUE (preset.replaceWithText ("<live/>"));

    // Every file the import writes waits at a gate the test opens (or, should
    // the import hold the message thread, until a bound passes).
    std::atomic<bool> gateOpen { false };
    // Atomic because the import's thread counts here while the test's thread reads, and the other
    // way round for the gate.
    std::atomic<int> atGate { 0 };
    // The init capture copies the original function before the hook is replaced; calling the hook
    // by its name inside would call this lambda again without end.
    body.environment.ops.createFile = [&, create = body.environment.ops.createFile] (const juce::File& f)
    {
        ++atGate;
        // The bound is 5000 sleeps of at least 1 ms, so some 5 seconds for each file. An import
        // that ran on the message thread would then fail the checks below instead of hanging the
        // test.
        for (int i = 0; i < 5000 && ! gateOpen; ++i)
            juce::Thread::sleep (1);
        return create (f);
    };
    std::vector<LocalData::Outcome> told;
    body.chooseFile = [&] (const LocalData::ChooserRequest&, std::function<void (const juce::File&)> done) { done (package); };
    body.tell = [&] (const LocalData::Outcome& o) { told.push_back (o); };

    // While the package unpacks, the message thread goes on handling messages
    // and the import row shows the progress and a Cancel button.
    press (body.importButton);
    // From here on the import is known to be in the middle of its work, held at its first file, so
    // the state of the row can be checked without a race.
    ASSERT_TRUE (test_pump::pumpUntil ([&] { return atGate > 0; }));
    bool handled = false;
    // The posted call can run only if the message loop is free, which it would not be if the
    // import were holding this thread.
    juce::MessageManager::callAsync ([&] { handled = true; });
    EXPECT_TRUE (test_pump::pumpUntil ([&] { return handled; }));
    EXPECT_TRUE (told.empty());
    EXPECT_TRUE (body.isImporting());
    EXPECT_TRUE (body.importProgress.isVisible());
    EXPECT_TRUE (body.cancelImportButton.isVisible());
    EXPECT_FALSE (body.importButton.isVisible());
    EXPECT_EQ (body.cancelImportButton.getBounds().getBottom(), body.importButton.getBounds().getBottom());

    // Cancel: the live data stays as it was, nothing is left beside it, and
    // the user is told nothing.
    press (body.cancelImportButton);
    // Opened only after the cancel has been handled. The other way round, a quick import could
    // finish first and there would be nothing left to cancel.
    gateOpen = true;
    ASSERT_TRUE (test_pump::pumpUntil ([&] { return ! body.isImporting(); }));
    EXPECT_TRUE (told.empty());
    EXPECT_EQ (preset.loadFileAsString(), "<live/>");
    EXPECT_FALSE (body.environment.folders.temp().exists());
    EXPECT_TRUE (body.environment.folders.backups().isEmpty());
    EXPECT_TRUE (body.importButton.isVisible());
    EXPECT_FALSE (body.importProgress.isVisible());

    // Not cancelled, it completes and says so.
    press (body.importButton);
    // The gate is still open, so this run passes through it without waiting.
    ASSERT_TRUE (test_pump::pumpUntil ([&] { return told.size() == 1; }));
    EXPECT_TRUE (told[0].succeeded()) << told[0].message;
    EXPECT_EQ (preset.loadFileAsString(), "<imported/>");
    EXPECT_FALSE (body.isImporting());
    package.deleteFile();
}

//==============================================================================
// Updates

TEST (SettingsTexts, UpdateStatusFromTheStoredCheck)
{
    // A fixed present time, handed to the functions, so that the ages in the texts do not depend
    // on the clock of the machine.
    const std::int64_t now = 1'800'000'000'000;
    // Gives the stored time for an age in milliseconds. Ages are cut down to whole units: 90
    // minutes read as 1 hour. Less than a second, and a time in the future such as at (-60000),
    // read as "just a moment".
    const auto at = [now] (std::int64_t agoMs) { return juce::String (now - agoMs); };
    struct Case
    {
        juce::String version, time;
        bool available;
        juce::String text;
        bool download;
    } cases[] = {
        { {}, {}, false, "Haven't searched for updates yet.", false },
        { "1.1.0", {}, false, "Haven't searched for updates yet.", false },
        { "1.1.0", "soon", false, "Haven't searched for updates yet.", false },
        { "1.1.0", at (90 * 60000), false, "Product is up to date.\nSearched for updates 1 hour(s) ago.", false },
        { "1.1.0", at (3 * 86400000LL + 5), false, "Product is up to date.\nSearched for updates 3 day(s) ago.", false },
        { "1.1.0", at (59 * 60000), false, "Product is up to date.\nSearched for updates 59 minute(s) ago.", false },
        { "1.1.0", at (42000), false, "Product is up to date.\nSearched for updates 42 second(s) ago.", false },
        { "1.1.0", at (400), false, "Product is up to date.\nSearched for updates just a moment ago.", false },
        { "1.1.0", at (-60000), false, "Product is up to date.\nSearched for updates just a moment ago.", false },
        { "1.2.0", at (1000), true, "A product update is available!\nPlease download version 1.2.0", true },
    };
    for (const auto& c : cases)
    {
        const auto s = KV_SettingsText::storedUpdateStatus (c.version, c.time, c.available, now);
        EXPECT_EQ (s.text, c.text) << c.version << " " << c.time;
        EXPECT_EQ (s.downloadEnabled, c.download) << c.text;
    }
    EXPECT_EQ (KV_SettingsText::failedUpdateStatus ("no reply", at (2 * 86400000LL), now),
               "The update check failed: no reply.\nLast successful search: 2 day(s) ago.");
    EXPECT_EQ (KV_SettingsText::failedUpdateStatus ("no reply", {}, now), "The update check failed: no reply.");
}

TEST_F (SettingsDialog, UpdatesWithoutAnEndpointSayThatThisBuildDoesNotCheck)
{
    if (QuendalEditor::hasVersionCheck())
        GTEST_SKIP() << "this build has a version endpoint";
    auto& editor = openDialog();
    auto& body = editor.body<KV_UpdatesSectionBody>();
    EXPECT_EQ (body.status.getText(), KV_SettingsText::noUpdateCheck);
    EXPECT_FALSE (body.checkButton.isEnabled());
    // JUCE drops a click on a disabled button when its message arrives, so no check may have
    // started afterwards.
    press (body.checkButton);
    EXPECT_FALSE (body.isWaiting());
}

TEST_F (SettingsDialog, UpdatesShowTheRunningCheckUntilItsOwnOutcomeArrives)
{
    // Each run starts from a stored check three days old. A reply may end in a line break, while
    // markup around the number is refused. The server error's expected text also shows that a
    // failed check leaves the time of the last successful one alone.
    struct Case
    {
        const char* name;
        int status;
        const char* body;
        bool stall;
        const char* expected; // start of the text once the outcome arrived; empty: still running
    } cases[] = {
        { "same version", 200, "1.1.0\n", false, "Product is up to date.\nSearched for updates just a moment ago." },
        { "newer version", 200, "1.3.0", false, "A product update is available!\nPlease download version 1.3.0" },
        { "server error", 500, "oops", false, "The update check failed: the update server answered with HTTP status 500.\n"
                                           "Last successful search: 3 day(s) ago." },
        { "not a version", 200, "<html>1.3.0</html>", false, "The update check failed: the update server's reply was not a version number." },
        { "still running", 200, "1.3.0", true, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StubHttpServer server ({ c.status, c.body, c.stall });
        ASSERT_TRUE (server.running());
        QuendalEditor::setVersionCheckAddressForTesting (server.address());

        // What an earlier check stored: it must not pass for the new answer.
        setConfig ("last_update_check", "version", "1.1.0");
        // Three days and one second ago: the extra second keeps the age above the limit at which
        // the text changes from hours to 3 days.
        setConfig ("last_update_check", "time", juce::String (juce::Time::currentTimeMillis() - 3 * 86400000LL - 1000));
        auto& editor = openDialog();
        editor.refreshLocalProductUpdateInfo();
        auto& body = editor.body<KV_UpdatesSectionBody>();
        EXPECT_EQ (body.status.getText(), "Product is up to date.\nSearched for updates 3 day(s) ago.");

        // The click's handler; the answer can arrive only once the test
        // lets the message loop run.
        body.checkButton.onClick();
        // The old answer must leave the display at once, or the text from three days ago could be
        // taken for the result of this search.
        EXPECT_EQ (body.status.getText(), "Searching...");
        EXPECT_FALSE (body.checkButton.isEnabled());
        // Makes sure the request has reached the server, so that the stalled case really tests a
        // running request and not one that has yet to start.
        ASSERT_TRUE (server.waitForRequests (1));

        if (juce::String (c.expected).isEmpty())
        {
            // The watch ticks change nothing while the request runs.
            for (int i = 0; i < 3; ++i)
                body.timerCallback();
            test_pump::pumpMessages();
            EXPECT_EQ (body.status.getText(), "Searching...");
            EXPECT_TRUE (body.isWaiting());
        }
        else
        {
            ASSERT_TRUE (test_pump::pumpUntil ([&] { return ! body.isWaiting(); }));
            EXPECT_TRUE (body.status.getText().startsWith (c.expected)) << body.status.getText();
            EXPECT_TRUE (body.checkButton.isEnabled());
            // Having finished is not enough for a download: a failed check and an unchanged
            // version both leave the button disabled.
            EXPECT_EQ (body.downloadButton.isEnabled(), juce::String (c.name) == "newer version");
        }
        editors.clear(); // stops the request before the server goes
    }
}

TEST_F (SettingsDialog, TheDailyCheckChoiceIsSavedAtOnce)
{
    StubHttpServer server ({ 200, "1.1.0" });
    QuendalEditor::setVersionCheckAddressForTesting (server.address());
    auto& editor = openDialog();
    auto& body = editor.body<KV_UpdatesSectionBody>();
    EXPECT_FALSE (body.dailyToggle.getToggleState());
    press (body.dailyToggle);
    // Two places are checked, the processor's list in memory and the file on disk. The click alone
    // must reach both, without the dialog being closed.
    EXPECT_EQ (processor->m_global_params[GlobalParamList::checkForUpdate]->getValueInt(), 1);
    EXPECT_EQ (storedGlobal (GlobalParamList::checkForUpdate), 1);
    press (body.dailyToggle);
    EXPECT_EQ (storedGlobal (GlobalParamList::checkForUpdate), 0);
}

//==============================================================================
// Help and About

TEST_F (SettingsDialog, LinkButtonsWithoutAnHttpsAddressAreHidden)
{
    KV_SettingsLF lf;
    KV_HelpSectionBody help (&lf, "https://example.com/manual", "", "http://example.com/bugs", "https://example.com/store");
    help.setBounds (0, 0, 259, 180);
    EXPECT_TRUE (help.buttons[0].isVisible());
    EXPECT_FALSE (help.buttons[1].isVisible());
    // An address with plain http is treated like a missing one.
    EXPECT_FALSE (help.buttons[2].isVisible());
    EXPECT_TRUE (help.buttons[3].isVisible());
    EXPECT_EQ (help.buttons[0].getY(), 28);
    EXPECT_EQ (help.buttons[3].getY(), 28 + 22 + 6); // the hidden ones take no room
    EXPECT_FALSE (help.noLinksNote.isVisible());

    // In the dialog every link follows the build's addresses (empty by default).
    auto& editor = openDialog();
    auto& dialogHelp = editor.body<KV_HelpSectionBody>();
    // In the order of the section's buttons, because the loop compares them by index. The
    // expectations come from isUsable() on the build's own addresses, so the test holds for builds
    // with and without them.
    const juce::String built[] = { KV_SettingsLinks::manual(), KV_SettingsLinks::video(), KV_SettingsLinks::bugReport(),
                                   KV_SettingsLinks::store() };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (dialogHelp.buttons[i].isVisible(), KV_SettingsLinks::isUsable (built[i])) << i;
    EXPECT_EQ (dialogHelp.noLinksNote.isVisible(), std::none_of (std::begin (built), std::end (built), KV_SettingsLinks::isUsable));
    auto& about = editor.body<KV_AboutSectionBody>();
    EXPECT_EQ (about.websiteButton.isVisible(), KV_SettingsLinks::isUsable (KV_SettingsLinks::website()));
    EXPECT_EQ (about.socialButton.isVisible(), KV_SettingsLinks::isUsable (KV_SettingsLinks::social()));
    EXPECT_EQ (editor.body<KV_UpdatesSectionBody>().downloadButton.isVisible(), KV_SettingsLinks::isUsable (KV_SettingsLinks::website()));
}

TEST_F (SettingsDialog, AboutShowsTheLogoVersionCommitFormatAndLicence)
{
    // The commit identifies the build (a problem report asks for it): its
    // abbreviated id, or "unknown" for a source that is no git checkout.
    const juce::String commit (ProductInfo::commit());
    // Accepts "unknown", or twelve lowercase hex digits that may be followed by " (modified)", and
    // no other text after a space.
    EXPECT_TRUE (commit == "unknown"
                 || (commit.upToFirstOccurrenceOf (" ", false, false).length() == 12
                     && commit.upToFirstOccurrenceOf (" ", false, false).containsOnly ("0123456789abcdef")
                     && (! commit.containsChar (' ') || commit.endsWith (" (modified)"))))
        << commit;

    juce::StringArray lines;
    lines.addLines (KV_SettingsText::aboutText ("Made by us.", juce::AudioProcessor::wrapperType_VST3));
    ASSERT_EQ (lines.size(), 9);
    EXPECT_EQ (lines[0], "**Beta 1**");
    EXPECT_EQ (lines[2], "**Version: 1.1.0**");
    EXPECT_EQ (lines[3], "**Commit: " + commit + "**");
    EXPECT_EQ (lines[4], "**Format: VST3**");
    EXPECT_EQ (lines[6], "Made by us.");
    // One licence statement, the project's.
    EXPECT_EQ (lines[8], juce::String (ProductInfo::licence));
    EXPECT_TRUE (lines[8].contains ("GNU General Public License, version 3"));
    EXPECT_FALSE (lines.joinIntoString ("\n").containsIgnoreCase ("rights reserved"));

    // Without credits the notice still stands on a line of its own.
    const auto bare = KV_SettingsText::aboutText ({}, juce::AudioProcessor::wrapperType_AudioUnit);
    EXPECT_TRUE (bare.contains ("**Format: AU**\n\n" + juce::String (ProductInfo::licence))) << bare;
    // A wrapper type that is not known leaves the name out but keeps the line.
    EXPECT_TRUE (KV_SettingsText::aboutText ({}, 99).contains ("**Format:**"));

    auto& editor = openDialog();
    auto& about = editor.body<KV_AboutSectionBody>();
    EXPECT_EQ (about.nameLabel.getText(), "Sorvane");
    EXPECT_TRUE (about.textView.text.contains ("**Format: VST3**"));
    EXPECT_TRUE (about.textView.text.contains ("### Software Evaluation"));
    ASSERT_NE (about.logo, nullptr);
    // Before its section is first selected the body has its default width of 280; the section area
    // then makes it 259, and the text wraps anew.
    EXPECT_EQ (about.getWidth(), 280);
    // The height of the text is rounded up so that its last line is not cut. If the layout came to
    // 400.2, t would be 401 + 8 = 409 and the whole body 36 + 409 + 8 = 453 high.
    const int t = static_cast<int> (std::ceil (about.textView.layoutHeight (280.0f))) + 8;
    EXPECT_EQ (about.getHeight(), 36 + t + 8);
    EXPECT_EQ (about.textView.getBottom(), about.getHeight());

    // In the dialog it gets the section's width and the height its text needs there.
    editor.overlay().selectSection (productSections.indexOf ("About"));
    EXPECT_EQ (about.getWidth(), 259);
    EXPECT_EQ (about.getHeight(), about.heightForWidth (259));
    EXPECT_LE (about.textView.layoutHeight (259.0f), (float) (about.getHeight() - about.textView.getY()));

    // The logo is drawn in its 26-pixel square at the top left.
    const auto image = about.createComponentSnapshot (about.getLocalBounds(), false);
    // The snapshot starts out transparent, so a pixel that differs from transparent black inside
    // the square was painted.
    EXPECT_TRUE (lnf_test::anyPixelDiffers (image, { 0, 0, 26, 26 }, juce::Colours::transparentBlack, 40));
}

TEST (SettingsTexts, InstructionsMarkUpMakesHeadingsAndBoldSpans)
{
    const juce::Font body (13.0f), bold (13.0f, juce::Font::bold), heading (15.0f, juce::Font::bold);
    const auto s = KV_InstructionsText::format ("### Title\nplain **strong** tail **open", body, bold, heading,
                                                juce::Colours::white);
    // The heading mark and the closed pair of asterisks are taken out of the text; the pair
    // without an end is kept as ordinary characters.
    EXPECT_EQ (s.getText(), "Title\nplain strong tail **open");

    // The font of the character at `index`: 'h' heading, 'b' bold, 'r' regular.
    const auto kindAt = [&s] (int index)
    {
        // Looks up the attribute that covers the character. The height is compared first, because
        // the heading font is bold as well: 15 against 13 is what tells the two apart.
        for (int i = 0; i < s.getNumAttributes(); ++i)
            if (const auto& a = s.getAttribute (i); a.range.contains (index))
                return a.font.getHeight() > 14.0f ? 'h' : (a.font.isBold() ? 'b' : 'r');
        return '?';
    };
    const auto text = s.getText();
    EXPECT_EQ (kindAt (text.indexOf ("Title")), 'h');
    EXPECT_EQ (kindAt (text.indexOf ("plain")), 'r');
    EXPECT_EQ (kindAt (text.indexOf ("strong")), 'b');
    EXPECT_EQ (kindAt (text.indexOf ("tail")), 'r');
    EXPECT_EQ (kindAt (text.indexOf ("**open")), 'r'); // an unclosed pair stays as written
}

//==============================================================================
// A look at the dialog: set SORVANE_SETTINGS_PNG to a folder to get one
// picture per section at scales 1 and 2.
TEST_F (SettingsDialog, EverySectionPaintsItsWidgetsInTheDialogTheme)
{
    const char* folderName = std::getenv ("SORVANE_SETTINGS_PNG");
    const auto save = [folderName] (const juce::Image& image, const juce::String& name)
    {
        if (folderName == nullptr)
            return;
        juce::File out (juce::String (folderName) + "/" + name + ".png");
        // JUCE's FileOutputStream appends to a file that exists, so a picture from an earlier run
        // has to go first.
        out.deleteFile();
        juce::FileOutputStream stream (out);
        juce::PNGImageFormat().writeImageToStream (image, stream);
    };
    auto& editor = openDialog();
    // Both scales go through one open dialog, which also shows that it follows the editor up to
    // scale 2 without being opened again.
    for (const float uiScale : { 1.0f, 2.0f })
    {
        editor.setScale (uiScale);
        auto& overlay = editor.overlay();
        for (int i = 0; i < (int) overlay.sections.size(); ++i)
        {
            overlay.selectSection (i);
            const auto image = overlay.createComponentSnapshot (overlay.getLocalBounds(), true);
            // Something is drawn in the section area, on the dialog's list background.
            const auto area = overlay.viewport.getBounds().withHeight (overlay.viewport.getHeight() / 2);
            // Only the upper half of the section area is searched, so that something drawn further
            // down cannot pass for the section's content.
            EXPECT_TRUE (lnf_test::anyPixelDiffers (image, area, overlay.frameColours->menuBackground, 40)) << overlay.sections[(size_t) i].name;
            save (image, "settings_" + juce::String (uiScale, 0) + "_" + overlay.sections[(size_t) i].name.removeCharacters (" "));
        }
    }

    // The link buttons as a build with addresses shows them.
    auto& lf = editor.overlay().lookAndFeel;
    KV_HelpSectionBody help (&lf, "https://example.com/a", "https://example.com/b", "https://example.com/c", "https://example.com/d");
    help.setTheme (lf.theme);
    help.setBounds (0, 0, 259 * 2, 180 * 2);
    KV_AboutSectionBody about (&lf, "Sorvane", nullptr, 0, "https://example.com/a", "https://example.com/b", "", juce::AudioProcessor::wrapperType_VST3);
    // This body works out its own size from the scale, while the help body above is given its
    // bounds by hand, at twice 259 x 180.
    about.setScale (2.0f);
    for (auto* c : std::initializer_list<juce::Component*> { &help, &about })
    {
        juce::Image image (juce::Image::ARGB, c->getWidth(), c->getHeight(), true);
        {
            // The inner block ends the Graphics object, so that drawing is finished before the
            // pixels are compared and the picture is saved.
            juce::Graphics g (image);
            // Filled with the same theme colour that the check compares against, so a difference
            // can come only from what the component paints over it.
            g.fillAll (lf.theme.raised);
            c->paintEntireComponent (g, false);
        }
        EXPECT_TRUE (lnf_test::anyPixelDiffers (image, c->getLocalBounds(), lf.theme.raised, 40));
        save (image, c == &help ? "links_help" : "links_about");
    }
}
