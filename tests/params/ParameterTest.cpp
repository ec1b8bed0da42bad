/*
 * Pins down the behaviour of the parameter classes: how knob positions from 0 to 1 map to logical
 * values and back, which change bits a write raises, how texts are read and written, and how snap
 * lists, remaps and ranges behave. The tests build their own parameters, so they share no state
 * and can run in any order. Within a test the order matters, because change bits pile up until
 * they are cleared and a later check reads what earlier calls left behind. Many tests walk a table
 * of cases and name the current one with SCOPED_TRACE, so a failure shows its input. Expected
 * numbers are chosen so that the mapping can be worked out by hand.
 */
#include "params/BooleanParameter.h"
#include "params/DiscreteParameter.h"
#include "params/FrequencyParameter.h"
#include "params/Parameter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace
{
// The argument order differs from the constructor: precision and flags come before the texts and
// the label, so that the common short calls can leave the tail out. Key and name are fixed, so
// tests that depend on them build a Parameter directly.
std::unique_ptr<Parameter> makeLinear (double min, double max, double defaultValue, int precision = 0,
                                       unsigned flags = 0, const juce::String& texts = {},
                                       const juce::String& label = {})
{
    // The constructor wants the label before the range, and the texts before the flags, so the
    // arguments are reordered here.
    return std::make_unique<Parameter> ("p", "P", label, min, max, defaultValue, precision, texts, flags);
}

// Copies the snap values into a plain vector. The matchers get a standard container, and the
// result is a snapshot that a later setSnapValues cannot alter, which the refusal test needs for
// its before and after comparison.
std::vector<double> snapsOf (const Parameter& p)
{
    const auto& values = p.getSnapValueArray();
    return { values.begin(), values.end() };
}

// Matchers for a list of values, each within a relative tolerance.
std::vector<::testing::Matcher<double>> near (const std::vector<double>& expected, double relative = 1e-9)
{
    // The tolerance grows with the expected value, and the added 1e-12 keeps it above zero when
    // the expected value is 0. With a relative tolerance of 1e-4, 20000 may be off by 2 and 20 by
    // 0.002.
    std::vector<::testing::Matcher<double>> matchers;
    for (double e : expected)
        matchers.push_back (DoubleNear (e, std::abs (e) * relative + 1e-12));
    return matchers;
}
} // namespace

//==============================================================================
// Construction

TEST (ParameterConstruction, SplitsLegacyKeyAndFallsBackToTheArgumentForTheName)
{
    // The bar splits the key into the current and the legacy name. The display name is empty here,
    // so getName falls back to the whole argument, bar included, and not to the split-off
    // "newKey".
    Parameter renamed ("newKey|oldKey", "", "", 0.0, 1.0, 0.0, 0, "", 0);
    EXPECT_EQ (renamed.getTypeName(), "Parameter");
    EXPECT_EQ (renamed.getInternalName(), "newKey");
    EXPECT_TRUE (renamed.hasLegacyInternalName());
    EXPECT_EQ (renamed.getLegacyInternalName(), "oldKey");
    EXPECT_EQ (renamed.getName(), "newKey|oldKey");

    Parameter plain ("key", "Shown", "dB", 0.0, 1.0, 0.0, 0, "", 0);
    EXPECT_FALSE (plain.hasLegacyInternalName());
    EXPECT_EQ (plain.getName(), "Shown");
    EXPECT_EQ (plain.getLabel(), "dB");
}

TEST (ParameterConstruction, DefaultOutsideTheRangeIsClampedOnlyForTheValue)
{
    // The default of 15 lies above the maximum of 10. The starting value reads 10, at knob
    // position 1, while both default getters still return 15, so code that uses the default must
    // expect it outside the range.
    Parameter p ("p", "P", "", 0.0, 10.0, 15.0, 1, "", ParamFlag::NoUndo);

    EXPECT_DOUBLE_EQ (p.getLogicalValue(), 10.0);
    EXPECT_FLOAT_EQ (p.getNormalizedValue(), 1.0f);
    EXPECT_DOUBLE_EQ (p.getDefaultValue(), 15.0);
    EXPECT_DOUBLE_EQ (p.getOriginalDefault(), 15.0);
    EXPECT_DOUBLE_EQ (p.getCentreValue(), 5.0);
    EXPECT_EQ (p.getFlags(), ParamFlag::NoUndo);
    // Construction raises no change bits. Later tests rely on this when they check the bits of a
    // fresh parameter without clearing them first.
    EXPECT_EQ (p.getChangedBits(), 0u);
    EXPECT_EQ (p.getChangeCauseBits(), 0u);
    EXPECT_TRUE (p.isEnabled());
    EXPECT_THAT (snapsOf (p), IsEmpty());
    EXPECT_TRUE (p.getInterpolationMap().isEmpty());
}

TEST (ParameterConstruction, NumberOfTextTokensDecidesTheEndAndCentreWords)
{
    struct Case
    {
        const char* texts;
        int tokens;
        const char* minText;
        const char* centreText;
        const char* maxText;
    };
    // Two tokens name the ends, three add the centre in the middle, and a single token names the
    // minimum. Four tokens set none of the three words, although getValueTexts still holds all
    // four.
    const Case cases[] = {
        { "Off|On", 2, "Off", "", "On" },
        { "Low|Mid|High", 3, "Low", "Mid", "High" },
        { "Only", 1, "Only", "", "" },
        { "a|b|c|d", 4, "", "", "" },
        { "|On", 2, "", "", "On" },                    // empty tokens are kept
        { "\"x|y\"|z", 2, "\"x|y\"", "", "z" },        // quotes protect the bar and stay
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.texts);
        Parameter p ("p", "P", "", 0.0, 1.0, 0.0, 0, c.texts, 0);
        EXPECT_EQ (p.getValueTexts().size(), c.tokens);
        EXPECT_EQ (p.getMinText(), c.minText);
        EXPECT_EQ (p.getCentreText(), c.centreText);
        EXPECT_EQ (p.getMaxText(), c.maxText);
    }
}

//==============================================================================
// Mapping between knob position and value

TEST (ParameterMapping, LinearRangeClampsOnTheWayToTheKnob)
{
    // The span is 40 and the value 0 lies 10 above the minimum, so its position is 10 / 40 = 0.25.
    // Positions and values beyond the ends are clamped in both directions.
    auto p = makeLinear (-10.0, 30.0, 0.0);
    EXPECT_DOUBLE_EQ (p->normalizedToLogical (0.25f), 0.0);
    EXPECT_FLOAT_EQ (p->logicalToNormalized (0.0), 0.25f);
    EXPECT_FLOAT_EQ (p->getNormalizedValue(), 0.25f);
    EXPECT_DOUBLE_EQ (p->normalizedToLogical (-0.5f), -10.0);
    EXPECT_DOUBLE_EQ (p->normalizedToLogical (1.5f), 30.0);
    EXPECT_FLOAT_EQ (p->logicalToNormalized (-100.0), 0.0f);
    EXPECT_FLOAT_EQ (p->logicalToNormalized (100.0), 1.0f);
    EXPECT_TRUE (p->isLinear());
}

TEST (ParameterMapping, InvertedAxisRunsFromMaximumToMinimum)
{
    // 2.5 is a quarter of the way up the range, and the inversion turns that into 1 - 0.25 = 0.75.
    // Knob 0 therefore gives the maximum of 10.
    auto p = makeLinear (0.0, 10.0, 2.5, 1, ParamFlag::Inverted);

    EXPECT_FLOAT_EQ (p->getNormalizedValue(), 0.75f); // the constructor maps the default inverted too
    EXPECT_DOUBLE_EQ (p->normalizedToLogical (0.0f), 10.0);
    EXPECT_DOUBLE_EQ (p->normalizedToLogical (1.0f), 0.0);
    EXPECT_DOUBLE_EQ (p->normalizedToLogical (0.25f), 7.5);
    EXPECT_FLOAT_EQ (p->logicalToNormalized (7.5), 0.25f);

    // The visual range 2..8 sits at knob positions 0.8..0.2: the clamp uses the swapped ends.
    p->setNewVisualRange (2.0, 8.0, 2.5, 1);
    // Starting at -1, which is no valid position, shows that both outputs were really written. The
    // smaller position comes first, although on an inverted axis it belongs to the larger value:
    // 0.2 is the position of 8.
    float low = -1.0f, high = -1.0f;
    p->getVisualRangeNormalized (low, high);
    EXPECT_FLOAT_EQ (low, 0.2f);
    EXPECT_FLOAT_EQ (high, 0.8f);

    // Knob 0 lies outside the visual range, so the position is clamped to 0.2, which reads as 8.
    // At the other end 1 becomes 0.8 and reads as 2. Clamping with unswapped ends would show up
    // here as 2 and 8 exchanged.
    p->setNormalizedValue (0.0f, true, ChangedBit::AllConsumers);
    EXPECT_FLOAT_EQ (p->getNormalizedValue(), 0.2f);
    EXPECT_DOUBLE_EQ (p->getLogicalValue(), 8.0);
    p->setNormalizedValue (1.0f, true, ChangedBit::AllConsumers);
    EXPECT_FLOAT_EQ (p->getNormalizedValue(), 0.8f);
    EXPECT_DOUBLE_EQ (p->getLogicalValue(), 2.0);
}

