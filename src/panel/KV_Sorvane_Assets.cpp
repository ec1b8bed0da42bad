/*
 * Builds the main panel's vector artwork from embedded SVGs and keeps it in step with the colour
 * theme. init() has the asset manager create one asset per slot, gives the placed ones their
 * design rectangles, then fills assetList with the addresses of the member pointers. The layers
 * are handed addresses of single entries in the shared COLORS palette, so applyTheme() overwrites
 * those entries in place and then has each listed asset update itself. Slot numbers tie slot(),
 * the rectangle table and the lists in init() together. Until init() has run, assetList is empty
 * and a theme change reaches only the plain colour members.
 */
#include "panel/KV_Sorvane_Assets.h"

#include "gui/KV_AssetManager.h"

#include <BinaryData.h>

#include <algorithm>

const juce::Rectangle<float> KV_Sorvane_Assets::Bounds::main_frame { 0.0f, 0.0f, 1838.0f, 725.0f };
const juce::Rectangle<float> KV_Sorvane_Assets::Bounds::fft { 132.0f, 134.0f, 1076.0f, 482.0f };
// The fft rectangle grown by 12 on every side: 132 - 12 = 120 and 1076 + 24 = 1100. Move the two
// together.
const juce::Rectangle<float> KV_Sorvane_Assets::Bounds::drag_handles { 120.0f, 122.0f, 1100.0f, 506.0f };
// The fft rectangle shrunk by 1 on every side: 132 + 1 = 133 and 1076 - 2 = 1074.
const juce::Rectangle<float> KV_Sorvane_Assets::Bounds::drag_handles_line { 133.0f, 135.0f, 1074.0f, 480.0f };
const juce::Rectangle<float> KV_Sorvane_Assets::Bounds::selection { 68.0f, 109.0f, 1203.0f, 550.0f };
const juce::Rectangle<float> KV_Sorvane_Assets::Bounds::output { 1661.0f, 603.0f, 116.0f, 34.0f };
const juce::Rectangle<float> KV_Sorvane_Assets::Bounds::handle_value { 908.0f, 56.0f, 100.0f, 34.0f };
// Same row and size as handle_value, 11 to the right of its edge: 908 + 100 + 11 = 1019.
const juce::Rectangle<float> KV_Sorvane_Assets::Bounds::handle_freq { 1019.0f, 56.0f, 100.0f, 34.0f };

