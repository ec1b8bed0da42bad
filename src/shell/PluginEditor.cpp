#include "shell/PluginEditor.h"

#include "editor/DynamicHelpOverlay.h"
#include "editor/NativeWindow.h"
#include "lookandfeel/FontManager.h"
#include "lookandfeel/OwnMenus.h"
#include "processor/KVP.h"
#include "processor/PluginProcessor.h"
#include "processor/ProductInfo.h"
#include "shell/KV_SettingsDialog.h"
#include "shell/Themes.h"

#include <algorithm>
#include <cerrno>
#include <initializer_list>

#include <fcntl.h>
#include <unistd.h>

//==============================================================================
// Themes

const std::array<const char*, SorvaneThemes::numThemes> SorvaneThemes::names = {
    "Classic", "Fire & Ice", "Clean", "Nordic", "Dasmer", "Metal", "Retro", "Midnight", "Forest", "Copper"
};

KV_Theme<SorvaneColor> SorvaneThemes::byName (const juce::String& name)
{
    using Factory = KV_Theme<SorvaneColor> (*)();
    static constexpr Factory factories[numThemes] = { Themes::createClassic, Themes::createFireAndIce, Themes::createClean,
                                                      Themes::createNordic,  Themes::createDasmer,     Themes::createMetal,
                                                      Themes::createRetro,   Themes::createMidnight,  Themes::createForest,
                                                      Themes::createCopper };
    for (int i = 0; i < numThemes; ++i)
        if (name == names[static_cast<size_t> (i)])
            return factories[i]();
    return Themes::createClassic();
}

juce::String SorvaneThemes::nameForMenuResult (int result)
{
    const int index = result - firstMenuId;
    if (result < 1 || index < 0 || index >= numThemes)
        return {};
    return names[static_cast<size_t> (index)];
}

std::vector<juce::Colour> SorvaneThemes::previewColours (int index)
{
    using C = juce::Colour;
    switch (index)
    {
        case 0: return { C (KV::YELLOW), C (KV::BLUE), C (KV::PURPLE), C (KV::RED), C (KV::GREEN) };
        case 1: return { C (KV::BLUE), C (KV::RED), C (KV::YELLOW) };
        case 2: return { C (KV::YELLOW), C (KV::BLUE), C (KV::PURPLE) };
        case 3: return { C (KV::NO::YELLOW), C (KV::NO::BLUE), C (KV::NO::PURPLE) };
        case 4: return { C (KV::DA::RED), C (KV::DA::BROWN), C (KV::DA::TEAL), C (KV::DA::BEIGE) };
        case 5: return { C (KV::RED), C (KV::BLACK) };
        case 6: return { C (KV::MP::GOLD), C (KV::MP::TEAL), C (KV::MP::ORANGE) };
        case 7: return { C (KV::MN::PINK), C (KV::MN::CYAN), C (KV::MN::VIOLET) };
        case 8: return { C (KV::FO::MOSS), C (KV::FO::SAGE), C (KV::FO::BROWN) };
        case 9: return { C (KV::CO::COPPER), C (KV::CO::PATINA), C (KV::CO::BRASS) };
        default: return {};
    }
}

//==============================================================================
// Layout

juce::Point<int> SorvaneEditorLayout::contentSize()
{
    const auto& frame = KV_Sorvane_Assets::Bounds::main_frame;
    return { juce::roundToInt (0.5f * frame.getWidth()), juce::roundToInt (0.5f * frame.getHeight()) };
}

juce::Rectangle<int> SorvaneEditorLayout::panelBounds (float s, int toolbarHeight)
{
    const auto& frame = KV_Sorvane_Assets::Bounds::main_frame;
    const auto r = [s] (float design) { return juce::roundToInt (0.5f * s * design); };
    return { r (frame.getX()), juce::roundToInt (static_cast<float> (toolbarHeight) + 0.5f * s * frame.getY()),
             r (frame.getWidth()), r (frame.getHeight()) };
}

SorvaneEditorLayout::ToolbarButtons SorvaneEditorLayout::toolbarButtons (int frameworkHelpX, int frameworkSettingsX, float s)
{
    const auto f = [s] (float k) { return EditorLayout::scaled (k, s); };
    const int y = f (3), w = f (24), h = f (22), step = f (25);
    ToolbarButtons t;
    t.help = { frameworkHelpX, y, w, h };
    t.settings = { frameworkSettingsX, y, w, h };
    t.theme = t.help.withX (t.help.getX() - step);
    t.delta = t.theme.withX (t.theme.getX() - step);
    t.sidechain = t.delta.withX (t.delta.getX() - step);
    return t;
}

