/*
 * Checks an audio plug-in's editor window from three sides: pure layout, settings and version
 * rules called without a window, an editor opened on a real processor, and its version check
 * against a local stub server. Most window tests open the editor with its tick thread stopped and
 * call the poll by hand, so a state change can be tied to an exact tick number. Configuration runs
 * through the processor's manager and is often read back from the file on disk, which is also how
 * two editors learn of each other's choices. The version-check address is static and shared by all
 * editors, so it is cleared around the tests that could set it.
 */
#include "editor/DynamicHelpOverlay.h"
#include "editor/PresetConfirmOverlays.h"
#include "editor/PresetNameOverlays.h"
#include "editor/QuendalEditor.h"
#include "editor/SettingsOverlay.h"

#include "EditorTestSupport.h"

#include "../lookandfeel/LookAndFeelTestSupport.h"
#include "../processor/ProductTestHome.h"
#include "support/FileWrites.h"
#include "support/MessagePump.h"
#include "support/StubHttpServer.h"

#include "processor/KVP.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{
using test_http::StubHttpServer;

//==============================================================================
// Polls of every test editor, alive or deleted.
int pollsEverRun = 0;

// The smallest product editor: takes its size and counts its polls.
class TestEditor : public QuendalEditor
{
public:
    explicit TestEditor (QuendalAudioProcessor* p) : QuendalEditor (p) { forceScale(); }

    // While set, ticks from the editor's own thread are dropped, so a test
    // that runs the poll itself starts from tick 0 however slow the build is.
    static inline bool ignoreThreadTicks = false;

    // The editor's poll with three stages: drop the tick, count it, then run either the test's
    // hook or the real poll. Both counters rise before the hook runs, so a tick that deletes the
    // editor is still counted.
    void timerCallback() override
    {
        // The flag alone does not silence poll(): that method sets polling first, so a manual tick
        // passes while one from the thread is dropped uncounted.
        if (ignoreThreadTicks && ! polling)
            return;
        ++ticks;
        ++pollsEverRun;
        if (onPoll != nullptr)
        {
            // May delete this editor: nothing here touches it afterwards.
            const auto action = onPoll;
            // The call goes through a local copy because the member function object dies with the
            // editor. Calling onPoll directly would destroy the callable while it is still
            // running.
            action();
            return;
        }
        QuendalEditor::timerCallback();
    }

    // When set, it replaces the product's poll completely, so nothing else in the editor advances
    // on that tick.
    std::function<void()> onPoll;

    // Runs the poll synchronously on the calling thread, with no message posted and no wait, so
    // the effects of exactly this many ticks can be checked on return.
    void poll (int times = 1)
    {
        // The setter writes polling back when it goes out of scope, so the editor must still exist
        // then. A hook that deletes the editor has to be reached through a posted tick message
        // instead.
        const juce::ScopedValueSetter<bool> manual (polling, true);
        for (int i = 0; i < times; ++i)
            timerCallback();
    }

    bool polling = false;

    // Ticks accepted by this one editor, without upper limit. The product's own tickCount stops at
    // 50, so it cannot serve to show that ticks keep coming.
    int ticks = 0;
};

const juce::Colour black (0xff000000);

// Fixture for the tests that need a processor. It relies on its base for the processor and for the
// editor in use, and adds a known version-check state and an editor without timing noise.
class EditorBase : public editor_test::EditorOnProcessor<TestEditor>
{
protected:
    void SetUp() override
    {
        // The base goes first in both SetUp and TearDown; this class then only has to put the
        // shared static address into its empty state.
        EditorOnProcessor::SetUp();
        // A proxy from the environment must not take the loopback requests.
        ::setenv ("NO_PROXY", "*", 1);
        QuendalEditor::setVersionCheckAddressForTesting ({});
    }

    void TearDown() override
    {
        // The address is cleared again here because TearDown also runs after a failed ASSERT has
        // left the test early, and an address left behind would point later editors at a server
        // that is gone.
        EditorOnProcessor::TearDown();
        QuendalEditor::setVersionCheckAddressForTesting ({});
    }

    // An editor whose poll only the test runs.
    TestEditor& openStill()
    {
        // Must be set before the editor exists: its thread starts during construction, so ticks
        // can already be queued by the time makeEditor returns.
        const juce::ScopedValueSetter<bool> hold (TestEditor::ignoreThreadTicks, true);
        auto& e = makeEditor();
        // The 5000 ms is an upper limit for the thread to end, not a delay.
        e.timerThread.stopThread (5000);
        // Delivers ticks that were queued before the thread stopped while they are still being
        // dropped. Without this pump they would count as soon as the flag is restored, and tick
        // numbers would be off.
        test_pump::pumpMessages();
        return e;
    }

    // What the file on disk holds.
    static juce::String diskConfig (const juce::String& section, const juce::String& key)
    {
        // The parsed tree has to stay alive in root because element points into it. A missing file
        // or section gives "<missing>", while a missing attribute in an existing section gives an
        // empty string.
        const auto root = readConfig();
        const auto* element = root != nullptr ? root->getChildByName (section) : nullptr;
        return element != nullptr ? element->getStringAttribute (key) : juce::String ("<missing>");
    }

    // Takes the value in its plain form, such as 1.0 for a switch that is on, and converts it,
    // because the parameter is set in normalized form.
    void setGlobal (int index, double value)
    {
        auto* p = processor->m_global_params[index];
        p->setNormalizedValue (p->logicalToNormalized (value), true, 0xffff);
    }
};

// Looks at the top level of the box's menu only; the iterator does not descend into submenus
// unless asked to.
bool hasSeparator (juce::ComboBox& box)
{
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
        if (it.getItem().isSeparator)
            return true;
    return false;
}
} // namespace

//==============================================================================
// Plain decisions

TEST (EditorLayoutMath, ToolbarAtTheFourScales)
{
    using R = juce::Rectangle<int>;
    struct Case
    {
        float s;
        int width;
        R undo, redo, box, prev, next, state, copy, help, settings;
        juce::Point<int> size;
    };
    // Rectangles are x, y, width, height. Positions are whole pixels: at 1.25 the undo button has
    // 3 * 1.25 = 3.75, so x is 4, and 22 * 1.25 = 27.5, so its height is 28. The box is not simply
    // scaled: 129 * 1.25 would be about 161, but the row has 159. A rounding change moves several
    // columns at once.
    const Case cases[] = {
        { 1.0f, 400, { 3, 3, 24, 22 }, { 28, 3, 24, 22 }, { 66, 3, 129, 22 }, { 196, 3, 24, 11 }, { 196, 14, 24, 11 },
          { 234, 3, 36, 22 }, { 271, 3, 36, 22 }, { 322, 3, 24, 22 }, { 347, 3, 24, 22 }, { 400, 328 } },
        { 1.25f, 500, { 4, 4, 30, 28 }, { 35, 4, 30, 28 }, { 83, 4, 159, 28 }, { 243, 4, 30, 14 }, { 243, 18, 30, 14 },
          { 291, 4, 45, 28 }, { 337, 4, 45, 28 }, { 403, 4, 30, 28 }, { 434, 4, 30, 28 }, { 500, 410 } },
        { 1.5f, 600, { 5, 5, 36, 33 }, { 43, 5, 36, 33 }, { 100, 5, 191, 33 }, { 293, 5, 36, 17 }, { 293, 22, 36, 17 },
          { 350, 5, 54, 33 }, { 406, 5, 54, 33 }, { 481, 5, 36, 33 }, { 519, 5, 36, 33 }, { 600, 492 } },
        { 2.0f, 800, { 6, 6, 48, 44 }, { 56, 6, 48, 44 }, { 132, 6, 258, 44 }, { 392, 6, 48, 22 }, { 392, 28, 48, 22 },
          { 468, 6, 72, 44 }, { 542, 6, 72, 44 }, { 644, 6, 48, 44 }, { 694, 6, 48, 44 }, { 800, 656 } },
    };
    for (const auto& c : cases)
    {
        // The checks below are shared by the four rows, so the trace is what tells which scale
        // failed.
        SCOPED_TRACE (c.s);
        const auto t = EditorLayout::toolbar (c.width, c.s);
        EXPECT_EQ (t.undo, c.undo);
        EXPECT_EQ (t.redo, c.redo);
        EXPECT_EQ (t.presetBox, c.box);
        EXPECT_EQ (t.prevPreset, c.prev);
        EXPECT_EQ (t.nextPreset, c.next);
        EXPECT_EQ (t.state, c.state);
        EXPECT_EQ (t.copy, c.copy);
        EXPECT_EQ (t.help, c.help);
        EXPECT_EQ (t.settings, c.settings);
        const auto choice = EditorLayout::chooseScale (c.s);
        // The toolbar height is added to the scaled 400 by 300 area: at 1.25 that is 500 wide and
        // 375 + 35 = 410 high.
        EXPECT_EQ (EditorLayout::editorSize (400, 300, choice.scale, choice.toolbarHeight), c.size);
    }

    // Too narrow for the box: it shrinks to nothing, never below.
    EXPECT_EQ (EditorLayout::toolbar (150, 1.0f).presetBox.getWidth(), 0);
}

