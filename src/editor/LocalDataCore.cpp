/*
 * Packs the local data folder into a ZIP file, replaces the folder with the content of such a
 * file, and moves it aside when it is to be deleted. An import has two stages: unpackPackage
 * inspects the archive and unpacks it into a temp folder, then installUnpacked swaps that folder
 * with the live one while holding the configuration locks. The steps that change the disk go
 * mostly through the FileOps of the Environment, and the operations report with an Outcome. The
 * run functions at the end connect them to file choosers and questions.
 */
#include "editor/LocalDataCore.h"

#include "params/DadoParamManager.h"
#include "params/ParamList.h"
#include "params/ParamManager.h"
#include "params/ParamText.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LocalData
{
namespace
{
namespace fs = std::filesystem;

const char* const globalConfName = "global.conf";

// The ZIP format without its 64-bit extension, which JUCE's writer lacks.
constexpr int zipMaxEntries = 65535;
constexpr juce::int64 zipMaxBytes = 0xffffffffLL;
// What the headers of one entry may add to a package's size.
constexpr juce::int64 headerAllowancePerEntry = 1024;

// The reason an unpacking stopped because the user cancelled it.
const char* const cancelledReason = "The import was cancelled.";

// The pointer leads into the string that the File itself holds, so it is valid only as long as
// that File lives and is not reassigned.
const char* path (const juce::File& f) { return f.getFullPathName().toRawUTF8(); }

fs::path toPath (const juce::File& f) { return fs::path (f.getFullPathName().toStdString()); }

juce::File toFile (const fs::path& p) { return juce::File (juce::String::fromUTF8 (p.c_str())); }

juce::String quoted (const juce::File& f) { return "\"" + f.getFullPathName() + "\""; }

// Whether anything (a dangling link included) is at the path.
bool present (const juce::File& f)
{
    struct stat st {};
    return ::lstat (path (f), &st) == 0;
}

// lstat looks at the name itself, so a link that leads to a folder gives false here. createFolders
// relies on this to avoid walking through a link.
bool isRealFolder (const juce::File& f)
{
    struct stat st {};
    return ::lstat (path (f), &st) == 0 && S_ISDIR (st.st_mode);
}

bool isRegularFile (const juce::File& f)
{
    struct stat st {};
    return ::lstat (path (f), &st) == 0 && S_ISREG (st.st_mode);
}

// Brings requested limits into what the ZIP format can hold: a request for 100000 entries becomes
// 65535, and a negative one becomes 0. Export and import both work with the result, never with the
// raw request.
Limits effective (const Limits& limits)
{
    return { juce::jlimit (0, zipMaxEntries, limits.maxEntries), juce::jlimit ((juce::int64) 0, zipMaxBytes, limits.maxTotalBytes) };
}

// Moves a file or folder only to a name that is free. A plain rename would silently replace an
// existing file or an empty folder, and swapFolders and the backups count on a refusal instead.
bool realRename (const juce::File& from, const juce::File& to)
{
    if (::renameat2 (AT_FDCWD, path (from), AT_FDCWD, path (to), RENAME_NOREPLACE) == 0)
        return true;
    // File systems without the flag: the same check, not atomic with the move.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    return ! present (to) && ::rename (path (from), path (to)) == 0;
}

// Unlike realRename this one replaces an existing target, in a single step: other processes see
// either the old file or the complete new one. It works only within one file system, which is why
// partialFileFor picks a sibling of the target.
bool realReplaceFile (const juce::File& source, const juce::File& target)
{
    return ::rename (path (source), path (target)) == 0;
}

bool realRemoveAll (const juce::File& f)
{
    std::error_code ec;
    fs::remove_all (toPath (f), ec);
    // Success is judged by the path being gone, not by the error code, so removing something that
    // never existed also counts as done. discardUnpacked uses that after a successful swap.
    return ! present (f);
}

// mkdir fails when anything already has the name, so true means that the folder was made by this
// very call.
bool realCreateNewFolder (const juce::File& f) { return ::mkdir (path (f), 0777) == 0; }

std::unique_ptr<juce::FileOutputStream> realCreateFile (const juce::File& f)
{
    // Created here, exclusively, so that nothing planted at the name is written through.
    const int fd = ::open (path (f), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    ::close (fd);
    // JUCE opens an existing file for writing at its end. The file was just made and is empty, so
    // that is position 0.
    auto stream = std::make_unique<juce::FileOutputStream> (f);
    if (stream->failedToOpen())
        return nullptr;
    return stream;
}

// Reads a regular file without following a link at its name.
bool readRegularFile (const juce::File& f, juce::MemoryBlock& data, juce::int64 maxBytes)
{
    const int fd = ::open (path (f), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // The type and size are asked of the open descriptor, not of the path, so they belong to the
    // very file that is read below even when the name is given to another one meanwhile.
    bool ok = ::fstat (fd, &st) == 0 && S_ISREG (st.st_mode) && st.st_size <= maxBytes;
    if (ok)
    {
        data.setSize ((size_t) st.st_size, false);
        size_t done = 0;
        while (ok && done < data.getSize())
        {
            // One read may deliver fewer bytes than asked for, so the loop goes on from `done`. An
            // interrupted call is repeated, and a 0 before the expected size is a failure. An
            // empty file never enters the loop and succeeds.
            const auto n = ::read (fd, static_cast<char*> (data.getData()) + done, data.getSize() - done);
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            done += ok ? (size_t) n : 0;
        }
        // A file that grew meanwhile is read as it was when opened; one that
        // shrank fails above.
    }
    ::close (fd);
    return ok;
}

juce::Time modificationTime (const juce::File& f)
{
    struct stat st {};
    if (::lstat (path (f), &st) != 0)
        return {};
    // A ZIP entry cannot hold a time before 1980.
    return juce::Time (juce::jmax ((juce::int64) st.st_mtime, (juce::int64) 315532800) * 1000);
}

//==============================================================================
// Checks.

bool parsesAsSettings (const juce::File& file)
{
    auto root = ParamText::parseXmlFile (file);
    return root != nullptr && root->hasTagName (ParamManager::XML_ROOT_TAG);
}

// The components of a "/"-separated name, without a trailing "/".
juce::StringArray components (juce::String name)
{
    // Drops a single trailing slash only, so empty components stay visible to checkEntryName:
    // "a/b/" gives "a" and "b", while "a//b" gives "a", "" and "b". The result has at least one
    // element.
    if (name.endsWithChar ('/'))
        name = name.dropLastCharacters (1);
    juce::StringArray parts;
    int start = 0;
    for (;;)
    {
        const int slash = name.indexOfChar (start, '/');
        parts.add (name.substring (start, slash < 0 ? name.length() : slash));
        if (slash < 0)
            return parts;
        start = slash + 1;
    }
}

//==============================================================================
// Export.

struct ListedFile
{
    juce::String name;
    juce::File file;
};

// Every regular file under root, without entering or storing links.
juce::Result listFolder (const juce::File& root, const Limits& limits, std::vector<ListedFile>& files, int& skipped)
{
    // Errors of the iterator end up in this one code: the loop ends on it, and the check after the
    // loop turns it into a failure. Without that check a folder read halfway would be exported as
    // if it were complete.
    std::error_code ec;
    const auto rootPath = toPath (root);
    fs::recursive_directory_iterator it (rootPath, fs::directory_options::none, ec);
    for (; ! ec && it != fs::recursive_directory_iterator(); it.increment (ec))
    {
        // The status of the entry itself, not of what it leads to. A link is therefore neither
        // folder nor regular file and is counted as skipped below.
        const auto status = it->symlink_status (ec);
        if (ec)
            break;
        // The iterator enters folders by itself, and only files are listed. Folders reach the
        // package as parts of file names, so an empty folder leaves no trace in it.
        if (fs::is_directory (status))
            continue;
        if (! fs::is_regular_file (status))
        {
            ++skipped; // links, pipes, sockets, devices
            continue;
        }
        // The name relative to the root, with "/" between its parts, as a ZIP entry needs it. It
        // passes the same check that inspectPackage applies on import, so a file that could not be
        // imported again stops the export.
        const auto name = juce::String::fromUTF8 (it->path().lexically_relative (rootPath).generic_string().c_str());
        if (auto r = checkEntryName (name); r.failed())
            return juce::Result::fail ("The file \"" + name + "\" has a name that a package can't hold (" + r.getErrorMessage() + ").");
        if ((int) files.size() >= limits.maxEntries)
            return juce::Result::fail ("The folder holds more than " + juce::String (limits.maxEntries) + " files.");
        files.push_back ({ name, toFile (it->path()) });
    }
    if (ec)
        return juce::Result::fail ("The folder " + quoted (root) + " could not be read (" + juce::String (ec.message()) + ").");
    // The iterator's order is unspecified. Sorting makes the order of entries depend on the names
    // alone.
    std::sort (files.begin(), files.end(), [] (const ListedFile& a, const ListedFile& b) { return a.name < b.name; });
    return juce::Result::ok();
}

// Whether the package in `file` holds exactly `names` with `contents`.
bool readsBackAs (const juce::File& file, const std::vector<ListedFile>& listed, const std::vector<juce::MemoryBlock>& contents,
                  const Limits& limits)
{
    // Opens the written file afresh and puts it through the inspection of an import, then compares
    // names and bytes by index. This works because the builder gets its entries in the order of
    // `listed`, and `contents` runs parallel to it.
    juce::ZipFile zip (file);
    if (zip.getNumEntries() != (int) listed.size() || inspectPackage (zip, limits).failed())
        return false;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (i));
        juce::MemoryBlock read;
        if (entry == nullptr || entry->filename != listed[(size_t) i].name || in == nullptr)
            return false;
        in->readIntoMemoryBlock (read);
        if (read != contents[(size_t) i])
            return false;
    }
    return true;
}

// Finds a free hidden name beside the target, where the final rename stays within one folder. The
// name is only free at the moment of the test; realCreateFile creates exclusively and so fails if
// it was taken since.
juce::File partialFileFor (const juce::File& target)
{
    for (;;)
    {
        const auto name = "." + target.getFileName() + ".partial-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
        const auto candidate = target.getSiblingFile (name);
        if (! present (candidate))
            return candidate;
    }
}

//==============================================================================
// Import.

// Makes the folders of relative path `parts` (all of them, or all but the
// last) inside root, which this import made and nobody else writes to.
juce::Result createFolders (const juce::File& root, const juce::StringArray& parts, int count, const FileOps& ops)
{
    // Walks down one level at a time. For "a/b/c.txt" with a count of 2 it makes "a" and then
    // "a/b". Folders made for an earlier entry are passed over, while a file or link in the way is
    // a failure.
    auto folder = root;
    for (int i = 0; i < count; ++i)
    {
        folder = folder.getChildFile (parts[i]);
        if (isRealFolder (folder))
            continue;
        if (present (folder) || ! ops.createNewFolder (folder))
            return juce::Result::fail ("The folder " + quoted (folder) + " could not be created.");
    }
    return juce::Result::ok();
}

// Writes one entry below root: its folders first, then its data in blocks, then its time. A
// failure may leave a partial file behind; unpackPackage removes the whole temp folder in that
// case.
juce::Result unpackEntry (juce::ZipFile& zip, int index, const juce::File& root, const FileOps& ops,
                         ImportControl* control)
{
    const auto* entry = zip.getEntry (index);
    const auto parts = components (entry->filename);
    if (entry->filename.endsWithChar ('/'))
        return createFolders (root, parts, parts.size(), ops);

    if (auto r = createFolders (root, parts, parts.size() - 1, ops); r.failed())
        return r;

    const auto target = root.getChildFile (parts.joinIntoString ("/"));
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));
    if (in == nullptr)
        return juce::Result::fail ("The entry \"" + entry->filename + "\" can't be read.");
    auto out = ops.createFile (target);
    if (out == nullptr)
        return juce::Result::fail ("The file " + quoted (target) + " could not be created.");

    // The declared size bounds what is written, whatever the entry's data claims.
    const auto declared = entry->uncompressedSize;
    juce::int64 written = 0;
    juce::HeapBlock<char> buffer (65536);
    for (;;)
    {
        const int n = in->read (buffer, 65536);
        if (n <= 0)
            break;
        // Tested before the block is written. With 100000 bytes declared, the blocks may be 65536
        // and 34464 bytes; one more byte stops the import before it reaches the disk.
        if (written + n > declared)
            return juce::Result::fail ("The entry \"" + entry->filename + "\" holds more data than it declares.");
        // A failed write only leaves the loop. The stream keeps the error, and the status read
        // after the flush reports it.
        if (! out->write (buffer, (size_t) n))
            break;
        written += n;
        if (control != nullptr)
        {
            control->unpackedBytes += n;
            if (control->cancelled)
                return juce::Result::fail (cancelledReason);
        }
    }
    out->flush();
    // The write status is judged before the byte count. A full disk also leaves `written` short,
    // and in the other order it would be reported as a damaged entry.
    const auto status = out->getStatus();
    // Closes the file before its time is set, since a later write would put the current time back.
    out.reset();
    if (status.failed())
        return juce::Result::fail ("The file " + quoted (target) + " could not be written (" + status.getErrorMessage() + ").");
    if (written != declared)
        return juce::Result::fail ("The entry \"" + entry->filename + "\" is damaged.");
    target.setLastModificationTime (entry->fileTime);
    return juce::Result::ok();
}

