/*
 * Runs the plug-in's editor: it lays out the toolbar, applies the UI scale, and carries slider
 * moves and preset choices to the processor and the parameter manager. The constructor reads
 * stored settings and wires the controls, but the editor gets its size only from setScale, which
 * prepares the look-and-feels and then triggers resized(). Parameter changes travel as gestures
 * that must be closed, so a drag still running when the editor goes is ended first. Live editors
 * are registered in a static set under a lock, and the destructor stops background work before it
 * takes the controls apart.
 */
#include "editor/QuendalEditor.h"

#include "lookandfeel/OwnMenus.h"

#include "editor/DynamicHelpOverlay.h"
#include "lookandfeel/FontManager.h"
#include "processor/QuendalProcessor.h"

#include <algorithm>

//==============================================================================
// Layout arithmetic

EditorLayout::ScaleChoice EditorLayout::chooseScale (float requested)
{
    // The toolbar is 28 pixels times the scale: 35 at 1.25, 42 at 1.5, 49 at 1.75. Between 1.5 and
    // 2 a request is taken as it is; other values, such as 1.3 or 2.5, fall back to 1.0 rather
    // than to the nearest step.
    if (requested == 1.25f)
        return { 1.25f, 35 };
    if (requested == 1.5f)
        return { 1.5f, 42 };
    if (requested > 1.5f && requested <= 2.0f)
        return { requested, static_cast<int> (28.0f * requested) };
    return { 1.0f, 28 };
}

EditorLayout::Toolbar EditorLayout::toolbar (int width, float s)
{
    // Lengths are scaled one by one and positions are then summed from the results, so neighbours
    // keep whole-pixel gaps at fractional scales.
    const auto R = [s] (float x) { return scaled (x, s); };
    const int top = R (3);
    const int buttonW = R (24), buttonH = R (22), gap = R (1), groupGap = R (14), wideW = R (36);

    Toolbar t;
    t.settings = { width - top - 2 * buttonW - 2 * gap, top, buttonW, buttonH };
    t.help = { t.settings.getX() - buttonW - gap, top, buttonW, buttonH };
    t.undo = { top, top, buttonW, buttonH };
    t.redo = { t.undo.getRight() + gap, top, buttonW, buttonH };

    // The room between the undo/redo group and help once the arrows, the state
    // and copy buttons and their gaps are placed; never negative.
    const int available = t.help.getX() + gap - 2 * wideW - 5 * groupGap - t.redo.getRight();
    // The preset box is the only part that gives way. At scale 1 and width 800, help starts at 722
    // and redo ends at 52, so 529 is available and the box takes its full 214. At width 400 help
    // starts at 322, 129 is left, and the box shrinks to that; the copy button then ends at 307,
    // still clear of help.
    t.presetBox = { t.redo.getRight() + groupGap, top, std::max (0, std::min (R (214), available)), buttonH };
    t.prevPreset = { t.presetBox.getRight() + gap, top, buttonW, R (11) };
    t.nextPreset = { t.presetBox.getRight() + gap, t.prevPreset.getBottom(), buttonW, R (11) };
    t.state = { t.prevPreset.getRight() + groupGap, top, wideW, buttonH };
    t.copy = { t.state.getRight() + gap, top, wideW, buttonH };
    return t;
}

juce::Point<int> EditorLayout::editorSize (int baseWidth, int baseHeight, float s, int toolbarHeight)
{
    // The toolbar height is added unscaled, because chooseScale has already given it in final
    // pixels.
    return { scaled (static_cast<float> (baseWidth), s), scaled (static_cast<float> (baseHeight), s) + toolbarHeight };
}

//==============================================================================
// Stored settings

float EditorSettings::parseScale (const juce::String& stored, float maximum)
{
    // A decimal comma is accepted, so "1,25" reads as 1.25. Text without a number reads as 0 and
    // ends up as 1.0; "2.0" with a maximum of 1.5 gives 1.5.
    const float value = stored.replace (",", ".").getFloatValue();
    if (! (value >= 1.0f)) // also for NaN
        return 1.0f;
    return std::min (value, maximum);
}

int EditorSettings::parseFrameRate (const juce::String& stored)
{
    // Out-of-range values do not go to the nearest limit: 250 and -1 both give 100. Values from 0
    // to 4 give 5, and so does text without a number, which reads as 0.
    const int rate = stored.getIntValue();
    if (rate > 100 || rate < 0)
        return 100;
    return std::max (rate, 5);
}

