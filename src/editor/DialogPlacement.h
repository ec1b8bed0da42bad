#pragma once

#include <juce_graphics/juce_graphics.h>

// Where a dialog of an editor goes, and whether it shows, as plain arithmetic:
// the rule every dialog and message box of an editor follows, whatever window
// it lives in. A dialog shows only while its editor can be seen (its window is
// mapped, with every window around it, and not minimised); meanwhile it keeps
// its place. When the editor moves, the dialog moves by as much; it never goes
// outside the work area of the screen its editor is on, and once that no
// longer pushes it, it is back at its place beside the editor.
class DialogPlacement
{
public:
    struct Owner
    {
        bool viewable = false;
        juce::Point<int> position;   // the editor's top-left corner on the screen
        juce::Rectangle<int> workArea; // of the editor's screen; empty: unknown
    };

    struct Decision
    {
        bool visible = false;
        juce::Rectangle<int> bounds;
    };

    // The editor as it is when the dialog opens at `dialogBounds`.
    DialogPlacement (juce::Point<int> ownerPosition, juce::Rectangle<int> dialogBounds);

    // What the dialog does now that its editor is as `owner` says and the
    // dialog is at `dialogBounds` (moved by the user, perhaps, since the last
    // decision).
    Decision update (const Owner& owner, juce::Rectangle<int> dialogBounds);

    // `dialog` moved into `area` as little as it takes; a dialog larger than
    // the area keeps its top-left corner (title bar, close button) inside.
    static juce::Rectangle<int> keepInside (juce::Rectangle<int> dialog, juce::Rectangle<int> area);

private:
    juce::Point<int> ownerPosition;
    juce::Rectangle<int> wanted; // beside the editor, as if no screen edge were there
    juce::Rectangle<int> placed; // where the last decision put it
};
