#pragma once

#include "params/DadoParamManager.h"
#include "params/ParamList.h"
#include "processor/DataInterface.h"
#include "processor/ReaperExtensions.h"
#include "processor/vst3/HostControllerView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <vector>

// The maker's processor framework: everything between a product's parameter
// set, buses and signal processing and the host. It owns the parameter front
// end and the global settings, gives the host one parameter object per
// parameter, saves and restores the state, maps the host's program list onto
// the presets, hands changed parameters to the product's
// processParameterChange, and names the instance uniquely among the live ones.
//
// Locks, always taken in this order: the AudioProcessor callback lock, the
// parameter front end's lock, then the host controllers' lock (held while the
// controllers' copies of the values are written, which calls nothing in the
// host) or the listeners' lock (held only to copy the list). The audio thread
// only ever tries the front end's lock: the message thread holds it around
// file input and output. From prepareToPlay to releaseResources no other
// thread takes the callback lock, which the host's process waits for, however
// long the host pauses between blocks: changes then reach the product through
// the audio thread's passes (or releaseResources). No lock of the plug-in's is
// held across a call into the host (see tellHost), so the audio thread never
// waits for one.
class QuendalAudioProcessor : public juce::AudioProcessor,
                              public DataInterface,
                              private HostControllerView::OwnChangesReporter,
                              private HostControllers::Values
{
public:
    class QuendalAudioProcessorParameter;
    class LatencyAsyncUpdater;
    class QuendalAudioPlayHead;

    // Change index told to processParameterChange when the band count changed.
    static constexpr int bandsChangedIndex = 20000;

    struct extension_Marker
    {
        double position = 0.0;
        juce::String name;
        int number = 0;
    };

    struct extension_Region
    {
        double start = 0.0, end = 0.0;
        juce::String name;
        int number = 0;
    };

    // paramManager: the product's parameters and presets, fully built; the
    // framework owns it from here on. hostTranslationTable: entry j is the
    // parameter index shown to the host at position j; empty for the identity.
    QuendalAudioProcessor (ParamManager* paramManager, int numDataSlots, int numMeters,
                           std::initializer_list<DataInterface::MeterInfo> meters,
                           const BusesProperties& buses, const std::vector<int>& hostTranslationTable);
    ~QuendalAudioProcessor() override;

    //==============================================================================
    // juce::AudioProcessor
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    // JUCE's VST3 component hands itself over as the play head: the processor
    // then reports its own changes with the component's process calls and
    // learns from it the rate being set up (see HostControllerView::ComponentEdge).
    // Inside the host's call that sets up processing (VST3's setupProcessing),
    // JUCE's client calls this once it knows the rate: the product takes that
    // rate's latency now, so that the host reads it right after the call,
    // before it activates the plug-in, with no notice (which would have to go
    // out from inside the host's call, or not at all). JUCE's client calls it
    // at every block too, on the audio thread.
    void setNonRealtime (bool isNonRealtime) noexcept override;
    void updateTrackProperties (const TrackProperties& properties) override;
    // Also note which listeners keep a copy of the host's values (see
    // HostControllerView).
    void addListener (juce::AudioProcessorListener* listener) override;
    void removeListener (juce::AudioProcessorListener* listener) override;

    //==============================================================================
    // What the product supplies.
    virtual void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi, bool bypassed);
    // Widens the block to double precision, processes it, narrows it back.
    virtual void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed);
    // One changed parameter (its index), a changed band count (bandsChangedIndex)
    // or a changed dynamic band parameter (10000 + member + 100 × band). Always
    // called with the callback lock held, so never during the product's audio
    // processing.
    virtual void processParameterChange (int index) = 0;
    // The host sets up processing at this rate (see setNonRealtime): the
    // latency the product will have once prepared at it, set now with
    // setNewLatencySamples.
    virtual void takeLatencyForRate (double sampleRate) { juce::ignoreUnused (sampleRate); }

    //==============================================================================
    // Parameter hand-over and host notification.

    // The editor's write of a user change; tells the host.
    void setParameterNotifyingHost (int index, float normalized);
    // The editor's write of a value that is part of a change made elsewhere
    // (a program or state the host chose): the host learns it as it learns
    // that change (see copyToHostView), never as the user's edit.
    void setParameterAsPartOfChange (int index, float normalized);
    // Called by an editor on screen at every tick, on the message thread: the
    // request that the host read the values again, when one waits, goes out
    // now if this thread is the host's UI thread (see HostControllers).
    void deliverHostRequests() { m_host_controllers.deliver(); }
    // Whether a host write waits for the front end's lock (see writeFromHost).
    bool hasWaitingHostWrites() const noexcept { return m_deferred_any.load (std::memory_order_acquire); }
    // Set by an open editor, on the message thread: brings what the editor
    // shows up to date with the values now, writing what follows from them
    // (a curve's knob taking its points' mean) as part of the change. A
    // program the host chooses on that thread runs it inside the host's
    // call, so that the editor's writes belong to the program. The editor
    // does nothing there unless the thread is also the one that paints it.
    void setEditorSync (std::function<void()> sync) { m_editor_sync = std::move (sync); }
    void beginParameterChangeGesture (int index);
    void endParameterChangeGesture (int index);
    // Sends the host every value changed since the last call (after presets,
    // A/B, undo, redo and menu actions).
    void notifyHost();
    // Sends the host every value flagged for it (the host-report bit) as the
    // plug-in's own change, without a gesture, and clears the flags.
    void reportPendingHostValues();
    // The host's write of a value at a host index (a host parameter's
    // setValue). Every write is taken, in the order the host makes them; one
    // that comes while the host's own call to load a state runs is replaced
    // by that state. A write that finds the front end's lock busy waits for
    // the next parameter pass (or a program or state call, which it comes
    // before), and the host reads it back meanwhile: no thread ever waits here.
    void writeFromHost (int hostIndex, float hostValue);
    // Applies pending changes when the audio thread is not busy and asks the
    // host to refresh everything. Hides juce::AudioProcessor's non-virtual one.
    void updateHostDisplay();
    // One parameter pass. From the audio thread at most maximumBlockSize / 32
    // parameters (every one when that is 0), waiting on no lock: when the front
    // end's lock is busy the changes stay flagged for the next block.
    // wholePass: every pending change in this pass, whatever the per-block
    // budget (for a signal path at rest, where nothing sounds yet).
    void processParametersChange (bool fromAudioThread, bool wholePass = false);
    // Every pending change at once, after prepareToPlay.
    void processAllParametersChange();
    // A pass from a thread other than the audio thread, for the editor's
    // writes and ticks and the host's program and display calls. While the
    // audio runs it does nothing: the audio thread's own pass at the start of
    // its next block delivers the changes, and only the audio thread takes the
    // callback lock, which the host's process waits for. While the audio is
    // stopped it runs a pass when the callback lock is free.
    void processParametersChangeWhileAudioStopped();
    // Whether the host may process a block at any moment: from prepareToPlay
    // to releaseResources. A host may pause between blocks for as long as it
    // likes (its transport stopped, or very long blocks) and resume without a
    // call in between, so no clock tells a pause from the end of processing.
    bool isAudioRunning() const override;
    void processMetaParametersChange();
    void processParametersChangeFast (int numSamples);
    int processBandsChanged();
    void setParameterFromDSP (int index, float normalized);
    void sendParamUpdateToHost (int hostIndex, float value);
    bool isAudioStarted() const;
    bool isLatencyChanged (bool reset);
    void setNewLatencySamples (int samples);

    // The host parameter object of a parameter index; null when the host does not see it.
    juce::AudioProcessorParameter* getHostParameterForIndex (int index) const;
    int getLatencySamplesValue() const noexcept { return m_latency_samples.load(); }
    double getLastSampleRate() const noexcept { return m_sample_rate.load(); }
    int getMaximumBlockSize() const noexcept { return m_max_block_size.load(); }
    bool isHostBypassed() const noexcept { return m_host_bypassed.load(); }
    bool isAlwaysHighestQuality() const noexcept { return m_always_highest_quality.load(); }
    void setAlwaysHighestQuality (bool shouldBe);
    const std::vector<int>& getMetaParameters() const noexcept { return m_meta_parameters; }
    QuendalAudioPlayHead* getPlayHeadWrapper() const noexcept { return m_play_head.get(); }

    static double stringVersionToDouble (const juce::String& version);

    //==============================================================================
    // Instance registry and names.
    void setInstanceName (const juce::String& name, bool makeUnique);
    bool isInstanceNameUnique (const juce::String& name) const;
    juce::String getInstanceName() const;
    bool isInstanceNameDefault() const;
    static juce::StringArray enumerateInstances();
    static int getNumInstances();
    bool dataReadyInstance (const juce::String& name, int slot) const;
    juce::var getVarInstance (const juce::String& name, int slot) const;
    bool executeForInstance (const juce::String& name, const std::function<bool (QuendalAudioProcessor&)>& fn) const;
    bool requestDataSyncInstance (const juce::String& name, int slot);
    void setControlParamBroadcast (int index, const juce::var& value);

    //==============================================================================
    // REAPER host extension (dormant unless a host context is handed over).
    void extension_VST3_setIHostApplication (void* hostContext);
    bool extension_isConnected() const noexcept { return m_reaper.load() != nullptr; }
    bool extension_isMarkerAPIAvailable() const;
    bool extension_isRegionAPIAvailable() const;
    int extension_AddProjectMarker (double position, const juce::String& name, int number, juce::Colour colour);
    bool extension_SetProjectMarker (int number, double position, const juce::String& name, juce::Colour colour);
    bool extension_DeleteProjectMarker (int number);
    int extension_AddProjectRegion (double start, double end, const juce::String& name, int number, juce::Colour colour);
    bool extension_DeleteProjectRegion (int number);
    std::vector<extension_Marker> extension_EnumProjectMarkers() const;
    std::vector<extension_Region> extension_EnumProjectRegions() const;

    //==============================================================================
    // Read and driven by the editor.
    DadoParamManager m_dado_param_manager;
    GlobalParamList m_global_params;

