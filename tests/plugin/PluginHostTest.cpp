#include "VST3TestHost.h"
#include "support/MessagePump.h"
#include "support/AllocationCounter.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int numParameters = 99;

class PluginHost : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { initialiser.reset(); }

    std::unique_ptr<juce::AudioPluginInstance> load (double rate = 44100.0, int block = 512)
    {
        juce::String error;
        auto instance = host.createInstance (rate, block, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    // What a host's idle time does: deliver the plug-in's pending notifications.
    static void pumpMessages (int ms = 50) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    // The host's idle time until `done` holds, for at most a ceiling that a
    // sanitized build on a busy machine stays well within; returns whether
    // it held (asked no more once it has).
    static bool pumpUntil (const std::function<bool()>& done) { return test_pump::pumpUntil (done, 20000); }

    // Waits until the bundle's background measurer has measured every plan
    // asked of it: from then on every instance of the process transforms with
    // the same plans, and two renders of one input and one state agree sample
    // for sample. The plans stay for every later instance of the process, and
    // a measurement under way holds scratch memory. Hosts have no way to ask;
    // the bundle exports the wait for tests.
    static bool bundlePlansMeasured()
    {
        const auto binary = juce::File (SORVANE_VST3_BINARY_DIR).getChildFile ("Sorvane.so").getFullPathName();
        void* library = ::dlopen (binary.toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
        if (library == nullptr)
        {
            ADD_FAILURE() << "the bundle is not loaded: " << binary;
            return false;
        }
        using WaitUntilIdle = bool (*) (double);
        const auto wait = reinterpret_cast<WaitUntilIdle> (::dlsym (library, "_ZN11KV_FFTPlans13waitUntilIdleEd"));
        const bool idle = wait != nullptr && wait (300.0);
        EXPECT_NE (wait, nullptr) << "the bundle exports no wait for its plans";
        ::dlclose (library);
        return idle;
    }

    static void setParameter (juce::AudioPluginInstance& instance, const juce::String& name, float normalized)
    {
        auto* p = VST3TestHost::findParameter (instance, name);
        ASSERT_NE (p, nullptr) << name;
        p->setValueNotifyingHost (normalized);
    }

    // Runs `input` (per channel) through the instance in blocks; returns the
    // main outputs. The sidechain channels get `key` (or silence).
    template <typename FloatType>
    static std::vector<std::vector<FloatType>> run (juce::AudioPluginInstance& instance, const std::vector<std::vector<double>>& input,
                                                    int block, const std::vector<std::vector<double>>* key = nullptr)
    {
        const int numSamples = static_cast<int> (input[0].size());
        const int channels = std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
        const int mainChannels = static_cast<int> (input.size());
        std::vector<std::vector<FloatType>> out (static_cast<size_t> (mainChannels), std::vector<FloatType> (static_cast<size_t> (numSamples)));
        juce::AudioBuffer<FloatType> buffer (channels, block);
        juce::MidiBuffer midi;
        for (int start = 0; start < numSamples; start += block)
        {
            const int n = std::min (block, numSamples - start);
            buffer.setSize (channels, n, false, false, true);
            buffer.clear();
            for (int c = 0; c < mainChannels; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, static_cast<FloatType> (input[static_cast<size_t> (c)][static_cast<size_t> (start + i)]));
            if (key != nullptr)
                for (int c = 0; c < static_cast<int> (key->size()) && mainChannels + c < channels; ++c)
                    for (int i = 0; i < n; ++i)
                        buffer.setSample (mainChannels + c, i, static_cast<FloatType> ((*key)[static_cast<size_t> (c)][static_cast<size_t> (start + i)]));
            instance.processBlock (buffer, midi);
            for (int c = 0; c < mainChannels; ++c)
                for (int i = 0; i < n; ++i)
                    out[static_cast<size_t> (c)][static_cast<size_t> (start + i)] = buffer.getSample (c, i);
        }
        return out;
    }

    static std::vector<std::vector<double>> noise (int channels, int numSamples, unsigned seed = 7, double level = 0.25)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<double> dist (-level, level);
        std::vector<std::vector<double>> x (static_cast<size_t> (channels), std::vector<double> (static_cast<size_t> (numSamples)));
        for (auto& ch : x)
            for (auto& s : ch)
                s = dist (rng);
        return x;
    }

    // The bundle folder holds Contents/x86_64-linux/Sorvane.so.
    VST3TestHost host { juce::File (SORVANE_VST3_BINARY_DIR).getParentDirectory().getParentDirectory().getFullPathName() };
    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};
} // namespace

