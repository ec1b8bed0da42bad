#pragma once

#include "editor/QVLDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The four small dialogs that confirm a preset operation or say why it
// cannot be done. Their layouts differ in a few lengths, kept here as plain
// arithmetic (lengths truncated to whole pixels, W and H the content's size).
namespace ConfirmDialogGeometry
{
enum class Kind
{
    deleteUserPreset,
    revertDefaultPreset,
    overwriteDefaultPreset,
    cannotCreatePreset
};

// The size set on construction, at scale s.
juce::Point<int> initialSize (Kind kind, float s);
// The size set by setScale: the one the dialog window shows.
juce::Point<int> scaledSize (Kind kind, float s);
// The confirm button, or the "Ok" button of the notice.
juce::Rectangle<int> confirmButton (Kind kind, int width, int height, float s);
// The cancel button; empty for the notice, which has none.
juce::Rectangle<int> cancelButton (Kind kind, int width, int height, float s);
int messageBaseline (Kind kind, float s);
int messageWidth (Kind kind, int width, float s);
} // namespace ConfirmDialogGeometry

// What the four dialogs share: a message, a confirm button and (but for the
// notice) a cancel button. The confirm button sends the dialog's action
// string, when it has one, and then a close request; cancel sends the close
// request alone. A dialog confirms at most once.
class PresetConfirmationOverlay : public WindowOverlay
{
public:
    ~PresetConfirmationOverlay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* b) override;
    void setScale (float s) override;

    // The message as drawn.
    virtual juce::String getMessage() const = 0;

    const ConfirmDialogGeometry::Kind kind;
    // The action string sent on confirmation; empty for none.
    const juce::String action;
    juce::TextButton confirmButton;
    juce::TextButton cancelButton;

protected:
    PresetConfirmationOverlay (const juce::String& title, ConfirmDialogGeometry::Kind kind, const juce::String& action,
                               const juce::String& confirmText, bool withCancel);

private:
    bool confirmed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetConfirmationOverlay)
};

// Deletes the current user preset: "deleteUserPresetOverlay_delete".
class DeleteUserPresetOverlay : public PresetConfirmationOverlay
{
public:
    explicit DeleteUserPresetOverlay (const juce::String& title);
    ~DeleteUserPresetOverlay() override;

    // The preset to delete, shown by name in the message.
    void reset (int presetIndex, const juce::String& presetName);
    juce::String getMessage() const override;

    int presetIndex = -1;
    juce::String presetName;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeleteUserPresetOverlay)
};

// Reverts the stored default preset to the factory setting:
// "revertDefaultPresetOverlay_revert".
class RevertDefaultPresetOverlay : public PresetConfirmationOverlay
{
public:
    explicit RevertDefaultPresetOverlay (const juce::String& title);
    ~RevertDefaultPresetOverlay() override;

    juce::String getMessage() const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RevertDefaultPresetOverlay)
};

// Stores the current state as the default preset:
// "overwriteDefaultPresetOverlay_overwrite".
class OverwriteDefaultPresetOverlay : public PresetConfirmationOverlay, public juce::ChangeListener
{
public:
    explicit OverwriteDefaultPresetOverlay (const juce::String& title);
    ~OverwriteDefaultPresetOverlay() override;

    juce::String getMessage() const override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverwriteDefaultPresetOverlay)
};

// Shown instead of the new-preset dialog when every user preset slot is in
// use. Its only button, "Ok", closes it without an action.
class CannotCreatePresetOverlay : public PresetConfirmationOverlay
{
public:
    explicit CannotCreatePresetOverlay (const juce::String& title);
    ~CannotCreatePresetOverlay() override;

    juce::String getMessage() const override;

    juce::TextButton& okButton = confirmButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CannotCreatePresetOverlay)
};
