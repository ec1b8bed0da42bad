// Renders the embedded artwork into PNG sheets for looking at it: the whole
// panel with every widget stacked the way the asset set stacks its layers, in
// the Classic and the Nordic colours, plus close-ups of knobs, buttons, icons,
// bars, captions and handles. Not a test; run it by hand:
//   resource_gallery <output folder>

#include <BinaryData.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cmath>
#include <iostream>
#include <vector>

namespace
{
using Theme = std::array<juce::uint32, 37>;

// Theme entries used here: 0 ACTIVE ... 36 BACKGROUND.
const Theme classic { 0xffbe2f14, 0xff731a08, 0xff5a951e, 0xff32540d, 0xff9aff33, 0xffbe2f14, 0xff731a08, 0xff4887c6,
                      0xff1e3e5c, 0xffa027c6, 0xff54116a, 0xffb6811f, 0xff6d4c0e, 0xff6d4c0e, 0xff6d4c0e, 0xff6d4c0e,
                      0xffb6811f, 0xffb6811f, 0xff4887c6, 0xff1e3e5c, 0xff4887c6, 0xff4887c6, 0xffa027c6, 0xff54116a,
                      0xffa027c6, 0xffa027c6, 0xfff3e2d4, 0xff6f6d6a, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xff6f6d6a,
                      0xfff3e2d4, 0xfff3e2d4, 0xffb6811f, 0xff6d4c0e, 0xff1f1f1f };
// Indexed exactly like the classic table: the drawing code passes plain entry numbers, so both
// tables must keep the same order. An initialiser list that is too short would still compile and
// leave the last entries at 0, which is fully transparent.
const Theme nordic { 0xfff3e2d4, 0xff6f6d6a, 0xfff3e2d4, 0xff6f6d6a, 0xfff3e2d4, 0xffbbbabb, 0xff6f6d6a, 0xfff3e2d4,
                     0xff6f6d6a, 0xffbbbabb, 0xff6f6d6a, 0xfff5ea5a, 0xff6f6a31, 0xff6f6a31, 0xff6f6a31, 0xff6f6a31,
                     0xfff5ea5a, 0xfff5ea5a, 0xff39b5e0, 0xff235566, 0xff39b5e0, 0xff39b5e0, 0xffb61de2, 0xff6d2083,
                     0xffb61de2, 0xffb61de2, 0xfff3e2d4, 0xff6f6d6a, 0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xff6f6d6a,
                     0xfff3e2d4, 0xfff3e2d4, 0xfff3e2d4, 0xff6f6d6a, 0xff1f1f1f };

// Colours searched for in the SVG text, not colours to paint with. They have to match the artwork
// digit for digit: greenBright is 99ff32, while the classic entry that replaces it is 9aff33. The
// three keys differ by a single step so that parts of one drawing can be linked to different
// entries.
const juce::uint32 red = 0xffbe2f14, redDark = 0xff731a08, green = 0xff5a951e, greenDark = 0xff32540d,
                   greenBright = 0xff99ff32, blue = 0xff4887c6, blueDark = 0xff1e3e5c, purple = 0xffa027c6,
                   purpleDark = 0xff54116a, yellow = 0xffb6811f, yellowDark = 0xff6d4c0e, key1 = 0xffff00ff,
                   key2 = 0xffff00fe, key3 = 0xfffe00fe;

// One colour substitution: every occurrence of key in a layer's text becomes the colour of the
// given theme entry.
struct Link
{
    juce::uint32 key;
    // Index into Theme, used without a bounds check, so it must lie in 0 to 36.
    int entry;
};

// Drops the alpha byte and pads to six lower-case digits, so 0xff00ff00 gives "00ff00" rather than
// "ff00".
juce::String hex6 (juce::uint32 c) { return juce::String::toHexString ((int) (c & 0xffffff)).paddedLeft ('0', 6); }

// The same substitution the asset layers make.
juce::String recolour (juce::String svg, const std::vector<Link>& links, const Theme& theme)
{
    // Links are applied in turn to the already changed text, so a colour written by one link is
    // replaced again if a later link has it as its key.
    for (const auto& link : links)
    {
        const auto k = hex6 (link.key), n = hex6 (theme[(size_t) link.entry]);
        // The search is case-sensitive, so it finds only hex colours written in lower case.
        svg = svg.replace ("#" + k, "#" + n);
        // A colour made of three digit pairs may also be written in the short form. Of the
        // constants above only key1 qualifies: ff00ff is also searched as "#f0f", while ff00fe
        // fails on its last pair. Starting from a juce::String makes each + append a character
        // instead of doing pointer arithmetic.
        if (k[0] == k[1] && k[2] == k[3] && k[4] == k[5])
            svg = svg.replace (juce::String ("#") + k[0] + k[2] + k[4], "#" + n);
    }
    return svg;
}

// An unknown name is reported on stderr and gives an empty string. drawLayer then skips that
// layer, so the sheet is still written and the exit code does not show the gap.
juce::String resource (const char* name)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (name, size);
    if (data == nullptr)
    {
        std::cerr << "missing resource " << name << "\n";
        return {};
    }
    return juce::String::fromUTF8 (data, size);
}

