/*
 * Keeps undo and redo steps in one fixed ring and converts them to and from XML. Undoable steps
 * run from oldest up to writePos, redoable ones from writePos up to redoEnd, and a push discards
 * the redoable part. To undo or redo, a caller peeks at the step, builds a step that holds the
 * present state, and passes it to applyUndo or applyRedo, which stores it in the same slot and
 * moves writePos across it. The field latest remembers which side of writePos was touched last, so
 * that values changed as a consequence can join that step.
 */
#include "params/UndoHistory.h"
#include "params/ParamText.h"

#include <atomic>
#include <cmath>

namespace UndoClock
{
namespace
{
// Null selects the JUCE millisecond counter. Relaxed order is enough for the pointer itself, but
// it does not publish any other data that a new source function reads.
std::atomic<Source> source { nullptr };
}

// Loads the pointer once, so the function that was tested is the one called even if setSource runs
// in between. The JUCE counter is a 32-bit millisecond count that wraps after about 49.7 days, so
// compare two times by their unsigned difference and not by which is larger.
uint32_t now()
{
    if (auto s = source.load (std::memory_order_relaxed))
        return s();
    return juce::Time::getMillisecondCounter();
}

void setSource (Source newSource)
{
    source.store (newSource, std::memory_order_relaxed);
}
} // namespace UndoClock

//==============================================================================
// Entry

DadoUndoInfo::UndoEntry::UndoEntry()
    : time (UndoClock::now())
{
}

void DadoUndoInfo::UndoEntry::reset()
{
    paramIndex = 0;
    paramValue = 0.0f;
    values.clear();
    presetIndex = 0;
    sideB = false;
    wasLinked = false;
    valueMap.clear();
    stringValues.clear();
    op = opNone;
    time = UndoClock::now();
}

// Merges one more parameter value into this step, where values are those to restore. A value
// already held by a parameter step wins: if parameter 3 was pushed with 0.2, gluing 0.5 for it
// changes nothing, and undo still goes back to 0.2. Gluing parameter 5 with 0.4 turns the step
// into opParameters with {3: 0.2, 5: 0.4}. For opAddBand the newest value wins instead, and other
// kinds ignore the call.
void DadoUndoInfo::UndoEntry::glueParameterChange (int index, float value)
{
    if (op == opParameter)
    {
        if (paramIndex == index)
            return;
        op = opParameters;
        // The single value has to enter the map before the new one, and before its fields are
        // zeroed below, or the first parameter would be lost from the step.
        valueMap[paramIndex] = paramValue;
        paramIndex = 0;
        paramValue = 0.0f;
    }

    if (op == opParameters)
        valueMap.emplace (index, value); // the older value always stays
    else if (op == opAddBand)
        valueMap[index] = value;
}

//==============================================================================
// Ring

DadoUndoInfo::DadoUndoInfo (int valueCountArg, int capacityArg)
    : entries (static_cast<size_t> (std::max (2, capacityArg))),
      capacity (std::max (2, capacityArg)),
      valueCount (std::max (0, valueCountArg))
{
}

void DadoUndoInfo::clear()
{
    ++revision;
    for (auto& entry : entries)
        entry.reset();
    oldest = writePos = redoEnd = 0;
    latest = Latest::none;
}

// Stores the step at writePos and ends the redoable range right after it. One slot stays free so
// that a full ring differs from an empty one: with capacity 4, the fourth push fills slot 3,
// writePos wraps to 0 and meets oldest, and oldest moves to 1. Slots 1 to 3 remain, so at most
// capacity - 1 steps are kept and the first one is dropped.
void DadoUndoInfo::pushUndoEntry (const UndoEntry& step)
{
    ++revision;
    redoEnd = writePos;
    entries[static_cast<size_t> (writePos)] = step;
    writePos = wrap (writePos + 1);
    redoEnd = writePos;
    if (oldest == writePos)
        oldest = wrap (writePos + 1);
    latest = Latest::newestUndo;
}