TEST (EditorLayoutMath, RequestedScalesAndStoredSettings)
{
    // A request outside the offered steps falls back to 1.0 and not to the nearest step: 1.3 gives
    // 1.0 although 1.25 is close, and 2.5 gives 1.0 and not 2.0. The toolbar is 28 times the
    // scale, so 1.75 gives 49. NaN equals no step and must end at 1.0 too.
    const struct
    {
        float requested, scale;
        int toolbar;
    } scales[] = { { 1.0f, 1.0f, 28 },  { 1.1f, 1.0f, 28 },   { 1.25f, 1.25f, 35 }, { 1.3f, 1.0f, 28 },
                   { 1.5f, 1.5f, 42 },  { 1.75f, 1.75f, 49 }, { 2.0f, 2.0f, 56 },   { 2.5f, 1.0f, 28 },
                   { 0.5f, 1.0f, 28 },  { std::nanf (""), 1.0f, 28 } };
    for (const auto& c : scales)
    {
        SCOPED_TRACE (c.requested);
        const auto choice = EditorLayout::chooseScale (c.requested);
        EXPECT_EQ (choice.scale, c.scale);
        EXPECT_EQ (choice.toolbarHeight, c.toolbar);
    }

    // The same text is parsed under two upper limits, 1.5 when an editor opens and 2.0 when an
    // open one reads it again. "1.75" gives 1.5 and then 1.75; "3" hits the limit both times. A
    // decimal comma is accepted, and anything below 1 or not a number becomes 1.0.
    const struct
    {
        const char* text;
        float opening, rereading;
    } stored[] = { { "1,25", 1.25f, 1.25f }, { "1.75", 1.5f, 1.75f }, { "2.00", 1.5f, 2.0f }, { "3", 1.5f, 2.0f },
                   { "abc", 1.0f, 1.0f },    { "0.5", 1.0f, 1.0f },   { "", 1.0f, 1.0f },     { "nan", 1.0f, 1.0f } };
    for (const auto& c : stored)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (EditorSettings::parseScale (c.text, 1.5f), c.opening);
        EXPECT_EQ (EditorSettings::parseScale (c.text, 2.0f), c.rereading);
    }

    // Rates stay within 5 to 100. The two ends are not symmetrical for odd input: "2" and "abc"
    // land on 5, but a negative "-3" lands on 100.
    const struct
    {
        const char* text;
        int rate;
    } rates[] = { { "25", 25 }, { "2", 5 }, { "-3", 100 }, { "1000", 100 }, { "60", 60 }, { "abc", 5 } };
    for (const auto& c : rates)
        EXPECT_EQ (EditorSettings::parseFrameRate (c.text), c.rate) << c.text;

    // The period is 1000 divided by the clamped rate, cut to whole milliseconds: 60 gives 16, and
    // 0 is first raised to 5, which gives 200. The clamp therefore also prevents a division by
    // zero.
    const struct
    {
        unsigned asked, rate, period;
    } timers[] = { { 0, 5, 200 }, { 25, 25, 40 }, { 60, 60, 16 }, { 1000, 100, 10 } };
    for (const auto& c : timers)
    {
        EXPECT_EQ (EditorSettings::clampFrameRate (c.asked), c.rate) << c.asked;
        EXPECT_EQ (EditorSettings::periodMsFor (c.asked), c.period) << c.asked;
    }
}

TEST (VersionCheckRules, RepliesAndComparisonWithTheBuiltInVersion)
{
    using VersionCheck::Reply;
    // A version is one to four numeric parts with single dots between them and nothing after the
    // last. A line end is trimmed, a fifth part or a six-digit part is refused, and "Unknown
    // product" is a kind of its own so that callers can tell it from rubbish.
    const struct
    {
        const char* body;
        Reply kind;
        const char* version;
    } replies[] = {
        { "1.2.0", Reply::version, "1.2.0" },
        { "1.2.0\r\n", Reply::version, "1.2.0" },
        { "2", Reply::version, "2" },
        { "1.1.0.1", Reply::version, "1.1.0.1" },
        { "1.2.3.4.5", Reply::invalid, "" },
        { "1.2abc", Reply::invalid, "" },
        { "1..2", Reply::invalid, "" },
        { "1.2.", Reply::invalid, "" },
        { "123456.1", Reply::invalid, "" },
        { "", Reply::invalid, "" },
        { "   ", Reply::invalid, "" },
        { "<html><body>Proxy login</body></html>", Reply::invalid, "" },
        { "Unknown product", Reply::unknownProduct, "" },
    };
    for (const auto& c : replies)
    {
        SCOPED_TRACE (c.body);
        // The out parameter starts with a marker so that the rows expecting an empty string prove
        // it is cleared on a refusal, not merely left alone.
        juce::String version ("sentinel");
        EXPECT_EQ (VersionCheck::classifyReply (c.body, version), c.kind);
        EXPECT_EQ (version, juce::String (c.version));
    }

    const struct
    {
        const char* stored;
        bool available;
        const char* latest;
    } stored[] = { { "1.2", true, "1.2" },       { "1.0.9", false, "1.0.9" }, { "1.1", false, "1.1.0" },
                   { "1.1.0", false, "1.1.0" },  { "1.1.0.1", true, "1.1.0.1" }, { "10.0.0", true, "10.0.0" },
                   { "", false, "1.1.0" },       { "9<b>", false, "1.1.0" } };
    for (const auto& c : stored)
    {
        SCOPED_TRACE (c.stored);
        const auto info = VersionCheck::evaluate (c.stored);
        EXPECT_EQ (info.available, c.available);
        EXPECT_EQ (info.latestVersion, juce::String (c.latest));
    }
}

