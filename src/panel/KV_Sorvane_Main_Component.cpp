/*
 * Runs the main plugin panel: it binds knobs, value fields and buttons to parameters, hosts the
 * three curve editors and draws the two analyser curves over a cached background. setEditorRefs
 * has to come before init, since init hands the parameter manager and the processor on to the
 * controls. User edits leave through the slider and button callbacks towards the host, while
 * parameter changes come back through uiStateChanged, which updates the widgets. A 60 Hz timer
 * fetches curve data from the engine's bridge, maps it to pixel columns and repaints just the
 * regions that differ. The free functions of KV_AnalyserMath hold the geometry, so that painting
 * and repaint regions rest on the same numbers. cleanup finishes pending curve edits before it
 * drops the manager and the processor.
 */
#include "panel/KV_Sorvane_Main_Component.h"

#include "params/ParamFlags.h"

#include <BinaryData.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

namespace
{
// Appended to the help of Depth, Timing and Guard, the three knobs that move a whole curve, so
// that their wording cannot drift apart.
const char* const shiftScalingNote =
    "\n\nHold SHIFT while dragging for multiplicative scaling mode, which preserves the relative proportions between "
    "curve points while scaling them up or down.";

// init fills these by position in braces, so the order title, text, first slot, second slot is
// part of the contract.
struct HelpEntry
{
    const char* title;
    juce::String text;
    // For the stepped knobs slot1 names the down key and slot2 the up key, as in depth_down and
    // depth_up; Active names its toggle in slot1 alone.
    const char* slot1;
    const char* slot2;
};

// Takes the base type, so one helper serves sliders and buttons alike.
void setHelp (KV_HelpProvider& target, const HelpEntry& e)
{
    target.helpTitle = e.title;
    target.helpText = e.text;
    target.shortcutSlot1 = e.slot1;
    target.shortcutSlot2 = e.slot2;
}

// An entry that COLORS does not have gives transparent black, so callers need no test of their
// own.
juce::Colour themeColour (int entry)
{
    return COLORS.get (entry).value_or (juce::Colour (0x00000000));
}
} // namespace

//==============================================================================
namespace KV_AnalyserMath
{
// Turns design units into pixels: scale 1 gives 0.5, scale 2 gives 1.0. Zero, a negative scale and
// NaN all fail the comparison and count as scale 1, so no caller gets an empty or mirrored plot.
float pixelsPerUnit (float uiScale) noexcept
{
    return (uiScale > 0.0f ? uiScale : 1.0f) * 0.5f;
}

// Left unrounded, because curve points are placed in fractions of a pixel; plotRepaintArea is the
// whole-pixel counterpart for repaint requests.
juce::Rectangle<float> plotArea (float uiScale) noexcept
{
    const float s = pixelsPerUnit (uiScale);
    const auto& r = KV_Sorvane_Assets::Bounds::fft;
    return { r.getX() * s, r.getY() * s, r.getWidth() * s, r.getHeight() * s };
}

// Rounds outwards by edge, so that a partly covered pixel is included. At scale 1, edges at 21 and
// 199 units lie at 10.5 and 99.5 pixels and become 10 and 100, a width of 90; rounding position
// and width separately could lose a pixel at the right.
juce::Rectangle<int> plotRepaintArea (float uiScale) noexcept
{
    const float s = pixelsPerUnit (uiScale);
    const auto& r = KV_Sorvane_Assets::Bounds::fft;
    const auto left = static_cast<int> (std::floor (r.getX() * s));
    const auto top = static_cast<int> (std::floor (r.getY() * s));
    const auto right = static_cast<int> (std::ceil (r.getRight() * s));
    const auto bottom = static_cast<int> (std::ceil (r.getBottom() * s));
    return { left, top, right - left, bottom - top };
}

namespace
{
// Where curve points land: the top of the curve space and its height.
struct CurveSpace
{
    // Needs at least two columns, which both users check first, because x divides by columns - 1.
    // The top lies 2 % of the height above the area: for an area from y 100 with height 200, top
    // is 96 and span is 300 - 96 = 204. The height is kept from going negative.
    explicit CurveSpace (juce::Rectangle<float> a, arma::uword columns)
        : area (a), top (a.getY() - 0.02f * a.getHeight()), span (std::max (a.getBottom() - top, 0.0f)),
          last (static_cast<float> (columns - 1))
    {
    }

    // Spreads the columns evenly with the first on the left edge and the last on the right edge:
    // column 2 of 5 in an area at x 10 and 80 wide lands at 2 / 4 * 80 + 10 = 50.
    float x (arma::uword k) const noexcept { return area.getX() + static_cast<float> (k) / last * area.getWidth(); }

    // Larger values lie lower: 0 is at the top of the curve space and 1 at the bottom of the area.
    // With top 96 and span 204, 0.5 lands at 198, and 1.7 is held at 300.
    float y (double v) const noexcept
    {
        // NaN fails the first test: a point the mapping could not place shows
        // no gain change rather than corrupting the path.
        if (! (v >= 0.0))
            v = 0.0;
        else if (v > 1.0)
            v = 1.0;
        return top + static_cast<float> (v) * span;
    }

