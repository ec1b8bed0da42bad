/*
 * Turns tables of layer definitions into drawn assets and keeps a share of each in a cache keyed
 * by name. Each create call ends in one template, build, which makes a stack per state and a layer
 * per definition, and lets the fillLayer overload for that definition type choose how the layer
 * gets its picture. The slider, knob and toolbar calls only arrange definitions and pass them on.
 * The cache lives in a singleton, whose lifetime follows a count of User objects: when the last
 * one goes, the manager and its cache go too.
 */
#include "gui/KV_AssetManager.h"

JUCE_IMPLEMENT_SINGLETON (KV_AssetManager)

AssetLayerDef::AssetLayerDef (const void* data, int size, const char*, bool turns,
                              const std::vector<juce::Colour>& keys,
                              const std::vector<const juce::Colour*>& links, float bypass)
    : svgData (data), svgSize (size), turnsWithValue (turns), bypassAlpha (bypass), keyColours (keys), themeLinks (links)
{
}

ButtonLayerDef::ButtonLayerDef (const void* data, int size, const char*,
                                const std::vector<juce::Colour>& keys,
                                const std::vector<const juce::Colour*>& links, float bypass)
    : svgData (data), svgSize (size), keyColours (keys), themeLinks (links), bypassAlpha (bypass)
{
}

namespace
{
juce::String stackName (const juce::String& name, size_t i)
{
    return name + "_stack_" + juce::String (static_cast<int> (i));
}

juce::String layerName (const juce::String& name, size_t i, size_t j)
{
    return stackName (name, i) + "_layer_" + juce::String (static_cast<int> (j));
}

// Copies the text up to its terminating zero, so recolouring works on the copy and leaves the
// definition's data as it was.
juce::String svgText (const void* data)
{
    return juce::String (juce::CharPointer_UTF8 (static_cast<const char*> (data)));
}

// The first matching rule wins: theme links, fixed colour pairs, plain SVG, then path. A
// definition that matches none leaves the layer empty.
void fillLayer (KV_AssetLayer& layer, const AssetLayerDef& def)
{
    // The size is tested because updateTheme loads nothing for a size of zero or less. Such a
    // definition falls through to the rules below, which read up to the terminating zero instead.
    if (def.svgData != nullptr && ! def.keyColours.empty() && ! def.themeLinks.empty() && def.svgSize > 0)
    {
        // The layer keeps the data pointer and the links, so a later updateTheme can recolour it.
        // Keys and links pair up by index, and entries beyond the shorter list are ignored.
        layer.setSvgWithThemeColors (def.svgData, def.svgSize, def.keyColours, def.themeLinks,
                                     def.turnsWithValue, def.bypassAlpha);
    }
    else if (def.svgData != nullptr && def.colourReplacements.has_value())
    {
        auto text = svgText (def.svgData);
        // Each pair works on the result of the one before, so order matters: with red to blue
        // followed by blue to green, red parts end up green.
        for (const auto& [from, to] : *def.colourReplacements)
            text = KV_AssetLayer::replaceSvgColor (text, from, to);
        // These colours are fixed at load: themeSvgData stays null, so updateTheme leaves the
        // layer alone. The raw pointer is good only while text lives.
        layer.setSvg (text.toRawUTF8(), def.turnsWithValue, def.bypassAlpha);
    }
    else if (def.svgData != nullptr)
    {
        layer.setSvg (static_cast<const char*> (def.svgData), def.turnsWithValue, def.bypassAlpha);
    }
    else if (def.pathData != nullptr)
    {
        layer.setPath (def.pathData, def.pathDataSize);
        layer.setPathColor (def.pathColour);
        layer.setPathLineWidth (def.pathLineWidth);
    }
}

// Same idea for buttons, but with the turn flag always false and without a size test here: filled
// colour lists select the theme rule whatever svgSize is.
void fillLayer (KV_AssetLayer& layer, const ButtonLayerDef& def)
{
    if (! def.keyColours.empty() && ! def.themeLinks.empty())
    {
        layer.setSvgWithThemeColors (def.svgData, def.svgSize, def.keyColours, def.themeLinks, false, def.bypassAlpha);
    }
    else if (def.colourReplacements.empty() && def.replaceColour)
    {
        auto text = KV_AssetLayer::replaceSvgColor (svgText (def.svgData), def.replaceFrom, def.replaceTo);
        layer.setSvg (text.toRawUTF8(), false, def.bypassAlpha);
    }
    else if (def.colourReplacements.empty())
    {
        layer.setSvg (static_cast<const char*> (def.svgData), false, def.bypassAlpha);
    }
    else
    {
        auto text = svgText (def.svgData);
        for (const auto& [from, to] : def.colourReplacements)
            text = KV_AssetLayer::replaceSvgColor (text, from, to);
        layer.setSvg (text.toRawUTF8(), false, def.bypassAlpha);
    }
}

const juce::String& nameFor (const AssetLayerDef& def, const juce::String& generated)
{
    return def.layerName.isNotEmpty() ? def.layerName : generated;
}

const juce::String& nameFor (const ButtonLayerDef&, const juce::String& generated)
{
    return generated;
}

// Stack i always stands for state i, because a state without layers still adds its empty stack.
// Skipping one would shift the index of every later state.
template <typename Def>
std::shared_ptr<KV_Asset> build (const juce::String& name, const std::vector<std::vector<Def>>& states)
{
    auto asset = std::make_shared<KV_Asset> (name);
    for (size_t i = 0; i < states.size(); ++i)
    {
        auto stack = std::make_unique<KV_AssetStack> (stackName (name, i));
        for (size_t j = 0; j < states[i].size(); ++j)
        {
            auto layer = std::make_unique<KV_AssetLayer>();
            fillLayer (*layer, states[i][j]);
            // nameFor may return a reference to the temporary made by layerName. That temporary
            // lives until the whole statement ends, so the name must be used here and not kept as
            // a reference.
            layer->setName (nameFor (states[i][j], layerName (name, i, j)));
            stack->addAssetLayer (std::move (layer));
        }
        asset->addAssetStack (std::move (stack));
    }
    return asset;
}
} // namespace

