// A validator's state-restoration check through the built bundle, with audio
// running on a thread of its own: the host sets random values, takes the
// state, sets other values, restores the state and reads every value back
// at once. Every round must restore every parameter. JUCE's hosting hands
// each write to the plug-in twice, through the edit controller and queued for
// the next block: the host here lets the blocks take its writes before it
// restores the state. A copy it queued and then loaded over before any block
// took it would reach the plug-in after the load, as a write of the host's,
// and be taken as one: that race is the host's own.
#include "StartUpCurtain.h"
#include "VST3TestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>

namespace
{
constexpr int numParameters = 99;

// More rounds on request (SORVANE_STATE_ROUNDS), as when the fault is hunted
// on a loaded machine.
int rounds()
{
    const char* text = std::getenv ("SORVANE_STATE_ROUNDS");
    const int n = text != nullptr ? std::atoi (text) : 0;
    return n > 0 ? n : 60;
}

class StateRestore : public ::testing::TestWithParam<bool>
{
protected:
    static void SetUpTestSuite() { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { initialiser.reset(); }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = host.createInstance (44100.0, 256, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    static void pumpMessages (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    VST3TestHost host { juce::File (SORVANE_VST3_BINARY_DIR).getParentDirectory().getParentDirectory().getFullPathName() };
    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};
} // namespace

TEST_P (StateRestore, EveryRoundRestoresEveryParameterWhileAudioRuns)
{
    const bool editorOpen = GetParam();
    auto instance = load();
    // The truth of each state: the same state restored into a quiet instance.
    auto reference = load();
    ASSERT_NE (instance, nullptr);
    ASSERT_NE (reference, nullptr);
    instance->prepareToPlay (44100.0, 256);

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<VST3TestHost::EditorWindow> window;
    if (editorOpen)
    {
        editor.reset (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<VST3TestHost::EditorWindow> (*editor, juce::Point<int> { 40, 40 });
        // The editor runs (its ticks have taken its start-up curtain away)
        // before the rounds begin.
        auto curtainGone = [&]
        {
            const auto whole = window->snapshot();
            if (! whole.isValid())
                return false;
            const auto shown = whole.getClippedImage (window->getLocalArea (editor.get(), editor->getLocalBounds()));
            std::vector<std::uint32_t> argb;
            for (int y = 0; y < shown.getHeight(); ++y)
                for (int x = 0; x < shown.getWidth(); ++x)
                    argb.push_back (shown.getPixelAt (x, y).getARGB());
            return startup_curtain::goneFrom (argb);
        };
        // Asked once per look: the window lies on a display that other tests
        // share, whose windows may cover it a moment later.
        bool gone = false;
        for (int waited = 0; waited < 20000 && ! (gone = curtainGone()); waited += 50)
            pumpMessages (50);
        ASSERT_TRUE (gone) << "the editor does not come up";
    }

    // The host's audio thread: block after block under the instance's
    // callback lock, taking in the host's parameter changes as it goes.
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        const int channels = std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, 256);
        juce::MidiBuffer midi;
        juce::Random random (3);
        while (! stop.load())
        {
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);
            {
                const juce::ScopedLock sl (instance->getCallbackLock());
                instance->processBlock (buffer, midi);
            }
            ++blocks;
            std::this_thread::yield();
        }
    });

