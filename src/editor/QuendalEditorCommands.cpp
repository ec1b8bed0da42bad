#include "editor/QuendalEditor.h"

#include "editor/Clipboard.h"
#include "editor/DialogCover.h"
#include "editor/DynamicHelpOverlay.h"
#include "editor/PresetConfirmOverlays.h"
#include "editor/PresetNameOverlays.h"
#include "editor/SettingsOverlay.h"
#include "editor/SharePresetOverlay.h"
#include "params/ParamFlags.h"
#include "params/ParamText.h"
#include "processor/ProductInfo.h"
#include "processor/QuendalProcessor.h"

#include <algorithm>
#include <memory>
#include <vector>

//==============================================================================
// Telling the host

QuendalEditor::HostView QuendalEditor::captureHostView() const
{
    HostView view;
    auto& set = paramManager->getParamManager();
    const juce::ScopedLock ml (paramManager->getLock());
    view.values.resize (static_cast<size_t> (std::max (0, set.size())));
    for (int i = 0; i < set.size(); ++i)
        if (const auto* p = set[i])
            view.values[static_cast<size_t> (i)] = p->getNormalizedValue();
    view.preset = set.getCurrentPreset();
    view.presetName = paramManager->getCurrentPresetName();
    return view;
}

bool QuendalEditor::reportValuesToHost (const HostView& before)
{
    // What the controls derive from the command's values (a curve's knob
    // taking its points' mean) is derived here, inside the command, and told
    // with the command's own values, as the user's action. Derived at the
    // next tick, it reached the host after them, not as an edit: a host that
    // hands each reported value back with its next block (Ardour 7.3) then
    // brought the command's value back over the derived one, a change the
    // curve followed by moving its points as the user's edit, which recorded
    // a step of its own and dropped the redo steps.
    paramManager->keepIndicesWrittenAsPartOfChange();
    takeCommandChanges();
    const auto derived = paramManager->takeIndicesWrittenAsPartOfChange();

    // The values the command moved. Loading a state rewrites every value and
    // marks each for the host; one that came out as it was is no news. The
    // host is called outside the manager's lock, as its listeners may call back.
    std::vector<int> moved;
    {
        auto& set = paramManager->getParamManager();
        const juce::ScopedLock ml (paramManager->getLock());
        // A derived value went to the host's copy only; the command tells it.
        for (const int index : derived)
            if (auto* p = set[index])
                p->forceChanged (ChangedBit::Host);
        for (int i = 0; i < set.size(); ++i)
        {
            auto* p = set[i];
            if (p == nullptr || (p->getChangedBits() & ChangedBit::Host) == 0)
                continue;
            const auto k = static_cast<size_t> (i);
            if (k < before.values.size() && p->getNormalizedValue() == before.values[k])
                p->clearChangedBits (ChangedBit::Host);
            else
                moved.push_back (i);
        }
    }

    // Each value arrives inside its own gesture, as a user's edit does, so a
    // host writing automation records an undo or a preset change like any
    // other change the user made.
    for (const int index : moved)
        quendalProcessor.beginParameterChangeGesture (index);

    quendalProcessor.notifyHost();

    for (const int index : moved)
        quendalProcessor.endParameterChangeGesture (index);
    return ! moved.empty();
}

void QuendalEditor::reportCommandToHost (const HostView& before)
{
    const bool valuesSent = reportValuesToHost (before);
    const bool presetChanged = paramManager->getParamManager().getCurrentPreset() != before.preset
                               || paramManager->getCurrentPresetName() != before.presetName;
    if (valuesSent || presetChanged)
        quendalProcessor.updateHostDisplay();
}

bool QuendalEditor::isCurrentPresetUserPreset() const
{
    const auto& set = paramManager->getParamManager();
    const juce::ScopedLock ml (paramManager->getLock());
    const int current = set.getCurrentPreset();
    return current >= set.getNumFactoryPresets() && ! set.isEmptyUserPreset (current);
}

//==============================================================================
// Toolbar buttons

