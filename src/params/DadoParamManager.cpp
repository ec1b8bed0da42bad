/*
 * Takes parameter writes from the host, the DSP and the editor, and keeps the undo history that
 * can take the editor's writes back. A value write sets the parameter, raises changed bits for its
 * consumers, clears abEqual, marks the state as changed by the user and adds a cause bit. Editor
 * writes also record the value before the write, either as a new step or as part of a recent one,
 * depending on touch marks, open edits and elapsed time. Undo and redo exchange the current state
 * with the one held in the history. The writers and history moves share one re-entrant lock, so
 * they may call each other while holding it.
 */
#include "params/DadoParamManager.h"

#include <cmath>
#include <limits>
#include <utility>

namespace
{
constexpr juce::juce_wchar quote = '"';

juce::String quoted (const juce::String& text)
{
    return juce::String::charToString (quote) + text + juce::String::charToString (quote);
}
} // namespace

//==============================================================================
// Construction

DadoParamManager::DadoParamManager (ParamManager* paramManagerArg, const juce::String& configFileNameArg)
    : paramManager (paramManagerArg),
      configFileName (configFileNameArg),
      configFile (ParamList::getConfigFileFullPath (configFileNameArg)),
      smoother (paramManagerArg->size(), 0.1),
      undoInfo (paramManagerArg->size(), historyCapacity)
{
    // An index of -1 addresses the whole list, so each parameter starts with this cause recorded.
    setParamChangeFlags (ChangeCause::FrontEndBuilt, -1);
    for (int i = 0; i < paramManager->size(); ++i)
        if (auto* p = (*paramManager)[i])
            nameIndex.set (p->getInternalName(), i);
}

DadoParamManager::~DadoParamManager() = default;

//==============================================================================
// Write sides

void DadoParamManager::setParameterFromHost (int index, float normalized)
{
    const juce::ScopedLock sl (lock);
    auto* p = (*paramManager)[index];
    // An equal value ends here, so a host that repeats its value raises no bits and leaves the A/B
    // state alone.
    if (p == nullptr || p->getNormalizedValue() == normalized)
        return;
    p->setNormalizedValue (normalized, false, ChangedBit::FromHost);
    abEqual = false;
    changedByUser = true;
    p->addChangeCauseBits (ChangeCause::HostAutomation);
}

// Same steps as the host's write, with the DSP's changed bits and cause. Neither of the two
// records an undo step.
void DadoParamManager::setParameterFromDSP (int index, float normalized)
{
    const juce::ScopedLock sl (lock);
    auto* p = (*paramManager)[index];
    if (p == nullptr || p->getNormalizedValue() == normalized)
        return;
    p->setNormalizedValue (normalized, false, ChangedBit::FromDSP);
    abEqual = false;
    changedByUser = true;
    p->addChangeCauseBits (ChangeCause::DSP);
}

// Opens a gesture on a control. The value before it is pushed once here, and changeParameterFromUI
// records nothing while the mark is set, so a whole drag becomes a single undo step.
void DadoParamManager::touchParameterFromUI (int index)
{
    const juce::ScopedLock sl (lock);
    auto* p = (*paramManager)[index];
    if (p != nullptr && undoEnabled && (p->getFlags() & ParamFlag::NoUndo) == 0)
    {
        undoInfo.pushChangeParameter (index, p->getNormalizedValue());
        undoChanged = true;
    }
    // Set even when no step was pushed, so that the writes of the gesture still report it as open.
    touched[index] = true;
}

// Chooses between a new undo step and the newest one. It must run under the lock and before the
// write, as current is the value to return to. Only an added band's step takes the new value
// instead: undoing it removes the band, and redoing it adds the band again and applies the values
// collected here.
void DadoParamManager::recordChangeFromUI (int index, float current, float value)
{
    auto* newest = undoInfo.newestUndoStep();
    if (newest == nullptr)
    {
        undoInfo.pushChangeParameter (index, current);
        undoChanged = true;
        return;
    }

    // Unsigned difference: a wrap of the 32-bit counter still gives the true age.
    const uint32_t age = UndoClock::now() - newest->time;

    // The age survives a counter wrap: a step made at 0xFFFFFFF0 and looked at when the clock
    // reads 0x10 is 32 ms old.
    if (newest->op == UndoInfo::opParameter || newest->op == UndoInfo::opParameters)
    {
        // Changes in quick succession join one step even when they concern different parameters,
        // so a command that writes several of them is undone at once.
        if (age < glueMillis)
        {
            undoInfo.glueChangeParameter (index, current);
            return;
        }
        const bool holdsIndex = newest->op == UndoInfo::opParameter ? newest->paramIndex == index
                                                                     : newest->valueMap.count (index) != 0;
        // Past the glue time, only a further change of a parameter the step already holds extends
        // it. The step keeps its older start value and just gets a new time, so slow turns of one
        // control stay together.
        if (age < extendMillis && holdsIndex)
        {
            undoInfo.touchUndoEntry();
            return;
        }
    }
    else if (newest->op == UndoInfo::opAddBand && age < glueMillis)
    {
        // Values set on a band right after adding it are part of the addition.
        undoInfo.glueChangeParameter (index, value);
        return;
    }

    // Reached when the newest step is too old, of another kind, or without this parameter.
    undoInfo.pushChangeParameter (index, current);
    undoChanged = true;
}

