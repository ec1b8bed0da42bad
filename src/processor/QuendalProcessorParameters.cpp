#include "processor/QuendalProcessor.h"
#include "processor/vst3/HostControllerView.h"
#include "processor/vst3/JuceClientReliance.h"

namespace
{
// Set on a thread once it has run an audio pass.
thread_local bool isAudioThread = false;

constexpr int maxSweeps = 3;
constexpr int samplesPerDelivery = 32;
constexpr int fastPositionLimit = 1000000000;

// Reads and clears a parameter's signal-path bit; false for an empty slot.
bool takeDSPChange (ParamManager& set, int index)
{
    // A plain load first: the pass looks at every parameter on every audio
    // block and almost none has changed, so the locked read-modify-write that
    // clears the bit runs only for those that have. A bit set after the load
    // is taken by the next pass, as it would be had it been set after the
    // clearing.
    auto* p = set[index];
    return p != nullptr && p->isChanged (ChangedBit::DSP) && p->isChangedReset (ChangedBit::DSP);
}

// Runs fn for every dynamic band parameter with its change index.
template <typename Fn>
void forEachDynamicBandIndex (const ParamManager& set, Fn&& fn)
{
    if (! set.hasBandParameters())
        return;
    const int first = set.getStaticBandCount();
    const int bands = set.getNumBands();
    set.forEachRegisteredMember ([&] (int member) {
        for (int band = first; band < bands; ++band)
            fn (ParamManager::firstBandAddress + member + 100 * band);
    });
}
} // namespace

//==============================================================================
// Host parameter objects

QuendalAudioProcessor::QuendalAudioProcessorParameter::QuendalAudioProcessorParameter (QuendalAudioProcessor& processor, int index)
    : m_processor (processor), m_index (index)
{
}

const Parameter& QuendalAudioProcessor::QuendalAudioProcessorParameter::parameter() const
{
    const auto* p = m_processor.m_dado_param_manager.getParamManager()[m_index];
    return p != nullptr ? *p : ParamList::fake_parameter;
}

float QuendalAudioProcessor::QuendalAudioProcessorParameter::getValue() const
{
    // A write that is still waiting for the lock is what the host last said.
    float deferred = 0.0f;
    if (m_processor.getDeferredHostWrite (m_index, deferred))
        return deferred;

    const float normalized = parameter().getNormalizedValue();
    if (this == m_processor.m_bypass_parameter)
        return (m_processor.m_host_bypassed.load() || normalized != 0.0f) ? 1.0f : 0.0f;
    return m_processor.m_dado_param_manager.translateNormalizedValueToDAW (m_index, normalized);
}

void QuendalAudioProcessor::QuendalAudioProcessorParameter::setValue (float newValue)
{
    if (const auto loadsSeen = m_processor.admitHostWrite (m_index, newValue))
        m_processor.commitHostWrite (m_index, newValue, *loadsSeen);
}

float QuendalAudioProcessor::QuendalAudioProcessorParameter::getDefaultValue() const
{
    const auto& p = parameter();
    return p.logicalToNormalized (p.getDefaultValue());
}

juce::String QuendalAudioProcessor::QuendalAudioProcessorParameter::getName (int) const
{
    return parameter().getName();
}

juce::String QuendalAudioProcessor::QuendalAudioProcessorParameter::getLabel() const
{
    return parameter().getLabel();
}

int QuendalAudioProcessor::QuendalAudioProcessorParameter::getNumSteps() const
{
    return isDiscrete() ? parameter().getStepsCount() : juce::AudioProcessor::getDefaultNumParameterSteps();
}

bool QuendalAudioProcessor::QuendalAudioProcessorParameter::isDiscrete() const
{
    return parameter().getStepsCount() != 0;
}

bool QuendalAudioProcessor::QuendalAudioProcessorParameter::isBoolean() const
{
    return parameter().getStepsCount() == 2;
}

juce::String QuendalAudioProcessor::QuendalAudioProcessorParameter::getText (float normalisedValue, int) const
{
    return parameter().normalizedToText (m_processor.m_dado_param_manager.translateNormalizedValueFromDAW (m_index, normalisedValue));
}

