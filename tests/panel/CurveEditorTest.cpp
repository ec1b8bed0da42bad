#include "panel/KV_CurveCoupling.h"
#include "panel/KV_CurveEditors.h"
#include "panel/KV_Sorvane_Assets.h"
#include "panel/KV_UI_State.h"

#include "../lookandfeel/LookAndFeelTestSupport.h"
#include "../processor/ProductTestHome.h"
#include "support/MessagePump.h"

#include "gui/KV_AssetManager.h"
#include "params/DadoParamManager.h"
#include "params/ParamFlags.h"
#include "params/UndoHistory.h"
#include "processor/KVP.h"
#include "processor/PluginProcessor.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace
{
using Cause = KV_CouplingMath::Cause;
using P = juce::Point<float>;

constexpr unsigned fromUI = KV_UI_State::FROM_UI;
constexpr unsigned fromHost = KV_UI_State::FROM_HOST;

std::vector<float> targets (const std::vector<float>& bases, float m, bool proportional, int maxPasses)
{
    std::vector<float> out (bases.size(), -99.0f);
    KV_CouplingMath::handlesFromMaster (bases, m, proportional, maxPasses, out);
    return out;
}

::testing::AssertionResult near (const std::vector<float>& actual, const std::vector<float>& expected, float tol = 1.0e-4f)
{
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " values, expected " << expected.size();
    for (size_t k = 0; k < actual.size(); ++k)
        if (std::abs (actual[k] - expected[k]) > tol)
        {
            auto failure = ::testing::AssertionFailure();
            failure << "value " << k << " is " << actual[k] << ", expected " << expected[k] << " (all:";
            for (float v : actual)
                failure << " " << v;
            return failure << ")";
        }
    return ::testing::AssertionSuccess();
}
} // namespace

//==============================================================================
// The coupling arithmetic

TEST (CouplingMath, WorkedNumbersInOffsetAndScalingMode)
{
    struct Case
    {
        const char* what;
        std::vector<float> bases;
        float m;
        bool shift;
        std::vector<float> expected;
        int passes = 8;
    };
    const std::vector<float> base { 0.2f, 0.4f, 0.6f }; // mean 0.4
    const Case cases[] = {
        { "offset to 0.5", base, 0.5f, false, { 0.3f, 0.5f, 0.7f } },
        { "scaled to 0.5 by 1.25", base, 0.5f, true, { 0.25f, 0.5f, 0.75f } },
        { "offset to 0.9: the top clamps and spreads 0.05 to each other", base, 0.9f, false, { 0.75f, 0.95f, 1.0f } },
        { "scaled to 0.9: factor limited to 1/0.6, two clamp passes", base, 0.9f, true, { 0.7f, 1.0f, 1.0f } },
        { "offset to 0: two passes", base, 0.0f, false, { 0.0f, 0.0f, 0.0f } },
        { "scaled to 0.02: factor raised to 0.1, re-centred", base, 0.02f, true, { 0.0f, 0.02f, 0.04f } },
        { "scaled from an all-zero base", { 0.0f, 0.0f, 0.0f }, 0.3f, true, { 0.3f, 0.3f, 0.3f } },
        { "scaled from a mean of exactly 0.001", { 0.001f, 0.001f, 0.001f }, 0.3f, true, { 0.3f, 0.3f, 0.3f } },
        { "offset back to the base mean restores the base", base, 0.4f, false, base },
        { "twelve points at 1.0 scaled to 0.5", std::vector<float> (12, 1.0f), 0.5f, true, std::vector<float> (12, 0.5f), 12 },
        { "one point goes where the knob is", { 0.3f }, 0.8f, false, { 0.8f } },
        { "two points full: the third takes the rest", { 1.0f, 1.0f, 0.0f }, 0.9f, false, { 1.0f, 1.0f, 0.7f } },
    };
    for (const auto& c : cases)
        EXPECT_TRUE (near (targets (c.bases, c.m, c.shift, c.passes), c.expected)) << c.what;

    // A single pass leaves the second overshoot of the limited factor in place.
    EXPECT_TRUE (near (targets (base, 0.9f, true, 1), { 0.6833f, 1.0167f, 1.0f })) << "the pass limit holds";
}

TEST (CouplingMath, ResultStaysInRangeWithTheMeanOnTheKnob)
{
    // Every knob value over a spread of shapes: in range, and the mean is m
    // (every m in 0..1 can be met by values in 0..1).
    const std::vector<std::vector<float>> shapes {
        { 0.2f, 0.4f, 0.6f }, { 0.0f, 1.0f }, { 0.9f, 0.95f, 1.0f, 0.1f }, { 0.5f }, std::vector<float> (12, 0.05f),
        { 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.25f },
    };
    for (const auto& shape : shapes)
        for (bool proportional : { false, true })
            for (int step = 0; step <= 20; ++step)
            {
                const float m = step / 20.0f;
                const auto v = targets (shape, m, proportional, (int) shape.size());
                const float mean = std::accumulate (v.begin(), v.end(), 0.0f) / (float) v.size();
                for (float x : v)
                    EXPECT_TRUE (x >= 0.0f && x <= 1.0f) << x << " for m " << m;
                EXPECT_NEAR (mean, m, 1.0e-4f) << "m " << m << (proportional ? " scaled" : " offset");
            }
}

TEST (CouplingMath, CausesAreClassified)
{
    struct Case
    {
        unsigned bits;
        Cause cause;
    };
    const Case cases[] = {
        { KV_UI_State::FROM_UI, Cause::userInterface },
        { KV_UI_State::FROM_UI | KV_UI_State::FROM_HOST | KV_UI_State::LOAD_STATE, Cause::userInterface },
        { KV_UI_State::FROM_HOST, Cause::host },
        { KV_UI_State::FROM_HOST | KV_UI_State::UNDO_FROM_UI, Cause::host },
        { KV_UI_State::FROM_HOST | KV_UI_State::LOAD_STATE, Cause::other },
        { KV_UI_State::LOAD_STATE, Cause::other },
        { KV_UI_State::SELECT_PRESET, Cause::other },
        { KV_UI_State::SET_AB_FROM_UI, Cause::other },
        { KV_UI_State::UNDO_FROM_UI, Cause::other },
        { KV_UI_State::PASTE_STATE, Cause::other },
        { 0, Cause::other },
    };
    for (const auto& c : cases)
        EXPECT_EQ (KV_CouplingMath::classify (c.bits), c.cause) << KV_UI_State::describeFlags (c.bits);
}

//==============================================================================
// The coupling state machine on its own

namespace
{
struct FakeCouplingHost : KV_CurveCoupling::Host
{
    void couplingStartTimer (int ms) override
    {
        starts.push_back (ms);
        running = true;
    }
    void couplingStopTimer() override { running = false; }
    std::optional<float> couplingHandleY (int slot) const override { return ys[(size_t) slot]; }

    std::vector<std::optional<float>> ys = std::vector<std::optional<float>> (8);
    std::vector<int> starts;
    bool running = false;
};

class CouplingMachine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.ys[0] = 0.2f;
        host.ys[2] = 0.4f;
        host.ys[5] = 0.6f;
        c.isShiftHeld = [this] { return shift; };
    }
    FakeCouplingHost host;
    KV_CurveCoupling c { host, 8 };
    bool shift = false;
};
} // namespace

