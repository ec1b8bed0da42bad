// The built Sorvane.vst3 under stress, the way a busy host treats it: its
// editor opened through the VST3 view interface and closed again while audio
// runs and other threads automate parameters, random values sent from the
// host's own thread while the editor is open, and the sample rate and block
// size changed under an open editor, and eight instances with their editors in
// one process. Nothing may crash, hang, leave a sanitizer report behind,
// allocate on the audio thread beyond what JUCE's hosting layer itself does
// per call, or make the audio thread wait for a lock.
#include "ScreenGrab.h"
#include "DesktopInput.h"
#include "VST3TestHost.h"
#include "support/AllocationCounter.h"
#include "support/LockWatch.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dlfcn.h>
#include <link.h>
#include <atomic>
#include <cmath>
#include <cstring>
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

// JUCE 7's VST3 layer hands every host value that reaches the audio thread to
// the parameter's listeners under the parameter's listener lock. JUCE's own
// notifications hold that lock while its edit controller calls the host's
// performEdit, so the plug-in tells the host's listeners itself and never
// holds it across a call into the host: a wait there is a fault like any
// other, and a failure names it. Locks the hosting layer takes on the audio
// thread are the host's (JUCE 7's takes the lock of its message-thread check
// for each value the plug-in reports with a process call): only waits of the
// plug-in's own code count.
struct CodeRange
{
    const char* begin = nullptr;
    const char* end = nullptr;
};

CodeRange pluginCode;       // the loaded plug-in's executable segment
CodeRange juceListenerCode; // JUCE's listener function within it

// Finds both where the plug-in is loaded now; false when either is not found.
bool locatePluginCode()
{
    // Any exported function of the plug-in gives its file and load address.
    // The lookup holds no reference of its own: the host's instance keeps the
    // plug-in loaded, and it unloads when the host lets it go.
    Dl_info info {};
    void* handle = dlopen ((juce::String (SORVANE_VST3_BINARY_DIR) + "/Sorvane.so").toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    void* factory = dlsym (handle, "GetPluginFactory");
    const bool found = factory != nullptr && dladdr (factory, &info) != 0;
    dlclose (handle);
    if (! found)
        return false;

    struct Search
    {
        const char* file = nullptr;
        CodeRange range;
    } search { info.dli_fname, {} };
    dl_iterate_phdr (
        [] (dl_phdr_info* object, size_t, void* data)
        {
            auto& s = *static_cast<Search*> (data);
            if (object->dlpi_name == nullptr || std::strcmp (object->dlpi_name, s.file) != 0)
                return 0;
            for (int i = 0; i < object->dlpi_phnum; ++i)
                if (const auto& segment = object->dlpi_phdr[i]; segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0)
                {
                    const auto* begin = reinterpret_cast<const char*> (object->dlpi_addr + segment.p_vaddr);
                    s.range = { begin, begin + segment.p_memsz };
                }
            return 1;
        },
        &search);
    pluginCode = search.range;

    // The function's place in the file, from its symbol table, read once.
    static juce::int64 offset = 0, size = 0;
    juce::ChildProcess nm;
    if (size == 0 && nm.start (juce::StringArray { "nm", "-C", "-S", "--defined-only", info.dli_fname }))
        for (const auto& line : juce::StringArray::fromLines (nm.readAllProcessOutput()))
            if (line.contains ("AudioProcessorParameter::sendValueChangedMessageToListeners(float)") && ! line.contains ("[clone"))
            {
                const auto words = juce::StringArray::fromTokens (line, " ", "");
                offset = words[0].getHexValue64();
                size = words[1].getHexValue64();
            }
    const auto* begin = static_cast<const char*> (info.dli_fbase) + offset;
    juceListenerCode = size == 0 ? CodeRange {} : CodeRange { begin, begin + size };

    return pluginCode.begin != nullptr && juceListenerCode.begin != nullptr && pluginCode.begin <= juceListenerCode.begin
           && juceListenerCode.end <= pluginCode.end;
}

bool isJuceListenerLock (const void* caller)
{
    const auto* c = static_cast<const char*> (caller);
    return c != nullptr && c >= juceListenerCode.begin && c < juceListenerCode.end;
}

// A host's transport, playing. Automation plays back with the transport
// running, as in a host. (With the transport stopped, JUCE 7's VST3 layer
// also hands a value the host writes to the parameter's listeners from the
// edit controller on the host's thread, under the lock the audio thread takes
// to hand it over again: a hold of JUCE's own, around no call into the host.)
struct PlayingTransport : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (120.0);
        return info;
    }
};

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
    // Locks the plug-in's code on the audio thread found held by another
    // thread, over all counted blocks, JUCE's VST3 layer handing a host value
    // to a parameter's listeners among them.
    std::size_t lockWaits() const { return waits.load(); }
    // Where the first wait came from, and how many were in JUCE's listener lock.
    juce::String firstWaiter() const
    {
        Dl_info info {};
        void* where = waiter.load();
        if (where == nullptr || dladdr (where, &info) == 0)
            return {};
        return juce::String (info.dli_fname) + " 0x"
               + juce::String::toHexString (static_cast<juce::int64> (static_cast<char*> (where) - static_cast<char*> (info.dli_fbase)))
               + ", " + juce::String (juceListenerWaits.load()) + " waits in JUCE's parameter listener lock";
    }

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
                const ScopedLockWaitCounter lockWaits (pluginCode.begin, pluginCode.end);
                const ScopedAllocationCounter counter;
                instance.processBlock (buffer, midi);
                if (counting.load())
                {
                    worst = std::max (worst.load(), counter.count());
                    if (lockWaits.waits() > 0)
                    {
                        waits += lockWaits.waits();
                        if (isJuceListenerLock (lockWaits.firstWaiter()))
                            juceListenerWaits += lockWaits.waits();
                        if (waiter.load() == nullptr)
                            waiter = lockWaits.firstWaiter();
                    }
                }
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
    std::atomic<std::size_t> waits { 0 }, juceListenerWaits { 0 };
    std::atomic<void*> waiter { nullptr };
    std::thread thread;
};

