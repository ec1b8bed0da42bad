#pragma once

#include "editor/QuendalEditor.h"
#include "gui/KV_Button.h"
#include "gui/KV_LookAndFeel.h"
#include "lookandfeel/LookAndFeelToolbar.h"
#include "panel/KV_Sorvane_Assets.h"
#include "panel/KV_Sorvane_Main_Component.h"
#include "panel/KV_UI_State.h"
#include "processor/KV_Theme.h"
#include "shell/KV_DialogWindow.h"
#include "shell/KV_HelpOverlay.h"
#include "shell/KV_ShortcutOverlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

class SorvaneProcessor;

//==============================================================================
// The ten colour themes as the editor offers them: names, menu ids, swatches
// and the theme a stored name stands for. Plain data, checked without a display.
namespace SorvaneThemes
{
inline constexpr int numThemes = 10;
inline constexpr int firstMenuId = 1001;
inline constexpr const char* defaultName = "Classic";
inline constexpr const char* menuHeader = "Color Themes";

// The names in menu order; the item of names[i] has the id firstMenuId + i.
extern const std::array<const char*, numThemes> names;

// The theme of that name, compared exactly (case-sensitively). Any other name,
// the empty one included, gives Classic.
KV_Theme<SorvaneColor> byName (const juce::String& name);

// The name a menu result chooses; empty for a dismissed menu (0) and for any
// id outside the ten items.
juce::String nameForMenuResult (int result);

// The swatches of the menu item of names[index]; none for a bad index.
std::vector<juce::Colour> previewColours (int index);

// A stored name as the editor reads it: missing or empty is Classic.
inline juce::String effectiveName (const juce::String& stored) { return stored.isEmpty() ? juce::String (defaultName) : stored; }
} // namespace SorvaneThemes

//==============================================================================
// Where the editor puts its parts, in pixels. s is the UI scale, f(k) =
// floor(k × s + 0.5); design rectangles become pixels by round-half-even.
namespace SorvaneEditorLayout
{
// The content below the toolbar at scale 1 (half the main frame's design size).
juce::Point<int> contentSize();

// The main panel under a toolbar of that height.
juce::Rectangle<int> panelBounds (float s, int toolbarHeight);

// The five toolbar buttons: Help and Settings where the framework put its own
// (hidden) two, and Theme, Delta and Sidechain leftwards from Help, f(25) apart.
struct ToolbarButtons
{
    juce::Rectangle<int> sidechain, delta, theme, help, settings;
};
ToolbarButtons toolbarButtons (int frameworkHelpX, int frameworkSettingsX, float s);

// The hover-help area over the analyser plot.
juce::Rectangle<int> spectrumArea (float s, int toolbarHeight);
} // namespace SorvaneEditorLayout

//==============================================================================
// The screenshot command's file handling. A screenshot never lands on an
// existing file: the first free name of "Sorvane_screenshot_<date>_<time>",
// then "..._2", "..._3" and so on, each with ".png".
namespace SorvaneScreenshot
{
// "Sorvane_screenshot_2026-12-14_15-47-25" for that local time (no extension).
juce::String baseNameFor (juce::Time time);

// The folder a screenshot goes to: the desktop folder, created when missing;
// the home folder when the desktop folder cannot be had; nothing (a
// non-existent file) when neither is a folder.
juce::File chooseFolder (const juce::File& desktop, const juce::File& home);

struct Outcome
{
    bool saved = false;
    juce::File file;     // the file written
    juce::String reason; // why nothing was saved
};

// Encodes the image as PNG and writes it to a new file in the chosen folder.
// A file that cannot be written completely is removed again.
Outcome save (const juce::Image& image, const juce::File& desktop, const juce::File& home, juce::Time time);
} // namespace SorvaneScreenshot

//==============================================================================
// The process-wide selected theme: one value shared by every open editor
// through a juce::SharedResourcePointer, so that a theme chosen in one editor
// reaches all the others. It starts as "Classic"; the configuration holds the
// persistent copy.
class SorvaneSharedTheme
{
public:
    SorvaneSharedTheme();
    juce::Value value;

