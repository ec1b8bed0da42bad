#include "shell/PluginEditor.h"

#include "../editor/EditorTestSupport.h"
#include "../lookandfeel/LookAndFeelTestSupport.h"
#include "../processor/ProductTestHome.h"
#include "support/LockWatch.h"
#include "support/MessagePump.h"
#include "support/RefusedWrite.h"
#include "support/TestHome.h"

#include "editor/DestructiveQuestion.h"
#include "processor/KVP.h"
#include "lookandfeel/OwnMenus.h"
#include "processor/PluginProcessor.h"
#include "shell/KV_SettingsDialog.h"
#include "shell/KV_SettingsLocalData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace
{
using Rect = juce::Rectangle<int>;

// What the host hears from the processor.
struct HostLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { add ('v', index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add ('b', index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add ('e', index); }

    // The kinds of the events of one host parameter, in order ("bve").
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

// How many pixels of an area lie within `tolerance` of a colour.
int countNear (const juce::Image& image, Rect area, juce::Colour colour, int tolerance)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (std::abs (c.getRed() - colour.getRed()) <= tolerance && std::abs (c.getGreen() - colour.getGreen()) <= tolerance
                && std::abs (c.getBlue() - colour.getBlue()) <= tolerance)
                ++n;
        }
    return n;
}

juce::Colour themeColour (const KV_Theme<SorvaneColor>& theme, int entry) { return theme.get (entry).value_or (juce::Colour()); }

// Puts a theme into COLORS in place, as applying one does (asset layers keep
// the addresses of its entries).
void setColors (const KV_Theme<SorvaneColor>& theme)
{
    std::copy (theme.colours.begin(), theme.colours.end(), COLORS.colours.begin());
    COLORS.name = theme.name;
}

juce::Image snapshot (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f); }

// Writes the image when SORVANE_EDITOR_PNG names a folder (to look at it).
void keepForLooking (const juce::Image& image, const juce::String& name)
{
    const char* folder = std::getenv ("SORVANE_EDITOR_PNG");
    if (folder == nullptr || *folder == '\0')
        return;
    const auto file = juce::File (folder).getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

int modalCount() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }

juce::MouseEvent clickAt (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c,
                             &c, now, pos, now, 1, false);
}

// Points HOME (and with it the desktop folder) somewhere else for a while.
struct ScopedHome
{
    explicit ScopedHome (const juce::String& path) : previous (std::getenv ("HOME"))
    {
        ::setenv ("HOME", path.toRawUTF8(), 1);
    }
    ~ScopedHome() { ::setenv ("HOME", previous.c_str(), 1); }
    std::string previous;
};

class ProductEditor : public ProductTest
{
protected:
    void SetUp() override
    {
        ProductTest::SetUp();
        QuendalEditor::setVersionCheckAddressForTesting ({});
        processor = std::make_unique<SorvaneProcessor>();
        processor->addListener (&host);
    }

    void TearDown() override
    {
        editors.clear();
        test_pump::pumpMessages();
        otherProcessor.reset();
        processor->removeListener (&host);
        processor.reset();
        ProductTest::TearDown();
    }

    // An editor whose ticks run only when the test calls them, past the
    // framework's black curtain of the first ticks.
    SorvaneEditor& open (SorvaneProcessor* p = nullptr)
    {
        editors.push_back (std::make_unique<SorvaneEditor> (p != nullptr ? p : processor.get()));
        auto& e = *editors.back();
        e.timerThread.stopThread (5000);
        test_pump::pumpMessages();
        for (int i = 0; i < QuendalEditor::curtainGoneTick; ++i)
            e.timerCallback();
        return e;
    }

    // What a real press does first: JUCE brings the pressed window to the
    // front with the keyboard focus. JUCE's menus stay open only while one of
    // the process's windows has the focus; without it they close at their
    // first tick, which a test may or may not see them before.
    static bool focusAsAPressDoes (juce::Component& c)
    {
        return test_pump::pumpUntil ([&]
        {
            if (! juce::Process::isForegroundProcess())
                c.toFront (true);
            return juce::Process::isForegroundProcess();
        });
    }

    void close (SorvaneEditor& e)
    {
        for (auto it = editors.begin(); it != editors.end(); ++it)
            if (it->get() == &e)
            {
                editors.erase (it);
                break;
            }
        test_pump::pumpMessages();
    }

    DadoParamManager& manager() { return processor->m_dado_param_manager; }
    Parameter& param (int index) { return *manager().getParameter (index); }
    int hostIndexOf (int index) const
    {
        auto* p = processor->getHostParameterForIndex (index);
        return p != nullptr ? p->getParameterIndex() : -1;
    }
    juce::String config (const juce::String& section, const juce::String& key)
    {
        juce::String value;
        manager().getConfigValue (section, key, {}, value);
        return value;
    }

    // Where a panel control lies in the editor.
    static Rect inEditor (const SorvaneEditor& e, const juce::Component& c) { return c.getBounds() + e.mainPanel.getPosition(); }

    juce::ScopedJuceInitialiser_GUI juceInit;
    HostLog host;
    std::unique_ptr<SorvaneProcessor> processor;
    std::vector<std::unique_ptr<SorvaneEditor>> editors;

    // A second instance in the process, for a second editor; it outlives the
    // editors, whatever a test leaves open.
    SorvaneProcessor* second()
    {
        if (otherProcessor == nullptr)
            otherProcessor = std::make_unique<SorvaneProcessor>();
        return otherProcessor.get();
    }
    std::unique_ptr<SorvaneProcessor> otherProcessor;
};
} // namespace

//==============================================================================
// Plain decisions

TEST (ProductEditorThemes, NamesMenuIdsAndTheThemeANameStandsFor)
{
    for (int i = 0; i < SorvaneThemes::numThemes; ++i)
    {
        const juce::String name (SorvaneThemes::names[static_cast<size_t> (i)]);
        EXPECT_EQ (SorvaneThemes::byName (name).name, name);
        EXPECT_EQ (SorvaneThemes::byName (name).getColourCount(), 37u);
        EXPECT_EQ (SorvaneThemes::nameForMenuResult (1001 + i), name);
        EXPECT_FALSE (SorvaneThemes::previewColours (i).empty());
    }
    for (const char* other : { "", "nordic", "Fire and Ice", " Classic", "Copper " })
        EXPECT_EQ (SorvaneThemes::byName (other).name, "Classic") << other;
    for (int result : { 0, -1, 1, 1000, 1011, 9001 })
        EXPECT_TRUE (SorvaneThemes::nameForMenuResult (result).isEmpty()) << result;
    EXPECT_EQ (SorvaneThemes::effectiveName ({}), "Classic");
    EXPECT_EQ (SorvaneThemes::effectiveName ("nordic"), "nordic");
}

