#include "SorvaneTestSupport.h"
#include "dsp/KV_FFTPlans.h"
#include "support/AllocationCounter.h"

#include <atomic>
#include <functional>
#include <future>
#include <thread>

using namespace sorvane_test;

using SorvaneProcessorTest = SorvaneTest;

namespace
{
const auto mono = juce::AudioChannelSet::mono();
const auto stereo = juce::AudioChannelSet::stereo();
const auto disabled = juce::AudioChannelSet::disabled();

constexpr int doubleSPreset = 2;

// How far two renders of one state may differ when one ran on FFTW's
// estimated transforms and the other on measured ones (the README's figure,
// of full scale).
constexpr double renderRounding = 5e-6;

// The applied gain of the instance carrying the output at a frequency, in dB.
double gainDbAt (SorvaneProcessor& p, double hz, int channel = 0)
{
    const auto& algo = p.host.activeInstance();
    const auto k = arma::index_min (arma::abs (arma::log (algo.gridFreqs / hz)));
    return 20.0 * std::log10 (algo.gains (k, static_cast<arma::uword> (channel)));
}

// A play head whose position the test moves.
struct TestPlayHead : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! known)
            return {};
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setTimeInSamples (time);
        info.setBpm (bpm);
        return info;
    }

    bool known = true;
    bool playing = false;
    juce::int64 time = 0;
    double bpm = 120.0;
};
} // namespace

//==============================================================================
// Rate set-up, latency and the pure delay of a neutral setting

TEST_F (SorvaneProcessorTest, RateSetsLatencyDelaysAndRamps)
{
    struct Case
    {
        double rate;
        int latency;
        int rampStep;
    };
    for (const Case c : { Case { 32000, 4096, 64 }, Case { 44100, 4096, 88 }, Case { 48000, 4096, 96 },
                          Case { 96000, 8192, 192 } })
    {
        SCOPED_TRACE (c.rate);
        auto p = make (c.rate, 512);

        EXPECT_EQ (p->getLatencySamples(), c.latency);
        EXPECT_EQ (p->m_latency, c.latency);
        EXPECT_DOUBLE_EQ (p->getTailLengthSeconds(), c.latency / c.rate);

        // The dry path lines up with the engine, on a ring that wraps with a mask.
        EXPECT_EQ (p->m_dryDelay.getLength(), 2 * c.latency);
        EXPECT_EQ (p->m_dryDelay.getDelay(), c.latency);

        // A restart waits for two latencies of the incoming instance, then fades over 300 ms.
        EXPECT_FLOAT_EQ (p->host.fadeWindowMs, 300.0f);
        EXPECT_FLOAT_EQ (p->host.fadeWaitMs, static_cast<float> (2.0 * c.latency * 1000.0 / c.rate));

        // Twice the tail at this rate plus 50 ms, even on the first preparation
        // at a rate other than the one the engine was built for.
        EXPECT_NEAR (p->m_holdSamples, 2.0 * c.latency + 0.05 * c.rate, 1e-6);

        // The impulse comes out at the latency, once, whole.
        const int frames = c.latency + 2048;
        Audio<float> a (*p, frames);
        Channel impulse (static_cast<size_t> (frames), 0.0);
        impulse[0] = 1.0;
        a.setMain (0, impulse);
        a.process (*p, 512);
        const auto out = a.channel (0);
        EXPECT_NEAR (out[static_cast<size_t> (c.latency)], 1.0, 1e-4);
        EXPECT_EQ (maxAbs (out, 0, c.latency), 0.0) << "nothing before the latency";
        EXPECT_LT (maxAbs (out, c.latency + 1, frames), 1e-4);
        EXPECT_LT (maxAbs (a.channel (1), 0, frames), 1e-6) << "the silent channel stays silent";
    }
}

// The latency reported is a whole block, a multiple of 8 frames, and true: an
// impulse train comes out exactly that many frames later on every path, the
// processed signal, the Active and the host bypass fades with the dry signal,
// the dry signal alone, and Delta. A path one frame off the other shows as a
// second impulse beside each one (during a fade, or under Delta).
TEST_F (SorvaneProcessorTest, LatencyIsAWholeBlockOnEveryPath)
{
    struct Case
    {
        double rate;
        int latency;
        juce::AudioChannelSet main;
    };
    for (const Case& c : { Case { 22050, 2048, stereo }, Case { 44100, 4096, stereo }, Case { 48000, 4096, mono },
                           Case { 96000, 8192, stereo } })
    {
        SCOPED_TRACE (c.rate);
        auto p = make (c.rate, 512, c.main);
        const int latency = p->getLatencySamples();
        EXPECT_EQ (latency, c.latency);
        EXPECT_EQ (latency % 8, 0);
        EXPECT_EQ (p->host.oversamplingFactor, 1) << "the engine runs at the host rate, without the half-band filters";

        // Each step runs 300 ms after the change that starts it (a fade takes 200).
        enum Step { processed, activeOff, activeOn, bypassed, unbypassed, delta };
        const int stepFrames = (static_cast<int> (0.3 * c.rate) + 511) / 512 * 512;
        const int first = (latency + 511) / 512 * 512; // processed, past the engine's fill
        const int frames = first + 5 * stepFrames;
        const int period = 997;
        Channel left (static_cast<size_t> (frames), 0.0), right (static_cast<size_t> (frames), 0.0);
        for (int i = 0; i < frames; i += period)
        {
            left[static_cast<size_t> (i)] = 1.0;
            right[static_cast<size_t> (i)] = -0.5;
        }

        Audio<float> a (*p, frames + latency);
        a.setMain (0, left);
        if (a.numMain > 1)
            a.setMain (1, right);
        int start = 0;
        for (const Step step : { processed, activeOff, activeOn, bypassed, unbypassed, delta })
        {
            if (step == activeOff || step == activeOn)
                setParam (*p, KVP.active, step == activeOn ? 1 : 0);
            if (step == delta)
                setParam (*p, KVP.delta, 1);
            const int n = step == processed ? first : step == delta ? stepFrames + latency : stepFrames;
            a.process (*p, 512, start, n, step == bypassed);
            start += n;
        }

        for (int ch = 0; ch < a.numMain; ++ch)
        {
            SCOPED_TRACE (ch);
            const auto out = a.channel (ch);
            const auto& in = ch == 0 ? left : right;
            const int deltaFrom = first + 4 * stepFrames; // where Delta's output starts
            EXPECT_EQ (maxAbs (out, 0, latency), 0.0) << "nothing before the latency";
            EXPECT_LT (maxDelayedError (out, in, latency, latency, deltaFrom), 1e-4)
                << "processed, fading to dry and back, dry, bypassed";
            // Under Delta the output is the processed signal less Delta's share of
            // the dry one, which ramps in: each impulse where it was, no other.
            for (int i = deltaFrom; i < frames + latency; ++i)
            {
                if ((i - latency) % period != 0)
                {
                    ASSERT_LT (std::abs (out[static_cast<size_t> (i)]), 1e-4) << "frame " << i;
                }
            }
            EXPECT_LT (maxAbs (out, deltaFrom + stepFrames, frames + latency), 1e-4) << "Delta, ramped in, leaves nothing";
        }
    }
}

