/*
 * Runs the preset operations of the editor and the host on a parameter manager and checks four
 * things after them: the live values, the current preset, the undo list and the change flags. Each
 * test gets its own manager from the fixture, so the undo list starts empty and preset 0 is
 * current. Change flags add up until they are reset, which is why a test clears them just before
 * the operation whose cause it wants to see. Most checks then undo and redo the step, since a step
 * is only right if it brings back values and preset index together.
 */
#include "ProductTestHome.h"
#include "processor/KVP.h"

using UndoInfo = DadoUndoInfo;

namespace
{
class PresetCommands : public ProductTest
{
protected:
    // The base fixture is set up first because createManager() already reads the user's presets
    // from the configuration file.
    void SetUp() override
    {
        ProductTest::SetUp();
        manager = SorvaneParameters::createManager();
    }

    std::unique_ptr<DadoParamManager> manager;
    ParamManager& set() { return manager->getParamManager(); }
    Parameter& p (int index) { return *set()[index]; }
    int steps() { return manager->undoInfo.getUndoItemsCount(); }
    // Item 0 is the newest step and higher indices are older ones, so this needs at least one
    // recorded step.
    int newestOp() { return manager->undoInfo.getUndoItem (0).op; }
    // The result is a bit mask of ChangeCause values. Masking with & asks whether a cause is among
    // others; comparing the whole value asks that it is the only one since the last reset.
    unsigned causes (int index) { return manager->getParamChangeFlags (index); }
};
} // namespace

TEST_F (PresetCommands, SelectionRecordsStepAndCauseAndUndoes)
{
    manager->resetParamChangeFlags (-1);
    manager->selectPresetFromUI (2);
    EXPECT_EQ (newestOp(), UndoInfo::opPreset);
    // The step keeps the index of the preset that was left, 0, and not the chosen 2, because that
    // is where undo has to go.
    EXPECT_EQ (manager->undoInfo.getUndoItem (0).presetIndex, 0);
    EXPECT_NE (causes (KVP.depth) & ChangeCause::Preset, 0u);
    // Depth is 8.0 in preset 2 and 0.0 in the default, so the checks after undo tell restored
    // values from a merely restored index.
    EXPECT_EQ (p (KVP.depth).getValue(), 8.0);

    EXPECT_EQ (manager->getUndoItemText (0), "Change the current preset back to \"Default\"");
    ASSERT_TRUE (manager->undo());
    EXPECT_EQ (set().getCurrentPreset(), 0);
    EXPECT_EQ (p (KVP.depth).getValue(), 0.0);
    ASSERT_TRUE (manager->redo());
    EXPECT_EQ (set().getCurrentPreset(), 2);
}

TEST_F (PresetCommands, SteppingPastTheEndRecordsNothingButSetsTheCause)
{
    // Preset 4 is the last one before the user slots, which begin at 5 and are empty here, so
    // there is nothing to step on to. Stepping back from it still works and gives 3.
    manager->selectPresetFromUI (4);
    const int before = steps();
    manager->resetParamChangeFlags (-1);
    EXPECT_FALSE (manager->nextPresetFromUI());
    EXPECT_EQ (steps(), before);
    EXPECT_NE (causes (0) & ChangeCause::Preset, 0u);
    EXPECT_TRUE (manager->prevPresetFromUI());
    EXPECT_EQ (set().getCurrentPreset(), 3);
}

