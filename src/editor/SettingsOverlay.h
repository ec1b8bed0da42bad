#pragma once

#include "editor/AsyncUrl.h"
#include "editor/LocalDataManager.h"
#include "editor/QVLDialog.h"
#include "lookandfeel/LookAndFeelOverlayVariants.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class DadoParamManager;
class QuendalEditor;

//==============================================================================
// The decisions of the settings dialog as plain functions: texts, addresses,
// geometry and the write-access probe. The dialog only wires them to JUCE.
namespace SettingsRules
{
// A design length in whole pixels at scale s: (L + 0.5) x s, truncated. Each
// length of a sum is converted on its own before it is added.
inline int len (float designLength, float s) { return static_cast<int> ((designLength + 0.5f) * s); }

// How long ago the last successful check was, as the one line the Updates
// section shows. `elapsedMs` is now minus the stored time (may be negative
// when the clock was set back).
juce::String ageLine (std::int64_t elapsedMs);

// What the Updates section says and which of its buttons work.
struct UpdateStatus
{
    juce::String text;
    bool checkEnabled = true;
    bool downloadEnabled = false;
    bool changesButtons = true; // false: the buttons keep their state
};

struct UpdateFacts
{
    bool buildChecks = true; // this build has a version endpoint
    bool searching = false;  // a check the user started has not been answered yet
    juce::String error;      // what the last answer reported, empty on success
    juce::String storedVersion, storedTime;
    std::int64_t nowMs = 0;
};
UpdateStatus updateStatus (const UpdateFacts& facts);

inline constexpr const char* searchingText = "Searching...";
inline constexpr const char* noCheckText = "This build does not check for updates.";

// "Plugin Latency: ... samples (... ms)" and the sample rate.
juce::String processingText (int latencySamples, double sampleRate);

// The About text: version, build, format and the credits.
juce::String aboutText (juce::AudioProcessor::WrapperType wrapperType);

// The scale that a scale radio stands for, and back (-1: none of them).
inline constexpr float scaleChoices[] = { 1.0f, 1.25f, 1.5f, 2.0f };
int scaleIndexFor (float scale);

// The addresses behind the link buttons. All of them are build-time settings,
// empty by default; a button whose address is empty or unusable is hidden.
struct Links
{
    juce::String manual, video, bugReport, supportEmail, productPage, social;

    // The addresses this build was made with.
    static Links fromBuild();
};

// A web address that may be opened: a well-formed https address with a host.
// Anything else gives an empty URL.
juce::URL webAddress (const juce::String& address);
// A new e-mail to the support address, the product named in the subject; an
// empty URL when the address is no plain e-mail address.
juce::URL supportMail (const juce::String& email, const juce::String& product);

// Whether new files can be made in `folder`. The probe writes a file under a
// name nobody else uses and removes only that file; it changes no permission
// and touches no other file. A missing folder is created first (it is ours).
juce::Result probeWriteAccess (const juce::File& folder);

// Where the navigation column puts its buttons and the update marker. The AAX
// entry (index 3) is laid out only for the AAX format; without it the entries
// below move up one step and it keeps an empty rectangle.
struct Navigation
{
    std::array<juce::Rectangle<int>, 8> buttons;
    juce::Rectangle<int> marker;
};
Navigation navigation (float s, bool aax);

// The content area of a dialog of w x h pixels.
juce::Rectangle<int> contentArea (int width, int height, float s);
} // namespace SettingsRules

//==============================================================================
// A picture of a mouse seen from above, with which of its buttons drags
// continuously and which in steps. On: left continuous, right stepped.
class MouseToggleButton : public juce::ToggleButton
{
public:
    MouseToggleButton();
    ~MouseToggleButton() override;

    void resized() override {}
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    // The label left of the mouse, and right of it.
    juce::String leftLabel() const;
    juce::String rightLabel() const;

private:
    juce::Path mouse;
};

// The round blue mark beside a navigation entry that needs attention.
class MenuMarker : public juce::Component
{
public:
    MenuMarker();
    ~MenuMarker() override;

    void paint (juce::Graphics& g) override;
    void resized() override {}
};

