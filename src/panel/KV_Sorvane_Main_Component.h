#pragma once

#include "gui/KV_OGL_PlotData.h"
#include "panel/KV_CurveEditors.h"
#include "panel/KV_MainComponentBase.h"
#include "panel/KV_Sorvane_Assets.h"
#include "processor/PluginProcessor.h"

#include <functional>
#include <vector>

// The analyser display's arithmetic and the curve editors' fade rules, free of
// any component.
namespace KV_AnalyserMath
{
// Pixels per design unit: half the UI scale (an unset scale counts as 1).
float pixelsPerUnit (float uiScale) noexcept;

// The plot rectangle (KV_Sorvane_Assets::Bounds::fft) in pixels, unrounded.
juce::Rectangle<float> plotArea (float uiScale) noexcept;

// The region a plot update repaints: the plot rectangle grown outwards to
// whole pixels (left and top rounded down, right and bottom up).
juce::Rectangle<int> plotRepaintArea (float uiScale) noexcept;

// The outline of one curve (a row of 0..1 values, 0 at the top, spread over
// the plot's width) and the area between it and the top. The top lies 2 % of
// the plot's height above the plot, so a curve with no gain change is clipped
// away. Values outside 0..1 are clamped; a value that is not a number counts
// as no gain change. Both paths are cleared first and keep their storage.
void buildCurvePaths (const arma::Mat<double>& plot, arma::uword row, juce::Rectangle<float> area, juce::Path& outline,
                      juce::Path& fill);

// How far, in pixels, a change of a curve segment can change pixels beyond the
// segment's own rectangle: the stroke's half width plus its longest mitred
// joint (JUCE mitres up to three widths), and a pixel of antialiasing and one
// of rounding.
int curveMargin (float uiScale) noexcept;

// A plot repaint asks for at most one rectangle per vertical band: band i of
// plotBands, the repaint area split at whole pixels.
inline constexpr int plotBands = 16;
juce::Rectangle<int> plotBand (float uiScale, int band) noexcept;

// The pixels that change when the plot goes from the curves `before` to the
// curves `after`: per band, the rectangle around every segment that moved
// (both its places), grown by curveMargin, within the band. Curves of another
// shape, or no curves before, give the whole repaint area. `out` is cleared
// first and keeps its storage.
void plotChangeArea (const arma::Mat<double>& before, const arma::Mat<double>& after, float uiScale,
                     juce::RectangleList<int>& out);

// How one curve editor's handles and line should look in this tick.
struct CurveFade
{
    float handleAlpha; // the handles fade to this
    float lineFrom;    // the line fades from this ...
    float lineTo;      // ... to this
};

// The panel's state that the fades of all three curves depend on.
struct FadeInputs
{
    int selectedCurve;  // "curve_selection": 0 Depth, 1 Timing, 2 Guard
    bool mouseInside;   // the mouse is over the curve editors' area
    bool active;        // the Active button is on
    bool masterKnobDrag; // a master knob is being dragged
};

inline constexpr float dimmedAlpha = 0.3f;

// A curve shows its handles while one of them is pressed or a rubber band is
// drawn in it (unless a handle field is dragged), or when it is the selected
// curve, the mouse is over the curve area and neither a master knob nor a
// handle field is dragged; shown handles are at full alpha with Active on and
// at 0.3 with it off. With Active on, the selected curve's line is bright
// while the mouse is over the area, one of its handles is pressed, or its
// master knob or a handle field is dragged; every other line is at 0.3.
CurveFade curveFade (int curve, const FadeInputs& in, bool pressed, bool fieldDrag) noexcept;
} // namespace KV_AnalyserMath