TEST (ProductEditorScreenshot, NeverAppendsAndFindsAFolderToWriteTo)
{
    const auto root = juce::File (TestHome::path()).getChildFile ("screenshot_files");
    root.deleteRecursively();
    ASSERT_TRUE (root.createDirectory().wasOk());
    juce::Image image (juce::Image::ARGB, 30, 20, true);
    image.clear (image.getBounds(), juce::Colours::orange);
    const auto time = juce::Time (2026, 0, 5, 7, 8, 9); // 5 January 2026, 07:08:09
    EXPECT_EQ (SorvaneScreenshot::baseNameFor (time), "Sorvane_screenshot_2026-01-05_07-08-09");

    const auto loads = [&] (const juce::File& f)
    {
        auto loaded = juce::ImageFileFormat::loadFrom (f);
        return loaded.isValid() && loaded.getWidth() == 30 && loaded.getHeight() == 20
               && loaded.getPixelAt (10, 10) == juce::Colours::orange;
    };

    // A missing desktop folder is created; two shots of one second get two files.
    const auto desktop = root.getChildFile ("home/Desktop");
    const auto home = root.getChildFile ("home");
    ASSERT_TRUE (home.createDirectory().wasOk());
    const auto first = SorvaneScreenshot::save (image, desktop, home, time);
    const auto second = SorvaneScreenshot::save (image, desktop, home, time);
    ASSERT_TRUE (first.saved) << first.reason;
    ASSERT_TRUE (second.saved) << second.reason;
    EXPECT_EQ (first.file, desktop.getChildFile ("Sorvane_screenshot_2026-01-05_07-08-09.png"));
    EXPECT_EQ (second.file, desktop.getChildFile ("Sorvane_screenshot_2026-01-05_07-08-09_2.png"));
    EXPECT_TRUE (loads (first.file));
    EXPECT_TRUE (loads (second.file));

    // A file of that name that is not ours stays as it is.
    const auto foreign = home.getChildFile ("Sorvane_screenshot_2026-01-05_07-08-09.png");
    ASSERT_TRUE (foreign.replaceWithText ("not a picture"));

    // No desktop folder to be had (its parent is a file): the home folder.
    const auto blocked = root.getChildFile ("plain_file");
    ASSERT_TRUE (blocked.replaceWithText ("x"));
    const auto fallback = SorvaneScreenshot::save (image, blocked.getChildFile ("Desktop"), home, time);
    ASSERT_TRUE (fallback.saved) << fallback.reason;
    EXPECT_EQ (fallback.file, home.getChildFile ("Sorvane_screenshot_2026-01-05_07-08-09_2.png"));
    EXPECT_TRUE (loads (fallback.file));
    EXPECT_EQ (foreign.loadFileAsString(), "not a picture");

    // Neither folder: nothing is written and the reason says so.
    const auto nowhere = SorvaneScreenshot::save (image, blocked.getChildFile ("Desktop"), blocked.getChildFile ("home"), time);
    EXPECT_FALSE (nowhere.saved);
    EXPECT_TRUE (nowhere.reason.isNotEmpty());
    EXPECT_FALSE (SorvaneScreenshot::save (juce::Image(), desktop, home, time).saved) << "no image, no file";
    EXPECT_EQ (desktop.getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST (ProductEditorScreenshot, APlantedLinkAtTheNameIsNeverWrittenThrough)
{
    const auto root = juce::File (TestHome::path()).getChildFile ("screenshot_links");
    root.deleteRecursively();
    const auto desktop = root.getChildFile ("Desktop");
    ASSERT_TRUE (desktop.createDirectory().wasOk());
    juce::Image image (juce::Image::ARGB, 30, 20, true);
    image.clear (image.getBounds(), juce::Colours::orange);
    const auto time = juce::Time (2026, 0, 5, 7, 8, 9);
    const auto base = SorvaneScreenshot::baseNameFor (time);
    const auto isLink = [] (const juce::File& f)
    {
        struct stat st {};
        return ::lstat (f.getFullPathName().toRawUTF8(), &st) == 0 && S_ISLNK (st.st_mode);
    };

    // A dangling link where the shot would go, pointing where it must not.
    const auto planted = desktop.getChildFile (base + ".png");
    const auto elsewhere = root.getChildFile ("elsewhere.png");
    ASSERT_TRUE (elsewhere.createSymbolicLink (planted, false));
    ASSERT_TRUE (isLink (planted));

    const auto shot = SorvaneScreenshot::save (image, desktop, root, time);
    ASSERT_TRUE (shot.saved) << shot.reason;
    EXPECT_EQ (shot.file, desktop.getChildFile (base + "_2.png"));
    EXPECT_FALSE (elsewhere.exists()) << "the link was followed";
    EXPECT_TRUE (isLink (planted));
    EXPECT_FALSE (isLink (shot.file));
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (shot.file).isValid());
    root.deleteRecursively();
}

TEST (ProductEditorScreenshot, AFolderThatRefusesTheFileIsReportedAtTheFirstName)
{
    const auto root = juce::File (TestHome::path()).getChildFile ("screenshot_refused");
    root.deleteRecursively();
    const auto desktop = root.getChildFile ("Desktop");
    ASSERT_TRUE (desktop.createDirectory().wasOk());
    juce::Image image (juce::Image::ARGB, 30, 20, true);
    const auto time = juce::Time (2026, 0, 5, 7, 8, 9);
    const auto first = desktop.getChildFile (SorvaneScreenshot::baseNameFor (time) + ".png");

    juce::String reason;
    {
        const test_refusal::ImmutableFolder unwritable (desktop);
        if (! unwritable.ok)
        {
            if (std::getenv ("CI") != nullptr)
                FAIL() << "the folder could not be made unwritable here";
            GTEST_SKIP() << "the folder could not be made unwritable here";
        }
        const auto shot = SorvaneScreenshot::save (image, desktop, root, time);
        EXPECT_FALSE (shot.saved);
        reason = shot.reason;
    }
    // Only a name already taken sends it on to the next one.
    EXPECT_EQ (reason, "the file " + first.getFullPathName() + " could not be created");
    EXPECT_EQ (desktop.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    root.deleteRecursively();
}

//==============================================================================
// The editor

TEST_F (ProductEditor, SizePanelAndToolbarAtEveryScale)
{
    auto& e = open();
    QuendalEditor& framework = e;

    struct Row
    {
        float scale;
        juce::Point<int> size;
        Rect panel;
    };
    const Row rows[] = { { 1.0f, { 919, 390 }, { 0, 28, 919, 362 } },
                         { 1.25f, { 1149, 488 }, { 0, 35, 1149, 453 } },
                         { 1.5f, { 1379, 585 }, { 0, 42, 1378, 544 } },
                         { 2.0f, { 1838, 780 }, { 0, 56, 1838, 725 } } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.scale);
        e.setScale (row.scale);
        EXPECT_EQ (e.getWidth(), row.size.x);
        EXPECT_EQ (e.getHeight(), row.size.y);
        EXPECT_EQ (e.mainPanel.getBounds(), row.panel);

        // The right end reads Sidechain, Delta, Theme, Help, Settings, f(25)
        // apart, where the framework's own help and settings would be.
        const auto f = [&] (float k) { return EditorLayout::scaled (k, row.scale); };
        const KV_Button* order[] = { &e.sidechainButton, &e.deltaButton, &e.themeButton, &e.helpButton, &e.settingsButton };
        for (int i = 0; i < 5; ++i)
        {
            const auto b = order[i]->getBounds();
            EXPECT_EQ (order[i]->getParentComponent(), &e);
            EXPECT_TRUE (order[i]->isVisible());
            EXPECT_EQ (b.getY(), f (3));
            EXPECT_EQ (b.getWidth(), f (24));
            EXPECT_EQ (b.getHeight(), f (22));
            if (i > 0)
            {
                EXPECT_EQ (b.getX() - order[i - 1]->getX(),
                           i < 4 ? f (25) : framework.settingsButton.getX() - framework.helpButton.getX());
            }
            // The whole button takes clicks.
            EXPECT_EQ (order[i]->getHitBounds(), b);
        }
        EXPECT_EQ (e.helpButton.getX(), framework.helpButton.getX());
        EXPECT_EQ (e.settingsButton.getX(), framework.settingsButton.getX());
        EXPECT_FALSE (framework.helpButton.isVisible());
        EXPECT_FALSE (framework.settingsButton.isVisible());
        EXPECT_LT (framework.copyABButton.getRight(), e.sidechainButton.getX()) << "nothing of the toolbar is covered";
    }

    e.setScale (1.0f);
    EXPECT_EQ (e.sidechainButton.getBounds(), Rect (766, 3, 24, 22));
    EXPECT_EQ (e.settingsButton.getBounds(), Rect (866, 3, 24, 22));

    // A host that resizes the window gets it back at the scale's size.
    e.setSize (700, 300);
    EXPECT_EQ (e.getWidth(), 919);
    EXPECT_EQ (e.getHeight(), 390);
    EXPECT_EQ (e.mainPanel.getBounds(), Rect (0, 28, 919, 362));
}

TEST_F (ProductEditor, ConstructionWiresPollerPanelShortcutsAndTheTick)
{
    // Values set before the editor opens show at once: construction polls.
    manager().setParameterFromHost (KVP.sidechain, 1.0f);
    manager().setConfigValue ("refreshRate", "fps", "25");

    editors.push_back (std::make_unique<SorvaneEditor> (processor.get()));
    auto& e = *editors.back();
    e.timerThread.stopThread (5000); // its posted ticks stay undelivered: no pumping here
    EXPECT_EQ (e.sidechainButton.getValue(), 1);
    EXPECT_EQ (e.deltaButton.getValue(), 0);
    EXPECT_EQ (e.themeButton.getValue(), -1) << "bound to nothing";
    EXPECT_EQ (e.themeButton.getParamIndex(), -1);
    EXPECT_EQ (e.deltaButton.shortcutSlot1, "delta");
    EXPECT_EQ (e.helpButton.iconGlyph, 0xf128);
    EXPECT_EQ (e.settingsButton.iconGlyph, 0xf013);

    // 60 ticks a second, whatever was stored.
    EXPECT_EQ (config ("refreshRate", "fps"), "60");
    EXPECT_EQ (e.frameRate, 60);
    EXPECT_EQ (e.timerThread.periodMs, 1000u / 60u);

    EXPECT_EQ (e.uiState.getWatched().size(), KVP.numParameters);
    EXPECT_EQ (e.uiState.getNumListeners(), 2);
    EXPECT_TRUE (e.uiState.hasListener (&e.mainPanel));
    EXPECT_TRUE (e.uiState.hasListener (&e));
    ASSERT_FALSE (e.mainPanel.parameterSliders.isEmpty());
    for (auto* s : e.mainPanel.parameterSliders)
        EXPECT_TRUE (e.sliders.contains (s));
    EXPECT_EQ (e.mainPanel.getParentComponent(), &e);
    EXPECT_TRUE (processor->host.guiBridge->isAttached());
    EXPECT_FALSE (e.tooltipWindow.isEnabled());

    EXPECT_EQ (e.shortcutOverlay.rows.size(), 8u);
    EXPECT_EQ (e.shortcutOverlay.paramManager, &manager());
    // The shortcut editor's options reach the panel whenever they change.
    e.shortcutOverlay.visualizeFocus = ! e.mainPanel.visualizeFocus;
    e.shortcutOverlay.mouseFocus = ! e.mainPanel.mouseFocus;
    ASSERT_TRUE (e.shortcutOverlay.onChange != nullptr);
    e.shortcutOverlay.onChange();
    EXPECT_EQ (e.mainPanel.visualizeFocus, e.shortcutOverlay.visualizeFocus);
    EXPECT_EQ (e.mainPanel.mouseFocus, e.shortcutOverlay.mouseFocus);

    // A key assigned in the shortcut editor reaches the panel's key handler.
    const auto deltaKey = [&]
    {
        for (auto& k : e.mainPanel.keyHandler.toggleKeys)
            if (k.name == "delta")
                return k.keyCode;
        return -1;
    };
    EXPECT_EQ (deltaKey(), 'D');
    e.shortcutOverlay.selectedRow = 1; // Delta
    e.shortcutOverlay.selectedSlot = 0;
    e.shortcutOverlay.assignKey ('K');
    EXPECT_EQ (deltaKey(), 'K');
    EXPECT_EQ (e.mainPanel.keyHandler.enabled, e.shortcutOverlay.enabled);

    // A step key flashes the value of the stepped control.
    ASSERT_TRUE (e.mainPanel.keyHandler.onStep != nullptr);
    const int flashes = e.mainPanel.depthSlider.flashCounter;
    e.mainPanel.keyHandler.onStep (KVP.depth);
    EXPECT_EQ (e.mainPanel.depthSlider.flashCounter, flashes + 1);
    EXPECT_EQ (e.mainPanel.guardSlider.flashCounter, 0);

    // Closing detaches the analyser.
    close (e);
    EXPECT_FALSE (processor->host.guiBridge->isAttached());
}

TEST_F (ProductEditor, DeltaAndSidechainClicksToggleTheirParametersThroughTheUserEntry)
{
    auto& e = open();
    for (auto [button, index] : { std::pair { &e.deltaButton, KVP.delta }, { &e.sidechainButton, KVP.sidechain } })
    {
        SCOPED_TRACE (param (index).getName().toStdString());
        const int hostIndex = hostIndexOf (index);
        ASSERT_GE (hostIndex, 0);
        ASSERT_EQ (param (index).getValueInt(), 0);
        const int undoBefore = manager().undoInfo.getUndoItemsCount();

        for (int expected : { 1, 0 })
        {
            host.events.clear();
            param (index).setChangeCauseBits (0);
            button->triggerClick(); // a real click, through the button's listeners
            test_pump::pumpMessages();

            EXPECT_EQ (param (index).getValueInt(), expected);
            EXPECT_EQ (button->getValue(), expected);
            // The processor's user-change entry: its own short gesture around
            // the value, and the change marked as coming from the editor.
            EXPECT_EQ (host.of (hostIndex), "bve");
            EXPECT_NE (manager().getParamChangeFlags (index) & KV_UI_State::FROM_UI, 0u);
            e.timerCallback();
            EXPECT_EQ (button->getValue(), expected) << "the poll agrees";
        }
        // The two switches are kept out of the undo history by their
        // parameter definitions (like Active), so a click leaves none behind.
        EXPECT_EQ (manager().undoInfo.getUndoItemsCount(), undoBefore);
    }

    // A change from the host shows within one tick; a value is truncated to a state.
    manager().setParameterFromHost (KVP.delta, 1.0f);
    e.timerCallback();
    EXPECT_EQ (e.deltaButton.getValue(), 1);
    e.uiStateChanged (KVP.sidechain, 0.7, 0);
    EXPECT_EQ (e.sidechainButton.getValue(), 0);

    // Theme changes no parameter; the button is on while its menu is open
    // (a menu needs a window of the process to have the focus, or it closes).
    editor_test::putOnDesktop (e, { 20, 20 });
    ASSERT_TRUE (focusAsAPressDoes (e));
    host.events.clear();
    e.themeButton.triggerClick();
    test_pump::pumpMessages();
    EXPECT_EQ (e.themeButton.getValue(), 1);
    EXPECT_TRUE (e.themeMenuOpen);
    EXPECT_TRUE (host.events.empty());
    juce::PopupMenu::dismissAllActiveMenus();
    test_pump::pumpUntil ([&] { return ! e.themeMenuOpen; });
    EXPECT_EQ (e.themeButton.getValue(), 0);
    EXPECT_EQ (config ("theme", "selected"), "Classic") << "a dismissed menu changes nothing";
}

// A host write that finds the values busy (another thread holds their lock)
// waits for the next pass (see writeFromHost). With the audio stopped and an
// editor open, that pass is the editor's tick: the sound takes the write, and
// the editor shows it, as they take one that found the values free.
TEST_F (ProductEditor, AHostWriteThatWaitedIsTakenAtTheEditorsTickWhileTheAudioIsStopped)
{
    auto& e = open();
    ASSERT_FALSE (processor->isAudioRunning());
    auto* hostParameter = processor->getHostParameterForIndex (KVP.delta);
    ASSERT_NE (hostParameter, nullptr);
    ASSERT_EQ (param (KVP.delta).getValueInt(), 0);
    const auto sounding = [&] {
        const auto* entry = processor->host.masterStack.find (KVP.delta);
        return entry != nullptr ? entry->value : -1.0f;
    };
    ASSERT_EQ (sounding(), 0.0f);
    {
        juce::WaitableEvent locked, letGo;
        std::thread holder ([&] {
            const juce::ScopedLock sl (manager().getLock());
            locked.signal();
            letGo.wait (10000);
        });
        locked.wait();
        hostParameter->setValue (1.0f);
        letGo.signal();
        holder.join();
    }
    ASSERT_TRUE (processor->hasWaitingHostWrites()) << "the write waited";
    EXPECT_EQ (hostParameter->getValue(), 1.0f) << "the host reads back what it wrote";
    ASSERT_EQ (param (KVP.delta).getValueInt(), 0);

    // The tick that applies it, and the one that shows what it applied.
    e.timerCallback();
    e.timerCallback();
    EXPECT_FALSE (processor->hasWaitingHostWrites());
    EXPECT_EQ (param (KVP.delta).getValueInt(), 1);
    EXPECT_EQ (sounding(), 1.0f) << "what the signal path holds";
    EXPECT_EQ (e.deltaButton.getValue(), 1) << "what the editor shows";
}

//==============================================================================
// Themes

TEST_F (ProductEditor, ThemeMenuOffersTheTenThemesAndTicksTheConfiguredOne)
{
    auto& e = open();
    const auto check = [&] (const juce::String& configured, int tickedIndex, float s)
    {
        SCOPED_TRACE (configured.toStdString() + " at scale " + std::to_string (s));
        manager().setConfigValue ("theme", "selected", configured);
        e.setScale (s);
        auto menu = e.createThemeMenu();
        juce::PopupMenu::MenuItemIterator it (menu);
        ASSERT_TRUE (it.next());
        EXPECT_TRUE (it.getItem().isSectionHeader);
        EXPECT_EQ (it.getItem().text, "Color Themes");
        for (int i = 0; i < SorvaneThemes::numThemes; ++i)
        {
            ASSERT_TRUE (it.next());
            const auto& item = it.getItem();
            EXPECT_EQ (item.itemID, 1001 + i);
            EXPECT_EQ (item.text, SorvaneThemes::names[static_cast<size_t> (i)]);
            auto* row = dynamic_cast<ThemeMenuItem*> (item.customComponent.get());
            ASSERT_NE (row, nullptr);
            EXPECT_EQ (row->name, SorvaneThemes::names[static_cast<size_t> (i)]);
            EXPECT_EQ (row->selected, i == tickedIndex);
            EXPECT_EQ (row->previewColours, SorvaneThemes::previewColours (i));
            int w = 0, h = 0;
            row->getIdealSize (w, h);
            EXPECT_EQ (w, static_cast<int> (220 * s));
            EXPECT_EQ (h, static_cast<int> (22 * s));
        }
        EXPECT_FALSE (it.next());
    };
    check ("Nordic", 3, 1.0f);
    check ("Copper", 9, 2.0f);
    check ("nordic", -1, 1.0f); // the configuration, not the shared value, decides the tick
}

TEST_F (ProductEditor, ThemeMenuItemDrawsTickNameAndSwatches)
{
    LookAndFeelToolbar toolbarLook;
    const juce::Colour under (0xff303030);
    const auto draw = [&] (bool selected, bool highlighted, float s)
    {
        ThemeMenuItem row ("Classic", SorvaneThemes::previewColours (0), selected, s, &toolbarLook);
        int w = 0, h = 0;
        row.getIdealSize (w, h);
        row.setSize (w, h);
        row.setHighlighted (highlighted);
        return lnf_test::render (w, h, [&] (juce::Graphics& g) { row.paintEntireComponent (g, true); }, under);
    };

    for (float s : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (s);
        const auto image = draw (true, false, s);
        const int q = static_cast<int> (16 * s), mid = image.getHeight() / 2;
        const juce::Colour swatches[] = { juce::Colour (KV::YELLOW), juce::Colour (KV::BLUE), juce::Colour (KV::PURPLE),
                                          juce::Colour (KV::RED), juce::Colour (KV::GREEN) };
        for (int k = 0; k < 5; ++k)
            EXPECT_TRUE (lnf_test::pixelNear (image, static_cast<int> (120 * s) + k * q + q / 2, mid, swatches[k], 2));
        EXPECT_TRUE (lnf_test::pixelNear (image, static_cast<int> (120 * s) + 5 * q + 2, mid, under, 2)) << "five swatches";
        const Rect tick (static_cast<int> (10 * s), (image.getHeight() - static_cast<int> (8 * s)) / 2, static_cast<int> (8 * s),
                         static_cast<int> (8 * s));
        EXPECT_TRUE (lnf_test::anyPixelDiffers (image, tick, under, 30)) << "the tick";
        EXPECT_TRUE (lnf_test::anyPixelDiffers (image, { static_cast<int> (25 * s), 0, static_cast<int> (90 * s), image.getHeight() },
                                                under, 60))
            << "the name";
        EXPECT_FALSE (lnf_test::anyPixelDiffers (draw (false, false, s), tick, under, 30)) << "no tick when not selected";
    }
    // The ten rows as the menu stacks them, the third one highlighted.
    juce::Image strip (juce::Image::ARGB, 220, 220, true);
    {
        juce::Graphics g (strip);
        g.fillAll (juce::Colour (KV::BG).brighter (0.1f));
        for (int i = 0; i < SorvaneThemes::numThemes; ++i)
        {
            ThemeMenuItem row (SorvaneThemes::names[static_cast<size_t> (i)], SorvaneThemes::previewColours (i), i == 0, 1.0f,
                               &toolbarLook);
            row.setSize (220, 22);
            row.setHighlighted (i == 2);
            const juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (0, 22 * i);
            row.paintEntireComponent (g, true);
        }
    }
    keepForLooking (strip, "theme_menu_rows.png");

    const auto lit = draw (false, true, 1.0f);
    EXPECT_TRUE (lnf_test::pixelNear (lit, 3, 3, under.interpolatedWith (juce::Colour (KV::WHITE_DARK), 0.3f), 3))
        << "a highlighted row is lit";
}

TEST_F (ProductEditor, AThemeChosenInOneEditorRecoloursEveryOpenEditorAndSurvivesReopening)
{
    auto otherProcessor = std::make_unique<SorvaneProcessor>();
    auto& a = open();
    auto& b = open (otherProcessor.get());

    const auto classicRed = themeColour (Themes::createClassic(), ACTIVE);
    const auto nordicActive = themeColour (SorvaneThemes::byName ("Nordic"), ACTIVE);
    // How much of the lit Active button shows a colour.
    const auto litIn = [&] (SorvaneEditor& e, juce::Colour c)
    { return countNear (snapshot (e), inEditor (e, e.mainPanel.activeButton), c, 24); };
    ASSERT_EQ (param (KVP.active).getValueInt(), 1);
    const int litArea = litIn (b, classicRed);
    ASSERT_GT (litArea, 50);
    ASSERT_LT (litIn (b, nordicActive), litArea / 10);

    // A chooses Nordic from its menu.
    a.themeButton.setValue (1.0f);
    a.themeMenuResult (1004);
    EXPECT_EQ (config ("theme", "selected"), "Nordic");
    EXPECT_EQ (COLORS.name, "Nordic");
    EXPECT_EQ (a.themeButton.getValue(), 0);
    EXPECT_GT (litIn (a, nordicActive), litArea / 2) << "the choosing editor at once";
    EXPECT_LT (litIn (a, classicRed), litArea / 10);
    EXPECT_GT (litIn (b, classicRed), litArea / 2) << "the other editor keeps its rendering until it hears of it";

    test_pump::pumpMessages();
    EXPECT_EQ (b.themeValue.toString(), "Nordic");
    EXPECT_GT (litIn (b, nordicActive), litArea / 2);
    EXPECT_LT (litIn (b, classicRed), litArea / 10);
    EXPECT_EQ (b.dialogLF.labelColour, nordicActive) << "menus and dialogs follow as well";

    // Reopening, in this process or a later one, shows the stored theme.
    close (a);
    close (b);
    otherProcessor.reset();
    setColors (Themes::createClassic());
    auto& c = open();
    EXPECT_EQ (COLORS.name, "Nordic");
    EXPECT_GT (litIn (c, nordicActive), litArea / 2);

    // A configuration changed by another process reaches every open editor
    // as soon as one more editor opens.
    manager().setConfigValue ("theme", "selected", "Copper");
    auto third = std::make_unique<SorvaneProcessor>();
    auto& d = open (third.get());
    test_pump::pumpMessages();
    const auto copperActive = themeColour (SorvaneThemes::byName ("Copper"), ACTIVE);
    EXPECT_GT (litIn (c, copperActive), litArea / 2);
    EXPECT_GT (litIn (d, copperActive), litArea / 2);
    close (d);
}

TEST_F (ProductEditor, AMissingOrUnknownThemeNameIsClassic)
{
    struct Row
    {
        const char* stored; // nullptr: no value at all
        const char* storedAfter;
    };
    const Row rows[] = { { nullptr, "Classic" }, { "", "Classic" }, { "nordic", "nordic" }, { "Fire and Ice", "Fire and Ice" } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.stored == nullptr ? "missing" : row.stored);
        setColors (SorvaneThemes::byName ("Metal"));
        if (row.stored != nullptr)
            manager().setConfigValue ("theme", "selected", row.stored);
        auto& e = open();
        EXPECT_EQ (COLORS.name, "Classic");
        EXPECT_EQ (COLORS.colours, Themes::createClassic().colours);
        EXPECT_EQ (config ("theme", "selected"), row.storedAfter);
        close (e);
    }
}

