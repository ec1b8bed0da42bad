#pragma once

#include <vector>

// The one table of parameter indices. Code never spells an index as a number:
// it reads a field of KVP or an element of one of its point vectors. The
// declaration order differs from the index order on purpose (sidechain, index
// 9, comes after ch_weight_ms, index 12), so readers use the fields.
struct KVPStruct
{
    KVPStruct();

    int active;
    int depth;
    int bands;
    int guard;
    int retilt;
    int retilt_active;
    int timing;
    int output;
    int delta;
    int ch_mode;
    int ch_link_lr;
    int ch_weight_ms;
    int sidechain;
    int bypass_master;
    std::vector<int> bandDepthActive;  // 12 points
    std::vector<int> bandDepthFreq;
    std::vector<int> bandDepthValue;
    std::vector<int> bandTimingActive; // 8 points
    std::vector<int> bandTimingFreq;
    std::vector<int> bandTimingValue;
    std::vector<int> bandGuardActive;  // 8 points
    std::vector<int> bandGuardFreq;
    std::vector<int> bandGuardValue;
    int curve_selection;
    int hostSampleRate;  // DSP stack only
    int oversamplingX;   // DSP stack only
    int latencySamples;  // DSP stack only
    int numChannels;     // DSP stack only
    int numParameters;

    static constexpr int numDepthPoints = 12;
    static constexpr int numTimingPoints = 8;
    static constexpr int numGuardPoints = 8;
    // One more than the highest index: the DSP stack's size.
    static constexpr int stackSize = 103;
};

// Built once per process, before any processor exists, and never written again.
inline const KVPStruct KVP;