unsigned EditorSettings::clampFrameRate (unsigned rate) { return std::max (std::min (rate, 100u), 5u); }

// Clamping first rules out a division by zero and keeps the result between 10 and 200 ms. The
// division truncates: 60 per second gives 16 ms.
unsigned EditorSettings::periodMsFor (unsigned rate) { return 1000u / clampFrameRate (rate); }

//==============================================================================
std::set<QuendalEditor*> QuendalEditor::m_valid_editors;
// Guards the set above, which all editors in the process share. Hold it for each access.
juce::CriticalSection QuendalEditor::m_valid_editors_lock;

namespace
{
// Atomic, so two editors cannot draw the same number even when they are created on different
// threads.
std::atomic<std::uint64_t> nextEditorSerial { 1 };

juce::String glyph (int codePoint) { return juce::String::charToString (static_cast<juce::juce_wchar> (codePoint)); }
} // namespace

juce::String QuendalEditor::configValue (const juce::String& section, const juce::String& key) const
{
    // Whether the key was found is not passed on. Code that must tell a missing value from an
    // empty one calls getConfigValue itself.
    juce::String value;
    paramManager->getConfigValue (section, key, {}, value);
    return value;
}

//==============================================================================
QuendalEditor::Curtain::Curtain()
{
    // An opaque component promises JUCE to cover its whole area, which paint() does by filling the
    // full bounds. Drawing anything less there would leave stale pixels.
    setOpaque (true);
    setPaintingIsUnclipped (true);
}

QuendalEditor::Curtain::~Curtain() = default;

void QuendalEditor::Curtain::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff000000));
    g.fillRect (getLocalBounds());
}

//==============================================================================
QuendalEditor::CustomToolTipWindow::CustomToolTipWindow() : juce::TooltipWindow (nullptr, 700) {}

juce::String QuendalEditor::CustomToolTipWindow::getTipFor (juce::Component& c)
{
    // JUCE's own test covers the rest: the process (or the host window we are
    // embedded in) in front, no mouse button held, a tooltip client that no
    // modal component blocks.
    if (! isEnabled())
        return {};
    return juce::TooltipWindow::getTipFor (c);
}