TEST_F (SorvaneProcessorTest, EnginesSetUpWhenPreparedAtThatRate)
{
    // A host that creates the processor (a scan does no more) waits for no
    // set-up of the engine instances: they take their memory when prepared,
    // at the rate prepared at. The latency of the default rate is known before.
    SorvaneProcessor p;
    EXPECT_EQ (p.getLatencySamples(), 4096);
    for (const auto& algo : p.host.instances)
        EXPECT_TRUE (algo.filters.empty() && algo.blockSize == 0);

    p.prepareToPlay (96000, 512);
    EXPECT_EQ (p.getLatencySamples(), 8192);
    for (const auto& algo : p.host.instances)
    {
        EXPECT_EQ (algo.processingRate, 96000);
        EXPECT_EQ (algo.blockSize, 8192);
        EXPECT_EQ (algo.filters.size(), 2u);
    }
}

TEST_F (SorvaneProcessorTest, MasterStackFollowsTheRate)
{
    // Ramp step: two milliseconds of samples, at least one.
    for (const auto& [rate, step] : { std::pair { 44100.0, 88 }, { 8000.0, 16 }, { 400.0, 1 } })
    {
        SCOPED_TRACE (rate);
        auto p = make (rate, 256);
        const auto& master = p->host.masterStack;
        EXPECT_EQ (master.tickInterval, step);
        EXPECT_FLOAT_EQ (master.sampleRate, static_cast<float> (rate));
        EXPECT_EQ (master.size(), KVPStruct::stackSize);
        for (const auto& e : master.entries)
        {
            EXPECT_EQ (e.tickInterval, step) << e.name;
            EXPECT_FLOAT_EQ (e.sampleRate, static_cast<float> (rate)) << e.name;
        }
        EXPECT_FLOAT_EQ (entryValue (master, KVP.hostSampleRate), static_cast<float> (rate));
        EXPECT_FLOAT_EQ (entryValue (master, KVP.numChannels), 2.0f);
        EXPECT_FLOAT_EQ (entryValue (master, KVP.oversamplingX), 1.0f);

        // The first preparation handed every parameter over: both instances run
        // the preset's values, the rate, and rest on A.
        EXPECT_FLOAT_EQ (p->host.crossfadeValue(), 1.0f);
        for (const auto& algo : p->host.instances)
        {
            EXPECT_EQ (algo.processingRate, static_cast<int> (rate));
            EXPECT_FLOAT_EQ (entryValue (algo.paramStack, KVP.guard), 3.0f);
            EXPECT_FLOAT_EQ (entryValue (algo.paramStack, KVP.bandDepthFreq[0]), 2900.0f);
            EXPECT_FLOAT_EQ (entryValue (algo.paramStack, KVP.active), 1.0f);
        }
    }

    // A mono main bus makes a mono engine.
    auto p = make (44100, 256, mono);
    EXPECT_FLOAT_EQ (entryValue (p->host.masterStack, KVP.numChannels), 1.0f);
    EXPECT_EQ (p->host.instances[0].channelCount, 1);
}

TEST_F (SorvaneProcessorTest, DefaultPresetDelaysAndDeltaLeavesTheDifference)
{
    const int frames = 44100;
    const auto left = signal (frames, 44100, 0.2, { { 440, 0.3 }, { 3000, 0.1 } }, 1);
    const auto right = signal (frames, 44100, 0.2, { { 90, 0.3 } }, 2);

    // Delta forms the difference only while the effect is active and not bypassed.
    struct Case
    {
        const char* name;
        bool delta, activeOff, bypassMaster, bypassedBlocks;
    };
    const Case cases[] = {
        { "plain", false, false, false, false },
        { "delta", true, false, false, false },
        { "delta, Active off", true, true, false, false },
        { "delta, bypass parameter", true, false, true, false },
        { "delta, bypassed blocks", true, false, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = std::make_unique<SorvaneProcessor>();
        ASSERT_TRUE (setBuses (*p, stereo, disabled));
        ASSERT_EQ (paramValue (*p, KVP.depth), 0.0) << "the factory Default does nothing";
        setParam (*p, KVP.delta, c.delta ? 1 : 0);
        setParam (*p, KVP.active, c.activeOff ? 0 : 1);
        setParam (*p, KVP.bypass_master, c.bypassMaster ? 1 : 0);
        p->prepareToPlay (44100, 512);
        const int latency = p->getLatencySamples();

        Audio<float> a (*p, frames);
        a.setMain (0, left);
        a.setMain (1, right);
        a.process (*p, 512, 0, -1, c.bypassedBlocks);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto out = a.channel (ch);
            EXPECT_EQ (maxAbs (out, 0, latency), 0.0) << "zeros while the engine fills";
            if (c.delta && ! c.activeOff && ! c.bypassMaster && ! c.bypassedBlocks)
                EXPECT_LT (maxAbs (out, latency, frames), 1e-4) << "nothing but the difference the engine makes";
            else
                EXPECT_LT (maxDelayedError (out, ch == 0 ? left : right, latency, latency, frames), 1e-4);
        }
    }
}

