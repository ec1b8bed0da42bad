#include "editor/DialogCover.h"

#include "editor/NativeWindow.h"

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

DialogCover* DialogCover::frontCoverOf (const juce::Component& o)
{
    for (int i = o.getNumChildComponents(); --i >= 0;)
        if (auto* cover = dynamic_cast<DialogCover*> (o.getChildComponent (i)); cover != nullptr && cover->isVisible())
            return cover;
    return nullptr;
}

bool DialogCover::isCovered (const juce::Component& o) { return frontCoverOf (o) != nullptr; }

void DialogCover::mouseDown (const juce::MouseEvent&)
{
    // The dialog comes forward but is not made active: the click went to the
    // owner's window, and the window manager has given that window the
    // keyboard as for any click (an editor's clicks leave the keys with its
    // host). JUCE may handle the click late, when the user has clicked
    // another window since: activating the dialog then would take the
    // keyboard from that window. The dialog takes the keys when it is clicked.
    // A dialog covered in turn (by a message box of its own) brings that
    // forward as well, above it.
    for (auto* cover = this; cover != nullptr;)
    {
        auto* d = cover->dialog.getComponent();
        if (d == nullptr || ! d->isVisible())
            return;
        NativeWindow::raise (*d);
        cover = frontCoverOf (*d);
    }
}

void DialogCover::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    if (wasResized && &c == owner.getComponent())
        setBounds (c.getLocalBounds());
}
