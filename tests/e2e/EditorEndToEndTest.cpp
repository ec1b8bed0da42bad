// The whole product editor tried as a user tries it: real windows on the test
// display, the real X pointer and keyboard (xdotool), the X clipboard (xclip),
// and what the X server shows read back from it. The user's home is the
// temporary one of the test run, with a desktop folder and a configuration
// seeded before each test.
#include "support/MenuWindows.h"
#include "DesktopInput.h"
#include "EditorHost.h"

#include "../processor/SorvaneTestSupport.h"
#include "support/TestHome.h"

#include "editor/PresetNameOverlays.h"
#include "params/ParamFlags.h"
#include "params/UndoHistory.h"
#include "processor/KVP.h"
#include "shell/PluginEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Rect = juce::Rectangle<int>;
using Point = juce::Point<int>;

// Undo steps are stamped by this clock. It stands still while one user
// action runs and jumps far ahead before the next, so each action is one
// step however long the machine takes, and no two actions ever merge.
std::atomic<uint32_t> undoNow { 1000000 };
uint32_t undoClock() { return undoNow.load(); }
void nextUserAction() { undoNow += 100000; }

// What the host hears from a processor, in order, by host parameter index.
struct HostLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float v) override
    {
        add ('v', index);
        const juce::ScopedLock sl (lock);
        values.emplace_back (index, v);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add ('b', index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add ('e', index); }

    // The kinds of events of one host parameter, in order ("bve").
    std::string of (int hostIndex) const
    {
        const juce::ScopedLock sl (lock);
        std::string s;
        for (auto& e : events)
            if (e.second == hostIndex)
                s += e.first;
        return s;
    }
    std::set<int> parameters() const
    {
        const juce::ScopedLock sl (lock);
        std::set<int> p;
        for (auto& e : events)
            p.insert (e.second);
        return p;
    }
    bool empty() const
    {
        const juce::ScopedLock sl (lock);
        return events.empty();
    }
    void clear()
    {
        const juce::ScopedLock sl (lock);
        events.clear();
        values.clear();
    }
    // The values sent for one host parameter, in order.
    std::vector<float> valuesOf (int hostIndex) const
    {
        const juce::ScopedLock sl (lock);
        std::vector<float> v;
        for (auto& e : values)
            if (e.first == hostIndex)
                v.push_back (e.second);
        return v;
    }

    void add (char kind, int index)
    {
        const juce::ScopedLock sl (lock);
        events.emplace_back (kind, index);
    }
    juce::CriticalSection lock;
    std::vector<std::pair<char, int>> events;
    std::vector<std::pair<int, float>> values;
};

// How far a pixel has moved from the background towards a colour, as the
// coverage of an antialiased stroke: 0 not at all, 1 fully; -1 when it moved
// somewhere else.
float coverage (juce::Colour pixel, juce::Colour background, juce::Colour colour)
{
    const float d[3] = { (float) colour.getRed() - background.getRed(), (float) colour.getGreen() - background.getGreen(),
                         (float) colour.getBlue() - background.getBlue() };
    const float e[3] = { (float) pixel.getRed() - background.getRed(), (float) pixel.getGreen() - background.getGreen(),
                         (float) pixel.getBlue() - background.getBlue() };
    const float dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (dd < 1.0f)
        return -1.0f;
    const float a = (e[0] * d[0] + e[1] * d[1] + e[2] * d[2]) / dd;
    float residual = 0.0f;
    for (int i = 0; i < 3; ++i)
        residual += (e[i] - a * d[i]) * (e[i] - a * d[i]);
    return std::sqrt (residual) <= 14.0f ? a : -1.0f;
}

// Pixels that a stroke of that colour covers by at least a third, against the
// same area shown before.
int inkPixels (const juce::Image& now, const juce::Image& before, juce::Colour colour)
{
    int n = 0;
    if (now.getBounds() != before.getBounds())
        return -1;
    for (int y = 0; y < now.getHeight(); ++y)
        for (int x = 0; x < now.getWidth(); ++x)
            if (coverage (now.getPixelAt (x, y), before.getPixelAt (x, y), colour) >= 0.33f)
                ++n;
    return n;
}

juce::Colour themeColour (const juce::String& theme, SorvaneColor entry)
{
    return SorvaneThemes::byName (theme).get (entry).value_or (juce::Colour());
}

using test_menus::openMenuWindow;

// The row of an open menu whose title (or, for a custom row, whose name) is `title`.
juce::Component* menuRow (const juce::String& title)
{
    auto* menu = openMenuWindow();
    if (menu == nullptr)
        return nullptr;
    std::function<juce::Component* (juce::Component&)> find = [&] (juce::Component& c) -> juce::Component*
    {
        for (auto* child : c.getChildren())
        {
            if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == title)
                return child;
            if (child->getName() == title)
                return child;
            if (auto* found = find (*child))
                return found;
        }
        return nullptr;
    };
    return find (*menu);
}

class EndToEnd : public ProductTest
{
protected:
    void SetUp() override
    {
        ProductTest::SetUp();
        QuendalEditor::setVersionCheckAddressForTesting ({});
        UndoClock::setSource (&undoClock);
        seedHome();
    }

