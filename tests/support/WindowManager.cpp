#include "support/WindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
std::string findProgram (const std::string& name)
{
    const char* path = std::getenv ("PATH");
    std::stringstream folders (path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline (folders, folder, ':');)
        if (const auto full = folder + "/" + name; ! folder.empty() && access (full.c_str(), X_OK) == 0)
            return full;
    return {};
}

// Starts a program that ends with this process, its output thrown away, on
// `display` (when given). `keepOpen` is the one descriptor the child keeps.
// All the child needs is made before the fork: a child of a multi-threaded
// program must not allocate (a sanitized one can hang there for good).
pid_t launch (const std::string& program, std::vector<std::string> arguments, const std::string& display, int keepOpen)
{
    arguments.insert (arguments.begin(), program);
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
        if (display.empty() || std::strncmp (*e, "DISPLAY=", 8) != 0)
            environment.emplace_back (*e);
    if (! display.empty())
        environment.push_back ("DISPLAY=" + display);
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    const pid_t child = fork();
    if (child != 0)
        return child;

    prctl (PR_SET_PDEATHSIG, SIGTERM);
    // Nothing of this process's (its X connections, JUCE's pipes) goes along,
    // but the descriptor the server reports its display number through.
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepOpen)
            close (fd);
    const int quiet = open ("/dev/null", O_RDWR);
    dup2 (quiet, STDIN_FILENO);
    dup2 (quiet, STDOUT_FILENO);
    dup2 (quiet, STDERR_FILENO);
    execve (program.c_str(), argv.data(), envp.data());
    _exit (127);
}

// Waits for a child to end; false when it still runs after `patience`.
bool endsWithin (pid_t child, int& status, std::chrono::seconds patience)
{
    const auto until = std::chrono::steady_clock::now() + patience;
    while (waitpid (child, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return true;
}

// Asks a child to end, and ends it when it does not (openbox now and then
// stays after its SIGTERM).
void end (pid_t& child)
{
    if (child <= 0)
        return;
    kill (child, SIGTERM);
    int status = 0;
    if (! endsWithin (child, status, std::chrono::seconds (5)))
    {
        kill (child, SIGKILL);
        waitpid (child, &status, 0);
    }
    child = 0;
}

// Whether a window manager has announced itself on the display's root window.
bool managerRuns (const std::string& display)
{
    auto* d = XOpenDisplay (display.c_str());
    if (d == nullptr)
        return false;
    const auto check = XInternAtom (d, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty (d, DefaultRootWindow (d), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                     &left, &data)
                     == Success
                 && type == XA_WINDOW && count == 1;
    if (data != nullptr)
        XFree (data);
    XCloseDisplay (d);
    return found;
}

// Whether a window manager has framed w (reparented it out of the root).
bool isFramed (Display* d, Window w)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    const bool known = XQueryTree (d, w, &root, &parent, &children, &count) != 0;
    if (children != nullptr)
        XFree (children);
    return known && parent != root;
}

// Whether the manager has finished starting: it frames a window that is
// mapped. It announces itself before it is ready, and drops a request to map
// a window that comes too early, so the request is made again until it takes.
bool managerFramesWindows (const std::string& display, std::chrono::steady_clock::time_point until)
{
    auto* d = XOpenDisplay (display.c_str());
    if (d == nullptr)
        return false;
    const auto probe = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, 10, 10, 0, 0, 0);
    bool framed = false;
    while (! framed && std::chrono::steady_clock::now() < until)
    {
        XMapWindow (d, probe);
        XSync (d, False);
        for (int i = 0; i < 20 && ! framed; ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
            framed = isFramed (d, probe);
        }
    }
    XDestroyWindow (d, probe);
    XCloseDisplay (d);
    return framed;
}
} // namespace

