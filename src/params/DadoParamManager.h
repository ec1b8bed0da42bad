#pragma once

#include "params/ParamManager.h"
#include "params/ParamSmoother.h"
#include "params/UndoHistory.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// The one entry through which the processor, the host wrappers, the editor and
// the main panel read and write the parameters. It owns the parameter set, guards
// it with one recursive lock, records the user's edits in the undo history and
// marks every change with a cause. Callers name their side by the suffix of the
// operation: FromUI (editor), FromHost (automation), FromDSP (the processor).
class DadoParamManager
{
public:
    using UndoInfo = DadoUndoInfo;
    using UndoEntry = DadoUndoInfo::UndoEntry;

    // Steps younger than this are merged into the newest one.
    static constexpr uint32_t glueMillis = 50;
    // A parameter moved again within this time stays one step.
    static constexpr uint32_t extendMillis = 1000;
    static constexpr int historyCapacity = 256;

    DadoParamManager (ParamManager* paramManager, const juce::String& configFileName);
    ~DadoParamManager();

    DadoParamManager (const DadoParamManager&) = delete;
    DadoParamManager& operator= (const DadoParamManager&) = delete;

    // Write sides.
    void setParameterFromHost (int index, float normalized);
    void setParameterFromDSP (int index, float normalized);
    void touchParameterFromUI (int index);
    bool changeParameterFromUI (int index, float normalized);
    // A value that follows from a change made elsewhere (a curve's knob taking
    // its points' mean after a preset, an undo or a redo): it joins the step of
    // that change rather than recording one of its own.
    void changeParameterAsPartOfChange (int index, float normalized);
    // The indices changeParameterAsPartOfChange writes from now on are kept
    // until taken, which ends the keeping: an editor's command learns what it
    // derived from its own change inside it.
    void keepIndicesWrittenAsPartOfChange();
    std::vector<int> takeIndicesWrittenAsPartOfChange();
    void releaseParameterFromUI (int index);

    // A user's edit of a control whose values go out one write after
    // another: a curve's knob moves the curve's points, a point's drag or
    // addition writes several of the point's values. Each write waits for the
    // host's calls of the writes before it, so those of one edit may come far
    // apart; they join the edit's one undo step for what they are, not by
    // the time rules. The edit begins when the user takes hold of the control
    // (a drag, a wheel notch, a typed value, a key step), before the host
    // hears of it, and ends when the control's own write and gesture are
    // done. An edit of the same control that begins while the last one is
    // open, or less than extendMillis after it (or the last write made for
    // it) ended, with no other step recorded since, continues it: the notches
    // of a wheel turn are one step, and the time the host's calls take is no
    // pause. Answers the edit's id. Message thread, as every FromUI write.
    int beginEditFromUI (int index);
    void endEditFromUI (int index);
    // The edit under which the user's latest write of index was made, or 0.
    // A write of the control outside its edit (neither between its begin and
    // end nor made for it) forgets that edit, so that nothing that follows
    // from the new value joins it.
    int editOfLatestWriteFromUI (int index) const;
    // While one exists, what changeParameterFromUI records is part of the
    // edit: the first value that records anything makes the edit's step (a
    // step of its own, never merged by time into an older one), and the
    // others join that step while it is the newest. Once another step came
    // between (an undo, another action), a late value makes a new step for
    // the edit. For an edit forgotten since, the time rules apply. The end of
    // the scope, after the host's calls, counts as the edit's latest activity.
    class ScopedWritesOfEdit
    {
    public:
        ScopedWritesOfEdit (DadoParamManager& manager, int edit);
        ~ScopedWritesOfEdit();
        ScopedWritesOfEdit (const ScopedWritesOfEdit&) = delete;
        ScopedWritesOfEdit& operator= (const ScopedWritesOfEdit&) = delete;

    private:
        DadoParamManager& manager;
        int edit;
        int previous;
    };

    void bulkParameterChange (const std::vector<std::pair<int, float>>& changes, bool fromUI);

    // Change causes (the editor's poller reads and clears them).
    void setParamChangeFlags (unsigned bits, int index);
    void resetParamChangeFlags (int index);
    unsigned getParamChangeFlags (int index) const;
    bool isChangedAny (unsigned mask) const;

    void setSampleRate (double rate);
    void setNewVisualRange (int index, double visualMin, double visualMax, double originalDefault, int precision);

    float translateNormalizedValueFromDAW (int index, float normalized) const;
    float translateNormalizedValueToDAW (int index, float normalized) const;
    void setDAWTranslationTable (const std::vector<int>& table);
    void setHostScaleFactor (int index, float factor) { hostScaleFactors[index] = factor; }
    int indexByName (const juce::String& internalName) const;
    double getValue (int index) const;