// Another thread of the host writing automation: random values into random
// parameters, a few hundred a second (every parameter a few times a second),
// until stopped.
class AutomationThread
{
public:
    // Writes the parameters from `first` up to `end` (excluded).
    explicit AutomationThread (juce::AudioPluginInstance& instance, int first = 0, int end = numParameters)
    {
        for (int i = first; i < end; ++i)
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
        test_pump::pumpMessages(); // what the closing posted has run
        instance.reset();
        test_pump::pumpMessages();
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
            // The audio threads count the plug-in's lock waits and name those in JUCE's listener lock.
            EXPECT_TRUE (locatePluginCode()) << "the plug-in's code, or its symbols through nm, not found";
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
        return openEditorInto (editor, instance, at);
    }

    static ::testing::AssertionResult openEditorInto (std::unique_ptr<juce::AudioProcessorEditor>& editor,
                                                      juce::AudioPluginInstance& instance, juce::Point<int> at)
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
    int activeLampPixels (juce::Colour lit) { return activeLampPixels (*editor, lit); }
    static int activeLampPixels (juce::Component& e, juce::Colour lit)
    {
        const auto origin = e.getScreenPosition();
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
        PlayingTransport playing;
        instance->setPlayHead (&playing);
        AutomationThread automation (*instance);
        for (int cycle = 0; cycle < 50; ++cycle)
        {
            SCOPED_TRACE (cycle);
            ASSERT_TRUE (openEditor (*instance, { 60 + 7 * (cycle % 10), 60 + 5 * (cycle % 7) }));
            // The editor runs: a few blocks of audio and its ticks go by.
            ASSERT_TRUE (audio.advance (cycle % 5 == 0 ? 20 : 3));
            editor.reset();
            // The host's loop runs on for a varying while before the next
            // open (sometimes none at all): the timing is part of the stress.
            pumpFor (cycle % 3 == 0 ? 30 : 0);
        }
        EXPECT_TRUE (audio.advance (20)) << "the audio runs on after the last close";
        EXPECT_GT (automation.written.load(), 100);
        audio.stop();
        EXPECT_LE (audio.worstBlock(), share) << "the audio thread allocates beyond the hosting layer's " << share;
        EXPECT_EQ (audio.lockWaits(), 0u) << audio.firstWaiter();
        instance->setPlayHead (nullptr);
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
        PlayingTransport playing;
        instance->setPlayHead (&playing);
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
            pumpFor (15); // the host's loop between its bursts of edits: the pace of the stress
        }
        EXPECT_TRUE (audio.advance (20));
        audio.stop();
        EXPECT_LE (audio.worstBlock(), share);
        EXPECT_EQ (audio.lockWaits(), 0u) << audio.firstWaiter();