// Writes a value from the editor and returns whether the control is inside a touch gesture. The
// return value is also meaningful for an unknown index, for which nothing is written.
bool DadoParamManager::changeParameterFromUI (int index, float normalized)
{
    const juce::ScopedLock sl (lock);
    // The lookup creates an unset mark for an index seen for the first time.
    auto& mark = touched[index];
    const bool open = mark;

    auto* p = (*paramManager)[index];
    if (p == nullptr)
        return open;

    // Read before the write, because the history needs the value being replaced. The test that
    // follows ends with recordChangeAsPartOfEdit since that call may itself push a step; the
    // time-based rule applies only when it declines.
    const float current = p->getNormalizedValue();
    if (! open && undoEnabled && (p->getFlags() & ParamFlag::NoUndo) == 0 && normalized != current
        && ! recordChangeAsPartOfEdit (index, current))
        recordChangeFromUI (index, current, normalized);

    // A write of the control outside its edit ends the edit.
    if (auto edit = edits.find (index); edit != edits.end() && ! edit->second.open && edit->second.id != writingForEdit)
        edits.erase (edit);

    // Unlike the host and DSP paths, an equal value still passes through here and receives the
    // editor's cause, though it records no undo step.
    p->setNormalizedValue (normalized, true, ChangedBit::AllConsumers);
    abEqual = false;
    changedByUser = true;
    p->addChangeCauseBits (ChangeCause::Editor);
    return open;
}

// Writes a value that follows from another change, such as one derived from several parameters. It
// tries to join the step of that change first and falls back to the time-based rule; it neither
// consults nor ends edits.
void DadoParamManager::changeParameterAsPartOfChange (int index, float normalized)
{
    const juce::ScopedLock sl (lock);
    auto* p = (*paramManager)[index];
    if (p == nullptr)
        return;

    const float current = p->getNormalizedValue();
    if (! isTouched (index) && undoEnabled && (p->getFlags() & ParamFlag::NoUndo) == 0 && normalized != current)
    {
        // A step of its own would be one more arrow for one change; after an
        // undo it would also drop every redo step.
        if (undoInfo.addToStepOfLatestChange (index, current))
            undoChanged = true;
        else
            recordChangeFromUI (index, current, normalized);
    }

    p->setNormalizedValue (normalized, true, ChangedBit::AllConsumers);
    abEqual = false;
    changedByUser = true;
    p->addChangeCauseBits (ChangeCause::Editor);
    // Each write is listed, including one that leaves the value equal, so an index written twice
    // appears twice.
    if (keepingPartOfChangeWrites)
        writtenAsPartOfChange.push_back (index);
}

// Starts a fresh list, dropping indices left from an earlier collection.
// takeIndicesWrittenAsPartOfChange ends the collection.
void DadoParamManager::keepIndicesWrittenAsPartOfChange()
{
    const juce::ScopedLock sl (lock);
    writtenAsPartOfChange.clear();
    keepingPartOfChangeWrites = true;
}

std::vector<int> DadoParamManager::takeIndicesWrittenAsPartOfChange()
{
    const juce::ScopedLock sl (lock);
    keepingPartOfChangeWrites = false;
    // Hands the list over and leaves an empty one behind in the same expression.
    return std::exchange (writtenAsPartOfChange, {});
}

// Opens an edit of a control and returns its id, which the writes name through ScopedWritesOfEdit.
// A pause shorter than extendMillis resumes the earlier edit with its id, provided its undo step,
// if it has one, still matches the history's revision.
int DadoParamManager::beginEditFromUI (int index)
{
    const juce::ScopedLock sl (lock);
    const auto now = UndoClock::now();
    auto& edit = edits[index];
    const bool continues = edit.id != 0 && (edit.open || now - edit.lastActivity < extendMillis)
                           && (! edit.hasStep || edit.stepRevision == undoInfo.getRevision());
    if (! continues)
    {
        edit = {};
        edit.id = nextEditId;
        // Ids wrap from the largest int to 1, because 0 means that there is no edit.
        nextEditId = nextEditId == std::numeric_limits<int>::max() ? 1 : nextEditId + 1;
    }
    edit.open = true;
    edit.lastActivity = now;
    return edit.id;
}

