#include "editor/QuendalEditor.h"

#include "editor/DynamicHelpOverlay.h"
#include "editor/NativeWindow.h"
#include "processor/QuendalProcessor.h"

std::atomic<std::uint32_t> QuendalEditor::TimerThread::last_release_ms { 0 };

//==============================================================================
QuendalEditor::TimerThread::TimerThread() : juce::Thread ("") {}

QuendalEditor::TimerThread::~TimerThread() { stopThread (5000); }

void QuendalEditor::TimerThread::run()
{
    while (! threadShouldExit())
    {
        wait (static_cast<int> (periodMs));
        if (threadShouldExit())
            return;

        // Another editor released a tick in this millisecond or the one before:
        // step aside so the two do not reach the message thread together.
        const auto now = juce::Time::getMillisecondCounter();
        const auto last = last_release_ms.load();
        if (last == now || last == now - 1)
            wait (2);
        if (threadShouldExit())
            return;

        juce::MessageManager::MessageBase::Ptr message (new TimerThreadMessage (owner, ownerSerial));
        auto* tick = static_cast<TimerThreadMessage*> (message.get());

        // A message loop that no longer takes messages gets none; the next
        // period tries again.
        if (message->post())
        {
            for (int slice = 0; slice < answerSlices && ! threadShouldExit(); ++slice)
                if (tick->done.wait (answerSliceMs))
                    break;
        }

        if (threadShouldExit())
            return;

        last_release_ms.exchange (juce::Time::getMillisecondCounter());
    }
}

//==============================================================================
QuendalEditor::TimerThreadMessage::TimerThreadMessage (QuendalEditor* ownerToTick, std::uint64_t ownerSerial)
    : owner (ownerToTick), serial (ownerSerial), done (false)
{
}

QuendalEditor::TimerThreadMessage::~TimerThreadMessage() = default;

void QuendalEditor::TimerThreadMessage::messageCallback()
{
    const auto isOwnerLive = [this]
    { return owner != nullptr && m_valid_editors.count (owner) > 0 && owner->serial == serial; };

    {
        const juce::ScopedLock sl (m_valid_editors_lock);
        if (! isOwnerLive())
        {
            done.signal();
            return;
        }
        ++owner->pendingTicks;
    }

    owner->tickThread = std::this_thread::get_id();
    owner->timerCallback();

    {
        const juce::ScopedLock sl (m_valid_editors_lock);
        if (isOwnerLive())
            --owner->pendingTicks;
    }
    done.signal();
}

//==============================================================================
void QuendalEditor::resetTimer (unsigned int rate)
{
    rate = EditorSettings::clampFrameRate (rate);
    frameRate = static_cast<int> (rate);

    timerThread.stopThread (5000);
    timerThread.owner = this;
    timerThread.ownerSerial = serial;
    timerThread.periodMs = EditorSettings::periodMsFor (rate);
    timerThread.startThread();
}

//==============================================================================
// The poll

