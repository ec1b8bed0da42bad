/*
 * Checks that a shared font provider hands out the Open Sans typefaces, that icons from a separate
 * icon font draw at their own size, and that the font bytes built into the program can be looked
 * up by name. The provider is a process-wide singleton, so the fixture deletes it before and after
 * its tests to keep them independent. One table of faces drives the typeface tests through member
 * pointers. Drawing tests render white on a transparent image and measure the pixels that were
 * touched, so they need no reference pictures.
 */
#include "lookandfeel/FontManager.h"

#include <BinaryData.h>
#include <FontAwesomeData.h>

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <thread>

namespace
{
class Fonts : public ::testing::Test
{
protected:
    void SetUp() override { FontManager::deleteInstance(); }
    void TearDown() override { FontManager::deleteInstance(); }

    // JUCE must be running while typefaces exist. As a fixture member it is constructed before
    // SetUp and destroyed after TearDown, so the provider is deleted while JUCE is still up.
    juce::ScopedJuceInitialiser_GUI juce;
};

using Getter = juce::Typeface::Ptr (FontManager::*) (bool) const;
using FontGetter = juce::Font (*) (float, bool);

// One row ties a typeface getter to the font getter that must agree with it. The upright and
// italic rows of a weight share both getters and differ only in the flag passed to them.
struct Face
{
    const char* what;
    Getter typeface;
    FontGetter font;
    bool italic;
    // Compared exactly with the typeface's own style name, so spelling and case matter: "Semibold"
    // and "Extrabold" are single words with one capital.
    const char* style;
};

const Face faces[] = {
    { "light", &FontManager::getLightTypeFace, &FontManager::getLightFont, false, "Light" },
    { "light italic", &FontManager::getLightTypeFace, &FontManager::getLightFont, true, "Light Italic" },
    { "regular", &FontManager::getRegularTypeFace, &FontManager::getRegularFont, false, "Regular" },
    { "italic", &FontManager::getRegularTypeFace, &FontManager::getRegularFont, true, "Italic" },
    { "semibold", &FontManager::getSemiBoldTypeFace, &FontManager::getSemiBoldFont, false, "Semibold" },
    { "semibold italic", &FontManager::getSemiBoldTypeFace, &FontManager::getSemiBoldFont, true, "Semibold Italic" },
    { "bold", &FontManager::getBoldTypeFace, &FontManager::getBoldFont, false, "Bold" },
    { "bold italic", &FontManager::getBoldTypeFace, &FontManager::getBoldFont, true, "Bold Italic" },
    { "extra-bold", &FontManager::getExtraBoldTypeFace, &FontManager::getExtraBoldFont, false, "Extrabold" },
    { "extra-bold italic", &FontManager::getExtraBoldTypeFace, &FontManager::getExtraBoldFont, true, "Extrabold Italic" },
};

// The bounds of every pixel that is not fully transparent.
juce::Rectangle<int> inkBounds (const juce::Image& image)
{
    // The edges start inside out, so the first inked pixel sets all four. right stays at -1 only
    // if no pixel has ink, which the return uses as its test for empty.
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }
    // The rectangle's right and bottom are exclusive, hence the + 1. A single inked pixel at (3,
    // 5) gives left 3 and right 4, a width of 1 rather than 0.
    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}

juce::Image drawText (const juce::Font& font, const juce::String& text)
{
    // The last argument clears the image to transparent. Without that, leftover alpha would count
    // as ink.
    juce::Image image (juce::Image::ARGB, 120, 40, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawText (text, image.getBounds(), juce::Justification::centred, false);
    return image;
}

juce::Image drawIcon (int glyph, float size, juce::Rectangle<float> area)
{
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    FontAwesomeIcons::drawIcon (g, glyph, size, area);
    return image;
}
} // namespace

TEST_F (Fonts, OneSharedProviderMadeAgainAfterDeletion)
{
    auto* first = FontManager::getInstance();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (FontManager::getInstance(), first);
    // Holding this pointer keeps the old typeface alive after its provider is deleted, so a new
    // typeface cannot reuse its address and make the later comparison meaningless.
    const auto regular = first->getRegularTypeFace (false);

    FontManager::deleteInstance();
    // Reads the holder directly, because getInstance() would make a new provider and hide whether
    // the deletion worked.
    EXPECT_EQ (FontManager::singletonHolder.instance.load(), nullptr);

    auto* second = FontManager::getInstance();
    ASSERT_NE (second, nullptr);
    EXPECT_NE (second->getRegularTypeFace (false), regular) << "the new provider made its own typefaces";
    for (const auto& face : faces)
        EXPECT_NE ((second->*face.typeface) (face.italic), nullptr) << face.what;
}

