#include "FrameworkTestSupport.h"
#include "processor/vst3/HostControllerView.h"
#include "processor/vst3/InsideHostCall.h"
#include "processor/KVP.h"
#include "support/AllocationCounter.h"
#include "support/HostThread.h"
#include "support/LockWatch.h"
#include "support/MessagePump.h"

#include "params/FrequencyParameter.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <numeric>
#include <optional>
#include <set>
#include <thread>

using ParameterPass = ProductTest;

namespace
{
std::vector<int> allIndices (int n)
{
    std::vector<int> v (static_cast<size_t> (n));
    std::iota (v.begin(), v.end(), 0);
    return v;
}

void markAllChanged (TestProcessor& p)
{
    p.m_dado_param_manager.getParamManager().forceChanged (ChangedBit::DSP);
}

// Holds a lock on its own thread until told to let go.
class LockHolder
{
public:
    explicit LockHolder (const juce::CriticalSection& lock)
        : thread ([this, &lock] {
              const juce::ScopedLock sl (lock);
              locked.signal();
              // A pass that waited for the lock would hold the test here; it
              // would then see released set and fail instead of hanging.
              release.wait (10000);
              released = true;
          })
    {
        locked.wait();
    }
    ~LockHolder() { letGo(); }

    void letGo()
    {
        release.signal();
        if (thread.joinable())
            thread.join();
    }

