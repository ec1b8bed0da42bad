/*
 * Manages the live parameters together with a working and a factory bank of presets and two
 * comparison states, A and B. Before another preset or side is brought in, storeLiveState writes
 * the live values back to a current user preset and to A or B, and copyParamsFromPreset then
 * replaces them. commit has to run once all parameters exist, because it fills both banks from the
 * values of that moment. Indices in the band address range are translated to static slots or
 * dynamic band parameters; loops over plain slots call the base operator directly to avoid this.
 */
#include "params/ParamManager.h"

#include <algorithm>
#include <climits>

//==============================================================================
// Preset

ParamManager::Preset::Preset (int countArg)
    : logicalValues (static_cast<size_t> (std::max (0, countArg)), 0.0),
      present (static_cast<size_t> (std::max (0, countArg)), false),
      loadedValues (static_cast<size_t> (std::max (0, countArg)), 0.0),
      count (std::max (0, countArg))
{
}

// count is not copied, so both presets must have the same number of slots. With a shorter source,
// setLogicalValue would still accept indices up to the old count and write past the vectors.
ParamManager::Preset& ParamManager::Preset::operator= (const Preset& other)
{
    if (this != &other)
    {
        logicalValues = other.logicalValues;
        present = other.present;
        loadedValues = other.loadedValues;
        name = other.name;
        modified = other.modified;
        stored = other.stored;
        stringParameters = other.stringParameters;
    }
    return *this;
}

void ParamManager::Preset::setLogicalValue (int index, double value, bool isPresentArg)
{
    if (index < 0 || index >= count)
        return;
    auto& slot = logicalValues[static_cast<size_t> (index)];
    if (slot != value)
    {
        slot = value;
        modified = true;
    }
    present[static_cast<size_t> (index)] = isPresentArg;
}

bool ParamManager::Preset::setName (const juce::String& newName)
{
    if (name == newName)
        return false;
    name = newName;
    modified = true;
    return true;
}

double ParamManager::Preset::valueAt (int index) const noexcept
{
    return index >= 0 && static_cast<size_t> (index) < logicalValues.size() ? logicalValues[static_cast<size_t> (index)] : 0.0;
}

double ParamManager::Preset::loadedValueAt (int index) const noexcept
{
    return index >= 0 && static_cast<size_t> (index) < loadedValues.size() ? loadedValues[static_cast<size_t> (index)] : 0.0;
}

bool ParamManager::Preset::isPresent (int index) const noexcept
{
    return index >= 0 && static_cast<size_t> (index) < present.size() && present[static_cast<size_t> (index)];
}

//==============================================================================
// Construction and access

ParamManager::ParamManager (int numParameters, int numPresets, int numUserPresetsArg)
    : ParamList (numParameters),
      presets (static_cast<size_t> (std::max (0, numPresets)), Preset (numParameters)),
      factoryPresets (static_cast<size_t> (std::max (0, numPresets)), Preset (numParameters)),
      numFactoryPresets (numPresets - numUserPresetsArg),
      numUserPresets (numUserPresetsArg),
      stateA (numParameters),
      stateB (numParameters)
{
}

void ParamManager::commit()
{
    ParamList::commit();
    commitStringParameters();
    const auto strings = getStringParameters();

    for (int i = 0; i < getNumPresets(); ++i)
    {
        auto& preset = presets[static_cast<size_t> (i)];
        juce::String presetName;
        // With six factory presets, index 5 becomes PRST005 and index 6, the first user slot,
        // becomes USER001.
        if (i == 0)
            presetName = "Default";
        else if (i < numFactoryPresets)
            presetName = "PRST" + juce::String (i).paddedLeft ('0', 3);
        else
            presetName = "USER" + juce::String (i - numFactoryPresets + 1).paddedLeft ('0', 3);
        preset.setName (presetName);

        for (int j = 0; j < std::min (count, preset.count); ++j)
        {
            if (const auto* p = ParamList::operator[] (j))
                preset.setLogicalValue (j, p->getLogicalValue(), true);
        }
        preset.stringParameters = strings;
        // Naming and filling the preset may have raised modified, so it is cleared afterwards.
        // loadedValues is what copyParamsFromPreset later hands out as the parameters' defaults.
        preset.modified = false;
        preset.loadedValues = preset.logicalValues;
    }

    factoryPresets = presets;
    if (! presets.empty())
        stateA = stateB = presets.front();
}

Parameter* ParamManager::operator[] (int index)
{
    return const_cast<Parameter*> (static_cast<const ParamManager&> (*this)[index]);
}

