/*
 * Scans a plug-in bundle through JUCE's VST3 format object, makes instances from the scan result,
 * and puts an instance's editor in a desktop window whose pixels can be read back. Each instance
 * request scans the bundle again, so no description is kept between calls. The window borrows the
 * editor, so a caller destroys the window first and the editor after it.
 */
#include "VST3TestHost.h"
#include "X11Snapshot.h"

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
    // Copied out, since the array deletes its descriptions on return; with several found, the
    // first is taken.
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
    // This is a copy: the instance sees the edits only through setBusesLayout, whose result is
    // returned. Buses past the main pair and the second input keep their layout.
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
    // Names are cut at 100 characters before comparing, so a longer `name` never matches; among
    // duplicates the first wins.
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

VST3TestHost::EditorWindow::EditorWindow (juce::AudioProcessorEditor& editor, juce::Point<int> position)
    : juce::DocumentWindow ("Sorvane", juce::Colours::black, 0, true)
{
    // No frame of our own: the content starts at the window's origin.
    setUsingNativeTitleBar (true);
    setContentNonOwned (&editor, true);
    setTopLeftPosition (position);
    setVisible (true);
}

VST3TestHost::EditorWindow::~EditorWindow() { clearContentComponent(); }

juce::Image VST3TestHost::EditorWindow::snapshot() const
{
    // Not JUCE 7's createSnapshotOfNativeWindow: the image it returns detaches
    // a shared-memory segment it never attached when it goes.
    auto* peer = getPeer();
    if (peer == nullptr)
        return {};
    // On X11 the native handle is a window id carried in a pointer, hence the casts back to an
    // integer.
    const auto shot = X11Snapshot::of (static_cast<unsigned long> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle())));
    if (shot.width <= 0 || shot.height <= 0)
        return {};
    juce::Image image (juce::Image::ARGB, shot.width, shot.height, false, juce::SoftwareImageType());
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            image.setPixelAt (x, y, juce::Colour (shot.argb[static_cast<size_t> (y * shot.width + x)]));
    return image;
}
