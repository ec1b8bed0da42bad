#pragma once

#include "engine/KV_ParameterStack.h"
#include "engine/KV_Sorvane_Algorithm.h"
#include "processor/KVP.h"
#include "processor/SorvaneStackTable.h"

#include <armadillo>

#include <cmath>
#include <random>
#include <vector>

namespace engine_test
{
// The master stack as the processor builds it, already set up for a host
// rate, with neutral values: active, Bands/Octave 12, no ReTilt, 0 dB output,
// no Delta, every band point off.
inline KV_ParameterStack makeMasterStack (float hostRate = 44100.0f, int channels = 2)
{
    KV_ParameterStack s;
    const int tick = std::max (1, static_cast<int> (2.0f * hostRate / 1000.0f));
    s.sampleRate = hostRate;
    s.tickInterval = tick;
    SorvaneStackTable::registerEntries (s, hostRate, tick);

    auto neutral = [&s] (int index, float value) {
        if (auto* e = s.find (index))
            e->value = e->target = value;
    };
    neutral (KVP.hostSampleRate, hostRate);
    neutral (KVP.numChannels, static_cast<float> (channels));
    neutral (KVP.active, 1.0f);
    neutral (KVP.bands, 12.0f);
    neutral (KVP.retilt, 0.0f);
    neutral (KVP.output, 0.0f);
    neutral (KVP.delta, 0.0f);
    neutral (KVP.bypass_master, 0.0f);
    return s;
}

// One algorithm instance driven the way the two-instance host drives it: plain
// changes go into the instance's stack with their ramps, crossfade and reset
// changes reach it through setParameters, and the ramps advance once per frame.
class Harness
{
public:
    explicit Harness (float hostRate = 44100.0f, int channels = 2, float oversampling = 1.0f)
        : master (makeMasterStack (hostRate, channels)),
          numChannels (channels)
    {
        master.set (KVP.oversamplingX, oversampling, false);
        restart();
    }

    // Like the processor's parameter change: the master at once, then by kind.
    void set (int index, float value)
    {
        master.set (index, value, false);
        const KV_Parameter* e = master.find (index);
        if (e == nullptr || e->changeKind == KV_ParameterStack::crossfade)
            return;
        if (e->changeKind == KV_ParameterStack::reset)
        {
            restart();
            return;
        }
        algo.paramStack.set (index, value, true);
    }

    // The hand-over of a cross-fade or a flush.
    void restart()
    {
        algo.setParameters (master);
        master.clearChangeFlags();
    }

    // A crossfade-kind change as the host applies it: the master, then a restart.
    void setAndRestart (int index, float value)
    {
        master.set (index, value, false);
        restart();
    }

    void setFlat (const std::vector<int>& active, const std::vector<int>& freq, const std::vector<int>& value, float v)
    {
        set (active[0], 1.0f);
        set (freq[0], 1000.0f);
        set (value[0], v);
    }
    void setDepth (float v) { setFlat (KVP.bandDepthActive, KVP.bandDepthFreq, KVP.bandDepthValue, v); }
    void setTiming (float ms) { setFlat (KVP.bandTimingActive, KVP.bandTimingFreq, KVP.bandTimingValue, ms); }
    void setGuard (float db) { setFlat (KVP.bandGuardActive, KVP.bandGuardFreq, KVP.bandGuardValue, db); }

    // frames x channels in, the same out; a key of the same shape or none.
    void process (const arma::mat& in, arma::mat& out, const arma::mat* key = nullptr)
    {
        out.set_size (in.n_rows, in.n_cols);
        for (arma::uword j = 0; j < in.n_rows; ++j)
        {
            algo.paramStack.smoothAll (0);
            if (numChannels == 1)
            {
                if (key != nullptr)
                    algo.processMonoSidechain (in (j, 0), (*key) (j, 0), out (j, 0));
                else
                    algo.processMono (in (j, 0), out (j, 0));
            }
            else if (key != nullptr)
            {
                algo.processStereoSidechain (in (j, 0), in (j, 1), (*key) (j, 0), (*key) (j, 1),
                                             out (j, 0), out (j, 1));
            }
            else
            {
                algo.processStereo (in (j, 0), in (j, 1), out (j, 0), out (j, 1));
            }
        }
    }

    arma::mat process (const arma::mat& in, const arma::mat* key = nullptr)
    {
        arma::mat out;
        process (in, out, key);
        return out;
    }

    int blockSize() const { return algo.blockSize; }
    // The grid point nearest to a frequency.
    arma::uword gridIndex (double hz) const { return arma::index_min (arma::abs (arma::log (algo.gridFreqs / hz))); }
    double gainAt (double hz, int channel = 0) const
    {
        return algo.gains (gridIndex (hz), static_cast<arma::uword> (channel));
    }

    KV_ParameterStack master;
    KV_Sorvane_Algorithm algo;
    int numChannels;
};

// White noise of a given RMS plus sines, one column per channel.
struct Tone
{
    double hz;
    double amplitude;
};

inline arma::vec signal (arma::uword frames, double rate, double noiseRms, const std::vector<Tone>& tones,
                         unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<double> dist (0.0, noiseRms);
    arma::vec x (frames);
    for (arma::uword j = 0; j < frames; ++j)
    {
        double v = noiseRms > 0.0 ? dist (rng) : 0.0;
        for (const auto& t : tones)
            v += t.amplitude * std::sin (2.0 * M_PI * t.hz * static_cast<double> (j) / rate);
        x (j) = v;
    }
    return x;
}

// Amplitude of the component at hz in x (a Hann-windowed correlation).
inline double toneAmplitude (const arma::vec& x, double hz, double rate)
{
    double re = 0.0, im = 0.0, wsum = 0.0;
    const auto n = x.n_elem;
    for (arma::uword j = 0; j < n; ++j)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * static_cast<double> (j) / static_cast<double> (n));
        const double phase = 2.0 * M_PI * hz * static_cast<double> (j) / rate;
        re += w * x (j) * std::cos (phase);
        im += w * x (j) * std::sin (phase);
        wsum += w;
    }
    return 2.0 * std::sqrt (re * re + im * im) / wsum;
}

inline double toDb (double gain)
{
    return 20.0 * std::log10 (gain);
}
} // namespace engine_test
