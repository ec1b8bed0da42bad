#include "support/TestDisplay.h"

// Linked into the programs that show look-and-feels, widgets and panels on
// their own, outside an editor.
static const TestDisplay::ComponentsWithoutEditor declared (
    "forgiven: on JUCE's connection, in a program that shows components without the editor that covers it");
