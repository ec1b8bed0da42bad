// Renders what the asset look-and-feel draws into one PNG, to look at: the
// fixture knob through a real rotary slider at scales 1 and 2 and at several
// positions, in two theme colours; a slider thumb moved and faded by linear
// sliders; popup-menu items; labels (with the infinity sign), a toggle and a
// button. Run it under a display (for example xvfb-run):
//
//     gui_knob_gallery [output.png]
#include "KVLookAndFeelFixture.h"
#include "gui/KV_Colours.h"
#include "gui/KV_LookAndFeel.h"
#include "lookandfeel/FontManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace
{
// Sheet spacing in image pixels. It stays the same whatever scale a drawing is made at.
constexpr int margin = 16;
constexpr int gap = 14;
constexpr int captionHeight = 22;

// Rows of drawings, each drawing given its size and a painter.
class Sheet
{
public:
    // Begins a row under a heading; later add() calls fill that row until the next caption() or
    // newRow().
    void caption (const juce::String& text)
    {
        // After a filled row this leaves an empty, uncaptioned row in front of the captioned one.
        // That is harmless, as render() gives such a row no height.
        newRow();
        rows.push_back ({ text, {} });
    }

    // Stores the painter without calling it. It runs in render(), so whatever it refers to must
    // live until then.
    void add (int w, int h, std::function<void (juce::Graphics&)> paint)
    {
        // rows.back() is undefined on an empty vector, so drawings added before any caption get a
        // plain row of their own.
        if (rows.empty())
            rows.push_back ({});
        rows.back().items.push_back ({ w, h, std::move (paint) });
    }

    void newRow()
    {
        // Does nothing when the last row has no drawings yet, so repeated calls don't pile up
        // rows.
        if (! rows.empty() && ! rows.back().items.empty())
            rows.push_back ({});
    }

    // Works in two passes, one to measure and one to paint. Both must advance by the same amounts,
    // or drawings would run off the image or leave blank space.
    juce::Image render() const
    {
        int width = 0, height = margin;
        for (const auto& r : rows)
        {
            int w = margin, h = 0;
            for (const auto& item : r.items)
            {
                // The gap is added after the last drawing too. Five 50-pixel knobs give 16 + 5 *
                // 64 = 336, then 352 with the right margin.
                w += item.w + gap;
                h = std::max (h, item.h);
            }
            width = std::max (width, w + margin);
            // A captioned row of 50-pixel drawings takes 22 + 50 + 14 = 86 pixels. The gap counts
            // only when something was drawn.
            height += (r.caption.isNotEmpty() ? captionHeight : 0) + h + (h > 0 ? gap : 0);
        }

        // The lower bound of 1 keeps the image valid when no row has set a width.
        juce::Image image (juce::Image::RGB, std::max (1, width), std::max (1, height + margin), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (KV::BG);

        int y = margin;
        for (const auto& r : rows)
        {
            if (r.caption.isNotEmpty())
            {
                g.setColour (KV::TEXT_LABEL);
                g.setFont (FontManager::getBoldFont (14.0f, false));
                // The measuring pass ignores caption widths, so a caption longer than the widest
                // row of drawings is shortened to fit.
                g.drawText (r.caption, margin, y, width - 2 * margin, captionHeight, juce::Justification::centredLeft);
                y += captionHeight;
            }
            int x = margin, h = 0;
            for (const auto& item : r.items)
            {
                // Restores origin and clip after each drawing; otherwise the offsets would add up
                // from one drawing to the next.
                juce::Graphics::ScopedSaveState state (g);
                g.setOrigin (x, y);
                // Set after the origin, so the clip is in the drawing's own coordinates and a
                // painter can't spill over its neighbours.
                g.reduceClipRegion (0, 0, item.w, item.h);
                item.paint (g);
                x += item.w + gap;
                h = std::max (h, item.h);
            }
            y += h + (h > 0 ? gap : 0);
        }
        return image;
    }

private:
    struct Item
    {
        int w, h;
        std::function<void (juce::Graphics&)> paint;
    };
    struct Row
    {
        // Empty for rows without a heading, which then reserve no caption height.
        juce::String caption;
        std::vector<Item> items;
    };
    std::vector<Row> rows;
};

// Paints a component through a look-and-feel, detaching it afterwards.
void paintThrough (juce::Graphics& g, juce::Component& c, juce::LookAndFeel& lf)
{
    c.setLookAndFeel (&lf);
    // Paints the component and its children straight into the given context, so no window is
    // needed.
    c.paintEntireComponent (g, true);
    c.setLookAndFeel (nullptr);
}

// Queues all drawings, renders them in one go and writes the PNG. Returns false when the file
// can't be opened or the image can't be written.
bool renderGallery (const juce::File& file)
{
    const juce::Colour amber (0xffe0a030), cyan (0xff30c8e8);
    // The theme colours the assets' key colour is linked to.
    juce::Colour knobColour = amber, thumbColour = amber;

    // Declared before the components that use them, so they are destroyed after those components.
    KV_LookAndFeel knobLook, thumbLook, menuLook, labelLook;
    auto knob = kv_lnf_fixture::makeKnob ("gallery_knob", knobColour);
    auto thumb = kv_lnf_fixture::makeThumb ("gallery_thumb", thumbColour);
    knobLook.setAsset (knob, 0);
    knobLook.setRotaryParameters (-135.0f, 135.0f, true);
    thumbLook.setAsset (thumb, 0);

    juce::Slider rotary (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    // A range of 0 to 1 without an interval lets positions be passed as values with no snapping.
    rotary.setRange (0.0, 1.0);
    juce::Slider linear (juce::Slider::LinearBar, juce::Slider::NoTextBox);
    linear.setRange (0.0, 1.0);

    Sheet sheet;
    const double positions[] = { 0.0, 0.25, 0.5, 0.75, 1.0 };

    // Each drawing happens when the sheet renders, so the knob's state is
    // captured in the painter rather than read later.
    auto addKnob = [&] (float s, double value, bool secondTheme)
    {
        const int size = juce::roundToInt (50.0f * s);
        // The parameters are copied because they are gone by the time the painter runs; the shared
        // slider, look-and-feel and colours are reached by reference.
        sheet.add (size, size, [&, s, value, secondTheme, size] (juce::Graphics& g)
        {
            knobLook.setScale (s);
            // Set on every drawing, since the previous one may have left the other theme in place.
            // The colour changes first, then updateTheme() is called.
            knobColour = secondTheme ? cyan : amber;
            knob->updateTheme();
            rotary.setSize (size, size);
            rotary.setValue (value, juce::dontSendNotification);
            paintThrough (g, rotary, knobLook);
        });
    };

    sheet.caption ("Knob at scale 1: positions 0, 0.25, 0.5, 0.75, 1 (-135 to 135 degrees)");
    for (const auto p : positions)
        addKnob (1.0f, p, false);
    sheet.caption ("Knob at scale 2");
    for (const auto p : positions)
        addKnob (2.0f, p, false);
    sheet.caption ("Knob at scale 2 after a theme change (updateTheme)");
    for (const auto p : { 0.1, 0.6, 0.9 })
        addKnob (2.0f, p, true);

    // A fader track with the thumb drawn by the look-and-feel on top.
    auto addLinear = [&] (float s, int direction, double value)
    {
        const int w = juce::roundToInt (120.0f * s), h = juce::roundToInt (20.0f * s);
        sheet.add (w, h, [&, s, direction, value, w, h] (juce::Graphics& g)
        {
            // Only the fading directions set the opacity; the others show
            // whatever the last drawing left, so start each one opaque.
            thumb->setAlphaDirect (1.0f);
            thumbLook.setScale (s);
            thumbLook.setLinearDirection (direction);
            thumbLook.setPadding (0.02f, 0.02f, 0.0f, 0.0f);
            g.setColour (juce::Colour (0xff121212));
            // Leaves a centred track: 20 - 2 * 7 = 6 pixels high at scale 1, and 12 at scale 2.
            g.fillRoundedRectangle (juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (0.0f, 7.0f * s), 2.0f * s);
            linear.setSize (w, h);
            linear.setValue (value, juce::dontSendNotification);
            // Called directly with zero slider positions, so the value reaches the drawing code
            // only through the slider object.
            thumbLook.drawLinearSlider (g, 0, 0, w, h, 0.0f, 0.0f, 0.0f, juce::Slider::LinearBar, linear);
        });
    };
    for (const float s : { 1.0f, 2.0f })
    {
        // The caption lists the calls below in drawing order, so change both together.
        sheet.caption (juce::String ("Linear sliders at scale ") + juce::String (s) + ": moveRight 0 / 0.5 / 1, moveLeft 0.25, fadeIn 0.5, fadeOutSecondHalf 0.75");
        for (const auto p : { 0.0, 0.5, 1.0 })
            addLinear (s, KV_LookAndFeel::moveRight, p);
        addLinear (s, KV_LookAndFeel::moveLeft, 0.25);
        addLinear (s, KV_LookAndFeel::fadeIn, 0.5);
        addLinear (s, KV_LookAndFeel::fadeOutSecondHalf, 0.75);
    }

    // Popup menus as JUCE lays them out: background, then each item at its ideal height.
    struct MenuItem
    {
        juce::String text, shortcut;
        // The entries below fill these flags by position, so reordering them changes the menu.
        // "Light" ends with true, true: active and highlighted.
        bool header = false, separator = false, active = true, highlighted = false, ticked = false, subMenu = false;
    };
    const std::vector<MenuItem> items = { { "Theme", {}, true },
                                          { "Dark", {}, false, false, true, false, true },
                                          { "Light", {}, false, false, true, true },
                                          { "Copy state", "Ctrl+C" },
                                          { "Paste state", "Ctrl+V", false, false, false },
                                          { {}, {}, false, true },
                                          { "More", {}, false, false, true, false, false, true } };
    sheet.caption ("Popup menu at scales 1 and 2 (header, ticked, highlighted, shortcut, inactive, separator, submenu)");
    for (const float s : { 1.0f, 2.0f })
    {
        // Needed here because the items are measured now, and again in the painter because by then
        // the loop has left the scale at 2.
        menuLook.setScale (s);
        std::vector<juce::Rectangle<int>> areas;
        int width = 0, y = 2;
        for (const auto& item : items)
        {
            int w = 0, h = 0;
            // The shortcut is joined on after five spaces so that the measured width has room for
            // both texts.
            menuLook.getIdealPopupMenuItemSize (item.text + (item.shortcut.isEmpty() ? "" : "     " + item.shortcut),
                                                item.separator, item.header ? -1 : 0, w, h);
            // Headers get one and a half times the height, in whole pixels: 25 would become 37.
            if (item.header)
                h += h / 2;
            areas.push_back ({ 2, y, w, h });
            width = std::max (width, w);
            y += h;
        }
        // Two pixels of border on each side; y already includes the top one.
        const int menuW = width + 4, menuH = y + 2;
        // The areas and sizes are copied because they belong to this pass of the loop, while the
        // items and the look-and-feel outlast it.
        sheet.add (menuW, menuH, [&, s, areas, width, menuW, menuH] (juce::Graphics& g)
        {
            menuLook.setScale (s);
            menuLook.drawPopupMenuBackground (g, menuW, menuH);
            for (size_t i = 0; i < items.size(); ++i)
            {
                const auto& item = items[i];
                // Each area was stored with its own width; widening it to the widest item makes
                // all rows span the menu.
                const auto area = areas[i].withWidth (width);
                juce::Graphics::ScopedSaveState state (g);
                // Moves the origin to the item, which is then drawn from 0, 0 as if it were a
                // component of its own.
                g.setOrigin (area.getPosition());
                g.reduceClipRegion (area.withZeroOrigin());
                if (item.header)
                    menuLook.drawPopupMenuSectionHeader (g, area.withZeroOrigin(), item.text);
                else
                    menuLook.drawPopupMenuItem (g, area.withZeroOrigin(), item.separator, item.active, item.highlighted,
                                                item.ticked, item.subMenu, item.text, item.shortcut, nullptr, nullptr);
            }
        });
    }

    // Labels, a toggle and a button at both scales.
    juce::Label infinity ({}, juce::String::charToString ((juce::juce_wchar) 0x221e) + " dB");
    juce::Label level ({}, "-12.0 dB");
    level.setJustificationType (juce::Justification::centred);
    juce::ToggleButton toggle ("Bypass");
    toggle.setToggleState (true, juce::dontSendNotification);
    juce::TextButton button ("Reset");
    sheet.caption (juce::String ("Labels (") + juce::String::charToString ((juce::juce_wchar) 0x221e)
                   + " dB drawn character by character), a toggle and a button at scales 1 and 2");
    for (const float s : { 1.0f, 2.0f })
    {
        const int lw = juce::roundToInt (90.0f * s), lh = juce::roundToInt (26.0f * s);
        // The painter copies the pointer, not the label, so both scales resize and paint the same
        // two labels.
        for (auto* label : { &infinity, &level })
            sheet.add (lw, lh, [&, s, label, lw, lh] (juce::Graphics& g)
            {
                labelLook.setScale (s);
                label->setSize (lw, lh);
                paintThrough (g, *label, labelLook);
            });
        const int tw = juce::roundToInt (110.0f * s);
        sheet.add (tw, lh, [&, s, tw, lh] (juce::Graphics& g)
        {
            labelLook.setScale (s);
            toggle.setSize (tw, lh);
            paintThrough (g, toggle, labelLook);
        });
        sheet.add (lw, lh, [&, s, lw, lh] (juce::Graphics& g)
        {
            labelLook.setScale (s);
            button.setSize (lw, lh);
            // Draws through the look-and-feel directly, with a fixed colour and neither the
            // hovered nor the pressed state.
            labelLook.drawButtonBackground (g, button, juce::Colour (0xff4887c6), false, false);
        });
        // Puts the scale 2 set on a row below scale 1 without a second caption.
        sheet.newRow();
    }

    // All painters run here, in the order they were added, while the locals they refer to are
    // still alive.
    const auto image = sheet.render();

    // The assets are released only after the last drawing, and before knob and thumb, declared
    // later than the look-and-feels, go out of scope.
    knobLook.setAsset (nullptr);
    thumbLook.setAsset (nullptr);

    // FileOutputStream appends to an existing file, so without this a second run would add its PNG
    // after the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out);
}
} // namespace

int main (int argc, char** argv)
{
    const auto path = juce::String (argc > 1 ? argv[1] : "gui_knob_gallery.png");
    // A relative path is taken from the working directory; an absolute one is used as it stands.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);

    // Declared outside the block so that the result can be reported after JUCE has shut down.
    bool ok = false;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        ok = renderGallery (file);
        // The singletons are deleted after renderGallery() has destroyed its look-and-feels, but
        // while JUCE is still initialised.
        KV_AssetManager::deleteInstance();
        FontManager::deleteInstance();
    }
    if (! ok)
    {
        std::fprintf (stderr, "could not write %s\n", file.getFullPathName().toRawUTF8());
        return 1;
    }
    std::printf ("wrote %s\n", file.getFullPathName().toRawUTF8());
    return 0;
}
