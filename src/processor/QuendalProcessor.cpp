#include "processor/QuendalProcessor.h"
#include "processor/ProductInfo.h"
#include "processor/vst3/HostControllerView.h"

#include "lookandfeel/FontManager.h"
#include "params/DiscreteParameter.h"
#include "params/ParamText.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* renderingSection = "rendering";
constexpr const char* highestQualityKey = "always_highest_quality";
constexpr const char* globalConfigFileName = "global.conf";
constexpr std::uint64_t maxRemoteMessageSize = 8192;

// Two instances created at the same time must not both create "global.conf",
// each with its own random "id".
juce::CriticalSection globalSettingsLock;

juce::String stateRootTag()
{
    return juce::String (ProductInfo::name).removeCharacters (" ");
}
} // namespace

//==============================================================================
// Construction and destruction

QuendalAudioProcessor::QuendalAudioProcessor (ParamManager* paramManager, int numDataSlots, int numMeters,
                                              std::initializer_list<DataInterface::MeterInfo> meters,
                                              const BusesProperties& buses, const std::vector<int>& hostTranslationTable)
    : juce::AudioProcessor (buses),
      DataInterface (numDataSlots, numMeters, getCallbackLock(), meters, maxRemoteMessageSize),
      m_dado_param_manager (paramManager, juce::String (ProductInfo::name) + ".conf"),
      m_global_params(),
      m_version (ProductInfo::version),
      m_play_head (std::make_unique<QuendalAudioPlayHead> (*this, nullptr)),
      m_latency_updater (std::make_unique<LatencyAsyncUpdater> (*this)),
      m_host_controllers (paramManager->size())
{
    jassert (m_global_params.size() == GlobalParamList::numSettings);

    if (! hostTranslationTable.empty())
        m_dado_param_manager.setDAWTranslationTable (hostTranslationTable);

    auto& set = m_dado_param_manager.getParamManager();
    const int count = set.size();
    const bool translated = m_dado_param_manager.isDAWTranslationActive();
    m_host_parameters.resize (static_cast<size_t> (count), nullptr);
    for (int j = 0; j < count; ++j)
    {
        const int index = translated ? m_dado_param_manager.getDAWIndexTable()[static_cast<size_t> (j)] : j;
        auto* hostParameter = new QuendalAudioProcessorParameter (*this, index);
        addParameter (hostParameter);
        m_host_parameters[static_cast<size_t> (j)] = hostParameter;
        if (auto* p = set[index]; p != nullptr && (p->getFlags() & ParamFlag::HostBypass) != 0)
            m_bypass_parameter = hostParameter;
    }

    m_deferred_values.reset (new std::atomic<float>[static_cast<size_t> (count)]);
    m_deferred_flags.reset (new std::atomic<bool>[static_cast<size_t> (count)]);
    for (int i = 0; i < count; ++i)
    {
        m_deferred_values[static_cast<size_t> (i)].store (0.0f);
        m_deferred_flags[static_cast<size_t> (i)].store (false);
    }

    for (int i = 0; i < count; ++i)
        if (auto* p = set[i]; p != nullptr && (p->getFlags() & ParamFlag::Meta) != 0)
            m_meta_parameters.push_back (i);

    m_audio_started = false;
    m_sample_rate = 44100.0;

    buildGlobalSettings();
    readHighestQualitySetting (true);

    // Named and registered in one step: another instance created at the same
    // time must not pick the same free number.
    const juce::ScopedLock sl (m_valid_processors_lock);
    setInstanceName ({}, true);
    m_valid_processors.insert (this);
}

QuendalAudioProcessor::~QuendalAudioProcessor()
{
    {
        const juce::ScopedLock sl (m_valid_processors_lock);
        m_valid_processors.erase (this);
        if (m_valid_processors.empty())
        {
            FontManager::deleteInstance();
            DadoParamManager::cleanupLastInstance();
        }
    }

    delete m_reaper.exchange (nullptr);

    if (auto* edge = m_component_edge.exchange (nullptr))
        edge->attach (nullptr);

    m_latency_updater.reset();
    juce::AudioProcessor::setPlayHead (nullptr);
    m_play_head->setHostPlayHead (nullptr);
}

void QuendalAudioProcessor::buildGlobalSettings()
{
    const juce::ScopedLock sl (globalSettingsLock);
    m_global_params.addSettings();
    m_global_params.commit();
    m_global_params.setConfigFileName (globalConfigFileName);
}

void QuendalAudioProcessor::readHighestQualitySetting (bool writeWhenMissing)
{
    juce::String value;
    const bool exists = m_dado_param_manager.getConfigValue (renderingSection, highestQualityKey, {}, value);
    if (! writeWhenMissing)
    {
        m_always_highest_quality = exists && value == "yes";
        return;
    }

    if (exists && value.isNotEmpty())
    {
        m_always_highest_quality = value == "yes";
        return;
    }
    m_dado_param_manager.setConfigValue (renderingSection, highestQualityKey, "no");
    m_always_highest_quality = false;
}

