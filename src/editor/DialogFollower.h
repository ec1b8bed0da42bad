#pragma once

#include "editor/DialogCover.h"
#include "editor/DialogPlacement.h"
#include "editor/NativeWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Keeps a dialog window (or message box) of an editor with the editor it
// belongs to, by the rule of DialogPlacement: hidden while the editor cannot be
// seen (its window, or a host's window around it, unmapped or minimised) and
// back in its place when it can; moved with the editor; inside the work area
// of the editor's screen. It hears of changes from the X server (the editor's
// window and every window around it) and from JUCE (the editor's own
// components), never by polling. With a cover, the editor refuses clicks
// exactly while the dialog shows.
//
// An owner that has never had a window of its own is on no screen: there is
// nothing to follow, and the dialog shows as its window shows it. An owner that
// goes hides the dialog for good. Message thread only; the dialog owns its
// follower and deletes it first.
class DialogFollower : private juce::ComponentListener
{
public:
    DialogFollower (juce::Component& dialog, juce::Component& owner, bool coverOwner);
    ~DialogFollower() override;

    // Shows the dialog now, or as soon as its owner can be seen.
    void show();
    // Hides the dialog until show() (closed, not hidden with its owner).
    void hide();
    // Applies the rule to the owner as it is now.
    void update();

    // Whether the dialog is hidden only because its owner cannot be seen.
    bool isHiddenWithOwner() const noexcept { return hiddenWithOwner; }
    juce::Component* getOwner() const noexcept { return owner.getComponent(); }

private:
    DialogPlacement::Owner ownerNow();
    void listenTo (juce::Component* ownerTop);

    void componentMovedOrResized (juce::Component&, bool, bool) override { update(); }
    void componentVisibilityChanged (juce::Component& c) override;
    void componentParentHierarchyChanged (juce::Component&) override { update(); }
    void componentBeingDeleted (juce::Component& c) override;

    juce::Component& dialog;
    juce::Component::SafePointer<juce::Component> owner, top;
    std::unique_ptr<DialogCover> cover;
    DialogPlacement placement;
    NativeWindow::Watch watch;
    bool hiddenWithOwner = false, hadWindow = false, updating = false;

    JUCE_DECLARE_NON_COPYABLE (DialogFollower)
};

// Escape closes a dialog as its close button does, also while one of its text
// fields has the keyboard: the fields of `dialog` let Escape (and Return) go on
// to the window instead of swallowing them.
void letEscapeReachTheDialog (juce::Component& dialog);