// The host's choice skips empty user slots and indices past the end, and
// otherwise is the editor's selection, undo step included: undo and redo step
// over it as a whole, so the values of one preset never land on the other.
// Undo goes back to the state before the choice, edits of the preset left
// included (a factory preset chosen again comes back as stored), so that the
// edit's own step still has something to undo.
TEST_F (PresetCommands, HostSelectionSkipsEmptySlotsAndUndoesAsAWhole)
{
    // The user slots are 5 to 24: 7 is an empty one, and 25 is the first index past the end.
    manager->selectPresetFromHost (7);
    manager->selectPresetFromHost (25);
    EXPECT_EQ (set().getCurrentPreset(), 0);
    EXPECT_EQ (steps(), 0);

    const auto values = [this] {
        std::vector<double> v;
        for (int i = 0; i < set().size(); ++i)
            v.push_back (p (i).getValue());
        return v;
    };
    // The expected values come from a second manager that has seen no edits, so a value left over
    // in the manager under test cannot slip into the expectation.
    const auto presetValues = [&] (int index) {
        auto fresh = SorvaneParameters::createManager();
        fresh->selectPresetFromUI (index);
        std::vector<double> v;
        for (int i = 0; i < fresh->getParamManager().size(); ++i)
            v.push_back (fresh->getParamManager()[i]->getValue());
        return v;
    };

    for (const int from : { 0, 1 }) // from "Default", and from "Balancer"
    {
        SCOPED_TRACE (from);
        manager->selectPresetFromHost (from);
        const auto unedited = values();
        // Counted after the selection above, which may add a step of its own.
        const int before = steps();
        manager->changeParameterFromUI (KVP.bands, 0.3f); // an edit of the preset
        const auto edited = values();
        manager->resetParamChangeFlags (-1);
        manager->selectPresetFromHost (2);
        EXPECT_EQ (set().getCurrentPreset(), 2);
        EXPECT_NE (causes (0) & ChangeCause::Preset, 0u);
        EXPECT_EQ (newestOp(), UndoInfo::opPreset);
        // One step for the edit and one for the selection. Merging them would make the first undo
        // below lose the edit.
        EXPECT_EQ (steps(), before + 2);
        EXPECT_EQ (values(), presetValues (2));

        ASSERT_TRUE (manager->undo());
        EXPECT_EQ (set().getCurrentPreset(), from);
        EXPECT_EQ (values(), edited) << "the preset as it was left, nothing of the program's";
        ASSERT_TRUE (manager->undo());
        EXPECT_EQ (values(), unedited) << "the edit undone";
        ASSERT_TRUE (manager->redo());
        EXPECT_EQ (values(), edited);
        ASSERT_TRUE (manager->redo());
        EXPECT_EQ (set().getCurrentPreset(), 2);
        EXPECT_EQ (values(), presetValues (2)) << "the program as it is, nothing of the edit before it";
        // Two undos and two redos end at the newest step again; replaying must not add steps or
        // leave any over.
        EXPECT_FALSE (manager->undoInfo.canRedo());
    }

    // The program already current and applied: nothing changes, so nothing
    // is there to undo.
    const int before = steps();
    manager->selectPresetFromHost (2);
    EXPECT_EQ (steps(), before);
}

TEST_F (PresetCommands, Renaming)
{
    manager->renameCurrentPresetFromUI ("Mine");
    EXPECT_EQ (set().getPresetName (0), "Default") << "preset 0 keeps its name until it was applied";
    EXPECT_EQ (steps(), 0);

    manager->selectPresetFromUI (2);
    // Cleared by hand, so that the check below shows whether the rename itself sets it.
    manager->changedByUser = false;
    const int before = steps();
    // Preset 2 already has this name. Renaming to the same name must leave neither a step nor a
    // changed mark.
    manager->renameCurrentPresetFromUI ("Double S");
    EXPECT_EQ (steps(), before) << "the step is withdrawn";
    EXPECT_FALSE (manager->changedByUser);

    manager->renameCurrentPresetFromUI ("Sibilance");
    EXPECT_EQ (set().getPresetName (2), "Sibilance");
    EXPECT_TRUE (manager->changedByUser);
    EXPECT_EQ (manager->getUndoItemText (0), "Restore the preset name back to \"Double S\"");
    ASSERT_TRUE (manager->undo());
    EXPECT_EQ (set().getPresetName (2), "Double S");

    // An empty name is stored as it is. The lookup by index shows "N/A" in its place, while the
    // name of the current preset comes back empty.
    manager->renamePresetFromHost (3, "");
    EXPECT_EQ (manager->getPresetName (3), "N/A");
    manager->selectPresetFromUI (3);
    EXPECT_EQ (manager->getCurrentPresetName(), "");
}

TEST_F (PresetCommands, NameTaken)
{
    // The second argument widens the search: "user001" is found only with true, the factory name
    // "Balancer" even with false.
    EXPECT_TRUE (manager->isPresetNameTaken ("user001", true));
    EXPECT_FALSE (manager->isPresetNameTaken ("user001", false));
    EXPECT_TRUE (manager->isPresetNameTaken ("Balancer", false));
    EXPECT_FALSE (manager->isPresetNameTaken ("Nothing", true));
}

TEST_F (PresetCommands, ResetRestoresStoredOrFactoryState)
{
    manager->selectPresetFromUI (0);
    p (KVP.depth).setValueText ("6.0");
    manager->resetCurrentPresetFromUI();
    EXPECT_EQ (p (KVP.depth).getValue(), 0.0);
    EXPECT_FALSE (manager->changedByUser);
    EXPECT_EQ (newestOp(), UndoInfo::opResetPreset);
    ASSERT_TRUE (manager->undo());
    EXPECT_EQ (p (KVP.depth).getValue(), 6.0);

    // With a user default the reset reloads it from the file.
    ASSERT_TRUE (manager->saveCurrentPresetAsDefaultFromUI());
    // The saved default holds 6.0 and the factory preset 0.0, so getting 6.0 back from 2.0 shows
    // which of the two the reset used.
    p (KVP.depth).setValueText ("2.0");
    manager->resetCurrentPresetFromUI();
    EXPECT_EQ (p (KVP.depth).getValue(), 6.0);

    // Reverting gives up the user default: the values return to the factory's, the preset no
    // longer counts as stored, and its element stays in the file with a deletion mark. The undo
    // that follows is checked for the live value only.
    manager->revertDefaultPresetFromUI();
    EXPECT_EQ (p (KVP.depth).getValue(), 0.0);
    EXPECT_FALSE (set().getPreset (0).stored);
    EXPECT_TRUE (readConfig()->getChildByName ("presets")->getChildElement (0)->getBoolAttribute ("_Deleted_"));
    ASSERT_TRUE (manager->undo());
    EXPECT_EQ (p (KVP.depth).getValue(), 6.0);
}

