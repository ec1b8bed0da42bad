/*
 * Turns mouse input into a selection of curve handles. A left press on empty ground starts a
 * rubber band, dragging selects the handles whose centres it covers, and the release tells the
 * listeners. Handles report back in two steps: a click settles who is selected and records every
 * handle's bounds, and the value changes of a mouse drag then pass the leading handle's offset to
 * the other selected ones. The selection has no list of its own; it is read from each handle's
 * state. Requests to add or delete a point change nothing here and go straight to the listeners.
 */
#include "gui/KV_DragableComponentStack.h"

#include <cstdlib>

namespace KV_SelectionMath
{
// Works for a drag in any direction: corners (30, 10) and (10, 25) give x 10, y 10, width 20 and
// height 15.
juce::Rectangle<int> rubberBand (juce::Point<int> a, juce::Point<int> b) noexcept
{
    return { std::min (a.x, b.x), std::min (a.y, b.y), std::abs (b.x - a.x), std::abs (b.y - a.y) };
}

// A handle at x = 10 with width 5 has its centre at 12, inside a band that starts at 12 but
// outside one that ends there. A band without width or height holds nothing.
bool centreInside (juce::Rectangle<int> handle, juce::Rectangle<int> band) noexcept
{
    const int cx = handle.getX() + handle.getWidth() / 2;
    const int cy = handle.getY() + handle.getHeight() / 2;
    return band.getX() <= cx && cx < band.getX() + band.getWidth()
           && band.getY() <= cy && cy < band.getY() + band.getHeight();
}

std::optional<juce::Point<float>> addPointFor (juce::Rectangle<float> addPointBounds, juce::Rectangle<float> dcBounds,
                                               float scale, juce::Point<float> position) noexcept
{
    const auto area = addPointBounds.getWidth() > 0.0f && addPointBounds.getHeight() > 0.0f ? addPointBounds : dcBounds;
    // An area of 400 by 200 design units at the origin covers 200 by 100 pixels at scale 1, so a
    // double click at (50, 25) gives the point (0.25, 0.25).
    const auto r = KV_GeometryMath::toPixels (area, scale);
    const float ex = position.x, ey = position.y;
    // An area without size holds no position, so nothing is ever divided by 0.
    if (! (r.getX() <= ex && ex < r.getX() + r.getWidth() && r.getY() <= ey && ey < r.getY() + r.getHeight()))
        return std::nullopt;
    return juce::Point<float> { juce::jlimit (0.0f, 1.0f, (ex - r.getX()) / r.getWidth()),
                                juce::jlimit (0.0f, 1.0f, (ey - r.getY()) / r.getHeight()) };
}

DashPattern dashPattern (float scale) noexcept
{
    const float s = scale > 0.0f ? scale : 1.0f;
    return { 7.0f * s, 3.0f * s, 1.2f * s };
}
} // namespace KV_SelectionMath

//==============================================================================

void KV_SelectionRectangle::paint (juce::Graphics& g)
{
    const auto d = KV_SelectionMath::dashPattern (scale);

    g.setColour (colour.withAlpha (0.1f));
    g.fillRect (getLocalBounds());

    const float x0 = 1.0f, y0 = 1.0f;
    // The border runs one pixel inside the edges: a width of 100 puts the right side at 99. Below
    // 2 pixels the limit keeps the right side from crossing to the left of x0.
    const float x1 = x0 + static_cast<float> (std::max (getWidth() - 2, 0));
    const float y1 = y0 + static_cast<float> (std::max (getHeight() - 2, 0));
    const float dashes[] = { d.dash, d.gap };

    g.setColour (colour.withAlpha (0.99f));
    g.drawDashedLine ({ x0, y0, x1, y0 }, dashes, 2, d.thickness, 0);
    g.drawDashedLine ({ x1, y0, x1, y1 }, dashes, 2, d.thickness, 0);
    g.drawDashedLine ({ x1, y1, x0, y1 }, dashes, 2, d.thickness, 0);
    g.drawDashedLine ({ x0, y1, x0, y0 }, dashes, 2, d.thickness, 0);
}