//==============================================================================
QuendalEditor::QuendalEditor (QuendalAudioProcessor* p)
    : juce::AudioProcessorEditor (p),
      quendalProcessor (*p),
      paramManager (&p->m_dado_param_manager),
      serial (nextEditorSerial.fetch_add (1))
{
    auto& manager = *paramManager;

    // The versions: a new product version starts the update bookkeeping afresh.
    {
        // Read before the comparison below, which may overwrite this entry. That is why stored is
        // set again after the write.
        juce::String stored = configValue ("last_update_check", "version");
        const juce::String current = configValue ("current_version", "version");
        if (current != VersionCheck::builtInVersion)
        {
            manager.setConfigValues ({ { "current_version", "version", VersionCheck::builtInVersion },
                                       { "last_update_check", "version", VersionCheck::builtInVersion } });
            stored = VersionCheck::builtInVersion;
        }
        if (stored != latestVersion)
            latestVersion = stored;
    }

    sliderModeDirty = true;
    setOpaque (true);
    setPaintingIsUnclipped (false);

    versionFetcher.addListener (this);

    // A starting value only; setScale replaces it together with the scale.
    toolbarHeight = EditorLayout::scaled (28.0f, scale);

    // The UI scale. It is only stored here: the first setScale or forceScale
    // sizes the editor. An editor opens at most at 1.5, which is what it shows;
    // the stored choice stays as the user made it.
    {
        juce::String stored;
        if (! manager.getConfigValue ("ui_scale", "scale", {}, stored) || stored.isEmpty())
            manager.setConfigValue ("ui_scale", "scale", "1.0");
        else
        {
            juce::String again;
            // This value has not been through chooseScale yet: a stored "1.3" stays 1.3 here and
            // becomes 1.0 at the first forceScale.
            scale = manager.getConfigValue ("ui_scale", "scale", {}, again) ? EditorSettings::parseScale (again, 1.5f)
                                                                            : 1.0f;
        }
        // Keeps the text as stored, not the limited scale: with "2.0" in the settings this is
        // "2.0" while the editor opens at 1.5.
        manager.getConfigValue ("ui_scale", "scale", {}, seenStoredScale);
    }

    // The editor's own look for everything inside it that sets none itself.
    // JUCE's default look-and-feel is process-wide and stays as it is: other
    // instances' windows use it.
    setLookAndFeel (&overlayLookAndFeel);

    tooltipWindow.setLookAndFeel (&toolbarLookAndFeel);
    tooltipWindow.setOpaque (false);

    const auto setUpButton = [this] (juce::ToggleButton& b, juce::LookAndFeel& lf, const juce::String& text,
                                     const juce::String& tooltip)
    {
        b.setLookAndFeel (&lf);
        b.setButtonText (text);
        if (tooltip.isNotEmpty())
            b.setTooltip (tooltip);
        b.setWantsKeyboardFocus (false);
        b.setMouseClickGrabsKeyboardFocus (false);
        // Commands, not switches: only the help button keeps a state.
        b.setClickingTogglesState (false);
        b.addListener (this);
        b.setBufferedToImage (false);
        addAndMakeVisible (b);
    };

    setUpButton (undoButton, symbolLookAndFeel, glyph (FontAwesomeIcons::arrowLeft), {});
    setUpButton (redoButton, symbolLookAndFeel, glyph (FontAwesomeIcons::arrowRight), {});
    setUpButton (helpButton, symbolLookAndFeel, glyph (FontAwesomeIcons::question), {});
    // Has to follow setUpButton, which turns toggling off.
    helpButton.setClickingTogglesState (true);
    helpButton.setRepaintsOnMouseActivity (true);
    helpButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffa500));
    setUpButton (settingsButton, symbolLookAndFeel, glyph (FontAwesomeIcons::cog), {});
    setUpButton (stateAButton, abLookAndFeel, {}, "State A");
    setUpButton (stateBButton, baLookAndFeel, {}, "State B");
    setUpButton (copyABButton, toolbarLookAndFeel, "A > B", "Copy A to B");
    setUpButton (copyBAButton, toolbarLookAndFeel, "A < B", "Copy B to A");

    presetBox.setLookAndFeel (&toolbarLookAndFeel);
    presetBox.setEditableText (false);
    presetBox.setJustificationType (juce::Justification::centredLeft);
    addPresetItems();
    presetBox.addListener (this);
    // Item ids are the preset index plus 1, because JUCE reserves id 0 for "nothing selected". No
    // notification is sent, so opening the editor does not select the preset anew through
    // comboBoxChanged.
    presetBox.setSelectedId (manager.getParamManager().getCurrentPreset() + 1, juce::dontSendNotification);
    // Captures no editor; the handler gets what it needs through its arguments.
    presetBox.onMenuResult = [] (int id, juce::Component* parent) { contextMenuClicked (id, parent); };
    addAndMakeVisible (presetBox);

    for (auto* b : { &prevPresetButton, &nextPresetButton })
    {
        b->setButtonText (glyph (b == &prevPresetButton ? FontAwesomeIcons::caretUp : FontAwesomeIcons::caretDown));
        b->setLookAndFeel (&symbolLookAndFeel);
        b->setWantsKeyboardFocus (false);
        b->setMouseClickGrabsKeyboardFocus (false);
        b->setClickingTogglesState (false);
        b->addListener (this);
        addAndMakeVisible (b);
    }

    curtain.setAlwaysOnTop (true);
    addAndMakeVisible (curtain);

    addKeyListener (this);

    manager.getParamManager().forceChanged (2);

    tickCount = 0;
    bannerCycle = 0;
    pendingTicks = 0;

    {
        // Registered before resetTimer is called below, so isLive() already answers true for ticks
        // that follow.
        const juce::ScopedLock sl (m_valid_editors_lock);
        m_valid_editors.insert (this);
    }

    setOpaque (true);
    juce::Component::unfocusAllComponents();

    // The tick rate.
    {
        int rate = EditorSettings::defaultFrameRate;
        juce::String stored;
        if (manager.getConfigValue ("refreshRate", "fps", {}, stored))
            rate = EditorSettings::parseFrameRate (stored);
        else
            manager.setConfigValue ("refreshRate", "fps", juce::String (EditorSettings::defaultFrameRate));
        // parseFrameRate returns 5 to 100, so a stored rate is never negative when it is cast.
        resetTimer (static_cast<unsigned> (rate));
    }
}

