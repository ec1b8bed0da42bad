/*
 * Turns a stored logical value into a whole number or a choice name, and text back into a value.
 * Names are indexed from minValue, so both directions of the conversion depend on the lower bound.
 */
#include "params/DiscreteParameter.h"
#include "params/ParamText.h"

#include <cmath>

DiscreteParameter::DiscreteParameter (const juce::String& internalNameArg, const juce::String& nameArg,
                                      const juce::String& labelArg, int min, int max, int defaultValueArg,
                                      const juce::String& choiceNames, unsigned flagsArg)
    : Parameter (internalNameArg, nameArg, labelArg, min, max, defaultValueArg, 0, choiceNames, flagsArg)
{
    typeName = "DiscreteParameter";
    // The names are choice names, one per step, never end or centre words.
    clearEndTexts();
}

int DiscreteParameter::getStepsCount() const
{
    // A range of 0 to 3 gives 4 steps. The negated test also catches NaN, and the cap keeps the
    // cast to int from overflowing.
    const double steps = std::floor (maxValue - minValue + 1.0);
    if (! (steps > 0.0))
        return 0;
    return steps >= 2147483647.0 ? 2147483647 : static_cast<int> (steps);
}

void DiscreteParameter::setMinMax (double min, double max)
{
    Parameter::setMinMax (min, max);
}

double DiscreteParameter::getValue() const
{
    return std::round (getLogicalValue());
}

juce::String DiscreteParameter::logicalToText (double value) const
{
    if (! valueTexts.isEmpty())
    {
        // With minValue 1, the value 3 picks the name at index 2; a value without a name gives
        // empty text.
        const int index = ParamText::roundHalfUpToInt (value - minValue);
        return juce::isPositiveAndBelow (index, valueTexts.size()) ? valueTexts[index] : juce::String();
    }
    return ParamText::formatInt (ParamText::roundHalfUpToInt (value));
}

bool DiscreteParameter::textToLogical (const juce::String& text, double& value) const
{
    double v = getLogicalValue();
    bool success = ParamText::parseLeadingNumber (text, v);

    for (int i = 0; i < valueTexts.size(); ++i)
    {
        // Names are tried after the number and win over it: with minValue 0 and the names 2, 4, 8,
        // the text "4" gives 1. On failure value receives the current value.
        if (valueTexts[i].isNotEmpty() && valueTexts[i].equalsIgnoreCase (text))
        {
            v = minValue + i;
            success = true;
        }
    }
    value = v;
    return success;
}

bool DiscreteParameter::setValueText (const juce::String& text)
{
    double v = 0.0;
    if (! textToLogical (text, v))
        return false;
    // Text may lie outside the range, as textToLogical does not limit it.
    setLogicalValue (juce::jlimit (minValue, maxValue, std::round (v)), true);
    return true;
}

Parameter* DiscreteParameter::duplicate() const
{
    return new DiscreteParameter (*this);
}