void KV_SelectionRectangle::updateBounds()
{
    setBounds (KV_GeometryMath::pixelBounds (coreBounds, scale));
}

//==============================================================================

KV_DragableComponentStack::KV_DragableComponentStack()
{
    selectionRectangle.colour = juce::Colours::lightskyblue;
    // The band lies above the handles while it is drawn, so it has to let the mouse through to
    // them and to the set.
    selectionRectangle.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (selectionRectangle);
    selectionRectangle.setAlwaysOnTop (true);
}

KV_DragableComponentStack::~KV_DragableComponentStack()
{
    // Goes first, so that nothing torn down below can still reach a listener through notify.
    listeners.clear();
    removeChildComponent (&selectionRectangle);
    for (auto& h : handles)
        h.reset();
    handles.clear();
}

void KV_DragableComponentStack::setMinMaxPoints (int fewest, int most)
{
    minPoints = fewest;
    maxPoints = most;
}

void KV_DragableComponentStack::setSelectionRectangleColor (const juce::Colour& c)
{
    selectionRectangle.colour = c;
    selectionRectangle.repaint();
}

void KV_DragableComponentStack::setDCBounds (juce::Rectangle<float> r)
{
    // Kept as well as passed on, because mouseDoubleClick falls back to it while addPointBounds
    // has no size.
    dcBounds = r;
    for (auto& h : handles)
        h->setPBounds (r);
}

void KV_DragableComponentStack::fadeDragHandles (float alpha)
{
    for (auto& h : handles)
        if (h->active && h->asset != nullptr)
            h->asset->fadeToAlpha (alpha, handleFadeMs);
}

void KV_DragableComponentStack::setDragHandlesAlphaDirect (float alpha)
{
    for (auto& h : handles)
        if (h->asset != nullptr)
            h->asset->setAlphaDirect (alpha);
}

void KV_DragableComponentStack::setPointActive (int i, bool isActive)
{
    if (i < 0 || i >= static_cast<int> (handles.size()))
        return;
    auto& h = *handles[static_cast<std::size_t> (i)];
    // Leaving early on an unchanged state lets a listener repeat the call from its callback
    // without starting an endless round of notifications.
    if (h.active == isActive)
        return;
    h.setActive (isActive);
    notify ([this] (Listener& l) { l.dcStackNumPointsChanged (this); });
}

void KV_DragableComponentStack::notifySelectionChanged()
{
    notify ([this] (Listener& l) { l.dcStackSelectionChanged (this); });
}

void KV_DragableComponentStack::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        // The parent handles a right press, with the position converted to its own coordinates.
        // The selection stays as it is.
        if (auto* parent = getParentComponent())
            parent->mouseDown (e.getEventRelativeTo (parent));
        return;
    }

    // Reset before the tests below, so that the drag after a rejected press does nothing.
    selecting = false;
    if (! e.mods.isLeftButtonDown())
        return;

    pressPoint = e.getPosition();
    selection = {};
    // Over a visible child getComponentAt returns that child, so a band starts on empty ground
    // only.
    if (getComponentAt (pressPoint) != this)
        return;

    selecting = true;
    // Ctrl spares the selection at the press. Once the mouse moves, mouseDrag goes by the band
    // alone and deselects what lies outside it.
    if (! e.mods.isCtrlDown())
    {
        for (auto& h : handles)
            h->setState (KV_DragableComponent::normal);
        notifySelectionChanged();
    }
}

