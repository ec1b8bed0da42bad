/*
 * Lays out, draws and runs the small dialogs that ask the user to confirm a preset operation, or
 * say that no preset can be created. ConfirmDialogGeometry turns a kind, a content size and a
 * scale into sizes and rectangles; the shared base class applies them on construction, in
 * resized(), in paint() and in setScale(). A subclass supplies the kind, the button text, the
 * action string and the message. A click ends in buttonClicked(), which only sends messages: the
 * preset operation itself is left to whoever listens.
 */
#include "editor/PresetConfirmOverlays.h"

using OverlayMetrics::scaled;

//==============================================================================
namespace ConfirmDialogGeometry
{
// At scale 1 the lengths truncate to 320 by 110 for the delete dialog and the notice, and to 360
// by 140 for the other two.
juce::Point<int> initialSize (Kind kind, float s)
{
    switch (kind)
    {
        case Kind::deleteUserPreset:
        case Kind::cannotCreatePreset:
            return { scaled (320.5f, s), scaled (110.5f, s) };
        case Kind::revertDefaultPreset:
        case Kind::overwriteDefaultPreset:
            break;
    }
    return { scaled (360.5f, s), scaled (140.5f, s) };
}

// Differs from initialSize() for the overwrite dialog alone: at scale 1 that one is built 360 wide
// and becomes 330 wide once setScale() has run.
juce::Point<int> scaledSize (Kind kind, float s)
{
    if (kind == Kind::overwriteDefaultPreset)
        return { scaled (330.5f, s), scaled (140.5f, s) };
    return initialSize (kind, s);
}

juce::Rectangle<int> confirmButton (Kind kind, int width, int height, float s)
{
    const int m = DialogMetrics::contentInset (s);
    switch (kind)
    {
        // Reaches a little into the inset: at scale 1 the button starts 105 pixels left of the
        // inset's edge but is 110 wide, so it ends 5 past it, and 26 - 23 = 3 past it at the
        // bottom.
        case Kind::deleteUserPreset:
        case Kind::revertDefaultPreset:
            return { width - m - scaled (105.5f, s), height - m - scaled (23.5f, s), scaled (110.5f, s),
                     scaled (26.5f, s) };
        // Ends exactly at the right inset, but its height ignores the inset: at scale 1 it starts
        // 13 + 25 = 38 above the bottom and is 26 high, which leaves 12 pixels below it.
        case Kind::overwriteDefaultPreset:
            return { width - m - scaled (120.5f, s), height - scaled (13.5f, s) - scaled (25.5f, s), scaled (120.5f, s),
                     scaled (26.5f, s) };
        case Kind::cannotCreatePreset:
            break;
    }
    return { width - m - scaled (80.5f, s), height - m - scaled (22.5f, s), scaled (80.5f, s), scaled (22.5f, s) };
}

juce::Rectangle<int> cancelButton (Kind kind, int width, int height, float s)
{
    if (kind == Kind::cannotCreatePreset)
        return {};
    // Placed from the confirm button, so it follows any change made there. With that button at x =
    // 200 and scale 1, this one starts at 200 - 2 - 80 = 118 and leaves a gap of 2 pixels.
    const auto confirm = confirmButton (kind, width, height, s);
    const int w = scaled (80.5f, s);
    return { confirm.getX() - scaled (2.5f, s) - w, confirm.getY(), w, scaled (26.5f, s) };
}

int messageBaseline (Kind kind, float s)
{
    // The delete dialog keeps its first line at 30 pixels whatever the scale.
    return kind == Kind::deleteUserPreset ? 30 : scaled (30.5f, s);
}

// Two kinds keep one content inset free on each side; the others give up a fixed scaled length, so
// the notice at scale 1 has 320 - 30 = 290 pixels for its text.
int messageWidth (Kind kind, int width, float s)
{
    switch (kind)
    {
        case Kind::deleteUserPreset:
        case Kind::overwriteDefaultPreset:
            return width - 2 * DialogMetrics::contentInset (s);
        case Kind::revertDefaultPreset:
        case Kind::cannotCreatePreset:
            break;
    }
    return width - scaled (30.5f, s);
}
} // namespace ConfirmDialogGeometry

//==============================================================================
PresetConfirmationOverlay::PresetConfirmationOverlay (const juce::String& titleToUse, ConfirmDialogGeometry::Kind k,
                                                      const juce::String& actionToSend, const juce::String& confirmText,
                                                      bool withCancel)
    : WindowOverlay (titleToUse), kind (k), action (actionToSend), confirmButton (confirmText), cancelButton ("Cancel")
{
    for (auto* b : { &confirmButton, &cancelButton })
    {
        // The notice's cancel button stays a member without parent or listener; buttonClicked()
        // tests that parent.
        if (b == &cancelButton && ! withCancel)
            continue;
        b->addListener (this);
        b->setLookAndFeel (&dialogLookAndFeel);
        addAndMakeVisible (b);
    }

    // JUCE calls resized() from within setSize(), so the kind and both buttons must be ready by
    // now. While this constructor runs, virtual calls stop at this class, and getMessage() has no
    // body here: nothing on this path may call it.
    const auto size = ConfirmDialogGeometry::initialSize (kind, scale);
    setSize (size.x, size.y);
}

