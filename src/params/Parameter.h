#pragma once

#include "params/InterpolationMap.h"
#include "params/ParamFlags.h"

#include <juce_core/juce_core.h>

#include <atomic>

// One value of the system: a number with a unit, a range, a default, a number of
// decimals, optional value texts and behaviour flags. The value is kept twice, as
// a normalized knob position (0 to 1) and as a logical value in the parameter's
// unit, always written together. Nobody is called back on a change: writers raise
// changed bits per consumer and each consumer polls and clears its own bit.
//
// A parameter has no lock. Its value words are atomic so that a shared object
// (the "invalid" placeholder) can be touched from several threads without a data
// race; everything else is serialised by the parameter front end.
class Parameter
{
public:
    Parameter (const juce::String& internalName, const juce::String& name, const juce::String& label,
               double min, double max, double defaultValue, int precision,
               const juce::String& texts, unsigned flags);
    virtual ~Parameter() = default;

    Parameter& operator= (const Parameter&) = delete;

    virtual juce::String getTypeName() const { return typeName; }
    virtual juce::String getInternalName() const { return internalName; }
    virtual bool hasLegacyInternalName() const { return legacyInternalName.isNotEmpty(); }
    virtual juce::String getLegacyInternalName() const { return legacyInternalName; }
    virtual juce::String getName() const { return name; }
    virtual juce::String getLabel() const { return label; }
    virtual unsigned getFlags() const { return flags; }

    virtual float getNormalizedValue() const;
    virtual void setNormalizedValue (float value, bool force, unsigned mask);
    virtual float getIncrement (bool visual) const;
    virtual double roundToPrecision (double value) const;
    virtual double roundToPrecision (double value, int decimals) const;
    virtual int getStepsCount() const { return 0; }
    virtual void setNewRange (double min, double max, double defaultValue, int precision, bool keepLogical);
    virtual void setNewVisualRange (double visualMin, double visualMax, double originalDefault, int precision);
    virtual void setMinMax (double min, double max);
    virtual void setLogicalValue (double value, bool force);
    virtual double getValue() const;
    virtual int getValueInt() const;
    virtual bool getValueBool() const;
    virtual double getLogicalValue() const;
    virtual bool isMin() const;
    virtual bool isMax() const;
    virtual bool isMin (double value) const;
    virtual bool isMax (double value) const;
    virtual double getMinValue() const { return minValue; }
    virtual double getMaxValue() const { return maxValue; }
    virtual double getDefaultValue() const { return defaultValue; }
    virtual void setDefaultValueNormalized (float value);
    virtual void setDefaultValueLogical (double value);
    virtual int getMinValueInt() const;
    virtual int getMaxValueInt() const;
    virtual int getDefaultValueInt() const;
    virtual juce::String getValueText() const;
    virtual juce::String getValueTextLabel() const;
    virtual bool setValueText (const juce::String& text);
    virtual double normalizedToLogical (float value) const;
    virtual float logicalToNormalized (double value) const;
    virtual juce::String normalizedToText (float value) const;
    virtual juce::String normalizedToTextLabel (float value) const;
    virtual juce::String logicalToText (double value) const;
    virtual juce::String logicalToTextLabel (double value) const;
    virtual bool textToLogical (const juce::String& text, double& value) const;
    virtual bool textToLogicalFromUI (const juce::String& text, double& value) const;
    virtual bool textToNormalized (const juce::String& text, float& value) const;
    virtual bool textToNormalizedFromUI (const juce::String& text, float& value) const;
    virtual bool isChanged (unsigned mask) const;
    virtual bool isChangedReset (unsigned mask);
    virtual void forceChanged (unsigned mask);
    // Replaces the snap values; false (and no change) for a range form that
    // would not end or would produce an unbounded list.
    virtual bool setSnapValues (const juce::String& list);
    virtual juce::String getSnapValues() const;
    virtual void setAutoSnapValues();
    virtual bool isLinear() const { return true; }
    virtual Parameter* duplicate() const;

    // Non-virtual members.
    void setEnabled (bool enabled);
    bool isEnabled() const noexcept { return enabled; }
    void getVisualRangeNormalized (float& low, float& high) const;
    double snapLogicalValue (double value) const;
    float snapNormalizedValue (float position) const;
    int snapNormalizedValueToIndex (float position) const;
    void setInterpolationMap (const juce::StringArray& values, const juce::StringArray& positions);
    void setInterpolationMap (const juce::String& values, const juce::String& positions);
    void setInterpolationMap (const juce::String& values);
    const InterpolationMap& getInterpolationMap() const noexcept { return interpolationMap; }
    const juce::Array<double>& getSnapValueArray() const noexcept { return snapValues; }

