#pragma once

#include "params/BandsStringParamList.h"
#include "params/ParamList.h"

#include <map>
#include <utility>
#include <vector>

// The product's parameter set: every parameter, the string and band lists, the
// working list of presets (factory presets first, then user slots), a pristine
// copy of it, the current preset and the comparison states A and B. Takes no
// lock: the front end serialises every call.
class ParamManager : public ParamList, public BandsStringParamList
{
public:
    static constexpr const char* XML_ROOT_TAG = "Quendal";
    static constexpr const char* DEFAULT_DIRECTORY = "Quendal";
    static constexpr const char* PRESET_NUMBER_ATTRIBUTE = "_No_";
    static constexpr const char* PRESET_NAME_ATTRIBUTE = "_Name_";
    static constexpr const char* PRESET_DELETED_ATTRIBUTE = "_Deleted_";
    static constexpr const char* PRESET_PARTIAL_ATTRIBUTE = "_Partial_";
    static constexpr const char* AB_ACTIVE_ATTRIBUTE = "_Active_";
    static constexpr const char* AB_LINKED_ATTRIBUTE = "_Linked_";
    static constexpr int firstBandAddress = 10000;
    static constexpr int lastBandAddress = 19999;

    struct Preset
    {
        explicit Preset (int count);
        Preset (const Preset&) = default;
        // Copies everything but count and partial: all presets of a set share the count.
        Preset& operator= (const Preset& other);

        void setLogicalValue (int index, double value, bool isPresent);
        bool setName (const juce::String& newName);
        // The value at index, 0.0 beyond count.
        double valueAt (int index) const noexcept;
        double loadedValueAt (int index) const noexcept;
        bool isPresent (int index) const noexcept;

        StringParamMap stringParameters;
        juce::String name;
        std::vector<double> logicalValues;
        std::vector<bool> present;
        std::vector<double> loadedValues;
        int count = 0;
        bool modified = false;
        bool stored = false;
        bool partial = false;
    };

    ParamManager (int numParameters, int numPresets, int numUserPresets);

    void commit();

    // Band addresses (10000 + 100 × band + member) resolve through the band
    // registry; everything else goes to the list.
    Parameter* operator[] (int index);
    const Parameter* operator[] (int index) const;

    void setSampleRate (double rate);
    void forceChanged (unsigned mask);
    bool isParamVisibleToHost (int index, int& resolved) const;

    void copyStateToPreset (Preset& preset) const;
    void copyParamsToPreset (Preset& preset) const { copyStateToPreset (preset); }
    void copyParamsFromPreset (const Preset& preset, bool respectKeepFlag, bool force);
    void setStateFromPreset (const Preset& preset);
    void syncPresetFromParameters (bool alsoFactory);

    void setCurrentPreset (int index, bool respectKeepFlag);
    juce::String getPresetName (int index) const;
    bool setPresetName (int index, const juce::String& name);
    bool nextPreset();
    bool prevPreset();
    int getNextPreset() const;
    int getPrevPreset() const;
    bool canNextPreset() const { return getNextPreset() >= 0; }
    bool canPrevPreset() const { return getPrevPreset() >= 0; }
    bool isEmptyUserPreset (int index) const;
    int presetIndexToAttribute (int index) const;
    int presetAttributeToIndex (int number) const;
    bool isPresetListChanged (bool reset);
    bool isCurrentPresetChanged (bool reset);
    bool resetCurrentPreset();
    void resetCurrentPresetPartially (int first, int last);
    void resetToFactoryDefaults();
    bool isChangedByUser() const;

    void setAB (bool b);
    void copyAB();
    void copyBA();
    bool isABEqual() const;

    // Preset XML and the user presets in the configuration file.
    void savePresetValuesToXml (const Preset& preset, juce::XmlElement& element, bool withLogical) const;
    void loadPresetValuesFromXml (Preset& preset, const juce::XmlElement& element) const;
    // The indices of the presets the list holds, in its order.
    std::vector<int> loadPresetsFromXml (const juce::XmlElement& presetList, bool skipActive);
    void setFactoryDefaults (const juce::XmlElement& presetList);
    void loadGlobalPresets (const juce::String& configName);
    // Writers answer whether the file was written; a configuration file that
    // exists but cannot be read is never overwritten. Memory changes only
    // after the file was written: a refused write changes nothing, and
    // getPresetFileProblem says why it was refused.
    bool saveCurrentPreset (const juce::String& configName);
    // The same, with the preset under another name in the file; the name in
    // memory is the caller's to change once this succeeded.
    bool saveCurrentPreset (const juce::String& configName, const juce::String& nameInFile);
    bool saveCurrentPresetAs (const juce::String& configName, int userSlot, const juce::String& name);
    bool saveCurrentPresetAsDefault (const juce::String& configName);
    bool revertDefaultPresetFromUI (const juce::String& configName);
    void loadCurrentPreset (const juce::String& configName);
    bool deleteUserPreset (const juce::String& configName, int index);
    int getFreeUserPreset (const juce::String& configName) const;
    bool hasGlobalPresets (const juce::String& configName) const;
    bool saveGlobalPresets (const juce::String& configName);
    // Why the last preset write refused, as words for the user ("the
    // configuration file … could not be written"); empty after a success.
    const juce::String& getPresetFileProblem() const noexcept { return presetFileProblem; }