namespace
{
using Keys = std::vector<juce::Colour>;
using Links = std::vector<const juce::Colour*>;

// The address of entry i of COLORS, or null when COLORS has no such entry.
const juce::Colour* link (int entry)
{
    // The sign is tested first because a negative int cast to an unsigned type would become a huge
    // index. The declared count and the real vector size are both checked, as they are separate
    // values: with a count of 10 but 8 stored colours, entry 8 gives null.
    if (entry < 0 || static_cast<std::uint64_t> (entry) >= COLORS.getColourCount()
        || static_cast<size_t> (entry) >= COLORS.colours.size())
        return nullptr;
    // Points into the vector's own storage, so it stays good only while COLORS.colours is neither
    // resized nor reassigned in a way that reallocates.
    return &COLORS.colours[static_cast<size_t> (entry)];
}

// Looks up several entries at once. A missing entry stays in the list as null instead of being
// dropped, so link n still lines up with key n.
Links links (std::initializer_list<int> entries)
{
    Links result;
    for (int e : entries)
        result.push_back (link (e));
    return result;
}

// One embedded SVG: its text and its length without the closing zero.
struct Svg
{
    const char* data;
    int size;
};

// Pairs a BinaryData symbol with its matching Size constant by token pasting, so text and length
// cannot come from two different drawings.
#define SORVANE_SVG(name) Svg { BinaryData::name, BinaryData::name##Size }

// A lamp button's four drawings.
struct ButtonFamily
{
    Svg background, rim, unlit, lit;
};

// Off: background, rim, unlit lamp. On: background, unlit lamp, lit lamp; the
// lit lamp fades out while bypassed, so a bypassed button that is on looks off.
std::shared_ptr<KV_Asset> makeButton (KV_AssetManager& manager, const juce::String& name, const ButtonFamily& f,
                                      const Keys& offKeys, const Links& offLinks, const Keys& onKeys, const Links& onLinks)
{
    // Background and rim carry no keys or links, so no theme entry is tied to them; only the two
    // lamp layers have one.
    const ButtonLayerDef background (f.background.data, f.background.size, nullptr, {}, {}, 1.0f);
    const ButtonLayerDef rim (f.rim.data, f.rim.size, nullptr, {}, {}, 1.0f);
    const ButtonLayerDef unlit (f.unlit.data, f.unlit.size, nullptr, offKeys, offLinks, 1.0f);
    const ButtonLayerDef lit (f.lit.data, f.lit.size, nullptr, onKeys, onLinks, 0.0f);
    // The outer list is indexed by state, off first and on second; within a state the layers are
    // listed from the bottom up.
    return manager.createButtonAsset (name, { { background, rim, unlit }, { background, unlit, lit } });
}

// A knob's base, ring, background and top. The ring is drawn twice: unlit in
// the dark colour, then lit over it; the lit copy fades out while bypassed.
struct KnobFamily
{
    Svg base, ring, background, top;
};

// baseKeys and baseLinks pair up by position and need equal lengths: the depth knob passes three
// of each, the other knobs one.
std::shared_ptr<KV_Asset> makeKnob (KV_AssetManager& manager, const juce::String& name, const KnobFamily& f,
                                    const Keys& baseKeys, const Links& baseLinks, int darkEntry, int ring1Entry, int ring2Entry)
{
    const Keys ringKeys { KV::REPLACE1, KV::REPLACE2 };
    // Both ring copies use the same drawing and the same two keys. The dark copy links both keys
    // to one entry, which makes it a single flat colour, while the lit copy gets two entries. The
    // dark copy has to come first, or it would cover the lit one.
    return manager.createKnobAsset (name,
                                    f.base.data, f.base.size, {}, baseKeys, baseLinks, 1.0f,
                                    f.ring.data, f.ring.size, {}, ringKeys, links ({ darkEntry, darkEntry }), 1.0f,
                                    f.ring.data, f.ring.size, {}, ringKeys, links ({ ring1Entry, ring2Entry }), 0.0f,
                                    f.background.data, f.background.size, {}, 1.0f,
                                    f.top.data, f.top.size, {}, {}, {}, 1.0f);
}

// A bar has one key colour and one theme entry. Its last value of 0.5 lies between the 1.0 of a
// fixed layer and the 0.0 of a lit lamp.
std::shared_ptr<KV_Asset> makeSlider (KV_AssetManager& manager, const juce::String& name, Svg svg, juce::Colour key, int entry)
{
    return manager.createSliderAsset (name, svg.data, svg.size, nullptr, { key }, links ({ entry }), 0.5f);
}

std::shared_ptr<KV_Asset> makeToolbarButton (KV_AssetManager& manager, const juce::String& name, Svg off, Svg on)
{
    // The off and on drawings share one key list and one link list, so both states follow ACCENT
    // and ACCENT_DARK.
    return manager.createToolbarButtonAsset_2 (name, off.data, off.size, nullptr, on.data, on.size, nullptr,
                                               { juce::Colour (KV::YELLOW), juce::Colour (KV::YELLOW_DARK) },
                                               links ({ ACCENT, ACCENT_DARK }), 0.5f);
}

// One still caption layer per state.
AssetLayerDef caption (Svg svg, const Keys& keys, const Links& themeLinks)
{
    return AssetLayerDef (svg.data, svg.size, nullptr, false, keys, themeLinks, 1.0f);
}

// Design rectangles of the slots, by slot number; toolbar buttons have none.
struct SlotPlace
{
    // False makes coreRectangle() return nothing, so the zeros in such a row are never used as a
    // rectangle.
    bool placed;
    float x, y, w, h;
};

// The row position is the slot number and must match the order in slot(). The two link bars
// overlap on purpose of layout: green spans 1680 to 1739 and red 1699 to 1758, together the same
// 78 wide span as each weight bar.
constexpr SlotPlace slotPlaces[KV_Sorvane_Assets::numSlots] = {
    { true, 1664, 41, 110, 110 },  // 0 button_active
    { true, 1652, 220, 72, 72 },   // 1 button_lr
    { true, 1715, 220, 72, 72 },   // 2 button_ms
    { true, 1680, 341, 59, 40 },   // 3 slider_chLink_green
    { true, 1699, 341, 59, 40 },   // 4 slider_chLink_red
    { true, 1680, 341, 78, 40 },   // 5 slider_chWeight_blue
    { true, 1680, 341, 78, 40 },   // 6 slider_chWeight_purple
    { true, 1369, 85, 200, 200 },  // 7 slider_depth
    { true, 1407, 387, 124, 124 }, // 8 slider_bands
    { true, 1680, 471, 78, 78 },   // 9 slider_retilt
    { true, 1365, 562, 78, 78 },   // 10 slider_timing
    { true, 1495, 562, 78, 78 },   // 11 slider_guard
    { true, 1680, 401, 78, 17 },   // 12 ch_link_weight_text
    { true, 1167, 37, 72, 72 },    // 13 button_timing
    { true, 1118, 37, 72, 72 },    // 14 button_depth
    { true, 1216, 37, 72, 72 },    // 15 button_guard
    { true, 1747, 549, 38, 38 },   // 16 button_retilt
    { false, 0, 0, 0, 0 },         // 17 button_delta
    { false, 0, 0, 0, 0 },         // 18 button_sidechain
    { false, 0, 0, 0, 0 },         // 19 button_theme
    { true, 1225, 127, 36, 496 },  // 20 curve_text
};
} // namespace