// The entry stays in the map with the time of its end, from which beginEditFromUI measures the
// pause.
void DadoParamManager::endEditFromUI (int index)
{
    const juce::ScopedLock sl (lock);
    if (auto edit = edits.find (index); edit != edits.end())
    {
        edit->second.open = false;
        edit->second.lastActivity = UndoClock::now();
    }
}

// Gives 0 when the control has no edit, either because none began or because a write outside it
// removed the entry.
int DadoParamManager::editOfLatestWriteFromUI (int index) const
{
    const juce::ScopedLock sl (lock);
    auto edit = edits.find (index);
    return edit != edits.end() ? edit->second.id : 0;
}

// Edits are keyed by parameter index, so finding one by id takes a search. The pointer leads into
// the map and must not be kept past a call that may erase the entry.
DadoParamManager::Edit* DadoParamManager::findEdit (int id)
{
    if (id != 0)
        for (auto& [index, edit] : edits)
            if (edit.id == id)
                return &edit;
    return nullptr;
}

// Returns false when no edit is being written for, and the caller then falls back to its own rule.
// Otherwise the change is recorded here, whatever parameter it concerns, so one edit can cover
// several parameters in one step.
bool DadoParamManager::recordChangeAsPartOfEdit (int index, float current)
{
    auto* edit = findEdit (writingForEdit);
    if (edit == nullptr)
        return false;
    // A differing revision means the history moved on since this edit's step, so adding to it
    // could alter a foreign step; a new one is pushed instead.
    if (edit->hasStep && edit->stepRevision == undoInfo.getRevision() && undoInfo.glueChangeParameter (index, current))
        return true;
    undoInfo.pushChangeParameter (index, current);
    undoChanged = true;
    edit->hasStep = true;
    // Taken after the push, so the edit's own step doesn't look like a foreign change at the next
    // write.
    edit->stepRevision = undoInfo.getRevision();
    return true;
}

// Remembers the edit that was being written for, so scopes may nest.
DadoParamManager::ScopedWritesOfEdit::ScopedWritesOfEdit (DadoParamManager& m, int e) : manager (m), edit (e)
{
    const juce::ScopedLock sl (manager.lock);
    previous = std::exchange (manager.writingForEdit, edit);
}

DadoParamManager::ScopedWritesOfEdit::~ScopedWritesOfEdit()
{
    const juce::ScopedLock sl (manager.lock);
    // Ends after the host's calls of the writes: the time they took is not
    // the user's pause.
    if (auto* e = manager.findEdit (edit))
        e->lastActivity = UndoClock::now();
    // Gives the enclosing scope its edit back, even when the inner edit has been erased meanwhile.
    manager.writingForEdit = previous;
}

// Closes the gesture opened by touchParameterFromUI. After a touch at 0.5, a drag to 0.7 and back
// to 0.5, the pushed step still holds 0.5 and would undo nothing, so it is removed.
void DadoParamManager::releaseParameterFromUI (int index)
{
    const juce::ScopedLock sl (lock);
    auto* p = (*paramManager)[index];
    if (p != nullptr && undoEnabled && (p->getFlags() & ParamFlag::NoUndo) == 0)
    {
        // A drag that ends where it began leaves nothing behind.
        if (auto* newest = undoInfo.newestUndoStep();
            newest != nullptr && newest->op == UndoInfo::opParameter && newest->paramIndex == index
            && newest->paramValue == p->getNormalizedValue())
        {
            undoInfo.popUndoEntry();
            // The writes of the drag cleared this flag although the value is back, so it is worked
            // out afresh.
            abEqual = paramManager->isABEqual();
            undoChanged = true;
        }
    }
    touched[index] = false;
}

bool DadoParamManager::isTouched (int index) const
{
    // Looks up without inserting, unlike the index operator, so asking leaves no entry behind.
    auto it = touched.find (index);
    return it != touched.end() && it->second;
}

// Holds the lock across the whole list, so other writers that take it can't come in between. The
// single writes lock again, which a JUCE critical section allows on the same thread.
void DadoParamManager::bulkParameterChange (const std::vector<std::pair<int, float>>& changes, bool fromUI)
{
    const juce::ScopedLock sl (lock);
    for (auto& [index, value] : changes)
    {
        if (fromUI)
            changeParameterFromUI (index, value);
        else
            setParameterFromDSP (index, value);
    }
}

