#include "panel/KV_Sorvane_Main_Component.h"

#include "PanelTestSupport.h"

#include "../lookandfeel/LookAndFeelTestSupport.h"
#include "../params/TestParamSet.h"
#include "../processor/ProductTestHome.h"
#include "support/MessagePump.h"

#include "processor/KVP.h"
#include "processor/PluginProcessor.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using Bounds = KV_Sorvane_Assets::Bounds;

// Menus the harness editors were asked to show, over all of them.
int menusShown = 0;

// The panel editor that also hears every change after the panel and records
// the menus it was asked to show.
class PanelHarness : public panel_test::PanelEditor, public KV_UI_State::Listener
{
public:
    explicit PanelHarness (SorvaneProcessor* p) : PanelEditor (p)
    {
        uiState.addListener (this);
        tick();
    }

    ~PanelHarness() override { uiState.removeListener (this); }

    // Ticks until the parameters are quiet: the curves write their master
    // knobs back (asynchronously) after the first poll.
    void settle()
    {
        for (int i = 0; i < 10; ++i)
        {
            test_pump::pumpMessages();
            heard.clear();
            tick();
            if (heard.empty())
                break;
        }
        heard.clear();
    }

    // The editor hears every change after the panel: what the panel's Bands
    // knob showed when the editor heard Bands tells the order.
    void uiStateChanged (int index, double, unsigned) override
    {
        heard.push_back (index);
        if (index == KVP.bands)
            bandsKnobWhenHeard = panel.bandsSlider.entries[0].slider->getValue();
    }

    void showGlobalContextMenu (const juce::MouseEvent& e, const juce::PopupMenu& extra) override
    {
        ++menusShown;
        menus.push_back (extra);
        menuEvents.push_back (e.eventComponent);
    }

    std::vector<int> heard;
    double bandsKnobWhenHeard = -1.0;
    std::vector<juce::PopupMenu> menus;
    std::vector<juce::Component*> menuEvents;
};

// What the host hears from the processor.
struct HostLog : juce::AudioProcessorListener
{
    struct Event
    {
        char kind; // 'b' gesture begin, 'v' value, 'e' gesture end
        int hostIndex;
    };
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { events.push_back ({ 'v', index }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.push_back ({ 'b', index }); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.push_back ({ 'e', index }); }

    // The kinds of the events of one host parameter, in order ("bvve").
    std::string of (int hostIndex) const
    {
        std::string s;
        for (auto& e : events)
            if (e.hostIndex == hostIndex)
                s += e.kind;
        return s;
    }
    std::vector<Event> events;
};

juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods, juce::Point<float> downPos,
                             bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c,
                             &c, now, downPos, now, 1, dragged);
}

// A real mouse drag on a slider: press, four steps upwards by dy in all, release.
// `between` runs before every step (the tests move the undo clock there: the
// steps of a slow drag are far apart in time, and still one undo step).
void dragUp (juce::Slider& s, float dy, const std::function<void()>& between = {})
{
    const auto centre = s.getLocalBounds().getCentre().toFloat();
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    s.mouseDown (mouseEvent (s, centre, left, centre, false));
    for (int k = 1; k <= 4; ++k)
    {
        if (between)
            between();
        s.mouseDrag (mouseEvent (s, centre.translated (0.0f, -dy * k / 4.0f), left, centre, true));
    }
    s.mouseUp (mouseEvent (s, centre.translated (0.0f, -dy), juce::ModifierKeys(), centre, true));
}

// Runs the timer-driven fades of an asset (60 ticks a second) for `ms`.
void runAssetFades (KV_Asset& asset, float ms)
{
    const int ticks = static_cast<int> (std::ceil (ms * 60.0f / 1000.0f));
    for (int t = 0; t < ticks; ++t)
    {
        if (asset.fade.isTimerRunning())
            asset.fade.timerCallback();
        for (auto& stack : asset.stacks)
        {
            if (stack->fade.isTimerRunning())
                stack->fade.timerCallback();
            for (auto& layer : stack->layers)
                if (layer->fade.isTimerRunning())
                    layer->fade.timerCallback();
        }
    }
}

// Every layer at the opacity its asset's bypass state asks for.
::testing::AssertionResult layersSettled (const KV_Asset& asset, bool bypassed)
{
    if (asset.bypassed != bypassed)
        return ::testing::AssertionFailure() << asset.getName() << " bypassed is " << asset.bypassed;
    for (auto& stack : asset.stacks)
        for (auto& layer : stack->layers)
        {
            const float expected = bypassed ? layer->bypassAlpha : 1.0f;
            if (std::abs (layer->alpha - expected) > 1e-4f)
                return ::testing::AssertionFailure() << asset.getName() << " layer alpha " << layer->alpha << ", expected "
                                                     << expected;
        }
    return ::testing::AssertionSuccess();
}

using panel_test::runLineFade;

// The assets a control draws with.
std::vector<KV_Asset*> assetsOf (KV_Slider& control)
{
    std::vector<KV_Asset*> result;
    for (auto& e : control.entries)
        if (e.lookAndFeel->hasAsset())
            result.push_back (e.lookAndFeel->asset.get());
    return result;
}

class MainPanel : public panel_test::PanelTest<PanelHarness>
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        processor->addListener (&host);
    }

    void TearDown() override
    {
        harness.reset();
        processor->removeListener (&host);
        PanelTest::TearDown();
    }

    DadoParamManager& manager() { return processor->m_dado_param_manager; }
    Parameter& param (int index) { return *manager().getParameter (index); }
    int hostIndexOf (int index) const
    {
        auto* p = processor->getHostParameterForIndex (index);
        return p != nullptr ? p->getParameterIndex() : -1;
    }
    // A change from outside the editor (automation, a toggle key).
    void fromHost (int index, double logical) { manager().setParameterFromHost (index, param (index).logicalToNormalized (logical)); }
    int undoCount() { return manager().undoInfo.getUndoItemsCount(); }

    juce::ScopedJuceInitialiser_GUI juceInit;
    TestParamSet::ManualClock clock;
    HostLog host;
};
} // namespace

//==============================================================================
// Building

