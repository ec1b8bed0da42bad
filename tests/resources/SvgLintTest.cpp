// Every embedded SVG against the rules the asset layers rely on, and pixel
// probes that the drawings render as meant through JUCE's SVG parser.

#include <BinaryData.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// Recolour keys as the layers search for them; "#6d4c0e" is the toolbar's
// second key, which no icon may hold.
const std::vector<std::string> allKeys { "#be2f14", "#731a08", "#5a951e", "#32540d", "#99ff32", "#4887c6", "#1e3e5c",
                                         "#a027c6", "#54116a", "#b6811f", "#6d4c0e", "#f0f", "#ff00fe", "#fe00fe" };

struct Spec
{
    float width, height;
    std::set<std::string> keys;
};

std::map<std::string, Spec> expectedSvgs()
{
    std::map<std::string, Spec> m;
    const std::set<std::string> none;
    m["layer_1_bg_svg"] = { 1838, 725, none };
    m["depth_curve_text_svg"] = { 36, 496, { "#b6811f" } };
    m["timing_curve_text_svg"] = { 36, 496, { "#4887c6" } };
    m["guard_curve_text_svg"] = { 36, 496, { "#a027c6" } };
    m["ch_link_text_svg"] = { 78, 16, none };
    m["ch_weight_text_svg"] = { 78, 16, none };

    const std::pair<const char*, float> redFamilies[] { { "button_rect_big", 110 }, { "button_rect_med", 72 },
                                                        { "button_round_small", 60 }, { "button_round_tiny", 48 } };
    for (const auto& [family, size] : redFamilies)
    {
        const std::string f (family);
        m[f + "_bg_0_svg"] = { size, size, none };
        m[f + "_out_1_svg"] = { size, size, none };
        m[f + "_off_2_svg"] = { size, size, { "#731a08" } };
        m[f + "_on_3_svg"] = { size, size, { "#be2f14" } };
    }
    for (const char* f : { "button_lr", "button_ms" })
    {
        m[std::string (f) + "_bg_0_svg"] = { 72, 72, none };
        m[std::string (f) + "_out_1_svg"] = { 72, 72, none };
    }
    m["button_lr_off_2_svg"] = { 72, 72, { "#32540d", "#731a08" } };
    m["button_lr_on_3_svg"] = { 72, 72, { "#5a951e", "#be2f14" } };
    m["button_ms_off_2_svg"] = { 72, 72, { "#1e3e5c", "#54116a" } };
    m["button_ms_on_3_svg"] = { 72, 72, { "#4887c6", "#a027c6" } };
    m["button_ms_m_on_3_svg"] = { 72, 72, { "#4887c6" } };
    m["button_ms_s_on_3_svg"] = { 72, 72, { "#a027c6" } };

    m["ch_link_green_svg"] = { 40, 40, { "#99ff32" } };
    m["ch_link_red_svg"] = { 40, 40, { "#be2f14" } };
    m["ch_weight_blue_svg"] = { 78, 40, { "#4887c6" } };
    m["ch_weight_purple_svg"] = { 78, 40, { "#a027c6" } };

    for (const char* icon : { "delta", "sidechain", "theme", "oversampling" })
    {
        m[std::string (icon) + "_toolbar_off_svg"] = { 48, 44, none };
        m[std::string (icon) + "_toolbar_on_svg"] = { 48, 44, { "#b6811f" } };
    }
    m["drag_handle_svg"] = { 26, 26, { "#be2f14" } };
    m["drag_handle_ring_svg"] = { 26, 26, { "#be2f14" } };

    const std::set<std::string> ring { "#f0f", "#ff00fe" };
    m["knob_big_0_svg"] = { 200, 200, { "#f0f", "#ff00fe", "#fe00fe" } };
    m["knob_big_ring_1_svg"] = { 200, 200, ring };
    m["knob_big_bg_2_svg"] = { 200, 200, none };
    m["knob_big_top_3_svg"] = { 200, 200, none };
    m["knob_medium_0_svg"] = { 124, 124, { "#f0f" } };
    m["knob_medium_ring_1_svg"] = { 124, 124, ring };
    m["knob_medium_bg_2_svg"] = { 124, 124, none };
    m["knob_medium_top_3_svg"] = { 124, 124, none };
    m["knob_small_7_270_0_svg"] = { 78, 78, { "#f0f" } };
    m["knob_small_11_270_0_svg"] = { 78, 78, { "#f0f" } };
    m["knob_small_ring_1_svg"] = { 78, 78, ring };
    m["knob_small_bg_2_svg"] = { 78, 78, none };
    m["knob_small_top_3_svg"] = { 78, 78, none };
    m["kv_logo_svg"] = { 31, 38, none };
    return m;
}

