#include "gui/KV_AssetLayer.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// Replaces every occurrence of `from`, left to right, resuming after the
// inserted text, so that inserted text is never searched again. Built in one
// pass: artwork can hold the same key hundreds of times.
std::string replaceAll (const std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return text;

    std::string result;
    result.reserve (text.size());
    size_t pos = 0;
    for (size_t hit = text.find (from); hit != std::string::npos; hit = text.find (from, pos))
    {
        result.append (text, pos, hit - pos);
        result += to;
        pos = hit + from.size();
    }
    result.append (text, pos, std::string::npos);
    return result;
}

std::string rgbLower (juce::Colour c)
{
    return c.toDisplayString (false).toLowerCase().toStdString();
}

std::string argbUpper (juce::Colour c)
{
    return c.toDisplayString (true).toUpperCase().toStdString();
}
} // namespace

KV_AssetLayer::KV_AssetLayer()
{
    setInterceptsMouseClicks (false, false);
    fade.resetTo (alpha);
}

KV_AssetLayer::~KV_AssetLayer()
{
    fade.stopTimedFade();
    drawable.reset();
}

void KV_AssetLayer::setName (const juce::String& newName)
{
    juce::Component::setName (newName);
    fade.setName (newName.toStdString());
}

void KV_AssetLayer::setSvg (const char* svgText, bool turns, float bypass)
{
    turnsWithValue = turns;
    bypassAlpha = bypass;

    auto xml = juce::XmlDocument::parse (juce::String (juce::CharPointer_UTF8 (svgText != nullptr ? svgText : "")));
    if (xml == nullptr)
        return;

    contentWidth = xml->getStringAttribute ("width").getFloatValue();
    contentHeight = xml->getStringAttribute ("height").getFloatValue();
    kind = kindSvg;
    // A fresh drawing starts unturned; the owner sets the angle again.
    drawable = juce::Drawable::createFromSVG (*xml);
}

juce::String KV_AssetLayer::replaceSvgColor (const juce::String& svgText, juce::Colour keyColour, juce::Colour newColour)
{
    const auto k6 = rgbLower (keyColour);
    const auto n6 = rgbLower (newColour);

    auto text = replaceAll (svgText.toStdString(), "#" + k6, "#" + n6);
    text = replaceAll (text, argbUpper (keyColour), argbUpper (newColour));

    if (k6[0] == k6[1] && k6[2] == k6[3] && k6[4] == k6[5])
        text = replaceAll (text, std::string { '#', k6[0], k6[2], k6[4] }, "#" + n6);

    return juce::String (juce::CharPointer_UTF8 (text.c_str()));
}

void KV_AssetLayer::setSvgWithThemeColors (const void* data, int size,
                                           const std::vector<juce::Colour>& keys,
                                           const std::vector<const juce::Colour*>& links,
                                           bool turns, float bypass)
{
    themeSvgData = data;
    themeSvgSize = size;
    keyColours = keys;
    themeLinks = links;
    turnsWithValue = turns;
    bypassAlpha = bypass;
    updateTheme();
}

void KV_AssetLayer::updateTheme()
{
    if (themeSvgData == nullptr || themeSvgSize <= 0)
        return;

    // Always from the unrecoloured text: a key already replaced by the previous
    // theme could not be found again.
    const auto* bytes = static_cast<const char*> (themeSvgData);
    const auto length = ::strnlen (bytes, static_cast<size_t> (themeSvgSize));
    auto text = juce::String::fromUTF8 (bytes, static_cast<int> (length));

    const auto pairs = std::min (keyColours.size(), themeLinks.size());
    for (size_t j = 0; j < pairs; ++j)
        if (themeLinks[j] != nullptr)
            text = replaceSvgColor (text, keyColours[j], *themeLinks[j]);

    setSvg (text.toRawUTF8(), turnsWithValue, bypassAlpha);
}

void KV_AssetLayer::setPath (const unsigned char* data, size_t size)
{
    path.loadPathFromData (data, size);
    kind = kindPath;
    const auto bounds = path.getBounds();
    contentWidth = bounds.getWidth();
    contentHeight = bounds.getHeight();
}

void KV_AssetLayer::setAngle (float degrees)
{
    if (! turnsWithValue || kind != kindSvg || drawable == nullptr)
        return;

    const float radians = degrees * 3.1415927f / 180.0f;
    drawable->setTransform (juce::AffineTransform::rotation (radians, contentWidth * 0.5f, contentHeight * 0.5f));
}

void KV_AssetLayer::fadeToAlpha (float target, float milliseconds)
{
    fade.onValue = [this] (float v)
    {
        alpha = v;
        listeners.call ([this] (Listener& l) { l.layerNeedsRepaint (this); });
    };
    fade.retargetTimedFade (target, milliseconds, 0.0f, 60);
}

void KV_AssetLayer::paint (juce::Graphics& g, float parentAlpha)
{
    if (kind == kindSvg)
    {
        // A drawing at no opacity leaves every pixel as it is, but JUCE would
        // still render it into a transparency layer: the hidden curve handles
        // over the analyser would cost a full rendering on every plot repaint.
        const float opacity = alpha * parentAlpha;
        if (drawable != nullptr && opacity > 0.0f)
            drawable->drawWithin (g, floatBounds, placement, opacity);
    }
    else if (kind == kindPath)
    {
        // Strokes are drawn at full strength: neither alpha applies to them.
        auto scaled = path;
        scaled.applyTransform (path.getTransformToScaleToFit (floatBounds, false, juce::Justification::centred));
        g.setColour (pathColour);
        g.strokePath (scaled, juce::PathStrokeType (pathLineWidth * effectiveScale() * 0.5f));
    }
}