void QuendalEditor::buttonClicked (juce::Button* b)
{
    auto& manager = *paramManager;
    auto& set = manager.getParamManager();
    const bool command = b == &undoButton || b == &redoButton || b == &prevPresetButton || b == &nextPresetButton
                         || b == &stateAButton || b == &stateBButton || b == &copyABButton || b == &copyBAButton;
    const auto before = command ? captureHostView() : HostView();

    if (b == &undoButton || b == &redoButton || b == &prevPresetButton || b == &nextPresetButton)
    {
        bool changed = false;
        if (b == &undoButton)
            changed = manager.undo();
        else if (b == &redoButton)
            changed = manager.redo();
        else if (b == &prevPresetButton)
            changed = manager.prevPresetFromUI();
        else
            changed = manager.nextPresetFromUI();

        // Nothing to undo or no preset further on: the host hears nothing.
        if (changed)
            reportCommandToHost (before);
    }
    else if (b == &stateAButton || b == &stateBButton)
    {
        // The button shown names the active state; a click switches to the
        // other one. A stale click (the state already switched, or A and B
        // linked, when the button is disabled) leaves everything as it is.
        const bool toB = b == &stateAButton;
        bool canSwitch = false;
        {
            const juce::ScopedLock ml (manager.getLock());
            canSwitch = ! set.isABLinked() && set.isBActive() != toB;
        }
        if (! canSwitch)
            return;
        if (toB)
            manager.setBFromUI();
        else
            manager.setAFromUI();
        reportValuesToHost (before);
    }
    else if (b == &copyABButton || b == &copyBAButton)
    {
        // Copying between equal, unlinked states would change nothing but
        // leave an undo step behind (the button is disabled then).
        bool canCopy = false;
        {
            const juce::ScopedLock ml (manager.getLock());
            canCopy = set.isABLinked() || ! set.isABEqual();
        }
        if (! canCopy)
            return;
        if (b == &copyABButton)
            manager.copyABFromUI();
        else
            manager.copyBAFromUI();
        reportValuesToHost (before);
    }
    else if (b == &helpButton)
    {
        toggleHelp();
    }
    else if (b == &settingsButton)
    {
        openSettings();
    }
}

void QuendalEditor::toggleHelp()
{
    // The button toggles itself before this runs: its state is the wish.
    if (helpButton.getToggleState())
    {
        auto overlay = std::make_unique<DynamicHelpOverlay>();
        createHelpContent (overlay.get());
        overlay->setScale (scale);
        addDynamicHelpOverlay (overlay.release());
    }
    else if (helpOverlay != nullptr)
    {
        deleteHelpOverlay();
    }
}

void QuendalEditor::openSettings()
{
    const int incrementMode = configValue ("sliderIncrement", "mode").getIntValue();
    const int latency = quendalProcessor.isLatencyChanged (false) ? quendalProcessor.getLatencySamplesValue()
                                                                   : quendalProcessor.getLatencySamples();
    auto& global = quendalProcessor.m_global_params;

    auto overlay = std::make_unique<SettingsOverlay> ("SETTINGS", quendalProcessor.wrapperType, paramManager, this);
    overlay->reset (global[GlobalParamList::sliderMode]->getValueInt(),
                    global[GlobalParamList::mouseSensitivity]->getValueInt(), incrementMode,
                    global[GlobalParamList::checkForUpdate]->getValueBool(),
                    global[GlobalParamList::showUpdateNotifications]->getValueBool(), scale, latency,
                    quendalProcessor.getLastSampleRate(), quendalProcessor.isAlwaysHighestQuality());
    createDialog (overlay.release(), false, {}, true);
}

//==============================================================================
// The context menu

void QuendalEditor::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! e.mods.isRightButtonDown())
        return;

    // Shown from the message loop, after the click has been handled; the
    // editor may be gone by then.
    juce::Component::SafePointer<QuendalEditor> self (this);
    juce::MessageManager::callAsync (
        [self]
        {
            if (self != nullptr)
                self->showGlobalContextMenu (juce::PopupMenu());
        });
}

void QuendalEditor::showGlobalContextMenu (const juce::PopupMenu& extra)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto screen = source.getScreenPosition();
    const auto now = juce::Time::getCurrentTime();
    const auto local = getLocalPoint (nullptr, screen);
    const juce::MouseEvent e (source, local, juce::ModifierKeys::getCurrentModifiers(),
                              juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                              juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                              juce::MouseInputSource::defaultTiltY, this, this, now, local, now, 1, false);
    showGlobalContextMenu (e, extra);
}

