#pragma once

#include "gui/KV_Asset.h"
#include "gui/KV_Geometry.h"
#include "gui/KV_OrderedListeners.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

// The arithmetic of a draggable handle, free of any component.
namespace KV_DragMath
{
// Pixel range of a handle's top-left corner. All 0 until a movement rectangle
// with a size has been given.
struct Range
{
    int xMin = 0;
    int xMax = 0;
    int yMin = 0;
    int yMax = 0;

    bool operator== (const Range&) const = default;
};

// The range of the top-left corner of a w x h pixel handle inside the movement
// rectangle `area` (design units; a scale of 0 or less leaves it unscaled).
// With insideFraction 1 the whole handle stays inside the rectangle, with 0 it
// may leave it until it only touches it. Each limit is computed in float and
// truncated toward zero. Nothing (std::nullopt) when `area` has no size.
std::optional<Range> calcRange (juce::Rectangle<float> area, float scale, int w, int h, float insideFraction) noexcept;

// The top-left corner for a normalised position: floor of the linear map from
// 0..1 onto the range. Values outside 0..1 place beyond the range. Nothing for
// a position that is not a finite number (there is no place to put it); far
// out values are limited to +-2^24 pixels, so the conversion to int is defined.
std::optional<juce::Point<int>> cornerForParam (const Range& r, float x, float y) noexcept;

// The corner clamped into the range; on an inverted range the minimum wins.
juce::Point<int> clampCorner (juce::Point<int> corner, const Range& r) noexcept;

// The normalised position of a corner, in whole-pixel steps, never -0. A
// coordinate whose range has no extent cannot be measured: it keeps its value
// from `previous`, so a zero-width range never writes NaN.
juce::Point<float> paramForCorner (juce::Point<int> corner, const Range& r, juce::Point<float> previous) noexcept;

// The corner a drag step aims at, before clamping: mode 0 moves both
// coordinates, 1 only x, 2 only y. Nothing in any other (fixed) mode.
std::optional<juce::Point<int>> candidateCorner (int mode, juce::Point<int> start, juce::Point<int> offset) noexcept;

// The Shift and Alt locks of a drag. Shift freezes the x offset at the moment
// the key is first seen (or Alt joins it), Alt freezes the y offset; with both
// held Shift wins. Releasing a key and pressing it again re-anchors it.
struct DragLock
{
    juce::Point<int> lockOffset;
    bool shiftLock = false;
    bool altLock = false;

    void reset() noexcept { shiftLock = altLock = false; }

    // The offset to apply for the pointer's offset from the press and the keys
    // held now; remembers the keys for the next event.
    juce::Point<int> apply (juce::Point<int> offset, bool shift, bool alt) noexcept;
};
} // namespace KV_DragMath

// One point of an editable curve: a small component drawn by a three-state
// asset (normal, selected, hover) that the user drags inside a movement
// rectangle. It keeps its position as a normalised pair (0 at the low, 1 at
// the high edge of its range) and reports presses, drag steps, drag ends and
// double clicks to its listeners, first added first.
//
// Its handle set (KV_DragableComponentStack) must be the first listener, so
// that the selected handles have followed a drag step before the owner hears
// of it. Message thread only.
class KV_DragableComponent : public juce::Component,
                             public KV_Geometry,
                             public KV_Asset::Listener
{
public:
    // The drag constraint. Any value other than the first three fixes the handle.
    enum Mode : int
    {
        freeMove = 0,
        horizontalOnly = 1,
        verticalOnly = 2,
        fixedPosition = 3
    };

    // The look; the asset shows state 1 for selected, 2 for hover, else 0.
    enum State : int
    {
        normal = 0,
        selected = 1,
        hover = 2
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void dcComponentClicked (KV_DragableComponent* handle) = 0;
        // follower: the step followed another handle's drag. byMouse is always true.
        virtual void dcValueChanged (KV_DragableComponent* handle, bool follower, bool byMouse) = 0;
        virtual void dcRequestDelete (KV_DragableComponent* handle) = 0;
        virtual void dcDragStarted (KV_DragableComponent*) {}
        virtual void dcDragEnded (KV_DragableComponent*) {}
    };

    explicit KV_DragableComponent (int index);
    ~KV_DragableComponent() override;

    // Shares the asset and listens to it (the old one is let go). Null is ignored.
    void setAsset (std::shared_ptr<KV_Asset> newAsset);
    // Shows or hides the handle; an inactive handle is not part of the curve.
    void setActive (bool isActive);
    void setMode (Mode m) { mode = m; }
    // Shows the matching asset state; nothing when unchanged.
    void setState (State s);
    // Selected becomes normal, anything else selected.
    void toggleState();

    juce::Point<float> getParam() const noexcept { return param; }
    // The movement rectangle in design units, in the parent's coordinates. The
    // handle moves at the next placement or drag step.
    void setPBounds (juce::Rectangle<float> r) { pBounds = r; }
    void calcRange();

    // Stores the pair and places the handle when it has a size. Tells no one.
    void setParam (float x, float y, bool notify = false);
    // The same, but ignored while the handle has no size: puts a handle back at
    // its pair after a size or scale change.
    void updateAssetParam (float x, float y, bool notify = false);
    // One drag step by `offset` pixels from dragStartBounds, then dcValueChanged.
    void updateAssetMouse (juce::Point<int> offset, bool follower);

    // The handle's bounds grown by one pixel on every side: what a change of
    // its look repaints in the parent.
    juce::Rectangle<int> getRepaintBounds() const;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

    void setScale (float s) override;
    void updateBounds() override;
    void assetNeedsRepaint (KV_Asset* changed) override;

    std::shared_ptr<KV_Asset> asset;
    bool commandAtPress = false;
    KV_OrderedListeners<Listener> listeners;
    int index;
    Mode mode = freeMove;
    State state = normal;
    bool active = true;
    bool dragging = false;
    juce::Point<int> dragOffset;
    juce::Point<float> param;
    juce::Rectangle<float> pBounds;
    juce::Rectangle<int> dragStartBounds;
    juce::Rectangle<int> targetBounds;
    int xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    float insideFraction = 1.0f;
    juce::Point<int> lockOffset;
    bool shiftLock = false;
    bool altLock = false;

    // Where the drag reads the keys held right now (Shift and Alt locks). The
    // mouse event's own modifiers are those of the last mouse event, which a key
    // pressed in the middle of a drag does not change.
    std::function<juce::ModifierKeys()> modifierSource = [] { return juce::ComponentPeer::getCurrentModifiersRealtime(); };

private:
    KV_DragMath::Range range() const noexcept { return { xMin, xMax, yMin, yMax }; }
    void repaintAround();
    void place (float x, float y);

    template <typename Callback>
    void notify (Callback&& callback)
    {
        const juce::Component::BailOutChecker checker (this);
        listeners.callChecked (checker, std::forward<Callback> (callback));
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KV_DragableComponent)
};
