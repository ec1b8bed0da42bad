/*
 * Checks how a ParamManager moves values between its live parameters, its presets and its A and B
 * sides. Each test builds its own TestManager, whose constructor registers the parameters, commits
 * them and then fills the factory presets, so no state passes from one test to the next. The tests
 * edit live values, select, step, reset or copy, and read the live values back. Two copies of each
 * preset matter throughout: the working one in presets, which tests may change, and the committed
 * one in factoryPresets, which resets and comparisons go back to.
 */
#include "params/DiscreteParameter.h"
#include "params/ParamManager.h"

#include <gtest/gtest.h>

namespace
{
constexpr int numParams = 99;
// Sits between parameters 0 and 2, which the factory presets set, so a range reset can cover it
// while its flag still protects it.
constexpr int keptIndex = 1;

// The product's shape: 99 parameters, 25 presets of which 20 are user slots.
// Factory preset k sets parameter 0 to 10 × k and parameter 2 to k.
class TestManager : public ParamManager
{
public:
    TestManager() : ParamManager (numParams, 25, 20)
    {
        // Each parameter runs from 0 to 100 with default 1, so a 1.0 in the tests means that the
        // default came back.
        for (int i = 0; i < numParams; ++i)
        {
            const unsigned flags = i == keptIndex ? ParamFlag::KeepOnPresetChange : 0u;
            addParameter (i, new Parameter ("p" + juce::String (i), "P" + juce::String (i), "", 0.0, 100.0, 1.0, 1, "", flags));
        }
        // The presets are filled after the commit, on top of the names and default values that the
        // tests then find in them.
        commit();
        // Starts at 1 because preset 0 keeps the plain defaults.
        for (int k = 1; k < numFactoryPresets; ++k)
        {
            auto& f = factoryPresets[static_cast<size_t> (k)];
            f.logicalValues[0] = 10.0 * k;
            f.logicalValues[2] = k;
            f.loadedValues = f.logicalValues;
            // Both copies must agree. With only the committed one filled, selecting preset 2 would
            // not give 20; with only the working one filled, a reset would have no 20 to return
            // to.
            presets[static_cast<size_t> (k)] = f;
        }
    }

    // Fills the working copy only and leaves the committed one at the defaults, so a slot stored
    // here counts as changed by the user once it is loaded. Entries other than parameter 0 keep
    // what the slot held before.
    void storeUserSlot (int index, double value0)
    {
        auto& p = presets[static_cast<size_t> (index)];
        p.logicalValues[0] = value0;
        p.loadedValues = p.logicalValues;
        p.stored = true;
    }

    double v (int index) { return (*this)[index]->getLogicalValue(); }
    void set (int index, double value) { (*this)[index]->setLogicalValue (value, false); }
};
} // namespace

TEST (ParamManagerPresets, CommitNamesAndNumbers)
{
    TestManager m;
    EXPECT_EQ (m.getNumFactoryPresets(), 5);
    EXPECT_EQ (m.getPresetName (0), "Default");
    EXPECT_EQ (m.getPresetName (1), "PRST001");
    EXPECT_EQ (m.getPresetName (4), "PRST004");
    EXPECT_EQ (m.getPresetName (5), "USER001");
    EXPECT_EQ (m.getPresetName (24), "USER020");
    EXPECT_FALSE (m.getPreset (5).stored);
    EXPECT_FALSE (m.getPreset (0).modified);
    EXPECT_TRUE (m.isEmptyUserPreset (5));
    EXPECT_FALSE (m.isEmptyUserPreset (4));

    // Factory presets are numbered index + 1 and user slots 1000 + (index - 5), so index 24
    // becomes 1019. The loop checks both directions.
    const struct { int index, number; } numbering[] = { { 0, 1 }, { 4, 5 }, { 5, 1000 }, { 24, 1019 } };
    for (auto [index, number] : numbering)
    {
        EXPECT_EQ (m.presetIndexToAttribute (index), number);
        EXPECT_EQ (m.presetAttributeToIndex (number), index);
    }

    // The commit leaves a change pending. Asking with true reports and clears it, so the next
    // question answers false.
    EXPECT_TRUE (m.isCurrentPresetChanged (true));
    EXPECT_FALSE (m.isCurrentPresetChanged (false));
    EXPECT_TRUE (m.getPreset (7).stringParameters.empty());
    EXPECT_TRUE (m.getStateA().stringParameters.empty());
}

