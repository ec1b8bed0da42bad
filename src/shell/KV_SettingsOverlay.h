#pragma once

#include "editor/AsyncUrl.h"
#include "editor/LocalDataCore.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DadoParamManager;
class KV_DialogWindow;
class QuendalAudioProcessor;
class QuendalEditor;

//==============================================================================
// The product's settings dialog: a list of sections at the left and, at the
// right, a scrolling area with the selected section's body. Everything here
// runs on the message thread.
//
// An editor opens it with showKvSettings (bottom of this file) and, whenever
// its UI scale changes, hands the new dialog scale to
// KV_SettingsOverlay::followEditorScale.
//
// Sizes are design lengths times the dialog scale s (the editor's UI scale
// times the host's display scale factor), each product truncated on its own.
//==============================================================================

// The six colours the section bodies draw with.
struct KV_SettingsTheme
{
    KV_SettingsTheme();

    // The dialog's theme for the product theme in force: the panel background
    // and its red as the accent.
    static KV_SettingsTheme fromProduct (juce::Colour background, juce::Colour accent);

    juce::Colour background;
    juce::Colour raised;
    juce::Colour text;
    juce::Colour secondaryText;
    juce::Colour accent;
    juce::Colour outline;
};

// Open Sans Regular and SemiBold from the embedded fonts, made once per process.
struct KV_Fonts
{
    static juce::Font getRegular (float height);
    static juce::Font getBold (float height);
};

// The look of the section bodies: flat frames, tick boxes, round radio buttons,
// bar sliders that show only their value, and thumb-only scroll bars.
class KV_SettingsLF : public juce::LookAndFeel_V4
{
public:
    KV_SettingsLF();
    ~KV_SettingsLF() override;

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    // Whether a button label is an icon: its first character lies in the icon
    // font's private-use range.
    static bool isIconText (const juce::String& text);

    float scale = 1.0f;
    KV_SettingsTheme theme;
};

// The value box of a settings slider: its editor types centred.
class KV_CenteredSliderLabel : public juce::Label
{
public:
    void editorShown (juce::TextEditor*) override;
};

// A read-only text field whose text cannot be selected.
class KV_StaticTextEditor : public juce::TextEditor
{
public:
    KV_StaticTextEditor();
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseDoubleClick (const juce::MouseEvent&) override {}
};

// Word-wrapped text with a small mark-up: a line starting with "### " is a
// heading, text between "**" pairs is bold; everything else in the body font.
class KV_InstructionsText : public juce::Component
{
public:
    void paint (juce::Graphics&) override;

    // The text as it is drawn.
    static juce::AttributedString format (const juce::String& text, const juce::Font& body, const juce::Font& bold,
                                          const juce::Font& heading, juce::Colour colour);
    // Its height when laid out at `width`.
    float layoutHeight (float width) const;

    juce::String text;
    juce::Font bodyFont { 13.0f };
    juce::Font boldFont { 13.0f, juce::Font::bold };
    juce::Font headingFont { 15.0f, juce::Font::bold };
    juce::Colour textColour { juce::Colours::white };
};

// Theming helpers of the section bodies.
void kv_themeLabel (juce::Label&, const KV_SettingsTheme&, float scale, bool heading = true);
void kv_themeTextEditor (juce::TextEditor&, const KV_SettingsTheme&, float scale);
void kv_themeTextButton (juce::TextButton&, const KV_SettingsTheme&);
void kv_themeToggle (juce::ToggleButton&, const KV_SettingsTheme&);
// Every direct child button repaints on hover and never takes keyboard focus.
void kv_enableHoverOnButtons (juce::Component&);

//==============================================================================
// The texts of the sections, as plain functions.
namespace KV_SettingsText
{
// "Plugin Latency: n samples (x.xxx ms)\nI/O Sample-Rate: r Hz".
juce::String processingReport (int latencySamples, double sampleRate);

// How long ago the last search was: "Searched for updates 3 day(s) ago." ...
juce::String searchAge (std::int64_t elapsedMs);

// The status from the stored result of the last successful check.
struct UpdateStatus
{
    juce::String text;
    bool downloadEnabled = false;
};
UpdateStatus storedUpdateStatus (const juce::String& storedVersion, const juce::String& storedTime,
                                 bool updateAvailable, std::int64_t nowMs);
// A check that ended without a version: the reason, then the age of the last
// successful search when there was one.
juce::String failedUpdateStatus (const juce::String& reason, const juce::String& storedTime, std::int64_t nowMs);

inline constexpr const char* notSearchedYet = "Haven't searched for updates yet.";
inline constexpr const char* searching = "Searching...";
inline constexpr const char* noUpdateCheck = "This build does not check for updates.";

// The About text: build label, version, build date, format, credits, notice.
juce::String aboutText (const juce::String& credits, int wrapperType);
// The format word for a wrapper type (" VST3" ...), empty when unknown.
juce::String formatWord (int wrapperType);
// The build's compile date and time, "Apr 14 2026, 13:34:43".
juce::String buildDate();

// The credits of the About section.
juce::String credits();
} // namespace KV_SettingsText

