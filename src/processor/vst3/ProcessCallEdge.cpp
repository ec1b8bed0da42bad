#include "processor/vst3/ProcessCallEdge.h"
#include "processor/QuendalProcessor.h"

#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <cstring>
#include <optional>

static_assert (JUCE_VERSION == 0x70005,
               "JUCE update: re-check that the VST3 client's component is the processor's play head and an "
               "IAudioProcessor, that its queryInterface answers with VST3ClientExtensions::queryIAudioProcessor first, "
               "and that it still passes a process call with no audio to no block");

namespace
{
// Spelled out: the SDK defines its iid objects only where a host or JUCE's
// client compiles them in.
const Steinberg::TUID audioProcessorId = INLINE_UID (0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);

bool isAudioProcessorId (const Steinberg::TUID iid)
{
    return std::memcmp (iid, audioProcessorId, sizeof (Steinberg::TUID)) == 0;
}
} // namespace

std::unique_ptr<ProcessCallEdge> ProcessCallEdge::around (juce::AudioPlayHead* clientPlayHead, QuendalAudioProcessor& processor)
{
    auto* client = dynamic_cast<Steinberg::Vst::IAudioProcessor*> (clientPlayHead);
    return client != nullptr ? std::make_unique<ProcessCallEdge> (*client, processor) : nullptr;
}

std::int32_t ProcessCallEdge::query (ProcessCallEdge* edge, const Steinberg::TUID iid, void** obj)
{
    if (edge == nullptr || ! isAudioProcessorId (iid))
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    edge->addRef();
    *obj = edge;
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API ProcessCallEdge::queryInterface (const Steinberg::TUID iid, void** obj)
{
    if (isAudioProcessorId (iid))
    {
        addRef();
        *obj = this;
        return Steinberg::kResultOk;
    }
    return m_client.queryInterface (iid, obj);
}

Steinberg::tresult PLUGIN_API ProcessCallEdge::process (Steinberg::Vst::ProcessData& data)
{
    // Before the client hands over any of the call's writes.
    m_processor.processCallBegins();
    const auto result = m_client.process (data);

    // After what the client wrote there itself: a host takes a parameter's
    // last point.
    struct Output final : QuendalAudioProcessor::HostValueSink
    {
        explicit Output (Steinberg::Vst::IParameterChanges& c) : changes (c) {}
        void hostValue (std::uint32_t id, float value) noexcept override
        {
            Steinberg::int32 queueIndex = 0;
            if (auto* queue = changes.addParameterData (id, queueIndex))
            {
                Steinberg::int32 pointIndex = 0;
                queue->addPoint (0, static_cast<double> (value), pointIndex);
            }
        }
        Steinberg::Vst::IParameterChanges& changes;
    };
    // A host that gives no output list is told nothing now; the call's end
    // still counts.
    std::optional<Output> output;
    if (data.outputParameterChanges != nullptr)
        output.emplace (*data.outputParameterChanges);
    m_processor.processCallEnded (output ? &*output : nullptr);
    return result;
}