KV_Sorvane_Assets::KV_Sorvane_Assets() = default;

KV_Sorvane_Assets::~KV_Sorvane_Assets()
{
    // Gives up this object's share of each asset through the listed member addresses. The members
    // still exist while the destructor body runs, so the addresses are good here.
    for (auto* s : assetList)
        if (s != nullptr)
            s->reset();

    assetList.clear();
}

// Maps a slot number to the address of its member, or null outside 0 to numSlots - 1. A non-null
// result may still point to an empty shared_ptr, as it does before init(), so callers test both
// levels.
std::shared_ptr<KV_Asset>* KV_Sorvane_Assets::slot (int i) noexcept
{
    // Built on each call because the addresses belong to this particular object. Reordering it
    // without slotPlaces would put assets in each other's rectangles.
    std::shared_ptr<KV_Asset>* const slots[numSlots] = {
        &button_active, &button_lr, &button_ms, &slider_chLink_green, &slider_chLink_red, &slider_chWeight_blue,
        &slider_chWeight_purple, &slider_depth, &slider_bands, &slider_retilt, &slider_timing, &slider_guard,
        &ch_link_weight_text, &button_timing, &button_depth, &button_guard, &button_retilt, &button_delta,
        &button_sidechain, &button_theme, &curve_text,
    };
    return i >= 0 && i < numSlots ? slots[i] : nullptr;
}

std::optional<juce::Rectangle<float>> KV_Sorvane_Assets::coreRectangle (int i) noexcept
{
    // The range test comes first so that the table is never read out of bounds; slots 17 to 19
    // pass it but are turned away as unplaced.
    if (i < 0 || i >= numSlots || ! slotPlaces[i].placed)
        return std::nullopt;
    const auto& p = slotPlaces[i];
    return juce::Rectangle<float> (p.x, p.y, p.w, p.h);
}

