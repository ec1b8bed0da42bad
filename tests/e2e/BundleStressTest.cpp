// The built Sorvane.vst3 under stress, the way a busy host treats it: its
// editor opened through the VST3 view interface and closed again while audio
// runs and other threads automate parameters, random values sent from the
// host's own thread while the editor is open, and the sample rate and block
// size changed under an open editor. Nothing may crash, hang, leave a
// sanitizer report behind or allocate on the audio thread beyond what JUCE's
// hosting layer itself does per call.
#include "ScreenGrab.h"
#include "VST3TestHost.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr int numParameters = 99;
// The editor at UI scale 1, as the host's window takes its size from the view.
constexpr int editorWidth = 919, editorHeight = 390;

// Handles the host's messages (and through its run loop the plug-in's) until
// done() holds or maxMs passed; maxMs bounds a wait, it is never asserted.
bool pumpUntil (const std::function<bool()>& done, int maxMs = 20000) { return test_pump::pumpUntil (done, maxMs); }
void pumpFor (int ms) { test_pump::pumpUntil ([] { return false; }, ms); }

// What the screen shows in a rectangle (screen coordinates).
int pixelsNear (juce::Rectangle<int> area, juce::Colour c, int tolerance)
{
    const auto shown = screen_grab::grab (area.getX(), area.getY(), area.getWidth(), area.getHeight());
    if (! shown.valid())
        return -1;
    int n = 0;
    for (auto argb : shown.argb)
    {
        const juce::Colour p (argb);
        n += std::abs (p.getRed() - c.getRed()) <= tolerance && std::abs (p.getGreen() - c.getGreen()) <= tolerance
                     && std::abs (p.getBlue() - c.getBlue()) <= tolerance
                 ? 1
                 : 0;
    }
    return n;
}

// A host's audio thread: blocks of noise with resonances, back to back at
// about the pace of the audio, counting the heap operations of every block
// once the thread has warmed up. A new audio thread warms up in its first
// blocks (the hosting layer sizes its buffers) and with its first parameter
// change: JUCE's VST3 layer keeps a thread_local flag there, whose storage
// the C library gives a dlopen'ed module on each thread's first use, once
// per thread, as in any host.
class AudioThread
{
public:
    AudioThread (juce::AudioPluginInstance& p, int blockSize) : instance (p), block (blockSize)
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    // Waits for `warmUpBlocks` blocks, with a parameter moved away and back
    // on the way, and counts from then on. The change must reach the plug-in
    // through the audio thread: it is written from a thread other than the
    // message thread (the host hands such values to the plug-in's edit
    // controller later, from its message loop, which does not run meanwhile).
    bool warmUp (juce::AudioProcessorParameter& anyParameter, int warmUpBlocks = 20)
    {
        const float original = anyParameter.getValue();
        for (float v : { original < 0.5f ? original + 0.25f : original - 0.25f, original })
        {
            std::thread ([&] { anyParameter.setValue (v); }).join();
            const int target = blocks() + 3;
            for (int i = 0; i < 5000 && blocks() < target; ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            if (blocks() < target)
                return false;
        }
        if (! advance (warmUpBlocks))
            return false;
        counting = true;
        return true;
    }

    // Blocks processed so far.
    int blocks() const { return processed.load(); }
    // The most heap operations (allocations plus frees) any block made.
    std::size_t worstBlock() const { return worst.load(); }

    // Waits (handling messages) until `n` more blocks went through.
    bool advance (int n)
    {
        const int target = blocks() + n;
        return pumpUntil ([&] { return blocks() >= target; });
    }

private:
    void run()
    {
        const int channels = std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, block);
        juce::MidiBuffer midi;
        std::mt19937 rng (3);
        std::normal_distribution<float> noise (0.0f, 0.05f);
        double phase[2] = { 0.0, 0.0 };
        const double step[2] = { 2.0 * M_PI * 1000.0 / 44100.0, 2.0 * M_PI * 300.0 / 44100.0 };
        const auto blockTime = std::chrono::microseconds (static_cast<int> (1.0e6 * block / 44100.0));

        while (running.load())
        {
            const auto start = std::chrono::steady_clock::now();
            buffer.clear();
            for (int c = 0; c < 2 && c < channels; ++c)
                for (int i = 0; i < block; ++i)
                {
                    phase[c] += step[c];
                    buffer.setSample (c, i, noise (rng) + 0.4f * static_cast<float> (std::sin (phase[c])));
                }
            {
                const ScopedAllocationCounter counter;
                instance.processBlock (buffer, midi);
                if (counting.load())
                    worst = std::max (worst.load(), counter.count());
            }
            ++processed;
            std::this_thread::sleep_until (start + blockTime);
        }
    }

