#include "gui/KV_AssetLayer.h"
#include "gui/KV_Colours.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
class AssetLayer : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { initialiser.reset(); }

    // Paints the layer over black into an image of the given size.
    static juce::Image render (KV_AssetLayer& layer, int w, int h, float parentAlpha = 1.0f)
    {
        juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        layer.paint (g, parentAlpha);
        return image;
    }

    static bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance
               && std::abs (a.getGreen() - b.getGreen()) <= tolerance
               && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    static bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

struct RepaintCounter : KV_AssetLayer::Listener
{
    void layerNeedsRepaint (KV_AssetLayer* l) override
    {
        ++count;
        last = l;
    }
    int count = 0;
    KV_AssetLayer* last = nullptr;
};

// Three bars of 40 x 20 design units, one per key, each key in one of the
// forms the artwork uses: short, six-digit and eight-digit-with-alpha.
const char* const threeKeys =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="20" viewBox="0 0 120 20">)"
    R"(<rect x="0" y="0" width="40" height="20" fill="#f0f"/>)"
    R"(<rect x="40" y="0" width="40" height="20" fill="#ff00fe"/>)"
    R"(<rect x="80" y="0" width="40" height="20" fill="#fe00fe"/>)"
    R"(</svg>)";

// Probes the middle of each bar of threeKeys drawn 1:1 into 120 x 20 pixels.
juce::Colour bar (const juce::Image& image, int index) { return image.getPixelAt (20 + 40 * index, 10); }
} // namespace