std::string svgText (const std::string& name)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (name.c_str(), size);
    return data != nullptr ? std::string (data, (size_t) size) : std::string();
}

bool isHex (char c) { return std::isxdigit ((unsigned char) c) != 0; }

// Every "#" followed by hex digits, as written.
std::vector<std::string> colourTokens (const std::string& svg)
{
    std::vector<std::string> out;
    for (size_t i = svg.find ('#'); i != std::string::npos; i = svg.find ('#', i + 1))
    {
        size_t j = i + 1;
        while (j < svg.size() && isHex (svg[j]))
            ++j;
        if (j > i + 1)
            out.push_back (svg.substr (i, j - i));
    }
    return out;
}

void collectTags (const juce::XmlElement& e, std::set<juce::String>& tags, std::set<juce::String>& attributes)
{
    tags.insert (e.getTagName());
    for (int i = 0; i < e.getNumAttributes(); ++i)
        attributes.insert (e.getAttributeName (i));
    for (auto* child : e.getChildIterator())
        if (! child->isTextElement())
            collectTags (*child, tags, attributes);
}

// The same substitution the asset layers make for one key.
std::string recolour (std::string svg, const std::string& key, const std::string& colour)
{
    for (size_t i = svg.find (key); i != std::string::npos; i = svg.find (key, i + colour.size()))
        svg.replace (i, key.size(), colour);
    return svg;
}

class SvgArtwork : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { initialiser.reset(); }

    static std::unique_ptr<juce::Drawable> parse (const std::string& svg)
    {
        auto xml = juce::parseXML (juce::String::fromUTF8 (svg.data(), (int) svg.size()));
        return xml != nullptr ? juce::Drawable::createFromSVG (*xml) : nullptr;
    }

    // Draws a layer the way an asset layer does: fitted centred into the
    // image, optionally turned about the drawing's centre.
    static juce::Image render (const std::string& svg, int w, int h, float degrees = 0.0f)
    {
        juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        auto drawable = parse (svg);
        if (drawable == nullptr)
            return image;
        auto xml = juce::parseXML (juce::String (svg));
        const auto cw = (float) xml->getStringAttribute ("width").getFloatValue();
        const auto ch = (float) xml->getStringAttribute ("height").getFloatValue();
        if (degrees != 0.0f)
            drawable->setTransform (juce::AffineTransform::rotation (degrees * 3.1415927f / 180.0f, cw * 0.5f, ch * 0.5f));
        juce::Graphics g (image);
        drawable->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
        return image;
    }

    static float brightness (const juce::Image& image, juce::Rectangle<int> area)
    {
        float sum = 0.0f;
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x, ++n)
            {
                const auto c = image.getPixelAt (x, y);
                sum += c.getFloatAlpha() * c.getPerceivedBrightness();
            }
        return n > 0 ? sum / (float) n : 0.0f;
    }

    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};
} // namespace

TEST_F (SvgArtwork, EverySvgIsListedAndNoListedOneIsMissing)
{
    const auto expected = expectedSvgs();
    std::set<std::string> inTable;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        if (juce::String (BinaryData::namedResourceList[i]).endsWith ("_svg"))
            inTable.insert (BinaryData::namedResourceList[i]);
    std::set<std::string> listed;
    for (const auto& [name, spec] : expected)
        listed.insert (name);
    EXPECT_EQ (inTable, listed);
}

