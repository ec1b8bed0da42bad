// The built bundle in a host that never opens its editor, as a host rendering
// a session headless does. Xlib ends a process whose X server goes away, so
// nothing of the plug-in may connect to one before an editor opens: the
// host's X server (if it has one at all) is none of a headless render's
// business. And with DISPLAY unset there is no server to use: Xlib's fallback
// ":0" is whatever program runs there.
//
// Each host runs in a child process of its own, which Xlib may end.
#include "RawVST3Host.h"
#include "support/WindowManager.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace
{
// Every connection the process asks for to an X server's socket (a local
// one, abstract or in /tmp/.X11-unix, or TCP port 6000 and up), and whether
// to refuse them.
std::atomic<int> xConnects { 0 };
std::atomic<bool> refuseX { false };

bool isXServerAddress (const sockaddr* address, socklen_t length)
{
    if (address == nullptr)
        return false;
    if (address->sa_family == AF_UNIX)
    {
        const auto* local = reinterpret_cast<const sockaddr_un*> (address);
        const auto pathLength = length > offsetof (sockaddr_un, sun_path) ? length - offsetof (sockaddr_un, sun_path) : 0;
        const std::string path (local->sun_path, std::min<size_t> (pathLength, sizeof (local->sun_path)));
        return path.find ("/.X11-unix/X") != std::string::npos;
    }
    if (address->sa_family == AF_INET || address->sa_family == AF_INET6)
    {
        const auto port = address->sa_family == AF_INET ? ntohs (reinterpret_cast<const sockaddr_in*> (address)->sin_port)
                                                        : ntohs (reinterpret_cast<const sockaddr_in6*> (address)->sin6_port);
        return port >= 6000 && port < 6100;
    }
    return false;
}
} // namespace

// The program's own connect(), which every library of the process reaches
// (libxcb, under the plug-in's Xlib, included): the program exports it.
extern "C" int connect (int fd, const sockaddr* address, socklen_t length)
{
    static const auto next = reinterpret_cast<int (*) (int, const sockaddr*, socklen_t)> (dlsym (RTLD_NEXT, "connect"));
    if (isXServerAddress (address, length))
    {
        ++xConnects;
        if (refuseX)
        {
            errno = ECONNREFUSED;
            return -1;
        }
    }
    return next (fd, address, length);
}

namespace
{
// The clients connected to the local X server of `display` (":N") now: the
// server's ends of the connections on its sockets (abstract and in
// /tmp/.X11-unix), each of which carries the socket's name.
int clientsOf (const std::string& display)
{
    const auto name = "/tmp/.X11-unix/X" + display.substr (1);
    std::ifstream table ("/proc/net/unix");
    int n = 0;
    for (std::string line; std::getline (table, line);)
    {
        // Num RefCount Protocol Flags Type St Inode Path
        std::istringstream fields (line);
        std::string num, refs, protocol, flags, type, state, inode, path;
        if (! (fields >> num >> refs >> protocol >> flags >> type >> state >> inode >> path))
            continue;
        const bool connected = state == "03";
        n += connected && (path == name || path == "@" + name) ? 1 : 0;
    }
    return n;
}

// A child process's end.
struct Ending
{
    std::string report; // what the child found wrong, if it got to say
    int status = 0;     // waitpid's

    bool clean() const { return report.empty() && WIFEXITED (status) && WEXITSTATUS (status) == 0; }