    juce::Rectangle<float> area;
    // Members are initialised in the order of declaration and span is computed from top, so top
    // has to stay ahead of it.
    float top, span, last;
};
} // namespace

// Makes two paths from one matrix row: an open outline for the stroke and a closed shape between
// the curve and the top of the curve space for the fill. Both are emptied first, so a row that
// does not exist or a matrix with fewer than two columns leaves nothing to draw instead of the
// previous curve.
void buildCurvePaths (const arma::Mat<double>& plot, arma::uword row, juce::Rectangle<float> area, juce::Path& outline,
                      juce::Path& fill)
{
    outline.clear();
    fill.clear();
    const arma::uword n = plot.n_cols;
    if (row >= plot.n_rows || n < 2)
        return;

    const CurveSpace space (area, n);
    for (arma::uword k = 0; k < n; ++k)
    {
        const float x = space.x (k);
        const float y = space.y (plot (row, k));
        if (k == 0)
        {
            outline.startNewSubPath (x, y);
            fill.startNewSubPath (x, y);
        }
        else
        {
            outline.lineTo (x, y);
            fill.lineTo (x, y);
        }
    }
    // The last point is on the right edge, so going up there, back along the top and down to the
    // first point closes the fill around the region between the curve and the line for 0.
    fill.lineTo (area.getRight(), space.top);
    fill.lineTo (area.getX(), space.top);
    fill.closeSubPath();
}

// Pixels around a segment's end points that its stroke may touch. paintPlot joins segments with
// mitres, which stick out further than half the stroke width, so the margin is a multiple of the
// width: a stroke 2 pixels wide gives ceil (7) + 2 = 9. If it were too small, traces of the old
// curve would stay on screen.
int curveMargin (float uiScale) noexcept
{
    const float width = KV_Sorvane_Main_Component::curveStrokeWidth * pixelsPerUnit (uiScale);
    return static_cast<int> (std::ceil (3.5f * width)) + 2;
}

// Cuts the repaint area into plotBands vertical strips, numbered from 0 at the left. Multiplying
// before the integer division makes each strip end exactly where the next begins: a width of 100
// in three strips would split at 33 and 66 and end at 100, with no gap and no overlap.
juce::Rectangle<int> plotBand (float uiScale, int band) noexcept
{
    const auto r = plotRepaintArea (uiScale);
    const int left = r.getX() + r.getWidth() * band / plotBands;
    const int right = r.getX() + r.getWidth() * (band + 1) / plotBands;
    return { left, r.getY(), right - left, r.getHeight() };
}

// Collects the pixels that must be painted again to turn the picture of one matrix into that of
// the other, as at most one rectangle per band. Separate bands keep a small move at the left and
// another at the right from repainting everything in between. Equal curves leave the list empty.
void plotChangeArea (const arma::Mat<double>& before, const arma::Mat<double>& after, float uiScale,
                     juce::RectangleList<int>& out)
{
    out.clear();
    const auto whole = plotRepaintArea (uiScale);
    // Matrices of different shape, as with the first set of data, cannot be compared column by
    // column, and fewer than two columns give no segments; both cases ask for the whole plot.
    if (before.n_rows != after.n_rows || before.n_cols != after.n_cols || after.n_cols < 2)
    {
        out.add (whole);
        return;
    }

    // The comparison is made on pixel positions from the same mapping that buildCurvePaths uses,
    // so two values that are both clamped to the same edge do not count as a move.
    const CurveSpace space (plotArea (uiScale), after.n_cols);
    const float margin = static_cast<float> (curveMargin (uiScale));

    // Per band, the range of x and y that moved segments reach.
    struct Reach
    {
        // Starts inside out, so the first segment sets all four limits through min and max. A band
        // whose left is still greater than its right was reached by no segment.
        float left = std::numeric_limits<float>::max(), right = std::numeric_limits<float>::lowest();
        float top = std::numeric_limits<float>::max(), bottom = std::numeric_limits<float>::lowest();
    };
    Reach reach[plotBands];
    float bandRight[plotBands];
    for (int b = 0; b < plotBands; ++b)
        bandRight[b] = static_cast<float> (plotBand (uiScale, b).getRight());

    // Only the first two rows matter, as paintPlot draws no more than two curves.
    const int rows = static_cast<int> (std::min<arma::uword> (after.n_rows, 2));
    for (int c = 0; c < rows; ++c)
    {
        const auto row = static_cast<arma::uword> (c);
        // Starts again at the left for each curve, since the band search below only moves to the
        // right.
        int band = 0;
        // y is the old position and z the new one; the right end of a segment is carried over as
        // the left end of the next, so each column is mapped once per matrix.
        float y0 = space.y (before (row, 0)), z0 = space.y (after (row, 0));
        for (arma::uword k = 0; k + 1 < after.n_cols; ++k)
        {
            const float y1 = space.y (before (row, k + 1)), z1 = space.y (after (row, k + 1));
            // One moved end is enough, because the line between the two ends then changes over its
            // whole length.
            if (y0 != z0 || y1 != z1)
            {
                const float left = space.x (k) - margin, right = space.x (k + 1) + margin;
                // Spans the old and the new segment, so the old line is erased and the new one
                // drawn in one go. This covers the fill as well: above both curves it looks the
                // same before and after, and it differs only between them.
                const float top = std::min ({ y0, y1, z0, z1 }) - margin, bottom = std::max ({ y0, y1, z0, z1 }) + margin;
                // Segments come left to right: the first band they reach never moves left.
                while (band + 1 < plotBands && bandRight[band] <= left)
                    ++band;
                // A segment with its margin can cross band edges, so it widens each band it
                // reaches. With bands ending at 33, 66 and 100, a segment from 30 to 40 widens the
                // first, goes on because 33 is less than 40, widens the second and stops there
                // because 66 is not.
                for (int b = band; b < plotBands; ++b)
                {
                    auto& r = reach[b];
                    r.left = std::min (r.left, left);
                    r.right = std::max (r.right, right);
                    r.top = std::min (r.top, top);
                    r.bottom = std::max (r.bottom, bottom);
                    if (bandRight[b] >= right)
                        break;
                }
            }
            y0 = y1;
            z0 = z1;
        }
    }
    for (int b = 0; b < plotBands; ++b)
    {
        const auto& r = reach[b];
        // Nothing moved in this band; its inverted limits would not make a rectangle.
        if (r.left > r.right)
            continue;
        // Rounded outwards to whole pixels and then cropped to the band. As bands do not overlap,
        // the cropped parts cannot either, which is what allows adding them without the merging
        // pass.
        const auto part = juce::Rectangle<float>::leftTopRightBottom (r.left, r.top, r.right, r.bottom)
                              .getSmallestIntegerContainer()
                              .getIntersection (plotBand (uiScale, b));
        if (! part.isEmpty())
            out.addWithoutMerging (part);
    }
}

// Decides for one curve how its line fades and how visible its handles are. The cases are ordered:
// a pressed or selecting curve comes first, then the selected curve under the pointer, then
// everything else. While the plugin is not active, each case yields the dimmed line, and handles
// that do show get dimmedAlpha.
CurveFade curveFade (int curve, const FadeInputs& in, bool pressed, bool fieldDrag) noexcept
{
    const float shown = in.active ? 1.0f : dimmedAlpha;
    // brightLine takes the line from dimmedAlpha up to 1 and dimLine takes it back down. The
    // handle alpha in them does not matter, because each branch below sets its own.
    const CurveFade brightLine { 0.0f, dimmedAlpha, 1.0f };
    const CurveFade dimLine { 0.0f, 1.0f, dimmedAlpha };
    const bool selected = in.selectedCurve == curve;

    CurveFade f;
    if (pressed)
    {
        f = in.active ? brightLine : dimLine;
        // Dragging a handle field hides the handles even on a curve that counts as pressed.
        f.handleAlpha = fieldDrag ? 0.0f : shown;
    }
    else if (selected && in.mouseInside)
    {
        f = in.active ? brightLine : dimLine;
        // Under the pointer the selected curve shows its handles, except while a master knob or a
        // handle field is being dragged.
        f.handleAlpha = (in.masterKnobDrag || fieldDrag) ? 0.0f : shown;
    }
    else
    {
        // With the pointer elsewhere the handles are hidden. The line still stays bright for the
        // selected curve while its values are changed from outside the plot: turning the Depth
        // knob gives curve 0 a bright line and no handles, and curves 1 and 2 a dimmed line.
        f = (in.active && selected && (in.masterKnobDrag || fieldDrag)) ? brightLine : dimLine;
        f.handleAlpha = 0.0f;
    }
    return f;
}
} // namespace KV_AnalyserMath

//==============================================================================
KV_Sorvane_Main_Component::KV_Sorvane_Main_Component (KV_Sorvane_Assets& assetSet)
    : assets (assetSet)
{
    setInterceptsMouseClicks (true, true);
    // The background artwork covers the whole panel (paint).
    setOpaque (true);
    // Starting colours for channel mode 0; updateThemeColors exchanges them once the channel mode
    // is known.
    curveColours[0] = themeColour (LEFT);
    curveColours[1] = themeColour (RIGHT);

    // The engine publishes frequencies and two curves; a set with fewer
    // columns is not drawn.
    plotData.requiredColumns = 3;
    // Matches the two-curve limit in plotChangeArea and paintPlot and the sizes of the colour and
    // path arrays used there.
    plotData.maxCurves = 2;

    // A replaceable source of milliseconds for the decay of the curves; updatePlotFromBridge uses
    // the same JUCE clock when it is empty.
    clockMs = [] { return juce::Time::getMillisecondCounterHiRes(); };
}

