/*
 * Exercises the undo ring through its whole life: pushing steps, gluing changes onto the newest
 * one, undoing, saving to XML, loading back and removing a deleted preset. Undo steps are read by
 * age, with index 0 the newest, while the saved XML lists them oldest first. Undoing moves a step
 * to the redo side, and a new push clears that side. Loading is tried both with trees the ring
 * saved itself and with handwritten ones holding foreign, unknown or damaged entries.
 */
#include "TestParamSet.h"
#include "params/UndoHistory.h"

#include <gtest/gtest.h>

using UndoInfo = DadoUndoInfo;
using Entry = DadoUndoInfo::UndoEntry;

namespace
{
// The history goes into an "undo" child of the root made here. Loading does not depend on the
// root's name, as the handwritten trees below use a different one.
std::unique_ptr<juce::XmlElement> save (const UndoInfo& ring)
{
    auto state = std::make_unique<juce::XmlElement> ("Sorvane");
    ring.saveToXml (*state);
    return state;
}
} // namespace

TEST (UndoRing, HoldsAtMost255Steps)
{
    // A ring built with 256 slots holds 255 steps. Of the 300 pushes the first 45 are lost, so the
    // oldest step left is number 45, found at index 254.
    UndoInfo ring (4, 256);
    for (int i = 0; i < 300; ++i)
        ring.pushChangeParameter (i, 0.5f);
    EXPECT_EQ (ring.getUndoItemsCount(), 255);
    EXPECT_TRUE (ring.canUndo());
    EXPECT_EQ (ring.getUndoItem (0).paramIndex, 299);
    EXPECT_EQ (ring.getUndoItem (254).paramIndex, 45);

    // A pop right after a push that overflowed the ring does not bring the lost step back.
    ring.popUndoEntry();
    EXPECT_EQ (ring.getUndoItemsCount(), 254);
    EXPECT_EQ (ring.getUndoItem (0).paramIndex, 298);
    // The oldest step is still 45, now one index lower because the newest was popped.
    EXPECT_EQ (ring.getUndoItem (253).paramIndex, 45);
}

TEST (UndoRing, NewStepDropsRedoSteps)
{
    UndoInfo ring (4, 256);
    ring.pushChangeParameter (1, 0.1f);
    ring.pushChangeParameter (2, 0.2f);
    Entry inverse;
    inverse.op = UndoInfo::opParameter;
    EXPECT_TRUE (ring.applyUndo (inverse));
    EXPECT_EQ (ring.getRedoItemsCount(), 1);
    ring.pushChangePreset (3);
    EXPECT_FALSE (ring.canRedo());
    // One step was left after the undo, and the preset change makes two.
    EXPECT_EQ (ring.getUndoItemsCount(), 2);
}

TEST (UndoRing, GlueRules)
{
    // Steps are stamped from this clock, so the test can predict the exact time of a glued step.
    TestParamSet::ManualClock clock;
    UndoInfo ring (4, 256);
    // With no step in the ring there is nothing to glue onto, so the call reports false.
    EXPECT_FALSE (ring.glueChangeParameter (1, 0.5f));

    ring.pushChangeParameter (1, 0.1f);
    clock.advance (20);
    // Gluing the same parameter keeps a single-parameter step and only renews its time. The 0.9 is
    // not stored: the merged map below still shows 0.1, the value an undo has to return to.
    ring.glueChangeParameter (1, 0.9f);
    EXPECT_EQ (ring.getUndoItem (0).op, UndoInfo::opParameter);
    EXPECT_EQ (ring.getUndoItem (0).time, clock.now);

    // A second parameter turns the step into a map of values. Parameter 1 is already in it, so the
    // 0.7 that follows changes nothing.
    ring.glueChangeParameter (2, 0.2f);
    ring.glueChangeParameter (1, 0.7f);
    const auto& merged = ring.getUndoItem (0);
    EXPECT_EQ (merged.op, UndoInfo::opParameters);
    EXPECT_EQ (merged.valueMap, (std::map<int, float> { { 1, 0.1f }, { 2, 0.2f } })) << "older values stay";

    Entry band;
    band.op = UndoInfo::opAddBand;
    ring.pushUndoEntry (band);
    ring.glueChangeParameter (5, 0.3f);
    ring.glueChangeParameter (5, 0.4f);
    EXPECT_EQ (ring.getUndoItem (0).valueMap.at (5), 0.4f) << "a band addition keeps the newest value";
}