//==============================================================================
// Screenshots

juce::String SorvaneScreenshot::baseNameFor (juce::Time time)
{
    return juce::String (ProductInfo::name) + "_screenshot_" + time.formatted ("%Y-%m-%d_%H-%M-%S");
}

juce::File SorvaneScreenshot::chooseFolder (const juce::File& desktop, const juce::File& home)
{
    if (desktop.getFullPathName().isNotEmpty())
    {
        if (desktop.isDirectory())
            return desktop;
        // A fresh account may have no desktop folder yet.
        if (! desktop.exists() && desktop.createDirectory().wasOk() && desktop.isDirectory())
            return desktop;
    }
    if (home.getFullPathName().isNotEmpty() && home.isDirectory())
        return home;
    return {};
}

SorvaneScreenshot::Outcome SorvaneScreenshot::save (const juce::Image& image, const juce::File& desktop,
                                                     const juce::File& home, juce::Time time)
{
    const auto fail = [] (const juce::String& reason) { return Outcome { false, {}, reason }; };

    // Encoded before any file is touched, so a failed encoding leaves nothing behind.
    juce::MemoryOutputStream png;
    if (! image.isValid() || ! juce::PNGImageFormat().writeImageToStream (image, png) || png.getDataSize() == 0)
        return fail ("the image could not be encoded");

    const auto folder = chooseFolder (desktop, home);
    if (! folder.isDirectory())
        return fail ("there is no desktop or home folder to write to");

    const auto base = baseNameFor (time);
    constexpr int maxAttempts = 1000;
    for (int n = 1; n <= maxAttempts; ++n)
    {
        const auto file = folder.getChildFile (n == 1 ? base + ".png" : base + "_" + juce::String (n) + ".png");

        // Created here and only here: anything already at the name (a file, or
        // a link planted to make us write elsewhere, dangling or not) is left
        // alone and the next name is tried.
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return fail ("the file " + file.getFullPathName() + " could not be created");
        }

        const auto* data = static_cast<const char*> (png.getData());
        size_t done = 0;
        bool written = true;
        while (written && done < png.getDataSize())
        {
            const auto w = ::write (fd, data + done, png.getDataSize() - done);
            if (w < 0 && errno == EINTR)
                continue;
            written = w > 0;
            done += written ? static_cast<size_t> (w) : 0;
        }
        written = ::close (fd) == 0 && written;
        if (written)
            return { true, file, {} };

        // Our own new file, known by name only: removed without following links.
        ::unlink (file.getFullPathName().toRawUTF8());
        return fail ("the file " + file.getFullPathName() + " could not be written");
    }
    return fail ("too many screenshots were taken in this second");
}

//==============================================================================
SorvaneSharedTheme::SorvaneSharedTheme() : value (juce::var (juce::String (SorvaneThemes::defaultName))) {}

//==============================================================================
ThemeMenuItem::ThemeMenuItem (const juce::String& themeName, std::vector<juce::Colour> previews, bool isSelected,
                              float uiScale, juce::LookAndFeel* tickShapeLookAndFeel)
    : name (themeName),
      previewColours (std::move (previews)),
      selected (isSelected),
      scale (uiScale),
      tickLookAndFeel (tickShapeLookAndFeel)
{
    setName (themeName);
}

ThemeMenuItem::~ThemeMenuItem() = default;

void ThemeMenuItem::paint (juce::Graphics& g)
{
    const float s = scale;
    const int h = getHeight();

    if (isItemHighlighted())
        g.fillAll (juce::Colour (KV::WHITE_DARK).withAlpha (0.3f));

    g.setColour (KV::TEXT_LABEL);
    g.setFont (FontManager::getRegularFont (14.0f * s, false));
    g.drawText (name, static_cast<int> (25.0f * s), 0, static_cast<int> (100.0f * s), h, juce::Justification::centredLeft,
                true);

    if (selected)
        if (auto* lf = tickLookAndFeel.get())
        {
            const auto tick = lf->getTickShape (1.0f);
            const juce::Rectangle<float> box (10.0f * s, (static_cast<float> (h) - 8.0f * s) / 2.0f, 8.0f * s, 8.0f * s);
            g.fillPath (tick, tick.getTransformToScaleToFit (box, true));
        }

    const int q = static_cast<int> (16.0f * s);
    const int top = (h - q) / 2;
    int x = static_cast<int> (120.0f * s);
    for (const auto& colour : previewColours)
    {
        g.setColour (colour);
        g.fillRect (x, top, q, q);
        x += q;
    }
}