    std::atomic<bool> released { false };

private:
    juce::WaitableEvent locked, release;
    std::thread thread;
};

// A host's audio thread: blocks back to back at about the pace of the audio,
// each under the callback lock, waited for, as JUCE's VST3 layer takes it.
class AudioLoop
{
public:
    explicit AudioLoop (TestProcessor& p, int blockSize = 512)
        : thread ([this, &p, blockSize] {
              const auto blockTime = std::chrono::microseconds (1000000 * blockSize / 48000);
              while (running.load())
              {
                  p.runBlock (blockSize);
                  ++blocks;
                  std::this_thread::sleep_for (blockTime);
              }
          })
    {
    }
    ~AudioLoop() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    // Waits (within a bound, never asserted) for n more blocks.
    bool advance (int n)
    {
        const int target = blocks.load() + n;
        for (int i = 0; i < 10000 && blocks.load() < target; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return blocks.load() >= target;
    }

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

// JUCE's CriticalSection is its pthread mutex and nothing else.
const void* mutexOf (const juce::CriticalSection& lock) { return &lock; }
} // namespace

TEST_F (ParameterPass, BudgetSpreadsAWholePresetOverBlocks)
{
    struct Case
    {
        int maximumBlockSize;
        size_t perBlock; // the budget: maximum block size / 32, everything when 0
    };
    const Case cases[] = { { 512, 16 }, { 64, 2 }, { 31, 99 }, { 0, 99 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.maximumBlockSize);
        TestProcessor p;
        p.prepareToPlay (48000.0, c.maximumBlockSize);
        EXPECT_FALSE (p.isAudioStarted());
        p.settle();
        markAllChanged (p);

        std::vector<size_t> perBlock;
        for (;;)
        {
            const auto before = p.delivered.size();
            p.runBlock();
            if (p.delivered.size() == before)
                break;
            perBlock.push_back (p.delivered.size() - before);
        }
        std::vector<size_t> expected;
        for (size_t left = KVP.numParameters; left > 0; left -= std::min (left, c.perBlock))
            expected.push_back (std::min (left, c.perBlock));
        EXPECT_EQ (perBlock, expected);
        EXPECT_EQ (p.delivered, allIndices (KVP.numParameters)) << "each once, in index order";
        EXPECT_TRUE (p.isAudioStarted());
        p.releaseResources();
        EXPECT_FALSE (p.isAudioStarted());
    }
}

TEST_F (ParameterPass, MessageThreadPassHasNoBudget)
{
    TestProcessor p;
    p.prepareToPlay (48000.0, 512);
    p.settle();
    p.runBlock(); // the audio thread has started
    markAllChanged (p);
    p.processParametersChange (false);
    EXPECT_EQ (p.delivered, allIndices (KVP.numParameters));
}

TEST_F (ParameterPass, ChangesMadeDuringDeliveryGoInLaterSweeps)
{
    TestProcessor p (makePlainSet (4));
    p.prepareToPlay (48000.0, 512);
    p.settle();

    // Parameter 1 keeps changing itself while it is delivered.
    p.onChange = [&] (int index) {
        if (index == 1)
            p.param (1).forceChanged (ChangedBit::DSP);
    };
    p.param (1).forceChanged (ChangedBit::DSP);
    p.param (2).forceChanged (ChangedBit::DSP);

    p.runBlock();
    EXPECT_EQ (p.delivered, (std::vector<int> { 1, 2, 1, 1 })) << "three sweeps, then the rest waits";
    EXPECT_TRUE (p.param (1).isChanged (ChangedBit::DSP));

    p.delivered.clear();
    p.onChange = nullptr;
    p.runBlock();
    EXPECT_EQ (p.delivered, (std::vector<int> { 1 }));
}

TEST_F (ParameterPass, MetaParametersGoFirstAndOutsideTheBudget)
{
    TestProcessor p (makeFlaggedSet ({ 0, 0, ParamFlag::Meta, 0 }));
    p.prepareToPlay (48000.0, 32); // one parameter per block
    p.settle();
    markAllChanged (p);

    std::vector<std::vector<int>> blocks;
    for (int b = 0; b < 3; ++b)
    {
        p.delivered.clear();
        p.runBlock();
        blocks.push_back (p.delivered);
    }
    EXPECT_EQ (blocks, (std::vector<std::vector<int>> { { 2, 0 }, { 1 }, { 3 } }));
}

TEST_F (ParameterPass, BandCountAndDynamicBandIndices)
{
    auto* set = new ParamManager (2, 2, 1);
    set->addParameter (0, new Parameter ("gain", "Gain", "dB", -12.0, 12.0, 0.0, 1, "", 0));
    set->registerBandsParameterAndParameter (
        0, new BandsParamList::Param (new FrequencyParameter ("freq", "Freq", 20.0, 20000.0, 1000.0, 0, "", 0), 0, { 1 }), {}, {});
    set->commit();

    TestProcessor p (set);
    p.processAllParametersChange();
    EXPECT_EQ (p.delivered, (std::vector<int> { QuendalAudioProcessor::bandsChangedIndex })) << "one static band";

    p.delivered.clear();
    p.m_dado_param_manager.setParameterFromHost (1, 0.5f);
    p.processParametersChange (false);
    EXPECT_EQ (p.delivered, (std::vector<int> { 1 })) << "a static band parameter goes by its list index";

    auto& manager = p.m_dado_param_manager;
    int band = -1;
    ASSERT_TRUE (manager.addNewDynamicBand (band));
    ASSERT_EQ (band, 1);
    p.delivered.clear();
    p.processParametersChange (false);
    ASSERT_FALSE (p.delivered.empty());
    EXPECT_EQ (p.delivered.front(), QuendalAudioProcessor::bandsChangedIndex);
    EXPECT_EQ (p.processBandsChanged(), 2);

    p.delivered.clear();
    manager.setParameterFromHost (10100, 0.25f); // member 0 of band 1
    p.processParametersChange (false);
    EXPECT_EQ (p.delivered, (std::vector<int> { 10100 }));
}

// The message thread holds the front end's lock around file input and output;
// an audio block must finish meanwhile and leave the changes for the next one.
TEST_F (ParameterPass, AudioThreadNeverWaitsForTheParameterLock)
{
    TestProcessor p;
    p.prepareToPlay (48000.0, 512);
    p.settle();
    p.param (KVP.depth).forceChanged (ChangedBit::DSP);
    const float outputBefore = p.param (KVP.output).getNormalizedValue();

    LockHolder holder (p.m_dado_param_manager.getLock());
    std::thread audio ([&] {
        p.host (KVP.output).setValue (0.8f); // host automation at the start of a block
        p.runBlock();
    });
    audio.join();

    EXPECT_FALSE (holder.released) << "the block completed while the lock was held";
    EXPECT_EQ (p.blocks, 1);
    EXPECT_TRUE (p.delivered.empty());
    EXPECT_TRUE (p.param (KVP.depth).isChanged (ChangedBit::DSP)) << "still flagged for the next block";
    EXPECT_EQ (p.param (KVP.output).getNormalizedValue(), outputBefore) << "the host's write waits too";
    EXPECT_EQ (p.host (KVP.output).getValue(), 0.8f) << "but the host reads back what it wrote";

    holder.letGo();
    p.runBlock();
    auto delivered = p.delivered;
    std::sort (delivered.begin(), delivered.end());
    EXPECT_EQ (delivered, (std::vector<int> { KVP.depth, KVP.output }));
    EXPECT_FLOAT_EQ (p.param (KVP.output).getNormalizedValue(), 0.8f);
    EXPECT_EQ (p.param (KVP.output).getChangeCauseBits(), ChangeCause::HostAutomation);
}

TEST_F (ParameterPass, SavedStateIncludesAHostWriteThatWaited)
{
    TestProcessor p;
    {
        LockHolder holder (p.m_dado_param_manager.getLock());
        std::thread audio ([&] { p.host (KVP.output).setValue (0.8f); });
        audio.join();
    }
    juce::MemoryBlock block;
    p.getStateInformation (block);

    TestProcessor q;
    q.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_FLOAT_EQ (q.param (KVP.output).getNormalizedValue(), 0.8f);
}

TEST_F (ParameterPass, AudioPathAllocatesNothing)
{
    TestProcessor p;
    p.prepareToPlay (48000.0, 512);
    p.settle();
    markAllChanged (p);

    juce::AudioBuffer<double> doubles (2, 512);
    juce::AudioBuffer<float> floats (2, 512);
    doubles.clear();
    floats.clear();
    juce::MidiBuffer midi;
    {
        ScopedAllocationCounter counter;
        p.host (KVP.depth).setValue (0.5f);
        p.processBlock (doubles, midi);
        p.processBlock (floats, midi);
        EXPECT_EQ (counter.count(), 0u);
    }
    EXPECT_EQ (p.delivered.size(), 32u);
}

TEST_F (ParameterPass, EditorWriteReachesSignalPathAndHost)
{
    TestProcessor p;
    p.settle();
    HostRecorder host (p);
    using E = HostRecorder::Event;

    p.setParameterNotifyingHost (KVP.depth, 0.5f);
    EXPECT_EQ (p.delivered, std::vector<int> { KVP.depth }) << "the callback lock was free";
    const float v = p.param (KVP.depth).getNormalizedValue();
    EXPECT_EQ (host.events, (std::vector<E> { { E::begin, KVP.depth, 0 }, { E::value, KVP.depth, v }, { E::end, KVP.depth, 0 } }));
    EXPECT_EQ (p.param (KVP.depth).getChangeCauseBits(), ChangeCause::Editor);

    // During a drag the editor owns the gesture.
    host.events.clear();
    p.m_dado_param_manager.touchParameterFromUI (KVP.depth);
    p.beginParameterChangeGesture (KVP.depth);
    p.setParameterNotifyingHost (KVP.depth, 0.6f);
    p.endParameterChangeGesture (KVP.depth);
    p.m_dado_param_manager.releaseParameterFromUI (KVP.depth);
    const float w = p.param (KVP.depth).getNormalizedValue();
    EXPECT_EQ (host.events, (std::vector<E> { { E::begin, KVP.depth, 0 }, { E::value, KVP.depth, w }, { E::end, KVP.depth, 0 } }));

    host.events.clear();
    p.notifyHost();
    EXPECT_TRUE (host.events.empty()) << "an editor write is not sent twice";
}

TEST_F (ParameterPass, EditorWriteWaitsForTheBlockWhenAudioIsBusy)
{
    TestProcessor p;
    p.settle();
    HostRecorder host (p);
    {
        LockHolder audio (p.getCallbackLock());
        p.setParameterNotifyingHost (KVP.guard, 0.5f);
        EXPECT_FALSE (audio.released);
        EXPECT_TRUE (p.delivered.empty());
        EXPECT_EQ (host.valueIndices(), std::vector<int> { KVP.guard }) << "the host is told at once";
    }
    p.runBlock();
    EXPECT_EQ (p.delivered, std::vector<int> { KVP.guard });
}

TEST_F (ParameterPass, NotifyHostSendsPresetChangesOnce)
{
    TestProcessor p;
    p.settle();
    HostRecorder host (p);

    p.m_dado_param_manager.selectPresetFromUI (1);
    p.notifyHost();
    const auto sent = host.valueIndices();
    ASSERT_FALSE (sent.empty());
    EXPECT_TRUE (std::is_sorted (sent.begin(), sent.end()));
    EXPECT_EQ (std::adjacent_find (sent.begin(), sent.end()), sent.end()) << "each once";
    for (auto& e : host.events)
    {
        EXPECT_EQ (e.kind, HostRecorder::Event::value) << "no gestures";
        EXPECT_EQ (e.v, p.host (e.hostIndex).getValue());
    }

    host.events.clear();
    p.notifyHost();
    EXPECT_TRUE (host.events.empty());
}

TEST_F (ParameterPass, UpdateHostDisplayAppliesAndRefreshes)
{
    TestProcessor p;
    p.settle();
    HostRecorder host (p);
    p.param (KVP.bands).forceChanged (ChangedBit::DSP);

    p.updateHostDisplay();
    EXPECT_EQ (p.delivered, std::vector<int> { KVP.bands });
    ASSERT_EQ (host.changes.size(), 1u);
    EXPECT_TRUE (host.changes[0].latencyChanged);
    EXPECT_TRUE (host.changes[0].parameterInfoChanged);
    EXPECT_TRUE (host.changes[0].programChanged);
    EXPECT_FALSE (host.changes[0].nonParameterStateChanged);
}

TEST_F (ParameterPass, LatencyChangeIsFlaggedOnlyAfterAnEditorChange)
{
    TestProcessor p;
    p.settle();
    HostRecorder host (p);

    p.setNewLatencySamples (0);
    EXPECT_TRUE (host.changes.empty()) << "the same latency does nothing";

    p.setNewLatencySamples (4096);
    EXPECT_EQ (p.getLatencySamples(), 4096);
    EXPECT_EQ (p.getLatencySamplesValue(), 4096);
    EXPECT_FALSE (p.isLatencyChanged (false));

    p.setParameterNotifyingHost (KVP.bands, 0.7f);
    p.setNewLatencySamples (4096);
    EXPECT_FALSE (p.isLatencyChanged (false));
    p.setNewLatencySamples (2048);
    EXPECT_TRUE (p.isLatencyChanged (false));
    EXPECT_TRUE (p.isLatencyChanged (true));
    EXPECT_FALSE (p.isLatencyChanged (false));
}

TEST_F (ParameterPass, HostTranslationTableReordersTheHostsView)
{
    TestProcessor p (makePlainSet (3), { 2, 0, 1 });
    p.settle();
    EXPECT_EQ (p.host (0).getName (10), "P2");
    EXPECT_EQ (p.host (1).getName (10), "P0");
    EXPECT_EQ (p.host (2).getName (10), "P1");

    HostRecorder host (p);
    p.setParameterNotifyingHost (2, 0.3f);
    EXPECT_EQ (host.valueIndices(), std::vector<int> { 0 });
    EXPECT_EQ (p.delivered, std::vector<int> { 2 }) << "the product sees its own index";

    p.host (1).setValue (0.9f);
    EXPECT_FLOAT_EQ (p.param (0).getNormalizedValue(), 0.9f);
}

// The host's process waits for the callback lock, so while the audio runs no
// other thread may take it, even for a moment: the editor's writes, the host's
// program and display calls and the notifications leave the delivery to the
// audio thread's own pass.
TEST_F (ParameterPass, WhileAudioRunsOnlyTheAudioThreadTakesTheCallbackLock)
{
    TestProcessor p;
    p.prepareToPlay (48000.0, 512);
    p.settle();
    {
        // The watch sees another thread's acquisition.
        const ScopedAcquisitionCounter watch (mutexOf (p.getCallbackLock()), pthread_self());
        std::thread ([&] { p.runBlock(); }).join();
        ASSERT_EQ (watch.acquisitions(), 1u);
    }
    p.settle();

    AudioLoop audio (p);
    ASSERT_TRUE (audio.advance (3));
    {
        const ScopedAcquisitionCounter watch (mutexOf (p.getCallbackLock()), audio.thread.native_handle());
        for (int i = 0; i < 300; ++i)
        {
            p.setParameterNotifyingHost (KVP.depth, static_cast<float> (i % 100) / 100.0f);
            p.setParameterNotifyingHost (KVP.guard, 0.3f + static_cast<float> (i % 7) / 20.0f);
            if (i % 10 == 0)
            {
                p.setCurrentProgram ((i / 10) % p.getNumPrograms());
                p.updateHostDisplay();
                p.notifyHost();
            }
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
        EXPECT_EQ (watch.acquisitions(), 0u);
    }

    // The audio thread's passes deliver every write.
    p.setParameterNotifyingHost (KVP.depth, 0.25f);
    ASSERT_TRUE (audio.advance (12));
    audio.stop();
    auto& set = p.m_dado_param_manager.getParamManager();
    for (int i = 0; i < set.size(); ++i)
        EXPECT_FALSE (p.param (i).isChanged (ChangedBit::DSP)) << i;
    EXPECT_NE (std::find (p.delivered.begin(), p.delivered.end(), KVP.depth), p.delivered.end());
}

// A host may stop calling process and keep the plug-in prepared (its
// transport stopped) for as long as it likes, then resume without a call in
// between. Nothing the message thread does meanwhile takes the callback lock,
// which the host's process waits for: the changes wait for the first block
// after the pause, or for releaseResources.
TEST_F (ParameterPass, AHostThatPausesForASecondFindsTheCallbackLockFree)
{
    TestProcessor p;
    p.prepareToPlay (48000.0, 512);
    p.settle();
    EXPECT_TRUE (p.isAudioRunning()) << "prepared: a block may come at any moment";
    p.setParameterNotifyingHost (KVP.depth, 0.4f);
    EXPECT_TRUE (p.delivered.empty()) << "prepared, no block yet: the first block takes it";

    auto audio = std::make_unique<AudioLoop> (p);
    ASSERT_TRUE (audio->advance (3));
    EXPECT_EQ (p.delivered, std::vector<int> { KVP.depth });
    const auto audioThread = audio->thread.native_handle();
    {
        const ScopedAcquisitionCounter watch (mutexOf (p.getCallbackLock()), audioThread);
        audio->stop(); // the pause, from here
        const int blocks = p.blocks;
        p.delivered.clear();
        // The editor ticks through the pause, as the user and the host work on.
        const auto resume = std::chrono::steady_clock::now() + std::chrono::seconds (1);
        for (int i = 0; std::chrono::steady_clock::now() < resume; ++i)
        {
            p.setParameterNotifyingHost (KVP.depth, static_cast<float> (i % 50) / 100.0f);
            p.setParameterNotifyingHost (KVP.guard, 0.3f + static_cast<float> (i % 7) / 20.0f);
            p.processParametersChangeWhileAudioStopped();
            if (i % 10 == 0)
            {
                p.setCurrentProgram ((i / 10) % p.getNumPrograms());
                p.updateHostDisplay();
                p.notifyHost();
                p.setControlParam (1, i);
                p.flushAsyncRequests();
                p.getAsyncReply();
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        EXPECT_EQ (watch.acquisitions(), 0u) << "a thread other than the audio thread took the callback lock";
        EXPECT_TRUE (p.delivered.empty()) << "nothing reaches the signal path without a block";
        EXPECT_EQ (p.blocks, blocks);
    }

    // Resumed: the first block delivers what waited.
    audio = std::make_unique<AudioLoop> (p);
    ASSERT_TRUE (audio->advance (12));
    EXPECT_NE (std::find (p.delivered.begin(), p.delivered.end(), KVP.depth), p.delivered.end());
    EXPECT_NE (std::find (p.delivered.begin(), p.delivered.end(), KVP.guard), p.delivered.end());
    audio->stop();

    // Stopped for good: releaseResources delivers what waited for a block, and
    // from then on the changes go at once.
    p.delivered.clear();
    p.setParameterNotifyingHost (KVP.depth, 0.6f);
    EXPECT_TRUE (p.delivered.empty());
    p.releaseResources();
    EXPECT_FALSE (p.isAudioRunning());
    EXPECT_EQ (p.delivered, std::vector<int> { KVP.depth });
    p.delivered.clear();
    p.setParameterNotifyingHost (KVP.guard, 0.2f);
    EXPECT_EQ (p.delivered, std::vector<int> { KVP.guard });
}

namespace
{
// A host's edit controller, as JUCE's VST3 client registers it with the
// processor: a listener that keeps a copy of every value, the host's
// parameters first and the program last, reached by the processor through
// the edge the plug-in's VST3 entry adds to it. It counts the requests that
// its host read the values again.
class ControllerCopy : public HostRecorder, public Steinberg::Vst::IEditController, public HostControllerView::Edge
{
public:
    explicit ControllerCopy (QuendalAudioProcessor& p) : HostRecorder (p), values (static_cast<size_t> (p.getParameters().size()) + 1)
    {
        // Registered again now that it is a controller (the processor tells
        // one from another listener when it is added), holding the values.
        processor.removeListener (this);
        processor.addListener (this);
        setComponentState (nullptr);
        hostReadsEveryValue();
    }

    // The host reads every value from the copy (as it does once it has
    // connected the controller, and after handing it a loaded state).
    void hostReadsEveryValue()
    {
        for (int i = 0; i < programIndex(); ++i)
            getParamNormalized (static_cast<Steinberg::Vst::ParamID> (i));
    }

    int programIndex() const { return static_cast<int> (values.size()) - 1; }

    void writeCopy (std::uint32_t id, double value) override
    {
        if (auto fn = std::exchange (atNextCopyWrite, nullptr))
            fn();
        values[id] = value;
    }
    void askHostToReread() override
    {
        ++rereads;
        if (whileAsked)
            whileAsked();
    }
    bool owesHost() const noexcept override { return false; }
    void payHost() override {}

    Steinberg::int32 PLUGIN_API getParameterCount() override { return static_cast<Steinberg::int32> (values.size()); }
    Steinberg::tresult PLUGIN_API getParameterInfo (Steinberg::int32 index, Steinberg::Vst::ParameterInfo& info) override
    {
        info = {};
        info.id = static_cast<Steinberg::Vst::ParamID> (index);
        if (index == programIndex())
        {
            info.flags = Steinberg::Vst::ParameterInfo::kIsProgramChange;
            info.stepCount = processor.getNumPrograms() - 1;
        }
        return Steinberg::kResultOk;
    }
    // The host reads a value; the controller tells the processor what it got.
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized (Steinberg::Vst::ParamID id) override
    {
        const double value = values[id];
        if (hostRead != nullptr)
            hostRead (id, value);
        return value;
    }
    Steinberg::tresult PLUGIN_API setParamNormalized (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue v) override
    {
        values[id] = v;
        return Steinberg::kResultOk;
    }
    // JUCE's controller answers this by reading every value from the
    // processor.
    Steinberg::tresult PLUGIN_API setComponentState (Steinberg::IBStream*) override
    {
        for (int i = 0; i < programIndex(); ++i)
            values[static_cast<size_t> (i)] = processor.getParameters()[i]->getValue();
        values.back() = static_cast<double> (processor.getCurrentProgram()) / (processor.getNumPrograms() - 1);
        return Steinberg::kResultOk;
    }

    // The plug-in tells the host of a value (an edit, performEdit).
    void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float v) override
    {
        HostRecorder::audioProcessorParameterChanged (p, index, v);
        if (whileTold)
            whileTold (index, v);
    }

    Steinberg::tresult PLUGIN_API setState (Steinberg::IBStream*) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API getState (Steinberg::IBStream*) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API getParamStringByValue (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue, Steinberg::Vst::String128) override
    {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API getParamValueByString (Steinberg::Vst::ParamID, Steinberg::Vst::TChar*, Steinberg::Vst::ParamValue&) override
    {
        return Steinberg::kResultFalse;
    }
    Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue v) override { return v; }
    Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue v) override { return v; }
    Steinberg::tresult PLUGIN_API setComponentHandler (Steinberg::Vst::IComponentHandler*) override { return Steinberg::kResultOk; }
    Steinberg::IPlugView* PLUGIN_API createView (Steinberg::FIDString) override { return nullptr; }
    Steinberg::tresult PLUGIN_API initialize (Steinberg::FUnknown*) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API terminate() override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    std::vector<double> values;
    std::atomic<int> rereads { 0 };
    // Run once, on the thread that writes it, at the next write into the
    // copy (inside the call that changed the value).
    std::function<void()> atNextCopyWrite;
    // Run inside each request to re-read.
    std::function<void()> whileAsked;
    // Run as the host is told of a value.
    std::function<void (int hostIndex, float value)> whileTold;
};

} // namespace

// A process call's output parameter changes as a host hands them over: room
// for a fixed number of queues and points, made before the call, so that
// what the plug-in adds allocates nothing of the test's own. A full output
// refuses more, as a host's may.
class FixedOutput : public Steinberg::Vst::IParameterChanges
{
public:
    struct Point
    {
        Steinberg::Vst::ParamID id;
        double value;
    };

    explicit FixedOutput (int capacity = 256) : room (capacity) { points.reserve (static_cast<size_t> (capacity)); }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return static_cast<Steinberg::int32> (points.size()); }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32) override { return nullptr; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id, Steinberg::int32& index) override
    {
        if (static_cast<int> (points.size()) >= room)
            return nullptr;
        index = static_cast<Steinberg::int32> (points.size());
        queue.id = id;
        return &queue;
    }
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void**) override { return Steinberg::kNoInterface; }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    std::vector<Point> points;
    int room;

private:
    // One queue at a time: each point goes into the list as it is added.
    struct Queue : public Steinberg::Vst::IParamValueQueue
    {
        explicit Queue (FixedOutput& o) : owner (o) {}
        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return 0; }
        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32, Steinberg::int32&, Steinberg::Vst::ParamValue&) override
        {
            return Steinberg::kResultFalse;
        }
        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue v, Steinberg::int32& index) override
        {
            index = 0;
            owner.points.push_back ({ id, v });
            return Steinberg::kResultOk;
        }
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void**) override { return Steinberg::kNoInterface; }
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
        FixedOutput& owner;
        Steinberg::Vst::ParamID id = 0;
    } queue { *this };
};

