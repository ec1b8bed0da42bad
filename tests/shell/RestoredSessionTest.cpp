// A host that reopens a session restores the plug-in's state (or chooses its
// program) and may make the editor afterwards, with or without a window for
// it. Whatever the editor does on its own then must reach the host as
// nothing: a value or gesture it heard would be an edit nobody made, and the
// host would mark the session modified.
#include "shell/PluginEditor.h"

#include "../processor/ProductTestHome.h"
#include "support/HostThread.h"
#include "support/MessagePump.h"

#include "processor/KVP.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The most a wait for the editor's ticks takes: its ticks come from a thread
// of its own, which a sanitized build on a busy machine runs slowly.
constexpr int ceilingMs = 60000;

// Everything the host hears from the processor that would count as an edit.
struct HostLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { add ('v', index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add ('b', index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add ('e', index); }

    void add (char kind, int index) { events.emplace_back (kind, index); }

    // The kinds of one host parameter's events, in order ("bve").
    std::string of (int hostIndex) const
    {
        std::string s;
        for (auto& e : events)
            if (e.second == hostIndex)
                s += e.first;
        return s;
    }

    std::string describe() const
    {
        std::string s;
        for (auto& e : events)
        {
            s += e.first;
            s += std::to_string (e.second);
            s += ' ';
        }
        return s;
    }

    std::vector<std::pair<char, int>> events;
};

enum class EditorKind
{
    atScaleOne, // made directly and set to scale 1
    madeByHost  // through the processor, as a host makes it, and left as it comes
};

// What a test's name shows of its parameter (the enum's bytes otherwise).
[[maybe_unused]] void PrintTo (EditorKind kind, std::ostream* os) { *os << (kind == EditorKind::atScaleOne ? "at scale 1" : "made by the host"); }

class RestoredSession : public ProductTest, public ::testing::WithParamInterface<EditorKind>
{
protected:
    void SetUp() override
    {
        ProductTest::SetUp();
        QuendalEditor::setVersionCheckAddressForTesting ({});
        savedFactory = SorvaneProcessor::editorFactory;
        SorvaneProcessor::editorFactory = &createSorvaneEditor;
        processor = std::make_unique<SorvaneProcessor>();
        processor->addListener (&host);
    }

    void TearDown() override
    {
        editor.reset();
        test_pump::pumpMessages();
        processor->removeListener (&host);
        processor.reset();
        SorvaneProcessor::editorFactory = savedFactory;
        ProductTest::TearDown();
    }

    // "Double S" (whose Guard Band, 5.2, is not the mean of its Guard points,
    // 5.25) saved by an instance that never had an editor.
    static juce::MemoryBlock doubleSState()
    {
        SorvaneProcessor source;
        source.setCurrentProgram (programIndex (source, "Double S"));
        juce::MemoryBlock state;
        source.getStateInformation (state);
        return state;
    }

    static int programIndex (SorvaneProcessor& p, const juce::String& name)
    {
        for (int i = 0; i < p.getNumPrograms(); ++i)
            if (p.getProgramName (i) == name)
                return i;
        ADD_FAILURE() << "no program " << name;
        return 0;
    }

    void loadState (const juce::MemoryBlock& state)
    {
        processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    }

    // Every value the host sees, normalised.
    std::vector<float> values() const
    {
        std::vector<float> v;
        for (auto* p : processor->getParameters())
            v.push_back (p->getValue());
        return v;
    }

    std::vector<float> valuesOf (const juce::MemoryBlock& state) const
    {
        SorvaneProcessor reference;
        reference.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        std::vector<float> v;
        for (auto* p : reference.getParameters())
            v.push_back (p->getValue());
        return v;
    }

    SorvaneEditor& openEditor()
    {
        if (GetParam() == EditorKind::atScaleOne)
        {
            auto* e = new SorvaneEditor (processor.get());
            editor.reset (e);
            e->setScale (1.0f);
            return *e;
        }
        editor.reset (processor->createEditorIfNeeded());
        auto* e = dynamic_cast<SorvaneEditor*> (editor.get());
        EXPECT_NE (e, nullptr);
        return *e;
    }

    // The editor's ticks and every notification they post, for a while: a
    // pause in which nothing may reach the host.
    static void runMessageLoop (int ms)
    {
        test_pump::pumpUntil ([] { return false; }, ms);
        test_pump::pumpMessages();
    }

    // The editor's ticks and what they post until `done` holds; false when it
    // did not within the ceiling.
    static bool runMessageLoopUntil (const std::function<bool()>& done)
    {
        const bool held = test_pump::pumpUntil (done, ceilingMs);
        test_pump::pumpMessages();
        return held && done();
    }