void ThemeMenuItem::mouseUp (const juce::MouseEvent& e)
{
    // A release anywhere on the row chooses it, also a quick click that the
    // menu's own release check would still ignore.
    if (getLocalBounds().contains (e.getPosition()))
        triggerMenuItem();
}

void ThemeMenuItem::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = static_cast<int> (220.0f * scale);
    idealHeight = static_cast<int> (22.0f * scale);
}

//==============================================================================
// The editor base

namespace
{
const char* const deltaHelpText =
    "When active, outputs only the difference between the original and processed signal. This allows you to hear "
    "exactly what Sorvane is adding or removing from your audio.\n\nNote: Delta mode does not include the effects of "
    "ReTilt and Output gain.";
const char* const sidechainHelpText =
    "When active, Sorvane analyzes the sidechain input signal instead of the main input to control the processing. The "
    "processing is still applied to the main input. This allows you to shape one signal based on the frequency content "
    "of another signal.";
const char* const themeHelpText =
    "Choose between different visual themes to customize the appearance of the plugin interface. Each theme offers a "
    "unique color scheme for the interface elements and curves.\n\nThe selected theme is automatically synchronized "
    "across all open instances of the plugin and saved with your preferences.";
const char* const settingsButtonHelpText = "Open the plugin settings dialog.";
} // namespace

template <class Derived>
KV_EditorBase<Derived>::KV_EditorBase (QuendalAudioProcessor* processor)
    : QuendalEditor (processor),
      uiState (&processor->m_dado_param_manager)
{
    // Hover help replaces the framework's tooltips.
    tooltipWindow.setEnabled (false);

    const auto setUpIconButton = [this] (KV_Button& b, juce::Component& frameworkButton, int glyph, const char* title,
                                         const char* text)
    {
        b.iconGlyph = glyph;
        b.numStates = 2;
        b.colourFade.configure (0.0f, 0.0f, 1.0f, 0.0f);
        b.colourFade.finish();
        b.setValue (0.0f);
        b.helpTitle = title;
        b.helpText = text;
        b.setHitTestPadding (0.0f, 0.0f);
        b.addListener (this);
        addAndMakeVisible (b);
        frameworkButton.setVisible (false);
    };
    setUpIconButton (helpButton, QuendalEditor::helpButton, FontAwesomeIcons::question, KV_HelpTexts::helpTitle,
                     KV_HelpTexts::helpText);
    setUpIconButton (settingsButton, QuendalEditor::settingsButton, FontAwesomeIcons::cog, KV_HelpTexts::settingsTitle,
                     settingsButtonHelpText);

    // The analyser and the curves want a steady 60 Hz, whatever rate is stored.
    paramManager->setConfigValue ("refreshRate", "fps", juce::String (refreshRate));
    resetTimer (refreshRate);
}

template <class Derived>
KV_EditorBase<Derived>::~KV_EditorBase()
{
    // The product editor ran this already; a second run finds nothing to do.
    detachFromProduct();

    for (auto* b : { &helpButton, &settingsButton, &deltaButton, &sidechainButton, &themeButton })
        b->removeListener (this);
}

template <class Derived>
void KV_EditorBase<Derived>::detachFromProduct()
{
    themeValue.removeListener (this);
    uiState.removeListener (this);

    // The overlay keeps pointers to the panel's controls.
    if (kvHelpOverlay != nullptr)
    {
        removeChildComponent (kvHelpOverlay.get());
        kvHelpOverlay.reset();
    }

    // Open menus (the theme menu, the context menu) draw with this editor's
    // look-and-feels; other instances' menus stay open.
    themeMenuOpen = false;
    dismissOwnMenus();

    // The windows show content that reads the panel and the assets.
    settingsWindow.reset();
    shortcutsWindow.reset();
    shortcutOverlay.onChange = nullptr;
    shortcutOverlay.dialogLookAndFeel = nullptr;
}

//==============================================================================
template <class Derived>
void KV_EditorBase<Derived>::dismissOwnMenus()
{
    QuendalEditor::dismissOwnMenus();
    OwnMenus::dismiss ({ &dialogLF, &shortcutOverlay.menuLookAndFeel });
}

