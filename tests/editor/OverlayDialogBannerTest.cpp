/*
 * Drives the editor's overlay panels, the dialog window that wraps them and the info banner as
 * live JUCE components, then checks their layout, pixels and messages. A panel's requests to its
 * owner travel as queued messages: a test clicks or calls first, drains the queue once, and only
 * then reads what the recorders heard. A dialog takes over the content it is given by reference
 * and deletes it with itself, so the tests create contents with new and leave the deleting to the
 * window. Many expected sizes are a design length ending in .5 times the scale, cut to whole
 * pixels: 30.5 at 1.5 gives 45.75, so 45.
 */
#include "editor/AbstractOverlay.h"
#include "editor/InfoBanner.h"
#include "editor/QVLDialog.h"

#include "EditorTestSupport.h"

#include "../lookandfeel/LookAndFeelTestSupport.h"

#include "lookandfeel/FontManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using lnf_test::boundsWhere;
using lnf_test::pixelNear;
using lnf_test::render;

namespace
{
using OverlayMetrics::scaled;

// A fresh message manager, desktop and font provider per test.
using OverlayTest = lnf_test::LookAndFeelTest;

// Delivers every queued message and whatever those post in turn, `rounds`
// deep. JUCE refuses every post once the loop has been stopped, until the next
// test's message manager, so a test drains at most once, after acting.
void drainMessages (int rounds = 6)
{
    auto* mm = juce::MessageManager::getInstance();
    // A failed assertion here returns from this function only. The calling test goes on, with its
    // messages undelivered.
    ASSERT_FALSE (mm->hasStopMessageBeenSent()) << "a test can drain its messages only once";
    struct Step
    {
        // A step handles its turn by posting the next one, which lands behind whatever the
        // messages before it have posted meanwhile. With 6 rounds the steps run with 6, 5, 4, 3,
        // 2, 1 and 0 left, seven in all, and the last one stops the loop. A chain of messages that
        // posts deeper than that is cut off.
        static void post (int left)
        {
            juce::MessageManager::callAsync ([left] {
                if (left > 0)
                    post (left - 1);
                else
                    juce::MessageManager::getInstance()->stopDispatchLoop();
            });
        }
    };
    // The first step has to be in the queue before the loop starts, because runDispatchLoop
    // returns only after a step has stopped it.
    Step::post (rounds);
    mm->runDispatchLoop();
}

using editor_test::clickThroughPeer;
using editor_test::Recorder;

// A dialog content as the product builds them: a message and two buttons,
// sized from its design size, confirming with an action and a close request.
class ConfirmContent : public WindowOverlay
{
public:
    explicit ConfirmContent (const juce::String& title = "DELETE PRESET") : WindowOverlay (title)
    {
        for (auto* b : { &confirmButton, &cancelButton })
        {
            b->addListener (this);
            b->setLookAndFeel (&dialogLookAndFeel);
            addAndMakeVisible (b);
        }
        // At scale 1 this gives 300 x 150. The size change calls resized() while the constructor
        // still runs, and it reaches this class's version, so both buttons must be added and the
        // members set up by now. It also means that resizedCalls does not start from zero: tests
        // compare it with a count taken earlier.
        setSize (scaled (300.5f, scale), scaled (150.5f, scale));
    }
    ~ConfirmContent() override
    {
        for (auto* b : { &confirmButton, &cancelButton })
            b->setLookAndFeel (nullptr);
        // Tells a test that the window has really deleted its content. It runs while the members
        // still exist, and whatever the function captures must outlive the panel.
        if (onDestroyed)
            onDestroyed();
    }

    void setScale (float s) override
    {
        // The base goes first so that the resized() that setSize sets off already finds the new
        // scale and inset. One change of scale can therefore lay the panel out twice, once from
        // the base and once from the new size.
        WindowOverlay::setScale (s);
        setSize (scaled (300.5f, s), scaled (150.5f, s));
    }
    void resized() override
    {
        WindowOverlay::resized();
        ++resizedCalls;
        scaleSeenByResized = scale;
        // The base leaves this look's scale alone when the panel's scale changes, so the content
        // brings it in step itself at every layout. The two buttons draw with it.
        dialogLookAndFeel.scale = scale;
        const int w = scaled (100.5f, scale), h = scaled (26.5f, scale);
        // The buttons are placed from the bottom right corner. At scale 1, with 300 x 150, an
        // inset of 14 and buttons of 100 x 26, y is 150 - 14 - 26 = 110, the confirm button starts
        // at 300 - 14 - 100 = 186 and the cancel button at 186 - 7 - 100 = 79.
        const int y = getHeight() - contentInset - h;
        confirmButton.setBounds (getWidth() - contentInset - w, y, w, h);
        cancelButton.setBounds (confirmButton.getX() - contentInset / 2 - w, y, w, h);
    }
    void paint (juce::Graphics& g) override
    {
        WindowOverlay::paint (g);
        // The picture test at the end depends on this place: at scale 1 the heading's box covers
        // rows 14 to 33 of the content and starts at column 14, inside the area searched there for
        // dark text.
        drawText (g, "Delete the preset?", contentInset, contentInset, getWidth() - 2 * contentInset,
                  scaled (20.5f, scale), true, juce::Justification::centredLeft, true, juce::Colour (0xff111111),
                  16.0f * scale);
        drawMultiLineText (g, "\"Warm Vocal\" will be removed from the user presets. This cannot be undone.",
                           contentInset, contentInset + scaled (44.5f, scale), getWidth() - 2 * contentInset,
                           juce::Colour (0xff333333));
    }
    void buttonClicked (juce::Button* b) override
    {
        WindowOverlay::buttonClicked (b);
        // The name is stored before the action is sent, since the owner reads it from the panel
        // when the action arrives. The close request goes out last for both buttons, so an owner
        // that deletes the dialog on it has already handled the action. Cancelling sends the close
        // request alone.
        if (b == &confirmButton)
        {
            enteredName = "Warm Vocal";
            sendActionMessage ("confirmContent_delete");
        }
        sendChangeMessage();
    }