    void TearDown() override
    {
        // Closed as a host closes them: editors first, then the instances.
        while (! editors.empty())
            closeEditor (*editors.back());
        desktop::pumpUntil ([] { return openMenuWindow() == nullptr; }, 5000);
        for (auto& p : processors)
            p->removeListener (&host);
        processors.clear();
        test_pump::pumpMessages();
        UndoClock::setSource (nullptr);
        ProductTest::TearDown();
    }

    //==============================================================================
    // The user's home: a desktop folder under a name of its own, announced as
    // the desktop the way the desktop announces it, and a configuration that
    // was there before the plug-in ran (the keyboard shortcuts switched on,
    // an old frame rate).
    void seedHome()
    {
        const juce::File home (TestHome::path());
        desktopFolder = home.getChildFile ("Schreibtisch");
        desktopFolder.deleteRecursively();
        ASSERT_TRUE (desktopFolder.createDirectory().wasOk());
        ASSERT_TRUE (home.getChildFile (".config/user-dirs.dirs")
                         .replaceWithText ("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", false, false, "\n"));
        writeConfig ("<Quendal><ui_scale scale=\"1.0\"/><refreshRate fps=\"25\"/><theme selected=\"Classic\"/>"
                     "<shortcuts enabled=\"1\"/></Quendal>");
    }

    // A product instance as a host sets it up: stereo in and out, no
    // sidechain, prepared at 44.1 kHz.
    SorvaneProcessor& addProcessor()
    {
        processors.push_back (std::make_unique<SorvaneProcessor>());
        auto& p = *processors.back();
        EXPECT_TRUE (sorvane_test::setBuses (p, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled()));
        p.prepareToPlay (44100.0, 512);
        p.addListener (&host);
        return p;
    }

    // The processor's editor in a window of its own at `at`, shown and past
    // the framework's black curtain; its own tick thread runs, as in a host.
    SorvaneEditor* openEditor (SorvaneProcessor& p, Point at = { 40, 40 })
    {
        auto* editor = e2e::createProductEditor (p);
        if (editor == nullptr)
            return nullptr;
        editors.emplace_back (editor);
        editor->setTopLeftPosition (at);
        editor->addToDesktop (0);
        editor->setVisible (true);
        const bool shown = desktop::pumpUntil (
            [&] { return editor->getPeer() != nullptr && editor->isShowing() && editor->tickCount > QuendalEditor::curtainGoneTick; });
        EXPECT_TRUE (shown) << "the editor window does not come up";
        return editor;
    }

    void closeEditor (SorvaneEditor& e)
    {
        for (auto it = editors.begin(); it != editors.end(); ++it)
            if (it->get() == &e)
            {
                editors.erase (it);
                break;
            }
        test_pump::pumpMessages();
    }

    DadoParamManager& manager (SorvaneProcessor& p) { return p.m_dado_param_manager; }
    Parameter& param (SorvaneProcessor& p, int index) { return *manager (p).getParameter (index); }
    int undoSteps (SorvaneProcessor& p) { return manager (p).undoInfo.getUndoItemsCount(); }
    static int hostIndexOf (SorvaneProcessor& p, int index)
    {
        auto* hp = p.getHostParameterForIndex (index);
        return hp != nullptr ? hp->getParameterIndex() : -1;
    }
    std::vector<float> allValues (SorvaneProcessor& p)
    {
        std::vector<float> v;
        for (int i = 0; i < KVP.numParameters; ++i)
            v.push_back (param (p, i).getNormalizedValue());
        return v;
    }

    // Where a panel control, or any component, is on the screen.
    static Rect onScreen (const juce::Component& c) { return c.getScreenBounds(); }
    // A spot of the toolbar strip that holds no control: between the
    // framework's controls and the product's buttons.
    static Point emptyToolbarSpot (const SorvaneEditor& e)
    {
        QuendalEditor& framework = const_cast<SorvaneEditor&> (e);
        const int x = (framework.copyABButton.getRight() + e.sidechainButton.getX()) / 2;
        return e.getScreenPosition() + Point (x, e.toolbarHeight / 2);
    }
    // Somewhere on the screen outside every window of the test.
    static Point farAway() { return { 1560, 1160 }; }

    // Gives the editor the keyboard as a user does: a click on its toolbar
    // strip, which hands the keys to the panel. The pointer stays there, so
    // the panel's keys (which act while the mouse is over the editor) work.
    ::testing::AssertionResult focusByClick (SorvaneEditor& e)
    {
        if (! desktop::click (emptyToolbarSpot (e)))
            return ::testing::AssertionFailure() << "xdotool failed";
        if (! desktop::pumpUntil ([&] { return e.mainPanel.hasKeyboardFocus (true) && e.getPeer()->isFocused(); }))
            return ::testing::AssertionFailure() << "the editor did not get the keyboard focus";
        return ::testing::AssertionSuccess();
    }

    // The screen inside a component, once the screen shows something that
    // satisfies `ready` (the window system draws on its own schedule).
    juce::Image screenOf (const juce::Component& c, const std::function<bool (const juce::Image&)>& ready)
    {
        juce::Image shown;
        juce::String error;
        desktop::pumpUntil ([&]
        {
            shown = desktop::grab (onScreen (c), &error);
            return shown.isValid() && ready (shown);
        });
        EXPECT_TRUE (error.isEmpty()) << error;
        return shown;
    }