template <class Derived>
void KV_EditorBase<Derived>::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        if (! isEnabled())
            return;
        // Shown from the message loop once this click is handled; the editor
        // may be gone by then.
        juce::Component::SafePointer<KV_EditorBase> self (this);
        juce::MessageManager::callAsync (
            [self]
            {
                if (auto* editor = self.getComponent())
                    editor->showGlobalContextMenu (KV_MainPanelMenu::makePanelItems());
            });
        return;
    }

    // With the shortcuts on, a click gives the panel the keys; off, the
    // keyboard stays where it was (the host's window).
    if (shortcutOverlay.enabled)
        derived().mainPanel.grabKeyboardFocus();
    QuendalEditor::mouseDown (e);
}

template <class Derived>
void KV_EditorBase<Derived>::focusGained (FocusChangeType)
{
    // The panel's keys work whenever the editor has the focus.
    if (shortcutOverlay.enabled)
        derived().mainPanel.grabKeyboardFocus();
}

template <class Derived>
bool KV_EditorBase<Derived>::keyPressed (const juce::KeyPress& key)
{
    // A key nothing in the editor used goes on to the host (its transport,
    // its save command) when the editor sits in a host's window.
    return NativeWindow::forwardKeyToHost (*this, key);
}

template <class Derived>
void KV_EditorBase<Derived>::parentHierarchyChanged()
{
    QuendalEditor::parentHierarchyChanged();
    applyKeyboardPolicy();
}

template <class Derived>
void KV_EditorBase<Derived>::applyKeyboardPolicy()
{
    // Only the shortcuts need the keyboard; without them clicks leave it to
    // the host (text fields take it while they are edited).
    NativeWindow::setClicksTakeFocus (*this, shortcutOverlay.enabled);
}

template <class Derived>
void KV_EditorBase<Derived>::buttonClicked (juce::Button* b)
{
    if (b == &helpButton)
        toggleKvHelp();
    else if (b == &settingsButton)
        showKvSettings();
    else
        QuendalEditor::buttonClicked (b);
}

template <class Derived>
void KV_EditorBase<Derived>::prepareGFXForScale()
{
    QuendalEditor::prepareGFXForScale();
    auto& product = derived();
    product.toolbarLookAndFeel.scale = scale;
    product.mainPanel.setScale (scale);
    // An open settings dialog takes the new size at once.
    KV_SettingsOverlay::followEditorScale (settingsWindow.get(), scale * hostScale);
}

template <class Derived>
void KV_EditorBase<Derived>::setScaleFactor (float newScale)
{
    QuendalEditor::setScaleFactor (newScale);
    // The dialog is a window of its own: the host's display scale reaches it
    // only through its size.
    KV_SettingsOverlay::followEditorScale (settingsWindow.get(), scale * hostScale);
}

template <class Derived>
void KV_EditorBase<Derived>::handleContextMenuClick (int id, juce::Component* c)
{
    if (id == screenshotItemId)
        saveScreenshot();
    else if (id == shortcutsItemId)
        showShortcutsDialog();
    else
        QuendalEditor::handleContextMenuClick (id, c);
}

template <class Derived>
void KV_EditorBase<Derived>::uiStateChanged (int index, double value, unsigned)
{
    for (auto* b : toolbarButtons)
        if (b->getParamIndex() == index)
            b->setValue (static_cast<float> (static_cast<int> (value)));
}

template <class Derived>
void KV_EditorBase<Derived>::valueChanged (juce::Value& value)
{
    if (value.refersToSameSourceAs (themeValue))
        applyThemeFromConfig (value.toString());
}

//==============================================================================
// Themes

template <class Derived>
void KV_EditorBase<Derived>::startTheme()
{
    themeValue.referTo (derived().sharedTheme->value);

    juce::String name;
    paramManager->getConfigValue ("theme", "selected", {}, name);
    if (name.isEmpty())
    {
        name = SorvaneThemes::defaultName;
        paramManager->setConfigValue ("theme", "selected", name);
    }

    // Another process may have changed the configured theme: every open
    // editor of this one follows the assignment.
    themeValue = name;
    applyThemeFromConfig (name);
    themeValue.addListener (this);
}

