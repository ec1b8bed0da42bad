#pragma once

#include "params/Parameter.h"

// A frequency in Hz on a logarithmic knob, shown in Hz up to 2500 Hz and in kHz
// above. Plain texts (files, snap lists, the host) are always whole hertz.
class FrequencyParameter : public Parameter
{
public:
    FrequencyParameter (const juce::String& internalName, const juce::String& name,
                        double min, double max, double defaultValue, int precision,
                        const juce::String& texts, unsigned flags);

    void setMinMax (double min, double max) override;
    double getValue() const override;
    double normalizedToLogical (float value) const override;
    float logicalToNormalized (double value) const override;
    juce::String logicalToText (double value) const override;
    juce::String logicalToTextLabel (double value) const override;
    bool textToLogical (const juce::String& text, double& value) const override;
    bool textToLogicalFromUI (const juce::String& text, double& value) const override;
    bool isLinear() const override { return false; }
    Parameter* duplicate() const override;
    virtual juce::String logicalToText2 (double value, bool display) const;

    static juce::String logicalToTextDisplay (double hz);

protected:
    FrequencyParameter (const FrequencyParameter&) = default;

    // The end word that applies to x, or an empty text.
    juce::String endTextFor (double x) const;
    // Number or end word; "k" anywhere multiplies by 1000. From the editor a
    // number below the range whose thousandfold fits is taken as kilohertz.
    bool parseFrequency (const juce::String& text, double& value, bool fromUI) const;
    // The variants' entry: only the "k" scaling, then clamped to the range.
    bool parseFrequencyClamped (const juce::String& text, double& value) const;
    juce::String labelWith (double x, const juce::String& unitBelow, const juce::String& unitAbove) const;

private:
    double logMin = 0.0, logMax = 0.0;
};

// More decimals at low frequencies: 3 below 0.1 Hz, 2 below 1 Hz, 1 below 10 Hz.
class PreciseFrequencyParameter : public FrequencyParameter
{
public:
    using FrequencyParameter::FrequencyParameter;

    double getValue() const override;
    juce::String logicalToTextLabel (double value) const override;
    bool textToLogical (const juce::String& text, double& value) const override;
    Parameter* duplicate() const override;
    juce::String logicalToText2 (double value, bool display) const override;

protected:
    PreciseFrequencyParameter (const PreciseFrequencyParameter&) = default;
};

// More decimals up to 500 Hz: 3 below 0.1 Hz, 2 below 1 Hz, 1 below 500 Hz.
class LowFrequencyParameter : public FrequencyParameter
{
public:
    using FrequencyParameter::FrequencyParameter;

    double getValue() const override;
    juce::String logicalToTextLabel (double value) const override;
    bool textToLogical (const juce::String& text, double& value) const override;
    Parameter* duplicate() const override;
    juce::String logicalToText2 (double value, bool display) const override;

protected:
    LowFrequencyParameter (const LowFrequencyParameter&) = default;
};
