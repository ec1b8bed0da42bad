/*
 * Converts numbers to and from text with to_chars and from_chars, which do not consult the locale,
 * and guards the way of XML text to JUCE's parser. The parse functions skip white space and one
 * plus sign themselves, then write their result only on success. For a file, parseXmlFile runs the
 * text through isParsableXml, which checks the UTF-8 first and then counts tags, and only then
 * hands it to the parser.
 */
#include "params/ParamText.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace ParamText
{
int roundHalfUpToInt (double x) noexcept
{
    // Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2. NaN has to be caught before
    // the range tests, which are both false for it, because casting it to int is undefined.
    const double r = std::floor (x + 0.5);
    if (std::isnan (r))
        return 0;
    if (r >= static_cast<double> (INT_MAX))
        return INT_MAX;
    if (r <= static_cast<double> (INT_MIN))
        return INT_MIN;
    return static_cast<int> (r);
}

juce::String formatInt (int value)
{
    return juce::String (value);
}

juce::String formatFixed (double value, int decimals)
{
    // The limit keeps the text within the buffer: the largest double has 309 digits before the
    // point, so with sign, point and 60 decimals it needs 371 characters.
    decimals = juce::jlimit (0, 60, decimals);
    if (std::isnan (value))
        return "nan";
    if (std::isinf (value))
        return value < 0 ? "-inf" : "inf";

    char buffer[512];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value,
                                       std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return {};
    return juce::String (buffer, static_cast<size_t> (result.ptr - buffer));
}

juce::String formatDouble (double value)
{
    // The shortest form of a double takes at most 24 characters, exponent included.
    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value);
    if (result.ec != std::errc())
        return "0";
    return juce::String (buffer, static_cast<size_t> (result.ptr - buffer));
}

void setDoubleAttribute (juce::XmlElement& element, const juce::String& name, double value)
{
    element.setAttribute (name, formatDouble (value));
}

namespace
{
bool isCSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
} // namespace

bool parseLeadingNumber (const juce::String& text, double& result)
{
    const std::string s = text.toStdString();
    const char* p = s.data();
    const char* end = p + s.size();

    while (p < end && isCSpace (*p))
        ++p;

    // from_chars takes a minus sign but not a plus sign.
    if (p < end && *p == '+')
    {
        // Once the plus is skipped, from_chars would accept "+-3" as -3, so a second sign is
        // refused here.
        ++p;
        if (p < end && (*p == '-' || *p == '+'))
            return false;
    }

    double value = 0.0;
    const auto parsed = std::from_chars (p, end, value, std::chars_format::general);
    if (parsed.ec != std::errc() || parsed.ptr == p)
        return false;
    // from_chars also reads words such as "inf" and "nan" as numbers, so success alone does not
    // mean a finite value.
    if (! std::isfinite (value))
        return false;

    result = value;
    return true;
}

bool parseLeadingInt (const juce::String& text, long long& result)
{
    const std::string s = text.toStdString();
    const char* p = s.data();
    const char* end = p + s.size();

    while (p < end && isCSpace (*p))
        ++p;
    if (p < end && *p == '+')
    {
        ++p;
        if (p < end && (*p == '-' || *p == '+'))
            return false;
    }

    long long value = 0;
    // Stops at the first character that is not a digit, so "10S" gives 10 and "3.7" gives 3. A
    // number too large for long long fails.
    const auto parsed = std::from_chars (p, end, value, 10);
    if (parsed.ec != std::errc() || parsed.ptr == p)
        return false;

    result = value;
    return true;
}

juce::StringArray splitOutsideQuotes (const juce::String& text, juce::juce_wchar separator)
{
    juce::StringArray tokens;
    if (text.isEmpty())
        return tokens;

    juce::String current;
    bool inQuotes = false;
    for (auto t = text.getCharPointer(); ! t.isEmpty(); ++t)
    {
        const auto c = *t;
        // The quote character falls through to the append below and stays in the token. After an
        // unclosed quote the rest of the text is one token.
        if (c == '"')
            inQuotes = ! inQuotes;

        if (c == separator && ! inQuotes)
        {
            tokens.add (current);
            current.clear();
        }
        else
        {
            current += juce::String::charToString (c);
        }
    }
    // Added even when empty, so "a|" gives "a" and an empty token.
    tokens.add (current);
    return tokens;
}

bool isValidUtf8 (const char* bytes, size_t size) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*> (bytes);
    size_t i = 0;
    while (i < size && s[i] != 0)
    {
        const unsigned char c = s[i];
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        // The length of the sequence and the range of its second byte, which
        // rules out overlong forms, surrogates and code points above U+10FFFF.
        size_t length = 0;
        unsigned char low = 0x80, high = 0xbf;
        // Lead bytes 0xc0 and 0xc1 could only encode ASCII in overlong form, so the range starts
        // at 0xc2.
        if (c >= 0xc2 && c <= 0xdf)
            length = 2;
        else if (c >= 0xe0 && c <= 0xef)
        {
            length = 3;
            low = c == 0xe0 ? 0xa0 : 0x80;
            high = c == 0xed ? 0x9f : 0xbf;
        }
        else if (c >= 0xf0 && c <= 0xf4)
        {
            length = 4;
            low = c == 0xf0 ? 0x90 : 0x80;
            high = c == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;
        // The length test comes first, so that a sequence cut off at the end is refused before its
        // second byte is read. A NUL inside a sequence fails the range test.
        if (size - i < length || s[i + 1] < low || s[i + 1] > high)
            return false;
        for (size_t k = 2; k < length; ++k)
            if ((s[i + k] & 0xc0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

bool isValidUtf8 (const juce::String& text) noexcept
{
    const char* bytes = text.toRawUTF8();
    return isValidUtf8 (bytes, std::strlen (bytes));
}

bool isParsableXml (const char* utf8, size_t size) noexcept
{
    if (! isValidUtf8 (utf8, size))
        return false;
    // '<' is never part of a multi-byte UTF-8 sequence, so bytes will do.
    int elements = 0;
    for (size_t i = 0; i < size && utf8[i] != 0; ++i)
    {
        if (utf8[i] != '<')
            continue;
        const char next = i + 1 < size ? utf8[i + 1] : 0;
        // A processing instruction inside the elements, followed by text,
        // sends the parser into an endless loop; the product writes one only
        // in front of the document element.
        if (next == '?' && elements > 0)
            return false;
        // The increment stands last in the chain, so closing tags, comments and declarations are
        // not counted: "<a><b/></a>" counts two. A '<' at the very end counts as an element.
        if (next != '/' && next != '!' && next != '?' && ++elements > maxXmlElements)
            return false;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return nullptr;
    const auto text = file.loadFileAsString();
    const char* utf8 = text.toRawUTF8();
    // The check runs on the same decoded text that the parser then gets, not on the raw bytes of
    // the file.
    if (! isParsableXml (utf8, std::strlen (utf8)))
        return nullptr;
    return juce::parseXML (text);
}
} // namespace ParamText
