/*
 * Turns lists of layer definitions into assets through the shared manager and checks what was
 * built. An asset holds states (stacks), and each state holds layers; the tests inspect these
 * directly and also render a layer to read one pixel, so both the chosen fill rule and its visible
 * result are covered. The manager is a singleton whose cache outlives a single test, so every test
 * builds the names it looks up. JUCE has to be initialised before the first drawing is made, which
 * the fixture does once for the whole suite.
 */
#include "gui/KV_AssetManager.h"
#include "gui/KV_Colours.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Two square drawings of different declared sizes, filled with a key colour
// (REPLACE1 in its long and short forms), so that both the layer a definition
// went to and the colour it ended up with can be read back.
const char* const wideSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40" viewBox="0 0 40 40">)"
                            R"(<rect x="0" y="0" width="40" height="40" fill="#ff00ff"/></svg>)";
const char* const narrowSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">)"
                              R"(<rect x="0" y="0" width="20" height="20" fill="#f0f"/></svg>)";

// The count leaves out the terminating null. Drawing and size travel as separate arguments, which
// lets tests pair a valid drawing with a size of 0.
int sizeOf (const char* svg) { return (int) std::strlen (svg); }

// The colour in the middle of the layer's drawing.
juce::Colour drawnColour (const KV_AssetLayer& layer)
{
    // Transparent black differs from every colour the cases expect, so a layer that drew nothing
    // fails the comparison instead of dereferencing null.
    if (layer.drawable == nullptr)
        return juce::Colours::transparentBlack;
    juce::Image image (juce::Image::ARGB, 8, 8, true);
    {
        // The inner scope destroys the graphics context before the pixel is read, so that any
        // pending drawing has reached the image.
        juce::Graphics g (image);
        // Stretching makes the 40 and the 20 unit squares both fill the 8 x 8 image, which puts
        // pixel (4, 4) well inside the fill, away from antialiased edges.
        layer.drawable->drawWithin (g, { 0.0f, 0.0f, 8.0f, 8.0f }, juce::RectanglePlacement::stretchToFit, 1.0f);
    }
    return image.getPixelAt (4, 4);
}

class AssetManager : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { initialiser.reset(); }

    // Fetches the instance on each call instead of keeping a pointer, because one test deletes it
    // and a stored pointer would then dangle.
    KV_AssetManager& manager() { return *KV_AssetManager::getInstance(); }

    // State i, layer j, with layer 0 at the bottom. Neither index is checked, so a test unsure of
    // the counts must assert them first. The reference is good only while the asset lives.
    static const KV_AssetLayer& layerOf (const KV_Asset& asset, int i, int j) { return *asset.stacks[(size_t) i]->layers[(size_t) j]; }

    juce::Colour primary { 0xff40c040 };
    juce::Colour red { 0xffff0000 };
    juce::Colour blue { 0xff0000ff };
    // Keys and links pair up by position: a fill of keys[0] is drawn in whatever colour links[0]
    // points at. Links hold the address of a fixture member, so a test can change the theme by
    // assigning to that member.
    const std::vector<juce::Colour> keys { KV::REPLACE1 };
    std::vector<const juce::Colour*> links { &primary };

    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

TEST_F (AssetManager, NamesStatesAndLayersByPositionAndPaintsInListOrder)
{
    AssetLayerDef a (wideSvg, sizeOf (wideSvg), "ignored", true, {}, {}, 1.0f);
    AssetLayerDef b (narrowSvg, sizeOf (narrowSvg), "ignored", true, {}, {}, 1.0f);
    AssetLayerDef named = a;
    // Only this field overrides the positional name; the name given to the constructor is dropped.
    named.layerName = "cap";

    // The empty second state still takes index 1, so the third one's layers are numbered under
    // stack_2.
    auto asset = manager().createAsset ("knob", { { a, b }, {}, { b, named } });

    ASSERT_NE (asset, nullptr);
    EXPECT_EQ (asset->getName(), "knob");
    ASSERT_EQ (asset->getNumStacks(), 3);
    EXPECT_EQ (asset->stacks[0]->getName(), "knob_stack_0");
    EXPECT_EQ (asset->stacks[1]->getName(), "knob_stack_1");
    EXPECT_EQ (asset->stacks[2]->getName(), "knob_stack_2");

    ASSERT_EQ (asset->stacks[0]->layers.size(), 2u);
    EXPECT_EQ (layerOf (*asset, 0, 0).getName(), "knob_stack_0_layer_0");
    EXPECT_EQ (layerOf (*asset, 0, 0).contentWidth, 40.0f); // a at the bottom
    EXPECT_EQ (layerOf (*asset, 0, 1).getName(), "knob_stack_0_layer_1");
    EXPECT_EQ (layerOf (*asset, 0, 1).contentWidth, 20.0f);

    EXPECT_TRUE (asset->stacks[1]->layers.empty());

    EXPECT_EQ (layerOf (*asset, 2, 0).getName(), "knob_stack_2_layer_0");
    EXPECT_EQ (layerOf (*asset, 2, 1).getName(), "cap");

    // An empty definition list still gives a valid asset, just one without states.
    EXPECT_EQ (manager().createAsset ("nothing", {})->getNumStacks(), 0);
}

