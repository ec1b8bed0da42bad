// Any bytes as a local-data package chosen for import, in the private
// configuration folder: the package checks, and the import itself. A refused
// or failed import leaves the live folder exactly as it was; a successful one
// leaves valid local data and keeps the previous folder as a dated backup.
#include "FuzzSupport.h"

#include "editor/LocalDataCore.h"

#include <map>

namespace
{
using Snapshot = std::map<juce::String, std::string>;

// Every file under a folder (links are not followed) with its content.
Snapshot snapshot (const juce::File& folder)
{
    Snapshot files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
        files[entry.getFile().getRelativePathFrom (folder)] = fuzz::readFile (entry.getFile());
    return files;
}

void makeLiveFolder (const juce::File& live)
{
    live.createDirectory();
    live.getChildFile ("global.conf").replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<Quendal>\n  <mouseSensitivity>100</mouseSensitivity>\n</Quendal>\n");
    live.getChildFile ("Sorvane.conf").replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<Quendal>\n  <theme selected=\"Classic\"/>\n</Quendal>\n");
}
} // namespace

SORVANE_FUZZ_TARGET (local_data_zip)
{
    fuzz::prepareProcess();

    // The checks alone, on the package in memory with the product's limits.
    {
        juce::ZipFile zip (new juce::MemoryInputStream (data, size, false), true);
        bool missingGlobalConf = false;
        LocalData::inspectPackage (zip, LocalData::Limits(), &missingGlobalConf);
    }

    LocalData::Environment env;
    // Small bounds, so that an input that unpacks to the limit stays quick;
    // the checks are the same at any bound.
    env.limits.maxEntries = 64;
    env.limits.maxTotalBytes = 1024 * 1024;
    const auto& folders = env.folders;

    fuzz::resetConfiguration();
    for (const auto& backup : folders.backups())
        backup.deleteRecursively (false);
    folders.temp().deleteRecursively (false);
    makeLiveFolder (folders.live);
    const auto before = snapshot (folders.live);

    const auto archive = folders.live.getParentDirectory().getSiblingFile ("package.zip");
    fuzz::writeFile (archive, data, size);

    const auto outcome = LocalData::importPackage (archive, env);
    FUZZ_CHECK (outcome.title.isNotEmpty() && outcome.message.isNotEmpty());
    FUZZ_CHECK (! folders.temp().exists());
    if (outcome.succeeded())
    {
        FUZZ_CHECK (LocalData::checkLocalData (folders.live).wasOk());
        const auto backups = folders.backups();
        FUZZ_CHECK (backups.size() == 1 && snapshot (backups[0]) == before);
    }
    else
    {
        FUZZ_CHECK (snapshot (folders.live) == before);
    }
    return 0;
}