// COLORS must already hold its entries when this runs, since an entry missing now is stored as a
// null link and is not looked up again by applyTheme().
void KV_Sorvane_Assets::init()
{
    auto& manager = *KV_AssetManager::getInstance();

    // These two key lists serve all the single-lamp buttons, whatever their theme colour: the key
    // is the same red and only the linked entry differs, for example ACTIVE for one and DEPTH for
    // another.
    const Keys redOff { juce::Colour (KV::RED_DARK) };
    const Keys redOn { juce::Colour (KV::RED) };

    const ButtonFamily bigRect { SORVANE_SVG (button_rect_big_bg_0_svg), SORVANE_SVG (button_rect_big_out_1_svg),
                                 SORVANE_SVG (button_rect_big_off_2_svg), SORVANE_SVG (button_rect_big_on_3_svg) };
    const ButtonFamily medRect { SORVANE_SVG (button_rect_med_bg_0_svg), SORVANE_SVG (button_rect_med_out_1_svg),
                                 SORVANE_SVG (button_rect_med_off_2_svg), SORVANE_SVG (button_rect_med_on_3_svg) };
    const ButtonFamily tinyRound { SORVANE_SVG (button_round_tiny_bg_0_svg), SORVANE_SVG (button_round_tiny_out_1_svg),
                                   SORVANE_SVG (button_round_tiny_off_2_svg), SORVANE_SVG (button_round_tiny_on_3_svg) };
    const ButtonFamily lr { SORVANE_SVG (button_lr_bg_0_svg), SORVANE_SVG (button_lr_out_1_svg),
                            SORVANE_SVG (button_lr_off_2_svg), SORVANE_SVG (button_lr_on_3_svg) };
    const ButtonFamily ms { SORVANE_SVG (button_ms_bg_0_svg), SORVANE_SVG (button_ms_out_1_svg),
                            SORVANE_SVG (button_ms_off_2_svg), SORVANE_SVG (button_ms_on_3_svg) };

    // Buttons.
    button_active = makeButton (manager, "button_active", bigRect, redOff, links ({ ACTIVE_DARK }), redOn, links ({ ACTIVE }));
    button_lr = makeButton (manager, "button_lr", lr,
                            { juce::Colour (KV::GREEN_DARK), juce::Colour (KV::RED_DARK) }, links ({ LEFT_DARK, RIGHT_DARK }),
                            { juce::Colour (KV::GREEN), juce::Colour (KV::RED) }, links ({ LEFT, RIGHT }));
    button_ms = makeButton (manager, "button_ms", ms,
                            { juce::Colour (KV::BLUE_DARK), juce::Colour (KV::PURPLE_DARK) }, links ({ MID_DARK, SIDE_DARK }),
                            { juce::Colour (KV::BLUE), juce::Colour (KV::PURPLE) }, links ({ MID, SIDE }));
    button_timing = makeButton (manager, "button_timing", medRect, redOff, links ({ TIMING_DARK }), redOn, links ({ TIMING }));
    button_depth = makeButton (manager, "button_depth", medRect, redOff, links ({ DEPTH_DARK }), redOn, links ({ DEPTH }));
    button_guard = makeButton (manager, "button_guard", medRect, redOff, links ({ GUARD_DARK }), redOn, links ({ GUARD }));
    button_retilt = makeButton (manager, "button_retilt", tinyRound, redOff, links ({ RETILT_DARK }), redOn, links ({ RETILT }));

    // Toolbar buttons.
    button_delta = makeToolbarButton (manager, "button_delta", SORVANE_SVG (delta_toolbar_off_svg), SORVANE_SVG (delta_toolbar_on_svg));
    button_sidechain = makeToolbarButton (manager, "button_sidechain", SORVANE_SVG (sidechain_toolbar_off_svg),
                                          SORVANE_SVG (sidechain_toolbar_on_svg));
    button_theme = makeToolbarButton (manager, "button_theme", SORVANE_SVG (theme_toolbar_off_svg), SORVANE_SVG (theme_toolbar_on_svg));

    // Channel slider bars.
    slider_chLink_green = makeSlider (manager, "slider_chLink_green", SORVANE_SVG (ch_link_green_svg), juce::Colour (KV::GREEN_BRIGHT), LEFT_BRIGHT);
    // Keyed on the plain red and RIGHT, while the green bar before it uses the bright green and
    // LEFT_BRIGHT. A key must match its own drawing, so the two are not interchangeable.
    slider_chLink_red = makeSlider (manager, "slider_chLink_red", SORVANE_SVG (ch_link_red_svg), juce::Colour (KV::RED), RIGHT);
    slider_chWeight_blue = makeSlider (manager, "slider_chWeight_blue", SORVANE_SVG (ch_weight_blue_svg), juce::Colour (KV::BLUE), MID);
    slider_chWeight_purple = makeSlider (manager, "slider_chWeight_purple", SORVANE_SVG (ch_weight_purple_svg), juce::Colour (KV::PURPLE), SIDE);

    // Captions.
    ch_link_weight_text = manager.createAsset ("ch_link_weight_text", { { caption (SORVANE_SVG (ch_link_text_svg), {}, {}) },
                                                                        { caption (SORVANE_SVG (ch_weight_text_svg), {}, {}) } });
    // Three states with one caption each, in the order depth, timing, guard; whoever picks a state
    // relies on that order. The key colours differ because each caption is a separate drawing.
    curve_text = manager.createAsset ("curve_text",
                                      { { caption (SORVANE_SVG (depth_curve_text_svg), { juce::Colour (KV::YELLOW) }, links ({ DEPTH })) },
                                        { caption (SORVANE_SVG (timing_curve_text_svg), { juce::Colour (KV::BLUE) }, links ({ TIMING })) },
                                        { caption (SORVANE_SVG (guard_curve_text_svg), { juce::Colour (KV::PURPLE) }, links ({ GUARD })) } });

    // Knobs.
    const KnobFamily big { SORVANE_SVG (knob_big_0_svg), SORVANE_SVG (knob_big_ring_1_svg), SORVANE_SVG (knob_big_bg_2_svg),
                           SORVANE_SVG (knob_big_top_3_svg) };
    const KnobFamily medium { SORVANE_SVG (knob_medium_0_svg), SORVANE_SVG (knob_medium_ring_1_svg),
                              SORVANE_SVG (knob_medium_bg_2_svg), SORVANE_SVG (knob_medium_top_3_svg) };
    const KnobFamily small { SORVANE_SVG (knob_small_11_270_0_svg), SORVANE_SVG (knob_small_ring_1_svg),
                             SORVANE_SVG (knob_small_bg_2_svg), SORVANE_SVG (knob_small_top_3_svg) };
    const Keys oneKey { KV::REPLACE1 };

    // The only knob with three base keys. The others reuse their dark entry both for the base and
    // for the unlit ring.
    slider_depth = makeKnob (manager, "slider_depth", big, { KV::REPLACE1, KV::REPLACE2, KV::REPLACE3 },
                             links ({ DEPTH_KNOB_1, DEPTH_KNOB_2, DEPTH_KNOB_3 }), DEPTH_DARK, DEPTH_RING_1, DEPTH_RING_2);
    slider_timing = makeKnob (manager, "slider_timing", small, oneKey, links ({ TIMING_DARK }), TIMING_DARK, TIMING_RING_1, TIMING_RING_2);
    slider_guard = makeKnob (manager, "slider_guard", small, oneKey, links ({ GUARD_DARK }), GUARD_DARK, GUARD_RING_1, GUARD_RING_2);
    slider_bands = makeKnob (manager, "slider_bands", medium, oneKey, links ({ BANDS_DARK }), BANDS_DARK, BANDS_RING_1, BANDS_RING_2);
    slider_retilt = makeKnob (manager, "slider_retilt", small, oneKey, links ({ RETILT_DARK }), RETILT_DARK, RETILT_RING_1, RETILT_RING_2);

    // Places, in the order the panel's layout was written in.
    for (int i : { 12, 20, 0, 1, 2, 14, 13, 15, 16, 3, 4, 5, 6, 7, 8, 10, 11, 9 })
        if (auto r = coreRectangle (i); r.has_value() && *slot (i) != nullptr)
            (*slot (i))->setCoreBounds (*r);

    // Cleared first so that a second init() does not list a slot twice. The list holds addresses
    // of this object's members, not copies, so it sees later changes to them and is valid only as
    // long as the object itself.
    assetList.clear();
    for (int i : { 0, 1, 2, 13, 14, 15, 16, 17, 18, 19, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20 })
        assetList.push_back (slot (i));
}

