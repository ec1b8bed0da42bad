/*
 * Unpacks an archive on a worker thread and leaves the install, or the discarding, to the message
 * thread. The constructor claims a process-wide flag and starts the worker, which stores its
 * outcome, sets `ended` and posts the callback; finish() then turns that outcome into the final
 * one. Whichever of finish() and the destructor comes first gives the flag back.
 */
#include "editor/BackgroundImport.h"

#include <juce_events/juce_events.h>

namespace
{
std::atomic<bool> importRunning { false };
} // namespace

BackgroundImport::BackgroundImport (const juce::File& archive, const LocalData::Environment& environment,
                                    std::function<void()> onUnpacked)
    : env (environment)
{
    bool expected = false;
    owner = importRunning.compare_exchange_strong (expected, true);
    auto notify = [flag = alive, onUnpacked = std::move (onUnpacked)]
    {
        // The flag is set and read on the message thread only.
        if (*flag && onUnpacked)
            onUnpacked();
    };

    if (! owner)
    {
        unpacked = { LocalData::Status::unpackFailed, env.texts.unzipFailedTitle,
                     "Another import of local data is still running. Try again when it has ended. Nothing was changed." };
        ended = true;
        juce::MessageManager::callAsync (std::move (notify));
        return;
    }

    worker = std::thread ([this, archive, notify = std::move (notify)]() mutable
    {
        unpacked = LocalData::unpackPackage (archive, env, &control);
        // Set after `unpacked` is written, so a thread that sees true here can read the outcome
        // without a lock.
        ended = true;
        juce::MessageManager::callAsync (std::move (notify));
    });
}

BackgroundImport::~BackgroundImport()
{
    *alive = false;
    cancel();
    if (worker.joinable())
        worker.join();
    if (owner)
    {
        // Runs after the join and before the flag is released, so no other import can be using the
        // shared temp folder.
        if (! finished.has_value() && unpacked.succeeded())
            LocalData::discardUnpacked (env);
        importRunning = false;
    }
}

LocalData::Outcome BackgroundImport::finish()
{
    if (finished.has_value())
        return *finished;
    jassert (ended);
    if (! ended)
        return { LocalData::Status::unpackFailed, env.texts.unzipFailedTitle, "The import has not ended yet." };

    // A failed unpacking keeps its own outcome even if cancel() was called too.
    if (! unpacked.succeeded())
        finished = unpacked;
    else if (control.cancelled)
    {
        LocalData::discardUnpacked (env);
        finished = LocalData::Outcome { LocalData::Status::cancelled, {}, "The import was cancelled. Nothing was changed." };
    }
    else
        finished = LocalData::installUnpacked (env);

    if (owner)
    {
        importRunning = false;
        // Keeps the destructor from clearing a flag that a later import may hold by then.
        owner = false;
    }
    return *finished;
}
