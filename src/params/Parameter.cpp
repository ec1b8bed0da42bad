/*
 * Keeps one parameter's value in two forms, a logical number in its own units and a normalized
 * knob position, and converts between them, to and from text, and onto snap points. Setters, texts
 * and snapping go through the pair normalizedToLogical and logicalToNormalized; LogParameter has
 * its own version of both, and the two must stay inverse to each other. Setters store both forms
 * and then set bits in changedBits, which a consumer tests and clears with isChangedReset. The
 * stored value may lie outside the visual range, and the getters clamp it on reading. After a
 * change of range or knob map the stored forms have to be brought into line again.
 */
#include "params/Parameter.h"
#include "params/ParamText.h"

#include <algorithm>
#include <cmath>

using ParamText::roundHalfUpToInt;

namespace
{
// Snap lists are edited by hand in the configuration file; a range form that
// would produce more values than this is refused rather than allocated.
constexpr int maxSnapValues = 10000;

// NaN passes through unchanged, because both comparisons are false for it. If lo lies above hi,
// the result is hi.
double clampToRange (double x, double lo, double hi) noexcept
{
    if (x < lo)
        x = lo;
    if (x > hi)
        x = hi;
    return x;
}
} // namespace

//==============================================================================
// Construction

Parameter::Parameter (const juce::String& internalNameArg, const juce::String& nameArg, const juce::String& labelArg,
                      double min, double max, double defaultValueArg, int precisionArg,
                      const juce::String& texts, unsigned flagsArg)
{
    typeName = "Parameter";

    internalName = internalNameArg;
    if (internalNameArg.containsChar ('|'))
    {
        // The part after the first bar is the legacy name: "gain|vol" gives the internal name
        // "gain" and the legacy name "vol".
        legacyInternalName = internalNameArg.fromFirstOccurrenceOf ("|", false, false);
        internalName = internalNameArg.upToFirstOccurrenceOf ("|", false, false);
    }

    name = nameArg.isNotEmpty() ? nameArg : internalNameArg;
    label = labelArg;

    minValue = visualMin = min;
    maxValue = visualMax = max;
    centreValue = (min + max) * 0.5;
    defaultValue = originalDefault = defaultValueArg;
    precision = precisionArg;
    flags = flagsArg;

    // Only the starting value is clamped; defaultValue and originalDefault keep the number as
    // given.
    const double startValue = clampToRange (defaultValueArg, min, max);

    if (texts.isNotEmpty())
    {
        valueTexts = ParamText::splitOutsideQuotes (texts, '|');
        // Three texts name the minimum, centre and maximum, two name the ends, and one names the
        // minimum. With more than three, the list is kept in valueTexts but no end or centre word
        // is set.
        switch (valueTexts.size())
        {
            case 3:
                minText = valueTexts[0];
                centreText = valueTexts[1];
                maxText = valueTexts[2];
                break;
            case 2:
                minText = valueTexts[0];
                maxText = valueTexts[1];
                break;
            case 1:
                minText = valueTexts[0];
                break;
            default:
                break;
        }
    }

    // Linear position of the default; the logarithmic kinds recompute it.
    const double v = clampToRange (clampToRange (startValue, visualMin, visualMax), minValue, maxValue);
    double fraction = (v - minValue) / (maxValue - minValue);
    if ((flags & ParamFlag::Inverted) != 0)
        fraction = 1.0 - fraction;
    // The position is worked out in place because a virtual call from this constructor would not
    // reach a derived class. LogParameter therefore stores its own position afterwards.
    storeValues (interpolationMap.interpolation_to_linear (static_cast<float> (fraction)), startValue);
}