// Works whether or not cleanup ran before: after cleanup the processor is null, so the bridge is
// not detached a second time. The timer stops first, and the listeners come off while the sliders,
// buttons and editors they refer to still exist.
KV_Sorvane_Main_Component::~KV_Sorvane_Main_Component()
{
    stopTimer();
    if (processor != nullptr)
        setBridgeAttached (false);

    // The sliders are about to go: no registry may keep them.
    removeSlidersFromRegistry();

    if (assets.curve_text != nullptr)
        assets.curve_text->listeners.remove (this);
    // The captions belong to the asset set and may outlive the panel.
    for (auto* caption : { assets.ch_link_weight_text.get(), assets.curve_text.get() })
        if (caption != nullptr && caption->getParentComponent() == this)
            removeChildComponent (caption);

    for (auto* s : parameterSliders)
        s->removeListener (this);
    for (auto* b : buttons)
        b->removeListener (this);
    // The counterpart of the listener calls in init, where all three curve editors were added to
    // the first slider of both shared handle fields.
    for (auto* field : { &handleFreqSlider, &handleValueSlider })
        if (! field->entries.empty())
        {
            field->entries.front().slider->removeListener (&depthEditor);
            field->entries.front().slider->removeListener (&timingEditor);
            field->entries.front().slider->removeListener (&guardEditor);
        }
    parameterSliders.clear();
    sliderGroups.clear();
    buttons.clear();
}

//==============================================================================
void KV_Sorvane_Main_Component::setBridgeAttached (bool attached)
{
    // Does nothing without a processor or a bridge, so it can be called at any stage. It reaches
    // the bridge through processor, which therefore has to be set before attaching and still be
    // set when detaching.
    if (processor != nullptr && processor->host.guiBridge != nullptr)
        processor->host.guiBridge->setAttached (attached);
}

void KV_Sorvane_Main_Component::setEditorRefs (DadoParamManager* manager, SorvaneProcessor* p, KV_UI_State* state)
{
    // Stored before setBridgeAttached below, which finds the bridge through it. init and the
    // callbacks read these members later.
    processor = p;
    paramManager = manager;
    uiState = state;

    // Registers for uiStateChanged, the path on which parameter changes reach the widgets.
    if (uiState != nullptr)
        uiState->addListener (this);

    // From here on the engine publishes its analyser curves.
    setBridgeAttached (true);
}

// Takes the panel off the parameter manager and the processor while both can still be used. The
// order matters: the curves are finished first because that writes parameters, the bridge is
// detached next, and the pointers are cleared when their last user is done. Later callbacks find
// null and do nothing.
void KV_Sorvane_Main_Component::cleanup()
{
    stopTimer();
    // No hold key may keep its momentary value, and the keys forget the
    // processor with the panel.
    keyHandler.releaseAll();
    keyHandler.paramManager = nullptr;
    keyHandler.processor = nullptr;

    // The curves finish what the user did to them. A master knob step (a key,
    // a click) that no poll has brought to its curve yet moves the points now:
    // the next editor only shows what it finds, so the points would otherwise
    // never follow the step. Then every proxy write still waiting for
    // its asynchronous notification goes out, as those die with the panel.
    const auto finishCurve = [this] (auto& editor)
    {
        using Editor = std::decay_t<decltype (editor)>;
        // Finishing a curve needs both: the manager to read the knob and the processor to write
        // the points.
        if (processor == nullptr || paramManager == nullptr)
            return;
        const int master = Editor::Curve::masterIndex();
        if (auto* p = paramManager->getParameter (master))
        {
            bool unpolled = false;
            unsigned causes = 0;
            {
                // The flag and its causes are read under one lock, so that they describe the same
                // change. The lock is released before the editor is called, which keeps the point
                // updates out of it.
                const juce::ScopedLock sl (paramManager->getLock());
                unpolled = p->isChanged (ChangedBit::Editor);
                causes = p->getChangeCauseBits();
            }
            // The poller still reports it to the next editor, whose curve then
            // finds the moved points with the knob at their mean.
            if (unpolled && KV_CouplingMath::classify (causes) == KV_CouplingMath::Cause::userInterface)
                editor.parameterChanged (master, p->getNormalizedValue(), causes);
        }
        // Follows the knob step because that step may itself queue point writes. Each write
        // carries its edit number, so it still joins the undo step of the knob that caused it.
        editor.flushPendingWrites ([this] (int index, float value, int edit) { writeUserValueAsPartOf (edit, index, value); });
    };
    finishCurve (depthEditor);
    finishCurve (timingEditor);
    finishCurve (guardEditor);
    removeSlidersFromRegistry();
    paramManager = nullptr;
    // Has to come before processor is cleared, or the bridge could no longer be found and would
    // stay attached.
    setBridgeAttached (false);
    processor = nullptr;
}

