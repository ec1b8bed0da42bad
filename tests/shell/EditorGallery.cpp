// Draws the whole product editor (toolbar and panel, the analyser showing the
// gain curves of some processed noise with a few tones) as users see it, at
// UI scales 1 and 2, in the Classic and the Midnight theme, into one PNG to
// look at: one row per theme, scale 1 at the left, scale 2 at the right.
//
//   shell_editor_gallery [output.png]
//
// It runs with HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME pointed at a temporary folder, as the
// tests do, so the editor's configuration writes never reach the user's files.

#include "shell/PluginEditor.h"

#include "support/MessagePump.h"
#include "support/TestHome.h"

#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr double tickMs = 1000.0 / 60.0;
constexpr int labelHeight = 22;
constexpr int gap = 16;

// The product editor with its ticks in the gallery's hands: the framework's
// tick thread and the panel's timer are stopped, the panel's clock is ours.
struct Scene
{
    Scene()
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.inputBuses.add (juce::AudioChannelSet::disabled());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        processor.setBusesLayout (layout);
        // A factory setting with a clear depth, so the curves dip.
        processor.m_dado_param_manager.selectPresetFromUI (2);
        processor.prepareToPlay (sampleRate, blockSize);

        editor = std::make_unique<SorvaneEditor> (&processor);
        editor->timerThread.stopThread (5000);
        auto& panel = editor->mainPanel;
        panel.stopTimer();
        panel.clockMs = [this] { return nowMs; };
        panel.mousePosition = [] { return juce::Point<int> (-100, -100); };
        test_pump::pumpMessages();
        // Past the framework's black curtain of the first ticks.
        for (int i = 0; i < QuendalEditor::curtainGoneTick + 1; ++i)
            editor->timerCallback();
    }

    ~Scene()
    {
        editor.reset();
        test_pump::pumpMessages();
        processor.releaseResources();
    }

    // `seconds` of stereo noise with a resonance or two per channel, the
    // editor and the panel ticking 60 times a second alongside.
    void play (double seconds)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const int ticks = static_cast<int> (seconds * 60.0);
        for (int t = 0; t < ticks; ++t)
        {
            const auto end = static_cast<long> (std::lround ((playedTicks + 1) * sampleRate / 60.0));
            while (samples < end)
            {
                for (int i = 0; i < blockSize; ++i, ++phase)
                {
                    const double n = static_cast<double> (phase);
                    const double common = 0.25 * std::sin (2.0 * M_PI * 500.0 * n / sampleRate);
                    buffer.setSample (0, i, static_cast<float> (noise (rng) + common + 0.3 * std::sin (2.0 * M_PI * 1800.0 * n / sampleRate)));
                    buffer.setSample (1, i, static_cast<float> (noise (rng) + common + 0.2 * std::sin (2.0 * M_PI * 5200.0 * n / sampleRate)));
                }
                {
                    const juce::ScopedLock sl (processor.getCallbackLock());
                    processor.processBlock (buffer, midi);
                }
                samples += blockSize;
            }
            ++playedTicks;
            tick();
        }
    }

    void tick()
    {
        nowMs += tickMs;
        editor->timerCallback();
        editor->mainPanel.timerCallback();
        test_pump::pumpMessages();
    }

    // Lets the fades of every asset, toolbar buttons included, come to rest.
    void settle()
    {
        for (int i = 0; i < KV_Sorvane_Assets::numSlots; ++i)
            if (auto* slot = editor->assets.slot (i); slot != nullptr && *slot != nullptr)
                for (auto& stack : (*slot)->stacks)
                {
                    for (int n = 0; n < 1000 && stack->fade.isTimerRunning(); ++n)
                        stack->fade.timerCallback();
                    for (auto& layer : stack->layers)
                        for (int n = 0; n < 1000 && layer->fade.isTimerRunning(); ++n)
                            layer->fade.timerCallback();
                }
        for (int i = 0; i < 30; ++i)
            tick();
    }

    SorvaneProcessor processor;
    std::unique_ptr<SorvaneEditor> editor;
    double nowMs = 1.0e6;
    long playedTicks = 0, samples = 0, phase = 0;
    std::mt19937 rng { 7 };
    std::normal_distribution<double> noise { 0.0, 0.05 };
};

bool writeGallery (const juce::File& file)
{
    Scene scene;
    auto& e = *scene.editor;

    const std::pair<const char*, int> themes[] = { { "Classic", 0 }, { "Midnight", 7 } };
    const float scales[] = { 1.0f, 2.0f };

    const auto sizeAt = [&] (float s)
    {
        e.setScale (s);
        return e.getLocalBounds();
    };
    const auto small = sizeAt (1.0f), large = sizeAt (2.0f);
    juce::Image gallery (juce::Image::ARGB, small.getWidth() + large.getWidth() + 3 * gap,
                         2 * (labelHeight + large.getHeight()) + 3 * gap, true, juce::SoftwareImageType());
    juce::Graphics g (gallery);
    g.fillAll (juce::Colour (0xff505050));

    for (int row = 0; row < 2; ++row)
    {
        e.themeMenuResult (SorvaneThemes::firstMenuId + themes[row].second);
        int x = gap;
        const int y = gap + row * (labelHeight + large.getHeight() + gap);
        for (float s : scales)
        {
            e.setScale (s);
            // Curves that still move, as a playing host shows them.
            scene.play (1.5);
            scene.settle();
            const auto shot = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);

            g.setColour (juce::Colours::white);
            g.setFont (15.0f);
            g.drawText (juce::String (themes[row].first) + ", scale " + juce::String (s, 0), x, y, shot.getWidth(), labelHeight,
                        juce::Justification::centredLeft);
            g.drawImageAt (shot, x, y + labelHeight);
            x += shot.getWidth() + gap;
        }
    }

    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (gallery, out))
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        return false;
    }
    std::cout << "wrote " << file.getFullPathName() << "\n";
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    // The output path is read before HOME moves.
    const juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "shell_editor_gallery.png");
    const auto home = TestHome::path();
    bool ok = false;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        ok = writeGallery (output);
        DadoParamManager::cleanupLastInstance();
    }
    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return ok ? 0 : 1;
}
