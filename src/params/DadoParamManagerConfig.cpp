/*
 * Holds one parsed copy of the configuration file in static members, shared by the instances, and
 * lets each instance find out what has changed in it. Reads are answered from the tree, which is
 * loaded when absent; writes first take in what is on disk, then alter the tree and write it out.
 * Changes are recorded as numbered revisions, which an instance compares with its own
 * configRevisionSeen. Snap values and interpolation maps are also set here, with the tree able to
 * override a snap list. Where config_root_guard and file_guard are both needed, config_root_guard
 * is taken first.
 */
#include "params/DadoParamManager.h"

#include "params/ParamList.h"
#include "params/ParamManager.h"

#include <algorithm>

std::unique_ptr<juce::XmlElement> DadoParamManager::config_root;
// Atomic so that the fast mode of isConfigModified can read it without config_root_guard.
std::atomic<int> DadoParamManager::config_root_revision { 0 };
juce::Time DadoParamManager::config_file_modification;
juce::MemoryBlock DadoParamManager::config_file_bytes;
// Oldest first. An entry without keys stands for a change whose extent is not known.
std::vector<DadoParamManager::ConfigRevision> DadoParamManager::config_revisions;
juce::CriticalSection DadoParamManager::config_root_guard;
// The preset saves take this lock too, as they are handed the same configFileName: within this
// process a save and a settings write cannot interleave.
juce::CriticalSection DadoParamManager::file_guard;

namespace
{
// How many revisions keep the record of what they changed: an editor that
// falls further behind rereads everything it shows.
constexpr size_t revisionsRecorded = 64;
} // namespace

// The caller holds config_root_guard, since the record is changed here without a lock. An empty
// list means that any value may have changed.
void DadoParamManager::addConfigRevision (const juce::StringArray& keys)
{
    const int revision = config_root_revision.load() + 1;
    if (config_revisions.size() >= revisionsRecorded)
        config_revisions.erase (config_revisions.begin());
    config_revisions.push_back ({ revision, keys });
    // The number goes up only once its record is in place, so whoever notices the new number
    // without the lock finds the entry after taking it.
    config_root_revision = revision;
}

// Brings config_root in line with the file, with config_root_guard held by the caller. The result
// says whether there is a readable tree; changed says whether the tree was replaced or lost, which
// the caller has to turn into a revision.
bool DadoParamManager::refreshConfigTree (bool& changed)
{
    changed = false;
    const juce::ScopedLock fl (file_guard);
    // Modification times have one-second resolution, so they cannot tell
    // whether another process wrote the file since our last look; its bytes
    // can, and comparing them costs far less than parsing the file again.
    const juce::File file (ParamList::getConfigFileFullPath (configFileName));
    juce::MemoryBlock bytes;
    if (config_root != nullptr && file.existsAsFile() && file.loadFileAsData (bytes) && bytes == config_file_bytes)
    {
        configFile = file;
        config_file_modification = file.getLastModificationTime();
        return true;
    }

    // A file that cannot be read leaves no tree: a tree that goes is a
    // change, a missing one staying missing is none.
    changed = config_root != nullptr;
    config_file_bytes.reset();
    if (! ParamManager::openConfig (configFileName, configFile, config_root, true))
    {
        config_root.reset();
        return false;
    }
    changed = true;
    config_file_bytes = bytes;
    config_file_modification = configFile.getLastModificationTime();
    return true;
}

// Needs a tree that is not null and both guards held, so that neither the tree nor the file moves
// between the write and the bookkeeping after it.
bool DadoParamManager::writeConfigTree()
{
    if (! ParamList::writeXmlFile (*config_root, configFile))
    {
        // The tree no longer matches the file: the next read takes the file.
        config_root.reset();
        config_file_bytes.reset();
        return false;
    }
    // The tree is serialised again in memory instead of being read back from disk, so that the
    // next refreshConfigTree can recognise our own write and need not parse it.
    juce::MemoryOutputStream written;
    config_root->writeTo (written, ParamList::WRITE_TO_FILE_PARAMS);
    config_file_bytes = written.getMemoryBlock();
    config_file_modification = configFile.getLastModificationTime();
    return true;
}

void DadoParamManager::syncConfigValues()
{
    const juce::ScopedLock cl (config_root_guard);
    if (config_root != nullptr && configFile.existsAsFile()
        && configFile.getLastModificationTime() == config_file_modification)
        return;
    bool changed = false;
    refreshConfigTree (changed);
    // What another process wrote is not compared value by value, hence a revision without keys.
    if (changed)
        addConfigRevision ({});
}

bool DadoParamManager::setConfigValue (const juce::String& section, const juce::String& key, const juce::String& value)
{
    return setConfigValues ({ { section, key, value } });
}

