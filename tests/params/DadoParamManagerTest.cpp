/*
 * Drives one DadoParamManager as an editor, a host and the DSP would, then checks the values,
 * change bits, cause bits and undo history that result. The FrontEnd tests run on a ManualClock,
 * so time passes just where a test moves it and the grouping windows can be met to the
 * millisecond. A write from the UI side can open an undo step or join the newest one; undo and
 * redo then swap the value held in the step with the live one, so it can travel both ways.
 * Whole-state steps are pushed by hand before the state is changed, because a step holds what undo
 * must bring back. The band tests at the end build their own managers, whose parameter sets have
 * dynamic bands or a flat-gain member.
 */
#include "TestParamSet.h"
#include "params/DadoParamManager.h"

#include <gtest/gtest.h>

using namespace TestParamSet;
using UndoInfo = DadoUndoInfo;

namespace
{
// gtest builds a new fixture object for every test, so no history, cause bit or touched parameter
// carries over from one test to the next.
class FrontEnd : public ::testing::Test
{
protected:
    // Keep this as the first member. Members are built in the order of declaration and destroyed
    // in reverse, so the clock exists before the manager is built and outlives it.
    ManualClock clock;
    DadoParamManager dado { make(), "Sorvane.conf" };
    // A reference to the set held by dado, so it must be declared after dado. Tests use it to
    // switch presets and A/B sides directly and push the matching undo step themselves.
    ParamManager& set = dado.getParamManager();

    // Dereferences the slot without a check, so pass an index that holds a parameter.
    Parameter& p (int index) { return *set[index]; }
    float norm (int index) { return p (index).getNormalizedValue(); }
    // Index 0 is the step that the next undo takes back. Call this again after a change instead of
    // keeping the reference, since the history may have moved on.
    const UndoInfo::UndoEntry& newest() { return dado.undoInfo.getUndoItem (0); }

    // What the editor's poller does once it has reported a parameter.
    void poll (int index)
    {
        // Both are needed to return a parameter to rest: the change bits and the cause bits are
        // stored apart, and clearing one leaves the other standing.
        p (index).clearChangedBits (ChangedBit::Editor);
        p (index).setChangeCauseBits (0);
    }
};
} // namespace

TEST_F (FrontEnd, ConstructionMarksEveryParameterBuilt)
{
    // Index -1 asks for the causes of all parameters joined together; a real index such as 57 asks
    // for that one alone.
    EXPECT_EQ (dado.getParamChangeFlags (-1), ChangeCause::FrontEndBuilt);
    EXPECT_EQ (dado.getParamChangeFlags (57), ChangeCause::FrontEndBuilt);
    EXPECT_EQ (dado.indexByName ("p57"), 57);
    // An unknown name gives 0, which is also a real index, so a caller can't tell a miss from a
    // hit on parameter 0 by the result alone.
    EXPECT_EQ (dado.indexByName ("nothing"), 0);
    EXPECT_EQ (dado.getConfigFile().getFileName(), "Sorvane.conf");
    EXPECT_FALSE (dado.undoInfo.canUndo());
}

// Runs one write per side against a table of expected results. The masks differ by one bit: the
// host's 0xfffb leaves 0x4 clear and the DSP's 0xfffe leaves 0x1 clear, while the editor's 0xffff
// sets all sixteen.
TEST_F (FrontEnd, WriteSidesUseTheirMasksAndCauses)
{
    struct Case
    {
        const char* side;
        unsigned mask, cause;
    };
    const Case cases[] = { { "ui", 0xffff, ChangeCause::Editor }, { "host", 0xfffb, ChangeCause::HostAutomation }, { "dsp", 0xfffe, ChangeCause::DSP } };
    // Moves on by one for each case, so the bits read after a write come from that write and not
    // from the side tested before it.
    int index = firstPlain;
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.side);
        // Both flags are put to the opposite of the expected result in each pass; otherwise the
        // first write would satisfy the checks for the later sides too.
        dado.abEqual = true;
        dado.changedByUser = false;
        const std::string side = c.side;
        if (side == "ui")
            dado.changeParameterFromUI (index, 0.25f);
        else if (side == "host")
            dado.setParameterFromHost (index, 0.25f);
        else
            dado.setParameterFromDSP (index, 0.25f);
        EXPECT_EQ (p (index).getChangedBits(), c.mask);
        // Causes add up: the new one is joined to the FrontEndBuilt bit left from construction and
        // doesn't replace it.
        EXPECT_EQ (dado.getParamChangeFlags (index), ChangeCause::FrontEndBuilt | c.cause);
        EXPECT_FALSE (dado.abEqual);
        EXPECT_TRUE (dado.changedByUser);
        // The plain parameters run from 0 to 100, so normalized 0.25 reads back as 25.0.
        EXPECT_EQ (p (index).getLogicalValue(), 25.0);
        ++index;
    }
    EXPECT_EQ (dado.undoInfo.getUndoItemsCount(), 1) << "only the editor side records history";
}

// For the host and DSP sides an equal value is a complete no-op, which leaves bits, causes and
// both flags alone. The editor side sets them regardless, but the history still compares values
// and adds no step.
TEST_F (FrontEnd, HostAndDspIgnoreAnEqualValueButTheEditorStillWrites)
{
    dado.abEqual = true;
    dado.changedByUser = false;
    // Read back from the parameter instead of written as a literal, so that the comparison inside
    // the manager sees exactly the same float.
    const float current = norm (10);
    dado.setParameterFromHost (10, current);
    dado.setParameterFromDSP (10, current);
    EXPECT_EQ (p (10).getChangedBits(), 0u);
    EXPECT_EQ (dado.getParamChangeFlags (10), ChangeCause::FrontEndBuilt);
    EXPECT_TRUE (dado.abEqual);
    EXPECT_FALSE (dado.changedByUser);

    dado.changeParameterFromUI (10, current);
    EXPECT_EQ (p (10).getChangedBits(), 0xffffu);
    EXPECT_EQ (dado.getParamChangeFlags (10), ChangeCause::FrontEndBuilt | ChangeCause::Editor);
    EXPECT_FALSE (dado.abEqual);
    EXPECT_TRUE (dado.changedByUser);
    EXPECT_FALSE (dado.undoInfo.canUndo()) << "an unchanged value records no step";
}