private:
    friend class QuendalAudioProcessorParameter;
    friend class QuendalAudioPlayHead;

    int toHostIndex (int index) const;
    float normalizedValueOf (int index);
    void checkBandsChanged();
    // Host writes that found the front end's lock busy on the audio thread; the
    // next pass (or a state call) applies them. Front end's lock held.
    void applyDeferredHostWrites();
    // Whether a host write is the host's stale copy of a value the plug-in
    // changed on its own (see HostControllers), judged as the write arrives,
    // whether it then waits for the lock or not: if so the controllers' copy
    // holds the plug-in's value again, and the write goes no further.
    bool isStaleHostCopy (int hostIndex, float hostValue);
    // A host write taken in, a waiting one or not: the value, and the host's
    // bypass state with a write of the bypass. Front end's lock held.
    void applyHostWrite (int hostIndex, float hostValue);
    // The value the plug-in holds at a host index, as the host sees it,
    // leaving out any host write that waits for the lock.
    float valueAt (int hostIndex) const noexcept override;
    void deferHostWrite (int index, float hostValue);
    bool getDeferredHostWrite (int index, float& hostValue) const;
    void clearDeferredHostWrite (int index);
    // A value the plug-in changed on its own (a program the host chose, a
    // state it loaded, what an editor derived from them) reaches the host
    // without a call into it: the host controllers' copies take it at once,
    // and the next audio block reports it to the host (see copyToHostView in
    // the .cpp). Front end's lock held, so that the copies change in the same
    // order as the values.
    void copyToHostView (int index);
    void copyAllToHostView();
    // On the audio thread, after the host's process call ran its block: the
    // values copied above go to the host with the call's output (see
    // HostControllers).
    void reportOwnChanges (Steinberg::Vst::IParameterChanges* output) noexcept override;
    void followOwnBypass();
    // At every block on the audio thread (see the .cpp).
    void checkComponentEdge() const noexcept;
    // None of the values the host learns this way goes out again with the
    // editor's next command (notifyHost) as its own.
    void clearHostReports();
    // Tells the host's listeners of a value or a gesture of a host parameter,
    // as the parameter's own notifications would, but outside every lock (see
    // tellHost in the .cpp).
    enum class HostNotice
    {
        value,
        gestureBegin,
        gestureEnd
    };
    void tellHost (juce::AudioProcessorParameter& hostParameter, HostNotice notice, float value = 0.0f);
    void buildGlobalSettings();
    void readHighestQualitySetting (bool writeWhenMissing);
    bool isNameTakenByOther (const juce::String& name) const;

    std::atomic<double> m_sample_rate { 44100.0 };
    QuendalAudioProcessorParameter* m_bypass_parameter = nullptr;
    std::vector<juce::AudioProcessorParameter*> m_host_parameters;
    std::atomic<bool> m_audio_started { false };
    juce::String m_version;
    int m_fast_check_position = 0;
    std::vector<int> m_meta_parameters;
    std::atomic<int> m_latency_samples { 0 };
    std::atomic<bool> m_latency_changed { false };
    std::atomic<bool> m_always_highest_quality { false };
    juce::String m_instance_name;
    bool m_instance_name_is_default = true;
    std::atomic<ReaperExtensions*> m_reaper { nullptr };
    std::unique_ptr<QuendalAudioPlayHead> m_play_head;
    std::unique_ptr<LatencyAsyncUpdater> m_latency_updater;
    // The hosts' edit controllers among the listeners: their copies of the
    // values, the values the plug-in changed on its own still to report with
    // a block, and the request that their hosts read them again.
    HostControllers m_host_controllers;
    // Every listener, the controllers among them, for tellHost.
    std::vector<juce::AudioProcessorListener*> m_listeners;
    juce::CriticalSection m_listeners_lock;
    // Set as the editor is made and goes, on the host's UI thread, and used
    // inside the host's program call only when that thread is JUCE's message
    // thread (an editor on screen) and the editor's own (see
    // QuendalEditor::isEditorThread).
    std::function<void()> m_editor_sync;
    bool m_in_host_program = false;
    std::atomic<bool> m_host_bypassed { false };
    int m_num_bands = 0;

    // Whether the host may process (see isAudioRunning).
    std::atomic<bool> m_prepared { false };

    // The maximum block size of the last prepareToPlay: the pass budget.
    std::atomic<int> m_max_block_size { 0 };
    // The double-precision block of the float bridge, sized by prepareToPlay so
    // that the audio thread does not allocate.
    juce::AudioBuffer<double> m_bridge_buffer;
    std::unique_ptr<std::atomic<float>[]> m_deferred_values;
    std::unique_ptr<std::atomic<bool>[]> m_deferred_flags;
    std::atomic<bool> m_deferred_any { false };
    // A count of calls under way, for as long as a scope lasts, however it
    // is left.
    struct Under
    {
        explicit Under (std::atomic<int>& c) : count (c) { ++count; }
        ~Under() { --count; }
        Under (const Under&) = delete;
        Under& operator= (const Under&) = delete;
        std::atomic<int>& count;
    };
    // Changes of the plug-in's own under way that leave the front end's lock
    // between their steps (a program the host chose, with what an open editor
    // derives from it): the audio thread reports none of the values to the
    // host meanwhile (see reportOwnChanges).
    std::atomic<int> m_own_changes_under_way { 0 };
    // The host's state calls under way (setStateInformation): a host write
    // that comes meanwhile is replaced by the state.
    std::atomic<int> m_state_loads { 0 };
    // JUCE's VST3 component, when the processor is its (see setPlayHead).
    std::atomic<HostControllerView::ComponentEdge*> m_component_edge { nullptr };
    // From a state load to the first audio pass after it, and whether a host
    // write came in between (see processParametersChange).
    std::atomic<bool> m_first_pass_after_load { false };
    std::atomic<bool> m_written_after_load { false };

    static std::set<QuendalAudioProcessor*> m_valid_processors;
    static juce::CriticalSection m_valid_processors_lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuendalAudioProcessor)
};