float QuendalAudioProcessor::QuendalAudioProcessorParameter::getValueForText (const juce::String& text) const
{
    float normalized = 0.0f;
    if (parameter().textToNormalized (text, normalized))
        return m_processor.m_dado_param_manager.translateNormalizedValueToDAW (m_index, normalized);
    // Text that does not parse leaves the parameter where it is.
    return getValue();
}

bool QuendalAudioProcessor::QuendalAudioProcessorParameter::isOrientationInverted() const
{
    return (flags() & ParamFlag::Inverted) != 0;
}

bool QuendalAudioProcessor::QuendalAudioProcessorParameter::isAutomatable() const
{
    return (flags() & ParamFlag::NotAutomatable) == 0;
}

bool QuendalAudioProcessor::QuendalAudioProcessorParameter::isMetaParameter() const
{
    return (flags() & ParamFlag::Meta) != 0;
}

juce::String QuendalAudioProcessor::QuendalAudioProcessorParameter::getCurrentValueAsText() const
{
    return parameter().getValueText();
}

juce::StringArray QuendalAudioProcessor::QuendalAudioProcessorParameter::getAllValueStrings() const
{
    const auto& p = parameter();
    juce::StringArray texts;
    if (p.getStepsCount() == 0)
        return texts;
    for (int v = p.getMinValueInt(); v <= p.getMaxValueInt(); ++v)
        texts.add (p.logicalToText (v));
    return texts;
}

void QuendalAudioProcessor::LatencyAsyncUpdater::handleAsyncUpdate()
{
    m_processor.setLatencySamples (m_processor.m_latency_samples.load());
}

//==============================================================================
// Copies of host writes queued before a state load

std::optional<std::uint32_t> QuendalAudioProcessor::admitHostWrite (int hostIndex, float hostValue)
{
    // The copies arrive as a block's queued changes, which JUCE's VST3 layer
    // hands to the parameters before it calls processBlock.
    // Read before the check: a load that ends after it shows in the count.
    const auto loadsSeen = m_host_copies->loadsDone();
    // Any write of a block the host had begun handing over before a load
    // that has ended since (asked first: it follows every write of a block).
    if (isAudioThread && m_host_copies->isInABlockBegunBeforeALoad())
        return std::nullopt;
    // The copy, brought by an audio block, of a host write that a state
    // load has replaced since.
    if (hostIndex >= 0 && m_host_copies->isStaleCopy (static_cast<size_t> (hostIndex), hostValue))
        return std::nullopt;
    // A value the host was told and hands back after the plug-in changed it
    // again (see m_told).
    if (hostIndex >= 0 && hostIndex < static_cast<int> (m_host_parameters.size())
        && m_changed_since_told[static_cast<size_t> (hostIndex)].load (std::memory_order_acquire)
        && m_told[static_cast<size_t> (hostIndex)].load (std::memory_order_relaxed) == hostValue)
        return std::nullopt;
    return loadsSeen;
}

void QuendalAudioProcessor::commitHostWrite (int hostIndex, float hostValue, std::uint32_t loadsSeen)
{
    if (hostIndex < 0 || hostIndex >= static_cast<int> (m_host_parameters.size()))
        return;
    const auto slot = static_cast<size_t> (hostIndex);

    auto& manager = m_dado_param_manager;
    const auto& lock = manager.getLock();

    // The host calls this from its audio thread too, which must not wait while
    // the message thread holds the lock around file input and output: there
    // the value waits for the next parameter pass, which drops it if a state
    // load has come since the check. Tried first, and an audio thread is
    // known without asking JUCE, whose check for the message thread takes a
    // lock that every instance's threads share.
    if (! lock.tryEnter())
    {
        if (isAudioThread || ! juce::MessageManager::existsAndIsCurrentThread())
        {
            // The host reads the waiting value back meanwhile; the bypass
            // state follows when the write is applied.
            m_host_copies->noteHostWrite (slot, hostValue);
            deferHostWrite (hostIndex, hostValue, loadsSeen);
            return;
        }
        lock.enter();
    }

    // Loads change the count with the lock held: one that ended after the
    // check is seen here, and the write, checked before it, is older than
    // the state.
    if (m_host_copies->loadsDone() != loadsSeen)
    {
        lock.exit();
        return;
    }
    m_host_copies->noteHostWrite (slot, hostValue);
    clearDeferredHostWrite (hostIndex);
    applyHostWrite (hostIndex, hostValue);
    lock.exit();
}