// The product's main panel, the whole editor area below the toolbar
// (KV_Sorvane_Assets::Bounds::main_frame, 1838 x 725 design units): five knobs,
// the Output field, the Active, channel-mode, ReTilt and curve-selection
// buttons, the Link L/R and Weight M/S bars, the two fields of the selected
// curve handle, and the three curve editors over the analyser.
//
// The analyser: the engine publishes its gain curves (left and right, or mid
// and side, in dB) through the processor's bridge while the panel is attached.
// Each tick takes the newest complete set, smooths it, lets the drawn curves
// follow it, holds them after the last data and lets them decay
// (KV_OGL_PlotData), maps them onto pixel columns over 20 Hz to 20 kHz and
// -24 to 0 dB, and repaints only the plot rectangle, until 4200 ms after the
// last data. The background artwork is parsed once and cached as an image at
// the display's physical pixel scale.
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
    void sliderValueChanged (juce::Slider* s) override;
    void sliderDragStarted (juce::Slider* s) override;
    void sliderDragEnded (juce::Slider* s) override;
    void uiStateChanged (int index, double value, unsigned flags) override;
    void uiStatePollDone() override;
    void assetNeedsRepaint (KV_Asset* asset) override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    bool isDepthSlider (juce::Slider* s) const;
    bool isTimingSlider (juce::Slider* s) const;
    bool isGuardSlider (juce::Slider* s) const;

    // The product's part of the panel tick: the analyser update, then the
    // curve editors' handle and line fades.
    void timerCallbackDerived();
    // Chooses the analyser curve colours for the channel mode and re-colours
    // the curve lines from the current theme.
    void updateThemeColors();

    // Takes new analyser data from the bridge, advances the hold and decay,
    // remaps the curves when they moved and repaints the plot while the data
    // is recent.
    void updatePlotFromBridge();
    // Draws the curves: a faint area and a stroked outline each.
    void paintPlot (juce::Graphics& g);
    // Parses the background artwork if needed, drops its cached image and
    // repaints.
    void renderSvgBackground();
    // The handle and line fades of the three curve editors for this tick.
    void updateCurveFades();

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

    // The analyser.
    KV_OGL_PlotData plotData;                     // raw, smoothed and displayed curves
    std::vector<arma::Col<double>> bridgeCopy;    // the last set taken from the bridge, reused
    KV_FrequencyToPx pixelMap;                    // analyser points to pixel columns; rebuilt after a resize
    arma::Mat<double> plotMatrix;                 // one row per curve, one column per pixel column, 0 top .. 1 bottom
    juce::Colour curveColours[2];                 // curve 0 and 1, chosen by the channel mode
    double lastTickMs = -1.0;                     // clock at the previous plot update; negative before the first
    double tickIntervalMs = 0.0;                  // between the last two plot updates
    int plotRepaints = 0;                         // plot repaints the ticks have asked for
    arma::Mat<double> repaintedMatrix;            // plotMatrix as of the last plot repaint asked for
    juce::RectangleList<int> plotChange;          // what the last plot repaint asked for

    // The tick's clock in milliseconds; tests replace it (and the base's
    // mousePosition) to drive the tick without waiting or a mouse.
    std::function<double()> clockMs;

    static constexpr float smoothingFactor = 0.2f;     // of the old smoothed value per new set
    static constexpr float displayKeepAfterData = 0.7f; // of the old displayed value, the tick after new data
    static constexpr float displayKeepOtherwise = 0.8f;
    static constexpr float curveFillAlpha = 0.04f;
    static constexpr float curveStrokeWidth = 1.8f; // times the pixels per design unit

    static constexpr int bypassFadeMs = 200;
    static constexpr float curveLineDimmed = 0.3f;
    static constexpr float curveLineFadeMs = 200.0f;
    static constexpr float captionFadeMs = 300.0f;

private:
    // Writes a logical value as a user change (undo entry, reported to the host).
    void writeLogical (int index, double logical);
    void masterKnobDragStarted (int curve);
    // The curve (0 Depth, 1 Timing, 2 Guard) whose master knob s belongs
    // to, or -1.
    int curveOfKnob (juce::Slider* s) const;
    // The user's edit that a curve's write through s is part of, or 0.
    int editOfCurveWrite (const juce::Slider* s) const;
    // Writes a value of a control as writeUserValue does, as part of the
    // user's edit `edit` (0: none).
    void writeUserValueAsPartOf (int edit, int index, float value);
    void applyCurveSelection (float v);
    void setBridgeAttached (bool attached);

    // Reused by every paint of the plot.
    juce::Path curveOutline[2];
    juce::Path curveArea[2];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KV_Sorvane_Main_Component)
};
