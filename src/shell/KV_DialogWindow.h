#pragma once

#include "editor/DialogCover.h"
#include "lookandfeel/LookAndFeelOverlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The window that hosts the editor's Settings and Shortcuts dialogs: a title
// bar with a close button only, drawn by the overlay look at the dialog scale;
// modal to its owner only (a cover keeps clicks away from the editor behind it
// while it shows; other instances' editors stay usable); always on top; no
// taskbar entry. It follows its owner (the editor) on screen wherever the
// owner's window or a window it is embedded in moves it, polled every 30 ms,
// and hides itself when the owner stops showing.
//
// The close button ends the modal state, runs onClose and hides the window;
// the opener keeps the window object until it opens the dialog again or goes
// away. The content is not owned unless the opener hands it over with
// setContentOwned. Message thread only.
class KV_DialogWindow : public juce::DocumentWindow,
                        public juce::Timer
{
public:
    // Creates, places and shows the window modally. owner may be null: the
    // window is then centred on the screen and follows nothing.
    KV_DialogWindow (const juce::String& title, juce::Component* content, juce::Component* owner, float scale,
                     std::function<void()> onClose);
    ~KV_DialogWindow() override;

    int getDesktopWindowStyleFlags() const override;
    // No frame around the content: the window is exactly the content plus the
    // title bar, which is how the editor sizes it when the scale changes.
    juce::BorderSize<int> getBorderThickness() override { return {}; }
    void closeButtonPressed() override;
    // The owner's cover shows exactly while this window does.
    void visibilityChanged() override;
    // One follow step: hides the window when the owner is gone or not showing
    // (without onClose), else moves it by as much as the owner moved.
    void timerCallback() override;

    static constexpr int followIntervalMs = 30;
    static int titleBarHeightFor (float scale) { return static_cast<int> (26.0f * scale); }

    // Watched rather than raw: a window that outlives its owner stops
    // following instead of reading a destroyed component.
    juce::Component::SafePointer<juce::Component> owner;
    juce::Point<int> lastOwnerPosition;
    std::function<void()> onClose;
    LookAndFeelOverlay lookAndFeel;
    // Over the owner while this window shows; null without an owner.
    std::unique_ptr<DialogCover> cover;

private:
    void dismiss();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KV_DialogWindow)
};