TEST_F (Fonts, TenDistinctOpenSansFaces)
{
    auto* fonts = FontManager::getInstance();
    std::set<juce::Typeface*> distinct;
    for (const auto& face : faces)
    {
        SCOPED_TRACE (face.what);
        const auto typeface = (fonts->*face.typeface) (face.italic);
        // An assertion that ends the test, since the next lines dereference the pointer.
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), "Open Sans");
        EXPECT_EQ (typeface->getStyle(), face.style);
        distinct.insert (typeface.get());

        const auto font = face.font (14.0f, face.italic);
        // The static font getter must use the very typeface the provider returned, not an equal
        // copy.
        EXPECT_EQ (font.getTypefacePtr(), typeface);
        EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
    }
    // If two rows returned the same typeface, the set would merge them and hold 9.
    EXPECT_EQ (distinct.size(), 10u);

    // A fractional height must come through unrounded.
    const auto label = FontManager::getRegularFont (9.5f, false);
    EXPECT_FLOAT_EQ (label.getHeight(), 9.5f);
}

TEST_F (Fonts, AFontOutlivesTheProvider)
{
    const auto font = FontManager::getBoldFont (20.0f, false);
    FontManager::deleteInstance();
    // Drawing comes after the deletion on purpose: the font must keep its typeface usable by
    // itself.
    const auto image = drawText (font, "Sorvane");
    EXPECT_FALSE (inkBounds (image).isEmpty());
}