//==============================================================================
// Active, host bypass and silence

TEST_F (SorvaneProcessorTest, ActiveOffAndHostBypassShareTheFade)
{
    enum How { activeParameter, bypassParameter, bypassedBlocks };
    for (const How how : { activeParameter, bypassParameter, bypassedBlocks })
    {
        SCOPED_TRACE (how);
        auto p = std::make_unique<SorvaneProcessor>();
        ASSERT_TRUE (setBuses (*p, stereo, disabled));
        setParam (*p, KVP.output, 6.0); // the engine's output differs from the dry signal by this gain
        p->prepareToPlay (44100, 441);
        const double g = std::exp (6.0 / 8.68588924407959);

        const int block = 441;
        const int settled = 21 * block; // past the engine's first block, before its third
        Audio<double> a (*p, settled + 2 * block);
        const double dc = 0.25;
        a.setMain (0, Channel (static_cast<size_t> (settled + 2 * block), dc));
        a.process (*p, block, 0, settled);
        ASSERT_NEAR (a.channel (0)[static_cast<size_t> (settled - 1)], dc * g, 1e-4) << "fully processed";

        if (how == activeParameter)
            setParam (*p, KVP.active, 0);
        else if (how == bypassParameter)
            p->getBypassParameter()->setValue (1.0f);

        // Each 10 ms block covers its share of 200 ms of the remaining distance.
        double expected = 1.0;
        for (int b = 0; b < 2; ++b)
        {
            a.process (*p, block, settled + b * block, block, how == bypassedBlocks);
            expected *= 0.95;
            EXPECT_NEAR (p->m_activeFade.getValue(), expected, 1e-4) << "block " << b;
            const double last = a.channel (0)[static_cast<size_t> (settled + (b + 1) * block - 1)];
            EXPECT_NEAR (last, dc * (1.0 + (g - 1.0) * expected), 1e-4) << "block " << b;
        }
        EXPECT_FLOAT_EQ (entryValue (p->host.activeInstance().paramStack, KVP.active), how == bypassedBlocks ? 1.0f : 0.0f);
    }
}

TEST_F (SorvaneProcessorTest, SilenceHoldsThenFadesToAnUntouchedBuffer)
{
    auto p = make (44100, 441);
    EXPECT_DOUBLE_EQ (p->m_holdSamples, 10397.0) << "2 x 4096 + 50 ms";

    const int block = 441;
    auto runBlock = [&] (const Channel& x) {
        Audio<double> a (*p, block);
        a.setMain (0, x);
        a.setMain (1, x);
        a.process (*p, block);
        return a.channel (0);
    };
    const Channel zeros (block, 0.0);
    // Below -140 dBFS, but not the same from sample to sample.
    const auto quiet = signal (block, 44100, 2e-8, {}, 7);
    ASSERT_LT (maxAbs (quiet, 0, block), p->m_silenceThreshold);

    // Right after preparation the hold counts as passed.
    runBlock (zeros);
    EXPECT_FALSE (p->m_processing);

    // Signal, then silence: the engine keeps running for the hold.
    const auto noise = signal (block, 44100, 0.1, {}, 3);
    runBlock (noise);
    EXPECT_TRUE (p->m_processing);
    int held = 0;
    while (held < 100)
    {
        runBlock (zeros);
        if (! p->m_processing)
            break;
        ++held;
    }
    EXPECT_EQ (held, 24) << "23 x 441 < 10395 <= 24 x 441";

    // The silence fade takes 50 ms: five blocks, or one more for rounding.
    int fading = 1;
    while (p->m_adaptiveFade.getValue() > 0.0f && fading < 10)
    {
        runBlock (zeros);
        ++fading;
    }
    EXPECT_GE (fading, 5);
    EXPECT_LE (fading, 6);

    // Idle: the buffer passes untouched and the engine does not run.
    const auto before = p->m_samplesSinceReset;
    EXPECT_EQ (runBlock (quiet), quiet);
    EXPECT_EQ (p->m_samplesSinceReset, before);

    // A block whose peak reaches the threshold is signal and is processed at
    // once, the signal path starting afresh at the frame that reached it.
    Channel atThreshold (block, 0.0);
    atThreshold[100] = p->m_silenceThreshold;
    const auto out = runBlock (atThreshold);
    EXPECT_TRUE (p->m_processing);
    EXPECT_EQ (p->m_silentSamples, 0.0);
    EXPECT_NE (out, atThreshold) << "processed: the input is delayed";
    EXPECT_EQ (p->m_samplesSinceReset, static_cast<uint64_t> (block - 100));

    // The next silence holds and fades again.
    int blocks = 0;
    while (p->m_adaptiveFade.getValue() > 0.0f && blocks < 100)
    {
        runBlock (zeros);
        ++blocks;
    }
    EXPECT_GE (blocks, 24 + 5);
    EXPECT_LE (blocks, 24 + 6);
    EXPECT_EQ (runBlock (quiet), quiet);
}

// The first frame with signal in any main channel ends the rest: signal in one
// channel alone, either one, starts the engine there.
TEST_F (SorvaneProcessorTest, SignalInEitherChannelEndsTheRest)
{
    for (const int channel : { 0, 1 })
    {
        SCOPED_TRACE (channel);
        auto p = make (44100, 441);
        ASSERT_TRUE (p->isAtRest()) << "prepared at rest";
        Audio<double> a (*p, 441);
        Channel x (441, 0.0);
        for (size_t i = 100; i < x.size(); ++i)
            x[i] = 0.1 * std::sin (0.05 * static_cast<double> (i));
        a.setMain (channel, x);
        a.process (*p, 441);
        EXPECT_FALSE (p->isAtRest());
        EXPECT_EQ (p->m_samplesSinceReset, 341u) << "the engine starts at the first frame with signal";
        EXPECT_NE (a.channel (channel), x) << "processed: the input is delayed";
    }
}

