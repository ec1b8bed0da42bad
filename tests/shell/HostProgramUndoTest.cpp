// Undo and redo over a program the host chose while the editor is open. The
// editor takes the program inside the host's call and derives what follows
// from it (a curve's knob taking its points' mean); after an undo or a redo
// it derives again from the points it was given. Those writes belong to the
// step that brought the points: the history moves one step per arrow, and
// every lit arrow changes something.
#include "shell/PluginEditor.h"

#include "../processor/ProductTestHome.h"
#include "support/MessagePump.h"

#include "processor/KVP.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The history's clock, moved on by the test between user actions: the writes
// of one action share a step, two actions never do.
uint32_t undoNow = 1000000;
uint32_t testUndoClock() { return undoNow; }

class HostProgramUndo : public ProductTest
{
protected:
    void SetUp() override
    {
        ProductTest::SetUp();
        QuendalEditor::setVersionCheckAddressForTesting ({});
        UndoClock::setSource (&testUndoClock);
        processor = std::make_unique<SorvaneProcessor>();
    }

    void TearDown() override
    {
        editor.reset();
        test_pump::pumpMessages();
        processor.reset();
        UndoClock::setSource (nullptr);
        ProductTest::TearDown();
    }

    // The editor with its ticks run by the test, past the start-up curtain.
    SorvaneEditor& open()
    {
        editor = std::make_unique<SorvaneEditor> (processor.get());
        auto& e = *editor;
        e.timerThread.stopThread (5000);
        test_pump::pumpMessages();
        for (int i = 0; i < QuendalEditor::curtainGoneTick; ++i)
            e.timerCallback();
        settle();
        return e;
    }

    // Two polls of the editor with what they post, and the end of the curve
    // couplings' hold: everything the editor does after a change. The clock
    // then moves on, as a user's next action comes later.
    void settle()
    {
        auto& panel = editor->mainPanel;
        for (int i = 0; i < 2; ++i)
        {
            editor->timerCallback();
            test_pump::pumpMessages();
        }
        panel.depthEditor.timerCallback();
        panel.timingEditor.timerCallback();
        panel.guardEditor.timerCallback();
        undoNow += 10000;
    }

    DadoParamManager& manager() { return processor->m_dado_param_manager; }

    // Every value (normalised) and the current preset.
    struct State
    {
        std::vector<float> values;
        int preset = -1;
        // Alike but for float rounding, far below what any control shows (a
        // knob set from its points' mean may differ from the mean in the last
        // bit).
        bool operator== (const State& other) const
        {
            if (preset != other.preset || values.size() != other.values.size())
                return false;
            for (size_t i = 0; i < values.size(); ++i)
                if (std::abs (values[i] - other.values[i]) > 1.0e-6f)
                    return false;
            return true;
        }
    };

    friend void PrintTo (const State& s, std::ostream* os) { *os << "preset " << s.preset << ", " << s.values.size() << " values"; }

    State state()
    {
        State s;
        auto& set = manager().getParamManager();
        const juce::ScopedLock sl (manager().getLock());
        for (int i = 0; i < set.size(); ++i)
            s.values.push_back (set[i]->getNormalizedValue());
        s.preset = set.getCurrentPreset();
        return s;
    }

    juce::String differences (const State& a, const State& b)
    {
        juce::String text;
        if (a.preset != b.preset)
            text << "preset " << a.preset << " / " << b.preset << "; ";
        auto& set = manager().getParamManager();
        for (size_t i = 0; i < a.values.size() && i < b.values.size(); ++i)
            if (a.values[i] != b.values[i])
                text << set[static_cast<int> (i)]->getName() << " " << juce::String (a.values[i], 9) << " / " << juce::String (b.values[i], 9) << "; ";
        return text;
    }

    // A click on a toolbar arrow, which must be lit, and the editor's polls after it.
    ::testing::AssertionResult press (juce::ToggleButton& arrow)
    {
        if (! arrow.isEnabled())
            return ::testing::AssertionFailure() << "the arrow is not lit";
        editor->buttonClicked (&arrow);
        settle();
        return ::testing::AssertionSuccess();
    }