//==============================================================================
void KV_Sorvane_Main_Component::init()
{
    // The work below goes from parts to whole: the controls get their sliders and parameters, the
    // curve editors are joined to them, and one pass at the end then attaches listeners to
    // everything collected in parameterSliders and buttons.
    setWantsKeyboardFocus (true);

    // The controls, each bound to its parameter.
    const auto knob = [this] (KV_Slider& control, const std::shared_ptr<KV_Asset>& asset, float angle, float labelDx,
                              float labelDy, float labelW, int index)
    {
        // Each knob consists of two sliders, the rotary and a flashing value box, and the control
        // is bound to one parameter. A missing asset is tolerated; the slider is then set up
        // without artwork.
        control.addSlider (KV_Slider::rotaryKnob);
        if (asset != nullptr)
            control.setAsset (asset);
        // The sweep is symmetrical about the middle: an angle of 135 runs from -135 to 135.
        control.setRotaryParameters (-angle, angle, true);
        control.addSlider (KV_Slider::flashingValueBox);
        control.setLabelBoundsOffset (labelDx, labelDy, labelW, 28.0f);
        control.setParamManager (paramManager, index);
        sliderGroups.add (&control);
    };
    const auto field = [this] (KV_Slider& control, juce::Rectangle<float> where, const juce::String& name, int index)
    {
        // A value box on its own, placed at fixed design bounds, whereas the labels of knobs and
        // bars are given as offsets. Without a name the control keeps the groupName it already
        // has, as for Output.
        control.addSlider (KV_Slider::valueBox);
        control.setLabelBounds (where);
        if (name.isNotEmpty())
            control.groupName = name;
        control.setParamManager (paramManager, index);
        sliderGroups.add (&control);
    };
    const auto bar = [] (KV_Slider& control, const std::shared_ptr<KV_Asset>& asset)
    {
        // Adds one layer of a bar. Link and Weight call this twice, and the direction and padding
        // calls after each one are meant for the layer just added, so they must not be moved
        // behind the second call.
        control.addSlider (KV_Slider::verticalBar);
        if (asset != nullptr)
            control.setAsset (asset);
    };

    knob (depthSlider, assets.slider_depth, 150.0f, 0.0f, 16.0f, 96.0f, KVP.depth);
    knob (bandsSlider, assets.slider_bands, 135.0f, 0.0f, 10.0f, 96.0f, KVP.bands);
    knob (timingSlider, assets.slider_timing, 135.0f, 0.0f, 5.0f, 96.0f, KVP.timing);
    knob (guardSlider, assets.slider_guard, 135.0f, 0.0f, 5.0f, 96.0f, KVP.guard);
    knob (retiltSlider, assets.slider_retilt, 135.0f, -8.0f, 5.0f, 84.0f, KVP.retilt);
    field (outputSlider, KV_Sorvane_Assets::Bounds::output, {}, KVP.output);
    // The two handle fields start on the frequency and value of the first Depth band. They are
    // shared by all three curves rather than belonging to Depth.
    field (handleFreqSlider, KV_Sorvane_Assets::Bounds::handle_freq, "slider_handle_freq", KVP.bandDepthFreq[0]);
    field (handleValueSlider, KV_Sorvane_Assets::Bounds::handle_value, "slider_handle_value", KVP.bandDepthValue[0]);

    // Link L/R: a red and a green block moving apart as the link grows.
    bar (linkSlider, assets.slider_chLink_red);
    linkSlider.setPadding (-0.027f, 0.0f, 0.0f, 0.0f);
    linkSlider.setLinearDirection (KV_LookAndFeel::moveLeft);
    bar (linkSlider, assets.slider_chLink_green);
    linkSlider.setPadding (0.0f, -0.027f, 0.0f, 0.0f);
    linkSlider.setLinearDirection (KV_LookAndFeel::moveRight);
    linkSlider.addSlider (KV_Slider::flashingValueBox);
    linkSlider.setLabelBoundsOffset (0.0f, 14.0f, 84.0f, 28.0f);
    linkSlider.setParamManager (paramManager, KVP.ch_link_lr);
    sliderGroups.add (&linkSlider);

    // Weight M/S: both layers at the centre, only Mid at +100 %, only Side at -100 %.
    bar (weightSlider, assets.slider_chWeight_blue);
    weightSlider.setLinearDirection (KV_LookAndFeel::fadeInFirstHalf);
    bar (weightSlider, assets.slider_chWeight_purple);
    weightSlider.setLinearDirection (KV_LookAndFeel::fadeOutSecondHalf);
    weightSlider.addSlider (KV_Slider::flashingValueBox);
    weightSlider.setLabelBoundsOffset (0.0f, 14.0f, 116.0f, 28.0f);
    weightSlider.setParamManager (paramManager, KVP.ch_weight_ms);
    sliderGroups.add (&weightSlider);

    // The buttons.
    const auto button = [this] (KV_Button& b, const std::shared_ptr<KV_Asset>& asset, int index, int onValue)
    {
        // onValue tells buttons that share a parameter apart: the curve buttons use 0, 1 and 2 on
        // curve_selection, the same numbers that buttonClicked writes. The others pass -1.
        b.setAsset (asset);
        b.setParamIndex (index, onValue);
        buttons.add (&b);
    };
    button (activeButton, assets.button_active, KVP.active, -1);
    // L/R and M/S share ch_mode without a value of their own, so uiStateChanged sets the two to
    // opposite states explicitly.
    button (lrButton, assets.button_lr, KVP.ch_mode, -1);
    button (msButton, assets.button_ms, KVP.ch_mode, -1);
    button (retiltButton, assets.button_retilt, KVP.retilt_active, -1);
    button (depthCurveButton, assets.button_depth, KVP.curve_selection, 0);
    button (timingCurveButton, assets.button_timing, KVP.curve_selection, 1);
    button (guardCurveButton, assets.button_guard, KVP.curve_selection, 2);

    // The captions under the channel bar and beside the curves.
    if (assets.ch_link_weight_text != nullptr)
        addAndMakeVisible (assets.ch_link_weight_text.get());
    if (assets.curve_text != nullptr)
    {
        addAndMakeVisible (assets.curve_text.get());
        assets.curve_text->listeners.add (this);
    }

    // The curve editors, each with its master knob and the shared handle fields.
    const auto setUpCurve = [this] (auto& editor, KV_Slider& master)
    {
        // The three editors occupy the same design rectangle, so their stacking order decides
        // which one gets the mouse; applyCurveSelection brings the selected one to the front. The
        // core bounds have to be set before updateBounds, which works from them.
        editor.init (paramManager, processor, &assets);
        editor.setCoreBounds (KV_Sorvane_Assets::Bounds::selection);
        editor.updateBounds();
        editor.masterKnob = &master;
        editor.freqField = &handleFreqSlider;
        editor.valueField = &handleValueSlider;
        for (auto* f : { &handleFreqSlider, &handleValueSlider })
            if (! f->entries.empty())
                f->entries.front().slider->addListener (&editor);
        // The editor's proxy sliders join the common list, so the pass below gives them the same
        // listener as the knobs and their changes go through sliderValueChanged too.
        parameterSliders.addArray (editor.proxyList);
        addAndMakeVisible (editor);
    };
    setUpCurve (depthEditor, depthSlider);
    setUpCurve (timingEditor, timingSlider);
    setUpCurve (guardEditor, guardSlider);

    // Flattens the groups: Depth contributes both its knob and its value box, Link both layers and
    // its value box.
    for (auto* control : sliderGroups)
        for (auto& e : control->entries)
            parameterSliders.add (e.slider);

    for (auto* s : parameterSliders)
    {
        // One pass over knobs, fields and curve proxies; sliders without a parameter keep the name
        // they have.
        s->addListener (this);
        addAndMakeVisible (s);
        if (s->parameter != nullptr)
            s->setName (s->parameter->getName());
    }

    for (auto* b : buttons)
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }

    // Read again because a theme may have been copied into COLORS since the constructor ran.
    curveColours[0] = themeColour (LEFT);
    curveColours[1] = themeColour (RIGHT);

    // Hover help: title, text, shortcut slots.
    setHelp (depthSlider, { "Depth",
                            juce::String ("Sets how strongly Sorvane affects the spectral content. Higher values result in "
                                          "more pronounced spectral shaping and dynamic control. This knob is "
                                          "bidirectionally linked to the Depth curve and represents the average value "
                                          "of all activated drag handles, making it easy to apply general depth "
                                          "adjustments.")
                                + shiftScalingNote,
                            "depth_down", "depth_up" });
    setHelp (bandsSlider, { "Bands/Octave",
                            "Determines the resolution of the full-spectrum analysis engine. Higher values provide finer "
                            "frequency resolution, allowing more detailed control over individual resonances throughout "
                            "the complete spectral range.",
                            "bands_down", "bands_up" });
    setHelp (timingSlider, { "Timing",
                             juce::String ("Adjusts how quickly Sorvane responds to changes in the audio signal. Lower "
                                           "values result in faster response; higher values create slower, smoother "
                                           "processing. This knob is bidirectionally linked to the Timing curve and "
                                           "represents the average value of all activated drag handles, making it easy "
                                           "to apply general timing adjustments.")
                                 + shiftScalingNote,
                             "timing_down", "timing_up" });
    setHelp (guardSlider, { "Guard Band",
                            juce::String ("Protects subtle resonances by excluding them from processing. Resonances with "
                                          "magnitude at or below this threshold will not be reduced, preserving natural "
                                          "character and preventing over-processing of gentle spectral features. This "
                                          "knob is bidirectionally linked to the Guard curve and represents the average "
                                          "value of all activated drag handles, making it easy to apply general guard "
                                          "adjustments.")
                                + shiftScalingNote,
                            "guard_down", "guard_up" });
    setHelp (retiltSlider, { "ReTilt",
                             "Controls how much compensation is applied to maintain both tonal balance and perceived "
                             "loudness after processing. 50% is a solid always-on setting. Values toward 100% make the "
                             "algorithm work more aggressively.",
                             "retilt_down", "retilt_up" });
    setHelp (outputSlider, { "Output",
                             "Adjusts the final output gain after all processing. Use this to compensate for any level "
                             "changes introduced by the Sorvane processing.",
                             "output_down", "output_up" });
    setHelp (linkSlider, { "Link L/R",
                           "Determines how much the left and right channels influence each other during processing. At "
                           "0%, channels are processed independently. At 100%, they are fully linked.",
                           "", "" });
    setHelp (weightSlider, { "Weight M/S",
                             "Controls the relative weighting between Mid and Side processing. Center (0%) treats both "
                             "equally. Negative values emphasize Side. Positive values emphasize Mid.",
                             "", "" });
    setHelp (activeButton, { "Active",
                             "When enabled, the spectral processing is applied to your audio signal. When disabled, the "
                             "signal passes through unprocessed.",
                             "active", "" });
    setHelp (lrButton, { "Channel Mode L/R",
                         "In this mode, Sorvane analyzes and processes the Left and Right channels. The LINK parameter "
                         "below controls how much the channels influence each other.",
                         "", "" });
    setHelp (msButton, { "Channel Mode M/S",
                         "In this mode, Sorvane operates on the Mid (mono) and Side (stereo) components of your signal. "
                         "Use the WEIGHT parameter below to balance between Mid and Side processing.",
                         "", "" });
    setHelp (retiltButton, { "ReTilt Active",
                             "When active, automatically adjusts the overall spectral balance by applying a tilt to "
                             "compensate for changes made by the Sorvane processing, helping maintain the original "
                             "tonal balance.",
                             "", "" });
    setHelp (depthCurveButton, { "Depth Curve",
                                 "Shows or hides the depth processing curve in the spectrum display. When active, you "
                                 "can adjust how the depth curve affects different frequency regions.\n\nThis curve is "
                                 "bidirectionally linked with the main Depth slider - adjusting either will update the "
                                 "other.",
                                 "", "" });
    setHelp (timingCurveButton, { "Timing Curve",
                                  "Shows or hides the timing/speed curve in the spectrum display. When active, you can "
                                  "adjust how quickly different frequency regions respond to changes.\n\nThis curve is "
                                  "bidirectionally linked with the main Timing slider - adjusting either will update "
                                  "the other.",
                                  "", "" });
    setHelp (guardCurveButton, { "Guard Curve",
                                 "Shows or hides the frequency-dependent protection threshold curve in the spectrum "
                                 "display. When active, you can shape the guard threshold across different frequency "
                                 "regions to protect specific resonances more or less.\n\nThis curve is "
                                 "bidirectionally linked with the main Guard slider - adjusting either will update the "
                                 "other.",
                                 "", "" });
    setHelp (handleFreqSlider, { "Handle Frequency",
                                 "This field displays the current frequency of the selected handle and allows direct "
                                 "numeric input. The value automatically updates when dragging handles in the spectrum "
                                 "display.\n\nNote: Only visible when a single handle is selected.",
                                 "", "" });
    setHelp (handleValueSlider, { "Handle Value",
                                  "This field displays the current value of the selected handle and allows direct "
                                  "numeric input. The value automatically updates when dragging handles in the "
                                  "spectrum display and is bidirectionally linked with the master sliders.\n\nNote: "
                                  "Only visible when a single handle is selected.",
                                  "", "" });

    // The keyboard layer: the toggle keys, then the step keys, with their
    // default codes; the shortcut editor replaces codes and flags by name.
    keyHandler.paramManager = paramManager;
    keyHandler.processor = processor;
    keyHandler.registerProductKeys();

    // Left until the controls, editors and keys are in place, since the work done per tick in
    // timerCallbackDerived uses them.
    startTimerHz (60);
}

