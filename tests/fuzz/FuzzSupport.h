#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One fuzz target per source file. In a libFuzzer build the entry is
// LLVMFuzzerTestOneInput; in the replay test every target is compiled into one
// program, so each entry gets its own name there (sorvaneFuzz_<name>).
#if SORVANE_FUZZ_REPLAY
#define SORVANE_FUZZ_TARGET(name) extern "C" int sorvaneFuzz_##name (const uint8_t* data, size_t size)
#else
#define SORVANE_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
#endif

// A property every input must keep. A libFuzzer build aborts, so the input is
// kept as a finding; the replay test collects the message and fails the input.
#define FUZZ_CHECK(condition)                                                         \
    do                                                                                \
    {                                                                                 \
        if (! (condition))                                                            \
            ::fuzz::violated (#condition, __FILE__, __LINE__);                        \
    } while (false)

namespace fuzz
{
// Once per process, before a target touches anything that reads a
// configuration: a private HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME (a libFuzzer build makes
// its own; the replay test's main already did) and the message manager.
void prepareProcess();

// Work for the end of a replay run, such as deleting a fixture that lives as long
// as the process. A fuzzer never ends normally, so it never runs it.
void onTeardown (std::function<void()> work);
void teardown();

void violated (const char* condition, const char* file, int line);
// The violations since the last call (replay test only; a fuzzer aborts first).
std::vector<std::string> takeViolations();

// The maker folder in the private configuration folder, and a file in it.
juce::File configFolder();
juce::File configFile (const juce::String& name);

// Writes the bytes as a file's whole content (creating the folder).
void writeFile (const juce::File& file, const uint8_t* data, size_t size);
// A file's whole content; empty when there is none.
std::string readFile (const juce::File& file);
inline std::string bytes (const uint8_t* data, size_t size) { return { reinterpret_cast<const char*> (data), size }; }

// Starts every input from the same configuration: no maker folder at all and
// no parsed configuration tree of an earlier input.
void resetConfiguration();

// Reads little pieces off an input: the last bytes steer choices, the rest is
// payload (a simple form of libFuzzer's FuzzedDataProvider).
class Input
{
public:
    Input (const uint8_t* d, size_t n) : pos (d), end (d + n) {}
    bool empty() const noexcept { return pos == end; }
    // One byte off the back, 0 when nothing is left.
    uint8_t byte() { return pos == end ? 0 : *--end; }
    // Text off the front up to the next separator byte (or the end), as UTF-8.
    juce::String field (uint8_t separator = '\n');

private:
    const uint8_t* pos;
    const uint8_t* end;
};
} // namespace fuzz
