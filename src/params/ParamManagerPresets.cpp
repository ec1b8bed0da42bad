/*
 * Turns presets into XML and back, and keeps the stored ones in a configuration file that also
 * holds plain section and key settings. Loading goes from the parsed file through its preset list
 * to single presets; finishPresetLoad then brings the live parameters, both comparison states and
 * the defaults into line. Saving runs the other way: values go into a freshly parsed tree and the
 * whole file is rewritten before the presets in memory follow. Deleting only marks a preset's
 * element in the file. The static helpers at the end use the same file and root tag but touch no
 * preset.
 */
#include "params/ParamManager.h"
#include "params/ParamText.h"

#include <cmath>

namespace
{
// As written here, the file nests the root tag, then presets, then one preset element per number,
// then logical. Display text sits in attributes of the preset element, exact numbers in attributes
// of logical.
constexpr const char* presetsTag = "presets";
constexpr const char* presetTag = "preset";
constexpr const char* logicalTag = "logical";

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file)
{
    return ParamText::parseXmlFile (file);
}

// The "presets" child of a readable configuration file with the right root.
juce::XmlElement* presetListOf (juce::XmlElement* root)
{
    if (root == nullptr || ! root->hasTagName (ParamManager::XML_ROOT_TAG))
        return nullptr;
    // The list belongs to root, so callers must keep the parsed tree alive while they use this
    // pointer.
    return root->getChildByName (presetsTag);
}

// Returns the first element carrying the number. Reading a preset passes true for skipDeleted so
// that a deleted one stays hidden; writing and deleting pass false, so a deleted element is found
// again instead of getting a twin with the same number.
juce::XmlElement* findPresetElement (juce::XmlElement& presetList, int number, bool skipDeleted)
{
    for (auto* child : presetList.getChildWithTagNameIterator (presetTag))
    {
        if (skipDeleted && child->getBoolAttribute (ParamManager::PRESET_DELETED_ATTRIBUTE))
            continue;
        if (child->getIntAttribute (ParamManager::PRESET_NUMBER_ATTRIBUTE) == number)
            return child;
    }
    return nullptr;
}
} // namespace

//==============================================================================
// One preset

void ParamManager::savePresetValuesToXml (const Preset& preset, juce::XmlElement& element, bool withLogical) const
{
    // Each attribute is named after the parameter's internal name and holds its display text. That
    // text can be rounded, so it alone may not bring back the exact value.
    for (int j = 0; j < count; ++j)
    {
        const auto* p = ParamList::operator[] (j);
        if (p != nullptr && (p->getFlags() & ParamFlag::NotSaved) == 0)
            element.setAttribute (p->getInternalName(), p->logicalToText (preset.valueAt (j)));
    }
    for (auto& [name, text] : preset.stringParameters)
        element.setAttribute (name, text);

    if (! withLogical)
        return;

    // An existing logical child is reused. With a second one beside it, the loader would still
    // find the first and read the old numbers.
    auto* logical = element.getChildByName (logicalTag);
    if (logical == nullptr)
        logical = element.createNewChildElement (logicalTag);
    for (int j = 0; j < count; ++j)
    {
        const auto* p = ParamList::operator[] (j);
        if (p != nullptr && (p->getFlags() & ParamFlag::NotSaved) == 0)
            ParamText::setDoubleAttribute (*logical, p->getInternalName(), preset.valueAt (j));
    }
}