//==============================================================================
void KV_Sorvane_Main_Component::setScale (float s)
{
    // The base handles the panel's own geometry. Controls, captions and editors work from design
    // rectangles of their own, so each has to be told, or it would keep its old size inside the
    // resized panel.
    KV_Geometry::setScale (s);

    for (auto* control : sliderGroups)
        control->setScale (s);
    for (auto* b : buttons)
        b->setScale (s);

    for (auto* caption : { assets.ch_link_weight_text.get(), assets.curve_text.get() })
        if (caption != nullptr)
            caption->setScale (s);

    timingEditor.setScale (s);
    depthEditor.setScale (s);
    guardEditor.setScale (s);
}

void KV_Sorvane_Main_Component::updateBounds()
{
    // Converts the design rectangle to whole pixels. When the size changes, JUCE calls resized,
    // which drops the rendered background and the pixel mapping.
    setBounds (KV_GeometryMath::pixelBounds (coreBounds, scale));
}

//==============================================================================
void KV_Sorvane_Main_Component::writeLogical (int index, double logical)
{
    // Takes a value on the parameter's own scale, such as 2 for the Guard curve, and sends the
    // host the normalised equivalent. Without a processor or manager, or for an unknown index,
    // nothing is written.
    if (processor == nullptr || paramManager == nullptr)
        return;
    if (auto* p = paramManager->getParameter (index))
        processor->setParameterNotifyingHost (index, p->logicalToNormalized (logical));
}

// The mode and curve buttons write a fixed value instead of toggling, so clicking one that is
// already lit repeats the value and cannot switch it off. Active writes its new toggle state. Of
// the buttons that init registers, only ReTilt gets to the general branch at the end.
void KV_Sorvane_Main_Component::buttonClicked (juce::Button* b)
{
    if (b == &lrButton)
        writeLogical (KVP.ch_mode, 0.0);
    else if (b == &msButton)
        writeLogical (KVP.ch_mode, 1.0);
    else if (b == &depthCurveButton)
        writeLogical (KVP.curve_selection, 0.0);
    else if (b == &timingCurveButton)
        writeLogical (KVP.curve_selection, 1.0);
    else if (b == &guardCurveButton)
        writeLogical (KVP.curve_selection, 2.0);
    else if (b == &activeButton)
        writeLogical (KVP.active, activeButton.toggleState());
    else
        for (auto* candidate : buttons)
            if (candidate == b)
            {
                // The state number is the normalised value (an on/off parameter).
                const int state = candidate->toggleState();
                if (processor != nullptr)
                    processor->setParameterNotifyingHost (candidate->getParamIndex(), static_cast<float> (state));
                break;
            }
}