TEST (VersionCheckRules, OnlySecureOrInjectedLoopbackEndpointsAreAsked)
{
    // An https address is accepted whatever the flag says; plain http needs both a loopback host
    // and the flag. Without a path the default one is added, while an address with its own path
    // keeps it. A refused address gives an empty URL, which means no request.
    const struct
    {
        const char* address;
        bool loopbackAllowed;
        const char* url;
    } cases[] = {
        { "", true, "" },
        { "https://versions.example.org", false, "https://versions.example.org/api/version.php?p=Sorvane" },
        { "https://versions.example.org/", false, "https://versions.example.org/api/version.php?p=Sorvane" },
        { "https://versions.example.org/custom/latest.php", false,
          "https://versions.example.org/custom/latest.php?p=Sorvane" },
        { "http://versions.example.org", true, "" },
        { "http://127.0.0.1:8080", false, "" },
        { "http://127.0.0.1:8080", true, "http://127.0.0.1:8080/api/version.php?p=Sorvane" },
        { "ftp://127.0.0.1", true, "" },
        { "not an address", true, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        // The argument true includes the query, so the product parameter is part of the
        // comparison.
        EXPECT_EQ (VersionCheck::endpointUrl (c.address, "Sorvane", c.loopbackAllowed).toString (true),
                   juce::String (c.url));
    }

    // This build names no endpoint, so it never asks.
    QuendalEditor::setVersionCheckAddressForTesting ({});
    EXPECT_FALSE (QuendalEditor::hasVersionCheck());
    // Nothing is contacted here; only the presence of an address is asked for.
    QuendalEditor::setVersionCheckAddressForTesting ("http://127.0.0.1:1");
    EXPECT_TRUE (QuendalEditor::hasVersionCheck());
    // This test has no fixture to clean up after it, so it clears the static address itself.
    QuendalEditor::setVersionCheckAddressForTesting ({});
}

//==============================================================================
// Construction and destruction

TEST_F (EditorBase, FreshConfigurationGetsTheDefaults)
{
    {
        // Uses the product class directly, without the tick counting. No messages are pumped in
        // this block, so no poll has run and the values are those the constructor left, including
        // the curtain still in place. The block ends the editor's life before the last check.
        QuendalEditor plain (processor.get());
        EXPECT_EQ (diskConfig ("current_version", "version"), "1.1.0");
        EXPECT_EQ (diskConfig ("last_update_check", "version"), "1.1.0");
        EXPECT_EQ (diskConfig ("ui_scale", "scale"), "1.0");
        EXPECT_EQ (diskConfig ("refreshRate", "fps"), "25");
        EXPECT_EQ (plain.frameRate, 25);
        // 1000 ms / 25 ticks gives 40 ms.
        EXPECT_EQ (plain.timerThread.periodMs, 40u);
        EXPECT_TRUE (plain.timerThread.isThreadRunning());
        EXPECT_EQ (plain.scale, 1.0f);
        EXPECT_EQ (plain.toolbarHeight, 28);
        EXPECT_EQ (plain.latestVersion, "1.1.0");
        EXPECT_FALSE (plain.updateAvailable);
        EXPECT_TRUE (plain.isLive());
        EXPECT_EQ (&plain.getLookAndFeel(), &plain.overlayLookAndFeel);

        // The curtain covers everything, on top of the toolbar.
        EXPECT_EQ (plain.curtain.getParentComponent(), &plain);
        EXPECT_TRUE (plain.curtain.isAlwaysOnTop());
        // The last child is the front one in JUCE, so this index means the curtain hides the
        // controls behind it.
        EXPECT_EQ (plain.getIndexOfChildComponent (&plain.curtain), plain.getNumChildComponents() - 1);

        // Factory presets only, the current one selected, no separator.
        const auto& set = manager().getParamManager();
        EXPECT_EQ (plain.presetBox.getNumItems(), set.getNumFactoryPresets());
        EXPECT_FALSE (hasSeparator (plain.presetBox));
        // Item ids are the preset index plus one, because a combo box uses id 0 for "nothing
        // selected". Code that goes from id to preset has to subtract it again.
        EXPECT_EQ (plain.presetBox.getSelectedId(), set.getCurrentPreset() + 1);
        EXPECT_EQ (plain.presetBox.getItemText (0), manager().getPresetName (0));
    }
    // No editor left: the default look-and-feel is JUCE's own again.
    EXPECT_EQ (dynamic_cast<LookAndFeelOverlay*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST_F (EditorBase, StoredScaleAndFrameRateAreClampedWhenTheEditorOpens)
{
    const struct
    {
        const char* scale;
        float expected;
    } scales[] = { { "1,25", 1.25f }, { "1.75", 1.5f }, { "2.00", 1.5f }, { "abc", 1.0f } };
    for (const auto& c : scales)
    {
        SCOPED_TRACE (c.scale);
        // Stored before the editor is made, since the constructor is where the value is read and
        // limited. The editor dies at the end of the pass, so each row opens a new one.
        manager().setConfigValue ("ui_scale", "scale", c.scale);
        QuendalEditor plain (processor.get());
        EXPECT_EQ (plain.scale, c.expected);
    }

    // The same limits as in the parsing test, now seen through the thread's real period: 60 gives
    // 16 ms and "2" gives 5 ticks, so 200 ms.
    const struct
    {
        const char* fps;
        int rate;
        unsigned period;
    } rates[] = { { "2", 5, 200 }, { "-3", 100, 10 }, { "1000", 100, 10 }, { "60", 60, 16 } };
    for (const auto& c : rates)
    {
        SCOPED_TRACE (c.fps);
        manager().setConfigValue ("refreshRate", "fps", c.fps);
        QuendalEditor plain (processor.get());
        EXPECT_EQ (plain.frameRate, c.rate);
        EXPECT_EQ (plain.timerThread.periodMs, c.period);
    }
}

TEST_F (EditorBase, ANewProductVersionResetsTheUpdateBookkeeping)
{
    // Scale and rate are stored beforehand so the constructor has no defaults of its own to write;
    // otherwise the single write counted below would not be single.
    manager().setConfigValues ({ { "current_version", "version", "1.0.0" },
                                 { "last_update_check", "version", "1.0.5" },
                                 { "ui_scale", "scale", "1.0" },
                                 { "refreshRate", "fps", "25" } });
    {
        // Counting starts after the preparation, so the writes above do not appear in it. The
        // write count watches the file and the revision watches the manager's own change counter.
        FileWrites writes (configFile());
        const int revision = DadoParamManager::getConfigRevision();
        QuendalEditor plain (processor.get());
        EXPECT_EQ (plain.latestVersion, "1.1.0");
        // Both versions are stored by one write, one revision.
        EXPECT_EQ (writes.count(), 1);
        EXPECT_EQ (DadoParamManager::getConfigRevision(), revision + 1);
    }
    EXPECT_EQ (diskConfig ("current_version", "version"), "1.1.0");
    EXPECT_EQ (diskConfig ("last_update_check", "version"), "1.1.0");

    // Same product version: the stored answer is kept and shown as the latest known.
    manager().setConfigValue ("last_update_check", "version", "1.3.0");
    QuendalEditor plain (processor.get());
    EXPECT_EQ (plain.latestVersion, "1.3.0");
    // A newer stored version is shown as known when the editor opens, but does not by itself raise
    // the flag that leads to the banner.
    EXPECT_FALSE (plain.updateAvailable);
}

TEST_F (EditorBase, EditorsDrawWithTheirOwnLookAndLeaveJUCEsDefaultOneAlone)
{
    auto* before = &juce::LookAndFeel::getDefaultLookAndFeel();
    // Declared before the editors so that it is destroyed after them; an editor must not outlive
    // its processor.
    SorvaneProcessor second;
    auto first = std::make_unique<TestEditor> (processor.get());
    auto other = std::make_unique<TestEditor> (&second);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), before);

    // What sets no look of its own inside an editor draws with that editor's.
    juce::Label inside;
    // The label is never given a look of its own, so what it reports comes from its parent chain.
    other->addChildComponent (inside);
    EXPECT_EQ (&inside.getLookAndFeel(), &other->overlayLookAndFeel);
    EXPECT_EQ (&first->getLookAndFeel(), &first->overlayLookAndFeel);
    other->removeChildComponent (&inside);

    // The default look is compared after each deletion, so closing one of two open editors is
    // covered as well as closing the last.
    other.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), before);
    first.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), before);
}

//==============================================================================
// Scale and layout

TEST_F (EditorBase, ScaleSizesTheEditorLaysOutTheToolbarAndOnlyAUserChoiceIsStored)
{
    auto& e = openStill();
    // Showing a scale stores nothing.
    e.setScale (2.0f);
    // The file still holds the default 1.0 while the editor shows 2.0. Showing a scale and
    // choosing one are separate paths, and only the second writes.
    EXPECT_EQ (e.scale, 2.0f);
    EXPECT_EQ (diskConfig ("ui_scale", "scale"), "1.0");

    // What gets stored is the scale really taken, with two decimals: a request for 1.1 is stored
    // as "1.00". The sizes follow the formula of the layout test, so 1.75 gives 700 by 525 + 49 =
    // 574.
    const struct
    {
        float requested, scale;
        int toolbar, width, height;
        const char* stored;
    } cases[] = { { 1.5f, 1.5f, 42, 600, 492, "1.50" }, { 2.0f, 2.0f, 56, 800, 656, "2.00" },
                  { 1.25f, 1.25f, 35, 500, 410, "1.25" }, { 1.1f, 1.0f, 28, 400, 328, "1.00" },
                  { 1.75f, 1.75f, 49, 700, 574, "1.75" }, { 2.5f, 1.0f, 28, 400, 328, "1.00" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.requested);
        e.chooseScaleByUser (c.requested);
        EXPECT_EQ (e.scale, c.scale);
        EXPECT_EQ (e.toolbarHeight, c.toolbar);
        EXPECT_EQ (e.getWidth(), c.width);
        EXPECT_EQ (e.getHeight(), c.height);
        EXPECT_EQ (diskConfig ("ui_scale", "scale"), c.stored);
        // The scale is copied into the looks and into the preset box; each holds its own value, so
        // one left out would keep drawing at the old size.
        EXPECT_EQ (e.toolbarLookAndFeel.scale, c.scale);
        EXPECT_EQ (e.symbolLookAndFeel.scale, c.scale);
        EXPECT_EQ (e.presetBox.scale, c.scale);

        // The expected bounds come from the layout function, whose numbers are checked elsewhere.
        // Here it matters only that the components were given them.
        const auto t = EditorLayout::toolbar (c.width, c.scale);
        EXPECT_EQ (e.undoButton.getBounds(), t.undo);
        EXPECT_EQ (e.presetBox.getBounds(), t.presetBox);
        EXPECT_EQ (e.nextPresetButton.getBounds(), t.nextPreset);
        // The layout has one rectangle for the state buttons and one for the copy buttons; the A
        // and B versions share it because just one of the two is shown at a time.
        EXPECT_EQ (e.stateBButton.getBounds(), t.state);
        EXPECT_EQ (e.copyBAButton.getBounds(), t.copy);
        EXPECT_EQ (e.settingsButton.getBounds(), t.settings);
        EXPECT_EQ (e.curtain.getBounds(), e.getLocalBounds());
    }

    // The host's display scale reaches the context menu and the dialogs.
    e.setScaleFactor (1.5f);
    // The last row left the editor at 1.0, so 1.0 * 1.5 = 1.5. The host's factor multiplies the
    // editor's scale rather than replacing it.
    EXPECT_EQ (e.contextMenuLookAndFeel.scale, 1.5f);
    e.createDialog (new AddUserPresetOverlay ("CREATE USER PRESET", &manager()), false, {}, false);
    EXPECT_EQ (e.dialog->getScale(), 1.5f);
    e.setScale (2.0f);
    // An open dialog follows a later change: 2.0 * 1.5 = 3.0.
    EXPECT_EQ (e.dialog->getScale(), 3.0f);
    EXPECT_EQ (e.dialogContent->scale, 3.0f);
    EXPECT_EQ (e.contextMenuLookAndFeel.scale, 3.0f);
}