TEST (ParamManagerPresets, PresetZeroAppliesOnFirstSelectionOnly)
{
    TestManager m;
    // Moves the value off its default, since otherwise applying preset 0 could not be told from
    // doing nothing.
    m.set (0, 50.0);
    m.setCurrentPreset (0, true);
    EXPECT_EQ (m.v (0), 1.0) << "first selection applies although preset 0 is current";
    EXPECT_TRUE (m.isPresetApplied());

    m.set (0, 50.0);
    m.setCurrentPreset (0, true);
    EXPECT_EQ (m.v (0), 50.0) << "second selection of the current preset does nothing";

    // One below the first and one past the last preset: both are ignored and the selection stays.
    m.setCurrentPreset (-1, true);
    m.setCurrentPreset (25, true);
    EXPECT_EQ (m.getCurrentPreset(), 0);
}

TEST (ParamManagerPresets, FactoryPresetsComeBackPristineUserSlotsKeepEdits)
{
    TestManager m;
    m.setCurrentPreset (2, true);
    EXPECT_EQ (m.v (0), 20.0);
    // This edit is dropped when preset 2 is left, so coming back gives 20 again.
    m.set (0, 77.0);
    m.setCurrentPreset (3, true);
    EXPECT_EQ (m.v (0), 30.0);
    m.setCurrentPreset (2, true);
    EXPECT_EQ (m.v (0), 20.0);

    m.storeUserSlot (7, 5.0);
    m.setCurrentPreset (7, true);
    EXPECT_EQ (m.v (0), 5.0);
    // Unlike the factory case, leaving slot 7 writes the 66 into the slot and marks it as
    // modified.
    m.set (0, 66.0);
    m.setCurrentPreset (3, true);
    m.setCurrentPreset (7, true);
    EXPECT_EQ (m.v (0), 66.0);
    EXPECT_TRUE (m.getPreset (7).modified);
}

TEST (ParamManagerPresets, AppliedPresetSetsDefaults)
{
    TestManager m;
    m.setCurrentPreset (3, true);
    // The preset's value becomes the new default, while the one given at construction stays
    // available as the original default.
    EXPECT_EQ (m[0]->getDefaultValue(), 30.0);
    EXPECT_EQ (m[0]->getOriginalDefault(), 1.0);
}

TEST (ParamManagerPresets, SteppingSkipsEmptySlotsAndNeverWraps)
{
    TestManager m;
    // Preset 4 is the last factory preset and the user slots are still empty, so there is nothing
    // to step to.
    m.setCurrentPreset (4, true);
    EXPECT_FALSE (m.canNextPreset());
    EXPECT_FALSE (m.nextPreset());
    EXPECT_EQ (m.getCurrentPreset(), 4);

    // The gaps are deliberate: stepping must pass over 5, 6 and 8, and from 9 it must stop instead
    // of returning to 0.
    m.storeUserSlot (7, 5.0);
    m.storeUserSlot (9, 9.0);
    EXPECT_EQ (m.getNextPreset(), 7);
    EXPECT_TRUE (m.nextPreset());
    EXPECT_EQ (m.getCurrentPreset(), 7);
    EXPECT_TRUE (m.nextPreset());
    EXPECT_EQ (m.getCurrentPreset(), 9);
    EXPECT_FALSE (m.nextPreset());
    EXPECT_EQ (m.getPrevPreset(), 7);

    m.setCurrentPreset (0, true);
    EXPECT_FALSE (m.canPrevPreset());
    EXPECT_FALSE (m.prevPreset());
    EXPECT_EQ (m.getCurrentPreset(), 0);
}