//==============================================================================
// Commands

TEST_F (ProductEditor, ScreenshotItemWritesTheEditorToTheDesktopAndSaysWhereOrWhyNot)
{
    auto& e = open();
    // Where a host's window might put the editor: the shot is still all of it.
    e.setTopLeftPosition (40, 50);
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    desktop.deleteRecursively(); // a fresh account without a desktop folder

    // Each shot says in a banner where it went; closed again, so that the next
    // shot shows the editor as it was.
    juce::StringArray told;
    for (int shot = 0; shot < 2; ++shot)
    {
        e.handleContextMenuClick (9100, &e);
        ASSERT_NE (e.banner, nullptr);
        told.add (e.banner->getText());
        e.banner->closeButton.triggerClick();
        test_pump::pumpMessages();
        ASSERT_EQ (e.banner, nullptr);
    }

    auto files = desktop.findChildFiles (juce::File::findFiles, false, "*");
    files.sort();
    ASSERT_EQ (files.size(), 2) << "two shots, two files, whether or not they fell into one second";
    const auto expected = snapshot (e);
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        EXPECT_TRUE (told.joinIntoString ("\n").contains (file.getFullPathName())) << told.joinIntoString ("\n");
        const auto name = file.getFileName();
        EXPECT_TRUE (name.startsWith ("Sorvane_screenshot_20"));
        EXPECT_TRUE (name.endsWith (".png"));
        EXPECT_TRUE (name.substring (19, 38).containsOnly ("0123456789-_")) << name;
        const auto image = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getBounds(), e.getLocalBounds());
        for (auto p : { juce::Point<int> (5, 5), e.sidechainButton.getBounds().getCentre(), inEditor (e, e.mainPanel.activeButton).getCentre(),
                        juce::Point<int> (e.getWidth() - 3, e.getHeight() - 3) })
            EXPECT_TRUE (lnf_test::pixelNear (image, p.x, p.y, expected.getPixelAt (p.x, p.y), 2)) << p.toString();
    }

    // Neither a desktop nor a home folder to write to: the banner says so.
    const auto blocked = juce::File (TestHome::path()).getChildFile ("not_a_folder");
    ASSERT_TRUE (blocked.replaceWithText ("x"));
    {
        const ScopedHome home (blocked.getChildFile ("home").getFullPathName());
        e.handleContextMenuClick (9100, &e);
    }
    ASSERT_NE (e.banner, nullptr);
    EXPECT_EQ (e.banner->getParentComponent(), &e);
    EXPECT_EQ (desktop.getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST_F (ProductEditor, HelpButtonTogglesHoverHelpOverTheWholeEditor)
{
    auto& e = open();
    e.helpButton.triggerClick();
    test_pump::pumpMessages();
    ASSERT_NE (e.kvHelpOverlay, nullptr);
    auto& o = *e.kvHelpOverlay;
    EXPECT_EQ (e.helpButton.getValue(), 1);
    EXPECT_EQ (o.getParentComponent(), &e);
    EXPECT_EQ (o.getBounds(), e.getLocalBounds());
    EXPECT_EQ (o.shortcutOverlay, &e.shortcutOverlay);
    EXPECT_EQ (o.tip.background, e.assets.backgroundColour.brighter (0.1f));

    std::vector<juce::Component*> providers;
    for (auto& p : o.providers)
        providers.push_back (p.component.getComponent());
    std::vector<juce::Component*> expected (e.mainPanel.buttons.begin(), e.mainPanel.buttons.end());
    expected.insert (expected.end(), { &e.deltaButton, &e.sidechainButton, &e.themeButton, &e.helpButton, &e.settingsButton });
    EXPECT_EQ (providers, expected);
    EXPECT_EQ (o.sliders.size(), static_cast<size_t> (e.mainPanel.sliderGroups.size()));
    EXPECT_EQ (e.settingsButton.helpText, KV_HelpTexts::settingsText);

    const auto spectrum = [&]
    {
        for (auto& a : o.areas)
            if (a.title == "Spectrum Display")
                return a.bounds;
        return Rect();
    };
    EXPECT_EQ (spectrum(), Rect (66, 28 + 67, 538, 241));

    // The registration follows the scale.
    e.setScale (2.0f);
    EXPECT_EQ (o.getBounds(), e.getLocalBounds());
    EXPECT_FLOAT_EQ (o.tip.scale, 2.0f);
    EXPECT_EQ (spectrum(), Rect (132, 56 + 134, 1076, 482));

    e.helpButton.triggerClick();
    test_pump::pumpMessages();
    EXPECT_EQ (e.kvHelpOverlay, nullptr);
    EXPECT_EQ (e.helpButton.getValue(), 0);
}

TEST_F (ProductEditor, ShortcutsItemOpensItsDialogAndASecondChoiceReplacesTheWindow)
{
    auto& e = open();
    e.handleContextMenuClick (9001, &e);
    ASSERT_NE (e.shortcutsWindow, nullptr);
    juce::Component::SafePointer<juce::Component> first (e.shortcutsWindow.get());
    EXPECT_EQ (e.shortcutsWindow->getContentComponent(), &e.shortcutOverlay);
    EXPECT_EQ (e.shortcutsWindow->getName(), "Shortcuts");
    EXPECT_EQ (e.shortcutOverlay.getWidth(), 280);
    EXPECT_EQ (e.shortcutOverlay.getHeight(), 410);
    EXPECT_EQ (e.shortcutOverlay.dialogLookAndFeel, &e.dialogLF);
    EXPECT_TRUE (e.mainPanel.dialogOpen);

    e.setScale (1.5f);
    e.handleContextMenuClick (9001, &e);
    EXPECT_EQ (first, nullptr) << "the first window is gone";
    ASSERT_NE (e.shortcutsWindow, nullptr);
    EXPECT_EQ (e.shortcutsWindow->getContentComponent(), &e.shortcutOverlay);
    EXPECT_EQ (e.shortcutOverlay.getWidth(), 420);
    EXPECT_EQ (e.shortcutOverlay.getHeight(), 615);
    EXPECT_EQ (e.shortcutsWindow->getHeight(), 615 + KV_DialogWindow::titleBarHeightFor (1.5f)) << "window and content agree";

    e.shortcutsWindow->closeButtonPressed();
    EXPECT_FALSE (e.mainPanel.dialogOpen);
    EXPECT_FALSE (e.shortcutsWindow->isVisible());
}

TEST_F (ProductEditor, SettingsButtonOpensTheDialogThatFollowsEveryScaleChange)
{
    auto& e = open();
    e.addToDesktop (0);
    e.setVisible (true);
    e.themeMenuResult (SorvaneThemes::firstMenuId + 7); // the dialog takes the theme in force

    e.settingsButton.triggerClick();
    test_pump::pumpMessages();
    ASSERT_NE (e.settingsWindow, nullptr);
    auto* overlay = KV_SettingsOverlay::of (e.settingsWindow.get());
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (e.settingsWindow->getName(), "Settings");
    EXPECT_TRUE (e.settingsWindow->isVisible());
    EXPECT_TRUE (DialogCover::isCovered (e)) << "the editor behind takes no clicks";
    EXPECT_EQ (modalCount(), 0) << "other instances' editors do";
    EXPECT_EQ (overlay->getBounds().getWidth(), 460);
    EXPECT_EQ (overlay->getBounds().getHeight(), 360);
    EXPECT_EQ (e.settingsButton.getValue(), 1);
    EXPECT_TRUE (e.mainPanel.dialogOpen);
    ASSERT_TRUE (overlay->frameColours.has_value());
    const auto expectedFrame = KV_SettingsOverlay::FrameColours::fromProduct (e.assets.backgroundColour, e.assets.redColour);
    EXPECT_EQ (overlay->frameColours->accent, expectedFrame.accent);
    EXPECT_EQ (overlay->frameColours->menuBackground, expectedFrame.menuBackground);

    // The context menu's scales and the host's display scale both reach the
    // open dialog; the window stays content plus title bar.
    const struct
    {
        const char* change;
        std::function<void()> apply;
        float dialogScale;
    } changes[] = {
        { "menu 150%", [&] { e.handleContextMenuClick (QuendalEditor::scale150Id, &e); }, 1.5f },
        { "menu 200%", [&] { e.handleContextMenuClick (QuendalEditor::scale200Id, &e); }, 2.0f },
        { "menu 100%", [&] { e.handleContextMenuClick (QuendalEditor::scale100Id, &e); }, 1.0f },
        { "host 1.25 at 100%", [&] { e.setScaleFactor (1.25f); }, 1.25f },
        { "menu 200% with host 1.25", [&] { e.handleContextMenuClick (QuendalEditor::scale200Id, &e); }, 2.5f },
        { "host 1 at 200%", [&] { e.setScaleFactor (1.0f); }, 2.0f },
    };
    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.change);
        c.apply();
        test_pump::pumpMessages();
        ASSERT_EQ (KV_SettingsOverlay::of (e.settingsWindow.get()), overlay) << "the same dialog, resized";
        const auto size = KV_SettingsOverlay::dialogSize (c.dialogScale);
        EXPECT_EQ (overlay->getWidth(), static_cast<int> (460.0f * c.dialogScale));
        EXPECT_EQ (overlay->getHeight(), static_cast<int> (360.0f * c.dialogScale));
        EXPECT_FLOAT_EQ (overlay->scale, c.dialogScale);
        EXPECT_EQ (e.settingsWindow->getWidth(), size.x);
        EXPECT_EQ (e.settingsWindow->getHeight(), size.y + KV_DialogWindow::titleBarHeightFor (c.dialogScale));
    }

    e.settingsWindow->closeButtonPressed();
    test_pump::pumpMessages();
    EXPECT_FALSE (e.settingsWindow->isVisible());
    EXPECT_EQ (modalCount(), 0);
    EXPECT_EQ (e.settingsButton.getValue(), 0);
    EXPECT_FALSE (e.mainPanel.dialogOpen);
    EXPECT_TRUE (e.mainPanel.hasKeyboardFocus (true)) << "the panel's keys work again";

    // A second opening is a fresh dialog at the scale in force.
    e.settingsButton.triggerClick();
    test_pump::pumpMessages();
    ASSERT_NE (KV_SettingsOverlay::of (e.settingsWindow.get()), nullptr);
    EXPECT_EQ (KV_SettingsOverlay::of (e.settingsWindow.get())->getWidth(), 920);
    EXPECT_EQ (e.settingsButton.getValue(), 1);

    // The editor closes with the dialog open: window and dialog go with it,
    // before the panel and the assets they show, and no modal state is left.
    juce::Component::SafePointer<juce::Component> window (e.settingsWindow.get());
    juce::Component::SafePointer<juce::Component> dialog (KV_SettingsOverlay::of (e.settingsWindow.get()));
    close (e);
    EXPECT_EQ (window, nullptr);
    EXPECT_EQ (dialog, nullptr);
    EXPECT_EQ (modalCount(), 0);
}