TEST_F (PluginHost, BundleLoadsWithItsDescriptionAndParameters)
{
    juce::PluginDescription description;
    juce::String error;
    ASSERT_TRUE (host.describe (description, error)) << error;
    EXPECT_EQ (description.name, "Sorvane");
    EXPECT_EQ (description.manufacturerName, "Quendal");
    EXPECT_EQ (description.version, "1.1.0");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_TRUE (description.category.contains ("Fx"));
    EXPECT_TRUE (description.category.contains ("EQ"));
    EXPECT_FALSE (description.isInstrument);

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    const auto& parameters = instance->getParameters();
    ASSERT_GE (parameters.size(), numParameters);
    const char* names[] = { "Active", "Depth", "Bands/Octave", "Guard Band", "ReTilt", "ReTilt Active", "Timing",
                            "Output", "Delta", "Sidechain", "Ch Mode", "Link L/R", "Weight M/S" };
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (parameters[i]->getName (100), names[i]) << i;
    EXPECT_EQ (parameters[25]->getName (100), "Depth Frequency 1");
    EXPECT_EQ (parameters[97]->getName (100), "Curve Selection");
    EXPECT_EQ (parameters[98]->getName (100), "Bypass Master");
    // Whatever JUCE's VST3 layer adds comes after ours.
    for (int i = numParameters; i < parameters.size(); ++i)
        std::cout << "host adds parameter " << i << ": " << parameters[i]->getName (100) << std::endl;

    EXPECT_EQ (parameters[7]->getText (parameters[7]->getValue(), 100), "0.0");
    EXPECT_EQ (parameters[7]->getLabel(), "dB");
}

TEST_F (PluginHost, BusLayouts)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    using Set = juce::AudioChannelSet;
    const struct
    {
        Set main, side;
        bool accepted;
    } cases[] = {
        { Set::stereo(), Set::stereo(), true },  { Set::stereo(), Set::mono(), true },
        { Set::stereo(), Set::disabled(), true }, { Set::mono(), Set::stereo(), true },
        { Set::mono(), Set::disabled(), true },   { Set::create5point1(), Set::stereo(), false },
        { Set::stereo(), Set::create5point1(), false },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.main.getDescription() + " / " + c.side.getDescription());
        auto layout = instance->getBusesLayout();
        layout.inputBuses.getReference (0) = c.main;
        layout.outputBuses.getReference (0) = c.main;
        layout.inputBuses.getReference (1) = c.side;
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), c.accepted);
    }
    auto layout = instance->getBusesLayout();
    layout.inputBuses.getReference (0) = Set::mono();
    layout.outputBuses.getReference (0) = Set::stereo();
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layout));
}

TEST_F (PluginHost, LatencyFollowsTheRate)
{
    // Every rate of the README's table.
    const struct
    {
        double rate;
        int latency;
    } cases[] = { { 16000.0, 2048 },  { 22050.0, 2048 },   { 24000.0, 2048 },   { 32000.0, 4096 },  { 44100.0, 4096 },
                  { 48000.0, 4096 },  { 64000.0, 8192 },   { 88200.0, 8192 },   { 96000.0, 8192 },  { 176400.0, 16384 },
                  { 192000.0, 16384 }, { 352800.0, 32768 }, { 384000.0, 32768 } };
    for (auto& c : cases)
    {
        auto instance = load (c.rate);
        ASSERT_NE (instance, nullptr);
        // JUCE's hosting reads the latency as it prepares, after it has set up
        // processing at the rate and before it activates the plug-in: the
        // first prepare has it.
        instance->prepareToPlay (c.rate, 512);
        EXPECT_EQ (instance->getLatencySamples(), c.latency) << c.rate;
        instance->releaseResources();
    }
}

