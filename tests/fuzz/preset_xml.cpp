// Any bytes as preset XML: a preset list as the factory resource holds it
// (every preset then selected), and every element read as one preset's values,
// which must survive being written and read again.
#include "FuzzSupport.h"
#include "ProductChecks.h"

#include "params/ParamText.h"
#include "processor/SorvaneParameters.h"

#include <memory>

namespace
{
void checkRoundTrip (const ParamManager& set, const juce::XmlElement& element)
{
    // A preset slot starts out as the default preset, as the set's own slots do.
    ParamManager::Preset first (set.getFactoryPreset (0));
    set.loadPresetValuesFromXml (first, element);
    fuzz::checkPreset (set, first);

    juce::XmlElement written ("Quendal");
    written.setAttribute (ParamManager::PRESET_PARTIAL_ATTRIBUTE, first.partial ? 1 : 0);
    set.savePresetValuesToXml (first, written, true);
    ParamManager::Preset second (set.getFactoryPreset (0));
    set.loadPresetValuesFromXml (second, written);

    for (int i = 0; i < set.size(); ++i)
        if (first.isPresent (i))
            FUZZ_CHECK (first.valueAt (i) == second.valueAt (i));
    FUZZ_CHECK (first.stringParameters == second.stringParameters);
}
} // namespace

SORVANE_FUZZ_TARGET (preset_xml)
{
    fuzz::prepareProcess();
    // Presets from outside arrive in a configuration file or a state, which
    // are read only within the parser's bounds.
    if (! ParamText::isParsableXml (reinterpret_cast<const char*> (data), size))
        return 0;
    const auto root = juce::parseXML (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (size)));
    if (root == nullptr)
        return 0;

    std::unique_ptr<ParamManager> set (SorvaneParameters::create());

    int elements = 0;
    checkRoundTrip (*set, *root);
    for (auto* preset : root->getChildIterator())
    {
        if (++elements > 64)
            break;
        checkRoundTrip (*set, *preset);
        for (auto* values : preset->getChildIterator())
            checkRoundTrip (*set, *values);
    }

    set->setFactoryDefaults (*root);
    for (int i = 0; i < set->getNumPresets(); ++i)
    {
        fuzz::checkPreset (*set, set->getPreset (i));
        fuzz::checkPreset (*set, set->getFactoryPreset (i));
    }
    for (int i = 0; i < set->getNumPresets(); ++i)
    {
        set->setCurrentPreset (i, true);
        fuzz::checkValues (*set);
    }
    set->resetToFactoryDefaults();
    fuzz::checkValues (*set);
    return 0;
}
