/*
 * Exercises the export, import, deletion and revealing of a local data folder, first directly
 * through the LocalData functions and BackgroundImport, then through the buttons and message boxes
 * of LocalDataManager. A typical test fills a live folder, takes a snapshot of it, runs an
 * operation with an Environment whose folders, file operations, clock or limits it may have
 * replaced, and compares snapshots afterwards. Archives come from a real export, from JUCE's
 * writer, or from a byte-level builder for malformed entries. Tests that use background threads or
 * message boxes need a live JUCE message manager and must pump its queue before an effect can be
 * seen.
 */
#include "editor/BackgroundImport.h"
#include "editor/LocalDataCore.h"
#include "editor/LocalDataManager.h"

#include "EditorTestSupport.h"

#include "params/DadoParamManager.h"
#include "params/ParamList.h"
#include "params/ParamManager.h"
#include "support/MessagePump.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using LocalData::Status;

// Passes as a global.conf wherever a test needs one that is accepted. The root element matters: a
// well-formed document with another root is refused by the export test. It is 90 bytes long, which
// counts against the small size limit set for the hostile packages.
const char* const validConf = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Quendal><sliderMode>linear</sliderMode></Quendal>\n";

// lstat examines the link itself and not what it points to, so a link whose target is gone still
// counts as a link.
bool isLink (const juce::File& f)
{
    struct stat st {};
    return ::lstat (f.getFullPathName().toRawUTF8(), &st) == 0 && S_ISLNK (st.st_mode);
}

// Unlike juce::File::exists, this does not follow links, so a dangling link left behind is still
// seen as present.
bool present (const juce::File& f)
{
    struct stat st {};
    return ::lstat (f.getFullPathName().toRawUTF8(), &st) == 0;
}

// Every file under a folder by relative path: regular files by content, links
// by their target. Links are not followed.
using Snapshot = std::map<std::string, std::string>;

// Recurses depth first and builds each key from the prefix, for example "presets/" and then
// "presets/Sub Folder/". The link test has to come before isDirectory, which follows links and
// would lead the walk out of the tree. A folder adds no key of its own, so two trees that differ
// only in empty folders compare equal. Hidden files are included.
void collect (const juce::File& folder, const juce::String& prefix, Snapshot& out)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto f = entry.getFile();
        const auto name = prefix + f.getFileName();
        if (isLink (f))
            out[name.toStdString()] = "-> " + f.getNativeLinkedTarget().toStdString();
        else if (f.isDirectory())
            collect (f, name + "/", out);
        else
        {
            juce::MemoryBlock data;
            f.loadFileAsData (data);
            out[name.toStdString()] = std::string (static_cast<const char*> (data.getData()), data.getSize());
        }
    }
}

// A missing folder gives an empty map, the same as an empty folder does, so tests that care about
// the difference ask present() as well.
Snapshot snapshot (const juce::File& folder)
{
    Snapshot s;
    if (folder.isDirectory())
        collect (folder, {}, s);
    return s;
}

// Replaces the whole content and creates missing parent folders. A failed ASSERT returns from this
// helper only: the test is marked as failed, but the caller runs on.
void write (const juce::File& f, const std::string& bytes)
{
    ASSERT_TRUE (f.getParentDirectory().createDirectory());
    juce::FileOutputStream out (f);
    ASSERT_TRUE (out.openedOk());
    // FileOutputStream opens an existing file positioned at its end, so without the rewind and the
    // truncation the bytes would be appended to the old content.
    ASSERT_TRUE (out.setPosition (0) && out.truncate().wasOk());
    ASSERT_TRUE (out.write (bytes.data(), bytes.size()));
    // The stream buffers its writes, so an error may show only once the buffer is flushed; the
    // status is read after that.
    out.flush();
    ASSERT_TRUE (out.getStatus().wasOk());
}

// Because 7 is odd, each run of 256 bytes holds every byte value exactly once, and i / 256 shifts
// each run by one so that neighbouring runs differ. Index 0 gives 0, index 1 gives 7, index 255
// gives 1785 & 0xff = 249, and index 256 starts the next run at 1. A block that is lost, repeated
// or swapped with its neighbour therefore changes the content.
std::string allByteValues (size_t length)
{
    std::string s (length, '\0');
    for (size_t i = 0; i < length; ++i)
        s[i] = static_cast<char> ((i * 7 + i / 256) & 0xff);
    return s;
}

// The entry names of a package.
std::vector<std::string> entryNames (const juce::File& package)
{
    juce::ZipFile zip (package);
    std::vector<std::string> names;
    for (int i = 0; i < zip.getNumEntries(); ++i)
        names.push_back (zip.getEntry (i)->filename.toStdString());
    // Archive order follows the order in which files were added, which is not fixed for a
    // directory walk. Sorting by bytes puts "." before capitals and capitals before small letters,
    // and expected lists must be written in that order.
    std::sort (names.begin(), names.end());
    return names;
}

//==============================================================================
// Packages built byte by byte, for what JUCE's writer will not produce.