// The publisher returns once the settings are there, leaving them with a
// process of its own that ends with the server.
bool publishDesktopSettings (const std::string& display, std::string& whyNot)
{
    const std::string publisher = SORVANE_TEST_XSETTINGS;
    pid_t child = launch (publisher, { display }, display, -1);
    if (child <= 0)
    {
        whyNot = publisher + " could not be started";
        return false;
    }
    int status = 0;
    if (! endsWithin (child, status, std::chrono::seconds (30)))
    {
        end (child);
        whyNot = publisher + " did not finish within 30 s on display " + display;
        return false;
    }
    if (WIFEXITED (status) && WEXITSTATUS (status) == 0)
        return true;
    whyNot = publisher + " failed on display " + display + " ("
             + (WIFEXITED (status) ? "exit " + std::to_string (WEXITSTATUS (status))
                                   : "signal " + std::to_string (WTERMSIG (status)))
             + ")";
    return false;
}

TestWindowManager* TestWindowManager::inThisProcess()
{
    // GoogleTest owns and deletes registered environments.
    static auto* const environment = static_cast<TestWindowManager*> (testing::AddGlobalTestEnvironment (new TestWindowManager()));
    return environment;
}

PrivateXServer::PrivateXServer()
{
    const auto xvfb = findProgram ("Xvfb");
    if (xvfb.empty())
    {
        problem = "Xvfb is not installed (scripts/setup.sh installs it)";
        return;
    }

    // The server picks a free display itself and writes its number here once
    // it accepts connections.
    int ready[2] = { -1, -1 };
    if (pipe (ready) != 0)
    {
        problem = "no pipe";
        return;
    }
    server = launch (xvfb, { "-displayfd", std::to_string (ready[1]), "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
                             "-noreset" },
                     {}, ready[1]);
    close (ready[1]);

    std::string number;
    pollfd wait { ready[0], POLLIN, 0 };
    for (char c = 0; poll (&wait, 1, 30000) > 0 && read (ready[0], &c, 1) == 1 && c != '\n';)
        number += c;
    close (ready[0]);
    if (number.empty())
    {
        problem = "Xvfb did not start";
        stop();
        return;
    }
    display = ":" + number;
}

PrivateXServer::~PrivateXServer() { stop(); }

void PrivateXServer::stop()
{
    end (server);
}