// JUCE's VST3 component as the processor finds it (the play head it is
// handed): a process call runs the block, then hands the processor the
// call's output to add its own changes to.
class ComponentPlayHead : public juce::AudioPlayHead, public HostControllerView::ComponentEdge
{
public:
    explicit ComponentPlayHead (juce::AudioProcessor& p) : processor (p) { processor.setPlayHead (this); }
    ~ComponentPlayHead() override { processor.setPlayHead (nullptr); }
    juce::Optional<PositionInfo> getPosition() const override { return {}; }

    // `output` null: a host that passes no output parameter changes.
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, FixedOutput* output)
    {
        processor.processBlock (buffer, midi);
        if (auto fn = std::exchange (beforeReport, nullptr))
            fn();
        if (auto* reporter = m_reporter.load())
            reporter->reportOwnChanges (output);
    }

    // Run once, inside the next process call, after its block and before
    // its report.
    std::function<void()> beforeReport;

private:
    juce::AudioProcessor& processor;
};

// A processor as JUCE's VST3 client holds it: its controller joined, its
// component handed over as the play head; prepared, and quiet.
struct ProcessorInClient
{
    ProcessorInClient()
    {
        p.prepareToPlay (48000.0, 512);
        p.settle();
        floats.clear();
    }

    // One process call on the calling thread.
    void block (FixedOutput& output) { component.process (floats, midi, &output); }
    // One with no output parameter changes.
    void blockWithNoOutput() { component.process (floats, midi, nullptr); }

