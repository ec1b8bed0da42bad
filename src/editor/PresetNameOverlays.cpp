/*
 * Runs the dialogs in which the user types a name, for a new user preset, an overwritten one or
 * the plugin instance, and decides which names are acceptable. NameRules holds the decisions,
 * NameDialogGeometry the layout, and a few local helpers set up, place and paint the parts the
 * dialogs share. Each text change runs the rule again and enables or disables the confirm button;
 * a click on it or the Return key runs the same rule once more before anything is sent. The preset
 * dialogs leave the trimmed name in enteredName for their listener, while the instance dialog
 * renames through the processor itself.
 */
#include "editor/PresetNameOverlays.h"

#include "lookandfeel/FontManager.h"
#include "params/DadoParamManager.h"
#include "processor/QuendalProcessor.h"

using OverlayMetrics::scaled;

//==============================================================================
juce::String NameRules::filter (const juce::String& text)
{
    // Characters are dropped before the text is cut, so those not allowed use up none of the
    // length. If the limit were 3 and "#" not allowed, "a#bcd" would give "abc"; cutting first
    // would leave "ab".
    return text.retainCharacters (allowedCharacters).substring (0, maxLength);
}

// JUCE applies these restrictions to text that is typed or pasted, not to text given to setText().
void NameRules::restrictInput (juce::TextEditor& field) { field.setInputRestrictions (maxLength, allowedCharacters); }

// Blank text is refused even without a manager; any other name then passes, since there is nothing
// to compare it with.
bool NameRules::canCreatePreset (const juce::String& fieldText, const DadoParamManager* manager)
{
    const auto name = fieldText.trim();
    if (name.isEmpty())
        return false;
    return manager == nullptr || ! manager->isPresetNameTaken (name, true);
}

// The name is compared after trimming: with "Bass" as the current preset, "Bass " is accepted,
// while "Lead" is refused if another preset has it. A name nobody uses passes, which is what makes
// a rename possible.
bool NameRules::canOverwritePreset (const juce::String& fieldText, const DadoParamManager* manager)
{
    const auto name = fieldText.trim();
    if (name.isEmpty())
        return false;
    if (manager == nullptr || ! manager->isPresetNameTaken (name, true))
        return true;
    // The preset may keep its own name, but not take another preset's.
    return name == manager->getCurrentPresetName();
}

bool NameRules::canRenameInstance (const juce::String& fieldText, const QuendalAudioProcessor* processor)
{
    // The processor is given the trimmed text, so that is what must be free:
    // testing the text as typed would accept "Drums " while "Drums" belongs to
    // another instance, and the rename would then silently do nothing.
    const auto name = fieldText.trim();
    // A null processor gives false, and changeName() relies on that before it uses the pointer.
    return processor != nullptr && name.isNotEmpty() && processor->isInstanceNameUnique (name);
}

//==============================================================================
juce::Point<int> NameDialogGeometry::contentSize (float s) { return { scaled (360.5f, s), scaled (140.5f, s) }; }

juce::Rectangle<int> NameDialogGeometry::nameField (int width, int, float s)
{
    const int m = DialogMetrics::contentInset (s);
    // At scale 1 the field starts 232 pixels left of the inset's edge and is 230 wide, so it stops
    // 2 short of it. The height argument plays no part, as the field is placed from the top.
    return { width - m - scaled (232.5f, s), scaled (66.5f, s), scaled (230.5f, s), scaled (20.5f, s) };
}

juce::Rectangle<int> NameDialogGeometry::confirmButton (int width, int height, float s)
{
    const int m = DialogMetrics::contentInset (s);
    // The two offsets are truncated separately: at scale 1 they make 13 + 25 = 38, not the 39 that
    // truncating their sum would give. In a content 140 high the button therefore runs from 102 to
    // 128.
    return { width - m - scaled (120.5f, s), height - scaled (13.5f, s) - scaled (25.5f, s), scaled (120.5f, s),
             scaled (26.5f, s) };
}

juce::Rectangle<int> NameDialogGeometry::cancelButton (int width, int height, float s)
{
    const auto confirm = confirmButton (width, height, s);
    const int w = scaled (80.5f, s);
    return { confirm.getX() - scaled (2.5f, s) - w, confirm.getY(), w, scaled (26.5f, s) };
}

juce::Rectangle<int> NameDialogGeometry::fieldLabel (float s)
{
    return { DialogMetrics::contentInset (s), scaled (67.5f, s), scaled (110.5f, s), scaled (21.5f, s) };
}

int NameDialogGeometry::messageBaseline (float s) { return scaled (30.5f, s); }

int NameDialogGeometry::messageWidth (int width, float s) { return width - scaled (30.5f, s); }