void QuendalAudioProcessor::applyHostWrite (int hostIndex, float hostValue)
{
    if (m_host_parameters[static_cast<size_t> (hostIndex)] == m_bypass_parameter)
        m_host_bypassed = hostValue != 0.0f;
    m_dado_param_manager.setParameterFromHost (hostIndex, m_dado_param_manager.translateNormalizedValueFromDAW (hostIndex, hostValue));
}

//==============================================================================
// Deferred host writes

void QuendalAudioProcessor::deferHostWrite (int index, float hostValue, std::uint32_t loadsSeen)
{
    if (index < 0 || index >= static_cast<int> (m_host_parameters.size()))
        return;
    m_deferred_values[static_cast<size_t> (index)].store (hostValue, std::memory_order_relaxed);
    m_deferred_loads[static_cast<size_t> (index)].store (loadsSeen, std::memory_order_relaxed);
    m_deferred_flags[static_cast<size_t> (index)].store (true, std::memory_order_release);
    m_deferred_any.store (true, std::memory_order_release);
}

bool QuendalAudioProcessor::isCurrentDeferredHostWrite (int index) const
{
    // A write checked before the last load ended is older than the state,
    // even when it was left waiting after the load cleared the others.
    return m_deferred_loads[static_cast<size_t> (index)].load (std::memory_order_relaxed)
           == m_host_copies->loadsDone();
}

bool QuendalAudioProcessor::getDeferredHostWrite (int index, float& hostValue) const
{
    if (index < 0 || index >= static_cast<int> (m_host_parameters.size())
        || ! m_deferred_flags[static_cast<size_t> (index)].load (std::memory_order_acquire)
        || ! isCurrentDeferredHostWrite (index))
        return false;
    hostValue = m_deferred_values[static_cast<size_t> (index)].load (std::memory_order_relaxed);
    return true;
}

void QuendalAudioProcessor::clearDeferredHostWrite (int index)
{
    if (index >= 0 && index < static_cast<int> (m_host_parameters.size()))
        m_deferred_flags[static_cast<size_t> (index)].store (false, std::memory_order_release);
}

void QuendalAudioProcessor::applyDeferredHostWrites()
{
    if (! m_deferred_any.exchange (false, std::memory_order_acq_rel))
        return;
    for (int i = 0; i < static_cast<int> (m_host_parameters.size()); ++i)
        if (m_deferred_flags[static_cast<size_t> (i)].exchange (false, std::memory_order_acq_rel) && isCurrentDeferredHostWrite (i))
            applyHostWrite (i, m_deferred_values[static_cast<size_t> (i)].load (std::memory_order_relaxed));
}

//==============================================================================
// Editor writes and host notification

float QuendalAudioProcessor::normalizedValueOf (int index)
{
    const auto* p = m_dado_param_manager.getParameter (index);
    return p != nullptr ? p->getNormalizedValue() : 0.0f;
}

int QuendalAudioProcessor::toHostIndex (int index) const
{
    if (! m_dado_param_manager.isDAWTranslationActive())
        return index;
    const auto& inverse = m_dado_param_manager.getDAWInverseTable();
    return index >= 0 && index < static_cast<int> (inverse.size()) ? inverse[static_cast<size_t> (index)] : -1;
}

juce::AudioProcessorParameter* QuendalAudioProcessor::getHostParameterForIndex (int index) const
{
    int resolved = index;
    {
        const juce::ScopedLock sl (m_dado_param_manager.getLock());
        if (! m_dado_param_manager.getParamManager().isParamVisibleToHost (index, resolved))
            return nullptr;
    }
    const int hostIndex = toHostIndex (resolved);
    if (hostIndex < 0 || hostIndex >= static_cast<int> (m_host_parameters.size()))
        return nullptr;
    return m_host_parameters[static_cast<size_t> (hostIndex)];
}