void QuendalAudioProcessor::setAlwaysHighestQuality (bool shouldBe)
{
    m_always_highest_quality = shouldBe;
    m_dado_param_manager.setConfigValue (renderingSection, highestQualityKey, shouldBe ? "yes" : "no");
}

//==============================================================================
// juce::AudioProcessor

const juce::String QuendalAudioProcessor::getName() const
{
    return ProductInfo::name;
}

void QuendalAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    m_audio_started = false;
    m_prepared = true;
    {
        // A thread that took the callback lock before it saw the plug-in
        // prepared lets go before the host may process (see
        // enterCallbackLockWhileStopped).
        const juce::ScopedLock barrier (getCallbackLock());
    }
    m_sample_rate = sampleRate;
    m_dado_param_manager.setSampleRate (sampleRate);
    readHighestQualitySetting (false);
    m_fast_check_position = 0;

    m_max_block_size = juce::jmax (0, maximumBlockSize);
    const int channels = juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels());
    m_bridge_buffer.setSize (channels, m_max_block_size.load(), false, true, false);
}

void QuendalAudioProcessor::releaseResources()
{
    m_audio_started = false;
    m_prepared = false;
    {
        // The host has taken the last block's output.
        const juce::ScopedLock sl (m_dado_param_manager.getLock());
        m_host_controllers.outputTaken();
    }
    m_dado_param_manager.getSmoother().reset();
    // What waited for a block while the host was pausing goes now.
    processParametersChangeWhileAudioStopped();
}

void QuendalAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processBlock (buffer, midi, false);
}

void QuendalAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    processBlock (buffer, midi, false);
}

void QuendalAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processBlock (buffer, midi, true);
}

void QuendalAudioProcessor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    processBlock (buffer, midi, true);
}

void QuendalAudioProcessor::reportOwnChanges (Steinberg::Vst::IParameterChanges* output) noexcept
{
    // The host has handed over the block's changes before the audio: what is
    // reported is what the plug-in holds after them, and after any write that
    // waited for the lock (it came first), so the host's copy, its reading
    // and the plug-in agree (see HostControllers). Never in the midst of a
    // change of the plug-in's own (a program with what the open editor
    // derives from it), whose count is read with the lock held, so that a
    // change that begins meanwhile waits for the report and one under way is
    // seen: a host that hands a reported value back (Ardour 7.3 pushes its
    // copy into the controller as it reads a control) would otherwise bring
    // back a value the change was about to replace, as its own write.
    if (! m_host_controllers.hasOwnChangesToReport() && ! m_host_controllers.hasReportInFlight()
        && ! m_deferred_any.load (std::memory_order_acquire))
        return;
    const auto& lock = m_dado_param_manager.getLock();
    if (! lock.tryEnter())
        return;
    applyDeferredHostWrites();
    // The host took the last block's output before it began this call.
    m_host_controllers.outputTaken();
    if (m_own_changes_under_way.load (std::memory_order_acquire) == 0)
    {
        if (output != nullptr)
            m_host_controllers.reportOwnChanges (*output, *this);
        else
            m_host_controllers.noOutputToReportTo();
    }
    lock.exit();
}

void QuendalAudioProcessor::processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&, bool)
{
}

void QuendalAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed)
{
    const int ins = getTotalNumInputChannels();
    const int outs = getTotalNumOutputChannels();
    const int samples = buffer.getNumSamples();

    // Within the size prepared by prepareToPlay this reuses the memory; only a
    // host that breaks its own maximum block size makes it grow.
    m_bridge_buffer.setSize (juce::jmax (ins, outs), samples, false, false, true);
    m_bridge_buffer.clear();

    const int inChannels = juce::jmin (buffer.getNumChannels(), ins);
    for (int ch = 0; ch < inChannels; ++ch)
    {
        const float* source = buffer.getReadPointer (ch);
        double* dest = m_bridge_buffer.getWritePointer (ch);
        for (int i = 0; i < samples; ++i)
            dest[i] = static_cast<double> (source[i]);
    }

    processBlock (m_bridge_buffer, midi, bypassed);

    const int outChannels = juce::jmin (buffer.getNumChannels(), outs);
    for (int ch = 0; ch < outChannels; ++ch)
    {
        const double* source = m_bridge_buffer.getReadPointer (ch);
        float* dest = buffer.getWritePointer (ch);
        for (int i = 0; i < samples; ++i)
            dest[i] = static_cast<float> (source[i]);
    }
}

juce::AudioProcessorParameter* QuendalAudioProcessor::getBypassParameter() const
{
    return m_bypass_parameter;
}

