/*
 * Connects the plug-in to REAPER when the VST3 host hands over its context, and turns marker and
 * region requests into calls on REAPER's API. Connecting comes first: it fills the process-wide
 * function table and stores the connection in m_reaper. The other methods check availability,
 * fetch the current project anew and call through that table, answering -1, false or an empty list
 * when the API is not there.
 */
#include "processor/QuendalProcessor.h"

namespace
{
const ReaperExtensions::Native& api()
{
    return ReaperExtensions::native;
}

ReaperHost::ReaProject* currentProject()
{
    // Index -1 asks REAPER for the current project; the null buffer of size 0 means its file name
    // is not wanted.
    return api().EnumProjects (-1, nullptr, 0);
}
} // namespace

void QuendalAudioProcessor::extension_VST3_setIHostApplication (void* hostContext)
{
    if (hostContext == nullptr)
        return;

    void* object = nullptr;
    auto* context = static_cast<ReaperHost::HostUnknown*> (hostContext);
    if (context->queryInterface (ReaperHost::IReaperHostApplication::iid, &object) != ReaperHost::resultOk || object == nullptr)
        return;

    // Owns the reference that queryInterface handed out.
    auto extension = std::make_unique<ReaperExtensions> (static_cast<ReaperHost::IReaperHostApplication*> (object),
                                                         &ReaperExtensions::getAPI_VST3);
    // Must run before the check below, which reads the table this fills. If that check fails, the
    // unique_ptr drops the new connection with its host reference, and m_reaper keeps what it
    // held.
    extension->loadNativeOnce();

    // A host that answers for the interface but lacks this function is not REAPER.
    if (api().GetCursorPosition == nullptr)
        return;

    // m_reaper takes over ownership, and exchange returns the previous connection for deletion, so
    // a repeated call replaces it; deleting null, when there was none, does nothing.
    delete m_reaper.exchange (extension.release());
}

bool QuendalAudioProcessor::extension_isMarkerAPIAvailable() const
{
    return extension_isConnected() && api().hasMarkerAPI();
}

bool QuendalAudioProcessor::extension_isRegionAPIAvailable() const
{
    // Regions go through the same REAPER functions as markers, told apart by the isRegion
    // argument, so one check covers both.
    return extension_isMarkerAPIAvailable();
}

int QuendalAudioProcessor::extension_AddProjectMarker (double position, const juce::String& name, int number, juce::Colour colour)
{
    if (! extension_isMarkerAPIAvailable())
        return -1;
    // The 0.0 fills the region end, which a marker does not have. The number passed is only the
    // wanted one, so callers should keep the returned number.
    return api().AddProjectMarker2 (currentProject(), false, position, 0.0, name.toRawUTF8(), number,
                                    ReaperExtensions::toReaperColour (colour));
}

bool QuendalAudioProcessor::extension_SetProjectMarker (int number, double position, const juce::String& name, juce::Colour colour)
{
    if (! extension_isMarkerAPIAvailable())
        return false;
    return api().SetProjectMarker3 (currentProject(), number, false, position, 0.0, name.toRawUTF8(),
                                    ReaperExtensions::toReaperColour (colour));
}

bool QuendalAudioProcessor::extension_DeleteProjectMarker (int number)
{
    if (! extension_isMarkerAPIAvailable())
        return false;
    return api().DeleteProjectMarker (currentProject(), number, false);
}

int QuendalAudioProcessor::extension_AddProjectRegion (double start, double end, const juce::String& name, int number,
                                                       juce::Colour colour)
{
    if (! extension_isRegionAPIAvailable())
        return -1;
    return api().AddProjectMarker2 (currentProject(), true, start, end, name.toRawUTF8(), number,
                                    ReaperExtensions::toReaperColour (colour));
}

bool QuendalAudioProcessor::extension_DeleteProjectRegion (int number)
{
    if (! extension_isRegionAPIAvailable())
        return false;
    return api().DeleteProjectMarker (currentProject(), number, true);
}

namespace
{
// Walks REAPER's markers and regions in its order.
template <typename Fn>
void enumerateMarkers (Fn&& fn)
{
    auto* project = currentProject();
    int markers = 0, regions = 0;
    api().CountProjectMarkers (project, &markers, &regions);
    // One index runs over both kinds: 2 markers and 3 regions give i from 0 to 4.
    for (int i = 0; i < markers + regions; ++i)
    {
        bool isRegion = false;
        double position = 0.0, regionEnd = 0.0;
        const char* name = nullptr;
        int number = 0;
        if (api().EnumProjectMarkers2 (project, i, &isRegion, &position, &regionEnd, &name, &number) == 0)
            break;
        // The name pointer belongs to REAPER, so the text is copied into a juce::String before fn
        // sees it; null becomes an empty string.
        fn (isRegion, position, regionEnd, name != nullptr ? juce::String::fromUTF8 (name) : juce::String(), number);
    }
}
} // namespace

std::vector<QuendalAudioProcessor::extension_Marker> QuendalAudioProcessor::extension_EnumProjectMarkers() const
{
    std::vector<extension_Marker> result;
    if (! extension_isMarkerAPIAvailable())
        return result;
    // The number is REAPER's own marker number, the one extension_SetProjectMarker and
    // extension_DeleteProjectMarker take, not the position in the walk.
    enumerateMarkers ([&] (bool isRegion, double position, double, const juce::String& name, int number) {
        if (! isRegion)
            result.push_back ({ position, name, number });
    });
    return result;
}

std::vector<QuendalAudioProcessor::extension_Region> QuendalAudioProcessor::extension_EnumProjectRegions() const
{
    std::vector<extension_Region> result;
    if (! extension_isRegionAPIAvailable())
        return result;
    enumerateMarkers ([&] (bool isRegion, double position, double regionEnd, const juce::String& name, int number) {
        if (isRegion)
            result.push_back ({ position, regionEnd, name, number });
    });
    return result;
}