TEST_F (MainPanel, ControlsSitAtTheirDesignRectanglesAtScalesOneAndTwo)
{
    auto& h = open();
    auto& panel = h.panel;

    struct Place
    {
        const char* what;
        juce::Component* component;
        juce::Rectangle<float> design;
    };
    const auto knob = [] (KV_Slider& s) { return static_cast<juce::Component*> (s.entries[0].slider); };
    const auto label = [] (juce::Rectangle<float> core, float dx, float dy, float w)
    { return KV_SliderMath::labelBoundsBelow (core, dx, dy, w, 28.0f); };
    const Place places[] = {
        { "Active", &panel.activeButton, { 1664, 41, 110, 110 } },
        { "L/R", &panel.lrButton, { 1652, 220, 72, 72 } },
        { "M/S", &panel.msButton, { 1715, 220, 72, 72 } },
        { "ReTilt Active", &panel.retiltButton, { 1747, 549, 38, 38 } },
        { "Depth curve", &panel.depthCurveButton, { 1118, 37, 72, 72 } },
        { "Timing curve", &panel.timingCurveButton, { 1167, 37, 72, 72 } },
        { "Guard curve", &panel.guardCurveButton, { 1216, 37, 72, 72 } },
        { "Depth knob", knob (panel.depthSlider), { 1369, 85, 200, 200 } },
        { "Bands knob", knob (panel.bandsSlider), { 1407, 387, 124, 124 } },
        { "ReTilt knob", knob (panel.retiltSlider), { 1680, 471, 78, 78 } },
        { "Timing knob", knob (panel.timingSlider), { 1365, 562, 78, 78 } },
        { "Guard knob", knob (panel.guardSlider), { 1495, 562, 78, 78 } },
        { "Depth label", panel.depthSlider.entries[1].slider, label ({ 1369, 85, 200, 200 }, 0, 16, 96) },
        { "Bands label", panel.bandsSlider.entries[1].slider, label ({ 1407, 387, 124, 124 }, 0, 10, 96) },
        { "ReTilt label", panel.retiltSlider.entries[1].slider, label ({ 1680, 471, 78, 78 }, -8, 5, 84) },
        { "Output", knob (panel.outputSlider), Bounds::output },
        { "Handle Frequency", knob (panel.handleFreqSlider), Bounds::handle_freq },
        { "Handle Value", knob (panel.handleValueSlider), Bounds::handle_value },
        { "Link red", panel.linkSlider.entries[0].slider, { 1699, 341, 59, 40 } },
        { "Link green", panel.linkSlider.entries[1].slider, { 1680, 341, 59, 40 } },
        { "Link label", panel.linkSlider.entries[2].slider, label ({ 1680, 341, 78, 40 }, 0, 14, 84) },
        { "Weight blue", panel.weightSlider.entries[0].slider, { 1680, 341, 78, 40 } },
        { "Weight purple", panel.weightSlider.entries[1].slider, { 1680, 341, 78, 40 } },
        { "Weight label", panel.weightSlider.entries[2].slider, label ({ 1680, 341, 78, 40 }, 0, 14, 116) },
        { "channel caption", h.assets.ch_link_weight_text.get(), { 1680, 401, 78, 17 } },
        { "curve caption", h.assets.curve_text.get(), { 1225, 127, 36, 496 } },
        { "Depth curve editor", &panel.depthEditor, Bounds::selection },
        { "Timing curve editor", &panel.timingEditor, Bounds::selection },
        { "Guard curve editor", &panel.guardEditor, Bounds::selection },
    };

    for (float s : { 1.0f, 2.0f })
    {
        h.setScale (s);
        EXPECT_EQ (h.panel.getBounds(), juce::Rectangle<int> (0, h.toolbarHeight, juce::roundToInt (919 * s), juce::roundToInt (362.5f * s)));
        for (auto& place : places)
        {
            SCOPED_TRACE (std::string (place.what) + " at scale " + std::to_string (s));
            ASSERT_NE (place.component, nullptr);
            EXPECT_EQ (place.component->getParentComponent(), &panel);
            EXPECT_EQ (place.component->getBounds(), KV_GeometryMath::pixelBounds (place.design, s));
        }
    }
}

TEST_F (MainPanel, InitBindsEveryControlAndListsTheParameterSlidersInOrder)
{
    auto& h = open();
    auto& panel = h.panel;

    // 36 Depth, 24 Timing and 24 Guard proxies, row by row (Active, Freq, Value),
    // then the 19 sliders of the controls in control order.
    std::vector<int> expected;
    const auto rows = [&] (const std::vector<int>& a, const std::vector<int>& f, const std::vector<int>& v)
    {
        for (size_t i = 0; i < a.size(); ++i)
            expected.insert (expected.end(), { a[i], f[i], v[i] });
    };
    rows (KVP.bandDepthActive, KVP.bandDepthFreq, KVP.bandDepthValue);
    rows (KVP.bandTimingActive, KVP.bandTimingFreq, KVP.bandTimingValue);
    rows (KVP.bandGuardActive, KVP.bandGuardFreq, KVP.bandGuardValue);
    for (auto [index, count] : { std::pair { KVP.depth, 2 }, { KVP.bands, 2 }, { KVP.timing, 2 }, { KVP.guard, 2 }, { KVP.retilt, 2 },
                                 { KVP.output, 1 }, { KVP.bandDepthFreq[0], 1 }, { KVP.bandDepthValue[0], 1 },
                                 { KVP.ch_link_lr, 3 }, { KVP.ch_weight_ms, 3 } })
        expected.insert (expected.end(), static_cast<size_t> (count), index);

    ASSERT_EQ (panel.parameterSliders.size(), 103);
    std::vector<int> actual;
    for (auto* s : panel.parameterSliders)
    {
        actual.push_back (s->parameterIndex);
        EXPECT_EQ (s->getParentComponent(), &panel);
        EXPECT_EQ (s->getName(), param (s->parameterIndex).getName());
        EXPECT_TRUE (h.sliders.contains (s)) << "the editor's registry holds every parameter slider";
    }
    EXPECT_EQ (actual, expected);

    const KV_Slider* groups[] = { &panel.depthSlider,      &panel.bandsSlider,       &panel.timingSlider, &panel.guardSlider,
                                  &panel.retiltSlider,     &panel.outputSlider,      &panel.handleFreqSlider,
                                  &panel.handleValueSlider, &panel.linkSlider,       &panel.weightSlider };
    ASSERT_EQ (panel.sliderGroups.size(), 10);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ (panel.sliderGroups[k], groups[k]);
    EXPECT_EQ (panel.handleFreqSlider.groupName, "slider_handle_freq");
    EXPECT_EQ (panel.handleValueSlider.groupName, "slider_handle_value");

    struct ButtonRow
    {
        KV_Button* button;
        int index;
        float onValue;
    };
    const ButtonRow buttonRows[] = { { &panel.activeButton, KVP.active, -1 },        { &panel.lrButton, KVP.ch_mode, -1 },
                                     { &panel.msButton, KVP.ch_mode, -1 },           { &panel.retiltButton, KVP.retilt_active, -1 },
                                     { &panel.depthCurveButton, KVP.curve_selection, 0 },
                                     { &panel.timingCurveButton, KVP.curve_selection, 1 },
                                     { &panel.guardCurveButton, KVP.curve_selection, 2 } };
    ASSERT_EQ (panel.buttons.size(), 7);
    for (int k = 0; k < 7; ++k)
    {
        EXPECT_EQ (panel.buttons[k], buttonRows[k].button);
        EXPECT_EQ (buttonRows[k].button->getParamIndex(), buttonRows[k].index);
        EXPECT_EQ (buttonRows[k].button->getParentComponent(), &panel);
    }
    // An on-value shows state 1 only at that value.
    fromHost (KVP.curve_selection, 1.0);
    h.tick();
    EXPECT_EQ (panel.depthCurveButton.getValue(), 0);
    EXPECT_EQ (panel.timingCurveButton.getValue(), 1);
    EXPECT_EQ (panel.guardCurveButton.getValue(), 0);

    // The curves watch their master and their band points.
    EXPECT_EQ (panel.depthEditor.watchedIndices.size(), 37u);
    EXPECT_EQ (panel.timingEditor.watchedIndices.count (KVP.timing), 1u);
    EXPECT_EQ (panel.guardEditor.masterKnob, &panel.guardSlider);
    EXPECT_EQ (panel.timingEditor.freqField, &panel.handleFreqSlider);
    EXPECT_EQ (panel.timingEditor.valueField, &panel.handleValueSlider);
    EXPECT_TRUE (panel.isTimerRunning());
    EXPECT_TRUE (panel.getWantsKeyboardFocus());
}