    juce::TextButton confirmButton { "Delete" }, cancelButton { "Cancel" };
    juce::String enteredName;
    int resizedCalls = 0;
    float scaleSeenByResized = 0.0f;
    std::function<void()> onDestroyed;
};

// A bare panel for the base's own operations.
struct ProbeOverlay : AbstractOverlay
{
    void resized() override
    {
        // The scale is noted during the layout call, not after setScale has returned, so a layout
        // that ran before the new scale was stored would show up in the test.
        ++resizedCalls;
        scaleSeenByResized = scale;
    }
    int resizedCalls = 0;
    float scaleSeenByResized = 0.0f;
};

// The margin keeps faint edge pixels out. On the grey 0x80 used below (128 of 255, about 0.50), a
// pixel counts as lighter from a strongest channel of 141 and as darker up to 115. Brightness here
// is the strongest channel, so a saturated blue can count as light.
bool lighterThan (juce::Colour c, juce::Colour bg) { return c.getBrightness() > bg.getBrightness() + 0.05f; }
bool darkerThan (juce::Colour c, juce::Colour bg) { return c.getBrightness() < bg.getBrightness() - 0.05f; }

// The second colour is given as alpha, red, green, blue and is blended by its alpha. For example,
// 0x55000000 is a one-third black: over a grey of 128 it leaves about 85.
juce::Colour over (juce::Colour base, juce::uint32 top) { return base.overlaidWith (juce::Colour (top)); }

void saveForInspection (const juce::Image& image, const juce::String& name)
{
    // Opt-in, for a person looking at the result: never under CI by default.
    const auto dir = juce::SystemStats::getEnvironmentVariable ("SORVANE_TEST_RENDER_DIR", {});
    if (dir.isEmpty())
        return;
    auto file = juce::File (dir).getChildFile (name);
    // JUCE's file stream writes on from the end of an existing file, so a picture left by an
    // earlier run has to go first or the new one would be appended to it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    ASSERT_TRUE (out.openedOk() && png.writeImageToStream (image, out)) << file.getFullPathName();
}
} // namespace

//==============================================================================
// Overlay base

TEST_F (OverlayTest, SetScaleRelaysOutOnlyOnAChangeAndLeavesTheLooksAlone)
{
    ProbeOverlay panel;
    EXPECT_EQ (panel.getName(), "");
    EXPECT_TRUE (panel.getBounds().isEmpty());
    EXPECT_NE (panel.getCachedComponentImage(), nullptr); // buffered until a dialog says otherwise

    // A new panel already has scale 1, so this is no change and must not lay anything out. The
    // same holds for the second call with 2 below.
    panel.setScale (1.0f);
    EXPECT_EQ (panel.resizedCalls, 0);

    panel.setScale (2.0f);
    EXPECT_EQ (panel.resizedCalls, 1);
    EXPECT_EQ (panel.scaleSeenByResized, 2.0f);
    panel.setScale (2.0f);
    EXPECT_EQ (panel.resizedCalls, 1);

    // The panel was never given a size, so the one layout counted above came from setScale itself
    // and not from a resize. Sizes and the looks' scales are left to the classes built on the
    // base.
    EXPECT_TRUE (panel.getBounds().isEmpty());
    EXPECT_EQ (panel.dialogLookAndFeel.scale, 1.0f);
    EXPECT_EQ (panel.buttonLookAndFeel.scale, 1.0f);
    EXPECT_EQ (panel.bigLabelLookAndFeel.scale, 1.0f);
}

TEST_F (OverlayTest, DrawTextCastsAShadowBelowAndEndsALongTextInsideItsBox)
{
    const juce::Colour bg (0xff808080);
    const juce::String longText = "Plugin latency changed to 4096 samples on every channel";
    const juce::Rectangle<int> box (10, 10, 150, 30);

    struct Case
    {
        bool useColour;
        juce::Colour colour, expectedInk;
    };
    // Without its own colour the text must come out as a one-third black over the grey, about 85,
    // and the red passed along must not appear. With its own colour it must be exactly that blue.
    for (const auto& c : { Case { false, juce::Colour (0xffcc0000), over (bg, 0x55000000) },
                           Case { true, juce::Colour (0xff003399), juce::Colour (0xff003399) } })
    {
        SCOPED_TRACE (c.useColour);
        ProbeOverlay panel;
        // The canvas reaches 40 pixels beyond the right edge of the box, so text spilling out of
        // the box would be visible instead of being clipped by the image.
        const auto image = render (200, 60, [&] (juce::Graphics& g) {
            panel.drawText (g, longText, box.getX(), box.getY(), box.getWidth(), box.getHeight(), true,
                            juce::Justification::centredLeft, c.useColour, c.colour, 20.0f);
        }, bg);

        // The darkest pixel is the text ink at full cover, never the given colour when it is not used.
        auto luma = [] (juce::Colour p) { return p.getPerceivedBrightness(); };
        // The search starts from the background, so if nothing was drawn the result stays the grey
        // and the comparisons below fail.
        juce::Colour darkest = bg;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (luma (image.getPixelAt (x, y)) < luma (darkest))
                    darkest = image.getPixelAt (x, y);
        EXPECT_NEAR (darkest.getRed(), c.expectedInk.getRed(), 6);
        EXPECT_NEAR (darkest.getGreen(), c.expectedInk.getGreen(), 6);
        EXPECT_NEAR (darkest.getBlue(), c.expectedInk.getBlue(), 6);

        // Pixels at least a third covered by the text, or by its white copy.
        const float base = luma (bg);
        // The steps adapt to the ink. In the first case the grey is about 0.50 and the ink about
        // 0.33, so a pixel is dark below roughly 0.45. The white copy at half cover reaches about
        // 0.75, so a pixel is light above roughly 0.58.
        const float darkStep = (base - luma (c.expectedInk)) / 3.0f;
        const float lightStep = (luma (over (bg, 0x80ffffff)) - base) / 3.0f;
        auto isDark = [&] (juce::Colour p) { return luma (p) < base - darkStep; };
        auto isLight = [&] (juce::Colour p) { return luma (p) > base + lightStep; };
        const auto dark = boundsWhere (image, isDark);
        const auto light = boundsWhere (image, isLight);
        ASSERT_FALSE (dark.isEmpty());
        ASSERT_FALSE (light.isEmpty());
        // The white copy lies one pixel lower: it shows below the text (edge
        // coverage may add a row), never above it.
        EXPECT_GE (light.getBottom(), dark.getBottom() + 1);
        EXPECT_LE (light.getBottom(), dark.getBottom() + 2);
        EXPECT_GE (light.getY(), dark.getY());
        // Both passes stay inside the box: the text was cut, not spilled.
        EXPECT_GE (dark.getX(), box.getX());
        EXPECT_LE (dark.getRight(), box.getRight());
        EXPECT_LE (light.getRight(), box.getRight());

        // And it was cut with an ellipsis: the last columns of ink are dots on the baseline.
        const auto tail = boundsWhere (image, isDark, { dark.getRight() - 4, 0, 4, image.getHeight() });
        EXPECT_LT (tail.getHeight() * 3, dark.getHeight()) << "no ellipsis at the end";
        EXPECT_GT (tail.getY(), dark.getCentreY());
    }
}