    int undoSteps() { return manager().undoInfo.getUndoItemsCount(); }
    int redoSteps() { return manager().undoInfo.getRedoItemsCount(); }

    juce::ScopedJuceInitialiser_GUI juceInit;
    std::unique_ptr<SorvaneProcessor> processor;
    std::unique_ptr<SorvaneEditor> editor;
};
} // namespace

// A tester's rounds in a host: the Depth knob turned, a program chosen in the
// host, then Undo, Undo, Redo, Redo. "Double S" brings a Guard knob that is
// not its points' mean, which the open editor derives.
TEST_F (HostProgramUndo, EachArrowMovesOneStepAndChangesTheState)
{
    auto& e = open();
    const int programs[] = { 1, 2, 3, 4, 0, 2 };
    float depth = 0.15f;
    for (const int program : programs)
    {
        SCOPED_TRACE ("program " + std::to_string (program));
        const auto beforeEdit = state();
        depth += 0.1f;
        processor->setParameterNotifyingHost (KVP.depth, depth);
        settle();
        const auto edited = state();
        ASSERT_NE (edited, beforeEdit);
        const int stepsAfterEdit = undoSteps();

        processor->setCurrentProgram (program);
        settle();
        const auto chosen = state();
        ASSERT_EQ (chosen.preset, program);
        EXPECT_EQ (undoSteps(), stepsAfterEdit + 1) << "the program is one step, what the editor derived from it included";
        EXPECT_EQ (redoSteps(), 0);

        struct Move
        {
            juce::ToggleButton& arrow;
            const State& expected;
            const char* name;
        };
        const Move moves[] = { { e.undoButton, edited, "undo to before the program" },
                               { e.undoButton, beforeEdit, "undo to before the edit" },
                               { e.redoButton, edited, "redo to the edit" },
                               { e.redoButton, chosen, "redo to the program" } };
        auto previous = chosen;
        int undoCount = undoSteps();
        for (const auto& move : moves)
        {
            SCOPED_TRACE (move.name);
            const bool backwards = &move.arrow == &e.undoButton;
            ASSERT_TRUE (press (move.arrow));
            const auto now = state();
            EXPECT_NE (now, previous) << "the arrow changed nothing";
            EXPECT_EQ (now, move.expected) << differences (now, move.expected);
            undoCount += backwards ? -1 : 1;
            EXPECT_EQ (undoSteps(), undoCount) << "an undo or a redo records nothing of its own";
            EXPECT_EQ (undoSteps() + redoSteps(), stepsAfterEdit + 1);
            previous = now;
        }
        EXPECT_FALSE (e.redoButton.isEnabled()) << "the program was the last step";
    }
}

namespace
{
// A host that takes every value the plug-in reports as an edit and hands it
// back to the processor as its own write with its next block, as Ardour 7.3
// does: a value reported before the plug-in changed it again comes back
// stale.
struct HandingBackHost : juce::AudioProcessorListener
{
    struct Event
    {
        char kind; // 'b', 'v' or 'e'
        int index; // the host's parameter index
        float value;
    };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.push_back ({ 'v', index, value });
        toHandBack.emplace_back (index, value);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.push_back ({ 'b', index, 0.0f }); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.push_back ({ 'e', index, 0.0f }); }

    // The host's next block: what it was told comes back as its writes.
    void handBack (juce::AudioProcessor& processor)
    {
        const auto values = std::exchange (toHandBack, {});
        for (auto [index, value] : values)
            processor.getParameters()[index]->setValue (value);
    }

    std::vector<Event> events;
    std::vector<std::pair<int, float>> toHandBack;
};