TEST (ParameterMapping, RemapIsAppliedOutsideTheInversion)
{
    // Inverted 0..100 with 75 at the knob's middle: the remap node is stored in the
    // inverted linear position 0.25, so knob 0.5 must pass the remap first (0.25)
    // and the inversion second (0.75 of the range, 75).
    auto p = makeLinear (0.0, 100.0, 50.0, 0, ParamFlag::Inverted);
    // The three values sit at knob 0, 0.5 and 1. Knob 0.25 passes the remap to 0.125 and the
    // inversion to 0.875, giving 87.5. In the opposite order it would become 0.75, then 0.625, and
    // read 62.5, so the two checks at 0.25 tell the orders apart.
    p->setInterpolationMap ("100,75,0");

    EXPECT_NEAR (p->normalizedToLogical (0.5f), 75.0, 1e-4);
    EXPECT_NEAR (p->logicalToNormalized (75.0), 0.5f, 1e-6);
    EXPECT_NEAR (p->normalizedToLogical (0.25f), 87.5, 1e-4);
    EXPECT_NEAR (p->logicalToNormalized (87.5), 0.25f, 1e-6);
    EXPECT_DOUBLE_EQ (p->normalizedToLogical (0.0f), 100.0);
    EXPECT_DOUBLE_EQ (p->normalizedToLogical (1.0f), 0.0);
}

TEST (ParameterMapping, LogParameterMapsDecadesToEqualKnobTravel)
{
    // The range 1 to 1000 spans three decades, so each decade takes a third of the travel: 10 sits
    // at 1/3 and 100 at 2/3. A value below the minimum, such as 0.5, maps to position 0.
    LogParameter p ("p", "P", "ms", 1.0, 1000.0, 10.0, 1, "", 0);

    EXPECT_EQ (p.getTypeName(), "Parameter");
    EXPECT_FALSE (p.isLinear());
    // The stored position follows the logarithmic mapping from the start.
    EXPECT_NEAR (p.getNormalizedValue(), 1.0 / 3.0, 1e-6);
    EXPECT_NEAR (p.normalizedToLogical (2.0f / 3.0f), 100.0, 1e-3);
    EXPECT_NEAR (p.logicalToNormalized (100.0), 2.0 / 3.0, 1e-6);
    EXPECT_DOUBLE_EQ (p.normalizedToLogical (0.0f), 1.0);
    EXPECT_DOUBLE_EQ (p.normalizedToLogical (1.0f), 1000.0);
    EXPECT_FLOAT_EQ (p.logicalToNormalized (0.5), 0.0f);

    // The inversion flag does not apply to the logarithmic mapping.
    LogParameter inverted ("p", "P", "ms", 1.0, 1000.0, 10.0, 1, "", ParamFlag::Inverted);
    EXPECT_DOUBLE_EQ (inverted.normalizedToLogical (0.25f), p.normalizedToLogical (0.25f));
    EXPECT_FLOAT_EQ (inverted.logicalToNormalized (100.0), p.logicalToNormalized (100.0));

    // A new range moves the logarithms with it.
    p.setMinMax (10.0, 10000.0);
    // In the new range 10 to 10000 one third of the travel is again one decade, now from 10 to
    // 100. With logarithms left over from the old range this position would still read 10.
    EXPECT_NEAR (p.normalizedToLogical (1.0f / 3.0f), 100.0, 1e-3);
}

//==============================================================================
// Setting values and changed bits

TEST (ParameterValue, SetNormalizedRaisesTheWritersMaskUnlessNothingChanged)
{
    auto p = makeLinear (0.0, 10.0, 0.0);

    // FromHost is the mask for all consumers except the host, so the writer names itself by
    // leaving its own bit out.
    p->setNormalizedValue (0.5f, false, ChangedBit::FromHost);
    EXPECT_EQ (p->getChangedBits(), ChangedBit::FromHost);
    EXPECT_FALSE (p->isChanged (ChangedBit::Host)); // a host change is not echoed to the host
    EXPECT_DOUBLE_EQ (p->getLogicalValue(), 5.0);

    // The full mask clears the event bits above the consumer bits as well, so what is read next
    // comes from the following call alone. The same position is then written again without force,
    // and no bits are raised.
    p->clearChangedBits (0xffffffffu);
    p->setNormalizedValue (0.5f, false, ChangedBit::FromHost);
    EXPECT_EQ (p->getChangedBits(), 0u);

    // With the force argument set, the bits are raised even though the position has not moved. The
    // writer's own bit still stays out.
    p->setNormalizedValue (0.5f, true, ChangedBit::FromDSP);
    EXPECT_EQ (p->getChangedBits(), ChangedBit::FromDSP);
    EXPECT_FALSE (p->isChanged (ChangedBit::DSP));
}

TEST (ParameterValue, MoveWithinOneDiscreteStepTellsNobody)
{
    // On the range 0 to 4, knob 0.55 means 2.2, which rounds to step 2, where the parameter
    // already stands. The position is stored but no bits are raised, so a consumer that polls the
    // bits is not woken by moves inside a step.
    DiscreteParameter p ("d", "D", "", 0, 4, 2, "", 0);

    p.setNormalizedValue (0.55f, false, ChangedBit::AllConsumers);
    EXPECT_EQ (p.getChangedBits(), 0u);
    EXPECT_FLOAT_EQ (p.getNormalizedValue(), 0.55f); // stored all the same
    EXPECT_NEAR (p.getLogicalValue(), 2.2, 1e-6);
    // getValue returns the rounded step, whereas getLogicalValue above returns the raw 2.2.
    EXPECT_DOUBLE_EQ (p.getValue(), 2.0);

    // Forcing raises the bits although neither the position nor the step has changed since the
    // call before.
    p.setNormalizedValue (0.55f, true, ChangedBit::AllConsumers);
    EXPECT_EQ (p.getChangedBits(), ChangedBit::AllConsumers);

    p.clearChangedBits (0xffffffffu);
    p.setNormalizedValue (0.65f, false, ChangedBit::FromHost); // 2.6 rounds to the next step
    EXPECT_EQ (p.getChangedBits(), ChangedBit::FromHost);

    // The same step test holds for a switch: 0.3 still reads as off, the starting state, so no
    // bits are raised, and 0.6 crosses to on.
    BooleanParameter b ("b", "B", "", false, "Off|On", 0);
    b.setNormalizedValue (0.3f, false, ChangedBit::AllConsumers);
    EXPECT_EQ (b.getChangedBits(), 0u);
    b.setNormalizedValue (0.6f, false, ChangedBit::AllConsumers);
    EXPECT_EQ (b.getChangedBits(), ChangedBit::AllConsumers);
}

