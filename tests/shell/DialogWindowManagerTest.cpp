#include "shell/PluginEditor.h"

#include "../processor/ProductTestHome.h"
#include "support/MessagePump.h"
#include "support/TestDisplay.h"
#include "support/WindowManager.h"

#include "editor/DialogCover.h"
#include "editor/DialogPlacement.h"
#include "editor/EditorAlert.h"
#include "editor/NativeWindow.h"
#include "processor/PluginProcessor.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
// Xlib's event type macros would replace juce::KeyPress below.
#undef KeyPress
#undef KeyRelease

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <unistd.h>

// The editor's dialogs under a real window manager, with the editor embedded
// in a plain host window as a plug-in's view is: the host minimises and hides
// that window, and moves it about the screen.
static auto* const windowManager = TestWindowManager::inThisProcess();

namespace
{
class DialogsUnderAWindowManager : public ProductTest
{
protected:
    void SetUp() override
    {
        ProductTest::SetUp();
        juceInit = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        QuendalEditor::setVersionCheckAddressForTesting ({});
        processor = std::make_unique<SorvaneProcessor>();
    }

    void TearDown() override
    {
        editor.reset();
        host.reset();
        test_pump::pumpMessages();
        processor.reset();
        juceInit.reset();
        ProductTest::TearDown();
    }

    // The editor inside a host window at (x, y), as the server shows it.
    SorvaneEditor& openInHost (int x, int y)
    {
        host = std::make_unique<TestHostWindow> (x, y, 1000, 600);
        editor = std::make_unique<SorvaneEditor> (processor.get());
        auto& e = *editor;
        e.timerThread.stopThread (5000);
        for (int i = 0; i < QuendalEditor::curtainGoneTick; ++i)
            e.timerCallback();
        e.setTopLeftPosition (0, 0);
        e.addToDesktop (0, host->nativeHandle());
        e.setVisible (true);
        EXPECT_TRUE (test_pump::pumpUntil ([&] { return host->isViewable() && NativeWindow::isViewable (e); }));
        test_pump::pumpMessages();
        return e;
    }

    // The editor inside a host window at (150, 100) with a dialog it opened
    // showing over it; null if the dialog does not show.
    juce::Component* showOverEditorInHost (const std::function<juce::Component* (SorvaneEditor&)>& openDialog)
    {
        auto* window = openDialog (openInHost (150, 100));
        return window != nullptr && test_pump::pumpUntil ([&] { return window->isShowing(); }) ? window : nullptr;
    }

    static juce::Rectangle<int> workAreaOf (const juce::Component& c)
    {
        return juce::Desktop::getInstance().getDisplays().getDisplayForRect (c.getScreenBounds())->userArea;
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInit;
    std::unique_ptr<SorvaneProcessor> processor;
    std::unique_ptr<TestHostWindow> host;
    std::unique_ptr<SorvaneEditor> editor;
};

// The dialogs an editor opens, each in the window class that keeps it.
struct OpenedDialog
{
    const char* name;
    std::function<juce::Component* (SorvaneEditor&)> open;
};

const OpenedDialog dialogs[] = {
    { "settings",
      [] (SorvaneEditor& e) -> juce::Component*
      {
          e.settingsButton.triggerClick();
          test_pump::pumpMessages();
          return e.settingsWindow.get();
      } },
    { "rename instance",
      [] (SorvaneEditor& e) -> juce::Component*
      {
          e.handleContextMenuClick (QuendalEditor::renameInstanceId, &e);
          test_pump::pumpMessages();
          return e.dialog;
      } },
    { "message box",
      [] (SorvaneEditor& e) -> juce::Component*
      {
          return EditorAlert::show (juce::MessageBoxOptions()
                                        .withTitle ("A question")
                                        .withMessage ("Something to answer.")
                                        .withButton ("OK")
                                        .withAssociatedComponent (&e));
      } },
};

// The windows of this process in the X server's tree, wherever they sit (at
// the root, in a window manager's frame, in a host's window): JUCE marks each
// window it makes with the process id (_NET_WM_PID).
int windowsOfThisProcess()
{
    // Other clients' windows (the manager's) may go while the tree is read.
    TestDisplay::ForgivingXErrors windowsMayGo ("a window went while the test read the window tree");
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return -1;
    const auto pidAtom = XInternAtom (d, "_NET_WM_PID", False);
    const auto ours = [&] (::Window w)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        const bool match = XGetWindowProperty (d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &left, &data)
                               == Success
                           && data != nullptr && count == 1 && format == 32
                           && reinterpret_cast<const unsigned long*> (data)[0] == static_cast<unsigned long> (getpid());
        if (data != nullptr)
            XFree (data);
        return match;
    };
    int found = 0;
    const std::function<void (::Window)> visit = [&] (::Window w)
    {
        found += ours (w) ? 1 : 0;
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (d, w, &root, &parent, &children, &count) == 0)
            return;
        for (unsigned int i = 0; i < count; ++i)
            visit (children[i]);
        if (children != nullptr)
            XFree (children);
    };
    visit (DefaultRootWindow (d));
    XCloseDisplay (d);
    return found;
}