// Written out by hand because the atomic members cannot be copied by default; they are read
// through their accessors. Pending change bits go along, so the copy reports the same changes as
// the source. A new field has to be added here and in copyFrom.
Parameter::Parameter (const Parameter& other)
    : typeName (other.typeName),
      internalName (other.internalName),
      legacyInternalName (other.legacyInternalName),
      name (other.name),
      label (other.label),
      minValue (other.minValue),
      maxValue (other.maxValue),
      centreValue (other.centreValue),
      defaultValue (other.defaultValue),
      originalDefault (other.originalDefault),
      visualMin (other.visualMin),
      visualMax (other.visualMax),
      precision (other.precision),
      valueTexts (other.valueTexts),
      minText (other.minText),
      maxText (other.maxText),
      centreText (other.centreText),
      flags (other.flags),
      normalizedValue (other.storedNormalized()),
      enabled (other.enabled),
      changedBits (other.getChangedBits()),
      snapValues (other.snapValues),
      interpolationMap (other.interpolationMap),
      logicalValue (other.storedLogical()),
      changeCauseBits (other.getChangeCauseBits())
{
}

// The caller owns the returned object. A derived class needs its own version, as LogParameter has,
// or the copy would be a plain Parameter.
Parameter* Parameter::duplicate() const
{
    return new Parameter (*this);
}

void Parameter::copyFrom (const Parameter& other)
{
    if (&other == this)
        return;

    typeName = other.typeName;
    internalName = other.internalName;
    legacyInternalName = other.legacyInternalName;
    name = other.name;
    label = other.label;
    centreValue = other.centreValue;
    defaultValue = other.defaultValue;
    originalDefault = other.originalDefault;
    precision = other.precision;
    valueTexts = other.valueTexts;
    minText = other.minText;
    maxText = other.maxText;
    centreText = other.centreText;
    flags = other.flags;
    enabled = other.enabled;
    snapValues = other.snapValues;
    interpolationMap = other.interpolationMap;

    // setMinMax resets the visual range to the full one, so visualMin and visualMax have to be
    // copied after it.
    setMinMax (other.minValue, other.maxValue);
    visualMin = other.visualMin;
    visualMax = other.visualMax;

    // Both stored forms are taken over as they are, not computed from each other, so the copy
    // picks up no rounding and keeps a value outside the visual range.
    storeValues (other.storedNormalized(), other.storedLogical());
    changedBits.store (other.getChangedBits(), std::memory_order_relaxed);
    changeCauseBits.store (other.getChangeCauseBits(), std::memory_order_relaxed);
}

void Parameter::setNames (const juce::String& newInternalName, const juce::String& newName)
{
    internalName = newInternalName;
    name = newName;
}

//==============================================================================
// Value model

double Parameter::normalizedToLogical (float n) const
{
    // The knob map comes first and the inversion second; logicalToNormalized undoes them in the
    // opposite order. For a range of -10 to 10, a mapped position of 0.25 gives -5, or 5 when
    // inverted.
    double p = interpolationMap.linear_to_interpolation (n);
    if ((flags & ParamFlag::Inverted) != 0)
        p = 1.0 - p;
    // The ends are returned directly, so that they compare equal to minValue and maxValue with no
    // rounding from the formula.
    if (p <= 0.0)
        return minValue;
    if (p >= 1.0)
        return maxValue;
    return minValue + (maxValue - minValue) * p;
}

float Parameter::logicalToNormalized (double x) const
{
    // Values outside the range land on the nearest end, so the position alone cannot tell that the
    // input was out of range.
    const double v = clampToRange (x, minValue, maxValue);
    double f = (v - minValue) / (maxValue - minValue);
    if ((flags & ParamFlag::Inverted) != 0)
        f = 1.0 - f;
    return interpolationMap.interpolation_to_linear (static_cast<float> (f));
}

// Clamps on reading only. The stored value survives a narrow visual range and shows again when the
// range widens.
double Parameter::getLogicalValue() const
{
    return clampToRange (storedLogical(), visualMin, visualMax);
}

float Parameter::getNormalizedValue() const
{
    float lo = 0.0f, hi = 1.0f;
    // The limits go through the knob map too, so they are in the same scale as the stored
    // position.
    getVisualRangeNormalized (lo, hi);
    float n = storedNormalized();
    if (n < lo)
        n = lo;
    if (n > hi)
        n = hi;
    return n;
}