void ParamManager::loadPresetValuesFromXml (Preset& preset, const juce::XmlElement& element) const
{
    // Read before anything else: the flag decides below which parameters count as present and
    // which strings the preset starts from.
    preset.partial = element.getBoolAttribute (PRESET_PARTIAL_ATTRIBUTE);
    const auto* logical = element.getChildByName (logicalTag);

    // Values from files may be damaged: only finite values are taken, clamped
    // into the parameter's range.
    auto exactValue = [&] (const Parameter& p, const juce::String& name, double& v) {
        if (logical == nullptr || ! logical->hasAttribute (name))
            return false;
        const double exact = logical->getDoubleAttribute (name);
        // Clamping alone would let a NaN through, because each comparison with it is false. On any
        // failure v keeps the value it came in with.
        if (! std::isfinite (exact))
            return false;
        v = juce::jlimit (p.getMinValue(), p.getMaxValue(), exact);
        return true;
    };
    auto textValue = [&] (const Parameter& p, const juce::String& name, double& t) {
        // Callers parse into t, not into the value being built, so that value changes only after a
        // successful parse and clamp.
        if (! element.hasAttribute (name) || ! p.textToLogical (element.getStringAttribute (name), t))
            return false;
        t = juce::jlimit (p.getMinValue(), p.getMaxValue(), t);
        return true;
    };

    // The smaller count keeps j inside both the parameter list and the preset's vectors.
    for (int j = 0; j < std::min (count, preset.count); ++j)
    {
        const auto* p = ParamList::operator[] (j);
        if (p == nullptr)
            continue;

        // Starts from what the preset already holds, so a parameter the file does not mention
        // keeps its value. What was in the preset before loading therefore matters.
        double v = preset.valueAt (j);
        bool provided = false;
        const auto name = p->getInternalName();
        const bool fromLogical = exactValue (*p, name, v);

        double t = 0.0;
        if (textValue (*p, name, t))
        {
            // The exact value wins when the text is merely its rounded form,
            // or the very text written for it (a frequency above 2500 Hz is
            // written to 100 Hz, coarser than its rounding).
            double written = 0.0;
            // Formats the exact value and parses it back, to see whether the file's text is just
            // that result. If 3140 is written as 3100, a text of 3100 keeps 3140; a text edited by
            // hand to 3200 matches neither form and replaces it.
            const bool isWrittenForm = fromLogical && p->textToLogical (p->logicalToText (v), written)
                                       && t == juce::jlimit (p->getMinValue(), p->getMaxValue(), written);
            if (t != p->roundToPrecision (v) && ! isWrittenForm)
                v = t;
            provided = true;
        }
        else if (fromLogical)
        {
            provided = true;
        }
        else if (p->hasLegacyInternalName())
        {
            // The older name is tried only when the current name gave no usable text or number.
            // Here the text wins outright over the exact number, without the rounding comparison
            // above.
            const auto legacy = p->getLegacyInternalName();
            if (textValue (*p, legacy, t))
            {
                v = t;
                provided = true;
            }
            else if (exactValue (*p, legacy, v))
            {
                provided = true;
            }
        }

        auto& slot = preset.logicalValues[static_cast<size_t> (j)];
        if (slot != v)
        {
            // The flag is only ever raised here, and only by a real difference. Callers that treat
            // the file's content as the unmodified state clear it afterwards.
            slot = v;
            preset.modified = true;
        }
        // In a full preset every parameter counts as present, even one missing from the file; in a
        // partial preset only those the file provided do.
        preset.present[static_cast<size_t> (j)] = provided || ! preset.partial;
    }

    // A full preset falls back to the default string for each one the file lacks, while a partial
    // preset holds only the strings it names. The old strings are replaced as a whole, unlike the
    // numeric values.
    StringParamMap strings = preset.partial ? StringParamMap() : getFactoryDefaultsStringParameters();
    // The band count stored in the element decides which registered names are looked up, so
    // strings under other names are ignored.
    const int bandCount = element.getIntAttribute (getBandsAttributeName());
    for (auto& name : getRegisteredStringParameters (bandCount))
        if (element.hasAttribute (name))
            strings[name] = element.getStringAttribute (name);
    preset.stringParameters = std::move (strings);
    preset.stored = true;
}

//==============================================================================
// Preset lists

