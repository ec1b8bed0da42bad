// Every committed corpus input through the fuzz targets' own entries, built
// with the project's usual compiler: the inputs that once crashed, hung or
// broke a property stay fixed without running a fuzzer.
#include "FuzzSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

// The signature and C linkage have to match SORVANE_FUZZ_TARGET in its replay form, or the program
// does not link. A new target needs a line here and an entry in the list at the end.
#define SORVANE_DECLARE_ENTRY(name) extern "C" int sorvaneFuzz_##name (const uint8_t*, size_t);
SORVANE_DECLARE_ENTRY (saved_state)
SORVANE_DECLARE_ENTRY (clipboard_paste)
SORVANE_DECLARE_ENTRY (global_conf)
SORVANE_DECLARE_ENTRY (product_conf)
SORVANE_DECLARE_ENTRY (preset_xml)
SORVANE_DECLARE_ENTRY (undo_history)
SORVANE_DECLARE_ENTRY (help_json)
SORVANE_DECLARE_ENTRY (local_data_zip)
SORVANE_DECLARE_ENTRY (version_reply)
SORVANE_DECLARE_ENTRY (shortcut_codes)

namespace
{
// Ties a corpus folder to the entry that its files are fed to.
struct Target
{
    // Also the test's name suffix, so it may hold only letters, digits and underscores, which
    // GoogleTest requires.
    const char* name;
    int (*entry) (const uint8_t*, size_t);
};

// GoogleTest prints the parameter through this; without it a failure would show the struct's raw
// bytes.
std::ostream& operator<< (std::ostream& out, const Target& t) { return out << t.name; }

// A corpus input that takes longer than this is as good as a hang: the
// fuzzers run with a time-out of a few seconds, sanitized builds are slower.
constexpr double maxSecondsPerInput = 20.0;

class Replay : public ::testing::TestWithParam<Target>
{
protected:
    // Runs once before the first target rather than per target, so all targets share one prepared
    // process, and teardown() follows the last.
    static void SetUpTestSuite() { fuzz::prepareProcess(); }
    static void TearDownTestSuite() { fuzz::teardown(); }
};

// Runs once per Target and walks its whole folder, so a bad input is reported by file name while
// the remaining files still get their turn.
TEST_P (Replay, EveryCorpusInputIsHandled)
{
    const auto& target = GetParam();
    const juce::File folder (juce::String (SORVANE_FUZZ_CORPUS) + "/" + target.name);
    auto files = folder.findChildFiles (juce::File::findFiles, false);
    // Directory order differs between file systems; sorting makes runs repeatable when one input
    // affects a later one.
    files.sort();
    // A missing or misspelt folder would otherwise pass with no input tried.
    ASSERT_FALSE (files.isEmpty()) << "no corpus in " << folder.getFullPathName();

    for (const auto& file : files)
    {
        juce::MemoryBlock input;
        ASSERT_TRUE (file.loadFileAsData (input)) << file.getFullPathName();
        // The clock starts after loading, so reading the file from disk does not count towards the
        // limit.
        const auto start = std::chrono::steady_clock::now();
        target.entry (static_cast<const uint8_t*> (input.getData()), input.getSize());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

        // Collected after every input, so a message lands on the file that caused it.
        for (const auto& violation : fuzz::takeViolations())
            ADD_FAILURE() << file.getFileName() << ": " << violation;
        // Compared once the entry has returned: an input that took 25 seconds fails against the
        // limit of 20, and the loop goes on.
        EXPECT_LT (took.count(), maxSecondsPerInput) << file.getFileName();
    }
}

// The lambda names tests after their target, as in
// Corpus/Replay.EveryCorpusInputIsHandled/help_json, so one target can be picked with a filter.
INSTANTIATE_TEST_SUITE_P (Corpus, Replay,
                          ::testing::Values (Target { "saved_state", sorvaneFuzz_saved_state },
                                             Target { "clipboard_paste", sorvaneFuzz_clipboard_paste },
                                             Target { "global_conf", sorvaneFuzz_global_conf },
                                             Target { "product_conf", sorvaneFuzz_product_conf },
                                             Target { "preset_xml", sorvaneFuzz_preset_xml },
                                             Target { "undo_history", sorvaneFuzz_undo_history },
                                             Target { "help_json", sorvaneFuzz_help_json },
                                             Target { "local_data_zip", sorvaneFuzz_local_data_zip },
                                             Target { "version_reply", sorvaneFuzz_version_reply },
                                             Target { "shortcut_codes", sorvaneFuzz_shortcut_codes }),
                          [] (const ::testing::TestParamInfo<Target>& info) { return std::string (info.param.name); });
} // namespace
