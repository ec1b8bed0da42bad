#include "processor/QuendalProcessor.h"
#include "processor/vst3/HostControllerView.h"
#include "processor/vst3/JuceClientReliance.h"

#include <cstdio>
#include <cstdlib>

namespace
{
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
    return heldValue();
}

float QuendalAudioProcessor::QuendalAudioProcessorParameter::heldValue() const noexcept
{
    const float normalized = parameter().getNormalizedValue();
    if (this == m_processor.m_bypass_parameter)
        return (m_processor.m_host_bypassed.load() || normalized != 0.0f) ? 1.0f : 0.0f;
    return m_processor.m_dado_param_manager.translateNormalizedValueToDAW (m_index, normalized);
}

void QuendalAudioProcessor::QuendalAudioProcessorParameter::setValue (float newValue)
{
    m_processor.writeFromHost (m_index, newValue);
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
// Host writes

void QuendalAudioProcessor::writeFromHost (int hostIndex, float hostValue)
{
    if (hostIndex < 0 || hostIndex >= static_cast<int> (m_host_parameters.size()))
        return;
    // The host's call to load a state runs: of the two, the load is the
    // host's last word, and the state replaces this value.
    if (m_state_loads.load() > 0)
        return;
    if (m_first_pass_after_load.load (std::memory_order_relaxed))
        m_written_after_load = true;

    // The host calls this from its audio thread too, which must not wait while
    // the message thread holds the lock around file input and output: there
    // the value waits for the next parameter pass (or a program or state
    // call), which applies it before anything else; meanwhile the host reads
    // it back as written. No other thread waits either, so none needs telling
    // apart. Whether it is the host's stale copy is judged as it arrives,
    // against what the host then holds.
    const auto& lock = m_dado_param_manager.getLock();
    if (! lock.tryEnter())
    {
        if (! isStaleHostCopy (hostIndex, hostValue))
            deferHostWrite (hostIndex, hostValue);
        return;
    }
    // A write that waited is older than this one.
    clearDeferredHostWrite (hostIndex);
    if (! isStaleHostCopy (hostIndex, hostValue))
        applyHostWrite (hostIndex, hostValue);
    lock.exit();
}

bool QuendalAudioProcessor::isStaleHostCopy (int hostIndex, float hostValue)
{
    // The host's own copy of a value the plug-in changed on its own, handed
    // back before the host has learnt the change (no block has run since:
    // the processor deactivated, or a save in the call that chose a program):
    // the plug-in keeps its value, which the next block still reports, and
    // the controller's copy holds it again.
    if (! m_host_controllers.isStaleCopy (hostIndex, hostValue))
        return false;
    m_host_controllers.restoreCopy (hostIndex, valueAt (hostIndex));
    return true;
}

void QuendalAudioProcessor::applyHostWrite (int hostIndex, float hostValue)
{
    if (m_host_parameters[static_cast<size_t> (hostIndex)] == m_bypass_parameter)
        m_host_bypassed = hostValue != 0.0f;
    m_dado_param_manager.setParameterFromHost (hostIndex, m_dado_param_manager.translateNormalizedValueFromDAW (hostIndex, hostValue));
    // JUCE's controller took the write into its copy before it handed it on;
    // a change of the plug-in's own still to report may have written that
    // copy meanwhile (an open editor moving a curve's points after their
    // knob). The copy holds what the plug-in now holds.
    if (m_host_controllers.hostWrote (hostIndex, hostValue))
        m_host_controllers.restoreCopy (hostIndex, valueAt (hostIndex));
}

float QuendalAudioProcessor::valueAt (int hostIndex) const noexcept
{
    if (hostIndex < 0 || hostIndex >= static_cast<int> (m_host_parameters.size()))
        return 0.0f;
    return static_cast<const QuendalAudioProcessorParameter*> (m_host_parameters[static_cast<size_t> (hostIndex)])->heldValue();
}

//==============================================================================
// Deferred host writes

void QuendalAudioProcessor::deferHostWrite (int index, float hostValue)
{
    m_deferred_values[static_cast<size_t> (index)].store (hostValue, std::memory_order_relaxed);
    m_deferred_flags[static_cast<size_t> (index)].store (true, std::memory_order_release);
    m_deferred_any.store (true, std::memory_order_release);
}

bool QuendalAudioProcessor::getDeferredHostWrite (int index, float& hostValue) const
{
    if (index < 0 || index >= static_cast<int> (m_host_parameters.size())
        || ! m_deferred_flags[static_cast<size_t> (index)].load (std::memory_order_acquire))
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
        if (m_deferred_flags[static_cast<size_t> (i)].exchange (false, std::memory_order_acq_rel))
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
    bool touched = false;
    juce::AudioProcessorParameter* hostParameter = nullptr;
    {
        // Until the host is told (below), the edit is a change of the
        // plug-in's own that the host has not learnt: an earlier edit the
        // host hands back meanwhile (Ardour 7.3 hands every edit back with a
        // block) is its stale copy.
        const juce::ScopedLock sl (m_dado_param_manager.getLock());
        touched = m_dado_param_manager.changeParameterFromUI (index, normalized);
        hostParameter = getHostParameterForIndex (index);
        if (hostParameter != nullptr)
            m_host_controllers.editToTell (hostParameter->getParameterIndex());
    }

    processParametersChangeWhileAudioStopped();

    // The host is told outside the front end's lock: its listeners may call back.
    if (hostParameter != nullptr)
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
    {
        // No edit of the user's: the host learns it as it learns the change it
        // is part of, not inside a gesture.
        const juce::ScopedLock sl (m_dado_param_manager.getLock());
        m_dado_param_manager.changeParameterAsPartOfChange (index, normalized);
        copyToHostView (index);
        if (auto* p = m_dado_param_manager.getParameter (index))
            p->clearChangedBits (ChangedBit::Host);
    }
    processParametersChangeWhileAudioStopped();
    m_host_controllers.askToReread();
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
// Values the plug-in changed on its own

// A value the plug-in changes on its own (a program the host chose, a state
// it loaded, what an open editor derives from them) must reach the host's own
// copy of the values, or that copy comes back: a host that keeps one beside
// the controller's (Ardour 7.3) pushes it into the controller as it next reads
// a control it has written (every control after it restores a session, and a
// save reads them all), and JUCE's controller hands a pushed value to the
// processor as the host's write. It must not go out from inside the host's
// call either: a host may hold a lock of its own around it that its callbacks
// take (Ardour 7.3 around a preset, which then never comes back), and one
// that takes a value reported as the user's edit (performEdit) hands it back
// to the processor after whatever the call was part of.
//
// So the controllers' copies take the value at once, through the
// controllers' own parameter objects (no call into the host), and the next
// audio block reports it in its output parameter changes, which the host
// reads into its copy after the process call, on its audio thread (see
// HostControllers). A host that shows the values in controls of its own is
// also asked to read every value again from its own UI thread, which an
// editor on screen delivers. The copies change with the values, under the
// front end's lock, so that whenever a host reads them they are the
// processor's values.
void QuendalAudioProcessor::clearHostReports()
{
    for (int i = 0; i < m_dado_param_manager.getParamManager().size(); ++i)
        if (auto* p = m_dado_param_manager.getParameter (i))
            p->clearChangedBits (ChangedBit::Host);
}

void QuendalAudioProcessor::followOwnBypass()
{
    // The host's bypass is what the plug-in holds now, whatever the host
    // wrote before: the host reads it back.
    if (const auto* p = m_dado_param_manager.getParameter (m_bypass_parameter->getManagerIndex()))
        m_host_bypassed = p->getNormalizedValue() != 0.0f;
}

void QuendalAudioProcessor::copyToHostView (int index)
{
    const int hostIndex = toHostIndex (index);
    if (m_bypass_parameter != nullptr && index == m_bypass_parameter->getManagerIndex())
        followOwnBypass();
    if (hostIndex >= 0 && hostIndex < static_cast<int> (m_host_parameters.size()))
        m_host_controllers.setValue (hostIndex, valueAt (hostIndex));
}

void QuendalAudioProcessor::copyAllToHostView()
{
    if (m_bypass_parameter != nullptr)
        followOwnBypass();
    for (size_t j = 0; j < m_host_parameters.size(); ++j)
        m_host_controllers.setValue (static_cast<int> (j), valueAt (static_cast<int> (j)));
    m_host_controllers.setProgram (m_dado_param_manager.getParamManager().getCurrentPreset());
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
        const juce::ScopedLock sl (m_listeners_lock);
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
    // The host holds the value it has been told. Where it may not be called
    // (the editor going inside the host's call, JUCE's own message thread
    // with no editor in a host window), JUCE's controller took the value into
    // its copy and the edit did not go out: the value reaches the host with
    // the next block, as the plug-in's own change.
    if (notice == HostNotice::value)
    {
        const bool told = HostControllerView::mayCallHostOnThisThread();
        const juce::ScopedLock sl (m_dado_param_manager.getLock());
        if (told)
            m_host_controllers.hostTold (index, value);
        else
            m_host_controllers.setValue (index, value);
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

void QuendalAudioProcessor::checkComponentEdge() const noexcept
{
   #if SORVANE_CHECK_HOST_EDGE
    // In JUCE's VST3 client the processor finds its component as the play
    // head it is handed before any block; without it no value the plug-in
    // changes on its own would reach the host. A build with the tests stops
    // here, so that a JUCE that hands over another play head fails them.
    if (wrapperType == wrapperType_VST3 && m_component_edge.load (std::memory_order_relaxed) == nullptr)
    {
        std::fputs ("Sorvane: a VST3 block ran without JUCE's component found as the processor's play head\n", stderr);
        std::abort();
    }
   #endif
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
    // The first block after a state load has brought whatever the host queued
    // for it: a host that queued a write before the load hands it over now,
    // after the load, and the plug-in takes it, as the last word in the
    // host's order. A host that keeps a view of its own (Ardour 7.3's saved
    // controls) may not have followed; it is asked to read the values again.
    if (fromAudioThread && m_first_pass_after_load.load (std::memory_order_relaxed)
        && m_first_pass_after_load.exchange (false) && m_written_after_load.exchange (false))
        m_host_controllers.askToReread();
    if (getRemoteDSPBackend() != nullptr)
        return;
    if (fromAudioThread)
    {
        m_audio_started = true;
        checkComponentEdge();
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