juce::Result unpackAll (juce::ZipFile& zip, const juce::File& root, const FileOps& ops, ImportControl* control)
{
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        // The copy loop looks at the flag only after writing a block, so folders and empty files
        // never get there. This test lets a cancellation take effect between entries too.
        if (control != nullptr && control->cancelled)
            return juce::Result::fail (cancelledReason);
        if (auto r = unpackEntry (zip, i, root, ops, control); r.failed())
            return r;
    }
    return juce::Result::ok();
}

// Gives every file of `fresh` that replaces a file of `previous` with the same
// modification time (to the second, as instances compare them) a later one,
// so that every instance sees it changed.
void markReplacedFiles (const juce::File& fresh, const juce::File& previous)
{
    // Both trees are matched by relative path, and a file without a regular counterpart in the
    // previous folder is left alone. Errors end the walk quietly: the swap has already succeeded
    // by then.
    std::error_code ec;
    const auto root = toPath (fresh);
    for (fs::recursive_directory_iterator it (root, fs::directory_options::none, ec), end; ! ec && it != end; it.increment (ec))
    {
        if (! it->is_regular_file (ec) || it->is_symlink (ec))
            continue;
        const auto now = toFile (it->path());
        const auto before = previous.getChildFile (juce::String::fromUTF8 (it->path().lexically_relative (root).c_str()));
        if (! isRegularFile (before))
            continue;
        // Whole seconds are compared. If both files carry second 1700000000, the new one is set to
        // 1700000001; if they differ in either direction, its time stays as unpacked.
        const auto a = now.getLastModificationTime().toMilliseconds() / 1000;
        const auto b = before.getLastModificationTime().toMilliseconds() / 1000;
        if (a == b)
            now.setLastModificationTime (juce::Time ((b + 1) * 1000));
    }
}