TEST (AssetLayerColours, ReplaceSvgColorReplacesExactKeyForms)
{
    struct Case
    {
        const char* text;
        juce::Colour key;
        juce::Colour colour;
        const char* expected;
    };
    const juce::Colour blue (0xff3366cc);
    const Case cases[] = {
        { "#f0f", KV::REPLACE1, blue, "#3366cc" },          // short form always becomes six digits
        { "#ff00ff", KV::REPLACE1, blue, "#3366cc" },
        { "FFFF00FF", KV::REPLACE1, blue, "FF3366CC" },
        { "#FF00FF #F0F", KV::REPLACE1, blue, "#FF00FF #F0F" }, // upper case with '#' is not a key form
        { "#f0f0f0", KV::REPLACE1, blue, "#3366cc0f0" },      // plain substrings: a longer colour changes too
        { "a#ff00ffb#ff00ff", KV::REPLACE1, blue, "a#3366ccb#3366cc" },
        { "#ff00fe FFFF00FE", KV::REPLACE2, blue, "#3366cc FF3366CC" },
        { "#ff00fe #f0e #f0f", KV::REPLACE2, blue, "#3366cc #f0e #f0f" }, // no short form for 0xffff00fe
        { "#ff00ff FFFF00FF #f0f", KV::REPLACE1, juce::Colour (0x803366cc), "#3366cc 803366CC #3366cc" },
        // The replacement never searches its own output: #f0f inserted by step 2 stays.
        { "#ff00ff", KV::REPLACE1, juce::Colour (0xffff00ff), "#ff00ff" },
        { "#aabbcc", juce::Colour (0xffaabbcc), juce::Colour (0xffaabbcc), "#aabbcc" },
        { "#abc", juce::Colour (0xffaabbcc), juce::Colour (0xff000000), "#000000" },
        { "", KV::REPLACE1, blue, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (KV_AssetLayer::replaceSvgColor (c.text, c.key, c.colour), juce::String (c.expected))
            << c.text << " key " << c.key.toDisplayString (true) << " -> " << c.colour.toDisplayString (true);
}

TEST_F (AssetLayer, ThemeLinksRecolourInOrderAndSkipMissingPairs)
{
    const std::string svg = threeKeys;
    const std::vector<juce::Colour> keys { KV::REPLACE1, KV::REPLACE2, KV::REPLACE3 };

    {
        // The first pair's new colour is the second pair's key: it is recoloured again.
        const juce::Colour intoSecondKey = KV::REPLACE2, green (0xff00c000);
        KV_AssetLayer layer;
        layer.setBoundsFloat ({ 0, 0, 120, 20 });
        layer.setSvgWithThemeColors (svg.data(), (int) svg.size(), keys, { &intoSecondKey, &green }, true, 1.0f);
        const auto image = render (layer, 120, 20);
        EXPECT_TRUE (near (bar (image, 0), green)) << bar (image, 0).toDisplayString (true);
        EXPECT_TRUE (near (bar (image, 1), green));
        EXPECT_TRUE (near (bar (image, 2), KV::REPLACE3)) << "three keys, two links: the third stays";
    }
    {
        const juce::Colour red (0xffc00000);
        KV_AssetLayer layer;
        layer.setBoundsFloat ({ 0, 0, 120, 20 });
        layer.setSvgWithThemeColors (svg.data(), (int) svg.size(), keys, { &red, nullptr, &red }, true, 1.0f);
        const auto image = render (layer, 120, 20);
        EXPECT_TRUE (near (bar (image, 0), red));
        EXPECT_TRUE (near (bar (image, 1), KV::REPLACE2)) << "a null link keeps the key colour";
        EXPECT_TRUE (near (bar (image, 2), red));
    }
}

TEST_F (AssetLayer, UpdateThemeStartsAgainFromTheUnrecolouredText)
{
    // The resource carries no terminating zero: only `size` bytes may be read
    // (the address sanitiser build catches a read past them).
    const std::vector<char> svg (threeKeys, threeKeys + std::strlen (threeKeys));
    juce::Colour first (0xff2040c0), second (0xff00c000);
    const juce::Colour third (0xffc0a000);

    KV_AssetLayer layer;
    layer.setBoundsFloat ({ 0, 0, 120, 20 });
    layer.setSvgWithThemeColors (svg.data(), (int) svg.size(), { KV::REPLACE1, KV::REPLACE2, KV::REPLACE3 },
                                 { &first, &second, &third }, true, 1.0f);
    const auto themeA = render (layer, 120, 20);
    EXPECT_TRUE (near (bar (themeA, 0), first));
    EXPECT_TRUE (near (bar (themeA, 1), second));
    EXPECT_TRUE (near (bar (themeA, 2), third));

    // The links are read at each update, not copied.
    const auto savedFirst = first, savedSecond = second;
    first = juce::Colour (0xffe0e0e0);
    second = juce::Colour (0xff800080);
    EXPECT_TRUE (sameImage (render (layer, 120, 20), themeA)) << "nothing changes until updateTheme";
    layer.updateTheme();
    layer.updateTheme();
    const auto themeB = render (layer, 120, 20);
    EXPECT_TRUE (near (bar (themeB, 0), first)) << bar (themeB, 0).toDisplayString (true);
    EXPECT_TRUE (near (bar (themeB, 1), second));

    first = savedFirst;
    second = savedSecond;
    layer.updateTheme();
    EXPECT_TRUE (sameImage (render (layer, 120, 20), themeA)) << "back to the first theme exactly";

    // A layer without stored text is left alone.
    KV_AssetLayer plain;
    plain.setSvg (threeKeys, true, 1.0f);
    plain.updateTheme();
    EXPECT_EQ (plain.kind, KV_AssetLayer::kindSvg);
}

TEST_F (AssetLayer, LoadingKeepsOrDropsContentByWhatTheTextIs)
{
    KV_AssetLayer layer;
    EXPECT_EQ (layer.kind, KV_AssetLayer::kindEmpty);
    bool clicks = true, childClicks = true;
    layer.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);

    layer.setSvg (R"(<svg xmlns="http://www.w3.org/2000/svg" width="100.5px" height="60"><rect width="10" height="10"/></svg>)", true, 0.3f);
    EXPECT_EQ (layer.kind, KV_AssetLayer::kindSvg);
    EXPECT_EQ (layer.contentWidth, 100.5f);
    EXPECT_EQ (layer.contentHeight, 60.0f);
    ASSERT_NE (layer.drawable, nullptr);
    const auto* first = layer.drawable.get();

    // Not XML: content and size stay, the flags follow the call.
    layer.setSvg ("width='3' is no mark-up", false, 0.7f);
    EXPECT_EQ (layer.drawable.get(), first);
    EXPECT_EQ (layer.contentWidth, 100.5f);
    EXPECT_FALSE (layer.turnsWithValue);
    EXPECT_EQ (layer.bypassAlpha, 0.7f);

    // XML that is no SVG: an SVG layer without drawing, which paints nothing.
    layer.setSvg (R"(<notsvg width="8"/>)", true, 1.0f);
    EXPECT_EQ (layer.kind, KV_AssetLayer::kindSvg);
    EXPECT_EQ (layer.drawable, nullptr);
    EXPECT_EQ (layer.contentWidth, 8.0f);
    EXPECT_EQ (layer.contentHeight, 0.0f) << "missing height";
    layer.setBoundsFloat ({ 0, 0, 10, 10 });
    layer.setAngle (45.0f);
    EXPECT_EQ (render (layer, 10, 10).getPixelAt (5, 5), juce::Colour (0xff000000));
}

TEST_F (AssetLayer, AngleTurnsAboutTheCentreOfTheDeclaredSize)
{
    // 100 x 60 with a white mark right of centre at (75, 30). The black ground
    // spans the whole picture, as in the knob artwork: a drawing is fitted by
    // the bounds of what it draws.
    const char* svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="60" viewBox="0 0 100 60">)"
                      R"(<rect x="0" y="0" width="100" height="60" fill="#000000"/>)"
                      R"(<rect x="70" y="25" width="10" height="10" fill="#ffffff"/></svg>)";
    const auto markAt = [] (const juce::Image& im, int x, int y) { return im.getPixelAt (x, y).getBrightness() > 0.9f; };

    KV_AssetLayer layer;
    layer.setSvg (svg, true, 1.0f);
    layer.setBoundsFloat ({ 0, 0, 100, 60 });
    ASSERT_TRUE (markAt (render (layer, 100, 60), 75, 30));

    // A quarter turn clockwise about (50, 30) carries (75, 30) to (50, 55).
    layer.setAngle (90.0f);
    auto turned = render (layer, 100, 60);
    EXPECT_TRUE (markAt (turned, 50, 55));
    EXPECT_FALSE (markAt (turned, 75, 30));
    layer.setAngle (90.0f);
    EXPECT_TRUE (sameImage (render (layer, 100, 60), turned)) << "the angle is absolute";
    layer.setAngle (0.0f);
    EXPECT_TRUE (markAt (render (layer, 100, 60), 75, 30));

    layer.setAngle (90.0f);
    layer.setSvg (svg, true, 1.0f);
    EXPECT_TRUE (markAt (render (layer, 100, 60), 75, 30)) << "a reloaded drawing starts unturned";

    KV_AssetLayer fixed;
    fixed.setSvg (svg, false, 1.0f);
    fixed.setAngle (90.0f);
    EXPECT_TRUE (fixed.drawable->getTransform().isIdentity());

    // A path layer keeps its old drawing but does not turn it.
    juce::Path p;
    p.addRectangle (0, 0, 10, 10);
    juce::MemoryOutputStream data;
    p.writePathToStream (data);
    layer.setPath (static_cast<const unsigned char*> (data.getData()), data.getDataSize());
    layer.setAngle (90.0f);
    EXPECT_TRUE (layer.drawable->getTransform().isIdentity());
}

TEST_F (AssetLayer, PathsStrokeAtScaledWidthIgnoringAlpha)
{
    const auto pathData = [] (juce::Rectangle<float> r)
    {
        juce::Path p;
        p.addRectangle (r);
        juce::MemoryOutputStream out;
        p.writePathToStream (out);
        return out.getMemoryBlock();
    };

    KV_AssetLayer layer;
    const auto a = pathData ({ 0, 0, 10, 10 });
    const auto b = pathData ({ 20, 0, 10, 30 });
    layer.setPath (static_cast<const unsigned char*> (a.getData()), a.getSize());
    layer.setPath (static_cast<const unsigned char*> (b.getData()), b.getSize());
    EXPECT_EQ (layer.kind, KV_AssetLayer::kindPath);
    EXPECT_EQ (layer.contentWidth, 30.0f) << "the second path is appended";
    EXPECT_EQ (layer.contentHeight, 30.0f);

    // Stretched without keeping proportions from 30 x 30 into (10, 10, 80, 40):
    // the first square's left edge lies on x = 10 from y = 10 to about 23.
    layer.setPathColor (juce::Colour (0xff00ff00));
    layer.setBoundsFloat ({ 10, 10, 80, 40 });
    layer.alpha = 0.2f;
    const juce::Colour green (0xff00ff00);

    auto image = render (layer, 100, 60, 0.5f);
    EXPECT_TRUE (near (image.getPixelAt (10, 17), green, 10)) << "neither alpha dims a stroke";
    EXPECT_FALSE (near (image.getPixelAt (12, 17), green, 60)) << "4 design units are 2 pixels at scale 1";

    layer.setScale (4.0f);
    image = render (layer, 100, 60, 0.5f);
    EXPECT_TRUE (near (image.getPixelAt (12, 17), green, 10)) << "and 8 pixels at scale 4";
    EXPECT_FALSE (near (image.getPixelAt (16, 17), green, 60));

    layer.setPathLineWidth (16.0f);
    EXPECT_TRUE (near (render (layer, 100, 60).getPixelAt (16, 17), green, 10));
}

TEST_F (AssetLayer, SvgOpacityIsOwnAlphaTimesParentAlpha)
{
    KV_AssetLayer layer;
    layer.setSvg (R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"><rect width="20" height="10" fill="#ffffff"/></svg>)", true, 1.0f);

    // Centred and proportional inside a wider box: 20 x 10 content in 40 x 10.
    layer.setBoundsFloat ({ 0, 0, 40, 10 });
    auto image = render (layer, 40, 10);
    EXPECT_EQ (image.getPixelAt (5, 5).getRed(), 0);
    EXPECT_EQ (image.getPixelAt (20, 5).getRed(), 255);

    layer.alpha = 0.5f;
    image = render (layer, 40, 10, 0.5f);
    EXPECT_NEAR (image.getPixelAt (20, 5).getRed(), 64, 2);

    layer.setRectanglePlacement (juce::RectanglePlacement::stretchToFit);
    layer.alpha = 1.0f;
    EXPECT_EQ (render (layer, 40, 10).getPixelAt (5, 5).getRed(), 255);
}

TEST_F (AssetLayer, FadeStepsSixtyTimesASecondAndLandsOnTheTarget)
{
    KV_AssetLayer layer;
    layer.setName ("ring");
    EXPECT_EQ (layer.getName(), "ring");
    EXPECT_EQ (layer.fade.getName(), "ring");
    RepaintCounter counter;
    layer.listeners.add (&counter);

    layer.fadeToAlpha (1.0f, 200.0f);
    EXPECT_FALSE (layer.fade.isTimerRunning()) << "already there: nothing to do";
    EXPECT_EQ (counter.count, 0);

    // 0.6 over 200 ms at 1000/60 ms per tick: 0.05 per tick, 12 ticks.
    layer.fadeToAlpha (0.4f, 200.0f);
    EXPECT_TRUE (layer.fade.isTimerRunning());
    EXPECT_EQ (layer.fade.getTimerInterval(), 16);
    EXPECT_EQ (layer.alpha, 1.0f) << "the first step waits for the first tick";
    for (int tick = 1; tick <= 12; ++tick)
    {
        layer.fade.timerCallback();
        EXPECT_EQ (counter.count, tick);
        EXPECT_NEAR (layer.alpha, 1.0f - 0.05f * (float) tick, 1.0e-5f);
    }
    EXPECT_EQ (counter.last, &layer);
    EXPECT_EQ (layer.alpha, 0.4f);
    EXPECT_FALSE (layer.fade.isTimerRunning());
    layer.fade.timerCallback();
    EXPECT_EQ (counter.count, 12) << "a finished fade sends nothing more";

    // A new request mid-fade ramps from where alpha stands.
    layer.fadeToAlpha (1.0f, 120.0f); // 0.6 over 7.2 ticks: 1/12 per tick
    for (int tick = 0; tick < 3; ++tick)
        layer.fade.timerCallback();
    const float midway = layer.alpha;
    EXPECT_NEAR (midway, 0.65f, 1.0e-5f);
    layer.fadeToAlpha (0.0f, 0.0f);
    layer.fade.timerCallback();
    EXPECT_EQ (layer.alpha, 0.0f) << "a zero time lands at the first tick";
    EXPECT_FALSE (layer.fade.isTimerRunning());
    EXPECT_EQ (counter.count, 16);

    layer.listeners.remove (&counter);
}