TEST_F (PresetCommands, PartialResetRecordsTheRange)
{
    manager->selectPresetFromUI (2);
    p (KVP.depth).setValueText ("1.0");
    p (KVP.bands).setValueText ("30");
    manager->resetParamChangeFlags (-1);
    // First and last index are both included, so naming depth twice resets just that one. Bands
    // keeps its edited 30.
    manager->resetCurrentPresetFromUIPartially (KVP.depth, KVP.depth);
    EXPECT_EQ (p (KVP.depth).getValue(), 8.0);
    EXPECT_EQ (p (KVP.bands).getValue(), 30.0);
    // Compared as a whole and not masked: depth has this single cause, and bands, outside the
    // range, has none.
    EXPECT_EQ (causes (KVP.depth), ChangeCause::PresetPartReset);
    EXPECT_EQ (causes (KVP.bands), 0u);
    EXPECT_EQ (newestOp(), UndoInfo::opParameters);
    ASSERT_TRUE (manager->undo());
    EXPECT_NEAR (p (KVP.depth).getValue(), 1.0, 1e-6);
}

TEST_F (PresetCommands, DeletingAFactoryPresetDoesNothing)
{
    manager->selectPresetFromUI (3);
    EXPECT_FALSE (manager->deleteCurrentUserPreset());
    EXPECT_EQ (set().getCurrentPreset(), 3);
    EXPECT_EQ (set().getPresetName (3), "Triple S");
}

TEST_F (PresetCommands, ABSwitchesAndCopies)
{
    manager->resetParamChangeFlags (-1);
    manager->setBFromUI();
    p (KVP.depth).setValueText ("4.0");
    // B is active already, so this second call adds no step. The two steps counted are the first
    // switch, now item 1, and the edit to 4.0, item 0, which is marked as made on side B.
    manager->setBFromUI();
    EXPECT_EQ (steps(), 2);
    EXPECT_EQ (manager->undoInfo.getUndoItem (0).sideB, true);
    EXPECT_NE (causes (0) & ChangeCause::ABSwitch, 0u);
    EXPECT_EQ (manager->getUndoItemText (1), "Restore A/B back to A");

    // Copy A>B while linked, then undo restores the link.
    EXPECT_TRUE (set().isABLinked());
    // Copying ends the link, as both sides now hold equal values that may drift apart. The step
    // must therefore remember the link as well as the values.
    manager->copyABFromUI();
    EXPECT_FALSE (set().isABLinked());
    EXPECT_TRUE (manager->abEqual);
    EXPECT_EQ (manager->getUndoItemText (0), "Revert A>B to initial state");
    ASSERT_TRUE (manager->undo());
    EXPECT_TRUE (set().isABLinked());

    // Unlinked: B holds its own values, and a copy B>A can be undone.
    manager->copyABFromUI();
    // Both sides held 4.0 after the copy, and this edit reaches B alone. Switching to A shows 4.0,
    // copying B>A makes it 9.0, undo gives 4.0 again and redo 9.0.
    p (KVP.depth).setValueText ("9.0"); // B is active
    manager->setAFromUI();
    EXPECT_NEAR (p (KVP.depth).getValue(), 4.0, 1e-6);
    manager->copyBAFromUI();
    EXPECT_NEAR (p (KVP.depth).getValue(), 9.0, 1e-6);
    EXPECT_EQ (newestOp(), UndoInfo::opCopyBA);
    ASSERT_TRUE (manager->undo());
    EXPECT_NEAR (p (KVP.depth).getValue(), 4.0, 1e-6);
    ASSERT_TRUE (manager->redo());
    EXPECT_NEAR (p (KVP.depth).getValue(), 9.0, 1e-6);
}

TEST_F (PresetCommands, StateFromPresetObject)
{
    ParamManager::Preset preset (KVP.numParameters);
    manager->copyStateToPreset (preset);
    // The preset was filled from the current state, so output is the one value that differs when
    // it is applied.
    preset.logicalValues[static_cast<size_t> (KVP.output)] = -3.0;
    manager->resetParamChangeFlags (-1);
    manager->setStateFromPreset (preset);
    EXPECT_EQ (p (KVP.output).getValue(), -3.0);
    EXPECT_NE (causes (KVP.output) & ChangeCause::PresetObject, 0u);
    ASSERT_TRUE (manager->undo());
    EXPECT_EQ (p (KVP.output).getValue(), 0.0);
}
