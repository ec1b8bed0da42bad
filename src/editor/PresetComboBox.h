#pragma once

#include "lookandfeel/LookAndFeelContextMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The toolbar's preset selector. A left click opens the list of presets as any
// combo box does; a right click on an enabled box opens the preset menu, whose
// item ids are those of the editor's context menu, so the editor runs one
// handler for both.
class PresetComboBox : public juce::ComboBox
{
public:
    // Menu item ids, shared with the editor's context menu.
    enum MenuId
    {
        resetToOriginal = 1,
        saveAsNewUserPreset = 2,
        overwriteUserPreset = 3,
        deleteUserPreset = 4,
        copyState = 5,
        pasteState = 6,
        shareState = 7,
        saveAsDefault = 8,
        revertDefault = 9
    };

    PresetComboBox();
    ~PresetComboBox() override;

    void mouseDown (const juce::MouseEvent& e) override;
    // The list of presets, as JUCE shows it; the list takes the keys while it
    // is open, as the preset menu does.
    void showPopup() override;
    void resized() override;
    virtual void setScale (float s);

    // The preset menu as the flags stand now. The flags are read only here, so
    // an open menu keeps the state it was opened with.
    juce::PopupMenu createPresetMenu() const;

    // Opens the preset menu under the box (asynchronously) when the box is
    // enabled; the right click calls this.
    void showPresetMenu();

    LookAndFeelContextMenu menuLookAndFeel;
    bool resetEnabled = false;
    bool deleteEnabled = false;
    // Overwriting or renaming needs a stored user preset, as deleting does.
    bool overwriteEnabled = false;
    bool extendedMenu = false;
    bool revertEnabled = false;
    float scale = 1.0f;

    // Receives the chosen item id (0 when the menu was dismissed) and the box's
    // parent at the time of the click, or null when that parent has gone since.
    // Not called when the box itself has gone. The editor sets it to its menu handler.
    std::function<void (int itemId, juce::Component* parent)> onMenuResult;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetComboBox)
};

// The one-line text field of the name dialogs. Gaining focus runs the same
// handling as losing it: the field never selects its text on focus, and its
// listeners hear textEditorFocusLost on either change.
class BetterTextEditor : public juce::TextEditor
{
public:
    explicit BetterTextEditor (const juce::String& name);

    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BetterTextEditor)
};