void Parameter::setNormalizedValue (float n, bool force, unsigned mask)
{
    const double x = normalizedToLogical (n);
    if (! force)
    {
        // Compares with the stored forms, not the clamped getters, so a move hidden by the visual
        // range still counts as a change.
        if (n == storedNormalized() && x == storedLogical())
            return;
        // A move within the current step of a stepped kind tells nobody.
        if (getStepsCount() != 0 && roundHalfUpToInt (x) == getValueInt())
            mask = 0;
    }
    storeValues (n, x);
    forceChanged (mask);
}

void Parameter::setLogicalValue (double x, bool force)
{
    const float n = logicalToNormalized (x);
    if (! force && x == storedLogical() && n == storedNormalized())
        return;
    // x is passed on unclamped, while n is already held to the range; getLogicalValue limits x
    // when it is read.
    storeValues (n, x);
    forceChanged (ChangedBit::AllConsumers);
}

double Parameter::round_to_precision (double value, int decimals)
{
    const double scale = std::pow (10.0, decimals);
    // Halves go up, towards positive infinity: with one decimal, 1.25 gives 1.3 and -1.25 gives
    // -1.2.
    return std::floor (value * scale + 0.5) / scale;
}

double Parameter::roundToPrecision (double value, int decimals) const
{
    // The flag switches off rounding in getValue and in the number texts, but the texts still
    // print only precision decimals.
    if ((flags & ParamFlag::NoRounding) != 0)
        return value;
    return round_to_precision (value, decimals);
}

double Parameter::roundToPrecision (double value) const
{
    return roundToPrecision (value, precision);
}

double Parameter::getValue() const { return roundToPrecision (getLogicalValue()); }
// Rounds the logical value itself rather than the result of getValue, so 2.46 at one decimal gives
// 2 and is not rounded twice.
int Parameter::getValueInt() const { return roundHalfUpToInt (getLogicalValue()); }
bool Parameter::getValueBool() const { return getLogicalValue() >= 0.5; }
// Compares the visually clamped value with the full range. While the visual minimum lies above
// minValue this is false even at the visual end; isMax behaves the same way at the top.
bool Parameter::isMin() const { return getLogicalValue() <= minValue; }
bool Parameter::isMax() const { return getLogicalValue() >= maxValue; }
bool Parameter::isMin (double value) const { return value <= minValue; }
bool Parameter::isMax (double value) const { return value >= maxValue; }
int Parameter::getMinValueInt() const { return roundHalfUpToInt (minValue); }
int Parameter::getMaxValueInt() const { return roundHalfUpToInt (maxValue); }
int Parameter::getDefaultValueInt() const { return roundHalfUpToInt (defaultValue); }

// Moves neither the live value nor originalDefault, which loading a saved state falls back to.
void Parameter::setDefaultValueLogical (double value)
{
    if (value != defaultValue)
    {
        defaultValue = value;
        raiseEventBits (ChangedBit::DefaultChanged);
    }
}

void Parameter::setDefaultValueNormalized (float value)
{
    setDefaultValueLogical (normalizedToLogical (value));
}

// Also drops any narrower visual range. The stored value and position are not recomputed; a caller
// that changes the range has to do that, as setNewRange does.
void Parameter::setMinMax (double min, double max)
{
    minValue = visualMin = min;
    maxValue = visualMax = max;
}

bool Parameter::isChanged (unsigned mask) const
{
    return (getChangedBits() & mask) != 0;
}

bool Parameter::isChangedReset (unsigned mask)
{
    // Test and clear are one atomic operation, so a bit set by another thread in between is not
    // lost. Bits outside the mask stay set for their own consumers. The relaxed order says nothing
    // about when other fields become visible.
    const unsigned previous = changedBits.fetch_and (~mask, std::memory_order_relaxed);
    return (previous & mask) != 0;
}

