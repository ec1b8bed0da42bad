// Renders every look-and-feel of the library at the UI scales 1, 1.25, 1.5 and 2
// into one PNG, to look at: one column per scale, one band per look-and-feel.
// Each band shows the widgets drawn through that look-and-feel at sizes
// multiplied by the scale. Run it under a display (for example xvfb-run):
//
//     lookandfeel_gallery [output.png]
#include "lookandfeel/FontManager.h"
#include "lookandfeel/LookAndFeelContextMenu.h"
#include "lookandfeel/LookAndFeelOverlay.h"
#include "lookandfeel/LookAndFeelOverlayButton.h"
#include "lookandfeel/LookAndFeelOverlayVariants.h"
#include "lookandfeel/LookAndFeelQVL.h"
#include "lookandfeel/LookAndFeelToolbar.h"
#include "lookandfeel/ScalableLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace
{
// Each entry makes one column. The column arrays and loops take their length from this array, so a
// scale can be added or removed here alone.
constexpr float galleryScales[] = { 1.0f, 1.25f, 1.5f, 2.0f };
constexpr int gap = 10;           // between widgets, times the scale
constexpr int cellMargin = 12;    // around a cell's content, fixed
constexpr int captionHeight = 30; // the band's caption strip, fixed

// Scales a size given for scale 1 and rounds it to whole pixels: sc (84, 1.25f) is 105. Widget
// sizes go through here so that neighbouring widgets keep integer positions.
int sc (float n, float s) { return juce::roundToInt (n * s); }

// Makes a one-character string, so an icon can be passed to setButtonText just like a word.
juce::String glyph (int codePoint) { return juce::String::charToString ((juce::juce_wchar) codePoint); }

// What a band's buttons say: words, icon glyphs, or the A/B state switch.
enum class Texts
{
    words,
    symbols,
    // Differs from symbols in addButtons, which takes another glyph list and an orange "on" text
    // colour; addToggles treats the two alike.
    toolbarSymbols,
    // Changes the toggles, which all read "A/B" and become narrower. addButtons has no case for it
    // and falls back to the state names.
    stateSwitch
};

// Can be moved but not copied, because it owns its look-and-feel through a unique_ptr. The look
// lives as long as the band and is reused for each scale.
struct Band
{
    juce::String caption;
    std::unique_ptr<juce::ScalableLookAndFeel> lookAndFeel; // null: the painters of LookAndFeelQVL
    juce::Colour background;
    Texts texts = Texts::words;
    bool titleBar = false;             // the overlay's document window title bar
    // When set, addButtons stores a blue as textColourOnId on each of its buttons.
    bool swatch = false;               // the colour swatch button's colour
};

// Paints `c` with its top-left corner at (x, y) of g.
void paintAt (juce::Graphics& g, juce::Component& c, int x, int y)
{
    // Restores origin and clip on return, so the caller's next drawing is not shifted.
    juce::Graphics::ScopedSaveState state (g);
    // The origin has to move before the clip is set, because getLocalBounds() starts at (0, 0) in
    // the component's own coordinates.
    g.setOrigin (x, y);
    g.reduceClipRegion (c.getLocalBounds());
    // Draws the component with its children, without a window or a message loop. The true makes
    // JUCE ignore the component's own alpha level.
    c.paintEntireComponent (g, true);
}

// Content drawn into a cell, growing its extent as widgets are placed.
class Cell
{
public:
    Cell (float scale, juce::Colour background) : s (scale), bg (background) {}

    // Queues a drawing of w x h at the current row position.
    void add (int w, int h, std::function<void (juce::Graphics&)> paint)
    {
        // Nothing is painted yet: the function is stored and runs in render(). Whatever it
        // captures by reference must therefore still exist then, which is why components are kept
        // in Widgets.
        items.push_back ({ { x, y, w, h }, std::move (paint) });
        x += w + sc ((float) gap, s);
        rowHeight = std::max (rowHeight, h);
        // x already includes the gap after the widget, so the width does too. At scale 1 a lone
        // widget 84 wide gives x = 94, and an image of 94 + 24 = 118.
        width = std::max (width, x);
    }

    void newRow()
    {
        // Moves down by the tallest item of the row just ended. On a row without items only the
        // gap is added. The width stays, since it is the maximum over all rows.
        y += rowHeight + sc ((float) gap, s);
        x = 0;
        rowHeight = 0;
    }

    juce::Image render() const
    {
        // The current row is counted through rowHeight, so no newRow() is needed after the last
        // widget; one would add an empty gap at the bottom.
        const int w = width + 2 * cellMargin, h = y + rowHeight + 2 * cellMargin;
        // The software image type keeps the pixels in ordinary memory. The lower limit of 1 avoids
        // creating an image without area.
        juce::Image image (juce::Image::ARGB, std::max (1, w), std::max (1, h), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (bg);
        for (const auto& item : items)
        {
            juce::Graphics::ScopedSaveState state (g);
            // Item positions are relative to the content, so the margin is added here once and
            // callers never deal with it.
            g.setOrigin (item.area.getPosition() + juce::Point<int> (cellMargin, cellMargin));
            // Limits each painter to the box it asked for, so one that draws beyond its bounds
            // can't spoil its neighbours.
            g.reduceClipRegion (0, 0, item.area.getWidth(), item.area.getHeight());
            item.paint (g);
        }
        return image;
    }

private:
    struct Item
    {
        juce::Rectangle<int> area;
        std::function<void (juce::Graphics&)> paint;
    };

    float s;
    juce::Colour bg;
    std::vector<Item> items;
    int x = 0, y = 0, rowHeight = 0, width = 0;
};

// The widgets of one look-and-feel at one scale. Components live as long as
// the cell is being built and rendered.
struct Widgets
{
    // Owns the components that queued paint functions refer to. Holding pointers keeps each
    // component at the same address when the vector grows.
    std::vector<std::unique_ptr<juce::Component>> keep;

    template <typename C, typename... Args>
    C& make (juce::LookAndFeel& lf, Args&&... args)
    {
        auto c = std::make_unique<C> (std::forward<Args> (args)...);
        // The component does not own the look; the look has to outlive it or be detached first, as
        // the destructor does.
        c->setLookAndFeel (&lf);
        // The reference is taken before the move, because c is null afterwards.
        auto& ref = *c;
        keep.push_back (std::move (c));
        return ref;
    }

    // Detaches the looks before the components are destroyed, so none still refers to its look
    // while being torn down. This also covers components put into keep directly, without make().
    ~Widgets()
    {
        for (auto& c : keep)
            c->setLookAndFeel (nullptr);
    }
};

// Queues one button per state and calls the look's painters directly. Hover and press are passed
// as arguments since there is no mouse; enabled and toggled are set on the button, where a painter
// can query them.
void addButtons (Cell& cell, Widgets& widgets, juce::LookAndFeel& lf, const Band& band, float s)
{
    struct State
    {
        const char* name;
        bool over, down, enabled, on;
    };
    // The position in this list also picks the glyph, so both glyph arrays below need an entry for
    // each state, in the same order.
    const State states[] = { { "Normal", false, false, true, false },  { "Over", true, false, true, false },
                             { "Down", true, true, true, false },      { "Disabled", false, false, false, false },
                             { "On", false, false, true, true } };
    const int symbolGlyphs[] = { FontAwesomeIcons::cog, FontAwesomeIcons::question, FontAwesomeIcons::trash,
                                 FontAwesomeIcons::folderOpen, FontAwesomeIcons::check };
    const int toolbarGlyphs[] = { FontAwesomeIcons::arrowLeft, FontAwesomeIcons::arrowRight, FontAwesomeIcons::question,
                                  FontAwesomeIcons::cog, FontAwesomeIcons::question };

    int i = 0;
    for (const auto& st : states)
    {
        auto& b = widgets.make<juce::TextButton> (lf);
        const bool icon = band.texts == Texts::symbols || band.texts == Texts::toolbarSymbols;
        // The state name is the fallback, used for words and also for stateSwitch.
        b.setButtonText (band.texts == Texts::symbols          ? glyph (symbolGlyphs[i])
                         : band.texts == Texts::toolbarSymbols ? glyph (toolbarGlyphs[i])
                                                               : juce::String (st.name));
        b.setEnabled (st.enabled);
        b.setToggleState (st.on, juce::dontSendNotification);
        if (band.swatch)
            b.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff2f7fd0));
        // Runs after the swatch colour and sets the same colour id, so orange would win if a band
        // asked for both.
        if (band.texts == Texts::toolbarSymbols && st.on)
            b.setColour (juce::TextButton::textColourOnId, juce::Colours::orange);
        b.setSize (icon ? sc (30, s) : sc (84, s), sc (26, s));
        // st is captured by value because the loop variable is gone when render() runs. The button
        // is captured by reference, as widgets keeps it alive.
        cell.add (b.getWidth(), b.getHeight(), [&lf, &b, st] (juce::Graphics& g)
        {
            // Chooses the background colour as TextButton does when it paints itself: the "on"
            // colour for a toggled button, otherwise the normal one.
            const auto colourId = b.getToggleState() ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId;
            lf.drawButtonBackground (g, b, b.findColour (colourId), st.over, st.down);
            lf.drawButtonText (g, b, st.over, st.down);
        });
        ++i;
    }
}