std::vector<int> ParamManager::loadPresetsFromXml (const juce::XmlElement& presetList, bool skipActive)
{
    const int activeIndex = presetAttributeToIndex (presetList.getIntAttribute ("active", 1));
    int running = 1;
    std::vector<int> listed;

    for (auto* child : presetList.getChildWithTagNameIterator (presetTag))
    {
        if (child->getBoolAttribute (PRESET_DELETED_ATTRIBUTE))
            continue;
        // An element without a number takes the running one: three such elements in a row, all
        // loaded, count as 1, 2 and 3. A number that maps outside the preset array is skipped.
        const int index = presetAttributeToIndex (child->getIntAttribute (PRESET_NUMBER_ATTRIBUTE, running));
        if (! isPresetIndexValid (index))
            continue;

        auto& preset = presets[static_cast<size_t> (index)];
        // Listed before the skipActive test, so the active preset is reported and renamed even
        // when its values are left alone. An index appears twice if the file repeats its number,
        // and the later values win.
        listed.push_back (index);
        if (preset.setName (child->getStringAttribute (PRESET_NAME_ATTRIBUTE)))
            presetListChanged = true;

        if (skipActive && index == activeIndex)
            continue;

        // Values may sit in a nested element with the root tag or directly on the preset element;
        // both layouts are accepted.
        const auto* values = child->getChildByName (XML_ROOT_TAG);
        loadPresetValuesFromXml (preset, values != nullptr ? *values : *child);
        ++running;
    }
    return listed;
}

void ParamManager::finishPresetLoad()
{
    for (auto& preset : presets)
    {
        // The values just read become the reference state. This must come before the defaults are
        // set below, as those are taken from the loaded values.
        preset.modified = false;
        preset.loadedValues = preset.logicalValues;
    }
    // Without a valid current preset the live parameters, A, B and the defaults all stay as they
    // were. Past this check presets cannot be empty, so front() below is valid.
    if (! isPresetIndexValid (currentPreset))
        return;

    const auto& current = presets[static_cast<size_t> (currentPreset)];
    // Forced and without regard to keep flags, so the live parameters take over the whole preset.
    copyParamsFromPreset (current, false, true);
    stateA = stateB = current;
    for (int j = 0; j < count; ++j)
        if (auto* p = ParamList::operator[] (j))
            p->setDefaultValueLogical (presets.front().loadedValueAt (j));
}

void ParamManager::setFactoryDefaults (const juce::XmlElement& presetList)
{
    loadPresetsFromXml (presetList, false);
    finishPresetLoad();
    // Copied only after finishPresetLoad, so the pristine set carries the loaded values and
    // cleared modified flags.
    factoryPresets = presets;
}

void ParamManager::loadGlobalPresets (const juce::String& configName)
{
    const auto root = parseFile (juce::File (getConfigFileFullPath (configName)));
    if (const auto* presetList = presetListOf (root.get()))
    {
        // The file is laid over the presets already in memory: slots it does not list keep their
        // values. With no usable list nothing is changed, not even the live parameters.
        loadPresetsFromXml (*presetList, false);
        finishPresetLoad();
    }
}

bool ParamManager::hasGlobalPresets (const juce::String& configName) const
{
    const auto root = parseFile (juce::File (getConfigFileFullPath (configName)));
    // An empty list also counts; only a missing list, an unreadable file or a foreign root gives
    // false.
    return presetListOf (root.get()) != nullptr;
}

//==============================================================================
// Writing user presets