TEST_F (PluginHost, DefaultPresetDelaysTheInputAndDeltaCancelsIt)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (44100.0, 512);
    pumpUntil ([&] { return instance->getLatencySamples() == 4096; });
    const int latency = instance->getLatencySamples();
    ASSERT_EQ (latency, 4096);

    auto input = noise (2, 5 * 4096);
    input[0][100] = 1.0; // an impulse riding on the noise
    const auto out = run<float> (*instance, input, 512);
    double worst = 0.0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = static_cast<size_t> (latency); i < out[c].size(); ++i)
            worst = std::max (worst, std::abs (out[c][i] - input[c][i - static_cast<size_t> (latency)]));
    EXPECT_LT (worst, 1e-4) << "with Default the output is the input delayed";
    EXPECT_NEAR (out[0][100 + static_cast<size_t> (latency)], 1.0, 1e-3);

    setParameter (*instance, "Delta", 1.0f);
    const auto delta = run<float> (*instance, input, 512);
    double tail = 0.0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 3 * 4096; i < delta[c].size(); ++i) // after Delta's 200 ms ramp
            tail = std::max (tail, static_cast<double> (std::abs (delta[c][i])));
    EXPECT_LT (tail, 1e-3) << "Delta with no reduction is near silence";
}

TEST_F (PluginHost, StateRestoresIntoANewInstance)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    setParameter (*first, "Depth", 0.8f);
    setParameter (*first, "Output", 0.75f);
    setParameter (*first, "Depth Active 3", 1.0f);
    juce::MemoryBlock state;
    first->getStateInformation (state);

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    for (int i = 0; i < numParameters; ++i)
        EXPECT_FLOAT_EQ (second->getParameters()[i]->getValue(), first->getParameters()[i]->getValue()) << i;

    first->prepareToPlay (44100.0, 512);
    second->prepareToPlay (44100.0, 512);
    // Both render on the transforms measured for this machine, not one of
    // them on FFTW's estimated ones while the measurer is at work.
    ASSERT_TRUE (bundlePlansMeasured());
    auto input = noise (2, 3 * 4096, 11);
    for (size_t i = 0; i < input[0].size(); ++i)
        input[0][i] += 0.3 * std::sin (0.142 * static_cast<double> (i)); // a resonance to reduce
    const auto a = run<float> (*first, input, 512);
    const auto b = run<float> (*second, input, 512);
    EXPECT_EQ (a, b);
}

TEST_F (PluginHost, ProgramChangeBringsTheHostsViewUpToDate)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    int program = -1;
    for (int i = 0; i < instance->getNumPrograms(); ++i)
        if (instance->getProgramName (i) == "Double S")
            program = i;
    ASSERT_GE (program, 0);

    // A host writes automation from gestures: a program change must open none.
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { gestures += starting ? 1 : 0; }
        int gestures = 0;
    } counter;
    std::vector<float> before;
    for (int i = 0; i < numParameters; ++i)
    {
        before.push_back (instance->getParameters()[i]->getValue());
        instance->getParameters()[i]->addListener (&counter);
    }

    instance->setCurrentProgram (program);
    EXPECT_EQ (instance->getCurrentProgram(), program);

    // What the plug-in now holds, as a host sees it after reopening the project.
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    auto reopened = load();
    ASSERT_NE (reopened, nullptr);
    reopened->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    auto sameView = [&] {
        for (int i = 0; i < numParameters; ++i)
            if (instance->getParameters()[i]->getValue() != reopened->getParameters()[i]->getValue())
                return false;
        return true;
    };

    // JUCE's hosting keeps a view of its own, which it reads again only when
    // asked: the plug-in asks from the host's UI thread once its editor is on
    // screen.
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    VST3TestHost::EditorWindow window (*editor, { 40, 40 });
    EXPECT_TRUE (pumpUntil (sameView)) << "the host's view follows once the editor is on screen";

    int changed = 0;
    for (int i = 0; i < numParameters; ++i)
    {
        auto* p = instance->getParameters()[i];
        EXPECT_FLOAT_EQ (p->getValue(), reopened->getParameters()[i]->getValue()) << p->getName (64);
        changed += p->getValue() != before[static_cast<size_t> (i)] ? 1 : 0;
        p->removeListener (&counter);
    }
    EXPECT_GE (changed, 17) << "the program sets many values";
    EXPECT_EQ (counter.gestures, 0);
}