const Parameter* ParamManager::operator[] (int index) const
{
    if (index >= firstBandAddress && index <= lastBandAddress)
    {
        // Each band spans 100 addresses: an offset of 203 from firstBandAddress is member 3 of
        // band 2, with bands counted from 0.
        const int member = (index - firstBandAddress) % 100;
        const int band = (index - firstBandAddress) / 100;
        int staticIndex = -1;
        if (isDynamicBandParam (member, band, staticIndex))
            return getDynamicBandParam (member, band);
        return ParamList::operator[] (staticIndex);
    }
    return ParamList::operator[] (index);
}

void ParamManager::setSampleRate (double rate)
{
    ParamList::setSampleRate (rate);
    // Dynamic band parameters live outside the slots, so the base loop does not reach them.
    forEachDynamicBandParam ([] (Parameter& p) {
        if ((p.getFlags() & ParamFlag::RefreshOnSampleRate) != 0)
            p.forceChanged (ChangedBit::AllConsumers);
    });
}

void ParamManager::forceChanged (unsigned mask)
{
    ParamList::forceChanged (mask);
    forEachDynamicBandParam ([mask] (Parameter& p) { p.forceChanged (mask); });
}

bool ParamManager::isParamVisibleToHost (int index, int& resolved) const
{
    resolved = index;
    if (index >= firstBandAddress && index <= lastBandAddress)
    {
        const int member = (index - firstBandAddress) % 100;
        const int band = (index - firstBandAddress) / 100;
        int staticIndex = -1;
        if (isDynamicBandParam (member, band, staticIndex))
            return false;
        resolved = staticIndex;
        return true;
    }
    if (index < 0)
        return false;
    return index < count;
}

//==============================================================================
// Copies between parameters and presets

void ParamManager::copyStateToPreset (Preset& preset) const
{
    for (int j = 0; j < std::min (count, preset.count); ++j)
    {
        const auto* p = ParamList::operator[] (j);
        if (p == nullptr)
            continue;
        const double v = p->getLogicalValue();
        // loadedValues is left alone, so edits stored here do not move the defaults that the
        // preset hands out. New string parameters do not raise modified.
        auto& slot = preset.logicalValues[static_cast<size_t> (j)];
        if (slot != v)
        {
            slot = v;
            preset.modified = true;
        }
        preset.present[static_cast<size_t> (j)] = true;
    }
    preset.stringParameters = getStringParameters();
}

void ParamManager::copyParamsFromPreset (const Preset& preset, bool respectKeepFlag, bool force)
{
    // A partial preset leaves absent parameters untouched only when respectKeepFlag is set;
    // without it every existing parameter is written, whatever its flags.
    const bool onlyPresent = respectKeepFlag && preset.partial;
    for (int j = 0; j < count; ++j)
    {
        auto* p = ParamList::operator[] (j);
        if (p == nullptr)
            continue;
        if (respectKeepFlag && (p->getFlags() & ParamFlag::KeepOnPresetChange) != 0)
            continue;
        if (onlyPresent && ! preset.isPresent (j))
            continue;
        p->setLogicalValue (preset.valueAt (j), force);
        // The default becomes the loaded value, not the working one: with a loaded value of 3 and
        // a working value of 5, the parameter is set to 5 and its default to 3.
        p->setDefaultValueLogical (preset.loadedValueAt (j));
    }

    if (onlyPresent)
        setStringParameters (preset.stringParameters);
    else
        overwriteStringParameters (preset.stringParameters);
}

// Differs from copyParamsFromPreset in that it ignores KeepOnPresetChange, skips the absent values
// of a partial preset in every case and leaves the defaults alone.
void ParamManager::setStateFromPreset (const Preset& preset)
{
    for (int j = 0; j < count; ++j)
    {
        auto* p = ParamList::operator[] (j);
        if (p == nullptr || (preset.partial && ! preset.isPresent (j)))
            continue;
        p->setLogicalValue (preset.valueAt (j), true);
    }

    if (preset.partial)
        setStringParameters (preset.stringParameters);
    else
        overwriteStringParameters (preset.stringParameters);
}

void ParamManager::storeLiveState (bool alsoFactory)
{
    // A current factory preset is passed over unless alsoFactory is set, so live edits made on top
    // of it do not reach its working data.
    if (isPresetIndexValid (currentPreset) && (currentPreset >= numFactoryPresets || alsoFactory))
        copyStateToPreset (presets[static_cast<size_t> (currentPreset)]);

    // While A and B are linked, both follow the live values; copyAB and copyBA end this.
    if (abLinked)
    {
        copyStateToPreset (stateA);
        copyStateToPreset (stateB);
    }
    else
    {
        copyStateToPreset (isB ? stateB : stateA);
    }
}

