#pragma once

#include "gui/KV_Geometry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>
#include <vector>

class KV_ShortcutOverlay;
class KV_Slider;

//==============================================================================
// The hover help of the product editor: while help mode is on, a transparent
// KV_HelpOverlay lies over the whole editor, looks at the pointer every 100 ms
// and opens a KV_HelpTip (a small always-on-top desktop window) beside the
// control or help area under it. The decisions (mark-up, placement, the
// shortcut line) are plain functions below, so they can be checked without a
// display. Message thread only.
//==============================================================================

// Where a tip goes relative to its target.
namespace KV_HelpSide
{
enum : int
{
    below = 0,
    left = 1,
    above = 2,
    right = 3,
    automaticAbove = -1 // any negative value: above, like `above`
};
} // namespace KV_HelpSide

// A fixed help area of the overlay, in editor coordinates.
struct KV_HelpArea
{
    juce::Rectangle<int> bounds;
    juce::String title;
    juce::String text;
    int side = KV_HelpSide::below;
};

//==============================================================================
// The help texts that the editor installs itself (the controls of the main
// panel carry their own).
namespace KV_HelpTexts
{
extern const char* const undoRedoTitle;
extern const char* const undoRedoText;
extern const char* const presetsTitle;
extern const char* const presetsText;
extern const char* const abCompareTitle;
extern const char* const abCompareText;
extern const char* const settingsTitle;
extern const char* const settingsText;
extern const char* const helpTitle;
extern const char* const helpText;
extern const char* const spectrumTitle;
extern const char* const spectrumText;
} // namespace KV_HelpTexts

//==============================================================================
// The body mark-up: "\n" breaks a line, a line starting with "- " (after any
// leading blanks) is a bullet, a line starting with "Note:" is italic,
// **text** is semibold and *text* italic. A marker that is never closed is
// shown as it stands and the text after it is read on.
namespace KV_HelpMarkup
{
enum class Style
{
    regular,
    semibold,
    italic
};

struct Run
{
    juce::String text;
    Style style = Style::regular;

    bool operator== (const Run& o) const { return text == o.text && style == o.style; }
};

struct Line
{
    bool empty = false;  // nothing at all on the line: half a line of space
    bool bullet = false; // drawn with a bullet, indented
    juce::String content; // the text to lay out (without the bullet's "- ")
};

// The text split at every "\n"; two breaks in a row give an empty line.
std::vector<Line> splitLines (const juce::String& text);

// The styled runs of one line's content. Markers are dropped; runs that end
// up empty are left out and neighbouring runs of one style are joined.
std::vector<Run> splitRuns (const juce::String& content);
} // namespace KV_HelpMarkup

//==============================================================================
// Placement arithmetic. r(v) is v + 0.5 truncated, as every tip length is
// rounded.
namespace KV_HelpMath
{
inline int r (float v) noexcept { return static_cast<int> (v + 0.5f); }

// The side a target's tip goes to in an editor of w x h: right of targets in
// the left quarter, left of those in the right quarter, otherwise below in the
// upper half and above in the lower half.
int sideFor (juce::Rectangle<int> target, int editorWidth, int editorHeight) noexcept;

// An asset slider's editor rectangle from its design rectangle and scale
// (0 or less counts as 1): every value × s × 0.5 rounded, moved down by the
// toolbar.
juce::Rectangle<int> sliderBounds (juce::Rectangle<float> core, float scale, int toolbarHeight) noexcept;

// The union of the rectangles that are not empty (empty when all are).
juce::Rectangle<int> unionOfNonEmpty (std::initializer_list<juce::Rectangle<int>> rects) noexcept;

// The bubble's size for a body of that height at scale s, and the gap M kept
// between target and bubble (also the tip window's margin around the bubble).
struct BubbleSize
{
    int width = 0;
    int height = 0;
    int margin = 0;
};
BubbleSize bubbleSize (float scale, float bodyHeight) noexcept;
// The width the body text is laid out at for calcBounds.
int bodyWidth (float scale) noexcept;

// The bubble of w x h placed at `gap` from the target on `side`.
juce::Rectangle<int> placeBubble (juce::Rectangle<int> target, int side, int w, int h, int gap) noexcept;

// The bubble moved into the screens when the displays do not cover it: into
// the first display it overlaps, or, overlapping none, the first display the
// target overlaps (left edge, then right; top, then bottom). Without displays,
// or when neither bubble nor target is on any, it stays.
juce::Rectangle<int> fitToDisplays (juce::Rectangle<int> bubble, juce::Rectangle<int> target,
                                    const juce::RectangleList<int>& displays);

// The tip window's screen bounds: the fitted bubble with the margin around it.
juce::Rectangle<int> tipBounds (juce::Rectangle<int> target, int side, float scale, float bodyHeight,
                                const juce::RectangleList<int>& displays);

// The arrow from the bubble towards the target's centre, in the tip's own
// coordinates. None when the tip window lies inside the target.
struct Arrow
{
    enum Edge
    {
        none,
        top,
        bottom,
        right,
        left
    };
    Edge edge = none;
    juce::Point<float> base1, base2, apex;
};
Arrow arrowFor (juce::Rectangle<int> tipScreenBounds, juce::Rectangle<int> target, float scale) noexcept;
} // namespace KV_HelpMath

