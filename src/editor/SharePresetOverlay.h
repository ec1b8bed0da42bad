#pragma once

#include "editor/PresetComboBox.h"
#include "editor/QVLDialog.h"
#include "lookandfeel/LookAndFeelOverlayVariants.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The state code as text: one XML element on one line, named after the
// product, whose first attribute may be the preset name it should be stored
// under when pasted. Plain functions, so that the editor's paste reads the
// name exactly as the share dialog writes it.
namespace ShareCode
{
inline constexpr const char* presetNameAttribute = "_preset_name";

// The code with its preset-name attribute set to `name` directly after the
// tag name, or without any preset-name attribute when `name` is empty. Any
// preset-name attribute the start tag already carries is dropped first, so
// the result carries at most one. The name is escaped for an XML attribute.
// Text that does not start with an element's start tag is returned unchanged.
juce::String withPresetName (const juce::String& code, const juce::String& name);

// The preset name a code carries, passed through the name rule (at most 32
// of the allowed characters); empty when there is none or the text is not XML.
juce::String presetNameOf (const juce::String& code);

// The e-mail that shares a code: subject and body as text.
juce::String mailSubject();
juce::String mailBody (const juce::String& code);

// A mailto link without recipient. Subject and body are UTF-8 percent-encoded
// (everything but letters, digits and "-._~"), line breaks sent as CR LF, as
// mail applications expect; blanks become %20, never '+'.
juce::String mailtoLink (const juce::String& subject, const juce::String& body);

// Opens a link with the desktop's handler (xdg-open on Linux). False when no
// process could be started.
bool launchLink (const juce::String& link);
} // namespace ShareCode

// The share dialog's layout, from the content's own size and scale.
namespace ShareDialogGeometry
{
juce::Point<int> contentSize (float s);
juce::Rectangle<int> nameField (int width, int height, float s);
juce::Rectangle<int> copyButton (int width, int height, float s);
juce::Rectangle<int> mailButton (int width, int height, float s);
juce::Rectangle<int> codeView (int width, int height, float s);
int textX (float s);
int textWidth (int width, float s);
int firstTextBaseline (float s);
int secondTextBaseline (float s);
} // namespace ShareDialogGeometry

// The content of the share dialog: the current state as a code, an optional
// preset name added to it, and two ways to pass it on (clipboard, e-mail). It
// sends no action and no close request: the window's close button ends it.
class SharePresetOverlay : public WindowOverlay, public juce::TextEditor::Listener
{
public:
    explicit SharePresetOverlay (const juce::String& title);
    ~SharePresetOverlay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* b) override;
    void setScale (float s) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override {}

    // Shows `newCode`. A preset name the code already carries is put into the
    // name field, so that the field, the code view and what is copied agree.
    void reset (const juce::String& newCode);

    // The code with the name field's text (through the name rule) as its
    // preset name, or without one when the field is empty.
    juce::String getPreset() const;

    // Copies the code to the system clipboard and selects all of the view.
    void copyToClipboard();
    // Opens a new e-mail with the code in its body.
    void shareByMail();

    // Opens the mailto link; replaceable so that a test can capture the link.
    std::function<bool (const juce::String& link)> openLink = ShareCode::launchLink;

    LfTextEditor codeLookAndFeel;
    juce::TextButton copyButton { "Copy to Clipboard" };
    juce::TextButton mailButton { "Share via e-mail" };
    juce::TextEditor codeView { "" };
    BetterTextEditor nameEditor { "" };
    // The code as last built, with the preset name when one was typed.
    juce::String code;

private:
    // Brings code and the code view up to the field's text.
    void refreshCode();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharePresetOverlay)
};
