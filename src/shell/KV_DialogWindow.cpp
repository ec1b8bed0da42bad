#include "shell/KV_DialogWindow.h"

#include "editor/NativeWindow.h"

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
        lastOwnerPosition = NativeWindow::screenPositionOf (*o);
        setTopLeftPosition (lastOwnerPosition + (juce::Point<int> (o->getWidth(), o->getHeight())
                                                 - juce::Point<int> (getWidth(), getHeight()))
                                                    / 2);
        cover = std::make_unique<DialogCover> (*o, *this);
        startTimer (followIntervalMs);
    }
    else
    {
        centreWithSize (getWidth(), getHeight());
    }

    setVisible (true);
    toFront (true);
    grabKeyboardFocus();
}

KV_DialogWindow::~KV_DialogWindow()
{
    stopTimer();
    // The content goes while the window's look still lives: a message box the
    // content shows draws with that look and goes with the content.
    clearContentComponent();
    cover.reset();
    setLookAndFeel (nullptr);
}

void KV_DialogWindow::visibilityChanged()
{
    juce::DocumentWindow::visibilityChanged();
    if (cover != nullptr)
        cover->show (isVisible());
}

int KV_DialogWindow::getDesktopWindowStyleFlags() const
{
    return juce::DocumentWindow::getDesktopWindowStyleFlags() & ~juce::ComponentPeer::windowAppearsOnTaskbar;
}

void KV_DialogWindow::dismiss() { setVisible (false); }

void KV_DialogWindow::closeButtonPressed()
{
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
        if (isVisible())
            dismiss();
        // A destroyed owner never comes back.
        if (o == nullptr)
            stopTimer();
        return;
    }

    const auto position = NativeWindow::screenPositionOf (*o);
    if (position != lastOwnerPosition)
    {
        setTopLeftPosition (getPosition() + (position - lastOwnerPosition));
        lastOwnerPosition = position;
    }
}