TEST_F (OverlayTest, DrawMultiLineTextIgnoresTheFontSetBeforeAndFollowsTheScale)
{
    const juce::Colour bg (0xff808080);
    // The scale is set as a plain field, because drawing needs no layout. The preset font is large
    // and bold, so a drawing call that picked up the font already set in the graphics context
    // would differ in many pixels from the plain one.
    auto draw = [&] (float s, const juce::String& text, int maxWidth, bool presetFont) {
        ProbeOverlay panel;
        panel.scale = s;
        return render (400, 200, [&] (juce::Graphics& g) {
            if (presetFont)
                g.setFont (juce::Font (40.0f, juce::Font::bold));
            panel.drawMultiLineText (g, text, 10, 50, maxWidth, juce::Colour (0xff000000));
        }, bg);
    };
    auto ink = [&] (const juce::Image& image) {
        return boundsWhere (image, [&] (juce::Colour p) { return darkerThan (p, bg); });
    };

    const auto plain = draw (1.0f, "Hxg", 300, false);
    const auto preset = draw (1.0f, "Hxg", 300, true);
    for (int y = 0; y < plain.getHeight(); ++y)
        for (int x = 0; x < plain.getWidth(); ++x)
            ASSERT_EQ (plain.getPixelAt (x, y).getARGB(), preset.getPixelAt (x, y).getARGB()) << x << ", " << y;

    const auto one = ink (plain);
    const auto two = ink (draw (2.0f, "Hxg", 300, false));
    // Guards the ratio below: with no ink the height would be zero, and the division would say
    // nothing about the scale.
    ASSERT_GT (one.getHeight(), 5);
    EXPECT_NEAR ((double) two.getHeight() / one.getHeight(), 2.0, 0.25);

    // Wrapped at maxWidth into several lines, over a white copy one pixel lower.
    const auto wrappedImage = draw (1.0f, "Every preset of this folder will be replaced by the factory set", 120, false);
    const auto wrapped = ink (wrappedImage);
    const auto shadow = boundsWhere (wrappedImage, [&] (juce::Colour p) { return lighterThan (p, bg); });
    // The text starts at column 10 and may be 120 wide, so its ink has to end by column 130. A
    // height of more than three times that of a single line shows that it was wrapped, not
    // squeezed or cut.
    EXPECT_LE (wrapped.getRight(), 10 + 120);
    EXPECT_GT (wrapped.getHeight(), 3 * one.getHeight());
    EXPECT_GE (shadow.getBottom(), wrapped.getBottom() + 1);
    EXPECT_LE (shadow.getBottom(), wrapped.getBottom() + 2);
}

TEST_F (OverlayTest, ActionArrivesBeforeTheCloseRequestWhileThePanelStillLives)
{
    Recorder owner, bystander;
    auto content = std::make_unique<ConfirmContent>();
    auto* panel = content.get();
    // The title is read through the plain pointer because C++ does not fix the order in which
    // arguments are evaluated: content may already have been released, and be null, when the title
    // is read.
    std::unique_ptr<QVLDialog> dialog (new QVLDialog (panel->title, *content.release(), 1.0f, false, {}, true, nullptr));
    juce::Component::SafePointer<ConfirmContent> alive (panel);

    juce::String nameReadByOwner;
    owner.listenTo (*panel);
    // The owner reads the name at delivery, through a pointer that turns null when the panel dies.
    // This fails if the close request ever overtakes the action.
    owner.onAction = [&] (const juce::String&) {
        ASSERT_NE (alive.getComponent(), nullptr);
        nameReadByOwner = alive->enteredName;
    };
    // Deletes the window, and the panel with it, while the panel's own close request is being
    // delivered. The sender must therefore touch nothing of itself once its listeners have been
    // called.
    owner.onClose = [&] { dialog.reset(); };

    // A panel deleted while its messages are queued sends nothing.
    auto doomed = std::make_unique<ConfirmContent>();
    bystander.listenTo (*doomed);
    // Both kinds of message are queued and their sender is deleted before the single drain further
    // down, so the bystander has to hear nothing when the loop finally runs.
    doomed->sendActionMessage ("confirmContent_delete");
    doomed->sendChangeMessage();
    doomed.reset();

    // The real button, clicked through the window.
    const auto centre = dialog->getLocalPoint (&panel->confirmButton, panel->confirmButton.getLocalBounds().getCentre());
    clickThroughPeer (*dialog, centre.toFloat());
    // The click has already asked for the close through buttonClicked. Change messages still
    // waiting are merged into one, hence the single "close" in the events expected after the
    // drain.
    panel->sendChangeMessage(); // a second request before delivery is the same request
    EXPECT_TRUE (owner.events.empty()) << "delivered synchronously";

    drainMessages();

    EXPECT_EQ (owner.events, (std::vector<std::string> { "confirmContent_delete", "close" }));
    EXPECT_EQ (nameReadByOwner, "Warm Vocal");
    EXPECT_EQ (dialog, nullptr);
    EXPECT_EQ (alive.getComponent(), nullptr) << "the window deletes its content";
    EXPECT_TRUE (bystander.events.empty());
}