TEST_F (CouplingMachine, TransitionsAcceptAndRefuseAsTheDrivingSideDemands)
{
    enum Event
    {
        uiMaster,
        hostMaster,
        handleEdit,
        hostBandValue,
        hostBandActive
    };
    struct Case
    {
        int from;
        Event event;
        int to;
        bool accepted; // moves handles, writes, or recomputes the knob
    };
    const Case cases[] = {
        { 0, uiMaster, 1, true },      { 1, uiMaster, 1, true },      { 2, uiMaster, 2, false },
        { 3, uiMaster, 3, false },     { 4, uiMaster, 4, false },     { 0, hostMaster, 4, true },
        { 4, hostMaster, 4, true },    { 1, hostMaster, 1, false },   { 2, hostMaster, 2, false },
        { 3, hostMaster, 3, false },   { 0, handleEdit, 2, true },    { 2, handleEdit, 2, true },
        { 1, handleEdit, 1, false },   { 3, handleEdit, 3, false },   { 4, handleEdit, 4, false },
        { 0, hostBandValue, 3, true }, { 3, hostBandValue, 3, true }, { 1, hostBandValue, 1, false },
        { 2, hostBandValue, 2, false }, { 4, hostBandValue, 4, false }, { 0, hostBandActive, 3, true },
        { 2, hostBandActive, 2, false },
    };
    for (const auto& t : cases)
    {
        SCOPED_TRACE (testing::Message() << "from " << t.from << " event " << t.event);
        c.state = t.from;
        host.starts.clear();
        bool accepted = false;
        switch (t.event)
        {
            case uiMaster: accepted = c.masterChanged (Cause::userInterface, 0.5f).move; break;
            case hostMaster: accepted = c.masterChanged (Cause::host, 0.5f).move; break;
            case handleEdit: accepted = c.beginHandleEdit(); break;
            case hostBandValue: accepted = c.bandValueChanged (Cause::host, 2, 0.3f); break;
            case hostBandActive: accepted = c.bandActiveChanged (Cause::host, 2, false, 0.3f); break;
        }
        EXPECT_EQ (c.state, t.to);
        EXPECT_EQ (accepted, t.accepted);
        EXPECT_EQ (host.starts, accepted ? std::vector<int> { KV_CurveCoupling::holdMs } : std::vector<int> {})
            << "every accepted event restarts the 100 ms hold, a refused one leaves the timer alone";
    }

    // The tick ends any state; an "other" change does at once.
    for (int s = 0; s <= 4; ++s)
    {
        c.state = s;
        host.running = true;
        c.timerCallback();
        EXPECT_EQ (c.state, 0);
        EXPECT_FALSE (host.running);
        c.state = s;
        host.running = true;
        c.otherChange();
        EXPECT_EQ (c.state, 0);
        EXPECT_FALSE (host.running);
    }
}

TEST_F (CouplingMachine, BaseValuesFollowEverythingButTheKnob)
{
    // A handle edit captures every active handle's y.
    EXPECT_TRUE (c.beginHandleEdit());
    EXPECT_EQ (c.baseValues, (std::vector<float> { 0.2f, 0.5f, 0.4f, 0.5f, 0.5f, 0.6f, 0.5f, 0.5f }));

    // Value changes take the slot's base, except while the knob drives.
    struct Case
    {
        int state;
        Cause cause;
        bool takesBase;
        bool recompute;
    };
    const Case cases[] = {
        { 0, Cause::userInterface, true, false }, { 2, Cause::userInterface, true, false },
        { 3, Cause::host, true, true },          { 0, Cause::other, true, true },
        { 1, Cause::userInterface, false, false }, { 4, Cause::userInterface, false, false },
        { 1, Cause::other, false, true },
    };
    for (const auto& t : cases)
    {
        c.state = t.state;
        c.baseValues[3] = 0.5f;
        EXPECT_EQ (c.bandValueChanged (t.cause, 3, 0.9f), t.recompute) << "state " << t.state;
        EXPECT_EQ (c.baseValues[3], t.takesBase ? 0.9f : 0.5f) << "state " << t.state;
    }

    // An "other" change (preset, A/B, undo) takes the whole loaded shape.
    c.state = 0;
    host.ys[0] = 0.33f;
    c.bandValueChanged (Cause::other, 2, 0.4f);
    EXPECT_EQ (c.baseValues[0], 0.33f);
    host.ys[0] = 0.44f;
    c.bandActiveChanged (Cause::other, 6, false, 0.0f);
    EXPECT_EQ (c.baseValues[0], 0.44f);
    host.ys[0] = 0.2f;

    // A point that becomes active starts its base at its y; an added point too.
    c.state = 0;
    c.bandActiveChanged (Cause::other, 6, true, 0.7f);
    EXPECT_EQ (c.baseValues[6], 0.7f);
    c.pointAdded (7, 0.1f);
    EXPECT_EQ (c.baseValues[7], 0.1f);
    c.state = 4;
    c.bandActiveChanged (Cause::userInterface, 6, true, 0.2f);
    EXPECT_EQ (c.baseValues[6], 0.7f) << "not while the host drives the knob";
}

TEST_F (CouplingMachine, ShiftDragScalesFromOneCapturedBaseUntilShiftIsReleased)
{
    shift = true;
    auto move = c.masterChanged (Cause::userInterface, 0.5f);
    EXPECT_TRUE (move.move);
    EXPECT_TRUE (move.proportional);
    EXPECT_EQ (host.starts, (std::vector<int> { 100, 50 })) << "the hold, then the Shift poll at 20 per second";
    EXPECT_TRUE (c.shiftBaseCaptured);
    EXPECT_TRUE (c.shiftPolling);
    EXPECT_EQ (c.baseValues[5], 0.6f);

    // The handles have moved; a later change of the same drag scales from the
    // same base and restarts the hold only.
    host.ys[0] = 0.25f;
    host.ys[2] = 0.5f;
    host.ys[5] = 0.75f;
    host.starts.clear();
    move = c.masterChanged (Cause::userInterface, 0.55f);
    EXPECT_TRUE (move.proportional);
    EXPECT_EQ (host.starts, std::vector<int> { 100 });
    EXPECT_EQ (c.baseValues[5], 0.6f);

    // While Shift is held the knob keeps driving: ticks pass, edits are refused.
    c.timerCallback();
    c.timerCallback();
    EXPECT_EQ (c.state, 1);
    EXPECT_TRUE (host.running);
    EXPECT_FALSE (c.beginHandleEdit());

    // Released: the scaled shape becomes the base, everything ends.
    shift = false;
    c.timerCallback();
    EXPECT_EQ (c.state, 0);
    EXPECT_FALSE (host.running);
    EXPECT_FALSE (c.shiftPolling);
    EXPECT_FALSE (c.shiftBaseCaptured);
    EXPECT_EQ (c.baseValues[0], 0.25f);
    EXPECT_EQ (c.baseValues[5], 0.75f);

    // Without Shift a knob move never captures: the base keeps the shape.
    host.ys[5] = 0.1f;
    move = c.masterChanged (Cause::userInterface, 0.9f);
    EXPECT_FALSE (move.proportional);
    EXPECT_EQ (c.baseValues[5], 0.75f);
}

TEST_F (CouplingMachine, AnOtherChangeEndsAShiftDragSoTheNextOneCapturesAfresh)
{
    shift = true;
    c.masterChanged (Cause::userInterface, 0.5f);
    // Redo with Shift still held: the state goes and the timer stops.
    c.otherChange();
    EXPECT_FALSE (host.running);
    EXPECT_FALSE (c.shiftPolling);
    EXPECT_FALSE (c.shiftBaseCaptured);

    // The redo put the handles elsewhere; the next Shift drag starts from there
    // and polls Shift again.
    host.ys[0] = 0.1f;
    host.starts.clear();
    c.masterChanged (Cause::userInterface, 0.3f);
    EXPECT_EQ (c.baseValues[0], 0.1f);
    EXPECT_EQ (host.starts, (std::vector<int> { 100, 50 }));
}

TEST_F (CouplingMachine, TheKnobsOwnEchoIsNoTurn)
{
    c.knobSetFromHandles (0.4333f);
    EXPECT_FALSE (c.masterChanged (Cause::userInterface, 0.4333f + 2.0e-6f).move);
    EXPECT_EQ (c.state, 0);
    EXPECT_TRUE (host.starts.empty());

    // Used once: the same value again is the user's.
    EXPECT_TRUE (c.masterChanged (Cause::userInterface, 0.4333f).move);

    // A different value is a turn, and the mark is gone with it.
    c.state = 0;
    c.knobSetFromHandles (0.2f);
    EXPECT_TRUE (c.masterChanged (Cause::userInterface, 0.3f).move);
    EXPECT_FALSE (c.pendingKnobEcho.has_value());
}

//==============================================================================
// The editors on a real processor, hosted by a stand-in for the main panel

