#include "shell/PluginEditor.h"

#include "../processor/ProductTestHome.h"
#include "support/MessagePump.h"
#include "support/WindowManager.h"

#include "editor/DialogCover.h"
#include "editor/DialogPlacement.h"
#include "editor/EditorAlert.h"
#include "editor/NativeWindow.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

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