// Recolouring works on the SVG text, so each call loads, substitutes and parses the layer again,
// and nothing is kept between calls. The degrees turn the layer clockwise about its centre, and
// alpha scales its opacity.
void drawLayer (juce::Graphics& g, const char* name, juce::Rectangle<float> area, const std::vector<Link>& links,
                const Theme& theme, float degrees = 0.0f, float alpha = 1.0f)
{
    // Empty or malformed text gives a null pointer here, and the layer is left out without a
    // message of its own.
    auto xml = juce::parseXML (recolour (resource (name), links, theme));
    if (xml == nullptr)
        return;
    auto drawable = juce::Drawable::createFromSVG (*xml);
    if (drawable == nullptr)
        return;
    // getFloatValue reads the leading number, so a width of "200px" gives 200. A missing attribute
    // gives 0 and would move the pivot to the left or top edge.
    const auto w = (float) xml->getStringAttribute ("width").getFloatValue();
    const auto h = (float) xml->getStringAttribute ("height").getFloatValue();
    // The pivot is in the drawing's own units, because drawWithin applies its scaling to the area
    // after this transform.
    if (degrees != 0.0f)
        drawable->setTransform (juce::AffineTransform::rotation (degrees * 3.1415927f / 180.0f, w * 0.5f, h * 0.5f));
    // The centred placement keeps the proportions: a layer whose shape differs from the area is
    // fitted inside it, not stretched.
    drawable->drawWithin (g, area, juce::RectanglePlacement::centred, alpha);
}

// Resource names of one button's layers, filled by position in the tables below, so the field
// order must stay as it is.
struct ButtonFamily
{
    const char *bg, *rim, *off, *on;
};

const ButtonFamily bigRect { "button_rect_big_bg_0_svg", "button_rect_big_out_1_svg", "button_rect_big_off_2_svg",
                             "button_rect_big_on_3_svg" };
const ButtonFamily medRect { "button_rect_med_bg_0_svg", "button_rect_med_out_1_svg", "button_rect_med_off_2_svg",
                             "button_rect_med_on_3_svg" };
const ButtonFamily tinyRound { "button_round_tiny_bg_0_svg", "button_round_tiny_out_1_svg",
                               "button_round_tiny_off_2_svg", "button_round_tiny_on_3_svg" };
const ButtonFamily smallRound { "button_round_small_bg_0_svg", "button_round_small_out_1_svg",
                                "button_round_small_off_2_svg", "button_round_small_on_3_svg" };
const ButtonFamily lr { "button_lr_bg_0_svg", "button_lr_out_1_svg", "button_lr_off_2_svg", "button_lr_on_3_svg" };
const ButtonFamily ms { "button_ms_bg_0_svg", "button_ms_out_1_svg", "button_ms_off_2_svg", "button_ms_on_3_svg" };

// Stacks the layers from back to front. The off layer is drawn in both states and the on layer
// goes over it, which is why the two take separate link lists.
void drawButton (juce::Graphics& g, const ButtonFamily& f, juce::Rectangle<float> r, bool on,
                 const std::vector<Link>& offKeys, const std::vector<Link>& onKeys, const Theme& t, bool bypassed = false)
{
    drawLayer (g, f.bg, r, {}, t);
    // The rim belongs to the off state only.
    if (! on)
        drawLayer (g, f.rim, r, {}, t);
    drawLayer (g, f.off, r, offKeys, t);
    // A bypassed button draws its on layer at alpha 0, so the off layer shows. It still differs
    // from a button that is off, because the rim is missing.
    if (on)
        drawLayer (g, f.on, r, onKeys, t, 0.0f, bypassed ? 0.0f : 1.0f);
}

