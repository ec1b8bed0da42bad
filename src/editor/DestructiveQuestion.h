#pragma once

#include "editor/LocalDataCore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// A question whose "yes" destroys something (the user's local data, say).
// No key answers it with yes: Return and Escape both answer Cancel, which
// holds the keyboard focus, and the yes button takes neither focus nor a
// shortcut, so only a deliberate click on it confirms.
namespace DestructiveQuestion
{
// The question window, not shown yet. Its buttons return 1 (yes) and 0 (Cancel).
std::unique_ptr<juce::AlertWindow> create (const LocalData::Question& question, juce::Component* associated);

// Shows the question as a box of the associated component's editor (see
// EditorAlert) and calls `answer` with true for a click on the yes button,
// false for any other answer; never when the associated component went first.
// Returns the window, which deletes itself when answered.
juce::AlertWindow* show (const LocalData::Question& question, juce::Component* associated,
                         std::function<void (bool)> answer);

// The button with that text in a question window, or null.
juce::TextButton* buttonOf (juce::AlertWindow& window, const juce::String& text);
} // namespace DestructiveQuestion
