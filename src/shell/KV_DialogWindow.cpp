#include "shell/KV_DialogWindow.h"

KV_DialogWindow::KV_DialogWindow (const juce::String& title, juce::Component* content, juce::Component* ownerToFollow,
                                  float scale, std::function<void()> closeCallback)
    // Not added to the desktop by the base: its constructor would ask the base
    // class for the style flags and give the window a taskbar entry.
    : juce::DocumentWindow (title, juce::Colour (0xff202020), juce::DocumentWindow::closeButton, false),
      owner (ownerToFollow),
      onClose (std::move (closeCallback))
{
    lookAndFeel.scale = scale;
    setLookAndFeel (&lookAndFeel);

    setUsingNativeTitleBar (false);
    setTitleBarHeight (titleBarHeightFor (scale));

    if (content != nullptr)
        setContentNonOwned (content, true);

    setResizable (false, false);
    setDropShadowEnabled (true);
    setAlwaysOnTop (true);
    addToDesktop();

    if (auto* o = owner.getComponent())
    {
        centreAroundComponent (o, getWidth(), getHeight());
        lastOwnerPosition = o->getScreenPosition();
        startTimer (followIntervalMs);
    }
    else
    {
        centreWithSize (getWidth(), getHeight());
    }

    setVisible (true);
    enterModalState (false, nullptr, false);
    toFront (true);
    grabKeyboardFocus();
}

KV_DialogWindow::~KV_DialogWindow()
{
    exitModalState (0);
    stopTimer();
    setLookAndFeel (nullptr);
}

int KV_DialogWindow::getDesktopWindowStyleFlags() const
{
    return juce::DocumentWindow::getDesktopWindowStyleFlags() & ~juce::ComponentPeer::windowAppearsOnTaskbar;
}

void KV_DialogWindow::dismiss()
{
    exitModalState (0);
    setVisible (false);
}

void KV_DialogWindow::closeButtonPressed()
{
    exitModalState (0);
    // The callback may delete this window.
    juce::Component::SafePointer<KV_DialogWindow> self (this);
    if (onClose)
        onClose();
    if (self != nullptr)
        setVisible (false);
}

void KV_DialogWindow::timerCallback()
{
    auto* o = owner.getComponent();
    if (o == nullptr || ! o->isShowing())
    {
        if (isVisible() || isCurrentlyModal (false))
            dismiss();
        // A destroyed owner never comes back.
        if (o == nullptr)
            stopTimer();
        return;
    }

    const auto position = o->getScreenPosition();
    if (position != lastOwnerPosition)
    {
        setTopLeftPosition (getPosition() + (position - lastOwnerPosition));
        lastOwnerPosition = position;
    }
}
