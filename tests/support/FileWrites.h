#pragma once

#include <juce_core/juce_core.h>

#include <string>

#include <sys/inotify.h>
#include <unistd.h>

// Counts the writes that reach one file, as the kernel reports them: the file
// written in place and closed, or another file renamed over it (an atomic
// replace). Counting starts when the object is made; the file's folder must
// exist by then. Reading the file is no write.
class FileWrites
{
public:
    explicit FileWrites (const juce::File& file) : name (file.getFileName().toStdString())
    {
        fd = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
        if (fd >= 0)
            watch = ::inotify_add_watch (fd, file.getParentDirectory().getFullPathName().toRawUTF8(),
                                         IN_CLOSE_WRITE | IN_MOVED_TO);
    }
    ~FileWrites()
    {
        if (fd >= 0)
            ::close (fd);
    }

    bool watching() const { return fd >= 0 && watch >= 0; }

    // The writes so far: the kernel has queued every write made before the call.
    int count()
    {
        alignas (inotify_event) char buffer[8192];
        for (;;)
        {
            const auto n = ::read (fd, buffer, sizeof (buffer));
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (buffer + at);
                if ((event->mask & IN_Q_OVERFLOW) != 0)
                    overflowed = true;
                else if (event->len > 0 && name == event->name)
                    ++writes;
                at += static_cast<ssize_t> (sizeof (inotify_event) + event->len);
            }
        }
        return overflowed ? -1 : writes;
    }

private:
    std::string name;
    int fd = -1, watch = -1;
    int writes = 0;
    bool overflowed = false;

    FileWrites (const FileWrites&) = delete;
    FileWrites& operator= (const FileWrites&) = delete;
};
