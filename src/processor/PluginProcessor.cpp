#include "processor/PluginProcessor.h"
#include "params/ParamList.h"
#include "processor/SorvaneParameters.h"
#include "processor/SorvaneStackTable.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>


ParamManager* SorvaneProcessor::initParameters()
{
    auto* set = SorvaneParameters::create();
    set->loadGlobalPresets (SorvaneParameters::configFileName);
    return set;
}

SorvaneProcessor::BusesProperties SorvaneProcessor::buses()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

SorvaneProcessor::SorvaneProcessor()
    : KV_ProcessorBase<SorvaneProcessor> (initParameters(), buses()),
      fftPlans (KV_FFTPlans::use (fftWisdomFile()))
{
    host.masterStack.sampleRate = 44100.0f;
    host.masterStack.tickInterval = 64;
    host.guiBridge = std::make_unique<KV_Algorithm_GUI_Bridge>();
    host.crossfadeManager.setName ("Plugin_CrossfadeManager");
    host.defaultFadeWindowMs = host.defaultFadeWaitMs = 10.0f;
    host.fadeWindowMs = host.fadeWaitMs = 10.0f;

    registerStackEntries();
    // The engine instances set up (most of an instance's memory) when the host
    // prepares the processor, at the rate it prepares at: a host that only
    // scans the plug-in, or prepares it at another rate, never waits for a
    // set-up at the default rate.
    host.instances.resize (2);
    for (auto& algo : host.instances)
        algo.setUpDeferred = true;
    host.init (m_instanceId);

    // Hosts may ask for the latency before they prepare the plug-in: report
    // what the engine will have at the default rate right away.
    takeLatencyForRate (m_sampleRate);
}

int SorvaneProcessor::processingRateAt (int hostRate) const noexcept
{
    const auto* factor = host.masterStack.find (KVP.oversamplingX);
    return static_cast<int> (static_cast<float> (hostRate) * std::max (1.0f, factor != nullptr ? factor->value : 1.0f));
}

void SorvaneProcessor::takeLatencyForRate (double sampleRate)
{
    // What the engine will report once prepared at this rate (see
    // initAlgoSpecific), which then changes nothing.
    m_latency = KV_Sorvane_Algorithm::latencyAt (processingRateAt (static_cast<int> (sampleRate)));
    setNewLatencySamples (m_latency.load());
}

SorvaneProcessor::~SorvaneProcessor() = default;

std::string SorvaneProcessor::fftWisdomFile()
{
    juce::File cache;
    if (const char* xdg = std::getenv ("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/')
        cache = juce::File (juce::CharPointer_UTF8 (xdg));
    else
        cache = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache");
    return cache.getChildFile (ParamManager::DEFAULT_DIRECTORY).getChildFile (KV_FFTPlans::wisdomFileName()).getFullPathName().toStdString();
}

void SorvaneProcessor::registerStackEntries()
{
    SorvaneStackTable::registerEntries (host.masterStack, 44100.0f, 64);

    // The knobs' snap lists and remaps; an entry of the configuration's "snap"
    // section replaces a built-in list.
    SorvaneParameters::applySnapValues (m_dado_param_manager);
}

juce::AudioProcessorEditor* SorvaneProcessor::createEditor()
{
    if (editorFactory != nullptr)
        if (auto* editor = editorFactory (*this))
            return editor;
    // A build without the product editor (or one that could not make it)
    // still gives the host an editor, as hasEditor promises.
    return new juce::GenericAudioProcessorEditor (*this);
}

bool SorvaneProcessor::hasEditor() const
{
    if (displayNamed (std::getenv ("DISPLAY")))
        return true;
    static std::once_flag told;
    std::call_once (told, [] {
        std::fputs ("Sorvane: DISPLAY is not set, so there is no X display for the editor: the host gets no editor "
                    "from this plug-in (it processes audio as usual).\n", stderr);
    });
    return false;
}

bool SorvaneProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return isBusesLayoutSupportedSidechain (layouts);
}

void SorvaneProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi, bool bypassed)
{
    processBlockTemplate (buffer, midi, bypassed);
}

void SorvaneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed)
{
    processBlockTemplate (buffer, midi, bypassed);
}