int QuendalAudioProcessor::getNumPrograms()
{
    const juce::ScopedLock sl (m_dado_param_manager.getLock());
    return m_dado_param_manager.getParamManager().getNumPresets();
}

int QuendalAudioProcessor::getCurrentProgram()
{
    const juce::ScopedLock sl (m_dado_param_manager.getLock());
    return m_dado_param_manager.getParamManager().getCurrentPreset();
}

void QuendalAudioProcessor::setCurrentProgram (int index)
{
    const Under ownChange (m_own_changes_under_way);
    auto& set = m_dado_param_manager.getParamManager();
    bool changed = false;
    {
        const juce::ScopedLock sl (m_dado_param_manager.getLock());
        // As with a state load, host writes made before come first.
        applyDeferredHostWrites();
        std::vector<float> before;
        before.reserve (static_cast<size_t> (set.size()));
        for (int i = 0; i < set.size(); ++i)
            before.push_back (normalizedValueOf (i));
        m_dado_param_manager.selectPresetFromHost (index);
        // The host chose the program: the values it changed reach the host as
        // the plug-in's own, never from inside its call (see copyToHostView).
        for (int i = 0; i < set.size(); ++i)
            if (normalizedValueOf (i) != before[static_cast<size_t> (i)])
            {
                copyToHostView (i);
                changed = true;
            }
        m_host_controllers.setProgram (set.getCurrentPreset());
    }

    processParametersChangeWhileAudioStopped();

    // An open editor takes the program now rather than at its next tick: what
    // it writes as part of the program (a curve's knob taking its points'
    // mean) is then part of it, not an edit of its own afterwards. Only on
    // the editor's own thread, which the editor checks: another thread's
    // call leaves the editor to its next tick.
    if (juce::MessageManager::existsAndIsCurrentThread() && m_editor_sync != nullptr && ! m_in_host_program)
    {
        m_in_host_program = true;
        m_editor_sync();
        m_in_host_program = false;
    }

    // An editor's own writes above ask for themselves.
    if (changed)
        m_host_controllers.askToReread();
    clearHostReports();
}

const juce::String QuendalAudioProcessor::getProgramName (int index)
{
    return m_dado_param_manager.getPresetName (index);
}

void QuendalAudioProcessor::changeProgramName (int index, const juce::String& newName)
{
    m_dado_param_manager.renamePresetFromHost (index, newName);
}

//==============================================================================
// Saved state

void QuendalAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement root (stateRootTag());
    {
        const juce::ScopedLock sl (m_dado_param_manager.getLock());
        // Automation that waited for the lock belongs to the state.
        applyDeferredHostWrites();
        m_dado_param_manager.saveState (root);
    }
    copyXmlToBinary (root, destData);
}

void QuendalAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A host write that comes while the load is under way, from here on, is
    // replaced by it (see writeFromHost). (The load changes every value and
    // flags every report under the front end's lock, which the report takes
    // too, so no block can report it midway.)
    const Under stateLoad (m_state_loads);

    // A project's state is outside input: text that may not go to the parser
    // (see ParamText::isParsableXml) counts as a state that is not ours. The
    // text is what JUCE's binary form holds after its 8-byte header (a tag and
    // the text's length), cut at that length as getXmlFromBinary cuts it.
    constexpr int headerBytes = 8;
    bool parsable = false;
    if (data != nullptr && sizeInBytes > headerBytes)
    {
        const auto* bytes = static_cast<const char*> (data);
        const int length = juce::jmin (sizeInBytes - headerBytes, static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4)));
        parsable = length > 0 && ParamText::isParsableXml (bytes + headerBytes, static_cast<size_t> (length));
    }
    const auto xml = parsable ? getXmlFromBinary (data, sizeInBytes) : nullptr;

    {
        const juce::ScopedLock sl (m_dado_param_manager.getLock());
        // Host writes made before the load that waited for the lock come
        // first, as the host made them; the state then replaces them.
        applyDeferredHostWrites();
        if (xml != nullptr && xml->hasTagName (stateRootTag()))
        {
            m_dado_param_manager.loadState (*xml);
        }
        else
        {
            auto& set = m_dado_param_manager.getParamManager();
            set.resetToFactoryDefaults();
            m_dado_param_manager.abEqual = set.isABEqual();
            m_dado_param_manager.changedByUser = set.isChangedByUser();
            m_dado_param_manager.setParamChangeFlags (ChangeCause::HostRestore, -1);
        }
        // The controllers' copies take the state now, and the next block
        // reports it to a host that keeps a copy of its own (one that reads
        // the values back from the controller holds them from that read).
        copyAllToHostView();
        clearHostReports();
        // Host writes that the host queued before this load may still reach
        // the processor with its next block, after the load (see
        // processParametersChange).
        m_written_after_load = false;
        m_first_pass_after_load = true;
    }
    m_host_controllers.askToReread();
}

