#include "processor/PluginProcessor.h"

// The plug-in's entry point for JUCE's VST3 client.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SorvaneProcessor();
}