TEST_F (FrontEnd, PollerClearsCauses)
{
    dado.changeParameterFromUI (3, 0.5f);
    // One edited parameter is enough to make Editor show up in the joined result for -1.
    EXPECT_EQ (dado.getParamChangeFlags (-1), ChangeCause::FrontEndBuilt | ChangeCause::Editor);
    poll (3);
    EXPECT_EQ (dado.getParamChangeFlags (3), 0u);
    // Polling parameter 3 must not disturb its neighbour; the reset with -1 below is the call that
    // clears them all.
    EXPECT_EQ (dado.getParamChangeFlags (4), ChangeCause::FrontEndBuilt);
    dado.resetParamChangeFlags (-1);
    EXPECT_EQ (dado.getParamChangeFlags (-1), 0u);
}

// Tries both ways into the history: a touch, change and release gesture, and then a lone change
// 2000 ms later, when no grouping could hide a step. The value itself is still written.
TEST_F (FrontEnd, NoUndoParameterNeverEntersHistory)
{
    dado.touchParameterFromUI (noUndo);
    dado.changeParameterFromUI (noUndo, 0.7f);
    dado.releaseParameterFromUI (noUndo);
    clock.advance (2000);
    dado.changeParameterFromUI (noUndo, 0.2f);
    EXPECT_FALSE (dado.undoInfo.canUndo());
    EXPECT_FLOAT_EQ (norm (noUndo), 0.2f);
}

// Changes of different parameters merge if they come close together: 30 ms apart they share a
// step, 60 ms apart they don't.
TEST_F (FrontEnd, QuickChangesOfSeveralParametersFormOneStep)
{
    dado.changeParameterFromUI (10, 0.1f);
    clock.advance (30);
    dado.changeParameterFromUI (11, 0.2f);
    ASSERT_EQ (dado.undoInfo.getUndoItemsCount(), 1);
    // Merging a second parameter turns the step from opParameter, with a single paramValue, into
    // opParameters, whose valueMap holds the value from before the change for each index.
    EXPECT_EQ (newest().op, UndoInfo::opParameters);
    EXPECT_EQ (newest().valueMap, (std::map<int, float> { { 10, 0.5f }, { 11, 0.5f } }));

    clock.advance (60);
    dado.changeParameterFromUI (12, 0.3f);
    EXPECT_EQ (dado.undoInfo.getUndoItemsCount(), 2);
    EXPECT_EQ (newest().op, UndoInfo::opParameter);
}

// The same parameter has a wider window than different ones: pauses of 500 ms are far too long for
// the glue of two parameters, yet these twenty writes stay together.
TEST_F (FrontEnd, OneParameterMovedInPausesBelowASecondStaysOneStep)
{
    for (int i = 0; i < 20; ++i)
    {
        dado.changeParameterFromUI (10, static_cast<float> (i) / 20.0f);
        clock.advance (500);
    }
    ASSERT_EQ (dado.undoInfo.getUndoItemsCount(), 1);
    // Merging keeps the first old value. The writes run from 0.0 to 0.95, but one undo has to go
    // back to 0.5, where the parameter stood at the start.
    EXPECT_EQ (newest().paramValue, 0.5f) << "holds the value before the first change";
    // The step's time follows the latest write, so the window slides along with the movement. The
    // loop advances the clock once more after its last write, hence the 500 taken off.
    EXPECT_EQ (newest().time, clock.now - 500);

    clock.advance (499); // 999 ms since the last change
    dado.changeParameterFromUI (10, 0.9f);
    EXPECT_EQ (dado.undoInfo.getUndoItemsCount(), 1);
    // Exactly 1000 ms is already outside the window, while the 999 ms above were still inside.
    clock.advance (1000);
    dado.changeParameterFromUI (10, 0.8f);
    EXPECT_EQ (dado.undoInfo.getUndoItemsCount(), 2);
}

// The millisecond counter is 32 bits wide and starts over at 0. Ages must therefore be taken as an
// unsigned difference; comparing the two times directly would make the later write look older.
TEST_F (FrontEnd, GroupingSurvivesTheCounterWrapping)
{
    // This is 0xfffffff5, so eleven ticks lead to 0 and fifteen more to the next write: 11 + 15 =
    // 26.
    clock.now = 0xffffffffu - 10;
    dado.changeParameterFromUI (10, 0.1f);
    clock.now = 15; // 26 ms later, across the wrap
    dado.changeParameterFromUI (11, 0.2f);
    EXPECT_EQ (dado.undoInfo.getUndoItemsCount(), 1);
    EXPECT_EQ (newest().op, UndoInfo::opParameters);
}

// Touch opens a gesture, changes belong to it, and release closes it. On release the final value
// is compared with the one at the touch, which decides whether a step remains.
TEST_F (FrontEnd, DragProtocol)
{
    // A drag that ends where it began leaves the history as it was.
    dado.undoChanged = false;
    // Remembers 0.5 as the starting value. The drag below goes to 0.9 and returns to 0.5, so
    // nothing is left to undo.
    dado.touchParameterFromUI (10);
    EXPECT_TRUE (dado.changeParameterFromUI (10, 0.9f));
    dado.changeParameterFromUI (10, 0.5f);
    dado.releaseParameterFromUI (10);
    EXPECT_FALSE (dado.undoInfo.canUndo());
    // The flag reports activity in the history during the drag, even though the history ends up
    // with no step.
    EXPECT_TRUE (dado.undoChanged);
    EXPECT_FALSE (dado.isTouched (10));

    // One that ends elsewhere leaves one step holding the value at the touch.
    dado.touchParameterFromUI (10);
    // Going from 0.5 over 0.7 to 0.8 has to leave 0.5 in the step, not the 0.7 in between.
    dado.changeParameterFromUI (10, 0.7f);
    clock.advance (10);
    dado.changeParameterFromUI (10, 0.8f);
    dado.releaseParameterFromUI (10);
    ASSERT_EQ (dado.undoInfo.getUndoItemsCount(), 1);
    EXPECT_EQ (newest().paramValue, 0.5f);
    // The return value tells whether the parameter is being touched: true inside the gesture
    // above, false after the release. The write is carried out in both cases' normal way, gesture
    // or not.
    EXPECT_FALSE (dado.changeParameterFromUI (10, 0.1f)) << "no gesture open any more";
}

