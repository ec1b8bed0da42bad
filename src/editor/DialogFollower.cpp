/*
 * Component listeners and the window watch both lead to update(), which reads the owner's state
 * afresh, asks the placement for a decision and applies it to the dialog. The flag hiddenWithOwner
 * carries the intent from one call to the next: set, the dialog waits for its owner to be seen;
 * clear on an invisible dialog, it was closed and update() leaves it alone. Moving or showing the
 * dialog calls the listeners again, so the flag updating turns such nested calls away.
 */
#include "editor/DialogFollower.h"

DialogFollower::DialogFollower (juce::Component& dialogToKeep, juce::Component& ownerToFollow, bool coverOwner)
    : dialog (dialogToKeep),
      owner (&ownerToFollow),
      placement (NativeWindow::screenPositionOf (ownerToFollow), dialogToKeep.getBounds()),
      watch ([this] { update(); })
{
    if (coverOwner)
        cover = std::make_unique<DialogCover> (ownerToFollow, dialogToKeep);
    dialog.addComponentListener (this);
    ownerToFollow.addComponentListener (this);
    listenTo (ownerToFollow.getTopLevelComponent());
    hadWindow = ownerToFollow.getPeer() != nullptr;
}

DialogFollower::~DialogFollower()
{
    watch.stop();
    dialog.removeComponentListener (this);
    if (auto* o = owner.getComponent())
        o->removeComponentListener (this);
    listenTo (nullptr);
    cover.reset();
}

void DialogFollower::listenTo (juce::Component* ownerTop)
{
    if (ownerTop == top.getComponent())
        return;
    // An owner that is its own top-level component has a single registration for both roles, made
    // in the constructor. Removing it here would leave the owner unheard.
    if (auto* old = top.getComponent(); old != nullptr && old != owner.getComponent())
        old->removeComponentListener (this);
    top = ownerTop;
    if (ownerTop != nullptr && ownerTop != owner.getComponent())
        ownerTop->addComponentListener (this);
}

void DialogFollower::show()
{
    hiddenWithOwner = true;
    update();
}

void DialogFollower::hide()
{
    hiddenWithOwner = false;
    dialog.setVisible (false);
}

DialogPlacement::Owner DialogFollower::ownerNow()
{
    auto* o = owner.getComponent();
    if (o == nullptr)
        return {};

    DialogPlacement::Owner state;
    if (o->getPeer() != nullptr)
    {
        // Remembered so that an owner whose window has gone counts as unseen, while one that never
        // had a window still lets the dialog show.
        hadWindow = true;
        // JUCE hears first of what it does to the editor itself, the server
        // of what the host and the window manager do.
        state.viewable = o->isShowing() && NativeWindow::isViewable (*o);
    }
    else
    {
        state.viewable = ! hadWindow;
    }
    state.position = NativeWindow::screenPositionOf (*o);
    const auto bounds = juce::Rectangle<int> (state.position.x, state.position.y, o->getWidth(), o->getHeight());
    if (auto* screen = juce::Desktop::getInstance().getDisplays().getDisplayForRect (bounds))
        state.workArea = screen->userArea;
    return state;
}

void DialogFollower::update()
{
    if (updating)
        return;
    const juce::ScopedValueSetter<bool> busy (updating, true);

    if (auto* o = owner.getComponent())
    {
        listenTo (o->getTopLevelComponent());
        watch.follow (*o);
    }

    // A dialog closed by its own means stays closed.
    if (! dialog.isVisible() && ! hiddenWithOwner)
        return;

    const auto decision = placement.update (ownerNow(), dialog.getBounds());
    if (! decision.visible)
    {
        if (dialog.isVisible())
        {
            // Without this the next update() would take the dialog for closed and not bring it
            // back with the owner.
            hiddenWithOwner = true;
            dialog.setVisible (false);
        }
        return;
    }
    if (decision.bounds != dialog.getBounds())
        dialog.setBounds (decision.bounds);
    if (hiddenWithOwner)
    {
        hiddenWithOwner = false;
        dialog.setVisible (true);
        dialog.toFront (false);
    }
}

void DialogFollower::componentVisibilityChanged (juce::Component& c)
{
    if (&c == &dialog)
    {
        if (cover != nullptr)
            cover->show (dialog.isVisible());
        return;
    }
    update();
}

void DialogFollower::componentBeingDeleted (juce::Component& c)
{
    c.removeComponentListener (this);
    if (&c == top.getComponent())
        top = nullptr;
    if (&c == owner.getComponent())
    {
        owner = nullptr;
        watch.stop();
        // An editor that went takes its dialog with it.
        if (dialog.isVisible())
            hide();
    }
}

void letEscapeReachTheDialog (juce::Component& dialog)
{
    for (auto* child : dialog.getChildren())
    {
        // Fields are found at any depth, but only those present at the time of the call; one added
        // later keeps swallowing Escape.
        if (auto* field = dynamic_cast<juce::TextEditor*> (child))
            field->setEscapeAndReturnKeysConsumed (false);
        letEscapeReachTheDialog (*child);
    }
}
