#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A thread of the host's (its audio thread, say), which runs one piece of
// work at a time when the test hands it over, and stays the same thread
// throughout.
class HostThread
{
public:
    ~HostThread()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }

    // Runs `work` there and returns once it is done.
    void run (std::function<void()> work)
    {
        std::unique_lock<std::mutex> lock (mutex);
        task = std::move (work);
        wake.notify_all();
        wake.wait (lock, [&] { return ! task; });
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> lock (mutex);
        for (;;)
        {
            wake.wait (lock, [&] { return stopping || task; });
            if (! task)
                return;
            lock.unlock();
            task();
            lock.lock();
            task = nullptr;
            wake.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> task;
    bool stopping = false;
    std::thread thread { [this] { loop(); } };
};
