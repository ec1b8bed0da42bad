/*
 * Tests the settings dialog at two levels. The SettingsRules tests call pure functions for texts,
 * addresses, layout and the folder write probe, with no editor. The SettingsDialog tests build a
 * real processor and, where needed, an editor, then click controls and read back global
 * parameters, stored config values and dialog state. Clicks and their action strings travel
 * through the message loop, so a test must pump messages before it checks a result. Test
 * addresses, test links and the last selected section are static state shared by all dialogs, so
 * the fixture resets them around each test. Update checks run against a loopback server whose
 * answer a test can hold back.
 */
#include "editor/QuendalEditor.h"
#include "editor/SettingsOverlay.h"

#include "EditorTestSupport.h"

#include "../lookandfeel/LookAndFeelTestSupport.h"
#include "../processor/ProductTestHome.h"
#include "support/MessagePump.h"
#include "support/StubHttpServer.h"

#include "processor/PluginProcessor.h"
#include "processor/ProductInfo.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{
using test_http::StubHttpServer;

using TestEditor = editor_test::StillEditor;

// Fixture for the dialog tests. It adds the opening and clicking steps to the shared editor
// fixture; the editor is created on demand, so a test can store config values or set a server
// address before anything reads them.
class SettingsDialog : public editor_test::EditorOnProcessor<TestEditor>
{
protected:
    // The statics are reset here as well as in TearDown, so a test starts from the first section
    // and without overrides whatever ran before it in the same process.
    void SetUp() override
    {
        EditorOnProcessor::SetUp();
        ::setenv ("NO_PROXY", "*", 1);
        QuendalEditor::setVersionCheckAddressForTesting ({});
        SettingsOverlay::setLinksForTesting (std::nullopt);
        SettingsOverlay::lastSelectedView = 0;
    }

    // The base class tears down first, and the static overrides are cleared after it.
    void TearDown() override
    {
        EditorOnProcessor::TearDown();
        QuendalEditor::setVersionCheckAddressForTesting ({});
        SettingsOverlay::setLinksForTesting (std::nullopt);
        SettingsOverlay::lastSelectedView = 0;
    }

    // Pumps once after creation so that messages posted while the editor was being built are
    // handled before the test goes on.
    TestEditor& openEditor()
    {
        makeEditor();
        test_pump::pumpMessages();
        return *editor;
    }

    // The dialog as the editor's settings button opens it.
    SettingsOverlay& openSettings()
    {
        // A test that needs the editor earlier, for example to store values after its start, calls
        // openEditor() itself; that editor is then reused here.
        if (editor == nullptr)
            openEditor();
        // Calls the editor's handler directly instead of going through click(), so the dialog
        // content can be read on the next line without pumping.
        editor->buttonClicked (&editor->settingsButton);
        auto* settings = dynamic_cast<SettingsOverlay*> (editor->dialogContent);
        EXPECT_NE (settings, nullptr);
        EXPECT_NE (editor->dialog, nullptr);
        return *settings;
    }

    // A click as the user makes it: through the message loop, then the action
    // string through the message loop to the editor.
    static void click (juce::Button& b)
    {
        // triggerClick() only posts the click, so without the pump below a check right after it
        // would still see the old state. JUCE drops the click when the button is disabled at
        // delivery.
        b.triggerClick();
        test_pump::pumpMessages();
    }

    // Reads the processor's parameter rather than the dialog's control, which proves that an
    // action got all the way through.
    int global (int index) { return processor->m_global_params[index]->getValueInt(); }
};
} // namespace

//==============================================================================
// Plain rules

