#pragma once

#include "editor/LocalDataCore.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

// An import of a local data package that unpacks and checks the package on a
// thread of its own, so that a large package never holds up the message
// thread, and exchanges the folders on the message thread once the user's
// data is ready. Made, used and destroyed on the message thread.
//
// One import runs in the process at a time: the temp folder it unpacks into
// is shared by every instance, so a second one is refused until the first
// has ended.
class BackgroundImport
{
public:
    // Starts unpacking `archive`. onUnpacked runs on the message thread once
    // the unpacking has ended, however it ended; never after destruction.
    BackgroundImport (const juce::File& archive, const LocalData::Environment& env, std::function<void()> onUnpacked);

    // Stops the unpacking, waits for its thread (at most one buffer's write)
    // and removes what it unpacked: an import that was not finished changes
    // nothing.
    ~BackgroundImport();

    // The share unpacked so far, 0 to 1.
    double progress() const noexcept { return control.progress(); }

    // Asks the unpacking to stop; onUnpacked still follows. The live data is
    // left as it is, also when the unpacking was already complete.
    void cancel() noexcept { control.cancelled = true; }
    bool isCancelled() const noexcept { return control.cancelled; }

    // After onUnpacked: installs the unpacked data unless the import was
    // cancelled or the unpacking failed, and answers the outcome to tell.
    // Later calls answer the same outcome.
    LocalData::Outcome finish();

private:
    LocalData::Environment env;
    LocalData::ImportControl control;
    LocalData::Outcome unpacked;
    std::atomic<bool> ended { false };
    bool owner = false; // this import holds the process's one import place
    std::optional<LocalData::Outcome> finished;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    std::thread worker;

    BackgroundImport (const BackgroundImport&) = delete;
    BackgroundImport& operator= (const BackgroundImport&) = delete;
};