TEST_F (PluginHost, FloatAndDoubleAgreeAndAllocationsDoNotDependOnProcessing)
{
    auto single = load();
    auto dbl = load();
    ASSERT_NE (single, nullptr);
    ASSERT_NE (dbl, nullptr);
    ASSERT_TRUE (dbl->supportsDoublePrecisionProcessing());
    dbl->setProcessingPrecision (juce::AudioProcessor::doublePrecision);
    for (auto* instance : { single.get(), dbl.get() })
    {
        setParameter (*instance, "Depth", 1.0f);
        instance->prepareToPlay (44100.0, 256);
    }

    auto input = noise (2, 3 * 4096, 3);
    for (size_t i = 0; i < input[0].size(); ++i)
        input[1][i] += 0.3 * std::sin (0.071 * static_cast<double> (i));
    const auto f = run<float> (*single, input, 256);
    const auto d = run<double> (*dbl, input, 256);
    double worst = 0.0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < f[c].size(); ++i)
            worst = std::max (worst, std::abs (static_cast<double> (f[c][i]) - d[c][i]));
    EXPECT_LT (worst, 1e-5);

    // The processor's own block path allocates nothing (proved in-process).
    // Through the VST3 layer JUCE 7.0.5's wrapper maps the host's buffers with
    // a small allocation of its own per call; what must hold here is that the
    // count per block does not depend on what the plug-in does: the same for
    // full processing, for a block that completes the engine's analysis and
    // for the silent idle state, and never more than the wrapper's share.
    auto countPerBlock = [&] (float level) {
        juce::AudioBuffer<float> buffer (single->getTotalNumInputChannels(), 256);
        juce::MidiBuffer midi;
        buffer.clear();
        for (int i = 0; i < 256; ++i)
            buffer.setSample (0, i, level * static_cast<float> (std::sin (0.05 * i)));
        for (int b = 0; b < 200; ++b) // long enough for the silence fade to end
            single->processBlock (buffer, midi);
        ScopedAllocationCounter counter;
        for (int b = 0; b < 48; ++b) // three engine blocks of 4096 samples
            single->processBlock (buffer, midi);
        return counter.count(); // allocations and frees
    };
    const auto processing = countPerBlock (0.5f);
    const auto idle = countPerBlock (0.0f);
    EXPECT_EQ (processing, idle);
    EXPECT_LE (processing, 4u * 48u) << "at most the wrapper's allocation and free per call";
}

namespace
{
// How much of an area is painted: the share of its pixels that are not near
// black (the host's window and the editor's start-up curtain are black; the
// panel's darkest grey is not).
double paintedShare (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    if (area.isEmpty())
        return 0.0;
    int painted = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            painted += std::max ({ c.getRed(), c.getGreen(), c.getBlue() }) >= 16 ? 1 : 0;
        }
    return static_cast<double> (painted) / static_cast<double> (area.getWidth() * area.getHeight());
}
} // namespace

