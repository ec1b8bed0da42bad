/*
 * Moves a curve handle and keeps its pixel position and its normalised pair in step. A pair set
 * from code is stored, mapped onto a freshly computed corner range and floored to whole pixels,
 * without telling the listeners. A drag runs the other way: the press records the starting bounds,
 * each drag event passes its offset through the key locks, and the resulting corner is clamped,
 * applied and turned back into a pair before the listeners hear of it. A listener may delete the
 * handle during a callback, so callbacks come last or are followed by a check.
 */
#include "gui/KV_DragableComponent.h"

#include <cmath>

namespace KV_DragMath
{
namespace
{
// Pixel coordinates are kept well inside the int range, so that a conversion
// of a wild float is defined and later sums cannot overflow.
constexpr float pixelLimit = 16777216.0f; // 2^24

int truncToInt (float v) noexcept
{
    // Infinity goes to the limit of its sign, and not-a-number to 0 because it fails both
    // comparisons.
    if (! std::isfinite (v))
        return v > 0.0f ? static_cast<int> (pixelLimit) : (v < 0.0f ? -static_cast<int> (pixelLimit) : 0);
    return static_cast<int> (juce::jlimit (-pixelLimit, pixelLimit, v));
}

// Gives the position of v as a share of the range: 35 in 10..110 is 0.25. On an inverted range v
// == lo divides 0 by a negative number, which is where a -0 can come from.
float normalised (int v, int lo, int hi, float previous) noexcept
{
    if (hi == lo)
        return previous;
    const float p = static_cast<float> (v - lo) / static_cast<float> (hi - lo);
    return p + 0.0f; // -0 becomes +0
}
} // namespace

// For a 20 pixel wide handle in an area from pixel 10 to 110, insideFraction 1 gives 10..90, 0
// gives -10..110 and 0.5 gives 0..100, which keeps the handle's centre inside.
std::optional<Range> calcRange (juce::Rectangle<float> area, float scale, int w, int h, float insideFraction) noexcept
{
    if (! (area.getWidth() > 0.0f && area.getHeight() > 0.0f))
        return std::nullopt;

    const auto p = KV_GeometryMath::toPixels (area, scale);
    const float a = insideFraction;
    const float W = static_cast<float> (w), H = static_cast<float> (h);

    Range r;
    r.xMin = truncToInt (p.getX() - (1.0f - a) * W);
    r.xMax = truncToInt ((p.getWidth() + p.getX()) - a * W);
    r.yMin = truncToInt (p.getY() - (1.0f - a) * H);
    r.yMax = truncToInt ((p.getHeight() + p.getY()) - a * H);
    return r;
}

// On a range of 10..90 an x of 0.33 gives 36.4, so pixel 36. The floor also rounds down left of
// zero, where truncation alone would turn -0.5 into 0 instead of -1.
std::optional<juce::Point<int>> cornerForParam (const Range& r, float x, float y) noexcept
{
    const float fx = static_cast<float> (r.xMin) + static_cast<float> (r.xMax - r.xMin) * x;
    const float fy = static_cast<float> (r.yMin) + static_cast<float> (r.yMax - r.yMin) * y;
    if (! std::isfinite (fx) || ! std::isfinite (fy))
        return std::nullopt;
    return juce::Point<int> { truncToInt (std::floor (fx)), truncToInt (std::floor (fy)) };
}

juce::Point<int> clampCorner (juce::Point<int> c, const Range& r) noexcept
{
    const int x = c.x < r.xMin ? r.xMin : std::min (c.x, r.xMax);
    const int y = c.y < r.yMin ? r.yMin : std::min (c.y, r.yMax);
    return { x, y };
}

juce::Point<float> paramForCorner (juce::Point<int> c, const Range& r, juce::Point<float> previous) noexcept
{
    return { normalised (c.x, r.xMin, r.xMax, previous.x), normalised (c.y, r.yMin, r.yMax, previous.y) };
}

std::optional<juce::Point<int>> candidateCorner (int mode, juce::Point<int> start, juce::Point<int> offset) noexcept
{
    switch (mode)
    {
        case 0: return start + offset;
        case 1: return juce::Point<int> { start.x + offset.x, start.y };
        case 2: return juce::Point<int> { start.x, start.y + offset.y };
        default: return std::nullopt;
    }
}

juce::Point<int> DragLock::apply (juce::Point<int> offset, bool shift, bool alt) noexcept
{
    juce::Point<int> applied = offset;
    if (shift)
    {
        // The stored flags still describe the previous event, so the anchor is taken once per
        // press. With Shift first seen at (12, 5), a later offset of (20, 9) is applied as (12,
        // 9).
        if (! shiftLock || (alt && ! altLock))
            lockOffset = offset;
        applied = { lockOffset.x, offset.y };
    }
    else if (alt)
    {
        // If Shift is let go while Alt stays down, altLock is already set, so y stays frozen at
        // the offset recorded when the two keys came together.
        if (! altLock)
            lockOffset = offset;
        applied = { offset.x, lockOffset.y };
    }
    shiftLock = shift;
    altLock = alt;
    return applied;
}
} // namespace KV_DragMath

