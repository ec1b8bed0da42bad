#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace juce
{
class Component;
}

// Carries tagged messages between the editor side of a processor and a side
// that processes its audio elsewhere. Nothing in this product installs one.
class RemoteDSPBackend
{
public:
    virtual ~RemoteDSPBackend() = default;

    // True when the message was accepted.
    virtual bool sendRemoteMessage (std::uint32_t tag, const juce::var& data) = 0;
    // True when a message was received into tag and data.
    virtual bool receiveRemoteMessage (std::uint32_t& tag, juce::var& data) = 0;
};

// What a processor offers a remote signal-processing host; every operation has a
// harmless default.
class AudioProcessorRemoteDSP
{
public:
    virtual ~AudioProcessorRemoteDSP() = default;

    virtual std::uint64_t getRemoteDSPMaxSize() { return 0; }
    virtual void setRemoteDSPBackend (RemoteDSPBackend*) {}
    virtual int getOutputMetersCount() { return 0; }
    virtual juce::String getOutputMeterName (unsigned int) { return {}; }
    virtual double getOutputMeterValue (unsigned int, bool&) { return 0.0; }
    virtual void queryOutputMetersFromRemoteDSP() {}
    virtual bool processRemoteDSPRequest (std::uint32_t&, juce::var&) { return false; }
    virtual juce::String getParameterTextForValue (int, float value) { return juce::String (value); }
    virtual bool getParameterValueForText (int, const juce::String& text, float& value)
    {
        value = text.getFloatValue();
        return true;
    }
    virtual int getParamIdFromComponent (juce::Component&) { return -1; }
    virtual juce::Component* getComponentFromParamId (int) { return nullptr; }
};

// Numbered data slots that the editor side requests and the audio side produces,
// a list of output meters, and the message protocol for a remote backend.
//
// Without a backend a request (and a control value) is served under the
// processor's callback lock, so produceData never runs during a block on
// another thread: by the editor side while the audio side is stopped and the
// lock is free, otherwise by the audio side's next pass (produceData_Fast). The
// editor side never takes the lock while the audio side runs (see
// isAudioRunning): the host's process waits for it. With a backend, requests
// and control values travel as messages: "req0" lists the requested slots,
// "rep0" answers with pairs of slot and value, "ctr0" carries a control index
// and value.
class DataInterface : public AudioProcessorRemoteDSP
{
public:
    struct MeterInfo
    {
        int kind = 0;
        juce::String name;
        std::int64_t value = 0;
    };

    static constexpr std::uint32_t tagControl = 0x63747230; // "ctr0"
    static constexpr std::uint32_t tagRequest = 0x72657130; // "req0"
    static constexpr std::uint32_t tagReply = 0x72657030;   // "rep0"

    DataInterface (int numSlots, int numMeters, const juce::CriticalSection& callbackLock,
                   std::initializer_list<MeterInfo> meters, std::uint64_t maxMessageSize);
    ~DataInterface() override = default;

    DataInterface (const DataInterface&) = delete;
    DataInterface& operator= (const DataInterface&) = delete;

    std::uint64_t getRemoteDSPMaxSize() override { return m_max_size; }
    void setRemoteDSPBackend (RemoteDSPBackend* backend) override { m_backend.store (backend); }
    int getOutputMetersCount() override { return static_cast<int> (m_meters.size()); }
    juce::String getOutputMeterName (unsigned int index) override;
    double getOutputMeterValue (unsigned int, bool&) override { return 0.0; }
    void queryOutputMetersFromRemoteDSP() override {}
    bool processRemoteDSPRequest (std::uint32_t& tag, juce::var& data) override;

    // What the product produces for a data slot; void when it has nothing.
    virtual juce::var produceData (int slot);
    // A control value from the editor side.
    virtual void controlParamChanged (int index, const juce::var& value);

    // Editor side.
    bool flushAsyncRequests();
    bool getAsyncReply();
    bool requestDataSync (int slot);
    void setControlParam (int index, const juce::var& value);
    void requestDataAsync (int slot);

    // Audio side.
    bool local_hasDataRequest() const;
    void local_produceData();
    // The audio side's pass: serves what the editor side asked of it since.
    void produceData_Fast();

    // Whether the audio side may process a block at any moment; none by default.
    virtual bool isAudioRunning() const { return false; }

    RemoteDSPBackend* getRemoteDSPBackend() const noexcept { return m_backend.load (std::memory_order_acquire); }
    int getNumDataSlots() const noexcept { return static_cast<int> (m_values.size()); }
    bool isDataReady (int slot) const;
    // The last value produced for the slot; a shared void value for an invalid slot.
    const juce::var& getDataValue (int slot) const;
    bool isDataRequested (int slot) const;

protected:
    // Takes the callback lock when the audio side is stopped and the lock is
    // free; true when taken (the caller exits it). Never waits.
    bool enterCallbackLockWhileStopped() const;

private:
    static constexpr int maxPendingControls = 32;

    bool isValidSlot (int slot) const noexcept { return slot >= 0 && slot < getNumDataSlots(); }
    // Asks the audio side's next pass to serve the requests and controls,
    // and waits a while for it; true when it did.
    bool waitForAudioPass();
    // Control values that wait for the audio side; callback lock held.
    void applyPendingControls();
    bool claimRequest (int slot);
    void storeProduced (int slot, const juce::var& value);

    const juce::CriticalSection& m_lock;
    std::vector<juce::var> m_values;
    std::unique_ptr<std::atomic<int>[]> m_requests;
    // Atomic flags rather than packed bits: the audio side and the editor side
    // both write them.
    std::unique_ptr<std::atomic<bool>[]> m_ready;
    juce::CriticalSection m_reply_lock;
    std::atomic<RemoteDSPBackend*> m_backend { nullptr };
    std::uint64_t m_max_size = 0;
    std::vector<MeterInfo> m_meters;
    std::atomic<bool> m_waiting { false };
    juce::WaitableEvent m_reply_event;
    // Control values given while the audio side runs, the last per index,
    // applied by its next pass. The editor side writes them under the spin
    // lock; the audio side only tries it, and neither copies nor frees a value.
    struct PendingControl
    {
        int index = 0;
        juce::var value;
    };
    PendingControl m_pending_controls[maxPendingControls];
    int m_num_pending_controls = 0;
    std::atomic<bool> m_controls_pending { false };
    juce::SpinLock m_pending_controls_lock;
};
