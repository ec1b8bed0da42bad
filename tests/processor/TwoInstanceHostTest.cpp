#include "SorvaneTestSupport.h"
#include "engine/EngineTestSupport.h" // the master stack as the processor builds it

using namespace sorvane_test;

namespace
{
// An algorithm whose output tells which settings it runs: the input plus ten
// times its "ch_mode" entry. It counts its frames and restarts and keeps the
// last key it was given.
struct ProbeAlgorithm
{
    void processMono (const double& in, double& out)
    {
        ++frames;
        out = level (in);
    }
    void processStereo (const double& inL, const double& inR, double& outL, double& outR)
    {
        ++frames;
        outL = level (inL);
        outR = level (inR);
    }
    void processMonoSidechain (const double& in, const double& key, double& out)
    {
        lastKey[0] = key;
        processMono (in, out);
    }
    void processStereoSidechain (const double& inL, const double& inR, const double& keyL, const double& keyR,
                                 double& outL, double& outR)
    {
        lastKey[0] = keyL;
        lastKey[1] = keyR;
        processStereo (inL, inR, outL, outR);
    }
    void setParameters (KV_ParameterStack& master)
    {
        paramStack = master;
        ++restarts;
    }
    void linkGuiBridge (KV_Algorithm_GUI_Bridge* b) { bridge = b; }

    double level (double in) const { return in + 10.0 * entryValue (paramStack, KVP.ch_mode); }

    KV_ParameterStack paramStack;
    KV_Algorithm_GUI_Bridge* bridge = nullptr;
    int ownerInstanceId = 0;
    int instanceIndex = -1;
    long frames = 0;
    int restarts = 0;
    double lastKey[2] = {};
};

// A host of two probes at 1 kHz, so that one sample is one millisecond: a
// crossfade waits 10 samples and moves over 30.
class ProbeHost
{
public:
    ProbeHost()
    {
        host.masterStack = engine_test::makeMasterStack (1000.0f, 2);
        host.guiBridge = std::make_unique<KV_Algorithm_GUI_Bridge>();
        host.init (7);
        host.flush();
        host.fadeWindowMs = 30.0f;
        host.fadeWaitMs = 10.0f;
    }

    double step (double in = 0.0)
    {
        double l = 0.0, r = 0.0;
        host.processStereo (in, in, l, r);
        return l;
    }

    ProbeAlgorithm& a() { return host.instances[0]; }
    ProbeAlgorithm& b() { return host.instances[1]; }
    float v() const { return host.crossfadeValue(); }
    bool finished() const { return host.crossfadeManager.isFinished(); }

    // Every value and flag of the three stacks.
    std::vector<std::tuple<float, float, bool, bool>> snapshot() const
    {
        std::vector<std::tuple<float, float, bool, bool>> s;
        for (const auto* stack : { &host.masterStack, &host.instances[0].paramStack, &host.instances[1].paramStack })
            for (const auto& e : stack->entries)
                s.emplace_back (e.value, e.target, e.changed, e.ramping);
        return s;
    }

    KV_Plugin<ProbeAlgorithm> host;
};
} // namespace

//==============================================================================
// The host's mechanics, on probes

