/*
 * Writes the parameter set to XML and reads it back: the live values, the modified presets and the
 * A and B sides. Saving puts the live values on the root, and the current preset and the active
 * side leave out their own because they equal the root's. Loading therefore reads the root first,
 * then the preset list, then the sides, and at the end stores the live state again to fill in what
 * was left out.
 */
#include "params/ParamManager.h"

#include <algorithm>
#include <optional>

namespace
{
constexpr const char* presetsTag = "presets";
constexpr const char* presetTag = "preset";
} // namespace

void ParamManager::saveActiveValues (juce::XmlElement& element, bool withLogical) const
{
    Preset live (count);
    copyStateToPreset (live);
    savePresetValuesToXml (live, element, withLogical);
}

void ParamManager::saveState (juce::XmlElement& root)
{
    storeLiveState (false);
    saveActiveValues (root, true);

    auto* presetList = root.createNewChildElement (presetsTag);
    presetList->setAttribute ("active", presetIndexToAttribute (currentPreset));
    for (int k = 0; k < getNumPresets(); ++k)
    {
        const auto& preset = presets[static_cast<size_t> (k)];
        // Unmodified presets are skipped, so being listed is itself the record that a preset was
        // modified; loadState relies on that.
        if (! preset.modified)
            continue;
        auto* element = presetList->createNewChildElement (presetTag);
        element->setAttribute (PRESET_NUMBER_ATTRIBUTE, presetIndexToAttribute (k));
        element->setAttribute (PRESET_NAME_ATTRIBUTE, preset.name);
        // The current preset's values are the root's.
        if (k != currentPreset)
            savePresetValuesToXml (preset, *element, true);
    }

    auto writeSide = [&] (const char* tag, bool active, const Preset& side) {
        auto* element = root.createNewChildElement (tag);
        element->setAttribute (AB_ACTIVE_ATTRIBUTE, active ? 1 : 0);
        // The active side carries only its mark, since its values are the root's. The linked flag
        // thus sits on the inactive side, the one place where readSide looks for it.
        if (active)
            return;
        if (abLinked)
            element->setAttribute (AB_LINKED_ATTRIBUTE, 1);
        else
            savePresetValuesToXml (side, *element, true);
    };
    writeSide ("A", ! isB, stateA);
    writeSide ("B", isB, stateB);
}

void ParamManager::loadActiveValues (const juce::XmlElement& element, bool fromSavedState)
{
    Preset incoming (count);
    // Has to be read before the loop, which uses it to choose the fallback values.
    incoming.partial = element.getBoolAttribute (PRESET_PARTIAL_ATTRIBUTE);

    for (int j = 0; j < count; ++j)
    {
        const auto* p = ParamList::operator[] (j);
        if (p == nullptr)
            continue;
        const bool keepCurrent = ! fromSavedState || (p->getFlags() & ParamFlag::NotSaved) != 0 || incoming.partial;
        // This is the value a parameter keeps when the XML has none for it. A full saved state
        // sends it back to its original default; a partial state, a NotSaved parameter or a load
        // that is not from a saved state keeps the live value.
        incoming.logicalValues[static_cast<size_t> (j)] = keepCurrent ? p->getLogicalValue() : p->getOriginalDefault();
        incoming.present[static_cast<size_t> (j)] = true;
    }

    loadPresetValuesFromXml (incoming, element);
    setStateFromPreset (incoming);
}

void ParamManager::loadState (const juce::XmlElement& root)
{
    loadActiveValues (root, true);

    // Whether the state saved the current preset as modified (listed it).
    std::optional<bool> currentListed;
    if (const auto* presetList = root.getChildByName (presetsTag))
    {
        const auto listed = loadPresetsFromXml (*presetList, true);
        // With no presets the upper limit would be -1, so max holds it at 0 and the validity test
        // below rejects the index.
        const int active = juce::jlimit (0, std::max (0, getNumPresets() - 1),
                                         presetAttributeToIndex (presetList->getIntAttribute ("active", 1)));
        if (active != currentPreset && isPresetIndexValid (active))
        {
            currentPreset = active;
            currentPresetChanged = true;
            const auto& preset = presets[static_cast<size_t> (active)];
            for (int j = 0; j < count; ++j)
                if (auto* p = ParamList::operator[] (j))
                    p->setDefaultValueLogical (preset.loadedValueAt (j));
        }
        currentListed = std::find (listed.begin(), listed.end(), currentPreset) != listed.end();
    }

    auto readSide = [&] (const char* tag, Preset& side) {
        const auto* element = root.getChildByName (tag);
        if (element == nullptr)
            return;
        const bool active = element->getBoolAttribute (AB_ACTIVE_ATTRIBUTE);
        if (! active)
        {
            abLinked = element->getBoolAttribute (AB_LINKED_ATTRIBUTE);
            if (! abLinked)
                loadPresetValuesFromXml (side, *element);
        }
        // An active A makes isB false and an inactive A makes it true; B works the other way
        // round. If both elements exist, B is read last and decides.
        isB = std::string_view (tag) == "B" ? active : ! active;
    };
    readSide ("A", stateA);
    readSide ("B", stateB);

    // The live values go into the current preset (a factory one too) and the
    // A/B side(s), as any store of the live state does.
    storeLiveState (true);
    presetApplied = true;
    // A factory preset takes the live values only here, not when the state
    // is saved: its mark stays what the state saved, so that a state loaded
    // and saved again is the same, however often.
    if (currentListed.has_value() && isPresetIndexValid (currentPreset) && currentPreset < numFactoryPresets)
        presets[static_cast<size_t> (currentPreset)].modified = *currentListed;
}