TEST_F (MainPanel, HoverHelpTitlesTextsAndShortcutSlots)
{
    auto& panel = open().panel;
    struct Row
    {
        KV_HelpProvider* control;
        const char* title;
        const char* slot1;
        const char* slot2;
    };
    const Row rows[] = {
        { &panel.depthSlider, "Depth", "depth_down", "depth_up" },
        { &panel.bandsSlider, "Bands/Octave", "bands_down", "bands_up" },
        { &panel.timingSlider, "Timing", "timing_down", "timing_up" },
        { &panel.guardSlider, "Guard Band", "guard_down", "guard_up" },
        { &panel.retiltSlider, "ReTilt", "retilt_down", "retilt_up" },
        { &panel.outputSlider, "Output", "output_down", "output_up" },
        { &panel.linkSlider, "Link L/R", "", "" },
        { &panel.weightSlider, "Weight M/S", "", "" },
        { &panel.activeButton, "Active", "active", "" },
        { &panel.lrButton, "Channel Mode L/R", "", "" },
        { &panel.msButton, "Channel Mode M/S", "", "" },
        { &panel.retiltButton, "ReTilt Active", "", "" },
        { &panel.depthCurveButton, "Depth Curve", "", "" },
        { &panel.timingCurveButton, "Timing Curve", "", "" },
        { &panel.guardCurveButton, "Guard Curve", "", "" },
        { &panel.handleFreqSlider, "Handle Frequency", "", "" },
        { &panel.handleValueSlider, "Handle Value", "", "" },
    };
    for (auto& r : rows)
    {
        SCOPED_TRACE (r.title);
        EXPECT_EQ (r.control->helpTitle, r.title);
        EXPECT_EQ (r.control->shortcutSlot1, r.slot1);
        EXPECT_EQ (r.control->shortcutSlot2, r.slot2);
        EXPECT_TRUE (r.control->helpText.isNotEmpty());
        EXPECT_FALSE (r.control->helpText.contains ("  ")) << "no doubled blanks from the joined literals";
    }

    // Blank lines of the texts are two line breaks.
    EXPECT_TRUE (panel.timingSlider.helpText.endsWith (
        "general timing adjustments.\n\nHold SHIFT while dragging for multiplicative scaling mode, which preserves the "
        "relative proportions between curve points while scaling them up or down."));
    EXPECT_EQ (panel.handleValueSlider.helpText,
               "This field displays the current value of the selected handle and allows direct numeric input. The value "
               "automatically updates when dragging handles in the spectrum display and is bidirectionally linked with "
               "the master sliders.\n\nNote: Only visible when a single handle is selected.");
    EXPECT_EQ (panel.retiltSlider.helpText,
               "Controls how much compensation is applied to maintain both tonal balance and perceived loudness after "
               "processing. 50% is a solid always-on setting. Values toward 100% make the algorithm work more aggressively.");
}

//==============================================================================
// Writes

TEST_F (MainPanel, AKnobDragIsOneHostGestureAndOneUndoStep)
{
    auto& h = open();
    auto* knob = h.panel.bandsSlider.entries[0].slider;
    const double start = param (KVP.bands).getValue();
    const int undoBefore = undoCount();
    host.events.clear();

    dragUp (*knob, 60.0f, [&] { clock.advance (2000); });

    EXPECT_GT (param (KVP.bands).getValue(), start);
    const auto kinds = host.of (hostIndexOf (KVP.bands));
    ASSERT_GE (kinds.size(), 3u);
    EXPECT_EQ (kinds.front(), 'b');
    EXPECT_EQ (kinds.back(), 'e');
    EXPECT_EQ (std::count (kinds.begin(), kinds.end(), 'b'), 1) << kinds;
    EXPECT_EQ (std::count (kinds.begin(), kinds.end(), 'e'), 1) << kinds;
    EXPECT_FALSE (h.panel.sliderDragActive);

    EXPECT_EQ (undoCount(), undoBefore + 1);
    EXPECT_FALSE (manager().isTouched (KVP.bands));
    ASSERT_TRUE (manager().undo());
    EXPECT_DOUBLE_EQ (param (KVP.bands).getValue(), start);

    // A drag that ends where it started leaves no undo step.
    clock.advance (5000);
    const int undoNow = undoCount();
    h.panel.sliderDragStarted (knob);
    EXPECT_TRUE (h.panel.sliderDragActive);
    h.panel.sliderDragEnded (knob);
    EXPECT_EQ (undoCount(), undoNow);

    // A slider outside the list is ignored.
    auto stranger = std::make_unique<juce::Slider>();
    host.events.clear();
    h.panel.sliderDragStarted (stranger.get());
    h.panel.sliderValueChanged (stranger.get());
    h.panel.sliderDragEnded (stranger.get());
    EXPECT_TRUE (host.events.empty());
}

