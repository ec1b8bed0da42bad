/*
 * Builds the plug-in's parameter set and prepares it for use. create() adds the parameters at
 * their KVP indices, three for each curve point through addPoint, then commits the set and
 * installs the factory presets. createManager() loads the user presets into that set, wraps it in
 * the front end and finally lets applySnapValues give the knobs their snap lists and remaps. The
 * KVP indices tie these steps together, and SorvaneStackTable uses them for the DSP side too.
 */
#include "processor/SorvaneParameters.h"
#include "processor/KVP.h"

#include "params/BooleanParameter.h"
#include "params/DiscreteParameter.h"
#include "params/FrequencyParameter.h"

#include <BinaryData.h>

namespace
{
constexpr unsigned noUndo = ParamFlag::NoUndo;
constexpr unsigned keptNoUndo = ParamFlag::KeepOnPresetChange | ParamFlag::NoUndo;

// Default frequency of each point, read at p - 1. The twelve entries limit every curve family to
// 12 points; a longer curve needs more entries here, or addPoint reads past the end.
const double pointFrequencies[] = { 100, 200, 300, 500, 1000, 2000, 7000, 10000, 12000, 15000, 17000, 20000 };

constexpr const char* frequencySnaps = "20,30,50,70,100,200,300,500,700,1000,2000,3000,5000,7000,10000,20000";

// The on/off, frequency and value members of one curve point.
void addPoint (ParamManager& set, const juce::String& family, const juce::String& familyName, int p,
               int activeIndex, int freqIndex, int valueIndex, const juce::String& label,
               double min, double max, double defaultValue, int decimals)
{
    // p counts from 1 and becomes the suffix of the parameter names, while SorvaneStackTable
    // counts from 0: bandDepthFreq_1 here is bandDepthFreq_0 there.
    const auto n = juce::String (p);
    // The first two points of a curve start switched on and the others off: point 2 is on at 200
    // Hz, point 3 is off at 300 Hz.
    set.addParameter (activeIndex, new BooleanParameter ("band" + family + "Active_" + n, familyName + " Active " + n, "",
                                                         p <= 2, "Off|On", 0));
    set.addParameter (freqIndex, new FrequencyParameter ("band" + family + "Freq_" + n, familyName + " Frequency " + n,
                                                         20.0, 20000.0, pointFrequencies[p - 1], 0, "", 0));
    set.addParameter (valueIndex, new Parameter ("band" + family + "Value_" + n, familyName + " Value " + n, label,
                                                 min, max, defaultValue, decimals, "", 0));
}
} // namespace