//==============================================================================
// The host's view of one parameter. It keeps no value of its own: every answer
// comes from the parameter front end.
class QuendalAudioProcessor::QuendalAudioProcessorParameter : public juce::AudioProcessorParameter
{
public:
    QuendalAudioProcessorParameter (QuendalAudioProcessor& processor, int index);

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    bool isOrientationInverted() const override;
    bool isAutomatable() const override;
    bool isMetaParameter() const override;
    Category getCategory() const override { return genericParameter; }
    juce::String getCurrentValueAsText() const override;
    juce::StringArray getAllValueStrings() const override;

    int getManagerIndex() const noexcept { return m_index; }
    // What the plug-in holds, as the host sees it: getValue() less any host
    // write still waiting for the front end's lock.
    float heldValue() const noexcept;

private:
    const Parameter& parameter() const;
    unsigned flags() const { return parameter().getFlags(); }

    QuendalAudioProcessor& m_processor;
    int m_index;
};

//==============================================================================
// Hands the latency last stored to the host from the message thread, for a
// product whose latency changes outside the host's calls. This product's
// changes only while the host prepares it, where the host reads it back
// itself, so nothing here triggers it.
class QuendalAudioProcessor::LatencyAsyncUpdater : public juce::AsyncUpdater
{
public:
    explicit LatencyAsyncUpdater (QuendalAudioProcessor& processor) : m_processor (processor) {}
    ~LatencyAsyncUpdater() override { cancelPendingUpdate(); }