TEST_F (MainPanel, DraggingTheDepthKnobSelectsTheDepthCurveFirst)
{
    auto& h = open();
    auto& panel = h.panel;
    fromHost (KVP.curve_selection, 1.0);
    h.tick();
    ASSERT_EQ (panel.timingCurveButton.getValue(), 1);
    ASSERT_GE (panel.handleFreqSlider.getParamIndex(), 0);

    const double depthBefore = param (KVP.depth).getValue();
    const int undoBefore = undoCount();
    host.events.clear();

    auto* knob = panel.depthSlider.entries[0].slider;
    const auto centre = knob->getLocalBounds().getCentre().toFloat();
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    knob->mouseDown (mouseEvent (*knob, centre, left, centre, false));
    EXPECT_TRUE (panel.masterKnobDrag);
    EXPECT_EQ (param (KVP.curve_selection).getValueInt(), 0);
    // The handle fields lose their binding with the handle selection.
    EXPECT_EQ (panel.handleFreqSlider.getParamIndex(), -1);
    EXPECT_EQ (panel.handleValueSlider.getParamIndex(), -1);
    EXPECT_FALSE (panel.handleFreqSlider.isVisible());
    for (int k = 1; k <= 4; ++k)
        knob->mouseDrag (mouseEvent (*knob, centre.translated (0.0f, -20.0f * k), left, centre, true));
    knob->mouseUp (mouseEvent (*knob, centre.translated (0.0f, -80.0f), {}, centre, true));
    EXPECT_FALSE (panel.masterKnobDrag);
    EXPECT_GT (param (KVP.depth).getValue(), depthBefore);

    // The selection is an undoable user change; the master itself keeps no history.
    EXPECT_EQ (undoCount(), undoBefore + 1);
    EXPECT_EQ (manager().undoInfo.getUndoItem (0).paramIndex, KVP.curve_selection);

    // The drag itself is one gesture of the Depth parameter.
    const auto depthKinds = host.of (hostIndexOf (KVP.depth));
    EXPECT_EQ (depthKinds.front(), 'b');
    EXPECT_EQ (depthKinds.back(), 'e');
    EXPECT_EQ (std::count (depthKinds.begin(), depthKinds.end(), 'b'), 1) << depthKinds;

    // The poll shows the new curve.
    h.tick();
    EXPECT_EQ (panel.depthCurveButton.getValue(), 1);
    EXPECT_EQ (panel.timingCurveButton.getValue(), 0);
}

TEST_F (MainPanel, ButtonClicksWriteTheirParameters)
{
    auto& h = open();
    auto& panel = h.panel;
    const auto click = [&] (KV_Button& b)
    {
        clock.advance (5000); // every click its own undo step
        b.triggerClick();
        test_pump::pumpMessages();
    };
    ASSERT_EQ (param (KVP.ch_mode).getValueInt(), 0);

    // L/R while in L/R: the same value again, nothing moves, nothing to undo.
    int undoBefore = undoCount();
    click (panel.lrButton);
    h.tick();
    EXPECT_EQ (param (KVP.ch_mode).getValueInt(), 0);
    EXPECT_EQ (panel.lrButton.getValue(), 1);
    EXPECT_EQ (panel.msButton.getValue(), 0);
    EXPECT_EQ (undoCount(), undoBefore);

    click (panel.msButton);
    EXPECT_EQ (param (KVP.ch_mode).getValueInt(), 1);
    EXPECT_EQ (undoCount(), undoBefore + 1);

    for (auto [button, selection] : { std::pair { &panel.guardCurveButton, 2 }, { &panel.timingCurveButton, 1 },
                                      { &panel.depthCurveButton, 0 } })
    {
        click (*button);
        EXPECT_EQ (param (KVP.curve_selection).getValueInt(), selection);
    }

    // Active toggles through its state; its history is not kept.
    h.tick();
    ASSERT_EQ (panel.activeButton.getValue(), 1);
    undoBefore = undoCount();
    host.events.clear();
    click (panel.activeButton);
    EXPECT_EQ (param (KVP.active).getValueInt(), 0);
    EXPECT_EQ (host.of (hostIndexOf (KVP.active)), "bve") << "one short gesture of the processor's own";
    click (panel.activeButton);
    EXPECT_EQ (param (KVP.active).getValueInt(), 1);
    EXPECT_EQ (undoCount(), undoBefore);

    // ReTilt Active writes its state number as the normalised value.
    h.tick();
    const int retiltBefore = panel.retiltButton.getValue();
    click (panel.retiltButton);
    EXPECT_EQ (param (KVP.retilt_active).getNormalizedValue(), static_cast<float> (1 - retiltBefore));
    click (panel.retiltButton);
    EXPECT_EQ (param (KVP.retilt_active).getNormalizedValue(), static_cast<float> (retiltBefore));
}

//==============================================================================
// Following the parameters