//==============================================================================
bool KV_Sorvane_Main_Component::isDepthSlider (juce::Slider* s) const
{
    // A knob holds several sliders, so a drag in its value box counts as a drag of the knob just
    // as one on the rotary does. The Timing and Guard tests work the same way.
    for (const auto& e : depthSlider.entries)
        if (e.slider == s)
            return true;
    return false;
}

bool KV_Sorvane_Main_Component::isTimingSlider (juce::Slider* s) const
{
    for (const auto& e : timingSlider.entries)
        if (e.slider == s)
            return true;
    return false;
}

bool KV_Sorvane_Main_Component::isGuardSlider (juce::Slider* s) const
{
    for (const auto& e : guardSlider.entries)
        if (e.slider == s)
            return true;
    return false;
}

// Returns the number that curve_selection uses for the curve: 0 Depth, 1 Timing, 2 Guard. For
// other sliders, the curves' own proxies among them, it is -1, which the drag callbacks use to
// skip the master knob handling.
int KV_Sorvane_Main_Component::curveOfKnob (juce::Slider* s) const
{
    if (isDepthSlider (s))
        return 0;
    if (isTimingSlider (s))
        return 1;
    if (isGuardSlider (s))
        return 2;
    return -1;
}

// Asks the editors in turn for the edit that the write of this slider belongs to; the first answer
// other than 0 wins. 0 means that it is not part of a knob's edit and is written as an ordinary
// user value.
int KV_Sorvane_Main_Component::editOfCurveWrite (const juce::Slider* s) const
{
    if (const int edit = depthEditor.editOfWrite (s); edit != 0)
        return edit;
    if (const int edit = timingEditor.editOfWrite (s); edit != 0)
        return edit;
    return guardEditor.editOfWrite (s);
}

// Writes a user value, marked as belonging to the given edit when that is not 0. The optional
// holds the scope object beyond the if statement, so it is still alive during the write and ends
// on return.
void KV_Sorvane_Main_Component::writeUserValueAsPartOf (int edit, int index, float value)
{
    std::optional<DadoParamManager::ScopedWritesOfEdit> partOfEdit;
    if (edit != 0 && paramManager != nullptr)
        partOfEdit.emplace (*paramManager, edit);
    writeUserValue (index, value);
}

// A point that a curve's knob moved is written as part of the user's edit of
// the knob, whenever its notification comes: it joins the knob's undo step for
// what it is, not for how soon after the knob it is written.
void KV_Sorvane_Main_Component::sliderValueChanged (juce::Slider* s)
{
    // Sliders that the panel does not know, or whose index is negative because no parameter is
    // bound, write nothing.
    auto* slider = findParameterSlider (s);
    if (slider == nullptr || slider->parameterIndex < 0)
        return;
    writeUserValueAsPartOf (editOfCurveWrite (s), slider->parameterIndex, static_cast<float> (s->getValue()));
}

// Switches the display to the curve whose knob is being turned, so that the user sees the points
// move. Expects 0, 1 or 2, as the caller passes it only for a curve's knob. The flag stays set
// until sliderDragEnded and makes updateCurveFades hide the handles meanwhile.
void KV_Sorvane_Main_Component::masterKnobDragStarted (int curve)
{
    masterKnobDrag = true;
    writeLogical (KVP.curve_selection, curve);

    // Turning a master knob edits the whole curve: its handle selection goes,
    // and with it the handle fields' binding.
    if (curve == 0)
        depthEditor.clearSelection();
    else if (curve == 1)
        timingEditor.clearSelection();
    else
        guardEditor.clearSelection();
}

// A drag of a curve's knob, or one wheel notch, typed value or reset, is the
// user's edit of the knob (see DadoParamManager::beginEditFromUI): it begins
// before the host hears anything of it and ends once the knob's gesture has
// ended with the host, so that the time the host's calls take is never taken
// for a pause between two notches.
void KV_Sorvane_Main_Component::sliderDragStarted (juce::Slider* s)
{
    const int curve = curveOfKnob (s);
    if (curve >= 0)
    {
        // Opened before masterKnobDragStarted, because that already writes curve_selection to the
        // host.
        if (paramManager != nullptr)
            paramManager->beginEditFromUI (curve == 0 ? KVP.depth : curve == 1 ? KVP.timing : KVP.guard);
        masterKnobDragStarted (curve);
    }

    Base::sliderDragStarted (s);
}

void KV_Sorvane_Main_Component::sliderDragEnded (juce::Slider* s)
{
    const int curve = curveOfKnob (s);
    // Cleared for a curve's knob alone, so the end of a drag on another slider leaves the flag as
    // it is.
    if (curve >= 0)
        masterKnobDrag = false;

    Base::sliderDragEnded (s);

    // Must pick the same parameter as sliderDragStarted did for this curve, or an edit would be
    // opened on one knob and closed on another.
    if (curve >= 0 && paramManager != nullptr)
        paramManager->endEditFromUI (curve == 0 ? KVP.depth : curve == 1 ? KVP.timing : KVP.guard);
}

//==============================================================================
void KV_Sorvane_Main_Component::applyCurveSelection (float v)
{
    // All three get the same number; the value each was given in init tells it whether it is the
    // one selected.
    for (auto* b : { &depthCurveButton, &timingCurveButton, &guardCurveButton })
        b->setValue (v);

    // Only exact curve numbers go further, because the value becomes an index into the arrays
    // below. A value of 0.5 would reach the buttons but leave stacking, lines and caption as they
    // were.
    if (v != 0.0f && v != 1.0f && v != 2.0f)
        return;
    const int selected = static_cast<int> (v);

    // Both arrays follow the curve numbers 0 Depth, 1 Timing, 2 Guard, and their order has to
    // agree with curveOfKnob and buttonClicked.
    juce::Component* editors[3] = { &depthEditor, &timingEditor, &guardEditor };
    KV_DragableComponentLine* lines[3] = { &depthEditor.line, &timingEditor.line, &guardEditor.line };

    // Raises the selected editor above the other two, which cover the same rectangle and would
    // otherwise take its mouse events. The argument true also gives it the keyboard focus.
    editors[selected]->toFront (true);
    for (int k = 0; k < 3; ++k)
    {
        if (k == selected)
            lines[k]->fadeLine (curveLineDimmed, 1.0f, curveLineFadeMs);
        else
            lines[k]->fadeLine (1.0f, curveLineDimmed, curveLineFadeMs);
    }

    if (assets.curve_text != nullptr)
        assets.curve_text->crossFadeToStack (selected, captionFadeMs);
}

