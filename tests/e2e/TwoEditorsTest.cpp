// Two instances' editors, each in a plain Xlib host window of its own, under a
// reparenting window manager (openbox, on an X server of this process's own):
// a dialog of one editor blocks that editor only. The other's window becomes
// active and its controls work at the first real click, however often the
// user goes back and forth between the dialog and the other editor.
#include "DesktopInput.h"
#include "EditorHost.h"
#include "HostKeyboard.h"

#include "../processor/ProductTestHome.h"
#include "../processor/SorvaneTestSupport.h"
#include "support/WindowManager.h"

#include "editor/DialogCover.h"
#include "shell/PluginEditor.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Before anything of this process connects to a display.
static auto* const windowManager = TestWindowManager::inThisProcess();

namespace
{
using Point = juce::Point<int>;

std::string hex (unsigned long id) { return "0x" + juce::String::toHexString (static_cast<juce::int64> (id)).toStdString(); }

// What the window manager and the server say about activation and focus,
// asked on a connection of the test's own.
class WindowManagerView
{
public:
    WindowManagerView() : display (XOpenDisplay (nullptr)) {}
    ~WindowManagerView()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool isOpen() const { return display != nullptr; }

    // The window the manager has made active (_NET_ACTIVE_WINDOW), or 0.
    unsigned long activeWindow() const
    {
        const auto atom = XInternAtom (display, "_NET_ACTIVE_WINDOW", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        unsigned long active = 0;
        if (XGetWindowProperty (display, DefaultRootWindow (display), atom, 0, 1, False, XA_WINDOW, &type, &format,
                                &count, &left, &data)
                == Success
            && data != nullptr && count == 1 && format == 32)
            active = reinterpret_cast<const unsigned long*> (data)[0];
        if (data != nullptr)
            XFree (data);
        return active;
    }

    // Whether the keyboard focus is in `top` (the window itself or one inside it).
    bool focusIsIn (unsigned long top) const
    {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus (display, &focus, &revert);
        for (::Window w = focus; w != 0 && w != PointerRoot;)
        {
            if (w == top)
                return true;
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (XQueryTree (display, w, &root, &parent, &children, &count) == 0)
                return false;
            if (children != nullptr)
                XFree (children);
            if (parent == root)
                return false;
            w = parent;
        }
        return false;
    }

    // Whether `top` is active and holds the keyboard.
    bool isActive (unsigned long top) const { return activeWindow() == top && focusIsIn (top); }

    // Whether window a lies above window b on the screen: the windows that
    // hold them directly below the root (their frames), in the root's
    // stacking order.
    bool isAbove (unsigned long a, unsigned long b) const
    {
        const auto root = DefaultRootWindow (display);
        ::Window unused = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, root, &unused, &unused, &children, &count) == 0)
            return false;
        const std::vector<::Window> stack (children, children + count); // bottom first
        if (children != nullptr)
            XFree (children);
        const auto place = [&] (unsigned long w) { return std::find (stack.begin(), stack.end(), windowBelowRoot (display, w)) - stack.begin(); };
        return place (a) > place (b) && place (a) < static_cast<long> (stack.size());
    }

    // Returns once the window manager has handled every request sent to it
    // before the call (it handles them in order): it answers a request for a
    // new window's frame extents, sent now, by setting them on that window.
    // JUCE's messages are handled meanwhile.
    bool settle() const
    {
        const auto root = DefaultRootWindow (display);
        const auto probe = XCreateSimpleWindow (display, root, 0, 0, 1, 1, 0, 0, 0);
        const auto extents = XInternAtom (display, "_NET_FRAME_EXTENTS", False);
        XEvent request {};
        request.xclient.type = ClientMessage;
        request.xclient.window = probe;
        request.xclient.message_type = XInternAtom (display, "_NET_REQUEST_FRAME_EXTENTS", False);
        request.xclient.format = 32;
        XSendEvent (display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
        XSync (display, False);
        const bool answered = desktop::pumpUntil ([&]
        {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, left = 0;
            unsigned char* data = nullptr;
            const bool set = XGetWindowProperty (display, probe, extents, 0, 4, False, XA_CARDINAL, &type, &format,
                                                 &count, &left, &data)
                                 == Success
                             && type == XA_CARDINAL;
            if (data != nullptr)
                XFree (data);
            return set;
        }, 5000);
        XDestroyWindow (display, probe);
        XSync (display, False);
        return answered;
    }

private:
    Display* display = nullptr;
};

class TwoEditors : public ProductTest
{
protected:
    struct Instance
    {
        std::unique_ptr<SorvaneProcessor> processor;
        std::unique_ptr<TestHostWindow> host;
        std::unique_ptr<HostKeyboard> watch; // tells when the manager has framed the host's window
        std::unique_ptr<SorvaneEditor> editor;
    };

