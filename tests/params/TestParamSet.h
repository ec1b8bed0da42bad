#pragma once

#include "params/DiscreteParameter.h"
#include "params/FrequencyParameter.h"
#include "params/ParamManager.h"
#include "params/UndoHistory.h"

#include <cstdint>

// Small parameter sets shared by the front-end tests.
namespace TestParamSet
{
constexpr int numParams = 99;
constexpr int gain = 0;     // "Gain", dB, -12 to 12, one decimal
constexpr int kept = 1;     // kept on preset change
constexpr int noUndo = 2;   // never enters the history
constexpr int mode = 3;     // "Mode", choices
constexpr int firstPlain = 4;

// 99 parameters and the product's preset counts (25 presets, 20 user slots).
inline ParamManager* make()
{
    auto* set = new ParamManager (numParams, 25, 20);
    set->addParameter (gain, new Parameter ("gain", "Gain", "dB", -12.0, 12.0, 0.0, 1, "", 0));
    set->addParameter (kept, new Parameter ("kept", "Kept", "", 0.0, 100.0, 0.0, 0, "", ParamFlag::KeepOnPresetChange));
    set->addParameter (noUndo, new Parameter ("quiet", "Quiet", "", 0.0, 1.0, 0.0, 2, "", ParamFlag::NoUndo));
    set->addParameter (mode, new DiscreteParameter ("mode", "Mode", "", 0, 2, 0, "L/R|M/S|Off", 0));
    for (int i = firstPlain; i < numParams; ++i)
        set->addParameter (i, new Parameter ("p" + juce::String (i), "P" + juce::String (i), "%", 0.0, 100.0, 50.0, 0, "", 0));
    set->commit();
    return set;
}

// Two parameters and a band parameter (member 0, "Freq") with one static band
// whose copy sits at index 1.
inline ParamManager* makeWithBands()
{
    auto* set = new ParamManager (2, 2, 1);
    set->addParameter (0, new Parameter ("gain", "Gain", "dB", -12.0, 12.0, 0.0, 1, "", 0));
    set->registerBandsParameterAndParameter (
        0, new BandsParamList::Param (new FrequencyParameter ("freq", "Freq", 20.0, 20000.0, 1000.0, 0, "", 0), 0, { 1 }), {}, {});
    set->commit();
    return set;
}

// A clock the test moves by hand.
struct ManualClock
{
    static inline uint32_t now = 1000;
    ManualClock() { UndoClock::setSource ([] { return now; }); }
    ~ManualClock() { UndoClock::setSource (nullptr); }
    void advance (uint32_t ms) { now += ms; }
};
} // namespace TestParamSet
