/*
 * Keeps named texts together with per-band parameters and presents both as one map from name to
 * text. Each registered member owns a base and a list of dynamic copies, and all members are
 * expected to have the same number of copies in use, since the band count is read from the first
 * member alone. Reading merges band texts with plain strings; writing first brings the number of
 * bands in line with the count entry, then offers each name to the bands and keeps what they
 * decline as a plain string. Members should therefore be registered before dynamic bands are
 * added.
 */
#include "params/BandsStringParamList.h"
#include "params/ParamText.h"

namespace
{
// Text without a leading number counts as 0, and a number beyond the int range is clamped to its
// nearest end, so the narrowing cast keeps the sign.
int leadingInt (const juce::String& text)
{
    long long v = 0;
    if (! ParamText::parseLeadingInt (text, v))
        return 0;
    return static_cast<int> (juce::jlimit<long long> (INT_MIN, INT_MAX, v));
}

// The front end never makes more than maxBands bands; a stored band count beyond
// that (a damaged or hostile preset) must not make us allocate without bound.
int wantedBandCount (const juce::String& text)
{
    // Both ends are bounded: "250" gives 99, "-3" gives 0, and text without a number gives 0.
    return juce::jlimit (0, BandsParamList::maxBands, leadingInt (text));
}
} // namespace

// A missing name gives an empty text, so the caller can't tell it from a name stored with an empty
// one.
juce::String StringParamList::getStringParameter (const juce::String& name) const
{
    static const juce::String empty;
    if (auto it = values.find (name); it != values.end())
        return it->second;
    return empty;
}

//==============================================================================

BandsParamList::Param::Param (Parameter* baseArg, int, const std::vector<int>& indices)
    : base (baseArg), staticIndices (indices)
{
}

// Bands count from 0 in code and from 1 in names: band 4 of a base called Gain becomes
// "Band5_Gain" internally and "Band 5 Gain" for display. setBandParamAsString parses the internal
// form, so the two must change together.
juce::String BandsParamList::Param::getDynamicParamName (int band, bool internal) const
{
    const int k = band + 1;
    if (internal)
        return juce::String (BAND_PREFIX) + juce::String (k) + "_" + base->getInternalName();
    return juce::String (BAND_PREFIX) + " " + juce::String (k) + " " + base->getName();
}

// Slots below dynamicCount are in use; later slots hold copies of removed bands waiting for reuse.
void BandsParamList::Param::addDynamicBand (int band)
{
    Parameter* copy = nullptr;
    if (static_cast<size_t> (dynamicCount) < dynamicParams.size())
    {
        // A copy left by a removed band is reused, so pointers to it stay valid.
        copy = dynamicParams[static_cast<size_t> (dynamicCount)].get();
        copy->copyFrom (*base);
    }
    else
    {
        dynamicParams.emplace_back (base->duplicate());
        copy = dynamicParams.back().get();
    }
    // Naming comes after copying or duplicating the base, because the copy needs its own band
    // number in place of the base's names.
    copy->setNames (getDynamicParamName (band, true), getDynamicParamName (band, false));
    copy->addFlags (ParamFlag::DynamicBandCopy);
    ++dynamicCount;
}

// A leftover copy beyond dynamicCount is not handed out, and a negative d, which a static band
// yields, also gives the base.
Parameter* BandsParamList::Param::copyOrBase (int d) const
{
    if (d >= 0 && d < dynamicCount)
        return dynamicParams[static_cast<size_t> (d)].get();
    return base.get();
}

BandsParamList::Param* BandsParamList::findMember (int member) const
{
    auto it = bandRegistry.find (member);
    return it == bandRegistry.end() ? nullptr : it->second.get();
}

// Takes ownership of param and destroys an earlier one under the same member. The static band
// count comes from the first member that brings static indices; later members don't alter it.
void BandsParamList::registerBandsParameter (int member, Param* param)
{
    bandRegistry[member].reset (param);
    if (staticBandCount == 0 && param != nullptr)
        staticBandCount = static_cast<int> (param->staticIndices.size());
}

int BandsParamList::getNumBands() const
{
    const auto* first = firstParam();
    return staticBandCount + (first != nullptr ? first->dynamicCount : 0);
}

