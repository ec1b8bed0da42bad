#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

class DadoParamManager;

// The user's local data: the maker folder that every plug-in of the maker keeps
// its settings, configuration files and user presets in. These functions export
// it as a ZIP package, import such a package in its place, delete it and open it
// in the file manager. They run on the message thread (unpackPackage may run
// on any).
//
// Nothing here trusts a package: an import unpacks into a freshly made folder,
// refuses unsafe or oversized archives before anything is written, and replaces
// the live folder only by renames that are undone when a later one fails. Every
// step that touches the disk goes through FileOps, so a test can make any of
// them fail.
//
// The asynchronous drivers (runExport, runImport, runDelete) talk to the user
// only through Prompts and capture nothing but values, so they stay safe when
// the component that started them is gone; the Prompts decide whether a late
// answer still counts.
namespace LocalData
{
// The maker folder and its two siblings in the same parent folder.
struct Folders
{
    juce::File live;

    // Where a package is unpacked before it replaces the live folder.
    juce::File temp() const { return live.getSiblingFile (live.getFileName() + ".temp"); }

    // An import or a deletion moves the live folder aside to a dated backup
    // beside it: "Quendal.old-2026-12-14_22-31-05", with "-2", "-3" … added
    // when that name is taken. This is the first free name for `when`.
    juce::File newBackup (juce::Time when) const;
    // The dated backups beside the live folder, newest first. Other names
    // (a plain "Quendal.old" of an earlier version, say) are not counted and
    // never removed.
    juce::Array<juce::File> backups() const;
    // How many backups imports and deletions keep between them.
    static constexpr int backupsKept = 3;

    // The folder ParamList::getConfigFileFullPath gives for an empty file name.
    static Folders standard();
};

// What a package may hold. The bounds keep a hostile archive from filling the
// disk or the memory; a real maker folder stays far below them.
struct Limits
{
    int maxEntries = 10000;
    juce::int64 maxTotalBytes = 256 * 1024 * 1024;
};

// Every step that changes the disk. The defaults are the real operations; none
// of them follows a symbolic link.
struct FileOps
{
    // Moves a file or folder to a name that must not exist yet.
    std::function<bool (const juce::File& from, const juce::File& to)> rename;
    // Puts the file `source` in the place of `target` in one step; a file or a
    // link already at `target` is replaced, never written through.
    std::function<bool (const juce::File& source, const juce::File& target)> replaceFile;
    // Deletes a file, link or folder tree; links are removed, never followed.
    // True when nothing is left at the path.
    std::function<bool (const juce::File&)> removeAll;
    // Creates one folder that did not exist before; false when something was
    // already there or it could not be made.
    std::function<bool (const juce::File&)> createNewFolder;
    // Opens a new file for writing; null when it cannot be opened.
    std::function<std::unique_ptr<juce::FileOutputStream> (const juce::File&)> createFile;

    FileOps();
};

// The texts the user sees for the usual outcomes; the defaults are the
// framework's wording. Refusals and failed steps carry fixed wording that
// names the reason and the folders involved.
struct Texts
{
    juce::String exportMissingTitle = "Can't find local data";
    juce::String exportMissingMessage = "Error: Invalid local data structure.";
    juce::String exportChooserTitle = "File to be exported";
    juce::String exportDoneTitle = "Local data export complete";
    juce::String exportDoneMessage = "The local data package has been exported.";

    juce::String importChooserTitle = "Select local data package to be imported";
    juce::String unzipFailedTitle = "Opening file failed";
    juce::String unzipFailedMessage = "Failed to unzip the provided file.";
    juce::String invalidPackageTitle = "Invalid local data package";
    juce::String invalidPackageMessage = "The file doesn't appear to be a valid local data package. Only packages "
                                         "created via the export function can be imported.";
    juce::String importDoneTitle = "Local data import complete";
    // Followed by where the previous data was kept, when there was any.
    juce::String importDoneMessage = "The local data package has been imported.";

    juce::String deleteQuestionTitle = "Deletion of local data";
    juce::String deleteQuestionMessage; // see framework()
    juce::String deleteConfirmTitle = "Confirm deletion of local data"; // empty: one question only
    juce::String deleteConfirmMessage = "You are absolutely sure?";
    juce::String yesButton = "Yes";
    juce::String confirmYesButton = "Yes, totally!";
    juce::String cancelButton = "Cancel";
    juce::String deletedTitle = "Local data deleted";
    juce::String deletedMessage = "Local data has been deleted.";

    // The framework's texts, the deletion question naming `fullUserName`.
    static Texts framework (const juce::String& fullUserName);
    // The product settings dialog's texts: one deletion question, the
    // reminder to reload the plug-in after an import.
    static Texts productShell (const juce::String& fullUserName);
};

// What an operation ended with.
enum class Status
{
    done,
    nothingToDo,       // delete or show: there is no local data folder
    invalidLocalData,  // export: no "global.conf" that parses
    badTarget,         // export: the chosen file lies inside the folder, or is a folder
    unreadableFolder,  // export: a file cannot be read or named in a package, or the folder is too big
    writeFailed,       // export: the package could not be written or did not read back right
    unreadablePackage, // import: the chosen file cannot be read (or is not a plain file)
    unsafePackage,     // import: refused before anything was written
    invalidPackage,    // import: no top-level "global.conf" that parses
    unpackFailed,      // import: an entry could not be unpacked
    swapFailed,        // import: the folders could not be exchanged (rolled back)
    deleteFailed,
    openFailed,        // show: the file manager did not start
    cancelled          // import: the user stopped it before the exchange (nothing changed)
};

// An outcome as the user is told it: every outcome gets a message.
struct Outcome
{
    Status status = Status::done;
    juce::String title;
    juce::String message;