namespace
{
// The configuration file as a tree to add presets to: parsed, or a fresh root
// when there is no file yet. A file we cannot read is left alone (false):
// writing a fresh one would lose the user's other presets and settings. So is
// one with another root: presets written into it would never be read back.
bool openForPresetWrite (const juce::String& configName, juce::File& file, std::unique_ptr<juce::XmlElement>& root,
                         juce::String& problem)
{
    const juce::File folder (ParamList::getConfigFileFullPath ({}));
    if (! folder.isDirectory())
        folder.createDirectory();
    // Checks for the folder itself rather than the result of creating it, so a folder that another
    // process made in the meantime is accepted.
    if (! folder.isDirectory())
    {
        problem = "the folder " + folder.getFullPathName() + " could not be created";
        return false;
    }

    file = juce::File (ParamList::getConfigFileFullPath (configName));
    if (file.exists())
    {
        root = parseFile (file);
        if (root != nullptr && root->hasTagName (ParamManager::XML_ROOT_TAG))
            return true;
        problem = "the configuration file " + file.getFullPathName() + " could not be read";
        return false;
    }
    // The new root exists only in memory; no file appears until the caller writes the tree.
    root = std::make_unique<juce::XmlElement> (ParamManager::XML_ROOT_TAG);
    return true;
}

juce::String notWritten (const juce::File& file)
{
    return "the configuration file " + file.getFullPathName() + " could not be written";
}
} // namespace

void ParamManager::writePresetElement (juce::XmlElement& root, int index) const
{
    writePresetElement (root, index, presets[static_cast<size_t> (index)]);
}

// Changes the tree only; the caller writes it to disk. Other presets and sections in root stay
// untouched, as do attributes of this preset that are not written again.
void ParamManager::writePresetElement (juce::XmlElement& root, int index, const Preset& preset) const
{
    auto* presetList = root.getChildByName (presetsTag);
    if (presetList == nullptr)
        presetList = root.createNewChildElement (presetsTag);

    const int number = presetIndexToAttribute (index);
    auto* element = findPresetElement (*presetList, number, false);
    if (element != nullptr)
    {
        // Saving a deleted slot again revives its element.
        if (element->getBoolAttribute (PRESET_DELETED_ATTRIBUTE))
            element->setAttribute (PRESET_DELETED_ATTRIBUTE, "0");
        element->setAttribute (PRESET_NAME_ATTRIBUTE, preset.name);
    }
    else
    {
        element = presetList->createNewChildElement (presetTag);
        element->setAttribute (PRESET_NUMBER_ATTRIBUTE, number);
        element->setAttribute (PRESET_NAME_ATTRIBUTE, preset.name);
    }
    // Always with exact numbers, so a later load is not limited to the rounded text.
    savePresetValuesToXml (preset, *element, true);
}

bool ParamManager::writePresetToFile (const juce::String& configName, int index, const Preset& preset)
{
    presetFileProblem = {};
    juce::File file;
    std::unique_ptr<juce::XmlElement> root;
    if (! openForPresetWrite (configName, file, root, presetFileProblem))
        return false;
    // The tree was parsed just before, so whatever else the file holds is carried over into the
    // rewritten one.
    writePresetElement (*root, index, preset);
    if (writeXmlFile (*root, file))
        return true;
    presetFileProblem = notWritten (file);
    return false;
}

ParamManager::Preset ParamManager::withLiveState (int index) const
{
    // The copy keeps the slot's name and flags and takes on the live state. The index is not
    // checked here, so callers must pass a valid one.
    Preset copy (presets[static_cast<size_t> (index)]);
    copyStateToPreset (copy);
    return copy;
}

void ParamManager::markStored (int index)
{
    auto& preset = presets[static_cast<size_t> (index)];
    // The list is reported as changed only when a slot becomes stored for the first time; saving
    // it again raises nothing.
    if (! preset.stored)
    {
        preset.stored = true;
        presetListChanged = true;
    }
}

// Each writer below builds what it saves in a copy and writes it first: memory
// changes only once the file holds the change, so a refused write leaves every
// preset, name and the current preset as they were.

bool ParamManager::saveCurrentPreset (const juce::String& configName)
{
    if (! isPresetIndexValid (currentPreset))
        return false;
    return saveCurrentPreset (configName, presets[static_cast<size_t> (currentPreset)].name);
}

