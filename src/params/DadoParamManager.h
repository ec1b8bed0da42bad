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
    void releaseParameterFromUI (int index);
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
    // Called with the lock held.
    void recordChangeFromUI (int index, float current, float value);
    void afterHistoryMove (unsigned cause);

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