    bool succeeded() const { return status == Status::done; }
};

// Everything the operations work with.
struct Environment
{
    Folders folders = Folders::standard();
    FileOps ops;
    Limits limits;
    Texts texts = Texts::framework ({});
    // When set, the shared configuration is read again right after an import,
    // so that every open instance sees the new files at its next poll.
    DadoParamManager* manager = nullptr;
    // Opens a folder in the file manager.
    std::function<bool (const juce::File&)> openFolder = [] (const juce::File& f) { return f.startAsProcess(); };
    // The time a backup is named after.
    std::function<juce::Time()> now = [] { return juce::Time::getCurrentTime(); };
};

// Whether `folder` holds local data: a "global.conf" file at its root whose
// content is a settings document. Fails with the reason.
juce::Result checkLocalData (const juce::File& folder);

// Whether a package entry name is safe to unpack: relative, "/"-separated, no
// empty, "." or ".." component, no backslash, no control character.
// Directory entries end in "/".
juce::Result checkEntryName (const juce::String& name);

// Checks a package before anything is unpacked: entry names and types (no
// links or special files), duplicates, a file where another entry needs a
// folder, the entry count, the declared sizes, and a top-level "global.conf".
// The last check fails with `missingGlobalConf` set, so that the caller can tell
// an unsafe package from one that is merely not a package.
juce::Result inspectPackage (juce::ZipFile& zip, const Limits& limits, bool* missingGlobalConf = nullptr);

// Writes `folder` as a package to `target`. Every regular file under the folder
// (symbolic links are never followed and never stored) goes in, stored without
// compression, under its path relative to the folder. The package is written to
// a temporary file beside the target, read back and compared, and only then
// put in the target's place; the target keeps its old content on any failure.
Outcome exportFolder (const juce::File& target, const Environment& env);

// How an unpacking that runs on another thread reports its progress and is
// stopped. The unpacking reads `cancelled` after every buffer it writes.
struct ImportControl
{
    std::atomic<bool> cancelled { false };
    std::atomic<juce::int64> unpackedBytes { 0 };
    std::atomic<juce::int64> totalBytes { 0 }; // the package's declared size
    // The share unpacked so far, 0 to 1.
    double progress() const noexcept;
};

// The first half of an import, which touches only the temp folder and may run
// on any thread: every check of the package, the unpacking into a fresh temp
// folder and the check of what came out. Status::done (with no message) means
// the temp folder now holds the verified data for installUnpacked; any other
// outcome has removed the temp folder again. With a control, the unpacking
// reports its progress and stops with Status::cancelled when asked to.
Outcome unpackPackage (const juce::File& archive, const Environment& env, ImportControl* control = nullptr);

// The second half, on the message thread: puts the data that unpackPackage
// left in place of the live folder, then removes the temp folder.
Outcome installUnpacked (const Environment& env);

// Removes the temp folder, for an unpacked import that will not be installed.
void discardUnpacked (const Environment& env);

// Imports the package `archive` in place of the live folder (unpackPackage,
// then installUnpacked). See the notes at
// the top for how it guards the disk. During the exchange of the folders the
// configuration locks of the process are held; afterwards the shared
// configuration is read again and every replaced file's modification time
// differs from the file it replaced, so every open instance rereads it.
Outcome importPackage (const juce::File& archive, const Environment& env);

// "Deletes" the live folder by moving it aside to a new dated backup, so that
// it can be had back; the message says where it went. Links are not followed.
Outcome deleteLocalData (const Environment& env);

// Opens the live folder in the file manager; nothingToDo when it does not exist.
Outcome revealLocalData (const Environment& env);

// Reads the configuration files of every open instance again. With a manager,
// the shared configuration is reloaded at once (a new revision that every
// instance's editor polls); without one, on its next read.
void rereadConfiguration (DadoParamManager* manager);

//==============================================================================
// The asynchronous operations, started by a click.

struct ChooserRequest
{
    juce::String title;
    juce::File start;
    juce::String pattern;
    bool forSaving = false; // saving warns before a file is overwritten
};

struct Question
{
    juce::String title, message, yesButton, cancelButton;
};

// How the operations talk to the user. Each is asynchronous: it returns at once
// and calls back later on the message thread (or never, when the user's answer
// no longer counts).
struct Prompts
{
    // Calls back with the chosen file, or with juce::File() when cancelled.
    std::function<void (const ChooserRequest&, std::function<void (const juce::File&)>)> chooseFile;
    // Calls back with true for the yes button.
    std::function<void (const Question&, std::function<void (bool)>)> ask;
    // Shows an outcome in a message box.
    std::function<void (const Outcome&)> tell;
};

// Export: without local data the failure is told at once; otherwise a save
// chooser, then exportFolder and its outcome. Cancelling ends without a message.
void runExport (const Environment& env, const Prompts& prompts);
// The chooser an import asks for its package with.
ChooserRequest importChooserRequest (const Environment& env);
// Import: an open chooser, then importPackage and its outcome.
void runImport (const Environment& env, const Prompts& prompts);
// Delete: the question and, when the texts have one, the confirmation; then
// deleteLocalData and its outcome. Declining ends without a message.
void runDelete (const Environment& env, const Prompts& prompts);
} // namespace LocalData
