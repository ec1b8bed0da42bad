#include "editor/PresetComboBox.h"

#include "editor/NativeWindow.h"

PresetComboBox::PresetComboBox() : juce::ComboBox ("")
{
    setRepaintsOnMouseActivity (false);
    setPaintingIsUnclipped (true);
}

PresetComboBox::~PresetComboBox() = default;

void PresetComboBox::mouseDown (const juce::MouseEvent& e)
{
    juce::Component::SafePointer<PresetComboBox> self (this);
    juce::ComboBox::mouseDown (e);
    if (self == nullptr)
        return;

    if (e.mods.isRightButtonDown())
        showPresetMenu();
}

void PresetComboBox::showPopup()
{
    juce::ComboBox::showPopup();

    // JUCE's list calls back into the box only: the keyboard is held by a
    // callback attached to the list's modal state, which ends with the list.
    // JUCE 7 names its menu windows "menu" and makes them modal as they open.
    static_assert (JUCE_VERSION == 0x70005, "check how this JUCE opens a combo box's list");
    auto* list = juce::Component::getCurrentlyModalComponent();
    if (! isPopupActive() || list == nullptr || list->getName() != "menu")
        return;
    if (auto keyboard = NativeWindow::takeKeyboard (*this))
        juce::ModalComponentManager::getInstance()->attachCallback (
            list, juce::ModalCallbackFunction::create ([keyboard] (int) {}));
}

void PresetComboBox::resized()
{
    juce::ComboBox::resized();
    menuLookAndFeel.scale = scale;
}

void PresetComboBox::setScale (float s)
{
    if (s == scale)
        return;
    scale = s;
    resized();
}

juce::PopupMenu PresetComboBox::createPresetMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (resetToOriginal, "Reset to Original State", resetEnabled);
    if (! extendedMenu)
        return menu;

    menu.addSeparator();
    menu.addItem (saveAsNewUserPreset, "Save As New Global User Preset...");
    menu.addItem (overwriteUserPreset, "Overwrite/Rename Selected User Preset...", overwriteEnabled);
    menu.addItem (deleteUserPreset, "Delete Selected User Preset", deleteEnabled);
    menu.addSeparator();
    menu.addItem (saveAsDefault, "Save As Default State");
    menu.addItem (revertDefault, "Revert Default State To Factory Setting", revertEnabled);
    menu.addSeparator();
    menu.addItem (copyState, "Copy State (Ctrl+C)");
    menu.addItem (pasteState, "Paste State (Ctrl+V)");
    menu.addItem (shareState, "Share State...");
    return menu;
}

void PresetComboBox::showPresetMenu()
{
    if (! isEnabled())
        return;

    auto menu = createPresetMenu();
    menu.setLookAndFeel (&menuLookAndFeel);

    // The menu outlives this call: both the box and the parent it reports to
    // are held weakly, so a choice made after the editor closed goes nowhere.
    juce::Component::SafePointer<PresetComboBox> self (this);
    juce::Component::SafePointer<juce::Component> parent (getParentComponent());
    // The menu takes the keys while it is open (its callback holds them).
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (
                            NativeWindow::screenBoundsOf (*this)),
                        [self, parent, keyboard = NativeWindow::takeKeyboard (*this)] (int result) mutable
                        {
                            keyboard.reset();
                            if (self == nullptr || self->onMenuResult == nullptr)
                                return;
                            self->onMenuResult (result, parent.getComponent());
                        });
}

//==============================================================================

BetterTextEditor::BetterTextEditor (const juce::String& name) : juce::TextEditor (name, 0)
{
    setRepaintsOnMouseActivity (false);
}

void BetterTextEditor::focusGained (FocusChangeType cause)
{
    // Deliberately the focus-lost handling: the field must not select its
    // text or restart its caret handling when it is focused.
    juce::TextEditor::focusLost (cause);
}

void BetterTextEditor::focusLost (FocusChangeType cause)
{
    juce::TextEditor::focusLost (cause);
}
