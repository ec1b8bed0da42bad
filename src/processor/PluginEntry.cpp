#include "processor/PluginProcessor.h"
#include "shell/PluginEditor.h"

// The plug-in's entry point for JUCE's VST3 client.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Registered once, before the first processor leaves here, so that every
    // thread that later asks a processor for its editor sees the product's.
    static const bool editorRegistered = [] {
        SorvaneProcessor::editorFactory = &createSorvaneEditor;
        return true;
    }();
    juce::ignoreUnused (editorRegistered);

    return new SorvaneProcessor();
}