TEST (TwoInstanceHost, RestartChangeFadesOverAfterTheWait)
{
    ProbeHost h;
    ASSERT_EQ (h.a().ownerInstanceId, 7);
    ASSERT_EQ (h.b().instanceIndex, 1);
    ASSERT_FLOAT_EQ (h.v(), 1.0f);
    EXPECT_EQ (h.host.linkedInstance, 0);
    EXPECT_EQ (h.a().bridge, h.host.guiBridge.get());
    EXPECT_EQ (h.b().bridge, nullptr);

    const int restartsA = h.a().restarts, restartsB = h.b().restarts;
    h.host.setParam (KVP.ch_mode, 1.0f);
    EXPECT_FLOAT_EQ (entryValue (h.host.masterStack, KVP.ch_mode), 1.0f);
    EXPECT_FLOAT_EQ (entryValue (h.a().paramStack, KVP.ch_mode), 0.0f);
    EXPECT_FLOAT_EQ (entryValue (h.b().paramStack, KVP.ch_mode), 0.0f);

    // The next sample hands the master stack to B, which restarts.
    h.step();
    EXPECT_EQ (h.b().restarts, restartsB + 1);
    EXPECT_EQ (h.a().restarts, restartsA);
    EXPECT_FLOAT_EQ (entryValue (h.b().paramStack, KVP.ch_mode), 1.0f);
    EXPECT_EQ (h.host.masterStack.kindCounts[KV_ParameterStack::crossfade], 0);

    // The output stays on A for the wait, then moves linearly to B, ending at 0 exactly.
    int waiting = 1, moving = 0;
    float previous = h.v();
    for (int i = 0; i < 100 && ! (h.finished() && h.v() == 0.0f); ++i)
    {
        const double out = h.step();
        const float v = h.v();
        EXPECT_DOUBLE_EQ (out, 10.0 * (1.0 - static_cast<double> (v))) << "A gives 0, B gives 10";
        EXPECT_LE (v, previous);
        (v == 1.0f ? waiting : moving) += 1;
        EXPECT_EQ (h.host.linkedInstance, v > 0.5f ? 0 : 1) << "the bridge follows the output";
        EXPECT_EQ (h.b().bridge == h.host.guiBridge.get(), h.host.linkedInstance == 1);
        EXPECT_EQ (h.a().bridge == nullptr, h.host.linkedInstance == 1);
        previous = v;
    }
    EXPECT_EQ (waiting, 10);
    EXPECT_GE (moving, 30);
    EXPECT_LE (moving, 31);
    EXPECT_EQ (h.v(), 0.0f);

    // Resting on B: A no longer runs.
    const long framesA = h.a().frames, framesB = h.b().frames;
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ (h.step (0.5), 10.5);
    EXPECT_EQ (h.a().frames, framesA);
    EXPECT_EQ (h.b().frames, framesB + 5);
}

TEST (TwoInstanceHost, SecondRestartChangeWaitsForTheRunningFade)
{
    ProbeHost h;
    h.host.setParam (KVP.ch_mode, 1.0f);
    for (int i = 0; i < 20; ++i)
        h.step();
    ASSERT_LT (h.v(), 1.0f);
    const int restartsA = h.a().restarts;

    h.host.setParam (KVP.sidechain, 1.0f);
    int steps = 0;
    while (! (h.finished() && h.v() == 0.0f) && steps < 100)
    {
        h.step();
        ++steps;
        EXPECT_EQ (h.a().restarts, restartsA) << "A waits for the fade to B to end";
    }
    EXPECT_EQ (h.v(), 0.0f);

    // Then back to A, which takes both changes.
    h.step();
    EXPECT_EQ (h.a().restarts, restartsA + 1);
    EXPECT_FLOAT_EQ (entryValue (h.a().paramStack, KVP.sidechain), 1.0f);
    EXPECT_FLOAT_EQ (entryValue (h.a().paramStack, KVP.ch_mode), 1.0f);
    for (int i = 0; i < 50; ++i)
        h.step();
    EXPECT_EQ (h.v(), 1.0f);
    EXPECT_TRUE (h.finished());
}

TEST (TwoInstanceHost, ResetTogetherWithARestartChangeOnlyResets)
{
    ProbeHost h;
    const int restartsA = h.a().restarts, restartsB = h.b().restarts;
    h.host.setParam (KVP.ch_mode, 1.0f);
    h.host.setParam (KVP.numChannels, 1.0f);
    h.step();
    EXPECT_EQ (h.a().restarts, restartsA + 1);
    EXPECT_EQ (h.b().restarts, restartsB + 1);
    for (auto* algo : { &h.a(), &h.b() })
    {
        EXPECT_FLOAT_EQ (entryValue (algo->paramStack, KVP.ch_mode), 1.0f);
        EXPECT_FLOAT_EQ (entryValue (algo->paramStack, KVP.numChannels), 1.0f);
    }
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_DOUBLE_EQ (h.step(), 10.0);
        ASSERT_EQ (h.v(), 1.0f) << "no crossfade follows";
    }
    EXPECT_FALSE (h.host.crossfadePending);
    EXPECT_EQ (h.b().restarts, restartsB + 1);
}