    // Undo and redo.
    bool undo();
    bool redo();
    bool isUndoRedoChanged (bool reset);
    juce::String getUndoItemText (int n) const;
    juce::String getRedoItemText (int n) const;
    juce::String undoEntryToText (const UndoEntry& step, bool forUndo) const;
    void loadStateFromUndoEntry (const UndoEntry& step);
    void saveStateToUndoEntry (UndoEntry& out, const UndoEntry& step) const;

    // Preset and A/B commands.
    void selectPresetFromUI (int index);
    void selectPresetFromHost (int index);
    bool nextPresetFromUI();
    bool prevPresetFromUI();
    void renamePresetFromHost (int index, const juce::String& name);
    void renameCurrentPresetFromUI (const juce::String& name);
    // The commands that write presets answer whether the configuration file
    // was written; a refused write changes nothing in memory, and
    // getPresetFileProblem says why it was refused.
    bool saveCurrentUserPresetFromUI();
    // Overwrites the current user preset under a new name: renamed only when
    // the file took it.
    bool saveCurrentUserPresetFromUI (const juce::String& name);
    bool saveCurrentPresetAsDefaultFromUI();
    bool saveCurrentFactoryPresetAsUserFromUI (int userSlot, const juce::String& name);
    bool revertDefaultPresetFromUI();
    juce::String getPresetFileProblem() const;
    void resetCurrentPresetFromUI();
    void resetCurrentPresetFromUIPartially (int first, int last);
    bool deleteCurrentUserPreset();
    void setAFromUI();
    void setBFromUI();
    void copyABFromUI();
    void copyBAFromUI();
    juce::String getPresetName (int index) const;
    juce::String getCurrentPresetName() const;
    bool isPresetNameTaken (const juce::String& name, bool ignoreCase) const;
    void setStateFromPreset (const ParamManager::Preset& preset);
    void copyStateToPreset (ParamManager::Preset& preset) const;

    // Saved state and the clipboard state code.
    void saveState (juce::XmlElement& root) const;
    void loadState (const juce::XmlElement& root);
    void getStateForCopy (juce::XmlElement& element) const;
    void setStateFromPaste (const juce::XmlElement& element, bool fromSavedState);
    // The clipboard code: one line, an element named rootName, no declaration.
    juce::String getStateCode (const juce::String& rootName) const;
    // Pastes a clipboard code; text that is not XML or has another root name
    // changes nothing and answers false.
    bool setStateFromCode (const juce::String& code, const juce::String& rootName, bool fromSavedState);

    // Configuration values in the product configuration file, shared by every
    // instance in the process.
    static constexpr const char* SNAP_SECTION = "snap";
    void syncConfigValues();
    // False when the value could not be written (for example an unreadable file,
    // which is then left as it is).
    bool setConfigValue (const juce::String& section, const juce::String& key, const juce::String& value);
    // Several values of one user action in one read-modify-write of the file
    // and one revision; values that are already stored write nothing.
    struct ConfigEntry
    {
        juce::String section, key, value;
    };
    bool setConfigValues (const std::vector<ConfigEntry>& entries);

    // What changed in the shared configuration since this manager last asked.
    struct ConfigChanges
    {
        bool any = false;
        // Unknown which values changed: the file was read afresh (another
        // process wrote it, or an import replaced it).
        bool everything = false;
        juce::StringArray keys; // "section/key"
        bool touches (const juce::String& section, const juce::String& key) const
        {
            return everything || keys.contains (section + "/" + key);
        }
    };
    // Answers the changes since the last call (or since isConfigModified
    // acknowledged) and acknowledges them.
    ConfigChanges takeConfigChanges();
    bool getConfigValue (const juce::String& section, const juce::String& key, const juce::String& fallbackKey, juce::String& value);
    bool getConfigValue (const juce::String& section, const juce::String& key, juce::String& value);
    bool getConfigValueByHash (int sectionHash, int keyHash, juce::String& value);
    bool isConfigModified (bool acknowledge, bool fast);
    void setSnapValues (int index, const juce::String& list, bool useConfig);
    void setInterpolationMap (int index, const juce::String& list, bool alsoSnap);
    void setInterpolationMap (int index, const juce::String& list, const juce::String& positions, bool alsoSnap);
    void dumpSnapValues (bool overwrite);
    static void cleanupLastInstance();
    static int getConfigRevision() noexcept { return config_root_revision.load(); }