    juce::AudioPluginInstance& instance;
    const int block;
    std::atomic<bool> running { true };
    std::atomic<bool> counting { false };
    std::atomic<int> processed { 0 };
    std::atomic<std::size_t> worst { 0 };
    std::thread thread;
};

// Another thread of the host writing automation: random values into random
// parameters, a few hundred a second (every parameter a few times a second),
// until stopped.
class AutomationThread
{
public:
    explicit AutomationThread (juce::AudioPluginInstance& instance)
    {
        for (int i = 0; i < numParameters; ++i)
            parameters.push_back (instance.getParameters()[i]);
        thread = std::thread ([this]
        {
            std::mt19937 rng (11);
            std::uniform_int_distribution<size_t> which (0, parameters.size() - 1);
            std::uniform_real_distribution<float> value (0.0f, 1.0f);
            while (running.load())
            {
                parameters[which (rng)]->setValue (value (rng));
                ++written;
                std::this_thread::sleep_for (std::chrono::milliseconds (3));
            }
        });
    }

    ~AutomationThread()
    {
        running = false;
        thread.join();
    }

    std::atomic<int> written { 0 };

private:
    std::vector<juce::AudioProcessorParameter*> parameters;
    std::atomic<bool> running { true };
    std::thread thread;
};

class BundleStress : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { initialiser.reset(); }

    // As a host closes a project: the editor first, then the instance.
    void TearDown() override
    {
        editor.reset();
        pumpFor (100);
        instance.reset();
        pumpFor (100);
    }

    // The instance, prepared with a stereo sidechain.
    juce::AudioPluginInstance* load (double rate, int block)
    {
        juce::String error;
        instance = host.createInstance (rate, block, error);
        EXPECT_NE (instance, nullptr) << error;
        if (instance != nullptr)
        {
            EXPECT_TRUE (VST3TestHost::setLayout (*instance, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
            instance->prepareToPlay (rate, block);
        }
        return instance.get();
    }

    // What the hosting layer itself does on the audio thread per block, with
    // no editor and no automation: the most heap operations of a block.
    static std::size_t hostingShare (juce::AudioPluginInstance& instance)
    {
        AudioThread audio (instance, 256);
        EXPECT_TRUE (audio.warmUp (*instance.getParameters()[7]));
        EXPECT_TRUE (audio.advance (300));
        return audio.worstBlock();
    }

    // Opens the editor as a host does: asks for it and puts it in a window,
    // which attaches the plug-in's view. True once the view has given the
    // window its size.
    ::testing::AssertionResult openEditor (juce::AudioPluginInstance& instance, juce::Point<int> at = { 60, 60 })
    {
        editor.reset (instance.createEditorIfNeeded());
        if (editor == nullptr)
            return ::testing::AssertionFailure() << "no editor";
        editor->setTopLeftPosition (at);
        editor->addToDesktop (0);
        editor->setVisible (true);
        if (! pumpUntil ([&] { return editor->getWidth() == editorWidth && editor->getHeight() == editorHeight; }))
            return ::testing::AssertionFailure() << "the view is " << editor->getWidth() << " x " << editor->getHeight()
                                                 << ", not the product editor's " << editorWidth << " x " << editorHeight;
        return ::testing::AssertionSuccess();
    }

    // The lit Active lamp of the product editor on the screen (the panel
    // starts under the 28 pixel toolbar; the lamp's design rectangle is
    // 1664, 41, 110, 110 in units of half a pixel).
    int activeLampPixels (juce::Colour lit)
    {
        const auto origin = editor->getScreenPosition();
        return pixelsNear ({ origin.x + 832, origin.y + 28 + 21, 55, 55 }, lit, 28);
    }

    VST3TestHost host { juce::File (SORVANE_VST3_BINARY_DIR).getParentDirectory().getParentDirectory().getFullPathName() };
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor; // goes before the instance
    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;

    static inline const juce::Colour classicActive { 0xffbe2f14 };
};
} // namespace

