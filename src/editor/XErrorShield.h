#pragma once

#include <memory>

// Keeps X errors raised by this library's requests (JUCE's X11 code inside
// it included) away from the host's X error handler, which may end the
// process on any error (see XErrorFilter for the rules). Errors on the host's
// own connections still reach the host's handler untouched. Without libX11
// nothing happens.
namespace XErrorShield
{
// While a Cover lives, errors on `display` (an Xlib Display* of this
// library's own) are dropped. Covers of one display are counted. When the
// last one goes, the display is synced first, so that errors of requests
// already made are still dropped.
class Cover
{
public:
    explicit Cover (void* display);
    ~Cover();

    // How many errors of the display were dropped so far; sync the display
    // first to count those of the requests made until then.
    unsigned long errorsDropped() const;

    Cover (const Cover&) = delete;
    Cover& operator= (const Cover&) = delete;

private:
    void* display = nullptr;
    bool held = false;
};

// Covers JUCE's own X connection from now until JUCE's windowing shuts down
// (the last instance of the plug-in goes): JUCE also makes requests after an
// editor closed (menus and pending events of its windows). Message thread,
// while a window of this library exists.
void coverJuceDisplay();
} // namespace XErrorShield