void QuendalAudioProcessor::setParameterNotifyingHost (int index, float normalized)
{
    const bool touched = m_dado_param_manager.changeParameterFromUI (index, normalized);

    processParametersChangeWhileAudioStopped();

    // The host is told outside the front end's lock: its listeners may call back.
    if (auto* hostParameter = getHostParameterForIndex (index))
    {
        const float hostValue = m_dado_param_manager.translateNormalizedValueToDAW (index, normalizedValueOf (index));
        if (touched)
        {
            tellHost (*hostParameter, HostNotice::value, hostValue);
        }
        else
        {
            tellHost (*hostParameter, HostNotice::gestureBegin);
            tellHost (*hostParameter, HostNotice::value, hostValue);
            tellHost (*hostParameter, HostNotice::gestureEnd);
        }
    }

    if (auto* p = m_dado_param_manager.getParameter (index))
        p->clearChangedBits (ChangedBit::Host);
}

void QuendalAudioProcessor::setParameterAsPartOfChange (int index, float normalized)
{
    m_dado_param_manager.changeParameterFromUI (index, normalized);
    processParametersChangeWhileAudioStopped();
    // No edit of the user's: the host learns it as it learns the change it
    // is part of, not inside a gesture.
    tellHostLater (toHostIndex (index));
    if (auto* p = m_dado_param_manager.getParameter (index))
        p->clearChangedBits (ChangedBit::Host);
}

void QuendalAudioProcessor::beginParameterChangeGesture (int index)
{
    if (auto* hostParameter = getHostParameterForIndex (index))
        tellHost (*hostParameter, HostNotice::gestureBegin);
}

void QuendalAudioProcessor::endParameterChangeGesture (int index)
{
    if (auto* hostParameter = getHostParameterForIndex (index))
        tellHost (*hostParameter, HostNotice::gestureEnd);
}

void QuendalAudioProcessor::notifyHost()
{
    // While the audio runs, its own pass delivers the meta parameters first
    // thing in the next block.
    if (enterCallbackLockWhileStopped())
    {
        processMetaParametersChange();
        getCallbackLock().exit();
    }
    reportPendingHostValues();
}

void QuendalAudioProcessor::reportPendingHostValues()
{
    auto& set = m_dado_param_manager.getParamManager();
    for (int i = 0; i < set.size(); ++i)
    {
        auto* p = set[i];
        if (p == nullptr || ! p->isChangedReset (ChangedBit::Host))
            continue;
        if (auto* hostParameter = getHostParameterForIndex (i))
            tellHost (*hostParameter, HostNotice::value, m_dado_param_manager.translateNormalizedValueToDAW (i, p->getNormalizedValue()));
    }
}

//==============================================================================
// Values the host has not heard of yet

// A process call's output (IParameterChanges) is where a VST3 processor tells
// the host of values it changed itself: written on the audio thread inside
// the host's own call, it calls nothing in the host and waits for nothing,
// and every host reads it. Such a value goes out there, at what it is when
// the call ends, so a later state load or program replaces an earlier one
// that never went out. Ardour 7.3 takes it into its view without marking the
// chosen program modified. A host that is not processing has no such calls:
// the message thread then brings its controller's copy up to date and asks it
// to re-read the values, once the host's call has returned (a host may hold
// its lock around its call that the request takes). That is the host's own
// thread while an editor is on screen; otherwise, like JUCE's own notices of
// a changed latency, a thread of JUCE's, and the controller's termination and
// the processor's end wait for a request under way.
void QuendalAudioProcessor::tellHostLater (int hostIndex)
{
    if (hostIndex < 0 || hostIndex >= static_cast<int> (m_host_parameters.size()))
        return;
    learnHostIds();
    m_changed_since_told[static_cast<size_t> (hostIndex)].store (true, std::memory_order_release);
    m_unheard[static_cast<size_t> (hostIndex)].store (true, std::memory_order_relaxed);
    m_unheard_any.store (true, std::memory_order_release);
    askHostToRereadLater();
}

void QuendalAudioProcessor::tellHostLaterOfAll()
{
    learnHostIds();
    for (size_t j = 0; j < m_host_parameters.size(); ++j)
        m_changed_since_told[j].store (true, std::memory_order_release);
    markAllUnheard();
    askHostToRereadLater();
}

void QuendalAudioProcessor::markAllUnheard()
{
    for (size_t j = 0; j < m_host_parameters.size(); ++j)
        m_unheard[j].store (true, std::memory_order_relaxed);
    m_unheard_any.store (true, std::memory_order_release);
}

