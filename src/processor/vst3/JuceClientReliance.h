#pragma once

#include <juce_core/juce_core.h>

// What the processor relies on of JUCE 7.0.5's VST3 client beyond its
// documented interface and what the compiler checks (JuceVST3Client.cpp),
// beside the host edge's own checks in this folder (DeferredXConnection.h,
// HostEdgeController.h, HostControllerView.cpp). Each is to be looked at
// again with another JUCE.
static_assert (JUCE_VERSION == 0x70005,
               "JUCE update: re-check that the VST3 client's parameter listener lock is still taken on the audio thread "
               "(tellHost calls the listeners outside it)");
