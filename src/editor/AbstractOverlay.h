#pragma once

#include "lookandfeel/LookAndFeelOverlay.h"
#include "lookandfeel/LookAndFeelOverlayButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Design lengths of the overlays and dialogs that carry a half (14.5, 30.5, ...)
// become whole pixels by truncating the scaled value, never by rounding.
namespace OverlayMetrics
{
inline int scaled (float designLength, float s) { return static_cast<int> (designLength * s); }
} // namespace OverlayMetrics

// The base of every panel laid over or beside the editor: the banner, the
// hover help and every dialog content.
//
// A panel reports a user's choice as an action string "<panel>_<verb>" through
// its ActionBroadcaster and asks to be closed with one change message of its
// ChangeBroadcaster (any change message means "close me"). Both are delivered
// asynchronously on the message thread in the order they were sent, so a panel
// that sends its action and then its close request is still alive while its
// owner handles the action. Messages still queued when the panel is deleted
// are dropped.
//
// The look-and-feels that panels give their child controls are owned here.
// Child controls declared in a subclass die before them, as they must.
class AbstractOverlay : public juce::Component,
                        public juce::Button::Listener,
                        public juce::ChangeBroadcaster,
                        public juce::ActionBroadcaster
{
public:
    // Paints through a cached image until something turns that off (a dialog
    // window does so for its content). Sets no size and no look-and-feel.
    AbstractOverlay();
    ~AbstractOverlay() override;

    void paint (juce::Graphics&) override {}
    void resized() override {}
    void mouseDown (const juce::MouseEvent&) override {}

    void buttonClicked (juce::Button*) override {}

    // A new scale re-lays out the panel (resized() sees the new value) and
    // repaints it; the current one does nothing. Leaves the look-and-feels'
    // scales and the size to the subclasses.
    virtual void setScale (float s);

    // `text` in the regular or bold face at fontSize (already scaled), first in
    // half-transparent white one pixel lower, then in `colour` (or 0x55000000
    // when useColour is false); ends in an ellipsis when it does not fit.
    // Leaves the font and colour of g changed.
    virtual void drawText (juce::Graphics& g, const juce::String& text, int x, int y, int width, int height, bool bold,
                           juce::Justification justification, bool useColour, juce::Colour colour, float fontSize);

    // Left-justified text wrapped at maxWidth in the regular face at 14 x scale
    // (whatever font g had), first line on baselineY, over a white shadow one
    // pixel lower. Leaves the font and colour of g changed.
    virtual void drawMultiLineText (juce::Graphics& g, const juce::String& text, int x, int baselineY, int maxWidth,
                                    juce::Colour colour);

    LookAndFeelOverlay dialogLookAndFeel;       // buttons, text fields and combo boxes of dialog contents
    LookAndFeelOverlayButton buttonLookAndFeel; // bold flat buttons and labels
    LookAndFeelBigLabel bigLabelLookAndFeel;    // large labels
    float scale = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AbstractOverlay)
};