TEST_F (MainPanel, AHostChangeReachesItsKnobInOnePollBeforeTheEditorHearsIt)
{
    auto& h = open();
    auto* hostBands = processor->getHostParameterForIndex (KVP.bands);
    ASSERT_NE (hostBands, nullptr);

    h.settle();
    hostBands->setValue (0.8f);
    const float n = param (KVP.bands).getNormalizedValue();
    auto* knob = h.panel.bandsSlider.entries[0].slider;
    EXPECT_NE (knob->getValue(), knob->snapValue (n, juce::Slider::notDragging));

    h.tick();
    EXPECT_DOUBLE_EQ (knob->getValue(), knob->snapValue (n, juce::Slider::notDragging));
    EXPECT_DOUBLE_EQ (h.panel.bandsSlider.entries[1].slider->getValue(), knob->getValue());
    EXPECT_DOUBLE_EQ (h.bandsKnobWhenHeard, knob->getValue()) << "the panel hears every change before the editor";
    EXPECT_EQ (h.heard, std::vector<int> { KVP.bands });

    // The band points and the masters go through their curves.
    fromHost (KVP.guard, 6.0);
    fromHost (KVP.bandTimingValue[3], 700.0);
    h.tick();
    EXPECT_NEAR (h.panel.guardSlider.entries[0].slider->getValue(), param (KVP.guard).getNormalizedValue(), 1e-6);
    auto* handle = h.panel.timingEditor.handle (3);
    ASSERT_NE (handle, nullptr);
    EXPECT_NEAR (handle->getParam().y, param (KVP.bandTimingValue[3]).getNormalizedValue(), 1e-6);
    h.settle();

    // Only changed parameters reach the controls: a quiet tick moves nothing.
    h.heard.clear();
    h.tick();
    EXPECT_TRUE (h.heard.empty());
}

// A slider's write still on its way (a notification sent asynchronously, as
// the curves send their knobs' and points' writes) when a state, a program,
// A/B, a paste or an undo replaces the value: the write is older than the
// change and nobody's edit. The value stays what replaced it, the host hears
// no gesture, and the next poll shows that value on the knob.
TEST_F (MainPanel, AWriteOnItsWayWhenAStateProgramABPasteOrUndoReplacesTheValueIsDropped)
{
    auto& h = open();
    h.settle();
    auto* knob = h.panel.bandsSlider.entries[0].slider;
    const int hostBands = hostIndexOf (KVP.bands);
    ASSERT_GE (hostBands, 0);
    ASSERT_GT (processor->getNumPrograms(), 1);

    juce::MemoryBlock state;
    juce::XmlElement copied ("copied");
    struct Case
    {
        const char* what;
        std::function<void()> before; // at the value to come back
        std::function<void()> replace;
    };
    const Case cases[] = {
        { "a state", [&] { processor->getStateInformation (state); },
          [&] { processor->setStateInformation (state.getData(), static_cast<int> (state.getSize())); } },
        { "a program", [] {}, [&] { processor->setCurrentProgram ((processor->getCurrentProgram() + 1) % processor->getNumPrograms()); } },
        { "A/B", [&] { manager().copyABFromUI(); }, [&] { manager().getParamManager().isBActive() ? manager().setAFromUI() : manager().setBFromUI(); } },
        { "a paste", [&] { manager().getStateForCopy (copied); }, [&] { manager().setStateFromPaste (copied, false); } },
        { "an undo", [] {}, [&] { ASSERT_TRUE (manager().undo()); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.before();
        // The user's edit (its own undo step), far from the value before,
        // then a later one of the knob's on its way.
        const bool low = param (KVP.bands).getNormalizedValue() < 0.5f;
        const auto edited = static_cast<float> (knob->snapValue (low ? 0.9 : 0.1, juce::Slider::notDragging));
        const auto onItsWay = knob->snapValue (low ? 0.7 : 0.3, juce::Slider::notDragging);
        clock.advance (5000);
        processor->setParameterNotifyingHost (KVP.bands, edited);
        h.settle();
        ASSERT_EQ (knob->getValue(), edited);
        clock.advance (5000);
        knob->setValue (onItsWay, juce::sendNotificationAsync);
        host.events.clear();

        c.replace();
        const float replaced = param (KVP.bands).getNormalizedValue();
        ASSERT_NE (replaced, edited) << "the change replaced nothing";
        ASSERT_NE (replaced, static_cast<float> (onItsWay));

        test_pump::pumpMessages(); // the knob's write arrives before the next poll
        EXPECT_EQ (param (KVP.bands).getNormalizedValue(), replaced);
        EXPECT_EQ (host.of (hostBands).find ('b'), std::string::npos) << "the host took it as the user's edit";
        h.settle();
        EXPECT_EQ (param (KVP.bands).getNormalizedValue(), replaced);
        EXPECT_DOUBLE_EQ (knob->getValue(), knob->snapValue (replaced, juce::Slider::notDragging));
    }
}

TEST_F (MainPanel, ActiveOffDimsEverythingWithinTwoHundredMilliseconds)
{
    auto& h = open();
    auto& panel = h.panel;
    std::vector<KV_Asset*> everything;
    for (auto* control : panel.sliderGroups)
        for (auto* a : assetsOf (*control))
            everything.push_back (a);
    for (auto* b : panel.buttons)
        everything.push_back (b->getAsset().get());
    ASSERT_EQ (everything.size(), 5u + 4u + 7u);
    KV_Asset* retiltKnob = assetsOf (panel.retiltSlider).front();

    const auto settle = [&]
    {
        for (auto* a : everything)
            runAssetFades (*a, 200.0f);
    };

    fromHost (KVP.retilt_active, 1.0);
    h.tick();
    settle();
    for (auto* a : everything)
        EXPECT_TRUE (layersSettled (*a, false));

    fromHost (KVP.active, 0.0);
    h.tick();
    settle();
    for (auto* a : everything)
        EXPECT_TRUE (layersSettled (*a, true));
    EXPECT_EQ (panel.activeButton.getValue(), 0);

    // Back on: all restored but the ReTilt knob while ReTilt is off.
    fromHost (KVP.retilt_active, 0.0);
    h.tick();
    fromHost (KVP.active, 1.0);
    h.tick();
    settle();
    for (auto* a : everything)
        EXPECT_TRUE (layersSettled (*a, a == retiltKnob));
    EXPECT_FALSE (panel.retiltButton.getAsset()->bypassed);

    fromHost (KVP.retilt_active, 1.0);
    h.tick();
    settle();
    EXPECT_TRUE (layersSettled (*retiltKnob, false));
}

TEST_F (MainPanel, ChannelModeSwapsBarCaptionButtonsAndCurveColours)
{
    auto& h = open();
    auto& panel = h.panel;
    auto& caption = *h.assets.ch_link_weight_text;

    struct Expect
    {
        int mode;
        bool linkVisible;
        int caption;
        SorvaneColor c0, c1;
    };
    for (auto e : { Expect { 1, false, 1, MID, SIDE }, Expect { 0, true, 0, LEFT, RIGHT } })
    {
        SCOPED_TRACE (e.mode);
        fromHost (KVP.ch_mode, e.mode);
        h.tick();
        EXPECT_EQ (panel.channelMode, e.mode);
        EXPECT_EQ (panel.linkSlider.isVisible(), e.linkVisible);
        EXPECT_EQ (panel.weightSlider.isVisible(), ! e.linkVisible);
        EXPECT_EQ (panel.lrButton.getValue(), e.mode == 0 ? 1 : 0);
        EXPECT_EQ (panel.msButton.getValue(), e.mode == 1 ? 1 : 0);
        // The caption switches at once, with no fade.
        EXPECT_FLOAT_EQ (caption.stacks[(size_t) e.caption]->alpha, 1.0f);
        EXPECT_FLOAT_EQ (caption.stacks[(size_t) (1 - e.caption)]->alpha, 0.0f);
        EXPECT_EQ (panel.curveColours[0], *COLORS.get (e.c0));
        EXPECT_EQ (panel.curveColours[1], *COLORS.get (e.c1));
    }
}

TEST_F (MainPanel, CurveSelectionRaisesItsEditorAndFadesLinesAndCaption)
{
    auto& h = open();
    auto& panel = h.panel;
    juce::Component* editors[3] = { &panel.depthEditor, &panel.timingEditor, &panel.guardEditor };
    KV_DragableComponentLine* lines[3] = { &panel.depthEditor.line, &panel.timingEditor.line, &panel.guardEditor.line };
    auto& caption = *h.assets.curve_text;

    for (int selected : { 2, 0, 1 })
    {
        SCOPED_TRACE (selected);
        fromHost (KVP.curve_selection, selected);
        h.tick();

        // The selected editor lies above the other two.
        for (int k = 0; k < 3; ++k)
        {
            if (k != selected)
            {
                EXPECT_GT (panel.getIndexOfChildComponent (editors[selected]), panel.getIndexOfChildComponent (editors[k]));
            }
        }

        for (auto* line : lines)
            runLineFade (*line, 200.0f);
        runAssetFades (caption, 300.0f);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_FLOAT_EQ (lines[k]->alpha, k == selected ? 1.0f : 0.3f);
            EXPECT_NEAR (caption.stacks[(size_t) k]->alpha, k == selected ? 1.0f : 0.0f, 1e-4);
        }
    }
}

//==============================================================================
// Keys

// The keyboard layer is wired into the panel: a key press steps its knob as a
// user change, the panel tick shows the focus frame, and a hold key still
// down when the editor closes gives its parameter back.
TEST_F (MainPanel, KeysStepTheirParameterAndTheTickShowsTheFocusFrame)
{
    auto& h = open();
    auto& panel = h.panel;
    panel.stopTimer();
    ASSERT_EQ (panel.keyHandler.stepKeys.size(), 12u);
    ASSERT_EQ (panel.keyHandler.processor, processor.get());

    // The shortcut editor switches the keys on; the mouse is not needed here.
    panel.keyHandler.enabled = true;
    panel.keyHandler.mouseFocus = panel.mouseFocus = false;
    fromHost (KVP.bands, 12.0);
    h.settle();
    host.events.clear();
    const int undoBefore = undoCount();

    EXPECT_TRUE (panel.keyPressed (juce::KeyPress ('g')));
    EXPECT_DOUBLE_EQ (param (KVP.bands).getValue(), 18.0);
    EXPECT_EQ (host.of (hostIndexOf (KVP.bands)), "bve");
    EXPECT_EQ (undoCount(), undoBefore + 1);
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress ('g', juce::ModifierKeys::ctrlModifier, 0))) << "Ctrl goes on to the editor";
    EXPECT_FALSE (panel.keyStateChanged (false));

    // The focus frame follows the keyboard focus in the panel tick.
    h.addToDesktop (0);
    h.setVisible (true);
    panel.visualizeFocus = true;
    panel.grabKeyboardFocus();
    ASSERT_TRUE (test_pump::pumpUntil ([&] { return panel.hasKeyboardFocus (false); }));
    panel.timerCallback();
    EXPECT_TRUE (panel.focusShown);
    panel.keyHandler.enabled = false;
    panel.timerCallback();
    EXPECT_FALSE (panel.focusShown);

    // A momentary Delta on H, held while the editor goes.
    panel.keyHandler.enabled = true;
    panel.keyHandler.addHoldKey ('H', KVP.delta, 1.0f, "delta_hold");
    fromHost (KVP.delta, 0.0);
    EXPECT_TRUE (panel.keyPressed (juce::KeyPress ('h')));
    EXPECT_EQ (param (KVP.delta).getValueInt(), 1);
    harness.reset();
    EXPECT_EQ (param (KVP.delta).getValueInt(), 0);
}

