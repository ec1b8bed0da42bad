#pragma once

#include "engine/ReferenceOutput.h"
#include "processor/KVP.h"
#include "processor/PluginProcessor.h"
#include "support/AllocationCounter.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

// A fixed run of the whole product processor whose output was recorded
// (fixtures/crossfade48.f32): the "Double S" settings written as host
// automation, stereo resonant noise at 48 kHz through the default buses (the
// sidechain fed silence with Sidechain off), and Channel Mode switched to M/S
// at a fixed frame, so that the host cross-fades from one engine instance to a
// freshly started one and back to a single instance. The output does not
// depend on how the host cuts the audio into buffers, as long as the change
// arrives at the same frame.
namespace processor_reference
{
constexpr double rate = 48000.0;
constexpr int frames = 44000;
constexpr int changeFrame = 20000;
constexpr int maxBlock = 4096;

inline void setParam (SorvaneProcessor& p, int index, double logical)
{
    auto& manager = p.m_dado_param_manager;
    manager.setParameterFromHost (index, manager.getParameter (index)->logicalToNormalized (logical));
}

inline void applyDoubleS (SorvaneProcessor& p)
{
    setParam (p, KVP.active, 1);
    setParam (p, KVP.bypass_master, 0);
    setParam (p, KVP.depth, 8.0);
    setParam (p, KVP.bands, 12.0);
    setParam (p, KVP.guard, 5.2);
    setParam (p, KVP.timing, 314.0);
    setParam (p, KVP.retilt, 100.0);
    setParam (p, KVP.retilt_active, 1);
    setParam (p, KVP.output, 0.0);
    setParam (p, KVP.ch_mode, 0);

    struct Point
    {
        int number; // from 1
        double hz, value;
    };
    auto points = [&p] (const std::vector<int>& on, const std::vector<int>& freq, const std::vector<int>& value,
                        const std::vector<Point>& active)
    {
        for (size_t k = 0; k < on.size(); ++k)
            setParam (p, on[k], 0);
        for (const auto& q : active)
        {
            const auto k = static_cast<size_t> (q.number - 1);
            setParam (p, on[k], 1);
            setParam (p, freq[k], q.hz);
            setParam (p, value[k], q.value);
        }
    };
    points (KVP.bandDepthActive, KVP.bandDepthFreq, KVP.bandDepthValue, { { 1, 2900, 8.0 }, { 2, 986, 8.0 } });
    points (KVP.bandTimingActive, KVP.bandTimingFreq, KVP.bandTimingValue, { { 3, 988, 500 }, { 8, 4100, 152 } });
    points (KVP.bandGuardActive, KVP.bandGuardFreq, KVP.bandGuardValue, { { 1, 1013, 7.5 }, { 3, 5000, 3.0 } });
}

// A prepared processor with the settings.
inline std::unique_ptr<SorvaneProcessor> makeProcessor()
{
    auto p = std::make_unique<SorvaneProcessor>();
    applyDoubleS (*p);
    p->prepareToPlay (rate, maxBlock);
    return p;
}

inline std::vector<std::vector<double>> input()
{
    using reference_output::resonances;
    using reference_output::signal;
    return { signal (frames, rate, 0.05, resonances(), 11), signal (frames, rate, 0.05, resonances(), 12) };
}

// Runs the scenario with buffers of the lengths nextLength gives (called with
// the frames left before the next cut); [channel][frame] out. beforeBlock,
// when given, is called with the first frame of each buffer before it is
// processed; allocations, when given, adds up the heap operations of the
// processing of the buffers before the change.
inline std::vector<std::vector<double>> run (SorvaneProcessor& p, const std::function<int (int)>& nextLength,
                                             const std::function<void (int)>& beforeBlock = {},
                                             std::size_t* allocations = nullptr)
{
    const auto in = input();
    juce::AudioBuffer<float> io (std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), maxBlock);
    juce::MidiBuffer midi;
    std::vector<std::vector<double>> out (2, std::vector<double> (static_cast<size_t> (frames), 0.0));

    for (int start = 0; start < frames;)
    {
        if (start == changeFrame)
            setParam (p, KVP.ch_mode, 1);
        const int cut = start < changeFrame ? changeFrame : frames;
        const int n = std::clamp (nextLength (cut - start), 1, std::min (maxBlock, cut - start));

        io.clear();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                io.setSample (c, i, static_cast<float> (in[static_cast<size_t> (c)][static_cast<size_t> (start + i)]));
        juce::AudioBuffer<float> view (io.getArrayOfWritePointers(), io.getNumChannels(), 0, n);
        if (beforeBlock)
            beforeBlock (start);
        {
            const juce::ScopedLock sl (p.getCallbackLock());
            ScopedAllocationCounter counter;
            p.processBlock (view, midi);
            if (allocations != nullptr && start < changeFrame)
                *allocations += counter.count();
        }
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                out[static_cast<size_t> (c)][static_cast<size_t> (start + i)] = io.getSample (c, i);
        start += n;
    }
    return out;
}

// Buffers of one length, cut short before the change.
inline std::function<int (int)> fixedLength (int length)
{
    return [length] (int left) { return std::min (length, left); };
}
} // namespace processor_reference
