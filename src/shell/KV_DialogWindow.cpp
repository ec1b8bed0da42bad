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
    {
        setContentNonOwned (content, true);
        letEscapeReachTheDialog (*content);
    }

    setResizable (false, false);
    setDropShadowEnabled (true);
    setAlwaysOnTop (true);
    addToDesktop();
    // The window manager gives the dialog the keyboard when it is clicked;
    // JUCE's own requests, made late while the host's thread was busy, would
    // take it back from a window the user has clicked since.
    NativeWindow::activateOnlyOnRequest (*this);

    if (auto* o = owner.getComponent())
    {
        setTopLeftPosition (NativeWindow::screenPositionOf (*o)
                            + (juce::Point<int> (o->getWidth(), o->getHeight()) - juce::Point<int> (getWidth(), getHeight()))
                                  / 2);
        follower = std::make_unique<DialogFollower> (*this, *o, true);
        follower->show();
    }
    else
    {
        centreWithSize (getWidth(), getHeight());
        setVisible (true);
    }

    // Opening the dialog is the user's request to work in it.
    const NativeWindow::Activation opening (*this);
    toFront (true);
    grabKeyboardFocus();
}

KV_DialogWindow::~KV_DialogWindow()
{
    // The content goes while the window's look still lives: a message box the
    // content shows draws with that look and goes with the content.
    clearContentComponent();
    follower.reset();
    setLookAndFeel (nullptr);
}

int KV_DialogWindow::getDesktopWindowStyleFlags() const
{
    return juce::DocumentWindow::getDesktopWindowStyleFlags() & ~juce::ComponentPeer::windowAppearsOnTaskbar;
}

void KV_DialogWindow::dismiss()
{
    if (follower != nullptr)
        follower->hide();
    else
        setVisible (false);
    // Closed, the window gives its X window back: the object waits for its
    // opener, but each opening makes a window of its own, and a closed one
    // would otherwise stay in the server, unmapped, until the editor goes.
    removeFromDesktop();
}

void KV_DialogWindow::closeButtonPressed()
{
    // The callback may delete this window.
    juce::Component::SafePointer<KV_DialogWindow> self (this);
    if (onClose)
        onClose();
    if (self != nullptr)
        dismiss();
}

bool KV_DialogWindow::keyPressed (const juce::KeyPress& key)
{
    if (! key.isKeyCode (juce::KeyPress::escapeKey))
        return juce::DocumentWindow::keyPressed (key);
    closeButtonPressed();
    return true;
}