//==============================================================================
// Opening and closing

TEST_F (MainPanel, OpeningReportsNothingToTheHost)
{
    // The first poll brings every curve's points in from their starting
    // places and shows each master knob as its parameter holds it, also a
    // master that is not the mean of its points: opening an editor is no
    // edit, so nothing reaches the host and every value stays.
    struct Case
    {
        const char* what;
        std::function<void()> beforeOpening;
    };
    const Case cases[] = {
        { "first opening", [] {} },
        { "opening again", [] {} },
        { "the host moved Depth while closed", [&] { manager().setParameterFromHost (KVP.depth, 0.8f); } },
        { "the host moved a Guard point while closed", [&] { fromHost (KVP.bandGuardValue[0], 9.0); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        harness.reset();
        c.beforeOpening();
        std::vector<float> before;
        for (int i = 0; i < KVP.numParameters; ++i)
            before.push_back (manager().getParameter (i) != nullptr ? param (i).getNormalizedValue() : 0.0f);
        const int undoBefore = undoCount();
        host.events.clear();

        auto& h = open();
        h.settle();

        for (int i = 0; i < KVP.numParameters; ++i)
        {
            if (manager().getParameter (i) == nullptr || hostIndexOf (i) < 0)
                continue;
            EXPECT_EQ (host.of (hostIndexOf (i)), "") << "parameter " << i;
            EXPECT_EQ (param (i).getNormalizedValue(), before[(size_t) i]) << "parameter " << i;
        }
        EXPECT_EQ (undoCount(), undoBefore);
        for (auto [knob, master] : { std::pair { &h.panel.depthSlider, KVP.depth }, { &h.panel.timingSlider, KVP.timing },
                                     { &h.panel.guardSlider, KVP.guard } })
            EXPECT_NEAR (knob->entries[0].slider->getValue(), param (master).getNormalizedValue(), 1e-6);
    }
}

TEST_F (MainPanel, ADepthStepTheCurveHasNotHeardYetMovesThePointsWhenTheEditorCloses)
{
    auto& h = open();
    h.settle();
    // Two active points at 0.1 and 0.3: the knob at their mean, 0.2.
    for (int i = 0; i < KVP.numDepthPoints; ++i)
        manager().setParameterFromHost (KVP.bandDepthActive[(size_t) i], i < 2 ? 1.0f : 0.0f);
    manager().setParameterFromHost (KVP.bandDepthValue[0], 0.1f);
    manager().setParameterFromHost (KVP.bandDepthValue[1], 0.3f);
    h.settle();
    h.panel.depthEditor.timerCallback();
    ASSERT_NEAR (param (KVP.depth).getNormalizedValue(), 0.2f, 1e-6);

    // A step as a key makes it, and the editor closes before its next tick.
    processor->setParameterNotifyingHost (KVP.depth, 0.4f);
    host.events.clear();
    harness.reset();

    EXPECT_NEAR (param (KVP.bandDepthValue[0]).getNormalizedValue(), 0.3f, 1e-5);
    EXPECT_NEAR (param (KVP.bandDepthValue[1]).getNormalizedValue(), 0.5f, 1e-5);
    EXPECT_EQ (host.of (hostIndexOf (KVP.bandDepthValue[0])), "bve");
    EXPECT_EQ (host.of (hostIndexOf (KVP.bandDepthValue[1])), "bve");
    EXPECT_EQ (host.of (hostIndexOf (KVP.depth)), "");

    // The next editor finds the knob at the mean of the moved points: the
    // step stays, and opening writes nothing.
    host.events.clear();
    open().settle();
    EXPECT_NEAR (param (KVP.depth).getNormalizedValue(), 0.4f, 1e-6);
    EXPECT_NEAR (param (KVP.bandDepthValue[0]).getNormalizedValue(), 0.3f, 1e-5);
    EXPECT_TRUE (host.events.empty()) << host.events.size() << " reports, the first for host index "
                                      << host.events.front().hostIndex;
}

//==============================================================================
// Menu, bridge, teardown

TEST_F (MainPanel, RightClickOpensTheShortcutsMenuThroughTheEditorLeftClickTakesTheFocus)
{
    auto& h = open();
    auto& panel = h.panel;
    h.addToDesktop (0);
    h.setVisible (true);

    const juce::Point<float> where (200.0f, 200.0f);
    panel.mouseDown (mouseEvent (panel, where, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), where, false));
    EXPECT_TRUE (h.menus.empty()) << "the menu opens on a later turn of the message loop";
    EXPECT_FALSE (panel.hasKeyboardFocus (false));
    test_pump::pumpMessages();

    ASSERT_EQ (h.menus.size(), 1u);
    EXPECT_EQ (h.menuEvents[0], &h);
    juce::PopupMenu::MenuItemIterator it (h.menus[0]);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().itemID, KV_MainPanelMenu::shortcutsItemId);
    EXPECT_EQ (it.getItem().text, "Shortcuts...");
    EXPECT_TRUE (it.getItem().isEnabled);
    EXPECT_FALSE (it.getItem().isTicked);
    ASSERT_TRUE (it.next());
    EXPECT_TRUE (it.getItem().isSeparator);
    EXPECT_FALSE (it.next()) << "the editor appends its framework's items after these";

    panel.mouseDown (mouseEvent (panel, where, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), where, false));
    EXPECT_TRUE (test_pump::pumpUntil ([&] { return panel.hasKeyboardFocus (false); }));
    EXPECT_EQ (h.menus.size(), 1u);

    // Closing the editor right after a right click shows nothing.
    const int shown = menusShown;
    panel.mouseDown (mouseEvent (panel, where, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), where, false));
    harness.reset();
    test_pump::pumpMessages();
    EXPECT_EQ (menusShown, shown);

    // A panel outside any editor asks nobody.
    KV_Sorvane_Assets looseAssets;
    KV_Sorvane_Main_Component loose (looseAssets);
    loose.mouseDown (mouseEvent (loose, where, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), where, false));
    test_pump::pumpMessages();
    EXPECT_EQ (menusShown, shown);
}