QuendalEditor::~QuendalEditor()
{
    // Comes first because ending a drag calls back into the sliders' listener, which still needs
    // the controls and the parameter manager connection.
    editorGoes();
    // Both waits are bounded: up to 5 seconds for the thread, then 500 rounds of 10 ms for ticks
    // still inside the poll.
    timerThread.stopThread (5000);

    // A tick that already entered this editor's poll on another thread
    // finishes first. On the message thread the only such tick is the one
    // this destructor runs inside, which waiting could never end.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        for (int i = 0; i < 500 && pendingTicks.load() > 0; ++i)
            juce::Thread::sleep (10);

    {
        const juce::ScopedLock sl (m_valid_editors_lock);
        m_valid_editors.erase (this);
    }

    // Menus drawn with this editor's look-and-feels; other instances' stay.
    QuendalEditor::dismissOwnMenus();

    if (versionFetcher.isThreadRunning())
        versionFetcher.stopThread (2000);
    versionFetcher.removeListener (this);

    deleteDialog();
    deleteHelpOverlay();
    deleteBanner();

    removeKeyListener (this);
    presetBox.removeListener (this);
    presetBox.onMenuResult = nullptr;

    for (auto* b : { &undoButton, &redoButton, &copyABButton, &copyBAButton, &helpButton, &settingsButton,
                     &stateAButton, &stateBButton, &prevPresetButton, &nextPresetButton })
    {
        // The look-and-feels are members of this editor. They are detached from the controls here,
        // while both still exist, so that no control refers to one already destroyed.
        b->removeListener (this);
        b->setLookAndFeel (nullptr);
    }
    presetBox.setLookAndFeel (nullptr);
    tooltipWindow.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void QuendalEditor::dismissOwnMenus()
{
    // Menus are recognised by the look-and-feel they are drawn with. One opened with a
    // look-and-feel not listed here would stay open.
    OwnMenus::dismiss ({ &contextMenuLookAndFeel, &presetBox.menuLookAndFeel, &toolbarLookAndFeel, &overlayLookAndFeel });
}

bool QuendalEditor::isLive() const
{
    // Looks up the address only. The answer holds for the moment of the call, since the lock is
    // released on return.
    const juce::ScopedLock sl (m_valid_editors_lock);
    return m_valid_editors.count (const_cast<QuendalEditor*> (this)) > 0;
}

//==============================================================================
// Preset box items

void QuendalEditor::addPresetItems()
{
    auto& manager = *paramManager;
    auto& set = manager.getParamManager();
    // Held for the whole walk, so that counts, names and empty slots belong to the same state. The
    // file guard is taken inside it; code needing both must keep this order, or two threads could
    // block each other.
    const juce::ScopedLock ml (manager.getLock());

    const int numPresets = set.getNumPresets();
    const int numFactory = set.getNumFactoryPresets();
    for (int i = 0; i < numFactory; ++i)
        presetBox.addItem (manager.getPresetName (i), i + 1);

    int numUser = 0;
    {
        const juce::ScopedLock fl (DadoParamManager::file_guard);
        numUser = set.getNumUserPresets();
    }
    if (numUser <= 0)
        return;

    bool separatorAdded = false;
    for (int i = numFactory; i < numPresets; ++i)
    {
        // Empty slots are skipped without renumbering. With 10 factory presets, slot 10 empty and
        // slot 11 used, the user preset gets id 12, which comboBoxChanged turns back into 11.
        if (set.isEmptyUserPreset (i))
            continue;
        // Added with the first used slot, so no separator trails the list when all user slots are
        // empty.
        if (! separatorAdded)
        {
            presetBox.addSeparator();
            separatorAdded = true;
        }
        presetBox.addItem (manager.getPresetName (i), i + 1);
    }
}

void QuendalEditor::rebuildPresetItems()
{
    // Silent, or comboBoxChanged could run in the middle of the rebuild. Clearing also drops the
    // selection, which the caller has to set again.
    presetBox.clear (juce::dontSendNotification);
    addPresetItems();
}

//==============================================================================
// Painting and layout

void QuendalEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff000000)); }

void QuendalEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    curtain.setBounds (0, 0, w, h);

    const auto t = EditorLayout::toolbar (w, scale);
    settingsButton.setBounds (t.settings);
    helpButton.setBounds (t.help);
    undoButton.setBounds (t.undo);
    redoButton.setBounds (t.redo);
    // The box is rescaled before it gets its bounds, and only when its scale differs, as plain
    // size changes come through here too.
    if (presetBox.scale != scale)
        presetBox.setScale (scale);
    presetBox.setBounds (t.presetBox);
    prevPresetButton.setBounds (t.prevPreset);
    nextPresetButton.setBounds (t.nextPreset);
    // Both state buttons share one rectangle, and so do both copy buttons, so the two of a pair
    // cover each other when both are visible.
    stateAButton.setBounds (t.state);
    stateBButton.setBounds (t.state);
    copyABButton.setBounds (t.copy);
    copyBAButton.setBounds (t.copy);

    if (helpOverlay != nullptr)
    {
        helpOverlay->setBounds (0, 0, w, h);
        helpOverlay->repaint();
    }
    if (banner != nullptr)
        banner->setBounds (0, 0, w, toolbarHeight);
}

//==============================================================================
// Scale

void QuendalEditor::setScale (float s)
{
    const auto choice = EditorLayout::chooseScale (s);
    scale = choice.scale;
    toolbarHeight = choice.toolbarHeight;

    // Must precede setSize, which calls resized() at once when the size changes and lays the
    // controls out with these scales.
    prepareGFXForScale();

    const auto size = EditorLayout::editorSize (baseWidth, baseHeight, scale, toolbarHeight);
    setSize (size.x, size.y);

    if (helpOverlay != nullptr)
        helpOverlay->setScale (scale);
    if (banner != nullptr)
        banner->setScale (scale);
    // Dialogs are desktop windows outside the editor, so the host's factor, which JUCE applies to
    // the editor itself, is multiplied in: 1.5 in a host at 2 gives 3. The window does not pass
    // its scale on, hence the separate call for the content.
    if (dialog != nullptr)
        dialog->setScale (scale * hostScale);
    if (dialogContent != nullptr)
        dialogContent->setScale (scale * hostScale);

    repaint();
}

void QuendalEditor::chooseScaleByUser (float s)
{
    setScale (s);
    // Taken after setScale, so the scale in effect is stored and not the request: asking for 1.3
    // stores "1.00". If the locale formats it with a comma, parseScale still reads it.
    seenStoredScale = juce::String::formatted ("%.*f", 2, static_cast<double> (scale));
    paramManager->setConfigValue ("ui_scale", "scale", seenStoredScale);
}

void QuendalEditor::prepareGFXForScale()
{
    toolbarLookAndFeel.scale = scale;
    overlayLookAndFeel.scale = scale;
    symbolLookAndFeel.scale = scale;
    baLookAndFeel.scale = scale;
    abLookAndFeel.scale = scale;
    contextMenuLookAndFeel.scale = scale * hostScale;

    for (auto* slider : sliders)
    {
        // Sliders already at this scale are left alone. The others are laid out again explicitly,
        // because their bounds need not change with the scale.
        if (slider == nullptr || slider->scale == scale)
            continue;
        slider->scale = scale;
        slider->resized();
    }
}

void QuendalEditor::setScaleFactor (float f)
{
    // Kept for the next setScale, which sizes dialogs with it; the context menus take it at once.
    hostScale = f;
    contextMenuLookAndFeel.scale = scale * f;
    juce::AudioProcessorEditor::setScaleFactor (f);
}

// Runs the full sizing even when the scale is unchanged, which gives a new editor its first size.
void QuendalEditor::forceScale() { setScale (scale); }

//==============================================================================
// Sliders

int QuendalEditor::getControlParameterIndex (juce::Component& c)
{
    if (auto* bound = dynamic_cast<ParamManagerComponent*> (&c))
        return bound->parameterIndex;
    return -1;
}