    TestProcessor p;
    ControllerCopy controller { p };
    ComponentPlayHead component { p };
    juce::AudioBuffer<float> floats { 2, 512 };
    juce::MidiBuffer midi;
};

// The values a program or a loaded state changed go to the host with the next
// audio block, as that call's output (never to the controller as a change it
// would report itself, which on JUCE's message thread is an edit), each as
// the processor holds it then and once, and only once the output took it;
// that block allocates and frees nothing.
TEST_F (ParameterPass, ValuesThePlugInChangedGoToTheHostAsTheNextBlocksOutputWhichAllocatesNothing)
{
    ProcessorInClient client;
    auto& p = client.p;
    FixedOutput first;
    client.block (first);
    client.controller.events.clear();

    p.setCurrentProgram (2);
    p.host (KVP.output).setValue (0.25f); // the host's write after the program
    FixedOutput output;
    {
        ScopedAllocationCounter counter;
        client.block (output);
        EXPECT_EQ (counter.count(), 0u);
    }
    EXPECT_TRUE (client.controller.events.empty()) << "the controller heard " << client.controller.events.size() << " changes";
    ASSERT_GE (output.points.size(), 10u) << "the program's values";
    std::set<Steinberg::Vst::ParamID> reported;
    for (const auto& point : output.points)
    {
        EXPECT_EQ (static_cast<float> (point.value), p.host (static_cast<int> (point.id)).getValue()) << "host index " << point.id;
        EXPECT_TRUE (reported.insert (point.id).second) << "host index " << point.id << " reported twice";
    }
    EXPECT_EQ (reported.count (static_cast<Steinberg::Vst::ParamID> (KVP.output)), 0u) << "the host's own write";

    // An output that takes only some: the rest goes with the next block.
    p.setCurrentProgram (3);
    FixedOutput small (4), rest;
    client.block (small);
    client.block (rest);
    EXPECT_EQ (small.points.size(), 4u);
    ASSERT_FALSE (rest.points.empty());
    for (const auto& point : rest.points)
        for (const auto& earlier : small.points)
            EXPECT_NE (point.id, earlier.id) << "reported twice";

    FixedOutput again;
    client.block (again);
    EXPECT_TRUE (again.points.empty()) << again.points.size() << " reported again";
}