// Active switched while the signal path rests, or in the block that ends the
// rest, holds whole from the first frame with signal: nothing sounded at rest,
// so there is nothing to fade from. The output is that of a twin that had the
// new state all along (ran, rested and started again the same way): off, the
// latency-aligned dry signal itself; on, the processed one, with no glide over
// the fade's 200 ms from the state before the rest.
TEST_F (SorvaneProcessorTest, ActiveSwitchedAtRestHoldsFromTheFirstSignal)
{
    const int block = 441;
    const auto input = signal (60 * block, 44100, 0.05, { { 2900, 0.3 } }, 5);
    const int signalFrames = 34 * block; // the latency and the 200 ms after it
    // Output over the signal that follows the rest; the Active value it ran
    // with before the rest, and the one it switches to after `restingBlocks`
    // silent blocks at rest (0: with the block that brings the signal).
    auto run = [&] (int before, int after, int restingBlocks, int& latency) {
        auto p = std::make_unique<SorvaneProcessor>();
        EXPECT_TRUE (setBuses (*p, stereo, disabled));
        setParam (*p, KVP.output, 6.0); // processed and dry differ everywhere
        setParam (*p, KVP.active, before);
        p->prepareToPlay (44100, block);
        latency = p->m_latency.load();

        Audio<double> a (*p, static_cast<int> (input.size()));
        a.setMain (0, input);
        a.setMain (1, input);
        a.process (*p, block, 0, 26 * block); // longer than the fade: it stands at `before`
        auto silentBlock = [&] {
            Audio<double> silence (*p, block);
            silence.process (*p, block);
        };
        for (int b = 0; b < 100 && ! p->isAtRest(); ++b)
            silentBlock();
        EXPECT_TRUE (p->isAtRest());

        setParam (*p, KVP.active, after);
        for (int b = 0; b < restingBlocks; ++b)
            silentBlock();
        EXPECT_TRUE (p->isAtRest());

        Audio<double> out (*p, signalFrames);
        out.setMain (0, input);
        out.setMain (1, input);
        out.process (*p, block);
        return out.channel (0);
    };

    struct Case
    {
        int before, after, restingBlocks;
    };
    for (const auto c : { Case { 1, 0, 2 }, Case { 1, 0, 0 }, Case { 0, 1, 2 }, Case { 0, 1, 0 } })
    {
        SCOPED_TRACE (testing::Message() << "Active " << c.before << " -> " << c.after << " after " << c.restingBlocks << " blocks at rest");
        int latency = 0;
        const auto switched = run (c.before, c.after, c.restingBlocks, latency);
        const auto twin = run (c.after, c.after, c.restingBlocks, latency);
        EXPECT_LT (maxDelayedError (switched, twin, 0, 0, signalFrames), 1e-9);
        if (c.after == 0)
            EXPECT_EQ (maxDelayedError (switched, input, latency, 0, signalFrames), 0.0) << "the dry signal, aligned";
        else
            EXPECT_GT (maxDelayedError (switched, input, latency, latency, signalFrames), 0.05) << "processed";
    }
}

//==============================================================================
// Sidechain and buses

