#pragma once

#include "editor/DialogFollower.h"
#include "lookandfeel/LookAndFeelOverlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The window that hosts the editor's Settings and Shortcuts dialogs: a title
// bar with a close button only, drawn by the overlay look at the dialog scale;
// modal to its owner only (a cover keeps clicks away from the editor behind it
// while it shows; other instances' editors stay usable); always on top; no
// taskbar entry. It stays with its owner (the editor) as a DialogFollower
// keeps it: moved with it, hidden while it cannot be seen and back in its
// place when it can, inside the screen's work area.
//
// The close button and Escape end the modal state, run onClose, hide the window
// and give its X window back; the opener keeps the window object until it
// opens the dialog again or goes away. The content is not owned unless the
// opener hands it over with setContentOwned. Message thread only.
class KV_DialogWindow : public juce::DocumentWindow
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
    bool keyPressed (const juce::KeyPress& key) override;

    // Whether the window is hidden only while its owner cannot be seen (it
    // comes back with the owner), not closed.
    bool isHiddenWithOwner() const noexcept { return follower != nullptr && follower->isHiddenWithOwner(); }

    static int titleBarHeightFor (float scale) { return static_cast<int> (26.0f * scale); }

    // Watched rather than raw: a window that outlives its owner stops
    // following instead of reading a destroyed component.
    juce::Component::SafePointer<juce::Component> owner;
    std::function<void()> onClose;
    LookAndFeelOverlay lookAndFeel;
    // Keeps the window with its owner, and the owner covered while the window
    // shows; null without an owner.
    std::unique_ptr<DialogFollower> follower;

private:
    void dismiss();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KV_DialogWindow)
};
