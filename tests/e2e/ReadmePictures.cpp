// The pictures of the README: the product editor in real windows on the
// display, with noise with resonances playing through the processor, read
// back from the screen as a user sees it. Not part of the suite; run it by hand
// under a display and give it the folder to write to:
//
//   SORVANE_README_PICTURES=docs/images xvfb-run -a -s "-screen 0 1600x1200x24"
//       build/tests/e2e/e2e_readme_pictures
//
// It runs in the temporary home of the test support (nothing of the user's
// configuration is read or written) and checks each picture before keeping it.
// Use the plain build: the sanitized one plays the audio too slowly for the
// analyser to hold its curves between the engine's sets.
#include "DesktopInput.h"
#include "EditorHost.h"

#include "../processor/SorvaneTestSupport.h"

#include "processor/KVP.h"
#include "shell/KV_DialogWindow.h"
#include "shell/KV_SettingsDialog.h"
#include "shell/PluginEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
juce::File outputFolder()
{
    const char* folder = std::getenv ("SORVANE_README_PICTURES");
    return folder != nullptr && *folder != '\0' ? juce::File::getCurrentWorkingDirectory().getChildFile (folder) : juce::File();
}

void keep (const juce::Image& image, const juce::String& name)
{
    const auto file = outputFolder().getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    std::cout << "wrote " << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")" << std::endl;
}

class ReadmePictures : public ProductTest
{
protected:
    void SetUp() override
    {
        ProductTest::SetUp();
        if (! outputFolder().isDirectory())
            GTEST_SKIP() << "set SORVANE_README_PICTURES to an existing folder";
        QuendalEditor::setVersionCheckAddressForTesting ({});
        writeConfig ("<Quendal><ui_scale scale=\"1.0\"/><theme selected=\"Classic\"/></Quendal>");
        processor = std::make_unique<SorvaneProcessor>();
        ASSERT_TRUE (sorvane_test::setBuses (*processor, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled()));
        processor->prepareToPlay (44100.0, 512);
        // A factory setting that reduces clearly.
        processor->m_dado_param_manager.selectPresetFromUI (2);
    }

    void TearDown() override
    {
        stopAudio();
        editor.reset();
        test_pump::pumpMessages(); // what the closing posted has run before the processor goes
        processor.reset();
        ProductTest::TearDown();
    }

    SorvaneEditor& open()
    {
        editor.reset (e2e::createProductEditor (*processor));
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        EXPECT_TRUE (desktop::pumpUntil ([&] { return editor->isShowing() && editor->tickCount > QuendalEditor::curtainGoneTick; }));
        return *editor;
    }

    // Noise with a resonance or two in each channel, at the pace of the audio.
    void startAudio()
    {
        audio = std::thread ([this]
        {
            const int frames = 44100 * 4;
            sorvane_test::Audio<float> signal (*processor, frames);
            signal.setMain (0, sorvane_test::signal (frames, 44100.0, 0.05, { { 1000.0, 0.5 }, { 3000.0, 0.3 }, { 160.0, 0.4 } }, 1));
            signal.setMain (1, sorvane_test::signal (frames, 44100.0, 0.05, { { 300.0, 0.5 }, { 6000.0, 0.3 }, { 2200.0, 0.2 } }, 2));
            for (int start = 0; ! stop.load(); start = (start + 512) % (frames - 512))
            {
                signal.process (*processor, 512, start, 512);
                std::this_thread::sleep_for (std::chrono::milliseconds (11));
            }
        });
    }

    void stopAudio()
    {
        stop = true;
        if (audio.joinable())
            audio.join();
    }

    // The editor as the screen shows it, once the analyser has drawn its curves.
    juce::Image shownWithCurves (SorvaneEditor& e)
    {
        juce::Image shown;
        const auto plot = KV_AnalyserMath::plotRepaintArea (e.scale) + e.mainPanel.getPosition();
        EXPECT_TRUE (desktop::pumpUntil ([&]
        {
            shown = desktop::grab (e.getScreenBounds());
            return shown.isValid()
                   && desktop::countNear (shown.getClippedImage (plot), e.mainPanel.curveColours[0], 30) > 100
                   && desktop::countNear (shown.getClippedImage (plot), e.mainPanel.curveColours[1], 30) > 100;
        }, 60000)) << "no curves on the screen";
        // The analyser's smoothing runs a little longer before the picture:
        // the pause chooses the moment of the picture, it checks nothing.
        desktop::pumpFor (1500);
        return desktop::grab (e.getScreenBounds());
    }