TEST (ParameterValue, LogicalValueIsStoredUnclampedAndReadClamped)
{
    auto p = makeLinear (0.0, 10.0, 0.0);

    // 15 is kept as written, but readers see it clamped to the maximum of 10, at knob position 1.
    p->setLogicalValue (15.0, false);
    EXPECT_DOUBLE_EQ (p->getLogicalValue(), 10.0);
    EXPECT_FLOAT_EQ (p->getNormalizedValue(), 1.0f);
    EXPECT_TRUE (p->isMax());
    EXPECT_EQ (p->getChangedBits(), ChangedBit::AllConsumers);

    p->clearChangedBits (0xffffffffu);
    // Writing 15 again raises nothing, because the comparison uses the stored 15 and not the
    // clamped 10 that readers see.
    p->setLogicalValue (15.0, false);
    EXPECT_EQ (p->getChangedBits(), 0u);
    p->setLogicalValue (15.0, true);
    EXPECT_EQ (p->getChangedBits(), ChangedBit::AllConsumers);

    // Widening the range brings the stored value back into view.
    p->setMinMax (0.0, 20.0);
    EXPECT_DOUBLE_EQ (p->getLogicalValue(), 15.0);

    // Unlike a knob move, a logical write has no step test.
    DiscreteParameter d ("d", "D", "", 0, 4, 2, "", 0);
    // 2.2 rounds to the current step 2, and still all consumers are told. The same 2.2 reached
    // through the knob raised no bits in the test above.
    d.setLogicalValue (2.2, false);
    EXPECT_EQ (d.getChangedBits(), ChangedBit::AllConsumers);
}

TEST (ParameterValue, ConsumersTestAndClearOnlyTheirOwnBits)
{
    auto p = makeLinear (0.0, 1.0, 0.0);
    // Two consumers are flagged at once. When the editor tests and resets its bit, the DSP bit
    // must survive, or the second consumer would miss the change.
    p->forceChanged (ChangedBit::DSP | ChangedBit::Editor);

    EXPECT_TRUE (p->isChangedReset (ChangedBit::Editor));
    EXPECT_EQ (p->getChangedBits(), ChangedBit::DSP);
    EXPECT_FALSE (p->isChangedReset (ChangedBit::Editor));
    EXPECT_EQ (p->getChangedBits(), ChangedBit::DSP);
    EXPECT_TRUE (p->isChanged (ChangedBit::DSP));
    EXPECT_TRUE (p->isChanged (ChangedBit::DSP)); // testing alone does not clear
}

TEST (ParameterValue, BitValuesFollowTheirConsumersAndCauses)
{
    // Consumers own the low 16 bits, and the event bits start at 0x10000, just above the
    // AllConsumers mask. An ordinary value write therefore cannot look like a range or default
    // event. FromHost works out as 0xfffb and FromDSP as 0xfffe.
    EXPECT_EQ (ChangedBit::DSP, 0x1u);
    EXPECT_EQ (ChangedBit::Editor, 0x2u);
    EXPECT_EQ (ChangedBit::Host, 0x4u);
    EXPECT_EQ (ChangedBit::AllConsumers, 0xffffu);
    EXPECT_EQ (ChangedBit::FromHost, ChangedBit::AllConsumers & ~ChangedBit::Host);
    EXPECT_EQ (ChangedBit::FromDSP, ChangedBit::AllConsumers & ~ChangedBit::DSP);
    EXPECT_EQ (ChangedBit::RangeChanged, 0x10000u);
    EXPECT_EQ (ChangedBit::VisualRangeChanged, 0x20000u);
    EXPECT_EQ (ChangedBit::DefaultChanged, 0x40000u);

    // The position in this array is the expected bit number, so inserting a cause in the middle
    // shifts all those after it and fails the loop. Causes are a separate set from the consumer
    // bits: ChangeCause::DSP is bit 12, while ChangedBit::DSP is bit 0.
    const unsigned causes[] = { ChangeCause::Paste, ChangeCause::Preset, ChangeCause::StateLoaded,
                                ChangeCause::HostRestore, ChangeCause::Editor, ChangeCause::PresetPartReset,
                                ChangeCause::ABSwitch, ChangeCause::PresetObject, ChangeCause::HostAutomation,
                                ChangeCause::Undo, ChangeCause::Redo, ChangeCause::FrontEndBuilt,
                                ChangeCause::DSP, ChangeCause::BandAdded, ChangeCause::BandRemoved };
    // Checks that cause number i equals 1 shifted left by i, which also shows that no two causes
    // share a bit.
    for (unsigned i = 0; i < std::size (causes); ++i)
        EXPECT_EQ (causes[i], 1u << i) << "cause #" << i;

    // Causes are ORed in and cleared by the reader; value writes leave them alone.
    auto p = makeLinear (0.0, 1.0, 0.0);
    // The second call adds its bit to the first, giving 0x2 | 0x200 = 0x202, and the forced value
    // write that follows leaves the mask as it is.
    p->addChangeCauseBits (ChangeCause::Preset);
    p->addChangeCauseBits (ChangeCause::Undo);
    p->setLogicalValue (0.5, true);
    EXPECT_EQ (p->getChangeCauseBits(), ChangeCause::Preset | ChangeCause::Undo);
    // Unlike addChangeCauseBits, this replaces the whole mask, which is how a reader clears it.
    p->setChangeCauseBits (0);
    EXPECT_EQ (p->getChangeCauseBits(), 0u);
}

TEST (ParameterValue, RoundingGoesHalfUp)
{
    struct Case
    {
        double value;
        int decimals;
        double expected;
    };
    // Half up means towards plus infinity, not away from zero: -2.25 at one decimal is -22.5
    // tenths, which goes to -22 and so to -2.2. Negative decimals round to tens or hundreds, as
    // 1250 at -2 is 12.5 hundreds and becomes 1300. The tied inputs are exact in binary, so they
    // are true ties.
    const Case cases[] = {
        { 2.25, 1, 2.3 }, { -2.25, 1, -2.2 }, { 2.5, 0, 3.0 }, { -2.5, 0, -2.0 },
        { 0.125, 2, 0.13 }, { 1250.0, -2, 1300.0 }, { 1234.0, -1, 1230.0 },
    };
    auto p = makeLinear (-10.0, 10.0, 0.0, 1);
    // With NoRounding the member function returns its input unchanged, while the static function
    // has no flags to look at and rounds regardless. Inputs such as 1250 also show that rounding
    // does not clamp to the range.
    auto unrounded = makeLinear (-10.0, 10.0, 0.0, 1, ParamFlag::NoRounding);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.value << " to " << c.decimals);
        EXPECT_DOUBLE_EQ (p->roundToPrecision (c.value, c.decimals), c.expected);
        EXPECT_DOUBLE_EQ (Parameter::round_to_precision (c.value, c.decimals), c.expected);
        EXPECT_DOUBLE_EQ (unrounded->roundToPrecision (c.value, c.decimals), c.value);
    }

    // Without a second argument the parameter's own precision of 1 decimal is used.
    EXPECT_DOUBLE_EQ (p->roundToPrecision (2.25), 2.3);
    EXPECT_DOUBLE_EQ (unrounded->roundToPrecision (2.25), 2.25);

    p->setLogicalValue (2.25, false);
    EXPECT_DOUBLE_EQ (p->getValue(), 2.3);
    // The integer reading follows the same half-up rule, so -2.5 gives -2. The boolean reading is
    // false for this negative value, so it is not a plain test for non-zero.
    p->setLogicalValue (-2.5, false);
    EXPECT_EQ (p->getValueInt(), -2);
    EXPECT_FALSE (p->getValueBool());
    p->setLogicalValue (2.5, false);
    EXPECT_EQ (p->getValueInt(), 3);
    EXPECT_TRUE (p->getValueBool());

    // The integer getters for the ends and the default round the same way: -2.5 gives -2, 7.5
    // gives 8 and 0.5 gives 1.
    auto halves = makeLinear (-2.5, 7.5, 0.5);
    EXPECT_EQ (halves->getMinValueInt(), -2);
    EXPECT_EQ (halves->getMaxValueInt(), 8);
    EXPECT_EQ (halves->getDefaultValueInt(), 1);
}

TEST (ParameterValue, EndTestsIncludeTheEnds)
{
    // The tests compare the raw value with the end and do not round first: 0.001 is not the
    // minimum, although at precision 0 its text would be "0". Values beyond an end count as being
    // at it.
    auto p = makeLinear (0.0, 100.0, 0.0);
    EXPECT_TRUE (p->isMin (0.0));
    EXPECT_TRUE (p->isMin (-1.0));
    EXPECT_FALSE (p->isMin (0.001));
    EXPECT_TRUE (p->isMax (100.0));
    EXPECT_TRUE (p->isMax (150.0));
    EXPECT_FALSE (p->isMax (99.99));
    EXPECT_TRUE (p->isMin());
    EXPECT_FALSE (p->isMax());
}