TEST_F (ProductEditor, TheProcessorHandsOutTheRegisteredEditorElseTheGenericOne)
{
    const auto saved = SorvaneProcessor::editorFactory;
    EXPECT_TRUE (processor->hasEditor());

    SorvaneProcessor::editorFactory = nullptr;
    {
        std::unique_ptr<juce::AudioProcessorEditor> generic (processor->createEditor());
        EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (generic.get()), nullptr);
    }

    SorvaneProcessor::editorFactory = &createSorvaneEditor;
    {
        std::unique_ptr<juce::AudioProcessorEditor> product (processor->createEditor());
        auto* e = dynamic_cast<SorvaneEditor*> (product.get());
        ASSERT_NE (e, nullptr);
        EXPECT_EQ (&e->sorvaneProcessor, processor.get());
        EXPECT_EQ (e->getWidth(), 919);
        EXPECT_EQ (e->getHeight(), 390);
    }
    test_pump::pumpMessages();
    SorvaneProcessor::editorFactory = saved;
}

TEST_F (ProductEditor, ARightClickOnTheToolbarOpensTheContextMenuLater)
{
    auto& e = open();
    e.addToDesktop (0);
    e.setVisible (true);
    ASSERT_TRUE (focusAsAPressDoes (e));
    ASSERT_EQ (modalCount(), 0);
    e.mouseDown (clickAt (e, { 300.0f, 10.0f }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    EXPECT_EQ (modalCount(), 0) << "nothing during the click itself";
    // Waits rather than draining once: JUCE's queue on Linux signals at most
    // 128 messages through its pipe, so with the tick thread posting, a drain
    // can stop while the menu's message still waits.
    EXPECT_TRUE (test_pump::pumpUntil ([] { return modalCount() == 1; }));
    // Open it stays, however long the message loop takes to come back (the
    // pause is the check: nothing closes it meanwhile).
    test_pump::pumpUntil ([] { return false; }, 200);
    EXPECT_EQ (modalCount(), 1);
    juce::PopupMenu::dismissAllActiveMenus();
    test_pump::pumpUntil ([] { return modalCount() == 0; });

    // A click whose menu would open after the editor closed opens nothing.
    e.mouseDown (clickAt (e, { 300.0f, 10.0f }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    close (e);
    EXPECT_EQ (modalCount(), 0);
}

//==============================================================================
// Many editors in one process

namespace
{
// A left click through the editor's window on the middle of one of its parts.
void clickOn (SorvaneEditor& e, juce::Component& part)
{
    editor_test::clickThroughPeer (e, part, part.getLocalBounds().getCentre());
}

// Whether an editor takes a click on its theme button as it should: not
// blocked, its menu opens, and closes again.
::testing::AssertionResult themeMenuOpensFromAClick (SorvaneEditor& e)
{
    if (e.isCurrentlyBlockedByAnotherModalComponent())
        return ::testing::AssertionFailure() << "blocked by a modal component";
    clickOn (e, e.themeButton);
    if (! e.themeMenuOpen)
        return ::testing::AssertionFailure() << "no theme menu after the click";
    e.dismissOwnMenus();
    if (! test_pump::pumpUntil ([&] { return ! e.themeMenuOpen; }))
        return ::testing::AssertionFailure() << "the theme menu stays open";
    return ::testing::AssertionSuccess();
}

// Whether a dialog shows, however it is kept.
juce::Component* openDialogOf (SorvaneEditor& e)
{
    if (e.settingsWindow != nullptr && e.settingsWindow->isVisible())
        return e.settingsWindow.get();
    if (e.shortcutsWindow != nullptr && e.shortcutsWindow->isVisible())
        return e.shortcutsWindow.get();
    return e.dialog;
}

// The dialogs an editor opens from its own controls.
const struct
{
    const char* dialog;
    std::function<void (SorvaneEditor&)> open;
} editorDialogs[] = {
    { "settings", [] (SorvaneEditor& e) { e.settingsButton.triggerClick(); } },
    { "shortcuts", [] (SorvaneEditor& e) { e.handleContextMenuClick (SorvaneEditor::shortcutsItemId, &e); } },
    { "rename instance", [] (SorvaneEditor& e) { e.handleContextMenuClick (QuendalEditor::renameInstanceId, &e); } },
};
} // namespace

TEST_F (ProductEditor, ADialogBlocksOnlyItsOwnEditorAndFollowsItsWindow)
{
    auto& a = open();
    auto& b = open (second());
    // Low enough that no dialog centred on A reaches over the screen's top.
    editor_test::putOnDesktop (a, { 20, 60 });
    editor_test::putOnDesktop (b, { 20, 480 });
    ASSERT_TRUE (test_pump::pumpUntil ([&] { return a.isShowing() && b.isShowing(); }));

    for (const auto& d : editorDialogs)
    {
        SCOPED_TRACE (d.dialog);
        d.open (a);
        test_pump::pumpMessages();
        auto* window = openDialogOf (a);
        ASSERT_NE (window, nullptr);
        EXPECT_TRUE (window->isAlwaysOnTop());

        // B is fully usable: its theme menu opens from a click.
        ASSERT_TRUE (themeMenuOpensFromAClick (b));

        // A refuses the click while its dialog is open.
        EXPECT_TRUE (DialogCover::isCovered (a));
        clickOn (a, a.themeButton);
        test_pump::pumpMessages();
        EXPECT_FALSE (a.themeMenuOpen);

        // The dialog follows A's window.
        const auto before = window->getScreenPosition();
        a.setTopLeftPosition (a.getPosition() + juce::Point<int> (31, 17));
        EXPECT_TRUE (test_pump::pumpUntil ([&] { return window->getScreenPosition() == before + juce::Point<int> (31, 17); }))
            << window->getScreenPosition().toString() << " from " << before.toString();
        a.setTopLeftPosition (20, 60);
        test_pump::pumpUntil ([&] { return window->getScreenPosition() == before; });

        // Closed, A takes clicks again.
        if (auto* document = dynamic_cast<juce::DocumentWindow*> (window))
            document->closeButtonPressed();
        test_pump::pumpMessages();
        EXPECT_FALSE (DialogCover::isCovered (a));
        clickOn (a, a.themeButton);
        EXPECT_TRUE (a.themeMenuOpen);
        a.dismissOwnMenus();
        ASSERT_TRUE (test_pump::pumpUntil ([&] { return ! a.themeMenuOpen; }));
    }
}

TEST_F (ProductEditor, EscapeClosesEachDialogAsItsCloseButtonDoes)
{
    auto& a = open();
    editor_test::putOnDesktop (a, { 20, 20 });
    ASSERT_TRUE (test_pump::pumpUntil ([&] { return a.isShowing(); }));

    for (const auto& d : editorDialogs)
    {
        SCOPED_TRACE (d.dialog);
        d.open (a);
        test_pump::pumpMessages();
        auto* window = openDialogOf (a);
        ASSERT_NE (window, nullptr);
        ASSERT_NE (window->getPeer(), nullptr);
        ASSERT_TRUE (DialogCover::isCovered (a));

        // Wherever the keyboard is in it (a text field, or nothing).
        window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        test_pump::pumpMessages();
        EXPECT_EQ (openDialogOf (a), nullptr);
        EXPECT_FALSE (DialogCover::isCovered (a));
        EXPECT_EQ (a.settingsButton.getValue(), 0.0f);
        EXPECT_FALSE (a.mainPanel.dialogOpen);
    }
}

TEST_F (ProductEditor, AnOpenSettingsDialogTakesAThemeChosenInAnotherEditor)
{
    auto& a = open();
    auto& b = open (second());
    editor_test::putOnDesktop (a, { 20, 20 });
    editor_test::putOnDesktop (b, { 20, 480 });
    ASSERT_TRUE (test_pump::pumpUntil ([&] { return a.isShowing() && b.isShowing(); }));
    a.settingsButton.triggerClick();
    test_pump::pumpMessages();
    auto* overlay = KV_SettingsOverlay::of (a.settingsWindow.get());
    ASSERT_NE (overlay, nullptr);

    // How much of the selected row in the section list shows a colour.
    const auto rowIn = [&] (juce::Colour c)
    {
        const auto image = overlay->createComponentSnapshot (overlay->getLocalBounds(), true, 1.0f);
        return countNear (image, overlay->sections[0].rowBounds.reduced (2), c, 8);
    };
    const auto before = overlay->frameColours->accent;
    const int rowArea = rowIn (before);
    ASSERT_GT (rowArea, 100);

    b.themeButton.setValue (1.0f);
    b.themeMenuResult (1004);
    test_pump::pumpMessages();
    ASSERT_EQ (a.themeValue.toString(), "Nordic");
    const auto fresh = KV_SettingsTheme::fromProduct (a.assets.backgroundColour, a.assets.redColour);
    ASSERT_NE (fresh.accent, before) << "the case must change the accent";

    // As a newly opened dialog would have them: the frame, its look, the sections.
    const auto frame = KV_SettingsOverlay::FrameColours::fromProduct (a.assets.backgroundColour, a.assets.redColour);
    EXPECT_EQ (overlay->frameColours->accent, frame.accent);
    EXPECT_EQ (overlay->frameColours->menuBackground, frame.menuBackground);
    EXPECT_EQ (overlay->frameColours->highlight, frame.highlight);
    EXPECT_EQ (overlay->lookAndFeel.theme.accent, fresh.accent);
    for (auto& section : overlay->sections)
        for (auto& item : section.items)
            if (auto* sliders = dynamic_cast<KV_SlidersSectionBody*> (item.component.get()))
            {
                EXPECT_EQ (sliders->theme.accent, fresh.accent);
            }
    EXPECT_GT (rowIn (fresh.accent), rowArea * 3 / 4);
    EXPECT_LT (rowIn (before), rowArea / 10);
    keepForLooking (a.settingsWindow->createComponentSnapshot (a.settingsWindow->getLocalBounds(), true, 1.0f),
                    "settings_after_theme_change.png");
    a.settingsWindow->closeButtonPressed();
}

TEST_F (ProductEditor, ADialogFollowsItsEditorWhenTheWindowItIsEmbeddedInMoves)
{
    // A host's window with the editor's own window inside it, as a plug-in
    // view is attached: JUCE is not told when the host moves its window.
    juce::Component hostWindow;
    hostWindow.setBounds (40, 40, 1000, 460);
    hostWindow.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    hostWindow.setVisible (true);
    ASSERT_TRUE (test_pump::pumpUntil ([&] { return hostWindow.isShowing(); }));

    auto& e = open();
    e.setTopLeftPosition (20, 30);
    e.addToDesktop (0, hostWindow.getWindowHandle());
    e.setVisible (true);
    ASSERT_TRUE (test_pump::pumpUntil ([&] { return e.isShowing(); }));
    test_pump::pumpMessages();

    e.settingsButton.triggerClick();
    test_pump::pumpMessages();
    ASSERT_NE (e.settingsWindow, nullptr);
    auto& window = *e.settingsWindow;
    const auto start = window.getScreenPosition();

    for (const auto& by : { juce::Point<int> (120, 70), juce::Point<int> (-60, 25) })
    {
        SCOPED_TRACE (by.toString());
        const auto from = window.getScreenPosition();
        hostWindow.setTopLeftPosition (hostWindow.getPosition() + by);
        EXPECT_TRUE (test_pump::pumpUntil ([&] { return window.getScreenPosition() == from + by; }))
            << window.getScreenPosition().toString() << " from " << from.toString();
    }
    EXPECT_EQ (window.getScreenPosition(), start + juce::Point<int> (60, 95));

    e.settingsWindow->closeButtonPressed();
    close (e);
}

namespace
{
KV_LocalDataSectionBody* localDataBodyOf (KV_SettingsOverlay& overlay)
{
    for (auto& section : overlay.sections)
        for (auto& item : section.items)
            if (auto* body = dynamic_cast<KV_LocalDataSectionBody*> (item.component.get()))
                return body;
    return nullptr;
}
} // namespace

// The questions and messages a dialog shows block that dialog and its editor
// only, as the dialog blocks its editor, and go with the editor.
TEST_F (ProductEditor, ADialogsMessageBoxBlocksOnlyItsOwnEditorAndGoesWithIt)
{
    processor->m_global_params.saveConfig();
    const auto live = folder().getChildFile ("global.conf");
    ASSERT_TRUE (live.existsAsFile());

    auto& a = open();
    auto& b = open (second());
    editor_test::putOnDesktop (a, { 20, 20 });
    editor_test::putOnDesktop (b, { 20, 480 });
    ASSERT_TRUE (test_pump::pumpUntil ([&] { return a.isShowing() && b.isShowing(); }));
    a.settingsButton.triggerClick();
    test_pump::pumpMessages();
    ASSERT_NE (a.settingsWindow, nullptr);
    auto& dialog = *a.settingsWindow;
    auto& overlay = *KV_SettingsOverlay::of (&dialog);
    overlay.selectSection (overlay.indexOfSection ("Local Data"));
    auto* body = localDataBodyOf (overlay);
    ASSERT_NE (body, nullptr);
    const auto package = juce::File::createTempFile (".zip");
    body->chooseFile = [package] (const LocalData::ChooserRequest&, std::function<void (const juce::File&)> done)
    { done (package); };

    const struct
    {
        const char* title;
        juce::Button& opener;
        const char* answer;
    } boxes[] = {
        { "Deletion of local data", body->deleteButton, "Cancel" },
        { "Local data export complete", body->exportButton, "OK" },
    };
    for (const auto& box : boxes)
    {
        SCOPED_TRACE (box.title);
        box.opener.triggerClick();
        ASSERT_TRUE (test_pump::pumpUntil ([] { return editor_test::frontAlert() != nullptr; }));
        auto* alert = editor_test::frontAlert();
        EXPECT_EQ (alert->getName(), box.title);
        EXPECT_EQ (modalCount(), 0) << "JUCE's modal state is the whole process's";
        EXPECT_TRUE (alert->isAlwaysOnTop());

        // B is fully usable: its theme menu opens from a click.
        ASSERT_TRUE (themeMenuOpensFromAClick (b));

        // A and the dialog refuse clicks: no menu, no second box.
        EXPECT_TRUE (DialogCover::isCovered (a));
        EXPECT_TRUE (DialogCover::isCovered (dialog));
        editor_test::clickThroughPeer (dialog, box.opener, box.opener.getLocalBounds().getCentre());
        clickOn (a, a.themeButton);
        test_pump::pumpMessages();
        EXPECT_FALSE (a.themeMenuOpen);
        EXPECT_EQ (editor_test::openAlerts().size(), 1u);
        auto& desktop = juce::Desktop::getInstance();
        EXPECT_EQ (desktop.getComponent (desktop.getNumComponents() - 1), alert) << "the click brings the box above its dialog";

        // The box follows A's window, with the dialog.
        const auto before = alert->getScreenPosition();
        a.setTopLeftPosition (a.getPosition() + juce::Point<int> (31, 17));
        EXPECT_TRUE (test_pump::pumpUntil ([&] { return alert->getScreenPosition() == before + juce::Point<int> (31, 17); }))
            << alert->getScreenPosition().toString() << " from " << before.toString();
        a.setTopLeftPosition (20, 20);
        test_pump::pumpUntil ([&] { return alert->getScreenPosition() == before; });

        // Answered, the dialog takes clicks again; A waits for the dialog.
        auto* button = DestructiveQuestion::buttonOf (*alert, box.answer);
        ASSERT_NE (button, nullptr);
        editor_test::clickThroughPeer (*alert, *button, button->getLocalBounds().getCentre());
        EXPECT_TRUE (test_pump::pumpUntil ([] { return editor_test::openAlerts().empty(); }));
        EXPECT_FALSE (DialogCover::isCovered (dialog));
        EXPECT_TRUE (DialogCover::isCovered (a));
    }
    EXPECT_TRUE (live.existsAsFile()) << "Cancel deletes nothing";

    // Closed with a question open, A leaves no box, no modal state and no
    // answer behind.
    body->deleteButton.triggerClick();
    ASSERT_TRUE (test_pump::pumpUntil ([] { return editor_test::frontAlert() != nullptr; }));
    close (a);
    EXPECT_TRUE (editor_test::openAlerts().empty());
    EXPECT_EQ (modalCount(), 0);
    EXPECT_TRUE (live.existsAsFile());
    package.deleteFile();
}

TEST_F (ProductEditor, OneEditorLeavesTheOthersMenusAssetsAndJUCEsDefaultLookAlone)
{
    auto* defaultBefore = &juce::LookAndFeel::getDefaultLookAndFeel();
    auto& a = open();
    auto& b = open (second());
    editor_test::putOnDesktop (a, { 20, 20 });
    editor_test::putOnDesktop (b, { 20, 480 });
    ASSERT_TRUE (test_pump::pumpUntil ([&] { return a.isShowing() && b.isShowing(); }));
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), defaultBefore);

    // A's theme menu stays open while B opens and closes its context menu,
    // opens its shortcut dialog and a slot menu there.
    ASSERT_TRUE (focusAsAPressDoes (a));
    a.themeButton.triggerClick();
    ASSERT_TRUE (test_pump::pumpUntil ([&] { return OwnMenus::anyOpen ({ &a.dialogLF }); }));
    const std::function<void()> inB[] = {
        [&] { b.showGlobalContextMenu (KV_MainPanelMenu::makePanelItems()); },
        [&]
        {
            ASSERT_TRUE (OwnMenus::anyOpen ({ &b.contextMenuLookAndFeel }));
            b.dismissOwnMenus();
            EXPECT_FALSE (OwnMenus::anyOpen ({ &b.contextMenuLookAndFeel }));
        },
        [&] { b.handleContextMenuClick (SorvaneEditor::shortcutsItemId, &b); },
        [&]
        {
            // A right click on the first slot, once the dialog has drawn it
            // (handed to the dialog: a click through the window system would
            // close A's menu as any click outside an open menu does).
            auto& overlay = b.shortcutOverlay;
            ASSERT_TRUE (test_pump::pumpUntil ([&] { return overlay.slotBounds.count ({ 0, 0 }) > 0; }));
            overlay.mouseDown (clickAt (overlay, overlay.slotBounds.at ({ 0, 0 }).getCentre().toFloat(),
                                        juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
        },
    };
    for (const auto& step : inB)
    {
        step();
        test_pump::pumpMessages();
        EXPECT_TRUE (a.themeMenuOpen);
        EXPECT_TRUE (OwnMenus::anyOpen ({ &a.dialogLF }));
    }
    EXPECT_TRUE (OwnMenus::anyOpen ({ &b.shortcutOverlay.menuLookAndFeel }));

    // Closing B leaves A's menu, and the assets A draws with, as they are.
    auto* assetManager = KV_AssetManager::getInstanceWithoutCreating();
    ASSERT_NE (assetManager, nullptr);
    close (b);
    EXPECT_TRUE (OwnMenus::anyOpen ({ &a.dialogLF }));
    EXPECT_EQ (KV_AssetManager::getInstanceWithoutCreating(), assetManager);
    EXPECT_EQ (assetManager->assetCache.count ("slider_depth"), 1u);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), defaultBefore);

    // A's menu still chooses for A.
    a.dismissOwnMenus();
    EXPECT_TRUE (test_pump::pumpUntil ([&] { return ! a.themeMenuOpen; }));
    close (a);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), defaultBefore);
}