TEST (SettingsRules, UpdateStatusForEveryStoredState)
{
    // A fixed time in milliseconds keeps the table independent of the real clock.
    const auto now = std::int64_t { 1'800'000'000'000 };
    using Facts = SettingsRules::UpdateFacts;
    // One row for each state of the update section. The facts are positional: endpoint present,
    // search running, failure text, stored version, stored check time as text, and the current
    // time. The version to compare with is the product's own, 1.1.0, so a stored 1.2.0 is newer
    // and a stored 1.1.0 is up to date.
    const struct
    {
        const char* name;
        Facts facts;
        const char* text;
        // The expected button states. changesButtons is false in one row, the one with nothing
        // stored, where the text is empty too.
        bool check, download, changesButtons;
    } cases[] = {
        { "build without endpoint", { false, false, {}, "1.2.0", "1", now }, "This build does not check for updates.",
          false, false, true },
        { "searching wins over what is stored", { true, true, {}, "1.2.0", "1", now }, "Searching...", false, false, true },
        { "failure", { true, false, "http error status: 404", "1.2.0", "1", now },
          "Can't check update, http error status: 404\n", true, true, true },
        { "nothing stored", { true, false, {}, "", "", now }, "", true, false, false },
        { "version, no time", { true, false, {}, "1.1.0", "", now }, "Haven't searched for updates yet", true, false,
          true },
        { "time that is no number", { true, false, {}, "1.1.0", "12abc", now }, "Haven't searched for updates yet",
          true, false, true },
        { "newer version", { true, false, {}, "1.2.0", "5", now },
          "A product update is available!\nPlease download version 1.2.0", true, true, true },
        { "same version", { true, false, {}, "1.1.0", juce::String (now - 3 * 3600000).toRawUTF8(), now },
          "Product is up to date.\nSearched for updates 3 hour(s) ago.", true, false, true },
    };
    for (const auto& c : cases)
    {
        // Names the failing row in the output, since every row runs through the same assertions.
        SCOPED_TRACE (c.name);
        const auto status = SettingsRules::updateStatus (c.facts);
        EXPECT_EQ (status.text, juce::String (c.text));
        EXPECT_EQ (status.checkEnabled, c.check);
        EXPECT_EQ (status.downloadEnabled, c.download);
        EXPECT_EQ (status.changesButtons, c.changesButtons);
    }

    // Ages in milliseconds at the edges between units. The largest unit that fits is used and cut
    // down: 86400000 - 60000 is 23 h 59 min and gives 23 hours. Seconds round instead: 600 ms
    // gives 1 second, while 400 ms gives "just a moment". A negative age, from a clock set back,
    // also counts as just now.
    const struct
    {
        std::int64_t elapsed;
        const char* line;
    } ages[] = {
        { 40LL * 86400000, "Searched for updates 40 day(s) ago." },
        { 86400000 - 60000, "Searched for updates 23 hour(s) ago." },
        { 59 * 60000 + 59999, "Searched for updates 59 minute(s) ago." },
        { 600, "Searched for updates 1 second(s) ago." },
        { 400, "Searched for updates just a moment ago." },
        { -5000, "Searched for updates just a moment ago." },
    };
    for (const auto& a : ages)
        EXPECT_EQ (SettingsRules::ageLine (a.elapsed), juce::String (a.line)) << a.elapsed;
}

