#pragma once

#include "EngineTestSupport.h"
#include "ReferenceOutput.h"

#include <functional>
#include <string>
#include <vector>

// Fixed runs of one engine instance whose output was recorded (fixtures/*.f32):
// the same settings, signals and mid-run changes each time. Driven frame by
// frame as the host drives an instance.
namespace engine_reference
{
using reference_output::Tone;

// A change made between two frames.
struct Event
{
    int frame;
    std::function<void (engine_test::Harness&)> apply;
};

struct Scenario
{
    std::string name; // also the fixture's file name, without ".f32"
    float rate;
    int channels;
    int frames;
    std::function<void (engine_test::Harness&)> setUp;
    std::vector<std::vector<double>> input;
    std::vector<std::vector<double>> key; // empty: no key input
    std::vector<Event> events;
};

// The settings of the "Double S" factory preset, written into the master stack
// before a restart.
inline void applyDoubleS (KV_ParameterStack& m)
{
    m.set (KVP.depth, 8.0f, false);
    m.set (KVP.bands, 12.0f, false);
    m.set (KVP.guard, 5.2f, false);
    m.set (KVP.timing, 314.0f, false);
    m.set (KVP.retilt, 100.0f, false);
    m.set (KVP.retilt_active, 1.0f, false);

    struct Point
    {
        bool active;
        float hz, value;
    };
    auto points = [&m] (const std::vector<int>& on, const std::vector<int>& freq, const std::vector<int>& value,
                        const std::vector<Point>& list)
    {
        for (size_t p = 0; p < on.size(); ++p)
        {
            const Point q = p < list.size() ? list[p] : Point { false, 20000.0f, 0.0f };
            m.set (on[p], q.active ? 1.0f : 0.0f, false);
            m.set (freq[p], q.hz, false);
            m.set (value[p], q.value, false);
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
}

inline std::vector<Scenario> scenarios()
{
    using reference_output::resonances;
    using reference_output::signal;
    std::vector<Scenario> list;

    // Stereo at 48 kHz with L/R link; the fourth block is silent (the bypass
    // path and the way back), and Output drops by 6 dB during the fifth.
    {
        Scenario s { "stereo48", 48000.0f, 2, 6 * 4096, {}, {}, {}, {} };
        s.setUp = [] (engine_test::Harness& h)
        {
            applyDoubleS (h.master);
            h.master.set (KVP.ch_link_lr, 60.0f, false);
            h.restart();
        };
        for (uint64_t seed : { 1u, 2u })
        {
            auto x = signal (s.frames, s.rate, 0.05, resonances(), seed);
            std::fill (x.begin() + 3 * 4096, x.begin() + 4 * 4096, 0.0);
            s.input.push_back (std::move (x));
        }
        s.events.push_back ({ 4 * 4096 + 1000, [] (engine_test::Harness& h) { h.set (KVP.output, -6.0f); } });
        list.push_back (std::move (s));
    }

    // Mid/side with a weight, driven by a key input of its own; Delta from the
    // fourth block on.
    {
        Scenario s { "midside_key48", 48000.0f, 2, 5 * 4096, {}, {}, {}, {} };
        s.setUp = [] (engine_test::Harness& h)
        {
            applyDoubleS (h.master);
            h.master.set (KVP.ch_mode, 1.0f, false);
            h.master.set (KVP.ch_weight_ms, -40.0f, false);
            h.master.set (KVP.sidechain, 1.0f, false);
            h.restart();
        };
        for (uint64_t seed : { 5u, 6u })
            s.input.push_back (signal (s.frames, s.rate, 0.05, resonances(), seed));
        for (uint64_t seed : { 3u, 4u })
            s.key.push_back (signal (s.frames, s.rate, 0.03, { { 2500, 0.3 }, { 6000, 0.2 } }, seed));
        s.events.push_back ({ 3 * 4096 + 500, [] (engine_test::Harness& h) { h.set (KVP.delta, 1.0f); } });
        list.push_back (std::move (s));
    }

    // Mono at 96 kHz: blocks of 8192.
    {
        Scenario s { "mono96", 96000.0f, 1, 3 * 8192, {}, {}, {}, {} };
        s.setUp = [] (engine_test::Harness& h)
        {
            applyDoubleS (h.master);
            h.restart();
        };
        s.input.push_back (signal (s.frames, s.rate, 0.05, resonances(), 7));
        list.push_back (std::move (s));
    }
    return list;
}

// Runs a scenario on a fresh instance; [channel][frame] out.
inline std::vector<std::vector<double>> run (const Scenario& s)
{
    engine_test::Harness h (s.rate, s.channels);
    s.setUp (h);

    std::vector<std::vector<double>> out (static_cast<size_t> (s.channels),
                                          std::vector<double> (static_cast<size_t> (s.frames), 0.0));
    size_t nextEvent = 0;
    for (int j = 0; j < s.frames; ++j)
    {
        while (nextEvent < s.events.size() && s.events[nextEvent].frame == j)
            s.events[nextEvent++].apply (h);

        const auto f = static_cast<size_t> (j);
        auto& algo = h.algo;
        algo.paramStack.smoothAll (0);
        if (s.channels == 1)
        {
            if (! s.key.empty())
                algo.processMonoSidechain (s.input[0][f], s.key[0][f], out[0][f]);
            else
                algo.processMono (s.input[0][f], out[0][f]);
        }
        else if (! s.key.empty())
        {
            algo.processStereoSidechain (s.input[0][f], s.input[1][f], s.key[0][f], s.key[1][f], out[0][f], out[1][f]);
        }
        else
        {
            algo.processStereo (s.input[0][f], s.input[1][f], out[0][f], out[1][f]);
        }
    }
    return out;
}
} // namespace engine_reference