TEST (ParameterValue, DefaultChangesRaiseOnlyTheirEventBit)
{
    auto p = makeLinear (0.0, 10.0, 2.0);

    // The default moves to 3 while the original default stays at 2. Just the event bit is raised
    // and no consumer bit, because the current value has not changed.
    p->setDefaultValueLogical (3.0);
    EXPECT_DOUBLE_EQ (p->getDefaultValue(), 3.0);
    EXPECT_DOUBLE_EQ (p->getOriginalDefault(), 2.0);
    EXPECT_EQ (p->getChangedBits(), ChangedBit::DefaultChanged);

    p->clearChangedBits (0xffffffffu);
    p->setDefaultValueLogical (3.0);
    EXPECT_EQ (p->getChangedBits(), 0u);

    // The position is mapped through the range first, so 0.5 on 0 to 10 stores a default of 5.
    p->setDefaultValueNormalized (0.5f);
    EXPECT_DOUBLE_EQ (p->getDefaultValue(), 5.0);
    EXPECT_EQ (p->getChangedBits(), ChangedBit::DefaultChanged);

    // Not a number never compares equal, so it always counts as a change.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    p->setDefaultValueLogical (nan);
    p->clearChangedBits (0xffffffffu);
    p->setDefaultValueLogical (nan);
    EXPECT_EQ (p->getChangedBits(), ChangedBit::DefaultChanged);
    // After all the default changes, even to not-a-number, the current value is still the 2 given
    // to the constructor.
    EXPECT_DOUBLE_EQ (p->getLogicalValue(), 2.0);
}

TEST (ParameterValue, EnabledChangeRaisesAllConsumers)
{
    auto p = makeLinear (0.0, 1.0, 0.0);
    // A new parameter is already enabled, so enabling it again is no change and raises no bits.
    p->setEnabled (true);
    EXPECT_EQ (p->getChangedBits(), 0u);
    p->setEnabled (false);
    EXPECT_FALSE (p->isEnabled());
    EXPECT_EQ (p->getChangedBits(), ChangedBit::AllConsumers);
}

TEST (ParameterValue, DuplicateIsAnIndependentDeepCopy)
{
    // Gives the original a non-default setting in most of its state, so that a member forgotten in
    // duplicate shows up as a difference below.
    Parameter p ("key|old", "Name", "dB", -10.0, 10.0, 1.0, 1, "Off|On", ParamFlag::NoUndo);
    p.setSnapValues ("-5,0,5");
    p.setInterpolationMap ("-10,5,10");
    p.setLogicalValue (2.5, false);
    p.setEnabled (false);
    p.addChangeCauseBits (ChangeCause::Preset);
    // This call also replaces the original default with 0.5 and the precision with 2, which is why
    // the copy is expected to report those and not the constructor's 1.0 and 1.
    p.setNewVisualRange (-8.0, 8.0, 0.5, 2);

    // The unique_ptr takes over the copy, so the caller of duplicate owns what it gets.
    std::unique_ptr<Parameter> copy (p.duplicate());
    EXPECT_EQ (copy->getTypeName(), "Parameter");
    EXPECT_EQ (copy->getInternalName(), "key");
    EXPECT_EQ (copy->getLegacyInternalName(), "old");
    EXPECT_EQ (copy->getLabel(), "dB");
    EXPECT_EQ (copy->getFlags(), ParamFlag::NoUndo);
    EXPECT_EQ (copy->getMinText(), "Off");
    EXPECT_DOUBLE_EQ (copy->getLogicalValue(), 2.5);
    EXPECT_FLOAT_EQ (copy->getNormalizedValue(), p.getNormalizedValue());
    EXPECT_DOUBLE_EQ (copy->getVisualMin(), -8.0);
    EXPECT_DOUBLE_EQ (copy->getOriginalDefault(), 0.5);
    EXPECT_EQ (copy->getPrecision(), 2);
    EXPECT_FALSE (copy->isEnabled());
    // Pending change bits and causes are copied too, so a consumer polling the copy sees the same
    // outstanding changes as on the original.
    EXPECT_EQ (copy->getChangedBits(), p.getChangedBits());
    EXPECT_EQ (copy->getChangeCauseBits(), ChangeCause::Preset);
    EXPECT_EQ (copy->getSnapValues(), p.getSnapValues());
    EXPECT_DOUBLE_EQ (copy->normalizedToLogical (0.25f), p.normalizedToLogical (0.25f));

    // Changes the copy and then checks the original. If the two shared their snap list, value or
    // remap, the edits would show through in the last three expectations.
    copy->setSnapValues ("1");
    copy->setLogicalValue (-3.0, false);
    copy->setInterpolationMap ("");
    // The list was given as "-5,0,5" and gained both ends of the range. The ends are written with
    // their words, and the numbers have two decimals because of the precision set with the visual
    // range.
    EXPECT_EQ (p.getSnapValues(), "Off,-5.00,0.00,5.00,On");
    EXPECT_DOUBLE_EQ (p.getLogicalValue(), 2.5);
    EXPECT_EQ (p.getInterpolationMap().getNodes().size(), 3u);
}

//==============================================================================
// Value texts

TEST (ParameterText, PlainTextRoundsHalfUpToThePrecision)
{
    struct Case
    {
        int precision;
        unsigned flags;
        double value;
        const char* expected;
    };
    // Rounding happens before the digits are produced: -2.5 goes up to -2, and -0.5 goes up to 0
    // and is written without a minus sign. The number of decimals is fixed, so 2.3 at precision 2
    // becomes "2.30".
    const Case cases[] = {
        { 0, 0, 2.5, "3" },
        { 0, 0, -2.5, "-2" },
        { 0, 0, -0.5, "0" },
        { 1, 0, 2.25, "2.3" },
        { 1, 0, -2.25, "-2.2" },
        { 2, 0, 2.3, "2.30" },
        { 1, 0, 150.0, "150.0" }, // outside the range: texts do not clamp
        // Unrounded: the exact binary 2.25 goes to the fixed conversion, which rounds to even.
        { 1, ParamFlag::NoRounding, 2.25, "2.2" },
        { 1, ParamFlag::NoRounding, 2.26, "2.3" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.value << " precision " << c.precision);
        auto p = makeLinear (-10.0, 10.0, 0.0, c.precision, c.flags);
        EXPECT_EQ (p->logicalToText (c.value), c.expected);
    }
}