void Parameter::forceChanged (unsigned mask)
{
    // Adds to the pending bits without clearing any; a mask of 0 leaves them as they are.
    changedBits.fetch_or (mask, std::memory_order_relaxed);
}

void Parameter::setEnabled (bool shouldBeEnabled)
{
    if (enabled != shouldBeEnabled)
    {
        enabled = shouldBeEnabled;
        forceChanged (ChangedBit::AllConsumers);
    }
}

//==============================================================================
// Texts

juce::String Parameter::logicalToText (double x) const
{
    // Values at or beyond an end get that end's word, while the centre word needs an exact match.
    // The words are tested before any number is formatted, so they also win at precision 0.
    if (x <= minValue && minText.isNotEmpty())
        return minText;
    if (x >= maxValue && maxText.isNotEmpty())
        return maxText;
    if (x == centreValue && centreText.isNotEmpty())
        return centreText;
    if (precision == 0)
        return ParamText::formatInt (roundHalfUpToInt (x));
    return ParamText::formatFixed (roundToPrecision (x), precision);
}

juce::String Parameter::logicalToTextLabel (double x) const
{
    if (label.isEmpty())
        return logicalToText (x);
    // An end word stands alone, without the unit: a minimum text "Off" is not shown as "Off dB".
    if ((x <= minValue && minText.isNotEmpty()) || (x >= maxValue && maxText.isNotEmpty()))
        return logicalToText (x);
    return logicalToText (x) + " " + getLabel();
}

juce::String Parameter::normalizedToText (float position) const { return logicalToText (normalizedToLogical (position)); }
juce::String Parameter::normalizedToTextLabel (float position) const { return logicalToTextLabel (normalizedToLogical (position)); }
juce::String Parameter::getValueText() const { return logicalToText (getLogicalValue()); }
juce::String Parameter::getValueTextLabel() const { return logicalToTextLabel (getLogicalValue()); }

// Writes value in any case: on failure it receives the current logical value, so callers have to
// look at the returned flag. A number is not limited to the range here.
bool Parameter::textToLogical (const juce::String& text, double& value) const
{
    double v = getLogicalValue();
    // A decimal comma is accepted, so "3,5 dB" gives 3.5. The words below are compared with the
    // text as typed, because a word may contain a comma.
    bool success = ParamText::parseLeadingNumber (text.replaceCharacter (',', '.'), v);

    // Later tests win: a word beats a number, the centre word beats the end words.
    if (minText.isNotEmpty() && minText.equalsIgnoreCase (text))
    {
        v = minValue;
        success = true;
    }
    if (maxText.isNotEmpty() && maxText.equalsIgnoreCase (text))
    {
        v = maxValue;
        success = true;
    }
    if (centreText.isNotEmpty() && centreText.equalsIgnoreCase (text))
    {
        v = centreValue;
        success = true;
    }
    value = v;
    return success;
}

bool Parameter::textToLogicalFromUI (const juce::String& text, double& value) const
{
    return textToLogical (text, value);
}

bool Parameter::textToNormalized (const juce::String& text, float& position) const
{
    double v = 0.0;
    const bool ok = textToLogical (text, v);
    // Runs after a failure too, giving the position of the current value; setInterpolationMap
    // makes use of that.
    position = logicalToNormalized (v);
    return ok;
}

bool Parameter::textToNormalizedFromUI (const juce::String& text, float& position) const
{
    double v = 0.0;
    // Differs from textToNormalized only in going through textToLogicalFromUI, so a change to how
    // typed text is read belongs there.
    const bool ok = textToLogicalFromUI (text, v);
    position = logicalToNormalized (v);
    return ok;
}

bool Parameter::setValueText (const juce::String& text)
{
    float position = 0.0f;
    if (! textToNormalized (text, position))
        return false;
    // Passing through the position limits a typed number to the range. The change is forced, so
    // consumers are told even when the value stays the same.
    setNormalizedValue (position, true, ChangedBit::AllConsumers);
    return true;
}

//==============================================================================
// Nice steps, snapping and increments

