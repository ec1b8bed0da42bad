/*
 * Checks the set of 21 panel assets against one table of expected states, layers and key colours,
 * then against pixels rendered from the assets. Layers hold pointers into the global COLORS, so a
 * theme has to be copied into it in place, and the fixture restores COLORS after each test. Colour
 * checks go through probeKey, which predicts pixels by redrawing a layer's kept SVG text, and
 * expectKeysShow, which compares them with the layer alone and with the painted asset. Further
 * tests cover layout, repeated init, themes of the wrong length, bypass, fitting of artwork and
 * the lifetime of the shared asset manager.
 */
#include "panel/KV_Sorvane_Assets.h"

#include "gui/KV_AssetManager.h"
#include "shell/Themes.h"
#include "../lookandfeel/LookAndFeelTestSupport.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace
{
using lnf_test::inkBounds;
using lnf_test::pixelNear;

//==============================================================================
// What every slot must hold: states of layers, each with its keys and the
// COLORS entries they follow, whether it turns and its bypass opacity.
struct KeyLink
{
    // The placeholder colour as it stands in the SVG text, which a theme colour replaces.
    juce::Colour key;
    // Index into COLORS.colours. The table stores indices rather than addresses, so it can be read
    // against any theme.
    int entry;
    bool drawn = true; // false: linked, but the artwork is not drawn in it
};

// The tables fill this by position as { keys, turns, bypass }, so reordering the fields changes
// what they mean.
struct LayerSpec
{
    std::vector<KeyLink> keys; // empty: a plain layer
    bool turns;
    float bypass;
};

// states[i][j] describes layer j of state i, and layers are listed from bottom to top.
struct AssetSpec
{
    int slot;
    const char* name;
    std::vector<std::vector<LayerSpec>> states;
};

// Shared by several lamp buttons: the same red key leads to ACTIVE in one, and to RIGHT, TIMING,
// DEPTH, GUARD or RETILT in others.
const juce::Colour red { KV::RED }, redDark { KV::RED_DARK };

// Builds the off and on states, three layers each. The on state keeps the unlit lamp beneath the
// lit one, and the lit one has bypass opacity 0, so bypassing a lit button uncovers the unlit lamp
// without changing state.
std::vector<std::vector<LayerSpec>> lampButton (std::vector<KeyLink> unlit, std::vector<KeyLink> lit)
{
    const LayerSpec plain { {}, false, 1.0f };
    return { { plain, plain, { unlit, false, 1.0f } }, { plain, { unlit, false, 1.0f }, { lit, false, 0.0f } } };
}

// One state of five layers: a fixed base, a turning dark ring, a turning coloured ring over it, a
// plain fixed layer and a plain turning one. The dark ring links both of its keys to one entry.
// Bypass hides the coloured ring alone, which leaves the dark ring showing.
std::vector<std::vector<LayerSpec>> knob (std::vector<KeyLink> base, int dark, int ring1, int ring2)
{
    return { { { base, false, 1.0f },
               { { { KV::REPLACE1, dark }, { KV::REPLACE2, dark } }, true, 1.0f },
               { { { KV::REPLACE1, ring1 }, { KV::REPLACE2, ring2 } }, true, 0.0f },
               { {}, false, 1.0f },
               { {}, true, 1.0f } } };
}

// One state with one layer and one key; the nested braces are state list, layer list, layer, key
// list and link.
std::vector<std::vector<LayerSpec>> bar (juce::Colour key, int entry)
{
    return { { { { { key, entry } }, false, 0.5f } } };
}

// Both icons link both keys; the off icon is drawn in label grey and only the
// on icon in the first key.
std::vector<std::vector<LayerSpec>> toolbarButton()
{
    const juce::Colour yellow (KV::YELLOW), yellowDark (KV::YELLOW_DARK);
    // With drawn set to false a link is still compared with the asset, but expectKeysShow does not
    // insist on finding pixels in that colour.
    const LayerSpec off { { { yellow, ACCENT, false }, { yellowDark, ACCENT_DARK, false } }, false, 0.5f };
    const LayerSpec on { { { yellow, ACCENT, true }, { yellowDark, ACCENT_DARK, false } }, false, 0.5f };
    return { { off }, { on } };
}

const std::vector<AssetSpec>& assetSpecs()
{
    // Built on the first call and kept for later ones. Slots 0 to 20 each appear once, so loops
    // over the table visit the whole set.
    static const std::vector<AssetSpec> specs {
        { 0, "button_active", lampButton ({ { redDark, ACTIVE_DARK } }, { { red, ACTIVE } }) },
        { 1, "button_lr", lampButton ({ { juce::Colour (KV::GREEN_DARK), LEFT_DARK }, { redDark, RIGHT_DARK } },
                                     { { juce::Colour (KV::GREEN), LEFT }, { red, RIGHT } }) },
        { 2, "button_ms", lampButton ({ { juce::Colour (KV::BLUE_DARK), MID_DARK }, { juce::Colour (KV::PURPLE_DARK), SIDE_DARK } },
                                     { { juce::Colour (KV::BLUE), MID }, { juce::Colour (KV::PURPLE), SIDE } }) },
        { 3, "slider_chLink_green", bar (juce::Colour (KV::GREEN_BRIGHT), LEFT_BRIGHT) },
        { 4, "slider_chLink_red", bar (red, RIGHT) },
        { 5, "slider_chWeight_blue", bar (juce::Colour (KV::BLUE), MID) },
        { 6, "slider_chWeight_purple", bar (juce::Colour (KV::PURPLE), SIDE) },
        { 7, "slider_depth", knob ({ { KV::REPLACE1, DEPTH_KNOB_1 }, { KV::REPLACE2, DEPTH_KNOB_2 }, { KV::REPLACE3, DEPTH_KNOB_3 } },
                                   DEPTH_DARK, DEPTH_RING_1, DEPTH_RING_2) },
        { 8, "slider_bands", knob ({ { KV::REPLACE1, BANDS_DARK } }, BANDS_DARK, BANDS_RING_1, BANDS_RING_2) },
        { 9, "slider_retilt", knob ({ { KV::REPLACE1, RETILT_DARK } }, RETILT_DARK, RETILT_RING_1, RETILT_RING_2) },
        { 10, "slider_timing", knob ({ { KV::REPLACE1, TIMING_DARK } }, TIMING_DARK, TIMING_RING_1, TIMING_RING_2) },
        { 11, "slider_guard", knob ({ { KV::REPLACE1, GUARD_DARK } }, GUARD_DARK, GUARD_RING_1, GUARD_RING_2) },
        { 12, "ch_link_weight_text", { { { {}, false, 1.0f } }, { { {}, false, 1.0f } } } },
        { 13, "button_timing", lampButton ({ { redDark, TIMING_DARK } }, { { red, TIMING } }) },
        { 14, "button_depth", lampButton ({ { redDark, DEPTH_DARK } }, { { red, DEPTH } }) },
        { 15, "button_guard", lampButton ({ { redDark, GUARD_DARK } }, { { red, GUARD } }) },
        { 16, "button_retilt", lampButton ({ { redDark, RETILT_DARK } }, { { red, RETILT } }) },
        { 17, "button_delta", toolbarButton() },
        { 18, "button_sidechain", toolbarButton() },
        { 19, "button_theme", toolbarButton() },
        { 20, "curve_text", { { { { { juce::Colour (KV::YELLOW), DEPTH } }, false, 1.0f } },
                              { { { { juce::Colour (KV::BLUE), TIMING } }, false, 1.0f } },
                              { { { { juce::Colour (KV::PURPLE), GUARD } }, false, 1.0f } } } },
    };
    return specs;
}

//==============================================================================
// Rendering.

juce::Image blank (int w, int h)
{
    // The image starts fully transparent, which lets alpha tell drawn pixels from untouched ones.
    // A side of 0 is raised to 1, because an image needs at least one pixel each way.
    return juce::Image (juce::Image::ARGB, std::max (1, w), std::max (1, h), true, juce::SoftwareImageType());
}

// The scale stays set on the asset afterwards. renderLayers takes its image size from the asset,
// so call this first when the two pictures are to be compared.
juce::Image renderAsset (KV_Asset& asset, float scale)
{
    asset.setScale (scale);
    auto image = blank (asset.getWidth(), asset.getHeight());
    juce::Graphics g (image);
    asset.paint (g);
    return image;
}

// Some layers of one state, each at its own opacity, as the asset paints them.
juce::Image renderLayers (const KV_Asset& asset, int state, const std::function<bool (int)>& include)
{
    // Uses the size left by the asset's last setScale.
    auto image = blank (asset.getWidth(), asset.getHeight());
    juce::Graphics g (image);
    const auto& layers = asset.stacks[(size_t) state]->layers;
    // Indices follow paint order, so a test such as n > j selects what lies above layer j.
    for (size_t j = 0; j < layers.size(); ++j)
        if (include ((int) j))
            layers[j]->paint (g, 1.0f);
    return image;
}

// SVG text drawn the way a layer draws its drawing.
juce::Image renderSvgText (const juce::String& text, const KV_AssetLayer& like, int w, int h)
{
    auto image = blank (w, h);
    auto xml = juce::XmlDocument::parse (text);
    // Text that does not parse gives an empty picture. probeKey then finds no pixels, and
    // expectKeysShow reports a key that is drawn nowhere.
    if (xml == nullptr)
        return image;
    auto drawable = juce::Drawable::createFromSVG (*xml);
    if (drawable == nullptr)
        return image;
    juce::Graphics g (image);
    // Taking bounds and placement from the real layer makes the two drawings line up pixel by
    // pixel.
    drawable->drawWithin (g, like.floatBounds, like.placement, 1.0f);
    return image;
}

// The layer must have keys, since a plain layer keeps no text and its pointer is null. Reading
// stops at the first zero byte or at the stored size, whichever comes first, so the data need not
// end in a zero.
juce::String keptText (const KV_AssetLayer& layer)
{
    const auto* bytes = static_cast<const char*> (layer.themeSvgData);
    return juce::String::fromUTF8 (bytes, (int) ::strnlen (bytes, (size_t) layer.themeSvgSize));
}

// colours[k] replaces keys[k], so there must be at least as many colours as keys. The text is a
// by-value copy and the layer's own stays as it was.
juce::String recoloured (juce::String text, const std::vector<KeyLink>& keys, const std::vector<juce::Colour>& colours)
{
    for (size_t k = 0; k < keys.size(); ++k)
        text = KV_AssetLayer::replaceSvgColor (text, keys[k].key, colours[k]);
    return text;
}

// Returns the largest gap in any single channel, alpha included: (10, 20, 30, 255) against (12,
// 20, 25, 255) gives 5. The walk covers the area of a, so both images should have the same size.
int maxDifference (const juce::Image& a, const juce::Image& b)
{
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            worst = std::max ({ worst, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
        }
    return worst;
}

// Where key k of a themed layer shows, and what the layer must look like there.
// A drawn pixel is linear in the colour its key is replaced by (fills,
// gradients and edge blending alike; the coverage, and so the alpha, does not
// depend on it), so two renders with the key swapped for black and for white
// give each pixel's weight of the key, and the expected colour is
// black + weight x the theme colour. Gradient stops, thin strokes and
// anti-aliased edges are covered this way without knowing the drawing.
struct KeyProbe
{
    // Runs parallel to expected: entry p of one belongs to entry p of the other.
    std::vector<juce::Point<int>> pixels; // the key weighs at least minWeight there
    std::vector<juce::Colour> expected;
};

KeyProbe probeKey (const KV_AssetLayer& layer, const std::vector<KeyLink>& keys, size_t k,
                   const KV_Theme<SorvaneColor>& theme, int w, int h, float minWeight)
{
    // The other keys get their theme colours, so the two renders below differ in key k alone.
    std::vector<juce::Colour> colours;
    for (const auto& kl : keys)
        colours.push_back (theme.colours[(size_t) kl.entry]);
    const auto text = keptText (layer);

    colours[k] = juce::Colours::black;
    const auto dark = renderSvgText (recoloured (text, keys, colours), layer, w, h);
    colours[k] = juce::Colours::white;
    const auto light = renderSvgText (recoloured (text, keys, colours), layer, w, h);
    const auto target = theme.colours[(size_t) keys[k].entry];

    KeyProbe probe;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Faint pixels are left out: their colour carries the rounding of
            // the premultiplied image, magnified.
            const auto d = dark.getPixelAt (x, y), l = light.getPixelAt (x, y);
            if (d.getAlpha() < 224 || l.getAlpha() < 224)
                continue;
            // Example for one channel: 40 in the dark render and 168 in the light one give a
            // weight of 128 / 255, about 0.502. With a theme value of 200 the expected channel is
            // 40 + 0.502 x 200, rounded to 140.
            const float wr = (l.getRed() - d.getRed()) / 255.0f, wg = (l.getGreen() - d.getGreen()) / 255.0f,
                        wb = (l.getBlue() - d.getBlue()) / 255.0f;
            // Each channel has to reach the minimum, so a pixel where the key is only a faint part
            // of the mix is not used.
            if (wr < minWeight || wg < minWeight || wb < minWeight)
                continue;
            // Clamped before the cast, because a sum just outside 0 to 255 would wrap around in
            // eight bits.
            auto channel = [] (int base, float weight, int value)
            { return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((float) base + weight * (float) value)); };
            probe.pixels.push_back ({ x, y });
            probe.expected.push_back (juce::Colour (channel (d.getRed(), wr, target.getRed()), channel (d.getGreen(), wg, target.getGreen()),
                                                    channel (d.getBlue(), wb, target.getBlue()), d.getAlpha()));
        }
    return probe;
}