TEST_F (PluginHost, EditorOpensThroughTheViewAndSurvivesOpenCloseCyclesWhileAudioRuns)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());
    instance->prepareToPlay (44100.0, 512);

    // The host's audio thread, as a host's player drives it: under the
    // instance's callback lock, block after block, all the time.
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        const int channels = std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, 512);
        juce::MidiBuffer midi;
        juce::Random random (7);
        while (! stop.load())
        {
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);
            {
                const juce::ScopedLock sl (instance->getCallbackLock());
                instance->processBlock (buffer, midi);
            }
            ++blocks;
            std::this_thread::yield();
        }
    });

    int shownOnDesktop = 0;
    for (int cycle = 0; cycle < 20; ++cycle)
    {
        SCOPED_TRACE (cycle);
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (instance->getActiveEditor(), editor.get());
        // The view's size is the product editor's at UI scale 1 (JUCE's
        // generic editor would be another size).
        EXPECT_EQ (editor->getWidth(), 919);
        EXPECT_EQ (editor->getHeight(), 390);

        if (cycle % 5 == 0)
        {
            // In a window on the desktop: the view is attached and the editor
            // draws into it once its start-up curtain is gone.
            VST3TestHost::EditorWindow window (*editor, { 40 + cycle, 40 });
            ASSERT_NE (window.getPeer(), nullptr);
            EXPECT_EQ (window.getContentComponent(), editor.get());
            double share = 0.0;
            juce::Image image;
            pumpUntil ([&] {
                // Once seen painted, it stays seen: another test's window may
                // cover this one again at any moment (the display is shared).
                if (share >= 0.5)
                    return true;
                image = window.snapshot();
                share = paintedShare (image, editor->getBounds());
                return share >= 0.5;
            });
            EXPECT_GE (share, 0.5) << "the product editor paints inside the host's window";
            EXPECT_EQ (editor->getWidth(), 919) << "attaching keeps the size";
            EXPECT_EQ (editor->getHeight(), 390);
            if (const char* folder = std::getenv ("SORVANE_EDITOR_PNG"); folder != nullptr && *folder != '\0' && cycle == 0)
            {
                juce::FileOutputStream out (juce::File (folder).getChildFile ("hosted_editor.png"));
                if (out.openedOk())
                {
                    out.setPosition (0);
                    out.truncate();
                    juce::PNGImageFormat().writeImageToStream (image, out);
                }
            }
            ++shownOnDesktop;
        }
        else
        {
            pumpMessages (20);
        }

        editor.reset();
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
        pumpMessages (20);
    }
    EXPECT_EQ (shownOnDesktop, 4);

    const int before = blocks.load();
    pumpUntil ([&] { return blocks.load() > before; });
    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), before) << "the audio ran throughout";
    instance->releaseResources();
}

namespace
{
// A saved project: the state of an instance after `configure`.
template <typename Configure>
juce::MemoryBlock stateOf (juce::AudioPluginInstance& instance, Configure&& configure)
{
    configure (instance);
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return state;
}

int programNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (int i = 0; i < instance.getNumPrograms(); ++i)
        if (instance.getProgramName (i) == name)
            return i;
    return -1;
}

// The input, with a resonance for the presets to reduce.
std::vector<std::vector<double>> resonantNoise (int numSamples, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> dist (-0.2, 0.2);
    std::vector<std::vector<double>> x (2, std::vector<double> (static_cast<size_t> (numSamples)));
    for (size_t i = 0; i < x[0].size(); ++i)
    {
        const double t = static_cast<double> (i);
        x[0][i] = dist (rng) + 0.3 * std::sin (0.142 * t);
        x[1][i] = dist (rng) + 0.25 * std::sin (0.4 * t) + 0.1 * std::sin (0.0711 * t);
    }
    return x;
}
} // namespace

// A project that reopens with Output at -6 dB sounds at -6 dB from its first
// sample, whatever the host's buffer size and whether it restores the state
// before or after preparing: values start at their targets, nothing glides.
TEST_F (PluginHost, RestoredStateSoundsAtItsValuesFromTheFirstSample)
{
    juce::MemoryBlock state;
    {
        auto source = load();
        ASSERT_NE (source, nullptr);
        state = stateOf (*source, [] (juce::AudioPluginInstance& instance) {
            auto* output = VST3TestHost::findParameter (instance, "Output");
            ASSERT_NE (output, nullptr);
            output->setValueNotifyingHost (output->getValueForText ("-6.0"));
            EXPECT_EQ (output->getCurrentValueAsText(), "-6.0");
        });
    }
    const double gain = std::pow (10.0, -6.0 / 20.0);
    const auto input = noise (2, 3 * 4096, 5);

    for (const bool restoreFirst : { true, false })
        for (const int block : { 64, 128, 256, 512, 1024, 2048, 4096 })
        {
            SCOPED_TRACE (juce::String (restoreFirst ? "restore, prepare" : "prepare, restore") + " at " + juce::String (block));
            auto instance = load (44100.0, block);
            ASSERT_NE (instance, nullptr);
            if (restoreFirst)
                instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            instance->prepareToPlay (44100.0, block);
            if (! restoreFirst)
                instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            const int latency = instance->getLatencySamples();
            ASSERT_EQ (latency, 4096);

            const auto out = run<float> (*instance, input, block);
            double worst = 0.0;
            size_t worstAt = 0;
            for (size_t c = 0; c < 2; ++c)
                for (size_t i = static_cast<size_t> (latency); i < out[c].size(); ++i)
                {
                    const double error = std::abs (out[c][i] - gain * input[c][i - static_cast<size_t> (latency)]);
                    if (error > worst)
                    {
                        worst = error;
                        worstAt = i - static_cast<size_t> (latency);
                    }
                }
            EXPECT_LT (worst, 1e-4) << "the input at -6 dB from the first sample on; worst at input sample " << worstAt;
            instance->releaseResources();
        }
}