void ParamManager::syncPresetFromParameters (bool alsoFactory)
{
    storeLiveState (alsoFactory);
}

//==============================================================================
// Presets

void ParamManager::applyPreset (int index, bool respectKeepFlag)
{
    // Runs first because the copy below overwrites the live values, and edits to a user slot would
    // be lost. The index is not checked here, so callers must pass a valid one.
    storeLiveState (false);

    // Factory presets other than "Default" always come back pristine; preset 0
    // and user slots bring their working data.
    const bool pristine = index > 0 && index < numFactoryPresets;
    copyParamsFromPreset (pristine ? factoryPresets[static_cast<size_t> (index)] : presets[static_cast<size_t> (index)],
                          respectKeepFlag, true);

    if (index != currentPreset)
    {
        currentPreset = index;
        currentPresetChanged = true;
    }
    presetApplied = true;
}

void ParamManager::setCurrentPreset (int index, bool respectKeepFlag)
{
    if (! isPresetIndexValid (index))
        return;
    // Asking for the current preset does nothing once some preset has been applied; before that it
    // still has to be loaded.
    if (index == currentPreset && presetApplied)
        return;
    applyPreset (index, respectKeepFlag);
}

juce::String ParamManager::getPresetName (int index) const
{
    return isPresetIndexValid (index) ? presets[static_cast<size_t> (index)].name : juce::String();
}

bool ParamManager::setPresetName (int index, const juce::String& newName)
{
    if (! isPresetIndexValid (index))
        return false;
    if (index == 0 && ! presetApplied)
        return false;
    if (! presets[static_cast<size_t> (index)].setName (newName))
        return false;
    presetListChanged = true;
    return true;
}

bool ParamManager::isSelectable (int index) const
{
    if (! isPresetIndexValid (index))
        return false;
    return index < numFactoryPresets || presets[static_cast<size_t> (index)].stored;
}

int ParamManager::getNextPreset() const
{
    // The search does not wrap round: -1 means that nothing selectable follows. User slots whose
    // stored mark is unset are passed over.
    for (int i = currentPreset + 1; i < getNumPresets(); ++i)
        if (isSelectable (i))
            return i;
    return -1;
}

int ParamManager::getPrevPreset() const
{
    for (int i = std::min (currentPreset - 1, getNumPresets() - 1); i >= 0; --i)
        if (isSelectable (i))
            return i;
    return -1;
}

bool ParamManager::nextPreset()
{
    const int index = getNextPreset();
    if (index < 0)
        return false;
    applyPreset (index, true);
    return true;
}

bool ParamManager::prevPreset()
{
    const int index = getPrevPreset();
    if (index < 0)
        return false;
    applyPreset (index, true);
    return true;
}

bool ParamManager::isEmptyUserPreset (int index) const
{
    return index >= numFactoryPresets && isPresetIndexValid (index) && ! presets[static_cast<size_t> (index)].stored;
}

int ParamManager::presetIndexToAttribute (int index) const
{
    // Factory presets are numbered from 1 and user slots from 1000: with six factory presets,
    // index 5 is written as 6 and index 8 as 1002. The ranges stay apart only with fewer than 1000
    // factory presets.
    return index < numFactoryPresets ? index + 1 : 1000 + (index - numFactoryPresets);
}

int ParamManager::presetAttributeToIndex (int number) const
{
    // Numbers come from files: compute wide so that no number can overflow.
    const long long n = number;
    // The inverse: with six factory presets, 1002 gives 1002 - 1000 + 6 = 8. A number of 0 gives
    // -1, so results need a validity check before use.
    const long long index = n < 1000 ? n - 1 : n - 1000 + numFactoryPresets;
    return static_cast<int> (juce::jlimit<long long> (INT_MIN, INT_MAX, index));
}

bool ParamManager::isPresetListChanged (bool reset)
{
    const bool value = presetListChanged;
    if (reset)
        presetListChanged = false;
    return value;
}

bool ParamManager::isCurrentPresetChanged (bool reset)
{
    const bool value = currentPresetChanged;
    if (reset)
        currentPresetChanged = false;
    return value;
}