bool ParamManager::saveCurrentPreset (const juce::String& configName, const juce::String& nameInFile)
{
    presetFileProblem = {};
    if (! isPresetIndexValid (currentPreset))
        return false;

    // A user preset is saved with the live values; any other keeps its own.
    Preset copy (presets[static_cast<size_t> (currentPreset)]);
    if (currentPreset >= numFactoryPresets)
        copyStateToPreset (copy);
    // Only the copy is renamed. The preset in memory keeps its name, even after a successful
    // write.
    copy.name = nameInFile;
    if (! writePresetToFile (configName, currentPreset, copy))
        return false;

    storeLiveState (false);
    markStored (currentPreset);
    return true;
}

bool ParamManager::saveCurrentPresetAs (const juce::String& configName, int userSlot, const juce::String& name)
{
    presetFileProblem = {};
    // Factory indices are refused: with 10 factory presets, index 9 fails and 10 is the first slot
    // accepted.
    if (! isPresetIndexValid (userSlot) || userSlot < numFactoryPresets)
        return false;

    auto copy = withLiveState (userSlot);
    copy.setName (name);
    if (! writePresetToFile (configName, userSlot, copy))
        return false;

    auto& slot = presets[static_cast<size_t> (userSlot)];
    // The live values must reach the slot before the reset or reload below, because that replaces
    // them.
    copyStateToPreset (slot);
    slot.setName (name);

    // The preset that was current loses its unsaved edits: they now live in the slot.
    if (currentPreset < numFactoryPresets)
        resetCurrentPreset();
    else
        loadCurrentPreset (configName);

    // Makes the slot current and brings its values back to the parameters, after which
    // storeLiveState carries them on to the comparison states.
    setCurrentPreset (userSlot, false);
    storeLiveState (false);
    slot.stored = true;
    presetListChanged = true;
    return true;
}

bool ParamManager::saveCurrentPresetAsDefault (const juce::String& configName)
{
    presetFileProblem = {};
    if (presets.empty())
        return false;
    if (! writePresetToFile (configName, 0, withLiveState (0)))
        return false;

    // Preset 0 takes the live values before it is applied. In the other order, applying it would
    // overwrite the edits that are being saved.
    copyStateToPreset (presets.front());
    if (currentPreset != 0 || ! presetApplied)
        applyPreset (0, false);
    storeLiveState (false);
    markStored (0);
    return true;
}

bool ParamManager::revertDefaultPresetFromUI (const juce::String& configName)
{
    if (presets.empty())
        return false;
    // The stored default goes from the file first: one that stays there would
    // come back with the next session.
    if (! deleteUserPreset (configName, 0))
        return false;
    // Preset 0 has to be the current one here, since resetCurrentPreset works on whichever preset
    // is current.
    if (currentPreset != 0 || ! presetApplied)
        applyPreset (0, false);
    resetCurrentPreset();
    return true;
}

void ParamManager::loadCurrentPreset (const juce::String& configName)
{
    // Resetting first matters because loading keeps the value of any parameter the file lacks;
    // those then come from the reset preset and not from unsaved edits.
    resetCurrentPreset();
    if (! isPresetIndexValid (currentPreset))
        return;

    auto& preset = presets[static_cast<size_t> (currentPreset)];
    const auto root = parseFile (juce::File (getConfigFileFullPath (configName)));
    if (auto* presetList = presetListOf (root.get()))
    {
        if (auto* element = findPresetElement (*presetList, presetIndexToAttribute (currentPreset), true))
        {
            if (preset.setName (element->getStringAttribute (PRESET_NAME_ATTRIBUTE)))
                presetListChanged = true;
            loadPresetValuesFromXml (preset, *element);
            // Loading raises the flag wherever the file differs from the reset values, but a
            // preset that matches its file has no unsaved changes.
            preset.modified = false;
        }
    }
    // Runs even when the file has no such preset, so the parameters then show the reset one.
    copyParamsFromPreset (preset, false, true);
}