TEST_F (EditorBase, AScaleWrittenByAnotherInstanceIsReadBackUpToTwo)
{
    auto& e = openStill();
    // A first poll takes in the settings as they stand, so the next one reacts only to what the
    // test stores.
    e.poll();
    ASSERT_EQ (e.scale, 1.0f);

    // Another instance stores 200 % (and a decimal comma): this editor follows.
    manager().setConfigValue ("ui_scale", "scale", "2,00");
    e.poll();
    EXPECT_EQ (e.scale, 2.0f);
    EXPECT_EQ (e.toolbarHeight, 56);
    EXPECT_EQ (e.getWidth(), 800);

    // Storing "2.00" was itself a change, read back once more; after that
    // nothing changed, so nothing is rescaled.
    e.poll();
    // A size no scale would produce serves as a marker. If the next poll rescaled, the width would
    // be back at 800.
    e.setSize (10, 10);
    e.poll();
    EXPECT_EQ (e.getWidth(), 10);
}

TEST_F (EditorBase, AnotherEditorOpeningClampedLeavesThisOnesScaleAndTheStoredChoice)
{
    auto& a = openStill();
    QuendalEditor::contextMenuClicked (QuendalEditor::scale200Id, &a);
    ASSERT_EQ (a.scale, 2.0f);
    ASSERT_EQ (diskConfig ("ui_scale", "scale"), "2.00");
    // Lets A take in its own stored choice first, so that any change seen later must come from B.
    a.poll();

    // B opens at most at 150 %: it shows that, and neither the stored choice
    // nor A changes, also after B's own poll and A's next polls.
    SorvaneProcessor second;
    // Made after its processor and on the stack, so it is destroyed first. It opens with 2.00
    // stored but may only show 1.5.
    TestEditor b (&second);
    b.timerThread.stopThread (5000);
    EXPECT_EQ (b.scale, 1.5f);
    b.poll (2);
    // A polls after B has polled, so anything B had written back would reach A here. If B stored
    // its limited 1.5, A would drop from 800 to 600 pixels.
    a.poll (2);
    EXPECT_EQ (a.scale, 2.0f);
    EXPECT_EQ (a.getWidth(), 800);
    EXPECT_EQ (b.scale, 1.5f);
    EXPECT_EQ (diskConfig ("ui_scale", "scale"), "2.00");

    // Another setting stored by B is no scale change for A.
    manager().setConfigValue ("refreshRate", "fps", "30");
    a.poll();
    EXPECT_EQ (a.scale, 2.0f);

    // A choice the user makes in B reaches A.
    QuendalEditor::contextMenuClicked (QuendalEditor::scale125Id, &b);
    EXPECT_EQ (diskConfig ("ui_scale", "scale"), "1.25");
    // The other editor learns of the choice through the stored value at its next poll; nothing
    // passes directly between the two.
    a.poll();
    EXPECT_EQ (a.scale, 1.25f);
    b.poll();
    EXPECT_EQ (b.scale, 1.25f);
}

TEST_F (EditorBase, OnlyAChangedScaleRescalesAnOpenEditor)
{
    auto& e = openStill();
    e.poll();
    ASSERT_EQ (e.scale, 1.0f);
    // A size of its own, which a rescale would replace.
    e.setSize (10, 10);

    // Another instance writes settings this editor does not show, or the
    // scale it already has: the editor stays as it is.
    manager().setConfigValue ("shortcuts", "timing_up", "87");
    e.poll();
    manager().setConfigValue ("theme", "selected", "Classic");
    // The text "1" differs from the stored "1.0", but the number is the same. The comparison has
    // to be by value, or rewriting the setting in another form would resize open editors.
    manager().setConfigValue ("ui_scale", "scale", "1");
    e.poll();
    EXPECT_EQ (e.getWidth(), 10);

    // A new scale is taken at the next poll.
    manager().setConfigValue ("ui_scale", "scale", "1.25");
    e.poll();
    EXPECT_EQ (e.scale, 1.25f);
    EXPECT_NE (e.getWidth(), 10);
}

//==============================================================================
// Timer thread and poll

TEST_F (EditorBase, TicksComeFromTheThreadAtTheConfiguredPeriod)
{
    // Uses an editor with its thread running, since the delivery of ticks is the subject here.
    auto& e = makeEditor();
    EXPECT_EQ (e.timerThread.periodMs, 40u);

    // Ticks keep arriving from the thread. How many per wall-clock second is
    // the machine's business (a slow build catches up after a long stall), so
    // only the configured wait is checked.
    const int ticksBefore = e.ticks;
    // The 20 seconds only keep a broken thread from hanging the run; the pump ends as soon as five
    // more ticks have arrived.
    ASSERT_TRUE (test_pump::pumpUntil ([&] { return e.ticks >= ticksBefore + 5; }, 20000));
    EXPECT_EQ (e.pendingTicks.load(), 0);

    // A rate of 0 is raised to 5. The rate is changed several times on a running editor, so the
    // thread has to take a new period without having to be remade by the caller.
    e.resetTimer (0);
    EXPECT_EQ (e.frameRate, 5);
    EXPECT_EQ (e.timerThread.periodMs, 200u);
    e.resetTimer (60);
    EXPECT_EQ (e.timerThread.periodMs, 16u);
    e.resetTimer (1000);
    EXPECT_EQ (e.frameRate, 100);
    EXPECT_EQ (e.timerThread.periodMs, 10u);
    EXPECT_TRUE (e.timerThread.isThreadRunning());

    // Counted afresh after the last change of rate, to show that the thread still delivers and has
    // not merely kept its running state.
    const int before = e.ticks;
    ASSERT_TRUE (test_pump::pumpUntil ([&] { return e.ticks >= before + 3; }, 20000));
}

TEST_F (EditorBase, TheCurtainGoesAtTickFourAndTheCountStopsAtFifty)
{
    auto& e = openStill();
    // Stops at tick two whatever the starting count is, so the two polls after it are ticks three
    // and four.
    while (e.tickCount < 2)
        e.poll();
    EXPECT_EQ (e.curtain.getParentComponent(), &e);
    EXPECT_EQ (e.curtain.getAlpha(), 1.0f);
    e.poll();
    // Tick three is half way through the fade. The tolerance is there because JUCE keeps a
    // component's opacity in 8 bits, so 0.5 is not held exactly.
    EXPECT_NEAR (e.curtain.getAlpha(), 0.5f, 0.01f);
    EXPECT_EQ (e.curtain.getParentComponent(), &e);
    e.poll();
    EXPECT_EQ (e.curtain.getParentComponent(), nullptr);
    // Four ticks and sixty more would make 64. Since the count stays at 50, work tied to an early
    // tick, such as the curtain or the first version check, cannot come round again.
    e.poll (60);
    EXPECT_EQ (e.tickCount, 50);
}

TEST_F (EditorBase, TheFirstVersionCheckFollowsTheSetting)
{
    StubHttpServer server ({ 200, "1.1.0" });
    ASSERT_TRUE (server.running());
    QuendalEditor::setVersionCheckAddressForTesting (server.address());

    // Off (the default): no request at tick 30 or later.
    {
        auto& e = openStill();
        e.poll (40);
        EXPECT_FALSE (e.versionFetcher.isThreadRunning());
        // A status of 0 means no answer has ever been received, which also rules out a request
        // that has already finished.
        EXPECT_EQ (e.versionFetcher.getStatusCode(), 0);
    }

    setGlobal (GlobalParamList::checkForUpdate, 1.0);
    // A new editor is needed because the check belongs to tick 30 and the first editor has passed
    // it.
    auto& e = openStill();
    // Tick 29 must still be silent; the single poll after it is tick 30 and sends the request.
    e.poll (29);
    EXPECT_EQ (e.versionFetcher.getStatusCode(), 0);
    e.poll();
    ASSERT_TRUE (server.waitForRequests (1));
    EXPECT_EQ (server.targets().front(), "/api/version.php?p=Sorvane");
    // The stored time is the sign that the answer has been dealt with and not just sent. Waiting
    // for it keeps the later count from being taken in the middle of a request.
    ASSERT_TRUE (test_pump::pumpUntil ([&] { return config ("last_update_check", "time").isNotEmpty(); }));
    // These polls carry the count to its limit of 50, and the one request must remain the only
    // one.
    e.poll (30);
    test_pump::pumpMessages();
    EXPECT_EQ (server.targets().size(), 1u);
}