struct SwapResult
{
    bool ok = false;
    // The reason for a failure, ready to be shown; empty on success.
    juce::String message;
    juce::File backup; // where the live folder went, when there was one
};

// Live folder aside to a new dated backup, fresh folder into place; each step
// checked, the first undone when the second fails.
SwapResult swapFolders (const Folders& folders, const FileOps& ops, juce::Time now)
{
    // On failure, `backup` in the result is set only when the live data could not be brought back,
    // as it then names the place where that data is.
    const auto live = folders.live, fresh = folders.temp();
    const bool hadLive = present (live);
    const auto backup = hadLive ? folders.newBackup (now) : juce::File();
    const juce::String unchanged = "The local data is unchanged.";

    // The live folder has to leave first, because the rename refuses a name that is taken. Between
    // the two renames there is no live folder at all, which is why installUnpacked holds the
    // configuration locks around this call.
    if (hadLive && ! ops.rename (live, backup))
        return { false, "The local data folder could not be moved to " + quoted (backup) + ". " + unchanged, {} };

    if (! ops.rename (fresh, live))
    {
        if (hadLive && ! ops.rename (backup, live))
            return { false,
                     "The imported data could not be moved into place, and the local data could not be moved back: it "
                     "is complete in "
                         + quoted (backup) + ". Move it back to " + quoted (live) + " by hand.",
                     backup };
        return { false, "The imported data could not be moved into place. " + unchanged, {} };
    }
    return { true, {}, backup };
}