std::uint32_t crc32 (const std::string& data)
{
    // The CRC-32 that ZIP uses, computed bit by bit with the reflected polynomial. The register
    // starts with all bits set and is inverted at the end, so empty data gives 0.
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char c : data)
    {
        crc ^= c;
        // 0u - (crc & 1u) is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is mixed in exactly for the set bits, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// One entry for rawZip. Tests fill it by position, as in { name, data, attributes, size }, so the
// order of the fields is part of its use.
struct RawEntry
{
    std::string name;
    std::string data;
    // Written to the central directory only. With the Unix host number that rawZip puts there, the
    // upper 16 bits are the file mode: 0010644u << 16 describes a named pipe with permissions 644.
    std::uint32_t externalAttributes = 0;
    std::int64_t declaredSize = -1; // -1: the data's size
};

// Writes local headers and data to `out` while the matching central records gather in `central`,
// then appends those and the end record. Entries are stored uncompressed, so the compressed size
// is the data's own length. Names are not checked at all, which is what lets an empty one through.
std::string rawZip (const std::vector<RawEntry>& entries)
{
    std::string out, central;
    // ZIP fields are little-endian: 0x0800 becomes the bytes 00 08. put32 writes the low half
    // first for the same reason.
    auto put16 = [] (std::string& s, unsigned v) { s.push_back ((char) (v & 0xff)), s.push_back ((char) ((v >> 8) & 0xff)); };
    auto put32 = [&] (std::string& s, std::uint32_t v) { put16 (s, v & 0xffff), put16 (s, v >> 16); };
    // The DOS date packs the day into bits 0 to 4, the month into bits 5 to 8 and the years since
    // 1980 above them. 1 January 2021 is 1 + 32 + 41 * 512 = 21025. A fixed date keeps the bytes
    // the same on every run.
    const unsigned date = 1u | (1u << 5) | ((2021u - 1980u) << 9);
    for (const auto& e : entries)
    {
        // Taken before the header is appended, since the central record must point at the start of
        // this entry's local header.
        const auto offset = (std::uint32_t) out.size();
        const auto size = (std::uint32_t) e.data.size();
        // Only the uncompressed size can be made to lie. The checksum and the stored size stay
        // true, so a reader finds all the data and meets the contradiction only when it compares
        // lengths.
        const auto declared = e.declaredSize < 0 ? size : (std::uint32_t) e.declaredSize;
        // Flag 0x800 marks the name as UTF-8, and method 0 means stored.
        put32 (out, 0x04034b50), put16 (out, 10), put16 (out, 0x800), put16 (out, 0), put16 (out, 0), put16 (out, date);
        put32 (out, crc32 (e.data)), put32 (out, size), put32 (out, declared);
        put16 (out, (unsigned) e.name.size()), put16 (out, 0);
        out += e.name + e.data;

        // The high byte 3 of "version made by" says Unix, which by the ZIP format gives the upper
        // half of the external attributes its meaning as a file mode.
        put32 (central, 0x02014b50), put16 (central, (3u << 8) | 20u), put16 (central, 10), put16 (central, 0x800);
        put16 (central, 0), put16 (central, 0), put16 (central, date);
        put32 (central, crc32 (e.data)), put32 (central, size), put32 (central, declared);
        put16 (central, (unsigned) e.name.size()), put16 (central, 0), put16 (central, 0), put16 (central, 0), put16 (central, 0);
        put32 (central, e.externalAttributes), put32 (central, offset);
        central += e.name;
    }
    // Noted before the central directory is appended, because the end record has to give the
    // offset where it begins.
    const auto centralStart = (std::uint32_t) out.size();
    out += central;
    put32 (out, 0x06054b50), put16 (out, 0), put16 (out, 0);
    // The format wants the count twice, for this disk and for the whole archive; a single-part
    // archive has the same number in both.
    put16 (out, (unsigned) entries.size()), put16 (out, (unsigned) entries.size());
    put32 (out, (std::uint32_t) central.size()), put32 (out, centralStart), put16 (out, 0);
    return out;
}

// A package through JUCE's writer: (name, content) entries, and real files
// (links stay links) under a name of their own.
struct Built
{
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<std::pair<juce::File, std::string>> files;
};

// Returns the archive as bytes, so a table of cases can hold it and package() can write it to disk
// later. Compression level 0 stores the data as it is.
std::string builtZip (const Built& b)
{
    juce::ZipFile::Builder builder;
    // The input streams below are told not to copy, and the builder reads them only in
    // writeToStream. The blocks must therefore stay alive until then, which this vector sees to.
    std::vector<std::unique_ptr<juce::MemoryBlock>> blocks;
    for (const auto& [name, content] : b.entries)
    {
        blocks.push_back (std::make_unique<juce::MemoryBlock> (content.data(), content.size()));
        builder.addEntry (new juce::MemoryInputStream (*blocks.back(), false), 0, juce::String::fromUTF8 (name.c_str()),
                          juce::Time::getCurrentTime());
    }
    for (const auto& [file, name] : b.files)
        builder.addFile (file, 0, name);
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

//==============================================================================

// A test's own folders inside the test home: the maker folder "Quendal" with
// its siblings, and a folder outside it.
class LocalDataTest : public ::testing::Test
{
protected:
    // The folder name joins suite and test name, so tests do not meet in one folder. It is cleared
    // first because a run that was aborted never reached its TearDown.
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        base = juce::File (TestHome::path()).getChildFile ("localdata").getChildFile (juce::String (info->test_suite_name()) + "-" + info->name());
        base.deleteRecursively();
        ASSERT_TRUE (base.createDirectory());
        live = base.getChildFile ("Quendal");
        outside = base.getChildFile ("outside");
        ASSERT_TRUE (outside.createDirectory());
        // Temporary and backup folders are derived from the live one and sit beside it in `base`,
        // while chosen packages go to `outside`. That split lets a test count what an import
        // leaves behind without counting its own archives.
        env.folders = { live };
    }

    void TearDown() override { base.deleteRecursively(); }

    // A maker folder with nested, binary, empty, hidden and non-ASCII files.
    void makeLocalData (const std::string& flavour = "first")
    {
        // The flavour changes the content of Sorvane.conf and .hidden and the name of the preset,
        // while global.conf and empty.txt stay the same. Since the preset's name differs, calling
        // this twice with different flavours without deleting the folder leaves both presets
        // there.
        write (live.getChildFile ("global.conf"), validConf);
        write (live.getChildFile ("Sorvane.conf"), "<Quendal><preset name=\"" + flavour + "\"/></Quendal>\n");
        // The literal is split after \xbc because the letters "be" are hexadecimal digits and
        // would be read as part of the escape.
        write (live.getChildFile ("presets/Sub Folder/\xc3\xbc" "ber " + flavour + ".preset"), allByteValues (70000));
        write (live.getChildFile ("empty.txt"), "");
        write (live.getChildFile (".hidden"), flavour);
    }

    // Writes over an earlier package of the same name, so a loop over cases keeps only the latest
    // archive.
    juce::File package (const std::string& bytes, const juce::String& name = "package.zip")
    {
        const auto f = outside.getChildFile (name);
        write (f, bytes);
        return f;
    }

    // Uses EXPECT, since a function that returns a value cannot use ASSERT. After a failed export
    // the path comes back all the same and may name no file.
    juce::File exportPackage (const juce::String& name = "package.zip")
    {
        const auto target = outside.getChildFile (name);
        const auto outcome = LocalData::exportFolder (target, env);
        EXPECT_EQ (outcome.status, Status::done) << outcome.message;
        return target;
    }

    // The siblings an interrupted or finished import might leave.
    std::vector<std::string> leftovers() const
    {
        // Dated backups are a proper result of an import and are filtered out; whatever else
        // begins with "Quendal." is a remainder. The live folder has no dot in its name and does
        // not match.
        std::vector<std::string> names;
        for (const auto& entry : juce::RangedDirectoryIterator (base, false, "Quendal.*", juce::File::findFilesAndDirectories))
            if (! entry.getFile().getFileName().startsWith ("Quendal.old"))
                names.push_back (entry.getFile().getFileName().toStdString());
        return names;
    }

    // The newest dated backup, or a file that does not exist.
    juce::File newestBackup() const
    {
        // The list is ordered newest first. With no backup the made-up path gives an empty
        // snapshot, so a comparison fails cleanly.
        const auto all = env.folders.backups();
        return all.isEmpty() ? base.getChildFile ("no backup") : all[0];
    }

    juce::File base, live, outside;
    // Passed to each operation under test. Tests that break a file operation usually change a
    // copy, so that the intact one remains for the next step.
    LocalData::Environment env;
};

// Recorded prompts: the chooser answers from a list, questions from another.
struct FakePrompts
{
    // Stands in for the user in runExport, runImport and runDelete. Calls are recorded in order
    // across several runs, so one object can be used for an export followed by an import.
    std::vector<LocalData::ChooserRequest> requests;
    std::vector<LocalData::Question> questions;
    std::vector<LocalData::Outcome> told;
    // Left at its default, an empty file, it plays the user who cancels the chooser.
    juce::File chosen;
    std::vector<bool> answers;

    // The callbacks hold a pointer to this object, so it must outlive the prompts. They answer
    // before returning, which means the whole operation has ended when the run function returns.
    LocalData::Prompts make()
    {
        LocalData::Prompts p;
        p.chooseFile = [this] (const LocalData::ChooserRequest& r, std::function<void (const juce::File&)> done) {
            requests.push_back (r);
            done (chosen);
        };
        p.ask = [this] (const LocalData::Question& q, std::function<void (bool)> answer) {
            questions.push_back (q);
            // The question is recorded first, so its index is size() - 1. Questions beyond the
            // list are answered with no: with answers { true }, the second question finds size 2
            // against 1 and declines.
            const bool yes = questions.size() <= answers.size() && answers[questions.size() - 1];
            answer (yes);
        };
        p.tell = [this] (const LocalData::Outcome& o) { told.push_back (o); };
        return p;
    }
};
} // namespace

//==============================================================================
// Export and import.

TEST_F (LocalDataTest, RoundTripRestoresEveryFileByteForByte)
{
    makeLocalData ("first");
    ASSERT_TRUE (juce::File (live.getChildFile ("empty folder")).createDirectory());
    const auto original = snapshot (live);

    // The chosen name is used as it is, and nothing else is left beside it.
    const auto target = exportPackage ("my local data");
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    EXPECT_EQ (entryNames (target), (std::vector<std::string> { ".hidden", "Sorvane.conf", "empty.txt", "global.conf",
                                                                 "presets/Sub Folder/\xc3\xbc" "ber first.preset" }));

    // Change the folder, then bring the package back.
    live.deleteRecursively();
    makeLocalData ("second");
    write (live.getChildFile ("extra.txt"), "only in the second");
    const auto changed = snapshot (live);
    // Without a difference between the two states, the comparisons after the import would pass
    // even if it did nothing.
    ASSERT_NE (changed, original);

    auto outcome = LocalData::importPackage (target, env);
    ASSERT_EQ (outcome.status, Status::done) << outcome.message;
    auto restored = original;
    restored.erase ("empty folder"); // folders without files have no entry
    // Equality of the whole map also proves that extra.txt and the second preset are gone: the
    // package replaces the folder and is not merged into it.
    EXPECT_EQ (snapshot (live), restored);
    EXPECT_EQ (snapshot (newestBackup()), changed);
    EXPECT_TRUE (outcome.message.contains (newestBackup().getFullPathName())) << outcome.message;
    EXPECT_TRUE (leftovers().empty());

    // A second import keeps the folder as it was just before it, beside the first backup.
    outcome = LocalData::importPackage (target, env);
    ASSERT_EQ (outcome.status, Status::done) << outcome.message;
    EXPECT_EQ (snapshot (live), restored);
    ASSERT_EQ (env.folders.backups().size(), 2);
    EXPECT_EQ (snapshot (env.folders.backups()[0]), restored);
    EXPECT_EQ (snapshot (env.folders.backups()[1]), changed);
    EXPECT_TRUE (leftovers().empty());
}