//==============================================================================
// Change causes, sample rate, ranges

void DadoParamManager::setParamChangeFlags (unsigned bits, int index)
{
    // With -1 the bits go to the parameters in the index range only; dynamic band copies are not
    // visited.
    if (index == -1)
    {
        for (int i = 0; i < paramManager->size(); ++i)
            if (auto* p = (*paramManager)[i])
                p->addChangeCauseBits (bits);
        return;
    }
    if (auto* p = (*paramManager)[index])
        p->addChangeCauseBits (bits);
}

// Clears the whole cause word rather than selected bits; -1 addresses the list as in
// setParamChangeFlags.
void DadoParamManager::resetParamChangeFlags (int index)
{
    if (index == -1)
    {
        for (int i = 0; i < paramManager->size(); ++i)
            if (auto* p = (*paramManager)[i])
                p->setChangeCauseBits (0);
        return;
    }
    if (auto* p = (*paramManager)[index])
        p->setChangeCauseBits (0);
}

unsigned DadoParamManager::getParamChangeFlags (int index) const
{
    const auto& set = *paramManager;
    if (index == -1)
    {
        // Joins the causes of all listed parameters: 0x0010 on one and 0x0100 on another give
        // 0x0110.
        unsigned all = 0;
        for (int i = 0; i < set.size(); ++i)
            if (auto* p = set[i])
                all |= p->getChangeCauseBits();
        return all;
    }
    auto* p = set[index];
    return p != nullptr ? p->getChangeCauseBits() : 0u;
}

bool DadoParamManager::isChangedAny (unsigned mask) const
{
    const auto& set = *paramManager;
    bool any = false;
    for (int i = 0; i < set.size(); ++i)
        if (auto* p = set[i]; p != nullptr && p->isChanged (mask))
            any = true;
    // Dynamic copies lie outside the index loop above, so they need a pass of their own; without
    // it a change on an added band would go unnoticed.
    set.forEachDynamicBandParam ([&] (Parameter& p) {
        if (p.isChanged (mask))
            any = true;
    });
    return any;
}

void DadoParamManager::setSampleRate (double rate)
{
    // A repeated rate is skipped, so the parameters and the smoother are only updated for a new
    // one.
    if (rate == lastSampleRate)
        return;
    paramManager->setSampleRate (rate);
    smoother.setSampleRate (rate);
    lastSampleRate = rate;
}

void DadoParamManager::setNewVisualRange (int index, double visualMin, double visualMax, double originalDefault, int precision)
{
    if (auto* p = (*paramManager)[index])
        p->setNewVisualRange (visualMin, visualMax, originalDefault, precision);

    // A range set on the base band is inherited by bands added later.
    int band = -1, member = -1;
    // Short-circuit order counts here: band holds a usable number only after decodeBandParameter
    // has filled it in. Ranges set on other bands don't reach the template.
    if (paramManager->decodeBandParameter (index, band, member) && band == 0)
        paramManager->setBaseBandParamNewVisualRange (member, visualMin, visualMax, originalDefault, precision);
}

float DadoParamManager::translateNormalizedValueFromDAW (int index, float normalized) const
{
    auto it = hostScaleFactors.find (index);
    return it == hostScaleFactors.end() ? normalized : normalized * it->second;
}

float DadoParamManager::translateNormalizedValueToDAW (int index, float normalized) const
{
    auto it = hostScaleFactors.find (index);
    if (it == hostScaleFactors.end())
        return normalized;
    // The reverse division can leave the host's range: with a factor of 0.5, 0.4 gives 0.8, but
    // 0.7 gives 1.4 and is clamped to 1.
    return juce::jlimit (0.0f, 1.0f, normalized / it->second);
}

// Builds the table and its inverse, one entry per parameter. For three parameters {2, 0, 1} is
// stored as given and its inverse becomes {1, 2, 0}.
void DadoParamManager::setDAWTranslationTable (const std::vector<int>& table)
{
    const auto n = static_cast<size_t> (paramManager->size());
    dawIndexTable.resize (n, 0);
    dawInverseTable.resize (n, 0);
    for (size_t j = 0; j < n; ++j)
    {
        for (size_t k = 0; k < table.size(); ++k)
        {
            if (table[k] == static_cast<int> (j))
            {
                dawInverseTable[j] = static_cast<int> (k);
                // The first match wins when the table names an index twice. An index it doesn't
                // name keeps its earlier entry, which is 0 on the first call.
                break;
            }
        }
        if (j < table.size())
            dawIndexTable[j] = table[j];
    }
    dawTranslationActive = true;
}