TEST (TwoInstanceHost, SetParamReachesTheRunningInstancesByKind)
{
    ProbeHost h;
    auto& master = h.host.masterStack;

    // A restart change, new or not, stays in the master stack.
    for (const float value : { 1.0f, 0.0f })
    {
        h.host.setParam (KVP.sidechain, value);
        EXPECT_FLOAT_EQ (entryValue (master, KVP.sidechain), value);
        EXPECT_FLOAT_EQ (entryValue (h.a().paramStack, KVP.sidechain), 0.0f);
        EXPECT_FLOAT_EQ (entryValue (h.b().paramStack, KVP.sidechain), 0.0f);
    }

    // A plain change while resting on A: the master at once, A by its ramp, not B.
    h.host.setParam (KVP.depth, 5.0f);
    EXPECT_FLOAT_EQ (entryValue (master, KVP.depth), 5.0f);
    EXPECT_FALSE (master.find (KVP.depth)->ramping);
    EXPECT_TRUE (h.a().paramStack.find (KVP.depth)->ramping);
    EXPECT_FLOAT_EQ (h.a().paramStack.find (KVP.depth)->target, 5.0f);
    EXPECT_FLOAT_EQ (entryValue (h.b().paramStack, KVP.depth), 0.0f);

    // Indices outside the master stack change nothing anywhere.
    const auto before = h.snapshot();
    for (const int index : { -1, KVPStruct::stackSize, 5000 })
        h.host.setParam (index, 3.0f);
    EXPECT_EQ (h.snapshot(), before);
    EXPECT_EQ (master.size(), KVPStruct::stackSize);

    // During a crossfade both instances run and both take a plain change.
    h.host.setParam (KVP.ch_mode, 1.0f);
    h.step();
    h.host.setParam (KVP.guard, 2.0f);
    EXPECT_FLOAT_EQ (entryValue (h.a().paramStack, KVP.guard), 2.0f);
    EXPECT_FLOAT_EQ (entryValue (h.b().paramStack, KVP.guard), 2.0f);

    // Resting on B, only B does.
    for (int i = 0; i < 60; ++i)
        h.step();
    ASSERT_EQ (h.v(), 0.0f);
    h.host.setParam (KVP.guard, 4.0f);
    EXPECT_FLOAT_EQ (entryValue (h.a().paramStack, KVP.guard), 2.0f);
    EXPECT_FLOAT_EQ (entryValue (h.b().paramStack, KVP.guard), 4.0f);
}

TEST (TwoInstanceHost, FlushReturnsToAMidFade)
{
    ProbeHost h;
    h.host.setParam (KVP.ch_mode, 1.0f);
    for (int i = 0; i < 28; ++i)
        h.step();
    ASSERT_LT (h.v(), 0.5f);
    ASSERT_EQ (h.host.linkedInstance, 1);
    h.host.setParam (KVP.sidechain, 1.0f);
    h.step();
    ASSERT_TRUE (h.host.crossfadePending) << "behind the running fade";

    h.host.flush();
    EXPECT_EQ (h.v(), 1.0f);
    EXPECT_TRUE (h.finished());
    EXPECT_FALSE (h.host.crossfadePending);
    EXPECT_EQ (h.host.linkedInstance, 0);
    EXPECT_EQ (h.a().bridge, h.host.guiBridge.get());
    EXPECT_EQ (h.b().bridge, nullptr);

    // A alone carries the output, with the master's values; nothing is left pending.
    const long framesB = h.b().frames;
    for (int i = 0; i < 60; ++i)
    {
        EXPECT_DOUBLE_EQ (h.step (1.0), 11.0);
        ASSERT_EQ (h.v(), 1.0f);
    }
    EXPECT_EQ (h.b().frames, framesB);
    EXPECT_FLOAT_EQ (entryValue (h.a().paramStack, KVP.sidechain), 1.0f);
}

