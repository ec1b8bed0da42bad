/*
 * Fills the parameter index table: single fields get fixed numbers, and each set of band points
 * gets a consecutive block, nine blocks covering 13 to 96 without gaps.
 */
#include "processor/KVP.h"

#include <cstddef>

namespace
{
// Lists count consecutive indices from first: run (13, 12) gives 13 to 24. count must not be
// negative, as it becomes an unsigned size.
std::vector<int> run (int first, int count)
{
    std::vector<int> indices (static_cast<std::size_t> (count));
    for (int k = 0; k < count; ++k)
        indices[static_cast<std::size_t> (k)] = first + k;
    return indices;
}
} // namespace

// numParameters is 99 because the parameters use 0 to 98; oversamplingX has the same number as the
// first index after them.
KVPStruct::KVPStruct()
    : active (0),
      depth (1),
      bands (2),
      guard (3),
      retilt (4),
      retilt_active (5),
      timing (6),
      output (7),
      delta (8),
      ch_mode (10),
      ch_link_lr (11),
      ch_weight_ms (12),
      sidechain (9),
      bypass_master (98),
      bandDepthActive (run (13, numDepthPoints)),
      bandDepthFreq (run (25, numDepthPoints)),
      bandDepthValue (run (37, numDepthPoints)),
      bandTimingActive (run (49, numTimingPoints)),
      bandTimingFreq (run (57, numTimingPoints)),
      bandTimingValue (run (65, numTimingPoints)),
      bandGuardActive (run (73, numGuardPoints)),
      bandGuardFreq (run (81, numGuardPoints)),
      bandGuardValue (run (89, numGuardPoints)),
      curve_selection (97),
      hostSampleRate (100),
      oversamplingX (99),
      latencySamples (101),
      numChannels (102),
      numParameters (99)
{
}