void DadoUndoInfo::pushChangeParameter (int index, float value)
{
    UndoEntry step;
    step.op = opParameter;
    step.paramIndex = index;
    step.paramValue = value;
    pushUndoEntry (step);
}

// An empty value map marks a step without values, and addToStepOfLatestChange will then add none
// to it later.
void DadoUndoInfo::pushChangePreset (int presetIndex, const std::map<int, float>& values, const StringParamMap& strings)
{
    UndoEntry step;
    step.op = opPreset;
    step.presetIndex = presetIndex;
    step.valueMap = values;
    step.stringValues = strings;
    pushUndoEntry (step);
}

// The array must hold at least valueCount doubles. They are copied here, so it need not outlive
// the call.
void DadoUndoInfo::pushResetPreset (const juce::String& name, const double* values, const StringParamMap& strings)
{
    UndoEntry step;
    step.op = opResetPreset;
    step.presetName = name;
    step.values.assign (values, values + valueCount);
    step.stringValues = strings;
    pushUndoEntry (step);
}

void DadoUndoInfo::pushSetAB (bool sideB)
{
    UndoEntry step;
    step.op = opSetAB;
    step.sideB = sideB;
    pushUndoEntry (step);
}

// Shared by both copy directions. When linked is set, the step carries neither values nor strings
// and the array is not read; otherwise it must hold at least valueCount doubles.
void DadoUndoInfo::pushCopy (int op, const double* values, const StringParamMap& strings, bool linked)
{
    UndoEntry step;
    step.op = op;
    step.wasLinked = linked;
    if (! linked)
    {
        step.values.assign (values, values + valueCount);
        step.stringValues = strings;
    }
    pushUndoEntry (step);
}

void DadoUndoInfo::pushCopyAB (const double* values, const StringParamMap& strings, bool linked)
{
    pushCopy (opCopyAB, values, strings, linked);
}

void DadoUndoInfo::pushCopyBA (const double* values, const StringParamMap& strings, bool linked)
{
    pushCopy (opCopyBA, values, strings, linked);
}

void DadoUndoInfo::pushRenamePreset (const juce::String& name)
{
    UndoEntry step;
    step.op = opRenamePreset;
    step.presetName = name;
    pushUndoEntry (step);
}

void DadoUndoInfo::pushChangeStringParameters (const StringParamMap& strings)
{
    UndoEntry step;
    step.op = opStrings;
    step.stringValues = strings;
    pushUndoEntry (step);
}

void DadoUndoInfo::pushChangeStringParameter (const juce::String& name, const juce::String& value)
{
    pushChangeStringParameters ({ { name, value } });
}

// Shortens the ring by one step at its far end and puts writePos there as well. It takes back the
// newest undo step only while nothing is redoable, such as directly after a push, because then
// writePos and redoEnd are equal.
void DadoUndoInfo::popUndoEntry()
{
    ++revision;
    if (redoEnd == oldest)
        return;
    entries[static_cast<size_t> (redoEnd)].reset();
    redoEnd = wrap (redoEnd - 1);
    writePos = redoEnd;
    latest = Latest::none;
}

// The pointer refers to a ring slot. Don't keep it across a push, an undo or a preset removal,
// since these overwrite slots or replace the whole array.
DadoUndoInfo::UndoEntry* DadoUndoInfo::newestUndoStep()
{
    if (! canUndo())
        return nullptr;
    return &entries[static_cast<size_t> (wrap (writePos - 1))];
}

// Renews the time of the newest step without changing its content, and makes it the step that
// addToStepOfLatestChange extends.
bool DadoUndoInfo::touchUndoEntry()
{
    auto* newest = newestUndoStep();
    if (newest == nullptr)
        return false;
    newest->time = UndoClock::now();
    latest = Latest::newestUndo;
    return true;
}

