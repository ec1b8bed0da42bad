#include "editor/DialogCover.h"

DialogCover::DialogCover (juce::Component& ownerToCover, juce::Component& dialogToRaise)
    : owner (&ownerToCover),
      dialog (&dialogToRaise)
{
    setName ("dialog cover");
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setAlwaysOnTop (true);
    setBounds (ownerToCover.getLocalBounds());
    ownerToCover.addChildComponent (this);
    ownerToCover.addComponentListener (this);
}

DialogCover::~DialogCover()
{
    if (auto* o = owner.getComponent())
    {
        o->removeComponentListener (this);
        o->removeChildComponent (this);
    }
}

void DialogCover::show (bool shouldShow)
{
    if (auto* o = owner.getComponent())
        setBounds (o->getLocalBounds());
    setVisible (shouldShow);
    if (shouldShow)
        toFront (false);
}

bool DialogCover::isCovered (const juce::Component& o)
{
    for (auto* child : o.getChildren())
        if (dynamic_cast<DialogCover*> (child) != nullptr && child->isVisible())
            return true;
    return false;
}

void DialogCover::mouseDown (const juce::MouseEvent&)
{
    if (auto* d = dialog.getComponent(); d != nullptr && d->isVisible())
        d->toFront (true);
}

void DialogCover::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    if (wasResized && &c == owner.getComponent())
        setBounds (c.getLocalBounds());
}