    // The configuration file as it is on disk now.
    static juce::String onDisk (const juce::String& section, const juce::String& key)
    {
        const auto root = readConfig();
        const auto* element = root != nullptr ? root->getChildByName (section) : nullptr;
        return element != nullptr ? element->getStringAttribute (key, "<missing>") : juce::String ("<missing>");
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    HostLog host;
    juce::File desktopFolder;
    std::vector<std::unique_ptr<SorvaneProcessor>> processors;
    std::vector<std::unique_ptr<SorvaneEditor>> editors;
};

#define REQUIRE_DESKTOP_TOOLS()     \
    E2E_REQUIRE_TOOL ("xdotool");   \
    E2E_REQUIRE_TOOL ("xclip")
} // namespace

//==============================================================================
TEST_F (EndToEnd, TheEditorOpensAtItsSizeWithPanelAndToolbarAsTheScreenShowsThem)
{
    REQUIRE_DESKTOP_TOOLS();
    ASSERT_TRUE (desktop::moveTo (farAway()));
    auto& p = addProcessor();
    auto* e = openEditor (p);
    ASSERT_NE (e, nullptr);

    // The window and its parts.
    EXPECT_EQ (e->getScreenBounds(), Rect (40, 40, 919, 390));
    EXPECT_EQ (e->getPeer()->getBounds(), Rect (40, 40, 919, 390));
    EXPECT_EQ (e->mainPanel.getBounds(), Rect (0, 28, 919, 362));
    QuendalEditor& framework = *e;
    for (juce::Component* c : std::initializer_list<juce::Component*> { &framework.undoButton, &framework.redoButton,
                                                                       &framework.presetBox, &e->sidechainButton, &e->deltaButton,
                                                                       &e->themeButton, &e->helpButton, &e->settingsButton })
    {
        EXPECT_TRUE (c->isShowing()) << c->getName();
        EXPECT_TRUE (Rect (0, 0, 919, 28).contains (c->getBounds())) << c->getName() << " lies in the toolbar strip";
    }
    EXPECT_EQ (e->settingsButton.getBounds(), Rect (866, 3, 24, 22));
    EXPECT_EQ (e->sidechainButton.getBounds(), Rect (766, 3, 24, 22));
    // The seeded frame rate gives way to the editor's own.
    EXPECT_EQ (onDisk ("refreshRate", "fps"), "60");

    // What the screen shows: the lit Active lamp in the theme's colour and,
    // further down, the product's toolbar icons, unlit.
    const auto classicActive = themeColour ("Classic", ACTIVE);
    const auto active = e->mainPanel.activeButton.getBounds() + e->mainPanel.getPosition();
    const auto shown = screenOf (*e, [&] (const juce::Image& s)
                                 { return desktop::countNear (s.getClippedImage (active), classicActive, 24) > 100; });
    ASSERT_TRUE (shown.isValid());
    EXPECT_GT (desktop::countNear (shown.getClippedImage (active), classicActive, 24), 100);

    // The screen agrees with the editor's own rendering, probed across it
    // (text may differ by antialiasing, so the probes avoid text).
    const auto rendered = e->createComponentSnapshot (e->getLocalBounds(), true, 1.0f);
    int agreeing = 0, probes = 0;
    for (int y = 5; y < e->getHeight(); y += 23)
        for (int x = 7; x < e->getWidth(); x += 31)
        {
            ++probes;
            agreeing += desktop::near (shown.getPixelAt (x, y), rendered.getPixelAt (x, y), 12) ? 1 : 0;
        }
    EXPECT_GT (agreeing, probes * 95 / 100) << agreeing << " of " << probes << " probes agree";

    // The product's toolbar icons are drawn (unlit) where the buttons are.
    for (auto* b : { &e->sidechainButton, &e->deltaButton, &e->themeButton })
        EXPECT_GT (desktop::countNear (shown.getClippedImage (b->getBounds()), juce::Colour (KV::TEXT_LABEL), 40), 5)
            << b->helpTitle;
}