bool ParamManager::resetCurrentPreset()
{
    if (! isPresetIndexValid (currentPreset))
        return false;

    auto& preset = presets[static_cast<size_t> (currentPreset)];
    // The assignment below also replaces the name, so the old one is kept to tell whether the
    // preset list has changed.
    const auto oldName = preset.name;
    preset = factoryPresets[static_cast<size_t> (currentPreset)];
    const bool nameChanged = preset.name != oldName;
    if (nameChanged)
        presetListChanged = true;

    // respectKeepFlag is false here, so parameters marked KeepOnPresetChange are reset too, unlike
    // in nextPreset and prevPreset.
    copyParamsFromPreset (preset, false, true);

    if (currentPreset == 0 || currentPreset >= numFactoryPresets)
    {
        preset.modified = false;
        // With stored cleared, a user slot counts as empty again and is no longer selectable.
        preset.stored = false;
        return true;
    }
    return nameChanged;
}

void ParamManager::resetCurrentPresetPartially (int first, int last)
{
    if (last < first || ! isPresetIndexValid (currentPreset))
        return;

    auto& preset = presets[static_cast<size_t> (currentPreset)];
    const auto& factory = factoryPresets[static_cast<size_t> (currentPreset)];
    // Both ends of the range are included and cut to the existing slots. The preset takes the
    // factory value even for parameters marked KeepOnPresetChange; only their live values are
    // spared below.
    for (int j = std::max (first, 0); j <= last && j < preset.count; ++j)
    {
        const double v = factory.valueAt (j);
        if (preset.logicalValues[static_cast<size_t> (j)] != v)
        {
            preset.logicalValues[static_cast<size_t> (j)] = v;
            preset.modified = true;
        }
        preset.present[static_cast<size_t> (j)] = true;
    }

    for (int j = std::max (first, 0); j <= last && j < count; ++j)
    {
        auto* p = ParamList::operator[] (j);
        if (p != nullptr && (p->getFlags() & ParamFlag::KeepOnPresetChange) == 0)
            p->setLogicalValue (preset.valueAt (j), true);
    }
}

void ParamManager::resetToFactoryDefaults()
{
    presets = factoryPresets;
    isB = false;
    if (currentPreset != 0)
        currentPresetChanged = true;
    currentPreset = 0;
    if (presets.empty())
        return;
    copyParamsFromPreset (presets.front(), false, true);
    stateA = stateB = presets.front();
    abLinked = true;
}

bool ParamManager::equalsLiveState (const Preset& preset) const
{
    for (int j = 0; j < count; ++j)
    {
        const auto* p = ParamList::operator[] (j);
        if (p != nullptr && p->getLogicalValue() != preset.valueAt (j))
            return false;
    }
    return getStringParameters() == preset.stringParameters;
}

bool ParamManager::isChangedByUser() const
{
    if (! isPresetIndexValid (currentPreset))
        return false;
    const auto& current = presets[static_cast<size_t> (currentPreset)];
    const auto& factory = factoryPresets[static_cast<size_t> (currentPreset)];
    // Looks at the live values rather than at modified, so an edit turned back by hand counts as
    // unchanged. The comparison is exact, without tolerance.
    return current.name != factory.name || ! equalsLiveState (factory);
}

//==============================================================================
// A and B

void ParamManager::setAB (bool b)
{
    // The live values must be stored while isB still names the side being left; setting isB first
    // would write them into the other state. While linked, this store gives both sides the same
    // values.
    storeLiveState (false);
    copyParamsFromPreset (b ? stateB : stateA, false, false);
    isB = b;
}

void ParamManager::copyAB()
{
    storeLiveState (false);
    stateB = stateA;
    // With B active, the live parameters have to follow its new content. From here on the sides
    // may diverge: after a copy at 3, an edit to 5 is stored in the active side only.
    if (isB)
        copyParamsFromPreset (stateB, false, true);
    abLinked = false;
}

void ParamManager::copyBA()
{
    storeLiveState (false);
    stateA = stateB;
    if (! isB)
        copyParamsFromPreset (stateA, false, true);
    abLinked = false;
}

bool ParamManager::isABEqual() const
{
    // The active side's snapshot may lag behind the live values, so those are compared with the
    // other side.
    return equalsLiveState (isB ? stateA : stateB);
}

//==============================================================================
// Band helpers