// Runs every fade of the asset (states and layers) to its end.
void settle (KV_Asset& asset)
{
    // The tests run no message loop, so the timer callbacks are called directly. Each fade gets at
    // most 1000 steps, which turns an endless fade into a failed comparison instead of a hang.
    for (auto& s : asset.stacks)
    {
        for (int i = 0; i < 1000 && s->fade.isTimerRunning(); ++i)
            s->fade.timerCallback();
        for (auto& l : s->layers)
            for (int i = 0; i < 1000 && l->fade.isTimerRunning(); ++i)
                l->fade.timerCallback();
    }
}

// Checks that every key of layer j of state s shows the theme's colour for its
// entry: in the layer drawn alone and, where the layer is opaque and no later
// layer covers it, in the painted asset. Returns the number of painted pixels
// probed.
int expectKeysShow (KV_Asset& asset, int s, size_t j, const std::vector<KeyLink>& keys,
                    const KV_Theme<SorvaneColor>& theme, float scale)
{
    // Leaves the asset in state s; a caller that needs another state has to set it again.
    asset.setStack (s, true);
    // Rendered before the layer pictures, because this call sets the scale from which they take
    // their size.
    const auto painted = renderAsset (asset, scale);
    const int w = painted.getWidth(), h = painted.getHeight();
    const auto& layer = *asset.stacks[(size_t) s]->layers[j];
    // The layer by itself, and next everything painted after it. Together they tell where the
    // finished asset must show this layer unchanged.
    const auto own = renderLayers (asset, s, [j] (int n) { return n == (int) j; });
    const auto above = renderLayers (asset, s, [j] (int n) { return n > (int) j; });

    int visible = 0;
    for (size_t k = 0; k < keys.size(); ++k)
    {
        SCOPED_TRACE (layer.getName() + " key " + keys[k].key.toDisplayString (false));
        // A weight of 0.5 keeps pixels to which the key gives at least half of its colour.
        const auto probe = probeKey (layer, keys, k, theme, w, h, 0.5f);
        if (keys[k].drawn)
        {
            EXPECT_FALSE (probe.pixels.empty()) << "the key is drawn nowhere in the artwork";
        }

        // Stops after about three failures per key, so a wrong colour does not print a message for
        // each of its pixels. A pixel that fails alone and in the painted asset counts twice.
        int failures = 0;
        for (size_t p = 0; p < probe.pixels.size() && failures < 3; ++p)
        {
            const auto [x, y] = probe.pixels[p];
            const auto alone = pixelNear (own, x, y, probe.expected[p], 6);
            failures += alone ? 0 : 1;
            EXPECT_TRUE (alone) << "layer alone";

            // A translucent pixel would mix with the layers below and a covered one with those
            // above, so the painted colour can be predicted only where alpha is 255 here and 0
            // above.
            if (own.getPixelAt (x, y).getAlpha() == 255 && above.getPixelAt (x, y).getAlpha() == 0)
            {
                ++visible;
                const auto shown = pixelNear (painted, x, y, probe.expected[p], 6);
                failures += shown ? 0 : 1;
                EXPECT_TRUE (shown) << "painted asset";
            }
        }
    }
    // Callers demand a count above 0, since otherwise the check of the painted asset could pass
    // without having compared a single pixel.
    return visible;
}