//==============================================================================
TEST_F (EndToEnd, NoiseWithResonancesThroughTheProcessorDrawsTheAnalyserCurvesInTheChannelColours)
{
    REQUIRE_DESKTOP_TOOLS();
    ASSERT_TRUE (desktop::moveTo (farAway()));
    auto& p = addProcessor();
    // A factory setting with a clear depth (the default depth is 0).
    manager (p).selectPresetFromUI (2);
    auto* e = openEditor (p);
    ASSERT_NE (e, nullptr);

    // The plot as the screen shows it before any audio, once the editor is drawn.
    const auto lamp = e->mainPanel.activeButton.getBounds() + e->mainPanel.getPosition();
    screenOf (*e, [&] (const juce::Image& s)
              { return desktop::countNear (s.getClippedImage (lamp), themeColour ("Classic", ACTIVE), 24) > 100; });
    const auto plot = KV_AnalyserMath::plotRepaintArea (e->scale) + e->mainPanel.getScreenPosition();
    const auto before = desktop::grab (plot);
    ASSERT_TRUE (before.isValid());
    const auto left = e->mainPanel.curveColours[0], right = e->mainPanel.curveColours[1];
    EXPECT_EQ (left, *COLORS.get (LEFT));
    EXPECT_EQ (right, *COLORS.get (RIGHT));

    // A host plays noise with a different resonance in each channel, block by
    // block at the pace of the audio, while the editor is open.
    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        const int frames = 44100 * 4;
        sorvane_test::Audio<float> signal (p, frames);
        signal.setMain (0, sorvane_test::signal (frames, 44100.0, 0.05, { { 1000.0, 0.5 }, { 3000.0, 0.3 } }, 1));
        signal.setMain (1, sorvane_test::signal (frames, 44100.0, 0.05, { { 300.0, 0.5 }, { 6000.0, 0.3 } }, 2));
        for (int start = 0; ! stop.load(); start = (start + 512) % (frames - 512))
        {
            signal.process (p, 512, start, 512);
            std::this_thread::sleep_for (std::chrono::milliseconds (11));
        }
    });

    juce::Image now;
    const bool drawn = desktop::pumpUntil ([&]
    {
        now = desktop::grab (plot);
        return inkPixels (now, before, left) > 150 && inkPixels (now, before, right) > 150;
    });
    stop = true;
    audio.join();
    EXPECT_TRUE (drawn) << "left " << inkPixels (now, before, left) << ", right " << inkPixels (now, before, right);
    // Both curves lie inside the plot and show a reduction: ink below the top rows.
    int deepest = -1;
    for (int y = now.getHeight() - 1; y >= 0 && deepest < 0; --y)
        for (int x = 0; x < now.getWidth(); ++x)
            if (coverage (now.getPixelAt (x, y), before.getPixelAt (x, y), left) >= 0.33f)
            {
                deepest = y;
                break;
            }
    EXPECT_GT (deepest, now.getHeight() / 20) << "the left curve dips below the top of the plot";
}