// Resource names of a knob's layers, in the order drawKnob stacks them.
struct Knob
{
    const char *base, *ring, *bg, *top;
};

const Knob bigKnob { "knob_big_0_svg", "knob_big_ring_1_svg", "knob_big_bg_2_svg", "knob_big_top_3_svg" };
const Knob mediumKnob { "knob_medium_0_svg", "knob_medium_ring_1_svg", "knob_medium_bg_2_svg", "knob_medium_top_3_svg" };
const Knob smallKnob { "knob_small_11_270_0_svg", "knob_small_ring_1_svg", "knob_small_bg_2_svg", "knob_small_top_3_svg" };

// The base and bg layers stand still while the ring and top layers turn by the same angle. The
// arguments dark, ring1 and ring2 are theme entries, not colours.
void drawKnob (juce::Graphics& g, const Knob& k, juce::Rectangle<float> r, float angle, const std::vector<Link>& base,
               int dark, int ring1, int ring2, const Theme& t, bool bypassed = false)
{
    drawLayer (g, k.base, r, base, t);
    // The ring is drawn twice at the same angle, first with both keys in the dark entry, then lit.
    // When bypassed, the lit pass has alpha 0 and the dark ring beneath stays visible.
    drawLayer (g, k.ring, r, { { key1, dark }, { key2, dark } }, t, angle);
    drawLayer (g, k.ring, r, { { key1, ring1 }, { key2, ring2 } }, t, angle, bypassed ? 0.0f : 1.0f);
    drawLayer (g, k.bg, r, {}, t);
    drawLayer (g, k.top, r, {}, t, angle);
}

// Layout units are half a pixel at scale 1: the 1838 x 725 panel becomes 919 x 362.5 there and
// 1838 x 725 at scale 2.
juce::Rectangle<float> core (float x, float y, float w, float h, float scale)
{
    return { x * scale * 0.5f, y * scale * 0.5f, w * scale * 0.5f, h * scale * 0.5f };
}

