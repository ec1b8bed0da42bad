#pragma once

#include "params/BandsStringParamList.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <vector>

// The 32-bit millisecond counter that stamps history steps. Tests replace it
// with a clock of their own so that gesture timing needs no sleeping.
namespace UndoClock
{
using Source = uint32_t (*)();
uint32_t now();
void setSource (Source source); // nullptr restores juce::Time::getMillisecondCounter
} // namespace UndoClock

// The history of the user's edits: a ring of slots, each holding one step that
// describes how to get back to the state before one edit. One slot always stays
// free, so a ring of 256 slots holds at most 255 steps.
class DadoUndoInfo
{
public:
    enum Op
    {
        opNone = 0,
        opParameter = 1,
        opPreset = 2,
        opResetPreset = 3,
        opSetAB = 4,
        opCopyAB = 5,
        opCopyBA = 6,
        opRenamePreset = 7,
        opParameters = 8,
        opStrings = 9,
        opAddBand = 10,
        opRemoveBand = 11,
        lastOp = opRemoveBand
    };

    struct UndoEntry
    {
        UndoEntry();
        UndoEntry (const UndoEntry&) = default;
        UndoEntry& operator= (const UndoEntry&) = default;

        // Every field but presetName back to empty, time = now.
        void reset();
        // The merge rule of a quick follow-up change, without touching the time.
        void glueParameterChange (int index, float value);

        juce::String presetName;
        int paramIndex = 0;
        float paramValue = 0.0f;
        std::vector<double> values;
        int presetIndex = 0;
        bool sideB = false;
        bool wasLinked = false;
        std::map<int, float> valueMap;
        StringParamMap stringValues;
        int op = opNone;
        uint32_t time = 0;
    };

    DadoUndoInfo (int valueCount, int capacity);

    void pushUndoEntry (const UndoEntry& step);
    void pushChangeParameter (int index, float value);
    // The preset that was current and, when given, every value a preset sets
    // (normalised, by index) and the string parameters as they were: an undo
    // comes back to them, edits of that preset included.
    void pushChangePreset (int presetIndex, const std::map<int, float>& values = {}, const StringParamMap& strings = {});
    void pushResetPreset (const juce::String& name, const double* values, const StringParamMap& strings);
    void pushSetAB (bool sideB);
    void pushCopyAB (const double* values, const StringParamMap& strings, bool linked);
    void pushCopyBA (const double* values, const StringParamMap& strings, bool linked);
    void pushRenamePreset (const juce::String& name);
    void pushChangeStringParameters (const StringParamMap& strings);
    void pushChangeStringParameter (const juce::String& name, const juce::String& value);
    void popUndoEntry();
    bool touchUndoEntry();
    bool glueChangeParameter (int index, float value);
    bool glueChangeStringParameters (const StringParamMap& strings);
    bool peekUndoEntry (UndoEntry& out) const;
    bool peekRedoEntry (UndoEntry& out) const;
    bool applyUndo (const UndoEntry& inverse);
    bool applyRedo (const UndoEntry& inverse);
    bool canUndo() const noexcept { return oldest != writePos; }
    bool canRedo() const noexcept { return redoEnd != writePos; }
    int getUndoItemsCount() const noexcept { return wrap (writePos - oldest); }
    int getRedoItemsCount() const noexcept { return wrap (redoEnd - writePos); }
    const UndoEntry& getUndoItem (int n) const;
    const UndoEntry& getRedoItem (int n) const;
    // A value that follows from the latest change of the history (a step
    // recorded, undone or redone) joins that change's step with the value it
    // had before, unless the step holds one already, so that the step takes
    // it along both ways. False when no such step is known (the history was
    // cleared, loaded or its newest step withdrawn since).
    bool addToStepOfLatestChange (int index, float valueBefore);
    int erradicatePresetFromHistory (int presetIndex);
    void saveToXml (juce::XmlElement& parent) const;
    void loadFromXml (const juce::XmlElement& state);
    // Every step gone: the history is empty.
    void clear();

    // The newest undo step, or nullptr when there is none.
    UndoEntry* newestUndoStep();
    // Moves on with every change of which step is the newest: a push, a pop,
    // an undo, a redo, a clear, a load. A step that was the newest when the
    // revision was read is still the newest while the revision stays (merges
    // into it and refreshed times leave it in place).
    uint32_t getRevision() const noexcept { return revision; }
    int getValueCount() const noexcept { return valueCount; }
    int getCapacity() const noexcept { return capacity; }

private:
    int wrap (int position) const noexcept { return ((position % capacity) + capacity) % capacity; }
    void pushCopy (int op, const double* values, const StringParamMap& strings, bool linked);
    // A step read from a project: false when applying it could not be done safely.
    bool isUsableLoadedStep (const UndoEntry& step) const;

    // Where the step of the latest change lies.
    enum class Latest
    {
        none,
        newestUndo, // recorded, merged into or redone
        nextRedo    // undone
    };

    std::vector<UndoEntry> entries;
    Latest latest = Latest::none;
    int capacity = 256;
    int valueCount = 0;
    int redoEnd = 0;
    int writePos = 0;
    int oldest = 0;
    uint32_t revision = 0;
};
