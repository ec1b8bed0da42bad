#pragma once

#include "dsp/KV_FFTPlans.h"
#include "engine/KV_Sorvane_Algorithm.h"
#include "processor/KV_Plugin.h"
#include "processor/KV_ProcessorBase.h"

// The product's audio processor: three stereo buses ("Input", "Sidechain",
// "Output"), the product's parameters, and one two-instance host of the
// spectral algorithm fed through the DSP parameter stack.
class SorvaneProcessor : public KV_ProcessorBase<SorvaneProcessor>
{
public:
    SorvaneProcessor();
    ~SorvaneProcessor() override;

    // The product editor lives in a library above this one; the plug-in's
    // entry point hands its maker in before the first processor exists.
    // Without one the host gets JUCE's generic editor.
    using EditorFactory = juce::AudioProcessorEditor* (*) (SorvaneProcessor&);
    static inline EditorFactory editorFactory = nullptr;

    juce::AudioProcessorEditor* createEditor() override;
    // An editor needs an X display, which DISPLAY names. Without it the host
    // is offered none (and is told so once on the standard error): there is
    // no display to use, and Xlib's fallback ":0" is whatever program runs
    // there. JUCE's window system connects with the first editor.
    bool hasEditor() const override;
    static bool displayNamed (const char* display) noexcept { return display != nullptr && *display != '\0'; }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi, bool bypassed) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed) override;
    void processParameterChange (int index) override;
    void takeLatencyForRate (double sampleRate) override;

    using QuendalAudioProcessor::processBlock;

    void initAlgoSpecific (int numChannels);

    template <typename FloatType>
    void processBlockInner (const FloatType** inputs, FloatType** outputs, int numInputChannels, int numSamples,
                            FloatType inputPeak, bool bypassed, bool sidechainPresent);

    // The frame loop for a stereo main bus. keyMode: 0 no sidechain bus, 1 a
    // sidechain bus with Sidechain off (the input is its own key), 2 a mono
    // key, 3 a stereo key.
    template <typename FloatType>
    void processStereoFrames (const FloatType** inputs, FloatType** outputs, int numSamples, int keyMode);

    // The parameter set with the factory presets and the user presets.
    static ParamManager* initParameters();

    // The oversampling factor for a quality step at a host rate.
    static int oversamplingFactorFor (int quality, int sampleRate);

    // Keeps the background plan measurer running while this processor
    // exists; before the engine, whose first set-up may plan from its wisdom.
    KV_FFTPlans::User fftPlans;
    KV_Plugin<KV_Sorvane_Algorithm> host;

    // Where FFTW's wisdom is kept between runs: the maker's folder in the
    // user's cache folder (XDG_CACHE_HOME when it is an absolute path, else
    // ~/.cache). It is what this machine measured, not the user's data, so it
    // stays out of the configuration folder that export, import and deleting
    // the local data work on.
    static std::string fftWisdomFile();

private:
    static BusesProperties buses();
    void registerStackEntries();
    // The rate the engine runs at: the host rate (the default one before the
    // host prepares) times the oversampling factor, at least 1.
    int processingRate() const noexcept { return processingRateAt (m_sampleRate); }
    int processingRateAt (int hostRate) const noexcept;
    float activeValue (int index) const noexcept
    {
        const auto* e = host.activeInstance().paramStack.find (index);
        return e != nullptr ? e->value : 0.0f;
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SorvaneProcessor)
};