int SorvaneProcessor::oversamplingFactorFor (int q, int sr)
{
    if (q <= 0)
        return 1;
    const int step = std::min (q, 3);
    if (sr <= 48000)
        return 1 << step;        // 2, 4, 8
    if (sr <= 96000)
        return step == 1 ? 1 : 1 << (step - 1); // 1, 2, 4
    return step == 3 ? 2 : 1;
}

void SorvaneProcessor::initAlgoSpecific (int numChannels)
{
    auto& master = host.masterStack;
    master.set (KVP.numChannels, static_cast<float> (numChannels), true);

    const float sr = static_cast<float> (m_sampleRate);
    const int step = std::max (1, static_cast<int> (2.0f * sr / 1000.0f));
    master.setRate (sr, step);
    // The ramps run in the instances' own stacks. Those copied the master's
    // construction-time rate once, and later hand-overs copy values only, so
    // without this every ramp would last its time at 44.1 kHz in 64-sample
    // ticks whatever the host rate (Delta's 200 ms would be 92 ms at 96 kHz).
    for (auto& algo : host.instances)
        algo.paramStack.setRate (sr, step);
    master.set (KVP.hostSampleRate, sr, true);

    // The engine's transforms for every oversampling step at this rate are
    // planned here at once (from wisdom or by estimate), so that neither the
    // flush nor a later change of step on the audio thread plans anything.
    // Measured plans for the step in use come from the background measurer:
    // the host never waits for them, and the instances take them up between
    // transforms as they arrive. A later step runs on estimated plans until
    // the next preparation asks for it.
    const int rate = static_cast<int> (m_sampleRate);
    for (int quality = 0; quality <= 3; ++quality)
        KV_Sorvane_Algorithm::planTransforms (rate * oversamplingFactorFor (quality, rate), false);
    KV_Sorvane_Algorithm::planTransforms (processingRate(), true);

    for (auto& algo : host.instances)
        algo.setUpDeferred = false;
    host.flush();

    const auto* latencyEntry = host.activeInstance().paramStack.find (KVP.latencySamples);
    const int latency = latencyEntry != nullptr ? static_cast<int> (latencyEntry->value) : 0;
    m_latency = latency;
    setNewLatencySamples (latency);

    host.fadeWindowMs = host.defaultFadeWindowMs = 300.0f;
    host.fadeWaitMs = host.defaultFadeWaitMs = static_cast<float> (2.0 * latency * m_msPerSample);

    // A ring of at least latency + 1 frames delays by the latency; a power of
    // two of them wraps with a mask (the latency is itself a whole block).
    m_dryDelay.setSize (juce::nextPowerOfTwo (latency + 1), numChannels);
    m_dryDelay.setDelay (latency);
    m_dryDelay.flush();
}

void SorvaneProcessor::processParameterChange (int index)
{
    auto& master = host.masterStack;
    if (index < 0 || index >= master.size())
        return;
    // The entries past the parameters belong to the signal path's set-up and
    // the engine; only the oversampling step has a change of its own. Any other
    // would write the placeholder parameter's 0 into the rate, the latency or
    // the channel count and restart the engine at rate 0.
    if (index >= KVP.numParameters && index != KVP.oversamplingX)
        return;

    auto& set = m_dado_param_manager.getParamManager();
    int target = index;
    float d = 0.0f;

    if (index == KVP.active || index == KVP.bypass_master)
    {
        const bool on = set[KVP.active]->getValue() > 0.0 && set[KVP.bypass_master]->getValue() == 0.0;
        d = on ? 1.0f : 0.0f;
        target = KVP.active;
    }
    else if (index == KVP.oversamplingX)
    {
        auto* p = set[KVP.oversamplingX];
        p->clearChangedBits (ChangedBit::DSP);
        host.setParam (KVP.oversamplingX, static_cast<float> (oversamplingFactorFor (p->getValueInt(), m_sampleRate)));
        return;
    }
    else
    {
        d = static_cast<float> (set[index]->getValue());
    }

    // The master at once; then, unless the entry restarts the engine through a
    // crossfade, the running instances with their ramps.
    host.setParam (target, d);
}

