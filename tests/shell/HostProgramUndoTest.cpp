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

#include <cmath>
#include <memory>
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
