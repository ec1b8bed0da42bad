#include "VST3TestHost.h"

VST3TestHost::VST3TestHost (const juce::String& bundlePath)
    : bundle (bundlePath), format (std::make_unique<juce::VST3PluginFormat>())
{
}

bool VST3TestHost::describe (juce::PluginDescription& out, juce::String& error) const
{
    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, bundle);
    if (found.isEmpty())
    {
        error = "no plug-in found in " + bundle;
        return false;
    }
    out = *found[0];
    return true;
}

std::unique_ptr<juce::AudioPluginInstance> VST3TestHost::createInstance (double sampleRate, int blockSize,
                                                                       juce::String& error) const
{
    juce::PluginDescription description;
    if (! describe (description, error))
        return nullptr;
    return format->createInstanceFromDescription (description, sampleRate, blockSize, error);
}

bool VST3TestHost::setLayout (juce::AudioPluginInstance& instance, const juce::AudioChannelSet& main,
                              const juce::AudioChannelSet& sidechain)
{
    auto layout = instance.getBusesLayout();
    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        return false;
    layout.inputBuses.getReference (0) = main;
    layout.outputBuses.getReference (0) = main;
    if (layout.inputBuses.size() > 1)
        layout.inputBuses.getReference (1) = sidechain;
    return instance.setBusesLayout (layout);
}

juce::AudioProcessorParameter* VST3TestHost::findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}
