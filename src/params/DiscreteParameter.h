#pragma once

#include "params/Parameter.h"

// An integer choice whose steps may carry names; also the kind of every global setting.
class DiscreteParameter : public Parameter
{
public:
    DiscreteParameter (const juce::String& internalName, const juce::String& name, const juce::String& label,
                       int min, int max, int defaultValue, const juce::String& choiceNames, unsigned flags);

    int getStepsCount() const override;
    void setMinMax (double min, double max) override;
    double getValue() const override;
    juce::String logicalToText (double value) const override;
    bool textToLogical (const juce::String& text, double& value) const override;
    // Sets the integer exactly: through the normalized float a wide range (the
    // global "id", 0 to 100,000,000) would lose its last digits.
    bool setValueText (const juce::String& text) override;
    Parameter* duplicate() const override;

protected:
    DiscreteParameter (const DiscreteParameter&) = default;
};