void KV_Sorvane_Assets::applyTheme (const KV_Theme<SorvaneColor>& theme)
{
    // Overwrite entry by entry: the layers hold addresses into COLORS' storage,
    // which must not be reallocated. A theme whose list does not match its own
    // count is not taken over either.
    if (theme.getColourCount() == COLORS.getColourCount() && theme.colours.size() == COLORS.colours.size())
    {
        // Passing COLORS itself is allowed and skips the copy, since std::copy must not write to
        // the start of its own source range. The colour members and assets below are still
        // refreshed.
        if (&theme != &COLORS)
        {
            // Sizes are equal at this point, so the copy stays within the existing storage and
            // every address given out by link() now reads the new colour.
            std::copy (theme.colours.begin(), theme.colours.end(), COLORS.colours.begin());
            COLORS.name = theme.name;
        }
    }

    // A missing entry reads as transparent black.
    auto entry = [] (int i)
    {
        const auto* c = link (i);
        return c != nullptr ? *c : juce::Colour();
    };
    // Plain copies, unlike the linked layers, so they have to be read again after each change to
    // COLORS.
    backgroundColour = entry (BACKGROUND);
    labelColour = entry (ACCENT);
    redColour = entry (ACTIVE);

    // Runs last, after the palette has its final values, and also when the theme was not taken
    // over. Slots without an asset are skipped.
    for (auto* s : assetList)
        if (s != nullptr && *s != nullptr)
            (*s)->updateTheme();
}