void addToggles (Cell& cell, Widgets& widgets, juce::LookAndFeel& lf, const Band& band, float s)
{
    struct State
    {
        const char* name;
        bool over, down, on, enabled;
    };
    const State states[] = { { "Toggle off", false, false, false, true },
                             { "Toggle on", false, false, true, true },
                             { "Over", true, false, false, true },
                             { "Disabled on", false, false, true, false } };
    // Matched to the states by index, so the two arrays and the loop limit of 4 have to change
    // together.
    const int symbolGlyphs[] = { FontAwesomeIcons::arrowDown, FontAwesomeIcons::check, FontAwesomeIcons::caretUp,
                                 FontAwesomeIcons::caretDown };
    for (int i = 0; i < 4; ++i)
    {
        const auto& st = states[i];
        auto& t = widgets.make<juce::ToggleButton> (lf);
        const bool icon = band.texts == Texts::symbols || band.texts == Texts::toolbarSymbols;
        // With icons the text is a glyph, and with the A/B switch it is the same for all four, so
        // there the states differ only in how the look draws them.
        t.setButtonText (icon ? glyph (symbolGlyphs[i]) : band.texts == Texts::stateSwitch ? juce::String ("A/B") : juce::String (st.name));
        t.setToggleState (st.on, juce::dontSendNotification);
        t.setEnabled (st.enabled);
        // Width at scale 1, before scaling. At 1.5 the three cases come to 45, 72 and 195 pixels.
        const int w = icon ? 30 : band.texts == Texts::stateSwitch ? 48 : 130;
        t.setSize (sc ((float) w, s), sc (26, s));
        cell.add (t.getWidth(), t.getHeight(), [&lf, &t, st] (juce::Graphics& g) { lf.drawToggleButton (g, t, st.over, st.down); });
    }
}