void QuendalEditor::updateSliderMode (int sliderMode, int mouseSensitivity, int incrementMode)
{
    // Higher sensitivity means a shorter drag. At 100, k is 0.5, giving a distance of 550 pixels
    // and a velocity factor of 1.35; at 0 they are 950 and 0.6, at 200 they are 150 and 2.1. At
    // 250 the distance would be -50, so the limit of 1 applies.
    const float k = 1.0f - static_cast<float> (mouseSensitivity) / 200.0f;
    // JUCE needs a positive drag distance; a sensitivity beyond the setting's
    // range must not give it a negative one.
    const int dragSensitivity = std::max (1, static_cast<int> (std::floor (800.0f * k)) + 150);
    const auto swapModifiers = static_cast<juce::ModifierKeys::Flags> (juce::ModifierKeys::ctrlModifier
                                                                       | juce::ModifierKeys::altModifier);

    for (auto* slider : sliders)
    {
        if (slider == nullptr)
            continue;
        slider->setVelocityBasedMode (sliderMode == 0 && incrementMode != 1);
        slider->setMouseDragSensitivity (dragSensitivity);
        slider->setVelocityModeParameters ((1.0 - k) * 1.5 + 0.6, 1, 0.02, false, swapModifiers);
        slider->swapContinuousStepped = (incrementMode == 1);
    }
}

void QuendalEditor::disableSliderTextEditing()
{
    // Only the read-only flag changes; position and size are passed back as they are, since JUCE
    // sets them all in one call.
    for (auto* slider : sliders)
        if (slider != nullptr)
            slider->setTextBoxStyle (slider->getTextBoxPosition(), true, slider->getTextBoxWidth(),
                                     slider->getTextBoxHeight());
}

namespace
{
int boundIndexOf (juce::Slider* s)
{
    // The cast also fails for a null pointer or another slider type. The callbacks below take the
    // resulting -1 as "not bound" and do nothing.
    auto* slider = dynamic_cast<BetterSlider*> (s);
    return slider != nullptr ? slider->parameterIndex : -1;
}
} // namespace

void QuendalEditor::sliderValueChanged (juce::Slider* s)
{
    const int index = boundIndexOf (s);
    if (index >= 0)
        quendalProcessor.setParameterNotifyingHost (index, static_cast<float> (s->getValue()));
}

void QuendalEditor::sliderDragStarted (juce::Slider* s)
{
    const int index = boundIndexOf (s);
    if (index < 0)
        return;
    // The host's gesture opens before the parameter is touched, and sliderDragEnded undoes both in
    // reverse order. Each start needs its end, which is why endDrag exists.
    quendalProcessor.beginParameterChangeGesture (index);
    paramManager->touchParameterFromUI (index);
}

void QuendalEditor::sliderDragEnded (juce::Slider* s)
{
    const int index = boundIndexOf (s);
    if (index < 0)
        return;
    paramManager->releaseParameterFromUI (index);
    quendalProcessor.endParameterChangeGesture (index);
}

juce::Component* QuendalEditor::componentBeingDragged() const
{
    // Mouse state belongs to the message thread. On another thread, as when the destructor runs
    // there, no drag is reported.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return nullptr;
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    auto* pressed = source.isDragging() ? source.getComponentUnderMouse() : nullptr;
    // Only a component inside this editor counts, so a drag in another instance's window is left
    // alone.
    return pressed != nullptr && isParentOf (pressed) ? pressed : nullptr;
}

bool QuendalEditor::endDrag()
{
    auto* peer = getPeer();
    if (peer == nullptr || componentBeingDragged() == nullptr)
        return false;
    // JUCE's own handling of a release: its buttons go, then the event.
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    // The buttons are cleared before the event is sent, because JUCE recognises a release by their
    // absence. The pressed slider then gets its normal mouse-up and reports the end of its drag.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
    peer->handleMouseEvent (source.getType(), peer->globalToLocal (source.getScreenPosition()),
                            juce::ModifierKeys::currentModifiers, juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    return true;
}

void QuendalEditor::editorGoes()
{
    // May be called more than once: the mark is set the first time only, and a later endDrag finds
    // no drag to end.
    if (! going.has_value())
        going.emplace();
    endDrag();
}

void QuendalEditor::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &presetBox)
        return;
    const int id = presetBox.getSelectedId();
    if (id == 0)
        return;
    // Must be taken before the preset changes the values, since reportValuesToHost needs the
    // earlier state. Id 12 selects preset 11.
    const auto before = captureHostView();
    paramManager->selectPresetFromUI (id - 1);
    reportValuesToHost (before);
    quendalProcessor.updateHostDisplay();
}

void QuendalEditor::updateControlsState() {}
