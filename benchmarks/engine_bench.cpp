#include "engine/EngineTestSupport.h" // tests/engine: the master stack and host-like driving

#include "dsp/KV_FFT.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>

// The engine on 60 s of stereo noise with resonances at 48 kHz, with the
// "Double S" factory preset's settings, against the floor: the transforms the
// same blocks need on their own (analysis, filter design, priming and
// cross-faded overlap-add, as the straightforward filter runs them: every
// priming chunk and every chunk of both filters transformed anew), timed with
// the filters' own transform sizes. Engine and floor run on the same measured
// FFTW plans (the processor measures them when it is prepared), and both are
// timed in the same run, so the machine's speed cancels out of the ratio.
//
// A second floor counts only the transforms the engine runs today (the
// crossfade's two filters share the chunk spectra, the priming takes the
// previous block's spectra and skips the chunk that cannot reach the block):
// engine over that floor is the share of everything but the transforms.
namespace
{
using engine_test::Harness;
using engine_test::Tone;

constexpr double hostRate = 48000.0;
constexpr double seconds = 60.0;

void applyDoubleS (Harness& h)
{
    auto& m = h.master;
    m.set (KVP.depth, 8.0f, false);
    m.set (KVP.bands, 12.0f, false);
    m.set (KVP.guard, 5.2f, false);
    m.set (KVP.timing, 314.0f, false);
    m.set (KVP.retilt, 100.0f, false);
    m.set (KVP.retilt_active, 1.0f, false);

    auto points = [&] (const std::vector<int>& on, const std::vector<int>& freq, const std::vector<int>& value,
                       const std::vector<std::tuple<bool, float, float>>& list)
    {
        for (size_t p = 0; p < on.size(); ++p)
        {
            const auto [active, hz, v] = p < list.size() ? list[p] : std::make_tuple (false, 20000.0f, 0.0f);
            m.set (on[p], active ? 1.0f : 0.0f, false);
            m.set (freq[p], hz, false);
            m.set (value[p], v, false);
        }
    };
    points (KVP.bandDepthActive, KVP.bandDepthFreq, KVP.bandDepthValue,
            { { true, 2900, 8.0f }, { true, 986, 8.0f }, { false, 4300, 8.7f }, { false, 1507, 0 }, { false, 792, 0 },
              { false, 1308, 0 }, { false, 2133, 0 }, { false, 3500, 0 } });
    points (KVP.bandTimingActive, KVP.bandTimingFreq, KVP.bandTimingValue,
            { { false, 620, 211 }, { false, 1714, 50 }, { true, 988, 500 }, { false, 494, 200 }, { false, 813, 50 },
              { false, 1342, 50 }, { false, 2188, 50 }, { true, 4100, 152 } });
    points (KVP.bandGuardActive, KVP.bandGuardFreq, KVP.bandGuardValue,
            { { true, 1013, 7.5f }, { false, 2287, 6.6f }, { true, 5000, 3.0f }, { false, 1974, 0 }, { false, 6900, 0 },
              { false, 10000, 0 }, { false, 12000, 0 }, { false, 15000, 0 } });
    h.restart();
}

// Noise with sibilant-like resonances where the preset works: the same tones in
// both channels, different noise.
const arma::mat& testSignal()
{
    static const arma::mat signal = []
    {
        const auto frames = static_cast<arma::uword> (seconds * hostRate);
        const std::vector<Tone> tones { { 1000, 0.25 }, { 2900, 0.25 }, { 4400, 0.2 }, { 7200, 0.15 } };
        return arma::mat (arma::join_rows (engine_test::signal (frames, hostRate, 0.05, tones, 1),
                                           engine_test::signal (frames, hostRate, 0.05, tones, 2)));
    }();
    return signal;
}

struct BlockCensus
{
    long blocksPerChannel = 0;
    long redesigns = 0;          // blocks (over both channels) whose gains changed: design, prime, cross-fade
    long blocksWithReduction = 0; // blocks whose applied gains reduce somewhere
};

// One untimed pass that counts what the filters did, so the floor runs the
// same transforms.
const BlockCensus& census()
{
    static const BlockCensus result = []
    {
        BlockCensus c;
        Harness h (static_cast<float> (hostRate), 2);
        applyDoubleS (h);
        const auto& in = testSignal();
        int states[2] = { h.algo.filters[0].active_state, h.algo.filters[1].active_state };
        double l = 0.0, r = 0.0;
        for (arma::uword j = 0; j < in.n_rows; ++j)
        {
            h.algo.paramStack.smoothAll (0);
            h.algo.processStereo (in (j, 0), in (j, 1), l, r);
            if ((j + 1) % static_cast<arma::uword> (h.blockSize()) != 0)
                continue;
            ++c.blocksPerChannel;
            for (int ch = 0; ch < 2; ++ch)
            {
                const int s = h.algo.filters[static_cast<size_t> (ch)].active_state;
                if (s != states[ch])
                    ++c.redesigns;
                states[ch] = s;
            }
            if (h.algo.gains.min() < 0.999)
                ++c.blocksWithReduction;
        }
        return c;
    }();
    return result;
}

// The transforms of one channel's block in the filter: what every block needs
// (analysis, overlap-add of the block) and what a gain change adds (the design
// with its minimum-phase step, the priming from the history, the old filter's
// pass for the cross-fade).
struct FloorTransforms
{
    explicit FloorTransforms (const KV_OLA_Filter& f)
        : hop (f.hop_size),
          chunksPerBlock (f.block_size / f.hop_size),
          primingChunks (f.history_chunks - f.block_size / f.hop_size)
    {
        analysis.init (f.analysis_fft.get_fft_size(), false, FFT_Precision::Float);
        design.init (f.filter_fft.get_fft_size(), false, FFT_Precision::Float);
        conv.init (f.conv_fft_size, false, FFT_Precision::Float);
        const auto a = static_cast<arma::uword> (analysis.get_fft_size());
        const auto d = static_cast<arma::uword> (design.get_fft_size());
        const auto c = static_cast<arma::uword> (f.conv_fft_size);
        aIn = arma::randn (a);
        dIn = arma::randn (d);
        cIn = arma::randn (c);
        aSpec.zeros (a / 2 + 1);
        dSpec.zeros (d / 2 + 1);
        cSpec.zeros (c / 2 + 1);
        dOut.zeros (d);
        cOut.zeros (c);
    }

