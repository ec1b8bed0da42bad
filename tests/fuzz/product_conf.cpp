// Any bytes as "Sorvane.conf": the product set-up that reads it (user presets,
// snap lists), the values the editor reads from it, every user preset selected
// and reloaded from the file, and then writes: a file that is not a readable
// configuration is never replaced, and a readable one keeps its presets.
#include "FuzzSupport.h"
#include "ProductChecks.h"

#include "editor/QuendalEditor.h"
#include "params/ParamText.h"
#include "processor/SorvaneParameters.h"

namespace
{
bool isReadableConfiguration (const juce::File& file)
{
    const auto root = ParamText::parseXmlFile (file);
    return root != nullptr && root->hasTagName (ParamManager::XML_ROOT_TAG);
}

juce::StringArray userPresetNames (const DadoParamManager& manager)
{
    const auto& set = manager.getParamManager();
    juce::StringArray names;
    for (int i = set.getNumFactoryPresets(); i < set.getNumPresets(); ++i)
        names.add (set.getPreset (i).name);
    return names;
}
} // namespace

SORVANE_FUZZ_TARGET (product_conf)
{
    fuzz::prepareProcess();
    fuzz::resetConfiguration();
    const auto file = fuzz::configFile (SorvaneParameters::configFileName);
    fuzz::writeFile (file, data, size);
    const bool readable = isReadableConfiguration (file);

    auto manager = SorvaneParameters::createManager();
    auto& set = manager->getParamManager();
    fuzz::checkValues (set);
    for (int i = 0; i < set.getNumPresets(); ++i)
        fuzz::checkPreset (set, set.getPreset (i));

    // The values the editor reads, through the editor's own parsers.
    juce::String value;
    if (manager->getConfigValue ("ui_scale", "scale", value))
    {
        const float scale = EditorSettings::parseScale (value, 1.5f);
        FUZZ_CHECK (scale >= 1.0f && scale <= 1.5f);
    }
    if (manager->getConfigValue ("refreshRate", "fps", value))
    {
        const int rate = EditorSettings::parseFrameRate (value);
        FUZZ_CHECK (rate >= 5 && rate <= 100);
    }
    if (manager->getConfigValue ("last_update_check", "version", value))
        VersionCheck::evaluate (value);

    // Every preset selected; the user presets reloaded from the file.
    const auto names = userPresetNames (*manager);
    for (int i = 0; i < set.getNumPresets(); ++i)
    {
        manager->selectPresetFromHost (i);
        if (set.getCurrentPreset() >= set.getNumFactoryPresets())
            manager->resetCurrentPresetFromUI();
        fuzz::checkValues (set);
    }
    manager->selectPresetFromHost (0);
    while (manager->undo())
        ;

    // Writing a value and a preset.
    const bool valueWritten = manager->setConfigValue ("fuzz", "written", "yes");
    FUZZ_CHECK (valueWritten == readable);
    const int slot = set.getFreeUserPreset (manager->getConfigFileName());
    if (slot >= 0)
        manager->saveCurrentFactoryPresetAsUserFromUI (slot, "Fuzzed Preset");

    if (! readable)
    {
        FUZZ_CHECK (fuzz::readFile (file) == fuzz::bytes (data, size));
        return 0;
    }

    // A new instance reads the value and every preset there was, plus the new one.
    DadoParamManager::cleanupLastInstance();
    auto reopened = SorvaneParameters::createManager();
    FUZZ_CHECK (reopened->getConfigValue ("fuzz", "written", value) && value == "yes");
    const auto after = userPresetNames (*reopened);
    for (int i = 0; i < names.size(); ++i)
        if (i + set.getNumFactoryPresets() != slot)
            FUZZ_CHECK (after[i] == names[i]);
    return 0;
}