//==============================================================================
// Life cycle

namespace
{
// A host's audio thread: blocks of 512 samples under the callback lock, as the
// VST3 layer's process takes it, noise or silence, back to back or about a
// block's time apart. Stops when it goes.
class HostAudioThread
{
public:
    enum class Input { noise, silence };

    HostAudioThread (juce::AudioProcessor& processor, Input input, std::chrono::milliseconds pause)
        : thread ([this, &processor, input, pause]
                  {
                      juce::AudioBuffer<float> buffer (2, 512);
                      juce::MidiBuffer midi;
                      juce::Random random (7);
                      while (! stopping.load())
                      {
                          buffer.clear();
                          if (input == Input::noise)
                              for (int c = 0; c < 2; ++c)
                                  for (int i = 0; i < 512; ++i)
                                      buffer.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);
                          {
                              const juce::ScopedLock sl (processor.getCallbackLock());
                              processor.processBlock (buffer, midi);
                          }
                          ++blockCount;
                          if (pause.count() > 0)
                              std::this_thread::sleep_for (pause);
                          else
                              std::this_thread::yield();
                      }
                  })
    {
    }
    ~HostAudioThread() { stop(); }

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }
    int blocks() const { return blockCount.load(); }
    // Handles messages until n more blocks went through.
    bool waitForBlocks (int n)
    {
        const int target = blocks() + n;
        return test_pump::pumpUntil ([&] { return blocks() >= target; });
    }
    std::thread::native_handle_type handle() { return thread.native_handle(); }