// Latency in milliseconds is samples divided by rate times 1000: 441 / 44100 * 1000 = 10.000. The
// about text is checked by its start and end, so the part between them may change freely.
TEST (SettingsRules, ProcessingAndAboutTexts)
{
    EXPECT_EQ (SettingsRules::processingText (0, 44100.0),
               "Plugin Latency: 0 samples (0.000 ms)\n\nI/O Sample-Rate: " + juce::String (44100.0) + " Hz");
    EXPECT_TRUE (SettingsRules::processingText (441, 44100.0).startsWith ("Plugin Latency: 441 samples (10.000 ms)"));
    // No sample rate yet: no division by zero, no "inf".
    EXPECT_TRUE (SettingsRules::processingText (64, 0.0).startsWith ("Plugin Latency: 64 samples (0.000 ms)"));

    const auto about = SettingsRules::aboutText (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_TRUE (about.startsWith ("** Beta 1 **\n\nVersion: 1.1.0\nCommit: " + juce::String (ProductInfo::commit())
                                   + "\nFormat: VST3 64-bit\n\n"))
        << about;
    EXPECT_TRUE (about.endsWith ("\n\n" + juce::String (ProductInfo::licence) + "\n"));
    EXPECT_FALSE (about.containsIgnoreCase ("rights reserved"));
    EXPECT_FALSE (about.containsIgnoreCase ("intel"));
    // The standalone program has no plug-in format to name, so the line holds just the word size.
    EXPECT_TRUE (SettingsRules::aboutText (juce::AudioProcessor::wrapperType_Standalone).contains ("\nFormat: 64-bit\n"));
}

TEST (SettingsRules, OnlySecureWebAddressesAndPlainMailAddressesAreOpened)
{
    // toString (false) leaves out query parameters; this address has none, so the comparison
    // covers all of it.
    EXPECT_EQ (SettingsRules::webAddress ("https://example.org/manual").toString (false),
               "https://example.org/manual");
    // Anything refused comes back as an empty URL. The list covers other schemes, https with no
    // host, a leading space and a space within the host.
    for (const char* bad : { "", "http://example.org/", "file:///etc/passwd", "javascript:alert(1)", "https://",
                             " https://example.org", "https://exa mple.org/" })
        EXPECT_TRUE (SettingsRules::webAddress (bad).isEmpty()) << bad;

    // The product name becomes part of the subject, so its spaces must be encoded as %20; the
    // parentheses stay as they are.
    EXPECT_EQ (SettingsRules::supportMail ("help@example.org", "Sorvane (Beta)").toString (true),
               "mailto:help@example.org?subject=Technical%20support%20for%20Sorvane%20(Beta)");
    // Refused are a missing or doubled @, an empty name, a host without a dot or starting with
    // one, a space, and a question mark, which would add further mail fields such as cc to the
    // link.
    for (const char* bad : { "", "help", "@example.org", "a@b@example.org", "help@example", "help@example.org?cc=x",
                             "he lp@example.org", "help@.example.org" })
        EXPECT_TRUE (SettingsRules::supportMail (bad, "Sorvane").isEmpty()) << bad;
}

// The probe has to write to find out whether a folder is writable. This test pins down that it
// leaves existing contents, permissions and the file list as they were.
TEST (SettingsRules, WriteProbeTouchesNothingButItsOwnFile)
{
    const juce::TemporaryFile temp;
    const auto folder = temp.getFile();
    ASSERT_TRUE (folder.createDirectory());

    // Files of the folder, one named as a careless probe would name its own.
    const auto existing = folder.getChildFile (".tmp");
    ASSERT_TRUE (existing.replaceWithText ("somebody's data"));
    const auto nested = folder.getChildFile ("sub").getChildFile ("file.conf");
    // Made read-only below, so a probe that changed permissions recursively would show up in this
    // file's mode.
    ASSERT_TRUE (nested.create());
    ::chmod (nested.getFullPathName().toRawUTF8(), 0444);
    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    // st_mode holds the file type as well as the permission bits, so comparing whole values
    // catches a change in either.
    const auto modeOf = [] (const juce::File& f)
    {
        struct stat st {};
        ::stat (f.getFullPathName().toRawUTF8(), &st);
        return st.st_mode;
    };
    // Taken after the chmod calls and before the probe; the order matters, as these are the values
    // the probe must preserve.
    const auto folderMode = modeOf (folder), nestedMode = modeOf (nested);

    EXPECT_TRUE (SettingsRules::probeWriteAccess (folder).wasOk());
    EXPECT_EQ (existing.loadFileAsString(), "somebody's data");
    EXPECT_EQ (modeOf (folder), folderMode);
    EXPECT_EQ (modeOf (nested), nestedMode);
    // Hidden files are ignored here, so ".tmp" drops out and the one entry counted is the folder
    // "sub".
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
               1);
    // This search is not recursive and does include hidden files, so the single hit is ".tmp"; a
    // leftover probe file, hidden or not, would make it two.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 1) << "no probe file left behind";

    // A missing folder is made; a file in its place is refused, and kept.
    const auto missing = folder.getChildFile ("new");
    EXPECT_TRUE (SettingsRules::probeWriteAccess (missing).wasOk());
    EXPECT_TRUE (missing.isDirectory());
    EXPECT_TRUE (SettingsRules::probeWriteAccess (existing).failed());
    EXPECT_EQ (existing.loadFileAsString(), "somebody's data");
    ::chmod (nested.getFullPathName().toRawUTF8(), 0644);
}

// Checks the entry positions at each test scale. Offsets are compared through the same len() that
// the layout uses, so rounding at fractional scales cannot cause false failures.
TEST (SettingsRules, NavigationSkipsTheAaxEntryOutsideAax)
{
    for (float s : lnf_test::scales)
    {
        SCOPED_TRACE (s);
        const auto len = [s] (float l) { return SettingsRules::len (l, s); };
        const auto plain = SettingsRules::navigation (s, false);
        // Entry 3 is the AAX one. Outside AAX it gets an empty rectangle and takes up no row, so
        // entry 4 follows entry 2 by one step of 23.
        EXPECT_TRUE (plain.buttons[3].isEmpty());
        EXPECT_EQ (plain.buttons[0], juce::Rectangle<int> (len (15), len (15), len (100), len (22)));
        // "Updates" directly below "Local Data", the marker beside it.
        EXPECT_EQ (plain.buttons[5].getY(), plain.buttons[4].getY() + len (23));
        EXPECT_EQ (plain.buttons[4].getY(), plain.buttons[2].getY() + len (23));
        EXPECT_EQ (plain.marker, juce::Rectangle<int> (len (66), plain.buttons[5].getY() + len (6), len (10), len (10)));

        const auto aax = SettingsRules::navigation (s, true);
        // With AAX the entry takes its own row, which pushes the later ones down: entry 7 sits one
        // step of 23 lower than without it.
        EXPECT_EQ (aax.buttons[3].getY(), aax.buttons[2].getY() + len (23));
        EXPECT_EQ (aax.buttons[7].getY(), plain.buttons[7].getY() + len (23));
    }
    // In a 460 by 360 dialog the area starts at x 120 and ends at 445, which leaves 15 on the
    // right; from y 15 it ends at 355, which leaves 5 below.
    EXPECT_EQ (SettingsRules::contentArea (460, 360, 1.0f), juce::Rectangle<int> (120, 15, 325, 340));
}

