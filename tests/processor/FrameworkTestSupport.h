/*
 * Provides a small processor, parameter sets and a host listener for tests of the parameter
 * framework. A test builds a set, hands it to TestProcessor, calls settle() to drop the changes
 * left from construction, then changes parameters and runs blocks. Changes delivered by the
 * parameter pass end up in the processor's list, while what the processor tells the host ends up
 * in HostRecorder's. Comparing the two shows what reached each side and in which order.
 */
#pragma once

#include "ProductTestHome.h"
#include "processor/QuendalProcessor.h"

#include <functional>
#include <vector>

// The smallest product on the framework: it records every change index it is
// given and, per block, runs the parameter pass the product's block path runs.
class TestProcessor : public QuendalAudioProcessor
{
public:
    explicit TestProcessor (ParamManager* set = SorvaneParameters::create(), const std::vector<int>& hostTable = {})
        : QuendalAudioProcessor (set, 0, 0, {},
                                 BusesProperties()
                                     .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                     .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                                 hostTable)
    {
        // Room for 4096 entries up front keeps push_back from allocating while a block runs;
        // clear() in settle() keeps that room.
        delivered.reserve (4096);
    }

    using QuendalAudioProcessor::processBlock;

    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&, bool bypassed) override
    {
        // Parameters are delivered before the block is counted or the audio touched, so an
        // onChange callback still sees the previous values of blocks and lastBypassed.
        processParametersChange (true);
        lastBypassed = bypassed;
        ++blocks;
        // Doubling the signal shows that this method handled the buffer: 0.25 leaves as 0.5. It
        // happens with bypass on as well, which is only recorded.
        buffer.applyGain (2.0);
    }

    void processParameterChange (int index) override
    {
        // Recorded before the callback runs, so the callback finds its own index at the end of the
        // list.
        delivered.push_back (index);
        if (onChange)
            onChange (index);
    }

    // Runs one audio block of the given length, as the host's audio thread does.
    void runBlock (int samples = 64)
    {
        juce::AudioBuffer<double> buffer (2, samples);
        // JUCE doesn't clear a newly allocated buffer, so without this the block would start with
        // arbitrary samples.
        buffer.clear();
        juce::MidiBuffer midi;
        // Held for the whole block, so code that takes the callback lock on another thread can't
        // run in the middle of it.
        const juce::ScopedLock sl (getCallbackLock());
        processBlock (buffer, midi);
    }

    // Delivers everything pending, then clears every changed bit and cause:
    // a quiet start for the test.
    void settle()
    {
        // Delivery comes first because it fills the delivered list, which is therefore cleared
        // last.
        processAllParametersChange();
        for (int i = 0; i < m_dado_param_manager.getParamManager().size(); ++i)
            param (i).clearChangedBits (0xffff);
        m_dado_param_manager.resetParamChangeFlags (-1);
        delivered.clear();
    }

    Parameter& param (int index) { return *m_dado_param_manager.getParameter (index); }
    // This index counts in JUCE's parameter list, the one for param() in the parameter set. Both
    // must be valid, as the results are dereferenced unchecked.
    juce::AudioProcessorParameter& host (int hostIndex) { return *getParameters()[hostIndex]; }

    std::vector<int> delivered;
    std::function<void (int)> onChange;
    bool lastBypassed = false;
    int blocks = 0;
};

// A parameter set of plain 0-to-100 parameters with the given flags.
inline ParamManager* makeFlaggedSet (const std::vector<unsigned>& flags)
{
    // One parameter per entry: flags { 0, 4 } give p0 with flags 0 and p1 with flags 4.
    const int n = static_cast<int> (flags.size());
    auto* set = new ParamManager (n, 3, 1);
    for (int i = 0; i < n; ++i)
        set->addParameter (i, new Parameter ("p" + juce::String (i), "P" + juce::String (i), "%", 0.0, 100.0, 50.0, 0, "",
                                             flags[static_cast<size_t> (i)]));
    set->commit();
    return set;
}

inline ParamManager* makePlainSet (int n)
{
    return makeFlaggedSet (std::vector<unsigned> (static_cast<size_t> (n), 0u));
}

// Records what the processor tells the host, in order.
struct HostRecorder : public juce::AudioProcessorListener
{
    // Gesture events carry 0.0 as their value, so expected lists can be written out and compared
    // whole.
    struct Event
    {
        enum Kind { value, begin, end } kind;
        int hostIndex;
        float v;
        bool operator== (const Event& other) const
        {
            // Values are compared exactly, so an expected value must be the very float the host is
            // given.
            return kind == other.kind && hostIndex == other.hostIndex && v == other.v;
        }
    };

    // The recorder keeps a reference and removes itself in its destructor, so the processor must
    // outlive it.
    explicit HostRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float v) override
    {
        events.push_back ({ Event::value, index, v });
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ Event::begin, index, 0.0f });
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ Event::end, index, 0.0f });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Kept apart from events, so the order between these notices and parameter events isn't
        // recorded.
        changes.push_back (details);
    }

    std::vector<int> valueIndices() const
    {
        // Begin 2, value 2, end 2, value 0 gives { 2, 0 }; repeated values stay in the list.
        std::vector<int> result;
        for (auto& e : events)
            if (e.kind == Event::value)
                result.push_back (e.hostIndex);
        return result;
    }

    juce::AudioProcessor& processor;
    std::vector<Event> events;
    std::vector<ChangeDetails> changes;
};