private:
    std::atomic<bool> stopping { false };
    std::atomic<int> blockCount { 0 };
    std::thread thread;
};
} // namespace

TEST_F (ProductEditor, TwentyOpenCloseCyclesWithAMenuOrDialogOpenWhileAudioRuns)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (juce::AudioChannelSet::disabled());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor->setBusesLayout (layout));
    processor->prepareToPlay (44100, 512);
    HostAudioThread audio (*processor, HostAudioThread::Input::noise, std::chrono::milliseconds (0));

    for (int cycle = 0; cycle < 20; ++cycle)
    {
        SCOPED_TRACE (cycle);
        // The editor's own tick thread runs, as in a host.
        auto e = std::make_unique<SorvaneEditor> (processor.get());
        e->addToDesktop (0);
        e->setVisible (true);
        ASSERT_TRUE (focusAsAPressDoes (*e));
        ASSERT_TRUE (test_pump::pumpUntil ([&] { return e->tickCount >= 5; }));

        switch (cycle % 5)
        {
            case 0: e->themeButton.triggerClick(); break;
            case 1: e->mouseDown (clickAt (*e, { 300.0f, 10.0f }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier))); break;
            case 2:
                e->helpButton.triggerClick();
                e->handleContextMenuClick (9001, e.get());
                break;
            case 3:
                e->helpButton.triggerClick();
                e->themeButton.triggerClick();
                break;
            default: e->settingsButton.triggerClick(); break;
        }
        EXPECT_TRUE (test_pump::pumpUntil ([&] { return modalCount() >= 1 || DialogCover::isCovered (*e); }))
            << "a menu or a dialog is open when the editor closes";

        e.reset();
        test_pump::pumpUntil ([] { return modalCount() == 0; });
        EXPECT_EQ (modalCount(), 0);
        EXPECT_FALSE (processor->host.guiBridge->isAttached());
    }

    EXPECT_TRUE (audio.waitForBlocks (1)) << "the audio ran throughout";
    audio.stop();
    EXPECT_EQ (config ("theme", "selected"), "Classic") << "no menu chose anything";
}

