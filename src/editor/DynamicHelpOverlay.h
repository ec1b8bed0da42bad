#pragma once

#include "editor/AbstractOverlay.h"
#include "lookandfeel/LookAndFeelOverlayVariants.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>
#include <memory>

// A rectangle of the editor with the key of its help text.
struct HelpArea
{
    juce::Rectangle<int> bounds;
    juce::String key;
    int arrowSide = -1; // 0 below, 1 left, 2 above, 3 right, 4 below the centre, -1 automatic
    int option = -1;    // stored only
};

//==============================================================================
// Where the help texts come from. Up to five sources are asked in a fixed
// order, a later one overriding an earlier one: the embedded XML texts
// (help_xml, then defaultHelp_xml), the embedded JSON texts (help_json, then
// defaultHelp_json) and last the user's own file "<product>_help.json" in the
// maker folder.
namespace HelpText
{
struct Entry
{
    juce::String title, description;
};

struct Sources
{
    std::unique_ptr<juce::XmlElement> helpRoot, defaultHelpRoot;
    juce::var helpJson, defaultHelpJson, userHelpJson;

    // The title and description for `key` after every source had its say;
    // an empty title means that nothing is to be shown.
    Entry lookup (const juce::String& key) const;

    // The embedded sources (the user's file is read separately).
    static Sources embedded();
};

// A user file larger than this is not read: real help texts are a few KB.
inline constexpr juce::int64 maxUserFileBytes = 1024 * 1024;
// Deeper nesting than this is no help text, and would only wear down the stack
// of the recursive JSON parser.
inline constexpr int maxJsonDepth = 32;

// Whether brackets and braces outside strings nest no deeper than maxDepth.
bool jsonNestingWithin (const juce::String& text, int maxDepth);

// Parses JSON text after checking its nesting; `out` is left void on failure.
juce::Result parseJson (const juce::String& text, juce::var& out);

struct UserFile
{
    juce::var json;     // void when absent or unusable
    juce::String error; // why a file that exists was not used; empty otherwise
};
// Reads the user's help file. An absent file, or a name that is no plain file,
// gives nothing and no error. A file above maxBytes, one that is not UTF-8 text,
// or one that does not parse gives an error and no entries.
UserFile readUserFile (const juce::File& file, juce::int64 maxBytes = maxUserFileBytes);

// The user's help file of this product in the maker folder.
juce::File userFileLocation();
} // namespace HelpText

//==============================================================================
// Where the bubble goes, in screen pixels. sigma is the tip's scale; r(n) is n
// pixels at that scale, rounded half up.
namespace HelpTipGeometry
{
inline int r (float n, float sigma) { return static_cast<int> (std::floor (n * sigma + 0.5f)); }

// The side the bubble takes for an area whose top-left corner is p, inside an
// editor window whose screen bounds are c: beside areas near the left or right
// edge, else above areas in the upper half and below the others.
int automaticSide (juce::Point<int> p, juce::Rectangle<int> c);

// The shift (dx, dy) that brings rectangle `r` inside the displays it overlaps.
juce::Point<int> screenOverlap (juce::Rectangle<int> r, const juce::Array<juce::Rectangle<int>>& displays);

struct Placement
{
    juce::Rectangle<int> bubble;  // screen pixels
    juce::Point<int> overlap;     // the shift kept for the arrow
    juce::Point<int> textPosition; // of the description inside the tip window
};

// The bubble for a target area (screen pixels) on `side` (0 ... 4, resolved),
// with a description of textWidth x textHeight, kept on the displays: shifted,
// moved to the opposite side, or centred on the area as a last resort.
Placement place (juce::Rectangle<int> target, int side, int textWidth, int textHeight, int maxWidth, float sigma,
                 const juce::Array<juce::Rectangle<int>>& displays);

// The bubble's outline inside a tip window of width x height: the body, inset
// by 14 pixels, and an arrow pointing at the target unless the tip lies
// entirely inside it.
juce::Path outline (int width, int height, juce::Rectangle<int> tipOnScreen, juce::Rectangle<int> target,
                    juce::Point<int> overlap, float sigma);

// The user areas of the connected displays.
juce::Array<juce::Rectangle<int>> displayAreas();
} // namespace HelpTipGeometry

