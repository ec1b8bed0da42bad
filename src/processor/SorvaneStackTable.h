#pragma once

#include "engine/KV_ParameterStack.h"
#include "processor/KVP.h"

#include <string>
#include <vector>

// The product's DSP parameter stack: every KVP index with its entry name, ramp
// time, change kind and initial value. The processor registers its master stack
// from this table, and the engine's tests build theirs from it, so the two can
// never drift apart. Header-only, beside KVP, so that the engine's tests can use
// it without linking the processor.
namespace SorvaneStackTable
{
struct Entry
{
    int index;
    std::string name;
    int rampMs;
    int kind;
    float value;
};

inline std::vector<Entry> entries()
{
    std::vector<Entry> table = {
        { KVP.hostSampleRate, "hostSampleRate", 0, KV_ParameterStack::reset, 44100.0f },
        { KVP.oversamplingX, "oversamplingX", 0, KV_ParameterStack::reset, 1.0f },
        { KVP.latencySamples, "latencySamples", 0, KV_ParameterStack::engineOwned, 0.0f },
        { KVP.numChannels, "numChannels", 0, KV_ParameterStack::reset, 2.0f },
        { KVP.active, "active", 0, KV_ParameterStack::plain, 0.0f },
        { KVP.depth, "depth", 10, KV_ParameterStack::plain, 0.0f },
        { KVP.bands, "bands", 0, KV_ParameterStack::plain, 3.0f },
        { KVP.guard, "guard", 0, KV_ParameterStack::plain, 0.0f },
        { KVP.timing, "timing", 0, KV_ParameterStack::plain, 500.0f },
        { KVP.ch_mode, "ch_mode", 0, KV_ParameterStack::crossfade, 0.0f },
        { KVP.ch_link_lr, "ch_link_lr", 10, KV_ParameterStack::plain, 0.0f },
        { KVP.ch_weight_ms, "ch_weight_ms", 10, KV_ParameterStack::plain, 0.0f },
        { KVP.retilt, "retilt", 0, KV_ParameterStack::plain, 1.0f },
        { KVP.retilt_active, "retilt_active", 0, KV_ParameterStack::plain, 1.0f },
        { KVP.output, "output", 0, KV_ParameterStack::plain, 1.0f },
        { KVP.delta, "delta", 200, KV_ParameterStack::plain, 1.0f },
        { KVP.sidechain, "sidechain", 0, KV_ParameterStack::crossfade, 0.0f },
        { KVP.bypass_master, "bypass_master", 0, KV_ParameterStack::plain, 1.0f },
    };

    // Curve points, counted from 0 in the entry names (the parameters count from 1).
    auto addPoints = [&table] (const std::vector<int>& active, const std::vector<int>& freq,
                               const std::vector<int>& value, const std::string& family,
                               const std::string& valueName, float initialValue) {
        for (size_t k = 0; k < active.size(); ++k)
        {
            const auto n = std::to_string (k);
            table.push_back ({ active[k], "band" + family + "Active_" + n, 0, KV_ParameterStack::plain, 0.0f });
            table.push_back ({ freq[k], "band" + family + "Freq_" + n, 0, KV_ParameterStack::plain,
                               20.0f * static_cast<float> (k) });
            table.push_back ({ value[k], "band" + family + valueName + n, 0, KV_ParameterStack::plain, initialValue });
        }
    };
    addPoints (KVP.bandDepthActive, KVP.bandDepthFreq, KVP.bandDepthValue, "Depth", "Value_", 0.0f);
    addPoints (KVP.bandTimingActive, KVP.bandTimingFreq, KVP.bandTimingValue, "Timing", "Value_", 500.0f);
    // The Guard value entry keeps its historical "Perc" name; it holds dB.
    addPoints (KVP.bandGuardActive, KVP.bandGuardFreq, KVP.bandGuardValue, "Guard", "Perc_", 0.0f);
    return table;
}

// Adds every entry of the table to a stack running at the given rate and tick.
inline void registerEntries (KV_ParameterStack& stack, float sampleRate, int tickInterval)
{
    for (const auto& e : entries())
    {
        KV_Parameter p;
        p.index = e.index;
        p.name = e.name;
        p.rampTimeMs = e.rampMs;
        p.changeKind = e.kind;
        p.value = p.target = e.value;
        p.sampleRate = sampleRate;
        p.tickInterval = tickInterval;
        stack.addParameter (p);
    }
}
} // namespace SorvaneStackTable