namespace SorvaneParameters
{
ParamManager* create()
{
    auto* set = new ParamManager (KVP.numParameters, numPresets, numUserPresets);

    set->addParameter (KVP.active, new BooleanParameter ("active", "Active", "", true, "Off|On", keptNoUndo));
    // The numbers are minimum, maximum, default and decimals, as in addPoint: depth runs from 0 to
    // 10, starts at 0 and has one decimal.
    set->addParameter (KVP.depth, new Parameter ("depth", "Depth", "", 0, 10, 0, 1, "", noUndo));
    set->addParameter (KVP.bands, new Parameter ("bands", "Bands/Octave", "", 2, 36, 12, 1, "", 0));
    set->addParameter (KVP.guard, new Parameter ("guard", "Guard Band", "dB", 0, 12, 0, 1, "", noUndo));
    set->addParameter (KVP.timing, new Parameter ("timing", "Timing", "ms", 50, 1000, 500, 0, "", noUndo));
    set->addParameter (KVP.ch_mode, new DiscreteParameter ("ch_mode", "Ch Mode", "", 0, 1, 0, "L/R|M/S", ParamFlag::NotAutomatable));
    set->addParameter (KVP.ch_link_lr, new Parameter ("ch_link_lr", "Link L/R", "%", 0, 100, 0, 0, "", 0));
    set->addParameter (KVP.ch_weight_ms, new Parameter ("ch_weight_ms", "Weight M/S", "%", -100, 100, 0, 0, "Side only|Mid only", 0));
    set->addParameter (KVP.retilt, new Parameter ("retilt", "ReTilt", "%", 0, 100, 50, 0, "", 0));
    set->addParameter (KVP.retilt_active, new BooleanParameter ("retilt_active", "ReTilt Active", "", true, "Off|On", 0));
    set->addParameter (KVP.output, new Parameter ("output", "Output", "dB", -6, 6, 0, 1, "", 0));
    set->addParameter (KVP.delta, new BooleanParameter ("delta", "Delta", "", false, "Off|On", keptNoUndo));
    set->addParameter (KVP.sidechain, new BooleanParameter ("sidechain", "Sidechain", "", false, "Off|On", keptNoUndo));
    set->addParameter (KVP.bypass_master, new BooleanParameter ("bypass_master", "Bypass Master", "", false, "Off|On",
                                                                keptNoUndo | ParamFlag::HostBypass));

    for (int p = 1; p <= KVPStruct::numDepthPoints; ++p)
    {
        // The KVP arrays count from 0, so point 1 takes its three indices from element 0.
        const auto k = static_cast<size_t> (p - 1);
        addPoint (*set, "Depth", "Depth", p, KVP.bandDepthActive[k], KVP.bandDepthFreq[k], KVP.bandDepthValue[k], "", 0, 10, 0, 1);
    }
    for (int p = 1; p <= KVPStruct::numTimingPoints; ++p)
    {
        const auto k = static_cast<size_t> (p - 1);
        addPoint (*set, "Timing", "Timing", p, KVP.bandTimingActive[k], KVP.bandTimingFreq[k], KVP.bandTimingValue[k], "ms", 50, 1000, 300, 0);
    }
    for (int p = 1; p <= KVPStruct::numGuardPoints; ++p)
    {
        const auto k = static_cast<size_t> (p - 1);
        addPoint (*set, "Guard", "Guard", p, KVP.bandGuardActive[k], KVP.bandGuardFreq[k], KVP.bandGuardValue[k], "dB", 0, 12, 0, 1);
    }

    set->addParameter (KVP.curve_selection, new DiscreteParameter ("curve_selection", "Curve Selection", "", 0, 2, 0,
                                                                   "Depth|Timing|Guard", ParamFlag::KeepOnPresetChange | ParamFlag::NotAutomatable));
    // Comes after the last addParameter and before the presets, so that setFactoryDefaults works
    // on the complete set.
    set->commit();

    // The presets are part of the library and always parse.
    if (auto presets = juce::parseXML (juce::String::fromUTF8 (BinaryData::presets_xml, BinaryData::presets_xmlSize)))
        set->setFactoryDefaults (*presets);
    return set;
}

std::unique_ptr<DadoParamManager> createManager()
{
    auto* set = create();
    // Runs before the front end is made, so that DadoParamManager is built over a set whose
    // factory and user presets have already been loaded.
    set->loadGlobalPresets (configFileName);
    auto manager = std::make_unique<DadoParamManager> (set, configFileName);
    applySnapValues (*manager);
    return manager;
}

void applySnapValues (DadoParamManager& manager)
{
    for (int p = 0; p < KVPStruct::numDepthPoints; ++p)
        manager.setSnapValues (KVP.bandDepthFreq[static_cast<size_t> (p)], frequencySnaps, true);

    for (int p = 0; p < KVPStruct::numTimingPoints; ++p)
    {
        const auto k = static_cast<size_t> (p);
        manager.setSnapValues (KVP.bandTimingFreq[k], frequencySnaps, true);
        // The outer stops equal the parameter's limits in create(), 50 and 1000; a changed range
        // needs a changed map and snap list.
        manager.setInterpolationMap (KVP.bandTimingValue[k], "50,250,500,750,1000", false);
        manager.setSnapValues (KVP.bandTimingValue[k], "50,100,150,250,375,500,625,750,875,1000", true);
    }

    for (int p = 0; p < KVPStruct::numGuardPoints; ++p)
        manager.setSnapValues (KVP.bandGuardFreq[static_cast<size_t> (p)], frequencySnaps, true);

    manager.setInterpolationMap (KVP.timing, "50,100,200,300,400,500,600,700,800,900,1000", true);
    // Uneven stops across the 2 to 36 range: steps of 1 and 3 at the low end, 6 in the middle and
    // 12 at the top.
    manager.setInterpolationMap (KVP.bands, "2,3,6,12,18,24,36", true);
    manager.setSnapValues (KVP.depth, "0,1,2,3,4,5,6,7,8,9,10", true);
    manager.setSnapValues (KVP.ch_link_lr, "0,10,20,30,40,50,60,70,80,90,100", true);
    manager.setSnapValues (KVP.ch_weight_ms, "-100,-80,-60,-40,-20,0,20,40,60,80,100", true);
    // Steps are 0.5 dB except between -1 and 1, where -0.7, -0.3, 0.3 and 0.7 give finer stops
    // around 0; all fit the parameter's one decimal.
    manager.setSnapValues (KVP.output, "-6.0,-5.5,-5.0,-4.5,-4.0,-3.5,-3.0,-2.5,-2.0,-1.5,-1.0,-0.7,-0.3,0.0,0.3,0.7,1.0,1.5,"
                                       "2.0,2.5,3.0,3.5,4.0,4.5,5.0,5.5,6.0", true);
    manager.setSnapValues (KVP.guard, "0,1,2,3,4,5,6,7,8,9,10", true);
    manager.setSnapValues (KVP.retilt, "0,10,20,30,40,50,60,70,80,90,100", true);
}
} // namespace SorvaneParameters