void QuendalEditor::timerCallback()
{
    // Keys and clicks that a reply brought in with it are handled now, not
    // whenever the next event comes. What they do may end this editor.
    const juce::Component::SafePointer<QuendalEditor> self (this);
    NativeWindow::handleEventsReadAhead();
    if (self == nullptr)
        return;

    auto& manager = *paramManager;
    auto& set = manager.getParamManager();
    auto& global = quendalProcessor.m_global_params;

    // 1. Start-up: the curtain fades at tick 3 and goes at tick 4.
    if (tickCount < lastCountedTick)
    {
        ++tickCount;
        if (tickCount == curtainHalfTick)
            curtain.setAlpha (0.5f);
        else if (tickCount == curtainGoneTick)
            removeChildComponent (&curtain);

        // 2. The first version check, once in an editor's life.
        if (tickCount == firstVersionCheckTick && global[GlobalParamList::checkForUpdate]->getValueInt() == 1)
            checkProductUpdateExists (true);
    }

    // 3. Another instance (or this one) changed the shared configuration. The
    // scale follows only a stored scale that really changed: other settings,
    // or an editor that opened clamped, leave what this one shows alone.
    if (manager.takeConfigChanges().touches ("ui_scale", "scale"))
    {
        juce::String stored;
        const bool found = manager.getConfigValue ("ui_scale", "scale", {}, stored);
        if (! found)
            stored = {};
        if (stored != seenStoredScale)
        {
            seenStoredScale = stored;
            const float storedScale = found ? EditorSettings::parseScale (stored, 2.0f) : 1.0f;
            if (EditorLayout::chooseScale (storedScale).scale != scale)
                setScale (storedScale);
        }
    }

    // 4. Pending parameter changes (and host writes that found the values
    //    busy) go to the DSP, while the audio is stopped (while it runs, its
    //    next block takes them).
    if (manager.isChangedAny (1) || quendalProcessor.hasWaitingHostWrites())
        quendalProcessor.processParametersChangeWhileAudioStopped();

    //    A drag under way in a window the host has hidden (as Ardour and
    //    Carla close a plug-in's window) ends: its release never comes.
    if (getPeer() != nullptr && componentBeingDragged() != nullptr && ! NativeWindow::isViewable (*this))
    {
        endDrag();
        if (self == nullptr)
            return;
    }

    //    The host learns what the plug-in changed on its own, from its own
    //    thread, while this editor is on screen in the host's window (see
    //    QuendalAudioProcessor::deliverHostRequests).
    if (getPeer() != nullptr)
        quendalProcessor.deliverHostRequests();

    // 5. Global settings changed by another instance.
    global.idleCheck();

    // 6. Slider settings.
    {
        auto* sliderMode = global[GlobalParamList::sliderMode];
        auto* mouseSensitivity = global[GlobalParamList::mouseSensitivity];
        if (sliderMode->isChangedReset (2) || mouseSensitivity->isChangedReset (2) || sliderModeDirty)
        {
            const int incrementMode = configValue ("sliderIncrement", "mode").getIntValue();
            updateSliderMode (sliderMode->getValueInt(), mouseSensitivity->getValueInt(), incrementMode);
            sliderModeDirty = false;
        }
    }

    // 7. and 8. Toolbar states and the preset box's menu flags.
    {
        const juce::ScopedLock ml (manager.getLock());
        const bool undoOn = manager.undoEnabled;
        undoButton.setEnabled (undoOn && manager.undoInfo.canUndo());
        redoButton.setEnabled (undoOn && manager.undoInfo.canRedo());

        const bool bActive = set.isBActive();
        const bool linked = set.isABLinked();
        const bool copyEnabled = manager.abEqual ? linked : true;
        copyABButton.setEnabled (copyEnabled);
        copyABButton.setVisible (! bActive);
        copyBAButton.setEnabled (copyEnabled);
        copyBAButton.setVisible (bActive);
        stateAButton.setEnabled (! linked);
        stateAButton.setVisible (! bActive);
        stateBButton.setEnabled (! linked);
        stateBButton.setVisible (bActive);

        const int current = set.getCurrentPreset();
        const int numFactory = set.getNumFactoryPresets();
        presetBox.resetEnabled = manager.changedByUser;
        presetBox.deleteEnabled = current >= numFactory && ! set.isEmptyUserPreset (current);
        presetBox.overwriteEnabled = presetBox.deleteEnabled;
        {
            const juce::ScopedLock fl (DadoParamManager::file_guard);
            presetBox.extendedMenu = set.getNumUserPresets() > 0;
        }
        presetBox.revertEnabled = set.getNumPresets() > 0 && set.getPreset (0).stored;

        prevPresetButton.setEnabled (set.canPrevPreset());
        nextPresetButton.setEnabled (set.canNextPreset());
    }

    // 9. Undo and redo texts.
    if (manager.isUndoRedoChanged (true))
    {
        const bool undoOn = manager.undoEnabled;
        undoButton.setTooltip (undoOn && manager.undoInfo.canUndo() ? manager.getUndoItemText (0) : juce::String());
        redoButton.setTooltip (undoOn && manager.undoInfo.canRedo() ? manager.getRedoItemText (0) : juce::String());
    }

    // 10. The preset list changed (a user preset was added, renamed or deleted).
    {
        bool listChanged = false;
        int current = 0;
        {
            const juce::ScopedLock ml (manager.getLock());
            listChanged = set.isPresetListChanged (true);
            current = set.getCurrentPreset();
        }
        if (listChanged)
        {
            rebuildPresetItems();
            presetBox.setSelectedId (current + 1, juce::dontSendNotification);
            presetBox.setText (manager.getCurrentPresetName(), juce::dontSendNotification);
        }
    }

    // 11. The current preset changed.
    {
        bool currentChanged = false;
        int current = 0;
        {
            const juce::ScopedLock ml (manager.getLock());
            currentChanged = set.isCurrentPresetChanged (true);
            current = set.getCurrentPreset();
        }
        if (currentChanged)
            presetBox.setSelectedId (current + 1, juce::dontSendNotification);
    }

    // 12.
    updateControlsState();

    // 13. Latency.
    if (quendalProcessor.isLatencyChanged (true))
        showBanner (juce::Colours::greenyellow.withSaturation (0.5f),
                    "Plugin latency changed to " + juce::String (quendalProcessor.getLatencySamples()) + " samples.", {},
                    true, latencyBannerMs);

    // 14. The update banner: looked at every 200 ticks, shown at most once a day.
    bannerCycle = (bannerCycle + 1) % bannerCycleLength;
    if (updateAvailable && banner == nullptr && helpOverlay == nullptr && bannerCycle == bannerCycleSlot
        && global[GlobalParamList::showUpdateNotifications]->getValueInt() == 1)
    {
        const auto last = configValue ("last_update_check", "last_popup_time").getLargeIntValue();
        const auto now = juce::Time::currentTimeMillis();
        if (VersionCheck::isDue (last, now))
        {
            manager.setConfigValue ("last_update_check", "last_popup_time", juce::String (now));
            showBanner (juce::Colours::yellowgreen,
                        "Version " + latestVersion + " now available! Click here to open the product page.",
                        "updateNotificationBanner_download", true, 0);
            updateAvailable = false;
        }
    }

    // 15. Help areas follow the layout.
    if (helpOverlay != nullptr)
        createHelpContent (helpOverlay);

    // 16. A parameter's description changed: bind its slider again.
    for (auto* slider : sliders)
    {
        if (slider == nullptr || slider->parameterIndex < 0)
            continue;
        auto* parameter = manager.getParameter (slider->parameterIndex);
        if (parameter != nullptr && parameter->isChangedReset (0x40000))
        {
            slider->setParameterInfo (parameter, slider->parameterIndex);
            slider->updateText();
            slider->repaint();
        }
    }

    // 17.
    quendalProcessor.flushAsyncRequests();
}
