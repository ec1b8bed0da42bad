/*
 * Builds dialogs as desktop windows of their own: a QVLDialog frames and owns a WindowOverlay,
 * which paints the light background with its shadow lines and keeps its layout inset in step with
 * the scale. Construction scales both parts, hands the content over, settles size and position and
 * shows the window last, through a DialogFollower when there is an owner component. Window and
 * content keep separate scales, so whoever rescales an open dialog calls setScale on both. The
 * close button and Escape share one path that ends at the listeners.
 */
#include "editor/QVLDialog.h"

#include "lookandfeel/OwnMenus.h"

//==============================================================================
std::span<const DialogMetrics::ShadowLine> DialogMetrics::titleShadowLines (float s)
{
    static constexpr ShadowLine atOne[] = { { 0, 0x99000000 }, { 1, 0x55000000 }, { 2, 0x22000000 }, { 3, 0x11000000 } };
    static constexpr ShadowLine otherwise[] = {
        { 0, 0x99000000 }, { 1, 0x50000000 }, { 2, 0x20000000 }, { 3, 0x10000000 }, { 4, 0x09000000 }
    };
    // The comparison is exact: 1.0 gets four rows, while 1.01 already gets five and, from
    // titleShadowStartX, a start one pixel further right.
    if (s == 1.0f)
        return atOne;
    return otherwise;
}

float DialogMetrics::titleShadowStartX (float s) { return s == 1.0f ? 0.0f : 1.0f; }

//==============================================================================
WindowOverlay::WindowOverlay (const juce::String& titleToUse)
    : title (titleToUse)
{
}

WindowOverlay::~WindowOverlay() = default;

void WindowOverlay::paint (juce::Graphics& g) { drawWindowBackground (g, title); }

void WindowOverlay::resized()
{
    AbstractOverlay::resized();
    contentInset = DialogMetrics::contentInset (scale);
}

void WindowOverlay::buttonClicked (juce::Button* b) { AbstractOverlay::buttonClicked (b); }

void WindowOverlay::setScale (float s)
{
    if (s != scale)
    {
        // Stored first, because resized() computes the inset from it.
        scale = s;
        resized();
        repaint();
    }
    buttonLookAndFeel.scale = s;
}

void WindowOverlay::drawWindowBackground (juce::Graphics& g, const juce::String&)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    // Starts above the top edge, so the clip squares off the upper corners.
    g.setColour (juce::Colour (0xffeeeeee));
    g.fillRoundedRectangle (0.0f, -10.0f, w, h + 10.0f, 0.0f * scale);

    const float startX = DialogMetrics::titleShadowStartX (scale);
    for (const auto& line : DialogMetrics::titleShadowLines (scale))
    {
        g.setColour (juce::Colour (line.argb));
        // In a content 300 wide the line spans x 0 to 299.5 at scale 1 and x 1 to 299.5 at other
        // scales; subtracting startX keeps the right end in place.
        g.fillRect (juce::Rectangle<float> (startX, static_cast<float> (line.row), w - 0.5f - startX, 1.0f));
    }

    // A light edge over the darkest line.
    g.setColour (juce::Colour (0xeeffffff));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, 1.0f));
}

//==============================================================================
QVLDialog::QVLDialog (const juce::String& title, WindowOverlay& content, float initialScale, bool resizable,
                      juce::String windowState, bool isModal, juce::Component* ownerToFollow)
    : juce::DocumentWindow (title, juce::Colour (0xffeeeeee), juce::DocumentWindow::closeButton, true),
      modal (isModal)
{
    setResizable (false, false);

    applyScale (initialScale);

    // Must come before setContentOwned, which fits the window around the content's size.
    content.setScale (initialScale);
    content.setBufferedToImage (false);

    setLookAndFeel (&windowLookAndFeel);
    setTitleBarTextCentred (false);
    setUsingNativeTitleBar (false);

    setContentOwned (&content, true);

    setResizable (resizable, false);
    if (resizable)
    {
        const auto minimum = DialogMetrics::minimumResizableSize (scale);
        const auto total = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
        // The upper limit is the area of all displays, raised to the minimum where that is larger,
        // so the two limits cannot contradict each other. At scale 2 the minimum is 801 x 521.
        setResizeLimits (minimum.x, minimum.y, juce::jmax (minimum.x, total.getWidth()),
                         juce::jmax (minimum.y, total.getHeight()));
    }

    setDropShadowEnabled (true);
    setOpaque (true);
    setRepaintsOnMouseActivity (false);
    setAlwaysOnTop (true);

    if (windowState.isNotEmpty())
        restoreWindowStateFromString (windowState);
    else
        centreWithSize (getWidth(), getHeight());

    letEscapeReachTheDialog (*this);
    if (ownerToFollow != nullptr)
    {
        follower = std::make_unique<DialogFollower> (*this, *ownerToFollow, modal);
        follower->show();
    }
    else
    {
        setVisible (true);
    }
}

QVLDialog::~QVLDialog()
{
    // The follower works on this window, so it goes while the window is still whole.
    follower.reset();
    // Menus opened inside this window (its combo boxes') go with it; other
    // windows' and other instances' menus stay.
    OwnMenus::dismiss (OwnMenus::lookAndFeelsWithin (*this));
    // windowLookAndFeel is a member and is destroyed before the base class, which must not be left
    // pointing at it.
    setLookAndFeel (nullptr);
}

void QVLDialog::applyScale (float s)
{
    scale = s;
    windowLookAndFeel.scale = s;
    setTitleBarHeight (DialogMetrics::titleBarHeight (s));
    juce::DocumentWindow::resized();
}

void QVLDialog::setScale (float s)
{
    if (s == scale)
        return;
    applyScale (s);
}

int QVLDialog::getDesktopWindowStyleFlags() const
{
    auto flags = juce::DocumentWindow::getDesktopWindowStyleFlags();
    if (modal)
        flags &= ~juce::ComponentPeer::windowAppearsOnTaskbar;
    return flags;
}

void QVLDialog::closeButtonPressed()
{
    // A listener may delete this dialog. The checker notices that and ends the round, and no
    // member is touched afterwards, neither here nor in keyPressed.
    juce::Component::BailOutChecker checker (this);
    listeners.callChecked (checker, [this] (Listener& l) { l.qvlDialogClosed (this); });
}

bool QVLDialog::keyPressed (const juce::KeyPress& key)
{
    if (! key.isKeyCode (juce::KeyPress::escapeKey))
        return juce::DocumentWindow::keyPressed (key);
    closeButtonPressed();
    return true;
}