//==============================================================================
// The dialog in the editor

TEST_F (SettingsDialog, OpensFromTheEditorWithItsSettingsAndSections)
{
    // The values are stored before the dialog opens, because the test is about what the dialog
    // reads on opening. The parameter takes a normalised value, so 150 is converted first.
    processor->m_global_params[GlobalParamList::mouseSensitivity]->setNormalizedValue (
        processor->m_global_params[GlobalParamList::mouseSensitivity]->logicalToNormalized (150), true, 0xffff);
    manager().setConfigValue ("sliderIncrement", "mode", "1");
    manager().setConfigValue ("on_load", "AAX_useLegacyPluginID", "1");
    manager().setConfigValue ("refreshRate", "fps", "60");

    auto& s = openSettings();
    ASSERT_NE (editor->dialog, nullptr);
    EXPECT_TRUE (editor->dialog->isModalDialog());
    EXPECT_EQ (editor->dialog->getName(), "SETTINGS");
    EXPECT_EQ (s.getWidth(), 460);
    EXPECT_EQ (s.getHeight(), 360);

    EXPECT_EQ (s.getSelectedMouseSensitivity(), 150);
    // Mode "1" shows as the mouse button off and the invert box on, with "Stepped" as the left
    // label. The two controls are opposite views of one setting.
    EXPECT_FALSE (s.mouseButton.getToggleState());
    EXPECT_TRUE (s.invertButton.getToggleState());
    EXPECT_EQ (s.mouseButton.leftLabel(), "Stepped");
    EXPECT_TRUE (s.legacyIdButton.getToggleState());
    EXPECT_FALSE (s.oldStepButton.getToggleState());
    EXPECT_TRUE (s.scaleButtons[0].getToggleState());
    EXPECT_EQ (s.processingText.getText(),
               SettingsRules::processingText (processor->getLatencySamples(), processor->getLastSampleRate()));
    // Whatever is stored, the frame rate shows 100 and cannot be changed here.
    EXPECT_EQ (s.framerateSlider.getValue(), 100.0);
    EXPECT_FALSE (s.framerateSlider.isEnabled());
    EXPECT_EQ (s.framerateSlider.getTextFromValue (100.0), "100 FPS");

    // A VST3 host: seven entries, and the first section on show.
    int shown = 0;
    for (auto& b : s.navButtons)
        shown += b.isVisible() ? 1 : 0;
    EXPECT_EQ (shown, 7);
    EXPECT_EQ (s.navButtons[5].getY(), s.navButtons[4].getBottom() + 1);
    EXPECT_EQ (s.getShownView(), 0);
    // The shown section is the content area's single child. Sections are swapped in and out, not
    // stacked and hidden.
    EXPECT_EQ (s.contentArea.getNumChildComponents(), 1);
    EXPECT_EQ (s.contentArea.getChildComponent (0), &s.sections[0]);
    EXPECT_EQ (s.sections[0].getBounds(), s.contentArea.getLocalBounds());

    // Each section holds its own controls; the local data section is the manager's.
    EXPECT_EQ (s.linearButton.getParentComponent(), &s.sections[0]);
    EXPECT_EQ (s.framerateSlider.getParentComponent(), &s.sections[1]);
    EXPECT_EQ (s.localData.getParentComponent(), &s.sections[4]);
    EXPECT_EQ (s.localData.getBounds(), s.sections[4].getLocalBounds());
    EXPECT_EQ (s.localData.localDataLabel.getText(), "Local Data Management");
    EXPECT_EQ (s.updatesLabel.getText(), "Product Updates");
    EXPECT_EQ (s.productNameLabel.getText(), "Sorvane");
    EXPECT_TRUE (s.aboutText.getText().contains ("Version: 1.1.0"));

    // A navigation click shows its section, and a new dialog starts there,
    // also one of another instance.
    click (s.navButtons[5]);
    EXPECT_EQ (s.getShownView(), 5);
    EXPECT_EQ (s.contentArea.getChildComponent (0), &s.sections[5]);
    EXPECT_TRUE (s.navButtons[5].getToggleState());
    EXPECT_FALSE (s.navButtons[0].getToggleState());
    click (s.navButtons[5]);
    EXPECT_TRUE (s.navButtons[5].getToggleState()) << "a second click keeps the entry selected";

    // A second processor with its own editor and manager shares nothing with the first but static
    // state, so starting at section 5 shows that the selection is kept per process, not per
    // instance.
    SorvaneProcessor other;
    TestEditor otherEditor (&other);
    SettingsOverlay second ("SETTINGS", other.wrapperType, &other.m_dado_param_manager, &otherEditor);
    EXPECT_EQ (second.getShownView(), 5);
}