// Detaches the buttons from dialogLookAndFeel before the members and the base class are destroyed.
// Null is also what a cancel button that was never set up holds.
PresetConfirmationOverlay::~PresetConfirmationOverlay()
{
    confirmButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
}

void PresetConfirmationOverlay::paint (juce::Graphics& g)
{
    WindowOverlay::paint (g);
    drawMultiLineText (g, getMessage(), contentInset, ConfirmDialogGeometry::messageBaseline (kind, scale),
                       ConfirmDialogGeometry::messageWidth (kind, getWidth(), scale), juce::Colour (0xff000000));
}

void PresetConfirmationOverlay::resized()
{
    WindowOverlay::resized();
    const int w = getWidth(), h = getHeight();
    confirmButton.setBounds (ConfirmDialogGeometry::confirmButton (kind, w, h, scale));
    cancelButton.setBounds (ConfirmDialogGeometry::cancelButton (kind, w, h, scale));
    dialogLookAndFeel.scale = scale;
}

// The base class goes first because resized() and paint() read the scale member, not s, and
// nothing in this class assigns it.
void PresetConfirmationOverlay::setScale (float s)
{
    WindowOverlay::setScale (s);
    const auto size = ConfirmDialogGeometry::scaledSize (kind, s);
    setSize (size.x, size.y);
}

void PresetConfirmationOverlay::buttonClicked (juce::Button* b)
{
    if (b == &confirmButton)
    {
        // Twice the same operation (a deleted preset's successor, say) must
        // not follow from a double click before the owner closes the dialog.
        if (confirmed)
            return;
        // Set before any message goes out, and never set back here: another confirmation needs a
        // new dialog object.
        confirmed = true;
        if (action.isNotEmpty())
            sendActionMessage (action);
        sendChangeMessage();
    }
    else if (b == &cancelButton && cancelButton.getParentComponent() == this)
    {
        sendChangeMessage();
    }
}

//==============================================================================
DeleteUserPresetOverlay::DeleteUserPresetOverlay (const juce::String& titleToUse)
    : PresetConfirmationOverlay (titleToUse, ConfirmDialogGeometry::Kind::deleteUserPreset,
                                 "deleteUserPresetOverlay_delete", "Yes, Delete", true)
{
}

DeleteUserPresetOverlay::~DeleteUserPresetOverlay() = default;

// The message is built from presetName at each paint, hence the repaint. Until the first call the
// index is -1. A confirmation already given is not undone by this.
void DeleteUserPresetOverlay::reset (int index, const juce::String& name)
{
    presetIndex = index;
    presetName = name;
    repaint();
}

juce::String DeleteUserPresetOverlay::getMessage() const
{
    return "You are about to delete \"" + presetName + "\", are you sure?";
}

//==============================================================================
RevertDefaultPresetOverlay::RevertDefaultPresetOverlay (const juce::String& titleToUse)
    : PresetConfirmationOverlay (titleToUse, ConfirmDialogGeometry::Kind::revertDefaultPreset,
                                 "revertDefaultPresetOverlay_revert", "Yes, Delete", true)
{
}

RevertDefaultPresetOverlay::~RevertDefaultPresetOverlay() = default;

juce::String RevertDefaultPresetOverlay::getMessage() const
{
    return "You are about to revert your default preset back to the factory setting, are you sure?";
}

//==============================================================================
OverwriteDefaultPresetOverlay::OverwriteDefaultPresetOverlay (const juce::String& titleToUse)
    : PresetConfirmationOverlay (titleToUse, ConfirmDialogGeometry::Kind::overwriteDefaultPreset,
                                 "overwriteDefaultPresetOverlay_overwrite", "Yes, overwrite", true)
{
}

OverwriteDefaultPresetOverlay::~OverwriteDefaultPresetOverlay() = default;

juce::String OverwriteDefaultPresetOverlay::getMessage() const
{
    return "You are about to overwrite the default preset. Are you sure?\n"
           "(the default preset can be reset to factory any time).";
}

//==============================================================================
CannotCreatePresetOverlay::CannotCreatePresetOverlay (const juce::String& titleToUse)
    : PresetConfirmationOverlay (titleToUse, ConfirmDialogGeometry::Kind::cannotCreatePreset, {}, "Ok", false)
{
}

CannotCreatePresetOverlay::~CannotCreatePresetOverlay() = default;

juce::String CannotCreatePresetOverlay::getMessage() const
{
    return "All available preset slots are already in use. You'll have to delete at least one preset before creating "
           "a new one.";
}
