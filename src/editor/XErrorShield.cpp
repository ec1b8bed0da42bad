// JUCE's X11 declarations (XWindowSystem), to learn its own connection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_VERSION != 0x70005
 #error "Re-check for this JUCE: XWindowSystem::getDisplay() still names the one connection all of JUCE's X11 code uses, XWindowSystem is still a DeletedAtShutdown singleton that closes it in its destructor, and JUCE still installs no error handler of its own inside a plug-in."
#endif

#include "editor/XErrorShield.h"
#include "editor/XErrorFilter.h"

#include <dlfcn.h>

namespace
{
// libX11 as JUCE loads it, at run time: the plug-in links no X library.
struct X11
{
    X11()
    {
        // Never closed: the handler below may stay in the chain for good.
        if (void* library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL))
        {
            setErrorHandler = reinterpret_cast<XErrorFilter::SetHandler> (dlsym (library, "XSetErrorHandler"));
            sync = reinterpret_cast<int (*) (Display*, int)> (dlsym (library, "XSync"));
        }
    }

    XErrorFilter::SetHandler setErrorHandler = nullptr;
    int (*sync) (Display*, int) = nullptr;
};

const X11& x11()
{
    static const X11 library;
    return library;
}

int handler (Display* display, XErrorEvent* event);

// Never destroyed: the handler may be called as long as the process lives.
XErrorFilter* filter()
{
    static XErrorFilter* const instance =
        x11().setErrorHandler != nullptr && x11().sync != nullptr ? new XErrorFilter (handler, x11().setErrorHandler) : nullptr;
    return instance;
}

int handler (Display* display, XErrorEvent* event)
{
    return filter()->handle (display, event);
}

// The handler stays in the chain under a handler installed after it, which
// may call it later: this library's code must stay mapped even after the
// host unloads it.
void keepLoaded()
{
    static const bool kept = []
    {
        Dl_info info {};
        return dladdr (reinterpret_cast<void*> (&handler), &info) != 0 && info.dli_fname != nullptr
               && dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }();
    (void) kept;
}

// Holds JUCE's connection covered until JUCE deletes its DeletedAtShutdown
// objects, newest first: this one is made after XWindowSystem, so it goes
// before XWindowSystem closes the connection.
class JuceDisplayCover : public juce::DeletedAtShutdown
{
public:
    JuceDisplayCover()
    {
        if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
            if (auto* display = windowSystem->getDisplay())
                cover = std::make_unique<XErrorShield::Cover> (display);
    }

    ~JuceDisplayCover() override
    {
        cover.reset();
        clearSingletonInstance();
    }

    JUCE_DECLARE_SINGLETON (JuceDisplayCover, false)

private:
    std::unique_ptr<XErrorShield::Cover> cover;
};

JUCE_IMPLEMENT_SINGLETON (JuceDisplayCover)
} // namespace

XErrorShield::Cover::Cover (void* d) : display (d)
{
    if (display != nullptr && filter() != nullptr)
        held = filter()->acquire (static_cast<Display*> (display));
}

XErrorShield::Cover::~Cover()
{
    if (! held)
        return;
    x11().sync (static_cast<Display*> (display), False);
    if (filter()->release (static_cast<Display*> (display)))
        keepLoaded();
}

unsigned long XErrorShield::Cover::errorsDropped() const
{
    return held ? filter()->errorsDropped (static_cast<Display*> (display)) : 0;
}

void XErrorShield::coverJuceDisplay()
{
    // XWindowSystem first, so that it is older than the cover (see JuceDisplayCover).
    if (juce::XWindowSystem::getInstance() != nullptr)
        JuceDisplayCover::getInstance();
}