// Follows actions from control to storage: some end in global parameters, others in config values,
// and the scale changes the editor and dialog as well.
TEST_F (SettingsDialog, ClicksSendActionsThatTheEditorApplies)
{
    auto& s = openSettings();

    click (s.linearButton);
    EXPECT_EQ (global (GlobalParamList::sliderMode), 1);
    click (s.velocityButton);
    EXPECT_EQ (global (GlobalParamList::sliderMode), 0);

    // The slider notifies at once, but its action still reaches the editor through the message
    // loop, hence the pump before the check.
    s.sensitivitySlider.setValue (42.0, juce::sendNotificationSync);
    test_pump::pumpMessages();
    EXPECT_EQ (global (GlobalParamList::mouseSensitivity), 42);

    // The mouse picture and the tick box flip together, and the stored mode follows.
    ASSERT_TRUE (s.mouseButton.getToggleState());
    EXPECT_EQ (s.mouseButton.leftLabel(), "Continuous");
    click (s.mouseButton);
    EXPECT_FALSE (s.mouseButton.getToggleState());
    EXPECT_TRUE (s.invertButton.getToggleState());
    EXPECT_EQ (s.mouseButton.leftLabel(), "Stepped");
    EXPECT_EQ (s.mouseButton.rightLabel(), "Continuous");
    EXPECT_EQ (config ("sliderIncrement", "mode"), "1");
    click (s.invertButton);
    EXPECT_TRUE (s.mouseButton.getToggleState());
    EXPECT_EQ (config ("sliderIncrement", "mode"), "0");

    click (s.highestQualityButton);
    EXPECT_TRUE (processor->isAlwaysHighestQuality());
    EXPECT_EQ (config ("rendering", "always_highest_quality"), "yes");

    // The starting state is read, not assumed. One click must set both the check and the
    // notification parameter to its opposite.
    const bool autoCheck = s.autoCheckButton.getToggleState();
    s.autoCheckButton.setEnabled (true); // this build has no endpoint; the action still works
    click (s.autoCheckButton);
    EXPECT_EQ (global (GlobalParamList::checkForUpdate), autoCheck ? 0 : 1);
    EXPECT_EQ (global (GlobalParamList::showUpdateNotifications), autoCheck ? 0 : 1);

    // The scale: the editor and the dialog both follow, and it is stored.
    click (s.scaleButtons[3]);
    // The editor has resized the dialog by now. Its size is not an exact doubling: 460 by 360
    // becomes 921 by 721.
    EXPECT_EQ (editor->scale, 2.0f);
    EXPECT_EQ (s.getWidth(), 921);
    EXPECT_EQ (s.getHeight(), 721);
    EXPECT_EQ (s.sensitivitySlider.getWidth(), SettingsRules::len (60, 2.0f));
    EXPECT_EQ (config ("ui_scale", "scale"), "2.00");
}

// In reset() the first argument is the slider mode, the sixth the scale, and the seventh and
// eighth the latency in samples and the sample rate.
TEST_F (SettingsDialog, ResetLeavesUnknownValuesAlone)
{
    auto& s = openSettings();
    // No scale button stands for 1.1, so none is lit and the selected scale falls back to 1.0.
    s.reset (2, 100, 0, false, false, 1.1f, 0, 44100.0, false);
    for (auto& b : s.scaleButtons)
        EXPECT_FALSE (b.getToggleState());
    EXPECT_EQ (s.getSelectedScale(), 1.0f);
    // Slider mode 2 keeps what the radios showed.
    EXPECT_TRUE (s.velocityButton.getToggleState());
    EXPECT_FALSE (s.linearButton.getToggleState());

    // A new dialog has no earlier radio choice to keep, so the unknown slider mode 2 leaves both
    // radios off. The scale 1.5 does have a button and is taken over.
    SettingsOverlay fresh ("SETTINGS", processor->wrapperType, &manager(), editor.get());
    fresh.reset (2, 100, 0, false, false, 1.5f, 441, 44100.0, false);
    EXPECT_FALSE (fresh.velocityButton.getToggleState());
    EXPECT_FALSE (fresh.linearButton.getToggleState());
    EXPECT_EQ (fresh.getSelectedScale(), 1.5f);
    EXPECT_TRUE (fresh.processingText.getText().contains ("441 samples (10.000 ms)"));
}