// Returns the factories rather than finished themes, so each theme is built when a loop reaches
// it.
std::vector<std::function<KV_Theme<SorvaneColor>()>> allThemes()
{
    return { Themes::createClassic, Themes::createFireAndIce, Themes::createClean, Themes::createNordic,
             Themes::createDasmer, Themes::createMetal, Themes::createRetro, Themes::createMidnight,
             Themes::createForest, Themes::createCopper };
}

//==============================================================================
class AssetSet : public ::testing::Test
{
protected:
    // JUCE is started once for the whole suite, not for each test.
    static void SetUpTestSuite() { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite()
    {
        // The manager's cache holds assets with drawables and fade timers, so it is emptied while
        // JUCE is still running.
        KV_AssetManager::deleteInstance();
        initialiser.reset();
    }

    // Every test leaves COLORS as it found it (in place, where it can).
    void SetUp() override { saved = COLORS; }
    void TearDown() override
    {
        // With equal sizes the values are copied into the existing storage, so pointers into
        // COLORS stay valid. Otherwise the whole theme is assigned, which may move the storage;
        // sets linked to it must be gone by then.
        if (COLORS.colours.size() == saved.colours.size())
        {
            std::copy (saved.colours.begin(), saved.colours.end(), COLORS.colours.begin());
            COLORS.name = saved.name;
            COLORS.colourCount = saved.colourCount;
        }
        else
        {
            COLORS = saved;
        }
    }

    // Needs a set on which init has run and a slot from 0 to 20, because both the slot pointer and
    // the asset pointer are dereferenced unchecked.
    static KV_Asset& assetAt (KV_Sorvane_Assets& set, int slot) { return **set.slot (slot); }

    KV_Theme<SorvaneColor> saved;
    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

//==============================================================================
TEST_F (AssetSet, LayoutTablesHoldThePanelRectangles)
{
    using B = KV_Sorvane_Assets::Bounds;
    // Design units are half pixels at scale 1: a frame of 1838 by 725 units covers 919 by 362.5
    // pixels.
    const std::pair<juce::Rectangle<float>, juce::Rectangle<float>> bounds[] = {
        { B::main_frame, { 0, 0, 1838, 725 } },     { B::fft, { 132, 134, 1076, 482 } },
        { B::drag_handles, { 120, 122, 1100, 506 } }, { B::drag_handles_line, { 133, 135, 1074, 480 } },
        { B::selection, { 68, 109, 1203, 550 } },   { B::output, { 1661, 603, 116, 34 } },
        { B::handle_value, { 908, 56, 100, 34 } },  { B::handle_freq, { 1019, 56, 100, 34 } },
    };
    for (const auto& [actual, expected] : bounds)
        EXPECT_EQ (actual, expected);

    // Slots 17 to 19 are absent on purpose: the toolbar buttons have no place on the panel.
    const std::map<int, juce::Rectangle<float>> places {
        { 0, { 1664, 41, 110, 110 } }, { 1, { 1652, 220, 72, 72 } },   { 2, { 1715, 220, 72, 72 } },
        { 3, { 1680, 341, 59, 40 } },  { 4, { 1699, 341, 59, 40 } },   { 5, { 1680, 341, 78, 40 } },
        { 6, { 1680, 341, 78, 40 } },  { 7, { 1369, 85, 200, 200 } },  { 8, { 1407, 387, 124, 124 } },
        { 9, { 1680, 471, 78, 78 } },  { 10, { 1365, 562, 78, 78 } },  { 11, { 1495, 562, 78, 78 } },
        { 12, { 1680, 401, 78, 17 } }, { 13, { 1167, 37, 72, 72 } },   { 14, { 1118, 37, 72, 72 } },
        { 15, { 1216, 37, 72, 72 } },  { 16, { 1747, 549, 38, 38 } },  { 20, { 1225, 127, 36, 496 } },
    };
    // Starts one below the first slot and ends one past the last, so invalid numbers are checked
    // too: like the toolbar slots they must give no rectangle.
    for (int i = -1; i <= KV_Sorvane_Assets::numSlots; ++i)
    {
        const auto it = places.find (i);
        EXPECT_EQ (KV_Sorvane_Assets::coreRectangle (i), it == places.end() ? std::nullopt : std::optional (it->second)) << "slot " << i;
    }
}

// Compares a freshly built set with the table, layer by layer. Sizes and pointers use ASSERT where
// later lines index or dereference them, so a missing layer ends the test instead of crashing it.
TEST_F (AssetSet, BuildsEverySlotWithItsStatesLayersAndPlace)
{
    KV_Sorvane_Assets set;
    // Construction alone builds no assets, but the three colours are already filled in.
    EXPECT_TRUE (set.assetList.empty());
    EXPECT_EQ (set.backgroundColour, juce::Colour (0xff1f1f1f));
    EXPECT_EQ (set.labelColour, juce::Colour (0xffb6811f));
    EXPECT_EQ (set.redColour, juce::Colour (0xffbe2f14));

    set.init();

    for (const auto& spec : assetSpecs())
    {
        SCOPED_TRACE (spec.name);
        auto* slot = set.slot (spec.slot);
        ASSERT_NE (slot, nullptr);
        ASSERT_NE (*slot, nullptr);
        const auto& asset = **slot;
        EXPECT_EQ (asset.getName(), spec.name);
        ASSERT_EQ (asset.getNumStacks(), (int) spec.states.size());

        for (size_t i = 0; i < spec.states.size(); ++i)
        {
            const auto& layers = asset.stacks[i]->layers;
            ASSERT_EQ (layers.size(), spec.states[i].size()) << "state " << i;
            for (size_t j = 0; j < layers.size(); ++j)
            {
                SCOPED_TRACE (layers[j]->getName());
                const auto& want = spec.states[i][j];
                const auto& layer = *layers[j];
                EXPECT_EQ (layer.kind, (int) KV_AssetLayer::kindSvg);
                EXPECT_NE (layer.drawable, nullptr);
                EXPECT_EQ (layer.turnsWithValue, want.turns);
                EXPECT_EQ (layer.bypassAlpha, want.bypass);
                ASSERT_EQ (layer.keyColours.size(), want.keys.size());
                ASSERT_EQ (layer.themeLinks.size(), want.keys.size());
                // The SVG text is kept just for layers with keys, which have to be redrawn when
                // the theme changes.
                EXPECT_EQ (layer.themeSvgData != nullptr, ! want.keys.empty());
                for (size_t k = 0; k < want.keys.size(); ++k)
                {
                    EXPECT_EQ (layer.keyColours[k], want.keys[k].key);
                    // Compares addresses, not colours: a link points at the entry inside COLORS
                    // itself. That is why other tests insist that its storage does not move.
                    EXPECT_EQ (layer.themeLinks[k], &COLORS.colours[(size_t) want.keys[k].entry]) << "key " << k;
                }
            }
        }

        // Placed at its design rectangle; a toolbar button keeps its artwork's size.
        const auto place = KV_Sorvane_Assets::coreRectangle (spec.slot);
        const auto& first = *asset.stacks[0]->layers[0];
        // Without a design rectangle the size comes from the first layer of the first state,
        // placed at 0, 0.
        EXPECT_EQ (asset.coreBounds, place.value_or (juce::Rectangle<float> (first.contentWidth, first.contentHeight)));
    }

    EXPECT_EQ (assetAt (set, 17).coreBounds, juce::Rectangle<float> (0, 0, 48, 44));
    // 1369 / 2 and 85 / 2 end in a half: they go to the even neighbour.
    EXPECT_EQ (assetAt (set, 7).getBounds(), juce::Rectangle<int> (684, 42, 100, 100));
}

// A second init has to replace the first result completely: the list must not grow to 42 entries,
// and nothing may hold on to the old assets.
TEST_F (AssetSet, InitTwiceKeepsTwentyOneSlotsOfTheSecondRun)
{
    KV_Sorvane_Assets set;
    set.init();
    // Holding the old assets keeps their memory in use, so a new asset cannot receive an old
    // address and make the comparison below misleading.
    std::vector<std::shared_ptr<KV_Asset>> firstRun;
    for (int i = 0; i < KV_Sorvane_Assets::numSlots; ++i)
        firstRun.push_back (*set.slot (i));

    set.init();

    // The list runs by kind, not by slot number: lamp buttons, toolbar buttons, bars, knobs, then
    // the two captions. Its entries are the addresses of the set's slots.
    const int order[] = { 0, 1, 2, 13, 14, 15, 16, 17, 18, 19, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20 };
    ASSERT_EQ (set.assetList.size(), 21u);
    for (size_t n = 0; n < 21; ++n)
        EXPECT_EQ (set.assetList[n], set.slot (order[n])) << "entry " << n;

    // The cache is keyed by asset name, so the second run overwrites the entries of the first and
    // the size stays 21.
    auto& cache = KV_AssetManager::getInstance()->assetCache;
    EXPECT_EQ (cache.size(), 21u);
    for (int i = 0; i < KV_Sorvane_Assets::numSlots; ++i)
    {
        // A reference, not a copy; a copied shared_ptr would raise the use count checked below to
        // 3.
        const auto& now = *set.slot (i);
        ASSERT_NE (now, nullptr);
        EXPECT_NE (now, firstRun[(size_t) i]) << "slot " << i;
        EXPECT_EQ (cache.at (now->getName().toStdString()), now);
        EXPECT_EQ (firstRun[(size_t) i].use_count(), 1) << "the first run's asset is held by nobody else";
        EXPECT_EQ (now.use_count(), 2) << "slot and cache";
    }
}

// The heart of theming: after each of the ten themes, every key of every
// layer shows the theme's colour for its entry, in the layer and, wherever no
// layer above covers it, in the painted asset.
TEST_F (AssetSet, EveryKeyShowsItsThemeEntryInEveryTheme)
{
    KV_Sorvane_Assets set;
    set.init();
    // Scale 2: the finest strokes of the artwork are a pixel wide or more.
    constexpr float scale = 2.0f;

    for (const auto& factory : allThemes())
    {
        const auto theme = factory();
        SCOPED_TRACE (theme.name);
        // Taken before the theme is applied, to show afterwards that the colours were written into
        // the same memory.
        const auto* storage = COLORS.colours.data();
        set.applyTheme (theme);

        // An ASSERT, because once the storage has moved the layers' links no longer point into
        // COLORS and the remaining checks mean nothing.
        ASSERT_EQ (COLORS.colours.data(), storage) << "COLORS must be overwritten in place";
        EXPECT_EQ (COLORS.name, theme.name);
        EXPECT_EQ (COLORS.colours, theme.colours);
        EXPECT_EQ (set.backgroundColour, theme.colours[BACKGROUND]);
        EXPECT_EQ (set.labelColour, theme.colours[ACCENT]);
        EXPECT_EQ (set.redColour, theme.colours[ACTIVE]);

        int visibleProbes = 0;
        for (const auto& spec : assetSpecs())
        {
            SCOPED_TRACE (spec.name);
            auto& asset = assetAt (set, spec.slot);
            for (int st = 0; st < asset.getNumStacks(); ++st)
                for (size_t j = 0; j < spec.states[(size_t) st].size(); ++j)
                    if (const auto& keys = spec.states[(size_t) st][j].keys; ! keys.empty())
                        visibleProbes += expectKeysShow (asset, st, j, keys, theme, scale);
            // expectKeysShow leaves the asset in its last state, so the first one is selected
            // again for the next theme.
            asset.setStack (0, true);
        }
        // Guards against a run in which no pixel of a painted asset could be compared.
        EXPECT_GT (visibleProbes, 0);
    }
}

// Source and target of the copy are the same object here, so applyTheme must not clear or resize
// COLORS before reading from it.
TEST_F (AssetSet, ApplyingCOLORSItselfRederivesAndRerendersWithoutChangingIt)
{
    KV_Sorvane_Assets set;
    set.init();
    const auto before = COLORS.colours;
    const juce::Colour changed (0xff10a0f0);

    // Someone wrote an entry without re-rendering; applying COLORS catches up.
    COLORS.colours[ACTIVE] = changed;
    // Taken after the manual write, so the comparison expects the changed entry to survive.
    const auto expected = COLORS.colours;
    set.applyTheme (COLORS);

    EXPECT_EQ (COLORS.colours, expected);
    EXPECT_EQ (COLORS.name, "Classic");
    EXPECT_EQ (set.redColour, changed);
    EXPECT_EQ (set.backgroundColour, before[BACKGROUND]);

    // The lit lamp shows the new colour.
    EXPECT_GT (expectKeysShow (*set.button_active, 1, 2, { { red, ACTIVE } }, COLORS, 2.0f), 0);
}

TEST_F (AssetSet, ThemeOfAnotherColourCountLeavesCOLORSAlone)
{
    struct Case
    {
        const char* what;
        // The count the theme declares, while stored is the number of colours actually in its
        // list. The third case declares the right count, 37, with a list of 36, so checking the
        // declared count alone is not enough.
        std::uint64_t count;
        size_t stored;
    };
    const Case cases[] = {
        { "fewer colours", 36, 36 },
        { "more colours", 38, 38 },
        { "a count its list does not match", 37, 36 },
    };

    KV_Sorvane_Assets set;
    set.init();
    const auto* storage = COLORS.colours.data();
    const auto before = COLORS.colours;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        KV_Theme<SorvaneColor> odd ("Odd", c.count);
        odd.colours.assign (c.stored, juce::Colour (0xff00ff80));
        // A colour that differs from the theme's accent, so the check at the end can tell a fresh
        // read from a value left over.
        set.labelColour = juce::Colours::white;

        set.applyTheme (odd);

        // Rejection must leave the storage, the values and the name as they were.
        EXPECT_EQ (COLORS.colours.data(), storage);
        EXPECT_EQ (COLORS.colours, before);
        EXPECT_EQ (COLORS.name, "Classic");
        EXPECT_EQ (set.labelColour, before[ACCENT]) << "still re-read from COLORS";
    }
}

TEST_F (AssetSet, LinksToEntriesCOLORSLacksAreNullAndKeepTheirKeys)
{
    // A theme of 34 colours: ACCENT (34) and the entries after it are missing.
    KV_Theme<SorvaneColor> shortTheme ("Short", 34);
    // Entries 0 to 33 come from Nordic. ACTIVE is among them, so its links work while those to
    // ACCENT and ACCENT_DARK cannot.
    for (int i = 0; i < 34; ++i)
        shortTheme.set (i, Themes::createNordic().colours[(size_t) i]);
    // Assigned before the set exists, because init makes the links from the colours COLORS holds
    // at that moment. This changes the colour count, so TearDown takes its path of whole
    // assignment.
    COLORS = shortTheme;

    {
        // Declared in an inner block, so the set and its pointers into COLORS are gone before
        // TearDown replaces the colours.
        KV_Sorvane_Assets set;
        set.init();
        auto& delta = *set.button_delta;
        const auto& onIcon = *delta.stacks[1]->layers[0];
        ASSERT_EQ (onIcon.themeLinks.size(), 2u);
        EXPECT_EQ (onIcon.themeLinks[0], nullptr);
        EXPECT_EQ (onIcon.themeLinks[1], nullptr);
        // The contrast to the null links: an entry that the short theme does have is linked as
        // usual.
        EXPECT_EQ (set.button_active->stacks[1]->layers[2]->themeLinks[0], &COLORS.colours[ACTIVE]);

        set.applyTheme (COLORS);
        EXPECT_EQ (set.labelColour, juce::Colour()) << "a missing entry reads as transparent black";
        EXPECT_EQ (set.backgroundColour, juce::Colour());
        EXPECT_EQ (set.redColour, shortTheme.colours[ACTIVE]);

        // The on icon keeps its placeholder colour where no theme colour reaches it.
        KV_Theme<SorvaneColor> keep ("Keep", SORVANE_COLOR_COUNT);
        // The expected theme maps the key to its own colour, so the probe predicts exactly the
        // artwork's placeholder.
        keep.set (ACCENT, juce::Colour (KV::YELLOW));
        keep.set (ACCENT_DARK, juce::Colour (KV::YELLOW_DARK));
        EXPECT_GT (expectKeysShow (delta, 1, 0, { { juce::Colour (KV::YELLOW), ACCENT } }, keep, 2.0f), 0);
    }
}

// Bypass: lamps read unlit, knobs show only the unlit ring, bars and toolbar
// icons go to half opacity, captions stay.
TEST_F (AssetSet, BypassedAssetsLookAsTheirBypassOpacitiesSay)
{
    KV_Sorvane_Assets set;
    set.init();
    set.applyTheme (Themes::createDasmer());

    // The expected result differs by kind: lamp and knobRing compare with a chosen group of
    // layers, halfOpacity checks alpha, and unchanged compares with the picture before bypass.
    enum Kind { lamp, knobRing, halfOpacity, unchanged };
    const std::pair<int, Kind> cases[] = {
        { 0, lamp }, { 1, lamp }, { 2, lamp }, { 13, lamp }, { 14, lamp }, { 15, lamp }, { 16, lamp },
        { 7, knobRing }, { 8, knobRing }, { 9, knobRing }, { 10, knobRing }, { 11, knobRing },
        { 3, halfOpacity }, { 4, halfOpacity }, { 5, halfOpacity }, { 6, halfOpacity },
        { 17, halfOpacity }, { 18, halfOpacity }, { 19, halfOpacity }, { 12, unchanged }, { 20, unchanged },
    };

    for (float scale : { 1.0f, 2.0f })
        for (const auto& [slot, kind] : cases)
        {
            auto& asset = assetAt (set, slot);
            SCOPED_TRACE (asset.getName() + " at scale " + juce::String (scale));
            // The last state is 0 for knobs and bars, 1 for assets with two states and 2 for
            // curve_text.
            const int state = asset.getNumStacks() - 1; // a lamp button lit, a toolbar button on
            asset.setStack (state, true);
            // Rendered before bypass; it serves both as the reference for the bypassed picture and
            // for the return to normal.
            const auto normal = renderAsset (asset, scale);

            asset.setBypass (true, 100);
            // Runs the fade to its end, so the render below shows the final opacities and not a
            // step on the way.
            settle (asset);
            const auto bypassed = renderAsset (asset, scale);

            switch (kind)
            {
                case lamp:
                {
                    // Exactly the background and the unlit lamp of the on state.
                    const auto unlit = renderLayers (asset, state, [] (int n) { return n < 2; });
                    // A difference of up to 2 allows for rounding in the blending. The next check
                    // makes sure that the two pictures were clearly different to begin with.
                    EXPECT_LE (maxDifference (bypassed, unlit), 2);
                    EXPECT_GT (maxDifference (bypassed, normal), 40) << "the lit lamp was visible before";
                    break;
                }
                case knobRing:
                    // Layer 2 is the coloured ring, the one with bypass opacity 0; the other four
                    // must look as before.
                    EXPECT_LE (maxDifference (bypassed, renderLayers (asset, 0, [] (int n) { return n != 2; })), 2);
                    break;
                case halfOpacity:
                    // Samples each third pixel both ways. An alpha of 200 must become 100, give or
                    // take 2.
                    for (int y = 0; y < normal.getHeight(); y += 3)
                        for (int x = 0; x < normal.getWidth(); x += 3)
                            ASSERT_NEAR (bypassed.getPixelAt (x, y).getAlpha(), normal.getPixelAt (x, y).getAlpha() * 0.5, 2.0)
                                << "at " << x << ", " << y;
                    break;
                case unchanged:
                    EXPECT_LE (maxDifference (bypassed, normal), 1);
                    break;
            }

            asset.setBypass (false, 100);
            settle (asset);
            EXPECT_LE (maxDifference (renderAsset (asset, scale), normal), 1) << "leaving bypass restores the picture";
            // The loop visits the same assets again at scale 2, so each goes back to its first
            // state.
            asset.setStack (0, true);
        }
}

// Artwork of another size is scaled into the slot's rectangle, proportions
// kept and centred.
TEST_F (AssetSet, ArtworkIsFittedIntoRectanglesOfAnotherSize)
{
    KV_Sorvane_Assets set;
    set.init();

    struct Case
    {
        int slot;
        // Data and byte size of the SVGs that make up state 0, listed from bottom to top.
        std::vector<std::pair<const char*, int>> stateZeroSvgs;
        float artW, artH;
    };
    const Case cases[] = {
        { 16, { { BinaryData::button_round_tiny_bg_0_svg, BinaryData::button_round_tiny_bg_0_svgSize },
                { BinaryData::button_round_tiny_out_1_svg, BinaryData::button_round_tiny_out_1_svgSize },
                { BinaryData::button_round_tiny_off_2_svg, BinaryData::button_round_tiny_off_2_svgSize } }, 48, 48 },
        { 12, { { BinaryData::ch_link_text_svg, BinaryData::ch_link_text_svgSize } }, 78, 16 },
    };

    for (const auto& c : cases)
        for (float scale : { 1.0f, 2.0f })
        {
            auto& asset = assetAt (set, c.slot);
            SCOPED_TRACE (asset.getName() + " at scale " + juce::String (scale));
            const auto image = renderAsset (asset, scale);
            // The picture has the size of the slot, not of the artwork.
            EXPECT_EQ (image.getBounds(), KV_GeometryMath::pixelBounds (asset.coreBounds, scale).withZeroOrigin());
            EXPECT_EQ (asset.stacks[0]->layers[0]->contentWidth, c.artW);
            EXPECT_EQ (asset.stacks[0]->layers[0]->contentHeight, c.artH);

            // The artwork drawn at its own size, then mapped into the slot.
            const float s = scale * 0.5f;
            // Artwork is measured in the same half pixels as the layout: 48 units become 24 pixels
            // at scale 1 and 48 at scale 2.
            auto native = blank (juce::roundToInt (c.artW * s), juce::roundToInt (c.artH * s));
            {
                juce::Graphics g (native);
                for (const auto& [data, size] : c.stateZeroSvgs)
                    if (auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (data, size)))
                        if (auto d = juce::Drawable::createFromSVG (*xml))
                            d->drawWithin (g, native.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
            }
            // The smaller of the two ratios wins. At scale 2, 48 by 48 artwork in a 38 by 38 slot
            // shrinks by 38 / 48, while 78 by 16 artwork in a 78 by 17 slot keeps its size and is
            // centred with half a pixel above and below.
            const auto fit = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                                 .getTransformToFit (native.getBounds().toFloat(), image.getBounds().toFloat());
            // Compares the edges of the drawn area instead of pixels, because the expected bounds
            // are calculated and no scaled picture exists to compare with.
            const auto expected = inkBounds (native, juce::Colours::transparentBlack).toFloat().transformedBy (fit);
            const auto actual = inkBounds (image, juce::Colours::transparentBlack).toFloat();
            // An empty picture has no edges worth comparing, so the test ends here if nothing was
            // drawn.
            ASSERT_FALSE (actual.isEmpty());
            // The ink edges lie on whole pixels while the mapped ones are fractions, hence a
            // tolerance of 1.5 pixels.
            EXPECT_NEAR (actual.getX(), expected.getX(), 1.5);
            EXPECT_NEAR (actual.getY(), expected.getY(), 1.5);
            EXPECT_NEAR (actual.getRight(), expected.getRight(), 1.5);
            EXPECT_NEAR (actual.getBottom(), expected.getBottom(), 1.5);
        }
}

// Follows shared ownership through two overlapping sets and a third: the manager goes with the
// last set, while an asset lives as long as somebody holds its shared_ptr.
TEST_F (AssetSet, TheManagerLivesAsLongAsAnySetThatUsesIt)
{
    auto first = std::make_unique<KV_Sorvane_Assets>();
    auto second = std::make_unique<KV_Sorvane_Assets>();
    first->init();
    auto* manager = KV_AssetManager::getInstance();
    // Both sets use the same asset names, so this run takes over the cache entries. The first
    // set's assets are then held by its own slots.
    second->init();
    EXPECT_EQ (KV_AssetManager::getInstance(), manager) << "one manager for the process";

    // A widget of the first editor and one of the second hold their knobs.
    auto firstWidget = first->slider_depth;
    // Copies of the shared_ptr, as a widget would keep them; these copies are what the use counts
    // below include.
    auto secondWidget = second->slider_depth;
    const auto firstPicture = renderAsset (*firstWidget, 1.0f);

    // Closing the second editor leaves the first one's manager and cache.
    second.reset();
    EXPECT_EQ (KV_AssetManager::getInstanceWithoutCreating(), manager);
    EXPECT_EQ (manager->assetCache.size(), 21u);
    // Two holders are left because the closed set has given up its slot, while the cache still
    // refers to the asset.
    EXPECT_EQ (secondWidget.use_count(), 2) << "its widget and the cache";
    EXPECT_LE (maxDifference (renderAsset (*firstWidget, 1.0f), firstPicture), 0);
    EXPECT_LE (maxDifference (renderAsset (*secondWidget, 1.0f), firstPicture), 1) << "still drawn";

    // The first set rebuilds (a theme change) from the same manager.
    first->init();
    EXPECT_EQ (KV_AssetManager::getInstanceWithoutCreating(), manager);
    // The rebuilt knob replaces the second set's knob in the cache, which leaves secondWidget as
    // that asset's sole holder.
    EXPECT_EQ (manager->assetCache.at ("slider_depth"), first->slider_depth);

    // The last user takes the manager and its references with it; assets
    // still held stay alive through their holders.
    auto rebuilt = first->slider_depth;
    first.reset();
    // Asked without creating, since getInstance would make a new manager and hide that the old one
    // is gone.
    EXPECT_EQ (KV_AssetManager::getInstanceWithoutCreating(), nullptr);
    // A count of 1 shows that neither the destroyed set nor a leftover cache still holds the
    // asset.
    EXPECT_EQ (rebuilt.use_count(), 1);
    EXPECT_EQ (secondWidget.use_count(), 1);

    // The next set builds a new manager and fills its cache.
    KV_Sorvane_Assets third;
    third.init();
    EXPECT_NE (KV_AssetManager::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (KV_AssetManager::getInstance()->assetCache.size(), 21u);
    EXPECT_EQ (KV_AssetManager::getInstance()->assetCache.at ("slider_depth"), third.slider_depth);
}
} // namespace