template <typename FloatType>
void SorvaneProcessor::processBlockInner (const FloatType** inputs, FloatType** outputs, int numInputChannels,
                                          int numSamples, FloatType inputPeak, bool bypassed, bool sidechainPresent)
{
    const juce::ScopedNoDenormals noDenormals;

    // At rest nothing sounds: the changes all go in this block, and whatever
    // the block starts lands at once (see below) instead of gliding.
    const bool wasAtRest = isAtRest();
    processParametersChange (true, wasAtRest);
    m_blockBypassed = bypassed;
    const int nMain = m_numMainChannels;
    const int numSide = numInputChannels - nMain;

    const bool sidechainOn = activeValue (KVP.sidechain) > 0.5f;

    m_activeFade.retarget (activeValue (KVP.active) > 0.5f && ! bypassed ? 1.0f : 0.0f, 200.0f, 0.0f);

    const bool silent = static_cast<double> (inputPeak) < m_silenceThreshold && m_silenceDetection;
    if (silent && m_silentSamples < m_holdSamples)
    {
        m_processing = true;
        m_silentSamples += numSamples;
        m_adaptiveFade.setValue (1.0f);
    }
    else if (silent)
    {
        m_processing = false;
    }
    else
    {
        m_processing = true;
        m_adaptiveFade.restart();
        m_silentSamples = 0.0;
        m_adaptiveFade.setValue (1.0f);
    }

    if (m_adaptiveFade.getValue() <= 0.0f || numSamples <= 0)
        return;

    const FloatType* startedInputs[4] = {};
    FloatType* startedOutputs[4] = {};
    if (wasAtRest)
    {
        // Signal after rest: the engine, the dry delay and Delta's mute start
        // afresh at the first frame with signal; the frames before it pass
        // untouched, as they did at rest. The engine instances take every
        // value at its target and the Active fade stands at its own, so
        // nothing glides in from the state before.
        const int first = firstSignalFrame (inputs, nMain, numSamples);
        host.flush();
        m_dryDelay.flush();
        m_samplesSinceReset = 0;
        m_activeFade.retarget (activeValue (KVP.active) > 0.5f && ! bypassed ? 1.0f : 0.0f, 200.0f, 0.0f);
        m_activeFade.finish();
        for (int c = 0; c < numInputChannels && c < 4; ++c)
            startedInputs[c] = inputs[c] + first;
        for (int c = 0; c < nMain && c < 4; ++c)
            startedOutputs[c] = outputs[c] + first;
        inputs = startedInputs;
        outputs = startedOutputs;
        numSamples -= first;
    }

    if (nMain == 2)
    {
        processStereoFrames (inputs, outputs, numSamples, ! sidechainPresent ? 0 : (sidechainOn ? (numSide >= 2 ? 3 : 2) : 1));
        return;
    }

    auto& x = m_engineIn;
    auto& dry = m_dryFrame;
    auto& wet = m_wetFrame;

    for (int i = 0; i < numSamples; ++i)
    {
        for (int c = 0; c < nMain; ++c)
        {
            x[c] = static_cast<double> (inputs[c][i]);
            m_dryInput[static_cast<size_t> (c)] = x[c];
        }
        m_dryDelay.addValue (m_dryInput);
        const auto& delayed = m_dryDelay.getDelayedSample();
        for (int c = 0; c < nMain; ++c)
        {
            dry[c] = delayed[static_cast<size_t> (c)];
            wet[c] = dry[c];
        }

        if (nMain == 1)
        {
            if (sidechainPresent && sidechainOn)
            {
                double key = static_cast<double> (inputs[1][i]);
                if (numSide >= 2)
                    key = (static_cast<double> (inputs[1][i]) + static_cast<double> (inputs[2][i])) * 0.5;
                host.processMonoSidechain (x[0], key, wet[0]);
            }
            else if (sidechainPresent)
            {
                host.processMonoSidechain (x[0], x[0], wet[0]);
            }
            else
            {
                host.processMono (x[0], wet[0]);
            }
        }
        else if (nMain == 2)
        {
            if (sidechainPresent && sidechainOn)
            {
                const double keyL = static_cast<double> (inputs[2][i]);
                const double keyR = numSide >= 2 ? static_cast<double> (inputs[3][i]) : keyL;
                host.processStereoSidechain (x[0], x[1], keyL, keyR, wet[0], wet[1]);
            }
            else if (sidechainPresent)
            {
                host.processStereoSidechain (x[0], x[1], x[0], x[1], wet[0], wet[1]);
            }
            else
            {
                host.processStereo (x[0], x[1], wet[0], wet[1]);
            }
        }

        const float adaptive = m_processing ? 1.0f : m_adaptiveFade.update (static_cast<float> (m_msPerSample));
        const float active = m_activeFade.update (static_cast<float> (m_msPerSample));
        const float r = adaptive * active;
        for (int c = 0; c < nMain; ++c)
            wet[c] = static_cast<double> (r) * wet[c] + static_cast<double> (1.0f - r) * dry[c];

        const double deltaValue = m_blockBypassed ? 0.0 : activeValue (KVP.delta);
        const double activeEntry = activeValue (KVP.active);
        const double d = activeEntry >= 1.0 ? deltaValue : activeEntry;
        const bool mute = d > 0.0 && m_samplesSinceReset < static_cast<uint64_t> (std::max (0, m_latency.load()));
        for (int c = 0; c < nMain; ++c)
        {
            const double out = mute ? 0.0 : wet[c] - d * dry[c];
            outputs[c][i] = static_cast<FloatType> (out);
        }
        ++m_samplesSinceReset;
    }
}

