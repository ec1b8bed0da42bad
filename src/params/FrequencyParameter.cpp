/*
 * Maps a frequency in hertz to the normalized range on a logarithmic scale and converts it to and
 * from text. The base class shows whole hertz up to 2500 and tenths of a kilohertz above; the
 * precise and low variants stay in hertz and show more decimals for small values. Words for the
 * two ends replace the number when writing and are accepted when reading.
 */
#include "params/FrequencyParameter.h"
#include "params/ParamText.h"

#include <cmath>

using ParamText::formatFixed;
using ParamText::formatInt;
using ParamText::roundHalfUpToInt;

namespace
{
// Belongs to the hertz side: 2500 is written in hertz, anything above it in kilohertz.
constexpr double kiloThreshold = 2500.0;

juce::String fineFrequencyText (const Parameter& p, double x, double tenHzBoundary)
{
    // Decimals are chosen before rounding: with a boundary of 10, 0.05 gets three, 0.5 two, 5 one
    // and 50 none, while 9.96 still gets one and becomes 10.0.
    int decimals = 0;
    if (x < 0.1)
        decimals = 3;
    else if (x < 1.0)
        decimals = 2;
    else if (x < tenHzBoundary)
        decimals = 1;
    return formatFixed (p.roundToPrecision (x, decimals), decimals);
}
} // namespace

FrequencyParameter::FrequencyParameter (const juce::String& internalNameArg, const juce::String& nameArg,
                                        double min, double max, double defaultValueArg, int precisionArg,
                                        const juce::String& texts, unsigned flagsArg)
    : Parameter (internalNameArg, nameArg, "Hz", min, max, defaultValueArg, precisionArg, texts, flagsArg)
{
    typeName = "FrequencyParameter";
    // While the base constructor runs, virtual calls do not reach this class, so the default has
    // to be mapped again here. The range comes first because the mapping needs logMin and logMax.
    FrequencyParameter::setMinMax (min, max);
    storeNormalized (FrequencyParameter::logicalToNormalized (juce::jlimit (min, max, defaultValueArg)));
}

void FrequencyParameter::setMinMax (double min, double max)
{
    // Both ends must be above zero, as the logarithm has no finite value otherwise.
    logMin = std::log (min);
    logMax = std::log (max);
    Parameter::setMinMax (min, max);
}

double FrequencyParameter::getValue() const
{
    const double v = getLogicalValue();
    if (v <= kiloThreshold)
        return roundToPrecision (v, 0);
    // Rounds to what the text shows: 3456 becomes 3.5 kHz and is returned as 3500.
    return roundToPrecision (v / 1000.0, 1) * 1000.0;
}

double FrequencyParameter::normalizedToLogical (float n) const
{
    return LogMapping::toLogical (getInterpolationMap(), n, minValue, maxValue, logMin, logMax);
}

float FrequencyParameter::logicalToNormalized (double x) const
{
    // Takes the same map, range and logarithms as normalizedToLogical; the two have to stay in
    // step for a value to survive the round trip.
    return LogMapping::toNormalized (getInterpolationMap(), x, minValue, maxValue, logMin, logMax);
}

juce::String FrequencyParameter::endTextFor (double x) const
{
    // Values beyond an end get its word too. An empty result tells the callers to write a number.
    if (x <= minValue && minText.isNotEmpty())
        return minText;
    if (x >= maxValue && maxText.isNotEmpty())
        return maxText;
    return {};
}

juce::String FrequencyParameter::logicalToText2 (double x, bool display) const
{
    if (auto word = endTextFor (x); word.isNotEmpty())
        return word;
    if (x <= kiloThreshold)
        return formatInt (roundHalfUpToInt (x));

    const double kHz = roundToPrecision (x / 1000.0, 1);
    // For 3456 the display gets "3.5", which needs a unit beside it; other callers get "3500",
    // which parseFrequency reads back correctly without one.
    if (display)
        return formatFixed (kHz, 1);
    return formatInt (roundHalfUpToInt (kHz * 1000.0));
}

juce::String FrequencyParameter::logicalToText (double x) const
{
    return logicalToText2 (x, false);
}

juce::String FrequencyParameter::labelWith (double x, const juce::String& unitBelow, const juce::String& unitAbove) const
{
    const auto text = logicalToText2 (x, true);
    // The label itself is not written, but an empty one suppresses the unit, and an end word
    // carries none.
    if (label.isEmpty() || endTextFor (x).isNotEmpty())
        return text;
    return text + " " + (x <= kiloThreshold ? unitBelow : unitAbove);
}

