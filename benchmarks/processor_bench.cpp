#include "dsp/KV_FFTPlans.h"
#include "processor/PluginProcessor.h"
#include "support/TestHome.h" // tests/support: HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME in a temporary folder

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

// The whole product processor as a host runs it: the default buses (stereo
// main, stereo sidechain fed silence with Sidechain off), the "Double S"
// factory preset, stereo noise with resonances at 48 kHz, each block under the
// callback lock. Every processBlock call is timed on its own, so besides the
// real-time factor the worst call shows against its deadline and against one
// block's work (the mean time the processor spends per 4096 frames, the
// engine's block): the engine does a block's analysis and filter design in
// the call that completes the block and its transforms in the next one, which
// at 64-frame buffers are the calls that risk a dropout.
//
// The worst single call of a run also carries whatever else the machine did
// meanwhile (an interrupt, another process). Each pass therefore starts from
// the same prepared state, so call i does the same work in every pass, and the
// "steady" worst call is the largest over i of the fastest of the passes'
// call i: the worst the processor itself causes while it streams. The first
// two engine blocks after a preparation are left out of it (the first block
// designs its filter at once, with no old filter to fade from, and runs on
// cold caches) and reported on their own as the first-block call.
namespace
{
constexpr double hostRate = 48000.0;
constexpr double seconds = 20.0;
constexpr int doubleSPreset = 2;
constexpr int engineBlock = 4096; // frames per engine block at 48 kHz
constexpr int passes = 5;

const juce::AudioBuffer<float>& testSignal()
{
    static const juce::AudioBuffer<float> signal = [] {
        const int frames = static_cast<int> (seconds * hostRate);
        juce::AudioBuffer<float> b (2, frames);
        const double tones[][2] = { { 1000, 0.25 }, { 2900, 0.25 }, { 4400, 0.2 }, { 7200, 0.15 } };
        for (int ch = 0; ch < 2; ++ch)
        {
            std::mt19937 rng (static_cast<unsigned> (ch + 1));
            std::normal_distribution<double> noise (0.0, 0.05);
            for (int j = 0; j < frames; ++j)
            {
                double v = noise (rng);
                for (const auto& t : tones)
                    v += t[1] * std::sin (2.0 * M_PI * t[0] * j / hostRate);
                b.setSample (ch, j, static_cast<float> (v));
            }
        }
        return b;
    }();
    return signal;
}

void setParam (SorvaneProcessor& p, int index, double logical)
{
    auto& manager = p.m_dado_param_manager;
    manager.setParameterFromHost (index, manager.getParameter (index)->logicalToNormalized (logical));
}

// Runs passes over the signal in host buffers of blockSize frames and records
// every call's time. beforePass() runs before each pass's preparation,
// beforeCall(start) before each call (both untimed); counted(p) decides after
// a call whether it counts.
struct CallTimes
{
    std::vector<std::vector<double>> perPass; // [pass][call], -1 for calls not counted
    std::vector<int> frames;                  // frames of each call
    double total = 0.0;                        // seconds in counted calls, all passes
    long countedFrames = 0;                    // over all passes
};

template <typename BeforePass, typename BeforeCall, typename Counted>
CallTimes run (SorvaneProcessor& p, int blockSize, BeforePass&& beforePass, BeforeCall&& beforeCall, Counted&& counted)
{
    const auto& in = testSignal();
    const int frames = in.getNumSamples();
    juce::AudioBuffer<float> io (std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    double sink = 0.0;

    CallTimes t;
    auto pass = [&] (std::vector<double>* record) {
        for (int start = 0; start < frames; start += blockSize)
        {
            const int n = std::min (blockSize, frames - start);
            io.clear();
            for (int ch = 0; ch < 2; ++ch)
                io.copyFrom (ch, 0, in, ch, start, n);
            juce::AudioBuffer<float> view (io.getArrayOfWritePointers(), io.getNumChannels(), 0, n);
            beforeCall (start);

            const auto t0 = std::chrono::steady_clock::now();
            {
                const juce::ScopedLock sl (p.getCallbackLock());
                p.processBlock (view, midi);
            }
            const auto t1 = std::chrono::steady_clock::now();

            sink += io.getSample (0, n - 1);
            if (record == nullptr)
                continue;
            const bool counts = counted (p);
            const double s = std::chrono::duration<double> (t1 - t0).count();
            record->push_back (counts ? s : -1.0);
            if (record == &t.perPass.front())
                t.frames.push_back (n);
            if (counts)
            {
                t.total += s;
                t.countedFrames += n;
            }
        }
    };

    // Warm-up: first touches of the engine's memory are not a steady state.
    beforePass();
    pass (nullptr);
    t.perPass.resize (passes);
    for (auto& record : t.perPass)
    {
        // The same start for every pass (the measured plans stay).
        beforePass();
        p.prepareToPlay (hostRate, blockSize);
        record.reserve (static_cast<size_t> (frames / blockSize + 1));
        pass (&record);
    }
    benchmark::DoNotOptimize (sink);
    return t;
}

// Preparing measures the transform plans in the background; the timing starts
// on the measured plans (and without the measuring beside it), as a host runs
// after the first seconds.
void waitForMeasuredPlans()
{
    if (! KV_FFTPlans::waitUntilIdle (600.0))
        std::fprintf (stderr, "the plans were still being measured\n");
}

void report (benchmark::State& state, const CallTimes& t, int blockSize)
{
    std::vector<double> all;
    double worst = 0.0, steadyWorst = 0.0, firstBlocks = 0.0;
    const size_t calls = t.perPass.front().size();
    long start = 0;
    for (size_t i = 0; i < calls; ++i)
    {
        double fastest = INFINITY;
        for (const auto& record : t.perPass)
        {
            if (record[i] < 0.0)
                continue;
            all.push_back (record[i]);
            worst = std::max (worst, record[i]);
            fastest = std::min (fastest, record[i]);
        }
        if (std::isfinite (fastest))
        {
            double& slot = start < 2 * engineBlock ? firstBlocks : steadyWorst;
            slot = std::max (slot, fastest);
        }
        start += t.frames[i];
    }

    if (all.empty())
        return;
    const double deadline = blockSize / hostRate;
    const double perBlock = t.total / static_cast<double> (t.countedFrames) * engineBlock;
    auto p99 = all.begin() + static_cast<std::ptrdiff_t> (0.99 * static_cast<double> (all.size()));
    std::nth_element (all.begin(), p99, all.end());

    state.counters["realtime_factor"] = static_cast<double> (t.countedFrames) / hostRate / t.total;
    state.counters["block_work_ms"] = 1000.0 * perBlock;
    state.counters["worst_call_ms"] = 1000.0 * worst;
    state.counters["worst_call_share_of_deadline"] = worst / deadline;
    state.counters["worst_call_share_of_block_work"] = worst / perBlock;
    state.counters["steady_worst_call_ms"] = 1000.0 * steadyWorst;
    state.counters["steady_worst_share_of_deadline"] = steadyWorst / deadline;
    state.counters["steady_worst_share_of_block_work"] = steadyWorst / perBlock;
    state.counters["first_block_call_ms"] = 1000.0 * firstBlocks;
    state.counters["first_block_call_share_of_block_work"] = firstBlocks / perBlock;
    state.counters["p99_call_share_of_deadline"] = *p99 / deadline;
    state.counters["p99_call_share_of_block_work"] = *p99 / perBlock;
}
} // namespace

static void BM_Processor_DoubleS_Stereo48k (benchmark::State& state)
{
    const int blockSize = static_cast<int> (state.range (0));
    auto p = std::make_unique<SorvaneProcessor>();
    // Selected before preparation: prepareToPlay hands the preset's values over.
    p->m_dado_param_manager.selectPresetFromUI (doubleSPreset);
    p->prepareToPlay (hostRate, blockSize);
    waitForMeasuredPlans();

    for (auto _ : state)
    {
        const auto t = run (*p, blockSize, [] {}, [] (int) {}, [] (SorvaneProcessor&) { return true; });
        state.SetIterationTime (t.total);
        report (state, t, blockSize);
    }
}
BENCHMARK (BM_Processor_DoubleS_Stereo48k)
    ->Arg (64)
    ->Arg (512)
    ->UseManualTime()
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

// The same with Channel Mode switched every second (L/R, M/S, L/R, ...): each
// switch starts a crossfade to a freshly started instance (it waits out the
// new instance's latency twice, then fades over 300 ms), during which both
// instances run. Only the calls during a crossfade count.
static void BM_Processor_ChannelModeCrossfade (benchmark::State& state)
{
    const int blockSize = static_cast<int> (state.range (0));
    auto p = std::make_unique<SorvaneProcessor>();
    p->m_dado_param_manager.selectPresetFromUI (doubleSPreset);
    p->prepareToPlay (hostRate, blockSize);
    waitForMeasuredPlans();

    const int every = static_cast<int> (hostRate);
    int nextSwitch = every;
    int mode = 0;
    auto beforePass = [&] {
        // Every pass starts in L/R.
        mode = 0;
        nextSwitch = every;
        setParam (*p, KVP.ch_mode, 0);
    };
    auto beforeCall = [&] (int start) {
        if (start < nextSwitch)
            return;
        mode = 1 - mode;
        setParam (*p, KVP.ch_mode, mode);
        nextSwitch += every;
    };
    auto crossfading = [] (SorvaneProcessor& proc) { return proc.host.isRunning (0) && proc.host.isRunning (1); };

    for (auto _ : state)
    {
        const auto t = run (*p, blockSize, beforePass, beforeCall, crossfading);
        state.SetIterationTime (t.total);
        report (state, t, blockSize);
        state.counters["crossfade_frames_per_pass"] = static_cast<double> (t.countedFrames) / passes;
    }
}
BENCHMARK (BM_Processor_ChannelModeCrossfade)
    ->Arg (64)
    ->UseManualTime()
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // The processor writes its configuration files: never into the user's own folders.
    const auto home = TestHome::path();

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return 0;
}