TEST_F (MainPanel, TheAnalyserBridgeIsAttachedFromSetEditorRefsToCleanup)
{
    auto* bridge = processor->host.guiBridge.get();
    ASSERT_NE (bridge, nullptr);
    KV_Sorvane_Assets assets;
    KV_UI_State state (&manager());

    {
        KV_Sorvane_Main_Component panel (assets);
        EXPECT_FALSE (bridge->isAttached());
        panel.setEditorRefs (&manager(), processor.get(), &state);
        EXPECT_TRUE (bridge->isAttached());
        EXPECT_TRUE (state.hasListener (&panel));
        panel.init();
        panel.cleanup();
        EXPECT_FALSE (bridge->isAttached());
        EXPECT_EQ (panel.processor, nullptr);
        EXPECT_EQ (panel.paramManager, nullptr);
        EXPECT_FALSE (panel.isTimerRunning());
        // Changes reported after cleanup find nothing to do.
        fromHost (KVP.bands, 24.0);
        state.checkForUpdates();
    }
    EXPECT_EQ (state.getNumListeners(), 0) << "the panel leaves the poller when it goes";

    // Destroyed without cleanup, the panel still detaches.
    {
        KV_Sorvane_Main_Component panel (assets);
        panel.setEditorRefs (&manager(), processor.get(), nullptr);
        EXPECT_TRUE (bridge->isAttached());
    }
    EXPECT_FALSE (bridge->isAttached());

    // Missing references are accepted.
    KV_Sorvane_Main_Component bare (assets);
    bare.setEditorRefs (nullptr, nullptr, nullptr);
    bare.init();
    bare.cleanup();
}