// An unknown name gives 0, which is also the first parameter's index, so the caller has to know
// that the name exists.
int DadoParamManager::indexByName (const juce::String& internalName) const
{
    return nameIndex.contains (internalName) ? nameIndex[internalName] : 0;
}

double DadoParamManager::getValue (int index) const
{
    auto* p = getParamManager()[index];
    return p != nullptr ? p->getValue() : 0.0;
}

//==============================================================================
// Undo and redo

bool DadoParamManager::moveInHistory (bool backwards)
{
    // Both directions run the same exchange. With a step holding 0.2 and the parameter at 0.7, the
    // parameter returns to 0.2 and the slot then holds 0.7 for the way back.
    const juce::ScopedLock sl (lock);
    UndoEntry step;
    if (! undoEnabled || ! (backwards ? undoInfo.peekUndoEntry (step) : undoInfo.peekRedoEntry (step)))
        return false;

    // The slot keeps the state the step replaces, so the same slot serves the
    // other direction.
    UndoEntry inverse;
    // Must precede the load, which overwrites the very state being saved here.
    saveStateToUndoEntry (inverse, step);
    loadStateFromUndoEntry (step);
    if (backwards)
        undoInfo.applyUndo (inverse);
    else
        undoInfo.applyRedo (inverse);

    // Asked anew instead of assumed, because a move through the history can make the sides equal
    // again or lead back to an unchanged state.
    abEqual = paramManager->isABEqual();
    changedByUser = paramManager->isChangedByUser();
    undoChanged = true;
    setParamChangeFlags (backwards ? ChangeCause::Undo : ChangeCause::Redo, -1);
    return true;
}

bool DadoParamManager::undo()
{
    return moveInHistory (true);
}

bool DadoParamManager::redo()
{
    return moveInHistory (false);
}

bool DadoParamManager::isUndoRedoChanged (bool reset)
{
    // Reading and clearing in one atomic step keeps a change that lands between the two from being
    // lost.
    return reset ? undoChanged.exchange (false) : undoChanged.load();
}

juce::String DadoParamManager::getUndoItemText (int n) const
{
    const juce::ScopedLock sl (lock);
    // An n outside the history gives an empty text.
    if (n < 0 || n >= undoInfo.getUndoItemsCount())
        return {};
    return undoEntryToText (undoInfo.getUndoItem (n), true);
}

juce::String DadoParamManager::getRedoItemText (int n) const
{
    const juce::ScopedLock sl (lock);
    if (n < 0 || n >= undoInfo.getRedoItemsCount())
        return {};
    return undoEntryToText (undoInfo.getRedoItem (n), false);
}

// Describes a step by what applying it would bring back, so the values shown are the stored ones
// and not the current ones. A step for an unknown parameter gives an empty text.
juce::String DadoParamManager::undoEntryToText (const UndoEntry& step, bool) const
{
    const auto& set = *paramManager;

    auto valueItem = [&] (int index, float value) {
        const auto* p = set[index];
        if (p == nullptr)
            return juce::String();
        auto text = quoted (p->getName()) + " to " + p->normalizedToText (value);
        if (p->getLabel().isNotEmpty())
            text << " " << p->getLabel();
        return text;
    };

    switch (step.op)
    {
        case UndoInfo::opParameter:
        {
            const auto* p = set[step.paramIndex];
            if (p == nullptr)
                return {};
            auto text = "Change " + quoted (p->getName()) + " parameter value back to " + p->normalizedToText (step.paramValue);
            if (p->getLabel().isNotEmpty())
                text << " " << p->getLabel();
            return text;
        }
        case UndoInfo::opPreset:
            // The index may come from a project file: an unknown preset has no name.
            return "Change the current preset back to " + quoted (set.getPresetName (step.presetIndex));
        case UndoInfo::opResetPreset:
            return "Restore " + quoted (step.presetName) + " preset values";
        case UndoInfo::opSetAB:
            return juce::String ("Restore A/B back to ") + (step.sideB ? "B" : "A");
        case UndoInfo::opCopyAB:
            // A copy made while the sides were linked is undone by linking them again, with no
            // values to restore, hence the separate wording.
            return step.wasLinked ? "Revert A>B to initial state" : "Restore overwritten values by copy A>B operation";
        case UndoInfo::opCopyBA:
            return step.wasLinked ? "Revert B>A to initial state" : "Restore overwritten values by copy B>A operation";
        case UndoInfo::opRenamePreset:
            return "Restore the preset name back to " + quoted (step.presetName);
        case UndoInfo::opParameters:
        {
            if (step.valueMap.empty())
                return {};
            juce::String text ("Change ");
            int written = 0;
            for (auto& [index, value] : step.valueMap)
            {
                if (written > 0)
                    text << " and ";
                text << valueItem (index, value);
                if (++written == 6)
                {
                    text << " <...>";
                    break;
                }
            }
            return text;
        }
        case UndoInfo::opStrings:
        {
            juce::String text;
            int item = 0;
            for (auto& [name, value] : step.stringValues)
            {
                // An empty stored text stands for a string that was empty or absent before the
                // change, so going back to it reads as a removal.
                if (value.isNotEmpty())
                {
                    const auto shown = value.length() <= 15 ? value : value.substring (0, 16) + "...";
                    text << (item == 0 ? "Set " : " and set ") << quoted (name) << " parameter value back to " << quoted (shown);
                }
                else
                {
                    text << (item == 0 ? "Remove " : " and remove ") << quoted (name) << " parameter value";
                }
                if (item++ == 6)
                {
                    text << " <...>";
                    break;
                }
            }
            return text;
        }
        // The band number may come from a project file: counted in 64 bits,
        // so that the largest int does not overflow.
        case UndoInfo::opAddBand:
            // Band steps keep the 0-based band in presetIndex: 4 is shown as band 5.
            return "Remove dynamic band " + juce::String (static_cast<juce::int64> (step.presetIndex) + 1);
        case UndoInfo::opRemoveBand:
            return "Restore dynamic band " + juce::String (static_cast<juce::int64> (step.presetIndex) + 1);
        default:
            return {};
    }
}