    // Saved state.
    void saveState (juce::XmlElement& root);
    void loadState (const juce::XmlElement& root);
    void loadActiveValues (const juce::XmlElement& element, bool fromSavedState);
    void saveActiveValues (juce::XmlElement& element, bool withLogical) const;

    // Configuration file helpers (no lock).
    static bool openConfig (const juce::String& fileName, juce::File& file, std::unique_ptr<juce::XmlElement>& root, bool create);
    static bool saveConfig (juce::File& file, juce::XmlElement* root);
    static void setConfigValue_xml (juce::XmlElement* root, const juce::String& section, const juce::String& key, const juce::String& value);
    static bool getConfigValue_xml (juce::XmlElement* root, const juce::String& section, const juce::String& key,
                                    const juce::String& fallbackKey, juce::String& value);
    static bool getConfigValue_xml (juce::XmlElement* root, const juce::String& section, const juce::String& key, juce::String& value);
    static bool setConfigValue_slow (const juce::String& fileName, const juce::String& section, const juce::String& key, const juce::String& value);
    static bool getConfigValue_slow (const juce::String& fileName, const juce::String& section, const juce::String& key,
                                     const juce::String& fallbackKey, juce::String& value);
    static bool getConfigValue_slow (const juce::String& fileName, const juce::String& section, const juce::String& key, juce::String& value);
    static bool getConfigValueByHash_xml (juce::XmlElement* root, int sectionHash, int keyHash, juce::String& value);
    static bool getConfigValueByHash_slow (const juce::String& fileName, int sectionHash, int keyHash, juce::String& value);

    // Band helpers.
    void registerBandsParameterAndParameter (int member, Param* param, const std::vector<juce::String>& internalNames,
                                             const std::vector<juce::String>& displayNames);
    bool decodeBandParameter (int index, int& band, int& member) const;
    bool isChangedResetBand (int member, int& band, unsigned mask);
    void forceChangedBand (int band, unsigned mask);
    bool isGroupInOrder (const std::vector<int>& group) const;
    std::vector<std::pair<int, float>> orderGroupHelper (const std::vector<int>& group, int first, int last) const;
    const std::map<int, std::pair<int, int>>& getBandMemberTable() const noexcept { return bandMemberTable; }

    int getCurrentPreset() const noexcept { return currentPreset; }
    int getNumPresets() const noexcept { return static_cast<int> (presets.size()); }
    int getNumFactoryPresets() const noexcept { return numFactoryPresets; }
    int getNumUserPresets() const noexcept { return numUserPresets; }
    bool isPresetIndexValid (int index) const noexcept { return index >= 0 && index < getNumPresets(); }
    bool isPresetApplied() const noexcept { return presetApplied; }
    bool isBActive() const noexcept { return isB; }
    bool isABLinked() const noexcept { return abLinked; }
    Preset& getPreset (int index) { return presets[static_cast<size_t> (index)]; }
    const Preset& getPreset (int index) const { return presets[static_cast<size_t> (index)]; }
    const Preset& getFactoryPreset (int index) const { return factoryPresets[static_cast<size_t> (index)]; }
    const Preset& getStateA() const noexcept { return stateA; }
    const Preset& getStateB() const noexcept { return stateB; }
    Preset& getStateAForEdit() noexcept { return stateA; }
    Preset& getStateBForEdit() noexcept { return stateB; }
    void setABLinked (bool linked) noexcept { abLinked = linked; }
    void markPresetListChanged() noexcept { presetListChanged = true; }

protected:
    // Stores the live state: into the current user slot (or any current preset
    // with alsoFactory), then into A and B while linked, else the active side.
    void storeLiveState (bool alsoFactory);
    void applyPreset (int index, bool respectKeepFlag);
    bool isSelectable (int index) const;
    bool equalsLiveState (const Preset& preset) const;
    // Writes one preset's own values under its number into a configuration tree.
    void writePresetElement (juce::XmlElement& root, int index) const;
    void writePresetElement (juce::XmlElement& root, int index, const Preset& preset) const;
    // Writes `preset` under the number of `index` into the configuration file.
    bool writePresetToFile (const juce::String& configName, int index, const Preset& preset);
    // A copy of the preset at index holding the live values.
    Preset withLiveState (int index) const;
    void markStored (int index);
    // After presets were read: loaded values, the current preset applied, A and
    // B and every parameter's default from preset 0.
    void finishPresetLoad();

    std::vector<Preset> presets;
    std::vector<Preset> factoryPresets;
    int numFactoryPresets = 0;
    int numUserPresets = 0;
    int currentPreset = 0;
    bool presetApplied = false;
    Preset stateA, stateB;
    bool isB = false;
    bool abLinked = true;
    bool presetListChanged = false;
    bool currentPresetChanged = true;
    std::map<int, std::pair<int, int>> bandMemberTable;
    juce::String presetFileProblem;
};