juce::PopupMenu QuendalEditor::createContextMenu (const juce::PopupMenu& extra)
{
    juce::PopupMenu menu (extra);
    menu.setLookAndFeel (&contextMenuLookAndFeel);

    menu.addSectionHeader ("User Interface Scale");
    menu.addItem (scale100Id, "100%", true, scale == 1.0f);
    menu.addItem (scale125Id, "125%", true, scale == 1.25f);
    menu.addItem (scale150Id, "150%", true, scale == 1.5f);
    menu.addItem (scale200Id, "200%", true, scale == 2.0f);
    menu.addSeparator();
    menu.addItem (renameInstanceId, "Instance: " + quendalProcessor.getInstanceName());
    menu.addSeparator();
    menu.addItem (PresetComboBox::copyState, "Copy State (Ctrl+C)");
    menu.addItem (PresetComboBox::pasteState, "Paste State (Ctrl+V)");
    menu.addItem (PresetComboBox::shareState, "Share State...");
    menu.addSeparator();
    menu.addItem (screenshotId, "Save Screenshot to Desktop");
    return menu;
}

void QuendalEditor::showGlobalContextMenu (const juce::MouseEvent&, const juce::PopupMenu& extra)
{
    auto menu = createContextMenu (extra);
    dismissOwnMenus();

    const auto at = juce::Desktop::getMousePosition();
    juce::Component::SafePointer<QuendalEditor> self (this);
    // The menu takes the keys while it is open (its callback holds them).
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ at.x, at.y, 1, 1 }),
                        [self, keyboard = NativeWindow::takeKeyboard (*this)] (int result) mutable
                        {
                            keyboard.reset();
                            // A menu that outlived its editor, or was dismissed, does nothing.
                            if (self != nullptr && result != 0)
                                contextMenuClicked (result, self.getComponent());
                        });
}

void QuendalEditor::contextMenuClicked (int id, juce::Component* c)
{
    if (auto* editor = dynamic_cast<QuendalEditor*> (c))
        editor->handleContextMenuClick (id, c);
}

void QuendalEditor::handleContextMenuClick (int id, juce::Component*)
{
    auto& manager = *paramManager;
    auto& set = manager.getParamManager();
    const auto show = [this] (WindowOverlay* content) { createDialog (content, false, {}, true); };

    switch (id)
    {
        case PresetComboBox::resetToOriginal:
        {
            const auto before = captureHostView();
            manager.resetCurrentPresetFromUI();
            reportCommandToHost (before);
            break;
        }

        case PresetComboBox::saveAsNewUserPreset:
        {
            int slot = -1;
            {
                const juce::ScopedLock ml (manager.getLock());
                const juce::ScopedLock fl (DadoParamManager::file_guard);
                slot = set.getFreeUserPreset (manager.getConfigFileName());
            }
            if (slot == -1)
                show (new CannotCreatePresetOverlay ("ALL USER PRESET SLOTS IN USE"));
            else
                show (new AddUserPresetOverlay ("CREATE USER PRESET", paramManager));
            break;
        }

        case PresetComboBox::overwriteUserPreset:
        {
            // A factory preset is never overwritten or renamed.
            if (! isCurrentPresetUserPreset())
                break;
            auto overlay = std::make_unique<OverwriteUserPresetOverlay> ("OVERWRITE USER PRESET", paramManager);
            overlay->reset (manager.getCurrentPresetName());
            show (overlay.release());
            break;
        }

        case PresetComboBox::deleteUserPreset:
        {
            if (! isCurrentPresetUserPreset())
                break;
            auto overlay = std::make_unique<DeleteUserPresetOverlay> ("DELETE USER PRESET");
            overlay->reset (set.getCurrentPreset(), manager.getCurrentPresetName());
            show (overlay.release());
            break;
        }

        case PresetComboBox::copyState: copy(); break;

        case PresetComboBox::pasteState: paste(); break;

        case PresetComboBox::shareState:
        {
            auto overlay = std::make_unique<SharePresetOverlay> ("SHARE PRESET");
            overlay->reset (getStateCode());
            show (overlay.release());
            break;
        }

        case PresetComboBox::saveAsDefault:
            show (new OverwriteDefaultPresetOverlay ("OVERWRITE DEFAULT PRESET"));
            break;

        case PresetComboBox::revertDefault:
        {
            // Without a stored default there is nothing to revert; reverting
            // would only throw the current preset and its edits away.
            bool stored = false;
            {
                const juce::ScopedLock ml (manager.getLock());
                stored = set.getNumPresets() > 0 && set.getPreset (0).stored;
            }
            if (stored)
                show (new RevertDefaultPresetOverlay ("REVERT DEFAULT PRESET"));
            break;
        }

        case scale100Id: chooseScaleByUser (1.0f); break;
        case scale125Id: chooseScaleByUser (1.25f); break;
        case scale150Id: chooseScaleByUser (1.5f); break;
        case scale200Id: chooseScaleByUser (2.0f); break;

        case renameInstanceId: show (new EditInstanceNameOverlay ("RENAME INSTANCE", &quendalProcessor)); break;

        default: break; // 0 (dismissed), the screenshot and ids of a derived editor
    }
}