// Applies a step to the live state. The caller holds the lock and has already saved the inverse.
// Indices without a parameter are passed over.
void DadoParamManager::loadStateFromUndoEntry (const UndoEntry& step)
{
    auto& set = *paramManager;
    const int count = set.size();

    auto applyValueMap = [&] {
        for (auto& [index, value] : step.valueMap)
            if (auto* p = set[index])
                p->setNormalizedValue (value, true, ChangedBit::AllConsumers);
    };
    // Values beyond what the step holds are left alone: a damaged step never
    // reads past its end.
    auto applyValues = [&] {
        for (int j = 0; j < count && j < static_cast<int> (step.values.size()); ++j)
            if (auto* p = set[j])
                p->setLogicalValue (step.values[static_cast<size_t> (j)], true);
    };
    // Renames only a valid current preset, and preset 0 only once a preset has been applied. An
    // equal name leaves the modified mark untouched.
    auto applyName = [&] {
        const int current = set.getCurrentPreset();
        if ((current != 0 || set.isPresetApplied()) && set.isPresetIndexValid (current)
            && set.getPresetName (current) != step.presetName)
        {
            auto& preset = set.getPreset (current);
            preset.name = step.presetName;
            preset.modified = true;
            set.markPresetListChanged();
        }
    };
    // Op 5 and 6: onto the parameters when the side is active, into the state otherwise.
    auto applyCopy = [&] (bool sideIsActive, ParamManager::Preset& side) {
        // The link state is restored first. If the sides were linked before the copy, that is all
        // there was to undo, and the step holds no values.
        set.setABLinked (step.wasLinked);
        if (step.wasLinked)
            return;
        if (sideIsActive)
        {
            applyValues();
            set.setStringParameters (step.stringValues);
            return;
        }
        for (int j = 0; j < side.count && j < static_cast<int> (step.values.size()); ++j)
        {
            const double v = step.values[static_cast<size_t> (j)];
            // Only a real difference marks the side as modified, while each value written counts
            // as present afterwards.
            if (side.logicalValues[static_cast<size_t> (j)] != v)
            {
                side.logicalValues[static_cast<size_t> (j)] = v;
                side.modified = true;
            }
            side.present[static_cast<size_t> (j)] = true;
        }
        side.stringParameters = step.stringValues;
    };

    switch (step.op)
    {
        case UndoInfo::opParameter:
            if (auto* p = set[step.paramIndex])
                p->setNormalizedValue (step.paramValue, true, ChangedBit::AllConsumers);
            break;
        case UndoInfo::opPreset:
            // Comes before the saved values, because choosing the preset would replace them.
            set.setCurrentPreset (step.presetIndex, true);
            // The values as they were then, edits of that preset included,
            // which choosing it again would not bring back (a factory preset
            // comes back as stored).
            if (! step.valueMap.empty())
            {
                applyValueMap();
                set.overwriteStringParameters (step.stringValues);
            }
            break;
        case UndoInfo::opResetPreset:
            applyValues();
            applyName();
            set.setStringParameters (step.stringValues);
            break;
        case UndoInfo::opSetAB:
            set.setAB (step.sideB);
            break;
        case UndoInfo::opCopyAB:
            // Copying A to B overwrites B, so B is what gets restored: on the live parameters if B
            // is active, otherwise in its stored state. The next case mirrors this for A.
            applyCopy (set.isBActive(), set.getStateBForEdit());
            break;
        case UndoInfo::opCopyBA:
            applyCopy (! set.isBActive(), set.getStateAForEdit());
            break;
        case UndoInfo::opRenamePreset:
            applyName();
            break;
        case UndoInfo::opParameters:
            applyValueMap();
            break;
        case UndoInfo::opStrings:
            set.setStringParameters (step.stringValues);
            break;
        case UndoInfo::opAddBand:
            // An added band is the last one, and later additions are undone before it, so removing
            // the last band hits the right one.
            set.removeLastBand();
            break;
        case UndoInfo::opRemoveBand:
            // The band has to exist before its values are applied, since the stored addresses
            // refer to its copies.
            set.addDynamicBand();
            applyValueMap();
            break;
        default:
            break;
    }
}

