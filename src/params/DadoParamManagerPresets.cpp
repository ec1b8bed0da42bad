#include "params/DadoParamManager.h"
#include "params/ParamText.h"

namespace
{
bool isXmlSpace (juce::juce_wchar c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whether text is exactly one element named name holding only double-quoted
// attributes: the form of a clipboard code. JUCE's parser forgives truncated
// and trailing text, which a paste must not.
bool isSingleElement (const juce::String& text, const juce::String& name)
{
    auto p = text.getCharPointer();
    auto skipSpace = [&p] {
        while (! p.isEmpty() && isXmlSpace (*p))
            ++p;
    };
    auto accept = [&p] (const juce::String& word) {
        auto q = p;
        for (auto w = word.getCharPointer(); ! w.isEmpty(); ++w, ++q)
            if (*q != *w)
                return false;
        p = q;
        return true;
    };

    skipSpace();
    if (! accept ("<" + name))
        return false;
    for (;;)
    {
        const bool spaced = ! p.isEmpty() && isXmlSpace (*p);
        skipSpace();
        if (accept ("/>"))
            break;
        if (accept (">"))
        {
            skipSpace();
            if (! accept ("</" + name))
                return false;
            skipSpace();
            if (! accept (">"))
                return false;
            break;
        }
        if (! spaced)
            return false;
        int nameLength = 0;
        while (! p.isEmpty() && ! isXmlSpace (*p) && *p != '=' && *p != '/' && *p != '>' && *p != '"')
        {
            ++p;
            ++nameLength;
        }
        skipSpace();
        if (nameLength == 0 || ! accept ("="))
            return false;
        skipSpace();
        if (! accept ("\""))
            return false;
        while (! p.isEmpty() && *p != '"' && *p != '<')
            ++p;
        if (! accept ("\""))
            return false;
    }
    skipSpace();
    return p.isEmpty();
}
} // namespace

void DadoParamManager::refresh (unsigned cause)
{
    abEqual = paramManager->isABEqual();
    changedByUser = paramManager->isChangedByUser();
    if (cause == 0)
        return;
    // The whole setting that came last says why the values are what they
    // are: a program chosen after a state load, before anyone looked, leaves
    // no saved state behind (whose knobs would be kept as saved).
    constexpr unsigned wholeSetting = ChangeCause::Paste | ChangeCause::Preset | ChangeCause::StateLoaded | ChangeCause::PresetObject;
    auto& set = *paramManager;
    for (int i = 0; i < set.size(); ++i)
        if (auto* p = set[i])
            p->removeChangeCauseBits (wholeSetting & ~cause);
    setParamChangeFlags (cause, -1);
}

void DadoParamManager::recordResetPreset()
{
    if (! undoEnabled)
        return;
    auto& set = *paramManager;
    std::vector<double> values (static_cast<size_t> (set.size()), 0.0);
    for (int j = 0; j < set.size(); ++j)
        if (auto* p = set[j])
            values[static_cast<size_t> (j)] = p->getLogicalValue();
    undoInfo.pushResetPreset (set.getPresetName (set.getCurrentPreset()), values.data(), set.getStringParameters());
    undoChanged = true;
}

std::map<int, float> DadoParamManager::presetStepValues() const
{
    // Values kept on a preset change are no part of a preset: a step that
    // restored them would undo the user's later changes of them.
    std::map<int, float> values;
    const auto& set = *paramManager;
    for (int j = 0; j < set.size(); ++j)
        if (auto* p = set[j]; p != nullptr && (p->getFlags() & ParamFlag::KeepOnPresetChange) == 0)
            values.emplace_hint (values.end(), j, p->getNormalizedValue());
    return values;
}

//==============================================================================
// Selection

void DadoParamManager::selectPresetFromUI (int index)
{
    const juce::ScopedLock sl (lock);
    auto& set = *paramManager;
    // Nothing to choose (no such preset, or the one current and applied):
    // nothing changes, so no step is left for an arrow that would change nothing.
    const bool changes = set.isPresetIndexValid (index) && (index != set.getCurrentPreset() || ! set.isPresetApplied());
    if (changes && undoEnabled)
    {
        undoInfo.pushChangePreset (set.getCurrentPreset(), presetStepValues(), set.getStringParameters());
        undoChanged = true;
    }
    set.setCurrentPreset (index, true);
    refresh (ChangeCause::Preset);
}

void DadoParamManager::selectPresetFromHost (int index)
{
    const juce::ScopedLock sl (lock);
    const auto& set = *paramManager;
    if (index < 0 || index >= set.getNumPresets() || set.isEmptyUserPreset (index))
        return;
    // As the editor's selection, with its undo step: the steps before it
    // hold values of the preset that was current then, so an undo that could
    // not step back over the choice would put them onto this one. (A host
    // reopening a project sets the saved program before it loads the saved
    // state, whose history then replaces this one.)
    selectPresetFromUI (index);
}

bool DadoParamManager::stepPresetFromUI (bool upwards)
{
    const juce::ScopedLock sl (lock);
    if (undoEnabled)
    {
        undoInfo.pushChangePreset (paramManager->getCurrentPreset(), presetStepValues(), paramManager->getStringParameters());
        undoChanged = true;
    }
    const bool stepped = upwards ? paramManager->nextPreset() : paramManager->prevPreset();
    // Nowhere to go: the step recorded above is withdrawn again.
    if (! stepped && undoEnabled)
        undoInfo.popUndoEntry();
    refresh (ChangeCause::Preset);
    return stepped;
}

bool DadoParamManager::nextPresetFromUI()
{
    return stepPresetFromUI (true);
}

bool DadoParamManager::prevPresetFromUI()
{
    return stepPresetFromUI (false);
}

//==============================================================================
// Renaming

void DadoParamManager::renamePresetFromHost (int index, const juce::String& name)
{
    const juce::ScopedLock sl (lock);
    auto& set = *paramManager;
    if (! set.isPresetIndexValid (index))
        return;

    const bool current = index == set.getCurrentPreset();
    if (current && undoEnabled)
    {
        undoInfo.pushRenamePreset (set.getPresetName (index));
        undoChanged = true;
    }

    if (set.setPresetName (index, name))
        changedByUser = true;
    else if (current && undoEnabled)
        undoInfo.popUndoEntry();
}

void DadoParamManager::renameCurrentPresetFromUI (const juce::String& name)
{
    const juce::ScopedLock sl (lock);
    renamePresetFromHost (paramManager->getCurrentPreset(), name);
}

//==============================================================================
// Saving, resetting and deleting

bool DadoParamManager::saveCurrentUserPresetFromUI()
{
    const juce::ScopedLock sl (lock);
    const juce::ScopedLock fl (file_guard);
    const bool written = paramManager->saveCurrentPreset (configFileName);
    if (written)
        changedByUser = false;
    return written;
}

bool DadoParamManager::saveCurrentUserPresetFromUI (const juce::String& name)
{
    const juce::ScopedLock sl (lock);
    const juce::ScopedLock fl (file_guard);
    auto& set = *paramManager;
    if (! set.saveCurrentPreset (configFileName, name))
        return false;
    if (name != set.getPresetName (set.getCurrentPreset()))
        renameCurrentPresetFromUI (name);
    changedByUser = false;
    return true;
}

juce::String DadoParamManager::getPresetFileProblem() const
{
    const juce::ScopedLock sl (lock);
    return paramManager->getPresetFileProblem();
}

bool DadoParamManager::saveCurrentPresetAsDefaultFromUI()
{
    const juce::ScopedLock sl (lock);
    const juce::ScopedLock fl (file_guard);
    return paramManager->saveCurrentPresetAsDefault (configFileName);
}

bool DadoParamManager::saveCurrentFactoryPresetAsUserFromUI (int userSlot, const juce::String& name)
{
    const juce::ScopedLock sl (lock);
    const juce::ScopedLock fl (file_guard);
    return paramManager->saveCurrentPresetAs (configFileName, userSlot, name);
}

bool DadoParamManager::revertDefaultPresetFromUI()
{
    const juce::ScopedLock sl (lock);
    recordResetPreset();
    const juce::ScopedLock fl (file_guard);
    if (paramManager->revertDefaultPresetFromUI (configFileName))
        return true;
    // Nothing changed: the step recorded above is withdrawn again.
    if (undoEnabled)
        undoInfo.popUndoEntry();
    return false;
}

void DadoParamManager::resetCurrentPresetFromUI()
{
    const juce::ScopedLock sl (lock);
    recordResetPreset();

    auto& set = *paramManager;
    const int current = set.getCurrentPreset();
    const bool fromFile = current >= set.getNumFactoryPresets() || (current == 0 && set.getPreset (0).stored);
    if (fromFile)
    {
        const juce::ScopedLock fl (file_guard);
        set.loadCurrentPreset (configFileName);
    }
    else
    {
        set.resetCurrentPreset();
    }
    abEqual = set.isABEqual();
    changedByUser = false;
    setParamChangeFlags (ChangeCause::Preset, -1);
}

void DadoParamManager::resetCurrentPresetFromUIPartially (int first, int last)
{
    const juce::ScopedLock sl (lock);
    auto& set = *paramManager;
    if (undoEnabled)
    {
        UndoEntry step;
        step.op = UndoInfo::opParameters;
        for (int i = first; i <= last; ++i)
            if (auto* p = set[i])
                step.valueMap[i] = p->getNormalizedValue();
        undoInfo.pushUndoEntry (step);
        undoChanged = true;
    }
    set.resetCurrentPresetPartially (first, last);
    abEqual = set.isABEqual();
    changedByUser = true;
    if (first <= -1 && -1 <= last)
        setParamChangeFlags (ChangeCause::PresetPartReset, -1);
    else
        for (int i = first; i <= last; ++i)
            setParamChangeFlags (ChangeCause::PresetPartReset, i);
}

bool DadoParamManager::deleteCurrentUserPreset()
{
    const juce::ScopedLock sl (lock);
    const juce::ScopedLock fl (file_guard);
    auto& set = *paramManager;
    const int index = set.getCurrentPreset();
    if (index < set.getNumFactoryPresets())
        return false;

    // A file we cannot read or write keeps the preset: deleting it only in
    // memory would bring it back with the next session.
    if (! set.deleteUserPreset (configFileName, index))
        return false;

    resetCurrentPresetFromUI();
    const int back = undoInfo.erradicatePresetFromHistory (index);
    set.setCurrentPreset (back, true);
    return true;
}

//==============================================================================
// A and B

void DadoParamManager::setSideFromUI (bool b)
{
    const juce::ScopedLock sl (lock);
    if (undoEnabled)
    {
        undoInfo.pushSetAB (paramManager->isBActive());
        undoChanged = true;
    }
    paramManager->setAB (b);
    changedByUser = paramManager->isChangedByUser();
    setParamChangeFlags (ChangeCause::ABSwitch, -1);
}

void DadoParamManager::setAFromUI()
{
    setSideFromUI (false);
}

void DadoParamManager::setBFromUI()
{
    setSideFromUI (true);
}

void DadoParamManager::copySideFromUI (bool aToB)
{
    const juce::ScopedLock sl (lock);
    auto& set = *paramManager;
    if (undoEnabled)
    {
        // The side that the copy overwrites, as it is now.
        const auto& target = aToB ? set.getStateB() : set.getStateA();
        std::vector<double> values (static_cast<size_t> (set.size()));
        for (int j = 0; j < set.size(); ++j)
            values[static_cast<size_t> (j)] = target.valueAt (j);
        if (aToB)
            undoInfo.pushCopyAB (values.data(), target.stringParameters, set.isABLinked());
        else
            undoInfo.pushCopyBA (values.data(), target.stringParameters, set.isABLinked());
        undoChanged = true;
    }
    if (aToB)
        set.copyAB();
    else
        set.copyBA();
    abEqual = true;
}

void DadoParamManager::copyABFromUI()
{
    copySideFromUI (true);
}

void DadoParamManager::copyBAFromUI()
{
    copySideFromUI (false);
}

//==============================================================================
// Queries and whole states

juce::String DadoParamManager::getPresetName (int index) const
{
    const juce::ScopedLock sl (lock);
    const auto name = paramManager->getPresetName (index);
    return name.isEmpty() ? juce::String ("N/A") : name;
}

juce::String DadoParamManager::getCurrentPresetName() const
{
    const juce::ScopedLock sl (lock);
    return paramManager->getPresetName (paramManager->getCurrentPreset());
}

bool DadoParamManager::isPresetNameTaken (const juce::String& name, bool ignoreCase) const
{
    const juce::ScopedLock sl (lock);
    for (int i = 0; i < paramManager->getNumPresets(); ++i)
    {
        const auto existing = paramManager->getPresetName (i);
        if (ignoreCase ? existing.toLowerCase() == name.toLowerCase() : existing == name)
            return true;
    }
    return false;
}

void DadoParamManager::setStateFromPreset (const ParamManager::Preset& preset)
{
    const juce::ScopedLock sl (lock);
    recordResetPreset();
    paramManager->setStateFromPreset (preset);
    refresh (ChangeCause::PresetObject);
}

void DadoParamManager::copyStateToPreset (ParamManager::Preset& preset) const
{
    const juce::ScopedLock sl (lock);
    paramManager->copyStateToPreset (preset);
}

void DadoParamManager::saveState (juce::XmlElement& root) const
{
    const juce::ScopedLock sl (lock);
    paramManager->saveState (root);
    undoInfo.saveToXml (root);
}

void DadoParamManager::loadState (const juce::XmlElement& root)
{
    const juce::ScopedLock sl (lock);
    paramManager->loadState (root);
    if (undoEnabled)
    {
        // The saved history as it was, not added to what this instance held:
        // those steps were made on values the state has replaced.
        undoInfo.clear();
        undoInfo.loadFromXml (root);
        undoChanged = true;
    }
    refresh (ChangeCause::StateLoaded);
}

void DadoParamManager::getStateForCopy (juce::XmlElement& element) const
{
    const juce::ScopedLock sl (lock);
    paramManager->saveActiveValues (element, false);
}

void DadoParamManager::setStateFromPaste (const juce::XmlElement& element, bool fromSavedState)
{
    const juce::ScopedLock sl (lock);
    recordResetPreset();
    paramManager->loadActiveValues (element, fromSavedState);
    refresh (ChangeCause::Paste);
}

juce::String DadoParamManager::getStateCode (const juce::String& rootName) const
{
    juce::XmlElement element (rootName);
    getStateForCopy (element);
    return element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

bool DadoParamManager::setStateFromCode (const juce::String& code, const juce::String& rootName, bool fromSavedState)
{
    // Clipboard text is outside input: anything but one well-formed element of
    // the right name, in well-formed UTF-8, is refused before it can touch a value.
    if (! ParamText::isValidUtf8 (code) || ! isSingleElement (code, rootName))
        return false;
    const auto element = juce::parseXML (code);
    if (element == nullptr || ! element->hasTagName (rootName))
        return false;
    setStateFromPaste (*element, fromSavedState);
    return true;
}