// The build's web addresses. A link whose address is not a plain https address
// (empty by default) shows no button.
namespace KV_SettingsLinks
{
juce::String manual();
juce::String video();
juce::String bugReport();
juce::String store();
juce::String website(); // the product's page: the editor's product-page address
juce::String social();

bool isUsable (const juce::String& address);
// Opens a usable address in the web browser; false (nothing opened) otherwise.
bool open (const juce::String& address);
} // namespace KV_SettingsLinks

//==============================================================================
// The dialog frame.
class KV_SettingsOverlay : public juce::Component
{
public:
    // The frame's own colours: the list background, the selected row and the
    // hovered row.
    struct FrameColours
    {
        juce::Colour menuBackground, accent, highlight;
        static FrameColours fromProduct (juce::Colour background, juce::Colour accent);
    };

    struct Item
    {
        Item() = default;
        Item (Item&&) = default;
        Item& operator= (Item&&) = default;
        ~Item();

        enum Kind
        {
            headingKind = 0,
            textKind = 1,
            toggleKind = 4,
            customKind = 9
        };

        int kind = headingKind;
        juce::String label;
        juce::String text;
        int height = 28;
        // The height in design units, so that the item follows a scale change;
        // 0 for a custom component that sizes itself.
        float designHeight = 0.0f;
        juce::Rectangle<int> bounds;
        std::unique_ptr<juce::ToggleButton> toggle;
        std::unique_ptr<juce::TextEditor> textField;
        std::unique_ptr<juce::Component> component;
        juce::String configSection, configKey;
        std::function<void (bool)> onToggle;
        std::function<void (float)> rescale;
        // For a body whose height depends on its width (wrapped text): the
        // height it needs at a width, asked whenever the section is laid out.
        std::function<int (int width)> heightForWidth;

        juce::Component* widget() const;
    };

    struct Section
    {
        juce::String name;
        std::vector<Item> items;
        juce::Rectangle<int> rowBounds;
    };

    class ContentContainer : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
        KV_SettingsOverlay* owner = nullptr;
    };

    explicit KV_SettingsOverlay (DadoParamManager* manager);
    ~KV_SettingsOverlay() override;

    int addSection (const juce::String& name);
    void addCustomComponent (int section, std::unique_ptr<juce::Component> component, int height,
                             std::function<void (float)> rescale);
    void addToggle (int section, const juce::String& label, bool initial, const juce::String& configSection,
                    const juce::String& configKey, std::function<void (bool)> onToggle);
    void addHeading (int section, const juce::String& text, int designHeight);
    void addText (int section, const juce::String& text);

    // Shows section `index` (clamped into the list) and remembers it for the
    // next opening of the dialog.
    void selectSection (int index);
    int indexOfSection (const juce::String& name) const;
    void relayoutSection();
    void setScale (float s);

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

    // The dialog of `window` (when it shows a settings overlay) takes the new
    // dialog scale: overlay, sections and window resize.
    static void followEditorScale (KV_DialogWindow* window, float dialogScale);
    // The overlay a dialog window shows, or null.
    static KV_SettingsOverlay* of (KV_DialogWindow* window);

    // The section last chosen in any settings dialog of the process (its
    // name), shown first when a dialog opens.
    static juce::String& rememberedSection();

    static juce::Point<int> dialogSize (float s);

    DadoParamManager* paramManager = nullptr;
    std::optional<FrameColours> frameColours;
    float scale = 1.0f;
    KV_SettingsLF lookAndFeel;
    std::vector<Section> sections;
    int selectedSection = 0;
    int hoveredSection = -1;
    juce::Viewport viewport;
    ContentContainer content;

    // Runs once when the dialog ends for the user: closed by its button, or
    // hidden together with the editor it belongs to. Not run when the dialog
    // is destroyed while showing (replaced by a new one, or with the editor).
    std::function<void()> onDialogEnded;
    void watchWindow (juce::Component* window);
    void endDialog();