double Parameter::niceStep (double span, double count, double limit)
{
    // Halves the wanted number of steps until it fits the limit. For a span of 20 and a count of
    // 200 with limit 90, that gives 50 steps and a raw step of 0.4.
    while (count > limit)
        count *= 0.5;

    double d = std::abs (span) / count;
    // A zero, negative or non-finite raw step has no 1-2-5 neighbour.
    if (! std::isfinite (d) || d <= 0.0)
        return 0.0;

    int e = 0;
    // The two loops bring d into the range from 1 up to 10 and keep the power of ten in e: 0.4
    // becomes 4 with e = -1.
    while (d >= 10.0)
    {
        d /= 10.0;
        ++e;
    }
    while (d < 1.0)
    {
        d *= 10.0;
        --e;
    }

    double m = 1.0;
    double best = std::abs (d - 1.0);
    for (double candidate : { 2.0, 5.0, 10.0 })
    {
        const double distance = std::abs (d - candidate);
        // A tie keeps the smaller candidate. For d = 4 the nearest is 5, so the step becomes 0.5;
        // for d = 3.5 it stays at 2. The candidate 10 serves values such as 9, which round up into
        // the next decade.
        if (distance < best)
        {
            best = distance;
            m = candidate;
        }
    }
    return m * std::pow (10.0, e);
}

double Parameter::getBeautifulSteps (double count, double from, double to, double limit)
{
    const double step = niceStep (to - from, count, limit);
    // Gives the number of nice steps, which need not be whole. From 0 to 20 with a count of 50 the
    // step is 0.5 and the result 40. It is negative when to lies below from, and 0 when there is
    // no usable step.
    return step > 0.0 ? (to - from) / step : 0.0;
}

float Parameter::getIncrement (bool visual) const
{
    const double span = visual ? visualMax - visualMin : maxValue - minValue;
    const double step = niceStep (span, std::pow (10.0, precision) * span, 90.0);
    // Divides by the full span even for the visual range, because normalized positions always
    // refer to the full range. With a full span of 20 and precision 1, the step of 0.5 gives an
    // increment of 0.025.
    return static_cast<float> (step / (maxValue - minValue));
}

bool Parameter::setSnapValues (const juce::String& list)
{
    if (list.startsWithChar (':'))
        return setSnapRange (list);

    snapValues.clearQuick();
    const auto tokens = ParamText::splitOutsideQuotes (list, ',');
    for (int i = 0; i < tokens.size(); ++i)
    {
        double v = 0.0;
        if (! textToLogical (tokens[i], v))
            continue;
        // The list is completed with the ends of the range: for 0 to 10, "2,5" becomes 0, 2, 5,
        // 10. Tokens that are neither a number nor a known word are skipped.
        if (i == 0 && v != getMinValue())
            snapValues.add (minValue);
        snapValues.add (v);
    }

    const double last = snapValues.isEmpty() ? 0.0 : snapValues.getLast();
    if (last != getMaxValue())
        snapValues.add (maxValue);
    return true;
}