//==============================================================================
// Listeners

void QuendalAudioProcessor::addListener (juce::AudioProcessorListener* listener)
{
    {
        const juce::ScopedLock sl (m_listeners_lock);
        if (std::find (m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
            m_listeners.push_back (listener);
    }
    if (HostControllerView::isController (listener))
    {
        m_host_controllers.add (listener);
        // What the host holds is what it reads from the controller.
        HostControllerView::onHostRead (listener, [this] (std::uint32_t id, double value) { m_host_controllers.hostRead (id, value); });
    }
    juce::AudioProcessor::addListener (listener);
}

void QuendalAudioProcessor::removeListener (juce::AudioProcessorListener* listener)
{
    juce::AudioProcessor::removeListener (listener);
    {
        const juce::ScopedLock sl (m_listeners_lock);
        m_listeners.erase (std::remove (m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
    }
    // JUCE's controller leaves as the host terminates it: nothing of the
    // plug-in's reaches it or its host afterwards. (Asked of every listener:
    // one on its way out may no longer tell what it is.)
    m_host_controllers.remove (listener);
    HostControllerView::onHostRead (listener, nullptr);
}

void QuendalAudioProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    juce::AudioProcessor::setNonRealtime (isNonRealtime);
    if (auto* edge = m_component_edge.load (std::memory_order_acquire))
        if (const double rate = edge->rateBeingSetUp(); rate > 0.0)
            takeLatencyForRate (rate);
}

//==============================================================================
// Play head

void QuendalAudioProcessor::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    // Hosts built on a processor graph call this on the audio thread before
    // every block: the one wrapper lives as long as the processor and only
    // its host pointer changes, so this neither allocates, frees nor locks.
    m_play_head->setHostPlayHead (newPlayHead);

    // JUCE's VST3 component hands itself over as it is made and takes itself
    // back as it goes.
    if (auto* edge = dynamic_cast<HostControllerView::ComponentEdge*> (newPlayHead); edge != m_component_edge.load())
    {
        if (auto* previous = m_component_edge.exchange (edge))
            previous->attach (nullptr);
        if (edge != nullptr)
            edge->attach (this);
    }

    // The base keeps the host's own pointer: a host (JUCE's VST3 layer among
    // them) clears its play head on teardown only when getPlayHead() still
    // returns the pointer it handed over.
    juce::AudioProcessor::setPlayHead (newPlayHead);
}

QuendalAudioProcessor::QuendalAudioPlayHead::QuendalAudioPlayHead (QuendalAudioProcessor& processor,
                                                                 juce::AudioPlayHead* hostPlayHead)
    : m_processor (processor), m_host_play_head (hostPlayHead)
{
}

juce::Optional<juce::AudioPlayHead::PositionInfo> QuendalAudioProcessor::QuendalAudioPlayHead::getPosition() const
{
    if (auto* host = m_host_play_head.load (std::memory_order_acquire))
        return host->getPosition();
    return {};
}

const ReaperExtensions::Native* QuendalAudioProcessor::QuendalAudioPlayHead::reaper() const
{
    return m_processor.extension_isConnected() ? &ReaperExtensions::native : nullptr;
}

bool QuendalAudioProcessor::QuendalAudioPlayHead::canControlTransport()
{
    const auto* r = reaper();
    return r != nullptr && r->canPlay();
}

void QuendalAudioProcessor::QuendalAudioPlayHead::transportPlay (bool shouldStartPlaying)
{
    if (const auto* r = reaper(); r != nullptr && r->canPlay())
    {
        if (shouldStartPlaying)
            r->OnPlayButton();
        else
            r->OnStopButton();
    }
}

void QuendalAudioProcessor::QuendalAudioPlayHead::transportRecord (bool shouldStartRecording)
{
    if (const auto* r = reaper(); r != nullptr && r->canRecord())
    {
        if (shouldStartRecording)
            r->CSurf_OnRecord();
        else
            r->CSurf_OnStop();
    }
}

void QuendalAudioProcessor::QuendalAudioPlayHead::transportRewind()
{
    if (const auto* r = reaper(); r != nullptr && r->CSurf_GoStart != nullptr)
        r->CSurf_GoStart();
}

void QuendalAudioProcessor::QuendalAudioPlayHead::transportSetCursorPosition (double seconds)
{
    if (const auto* r = reaper(); r != nullptr && r->SetEditCurPos != nullptr)
        r->SetEditCurPos (seconds, true, true);
}

//==============================================================================

double QuendalAudioProcessor::stringVersionToDouble (const juce::String& version)
{
    const auto tokens = juce::StringArray::fromTokens (version, ".", "\"");
    double result = 0.0;
    for (int i = 0; i < tokens.size(); ++i)
        result += tokens[i].getDoubleValue() * std::pow (0.001, i);
    return result;
}