TEST (UndoRing, EveryOpRoundTripsThroughXml)
{
    // These values, like the floats below, are short binary fractions that survive conversion to
    // decimal text and back, so the loaded steps can be compared exactly.
    const double values[] = { 1.5, -2.0, 3.25, 0.0 };
    UndoInfo ring (4, 256);
    ring.pushChangeParameter (7, 0.25f);
    ring.pushChangePreset (3, { { 0, 0.125f }, { 2, 1.0f } }, { { "title", "x" } });
    ring.pushResetPreset ("Bright", values, { { "title", "a b" } });
    ring.pushSetAB (true);
    ring.pushCopyAB (values, {}, false);
    ring.pushCopyBA (values, {}, true);
    ring.pushRenamePreset ("Old & <name>");
    Entry several;
    several.op = UndoInfo::opParameters;
    several.valueMap = { { 4, 0.5f }, { 9, 0.75f } };
    ring.pushUndoEntry (several);
    ring.pushChangeStringParameters ({});
    Entry band = several;
    band.op = UndoInfo::opRemoveBand;
    band.presetIndex = 2;
    ring.pushUndoEntry (band);
    Entry future;
    // Op 12 stands for a kind of step this code does not know. It must still be carried through
    // saving and loading.
    future.op = 12;
    ring.pushUndoEntry (future);
    ring.applyUndo (future); // the last one becomes a redo step

    auto state = save (ring);
    auto* undo = state->getChildByName ("undo");
    ASSERT_NE (undo, nullptr);
    // Eleven steps were pushed and one undone. The ten undo steps come first, oldest to newest,
    // and the redo step follows as child 10.
    EXPECT_EQ (undo->getNumChildElements(), 11);
    EXPECT_EQ (undo->getChildElement (0)->getAttributeName (0), "op");
    EXPECT_EQ (undo->getChildElement (7)->getIntAttribute ("n"), 2);
    EXPECT_EQ (undo->getChildElement (8)->getChildByName ("sp")->getNumAttributes(), 0) << "op 9 keeps an empty sp";
    // The "active" mark sits on the newest undo step, child 9. Whatever comes after it loads as
    // redo, which is how ten and one are told apart below.
    EXPECT_TRUE (undo->getChildElement (9)->getBoolAttribute ("active"));
    EXPECT_FALSE (undo->getChildElement (10)->hasAttribute ("active"));
    EXPECT_EQ (undo->getChildElement (10)->getNumAttributes(), 1) << "an unknown op is saved with op alone";

    UndoInfo loaded (4, 256);
    loaded.loadFromXml (*state);
    ASSERT_EQ (loaded.getUndoItemsCount(), 10);
    ASSERT_EQ (loaded.getRedoItemsCount(), 1);
    for (int n = 0; n < 10; ++n)
    {
        const auto& a = ring.getUndoItem (n);
        const auto& b = loaded.getUndoItem (n);
        SCOPED_TRACE (n);
        EXPECT_EQ (a.op, b.op);
        EXPECT_EQ (a.paramIndex, b.paramIndex);
        EXPECT_EQ (a.paramValue, b.paramValue);
        EXPECT_EQ (a.values, b.values);
        EXPECT_EQ (a.presetIndex, b.presetIndex);
        EXPECT_EQ (a.sideB, b.sideB);
        EXPECT_EQ (a.wasLinked, b.wasLinked);
        EXPECT_EQ (a.valueMap, b.valueMap);
        EXPECT_EQ (a.stringValues, b.stringValues);
        // Names are compared only for the two ops that were pushed with one.
        if (a.op == UndoInfo::opResetPreset || a.op == UndoInfo::opRenamePreset)
        {
            EXPECT_EQ (a.presetName, b.presetName);
        }
    }
    EXPECT_EQ (loaded.getRedoItem (0).op, 12);
}

TEST (UndoRing, LoadAppendsAndRedoOnlyHistoryLoadsAsUndo)
{
    UndoInfo source (4, 256);
    source.pushChangePreset (1);
    source.pushChangePreset (2);
    Entry inverse;
    inverse.op = UndoInfo::opPreset;
    // Both steps are undone, so no undo step remains to carry the "active" mark.
    source.applyUndo (inverse);
    source.applyUndo (inverse);
    auto state = save (source);
    EXPECT_FALSE (state->getChildByName ("undo")->getChildElement (0)->hasAttribute ("active"));

    UndoInfo target (4, 256);
    target.pushChangeParameter (5, 0.5f);
    target.loadFromXml (*state);
    // Without a mark both loaded steps count as undo steps. With the one already held that makes
    // three, and the held one is the oldest, at index 2.
    EXPECT_EQ (target.getUndoItemsCount(), 3);
    EXPECT_EQ (target.getRedoItemsCount(), 0);
    EXPECT_EQ (target.getUndoItem (2).paramIndex, 5) << "the held step stays first";
}