    // Process-wide locks, always taken after the manager lock, in this order.
    static juce::CriticalSection config_root_guard;
    static juce::CriticalSection file_guard;

    // String and band commands.
    void setStringValuesList (const StringParamMap& values, bool fromUI);
    void setStringValue (const juce::String& name, const juce::String& text, bool fromUI);
    bool addNewDynamicBand (int& newBand);
    bool removeLastDynamicBand();
    void setFlatGain();
    void orderGroup (const std::vector<int>& group, int first, int last);

    ParamManager& getParamManager() noexcept { return *paramManager; }
    const ParamManager& getParamManager() const noexcept { return *paramManager; }
    Parameter* getParameter (int index) { return (*paramManager)[index]; }
    const juce::CriticalSection& getLock() const noexcept { return lock; }
    const ParamSmoother1& getSmoother() const noexcept { return smoother; }
    ParamSmoother1& getSmoother() noexcept { return smoother; }
    double getLastSampleRate() const noexcept { return lastSampleRate; }
    juce::String getConfigFileName() const { return configFileName; }
    juce::File getConfigFile() const { return configFile; }
    bool isTouched (int index) const;
    bool isDAWTranslationActive() const noexcept { return dawTranslationActive; }
    const std::vector<int>& getDAWIndexTable() const noexcept { return dawIndexTable; }
    const std::vector<int>& getDAWInverseTable() const noexcept { return dawInverseTable; }

private:
    static std::unique_ptr<juce::XmlElement> config_root;
    static std::atomic<int> config_root_revision;
    static juce::Time config_file_modification;
    // The file's bytes as last read or written.
    static juce::MemoryBlock config_file_bytes;
    // The newest revisions and what each changed ("section/key"; empty: the
    // whole file), oldest first.
    struct ConfigRevision
    {
        int revision;
        juce::StringArray keys;
    };
    static std::vector<ConfigRevision> config_revisions;

    // Brings the shared tree up to the file: reads the file and parses it only
    // when its bytes differ from those last read or written. `changed` tells
    // whether the tree was replaced. Takes file_guard.
    bool refreshConfigTree (bool& changed);
    // Writes the shared tree to the file and remembers its bytes; file_guard held.
    bool writeConfigTree();
    // Counts one revision made of these changes (an empty list: unknown, the
    // whole file); config_root_guard held.
    static void addConfigRevision (const juce::StringArray& keys);
    // Propagates a snap list, remap or range set on band 0 to the band's base.
    bool isBaseBandIndex (int index, int& member) const;
    bool stepPresetFromUI (bool upwards);
    void setSideFromUI (bool b);
    void copySideFromUI (bool aToB);
    // Called with the lock held.
    void refresh (unsigned cause);
    void recordResetPreset();
    // Every value a preset sets (normalised, by index): what a preset step
    // restores besides the preset itself.
    std::map<int, float> presetStepValues() const;
    void recordChangeFromUI (int index, float current, float value);
    // Records a change made as part of the edit being written for; false
    // when there is none (or it was forgotten).
    bool recordChangeAsPartOfEdit (int index, float current);
    // Undo (backwards) or redo: applies the step and stores its inverse in its slot.
    bool moveInHistory (bool backwards);

    std::unique_ptr<ParamManager> paramManager;
    juce::CriticalSection lock;
    juce::HashMap<juce::String, int> nameIndex { 101 };
    juce::String configFileName;
    juce::File configFile;
    int configRevisionSeen = 0;

public:
    // Read by the editor without the lock.
    std::atomic<bool> abEqual { false };
    std::atomic<bool> changedByUser { false };

private:
    std::map<int, bool> touched;
    bool keepingPartOfChangeWrites = false;
    std::vector<int> writtenAsPartOfChange;

    // The latest edit of each control that had one (by the control's index).
    struct Edit
    {
        int id = 0;
        bool open = false;    // between its begin and its end
        bool hasStep = false; // a value it moved made its step
        uint32_t stepRevision = 0; // the history's revision once its step was made
        uint32_t lastActivity = 0; // when it, or a write made for it, last ended
    };
    std::map<int, Edit> edits;
    Edit* findEdit (int id);
    int nextEditId = 1;
    int writingForEdit = 0; // the edit a ScopedWritesOfEdit writes for

public:
    std::atomic<bool> undoChanged { false };

private:
    double lastSampleRate = 0.0;
    ParamSmoother1 smoother;

public:
    UndoInfo undoInfo;
    const bool undoEnabled = true;

private:
    bool dawTranslationActive = false;
    std::vector<int> dawIndexTable;
    std::vector<int> dawInverseTable;
    std::map<int, float> hostScaleFactors;
};