TEST (ParamManagerPresets, KeepFlagHoldsAcrossSelectionButNotAcrossABOrResets)
{
    TestManager m;
    // Preset 2 holds 1.0 for this parameter, so a surviving 42 proves that the flag was honoured.
    m.set (keptIndex, 42.0);
    m.setCurrentPreset (2, true);
    EXPECT_EQ (m.v (keptIndex), 42.0);
    m.storeUserSlot (6, 3.0);
    // Steps from 2 over 3 to 4, which shows that stepping honours the flag just as direct
    // selection does.
    m.nextPreset();
    m.nextPreset();
    EXPECT_EQ (m.getCurrentPreset(), 4);
    EXPECT_EQ (m.v (keptIndex), 42.0);

    m.resetCurrentPreset();
    EXPECT_EQ (m.v (keptIndex), 1.0) << "reset ignores the keep flag";

    m.set (keptIndex, 42.0);
    m.copyAB(); // B now holds 42 too, A is active
    // Makes the sides differ, A at 43 and B at 42. If the switch honoured the flag, 43 would
    // remain.
    m.set (keptIndex, 43.0);
    m.setAB (true);
    EXPECT_EQ (m.v (keptIndex), 42.0) << "switching sides ignores the keep flag";

    // Edited while B is active, so the reset has to restore the value, the preset, the active side
    // and the link.
    m.set (keptIndex, 44.0);
    m.resetToFactoryDefaults();
    EXPECT_EQ (m.v (keptIndex), 1.0);
    EXPECT_EQ (m.getCurrentPreset(), 0);
    EXPECT_FALSE (m.isBActive());
    EXPECT_TRUE (m.isABLinked());
}

TEST (ParamManagerPresets, ResettingStoredUserSlotEmptiesIt)
{
    TestManager m;
    m.storeUserSlot (8, 12.0);
    m.setCurrentPreset (8, true);
    EXPECT_TRUE (m.resetCurrentPreset());
    EXPECT_TRUE (m.isEmptyUserPreset (8));
    EXPECT_EQ (m.v (0), 1.0);

    // Slot 8 was the only stored one, so once it is emptied preset 4 has no successor again.
    m.setCurrentPreset (4, true);
    EXPECT_FALSE (m.nextPreset()) << "stepping skips the emptied slot";

    m.setCurrentPreset (2, true);
    m.set (0, 99.0);
    EXPECT_FALSE (m.resetCurrentPreset()) << "a factory preset whose name did not change answers false";
    EXPECT_EQ (m.v (0), 20.0);
}

TEST (ParamManagerPresets, PartialResetRestoresOnlyTheRange)
{
    TestManager m;
    m.setCurrentPreset (2, true);
    m.set (0, 70.0);
    m.set (2, 70.0);
    m.set (keptIndex, 70.0);
    m.storeUserSlot (5, 0.0); // irrelevant slot, keeps stepping state honest
    // Changes the preset's working copy as well as the live value, because the partial reset has
    // to restore both.
    m.getPreset (2).logicalValues[0] = 70.0;
    m.getPreset (2).logicalValues[2] = 70.0;

    // The negative start is cut to 0, so the range covers parameters 0 and 1. Parameter 0 returns
    // to the committed 20 and parameter 2 lies just outside.
    m.resetCurrentPresetPartially (-3, 1);
    EXPECT_EQ (m.v (0), 20.0);
    EXPECT_EQ (m.v (keptIndex), 70.0) << "kept parameters are not touched";
    EXPECT_EQ (m.v (2), 70.0) << "outside the range";
    EXPECT_EQ (m.getPreset (2).logicalValues[0], 20.0);

    // A range whose end lies before its start is empty and changes nothing.
    m.resetCurrentPresetPartially (5, 4);
    EXPECT_EQ (m.v (2), 70.0);
}

TEST (ParamManagerPresets, ChangedByUser)
{
    TestManager m;
    EXPECT_FALSE (m.isChangedByUser());
    m.set (10, 55.0);
    EXPECT_TRUE (m.isChangedByUser());
    // Going back to the preset's own value clears the answer, so values are compared and a past
    // edit alone does not count.
    m.set (10, 1.0);
    EXPECT_FALSE (m.isChangedByUser());

    m.storeUserSlot (6, 33.0);
    m.setCurrentPreset (6, true);
    EXPECT_TRUE (m.isChangedByUser()) << "a loaded user preset differs from its committed copy";
}