// True means that a newest step existed, not that the value was stored: glueParameterChange
// ignores kinds such as opSetAB, yet the time is renewed all the same.
bool DadoUndoInfo::glueChangeParameter (int index, float value)
{
    auto* newest = newestUndoStep();
    if (newest == nullptr)
        return false;
    newest->glueParameterChange (index, value);
    newest->time = UndoClock::now();
    latest = Latest::newestUndo;
    return true;
}

bool DadoUndoInfo::glueChangeStringParameters (const StringParamMap& strings)
{
    auto* newest = newestUndoStep();
    if (newest == nullptr)
        return false;
    for (auto& [name, text] : strings)
        newest->stringValues[name] = text;
    newest->time = UndoClock::now();
    latest = Latest::newestUndo;
    return true;
}

// Hands out a copy, so the caller can still use the step after applyUndo has overwritten its slot.
bool DadoUndoInfo::peekUndoEntry (UndoEntry& out) const
{
    if (! canUndo())
        return false;
    out = entries[static_cast<size_t> (wrap (writePos - 1))];
    return true;
}

bool DadoUndoInfo::peekRedoEntry (UndoEntry& out) const
{
    if (! canRedo())
        return false;
    out = entries[static_cast<size_t> (writePos)];
    return true;
}

// Needs the inverse built before the state is changed. If the step holds 0.2 for a parameter now
// at 0.7, the inverse holds 0.7; it replaces the step in its slot, which becomes the next one to
// redo. The number of steps stays the same, and no redo step is lost as it would be with a push.
bool DadoUndoInfo::applyUndo (const UndoEntry& inverse)
{
    if (! canUndo())
        return false;
    writePos = wrap (writePos - 1);
    entries[static_cast<size_t> (writePos)] = inverse;
    // The step just handled now lies at writePos and not before it, so values that follow from
    // this undo must be added there.
    latest = Latest::nextRedo;
    ++revision;
    return true;
}

// Mirror of applyUndo: the slot is written first and writePos moves past it afterwards, so the
// inverse ends up as the newest undo step.
bool DadoUndoInfo::applyRedo (const UndoEntry& inverse)
{
    if (! canRedo())
        return false;
    entries[static_cast<size_t> (writePos)] = inverse;
    writePos = wrap (writePos + 1);
    latest = Latest::newestUndo;
    ++revision;
    return true;
}

// Counts back from the newest step, which is n = 0. Any n out of range yields the slot before
// writePos, so check the count first when the ring may be empty.
const DadoUndoInfo::UndoEntry& DadoUndoInfo::getUndoItem (int n) const
{
    if (n >= 0 && n < getUndoItemsCount())
        return entries[static_cast<size_t> (wrap (writePos - 1 - n))];
    return entries[static_cast<size_t> (wrap (writePos - 1))];
}

// Counts forward from the next step to redo, which is n = 0. An n out of range yields the slot at
// writePos, whether or not it holds a redo step.
const DadoUndoInfo::UndoEntry& DadoUndoInfo::getRedoItem (int n) const
{
    if (n >= 0 && n < getRedoItemsCount())
        return entries[static_cast<size_t> (wrap (writePos + n))];
    return entries[static_cast<size_t> (writePos)];
}

// Adds a value that changed as a consequence of the latest push, undo or redo, so that it is
// reverted together with it. Returns false when there is no such step, as after a clear, a load or
// a preset removal; true only says that a step was found, since some kinds take no value.
bool DadoUndoInfo::addToStepOfLatestChange (int index, float valueBefore)
{
    UndoEntry* step = nullptr;
    if (latest == Latest::newestUndo && canUndo())
        step = &entries[static_cast<size_t> (wrap (writePos - 1))];
    else if (latest == Latest::nextRedo && canRedo())
        step = &entries[static_cast<size_t> (writePos)];
    if (step == nullptr)
        return false;

    // The value before is what the step's other side had: a step that never
    // touched the value left it so. A step that holds the value keeps its own.
    switch (step->op)
    {
        case opParameter:
        case opParameters:
            step->glueParameterChange (index, valueBefore);
            break;
        case opPreset:
            // A step without values (from an older project) restores no value.
            if (! step->valueMap.empty())
                step->valueMap.emplace (index, valueBefore);
            break;
        default:
            // The whole-state steps (reset, A/B, copies) restore every value
            // themselves; the others change none that anything follows.
            break;
    }
    return true;
}