TEST_F (SorvaneProcessorTest, KeyDrivesTheReduction)
{
    const int frames = 44100;
    const auto resonant = signal (frames, 44100, 0.05, { { 2900, 0.3 } }, 1);
    const auto flat = signal (frames, 44100, 0.05, {}, 2);
    Channel inverted (resonant);
    for (auto& v : inverted)
        v = -v;

    struct Case
    {
        const char* name;
        juce::AudioChannelSet main, side;
        bool sidechainOn;
        const Channel *inMain, *keyL, *keyR;
        bool reduced;
    };
    const Case cases[] = {
        { "key drives", stereo, stereo, true, &flat, &resonant, &resonant, true },
        { "key ignored with Sidechain off", stereo, stereo, false, &flat, &resonant, &resonant, false },
        { "main is its own key with Sidechain off", stereo, stereo, false, &resonant, &flat, &flat, true },
        { "main not its key with Sidechain on", stereo, stereo, true, &resonant, &flat, &flat, false },
        { "no sidechain bus: main is the key", stereo, disabled, true, &resonant, nullptr, nullptr, true },
        { "mono key drives a stereo main", stereo, mono, true, &flat, &resonant, nullptr, true },
        { "mono main takes the key's mean", mono, stereo, true, &flat, &resonant, &inverted, false },
        { "mono main, key in one channel", mono, stereo, true, &flat, &resonant, &flat, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = std::make_unique<SorvaneProcessor>();
        ASSERT_TRUE (setBuses (*p, c.main, c.side));
        p->m_dado_param_manager.selectPresetFromUI (doubleSPreset);
        setParam (*p, KVP.sidechain, c.sidechainOn ? 1 : 0);
        p->prepareToPlay (44100, 512);

        Audio<float> a (*p, frames);
        for (int ch = 0; ch < a.numMain; ++ch)
            a.setMain (ch, *c.inMain);
        if (c.keyL != nullptr)
            a.setKey (0, *c.keyL);
        if (c.keyR != nullptr)
            a.setKey (1, *c.keyR);
        a.process (*p, 512);

        for (int ch = 0; ch < a.numMain; ++ch)
        {
            if (c.reduced)
                EXPECT_LT (gainDbAt (*p, 2900, ch), -3.0) << "channel " << ch;
            else
                EXPECT_GT (gainDbAt (*p, 2900, ch), -0.5) << "channel " << ch;
        }
    }
}

TEST_F (SorvaneProcessorTest, AcceptsMonoOrStereoWithAnOptionalSidechain)
{
    SorvaneProcessor p;
    const auto surround = juce::AudioChannelSet::create5point1();
    struct Case
    {
        juce::AudioChannelSet in, side, out;
        bool accepted;
    };
    const Case cases[] = {
        { mono, disabled, mono, true },
        { stereo, disabled, stereo, true },
        { stereo, mono, stereo, true },
        { stereo, stereo, stereo, true },
        { mono, stereo, mono, true },
        { mono, disabled, stereo, false },
        { stereo, disabled, mono, false },
        { surround, disabled, surround, false },
        { stereo, surround, stereo, false },
        { disabled, disabled, disabled, false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.inputBuses.add (c.side);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " + " << c.side.getDescription() << " -> " << c.out.getDescription();
    }

    // Without an output bus, or without any input bus, nothing works.
    juce::AudioProcessor::BusesLayout noOutput;
    noOutput.inputBuses.add (stereo);
    EXPECT_FALSE (p.isBusesLayoutSupported (noOutput));
    juce::AudioProcessor::BusesLayout noInput;
    noInput.outputBuses.add (stereo);
    EXPECT_FALSE (p.isBusesLayoutSupported (noInput));

    // The constructed buses: stereo in, stereo sidechain, stereo out.
    EXPECT_EQ (p.getBusCount (true), 2);
    EXPECT_EQ (p.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (p.getTotalNumInputChannels(), 4);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
}

//==============================================================================
// The hand-over of parameter changes

TEST_F (SorvaneProcessorTest, ActiveCombinesWithBypassMaster)
{
    auto p = make (44100, 512);
    auto& master = p->host.masterStack;
    struct Case
    {
        int active, bypass;
        float entry;
    };
    for (const Case c : { Case { 1, 0, 1.0f }, Case { 1, 1, 0.0f }, Case { 0, 0, 0.0f }, Case { 0, 1, 0.0f } })
    {
        for (const int changed : { KVP.active, KVP.bypass_master })
        {
            SCOPED_TRACE (testing::Message() << "active " << c.active << ", bypass " << c.bypass << ", changed " << changed);
            setParam (*p, KVP.active, 1 - c.active); // the other way round first
            setParam (*p, KVP.bypass_master, 1 - c.bypass);
            p->processParameterChange (changed);
            setParam (*p, KVP.active, c.active);
            setParam (*p, KVP.bypass_master, c.bypass);
            p->processParameterChange (changed);
            EXPECT_FLOAT_EQ (entryValue (master, KVP.active), c.entry);
            EXPECT_FLOAT_EQ (entryValue (p->host.instances[0].paramStack, KVP.active), c.entry);
            EXPECT_FLOAT_EQ (entryValue (master, KVP.bypass_master), 1.0f) << "never written after construction";
        }
    }
}

TEST_F (SorvaneProcessorTest, ChangesReachTheStacksByKind)
{
    auto p = make (44100, 512);
    auto& host = p->host;
    auto& a = host.instances[0].paramStack;
    auto& b = host.instances[1].paramStack;
    ASSERT_FLOAT_EQ (host.crossfadeValue(), 1.0f);
    ASSERT_TRUE (host.crossfadeManager.isFinished());

    // A restart change stays in the master stack until the host fades over.
    for (const int index : { KVP.ch_mode, KVP.sidechain })
    {
        SCOPED_TRACE (index);
        const int countA = a.changeCount, countB = b.changeCount;
        setParam (*p, index, 1);
        p->processParameterChange (index);
        EXPECT_FLOAT_EQ (entryValue (host.masterStack, index), 1.0f);
        EXPECT_FLOAT_EQ (entryValue (a, index), 0.0f);
        EXPECT_FLOAT_EQ (entryValue (b, index), 0.0f);
        EXPECT_EQ (a.changeCount, countA);
        EXPECT_EQ (b.changeCount, countB);
        EXPECT_GT (host.masterStack.kindCounts[KV_ParameterStack::crossfade], 0);
    }

    // A plain change while resting on A ramps in A and leaves the silent B alone.
    const float bDepth = entryValue (b, KVP.depth);
    setParam (*p, KVP.depth, 4.0);
    p->processParameterChange (KVP.depth);
    EXPECT_FLOAT_EQ (entryValue (host.masterStack, KVP.depth), 4.0f) << "the master at once";
    const auto* e = a.find (KVP.depth);
    EXPECT_TRUE (e->ramping);
    EXPECT_FLOAT_EQ (e->target, 4.0f);
    EXPECT_EQ (e->rampTimeMs, 10);
    EXPECT_FLOAT_EQ (entryValue (b, KVP.depth), bDepth);
    EXPECT_FALSE (b.find (KVP.depth)->ramping);

    // Point values go through unchanged, the Guard value under its own label.
    setParam (*p, KVP.bandGuardValue[2], 7.5);
    p->processParameterChange (KVP.bandGuardValue[2]);
    EXPECT_FLOAT_EQ (entryValue (a, KVP.bandGuardValue[2]), 7.5f);
    EXPECT_EQ (a.find (KVP.bandGuardValue[2])->name, "bandGuardPerc_2");
}

TEST_F (SorvaneProcessorTest, RampsTakeTheirTimeAtEveryRate)
{
    // Depth ramps over 10 ms, Delta over 200 ms, in the instance that runs.
    for (const double rate : { 44100.0, 96000.0, 22050.0 })
    {
        SCOPED_TRACE (rate);
        auto p = make (rate, 64);
        const auto& a = p->host.instances[0].paramStack;
        EXPECT_EQ (a.tickInterval, p->host.masterStack.tickInterval);

        Audio<float> audio (*p, 64);
        audio.setMain (0, signal (64, rate, 0.1, {}, 1)); // signal keeps the engine running
        audio.process (*p, 64);
        setParam (*p, KVP.depth, 4.0);
        setParam (*p, KVP.delta, 1.0);
        int depthSamples = 0, deltaSamples = 0;
        for (int s = 64; entryValue (a, KVP.delta) < 1.0f && s < 2 * rate; s += 64)
        {
            audio.setMain (0, signal (64, rate, 0.1, {}, static_cast<unsigned> (s)));
            audio.process (*p, 64);
            if (entryValue (a, KVP.depth) < 4.0f)
                depthSamples = s;
            deltaSamples = s;
        }
        EXPECT_GE (depthSamples, 0.008 * rate);
        EXPECT_LE (depthSamples, 0.015 * rate);
        EXPECT_GE (deltaSamples, 0.19 * rate);
        EXPECT_LE (deltaSamples, 0.21 * rate);
    }
}

TEST_F (SorvaneProcessorTest, IndicesWithoutAParameterChangeNothing)
{
    auto p = make (44100, 512);
    auto snapshot = [&] {
        std::vector<std::tuple<float, float, bool>> s;
        for (const auto* stack : { &p->host.masterStack, &p->host.instances[0].paramStack, &p->host.instances[1].paramStack })
        {
            for (const auto& e : stack->entries)
                s.emplace_back (e.value, e.target, e.changed);
            s.emplace_back (static_cast<float> (stack->changeCount), 0.0f, false);
        }
        return s;
    };
    const auto before = snapshot();
    for (const int index : { QuendalAudioProcessor::bandsChangedIndex, -1, KVPStruct::stackSize, KVP.hostSampleRate,
                             KVP.latencySamples, KVP.numChannels, KVP.oversamplingX })
    {
        SCOPED_TRACE (index);
        p->processParameterChange (index);
        EXPECT_EQ (snapshot(), before);
    }

    // The rate did not go: the next block runs at 44.1 kHz.
    Audio<float> a (*p, 512);
    a.process (*p, 512);
    EXPECT_FLOAT_EQ (entryValue (p->host.masterStack, KVP.hostSampleRate), 44100.0f);
    EXPECT_EQ (p->host.instances[0].processingRate, 44100);
    EXPECT_EQ (p->host.oversamplingFactor, 1);
}

TEST_F (SorvaneProcessorTest, OversamplingStepsByRate)
{
    struct Case
    {
        int quality, rate, factor;
    };
    const Case cases[] = {
        { 0, 44100, 1 },  { -1, 44100, 1 }, { 1, 44100, 2 }, { 2, 44100, 4 },  { 3, 44100, 8 },
        { 7, 44100, 8 },  { 1, 48000, 2 },  { 1, 48001, 1 }, { 2, 96000, 2 },  { 3, 96000, 4 },
        { 0, 96000, 1 },  { 1, 96001, 1 },  { 2, 192000, 1 }, { 3, 96001, 2 }, { 3, 192000, 2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SorvaneProcessor::oversamplingFactorFor (c.quality, c.rate), c.factor)
            << "quality " << c.quality << " at " << c.rate;
}

//==============================================================================
// Processing paths

TEST_F (SorvaneProcessorTest, FloatAndDoubleBlocksAgree)
{
    const int frames = 44100;
    const auto left = signal (frames, 44100, 0.05, { { 2900, 0.3 }, { 986, 0.2 } }, 4);
    const auto right = signal (frames, 44100, 0.05, { { 2900, 0.2 } }, 5);

    auto run = [&] (auto sample) {
        using T = decltype (sample);
        auto p = std::make_unique<SorvaneProcessor>();
        EXPECT_TRUE (setBuses (*p, stereo, disabled));
        p->m_dado_param_manager.selectPresetFromUI (doubleSPreset);
        p->prepareToPlay (44100, 512);
        Audio<T> a (*p, frames);
        // Float-valued input, so both paths see the same samples.
        Channel l (left), r (right);
        for (auto* ch : { &l, &r })
            for (auto& v : *ch)
                v = static_cast<float> (v);
        a.setMain (0, l);
        a.setMain (1, r);
        a.process (*p, 512);
        return std::pair { a.channel (0), a.channel (1) };
    };
    const auto f = run (0.0f);
    const auto d = run (0.0);
    for (int i = 0; i < frames; ++i)
    {
        const auto k = static_cast<size_t> (i);
        ASSERT_NEAR (f.first[k], d.first[k], 1e-6 * std::max (1.0, std::abs (d.first[k]))) << i;
        ASSERT_NEAR (f.second[k], d.second[k], 1e-6 * std::max (1.0, std::abs (d.second[k]))) << i;
    }
}

TEST_F (SorvaneProcessorTest, PlaybackStartResetsTheSignalPath)
{
    auto p = make (44100, 512);
    TestPlayHead head;
    p->setPlayHead (&head);
    Audio<float> a (*p, 2048);
    const auto input = signal (2048, 44100, 0.1, {}, 1); // signal: the silence detection stays out of the way
    // Whether the block reset the signal path at its start.
    auto step = [&] (bool playing, juce::int64 time, int blockSize = 512) {
        head.playing = playing;
        head.time = time;
        a.setMain (0, input); // the block before wrote its output over it
        const auto before = p->m_samplesSinceReset;
        a.process (*p, blockSize, 0, blockSize);
        return p->m_samplesSinceReset < before + static_cast<uint64_t> (blockSize);
    };

    EXPECT_FALSE (step (false, 0));
    EXPECT_FALSE (step (false, 0));
    EXPECT_TRUE (step (true, 0)) << "playback starts";
    EXPECT_FALSE (step (true, 512));
    EXPECT_FALSE (step (true, 1024 + 2 * 4096)) << "a jump of exactly twice the latency is no jump";
    EXPECT_TRUE (step (true, 100000)) << "forward jump";
    EXPECT_FALSE (step (true, 0)) << "looping back";
    head.bpm = 90.0;
    EXPECT_FALSE (step (true, 200000)) << "a tempo change explains the jump";
    EXPECT_FALSE (step (true, 200512));
    EXPECT_FALSE (step (false, 0));

    // Stopped, a block longer than any before only grows the largest block size.
    EXPECT_FALSE (step (false, 0, 2048));
    EXPECT_EQ (p->m_maxBlockSize, 2048);

    // A play head without a position leaves the detection alone.
    head.known = false;
    EXPECT_FALSE (step (true, 0));
    head.known = true;
    EXPECT_TRUE (step (true, 0)) << "the stop above still counts";
    p->setPlayHead (nullptr);
}

// Playback that starts puts the signal path at rest, as a fresh preparation
// does: what the engine does next follows from the input alone. Silence then
// passes untouched, and the engine starts at the first frame with signal.
TEST_F (SorvaneProcessorTest, PlaybackStartPutsTheSignalPathAtRest)
{
    auto p = make (44100, 512);
    TestPlayHead head;
    p->setPlayHead (&head);
    const auto input = signal (512, 44100, 0.1, {}, 1);
    auto run = [&] (bool playing, int signalFrom) {
        head.playing = playing;
        Audio<float> a (*p, 512);
        Channel x (512, 0.0);
        std::copy (input.begin() + signalFrom, input.end(), x.begin() + signalFrom);
        a.setMain (0, x);
        a.setMain (1, x);
        a.process (*p, 512);
        return a.channel (0);
    };
    for (int b = 0; b < 4; ++b)
        run (false, 0);
    ASSERT_FALSE (p->isAtRest()) << "running before playback";

    const Channel silence (512, 0.0);
    EXPECT_EQ (run (true, 512), silence);
    EXPECT_TRUE (p->isAtRest()) << "playback started on silence: at rest";
    EXPECT_EQ (p->m_samplesSinceReset, 0u);

    run (false, 512);
    run (true, 200);
    EXPECT_FALSE (p->isAtRest());
    EXPECT_EQ (p->m_samplesSinceReset, 312u) << "playback started: the engine starts at the signal";
    p->setPlayHead (nullptr);
}

//==============================================================================
// Real time

TEST_F (SorvaneProcessorTest, BlocksAllocateNothingAfterPreparation)
{
    auto p = std::make_unique<SorvaneProcessor>();
    ASSERT_TRUE (setBuses (*p, stereo, stereo));
    p->m_dado_param_manager.selectPresetFromUI (doubleSPreset);
    TestPlayHead head;
    p->setPlayHead (&head);
    p->prepareToPlay (44100, 512);

    const int frames = 44100;
    Audio<float> a (*p, frames);
    a.setMain (0, signal (frames, 44100, 0.05, { { 2900, 0.3 } }, 1));
    a.setMain (1, signal (frames, 44100, 0.05, { { 2900, 0.3 } }, 2));
    a.setKey (0, signal (frames, 44100, 0.05, { { 986, 0.3 } }, 3));
    Audio<double> d (*p, 4096);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (a.buffer.getArrayOfWritePointers(), a.buffer.getNumChannels(), 0, 512);
    juce::AudioBuffer<float> silence (a.buffer.getNumChannels(), 512);
    silence.clear();

    // Every path a block can take: plain, parameter ramps, a restart with its
    // crossfade, Delta, bypass, playback start, the silence fade and idle.
    // `midway` runs between two blocks of the stream, as host automation lands.
    // The blocks write their output over the input: every run starts from a copy.
    const juce::AudioBuffer<float> original (a.buffer);
    auto runAll = [&] (const std::function<void (int)>& midway) {
        const juce::ScopedLock sl (p->getCallbackLock());
        for (int c = 0; c < a.buffer.getNumChannels(); ++c)
            a.buffer.copyFrom (c, 0, original, c, 0, frames);
        head.playing = true;
        for (int s = 0; s < frames; s += 512)
        {
            juce::AudioBuffer<float> view (a.buffer.getArrayOfWritePointers(), a.buffer.getNumChannels(), s,
                                           std::min (512, frames - s));
            head.time += 512;
            midway (s / 512);
            if (s == 512 * 20)
                p->processBlockBypassed (view, midi);
            else
                p->processBlock (view, midi);
        }
        d.process (*p, 512);
        for (int i = 0; i < 40; ++i)
            p->processBlock (silence, midi);
    };
    const auto nothing = [] (int) {};

    // The warm-up: the very first blocks after preparation, with nothing learnt yet.
    {
        ScopedAllocationCounter counter;
        runAll (nothing);
        EXPECT_EQ (counter.count(), 0u) << "warm-up";
    }

    setParam (*p, KVP.depth, 3.0);
    setParam (*p, KVP.delta, 1);
    setParam (*p, KVP.ch_mode, 1);
    setParam (*p, KVP.sidechain, 1);
    setParam (*p, KVP.bands, 24.0);
    setParam (*p, KVP.bandDepthFreq[0], 5000.0);
    head.playing = false;
    {
        ScopedAllocationCounter counter;
        runAll (nothing);
        EXPECT_EQ (counter.count(), 0u) << "changes applied by the first block";
    }

    // Channel Mode and Sidechain switched while audio runs: each starts a
    // crossfade between the two engine instances, one of them mid-fade.
    {
        ScopedAllocationCounter counter;
        runAll ([&] (int block) {
            if (block == 5)
                setParam (*p, KVP.ch_mode, 0);
            if (block == 6)
                setParam (*p, KVP.sidechain, 0);
            if (block == 40)
                setParam (*p, KVP.ch_mode, 1);
            if (block == 41)
                setParam (*p, KVP.sidechain, 1);
        });
        EXPECT_EQ (counter.count(), 0u) << "crossfades";
    }
    EXPECT_FLOAT_EQ (entryValue (p->host.masterStack, KVP.ch_mode), 1.0f) << "the changes went through";
    EXPECT_FLOAT_EQ (entryValue (p->host.activeInstance().paramStack, KVP.ch_mode), 1.0f)
        << "and the instance that took over has them";
    EXPECT_FALSE (p->m_processing) << "ended idle";
    p->setPlayHead (nullptr);
}

// Leaving rest restarts the engine on the audio thread. A rate or channel
// change (a new preparation), or a change of the oversampling entry, made while
// at rest is set up before it: the block that leaves rest allocates nothing.
TEST_F (SorvaneProcessorTest, LeavingRestSetsNothingUp)
{
    struct Case
    {
        const char* name;
        double rate;
        juce::AudioChannelSet main;
        bool oversamplingIndex;
    };
    const Case cases[] = { { "rate", 96000, stereo, false },
                           { "channels", 44100, mono, false },
                           { "rate and channels", 48000, mono, false },
                           { "the oversampling entry's change", 44100, stereo, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = make (44100, 512);
        const int frames = 44100;
        {
            Audio<float> a (*p, frames);
            a.setMain (0, signal (frames, 44100, 0.1, {}, 1));
            a.setMain (1, signal (frames, 44100, 0.1, {}, 2));
            a.process (*p, 512);
            Audio<float> quiet (*p, frames);
            quiet.process (*p, 512);
            ASSERT_TRUE (p->isAtRest());
        }

        // At rest: the host prepares anew, as it does for a rate or layout change.
        p->releaseResources();
        ASSERT_TRUE (setBuses (*p, c.main, disabled));
        p->prepareToPlay (c.rate, 512);
        setParam (*p, KVP.depth, 4.0);
        setParam (*p, KVP.bands, 24.0);
        Audio<float> a (*p, 1024);
        a.process (*p, 512, 0, 512); // at rest, the changes all go in
        ASSERT_TRUE (p->isAtRest());
        if (c.oversamplingIndex)
        {
            const juce::ScopedLock sl (p->getCallbackLock());
            p->processParameterChange (KVP.oversamplingX);
        }

        for (int ch = 0; ch < a.numMain; ++ch)
            a.setMain (ch, signal (1024, c.rate, 0.1, {}, 3 + static_cast<unsigned> (ch)));
        {
            ScopedAllocationCounter counter;
            a.process (*p, 512, 512, 512);
            EXPECT_EQ (counter.count(), 0u) << "the block that leaves rest";
        }
        EXPECT_FALSE (p->isAtRest());
        const auto& algo = p->host.activeInstance();
        EXPECT_EQ (algo.processingRate, static_cast<int> (c.rate));
        EXPECT_EQ (algo.channelCount, c.main.size());
        EXPECT_EQ (p->host.oversamplingFactor, 1);
        EXPECT_FLOAT_EQ (entryValue (algo.paramStack, KVP.depth), 4.0f);
    }
}

TEST_F (SorvaneProcessorTest, BlocksRunWhileAnotherThreadHoldsTheParameterLock)
{
    auto p = make (44100, 512);
    Audio<float> a (*p, 512 * 8);
    a.setMain (0, signal (512 * 8, 44100, 0.1, {}, 1));
    setParam (*p, KVP.depth, 5.0);

    std::promise<void> held, release;
    std::thread editor ([&] {
        const juce::ScopedLock sl (p->m_dado_param_manager.getLock());
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();

    auto audio = std::async (std::launch::async, [&] { a.process (*p, 512, 0, 512 * 4); });
    const bool finished = audio.wait_for (std::chrono::seconds (60)) == std::future_status::ready;
    EXPECT_TRUE (finished) << "the audio thread waited for the lock";
    EXPECT_FLOAT_EQ (entryValue (p->host.masterStack, KVP.depth), 0.0f) << "the change waits for the next block";
    release.set_value();
    editor.join();
    audio.wait();

    a.process (*p, 512, 512 * 4, 512);
    EXPECT_FLOAT_EQ (entryValue (p->host.masterStack, KVP.depth), 5.0f);
}

//==============================================================================
// Saved state

// Renders of one state agree sample for sample on the same transforms, which
// every instance of a process shares. Only in the first seconds of the first
// session on a machine do FFTW's estimated transforms give way to measured
// ones, which round differently: a render from before that switch and one
// from after agree to within the README's figure, not sample for sample.
TEST_F (SorvaneProcessorTest, RestoredStateGivesTheSameParametersAndOutput)
{
    // Estimated transforms for the first two renders, whatever this process
    // measured before: the measurer waits until they are done.
    auto measurerHeld = std::make_unique<KV_FFTPlans::Hold>();

    juce::MemoryBlock state;
    std::vector<double> values;
    {
        SorvaneProcessor original;
        original.m_dado_param_manager.selectPresetFromUI (doubleSPreset);
        setParam (original, KVP.depth, 6.5);
        setParam (original, KVP.ch_mode, 1);
        setParam (original, KVP.ch_weight_ms, 40);
        setParam (original, KVP.output, -2.0);
        setParam (original, KVP.bandTimingValue[7], 250);
        original.getStateInformation (state);
        for (int i = 0; i < KVP.numParameters; ++i)
            values.push_back (paramValue (original, i));
    }
    ASSERT_GT (state.getSize(), 0u);

    const int frames = 44100;
    const auto left = signal (frames, 44100, 0.05, { { 2900, 0.3 } }, 1);
    const auto right = signal (frames, 44100, 0.05, { { 986, 0.3 } }, 2);
    auto prepare = [&] (SorvaneProcessor& p) {
        EXPECT_TRUE (setBuses (p, stereo, disabled));
        p.prepareToPlay (44100, 512);
    };
    auto render = [&] (SorvaneProcessor& p) {
        Audio<float> a (p, frames);
        a.setMain (0, left);
        a.setMain (1, right);
        a.process (p, 512);
        return std::pair { a.channel (0), a.channel (1) };
    };
    auto restore = [&] {
        auto p = std::make_unique<SorvaneProcessor>();
        p->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        for (int i = 0; i < KVP.numParameters; ++i)
            EXPECT_EQ (paramValue (*p, i), values[static_cast<size_t> (i)]) << p->m_dado_param_manager.getParameter (i)->getName();
        prepare (*p);
        return p;
    };
    auto measured = [] (SorvaneProcessor& p) { return p.host.activeInstance().usesMeasuredTransforms(); };

    // The reference: a processor set up like the original, directly.
    SorvaneProcessor reference;
    reference.m_dado_param_manager.selectPresetFromUI (doubleSPreset);
    setParam (reference, KVP.depth, 6.5);
    setParam (reference, KVP.ch_mode, 1);
    setParam (reference, KVP.ch_weight_ms, 40);
    setParam (reference, KVP.output, -2.0);
    setParam (reference, KVP.bandTimingValue[7], 250);
    prepare (reference);
    PFFFTBase<float>::use_estimated_plans();
    ASSERT_FALSE (measured (reference));
    const auto expected = render (reference);

    const auto restored = restore();
    ASSERT_FALSE (measured (*restored));
    EXPECT_EQ (render (*restored), expected) << "on the same transforms";
    EXPECT_LT (gainDbAt (*restored, 2900), -1.0) << "the restored settings do process";

    // The measured transforms arrive; a render on them against the one before.
    measurerHeld.reset();
    ASSERT_TRUE (KV_FFTPlans::waitUntilIdle (300.0));
    const auto later = restore();
    ASSERT_TRUE (measured (*later));
    const auto out = render (*later);
    double worst = 0.0;
    for (const auto& [a, b] : { std::pair { &out.first, &expected.first }, std::pair { &out.second, &expected.second } })
        for (size_t i = 0; i < a->size(); ++i)
            worst = std::max (worst, std::abs ((*a)[i] - (*b)[i]));
    EXPECT_LE (worst, renderRounding) << "across the switch to measured transforms";
}
