#pragma once

#include <juce_graphics/juce_graphics.h>

// The Open Sans faces every text of the plug-in is drawn with, made once per
// process from the embedded font files and shared by every editor and instance.
// Typefaces and fonts handed out hold their own reference, so they stay usable
// after the shared instance is gone. The last processor of the process deletes
// the instance; the next request makes a new one.
class FontManager
{
public:
    FontManager();
    ~FontManager();

    FontManager (const FontManager&) = delete;
    FontManager& operator= (const FontManager&) = delete;

    static juce::SingletonHolder<FontManager, juce::CriticalSection, false> singletonHolder;

    // The shared instance, made on first use.
    static FontManager* getInstance() { return singletonHolder.get(); }
    // Deletes the shared instance, if any (the last processor does this).
    static void deleteInstance() { singletonHolder.deleteInstance(); }

    juce::Typeface::Ptr getLightTypeFace (bool italic) const { return italic ? lightItalic : light; }
    juce::Typeface::Ptr getRegularTypeFace (bool italic) const { return italic ? regularItalic : regular; }
    juce::Typeface::Ptr getSemiBoldTypeFace (bool italic) const { return italic ? semiBoldItalic : semiBold; }
    juce::Typeface::Ptr getBoldTypeFace (bool italic) const { return italic ? boldItalic : bold; }
    juce::Typeface::Ptr getExtraBoldTypeFace (bool italic) const { return italic ? extraBoldItalic : extraBold; }

    // Fonts of the shared instance, of the given height.
    static juce::Font getLightFont (float height, bool italic);
    static juce::Font getRegularFont (float height, bool italic);
    static juce::Font getSemiBoldFont (float height, bool italic);
    static juce::Font getBoldFont (float height, bool italic);
    static juce::Font getExtraBoldFont (float height, bool italic);
    static juce::Font getIconFont (float height);

private:
    static juce::Font makeFont (juce::Typeface::Ptr (FontManager::*getter) (bool) const, float height, bool italic);

    juce::Typeface::Ptr light, lightItalic;
    juce::Typeface::Ptr regular, regularItalic;
    juce::Typeface::Ptr semiBold, semiBoldItalic;
    juce::Typeface::Ptr bold, boldItalic;
    juce::Typeface::Ptr extraBold, extraBoldItalic;
};

// The icon font whose glyphs serve as button symbols. Made on first use and
// kept until the process ends.
namespace FontAwesomeIcons
{
// Code points of the glyphs the editor draws.
enum Glyph : int
{
    check = 0xf00c,
    close = 0xf00d,
    cog = 0xf013,
    arrowLeft = 0xf060,
    arrowRight = 0xf061,
    arrowUp = 0xf062,
    arrowDown = 0xf063,
    folderOpen = 0xf07c,
    socialNetwork = 0xf09a,
    globe = 0xf0ac,
    caretDown = 0xf0d7,
    caretUp = 0xf0d8,
    question = 0xf128,
    exclamation = 0xf12a,
    trash = 0xf1f8
};

juce::Typeface::Ptr getTypeface();

// Draws one glyph at font height size, centred on area (not scaled to fit),
// with the colour and transform already set on g.
void drawIcon (juce::Graphics& g, int glyph, float size, juce::Rectangle<float> area);
} // namespace FontAwesomeIcons