    static void SetUpTestSuite() { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { initialiser.reset(); }

    void SetUp() override
    {
        ProductTest::SetUp();
        SORVANE_REQUIRE_WINDOW_MANAGER();
        QuendalEditor::setVersionCheckAddressForTesting ({});
    }

    void TearDown() override
    {
        for (auto* i : { &first, &second })
            i->editor.reset();
        test_pump::pumpMessages();
        for (auto* i : { &first, &second })
        {
            i->watch.reset();
            i->host.reset();
            i->processor.reset();
        }
        test_pump::pumpMessages();
        ProductTest::TearDown();
    }

    // The product editor in a host window of its own at (x, y), framed by the
    // window manager and past the editor's start-up curtain.
    static ::testing::AssertionResult open (Instance& i, int x, int y)
    {
        i.processor = std::make_unique<SorvaneProcessor>();
        sorvane_test::setBuses (*i.processor, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled());
        i.processor->prepareToPlay (44100.0, 512);
        i.editor.reset (e2e::createProductEditor (*i.processor));
        if (i.editor == nullptr)
            return ::testing::AssertionFailure() << "no product editor";
        i.host = std::make_unique<TestHostWindow> (x, y, i.editor->getWidth(), i.editor->getHeight());
        i.watch = std::make_unique<HostKeyboard> (i.host->handle());
        if (i.host->handle() == 0 || ! i.watch->isOpen())
            return ::testing::AssertionFailure() << "no host window";
        if (! desktop::pumpUntil ([&] { return i.watch->isManaged() && i.watch->frame() != i.host->handle(); }, 10000))
            return ::testing::AssertionFailure() << "the window manager does not frame the host's window";

        // As a VST3 wrapper attaches the view to the host's window.
        i.editor->setTopLeftPosition (0, 0);
        i.editor->addToDesktop (0, i.host->nativeHandle());
        i.editor->setVisible (true);
        if (! desktop::pumpUntil ([&] { return i.editor->isShowing() && i.editor->tickCount > QuendalEditor::curtainGoneTick; }))
            return ::testing::AssertionFailure() << "the editor does not come up";
        return ::testing::AssertionSuccess();
    }

    // The two editors, one above the other.
    ::testing::AssertionResult openBoth()
    {
        if (auto opened = open (first, 40, 40); ! opened)
            return opened;
        return open (second, 40, 80 + first.editor->getHeight());
    }

    // Where a point of c (in an editor) is on the screen: the server's word, as
    // JUCE does not follow an embedded window's position.
    static Point onScreen (SorvaneEditor& e, juce::Component& c, Point local)
    {
        return NativeWindow::screenPositionOf (e) + e.getLocalPoint (&c, local);
    }

    // Runs xdotool to its end without handling a message meanwhile, as when the
    // user acts while the editor's thread is busy (painting, on a loaded
    // machine): JUCE reads the events of that time only afterwards.
    static bool xdotoolWhileBusy (const juce::StringArray& arguments)
    {
        juce::StringArray words { "xdotool" };
        words.addArray (arguments);
        juce::ChildProcess tool;
        return tool.start (words, 0) && tool.waitForProcessToFinish (15000) && tool.getExitCode() == 0;
    }

    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
    Instance first, second;
};
} // namespace

// The first editor's Settings dialog is open. The user clicks the first
// editor (its cover brings the dialog forward) and, a moment later, a toolbar
// button of the second editor: the second host's window becomes active and
// the button toggles, at the first click, every time. The rounds take turns:
// - the editors' thread keeps up;
// - it is busy while the pointer moves to the second editor and the button
//   goes down, so JUCE handles the pointer's arrival there with the button
//   already down: JUCE, which still takes the first editor's window for the
//   one in front, must not give that press to the first editor's cover;
// - it is busy from before the first click until after the second, so the
//   cover hears of the first click only once the user has clicked the second
//   editor: bringing the dialog forward then must not take the keyboard back
//   from the window the user clicked since;
// - the same, with the first click on the dialog itself, which lies over the
//   middle of its editor (where a user clicks the editor in a host such as
//   Ardour): JUCE's handling of that press, late, must not take the keyboard
//   back either (its X11 peer asks for the focus and for the window manager's
//   activation at every press it handles).
// Lost clicks are counted over many rounds, as a fault that loses some of them
// may show only now and then.
TEST_F (TwoEditors, WithOneEditorsDialogOpenTheFirstClickIntoTheOtherEditorActivatesItAndReachesIt)
{
    E2E_REQUIRE_TOOL ("xdotool");
    WindowManagerView wm;
    ASSERT_TRUE (wm.isOpen());
    ASSERT_TRUE (openBoth());
    auto& a = *first.editor;
    auto& b = *second.editor;

    a.settingsButton.triggerClick();
    ASSERT_TRUE (desktop::pumpUntil ([&] { return a.settingsWindow != nullptr && a.settingsWindow->isShowing(); }));
    ASSERT_TRUE (DialogCover::isCovered (a));
    ASSERT_FALSE (DialogCover::isCovered (b));
    // Opening the dialog makes it active (JUCE's other requests to activate
    // it are not sent).
    const auto dialogWindow = static_cast<unsigned long> (reinterpret_cast<juce::pointer_sized_uint> (a.settingsWindow->getPeer()->getNativeHandle()));
    ASSERT_TRUE (wm.settle()) << "the window manager does not answer";
    EXPECT_TRUE (desktop::pumpUntil ([&] { return wm.isActive (dialogWindow); }, 3000)) << "active: " << hex (wm.activeWindow());

    const auto onA = onScreen (a, a.mainPanel, { 20, 20 });
    auto& dialog = *a.settingsWindow;
    const auto onDialog = dialog.getScreenPosition() + dialog.getLocalBounds().getBottomRight() - Point (20, 20);
    const auto deltaSpot = onScreen (b, b.deltaButton, b.deltaButton.getLocalBounds().getCentre());
    const auto hostB = second.host->handle();

    enum class Busy { never, atTheSecondClick, acrossBothClicks, acrossBothClicksFirstOnTheDialog };
    const char* const busyNames[] = { "", " (busy at the second click)", " (busy across both clicks)",
                                      " (busy across both clicks, the first on the dialog)" };
    constexpr int kinds = 4;
    constexpr int rounds = 48;
    int lost = 0;
    juce::String which;
    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        const auto before = b.deltaButton.getValue();
        const auto busy = static_cast<Busy> (round % kinds);
        if (busy == Busy::never)
        {
            ASSERT_TRUE (desktop::xdotool ({ "mousemove", desktop::str (onA.x), desktop::str (onA.y), "click", "1", "sleep", "0.4",
                                             "mousemove", desktop::str (deltaSpot.x), desktop::str (deltaSpot.y), "click", "1" }));
        }
        else if (busy == Busy::acrossBothClicks || busy == Busy::acrossBothClicksFirstOnTheDialog)
        {
            // The pointer rests on the first click's window while the thread
            // keeps up: JUCE has taken it in there before the press it hears
            // late.
            auto& firstWindow = busy == Busy::acrossBothClicks ? static_cast<juce::Component&> (a) : dialog;
            ASSERT_TRUE (desktop::moveTo (busy == Busy::acrossBothClicks ? onA : onDialog));
            ASSERT_TRUE (desktop::pumpUntil ([&]
            {
                auto* under = desktop::mouse().getComponentUnderMouse();
                return under != nullptr && (under == &firstWindow || firstWindow.isParentOf (under));
            }, 5000));
            ASSERT_TRUE (xdotoolWhileBusy ({ "click", "1", "sleep", "0.4",
                                             "mousemove", desktop::str (deltaSpot.x), desktop::str (deltaSpot.y), "click", "1" }));
        }
        else
        {
            ASSERT_TRUE (desktop::xdotool ({ "mousemove", desktop::str (onA.x), desktop::str (onA.y), "click", "1", "sleep", "0.4" }));
            // JUCE reads the buttons from the server at the next pointer motion
            // it handles once anything has asked for them (the editor's tick
            // does while the pointer is over its panel).
            juce::ComponentPeer::getCurrentModifiersRealtime();
            ASSERT_TRUE (xdotoolWhileBusy ({ "mousemove", desktop::str (deltaSpot.x), desktop::str (deltaSpot.y), "mousedown", "1" }));
            desktop::pumpUntil ([] { return juce::Desktop::getInstance().getMainMouseSource().isDragging(); }, 5000);
            ASSERT_TRUE (desktop::xdotool ({ "mouseup", "1" }));
        }
        // JUCE handles the events in the order they came: once the second
        // click has reached B, whatever the first one made JUCE ask of the
        // window manager has been sent, and once the manager has settled it
        // has been done. The window the user clicked last holds the keyboard.
        const bool reached = desktop::pumpUntil ([&] { return b.deltaButton.getValue() != before; }, 3000);
        ASSERT_TRUE (wm.settle()) << "the window manager does not answer";
        const bool activated = desktop::pumpUntil ([&] { return wm.isActive (hostB); }, 3000);
        if (! activated || ! reached)
        {
            ++lost;
            which << " " << round << busyNames[round % kinds] << (activated ? "" : " (not active: " + juce::String (hex (wm.activeWindow())) + ")")
                  << (reached ? "" : " (button unchanged)");
            // B's button back where the next round expects it.
            if (! reached)
            {
                ASSERT_TRUE (desktop::click (deltaSpot));
                ASSERT_TRUE (desktop::pumpUntil ([&] { return b.deltaButton.getValue() != before; }, 10000))
                    << "a second click does not reach the editor either";
            }
        }
        ASSERT_TRUE (a.settingsWindow->isShowing()) << "the dialog stays open";
        ASSERT_TRUE (DialogCover::isCovered (a)) << "and keeps its own editor covered";
    }
    EXPECT_EQ (lost, 0) << lost << " of " << rounds << " first clicks into the other editor were lost; in rounds" << which;
}

