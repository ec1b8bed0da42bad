// The saved state as a host hands it back: any bytes into setStateInformation
// of a live processor, then what a host and a user do next (save again, play a
// block, walk the restored undo history).
#include "FuzzSupport.h"

#include "processor/PluginProcessor.h"

#include <cmath>
#include <memory>

namespace
{
struct Fixture
{
    Fixture()
    {
        fuzz::prepareProcess();
        fuzz::resetConfiguration();
        processor = std::make_unique<SorvaneProcessor>();
        processor->prepareToPlay (48000.0, blockSize);
        processor->getStateInformation (baseline);
    }

    static constexpr int blockSize = 256;
    std::unique_ptr<SorvaneProcessor> processor;
    juce::MemoryBlock baseline;
};

Fixture& fixture()
{
    static auto* f = [] {
        auto* created = new Fixture();
        fuzz::onTeardown ([created] { delete created; });
        return created;
    }();
    return *f;
}

// The state without its history: loading adds the saved steps to the history
// already held, so only the rest must come back as it was saved.
juce::String withoutHistory (const juce::MemoryBlock& block)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    if (xml == nullptr)
        return {};
    while (auto* undo = xml->getChildByName ("undo"))
        xml->removeChildElement (undo, true);
    return xml->toString();
}

void checkValues (SorvaneProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        const float v = parameter->getValue();
        FUZZ_CHECK (std::isfinite (v) && v >= 0.0f && v <= 1.0f);
    }
}
} // namespace

SORVANE_FUZZ_TARGET (saved_state)
{
    auto& f = fixture();
    auto& p = *f.processor;
    auto& manager = p.m_dado_param_manager;

    // Every input starts from the same state and an empty history.
    manager.undoInfo = DadoParamManager::UndoInfo (manager.getParamManager().size(), DadoParamManager::historyCapacity);
    p.setStateInformation (f.baseline.getData(), static_cast<int> (f.baseline.getSize()));

    p.setStateInformation (data, static_cast<int> (size));
    checkValues (p);

    // What was restored is what the host saves next; saving it and restoring
    // that gives the same state again.
    juce::MemoryBlock first, second;
    p.getStateInformation (first);
    p.setStateInformation (first.getData(), static_cast<int> (first.getSize()));
    p.getStateInformation (second);
    FUZZ_CHECK (withoutHistory (first) == withoutHistory (second));

    // The restored values reach the engine.
    juce::AudioBuffer<float> buffer (p.getTotalNumInputChannels(), Fixture::blockSize);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < Fixture::blockSize; ++i)
            buffer.setSample (ch, i, 0.25f * std::sin (0.05f * static_cast<float> (i + 7 * ch)));
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    for (int ch = 0; ch < p.getTotalNumOutputChannels(); ++ch)
        for (int i = 0; i < Fixture::blockSize; ++i)
            FUZZ_CHECK (std::isfinite (buffer.getSample (ch, i)));

    // The history that came with the state: its texts, and every step undone
    // and redone (the ring holds at most 255 steps).
    for (int n = 0; n < manager.undoInfo.getUndoItemsCount(); ++n)
        manager.getUndoItemText (n);
    for (int n = 0; n < manager.undoInfo.getRedoItemsCount(); ++n)
        manager.getRedoItemText (n);
    int steps = 0;
    while (manager.undo())
        FUZZ_CHECK (++steps < DadoParamManager::historyCapacity);
    steps = 0;
    while (manager.redo())
        FUZZ_CHECK (++steps < DadoParamManager::historyCapacity);
    checkValues (p);
    return 0;
}