    JUCE_DECLARE_NON_COPYABLE (SorvaneSharedTheme)
};

//==============================================================================
// One row of the theme menu: a tick for the selected theme, its name and a
// strip of colour swatches. Drawn at the editor's UI scale.
class ThemeMenuItem : public juce::PopupMenu::CustomComponent
{
public:
    ThemeMenuItem (const juce::String& themeName, std::vector<juce::Colour> previews, bool isSelected, float uiScale,
                   juce::LookAndFeel* tickShapeLookAndFeel);
    ~ThemeMenuItem() override;

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void getIdealSize (int& idealWidth, int& idealHeight) override;

    juce::String name;
    std::vector<juce::Colour> previewColours;
    bool selected = false;
    float scale = 1.0f;
    // Whose tick shape marks the selected row. Weak: an open menu may outlive
    // the editor that owns the look-and-feel.
    juce::WeakReference<juce::LookAndFeel> tickLookAndFeel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThemeMenuItem)
};

//==============================================================================
// The product family's editor base over the maker's editor: its own toolbar
// buttons (Help, Settings and the product's parameter buttons), the change
// poller, colour themes, hover help, the shortcut editor and its dialog, and
// the screenshot command. Derived is the product editor, which owns the asset
// set (`assets`), the main panel (`mainPanel`) and a look-and-feel for its
// toolbar buttons (`toolbarLookAndFeel`), and appends its own help areas
// (`addExtraHelpAreas`).
//
// Message thread only. Every asynchronous callback (menus, the right click,
// the shared theme's notification, dialog close) holds a SafePointer or is
// unregistered before the editor goes.
template <class Derived>
class KV_EditorBase : public QuendalEditor,
                      public KV_UI_State::Listener,
                      public juce::Value::Listener
{
public:
    explicit KV_EditorBase (QuendalAudioProcessor* processor);
    ~KV_EditorBase() override;

    // A right click opens the context menu ("Shortcuts..." first) on a later
    // turn of the message loop; any other click gives the panel the keys when
    // the shortcuts are on.
    void mouseDown (const juce::MouseEvent& e) override;
    void focusGained (FocusChangeType cause) override;
    // Keys that reach the editor unused (from the panel, the toolbar).
    bool keyPressed (const juce::KeyPress& key) override;
    using QuendalEditor::keyPressed;
    // The keyboard policy goes to the window the editor now sits in.
    void parentHierarchyChanged() override;
    void buttonClicked (juce::Button* b) override;
    void prepareGFXForScale() override;
    // The host's display scale; an open settings dialog follows it.
    void setScaleFactor (float newScale) override;
    void updateControlsState() override {}
    // Shortcuts (9001) and the screenshot (9100); the rest is the framework's.
    void handleContextMenuClick (int id, juce::Component* c) override;
    void createHelpContent (DynamicHelpOverlay* overlay) override;
    // Also the theme menu and the shortcut dialog's slot menus.
    void dismissOwnMenus() override;

    // The poller's report: the product's toolbar buttons follow their parameters.
    void uiStateChanged (int index, double value, unsigned flags) override;
    // The shared theme changed (in this editor or another one).
    void valueChanged (juce::Value& value) override;

    //==============================================================================
    // Themes.
    // Applies the theme of that name (Classic for an unknown one) to COLORS,
    // this editor's assets, menus, icons and panel.
    void applyThemeFromConfig (const juce::String& name);
    // The theme menu as it would open now: the header and one item per theme,
    // the configured one ticked.
    juce::PopupMenu createThemeMenu();
    // Shows the theme menu under the Theme button; returns at once.
    void showThemeMenu();
    // What the theme menu's choice does: stores and shares the theme and
    // applies it; in every case the Theme button goes off again.
    void themeMenuResult (int result);

    // Hover help on or off.
    void toggleKvHelp();
    void registerHelpProviders();
    void genHelpAreas();

    // The shortcut editor: its rows, stored bindings and pushes into the panel.
    void initShortcutOverlay();
    void pushShortcuts();
    void showShortcutsDialog();
    // Whether clicks on the editor's window take the keyboard: only with the
    // shortcuts on (applies to a window embedded in a host's window).
    void applyKeyboardPolicy();

    // The settings dialog: opens a fresh one in place of any earlier one. While
    // it is open the Settings button is lit and the panel knows a dialog is up.
    void showKvSettings();
    void settingsDialogOpenChanged (bool open);

    // Writes a PNG of the editor into the desktop folder; a failure is reported
    // in a banner.
    void saveScreenshot();

    //==============================================================================
    struct HelpAreaData
    {
        juce::Rectangle<int> bounds;
        juce::String key;
        int side = 0;
    };

    KV_Button deltaButton { {} };
    KV_Button sidechainButton { {} };
    KV_Button themeButton { {} };
    KV_Button helpButton { {} };     // hides the framework's (hidden) help button
    KV_Button settingsButton { {} }; // hides the framework's (hidden) settings button
    juce::Array<KV_Button*> toolbarButtons; // Delta, Sidechain, Theme; not owned
    KV_UI_State uiState;
    std::vector<HelpAreaData> helpAreas;
    juce::Colour toolbarColour { 0x00000000 };
    juce::Value themeValue; // refers to the shared theme value
    std::unique_ptr<KV_DialogWindow> shortcutsWindow;
    std::unique_ptr<KV_DialogWindow> settingsWindow;
    KV_LookAndFeel dialogLF; // the theme menu's and the shortcut dialog's look
    KV_ShortcutOverlay shortcutOverlay;
    // Hover help; exists exactly while help mode is on. (The framework's own
    // `helpOverlay` is a different layer that this product never opens.)
    std::unique_ptr<KV_HelpOverlay> kvHelpOverlay;

    bool themeMenuOpen = false; // from showThemeMenu until its result arrives

    static constexpr int shortcutsItemId = 9001;
    static constexpr int screenshotItemId = 9100;
    static constexpr int refreshRate = 60;

protected:
    Derived& derived() noexcept { return *static_cast<Derived*> (this); }

    // Start-up of the theme once the UI scale is set: share, read, apply, listen.
    void startTheme();
    // The first part of teardown, run by the product editor's destructor before
    // its own members go: help, dialogs and menus that point into them, and
    // the listeners.
    void detachFromProduct();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KV_EditorBase)
};