TEST (ParameterText, EndWordsReplaceTheNumberAndNeverCarryTheLabel)
{
    // Two words name just the ends, so the centre value 0 is written as a number. A value beyond
    // an end, such as -150, gets that end's word, and the unit is left out wherever an end word is
    // shown.
    auto p = makeLinear (-100.0, 100.0, 0.0, 0, 0, "Side only|Mid only", "%");
    struct Case
    {
        double value;
        const char* plain;
        const char* labelled;
    };
    const Case cases[] = {
        { -100.0, "Side only", "Side only" },
        { -150.0, "Side only", "Side only" },
        { 100.0, "Mid only", "Mid only" },
        { -30.0, "-30", "-30 %" },
        { 0.0, "0", "0 %" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (p->logicalToText (c.value), c.plain);
        EXPECT_EQ (p->logicalToTextLabel (c.value), c.labelled);
    }

    // The centre word is shown with the unit, and only at the exact centre.
    auto centred = makeLinear (-100.0, 100.0, 0.0, 0, 0, "L|C|R", "%");
    EXPECT_EQ (centred->getValueText(), "C");
    EXPECT_EQ (centred->getValueTextLabel(), "C %");
    EXPECT_EQ (centred->normalizedToTextLabel (0.5f), "C %");
    EXPECT_EQ (centred->logicalToTextLabel (0.2), "0 %");
    EXPECT_EQ (centred->normalizedToText (0.0f), "L");

    // Without words the minimum is a number with its unit.
    auto gain = makeLinear (0.0, 10.0, 0.0, 1, 0, {}, "dB");
    EXPECT_EQ (gain->getValueTextLabel(), "0.0 dB");
    // Without a label the text ends after the number, with no trailing blank.
    auto unitless = makeLinear (0.0, 10.0, 3.0, 1);
    EXPECT_EQ (unitless->getValueTextLabel(), "3.0");
}

//==============================================================================
// Text entry

TEST (ParameterTextEntry, ReadsLeadingNumbersAndWholeWords)
{
    // The default of 40 differs from all the numbers in the table, so a result of 40 shows that a
    // failed reading handed back the current value.
    auto p = makeLinear (0.0, 100.0, 40.0, 1, 0, "Off|Half|Full", "ms");
    struct Case
    {
        const char* text;
        bool ok;
        double value;
    };
    // A comma works as the decimal point and an exponent is read. The number has to come first:
    // "12,5 ms" is accepted and "ms 12" is not. Leading blanks do no harm before a number.
    const Case cases[] = {
        { "off", true, 0.0 },
        { "OFF", true, 0.0 },
        { "Off ", false, 40.0 }, // a trailing blank spoils the word, and it is no number
        { "half", true, 50.0 },
        { "FULL", true, 100.0 },
        { "12,5 ms", true, 12.5 },
        { "  7.25", true, 7.25 },
        { "150", true, 150.0 }, // not clamped here
        { "-5", true, -5.0 },
        { "+3", true, 3.0 },
        { ".5", true, 0.5 },
        { "1e1", true, 10.0 },
        { "abc", false, 40.0 },
        { "ms 12", false, 40.0 },
        { "", false, 40.0 },
        { "-", false, 40.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // The output starts at -999, so the check proves that it is written on failure too.
        // Callers must look at the returned flag, because the output alone cannot tell a failed
        // reading from an entry of 40.
        double value = -999.0;
        EXPECT_EQ (p->textToLogical (c.text, value), c.ok);
        EXPECT_DOUBLE_EQ (value, c.value);
        double fromUI = -999.0;
        EXPECT_EQ (p->textToLogicalFromUI (c.text, fromUI), c.ok);
        EXPECT_DOUBLE_EQ (fromUI, c.value);
    }
}

TEST (ParameterTextEntry, WordsWinOverNumbersAndTheCentreOverTheEnds)
{
    double value = 0.0;
    // The word "10" names the minimum, so typing 10 gives 0 and not 10. In the same way "90" gives
    // the maximum of 100.
    auto numericWords = makeLinear (0.0, 100.0, 40.0, 0, 0, "10|mid|90");
    EXPECT_TRUE (numericWords->textToLogical ("10", value));
    EXPECT_DOUBLE_EQ (value, 0.0);
    EXPECT_TRUE (numericWords->textToLogical ("90", value));
    EXPECT_DOUBLE_EQ (value, 100.0);

    // Case is ignored, so "A" fits both the minimum word and the centre word. The centre is taken,
    // giving 50.
    auto sameWord = makeLinear (0.0, 100.0, 40.0, 0, 0, "A|a|B");
    EXPECT_TRUE (sameWord->textToLogical ("A", value));
    EXPECT_DOUBLE_EQ (value, 50.0);
}

TEST (ParameterTextEntry, NonFiniteNumbersAreRejectedLikeUnreadableText)
{
    // One parameter of each kind, all starting at 40 so that a single expectation serves them all.
    // A new kind with its own text reading should be added here with the same starting value.
    std::vector<std::unique_ptr<Parameter>> params;
    params.push_back (makeLinear (0.0, 100.0, 40.0, 1));
    params.push_back (std::make_unique<LogParameter> ("l", "L", "", 1.0, 1000.0, 40.0, 1, "", 0));
    params.push_back (std::make_unique<DiscreteParameter> ("d", "D", "", 0, 100, 40, "", 0));
    params.push_back (std::make_unique<FrequencyParameter> ("f", "F", 20.0, 20000.0, 40.0, 0, "", 0));
    params.push_back (std::make_unique<PreciseFrequencyParameter> ("f", "F", 20.0, 20000.0, 40.0, 0, "", 0));

    // 1e999 is too large for a double and would turn into infinity if it were let through. "infk"
    // covers the kilo suffix that the frequency kinds accept.
    for (const char* text : { "inf", "-inf", "nan", "NaN", "infinity", "1e999", "-1e999", "infk" })
    {
        for (auto& p : params)
        {
            // The type name does not tell all the kinds apart, since LogParameter also reports
            // "Parameter".
            SCOPED_TRACE (testing::Message() << p->getTypeName() << " '" << text << "'");
            double value = -1.0;
            EXPECT_FALSE (p->textToLogical (text, value));
            EXPECT_DOUBLE_EQ (value, 40.0);
            EXPECT_FALSE (p->textToLogicalFromUI (text, value));
            EXPECT_DOUBLE_EQ (value, 40.0);

            // The position falls back as well: it becomes the knob position of the current value,
            // which each kind derives from its own mapping.
            float position = -1.0f;
            EXPECT_FALSE (p->textToNormalized (text, position));
            EXPECT_FLOAT_EQ (position, p->logicalToNormalized (40.0));

            p->clearChangedBits (0xffffffffu);
            EXPECT_FALSE (p->setValueText (text));
            EXPECT_DOUBLE_EQ (p->getLogicalValue(), 40.0);
            EXPECT_EQ (p->getChangedBits(), 0u);
        }
    }
}

TEST (ParameterTextEntry, SetValueTextClampsAndAlwaysTellsEveryConsumer)
{
    auto p = makeLinear (0.0, 100.0, 40.0, 1);

    // textToLogical hands out 150 unclamped, but after setValueText the value reads 100. The call
    // still counts as understood and returns true.
    EXPECT_TRUE (p->setValueText ("150"));
    EXPECT_DOUBLE_EQ (p->getLogicalValue(), 100.0);
    EXPECT_EQ (p->getChangedBits(), ChangedBit::AllConsumers);

    p->clearChangedBits (0xffffffffu);
    EXPECT_TRUE (p->setValueText (p->getValueText())); // same value, still announced
    EXPECT_EQ (p->getChangedBits(), ChangedBit::AllConsumers);

    p->clearChangedBits (0xffffffffu);
    // Text that cannot be read returns false, leaves the value at 100 and raises no bits.
    EXPECT_FALSE (p->setValueText ("loud"));
    EXPECT_DOUBLE_EQ (p->getLogicalValue(), 100.0);
    EXPECT_EQ (p->getChangedBits(), 0u);

    float position = -1.0f;
    // -20 is read successfully and clamped when it is mapped, so the result is position 0 with a
    // return value of true.
    EXPECT_TRUE (p->textToNormalized ("-20", position));
    EXPECT_FLOAT_EQ (position, 0.0f);
}

//==============================================================================
// Snap lists

TEST (ParameterSnapList, ListFormRunsFromMinimumToMaximum)
{
    struct Case
    {
        const char* list;
        std::vector<double> expected;
    };
    // The minimum goes in front and the maximum at the end unless the list already has them there,
    // so "0,100" stays at two values. Unreadable tokens in the middle are skipped.
    const Case cases[] = {
        { "0,10,20,30", { 0, 10, 20, 30, 100 } },
        { "10,20", { 0, 10, 20, 100 } },
        { "x,10", { 10, 100 } }, // the first token failed, so no minimum in front
        { "10,x,20", { 0, 10, 20, 100 } },
        { "30,10", { 0, 30, 10, 100 } }, // order and duplicates are kept
        { "0,100", { 0, 100 } },
        { "", { 100 } },
        { "x,y", { 100 } },
    };
    // One parameter serves all the cases, so the loop also shows that each call replaces the
    // previous list and does not add to it.
    auto p = makeLinear (0.0, 100.0, 0.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.list);
        // The list form returns true even when some or all tokens are unreadable.
        EXPECT_TRUE (p->setSnapValues (c.list));
        EXPECT_THAT (snapsOf (*p), ElementsAreArray (c.expected));
    }

    auto negative = makeLinear (-10.0, 0.0, 0.0);
    negative->setSnapValues ("");
    EXPECT_THAT (snapsOf (*negative), IsEmpty()); // a maximum of 0 equals the empty fallback
}

TEST (ParameterSnapList, ListFormReadsWordsAndIsWrittenAsValueTexts)
{
    auto p = makeLinear (0.0, 100.0, 0.0, 1, 0, "Off|On");
    // "off" is read as the minimum word and gives 0, so no second minimum is added in front.
    // Writing the list back uses the words for the ends and one decimal for the rest.
    p->setSnapValues ("off,25,50");
    EXPECT_THAT (snapsOf (*p), ElementsAre (0.0, 25.0, 50.0, 100.0));
    EXPECT_EQ (p->getSnapValues(), "Off,25.0,50.0,On");

    FrequencyParameter f ("f", "F", 20.0, 20000.0, 1000.0, 0, "", 0);
    // The suffix k multiplies by 1000 in either case, so "2.5k" is 2500. The list is written back
    // in plain numbers without the suffix.
    f.setSnapValues ("100,1k,2.5k,10K");
    EXPECT_THAT (snapsOf (f), ElementsAre (20.0, 100.0, 1000.0, 2500.0, 10000.0, 20000.0));
    EXPECT_EQ (f.getSnapValues(), "20,100,1000,2500,10000,20000");

    auto none = makeLinear (0.0, 1.0, 0.0);
    EXPECT_EQ (none->getSnapValues(), "");
}

TEST (ParameterSnapList, RangeFormOnALinearRange)
{
    struct Case
    {
        const char* list;
        std::vector<double> expected;
    };
    // A leading colon selects the form start, end, step. A capital S makes the third token a count
    // of equal knob steps, so 4S on 0 to 10 steps by 2.5, and a capital L asks for plain addition.
    // Unlike the list form, the ends of the range are not added.
    const Case cases[] = {
        { ":0:1:0.25", { 0, 0.25, 0.5, 0.75, 1 } },
        { ":0:10:2.5", { 0, 2.5, 5, 7.5, 10 } },
        { ":2:5", { 2, 3, 4, 5 } },       // no step token: step 1
        { ":2:5:", { 2, 3, 4, 5 } },
        { ":2:5:0", { 2, 3, 4, 5 } },     // a step of 0 means 1
        { ":0:10:2L", { 0, 2, 4, 6, 8, 10 } },
        { ":0:10:2s", { 0, 2, 4, 6, 8, 10 } }, // lower case is an ordinary step
        { ":0:10:4S", { 0, 2.5, 5, 7.5, 10 } },
        { ":x:3:1", { 0, 1, 2, 3 } },     // an unreadable end falls back to the range
        { ":7:", { 7, 8, 9, 10 } },
        { ":10:0:1", {} },                // backwards: nothing, and the ends are not added
    };
    auto p = makeLinear (0.0, 10.0, 0.0, 2);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.list);
        EXPECT_TRUE (p->setSnapValues (c.list));
        EXPECT_THAT (snapsOf (*p), ElementsAreArray (near (c.expected)));
    }

    // A count of 0 or none means ten equal knob steps.
    EXPECT_TRUE (p->setSnapValues (":0:10:S"));
    // Ten or eleven values are accepted, so the test does not depend on whether the tenth step
    // still lands on the end. The assertion on the size comes first because the checks below index
    // up to 9.
    const auto tenths = snapsOf (*p);
    ASSERT_GE (tenths.size(), 10u);
    EXPECT_LE (tenths.size(), 11u);
    EXPECT_NEAR (tenths[1], 1.0, 1e-5);
    EXPECT_NEAR (tenths[9], 9.0, 1e-5);

    // Two bare colons cover the visual range in steps of 1.
    p->setNewVisualRange (0.0, 3.0, 0.0, 2);
    EXPECT_TRUE (p->setSnapValues ("::"));
    EXPECT_THAT (snapsOf (*p), ElementsAre (0.0, 1.0, 2.0, 3.0));
}

