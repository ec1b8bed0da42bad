#pragma once

#include "editor/AbstractOverlay.h"
#include "editor/DialogFollower.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <span>

// The sizes of the dialog window and its content, as plain arithmetic.
namespace DialogMetrics
{
// Height of the window's title bar: 30.5 x s, truncated.
inline int titleBarHeight (float s) { return OverlayMetrics::scaled (30.5f, s); }
// Where a dialog content starts its texts and controls: 14.5 x s, truncated.
inline int contentInset (float s) { return OverlayMetrics::scaled (14.5f, s); }
// The smallest size a resizable dialog window may be dragged to.
inline juce::Point<int> minimumResizableSize (float s)
{
    return { OverlayMetrics::scaled (400.5f, s), OverlayMetrics::scaled (260.5f, s) };
}

// One horizontal line of the shadow under the title bar, one pixel high,
// covering pixel row `row` from x `startX` to W - 0.5.
struct ShadowLine
{
    int row;
    juce::uint32 argb;
};
// The lines at the top edge of a dialog content, darkest first. At scale 1
// exactly there are four starting at x 0; at any other scale five starting at x 1.
std::span<const ShadowLine> titleShadowLines (float s);
float titleShadowStartX (float s);
} // namespace DialogMetrics

// The content of a dialog window: a light background with a shadow under the
// window's title bar. Dialog contents derive from it, set their own size from
// their design size x scale and lay themselves out from contentInset.
class WindowOverlay : public AbstractOverlay
{
public:
    explicit WindowOverlay (const juce::String& title);
    ~WindowOverlay() override;

    void mouseDown (const juce::MouseEvent&) override {}
    void paint (juce::Graphics& g) override;
    // Computes contentInset; subclasses call it first in their own resized().
    void resized() override;
    void buttonClicked (juce::Button* b) override;
    // As the base, and keeps buttonLookAndFeel at the scale also when the
    // scale does not change.
    void setScale (float s) override;

    // The background of the whole content. The title is not drawn here: the
    // window's title bar shows it.
    virtual void drawWindowBackground (juce::Graphics& g, const juce::String& title);

    const juce::String title;
    int contentInset = DialogMetrics::contentInset (1.0f);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowOverlay)
};

// A dialog as a separate desktop window whose only content is a WindowOverlay.
// It shows itself on construction: title bar with the title and a close button
// only, always on top, no taskbar entry while modal, no focus grab, and it
// stays with its owner component as a DialogFollower keeps it: moved with it,
// hidden while it cannot be seen and back in its place when it can, inside the
// screen's work area. Modal means modal to the owner only: a cover keeps clicks
// away from the owner while the window shows; other instances' editors stay
// usable. A press on the close button, or Escape, is reported to the
// listeners; the window neither closes nor deletes itself, its owner does that.
//
// The window owns its content and deletes it with itself. The owner component
// is watched: when it is deleted first, the window hides.
class QVLDialog : public juce::DocumentWindow
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // The close button was pressed. The listener may delete the dialog; the
        // remaining listeners are then not called.
        virtual void qvlDialogClosed (QVLDialog* dialog) = 0;
    };

    // `content` must be heap-allocated: the window takes it over. An unreadable
    // windowState leaves the window where it was created (not centred).
    QVLDialog (const juce::String& title, WindowOverlay& content, float scale, bool resizable,
               juce::String windowState, bool modal, juce::Component* owner);
    ~QVLDialog() override;

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    // Rescales the window's look and title bar. The content is not rescaled:
    // its owner calls the content's setScale afterwards.
    void setScale (float s);

    int getDesktopWindowStyleFlags() const override;
    void closeButtonPressed() override;
    bool keyPressed (const juce::KeyPress& key) override;

    float getScale() const noexcept { return scale; }
    bool isModalDialog() const noexcept { return modal; }
    juce::Component* getOwner() const noexcept { return follower != nullptr ? follower->getOwner() : nullptr; }
    LookAndFeelOverlay& getWindowLookAndFeel() noexcept { return windowLookAndFeel; }
    bool isFollowingOwner() const noexcept { return getOwner() != nullptr; }
    bool isHiddenWithOwner() const noexcept { return follower != nullptr && follower->isHiddenWithOwner(); }

private:
    void applyScale (float s);

    const bool modal;
    juce::ListenerList<Listener> listeners;
    LookAndFeelOverlay windowLookAndFeel;
    float scale = 1.0f;
    std::unique_ptr<DialogFollower> follower; // null without an owner; covers the owner of a modal dialog

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVLDialog)
};