//==============================================================================
namespace
{
// What the three name dialogs share: the field and two buttons, their
// placement and the message with the field's label.
void setUpNameDialog (WindowOverlay& dialog, juce::TextEditor& field, juce::TextEditor::Listener& fieldListener,
                      juce::Button& confirm, juce::Button& cancel)
{
    // Called from the dialogs' constructor bodies, when the field and buttons exist. The setSize()
    // at the end already leads to resized() and so to layOutNameDialog(), which is why it comes
    // last.
    NameRules::restrictInput (field);
    field.setWantsKeyboardFocus (true);
    field.addListener (&fieldListener);
    field.setLookAndFeel (&dialog.dialogLookAndFeel);
    dialog.addAndMakeVisible (field);

    for (auto* b : { &confirm, &cancel })
    {
        b->addListener (&dialog);
        b->setLookAndFeel (&dialog.dialogLookAndFeel);
        dialog.addAndMakeVisible (b);
    }

    const auto size = NameDialogGeometry::contentSize (dialog.scale);
    dialog.setSize (size.x, size.y);
}

// To be called from the destructor of the dialog that called setUpNameDialog(), while
// dialogLookAndFeel still exists.
void tearDownNameDialog (juce::TextEditor& field, juce::Button& confirm, juce::Button& cancel)
{
    field.setLookAndFeel (nullptr);
    confirm.setLookAndFeel (nullptr);
    cancel.setLookAndFeel (nullptr);
}

void layOutNameDialog (WindowOverlay& dialog, juce::TextEditor& field, juce::Button& confirm, juce::Button& cancel)
{
    const int w = dialog.getWidth(), h = dialog.getHeight();
    const float s = dialog.scale;
    field.setBounds (NameDialogGeometry::nameField (w, h, s));
    confirm.setBounds (NameDialogGeometry::confirmButton (w, h, s));
    cancel.setBounds (NameDialogGeometry::cancelButton (w, h, s));
    dialog.dialogLookAndFeel.scale = s;

    // Also the text already in the field, so that a pre-filled name follows
    // the scale the window applies after the dialog was filled.
    field.applyFontToAllText (FontManager::getRegularFont (14.0f * s, false));
}

void paintNameDialog (WindowOverlay& dialog, juce::Graphics& g, const juce::String& message, const juce::String& label)
{
    const float s = dialog.scale;
    const juce::Colour black (0xff000000);
    dialog.drawMultiLineText (g, message, dialog.contentInset, NameDialogGeometry::messageBaseline (s),
                              NameDialogGeometry::messageWidth (dialog.getWidth(), s), black);
    // The label is drawn at the same 14 * s font size that layOutNameDialog() gives the field, so
    // the two should be changed together.
    const auto box = NameDialogGeometry::fieldLabel (s);
    dialog.drawText (g, label, box.getX(), box.getY(), box.getWidth(), box.getHeight(), false,
                     juce::Justification::centredLeft, true, black, 14.0f * s);
}
} // namespace

//==============================================================================
AddUserPresetOverlay::AddUserPresetOverlay (const juce::String& titleToUse, DadoParamManager* manager)
    : WindowOverlay (titleToUse), paramManager (manager)
{
    setUpNameDialog (*this, nameEditor, *this, confirmButton, cancelButton);
    // Within this constructor the call reaches this class's isNameAcceptable(), even when an
    // OverwriteUserPresetOverlay is being built. The field has no text yet, so either rule would
    // disable the button; reset() later applies the overwriting one.
    updateConfirmButton();
}

AddUserPresetOverlay::~AddUserPresetOverlay() { tearDownNameDialog (nameEditor, confirmButton, cancelButton); }

void AddUserPresetOverlay::paint (juce::Graphics& g)
{
    WindowOverlay::paint (g);
    paintNameDialog (*this, g, message, "New preset name:");
}

void AddUserPresetOverlay::resized()
{
    WindowOverlay::resized();
    layOutNameDialog (*this, nameEditor, confirmButton, cancelButton);
}

void AddUserPresetOverlay::setScale (float s)
{
    WindowOverlay::setScale (s);
    const auto size = NameDialogGeometry::contentSize (s);
    setSize (size.x, size.y);
}

void AddUserPresetOverlay::buttonClicked (juce::Button* b)
{
    if (b == &confirmButton)
        confirm();
    else if (b == &cancelButton)
        sendChangeMessage();
}

void AddUserPresetOverlay::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor == &nameEditor)
        updateConfirmButton();
}

void AddUserPresetOverlay::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    if (&editor == &nameEditor)
        confirm();
}

// Both a query and an update: the button always ends up showing the answer returned. The rule
// comes from the virtual isNameAcceptable(), so a subclass changes the rule without touching the
// click, Return or text handling.
bool AddUserPresetOverlay::updateConfirmButton()
{
    const bool ok = isNameAcceptable (nameEditor.getText());
    confirmButton.setEnabled (ok);
    return ok;
}