TEST_F (EditorBase, ToolbarStatesFollowUndoAndTheABStates)
{
    auto& e = openStill();
    auto& set = manager().getParamManager();
    e.poll();
    EXPECT_FALSE (e.undoButton.isEnabled());
    EXPECT_FALSE (e.redoButton.isEnabled());
    // Linked after a fresh start: no state switch, both copies allowed.
    ASSERT_TRUE (set.isABLinked());
    EXPECT_FALSE (e.stateAButton.isEnabled());
    EXPECT_FALSE (e.stateBButton.isEnabled());
    EXPECT_TRUE (e.copyABButton.isEnabled());
    EXPECT_TRUE (e.stateAButton.isVisible());
    EXPECT_FALSE (e.stateBButton.isVisible());
    EXPECT_TRUE (e.copyABButton.isVisible());
    EXPECT_FALSE (e.copyBAButton.isVisible());
    EXPECT_FALSE (e.prevPresetButton.isEnabled());
    EXPECT_TRUE (e.nextPresetButton.isEnabled());

    // A user edit: undo with its text as tooltip.
    auto* retilt = manager().getParameter (KVP.retilt);
    manager().touchParameterFromUI (KVP.retilt);
    // Jumps to the far side of the range, so the value is sure to change whatever the default is;
    // an edit without a change could leave nothing to undo. Touch, change and release together
    // imitate one mouse gesture.
    manager().changeParameterFromUI (KVP.retilt, retilt->getNormalizedValue() > 0.5f ? 0.1f : 0.9f);
    manager().releaseParameterFromUI (KVP.retilt);
    e.poll();
    EXPECT_TRUE (e.undoButton.isEnabled());
    EXPECT_FALSE (e.redoButton.isEnabled());
    EXPECT_EQ (e.undoButton.getTooltip(), manager().getUndoItemText (0));
    EXPECT_TRUE (e.undoButton.getTooltip().isNotEmpty());

    ASSERT_TRUE (manager().undo());
    e.poll();
    EXPECT_FALSE (e.undoButton.isEnabled());
    EXPECT_TRUE (e.redoButton.isEnabled());
    EXPECT_EQ (e.redoButton.getTooltip(), manager().getRedoItemText (0));
    // The tooltip has to be emptied as well; otherwise a disabled undo button would still name the
    // step already taken back.
    EXPECT_TRUE (e.undoButton.getTooltip().isEmpty());

    // Copying A to B unlinks them; then B becomes active.
    manager().copyABFromUI();
    manager().setBFromUI();
    e.poll();
    ASSERT_FALSE (set.isABLinked());
    ASSERT_TRUE (set.isBActive());
    EXPECT_TRUE (e.stateBButton.isVisible());
    EXPECT_TRUE (e.stateBButton.isEnabled());
    EXPECT_FALSE (e.stateAButton.isVisible());
    EXPECT_TRUE (e.copyBAButton.isVisible());
    EXPECT_FALSE (e.copyABButton.isVisible());
    // Copying is pointless only when the two states are equal and unlinked. They are unlinked at
    // this point, so the button is off if A equals B and on if they differ.
    EXPECT_EQ (e.copyBAButton.isEnabled(), manager().abEqual ? set.isABLinked() : true);

    manager().setAFromUI();
    e.poll();
    EXPECT_TRUE (e.stateAButton.isVisible());
    EXPECT_FALSE (e.stateBButton.isVisible());

    // The preset arrows follow the current preset.
    manager().selectPresetFromUI (2);
    e.poll();
    EXPECT_TRUE (e.prevPresetButton.isEnabled());
    // Preset index 2 has item id 3.
    EXPECT_EQ (e.presetBox.getSelectedId(), 3);
}

TEST_F (EditorBase, ANewUserPresetRebuildsThePresetBox)
{
    auto& e = openStill();
    auto& set = manager().getParamManager();
    const int factory = set.getNumFactoryPresets();
    // Overwriting or renaming, like deleting, needs a stored user preset.
    const auto overwriteOffered = [&e]
    {
        // The menu is built anew on each call, so the answer follows the state after the latest
        // poll. It is kept in a local because the iterator works on it.
        const auto menu = e.presetBox.createPresetMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == PresetComboBox::overwriteUserPreset)
                return it.getItem().isEnabled;
        // An entry that is absent counts as not offered, the same as a disabled one.
        return false;
    };
    e.poll();
    EXPECT_TRUE (e.presetBox.extendedMenu);
    EXPECT_FALSE (e.presetBox.deleteEnabled);
    EXPECT_FALSE (overwriteOffered());
    EXPECT_EQ (e.presetBox.revertEnabled, set.getPreset (0).stored);

    const int slot = set.getFreeUserPreset (manager().getConfigFileName());
    // User presets come after the factory ones. An index below that number would mean no free user
    // slot was found, and the save would make no sense.
    ASSERT_GE (slot, factory);
    ASSERT_TRUE (manager().saveCurrentFactoryPresetAsUserFromUI (slot, "Mine"));
    e.poll();

    // Separators are not counted by getNumItems, so one new preset adds exactly one.
    EXPECT_EQ (e.presetBox.getNumItems(), factory + 1);
    EXPECT_TRUE (hasSeparator (e.presetBox));
    EXPECT_EQ (e.presetBox.getItemText (factory), "Mine");
    // Position and id are different things: the preset stands right after the factory items, but
    // its id comes from its slot and need not follow the id before it.
    EXPECT_EQ (e.presetBox.getItemId (factory), slot + 1);
    EXPECT_EQ (e.presetBox.getSelectedId(), set.getCurrentPreset() + 1);
    EXPECT_EQ (e.presetBox.getText(), manager().getCurrentPresetName());
    EXPECT_EQ (e.presetBox.deleteEnabled, set.getCurrentPreset() == slot);
    EXPECT_TRUE (overwriteOffered());

    // Choosing an item selects that preset; no selection does nothing.
    e.presetBox.setSelectedId (2, juce::dontSendNotification);
    // The selection is made silently and the listener called by hand, so the reaction happens here
    // and not in a later message. Id 2 selects preset 1.
    e.comboBoxChanged (&e.presetBox);
    EXPECT_EQ (set.getCurrentPreset(), 1);
    e.presetBox.setSelectedId (0, juce::dontSendNotification);
    e.comboBoxChanged (&e.presetBox);
    EXPECT_EQ (set.getCurrentPreset(), 1);
}

TEST_F (EditorBase, ALatencyChangeShowsItsBannerForOneSecondAndKeepsTheDialog)
{
    processor->prepareToPlay (44100.0, 512);
    auto& e = openStill();
    e.poll (4);
    processor->isLatencyChanged (true);

    e.createDialog (new AddUserPresetOverlay ("CREATE USER PRESET", &manager()), false, {}, true);
    // A safe pointer turns null when the component is deleted, so the checks below can ask about
    // the dialog without touching freed memory.
    juce::Component::SafePointer<juce::Component> dialog (e.dialog);
    auto* content = dynamic_cast<AddUserPresetOverlay*> (e.dialogContent);
    ASSERT_NE (content, nullptr);
    content->nameEditor.setText ("Half typed");

    // The user's edit and a new sample rate give a new latency.
    const int before = processor->getLatencySamples();
    manager().setParamChangeFlags (ChangeCause::Editor, -1);
    processor->prepareToPlay (96000.0, 512);
    // Without a real difference there would be nothing for the banner to announce, so the test
    // stops here if the two rates happen to give the same latency.
    ASSERT_NE (processor->getLatencySamples(), before);
    e.poll();

    ASSERT_NE (e.banner, nullptr);
    EXPECT_EQ (e.banner->getParentComponent(), &e);
    // The banner covers the toolbar only, so a dialog below it remains usable.
    EXPECT_EQ (e.banner->getBounds(), juce::Rectangle<int> (0, 0, e.getWidth(), e.toolbarHeight));
    EXPECT_TRUE (e.banner->isTimeoutRunning());
    EXPECT_EQ (e.banner->getTimeoutMs(), 1000);
    EXPECT_TRUE (e.banner->isClosable());

    const auto image = e.banner->createComponentSnapshot (e.banner->getLocalBounds());
    const auto expected = juce::Colours::greenyellow.withSaturation (0.5f).brighter (2.0f);
    // Samples a pixel near the corner, away from any text, and allows a small colour difference.
    EXPECT_TRUE (lnf_test::pixelNear (image, 2, 2, expected, 4));

    // The second is up: the banner closes itself; the dialog and its text stay.
    e.banner->timerCallback();
    // The timeout is triggered by hand instead of waiting a second, but the closing itself arrives
    // as a message and needs the pump.
    test_pump::pumpMessages();
    EXPECT_EQ (e.banner, nullptr);
    ASSERT_NE (dialog.getComponent(), nullptr);
    EXPECT_EQ (e.dialogContent, content);
    EXPECT_EQ (content->nameEditor.getText(), "Half typed");

    // The dialog's own close request closes it.
    content->sendChangeMessage();
    // A change message is delivered asynchronously, so the dialog still exists until the queue has
    // run.
    test_pump::pumpMessages();
    EXPECT_EQ (dialog.getComponent(), nullptr);
    EXPECT_EQ (e.dialog, nullptr);
    EXPECT_EQ (e.dialogContent, nullptr);
}