//==============================================================================
// Window overlay

TEST_F (OverlayTest, WindowOverlayInsetFollowsTheScaleAndKeepsTheButtonLookInStep)
{
    ConfirmContent content;
    EXPECT_EQ (content.contentInset, 14);

    // The round ends at 1 on purpose: the call with the same scale below counts on it.
    for (const float s : { 1.25f, 1.5f, 2.0f, 1.0f })
    {
        SCOPED_TRACE (s);
        content.setScale (s);
        // The inset is 14.5 times the scale with the fraction dropped: 14.5 x 1.25 = 18.125 gives
        // 18, and 14.5 x 1.5 = 21.75 gives 21.
        EXPECT_EQ (content.contentInset, (int) (14.5f * s)); // 18, 21, 29, 14
        EXPECT_EQ (content.buttonLookAndFeel.scale, s);
    }

    // The same scale again: no new layout, but the button look is set back in step.
    const int calls = content.resizedCalls;
    content.buttonLookAndFeel.scale = 3.0f;
    // Calls the base's version by name, so that the setSize in ConfirmContent::setScale has no
    // part in what is measured.
    content.WindowOverlay::setScale (1.0f);
    EXPECT_EQ (content.resizedCalls, calls);
    EXPECT_EQ (content.buttonLookAndFeel.scale, 1.0f);
}

TEST_F (OverlayTest, WindowBackgroundHasAShadowUnderTheTitleBarThatFollowsTheScale)
{
    const juce::Colour fill (0xffeeeeee);
    struct Case
    {
        float scale;
        std::vector<juce::uint32> lines; // rows 0, 1, ...
        // The first column the shadow rows below the top one cover. At 1 the leftmost column keeps
        // the plain ground colour on those rows.
        int startX;
    };
    for (const auto& c : { Case { 1.0f, { 0x99000000, 0x55000000, 0x22000000, 0x11000000 }, 0 },
                           Case { 1.5f, { 0x99000000, 0x50000000, 0x20000000, 0x10000000, 0x09000000 }, 1 },
                           Case { 2.0f, { 0x99000000, 0x50000000, 0x20000000, 0x10000000, 0x09000000 }, 1 } })
    {
        SCOPED_TRACE (c.scale);
        WindowOverlay overlay ("SETTINGS");
        overlay.setScale (c.scale);
        overlay.setSize (200, 100);
        // The red underneath would show through wherever the overlay failed to paint.
        const auto image = render (200, 100, [&] (juce::Graphics& g) { overlay.paint (g); }, juce::Colours::red);

        // The top row: the darkest line under a light edge, across the whole width.
        EXPECT_TRUE (pixelNear (image, 100, 0, over (over (fill, c.lines[0]), 0xeeffffff), 2));
        for (int row = 1; row < (int) c.lines.size(); ++row)
        {
            SCOPED_TRACE (row);
            EXPECT_TRUE (pixelNear (image, 100, row, over (fill, c.lines[(size_t) row]), 2));
            EXPECT_TRUE (pixelNear (image, 0, row, c.startX == 0 ? over (fill, c.lines[(size_t) row]) : fill, 2));
        }
        // The row just after the last shadow line must be the ground colour exactly, so a shadow
        // with one line too many fails here.
        EXPECT_TRUE (pixelNear (image, 100, (int) c.lines.size(), fill, 0));
        // Square corners, filled to the edges.
        EXPECT_TRUE (pixelNear (image, 0, 99, fill, 3));
        EXPECT_TRUE (pixelNear (image, 199, 99, fill, 3));
    }
}

//==============================================================================
// Dialog window