TEST_F (BundleStress, FiftyEditorOpeningsWhileAudioRunsAndAnotherThreadAutomates)
{
    ASSERT_NE (load (44100.0, 256), nullptr);
    const auto share = hostingShare (*instance);

    {
        AudioThread audio (*instance, 256);
        ASSERT_TRUE (audio.warmUp (*instance->getParameters()[7]));
        AutomationThread automation (*instance);
        for (int cycle = 0; cycle < 50; ++cycle)
        {
            SCOPED_TRACE (cycle);
            ASSERT_TRUE (openEditor (*instance, { 60 + 7 * (cycle % 10), 60 + 5 * (cycle % 7) }));
            // The editor runs: a few blocks of audio and its ticks go by.
            ASSERT_TRUE (audio.advance (cycle % 5 == 0 ? 20 : 3));
            editor.reset();
            pumpFor (cycle % 3 == 0 ? 30 : 0);
        }
        EXPECT_TRUE (audio.advance (20)) << "the audio runs on after the last close";
        EXPECT_GT (automation.written.load(), 100);
        audio.stop();
        EXPECT_LE (audio.worstBlock(), share) << "the audio thread allocates beyond the hosting layer's " << share;
    }

    // The instance still has a working editor.
    ASSERT_TRUE (openEditor (*instance));
}

TEST_F (BundleStress, RandomValuesFromTheHostThreadWhileTheEditorIsOpen)
{
    ASSERT_NE (load (44100.0, 256), nullptr);
    const auto share = hostingShare (*instance);
    ASSERT_TRUE (openEditor (*instance));
    ASSERT_TRUE (pumpUntil ([&] { return activeLampPixels (classicActive) > 200; })) << "the editor does not show";

    auto& parameters = instance->getParameters();
    auto* active = parameters[0];
    ASSERT_EQ (active->getName (32), "Active");
    {
        AudioThread audio (*instance, 256);
        ASSERT_TRUE (audio.warmUp (*parameters[7]));
        std::mt19937 rng (5);
        std::uniform_int_distribution<int> which (1, numParameters - 1);
        std::uniform_real_distribution<float> value (0.0f, 1.0f);
        for (int round = 0; round < 60; ++round)
        {
            for (int i = 0; i < 40; ++i)
            {
                auto* p = parameters[which (rng)];
                p->beginChangeGesture();
                p->setValueNotifyingHost (value (rng));
                p->endChangeGesture();
            }
            pumpFor (15);
        }
        EXPECT_TRUE (audio.advance (20));
        audio.stop();
        EXPECT_LE (audio.worstBlock(), share);
    }

    // The editor still follows the host: Active off turns its lamp off, on again lights it.
    active->setValueNotifyingHost (0.0f);
    EXPECT_TRUE (pumpUntil ([&] { return activeLampPixels (classicActive) < 20; })) << activeLampPixels (classicActive);
    active->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (pumpUntil ([&] { return activeLampPixels (classicActive) > 200; })) << activeLampPixels (classicActive);
}

TEST_F (BundleStress, SampleRateAndBlockSizeChangeUnderAnOpenEditor)
{
    ASSERT_NE (load (44100.0, 512), nullptr);
    const auto share = hostingShare (*instance);
    ASSERT_TRUE (openEditor (*instance));

    const struct
    {
        double rate;
        int block;
        int latency;
    } settings[] = { { 96000.0, 128, 8191 }, { 48000.0, 1024, 4095 }, { 44100.0, 64, 4095 }, { 88200.0, 333, 8191 },
                     { 44100.0, 512, 4095 } };
    for (const auto& s : settings)
    {
        SCOPED_TRACE (juce::String (s.rate) + " Hz, " + juce::String (s.block) + " samples");
        // As a host does: the audio stops, the plug-in is prepared anew, the audio goes on.
        instance->releaseResources();
        instance->prepareToPlay (s.rate, s.block);
        EXPECT_TRUE (pumpUntil ([&] { return instance->getLatencySamples() == s.latency; })) << instance->getLatencySamples();

        AudioThread audio (*instance, s.block);
        ASSERT_TRUE (audio.warmUp (*instance->getParameters()[7]));
        EXPECT_TRUE (audio.advance (60));
        audio.stop();
        EXPECT_LE (audio.worstBlock(), share);
        // The editor is still there and still draws.
        EXPECT_EQ (editor->getWidth(), editorWidth);
        EXPECT_EQ (editor->getHeight(), editorHeight);
        EXPECT_TRUE (pumpUntil ([&] { return activeLampPixels (classicActive) > 200; }));
    }
}