TEST_F (SettingsDialog, LinksAreHiddenWithoutAddressesAndOpenOnlyTheirOwn)
{
    // This build's addresses are empty: no link button shows, the section says so.
    {
        // The braces end this dialog before the test links are set, and the dialog below is
        // constructed after them.
        SettingsOverlay s ("SETTINGS", processor->wrapperType, &manager(), nullptr);
        for (auto* b : { &s.manualButton, &s.videoButton, &s.bugReportButton, &s.supportButton, &s.downloadButton,
                         &s.websiteButton, &s.socialButton })
            EXPECT_FALSE (b->isVisible()) << b->getButtonText();
        EXPECT_TRUE (s.noLinksText.isVisible());
    }

    SettingsRules::Links links;
    links.manual = "https://docs.example.org/sorvane";
    links.bugReport = "http://insecure.example.org/"; // not https: hidden
    links.supportEmail = "support@example.org";
    links.productPage = "https://example.org/sorvane";
    SettingsOverlay::setLinksForTesting (links);

    SettingsOverlay s ("SETTINGS", processor->wrapperType, &manager(), nullptr);
    s.setScale (1.0f);
    juce::StringArray opened;
    // Replaces the real opening of addresses, so no browser or mail program starts. toString
    // (true) keeps the query, which carries the mail subject.
    s.openUrl = [&] (const juce::URL& u) { opened.add (u.toString (true)); };
    EXPECT_TRUE (s.manualButton.isVisible());
    EXPECT_FALSE (s.videoButton.isVisible());
    EXPECT_FALSE (s.bugReportButton.isVisible());
    EXPECT_TRUE (s.supportButton.isVisible());
    EXPECT_FALSE (s.noLinksText.isVisible());
    // The product page serves both the download and the website button, so one address makes both
    // visible.
    EXPECT_TRUE (s.downloadButton.isVisible());
    EXPECT_TRUE (s.websiteButton.isVisible());
    EXPECT_FALSE (s.socialButton.isVisible());
    // The visible buttons close up: the second one takes the second row.
    EXPECT_EQ (s.supportButton.getY(), SettingsRules::len (34, 1.0f) + SettingsRules::len (24, 1.0f));

    for (auto* b : { &s.manualButton, &s.supportButton, &s.websiteButton })
        click (*b);
    EXPECT_EQ (opened, juce::StringArray ({ "https://docs.example.org/sorvane",
                                            "mailto:support@example.org?subject=Technical%20support%20for%20Sorvane",
                                            "https://example.org/sorvane" }));
}

TEST_F (SettingsDialog, AaxFlagsAreStoredAndNothingElseIsTouched)
{
    // The wrapper type is passed in, so the AAX section can be tested without such a host. There
    // is no editor either: the dialog itself stores these flags through the manager.
    SettingsOverlay s ("SETTINGS", juce::AudioProcessor::wrapperType_AAX, &manager(), nullptr);
    s.setScale (1.0f);
    int shown = 0;
    for (auto& b : s.navButtons)
        shown += b.isVisible() ? 1 : 0;
    EXPECT_EQ (shown, 8);
    EXPECT_FALSE (s.legacyIdButton.getBounds().isEmpty());

    // A file of the host program: setting the flag leaves it alone.
    const auto hostFile = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Avid")
                              .getChildFile ("Pro Tools")
                              .getChildFile ("InstalledAAXPlugIns");
    ASSERT_TRUE (hostFile.create());

    click (s.legacyIdButton);
    EXPECT_EQ (config ("on_load", "AAX_useLegacyPluginID"), "1");
    EXPECT_TRUE (hostFile.existsAsFile());
    click (s.oldStepButton);
    EXPECT_EQ (config ("on_load", "AAX_stepped_force_old_behavior"), "1");
    click (s.oldStepButton);
    EXPECT_EQ (config ("on_load", "AAX_stepped_force_old_behavior"), "0");

    // The texts are collected after all clicks, so the list holds the messages of several alerts
    // and contains() looks for each expected one among them.
    const auto alerts = editor_test::openAlertTexts();
    EXPECT_TRUE (alerts.contains ("Flag updated. Legacy Plugin ID support is now active. Please restart Pro Tools and "
                                  "reload the affected session."))
        << alerts.joinIntoString (" | ").toStdString();
    EXPECT_TRUE (alerts.contains ("Flag updated. Old step mode is now inactive. Please reload the affected session."));
    // Two levels up from the file is the outermost folder of the path built above, so the whole
    // tree goes.
    hostFile.getParentDirectory().getParentDirectory().deleteRecursively();
}

//==============================================================================
// The update check against a loopback server

