#pragma once

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <juce_audio_processors/juce_audio_processors.h>

class QuendalAudioProcessor;

// The host's process call as the processor needs it, around JUCE's VST3
// client: the host reaches the client's audio processor through this one,
// which passes every call on unchanged. The processor hears when a process
// call begins, before the client hands over its writes; when it has returned
// from the client, on the call's own thread, it hears that the writes it
// brought have ended (JUCE's client hands a call with no audio at all, how a
// host hands over parameter changes while it does not process, to no block),
// and the call's output parameter changes carry the values the plug-in changed
// on its own that the host has not heard of yet.
class ProcessCallEdge final : public Steinberg::Vst::IAudioProcessor
{
public:
    // The edge around the client's audio processor, which the client hands the
    // processor as its play head (null when the processor is not in JUCE's
    // VST3 client). Tells `processor` when each process call has ended.
    static std::unique_ptr<ProcessCallEdge> around (juce::AudioPlayHead* clientPlayHead, QuendalAudioProcessor& processor);

    // JUCE's VST3ClientExtensions::queryIAudioProcessor for the processor that
    // owns the edge: the edge for the audio processor's id, nothing else.
    static std::int32_t query (ProcessCallEdge* edge, const Steinberg::TUID iid, void** obj);

    ProcessCallEdge (Steinberg::Vst::IAudioProcessor& client, QuendalAudioProcessor& processor) : m_client (client), m_processor (processor) {}

    // The client's identity, counts and other interfaces are the edge's own.
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return m_client.addRef(); }
    Steinberg::uint32 PLUGIN_API release() override { return m_client.release(); }

    Steinberg::tresult PLUGIN_API setBusArrangements (Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                                      Steinberg::Vst::SpeakerArrangement* outputs, Steinberg::int32 numOuts) override
    {
        return m_client.setBusArrangements (inputs, numIns, outputs, numOuts);
    }
    Steinberg::tresult PLUGIN_API getBusArrangement (Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                     Steinberg::Vst::SpeakerArrangement& arr) override
    {
        return m_client.getBusArrangement (dir, index, arr);
    }
    Steinberg::tresult PLUGIN_API canProcessSampleSize (Steinberg::int32 symbolicSampleSize) override
    {
        return m_client.canProcessSampleSize (symbolicSampleSize);
    }
    Steinberg::uint32 PLUGIN_API getLatencySamples() override { return m_client.getLatencySamples(); }
    Steinberg::tresult PLUGIN_API setupProcessing (Steinberg::Vst::ProcessSetup& setup) override { return m_client.setupProcessing (setup); }
    Steinberg::tresult PLUGIN_API setProcessing (Steinberg::TBool state) override { return m_client.setProcessing (state); }
    Steinberg::tresult PLUGIN_API process (Steinberg::Vst::ProcessData& data) override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override { return m_client.getTailSamples(); }

private:
    Steinberg::Vst::IAudioProcessor& m_client;
    QuendalAudioProcessor& m_processor;
};