//==============================================================================

namespace
{
int assetStateFor (KV_DragableComponent::State s) noexcept
{
    return s == KV_DragableComponent::selected ? 1 : (s == KV_DragableComponent::hover ? 2 : 0);
}

// A rectangle grown by one pixel on every side, or nothing when that leaves no area.
juce::Rectangle<int> grownByOne (juce::Rectangle<int> r) noexcept
{
    return { r.getX() - 1, r.getY() - 1, std::max (r.getWidth() + 2, 0), std::max (r.getHeight() + 2, 0) };
}
} // namespace

KV_DragableComponent::KV_DragableComponent (int i)
    : index (i)
{
}

KV_DragableComponent::~KV_DragableComponent()
{
    // The asset is shared and may outlive the handle, so it must forget this listener first.
    if (asset != nullptr)
        asset->listeners.remove (this);
    listeners.clear();
    asset.reset();
}

void KV_DragableComponent::setAsset (std::shared_ptr<KV_Asset> newAsset)
{
    if (newAsset == nullptr)
        return;
    if (asset != nullptr)
        asset->listeners.remove (this);
    asset = std::move (newAsset);
    asset->listeners.add (this);
    repaint();
}

void KV_DragableComponent::setActive (bool isActive)
{
    if (isActive == active)
        return;
    active = isActive;
    setVisible (active);
    // Goes through the parent, since a hidden component's own repaint has no effect.
    repaintAround();
}

void KV_DragableComponent::setState (State s)
{
    if (s == state)
        return;
    state = s;
    if (asset != nullptr)
        asset->setStack (assetStateFor (state), true);
    repaintAround();
}

void KV_DragableComponent::toggleState()
{
    // The new state differs from the old one in every case, so no test for an unchanged state is
    // needed.
    state = state == selected ? normal : selected;
    if (asset != nullptr)
        asset->setStack (assetStateFor (state), true);
    repaintAround();
}

// Run again before each use, because the limits depend on the movement rectangle, the scale and
// the handle's size, and changing those does not update them. A rectangle without a size leaves
// the previous limits in place.
void KV_DragableComponent::calcRange()
{
    if (const auto r = KV_DragMath::calcRange (pBounds, scale, getWidth(), getHeight(), insideFraction))
    {
        xMin = r->xMin;
        xMax = r->xMax;
        yMin = r->yMin;
        yMax = r->yMax;
    }
}

void KV_DragableComponent::place (float x, float y)
{
    if (getWidth() == 0 || getHeight() == 0)
        return;
    calcRange();
    if (const auto corner = KV_DragMath::cornerForParam (range(), x, y))
        setTopLeftPosition (*corner);
}

void KV_DragableComponent::setParam (float x, float y, bool)
{
    // Kept as given and not read back from the floored corner, so placing the handle again after a
    // resize adds no rounding error.
    param = { x, y };
    place (x, y);
}

void KV_DragableComponent::updateAssetParam (float x, float y, bool)
{
    if (getWidth() == 0 || getHeight() == 0)
        return;
    param = { x, y };
    place (x, y);
}

