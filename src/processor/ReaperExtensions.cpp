/*
 * Looks REAPER's API functions up by name and keeps them in one table for the whole process.
 * loadNativeOnce sends each name through getAPI to the function given to the constructor, such as
 * getAPI_VST3, which asks the host interface. The loaded flag and the mutex let one connection
 * fill the table while others wait or skip the work; unloadNative empties it for a fresh look-up.
 */
#include "processor/ReaperExtensions.h"

#include <mutex>

const ReaperHost::TUID ReaperHost::IReaperHostApplication::iid = { 0x79, 0x65, 0x5E, 0x36, 0x77, 0xEE, 0x42, 0x67,
                                                                   0xA5, 0x73, 0xFE, 0xF7, 0x49, 0x12, 0xC2, 0x7C };

ReaperExtensions::Native ReaperExtensions::native;

namespace
{
// Serialises filling and clearing the shared table; instances of several tracks
// may connect at the same time.
std::mutex nativeTableMutex;

template <typename Function>
void lookUp (ReaperExtensions& extension, Function& slot, const char* name)
{
    // The slot's declared type supplies the signature and nothing checks it against the name, so a
    // wrong declaration in Native still compiles. A name the host lacks leaves the slot null.
    slot = reinterpret_cast<Function> (extension.getAPI (name));
}
} // namespace

ReaperExtensions::ReaperExtensions (ReaperHost::IReaperHostApplication* hostApplication, GetApiFunction getApi)
    : m_host_application (hostApplication), m_get_api (getApi)
{
}

ReaperExtensions::~ReaperExtensions()
{
    if (m_host_application != nullptr)
        m_host_application->release();
}

void* ReaperExtensions::getAPI_VST3 (ReaperExtensions& extension, const char* name)
{
    auto* host = extension.m_host_application;
    return host != nullptr ? host->getReaperApi (name) : nullptr;
}

bool ReaperExtensions::Native::hasMarkerAPI() const noexcept
{
    // Covers each function the marker and region methods call; if one of them starts using
    // another, it must be added here, or the call could go through null.
    return EnumProjects != nullptr && ColorToNative != nullptr && AddProjectMarker2 != nullptr
           && DeleteProjectMarker != nullptr && SetProjectMarker3 != nullptr && CountProjectMarkers != nullptr
           && EnumProjectMarkers2 != nullptr;
}

void ReaperExtensions::loadNativeOnce()
{
    if (native.loaded.load (std::memory_order_acquire))
        return;

    const std::lock_guard<std::mutex> guard (nativeTableMutex);
    // Another thread may have filled the table while this one waited for the mutex. Relaxed is
    // enough here because the mutex already orders the two threads.
    if (native.loaded.load (std::memory_order_relaxed))
        return;

    // Every slot filled here is also cleared in unloadNative; a new one belongs in both lists.
    lookUp (*this, native.EnumProjects, "EnumProjects");
    lookUp (*this, native.ColorToNative, "ColorToNative");
    lookUp (*this, native.AddProjectMarker2, "AddProjectMarker2");
    lookUp (*this, native.DeleteProjectMarker, "DeleteProjectMarker");
    lookUp (*this, native.SetProjectMarker3, "SetProjectMarker3");
    lookUp (*this, native.CountProjectMarkers, "CountProjectMarkers");
    lookUp (*this, native.EnumProjectMarkers2, "EnumProjectMarkers2");
    lookUp (*this, native.GetCursorPosition, "GetCursorPosition");
    lookUp (*this, native.Audio_IsRunning, "Audio_IsRunning");
    lookUp (*this, native.OnPlayButton, "OnPlayButton");
    lookUp (*this, native.OnStopButton, "OnStopButton");
    lookUp (*this, native.CSurf_OnRecord, "CSurf_OnRecord");
    lookUp (*this, native.CSurf_OnStop, "CSurf_OnStop");
    lookUp (*this, native.CSurf_GoStart, "CSurf_GoStart");
    lookUp (*this, native.SetEditCurPos, "SetEditCurPos");

    // Published last, so a reader that sees the flag sees every entry.
    native.loaded.store (true, std::memory_order_release);
}

void ReaperExtensions::unloadNative()
{
    const std::lock_guard<std::mutex> guard (nativeTableMutex);
    native.loaded.store (false, std::memory_order_release);
    native.EnumProjects = nullptr;
    native.ColorToNative = nullptr;
    native.AddProjectMarker2 = nullptr;
    native.DeleteProjectMarker = nullptr;
    native.SetProjectMarker3 = nullptr;
    native.CountProjectMarkers = nullptr;
    native.EnumProjectMarkers2 = nullptr;
    native.GetCursorPosition = nullptr;
    native.Audio_IsRunning = nullptr;
    native.OnPlayButton = nullptr;
    native.OnStopButton = nullptr;
    native.CSurf_OnRecord = nullptr;
    native.CSurf_OnStop = nullptr;
    native.CSurf_GoStart = nullptr;
    native.SetEditCurPos = nullptr;
}

int ReaperExtensions::toReaperColour (juce::Colour colour)
{
    // Only fully transparent black means the default colour. Opaque black goes on, and if its
    // native word is 0 the result is 0x1000000, which the added bit keeps distinct from 0. Alpha
    // is otherwise dropped.
    if (colour.getARGB() == 0 || native.ColorToNative == nullptr)
        return 0;
    return native.ColorToNative (colour.getRed(), colour.getGreen(), colour.getBlue()) | 0x1000000;
}
