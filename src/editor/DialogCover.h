#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Keeps input away from one editor while a dialog of its own is open. JUCE's
// modal state would do it for the whole process, blocking every other
// instance's editor as well; this is a transparent layer over the owner only.
// It takes every click and wheel move meant for the owner and brings the
// dialog forward instead (and whatever covers the dialog in turn, a message
// box of its own, above it); hovering shows nothing (no tooltips, no hover help).
// The dialog makes it and shows it while it is itself visible. Message thread
// only; owner and dialog are watched, either may go first.
class DialogCover : public juce::Component,
                    private juce::ComponentListener
{
public:
    DialogCover (juce::Component& owner, juce::Component& dialog);
    ~DialogCover() override;

    // Shows or hides the cover, in front of the owner's other children.
    void show (bool shouldShow);

    // Whether any dialog of this owner covers it now.
    static bool isCovered (const juce::Component& owner);
    // The visible cover in front of the owner's others, or null.
    static DialogCover* frontCoverOf (const juce::Component& owner);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    void mouseMagnify (const juce::MouseEvent&, float) override {}

private:
    void componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized) override;

    juce::Component::SafePointer<juce::Component> owner;
    juce::Component::SafePointer<juce::Component> dialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialogCover)
};
