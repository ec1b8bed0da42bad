/*
 * Checks the parameter kinds built on Parameter: how each maps a knob position to a value, rounds
 * it, prints it and reads typed text back. Most tests run a table of cases through one object,
 * with SCOPED_TRACE naming the failing row. The later tests treat the kinds alike through
 * Parameter pointers, for duplication and for the round trip from value to text and back. The last
 * ones switch the process to a locale with a decimal comma and check the position of an inverted
 * frequency parameter.
 */
#include "params/BooleanParameter.h"
#include "params/DiscreteParameter.h"
#include "params/FrequencyParameter.h"
#include "params/Parameter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <locale>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

//==============================================================================
// Boolean

TEST (BooleanParameterTest, ShowsOneWordPerHalfOfTheRange)
{
    BooleanParameter p ("b", "B", "", true, "Off|On", 0);

    EXPECT_NE (p.getTypeName(), "Parameter");
    EXPECT_EQ (p.getStepsCount(), 2);
    EXPECT_DOUBLE_EQ (p.getLogicalValue(), 1.0);
    // The halves meet at 0.5, which already belongs to the second word.
    EXPECT_EQ (p.logicalToText (0.49), "Off");
    EXPECT_EQ (p.logicalToText (0.5), "On");
    EXPECT_EQ (p.logicalToTextLabel (0.2), "Off");

    p.setLogicalValue (0.49, false);
    EXPECT_FALSE (p.getValueBool());
    p.setLogicalValue (0.5, false);
    EXPECT_TRUE (p.getValueBool());

    // Without words there is nothing to show: a switch never prints a number.
    BooleanParameter bare ("b", "B", "", false, "", 0);
    EXPECT_DOUBLE_EQ (bare.getLogicalValue(), 0.0);
    EXPECT_EQ (bare.getValueText(), "");
    EXPECT_EQ (bare.logicalToText (1.0), "");
}

TEST (BooleanParameterTest, RangeStaysZeroToOneAndEntryTakesWordsOrNumbers)
{
    BooleanParameter p ("b", "B", "", false, "Off|On", 0);

    // A switch ignores a new range. If it were taken over, the split at 0.5 would no longer fit
    // the values.
    p.setMinMax (5.0, 10.0);
    EXPECT_DOUBLE_EQ (p.getMinValue(), 0.0);
    EXPECT_DOUBLE_EQ (p.getMaxValue(), 1.0);
    EXPECT_DOUBLE_EQ (p.getVisualMax(), 1.0);

    // Words match without regard to case.
    EXPECT_TRUE (p.setValueText ("on"));
    EXPECT_DOUBLE_EQ (p.getLogicalValue(), 1.0);
    EXPECT_TRUE (p.setValueText ("OFF"));
    EXPECT_DOUBLE_EQ (p.getLogicalValue(), 0.0);
    // A typed number is kept as it is, 0.7 and not 1, and only the displayed word is decided by
    // the half it falls in.
    EXPECT_TRUE (p.setValueText ("0.7"));
    EXPECT_NEAR (p.getLogicalValue(), 0.7, 1e-6);
    EXPECT_EQ (p.getValueText(), "On");
    EXPECT_FALSE (p.setValueText ("maybe"));
}

//==============================================================================
// Discrete

TEST (DiscreteParameterTest, ChoiceNamesAreOnePerStepAndNeverEndWords)
{
    DiscreteParameter p ("d", "D", "", 0, 2, 0, "L/R|M/S", 0);

    EXPECT_EQ (p.getTypeName(), "DiscreteParameter");
    EXPECT_EQ (p.getStepsCount(), 3);
    // Two words would name the ends of other kinds, as "Off|Open" does for a frequency. Here they
    // name the first two steps, so both end texts stay empty.
    EXPECT_EQ (p.getMinText(), "");
    EXPECT_EQ (p.getMaxText(), "");
    EXPECT_EQ (p.logicalToText (0.0), "L/R");
    // The value is rounded to a step before the name is looked up, so 0.6 shows the name of step
    // 1.
    EXPECT_EQ (p.logicalToText (0.6), "M/S");
    EXPECT_EQ (p.logicalToText (1.0), "M/S");
    EXPECT_EQ (p.logicalToText (2.0), ""); // more steps than names
    EXPECT_EQ (p.logicalToText (-1.0), "");

    // Three names would make end and centre words on a plain parameter; here they stay names.
    DiscreteParameter modes ("m", "M", "x", 1, 3, 2, "A|B|C", 0);
    EXPECT_EQ (modes.getCentreText(), "");
    // Names are counted from the minimum: value 2 minus minimum 1 picks the name at position 1.
    EXPECT_EQ (modes.getValueText(), "B");
    EXPECT_EQ (modes.getValueTextLabel(), "B x");
    EXPECT_EQ (modes.logicalToText (1.0), "A"); // the first name belongs to the minimum

    DiscreteParameter numbers ("n", "N", "st", -12, 12, 0, "", 0);
    // Both ends count as steps: 12 - (-12) + 1 = 25.
    EXPECT_EQ (numbers.getStepsCount(), 25);
    // The half goes up to -2 here, as in getValueInt, whereas getValue would give -3.
    EXPECT_EQ (numbers.logicalToText (-2.5), "-2");
    EXPECT_EQ (numbers.logicalToTextLabel (3.0), "3 st");
}