// Removes what refers to preset p and returns the preset to go to, or 0 if the history names no
// other. It expects p to be the current preset, as the walk back starts from there. Example for p
// = 2: a switch away from preset 1, then an edit. The edit is dropped, the switch gives firstPrev
// = 1 and is then dropped too, because the caller lands on preset 1 anyway; the ring ends empty
// and 1 is returned.
int DadoUndoInfo::erradicatePresetFromHistory (int p)
{
    ++revision;
    // The redoable steps are given up, so the passes below deal with undo steps only.
    redoEnd = writePos;
    latest = Latest::none;
    int firstPrev = -1;
    const int undoCount = getUndoItemsCount();

    // Holds the preset that was current at the step being looked at. A preset step stores the
    // index that was current before the switch, so going from newest to oldest, each one tells
    // which preset the older edits belong to.
    int cur = p;
    for (int n = 0; n < undoCount; ++n)
    {
        auto& step = entries[static_cast<size_t> (wrap (writePos - 1 - n))];
        switch (step.op)
        {
            case opPreset:
                if (step.presetIndex == p)
                    step.op = opNone;
                else if (firstPrev == -1)
                    firstPrev = step.presetIndex;
                cur = step.presetIndex;
                break;
            case opParameter:
            case opResetPreset:
            case opRenamePreset:
            case opParameters:
                // Edits made while the deleted preset was current.
                if (cur == p)
                    step.op = opNone;
                break;
            default:
                break;
        }
    }

    // Dropping steps can leave switches that lead to the preset already current. After switches 1
    // to 2 to 1 to 2, the steps hold 1, 2, 1; removing 2 leaves two steps that both hold 1, and
    // this pass drops the older one.
    cur = p;
    for (int n = 0; n < undoCount; ++n)
    {
        auto& step = entries[static_cast<size_t> (wrap (writePos - 1 - n))];
        if (step.op != opPreset)
            continue;
        if (step.presetIndex == cur)
            step.op = opNone;
        else
            cur = step.presetIndex;
    }

    // Survivors are packed from oldest to newest into a new array starting at slot 0. Undo steps
    // number at most capacity - 1, so j is still a valid slot when it becomes writePos.
    std::vector<UndoEntry> fresh (static_cast<size_t> (capacity));
    int j = 0;
    for (int n = 0; n < undoCount; ++n)
    {
        const auto& step = entries[static_cast<size_t> (wrap (oldest + n))];
        if (step.op != opNone)
            fresh[static_cast<size_t> (j++)] = step;
    }
    if (j > 0 && fresh[static_cast<size_t> (j - 1)].op == opPreset && fresh[static_cast<size_t> (j - 1)].presetIndex == firstPrev)
        fresh[static_cast<size_t> (--j)].reset();

    entries.swap (fresh);
    oldest = 0;
    writePos = redoEnd = j;
    return firstPrev >= 0 ? firstPrev : 0;
}

//==============================================================================
// Saved form