TEST_F (AssetManager, RebuildingUnderANameReplacesTheCacheEntryOnly)
{
    const std::vector<std::vector<AssetLayerDef>> states { { AssetLayerDef (wideSvg, sizeOf (wideSvg), "", true, {}, {}, 1.0f) } };
    auto first = manager().createAsset ("dial", states);
    auto other = manager().createButtonAsset ("button", { { ButtonLayerDef (wideSvg, sizeOf (wideSvg), "", {}, {}, 1.0f) } });
    EXPECT_EQ (manager().assetCache.at ("dial"), first);
    EXPECT_EQ (manager().assetCache.at ("button"), other);
    // One reference is the cache's, the other is the local variable's.
    EXPECT_EQ (first.use_count(), 2);

    auto second = manager().createAsset ("dial", states);

    // The first asset is still alive here, so the second cannot have reused its address and the
    // comparison is meaningful.
    EXPECT_NE (first, second);
    EXPECT_EQ (manager().assetCache.at ("dial"), second);
    EXPECT_EQ (manager().assetCache.at ("button"), other);
    EXPECT_EQ (first.use_count(), 1); // the caller's copy alone keeps it alive
    EXPECT_EQ (first->getName(), "dial");
    EXPECT_EQ (first->getNumStacks(), 1);
}

TEST_F (AssetManager, IsOneInstanceUntilDeletedThenStartsEmpty)
{
    auto* instance = KV_AssetManager::getInstance();
    EXPECT_EQ (KV_AssetManager::getInstance(), instance);
    auto asset = instance->createAsset ("kept", { { AssetLayerDef (wideSvg, sizeOf (wideSvg), "", true, {}, {}, 1.0f) } });
    EXPECT_EQ (asset.use_count(), 2);

    // Destroying the manager releases the cache's reference, taking the count from 2 to 1. From
    // here on the local instance pointer must not be used; getInstance() creates a fresh manager.
    KV_AssetManager::deleteInstance();

    EXPECT_EQ (asset.use_count(), 1);
    EXPECT_TRUE (KV_AssetManager::getInstance()->assetCache.empty());
}

TEST_F (AssetManager, LayerDefinitionsTakeConstructorArgumentsInOrderAndKeepDefaults)
{
    const juce::Colour* link = &primary;
    // The size 12 is not the drawing's real length: the constructor stores it as given, without
    // measuring the text.
    const AssetLayerDef def (wideSvg, 12, "name", false, keys, { link }, 0.25f);
    EXPECT_EQ (def.svgData, wideSvg);
    EXPECT_EQ (def.svgSize, 12);
    EXPECT_FALSE (def.turnsWithValue);
    EXPECT_EQ (def.bypassAlpha, 0.25f);
    // The constructor accepts "name" but does not store it here, so the layer will be named by its
    // position.
    EXPECT_TRUE (def.layerName.isEmpty());
    EXPECT_EQ (def.keyColours, keys);
    EXPECT_EQ (def.themeLinks, std::vector<const juce::Colour*> { link });
    EXPECT_FALSE (def.colourReplacements.has_value());
    EXPECT_EQ (def.pathData, nullptr);
    EXPECT_EQ (def.pathDataSize, 0u);
    EXPECT_EQ (def.pathColour, juce::Colours::white);
    EXPECT_EQ (def.pathLineWidth, 1.0f);

    const AssetLayerDef blank;
    EXPECT_EQ (blank.svgData, nullptr);
    EXPECT_TRUE (blank.turnsWithValue);
    EXPECT_EQ (blank.bypassAlpha, 1.0f);

    const ButtonLayerDef button (narrowSvg, 7, "name", keys, { link }, 0.5f);
    EXPECT_EQ (button.svgData, narrowSvg);
    EXPECT_EQ (button.svgSize, 7);
    EXPECT_EQ (button.keyColours, keys);
    EXPECT_EQ (button.themeLinks, std::vector<const juce::Colour*> { link });
    EXPECT_EQ (button.bypassAlpha, 0.5f);
    EXPECT_FALSE (button.replaceColour);
    EXPECT_TRUE (button.colourReplacements.empty());
}