// The report never waits: with the front end's lock held elsewhere (the
// message thread around file input and output) the block reports nothing and
// returns at once; the next block with the lock free reports it all. Nor does
// it report a program midway: while an open editor brings itself up to date
// inside the host's program call (outside the lock), writing what follows
// from the program, a block reports nothing, and the next one reports the
// program with what the editor wrote, once each.
TEST_F (ParameterPass, TheReportNeverWaitsForTheLockNorGoesOutInTheMidstOfAProgram)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    ProcessorInClient client;
    auto& p = client.p;
    const auto blockOnAudioThread = [&] (FixedOutput& output) {
        std::thread ([&] {
            const juce::ScopedLock sl (p.getCallbackLock());
            client.block (output);
        }).join();
    };

    p.setCurrentProgram (2);
    {
        LockHolder holder (p.m_dado_param_manager.getLock());
        FixedOutput whileHeld;
        blockOnAudioThread (whileHeld);
        EXPECT_FALSE (holder.released.load()) << "the block waited for the lock";
        EXPECT_TRUE (whileHeld.points.empty());
    }
    FixedOutput afterwards;
    blockOnAudioThread (afterwards);
    EXPECT_GE (afterwards.points.size(), 10u) << "the program's values";

    constexpr float derived = 0.375f;
    FixedOutput midway;
    p.setEditorSync ([&] {
        blockOnAudioThread (midway);
        p.setParameterAsPartOfChange (KVP.depth, derived);
    });
    p.setCurrentProgram (3);
    p.setEditorSync (nullptr);
    EXPECT_TRUE (midway.points.empty()) << midway.points.size() << " values reported in the midst of the program";
    FixedOutput after;
    blockOnAudioThread (after);
    std::set<Steinberg::Vst::ParamID> reported;
    for (const auto& point : after.points)
    {
        EXPECT_TRUE (reported.insert (point.id).second) << "host index " << point.id << " reported twice";
        if (point.id == static_cast<Steinberg::Vst::ParamID> (KVP.depth))
        {
            EXPECT_EQ (static_cast<float> (point.value), derived);
        }
    }
    EXPECT_EQ (reported.count (static_cast<Steinberg::Vst::ParamID> (KVP.depth)), 1u) << "what the editor wrote";
}

namespace
{
// The point a block's output holds for a host index, if any.
std::optional<double> reported (const FixedOutput& output, int hostIndex)
{
    for (const auto& point : output.points)
        if (point.id == static_cast<Steinberg::Vst::ParamID> (hostIndex))
            return point.value;
    return std::nullopt;
}

// A host write through the controller, as JUCE's controller passes it on:
// into its copy first, then to the processor.
void writeThroughController (TestProcessor& p, ControllerCopy& controller, int hostIndex, float value)
{
    controller.values[static_cast<size_t> (hostIndex)] = value;
    p.host (hostIndex).setValue (value);
}

// Depth before and after program 2 (Double S), which changes it.
struct DepthAroundAProgram
{
    explicit DepthAroundAProgram (TestProcessor& p) : earlier (p.host (KVP.depth).getValue())
    {
        p.setCurrentProgram (2);
        program = p.host (KVP.depth).getValue();
    }
    float earlier, program = 0.0f;
};
} // namespace

// A host write that finds the front end's lock busy waits for the next pass.
// Whether it is the host's stale copy of a value the plug-in changed on its
// own is judged as it arrives, against what the host held then, whatever the
// host does before the write is applied (it may read the controller's copy
// meanwhile). The host's stale copy of a program's value that arrives while
// the lock is busy in the midst of a block is no write: that block's report
// carries the program's value, never the waiting write, and the program
// stays.
TEST_F (ParameterPass, AStaleCopyThatWaitsForTheLockIsNoWriteAndNeverReported)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    for (const bool readsMeanwhile : { false, true })
    {
        SCOPED_TRACE (readsMeanwhile ? "the host reads the controller before the write is applied" : "");
        ProcessorInClient client;
        auto& p = client.p;
        FixedOutput first;
        client.block (first);
        const DepthAroundAProgram depth (p);
        ASSERT_NE (depth.program, depth.earlier);
        client.component.beforeReport = [&] {
            {
                LockHolder holder (p.m_dado_param_manager.getLock());
                std::thread ([&] { p.host (KVP.depth).setValue (depth.earlier); }).join();
            }
            if (readsMeanwhile)
                client.controller.getParamNormalized (KVP.depth);
        };
        FixedOutput output;
        client.block (output);
        ASSERT_TRUE (reported (output, KVP.depth).has_value());
        EXPECT_EQ (static_cast<float> (*reported (output, KVP.depth)), depth.program) << "what the block reported";
        FixedOutput next;
        client.block (next);
        EXPECT_EQ (p.host (KVP.depth).getValue(), depth.program);
        EXPECT_EQ (p.param (KVP.depth).getNormalizedValue(),
                   p.m_dado_param_manager.translateNormalizedValueFromDAW (KVP.depth, depth.program))
            << "what plays";
    }
}

// JUCE's controller takes a host's write into its copy before it hands the
// write to the processor, and a change of the plug-in's own may write that
// copy in between (an open editor moving a curve's point after its knob).
// Once the write is taken the copy holds it, as the plug-in does, whether it
// was taken at once or waited for the lock: the host reads what plays.
TEST_F (ParameterPass, OnceAHostWriteIsTakenTheControllersCopyHoldsIt)
{
    const int index = KVP.bandDepthValue[1];
    constexpr float written = 0.25f, derived = 0.625f;
    for (const bool waits : { false, true })
    {
        SCOPED_TRACE (waits ? "the write waits for the lock" : "the write is taken at once");
        TestProcessor p;
        ControllerCopy controller (p);
        p.settle();
        controller.values[static_cast<size_t> (index)] = written;
        p.setParameterAsPartOfChange (index, derived);
        ASSERT_EQ (controller.values[static_cast<size_t> (index)], derived) << "the plug-in's own change wrote the copy";
        if (waits)
        {
            LockHolder holder (p.m_dado_param_manager.getLock());
            std::thread ([&] { p.host (index).setValue (written); }).join();
        }
        else
        {
            p.host (index).setValue (written);
        }
        std::thread ([&] { p.runBlock(); }).join();
        EXPECT_EQ (p.host (index).getValue(), written);
        EXPECT_EQ (controller.values[static_cast<size_t> (index)], written) << "the controller's copy";
    }
}

// What the host holds of a value is learnt only from what it did: it wrote
// the value, it read the controller's copy, a block's output took it. After
// a program changed Depth:
// - a host that did nothing since hands back its stale copy: no write; the
//   plug-in keeps the program and the controller's copy holds it again, so a
//   read before the next block gets the program's value, and a write of the
//   earlier value after that read is the user's;
// - a host that read the copy, or whose block's output took the program (or
//   that ran a block with no output parameter changes, where nothing can
//   tell it), writes the earlier value as the user's: it is taken.
TEST_F (ParameterPass, WhatTheHostHoldsIsLearntFromWhatItDid)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    enum class Did
    {
        nothing,
        readTheCopy,
        ranABlock,
        ranABlockWithNoOutput
    };
    for (const auto did : { Did::nothing, Did::readTheCopy, Did::ranABlock, Did::ranABlockWithNoOutput })
    {
        SCOPED_TRACE (testing::Message() << "case " << static_cast<int> (did));
        ProcessorInClient client;
        auto& p = client.p;
        auto& controller = client.controller;
        const DepthAroundAProgram depth (p);
        ASSERT_NE (depth.program, depth.earlier);
        FixedOutput output;
        if (did == Did::readTheCopy)
            controller.getParamNormalized (KVP.depth);
        else if (did == Did::ranABlock)
            client.block (output);
        else if (did == Did::ranABlockWithNoOutput)
            client.blockWithNoOutput();

        writeThroughController (p, controller, KVP.depth, depth.earlier);
        if (did != Did::nothing)
        {
            EXPECT_EQ (p.host (KVP.depth).getValue(), depth.earlier) << "the write taken";
            EXPECT_EQ (controller.values[KVP.depth], depth.earlier) << "the controller's copy";
            continue;
        }
        EXPECT_EQ (p.host (KVP.depth).getValue(), depth.program) << "the stale copy taken as a write";
        EXPECT_EQ (controller.getParamNormalized (KVP.depth), depth.program) << "the controller's copy, read before the next block";
        writeThroughController (p, controller, KVP.depth, depth.earlier);
        EXPECT_EQ (p.host (KVP.depth).getValue(), depth.earlier) << "a write after the host read the program's value";
    }
}