// These widgets are painted as whole components through paintAt, so their own paint code calls the
// look, unlike the buttons and toggles, whose painters are called directly.
void addTextWidgets (Cell& cell, Widgets& widgets, juce::LookAndFeel& lf, float s)
{
    auto& label = widgets.make<juce::Label> (lf, "label", "Label text");
    // The font height is multiplied by hand: it is set on the label itself, so it would otherwise
    // stay at 14 in every column.
    label.setFont (FontManager::getRegularFont (14.0f * s, false));
    label.setSize (sc (150, s), sc (26, s));
    cell.add (label.getWidth(), label.getHeight(), [&label] (juce::Graphics& g) { paintAt (g, label, 0, 0); });

    auto& disabledLabel = widgets.make<juce::Label> (lf, "label", "Disabled label");
    disabledLabel.setFont (FontManager::getRegularFont (14.0f * s, false));
    disabledLabel.setEnabled (false);
    disabledLabel.setSize (sc (180, s), sc (26, s));
    cell.add (disabledLabel.getWidth(), disabledLabel.getHeight(), [&disabledLabel] (juce::Graphics& g) { paintAt (g, disabledLabel, 0, 0); });

    auto& editor = widgets.make<juce::TextEditor> (lf);
    // Has to come before setText, because a TextEditor applies its font to text inserted
    // afterwards.
    editor.setFont (FontManager::getRegularFont (14.0f * s, false));
    editor.setSize (sc (150, s), sc (26, s));
    // The false suppresses the text-change message, which nobody listens for here.
    editor.setText ("Text editor", false);
    cell.add (editor.getWidth(), editor.getHeight(), [&editor] (juce::Graphics& g) { paintAt (g, editor, 0, 0); });

    auto& combo = widgets.make<juce::ComboBox> (lf);
    combo.addItem ("Preset one", 1);
    combo.addItem ("Preset two", 2);
    // Selects by item id, not by index, so 1 means "Preset one".
    combo.setSelectedId (1, juce::dontSendNotification);
    combo.setSize (sc (150, s), sc (26, s));
    cell.add (combo.getWidth(), combo.getHeight(), [&combo] (juce::Graphics& g) { paintAt (g, combo, 0, 0); });
}

