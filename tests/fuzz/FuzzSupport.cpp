/*
 * Process set-up, failure reporting and configuration file access for code that feeds raw bytes to
 * the product. prepareProcess() has to run before a configuration is read. A failed FUZZ_CHECK
 * ends in violated(), which in a replay build adds to a shared list that takeViolations() empties,
 * and otherwise aborts the process. Clean-up queued with onTeardown() waits until teardown() runs
 * it.
 */
#include "FuzzSupport.h"

#include "params/DadoParamManager.h"
#include "params/ParamList.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#if ! SORVANE_FUZZ_REPLAY
#include "support/TestHome.h"
#endif

namespace fuzz
{
namespace
{
std::mutex violationsLock;
std::vector<std::string> violations;
std::vector<std::function<void()>> teardownWork;
} // namespace

void onTeardown (std::function<void()> work) { teardownWork.push_back (std::move (work)); }

void teardown()
{
    // Last registered runs first, so work queued later can still use what earlier work will
    // delete.
    for (auto it = teardownWork.rbegin(); it != teardownWork.rend(); ++it)
        (*it)();
    teardownWork.clear();
}

void prepareProcess()
{
    static std::once_flag once;
    std::call_once (once, [] {
#if ! SORVANE_FUZZ_REPLAY
        // Before anything can read a configuration: the user's own folders
        // are never touched, and each fuzzing process has its own.
        static const std::string home = TestHome::path();
        // Registered after home is constructed, so at exit this handler runs before home is
        // destroyed and can still read it.
        std::atexit ([] {
            std::error_code ignored;
            std::filesystem::remove_all (home, ignored);
        });
#endif
        juce::MessageManager::getInstance();
    });
}

void violated (const char* condition, const char* file, int line)
{
    const auto text = std::string (file) + ":" + std::to_string (line) + ": " + condition;
#if SORVANE_FUZZ_REPLAY
    // The lock lets a check that fails on another thread add its message while the list is in use.
    const std::lock_guard<std::mutex> guard (violationsLock);
    violations.push_back (text);
#else
    std::fprintf (stderr, "property violated: %s\n", text.c_str());
    std::abort();
#endif
}

std::vector<std::string> takeViolations()
{
    const std::lock_guard<std::mutex> guard (violationsLock);
    // Leaves an empty list behind, so a message is handed out once and not blamed on the next
    // input as well.
    return std::exchange (violations, {});
}

juce::File configFolder() { return juce::File (ParamList::getConfigFileFullPath ({})); }

juce::File configFile (const juce::String& name) { return juce::File (ParamList::getConfigFileFullPath (name)); }

void writeFile (const juce::File& file, const uint8_t* data, size_t size)
{
    file.getParentDirectory().createDirectory();
    // Written in place: an empty input is an empty file, not a missing one.
    std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (data), static_cast<std::streamsize> (size));
}

std::string readFile (const juce::File& file)
{
    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    // A stream that failed to open equals the end iterator at once, which gives the empty string.
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

void resetConfiguration()
{
    configFolder().deleteRecursively();
    DadoParamManager::cleanupLastInstance();
}

juce::String Input::field (uint8_t separator)
{
    const auto* start = pos;
    while (pos != end && *pos != separator)
        ++pos;
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (start), static_cast<int> (pos - start));
    // Steps over the separator so the next call starts behind it: "a\n\nb" yields "a", an empty
    // text, then "b". At the end there is nothing to skip, and further calls return empty text.
    if (pos != end)
        ++pos;
    return text;
}
} // namespace fuzz
