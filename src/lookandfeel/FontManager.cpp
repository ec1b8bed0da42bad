/*
 * Turns embedded font files into typefaces and hands out fonts of a requested height. The text
 * fonts all pass through makeFont, which takes the shared instance, picks a face through a getter
 * and sets the height. The icon font does not use that instance: it comes from a static typeface,
 * so deleting the instance leaves it untouched.
 */
#include "lookandfeel/FontManager.h"

#include <BinaryData.h>
#include <FontAwesomeData.h>

// The false argument lets the holder build a new instance after one was deleted. The critical
// section keeps two threads that ask first at the same time from each building one.
juce::SingletonHolder<FontManager, juce::CriticalSection, false> FontManager::singletonHolder;

namespace
{
juce::Typeface::Ptr makeTypeface (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
}
} // namespace

FontManager::FontManager()
    : light (makeTypeface (BinaryData::opensanslightwebfont_ttf, BinaryData::opensanslightwebfont_ttfSize)),
      lightItalic (makeTypeface (BinaryData::opensanslightitalicwebfont_ttf, BinaryData::opensanslightitalicwebfont_ttfSize)),
      regular (makeTypeface (BinaryData::opensansregularwebfont_ttf, BinaryData::opensansregularwebfont_ttfSize)),
      regularItalic (makeTypeface (BinaryData::opensansitalicwebfont_ttf, BinaryData::opensansitalicwebfont_ttfSize)),
      semiBold (makeTypeface (BinaryData::opensanssemiboldwebfont_ttf, BinaryData::opensanssemiboldwebfont_ttfSize)),
      semiBoldItalic (makeTypeface (BinaryData::opensanssemibolditalicwebfont_ttf, BinaryData::opensanssemibolditalicwebfont_ttfSize)),
      bold (makeTypeface (BinaryData::opensansboldwebfont_ttf, BinaryData::opensansboldwebfont_ttfSize)),
      boldItalic (makeTypeface (BinaryData::opensansbolditalicwebfont_ttf, BinaryData::opensansbolditalicwebfont_ttfSize)),
      extraBold (makeTypeface (BinaryData::opensansextraboldwebfont_ttf, BinaryData::opensansextraboldwebfont_ttfSize)),
      extraBoldItalic (makeTypeface (BinaryData::opensansextrabolditalicwebfont_ttf, BinaryData::opensansextrabolditalicwebfont_ttfSize))
{
}

FontManager::~FontManager()
{
    // Makes the holder forget this object, so that the next getInstance builds a new one instead
    // of returning a dangling pointer.
    singletonHolder.clear (this);
}

// Calls the getter through a member pointer, so the null check and the height handling exist once
// for all five weights.
juce::Font FontManager::makeFont (juce::Typeface::Ptr (FontManager::*getter) (bool) const, float height, bool italic)
{
    // Null only when asked from inside the instance's own construction.
    auto* instance = getInstance();
    if (instance == nullptr)
        return juce::Font (height);

    // A font built from a typeface starts at a default height, so the requested one has to be set
    // afterwards.
    juce::Font font ((instance->*getter) (italic));
    font.setHeight (height);
    return font;
}

juce::Font FontManager::getLightFont (float height, bool italic)
{
    return makeFont (&FontManager::getLightTypeFace, height, italic);
}

juce::Font FontManager::getRegularFont (float height, bool italic)
{
    return makeFont (&FontManager::getRegularTypeFace, height, italic);
}

juce::Font FontManager::getSemiBoldFont (float height, bool italic)
{
    return makeFont (&FontManager::getSemiBoldTypeFace, height, italic);
}

juce::Font FontManager::getBoldFont (float height, bool italic)
{
    return makeFont (&FontManager::getBoldTypeFace, height, italic);
}

juce::Font FontManager::getExtraBoldFont (float height, bool italic)
{
    return makeFont (&FontManager::getExtraBoldTypeFace, height, italic);
}

juce::Font FontManager::getIconFont (float height)
{
    juce::Font font (FontAwesomeIcons::getTypeface());
    font.setHeight (height);
    return font;
}

//==============================================================================

juce::Typeface::Ptr FontAwesomeIcons::getTypeface()
{
    // The function-local static is initialised once, even when several threads call at the same
    // time.
    static const juce::Typeface::Ptr typeface =
        juce::Typeface::createSystemTypefaceFor (FontAwesomeData::FontAwesome_otf,
                                                 static_cast<size_t> (FontAwesomeData::FontAwesome_otfSize));
    return typeface;
}

void FontAwesomeIcons::drawIcon (juce::Graphics& g, int glyph, float size, juce::Rectangle<float> area)
{
    const auto font = juce::Font (getTypeface()).withHeight (size);
    g.setFont (font);

    // Laid out as Graphics::drawText does, but never curtailed: drawText drops
    // a glyph wider than its area, and an icon must show even when it overflows.
    juce::GlyphArrangement glyphs;
    // The position 0, 0 is provisional: justifyGlyphs then moves the glyph's box to the centre of
    // the area. A glyph 20 wide in an area 12 wide at x 0 ends up at x -4, overflowing equally on
    // both sides.
    glyphs.addLineOfText (font, juce::String::charToString (static_cast<juce::juce_wchar> (glyph)), 0.0f, 0.0f);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                          juce::Justification::centred);
    glyphs.draw (g);
}