TEST (TwoInstanceHost, OversamplingRunsTheInstancesPerSubSample)
{
    for (const int factor : { 1, 2, 4, 8 })
    {
        SCOPED_TRACE (factor);
        ProbeHost h;
        h.host.setParam (KVP.oversamplingX, static_cast<float> (factor));
        h.step();
        ASSERT_EQ (h.host.oversamplingFactor, factor) << "a reset takes the factor";
        EXPECT_FLOAT_EQ (h.host.fadeStepMs, 1000.0f / (1000.0f * static_cast<float> (factor)));

        // A constant passes through the resamplers and the probe unchanged; the
        // stereo key is held for the whole host sample.
        const long frames = h.a().frames;
        double outL = 0.0, outR = 0.0, mono = 0.0;
        for (int i = 0; i < 200; ++i)
            h.host.processStereoSidechain (1.0, -1.0, 0.5, 0.25, outL, outR);
        EXPECT_NEAR (outL, 1.0, 1e-3);
        EXPECT_NEAR (outR, -1.0, 1e-3);
        EXPECT_EQ (h.a().lastKey[0], 0.5);
        EXPECT_EQ (h.a().lastKey[1], 0.25);
        for (int i = 0; i < 200; ++i)
            h.host.processMonoSidechain (0.75, 2.0, mono);
        EXPECT_NEAR (mono, 0.75, 1e-3);
        EXPECT_NEAR (h.a().lastKey[0], 2.0, 1e-3) << "the mono key goes through its own resampler";
        EXPECT_EQ (h.a().frames - frames, 400L * factor);

        // A crossfade takes the same host time at every factor.
        h.host.setParam (KVP.ch_mode, 1.0f);
        int samples = 0;
        do
        {
            h.step();
            ++samples;
        } while (! (h.finished() && h.v() == 0.0f) && samples < 100);
        EXPECT_GE (samples, 40);
        EXPECT_LE (samples, 42);
    }
}

//==============================================================================
// The product's restart changes, on the real engine

TEST_F (SorvaneTest, RestartChangeCrossfadesWithoutAJump)
{
    const double rate = 44100;
    const int block = 441;
    const int before = 20 * block; // A runs past its latency
    const int frames = before + 52 * block;
    const auto left = signal (frames, rate, 0.1, { { 100, 0.4 }, { 2000, 0.2 } }, 1);
    const auto right = signal (frames, rate, 0.1, { { 300, 0.4 } }, 2);

    for (const int index : { KVP.ch_mode, KVP.sidechain })
    {
        SCOPED_TRACE (index);
        auto p = make (rate, block, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
        const int latency = p->getLatencySamples();
        Audio<float> a (*p, frames);
        a.setMain (0, left);
        a.setMain (1, right);
        a.setKey (0, right); // a key unlike the main input: with Depth 0 it must change nothing
        a.process (*p, block, 0, before);
        ASSERT_EQ (p->host.crossfadeValue(), 1.0f);

        setParam (*p, index, 1);
        std::vector<float> v;
        for (int s = before; s < frames; s += block)
        {
            a.process (*p, block, s, block);
            v.push_back (p->host.crossfadeValue());
        }

        // Two latencies of waiting (8192 samples: 18 blocks and a bit), then
        // 300 ms (13230 samples) of fading: done within 49 blocks.
        EXPECT_EQ (v[17], 1.0f);
        EXPECT_LT (v[18], 1.0f);
        EXPECT_GT (v[47], 0.0f);
        EXPECT_EQ (v[48], 0.0f);
        EXPECT_TRUE (std::is_sorted (v.rbegin(), v.rend()));
        EXPECT_FLOAT_EQ (entryValue (p->host.instances[1].paramStack, index), 1.0f);
        EXPECT_FLOAT_EQ (entryValue (p->host.instances[0].paramStack, index), 0.0f);
        EXPECT_EQ (p->host.linkedInstance, 1);
        EXPECT_DOUBLE_EQ (p->getTailLengthSeconds(), latency / rate) << "read from B now";

        // Both instances give the delayed input once primed, so the output never
        // leaves it: the incoming instance's silent start is never heard.
        EXPECT_LT (maxDelayedError (a.channel (0), left, latency, latency, frames), 1e-4);
        EXPECT_LT (maxDelayedError (a.channel (1), right, latency, latency, frames), 1e-4);
    }
}
