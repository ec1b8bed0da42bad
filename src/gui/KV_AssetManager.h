#pragma once

#include "gui/KV_Asset.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// One layer for KV_AssetManager::createAsset: an SVG (theme-coloured, recoloured
// by fixed pairs, or plain) or, without SVG, a stroked path.
struct AssetLayerDef
{
    AssetLayerDef() = default;
    // The name argument is not stored: the layer gets its generated name.
    AssetLayerDef (const void* svgData, int svgSize, const char* name, bool turnsWithValue,
                   const std::vector<juce::Colour>& keyColours,
                   const std::vector<const juce::Colour*>& themeLinks, float bypassAlpha);

    const void* svgData = nullptr; // zero-terminated SVG text; null: no SVG
    int svgSize = 0;               // without the terminating zero
    bool turnsWithValue = true;
    float bypassAlpha = 1.0f;
    juce::String layerName; // empty: the generated name
    std::optional<std::vector<std::pair<juce::Colour, juce::Colour>>> colourReplacements;
    const unsigned char* pathData = nullptr; // juce::Path::loadPathFromData format
    size_t pathDataSize = 0;
    juce::Colour pathColour = juce::Colours::white;
    float pathLineWidth = 1.0f;
    std::vector<juce::Colour> keyColours;
    std::vector<const juce::Colour*> themeLinks; // owned by the theme; must outlive the layer
};

// One layer for KV_AssetManager::createButtonAsset. Button layers never turn
// and always get the generated name.
struct ButtonLayerDef
{
    ButtonLayerDef() = default;
    // The name argument is not stored; replaceFrom and replaceTo are left unset.
    ButtonLayerDef (const void* svgData, int svgSize, const char* name,
                    const std::vector<juce::Colour>& keyColours,
                    const std::vector<const juce::Colour*>& themeLinks, float bypassAlpha);

    const void* svgData = nullptr;
    int svgSize = 0;
    juce::Colour replaceFrom; // read only while replaceColour is set
    juce::Colour replaceTo;
    bool replaceColour = false;
    std::vector<std::pair<juce::Colour, juce::Colour>> colourReplacements; // wins over the single pair
    std::vector<juce::Colour> keyColours;
    std::vector<const juce::Colour*> themeLinks;
    float bypassAlpha = 1.0f;
};

// Builds drawn assets from layer definitions and keeps the last asset built
// under each name alive. State i of an asset named N is named N_stack_i, its
// layer j N_stack_i_layer_j. Message thread only.
class KV_AssetManager : public juce::DeletedAtShutdown
{
public:
    KV_AssetManager() = default;
    ~KV_AssetManager() override;

    JUCE_DECLARE_SINGLETON (KV_AssetManager, false)

    // A holder of the shared cache: every editor's asset set holds one while
    // it lives, and the manager (with its cache) goes with the last holder,
    // never while another editor still builds from it. Message thread only.
    class User
    {
    public:
        User();
        ~User();
        static int count() noexcept;

        JUCE_DECLARE_NON_COPYABLE (User)
    };

    std::shared_ptr<KV_Asset> createAsset (const juce::String& name,
                                           const std::vector<std::vector<AssetLayerDef>>& states);
    std::shared_ptr<KV_Asset> createButtonAsset (const juce::String& name,
                                                 const std::vector<std::vector<ButtonLayerDef>>& states);

    // The layer-name arguments of the operations below are accepted and unused.

    // One state, one layer that does not turn.
    std::shared_ptr<KV_Asset> createSliderAsset (const juce::String& name,
                                                 const void* svgData, int svgSize, const char* layerName,
                                                 const std::vector<juce::Colour>& keyColours,
                                                 const std::vector<const juce::Colour*>& themeLinks,
                                                 float bypassAlpha);

    // One state of five layers, bottom first; layers 1, 2 and 4 turn. Layer 3
    // has no colour lists and is always plain.
    std::shared_ptr<KV_Asset> createKnobAsset (const juce::String& name,
                                               const void* svg0, int size0, const juce::String& name0,
                                               const std::vector<juce::Colour>& keys0,
                                               const std::vector<const juce::Colour*>& links0, float bypass0,
                                               const void* svg1, int size1, const juce::String& name1,
                                               const std::vector<juce::Colour>& keys1,
                                               const std::vector<const juce::Colour*>& links1, float bypass1,
                                               const void* svg2, int size2, const juce::String& name2,
                                               const std::vector<juce::Colour>& keys2,
                                               const std::vector<const juce::Colour*>& links2, float bypass2,
                                               const void* svg3, int size3, const juce::String& name3, float bypass3,
                                               const void* svg4, int size4, const juce::String& name4,
                                               const std::vector<juce::Colour>& keys4,
                                               const std::vector<const juce::Colour*>& links4, float bypass4);

    // Two states (off, on) of one layer each; the colour lists serve both.
    std::shared_ptr<KV_Asset> createToolbarButtonAsset_2 (const juce::String& name,
                                                          const void* offSvgData, int offSvgSize, const char* offName,
                                                          const void* onSvgData, int onSvgSize, const char* onName,
                                                          const std::vector<juce::Colour>& keyColours,
                                                          const std::vector<const juce::Colour*>& themeLinks,
                                                          float bypassAlpha);

    std::unordered_map<std::string, std::shared_ptr<KV_Asset>> assetCache;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KV_AssetManager)
};