//==============================================================================
// The shortcut line under a control's help text, from a snapshot of the
// shortcut editor's bindings.
namespace KV_HelpShortcuts
{
inline constexpr int shiftPseudoKey = 0xF0001; // as the key handler's SHIFT_PSEUDO_KEY
inline constexpr int altPseudoKey = 0xF0002;   // as the key handler's ALT_PSEUDO_KEY

struct Slot
{
    juce::String name;
    int keyCode = 0; // 0 (or less): no key
};
struct Row
{
    std::vector<Slot> slots;
    bool enabled = true;
};
struct Bindings
{
    bool enabled = false; // the "Enable" option
    std::vector<Row> rows;
};

// How a key code reads, as the key handler shows it: "Shift", "Alt", the
// upper-case character of a code from 1 to 127, "-" for anything else.
juce::String keyText (int keyCode);

// "\n\nShortcut: Press **D** to toggle", "... Hold **Shift** to temporarily
// activate" (a Shift or Alt pseudo key, or a "focus_" slot), "...: **Q** /
// **W** to adjust" for a pair; empty when shortcuts are off, the row is off,
// or no key is bound.
juce::String suffix (const Bindings& bindings, const juce::String& slot1, const juce::String& slot2);

// A snapshot of anything laid out like the shortcut editor: an `enabled`
// option and `rows`, each with `enabled` and `slots` of `name` and `keyCode`.
template <typename ShortcutEditor>
Bindings bindingsOf (const ShortcutEditor& editor)
{
    Bindings b;
    b.enabled = editor.enabled;
    b.rows.reserve (editor.rows.size());
    for (const auto& row : editor.rows)
    {
        Row out;
        out.enabled = row.enabled;
        for (const auto& slot : row.slots)
            out.slots.push_back ({ slot.name, slot.keyCode });
        b.rows.push_back (std::move (out));
    }
    return b;
}
} // namespace KV_HelpShortcuts

//==============================================================================
// The tip window: a bubble with an arrow towards its target, a bold title and
// the formatted body. It lives on the desktop (the overlay puts it there),
// takes no clicks and no keys, and is sized by calcBounds.
class KV_HelpTip : public juce::Component
{
public:
    KV_HelpTip();
    ~KV_HelpTip() override;

    // The tip window's screen bounds for the current content, fitted to the
    // user areas of the displays (or to `displayAreas` when set).
    juce::Rectangle<int> calcBounds();

    // Lays `text` out at that width and returns its height; draws it at
    // (x, y) when g is given and draw is set. The layout is kept until the
    // text, width or scale change, so repaints do not lay it out again.
    float layoutBody (juce::Graphics* g, const juce::String& text, float x, float y, float width, bool draw);

    void paint (juce::Graphics& g) override;

    juce::Rectangle<int> targetArea; // screen coordinates
    juce::String title;
    juce::String text;
    float scale = 1.0f; // UI scale × host scale; 0 or less counts as 1
    int side = -1;
    juce::Colour background { 0xff2a2a2a };

    // Replaces the desktop's displays for calcBounds when set (tests).
    std::function<juce::RectangleList<int>()> displayAreas;

private:
    float effectiveScale() const noexcept { return scale > 0.0f ? scale : 1.0f; }

    struct BodyLine
    {
        bool bullet = false;
        float x = 0.0f; // relative to the body's origin
        float y = 0.0f;
        float width = 0.0f;
        juce::TextLayout layout;
    };
    juce::String cachedText;
    float cachedWidth = -1.0f;
    float cachedScale = -1.0f;
    float cachedHeight = 0.0f;
    std::vector<BodyLine> cachedLines;
    juce::Path shape; // bubble and arrow, rebuilt per paint

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KV_HelpTip)
};