TEST (DiscreteParameterTest, EntryTakesNumbersAndNamesWithTheLastNameWinning)
{
    DiscreteParameter p ("d", "D", "", 0, 2, 0, "Depth|Timing|Guard", 0);
    struct Case
    {
        const char* text;
        bool ok;
        double value;
    };
    // Names are compared whole, so a trailing space makes "Timing " fail. In "1,5" reading stops
    // at the comma and leaves 1.
    const Case cases[] = {
        { "timing", true, 1.0 },
        { "GUARD", true, 2.0 },
        { "2", true, 2.0 },
        { "1,5", true, 1.0 }, // no comma as decimal point for choices
        { "Timing ", false, 0.0 },
        { "Width", false, 0.0 },
        { "", false, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Starts at a value no row expects, which shows that a rejected text also writes the
        // result, here 0, and does not leave it alone.
        double value = -1.0;
        EXPECT_EQ (p.textToLogical (c.text, value), c.ok);
        EXPECT_DOUBLE_EQ (value, c.value);
    }

    // A name made of a digit beats the number typed; of two equal names the later wins.
    DiscreteParameter digits ("d", "D", "", 0, 1, 0, "5|0", 0);
    double value = -1.0;
    // Read as a number the text would give 0. As the second name it gives 1, and the name wins.
    EXPECT_TRUE (digits.textToLogical ("0", value));
    EXPECT_DOUBLE_EQ (value, 1.0);

    DiscreteParameter twins ("d", "D", "", 3, 4, 3, "Same|same", 0);
    // The names sit at 3 and 4 and differ only in case, so the text matches both and the later one
    // gives 4.
    EXPECT_TRUE (twins.textToLogical ("SAME", value));
    EXPECT_DOUBLE_EQ (value, 4.0);
}

TEST (DiscreteParameterTest, ValueRoundsHalvesAwayFromZero)
{
    DiscreteParameter p ("d", "D", "", -3, 3, 0, "", 0);
    struct Case
    {
        double logical;
        double value;
        int valueInt;
    };
    // The two getters differ on negative halves: for -1.5 getValue moves away from zero to -2,
    // while getValueInt goes up to -1.
    const Case cases[] = { { 1.5, 2.0, 2 }, { -1.5, -2.0, -1 }, { 2.5, 3.0, 3 }, { -2.5, -3.0, -2 }, { 0.4, 0.0, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.logical);
        p.setLogicalValue (c.logical, false);
        EXPECT_DOUBLE_EQ (p.getValue(), c.value);
        EXPECT_EQ (p.getValueInt(), c.valueInt);
    }
}

//==============================================================================
// Frequency

TEST (FrequencyParameterTest, KnobIsLogarithmicAndIgnoresInversion)
{
    FrequencyParameter f ("f", "F", 20.0, 20000.0, 1000.0, 0, "", 0);

    EXPECT_EQ (f.getTypeName(), "FrequencyParameter");
    EXPECT_EQ (f.getLabel(), "Hz");
    EXPECT_FALSE (f.isLinear());
    // The middle of the knob is the square root of 20 * 20000, about 632.
    EXPECT_NEAR (f.normalizedToLogical (0.5f), 632.456, 1e-2); // the geometric mean
    // The range spans a factor of 1000, so each third of the knob multiplies by 10: 20, 200, 2000,
    // 20000.
    EXPECT_NEAR (f.normalizedToLogical (1.0f / 3.0f), 200.0, 1e-3);
    EXPECT_NEAR (f.normalizedToLogical (2.0f / 3.0f), 2000.0, 1e-2);
    EXPECT_NEAR (f.logicalToNormalized (2000.0), 2.0 / 3.0, 1e-6);
    // Values outside the range are clamped to the ends of the knob.
    EXPECT_FLOAT_EQ (f.logicalToNormalized (5.0), 0.0f);
    EXPECT_FLOAT_EQ (f.logicalToNormalized (50000.0), 1.0f);
    // The ends must come back exactly, without the small error a logarithm and its inverse could
    // leave.
    EXPECT_DOUBLE_EQ (f.normalizedToLogical (0.0f), 20.0);
    EXPECT_DOUBLE_EQ (f.normalizedToLogical (1.0f), 20000.0);
    // The constructor stores the logarithmic position of the default.
    EXPECT_NEAR (f.getNormalizedValue(), f.logicalToNormalized (1000.0), 1e-7);

    FrequencyParameter inverted ("f", "F", 20.0, 20000.0, 1000.0, 0, "", ParamFlag::Inverted);
    // Both directions must ignore the flag together, since otherwise a value would not come back
    // from its own position.
    EXPECT_DOUBLE_EQ (inverted.normalizedToLogical (0.25f), f.normalizedToLogical (0.25f));
    EXPECT_FLOAT_EQ (inverted.logicalToNormalized (5000.0), f.logicalToNormalized (5000.0));
}

TEST (FrequencyParameterTest, PlainTextIsWholeHertzAndLabelledTextSwitchesToKilohertz)
{
    FrequencyParameter f ("f", "F", 20.0, 20000.0, 1000.0, 0, "", 0);
    struct Case
    {
        double hz;
        const char* plain;
        const char* labelled;
    };
    // Up to and including 2500 the text is in whole hertz. Above that it is rounded to hundreds,
    // so 2549 becomes 2500 and 2550 becomes 2600, and only the labelled text changes to kilohertz
    // with one decimal. That is why "2500" is labelled in Hz for one row and in kHz for the next.
    const Case cases[] = {
        { 20.0, "20", "20 Hz" },
        { 999.5, "1000", "1000 Hz" },
        { 1000.0, "1000", "1000 Hz" },
        { 2500.0, "2500", "2500 Hz" },
        { 2549.0, "2500", "2.5 kHz" },
        { 2550.0, "2600", "2.6 kHz" },
        { 12345.0, "12300", "12.3 kHz" },
        { 20000.0, "20000", "20.0 kHz" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        EXPECT_EQ (f.logicalToText (c.hz), c.plain);
        EXPECT_EQ (f.logicalToTextLabel (c.hz), c.labelled);
    }
    // Callable without an object, so it formats by the frequency alone, with the same limit of
    // 2500.
    EXPECT_EQ (FrequencyParameter::logicalToTextDisplay (2500.0), "2500 Hz");
    EXPECT_EQ (FrequencyParameter::logicalToTextDisplay (12345.0), "12.3 kHz");

    // End words replace the number and drop the unit.
    FrequencyParameter withWords ("f", "F", 20.0, 20000.0, 1000.0, 0, "Off|Open", 0);
    // Words stand only at the exact ends of the range; 5000 in between still shows its number and
    // unit.
    EXPECT_EQ (withWords.logicalToText (20.0), "Off");
    EXPECT_EQ (withWords.logicalToTextLabel (20000.0), "Open");
    EXPECT_EQ (withWords.logicalToTextLabel (5000.0), "5.0 kHz");
}

TEST (FrequencyParameterTest, ValueRoundsToWholeHertzOrHundreds)
{
    FrequencyParameter f ("f", "F", 20.0, 20000.0, 1000.0, 0, "", 0);
    FrequencyParameter unrounded ("f", "F", 20.0, 20000.0, 1000.0, 0, "", ParamFlag::NoRounding);
    struct Case
    {
        double logical;
        double value;
    };
    // The value follows the same rounding as the text: 999.4 becomes 999, but 3456 becomes 3500.
    // With NoRounding the value comes back as it was set.
    const Case cases[] = { { 999.4, 999.0 }, { 2500.4, 2500.0 }, { 2549.0, 2500.0 }, { 3456.0, 3500.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.logical);
        f.setLogicalValue (c.logical, false);
        EXPECT_NEAR (f.getValue(), c.value, 1e-9);
        unrounded.setLogicalValue (c.logical, false);
        EXPECT_DOUBLE_EQ (unrounded.getValue(), c.logical);
    }
}

TEST (FrequencyParameterTest, EntryTakesKilohertzAndGuessesThemFromTheEditor)
{
    FrequencyParameter f ("f", "F", 20.0, 20000.0, 1000.0, 0, "Off", 0);
    struct Case
    {
        const char* text;
        bool ok;
        double plain;
        double fromUI;
    };
    // The last two columns differ only where a bare number lies below 20 and its thousandfold fits
    // the range. A k in the text rules out the guess, so "2,5k" is 2500 both ways. The word "off"
    // stands for the minimum, and a text without a number fails and yields 1000, the default.
    const Case cases[] = {
        { "5", true, 5.0, 5000.0 },          // below the range but its thousandfold fits
        { "15", true, 15.0, 15000.0 },
        { "25", true, 25.0, 25.0 },          // already in the range
        { "0.01", true, 0.01, 0.01 },        // 10 Hz would still be below the range
        { "30000", true, 30000.0, 30000.0 }, // not clamped here
        { "2,5k", true, 2500.0, 2500.0 },
        { "2.5 kHz", true, 2500.0, 2500.0 },
        { "1K", true, 1000.0, 1000.0 },
        { "440 Hz", true, 440.0, 440.0 },
        { "off", true, 20.0, 20.0 },
        { "khz", false, 1000.0, 1000.0 },
        { "", false, 1000.0, 1000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // No row expects -1, so an output left unwritten would be noticed, also for the rejected
        // texts.
        double plain = -1.0, fromUI = -1.0;
        EXPECT_EQ (f.textToLogical (c.text, plain), c.ok);
        EXPECT_DOUBLE_EQ (plain, c.plain);
        EXPECT_EQ (f.textToLogicalFromUI (c.text, fromUI), c.ok);
        EXPECT_DOUBLE_EQ (fromUI, c.fromUI);
    }

    // The normalized entry points clamp what was read.
    float position = -1.0f;
    // 5 lies below the minimum and is clamped to position 0, while the editor's entry reads it as
    // 5000 and lands inside the range.
    EXPECT_TRUE (f.textToNormalized ("5", position));
    EXPECT_FLOAT_EQ (position, 0.0f);
    EXPECT_TRUE (f.textToNormalizedFromUI ("5", position));
    EXPECT_FLOAT_EQ (position, f.logicalToNormalized (5000.0));

    // Stored as 12300 and shown in whole hertz, since the plain text carries no kilohertz.
    EXPECT_TRUE (f.setValueText ("12.3k"));
    EXPECT_NEAR (f.getLogicalValue(), 12300.0, 0.05);
    EXPECT_EQ (f.getValueText(), "12300");
}

TEST (FrequencyParameterTest, FineVariantsShowDecimalsAtLowFrequencies)
{
    PreciseFrequencyParameter precise ("p", "P", 0.01, 20000.0, 100.0, 0, "", 0);
    LowFrequencyParameter low ("l", "L", 0.01, 20000.0, 100.0, 0, "", 0);
    // Both variants report the name of their base kind, so the type name cannot tell the three
    // apart.
    EXPECT_EQ (precise.getTypeName(), "FrequencyParameter");
    EXPECT_EQ (low.getTypeName(), "FrequencyParameter");

    struct Case
    {
        double hz;
        const char* precise;
        const char* low;
    };
    // The number of decimals falls as the frequency rises: three at 0.0504, two at 0.505, one at
    // 5.25. The kinds part after that: at 50.25 the first already shows whole hertz, while the
    // second keeps one decimal until just below 500.
    const Case cases[] = {
        { 0.0504, "0.050", "0.050" }, { 0.505, "0.51", "0.51" }, { 5.25, "5.3", "5.3" },
        { 50.25, "50", "50.3" },      { 499.94, "500", "499.9" }, { 500.0, "500", "500" },
        { 12345.0, "12345", "12345" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        EXPECT_EQ (precise.logicalToText (c.hz), c.precise);
        EXPECT_EQ (low.logicalToText (c.hz), c.low);
        // Always hertz, never kilohertz.
        EXPECT_EQ (precise.logicalToTextLabel (c.hz), juce::String (c.precise) + " Hz");
        EXPECT_EQ (low.logicalToTextLabel (c.hz), juce::String (c.low) + " Hz");
    }

    // These kinds do not round their value, where a plain FrequencyParameter would report 3500.
    precise.setLogicalValue (3456.7, false);
    EXPECT_DOUBLE_EQ (precise.getValue(), 3456.7);
    low.setLogicalValue (3456.7, false);
    EXPECT_DOUBLE_EQ (low.getValue(), 3456.7);
}

TEST (FrequencyParameterTest, FineVariantsClampTheirEntryButNotTheEditorsGuess)
{
    PreciseFrequencyParameter precise ("p", "P", 1.0, 1000.0, 100.0, 0, "", 0);
    LowFrequencyParameter low ("l", "L", 1.0, 1000.0, 100.0, 0, "", 0);

    // Calls through the base pointer, as code that knows only Parameter would, so the overrides of
    // each kind have to take effect.
    for (Parameter* p : { static_cast<Parameter*> (&precise), static_cast<Parameter*> (&low) })
    {
        double value = -1.0;
        EXPECT_TRUE (p->textToLogical ("5k", value));
        // 5k is 5000 and is cut to the maximum of 1000, unlike in FrequencyParameter, which leaves
        // a parsed number outside its range.
        EXPECT_DOUBLE_EQ (value, 1000.0);
        EXPECT_TRUE (p->textToLogical ("0.5", value)); // no kilohertz guess, just the clamp
        EXPECT_DOUBLE_EQ (value, 1.0);
        EXPECT_TRUE (p->textToLogical ("2,5", value));
        EXPECT_DOUBLE_EQ (value, 2.5);

        EXPECT_TRUE (p->textToLogicalFromUI ("5k", value));
        // The editor's entry does not clamp: 5k stays 5000. For 0.5, below the minimum of 1, the
        // thousandfold 500 fits the range and is taken.
        EXPECT_DOUBLE_EQ (value, 5000.0);
        EXPECT_TRUE (p->textToLogicalFromUI ("0.5", value));
        EXPECT_DOUBLE_EQ (value, 500.0);
    }
}

//==============================================================================
// Every kind

TEST (ParameterKinds, DuplicateKeepsTheKindAndItsMapping)
{
    std::vector<std::unique_ptr<Parameter>> params;
    params.push_back (std::make_unique<LogParameter> ("l", "L", "ms", 1.0, 1000.0, 20.0, 1, "", 0));
    params.push_back (std::make_unique<BooleanParameter> ("b", "B", "", true, "Off|On", 0));
    params.push_back (std::make_unique<DiscreteParameter> ("d", "D", "", 0, 2, 1, "A|B|C", 0));
    params.push_back (std::make_unique<FrequencyParameter> ("f", "F", 20.0, 20000.0, 440.0, 0, "", 0));
    params.push_back (std::make_unique<PreciseFrequencyParameter> ("p", "P", 0.1, 100.0, 2.0, 0, "", 0));
    params.push_back (std::make_unique<LowFrequencyParameter> ("w", "W", 0.1, 1000.0, 200.0, 0, "", 0));

    for (const auto& p : params)
    {
        SCOPED_TRACE (p->getInternalName());
        // Moves each parameter to a position inside its range and marks the change as coming from
        // the host, so the copy has to carry the current state and not just the constructor's
        // arguments.
        p->setNormalizedValue (0.37f, true, ChangedBit::FromHost);
        // The caller owns the object that duplicate returns, so it goes straight into a
        // unique_ptr.
        std::unique_ptr<Parameter> copy (p->duplicate());

        // typeid on the objects gives their real class. The type name would not do, because the
        // three frequency kinds share one.
        EXPECT_EQ (typeid (*copy), typeid (*p));
        EXPECT_EQ (copy->getTypeName(), p->getTypeName());
        EXPECT_EQ (copy->getChangedBits(), ChangedBit::FromHost);
        EXPECT_DOUBLE_EQ (copy->getLogicalValue(), p->getLogicalValue());
        EXPECT_DOUBLE_EQ (copy->normalizedToLogical (0.81f), p->normalizedToLogical (0.81f));
        EXPECT_FLOAT_EQ (copy->logicalToNormalized (p->getMaxValue() * 0.3), p->logicalToNormalized (p->getMaxValue() * 0.3));
        EXPECT_EQ (copy->getValueTextLabel(), p->getValueTextLabel());
        EXPECT_EQ (copy->getStepsCount(), p->getStepsCount());
    }
}

TEST (ParameterKinds, ValueTextReadsBackToTheSameValue)
{
    // Settings files store the value text and read it back with setValueText.
    struct Case
    {
        // Makes a fresh parameter on each call, so source and target have the same setup but share
        // no state.
        std::function<std::unique_ptr<Parameter>()> make;
        std::vector<double> values;
        double tolerance = 1e-6; // the fine frequency kinds report their value unrounded
    };
    // The rows mix range ends, where words may replace the number, with values that have more
    // digits than the text shows.
    const Case cases[] = {
        { [] { return std::make_unique<Parameter> ("g", "G", "dB", -48.0, 12.0, 0.0, 2, "", 0); },
          { -48.0, -12.345, 0.005, 11.999 } },
        { [] { return std::make_unique<Parameter> ("i", "I", "", 0.0, 10.0, 0.0, 1, "Off|On", ParamFlag::Inverted); },
          { 0.0, 2.25, 9.94, 10.0 } },
        { [] { return std::make_unique<LogParameter> ("l", "L", "ms", 1.0, 1000.0, 20.0, 1, "", 0); },
          { 1.0, 3.33, 123.45, 1000.0 } },
        { [] { return std::make_unique<BooleanParameter> ("b", "B", "", false, "Off|On", 0); }, { 0.0, 1.0 } },
        { [] { return std::make_unique<DiscreteParameter> ("d", "D", "", -2, 2, 0, "", 0); }, { -2.0, -1.0, 0.0, 2.0 } },
        { [] { return std::make_unique<DiscreteParameter> ("d", "D", "", 1, 3, 1, "A|B|C", 0); }, { 1.0, 2.0, 3.0 } },
        { [] { return std::make_unique<FrequencyParameter> ("f", "F", 20.0, 20000.0, 440.0, 0, "", 0); },
          { 20.0, 20.4, 999.6, 2549.0, 12345.0, 20000.0 } },
        { [] { return std::make_unique<LowFrequencyParameter> ("w", "W", 0.1, 1000.0, 2.0, 0, "", 0); },
          { 0.1, 0.567, 42.42, 777.0 },
          0.05 },
    };
    for (const auto& c : cases)
    {
        auto source = c.make();
        auto target = c.make();
        for (double v : c.values)
        {
            SCOPED_TRACE (testing::Message() << source->getTypeName() << " " << v);
            // The set value may lose digits in the text, so the check below compares what getValue
            // reports on both sides and not v itself.
            source->setLogicalValue (v, true);
            const auto text = source->getValueText();
            ASSERT_TRUE (target->setValueText (text)) << text;
            // A rounded value matches its text closely. The low frequency kind reports 42.42 but
            // writes "42.4", a difference of 0.02, hence its wider tolerance of 0.05.
            EXPECT_NEAR (target->getValue(), source->getValue(), c.tolerance) << text;
            // Writing the text again must give the same text, or a stored setting would drift with
            // each load and save.
            EXPECT_EQ (target->getValueText(), text);
        }
    }
}

//==============================================================================
// Locale independence

namespace
{
// Switches the C and the C++ global locale for the scope and restores both.
class ScopedCommaLocale
{
public:
    ScopedCommaLocale()
    {
        // A null argument only asks for the current locale. The answer is copied into a string
        // because a later setlocale call may overwrite the buffer, and it is read before anything
        // is switched.
        if (const char* current = std::setlocale (LC_ALL, nullptr))
            previousC = current;
        try
        {
            // The std::locale constructor throws when the system lacks the locale. Nothing has
            // been changed at that point, so the handler can simply return with active still
            // false.
            previousCpp = std::locale::global (std::locale ("de_DE.UTF-8"));
        }
        catch (const std::runtime_error&)
        {
            return;
        }
        // The C locale is checked on its own. If it cannot be set, the C++ one is put back, so the
        // object never stays half switched.
        active = std::setlocale (LC_ALL, "de_DE.UTF-8") != nullptr;
        if (! active)
            std::locale::global (previousCpp);
    }

    ~ScopedCommaLocale()
    {
        // Without a successful switch there is nothing to undo, and the constructor has already
        // restored what it touched.
        if (! active)
            return;
        std::setlocale (LC_ALL, previousC.c_str());
        std::locale::global (previousCpp);
    }

    // Must be asked before relying on the comma, since a missing locale is reported here and not
    // by an exception.
    bool isActive() const noexcept { return active; }

private:
    // The starting value serves as a fallback in case the query returns null.
    std::string previousC = "C";
    std::locale previousCpp;
    bool active = false;
};
} // namespace

TEST (ParameterLocale, TextsUseAPointWhateverTheProcessLocale)
{
    // Both names are taken before the inner block and compared after it, so the test also proves
    // that ScopedCommaLocale restores the process for the tests that follow.
    const std::string cBefore = std::setlocale (LC_ALL, nullptr);
    const std::string cppBefore = std::locale().name();
    {
        ScopedCommaLocale comma;
        if (! comma.isActive())
        {
            // On a machine with CI set, a missing locale is a failure, so the test cannot drop out
            // unnoticed there. Elsewhere it is skipped.
            ASSERT_EQ (std::getenv ("CI"), nullptr) << "the de_DE.UTF-8 locale is not installed (scripts/setup.sh creates it)";
            GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed (scripts/setup.sh creates it)";
        }
        // Proves that the switch took effect; with a point still in force the checks below would
        // pass without testing anything.
        ASSERT_STREQ (std::localeconv()->decimal_point, ",");

        Parameter gain ("g", "G", "dB", -24.0, 24.0, 1.5, 2, "", 0);
        EXPECT_EQ (gain.getValueText(), "1.50");
        EXPECT_EQ (gain.getValueTextLabel(), "1.50 dB");
        EXPECT_EQ (gain.logicalToText (-2.25), "-2.25");

        double value = 0.0;
        EXPECT_TRUE (gain.textToLogical ("2.75", value));
        EXPECT_DOUBLE_EQ (value, 2.75);
        // A comma is accepted in typed text as well, although output uses a point.
        EXPECT_TRUE (gain.textToLogical ("2,75", value));
        EXPECT_DOUBLE_EQ (value, 2.75);
        EXPECT_TRUE (gain.setValueText ("-3.5 dB"));
        EXPECT_NEAR (gain.getLogicalValue(), -3.5, 1e-5);

        // Start, end and step: from -1 to 1 by 0.5 gives five values. They are written with
        // points, because a comma already separates the entries.
        gain.setSnapValues (":-1:1:0.5");
        EXPECT_EQ (gain.getSnapValues(), "-1.00,-0.50,0.00,0.50,1.00");

        FrequencyParameter f ("f", "F", 20.0, 20000.0, 12345.0, 0, "", 0);
        EXPECT_EQ (f.getValueTextLabel(), "12.3 kHz");
        EXPECT_TRUE (f.textToLogical ("2.5k", value));
        EXPECT_DOUBLE_EQ (value, 2500.0);

        LowFrequencyParameter low ("l", "L", 0.1, 1000.0, 42.42, 0, "", 0);
        EXPECT_EQ (low.getValueText(), "42.4");

        Parameter remapped ("r", "R", "", 0.0, 1.0, 0.0, 2, "", 0);
        remapped.setInterpolationMap ("0,0.75,1"); // positions are written as texts too
        // Three entries put 0.75 at the middle of the knob. If the positions were written with a
        // decimal comma, they would fall apart at the separators.
        EXPECT_NEAR (remapped.normalizedToLogical (0.5f), 0.75, 1e-6);
    }
    // The scope has ended, so the destructor has run and both locales must carry their old names.
    EXPECT_EQ (std::setlocale (LC_ALL, nullptr), cBefore);
    EXPECT_EQ (std::locale().name(), cppBefore);
}

TEST (FrequencyParameterInverted, PositionFollowsValueAlthoughInversionIsIgnored)
{
    // The logarithmic kinds ignore the inversion flag in their mapping; the
    // reported position must still follow the value.
    FrequencyParameter f ("f", "F", 20.0, 20000.0, 1000.0, 0, "", ParamFlag::Inverted);
    // A position mirrored by the flag would be 1 minus this one, and host and display would
    // disagree about the same value.
    EXPECT_FLOAT_EQ (f.getNormalizedValue(), f.logicalToNormalized (1000.0));
    float low = 0.0f, high = 0.0f;
    // Mirroring the two ends would swap them and make low greater than high.
    f.getVisualRangeNormalized (low, high);
    EXPECT_LE (low, high);
}