void QuendalAudioProcessor::learnHostIds()
{
    // From the first controller that lists every parameter (JUCE's lists them
    // only after it has registered as a listener), before the audio thread
    // may need them.
    if (m_host_ids_known.load (std::memory_order_acquire))
        return;
    forEachHostController ([&] (juce::AudioProcessorListener* controller) {
        if (m_host_ids_known.load (std::memory_order_acquire) || m_host_parameters.empty()
            || HostControllerView::parameterId (controller, static_cast<int> (m_host_parameters.size()) - 1) == 0)
            return;
        for (size_t j = 0; j < m_host_parameters.size(); ++j)
            m_host_ids[j].store (HostControllerView::parameterId (controller, static_cast<int> (j)), std::memory_order_relaxed);
        m_host_ids_known.store (true, std::memory_order_release);
    });
}

void QuendalAudioProcessor::askHostToRereadLater()
{
    // While prepared the next process call tells the host. A request made on
    // the message thread then, running while the host is still inside the
    // call that posted it (opening a session, say), would have the host take
    // the values in before the rest of that call replaced them.
    if (! m_prepared.load())
        m_reread_request->post();
}

void QuendalAudioProcessor::processCallBegins() noexcept
{
    m_host_copies->callBegins();
}

void QuendalAudioProcessor::processCallEnded (HostValueSink* output) noexcept
{
    // The writes a host flushes with no audio end with the call too.
    m_host_copies->blockPassed();
    if (output == nullptr || ! m_host_ids_known.load (std::memory_order_acquire)
        || ! m_unheard_any.exchange (false, std::memory_order_acq_rel))
        return;
    for (size_t j = 0; j < m_host_parameters.size(); ++j)
        if (m_unheard[j].exchange (false, std::memory_order_acq_rel))
        {
            const float value = m_host_parameters[j]->getValue();
            noteTold (j, value);
            output->hostValue (m_host_ids[j].load (std::memory_order_relaxed), value);
        }
}

void QuendalAudioProcessor::noteTold (size_t hostIndex, float value) noexcept
{
    m_told[hostIndex].store (value, std::memory_order_relaxed);
    m_changed_since_told[hostIndex].store (false, std::memory_order_release);
}

void QuendalAudioProcessor::deliverReread()
{
    if (m_prepared.load() || ! m_unheard_any.exchange (false))
        return;
    for (size_t j = 0; j < m_host_parameters.size(); ++j)
        m_unheard[j].store (false, std::memory_order_relaxed);
    bool preparedAgain = false;
    forEachHostController ([&] (juce::AudioProcessorListener* controller) {
        {
            // Read and written wholly before or wholly after a state load or
            // a program (see m_host_view_lock).
            const juce::ScopedLock viewLock (m_host_view_lock);
            for (size_t j = 0; j < m_host_parameters.size(); ++j)
            {
                const float value = m_host_parameters[j]->getValue();
                noteTold (j, value);
                HostControllerView::setValue (controller, static_cast<int> (j), value);
            }
            HostControllerView::setProgram (controller, getCurrentProgram());
        }
        // The host prepared again while the copy was written (Ardour 7.3
        // releases and prepares a plug-in within its first cycle after a
        // program, so the release's request can meet the new preparation):
        // its next process call tells it, as while prepared, and no request
        // reaches it then (Ardour takes one as the user's edits).
        preparedAgain = preparedAgain || m_prepared.load();
        if (! preparedAgain)
            HostControllerView::askToReread (controller);
    });
    if (preparedAgain)
        markAllUnheard();
}

template <typename Fn>
bool QuendalAudioProcessor::forEachHostController (Fn&& fn)
{
    // A controller may leave (the host terminates it) while this runs on
    // another thread: each is held by a reference of its own, taken while it
    // is still registered, and called outside the list's lock, since the
    // call may reach a host that is itself busy removing it.
    std::vector<juce::AudioProcessorListener*> controllers;
    {
        const juce::ScopedLock sl (m_host_controllers_lock);
        controllers = m_host_controllers;
        for (auto* c : controllers)
            HostControllerView::retain (c);
    }
    for (auto* c : controllers)
    {
        fn (c);
        HostControllerView::release (c);
    }
    return ! controllers.empty();
}