TEST_F (SettingsDialog, UpdatesShowSearchingUntilTheAnswerArrives)
{
    // The reply is changed by the test while the server's handler may read it from another thread,
    // so both sides take this lock.
    std::mutex replyLock;
    // The last field makes the server hold the answer until release(), which gives the test a
    // lasting "Searching..." state to look at.
    StubHttpServer::Reply next { 200, "1.2.0", true };
    StubHttpServer server ([&] (const std::string&) {
        const std::lock_guard<std::mutex> lock (replyLock);
        return next;
    });
    ASSERT_TRUE (server.running());
    QuendalEditor::setVersionCheckAddressForTesting (server.address());
    // The editor must exist before the values are stored, since the first editor of a version
    // resets them. openSettings() then reuses it.
    openEditor();
    manager().setConfigValue ("last_update_check", "version", "1.1.0");
    manager().setConfigValue ("last_update_check", "time",
                              juce::String (juce::Time::currentTimeMillis() - 2LL * 86400000 - 1000));

    auto& s = openSettings();
    s.stopTimer(); // the test ticks it
    s.showView (5);
    EXPECT_EQ (s.updateText.getText(), "Product is up to date.\nSearched for updates 2 day(s) ago.");
    EXPECT_TRUE (s.checkUpdateButton.isEnabled());
    EXPECT_FALSE (s.downloadButton.isEnabled());
    EXPECT_FALSE (s.updateMarker.isVisible());

    // Asked: the old result is gone at once, and stays gone while the server
    // holds its answer back, however long the dialog ticks.
    click (s.checkUpdateButton);
    EXPECT_EQ (s.updateText.getText(), "Searching...");
    EXPECT_FALSE (s.checkUpdateButton.isEnabled());
    // Makes sure that the request has really arrived, so the ticks below run during a live fetch
    // and not before it.
    ASSERT_TRUE (server.waitForRequests (1));
    // Five ticks are more than the two that end a search whose request did not start, so this
    // shows that a running fetch keeps the search alive.
    for (int i = 0; i < 5; ++i)
    {
        s.timerCallback();
        test_pump::pumpMessages();
    }
    EXPECT_EQ (s.updateText.getText(), "Searching...");
    EXPECT_TRUE (s.isSearchingForUpdate());

    server.release();
    ASSERT_TRUE (test_pump::pumpUntil ([&] { return ! s.isSearchingForUpdate(); }));
    EXPECT_EQ (s.updateText.getText(), "A product update is available!\nPlease download version 1.2.0");
    EXPECT_TRUE (s.checkUpdateButton.isEnabled());
    EXPECT_TRUE (s.downloadButton.isEnabled());
    EXPECT_TRUE (s.updateMarker.isVisible());
    EXPECT_TRUE (editor->updateAvailable);

    // A failed check says so, and a new one shows "Searching..." again first.
    {
        const std::lock_guard<std::mutex> lock (replyLock);
        next = { 404, "", false };
    }
    // The result can reach the dialog before the fetcher's thread has ended. Waiting here lets the
    // second check start with no fetch under way.
    ASSERT_TRUE (test_pump::pumpUntil ([&] { return ! editor->versionFetcher.isThreadRunning(); }));
    // The click goes through the message loop, which may already carry the
    // quick 404 back (the held answer above showed "Searching..." already).
    click (s.checkUpdateButton);
    ASSERT_TRUE (test_pump::pumpUntil ([&] { return ! s.isSearchingForUpdate(); }));
    // The failure may reach the dialog as the fetcher's fault or as the
    // editor's stored result; the text is the same but for the line end.
    EXPECT_EQ (s.updateText.getText().trimEnd(), "Can't check update, http error status: 404");
    EXPECT_TRUE (s.checkUpdateButton.isEnabled());
    EXPECT_EQ (server.requests(), 2u);

    // An update banner clears the editor's flag; the stored newer version
    // still tells the dialog that an update exists.
    editor->updateAvailable = false;
    // The last argument passes on the editor's cleared flag. The stored version alone must bring
    // the message back, in place of the failure text.
    s.reset (0, 100, 0, true, true, 1.0f, 0, 44100.0, false);
    EXPECT_TRUE (s.updateText.getText().startsWith ("A product update is available!"));
}

// Covers the way out for a search that would otherwise wait for an answer that cannot come.
TEST_F (SettingsDialog, ASearchWhoseRequestNeverStartedEnds)
{
    StubHttpServer server ({ 200, "1.1.0" });
    ASSERT_TRUE (server.running());
    // A usable address is needed while the dialog opens, or the check button would be disabled and
    // the click below would do nothing.
    QuendalEditor::setVersionCheckAddressForTesting (server.address());
    auto& s = openSettings();
    s.stopTimer(); // the test ticks it

    // The editor cannot ask any more (as when its fetcher dropped the request).
    QuendalEditor::setVersionCheckAddressForTesting ("https://");
    click (s.checkUpdateButton);
    EXPECT_FALSE (editor->versionFetcher.isThreadRunning());
    EXPECT_EQ (s.updateText.getText(), "Searching...");
    // The first tick without a running fetch still shows the search; the second one gives up. This
    // grace of one tick leaves room for a request that is just starting.
    s.timerCallback();
    EXPECT_EQ (s.updateText.getText(), "Searching...");
    s.timerCallback();
    EXPECT_FALSE (s.isSearchingForUpdate());
    // By the rules table this text means that a version is stored but no time of a check. The
    // search that was given up left no time behind.
    EXPECT_EQ (s.updateText.getText(), "Haven't searched for updates yet");
    EXPECT_TRUE (s.checkUpdateButton.isEnabled());
    EXPECT_EQ (server.requests(), 0u);
}