void KV_DragableComponentStack::mouseDrag (const juce::MouseEvent& e)
{
    if (! selecting)
        return;

    selection = KV_SelectionMath::rubberBand (pressPoint, e.getPosition());
    // The band is clipped to the set, while selection keeps the full rectangle: pressing at x =
    // 150 in a set 200 wide and dragging to 260 gives a selection 110 wide and a band of 50.
    selectionRectangle.setBounds (selection.getIntersection (getLocalBounds()));
    const auto band = selectionRectangle.getBounds();

    for (auto& h : handles)
    {
        // A hidden handle is no point of the curve: the band never takes it in.
        const bool inside = h->active && KV_SelectionMath::centreInside (h->getBounds(), band);
        if (inside && h->state != KV_DragableComponent::selected)
            h->setState (KV_DragableComponent::selected);
        else if (! inside && h->state == KV_DragableComponent::selected)
            h->setState (KV_DragableComponent::normal);
    }
}

void KV_DragableComponentStack::mouseUp (const juce::MouseEvent&)
{
    selecting = false;
    selectionRectangle.setBounds (0, 0, 0, 0);
    // Sent on each release, even when no band was drawn; mouseDrag itself stays silent, so
    // listeners hear the outcome once.
    notifySelectionChanged();
}

void KV_DragableComponentStack::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (getComponentAt (e.getPosition()) != this)
        return;
    if (const auto p = KV_SelectionMath::addPointFor (addPointBounds, dcBounds, scale, e.getPosition().toFloat()))
    {
        const auto point = *p;
        notify ([this, point] (Listener& l) { l.dcStackRequestAddPoint (this, point); });
    }
}

void KV_DragableComponentStack::setScale (float s)
{
    scale = s;
    if (coreBounds.getWidth() > 0.0f && coreBounds.getHeight() > 0.0f)
        updateBounds();
    for (auto& h : handles)
        h->setScale (s);
    // The band is placed in pixels by mouseDrag, so the scale matters here for its dash pattern.
    selectionRectangle.setScale (s);
}

void KV_DragableComponentStack::updateBounds()
{
    setBounds (KV_GeometryMath::pixelBounds (coreBounds, scale));
}

void KV_DragableComponentStack::dcComponentClicked (KV_DragableComponent* h)
{
    if (h == nullptr)
        return;

    if (h->commandAtPress)
    {
        h->toggleState();
    }
    else if (h->state != KV_DragableComponent::selected)
    {
        // A press on a selected handle keeps the group, so that it can be dragged.
        for (auto& other : handles)
            if (other.get() != h)
                other->setState (KV_DragableComponent::normal);
        h->setState (KV_DragableComponent::selected);
    }

    // A listener may delete this set during the call. The checker has to exist before it and be
    // asked before the handles are read again.
    const juce::Component::BailOutChecker checker (this);
    notifySelectionChanged();
    if (checker.shouldBailOut())
        return;

    // A following group drag starts from where every handle is now.
    for (auto& other : handles)
        other->dragStartBounds = other->getBounds();
}

void KV_DragableComponentStack::dcValueChanged (KV_DragableComponent* h, bool follower, bool byMouse)
{
    // Only the handle under the mouse leads. Without the follower test, a follower reporting its
    // own move would push its offset on to the other selected handles.
    if (h == nullptr || ! byMouse || follower)
        return;

    h->toFront (true);
    for (auto& other : handles)
    {
        // Hidden handles stay where they are: they are not part of the curve.
        if (other.get() != h && other->active && other->state == KV_DragableComponent::selected)
            other->updateAssetMouse (h->dragOffset, true);
    }
}

void KV_DragableComponentStack::dcRequestDelete (KV_DragableComponent* h)
{
    notify ([this, h] (Listener& l) { l.dcStackRequestDelete (this, h); });
}

void KV_DragableComponentStack::lineClickedToAddPoint (juce::Point<float> point)
{
    // The point is already normalised, so it skips addPointFor and ends in the same request as a
    // double click on empty ground.
    notify ([this, point] (Listener& l) { l.dcStackRequestAddPoint (this, point); });
}
