#pragma once

#include "ScreenGrab.h"
#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

// A user at the test display: the real X pointer, keyboard and clipboard
// driven through xdotool and xclip, and what the X server shows read back
// from it. Everything here runs on the message thread, which keeps handling
// messages while an outside tool runs (JUCE serves the clipboard and reads
// its X events from the message loop).
namespace desktop
{
inline bool isCI()
{
    const char* ci = std::getenv ("CI");
    return ci != nullptr && *ci != '\0';
}

inline bool hasTool (const juce::String& name)
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    for (const auto& dir : juce::StringArray::fromTokens (path, ":", ""))
        if (dir.isNotEmpty() && juce::File (dir).getChildFile (name).existsAsFile())
            return true;
    return false;
}

// JUCE reads its X connection when the connection has data. Events that one
// of its own requests read ahead wait in Xlib's queue until more data comes:
// a property change on one of our windows, made by another client, brings
// them in.
inline void nudgeX()
{
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
        {
            const auto handle = reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle());
            juce::ChildProcess tool;
            if (tool.start (juce::StringArray { "xdotool", "set_window", "--classname", "sorvane-e2e",
                                                juce::String (static_cast<juce::uint64> (handle)) },
                            0))
                tool.waitForProcessToFinish (5000);
            return;
        }
}

// JUCE's menus: a window of its menus (named "menu"), and when the helpers
// here first saw each one on the screen. A menu takes a button release as a
// choice only once it has been open a quarter of a second (an earlier release
// ends the press that opened it), so a click on one of its rows waits for
// that age.
inline bool isMenu (const juce::Component& c) { return c.isOnDesktop() && c.getName() == "menu"; }

inline std::vector<std::pair<juce::Component::SafePointer<juce::Component>, double>>& menusSeen()
{
    static std::vector<std::pair<juce::Component::SafePointer<juce::Component>, double>> seen;
    return seen;
}

inline void noteMenus()
{
    auto& seen = menusSeen();
    seen.erase (std::remove_if (seen.begin(), seen.end(), [] (auto& m) { return m.first == nullptr; }), seen.end());
    auto& d = juce::Desktop::getInstance();
    for (int i = 0; i < d.getNumComponents(); ++i)
        if (auto* c = d.getComponent (i); c != nullptr && c->isVisible() && isMenu (*c)
                                          && std::none_of (seen.begin(), seen.end(), [c] (auto& m) { return m.first == c; }))
            seen.emplace_back (c, juce::Time::getMillisecondCounterHiRes());
}

// When `menu` was first seen; a menu not seen before counts from now.
inline double menuSeenAt (juce::Component& menu)
{
    noteMenus();
    for (auto& m : menusSeen())
        if (m.first == &menu)
            return m.second;
    return juce::Time::getMillisecondCounterHiRes();
}

// Handles messages until done() holds, nudging JUCE's X event handling while
// it waits for something another X client causes. maxMs bounds the wait; it
// is never what a test asserts.
inline bool pumpUntil (const std::function<bool()>& done, int maxMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + maxMs;
    const auto doneNoting = [&done] { noteMenus(); return done(); };
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        if (test_pump::pumpUntil (doneNoting, 250))
            return true;
        nudgeX();
    }
    return doneNoting();
}

// Handles messages for a while (a settling pause, never a measurement).
inline void pumpFor (int ms)
{
    test_pump::pumpUntil ([] { return false; }, ms);
}

struct ToolRun
{
    bool finished = false;
    int exitCode = -1;
    juce::String output;
};

inline juce::String shellQuoted (const juce::String& word) { return "'" + word.replace ("'", "'\\''") + "'"; }