// Captures what applying step is about to replace, in the form loadStateFromUndoEntry reads. The
// two switches must stay in agreement: a field restored there has to be filled here.
void DadoParamManager::saveStateToUndoEntry (UndoEntry& out, const UndoEntry& step) const
{
    const auto& set = *paramManager;
    out.reset();
    out.op = step.op;

    auto sideValues = [&] (const ParamManager::Preset& side) {
        // A linked pair needs only the flag, as the matching load returns before reading values.
        out.wasLinked = set.isABLinked();
        if (out.wasLinked)
            return;
        out.values.resize (static_cast<size_t> (set.size()));
        for (int j = 0; j < set.size(); ++j)
            out.values[static_cast<size_t> (j)] = side.valueAt (j);
        out.stringValues = side.stringParameters;
    };

    switch (step.op)
    {
        case UndoInfo::opParameter:
        {
            out.paramIndex = step.paramIndex;
            auto* p = set[step.paramIndex];
            out.paramValue = p != nullptr ? p->getNormalizedValue() : 0.0f;
            break;
        }
        case UndoInfo::opPreset:
            out.presetIndex = set.getCurrentPreset();
            out.valueMap = presetStepValues();
            out.stringValues = set.getStringParameters();
            break;
        case UndoInfo::opResetPreset:
            out.values.resize (static_cast<size_t> (set.size()));
            for (int j = 0; j < set.size(); ++j)
            {
                auto* p = set[j];
                // A gap in the list is stored as 0, so positions still equal parameter indices.
                out.values[static_cast<size_t> (j)] = p != nullptr ? p->getLogicalValue() : 0.0;
            }
            out.presetName = set.getPresetName (set.getCurrentPreset());
            out.stringValues = set.getStringParameters();
            break;
        case UndoInfo::opSetAB:
            out.sideB = set.isBActive();
            break;
        case UndoInfo::opCopyAB:
            sideValues (set.getStateB());
            break;
        case UndoInfo::opCopyBA:
            sideValues (set.getStateA());
            break;
        case UndoInfo::opRenamePreset:
            out.presetName = set.getPresetName (set.getCurrentPreset());
            break;
        case UndoInfo::opParameters:
            // Saves exactly the parameters the step names, so the exchange leaves the others
            // alone.
            for (auto& [index, value] : step.valueMap)
            {
                auto* p = set[index];
                out.valueMap[index] = p != nullptr ? p->getNormalizedValue() : 0.0f;
            }
            break;
        case UndoInfo::opStrings:
            for (auto& [name, text] : step.stringValues)
                out.stringValues[name] = set.getStringParameter (name);
            break;
        case UndoInfo::opAddBand:
            // Band steps change their kind: the opposite of an addition is a removal and vice
            // versa. The values travel along, so a band that comes back gets them again.
            out.op = UndoInfo::opRemoveBand;
            out.presetIndex = step.presetIndex;
            out.valueMap = step.valueMap;
            break;
        case UndoInfo::opRemoveBand:
            out.op = UndoInfo::opAddBand;
            out.presetIndex = step.presetIndex;
            out.valueMap = step.valueMap;
            break;
        default:
            break;
    }
}

//==============================================================================
// String and band commands