TEST (ParameterSnapList, RangeFormOnALogarithmicRangeStepsByRatio)
{
    FrequencyParameter f ("f", "F", 20.0, 20000.0, 1000.0, 0, "", 0);

    // From 20 to 20000 is a factor of 1000. Split into three equal knob steps on a logarithmic
    // mapping, each step multiplies by 10.
    EXPECT_TRUE (f.setSnapValues (":20:20000:3S"));
    EXPECT_THAT (snapsOf (f), ElementsAreArray (near ({ 20, 200, 2000, 20000 }, 1e-4)));

    // The first step from 100 to 200 fixes the knob distance, and repeating it doubles the value
    // each time. The list stops at 800 because 1600 would pass the end, and 1000 is not added.
    EXPECT_TRUE (f.setSnapValues (":100:1000:100")); // 100 to 200 sets the ratio
    EXPECT_THAT (snapsOf (f), ElementsAreArray (near ({ 100, 200, 400, 800 }, 1e-4)));

    // The L suffix switches to adding 100 each time even on a logarithmic range, which gives ten
    // values including the end.
    EXPECT_TRUE (f.setSnapValues (":100:1000:100L"));
    EXPECT_THAT (snapsOf (f), ElementsAreArray (near ({ 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000 })));
}

TEST (ParameterSnapList, RangeFormsThatWouldNotEndAreRefused)
{
    auto linear = makeLinear (0.0, 10000.0, 0.0);
    FrequencyParameter frequency ("f", "F", 20.0, 20000.0, 1000.0, 0, "", 0);

    struct Case
    {
        // Plain pointers that own nothing: the two parameters above outlive the table.
        Parameter* param;
        const char* list;
    };
    // Covers the ways a range form can fail to finish: steps that run backwards, steps too small
    // to move, and forms that would produce more than 10,000 values.
    const Case cases[] = {
        { linear.get(), ":0:10:-1" },
        { linear.get(), ":0:10:-2L" },
        { linear.get(), ":0:10:-3S" },
        { linear.get(), ":0:1:1e-300" },
        { linear.get(), ":0:10000:1" },  // 10,001 values
        { linear.get(), ":0:100:10001S" },
        { &frequency, ":100:1000:-5" },
        { &frequency, ":100:1000:1e-12" }, // does not move the knob position
        { &frequency, ":1000:1000:3S" },   // zero knob step
        { &frequency, ":20:20000:20000S" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.list);
        // Sets a known list before each refused call. The comparison afterwards shows that a
        // refusal keeps the old list whole, with no half-built result left behind.
        c.param->setSnapValues ("50,500");
        const auto before = snapsOf (*c.param);
        EXPECT_FALSE (c.param->setSnapValues (c.list));
        EXPECT_EQ (snapsOf (*c.param), before);
    }

    EXPECT_TRUE (linear->setSnapValues (":0:9999:1")); // exactly 10,000 values is fine
    EXPECT_EQ (snapsOf (*linear).size(), 10000u);
}

TEST (ParameterSnapList, AutomaticValuesUseNiceStepsAtEqualKnobPositions)
{
    auto p = makeLinear (0.0, 10.0, 0.0, 1);
    // The range is 100 tenths at precision 1. Halving down to 12.5 gives a raw step of 0.8, the
    // nice step is 1, and eleven values follow.
    p->setAutoSnapValues();
    EXPECT_EQ (p->getSnapValues(), "0.0,1.0,2.0,3.0,4.0,5.0,6.0,7.0,8.0,9.0,10.0");

    auto percent = makeLinear (0.0, 100.0, 0.0, 0, 0, "Off|Full");
    percent->setAutoSnapValues(); // c = 100 halved to 12.5, raw step 8, nice step 10
    EXPECT_EQ (percent->getSnapValues(), "Off,10,20,30,40,50,60,70,80,90,Full");

    // On a logarithmic kind the nice step is taken on the knob: 2000 / 19980 of its travel.
    FrequencyParameter f ("f", "F", 20.0, 20000.0, 1000.0, 0, "", 0);
    f.setAutoSnapValues();
    const auto values = snapsOf (f);
    // The step is about 0.1001 of the travel, so after the start nine more fit, up to about 0.901.
    // A further one would land just past 1, and the maximum takes its place.
    ASSERT_EQ (values.size(), 11u); // ten steps that fit, then the maximum
    EXPECT_DOUBLE_EQ (values.front(), 20.0);
    EXPECT_DOUBLE_EQ (values.back(), 20000.0);
    // The loop stops before the last gap, which runs to the maximum and is a shorter remainder,
    // not a full step.
    for (size_t i = 1; i + 1 < values.size(); ++i)
        EXPECT_NEAR (f.logicalToNormalized (values[i]) - f.logicalToNormalized (values[i - 1]), 2000.0 / 19980.0, 5e-3)
            << "step " << i;
}

//==============================================================================
// Snapping, increments and nice steps

