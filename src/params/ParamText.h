#pragma once

#include <juce_core/juce_core.h>

// Locale-independent number texts for parameter values. Hosts may switch the
// process to a locale with a decimal comma; every value text, snap list and
// settings file must still use a point, so nothing here goes through the C or
// C++ locale.
namespace ParamText
{
// floor(x + 0.5) as a 32-bit int, saturating at the int range; NaN gives 0.
int roundHalfUpToInt (double x) noexcept;

// "%d"
juce::String formatInt (int value);

// "%.*f" with a point as decimal separator; negative decimals print none.
juce::String formatFixed (double value, int decimals);

// The shortest text that reads back as exactly the same double, with a point
// whatever the locale. JUCE's own double attributes follow the global C++
// locale and keep only about 15 digits, so exact values are written with this.
juce::String formatDouble (double value);

// Sets an attribute to formatDouble (value).
void setDoubleAttribute (juce::XmlElement& element, const juce::String& name, double value);

// Reads one finite number from the start of the text, as "%lf" would: leading
// white space is skipped and everything after the number is ignored. Texts that
// do not start with a number, or whose number is infinite or not a number, fail
// and leave the result untouched.
bool parseLeadingNumber (const juce::String& text, double& result);

// Reads an integer from the start of the text ("%d"); false when there is none.
bool parseLeadingInt (const juce::String& text, long long& result);

// Splits at every separator that is not inside double quotes; the quote
// characters stay in the tokens and empty tokens are kept. An empty text gives
// no tokens.
juce::StringArray splitOutsideQuotes (const juce::String& text, juce::juce_wchar separator);

// Whether bytes are well-formed UTF-8 (RFC 3629) up to their end or their first
// NUL. JUCE's text walks take the byte sequences on trust: over malformed text
// from outside they run past its end.
bool isValidUtf8 (const char* bytes, size_t size) noexcept;
// The same for a string's bytes, which may be anybody's (a clipboard's): its
// length in UTF-8 as JUCE counts it cannot be trusted before this check.
bool isValidUtf8 (const juce::String& text) noexcept;

// XML from outside (a project's saved state, a configuration file) goes to
// JUCE's parser only as well-formed UTF-8 with at most this many element tags:
// the parser goes one call deeper for every level of nesting, so a deeply
// nested document would exhaust the stack. Nothing the product writes comes
// near the bound.
inline constexpr int maxXmlElements = 4096;

// Whether text may go to the parser: well-formed UTF-8 holding at most
// maxXmlElements element tags ('<' followed by anything but '/', '!' or '?'),
// counted wherever they appear, and no processing instruction ("<?") after the
// first of them (the parser loops forever on one followed by text).
bool isParsableXml (const char* utf8, size_t size) noexcept;

// The document element of a file, as juce::XmlDocument::parse reads it; null
// when the file cannot be read, does not parse or may not go to the parser.
std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file);
} // namespace ParamText