void DadoParamManager::setStringValuesList (const StringParamMap& values, bool fromUI)
{
    const juce::ScopedLock sl (lock);
    auto& set = *paramManager;

    // Holds the old texts of the names that really differ, gathered before the write because they
    // are the undo data. If none differ, nothing is written or flagged.
    StringParamMap previous;
    for (auto& [name, text] : values)
        if (set.getStringParameter (name) != text)
            previous[name] = set.getStringParameter (name);
    if (previous.empty())
        return;

    set.setStringParameters (values);

    if (fromUI)
    {
        auto* newest = undoInfo.newestUndoStep();
        // A string change soon after another one joins its step, so a burst of them is undone
        // together. Writes that don't come from the editor leave no step.
        if (newest != nullptr && newest->op == UndoInfo::opStrings && UndoClock::now() - newest->time < glueMillis)
        {
            undoInfo.glueChangeStringParameters (previous);
        }
        else
        {
            undoInfo.pushChangeStringParameters (previous);
            undoChanged = true;
        }
        setParamChangeFlags (ChangeCause::Editor, -1);
    }
    else
    {
        setParamChangeFlags (ChangeCause::HostAutomation, -1);
    }
    abEqual = false;
    changedByUser = true;
}

void DadoParamManager::setStringValue (const juce::String& name, const juce::String& text, bool fromUI)
{
    setStringValuesList ({ { name, text } }, fromUI);
}

// Adds a band at the end and returns its 0-based number in newBand, which stays untouched on
// failure.
bool DadoParamManager::addNewDynamicBand (int& newBand)
{
    const juce::ScopedLock sl (lock);
    auto& set = *paramManager;
    // Without a registered band parameter nothing could be added.
    if (! set.hasBandParameters() || set.getNumBands() >= BandsParamList::maxBands)
        return false;

    set.addDynamicBand();
    newBand = set.getNumBands() - 1;
    if (undoEnabled)
    {
        // The step starts without values, as undoing it only removes the band. Values set right
        // afterwards are glued in by recordChangeFromUI.
        UndoEntry step;
        step.op = UndoInfo::opAddBand;
        step.presetIndex = newBand;
        undoInfo.pushUndoEntry (step);
        undoChanged = true;
    }
    abEqual = set.isABEqual();
    changedByUser = true;
    setParamChangeFlags (ChangeCause::BandAdded, -1);
    return true;
}

bool DadoParamManager::removeLastDynamicBand()
{
    const juce::ScopedLock sl (lock);
    auto& set = *paramManager;
    const int n = set.getNumBands();
    // Static bands stay: with 3 of them and no dynamic one, n - 1 is 2, which is below 3.
    if (n == 0 || n - 1 < set.getStaticBandCount())
        return false;

    const int band = n - 1;
    UndoEntry step;
    step.op = UndoInfo::opRemoveBand;
    step.presetIndex = band;
    // The values are read while the band still exists, for the undo step to restore. Each is keyed
    // by a band address: band 4 and member 7 give firstBandAddress + 407, so member numbers must
    // stay below 100 to keep bands apart.
    for (auto& [index, memberAndBand] : set.getBandMemberTable())
        if (memberAndBand.second == band)
            if (auto* p = set[index])
                step.valueMap[ParamManager::firstBandAddress + 100 * band + memberAndBand.first] = p->getNormalizedValue();
    set.forEachRegisteredMember ([&] (int member) {
        const int address = ParamManager::firstBandAddress + 100 * band + member;
        step.valueMap[address] = set[address]->getNormalizedValue();
    });

    if (undoEnabled)
    {
        undoInfo.pushUndoEntry (step);
        undoChanged = true;
    }
    // Follows the reading and the push, because afterwards the addresses no longer lead to this
    // band's copies.
    set.removeLastBand();
    abEqual = set.isABEqual();
    changedByUser = true;
    setParamChangeFlags (ChangeCause::BandRemoved, -1);
    return true;
}

void DadoParamManager::setFlatGain()
{
    for (int i = 0; i < paramManager->size(); ++i)
    {
        auto* p = (*paramManager)[i];
        // The default is a logical value and is converted for the normalized write. Going through
        // the editor's path makes the reset undoable.
        if (p != nullptr && (p->getFlags() & ParamFlag::FlatGain) != 0)
            changeParameterFromUI (i, p->logicalToNormalized (p->getDefaultValue()));
    }
}

void DadoParamManager::orderGroup (const std::vector<int>& group, int first, int last)
{
    const auto writes = paramManager->orderGroupHelper (group, first, last);
    // Taken for the whole series, so other writers that use the lock can't change the group
    // halfway through.
    const juce::ScopedLock sl (lock);
    for (auto& [index, value] : writes)
        changeParameterFromUI (index, value);
}