TEST_F (OverlayTest, DialogIsARealWindowWithOnlyACloseButtonAndNoTaskbarEntryWhileModal)
{
    for (const bool modal : { true, false })
    {
        SCOPED_TRACE (modal);
        auto* content = new ConfirmContent ("DELETE PRESET");
        ASSERT_NE (content->getCachedComponentImage(), nullptr);
        // After the title and the content come the scale, whether the window can be resized, a
        // stored window state, whether it is modal, and its owner.
        QVLDialog dialog (content->title, *content, 1.0f, false, {}, modal, nullptr);

        auto* peer = dialog.getPeer();
        ASSERT_NE (peer, nullptr);
        EXPECT_TRUE (dialog.isOnDesktop());
        EXPECT_TRUE (dialog.isVisible());
        EXPECT_EQ (dialog.getName(), "DELETE PRESET");
        EXPECT_EQ (dialog.getContentComponent(), content);
        EXPECT_EQ (content->getCachedComponentImage(), nullptr) << "the content paints directly";

        const int flags = peer->getStyleFlags();
        EXPECT_EQ ((flags & juce::ComponentPeer::windowAppearsOnTaskbar) != 0, ! modal);
        EXPECT_NE (flags & juce::ComponentPeer::windowHasCloseButton, 0);
        EXPECT_EQ (flags & (juce::ComponentPeer::windowHasMinimiseButton | juce::ComponentPeer::windowHasMaximiseButton), 0);
        if (! modal)
        {
            // The call names JUCE's own version of the function: a dialog that is not modal must
            // leave those flags as they are, and only a modal one loses its taskbar entry.
            EXPECT_EQ (dialog.getDesktopWindowStyleFlags(), dialog.juce::DocumentWindow::getDesktopWindowStyleFlags());
        }
        // Modal to its owner only: JUCE's process-wide modal state is not used.
        EXPECT_FALSE (dialog.isCurrentlyModal (false));
        EXPECT_TRUE (dialog.isAlwaysOnTop());
        EXPECT_FALSE (dialog.isUsingNativeTitleBar());
        EXPECT_FALSE (dialog.isResizable());

        ASSERT_NE (dialog.getCloseButton(), nullptr);
        EXPECT_EQ (dialog.getMinimiseButton(), nullptr);
        EXPECT_EQ (dialog.getMaximiseButton(), nullptr);
        EXPECT_GT (dialog.getCloseButton()->getX(), dialog.getWidth() / 2);
        EXPECT_LT (dialog.getCloseButton()->getBottom(), dialog.getTitleBarHeight() + 2);

        // The window wraps the content below its title bar, and sits centred on the screen.
        EXPECT_EQ (content->getWidth(), 300);
        EXPECT_EQ (content->getHeight(), 150);
        const auto border = dialog.getBorderThickness();
        // Top to bottom the window is border, title bar, content, border. The height check below
        // adds up the same parts, so the content may neither overlap the title bar nor leave a
        // gap.
        EXPECT_EQ (content->getY(), border.getTop() + dialog.getTitleBarHeight());
        EXPECT_EQ (dialog.getWidth(), 300 + border.getLeftAndRight());
        EXPECT_EQ (dialog.getHeight(), 150 + border.getTopAndBottom() + dialog.getTitleBarHeight());
        const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        // One pixel of tolerance, since an odd difference between the sizes of screen and window
        // cannot be split evenly.
        EXPECT_NEAR (dialog.getBounds().getCentreX(), screen.getCentreX(), 1);
        EXPECT_NEAR (dialog.getBounds().getCentreY(), screen.getCentreY(), 1);

        EXPECT_FALSE (dialog.isFollowingOwner()) << "no owner, nothing to follow";
    }
}

TEST_F (OverlayTest, DialogTitleBarAndLookFollowTheScaleButNotTheContent)
{
    struct Case
    {
        float scale;
        int titleBar;
    };
    // The heights are 30.5 times the scale, cut: 30.5, 38.125, 45.75 and 61 become 30, 38, 45 and
    // 61.
    for (const auto& c : { Case { 1.0f, 30 }, Case { 1.25f, 38 }, Case { 1.5f, 45 }, Case { 2.0f, 61 } })
    {
        SCOPED_TRACE (c.scale);
        auto* content = new ConfirmContent();
        QVLDialog dialog (content->title, *content, c.scale, false, {}, true, nullptr);

        EXPECT_EQ (dialog.getTitleBarHeight(), c.titleBar);
        EXPECT_EQ (&dialog.getLookAndFeel(), &dialog.getWindowLookAndFeel());
        EXPECT_EQ (dialog.getWindowLookAndFeel().scale, c.scale);
        // The content was scaled, laid out and sized before the window wrapped it.
        EXPECT_EQ (content->scale, c.scale);
        EXPECT_EQ (content->getWidth(), scaled (300.5f, c.scale));
        EXPECT_EQ (dialog.getHeight(), content->getHeight() + dialog.getBorderThickness().getTopAndBottom() + c.titleBar);

        // The 9 is a marker no real call would set. It survives only if setScale returns early for
        // the scale the dialog already has; it is put back by hand afterwards.
        dialog.getWindowLookAndFeel().scale = 9.0f;
        dialog.setScale (c.scale);
        EXPECT_EQ (dialog.getWindowLookAndFeel().scale, 9.0f) << "the current scale changes nothing";
        dialog.getWindowLookAndFeel().scale = c.scale;

        // Picks a scale that always differs from the current one: 2 goes to 1, the others go to 2.
        const float next = c.scale == 2.0f ? 1.0f : 2.0f;
        dialog.setScale (next);
        EXPECT_EQ (dialog.getScale(), next);
        EXPECT_EQ (dialog.getTitleBarHeight(), scaled (30.5f, next));
        EXPECT_EQ (dialog.getWindowLookAndFeel().scale, next);
        EXPECT_EQ (content->scale, c.scale) << "the owner rescales the content";
    }
}

TEST_F (OverlayTest, ResizableDialogIsLimitedByTheScaleAndTheScreens)
{
    auto* content = new ConfirmContent();
    QVLDialog dialog (content->title, *content, 1.5f, true, {}, true, nullptr);

    EXPECT_TRUE (dialog.isResizable());
    auto* limits = dialog.getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 600);  // 400.5 x 1.5
    EXPECT_EQ (limits->getMinimumHeight(), 390); // 260.5 x 1.5
    const auto total = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
    EXPECT_EQ (limits->getMaximumWidth(), total.getWidth());
    EXPECT_EQ (limits->getMaximumHeight(), total.getHeight());
    // The content alone would be 450 x 225 at this scale, well below the minimum, so these sizes
    // show that the limits are applied when the window opens and not only while it is dragged.
    EXPECT_GE (dialog.getWidth(), 600);
    EXPECT_GE (dialog.getHeight(), 390);
}

TEST_F (OverlayTest, DialogRestoresAStoredWindowStateAndKeepsItsPlaceOnAnUnreadableOne)
{
    juce::String state;
    juce::Rectangle<int> stored;
    {
        auto* content = new ConfirmContent();
        QVLDialog dialog (content->title, *content, 1.0f, false, {}, false, nullptr);
        // A place away from the centre, where a new dialog would otherwise open, so equal bounds
        // in the second dialog can only come from the stored state.
        dialog.setTopLeftPosition (123, 145);
        stored = dialog.getBounds();
        state = dialog.getWindowStateAsString();
    }
    {
        auto* content = new ConfirmContent();
        QVLDialog dialog (content->title, *content, 1.0f, false, state, false, nullptr);
        EXPECT_EQ (dialog.getBounds(), stored);
    }
    {
        auto* content = new ConfirmContent();
        QVLDialog dialog (content->title, *content, 1.0f, false, "not a window state", false, nullptr);
        // Only the size is compared here: the text that cannot be read must not shrink or stretch
        // the window.
        EXPECT_EQ (dialog.getWidth(), stored.getWidth());
        EXPECT_EQ (dialog.getHeight(), stored.getHeight());
    }
}

