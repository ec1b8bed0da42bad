#pragma once

#include "gui/KV_Asset.h"
#include "gui/KV_AssetManager.h"
#include "gui/KV_Colours.h"
#include "processor/KV_Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <vector>

// The product's widget artwork and where each widget sits on the main panel.
//
// The 21 assets are built by the process-wide KV_AssetManager from the embedded
// SVGs. Their coloured parts are linked to entries of COLORS by address, so a
// theme is applied by overwriting COLORS in place and re-rendering; COLORS'
// colour storage must therefore never move while assets exist.
//
// Owned by the editor; the main panel, the curve editors and the toolbar copy
// the shared pointers they show. Rectangles are in design units (half a pixel
// at UI scale 1). Message thread only.
class KV_Sorvane_Assets
{
public:
    static constexpr int numSlots = 21;

    KV_Sorvane_Assets();
    // Releases this set's assets. The asset manager and its name cache go with
    // the last set (of any editor in the process) that holds them.
    ~KV_Sorvane_Assets();

    // Builds (or rebuilds) all 21 assets with the current colours of COLORS and
    // places them at their core rectangles.
    void init();

    // Copies the theme into COLORS when both have the same number of colours
    // (in place, so the layers' links stay valid), re-reads the three derived
    // colours and re-renders every theme-coloured layer.
    void applyTheme (const KV_Theme<SorvaneColor>& theme);

    // Slot i by number (0..20, the order of the table below), or null.
    std::shared_ptr<KV_Asset>* slot (int i) noexcept;

    // The design rectangle that init gives slot i; none for the toolbar
    // buttons (17..19), which the toolbar places itself, and for bad numbers.
    static std::optional<juce::Rectangle<float>> coreRectangle (int i) noexcept;

    // The slots, numbered as commented. The name of each member is also its
    // asset's name and its key in the asset manager's cache.
    std::shared_ptr<KV_Asset> button_active;          // 0
    std::shared_ptr<KV_Asset> button_lr;              // 1
    std::shared_ptr<KV_Asset> button_ms;              // 2
    std::shared_ptr<KV_Asset> slider_chLink_green;    // 3
    std::shared_ptr<KV_Asset> slider_chLink_red;      // 4
    std::shared_ptr<KV_Asset> slider_chWeight_blue;   // 5
    std::shared_ptr<KV_Asset> slider_chWeight_purple; // 6
    std::shared_ptr<KV_Asset> slider_depth;           // 7
    std::shared_ptr<KV_Asset> slider_bands;           // 8
    std::shared_ptr<KV_Asset> slider_retilt;          // 9
    std::shared_ptr<KV_Asset> slider_timing;          // 10
    std::shared_ptr<KV_Asset> slider_guard;           // 11
    std::shared_ptr<KV_Asset> ch_link_weight_text;    // 12
    std::shared_ptr<KV_Asset> button_timing;          // 13
    std::shared_ptr<KV_Asset> button_depth;           // 14
    std::shared_ptr<KV_Asset> button_guard;           // 15
    std::shared_ptr<KV_Asset> button_retilt;          // 16
    std::shared_ptr<KV_Asset> button_delta;           // 17
    std::shared_ptr<KV_Asset> button_sidechain;       // 18
    std::shared_ptr<KV_Asset> button_theme;           // 19
    std::shared_ptr<KV_Asset> curve_text;             // 20

    // The 21 slots in the order 0, 1, 2, 13..19, 3..12, 20; empty before init.
    std::vector<std::shared_ptr<KV_Asset>*> assetList;

    // Taken from COLORS by applyTheme: BACKGROUND, ACCENT and ACTIVE.
    juce::Colour backgroundColour { KV::BG };
    juce::Colour labelColour { KV::YELLOW };
    juce::Colour redColour { KV::RED };

    // Further layout rectangles of the main panel, in design units.
    struct Bounds
    {
        static const juce::Rectangle<float> main_frame;        // the whole panel below the toolbar
        static const juce::Rectangle<float> fft;               // analyser plot
        static const juce::Rectangle<float> drag_handles;      // range of the curve handles
        static const juce::Rectangle<float> drag_handles_line; // the curve line
        static const juce::Rectangle<float> selection;         // each curve editor, its rubber band
        static const juce::Rectangle<float> output;            // Output value label
        static const juce::Rectangle<float> handle_value;      // selected handle's value label
        static const juce::Rectangle<float> handle_freq;       // selected handle's frequency label
    };

private:
    KV_AssetManager::User assetManagerUser;

    JUCE_DECLARE_NON_COPYABLE (KV_Sorvane_Assets)
};
