/*
 * Builds the wording of the settings sections from plain values and decides which web addresses
 * may be opened. The text functions touch no widgets, and the current time is passed in, so the
 * same arguments give the same status text. The two update status functions share parseTime and
 * searchAge, and aboutText takes its format word from formatWord. In the links part, open applies
 * the same isUsable test that callers can use to decide whether to show a button.
 */
#include "shell/KV_SettingsText.h"

#include "editor/QuendalEditor.h"
#include "editor/SettingsOverlay.h"
#include "processor/ProductInfo.h"

// The store's web address (https only; empty: the link shows no button). The
// other addresses are the framework dialog's, set once by the build.
#ifndef SORVANE_STORE_URL
 #define SORVANE_STORE_URL ""
#endif

namespace KV_SettingsText
{
// A rate of 0 or less gives 0.000 ms and avoids the division. Otherwise 64 samples at 48000 Hz are
// 1.3333 ms, shown as 1.333, and 1 sample at 16000 Hz is 62.5 thousandths, rounded up to 0.063.
juce::String processingReport (int latencySamples, double sampleRate)
{
    const double ms = sampleRate > 0.0 ? static_cast<double> (latencySamples) * 1000.0 / sampleRate : 0.0;
    // Three decimals, halves rounded up (in thousandths, so that a binary
    // representation just below a half does not round it down).
    const double thousandths = std::floor (ms * 1000.0 + 0.5 + 1e-7);
    const auto whole = static_cast<juce::int64> (thousandths);
    // The remainder is padded to three digits, since 2005 thousandths would otherwise read 2.5 and
    // not 2.005.
    const auto msText = juce::String (whole / 1000) + "." + juce::String (std::abs (whole % 1000)).paddedLeft ('0', 3);

    std::ostringstream rate;
    rate << sampleRate; // general form, six significant digits: 44100, 48000, 96000
    return "Plugin Latency: " + juce::String (latencySamples) + " samples (" + msText + " ms)\n" + "I/O Sample-Rate: "
           + juce::String (rate.str()) + " Hz";
}

// Each unit is the whole age cut down to that unit, and the largest one that is not zero is named:
// 7,260,000 ms are 121 minutes, reported as 2 hour(s).
juce::String searchAge (std::int64_t e)
{
    const auto days = static_cast<int> (e / 86400000);
    const auto hours = static_cast<int> (e / 3600000);
    const auto minutes = static_cast<int> (e / 60000);
    const auto seconds = static_cast<int> (e / 1000);
    if (days > 0)
        return "Searched for updates " + juce::String (days) + " day(s) ago.";
    if (hours > 0)
        return "Searched for updates " + juce::String (hours) + " hour(s) ago.";
    if (minutes > 0)
        return "Searched for updates " + juce::String (minutes) + " minute(s) ago.";
    // Also takes an age slightly below zero, as when the clock was set back after the search.
    if (seconds < 1)
        return "Searched for updates just a moment ago.";
    return "Searched for updates " + juce::String (seconds) + " second(s) ago.";
}

namespace
{
// A stored time is a decimal count of milliseconds; anything else was never
// written by a check and counts as missing.
bool parseTime (const juce::String& text, std::int64_t& ms)
{
    const auto t = text.trim();
    // Empty text needs its own test because containsOnly accepts it. A sign is refused, and 18
    // digits always fit a 64-bit integer, whose largest value has 19. On failure ms is left
    // unchanged.
    if (t.isEmpty() || ! t.containsOnly ("0123456789") || t.length() > 18)
        return false;
    ms = t.getLargeIntValue();
    return true;
}
} // namespace

UpdateStatus storedUpdateStatus (const juce::String& storedVersion, const juce::String& storedTime,
                                 bool updateAvailable, std::int64_t nowMs)
{
    std::int64_t t = 0;
    if (storedVersion.isEmpty() || ! parseTime (storedTime, t))
        return { notSearchedYet, false };
    // An available update takes precedence over the age of the search, and is the one result that
    // enables the download.
    if (updateAvailable)
        return { "A product update is available!\nPlease download version " + storedVersion, true };
    return { "Product is up to date.\n" + searchAge (nowMs - t), false };
}

juce::String failedUpdateStatus (const juce::String& reason, const juce::String& storedTime, std::int64_t nowMs)
{
    auto text = "The update check failed: " + reason + ".";
    std::int64_t t = 0;
    // Cuts the opening words off searchAge's sentence, so "Searched for updates 3 day(s) ago."
    // leaves "3 day(s) ago." If that wording loses "updates ", nothing is left after the colon.
    if (parseTime (storedTime, t))
        text << "\nLast successful search: " << searchAge (nowMs - t).fromFirstOccurrenceOf ("updates ", false, false);
    return text;
}

juce::String formatWord (int wrapperType)
{
    // The words start with a space because aboutText puts them directly after "Format:"; an
    // unknown type adds nothing there.
    switch (wrapperType)
    {
        case juce::AudioProcessor::wrapperType_VST: return " VST2";
        case juce::AudioProcessor::wrapperType_VST3: return " VST3";
        case juce::AudioProcessor::wrapperType_AudioUnit: return " AU";
        case juce::AudioProcessor::wrapperType_AAX: return " AAX";
        default: return {};
    }
}

juce::String aboutText (const juce::String& credits, int wrapperType)
{
    juce::String s;
    s << "**Beta " << "1" << "**\n\n";
    s << "**" << "Version: " << ProductInfo::version << "**\n";
    s << "**" << "Commit: " << ProductInfo::commit() << "**\n";
    s << "**" << "Format:" << formatWord (wrapperType) << "**";
    // The notice keeps a line of its own also without credits.
    s << "\n\n";
    if (credits.isNotEmpty())
        s << credits << "\n\n";
    s << ProductInfo::licence;
    return s;
}

juce::String credits()
{
    return "Designed by Kovalen Digital.\n"
           "Coded by Kovalen Digital on the Quendal plug-in framework.\n"
           "\n"
           "### Software Evaluation\n"
           "\n"
           "Thanks to everyone who tried the early builds and told us what to improve.";
}
} // namespace KV_SettingsText

//==============================================================================
namespace KV_SettingsLinks
{
juce::String manual() { return SettingsRules::Links::fromBuild().manual; }
juce::String video() { return SettingsRules::Links::fromBuild().video; }
juce::String bugReport() { return SettingsRules::Links::fromBuild().bugReport; }
juce::String store() { return SORVANE_STORE_URL; }
juce::String website() { return QuendalEditor::getProductPageAddress(); }
juce::String social() { return SettingsRules::Links::fromBuild().social; }

bool isUsable (const juce::String& address)
{
    if (address.trim().isEmpty())
        return false;
    const juce::URL url (address.trim());
    // The scheme may be in capitals, but http, file or a missing scheme is refused, as is an
    // address without a domain.
    return url.isWellFormed() && url.getScheme().equalsIgnoreCase ("https") && url.getDomain().isNotEmpty();
}

bool open (const juce::String& address)
{
    if (! isUsable (address))
        return false;
    // Trimmed as in isUsable, so the address opened is the one tested. The result is also false
    // when the browser could not be launched.
    return juce::URL (address.trim()).launchInDefaultBrowser();
}
} // namespace KV_SettingsLinks