bool Parameter::setSnapRange (const juce::String& list)
{
    // The form is ":from:to:step", and the first colon is cut off so that it yields no empty
    // token. A missing or unreadable end falls back to the visual range.
    const auto tokens = ParamText::splitOutsideQuotes (list.substring (1), ':');

    double from = visualMin, to = visualMax;
    double parsed = 0.0;
    if (tokens.size() > 0 && tokens[0].isNotEmpty() && textToLogical (tokens[0], parsed))
        from = parsed;
    if (tokens.size() > 1 && tokens[1].isNotEmpty() && textToLogical (tokens[1], parsed))
        to = parsed;

    const juce::String stepToken = tokens.size() > 2 ? tokens[2] : juce::String();
    juce::Array<double> values;

    // Normalized stepping from nFrom to nTo by dn, float accumulation as a knob would.
    auto stepNormalized = [&] (float nFrom, float nTo, float dn) {
        if (nTo < nFrom)
            return true;
        // Refuses a step too small to change the float at either end, since the loop would then
        // never advance. The negated test also catches a NaN step.
        if (! (dn > 0.0f) || nFrom + dn == nFrom || nTo + dn == nTo)
            return false;
        if ((static_cast<double> (nTo) - nFrom) / dn + 1.0 > maxSnapValues)
            return false;
        for (float x = nFrom; x <= nTo && values.size() <= maxSnapValues; x += dn)
            values.add (normalizedToLogical (x));
        return true;
    };

    // A trailing S gives a number of steps rather than a width. On a linear range from 0 to 8,
    // ":0:8:4S" gives 0, 2, 4, 6, 8. A count that is missing or zero means 10.
    if (stepToken.endsWithChar ('S'))
    {
        long long count = 0;
        if (! ParamText::parseLeadingInt (stepToken, count))
            count = 0;
        if (count == 0)
            count = 10;
        if (count < 0 || count > maxSnapValues)
            return false;

        const float nFrom = logicalToNormalized (from);
        const float nTo = logicalToNormalized (to);
        if (! stepNormalized (nFrom, nTo, (nTo - nFrom) / static_cast<float> (count)))
            return false;
    }
    else
    {
        // A trailing L asks for equal logical steps even on a kind that is not linear. The number
        // parser ignores the letter.
        const bool forceLinear = stepToken.endsWithChar ('L');
        double step = 1.0;
        if (stepToken.isNotEmpty())
        {
            if (! ParamText::parseLeadingNumber (stepToken, step))
                step = 0.0;
            // A missing, unreadable or zero step becomes 1; a negative one refuses the whole list.
            if (step == 0.0)
                step = 1.0;
        }
        if (step < 0.0)
            return false;

        if (isLinear() || forceLinear)
        {
            if (to >= from)
            {
                // Both ends are tested because a small step can still change a number near zero
                // and vanish against a large one.
                if (from + step == from || to + step == to || (to - from) / step + 1.0 > maxSnapValues)
                    return false;
                for (double x = from; x <= to && values.size() <= maxSnapValues; x += step)
                    values.add (x);
            }
        }
        else
        {
            const float nFrom = logicalToNormalized (from);
            const float nTo = logicalToNormalized (to);
            // The first logical step is turned into a knob distance and that distance is repeated.
            // On a logarithmic range from 20 with a step of 20, the first move doubles the value,
            // so without a knob map the list runs 20, 40, 80, 160.
            if (! stepNormalized (nFrom, nTo, logicalToNormalized (from + step) - nFrom))
                return false;
        }
    }

    // The new list is swapped in only now, so each refusal above leaves the old snap values in
    // place. If to lies below from, the list becomes empty and the call still succeeds.
    snapValues.swapWith (values);
    return true;
}

juce::String Parameter::getSnapValues() const
{
    juce::StringArray texts;
    for (double v : snapValues)
        texts.add (logicalToText (v));
    return texts.joinIntoString (",");
}

void Parameter::setAutoSnapValues()
{
    const double span = maxValue - minValue;
    // For a range of 0 to 100 at precision 0, the count of 100 is halved to 12.5; the raw step of
    // 8 becomes 10, which gives 0, 10, 20 and so on up to 100.
    const double step = niceStep (span, std::pow (10.0, precision) * span, 15.0);
    if (! (step > 0.0) || ! std::isfinite (step / span))
        return;

    const double normalizedStep = step / span;
    juce::StringArray texts;
    // Steps evenly in knob position, so a logarithmic kind gets snap points that are even in
    // travel, not in value. Going through text rounds each point to what the user can see.
    for (double x = 0.0; x <= 1.0; x += normalizedStep)
        texts.add (normalizedToText (static_cast<float> (x)));
    setSnapValues (texts.joinIntoString (","));
}

