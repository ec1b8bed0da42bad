#pragma once

#include "editor/AsyncUrl.h"
#include "editor/BetterSlider.h"
#include "editor/InfoBanner.h"
#include "editor/NativeWindow.h"
#include "editor/PresetComboBox.h"
#include "editor/QVLDialog.h"
#include "lookandfeel/LookAndFeelContextMenu.h"
#include "lookandfeel/LookAndFeelOverlay.h"
#include "lookandfeel/LookAndFeelToolbar.h"
#include "processor/vst3/InsideHostCall.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <thread>
#include <vector>

class DadoParamManager;
class DynamicHelpOverlay;
class QuendalAudioProcessor;

//==============================================================================
// The toolbar's geometry as plain arithmetic. Toolbar lengths are pixels at
// scale 1; at scale s a length x becomes floor(x * s + 0.5) pixels.
namespace EditorLayout
{
inline int scaled (float x, float s) { return static_cast<int> (std::floor (x * s + 0.5f)); }

// The UI scale a requested scale ends up as, and the toolbar height that goes
// with it: 1.25 and 1.5 exactly, anything above 1.5 up to 2.0, else 1.0.
struct ScaleChoice
{
    float scale;
    int toolbarHeight;
};
ScaleChoice chooseScale (float requested);

// Where the toolbar's controls go in an editor `width` pixels wide. The
// stacked pairs (state A/B, copy A>B / A<B) share one rectangle each.
struct Toolbar
{
    juce::Rectangle<int> undo, redo, presetBox, prevPreset, nextPreset, state, copy, help, settings;
};
Toolbar toolbar (int width, float s);

// The whole editor: the content (base size at scale 1) under the toolbar strip.
juce::Point<int> editorSize (int baseWidth, int baseHeight, float s, int toolbarHeight);
} // namespace EditorLayout

//==============================================================================
// What stored settings texts turn into.
namespace EditorSettings
{
// A stored UI scale: a decimal comma counts as a point, text that is no number
// reads as 0; the result is clamped to 1.0 ... maximum (1.5 when an editor
// opens, 2.0 when a running editor rereads the configuration).
float parseScale (const juce::String& stored, float maximum);

// A stored frame rate: above 100 or negative gives 100, below 5 gives 5.
int parseFrameRate (const juce::String& stored);

// The tick rate resetTimer accepts (5 ... 100) and its period in whole ms.
unsigned clampFrameRate (unsigned rate);
unsigned periodMsFor (unsigned rate);

inline constexpr int defaultFrameRate = 25;
} // namespace EditorSettings

//==============================================================================
// The check for a newer product version: what a reply means and how versions
// compare. Decisions only; the editor does the asking and the storing.
namespace VersionCheck
{
inline constexpr const char* builtInVersion = "1.1.0";
inline constexpr const char* endpointPath = "/api/version.php";
inline constexpr std::int64_t oneDayMs = 86400000;

// Digits and dots only: one to four parts of one to five digits each.
bool isVersionText (const juce::String& text);

enum class Reply
{
    version,        // a version text (given back trimmed of surrounding blanks and line ends)
    unknownProduct, // the server knows no version of the product ("Unknown...")
    invalid         // anything else: empty, an error page, "1.2abc": the check failed
};
Reply classifyReply (const juce::String& body, juce::String& version);

// Compares a stored version with the built-in one part by part, over the parts
// of the stored one (a part the built-in one lacks counts as 0): +1 newer,
// -1 older, 0 equal.
int compare (const juce::String& stored, const juce::String& builtIn);

struct UpdateInfo
{
    bool available = false;
    juce::String latestVersion;
};
// What a stored version means: newer gives an update and that version; older
// gives no update and that version; equal, missing or not a version text
// gives no update and the built-in version.
UpdateInfo evaluate (const juce::String& stored, const juce::String& builtIn = builtInVersion);

// The request for `address` (a server, or a full address of the endpoint) with
// the product as query parameter "p"; an empty URL when the address may not be
// used: only https, or http to 127.0.0.1 when allowLoopbackHttp is set.
juce::URL endpointUrl (const juce::String& address, const juce::String& product, bool allowLoopbackHttp);

// Whether something last done at `lastMs` (ms since 1970) is more than a day ago.
inline bool isDue (std::int64_t lastMs, std::int64_t nowMs) { return lastMs + oneDayMs < nowMs; }
} // namespace VersionCheck