// True only for a dynamic band in use. With 3 static bands and 2 dynamic ones, band 4 gives true,
// band 5 gives false with staticIndex -1, and band 1 gives false with the list index of its static
// copy.
bool BandsParamList::isDynamicBandParam (int member, int band, int& staticIndex) const
{
    staticIndex = -1;
    const auto* param = findMember (member);
    if (param == nullptr)
        return false;
    if (band >= staticBandCount)
        return band - staticBandCount < param->dynamicCount;
    if (band >= 0 && static_cast<size_t> (band) < param->staticIndices.size())
        staticIndex = param->staticIndices[static_cast<size_t> (band)];
    return false;
}

Parameter* BandsParamList::getDynamicBandParam (int member, int band) const
{
    const auto* param = findMember (member);
    if (param == nullptr)
        return nullptr;
    return param->copyOrBase (band - staticBandCount);
}

void BandsParamList::addDynamicBand()
{
    // Read once before the loop: the first member's count goes up inside it, and the members after
    // it would get a number one too high.
    const int band = getNumBands();
    for (auto& [member, param] : bandRegistry)
        param->addDynamicBand (band);
}

void BandsParamList::removeLastBand()
{
    const auto* first = firstParam();
    if (first == nullptr || first->dynamicCount <= 0)
        return;
    // Only the counts drop. The copies stay allocated, so pointers to them remain valid and the
    // next added band reuses them.
    for (auto& [member, param] : bandRegistry)
        if (param->dynamicCount > 0)
            --param->dynamicCount;
}

// Returns true when the name belongs to the bands and must not be kept as a plain string. The
// count entry is claimed without acting on it, because the callers adjust the number of bands
// beforehand.
bool BandsParamList::setBandParamAsString (const juce::String& name, const juce::String& text)
{
    const auto* first = firstParam();
    if (first == nullptr)
        return false;
    if (name == bandsAttributeName)
        return true;
    if (! name.startsWith (BAND_PREFIX))
        return false;

    // Skips the four letters of the prefix and turns the 1-based band number into a copy index.
    // With 3 static bands "Band5_Gain" gives 5 - 4 = 1, the second copy, while "Band3_Gain" gives
    // -1 and is declined.
    const int n = leadingInt (name.substring (4)) - (staticBandCount + 1);
    if (n < 0 || n >= first->dynamicCount || ! name.containsChar ('_'))
        return false;

    // Cuts at the first underscore only, so a member's own name may contain more of them.
    const auto memberName = name.fromFirstOccurrenceOf ("_", false, false);
    for (auto& [member, param] : bandRegistry)
    {
        if (param->base->getInternalName() == memberName)
        {
            if (n < param->dynamicCount)
                param->dynamicParams[static_cast<size_t> (n)]->setValueText (text);
            return true;
        }
    }
    return false;
}

StringParamMap BandsParamList::getBandParamsAsStrings (bool factory) const
{
    StringParamMap result;
    const auto* first = firstParam();
    if (first == nullptr)
        return result;

    // The factory form counts the static bands alone, while the copies in use still report their
    // original defaults below.
    result[bandsAttributeName] = juce::String (staticBandCount + (factory ? 0 : first->dynamicCount));
    for (int i = 0; i < first->dynamicCount; ++i)
    {
        for (auto& [member, param] : bandRegistry)
        {
            const auto* p = param->copyOrBase (i);
            if ((p->getFlags() & ParamFlag::NotSaved) != 0)
                continue;
            result[p->getInternalName()] = factory ? p->logicalToText (p->getOriginalDefault()) : p->getValueText();
        }
    }
    return result;
}

StringParamMap BandsParamList::getBandParamsAsStringsForBand (int band) const
{
    StringParamMap result;
    if (bandRegistry.empty() || band < staticBandCount)
        return result;

    // A band past those in use gives a negative-free offset beyond the count, so copyOrBase
    // supplies the base and the entry goes under the base's internal name.
    const int d = band - staticBandCount;
    for (auto& [member, param] : bandRegistry)
    {
        const auto* p = param->copyOrBase (d);
        if ((p->getFlags() & ParamFlag::NotSaved) == 0)
            result[p->getInternalName()] = p->getValueText();
    }
    return result;
}