// Painted from back to front, so the background fill and panel layer must come first. lrMode
// selects which of the lr and ms buttons is lit and which bars appear below them.
void drawPanel (juce::Graphics& g, const Theme& t, float s, bool lrMode)
{
    g.fillAll (juce::Colour (t[36]));
    drawLayer (g, "layer_1_bg_svg", core (0, 0, 1838, 725, s), {}, t);

    drawButton (g, bigRect, core (1664, 41, 110, 110, s), true, { { redDark, 1 } }, { { red, 0 } }, t);
    drawButton (g, lr, core (1652, 220, 72, 72, s), lrMode, { { greenDark, 3 }, { redDark, 6 } },
                { { green, 2 }, { red, 5 } }, t);
    drawButton (g, ms, core (1715, 220, 72, 72, s), ! lrMode, { { blueDark, 8 }, { purpleDark, 10 } },
                { { blue, 7 }, { purple, 9 } }, t);
    // Three buttons share one artwork drawn in red; only the linked entries make them yellow, blue
    // and purple in the classic theme. The boxes are 72 wide but 49 apart, so they overlap and a
    // later one lies on top.
    drawButton (g, medRect, core (1118, 37, 72, 72, s), true, { { redDark, 12 } }, { { red, 11 } }, t);
    drawButton (g, medRect, core (1167, 37, 72, 72, s), false, { { redDark, 19 } }, { { red, 18 } }, t);
    drawButton (g, medRect, core (1216, 37, 72, 72, s), false, { { redDark, 23 } }, { { red, 22 } }, t);
    drawButton (g, tinyRound, core (1747, 549, 38, 38, s), true, { { redDark, 31 } }, { { red, 30 } }, t);

    if (lrMode)
    {
        // Link at 30 %: the red block slides from the right, the green one from the left.
        auto bar = core (1680, 341, 78, 40, s);
        const auto p = 0.3f;
        // Each block takes 59 of the bar's 78 units, and p moves it over the remaining 19. At
        // scale 1 the bar is 39 wide from x = 840, the block 29.5 and the travel 9.5, so p = 0.3
        // shifts by 2.85: red starts at 846.65 and green at 842.85. At p = 1 they would have
        // swapped ends.
        auto w = bar.getWidth() * 59.0f / 78.0f;
        drawLayer (g, "ch_link_red_svg", bar.withWidth (w).withX (bar.getRight() - w - p * (bar.getWidth() - w)),
                   { { red, 5 } }, t);
        drawLayer (g, "ch_link_green_svg", bar.withWidth (w).withX (bar.getX() + p * (bar.getWidth() - w)),
                   { { greenBright, 4 } }, t);
        drawLayer (g, "ch_link_text_svg", core (1680, 401, 78, 17, s), {}, t);
    }
    else
    {
        drawLayer (g, "ch_weight_blue_svg", core (1680, 341, 78, 40, s), { { blue, 7 } }, t);
        // Both weight bars fill the same box, so purple goes on top at 60 % to let the blue show
        // through.
        drawLayer (g, "ch_weight_purple_svg", core (1680, 341, 78, 40, s), { { purple, 9 } }, t, 0.0f, 0.6f);
        drawLayer (g, "ch_weight_text_svg", core (1680, 401, 78, 17, s), {}, t);
    }

    // The big base has three separately linked keys, although entries 13 to 15 hold the same
    // colour within each of the two themes. The smaller bases link key1 only.
    drawKnob (g, bigKnob, core (1369, 85, 200, 200, s), 40.0f, { { key1, 13 }, { key2, 14 }, { key3, 15 } }, 12, 16, 17, t);
    drawKnob (g, mediumKnob, core (1407, 387, 124, 124, s), 0.0f, { { key1, 27 } }, 27, 28, 29, t);
    drawKnob (g, smallKnob, core (1680, 471, 78, 78, s), 0.0f, { { key1, 31 } }, 31, 32, 33, t);
    drawKnob (g, smallKnob, core (1365, 562, 78, 78, s), -27.0f, { { key1, 19 } }, 19, 20, 21, t);
    drawKnob (g, smallKnob, core (1495, 562, 78, 78, s), -135.0f, { { key1, 23 } }, 23, 24, 25, t);

    drawLayer (g, "depth_curve_text_svg", core (1225, 127, 36, 496, s), { { yellow, 11 } }, t);

    // Three curve handles on the Depth curve, the middle one selected.
    const float hx[] = { 300.0f, 620.0f, 900.0f }, hy[] = { 400.0f, 300.0f, 420.0f };
    for (int i = 0; i < 3; ++i)
    {
        // Subtracting half of 26 centres the handle on its point: (300, 400) gives a box starting
        // at (287, 387) in layout units. The ring uses the same box and so stays concentric.
        auto r = core (hx[i] - 13, hy[i] - 13, 26, 26, s);
        drawLayer (g, "drag_handle_svg", r, { { red, 11 } }, t);
        if (i == 1)
            drawLayer (g, "drag_handle_ring_svg", r, { { red, 11 } }, t);
    }
}

// Writes one PNG and returns whether it worked, which main collects for its exit code.
bool save (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so without the deletion a second run would put
    // the new PNG behind the old bytes.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    // The check comes first so that nothing is encoded into a stream that failed to open.
    const auto ok = out.openedOk() && png.writeImageToStream (image, out);
    std::cout << (ok ? "wrote " : "FAILED ") << file.getFullPathName() << "\n";
    return ok;
}

juce::Image panelImage (const Theme& t, float s, bool lrMode)
{
    // Rounding up keeps the last half row: at scale 1 the height 362.5 becomes 363.
    juce::Image image (juce::Image::ARGB, (int) std::ceil (919 * s), (int) std::ceil (362.5f * s), true);
    juce::Graphics g (image);
    drawPanel (g, t, s, lrMode);
    return image;
}

// Fills the background and runs paint at once, before returning. The callbacks in main name their
// theme themselves, so it must be the same one as t for the background to match.
juce::Image sheet (int w, int h, const Theme& t, std::function<void (juce::Graphics&)> paint)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (t[36]));
    paint (g);
    return image;
}
} // namespace