//==============================================================================
// When the bubble comes and goes, one tick (100 ms) at a time. A bubble shows
// about 0.6 s after the mouse comes to rest on an area, at once when the mouse
// moves from a shown bubble's area to another area, and at once when the mouse
// reaches an area within two ticks after a bubble disappeared. A click or wheel
// movement hides the bubble until the mouse enters another area; nothing shows
// while a drag lasts or while the editor's window is not focused.
class HelpHoverLogic
{
public:
    struct Input
    {
        bool focused = false;
        int clickCount = 0, wheelCount = 0; // the desktop's counters
        juce::Point<int> mouse;              // in the overlay's coordinates
        bool dragging = false;
    };

    class Host
    {
    public:
        virtual ~Host() = default;
        virtual int areaAt (juce::Point<int> p) const = 0;
        virtual bool isTipVisible() const = 0;
        virtual void hideTip() = 0;
        // Shows the text of the area `hoverIndex`, if it has any.
        virtual void showTip() = 0;
        // Re-places the tip for its current text (every tick).
        virtual void placeTip() = 0;
        virtual void clearOverlap() = 0;
    };

    void tick (const Input& in, Host& host);

    juce::Point<int> lastMousePosition;
    int lastClickCount = 0, lastWheelCount = 0;
    int hoverIndex = -1;
    int shownIndex = -1;
    int hoverTicks = 5;
    int hiddenTicks = 0;
};

class DynamicHelpOverlay;

// The bubble: a borderless desktop window that ignores the mouse and the
// keyboard, with a bold title and the description in a read-only text field.
class DynamicHelpTip : public juce::Component
{
public:
    explicit DynamicHelpTip (DynamicHelpOverlay* owner);
    ~DynamicHelpTip() override;

    void paint (juce::Graphics& g) override;
    void resized() override {}

    // The bubble in screen coordinates for the current target, side, title and
    // text; also places bubbleText inside the tip and sets screenOverlap.
    juce::Rectangle<int> getBubbleBounds();
    int getArrowPosition() const;
    juce::Point<int> getScreenOverlap (const juce::Rectangle<int>& r) const;

    juce::Point<int> screenOverlap;
    LfBubbleTextEditor bubbleLookAndFeel;
    juce::TextEditor bubbleText;
    juce::String title;
    int arrowSide = -1;
    juce::Rectangle<int> targetArea;
    int maxWidth = 300;
    DynamicHelpOverlay* owner = nullptr;
    float tipScale = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicHelpTip)
};

// The hover help: a transparent layer over the whole editor that lets every
// click through. The editor registers help areas with their keys; when the
// mouse rests on one, the bubble shows its title and description.
//
// The texts are read once, at construction (the user's file included), so a
// changed user file counts from the next switch-on of help mode. A user file
// that cannot be used is reported once in a message box and otherwise ignored.
class DynamicHelpOverlay : public AbstractOverlay, public juce::Timer, private HelpHoverLogic::Host
{
public:
    DynamicHelpOverlay();
    ~DynamicHelpOverlay() override;

    void mouseMove (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override {}
    void resized() override;
    void setScale (float s) override;
    void timerCallback() override;

    void addHelpArea (juce::Rectangle<int> bounds, const juce::String& key, int arrowSide, int option);
    void clearHelpAreas();
    const juce::Array<HelpArea>& getHelpAreas() const noexcept { return helpAreas; }
    // The first registered area containing p (earlier ones win), else -1.
    int getHelpAreaIndexBelowCursor (juce::Point<int> p) const;

    // Shows the tip for the area under the mouse (hover.hoverIndex), or hides
    // it when no source has a title for that area.
    void showHelpItem();

    // What the overlay knows of the texts.
    const HelpText::Sources& getSources() const noexcept { return sources; }
    // Why the user's help file was not used (empty: it was, or there is none).
    const juce::String& getUserFileError() const noexcept { return userFileError; }

    DynamicHelpTip tip { this };
    float helpScaleFactor = 1.0f;
    HelpHoverLogic hover;

    // Where a tick reads the mouse, the counters and the focus; tests replace it.
    std::function<HelpHoverLogic::Input()> readInput;
    HelpHoverLogic::Input readDesktopInput() const;

private:
    int areaAt (juce::Point<int> p) const override { return getHelpAreaIndexBelowCursor (p); }
    bool isTipVisible() const override { return tip.isVisible(); }
    void hideTip() override { tip.setVisible (false); }
    void showTip() override { showHelpItem(); }
    void placeTip() override;
    void clearOverlap() override { tip.screenOverlap = {}; }

    HelpText::Sources sources;
    juce::String userFileError;
    juce::Array<HelpArea> helpAreas;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicHelpOverlay)
};
