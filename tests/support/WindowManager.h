#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <sys/types.h>

// An X server of the test's own (Xvfb on a free display, no window manager),
// ending with the test process at the latest: for a test that counts the
// server's clients or stops the server under a running host.
class PrivateXServer
{
public:
    PrivateXServer();
    ~PrivateXServer();

    // Whether it started (then it accepts connections).
    bool isRunning() const noexcept { return server > 0; }
    // Why not, when it did not.
    const std::string& whyNot() const noexcept { return problem; }
    // Its display's name, such as ":7".
    const std::string& displayName() const noexcept { return display; }
    // Ends the server, as a server going away does.
    void stop();

    PrivateXServer (const PrivateXServer&) = delete;
    PrivateXServer& operator= (const PrivateXServer&) = delete;

private:
    pid_t server = 0;
    std::string problem, display;
};

// Publishes a desktop's settings, the theme name and the window scale
// (support/XSettingsOwner.cpp), on `display`, as scripts/test.sh does on the
// shared test display before the tests: JUCE then starts no tool to ask for
// them. Where a settings daemon serves the display already, nothing changes.
// True once the settings are there; else false, with the reason in whyNot.
// The publisher runs as a child of this process and has ended on return.
bool publishDesktopSettings (const std::string& display, std::string& whyNot);

// A real, reparenting window manager for the tests that need one (minimizing,
// hiding by the host, frames around the host's window, focus handed over by a
// manager). The shared test display runs none, and starting one there would
// change every test running beside this one; so the test process gets an X
// server of its own (Xvfb on a free display) with openbox managing it.
//
// JUCE connects to the display once per process and keeps that connection, so
// the server must be there before the first JUCE window: register the
// environment at namespace scope of the test file,
//
//     static auto* const windowManager = TestWindowManager::inThisProcess();
//
// and start each test that relies on it with SORVANE_REQUIRE_WINDOW_MANAGER().
// Without Xvfb or openbox the tests skip with a message, and fail under CI.
class TestWindowManager : public testing::Environment
{
public:
    // The process's one environment, registered with GoogleTest on first call.
    static TestWindowManager* inThisProcess();

    void SetUp() override;
    void TearDown() override;

    // Whether the private server and its manager run (DISPLAY points at them).
    bool isRunning() const noexcept { return running; }
    // Why not, when they do not.
    const std::string& whyNot() const noexcept { return problem; }
    // The private display's name, such as ":7".
    const std::string& displayName() const noexcept { return display; }

private:
    TestWindowManager() = default;
    void stop();

    std::unique_ptr<PrivateXServer> server;
    pid_t manager = 0;
    bool running = false;
    std::string problem, display, previousDisplay;
    bool hadDisplay = false;
};

// A host's own window, made with plain Xlib on a connection of its own as a
// host that is not built with JUCE makes it: an editor is embedded in it with
// addToDesktop (flags, handle()). The requests act as a host and its window
// manager do; each is flushed, so the caller can wait for what it asked
// (pumping JUCE's messages meanwhile). minimise() and hide() return once the
// manager has done its part, as a host waits to hear that before it maps the
// window again.
class TestHostWindow
{
public:
    // A top-level window at x, y (screen pixels, kept by the manager as the
    // host asked) of the given size, mapped.
    TestHostWindow (int x, int y, int width, int height);
    ~TestHostWindow();

    unsigned long handle() const noexcept { return window; }
    void* nativeHandle() const noexcept { return reinterpret_cast<void*> (window); }

    void minimise();   // asks the window manager to iconify it, until it has
    void restore();    // maps it again, as de-iconifying does
    void hide();       // unmaps it, as a host closing its plug-in window does, until withdrawn
    void show();       // maps it again
    void moveTo (int x, int y);

    // As the server has it now: mapped with all its ancestors.
    bool isViewable() const;
    // The window manager has it as minimised (WM_STATE iconic).
    bool isMinimised() const;
    // Its top-left corner on the screen, as the server has it now.
    std::pair<int, int> screenPosition() const;

private:
    void* display = nullptr;
    unsigned long window = 0;
};

// The state a window manager gives a client's top-level window in its
// WM_STATE property (NormalState, IconicState…), or -1 while it manages none.
long windowManagerStateOf (void* display, unsigned long window);

// Skips the test (fails it under CI) unless the window manager runs.
#define SORVANE_REQUIRE_WINDOW_MANAGER()                                                                 \
    do                                                                                                   \
    {                                                                                                    \
        auto* sorvaneWm = TestWindowManager::inThisProcess();                                            \
        if (! sorvaneWm->isRunning())                                                                    \
        {                                                                                                \
            const char* sorvaneCi = std::getenv ("CI");                                                  \
            if (sorvaneCi != nullptr && *sorvaneCi != '\0')                                              \
                FAIL() << "no window manager under CI: " << sorvaneWm->whyNot();                        \
            GTEST_SKIP() << "no window manager: " << sorvaneWm->whyNot();                               \
        }                                                                                                \
    } while (false)