template <class Derived>
void KV_EditorBase<Derived>::applyThemeFromConfig (const juce::String& name)
{
    auto& product = derived();
    product.assets.applyTheme (SorvaneThemes::byName (name));

    const auto light = product.assets.backgroundColour.brighter (0.1f);
    const auto lighter = light.brighter (0.15f);

    dialogLF.backgroundColour = light;
    dialogLF.labelColour = product.assets.redColour;
    dialogLF.backgroundBrightColour = lighter;
    shortcutOverlay.repaint();

    QuendalEditor::toolbarLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, light);

    for (auto* lf : { static_cast<juce::LookAndFeel*> (&contextMenuLookAndFeel), static_cast<juce::LookAndFeel*> (&presetBox.menuLookAndFeel) })
    {
        lf->setColour (juce::PopupMenu::backgroundColourId, light);
        lf->setColour (juce::PopupMenu::textColourId, juce::Colours::white);
        lf->setColour (juce::PopupMenu::headerTextColourId, juce::Colours::white);
        lf->setColour (juce::PopupMenu::highlightedBackgroundColourId, lighter);
        lf->setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    }

    for (auto* b : { &helpButton, &settingsButton })
    {
        b->iconOnColour = product.assets.labelColour;
        b->iconOffColour = KV::TOOLBAR_OFF;
    }

    product.mainPanel.updateThemeColors();
    followProductTheme (settingsWindow.get(), product.assets.backgroundColour, product.assets.redColour);

    for (auto* child : getChildren())
        child->repaint();
    repaint();
}

template <class Derived>
juce::PopupMenu KV_EditorBase<Derived>::createThemeMenu()
{
    juce::String current;
    paramManager->getConfigValue ("theme", "selected", {}, current);
    current = SorvaneThemes::effectiveName (current);

    dialogLF.setScale (scale);

    // Its tick is the toolbar's (the framework's look, not a product one).
    QuendalEditor& framework = *this;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&dialogLF);
    menu.addSectionHeader (SorvaneThemes::menuHeader);
    for (int i = 0; i < SorvaneThemes::numThemes; ++i)
    {
        const juce::String name (SorvaneThemes::names[static_cast<size_t> (i)]);
        menu.addCustomItem (SorvaneThemes::firstMenuId + i,
                            std::make_unique<ThemeMenuItem> (name, SorvaneThemes::previewColours (i), current == name, scale,
                                                             &framework.toolbarLookAndFeel),
                            nullptr, name);
    }
    return menu;
}

template <class Derived>
void KV_EditorBase<Derived>::showThemeMenu()
{
    auto menu = createThemeMenu();
    themeMenuOpen = true;

    juce::Component::SafePointer<KV_EditorBase> self (this);
    // The menu takes the keys while it is open (its callback holds them).
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (&themeButton)
                            .withTargetScreenArea (NativeWindow::screenBoundsOf (themeButton)),
                        [self, keyboard = NativeWindow::takeKeyboard (*this)] (int result) mutable
                        {
                            keyboard.reset();
                            // A menu that outlived its editor chooses nothing.
                            if (auto* editor = self.getComponent())
                                editor->themeMenuResult (result);
                        });
}

template <class Derived>
void KV_EditorBase<Derived>::themeMenuResult (int result)
{
    themeMenuOpen = false;

    const auto name = SorvaneThemes::nameForMenuResult (result);
    if (name.isNotEmpty())
    {
        paramManager->setConfigValue ("theme", "selected", name);
        // Tells every open editor, this one included, on a later turn of the
        // message loop; nothing when the shared value holds this name already.
        themeValue = name;
        applyThemeFromConfig (name);
    }
    themeButton.setValue (0.0f);
}

//==============================================================================
// Hover help

template <class Derived>
void KV_EditorBase<Derived>::toggleKvHelp()
{
    if (kvHelpOverlay != nullptr)
    {
        removeChildComponent (kvHelpOverlay.get());
        kvHelpOverlay.reset();
        helpButton.setValue (0.0f);
        return;
    }

    kvHelpOverlay = std::make_unique<KV_HelpOverlay>();
    kvHelpOverlay->shortcutOverlay = &shortcutOverlay;
    kvHelpOverlay->configureTip (scale * hostScale, derived().assets.backgroundColour);
    registerHelpProviders();
    derived().addExtraHelpAreas();
    kvHelpOverlay->setBounds (getLocalBounds());
    addAndMakeVisible (*kvHelpOverlay);
    helpButton.setValue (1.0f);
}

