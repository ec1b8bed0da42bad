#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <cstdint>
#include <vector>

// The few pieces of REAPER's VST3 host extension that the processor uses, in a
// minimal form of our own: a COM-style base for the host context the VST3 client
// hands over, the host-application interface that looks REAPER's API functions up
// by name, and the table of the functions this plug-in calls.
namespace ReaperHost
{
using TUID = std::uint8_t[16];

// The host context as the VST3 client passes it: COM-style reference counting and
// interface queries. queryInterface answers 0 and stores the interface (with a
// reference the caller releases) when it knows the identifier.
class HostUnknown
{
public:
    virtual std::int32_t queryInterface (const TUID iid, void** object) = 0;
    virtual std::uint32_t addRef() = 0;
    virtual std::uint32_t release() = 0;

protected:
    ~HostUnknown() = default;
};

constexpr std::int32_t resultOk = 0;

// REAPER's host-application interface.
class IReaperHostApplication : public HostUnknown
{
public:
    static const TUID iid;

    virtual void* getReaperParent (std::uint32_t which) = 0;
    // The API function of that name, or null when this host does not have it.
    virtual void* getReaperApi (const char* functionName) = 0;

protected:
    ~IReaperHostApplication() = default;
};

struct ReaProject;
} // namespace ReaperHost

// One connection to a REAPER host: its host-application interface (one
// reference, released by the destructor) and the function that looks API
// functions up by name through it.
class ReaperExtensions
{
public:
    using GetApiFunction = void* (*) (ReaperExtensions&, const char* name);

    ReaperExtensions (ReaperHost::IReaperHostApplication* hostApplication, GetApiFunction getApi);
    ~ReaperExtensions();

    ReaperExtensions (const ReaperExtensions&) = delete;
    ReaperExtensions& operator= (const ReaperExtensions&) = delete;

    void* getAPI (const char* name) { return m_get_api (*this, name); }
    static void* getAPI_VST3 (ReaperExtensions& extension, const char* name);

    // REAPER's API functions that this system calls. The table is process-wide:
    // the first connection fills it, later ones share it.
    struct Native
    {
        ReaperHost::ReaProject* (*EnumProjects) (int index, char* fileName, int fileNameSize) = nullptr;
        int (*ColorToNative) (int red, int green, int blue) = nullptr;
        int (*AddProjectMarker2) (ReaperHost::ReaProject*, bool isRegion, double position, double regionEnd,
                                  const char* name, int wantedIndex, int colour) = nullptr;
        bool (*DeleteProjectMarker) (ReaperHost::ReaProject*, int number, bool isRegion) = nullptr;
        bool (*SetProjectMarker3) (ReaperHost::ReaProject*, int number, bool isRegion, double position,
                                   double regionEnd, const char* name, int colour) = nullptr;
        int (*CountProjectMarkers) (ReaperHost::ReaProject*, int* numMarkers, int* numRegions) = nullptr;
        int (*EnumProjectMarkers2) (ReaperHost::ReaProject*, int index, bool* isRegion, double* position,
                                    double* regionEnd, const char** name, int* number) = nullptr;
        double (*GetCursorPosition)() = nullptr;
        int (*Audio_IsRunning)() = nullptr;
        void (*OnPlayButton)() = nullptr;
        void (*OnStopButton)() = nullptr;
        void (*CSurf_OnRecord)() = nullptr;
        void (*CSurf_OnStop)() = nullptr;
        void (*CSurf_GoStart)() = nullptr;
        void (*SetEditCurPos) (double seconds, bool moveView, bool seekPlay) = nullptr;

        std::atomic<bool> loaded { false };

        bool hasMarkerAPI() const noexcept;
        bool canPlay() const noexcept { return OnPlayButton != nullptr && OnStopButton != nullptr; }
        bool canRecord() const noexcept { return CSurf_OnRecord != nullptr && CSurf_OnStop != nullptr; }
    };

    static Native native;

    // Fills the table through this connection unless an earlier one did.
    void loadNativeOnce();
    // Forgets the table, so that the next connection looks everything up again.
    static void unloadNative();

    // REAPER's colour word: 0 (its default colour) for transparent black, else
    // the native colour with the "custom colour" bit set.
    static int toReaperColour (juce::Colour colour);

    ReaperHost::IReaperHostApplication* getHostApplication() const noexcept { return m_host_application; }

private:
    ReaperHost::IReaperHostApplication* m_host_application = nullptr;
    GetApiFunction m_get_api = nullptr;
};