TEST_F (OverlayTest, CloseButtonIsReportedToTheListenersWhichMayDeleteTheWindow)
{
    struct Listener : QVLDialog::Listener
    {
        std::function<void (QVLDialog*)> onClosed;
        void qvlDialogClosed (QVLDialog* d) override { onClosed (d); }
    };

    auto* content = new ConfirmContent();
    auto dialog = std::make_unique<QVLDialog> (content->title, *content, 1.0f, false, juce::String(), true, nullptr);
    std::vector<QVLDialog*> heard;
    Listener recorder;
    recorder.onClosed = [&] (QVLDialog* d) { heard.push_back (d); };
    dialog->addListener (&recorder);

    // Pressed through the window: reported, and the window stays.
    auto* closeButton = dialog->getCloseButton();
    ASSERT_NE (closeButton, nullptr);
    clickThroughPeer (*dialog, dialog->getLocalPoint (closeButton, closeButton->getLocalBounds().getCentre()).toFloat());
    ASSERT_EQ (heard.size(), 1u);
    EXPECT_EQ (heard[0], dialog.get());
    EXPECT_TRUE (dialog->isVisible());
    EXPECT_TRUE (dialog->isOnDesktop());

    // Every listener deletes it: the first one that runs ends the round.
    dialog->removeListener (&recorder);
    // The recorder is removed first, so the count below belongs to the two deleting listeners
    // alone.
    int calls = 0;
    Listener first, second;
    // Both listeners do the same, so the order in which they are called does not matter. After the
    // first one the window is gone: the round must stop without calling the second, and
    // closeButtonPressed must not touch the window again.
    first.onClosed = second.onClosed = [&] (QVLDialog*) {
        ++calls;
        dialog.reset();
    };
    dialog->addListener (&first);
    dialog->addListener (&second);
    dialog->closeButtonPressed();
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (dialog, nullptr);
}

TEST_F (OverlayTest, DialogFollowsItsOwnerHidesWithItAndWhenItIsGone)
{
    auto owner = std::make_unique<juce::Component>();
    owner->setBounds (100, 100, 400, 300);
    owner->addToDesktop (0);
    owner->setVisible (true);
    ASSERT_TRUE (test_pump::pumpUntil ([&] { return owner->isShowing(); }));

    auto* content = new ConfirmContent();
    QVLDialog dialog (content->title, *content, 1.0f, false, {}, true, owner.get());
    EXPECT_TRUE (dialog.isFollowingOwner());
    EXPECT_EQ (dialog.getOwner(), owner.get());
    const auto start = dialog.getPosition();

    // Both targets are measured from the owner's first place at (100, 100), not from the previous
    // step. The dialog has to stand at its start plus (60, 40), then at its start plus (50, 70),
    // so an error in following would not cancel out.
    for (const auto& to : { juce::Point<int> (160, 140), juce::Point<int> (150, 170) })
    {
        owner->setTopLeftPosition (to);
        EXPECT_TRUE (test_pump::pumpUntil ([&] { return dialog.getPosition() == start + (to - juce::Point<int> (100, 100)); }))
            << dialog.getPosition().toString();
    }

    // Hidden with its owner, and back in its place with it.
    owner->setVisible (false);
    EXPECT_TRUE (test_pump::pumpUntil ([&] { return ! dialog.isVisible(); }));
    EXPECT_TRUE (dialog.isHiddenWithOwner());
    // A hidden dialog must not keep its owner blocked, so the cover goes with it and returns when
    // both are shown again.
    EXPECT_FALSE (DialogCover::isCovered (*owner));
    owner->setVisible (true);
    EXPECT_TRUE (test_pump::pumpUntil ([&] { return dialog.isVisible(); }));
    EXPECT_EQ (dialog.getPosition(), start + juce::Point<int> (50, 70));
    EXPECT_TRUE (DialogCover::isCovered (*owner));

    // The owner dies while the dialog lives on until the end of the test. From here on the dialog
    // must have let go of its pointer to the owner.
    owner.reset();
    EXPECT_FALSE (dialog.isFollowingOwner());
    EXPECT_FALSE (dialog.isVisible()) << "a dialog of an owner that went";
}

TEST_F (OverlayTest, AModalDialogCoversOnlyItsOwnerAndDeletingItUncoversTheOwner)
{
    juce::Component owner, other;
    owner.setSize (300, 200);
    other.setSize (300, 200);
    bool contentDeleted = false;
    auto* content = new ConfirmContent();
    content->onDestroyed = [&] { contentDeleted = true; };
    auto dialog = std::make_unique<QVLDialog> (content->title, *content, 1.0f, false, juce::String(), true, &owner);

    // Modal to its owner only: nothing else in the process is blocked.
    EXPECT_TRUE (DialogCover::isCovered (owner));
    EXPECT_FALSE (DialogCover::isCovered (other));
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    owner.setSize (400, 250);
    // The owner was given no children of its own, so whatever is in this list was put there by the
    // dialog. The same fact lets the check after the deletion expect an empty list.
    for (auto* child : owner.getChildren())
        EXPECT_EQ (child->getBounds(), owner.getLocalBounds()) << "the cover follows the owner's size";

    dialog->setVisible (false);
    EXPECT_FALSE (DialogCover::isCovered (owner));
    dialog->setVisible (true);
    EXPECT_TRUE (DialogCover::isCovered (owner));

    dialog.reset();
    EXPECT_TRUE (contentDeleted);
    EXPECT_FALSE (DialogCover::isCovered (owner));
    EXPECT_EQ (owner.getNumChildComponents(), 0);

    // An owner that goes first leaves a dialog that goes cleanly later.
    {
        auto gone = std::make_unique<juce::Component>();
        auto* second = new ConfirmContent();
        // The owner is destroyed at the end of this block while the dialog is still open, and the
        // reset after it has to take the window down without reaching for the cover's former
        // parent.
        dialog = std::make_unique<QVLDialog> (second->title, *second, 1.0f, false, juce::String(), true, gone.get());
        EXPECT_TRUE (DialogCover::isCovered (*gone));
    }
    dialog.reset();
}

