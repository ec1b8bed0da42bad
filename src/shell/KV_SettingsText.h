#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// The texts of the sections, as plain functions.
namespace KV_SettingsText
{
// "Plugin Latency: n samples (x.xxx ms)\nI/O Sample-Rate: r Hz".
juce::String processingReport (int latencySamples, double sampleRate);

// How long ago the last search was: "Searched for updates 3 day(s) ago." ...
juce::String searchAge (std::int64_t elapsedMs);

// The status from the stored result of the last successful check.
struct UpdateStatus
{
    juce::String text;
    bool downloadEnabled = false;
};
UpdateStatus storedUpdateStatus (const juce::String& storedVersion, const juce::String& storedTime,
                                 bool updateAvailable, std::int64_t nowMs);
// A check that ended without a version: the reason, then the age of the last
// successful search when there was one.
juce::String failedUpdateStatus (const juce::String& reason, const juce::String& storedTime, std::int64_t nowMs);

inline constexpr const char* notSearchedYet = "Haven't searched for updates yet.";
inline constexpr const char* searching = "Searching...";
inline constexpr const char* noUpdateCheck = "This build does not check for updates.";

// The About text: build label, version, the commit the build was made from
// (a compile date would say less: ccache keeps objects of earlier builds),
// format, credits, licence.
juce::String aboutText (const juce::String& credits, int wrapperType);
// The format word for a wrapper type (" VST3" ...), empty when unknown.
juce::String formatWord (int wrapperType);

// The credits of the About section.
juce::String credits();
} // namespace KV_SettingsText

// The build's web addresses. A link whose address is not a plain https address
// (empty by default) shows no button.
namespace KV_SettingsLinks
{
juce::String manual();
juce::String video();
juce::String bugReport();
juce::String store();
juce::String website(); // the product's page: the editor's product-page address
juce::String social();

bool isUsable (const juce::String& address);
// Opens a usable address in the web browser; false (nothing opened) otherwise.
bool open (const juce::String& address);
} // namespace KV_SettingsLinks