private:
    // Places the list rows (as paint draws them).
    void layoutRows();
    int rowAt (juce::Point<int>) const;

    struct WindowWatcher : juce::ComponentListener
    {
        explicit WindowWatcher (KV_SettingsOverlay& o) : overlay (o) {}
        void componentVisibilityChanged (juce::Component&) override;
        void componentBeingDeleted (juce::Component&) override;
        KV_SettingsOverlay& overlay;
        juce::Component* watched = nullptr;
    } windowWatcher { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KV_SettingsOverlay)
};

//==============================================================================
// Section bodies. Each owns its widgets, keeps its own copy of the theme and
// reads the scale of the dialog's look-and-feel; processor and editor may be
// null, and the handlers then do nothing.

class KV_SlidersSectionBody : public juce::Component
{
public:
    KV_SlidersSectionBody (KV_SettingsLF*, QuendalAudioProcessor*, QuendalEditor*);
    ~KV_SlidersSectionBody() override;
    void setTheme (const KV_SettingsTheme&);
    void resized() override;

    // The handlers, as the clicks and the slider run them.
    void modeClicked();
    void sensitivityChanged();
    void swapClicked();

    QuendalAudioProcessor* processor;
    QuendalEditor* editor;
    KV_SettingsLF* lookAndFeel;
    juce::Label dragLabel;
    juce::ToggleButton velocityButton { "Velocity" }, linearButton { "Linear" };
    juce::Label sensitivityLabel;
    juce::Slider sensitivitySlider;
    juce::Label mouseLabel;
    juce::Label description;
    juce::ToggleButton swapButton { "Swap continuous / stepped buttons" };
    KV_SettingsTheme theme;

private:
    // Gives every open editor of the process the slider settings at once.
    void applySliderMode (int mode, int sensitivity, int swap);
};

class KV_DrawingSectionBody : public juce::Component
{
public:
    KV_DrawingSectionBody (KV_SettingsLF*, QuendalEditor*, float uiScale);
    ~KV_DrawingSectionBody() override;
    void setTheme (const KV_SettingsTheme&);
    void resized() override;

    // Reads the editor's UI scale and shows its button.
    void refreshFromEditor();
    void showScale (float uiScale);

    static constexpr float scaleValues[4] = { 1.0f, 1.25f, 1.5f, 2.0f };
    // The button that stands for a UI scale.
    static int buttonFor (float uiScale);

    QuendalEditor* editor;
    float scale;
    KV_SettingsLF* lookAndFeel;
    juce::Label heading;
    juce::ToggleButton scaleButtons[4] { juce::ToggleButton ("100%"), juce::ToggleButton ("125%"),
                                         juce::ToggleButton ("150%"), juce::ToggleButton ("200%") };
    KV_SettingsTheme theme;
};

class KV_ProcessingSectionBody : public juce::Component
{
public:
    KV_ProcessingSectionBody (KV_SettingsLF*, QuendalAudioProcessor*);
    ~KV_ProcessingSectionBody() override;
    void setTheme (const KV_SettingsTheme&);
    void refreshText();
    void resized() override;

    QuendalAudioProcessor* processor;
    KV_SettingsLF* lookAndFeel;
    juce::Label heading;
    KV_StaticTextEditor report;
    KV_SettingsTheme theme;
};

class KV_LocalDataSectionBody : public juce::Component
{
public:
    KV_LocalDataSectionBody (KV_SettingsLF*, DadoParamManager* manager);
    ~KV_LocalDataSectionBody() override;
    void setTheme (const KV_SettingsTheme&);
    void resized() override;

    // The four operations, as the buttons run them.
    void clearLocalData();
    void exportZip();
    void importZip();
    void showLocalData();

    KV_SettingsLF* lookAndFeel;
    juce::Label titleLabel;
    KV_InstructionsText infoText;
    juce::TextButton deleteButton, showButton;
    juce::Label exportLabel;
    KV_StaticTextEditor exportText;
    juce::TextButton exportButton { "Export Zip" };
    juce::Label importLabel;
    KV_StaticTextEditor importText;
    juce::TextButton importButton { "Import Zip" };
    KV_SettingsTheme theme;

    // What the operations work on and how they talk to the user. The
    // defaults are the real folder, the native file chooser and asynchronous
    // message boxes; a test replaces them.
    LocalData::Environment environment;
    std::function<void (const LocalData::ChooserRequest&, std::function<void (const juce::File&)>)> chooseFile;
    std::function<void (const LocalData::Question&, std::function<void (bool)>)> ask;
    std::function<void (const LocalData::Outcome&)> tell;

private:
    LocalData::Prompts prompts();
    std::unique_ptr<juce::FileChooser> chooser;
};

