// Publishes a desktop's settings on a test display, as a desktop session's
// settings daemon does: the theme name and the window scale. Without them
// JUCE asks `gsettings` in a child process whenever a program first opens a
// window, and a child forked from a multi-threaded sanitized test program can
// hang for good before it starts the tool (the sanitizer's stack store may be
// locked by a thread that does not exist in the child). The values are what
// that tool answers on a fresh account: not dark, scale 1.
//
//     sorvane_test_xsettings [DISPLAY]
//
// Returns once it owns the display's settings, 0 then; a process of its own
// keeps them until the display's server ends.
#include <X11/Xlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
void pad (std::vector<unsigned char>& out)
{
    while (out.size() % 4 != 0)
        out.push_back (0);
}

// In this machine's byte order, which the header's first byte names.
void card16 (std::vector<unsigned char>& out, std::uint16_t v)
{
    unsigned char b[2];
    std::memcpy (b, &v, 2);
    out.insert (out.end(), b, b + 2);
}

void card32 (std::vector<unsigned char>& out, std::uint32_t v)
{
    unsigned char b[4];
    std::memcpy (b, &v, 4);
    out.insert (out.end(), b, b + 4);
}

void name (std::vector<unsigned char>& out, unsigned char type, const std::string& text)
{
    out.push_back (type);
    out.push_back (0);
    card16 (out, static_cast<std::uint16_t> (text.size()));
    out.insert (out.end(), text.begin(), text.end());
    pad (out);
    card32 (out, 0); // the serial it last changed in
}

std::vector<unsigned char> settings()
{
    std::vector<unsigned char> out;
    const std::uint32_t one = 1;
    out.push_back (*reinterpret_cast<const unsigned char*> (&one) == 1 ? LSBFirst : MSBFirst);
    out.insert (out.end(), 3, 0);
    card32 (out, 0); // serial
    card32 (out, 2); // settings
    name (out, 1, "Net/ThemeName");
    const std::string theme = "Adwaita";
    card32 (out, static_cast<std::uint32_t> (theme.size()));
    out.insert (out.end(), theme.begin(), theme.end());
    pad (out);
    name (out, 0, "Gdk/WindowScalingFactor");
    card32 (out, 1);
    return out;
}

// The server went away: nothing left to keep.
int serverGone (Display*) { _exit (0); }
} // namespace

int main (int argc, char** argv)
{
    Display* display = XOpenDisplay (argc > 1 ? argv[1] : nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "sorvane_test_xsettings: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen (display);
    const Window root = RootWindow (display, screen);
    const Atom selection = XInternAtom (display, ("_XSETTINGS_S" + std::to_string (screen)).c_str(), False);
    const Atom property = XInternAtom (display, "_XSETTINGS_SETTINGS", False);
    if (XGetSelectionOwner (display, selection) != None)
    {
        XCloseDisplay (display);
        return 0; // another settings daemon serves the display already
    }

    const Window window = XCreateSimpleWindow (display, root, -1, -1, 1, 1, 0, 0, 0);
    const auto data = settings();
    XChangeProperty (display, window, property, property, 8, PropModeReplace, data.data(), static_cast<int> (data.size()));
    XSetSelectionOwner (display, selection, window, CurrentTime);
    XSync (display, False);
    if (XGetSelectionOwner (display, selection) != window)
    {
        std::fprintf (stderr, "sorvane_test_xsettings: another client took the settings\n");
        XCloseDisplay (display);
        return 1;
    }
    // Announced as the settings daemon's own protocol asks.
    XEvent announce {};
    announce.xclient.type = ClientMessage;
    announce.xclient.window = root;
    announce.xclient.message_type = XInternAtom (display, "MANAGER", False);
    announce.xclient.format = 32;
    announce.xclient.data.l[0] = CurrentTime;
    announce.xclient.data.l[1] = static_cast<long> (selection);
    announce.xclient.data.l[2] = static_cast<long> (window);
    XSendEvent (display, root, False, StructureNotifyMask, &announce);
    XSync (display, False);

    // The caller goes on once this returns; the settings stay with a process
    // of their own, which holds no descriptor of the caller's.
    XSetIOErrorHandler (serverGone);
    const pid_t keeper = fork();
    if (keeper < 0)
    {
        std::fprintf (stderr, "sorvane_test_xsettings: cannot fork\n");
        XCloseDisplay (display);
        return 1;
    }
    if (keeper > 0)
        _exit (0);
    setsid();
    const int quiet = open ("/dev/null", O_RDWR);
    dup2 (quiet, STDIN_FILENO);
    dup2 (quiet, STDOUT_FILENO);
    dup2 (quiet, STDERR_FILENO);
    for (XEvent event;;)
        XNextEvent (display, &event);
}
