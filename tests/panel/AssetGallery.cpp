// Draws the product's 21 widget assets where the panel places them, on the
// panel background, so that artwork and layout can be judged together:
// Classic and Nordic side by side, in three rows (off, on, on while bypassed).
// Writes <output>.png at UI scale 1 and <output>_x2.png at scale 2.
//
//   panel_asset_gallery [output.png]

#include "panel/KV_Sorvane_Assets.h"
#include "shell/Themes.h"

#include <BinaryData.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>

namespace
{
constexpr int toolbarHeight = 28; // pixels at scale 1
// Unlike the toolbar height, this and the gap are used unscaled, so titles and spacing take the
// same number of pixels in both pictures.
constexpr int labelHeight = 18;
constexpr int gap = 12;

// The order carries meaning: writeGallery casts 0 to 2 to a Row, and drawCell hands the same
// number to curve_text as its state (0 Depth, 1 Timing, 2 Guard).
enum class Row
{
    off,
    on,
    bypassed
};

const char* rowName (Row r)
{
    switch (r)
    {
        case Row::off: return "off, L/R, Depth caption";
        case Row::on: return "on, M/S, Timing caption";
        case Row::bypassed: return "on and bypassed, Guard caption";
    }
    return "";
}

// No message loop runs in this program, so fades would not advance by themselves; their timer
// callbacks are called by hand instead. The limit of 1000 steps keeps a fade that does not stop
// from hanging the run.
void settle (KV_Asset& asset)
{
    for (auto& s : asset.stacks)
    {
        for (int i = 0; i < 1000 && s->fade.isTimerRunning(); ++i)
            s->fade.timerCallback();
        for (auto& l : s->layers)
            for (int i = 0; i < 1000 && l->fade.isTimerRunning(); ++i)
                l->fade.timerCallback();
    }
}

void drawAssetAt (juce::Graphics& g, KV_Asset& asset, juce::Point<int> at)
{
    // Restores the origin on return; without it the offsets of successive assets would add up.
    juce::Graphics::ScopedSaveState save (g);
    g.setOrigin (at);
    asset.paint (g);
}

// Puts every asset into the row's states, then draws the toolbar strip and the
// panel with its assets at `origin`.
void drawCell (juce::Graphics& g, KV_Sorvane_Assets& set, const juce::Image& background, float scale, Row row,
               juce::Point<int> origin, const juce::String& title)
{
    const bool on = row != Row::off;
    const bool bypassed = row == Row::bypassed;
    // 28 pixels at scale 1, 56 at scale 2. writeGallery uses the same rounding for the cell
    // height, so change both together or the rows overlap.
    const int toolbar = (int) std::floor (toolbarHeight * scale + 0.5f);
    const auto panel = KV_GeometryMath::toPixels (KV_Sorvane_Assets::Bounds::main_frame, scale);

    g.setColour (juce::Colours::white);
    g.setFont (14.0f);
    g.drawText (title, origin.x, origin.y, (int) panel.getWidth(), labelHeight, juce::Justification::centredLeft);
    // origin is a by-value copy that walks down the cell: past the title here, past the toolbar
    // later, until it is the panel's top left corner.
    origin.y += labelHeight;

    // Toolbar strip with the three product buttons at its right end.
    g.setColour (set.backgroundColour.brighter (0.1f));
    g.fillRect (origin.x, origin.y, (int) std::ceil (panel.getWidth()), toolbar);

    // One set serves all six cells, so each asset still carries the state of the previous cell and
    // has to be set again here.
    for (int i = 0; i < KV_Sorvane_Assets::numSlots; ++i)
    {
        auto& asset = **set.slot (i);
        asset.setScale (scale);
        asset.setBypass (bypassed, 0);
        // Two states mean off and on. Knobs and bars have one state and are left alone; curve_text
        // has three and is set after the loop.
        if (asset.getNumStacks() == 2)
            asset.setStack (on ? 1 : 0, true);
        settle (asset);
    }
    set.curve_text->setStack (static_cast<int> (row), true);
    for (auto* knob : { &set.slider_depth, &set.slider_bands, &set.slider_retilt, &set.slider_timing, &set.slider_guard })
        (*knob)->setAngle (on ? 100.0f : -100.0f);

    const int step = (int) std::floor (30.0f * scale + 0.5f);
    std::shared_ptr<KV_Asset>* const tools[] = { &set.button_delta, &set.button_sidechain, &set.button_theme };
    for (int i = 0; i < 3; ++i)
    {
        auto& asset = **tools[i];
        // The buttons are counted back from the right edge: at scale 1 they start 94, 64 and 34
        // pixels before it.
        const int x = origin.x + (int) panel.getWidth() - (3 - i) * step - 4;
        drawAssetAt (g, asset, { x, origin.y + (toolbar - asset.getHeight()) / 2 });
    }
    origin.y += toolbar;

    g.drawImageAt (background, origin.x, origin.y);

    // L/R mode shows the link bars, M/S mode the weight bars.
    for (int i : { 0, 1, 2, 13, 14, 15, 16, 7, 8, 9, 10, 11, 12, 20 })
    {
        auto& asset = **set.slot (i);
        drawAssetAt (g, asset, origin + asset.getPosition());
    }
    // Slots 3 and 4 are the link bars, 5 and 6 the weight bars. The pairs overlap on the panel, so
    // one pair is drawn per cell.
    const int bars[2][2] = { { 3, 4 }, { 5, 6 } };
    for (int i : bars[on ? 1 : 0])
    {
        auto& asset = **set.slot (i);
        drawAssetAt (g, asset, origin + asset.getPosition());
    }
}

bool writeGallery (const juce::File& file, float scale)
{
    KV_Sorvane_Assets set;
    set.init();

    auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (BinaryData::layer_1_bg_svg, BinaryData::layer_1_bg_svgSize));
    auto background = xml != nullptr ? juce::Drawable::createFromSVG (*xml) : nullptr;
    if (background == nullptr)
    {
        std::cerr << "the panel background does not parse\n";
        return false;
    }