//==============================================================================
TEST_F (EndToEnd, DraggingADepthPointMovesItsBandParametersTheKnobFollowsOneUndoStepOneShortGestureEach)
{
    REQUIRE_DESKTOP_TOOLS();
    auto& p = addProcessor();
    manager (p).selectPresetFromUI (2);
    auto* e = openEditor (p);
    ASSERT_NE (e, nullptr);
    ASSERT_EQ (param (p, KVP.curve_selection).getValueInt(), 0) << "the Depth curve is the one in front";

    // The first active Depth point, and where it is on the screen.
    auto& curve = e->mainPanel.depthEditor;
    int k = -1;
    for (int i = 0; i < KVPStruct::numDepthPoints && k < 0; ++i)
        if (param (p, KVP.bandDepthActive[static_cast<size_t> (i)]).getNormalizedValue() > 0.5f)
            k = i;
    ASSERT_GE (k, 0);
    auto* handle = curve.handle (k);
    ASSERT_NE (handle, nullptr);
    const int freqIndex = KVP.bandDepthFreq[static_cast<size_t> (k)];
    const int valueIndex = KVP.bandDepthValue[static_cast<size_t> (k)];

    // Hover first: the handles fade in under the mouse, and the handle under
    // it shows its hover look.
    const auto start = onScreen (*handle).getCentre();
    ASSERT_TRUE (desktop::moveTo (start));
    ASSERT_TRUE (desktop::pumpUntil ([&] { return handle->isMouseOver() && handle->state == KV_DragableComponent::hover; }))
        << "the handle does not take the pointer in";
    ASSERT_EQ (onScreen (*handle).getCentre(), start);

    const float freqBefore = param (p, freqIndex).getNormalizedValue();
    const float valueBefore = param (p, valueIndex).getNormalizedValue();
    // A drag that stays inside the range either way.
    const int dx = freqBefore < 0.5f ? 60 : -60;
    const int dy = valueBefore < 0.5f ? 40 : -40;
    const int undoBefore = undoSteps (p);
    nextUserAction();
    host.clear();

    // Press, one move (a single pointer motion), release; each step taken
    // in by the editor before the next.
    const auto target = start + Point (dx, dy);
    ASSERT_TRUE (desktop::pressButton());
    ASSERT_TRUE (desktop::pumpUntil ([&] { return handle->isMouseButtonDown(); })) << "the press missed the point";
    ASSERT_TRUE (desktop::movePointer (target));
    ASSERT_TRUE (desktop::pumpUntil ([&] { return onScreen (*handle).getCentre().getDistanceFrom (target) <= 2; }))
        << "the point stays at " << onScreen (*handle).getCentre().toString();
    ASSERT_TRUE (desktop::releaseButton());
    ASSERT_TRUE (desktop::pumpUntil ([&] { return ! handle->isMouseButtonDown(); }));
    // A point's value is where its handle's corner lies in the pixels the
    // corner can travel: the handle range less the handle. The handle sits
    // on whole pixels, so the start may lie up to a pixel off the value.
    // The proxies and the knob send their values from the message loop.
    const float rangeWidth = 0.5f * e->scale * KV_CurveEditorLayout::handleRange.getWidth() - (float) handle->getWidth();
    const float rangeHeight = 0.5f * e->scale * KV_CurveEditorLayout::handleRange.getHeight() - (float) handle->getHeight();
    const float expectedFreq = freqBefore + static_cast<float> (dx) / rangeWidth;
    const float expectedValue = valueBefore + static_cast<float> (dy) / rangeHeight;
    ASSERT_TRUE (desktop::pumpUntil ([&]
    {
        return std::abs (param (p, freqIndex).getNormalizedValue() - expectedFreq) < 1.5f / rangeWidth
               && std::abs (param (p, valueIndex).getNormalizedValue() - expectedValue) < 1.5f / rangeHeight
               && host.of (hostIndexOf (p, KVP.depth)).size() >= 3;
    })) << "freq " << param (p, freqIndex).getNormalizedValue() << " (expected " << expectedFreq << "), value "
        << param (p, valueIndex).getNormalizedValue() << " (expected " << expectedValue << ")";
    // Echoes of the poll, if any were to come: the pause is the check (no
    // further report may reach the host).
    desktop::pumpFor (300);

    // The handle sits where the pointer let go of it.
    EXPECT_LE (onScreen (*handle).getCentre().getDistanceFrom (target), 2);

    // The knob shows the mean of the active points' values.
    float sum = 0.0f;
    int active = 0;
    for (int i = 0; i < KVPStruct::numDepthPoints; ++i)
        if (param (p, KVP.bandDepthActive[static_cast<size_t> (i)]).getNormalizedValue() > 0.5f)
        {
            sum += param (p, KVP.bandDepthValue[static_cast<size_t> (i)]).getNormalizedValue();
            ++active;
        }
    const float mean = sum / static_cast<float> (active);
    EXPECT_NEAR (param (p, KVP.depth).getNormalizedValue(), mean, 1e-3f);
    ASSERT_FALSE (e->mainPanel.depthSlider.entries.empty());
    EXPECT_NEAR (e->mainPanel.depthSlider.entries.front().slider->getValue(), mean, 1e-3);

    // One undo step; undoing it puts the point back.
    EXPECT_EQ (undoSteps (p), undoBefore + 1);

    // The host hears the three changed parameters and nothing else, each once
    // in a short gesture of its own (begin, value, end; no gesture spans the
    // drag), with its final value. The selected point's two readouts and the
    // knob's readout are bound to the same parameters and must not send the
    // same value again.
    const std::set<int> heard { hostIndexOf (p, freqIndex), hostIndexOf (p, valueIndex), hostIndexOf (p, KVP.depth) };
    EXPECT_EQ (host.parameters(), heard);
    for (int index : { freqIndex, valueIndex, (int) KVP.depth })
    {
        const int h = hostIndexOf (p, index);
        const auto kinds = host.of (h);
        EXPECT_EQ (kinds, "bve") << param (p, index).getName();
        for (float v : host.valuesOf (h))
            EXPECT_FLOAT_EQ (v, p.getHostParameterForIndex (index)->getValue()) << param (p, index).getName();
    }

    ASSERT_TRUE (manager (p).undo());
    EXPECT_TRUE (desktop::pumpUntil ([&]
    {
        return std::abs (param (p, freqIndex).getNormalizedValue() - freqBefore) <= 1e-6f
               && std::abs (param (p, valueIndex).getNormalizedValue() - valueBefore) <= 1e-6f;
    }));
    EXPECT_NEAR (param (p, freqIndex).getNormalizedValue(), freqBefore, 1e-6f);
    EXPECT_NEAR (param (p, valueIndex).getNormalizedValue(), valueBefore, 1e-6f);
    EXPECT_TRUE (desktop::pumpUntil ([&] { return onScreen (*handle).getCentre().getDistanceFrom (start) <= 2; }))
        << "the handle goes back with the undo";
}