//==============================================================================
// The help mode's layer over the editor. It takes no clicks and paints
// nothing; its timer checks the pointer every 100 ms and shows, moves or hides
// the tip. The editor creates it when help is switched on, registers the
// targets (again whenever it is resized) and destroys it when help is
// switched off, which also takes the tip off the desktop.
class KV_HelpOverlay : public juce::Component, public juce::Timer
{
public:
    // A control that carries its own help (a component that is also a
    // KV_HelpProvider). yOffset moves its bounds into editor coordinates.
    struct ProviderEntry
    {
        juce::Component::SafePointer<juce::Component> component;
        int yOffset = 0;
        int side = 0;
    };

    // An asset slider (not a component itself) with its editor rectangle.
    // The slider must outlive the entry's use: the owner registers again or
    // destroys the overlay before it destroys the slider.
    struct SliderEntry
    {
        KV_Slider* slider = nullptr;
        juce::Rectangle<int> bounds;
        int side = 0;
    };

    // The toolbar controls the three toolbar help areas cover, in editor
    // coordinates (empty rectangles add nothing).
    struct ToolbarControls
    {
        juce::Rectangle<int> undo, redo, prevPreset, nextPreset, presetBox, stateB, copyAB;
    };

    // What lies under a point, before the shortcut line is added.
    struct Hit
    {
        int id = -1; // provider index, 10000 + area index, 20000 + slider index
        juce::String title;
        juce::String text;
        KV_HelpProvider* provider = nullptr; // null for areas
        juce::Rectangle<int> target;         // editor coordinates
        int side = -1;
    };

    // What the check reads from the desktop.
    struct PointerState
    {
        bool windowFocused = false;
        int clickCounter = 0;
        juce::Point<int> position; // relative to the overlay
        bool dragging = false;
    };

    static constexpr int areaIdBase = 10000;
    static constexpr int sliderIdBase = 20000;
    static constexpr int checkIntervalMs = 100;

    // Puts the (hidden) tip on the desktop and starts the check.
    KV_HelpOverlay();
    ~KV_HelpOverlay() override;

    void paint (juce::Graphics&) override {}

    // The 100 ms check: reads the desktop and runs checkPointer.
    void timerCallback() override;
    // The desktop as the check sees it: the focus of the editor's window, the
    // desktop's click counter, the pointer and whether the main mouse source
    // drags. Virtual so that a test can stand in for the shared pointer.
    virtual PointerState readPointerState() const;
    // One check with the given desktop state.
    void checkPointer (const PointerState& state);
    // The target under p (editor coordinates): providers first, then sliders,
    // then the smallest area. id -1 when there is none.
    Hit findTarget (juce::Point<int> p) const;

    // The shortcut line for a provider, or empty.
    juce::String buildShortcutSuffix (KV_HelpProvider* provider) const;

    //==============================================================================
    // Registration. The sides follow the side rule in an editor of that size.

    // The tip's scale (UI scale × host scale) and its colour: the panel
    // background brightened by 0.1.
    void configureTip (float tipScale, juce::Colour panelBackground);
    void clearTargets();
    // Adds a component that is a KV_HelpProvider with a help title; a KV_Button
    // is targeted by its hit bounds. Returns whether it was added.
    bool addProvider (juce::Component* component, int yOffset, juce::Point<int> editorSize);
    // Adds an asset slider with a help title. Returns whether it was added.
    bool addSlider (KV_Slider* slider, int toolbarHeight, juce::Point<int> editorSize);
    // "Undo / Redo", "Preset Management" and "A/B Compare", below the toolbar.
    void addToolbarAreas (const ToolbarControls& controls);
    // "Spectrum Display" over the analyser plot, its tip above.
    void addSpectrumDisplayArea (float uiScale, int toolbarHeight);

    //==============================================================================
    KV_HelpTip tip;
    std::vector<KV_HelpArea> areas;
    std::vector<ProviderEntry> providers;
    std::vector<SliderEntry> sliders;
    int hoveredId = -1;
    int lastClickCount = 0;
    juce::String shownTitle;
    juce::String shownText;
    juce::Rectangle<int> shownArea; // screen coordinates
    int shownSide = -1;

    // The editor's shortcut editor (not owned; it outlives the overlay), whose
    // current bindings the shortcut line shows. No shortcut line while null.
    KV_ShortcutOverlay* shortcutOverlay = nullptr;

private:
    void hideTip();
    void showShownContent();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KV_HelpOverlay)
};
