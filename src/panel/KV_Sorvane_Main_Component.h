#pragma once

#include "panel/KV_CurveEditors.h"
#include "panel/KV_MainComponentBase.h"
#include "panel/KV_Sorvane_Assets.h"
#include "processor/PluginProcessor.h"

// The product's main panel, the whole editor area below the toolbar
// (KV_Sorvane_Assets::Bounds::main_frame, 1838 x 725 design units): five knobs,
// the Output field, the Active, channel-mode, ReTilt and curve-selection
// buttons, the Link L/R and Weight M/S bars, the two fields of the selected
// curve handle, and the three curve editors over the analyser.
//
// The editor drives it in this order: construction on the editor's asset set
// (which may still be empty), setEditorRefs, init, setScale on every scale
// change, and at teardown cleanup, then destruction. Every control is bound to
// a parameter: user actions become parameter writes (a drag is one host
// gesture and one undo step), and every change the poller reports moves the
// controls. Message thread only.
class KV_Sorvane_Main_Component : public KV_MainComponentBase<KV_Sorvane_Main_Component>
{
public:
    using Base = KV_MainComponentBase<KV_Sorvane_Main_Component>;
    using DepthCurveEditor = KV_Sorvane_Depth_Drag_Component;
    using TimingCurveEditor = KV_Sorvane_Timing_Drag_Component;
    using GuardCurveEditor = KV_Sorvane_Guard_Drag_Component;

    explicit KV_Sorvane_Main_Component (KV_Sorvane_Assets& assets);
    ~KV_Sorvane_Main_Component() override;

    // Keeps the references, registers with the poller (before the editor does,
    // so the panel hears every change first) and attaches the analyser bridge.
    void setEditorRefs (DadoParamManager* manager, SorvaneProcessor* processor, KV_UI_State* uiState);
    // Builds, binds and shows every control; starts the panel tick.
    void init();
    // Stops the tick, takes the sliders out of the editor's slider registry,
    // forgets the references and detaches the analyser bridge.
    void cleanup();

    void setScale (float scale) override;
    void updateBounds() override;

    void buttonClicked (juce::Button* b) override;
    void sliderDragStarted (juce::Slider* s) override;
    void sliderDragEnded (juce::Slider* s) override;
    void uiStateChanged (int index, double value, unsigned flags) override;
    void assetNeedsRepaint (KV_Asset* asset) override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    bool isDepthSlider (juce::Slider* s) const;
    bool isTimingSlider (juce::Slider* s) const;
    bool isGuardSlider (juce::Slider* s) const;

    // The product's part of the panel tick (the analyser and the curve fades
    // go here).
    void timerCallbackDerived();
    // Chooses the analyser curve colours for the channel mode and re-colours
    // the curve lines from the current theme.
    void updateThemeColors();

    // The controls.
    KV_Slider depthSlider;
    KV_Slider outputSlider;
    KV_Slider handleFreqSlider;
    KV_Slider handleValueSlider;
    KV_Slider bandsSlider;
    KV_Slider retiltSlider;
    KV_Slider timingSlider;
    KV_Slider guardSlider;
    KV_Slider linkSlider;
    KV_Slider weightSlider;

    KV_Button activeButton { {} };
    KV_Button lrButton { {} };
    KV_Button msButton { {} };
    KV_Button retiltButton { {} };
    KV_Button depthCurveButton { {} };
    KV_Button timingCurveButton { {} };
    KV_Button guardCurveButton { {} };

    TimingCurveEditor timingEditor;
    DepthCurveEditor depthEditor;
    GuardCurveEditor guardEditor;

    SorvaneProcessor* processor = nullptr; // not owned; null before setEditorRefs and after cleanup
    bool masterKnobDrag = false;           // the Depth, Timing or Guard knob is being dragged
    KV_Sorvane_Assets& assets;

    // The analyser's curve colours (curve 0 and 1), chosen by the channel mode.
    juce::Colour curveColours[2];

    static constexpr int bypassFadeMs = 200;
    static constexpr float curveLineDimmed = 0.3f;
    static constexpr float curveLineFadeMs = 200.0f;
    static constexpr float captionFadeMs = 300.0f;

private:
    // Writes a logical value as a user change (undo entry, reported to the host).
    void writeLogical (int index, double logical);
    void masterKnobDragStarted (int curve);
    void applyCurveSelection (float v);
    void setBridgeAttached (bool attached);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KV_Sorvane_Main_Component)
};