// Closes a dialog window as its user does.
struct ClosingWay
{
    const char* name;
    std::function<void (juce::Component& window)> close;
};

const ClosingWay closingWays[] = {
    { "close button",
      [] (juce::Component& w)
      {
          if (auto* window = dynamic_cast<juce::DocumentWindow*> (&w))
              window->closeButtonPressed();
      } },
    { "Escape",
      [] (juce::Component& w)
      {
          if (auto* peer = w.getPeer())
              peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
      } },
};
} // namespace

TEST_F (DialogsUnderAWindowManager, AMinimisedOrHiddenHostWindowTakesTheDialogAndTheCoverAndGivesThemBackInPlace)
{
    SORVANE_REQUIRE_WINDOW_MANAGER();

    for (const auto& d : dialogs)
    {
        SCOPED_TRACE (d.name);
        juce::Component::SafePointer<juce::Component> window (showOverEditorInHost (d.open));
        ASSERT_NE (window, nullptr) << "the dialog shows";
        auto& e = *editor;
        const auto place = window->getScreenBounds();
        EXPECT_TRUE (DialogCover::isCovered (e));

        const struct
        {
            const char* how;
            std::function<void()> away, back;
        } ways[] = {
            { "minimised", [&] { host->minimise(); }, [&] { host->restore(); } },
            { "hidden by the host", [&] { host->hide(); }, [&] { host->show(); } },
        };
        for (const auto& way : ways)
        {
            SCOPED_TRACE (way.how);
            way.away();
            EXPECT_TRUE (test_pump::pumpUntil ([&] { return window != nullptr && ! window->isVisible(); }));
            EXPECT_FALSE (DialogCover::isCovered (e)) << "the cover goes with the dialog";
            if (d.name == std::string ("settings"))
            {
                EXPECT_EQ (e.settingsButton.getValue(), 1.0f) << "hidden, not closed";
            }

            way.back();
            ASSERT_TRUE (test_pump::pumpUntil ([&] { return host->isViewable(); })) << "the host's window is back";
            EXPECT_TRUE (test_pump::pumpUntil ([&] { return window != nullptr && window->isVisible(); }))
                << "editor viewable " << NativeWindow::isViewable (e) << ", showing " << e.isShowing();
            EXPECT_TRUE (test_pump::pumpUntil ([&] { return window->getScreenBounds() == place; }))
                << window->getScreenBounds().toString() << " instead of " << place.toString();
            EXPECT_TRUE (DialogCover::isCovered (e)) << "and comes back with it";
        }
        editor.reset();
        host.reset();
    }
}

