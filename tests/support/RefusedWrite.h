#pragma once

#include <juce_core/juce_core.h>

#include <csignal>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

// Files that refuse to be written while an object lives, as root too (the
// tests may run as root, whom file modes do not stop).
namespace test_refusal
{
struct RefusedWrite
{
    virtual ~RefusedWrite() = default;
    // Whether the refusal is in force; a file system without the means leaves it false.
    bool ok = false;
};

// An unwritable folder: made immutable, nothing in it can be created,
// replaced or removed.
struct ImmutableFolder : RefusedWrite
{
    explicit ImmutableFolder (const juce::File& folder)
    {
        fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || ::ioctl (fd, FS_IOC_GETFLAGS, &original) != 0)
            return;
        int flags = original | FS_IMMUTABLE_FL;
        ok = ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ~ImmutableFolder() override
    {
        if (ok)
            ::ioctl (fd, FS_IOC_SETFLAGS, &original);
        if (fd >= 0)
            ::close (fd);
    }
    int fd = -1;
    int original = 0;
};

// A full disk: no file of this process grows past a few bytes. A write that
// crosses the limit is cut short without an error, as on a full disk.
struct FullDisk : RefusedWrite
{
    FullDisk()
    {
        previous = std::signal (SIGXFSZ, SIG_IGN);
        if (::getrlimit (RLIMIT_FSIZE, &limit) != 0)
            return;
        auto tight = limit;
        tight.rlim_cur = 16;
        ok = ::setrlimit (RLIMIT_FSIZE, &tight) == 0;
    }
    ~FullDisk() override
    {
        if (ok)
            ::setrlimit (RLIMIT_FSIZE, &limit);
        std::signal (SIGXFSZ, previous);
    }
    rlimit limit {};
    void (*previous) (int) = SIG_DFL;
};
} // namespace test_refusal