//==============================================================================
TEST_F (EndToEnd, KeysThroughTheWindowStepDepthToggleDeltaSilentlyAndIgnoreCtrl)
{
    REQUIRE_DESKTOP_TOOLS();
    auto& p = addProcessor();
    auto* e = openEditor (p);
    ASSERT_NE (e, nullptr);
    ASSERT_TRUE (focusByClick (*e));
    test_pump::pumpMessages(); // what the click posted has run

    auto& depth = param (p, KVP.depth);
    auto& delta = param (p, KVP.delta);
    ASSERT_EQ (depth.getValue(), 0.0);
    ASSERT_EQ (delta.getValueInt(), 0);

    // The Depth readout that W flashes, as the screen shows it before.
    const BetterSlider* readout = nullptr;
    for (auto& entry : e->mainPanel.depthSlider.entries)
        if (entry.type == KV_Slider::flashingValueBox)
            readout = entry.slider;
    ASSERT_NE (readout, nullptr);
    const auto readoutArea = onScreen (*readout);
    const auto readoutBefore = desktop::grab (readoutArea);
    ASSERT_TRUE (readoutBefore.isValid());

    // W: one step up, an undo entry, the host told, the value flashed.
    const int undoBefore = undoSteps (p);
    const int flashes = e->mainPanel.depthSlider.flashCounter;
    nextUserAction();
    host.clear();
    ASSERT_TRUE (desktop::key ("w"));
    ASSERT_TRUE (desktop::pumpUntil ([&] { return depth.getValue() == 1.0 && undoSteps (p) == undoBefore + 1; }))
        << "depth " << depth.getValue() << ", undo steps " << undoSteps (p) - undoBefore;
    EXPECT_EQ (e->mainPanel.depthSlider.flashCounter, flashes + 1);
    EXPECT_TRUE (desktop::pumpUntil ([&] { return desktop::countChanged (desktop::grab (readoutArea), readoutBefore, 40) > 10; }))
        << "the value shows on the screen";
    EXPECT_EQ (host.of (hostIndexOf (p, KVP.depth)), "bve");
    desktop::pumpFor (300); // the pause is the check: no further undo step comes
    EXPECT_EQ (undoSteps (p), undoBefore + 1) << "the knob's points follow within the same step";

    // D: Delta on without an undo entry and without a word to the host; the
    // toolbar button follows. Released and pressed again, it goes off.
    for (int expected : { 1, 0 })
    {
        nextUserAction();
        host.clear();
        const int undo = undoSteps (p);
        ASSERT_TRUE (desktop::key ("d"));
        ASSERT_TRUE (desktop::pumpUntil ([&] { return delta.getValueInt() == expected && e->deltaButton.getValue() == expected; }))
            << "Delta " << delta.getValueInt() << ", button " << e->deltaButton.getValue();
        desktop::pumpFor (200); // the pause is the check: no undo step, no word to the host
        EXPECT_EQ (undoSteps (p), undo);
        EXPECT_EQ (host.of (hostIndexOf (p, KVP.delta)), "");
    }

    // Ctrl+W: neither the panel's step nor anything else.
    const auto values = allValues (p);
    const int undo = undoSteps (p);
    nextUserAction();
    host.clear();
    ASSERT_TRUE (desktop::key ("ctrl+w"));
    desktop::pumpFor (500); // the pause is the check: nothing happens meanwhile
    EXPECT_EQ (allValues (p), values);
    EXPECT_EQ (undoSteps (p), undo);
    EXPECT_TRUE (host.empty());
    EXPECT_TRUE (e->getPeer()->isFocused()) << "the keys went to the editor";
}

//==============================================================================
TEST_F (EndToEnd, NordicFromTheThemeMenuIsStoredRecoloursTheLitActiveLampAndASecondEditorFollows)
{
    REQUIRE_DESKTOP_TOOLS();
    auto& pa = addProcessor();
    auto& pb = addProcessor();
    auto* a = openEditor (pa, { 40, 40 });
    auto* b = openEditor (pb, { 40, 480 });
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    ASSERT_EQ (param (pa, KVP.active).getValueInt(), 1) << "the Active lamp is lit";

    const auto classic = themeColour ("Classic", ACTIVE), nordic = themeColour ("Nordic", ACTIVE);
    ASSERT_FALSE (desktop::near (classic, nordic, 40));
    const auto lamp = [] (SorvaneEditor& e) { return onScreen (e.mainPanel.activeButton); };
    const auto lit = [&] (SorvaneEditor& e, juce::Colour c) { return desktop::countNear (desktop::grab (lamp (e)), c, 24); };
    ASSERT_TRUE (desktop::pumpUntil ([&] { return lit (*a, classic) > 100 && lit (*b, classic) > 100; }));

    // A click on Theme opens the menu under the button, with the button on.
    ASSERT_TRUE (desktop::click (onScreen (a->themeButton).getCentre()));
    ASSERT_TRUE (desktop::pumpUntil ([] { return menuRow ("Nordic") != nullptr; })) << "no theme menu";
    EXPECT_EQ (a->themeButton.getValue(), 1);
    auto* row = menuRow ("Nordic");
    ASSERT_TRUE (desktop::click (onScreen (*row).getCentre()));
    ASSERT_TRUE (desktop::pumpUntil ([] { return openMenuWindow() == nullptr; }));

    // Stored in the configuration file, the choosing editor recoloured, its
    // button off again; the other editor follows.
    EXPECT_EQ (onDisk ("theme", "selected"), "Nordic");
    EXPECT_EQ (a->themeButton.getValue(), 0);
    EXPECT_TRUE (desktop::pumpUntil ([&] { return lit (*a, nordic) > 100 && lit (*a, classic) < 10; }))
        << "A: " << lit (*a, nordic) << " Nordic, " << lit (*a, classic) << " Classic";
    EXPECT_TRUE (desktop::pumpUntil ([&] { return lit (*b, nordic) > 100 && lit (*b, classic) < 10; }))
        << "B: " << lit (*b, nordic) << " Nordic, " << lit (*b, classic) << " Classic";
    EXPECT_EQ (b->themeValue.toString(), "Nordic");
}