// Two changes of the plug-in's own with one block between them: the block
// reports the first, and a host that hands reported values back (Ardour 7.3)
// hands it back after the second. That is its stale copy: the second change
// stays, and the next block reports it.
TEST_F (ParameterPass, AHandBackOfOneOwnChangeAfterTheNextIsTheHostsStaleCopy)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    ProcessorInClient client;
    auto& p = client.p;
    p.setCurrentProgram (2);
    FixedOutput first;
    client.block (first);
    ASSERT_TRUE (reported (first, KVP.depth).has_value());
    const auto handedBack = static_cast<float> (*reported (first, KVP.depth));
    p.setCurrentProgram (3);
    const float second = p.host (KVP.depth).getValue();
    ASSERT_NE (second, handedBack) << "a program with another Depth";
    std::thread ([&] { p.host (KVP.depth).setValue (handedBack); }).join();
    FixedOutput next;
    client.block (next);
    EXPECT_EQ (p.host (KVP.depth).getValue(), second);
    ASSERT_TRUE (reported (next, KVP.depth).has_value());
    EXPECT_EQ (static_cast<float> (*reported (next, KVP.depth)), second);
}

// A host write in the process call that reports a value the plug-in changed
// on its own: one the call's input brings, or one that comes before the
// report, is taken and not reported over. One that comes once the report has
// gone out, before the host has taken the call's output into its copy, is
// overwritten there by the reported value; so is one that comes after an
// edit the plug-in told the host since the last block (a host may handle it
// later). The plug-in keeps the write and reports it with the next call, and
// the host's hand-back of the value it was told meanwhile is its stale copy.
TEST_F (ParameterPass, AHostWriteInTheBlockOfAReportIsTheHostsLastWord)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    constexpr float written = 0.3125f, edited = 0.625f;
    enum class When
    {
        inTheInput,
        beforeTheReport,
        afterTheReport,
        afterAnEdit
    };
    for (const auto when : { When::inTheInput, When::beforeTheReport, When::afterTheReport, When::afterAnEdit })
    {
        SCOPED_TRACE (testing::Message() << "case " << static_cast<int> (when));
        ProcessorInClient client;
        auto& p = client.p;
        const DepthAroundAProgram depth (p);
        ASSERT_NE (depth.program, written);
        const auto write = [&] (float v) { std::thread ([&] { p.host (KVP.depth).setValue (v); }).join(); };
        if (when == When::inTheInput)
            write (written);
        else if (when == When::beforeTheReport)
            client.component.beforeReport = [&] { write (written); };
        FixedOutput output;
        client.block (output);
        if (when == When::inTheInput || when == When::beforeTheReport)
        {
            EXPECT_FALSE (reported (output, KVP.depth).has_value()) << "reported over the write";
            EXPECT_EQ (p.host (KVP.depth).getValue(), written);
            continue;
        }
        ASSERT_TRUE (reported (output, KVP.depth).has_value());
        float told = static_cast<float> (*reported (output, KVP.depth));
        if (when == When::afterAnEdit)
        {
            FixedOutput quiet;
            client.block (quiet);
            p.setParameterNotifyingHost (KVP.depth, edited);
            told = p.host (KVP.depth).getValue();
        }
        write (written);
        write (told);
        FixedOutput next;
        client.block (next);
        EXPECT_EQ (p.host (KVP.depth).getValue(), written);
        ASSERT_TRUE (reported (next, KVP.depth).has_value()) << "the write reported";
        EXPECT_EQ (static_cast<float> (*reported (next, KVP.depth)), written);
    }
}

// An edit the host cannot be told of as it is made (on JUCE's own message
// thread, where nothing calls the host, or inside the host's call that
// removes the editor's view) reaches it with the next block, as the
// plug-in's own change; one told on the host's UI thread does not go again.
TEST_F (ParameterPass, AnEditTheHostCannotBeToldGoesWithTheNextBlock)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const std::pair<const char*, std::function<void (const std::function<void()>&)>> places[] = {
        { "on JUCE's own message thread", [] (const std::function<void()>& edit) { test_pump::onJucesOwnMessageThread (edit); } },
        { "inside the host's call that removes the view", [] (const std::function<void()>& edit) {
             const InsideHostCall::Mark inside;
             edit();
         } },
        { "on the host's UI thread", [] (const std::function<void()>& edit) { edit(); } },
    };
    constexpr float edited = 0.25f;
    for (const auto& [name, at] : places)
    {
        SCOPED_TRACE (name);
        ProcessorInClient client;
        auto& p = client.p;
        at ([&] { p.setParameterNotifyingHost (KVP.output, edited); });
        FixedOutput output;
        client.block (output);
        const bool told = std::string (name) == "on the host's UI thread";
        ASSERT_EQ (reported (output, KVP.output).has_value(), ! told);
        if (! told)
        {
            EXPECT_EQ (static_cast<float> (*reported (output, KVP.output)), edited);
        }
    }
}

// A host that hands every edit it was told back to the plug-in with a block
// (Ardour 7.3) may hand back an earlier edit while a newer one is on its way
// to it: the newer one is the plug-in's own change until the host is told,
// and the earlier value is the host's stale copy, not a write.
TEST_F (ParameterPass, AnEarlierEditHandedBackWhileANewerOneIsToldIsTheHostsStaleCopy)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    constexpr float earlier = 0.25f, newer = 0.375f;
    ProcessorInClient client;
    auto& p = client.p;
    p.setParameterNotifyingHost (KVP.output, earlier);
    client.controller.whileTold = [&] (int index, float value) {
        if (index == KVP.output && value == newer)
            std::thread ([&] { p.host (KVP.output).setValue (earlier); }).join();
    };
    p.setParameterNotifyingHost (KVP.output, newer);
    client.controller.whileTold = nullptr;
    EXPECT_EQ (p.host (KVP.output).getValue(), newer);
    FixedOutput output;
    client.block (output);
    EXPECT_EQ (p.host (KVP.output).getValue(), newer) << "after the next block";
}