// Removes the backups beyond the newest few; says which could not be removed.
// The one just made always stays, even when a clock set back gave it an
// older name than the others.
juce::String pruneBackups (const Folders& folders, const FileOps& ops, const juce::File& justMade)
{
    juce::String message;
    // The folder just made takes one of the places to keep. When there was no live folder to move
    // aside, justMade is an empty File, nothing is present there, and all places go to older
    // backups.
    int kept = present (justMade) ? 1 : 0;
    for (const auto& backup : folders.backups())
    {
        if (backup == justMade)
            continue;
        // backups() lists the newest first, so the ones met after the places are filled are the
        // oldest. A failed removal only adds a sentence to the message and does not turn the
        // operation into a failure.
        if (kept < Folders::backupsKept)
        {
            ++kept;
            continue;
        }
        if (! ops.removeAll (backup))
            message << " An older backup could not be removed from " << quoted (backup) << ".";
    }
    return message;
}

juce::String backupPrefix (const juce::File& live) { return live.getFileName() + ".old-"; }

// The fields run from year to second with fixed widths, so comparing two stamps as text compares
// their times. Each stamp has the 19 characters that backupOrder cuts off and checks.
const char* const backupTimeFormat = "%Y-%m-%d_%H-%M-%S";

// The order of a dated backup's name: its time, then its counter (none is 1);
// false for a name that is not a dated backup.
bool backupOrder (const juce::String& name, const juce::String& prefix, juce::String& stamp, int& counter)
{
    if (! name.startsWith (prefix))
        return false;
    const auto rest = name.substring (prefix.length());
    stamp = rest.substring (0, 19);
    // "2026-12-14_22-31-05": digits with separators in their places.
    if (stamp.length() != 19)
        return false;
    for (int i = 0; i < 19; ++i)
    {
        const auto c = stamp[i];
        const bool separator = i == 4 || i == 7 || i == 13 || i == 16;
        // Reads as three cases: a dash at positions 4, 7, 13 and 16, an underscore at 10, and a
        // digit everywhere else. Only the form is checked, not whether the date exists.
        if (separator ? c != '-' : i == 10 ? c != '_' : ! juce::CharacterFunctions::isDigit (c))
            return false;
    }
    const auto tail = rest.substring (19);
    if (tail.isEmpty())
    {
        counter = 1;
        return true;
    }
    // A counter is a dash with one to five digits, "-2" to "-99999", which getIntValue can hold
    // without overflow. Longer tails and other text make the name a stranger's, and pruneBackups
    // will not touch it.
    if (! tail.startsWithChar ('-') || tail.length() < 2 || tail.length() > 6 || ! tail.substring (1).containsOnly ("0123456789"))
        return false;
    counter = tail.substring (1).getIntValue();
    // newBackup starts counting at 2, so a name ending in "-0" or "-1" was not made by it.
    return counter >= 2;
}

Outcome make (Status status, const juce::String& title, const juce::String& message)
{
    return { status, title, message };
}
} // namespace

//==============================================================================

FileOps::FileOps()
    : rename (realRename),
      replaceFile (realReplaceFile),
      removeAll (realRemoveAll),
      createNewFolder (realCreateNewFolder),
      createFile (realCreateFile)
{
}

Folders Folders::standard() { return { juce::File (ParamList::getConfigFileFullPath ({})) }; }

// Only finds a name and creates nothing. A second backup within the same second gets "-2" after
// its stamp, the next one "-3". The rename that follows must still be able to fail if the name is
// taken by then.
juce::File Folders::newBackup (juce::Time when) const
{
    const auto base = backupPrefix (live) + when.formatted (backupTimeFormat);
    auto candidate = live.getSiblingFile (base);
    for (int i = 2; present (candidate); ++i)
        candidate = live.getSiblingFile (base + "-" + juce::String (i));
    return candidate;
}

juce::Array<juce::File> Folders::backups() const
{
    struct Found
    {
        juce::File file;
        juce::String stamp;
        int counter;
    };
    std::vector<Found> found;
    const auto prefix = backupPrefix (live);
    std::error_code ec;
    // A parent folder that can't be read simply yields no backups, or those found so far.
    for (fs::directory_iterator it (toPath (live.getParentDirectory()), ec), end; ! ec && it != end; it.increment (ec))
    {
        const auto file = toFile (it->path());
        juce::String stamp;
        int counter = 0;
        // Only folders this code made: a link of that name is not followed.
        if (backupOrder (file.getFileName(), prefix, stamp, counter) && isRealFolder (file))
            found.push_back ({ file, stamp, counter });
    }
    std::sort (found.begin(), found.end(), [] (const Found& a, const Found& b) {
        // Newest first. Within one second the counters are compared as numbers, so "-10" comes
        // before "-9", which a comparison as text would reverse.
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.counter > b.counter;
    });
    juce::Array<juce::File> files;
    for (const auto& f : found)
        files.add (f.file);
    return files;
}