        // The transport stops: the plug-in sees it with the next block, on
        // the host's audio thread.
        instance->setPlayHead (nullptr);
        std::thread ([&] {
            juce::AudioBuffer<float> block (std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), 256);
            block.clear();
            juce::MidiBuffer midi;
            instance->processBlock (block, midi);
        }).join();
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
    } settings[] = { { 96000.0, 128, 8192 }, { 48000.0, 1024, 4096 }, { 44100.0, 64, 4096 }, { 88200.0, 333, 8192 },
                     { 44100.0, 512, 4096 } };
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
        EXPECT_EQ (audio.lockWaits(), 0u) << audio.firstWaiter();
        // The editor is still there and still draws.
        EXPECT_EQ (editor->getWidth(), editorWidth);
        EXPECT_EQ (editor->getHeight(), editorHeight);
        EXPECT_TRUE (pumpUntil ([&] { return activeLampPixels (classicActive) > 200; }));
    }
}

// Eight sanitized engines and editors at once need several minutes of a small
// machine (the run's time limit is ten): the sanitized build leaves the
// session below to the plain build and keeps the other bundle tests.
#if ! SORVANE_SANITIZED
namespace
{
// Where a toolbar control of the product editor lies at a UI scale, from the
// editor's top-left corner: the toolbar's buttons keep their distance from
// its right edge, scaled (the editor's width is 919 at scale 1).
juce::Point<int> toolbarPoint (juce::Component& e, float scale, int fromRightAtScaleOne)
{
    const auto origin = e.getScreenPosition();
    return { origin.x + e.getWidth() - juce::roundToInt (fromRightAtScaleOne * scale), origin.y + juce::roundToInt (14 * scale) };
}
constexpr int themeFromRight = 919 - 828, settingsFromRight = 919 - 878, emptyToolbarFromRight = 919 - 579;

// Every host-side value of an instance, in index order.
std::vector<float> valuesOf (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;
    for (auto* p : instance.getParameters())
        values.push_back (p->getValue());
    return values;
}

bool hasDesktopTools() { return desktop::hasTool ("xdotool"); }

// Whether a menu of the plug-in shows on the screen (JUCE names its menu
// windows "menu"): keys meant for a menu wait for it, however long the
// loaded machine takes to open it.
bool menuShows()
{
    const auto r = desktop::run ({ "xdotool", "search", "--onlyvisible", "--name", "^menu$" });
    return r.finished && r.exitCode == 0 && r.output.trim().isNotEmpty();
}

// The window that has the X keyboard focus (its name, place and size), with
// its parents: where keys sent now go.
juce::String focusedWindow()
{
    const auto focus = desktop::run ({ "xdotool", "getwindowfocus", "-f" });
    auto id = focus.output.trim();
    juce::String chain = id.isEmpty() ? juce::String ("(none: exit " + juce::String (focus.exitCode) + ")") : id;
    if (id.isNotEmpty())
    {
        const auto info = desktop::run ({ "xwininfo", "-id", id });
        for (const auto& line : juce::StringArray::fromLines (info.output))
            for (const char* field : { "xwininfo: Window id", "Absolute upper-left", "Width", "Height", "Map State" })
                if (line.contains (field))
                    chain << " [" << line.trim() << "]";
    }
    for (int depth = 0; depth < 6 && id.isNotEmpty(); ++depth)
    {
        const auto info = desktop::run ({ "xwininfo", "-tree", "-id", id });
        id = {};
        for (const auto& line : juce::StringArray::fromLines (info.output))
            if (line.contains ("Parent window id:"))
            {
                chain << " < " << line.fromFirstOccurrenceOf ("Parent window id:", false, false).trim();
                if (! line.contains ("(the root window)"))
                    id = line.fromFirstOccurrenceOf ("Parent window id:", false, false).trim().upToFirstOccurrenceOf (" ", false, false);
            }
    }
    return chain;
}

// Whether the keyboard is on the plug-in's open menu.
bool keyboardOnMenu()
{
    const auto menu = desktop::run ({ "xdotool", "search", "--onlyvisible", "--name", "^menu$" });
    const auto focus = desktop::run ({ "xdotool", "getwindowfocus", "-f" });
    return menu.exitCode == 0 && focus.exitCode == 0 && menu.output.trim().isNotEmpty()
           && juce::StringArray::fromLines (menu.output.trim()).contains (focus.output.trim());
}

// The theme the configuration file holds.
juce::String configuredTheme()
{
    const juce::File config (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}) + "/Quendal/Sorvane.conf");
    if (const auto xml = juce::XmlDocument::parse (config))
        if (const auto* theme = xml->getChildByName ("theme"))
            return theme->getStringAttribute ("selected");
    return {};
}

} // namespace