//==============================================================================
// The framework's settings dialog: a navigation column on the left and one
// section at a time on the right (sliders, graphics, processing, AAX options,
// local data, updates, help links, about).
//
// Controls that change an editor or global setting send a "changeSettings_*"
// action string; the editor base reads the new value back through the getters
// and stores it. The dialog runs the local-data operations itself (through its
// LocalDataManager section), the AAX flags and the links, and shows the state
// of the update check.
//
// Every message box it opens is asynchronous and holds no reference to the
// dialog, so closing the dialog with a box still open is safe.
class SettingsOverlay : public WindowOverlay,
                        public juce::Slider::Listener,
                        public juce::TextEditor::Listener,
                        public juce::ComboBox::Listener,
                        public juce::Timer,
                        public AsyncUrl::Listener
{
public:
    // `editor` (may be null) is the editor base that opened the dialog; it
    // outlives the dialog, which it deletes first.
    SettingsOverlay (const juce::String& title, juce::AudioProcessor::WrapperType wrapperType,
                     DadoParamManager* manager, QuendalEditor* editor);
    ~SettingsOverlay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* b) override;
    void setScale (float s) override;
    void sliderValueChanged (juce::Slider* s) override;
    void comboBoxChanged (juce::ComboBox*) override {}
    // Ends a search whose request never started (see the .cpp).
    void timerCallback() override;
    void asyncUrlResult (AsyncUrl*, const juce::String&) override;
    void asyncUrlFault (AsyncUrl*, const juce::String&) override;

    // Puts the current settings into the controls, without notifications.
    void reset (int sliderMode, int mouseSensitivity, int incrementMode, bool checkForUpdate, bool showNotifications,
                float scale, int latencySamples, double sampleRate, bool highestQuality);
    void reset (int sliderMode, int mouseSensitivity, bool checkForUpdate, bool showNotifications, float scale,
                int latencySamples, double sampleRate, bool highestQuality);

    // Shows section `index` (0 ... 7, as navLabels); others are ignored.
    void showView (int index);
    int getShownView() const noexcept { return shownView; }

    // The answer to an update check: empty on success, else what went wrong.
    // Ends a search the user started.
    void refreshProductUpdateText (const juce::String& error);
    void updateInfoText();
    void refreshMenuMarkers();

    int getSelectedSliderMode() const;
    int getSelectedSliderIncrementMode() const;
    float getSelectedScale() const;
    int getSelectedMouseSensitivity() const;

    // Whether a check the user started is still waiting for its answer.
    bool isSearchingForUpdate() const noexcept { return searching; }

    static const juce::String navLabels[8];
    // The section shown last, shared by every dialog of the process.
    static int lastSelectedView;

    // Tests only: the addresses of the link buttons of dialogs made from now
    // on (std::nullopt: the build's own), and how an address is opened.
    static void setLinksForTesting (std::optional<SettingsRules::Links> links);
    std::function<void (const juce::URL&)> openUrl = [] (const juce::URL& u) { u.launchInDefaultBrowser(); };

    //==============================================================================
    LfTextEditor textEditorLookAndFeel;
    LookAndFeelOverlayCheckbox checkboxLookAndFeel;
    LookAndFeelOverlaySymbol symbolLookAndFeel;
    QuendalEditor* const editor;

    // Sliders
    juce::Label sliderModeLabel;
    juce::ToggleButton linearButton { "Linear" }, velocityButton { "Velocity" };
    juce::Label sensitivityLabel;
    juce::Slider sensitivitySlider;
    juce::Label mouseConfigLabel;
    MouseToggleButton mouseButton;
    juce::ToggleButton invertButton { "Invert Left/Right Buttons" };

    // Graphics
    juce::Label scaleLabel;
    juce::ToggleButton scaleButtons[4] { juce::ToggleButton ("100%"), juce::ToggleButton ("125%"),
                                         juce::ToggleButton ("150%"), juce::ToggleButton ("200%") };
    juce::Label framerateLabel;
    juce::Slider framerateSlider;

    // Help
    juce::Label helpLabel;
    juce::TextButton manualButton, videoButton, bugReportButton, supportButton;
    juce::TextEditor noLinksText;

    // Updates
    juce::Label updatesLabel;
    juce::TextEditor updateText;
    juce::TextButton checkUpdateButton, downloadButton;
    juce::Label autoLookupLabel;
    juce::ToggleButton autoCheckButton { "Check for updates (once per day)" };

    // Local data: the whole section, with its own controls and operations.
    LocalDataManager localData;

    // AAX Config
    juce::Label aaxLabel;
    juce::TextEditor aaxText, aaxStepText;
    juce::ToggleButton oldStepButton { "Force old step mode" };
    juce::TextEditor aaxIdText;
    juce::ToggleButton legacyIdButton { "Force legacy plugin ID compatibility" };

    // Processing
    juce::Label processingLabel;
    juce::TextEditor processingText;
    juce::ToggleButton highestQualityButton { "Highest quality rendering" };

    // About
    juce::Label productNameLabel;
    juce::ShapeButton logoButton;
    juce::TextEditor aboutText;
    juce::TextButton websiteButton, socialButton;

    int latencySamples = 0;
    double sampleRate = 44100.0;
    const juce::AudioProcessor::WrapperType wrapperType;
    DadoParamManager* const paramManager;

    juce::Component contentArea;
    juce::Component sections[8];
    juce::ToggleButton navButtons[8];
    MenuMarker updateMarker;

    // What the editor last reported of an update check (empty: success), and
    // how many reports arrived.
    juce::String lastUpdateError;
    int updateReports = 0;

private:
    bool isAax() const noexcept { return wrapperType == juce::AudioProcessor::wrapperType_AAX; }
    juce::String configValue (const juce::String& section, const juce::String& key) const;
    void applyUpdateStatus (const SettingsRules::UpdateFacts& facts);
    void applyLinks();
    void openLink (const juce::URL& u);
    void setAaxFlag (juce::ToggleButton& button, const juce::String& key, const juce::String& message);
    void checkWriteAccess();
    void layOutSections();

    SettingsRules::Links links;
    bool buildChecks = false;
    bool searching = false;
    int idleSearchTicks = 0;
    int shownView = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsOverlay)
};