TEST (UndoRing, SkipsForeignChildren)
{
    // Only "ui" children are read, so two of the three count. The unknown op 12 is kept and, being
    // listed first, ends up as the older step.
    auto state = juce::parseXML ("<S><undo><ui op=\"12\"/><other op=\"1\"/><ui op=\"2\" pi=\"4\"/></undo></S>");
    UndoInfo ring (4, 256);
    ring.loadFromXml (*state);
    EXPECT_EQ (ring.getUndoItemsCount(), 2);
    EXPECT_EQ (ring.getUndoItem (1).op, 12);
}

TEST (UndoRing, EradicatingDeletedPresetFollowsItsCurrentPresetTrail)
{
    UndoInfo ring (4, 256);
    ring.pushChangeParameter (5, 0.1f); // made while preset 2 was current
    // The step stores the preset that was left, 2, not the one switched to.
    ring.pushChangePreset (2);          // switch from 2 to user preset 7
    ring.pushChangeParameter (3, 0.2f);
    ring.pushRenamePreset ("USER003");
    // Going back from the newest step, the rename and the change to parameter 3 belong to preset 7
    // and go, as does the switch itself. Before the switch preset 2 was current, so the change to
    // parameter 5 stays. The result is the 2 held by the switch step, not the number of steps
    // removed.
    EXPECT_EQ (ring.erradicatePresetFromHistory (7), 2);
    ASSERT_EQ (ring.getUndoItemsCount(), 1);
    EXPECT_EQ (ring.getUndoItem (0).op, UndoInfo::opParameter);
    EXPECT_EQ (ring.getUndoItem (0).paramIndex, 5);

    UndoInfo empty (4, 256);
    EXPECT_EQ (empty.erradicatePresetFromHistory (7), 0);
    EXPECT_FALSE (empty.canUndo());
    EXPECT_FALSE (empty.canRedo());
}

TEST (UndoRing, DamagedHistoryLoadsOnlyUsableSteps)
{
    // Steps as a damaged or hostile project might hold them.
    auto state = juce::parseXML (
        "<S><undo>"
        "<ui op=\"3\" pn=\"x\" ab=\"1\"/>"                       // whole-state step without values
        "<ui op=\"8\" n=\"3000000000\" p0=\"4\" v0=\"0.5\"/>"    // absurd count
        "<ui op=\"8\" n=\"2147483647\"/>"
        "<ui op=\"1\" pi=\"2\" nv=\"nan\"/>"                      // not a number
        "<ui op=\"1\" pi=\"2\" nv=\"1e999\"/>"
        "<ui op=\"1\" pi=\"4\" nv=\"7\"/>"                        // out of range: clamped
        "<ui op=\"5\" ab=\"0\" pvl0=\"1\"/>"                      // missing values read as 0
        "<ui op=\"2\" pi=\"99999\" active=\"1\"/>"
        "</undo></S>");
    ASSERT_NE (state, nullptr);
    UndoInfo ring (4, 256);
    ring.loadFromXml (*state);

    // These checks apply to every step that survives, whichever entry it came from.
    for (int n = 0; n < ring.getUndoItemsCount(); ++n)
    {
        const auto& step = ring.getUndoItem (n);
        EXPECT_NE (step.op, UndoInfo::opResetPreset);
        EXPECT_TRUE (std::isfinite (step.paramValue));
        EXPECT_LE (step.paramValue, 1.0f);
        if (step.op == UndoInfo::opCopyAB)
        {
            EXPECT_EQ (step.values, (std::vector<double> { 1.0, 0.0, 0.0, 0.0 }));
        }
    }
    // Three of the eight entries are dropped, among them the op 3 step that has no values.
    EXPECT_EQ (ring.getUndoItemsCount(), 5);
    // The last entry carries the "active" mark, so it is the newest undo step. Its preset index is
    // kept as read, without being limited to a range.
    EXPECT_EQ (ring.getUndoItem (0).presetIndex, 99999);
}