// Where the plug-in's open menu window lies on the screen, from the X server.
juce::Rectangle<int> menuOnScreen()
{
    const auto r = desktop::run ({ "xdotool", "search", "--onlyvisible", "--name", "^menu$", "getwindowgeometry" });
    juce::Rectangle<int> area;
    for (const auto& line : juce::StringArray::fromLines (r.output))
    {
        const auto value = line.fromFirstOccurrenceOf (":", false, false).trim().upToFirstOccurrenceOf (" ", false, false);
        if (line.trim().startsWith ("Position:"))
            area.setPosition (value.upToFirstOccurrenceOf (",", false, false).getIntValue(),
                              value.fromFirstOccurrenceOf (",", false, false).getIntValue());
        else if (line.trim().startsWith ("Geometry:"))
            area.setSize (value.upToFirstOccurrenceOf ("x", false, false).getIntValue(),
                          value.fromFirstOccurrenceOf ("x", false, false).getIntValue());
    }
    return area;
}

// With two editors open in one process, each editor's theme menu opens at its
// own Theme button, not where the other editor lies.
TEST_F (BundleStress, EachEditorsThemeMenuOpensAtItsOwnButton)
{
    if (! hasDesktopTools())
    {
        ASSERT_FALSE (desktop::isCI()) << "xdotool is missing";
        GTEST_SKIP() << "xdotool is missing";
    }
    std::unique_ptr<juce::AudioPluginInstance> instances[2];
    std::unique_ptr<juce::AudioProcessorEditor> editors[2]; // go before the instances
    const juce::Point<int> places[2] = { { 40, 20 }, { 40, 640 } };
    for (int i = 0; i < 2; ++i)
    {
        juce::String error;
        instances[i] = host.createInstance (44100.0, 256, error);
        ASSERT_NE (instances[i], nullptr) << error;
        ASSERT_TRUE (openEditorInto (editors[i], *instances[i], places[i]));
    }
    ASSERT_TRUE (pumpUntil ([&] { return activeLampPixels (*editors[0], classicActive) > 200 && activeLampPixels (*editors[1], classicActive) > 200; }))
        << "the editors do not show";

    // The upper editor first: JUCE measured the lower one's window last.
    for (int i : { 0, 1 })
    {
        SCOPED_TRACE (i);
        auto& e = *editors[i];
        const auto button = toolbarPoint (e, 1.0f, themeFromRight);
        ASSERT_TRUE (desktop::click (button, 1, false));
        ASSERT_TRUE (pumpUntil (menuShows)) << "no theme menu";
        const auto menu = menuOnScreen();
        // Just below the toolbar, over the button's column.
        EXPECT_TRUE (menu.getY() >= e.getScreenY() + 20 && menu.getY() <= e.getScreenY() + 60
                     && menu.getX() <= button.x && menu.getRight() >= button.x)
            << "the menu lies at " << menu.toString() << ", the button at " << button.toString();
        ASSERT_TRUE (desktop::key ("Escape"));
        ASSERT_TRUE (pumpUntil ([] { return ! menuShows(); })) << "the menu stays open";
    }
}