// Returns 2 without an output folder, 1 if an image could not be written, and 0 otherwise.
int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: resource_gallery <output folder>\n";
        return 2;
    }
    // JUCE has to be initialised before images and drawables are used; being declared first, this
    // object is also destroyed last.
    juce::ScopedJuceInitialiser_GUI gui;
    // An absolute argument is taken as it is, a relative one starts from the working directory.
    const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    // An existing folder is left alone. If the folder cannot be created, the failure shows up in
    // the save calls.
    dir.createDirectory();
    bool ok = true;

    // The &= operator does not short-circuit, so the remaining sheets are still attempted after a
    // failure.
    ok &= save (panelImage (classic, 1.0f, true), dir.getChildFile ("panel_classic_s1.png"));
    ok &= save (panelImage (classic, 2.0f, true), dir.getChildFile ("panel_classic_s2.png"));
    ok &= save (panelImage (nordic, 2.0f, false), dir.getChildFile ("panel_nordic_s2.png"));

    // Knobs at 4x: min, middle and max, lit and bypassed.
    ok &= save (sheet (1400, 900, classic, [] (juce::Graphics& g) {
                    const float angles[] = { -150.0f, 0.0f, 150.0f };
                    for (int i = 0; i < 3; ++i)
                        drawKnob (g, bigKnob, { 20.0f + i * 420.0f, 20.0f, 400.0f, 400.0f }, angles[i],
                                  { { key1, 13 }, { key2, 14 }, { key3, 15 } }, 12, 16, 17, classic, i == 2);
                    // The middle angle is not the centre: -27 lies 108 of 270 degrees, or 40 %,
                    // along the way from -135 to 135.
                    const float small[] = { -135.0f, -27.0f, 135.0f };
                    for (int i = 0; i < 3; ++i)
                        drawKnob (g, mediumKnob, { 20.0f + i * 270.0f, 450.0f, 248.0f, 248.0f }, small[i], { { key1, 27 } },
                                  27, 28, 29, classic);
                    drawKnob (g, smallKnob, { 840.0f, 450.0f, 156.0f, 156.0f }, small[0], { { key1, 19 } }, 19, 20, 21, classic);
                    drawKnob (g, smallKnob, { 1010.0f, 450.0f, 156.0f, 156.0f }, small[1], { { key1, 23 } }, 23, 24, 25, classic);
                    drawKnob (g, smallKnob, { 1180.0f, 450.0f, 156.0f, 156.0f }, small[2], { { key1, 31 } }, 31, 32, 33, classic, true);
                    // A second base for the small knob, shown alone because no Knob entry uses it.
                    drawLayer (g, "knob_small_7_270_0_svg", { 840.0f, 640.0f, 156.0f, 156.0f }, { { key1, 19 } }, classic);
                }),
                dir.getChildFile ("knobs_x4.png"));

    // Buttons at 4x: off, on, on while bypassed.
    ok &= save (sheet (1400, 1300, classic, [] (juce::Graphics& g) {
                    struct Row
                    {
                        // Points at the namespace-level constants, which outlive the rows.
                        const ButtonFamily* f;
                        float w, h;
                        std::vector<Link> off, on;
                    };
                    const std::vector<Row> rows { { &bigRect, 440, 440, { { redDark, 1 } }, { { red, 0 } } },
                                                  { &medRect, 288, 288, { { redDark, 12 } }, { { red, 11 } } },
                                                  { &lr, 288, 288, { { greenDark, 3 }, { redDark, 6 } }, { { green, 2 }, { red, 5 } } },
                                                  { &ms, 288, 288, { { blueDark, 8 }, { purpleDark, 10 } }, { { blue, 7 }, { purple, 9 } } },
                                                  { &tinyRound, 152, 152, { { redDark, 31 } }, { { red, 30 } } },
                                                  { &smallRound, 240, 240, { { redDark, 31 } }, { { red, 30 } } } };
                    float x = 10, y = 10, rowH = 0;
                    for (const auto& r : rows)
                    {
                        // Starts a new line when the three states would not fit. The first family
                        // needs 10 + 3 * 440 = 1330 and stays; x then becomes 1350, so the next
                        // one, 864 wide, moves to x = 10 and y = 10 + 440 + 10 = 460.
                        if (x + 3 * r.w > 1400)
                        {
                            x = 10;
                            y += rowH + 10;
                            rowH = 0;
                        }
                        // The states are s = 0 off, s = 1 on, and s = 2 on but bypassed.
                        for (int s = 0; s < 3; ++s)
                            drawButton (g, *r.f, { x + s * r.w, y, r.w, r.h }, s > 0, r.off, r.on, classic, s == 2);
                        x += 3 * r.w + 20;
                        // The tallest family in the line sets how far the next wrap moves down.
                        rowH = std::max (rowH, r.h);
                    }
                    drawLayer (g, "button_ms_m_on_3_svg", { 1100.0f, 1000.0f, 144.0f, 144.0f }, { { blue, 7 } }, classic);
                    drawLayer (g, "button_ms_s_on_3_svg", { 1250.0f, 1000.0f, 144.0f, 144.0f }, { { purple, 9 } }, classic);
                }),
                dir.getChildFile ("buttons_x4.png"));

    // Toolbar icons, bars, captions, handles and the logo at 4x.
    ok &= save (sheet (1400, 900, classic, [] (juce::Graphics& g) {
                    const char* icons[] = { "delta_toolbar_off_svg", "delta_toolbar_on_svg", "sidechain_toolbar_off_svg",
                                            "sidechain_toolbar_on_svg", "theme_toolbar_off_svg", "theme_toolbar_on_svg",
                                            "oversampling_toolbar_off_svg", "oversampling_toolbar_on_svg" };
                    // Every icon gets both links, since a key that its drawing does not contain
                    // changes nothing. The second loop repeats the icons at half this size.
                    for (int i = 0; i < 8; ++i)
                        drawLayer (g, icons[i], { 10.0f + i * 110.0f, 10.0f, 96.0f, 88.0f },
                                   { { yellow, 34 }, { yellowDark, 35 } }, classic);
                    for (int i = 0; i < 8; ++i)
                        drawLayer (g, icons[i], { 10.0f + i * 110.0f, 110.0f, 48.0f, 44.0f },
                                   { { yellow, 34 }, { yellowDark, 35 } }, classic);
                    // The boxes are four times the layout units used in drawPanel, so 59 x 40
                    // becomes 236 x 160 and 78 x 40 becomes 312 x 160.
                    drawLayer (g, "ch_link_green_svg", { 10, 200, 236, 160 }, { { greenBright, 4 } }, classic);
                    drawLayer (g, "ch_link_red_svg", { 250, 200, 236, 160 }, { { red, 5 } }, classic);
                    drawLayer (g, "ch_weight_blue_svg", { 500, 200, 312, 160 }, { { blue, 7 } }, classic);
                    drawLayer (g, "ch_weight_purple_svg", { 500, 200, 312, 160 }, { { purple, 9 } }, classic);
                    drawLayer (g, "ch_link_text_svg", { 10, 380, 312, 68 }, {}, classic);
                    drawLayer (g, "ch_weight_text_svg", { 340, 380, 312, 68 }, {}, classic);
                    drawLayer (g, "depth_curve_text_svg", { 900, 10, 72, 992 }, { { yellow, 11 } }, classic);
                    drawLayer (g, "timing_curve_text_svg", { 990, 10, 72, 992 }, { { blue, 18 } }, classic);
                    drawLayer (g, "guard_curve_text_svg", { 1080, 10, 72, 992 }, { { purple, 22 } }, classic);
                    drawLayer (g, "drag_handle_svg", { 10, 480, 104, 104 }, { { red, 11 } }, classic);
                    // The same red artwork takes entries 18 and 22 here, with the ring once at
                    // full and once at half opacity.
                    drawLayer (g, "drag_handle_svg", { 130, 480, 104, 104 }, { { red, 18 } }, classic);
                    drawLayer (g, "drag_handle_ring_svg", { 130, 480, 104, 104 }, { { red, 18 } }, classic);
                    drawLayer (g, "drag_handle_svg", { 250, 480, 104, 104 }, { { red, 22 } }, classic);
                    drawLayer (g, "drag_handle_ring_svg", { 250, 480, 104, 104 }, { { red, 22 } }, classic, 0.0f, 0.5f);
                    drawLayer (g, "kv_logo_svg", { 400, 480, 124, 152 }, {}, classic);
                    // These are bitmaps without text to recolour, so they bypass drawLayer. Only
                    // the first element spells out std::pair; it fixes the element type for the
                    // others.
                    for (auto [name, x] : { std::pair { "companylogo_png", 560 }, { "Knob_Noise_png", 660 },
                                            { "Knob_Metallic_Highlight_png", 760 }, { "softMask_png", 900 } })
                    {
                        int size = 0;
                        const auto* data = BinaryData::getNamedResource (name, size);
                        auto image = juce::ImageCache::getFromMemory (data, size);
                        // Unlike drawLayer, this overload stretches the image to fill the square
                        // by default.
                        g.drawImage (image, juce::Rectangle<float> ((float) x, 480.0f, 128.0f, 128.0f));
                    }
                }),
                dir.getChildFile ("details_x4.png"));
    return ok ? 0 : 1;
}