    // Until the editor has ticked through its start-up (the curtain, the first
    // version check), however slowly the machine runs its ticks: everything
    // the editor does on its own when it opens.
    static ::testing::AssertionResult startedUp (const SorvaneEditor& e)
    {
        if (runMessageLoopUntil ([&e] { return e.tickCount >= QuendalEditor::lastCountedTick; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the editor ticked " << e.tickCount << " times";
    }

    // Until the user's move on the Guard curve or its knob has reached the host
    // whole: both sides' gestures ended and the coupling's hold passed.
    bool guardMoveDone (const SorvaneEditor& e) const
    {
        const auto ended = [this] (int index)
        {
            const auto kinds = host.of (hostIndexOf (index));
            return ! kinds.empty() && kinds.back() == 'e';
        };
        return ended (KVP.guard) && ended (KVP.bandGuardValue[0])
               && e.mainPanel.guardEditor.coupling.state == KV_CurveCoupling::idle;
    }

    // The Guard knob and the first Guard point show the processor's values.
    bool guardShown (const SorvaneEditor& e) const
    {
        auto& manager = processor->m_dado_param_manager;
        const auto* h = e.mainPanel.guardEditor.handle (0);
        return e.mainPanel.guardSlider.entries.front().slider->getValue() == manager.getParameter (KVP.guard)->getNormalizedValue()
               && h != nullptr && h->getParam().y == manager.getParameter (KVP.bandGuardValue[0])->getNormalizedValue();
    }

    // Nothing reached the host, every value is the state's, and the Guard
    // knob shows the Guard Band as stored.
    void expectRestoredUntouched (const std::vector<float>& expected, const SorvaneEditor& e) const
    {
        EXPECT_TRUE (host.events.empty()) << host.events.size() << " reports: " << host.describe();
        const auto now = values();
        ASSERT_EQ (now.size(), expected.size());
        for (size_t i = 0; i < now.size(); ++i)
            EXPECT_EQ (now[i], expected[i]) << processor->getParameters()[(int) i]->getName (64);

        auto& guard = *processor->m_dado_param_manager.getParameter (KVP.guard);
        EXPECT_NEAR (guard.getValue(), 5.2, 1e-4);
        EXPECT_EQ (e.mainPanel.guardSlider.entries.front().slider->getValue(), guard.getNormalizedValue());
    }

    int hostIndexOf (int index) const
    {
        auto* p = processor->getHostParameterForIndex (index);
        return p != nullptr ? p->getParameterIndex() : -1;
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    HostLog host;
    std::unique_ptr<SorvaneProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    SorvaneProcessor::EditorFactory savedFactory = nullptr;
};
} // namespace

TEST_P (RestoredSession, AProgramChosenBeforeTheEditorExistsStaysAsItIs)
{
    const auto expected = valuesOf (doubleSState());
    processor->setCurrentProgram (programIndex (*processor, "Double S"));
    ASSERT_EQ (values(), expected);
    host.events.clear();

    auto& e = openEditor();
    ASSERT_TRUE (startedUp (e));
    expectRestoredUntouched (expected, e);
}

TEST_P (RestoredSession, AStateLoadedBeforeTheEditorExistsStaysAsItIs)
{
    const auto state = doubleSState();
    const auto expected = valuesOf (state);
    loadState (state);
    ASSERT_EQ (values(), expected);
    host.events.clear();

    auto& e = openEditor();
    ASSERT_TRUE (startedUp (e));
    expectRestoredUntouched (expected, e);
}

TEST_P (RestoredSession, AStateLoadedWhileTheEditorIsOpenStaysAsItIs)
{
    const auto state = doubleSState();
    const auto expected = valuesOf (state);
    auto& e = openEditor();
    ASSERT_TRUE (startedUp (e));
    host.events.clear();

    loadState (state);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return guardShown (e); })) << "the editor shows the state";
    // What the editor could derive from what it shows (the Guard knob from
    // the points, whose mean is not the stored Guard Band) would come with
    // its next ticks: the pause is the check.
    runMessageLoop (500);
    expectRestoredUntouched (expected, e);
}

// A host may make its calls on one thread while another of its threads runs
// the plug-in's run loop, and with it JUCE's messages and the editor's paint
// (Carla can). JUCE's VST3 client takes whichever thread attached the view
// for its message thread until the run loop next calls in, so such a call
// may also come on a thread that JUCE holds for its message thread at the
// time but that does not run the editor. A program or a state from there
// changes the values only: what the editor paints (the curves' points and
// paths) is changed on the thread of its ticks, which takes the new values
// at its next tick.
TEST_P (RestoredSession, AProgramOrStateOnAnotherThreadOfTheHostReachesTheCurvesAtTheEditorsTick)
{
    const auto state = doubleSState();
    const int doubleS = programIndex (*processor, "Double S");
    auto& e = openEditor();
    ASSERT_TRUE (startedUp (e));
    KV_DragableComponentLine* const lines[] = { &e.mainPanel.depthEditor.line, &e.mainPanel.timingEditor.line,
                                                &e.mainPanel.guardEditor.line };
    struct Curves
    {
        std::vector<std::vector<juce::Point<float>>> points;
        std::vector<juce::Path> paths;
        bool operator== (const Curves& o) const { return points == o.points && paths == o.paths; }
    };
    const auto curves = [&]
    {
        Curves c;
        for (auto* line : lines)
        {
            c.points.push_back (line->points);
            c.paths.push_back (line->path);
        }
        return c;
    };

    const struct
    {
        const char* what;
        bool heldForMessageThread; // JUCE holds the calling thread for its message thread
        std::function<void()> call;
    } cases[] = {
        { "a program", true, [&] { processor->setCurrentProgram (doubleS); } },
        { "a program", false, [&] { processor->setCurrentProgram (doubleS); } },
        { "a state", true, [&] { loadState (state); } },
        { "a state", false, [&] { loadState (state); } },
    };
    HostThread hostThread;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.what) + (c.heldForMessageThread ? " on a thread JUCE holds for its message thread" : " on a plain thread"));
        // The curves start from the default program, shown by the editor.
        processor->setCurrentProgram (0);
        runMessageLoop (100);
        const auto before = curves();

        hostThread.run ([&] {
            if (c.heldForMessageThread)
                juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
            c.call();
        });
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        EXPECT_TRUE (curves() == before) << "the call changed what the editor paints on the host's thread";

        EXPECT_TRUE (runMessageLoopUntil ([&] { return guardShown (e) && ! (curves() == before); }))
            << "the editor's tick takes the new values";
    }
}