// A program the host chose through its controller, or a state it loaded,
// calls nothing in the host inside the call (the host may hold its lock
// around it, or hand a reported value back after whatever the call is part
// of): the controller's copy holds the new values when the call returns, the
// last host parameter and the program among them. The host is asked to read
// them again only from its own UI thread, which an editor on screen
// delivers from its tick: once, whether it processes or not; never from
// JUCE's own message thread (no editor on screen), where the request waits.
TEST_F (ParameterPass, AProgramOrStateTheHostChoseReachesItAfterItsCall)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    juce::MemoryBlock state;
    {
        TestProcessor saved;
        saved.setCurrentProgram (1);
        saved.host (KVP.output).setValue (0.8f);
        // The last host parameter too.
        saved.host (saved.getParameters().size() - 1).setValue (1.0f);
        saved.settle();
        saved.getStateInformation (state);
    }
    for (const bool processing : { true, false })
        for (const bool loadsAState : { false, true })
        {
            SCOPED_TRACE (testing::Message() << (loadsAState ? "a state" : "a program") << (processing ? ", processing" : ""));
            TestProcessor p;
            ControllerCopy controller (p);
            if (processing)
                p.prepareToPlay (48000.0, 512);
            p.settle();
            p.deliverHostRequests();
            controller.events.clear();
            controller.rereads = 0;
            std::vector<float> before;
            for (auto* hp : p.getParameters())
                before.push_back (hp->getValue());

            if (loadsAState)
                p.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            else
                p.setCurrentProgram (2);
            EXPECT_TRUE (controller.events.empty()) << controller.events.size() << " notices inside the call";
            EXPECT_EQ (controller.rereads.load(), 0) << "asked to re-read inside the call";
            int changed = 0;
            for (int i = 0; i < controller.programIndex(); ++i)
            {
                changed += p.host (i).getValue() != before[static_cast<size_t> (i)] ? 1 : 0;
                EXPECT_EQ (controller.values[static_cast<size_t> (i)], p.host (i).getValue()) << "the copy of host index " << i;
            }
            EXPECT_GE (changed, loadsAState ? 1 : 10) << "values the call changed";
            EXPECT_EQ (controller.values.back(), static_cast<double> (p.getCurrentProgram()) / (p.getNumPrograms() - 1));

            test_pump::pumpMessages();
            test_pump::onJucesOwnMessageThread ([&] { p.deliverHostRequests(); });
            EXPECT_EQ (controller.rereads.load(), 0) << "asked from a thread of JUCE's own";
            p.deliverHostRequests();
            p.deliverHostRequests();
            EXPECT_EQ (controller.rereads.load(), 1) << "asked once, from the host's thread";
            EXPECT_TRUE (controller.events.empty()) << "told as the plug-in's edits";
            p.notifyHost();
            EXPECT_TRUE (controller.valueIndices().empty()) << controller.valueIndices().size() << " values went out as the plug-in's own";
            if (processing)
                p.releaseResources();
        }
}

// Host writes apply in the host's order around a program or a state load:
// one that waited for the lock before the call came before it, and the
// program or state replaces it; one that comes while the host's call to load
// a state runs (on its audio thread, say) is replaced by that state; one in
// the first block after the load, once the host has read the loaded values
// (it handed its controller the state), is the host's word and applies over
// the state. A host that has not learnt the loaded values and hands over
// the value it held before is handing back its stale copy: the state stays.
// The host reads back what it wrote while a write waits. The host's bypass as
// well: its read-back has a state of its own.
TEST_F (ParameterPass, HostWritesAroundAStateLoadApplyInTheHostsOrder)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    enum class When
    {
        waitingBefore,
        waitingBeforeAProgram,
        during,
        inTheFirstBlockAfter,
        staleInTheFirstBlockAfter
    };
    for (const int index : { KVP.output, KVP.bypass_master })
        for (const auto when : { When::waitingBefore, When::waitingBeforeAProgram, When::during, When::inTheFirstBlockAfter,
                                 When::staleInTheFirstBlockAfter })
        {
            SCOPED_TRACE (testing::Message() << "host index " << index << ", case " << static_cast<int> (when));
            TestProcessor p;
            ControllerCopy controller (p);
            p.prepareToPlay (48000.0, 512);
            p.settle();
            juce::MemoryBlock state;
            p.getStateInformation (state);
            const float stateValue = p.host (index).getValue();
            const float written = stateValue < 0.5f ? 1.0f : 0.0f;
            // What the program makes of the value written before it: the
            // program's own where it has one (the host's bypass is no
            // program's).
            constexpr int program = 2;
            const float programValue = [&] {
                TestProcessor reference;
                reference.host (index).setValue (written);
                reference.setCurrentProgram (program);
                return reference.host (index).getValue();
            }();
            if (index == KVP.output)
            {
                ASSERT_NE (programValue, written) << "a program that sets the value otherwise";
            }
            // The same value written before the load too, as a user toggling a
            // switch back does.
            std::thread ([&] {
                p.host (index).setValue (written);
                p.runBlock();
            }).join();
            ASSERT_EQ (p.host (index).getValue(), written);

            // The host's audio thread is a thread of its own; the test's
            // thread loads.
            const auto audioWrite = [&] { std::thread ([&] { p.host (index).setValue (written); }).join(); };
            const auto load = [&] { p.setStateInformation (state.getData(), static_cast<int> (state.getSize())); };
            switch (when)
            {
                case When::waitingBefore:
                case When::waitingBeforeAProgram:
                {
                    LockHolder holder (p.m_dado_param_manager.getLock());
                    audioWrite();
                    EXPECT_EQ (p.host (index).getValue(), written) << "the host reads back what it wrote";
                    holder.letGo();
                    if (when == When::waitingBefore)
                        load();
                    else
                        p.setCurrentProgram (program);
                    break;
                }
                case When::during:
                    controller.atNextCopyWrite = audioWrite;
                    load();
                    ASSERT_EQ (controller.atNextCopyWrite, nullptr) << "the load wrote the host's copy";
                    break;
                case When::inTheFirstBlockAfter:
                case When::staleInTheFirstBlockAfter:
                    load();
                    ASSERT_EQ (p.host (index).getValue(), stateValue) << "the state loaded";
                    // The host hands the controller the state and reads it
                    // back: it holds the loaded value.
                    if (when == When::inTheFirstBlockAfter)
                    {
                        controller.setComponentState (nullptr);
                        controller.hostReadsEveryValue();
                    }
                    audioWrite();
                    break;
            }
            const float expected = when == When::inTheFirstBlockAfter ? written : when == When::waitingBeforeAProgram ? programValue : stateValue;
            EXPECT_EQ (p.host (index).getValue(), expected) << "what the host reads back";
            std::thread ([&] { p.runBlock(); }).join();
            EXPECT_EQ (p.host (index).getValue(), expected);
            EXPECT_EQ (p.param (index).getNormalizedValue(), expected) << "what plays";
            p.releaseResources();
        }
}

// A write that waited for the lock is older than any write of the same
// parameter after it: a newer write taken at once wins at the next pass, and
// the host reads the newer one back meanwhile.
TEST_F (ParameterPass, ANewerHostWriteReplacesOneThatWaited)
{
    TestProcessor p;
    p.prepareToPlay (48000.0, 512);
    p.settle();
    const auto write = [&] (float v) { std::thread ([&] { p.host (KVP.output).setValue (v); }).join(); };
    {
        LockHolder holder (p.m_dado_param_manager.getLock());
        write (0.25f);
    }
    write (0.75f);
    EXPECT_EQ (p.host (KVP.output).getValue(), 0.75f);
    std::thread ([&] { p.runBlock(); }).join();
    EXPECT_EQ (p.host (KVP.output).getValue(), 0.75f);
    EXPECT_EQ (p.param (KVP.output).getNormalizedValue(), 0.75f) << "what plays";
}

// No thread waits for the front end's lock to hand over a host write: not
// the host's audio thread, whatever it ran before, and not the host's UI
// thread either. The value applies at the next pass.
TEST_F (ParameterPass, AHostWriteWaitsForNoLock)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    TestProcessor p;
    p.prepareToPlay (48000.0, 512);
    p.settle();
    HostThread audio;
    audio.run ([&] { p.runBlock(); }); // a thread that has run the audio before
    const std::pair<const char*, std::function<void (const std::function<void()>&)>> threads[] = {
        { "the audio thread", [&] (const std::function<void()>& w) { audio.run (w); } },
        { "a thread the host writes from for the first time", [] (const std::function<void()>& w) { std::thread (w).join(); } },
        { "the host's UI thread", [] (const std::function<void()>& w) { w(); } },
    };
    float value = 0.1f;
    for (const auto& [name, onThread] : threads)
    {
        SCOPED_TRACE (name);
        value += 0.2f;
        LockHolder holder (p.m_dado_param_manager.getLock());
        onThread ([&] { p.host (KVP.output).setValue (value); });
        EXPECT_FALSE (holder.released.load()) << "the write waited for the lock";
        EXPECT_EQ (p.host (KVP.output).getValue(), value) << "the host reads back what it wrote";
        holder.letGo();
        audio.run ([&] { p.runBlock(); });
        EXPECT_EQ (p.param (KVP.output).getNormalizedValue(), value);
    }
}

