#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// Message boxes and questions that block only the editor they come from.
// JUCE shows its alert windows modally, and its modal state is process-wide:
// one instance's box would block every other instance's editor. A box shown
// here never enters it. A cover over the window its associated component sits
// in (the editor, or a dialog of the editor, which keeps the editor covered
// in turn) takes the clicks meant for that window and brings the box forward;
// the box stays on top and stays with that window as the dialogs stay with
// their editor (DialogFollower): moved with it, hidden while it cannot be seen
// and back when it can. It goes, without an answer, when the associated
// component goes. Without an associated component the box is centred on the
// screen and blocks nothing.
//
// The buttons answer what they answer in JUCE's box (the return value they
// were added with); Escape answers 0. Message thread only.
namespace EditorAlert
{
// Shows `window`, made and not yet shown, and calls `done` once with the
// answer (never after `associated` went). Returns the window, which is
// deleted before `done` runs.
juce::AlertWindow* show (std::unique_ptr<juce::AlertWindow> window, juce::Component* associated,
                         std::function<void (int)> done);

// A message box as JUCE's own would be: made by the associated component's
// look-and-feel (or the default one without it) from the options.
juce::AlertWindow* show (const juce::MessageBoxOptions& options);
} // namespace EditorAlert