// The user's own moves after such a start are edits, each with its gesture:
// a turn of the Guard knob, and a Guard point moved, which the knob follows.
TEST_P (RestoredSession, TheUsersMovesAfterwardsAreEditsWithTheirGestures)
{
    processor->setCurrentProgram (programIndex (*processor, "Double S"));
    auto& e = openEditor();
    ASSERT_TRUE (startedUp (e));
    host.events.clear();

    auto& knob = *e.mainPanel.guardSlider.entries.front().slider;
    const auto before = knob.getValue();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent wheelEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                       0.0f, &knob, &knob, now, {}, now, 0, false);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f;
    knob.mouseWheelMove (wheelEvent, wheel);
    // The points follow at the editor's next tick.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return guardMoveDone (e); })) << host.describe();
    auto& guard = *processor->m_dado_param_manager.getParameter (KVP.guard);
    EXPECT_NE (guard.getNormalizedValue(), before);
    EXPECT_EQ (host.of (hostIndexOf (KVP.guard)), "bve");
    EXPECT_EQ (host.of (hostIndexOf (KVP.bandGuardValue[0])), "bve") << "the points follow the knob";

    // A point moved as a drag moves it (the coupling's hold has passed).
    host.events.clear();
    auto& curve = e.mainPanel.guardEditor;
    auto* h = curve.handle (0);
    ASSERT_TRUE (h != nullptr && h->active);
    const auto p = h->getParam();
    h->setParam (p.x, p.y + 0.1f, false);
    curve.dcValueChanged (h, false, true);
    // The knob follows at the editor's next tick.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return guardMoveDone (e); })) << host.describe();
    EXPECT_EQ (host.of (hostIndexOf (KVP.bandGuardValue[0])), "bve");
    EXPECT_EQ (host.of (hostIndexOf (KVP.guard)), "bve") << "the knob follows the point";
}

// A point the user moved just before a state loads: its writes, still on
// their way, come after the state and must not undo it, whether the editor
// stays (they arrive by the message loop) or closes at once (it sends what
// is left).
TEST_P (RestoredSession, AMoveStillOnItsWayWhenAStateLoadsGivesWayToTheState)
{
    const auto state = doubleSState();
    const auto expected = valuesOf (state);
    auto& point = *processor->m_dado_param_manager.getParameter (KVP.bandGuardValue[0]);
    for (const bool closeAtOnce : { false, true })
    {
        SCOPED_TRACE (closeAtOnce ? "the editor closes at once" : "the editor stays");
        auto& e = openEditor();
        ASSERT_TRUE (startedUp (e));
        auto& curve = e.mainPanel.guardEditor;
        auto* h = curve.handle (0);
        ASSERT_TRUE (h != nullptr && h->active);
        const auto p = h->getParam();
        h->setParam (p.x, p.y + 0.1f, false);
        curve.dcValueChanged (h, false, true);
        // Row 0's Value proxy: its write has not reached the parameter yet.
        ASSERT_NE (curve.proxyList[2]->getValue(), point.getNormalizedValue());
        host.events.clear();

        loadState (state);
        if (closeAtOnce)
        {
            editor.reset();
            // The writes were on their way: what the closing sent or posted
            // has come by now, and the pause is the check that nothing else does.
            runMessageLoop (300);
            EXPECT_TRUE (host.events.empty()) << host.describe();
            EXPECT_EQ (values(), expected);
            continue;
        }
        ASSERT_TRUE (runMessageLoopUntil ([&] { return guardShown (e); })) << "the editor shows the state";
        // The pause is the check: nothing the editor still had on its way
        // reaches the host afterwards.
        runMessageLoop (500);
        expectRestoredUntouched (expected, e);
        EXPECT_FLOAT_EQ (h->getParam().y, point.getNormalizedValue()) << "the point shows the state's value";
        editor.reset();
    }
}

INSTANTIATE_TEST_SUITE_P (Editors, RestoredSession, ::testing::Values (EditorKind::atScaleOne, EditorKind::madeByHost),
                          [] (const auto& info) { return info.param == EditorKind::atScaleOne ? "AtScaleOne" : "MadeByHost"; });