Texts Texts::framework (const juce::String& fullUserName)
{
    Texts t;
    t.deleteQuestionMessage = "All settings and presets of every " + juce::String (ParamManager::DEFAULT_DIRECTORY)
                              + " plug-in associated with the user \"" + fullUserName
                              + "\" are about to be deleted.\n\nDo you really want to proceed?";
    return t;
}

Texts Texts::productShell (const juce::String& fullUserName)
{
    Texts t = framework (fullUserName);
    t.exportMissingTitle = "Cannot find local data";
    t.exportMissingMessage = "Error: invalid local data structure.";
    t.importChooserTitle = "Select local data package";
    t.invalidPackageMessage = "The file does not appear to be a valid local data package.";
    t.importDoneMessage = "The local data package has been imported. Reload the plugin to apply.";
    t.deleteQuestionMessage = "All settings and presets associated with the user \"" + fullUserName
                              + "\" will be deleted, for every " + juce::String (ParamManager::DEFAULT_DIRECTORY)
                              + " plug-in.\n\nDo you want to proceed?";
    // An empty title here makes runDelete go ahead after the first question, without asking a
    // second one.
    t.deleteConfirmTitle = {};
    return t;
}

// The least that makes a folder count as local data. The export asks it of the live folder, and
// the import asks it of the unpacked folder before anything is swapped.
juce::Result checkLocalData (const juce::File& folder)
{
    const auto conf = folder.getChildFile (globalConfName);
    if (! conf.existsAsFile())
        return juce::Result::fail ("There is no \"global.conf\" in " + quoted (folder) + ".");
    if (! parsesAsSettings (conf))
        return juce::Result::fail ("The file " + quoted (conf) + " is not a settings file.");
    return juce::Result::ok();
}

// The one rule for names in both directions, used by listFolder and inspectPackage. The reason is
// a fragment without capital or full stop, because the callers put it inside their own sentences.
juce::Result checkEntryName (const juce::String& name)
{
    if (name.isEmpty())
        return juce::Result::fail ("an entry has no name");
    const auto shown = "\"" + name + "\"";
    if (name.containsChar ('\\'))
        return juce::Result::fail ("the name " + shown + " holds a backslash");
    // Besides a leading slash this refuses a letter followed by a colon, the form of a Windows
    // drive. A file called "a:b" is refused for the same reason.
    if (name.startsWithChar ('/') || (name.length() >= 2 && name[1] == ':' && juce::CharacterFunctions::isLetter (name[0])))
        return juce::Result::fail ("the name " + shown + " is an absolute path");
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return juce::Result::fail ("the name " + shown + " holds a control character");
    for (const auto& part : components (name))
    {
        // "a//b" fails here, while "a/" passes because components() has dropped its trailing
        // slash.
        if (part.isEmpty())
            return juce::Result::fail ("the name " + shown + " has an empty path component");
        if (part == "." || part == "..")
            return juce::Result::fail ("the name " + shown + " leads outside its folder");
        // Counted in bytes of UTF-8, as Linux file systems usually count, not in characters: 128
        // letters of two bytes each make 256 and are refused.
        if (part.getNumBytesAsUTF8() > 255)
            return juce::Result::fail ("the name " + shown + " has a component that is too long");
    }
    return juce::Result::ok();
}