//==============================================================================
TEST_F (EndToEnd, ASaveScreenshotFromTheContextMenuWritesAPngOfTheEditorToTheDesktop)
{
    REQUIRE_DESKTOP_TOOLS();
    auto& p = addProcessor();
    auto* e = openEditor (p);
    ASSERT_NE (e, nullptr);

    ASSERT_TRUE (desktop::click (emptyToolbarSpot (*e), 3));
    ASSERT_TRUE (desktop::pumpUntil ([] { return menuRow ("Save Screenshot to Desktop") != nullptr; })) << "no context menu";
    EXPECT_NE (menuRow ("Shortcuts..."), nullptr) << "the product's item comes first";
    ASSERT_TRUE (desktop::click (onScreen (*menuRow ("Save Screenshot to Desktop")).getCentre()));

    juce::Array<juce::File> files;
    ASSERT_TRUE (desktop::pumpUntil ([&]
    {
        files = desktopFolder.findChildFiles (juce::File::findFiles, false, "*");
        return files.size() == 1 && files[0].getSize() > 0;
    })) << "nothing on the desktop";
    const auto file = files[0];
    EXPECT_TRUE (file.getFileName().startsWith ("Sorvane_screenshot_20")) << file.getFileName();
    EXPECT_TRUE (file.hasFileExtension ("png"));

    // A PNG file of the editor's size, showing what the screen shows.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    ASSERT_GT (bytes.getSize(), 8u);
    EXPECT_EQ (std::memcmp (bytes.getData(), "\x89PNG\r\n\x1a\n", 8), 0);
    juce::PNGImageFormat png;
    juce::MemoryInputStream in (bytes, false);
    ASSERT_TRUE (png.canUnderstand (in));
    in.setPosition (0);
    const auto image = png.decodeImage (in);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 919);
    EXPECT_EQ (image.getHeight(), 390);
    const auto active = e->mainPanel.activeButton.getBounds() + e->mainPanel.getPosition();
    EXPECT_GT (desktop::countNear (image.getClippedImage (active), themeColour ("Classic", ACTIVE), 24), 100);
    const auto screen = desktop::grab (onScreen (*e));
    EXPECT_LT (desktop::countChanged (image.getClippedImage (active), screen.getClippedImage (active), 16), active.getWidth())
        << "the picture is what the screen shows";
}

//==============================================================================
TEST_F (EndToEnd, APresetMadeInItsDialogShowsSurvivesANewInstanceAndTravelsThroughTheClipboard)
{
    REQUIRE_DESKTOP_TOOLS();
    const juce::String name ("E2E Air 7");
    auto& p = addProcessor();
    // Values of its own, from the host.
    sorvane_test::setParam (p, KVP.output, 2.5);
    sorvane_test::setParam (p, KVP.bands, 12.0);
    sorvane_test::setParam (p, KVP.retilt, 40.0);
    manager (p).setParameterFromHost (KVP.bandDepthFreq[2], 0.61f);
    auto* e = openEditor (p);
    ASSERT_NE (e, nullptr);
    test_pump::pumpMessages(); // the editor's first edits (its curve knobs) have gone out
    const auto values = allValues (p);

    // Right click on the preset box, "Save As New Global User Preset...".
    QuendalEditor& framework = *e;
    ASSERT_TRUE (desktop::click (onScreen (framework.presetBox).getCentre(), 3));
    ASSERT_TRUE (desktop::pumpUntil ([] { return menuRow ("Save As New Global User Preset...") != nullptr; }))
        << "no preset menu";
    ASSERT_TRUE (desktop::click (onScreen (*menuRow ("Save As New Global User Preset...")).getCentre()));
    AddUserPresetOverlay* dialog = nullptr;
    ASSERT_TRUE (desktop::pumpUntil ([&]
    {
        dialog = dynamic_cast<AddUserPresetOverlay*> (framework.dialogContent);
        return dialog != nullptr && dialog->isShowing();
    })) << "no dialog";

    // Click into the name field and type, then the confirm button.
    ASSERT_TRUE (desktop::click (onScreen (dialog->nameEditor).getCentre()));
    ASSERT_TRUE (desktop::pumpUntil ([&] { return dialog->nameEditor.hasKeyboardFocus (false); })) << "the field has no focus";
    ASSERT_TRUE (desktop::type (name));
    ASSERT_TRUE (desktop::pumpUntil ([&] { return dialog->nameEditor.getText() == name; }))
        << "typed: \"" << dialog->nameEditor.getText() << "\"";
    ASSERT_TRUE (dialog->confirmButton.isEnabled());
    ASSERT_TRUE (desktop::click (onScreen (dialog->confirmButton).getCentre()));
    ASSERT_TRUE (desktop::pumpUntil ([&] { return framework.dialog == nullptr; })) << "the dialog stays";

    // In the box, in the file.
    EXPECT_TRUE (desktop::pumpUntil ([&] { return framework.presetBox.getText() == name; }))
        << "the box shows \"" << framework.presetBox.getText() << "\"";
    EXPECT_EQ (manager (p).getCurrentPresetName(), name);
    {
        const auto root = readConfig();
        ASSERT_NE (root, nullptr);
        const auto* presets = root->getChildByName ("presets");
        ASSERT_NE (presets, nullptr);
        bool stored = false;
        for (auto* preset : presets->getChildWithTagNameIterator ("preset"))
            stored = stored || preset->getStringAttribute ("_Name_") == name;
        EXPECT_TRUE (stored) << root->toString();
    }

    // Ctrl+C through the window puts the state on the X clipboard.
    ASSERT_TRUE (focusByClick (*e));
    ASSERT_TRUE (desktop::key ("ctrl+c"));
    juce::String copied;
    ASSERT_TRUE (desktop::pumpUntil ([&]
    {
        copied = desktop::readClipboard();
        return copied.startsWith ("<Sorvane ");
    })) << copied;

    // After a restart of the host (every instance gone, the configuration
    // read afresh from the file), a new instance lists the preset and loads
    // its values.
    closeEditor (*e);
    for (auto& instance : processors)
        instance->removeListener (&host);
    processors.clear();
    DadoParamManager::cleanupLastInstance();
    auto& fresh = addProcessor();
    int found = -1;
    for (int i = 0; i < manager (fresh).getParamManager().getNumPresets(); ++i)
        if (manager (fresh).getPresetName (i) == name)
            found = i;
    ASSERT_GE (found, 0) << "the new instance lists the preset";
    manager (fresh).selectPresetFromUI (found);
    for (int i = 0; i < KVP.numParameters; ++i)
    {
        if ((param (fresh, i).getFlags() & ParamFlag::NotSaved) == 0)
        {
            EXPECT_NEAR (param (fresh, i).getNormalizedValue(), values[static_cast<size_t> (i)], 1e-4f) << param (fresh, i).getName();
        }
    }

    // Another instance, at its defaults, takes the copied state by Ctrl+V.
    auto& other = addProcessor();
    auto* target = openEditor (other, { 40, 480 });
    ASSERT_NE (target, nullptr);
    const int output = KVP.output;
    EXPECT_NE (param (other, output).getNormalizedValue(), values[static_cast<size_t> (output)]);
    const int undo = undoSteps (other);
    nextUserAction();
    ASSERT_TRUE (focusByClick (*target));
    ASSERT_TRUE (desktop::key ("ctrl+v"));
    ASSERT_TRUE (desktop::pumpUntil ([&] { return target->getStateCode() == copied.trim(); })) << target->getStateCode();
    for (int index : { (int) KVP.output, (int) KVP.bands, (int) KVP.retilt, (int) KVP.bandDepthFreq[2] })
        EXPECT_NEAR (param (other, index).getNormalizedValue(), values[static_cast<size_t> (index)], 1e-4f)
            << param (other, index).getName();
    EXPECT_EQ (undoSteps (other), undo + 1);
}