// The editor walks its slider registry on every scale change, slider-mode
// change and host control lookup; the panel's sliders must leave it before the
// panel is destroyed, whether the editor appended them itself or through the
// panel, and whether or not cleanup ran first.
TEST_F (MainPanel, TheSliderRegistryIsClearedBeforeThePanelGoes)
{
    struct BareEditor : QuendalEditor
    {
        using QuendalEditor::QuendalEditor;
    };
    BareEditor editor (processor.get());
    editor.timerThread.stopThread (5000);
    test_pump::pumpMessages();
    KV_Sorvane_Assets assets;
    assets.init();
    KV_UI_State state (&manager());

    juce::Slider own;
    BetterSlider editorsOwn ("own");
    for (int variant = 0; variant < 3; ++variant)
    {
        SCOPED_TRACE (variant);
        editor.sliders.clear();
        editor.sliders.add (&editorsOwn); // an entry of the editor's own stays
        auto panel = std::make_unique<KV_Sorvane_Main_Component> (assets);
        panel->setEditorRefs (&manager(), processor.get(), &state);
        panel->init();
        editor.addAndMakeVisible (*panel);
        if (variant == 0)
            panel->addSlidersToRegistry (editor);
        else
            editor.sliders.addArray (panel->parameterSliders);
        ASSERT_EQ (editor.sliders.size(), 104);

        if (variant != 2)
            panel->cleanup();
        panel.reset();
        EXPECT_EQ (editor.sliders.size(), 1);

        // Everything that walks the registry still works.
        editor.setScale (1.5f);
        editor.updateSliderMode (0, 100, 0);
        EXPECT_EQ (editor.getControlParameterIndex (own), -1);
    }
    editor.sliders.clear();
}

//==============================================================================
// A picture to look at: the panel over its background at scales 1 and 2, and
// pixel probes that every control draws inside its rectangle.
TEST_F (MainPanel, RendersThePanelAtScalesOneAndTwo)
{
    auto& h = open();
    auto& panel = h.panel;
    fromHost (KVP.ch_mode, 0.0);
    fromHost (KVP.active, 1.0);
    fromHost (KVP.curve_selection, 2.0);
    h.tick();
    for (auto* a : h.assets.assetList)
        if (*a != nullptr)
            runAssetFades (**a, 500.0f);
    for (auto* line : { &panel.depthEditor.line, &panel.timingEditor.line, &panel.guardEditor.line })
        runLineFade (*line, 200.0f);

    auto background = juce::Drawable::createFromImageData (BinaryData::layer_1_bg_svg, BinaryData::layer_1_bg_svgSize);
    ASSERT_NE (background, nullptr);

    // Analyser curves to look at: a notch on the left, a broad dip on the
    // right, published twice (the bridge hands over the one before the newest).
    panel.stopTimer();
    KV_Algorithm_GUI_Bridge::ColumnSet curves (3, arma::Col<double> (500));
    for (arma::uword i = 0; i < 500; ++i)
    {
        const double f = 10.0 * std::pow (22050.0 / 10.0, static_cast<double> (i) / 499.0);
        const double octave = std::log2 (f / 1000.0);
        curves[0][i] = f;
        curves[1][i] = -15.0 * std::exp (-std::pow ((octave - 1.5) * 3.0, 2.0)) - 1.0;
        curves[2][i] = -6.0 * std::exp (-std::pow ((octave + 2.0) * 1.2, 2.0)) - 0.5;
    }
    auto& bridge = *processor->host.guiBridge;
    bridge.prepare (3, 500);
    bridge.pushData (curves);
    bridge.pushData (curves);

    for (float s : { 1.0f, 2.0f })
    {
        h.setScale (s);
        panel.timerCallback();
        const int w = panel.getWidth(), ht = panel.getHeight();

        // Probes on a flat background: every button and knob has ink in its rectangle.
        const juce::Colour flat (0xff102030);
        const auto plain = lnf_test::render (w, ht, [&] (juce::Graphics& g) { panel.paintEntireComponent (g, false); }, flat);
        for (juce::Component* c : { static_cast<juce::Component*> (&panel.activeButton), static_cast<juce::Component*> (&panel.lrButton),
                                    static_cast<juce::Component*> (&panel.msButton), static_cast<juce::Component*> (&panel.retiltButton),
                                    static_cast<juce::Component*> (&panel.guardCurveButton),
                                    static_cast<juce::Component*> (panel.depthSlider.entries[0].slider),
                                    static_cast<juce::Component*> (panel.bandsSlider.entries[0].slider),
                                    static_cast<juce::Component*> (panel.timingSlider.entries[0].slider) })
        {
            SCOPED_TRACE (c->getName().toStdString());
            const auto ink = lnf_test::inkBounds (plain.getClippedImage (c->getBounds()), flat, 12);
            EXPECT_FALSE (ink.isEmpty());
        }

        // The focus indicator: a 2-pixel frame in the theme's Active colour at 0.6.
        panel.focusShown = panel.visualizeFocus = true;
        const auto framed = lnf_test::render (w, ht, [&] (juce::Graphics& g) { panel.paintEntireComponent (g, false); }, flat);
        panel.focusShown = panel.visualizeFocus = false;
        // The panel paints its own background: the frame lies over that.
        const auto frameOver = [&] (int x, int y) { return plain.getPixelAt (x, y).overlaidWith (COLORS.get (ACTIVE)->withAlpha (0.6f)); };
        for (auto [x, y] : { std::pair { 0, ht / 2 }, { 1, ht / 2 }, { w - 1, ht / 2 }, { w / 3, 0 }, { w / 3, ht - 2 } })
            EXPECT_TRUE (lnf_test::pixelNear (framed, x, y, frameOver (x, y), 3));
        EXPECT_TRUE (lnf_test::pixelNear (framed, 2, ht / 2, plain.getPixelAt (2, ht / 2), 0));

        // The panel draws its background itself, the same artwork stretched over it.
        const auto reference = lnf_test::render (w, ht, [&] (juce::Graphics& g)
        { background->drawWithin (g, juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) ht), juce::RectanglePlacement::stretchToFit, 1.0f); });
        const auto picture = lnf_test::render (w, ht, [&] (juce::Graphics& g) { panel.paintEntireComponent (g, false); }, juce::Colour (0xff1f1f1f));
        for (auto [x, y] : { std::pair { 10, 10 }, { w / 2, ht - 5 }, { juce::roundToInt (150 * s), juce::roundToInt (300 * s) } })
            EXPECT_TRUE (lnf_test::pixelNear (picture, x, y, reference.getPixelAt (x, y), 6));
        const auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                              .getSiblingFile ("panel_main_scale" + juce::String (juce::roundToInt (s)) + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat png;
        EXPECT_TRUE (png.writeImageToStream (picture, out));
    }
}