TEST (ParamManagerPresets, RenamingPresetZeroWaitsForFirstApply)
{
    TestManager m;
    // Clears the pending list change, so that the later true can only come from the renaming of
    // slot 6.
    m.isPresetListChanged (true);
    EXPECT_FALSE (m.setPresetName (0, "Mine"));
    EXPECT_TRUE (m.setPresetName (6, "Bright"));
    EXPECT_TRUE (m.isPresetListChanged (true));
    // Setting the name a preset already has is no change and answers false.
    EXPECT_FALSE (m.setPresetName (6, "Bright"));
    m.setCurrentPreset (0, true);
    EXPECT_TRUE (m.setPresetName (0, "Mine"));
}

TEST (ParamManagerAB, LinkedSidesFollowEveryEdit)
{
    TestManager m;
    // The sides start linked, so the edit made on B must also reach A.
    m.setAB (true);
    m.set (3, 30.0);
    m.setAB (false);
    EXPECT_EQ (m.v (3), 30.0);
    EXPECT_TRUE (m.isABEqual());
}

TEST (ParamManagerAB, CopyUnlinksAndEachSideKeepsItsValues)
{
    TestManager m;
    m.set (3, 10.0);
    m.copyAB();
    EXPECT_EQ (m.v (3), 10.0) << "copy while A is active changes no value";
    EXPECT_FALSE (m.isABLinked());
    EXPECT_TRUE (m.isABEqual());

    m.setAB (true);
    // After the copy the sides are unlinked: B goes to 20 while A keeps 10.
    m.set (3, 20.0);
    EXPECT_FALSE (m.isABEqual());
    m.setAB (false);
    EXPECT_EQ (m.v (3), 10.0);
    m.setAB (true);
    EXPECT_EQ (m.v (3), 20.0);

    // B active: copying A into B replaces the live values by A's.
    m.copyAB();
    EXPECT_EQ (m.v (3), 10.0);
    EXPECT_TRUE (m.isABEqual());

    m.set (3, 25.0);
    m.copyBA(); // B is active: A takes B's values, live values stay
    EXPECT_EQ (m.v (3), 25.0);
    EXPECT_TRUE (m.isABEqual());
    // Switching to A shows that the 25 really arrived there, since the live values alone could not
    // prove it.
    m.setAB (false);
    EXPECT_EQ (m.v (3), 25.0);
}

TEST (ParamManagerAB, EditBreaksEqualityUntilValuesAgreeAgain)
{
    TestManager m;
    // Copying unlinks the sides with equal values. While they were linked, the edit below would
    // reach both and equality could not break.
    m.copyBA();
    EXPECT_TRUE (m.isABEqual());
    m.set (50, 2.0);
    EXPECT_FALSE (m.isABEqual());
    m.set (50, 1.0);
    EXPECT_TRUE (m.isABEqual());
}

TEST (ParamManagerAccess, InvalidAndBandAddressesWithoutBands)
{
    TestManager m;
    // Index 99 is the first past the end. Since there are no bands, the addresses from 10000 on
    // lead to the same shared fake parameter instead of a null pointer.
    EXPECT_EQ (m[-1], &ParamList::fake_parameter);
    EXPECT_EQ (m[99], &ParamList::fake_parameter);
    EXPECT_EQ (m[10000], &ParamList::fake_parameter);
    EXPECT_EQ (m[19999], &ParamList::fake_parameter);
    EXPECT_EQ (m.getNumBands(), 0);

    // Receives the index behind the address. It is checked only after a true answer, and a plain
    // index resolves to itself.
    int resolved = 0;
    EXPECT_TRUE (m.isParamVisibleToHost (98, resolved));
    EXPECT_EQ (resolved, 98);
    EXPECT_FALSE (m.isParamVisibleToHost (99, resolved));
    EXPECT_FALSE (m.isParamVisibleToHost (-1, resolved));
}