TEST_F (EditorBase, TheUpdateBannerComesOnSlotOneHundredAtMostOnceADay)
{
    auto& e = openStill();
    e.poll (4);
    setGlobal (GlobalParamList::showUpdateNotifications, 1.0);
    manager().setConfigValue ("last_update_check", "version", "1.2.0");
    // Reads the stored version and raises the flag, as 1.2.0 is newer than the built-in 1.1.0. No
    // network is involved.
    e.refreshLocalProductUpdateInfo();
    ASSERT_TRUE (e.updateAvailable);
    ASSERT_EQ (e.latestVersion, "1.2.0");

    // The flag alone is not enough: with the cycle in the middle, the poll must leave the banner
    // out.
    e.bannerCycle = 50;
    e.poll();
    EXPECT_EQ (e.banner, nullptr);

    // Places the cycle one step before slot 100, which the next poll then reaches.
    e.bannerCycle = 99;
    const auto before = juce::Time::currentTimeMillis();
    e.poll();
    ASSERT_NE (e.banner, nullptr);
    EXPECT_FALSE (e.banner->isTimeoutRunning());
    // Showing the banner uses up the flag, so the same answer does not ask for another.
    EXPECT_FALSE (e.updateAvailable);
    EXPECT_GE (config ("last_update_check", "last_popup_time").getLargeIntValue(), before);

    // Closed; a newer answer the same day brings no second banner.
    e.banner->closeButton.triggerClick();
    test_pump::pumpMessages();
    ASSERT_EQ (e.banner, nullptr);
    // Raises the flag again, so that the daily limit is the one thing left that can hold the
    // second banner back.
    e.refreshLocalProductUpdateInfo();
    e.bannerCycle = 99;
    e.poll();
    EXPECT_EQ (e.banner, nullptr);

    // A day later it may come again.
    manager().setConfigValue ("last_update_check", "last_popup_time",
                              juce::String (juce::Time::currentTimeMillis() - VersionCheck::oneDayMs - 1000));
    e.bannerCycle = 99;
    e.poll();
    // The flag raised before the refused attempt is still up, because no banner consumed it.
    // Moving the last popup to a day and one second ago is enough.
    EXPECT_NE (e.banner, nullptr);
}

//==============================================================================
// Dialogs, banners and hover help

TEST_F (EditorBase, OneDialogOneBannerAndOneHelpOverlayAtATime)
{
    auto& e = openStill();
    e.poll (4);

    e.createDialog (new AddUserPresetOverlay ("CREATE USER PRESET", &manager()), false, {}, true);
    juce::Component::SafePointer<juce::Component> first (e.dialog);
    // Opening a dialog deletes the one before it at once; no messages are pumped before the check.
    e.createDialog (new DeleteUserPresetOverlay ("DELETE USER PRESET"), false, {}, true);
    EXPECT_EQ (first.getComponent(), nullptr);
    ASSERT_NE (e.dialog, nullptr);
    EXPECT_NE (dynamic_cast<DeleteUserPresetOverlay*> (e.dialogContent), nullptr);

    // The window's close button.
    juce::Component::SafePointer<juce::Component> second (e.dialog);
    // The second way of closing, beside the content's own request. Both pointers must be cleared,
    // or later actions would find a dialog that is gone.
    e.qvlDialogClosed (e.dialog);
    EXPECT_EQ (second.getComponent(), nullptr);
    EXPECT_EQ (e.dialogContent, nullptr);

    e.showBanner (juce::Colours::red, "one", {}, true, 0);
    juce::Component::SafePointer<juce::Component> oldBanner (e.banner);
    e.showBanner (juce::Colours::blue, "two", {}, true, 0);
    EXPECT_EQ (oldBanner.getComponent(), nullptr);
    EXPECT_EQ (e.getIndexOfChildComponent (e.banner), e.getNumChildComponents() - 1);

    // The hover help: tooltips off while it is shown, areas over the toolbar.
    e.createDialog (new DeleteUserPresetOverlay ("DELETE USER PRESET"), false, {}, true);
    e.helpButton.setToggleState (true, juce::dontSendNotification);
    // Handed over to the editor, which deletes it when it closes; the test must not use the
    // pointer after the close request has been pumped.
    auto* help = new DynamicHelpOverlay();
    e.addDynamicHelpOverlay (help);
    EXPECT_EQ (e.helpOverlay, help);
    EXPECT_FALSE (e.tooltipWindow.isEnabled());
    EXPECT_EQ (help->getBounds(), e.getLocalBounds());
    EXPECT_EQ (e.tooltipWindow.getTipFor (e.copyABButton), juce::String());

    // The help areas are worked out by the poll, not when the overlay is added, so they can follow
    // the layout.
    e.poll();
    const auto& areas = help->getHelpAreas();
    ASSERT_EQ (areas.size(), 5);
    // The order is checked as well as the names, because the bounds below are looked up by
    // position.
    const char* keys[] = { "undoRedo", "presetManagement", "abStates", "settings", "help" };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (areas[i].key, keys[i]);
        EXPECT_EQ (areas[i].arrowSide, 0);
    }
    EXPECT_EQ (areas[0].bounds, e.undoButton.getBounds().getUnion (e.redoButton.getBounds()));
    // The union of the box and the lower arrow also takes in the upper arrow. At scale 1, (66, 3,
    // 129, 22) and (196, 14, 24, 11) join to (66, 3, 154, 22), and the upper arrow at (196, 3, 24,
    // 11) lies inside.
    EXPECT_EQ (areas[1].bounds, e.presetBox.getBounds().getUnion (e.nextPresetButton.getBounds()));
    EXPECT_EQ (areas[3].bounds, e.settingsButton.getBounds());

    // Its own close request closes it alone: the dialog and the banner stay.
    juce::Component::SafePointer<juce::Component> dialog (e.dialog);
    help->sendChangeMessage();
    test_pump::pumpMessages();
    EXPECT_EQ (e.helpOverlay, nullptr);
    EXPECT_TRUE (e.tooltipWindow.isEnabled());
    EXPECT_FALSE (e.helpButton.getToggleState());
    EXPECT_NE (dialog.getComponent(), nullptr);
    EXPECT_NE (e.banner, nullptr);

    // A banner's close request leaves the dialog open too.
    e.banner->closeButton.triggerClick();
    test_pump::pumpMessages();
    EXPECT_EQ (e.banner, nullptr);
    EXPECT_NE (dialog.getComponent(), nullptr);
}

TEST_F (EditorBase, PresetActionsNeedTheirOwnDialog)
{
    auto& e = openStill();
    auto& set = manager().getParamManager();
    // Counts by looking at each user slot, since slots can be empty and the total number of
    // presets says nothing about how many are stored.
    const auto storedUserPresets = [&]
    {
        int n = 0;
        for (int i = set.getNumFactoryPresets(); i < set.getNumPresets(); ++i)
            n += set.isEmptyUserPreset (i) ? 0 : 1;
        return n;
    };

    // The wrong dialog, or none: nothing is saved.
    e.actionListenerCallback ("addUserPresetOverlay_add");
    e.createDialog (new DeleteUserPresetOverlay ("DELETE USER PRESET"), false, {}, true);
    e.actionListenerCallback ("addUserPresetOverlay_add");
    EXPECT_EQ (storedUserPresets(), 0);

    auto* add = new AddUserPresetOverlay ("CREATE USER PRESET", &manager());
    e.createDialog (add, false, {}, true);
    // The action takes the name from the open dialog's content; the string itself carries no data.
    add->enteredName = "Fresh";
    e.actionListenerCallback ("addUserPresetOverlay_add");
    ASSERT_EQ (storedUserPresets(), 1);
    // A saved preset becomes the current one, so its slot can be read here.
    const int slot = set.getCurrentPreset();
    EXPECT_EQ (manager().getPresetName (slot), "Fresh");

    // A delete confirmed for one preset never deletes another that became
    // current in the meantime.
    auto* remove = new DeleteUserPresetOverlay ("DELETE USER PRESET");
    e.createDialog (remove, false, {}, true);
    // Binds the confirmation to one slot and name. The delete compares against these and not
    // against whatever is current when the button is pressed.
    remove->reset (slot, "Fresh");
    manager().selectPresetFromHost (0);
    e.actionListenerCallback ("deleteUserPresetOverlay_delete");
    EXPECT_EQ (storedUserPresets(), 1);

    // With the confirmed preset current again, the same dialog and the same string now delete it.
    manager().selectPresetFromUI (slot);
    e.actionListenerCallback ("deleteUserPresetOverlay_delete");
    EXPECT_EQ (storedUserPresets(), 0);

    // Unknown strings do nothing.
    e.actionListenerCallback ("editInstanceNamerOverlay_rename");
    e.actionListenerCallback ("updateNotificationBanner_download");
}