// A popup menu drawn the way JUCE's menu window lays it out: the background,
// then each item at its ideal height through the item, separator and header painters.
void addMenu (Cell& cell, juce::LookAndFeel& lf, float s)
{
    struct Item
    {
        juce::String text, shortcut;
        bool header = false, separator = false, active = true, highlighted = false, ticked = false, subMenu = false;
    };
    //                                text, shortcut, header, separator, active, highlighted, ticked, subMenu
    const std::vector<Item> items = { { "Section header", {}, true, false, true, false, false, false },
                                      { "Plain item", {}, false, false, true, false, false, false },
                                      { "Highlighted item", {}, false, false, true, true, false, false },
                                      { "Ticked item", "Ctrl+T", false, false, true, false, true, false },
                                      { "Inactive item", {}, false, false, false, false, false, false },
                                      { "Inactive highlighted", {}, false, false, false, true, false, false },
                                      { "Submenu", {}, false, false, true, false, false, true },
                                      { {}, {}, false, true, true, false, false, false },
                                      { "Last item", {}, false, false, true, false, false, false } };

    // Asked from the look while the cell is being built, so lf.scale must already be set for this
    // column.
    const int border = lf.getPopupMenuBorderSize();
    std::vector<juce::Rectangle<int>> areas;
    // The menu is at least sc (150, s) wide and grows to its widest item. y starts below the top
    // border.
    int width = sc (150, s), y = border;
    for (const auto& item : items)
    {
        // Starting values only; the look receives w and h by reference and writes its ideal size
        // into them.
        int w = 80, h = 16;
        // Headers are measured as plain text and then enlarged by half in height and a quarter in
        // width, so an ideal 100 x 20 becomes 125 x 30. For other items the shortcut is measured
        // together with the text, which leaves room for both.
        if (item.header)
        {
            lf.getIdealPopupMenuItemSize (item.text, false, -1, w, h);
            h += h / 2;
            w += w / 4;
        }
        else
            lf.getIdealPopupMenuItemSize (item.shortcut.isEmpty() ? item.text : item.text + "   " + item.shortcut,
                                          item.separator, 0, w, h);
        // Stores the item's own width for now. The common width is known only after the loop, so
        // the paint function widens each area to it.
        areas.push_back ({ border, y, w, h });
        width = std::max (width, w);
        y += h;
    }
    // y already contains the top border and all items, so only the bottom border is added; the
    // width needs both sides.
    const int menuWidth = width + 2 * border, menuHeight = y + border;
    // items and areas are captured by value because they are locals of this function and are gone
    // when the cell is rendered.
    cell.add (menuWidth, menuHeight, [&lf, items, areas, width, menuWidth, menuHeight] (juce::Graphics& g)
    {
        lf.drawPopupMenuBackground (g, menuWidth, menuHeight);
        for (size_t i = 0; i < items.size(); ++i)
        {
            const auto& item = items[i];
            const auto area = areas[i].withWidth (width);
            juce::Graphics::ScopedSaveState state (g);
            if (item.header)
            {
                // The header painter gets an area that starts at (0, 0), so the origin moves to
                // the item first. No clip is set here, so a header is limited by the menu's box
                // rather than by its own row.
                g.setOrigin (area.getPosition());
                lf.drawPopupMenuSectionHeader (g, area.withZeroOrigin(), item.text);
            }
            else
            {
                g.setOrigin (area.getPosition());
                // Keeps highlights and text within the item's row. The saved state undoes both
                // origin and clip before the next item.
                g.reduceClipRegion (area.withZeroOrigin());
                lf.drawPopupMenuItem (g, area.withZeroOrigin(), item.separator, item.active, item.highlighted,
                                      item.ticked, item.subMenu, item.text, item.shortcut, nullptr, nullptr);
            }
        }
    });
}