TEST (ParameterSnapping, NearestSnapPositionKeepsTheEarlierOnTies)
{
    auto p = makeLinear (0.0, 100.0, 0.0);
    // The range form is used because it does not add 0 and 100 to the list. That leaves the ends 0
    // and 1 as implicit candidates, which the checks below tell apart from real snap values.
    p->setSnapValues (":20:80:60");
    ASSERT_THAT (snapsOf (*p), ElementsAre (20.0, 80.0));

    // 0.09 is nearer to the implicit 0 than to 0.2, while 0.11 is nearer to 0.2. At the top 0.95
    // is 0.05 from the implicit 1 and 0.15 from 0.8, so it goes to 1.
    EXPECT_FLOAT_EQ (p->snapNormalizedValue (0.09f), 0.0f);
    EXPECT_FLOAT_EQ (p->snapNormalizedValue (0.11f), 0.2f);
    EXPECT_FLOAT_EQ (p->snapNormalizedValue (0.5f), 0.2f);
    EXPECT_FLOAT_EQ (p->snapNormalizedValue (0.6f), 0.8f);
    EXPECT_FLOAT_EQ (p->snapNormalizedValue (0.95f), 1.0f);
    EXPECT_NEAR (p->snapLogicalValue (60.0), 80.0, 1e-4);

    // Exact ties on values that floats hold exactly.
    auto q = makeLinear (0.0, 1.0, 0.0, 2);
    // The candidates count in the order implicit 0, list, implicit 1, and a later one must be
    // strictly closer to win. The three checks hit an exact tie at each border of that order.
    q->setSnapValues (":0.25:0.75:0.5");
    EXPECT_FLOAT_EQ (q->snapNormalizedValue (0.5f), 0.25f);   // the earlier snap value
    EXPECT_FLOAT_EQ (q->snapNormalizedValue (0.125f), 0.0f);  // the implicit 0 beats a snap value
    EXPECT_FLOAT_EQ (q->snapNormalizedValue (0.875f), 0.75f); // a snap value beats the implicit 1

    // With no snap values the two implicit ends are still there, so a position is pulled to 0 or 1
    // and not left alone.
    auto empty = makeLinear (0.0, 1.0, 0.0);
    EXPECT_FLOAT_EQ (empty->snapNormalizedValue (0.4f), 0.0f);
    EXPECT_FLOAT_EQ (empty->snapNormalizedValue (0.6f), 1.0f);
}

TEST (ParameterSnapping, IndexOfTheNearestSnapValue)
{
    auto p = makeLinear (0.0, 100.0, 0.0);
    // With an empty list the result is 0 below the middle and -1 from the middle on, the latter
    // being the last index of a list of size 0. Neither can be used to index the list, so callers
    // must check for an empty one.
    EXPECT_EQ (p->snapNormalizedValueToIndex (0.49f), 0);
    EXPECT_EQ (p->snapNormalizedValueToIndex (0.5f), -1);

    p->setSnapValues (":20:80:60");
    EXPECT_EQ (p->snapNormalizedValueToIndex (0.3f), 0);
    EXPECT_EQ (p->snapNormalizedValueToIndex (0.6f), 1);
    EXPECT_EQ (p->snapNormalizedValueToIndex (0.09f), 0);  // the implicit 0 won
    EXPECT_EQ (p->snapNormalizedValueToIndex (0.95f), 1);  // the implicit 1 won: last index

    // The list form yields 0, 30, 60, 100, so the ends are real entries here. 0.58 is nearest to
    // 60, which has index 2, and position 1 is the last entry, index 3.
    p->setSnapValues ("30,60");
    EXPECT_EQ (p->snapNormalizedValueToIndex (0.0f), 0);   // the minimum sits exactly on 0
    EXPECT_EQ (p->snapNormalizedValueToIndex (0.58f), 2);
    EXPECT_EQ (p->snapNormalizedValueToIndex (1.0f), 3);
}

TEST (ParameterIncrement, WheelStepIsANiceStepOfTheFullOrVisualSpan)
{
    // The increment is a share of the knob travel: a step of 20 on a span of 950 comes back as 20
    // / 950, about 0.021.
    auto p = makeLinear (50.0, 1000.0, 100.0);
    EXPECT_FLOAT_EQ (p->getIncrement (false), static_cast<float> (20.0 / 950.0));

    // The visual span 95 gives a step of 2, still expressed against the full range.
    p->setNewVisualRange (50.0, 145.0, 100.0, 0);
    // Dividing by the visual span of 95 would give a tenfold larger movement, because knob
    // positions refer to the full range even when a part of it is visible.
    EXPECT_FLOAT_EQ (p->getIncrement (true), static_cast<float> (2.0 / 950.0));
    EXPECT_FLOAT_EQ (p->getIncrement (false), static_cast<float> (20.0 / 950.0));

    auto fine = makeLinear (0.0, 1.0, 0.0, 2); // 100 hundredths halved to 50: step 0.02
    EXPECT_FLOAT_EQ (fine->getIncrement (false), 0.02f);
}

TEST (ParameterIncrement, NiceStepKeepsTheSmallerMultiplierOnTies)
{
    struct Case
    {
        double span;
        double steps;
    };
    // With a count of 1 nothing is halved, so the span itself is the raw step and the result is
    // the span divided by the nice step. 3.5 is as far from 2 as from 5, takes 2 and gives 1.75.
    // The last two rows repeat this tie a power of ten down and two up.
    const Case cases[] = {
        { 1.5, 1.5 },    // step 1
        { 1.6, 0.8 },    // step 2
        { 3.5, 1.75 },   // step 2
        { 3.6, 0.72 },   // step 5
        { 7.5, 1.5 },    // step 5
        { 7.6, 0.76 },   // step 10
        { 0.35, 1.75 },  // step 0.2
        { 350.0, 1.75 }, // step 200
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.span);
        EXPECT_NEAR (Parameter::getBeautifulSteps (1.0, 0.0, c.span, 90.0), c.steps, 1e-9);
        // Moving the range up by 10 must not change the result, since just the span counts.
        EXPECT_NEAR (Parameter::getBeautifulSteps (1.0, 10.0, 10.0 + c.span, 90.0), c.steps, 1e-9);
    }
    // The count is halved until it is no longer above the limit: 100 -> 12.5, step 1.
    EXPECT_NEAR (Parameter::getBeautifulSteps (100.0, 0.0, 10.0, 15.0), 10.0, 1e-9);
}

//==============================================================================
// Knob remap

TEST (InterpolationMapLookup, BendsThroughTheNodesAndTheFixedEnds)
{
    // A map without nodes returns the position unchanged.
    InterpolationMap map;
    EXPECT_FLOAT_EQ (map.linear_to_interpolation (0.3f), 0.3f);

    // Together with the fixed ends 0,0 and 1,1 these nodes form three straight pieces. Knob 0.4 is
    // halfway between 0.2 and 0.6, so the result is halfway between 0.1 and 0.7, which is 0.4.
    map.setNodes ({ { 0.2f, 0.1f }, { 0.6f, 0.7f } });
    struct Case
    {
        float knob;
        float linear;
    };
    const Case cases[] = {
        { 0.0f, 0.0f }, { 0.1f, 0.05f }, { 0.2f, 0.1f }, { 0.4f, 0.4f },
        { 0.6f, 0.7f }, { 0.8f, 0.85f }, { 1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.knob);
        EXPECT_NEAR (map.linear_to_interpolation (c.knob), c.linear, 1e-6);
        // Each pair is checked in both directions, so the lookup and its inverse must agree on
        // nodes, ends and points in between.
        EXPECT_NEAR (map.interpolation_to_linear (c.linear), c.knob, 1e-6);
    }
    // Outside 0..1 the position passes unchanged.
    EXPECT_FLOAT_EQ (map.linear_to_interpolation (-0.5f), -0.5f);
    EXPECT_FLOAT_EQ (map.linear_to_interpolation (1.5f), 1.5f);

    InterpolationMap single;
    // One node is enough to give two pieces. Knob 0.75 is halfway along the upper one, between
    // 0.25 and 1, which gives 0.625.
    single.setNodes ({ { 0.5f, 0.25f } });
    EXPECT_FLOAT_EQ (single.linear_to_interpolation (0.5f), 0.25f);
    EXPECT_FLOAT_EQ (single.linear_to_interpolation (0.25f), 0.125f);
    EXPECT_FLOAT_EQ (single.linear_to_interpolation (0.75f), 0.625f);
    EXPECT_FLOAT_EQ (single.interpolation_to_linear (0.625f), 0.75f);
}