// The tester's rounds of the issue, with the session on a factory program
// saved and reopened, so that its knobs are as stored (for "Double S" and
// "Triple S" not their points' mean), in a host that hands every reported
// value back with its next block.
class StoredProgramUndo : public HostProgramUndo
{
protected:
    void TearDown() override
    {
        detachHost();
        HostProgramUndo::TearDown();
    }

    void detachHost()
    {
        if (processor != nullptr)
            processor->removeListener (&host);
        host.events.clear();
        host.toHandBack.clear();
    }

    // A new instance on the program, with the editor made afterwards.
    SorvaneEditor& reopenOn (const juce::String& name)
    {
        detachHost();
        editor.reset();
        test_pump::pumpMessages();
        processor = std::make_unique<SorvaneProcessor>();
        processor->setCurrentProgram (programNamed (name));
        auto& e = open();
        processor->addListener (&host);
        return e;
    }

    int programNamed (const juce::String& name)
    {
        for (int i = 0; i < processor->getNumPrograms(); ++i)
            if (processor->getProgramName (i) == name)
                return i;
        ADD_FAILURE() << "no program " << name;
        return 0;
    }

    int hostIndexOf (int index)
    {
        auto* p = processor->getHostParameterForIndex (index);
        return p != nullptr ? p->getParameterIndex() : -1;
    }

    // A user's action and what follows it: the editor's next tick, the
    // host's next block, then everything else the editor does.
    void act (const std::function<void()>& action)
    {
        action();
        editor->timerCallback();
        test_pump::pumpMessages();
        host.handBack (*processor);
        settle();
        host.handBack (*processor);
        settle();
    }

    void wheelDepthUp (int notches)
    {
        auto& knob = *editor->mainPanel.depthSlider.entries.front().slider;
        for (int notch = 0; notch < notches; ++notch)
        {
            const auto now = juce::Time::getCurrentTime();
            const juce::MouseEvent at (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                       0.0f, &knob, &knob, now, {}, now, 0, false);
            juce::MouseWheelDetails wheel {};
            wheel.deltaY = 1.0f;
            knob.mouseWheelMove (at, wheel);
        }
    }

    // The same setting: every value alike but the curves' knobs, each of
    // which is as expected or at its points' mean (which the editor derives).
    ::testing::AssertionResult sameSetting (const State& now, const State& expected)
    {
        if (now.preset != expected.preset)
            return ::testing::AssertionFailure() << "preset " << now.preset << ", expected " << expected.preset;
        const struct
        {
            int master;
            const std::vector<int>& actives;
            const std::vector<int>& points;
        } curves[] = { { KVP.depth, KVP.bandDepthActive, KVP.bandDepthValue },
                       { KVP.timing, KVP.bandTimingActive, KVP.bandTimingValue },
                       { KVP.guard, KVP.bandGuardActive, KVP.bandGuardValue } };
        const auto at = [&now] (int index) { return now.values[static_cast<size_t> (index)]; };
        const auto atPointsMean = [&] (int index)
        {
            for (const auto& curve : curves)
            {
                if (curve.master != index)
                    continue;
                float sum = 0.0f;
                int n = 0;
                for (size_t k = 0; k < curve.actives.size(); ++k)
                    if (at (curve.actives[k]) > 0.5f)
                    {
                        sum += at (curve.points[k]);
                        ++n;
                    }
                return n > 0 && std::abs (at (index) - sum / static_cast<float> (n)) <= 1.0e-5f;
            }
            return false;
        };

        auto failure = ::testing::AssertionFailure();
        bool same = true;
        for (size_t i = 0; i < now.values.size(); ++i)
        {
            const int index = static_cast<int> (i);
            if (std::abs (now.values[i] - expected.values[i]) <= 1.0e-6f || atPointsMean (index))
                continue;
            same = false;
            failure << manager().getParamManager()[index]->getName() << " " << juce::String (now.values[i], 6)
                    << ", expected " << juce::String (expected.values[i], 6) << "; ";
        }
        return same ? ::testing::AssertionSuccess() : failure;
    }