// Judges a package by its directory alone, before a byte is unpacked. missingGlobalConf becomes
// true only when everything else is in order, which lets unpackPackage tell a ZIP of some other
// kind from one it must refuse.
juce::Result inspectPackage (juce::ZipFile& zip, const Limits& requested, bool* missingGlobalConf)
{
    if (missingGlobalConf != nullptr)
        *missingGlobalConf = false;
    const auto limits = effective (requested);
    if (zip.getNumEntries() > limits.maxEntries)
        return juce::Result::fail ("it holds more than " + juce::String (limits.maxEntries) + " entries");

    std::set<juce::String> files, folders;
    juce::int64 total = 0;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        const auto& name = entry->filename;
        if (auto r = checkEntryName (name); r.failed())
            return r;

        const bool folderEntry = name.endsWithChar ('/');
        // The upper 16 bits hold the Unix mode if the archive was made with one, and the mask
        // keeps its file type: 0100000 is a regular file, 0040000 a folder. A type of 0 means that
        // none was recorded.
        const auto type = (entry->externalFileAttributes >> 16) & 0170000;
        if (entry->isSymbolicLink || (type != 0 && type != 0100000 && type != 0040000))
            return juce::Result::fail ("the entry \"" + name + "\" is a link or a special file");
        // A recorded type has to agree with the name: a folder must end in "/" and a file must
        // not. Without a recorded type the name alone decides.
        if ((type == 0040000) != folderEntry && type != 0)
            return juce::Result::fail ("the entry \"" + name + "\" is neither a plain file nor a folder");

        // The sum is tested after each addition. With a limit of 100 bytes, entries of 60 and 50
        // fail at the second one. Negative sizes are refused first, as they would lower the sum
        // and make room for more.
        if (entry->uncompressedSize < 0 || (total += entry->uncompressedSize) > limits.maxTotalBytes)
            return juce::Result::fail ("it holds more than " + juce::String (limits.maxTotalBytes) + " bytes");

        const auto parts = components (name);
        // Collects the folders that a name implies: "a/b/c.txt" adds "a" and "a/b", even if the
        // package has no entries for them.
        for (int p = 1; p < parts.size(); ++p)
            folders.insert (parts.joinIntoString ("/", 0, p));
        const auto full = parts.joinIntoString ("/");
        // A folder may be listed repeatedly, since making it twice changes nothing. A second file
        // of the same name would have to overwrite the first.
        if (folderEntry)
            folders.insert (full);
        else if (! files.insert (full).second)
            return juce::Result::fail ("the name \"" + name + "\" occurs twice");
    }

    // Has to wait until all names are known, because a file "a" may come before or after an entry
    // "a/b".
    for (const auto& f : files)
        if (folders.count (f) != 0)
            return juce::Result::fail ("\"" + f + "\" is both a file and a folder");

    if (files.count (globalConfName) == 0)
    {
        if (missingGlobalConf != nullptr)
            *missingGlobalConf = true;
        return juce::Result::fail ("there is no \"global.conf\" at its root");
    }
    return juce::Result::ok();
}

//==============================================================================

Outcome exportFolder (const juce::File& target, const Environment& env)
{
    // Reads everything into memory, writes the package under a temporary name, reads it back, and
    // only then renames it over the target. Until that last step a file already at the target
    // keeps its content.
    const auto& texts = env.texts;
    const auto& live = env.folders.live;
    const auto limits = effective (env.limits);
    const juce::String failed = "Export failed";

    if (checkLocalData (live).failed())
        return make (Status::invalidLocalData, texts.exportMissingTitle, texts.exportMissingMessage);

    // The folder itself may be a link; what lies inside is never followed.
    std::error_code ec;
    // Both paths are resolved first, so a target that reaches the data folder through a link is
    // recognised as lying inside it. The weak form is needed for the target, which usually does
    // not exist yet.
    const auto root = toFile (fs::canonical (toPath (live), ec));
    const auto where = toFile (fs::weakly_canonical (toPath (target), ec));
    if (ec || target == juce::File() || where == root || where.isAChildOf (root) || target.isAChildOf (live))
        return make (Status::badTarget, failed,
                     "The package can't be saved inside the local data folder " + quoted (root)
                         + " that it is made of. Choose a place outside it. Nothing was written.");
    if (target.isDirectory())
        return make (Status::badTarget, failed, quoted (target) + " is a folder. Nothing was written.");

    std::vector<ListedFile> listed;
    std::vector<juce::MemoryBlock> contents;
    int skipped = 0;
    {
        // Files of this process are not rewritten while they are read.
        const juce::ScopedLock fl (DadoParamManager::file_guard);
        if (auto r = listFolder (root, limits, listed, skipped); r.failed())
            return make (Status::unreadableFolder, failed, r.getErrorMessage() + " Nothing was written.");
        // Each file may use only what the earlier ones left over: with a limit of 100 bytes and 70
        // already read, the next file may have at most 30.
        juce::int64 total = 0;
        for (const auto& f : listed)
        {
            contents.emplace_back();
            if (! readRegularFile (f.file, contents.back(), limits.maxTotalBytes - total))
                return make (Status::unreadableFolder, failed,
                             "The file " + quoted (f.file) + " could not be read, or the folder holds more than "
                                 + juce::String (limits.maxTotalBytes) + " bytes. Nothing was written.");
            total += (juce::int64) contents.back().getSize();
        }
    }

    juce::ZipFile::Builder builder;
    // The streams refer to the blocks in `contents` without copying them, so `contents` must stay
    // unchanged until the package is written. Level 0 stores the data uncompressed.
    for (size_t i = 0; i < listed.size(); ++i)
        builder.addEntry (new juce::MemoryInputStream (contents[i], false), 0, listed[i].name, modificationTime (listed[i].file));

    const auto partial = partialFileFor (target);
    // Put together before anything is written, while it can still be seen whether a file was at
    // the target beforehand.
    const auto notWritten = make (Status::writeFailed, failed,
                                  "The local data package could not be written to " + quoted (target) + ". "
                                      + (present (target) ? "The file there is unchanged." : "Nothing was written."));
    auto out = env.ops.createFile (partial);
    if (out == nullptr)
        return notWritten;
    bool ok = builder.writeToStream (*out, nullptr);
    out->flush();
    // Errors that only show when the buffer is flushed are found in the stream's status, not in
    // the builder's result.
    ok = ok && out->getStatus().wasOk();
    out.reset();

    // The order matters: the target is replaced only after the partial file has been written
    // without error and has read back correctly. Whichever step fails, the partial file is
    // removed.
    if (! ok || ! readsBackAs (partial, listed, contents, limits) || ! env.ops.replaceFile (partial, target))
    {
        env.ops.removeAll (partial);
        return notWritten;
    }

    auto message = texts.exportDoneMessage;
    if (skipped > 0)
        message << "\n\n" << skipped << (skipped == 1 ? " link or special file was" : " links or special files were")
                << " left out.";
    return make (Status::done, texts.exportDoneTitle, message);
}