bool AddUserPresetOverlay::isNameAcceptable (const juce::String& fieldText) const
{
    return NameRules::canCreatePreset (fieldText, paramManager);
}

void AddUserPresetOverlay::confirm()
{
    // Return obeys the button's rule, and the rule is run again on the text
    // as it is now: the presets may have changed since the last keystroke.
    if (confirmed || ! updateConfirmButton())
        return;
    confirmed = true;
    // Stored before the action is sent, so that a listener handling it finds the name here.
    enteredName = nameEditor.getText().trim();
    sendActionMessage (actionPrefix + "add");
    sendChangeMessage();
}

//==============================================================================
OverwriteUserPresetOverlay::OverwriteUserPresetOverlay (const juce::String& titleToUse, DadoParamManager* manager)
    : AddUserPresetOverlay (titleToUse, manager)
{
    // Set after the base constructor has run, which is early enough: the prefix is first read in
    // confirm() and the message in paint(). Confirming here sends
    // "overwriteUserPresetOverlay_add", as the ending stays that of the base class.
    actionPrefix = "overwriteUserPresetOverlay_";
    message = "You are about to overwrite the user preset.";
    confirmButton.setButtonText ("Overwrite preset");
}

OverwriteUserPresetOverlay::~OverwriteUserPresetOverlay() = default;

void OverwriteUserPresetOverlay::reset (const juce::String& currentName)
{
    enteredName = currentName;
    // The false keeps setText() from notifying listeners, so the button is updated by hand below.
    // When currentName is the manager's current preset, the rule accepts it unchanged and the
    // button starts enabled.
    nameEditor.setText (currentName, false);
    updateConfirmButton();
}

bool OverwriteUserPresetOverlay::isNameAcceptable (const juce::String& fieldText) const
{
    return NameRules::canOverwritePreset (fieldText, paramManager);
}

//==============================================================================
EditInstanceNameOverlay::EditInstanceNameOverlay (const juce::String& titleToUse, QuendalAudioProcessor* p)
    : WindowOverlay (titleToUse), processor (p)
{
    setUpNameDialog (*this, nameEditor, *this, confirmButton, cancelButton);
    // Without a processor the field stays empty and the rule refuses every name, so the dialog can
    // only be cancelled.
    if (processor != nullptr)
        nameEditor.setText (processor->getInstanceName(), false);
    // Text-change notices arrive later, through the message loop: the rule runs
    // here so that the dialog opens with the button it will keep.
    updateConfirmButton();
}

EditInstanceNameOverlay::~EditInstanceNameOverlay() { tearDownNameDialog (nameEditor, confirmButton, cancelButton); }

void EditInstanceNameOverlay::paint (juce::Graphics& g)
{
    WindowOverlay::paint (g);
    paintNameDialog (*this, g, "Rename this specific plugin instance.", "Instance name:");
}

void EditInstanceNameOverlay::resized()
{
    WindowOverlay::resized();
    layOutNameDialog (*this, nameEditor, confirmButton, cancelButton);
}

void EditInstanceNameOverlay::setScale (float s)
{
    WindowOverlay::setScale (s);
    const auto size = NameDialogGeometry::contentSize (s);
    setSize (size.x, size.y);
}

void EditInstanceNameOverlay::buttonClicked (juce::Button* b)
{
    if (b == &confirmButton)
        changeName();
    else if (b == &cancelButton)
        sendChangeMessage();
}

void EditInstanceNameOverlay::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor == &nameEditor)
        updateConfirmButton();
}

void EditInstanceNameOverlay::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    if (&editor == &nameEditor)
        changeName();
}

bool EditInstanceNameOverlay::updateConfirmButton()
{
    const bool ok = NameRules::canRenameInstance (nameEditor.getText(), processor);
    confirmButton.setEnabled (ok);
    return ok;
}

// Shared by the button and the Return key. Once a name has been accepted, confirmed blocks a
// second rename while the dialog is waiting to be closed.
void EditInstanceNameOverlay::changeName()
{
    if (confirmed || ! updateConfirmButton())
        return;
    confirmed = true;
    // The pointer needs no test of its own: updateConfirmButton() returned true, which it never
    // does for a null processor. The name is trimmed just as the rule trimmed it, so the name
    // tested is the name set.
    processor->setInstanceName (nameEditor.getText().trim(), false);
    // Sent when the rename has already been requested, so it reports the change and does not ask
    // for it. The spelling "Namer" is part of the string that listeners receive.
    sendActionMessage ("editInstanceNamerOverlay_rename");
    sendChangeMessage();
}