    void handleAsyncUpdate() override;

private:
    QuendalAudioProcessor& m_processor;
};

//==============================================================================
// The processor's view of the host's play head, made once with the processor:
// positions come from the host's, transport control goes to REAPER when
// connected. setPlayHead only swaps the host pointer inside it.
class QuendalAudioProcessor::QuendalAudioPlayHead : public juce::AudioPlayHead
{
public:
    QuendalAudioPlayHead (QuendalAudioProcessor& processor, juce::AudioPlayHead* hostPlayHead);
    ~QuendalAudioPlayHead() override = default;

    juce::Optional<PositionInfo> getPosition() const override;
    bool canControlTransport() override;
    void transportPlay (bool shouldStartPlaying) override;
    void transportRecord (bool shouldStartRecording) override;
    void transportRewind() override;
    void transportSetCursorPosition (double seconds);

    juce::AudioPlayHead* getHostPlayHead() const noexcept { return m_host_play_head.load (std::memory_order_acquire); }
    void setHostPlayHead (juce::AudioPlayHead* hostPlayHead) noexcept
    {
        m_host_play_head.store (hostPlayHead, std::memory_order_release);
    }

private:
    const ReaperExtensions::Native* reaper() const;

    QuendalAudioProcessor& m_processor;
    // Set by the host's thread, read by the audio thread.
    std::atomic<juce::AudioPlayHead*> m_host_play_head;
};