TEST_F (EditorBase, SettingsActionsReadTheOpenSettingsDialog)
{
    auto& e = openStill();
    auto* settings = new SettingsOverlay ("SETTINGS", processor->wrapperType, &manager(), &e);
    e.createDialog (settings, false, {}, true);
    auto* sliderMode = processor->m_global_params[GlobalParamList::sliderMode];
    auto* checkForUpdate = processor->m_global_params[GlobalParamList::checkForUpdate];

    // Set without a notification, so the action string sent next is the only thing that can cause
    // the change.
    settings->linearButton.setToggleState (true, juce::dontSendNotification);
    e.actionListenerCallback ("changeSettings_sliderMode");
    EXPECT_EQ (sliderMode->getValueInt(), 1);

    settings->autoCheckButton.setToggleState (true, juce::dontSendNotification);
    e.actionListenerCallback ("changeSettings_checkForUpdate");
    EXPECT_EQ (checkForUpdate->getValueInt(), 1);
    // One button governs two settings: looking for updates and telling about them are switched on
    // together.
    EXPECT_EQ (processor->m_global_params[GlobalParamList::showUpdateNotifications]->getValueInt(), 1);

    settings->invertButton.setToggleState (true, juce::dontSendNotification);
    // Cleared first so that the check below proves this action raised it. The flag tells the next
    // poll to set up the sliders again.
    e.sliderModeDirty = false;
    e.actionListenerCallback ("changeSettings_sliderIncrementMode");
    EXPECT_EQ (config ("sliderIncrement", "mode"), "1");
    EXPECT_TRUE (e.sliderModeDirty);

    settings->scaleButtons[1].setToggleState (true, juce::dontSendNotification);
    e.actionListenerCallback ("changeSettings_scale");
    EXPECT_EQ (e.scale, 1.25f);

    settings->highestQualityButton.setToggleState (true, juce::dontSendNotification);
    e.actionListenerCallback ("changeSettings_useHighestQualityRendering");
    EXPECT_TRUE (processor->isAlwaysHighestQuality());
    EXPECT_EQ (config ("rendering", "always_highest_quality"), "yes");

    e.actionListenerCallback ("changeSettings_framerate");
    EXPECT_EQ (e.frameRate, 100);
    EXPECT_EQ (e.timerThread.periodMs, 10u);
    // The new rate acts on the thread that openStill had stopped, so it is stopped again to keep
    // ticks out of the remaining checks.
    e.timerThread.stopThread (5000);

    // With another dialog open the same strings change nothing.
    e.createDialog (new DeleteUserPresetOverlay ("DELETE USER PRESET"), false, {}, true);
    e.actionListenerCallback ("changeSettings_scale");
    EXPECT_EQ (e.scale, 1.25f);
}

//==============================================================================
// Sliders

TEST_F (EditorBase, BoundSlidersReachTheProcessorAndTakeTheSliderSettings)
{
    auto& e = openStill();
    auto* depth = manager().getParameter (KVP.depth);

    BetterSlider bound ("depth"), unbound ("loose");
    juce::Slider plain;
    bound.setRange (0.0, 1.0);
    unbound.setRange (0.0, 1.0);
    plain.setRange (0.0, 1.0);
    bound.setParameterInfo (depth, KVP.depth);
    // The editor keeps a plain pointer to a slider on this test's stack, which is why the list is
    // emptied at the end of the test.
    e.sliders.add (&bound);

    EXPECT_EQ (e.getControlParameterIndex (bound), KVP.depth);
    // An index of -1 marks a control without a parameter. The slider callbacks have to cope with
    // it, as the loop below shows.
    EXPECT_EQ (e.getControlParameterIndex (unbound), -1);
    EXPECT_EQ (e.getControlParameterIndex (plain), -1);

    const float start = depth->getNormalizedValue();
    // At least a quarter of the range away from the start, so a value that got through by mistake
    // would be noticed.
    const float target = start > 0.5f ? 0.25f : 0.75f;
    // A full gesture on each unbound slider, one of the product's type and one of JUCE's. Neither
    // may change the parameter or be cast to a type it does not have.
    for (juce::Slider* s : { static_cast<juce::Slider*> (&unbound), &plain })
    {
        s->setValue (target, juce::dontSendNotification);
        e.sliderDragStarted (s);
        e.sliderValueChanged (s);
        e.sliderDragEnded (s);
    }
    EXPECT_EQ (depth->getNormalizedValue(), start);

    bound.setValue (target, juce::dontSendNotification);
    e.sliderDragStarted (&bound);
    e.sliderValueChanged (&bound);
    e.sliderDragEnded (&bound);
    EXPECT_NEAR (depth->getNormalizedValue(), target, 1e-4);

    // The settings reach the registered sliders at the next poll.
    e.sliderModeDirty = true;
    e.poll();
    // With the default settings the drag is velocity-based, and JUCE's swapping by modifier key is
    // off.
    EXPECT_TRUE (bound.getVelocityBasedMode());
    EXPECT_NEAR (bound.getVelocitySensitivity(), 1.35, 1e-6);
    EXPECT_EQ (bound.getVelocityThreshold(), 1);
    EXPECT_NEAR (bound.getVelocityOffset(), 0.02, 1e-9);
    EXPECT_FALSE (bound.getVelocityModeIsSwappable());
    EXPECT_FALSE (bound.swapContinuousStepped);

    manager().setConfigValue ("sliderIncrement", "mode", "1");
    e.sliderModeDirty = true;
    e.poll();
    EXPECT_FALSE (bound.getVelocityBasedMode());
    EXPECT_TRUE (bound.swapContinuousStepped);

    // The two settings are independent reasons for a plain drag. Here the increment mode is back
    // to 0, so swapping is off, but slider mode 1 still keeps velocity off. The test leaves the
    // dirty flag alone; the poll notices the change itself.
    manager().setConfigValue ("sliderIncrement", "mode", "0");
    setGlobal (GlobalParamList::sliderMode, 1.0);
    e.poll();
    EXPECT_FALSE (bound.getVelocityBasedMode());
    EXPECT_FALSE (bound.swapContinuousStepped);

    e.setScale (1.5f);
    EXPECT_EQ (bound.scale, 1.5f);

    e.disableSliderTextEditing();
    EXPECT_TRUE (bound.isTextBoxEditable() == false);
    // The sliders on the stack die before the fixture's editor does, and it must not be left with
    // pointers to them.
    e.sliders.clear();
}

//==============================================================================
// The version check against a loopback server