// The order is: theme links if the size is not 0 and both lists are filled, then the replacement
// pairs if present, then the drawing as it stands.
TEST_F (AssetManager, AssetLayerDefinitionsFillByTheFirstRuleThatApplies)
{
    const std::vector<std::pair<juce::Colour, juce::Colour>> toRed { { KV::REPLACE1, red } };
    // Pairs work on the result of the pair before: the key turns red, then that red turns blue.
    // Matching each pair against the original fill would stop at red.
    const std::vector<std::pair<juce::Colour, juce::Colour>> chain { { KV::REPLACE1, red }, { red, blue } };

    struct Case
    {
        const char* what;
        AssetLayerDef def;
        bool themed;
        juce::Colour colour;
    };
    auto make = [&] (int size, std::vector<juce::Colour> k, std::vector<const juce::Colour*> l,
                     std::optional<std::vector<std::pair<juce::Colour, juce::Colour>>> pairs)
    {
        // Still and 0.3 both differ from the defaults (turning, 1.0), so the checks below prove
        // that each fill rule passes them on.
        AssetLayerDef d (wideSvg, size, "", false, k, l, 0.3f);
        d.colourReplacements = std::move (pairs);
        return d;
    };
    const Case cases[] = {
        { "theme lists", make (sizeOf (wideSvg), keys, links, std::nullopt), true, primary },
        { "theme lists win over pairs", make (sizeOf (wideSvg), keys, links, toRed), true, primary },
        { "size 0 is plain", make (0, keys, links, std::nullopt), false, KV::REPLACE1 },
        { "size 0 falls to pairs", make (0, keys, links, toRed), false, red },
        { "keys alone", make (sizeOf (wideSvg), keys, {}, std::nullopt), false, KV::REPLACE1 },
        { "links alone", make (sizeOf (wideSvg), {}, links, std::nullopt), false, KV::REPLACE1 },
        { "pairs in list order", make (sizeOf (wideSvg), {}, {}, chain), false, blue },
        { "empty pair list", make (sizeOf (wideSvg), {}, {}, std::vector<std::pair<juce::Colour, juce::Colour>> {}), false, KV::REPLACE1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each pass replaces the cache entry of the same name; the local pointer keeps this pass's
        // layers alive.
        auto asset = manager().createAsset ("rules", { { c.def } });
        const auto& layer = layerOf (*asset, 0, 0);
        EXPECT_EQ (layer.kind, (int) KV_AssetLayer::kindSvg);
        // The source text is kept on the layer only by the theme rule, which tells that rule apart
        // from a pair that happens to give the same colour.
        EXPECT_EQ (layer.themeSvgData != nullptr, c.themed);
        EXPECT_EQ (drawnColour (layer), c.colour);
        EXPECT_FALSE (layer.turnsWithValue);
        EXPECT_EQ (layer.bypassAlpha, 0.3f);
    }

    // The theme link stays live: a theme change recolours without rebuilding.
    auto themed = manager().createAsset ("themed", { { cases[0].def } });
    // The definition copied the address of primary, not its value, so the layer sees the new
    // colour once updateTheme() reads the link again.
    primary = blue;
    themed->updateTheme();
    EXPECT_EQ (drawnColour (layerOf (*themed, 0, 0)), blue);
}

TEST_F (AssetManager, AssetLayerDefinitionWithoutSvgDrawsItsPathOrNothing)
{
    juce::Path line;
    line.startNewSubPath (0.0f, 0.0f);
    line.lineTo (10.0f, 5.0f);
    juce::MemoryOutputStream data;
    line.writePathToStream (data);

    AssetLayerDef pathDef;
    // This points into the stream's own buffer, so the stream must stay alive and unwritten until
    // the asset has been built.
    pathDef.pathData = static_cast<const unsigned char*> (data.getData());
    pathDef.pathDataSize = data.getDataSize();
    pathDef.pathColour = red;
    pathDef.pathLineWidth = 3.0f;
    pathDef.turnsWithValue = false;
    // Set away from the default so that the 1.0 read back below shows the value was not carried
    // over.
    pathDef.bypassAlpha = 0.2f;

    auto asset = manager().createAsset ("paths", { { pathDef, AssetLayerDef() } });

    const auto& drawn = layerOf (*asset, 0, 0);
    EXPECT_EQ (drawn.kind, (int) KV_AssetLayer::kindPath);
    EXPECT_EQ (drawn.path.getBounds(), line.getBounds());
    EXPECT_EQ (drawn.pathColour, red);
    EXPECT_EQ (drawn.pathLineWidth, 3.0f);
    EXPECT_TRUE (drawn.turnsWithValue); // not passed to a path layer
    EXPECT_EQ (drawn.bypassAlpha, 1.0f);

    const auto& empty = layerOf (*asset, 0, 1);
    EXPECT_EQ (empty.kind, (int) KV_AssetLayer::kindEmpty);
    EXPECT_EQ (empty.getName(), "paths_stack_0_layer_1");
}

// The order is: theme links if both lists are filled, then the pair list if it is not empty, then
// the single pair if its flag is set, then the plain drawing.
TEST_F (AssetManager, ButtonLayerDefinitionsFillByTheFirstRuleThatApplies)
{
    const std::vector<std::pair<juce::Colour, juce::Colour>> chain { { KV::REPLACE1, red }, { red, blue } };
    auto make = [&] (std::vector<juce::Colour> k, std::vector<const juce::Colour*> l, bool single,
                     std::vector<std::pair<juce::Colour, juce::Colour>> pairs)
    {
        ButtonLayerDef d (wideSvg, sizeOf (wideSvg), "", k, l, 0.4f);
        // From and to colours are filled in for every case, so the flag alone decides: "keys
        // alone" keeps the key colour although replaceTo is red.
        d.replaceColour = single;
        d.replaceFrom = KV::REPLACE1;
        d.replaceTo = red;
        d.colourReplacements = std::move (pairs);
        return d;
    };
    struct Case
    {
        const char* what;
        ButtonLayerDef def;
        bool themed;
        juce::Colour colour;
    };
    // In "list wins over single pair" the single pair would give red. Blue shows the list met the
    // untouched key; had the single pair run first, the list would have found nothing to match.
    const Case cases[] = {
        { "theme lists win over pairs", make (keys, links, true, chain), true, primary },
        { "keys alone", make (keys, {}, false, {}), false, KV::REPLACE1 },
        { "links alone", make ({}, links, false, {}), false, KV::REPLACE1 },
        { "single pair", make ({}, {}, true, {}), false, red },
        { "list wins over single pair", make ({}, {}, true, { { KV::REPLACE1, blue } }), false, blue },
        { "list in order", make ({}, {}, false, chain), false, blue },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto asset = manager().createButtonAsset ("buttonRules", { { c.def } });
        const auto& layer = layerOf (*asset, 0, 0);
        EXPECT_EQ (layer.getName(), "buttonRules_stack_0_layer_0");
        EXPECT_EQ (layer.themeSvgData != nullptr, c.themed);
        EXPECT_EQ (drawnColour (layer), c.colour);
        EXPECT_FALSE (layer.turnsWithValue);
        EXPECT_EQ (layer.bypassAlpha, 0.4f);
    }

    // The size is not tested: size 0 still goes to the theme path (which then
    // has nothing to draw).
    auto zero = manager().createButtonAsset ("zero", { { ButtonLayerDef (wideSvg, 0, "", keys, links, 1.0f) } });
    const auto& layer = layerOf (*zero, 0, 0);
    EXPECT_EQ (layer.themeSvgData, wideSvg);
    EXPECT_EQ (layer.themeSvgSize, 0);
    // An asset definition with the same input would fall back to the plain drawing and show the
    // key colour; here the layer stays empty.
    EXPECT_EQ (layer.kind, (int) KV_AssetLayer::kindEmpty);
}

TEST_F (AssetManager, SliderIsOneStillLayer)
{
    auto asset = manager().createSliderAsset ("slider", wideSvg, sizeOf (wideSvg), "thumb", keys, links, 0.6f);
    ASSERT_EQ (asset->getNumStacks(), 1);
    ASSERT_EQ (asset->stacks[0]->layers.size(), 1u);
    const auto& layer = layerOf (*asset, 0, 0);
    EXPECT_EQ (layer.getName(), "slider_stack_0_layer_0");
    EXPECT_FALSE (layer.turnsWithValue);
    EXPECT_EQ (layer.bypassAlpha, 0.6f);
    EXPECT_EQ (drawnColour (layer), primary);
    EXPECT_EQ (manager().assetCache.at ("slider"), asset);
}

TEST_F (AssetManager, KnobTurnsLayersOneTwoAndFourOverAStillBaseAndBackground)
{
    const int size = sizeOf (wideSvg);
    // Arguments come in groups from the bottom layer up. The fourth, the background, takes no
    // colour lists.
    auto asset = manager().createKnobAsset ("dial",
                                            wideSvg, size, "base", keys, links, 0.1f,
                                            narrowSvg, size, "ring", keys, links, 0.2f,
                                            narrowSvg, size, "ring", {}, {}, 0.3f,
                                            wideSvg, size, "bg", 0.4f,
                                            narrowSvg, 0, "top", keys, links, 0.5f);
    ASSERT_EQ (asset->getNumStacks(), 1);
    ASSERT_EQ (asset->stacks[0]->layers.size(), 5u);

    const bool turns[] = { false, true, true, false, true };
    // Three layers go unthemed for different reasons: layer 2 has empty lists, layer 3 accepts
    // none, and layer 4 has lists but a size of 0.
    const bool themed[] = { true, true, false, false, false };
    // A different opacity per layer exposes arguments that reach the wrong layer; the drawing
    // widths below do the same for the artwork.
    const float bypass[] = { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f };
    const float width[] = { 40.0f, 20.0f, 20.0f, 40.0f, 20.0f };
    for (int j = 0; j < 5; ++j)
    {
        SCOPED_TRACE (j);
        const auto& layer = layerOf (*asset, 0, j);
        EXPECT_EQ (layer.getName(), "dial_stack_0_layer_" + juce::String (j));
        EXPECT_EQ (layer.turnsWithValue, turns[j]);
        EXPECT_EQ (layer.themeSvgData != nullptr, themed[j]);
        EXPECT_EQ (layer.bypassAlpha, bypass[j]);
        EXPECT_EQ (layer.contentWidth, width[j]);
    }
    EXPECT_EQ (drawnColour (layerOf (*asset, 0, 3)), KV::REPLACE1); // the background is never recoloured
}

TEST_F (AssetManager, ToolbarButtonTestsEachStateSizeOnItsOwn)
{
    auto asset = manager().createToolbarButtonAsset_2 ("mute", wideSvg, 0, "off", narrowSvg, sizeOf (narrowSvg), "on",
                                                       keys, links, 0.7f);
    ASSERT_EQ (asset->getNumStacks(), 2);
    const auto& off = layerOf (*asset, 0, 0);
    const auto& on = layerOf (*asset, 1, 0);

    EXPECT_EQ (off.getName(), "mute_stack_0_layer_0");
    EXPECT_EQ (off.themeSvgData, nullptr);
    // The width was read from the drawing even though its size was given as 0, so the plain route
    // does not depend on that number.
    EXPECT_EQ (off.contentWidth, 40.0f);
    EXPECT_EQ (drawnColour (off), KV::REPLACE1);

    EXPECT_EQ (on.getName(), "mute_stack_1_layer_0");
    EXPECT_EQ (on.themeSvgData, narrowSvg);
    EXPECT_EQ (drawnColour (on), primary);

    // Both states share the one opacity given at the end of the call, and neither turns.
    for (const auto* layer : { &off, &on })
    {
        EXPECT_FALSE (layer->turnsWithValue);
        EXPECT_EQ (layer->bypassAlpha, 0.7f);
    }
    EXPECT_EQ (manager().assetCache.at ("mute"), asset);
}
} // namespace