template <class Derived>
void KV_EditorBase<Derived>::registerHelpProviders()
{
    auto* overlay = kvHelpOverlay.get();
    if (overlay == nullptr)
        return;

    auto& panel = derived().mainPanel;
    const juce::Point<int> size (getWidth(), getHeight());

    overlay->clearTargets();
    for (auto* b : panel.buttons)
        overlay->addProvider (b, toolbarHeight, size);
    for (auto* b : toolbarButtons)
        overlay->addProvider (b, 0, size);
    for (auto* s : panel.sliderGroups)
        overlay->addSlider (s, toolbarHeight, size);
    overlay->addToolbarAreas ({ undoButton.getBounds(), redoButton.getBounds(), prevPresetButton.getBounds(),
                               nextPresetButton.getBounds(), presetBox.getBounds(), stateBButton.getBounds(),
                               copyABButton.getBounds() });
    overlay->addProvider (&helpButton, 0, size);
    settingsButton.helpTitle = KV_HelpTexts::settingsTitle;
    settingsButton.helpText = KV_HelpTexts::settingsText;
    overlay->addProvider (&settingsButton, 0, size);
}

template <class Derived>
void KV_EditorBase<Derived>::genHelpAreas()
{
    helpAreas.clear();
    const int w = getWidth(), h = getHeight();
    const auto add = [&] (juce::Rectangle<int> r, const juce::String& key)
    { helpAreas.push_back ({ r, key, KV_HelpMath::sideFor (r, w, h) }); };

    auto& panel = derived().mainPanel;
    for (auto* b : panel.buttons)
        if (b->isVisible())
            add (b->getHitBounds().translated (0, toolbarHeight), b->getName());
    for (auto* b : toolbarButtons)
        if (b->isVisible())
            add (b->getHitBounds(), b->getName());
    for (auto* s : panel.sliderGroups)
        if (s->isVisible())
            add (KV_HelpMath::sliderBounds (s->coreBounds, s->scale, toolbarHeight), s->groupName);
    derived().addExtraHelpAreas();
}

template <class Derived>
void KV_EditorBase<Derived>::createHelpContent (DynamicHelpOverlay* overlay)
{
    QuendalEditor::createHelpContent (overlay);
    genHelpAreas();
    if (overlay != nullptr)
        for (const auto& a : helpAreas)
            overlay->addHelpArea (a.bounds, a.key, a.side, -1);
}

//==============================================================================
// Shortcuts

template <class Derived>
void KV_EditorBase<Derived>::initShortcutOverlay()
{
    shortcutOverlay.addProductRows();
    shortcutOverlay.paramManager = paramManager;
    // Cleared in teardown before the panel goes.
    shortcutOverlay.onChange = [this] { pushShortcuts(); };
    shortcutOverlay.loadAll();
    pushShortcuts();

    // A step key flashes the value of every control of the stepped parameter.
    auto& panel = derived().mainPanel;
    panel.keyHandler.onStep = [&panel] (int index)
    {
        for (auto* s : panel.sliderGroups)
            if (s->getParamIndex() == index)
                s->flashLabel (1000);
    };
}

template <class Derived>
void KV_EditorBase<Derived>::pushShortcuts()
{
    auto& panel = derived().mainPanel;
    shortcutOverlay.applyTo (panel.keyHandler);

    panel.visualizeFocus = shortcutOverlay.visualizeFocus;
    panel.mouseFocus = shortcutOverlay.mouseFocus;
    panel.repaint();
    applyKeyboardPolicy();
    // When the editor's window gets the focus back and JUCE remembers no
    // component of it (it forgets whenever another window of the process took
    // the keys first, as a dialog does), it gives them to the first control in
    // focus order, which by position is the preset box. With the shortcuts on
    // the panel comes first, so the keys come back to it, in a host's window too.
    static_assert (JUCE_VERSION == 0x70005, "JUCE update: re-check which component a peer regaining the focus gives the keys to when none of its components is remembered");
    panel.setExplicitFocusOrder (shortcutOverlay.enabled ? 1 : 0);

    // A Shift bound as a hold key must not also make the wheel fine.
    const bool shiftReserved = shortcutOverlay.isShiftReservedForFocusKey();
    for (auto* s : sliders)
        if (s != nullptr)
            s->shiftFineWheelDisabled = shiftReserved;
}