void QuendalAudioProcessor::tellHost (juce::AudioProcessorParameter& hostParameter, HostNotice notice, float value)
{
    // JUCE's own notifications (AudioProcessorParameter's
    // sendValueChangedMessageToListeners, beginChangeGesture and
    // endChangeGesture) hold the parameter's listener lock while every
    // listener runs, and one listener, JUCE's VST3 edit controller, calls the
    // host's performEdit, beginEdit and endEdit from there. JUCE's VST3 layer
    // takes that same lock on the audio thread to hand the host's automation
    // to the parameter, so the audio thread would wait for as long as the
    // host's call takes, and for good when the host's call waits for its audio
    // thread. The processor's listeners are called here directly instead,
    // with no lock held: the list is copied under its own lock, which the
    // audio thread never takes, and each controller is kept alive across its
    // call.
    std::vector<juce::AudioProcessorListener*> listeners;
    {
        const juce::ScopedLock sl (m_host_controllers_lock);
        listeners = m_listeners;
        for (auto* l : listeners)
            HostControllerView::retain (l);
    }
    const int index = hostParameter.getParameterIndex();
    // In JUCE's order: the last added first.
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
    {
        auto* l = *it;
        if (notice == HostNotice::value)
            l->audioProcessorParameterChanged (this, index, value);
        else if (notice == HostNotice::gestureBegin)
            l->audioProcessorParameterChangeGestureBegin (this, index);
        else
            l->audioProcessorParameterChangeGestureEnd (this, index);
        HostControllerView::release (l);
    }
}

void QuendalAudioProcessor::updateHostDisplay()
{
    processParametersChangeWhileAudioStopped();
    juce::AudioProcessor::updateHostDisplay (ChangeDetails::getDefaultFlags());
}

void QuendalAudioProcessor::setParameterFromDSP (int index, float normalized)
{
    m_dado_param_manager.setParameterFromDSP (index, normalized);
    if (auto* hostParameter = getHostParameterForIndex (index))
        tellHost (*hostParameter, HostNotice::value, m_dado_param_manager.translateNormalizedValueToDAW (index, normalizedValueOf (index)));
    if (auto* p = m_dado_param_manager.getParameter (index))
        p->clearChangedBits (ChangedBit::Host);
}

void QuendalAudioProcessor::sendParamUpdateToHost (int hostIndex, float value)
{
    if (hostIndex >= 0 && hostIndex < static_cast<int> (m_host_parameters.size()))
        tellHost (*m_host_parameters[static_cast<size_t> (hostIndex)], HostNotice::value, value);
}

//==============================================================================
// Parameter passes

void QuendalAudioProcessor::processMetaParametersChange()
{
    auto& set = m_dado_param_manager.getParamManager();
    for (const int index : m_meta_parameters)
        if (takeDSPChange (set, index))
            processParameterChange (index);
}

void QuendalAudioProcessor::checkBandsChanged()
{
    const int bands = m_dado_param_manager.getParamManager().getNumBands();
    if (bands == m_num_bands)
        return;
    m_num_bands = bands;
    processParameterChange (bandsChangedIndex);
}

int QuendalAudioProcessor::processBandsChanged()
{
    const juce::ScopedLock sl (m_dado_param_manager.getLock());
    checkBandsChanged();
    return m_num_bands;
}

bool QuendalAudioProcessor::isAudioStarted() const
{
    if (extension_isConnected() && ReaperExtensions::native.Audio_IsRunning != nullptr)
        return ReaperExtensions::native.Audio_IsRunning() != 0;
    return m_audio_started.load();
}

bool QuendalAudioProcessor::isAudioRunning() const
{
    return m_prepared.load();
}

void QuendalAudioProcessor::processParametersChangeWhileAudioStopped()
{
    // Tried, not waited for, and never while prepared: the host may resume
    // processing at any moment.
    if (getRemoteDSPBackend() != nullptr || ! enterCallbackLockWhileStopped())
        return;
    processParametersChange (false);
    getCallbackLock().exit();
}