bool ParamManager::deleteUserPreset (const juce::String& configName, int index)
{
    presetFileProblem = {};
    // Nothing to mark in a missing file; an unreadable one, or one of another
    // program, is a failure.
    const juce::File file (getConfigFileFullPath (configName));
    if (! file.exists())
        return true;
    auto root = parseFile (file);
    if (root == nullptr || ! root->hasTagName (XML_ROOT_TAG))
    {
        presetFileProblem = "the configuration file " + file.getFullPathName() + " could not be read";
        return false;
    }
    auto* presetList = root->getChildByName (presetsTag);
    if (presetList == nullptr)
        return true;

    // Marks the element and leaves its values in place; loading skips it, and saving the slot
    // again revives it. The preset in memory is not touched, so putting that right is up to the
    // caller.
    if (auto* element = findPresetElement (*presetList, presetIndexToAttribute (index), false))
        element->setAttribute (PRESET_DELETED_ATTRIBUTE, "1");
    if (writeXmlFile (*root, file))
        return true;
    presetFileProblem = notWritten (file);
    return false;
}

int ParamManager::getFreeUserPreset (const juce::String& configName) const
{
    const auto root = parseFile (juce::File (getConfigFileFullPath (configName)));
    const auto* presetList = root != nullptr ? root->getChildByName (presetsTag) : nullptr;
    if (presetList == nullptr)
        return numFactoryPresets;

    // Only the file decides what is taken; the stored flags in memory are not consulted. Deleted
    // elements do not count, so their slots are free again.
    std::vector<bool> used (presets.size(), false);
    for (auto* child : presetList->getChildWithTagNameIterator (presetTag))
    {
        if (child->getBoolAttribute (PRESET_DELETED_ATTRIBUTE))
            continue;
        const int index = presetAttributeToIndex (child->getIntAttribute (PRESET_NUMBER_ATTRIBUTE));
        if (isPresetIndexValid (index))
            used[static_cast<size_t> (index)] = true;
    }
    // Finds the lowest free slot. With 2 factory presets and 3 user slots, a file using indices 2
    // and 4 gives 3; if 3 is used too, the result is -1.
    for (int i = numFactoryPresets; i < getNumPresets(); ++i)
        if (! used[static_cast<size_t> (i)])
            return i;
    return -1;
}

bool ParamManager::saveGlobalPresets (const juce::String& configName)
{
    // Every stored user slot with its own values (not the live ones), in one
    // read and one write of the file.
    presetFileProblem = {};
    juce::File file;
    std::unique_ptr<juce::XmlElement> root;
    if (! openForPresetWrite (configName, file, root, presetFileProblem))
        return false;
    // Slots that were never stored are passed over, and any elements the file has for them stay as
    // they are.
    for (int i = numFactoryPresets; i < getNumPresets(); ++i)
        if (presets[static_cast<size_t> (i)].stored)
            writePresetElement (*root, i);
    if (writeXmlFile (*root, file))
        return true;
    presetFileProblem = notWritten (file);
    return false;
}

//==============================================================================
// Configuration file helpers

bool ParamManager::openConfig (const juce::String& fileName, juce::File& file, std::unique_ptr<juce::XmlElement>& root, bool create)
{
    // With create set, a missing folder is made and a missing file yields a fresh root in memory.
    // Without it, a missing file is a failure and the disk is left alone.
    if (create)
    {
        const juce::File folder (getConfigFileFullPath ({}));
        if (! folder.isDirectory())
            folder.createDirectory();
        if (! folder.isDirectory())
            return false;
    }

    file = juce::File (getConfigFileFullPath (fileName));
    if (file.existsAsFile())
    {
        root = ParamText::parseXmlFile (file);
        // With a foreign root this answers false although root is filled, so callers must go by
        // the result and not by the pointer.
        return root != nullptr && root->hasTagName (XML_ROOT_TAG);
    }
    if (! create)
        return false;
    root = std::make_unique<juce::XmlElement> (XML_ROOT_TAG);
    return true;
}