//==============================================================================
// Keyboard

bool QuendalEditor::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // An open dialog of this editor takes its input.
    if (! key.getModifiers().isCtrlDown() || DialogCover::isCovered (*this))
        return false;

    // Letters arrive in either case, depending on the window system and Shift.
    const int code = key.getKeyCode();
    if (code == 'C' || code == 'c')
    {
        copy();
        return true;
    }
    if (code == 'V' || code == 'v')
    {
        paste();
        return true;
    }
    return false;
}

//==============================================================================
// The state code

juce::String QuendalEditor::getStateCodeTag() { return juce::String (ProductInfo::name).removeCharacters (" "); }

juce::String QuendalEditor::getStateCode() const
{
    juce::XmlElement element (getStateCodeTag());
    paramManager->getStateForCopy (element);

    juce::MemoryOutputStream out (256);
    element.writeTo (out, juce::XmlElement::TextFormat().singleLine().withoutHeader());
    return out.toUTF8();
}

void QuendalEditor::copy() { Clipboard::copyText (getStateCode()); }

void QuendalEditor::paste() { paste (juce::SystemClipboard::getTextFromClipboard()); }

void QuendalEditor::paste (const juce::String& text)
{
    const auto refused = [this] {
        showProblemBanner ("Nothing pasted: the clipboard holds no " + juce::String (ProductInfo::name) + " state code.",
                           infoBannerTimeoutMs);
    };
    // Clipboard text is anybody's: the length and the encoding are checked
    // before anything walks the text (malformed UTF-8 would lead the toolkit's
    // string functions past its end), and the manager takes only a single
    // element of our name, else nothing.
    if (! ParamText::isValidUtf8 (text) || text.getNumBytesAsUTF8() > static_cast<size_t> (maxStateCodeBytes))
    {
        refused();
        return;
    }
    const auto code = text.trim();

    auto& manager = *paramManager;
    const auto before = captureHostView();

    // Parameters the code does not name take their defaults, so that a code
    // reproduces the state it was made from (a "_Partial_" code keeps them).
    if (! manager.setStateFromCode (code, getStateCodeTag(), true))
    {
        refused();
        return;
    }
    reportCommandToHost (before);

    const auto presetName = ShareCode::presetNameOf (code).trim();
    if (presetName.isNotEmpty())
        createUserPresetFromPaste (presetName);
}

void QuendalEditor::createUserPresetFromPaste (const juce::String& name)
{
    auto& manager = *paramManager;
    auto& set = manager.getParamManager();

    // A preset that already bears the name is never overwritten by a paste:
    // the values are loaded, the presets stay as they are.
    if (! NameRules::canCreatePreset (name, paramManager))
        return;

    int slot = -1;
    {
        const juce::ScopedLock ml (manager.getLock());
        const juce::ScopedLock fl (DadoParamManager::file_guard);
        slot = set.getFreeUserPreset (manager.getConfigFileName());
    }
    if (slot == -1)
    {
        // The code asked for a preset the user will look for: say why there is none.
        createDialog (new CannotCreatePresetOverlay ("ALL USER PRESET SLOTS IN USE"), false, {}, true);
        return;
    }
    if (manager.saveCurrentFactoryPresetAsUserFromUI (slot, name))
        quendalProcessor.updateHostDisplay();
    else
        reportPresetFailure ("Preset \"" + name + "\" not saved");
}