TEST_F (EditorBase, VersionRepliesSetExactlyTheStoredValuesAndTheFlag)
{
    StubHttpServer::Reply next;
    std::mutex replyLock;
    // The handler runs on the server's thread while the test changes the reply, hence the lock.
    // Both are declared before the server so that they outlive its thread.
    StubHttpServer server ([&] (const std::string&) {
        const std::lock_guard<std::mutex> lock (replyLock);
        return next;
    });
    ASSERT_TRUE (server.running());
    QuendalEditor::setVersionCheckAddressForTesting (server.address());

    auto& e = openStill();
    auto* settings = new SettingsOverlay ("SETTINGS", processor->wrapperType, &manager(), &e);
    e.createDialog (settings, false, {}, true);

    // Three outcomes: a valid version is stored and sets the flag by comparison, an unusable
    // answer leaves everything alone, and "Unknown product" stores nothing but lowers the flag. An
    // older version still counts as a success.
    const struct
    {
        const char* name;
        int status;
        const char* body;
        bool stored;              // version and time written
        const char* version;      // the stored version afterwards
        bool available;           // the flag afterwards
        const char* latest;       // latestVersion afterwards
        bool reportsSuccess;      // the settings dialog hears "no error"
    } cases[] = {
        { "newer", 200, "1.2.0", true, "1.2.0", true, "1.2.0", true },
        { "same", 200, "1.1.0", true, "1.1.0", false, "1.1.0", true },
        { "older", 200, "1.0.9", true, "1.0.9", false, "1.0.9", true },
        { "line end", 200, "1.3\n", true, "1.3", true, "1.3", true },
        { "garbage", 200, "<html><body>Sign in to the proxy</body></html>", false, "1.1.0", true, "sentinel", false },
        { "suffix", 200, "1.2abc", false, "1.1.0", true, "sentinel", false },
        { "empty", 200, "", false, "1.1.0", true, "sentinel", false },
        { "not found", 404, "1.2.0", false, "1.1.0", true, "sentinel", false },
        { "unknown", 200, "Unknown product", false, "1.1.0", false, "sentinel", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        {
            const std::lock_guard<std::mutex> lock (replyLock);
            next = { c.status, c.body };
        }
        manager().setConfigValue ("last_update_check", "version", "1.1.0");
        manager().setConfigValue ("last_update_check", "time", "0");
        // The flag starts up and the version as a marker, so "left untouched" and "set to the same
        // value" can be told apart.
        e.updateAvailable = true;
        e.latestVersion = "sentinel";
        const int reports = settings->updateReports;
        // Made after the two preparing writes, which must not be counted.
        FileWrites writes (configFile());
        const int revision = DadoParamManager::getConfigRevision();

        const auto before = juce::Time::currentTimeMillis();
        // The argument true forces the request, so the rows can follow each other without running
        // into the daily limit.
        e.checkProductUpdateExists (true);
        ASSERT_TRUE (test_pump::pumpUntil ([&] { return settings->updateReports > reports; }));
        // The report can come before the fetch thread has ended. Waiting for it keeps the next row
        // from starting while the thread is still busy.
        ASSERT_TRUE (test_pump::pumpUntil ([&] { return ! e.versionFetcher.isThreadRunning(); }));

        // The answer's version and time are stored by one write, one revision.
        EXPECT_EQ (writes.count(), c.stored ? 1 : 0);
        EXPECT_EQ (DadoParamManager::getConfigRevision(), revision + (c.stored ? 1 : 0));

        EXPECT_EQ (diskConfig ("last_update_check", "version"), c.version);
        const auto time = config ("last_update_check", "time").getLargeIntValue();
        if (c.stored)
            EXPECT_GE (time, before);
        else
            EXPECT_EQ (time, 0);
        EXPECT_EQ (e.updateAvailable, c.available);
        EXPECT_EQ (e.latestVersion, c.latest);
        EXPECT_EQ (settings->lastUpdateError.isEmpty(), c.reportsSuccess) << settings->lastUpdateError;
    }
    // Left over from the last row, so this check depends on "unknown" staying at the end of the
    // table.
    EXPECT_EQ (settings->lastUpdateError, "no version is known for this product");

    // 404 is told as an HTTP failure.
    {
        const std::lock_guard<std::mutex> lock (replyLock);
        next = { 404, "" };
    }
    const int reports = settings->updateReports;
    e.checkProductUpdateExists (true);
    ASSERT_TRUE (test_pump::pumpUntil ([&] { return settings->updateReports > reports; }));
    EXPECT_EQ (settings->lastUpdateError, "http error status: 404");

    // Unforced, a check within a day of the last answer asks nobody.
    ASSERT_TRUE (test_pump::pumpUntil ([&] { return ! e.versionFetcher.isThreadRunning(); }));
    // Taken before the unforced checks, so the later wait can ask for exactly one request more.
    const auto asked = server.targets().size();
    manager().setConfigValue ("last_update_check", "time", juce::String (juce::Time::currentTimeMillis()));
    e.checkProductUpdateExists (false);
    // The time was stored just now, so the fetch must not even have started. Moving it a day and
    // one second back lets the next check through.
    EXPECT_FALSE (e.versionFetcher.isThreadRunning());
    manager().setConfigValue ("last_update_check", "time",
                              juce::String (juce::Time::currentTimeMillis() - VersionCheck::oneDayMs - 1000));
    e.checkProductUpdateExists (false);
    ASSERT_TRUE (server.waitForRequests (asked + 1));
    for (const auto& target : server.targets())
        EXPECT_EQ (target, "/api/version.php?p=Sorvane");
}

TEST_F (EditorBase, ClosingWithATickQueuedAndARequestStalledIsCleanAndFast)
{
    StubHttpServer server ({ 200, "1.2.0", true });
    ASSERT_TRUE (server.running());
    QuendalEditor::setVersionCheckAddressForTesting (server.address());

    auto& e = makeEditor();
    e.resetTimer (100);
    e.checkProductUpdateExists (true);
    // Closing is only a test of the stalled request once the server has received it.
    ASSERT_TRUE (server.waitForRequests (1));

    // A tick of this editor waits in the queue while it closes.
    juce::MessageManager::MessageBase::Ptr tick (new QuendalEditor::TimerThreadMessage (&e, e.serial));
    ASSERT_TRUE (tick->post());
    // The global count is used because the editor's own counter goes away with it.
    const int polls = pollsEverRun;

    const auto start = juce::Time::getMillisecondCounterHiRes();
    editor.reset();
    // Generous bound: the stalled request and the tick thread end at once.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 3000.0);

    // Delivers the tick now that its editor is gone; it has to be recognised by its address and
    // serial and then dropped.
    test_pump::pumpMessages();
    auto* message = static_cast<QuendalEditor::TimerThreadMessage*> (tick.get());
    // The message is still held by the reference-counted pointer. It must be marked as done
    // although nothing was polled, or a thread waiting on it would never wake.
    EXPECT_TRUE (message->done.wait (0));
    EXPECT_EQ (pollsEverRun, polls);

    // A stale tick never reaches an editor made later (even at the same address).
    auto& later = openStill();
    // The address is right and only the serial is one too low, so the serial alone has to reject
    // the tick.
    juce::MessageManager::MessageBase::Ptr stale (new QuendalEditor::TimerThreadMessage (&later, later.serial - 1));
    ASSERT_TRUE (stale->post());
    test_pump::pumpMessages();
    EXPECT_EQ (later.ticks, 0);
}

TEST_F (EditorBase, AnEditorClosedFromItsOwnTickDoesNotWaitForThatTick)
{
    auto& e = openStill();
    // Deletes the editor from inside its own tick. A destructor that waited for that tick to
    // finish would wait forever, because the tick cannot return before the destructor does.
    e.onPoll = [this] { editor.reset(); };
    juce::MessageManager::MessageBase::Ptr tick (new QuendalEditor::TimerThreadMessage (&e, e.serial));
    const int polls = pollsEverRun;
    // The editor's thread is stopped, so this posted message is the only tick and the count below
    // can be exact.
    ASSERT_TRUE (tick->post());
    test_pump::pumpMessages();
    EXPECT_EQ (editor, nullptr);
    EXPECT_EQ (pollsEverRun, polls + 1);
    EXPECT_TRUE (static_cast<QuendalEditor::TimerThreadMessage*> (tick.get())->done.wait (0));
}

//==============================================================================
// A look at the whole thing

TEST_F (EditorBase, RendersTheToolbarAtScalesOneAndTwo)
{
    auto& e = openStill();
    // Four ticks remove the curtain, which would otherwise cover the controls in the picture.
    e.poll (4);
    for (float s : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (s);
        e.setScale (s);
        // Drawn at factor 1, so image pixels match component coordinates and the bounds of the
        // controls can be used directly.
        const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
        ASSERT_EQ (image.getWidth(), e.getWidth());

        // Black below the toolbar; something drawn on every visible control.
        EXPECT_TRUE (lnf_test::pixelNear (image, e.getWidth() / 2, e.toolbarHeight + 40, black, 2));
        // Lists the controls shown in the starting state; the B buttons are left out because A is
        // active and they are hidden.
        const std::initializer_list<juce::Component*> controls = { &e.undoButton,       &e.redoButton,
                                                                   &e.presetBox,        &e.prevPresetButton,
                                                                   &e.nextPresetButton, &e.stateAButton,
                                                                   &e.copyABButton,     &e.helpButton,
                                                                   &e.settingsButton };
        for (auto* c : controls)
            EXPECT_TRUE (lnf_test::anyPixelDiffers (image, c->getBounds(), black, 24)) << c->getName();

        // Pictures are written only when the environment names a directory, so an ordinary run
        // leaves no files there.
        if (const char* dir = std::getenv ("SORVANE_RENDER_DIR"))
        {
            const juce::File out (juce::File (dir).getChildFile ("editor_base_scale_" + juce::String (s, 0) + ".png"));
            // A JUCE file stream continues at the end of an existing file, so an older picture has
            // to be removed first.
            out.deleteFile();
            juce::FileOutputStream stream (out);
            juce::PNGImageFormat().writeImageToStream (image, stream);
        }
    }
}