TEST (ParameterRemap, ValuesAtEqualKnobPositions)
{
    auto p = makeLinear (50.0, 1000.0, 200.0, 0, 0, {}, "ms");
    // Eleven values without positions are spread evenly, one for each tenth of the travel. Knob
    // 0.55 lies halfway between 500 and 600 and reads 550.
    p->setInterpolationMap ("50,100,200,300,400,500,600,700,800,900,1000");

    EXPECT_NEAR (p->normalizedToLogical (0.0f), 50.0, 1e-3);
    EXPECT_NEAR (p->normalizedToLogical (0.1f), 100.0, 1e-3);
    EXPECT_NEAR (p->normalizedToLogical (0.5f), 500.0, 1e-3);
    EXPECT_NEAR (p->normalizedToLogical (0.55f), 550.0, 1e-2);
    EXPECT_NEAR (p->logicalToNormalized (500.0), 0.5, 1e-6);
    EXPECT_DOUBLE_EQ (p->normalizedToLogical (1.0f), 1000.0);

    // The value stays where it was and only its knob position moves; nobody is told.
    EXPECT_DOUBLE_EQ (p->getLogicalValue(), 200.0);
    // 200 is the third value in the list and so sits at 0.2. Before the remap its position was 150
    // / 950, about 0.158, so the stored position has to be worked out again when the map changes.
    EXPECT_NEAR (p->getNormalizedValue(), 0.2, 1e-6);
    EXPECT_EQ (p->getChangedBits(), 0u);
    EXPECT_EQ (p->getValueText(), "200");
}

TEST (ParameterRemap, ExplicitPositionsAndUnreadableValues)
{
    auto p = makeLinear (0.0, 100.0, 40.0);
    p->setInterpolationMap ("25,loud,\"90\"", "0.5,0.75");

    // A value that is not understood sits at the current value; the third value has no position.
    const auto& nodes = p->getInterpolationMap().getNodes();
    // The two positions limit the map to two nodes although three values were given. The size is
    // asserted first because the lines below index into the nodes.
    ASSERT_EQ (nodes.size(), 2u);
    EXPECT_FLOAT_EQ (nodes[0].knob, 0.5f);
    EXPECT_FLOAT_EQ (nodes[0].linear, 0.25f);
    EXPECT_FLOAT_EQ (nodes[1].knob, 0.75f);
    EXPECT_FLOAT_EQ (nodes[1].linear, 0.4f);

    // A new remap is built without the old one in the way.
    p->setInterpolationMap ("25,40", "0.5,0.75");
    // The old map puts 25 at knob 0.5. If the new values were converted through it, this node
    // would be stored as 0.5 and not as 0.25.
    EXPECT_FLOAT_EQ (p->getInterpolationMap().getNodes()[0].linear, 0.25f);
}

//==============================================================================
// Range and visual range

TEST (ParameterRange, SameRangeAgainDoesNothing)
{
    auto p = makeLinear (0.0, 10.0, 4.0, 1);
    // All four settings equal the current ones, so no range event is raised and readers have
    // nothing to rebuild.
    p->setNewRange (0.0, 10.0, 4.0, 1, false);
    EXPECT_EQ (p->getChangedBits(), 0u);
}

TEST (ParameterRange, KnobPositionOrLogicalValueIsKept)
{
    auto scaled = makeLinear (0.0, 10.0, 5.0, 1);
    // Snap values set before a range change stay as they are, so code that wants them to fit the
    // new range has to set them again.
    scaled->setSnapValues ("5");
    // With the last argument false the knob keeps its place at 0.5, so the value changes from 5 to
    // 10 in the doubled range. Both the consumer bits and the range event are raised.
    scaled->setNewRange (0.0, 20.0, 8.0, 2, false);
    EXPECT_DOUBLE_EQ (scaled->getLogicalValue(), 10.0);
    EXPECT_FLOAT_EQ (scaled->getNormalizedValue(), 0.5f);
    EXPECT_EQ (scaled->getChangedBits(), ChangedBit::AllConsumers | ChangedBit::RangeChanged);
    EXPECT_DOUBLE_EQ (scaled->getDefaultValue(), 8.0);
    EXPECT_DOUBLE_EQ (scaled->getOriginalDefault(), 8.0);
    EXPECT_EQ (scaled->getPrecision(), 2);
    EXPECT_DOUBLE_EQ (scaled->getVisualMax(), 20.0);
    EXPECT_DOUBLE_EQ (scaled->getCentreValue(), 5.0);                    // not recomputed
    EXPECT_THAT (snapsOf (*scaled), ElementsAre (0.0, 5.0, 10.0));      // nor the snap values

    auto kept = makeLinear (0.0, 10.0, 5.0, 1);
    // With the last argument true the value 5 is kept and the knob moves from 0.5 to 0.25.
    // Consumers are told here as well, although the value is the same.
    kept->setNewRange (0.0, 20.0, 5.0, 1, true);
    EXPECT_DOUBLE_EQ (kept->getLogicalValue(), 5.0);
    EXPECT_FLOAT_EQ (kept->getNormalizedValue(), 0.25f);
    EXPECT_EQ (kept->getChangedBits(), ChangedBit::AllConsumers | ChangedBit::RangeChanged);

    // Keeping the value in a narrower range clamps it on reading.
    auto narrowed = makeLinear (0.0, 10.0, 8.0, 1);
    narrowed->setNewRange (0.0, 5.0, 1.0, 1, true);
    EXPECT_DOUBLE_EQ (narrowed->getLogicalValue(), 5.0);
    EXPECT_FLOAT_EQ (narrowed->getNormalizedValue(), 1.0f);

    // A logarithmic kind re-derives its mapping from the new range.
    FrequencyParameter f ("f", "F", 20.0, 20000.0, 632.0, 0, "", 0);
    // 632 is about the geometric mean of 20 and 20000, so the knob stands near the middle. The
    // middle of 10 to 10000 is the square root of 100000, about 316.2.
    f.setNewRange (10.0, 10000.0, 1000.0, 0, false);
    EXPECT_NEAR (f.getLogicalValue(), 316.2, 0.5);
}

TEST (ParameterVisualRange, ClampsWhatReadersSeeAndReportsOnlyRealMoves)
{
    auto p = makeLinear (0.0, 10.0, 5.0, 1);

    // The value stays visible: only the event bit.
    p->setNewVisualRange (2.0, 8.0, 3.0, 2);
    EXPECT_EQ (p->getChangedBits(), ChangedBit::VisualRangeChanged);
    // The third argument goes to the original default and leaves the current default at 5. The
    // precision is taken over too.
    EXPECT_DOUBLE_EQ (p->getOriginalDefault(), 3.0);
    EXPECT_DOUBLE_EQ (p->getDefaultValue(), 5.0);
    EXPECT_EQ (p->getPrecision(), 2);

    p->clearChangedBits (0xffffffffu);
    p->setNewVisualRange (-5.0, 4.0, 3.0, 2); // clamped into the range; the value now reads 4
    EXPECT_DOUBLE_EQ (p->getVisualMin(), 0.0);
    EXPECT_DOUBLE_EQ (p->getVisualMax(), 4.0);
    // The stored 5 now lies above the visual maximum and reads 4. The knob position is 0.4 and not
    // 1, because it is still measured against the full range of 0 to 10.
    EXPECT_DOUBLE_EQ (p->getLogicalValue(), 4.0);
    EXPECT_FLOAT_EQ (p->getNormalizedValue(), 0.4f);
    EXPECT_EQ (p->getValueText(), "4.00");
    // The value that readers see moved from 5 to 4, so the consumers are told in addition to the
    // event bit.
    EXPECT_EQ (p->getChangedBits(), ChangedBit::AllConsumers | ChangedBit::VisualRangeChanged);

    // The stored value was never touched.
    p->setNewVisualRange (0.0, 10.0, 3.0, 2);
    EXPECT_DOUBLE_EQ (p->getLogicalValue(), 5.0);
}