class KV_UpdatesSectionBody : public juce::Component,
                              public juce::Timer,
                              private AsyncUrl::Listener
{
public:
    KV_UpdatesSectionBody (KV_SettingsLF*, QuendalEditor*, QuendalAudioProcessor*);
    ~KV_UpdatesSectionBody() override;
    void setTheme (const KV_SettingsTheme&);
    void resized() override;

    // The status from what the last successful check stored.
    void refreshUpdateText();
    // Starts a check and shows that it runs until its answer arrives.
    void checkClicked();
    void downloadClicked();
    void dailyToggled();
    // While a check runs: notices a request that ended without an answer.
    void timerCallback() override;

    bool isWaiting() const noexcept { return waiting; }
    static constexpr int watchIntervalMs = 500;

    QuendalEditor* editor;
    QuendalAudioProcessor* processor;
    KV_SettingsLF* lookAndFeel;
    juce::Label heading;
    KV_StaticTextEditor status;
    juce::TextButton checkButton { "Check for updates" };
    juce::TextButton downloadButton { "Download latest version" };
    juce::Label autoHeading;
    juce::ToggleButton dailyToggle { "Check for updates (once per day)" };
    KV_SettingsTheme theme;

private:
    // The answer of the editor's version request, after the editor stored it.
    void asyncUrlResult (AsyncUrl*, const juce::String& body) override;
    void asyncUrlFault (AsyncUrl*, const juce::String& statusText) override;
    void showFailure (const juce::String& reason);
    void setStatusText (const juce::String& text);
    void finishWaiting();

    bool waiting = false;
};

class KV_HelpSectionBody : public juce::Component
{
public:
    KV_HelpSectionBody (KV_SettingsLF*, const juce::String& manual, const juce::String& video,
                        const juce::String& bugReport, const juce::String& store);
    ~KV_HelpSectionBody() override;
    void setTheme (const KV_SettingsTheme&);
    void resized() override;

    KV_SettingsLF* lookAndFeel;
    juce::Label heading;
    juce::TextButton buttons[4] { juce::TextButton ("User manual"), juce::TextButton ("Official video tutorial"),
                                  juce::TextButton ("Report a bug"), juce::TextButton ("Support") };
    // Shown instead of the buttons when the build links to no page at all.
    juce::Label noLinksNote;
    juce::String addresses[4];
    KV_SettingsTheme theme;
};

class KV_AboutSectionBody : public juce::Component
{
public:
    KV_AboutSectionBody (KV_SettingsLF*, const juce::String& name, const void* logoData, int logoSize,
                         const juce::String& websiteAddress, const juce::String& socialAddress,
                         const juce::String& creditsText, juce::AudioProcessor::WrapperType);
    ~KV_AboutSectionBody() override;

    void setInfoText (const juce::String& credits);
    void setTheme (const KV_SettingsTheme&);
    // Sizes the body for dialog scale c: 280 wide, as tall as its text needs.
    void setScale (float c);
    void resized() override;
    void paint (juce::Graphics&) override;
    // The height the body needs at `width` at the current scale.
    int heightForWidth (int width) const;

    juce::String infoText;
    std::unique_ptr<juce::Drawable> logo;
    int wrapperType;
    KV_SettingsLF* lookAndFeel;
    juce::Label nameLabel;
    juce::TextButton websiteButton, socialButton;
    KV_InstructionsText textView;
    KV_SettingsTheme theme;

private:
    int textHeight (int width) const;
    juce::String websiteAddress, socialAddress;
};

//==============================================================================
// Fills a fresh dialog with the product's sections: Sliders, Drawing,
// Processing, (AAX Maintenance under the AAX wrapper only), Local Data,
// Updates, Help, About.
void buildSettingsContent (KV_SettingsOverlay& dialog, QuendalEditor* editor, QuendalAudioProcessor* processor,
                           const KV_SettingsTheme& theme, float dialogScale);

// Opens the product's settings dialog for `editor`, modal and following the
// editor, in place of the dialog `settingsWindow` holds (which is destroyed
// first). `background` and `accent` are the widget asset set's background and
// red colours. onOpenChanged (true) runs before the window shows;
// onOpenChanged (false) runs once when the dialog is closed or hidden with the
// editor, not when it is destroyed while open. The editor keeps the window in
// settingsWindow and passes every later UI scale change to
// KV_SettingsOverlay::followEditorScale.
void showKvSettings (std::unique_ptr<KV_DialogWindow>& settingsWindow, QuendalEditor& editor,
                     QuendalAudioProcessor& processor, juce::Colour background, juce::Colour accent,
                     std::function<void (bool open)> onOpenChanged);