void ParamManager::registerBandsParameterAndParameter (int member, Param* param,
                                                       const std::vector<juce::String>& internalNames,
                                                       const std::vector<juce::String>& displayNames)
{
    for (size_t i = 0; i < param->staticIndices.size(); ++i)
    {
        auto* copy = param->base->duplicate();
        const int k = static_cast<int> (i) + 1;
        // Without given names, the entry at i = 2 is numbered 3: BAND_PREFIX is followed by "3_"
        // and the internal name, or by " 3 " and the display name.
        const auto display = i < displayNames.size() && ! displayNames.empty()
                                 ? displayNames[i]
                                 : juce::String (BAND_PREFIX) + " " + juce::String (k) + " " + param->base->getName();
        const auto internal = i < internalNames.size() && ! internalNames.empty()
                                  ? internalNames[i]
                                  : juce::String (BAND_PREFIX) + juce::String (k) + "_" + param->base->getInternalName();
        copy->setNames (internal, display);
        const int index = param->staticIndices[i];
        if (paramIndexValid (index))
            addParameter (index, copy);
        else
            delete copy;
    }

    const auto indices = param->staticIndices;
    registerBandsParameter (member, param);
    // Lets decodeBandParameter and forceChangedBand get from a slot to its member and band.
    // emplace keeps the earlier entry if a slot is registered twice.
    for (size_t i = 0; i < indices.size(); ++i)
        bandMemberTable.emplace (indices[i], std::make_pair (member, static_cast<int> (i)));
}

bool ParamManager::decodeBandParameter (int index, int& band, int& member) const
{
    // Pure arithmetic: an address in the range is accepted even if no such band or member exists.
    // band and member are left as they were when false is returned.
    if (index >= firstBandAddress && index <= lastBandAddress)
    {
        band = (index - firstBandAddress) / 100;
        member = (index - firstBandAddress) % 100;
        return true;
    }
    if (auto it = bandMemberTable.find (index); it != bandMemberTable.end())
    {
        member = it->second.first;
        band = it->second.second;
        return true;
    }
    return false;
}

bool ParamManager::isChangedResetBand (int member, int& band, unsigned mask)
{
    for (int b = 0; b < getNumBands(); ++b)
    {
        // Stops at the first band with a change and leaves later ones for the next call: with
        // bands 1 and 4 changed, calls report 1, then 4, then false. Repeat until false to catch
        // them all.
        if ((*this)[firstBandAddress + 100 * b + member]->isChangedReset (mask))
        {
            band = b;
            return true;
        }
    }
    return false;
}

void ParamManager::forceChangedBand (int band, unsigned mask)
{
    for (auto& [index, memberAndBand] : bandMemberTable)
        if (memberAndBand.second == band)
            if (auto* p = ParamList::operator[] (index))
                p->forceChanged (mask);

    // Dynamic bands are counted after the static ones: with 8 static bands, band 10 is dynamic
    // entry 2. A static band gives a negative d, so only the table loop above acts on it.
    const int d = band - staticBandCount;
    for (auto& [member, param] : bandRegistry)
        if (d >= 0 && d < param->dynamicCount)
            param->dynamicParams[static_cast<size_t> (d)]->forceChanged (mask);
}

bool ParamManager::isGroupInOrder (const std::vector<int>& group) const
{
    // Equal neighbours count as in order, and so does a group with fewer than two members.
    for (size_t k = 1; k < group.size(); ++k)
        if ((*this)[group[k]]->getNormalizedValue() < (*this)[group[k - 1]]->getNormalizedValue())
            return false;
    return true;
}

std::vector<std::pair<int, float>> ParamManager::orderGroupHelper (const std::vector<int>& group, int first, int last) const
{
    // Pairs each value with its place in the group, so that its source is still known after
    // sorting. Equal values may come out in either order.
    std::vector<std::pair<float, size_t>> sorted;
    for (size_t k = 0; k < group.size(); ++k)
        sorted.emplace_back ((*this)[group[k]]->getNormalizedValue(), k);
    std::sort (sorted.begin(), sorted.end(), [] (auto& a, auto& b) { return a.first < b.first; });

    // No parameter is written here: the values are all read first and returned, because writing in
    // place would overwrite ones still to be read.
    std::vector<std::pair<int, float>> writes;
    // For slots 10, 20 and 30 at 0.6, 0.2 and 0.4, offset 0 gives slot 10 the 0.2 from 20, slot 20
    // the 0.4 from 30 and slot 30 the 0.6 from 10. The other offsets from first to last move along
    // in the same way.
    for (size_t k = 0; k < group.size(); ++k)
        for (int o = first; o <= last; ++o)
            writes.emplace_back (group[k] + o, (*this)[group[sorted[k].second] + o]->getNormalizedValue());
    return writes;
}
