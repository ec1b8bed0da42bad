#pragma once

#include "ProductTestHome.h"
#include "processor/KVP.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

// Driving the product processor in-process the way a host does: buses chosen
// before prepareToPlay, blocks processed under the callback lock, parameters
// written through the host side of the parameter manager.
namespace sorvane_test
{
// One channel of audio.
using Channel = std::vector<double>;

struct Tone
{
    double hz;
    double amplitude;
};

// White noise of a given RMS plus sines.
inline Channel signal (int frames, double rate, double noiseRms, const std::vector<Tone>& tones, unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<double> dist (0.0, noiseRms);
    Channel x (static_cast<size_t> (frames));
    for (int j = 0; j < frames; ++j)
    {
        double v = noiseRms > 0.0 ? dist (rng) : 0.0;
        for (const auto& t : tones)
            v += t.amplitude * std::sin (2.0 * M_PI * t.hz * j / rate);
        x[static_cast<size_t> (j)] = v;
    }
    return x;
}

// The processor's buses: main in and out of one channel set, the sidechain of
// another or disabled (an empty set).
inline bool setBuses (SorvaneProcessor& p, const juce::AudioChannelSet& main, const juce::AudioChannelSet& side)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (main);
    layout.inputBuses.add (side);
    layout.outputBuses.add (main);
    return p.setBusesLayout (layout);
}

// A parameter at a logical value, as host automation writes it.
inline void setParam (SorvaneProcessor& p, int index, double logical)
{
    auto& manager = p.m_dado_param_manager;
    manager.setParameterFromHost (index, manager.getParameter (index)->logicalToNormalized (logical));
}

inline double paramValue (SorvaneProcessor& p, int index)
{
    return p.m_dado_param_manager.getParameter (index)->getValue();
}

// An entry value of a DSP stack; NaN when the stack has no such entry.
inline float entryValue (const KV_ParameterStack& stack, int index)
{
    const auto* e = stack.find (index);
    return e != nullptr ? e->value : std::numeric_limits<float>::quiet_NaN();
}

// Host-sized audio: main channels then sidechain channels, as many as the
// processor's enabled input buses have.
template <typename T = double>
class Audio
{
public:
    Audio (SorvaneProcessor& processor, int frames)
        : buffer (std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()), frames),
          numMain (processor.getMainBusNumInputChannels())
    {
        buffer.clear();
    }

    void setMain (int channel, const Channel& x) { set (channel, x); }
    void setKey (int channel, const Channel& x) { set (numMain + channel, x); }

    Channel channel (int c) const
    {
        Channel out (static_cast<size_t> (buffer.getNumSamples()));
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            out[static_cast<size_t> (i)] = static_cast<double> (buffer.getSample (c, i));
        return out;
    }

    // Runs [start, start + frames) in blocks of blockSize, as the host's audio
    // thread does; bypassed blocks go through processBlockBypassed.
    void process (SorvaneProcessor& p, int blockSize, int start = 0, int frames = -1, bool bypassed = false)
    {
        const int end = frames < 0 ? buffer.getNumSamples() : start + frames;
        juce::MidiBuffer midi;
        for (int s = start; s < end; s += blockSize)
        {
            const int n = std::min (blockSize, end - s);
            juce::AudioBuffer<T> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), s, n);
            const juce::ScopedLock sl (p.getCallbackLock());
            if (bypassed)
                p.processBlockBypassed (view, midi);
            else
                p.processBlock (view, midi);
        }
    }

    juce::AudioBuffer<T> buffer;
    const int numMain;

private:
    void set (int c, const Channel& x)
    {
        for (int i = 0; i < buffer.getNumSamples() && i < static_cast<int> (x.size()); ++i)
            buffer.setSample (c, i, static_cast<T> (x[static_cast<size_t> (i)]));
    }
};

// Largest |a[i] - b[i - delay]| over [from, to), b read as 0 before its start.
inline double maxDelayedError (const Channel& a, const Channel& b, int delay, int from, int to)
{
    double worst = 0.0;
    for (int i = from; i < to; ++i)
    {
        const double expected = i - delay >= 0 ? b[static_cast<size_t> (i - delay)] : 0.0;
        worst = std::max (worst, std::abs (a[static_cast<size_t> (i)] - expected));
    }
    return worst;
}

inline double maxAbs (const Channel& x, int from, int to)
{
    double m = 0.0;
    for (int i = from; i < to; ++i)
        m = std::max (m, std::abs (x[static_cast<size_t> (i)]));
    return m;
}
} // namespace sorvane_test

// Every test starts without configuration files or a shared configuration tree.
class SorvaneTest : public ProductTest
{
protected:
    // A processor with the given buses, prepared for a rate and block size.
    static std::unique_ptr<SorvaneProcessor> make (double rate, int blockSize,
                                                   const juce::AudioChannelSet& main = juce::AudioChannelSet::stereo(),
                                                   const juce::AudioChannelSet& side = juce::AudioChannelSet::disabled())
    {
        auto p = std::make_unique<SorvaneProcessor>();
        EXPECT_TRUE (sorvane_test::setBuses (*p, main, side));
        p->prepareToPlay (rate, blockSize);
        return p;
    }
};