// Three instances in series render a project the same however the host's
// engine started: after a pre-roll of silence or none, with a first buffer of
// any size, restoring the project before or after preparing.
TEST_F (PluginHost, ChainRendersTheSameHoweverProcessingStarted)
{
    std::vector<juce::MemoryBlock> project;
    for (const char* name : { "Double S", "Triple S", "Balancer" })
    {
        auto source = load();
        ASSERT_NE (source, nullptr);
        const int program = programNamed (*source, name);
        ASSERT_GE (program, 0) << name;
        project.push_back (stateOf (*source, [program] (juce::AudioPluginInstance& instance) { instance.setCurrentProgram (program); }));
    }

    constexpr int signalLength = 8 * 4096;
    const auto input = resonantNoise (signalLength, 17);
    constexpr int maxBlock = 4096;

    // Every render on the transforms measured for this machine: what the
    // comparisons are about is how processing started, not the switch from
    // FFTW's estimated transforms, whose rounding differs by more.
    auto keeper = load (44100.0, maxBlock);
    ASSERT_NE (keeper, nullptr);
    keeper->prepareToPlay (44100.0, maxBlock);
    ASSERT_TRUE (bundlePlansMeasured());

    struct Start
    {
        int preRoll, firstBlock, block;
        bool restoreFirst;
    };
    const Start starts[] = {
        { 0, 512, 512, true },    { 0, 1024, 1024, false }, { 3000, 64, 256, true },
        { 13000, 4096, 1024, false }, { 44100, 100, 2048, true }, { 777, 333, 64, false },
    };

    auto render = [&] (const Start& s) {
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> chain;
        for (const auto& state : project)
        {
            auto instance = load (44100.0, maxBlock);
            if (instance == nullptr)
                return std::vector<std::vector<float>> {};
            if (s.restoreFirst)
                instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            instance->prepareToPlay (44100.0, maxBlock);
            if (! s.restoreFirst)
                instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            chain.push_back (std::move (instance));
        }

        // Silence, then the signal, in buffers of the first size and then the other.
        const int total = s.preRoll + signalLength;
        std::vector<std::vector<float>> out (2, std::vector<float> (static_cast<size_t> (signalLength)));
        const int channels = std::max (chain[0]->getTotalNumInputChannels(), chain[0]->getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, maxBlock);
        juce::MidiBuffer midi;
        for (int start = 0, n = s.firstBlock; start < total; start += n, n = s.block)
        {
            n = std::min (n, total - start);
            buffer.setSize (channels, n, false, false, true);
            buffer.clear();
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    if (const int t = start + i - s.preRoll; t >= 0)
                        buffer.setSample (c, i, static_cast<float> (input[static_cast<size_t> (c)][static_cast<size_t> (t)]));
            for (auto& instance : chain)
            {
                for (int c = 2; c < channels; ++c)
                    buffer.clear (c, 0, n); // no key
                instance->processBlock (buffer, midi);
            }
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    if (const int t = start + i - s.preRoll; t >= 0)
                        out[static_cast<size_t> (c)][static_cast<size_t> (t)] = buffer.getSample (c, i);
        }
        return out;
    };

    const auto reference = render (starts[0]);
    ASSERT_FALSE (reference.empty());
    constexpr size_t chainLatency = 3 * 4096;
    // The chain does reduce: the reference is not the input delayed.
    double reduced = 0.0;
    for (size_t i = chainLatency; i < reference[0].size(); ++i)
        reduced = std::max (reduced, std::abs (reference[0][i] - input[0][i - chainLatency]));
    EXPECT_GT (reduced, 0.01);

    for (size_t k = 1; k < std::size (starts); ++k)
    {
        const auto& s = starts[k];
        SCOPED_TRACE ("pre-roll " + juce::String (s.preRoll) + ", first buffer " + juce::String (s.firstBlock) + ", then "
                      + juce::String (s.block) + (s.restoreFirst ? ", restored before preparing" : ", restored after preparing"));
        const auto other = render (s);
        ASSERT_FALSE (other.empty());
        double sum = 0.0, worst = 0.0;
        size_t worstAt = 0;
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = chainLatency; i < other[c].size(); ++i)
            {
                const double d = static_cast<double> (other[c][i]) - static_cast<double> (reference[c][i]);
                sum += d * d;
                if (std::abs (d) > worst)
                {
                    worst = std::abs (d);
                    worstAt = i;
                }
            }
        const double rms = std::sqrt (sum / static_cast<double> (2 * (signalLength - chainLatency)));
        EXPECT_LT (20.0 * std::log10 (std::max (worst, 1e-20)), -120.0)
            << "rms difference " << 20.0 * std::log10 (std::max (rms, 1e-20)) << " dBFS; worst at sample " << worstAt;
    }
}