    // Every value that differs between the two states went out while the
    // host heard its first `count` events, in a gesture, as it is now.
    void expectToldInGestures (const State& before, const State& now, size_t count)
    {
        for (size_t i = 0; i < now.values.size(); ++i)
        {
            const int hostIndex = hostIndexOf (static_cast<int> (i));
            if (now.values[i] == before.values[i] || hostIndex < 0)
                continue;
            std::string kinds;
            float told = -1.0f;
            for (size_t k = 0; k < count && k < host.events.size(); ++k)
                if (const auto& event = host.events[k]; event.index == hostIndex)
                {
                    kinds += event.kind;
                    if (event.kind == 'v')
                        told = event.value;
                }
            const auto name = manager().getParamManager()[static_cast<int> (i)]->getName();
            EXPECT_EQ (kinds, "bve") << name;
            EXPECT_FLOAT_EQ (told, processor->getParameters()[hostIndex]->getValue()) << name;
        }
    }

    // Every value each curve's knob holds after each change the editor's poll
    // reports during `action`: what a host reading the values at that moment
    // (an audio block running meanwhile) would be told.
    std::vector<std::array<float, 3>> knobsOnTheWay (const std::function<void()>& action)
    {
        struct Sampler : KV_UI_State::Listener
        {
            void uiStateChanged (int, double, unsigned) override { sample(); }
            std::function<void()> sample;
        } sampler;
        std::vector<std::array<float, 3>> samples;
        sampler.sample = [&]
        {
            samples.push_back ({ manager().getParameter (KVP.depth)->getNormalizedValue(),
                                 manager().getParameter (KVP.timing)->getNormalizedValue(),
                                 manager().getParameter (KVP.guard)->getNormalizedValue() });
        };
        editor->uiState.addListener (&sampler);
        act (action);
        editor->uiState.removeListener (&sampler);
        return samples;
    }

    // Each knob takes at most two values on the way: the one the change
    // brings, then its points' mean, derived once from all the points the
    // change brought. A mean taken while some points were still the last
    // state's would mix the two.
    void expectNoMixOnTheWay (const std::vector<std::array<float, 3>>& samples, const State& before)
    {
        const int knobs[] = { KVP.depth, KVP.timing, KVP.guard };
        for (size_t k = 0; k < 3; ++k)
        {
            std::vector<float> taken { before.values[static_cast<size_t> (knobs[k])] };
            for (const auto& sample : samples)
                if (sample[k] != taken.back())
                    taken.push_back (sample[k]);
            juce::String text;
            for (const float v : taken)
                text << juce::String (v, 6) << " ";
            EXPECT_LE (taken.size(), 3u) << manager().getParameter (knobs[k])->getName() << " took " << text;
        }
    }

