/*
 * Starts an X server and then a window manager as child processes, and waits for each to report
 * itself ready before going on. The server reports through a pipe, the manager through a property
 * on the root window. Their process ids are kept so that an exit handler can stop them, and a
 * failed step yields a message instead of an empty string.
 */
#include "support/PrivateDesktop.h"

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
pid_t server = 0, manager = 0;

void stopBoth()
{
    // The manager goes first, as it is a client of the server. Waiting reaps each child.
    for (pid_t* child : { &manager, &server })
        if (*child > 0)
        {
            kill (*child, SIGTERM);
            waitpid (*child, nullptr, 0);
            *child = 0;
        }
}

pid_t spawn (const char* const* argv, int keepFd)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    const int null = open ("/dev/null", O_RDWR);
    dup2 (null, 0);
    dup2 (null, 1);
    dup2 (null, 2);
    for (int fd = 3; fd < 256; ++fd)
        if (fd != keepFd)
            close (fd);
    execvp (argv[0], const_cast<char* const*> (argv));
    // Plain exit would run the inherited stopBoth, and the manager's child holds a copy of the
    // server's id, so it would stop the server.
    _exit (127);
}

template <typename Condition>
bool waitFor (const Condition& done, int maxMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (maxMs);
    while (! done())
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return true;
}

// A window manager announces itself on the root window (EWMH).
bool managerRuns (Display* d)
{
    // True means look up only: None comes back until some client has created the atom.
    const auto check = XInternAtom (d, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty (d, DefaultRootWindow (d), check, 0, 1, False, AnyPropertyType, &type, &format, &items, &after,
                        &data);
    if (data != nullptr)
        XFree (data);
    return type != None && items == 1;
}

std::string startOnce()
{
    if (std::system ("command -v Xvfb > /dev/null 2>&1 && command -v openbox > /dev/null 2>&1") != 0)
        return "Xvfb or openbox is missing (scripts/setup.sh installs them)";
    // Registered before either child starts, so a failure halfway still stops what runs.
    std::atexit (stopBoth);

    // The server writes its display number to the pipe once it accepts clients.
    int fds[2];
    if (pipe (fds) != 0)
        return "no pipe";
    const std::string fd = std::to_string (fds[1]);
    const char* serverArgs[] = { "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
                                 "-noreset", nullptr };
    server = spawn (serverArgs, fds[1]);
    // With this copy closed, a server that dies gives end of file on the read instead of a full
    // 30-second wait.
    close (fds[1]);
    std::string number;
    pollfd p { fds[0], POLLIN, 0 };
    char c = 0;
    // The bytes "99" and a newline give "99", hence display ":99". The time limit applies to each
    // byte.
    while (poll (&p, 1, 30000) > 0 && read (fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close (fds[0]);
    if (number.empty())
        return "Xvfb did not start";
    const std::string name = ":" + number;
    // Set before the manager is spawned, which inherits it and so finds the new server.
    setenv ("DISPLAY", name.c_str(), 1);

    const char* managerArgs[] = { "openbox", "--sm-disable", nullptr };
    manager = spawn (managerArgs, -1);
    auto* d = XOpenDisplay (name.c_str());
    if (d == nullptr)
        return "the private display does not answer";
    const bool runs = waitFor ([&] { return managerRuns (d); }, 30000);
    XCloseDisplay (d);
    if (! runs)
        return "openbox did not start";
    return {};
}
} // namespace

std::string PrivateDesktop::start()
{
    // A failure is kept too: later calls return the same message without another try.
    static const std::string result = startOnce();
    return result;
}
