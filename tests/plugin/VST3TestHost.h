#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Loads the built Sorvane.vst3 the way a digital audio workstation does:
// through JUCE's VST3 hosting, from the bundle on disk.
class VST3TestHost
{
public:
    explicit VST3TestHost (const juce::String& bundlePath);

    // The plug-in's description as the host scanned it; fails the scan when
    // the bundle does not load.
    bool describe (juce::PluginDescription& out, juce::String& error) const;

    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize, juce::String& error) const;

    // Applies a main layout (mono or stereo in and out) with the sidechain as given.
    static bool setLayout (juce::AudioPluginInstance& instance, const juce::AudioChannelSet& main,
                           const juce::AudioChannelSet& sidechain);

    // The host parameter whose name is `name`, or nullptr.
    static juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name);

    // A host's plug-in window: the editor the host made through the plug-in's
    // view interface, shown in a top-level window on the desktop (which
    // attaches the plug-in's view to it). The editor stays the caller's.
    class EditorWindow : public juce::DocumentWindow
    {
    public:
        EditorWindow (juce::AudioProcessorEditor& editor, juce::Point<int> position);
        ~EditorWindow() override;
        void closeButtonPressed() override {}

        // The window's pixels as the display shows them, the plug-in's own
        // child window included.
        juce::Image snapshot() const;
    };

private:
    juce::String bundle;
    std::unique_ptr<juce::VST3PluginFormat> format;
};