float Parameter::snapNormalizedValue (float p) const
{
    // Position 0 starts as the best candidate and position 1 is tried last, so both ends attract
    // even when the list lacks them. On a tie the earlier candidate stays: with an empty list, 0.5
    // snaps to 0 and 0.7 to 1.
    float best = 0.0f;
    float bestDistance = std::abs (p);
    for (double v : snapValues)
    {
        const float q = logicalToNormalized (v);
        const float distance = std::abs (q - p);
        if (distance < bestDistance)
        {
            best = q;
            bestDistance = distance;
        }
    }
    if (std::abs (1.0f - p) < bestDistance)
        return 1.0f;
    return best;
}

int Parameter::snapNormalizedValueToIndex (float p) const
{
    if (! snapValues.isEmpty())
    {
        const float target = snapNormalizedValue (p);
        for (int i = 0; i < snapValues.size(); ++i)
            if (logicalToNormalized (snapValues[i]) == target)
                return i;
    }
    // Reached when the list is empty or when an end that is not in it won. An empty list gives 0
    // below the middle and -1 from there on, so the index needs a check before use.
    return p < 0.5f ? 0 : snapValues.size() - 1;
}

double Parameter::snapLogicalValue (double value) const
{
    // The nearest point is chosen by knob distance, which on a logarithmic kind means by ratio and
    // not by difference.
    return normalizedToLogical (snapNormalizedValue (logicalToNormalized (value)));
}

//==============================================================================
// Knob remap

void Parameter::setInterpolationMap (const juce::StringArray& values, const juce::StringArray& positions)
{
    // The old map has to go first, because textToNormalized below converts through it and would
    // bend the new nodes.
    interpolationMap.clear();

    std::vector<InterpolationMap::Node> nodes;
    nodes.reserve (static_cast<size_t> (positions.size()));
    for (int i = 0; i < positions.size(); ++i)
    {
        double knob = 0.0;
        if (! ParamText::parseLeadingNumber (positions[i], knob))
            knob = 0.0;

        // A position without a matching value text uses the place of the current value; a text
        // that cannot be read ends up there too.
        float linear = logicalToNormalized (getLogicalValue());
        if (i < values.size())
            textToNormalized (values[i], linear);

        nodes.push_back ({ static_cast<float> (knob), linear });
    }

    interpolationMap.setNodes (std::move (nodes));
    // Under the new map the same value sits at another knob position. The value is kept and the
    // position recomputed, from the stored number rather than the visually clamped one.
    storeNormalized (logicalToNormalized (storedLogical()));
}

void Parameter::setInterpolationMap (const juce::String& values, const juce::String& positions)
{
    setInterpolationMap (ParamText::splitOutsideQuotes (values, ','),
                         ParamText::splitOutsideQuotes (positions, ','));
}

void Parameter::setInterpolationMap (const juce::String& values)
{
    const auto tokens = ParamText::splitOutsideQuotes (values, ',');
    const int n = tokens.size();

    juce::StringArray positions;
    for (int j = 0; j < n; ++j)
    {
        // A single value has no travel to spread over: it sits at the start.
        const double position = n > 1 ? static_cast<double> (j) / (n - 1) : 0.0;
        positions.add (ParamText::formatFixed (position, 6));
    }
    setInterpolationMap (tokens, positions);
}

//==============================================================================
// Range and visual range

void Parameter::getVisualRangeNormalized (float& low, float& high) const
{
    // Inverted linear kinds map visualMax below visualMin; the logarithmic kinds
    // ignore the inversion. Ordering the two ends keeps low <= high for all.
    const float a = logicalToNormalized (visualMin);
    const float b = logicalToNormalized (visualMax);
    low = std::min (a, b);
    high = std::max (a, b);
}