//==============================================================================
// The maker's editor base: the toolbar strip along the top (undo, redo, the
// preset box with its arrows, the A/B switch, copy between the states, help,
// settings), a black curtain over the first frames, the editor's own tick
// thread and poll, one dialog window, one banner and the hover help at a time,
// and the version check. A product editor derives from it, sets baseWidth and
// baseHeight, registers its sliders, calls forceScale() to take its size, and
// overrides the virtual operations, calling the base where it keeps the base
// behaviour.
//
// Everything runs on the message thread except the tick thread and the version
// request, whose answer arrives with the message thread held.
class QuendalEditor : public juce::AudioProcessorEditor,
                      public juce::Slider::Listener,
                      public juce::Button::Listener,
                      public juce::TextEditor::Listener,
                      public juce::ComboBox::Listener,
                      public juce::ChangeListener,
                      public juce::KeyListener,
                      public juce::ActionListener,
                      public AsyncUrl::Listener,
                      public QVLDialog::Listener
{
public:
    // Sleeps one period, posts one tick to the message thread and waits until
    // it has run (at most 500 ms) before the next period, so a busy message
    // thread lowers the tick rate instead of piling up ticks.
    class TimerThread : public juce::Thread
    {
    public:
        TimerThread();
        ~TimerThread() override;
        void run() override;

        QuendalEditor* owner = nullptr;
        std::uint64_t ownerSerial = 0;
        std::uint32_t periodMs = 0;

        // When any editor last had a tick answered (ms counter); editors whose
        // ticks would go out in the same or the next millisecond are pushed apart.
        static std::atomic<std::uint32_t> last_release_ms;

        static constexpr int answerSliceMs = 10;
        static constexpr int answerSlices = 50;
    };

    // One tick on its way to the message thread.
    class TimerThreadMessage : public juce::MessageManager::MessageBase
    {
    public:
        TimerThreadMessage (QuendalEditor* owner, std::uint64_t serial);
        ~TimerThreadMessage() override;
        void messageCallback() override;

        QuendalEditor* const owner;
        // Which editor, even if another one is later made at the same address.
        const std::uint64_t serial;
        juce::WaitableEvent done;
    };

    // Paints black over everything during the first ticks.
    class Curtain : public juce::Component
    {
    public:
        Curtain();
        ~Curtain() override;
        void paint (juce::Graphics& g) override;
        void resized() override {}
    };

    // The tooltip window of the editor; shows nothing while disabled (the hover
    // help disables it).
    class CustomToolTipWindow : public juce::TooltipWindow
    {
    public:
        CustomToolTipWindow();
        juce::String getTipFor (juce::Component& c) override;
    };

    explicit QuendalEditor (QuendalAudioProcessor* processor);
    ~QuendalEditor() override;

    //==============================================================================
    // juce::Component / juce::AudioProcessorEditor
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    int getControlParameterIndex (juce::Component& c) override;
    void setScaleFactor (float newScale) override;

    //==============================================================================
    // The poll, run on every tick (QuendalEditorPoll.cpp).
    virtual void timerCallback();

    // Whether the calling thread is the one that runs this editor's ticks,
    // and with them its paint: the thread of the last tick (none before the
    // first). JUCE's message thread is not always that thread: its VST3
    // client hands that name to whichever thread attached the view, until
    // the host's run loop next calls in, and a host may attach on one thread
    // and run the loop on another.
    bool isEditorThread() const noexcept { return tickThread.load() == std::this_thread::get_id(); }

    // The component of this editor that the pointer is dragging (a knob, a
    // curve's handle or its plot), if any (none off the message thread).
    juce::Component* componentBeingDragged() const;
    // Ends that drag as the button's release would: the component hears its
    // mouse-up (a knob's parameter gesture ends with the host, a handle's
    // edit and the undo step close) and JUCE's pointer has no button down
    // any more. A window that goes, or that can no longer be seen, never
    // gets the release: the X server gives up the pointer's grab with it.
    // Returns whether a drag ended.
    bool endDrag();
    // First thing in the most derived editor's destructor, while its
    // components live: the drag ends too. A host ends its editor from inside a call of
    // its own (IPlugView::removed, or its last release of the view), where it
    // may not be called: from here until the editor has gone nothing it does
    // calls the host, and the gesture's end waits for the host's next view.
    void editorGoes();

    // Parameter hand-over of registered BetterSliders bound to a parameter.
    void sliderValueChanged (juce::Slider* s) override;
    void sliderDragStarted (juce::Slider* s) override;
    void sliderDragEnded (juce::Slider* s) override;

    // Toolbar commands (QuendalEditorCommands.cpp, like everything the user
    // asks for through the menus, the keyboard and the clipboard).
    void buttonClicked (juce::Button* b) override;
    // Preset selection from the box.
    void comboBoxChanged (juce::ComboBox* box) override;
    // Ctrl+C copies the state code, Ctrl+V pastes one; no other key is used.
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    using juce::Component::keyPressed;

    // Close requests and action strings of the dialog content, the banner and
    // the hover help (QuendalEditorDialogs.cpp).
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void actionListenerCallback (const juce::String& action) override;

    // The context menu, opened asynchronously at the mouse position with
    // `extra`'s items first. Its choice reaches handleContextMenuClick only
    // while this editor exists; a dismissed menu chooses nothing.
    void showGlobalContextMenu (const juce::PopupMenu& extra);
    virtual void showGlobalContextMenu (const juce::MouseEvent& e, const juce::PopupMenu& extra);
    // The context menu as it would open now: `extra`'s items, the four UI
    // scales (the current one ticked), the instance name, the state commands
    // and the screenshot.
    juce::PopupMenu createContextMenu (const juce::PopupMenu& extra);
    // Closes the open menus this editor opened (those drawn with its own
    // look-and-feels); other instances' menus stay open.
    virtual void dismissOwnMenus();

    // Context-menu ids beyond the preset menu's (PresetComboBox::MenuId).
    enum ContextMenuId
    {
        scale100Id = 20,
        scale125Id = 21,
        scale150Id = 22,
        scale200Id = 23,
        renameInstanceId = 99,
        screenshotId = 9100 // left to the product editor
    };

    // Shows the editor at a scale (the one chooseScale makes of `s`). Nothing
    // is stored: an editor that only clamps or follows a scale must not
    // rewrite the user's choice that every instance shares.
    virtual void setScale (float s);
    // The user chose a scale (menu or settings): shown and stored for every
    // instance and the next editor.
    void chooseScaleByUser (float s);
    virtual void prepareGFXForScale();
    virtual void forceScale();

    // The state code through the system clipboard. paste(text) applies a code
    // as one undo step and tells the host; it refuses (changing nothing)
    // anything but one element named after the product, no longer than
    // maxStateCodeBytes. A preset name the code carries (through the name
    // rule) becomes a new user preset when no preset bears it yet.
    virtual void copy();
    virtual void paste();
    virtual void paste (const juce::String& text);

    // The current state as one line of XML, an element named after the
    // product, without declaration: what copy puts on the clipboard.
    juce::String getStateCode() const;
    // The element name of a state code: the product name without blanks.
    static juce::String getStateCodeTag();
    // A real code is a few kilobytes; anything far larger is no code of ours.
    static constexpr int maxStateCodeBytes = 64 * 1024;

    // Called by every poll; a derived editor refreshes its own controls here.
    virtual void updateControlsState();
    // A command of the editor's own (undo, redo, a preset, A/B, a paste)
    // changed values: a derived editor's controls take them now, inside the
    // command, and derive from them whatever they derive (a curve's knob
    // taking its points' mean), before the host is told.
    virtual void takeCommandChanges() {}

    virtual void updateSliderMode (int sliderMode, int mouseSensitivity, int incrementMode);
    virtual void disableSliderTextEditing();

    // The menu choices of the context menu and the preset box's menu. Choices
    // that make no sense for the current preset (overwriting or deleting a
    // factory preset, reverting a default that was never stored) do nothing.
    virtual void handleContextMenuClick (int id, juce::Component* c);
    static void contextMenuClicked (int id, juce::Component* c);

    virtual void createHelpContent (DynamicHelpOverlay* overlay);

    void asyncUrlResult (AsyncUrl* source, const juce::String& body) override;
    void asyncUrlFault (AsyncUrl* source, const juce::String& statusText) override;
    void qvlDialogClosed (QVLDialog* d) override;

    virtual bool switchToInstanceSupported() const { return false; }
    virtual void onInstanceSwitch() {}

    virtual void resetTimer (unsigned int rate);

    //==============================================================================
    // Dialogs, banners, hover help and the version check (QuendalEditorDialogs.cpp).

    // Shows `content` (heap-allocated; the dialog window takes it over) in a new
    // dialog window, replacing any open one.
    void createDialog (WindowOverlay* content, bool resizable, juce::String windowState, bool modal);
    void showBanner (juce::Colour colour, const juce::String& text, const juce::String& action, bool closable,
                     int timeoutMs);
    // A banner that tells of something that did not happen; without a
    // timeout it stays until closed.
    void showProblemBanner (const juce::String& text, int timeoutMs = 0);
    // A banner that tells where something went; it closes itself.
    void showInfoBanner (const juce::String& text);
    static constexpr juce::uint32 problemBannerColour = 0xffd9822b;
    static constexpr juce::uint32 infoBannerColour = 0xff7fb24c;
    static constexpr int infoBannerTimeoutMs = 6000;
    // Takes `overlay` over and shows it, replacing any help overlay.
    void addDynamicHelpOverlay (DynamicHelpOverlay* overlay);
    // Asks for the latest version when forced or when the last answer is more
    // than a day old. Does nothing when this build has no version endpoint.
    void checkProductUpdateExists (bool force);
    void refreshLocalProductUpdateInfo();

    // The endpoint this build asks: the build setting, or the test injection.
    static juce::String getVersionCheckAddress();
    static bool hasVersionCheck();
    // Tests only: points the check at another address, which may also be a
    // plain http address on 127.0.0.1. An empty text returns to the build setting.
    static void setVersionCheckAddressForTesting (const juce::String& address);
    // The product page the update banner opens (empty in this build: nothing opens).
    static juce::String getProductPageAddress();

    QuendalAudioProcessor& getQuendalProcessor() const noexcept { return quendalProcessor; }
    bool isLive() const;

    //==============================================================================
    // Set once the editor goes (editorGoes), and the last member to go.
    std::optional<InsideHostCall::Mark> going;

    // The processor the editor belongs to (not owned).
    QuendalAudioProcessor& quendalProcessor;

    LookAndFeelToolbar toolbarLookAndFeel;
    LookAndFeelToolbarAB abLookAndFeel;
    LookAndFeelToolbarBA baLookAndFeel;
    LookAndFeelToolbarSymbol symbolLookAndFeel;
    LookAndFeelOverlay overlayLookAndFeel;
    LookAndFeelContextMenu contextMenuLookAndFeel;
    juce::String latestVersion { VersionCheck::builtInVersion };
    bool updateAvailable = false;
    TimerThread timerThread;
    AsyncUrl versionFetcher;
    int baseWidth = 400;
    int baseHeight = 300;
    int toolbarHeight = 28;
    float scale = 1.0f;
    // The stored scale text as this editor last saw it: the poll follows the
    // stored scale only when that text really changed.
    juce::String seenStoredScale;
    float hostScale = 1.0f;
    juce::Array<BetterSlider*> sliders; // not owned
    bool sliderModeDirty = true;
    CustomToolTipWindow tooltipWindow;
    Curtain curtain;
    juce::ToggleButton undoButton, redoButton, copyABButton, copyBAButton, helpButton, settingsButton, stateAButton,
        stateBButton, prevPresetButton, nextPresetButton;
    PresetComboBox presetBox;
    DynamicHelpOverlay* helpOverlay = nullptr; // owned
    QVLDialog* dialog = nullptr;               // owned
    WindowOverlay* dialogContent = nullptr;    // owned by dialog
    InfoBanner* banner = nullptr;              // owned
    DadoParamManager* paramManager = nullptr;  // the processor's
    int tickCount = 0;
    int bannerCycle = 0;
    int frameRate = EditorSettings::defaultFrameRate;
    std::atomic<int> pendingTicks { 0 };
    // The thread that ran the last tick (see isEditorThread).
    std::atomic<std::thread::id> tickThread {};

    // The X connection that asks where an embedded editor window is and keeps
    // the keyboard with the host; it also hands JUCE the pointer of an editor
    // window that JUCE takes for covered by another editor's.
    NativeWindow::User nativeWindowUser { *this };

    // The registry of live editors; every membership test holds the lock.
    static std::set<QuendalEditor*> m_valid_editors;
    static juce::CriticalSection m_valid_editors_lock;

    // Tick counts of the start-up sequence.
    static constexpr int curtainHalfTick = 3;
    static constexpr int curtainGoneTick = 4;
    static constexpr int firstVersionCheckTick = 30;
    static constexpr int lastCountedTick = 50;
    static constexpr int bannerCycleLength = 200;
    static constexpr int bannerCycleSlot = 100;
    static constexpr int latencyBannerMs = 1000;

    // Tells this editor's ticks apart from those of an earlier editor made at
    // the same address.
    const std::uint64_t serial;

private:
    // A value of the product configuration, empty when missing.
    juce::String configValue (const juce::String& section, const juce::String& key) const;
    void addPresetItems();
    void rebuildPresetItems();
    void deleteDialog();
    void deleteBanner();
    void deleteHelpOverlay();
    // Stores a version reply, or reports why there is none.
    void handleVersionReply (const juce::String& body);
    void tellSettingsDialog (const juce::String& error);
    void handleSettingsAction (const juce::String& action);

    // What the host has been told before a command: every value, the current
    // preset and its name.
    struct HostView
    {
        std::vector<float> values;
        int preset = -1;
        juce::String presetName;
    };
    HostView captureHostView() const;
    // Tells the host of every value that differs from `before` (notifyHost),
    // each inside its own gesture; a value the command rewrote unchanged is
    // not sent again. Returns whether any value was sent.
    bool reportValuesToHost (const HostView& before);
    // Reports the values and refreshes the host's display when anything it
    // shows changed: a value, the current preset or its name.
    void reportCommandToHost (const HostView& before);
    // A pasted code's preset name becomes a user preset when free.
    void createUserPresetFromPaste (const juce::String& name);
    void toggleHelp();
    void openSettings();
    // Whether the current preset is a stored user preset.
    bool isCurrentPresetUserPreset() const;
    // Tells in a banner that a preset command wrote nothing, and why: `what`
    // is what did not happen ("Preset not saved").
    void reportPresetFailure (const juce::String& what);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuendalEditor)
};
