#include "processor/PluginProcessor.h"
#include "support/TestHome.h" // tests/support: HOME and XDG_CONFIG_HOME in a temporary folder

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

// The whole product processor as a host runs it: the default buses (stereo
// main, stereo sidechain fed silence with Sidechain off), the "Double S"
// factory preset, stereo noise with resonances at 48 kHz, each block under the
// callback lock. Every processBlock call is timed on its own, so besides the
// real-time factor the worst call shows against its deadline: the engine does
// a whole analysis block's work (4096 frames per channel) inside one host
// block, which at 64-frame buffers is the call that risks a dropout.
namespace
{
constexpr double hostRate = 48000.0;
constexpr double seconds = 20.0;
constexpr int doubleSPreset = 2;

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
} // namespace

static void BM_Processor_DoubleS_Stereo48k (benchmark::State& state)
{
    const int blockSize = static_cast<int> (state.range (0));
    const auto& in = testSignal();
    const int frames = in.getNumSamples();

    auto p = std::make_unique<SorvaneProcessor>();
    // Selected before preparation: prepareToPlay hands the preset's values over.
    p->m_dado_param_manager.selectPresetFromUI (doubleSPreset);
    p->prepareToPlay (hostRate, blockSize);

    juce::AudioBuffer<float> io (std::max (p->getTotalNumInputChannels(), p->getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    double sink = 0.0;

    const auto callsPerPass = static_cast<size_t> ((frames + blockSize - 1) / blockSize);
    std::vector<double> durations;
    durations.reserve (callsPerPass * 4);

    // One pass over the signal; returns the time spent inside processBlock.
    auto pass = [&] (double& worst, bool record) {
        double total = 0.0;
        for (int start = 0; start < frames; start += blockSize)
        {
            const int n = std::min (blockSize, frames - start);
            io.clear();
            for (int ch = 0; ch < 2; ++ch)
                io.copyFrom (ch, 0, in, ch, start, n);
            juce::AudioBuffer<float> view (io.getArrayOfWritePointers(), io.getNumChannels(), 0, n);

            const auto t0 = std::chrono::steady_clock::now();
            {
                const juce::ScopedLock sl (p->getCallbackLock());
                p->processBlock (view, midi);
            }
            const auto t1 = std::chrono::steady_clock::now();

            const double t = std::chrono::duration<double> (t1 - t0).count();
            total += t;
            worst = std::max (worst, t);
            if (record)
                durations.push_back (t);
            sink += io.getSample (0, n - 1);
        }
        return total;
    };

    double ignored = 0.0;
    pass (ignored, false); // warm-up: first touches of the engine's memory are not a steady state

    double total = 0.0, worst = 0.0;
    for (auto _ : state)
    {
        const double t = pass (worst, true);
        total += t;
        state.SetIterationTime (t);
    }
    benchmark::DoNotOptimize (sink);

    const double passes = static_cast<double> (state.iterations());
    const double deadline = blockSize / hostRate;
    const double calls = static_cast<double> (durations.size());
    // One call in 4096 / blockSize carries an analysis block: at 64 frames the
    // 99th percentile is such a call, so it shows their usual cost, while the
    // worst call also carries whatever the machine did meanwhile.
    auto p99 = durations.begin() + static_cast<std::ptrdiff_t> (0.99 * calls);
    std::nth_element (durations.begin(), p99, durations.end());
    state.counters["realtime_factor"] = seconds * passes / total;
    state.counters["mean_call_share_of_deadline"] = total / calls / deadline;
    state.counters["p99_call_share_of_deadline"] = *p99 / deadline;
    state.counters["worst_call_ms"] = 1000.0 * worst;
    state.counters["worst_call_share_of_deadline"] = worst / deadline;
}
BENCHMARK (BM_Processor_DoubleS_Stereo48k)
    ->Arg (64)
    ->Arg (512)
    ->UseManualTime()
    ->Iterations (3)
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