namespace
{
// With evenEmpty set, the child element is written even without any strings. The string names
// become XML attribute names, so they must be valid as such.
void writeStrings (juce::XmlElement& ui, const DadoUndoInfo::UndoEntry& step, bool evenEmpty)
{
    if (step.stringValues.empty() && ! evenEmpty)
        return;
    auto* sp = ui.createNewChildElement ("sp");
    for (auto& [name, text] : step.stringValues)
        sp->setAttribute (name, text);
}

void writeValueList (juce::XmlElement& ui, const DadoUndoInfo::UndoEntry& step)
{
    ui.setAttribute ("ab", step.wasLinked ? 1 : 0);
    if (step.wasLinked)
        return;
    for (size_t i = 0; i < step.values.size(); ++i)
        ParamText::setDoubleAttribute (ui, "pvl" + juce::String (static_cast<int> (i)), step.values[i]);
    writeStrings (ui, step, false);
}

// Numbers the pairs in index order: {3: 0.25, 5: 0.5} gives n = 2, with p0 and v0 for parameter 3
// and p1 and v1 for parameter 5. readValueMap depends on these names.
void writeValueMap (juce::XmlElement& ui, const DadoUndoInfo::UndoEntry& step)
{
    ui.setAttribute ("n", static_cast<int> (step.valueMap.size()));
    int k = 0;
    for (auto& [index, value] : step.valueMap)
    {
        ui.setAttribute ("p" + juce::String (k), index);
        ParamText::setDoubleAttribute (ui, "v" + juce::String (k), static_cast<double> (value));
        ++k;
    }
}

void readStrings (const juce::XmlElement& ui, StringParamMap& strings)
{
    if (auto* sp = ui.getChildByName ("sp"))
        for (int i = 0; i < sp->getNumAttributes(); ++i)
            strings[sp->getAttributeName (i)] = sp->getAttributeValue (i);
}

// Limits the number to 0 to 1. The finite test comes first because infinity would otherwise be
// clamped to a plausible end value; finite is only ever cleared here, so one flag can cover a
// whole step.
float readNormalized (const juce::XmlElement& ui, const juce::String& name, bool& finite)
{
    const double v = ui.getDoubleAttribute (name);
    if (! std::isfinite (v))
    {
        finite = false;
        return 0.0f;
    }
    return static_cast<float> (juce::jlimit (0.0, 1.0, v));
}

void readValueMap (const juce::XmlElement& ui, DadoUndoInfo::UndoEntry& step, bool& finite)
{
    // The count comes from the file: never walk further than the attributes
    // that are actually there.
    const int n = juce::jmin (ui.getIntAttribute ("n"), ui.getNumAttributes());
    for (int k = 0; k < n; ++k)
        step.valueMap[ui.getIntAttribute ("p" + juce::String (k))] = readNormalized (ui, "v" + juce::String (k), finite);
}
} // namespace

// Writes undoable and redoable steps alike, from oldest to newest. The newest undoable one is
// marked active, which lets loadFromXml find the border between the two again.
void DadoUndoInfo::saveToXml (juce::XmlElement& parent) const
{
    auto undo = std::make_unique<juce::XmlElement> ("undo");
    const int total = wrap (redoEnd - oldest);
    const int newest = wrap (writePos - 1);

    for (int n = 0; n < total; ++n)
    {
        const int slot = wrap (oldest + n);
        const auto& step = entries[static_cast<size_t> (slot)];
        auto* ui = undo->createNewChildElement ("ui");
        ui->setAttribute ("op", step.op);

        switch (step.op)
        {
            case opParameter:
                ui->setAttribute ("pi", step.paramIndex);
                ParamText::setDoubleAttribute (*ui, "nv", static_cast<double> (step.paramValue));
                break;
            case opPreset:
                ui->setAttribute ("pi", step.presetIndex);
                if (! step.valueMap.empty())
                    writeValueMap (*ui, step);
                writeStrings (*ui, step, false);
                break;
            case opResetPreset:
                ui->setAttribute ("pn", step.presetName);
                writeValueList (*ui, step);
                break;
            case opCopyAB:
            case opCopyBA:
                writeValueList (*ui, step);
                break;
            case opSetAB:
                ui->setAttribute ("is_b", step.sideB ? 1 : 0);
                break;
            case opRenamePreset:
                ui->setAttribute ("pn", step.presetName);
                break;
            case opParameters:
                writeValueMap (*ui, step);
                break;
            case opStrings:
                writeStrings (*ui, step, true);
                break;
            case opAddBand:
            case opRemoveBand:
                ui->setAttribute ("pi", step.presetIndex);
                writeValueMap (*ui, step);
                break;
            default:
                break;
        }

        if (canUndo() && slot == newest)
            ui->setAttribute ("active", 1);
    }

    // The parent element takes ownership, hence the release.
    parent.addChildElement (undo.release());
}

