#pragma once

#include "dsp/KV_LinearFade.h"
#include "dsp/KV_SampleBuffer.h"
#include "processor/KVP.h"
#include "processor/QuendalProcessor.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace KV_ProcessorBaseDetail
{
inline std::atomic<int> instanceCounter { 0 };
} // namespace KV_ProcessorBaseDetail

// The generic half of an effect around a two-instance engine host: accepted bus
// layouts, preparation for a sample rate, the tail length, playback-start
// detection, and the block template that splits the host buffer into main and
// sidechain channels and calls the product's per-sample loop. The product T
// supplies `host` (its KV_Plugin), initAlgoSpecific and processBlockInner.
template <typename T>
class KV_ProcessorBase : public QuendalAudioProcessor,
                         public juce::Timer
{
public:
    KV_ProcessorBase (ParamManager* paramManager, const BusesProperties& buses)
        : QuendalAudioProcessor (paramManager, 0, 0, {}, buses, {}),
          m_instanceId (KV_ProcessorBaseDetail::instanceCounter.fetch_add (1) + 1)
    {
        m_adaptiveFade.setName ("AdaptiveLoad");
    }

    // Main bus mono or stereo with the same output; a sidechain, when there is
    // one, disabled, mono or stereo.
    bool isBusesLayoutSupportedSidechain (const BusesLayout& layouts) const
    {
        if (layouts.inputBuses.isEmpty() || layouts.outputBuses.isEmpty())
            return false;
        const auto mainIn = layouts.getMainInputChannelSet();
        if (mainIn != juce::AudioChannelSet::mono() && mainIn != juce::AudioChannelSet::stereo())
            return false;
        if (layouts.getMainOutputChannelSet() != mainIn)
            return false;
        if (layouts.inputBuses.size() > 1)
        {
            const auto side = layouts.inputBuses[1];
            if (! side.isDisabled() && side != juce::AudioChannelSet::mono() && side != juce::AudioChannelSet::stereo())
                return false;
        }
        return true;
    }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override
    {
        QuendalAudioProcessor::prepareToPlay (sampleRate, samplesPerBlock);
        processAllParametersChange();

        m_sampleRate = static_cast<int> (getLastSampleRate());
        m_msPerSample = m_sampleRate > 0 ? 1000.0 / m_sampleRate : 0.0;

        m_adaptiveFade.beginFade (1.0f, 0.0f, 50.0f, 0.0f);
        m_silenceDetection = true;
        m_activeFade.beginFade (1.0f, 0.0f, 200.0f, 0.0f);

        const auto* mainBus = getBus (true, 0);
        const int mainChannels = mainBus != nullptr ? mainBus->getNumberOfChannels() : 2;
        m_hasSidechainBus = getBusCount (true) == 2;

        static_cast<T*> (this)->initAlgoSpecific (mainChannels);

        // The hold covers twice the engine's tail at this rate, plus 50 ms: it
        // is taken after the set-up, since the latency the engine reported for
        // the previous rate would cut the tail short after a move to a higher
        // rate (4096 samples of latency from 44.1 kHz against 8192 at 96 kHz).
        const double tail = getTailLengthSeconds();
        m_processing = true;
        m_silenceThreshold = 9.999992688954899e-8; // -140 dBFS
        m_holdSamples = (2.0 * tail * 1000.0 + 50.0) * m_sampleRate / 1000.0;
        // The signal path starts at rest: the first signal starts it.
        enterRest();

        m_inPtrsDouble.resize (4);
        m_outPtrsDouble.resize (4);
        m_inPtrsFloat.resize (4);
        m_outPtrsFloat.resize (4);
        m_dryInput.assign (4, 0.0);

        m_dado_param_manager.setSampleRate (getLastSampleRate());
        m_samplesSinceReset = 0;
    }

    // The engine's latency at the current rate, which the set-up recorded; read
    // from the message thread, so it does not reach into the running engine.
    double getTailLengthSeconds() const override
    {
        const double rate = getLastSampleRate();
        return rate > 0.0 ? m_latency.load() / rate : 0.0;
    }

    void timerCallback() override {}

    // Puts the signal path at rest, as after its silence fade: blocks pass
    // untouched until one brings signal, and from that block's first sample at
    // or above the threshold the engine starts afresh. Where the engine's
    // blocks fall, and what it starts from, then follow from the input alone,
    // not from when processing started or how the host cut its buffers.
    void enterRest() noexcept
    {
        m_processing = false;
        m_silentSamples = m_holdSamples;
        m_adaptiveFade.finish();
    }

    bool isAtRest() const noexcept { return m_adaptiveFade.getValue() <= 0.0f; }

    // The first frame of a block with a main channel at or above the silence
    // threshold (numSamples when there is none).
    template <typename FloatType>
    int firstSignalFrame (const FloatType* const* inputs, int numMain, int numSamples) const noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            for (int c = 0; c < numMain; ++c)
                if (std::abs (static_cast<double> (inputs[c][i])) >= m_silenceThreshold)
                    return i;
        return numSamples;
    }

    bool hasPlaybackJustStarted (int numSamples)
    {
        auto* playHead = this->getPlayHeadWrapper();
        if (playHead == nullptr)
            return false;
        const auto position = playHead->getPosition();
        if (! position.hasValue())
            return false;

        const double tempo = position->getBpm().orFallback (120.0);
        const int64_t t = position->getTimeInSamples().orFallback (0);
        const bool playing = position->getIsPlaying();

        if (! playing && numSamples <= m_maxBlockSize)
        {
            m_lastTempo = tempo;
            m_wasPlaying = false;
            m_lastPlayTime = t;
            return false;
        }

        bool result = playing && ! m_wasPlaying;
        m_maxBlockSize = std::max (m_maxBlockSize, numSamples);
        const double previousTempo = m_lastTempo;
        m_lastTempo = tempo;

        if (playing && m_lastPlayTime >= 0)
        {
            const auto expected = m_lastPlayTime + numSamples;
            const bool jumped = std::abs (tempo - previousTempo) <= 0.01
                                && std::abs (static_cast<double> (t - expected)) > 2.0 * std::max (m_latency.load(), m_maxBlockSize);
            if (jumped && t >= m_lastPlayTime)
                result = true;
        }
        m_wasPlaying = playing;
        m_lastPlayTime = t;
        return result;
    }

    template <typename FloatType>
    void processBlockTemplate (juce::AudioBuffer<FloatType>& buffer, juce::MidiBuffer&, bool bypassed)
    {
        auto& inPtrs = inputPointers<FloatType>();
        auto& outPtrs = outputPointers<FloatType>();
        if (inPtrs.size() < 4)
            return; // not prepared

        int mainFirst = 0, mainCount = 0;
        if (const auto* bus = getBus (true, 0))
        {
            mainCount = bus->getNumberOfChannels();
            mainFirst = getChannelIndexInProcessBlockBuffer (true, 0, 0);
        }
        mainCount = std::min ({ mainCount, buffer.getNumChannels() - mainFirst, 2 });
        mainCount = std::max (0, mainCount);
        m_numMainChannels = mainCount;
        m_numSamples = buffer.getNumSamples();

        if (hasPlaybackJustStarted (m_numSamples))
        {
            static_cast<T*> (this)->host.flush();
            m_dryDelay.flush();
            m_samplesSinceReset = 0;
            enterRest();
        }

        int sideFirst = 0, sideCount = 0;
        if (m_hasSidechainBus)
        {
            if (const auto* side = getBus (true, 1); side != nullptr && side->getNumberOfChannels() > 0)
            {
                sideFirst = getChannelIndexInProcessBlockBuffer (true, 1, 0);
                sideCount = std::min ({ side->getNumberOfChannels(), buffer.getNumChannels() - sideFirst, 2 });
                sideCount = std::max (0, sideCount);
            }
        }

        for (int j = 0; j < mainCount; ++j)
        {
            inPtrs[static_cast<size_t> (j)] = buffer.getReadPointer (mainFirst + j);
            outPtrs[static_cast<size_t> (j)] = buffer.getWritePointer (mainFirst + j);
        }
        for (int k = 0; k < sideCount; ++k)
            inPtrs[static_cast<size_t> (mainCount + k)] = buffer.getReadPointer (sideFirst + k);

        FloatType peak = 0;
        for (int j = 0; j < mainCount; ++j)
            peak = std::max (peak, buffer.getMagnitude (mainFirst + j, 0, m_numSamples));

        static_cast<T*> (this)->processBlockInner (inPtrs.data(), outPtrs.data(), mainCount + sideCount,
                                                   m_numSamples, peak, bypassed, sideCount > 0);
    }

    const int m_instanceId;
    int m_sampleRate = 44100;
    int m_numMainChannels = 2;
    int m_numSamples = 0;
    double m_msPerSample = 1000.0 / 44100.0;
    std::atomic<int> m_latency { 0 };
    std::vector<const double*> m_inPtrsDouble;
    std::vector<double*> m_outPtrsDouble;
    std::vector<const float*> m_inPtrsFloat;
    std::vector<float*> m_outPtrsFloat;
    double m_engineIn[4] = {};
    double m_dryFrame[4] = {};
    double m_wetFrame[4] = {};
    bool m_processing = true;
    bool m_silenceDetection = true;
    double m_holdSamples = 0.0;
    double m_silenceThreshold = 9.999992688954899e-8;
    double m_silentSamples = 0.0;
    KV_LinearFade m_adaptiveFade;
    KV_LinearFade m_activeFade;
    KV_SampleBuffer m_dryDelay;
    bool m_blockBypassed = false;
    bool m_hasSidechainBus = false;
    bool m_wasPlaying = false;
    int64_t m_lastPlayTime = -1;
    int m_maxBlockSize = 1024;
    double m_lastTempo = 0.0;
    uint64_t m_samplesSinceReset = 0;
    // The frame handed to the dry delay line; sized in prepareToPlay.
    std::vector<double> m_dryInput;

private:
    template <typename FloatType>
    auto& inputPointers()
    {
        if constexpr (std::is_same_v<FloatType, float>)
            return m_inPtrsFloat;
        else
            return m_inPtrsDouble;
    }

    template <typename FloatType>
    auto& outputPointers()
    {
        if constexpr (std::is_same_v<FloatType, float>)
            return m_outPtrsFloat;
        else
            return m_outPtrsDouble;
    }
};