    std::string describe() const
    {
        if (WIFSIGNALED (status))
            return "the host process ended by signal " + std::to_string (WTERMSIG (status)) + " " + report;
        if (WEXITSTATUS (status) != 0 && report.empty())
            return "the host process ended (exit status " + std::to_string (WEXITSTATUS (status)) + ") without getting to its end";
        return report;
    }
};

// A host in a process of its own. `host` runs in the child with the process's
// environment as it is then; it returns what it found wrong (empty: nothing)
// and may call `pause` to let the test (`atPause`, in this process) act while
// it waits.
Ending inChildProcess (const std::function<std::string (const std::function<void()>& pause)>& host,
                       const std::function<void()>& atPause = {})
{
    int toParent[2], toChild[2], report[2];
    if (pipe (toParent) != 0 || pipe (toChild) != 0 || pipe (report) != 0)
        return { "no pipes", 0 };
    const pid_t child = fork();
    if (child == 0)
    {
        close (toParent[0]);
        close (toChild[1]);
        close (report[0]);
        xConnects = 0; // the test program's own connections are no host's
        const auto pause = [&]
        {
            char c = 'p';
            (void) ! write (toParent[1], &c, 1);
            (void) ! read (toChild[0], &c, 1);
        };
        const auto found = host (pause);
        (void) ! write (report[1], found.data(), found.size());
        // No exit handlers: those are the test program's.
        std::_Exit (found.empty() ? 0 : 3);
    }
    close (toParent[1]);
    close (toChild[0]);
    close (report[1]);

    char c = 0;
    while (read (toParent[0], &c, 1) == 1)
    {
        if (atPause)
            atPause();
        (void) ! write (toChild[1], &c, 1);
    }
    Ending ending;
    char buffer[256];
    for (ssize_t got; (got = read (report[0], buffer, sizeof (buffer))) > 0;)
        ending.report.append (buffer, static_cast<size_t> (got));
    waitpid (child, &ending.status, 0);
    for (int fd : { toParent[0], toChild[1], report[0] })
        close (fd);
    return ending;
}

#define SORVANE_REQUIRE_SERVER(server)                                                                  \
    do                                                                                                  \
    {                                                                                                   \
        if (! (server).isRunning())                                                                     \
        {                                                                                               \
            const char* sorvaneCi = std::getenv ("CI");                                                 \
            if (sorvaneCi != nullptr && *sorvaneCi != '\0')                                             \
                FAIL() << "no private X server under CI: " << (server).whyNot();                       \
            GTEST_SKIP() << "no private X server: " << (server).whyNot();                              \
        }                                                                                               \
    } while (false)

// Starts the host's audio and waits until the instance processes; what went
// wrong, if anything.
std::string processing (RawVST3Host& host)
{
    if (! host.isLoaded())
        return "the bundle does not load: " + host.loadError();
    host.startAudio();
    if (! host.pumpUntil ([&] { return host.blocksProcessed() > 20; }, 60000))
        return "the instance processes no audio";
    return {};
}

// An instance created, prepared, processing a while and destroyed.
std::string instanceCycle()
{
    RawVST3Host host (RawVST3Host::builtBundle());
    return processing (host);
}
} // namespace

// Instances come, process and go with DISPLAY naming a server: none of them
// is its client. The server goes away while one processes: the host goes on,
// processes, destroys it and makes another.
TEST (HeadlessHost, InstancesWithoutAnEditorAreNoClientsAndOutliveTheXServer)
{
    PrivateXServer server;
    SORVANE_REQUIRE_SERVER (server);
    {
        // The count sees a client when there is one.
        auto* probe = XOpenDisplay (server.displayName().c_str());
        ASSERT_NE (probe, nullptr);
        EXPECT_EQ (clientsOf (server.displayName()), 1);
        XCloseDisplay (probe);
    }

    int clientsWhileProcessing = -1;
    const auto ending = inChildProcess (
        [&] (const std::function<void()>& pause) -> std::string
        {
            ::setenv ("DISPLAY", server.displayName().c_str(), 1);
            if (auto problem = instanceCycle(); ! problem.empty())
                return problem;

            RawVST3Host host (RawVST3Host::builtBundle());
            if (auto problem = processing (host); ! problem.empty())
                return problem;

            pause(); // the test counts the server's clients and stops it

            // The host runs its loop (the plug-in's descriptors and timers) on.
            const int before = host.blocksProcessed();
            if (! host.pumpUntil ([&] { return host.blocksProcessed() > before + 100; }, 60000))
                return "the instance stopped processing when the server went";
            host.stopAudio();

            if (auto problem = instanceCycle(); ! problem.empty())
                return "after the server went: " + problem;
            if (xConnects != 0)
                return std::to_string (xConnects.load()) + " connection(s) to an X server were asked for";
            return {};
        },
        [&]
        {
            clientsWhileProcessing = clientsOf (server.displayName());
            server.stop();
        });

    EXPECT_EQ (clientsWhileProcessing, 0) << "clients of the X server while instances without an editor live";
    EXPECT_TRUE (ending.clean()) << ending.describe();
}

// With DISPLAY unset there is no display to use: nothing connects anywhere
// (":0" is another program's), the host is offered no editor, and instances
// work as ever.
TEST (HeadlessHost, WithoutDisplayNothingConnectsAndNoEditorIsOffered)
{
    const auto ending = inChildProcess (
        [] (const std::function<void()>&) -> std::string
        {
            ::unsetenv ("DISPLAY");
            refuseX = true;
            std::string found;
            {
                RawVST3Host host (RawVST3Host::builtBundle());
                if (auto problem = processing (host); ! problem.empty())
                    return problem;
                if (auto* view = host.editController().createView (Steinberg::Vst::ViewType::kEditor))
                {
                    view->release();
                    found += "the host was offered an editor; ";
                }
            }
            if (auto problem = instanceCycle(); ! problem.empty())
                found += problem + "; ";
            if (xConnects != 0)
                found += std::to_string (xConnects.load()) + " connection(s) to an X server were asked for";
            return found;
        });
    EXPECT_TRUE (ending.clean()) << ending.describe();
}