TEST_F (SettingsDialog, ABuildWithoutEndpointSaysItDoesNotCheck)
{
    auto& s = openSettings();
    EXPECT_EQ (s.updateText.getText(), "This build does not check for updates.");
    EXPECT_FALSE (s.checkUpdateButton.isEnabled());
    EXPECT_FALSE (s.autoCheckButton.isEnabled());
    // The button is disabled, so the click has no effect: no search begins and no fetcher thread
    // starts.
    click (s.checkUpdateButton);
    EXPECT_FALSE (s.isSearchingForUpdate());
    EXPECT_FALSE (editor->versionFetcher.isThreadRunning());
    // An answer can still not turn it into a claim.
    s.refreshProductUpdateText ({});
    EXPECT_EQ (s.updateText.getText(), "This build does not check for updates.");
}

//==============================================================================
// Looks

TEST_F (SettingsDialog, RendersEverySectionAtScalesOneAndTwo)
{
    StubHttpServer server ({ 200, "1.2.0" });
    QuendalEditor::setVersionCheckAddressForTesting (server.address());
    openEditor(); // a first editor of this version resets what is stored
    // A version above 1.1.0 makes the update marker visible, which the last check of each scale
    // depends on.
    manager().setConfigValue ("last_update_check", "version", "1.3.0");
    manager().setConfigValue ("last_update_check", "time", juce::String (juce::Time::currentTimeMillis() - 90000));
    SettingsRules::Links links;
    links.manual = links.video = links.productPage = links.social = "https://example.org/";
    links.supportEmail = "support@example.org";
    SettingsOverlay::setLinksForTesting (links);

    auto& s = openSettings();
    // Kept beside the test program (in the build tree) for a developer to look at.
    const auto outDir = juce::File::getCurrentWorkingDirectory().getChildFile ("settings-png");
    outDir.createDirectory();

    for (float scale : { 1.0f, 2.0f })
    {
        s.setScale (scale);
        // Section 3 is left out because it belongs to AAX and has no navigation entry in this
        // wrapper type.
        for (int view : { 0, 1, 2, 4, 5, 6, 7 })
        {
            SCOPED_TRACE (juce::String (scale) + " view " + juce::String (view));
            s.showView (view);
            const auto image = s.createComponentSnapshot (s.getLocalBounds(), true, 1.0f);
            juce::PNGImageFormat png;
            const auto file = outDir.getChildFile ("settings-" + juce::String (scale, 0) + "-" + juce::String (view) + ".png");
            // juce::FileOutputStream appends to an existing file, so an image from an earlier run
            // has to go first.
            file.deleteFile();
            juce::FileOutputStream out (file);
            png.writeImageToStream (image, out);

            // The light background at the bottom left, under the navigation.
            EXPECT_TRUE (lnf_test::pixelNear (image, 5, image.getHeight() - 5, juce::Colour (0xffeeeeee)));
            // The selected entry and the section's heading have ink.
            EXPECT_TRUE (lnf_test::anyPixelDiffers (image, s.navButtons[view].getBounds(), juce::Colour (0xffeeeeee)));
            // Looks at just the top strip of 22 scaled units, where the heading is, so ink from
            // controls further down cannot satisfy the check.
            EXPECT_TRUE (lnf_test::anyPixelDiffers (
                image, s.contentArea.getBounds().withHeight (SettingsRules::len (22, scale)), juce::Colour (0xffeeeeee)));
        }
        // The blue update marker beside "Updates".
        ASSERT_TRUE (s.updateMarker.isVisible());
        const auto image = s.createComponentSnapshot (s.getLocalBounds(), true, 1.0f);
        const auto m = s.updateMarker.getBounds();
        // Samples near the marker's left edge at mid height. With a width of 10 the integer
        // division 10 / 6 gives 1, so the point is 2 pixels in. The tolerance of 40 lets a
        // slightly blended blue pass.
        EXPECT_TRUE (lnf_test::pixelNear (image, m.getX() + 1 + m.getWidth() / 6, m.getCentreY(), juce::Colour (0xff0084f2), 40));
    }
}
