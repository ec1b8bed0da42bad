#include "params/DadoParamManager.h"

std::unique_ptr<juce::XmlElement> DadoParamManager::config_root;
std::atomic<int> DadoParamManager::config_root_revision { 0 };
juce::Time DadoParamManager::config_file_modification;
juce::CriticalSection DadoParamManager::config_root_guard;
juce::CriticalSection DadoParamManager::file_guard;

bool DadoParamManager::reloadConfigTree()
{
    const juce::ScopedLock fl (file_guard);
    if (! ParamManager::openConfig (configFileName, configFile, config_root, true))
        return false;
    config_file_modification = configFile.getLastModificationTime();
    ++config_root_revision;
    return true;
}

void DadoParamManager::syncConfigValues()
{
    const juce::ScopedLock cl (config_root_guard);
    if (config_root != nullptr && configFile.existsAsFile()
        && configFile.getLastModificationTime() == config_file_modification)
        return;
    reloadConfigTree();
}

bool DadoParamManager::setConfigValue (const juce::String& section, const juce::String& key, const juce::String& value)
{
    const juce::ScopedLock cl (config_root_guard);
    juce::String current;
    if (config_root != nullptr && ParamManager::getConfigValue_xml (config_root.get(), section, key, current) && current == value)
        return true;

    // Modification times have one-second resolution: a preset written by
    // another instance within the same second as our last read would be lost
    // if we wrote back the tree we hold. So the file is always read afresh,
    // and file_guard is held until our write is done.
    const juce::ScopedLock fl (file_guard);
    if (! reloadConfigTree() || config_root == nullptr)
        return false;

    ParamManager::setConfigValue_xml (config_root.get(), section, key, value);
    if (! ParamList::writeXmlFile (*config_root, configFile))
        return false;
    ++config_root_revision;
    return true;
}

bool DadoParamManager::getConfigValue (const juce::String& section, const juce::String& key, const juce::String& fallbackKey, juce::String& value)
{
    const juce::ScopedLock cl (config_root_guard);
    if (config_root == nullptr)
        syncConfigValues();
    if (config_root == nullptr)
        return false;
    return ParamManager::getConfigValue_xml (config_root.get(), section, key, fallbackKey, value);
}

bool DadoParamManager::getConfigValue (const juce::String& section, const juce::String& key, juce::String& value)
{
    return getConfigValue (section, key, {}, value);
}

bool DadoParamManager::getConfigValueByHash (int sectionHash, int keyHash, juce::String& value)
{
    const juce::ScopedLock cl (config_root_guard);
    if (config_root == nullptr)
        syncConfigValues();
    return ParamManager::getConfigValueByHash_xml (config_root.get(), sectionHash, keyHash, value);
}

bool DadoParamManager::isConfigModified (bool acknowledge, bool fast)
{
    const int revision = config_root_revision.load();
    const bool modified = revision != configRevisionSeen;
    if (fast)
    {
        if (acknowledge && modified)
            configRevisionSeen = revision;
        return modified;
    }

    const juce::ScopedLock cl (config_root_guard);
    if (configFile.existsAsFile() && configFile.getLastModificationTime() != config_file_modification)
    {
        if (acknowledge)
        {
            syncConfigValues();
            configRevisionSeen = config_root_revision.load();
        }
        return true;
    }
    return modified;
}

bool DadoParamManager::isBaseBandIndex (int index, int& member) const
{
    int band = -1;
    return paramManager->decodeBandParameter (index, band, member) && band == 0;
}

void DadoParamManager::setSnapValues (int index, const juce::String& list, bool useConfig)
{
    auto* p = (*paramManager)[index];
    if (p == nullptr)
        return;

    juce::String text = list;
    if (useConfig)
    {
        const juce::ScopedLock cl (config_root_guard);
        if (config_root == nullptr)
            syncConfigValues();
        juce::String fromConfig;
        if (ParamManager::getConfigValue_xml (config_root.get(), SNAP_SECTION, p->getInternalName(), fromConfig))
            text = fromConfig;
    }
    p->setSnapValues (text);

    // A list set on band 0 reaches the base and every other copy of the band parameter.
    int member = -1;
    if (! isBaseBandIndex (index, member))
        return;
    paramManager->setBaseBandParamSnapValues (member, list);
    const juce::ScopedLock sl (lock);
    for (int b = 1; b < paramManager->getNumBands(); ++b)
    {
        auto* copy = (*paramManager)[ParamManager::firstBandAddress + 100 * b + member];
        if (copy != &ParamList::fake_parameter)
            copy->setSnapValues (list);
    }
}

void DadoParamManager::setInterpolationMap (int index, const juce::String& list, bool alsoSnap)
{
    if (alsoSnap)
        setSnapValues (index, list, true);
    if (auto* p = (*paramManager)[index])
        p->setInterpolationMap (list);
    int member = -1;
    if (isBaseBandIndex (index, member))
        paramManager->setBaseBandParamInterpolationMap (member, list);
}

void DadoParamManager::setInterpolationMap (int index, const juce::String& list, const juce::String& positions, bool alsoSnap)
{
    if (alsoSnap)
        setSnapValues (index, list, true);
    if (auto* p = (*paramManager)[index])
        p->setInterpolationMap (list, positions);
    int member = -1;
    if (isBaseBandIndex (index, member))
        paramManager->setBaseBandParamInterpolationMap (member, list, positions);
}

void DadoParamManager::dumpSnapValues (bool overwrite)
{
    const juce::ScopedLock cl (config_root_guard);
    const juce::ScopedLock fl (file_guard);
    if (! reloadConfigTree() || config_root == nullptr)
        return;

    bool written = false;
    for (int i = 0; i < paramManager->size(); ++i)
    {
        const auto* p = (*paramManager)[i];
        int band = -1, member = -1;
        if (p == nullptr || p->getSnapValueArray().isEmpty()
            || (paramManager->decodeBandParameter (i, band, member) && band != 0))
            continue;

        juce::String stored;
        const bool found = ParamManager::getConfigValue_xml (config_root.get(), SNAP_SECTION, p->getInternalName(),
                                                             p->getLegacyInternalName(), stored);
        if (found && ! overwrite)
            continue;
        const auto current = p->getSnapValues();
        if (! (overwrite && stored == current))
            ParamManager::setConfigValue_xml (config_root.get(), SNAP_SECTION, p->getInternalName(), current);
        written = true;
    }

    if (written && ParamList::writeXmlFile (*config_root, configFile))
        ++config_root_revision;
}

void DadoParamManager::cleanupLastInstance()
{
    const juce::ScopedLock cl (config_root_guard);
    config_root.reset();
}