// The host's process waits for the callback lock: while the audio runs, the
// editor's writes (a master knob writes a dozen values per step) and its ticks
// leave the delivery to the audio thread and never take that lock.
TEST_F (ProductEditor, WhileAudioRunsTheEditorNeverTakesTheCallbackLock)
{
    processor->prepareToPlay (44100, 512);
    HostAudioThread audio (*processor, HostAudioThread::Input::silence, std::chrono::milliseconds (11));

    auto& e = open();
    ASSERT_TRUE (audio.waitForBlocks (3));
    {
        // A CriticalSection is its pthread mutex.
        const ScopedAcquisitionCounter watch (&processor->getCallbackLock(), audio.handle());
        for (int step = 0; step < 60; ++step)
        {
            for (auto* knob : { &e.mainPanel.depthSlider, &e.mainPanel.outputSlider })
            {
                auto& slider = *knob->entries.front().slider;
                slider.setValue (slider.getMinimum() + (slider.getMaximum() - slider.getMinimum()) * (step % 20) / 20.0,
                                 juce::sendNotificationSync);
            }
            if (step % 15 == 0)
                e.deltaButton.triggerClick();
            e.timerCallback();
            test_pump::pumpMessages();
        }
        EXPECT_EQ (watch.acquisitions(), 0u);
    }

    // The audio thread's passes deliver what the editor wrote.
    ASSERT_TRUE (audio.waitForBlocks (10));
    audio.stop();
    for (int i = 0; i < KVP.numParameters; ++i)
        EXPECT_FALSE (param (i).isChanged (ChangedBit::DSP)) << i;
}