template <typename FloatType>
void SorvaneProcessor::processStereoFrames (const FloatType** inputs, FloatType** outputs, int numSamples, int keyMode)
{
    // The frame loop of processBlockInner for a stereo main bus, with the
    // choice of entry point made once per block and every value in locals,
    // which the compiler keeps in registers across the engine calls. The
    // arithmetic is the generic loop's, step for step.
    const FloatType* inL = inputs[0];
    const FloatType* inR = inputs[1];
    const FloatType* keyL = keyMode >= 2 ? inputs[2] : nullptr;
    const FloatType* keyR = keyMode == 3 ? inputs[3] : keyL;
    FloatType* outL = outputs[0];
    FloatType* outR = outputs[1];
    const float step = static_cast<float> (m_msPerSample);
    const auto latency = static_cast<uint64_t> (std::max (0, m_latency.load()));

    for (int i = 0; i < numSamples; ++i)
    {
        const double x0 = static_cast<double> (inL[i]);
        const double x1 = static_cast<double> (inR[i]);
        const double frame[2] = { x0, x1 };
        const double* delayed = m_dryDelay.addAndReadDelayed (frame, 2);
        const double dry0 = delayed[0], dry1 = delayed[1];
        double wet0 = dry0, wet1 = dry1;

        if (keyMode == 0)
            host.processStereo (x0, x1, wet0, wet1);
        else if (keyMode == 1)
            host.processStereoSidechain (x0, x1, x0, x1, wet0, wet1);
        else
            host.processStereoSidechain (x0, x1, static_cast<double> (keyL[i]), static_cast<double> (keyR[i]), wet0, wet1);

        const float adaptive = m_processing ? 1.0f : m_adaptiveFade.update (step);
        const float active = m_activeFade.update (step);
        const float r = adaptive * active;
        wet0 = static_cast<double> (r) * wet0 + static_cast<double> (1.0f - r) * dry0;
        wet1 = static_cast<double> (r) * wet1 + static_cast<double> (1.0f - r) * dry1;

        const double deltaValue = m_blockBypassed ? 0.0 : activeValue (KVP.delta);
        const double activeEntry = activeValue (KVP.active);
        const double d = activeEntry >= 1.0 ? deltaValue : activeEntry;
        const bool mute = d > 0.0 && m_samplesSinceReset < latency;
        outL[i] = static_cast<FloatType> (mute ? 0.0 : wet0 - d * dry0);
        outR[i] = static_cast<FloatType> (mute ? 0.0 : wet1 - d * dry1);
        ++m_samplesSinceReset;
    }
}

template void SorvaneProcessor::processBlockInner<float> (const float**, float**, int, int, float, bool, bool);
template void SorvaneProcessor::processBlockInner<double> (const double**, double**, int, int, double, bool, bool);