TEST_F (Fonts, IconFontHoldsEveryGlyphTheEditorDraws)
{
    const auto typeface = FontAwesomeIcons::getTypeface();
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "FontAwesome");
    EXPECT_EQ (FontAwesomeIcons::getTypeface(), typeface) << "made once";

    const auto icon = FontManager::getIconFont (13.0f);
    EXPECT_EQ (icon.getTypefacePtr(), typeface);
    EXPECT_FLOAT_EQ (icon.getHeight(), 13.0f);

    // FreeType opens the same embedded bytes to ask whether a character is mapped at all. Ink
    // alone would not prove that, as a font may draw a placeholder for a missing glyph.
    FT_Library library = nullptr;
    ASSERT_EQ (FT_Init_FreeType (&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ (FT_New_Memory_Face (library, reinterpret_cast<const FT_Byte*> (FontAwesomeData::FontAwesome_otf),
                                   FontAwesomeData::FontAwesome_otfSize, 0, &face),
               0);
    using G = FontAwesomeIcons::Glyph;
    for (int glyph : { G::check, G::close, G::cog, G::arrowLeft, G::arrowRight, G::arrowUp, G::arrowDown, G::folderOpen,
                       G::socialNetwork, G::globe, G::caretDown, G::caretUp, G::question, G::exclamation, G::trash })
    {
        // FreeType returns index 0 for a character the font does not map.
        EXPECT_NE (FT_Get_Char_Index (face, static_cast<FT_ULong> (glyph)), 0u) << std::hex << glyph;
        EXPECT_FALSE (inkBounds (drawIcon (glyph, 13.0f, { 10.0f, 10.0f, 20.0f, 20.0f })).isEmpty()) << std::hex << glyph;
    }
    // The face goes before the library, because closing the library also destroys the faces it
    // still owns.
    FT_Done_Face (face);
    FT_Done_FreeType (library);
}

TEST_F (Fonts, IconIsCentredNotScaledToItsArea)
{
    // A check mark 13 high in a 10 × 10 box: it overflows the box.
    const juce::Rectangle<float> box (15.0f, 15.0f, 10.0f, 10.0f);
    const auto small = drawIcon (FontAwesomeIcons::check, 13.0f, box);
    const auto ink = inkBounds (small);
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_GT (ink.getWidth(), 10) << "drawn at its own size, not fitted";
    // The box is centred on x = 20, so the ink's centre must lie between 18 and 22. Only the
    // horizontal centre is checked.
    EXPECT_NEAR (ink.toFloat().getCentreX(), box.getCentreX(), 2.0f);

    // The same centre with a larger area gives the same picture.
    const auto large = drawIcon (FontAwesomeIcons::check, 13.0f, box.withSizeKeepingCentre (30.0f, 30.0f));
    // The larger area runs from 5 to 35 on both axes, still around (20, 20), so each pixel must
    // match exactly. The assertion stops at the first difference instead of reporting up to 1600.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ (small.getPixelAt (x, y).getARGB(), large.getPixelAt (x, y).getARGB()) << x << "," << y;

    // Twice the size, twice the ink.
    const auto big = inkBounds (drawIcon (FontAwesomeIcons::check, 26.0f, box));
    // The margin of 2 allows for rounding to whole pixels at the edges: ink 13 wide would accept
    // 24 to 28.
    EXPECT_NEAR (big.getWidth(), 2 * ink.getWidth(), 2);
}

TEST_F (Fonts, IconTypefaceIsMadeOnceAcrossThreads)
{
    juce::Typeface::Ptr a, b;
    std::thread first ([&] { a = FontAwesomeIcons::getTypeface(); });
    std::thread second ([&] { b = FontAwesomeIcons::getTypeface(); });
    // Each thread writes its own pointer, and both joins must come before the reads below, which
    // would otherwise race with the writes.
    first.join();
    second.join();
    EXPECT_NE (a, nullptr);
    EXPECT_EQ (a, b);
}

TEST (EmbeddedFonts, LookedUpByNameWithTheirFileNames)
{
    // Resource names drop the hyphens of the file name and turn its dot into an underscore:
    // "opensans-bold-webfont.ttf" becomes "opensansboldwebfont_ttf".
    struct Entry
    {
        const char* name;
        const char* data;
        int size;
        const char* file;
    };
    const Entry entries[] = {
        { "opensansboldwebfont_ttf", BinaryData::opensansboldwebfont_ttf, BinaryData::opensansboldwebfont_ttfSize, "opensans-bold-webfont.ttf" },
        { "opensansbolditalicwebfont_ttf", BinaryData::opensansbolditalicwebfont_ttf, BinaryData::opensansbolditalicwebfont_ttfSize, "opensans-bolditalic-webfont.ttf" },
        { "opensansextraboldwebfont_ttf", BinaryData::opensansextraboldwebfont_ttf, BinaryData::opensansextraboldwebfont_ttfSize, "opensans-extrabold-webfont.ttf" },
        { "opensansextrabolditalicwebfont_ttf", BinaryData::opensansextrabolditalicwebfont_ttf, BinaryData::opensansextrabolditalicwebfont_ttfSize, "opensans-extrabolditalic-webfont.ttf" },
        { "opensansitalicwebfont_ttf", BinaryData::opensansitalicwebfont_ttf, BinaryData::opensansitalicwebfont_ttfSize, "opensans-italic-webfont.ttf" },
        { "opensanslightwebfont_ttf", BinaryData::opensanslightwebfont_ttf, BinaryData::opensanslightwebfont_ttfSize, "opensans-light-webfont.ttf" },
        { "opensanslightitalicwebfont_ttf", BinaryData::opensanslightitalicwebfont_ttf, BinaryData::opensanslightitalicwebfont_ttfSize, "opensans-lightitalic-webfont.ttf" },
        { "opensansregularwebfont_ttf", BinaryData::opensansregularwebfont_ttf, BinaryData::opensansregularwebfont_ttfSize, "opensans-regular-webfont.ttf" },
        { "opensanssemiboldwebfont_ttf", BinaryData::opensanssemiboldwebfont_ttf, BinaryData::opensanssemiboldwebfont_ttfSize, "opensans-semibold-webfont.ttf" },
        { "opensanssemibolditalicwebfont_ttf", BinaryData::opensanssemibolditalicwebfont_ttf, BinaryData::opensanssemibolditalicwebfont_ttfSize, "opensans-semibolditalic-webfont.ttf" },
    };
    for (const auto& e : entries)
    {
        SCOPED_TRACE (e.name);
        int size = -1;
        // Compares addresses, not contents: the lookup must return the embedded array itself. The
        // file name further down is compared as text.
        EXPECT_EQ (BinaryData::getNamedResource (e.name, size), e.data);
        EXPECT_EQ (size, e.size);
        EXPECT_GT (size, 50000);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (e.name), e.file);

        // size still holds the font's length from the lookup above, so the 0 that follows shows
        // that a failed lookup resets it.
        EXPECT_EQ (BinaryData::getNamedResource (e.file, size), nullptr) << "a file name is not a resource name";
        EXPECT_EQ (size, 0);
    }

    int size = -1;
    EXPECT_EQ (BinaryData::getNamedResource ("FontAwesome_otf", size), nullptr) << "the icon font is not in the table";
    EXPECT_GT (FontAwesomeData::FontAwesome_otfSize, 0);
}
