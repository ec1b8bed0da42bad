#pragma once

#include "editor/LocalDataCore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class DadoParamManager;

// The "Local Data" section of the framework's settings dialog: the headings,
// texts and buttons that manage the user's local data, and the four operations
// behind the buttons (LocalDataCore does the work).
//
// The dialog adds the section as a child that fills its content area, gives it
// the dialog's look-and-feels and scale, and names itself as the parent of the
// message boxes. Every message box and question is asynchronous; answers that
// arrive after the section is gone are ignored. The file chooser is owned by the
// section, so closing the dialog also closes a chooser still open.
class LocalDataManager : public juce::Component, private juce::Button::Listener
{
public:
    // `manager` (may be null): the instance's parameter manager, through which
    // the shared configuration is read again after an import.
    explicit LocalDataManager (DadoParamManager* manager = nullptr);
    ~LocalDataManager() override;

    // The four operations, as the buttons run them.
    void exportLocalData();
    void importLocalData();
    void deleteLocalData();
    void revealLocalData();

    // The component the message boxes are centred on (this section when null).
    void setMessageParent (juce::Component* parent);
    // The dialog's look-and-feels: headings, text fields, text buttons and icon
    // buttons. Any may be null (JUCE's default look).
    void setLookAndFeels (juce::LookAndFeel* heading, juce::LookAndFeel* textField, juce::LookAndFeel* textButton,
                          juce::LookAndFeel* symbol);
    // The UI scale: fonts and layout follow.
    void setScale (float s);
    float getScale() const noexcept { return scale; }

    void resized() override;

    juce::Label localDataLabel, exportLabel, importLabel;
    juce::TextEditor localDataText, exportText, importText;
    juce::TextButton exportButton, importButton, deleteButton, revealButton;

    // What the operations work on; a test points it at its own folders.
    LocalData::Environment environment;
    // The file chooser; the default opens the system's chooser, owned by this
    // section. It calls back with juce::File() when cancelled.
    std::function<void (const LocalData::ChooserRequest&, std::function<void (const juce::File&)>)> chooseFile;

    // The section's placement of its controls at scale s in a content area of
    // width cw: the fixed design lengths, each scaled and truncated on its own.
    struct Layout
    {
        juce::Rectangle<int> deleteButton, revealButton, localDataLabel, localDataText, exportLabel, exportText,
            exportButton, importLabel, importText, importButton;
    };
    static Layout layoutFor (int cw, float s);

private:
    void buttonClicked (juce::Button*) override;
    LocalData::Prompts prompts();
    void showOutcome (const LocalData::Outcome& outcome, bool attached);
    void openChooser (const LocalData::ChooserRequest& request, std::function<void (const juce::File&)> done);

    juce::Component::SafePointer<juce::Component> messageParent;
    std::unique_ptr<juce::FileChooser> chooser;
    float scale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LocalDataManager)
};