StringParamNames BandsParamList::getBandParamsNamesAsStrings (int numBands) const
{
    StringParamNames result;
    if (bandRegistry.empty())
        return result;

    result.insert (bandsAttributeName);
    // Names are built from the base and the band number, so numBands may exceed the bands that
    // exist now.
    for (int k = staticBandCount; k < numBands; ++k)
        for (auto& [member, param] : bandRegistry)
            if ((param->base->getFlags() & ParamFlag::NotSaved) == 0)
                result.insert (param->getDynamicParamName (k, true));
    return result;
}

// This setter and the ones below change the base only; copies already in use keep their settings.
void BandsParamList::setBaseBandParamSnapValues (int member, const juce::String& list)
{
    if (auto* param = findMember (member))
        param->base->setSnapValues (list);
}

void BandsParamList::setBaseBandParamInterpolationMap (int member, const juce::String& list)
{
    if (auto* param = findMember (member))
        param->base->setInterpolationMap (list);
}

void BandsParamList::setBaseBandParamInterpolationMap (int member, const juce::String& list, const juce::String& positions)
{
    if (auto* param = findMember (member))
        param->base->setInterpolationMap (list, positions);
}

void BandsParamList::setBaseBandParamNewVisualRange (int member, double visualMin, double visualMax,
                                                     double originalDefault, int precision)
{
    if (auto* param = findMember (member))
        param->base->setNewVisualRange (visualMin, visualMax, originalDefault, precision);
}

//==============================================================================

StringParamMap BandsStringParamList::getStringParameters() const
{
    auto result = getBandParamsAsStrings (false);
    // Plain strings are written last and win over a band entry of the same name.
    for (auto& [name, text] : values)
        result[name] = text;
    return result;
}

StringParamMap BandsStringParamList::getFactoryDefaultsStringParameters() const
{
    auto result = getBandParamsAsStrings (true);
    for (auto& [name, text] : factoryDefaults)
        result[name] = text;
    return result;
}

StringParamNames BandsStringParamList::getRegisteredStringParameters (int numBands) const
{
    auto result = getBandParamsNamesAsStrings (numBands);
    result.insert (registeredNames.begin(), registeredNames.end());
    return result;
}

// Merges into the present state: names absent from the map keep their texts.
void BandsStringParamList::setStringParameters (const StringParamMap& parameters)
{
    if (auto it = parameters.find (bandsAttributeName); it != parameters.end())
    {
        const int wanted = wantedBandCount (it->second);
        // Bands must exist before their texts arrive below. Without a registered member
        // addDynamicBand adds nothing, and the loop would not end but for the second test.
        while (getNumBands() < wanted && hasBandParameters())
            addDynamicBand();
        // removeLastBand stops at the static bands, so a wanted count below them would keep the
        // loop running for ever.
        if (wanted > staticBandCount)
            while (getNumBands() > wanted)
                removeLastBand();
    }

    for (auto& [name, text] : parameters)
    {
        if (setBandParamAsString (name, text))
            continue;

        if (linkedParameters.empty())
        {
            values[name] = text;
            continue;
        }

        auto current = values.find (name);
        const juce::String currentText = current != values.end() ? current->second : juce::String();
        // A name not stored yet compares as empty. Linked parameters are told only of a real
        // difference.
        if (currentText != text)
        {
            values[name] = text;
            if (auto linked = linkedParameters.find (name); linked != linkedParameters.end() && linked->second != nullptr)
                linked->second->forceChanged (ChangedBit::AllConsumers);
        }
    }
}

// Replaces the whole state, unlike setStringParameters: names absent from the map disappear, and
// linked parameters are not notified.
void BandsStringParamList::overwriteStringParameters (const StringParamMap& parameters)
{
    for (auto& [member, param] : bandRegistry)
        param->dynamicCount = 0;

    auto it = parameters.find (bandsAttributeName);
    if (it == parameters.end())
    {
        values = parameters;
        return;
    }

    const int wanted = wantedBandCount (it->second);
    if (hasBandParameters())
        while (getNumBands() < wanted)
            addDynamicBand();

    // Collected apart from values, so old strings can't survive the replacement.
    StringParamMap remaining;
    for (auto& [name, text] : parameters)
        if (! setBandParamAsString (name, text))
            remaining[name] = text;
    values = std::move (remaining);
}

// Takes a snapshot, so it belongs after the initial strings are set. Band values are left out, as
// they come from the parameters' own defaults.
void BandsStringParamList::commitStringParameters()
{
    registeredNames.clear();
    for (auto& [name, text] : values)
        registeredNames.insert (name);
    factoryDefaults = values;
}
