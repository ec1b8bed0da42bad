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
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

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

// A VST3 string as text ('?' for anything beyond ASCII).
std::string ascii (const Steinberg::Vst::String128 text)
{
    std::string s;
    for (int k = 0; k < 128 && text[k] != 0; ++k)
        s += static_cast<char> (text[k] < 128 ? text[k] : '?');
    return s;
}

// A parameter's id by its title; kNoParamId if there is none.
Steinberg::Vst::ParamID parameterTitled (RawVST3Host& host, const std::string& title)
{
    for (int i = 0; i < host.numParameters(); ++i)
    {
        Steinberg::Vst::ParameterInfo info {};
        if (host.editController().getParameterInfo (i, info) == Steinberg::kResultOk && ascii (info.title) == title)
            return info.id;
    }
    return Steinberg::Vst::kNoParamId;
}

// The text the controller gives a host for a value, as the host shows it.
std::string textOf (RawVST3Host& host, Steinberg::Vst::ParamID id, double value)
{
    Steinberg::Vst::String128 text {};
    if (host.editController().getParamStringByValue (id, value, text) != Steinberg::kResultOk)
        return "(no text)";
    return ascii (text);
}

// The value the controller makes of a text the host's user typed; -1 if it
// makes none.
double valueOf (RawVST3Host& host, Steinberg::Vst::ParamID id, const std::string& typed)
{
    Steinberg::Vst::String128 text {};
    for (size_t k = 0; k < typed.size() && k < 127; ++k)
        text[k] = static_cast<Steinberg::Vst::TChar> (typed[k]);
    Steinberg::Vst::ParamValue value = -1.0;
    if (host.editController().getParamValueByString (id, text, value) != Steinberg::kResultOk)
        return -1.0;
    return value;
}

// Waits (running the host's loop) until the controller shows `expected` as
// the parameter's current value; what it shows then.
std::string showsWithin (RawVST3Host& host, Steinberg::Vst::ParamID id, const std::string& expected)
{
    const auto shown = [&] { return textOf (host, id, host.editController().getParamNormalized (id)); };
    // A ceiling for a sanitized run on a loaded machine, where the request to
    // re-read comes from JUCE's own thread.
    host.pumpUntil ([&] { return shown() == expected; }, 20000);
    return shown();
}

// An instance through what a headless host does with one: created, a saved
// project loaded into it, a program chosen, values shown and typed as text,
// then prepared, processing a while and destroyed. Each step is checked for
// its effect, so that none of them passes by doing nothing.
std::string instanceCycle()
{
    // The project: Depth 2.5 and Output +3.0 dB (both default to 0).
    std::vector<char> componentState, controllerState;
    {
        RawVST3Host saved (RawVST3Host::builtBundle());
        if (! saved.isLoaded())
            return "the bundle does not load: " + saved.loadError();
        saved.setParamNormalized (parameterTitled (saved, "Depth"), 0.25);
        saved.setParamNormalized (parameterTitled (saved, "Output"), 0.75);
        componentState = saved.getComponentState();
        controllerState = saved.getControllerState();
    }

    RawVST3Host host (RawVST3Host::builtBundle());
    if (! host.isLoaded())
        return "the bundle does not load: " + host.loadError();
    const auto depth = parameterTitled (host, "Depth");
    const auto output = parameterTitled (host, "Output");
    if (depth == Steinberg::Vst::kNoParamId || output == Steinberg::Vst::kNoParamId)
        return "no Depth or Output parameter";

    std::string found;
    const auto expectShown = [&] (const char* after, Steinberg::Vst::ParamID id, const char* name, const std::string& expected)
    {
        if (const auto shown = showsWithin (host, id, expected); shown != expected)
            found += std::string ("after ") + after + " " + name + " shows \"" + shown + "\", not \"" + expected + "\"; ";
    };

    host.setState (componentState, controllerState);
    expectShown ("the state load", depth, "Depth", "2.5");
    expectShown ("the state load", output, "Output", "3.0");

    const int doubleS = host.programIndex ("Double S");
    if (doubleS < 0)
        return found + "no program \"Double S\"";
    host.chooseProgram (host.programValue (doubleS));
    expectShown ("the program", depth, "Depth", "8.0");
    expectShown ("the program", output, "Output", "0.0");

    // Text both ways, at the ends of the ranges and between.
    struct TextCase
    {
        Steinberg::Vst::ParamID id;
        const char* name;
        double value;
        const char* text;
    };
    for (const auto& c : { TextCase { depth, "Depth", 0.8, "8.0" }, TextCase { depth, "Depth", 0.0, "0.0" },
                           TextCase { depth, "Depth", 1.0, "10.0" }, TextCase { output, "Output", 0.25, "-3.0" },
                           TextCase { output, "Output", 1.0, "6.0" } })
    {
        if (const auto text = textOf (host, c.id, c.value); text != c.text)
            found += std::string (c.name) + " " + std::to_string (c.value) + " reads \"" + text + "\", not \"" + c.text + "\"; ";
        if (const auto value = valueOf (host, c.id, c.text); std::abs (value - c.value) > 1e-6)
            found += std::string (c.name) + " \"" + c.text + "\" is " + std::to_string (value) + ", not " + std::to_string (c.value) + "; ";
    }
    if (! found.empty())
        return found;
    return processing (host);
}
} // namespace

// Instances come, load a project, take a program, show and read values as
// text, process and go with DISPLAY naming a server: none of them is its
// client. The server goes away while one processes: the host goes on,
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
// work as ever: projects, programs and values as text included.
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