// A session with many tracks: eight instances in one host process, each with
// its editor open and its own audio thread. The user picks a theme in one
// editor, a scale from another's context menu and opens the settings in a
// third, while the host changes programs in two more and automates three
// from another thread. Every audio thread runs on without allocating beyond
// the hosting layer or waiting for a lock, every editor follows the shared
// theme and scale, and every instance's state restores exactly.
TEST_F (BundleStress, EightInstancesWithEditorsAudioAndAutomationInOneProcess)
{
    if (! hasDesktopTools())
    {
        ASSERT_FALSE (desktop::isCI()) << "xdotool is missing";
        GTEST_SKIP() << "xdotool is missing";
    }
    constexpr int count = 8;
    struct Track
    {
        std::unique_ptr<juce::AudioPluginInstance> instance;
        std::unique_ptr<juce::AudioProcessorEditor> editor; // goes before the instance
        std::unique_ptr<AudioThread> audio;                 // goes before both
        std::unique_ptr<AutomationThread> automation;
    };
    // The user below works the menus with the keys, so the keyboard shortcuts
    // are on: only then does a click give the editor the keyboard (with them
    // off, keys stay with the host's window).
    {
        const juce::File config (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}) + "/Quendal/Sorvane.conf");
        ASSERT_TRUE (config.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (config.replaceWithText ("<Quendal><theme selected=\"Classic\"/><shortcuts enabled=\"1\"/></Quendal>"));
    }
    PlayingTransport playing; // outlives the tracks
    std::vector<Track> tracks (count);
    for (auto& t : tracks)
    {
        juce::String error;
        t.instance = host.createInstance (44100.0, 256, error);
        ASSERT_NE (t.instance, nullptr) << error;
        ASSERT_TRUE (VST3TestHost::setLayout (*t.instance, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
        t.instance->prepareToPlay (44100.0, 256);
    }
    const auto share = hostingShare (*tracks[0].instance);
    ASSERT_TRUE (locatePluginCode()) << "the plug-in's code, or its symbols through nm, not found";
    ASSERT_TRUE (desktop::moveTo ({ 1560, 1160 }));

    // Two columns of four; the left one opens last and lies on top, so every
    // editor's toolbar and Active lamp stay in sight.
    for (int i = 0; i < count; ++i)
    {
        const int column = i < count / 2 ? 1 : 0, row = i % (count / 2);
        ASSERT_TRUE (openEditorInto (tracks[static_cast<size_t> (i)].editor, *tracks[static_cast<size_t> (i)].instance,
                                     { 4 + 676 * column, 4 + 290 * row }));
    }
    for (auto& t : tracks)
    {
        t.audio = std::make_unique<AudioThread> (*t.instance, 256);
        ASSERT_TRUE (t.audio->warmUp (*t.instance->getParameters()[7]));
    }
    auto lampsShow = [&] (juce::Colour c, bool lit)
    {
        return std::all_of (tracks.begin(), tracks.end(), [&] (Track& t)
        {
            const int n = activeLampPixels (*t.editor, c);
            return lit ? n > 200 : n < 20;
        });
    };
    ASSERT_TRUE (pumpUntil ([&] { return lampsShow (classicActive, true); })) << "the editors do not show";

    // A theme from the first editor's theme menu (chosen with the keys, which
    // go to the open menu): every editor follows.
    auto& first = *tracks[4].editor; // the top left editor
    ASSERT_TRUE (desktop::click (toolbarPoint (first, 1.0f, themeFromRight), 1, false));
    ASSERT_TRUE (pumpUntil (menuShows)) << "no theme menu";
    // The server hands keys to the window that has the keyboard when it takes
    // them in; the menu has it once the plug-in has handled the focus change.
    ASSERT_TRUE (pumpUntil (keyboardOnMenu)) << "the menu does not get the keyboard: " << focusedWindow();
    for (int k = 0; k < 4; ++k) // Classic, Fire & Ice, Clean, Nordic
        ASSERT_TRUE (desktop::key ("Down"));
    const auto focusAtKeys = focusedWindow();
    ASSERT_TRUE (desktop::key ("Return"));
    // The choice is stored, then every editor follows.
    EXPECT_TRUE (pumpUntil ([] { return configuredTheme() == "Nordic"; }))
        << "the menu chose \"" << configuredTheme() << "\"; menu open: " << (menuShows() ? "yes" : "no")
        << "; keys sent with the keyboard at " << focusAtKeys;
    EXPECT_TRUE (pumpUntil ([&] { return lampsShow (classicActive, false); })) << "not every editor left Classic\n"
        << "keys sent with the keyboard at " << focusAtKeys << "\n" << [&]
    {
        juce::String report;
        for (size_t i = 0; i < tracks.size(); ++i)
        {
            auto& e = *tracks[i].editor;
            report << "editor " << (int) i << " (window 0x" << juce::String::toHexString ((juce::pointer_sized_int) e.getPeer()->getNativeHandle())
                   << "): Classic lamp " << activeLampPixels (e, classicActive) << ", Nordic lamp "
                   << activeLampPixels (e, juce::Colours::white) << "\n";
        }
        report << "menu shows now: " << (menuShows() ? "yes" : "no") << "; keyboard now at " << focusedWindow() << "\n"
               << "menu at " << menuOnScreen().toString() << "; configured theme: " << configuredTheme() << "\n";
        return report;
    }();

    // The host automates three instances from its own thread and changes the
    // programs of two more from its message thread, while the user works.
    for (size_t i : { 5u, 6u, 7u })
    {
        tracks[i].instance->setPlayHead (&playing);
        tracks[i].automation = std::make_unique<AutomationThread> (*tracks[i].instance, 1, numParameters - 1);
    }
    int program = 0;
    auto hostTurn = [&]
    {
        ++program;
        for (size_t i : { 2u, 3u })
            tracks[i].instance->setCurrentProgram (program % tracks[i].instance->getNumPrograms());
        pumpFor (40); // the host's loop between its turns: the pace of the stress
    };

    // 125 % from the second editor's context menu (Shortcuts, then 100 %,
    // then 125 %): every editor takes the new size.
    auto& second = *tracks[5].editor;
    ASSERT_TRUE (desktop::click (toolbarPoint (second, 1.0f, emptyToolbarFromRight), 3, false));
    ASSERT_TRUE (pumpUntil ([&]
    {
        hostTurn();
        return menuShows();
    })) << "no context menu";
    hostTurn();
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE (desktop::key ("Down"));
    ASSERT_TRUE (desktop::key ("Return"));
    const int scaledWidth = juce::roundToInt (editorWidth * 1.25f);
    EXPECT_TRUE (pumpUntil ([&]
    {
        hostTurn();
        return std::all_of (tracks.begin(), tracks.end(), [&] (Track& t) { return std::abs (t.editor->getWidth() - scaledWidth) <= 1; });
    })) << "not every editor took 125 %";

    // The settings of a third editor open and stay open while the host works on.
    auto& third = *tracks[6].editor;
    ASSERT_TRUE (desktop::click (toolbarPoint (third, 1.25f, settingsFromRight), 1, false));
    EXPECT_TRUE (pumpUntil ([&]
    {
        hostTurn();
        const auto r = desktop::run ({ "xdotool", "search", "--name", "^Settings$" });
        return r.finished && r.exitCode == 0 && r.output.trim().isNotEmpty();
    })) << "no settings dialog";
    for (int turn = 0; turn < 25; ++turn)
        hostTurn();

    // Every audio thread ran on throughout, within the hosting layer's own
    // heap use, and the plug-in's code never waited for a lock.
    // The last automated values reach each instance with its next blocks.
    for (auto& t : tracks)
        t.automation.reset();
    for (auto& t : tracks)
        EXPECT_TRUE (t.audio->advance (10));
    for (auto& t : tracks)
        t.audio->stop();
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_LE (tracks[i].audio->worstBlock(), share);
        EXPECT_EQ (tracks[i].audio->lockWaits(), 0u) << "instance " << i << ": " << tracks[i].audio->firstWaiter();
    }

    // Every instance's state, saved now, restores exactly over another's. (The
    // host's own view of a value it automated is what it wrote, so the values
    // to expect are the ones the instance shows with its state restored. Each
    // restore asks the host to read the values again, which JUCE's hosting
    // does from its message loop: the two views are waited for until they
    // agree.)
    std::vector<juce::MemoryBlock> states (tracks.size());
    for (size_t i = 0; i < tracks.size(); ++i)
        tracks[i].instance->getStateInformation (states[i]);
    for (auto& t : tracks)
        t.editor.reset(); // with the settings dialog open
    test_pump::pumpMessages(); // what the closing posted has run
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        SCOPED_TRACE (i);
        auto& own = *tracks[i].instance;
        auto& other = *tracks[(i + 1) % tracks.size()].instance;
        own.setStateInformation (states[i].getData(), static_cast<int> (states[i].getSize()));
        other.setStateInformation (states[i].getData(), static_cast<int> (states[i].getSize()));
        EXPECT_TRUE (pumpUntil ([&] { return valuesOf (other) == valuesOf (own); }));
    }

}
#endif