// Runs a tool to its end (bounded by `seconds`) while this thread keeps
// handling messages. Output and exit status go to files, so nothing blocks
// on a pipe.
inline ToolRun run (const juce::StringArray& arguments, int seconds = 15)
{
    ToolRun result;
    const juce::TemporaryFile out, status;
    juce::StringArray words { "timeout", juce::String (seconds) };
    for (const auto& a : arguments)
        words.add (shellQuoted (a));
    const auto statusPath = shellQuoted (status.getFile().getFullPathName());
    const auto script = words.joinIntoString (" ") + " > " + shellQuoted (out.getFile().getFullPathName())
                        + " 2>/dev/null; echo $? > " + statusPath + ".part && mv " + statusPath + ".part " + statusPath;

    juce::ChildProcess shell;
    if (! shell.start (juce::StringArray { "/bin/sh", "-c", script }, 0))
        return result;
    result.finished = pumpUntil ([&] { return status.getFile().existsAsFile(); }, (seconds + 5) * 1000);
    shell.waitForProcessToFinish (1000);
    if (result.finished)
    {
        result.exitCode = status.getFile().loadFileAsString().trim().getIntValue();
        result.output = out.getFile().loadFileAsString();
    }
    return result;
}

inline bool xdotool (const juce::StringArray& arguments)
{
    juce::StringArray words { "xdotool" };
    words.addArray (arguments);
    const auto r = run (words);
    return r.finished && r.exitCode == 0;
}

inline juce::String str (int v) { return juce::String (v); }

// The pointer to a screen point; true once JUCE sees it there. (No --sync:
// xdotool's wait never ends when the pointer is already at the target.)
inline bool moveTo (juce::Point<int> p)
{
    return xdotool ({ "mousemove", str (p.x), str (p.y) })
           && pumpUntil ([&] { return juce::Desktop::getMousePosition() == p; }, 5000);
}

// The parts of a drag or a click, one at a time, so that the caller can wait
// for JUCE to have taken each one in before the next: JUCE reads the
// buttons' state back from the server when it handles a move, so a press or
// release that reached the server before JUCE handled the move would turn a
// drag into a hover, or a hover into a drag.
inline bool pressButton (int button = 1) { return xdotool ({ "mousedown", str (button) }); }
inline bool releaseButton (int button = 1) { return xdotool ({ "mouseup", str (button) }); }
inline bool movePointer (juce::Point<int> p) { return xdotool ({ "mousemove", str (p.x), str (p.y) }); }

inline juce::MouseInputSource mouse() { return juce::Desktop::getInstance().getMainMouseSource(); }

// The row of an open menu that the screen shows at a point, if any.
inline juce::Component* menuRowAt (juce::Point<int> p)
{
    for (auto* c = juce::Desktop::getInstance().findComponentAt (p); c != nullptr; c = c->getParentComponent())
        if (auto* parent = c->getParentComponent(); parent != nullptr && isMenu (*parent))
            return c;
    return nullptr;
}

// A click as a person makes it: the pointer comes to rest on the target, the
// button goes down and up again. Each step is taken in by JUCE before the
// next, unless the target is no window of ours (`ours` false). On a menu row,
// the menu first shows the row under the pointer as its choice, and the
// release comes once the menu is old enough to take it.
inline bool click (juce::Point<int> p, int button = 1, bool ours = true)
{
    if (! moveTo (p))
        return false;
    juce::Component::SafePointer<juce::Component> row;
    double releaseFrom = 0.0;
    if (ours)
    {
        if (! pumpUntil ([&] { return mouse().getScreenPosition().roundToInt() == p; }, 5000))
            return false;
        row = menuRowAt (p);
        if (row != nullptr)
        {
            if (! pumpUntil ([&] { return row == nullptr || (row->getAccessibilityHandler() != nullptr && row->getAccessibilityHandler()->hasFocus (false)); }, 5000))
                return false;
            if (row != nullptr)
                releaseFrom = menuSeenAt (*row->getTopLevelComponent()) + 300.0; // a quarter second, and a margin
        }
    }
    else
    {
        // Another copy of JUCE (a loaded bundle's) owns the target: how far it
        // has got with the move cannot be seen from here, so the pointer rests
        // for a while as a person's would before the press (a press that
        // reaches the server before that copy handled the move may turn the
        // move into a drag).
        pumpFor (300);
    }
    if (! pressButton (button))
        return false;
    if (ours && ! pumpUntil ([] { return mouse().isDragging() || mouse().getCurrentModifiers().isAnyMouseButtonDown(); }, 5000))
        return false;
    if (ours)
        pumpUntil ([&] { return juce::Time::getMillisecondCounterHiRes() >= releaseFrom; }, 5000);
    else
        pumpFor (150); // as above: the press is held a moment, as a person's is
    if (! releaseButton (button))
        return false;
    return ! ours || pumpUntil ([] { return ! mouse().getCurrentModifiers().isAnyMouseButtonDown(); }, 5000);
}