bool ParamManager::saveConfig (juce::File& file, juce::XmlElement* root)
{
    return root != nullptr && writeXmlFile (*root, file);
}

void ParamManager::setConfigValue_xml (juce::XmlElement* root, const juce::String& section, const juce::String& key, const juce::String& value)
{
    if (root == nullptr)
        return;
    // Sections are direct children of the root, made on first use. An attribute that already
    // exists is overwritten.
    auto* element = root->getChildByName (section);
    if (element == nullptr)
        element = root->createNewChildElement (section);
    element->setAttribute (key, value);
}

bool ParamManager::getConfigValue_xml (juce::XmlElement* root, const juce::String& section, const juce::String& key,
                                       const juce::String& fallbackKey, juce::String& value)
{
    if (root == nullptr)
        return false;
    const auto* element = root->getChildByName (section);
    if (element == nullptr)
        return false;
    // Presence decides, not content: a key with an empty value counts as found, and the fallback
    // is not tried. When nothing is found value is left alone, so callers can put a default in it
    // beforehand.
    if (element->hasAttribute (key))
    {
        value = element->getStringAttribute (key);
        return true;
    }
    if (fallbackKey.isNotEmpty() && element->hasAttribute (fallbackKey))
    {
        value = element->getStringAttribute (fallbackKey);
        return true;
    }
    return false;
}

bool ParamManager::getConfigValue_xml (juce::XmlElement* root, const juce::String& section, const juce::String& key, juce::String& value)
{
    return getConfigValue_xml (root, section, key, {}, value);
}

bool ParamManager::setConfigValue_slow (const juce::String& fileName, const juce::String& section, const juce::String& key, const juce::String& value)
{
    juce::File file;
    std::unique_ptr<juce::XmlElement> root;
    // An unreadable file or one of another product is not ours to replace.
    if (! openConfig (fileName, file, root, true))
        return false;
    // Each call parses and rewrites the whole file. To set several values, open once with
    // openConfig, call setConfigValue_xml for each and finish with saveConfig.
    setConfigValue_xml (root.get(), section, key, value);
    return writeXmlFile (*root, file);
}

bool ParamManager::getConfigValue_slow (const juce::String& fileName, const juce::String& section, const juce::String& key,
                                        const juce::String& fallbackKey, juce::String& value)
{
    juce::File file;
    std::unique_ptr<juce::XmlElement> root;
    // Opened without create, so a mere query never makes a folder or a file.
    if (! openConfig (fileName, file, root, false))
        return false;
    return getConfigValue_xml (root.get(), section, key, fallbackKey, value);
}

bool ParamManager::getConfigValue_slow (const juce::String& fileName, const juce::String& section, const juce::String& key, juce::String& value)
{
    return getConfigValue_slow (fileName, section, key, {}, value);
}

bool ParamManager::getConfigValueByHash_xml (juce::XmlElement* root, int sectionHash, int keyHash, juce::String& value)
{
    if (root == nullptr)
        return false;
    // Section and key are known only by the hashCode of their names, so the names have to be
    // walked and hashed one by one.
    for (auto* section : root->getChildIterator())
    {
        if (section->getTagName().hashCode() != sectionHash)
            continue;
        for (int i = 0; i < section->getNumAttributes(); ++i)
        {
            if (section->getAttributeName (i).hashCode() == keyHash)
            {
                value = section->getAttributeValue (i);
                return true;
            }
        }
        // The first section with a matching hash settles the search; later ones are not tried,
        // just as the lookup by name uses only the first child of that name.
        return false;
    }
    return false;
}

bool ParamManager::getConfigValueByHash_slow (const juce::String& fileName, int sectionHash, int keyHash, juce::String& value)
{
    juce::File file;
    std::unique_ptr<juce::XmlElement> root;
    if (! openConfig (fileName, file, root, false))
        return false;
    return getConfigValueByHash_xml (root.get(), sectionHash, keyHash, value);
}
