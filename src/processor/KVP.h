#pragma once

#include <cstddef>
#include <vector>

// The one table of parameter indices. Code never spells an index as a number:
// it reads a field of KVP or an element of one of its point vectors. The
// declaration order differs from the index order on purpose (sidechain, index
// 9, comes after ch_weight_ms, index 12), so readers use the fields.
struct KVPStruct
{
    KVPStruct()
        : active (0), depth (1), bands (2), guard (3), retilt (4), retilt_active (5), timing (6), output (7), delta (8),
          ch_mode (10), ch_link_lr (11), ch_weight_ms (12), sidechain (9), bypass_master (98),
          bandDepthActive (run (13, numDepthPoints)), bandDepthFreq (run (25, numDepthPoints)),
          bandDepthValue (run (37, numDepthPoints)), bandTimingActive (run (49, numTimingPoints)),
          bandTimingFreq (run (57, numTimingPoints)), bandTimingValue (run (65, numTimingPoints)),
          bandGuardActive (run (73, numGuardPoints)), bandGuardFreq (run (81, numGuardPoints)),
          bandGuardValue (run (89, numGuardPoints)), curve_selection (97), hostSampleRate (100), oversamplingX (99),
          latencySamples (101), numChannels (102), numParameters (99)
    {
    }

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

private:
    static std::vector<int> run (int first, int count)
    {
        std::vector<int> indices (static_cast<std::size_t> (count));
        for (int k = 0; k < count; ++k)
            indices[static_cast<std::size_t> (k)] = first + k;
        return indices;
    }
};

// Header-only, so that the engine and the processor share it without a library.
// Built once per process, before any processor exists, and never written again.
inline const KVPStruct KVP;
