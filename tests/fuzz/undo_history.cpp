// Any bytes as the state element whose "undo" child a project brings along:
// the history loaded, its texts, its saved form read back unchanged, every step
// undone and redone, a new edit on top, and a deleted preset taken out of it.
#include "FuzzSupport.h"
#include "ProductChecks.h"

#include "params/ParamFlags.h"
#include "params/ParamText.h"
#include "processor/SorvaneParameters.h"

namespace
{
// Every edit of the run a step of its own: far apart on the history's clock.
uint32_t slowClock()
{
    static uint32_t now = 0;
    return now += 10000;
}

juce::String savedForm (const DadoParamManager::UndoInfo& history)
{
    juce::XmlElement state ("state");
    history.saveToXml (state);
    return state.toString();
}

void walkTexts (const DadoParamManager& manager)
{
    for (int n = 0; n < manager.undoInfo.getUndoItemsCount(); ++n)
        manager.getUndoItemText (n);
    for (int n = 0; n < manager.undoInfo.getRedoItemsCount(); ++n)
        manager.getRedoItemText (n);
}

void undoAll (DadoParamManager& manager)
{
    int steps = 0;
    while (manager.undo())
        FUZZ_CHECK (++steps < DadoParamManager::historyCapacity);
}

void redoAll (DadoParamManager& manager)
{
    int steps = 0;
    while (manager.redo())
        FUZZ_CHECK (++steps < DadoParamManager::historyCapacity);
}
} // namespace

SORVANE_FUZZ_TARGET (undo_history)
{
    fuzz::prepareProcess();
    fuzz::Input input (data, size);
    const int deletedPreset = input.byte();
    const auto text = input.field (0);
    // The history arrives inside a saved state, which is read only within the
    // parser's bounds.
    if (! ParamText::isValidUtf8 (text) || ! ParamText::isParsableXml (text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return 0;
    const auto state = juce::parseXML (text);
    if (state == nullptr)
        return 0;

    fuzz::resetConfiguration();
    UndoClock::setSource (&slowClock);
    auto manager = SorvaneParameters::createManager();
    auto& history = manager->undoInfo;
    const int valueCount = manager->getParamManager().size();

    history.loadFromXml (*state);
    FUZZ_CHECK (history.getUndoItemsCount() + history.getRedoItemsCount() < DadoParamManager::historyCapacity);
    walkTexts (*manager);

    // The saved form of what was loaded reads back as the same history.
    const auto saved = savedForm (history);
    DadoParamManager::UndoInfo reread (valueCount, DadoParamManager::historyCapacity);
    if (const auto savedState = juce::parseXML (saved))
        reread.loadFromXml (*savedState);
    FUZZ_CHECK (savedForm (reread) == saved);

    const auto& set = manager->getParamManager();
    undoAll (*manager);
    fuzz::checkValues (set);
    walkTexts (*manager);
    redoAll (*manager);
    fuzz::checkValues (set);

    // Half-way back, then a new edit: the redo steps are gone.
    for (int n = history.getUndoItemsCount() / 2; n > 0; --n)
        manager->undo();
    int edited = 0;
    while (edited < set.size() && (set[edited]->getFlags() & ParamFlag::NoUndo) != 0)
        ++edited;
    const float current = set[edited]->getNormalizedValue();
    manager->changeParameterFromUI (edited, current < 0.5f ? 0.75f : 0.25f);
    FUZZ_CHECK (! history.canRedo());

    // A user preset deleted: its steps leave the history, the rest still applies.
    history.erradicatePresetFromHistory (set.getNumFactoryPresets() + deletedPreset % set.getNumUserPresets());
    walkTexts (*manager);
    undoAll (*manager);
    redoAll (*manager);
    fuzz::checkValues (set);
    UndoClock::setSource (nullptr);
    return 0;
}
