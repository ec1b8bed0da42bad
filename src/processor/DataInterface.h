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
// Without a backend a request is served on the audio side (produceData_Fast) or
// under the processor's callback lock, so produceData never runs during a block
// on another thread. With a backend, requests and control values travel as
// messages: "req0" lists the requested slots, "rep0" answers with pairs of slot
// and value, "ctr0" carries a control index and value.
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
    void produceData_Fast();

    RemoteDSPBackend* getRemoteDSPBackend() const noexcept { return m_backend.load (std::memory_order_acquire); }
    int getNumDataSlots() const noexcept { return static_cast<int> (m_values.size()); }
    bool isDataReady (int slot) const;
    // The last value produced for the slot; a shared void value for an invalid slot.
    const juce::var& getDataValue (int slot) const;
    bool isDataRequested (int slot) const;

private:
    bool isValidSlot (int slot) const noexcept { return slot >= 0 && slot < getNumDataSlots(); }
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
    juce::WaitableEvent m_request_event, m_reply_event;
};