    void overlapAdd (int chunks)
    {
        for (int i = 0; i < chunks; ++i)
        {
            conv.rfft_realtime (cIn, cSpec);
            conv.irfft_realtime (cSpec, cOut);
        }
    }

    void everyBlock()
    {
        analysis.rfft_realtime (aIn, aSpec);
        overlapAdd (chunksPerBlock);
    }

    void designTransforms()
    {
        // Zero-phase impulse, then the cepstral minimum phase (four transforms),
        // then the taps into the convolution domain.
        design.irfft_realtime (dSpec, dOut);
        for (int i = 0; i < 2; ++i)
        {
            design.rfft_realtime (dIn, dSpec);
            design.irfft_realtime (dSpec, dOut);
        }
        conv.rfft_realtime (cIn, cSpec);
    }

    void gainChange()
    {
        designTransforms();
        overlapAdd (primingChunks + chunksPerBlock);
    }

    // What the engine runs for a gain change beyond a steady block: the
    // cepstral design from the magnitudes (three transforms: the windowed,
    // centred response's magnitudes come from the gains directly), the taps
    // into the convolution domain, the priming's inverse transforms for the
    // chunks that reach the block (their spectra are kept from the block
    // before) and the new filter's inverse transforms over the block's shared
    // chunk spectra.
    void gainChangeAsRun()
    {
        design.irfft_realtime (dSpec, dOut);
        design.rfft_realtime (dIn, dSpec);
        design.irfft_realtime (dSpec, dOut);
        conv.rfft_realtime (cIn, cSpec);
        for (int i = 0; i < primingChunks - 1 + chunksPerBlock; ++i)
            conv.irfft_realtime (cSpec, cOut);
    }

    KV_FFT analysis, design, conv;
    int hop, chunksPerBlock, primingChunks;
    arma::vec aIn, dIn, cIn, dOut, cOut;
    arma::cx_vec aSpec, dSpec, cSpec;
};
} // namespace

static void BM_Engine_DoubleS_60s_Stereo48k (benchmark::State& state)
{
    // Measured plans for the engine's sizes, as the processor's preparation
    // makes them, before the engine and the floor set their transforms up.
    KV_Sorvane_Algorithm::prepareTransforms (static_cast<int> (hostRate));

    const auto& in = testSignal();
    const auto& c = census();

    Harness h (static_cast<float> (hostRate), 2);
    applyDoubleS (h);
    FloorTransforms floor (h.algo.filters[0]);

    double engineSeconds = 0.0, floorSeconds = 0.0, asRunSeconds = 0.0;
    for (auto _ : state)
    {
        h.restart(); // the same start every pass
        double l = 0.0, r = 0.0, sink = 0.0;
        const auto t0 = std::chrono::steady_clock::now();
        for (arma::uword j = 0; j < in.n_rows; ++j)
        {
            h.algo.paramStack.smoothAll (0);
            h.algo.processStereo (in (j, 0), in (j, 1), l, r);
            sink += l;
        }
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize (sink);

        for (long b = 0; b < 2 * c.blocksPerChannel; ++b)
            floor.everyBlock();
        for (long b = 0; b < c.redesigns; ++b)
            floor.gainChange();
        benchmark::DoNotOptimize (floor.cOut.memptr());
        const auto t2 = std::chrono::steady_clock::now();

        for (long b = 0; b < 2 * c.blocksPerChannel; ++b)
            floor.everyBlock();
        for (long b = 0; b < c.redesigns; ++b)
            floor.gainChangeAsRun();
        benchmark::DoNotOptimize (floor.cOut.memptr());
        const auto t3 = std::chrono::steady_clock::now();

        const double e = std::chrono::duration<double> (t1 - t0).count();
        engineSeconds += e;
        floorSeconds += std::chrono::duration<double> (t2 - t1).count();
        asRunSeconds += std::chrono::duration<double> (t3 - t2).count();
        state.SetIterationTime (e);
    }

    const double passes = static_cast<double> (state.iterations());
    const double blocks = passes * static_cast<double> (c.blocksPerChannel);
    state.counters["realtime_factor"] = seconds * passes / engineSeconds;
    state.counters["floor_realtime_factor"] = seconds * passes / floorSeconds;
    state.counters["engine_over_floor"] = engineSeconds / floorSeconds;
    state.counters["engine_over_own_transforms"] = engineSeconds / asRunSeconds;
    state.counters["ms_per_block"] = 1000.0 * engineSeconds / blocks;
    state.counters["floor_ms_per_block"] = 1000.0 * floorSeconds / blocks;
    state.counters["own_transforms_ms_per_block"] = 1000.0 * asRunSeconds / blocks;
    state.counters["blocks"] = static_cast<double> (c.blocksPerChannel);
    state.counters["blocks_reducing"] = static_cast<double> (c.blocksWithReduction);
    state.counters["redesigns_per_channel_block"] =
        static_cast<double> (c.redesigns) / (2.0 * static_cast<double> (c.blocksPerChannel));
}
BENCHMARK (BM_Engine_DoubleS_60s_Stereo48k)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);