void addTooltipAndAlert (Cell& cell, Widgets& widgets, juce::LookAndFeel& lf, float s)
{
    const juce::String tip ("A tooltip long enough to show how its text wraps onto a second line");
    // The look computes the size from the text. The point and the screen area are needed for
    // placing a real tooltip; here only the width and height of the result are used.
    const auto tipBounds = lf.getTooltipBounds (tip, { 0, 0 }, { 0, 0, sc (1200, s), sc (800, s) });
    cell.add (tipBounds.getWidth(), tipBounds.getHeight(), [&lf, tip, tipBounds] (juce::Graphics& g)
    { lf.drawTooltip (g, tip, tipBounds.getWidth(), tipBounds.getHeight()); });

    // createAlertWindow returns a raw pointer that the caller must delete, so it goes into a
    // unique_ptr at once.
    std::unique_ptr<juce::AlertWindow> alert (lf.createAlertWindow ("Alert title",
                                                                    "The message of the alert box, long enough to wrap onto a second line.",
                                                                    "OK", "Cancel", {}, juce::MessageBoxIconType::NoIcon,
                                                                    2, nullptr));
    // The window was built by the default look-and-feel; give its buttons this
    // look's height before the look lays the window out again.
    for (auto* child : alert->getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            button->setSize (button->getWidth(), lf.getAlertWindowButtonHeight());
    // Must precede the cell.add below, which reads the window's size after the new look has laid
    // it out.
    alert->setLookAndFeel (&lf);
    auto& ref = *alert;
    widgets.keep.push_back (std::move (alert));
    cell.add (ref.getWidth(), ref.getHeight(), [&ref] (juce::Graphics& g) { paintAt (g, ref, 0, 0); });
}

void addTitleBar (Cell& cell, Widgets& widgets, juce::LookAndFeel& lf, float s)
{
    // The final false keeps the window off the desktop; it is only painted into the cell.
    auto& window = widgets.make<juce::DocumentWindow> (lf, "Window title", juce::Colour (0xffeeeeee),
                                                       juce::DocumentWindow::closeButton, false);
    window.setTitleBarHeight (sc (34, s));
    window.setSize (sc (280, s), sc (70, s));
    cell.add (window.getWidth(), window.getHeight(), [&window] (juce::Graphics& g) { paintAt (g, window, 0, 0); });
}

// The value pointers on plain knob bodies, the meter pointer, and the
// painters of the same family.
void addPainters (Cell& cell, Widgets& widgets, float s)
{
    const int knob = sc (60, s);
    for (const float value : { 0.0f, 0.25f, 0.5f, 1.0f })
        cell.add (knob, knob, [knob, value, s] (juce::Graphics& g)
        {
            // The body is drawn first, since the marker goes on top and would otherwise be hidden.
            LookAndFeelQVL::drawQVLKnobBBase (g, juce::Rectangle<int> (knob, knob).toFloat().reduced (1.0f * s), s);
            LookAndFeelQVL::drawMarker (g, 0, 0, knob, knob, value, s);
        });
    const int wide = sc (100, s);
    // Uses an area wider than high, 100 x 60 at scale 1, with a round body of diameter 60 in its
    // centre, to show where the marker lands when the area is not square.
    cell.add (wide, knob, [wide, knob, s] (juce::Graphics& g)
    {
        g.setColour (juce::Colour (0xff303030));
        g.fillEllipse (juce::Rectangle<int> (wide, knob).toFloat().withSizeKeepingCentre ((float) knob, (float) knob));
        LookAndFeelQVL::drawMarker (g, 0, 0, wide, knob, 0.75f, s);
    });
    const int meter = sc (80, s);
    for (const float value : { 0.0f, 0.6f })
        cell.add (meter, meter, [meter, value, s] (juce::Graphics& g)
        {
            g.setColour (juce::Colour (0xff303030));
            g.fillEllipse (juce::Rectangle<int> (meter, meter).toFloat());
            LookAndFeelQVL::drawMarker2 (g, 0, 0, meter, meter, value, s);
        });
    cell.newRow();

    // Created without make() because no look is at hand here. It goes into keep all the same, as
    // the three knob painters below read it during render().
    auto owned = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    auto& slider = *owned;
    widgets.keep.push_back (std::move (owned));
    // The range is set before the value, because a slider constrains its value to the current
    // range.
    slider.setRange (0.0, 1.0);
    slider.setValue (0.3);
    const int big = sc (84, s);
    cell.add (big, big, [big, s] (juce::Graphics& g)
    {
        LookAndFeelQVL::drawMarkersB (g, juce::Rectangle<int> (big, big).toFloat().reduced (2.0f * s), 10, -132.0f, 264.0f,
                                      juce::Colour (0xffd0d0d0), juce::Colour (0x80000000), s);
    });
    cell.add (big, big, [big, s, &slider] (juce::Graphics& g) { LookAndFeelQVL::drawQVLKnobB (g, 0, 0, big, big, slider, s); });
    cell.add (big, big, [big, s, &slider] (juce::Graphics& g) { LookAndFeelQVL::drawQVLChickenKnob (g, 0, 0, big, big, slider, s); });
    cell.add (big, big, [big, s, &slider] (juce::Graphics& g) { LookAndFeelQVL::drawQVLChickenKnobB (g, 0, 0, big, big, slider, s); });
    cell.newRow();

    const int pw = sc (120, s), ph = sc (56, s);
    // Insets the panel by sc (8, s) on each side to leave room for what is drawn around it. At
    // scale 1, 120 x 56 becomes 104 x 40.
    const auto panel = juce::Rectangle<int> (pw, ph).toFloat().reduced (sc (8, s));
    const auto corner = 4.0f * s;
    // Passes the same inset rectangle as panel, but as separate integers: 8, 8, 104, 40 at scale
    // 1.
    cell.add (pw, ph, [pw, ph, s] (juce::Graphics& g) { LookAndFeelQVL::drawLargeDisplayBackground (g, sc (8, s), sc (8, s), pw - sc (16, s), ph - sc (16, s), true, s, true); });
    cell.add (pw, ph, [pw, ph, s] (juce::Graphics& g) { LookAndFeelQVL::drawLargeDisplayBackground (g, sc (8, s), sc (8, s), pw - sc (16, s), ph - sc (16, s), false, s, false); });
    cell.add (pw, ph, [pw, ph, s] (juce::Graphics& g) { LookAndFeelQVL::drawDisplayBackground (g, juce::Rectangle<int> (pw, ph).reduced (sc (8, s)), s); });
    cell.add (pw, ph, [pw, ph, s] (juce::Graphics& g) { LookAndFeelQVL::drawGlimraDisplayBackground (g, juce::Rectangle<int> (pw, ph).reduced (sc (8, s)), s); });
    cell.newRow();
    cell.add (pw, ph, [panel, corner, s] (juce::Graphics& g)
    {
        TovrinBackground t;
        // The scale is a field of the background struct and has to be set before the first draw
        // call.
        t.scale = s;
        t.drawBluePanel (g, panel, corner, true);
        // Drawn after the panel, which fills the same rectangle.
        t.drawEdges (g, panel, 3.0f * s, 3.0f * s, 3.0f * s, 3.0f * s);
    });
    cell.add (pw, ph, [panel, corner, s] (juce::Graphics& g)
    {
        TovrinBackground t;
        t.scale = s;
        t.drawGreyPanel (g, panel, corner);
        // The display sits inside the grey panel, 10 scaled pixels from each edge, and is drawn
        // over it.
        t.drawTovrinDisplay (g, panel.reduced (10.0f * s));
    });
    cell.add (pw, ph, [panel, corner, s] (juce::Graphics& g)
    {
        ArdexBackground a;
        a.scale = s;
        a.drawPanel (g, panel, corner, true);
        a.drawRightEdgeShadow (g, panel, 4.0f * s);
    });
    cell.add (pw, ph, [panel, corner, s] (juce::Graphics& g)
    {
        GlimraBackground gl;
        gl.scale = s;
        gl.drawColouredPanel (g, panel, corner, juce::Colour (0xff8a3a28));
        gl.drawRotatedEdge (g, panel, 8.0f);
    });
    cell.add (pw, ph, [panel, corner, s] (juce::Graphics& g)
    {
        GlimraBackground gl;
        gl.scale = s;
        gl.drawGreyPanel (g, panel, corner);
        gl.drawDisplay (g, panel.reduced (10.0f * s));
    });
}

// Builds and paints one cell. Rendering happens before returning, while widgets and the look still
// exist; the returned image holds finished pixels and no longer depends on them.
juce::Image renderCell (Band& band, float s, Widgets& widgets)
{
    Cell cell (s, band.background);
    // A band without a look takes nothing from the Band but its background; the text, title bar
    // and swatch settings are not read.
    if (band.lookAndFeel == nullptr)
    {
        addPainters (cell, widgets, s);
        return cell.render();
    }

    auto& lf = *band.lookAndFeel;
    // Set before any widget is made, because sizes are requested from the look during building.
    // The same look object serves all columns, so a cell must be fully rendered before the scale
    // changes again.
    lf.scale = s;
    addButtons (cell, widgets, lf, band, s);
    cell.newRow();
    addToggles (cell, widgets, lf, band, s);
    cell.newRow();
    addTextWidgets (cell, widgets, lf, s);
    cell.newRow();
    addMenu (cell, lf, s);
    // No newRow() before this, so the tooltip and the alert box stand beside the menu in one row.
    addTooltipAndAlert (cell, widgets, lf, s);
    if (band.titleBar)
    {
        cell.newRow();
        addTitleBar (cell, widgets, lf, s);
    }
    return cell.render();
}

// The order of the add calls is the order of the bands from top to bottom. Each look is shown on
// the background given with it.
std::vector<Band> makeBands()
{
    const juce::Colour dialog (0xffe4e4e4), dark (0xff1f1f1f), v4 (0xff323e44);
    std::vector<Band> bands;
    auto add = [&bands] (const char* caption, std::unique_ptr<juce::ScalableLookAndFeel> lf, juce::Colour bg,
                         Texts texts = Texts::words, bool titleBar = false, bool swatch = false)
    {
        Band b;
        b.caption = caption;
        b.lookAndFeel = std::move (lf);
        b.background = bg;
        b.texts = texts;
        b.titleBar = titleBar;
        b.swatch = swatch;
        // Band cannot be copied, so it is moved into the vector.
        bands.push_back (std::move (b));
    };
    add ("juce::ScalableLookAndFeel (V4 base)", std::make_unique<juce::ScalableLookAndFeel>(), v4);
    add ("LookAndFeelOverlay", std::make_unique<LookAndFeelOverlay>(), dialog, Texts::words, true);
    add ("LookAndFeelOverlaySymbol", std::make_unique<LookAndFeelOverlaySymbol>(), dialog, Texts::symbols);
    add ("LfTextEditor", std::make_unique<LfTextEditor>(), dialog);
    add ("LfBubbleTextEditor", std::make_unique<LfBubbleTextEditor>(), dialog);
    add ("LookAndFeelOverlayCheckbox", std::make_unique<LookAndFeelOverlayCheckbox>(), dialog);
    add ("LfColourComboButton", std::make_unique<LfColourComboButton>(), dialog, Texts::words, false, true);
    add ("LookAndFeelOverlayComboButton", std::make_unique<LookAndFeelOverlayComboButton>(), dialog);
    add ("LookAndFeelOverlayButton", std::make_unique<LookAndFeelOverlayButton>(), dialog);
    add ("LookAndFeelBigLabel", std::make_unique<LookAndFeelBigLabel>(), dialog);
    add ("LookAndFeelOverlayButtonDark", std::make_unique<LookAndFeelOverlayButtonDark>(), dialog);
    add ("LookAndFeelContextMenu", std::make_unique<LookAndFeelContextMenu>(), dark);
    add ("LookAndFeelToolbar", std::make_unique<LookAndFeelToolbar>(), dark);
    add ("LookAndFeelToolbarSymbol", std::make_unique<LookAndFeelToolbarSymbol>(), dark, Texts::toolbarSymbols);
    add ("LookAndFeelToolbarAB", std::make_unique<LookAndFeelToolbarAB>(), dark, Texts::stateSwitch);
    add ("LookAndFeelToolbarBA", std::make_unique<LookAndFeelToolbarBA>(), dark, Texts::stateSwitch);
    add ("LookAndFeelQVL (markers and panel painters)", nullptr, juce::Colour (0xff262626));
    return bands;
}

// Declared ahead so that the one-argument overload can call it; that one installs the default
// look, this one does the drawing.
bool renderGallery (const juce::File& file, juce::ScalableLookAndFeel& defaultLook);

// JUCE makes X errors non-fatal only for a JUCEApplication. Alert windows go
// on the desktop, and on a bare X server (no window manager, as under Xvfb)
// some window-manager atoms are missing, so their property writes fail;
// without this Xlib's default handler would end the process.
int ignoreXError (void*, void*) { return 0; }

void tolerateXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);
    // Xlib is looked up at run time, so the program does not need to link to it. If the library or
    // the symbol is not found, no handler is installed and the run continues.
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW))
        if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set (ignoreXError);
}