template <class Derived>
void KV_EditorBase<Derived>::showShortcutsDialog()
{
    const float t = scale * hostScale;
    dialogLF.setScale (scale);
    shortcutOverlay.dialogLookAndFeel = &dialogLF;
    shortcutOverlay.scale = t;

    // The old window lets go of the content first: it would otherwise follow
    // the content's new size and hand its own frame back to it.
    if (shortcutsWindow != nullptr)
        shortcutsWindow->clearContentComponent();

    const auto size = KV_ShortcutLayout::dialogSize (t, static_cast<int> (shortcutOverlay.rows.size()));
    shortcutOverlay.setSize (size.x, size.y);

    derived().mainPanel.dialogOpen = true;

    juce::Component::SafePointer<KV_EditorBase> self (this);
    auto window = std::make_unique<KV_DialogWindow> ("Shortcuts", &shortcutOverlay, this, t,
                                                     [self]
                                                     {
                                                         if (auto* editor = self.getComponent())
                                                             editor->derived().mainPanel.dialogOpen = false;
                                                     });
    // The new window is stored before the old one goes.
    std::swap (shortcutsWindow, window);
}

//==============================================================================
template <class Derived>
void KV_EditorBase<Derived>::showKvSettings()
{
    // The dialog reports its end on a later turn of the message loop (the
    // close button, or hiding with the editor): the editor may be gone then.
    juce::Component::SafePointer<KV_EditorBase> self (this);
    ::showKvSettings (settingsWindow, *this, quendalProcessor, derived().assets.backgroundColour, derived().assets.redColour,
                      [self] (bool open)
                      {
                          if (auto* editor = self.getComponent())
                              editor->settingsDialogOpenChanged (open);
                      });
}

template <class Derived>
void KV_EditorBase<Derived>::settingsDialogOpenChanged (bool open)
{
    settingsButton.setValue (open ? 1.0f : 0.0f);

    auto& panel = derived().mainPanel;
    panel.dialogOpen = open;
    if (! open)
    {
        // The keys belong to the panel again; its next focus tick decides the
        // focus frame from the real focus, not from the dialog.
        if (panel.isShowing())
            panel.grabKeyboardFocus();
        panel.repaint();
    }
}

template <class Derived>
void KV_EditorBase<Derived>::saveScreenshot()
{
    const auto image = createComponentSnapshot (getLocalBounds(), true, 1.0f);
    const auto outcome = SorvaneScreenshot::save (image, juce::File::getSpecialLocation (juce::File::userDesktopDirectory),
                                                  juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                                  juce::Time::getCurrentTime());
    if (outcome.saved)
        showInfoBanner ("Screenshot saved to " + outcome.file.getFullPathName() + ".");
    else
        showProblemBanner ("Screenshot not saved: " + outcome.reason + ".", infoBannerTimeoutMs);
}

//==============================================================================
// The product editor

SorvaneEditor::SorvaneEditor (SorvaneProcessor* processor)
    : KV_EditorBase<SorvaneEditor> (processor),
      sorvaneProcessor (*processor),
      mainPanel (assets)
{
    assets.init();

    // The toolbar's plates in one grey.
    toolbarColour = juce::Colour::fromHSV (0.5833333f, 0.0f, 0.4f, 1.0f);
    QuendalEditor& framework = *this;
    for (auto* widget : std::initializer_list<juce::Component*> {
             &undoButton, &redoButton, &copyABButton, &copyBAButton, &framework.helpButton, &framework.settingsButton,
             &stateAButton, &stateBButton, &prevPresetButton, &nextPresetButton, &presetBox })
        widget->setColour (juce::TextButton::buttonColourId, toolbarColour);
    presetBox.setColour (juce::PopupMenu::backgroundColourId, toolbarColour.darker (0.6f));
    toolbarLookAndFeel.setColour (juce::TextButton::buttonColourId, toolbarColour);
    for (auto* b : { &helpButton, &settingsButton })
    {
        b->setColour (juce::TextButton::buttonColourId, toolbarColour);
        b->repaint();
    }

    // The poller watches every parameter; the panel hears each change first.
    for (int i = 0; i < KVP.numParameters; ++i)
        if (paramManager->getParameter (i) != nullptr)
            uiState.watch (i);
    mainPanel.setEditorRefs (paramManager, processor, &uiState);
    uiState.addListener (this);
    mainPanel.init();
    mainPanel.addSlidersToRegistry (*this);
    addAndMakeVisible (mainPanel);

    const auto setUpToolbarButton = [this] (KV_Button& b, const std::shared_ptr<KV_Asset>& asset, int paramIndex,
                                            const char* title, const char* text, const char* slot)
    {
        b.setAsset (asset);
        b.setParamIndex (paramIndex, -1);
        b.setHitTestPadding (0.0f, 0.0f);
        b.helpTitle = title;
        b.helpText = text;
        b.shortcutSlot1 = slot;
        toolbarButtons.add (&b);
    };
    setUpToolbarButton (deltaButton, assets.button_delta, KVP.delta, "Delta Mode", deltaHelpText, "delta");
    setUpToolbarButton (sidechainButton, assets.button_sidechain, KVP.sidechain, "Sidechain", sidechainHelpText, "");
    setUpToolbarButton (themeButton, assets.button_theme, -1, "Theme", themeHelpText, "");
    for (auto* b : toolbarButtons)
    {
        b->setLookAndFeel (&toolbarLookAndFeel);
        b->addListener (this);
        addAndMakeVisible (b);
    }

    const auto content = SorvaneEditorLayout::contentSize();
    baseWidth = content.x;
    baseHeight = content.y;
    setScale (scale);

    startTheme();
    initShortcutOverlay();

    // Every control starts at the current values: the framework flagged every
    // parameter for the editor.
    QuendalEditor::timerCallback();
    uiState.checkForUpdates();
    // Only on the thread that paints the editor: a program chosen on another
    // thread changes the values, which the next tick brings to the editor.
    quendalProcessor.setEditorSync ([this]
                                    {
                                        if (isEditorThread())
                                            uiState.checkForUpdates();
                                    });
}