TEST_F (SvgArtwork, RootsHaveTheirSizeInDesignUnitsAndDrawingsFillTheirBox)
{
    for (const auto& [name, spec] : expectedSvgs())
    {
        SCOPED_TRACE (name);
        const auto svg = svgText (name);
        auto xml = juce::parseXML (juce::String::fromUTF8 (svg.data(), (int) svg.size()));
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("svg"));
        // Plain numbers: the layers read the number at the start of the text.
        EXPECT_EQ (xml->getStringAttribute ("width"), juce::String (spec.width));
        EXPECT_EQ (xml->getStringAttribute ("height"), juce::String (spec.height));
        EXPECT_EQ (xml->getStringAttribute ("viewBox"), "0 0 " + juce::String (spec.width) + " " + juce::String (spec.height));

        // JUCE fits a drawing by the bounds of its content, so every layer must
        // span its whole box to line up with the other layers of its asset.
        auto drawable = juce::Drawable::createFromSVG (*xml);
        ASSERT_NE (drawable, nullptr);
        const auto bounds = drawable->getDrawableBounds();
        const juce::Rectangle<float> box (0, 0, spec.width, spec.height);
        EXPECT_TRUE (bounds.expanded (0.05f).contains (box) && box.expanded (0.05f).contains (bounds))
            << bounds.toString();

        // The panel reads its background through the image-data entry point.
        EXPECT_NE (juce::Drawable::createFromImageData (svg.data(), svg.size()), nullptr);

        const auto image = render (svg, (int) spec.width, (int) spec.height);
        EXPECT_GT (brightness (image, image.getBounds()), 0.0f);
    }
}

TEST_F (SvgArtwork, UsesOnlyPlainShapesAndGradients)
{
    const std::set<juce::String> allowedTags { "svg", "defs", "g", "path", "rect", "circle", "ellipse", "line",
                                               "polygon", "polyline", "linearGradient", "radialGradient", "stop" };
    for (const auto& [name, spec] : expectedSvgs())
    {
        SCOPED_TRACE (name);
        const auto svg = svgText (name);
        auto xml = juce::parseXML (juce::String::fromUTF8 (svg.data(), (int) svg.size()));
        ASSERT_NE (xml, nullptr);
        std::set<juce::String> tags, attributes;
        collectTags (*xml, tags, attributes);
        for (const auto& tag : tags)
            EXPECT_TRUE (allowedTags.count (tag) == 1) << "element " << tag;
        for (const char* forbidden : { "style", "class", "filter", "mask", "clip-path" })
            EXPECT_EQ (attributes.count (forbidden), 0u) << "attribute " << forbidden;
    }
}

TEST_F (SvgArtwork, KeyColoursAreExactlyTheLinkedOnesAndNothingElseStartsWithOne)
{
    for (const auto& [name, spec] : expectedSvgs())
    {
        SCOPED_TRACE (name);
        const auto svg = svgText (name);
        std::set<std::string> found;
        for (const auto& token : colourTokens (svg))
        {
            EXPECT_TRUE (token.size() == 4 || token.size() == 7) << token;
            EXPECT_EQ (juce::String (token).toLowerCase().toStdString(), token) << "upper case " << token;
            for (const auto& key : allKeys)
                if (token == key)
                    found.insert (key);
        }
        EXPECT_EQ (found, spec.keys);

        // A key is replaced wherever its text occurs, so it may only ever be
        // followed by something that is not a hex digit.
        for (const auto& key : allKeys)
            for (auto i = svg.find (key); i != std::string::npos; i = svg.find (key, i + 1))
                EXPECT_FALSE (i + key.size() < svg.size() && isHex (svg[i + key.size()]))
                    << "text starting with " << key << " at " << i;
    }
    // The off toolbar icons are drawn in the label grey.
    for (const char* icon : { "delta_toolbar_off_svg", "sidechain_toolbar_off_svg", "theme_toolbar_off_svg",
                              "oversampling_toolbar_off_svg" })
        EXPECT_NE (svgText (icon).find ("#bbbabb"), std::string::npos) << icon;
}

