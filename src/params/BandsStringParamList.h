#pragma once

#include "params/Parameter.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

using StringParamMap = std::map<juce::String, juce::String>;
using StringParamNames = std::set<juce::String>;

// Named texts kept beside the numeric parameters; presets, states and the undo
// history carry them as a map from name to text. The map operations, which must
// also see the bands, live in BandsStringParamList.
class StringParamList
{
public:
    juce::String getStringParameter (const juce::String& name) const;

    // A parameter whose changed bits are raised when the named string changes (not owned).
    void linkParameter (const juce::String& name, Parameter* parameter) { linkedParameters[name] = parameter; }

protected:
    StringParamNames registeredNames;
    StringParamMap values;
    StringParamMap factoryDefaults;
    std::map<juce::String, Parameter*> linkedParameters;
};

// Parameters that exist once per band: a base (template), one copy per static
// band at a fixed list index, and dynamic copies added and removed at run time.
class BandsParamList
{
public:
    static constexpr const char* BAND_PREFIX = "Band";
    static constexpr int maxBands = 99;

    struct Param
    {
        Param (Parameter* base, int unused, const std::vector<int>& staticIndices);

        void addDynamicBand (int band);
        juce::String getDynamicParamName (int band, bool internal) const;
        // Copy d, or the base when d is not below the dynamic count.
        Parameter* copyOrBase (int d) const;

        std::unique_ptr<Parameter> base;
        int dynamicCount = 0;
        std::vector<std::unique_ptr<Parameter>> dynamicParams;
        std::vector<int> staticIndices;
    };

    virtual ~BandsParamList() = default;

    void registerBandsParameter (int member, Param* param);
    int getNumBands() const;
    bool isDynamicBandParam (int member, int band, int& staticIndex) const;
    Parameter* getDynamicBandParam (int member, int band) const;
    void addDynamicBand();
    void removeLastBand();
    bool setBandParamAsString (const juce::String& name, const juce::String& text);
    StringParamMap getBandParamsAsStrings (bool factory) const;
    StringParamMap getBandParamsAsStringsForBand (int band) const;
    StringParamNames getBandParamsNamesAsStrings (int numBands) const;
    void setBaseBandParamSnapValues (int member, const juce::String& list);
    void setBaseBandParamInterpolationMap (int member, const juce::String& list);
    void setBaseBandParamInterpolationMap (int member, const juce::String& list, const juce::String& positions);
    void setBaseBandParamNewVisualRange (int member, double visualMin, double visualMax, double originalDefault, int precision);

    bool hasBandParameters() const noexcept { return ! bandRegistry.empty(); }
    int getStaticBandCount() const noexcept { return staticBandCount; }
    const juce::String& getBandsAttributeName() const noexcept { return bandsAttributeName; }

    template <typename Fn>
    void forEachRegisteredMember (Fn&& fn) const
    {
        for (auto& [member, param] : bandRegistry)
            fn (member);
    }

    // Calls fn for every dynamic copy in use.
    template <typename Fn>
    void forEachDynamicBandParam (Fn&& fn) const
    {
        for (auto& [member, param] : bandRegistry)
            for (int i = 0; i < param->dynamicCount; ++i)
                fn (*param->dynamicParams[static_cast<size_t> (i)]);
    }

protected:
    juce::String bandsAttributeName { "_Bands_" };
    int staticBandCount = 0;
    std::map<int, std::unique_ptr<Param>> bandRegistry;

    const Param* firstParam() const { return bandRegistry.empty() ? nullptr : bandRegistry.begin()->second.get(); }
    Param* findMember (int member) const;
};

class BandsStringParamList : public StringParamList, public BandsParamList
{
public:
    StringParamMap getStringParameters() const;
    StringParamMap getFactoryDefaultsStringParameters() const;
    StringParamNames getRegisteredStringParameters (int numBands) const;
    void setStringParameters (const StringParamMap& parameters);
    void overwriteStringParameters (const StringParamMap& parameters);

    // Records the string parameters that exist now and their values as factory defaults.
    void commitStringParameters();
};