//==============================================================================
// The product's editor window: the framework toolbar with Sidechain, Delta,
// Theme, Help and Settings at its right end, over the main panel. 919 × 390
// pixels at UI scale 1 (1149 × 488, 1379 × 585, 1838 × 780 at 1.25, 1.5, 2).
// Created by SorvaneProcessor::createEditor; the host owns it. It ticks 60
// times a second: the framework's poll, then the change poller.
class SorvaneEditor : public KV_EditorBase<SorvaneEditor>
{
public:
    explicit SorvaneEditor (SorvaneProcessor* processor);
    ~SorvaneEditor() override;

    void resized() override;
    void timerCallback() override;
    void buttonClicked (juce::Button* b) override;
    void takeCommandChanges() override;

    // The analyser's area for hover help.
    void addExtraHelpAreas();

    SorvaneProcessor& sorvaneProcessor;
    KV_Sorvane_Assets assets;
    // The look of Delta, Sidechain and Theme (a symbol toolbar look like the
    // framework's own `toolbarLookAndFeel`, which this name hides here).
    LookAndFeelToolbarSymbol toolbarLookAndFeel;
    KV_Sorvane_Main_Component mainPanel;
    juce::SharedResourcePointer<SorvaneSharedTheme> sharedTheme;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SorvaneEditor)
};

// The editor the processor hands to the host.
juce::AudioProcessorEditor* createSorvaneEditor (SorvaneProcessor& processor);