    // One round: the Depth knob wheeled up five notches, program `to` chosen
    // in the host or in the editor's preset menu, then Undo, Undo, Redo,
    // Redo in the editor.
    void round (const juce::String& from, const juce::String& to, bool inEditorsMenu)
    {
        auto& e = reopenOn (from);
        const auto stored = state();
        act ([this] { wheelDepthUp (5); });
        const auto edited = state();
        ASSERT_NE (edited.values[static_cast<size_t> (KVP.depth)], stored.values[static_cast<size_t> (KVP.depth)]);
        const int stepsAfterEdit = undoSteps();

        const int program = programNamed (to);
        const auto beforeChoice = state();
        const auto choosing = knobsOnTheWay ([&]
                                             {
                                                 if (inEditorsMenu)
                                                     e.presetBox.setSelectedId (program + 1, juce::sendNotificationSync);
                                                 else
                                                     processor->setCurrentProgram (program);
                                             });
        const auto chosen = state();
        expectNoMixOnTheWay (choosing, beforeChoice);
        ASSERT_EQ (chosen.preset, program);
        ASSERT_EQ (undoSteps(), stepsAfterEdit + 1) << "the program is one step, what the editor derived from it included";

        struct Move
        {
            juce::ToggleButton& arrow;
            const State& expected;
            const char* name;
        };
        const Move moves[] = { { e.undoButton, edited, "Undo 1 (the edit)" },
                               { e.undoButton, stored, "Undo 2 (the stored program)" },
                               { e.redoButton, edited, "Redo 1 (the edit)" },
                               { e.redoButton, chosen, "Redo 2 (the program)" } };
        int undoCount = undoSteps();
        for (const auto& move : moves)
        {
            SCOPED_TRACE (move.name);
            ASSERT_TRUE (move.arrow.isEnabled()) << "the arrow is not lit";
            const auto before = state();
            host.events.clear();
            size_t heardWithTheClick = 0;
            const auto onTheWay = knobsOnTheWay ([&]
                                                 {
                                                     editor->buttonClicked (&move.arrow);
                                                     heardWithTheClick = host.events.size();
                                                 });
            const auto now = state();
            expectNoMixOnTheWay (onTheWay, before);
            undoCount += &move.arrow == &e.undoButton ? -1 : 1;
            EXPECT_EQ (undoSteps(), undoCount) << "an arrow records nothing of its own";
            EXPECT_EQ (undoSteps() + redoSteps(), stepsAfterEdit + 1);
            EXPECT_TRUE (sameSetting (now, move.expected));
            expectToldInGestures (before, now, heardWithTheClick);
            for (size_t k = heardWithTheClick; k < host.events.size(); ++k)
                ADD_FAILURE() << "after the click: " << host.events[k].kind << " "
                              << processor->getParameters()[host.events[k].index]->getName (64);
        }
        EXPECT_FALSE (e.redoButton.isEnabled()) << "the program was the last step";
    }

    HandingBackHost host;
};
} // namespace

// Each arrow moves one step, records none, and gives its state whole; every
// value an arrow changes, what the editor derives included (the Depth knob
// after an undo of the Depth edit), reaches the host with its click, in a
// gesture, as it ends up, and nothing goes out after it.
TEST_F (StoredProgramUndo, FromEveryFactoryProgramEachArrowGivesItsStateAndTheHostHearsItWithTheClick)
{
    const char* names[] = { "Default", "Balancer", "Double S", "Triple S", "Double Notch" };
    for (int from = 0; from < 5; ++from)
        for (int to = 0; to < 5; ++to)
            if (to != from)
            {
                const bool inEditorsMenu = (from + to) % 2 == 0;
                SCOPED_TRACE (juce::String ("from ") + names[from] + " to " + names[to]
                              + (inEditorsMenu ? " in the editor's menu" : " in the host"));
                round (names[from], names[to], inEditorsMenu);
            }
}