    std::unique_ptr<SorvaneProcessor> processor;
    std::unique_ptr<SorvaneEditor> editor;
    std::thread audio;
    std::atomic<bool> stop { false };
    juce::ScopedJuceInitialiser_GUI juceInit;
};
} // namespace

TEST_F (ReadmePictures, TheEditorInTwoThemesAndItsThemeMenu)
{
    E2E_REQUIRE_TOOL ("xdotool");
    auto& e = open();
    startAudio();

    // Classic, the pointer over the analyser: the Depth points show.
    const auto plot = KV_AnalyserMath::plotRepaintArea (e.scale) + e.mainPanel.getScreenPosition();
    ASSERT_TRUE (desktop::moveTo ({ plot.getX() + plot.getWidth() * 3 / 4, plot.getY() + plot.getHeight() / 4 }));
    keep (shownWithCurves (e), "editor-classic.png");

    // The theme menu, opened by a click on Theme.
    ASSERT_TRUE (desktop::click (e.themeButton.getScreenBounds().getCentre()));
    juce::Component* menu = nullptr;
    ASSERT_TRUE (desktop::pumpUntil ([&]
    {
        auto& d = juce::Desktop::getInstance();
        for (int i = 0; i < d.getNumComponents(); ++i)
            if (d.getComponent (i)->getName() == "menu" && d.getComponent (i)->isVisible())
                menu = d.getComponent (i);
        return menu != nullptr;
    }));
    ASSERT_TRUE (desktop::pumpUntil ([&] { return desktop::screenShows (*menu); })) << "the menu is not drawn";
    const auto area = e.getScreenBounds().getUnion (menu->getScreenBounds()).expanded (8).getIntersection ({ 0, 0, 1600, 1200 });
    const auto withMenu = desktop::grab (area);
    ASSERT_TRUE (withMenu.isValid());
    // The part of the editor's right half with the menu over it.
    const auto crop = juce::Rectangle<int> (e.getScreenX() + e.getWidth() / 2 - 40, area.getY(), e.getWidth() / 2 + 40 + 8,
                                            area.getHeight())
                          .getIntersection (area)
                          - area.getPosition();
    keep (withMenu.getClippedImage (crop), "theme-menu.png");
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (desktop::pumpUntil ([&] { return ! e.themeMenuOpen; }));

    // Midnight, mid and side, the Timing curve in front.
    e.themeMenuResult (SorvaneThemes::firstMenuId + 7);
    auto& manager = processor->m_dado_param_manager;
    manager.setParameterFromHost (KVP.ch_mode, 1.0f);
    manager.setParameterFromHost (KVP.curve_selection, manager.getParameter (KVP.curve_selection)->logicalToNormalized (1.0));
    test_pump::pumpMessages(); // the editor has taken the theme and the values in
    ASSERT_TRUE (desktop::moveTo ({ plot.getX() + plot.getWidth() / 4, plot.getY() + plot.getHeight() / 4 }));
    keep (shownWithCurves (e), "editor-midnight-ms.png");
}

TEST_F (ReadmePictures, TheSettingsDialog)
{
    E2E_REQUIRE_TOOL ("xdotool");
    auto& e = open();

    // Opened by a click on Settings, then turned to its Local Data section.
    ASSERT_TRUE (desktop::click (e.settingsButton.getScreenBounds().getCentre()));
    ASSERT_TRUE (desktop::pumpUntil ([&] { return e.settingsWindow != nullptr && e.settingsWindow->isShowing(); }));
    auto* dialog = KV_SettingsOverlay::of (e.settingsWindow.get());
    ASSERT_NE (dialog, nullptr);
    const int localData = dialog->indexOfSection ("Local Data");
    ASSERT_GE (localData, 0);
    dialog->selectSection (localData);

    ASSERT_TRUE (desktop::pumpUntil ([&] { return desktop::screenShows (*e.settingsWindow); })) << "the section is not drawn";
    const auto shown = desktop::grab (e.settingsWindow->getScreenBounds());
    ASSERT_TRUE (shown.isValid());
    // Something is drawn: not a window of one colour.
    const auto corner = shown.getPixelAt (shown.getWidth() / 2, shown.getHeight() / 2);
    ASSERT_LT (desktop::countNear (shown, corner, 10), shown.getWidth() * shown.getHeight() * 9 / 10);
    keep (shown, "settings.png");
}