// With no live folder there is nothing to move aside, so the import must neither create a backup
// nor mention one, and must leave the older backup alone.
TEST_F (LocalDataTest, ImportIntoMachineWithoutLocalDataCreatesFolder)
{
    makeLocalData();
    const auto original = snapshot (live);
    const auto target = exportPackage();
    live.deleteRecursively();
    // A backup without a live folder stays: nothing takes its place.
    const auto older = env.folders.newBackup (juce::Time (2020, 0, 1, 0, 0));
    write (older.getChildFile ("global.conf"), validConf);
    const auto backup = snapshot (older);

    const auto outcome = LocalData::importPackage (target, env);
    ASSERT_EQ (outcome.status, Status::done) << outcome.message;
    EXPECT_EQ (snapshot (live), original);
    EXPECT_EQ (env.folders.backups(), juce::Array<juce::File> { older });
    EXPECT_EQ (snapshot (older), backup);
    EXPECT_FALSE (outcome.message.contains ("kept in"));
}

TEST_F (LocalDataTest, ExportNeverFollowsLinks)
{
    makeLocalData();
    // createSymbolicLink is called on the target and takes the link to create as its argument, so
    // the three links below lie inside the live folder. The last one points to a file within the
    // folder and is left out too.
    write (outside.getChildFile ("secret.txt"), "not local data");
    write (outside.getChildFile ("dir/inner.txt"), "not local data either");
    ASSERT_TRUE (outside.getChildFile ("secret.txt").createSymbolicLink (live.getChildFile ("secret.txt"), false));
    ASSERT_TRUE (outside.getChildFile ("dir").createSymbolicLink (live.getChildFile ("presets/dir"), false));
    ASSERT_TRUE (live.getChildFile ("global.conf").createSymbolicLink (live.getChildFile ("alias.conf"), false));

    const auto target = outside.getChildFile ("package.zip");
    const auto outcome = LocalData::exportFolder (target, env);
    ASSERT_EQ (outcome.status, Status::done) << outcome.message;
    for (const auto& name : entryNames (target))
        EXPECT_TRUE (name.find ("secret") == std::string::npos && name.find ("dir") == std::string::npos
                     && name.find ("alias") == std::string::npos)
            << name;
    // The five regular files of makeLocalData; the three links appear only as a number in the
    // message.
    EXPECT_EQ (entryNames (target).size(), 5u);
    EXPECT_TRUE (outcome.message.contains ("3 links")) << outcome.message;
}

TEST_F (LocalDataTest, ExportRefusesTargetInsideTheFolder)
{
    makeLocalData();
    // Gives the folder a second path that shares no text with the real one, so a target under it
    // is recognised only when links are resolved.
    ASSERT_TRUE (live.createSymbolicLink (outside.getChildFile ("to-live"), false));
    const auto before = snapshot (live);

    for (const auto& target : { live.getChildFile ("package.zip"), live.getChildFile ("presets/package.zip"),
                                outside.getChildFile ("to-live/package.zip"), live })
    {
        const auto outcome = LocalData::exportFolder (target, env);
        EXPECT_EQ (outcome.status, Status::badTarget) << target.getFullPathName();
        EXPECT_FALSE (outcome.message.isEmpty());
        EXPECT_EQ (snapshot (live), before) << target.getFullPathName();
    }
}

TEST_F (LocalDataTest, ExportNeedsLocalDataThatParses)
{
    const auto target = outside.getChildFile ("package.zip");
    struct Case
    {
        const char* label;
        std::function<void()> prepare;
    };
    // Each case breaks one condition: the folder, the file, its being a regular file, its being
    // XML, and its root element. A valid Sorvane.conf does not make up for a missing global.conf.
    const std::vector<Case> cases {
        { "no folder", [] {} },
        { "no global.conf", [&] { write (live.getChildFile ("Sorvane.conf"), validConf); } },
        { "global.conf is a folder", [&] { ASSERT_TRUE (live.getChildFile ("global.conf").createDirectory()); } },
        { "not XML", [&] { write (live.getChildFile ("global.conf"), "sliderMode=1"); } },
        { "another document", [&] { write (live.getChildFile ("global.conf"), "<Other/>"); } },
    };
    for (const auto& c : cases)
    {
        live.deleteRecursively();
        c.prepare();
        EXPECT_EQ (LocalData::exportFolder (target, env).status, Status::invalidLocalData) << c.label;
        EXPECT_FALSE (present (target)) << c.label;

        // Started from the button: the failure is told, no chooser opens.
        FakePrompts fake;
        // The check runs before any prompt, so the user is not asked for a file name that could
        // not be used.
        LocalData::runExport (env, fake.make());
        EXPECT_TRUE (fake.requests.empty()) << c.label;
        ASSERT_EQ (fake.told.size(), 1u) << c.label;
        EXPECT_EQ (fake.told[0].title, "Can't find local data");
        EXPECT_EQ (fake.told[0].message, "Error: Invalid local data structure.");
    }
}