void TestWindowManager::SetUp()
{
    const auto openbox = findProgram ("openbox");
    if (openbox.empty())
    {
        problem = "openbox is not installed (scripts/setup.sh installs it)";
        return;
    }
    server = std::make_unique<PrivateXServer>();
    if (! server->isRunning())
    {
        problem = server->whyNot();
        return;
    }
    display = server->displayName();

    manager = launch (openbox, { "--sm-disable" }, display, -1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (! managerRuns (display) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    if (! managerRuns (display) || ! managerFramesWindows (display, until))
    {
        problem = "openbox did not take over the display";
        stop();
        return;
    }
    // A desktop's settings, as on the shared test display (see
    // support/XSettingsOwner.cpp): JUCE then starts no tool to ask for them.
    if (std::string why; ! publishDesktopSettings (display, why))
    {
        problem = "the display's settings could not be published: " + why;
        stop();
        return;
    }

    if (const char* d = std::getenv ("DISPLAY"))
    {
        hadDisplay = true;
        previousDisplay = d;
    }
    setenv ("DISPLAY", display.c_str(), 1);
    running = true;
}

void TestWindowManager::TearDown() { stop(); }

void TestWindowManager::stop()
{
    end (manager);
    server.reset();
    if (running)
    {
        if (hadDisplay)
            setenv ("DISPLAY", previousDisplay.c_str(), 1);
        else
            unsetenv ("DISPLAY");
    }
    running = false;
}

//==============================================================================
namespace
{
Display* asDisplay (void* d) { return static_cast<Display*> (d); }

// Waits (at most 10 s) until condition() holds; whether it does.
template <typename Condition>
bool waitFor (Condition&& condition)
{
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds (10); ! condition();)
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return true;
}
} // namespace

TestHostWindow::TestHostWindow (int x, int y, int width, int height)
{
    auto* d = XOpenDisplay (nullptr);
    display = d;
    if (d == nullptr)
        return;
    XSetWindowAttributes attributes {};
    attributes.background_pixel = BlackPixel (d, DefaultScreen (d));
    window = XCreateWindow (d, DefaultRootWindow (d), x, y, static_cast<unsigned> (width), static_cast<unsigned> (height), 0,
                            CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &attributes);
    XStoreName (d, window, "test host");
    // Placed where the host asks, not where the manager would put it; the
    // manager's frame goes around it (static gravity), so the window itself
    // is at x, y, as it is after every move.
    XSizeHints hints {};
    hints.flags = USPosition | PPosition | USSize | PSize | PWinGravity;
    hints.win_gravity = StaticGravity;
    hints.x = x;
    hints.y = y;
    hints.width = width;
    hints.height = height;
    XSetWMNormalHints (d, window, &hints);
    XMapWindow (d, window);
    XSync (d, False);

    // openbox now and then places a new window by its own rule all the same
    // (seen on a busy machine): once it has framed the window, the host puts
    // it where it wants it, as hosts do with their windows.
    if (waitFor ([&] { return isFramed (d, window); }) && screenPosition() != std::pair (x, y))
    {
        moveTo (x, y);
        waitFor ([&] { return screenPosition() == std::pair (x, y); });
    }
}

TestHostWindow::~TestHostWindow()
{
    if (auto* d = asDisplay (display))
    {
        if (window != 0)
            XDestroyWindow (d, window);
        XCloseDisplay (d);
    }
}

// The manager minimises and withdraws a window when it gets to it, and a map
// request that comes before it has finished is lost: mapping a window the
// manager has not yet unmapped does nothing, and openbox drops a request to
// map a window it is still withdrawing. A host maps the window again only
// once it has heard that the manager is done (ICCCM 4.1.4 asks this for a
// withdrawn window), so these return only then.
void TestHostWindow::minimise()
{
    auto* d = asDisplay (display);
    XIconifyWindow (d, window, DefaultScreen (d));
    XSync (d, False);
    waitFor ([this] { return isMinimised() && ! isViewable(); });
}

void TestHostWindow::restore()
{
    auto* d = asDisplay (display);
    XMapWindow (d, window);
    XSync (d, False);
}

void TestHostWindow::hide()
{
    auto* d = asDisplay (display);
    XUnmapWindow (d, window);
    XSync (d, False);
    waitFor ([this]
             {
                 const auto state = windowManagerStateOf (display, window);
                 return state == -1 || state == WithdrawnState;
             });
}

void TestHostWindow::show() { restore(); }

void TestHostWindow::moveTo (int x, int y)
{
    auto* d = asDisplay (display);
    XMoveWindow (d, window, x, y);
    XSync (d, False);
}

bool TestHostWindow::isViewable() const
{
    XWindowAttributes attributes {};
    return XGetWindowAttributes (asDisplay (display), window, &attributes) != 0 && attributes.map_state == IsViewable;
}

bool TestHostWindow::isMinimised() const
{
    return windowManagerStateOf (display, window) == IconicState;
}

long windowManagerStateOf (void* display, unsigned long window)
{
    auto* d = asDisplay (display);
    const auto wmState = XInternAtom (d, "WM_STATE", True);
    if (wmState == None)
        return -1;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    long state = -1;
    if (XGetWindowProperty (d, window, wmState, 0, 2, False, wmState, &type, &format, &count, &left, &data) == Success
        && data != nullptr && count > 0 && format == 32)
        state = reinterpret_cast<const long*> (data)[0];
    if (data != nullptr)
        XFree (data);
    return state;
}

std::pair<int, int> TestHostWindow::screenPosition() const
{
    auto* d = asDisplay (display);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates (d, window, DefaultRootWindow (d), 0, 0, &x, &y, &child);
    return { x, y };
}