//==============================================================================
// Info banner

TEST_F (OverlayTest, BannerPlacesItsCloseButtonOnlyWhenClosable)
{
    struct Case
    {
        float scale;
        int width, height;
        juce::Rectangle<int> closeButton;
    };
    for (const auto& c : { Case { 1.0f, 300, 28, { 277, 3, 20, 22 } }, // x W - 23
                           Case { 1.5f, 450, 42, { 450 - 35, 5, 30, 33 } },
                           Case { 2.0f, 600, 56, { 600 - 48, 7, 41, 43 } } })
    {
        SCOPED_TRACE (c.scale);
        for (const bool closable : { true, false })
        {
            SCOPED_TRACE (closable);
            // As the editor shows it: bounds, scale, layout.
            InfoBanner banner (juce::Colours::yellowgreen, "Version 1.2 now available!", "", closable, 0);
            banner.setBounds (0, 0, c.width, c.height);
            banner.setScale (c.scale);
            // Setting the bounds lays the banner out at the scale it had then. This last call
            // places the button with the scale just set.
            banner.resized();

            EXPECT_EQ (banner.isClosable(), closable);
            EXPECT_EQ (banner.closeButton.isVisible() && banner.closeButton.getParentComponent() == &banner, closable);
            // A banner that cannot be closed leaves its button without any bounds, not merely
            // hidden.
            EXPECT_EQ (banner.closeButton.getBounds(), closable ? c.closeButton : juce::Rectangle<int>());
            EXPECT_EQ (banner.closeButton.getButtonText(), juce::String::charToString ((juce::juce_wchar) 0xf00d));
            EXPECT_EQ (&banner.closeButton.getLookAndFeel(), &banner.closeButtonLookAndFeel);
            EXPECT_EQ (banner.closeButtonLookAndFeel.scale, c.scale);
            EXPECT_TRUE (banner.isOpaque());
        }
    }
}

TEST_F (OverlayTest, BannerClicksCloseButtonAndTimeoutEachActOnce)
{
    constexpr int W = 300, H = 28;
    const auto closeCentre = InfoBannerLayout::closeButtonBounds (W, H, 1.0f).getCentre().toFloat();
    // Half way down the banner, so only the column decides what a click hits.
    auto at = [] (int x) { return juce::Point<float> ((float) x, 14.0f); };

    juce::Component animated;
    struct Case
    {
        const char* name;
        const char* action;
        bool closable;
        // A minute is far longer than the test takes, so no timeout fires by itself; the timeout
        // case calls the timer's function directly. Zero means that no timer is started at all.
        int timeoutMs;
        std::function<void (InfoBanner&)> act;
        int actions, closes;
        // Read after the drain. A banner that has asked to be closed has stopped its timer, and
        // one that has not keeps it running.
        bool timerRunsAfter;
    };
    // The cases pin the edge of the ignored strip at the right: a press at 300 - 34 = 266 does
    // nothing, one at 265 still acts. Where the press began decides, not where it was released.
    const std::vector<Case> cases = {
        { "a click sends the action every time and never closes", "updateNotificationBanner_download", true, 60000,
          [&] (InfoBanner& b) { for (int i = 0; i < 3; ++i) clickThroughPeer (b, at (100)); }, 3, 0, true },
        { "a click without action asks once to be closed", "", true, 60000,
          [&] (InfoBanner& b) { clickThroughPeer (b, at (100)); clickThroughPeer (b, at (10)); }, 0, 1, false },
        { "a press in the right strip released on the text does nothing", "", true, 60000,
          [&] (InfoBanner& b) { clickThroughPeer (b, at (W - 34), at (50)); }, 0, 0, true },
        { "a press left of the strip released on it acts", "x_y", true, 60000,
          [&] (InfoBanner& b) { clickThroughPeer (b, at (W - 35), at (W - 10)); }, 1, 0, true },
        { "without close button the right strip is still ignored", "", false, 60000,
          [&] (InfoBanner& b) { clickThroughPeer (b, at (W - 5)); clickThroughPeer (b, at (W - 34)); }, 0, 0, true },
        { "the close button asks once to be closed", "x_y", true, 60000,
          [&] (InfoBanner& b) { clickThroughPeer (b, closeCentre); clickThroughPeer (b, closeCentre); }, 0, 1, false },
        { "the close button does nothing while a component animates", "", true, 60000,
          [&] (InfoBanner& b) {
              auto& animator = juce::Desktop::getInstance().getAnimator();
              animated.setBounds (0, 0, 10, 10);
              // Ten minutes long, so the animation cannot end before the click. The animator is
              // shared by the whole desktop, which is why the case cancels it before the next one
              // begins.
              animator.animateComponent (&animated, { 100, 100, 10, 10 }, 1.0f, 600000, false, 1.0, 1.0);
              ASSERT_TRUE (animator.isAnimating());
              clickThroughPeer (b, closeCentre);
              animator.cancelAllAnimations (false);
          },
          0, 0, true },
        { "the timeout asks once to be closed", "x_y", true, 60000,
          [&] (InfoBanner& b) { b.timerCallback(); }, 0, 1, false },
        { "no timeout keeps the banner until it is closed", "", true, 0, [&] (InfoBanner&) {}, 0, 0, false },
    };

    // A test can drain its messages only once, so all cases act first, share one drain and are
    // checked afterwards. Until then their recorders and banners must stay alive, and holding them
    // by pointer keeps their addresses fixed while the lists grow.
    std::vector<std::unique_ptr<Recorder>> recorders;
    std::vector<std::unique_ptr<InfoBanner>> banners;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        recorders.push_back (std::make_unique<Recorder>());
        banners.push_back (std::make_unique<InfoBanner> (juce::Colours::yellowgreen, "Version 1.2 now available!",
                                                         c.action, c.closable, c.timeoutMs));
        auto& banner = *banners.back();
        recorders.back()->listenTo (banner);
        banner.setBounds (0, 0, W, H);
        banner.setScale (1.0f);
        banner.resized();
        // The clicks are sent through the native window's peer, which a component only has once it
        // is on the desktop.
        banner.addToDesktop (0);
        banner.setVisible (true);
        EXPECT_EQ (banner.isTimeoutRunning(), c.timeoutMs != 0);
        if (c.timeoutMs != 0)
        {
            EXPECT_EQ (banner.getTimeoutMs(), c.timeoutMs);
        }
        c.act (banner);
    }

    drainMessages();

    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.name);
        // Everything heard that is not a close request is counted, so an action with an unexpected
        // name fails here even in a case that expects none.
        EXPECT_EQ ((int) recorders[i]->events.size() - recorders[i]->count ("close"), c.actions);
        if (c.actions > 0)
        {
            EXPECT_EQ (recorders[i]->count (c.action), c.actions);
        }
        EXPECT_EQ (recorders[i]->count ("close"), c.closes);
        EXPECT_EQ (banners[i]->isTimeoutRunning(), c.timerRunsAfter);
    }
    banners.clear();
}