// JUCE's VST3 layer hands the host's automation to a parameter on the audio
// thread under the parameter's listener lock (setValueNotifyingHost), and its
// edit controller, a listener of the processor, calls the host's performEdit,
// beginEdit and endEdit when told of the plug-in's own changes. A host whose
// call waits for its audio thread, which meanwhile brings automation of that
// same parameter, gets its block at once: the audio thread never waits for a
// lock held across a call into the host.
TEST_F (ParameterPass, AHostCallThatWaitsForTheAudioThreadGetsItsBlock)
{
    // A host listener that, on the message thread, runs one audio block of
    // its own and waits for it (within a ceiling) before it returns.
    struct WaitingHost : juce::AudioProcessorListener
    {
        explicit WaitingHost (TestProcessor& p) : processor (p) { processor.addListener (this); }
        ~WaitingHost() override
        {
            // A block held up by the call ends once the call has returned.
            for (auto& b : blocks)
                b.join();
            processor.removeListener (this);
        }

        void call (int hostIndex)
        {
            // The audio thread's own hand-over reaches the listeners too; JUCE's
            // controller ignores it there.
            if (std::this_thread::get_id() != messageThread || stuck > 0)
                return;
            ++calls;
            auto done = std::make_shared<std::promise<std::size_t>>();
            auto waitsOfBlock = done->get_future();
            blocks.emplace_back ([this, hostIndex, done] {
                const ScopedLockWaitCounter counter;
                auto& parameter = processor.host (hostIndex);
                parameter.setValueNotifyingHost (parameter.getValue() < 0.5f ? 0.75f : 0.25f);
                processor.runBlock();
                done->set_value (counter.waits());
            });
            if (waitsOfBlock.wait_for (std::chrono::seconds (5)) != std::future_status::ready)
                ++stuck;
            else
                waits += waitsOfBlock.get();
        }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { call (index); }
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { call (index); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { call (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        TestProcessor& processor;
        const std::thread::id messageThread = std::this_thread::get_id();
        int calls = 0, stuck = 0;
        std::size_t waits = 0;
        std::vector<std::thread> blocks;
    };

    const std::pair<const char*, std::function<void (TestProcessor&)>> reports[] = {
        { "an edit", [] (TestProcessor& p) { p.setParameterNotifyingHost (KVP.depth, 0.3f); } },
        { "a drag", [] (TestProcessor& p) {
              p.m_dado_param_manager.touchParameterFromUI (KVP.guard);
              p.beginParameterChangeGesture (KVP.guard);
              p.setParameterNotifyingHost (KVP.guard, 0.6f);
              p.endParameterChangeGesture (KVP.guard);
              p.m_dado_param_manager.releaseParameterFromUI (KVP.guard);
          } },
        { "a preset", [] (TestProcessor& p) {
              p.m_dado_param_manager.selectPresetFromUI (1);
              p.notifyHost();
          } },
        { "a value from the signal path", [] (TestProcessor& p) { p.setParameterFromDSP (KVP.output, 0.2f); } },
        { "a value sent as it is", [] (TestProcessor& p) { p.sendParamUpdateToHost (KVP.timing, 0.7f); } },
    };
    for (const auto& [name, report] : reports)
    {
        SCOPED_TRACE (name);
        TestProcessor p;
        p.prepareToPlay (48000.0, 512);
        p.settle();
        std::thread ([&] { p.runBlock(); }).join(); // an audio thread has run
        WaitingHost host (p);
        report (p);
        EXPECT_GT (host.calls, 0);
        EXPECT_EQ (host.stuck, 0) << "the audio thread waited for the host's call";
        EXPECT_EQ (host.waits, 0u) << "the audio thread found a lock busy";
    }
}

namespace
{
// A host that, inside each call the plug-in makes into it, has another thread
// of its own ask the plug-in for something that takes each of the plug-in's
// locks the host's calls can reach: its saved state (the parameter lock), a
// listener of its own (the listeners' lock) and a controller of its own (the
// controllers' lock). Each must be had while the call runs.
struct LockProbe
{
    explicit LockProbe (QuendalAudioProcessor& p) : processor (p) {}

    void probe (const char* call)
    {
        if (probing)
            return;
        probing = true;
        // Each asked on a thread of its own that outlives this call when it
        // cannot get its lock: it gets it once the plug-in has let go.
        const auto ask = [&] (std::function<void()> what, const std::string& lock) {
            auto done = std::make_shared<std::atomic<bool>> (false);
            ++outstanding;
            std::thread ([what, done, this] {
                what();
                *done = true;
                --outstanding;
            }).detach();
            // A wait for a deadlock, not for speed.
            for (int waited = 0; ! *done && waited < 5000; waited += 5)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            if (! *done)
                held.push_back (lock + ", during " + call);
        };
        ask ([this] {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
        }, "the parameter lock");
        ask ([this] {
            processor.addListener (&other);
            processor.removeListener (&other);
        }, "the listeners' lock");
        ask ([this] { ControllerCopy another (processor); }, "the controllers' lock");
        probing = false;
    }

    // Every probe has had its lock; what was held meanwhile.
    std::string heldLocks()
    {
        while (outstanding.load() > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        std::string result;
        for (auto& h : held)
            result += h + "; ";
        return result;
    }

    struct Other : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } other;
    QuendalAudioProcessor& processor;
    std::atomic<int> outstanding { 0 };
    bool probing = false;
    std::vector<std::string> held;
};

// The host's listener side: edits and gestures.
struct LockProbingHost : HostRecorder, LockProbe
{
    explicit LockProbingHost (QuendalAudioProcessor& p) : HostRecorder (p), LockProbe (p) {}

    void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float v) override
    {
        HostRecorder::audioProcessorParameterChanged (p, index, v);
        probe ("a value");
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* p, int index) override
    {
        HostRecorder::audioProcessorParameterChangeGestureBegin (p, index);
        probe ("a gesture's start");
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor* p, int index) override
    {
        HostRecorder::audioProcessorParameterChangeGestureEnd (p, index);
        probe ("a gesture's end");
    }
};

} // namespace

// Every way the plug-in calls into the host (a user's edit with its gesture,
// a value inside a gesture, and what the editor's commands report) runs with
// none of the plug-in's locks held: another thread of the host's gets each
// lock meanwhile.
TEST_F (ParameterPass, ThePlugInHoldsNoLockOfItsOwnWhileItCallsTheHost)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    TestProcessor p;
    p.settle();
    LockProbingHost host (p);

    p.setParameterNotifyingHost (KVP.depth, 0.4f);
    p.beginParameterChangeGesture (KVP.output);
    p.setParameterNotifyingHost (KVP.output, 0.3f);
    p.endParameterChangeGesture (KVP.output);
    p.m_dado_param_manager.changeParameterFromUI (KVP.guard, 0.7f);
    p.notifyHost();

    const auto held = host.heldLocks();
    EXPECT_GE (host.events.size(), 6u) << "the calls were made";
    EXPECT_TRUE (held.empty()) << held;
}

// So does the request to re-read after a program or a state the host chose.
TEST_F (ParameterPass, ThePlugInHoldsNoLockOfItsOwnWhileItAsksTheHostToReread)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    TestProcessor p;
    ControllerCopy controller (p);
    LockProbe probe (p);
    controller.whileAsked = [&] { probe.probe ("a request to re-read"); };
    juce::MemoryBlock state;
    p.getStateInformation (state);
    p.setCurrentProgram (2);
    p.deliverHostRequests();
    p.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    p.deliverHostRequests();
    const auto held = probe.heldLocks();
    EXPECT_EQ (controller.rereads.load(), 2) << "the requests were made";
    EXPECT_TRUE (held.empty()) << held;
}