TEST_F (LocalDataTest, FailedExportLeavesTheTargetAsItWas)
{
    makeLocalData();
    const auto target = outside.getChildFile ("package.zip");
    struct Case
    {
        const char* label;
        std::function<void (LocalData::FileOps&)> breakIt;
    };
    const std::vector<Case> cases {
        { "cannot create", [] (LocalData::FileOps& ops) { ops.createFile = [] (const juce::File&) { return nullptr; }; } },
        { "disk full",
          [] (LocalData::FileOps& ops) {
              // On Linux /dev/full can be opened, but writes to it fail as on a full disk. Because
              // the stream buffers, the failure may appear only at the flush, which the export has
              // to notice before it replaces the target.
              ops.createFile = [] (const juce::File&) { return std::make_unique<juce::FileOutputStream> (juce::File ("/dev/full")); };
          } },
        { "cannot replace", [] (LocalData::FileOps& ops) { ops.replaceFile = [] (const juce::File&, const juce::File&) { return false; }; } },
    };
    for (const auto& c : cases)
    {
        write (target, "the user's older file");
        // A copy per case, so one case's broken operation does not carry over into the next.
        auto broken = env;
        c.breakIt (broken.ops);
        const auto outcome = LocalData::exportFolder (target, broken);
        EXPECT_EQ (outcome.status, Status::writeFailed) << c.label;
        EXPECT_TRUE (outcome.message.contains ("unchanged")) << c.label << ": " << outcome.message;
        EXPECT_EQ (target.loadFileAsString(), "the user's older file") << c.label;
        // Only the target itself may remain: a partly written file beside it would make the count
        // 2.
        EXPECT_EQ (outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << c.label;
    }

    // A target in a folder that does not exist.
    const auto outcome = LocalData::exportFolder (outside.getChildFile ("missing/package.zip"), env);
    // With no older file at the target, the message says that nothing was written instead of
    // calling a file unchanged.
    EXPECT_EQ (outcome.status, Status::writeFailed);
    EXPECT_TRUE (outcome.message.contains ("Nothing was written")) << outcome.message;
}

TEST_F (LocalDataTest, HostilePackagesAreRefusedWithTheFolderUntouched)
{
    makeLocalData();
    // Months in juce::Time count from 0, so this is 1 January 2020. An older backup is set up to
    // show that a refused import neither removes it nor adds another.
    const auto older = env.folders.newBackup (juce::Time (2020, 0, 1, 0, 0));
    write (older.getChildFile ("global.conf"), validConf);
    const auto before = snapshot (live);
    const auto backupBefore = snapshot (older);
    write (outside.getChildFile ("target.txt"), "outside");
    ASSERT_TRUE (outside.getChildFile ("target.txt").createSymbolicLink (base.getChildFile ("link"), false));
    // The absolute path points into the test's own base folder, so if an entry were ever written
    // there, the check below would find it and TearDown would remove it.
    const auto absolute = base.getChildFile ("absolute").getFullPathName().toStdString();
    // Small limits keep the cases small. Nine entries exceed 8, and 5000 bytes exceed 4000. The
    // entry that declares 10 bytes and holds 3000 stays below 4000 together with the 90 bytes of
    // settings, so its refusal comes from the false size and not from the limit.
    env.limits.maxEntries = 8;
    env.limits.maxTotalBytes = 4000;

    struct Case
    {
        const char* label;
        std::string bytes;
        Status expected;
    };
    const std::string conf = validConf;
    // Most cases pair a valid global.conf with one bad entry, so that entry alone can cause the
    // refusal. Forbidden names, entry types, clashes and limits give unsafePackage; an unreadable
    // archive or one without a usable top-level global.conf gives invalidPackage; a false size
    // shows only while unpacking and gives unpackFailed.
    const std::vector<Case> cases {
        { "parent traversal", builtZip ({ { { "global.conf", conf }, { "../escape", "x" } }, {} }), Status::unsafePackage },
        { "traversal inside a path", builtZip ({ { { "global.conf", conf }, { "presets/../../escape", "x" } }, {} }), Status::unsafePackage },
        { "absolute path", builtZip ({ { { "global.conf", conf }, { absolute, "x" } }, {} }), Status::unsafePackage },
        { "backslash", builtZip ({ { { "global.conf", conf }, { "presets\\..\\..\\escape", "x" } }, {} }), Status::unsafePackage },
        { "dot component", builtZip ({ { { "./global.conf", conf } }, {} }), Status::unsafePackage },
        { "empty name", rawZip ({ { "global.conf", conf }, { "", "x" } }), Status::unsafePackage },
        { "symbolic link entry", builtZip ({ { { "global.conf", conf } }, { { base.getChildFile ("link"), "link" } } }), Status::unsafePackage },
        { "special file entry", rawZip ({ { "global.conf", conf }, { "fifo", "", 0010644u << 16 } }), Status::unsafePackage },
        { "nested global.conf", builtZip ({ { { "presets/global.conf", conf } }, {} }), Status::invalidPackage },
        { "no global.conf", builtZip ({ { { "Sorvane.conf", conf } }, {} }), Status::invalidPackage },
        { "global.conf as a folder", builtZip ({ { { "global.conf/x", conf } }, {} }), Status::invalidPackage },
        { "global.conf that does not parse", builtZip ({ { { "global.conf", "not a settings file" } }, {} }), Status::invalidPackage },
        { "not a ZIP file", "just some text, no archive", Status::invalidPackage },
        { "empty file", "", Status::invalidPackage },
        { "too many entries",
          builtZip ({ { { "global.conf", conf }, { "1", "" }, { "2", "" }, { "3", "" }, { "4", "" }, { "5", "" }, { "6", "" },
                        { "7", "" }, { "8", "" } },
                      {} }),
          Status::unsafePackage },
        { "too much data", builtZip ({ { { "global.conf", conf }, { "big", std::string (5000, 'b') } }, {} }), Status::unsafePackage },
        { "more data than declared", rawZip ({ { "global.conf", conf }, { "big", std::string (3000, 'b'), 0, 10 } }), Status::unpackFailed },
        { "duplicate name", builtZip ({ { { "global.conf", conf }, { "global.conf", conf } }, {} }), Status::unsafePackage },
        { "file and folder of one name", builtZip ({ { { "global.conf", conf }, { "a", "" }, { "a/b", "" } }, {} }), Status::unsafePackage },
    };

    for (const auto& c : cases)
    {
        const auto outcome = LocalData::importPackage (package (c.bytes), env);
        EXPECT_EQ (outcome.status, c.expected) << c.label << ": " << outcome.message;
        EXPECT_FALSE (outcome.title.isEmpty() || outcome.message.isEmpty()) << c.label;
        EXPECT_EQ (snapshot (live), before) << c.label;
        // A refusal must come before the exchange of folders, so no backup may appear either.
        EXPECT_EQ (env.folders.backups(), juce::Array<juce::File> { older }) << c.label;
        EXPECT_EQ (snapshot (older), backupBefore) << c.label;
        EXPECT_TRUE (leftovers().empty()) << c.label;
        // Both traversal names would resolve to "escape" beside the live folder if they were
        // joined to the temporary folder's path.
        EXPECT_FALSE (present (base.getChildFile ("escape")) || present (base.getChildFile ("absolute"))) << c.label;
        EXPECT_EQ (outside.getChildFile ("target.txt").loadFileAsString(), "outside") << c.label;
    }

    // The framework's wording for what is not a package at all.
    const auto outcome = LocalData::importPackage (package ("no archive"), env);
    EXPECT_EQ (outcome.title, "Invalid local data package");
    EXPECT_EQ (outcome.message, env.texts.invalidPackageMessage);
}

TEST_F (LocalDataTest, StaleTemporaryFolderCannotValidateAnImport)
{
    makeLocalData ("live");
    const auto before = snapshot (live);
    const auto temp = env.folders.temp();

    // Left by an earlier attempt: a valid settings file and a stray file.
    write (temp.getChildFile ("global.conf"), validConf);
    write (temp.getChildFile ("stale.txt"), "left over");
    // This package has no global.conf. Were the stale folder not emptied first, the old
    // global.conf in it would make the check succeed.
    EXPECT_EQ (LocalData::importPackage (package (builtZip ({ { { "Sorvane.conf", validConf } }, {} })), env).status,
               Status::invalidPackage);
    EXPECT_EQ (snapshot (live), before);

    // A valid package takes nothing from a stale folder.
    write (temp.getChildFile ("stale.txt"), "left over");
    ASSERT_EQ (LocalData::importPackage (package (builtZip ({ { { "global.conf", validConf } }, {} })), env).status, Status::done);
    EXPECT_EQ (snapshot (live), (Snapshot { { "global.conf", validConf } }));

    // A stale folder that cannot be cleared stops the import.
    live.deleteRecursively();
    makeLocalData ("live");
    write (temp.getChildFile ("stale.txt"), "left over");
    // Fails for the temporary folder only and works for everything else. The import has to stop
    // there, since unpacking on top of stale files would mix them into the new live folder.
    env.ops.removeAll = [temp] (const juce::File& f) { return f != temp && juce::File (f).deleteRecursively(); };
    const auto outcome = LocalData::importPackage (package (builtZip ({ { { "global.conf", validConf } }, {} })), env);
    EXPECT_EQ (outcome.status, Status::unpackFailed);
    EXPECT_EQ (outcome.title, "Opening file failed");
    EXPECT_EQ (snapshot (live), before);
}

TEST_F (LocalDataTest, UnpackingAloneReportsProgressAndChangesNothingUntilInstalled)
{
    makeLocalData ("first");
    const auto original = snapshot (live);
    const auto target = exportPackage();
    live.deleteRecursively();
    makeLocalData ("second");
    const auto changed = snapshot (live);

    // Unpacked and checked: the live folder is untouched until the install.
    LocalData::ImportControl control;
    auto outcome = LocalData::unpackPackage (target, env, &control);
    ASSERT_EQ (outcome.status, Status::done) << outcome.message;
    // The preset alone has 70000 bytes and the settings files add more.
    EXPECT_GT (control.totalBytes.load(), 70000);
    EXPECT_EQ (control.unpackedBytes.load(), control.totalBytes.load());
    EXPECT_EQ (control.progress(), 1.0);
    EXPECT_EQ (snapshot (live), changed);
    outcome = LocalData::installUnpacked (env);
    ASSERT_EQ (outcome.status, Status::done) << outcome.message;
    EXPECT_EQ (snapshot (live), original);
    EXPECT_TRUE (leftovers().empty());

    // Cancelled, or unpacked and discarded: nothing changes and nothing is left.
    LocalData::ImportControl cancelled;
    // Set before the start, so the unpacking must look at the flag at least once even if it is
    // never changed during the run.
    cancelled.cancelled = true;
    EXPECT_EQ (LocalData::unpackPackage (target, env, &cancelled).status, Status::cancelled);
    // The control argument is optional: without it the unpacking runs with no progress report and
    // no way to cancel.
    ASSERT_EQ (LocalData::unpackPackage (target, env).status, Status::done);
    LocalData::discardUnpacked (env);
    EXPECT_EQ (snapshot (live), original);
    EXPECT_TRUE (leftovers().empty());
}

TEST_F (LocalDataTest, BackgroundImportRunsOneAtATimeAndLeavesNothingWhenDropped)
{
    // The end of an import is announced through the message queue, which needs a message manager
    // on this thread.
    juce::ScopedJuceInitialiser_GUI gui;
    makeLocalData ("first");
    const auto target = exportPackage();
    live.deleteRecursively();
    makeLocalData ("second");
    const auto before = snapshot (live);

    // The first import waits at its first file until the test lets it go.
    std::atomic<bool> gateOpen { false };
    std::atomic<int> atGate { 0 };
    auto gated = env;
    // Copies the real operation into the lambda under its own name and calls it once the gate
    // opens. The wait happens on the import's own thread, so the test thread stays free to pump
    // messages.
    gated.ops.createFile = [&, create = env.ops.createFile] (const juce::File& f)
    {
        ++atGate;
        while (! gateOpen)
            juce::Thread::sleep (1);
        return create (f);
    };
    int unpackedCalls = 0;
    auto first = std::make_unique<BackgroundImport> (target, gated, [&] { ++unpackedCalls; });
    // Only once the first import stands at the gate is it certain that it holds the import place;
    // starting the second earlier would make the refusal a matter of timing.
    ASSERT_TRUE (test_pump::pumpUntil ([&] { return atGate > 0; }));

    // A second import meanwhile is refused at once, without touching anything.
    bool secondEnded = false;
    BackgroundImport second (target, env, [&] { secondEnded = true; });
    ASSERT_TRUE (test_pump::pumpUntil ([&] { return secondEnded; }));
    const auto refused = second.finish();
    EXPECT_EQ (refused.status, Status::unpackFailed);
    EXPECT_TRUE (refused.message.contains ("Another import")) << refused.message;

    // Dropped while it unpacks (the dialog closed): it stops, cleans up and
    // never calls back.
    gateOpen = true;
    // The gate has to be open by now: the destructor waits for the thread, which would otherwise
    // stay in its loop for ever.
    first.reset();
    // Gives a callback that might still be queued the chance to arrive, so the zero below means
    // that it was withdrawn and not merely late.
    test_pump::pumpMessages();
    EXPECT_EQ (unpackedCalls, 0);
    EXPECT_EQ (snapshot (live), before);
    EXPECT_TRUE (leftovers().empty());

    // The place is free again.
    bool ended = false;
    BackgroundImport third (target, env, [&] { ended = true; });
    ASSERT_TRUE (test_pump::pumpUntil ([&] { return ended; }));
    EXPECT_EQ (third.finish().status, Status::done);
    EXPECT_NE (snapshot (live), before);
    EXPECT_TRUE (leftovers().empty());
}

TEST_F (LocalDataTest, EveryEndOfABackgroundImportFreesTheImportPlaceAndACancelledOneInstallsNothing)
{
    juce::ScopedJuceInitialiser_GUI gui;
    makeLocalData ("first");
    const auto first = exportPackage();
    live.deleteRecursively();
    makeLocalData ("second");
    // A readable archive without global.conf, so it fails the check of the content and not the
    // opening.
    const auto notAPackage = package (builtZip ({ { { "readme.txt", "no settings" } }, {} }), "other.zip");

    // Each import ends while the one before is still kept (its dialog still
    // open, say): an ended import holds the process's import place no longer.
    const struct
    {
        const char* name;
        juce::File archive;
        bool cancelAfterUnpacking; // the user cancels as the unpacking ends
        Status status;
        bool installs;
    } endings[] = {
        { "installed", first, false, Status::done, true },
        { "cancelled after unpacking", first, true, Status::cancelled, false },
        { "refused", notAPackage, false, Status::invalidPackage, false },
        { "installed again", first, false, Status::done, true },
    };
    // Keeps the earlier imports alive on purpose. Since no destructor runs between the rounds, the
    // next one can start only if finish() has already freed the place.
    std::vector<std::unique_ptr<BackgroundImport>> kept;
    for (const auto& ending : endings)
    {
        SCOPED_TRACE (ending.name);
        // Each round starts again from "second", while the package holds "first", so an install
        // always shows as a difference from `before`.
        live.deleteRecursively();
        makeLocalData ("second");
        const auto before = snapshot (live);

        bool unpacked = false;
        kept.push_back (std::make_unique<BackgroundImport> (ending.archive, env, [&] { unpacked = true; }));
        auto& import = *kept.back();
        ASSERT_TRUE (test_pump::pumpUntil ([&] { return unpacked; }));
        if (ending.cancelAfterUnpacking)
        {
            // The unpacking is complete at this point, so the cancel falls between unpacking and
            // installing; finish() must then discard the files and not install them.
            EXPECT_EQ (import.progress(), 1.0);
            import.cancel();
        }
        const auto outcome = import.finish();
        EXPECT_EQ (outcome.status, ending.status) << outcome.message;
        EXPECT_EQ (snapshot (live) != before, ending.installs);
        EXPECT_TRUE (leftovers().empty());
    }
}

TEST_F (LocalDataTest, BackgroundImportStopsInsideALargeEntryWhenCancelled)
{
    juce::ScopedJuceInitialiser_GUI gui;
    makeLocalData ("second");
    const auto before = snapshot (live);
    // 8 MiB is 128 buffers of 65536 bytes, so an import that ignored the cancel would write far
    // more than the two allowed below.
    constexpr juce::int64 largeSize = 8 * 1024 * 1024;
    constexpr juce::int64 buffer = 65536; // what the unpacking writes at a time
    const auto target = package (builtZip ({ { { "global.conf", validConf },
                                               { "large.bin", std::string (static_cast<size_t> (largeSize), 'x') } },
                                             {} }));

    // The large file's first write waits until the user has cancelled.
    struct WatchedStream : juce::FileOutputStream
    {
        // Calls `watch` before passing the bytes on, so the test can count a write and hold it up
        // before it reaches the disk.
        WatchedStream (const juce::File& f, std::function<void (size_t)> w) : juce::FileOutputStream (f), watch (std::move (w)) {}
        bool write (const void* data, size_t bytes) override
        {
            watch (bytes);
            return juce::FileOutputStream::write (data, bytes);
        }
        std::function<void (size_t)> watch;
    };
    std::atomic<bool> reached { false }, cancelled { false };
    std::atomic<juce::int64> largeBytes { 0 };
    auto watched = env;
    watched.ops.createFile = [&, create = env.ops.createFile] (const juce::File& f) -> std::unique_ptr<juce::FileOutputStream>
    {
        auto made = create (f);
        if (made == nullptr || f.getFileName() != "large.bin")
            return made;
        // The real operation has opened the file already; that stream is closed before the watched
        // one opens the same path.
        made.reset();
        return std::make_unique<WatchedStream> (f, [&] (size_t bytes)
        {
            largeBytes += static_cast<juce::int64> (bytes);
            // exchange returns the old value, so only the first write waits. Later ones go
            // straight through and are counted, which is how unpacking past the cancel would show.
            if (! reached.exchange (true))
                while (! cancelled)
                    juce::Thread::sleep (1);
        });
    };

    bool unpacked = false;
    BackgroundImport import (target, watched, [&] { unpacked = true; });
    // Declared after the import and therefore destroyed before it. If the assertion below returns
    // early, the waiting thread is released first, and the import's destructor can then join it
    // without hanging.
    struct Release
    {
        std::atomic<bool>& flag;
        ~Release() { flag = true; }
    } release { cancelled }; // before the import waits for its thread
    ASSERT_TRUE (test_pump::pumpUntil ([&] { return reached.load(); }));
    import.cancel();
    // Released only after cancel(), so the request is already there when the held write returns.
    cancelled = true;
    ASSERT_TRUE (test_pump::pumpUntil ([&] { return unpacked; }));

    EXPECT_EQ (import.finish().status, Status::cancelled);
    // The held write accounts for one buffer, 65536 bytes; the bound of 131072 leaves room for one
    // more before the flag is seen.
    EXPECT_LE (largeBytes.load(), 2 * buffer) << "the entry unpacked on after the cancel";
    EXPECT_EQ (snapshot (live), before);
    EXPECT_TRUE (leftovers().empty());
}

TEST_F (LocalDataTest, FailureAtEachSwapStepLeavesACompleteFolderAndAWarning)
{
    makeLocalData ("old");
    const auto oldLive = snapshot (live);
    const auto pkg = exportPackage();
    const auto clearBackups = [this] {
        for (const auto& b : env.folders.backups())
            b.deleteRecursively();
    };

    // Either rename of the exchange fails: the folder is as it was, and an
    // older backup is not touched.
    for (const int failingRename : { 1, 2 })
    {
        const auto label = ::testing::Message() << "rename " << failingRename;
        live.deleteRecursively();
        clearBackups();
        const auto older = env.folders.newBackup (juce::Time (2020, 0, 1, 0, 0));
        write (older.getChildFile ("global.conf"), "<Quendal><older/></Quendal>");
        makeLocalData ("current");
        write (live.getChildFile ("only-current.txt"), "current");
        const auto current = snapshot (live);
        const auto backup = snapshot (older);

        auto broken = env;
        int renames = 0;
        broken.ops.rename = [&renames, failingRename, real = env.ops.rename] (const juce::File& from, const juce::File& to) {
            // Only the rename with that number fails, without touching the disk. With 2, the calls
            // go: real, refused, real, so the way back works.
            return ++renames != failingRename && real (from, to);
        };
        const auto outcome = LocalData::importPackage (pkg, broken);
        EXPECT_EQ (outcome.status, Status::swapFailed) << label;
        EXPECT_EQ (outcome.title, "Import failed") << label;
        EXPECT_TRUE (outcome.message.contains ("unchanged")) << label << ": " << outcome.message;
        EXPECT_EQ (snapshot (live), current) << label;
        EXPECT_EQ (env.folders.backups(), juce::Array<juce::File> { older }) << label;
        EXPECT_EQ (snapshot (older), backup) << label;
        EXPECT_TRUE (leftovers().empty()) << label;
    }

    // The exchange fails and so does moving the live folder back: the data is
    // complete under the backup name, and the message says where.
    live.deleteRecursively();
    clearBackups();
    makeLocalData ("current");
    const auto current = snapshot (live);
    auto broken = env;
    int renames = 0;
    broken.ops.rename = [&renames, real = env.ops.rename] (const juce::File& from, const juce::File& to) {
        // Here only the first rename works. The second fails and so does the attempt to undo the
        // first, which leaves no live folder at all.
        return ++renames < 2 && real (from, to);
    };
    auto outcome = LocalData::importPackage (pkg, broken);
    EXPECT_EQ (outcome.status, Status::swapFailed);
    EXPECT_FALSE (present (live));
    EXPECT_EQ (snapshot (newestBackup()), current);
    EXPECT_TRUE (outcome.message.contains (newestBackup().getFullPathName())) << outcome.message;

    // The import succeeds but a backup beyond the kept ones cannot be removed: said so.
    ASSERT_TRUE (newestBackup().moveFileTo (live));
    // Must follow the move above: until then the only copy of the current data is one of these
    // backups.
    clearBackups();
    // Fills the list to its limit with names one minute apart, so the backup made by the import is
    // one too many and the one from minute 0 has to go.
    for (int minute = 0; minute < LocalData::Folders::backupsKept; ++minute)
        write (env.folders.newBackup (juce::Time (2020, 0, 1, 0, minute)).getChildFile ("global.conf"), validConf);
    const auto oldest = env.folders.backups().getLast();
    broken = env;
    // Refuses to delete just that backup. The import itself is complete by then, so it still
    // reports done, with the path in the message and one backup more than the limit.
    broken.ops.removeAll = [oldest, real = env.ops.removeAll] (const juce::File& f) { return f != oldest && real (f); };
    outcome = LocalData::importPackage (pkg, broken);
    EXPECT_EQ (outcome.status, Status::done) << outcome.message;
    EXPECT_EQ (snapshot (live), oldLive);
    EXPECT_EQ (snapshot (newestBackup()), current);
    EXPECT_TRUE (outcome.message.contains (oldest.getFullPathName())) << outcome.message;
    EXPECT_EQ (env.folders.backups().size(), LocalData::Folders::backupsKept + 1);
}

TEST_F (LocalDataTest, ImportsAndDeletionsKeepTheNewestThreeBackupsBetweenThem)
{
    // A clock a minute on at every look.
    int minute = 0;
    // Month 11 is December. The lambda changes `minute` at each call, so backups made one after
    // the other get different, rising names.
    env.now = [&minute] { return juce::Time (2026, 11, 14, 10, minute++); };
    // Not a dated backup: never counted, never removed.
    write (base.getChildFile ("Quendal.old/global.conf"), validConf);

    std::vector<Snapshot> states;
    for (int round = 0; round < 5; ++round)
    {
        makeLocalData ("round " + std::to_string (round));
        states.push_back (snapshot (live));
        // Even rounds delete and odd rounds import, so both kinds of backup go through the same
        // limit. The import takes the round's own export; what counts is the state it moves aside.
        if (round % 2 == 0)
        {
            ASSERT_EQ (LocalData::deleteLocalData (env).status, Status::done);
        }
        else
        {
            const auto pkg = exportPackage ("round.zip");
            ASSERT_EQ (LocalData::importPackage (pkg, env).status, Status::done);
            // An import leaves a live folder behind, while a deletion does not. Removing it keeps
            // this round's preset out of the next state.
            live.deleteRecursively();
        }
    }

    const auto kept = env.folders.backups();
    ASSERT_EQ (kept.size(), LocalData::Folders::backupsKept);
    // Newest first against oldest first: with five states, kept[0] is states[4], kept[1] is
    // states[3] and kept[2] is states[2].
    for (int i = 0; i < kept.size(); ++i)
        EXPECT_EQ (snapshot (kept[i]), states[states.size() - 1 - (size_t) i]) << kept[i].getFileName();
    // The minutes are left out, because they depend on how often the code looks at the clock.
    EXPECT_TRUE (kept[0].getFileName().startsWith ("Quendal.old-2026-12-14_10-")) << "named after the time";
    EXPECT_TRUE (base.getChildFile ("Quendal.old/global.conf").existsAsFile());

    // Two within one second get a counter, and the counter orders them.
    env.now = [] { return juce::Time (2030, 0, 1, 0, 0); };
    makeLocalData();
    ASSERT_EQ (LocalData::deleteLocalData (env).status, Status::done);
    makeLocalData ("again");
    ASSERT_EQ (LocalData::deleteLocalData (env).status, Status::done);
    const auto latest = env.folders.backups();
    // The name with the counter is the later one and comes first, although both carry the same
    // second.
    EXPECT_EQ (latest[0].getFileName(), "Quendal.old-2030-01-01_00-00-00-2");
    EXPECT_EQ (latest[1].getFileName(), "Quendal.old-2030-01-01_00-00-00");
    EXPECT_EQ (snapshot (latest[0]).at (".hidden"), "again");

    // A clock set back names the next backup older than the others: it is
    // kept all the same, and the oldest of the others goes.
    env.now = [] { return juce::Time (2001, 0, 1, 0, 0); };
    makeLocalData ("set back");
    ASSERT_EQ (LocalData::deleteLocalData (env).status, Status::done);
    const auto afterSetBack = env.folders.backups();
    // Before this deletion the list held the two from 2030 and one from 2026. The 2026 one is
    // removed, although the new name from 2001 sorts behind it: the backup just made is exempt
    // from the clearing.
    ASSERT_EQ (afterSetBack.size(), LocalData::Folders::backupsKept);
    EXPECT_EQ (afterSetBack.getLast().getFileName(), "Quendal.old-2001-01-01_00-00-00");
    EXPECT_EQ (snapshot (afterSetBack.getLast()).at (".hidden"), "set back");
    EXPECT_EQ (afterSetBack[0], latest[0]);
    EXPECT_EQ (afterSetBack[1], latest[1]);
}

TEST_F (LocalDataTest, ExchangeHoldsTheConfigurationLocks)
{
    makeLocalData();
    const auto pkg = exportPackage();

    // Another thread cannot take either lock while the folders are renamed.
    std::vector<bool> othersCouldLock;
    env.ops.rename = [&, real = env.ops.rename] (const juce::File& from, const juce::File& to) {
        // A juce::CriticalSection is re-entrant, so trying the locks on the importing thread would
        // succeed even while it holds them. Only a second thread gives a true answer, and joining
        // it before the rename keeps the result list free of concurrent access.
        std::thread other ([&] {
            bool got = false;
            for (auto* lock : { &DadoParamManager::config_root_guard, &DadoParamManager::file_guard })
                if (lock->tryEnter())
                    got = true, lock->exit();
            othersCouldLock.push_back (got);
        });
        other.join();
        return real (from, to);
    };
    ASSERT_EQ (LocalData::importPackage (pkg, env).status, Status::done);
    EXPECT_EQ (othersCouldLock, (std::vector<bool> { false, false })); // live folder aside, new folder in place
}

// Open instances see the imported files: the shared configuration is read
// again at once, and the global settings file reads as changed even when the
// package's file carries the same time as the one it replaces.
TEST_F (LocalDataTest, OpenInstancesRereadTheImportedFiles)
{
    // The parameter managers below read and write the standard folder, so the test has to work
    // there and not in its own base. TearDown knows only the base, hence the clearing here and
    // again at the end.
    env.folders = LocalData::Folders::standard();
    live = env.folders.live;
    live.deleteRecursively();
    for (const auto& b : env.folders.backups())
        b.deleteRecursively();

    GlobalParamList global;
    global.addSettings();
    global.commit();
    global.setConfigFileName ("global.conf");
    DadoParamManager dado (new ParamManager (1, 1, 0), "Sorvane.conf");
    // The package will hold "exported" and "velocity"; the live files are then moved on to
    // "changed" and "linear". Reading the first pair again after the import shows that the open
    // instances have reread their files.
    ASSERT_TRUE (dado.setConfigValue ("test", "value", "exported"));
    global[GlobalParamList::sliderMode]->setValueText ("velocity");
    global.saveConfig();

    const auto conf = live.getChildFile ("global.conf");
    const juce::Time fixed (2021, 0, 1, 12, 0, 0);
    ASSERT_TRUE (conf.setLastModificationTime (fixed));
    const auto pkg = exportPackage();

    // The instance moves on, and its file carries the package file's time again.
    ASSERT_TRUE (dado.setConfigValue ("test", "value", "changed"));
    global[GlobalParamList::sliderMode]->setValueText ("linear");
    global.saveConfig();
    ASSERT_TRUE (conf.setLastModificationTime (fixed));
    // The time is passed in, ten seconds ahead here and twenty in the later call, so the test
    // moves forward without sleeping.
    global.idleCheck (juce::Time::currentTimeMillis() + 10000);
    ASSERT_EQ (global[GlobalParamList::sliderMode]->getValueText(), "linear");

    env.manager = &dado;
    // The answer is dropped here; the same question is asked again after the import, and that
    // answer is the one checked, along with the revision number.
    dado.isConfigModified (true, true);
    const int revision = DadoParamManager::getConfigRevision();
    ASSERT_EQ (LocalData::importPackage (pkg, env).status, Status::done);

    EXPECT_NE (DadoParamManager::getConfigRevision(), revision);
    EXPECT_TRUE (dado.isConfigModified (true, true));
    juce::String value;
    EXPECT_TRUE (dado.getConfigValue ("test", "value", value));
    EXPECT_EQ (value, "exported");
    global.idleCheck (juce::Time::currentTimeMillis() + 20000);
    EXPECT_EQ (global[GlobalParamList::sliderMode]->getValueText(), "velocity");

    DadoParamManager::cleanupLastInstance();
    live.deleteRecursively();
    for (const auto& b : env.folders.backups())
        b.deleteRecursively();
}

//==============================================================================
// Delete and show.

TEST_F (LocalDataTest, DeleteNeverFollowsLinksAndReportsItsResult)
{
    makeLocalData();
    write (outside.getChildFile ("dir/keep.txt"), "keep");
    ASSERT_TRUE (outside.getChildFile ("dir").createSymbolicLink (live.getChildFile ("linked"), false));

    // A failed deletion is reported as such, and leaves everything in place.
    const auto before = snapshot (live);
    auto broken = env;
    // Deleting moves the folder to a backup name, so a refused rename is enough to make it fail,
    // and nothing has been removed by then.
    broken.ops.rename = [] (const juce::File&, const juce::File&) { return false; };
    auto outcome = LocalData::deleteLocalData (broken);
    EXPECT_EQ (outcome.status, Status::deleteFailed);
    EXPECT_TRUE (outcome.message.contains (live.getFullPathName())) << outcome.message;
    EXPECT_EQ (snapshot (live), before);

    outcome = LocalData::deleteLocalData (env);
    EXPECT_EQ (outcome.status, Status::done);
    EXPECT_EQ (outcome.title, "Local data deleted");
    EXPECT_FALSE (present (live));
    EXPECT_EQ (outside.getChildFile ("dir/keep.txt").loadFileAsString(), "keep");
    EXPECT_TRUE (isLink (newestBackup().getChildFile ("linked"))) << "moved as a link";

    // The live folder is already gone, so a second deletion reports that there was nothing to do,
    // which is distinct from a failure.
    outcome = LocalData::deleteLocalData (env);
    EXPECT_EQ (outcome.status, Status::nothingToDo);
    EXPECT_FALSE (outcome.message.isEmpty());
}

TEST_F (LocalDataTest, DeletionMovesTheDataAsideWhereAnImportOfItRestoresEverything)
{
    makeLocalData();
    const auto original = snapshot (live);

    const auto outcome = LocalData::deleteLocalData (env);
    ASSERT_EQ (outcome.status, Status::done) << outcome.message;
    EXPECT_FALSE (present (live));

    // The one new folder beside the live one holds everything, and the
    // message says where it is.
    std::vector<juce::File> kept;
    for (const auto& entry : juce::RangedDirectoryIterator (base, false, "Quendal.*", juce::File::findDirectories))
        kept.push_back (entry.getFile());
    ASSERT_EQ (kept.size(), 1u);
    EXPECT_EQ (snapshot (kept[0]), original);
    EXPECT_TRUE (outcome.message.contains (kept[0].getFullPathName())) << outcome.message;

    // A package of the backup, imported, brings every file back.
    auto ofBackup = env;
    // Lets the export treat the backup as if it were the live folder; the copy keeps the real
    // folders in `env` for the import.
    ofBackup.folders = { kept[0] };
    const auto package = outside.getChildFile ("backup.zip");
    ASSERT_EQ (LocalData::exportFolder (package, ofBackup).status, Status::done);
    const auto restored = LocalData::importPackage (package, env);
    ASSERT_EQ (restored.status, Status::done) << restored.message;
    EXPECT_EQ (snapshot (live), original);
}

TEST_F (LocalDataTest, DeleteAsksTwiceAndDeclinedQuestionsDeleteNothing)
{
    struct Case
    {
        LocalData::Texts texts;
        std::vector<bool> answers;
        size_t questions;
        bool deleted;
    };
    // The two sets of texts also decide how often the user is asked: the framework's ask a second
    // time after a yes, the product shell's do not.
    const auto framework = LocalData::Texts::framework ("Ada Example");
    const auto shell = LocalData::Texts::productShell ("Ada Example");
    const std::vector<Case> cases {
        { framework, { false }, 1, false },
        { framework, { true, false }, 2, false },
        { framework, { true, true }, 2, true },
        { shell, { false }, 1, false },
        { shell, { true }, 1, true },
    };
    for (const auto& c : cases)
    {
        makeLocalData();
        env.texts = c.texts;
        FakePrompts fake;
        fake.answers = c.answers;
        LocalData::runDelete (env, fake.make());
        // An ASSERT, because the lines below index the recorded questions.
        ASSERT_EQ (fake.questions.size(), c.questions);
        EXPECT_EQ (fake.questions[0].title, "Deletion of local data");
        EXPECT_TRUE (fake.questions[0].message.contains ("\"Ada Example\""));
        EXPECT_EQ (fake.questions[0].yesButton, "Yes");
        if (c.questions == 2)
        {
            EXPECT_EQ (fake.questions[1].title, "Confirm deletion of local data");
            EXPECT_EQ (fake.questions[1].message, "You are absolutely sure?");
            EXPECT_EQ (fake.questions[1].yesButton, "Yes, totally!");
            EXPECT_EQ (fake.questions[1].cancelButton, "Cancel");
        }
        EXPECT_EQ (present (live), ! c.deleted);
        // A declined deletion ends silently; an outcome is told only after the deletion has run.
        EXPECT_EQ (fake.told.size(), c.deleted ? 1u : 0u);
    }
}

TEST_F (LocalDataTest, ChoosersAskForZipFilesFromTheDesktopAndCancelQuietly)
{
    makeLocalData();
    const auto before = snapshot (live);
    FakePrompts fake;
    // `chosen` is still empty, so both choosers are cancelled. The shared object records the
    // export's request first and the import's second.
    LocalData::runExport (env, fake.make());
    LocalData::runImport (env, fake.make());
    ASSERT_EQ (fake.requests.size(), 2u);
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    EXPECT_EQ (fake.requests[0].title, "File to be exported");
    EXPECT_TRUE (fake.requests[0].forSaving);
    EXPECT_EQ (fake.requests[1].title, "Select local data package to be imported");
    EXPECT_FALSE (fake.requests[1].forSaving);
    for (const auto& r : fake.requests)
    {
        EXPECT_EQ (r.start, desktop);
        EXPECT_EQ (r.pattern, "*.zip");
    }
    EXPECT_TRUE (fake.told.empty());
    EXPECT_EQ (snapshot (live), before);

    // Chosen files run the operations and tell their outcomes.
    fake.chosen = outside.getChildFile ("package.zip");
    LocalData::runExport (env, fake.make());
    LocalData::runImport (env, fake.make());
    ASSERT_EQ (fake.told.size(), 2u);
    EXPECT_EQ (fake.told[0].title, "Local data export complete");
    EXPECT_EQ (fake.told[1].title, "Local data import complete");
    // The package was made from this very folder, so importing it gives the same content again.
    EXPECT_EQ (snapshot (live), before);
}

TEST_F (LocalDataTest, ShowOpensOnlyTheExistingFolder)
{
    std::vector<juce::File> opened;
    env.openFolder = [&] (const juce::File& f) {
        opened.push_back (f);
        return true;
    };
    // Without a folder the opener must not even be called; once the folder exists, the opener's
    // own result decides between done and openFailed.
    EXPECT_EQ (LocalData::revealLocalData (env).status, Status::nothingToDo);
    EXPECT_TRUE (opened.empty());

    makeLocalData();
    EXPECT_EQ (LocalData::revealLocalData (env).status, Status::done);
    EXPECT_EQ (opened, (std::vector<juce::File> { live }));

    env.openFolder = [] (const juce::File&) { return false; };
    EXPECT_EQ (LocalData::revealLocalData (env).status, Status::openFailed);
}

//==============================================================================
// The settings dialog's section, with real message boxes under the test display.

namespace
{
// Drives a real LocalDataManager on the folders of LocalDataTest. Clicks and answers take effect
// through the message queue, so the helpers pump it before they return and a test can check the
// result on its next line.
class LocalDataSection : public LocalDataTest
{
protected:
    void SetUp() override
    {
        LocalDataTest::SetUp();
        section = std::make_unique<LocalDataManager>();
        section->environment.folders = { live };
        section->setBounds (0, 0, 325, 330);
    }

    void TearDown() override
    {
        // Open boxes are closed while their section still exists, then the section goes, and the
        // pump handles what both left in the queue before the folders are deleted.
        dismissBoxes();
        section.reset();
        test_pump::pumpMessages();
        LocalDataTest::TearDown();
    }

    // Looks the box up afresh each time, since an answer closes one box and may open the next; a
    // pointer kept across an answer may dangle.
    static juce::AlertWindow* box() { return editor_test::frontAlert(); }

    static int openBoxes() { return static_cast<int> (editor_test::openAlerts().size()); }

    // The box's title, and whether its text holds `text`.
    static ::testing::AssertionResult boxSays (const juce::String& title, const juce::String& text)
    {
        // The title must match exactly, the text only in part. Returning an AssertionResult lets a
        // failure print what the box really says.
        auto* b = box();
        if (b == nullptr)
            return ::testing::AssertionFailure() << "no message box is open";
        if (b->getName() != title || ! b->getDescription().contains (text))
            return ::testing::AssertionFailure() << "the box says \"" << b->getName() << "\": " << b->getDescription();
        return ::testing::AssertionSuccess();
    }

    static void answer (const juce::String& button)
    {
        ASSERT_NE (box(), nullptr);
        // Triggers the button by its text. The click is posted as a message, so the answer counts
        // only after the pump.
        box()->triggerButtonClick (button);
        test_pump::pumpMessages();
    }

    static void dismissBoxes() { editor_test::dismissAlerts(); }

    static void click (juce::Button& b)
    {
        b.triggerClick();
        test_pump::pumpMessages();
    }

    // Declared before `section`, so JUCE is initialised before the component is made and shut down
    // after it is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<LocalDataManager> section;
};
} // namespace

TEST_F (LocalDataSection, DeleteAsksTwiceThroughMessageBoxes)
{
    makeLocalData();

    click (section->deleteButton);
    ASSERT_TRUE (boxSays ("Deletion of local data", "Do you really want to proceed?"));
    EXPECT_TRUE (boxSays ("Deletion of local data", "\"" + juce::SystemStats::getFullUserName() + "\""));
    EXPECT_EQ (box()->getNumButtons(), 2);
    // Each refusal is tried at its own question: here at the first, and in the next run at the
    // second after a yes.
    answer ("Cancel");
    EXPECT_EQ (openBoxes(), 0);
    EXPECT_TRUE (present (live));

    click (section->deleteButton);
    answer ("Yes");
    ASSERT_TRUE (boxSays ("Confirm deletion of local data", "You are absolutely sure?"));
    answer ("Cancel");
    EXPECT_EQ (openBoxes(), 0);
    EXPECT_TRUE (present (live));

    click (section->deleteButton);
    answer ("Yes");
    answer ("Yes, totally!");
    EXPECT_FALSE (present (live));
    EXPECT_TRUE (boxSays ("Local data deleted", "Local data has been deleted."));
    EXPECT_EQ (box()->getNumButtons(), 1);

    // A deletion that fails says so.
    dismissBoxes();
    makeLocalData();
    section->environment.ops.rename = [] (const juce::File&, const juce::File&) { return false; };
    click (section->deleteButton);
    answer ("Yes");
    answer ("Yes, totally!");
    EXPECT_TRUE (boxSays ("Deletion failed", live.getFullPathName()));
}

TEST_F (LocalDataSection, AnswersAfterTheSectionClosedChangeNothing)
{
    makeLocalData();
    const auto before = snapshot (live);

    // The question goes with its section, unanswered.
    click (section->deleteButton);
    ASSERT_NE (box(), nullptr);
    section.reset();
    test_pump::pumpMessages();
    EXPECT_EQ (openBoxes(), 0);
    EXPECT_EQ (snapshot (live), before);

    // A chooser that answers after the section is gone.
    section = std::make_unique<LocalDataManager>();
    // A new section starts with its own default folders; SetUp prepared only the first one, so the
    // test's folder has to be set again.
    section->environment.folders = { live };
    // Keeps the chooser's callback beyond the life of the section, as a file dialog that closes
    // late would. Calling it must do nothing: no file, no box.
    std::function<void (const juce::File&)> pending;
    section->chooseFile = [&] (const LocalData::ChooserRequest&, std::function<void (const juce::File&)> done) { pending = done; };
    click (section->exportButton);
    ASSERT_TRUE (pending != nullptr);
    section.reset();
    pending (outside.getChildFile ("late.zip"));
    test_pump::pumpMessages();
    EXPECT_FALSE (present (outside.getChildFile ("late.zip")));
    EXPECT_EQ (openBoxes(), 0);
}

TEST_F (LocalDataSection, ExportImportAndShowReportThroughMessageBoxes)
{
    std::vector<LocalData::ChooserRequest> requests;
    juce::File chosen;
    // Reads `chosen` at the moment of the click, so changing that variable changes the answer to
    // the next chooser; empty means cancelled.
    section->chooseFile = [&] (const LocalData::ChooserRequest& r, std::function<void (const juce::File&)> done) {
        requests.push_back (r);
        done (chosen);
    };
    std::vector<juce::File> opened;
    section->environment.openFolder = [&] (const juce::File& f) {
        opened.push_back (f);
        return true;
    };

    // Nothing to export yet: told at once, no chooser.
    click (section->exportButton);
    EXPECT_TRUE (boxSays ("Can't find local data", "Error: Invalid local data structure."));
    EXPECT_TRUE (requests.empty());
    dismissBoxes();
    click (section->revealButton);
    EXPECT_TRUE (boxSays ("No local data", "no local data folder"));
    dismissBoxes();

    makeLocalData();
    const auto before = snapshot (live);
    click (section->exportButton); // cancelled
    EXPECT_EQ (openBoxes(), 0);

    chosen = outside.getChildFile ("package.zip");
    click (section->exportButton);
    EXPECT_TRUE (boxSays ("Local data export complete", "The local data package has been exported."));
    dismissBoxes();
    click (section->importButton);
    EXPECT_TRUE (boxSays ("Local data import complete", "The local data package has been imported."));
    EXPECT_EQ (snapshot (live), before);
    dismissBoxes();

    chosen = package ("not a package");
    click (section->importButton);
    EXPECT_TRUE (boxSays ("Invalid local data package", "Only packages created via the export function can be imported."));
    dismissBoxes();

    click (section->revealButton);
    EXPECT_EQ (opened, (std::vector<juce::File> { live }));
    EXPECT_EQ (openBoxes(), 0);
    // The four are the cancelled export, the export, the import and the refused import. The first
    // click on export opened no chooser, so it is not among them.
    ASSERT_EQ (requests.size(), 4u);
    EXPECT_EQ (requests[1].title, "File to be exported");
    EXPECT_EQ (requests[2].title, "Select local data package to be imported");
}

TEST_F (LocalDataSection, LaysOutTheSectionAtEachScale)
{
    struct Case
    {
        float scale;
        // Positions are checked as sums of lengths that were scaled one by one, not as scaled
        // sums. The export button's 191 equals 34 + 24 + 98 + 35, and at scale 2 that becomes 69 +
        // 49 + 197 + 71 = 386, while scaling 191 as one length would give 383.
        juce::Rectangle<int> deleteButton, revealButton, exportButton, importButton;
    };
    // At scale 2 every design length L becomes (L + 0.5) x 2 truncated: 34 -> 69,
    // 24 -> 49, 98 -> 197, 35 -> 71, 22 -> 45, 26 -> 53, 28 -> 57, 56 -> 113, 100 -> 201.
    for (const auto& c : { Case { 1.0f, { 325 - 56, 0, 26, 22 }, { 325 - 28, 0, 26, 22 }, { 0, 191, 225, 22 }, { 0, 284, 325, 22 } },
                           Case { 2.0f, { 650 - 113, 0, 53, 45 }, { 650 - 57, 0, 53, 45 }, { 0, 386, 650 - 201, 45 }, { 0, 575, 650, 45 } } })
    {
        // The scale is set before the size, and the size differs from the previous one in both
        // rounds, so the layout runs again with the new scale.
        section->setScale (c.scale);
        section->setSize (static_cast<int> (325 * c.scale), 600);
        EXPECT_EQ (section->deleteButton.getBounds(), c.deleteButton) << c.scale;
        EXPECT_EQ (section->exportButton.getBounds(), c.exportButton) << c.scale;
        EXPECT_EQ (section->importButton.getBounds(), c.importButton) << c.scale;
        EXPECT_EQ (section->revealButton.getBounds(), c.revealButton) << c.scale;
        // The font height is the plain product, without the half that is added to lengths.
        EXPECT_FLOAT_EQ (section->localDataText.getFont().getHeight(), 14.0f * c.scale);
    }
}