// The values a user's edit of a control moves along (a curve's knob, its
// points) join the edit's step for what they are, however late they are
// written; the step is the edit's own, not merged by time into an older one.
TEST_F (FrontEnd, TheValuesAnEditMovesJoinItsStepHoweverLateTheyCome)
{
    // Using the noUndo parameter as the knob keeps its own writes out of the history, so the step
    // counts below come from the other parameters alone.
    const int knob = noUndo, a = 10, b = 11; // a and b at 0.5
    // Leaves a recent step for the edit to be confused with: no time passes before the first write
    // to a, so by time alone the two would merge.
    dado.changeParameterFromUI (12, 0.9f);
    const int older = dado.undoInfo.getUndoItemsCount();

    const auto writeFor = [this] (int edit, int index, float value)
    {
        // Has to be a named object. It marks writes as part of the edit for as long as it lives,
        // and an unnamed temporary would be gone before the next line ran.
        const DadoParamManager::ScopedWritesOfEdit partOfEdit (dado, edit);
        dado.changeParameterFromUI (index, value);
    };

    // Edit ids are non-zero, because 0 is the answer for a parameter whose latest write belonged
    // to no edit.
    const int edit = dado.beginEditFromUI (knob);
    EXPECT_NE (edit, 0);
    dado.changeParameterFromUI (knob, 0.7f);
    dado.endEditFromUI (knob);
    // The link from the knob to its edit outlives endEditFromUI; this is how a value written later
    // can find the step it belongs to.
    EXPECT_EQ (dado.editOfLatestWriteFromUI (knob), edit);
    writeFor (edit, a, 0.1f); // within the glue window of the older step
    EXPECT_EQ (dado.undoInfo.getUndoItemsCount(), older + 1) << "a step of its own";
    clock.advance (5000);
    // 5000 ms is beyond the time windows, so the edit's id is what brings these writes into the
    // step. The second write to a leaves the stored 0.5 alone.
    writeFor (edit, b, 0.2f);
    writeFor (edit, a, 0.3f);
    ASSERT_EQ (dado.undoInfo.getUndoItemsCount(), older + 1);
    EXPECT_EQ (newest().valueMap, (std::map<int, float> { { a, 0.5f }, { b, 0.5f } })) << "the values before the edit";

    // The step is no longer the newest (an undo, or another step, came
    // between): a late value makes a new step of the edit, and does not join
    // what came between.
    clock.advance (5000);
    // Adds a step of its own (older + 2) on top of the edit's. The late write to b then can't
    // reach the edit's step and opens a third (older + 3).
    dado.changeParameterFromUI (13, 0.9f);
    writeFor (edit, b, 0.4f);
    ASSERT_EQ (dado.undoInfo.getUndoItemsCount(), older + 3);
    EXPECT_EQ (newest().op, UndoInfo::opParameter);
    EXPECT_EQ (newest().paramIndex, b);
    // The new step now counts as the edit's, so a joins it. It holds b at 0.2 and a at 0.3, the
    // values before these late writes, which is what the undo brings back.
    writeFor (edit, a, 0.6f);
    EXPECT_EQ (dado.undoInfo.getUndoItemsCount(), older + 3);
    ASSERT_TRUE (dado.undo());
    EXPECT_FLOAT_EQ (norm (a), 0.3f);
    EXPECT_FLOAT_EQ (norm (b), 0.2f);
    // The undo took the edit's step off, leaving older + 2, so this write opens another one. As a
    // new change it also empties the redo steps.
    writeFor (edit, a, 0.7f);
    EXPECT_EQ (dado.undoInfo.getUndoItemsCount(), older + 3);
    EXPECT_EQ (dado.undoInfo.getRedoItemsCount(), 0);

    // A write of the knob outside an edit of it ends the edit: what follows
    // from that value is recorded by the time rules.
    clock.advance (5000);
    dado.changeParameterFromUI (knob, 0.2f);
    EXPECT_EQ (dado.editOfLatestWriteFromUI (knob), 0);
    const int steps = dado.undoInfo.getUndoItemsCount();
    // The old id no longer counts. These two share a step because no time passes between them, and
    // the write to 14 comes 100 ms later and gets its own.
    writeFor (edit, a, 0.8f);
    writeFor (edit, b, 0.9f);
    EXPECT_EQ (dado.undoInfo.getUndoItemsCount(), steps + 1);
    clock.advance (100);
    writeFor (edit, 14, 0.9f);
    EXPECT_EQ (dado.undoInfo.getUndoItemsCount(), steps + 2);

    // An edit that moves nothing records nothing.
    const int quiet = dado.beginEditFromUI (knob);
    dado.endEditFromUI (knob);
    writeFor (quiet, a, norm (a));
    EXPECT_EQ (dado.undoInfo.getUndoItemsCount(), steps + 2);
}