// Stays at 0 until unpackPackage has set the total, and also for a package of empty files, where
// there is nothing to divide by.
double ImportControl::progress() const noexcept
{
    const auto total = totalBytes.load();
    return total > 0 ? juce::jlimit (0.0, 1.0, (double) unpackedBytes.load() / (double) total) : 0.0;
}

// On success the checked data stays in the temp folder, and the caller must go on to
// installUnpacked or discardUnpacked. Every other outcome leaves the live folder untouched.
// Without a control there is neither progress nor cancelling.
Outcome unpackPackage (const juce::File& archive, const Environment& env, ImportControl* control)
{
    const auto& texts = env.texts;
    const auto& folders = env.folders;
    const auto limits = effective (env.limits);
    const auto temp = folders.temp();
    const juce::String nothingChanged = "Nothing was changed.";

    auto refused = [&] (const juce::String& reason) {
        return make (Status::unsafePackage, texts.invalidPackageTitle,
                     "The package was refused: " + reason + ". " + nothingChanged);
    };
    auto notUnpacked = [&] (Status status, const juce::String& reason) {
        return make (status, texts.unzipFailedTitle, texts.unzipFailedMessage + "\n\n" + reason + " " + nothingChanged);
    };
    auto invalid = [&] { return make (Status::invalidPackage, texts.invalidPackageTitle, texts.invalidPackageMessage); };

    struct stat st {};
    // stat follows links here, so the user may choose a link to a package. Only entries inside the
    // package may not be links.
    if (::stat (path (archive), &st) != 0 || ! S_ISREG (st.st_mode) || ::access (path (archive), R_OK) != 0)
        return notUnpacked (Status::unreadablePackage, "The file " + quoted (archive) + " can't be read.");
    // A quick test on the file's size before the archive is opened. With limits of 10 entries and
    // 1000 bytes the file may have 1000 + 10 * 1024 = 11240 bytes.
    if ((juce::int64) st.st_size > limits.maxTotalBytes + (juce::int64) limits.maxEntries * headerAllowancePerEntry)
        return refused ("the file is larger than a package may be");

    juce::ZipFile zip (archive);
    // JUCE also reports no entries for a file that is no ZIP at all, so both cases get the same
    // message.
    if (zip.getNumEntries() == 0)
        return invalid();
    bool missingGlobalConf = false;
    if (auto r = inspectPackage (zip, limits, &missingGlobalConf); r.failed())
        return missingGlobalConf ? invalid() : refused (r.getErrorMessage());
    if (control != nullptr)
    {
        // The inspection bounded every declared size: the sum cannot overflow.
        juce::int64 total = 0;
        for (int i = 0; i < zip.getNumEntries(); ++i)
            total += zip.getEntry (i)->uncompressedSize;
        control->totalBytes = total;
    }

    // A fresh folder of our own: nothing left from an earlier attempt can
    // count toward this package.
    const auto parent = folders.live.getParentDirectory();
    if (! parent.createDirectory())
        return notUnpacked (Status::unpackFailed, "The folder " + quoted (parent) + " could not be created.");
    if (present (temp) && ! env.ops.removeAll (temp))
        return notUnpacked (Status::unpackFailed, "The leftover folder " + quoted (temp) + " could not be removed.");
    if (! env.ops.createNewFolder (temp) || ! isRealFolder (temp))
        return notUnpacked (Status::unpackFailed, "The folder " + quoted (temp) + " could not be created.");

    Outcome outcome;
    // The flag decides the kind of outcome, not the text of the failure. A cancelled import thus
    // gets its own status, which a caller can treat differently from an error.
    if (auto r = unpackAll (zip, temp, env.ops, control); r.failed())
        outcome = control != nullptr && control->cancelled ? make (Status::cancelled, {}, r.getErrorMessage() + " " + nothingChanged)
                                                           : notUnpacked (Status::unpackFailed, r.getErrorMessage());
    else if (checkLocalData (temp).failed())
        outcome = invalid();
    else
        return outcome; // done: the verified data waits in the temp folder

    env.ops.removeAll (temp);
    return outcome;
}

Outcome installUnpacked (const Environment& env)
{
    const auto& texts = env.texts;
    const auto& folders = env.folders;
    // Asked before the swap, since afterwards a live folder is there in either case.
    const bool hadLive = present (folders.live);
    SwapResult swap;
    {
        // No instance of this process reads or writes a configuration
        // file while the folders change places.
        const juce::ScopedLock cl (DadoParamManager::config_root_guard);
        // deleteLocalData takes the two locks in the same order, config_root_guard first. Taking
        // them the other way round in one place could make two threads wait for each other.
        const juce::ScopedLock fl (DadoParamManager::file_guard);
        swap = swapFolders (folders, env.ops, env.now());
        if (swap.ok)
        {
            // Done before the configuration is read again and before the locks are released, so
            // that no instance of this process meets the new files with their old times.
            if (hadLive)
                markReplacedFiles (folders.live, swap.backup);
            rereadConfiguration (env.manager);
        }
    }

    Outcome outcome;
    if (swap.ok)
    {
        auto message = texts.importDoneMessage;
        if (hadLive)
            message << "\n\nThe previous local data has been kept in " << quoted (swap.backup) << ".";
        // The old backups are removed after the locks have been released, so clearing large
        // folders does not hold up other instances.
        outcome = make (Status::done, texts.importDoneTitle, message + pruneBackups (folders, env.ops, swap.backup));
    }
    else
    {
        outcome = make (Status::swapFailed, "Import failed", swap.message);
    }

    // After a swap the temp folder has become the live one and nothing is left to remove. After a
    // failed swap this drops the unpacked data, and the import must start again from the archive.
    discardUnpacked (env);
    return outcome;
}