// Brings a parameter change to everything that shows it. The value is read from the parameter
// itself, not from the unnamed argument; flags is passed on so that a curve editor can tell what
// caused the change. The switches with side effects are handled first, then curves or sliders, and
// the dimming of ReTilt comes last.
void KV_Sorvane_Main_Component::uiStateChanged (int index, double, unsigned flags)
{
    if (paramManager == nullptr)
        return;
    auto* parameter = paramManager->getParameter (index);
    if (parameter == nullptr)
        return;

    // v is on the parameter's own scale, for example 2 for the Guard curve, and is what the
    // comparisons below use; n is the normalised value that the sliders and curve editors take.
    const auto v = static_cast<float> (parameter->getValue());
    const float n = parameter->getNormalizedValue();

    if (index == KVP.active)
        activeButton.setValue (v);

    if (index == KVP.ch_mode)
    {
        // Re-rendering the handles' artwork is costly, and automation reports
        // the mode again and again without changing it.
        const int mode = static_cast<int> (v);
        // channelModeApplied lets the first report through even when the mode equals the initial
        // channelMode; without it the colours for that mode would not be applied at the start.
        if (mode != channelMode || ! channelModeApplied)
        {
            channelMode = mode;
            channelModeApplied = true;
            updateThemeColors();
        }
        // Exactly 0 means L/R, any other value M/S. Link and Weight are shown in turn, so only the
        // bar that fits the mode is visible, and the caption below changes with it.
        const bool lr = v == 0.0f;
        linkSlider.setVisible (lr);
        weightSlider.setVisible (! lr);
        lrButton.setValue (lr ? 1.0f : 0.0f);
        msButton.setValue (lr ? 0.0f : 1.0f);
        if (assets.ch_link_weight_text != nullptr)
        {
            assets.ch_link_weight_text->setStack (lr ? 0 : 1, true);
            assets.ch_link_weight_text->repaint();
        }
    }
    else if (index == KVP.curve_selection)
    {
        applyCurveSelection (v);
    }
    else if (index == KVP.active)
    {
        // Everything dims unless Active is exactly on.
        const int e = static_cast<int> (v);
        for (auto* control : sliderGroups)
            control->setBypass (e != 1, bypassFadeMs);
        for (auto* b : buttons)
            b->setBypass (e != 1, bypassFadeMs);
        activeButton.setValue (static_cast<float> (e));
    }
    else
    {
        // Covers the remaining parameters with a button of their own, such as ReTilt Active.
        for (auto* b : buttons)
            if (b->getParamIndex() == index)
                b->setValue (v);
    }

    // The curves own their band points and their master knob; the first
    // curve that watches the index takes the change.
    const auto offer = [&] (auto& editor)
    {
        if (editor.watchedIndices.count (index) == 0)
            return false;
        editor.parameterChanged (index, n, flags);
        return true;
    };
    const bool taken = offer (depthEditor) || offer (timingEditor) || offer (guardEditor);

    // Sliders whose index no curve watches are set here; watched ones are left to their editor.
    // dontSendNotification is essential: with a notification, sliderValueChanged would send the
    // value straight back to the host as if the user had entered it.
    if (! taken)
        for (auto* s : parameterSliders)
            if (s->parameterIndex == index)
                s->setValue (s->snapValue (n, juce::Slider::notDragging), juce::dontSendNotification);

    // The ReTilt knob is dimmed whenever ReTilt is off, even with Active on.
    if (paramManager == nullptr)
        return;
    // Worked out after every change, whichever parameter it concerned, because the Active branch
    // above has just given these two controls the general state. With Active at 1 and ReTilt at 0
    // the button stays lit, so that it can be seen as available, and only the knob is dimmed.
    const double a = paramManager->getValue (KVP.active);
    const double r = paramManager->getValue (KVP.retilt_active);
    retiltButton.setBypass (a == 0.0, bypassFadeMs);
    retiltSlider.setBypass (a == 0.0 || r == 0.0, bypassFadeMs);
}

void KV_Sorvane_Main_Component::uiStatePollDone()
{
    depthEditor.takeOwedMaster();
    timingEditor.takeOwedMaster();
    guardEditor.takeOwedMaster();
}

//==============================================================================
void KV_Sorvane_Main_Component::updateThemeColors()
{
    // Runs after a change of theme and also when the channel mode changes, since the mode decides
    // which pair of colours applies: LEFT and RIGHT in mode 0, MID and SIDE otherwise. channelMode
    // therefore has to be updated before the call.
    timingEditor.updateThemeColours();
    depthEditor.updateThemeColours();
    guardEditor.updateThemeColours();

    if (channelMode == 0)
    {
        curveColours[0] = themeColour (LEFT);
        curveColours[1] = themeColour (RIGHT);
    }
    else
    {
        curveColours[0] = themeColour (MID);
        curveColours[1] = themeColour (SIDE);
    }
    // Curves still on screen take the new colours even when no data comes.
    repaint (KV_AnalyserMath::plotRepaintArea (scale));
}

void KV_Sorvane_Main_Component::timerCallbackDerived()
{
    updatePlotFromBridge();
    updateCurveFades();
}