TEST_F (SvgArtwork, LitLampsReadLitAndUnlitOnesDark)
{
    // The big button at four times its size: a lit lamp over the unlit one is
    // much brighter than the unlit lamp alone, with a hot centre (radial
    // gradient) and a gloss on its upper half (linear gradient).
    const int size = 440;
    const auto unlit = render (svgText ("button_rect_big_off_2_svg"), size, size);
    const auto lit = render (svgText ("button_rect_big_on_3_svg"), size, size);
    const juce::Rectangle<int> lamp (120, 120, 200, 200);
    EXPECT_GT (brightness (lit, lamp), 1.8f * brightness (unlit, lamp));
    EXPECT_GT (brightness (lit, { 215, 232, 10, 10 }), brightness (lit, { 100, 232, 10, 10 }) + 0.05f);
    EXPECT_GT (brightness (lit, { 150, 95, 10, 10 }), brightness (lit, { 150, 335, 10, 10 }) + 0.05f);

    for (const char* family : { "button_rect_med", "button_round_tiny", "button_lr", "button_ms" })
    {
        SCOPED_TRACE (family);
        const auto spec = expectedSvgs()[std::string (family) + "_on_3_svg"];
        const int w = (int) spec.width * 4, h = (int) spec.height * 4;
        const auto on = render (svgText (std::string (family) + "_on_3_svg"), w, h);
        const auto off = render (svgText (std::string (family) + "_off_2_svg"), w, h);
        EXPECT_GT (brightness (on, on.getBounds()), 1.5f * brightness (off, off.getBounds()));
    }
}

TEST_F (SvgArtwork, KnobRingTurnsItsPointerAboutTheCentre)
{
    // The ring's pointer sits at twelve o'clock; turned by 90 degrees it sits at
    // three o'clock. Recoloured to pure green so the probe finds it easily.
    auto ring = svgText ("knob_big_ring_1_svg");
    ring = recolour (recolour (ring, "#ff00fe", "#202020"), "#f0f", "#00ff00");
    const int size = 400; // twice the design size
    const auto probe = [] (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getGreen(); };
    const int pointer = (int) (200 - 2 * 80.5f); // between the collar and the pointer's tip

    const auto up = render (ring, size, size, 0.0f);
    EXPECT_GT (probe (up, 200, pointer), 200);
    EXPECT_LT (probe (up, size - pointer, 200), 60);

    const auto right = render (ring, size, size, 90.0f);
    EXPECT_LT (probe (right, 200, pointer), 60);
    EXPECT_GT (probe (right, size - pointer, 200), 200);
}

TEST_F (SvgArtwork, CurveHandlesAreTheGivenDiscAndRing)
{
    // At ten times: the disc has radius 8 about the centre, the ring an outer
    // radius of 13 and a width of 2.667.
    const auto disc = render (svgText ("drag_handle_svg"), 260, 260);
    const auto ring = render (svgText ("drag_handle_ring_svg"), 260, 260);
    const auto alphaAt = [] (const juce::Image& image, float r) { return image.getPixelAt (130 + (int) (r * 10), 130).getAlpha(); };
    EXPECT_EQ (disc.getPixelAt (130, 130), juce::Colour (0xffbe2f14));
    EXPECT_GT (alphaAt (disc, 7.5f), 250);
    EXPECT_LT (alphaAt (disc, 8.5f), 5);
    EXPECT_GT (alphaAt (ring, 11.7f), 250);
    EXPECT_LT (alphaAt (ring, 10.0f), 5);
    EXPECT_GT (alphaAt (ring, 12.8f), 200);
}