juce::String FrequencyParameter::logicalToTextLabel (double x) const
{
    return labelWith (x, "Hz", "kHz");
}

juce::String FrequencyParameter::logicalToTextDisplay (double hz)
{
    if (hz <= kiloThreshold)
        return formatInt (roundHalfUpToInt (hz)) + " Hz";
    return formatFixed (round_to_precision (hz / 1000.0, 1), 1) + " kHz";
}

// Reads a number first and tries the end words only if there is none. The result is not limited to
// the range; on failure value receives the current value.
bool FrequencyParameter::parseFrequency (const juce::String& text, double& value, bool fromUI) const
{
    double v = getLogicalValue();
    double number = 0.0;
    // A decimal comma is accepted, so "2,5k" gives 2500.
    if (ParamText::parseLeadingNumber (text.replaceCharacter (',', '.'), number))
    {
        if (text.containsIgnoreCase ("k"))
        {
            v = number * 1000.0;
        }
        else
        {
            v = number;
            // A bare number typed by the user may mean kilohertz: with a range of 20 to 20000, "5"
            // becomes 5000, while "50" is already in range and stays 50.
            if (fromUI && v < minValue && v * 1000.0 >= minValue && v * 1000.0 <= maxValue)
                v *= 1000.0;
        }
        value = v;
        return true;
    }

    if (minText.isNotEmpty() && minText.equalsIgnoreCase (text))
    {
        value = minValue;
        return true;
    }
    if (maxText.isNotEmpty() && maxText.equalsIgnoreCase (text))
    {
        value = maxValue;
        return true;
    }
    value = v;
    return false;
}

bool FrequencyParameter::parseFrequencyClamped (const juce::String& text, double& value) const
{
    // Passing false leaves out the kilohertz guess, so a number below the range ends at minValue
    // instead of being multiplied.
    const bool ok = parseFrequency (text, value, false);
    if (ok)
        value = juce::jlimit (minValue, maxValue, value);
    return ok;
}

bool FrequencyParameter::textToLogical (const juce::String& text, double& value) const
{
    return parseFrequency (text, value, false);
}

bool FrequencyParameter::textToLogicalFromUI (const juce::String& text, double& value) const
{
    return parseFrequency (text, value, true);
}

Parameter* FrequencyParameter::duplicate() const
{
    // The caller owns the copy. Each subclass needs its own version, or its copies would lose
    // their finer rounding and text.
    return new FrequencyParameter (*this);
}

//==============================================================================

double PreciseFrequencyParameter::getValue() const { return getLogicalValue(); }

juce::String PreciseFrequencyParameter::logicalToText2 (double x, bool) const
{
    if (auto word = endTextFor (x); word.isNotEmpty())
        return word;
    // One decimal ends at 10 Hz here: 120.4 is written as 120.
    return fineFrequencyText (*this, x, 10.0);
}

// Both units are Hz because logicalToText2 of this class does not scale to kilohertz.
juce::String PreciseFrequencyParameter::logicalToTextLabel (double x) const { return labelWith (x, "Hz", "Hz"); }

bool PreciseFrequencyParameter::textToLogical (const juce::String& text, double& value) const
{
    return parseFrequencyClamped (text, value);
}

Parameter* PreciseFrequencyParameter::duplicate() const { return new PreciseFrequencyParameter (*this); }

// Not rounded: the base class would turn 0.25 Hz into 0.
double LowFrequencyParameter::getValue() const { return getLogicalValue(); }

juce::String LowFrequencyParameter::logicalToText2 (double x, bool) const
{
    if (auto word = endTextFor (x); word.isNotEmpty())
        return word;
    // One decimal is kept up to 500 Hz, so 120.4 stays 120.4.
    return fineFrequencyText (*this, x, 500.0);
}

juce::String LowFrequencyParameter::logicalToTextLabel (double x) const { return labelWith (x, "Hz", "Hz"); }

bool LowFrequencyParameter::textToLogical (const juce::String& text, double& value) const
{
    return parseFrequencyClamped (text, value);
}

Parameter* LowFrequencyParameter::duplicate() const { return new LowFrequencyParameter (*this); }