namespace
{
// Shared by all User objects without a lock, which is why they belong to the message thread.
int assetManagerUsers = 0;
} // namespace

KV_AssetManager::User::User() { ++assetManagerUsers; }

KV_AssetManager::User::~User()
{
    // With two holders, the first to go lowers the count to 1 and nothing happens; the second
    // reaches 0 and deletes the manager. A later getInstance may create a new one, as the
    // singleton is declared with false.
    if (--assetManagerUsers == 0)
        KV_AssetManager::deleteInstance();
}

int KV_AssetManager::User::count() noexcept { return assetManagerUsers; }

KV_AssetManager::~KV_AssetManager()
{
    // Clears the singleton pointer, so that getInstance cannot hand out the destroyed object.
    clearSingletonInstance();
    assetCache.clear();
}

std::shared_ptr<KV_Asset> KV_AssetManager::createAsset (const juce::String& name,
                                                        const std::vector<std::vector<AssetLayerDef>>& states)
{
    auto asset = build (name, states);
    // Nothing is looked up first: a repeated name builds a new asset and replaces the cached
    // share. The earlier asset lives on only while someone else holds it.
    assetCache[name.toStdString()] = asset;
    return asset;
}

std::shared_ptr<KV_Asset> KV_AssetManager::createButtonAsset (const juce::String& name,
                                                              const std::vector<std::vector<ButtonLayerDef>>& states)
{
    auto asset = build (name, states);
    assetCache[name.toStdString()] = asset;
    return asset;
}

std::shared_ptr<KV_Asset> KV_AssetManager::createSliderAsset (const juce::String& name,
                                                              const void* svgData, int svgSize, const char*,
                                                              const std::vector<juce::Colour>& keyColours,
                                                              const std::vector<const juce::Colour*>& themeLinks,
                                                              float bypassAlpha)
{
    return createAsset (name, { { AssetLayerDef (svgData, svgSize, nullptr, false, keyColours, themeLinks, bypassAlpha) } });
}

std::shared_ptr<KV_Asset> KV_AssetManager::createKnobAsset (const juce::String& name,
                                                            const void* svg0, int size0, const juce::String&,
                                                            const std::vector<juce::Colour>& keys0,
                                                            const std::vector<const juce::Colour*>& links0, float bypass0,
                                                            const void* svg1, int size1, const juce::String&,
                                                            const std::vector<juce::Colour>& keys1,
                                                            const std::vector<const juce::Colour*>& links1, float bypass1,
                                                            const void* svg2, int size2, const juce::String&,
                                                            const std::vector<juce::Colour>& keys2,
                                                            const std::vector<const juce::Colour*>& links2, float bypass2,
                                                            const void* svg3, int size3, const juce::String&, float bypass3,
                                                            const void* svg4, int size4, const juce::String&,
                                                            const std::vector<juce::Colour>& keys4,
                                                            const std::vector<const juce::Colour*>& links4, float bypass4)
{
    // The inner braces are the single state. Layer 3 gets empty lists, so fillLayer takes the
    // plain rule and theme changes pass it by.
    return createAsset (name, { {
                                  AssetLayerDef (svg0, size0, nullptr, false, keys0, links0, bypass0),
                                  AssetLayerDef (svg1, size1, nullptr, true, keys1, links1, bypass1),
                                  AssetLayerDef (svg2, size2, nullptr, true, keys2, links2, bypass2),
                                  AssetLayerDef (svg3, size3, nullptr, false, {}, {}, bypass3),
                                  AssetLayerDef (svg4, size4, nullptr, true, keys4, links4, bypass4),
                              } });
}

std::shared_ptr<KV_Asset> KV_AssetManager::createToolbarButtonAsset_2 (const juce::String& name,
                                                                       const void* offSvgData, int offSvgSize, const char*,
                                                                       const void* onSvgData, int onSvgSize, const char*,
                                                                       const std::vector<juce::Colour>& keyColours,
                                                                       const std::vector<const juce::Colour*>& themeLinks,
                                                                       float bypassAlpha)
{
    // A zero size makes a state plain: the button rules test no size themselves.
    auto layerFor = [&] (const void* data, int size)
    {
        // With filled lists and size 0, the button rule would still choose the theme path, and
        // updateTheme would return without a drawing. Emptying the lists selects the plain rule
        // instead.
        const bool themed = size > 0;
        return ButtonLayerDef (data, size, nullptr,
                               themed ? keyColours : std::vector<juce::Colour> {},
                               themed ? themeLinks : std::vector<const juce::Colour*> {}, bypassAlpha);
    };
    // Off must come first: a KV_Button with onValue 3 maps the value 3 to state 1 and any other
    // number to state 0.
    return createButtonAsset (name, { { layerFor (offSvgData, offSvgSize) }, { layerFor (onSvgData, onSvgSize) } });
}