TEST_F (DialogsUnderAWindowManager, ADialogStaysInsideTheWorkAreaWhereverTheHostMovesItsWindow)
{
    SORVANE_REQUIRE_WINDOW_MANAGER();

    for (const auto& d : dialogs)
    {
        SCOPED_TRACE (d.name);
        juce::Component::SafePointer<juce::Component> window (showOverEditorInHost (d.open));
        ASSERT_NE (window, nullptr) << "the dialog shows";
        auto& e = *editor;
        const auto place = window->getScreenBounds();
        const auto area = workAreaOf (e);
        const auto start = NativeWindow::screenPositionOf (e);

        // Towards the corners, far enough that the dialog, moved as far as its
        // editor, would hang over the screen's edge: it moves as little less
        // as it takes to stay inside.
        for (const auto& by : { juce::Point<int> (1150, 900), juce::Point<int> (-1050, -600), juce::Point<int> (1150, -600) })
        {
            SCOPED_TRACE (by.toString());
            host->moveTo (150 + by.x, 100 + by.y);
            ASSERT_TRUE (test_pump::pumpUntil ([&] { return NativeWindow::screenPositionOf (e) == start + by; }));
            const auto moved = place + (NativeWindow::screenPositionOf (e) - start);
            ASSERT_FALSE (area.contains (moved)) << "the case must push the dialog over an edge";
            const auto inside = DialogPlacement::keepInside (moved, area);
            EXPECT_TRUE (area.contains (inside));
            EXPECT_TRUE (test_pump::pumpUntil ([&] { return window->getScreenBounds() == inside; }))
                << window->getScreenBounds().toString() << " instead of " << inside.toString();
        }

        // Back where it was, so is the dialog.
        host->moveTo (150, 100);
        EXPECT_TRUE (test_pump::pumpUntil ([&] { return window->getScreenBounds() == place; }))
            << window->getScreenBounds().toString() << " instead of " << place.toString();
        editor.reset();
        host.reset();
    }
}

// A closed dialog leaves no window behind: opened and closed again and again,
// in each way it closes, the editor has as many X windows as before the first.
TEST_F (DialogsUnderAWindowManager, ADialogOpenedAndClosedAgainAndAgainLeavesNoWindowBehind)
{
    SORVANE_REQUIRE_WINDOW_MANAGER();

    const OpenedDialog windowDialogs[] = {
        dialogs[0],
        dialogs[1],
        { "shortcuts",
          [] (SorvaneEditor& e) -> juce::Component*
          {
              e.handleContextMenuClick (SorvaneEditor::shortcutsItemId, &e);
              test_pump::pumpMessages();
              return e.shortcutsWindow.get();
          } },
    };
    auto& e = openInHost (150, 100);
    const int before = windowsOfThisProcess();
    ASSERT_GT (before, 0) << "the editor's own window is in the tree";

    for (int cycle = 0; cycle < 3; ++cycle)
        for (const auto& d : windowDialogs)
            for (const auto& way : closingWays)
            {
                SCOPED_TRACE (std::string (d.name) + ", " + way.name + ", cycle " + std::to_string (cycle));
                juce::Component::SafePointer<juce::Component> window (d.open (e));
                ASSERT_NE (window, nullptr);
                ASSERT_TRUE (test_pump::pumpUntil ([&] { return window != nullptr && window->isShowing(); }));
                EXPECT_TRUE (test_pump::pumpUntil ([&] { return windowsOfThisProcess() > before; }))
                    << "the dialog is a window of its own";

                way.close (*window);
                ASSERT_TRUE (test_pump::pumpUntil ([&] { return window == nullptr || ! window->isVisible(); }))
                    << "the dialog closes";
                EXPECT_FALSE (DialogCover::isCovered (e));
                EXPECT_TRUE (test_pump::pumpUntil ([&] { return windowsOfThisProcess() == before; }))
                    << windowsOfThisProcess() << " windows of this process, " << before << " before the dialog opened";
            }
}