bool renderGallery (const juce::File& file)
{
    // As in the editor, an overlay look is JUCE's default: fonts without a
    // typeface of their own (and JUCE's own alert windows) resolve through it.
    // Installed before any text is measured, since JUCE caches the typeface a
    // font resolves to.
    LookAndFeelOverlay defaultLook;
    juce::LookAndFeel::setDefaultLookAndFeel (&defaultLook);
    const auto result = renderGallery (file, defaultLook);
    // The default is held by pointer and defaultLook is a local, so it has to be cleared before
    // the function returns.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return result;
}

bool renderGallery (const juce::File& file, juce::ScalableLookAndFeel& defaultLook)
{
    // Owns the looks, and is declared outside the loops so that they outlive the Widgets of each
    // cell.
    auto bands = makeBands();
    const int numScales = (int) std::size (galleryScales);

    // Render every cell first: columns take the widest cell of their scale,
    // bands the tallest cell of the band.
    std::vector<std::vector<juce::Image>> cells (bands.size());
    std::vector<int> columnWidths ((size_t) numScales, 0), bandHeights (bands.size(), 0);
    for (size_t b = 0; b < bands.size(); ++b)
        for (int c = 0; c < numScales; ++c)
        {
            // The default look follows the column too, since what resolves through it would
            // otherwise keep another column's scale.
            defaultLook.scale = galleryScales[c];
            // New for each cell and destroyed at the end of the pass, after the image has been
            // made.
            Widgets widgets;
            auto image = renderCell (bands[b], galleryScales[c], widgets);
            columnWidths[(size_t) c] = std::max (columnWidths[(size_t) c], image.getWidth());
            bandHeights[b] = std::max (bandHeights[b], image.getHeight());
            // Copying a juce::Image copies a reference to shared pixels, so this is cheap.
            cells[b].push_back (image);
        }

    const int separator = 2;
    // Begins with the outer separator and the header strip; each column and band then brings its
    // own separator. Columns of 100 and 120 give 2 + 102 + 122 = 226, and a band 200 high adds 30
    // + 200 + 2 = 232.
    int totalWidth = separator, totalHeight = captionHeight + separator;
    for (auto w : columnWidths)
        totalWidth += w + separator;
    for (auto h : bandHeights)
        totalHeight += captionHeight + h + separator;

    juce::Image gallery (juce::Image::RGB, totalWidth, totalHeight, true, juce::SoftwareImageType());
    juce::Graphics g (gallery);
    g.fillAll (juce::Colour (0xff808080));

    // Captions keep one size in all columns, matching the fixed height of their strips.
    const auto captionFont = FontManager::getBoldFont (16.0f, false);
    g.setFont (captionFont);

    // Column headers.
    int x = separator;
    for (int c = 0; c < numScales; ++c)
    {
        g.setColour (juce::Colour (0xff303030));
        g.fillRect (x, 0, columnWidths[(size_t) c], captionHeight);
        g.setColour (juce::Colours::white);
        g.drawText ("scale " + juce::String (galleryScales[c]), x + 8, 0, columnWidths[(size_t) c] - 16, captionHeight,
                    juce::Justification::centredLeft);
        x += columnWidths[(size_t) c] + separator;
    }

    // Must start where totalHeight did, at captionHeight + separator, and advance by the same
    // amounts, or the last band would not fit the image.
    int y = captionHeight + separator;
    for (size_t b = 0; b < bands.size(); ++b)
    {
        g.setColour (juce::Colour (0xfff4f0c8));
        g.fillRect (0, y, totalWidth, captionHeight);
        g.setColour (juce::Colours::black);
        g.drawText (bands[b].caption, 10, y, totalWidth - 20, captionHeight, juce::Justification::centredLeft);
        y += captionHeight;

        x = separator;
        for (int c = 0; c < numScales; ++c)
        {
            // The cell may be smaller than its slot, which is as wide as the widest cell of the
            // column and as high as the tallest of the band. Filling the slot first hides the
            // difference.
            g.setColour (bands[b].background);
            g.fillRect (x, y, columnWidths[(size_t) c], bandHeights[b]);
            g.drawImageAt (cells[b][(size_t) c], x, y);
            x += columnWidths[(size_t) c] + separator;
        }
        y += bandHeights[b] + separator;
    }

    // A FileOutputStream writes at the end of an existing file, so an old picture has to be
    // removed or the new PNG would be appended to it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    juce::PNGImageFormat png;
    // A failed write is reported through the return value, just like a file that can't be opened.
    return png.writeImageToStream (gallery, out);
}
} // namespace

int main (int argc, char** argv)
{
    const auto path = juce::String (argc > 1 ? argv[1] : "lookandfeel_gallery.png");
    // A relative path is resolved against the working directory; getChildFile returns an absolute
    // path unchanged.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);

    // Declared outside the block because the result is needed after JUCE has been shut down.
    bool ok = false;
    {
        // Starts JUCE's GUI side and shuts it down at the closing brace, so all components, looks
        // and fonts have to be created and released within this block.
        juce::ScopedJuceInitialiser_GUI gui;
        tolerateXErrors();
        ok = renderGallery (file);
        // Releases the font manager while JUCE is still running, and after renderGallery, whose
        // drawing needs its fonts.
        FontManager::deleteInstance();
    }
    if (! ok)
    {
        std::fprintf (stderr, "could not write %s\n", file.getFullPathName().toRawUTF8());
        return 1;
    }
    // On success the full path goes to standard output and the exit code is 0; a failure goes to
    // standard error with exit code 1, so a script can tell the two apart.
    std::printf ("%s\n", file.getFullPathName().toRawUTF8());
    return 0;
}
