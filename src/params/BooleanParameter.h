#pragma once

#include "params/Parameter.h"

// An on/off switch over 0 to 1 with two steps and a word for each state.
class BooleanParameter : public Parameter
{
public:
    BooleanParameter (const juce::String& internalName, const juce::String& name, const juce::String& label,
                      bool defaultValue, const juce::String& texts, unsigned flags);

    int getStepsCount() const override { return 2; }
    void setMinMax (double min, double max) override;
    juce::String logicalToText (double value) const override;
    Parameter* duplicate() const override;

protected:
    BooleanParameter (const BooleanParameter&) = default;
};
