#pragma once

// Read ahead of JUCE's VST3 client only (CMakeLists.txt gives it to that one
// source file, after DeferredXConnection.h).
//
// A host that has loaded the component's state hands it to the edit
// controller (setComponentState) so that the controller's copy of the values
// follows. JUCE 7.0.5's controller reads every value from the processor for
// that, which is right, but then asks the host, from inside the host's call,
// to read them all again (restartComponent), and answers that it does not
// implement the call. A host may hold its own lock around setComponentState
// that its restartComponent takes: Ardour 7.3 does around a user preset and
// never comes back. A host told that the call succeeded reads the values
// itself once it returns (Ardour 7.3 then updates its view inside the same
// preset load), as it does after any successful setComponentState. So here
// the controller syncs its copy as JUCE does, the request from inside the call
// is held back, and the host hears that the call succeeded. The plug-in tells
// a host that does not re-read on its own, unless it has handed the controller
// a state before: such a host is not asked again after a state load (see
// HostControllers in HostControllerView.h).
//
// JUCE's controller derives from the SDK's EditController: its base is this
// class instead, which takes the host's call and hands it to JUCE's own code
// under another name. The SDK's sources are compiled first, under their own
// names, so that only JUCE's client below sees the two names changed.
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

static_assert (JUCE_VERSION == 0x70005,
               "JUCE update: re-check that the VST3 client's edit controller derives from Vst::EditController, "
               "answers setComponentState by reading the processor and calling getComponentHandler()->restartComponent "
               "from inside it, and returns Vst::EditController::setComponentState's result");

namespace HostControllerView
{
// The host has handed the controller the component's state (defined where the
// plug-in's VST3 entry reaches the processor's controllers).
void componentStateTaken (Steinberg::Vst::EditController* controller);
} // namespace HostControllerView

namespace Steinberg::Vst
{
class EditControllerTakingComponentState : public EditController
{
public:
    tresult PLUGIN_API setComponentState (IBStream* state) override
    {
        {
            const Inside scope;
            juceSetComponentState (state);
        }
        HostControllerView::componentStateTaken (this);
        return kResultOk;
    }

    // JUCE's setComponentState, and the base result it returns.
    virtual tresult PLUGIN_API juceSetComponentState (IBStream*) { return kResultOk; }

    // For JUCE's controller: no handler to call while it syncs its copy
    // inside the host's call.
    IComponentHandler* getComponentHandler() const { return inside > 0 ? nullptr : EditController::getComponentHandler(); }

private:
    // Per thread: another thread may ask for the handler meanwhile.
    static inline thread_local int inside = 0;
    struct Inside
    {
        Inside() { ++inside; }
        ~Inside() { --inside; }
    };
};
} // namespace Steinberg::Vst

#define EditController EditControllerTakingComponentState
#define setComponentState juceSetComponentState