SorvaneEditor::~SorvaneEditor()
{
    editorGoes();
    quendalProcessor.setEditorSync (nullptr);
    // Nothing may point into the panel or the assets once they go: the theme
    // and poller listeners, hover help, the dialogs and an open theme menu.
    detachFromProduct();

    for (auto* b : toolbarButtons)
    {
        b->setLookAndFeel (nullptr);
        b->removeListener (this);
    }
    setLookAndFeel (nullptr);
    // Stops the panel's tick, takes its sliders out of the registry and
    // detaches the analyser bridge.
    mainPanel.cleanup();
    removeChildComponent (&mainPanel);
    // The members go now: the shared theme, the panel, the toolbar look, the
    // assets (and with them the asset manager's cache).
}

void SorvaneEditor::resized()
{
    if (paramManager == nullptr)
        return;

    QuendalEditor::resized();

    const auto content = SorvaneEditorLayout::contentSize();
    baseWidth = content.x;
    baseHeight = content.y;

    mainPanel.setBounds (SorvaneEditorLayout::panelBounds (scale, toolbarHeight));

    const auto t = SorvaneEditorLayout::toolbarButtons (QuendalEditor::helpButton.getX(), QuendalEditor::settingsButton.getX(),
                                                        scale);
    helpButton.setModifiedBounds (t.help);
    settingsButton.setModifiedBounds (t.settings);
    themeButton.setModifiedBounds (t.theme);
    deltaButton.setModifiedBounds (t.delta);
    sidechainButton.setModifiedBounds (t.sidechain);

    // A host that resized the window gets it back at the size of the scale;
    // that resize lays everything out again.
    const auto expected = EditorLayout::editorSize (baseWidth, baseHeight, scale, toolbarHeight);
    if (getWidth() != expected.x || getHeight() != expected.y)
    {
        setScale (scale);
        return;
    }

    if (kvHelpOverlay != nullptr)
    {
        kvHelpOverlay->configureTip (scale * hostScale, assets.backgroundColour);
        registerHelpProviders();
        addExtraHelpAreas();
        kvHelpOverlay->setBounds (getLocalBounds());
    }

    repaint();
}

void SorvaneEditor::timerCallback()
{
    QuendalEditor::timerCallback();
    uiState.checkForUpdates();
}

void SorvaneEditor::takeCommandChanges()
{
    uiState.checkForUpdates();
}

void SorvaneEditor::buttonClicked (juce::Button* b)
{
    KV_EditorBase::buttonClicked (b);

    if (b == &themeButton)
    {
        themeButton.setValue (1.0f);
        showThemeMenu();
        return;
    }

    for (auto* toolbarButton : toolbarButtons)
        if (toolbarButton == b)
        {
            // Through the processor's user-change entry: undo recording and
            // the host's gesture are its business.
            const int state = toolbarButton->toggleState();
            quendalProcessor.setParameterNotifyingHost (toolbarButton->getParamIndex(), static_cast<float> (state));
        }
}

void SorvaneEditor::addExtraHelpAreas()
{
    if (kvHelpOverlay != nullptr)
        kvHelpOverlay->addSpectrumDisplayArea (scale, toolbarHeight);
}

juce::AudioProcessorEditor* createSorvaneEditor (SorvaneProcessor& processor) { return new SorvaneEditor (&processor); }

template class KV_EditorBase<SorvaneEditor>;