    auto& parameters = instance->getParameters();
    auto& truth = reference->getParameters();
    std::mt19937 rng (17);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    int failedRounds = 0;
    for (int round = 0; round < rounds() && failedRounds < 3; ++round)
    {
        std::vector<float> first, second;
        for (int i = 0; i < numParameters; ++i)
            parameters[i]->setValue (first.emplace_back (unit (rng)));
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        for (int i = 0; i < numParameters; ++i)
            parameters[i]->setValue (second.emplace_back (unit (rng)));
        // A block that began after the writes has taken them.
        for (const int before = blocks.load(); blocks.load() < before + 2;)
            std::this_thread::yield();
        instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

        reference->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        int wrong = 0;
        for (int i = 0; i < numParameters; ++i)
            if (parameters[i]->getValue() != truth[i]->getValue())
            {
                ++wrong;
                ADD_FAILURE() << "round " << round << ": " << parameters[i]->getName (64) << " reads "
                              << parameters[i]->getValue() << ", the state holds " << truth[i]->getValue()
                              << " (written before the state: " << first[static_cast<size_t> (i)] << ", after it: "
                              << second[static_cast<size_t> (i)] << ")";
            }
        failedRounds += wrong > 0 ? 1 : 0;
        if (editorOpen && round % 8 == 0)
            pumpMessages (5); // the editor's ticks run between rounds, as in a host
    }

    // What the plug-in itself holds in the end is what the last state said,
    // not only what the host read back: its own state, reopened elsewhere,
    // once a few more blocks have run. (No messages are handled meanwhile:
    // with the editor open, each curve's master knob would take the mean of
    // the curve's random points, an edit of the editor's own.)
    for (const int before = blocks.load(); blocks.load() < before + 8;)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
    juce::MemoryBlock finalState;
    instance->getStateInformation (finalState);
    auto reopened = load();
    ASSERT_NE (reopened, nullptr);
    reopened->setStateInformation (finalState.getData(), static_cast<int> (finalState.getSize()));
    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ (reopened->getParameters()[i]->getValue(), truth[i]->getValue()) << parameters[i]->getName (64);

    window.reset();
    editor.reset();
    instance->releaseResources();
}

// Loads one after the other, prepared or not, with the editor closed: a
// request to re-read that the plug-in sends from a thread of JUCE's own may
// meet the host's next load. The values the host reads back after each load
// are that load's, whichever way the two meet.
TEST_F (StateRestore, RefreshesBesideTheNextLoadLeaveTheHostWithThatLoadsValues)
{
  for (const bool prepared : { true, false })
  {
    SCOPED_TRACE (prepared ? "prepared" : "not prepared");
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    if (prepared)
        instance->prepareToPlay (44100.0, 256);
    auto& parameters = instance->getParameters();

    // Two states with every value apart, and what each holds as a quiet
    // instance reads it back.
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    juce::MemoryBlock states[2];
    std::vector<float> values[2];
    for (int s = 0; s < 2; ++s)
    {
        for (int i = 0; i < numParameters; ++i)
            parameters[i]->setValue (unit (rng));
        instance->getStateInformation (states[s]);
        auto quiet = load();
        ASSERT_NE (quiet, nullptr);
        quiet->setStateInformation (states[s].getData(), static_cast<int> (states[s].getSize()));
        for (int i = 0; i < numParameters; ++i)
            values[s].push_back (quiet->getParameters()[i]->getValue());
    }

    int failedLoads = 0;
    for (int round = 0; round < 20 * rounds() && failedLoads < 3; ++round)
    {
        const int s = round % 2;
        instance->setStateInformation (states[s].getData(), static_cast<int> (states[s].getSize()));
        juce::String wrong;
        for (int i = 0; i < numParameters; ++i)
            if (const auto v = parameters[i]->getValue(); v != values[s][static_cast<size_t> (i)])
                wrong << parameters[i]->getName (64) << " reads " << v << " (the state " << values[s][static_cast<size_t> (i)]
                      << ", the other " << values[1 - s][static_cast<size_t> (i)] << "); ";
        if (wrong.isNotEmpty())
        {
            ++failedLoads;
            ADD_FAILURE() << "load " << round << ": " << wrong;
        }
    }
    if (prepared)
        instance->releaseResources();
  }
}

INSTANTIATE_TEST_SUITE_P (EditorClosedAndOpen, StateRestore, ::testing::Bool(),
                          [] (const auto& info) { return info.param ? "EditorOpen" : "EditorClosed"; });