void Parameter::setNewRange (double min, double max, double defaultValueArg, int precisionArg, bool keepLogical)
{
    // Compares with originalDefault, since defaultValue may have moved when a preset was chosen.
    if (min == minValue && max == maxValue && precisionArg == precision && defaultValueArg == originalDefault)
        return;

    if (keepLogical)
    {
        setMinMax (min, max);
        precision = precisionArg;
        // For a value of 5 in a range of 0 to 10 that becomes 0 to 20, this branch keeps 5 and
        // moves the knob to 0.25 on a linear kind; the other branch keeps the knob at 0.5 and the
        // value becomes 10.
        storeNormalized (logicalToNormalized (getLogicalValue()));
        forceChanged (ChangedBit::AllConsumers);
    }
    else
    {
        // Has to be read before setMinMax, which replaces the limits that getNormalizedValue uses.
        const float n = getNormalizedValue();
        setMinMax (min, max);
        precision = precisionArg;
        setNormalizedValue (n, true, ChangedBit::AllConsumers);
    }

    raiseEventBits (ChangedBit::RangeChanged);
    defaultValue = originalDefault = defaultValueArg;
}

void Parameter::setNewVisualRange (double visMin, double visMax, double originalDefaultArg, int precisionArg)
{
    // Both readings are taken before the limits change, so that the comparison below can tell
    // whether the visible value moved.
    const double oldLogical = getLogicalValue();
    const float oldNormalized = getNormalizedValue();

    precision = precisionArg;
    raiseEventBits (ChangedBit::VisualRangeChanged);
    // The visual range can only narrow the full one. The stored value is left alone: 8 reads as 5
    // under a visual maximum of 5 and as 8 again once the limit is lifted.
    visualMax = std::min (visMax, maxValue);
    visualMin = std::max (visMin, minValue);
    originalDefault = originalDefaultArg;

    if (getLogicalValue() == oldLogical && getNormalizedValue() == oldNormalized)
        return;
    forceChanged (ChangedBit::AllConsumers);
}

//==============================================================================
// Logarithmic mapping

namespace LogMapping
{
// Equal knob distances multiply the value by equal factors: halfway between 20 and 20000 lies
// about 632. The ends are returned directly because exp of a logarithm need not give back the
// exact number.
double toLogical (const InterpolationMap& map, float n, double min, double max, double logMin, double logMax) noexcept
{
    const double p = map.linear_to_interpolation (n);
    if (p <= 0.0)
        return min;
    if (p >= 1.0)
        return max;
    return std::exp (logMin + p * (logMax - logMin));
}

float toNormalized (const InterpolationMap& map, double x, double min, double max, double logMin, double logMax) noexcept
{
    // Clamping before the logarithm keeps zero and negative input away from it, provided min is
    // above 0.
    const double v = clampToRange (x, min, max);
    const double f = (std::log (v) - logMin) / (logMax - logMin);
    return map.interpolation_to_linear (static_cast<float> (f));
}
} // namespace LogMapping

LogParameter::LogParameter (const juce::String& internalNameArg, const juce::String& nameArg, const juce::String& labelArg,
                            double min, double max, double defaultValueArg, int precisionArg,
                            const juce::String& texts, unsigned flagsArg)
    : Parameter (internalNameArg, nameArg, labelArg, min, max, defaultValueArg, precisionArg, texts, flagsArg)
{
    // The logarithms have to be set before the conversion in the next statement uses them. That
    // statement replaces the linear position stored by the base constructor; the logical value
    // stays.
    LogParameter::setMinMax (min, max);
    storeNormalized (LogParameter::logicalToNormalized (clampToRange (defaultValueArg, min, max)));
}

// Both bounds must be above 0 and must differ, since toNormalized divides by the distance of their
// logarithms. Changing minValue or maxValue without this method would leave logMin and logMax
// stale.
void LogParameter::setMinMax (double min, double max)
{
    logMin = std::log (min);
    logMax = std::log (max);
    Parameter::setMinMax (min, max);
}

double LogParameter::normalizedToLogical (float n) const
{
    return LogMapping::toLogical (getInterpolationMap(), n, minValue, maxValue, logMin, logMax);
}

float LogParameter::logicalToNormalized (double x) const
{
    return LogMapping::toNormalized (getInterpolationMap(), x, minValue, maxValue, logMin, logMax);
}

Parameter* LogParameter::duplicate() const
{
    return new LogParameter (*this);
}