//==============================================================================
// The whole editor, as users will see it (set SORVANE_EDITOR_PNG to a folder
// to keep the pictures).

TEST_F (ProductEditor, RendersAtScalesOneAndTwoInTwoThemes)
{
    auto& e = open();
    e.deltaButton.triggerClick(); // a lit toolbar button
    test_pump::pumpMessages();

    for (const char* theme : { "Classic", "Midnight" })
        for (float s : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (std::string (theme) + " at scale " + std::to_string (s));
            e.setScale (s);
            e.themeMenuResult (SorvaneThemes::firstMenuId + (juce::String (theme) == "Classic" ? 0 : 7));
            test_pump::pumpMessages();
            // Let the button fades finish.
            for (auto* asset : { e.assets.button_delta.get(), e.assets.button_active.get() })
                for (int t = 0; t < 40; ++t)
                    for (auto& stack : asset->stacks)
                        if (stack->fade.isTimerRunning())
                            stack->fade.timerCallback();

            const auto image = snapshot (e);
            keepForLooking (image, juce::String ("editor_") + (juce::String (theme) == "Classic" ? "classic" : "midnight") + "_"
                                       + juce::String (static_cast<int> (s)) + "x.png");
            ASSERT_EQ (image.getBounds(), e.getLocalBounds());

            const auto theTheme = SorvaneThemes::byName (theme);
            const auto active = inEditor (e, e.mainPanel.activeButton);
            EXPECT_GT (countNear (image, active, themeColour (theTheme, ACTIVE), 24), active.getWidth() * active.getHeight() / 50)
                << "the Active lamp in the theme's colour";
            const auto delta = e.deltaButton.getBounds();
            EXPECT_GT (countNear (image, delta, themeColour (theTheme, ACCENT), 40), 0) << "the lit Delta button";
            EXPECT_TRUE (lnf_test::anyPixelDiffers (image, e.mainPanel.getBounds(), juce::Colour (KV::BG), 10));
        }
}