void discardUnpacked (const Environment& env) { env.ops.removeAll (env.folders.temp()); }

Outcome importPackage (const juce::File& archive, const Environment& env)
{
    auto outcome = unpackPackage (archive, env);
    return outcome.succeeded() ? installUnpacked (env) : outcome;
}

Outcome deleteLocalData (const Environment& env)
{
    const auto& live = env.folders.live;
    if (! present (live))
        return make (Status::nothingToDo, "No local data", "There is no local data to delete: " + quoted (live) + " does not exist.");

    // Moved aside, not removed: one click must not lose every preset of
    // every plug-in for good.
    const auto backup = env.folders.newBackup (env.now());
    bool moved = false;
    {
        const juce::ScopedLock cl (DadoParamManager::config_root_guard);
        const juce::ScopedLock fl (DadoParamManager::file_guard);
        // Only the rename happens under the locks. If it fails the live folder is still in its
        // place, as the message says.
        moved = env.ops.rename (live, backup);
    }
    if (! moved)
        return make (Status::deleteFailed, "Deletion failed",
                     "The local data could not be moved aside to " + quoted (backup) + ". It is unchanged in " + quoted (live) + ".");

    auto message = env.texts.deletedMessage;
    message << "\n\nIt has been kept in " << quoted (backup) << ". To have it back, move that folder back to "
            << quoted (live) << ".";
    return make (Status::done, env.texts.deletedTitle, message + pruneBackups (env.folders, env.ops, backup));
}

Outcome revealLocalData (const Environment& env)
{
    const auto& live = env.folders.live;
    if (! live.isDirectory())
        return make (Status::nothingToDo, "No local data",
                     "There is no local data folder yet. It is made when a plug-in saves its settings.");
    // openFolder may be unset, which counts as a failure to open.
    if (! env.openFolder || ! env.openFolder (live))
        return make (Status::openFailed, "Can't show local data", "The file manager could not be opened on " + quoted (live) + ".");
    return make (Status::done, {}, {});
}

void rereadConfiguration (DadoParamManager* manager)
{
    // installUnpacked already holds this lock when it calls here. That works because a JUCE
    // critical section may be entered again by the thread that owns it.
    const juce::ScopedLock cl (DadoParamManager::config_root_guard);
    DadoParamManager::cleanupLastInstance();
    if (manager != nullptr)
        manager->syncConfigValues();
}

//==============================================================================

void runExport (const Environment& env, const Prompts& prompts)
{
    // Asked before the chooser opens, so nobody picks a place for nothing. exportFolder asks
    // again, as the folder may have changed while the chooser was open.
    if (checkLocalData (env.folders.live).failed())
    {
        prompts.tell (make (Status::invalidLocalData, env.texts.exportMissingTitle, env.texts.exportMissingMessage));
        return;
    }
    const ChooserRequest request { env.texts.exportChooserTitle,
                                   juce::File::getSpecialLocation (juce::File::userDesktopDirectory), "*.zip", true };
    // env and prompts are captured by value, because the answer may come after this function has
    // returned. An empty File means that nothing was chosen, and then nothing is reported.
    prompts.chooseFile (request, [env, prompts] (const juce::File& chosen) {
        if (chosen != juce::File())
            prompts.tell (exportFolder (chosen, env));
    });
}

ChooserRequest importChooserRequest (const Environment& env)
{
    return { env.texts.importChooserTitle, juce::File::getSpecialLocation (juce::File::userDesktopDirectory), "*.zip", false };
}

void runImport (const Environment& env, const Prompts& prompts)
{
    prompts.chooseFile (importChooserRequest (env), [env, prompts] (const juce::File& chosen) {
        if (chosen != juce::File())
            prompts.tell (importPackage (chosen, env));
    });
}

void runDelete (const Environment& env, const Prompts& prompts)
{
    const auto& t = env.texts;
    prompts.ask ({ t.deleteQuestionTitle, t.deleteQuestionMessage, t.yesButton, t.cancelButton }, [env, prompts] (bool yes) {
        if (! yes)
            return;
        // Read from the lambda's own copy of env. The outer `t` refers to the caller's object,
        // which may be gone when the answer arrives.
        const auto& t2 = env.texts;
        // With only one question configured, the first yes is enough to go ahead.
        if (t2.deleteConfirmTitle.isEmpty())
        {
            prompts.tell (deleteLocalData (env));
            return;
        }
        prompts.ask ({ t2.deleteConfirmTitle, t2.deleteConfirmMessage, t2.confirmYesButton, t2.cancelButton },
                     [env, prompts] (bool sure) {
                         if (sure)
                             prompts.tell (deleteLocalData (env));
                     });
    });
}
} // namespace LocalData
