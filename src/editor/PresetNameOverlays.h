#pragma once

#include "editor/PresetComboBox.h"
#include "editor/QVLDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

class DadoParamManager;
class QuendalAudioProcessor;

// What a name typed by the user may be, and when a dialog may accept it.
// Plain functions, so that the editor (pasting a shared code) and the tests
// apply exactly the rules the dialogs apply.
namespace NameRules
{
inline constexpr int maxLength = 32;
// Digits, both Latin alphabets, blank, parentheses, minus, plus and comma: 68
// characters that are safe in file names, XML attributes and host displays.
inline constexpr const char* allowedCharacters = "1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ()-+,";

// The text without the characters outside the set, cut after the 32nd: what
// a name field keeps when the text is typed or pasted into it empty.
juce::String filter (const juce::String& text);

// Gives a field the restriction above for everything typed or pasted into it.
// Text that the program puts into the field is not filtered.
void restrictInput (juce::TextEditor& field);

// A new user preset: the trimmed text is not empty and no preset, factory or
// user, bears it in any mix of upper and lower case. Without a manager no
// preset is known.
bool canCreatePreset (const juce::String& fieldText, const DadoParamManager* manager);

// Overwriting the current user preset: the trimmed text is not empty and is
// either the current preset's own name, exactly, or borne by no preset in any
// letter case.
bool canOverwritePreset (const juce::String& fieldText, const DadoParamManager* manager);

// Renaming this instance: the trimmed text (the name the processor will be
// given) is not empty and no live instance, this one included, bears it.
bool canRenameInstance (const juce::String& fieldText, const QuendalAudioProcessor* processor);
} // namespace NameRules

// The layout shared by the three name dialogs, from the content's own size and
// scale (lengths truncated to whole pixels).
namespace NameDialogGeometry
{
juce::Point<int> contentSize (float s);
juce::Rectangle<int> nameField (int width, int height, float s);
juce::Rectangle<int> confirmButton (int width, int height, float s);
juce::Rectangle<int> cancelButton (int width, int height, float s);
juce::Rectangle<int> fieldLabel (float s);
int messageBaseline (float s);
int messageWidth (int width, float s);
} // namespace NameDialogGeometry

// Names a new global user preset. On confirmation (the button, or Return when
// the button's rule passes) it stores the trimmed name in enteredName, sends
// "addUserPresetOverlay_add" and then a close request; the owner saves the
// preset while handling the action and deletes the dialog on the close
// request. "Cancel" sends the close request alone. A dialog confirms at most
// once: a second click or Return before the owner closes it sends nothing.
class AddUserPresetOverlay : public WindowOverlay, public juce::ChangeListener, public juce::TextEditor::Listener
{
public:
    AddUserPresetOverlay (const juce::String& title, DadoParamManager* manager);
    ~AddUserPresetOverlay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* b) override;
    void setScale (float s) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    // Runs the confirm button's rule on the field's text as it stands now,
    // enables or disables the button accordingly and returns the result.
    bool updateConfirmButton();

    BetterTextEditor nameEditor { "presetNameEditor" };
    juce::TextButton confirmButton { "Create preset" };
    juce::TextButton cancelButton { "Cancel" };
    // The trimmed name, stored on confirmation for the owner to read.
    juce::String enteredName;

protected:
    // The rule of the confirm button for the field's text.
    virtual bool isNameAcceptable (const juce::String& fieldText) const;
    void confirm();

    juce::String actionPrefix { "addUserPresetOverlay_" };
    juce::String message { "You are about to create a new global user preset." };
    DadoParamManager* paramManager = nullptr;
    bool confirmed = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AddUserPresetOverlay)
};

// Overwrites the current user preset and may rename it. Sends
// "overwriteUserPresetOverlay_add" on confirmation; the owner renames when
// enteredName differs from the current name and saves.
class OverwriteUserPresetOverlay : public AddUserPresetOverlay
{
public:
    OverwriteUserPresetOverlay (const juce::String& title, DadoParamManager* manager);
    ~OverwriteUserPresetOverlay() override;

    // Opens with the current preset's name in the field (and in enteredName),
    // the confirm button following its rule (enabled for a non-empty name).
    void reset (const juce::String& currentName);

protected:
    bool isNameAcceptable (const juce::String& fieldText) const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverwriteUserPresetOverlay)
};

// Renames this plug-in instance. It does the rename itself on confirmation
// (changeName), then sends "editInstanceNamerOverlay_rename" as an
// announcement and a close request. Opens with the current instance name,
// which leaves the confirm button disabled.
class EditInstanceNameOverlay : public WindowOverlay, public juce::ChangeListener, public juce::TextEditor::Listener
{
public:
    EditInstanceNameOverlay (const juce::String& title, QuendalAudioProcessor* processor);
    ~EditInstanceNameOverlay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* b) override;
    void setScale (float s) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    bool updateConfirmButton();
    // Gives the processor the trimmed name when the rule passes, then reports
    // and asks to be closed; at most once per dialog.
    void changeName();

    BetterTextEditor nameEditor { "" };
    juce::TextButton confirmButton { "Rename Instance" };
    juce::TextButton cancelButton { "Cancel" };

private:
    QuendalAudioProcessor* processor = nullptr;
    bool confirmed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditInstanceNameOverlay)
};