// Instances come and go in a session: each takes back what it made, so the
// heap does not grow with the number of instances a session has seen. Beside
// a long-lived instance, which keeps whatever instances share alive, anything
// one instance leaves in it shows up as growth; alone, every cycle the last
// instance goes, and what instances share (the plans' background thread among
// it) must go and come back with it without leaving anything behind.
class InstanceCycles : public PluginHost
{
protected:
    void runCycles (bool besideAnother)
    {
        const auto input = noise (2, 2 * 4096, 9);
        auto cycle = [&] (bool measureAll) {
            auto instance = load (44100.0, 512);
            ASSERT_NE (instance, nullptr);
            juce::MemoryBlock state;
            instance->getStateInformation (state);
            instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            instance->prepareToPlay (44100.0, 512);
            run<float> (*instance, input, 512);
            if (measureAll)
            {
                EXPECT_TRUE (bundlePlansMeasured());
            }
            pumpMessages (5);
            instance->releaseResources();
            instance.reset();
            pumpMessages (5);
        };

        auto keeper = besideAnother ? load (44100.0, 512) : nullptr;
        if (keeper != nullptr)
        {
            keeper->prepareToPlay (44100.0, 512);
            run<float> (*keeper, input, 512);
        }
        // What the first cycles fill once and for all (the plans measured in
        // the background, the configuration's record of its last revisions)
        // is no cycle's: the count starts after them.
        for (int i = 0; i < 50; ++i)
            cycle (i == 0);
        // The middle of what is held after each of five cycles: one block of
        // about 100 kB that a thread gives back and takes again between cycles
        // (seen in the sanitized build under load, once missing from one
        // count, once present at one count only) moves one count, not the
        // middle one, while a leak raises every count.
        auto middleOverCycles = [&]
        {
            std::vector<long long> held;
            for (int i = 0; i < 5; ++i)
            {
                cycle (false);
                held.push_back (heapBytesInUse());
            }
            std::nth_element (held.begin(), held.begin() + 2, held.end());
            return held[2];
        };
        const auto before = middleOverCycles();
        for (int i = 0; i < 100; ++i)
            cycle (false);
        // What the process holds, not what the allocator keeps for reuse
        // (mallinfo2's bytes in use count glibc's per-thread caches, which
        // fill up over hundreds of threads started and ended), so no more
        // than a stray block needs allowing for: the growth reported from a
        // workstation, 41 kB per cycle, would be 4 MB here, and a block of
        // 100 bytes left per instance 10 kB. Less held than before is no growth.
        const auto growth = middleOverCycles() - before;
        EXPECT_LT (growth, 4 * 1024) << "the heap in use grew by " << growth << " bytes in 100 cycles";
    }
};

TEST_F (InstanceCycles, InstancesBesideALongLivedOneLeaveNothingBehind)
{
    runCycles (true);
}

TEST_F (InstanceCycles, InstancesAloneLeaveNothingBehind)
{
    runCycles (false);
}
