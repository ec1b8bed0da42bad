// Clipboard text pasted as a state code: the steps of the editor's paste
// (size limit, trim, the manager's single-element check and load, the preset
// name the code carries, the user preset made from it), on a fresh product
// set-up per input.
#include "FuzzSupport.h"
#include "ProductChecks.h"

#include "editor/PresetNameOverlays.h"
#include "editor/QuendalEditor.h"
#include "editor/SharePresetOverlay.h"
#include "params/ParamText.h"
#include "processor/SorvaneParameters.h"

namespace
{
juce::String wholeState (const DadoParamManager& manager)
{
    juce::XmlElement root ("state");
    manager.saveState (root);
    return root.toString();
}
} // namespace

SORVANE_FUZZ_TARGET (clipboard_paste)
{
    fuzz::prepareProcess();
    fuzz::resetConfiguration();
    auto manager = SorvaneParameters::createManager();

    // The clipboard's bytes as the toolkit hands them over: verbatim, valid
    // UTF-8 or not.
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (size));
    const auto before = wholeState (*manager);
    if (! ParamText::isValidUtf8 (text) || text.getNumBytesAsUTF8() > static_cast<size_t> (QuendalEditor::maxStateCodeBytes))
    {
        // The manager refuses such text by itself as well.
        if (! ParamText::isValidUtf8 (text))
            FUZZ_CHECK (! manager->setStateFromCode (text, QuendalEditor::getStateCodeTag(), true));
        FUZZ_CHECK (wholeState (*manager) == before);
        return 0;
    }
    const auto code = text.trim();

    // The share dialog puts a name into our own code; the paste reads it back.
    const auto name = NameRules::filter (text.substring (0, 40));
    const auto ownCode = manager->getStateCode (QuendalEditor::getStateCodeTag());
    FUZZ_CHECK (ShareCode::presetNameOf (ShareCode::withPresetName (ownCode, name)) == name);

    if (! manager->setStateFromCode (code, QuendalEditor::getStateCodeTag(), true))
    {
        // A refused code changes nothing.
        FUZZ_CHECK (wholeState (*manager) == before);
        return 0;
    }
    fuzz::checkValues (manager->getParamManager());

    const auto presetName = ShareCode::presetNameOf (code).trim();
    if (presetName.isEmpty() || ! NameRules::canCreatePreset (presetName, manager.get()))
        return 0;

    const int slot = manager->getParamManager().getFreeUserPreset (manager->getConfigFileName());
    if (slot < 0 || ! manager->saveCurrentFactoryPresetAsUserFromUI (slot, presetName))
        return 0;

    // The preset is on disk under its name: a new instance finds it.
    DadoParamManager::cleanupLastInstance();
    auto reopened = SorvaneParameters::createManager();
    FUZZ_CHECK (reopened->getPresetName (slot) == presetName);
    fuzz::checkValues (reopened->getParamManager());
    return 0;
}
