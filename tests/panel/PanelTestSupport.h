#pragma once

#include "panel/KV_Sorvane_Main_Component.h"

#include "../processor/ProductTestHome.h"
#include "support/MessagePump.h"

#include "processor/KVP.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <memory>

namespace panel_test
{
// A product-like editor around the panel: the framework editor, the asset
// set, the change poller and the panel, built in the product's order and torn
// down in it. The framework's timer thread is stopped: the editor ticks only
// when the test calls tick().
class PanelEditor : public QuendalEditor
{
public:
    explicit PanelEditor (SorvaneProcessor* p) : QuendalEditor (p), uiState (&p->m_dado_param_manager), panel (assets)
    {
        assets.init();
        auto& manager = p->m_dado_param_manager;
        for (int i = 0; i < KVP.numParameters; ++i)
            if (manager.getParameter (i) != nullptr)
                uiState.watch (i);
        panel.setEditorRefs (&manager, p, &uiState);
        panel.init();
        panel.addSlidersToRegistry (*this);
        addAndMakeVisible (panel);
        timerThread.stopThread (5000);
        baseWidth = 919;
        baseHeight = 362;
        forceScale();
    }

    ~PanelEditor() override { panel.cleanup(); }

    void prepareGFXForScale() override
    {
        QuendalEditor::prepareGFXForScale();
        panel.setScale (scale);
    }

    void resized() override
    {
        QuendalEditor::resized();
        const auto r = [this] (float design) { return juce::roundToInt (0.5f * scale * design); };
        panel.setBounds (0, toolbarHeight, r (KV_Sorvane_Assets::Bounds::main_frame.getWidth()),
                         r (KV_Sorvane_Assets::Bounds::main_frame.getHeight()));
    }

    // The editor's tick: the framework's poll and the change poller.
    void tick()
    {
        QuendalEditor::timerCallback();
        uiState.checkForUpdates();
    }

    KV_Sorvane_Assets assets;
    KV_UI_State uiState;
    KV_Sorvane_Main_Component panel;
};

// A product processor and a Harness (a PanelEditor) made on it by open().
template <typename Harness>
class PanelTest : public ProductTest
{
protected:
    void SetUp() override
    {
        ProductTest::SetUp();
        QuendalEditor::setVersionCheckAddressForTesting ({});
        processor = std::make_unique<SorvaneProcessor>();
    }

    void TearDown() override
    {
        harness.reset();
        processor.reset();
        ProductTest::TearDown();
    }

    Harness& open()
    {
        harness = std::make_unique<Harness> (processor.get());
        test_pump::pumpMessages();
        return *harness;
    }

    std::unique_ptr<SorvaneProcessor> processor;
    std::unique_ptr<Harness> harness;
};

// Runs the timer-driven fade of a line for `ms`.
inline void runLineFade (KV_DragableComponentLine& line, float ms)
{
    for (int t = 0; t < static_cast<int> (std::ceil (ms / KV_DragableComponentLine::fadeTickMs)); ++t)
        if (line.isTimerRunning())
            line.timerCallback();
}
} // namespace panel_test