// Each offset counts from dragStartBounds, not from the last step: with a start at x 40, offsets
// of 5 and then 8 give 45 and 48. mouseDown sets that rectangle, so a caller that moves a handle
// which was not pressed has to set it first.
void KV_DragableComponent::updateAssetMouse (juce::Point<int> offset, bool follower)
{
    dragOffset = offset;
    const auto candidate = KV_DragMath::candidateCorner (static_cast<int> (mode), dragStartBounds.getPosition(), offset);

    calcRange();
    // A fixed handle goes back to its starting bounds and keeps its pair, yet its listeners are
    // still called.
    if (candidate.has_value())
        targetBounds = dragStartBounds.withPosition (KV_DragMath::clampCorner (*candidate, range()));
    else
        targetBounds = dragStartBounds;

    const auto old = getBounds();
    if (targetBounds != old)
    {
        setBounds (targetBounds);
        if (auto* parent = getParentComponent())
        {
            // Covers the old and the new place together: a 20 x 20 handle going from (40, 40) to
            // (45, 40) repaints 27 x 22 pixels from (39, 39).
            const auto a = grownByOne (old), b = grownByOne (targetBounds);
            if (a.isEmpty())
                parent->repaint (b);
            else if (b.isEmpty())
                parent->repaint (a);
            else
                parent->repaint (a.getUnion (b));
        }
    }

    // Taken from the clamped corner, so the pair matches what is shown. Both coordinates are
    // measured again, even in a one-axis mode.
    if (candidate.has_value())
        param = KV_DragMath::paramForCorner (targetBounds.getPosition(), range(), param);

    notify ([this, follower] (Listener& l) { l.dcValueChanged (this, follower, true); });
}

juce::Rectangle<int> KV_DragableComponent::getRepaintBounds() const
{
    return grownByOne (getBounds());
}

void KV_DragableComponent::repaintAround()
{
    if (auto* parent = getParentComponent())
        parent->repaint (getRepaintBounds());
}

void KV_DragableComponent::mouseEnter (const juce::MouseEvent&)
{
    // Only a normal handle takes the hover look, so passing over a selected one leaves its
    // selection alone.
    if (state == normal)
        setState (hover);
}

void KV_DragableComponent::mouseExit (const juce::MouseEvent&)
{
    if (state == hover)
        setState (normal);
}

void KV_DragableComponent::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        // The parent gets the press in its own coordinates, and no drag starts here.
        if (auto* parent = getParentComponent())
            parent->mouseDown (e.getEventRelativeTo (parent));
        return;
    }

    dragStartBounds = getBounds();
    if (! e.mods.isLeftButtonDown())
        return;

    // Set before the callbacks, so that listeners can read it from the handle.
    commandAtPress = e.mods.isCtrlDown();

    const juce::Component::BailOutChecker checker (this);
    notify ([this] (Listener& l) { l.dcComponentClicked (this); });
    if (checker.shouldBailOut())
        return;
    notify ([this] (Listener& l) { l.dcDragStarted (this); });
    if (checker.shouldBailOut())
        return;

    dragging = true;
    shiftLock = altLock = false;
    // The handle stands in for the pointer while it is held.
    setMouseCursor (juce::MouseCursor::NoCursor);
}

void KV_DragableComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! (e.mods.isLeftButtonDown() && dragging))
        return;

    setMouseCursor (juce::MouseCursor::NoCursor);

    // With an empty modifierSource the mouse event's own keys are used.
    const auto keys = modifierSource != nullptr ? modifierSource() : e.mods;
    KV_DragMath::DragLock lock { lockOffset, shiftLock, altLock };
    const auto applied = lock.apply (e.getOffsetFromDragStart(), keys.isShiftDown(), keys.isAltDown());
    // Written back before the step, because updateAssetMouse calls listeners that may delete the
    // handle.
    lockOffset = lock.lockOffset;
    shiftLock = lock.shiftLock;
    altLock = lock.altLock;

    updateAssetMouse (applied, false);
}

void KV_DragableComponent::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;
    // Cleared before the callback, so listeners already see the drag as over.
    dragging = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    notify ([this] (Listener& l) { l.dcDragEnded (this); });
}

void KV_DragableComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    notify ([this] (Listener& l) { l.dcRequestDelete (this); });
}

void KV_DragableComponent::paint (juce::Graphics& g)
{
    if (asset == nullptr)
        return;
    // The asset is not a child: it is drawn into the handle's context, one pixel
    // larger on every side than the handle.
    asset->setModifiedBounds (grownByOne (getLocalBounds()).toFloat(), false);
    asset->paint (g);
}

void KV_DragableComponent::setScale (float s)
{
    scale = s;
    // This puts the handle at its core rectangle, not at its pair; updateAssetParam brings it back
    // to the pair. Without a core size the bounds stay as they are.
    if (coreBounds.getWidth() > 0.0f && coreBounds.getHeight() > 0.0f)
        updateBounds();
    if (asset != nullptr)
        asset->setScale (s);
}

void KV_DragableComponent::updateBounds()
{
    setBounds (KV_GeometryMath::pixelBounds (coreBounds, scale));
}

void KV_DragableComponent::assetNeedsRepaint (KV_Asset* changed)
{
    if (changed != nullptr)
        repaint (KV_GeometryMath::pixelBounds (changed->coreBounds, changed->scale));
}