// Keys to the window that holds the X keyboard focus ("w", "ctrl+c").
inline bool key (const juce::String& keys) { return xdotool ({ "key", "--clearmodifiers", keys }); }
inline bool type (const juce::String& text) { return xdotool ({ "type", "--delay", "40", text }); }

inline juce::String readClipboard()
{
    const auto r = run ({ "xclip", "-o", "-selection", "clipboard" });
    if (! r.finished || r.exitCode != 0)
        return "<xclip failed: " + juce::String (r.finished ? r.exitCode : -1) + ">";
    return r.output;
}

//==============================================================================
// What the screen shows in a rectangle of screen coordinates.
inline juce::Image grab (juce::Rectangle<int> area, juce::String* error = nullptr)
{
    const auto pixels = screen_grab::grab (area.getX(), area.getY(), area.getWidth(), area.getHeight());
    if (! pixels.valid())
    {
        if (error != nullptr)
            *error = pixels.error;
        return {};
    }
    juce::Image image (juce::Image::RGB, pixels.width, pixels.height, false, juce::SoftwareImageType());
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            data.setPixelColour (x, y, juce::Colour (pixels.at (x, y)));
    return image;
}

inline bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// How many pixels of an image lie within `tolerance` of a colour.
inline int countNear (const juce::Image& image, juce::Colour colour, int tolerance)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += near (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;
    return n;
}

// How many pixels of two images of one size differ by more than `tolerance`.
inline int countChanged (const juce::Image& a, const juce::Image& b, int tolerance)
{
    if (a.getBounds() != b.getBounds())
        return -1;
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += near (a.getPixelAt (x, y), b.getPixelAt (x, y), tolerance) ? 0 : 1;
    return n;
}

// True once the screen shows a component as the component draws itself
// (within a tolerance for the window system's copy): its window is up and
// painted.
inline bool screenShows (juce::Component& c, int tolerance = 8)
{
    const auto area = c.getScreenBounds();
    const auto shown = grab (area);
    if (! shown.isValid() || area.isEmpty())
        return false;
    const auto drawn = c.createComponentSnapshot (c.getLocalBounds(), false);
    juce::Image rgb (juce::Image::RGB, drawn.getWidth(), drawn.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (rgb);
        g.drawImageAt (drawn, 0, 0);
    }
    const int changed = countChanged (shown, rgb, tolerance);
    return changed >= 0 && changed < area.getWidth() * area.getHeight() / 50;
}

} // namespace desktop

// Under CI a missing tool fails the test; elsewhere the test is skipped.
#define E2E_REQUIRE_TOOL(name)                                                              \
    do                                                                                      \
    {                                                                                       \
        if (desktop::hasTool (name))                                                        \
            break;                                                                          \
        if (desktop::isCI())                                                                \
        {                                                                                   \
            FAIL() << name << " is missing (scripts/setup.sh installs it)";                  \
        }                                                                                   \
        else                                                                                \
        {                                                                                   \
            GTEST_SKIP() << name << " is missing (scripts/setup.sh installs it)";            \
        }                                                                                   \
    } while (false)