namespace
{
uint32_t fakeNow = 1000000;
uint32_t fakeClock() { return fakeNow; }

// What a host hears, by processor index.
struct HostLog : juce::AudioProcessorListener
{
    explicit HostLog (SorvaneProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostLog() override { processor.removeListener (this); }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float) override { events.push_back ({ "value", i }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { events.push_back ({ "begin", i }); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { events.push_back ({ "end", i }); }
    SorvaneProcessor& processor;
    std::vector<std::pair<std::string, int>> events;
};

// The main panel's part: the three editors over the background, their master
// knobs and the two shared handle fields; every proxy and control a parameter
// slider whose changes go to the processor; the change poller feeding the
// editors. The coupling timers and the Shift key are the test's.
class PanelStandIn : public juce::Component,
                     public juce::Slider::Listener,
                     public KV_UI_State::Listener
{
public:
    explicit PanelStandIn (SorvaneProcessor& p)
        : processor (p), manager (p.m_dado_param_manager), poller (&manager)
    {
        setSize (919, 363);
        for (auto* knob : { &depthKnob, &timingKnob, &guardKnob })
            knob->addSlider (KV_Slider::rotaryKnob);
        depthKnob.setParamManager (&manager, KVP.depth);
        timingKnob.setParamManager (&manager, KVP.timing);
        guardKnob.setParamManager (&manager, KVP.guard);
        freqField.addSlider (KV_Slider::valueBox);
        freqField.groupName = "slider_handle_freq";
        freqField.setParamManager (&manager, KVP.bandDepthFreq[0]);
        valueField.addSlider (KV_Slider::valueBox);
        valueField.groupName = "slider_handle_value";
        valueField.setParamManager (&manager, KVP.bandDepthValue[0]);

        setUp (depth, depthKnob);
        setUp (timing, timingKnob);
        setUp (guard, guardKnob);
        for (auto* knob : { &depthKnob, &timingKnob, &guardKnob, &freqField, &valueField })
            for (auto& e : knob->entries)
                parameterSliders.add (e.slider);
        for (auto* s : parameterSliders)
        {
            s->addListener (this);
            addAndMakeVisible (s);
        }
        // Timing, Depth, Guard, as the panel stacks them.
        addAndMakeVisible (timing);
        addAndMakeVisible (depth);
        addAndMakeVisible (guard);

        for (int i = 0; i < KVP.numParameters; ++i)
            poller.watch (i);
        poller.addListener (this);
        manager.getParamManager().forceChanged (ChangedBit::Editor);
        settle();
    }

    ~PanelStandIn() override
    {
        poller.removeListener (this);
        for (auto* s : parameterSliders)
            s->removeListener (this);
    }

    template <class Editor>
    void setUp (Editor& e, KV_Slider& knob)
    {
        e.init (&manager, &processor, nullptr);
        e.setCoreBounds (KV_Sorvane_Assets::Bounds::selection);
        e.setScale (1.0f);
        e.masterKnob = &knob;
        e.freqField = &freqField;
        e.valueField = &valueField;
        freqField.entries.front().slider->addListener (&e);
        valueField.entries.front().slider->addListener (&e);
        parameterSliders.addArray (e.proxyList);
        e.startCouplingTimer = [this, &e] (int ms) { timers[(void*) &e] = ms; };
        e.stopCouplingTimer = [this, &e] { timers.erase ((void*) &e); };
        e.coupling.isShiftHeld = [this] { return shift; };
        for (auto& h : e.handleSet->handles)
            h->modifierSource = [] { return juce::ModifierKeys(); };
    }

    // Asynchronous slider notifications go out and the poller reports what
    // they changed, until nothing moves any more.
    void settle()
    {
        for (int k = 0; k < 6; ++k)
        {
            test_pump::pumpMessages();
            poller.checkForUpdates();
        }
        test_pump::pumpMessages();
    }

    // The coupling timer of an editor fires (it is running).
    template <class Editor>
    bool expire (Editor& e)
    {
        if (timers.count ((void*) &e) == 0)
            return false;
        e.timerCallback();
        return true;
    }

    void sliderValueChanged (juce::Slider* s) override
    {
        // As the panel: a value the parameter holds already is not written,
        // and a curve's write is part of the edit it belongs to.
        auto* b = dynamic_cast<BetterSlider*> (s);
        if (b == nullptr || ! parameterSliders.contains (b) || b->parameterIndex < 0 || norm (b->parameterIndex) == (float) s->getValue())
            return;
        int edit = depth.editOfWrite (s);
        if (edit == 0)
            edit = timing.editOfWrite (s);
        if (edit == 0)
            edit = guard.editOfWrite (s);
        std::optional<DadoParamManager::ScopedWritesOfEdit> partOfEdit;
        if (edit != 0)
            partOfEdit.emplace (manager, edit);
        processor.setParameterNotifyingHost (b->parameterIndex, (float) s->getValue());
    }
    // As the panel: a master knob's drag is the user's edit of the knob, from
    // before the host hears of it to after its gesture.
    bool isMasterKnob (juce::Slider* s)
    {
        for (auto* knob : { &depthKnob, &timingKnob, &guardKnob })
            for (auto& e : knob->entries)
                if (e.slider == s)
                    return true;
        return false;
    }
    void sliderDragStarted (juce::Slider* s) override
    {
        if (auto* b = dynamic_cast<BetterSlider*> (s); b != nullptr && b->parameterIndex >= 0)
        {
            if (isMasterKnob (s))
                manager.beginEditFromUI (b->parameterIndex);
            processor.beginParameterChangeGesture (b->parameterIndex);
            manager.touchParameterFromUI (b->parameterIndex);
        }
    }
    void sliderDragEnded (juce::Slider* s) override
    {
        if (auto* b = dynamic_cast<BetterSlider*> (s); b != nullptr && b->parameterIndex >= 0)
        {
            manager.releaseParameterFromUI (b->parameterIndex);
            processor.endParameterChangeGesture (b->parameterIndex);
            if (isMasterKnob (s))
                manager.endEditFromUI (b->parameterIndex);
        }
    }

    void uiStateChanged (int index, double, unsigned flags) override
    {
        causes[index] = flags;
        const float n = manager.getParameter (index)->getNormalizedValue();
        if (depth.watchedIndices.count (index) != 0)
            depth.parameterChanged (index, n, flags);
        else if (timing.watchedIndices.count (index) != 0)
            timing.parameterChanged (index, n, flags);
        else if (guard.watchedIndices.count (index) != 0)
            guard.parameterChanged (index, n, flags);
        else
            for (auto* s : parameterSliders)
                if (s->parameterIndex == index)
                    s->setValue (s->snapValue (n, juce::Slider::notDragging), juce::dontSendNotification);
    }

    void uiStatePollDone() override
    {
        depth.takeOwedMaster();
        timing.takeOwedMaster();
        guard.takeOwedMaster();
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (e.mods.isRightButtonDown())
            ++rightClicks;
    }

    void paint (juce::Graphics& g) override
    {
        if (background != nullptr)
            background->drawWithin (g, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
    }

    float norm (int index) { return manager.getParameter (index)->getNormalizedValue(); }

    SorvaneProcessor& processor;
    DadoParamManager& manager;
    // Declared before the editors: they outlive them, as in the panel.
    KV_Slider depthKnob, timingKnob, guardKnob, freqField, valueField;
    KV_Sorvane_Timing_Drag_Component timing;
    KV_Sorvane_Depth_Drag_Component depth;
    KV_Sorvane_Guard_Drag_Component guard;
    KV_UI_State poller;
    juce::Array<BetterSlider*> parameterSliders;
    std::map<void*, int> timers; // running coupling timers and their intervals
    std::map<int, unsigned> causes; // the last causes polled, by index
    std::unique_ptr<juce::Drawable> background;
    bool shift = false;
    int rightClicks = 0;
};

const juce::ModifierKeys none;
const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };

// Mouse events as the window system delivers them.
struct Mouse
{
    void send (P at, juce::ModifierKeys mods)
    {
        time += 5;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }
    // Each gesture ends far (in time) from the next: never a double click by accident.
    void done() { time += 2000; }
    void click (P at, juce::ModifierKeys mods = left)
    {
        send (at, none);
        send (at, mods);
        send (at, none);
        done();
    }
    void doubleClick (P at)
    {
        send (at, none);
        send (at, left);
        send (at, none);
        send (at, left);
        send (at, none);
        done();
    }
    void drag (P from, const std::vector<P>& path)
    {
        send (from, none);
        send (from, left);
        for (auto p : path)
            send (p, left);
        send (path.empty() ? from : path.back(), none);
        done();
    }

    juce::ComponentPeer* peer = nullptr;
    static inline juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace

class CurveEditorTest : public ProductTest
{
protected:
    void SetUp() override
    {
        ProductTest::SetUp();
        UndoClock::setSource (&fakeClock);
        processor = std::make_unique<SorvaneProcessor>();
    }
    void TearDown() override
    {
        panel.reset();
        processor.reset();
        UndoClock::setSource (nullptr);
        ProductTest::TearDown();
    }

    // The stand-in panel, in a window of its own.
    PanelStandIn& open()
    {
        panel = std::make_unique<PanelStandIn> (*processor);
        panel->addToDesktop (0);
        panel->setVisible (true);
        mouse.peer = panel->getPeer();
        return *panel;
    }

    DadoParamManager& manager() { return processor->m_dado_param_manager; }
    void hostSet (int index, float normalised) { manager().setParameterFromHost (index, normalised); }

    // A handle's centre in the panel's (the window's) coordinates.
    template <class Editor>
    P centreOf (Editor& e, int i)
    {
        auto* h = e.handle (i);
        return panel->getLocalPoint (h, h->getLocalBounds().toFloat().getCentre());
    }

    // Where a normalised position of the curve rectangle lies in the window.
    template <class Editor>
    P curvePoint (Editor& e, P n)
    {
        const auto r = KV_GeometryMath::toPixels (KV_CurveEditorLayout::curveBounds, 1.0f);
        return panel->getLocalPoint (e.handleSet.get(), P (r.getX() + n.x * r.getWidth(), r.getY() + n.y * r.getHeight()));
    }

    // Puts the curve's first points where given (the rest off) as host
    // automation would, and lets the 100 ms hold pass. Tests set their own
    // points: the factory default preset decides the others.
    template <class Editor>
    void setPoints (Editor& e, const std::vector<P>& points)
    {
        using C = typename Editor::Curve;
        for (int i = 0; i < Editor::numPoints; ++i)
        {
            const bool on = i < (int) points.size();
            hostSet (C::activeIndices()[(size_t) i], on ? 1.0f : 0.0f);
            if (on)
            {
                hostSet (C::freqIndices()[(size_t) i], points[(size_t) i].x);
                hostSet (C::valueIndices()[(size_t) i], points[(size_t) i].y);
            }
        }
        panel->settle();
        panel->expire (e);
    }

    template <class Editor>
    void threePoints (Editor& e, std::vector<float> values)
    {
        setPoints (e, { { 0.2f, values[0] }, { 0.5f, values[1] }, { 0.8f, values[2] } });
    }

    template <class Editor>
    std::vector<float> bandValues (Editor&, int count = 3)
    {
        std::vector<float> v;
        for (int i = 0; i < count; ++i)
            v.push_back (panel->norm (Editor::Curve::valueIndices()[(size_t) i]));
        return v;
    }

    template <class Editor>
    float activeMean (Editor& e)
    {
        float sum = 0.0f;
        int n = 0;
        for (auto& h : e.handleSet->handles)
            if (h->active)
            {
                sum += h->getParam().y;
                ++n;
            }
        return sum / (float) n;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<SorvaneProcessor> processor;
    std::unique_ptr<PanelStandIn> panel;
    Mouse mouse;
};

//==============================================================================
// Building

TEST_F (CurveEditorTest, InitPlacesTheHandlesAndBindsTheProxiesOfEachCurve)
{
    KV_Sorvane_Depth_Drag_Component depth;
    KV_Sorvane_Timing_Drag_Component timing;
    KV_Sorvane_Guard_Drag_Component guard;

    auto check = [&] (auto& e, const std::string& prefix, int master)
    {
        using C = typename std::decay_t<decltype (e)>::Curve;
        const int n = std::decay_t<decltype (e)>::numPoints;
        SCOPED_TRACE (prefix);
        e.init (&manager(), processor.get(), nullptr);
        e.setCoreBounds (KV_Sorvane_Assets::Bounds::selection);

        ASSERT_EQ ((int) e.handleSet->handles.size(), n);
        EXPECT_EQ (e.handleSet->minPoints, 1);
        EXPECT_EQ (e.handleSet->maxPoints, n);
        for (int i = 0; i < n; ++i)
        {
            auto* h = e.handle (i);
            EXPECT_EQ (h->index, i);
            EXPECT_TRUE (h->active);
            EXPECT_NEAR (h->getParam().x, 0.25f + i * 0.5f / (n - 1), 1e-6f);
            EXPECT_EQ (h->getParam().y, 0.5f);
            EXPECT_EQ (h->asset->alpha, 0.0f) << "invisible until the panel fades them in";
            EXPECT_EQ (e.coupling.baseValues[(size_t) i], 0.5f);
        }
        EXPECT_EQ (e.line.fadeFrom, 1.0f);
        EXPECT_EQ (e.line.fadeTo, 0.3f);
        EXPECT_EQ (e.line.points.size(), (size_t) n);

        // Proxies row by row, Active, Freq, Value; only Freq and Value are
        // (hidden) children of the editor.
        ASSERT_EQ (e.proxyList.size(), 3 * n);
        for (int i = 0; i < n; ++i)
        {
            const int expected[3] = { C::activeIndices()[(size_t) i], C::freqIndices()[(size_t) i], C::valueIndices()[(size_t) i] };
            for (int j = 0; j < 3; ++j)
            {
                auto* s = e.proxyList[3 * i + j];
                EXPECT_EQ (s->parameterIndex, expected[j]);
                EXPECT_TRUE (s->bound);
                EXPECT_EQ (s->getParentComponent() == &e, j != 0);
                EXPECT_EQ (s->getValue(), manager().getParameter (expected[j])->getNormalizedValue());
            }
        }
        EXPECT_EQ (e.watchedIndices.size(), (size_t) (3 * n + 1));
        EXPECT_EQ (e.watchedIndices.count (master), 1u);

        // The artwork is cached under the names with two underscores.
        auto& cache = KV_AssetManager::getInstance()->assetCache;
        EXPECT_EQ (cache.count (prefix + "_" + std::to_string (n - 1)), 1u);
        EXPECT_EQ (cache.at (prefix + "_3"), e.handle (3)->asset);
        EXPECT_EQ (e.handle (0)->asset->getNumStacks(), 3);

        // At scale 1 and 2 a handle's centre runs over the curve rectangle.
        for (float s : { 1.0f, 2.0f })
        {
            e.setScale (s);
            const auto r = KV_GeometryMath::toPixels (KV_CurveEditorLayout::curveBounds, s);
            auto* h = e.handle (0);
            for (P corner : { P (0, 0), P (1, 1) })
            {
                h->setParam (corner.x, corner.y, false);
                const auto c = h->getBounds().toFloat().getCentre();
                EXPECT_NEAR (c.x, r.getX() + corner.x * r.getWidth(), 1.0f) << "scale " << s;
                EXPECT_NEAR (c.y, r.getY() + corner.y * r.getHeight(), 1.0f) << "scale " << s;
            }
        }
    };
    check (depth, "depth_handle_", KVP.depth);
    check (timing, "timing_handle_", KVP.timing);
    check (guard, "guard_handle_", KVP.guard);
}

TEST_F (CurveEditorTest, TheFirstPollBringsHandlesProxiesAndKnobToTheParameters)
{
    auto& p = open();
    auto& e = p.depth;
    using C = DepthDragTraits;
    for (int i = 0; i < e.numPoints; ++i)
    {
        SCOPED_TRACE (i);
        const bool on = p.norm (C::activeIndices()[(size_t) i]) > 0.5f;
        EXPECT_EQ (e.handle (i)->active, on);
        EXPECT_EQ (e.handle (i)->isVisible(), on);
        EXPECT_EQ (e.proxyList[3 * i + 1]->isVisible(), on);
        EXPECT_EQ (e.handle (i)->getParam(), P (p.norm (C::freqIndices()[(size_t) i]), p.norm (C::valueIndices()[(size_t) i])));
    }
    EXPECT_EQ (e.line.points.size(), (size_t) std::count_if (e.handleSet->handles.begin(), e.handleSet->handles.end(),
                                                              [] (auto& h) { return h->active; }));

    // Each knob shows the mean of its curve's active points.
    EXPECT_NEAR (p.depthKnob.entries[0].slider->getValue(), activeMean (p.depth), 1e-6);
    EXPECT_NEAR (p.timingKnob.entries[0].slider->getValue(), activeMean (p.timing), 1e-6);
    EXPECT_NEAR (p.guardKnob.entries[0].slider->getValue(), activeMean (p.guard), 1e-6);

    // A host change of an Active parameter to exactly 0.5 turns it off.
    e.parameterChanged (C::activeIndices()[0], 0.5f, fromHost);
    EXPECT_FALSE (e.handle (0)->active);
    e.parameterChanged (C::activeIndices()[0], 0.51f, fromHost);
    EXPECT_TRUE (e.handle (0)->active);
}

//==============================================================================
// Handles through the window

TEST_F (CurveEditorTest, ADragWritesFreqAndValueInShortGesturesAndOneUndoStep)
{
    auto& p = open();
    auto& e = p.depth;
    e.toFront (false);
    using C = DepthDragTraits;
    ASSERT_NE (processor->getHostParameterForIndex (C::valueIndices()[0]), nullptr);
    const int hostFreq = processor->getHostParameterForIndex (C::freqIndices()[0])->getParameterIndex();
    const int hostValue = processor->getHostParameterForIndex (C::valueIndices()[0])->getParameterIndex();

    setPoints (e, { { 0.3f, 0.5f }, { 0.6f, 0.4f } });
    const int undoBefore = manager().undoInfo.getUndoItemsCount();
    const auto other = e.handle (1)->getParam();
    HostLog host (*processor);

    auto dragOnce = [&] (P by)
    {
        const auto from = centreOf (e, 0);
        std::vector<P> path;
        for (int k = 1; k <= 4; ++k)
            path.push_back (from + by * (k / 4.0f));
        mouse.send (from, none);
        mouse.send (from, left);
        for (auto step : path)
        {
            fakeNow += 120; // a slow hand: each step is older than the glue time
            mouse.send (step, left);
            test_pump::pumpMessages();
        }
        mouse.send (path.back(), none);
        mouse.done();
        p.settle();
    };

    dragOnce ({ 60.0f, 40.0f });
    const auto moved = e.handle (0)->getParam();
    EXPECT_NEAR (p.norm (C::freqIndices()[0]), moved.x, 1e-6f);
    EXPECT_NEAR (p.norm (C::valueIndices()[0]), moved.y, 1e-6f);
    EXPECT_GT (moved.x, 0.3f);
    EXPECT_GT (moved.y, 0.5f);
    EXPECT_EQ (e.handle (1)->getParam(), other) << "an unselected handle stays";
    EXPECT_EQ (manager().undoInfo.getUndoItemsCount(), undoBefore + 1) << "one drag, one undo step";
    EXPECT_NEAR (p.norm (KVP.depth), activeMean (e), 1e-6f) << "the knob follows the handles";
    EXPECT_EQ (e.coupling.state, KV_CurveCoupling::handlesDrive);

    // Every write is a short gesture of its own: begin, value, end.
    ASSERT_FALSE (host.events.empty());
    ASSERT_EQ (host.events.size() % 3, 0u);
    std::set<int> written;
    for (size_t k = 0; k < host.events.size(); k += 3)
    {
        EXPECT_EQ (host.events[k].first, "begin");
        EXPECT_EQ (host.events[k + 1].first, "value");
        EXPECT_EQ (host.events[k + 2].first, "end");
        EXPECT_EQ (host.events[k].second, host.events[k + 2].second);
        written.insert (host.events[k].second);
    }
    EXPECT_EQ (written.count (hostFreq), 1u);
    EXPECT_EQ (written.count (hostValue), 1u);

    // A second drag a while later is a second step.
    p.expire (e);
    fakeNow += 5000;
    dragOnce ({ -20.0f, 30.0f });
    EXPECT_EQ (manager().undoInfo.getUndoItemsCount(), undoBefore + 2);
    EXPECT_NEAR (p.norm (C::valueIndices()[0]), e.handle (0)->getParam().y, 1e-6f);
}

namespace
{
// A host each of whose calls takes longer than the history's glue window:
// the history's clock moves on inside every call.
struct SlowHost : juce::AudioProcessorListener
{
    explicit SlowHost (SorvaneProcessor& p) : processor (p) { processor.addListener (this); }
    ~SlowHost() override { processor.removeListener (this); }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { takeTime(); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { takeTime(); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { takeTime(); }
    static void takeTime() { fakeNow += DadoParamManager::glueMillis + 10; }
    SorvaneProcessor& processor;
};
} // namespace

// Each user action on a curve is one undo step however long each of the
// host's calls takes, and Undo brings the curve back as it was: a handle
// dragged, a point added or deleted with a double click, the knob dragged.
TEST_F (CurveEditorTest, EachUserActionOnACurveIsOneStepHoweverSlowTheHostsCalls)
{
    auto& p = open();
    auto& e = p.depth;
    e.toFront (false);
    using C = DepthDragTraits;
    const auto curve = [&]
    {
        std::vector<float> v { p.norm (KVP.depth) };
        for (size_t i = 0; i < 3; ++i)
            for (const auto* indices : { &C::activeIndices(), &C::freqIndices(), &C::valueIndices() })
                v.push_back (p.norm ((*indices)[i]));
        return v;
    };
    const auto dragHandle = [&]
    {
        const auto from = centreOf (e, 0);
        mouse.send (from, none);
        mouse.send (from, left);
        for (int k = 1; k <= 4; ++k)
        {
            mouse.send (from + P (15.0f, 10.0f) * (float) k, left);
            test_pump::pumpMessages();
        }
        mouse.send (from + P (60.0f, 40.0f), none);
        mouse.done();
    };
    const auto dragKnob = [&]
    {
        auto& knob = *p.depthKnob.entries.front().slider;
        const juce::Slider::ScopedDragNotification drag (knob);
        for (int k = 1; k <= 4; ++k)
        {
            knob.setValue (knob.getValue() + 0.03, juce::sendNotificationSync);
            p.settle();
        }
    };
    const struct
    {
        const char* name;
        std::function<void()> act;
    } actions[] = { { "a handle dragged", dragHandle },
                    { "a point added", [&] { mouse.doubleClick (curvePoint (e, { 0.8f, 0.3f })); } },
                    { "a point deleted", [&] { mouse.doubleClick (centreOf (e, 1)); } },
                    { "the knob dragged", dragKnob } };
    for (const auto& action : actions)
    {
        SCOPED_TRACE (action.name);
        p.expire (e);
        setPoints (e, { { 0.3f, 0.5f }, { 0.6f, 0.4f } });
        fakeNow += 5000;
        const auto before = curve();
        const int steps = manager().undoInfo.getUndoItemsCount();
        {
            SlowHost slowHost (*processor);
            action.act();
            p.settle();
        }
        EXPECT_NE (curve(), before);
        EXPECT_EQ (manager().undoInfo.getUndoItemsCount(), steps + 1) << "one action, one step";
        p.expire (e);
        ASSERT_TRUE (manager().undo());
        p.settle();
        EXPECT_TRUE (near (curve(), before, 1.0e-5f));
    }
}

TEST_F (CurveEditorTest, ATimingHandleAtTheEdgesWritesTheEndsOfTheRange)
{
    auto& p = open();
    auto& e = p.timing;
    e.toFront (false);
    setPoints (e, { { 0.4f, 0.5f } });
    const int value = TimingDragTraits::valueIndices()[0];
    for (auto [dy, expectedMs] : { std::pair { -400.0f, 50.0 }, std::pair { 400.0f, 1000.0 } })
    {
        const auto from = centreOf (e, 0);
        mouse.drag (from, { from + P (0, dy / 2), from + P (0, dy) });
        p.settle();
        p.expire (e);
        EXPECT_EQ (p.norm (value), dy < 0 ? 0.0f : 1.0f);
        EXPECT_DOUBLE_EQ (manager().getValue (value), expectedMs);
    }
}

TEST_F (CurveEditorTest, DoubleClicksAddPointsUpToAllAndDeleteDownToOne)
{
    auto& p = open();
    auto& e = p.guard;
    e.toFront (false);
    using C = GuardDragTraits;
    const int n = e.numPoints;
    setPoints (e, { { 0.05f, 0.5f }, { 0.12f, 0.5f } });
    ASSERT_EQ (e.line.points.size(), 2u);

    // Background double clicks fill the free slots in order, each at the clicked spot.
    for (int k = 2; k < n; ++k)
    {
        SCOPED_TRACE (k);
        const P want (0.05f + 0.1f * k, k % 2 == 0 ? 0.8f : 0.15f);
        mouse.doubleClick (curvePoint (e, want));
        p.settle();
        auto* h = e.handle (k);
        ASSERT_TRUE (h->active);
        EXPECT_NEAR (h->getParam().x, want.x, 2.0f / 537.0f);
        EXPECT_NEAR (h->getParam().y, want.y, 2.0f / 240.0f);
        EXPECT_EQ (p.norm (C::activeIndices()[(size_t) k]), 1.0f);
        EXPECT_NEAR (p.norm (C::freqIndices()[(size_t) k]), h->getParam().x, 1e-6f);
        EXPECT_NEAR (p.norm (C::valueIndices()[(size_t) k]), h->getParam().y, 1e-6f);
        EXPECT_NEAR (p.norm (KVP.guard), activeMean (e), 1e-6f) << "the knob takes the new point in";
    }
    EXPECT_EQ (e.line.points.size(), (size_t) n);
    mouse.doubleClick (curvePoint (e, { 0.97f, 0.5f }));
    p.settle();
    EXPECT_EQ (e.line.points.size(), (size_t) n) << "all points in use";

    // A double click on a handle deletes it: hidden, Active off, Freq and
    // Value kept, the knob on the mean of the rest; the fields the first
    // click bound to it are let go.
    const float freqBefore = p.norm (C::freqIndices()[3]);
    const float valueBefore = p.norm (C::valueIndices()[3]);
    mouse.doubleClick (centreOf (e, 3));
    p.settle();
    EXPECT_FALSE (e.handle (3)->active);
    EXPECT_EQ (p.norm (C::activeIndices()[3]), 0.0f);
    EXPECT_EQ (p.norm (C::freqIndices()[3]), freqBefore);
    EXPECT_EQ (p.norm (C::valueIndices()[3]), valueBefore);
    EXPECT_NEAR (p.norm (KVP.guard), activeMean (e), 1e-6f);
    EXPECT_EQ (p.freqField.getParamIndex(), -1);
    EXPECT_EQ (p.valueField.getParamIndex(), -1);

    // The request arrives twice per double click; another one changes nothing.
    const int undoCount = manager().undoInfo.getUndoItemsCount();
    e.dcStackRequestDelete (e.handleSet.get(), e.handle (3));
    p.settle();
    EXPECT_EQ (manager().undoInfo.getUndoItemsCount(), undoCount);
    EXPECT_EQ (e.line.points.size(), (size_t) n - 1);

    // The freed slot is the first to come back.
    mouse.doubleClick (curvePoint (e, { 0.5f, 0.5f }));
    p.settle();
    EXPECT_TRUE (e.handle (3)->active);

    // Down to one, and never below.
    for (int k = 0; k < n; ++k)
    {
        mouse.doubleClick (centreOf (e, k));
        p.settle();
    }
    EXPECT_EQ (e.line.points.size(), 1u);
    EXPECT_TRUE (e.handle (n - 1)->active) << "the last one stays";
    EXPECT_EQ (p.norm (C::activeIndices()[(size_t) n - 1]), 1.0f);
}

TEST_F (CurveEditorTest, RubberBandAndClicksSelectAndTheFieldsShowASingleHandle)
{
    auto& p = open();
    auto& e = p.depth;
    e.toFront (false);
    using C = DepthDragTraits;
    // Four points spread out at mid height.
    for (int i = 0; i < e.numPoints; ++i)
        hostSet (C::activeIndices()[(size_t) i], i < 4 ? 1.0f : 0.0f);
    for (int i = 0; i < 4; ++i)
    {
        hostSet (C::freqIndices()[(size_t) i], 0.2f + 0.2f * i);
        hostSet (C::valueIndices()[(size_t) i], 0.3f + 0.1f * i);
    }
    p.settle();
    p.expire (e);

    auto selected = [&]
    {
        std::vector<int> s;
        for (auto& h : e.handleSet->handles)
            if (h->state == KV_DragableComponent::selected)
                s.push_back (h->index);
        return s;
    };

    // A band over handles 1 and 2 (from below the curve, clear of every handle).
    const auto c1 = centreOf (e, 1), c2 = centreOf (e, 2);
    mouse.drag ({ c1.x - 15, c2.y + 40 }, { { c2.x + 15, c1.y - 20 } });
    EXPECT_EQ (selected(), (std::vector<int> { 1, 2 }));
    EXPECT_EQ (p.freqField.getParamIndex(), -1) << "two selected: no field";
    EXPECT_FALSE (p.valueField.isVisible());

    // Dragging one of three selected moves all three by the same offset and
    // writes the Freq and Value of each.
    e.handle (3)->setState (KV_DragableComponent::selected);
    std::vector<P> before;
    for (int i = 0; i < 4; ++i)
        before.push_back (e.handle (i)->getParam());
    const auto from = centreOf (e, 2);
    mouse.drag (from, { from + P (10, -10), from + P (20, -30) });
    p.settle();
    const auto offset = e.handle (2)->getParam() - before[2];
    EXPECT_GT (offset.x, 0.0f);
    EXPECT_LT (offset.y, 0.0f);
    for (int i = 1; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_NEAR ((e.handle (i)->getParam() - before[(size_t) i]).x, offset.x, 1.5f / 550.0f);
        EXPECT_NEAR ((e.handle (i)->getParam() - before[(size_t) i]).y, offset.y, 1.5f / 253.0f);
        EXPECT_NEAR (p.norm (C::freqIndices()[(size_t) i]), e.handle (i)->getParam().x, 1e-6f);
        EXPECT_NEAR (p.norm (C::valueIndices()[(size_t) i]), e.handle (i)->getParam().y, 1e-6f);
    }
    EXPECT_EQ (e.handle (0)->getParam(), before[0]);
    p.expire (e);

    // A click on handle 0 selects it alone: the fields show its Freq and Value.
    mouse.click (centreOf (e, 0));
    EXPECT_EQ (selected(), std::vector<int> { 0 });
    EXPECT_EQ (p.freqField.getParamIndex(), C::freqIndices()[0]);
    EXPECT_EQ (p.valueField.getParamIndex(), C::valueIndices()[0]);
    EXPECT_TRUE (p.valueField.isVisible());
    EXPECT_EQ (p.valueField.entries[0].slider->getValue(), p.norm (C::valueIndices()[0]));

    // Dragging it moves the fields along.
    const auto start = centreOf (e, 0);
    mouse.drag (start, { start + P (0, 25) });
    p.settle();
    EXPECT_NEAR (p.valueField.entries[0].slider->getValue(), e.handle (0)->getParam().y, 1e-6);
    EXPECT_NEAR (p.freqField.entries[0].slider->getValue(), e.handle (0)->getParam().x, 1e-6);
    p.expire (e);

    // A host change of the shown point reaches the field too.
    hostSet (C::valueIndices()[0], 0.9f);
    p.settle();
    EXPECT_FLOAT_EQ ((float) p.valueField.entries[0].slider->getValue(), 0.9f);
    p.expire (e);

    // Typing into the field moves the handle at once and the knob takes the
    // new mean in.
    p.valueField.entries[0].slider->setValue (0.1, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (e.handle (0)->getParam().y, 0.1f);
    p.settle();
    EXPECT_FLOAT_EQ (p.norm (C::valueIndices()[0]), 0.1f);
    EXPECT_NEAR (p.norm (KVP.depth), activeMean (e), 1e-6f);

    // Ctrl-click adds a second handle; a click on the background clears all.
    p.expire (e);
    // The window system reports the keys held with every mouse event.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    mouse.click (centreOf (e, 3), left.withFlags (juce::ModifierKeys::ctrlModifier));
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    EXPECT_EQ (selected(), (std::vector<int> { 0, 3 }));
    EXPECT_EQ (p.valueField.getParamIndex(), -1);
    mouse.click (curvePoint (e, { 0.95f, 0.05f }));
    EXPECT_TRUE (selected().empty());

    // A right click anywhere on the editor reaches the panel.
    mouse.click (curvePoint (e, { 0.95f, 0.05f }), right);
    mouse.click (centreOf (e, 1), right);
    EXPECT_EQ (p.rightClicks, 2);
}

TEST_F (CurveEditorTest, TheSharedFieldsWriteOnlyTheCurveTheyShow)
{
    auto& p = open();
    setPoints (p.timing, { { 0.3f, 0.3f }, { 0.7f, 0.6f } });
    setPoints (p.depth, { { 0.4f, 0.5f }, { 0.6f, 0.5f } });
    // A lone Timing handle selected; then a Depth handle takes the fields.
    p.timing.toFront (false);
    mouse.click (centreOf (p.timing, 0));
    EXPECT_EQ (p.valueField.getParamIndex(), TimingDragTraits::valueIndices()[0]);
    p.depth.toFront (false);
    mouse.click (centreOf (p.depth, 1));
    ASSERT_EQ (p.valueField.getParamIndex(), DepthDragTraits::valueIndices()[1]);
    const float depthFreq = p.norm (DepthDragTraits::freqIndices()[1]);
    const float depthValue = p.norm (DepthDragTraits::valueIndices()[1]);

    // Back on Timing, its handle is still selected; dragging it writes Timing only.
    p.timing.toFront (false);
    const auto from = centreOf (p.timing, 0);
    mouse.drag (from, { from + P (30, 30) });
    p.settle();
    EXPECT_NEAR (p.norm (TimingDragTraits::valueIndices()[0]), p.timing.handle (0)->getParam().y, 1e-6f);
    EXPECT_EQ (p.norm (DepthDragTraits::freqIndices()[1]), depthFreq);
    EXPECT_EQ (p.norm (DepthDragTraits::valueIndices()[1]), depthValue);
    EXPECT_EQ (p.depth.coupling.state, KV_CurveCoupling::idle) << "the field echo does not reach the other curve";
}

//==============================================================================
// The master knob coupling through the processor

TEST_F (CurveEditorTest, KnobTurnsMoveTheHandlesByOffsetOrWithShiftByFactor)
{
    auto& p = open();
    auto& e = p.guard;
    using C = GuardDragTraits;
    threePoints (e, { 0.2f, 0.4f, 0.6f });
    EXPECT_NEAR (p.norm (KVP.guard), 0.4f, 1e-6f);
    auto& knob = *p.guardKnob.entries[0].slider;

    struct Step
    {
        float knob;
        bool shift;
        std::vector<float> values;
    };
    // The base stays 0.2 / 0.4 / 0.6 across knob moves without Shift.
    const Step steps[] = {
        { 0.5f, false, { 0.3f, 0.5f, 0.7f } },
        { 0.9f, false, { 0.75f, 0.95f, 1.0f } },
        { 0.4f, false, { 0.2f, 0.4f, 0.6f } },
        { 0.5f, true, { 0.25f, 0.5f, 0.75f } },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.knob);
        p.shift = s.shift;
        p.causes.clear();
        knob.setValue (s.knob, juce::sendNotificationSync);
        p.settle();
        EXPECT_TRUE (near (bandValues (e), s.values));
        EXPECT_EQ (e.coupling.state, KV_CurveCoupling::knobDrives);
        EXPECT_EQ (p.causes[C::valueIndices()[0]] & fromUI, fromUI) << "the band values are written as user changes";
        EXPECT_EQ (p.causes.count (C::freqIndices()[0]), 0u);
        if (! s.shift)
        {
            EXPECT_TRUE (p.expire (e));
        }
    }
    EXPECT_EQ (p.timers[(void*) &e], KV_CurveCoupling::shiftPollMs) << "Shift is being watched";

    // Shift still held after the drag: ticks pass and the knob keeps driving.
    EXPECT_TRUE (p.expire (e));
    EXPECT_EQ (e.coupling.state, KV_CurveCoupling::knobDrives);

    // A handle dragged meanwhile follows the mouse no further than one step:
    // it writes nothing and goes back to where its parameters are.
    e.toFront (false);
    const auto before = e.handle (1)->getParam();
    const auto from = centreOf (e, 1);
    mouse.send (from, none);
    mouse.send (from, left);
    mouse.send (from + P (40, 40), left);
    EXPECT_EQ (e.handle (1)->getParam(), before);
    mouse.send (from + P (40, 40), none);
    mouse.done();
    p.settle();
    EXPECT_TRUE (near (bandValues (e), { 0.25f, 0.5f, 0.75f }));

    // Released: the scaled shape is the new base.
    p.shift = false;
    EXPECT_TRUE (p.expire (e));
    EXPECT_EQ (e.coupling.state, KV_CurveCoupling::idle);
    EXPECT_EQ (p.timers.count ((void*) &e), 0u);
    knob.setValue (0.6f, juce::sendNotificationSync);
    p.settle();
    EXPECT_TRUE (near (bandValues (e), { 0.35f, 0.6f, 0.85f }));
}

TEST_F (CurveEditorTest, AFastKnobTurnIsNotUndoneByTheEchoOfItsPreviousStep)
{
    auto& p = open();
    auto& e = p.guard;
    threePoints (e, { 0.2f, 0.4f, 0.6f });
    auto& knob = *p.guardKnob.entries[0].slider;

    // Step one reaches the band values.
    knob.setValue (0.5, juce::sendNotificationSync);
    p.poller.checkForUpdates();
    test_pump::pumpMessages();
    // Step two comes before the poll that reports step one's band values: the
    // poll hands over the new master first, then those older values.
    knob.setValue (0.6, juce::sendNotificationSync);
    p.poller.checkForUpdates();
    p.settle();
    EXPECT_TRUE (near (bandValues (e), { 0.4f, 0.6f, 0.8f }));
    EXPECT_TRUE (near ({ e.handle (0)->getParam().y, e.handle (1)->getParam().y, e.handle (2)->getParam().y }, { 0.4f, 0.6f, 0.8f }));
}

TEST_F (CurveEditorTest, HostAutomationOfTheMasterOrOfABandMovesTheOtherSide)
{
    auto& p = open();
    auto& e = p.depth;
    using C = DepthDragTraits;
    threePoints (e, { 0.2f, 0.4f, 0.6f });

    // The master: offset mode whatever the keys, written as user changes.
    p.shift = true;
    p.causes.clear();
    hostSet (KVP.depth, 0.5f);
    p.settle();
    EXPECT_EQ (e.coupling.state, KV_CurveCoupling::hostMasterDrives);
    EXPECT_TRUE (near (bandValues (e), { 0.3f, 0.5f, 0.7f }));
    EXPECT_EQ (p.causes[C::valueIndices()[2]] & fromUI, fromUI);
    EXPECT_FLOAT_EQ (p.norm (KVP.depth), 0.5f) << "the knob stays where the host put it";
    p.shift = false;
    p.expire (e);

    // A band Value: the knob moves to the new mean.
    hostSet (C::valueIndices()[0], 0.9f);
    p.settle();
    EXPECT_EQ (e.coupling.state, KV_CurveCoupling::hostBandDrives);
    EXPECT_NEAR (p.norm (KVP.depth), (0.9f + 0.5f + 0.7f) / 3.0f, 1e-6f);
    EXPECT_NEAR (p.depthKnob.entries[0].slider->getValue(), (0.9f + 0.5f + 0.7f) / 3.0f, 1e-6);
    EXPECT_TRUE (near (bandValues (e), { 0.9f, 0.5f, 0.7f })) << "the knob's echo moves no handle";

    // Even when the knob's echo comes after the hold has passed. The base
    // (0.9 / 0.6 for the two points left) is not their shape (0.9 / 0.7):
    // taken for a turn of the knob, the echo would move them.
    p.expire (e);
    hostSet (C::activeIndices()[1], 0.0f);
    test_pump::pumpMessages();
    p.poller.checkForUpdates(); // the knob is set from the two points left
    p.expire (e);               // a slow message loop: the hold passes first
    p.settle();                 // the knob's write and its echo
    EXPECT_NEAR (p.norm (KVP.depth), 0.8f, 1e-6f);
    EXPECT_FLOAT_EQ (p.norm (C::valueIndices()[0]), 0.9f);
    EXPECT_FLOAT_EQ (p.norm (C::valueIndices()[2]), 0.7f);

    // A Freq change moves its handle sideways and leaves the knob alone.
    p.expire (e);
    const float knobBefore = p.norm (KVP.depth);
    hostSet (C::freqIndices()[2], 0.8f);
    p.settle();
    EXPECT_EQ (e.handle (2)->getParam().x, 0.8f);
    EXPECT_EQ (p.norm (KVP.depth), knobBefore);
}

TEST_F (CurveEditorTest, PresetsABAndUndoLeaveTheBandValuesAsLoaded)
{
    auto& p = open();
    auto& e = p.depth;
    using C = DepthDragTraits;
    const int v0 = C::valueIndices()[0], v1 = C::valueIndices()[1], v2 = C::valueIndices()[2];

    // A has 1 / 1 / 0.2. B is a copy with the first point at 0.6 and the last at 0.7.
    threePoints (e, { 1.0f, 1.0f, 0.2f });
    manager().copyABFromUI();
    manager().setBFromUI();
    p.settle();
    hostSet (v0, 0.6f);
    hostSet (v2, 0.7f);
    manager().setAFromUI();
    p.settle();
    p.expire (e);
    ASSERT_TRUE (near (bandValues (e), { 1.0f, 1.0f, 0.2f }));

    // The knob to 0.9 on A: only the last point has room (1 / 1 / 0.7). The
    // base keeps the shape from before the move.
    fakeNow += 5000;
    p.depthKnob.entries[0].slider->setValue (0.9, juce::sendNotificationSync);
    p.settle();
    p.expire (e);
    ASSERT_TRUE (near (bandValues (e), { 1.0f, 1.0f, 0.7f }));

    // To B: only the first point changes. The knob moves to the new mean, and
    // its echo must not shift the points away from B's values.
    fakeNow += 5000;
    manager().setBFromUI();
    p.settle();
    EXPECT_EQ (bandValues (e), (std::vector<float> { 0.6f, 1.0f, 0.7f }));
    EXPECT_NEAR (p.norm (KVP.depth), activeMean (e), 1e-6f);
    EXPECT_EQ (e.coupling.state, KV_CurveCoupling::idle);

    // A preset that differs in the second point alone.
    fakeNow += 5000;
    ParamManager::Preset preset (KVP.numParameters);
    manager().copyStateToPreset (preset);
    const auto* param1 = manager().getParameter (v1);
    preset.setLogicalValue (v1, param1->normalizedToLogical (0.35f), true);
    manager().setStateFromPreset (preset);
    p.settle();
    const float loaded1 = p.norm (v1);
    EXPECT_NEAR (loaded1, 0.35f, 1e-6f);
    EXPECT_EQ (bandValues (e), (std::vector<float> { 0.6f, loaded1, 0.7f }));
    EXPECT_NEAR (p.norm (KVP.depth), activeMean (e), 1e-6f);

    // Undo goes back exactly, and redo stays possible: nothing was written
    // behind the loaded values.
    fakeNow += 5000;
    ASSERT_TRUE (manager().undo());
    p.settle();
    EXPECT_EQ (bandValues (e), (std::vector<float> { 0.6f, 1.0f, 0.7f }));
    EXPECT_TRUE (manager().undoInfo.canRedo());
    ASSERT_TRUE (manager().redo());
    p.settle();
    EXPECT_EQ (bandValues (e), (std::vector<float> { 0.6f, loaded1, 0.7f }));
    EXPECT_NEAR (p.norm (KVP.depth), activeMean (e), 1e-6f);

    // A preset that turns a point off: the knob shows the mean of those left.
    fakeNow += 5000;
    manager().copyStateToPreset (preset);
    preset.setLogicalValue (C::activeIndices()[2], 0.0, true);
    manager().setStateFromPreset (preset);
    p.settle();
    EXPECT_FALSE (e.handle (2)->active);
    EXPECT_EQ (bandValues (e, 2), (std::vector<float> { 0.6f, loaded1 }));
    EXPECT_NEAR (p.norm (KVP.depth), (0.6f + loaded1) / 2.0f, 1e-6f);
}

TEST_F (CurveEditorTest, AfterAnUndoTheRestoredShapeIsWhereKnobMovesStart)
{
    auto& p = open();
    auto& e = p.depth;
    const int v0 = DepthDragTraits::valueIndices()[0];

    // The knob to 0.9 from 1 / 1 / 0.2: only the last point has room.
    threePoints (e, { 1.0f, 1.0f, 0.2f });
    p.depthKnob.entries[0].slider->setValue (0.9, juce::sendNotificationSync);
    p.settle();
    p.expire (e);
    ASSERT_TRUE (near (bandValues (e), { 1.0f, 1.0f, 0.7f }));

    // The first point changed as a user change of its own, then undone: the
    // undo restores that one point alone.
    fakeNow += 5000;
    processor->setParameterNotifyingHost (v0, 0.6f);
    p.settle();
    p.expire (e);
    fakeNow += 5000;
    ASSERT_TRUE (manager().undo());
    p.settle();
    ASSERT_TRUE (near (bandValues (e), { 1.0f, 1.0f, 0.7f }));

    // A small knob move moves every point a little: none jumps back towards
    // the shape from before the first knob move.
    fakeNow += 5000;
    p.depthKnob.entries[0].slider->setValue (p.norm (KVP.depth) - 0.03f, juce::sendNotificationSync);
    p.settle();
    EXPECT_TRUE (near (bandValues (e), { 0.97f, 0.97f, 0.67f }));
}

TEST_F (CurveEditorTest, ADragToAValueTheProxyHeldBeforeIsStillWritten)
{
    auto& p = open();
    auto& e = p.depth;
    e.toFront (false);
    const int value = DepthDragTraits::valueIndices()[0];
    // The proxy was bound at 0 (the Depth default); the host moves the point.
    ASSERT_EQ (p.norm (value), 0.0f);
    hostSet (value, 0.6f);
    p.settle();
    p.expire (e);
    ASSERT_FLOAT_EQ (e.handle (0)->getParam().y, 0.6f);

    // Dragged back to the top: 0 must reach the parameter.
    const auto from = centreOf (e, 0);
    mouse.drag (from, { from + P (0, -400) });
    p.settle();
    EXPECT_EQ (e.handle (0)->getParam().y, 0.0f);
    EXPECT_EQ (p.norm (value), 0.0f);
}

//==============================================================================
// Looking at it

TEST_F (CurveEditorTest, DrawsHandlesAndLineOnThePanelBackground)
{
    auto& p = open();
    auto& e = p.depth;
    e.toFront (false);
    p.timing.setVisible (false);
    p.guard.setVisible (false);
    p.background = juce::Drawable::createFromImageData (BinaryData::layer_1_bg_svg, BinaryData::layer_1_bg_svgSize);
    ASSERT_NE (p.background, nullptr);

    using C = DepthDragTraits;
    const float values[] = { 0.55f, 0.35f, 0.6f, 0.3f, 0.45f };
    for (int i = 0; i < e.numPoints; ++i)
        hostSet (C::activeIndices()[(size_t) i], i < 5 ? 1.0f : 0.0f);
    for (int i = 0; i < 5; ++i)
    {
        hostSet (C::freqIndices()[(size_t) i], 0.1f + 0.2f * i);
        hostSet (C::valueIndices()[(size_t) i], values[i]);
    }
    p.settle();
    e.handle (2)->setState (KV_DragableComponent::selected);
    e.handleSet->setDragHandlesAlphaDirect (1.0f);
    e.line.alpha = 1.0f;
    e.line.fadeLine (1.0f, 1.0f, 0.0f);

    const auto image = lnf_test::render (p.getWidth(), p.getHeight(),
                                         [&] (juce::Graphics& g) { p.paintEntireComponent (g, true); }, KV::BG);
    const auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("curve_editor_depth.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));

    // The disc of a handle is in the Depth colour; the line runs through the
    // handle centres; the panel shows where there is neither.
    const auto depthColour = *COLORS.get (DEPTH);
    const auto c0 = centreOf (e, 0).toInt();
    EXPECT_TRUE (lnf_test::pixelNear (image, c0.x, c0.y, depthColour, 40));
    const auto c2 = centreOf (e, 2).toInt();
    const int ringRadius = e.handle (2)->getWidth() / 2;
    EXPECT_TRUE (lnf_test::pixelNear (image, c2.x + ringRadius, c2.y, depthColour, 60)) << "the selected handle's ring";
    const auto mid = (centreOf (e, 0) + centreOf (e, 1)) * 0.5f;
    bool lineFound = false;
    for (int dy = -40; dy <= 40 && ! lineFound; ++dy)
        lineFound = lnf_test::pixelNear (image, (int) mid.x, (int) mid.y + dy, depthColour, 40);
    EXPECT_TRUE (lineFound) << "the curve between the first two points";
    const auto empty = curvePoint (e, { 0.97f, 0.95f }).toInt();
    EXPECT_FALSE (lnf_test::pixelNear (image, empty.x, empty.y, depthColour, 40));
}