// An edit of the same control that begins less than extendMillis after the
// last one ended continues it, as long as no other step came between: the
// notches of a wheel turn, each an edit, are one step. The time between an
// edit's begin and end (the host's calls) and the time its late values take
// are no pause.
TEST_F (FrontEnd, AnEditSoonAfterTheLastOfTheSameControlContinuesIt)
{
    const int knob = noUndo;
    // One row per way of separating two edits. The value -1 for otherControl means that no other
    // control is used.
    struct Case
    {
        const char* what;
        uint32_t pause;
        bool stepBetween;
        int otherControl;
        bool continues;
    };
    const Case cases[] = {
        { "a pause just below the window", DadoParamManager::extendMillis - 1, false, -1, true },
        { "a pause of the window", DadoParamManager::extendMillis, false, -1, false },
        { "another step between", 100, true, -1, false },
        { "another control's edit between", 100, false, 15, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Puts a long gap between the rows, so that a row can't continue the edit of the one
        // before.
        clock.advance (10000);
        const int first = dado.beginEditFromUI (knob);
        // Time inside an edit must not count as a pause. In the first row the pause is one
        // millisecond short of the window, so counting even part of these 3000 ms would break it.
        clock.advance (3000); // the host's calls of the notch
        dado.endEditFromUI (knob);
        {
            // The scope closes after the clock has moved, and the pause is measured from there,
            // not from the write or from endEditFromUI.
            const DadoParamManager::ScopedWritesOfEdit partOfEdit (dado, first);
            // A small move from the current value makes every pass a real change; an equal value
            // would record nothing.
            dado.changeParameterFromUI (10, norm (10) + 0.01f);
            clock.advance (3000); // the host's calls of the point
        }
        if (c.stepBetween)
            dado.changeParameterFromUI (16, norm (16) + 0.01f);
        if (c.otherControl >= 0)
        {
            // This edit writes no value and so adds no step, which is why it doesn't break the
            // knob's run. What separates two edits is a step, not another edit.
            dado.beginEditFromUI (c.otherControl);
            dado.endEditFromUI (c.otherControl);
        }
        clock.advance (c.pause);
        const int next = dado.beginEditFromUI (knob);
        dado.endEditFromUI (knob);
        // Getting the same id back is what continuing means: later values marked with it go to the
        // same step.
        EXPECT_EQ (next == first, c.continues);
    }

    // An edit whose values have not come yet continues as well.
    clock.advance (10000);
    // Here no value has been written, so there is no step to recognise; the id must be kept from
    // the control and the time alone.
    const int pending = dado.beginEditFromUI (knob);
    dado.endEditFromUI (knob);
    clock.advance (500);
    EXPECT_EQ (dado.beginEditFromUI (knob), pending);
    dado.endEditFromUI (knob);
}

// A band step stores new values, unlike a parameter step. Undoing it removes the band, so an old
// value would have no use, while a redo needs the last value to fill the band again. The map
// therefore holds 0.9, not 0.5.
TEST_F (FrontEnd, ChangeRightAfterBandAdditionKeepsTheNewValue)
{
    UndoInfo::UndoEntry band;
    band.op = UndoInfo::opAddBand;
    dado.undoInfo.pushUndoEntry (band);
    clock.advance (10);
    dado.changeParameterFromUI (10, 0.9f);
    EXPECT_EQ (newest().op, UndoInfo::opAddBand);
    EXPECT_EQ (newest().valueMap.at (10), 0.9f);
}

// A parameter with RefreshOnSampleRate is marked as changed when a new rate arrives. A rate of 0
// is ignored, and so is a repeat of the current one.
TEST_F (FrontEnd, SampleRateWorkIsDoneOncePerRate)
{
    DadoParamManager withFlag (new ParamManager (1, 1, 0), "x.conf");
    withFlag.getParamManager().addParameter (0, new Parameter ("r", "", "", 0, 1, 0, 0, "", ParamFlag::RefreshOnSampleRate));
    withFlag.setSampleRate (0.0);
    EXPECT_EQ (withFlag.getParameter (0)->getChangedBits(), 0u);
    withFlag.setSampleRate (48000.0);
    EXPECT_EQ (withFlag.getParameter (0)->getChangedBits(), 0xffffu);
    // Clears the marks of the first call, so that a second round of work for the same rate would
    // be visible.
    withFlag.getParameter (0)->clearChangedBits (0xffff);
    withFlag.setSampleRate (48000.0);
    EXPECT_EQ (withFlag.getParameter (0)->getChangedBits(), 0u);
    // The smoother is set up by the same call: 4800 steps at a rate of 48000 is a tenth of it.
    EXPECT_EQ (withFlag.getSmoother().smoother (0).getStepCount(), 4800u);
}

TEST_F (FrontEnd, HostTranslation)
{
    // Without a scale factor the value passes through untouched, even 1.7, which lies outside the
    // normalized range.
    EXPECT_EQ (dado.translateNormalizedValueToDAW (5, 1.7f), 1.7f);
    EXPECT_EQ (dado.translateNormalizedValueFromDAW (5, 0.3f), 0.3f);
    dado.setHostScaleFactor (5, 2.0f);
    // With a factor of 2 a host value of 0.3 becomes 0.6 inside. In the other direction the result
    // is held at 1.0, so the range is limited here although it isn't for an unscaled parameter.
    EXPECT_EQ (dado.translateNormalizedValueFromDAW (5, 0.3f), 0.6f);
    EXPECT_EQ (dado.translateNormalizedValueToDAW (5, 3.0f), 1.0f);

    std::vector<int> table (numParams);
    // Shifts each index by one, the last wrapping to 0. Replacing entry 0 by 5 makes 5 occur twice
    // and takes out the only 1.
    for (int j = 0; j < numParams; ++j)
        table[static_cast<size_t> (j)] = (j + 1) % numParams;
    table[0] = 5; // index 1 never occurs now
    dado.setDAWTranslationTable (table);
    EXPECT_TRUE (dado.isDAWTranslationActive());
    EXPECT_EQ (dado.getDAWIndexTable()[3], 4);
    EXPECT_EQ (dado.getDAWInverseTable()[4], 3);
    // The inverse table has an entry for each index, and one that the table doesn't contain gets
    // 0.
    EXPECT_EQ (dado.getDAWInverseTable()[1], 0);
}

TEST_F (FrontEnd, UndoAndRedoOfOneValue)
{
    dado.changeParameterFromUI (gain, 0.75f);
    EXPECT_TRUE (dado.undo());
    EXPECT_EQ (p (gain).getLogicalValue(), 0.0);
    // Undo exchanges values: the step goes to the redo side holding the 0.75 it has just replaced,
    // and the redo below puts 0.5 back in the same way.
    EXPECT_EQ (dado.undoInfo.getRedoItem (0).op, UndoInfo::opParameter);
    EXPECT_EQ (dado.undoInfo.getRedoItem (0).paramValue, 0.75f);
    EXPECT_NE (dado.getParamChangeFlags (gain) & ChangeCause::Undo, 0u);

    EXPECT_TRUE (dado.redo());
    EXPECT_EQ (p (gain).getLogicalValue(), 6.0);
    EXPECT_EQ (newest().paramValue, 0.5f);
    EXPECT_NE (dado.getParamChangeFlags (5) & ChangeCause::Redo, 0u);
    // With no step left to redo the call returns false and can be used to end a loop.
    EXPECT_FALSE (dado.redo());
}

// A value that follows from a change made elsewhere (a curve's knob taking
// its points' mean after an undo, a redo or a preset) joins that change's
// step: no step of its own, the redo steps stay, and the step takes the
// value along both ways.
TEST_F (FrontEnd, AValueFollowingAChangeJoinsItsStep)
{
    // The knob's path: the undo leaves it at 0.5, the follow-up sets 0.4 and stores 0.5 in the
    // redo step. Redo restores that 0.5 and keeps 0.4 for the next undo, and writing 0.65 doesn't
    // replace the stored 0.4.
    const int point = 10, knob = 11; // both at 0.5
    dado.changeParameterFromUI (point, 0.8f);
    clock.advance (5000);

    ASSERT_TRUE (dado.undo());
    dado.changeParameterAsPartOfChange (knob, 0.4f);
    EXPECT_EQ (dado.undoInfo.getUndoItemsCount(), 0);
    // An ordinary edit here would have emptied the redo side. Joining the step just undone keeps
    // it.
    ASSERT_EQ (dado.undoInfo.getRedoItemsCount(), 1);

    ASSERT_TRUE (dado.redo());
    EXPECT_EQ (norm (point), 0.8f);
    EXPECT_EQ (norm (knob), 0.5f) << "as before the undo";
    dado.changeParameterAsPartOfChange (knob, 0.65f);
    EXPECT_EQ (dado.undoInfo.getUndoItemsCount(), 1);
    EXPECT_EQ (dado.undoInfo.getRedoItemsCount(), 0);

    ASSERT_TRUE (dado.undo());
    EXPECT_EQ (norm (point), 0.5f);
    EXPECT_EQ (norm (knob), 0.4f) << "as the undo left it";

    // A preset: the knob's value before the preset comes back with its undo.
    clock.advance (5000);
    dado.selectPresetFromUI (3);
    // Counted after the selection, so the check proves that the knob's write adds nothing to the
    // preset's own step.
    const int steps = dado.undoInfo.getUndoItemsCount();
    dado.changeParameterAsPartOfChange (knob, 0.3f);
    EXPECT_EQ (dado.undoInfo.getUndoItemsCount(), steps);
    ASSERT_TRUE (dado.undo());
    EXPECT_EQ (norm (knob), 0.4f);
    ASSERT_TRUE (dado.redo());
    EXPECT_EQ (norm (knob), 0.3f);

    // With no step of a change to join (the history cleared), it is an edit.
    dado.undoInfo.clear();
    dado.changeParameterAsPartOfChange (knob, 0.2f);
    EXPECT_EQ (dado.undoInfo.getUndoItemsCount(), 1);
}

// Each part pushes a step with the old state, changes the set directly, then undoes and redoes.
// The parts build on each other: preset 3 stays current from the first one on, and side B is
// active from the A/B part on.
TEST_F (FrontEnd, UndoOfEveryWholeStateStep)
{
    // op 2: preset selection
    set.setCurrentPreset (0, true);
    // Takes the index to go back to, so it must be pushed before preset 3 is selected.
    dado.undoInfo.pushChangePreset (0);
    set.setCurrentPreset (3, true);
    ASSERT_TRUE (dado.undo());
    EXPECT_EQ (set.getCurrentPreset(), 0);
    ASSERT_TRUE (dado.redo());
    EXPECT_EQ (set.getCurrentPreset(), 3);

    // op 3: whole preset values and name
    std::vector<double> before (numParams);
    for (int j = 0; j < numParams; ++j)
        before[static_cast<size_t> (j)] = p (j).getLogicalValue();
    dado.undoInfo.pushResetPreset ("Old name", before.data(), {});
    // Changes a value after the step was pushed, giving undo something to reverse: 50.0 comes
    // back, and redo returns to 3.0.
    p (20).setLogicalValue (3.0, false);
    ASSERT_TRUE (dado.undo());
    EXPECT_EQ (p (20).getLogicalValue(), 50.0);
    EXPECT_EQ (set.getPresetName (3), "Old name");
    ASSERT_TRUE (dado.redo());
    EXPECT_EQ (p (20).getLogicalValue(), 3.0);
    // The step held just the old name; the current one, PRST003, was picked up by the undo for use
    // here.
    EXPECT_EQ (set.getPresetName (3), "PRST003");

    // op 4: A/B side
    dado.undoInfo.pushSetAB (false);
    set.setAB (true);
    ASSERT_TRUE (dado.undo());
    EXPECT_FALSE (set.isBActive());
    ASSERT_TRUE (dado.redo());
    EXPECT_TRUE (set.isBActive());

    // op 5 with B active: B's values come back onto the parameters
    std::vector<double> bValues (numParams);
    for (int j = 0; j < numParams; ++j)
        bValues[static_cast<size_t> (j)] = set.getStateB().valueAt (j);
    p (20).setLogicalValue (9.0, false);
    set.syncPresetFromParameters (false);
    // Read again after the sync, because the step must hold B as it stands right before the copy.
    for (int j = 0; j < numParams; ++j)
        bValues[static_cast<size_t> (j)] = set.getStateB().valueAt (j);
    // The link state goes into the step as well. Copying unlinks the two sides, so undo has to
    // link them again and redo has to part them once more.
    dado.undoInfo.pushCopyAB (bValues.data(), {}, set.isABLinked());
    set.copyAB();
    ASSERT_TRUE (dado.undo());
    EXPECT_TRUE (set.isABLinked());
    ASSERT_TRUE (dado.redo());
    EXPECT_FALSE (set.isABLinked());

    // op 7: rename
    dado.undoInfo.pushRenamePreset ("Before");
    ASSERT_TRUE (dado.undo());
    EXPECT_EQ (set.getPresetName (3), "Before");
    EXPECT_TRUE (set.isPresetListChanged (true));
}

// With A active, B exists just as a stored state. Undoing a copy onto B must change that state
// from 10.0 back to 50.0 and leave the live parameters, which belong to A, alone.
TEST_F (FrontEnd, CopyStepWithInactiveSideRestoresTheStoredState)
{
    set.copyAB(); // unlink, A active
    p (20).setLogicalValue (10.0, false);
    std::vector<double> bValues (numParams);
    for (int j = 0; j < numParams; ++j)
        bValues[static_cast<size_t> (j)] = set.getStateB().valueAt (j);
    dado.undoInfo.pushCopyAB (bValues.data(), {}, false);
    set.copyAB();
    EXPECT_EQ (set.getStateB().valueAt (20), 10.0);
    ASSERT_TRUE (dado.undo());
    EXPECT_EQ (set.getStateB().valueAt (20), 50.0);
    EXPECT_EQ (p (20).getLogicalValue(), 10.0) << "the live values of A stay";
    ASSERT_TRUE (dado.redo());
    EXPECT_EQ (set.getStateB().valueAt (20), 10.0);
}

TEST_F (FrontEnd, UndoOfSeveralValuesAndOfACopyBA)
{
    dado.changeParameterFromUI (10, 0.1f);
    clock.advance (10);
    dado.changeParameterFromUI (11, 0.2f);
    ASSERT_TRUE (dado.undo());
    EXPECT_EQ (p (10).getLogicalValue(), 50.0);
    EXPECT_EQ (p (11).getLogicalValue(), 50.0);
    // After the undo the map holds the values that were taken away, 0.1 and 0.2, so the redo can
    // write them back together.
    EXPECT_EQ (dado.undoInfo.getRedoItem (0).valueMap, (std::map<int, float> { { 10, 0.1f }, { 11, 0.2f } }));
    ASSERT_TRUE (dado.redo());
    EXPECT_FLOAT_EQ (norm (11), 0.2f);

    // Copy B>A while A is active: undo puts A's old values back on the parameters.
    set.copyAB();
    set.setAB (true);
    p (20).setLogicalValue (70.0, false);
    std::vector<double> aValues (numParams);
    for (int j = 0; j < numParams; ++j)
        aValues[static_cast<size_t> (j)] = set.getStateA().valueAt (j);
    set.setAB (false);
    set.syncPresetFromParameters (false);
    // These are the values the step needs: A's state, read after switching back to A and syncing,
    // just before the copy overwrites it.
    for (int j = 0; j < numParams; ++j)
        aValues[static_cast<size_t> (j)] = set.getStateA().valueAt (j);
    dado.undoInfo.pushCopyBA (aValues.data(), {}, set.isABLinked());
    set.copyBA();
    // A is active, so the copy reaches the live parameters as well as the stored state.
    EXPECT_EQ (p (20).getLogicalValue(), 70.0);
    ASSERT_TRUE (dado.undo());
    EXPECT_EQ (p (20).getLogicalValue(), 50.0);
    EXPECT_FALSE (set.isABLinked());
    ASSERT_TRUE (dado.redo());
    EXPECT_EQ (p (20).getLogicalValue(), 70.0);
}

// Texts glue at 49 ms and no longer at 50. Unlike parameters, a merged step takes the later old
// value: title goes from empty to One to Two, and undo stops at One.
TEST_F (FrontEnd, StringStepsGlueWithin49Ms)
{
    dado.setStringValue ("title", "One", true);
    clock.advance (49);
    dado.setStringValuesList ({ { "title", "Two" }, { "artist", "Me" } }, true);
    ASSERT_EQ (dado.undoInfo.getUndoItemsCount(), 1);
    // A merge writes the texts it is given over those the step held.
    EXPECT_EQ (newest().stringValues, (StringParamMap { { "artist", "" }, { "title", "One" } }));
    clock.advance (50);
    dado.setStringValue ("title", "Three", true);
    EXPECT_EQ (dado.undoInfo.getUndoItemsCount(), 2);
    dado.setStringValue ("title", "Three", true);
    EXPECT_EQ (dado.undoInfo.getUndoItemsCount(), 2) << "an unchanged text records nothing";

    ASSERT_TRUE (dado.undo());
    EXPECT_EQ (set.getStringParameter ("title"), "Two");
    ASSERT_TRUE (dado.undo());
    EXPECT_EQ (set.getStringParameter ("title"), "One");
    EXPECT_EQ (set.getStringParameter ("artist"), "");
    // Texts have no parameter index of their own; the cause of a text change is looked up at
    // parameter 0.
    EXPECT_NE (dado.getParamChangeFlags (0) & ChangeCause::Editor, 0u);

    // The last argument selects the side: false counts as host automation and records no step, so
    // the count stays at the 0 reached by the two undos.
    dado.setStringValue ("title", "Host", false);
    EXPECT_EQ (dado.undoInfo.getUndoItemsCount(), 0);
    EXPECT_NE (dado.getParamChangeFlags (0) & ChangeCause::HostAutomation, 0u);
}

// Pins the wording of each kind of step. A text names the state a step leads back to, so the same
// entry format serves for undo and redo lists.
TEST_F (FrontEnd, StepTexts)
{
    using Entry = UndoInfo::UndoEntry;
    auto text = [&] (const Entry& e) { return dado.undoEntryToText (e, true).toStdString(); };

    Entry e;
    e.op = UndoInfo::opParameter;
    e.paramIndex = gain;
    e.paramValue = 0.75f;
    // The value goes through the parameter's own formatting: normalized 0.75 of the gain reads 6.0
    // dB, and 1.0 of the mode reads Off.
    EXPECT_EQ (text (e), "Change \"Gain\" parameter value back to 6.0 dB");
    e.paramIndex = mode;
    e.paramValue = 1.0f;
    EXPECT_EQ (text (e), "Change \"Mode\" parameter value back to Off");

    e = Entry();
    e.op = UndoInfo::opPreset;
    e.presetIndex = 5;
    EXPECT_EQ (text (e), "Change the current preset back to \"USER001\"");
    // An index beyond the presets still gives a sentence, with an empty name in it.
    e.presetIndex = 4000;
    EXPECT_EQ (text (e), "Change the current preset back to \"\"");

    e = Entry();
    e.op = UndoInfo::opResetPreset;
    e.presetName = "Bright";
    EXPECT_EQ (text (e), "Restore \"Bright\" preset values");
    e.op = UndoInfo::opRenamePreset;
    EXPECT_EQ (text (e), "Restore the preset name back to \"Bright\"");

    e = Entry();
    e.op = UndoInfo::opSetAB;
    EXPECT_EQ (text (e), "Restore A/B back to A");
    e.sideB = true;
    EXPECT_EQ (text (e), "Restore A/B back to B");

    e = Entry();
    e.op = UndoInfo::opCopyAB;
    // The link state before the copy picks the wording: if the sides were linked, undo returns to
    // that initial state, otherwise it restores overwritten values.
    e.wasLinked = true;
    EXPECT_EQ (text (e), "Revert A>B to initial state");
    e.wasLinked = false;
    EXPECT_EQ (text (e), "Restore overwritten values by copy A>B operation");
    e.op = UndoInfo::opCopyBA;
    EXPECT_EQ (text (e), "Restore overwritten values by copy B>A operation");
    e.wasLinked = true;
    EXPECT_EQ (text (e), "Revert B>A to initial state");

    e = Entry();
    e.op = UndoInfo::opParameters;
    EXPECT_EQ (text (e), "");
    // Entries appear in the order of the map's keys, not in the order of the changes.
    e.valueMap = { { gain, 0.5f }, { 10, 0.25f } };
    EXPECT_EQ (text (e), "Change \"Gain\" to 0.0 dB and \"P10\" to 25 %");
    // Makes six entries in total. Six are spelled out and the marker follows the sixth, so the
    // seventh entry added below leaves the text as it was.
    for (int i = 11; i < 15; ++i)
        e.valueMap[i] = 0.0f;
    EXPECT_EQ (text (e), "Change \"Gain\" to 0.0 dB and \"P10\" to 25 % and \"P11\" to 0 % and \"P12\" to 0 % and "
                         "\"P13\" to 0 % and \"P14\" to 0 % <...>");
    e.valueMap[15] = 0.0f;
    EXPECT_EQ (text (e), "Change \"Gain\" to 0.0 dB and \"P10\" to 25 % and \"P11\" to 0 % and \"P12\" to 0 % and "
                         "\"P13\" to 0 % and \"P14\" to 0 % <...>");

    e = Entry();
    e.op = UndoInfo::opStrings;
    EXPECT_EQ (text (e), "");
    // Shows the length limit on both sides: fifteen characters are printed as they are, and from
    // sixteen on dots follow the first sixteen. An empty text means that the parameter had no
    // value and is described as a removal.
    e.stringValues = { { "a", "fifteen chars!!" }, { "b", "sixteen chars!!!" }, { "c", "" } };
    EXPECT_EQ (text (e), "Set \"a\" parameter value back to \"fifteen chars!!\" and set \"b\" parameter value back to "
                         "\"sixteen chars!!!...\" and remove \"c\" parameter value");
    // Eight entries against a limit of seven for texts; the last one is replaced by the marker.
    e.stringValues = { { "a", "1" }, { "b", "2" }, { "c", "3" }, { "d", "4" }, { "e", "5" }, { "f", "6" }, { "g", "7" }, { "h", "8" } };
    EXPECT_EQ (text (e), "Set \"a\" parameter value back to \"1\" and set \"b\" parameter value back to \"2\" and set "
                         "\"c\" parameter value back to \"3\" and set \"d\" parameter value back to \"4\" and set "
                         "\"e\" parameter value back to \"5\" and set \"f\" parameter value back to \"6\" and set "
                         "\"g\" parameter value back to \"7\" <...>");

    e = Entry();
    e.op = UndoInfo::opAddBand;
    // Band steps keep a zero-based band in presetIndex, so 2 is shown as band 3.
    e.presetIndex = 2;
    EXPECT_EQ (text (e), "Remove dynamic band 3");
    e.op = UndoInfo::opRemoveBand;
    EXPECT_EQ (text (e), "Restore dynamic band 3");
    // An op without a wording gives an empty text, as does an index past the end of either list
    // further down.
    e.op = 12;
    EXPECT_EQ (text (e), "");

    EXPECT_EQ (dado.getUndoItemText (0), "");
    dado.changeParameterFromUI (gain, 0.75f);
    EXPECT_EQ (dado.getUndoItemText (0), "Change \"Gain\" parameter value back to 0.0 dB");
    EXPECT_EQ (dado.getRedoItemText (0), "");
    dado.undo();
    EXPECT_EQ (dado.getRedoItemText (0), "Change \"Gain\" parameter value back to 6.0 dB");
    EXPECT_EQ (dado.getRedoItemText (1), "");
}

// Makes more edits than the history holds: of 300 steps the oldest 45 drop out and 255 remain.
TEST_F (FrontEnd, ThreeHundredEditsLeave255UndoableSteps)
{
    for (int i = 0; i < 300; ++i)
    {
        // Neighbouring edits go to different parameters 2000 ms apart, so none merge. A parameter
        // comes round again after 90 edits, and as 90 isn't a multiple of 7 it then gets a
        // different value and records a step.
        dado.changeParameterFromUI (firstPlain + i % 90, static_cast<float> (i % 7) / 10.0f + 0.01f);
        clock.advance (2000);
    }
    // The last edit has i = 299, and 299 % 90 = 29. Undoing everything and redoing it must bring
    // exactly this value back.
    const double last = p (firstPlain + 299 % 90).getLogicalValue();
    EXPECT_EQ (dado.undoInfo.getUndoItemsCount(), 255);
    int undos = 0;
    while (dado.undo())
        ++undos;
    EXPECT_EQ (undos, 255);
    EXPECT_FALSE (dado.undoInfo.canUndo());
    int redos = 0;
    while (dado.redo())
        ++redos;
    EXPECT_EQ (redos, 255);
    EXPECT_EQ (p (firstPlain + 299 % 90).getLogicalValue(), last);
    // Passing true also resets the flag, so the second call finds nothing new.
    EXPECT_TRUE (dado.isUndoRedoChanged (true));
    EXPECT_FALSE (dado.isUndoRedoChanged (false));
}

// Loads steps with indices out of range, a count larger than the values given, an infinite value
// and an unknown op, then walks the history both ways. What matters is that it ends, and leaves
// finite values and a valid preset.
TEST_F (FrontEnd, DamagedHistoryFromAProjectUndoesAndRedoesSafely)
{
    auto state = juce::parseXML (
        "<Sorvane><undo>"
        "<ui op=\"3\" pn=\"x\" ab=\"1\"/>"
        "<ui op=\"6\" ab=\"0\"/>"
        "<ui op=\"8\" n=\"4000000000\" p0=\"-7\" v0=\"0.5\" p1=\"123456\" v1=\"0.1\"/>"
        "<ui op=\"1\" pi=\"-1\" nv=\"0.3\"/>"
        "<ui op=\"2\" pi=\"2147483647\"/>"
        "<ui op=\"2\" pi=\"-5\"/>"
        "<ui op=\"10\" pi=\"-3\" n=\"1\" p0=\"10550\" v0=\"0.2\"/>"
        "<ui op=\"11\" pi=\"77\" n=\"2\" p0=\"10000\" v0=\"inf\"/>"
        "<ui op=\"11\" pi=\"77\" n=\"1\" p0=\"19999\" v0=\"0.4\"/>"
        "<ui op=\"4\" is_b=\"1\"/>"
        "<ui op=\"99\"/>"
        "</undo></Sorvane>");
    ASSERT_NE (state, nullptr);
    dado.undoInfo.loadFromXml (*state);
    // Makes sure that some steps were accepted; with an empty history the loops below would prove
    // nothing.
    EXPECT_GT (dado.undoInfo.getUndoItemsCount(), 0);

    for (int n = 0; n < dado.undoInfo.getUndoItemsCount(); ++n)
        (void) dado.getUndoItemText (n);
    // Builds the text of the step just moved as well, since an entry rewritten by undo can differ
    // from the one that was loaded.
    while (dado.undo())
        (void) dado.getRedoItemText (0);
    while (dado.redo())
        (void) dado.getUndoItemText (0);

    for (int j = 0; j < numParams; ++j)
        EXPECT_TRUE (std::isfinite (p (j).getLogicalValue())) << j;
    EXPECT_TRUE (set.isPresetIndexValid (set.getCurrentPreset()));
}

TEST (FrontEndBands, AddAndRemoveBandsWithUndo)
{
    ManualClock clock;
    DadoParamManager dado (makeWithBands(), "Sorvane.conf");
    auto& set = dado.getParamManager();
    EXPECT_EQ (set.getNumBands(), 1);
    // The static band's parameters sit in the normal index range, while the first dynamic band is
    // reached from 10100 on. Internal names count bands from 1.
    EXPECT_EQ (set[1]->getInternalName(), "Band1_freq");
    EXPECT_FALSE (dado.removeLastDynamicBand()) << "a static band is never removed";

    int newBand = -1;
    ASSERT_TRUE (dado.addNewDynamicBand (newBand));
    // The new band's zero-based index; the static band is 0.
    EXPECT_EQ (newBand, 1);
    EXPECT_NE (dado.getParamChangeFlags (0) & ChangeCause::BandAdded, 0u);
    clock.advance (5);
    // Comes 5 ms after the addition and joins its step with the new value. That is how the redo
    // below can bring the band back with 0.75.
    dado.changeParameterFromUI (10100, 0.75f);
    EXPECT_EQ (dado.undoInfo.getUndoItem (0).valueMap.at (10100), 0.75f);

    ASSERT_TRUE (dado.undo());
    EXPECT_EQ (set.getNumBands(), 1);
    // While waiting for redo the step carries the opposite op, because it now describes the
    // reverse action.
    EXPECT_EQ (dado.undoInfo.getRedoItem (0).op, UndoInfo::opRemoveBand);
    ASSERT_TRUE (dado.redo());
    EXPECT_EQ (set.getNumBands(), 2);
    EXPECT_FLOAT_EQ (set[10100]->getNormalizedValue(), 0.75f);

    // Removing stores the band's values in the step, so that undo restores the band together with
    // its 0.75.
    ASSERT_TRUE (dado.removeLastDynamicBand());
    EXPECT_EQ (set.getNumBands(), 1);
    ASSERT_TRUE (dado.undo());
    EXPECT_EQ (set.getNumBands(), 2);
    EXPECT_FLOAT_EQ (set[10100]->getNormalizedValue(), 0.75f);

    // Asks for more bands than fit; the calls past maxBands add nothing.
    for (int i = 0; i < 200; ++i)
        dado.addNewDynamicBand (newBand);
    EXPECT_EQ (set.getNumBands(), BandsParamList::maxBands);

    DadoParamManager plain (make(), "Sorvane.conf");
    EXPECT_FALSE (plain.addNewDynamicBand (newBand)) << "nothing to add without a band parameter";
    EXPECT_FALSE (plain.undoInfo.canUndo());
}

TEST (FrontEndBands, GroupOrdering)
{
    DadoParamManager dado (makeWithBands(), "Sorvane.conf");
    auto& set = dado.getParamManager();
    int band = 0;
    dado.addNewDynamicBand (band);
    // Puts the pair in falling order, 0.8 before 0.3. A group is in order when values don't fall
    // along the list, so equal neighbours and an empty list pass.
    set[10000]->setNormalizedValue (0.8f, true, 0xffff);
    set[10100]->setNormalizedValue (0.3f, true, 0xffff);
    EXPECT_FALSE (set.isGroupInOrder ({ 10000, 10100 }));
    EXPECT_TRUE (set.isGroupInOrder ({ 10100, 10100, 10000 }));
    EXPECT_TRUE (set.isGroupInOrder ({}));

    // Sorts the values and deals them out along the given indices: 10000 gets the smaller 0.3 and
    // 10100 the 0.8. The result is a list of writes, which orderGroup below carries out.
    const auto writes = set.orderGroupHelper ({ 10000, 10100 }, 0, 0);
    ASSERT_EQ (writes.size(), 2u);
    EXPECT_EQ (writes[0], (std::pair<int, float> { 10000, 0.3f }));
    EXPECT_EQ (writes[1], (std::pair<int, float> { 10100, 0.8f }));

    dado.orderGroup ({ 10000, 10100 }, 0, 0);
    EXPECT_TRUE (set.isGroupInOrder ({ 10000, 10100 }));

    int found = -1;
    // Clears the bits left by the writes above, so that the search can find just the forced
    // change.
    set[10100]->clearChangedBits (0xffff);
    set[10000]->clearChangedBits (0xffff);
    set.forceChangedBand (1, 0x2);
    EXPECT_TRUE (set.isChangedResetBand (0, found, 0x2));
    EXPECT_EQ (found, 1);
    // The first call cleared the bit it found, so the same change is reported once.
    EXPECT_FALSE (set.isChangedResetBand (0, found, 0x2));

    int b = -1, m = -1;
    EXPECT_TRUE (set.decodeBandParameter (1, b, m));
    // Index 1 belongs to the static band 0 and 10100 to band 1; parameter 0 is in no band, and the
    // call says so by returning false.
    EXPECT_EQ (b, 0);
    EXPECT_TRUE (set.decodeBandParameter (10100, b, m));
    EXPECT_EQ (b, 1);
    EXPECT_FALSE (set.decodeBandParameter (0, b, m));
}

TEST (FrontEndBands, FlatGainResetsMembersToDefaults)
{
    DadoParamManager dado (new ParamManager (2, 1, 0), "x.conf");
    auto& set = dado.getParamManager();
    // The two parameters differ just in the FlatGain flag. Both go from their default 3 to 9, and
    // only the flagged one returns, to its default rather than to 0.
    set.addParameter (0, new Parameter ("g", "", "", -12, 12, 3, 1, "", ParamFlag::FlatGain));
    set.addParameter (1, new Parameter ("h", "", "", -12, 12, 3, 1, "", 0));
    set[0]->setLogicalValue (9.0, false);
    set[1]->setLogicalValue (9.0, false);
    dado.setFlatGain();
    EXPECT_DOUBLE_EQ (set[0]->getLogicalValue(), 3.0);
    EXPECT_DOUBLE_EQ (set[1]->getLogicalValue(), 9.0);
}