namespace
{
// A host each of whose calls (a gesture's begin or end, a value) takes longer
// than the history's glue window: the history's clock moves on inside every
// call, as it does while a slowed host (Ardour under a debugger) takes its
// time.
struct SlowHost : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { takeTime(); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { takeTime(); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { takeTime(); }
    static void takeTime() { undoNow += DadoParamManager::glueMillis + 10; }
};
} // namespace

// One edit of the Depth knob, on a program whose knobs are not their points'
// mean, is one undo step however long each of the host's calls takes: the
// points the knob moves are part of the edit, whenever they are written.
// Edits: a wheel turn of five notches, with the editor's poll after each
// notch (a hand slower than the editor's ticks) or after the last; a drag in
// five moves with pauses longer than the history's time windows; five key
// steps. Undo gives the program whole, Redo the edited state.
TEST_F (StoredProgramUndo, OneEditOfTheKnobIsOneStepHoweverSlowTheHostsCalls)
{
    enum class Edit
    {
        wheelPolledAfterEachNotch,
        wheelPolledAfterTheTurn,
        dragWithPauses,
        keySteps
    };
    const struct
    {
        Edit edit;
        const char* name;
    } edits[] = { { Edit::wheelPolledAfterEachNotch, "a wheel turn polled after each notch" },
                  { Edit::wheelPolledAfterTheTurn, "a wheel turn polled after the turn" },
                  { Edit::dragWithPauses, "a drag with pauses" },
                  { Edit::keySteps, "key steps" } };
    const auto poll = [this]
    {
        editor->timerCallback();
        test_pump::pumpMessages();
    };

    for (const char* program : { "Triple S", "Double S" })
        for (const auto& c : edits)
        {
            SCOPED_TRACE (juce::String (program) + ", " + c.name);
            auto& e = reopenOn (program);
            SlowHost slowHost;
            processor->addListener (&slowHost);
            const auto stored = state();
            const int stepsBefore = undoSteps();

            act ([&]
                 {
                     auto& panel = editor->mainPanel;
                     auto& knob = *panel.depthSlider.entries.front().slider;
                     switch (c.edit)
                     {
                         case Edit::wheelPolledAfterEachNotch:
                         case Edit::wheelPolledAfterTheTurn:
                             for (int notch = 0; notch < 5; ++notch)
                             {
                                 wheelDepthUp (1);
                                 if (c.edit == Edit::wheelPolledAfterEachNotch)
                                     poll();
                             }
                             break;
                         case Edit::dragWithPauses:
                         {
                             const juce::Slider::ScopedDragNotification drag (knob);
                             for (int move = 0; move < 5; ++move)
                             {
                                 knob.setValue (knob.getValue() + 0.02, juce::sendNotificationSync);
                                 poll();
                                 undoNow += DadoParamManager::extendMillis + 500;
                             }
                             break;
                         }
                         case Edit::keySteps:
                             panel.keyHandler.enabled = true;
                             panel.keyHandler.mouseFocus = false;
                             for (int step = 0; step < 5; ++step)
                             {
                                 panel.keyHandler.keyPressed (juce::KeyPress ('W'), false);
                                 poll();
                             }
                             break;
                     }
                 });
            const auto edited = state();
            ASSERT_GT (edited.values[static_cast<size_t> (KVP.depth)], stored.values[static_cast<size_t> (KVP.depth)]);
            EXPECT_EQ (undoSteps(), stepsBefore + 1) << "one edit, one step";

            ASSERT_TRUE (press (e.undoButton));
            EXPECT_TRUE (sameSetting (state(), stored));
            EXPECT_EQ (undoSteps(), stepsBefore);
            ASSERT_TRUE (press (e.redoButton));
            EXPECT_TRUE (sameSetting (state(), edited));
            processor->removeListener (&slowHost);
        }
}

// Two wheel turns of Depth are one step when the second begins less than the
// history's extend window after the first ended, and two steps otherwise; the
// time the host's calls take is no pause of the hand.
TEST_F (StoredProgramUndo, TwoWheelTurnsAreTwoStepsOnlyAfterAPause)
{
    for (const uint32_t pause : { DadoParamManager::extendMillis - 1, DadoParamManager::extendMillis })
    {
        SCOPED_TRACE ("a pause of " + std::to_string (pause) + " ms");
        auto& e = reopenOn ("Triple S");
        SlowHost slowHost;
        processor->addListener (&slowHost);
        const auto stored = state();
        const int stepsBefore = undoSteps();

        State first;
        act ([&]
             {
                 wheelDepthUp (2);
                 editor->timerCallback();
                 test_pump::pumpMessages();
                 first = state();
                 undoNow += pause;
                 wheelDepthUp (2);
             });
        const bool twoSteps = pause >= DadoParamManager::extendMillis;
        ASSERT_EQ (undoSteps(), stepsBefore + (twoSteps ? 2 : 1));
        ASSERT_TRUE (press (e.undoButton));
        if (twoSteps)
        {
            EXPECT_TRUE (sameSetting (state(), first));
            ASSERT_TRUE (press (e.undoButton));
        }
        EXPECT_TRUE (sameSetting (state(), stored));
        processor->removeListener (&slowHost);
    }
}