// Each editor's Settings dialog is open. A click on an editor brings its own
// dialog in front of the other's, on the screen and in JUCE's order, and
// makes no window active but the one clicked: the host's window keeps the
// keyboard, as after any click into an editor (the dialog takes it when it is
// clicked itself).
TEST_F (TwoEditors, AClickOnAnEditorThatItsDialogCoversBringsTheDialogInFrontAndLeavesTheKeyboardWithTheHost)
{
    E2E_REQUIRE_TOOL ("xdotool");
    WindowManagerView wm;
    ASSERT_TRUE (wm.isOpen());
    ASSERT_TRUE (openBoth());
    for (auto* i : { &first, &second })
    {
        i->editor->settingsButton.triggerClick();
        ASSERT_TRUE (desktop::pumpUntil ([&] { return i->editor->settingsWindow != nullptr && i->editor->settingsWindow->isShowing(); }));
    }

    const auto windowOf = [] (juce::Component& c)
    { return static_cast<unsigned long> (reinterpret_cast<juce::pointer_sized_uint> (c.getPeer()->getNativeHandle())); };
    const auto desktopIndexOf = [] (juce::Component& c)
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (desktop.getComponent (i) == &c)
                return i;
        return -1;
    };

    // The second dialog came last; each click then raises the one below.
    for (auto* clicked : { &first, &second, &first })
    {
        auto& e = *clicked->editor;
        auto& other = *(clicked == &first ? second : first).editor;
        SCOPED_TRACE (clicked == &first ? "first editor" : "second editor");
        auto& dialog = *e.settingsWindow;
        auto& otherDialog = *other.settingsWindow;
        ASSERT_TRUE (desktop::pumpUntil ([&] { return wm.isAbove (windowOf (otherDialog), windowOf (dialog)); }, 5000));

        const auto spot = onScreen (e, e.mainPanel, { 20, 20 });
        ASSERT_TRUE (desktop::xdotool ({ "mousemove", desktop::str (spot.x), desktop::str (spot.y), "click", "1" }));
        EXPECT_TRUE (desktop::pumpUntil ([&] { return wm.isAbove (windowOf (dialog), windowOf (otherDialog)); }, 5000))
            << "the dialog does not come in front on the screen";
        EXPECT_GT (desktopIndexOf (dialog), desktopIndexOf (otherDialog)) << "nor in JUCE's order";
        // Whatever JUCE asked for the click has been sent by now, and done
        // once the manager has settled; the manager marks the window it
        // focused as active when it hears that it has the focus.
        ASSERT_TRUE (wm.settle()) << "the window manager does not answer";
        EXPECT_TRUE (desktop::pumpUntil ([&] { return wm.isActive (clicked->host->handle()); }, 3000))
            << "active: " << hex (wm.activeWindow());
        EXPECT_TRUE (dialog.isShowing() && DialogCover::isCovered (e)) << "the dialog stays open over its editor";
    }
}
