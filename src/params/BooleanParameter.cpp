/*
 * Fixes a Parameter to the range 0 to 1 and shows its value as one of two words.
 */
#include "params/BooleanParameter.h"

BooleanParameter::BooleanParameter (const juce::String& internalNameArg, const juce::String& nameArg,
                                    const juce::String& labelArg, bool defaultValueArg,
                                    const juce::String& texts, unsigned flagsArg)
    : Parameter (internalNameArg, nameArg, labelArg, 0.0, 1.0, defaultValueArg ? 1.0 : 0.0, 0, texts, flagsArg)
{
    typeName = "BooleanParameter";
}

void BooleanParameter::setMinMax (double, double)
{
    // The requested limits are ignored.
    Parameter::setMinMax (0.0, 1.0);
}

juce::String BooleanParameter::logicalToText (double value) const
{
    // The middle counts as on: 0.49 gives minText, 0.5 gives maxText.
    return value < 0.5 ? minText : maxText;
}

Parameter* BooleanParameter::duplicate() const
{
    return new BooleanParameter (*this);
}