//==============================================================================
TEST_F (EndToEnd, ClosingTheEditorWithTheThemeMenuOpenOrTheShortcutDialogCapturingIsClean)
{
    REQUIRE_DESKTOP_TOOLS();
    auto& p = addProcessor();

    // The theme menu, open when the host closes the editor.
    {
        auto* e = openEditor (p);
        ASSERT_NE (e, nullptr);
        ASSERT_TRUE (desktop::click (onScreen (e->themeButton).getCentre()));
        ASSERT_TRUE (desktop::pumpUntil ([] { return menuRow ("Copper") != nullptr; })) << "no theme menu";
        const auto copper = onScreen (*menuRow ("Copper")).getCentre();
        closeEditor (*e);
        EXPECT_TRUE (desktop::pumpUntil ([] { return openMenuWindow() == nullptr; })) << "the menu goes with the editor";
        // Where the menu was, a click finds nothing of it.
        ASSERT_TRUE (desktop::click (copper, 1, false));
        desktop::pumpFor (300); // the pause is the check: nothing takes the click
        EXPECT_EQ (onDisk ("theme", "selected"), "Classic");
    }

    // The shortcut dialog, waiting for a key when the host closes the editor.
    {
        auto* e = openEditor (p);
        ASSERT_NE (e, nullptr);
        ASSERT_TRUE (desktop::click (emptyToolbarSpot (*e), 3));
        ASSERT_TRUE (desktop::pumpUntil ([] { return menuRow ("Shortcuts...") != nullptr; })) << "no context menu";
        ASSERT_TRUE (desktop::click (onScreen (*menuRow ("Shortcuts...")).getCentre()));
        ASSERT_TRUE (desktop::pumpUntil ([&]
        {
            return e->shortcutsWindow != nullptr && e->shortcutsWindow->isShowing() && ! e->shortcutOverlay.slotBounds.empty();
        })) << "no shortcut dialog";
        EXPECT_TRUE (e->mainPanel.dialogOpen);

        // Depth's up key (row 2, slot 1) is waiting for a key.
        auto& overlay = e->shortcutOverlay;
        const auto slot = overlay.slotBounds.at ({ 2, 1 });
        ASSERT_TRUE (desktop::click (overlay.localAreaToGlobal (slot).getCentre()));
        ASSERT_TRUE (desktop::pumpUntil ([&] { return overlay.isCapturing(); })) << "the slot does not capture";
        juce::Component::SafePointer<juce::Component> window (e->shortcutsWindow.get());
        const auto where = onScreen (*e->shortcutsWindow).getCentre();

        closeEditor (*e);
        EXPECT_EQ (window, nullptr) << "the dialog window goes with the editor";
        // The key it waited for, and a click where it was, reach nothing of it.
        ASSERT_TRUE (desktop::key ("k"));
        ASSERT_TRUE (desktop::click (where, 1, false));
        desktop::pumpFor (300); // the pause is the check: nothing takes the key or the click
        EXPECT_NE (onDisk ("shortcuts", "depth_up"), juce::String (static_cast<int> ('K'))) << "no key was assigned";
    }

    // The instance carries on with a new editor.
    auto* again = openEditor (p);
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->shortcutOverlay.rows.size(), 8u);
}