void QuendalAudioProcessor::processParametersChange (bool fromAudioThread, bool wholePass)
{
    if (fromAudioThread)
    {
        isAudioThread = true;
        m_host_copies->blockPassed();
    }
    if (getRemoteDSPBackend() != nullptr)
        return;
    if (fromAudioThread)
    {
        m_audio_started = true;
        // What the editor side asked of the audio side meanwhile.
        produceData_Fast();
    }

    // Scoped: these passes also run on the host's message thread, whose
    // floating-point mode is not ours to change for good.
    const juce::ScopedNoDenormals noDenormals;
    processMetaParametersChange();

    auto& set = m_dado_param_manager.getParamManager();
    const int count = set.size();
    int budget = count;
    if (fromAudioThread && ! wholePass && isAudioStarted())
        if (const int perBlock = m_max_block_size.load() / samplesPerDelivery; perBlock > 0)
            budget = perBlock;

    const auto& lock = m_dado_param_manager.getLock();
    int delivered = 0;
    for (int sweep = 0; sweep < maxSweeps; ++sweep)
    {
        // The audio thread never waits: when the message thread holds the lock
        // the changes stay flagged and go with the next block.
        if (fromAudioThread)
        {
            if (! lock.tryEnter())
                return;
        }
        else
        {
            lock.enter();
        }

        if (sweep == 0)
        {
            applyDeferredHostWrites();
            checkBandsChanged();
        }

        int deliveredThisSweep = 0;
        for (int i = 0; i < count && delivered < budget; ++i)
        {
            // Cleared before the call, so a change made by processParameterChange
            // itself is seen by the next sweep.
            if (takeDSPChange (set, i))
            {
                processParameterChange (i);
                ++delivered;
                ++deliveredThisSweep;
            }
        }
        forEachDynamicBandIndex (set, [&] (int index) {
            if (delivered < budget && takeDSPChange (set, index))
            {
                processParameterChange (index);
                ++delivered;
                ++deliveredThisSweep;
            }
        });

        lock.exit();

        if (deliveredThisSweep == 0 || delivered >= budget)
            break;
    }
}

void QuendalAudioProcessor::processAllParametersChange()
{
    if (getRemoteDSPBackend() != nullptr)
        return;

    const juce::ScopedLock cl (getCallbackLock());
    const juce::ScopedNoDenormals noDenormals;
    processMetaParametersChange();

    const juce::ScopedLock ml (m_dado_param_manager.getLock());
    applyDeferredHostWrites();
    checkBandsChanged();

    auto& set = m_dado_param_manager.getParamManager();
    for (int i = 0; i < set.size(); ++i)
        if (takeDSPChange (set, i))
            processParameterChange (i);
    forEachDynamicBandIndex (set, [&] (int index) {
        if (takeDSPChange (set, index))
            processParameterChange (index);
    });
}

void QuendalAudioProcessor::processParametersChangeFast (int numSamples)
{
    processMetaParametersChange();

    m_fast_check_position += juce::jmax (0, numSamples);
    if (m_fast_check_position > fastPositionLimit || m_fast_check_position < 0)
        m_fast_check_position = 0;

    const auto& lock = m_dado_param_manager.getLock();
    if (lock.tryEnter())
    {
        auto& set = m_dado_param_manager.getParamManager();
        const int step = m_fast_check_position / samplesPerDelivery;
        if (const int count = set.size(); count > 0)
        {
            const int index = step % count;
            if (takeDSPChange (set, index))
            {
                checkBandsChanged();
                processParameterChange (index);
            }
        }

        int dynamicCount = 0;
        forEachDynamicBandIndex (set, [&] (int) { ++dynamicCount; });
        if (dynamicCount > 0)
        {
            const int wanted = step % dynamicCount;
            int k = 0;
            forEachDynamicBandIndex (set, [&] (int index) {
                if (k++ == wanted && takeDSPChange (set, index))
                {
                    checkBandsChanged();
                    processParameterChange (index);
                }
            });
        }
        lock.exit();
    }

    produceData_Fast();
}

//==============================================================================
// Latency

bool QuendalAudioProcessor::isLatencyChanged (bool reset)
{
    return reset ? m_latency_changed.exchange (false) : m_latency_changed.load();
}

void QuendalAudioProcessor::setNewLatencySamples (int samples)
{
    if (samples == getLatencySamples())
        return;

    const int previous = m_latency_samples.exchange (samples);
    setLatencySamples (samples);

    // Only a latency that follows from the user's own edit is worth telling the editor.
    if ((m_dado_param_manager.getParamChangeFlags (-1) & ChangeCause::Editor) != 0 && samples != previous)
        m_latency_changed = true;
}
