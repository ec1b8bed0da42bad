#include "params/ParamText.h"

#include <charconv>
#include <climits>
#include <cmath>

namespace ParamText
{
int roundHalfUpToInt (double x) noexcept
{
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
        ++p;
        if (p < end && (*p == '-' || *p == '+'))
            return false;
    }

    double value = 0.0;
    const auto parsed = std::from_chars (p, end, value, std::chars_format::general);
    if (parsed.ec != std::errc() || parsed.ptr == p)
        return false;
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
    tokens.add (current);
    return tokens;
}
} // namespace ParamText