// One tick of the analyser: take a new set if there is one, let the shown curves age by the
// elapsed time, map them to pixel columns when something changed, and request repaints for the
// differences. Without a size there are no pixel columns to map to, so such a tick does nothing.
void KV_Sorvane_Main_Component::updatePlotFromBridge()
{
    if (paramManager == nullptr || processor == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return;
    auto* bridge = processor->host.guiBridge.get();
    if (bridge == nullptr)
        return;

    // The first update has no previous tick: its interval is 0, not the time
    // since the clock's origin.
    const double now = clockMs != nullptr ? clockMs() : juce::Time::getMillisecondCounterHiRes();
    // A negative lastTickMs stands for no tick so far. After that the real distance counts, for
    // example 17 ms between 4983 and 5000, so a late timer still passes the full elapsed time on.
    tickIntervalMs = lastTickMs < 0.0 ? 0.0 : now - lastTickMs;
    lastTickMs = now;

    // The bridge hands over only whole sets, each newer than the last.
    if (bridge->readLatest (bridgeCopy) && plotData.updateFromBridge (bridgeCopy))
        plotData.applySmoothingFilter (smoothingFactor);

    // The processor's tail length, in seconds, goes into the display update together with the tick
    // interval and the two keep factors.
    const auto tail = static_cast<float> (processor->getTailLengthSeconds());
    plotData.updateDisplayData (tickIntervalMs, displayKeepAfterData, displayKeepOtherwise, tail);

    // After a resize the mapping is rebuilt even when the curves stand still.
    const bool haveSet = static_cast<int> (plotData.rawColumns.size()) >= plotData.requiredColumns;
    // Mapping is skipped when neither the data nor the width changed, and as long as fewer columns
    // than required have arrived.
    if (haveSet && (plotData.displayChanged || ! pixelMap.isReady))
    {
        // The first raw column holds the frequencies, so the mapping can be set up only once a set
        // has arrived; resized merely marks it as out of date.
        if (! pixelMap.isReady)
            pixelMap.setUpForAnalyser (plotData.rawColumns.front(), getWidth());
        plotData.getPlotMatrix (pixelMap, KV_FrequencyToPx::maxPixelColumns, plotMatrix, nullptr, true,
                                KV_FrequencyToPx::analyserLowLevel, KV_FrequencyToPx::analyserHighLevel);
        // Cleared once the matrix is up to date, so that the next tick does not map the same data
        // again.
        plotData.displayChanged = false;
    }

    // Until the decay is long over; afterwards the last picture stays. Only
    // the pixels that the curves' moves change are painted again.
    if (plotData.shouldRepaint())
    {
        // Compares with the matrix of the last repaint request, not with that of the last tick, so
        // a change made while no repaint was due is still included later. repaintedMatrix must be
        // replaced only after the comparison.
        KV_AnalyserMath::plotChangeArea (repaintedMatrix, plotMatrix, scale, plotChange);
        repaintedMatrix = plotMatrix;
        for (const auto& r : plotChange)
            repaint (r);
        // Counts the passes through this block, including those in which no pixel changed.
        ++plotRepaints;
    }
}

void KV_Sorvane_Main_Component::updateCurveFades()
{
    if (paramManager == nullptr)
        return;

    // The pointer as this tick found it (outside the editor: not over the curves).
    KV_AnalyserMath::FadeInputs in;
    // Collected once per tick, so that all three curves are judged by the same pointer position,
    // selection and knob state.
    in.selectedCurve = juce::roundToInt (paramManager->getValue (KVP.curve_selection));
    in.mouseInside = tickPointer.has_value()
                     && KV_GeometryMath::pixelBounds (KV_Sorvane_Assets::Bounds::selection, scale).contains (*tickPointer);
    // Taken from the button, which uiStateChanged keeps in step with the parameter, so the curves
    // dim together with what the button shows.
    in.active = activeButton.getValue() != 0;
    in.masterKnobDrag = masterKnobDrag;

    const auto apply = [&] (auto& editor, int curve)
    {
        // Pressing and field dragging are looked up per editor, while the other inputs are shared.
        // The line is faded even when an editor has no handle set.
        const auto f = KV_AnalyserMath::curveFade (curve, in, editor.isHandlePressedOrSelecting(), editor.fieldDragging);
        if (editor.handleSet != nullptr)
            editor.handleSet->fadeDragHandles (f.handleAlpha);
        editor.line.fadeLine (f.lineFrom, f.lineTo, curveLineFadeMs);
    };
    apply (depthEditor, 0);
    apply (timingEditor, 1);
    apply (guardEditor, 2);
}

void KV_Sorvane_Main_Component::assetNeedsRepaint (KV_Asset* asset)
{
    Base::assetNeedsRepaint (asset);
}

//==============================================================================
void KV_Sorvane_Main_Component::renderSvgBackground()
{
    // The SVG is parsed once and the drawing is kept for later sizes. If it cannot be read, the
    // pointer stays null and paint falls back to plain black.
    if (background == nullptr)
        background = juce::Drawable::createFromImageData (BinaryData::layer_1_bg_svg,
                                                          static_cast<size_t> (BinaryData::layer_1_bg_svgSize));
    // Only dropped here: the next paint renders it again, since the display's pixel scale is known
    // only there.
    backgroundImage = {};
    repaint();
}

void KV_Sorvane_Main_Component::resized()
{
    // An empty panel has nothing to render; the first real size brings another call.
    if (getWidth() > 0 && getHeight() > 0)
        renderSvgBackground();

    // The pixel columns follow the width: rebuilt by the next plot update.
    pixelMap.isReady = false;
    pixelMap.sourceFrequencies.reset();
    pixelMap.pixelFrequencies.reset();
}

void KV_Sorvane_Main_Component::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    // A null drawing means that the artwork could not be loaded or that the panel has had no size
    // yet.
    if (background == nullptr)
    {
        // The panel is opaque: it must cover its area even without artwork.
        g.fillAll (juce::Colours::black);
    }
    else if (w > 0 && h > 0)
    {
        // Rendered once per size and display scale, at the physical pixel
        // size, so that a 2x display gets sharp artwork and normal paints blit.
        // The artwork leaves its margins transparent; the image holds them in
        // the editor's black, so that it is opaque (a plain copy per pixel,
        // not a blend) and the editor need not paint under the panel.
        const float k = g.getInternalContext().getPhysicalPixelScaleFactor();
        // Rounded up so that the image covers the last partial pixel: 401 pixels on a display with
        // factor 1.5 need 601.5, hence 602.
        const auto pw = static_cast<int> (std::ceil (k * static_cast<float> (w)));
        const auto ph = static_cast<int> (std::ceil (k * static_cast<float> (h)));
        // The physical size is the cache key, so moving the window to a display with another
        // factor renders the artwork again even though the panel's own size stays the same.
        if (! backgroundImage.isValid() || backgroundImage.getWidth() != pw || backgroundImage.getHeight() != ph)
        {
            backgroundImage = juce::Image (juce::Image::RGB, pw, ph, true);
            juce::Graphics bg (backgroundImage);
            bg.fillAll (juce::Colours::black);
            // Lets the drawing be placed in the panel's own coordinates while it fills the larger
            // physical image.
            bg.addTransform (juce::AffineTransform::scale (k));
            background->drawWithin (bg, juce::Rectangle<float> (0.0f, 0.0f, static_cast<float> (w), static_cast<float> (h)),
                                    juce::RectanglePlacement::stretchToFit, 1.0f);
        }
        g.drawImage (backgroundImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }

    // Comes after the background in each case, so the curves are also drawn over the plain black.
    paintPlot (g);
}

void KV_Sorvane_Main_Component::paintPlot (juce::Graphics& g)
{
    // Uses the same column test as updatePlotFromBridge, so nothing is drawn before the first full
    // set. Two rows and two columns are the least that both curves and their segments need.
    if (static_cast<int> (plotData.rawColumns.size()) < plotData.requiredColumns || plotMatrix.n_rows < 2
        || plotMatrix.n_cols < 2)
        return;

    const float s = KV_AnalyserMath::pixelsPerUnit (scale);
    const auto area = KV_AnalyserMath::plotArea (scale);
    const int curves = std::min (static_cast<int> (plotMatrix.n_rows), 2);
    // Writes into path members that are kept between paints; buildCurvePaths empties them first.
    for (int c = 0; c < curves; ++c)
        KV_AnalyserMath::buildCurvePaths (plotMatrix, static_cast<arma::uword> (c), area, curveOutline[c], curveArea[c]);

    juce::Graphics::ScopedSaveState saved (g);
    // Needed because the curve space starts 2 % above the plot area and strokes reach past their
    // points; without the clip they would spill onto the artwork around the plot. The saved state
    // lifts the clip again on return.
    g.reduceClipRegion (juce::roundToInt (area.getX()), juce::roundToInt (area.getY()), juce::roundToInt (area.getWidth()),
                        juce::roundToInt (area.getHeight()));

    // Both fills go down before either outline, otherwise the fill of the second curve would tint
    // the line of the first.
    for (int c = 0; c < curves; ++c)
    {
        g.setColour (curveColours[c].withAlpha (curveFillAlpha));
        g.fillPath (curveArea[c]);
    }

    // The width is given in design units and grows with the UI scale. curveMargin uses the same
    // product and allows for the mitred joins, so a change of width or join style here has to be
    // matched there.
    const juce::PathStrokeType stroke (curveStrokeWidth * s, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    for (int c = 0; c < curves; ++c)
    {
        g.setColour (curveColours[c]);
        g.strokePath (curveOutline[c], stroke);
    }
}

void KV_Sorvane_Main_Component::paintOverChildren (juce::Graphics& g)
{
    // Drawn over the children because the editors and controls would hide a frame painted in
    // paint. Both flags have to be set for it to appear.
    if (focusShown && visualizeFocus)
        KV_ModifierKeyHandler::paintFocusFrame (g, getLocalBounds());
}