bool DadoParamManager::setConfigValues (const std::vector<ConfigEntry>& entries)
{
    const juce::ScopedLock cl (config_root_guard);
    // Looks at config_root at the time of the call, so the same test serves for the tree we had
    // and for the one the refresh below may put in its place.
    const auto isStored = [] (const ConfigEntry& e)
    {
        juce::String current;
        return ParamManager::getConfigValue_xml (config_root.get(), e.section, e.key, current) && current == e.value;
    };
    // Values that are already stored cost no disk access and leave no revision.
    if (config_root != nullptr && std::all_of (entries.begin(), entries.end(), isStored))
        return true;

    // Another process may have written the file since our last look: its
    // values are kept, and file_guard is held until our write is done.
    const juce::ScopedLock fl (file_guard);
    bool reread = false;
    const bool readable = refreshConfigTree (reread) && config_root != nullptr;
    juce::StringArray keys;
    if (readable)
        for (const auto& e : entries)
            if (! isStored (e))
            {
                ParamManager::setConfigValue_xml (config_root.get(), e.section, e.key, e.value);
                keys.addIfNotAlreadyThere (e.section + "/" + e.key);
            }

    // If the refreshed file already holds the wanted values, keys stays empty and the call
    // succeeds without writing.
    const bool written = readable && (keys.isEmpty() || writeConfigTree());
    // One revision for the action, naming its keys, unless the file brought
    // changes of its own.
    if (reread)
        addConfigRevision ({});
    else if (written && ! keys.isEmpty())
        addConfigRevision (keys);
    return written;
}

bool DadoParamManager::getConfigValue (const juce::String& section, const juce::String& key, const juce::String& fallbackKey, juce::String& value)
{
    // syncConfigValues takes the same lock again; juce::CriticalSection is re-entrant, so this
    // does not block. With a tree present the disk is not looked at.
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

// Hands this instance the revisions it has not seen and marks them as seen, so a second call right
// after returns nothing. With configRevisionSeen at 5, a record starting at 6 is complete; one
// starting at 7 has lost revision 6, and everything is set.
DadoParamManager::ConfigChanges DadoParamManager::takeConfigChanges()
{
    ConfigChanges changes;
    const juce::ScopedLock cl (config_root_guard);
    const int revision = config_root_revision.load();
    if (revision == configRevisionSeen)
        return changes;
    changes.any = true;
    // Whether the record reaches back to the first revision not yet seen.
    changes.everything = config_revisions.empty() || config_revisions.front().revision > configRevisionSeen + 1;
    for (const auto& r : config_revisions)
        if (r.revision > configRevisionSeen)
        {
            changes.everything = changes.everything || r.keys.isEmpty();
            changes.keys.addArray (r.keys);
        }
    changes.keys.removeDuplicates (false);
    configRevisionSeen = revision;
    return changes;
}

// The fast mode compares revision numbers only, with no lock and no disk access. The slow mode
// also notices a file whose modification time has moved. Acknowledging advances
// configRevisionSeen, after which takeConfigChanges no longer reports those revisions.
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
        // The guard ends with this block, so it is not held when lock is taken further down.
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
        // Bands lie 100 addresses apart: member 5 of band 2 is at firstBandAddress + 205. Where
        // the lookup yields the shared fake_parameter, it must not be given the list.
        auto* copy = (*paramManager)[ParamManager::firstBandAddress + 100 * b + member];
        if (copy != &ParamList::fake_parameter)
            copy->setSnapValues (list);
    }
}

void DadoParamManager::setInterpolationMap (int index, const juce::String& list, bool alsoSnap)
{
    // Passing true lets a snap list from the configuration take precedence for this parameter,
    // while the map itself still comes from list.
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

// Writes the snap lists in use to the configuration. Without overwrite, entries already there are
// kept, including those found under a legacy name. Band parameters are written for band 0 only.
void DadoParamManager::dumpSnapValues (bool overwrite)
{
    const juce::ScopedLock cl (config_root_guard);
    const juce::ScopedLock fl (file_guard);
    bool reread = false;
    const bool readable = refreshConfigTree (reread) && config_root != nullptr;
    if (reread)
        addConfigRevision ({});
    if (! readable)
        return;

    juce::StringArray keys;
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
        keys.add (juce::String (SNAP_SECTION) + "/" + p->getInternalName());
    }

    // After a reread, the revision without keys added above already covers these keys.
    // config_root_guard is held throughout, so takeConfigChanges cannot run between that revision
    // and this write.
    if (! keys.isEmpty() && writeConfigTree() && ! reread)
        addConfigRevision (keys);
}

// The tree is static and would outlive the instances. The revisions and their counter stay, so
// numbering continues if the file is loaded again.
void DadoParamManager::cleanupLastInstance()
{
    const juce::ScopedLock cl (config_root_guard);
    config_root.reset();
    config_file_bytes.reset();
}