    double getCentreValue() const noexcept { return centreValue; }
    double getOriginalDefault() const noexcept { return originalDefault; }
    double getVisualMin() const noexcept { return visualMin; }
    double getVisualMax() const noexcept { return visualMax; }
    int getPrecision() const noexcept { return precision; }
    const juce::StringArray& getValueTexts() const noexcept { return valueTexts; }
    juce::String getMinText() const { return minText; }
    juce::String getMaxText() const { return maxText; }
    juce::String getCentreText() const { return centreText; }

    unsigned getChangedBits() const noexcept { return changedBits.load (std::memory_order_relaxed); }
    // A consumer clearing its own bits without testing them first.
    void clearChangedBits (unsigned mask) noexcept { changedBits.fetch_and (~mask, std::memory_order_relaxed); }

    unsigned getChangeCauseBits() const noexcept { return changeCauseBits.load (std::memory_order_relaxed); }
    void addChangeCauseBits (unsigned causes) noexcept { changeCauseBits.fetch_or (causes, std::memory_order_relaxed); }
    void setChangeCauseBits (unsigned causes) noexcept { changeCauseBits.store (causes, std::memory_order_relaxed); }
    void removeChangeCauseBits (unsigned causes) noexcept { changeCauseBits.fetch_and (~causes, std::memory_order_relaxed); }

    // Makes this object a copy of other's fields (a reused band copy); the kind's
    // own range data is refreshed through setMinMax.
    void copyFrom (const Parameter& other);
    void setNames (const juce::String& newInternalName, const juce::String& newName);
    void addFlags (unsigned extraFlags) noexcept { flags |= extraFlags; }

    // The nice 1-2-5 step for a span, starting at count and halving it down to limit.
    static double niceStep (double span, double count, double limit);
    static double getBeautifulSteps (double count, double from, double to, double limit);
    static double round_to_precision (double value, int decimals);

protected:
    Parameter (const Parameter& other);

    double storedLogical() const noexcept { return logicalValue.load (std::memory_order_relaxed); }
    float storedNormalized() const noexcept { return normalizedValue.load (std::memory_order_relaxed); }
    void storeNormalized (float n) noexcept { normalizedValue.store (n, std::memory_order_relaxed); }
    void storeValues (float n, double x) noexcept
    {
        normalizedValue.store (n, std::memory_order_relaxed);
        logicalValue.store (x, std::memory_order_relaxed);
    }
    void raiseEventBits (unsigned bits) noexcept { changedBits.fetch_or (bits, std::memory_order_relaxed); }
    void clearEndTexts()
    {
        minText.clear();
        maxText.clear();
        centreText.clear();
    }

    // The range form of a snap list (":from:to:step"); false when rejected.
    bool setSnapRange (const juce::String& list);

    juce::String typeName;
    juce::String internalName;
    juce::String legacyInternalName;
    juce::String name;
    juce::String label;
    double minValue = 0.0, maxValue = 1.0;
    double centreValue = 0.5;
    double defaultValue = 0.0;
    double originalDefault = 0.0;
    double visualMin = 0.0, visualMax = 1.0;
    int precision = 0;
    juce::StringArray valueTexts;
    juce::String minText, maxText, centreText;
    unsigned flags = 0;

private:
    std::atomic<float> normalizedValue { 0.0f };
    bool enabled = true;
    std::atomic<unsigned> changedBits { 0 };
    juce::Array<double> snapValues;
    InterpolationMap interpolationMap;
    std::atomic<double> logicalValue { 0.0 };
    std::atomic<unsigned> changeCauseBits { 0 };
};

// A parameter whose range is mapped logarithmically; the range must be positive.
class LogParameter : public Parameter
{
public:
    LogParameter (const juce::String& internalName, const juce::String& name, const juce::String& label,
                  double min, double max, double defaultValue, int precision,
                  const juce::String& texts, unsigned flags);

    void setMinMax (double min, double max) override;
    double normalizedToLogical (float value) const override;
    float logicalToNormalized (double value) const override;
    bool isLinear() const override { return false; }
    Parameter* duplicate() const override;

protected:
    LogParameter (const LogParameter&) = default;

private:
    double logMin = 0.0, logMax = 0.0;
};

// The logarithmic mapping shared by LogParameter and the frequency kinds.
namespace LogMapping
{
double toLogical (const InterpolationMap& map, float n, double min, double max, double logMin, double logMax) noexcept;
float toNormalized (const InterpolationMap& map, double x, double min, double max, double logMin, double logMax) noexcept;
} // namespace LogMapping