    // The background is the costliest drawing: render it once per scale.
    const auto panel = KV_GeometryMath::toPixels (KV_Sorvane_Assets::Bounds::main_frame, scale);
    // Sizes are rounded up, so a fractional panel size keeps its last, partly covered pixel row or
    // column.
    juce::Image panelImage (juce::Image::ARGB, (int) std::ceil (panel.getWidth()), (int) std::ceil (panel.getHeight()), true,
                            juce::SoftwareImageType());
    {
        juce::Graphics pg (panelImage);
        background->drawWithin (pg, panel, juce::RectanglePlacement::centred, 1.0f);
    }
    const int cellW = (int) std::ceil (panel.getWidth());
    // Title, toolbar and panel, the same three steps by which drawCell moves down.
    const int cellH = labelHeight + (int) std::floor (toolbarHeight * scale + 0.5f) + (int) std::ceil (panel.getHeight());
    juce::Image image (juce::Image::ARGB, 2 * cellW + 3 * gap, 3 * cellH + 4 * gap, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff303030));

    const std::pair<const char*, KV_Theme<SorvaneColor> (*)()> themes[] = { { "Classic", Themes::createClassic },
                                                                             { "Nordic", Themes::createNordic } };
    for (int column = 0; column < 2; ++column)
    {
        set.applyTheme (themes[column].second());
        for (int r = 0; r < 3; ++r)
        {
            const auto row = static_cast<Row> (r);
            drawCell (g, set, panelImage, scale, row, { gap + column * (cellW + gap), gap + r * (cellH + gap) },
                      juce::String (themes[column].first) + ", scale " + juce::String (scale, 0) + ": " + rowName (row));
        }
    }
    // applyTheme writes to the global COLORS, which outlives this set. Without this line the scale
    // 2 run would start with Nordic still in place.
    set.applyTheme (Themes::createClassic());

    // FileOutputStream appends to an existing file, so an old picture has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        return false;
    }
    std::cout << "wrote " << file.getFullPathName() << "\n";
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    const juce::File base = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "panel_asset_gallery.png");
    const auto twice = base.getSiblingFile (base.getFileNameWithoutExtension() + "_x2.png");
    // The scale 2 picture is not attempted when the first one fails.
    const bool ok = writeGallery (base, 1.0f) && writeGallery (twice, 2.0f);
    return ok ? 0 : 1;
}