bool DadoUndoInfo::isUsableLoadedStep (const UndoEntry& step) const
{
    // A whole-state step must carry every value; "linked" ones carry none and
    // would make undo read past the end.
    if (step.op == opResetPreset && static_cast<int> (step.values.size()) < valueCount)
        return false;
    if ((step.op == opCopyAB || step.op == opCopyBA) && ! step.wasLinked && static_cast<int> (step.values.size()) < valueCount)
        return false;
    return true;
}

// Reads the steps in file order and pushes each one, so they are added after the undo steps
// already in the ring; clear it first if they are to replace them.
void DadoUndoInfo::loadFromXml (const juce::XmlElement& state)
{
    ++revision;
    latest = Latest::none;
    auto* undo = state.getChildByName ("undo");
    if (undo == nullptr)
        return;

    // The write position right after the active step. With three steps loaded into an empty ring
    // of capacity 5 and the second marked active, this is 2 while redoEnd is 3, so writePos goes
    // back to 2 and the third step can be redone.
    int activeWritePos = -1;
    for (auto* ui : undo->getChildIterator())
    {
        if (! ui->hasTagName ("ui"))
            continue;

        UndoEntry step;
        step.op = ui->getIntAttribute ("op");
        // Starts fresh for every step, so one number that is not finite drops its whole step but
        // not the ones around it.
        bool finite = true;

        auto readValueList = [&] {
            step.wasLinked = ui->getBoolAttribute ("ab");
            if (step.wasLinked)
                return;
            // Sized by valueCount and not by the file, so the list has the length that whole-state
            // steps need; extra attributes are ignored.
            step.values.resize (static_cast<size_t> (valueCount));
            for (int i = 0; i < valueCount; ++i)
            {
                step.values[static_cast<size_t> (i)] = ui->getDoubleAttribute ("pvl" + juce::String (i));
                finite = finite && std::isfinite (step.values[static_cast<size_t> (i)]);
            }
            readStrings (*ui, step.stringValues);
        };

        switch (step.op)
        {
            case opParameter:
                step.paramIndex = ui->getIntAttribute ("pi");
                step.paramValue = readNormalized (*ui, "nv", finite);
                break;
            case opPreset:
                step.presetIndex = ui->getIntAttribute ("pi");
                readValueMap (*ui, step, finite);
                readStrings (*ui, step.stringValues);
                break;
            case opResetPreset:
                step.presetName = ui->getStringAttribute ("pn");
                readValueList();
                break;
            case opCopyAB:
            case opCopyBA:
                readValueList();
                break;
            case opSetAB:
                step.sideB = ui->getBoolAttribute ("is_b");
                break;
            case opRenamePreset:
                step.presetName = ui->getStringAttribute ("pn");
                break;
            case opStrings:
                readStrings (*ui, step.stringValues);
                break;
            case opAddBand:
            case opRemoveBand:
                step.presetIndex = ui->getIntAttribute ("pi");
                readValueMap (*ui, step, finite);
                break;
            case opParameters:
                readValueMap (*ui, step, finite);
                break;
            default:
                break;
        }

        // Damaged steps are dropped: applying them could only do harm.
        if (! finite || ! isUsableLoadedStep (step))
            continue;

        pushUndoEntry (step);
        if (ui->getBoolAttribute ("active"))
            activeWritePos = writePos;
    }

    // The active step must still be in the ring after later pushes.
    if (activeWritePos >= 0 && wrap (activeWritePos - oldest) <= wrap (redoEnd - oldest) && activeWritePos != oldest)
        writePos = activeWritePos;
    // The pushes above set this to newestUndo. Loading is not an edit, so it is cleared again, or
    // the next dependent value would be added to a loaded step.
    latest = Latest::none;
}