//==============================================================================
// The whole picture

TEST_F (OverlayTest, DialogWithContentAndBannerDrawAtScaleOne)
{
    auto* content = new ConfirmContent ("DELETE PRESET");
    QVLDialog dialog (content->title, *content, 1.0f, false, {}, true, nullptr);
    const auto window = dialog.createComponentSnapshot (dialog.getLocalBounds(), true, 1.0f);

    InfoBanner banner (juce::Colours::yellowgreen, "Version 1.2.0 now available! Click here to open the product page.",
                       "updateNotificationBanner_download", true, 0);
    banner.setBounds (0, 0, 440, 28);
    banner.setScale (1.0f);
    banner.resized();
    const auto strip = banner.createComponentSnapshot (banner.getLocalBounds(), true, 1.0f);

    const int titleBar = dialog.getTitleBarHeight();
    const auto border = dialog.getBorderThickness();
    // Title bar: light at the top, darker towards its bottom; the close cross in near-black at its right.
    const int probeX = dialog.getWidth() - 80;
    EXPECT_GT (window.getPixelAt (probeX, border.getTop() + 4).getBrightness(), 0.95f);
    EXPECT_LT (window.getPixelAt (probeX, titleBar - 2).getBrightness(),
               window.getPixelAt (probeX, border.getTop() + 4).getBrightness() - 0.05f);
    const auto cross = boundsWhere (window, [] (juce::Colour p) { return p.getBrightness() < 0.2f; },
                                    dialog.getCloseButton()->getBounds());
    EXPECT_FALSE (cross.isEmpty());
    // Content: the light ground, its shadow line under the title bar, the title text at its inset.
    const int top = content->getY();
    EXPECT_TRUE (pixelNear (window, border.getLeft() + 4, dialog.getHeight() - border.getBottom() - 4, juce::Colour (0xffeeeeee), 1));
    // The second row of the content lies in the shadow, at about 159 of 255 or 0.62, while the
    // plain ground is at 0.93; 0.85 separates the two.
    EXPECT_LT (window.getPixelAt (probeX, top + 1).getBrightness(), 0.85f);
    // The search begins five rows down, below the four shadow rows, and ends at row 35, which
    // takes in the heading and leaves out most of what lies under it.
    const auto text = boundsWhere (window, [] (juce::Colour p) { return p.getBrightness() < 0.3f; },
                                   { content->getX(), top + 5, content->getWidth() / 2, 30 });
    EXPECT_FALSE (text.isEmpty());
    EXPECT_GE (text.getX(), content->getX() + content->contentInset);

    // Banner: the pastel of its colour, black text from x 6, the close cross at its right.
    EXPECT_TRUE (pixelNear (strip, 2, 2, juce::Colours::yellowgreen.brighter (2.0f), 1));
    // The area stops 40 pixels before the right edge. The close button starts 23 pixels before it,
    // so its dark cross cannot be taken for text.
    const auto bannerText = boundsWhere (strip, [] (juce::Colour p) { return p.getBrightness() < 0.3f; },
                                         { 0, 0, 440 - 40, 28 });
    ASSERT_FALSE (bannerText.isEmpty());
    EXPECT_GE (bannerText.getX(), 6);
    EXPECT_LE (bannerText.getRight(), 440 - 40);
    EXPECT_FALSE (boundsWhere (strip, [] (juce::Colour p) { return p.getBrightness() < 0.3f; },
                               banner.closeButton.getBounds())
                      .isEmpty());

    // Margins of 10 around and between the two pictures: the banner goes at row 10 and the window
    // at 28 + 20 = 48, which makes 30 extra rows in all.
    juce::Image sheet (juce::Image::ARGB, juce::jmax (window.getWidth(), strip.getWidth()) + 20,
                       window.getHeight() + strip.getHeight() + 30, true);
    {
        juce::Graphics g (sheet);
        g.fillAll (juce::Colour (0xff1f1f1f));
        g.drawImageAt (strip, 10, 10);
        g.drawImageAt (window, 10, strip.getHeight() + 20);
    }
    saveForInspection (sheet, "dialog_banner_scale1.png");
}
