#include "panel/KV_Sorvane_Main_Component.h"

#include "PanelTestSupport.h"

#include "../lookandfeel/LookAndFeelTestSupport.h"
#include "../processor/SorvaneTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"

#include "processor/KVP.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using Bounds = KV_Sorvane_Assets::Bounds;
using ColumnSet = KV_Algorithm_GUI_Bridge::ColumnSet;
namespace Math = KV_AnalyserMath;

constexpr double rate = 44100.0;
constexpr int blockSize = 512;
constexpr double tickMs = 1000.0 / 60.0;

// The panel editor as far as the analyser needs it: nothing ticks by itself,
// the panel's timer is stopped too, and its clock and mouse are the test's.
class AnalyserHarness : public panel_test::PanelEditor
{
public:
    explicit AnalyserHarness (SorvaneProcessor* p) : PanelEditor (p)
    {
        panel.stopTimer();
        panel.clockMs = [this] { return nowMs; };
        panel.mousePosition = [this] { return mouse; };
        tick();
    }

    // One panel tick, 1/60 s after the previous one.
    void tickPanel()
    {
        nowMs += tickMs;
        panel.timerCallback();
    }

    double nowMs = 1.0e6; // far from 0: the first tick must not see the clock's origin as an interval
    juce::Point<int> mouse { -100, -100 };
};

// The panel's own painting (background and analyser), without its children,
// at a physical pixel scale.
juce::Image paintPanel (KV_Sorvane_Main_Component& panel, float physicalScale = 1.0f)
{
    const int w = juce::roundToInt (panel.getWidth() * physicalScale);
    const int h = juce::roundToInt (panel.getHeight() * physicalScale);
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (physicalScale));
    panel.paint (g);
    return image;
}

// How far a pixel has moved from the background towards a colour, as the
// coverage of an antialiased stroke or fill: 0 not at all, 1 fully; -1 when it
// moved somewhere else.
float coverage (juce::Colour pixel, juce::Colour background, juce::Colour colour)
{
    const float d[3] = { (float) colour.getRed() - background.getRed(), (float) colour.getGreen() - background.getGreen(),
                         (float) colour.getBlue() - background.getBlue() };
    const float e[3] = { (float) pixel.getRed() - background.getRed(), (float) pixel.getGreen() - background.getGreen(),
                         (float) pixel.getBlue() - background.getBlue() };
    const float dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (dd < 1.0f)
        return -1.0f;
    const float a = (e[0] * d[0] + e[1] * d[1] + e[2] * d[2]) / dd;
    float residual = 0.0f;
    for (int i = 0; i < 3; ++i)
        residual += (e[i] - a * d[i]) * (e[i] - a * d[i]);
    return std::sqrt (residual) <= 12.0f ? a : -1.0f;
}

// Pixels of the plot area that a stroke of that colour covers by at least a
// third, against the same panel painted without curves.
int inkPixels (const juce::Image& picture, const juce::Image& empty, juce::Colour colour, float uiScale)
{
    const auto area = Math::plotRepaintArea (uiScale).getIntersection (picture.getBounds());
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (coverage (picture.getPixelAt (x, y), empty.getPixelAt (x, y), colour) >= 0.33f)
                ++n;
    return n;
}

// The lowest row of the plot area with ink of that colour, or -1.
int lowestInkRow (const juce::Image& picture, const juce::Image& empty, juce::Colour colour, float uiScale)
{
    const auto area = Math::plotRepaintArea (uiScale).getIntersection (picture.getBounds());
    for (int y = area.getBottom() - 1; y >= area.getY(); --y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (coverage (picture.getPixelAt (x, y), empty.getPixelAt (x, y), colour) >= 0.33f)
                return y;
    return -1;
}

// The row of column x most covered by a colour's stroke, or -1.
int strokeRowAt (const juce::Image& picture, const juce::Image& empty, juce::Colour colour, int x)
{
    int best = -1;
    float most = 0.33f;
    for (int y = 0; y < picture.getHeight(); ++y)
        if (const float a = coverage (picture.getPixelAt (x, y), empty.getPixelAt (x, y), colour); a > most)
        {
            most = a;
            best = y;
        }
    return best;
}

juce::Colour theme (SorvaneColor c) { return *COLORS.get (c); }

// Runs the timer-driven fade of an asset's opacity for `ms`.
void runAssetFade (KV_Asset& asset, float ms)
{
    for (int t = 0; t < static_cast<int> (std::ceil (ms * 60.0f / 1000.0f)); ++t)
        if (asset.fade.isTimerRunning())
            asset.fade.timerCallback();
}

using panel_test::runLineFade;

class Analyser : public panel_test::PanelTest<AnalyserHarness>
{
protected:
    KV_Algorithm_GUI_Bridge& bridge() { return *processor->host.guiBridge; }

    // A set of the engine's shape: 500 frequencies from 10 Hz to 22050 Hz and
    // two curves given as functions of the frequency.
    template <typename Left, typename Right>
    static ColumnSet makeSet (Left left, Right right)
    {
        ColumnSet set (3, arma::Col<double> (500));
        for (arma::uword i = 0; i < 500; ++i)
        {
            const double f = 10.0 * std::pow (22050.0 / 10.0, static_cast<double> (i) / 499.0);
            set[0][i] = f;
            set[1][i] = left (f);
            set[2][i] = right (f);
        }
        return set;
    }

    // Publishes a set the way the engine does. The bridge hands over the set
    // one publication behind the newest, so it goes in twice.
    void publish (const ColumnSet& set)
    {
        bridge().prepare (set.size(), set.front().n_elem);
        ASSERT_TRUE (bridge().pushData (set));
        ASSERT_TRUE (bridge().pushData (set));
    }

    // Publishes a set about as often as the engine does (every fifth tick)
    // until the display has settled on it.
    void show (const ColumnSet& set)
    {
        for (int t = 0; t < 90; ++t)
        {
            if (t % 5 == 0)
                publish (set);
            harness->tickPanel();
        }
    }

    // A host playing stereo audio with a different resonance in each channel,
    // the editor ticking in step: `ms` of audio, one panel tick per 1/60 s.
    void play (double ms)
    {
        if (audio == nullptr)
        {
            EXPECT_TRUE (sorvane_test::setBuses (*processor, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled()));
            // A factory setting with a clear depth (the default depth is 0).
            processor->m_dado_param_manager.selectPresetFromUI (2);
            processor->prepareToPlay (rate, blockSize);
            harness->tick();
            test_pump::pumpMessages();
            const int frames = static_cast<int> (rate * 12.0);
            audio = std::make_unique<sorvane_test::Audio<float>> (*processor, frames);
            // A tone common to both channels lies in the mid signal alone;
            // the others show in one channel each, and alike in mid and side.
            audio->setMain (0, sorvane_test::signal (frames, rate, 0.05, { { 1000.0, 0.5 }, { 3000.0, 0.3 }, { 500.0, 0.5 } }, 1));
            audio->setMain (1, sorvane_test::signal (frames, rate, 0.05, { { 300.0, 0.5 }, { 6000.0, 0.3 }, { 500.0, 0.5 } }, 2));
        }
        const int ticks = static_cast<int> (std::ceil (ms / tickMs));
        for (int t = 0; t < ticks; ++t)
        {
            const int start = static_cast<int> (std::round (playedTicks * rate / 60.0));
            const int end = static_cast<int> (std::round ((playedTicks + 1) * rate / 60.0));
            ASSERT_LE (end, audio->buffer.getNumSamples());
            audio->process (*processor, blockSize, start, end - start);
            ++playedTicks;
            harness->tickPanel();
        }
    }

    std::unique_ptr<sorvane_test::Audio<float>> audio;
    long playedTicks = 0;
};
} // namespace

//==============================================================================
// Geometry and rules, without a display

TEST (AnalyserMath, ThePlotRepaintsItsRectangleGrownToWholePixels)
{
    struct Case
    {
        float scale;
        juce::Rectangle<int> expected;
    };
    for (const Case c : { Case { 1.0f, { 66, 67, 604 - 66, 308 - 67 } }, Case { 2.0f, { 132, 134, 1208 - 132, 616 - 134 } },
                          Case { 1.25f, { 82, 83, 755 - 82, 385 - 83 } }, Case { -1.0f, { 66, 67, 604 - 66, 308 - 67 } } })
    {
        SCOPED_TRACE (c.scale);
        EXPECT_EQ (Math::plotRepaintArea (c.scale), c.expected);
        EXPECT_TRUE (Math::plotRepaintArea (c.scale).toFloat().contains (Math::plotArea (c.scale)));
    }
}

TEST (AnalyserMath, CurvePathsClampToThePlotAndHideWhatCannotBePlaced)
{
    const juce::Rectangle<float> area (10.0f, 100.0f, 200.0f, 100.0f);
    const float top = 100.0f - 2.0f; // 2 % of the height above the plot
    arma::Mat<double> plot = { { 0.5, 2.0, -0.01, std::nan ("") } };
    juce::Path outline, fill;
    Math::buildCurvePaths (plot, 0, area, outline, fill);

    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (outline); it.next();)
        points.push_back ({ it.x1, it.y1 });
    ASSERT_EQ (points.size(), 4u);
    const float span = 200.0f - top;
    const auto expectPoint = [] (juce::Point<float> actual, float x, float y, const char* what)
    {
        EXPECT_NEAR (actual.x, x, 1e-4f) << what;
        EXPECT_NEAR (actual.y, y, 1e-4f) << what;
    };
    expectPoint (points[0], 10.0f, top + 0.5f * span, "half-way");
    expectPoint (points[1], 10.0f + 200.0f / 3.0f, top + span, "below the floor: the bottom edge");
    expectPoint (points[2], 10.0f + 400.0f / 3.0f, top, "hidden: the top");
    expectPoint (points[3], 210.0f, top, "not a number: no gain change");

    // The area closes along the top.
    EXPECT_FLOAT_EQ (fill.getBounds().getY(), top);
    EXPECT_FLOAT_EQ (fill.getBounds().getBottom(), top + span);
    EXPECT_TRUE (fill.contains (100.0f, top + 1.0f));

    // A row that does not exist, or a single column, clears the paths.
    Math::buildCurvePaths (plot, 1, area, outline, fill);
    EXPECT_TRUE (outline.isEmpty());
    EXPECT_TRUE (fill.isEmpty());
}

TEST (AnalyserMath, CurveFadesFollowSelectionMouseActiveAndDrags)
{
    struct Case
    {
        const char* what;
        int curve;
        Math::FadeInputs in; // selected, inside, active, knob drag
        bool pressed;
        bool fieldDrag;
        float handles;
        bool bright;
    };
    const Case cases[] = {
        { "selected, mouse over the area", 0, { 0, true, true, false }, false, false, 1.0f, true },
        { "selected, mouse elsewhere", 0, { 0, false, true, false }, false, false, 0.0f, false },
        { "other curve, mouse over the area", 1, { 0, true, true, false }, false, false, 0.0f, false },
        { "Active off", 0, { 0, true, false, false }, false, false, 0.3f, false },
        { "selected, master knob dragged", 0, { 0, true, true, true }, false, false, 0.0f, true },
        { "master knob dragged, mouse elsewhere", 0, { 0, false, true, true }, false, false, 0.0f, true },
        { "master knob dragged, Active off", 0, { 0, false, false, true }, false, false, 0.0f, false },
        { "handle field dragged", 2, { 2, false, true, false }, false, true, 0.0f, true },
        { "a handle held, not selected", 1, { 0, false, true, false }, true, false, 1.0f, true },
        { "a handle held, Active off", 1, { 0, false, false, false }, true, false, 0.3f, false },
        { "a handle held while a field drags", 1, { 1, true, true, false }, true, true, 0.0f, true },
        { "no curve selected", 0, { 5, true, true, false }, false, false, 0.0f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto f = Math::curveFade (c.curve, c.in, c.pressed, c.fieldDrag);
        EXPECT_FLOAT_EQ (f.handleAlpha, c.handles);
        EXPECT_FLOAT_EQ (f.lineFrom, c.bright ? 0.3f : 1.0f);
        EXPECT_FLOAT_EQ (f.lineTo, c.bright ? 1.0f : 0.3f);
    }
}

//==============================================================================
// The panel

// Constant curves published straight into the bridge: each level lands at its
// height, 0 dB draws nothing, and the areas above the curves are tinted.
TEST_F (Analyser, CurvesLandAtTheirLevelsAtScalesOneAndTwo)
{
    auto& h = open();
    auto& panel = h.panel;
    const auto constant = [] (double level) { return [level] (double) { return level; }; };

    for (float s : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (s);
        h.setScale (s);
        h.tickPanel();
        const auto empty = paintPanel (panel);

        // -12 dB on the left sits half-way down; the right, below -24 dB, on the floor.
        show (makeSet (constant (-12.0), constant (-30.0)));
        const auto picture = paintPanel (panel);

        const auto area = Math::plotArea (s);
        const float top = area.getY() - 0.02f * area.getHeight();
        const float half = top + 0.5f * (area.getBottom() - top);
        for (int x : { juce::roundToInt (area.getX()) + 3, juce::roundToInt (area.getCentreX()), juce::roundToInt (area.getRight()) - 3 })
        {
            EXPECT_NEAR (strokeRowAt (picture, empty, theme (LEFT), x), half, 1.0) << x;
            EXPECT_NEAR (strokeRowAt (picture, empty, theme (RIGHT), x), area.getBottom() - 1.0f, 1.0) << "clipped to the plot: " << x;
        }

        // Above the left curve both areas tint the background; between the
        // curves only the right one does.
        const int x = juce::roundToInt (area.getCentreX());
        const int above = juce::roundToInt (area.getY()) + 10;
        const int between = juce::roundToInt (half) + 20;
        const auto tint = [&] (int y, bool both)
        {
            auto c = empty.getPixelAt (x, y);
            if (both)
                c = c.overlaidWith (theme (LEFT).withAlpha (0.04f));
            return c.overlaidWith (theme (RIGHT).withAlpha (0.04f));
        };
        EXPECT_TRUE (lnf_test::pixelNear (picture, x, above, tint (above, true), 2));
        EXPECT_TRUE (lnf_test::pixelNear (picture, x, between, tint (between, false), 2));
        EXPECT_FALSE (lnf_test::pixelNear (picture, x, above, empty.getPixelAt (x, above), 1)) << "the tint shows";

        // Nothing is drawn outside the plot rectangle.
        const auto outside = Math::plotRepaintArea (s).expanded (1);
        for (auto [px, py] : { std::pair { outside.getX(), x / 2 }, { outside.getRight() - 1, x / 2 }, { x, outside.getY() },
                                { x, outside.getBottom() - 1 } })
            EXPECT_EQ (picture.getPixelAt (px, py), empty.getPixelAt (px, py)) << px << ", " << py;

        // 0 dB everywhere: no curve and no tint.
        show (makeSet (constant (0.0), constant (0.0)));
        const auto flat = paintPanel (panel);
        int differing = 0;
        const auto plot = Math::plotRepaintArea (s);
        for (int y = plot.getY(); y < plot.getBottom(); ++y)
            for (int px = plot.getX(); px < plot.getRight(); ++px)
                differing += flat.getPixelAt (px, y) != empty.getPixelAt (px, y) ? 1 : 0;
        EXPECT_EQ (differing, 0);
    }
}

// A set waiting at the panel's very first tick is shown at once: that tick's
// interval is 0, not the clock's distance from its origin (which would put the
// set past its hold and decay before it is ever drawn).
TEST_F (Analyser, TheFirstTickShowsAWaitingSetAtOnce)
{
    auto& h = open();
    auto& panel = h.panel;
    const auto empty = paintPanel (panel);
    publish (makeSet ([] (double) { return -12.0; }, [] (double) { return -6.0; }));
    h.tickPanel();
    EXPECT_EQ (panel.plotData.msSinceData, 0.0);
    EXPECT_EQ (panel.plotRepaints, 1);
    EXPECT_GT (inkPixels (paintPanel (panel), empty, theme (LEFT), h.scale), 300) << "drawn without waiting for a second set";
}

// Noise with a different resonance in each channel, played through the
// processor with the editor open: two curves in the channel colours (mid and
// side after a switch), held, faded and no longer repainted once stale.
TEST_F (Analyser, ASignalThroughTheProcessorDrawsTwoCurvesThatHoldFadeAndStop)
{
    auto& h = open();
    auto& panel = h.panel;
    const float s = 1.0f;
    const auto empty = paintPanel (panel);
    const auto ink = [&] (SorvaneColor c) { return inkPixels (paintPanel (panel), empty, theme (c), s); };

    play (2000.0);
    ASSERT_EQ (panel.plotData.rawColumns.size(), 3u);
    EXPECT_GT (ink (LEFT), 200);
    EXPECT_GT (ink (RIGHT), 200);
    EXPECT_LT (ink (MID), 5);
    EXPECT_LT (ink (SIDE), 5);

    // Switching to mid and side recolours both curves at once.
    processor->m_dado_param_manager.setParameterFromHost (KVP.ch_mode, 1.0f);
    h.tick();
    EXPECT_GT (ink (MID), 200);
    EXPECT_GT (ink (SIDE), 200);
    EXPECT_LT (ink (LEFT), 5);
    EXPECT_LT (ink (RIGHT), 5);

    // The engine crossfades to its mid/side instance; the curves keep coming.
    play (1500.0);
    const int midInk = ink (MID);
    EXPECT_GT (midInk, 200);
    EXPECT_GT (ink (SIDE), 200);

    // The host stops. The display holds for max(tail, 100 ms) after the last
    // set (the tail is 4096 samples at 44.1 kHz, below 100 ms), then is
    // pulled towards 0 dB with a weight falling linearly over 2000 ms (the
    // pull compounds with the display's own smoothing, so the drawn depth
    // falls faster than the weight). The depth of the deepest point below the
    // curves' top tells.
    ASSERT_LT (processor->getTailLengthSeconds(), 0.1);
    const auto area = Math::plotArea (s);
    const float top = area.getY() - 0.02f * area.getHeight();
    const auto depthAt = [&] (double msSinceData)
    {
        while (panel.plotData.msSinceData + 0.5 * tickMs < msSinceData)
            h.tickPanel();
        return static_cast<float> (lowestInkRow (paintPanel (panel), empty, theme (MID), s)) - top;
    };
    h.tickPanel();
    ASSERT_LE (panel.plotData.msSinceData, 2.0 * tickMs) << "the last set was just taken";

    const float fresh = depthAt (30.0);
    const float held = depthAt (95.0);
    const float quarter = depthAt (600.0);
    const float half = depthAt (1100.0);
    const float late = depthAt (1900.0);
    ASSERT_GT (fresh, 40.0f) << "the mid curve shows a clear gain reduction";
    EXPECT_NEAR (held, fresh, 0.1f * fresh) << "held, not yet fading";
    EXPECT_LT (quarter, 0.75f * held);
    EXPECT_LT (half, quarter);
    EXPECT_LT (late, half);
    EXPECT_GT (half, 5.0f) << "still fading, not gone";

    // Faded out: nothing of the curves is left on screen.
    depthAt (2100.0);
    for (auto colour : { MID, SIDE, LEFT, RIGHT })
        EXPECT_LT (ink (colour), 5) << (int) colour;

    // Repaints go on until 4200 ms after the last data, then stop for good.
    for (int t = 0; t < 400; ++t)
    {
        const int before = panel.plotRepaints;
        h.tickPanel();
        const bool recent = panel.plotData.msSinceData < 4200.0;
        ASSERT_EQ (panel.plotRepaints, before + (recent ? 1 : 0)) << panel.plotData.msSinceData;
    }
    ASSERT_GE (panel.plotData.msSinceData, 4200.0);
    const int stopped = panel.plotRepaints;

    // New audio brings the curves back.
    play (500.0);
    EXPECT_GT (panel.plotRepaints, stopped);
    EXPECT_GT (ink (MID), midInk / 4);
}

// A resize, a scale change or a 2x display rebuilds the cached background and
// the pixel mapping; the background artwork itself is parsed only once.
TEST_F (Analyser, ResizingRebuildsTheBackgroundImageAndThePixelColumns)
{
    auto& h = open();
    auto& panel = h.panel;
    const auto* parsed = panel.background.get();
    ASSERT_NE (parsed, nullptr);
    publish (makeSet ([] (double f) { return -6.0 * std::abs (std::sin (f / 1000.0)); }, [] (double) { return -3.0; }));

    struct Case
    {
        float uiScale;
        float physical;
        int columns;
    };
    for (const Case c : { Case { 1.0f, 1.0f, 919 }, Case { 1.5f, 1.0f, 1024 }, Case { 2.0f, 1.0f, 1024 }, Case { 1.0f, 2.0f, 919 } })
    {
        SCOPED_TRACE (std::to_string (c.uiScale) + " on a display of " + std::to_string (c.physical));
        h.setScale (c.uiScale);
        EXPECT_FALSE (panel.pixelMap.isReady) << "a resize drops the mapping";
        h.tickPanel();
        ASSERT_TRUE (panel.pixelMap.isReady) << "the next tick rebuilds it, even with the curves at rest";
        EXPECT_EQ (panel.pixelMap.numColumns, c.columns);
        EXPECT_EQ (static_cast<int> (panel.plotMatrix.n_cols), c.columns);
        EXPECT_EQ (panel.plotMatrix.n_rows, 2u);
        EXPECT_DOUBLE_EQ (panel.pixelMap.pixelFrequencies.front(), 20.0);
        EXPECT_NEAR (panel.pixelMap.pixelFrequencies.back(), 20000.0, 1e-9);

        const auto image = paintPanel (panel, c.physical);
        EXPECT_EQ (panel.backgroundImage.getWidth(), static_cast<int> (std::ceil (c.physical * panel.getWidth())));
        EXPECT_EQ (panel.backgroundImage.getHeight(), static_cast<int> (std::ceil (c.physical * panel.getHeight())));
        EXPECT_EQ (panel.background.get(), parsed);
        EXPECT_EQ (image.getWidth(), panel.backgroundImage.getWidth());
    }

    // Painted again at the same size, the cached image is reused.
    const auto cached = panel.backgroundImage;
    paintPanel (panel, 2.0f);
    EXPECT_TRUE (panel.backgroundImage == cached);
}

// The curve editors' fades run in the panel tick: hovering the curve area
// shows the selected curve's handles and brightens its line.
TEST_F (Analyser, HoveringTheCurveAreaFadesTheSelectedCurveIn)
{
    auto& h = open();
    auto& panel = h.panel;
    auto& manager = processor->m_dado_param_manager;
    manager.setParameterFromHost (KVP.curve_selection, manager.getParameter (KVP.curve_selection)->logicalToNormalized (0.0));
    manager.setParameterFromHost (KVP.active, 1.0f);
    h.tick();

    struct Curve
    {
        const char* name;
        KV_DragableComponentStack& handles;
        KV_DragableComponentLine& line;
    };
    Curve curves[] = { { "depth", *panel.depthEditor.handleSet, panel.depthEditor.line },
                       { "timing", *panel.timingEditor.handleSet, panel.timingEditor.line },
                       { "guard", *panel.guardEditor.handleSet, panel.guardEditor.line } };
    const auto settle = [&]
    {
        h.tickPanel();
        for (auto& c : curves)
        {
            for (auto& handle : c.handles.handles)
                runAssetFade (*handle->asset, 250.0f);
            runLineFade (c.line, 250.0f);
        }
    };
    const auto expect = [&] (float depthHandles, float depthLine)
    {
        for (int k = 0; k < 3; ++k)
        {
            SCOPED_TRACE (curves[k].name);
            int shown = 0;
            for (auto& handle : curves[k].handles.handles)
                if (handle->active)
                {
                    ++shown;
                    EXPECT_NEAR (handle->asset->alpha, k == 0 ? depthHandles : 0.0f, 1e-4);
                }
            EXPECT_GT (shown, 0);
            EXPECT_NEAR (curves[k].line.alpha, k == 0 ? depthLine : 0.3f, 1e-4);
        }
    };

    const auto selection = KV_GeometryMath::pixelBounds (Bounds::selection, h.scale);
    h.mouse = selection.getTopLeft(); // the left and top edges count as inside
    settle();
    expect (1.0f, 1.0f);

    h.mouse = selection.getBottomRight(); // the right and bottom edges do not
    settle();
    expect (0.0f, 0.3f);

    // With Active off, hovered handles show dimmed and the line stays dim.
    manager.setParameterFromHost (KVP.active, 0.0f);
    h.tick();
    h.mouse = selection.getCentre();
    settle();
    expect (0.3f, 0.3f);
}

// The analyser's and the fades' part of a steady-state tick, moving curves
// included, takes nothing from the heap.
TEST_F (Analyser, ASteadyTickDoesNotAllocate)
{
    auto& h = open();
    auto& panel = h.panel;
    h.mouse = KV_GeometryMath::pixelBounds (Bounds::selection, h.scale).getCentre();

    int phase = 0;
    const auto moving = [&]
    {
        ++phase;
        publish (makeSet ([&] (double f) { return -8.0 - 4.0 * std::sin (f / 500.0 + phase); },
                          [&] (double f) { return -6.0 - 3.0 * std::cos (f / 700.0 + phase); }));
    };
    for (int t = 0; t < 30; ++t)
    {
        moving();
        h.tickPanel();
        paintPanel (panel);
    }

    for (int t = 0; t < 3; ++t)
    {
        moving();
        h.nowMs += tickMs;
        const int repaintsBefore = panel.plotRepaints;
        std::size_t heap = 0;
        {
            ScopedAllocationCounter counter;
            panel.timerCallbackDerived();
            heap = counter.count();
        }
        EXPECT_EQ (panel.plotRepaints, repaintsBefore + 1) << "the tick took the new set and repainted";
        EXPECT_EQ (heap, 0u);
    }

    // For the record, not asserted: the keyboard layer's focus tick asks the
    // windowing system for the mouse position, and JUCE's X11 query takes
    // from the heap; JUCE's software renderer allocates inside path filling
    // and stroking and for its saved states.
    std::size_t focusHeap = 0;
    {
        ScopedAllocationCounter counter;
        panel.focusTrackingTick();
        focusHeap = counter.count();
    }
    juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.reduceClipRegion (Math::plotRepaintArea (panel.scale));
    panel.paint (g);
    std::size_t paintHeap = 0;
    {
        ScopedAllocationCounter counter;
        panel.paint (g);
        paintHeap = counter.count();
    }
    std::cout << "[ analyser ] heap operations: focus tick " << focusHeap << ", plot paint " << paintHeap << std::endl;
}

//==============================================================================
// What a tick costs: the repainted pixels and the questions to the display

// A tick repaints only the pixels the curves' moves change: one rectangle per
// band at most, none in bands where nothing moved, and painting the new curves
// into those rectangles over the old picture gives the new picture exactly.
TEST_F (Analyser, ARepaintCoversOnlyWhatTheCurvesChange)
{
    auto& h = open();
    auto& panel = h.panel;
    const auto notch = [] (double centre)
    { return [centre] (double f) { return -2.0 - 12.0 * std::exp (-std::pow (std::log2 (f / centre) * 3.0, 2.0)); }; };

    for (float s : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (s);
        h.setScale (s);
        show (makeSet (notch (300.0), [] (double) { return -3.0; }));
        const arma::Mat<double> before = panel.plotMatrix;
        const auto oldPicture = paintPanel (panel);

        // The left curve's notch moves a little; the right curve stays.
        show (makeSet (notch (340.0), [] (double) { return -3.0; }));
        const arma::Mat<double> after = panel.plotMatrix;
        ASSERT_EQ (after.n_cols, before.n_cols);
        const auto newPicture = paintPanel (panel);

        juce::RectangleList<int> change;
        Math::plotChangeArea (before, after, s, change);
        ASSERT_FALSE (change.isEmpty());
        EXPECT_LE (change.getNumRectangles(), Math::plotBands);
        const auto whole = Math::plotRepaintArea (s);
        long changed = 0;
        for (const auto& r : change)
        {
            EXPECT_TRUE (whole.contains (r)) << r.toString();
            changed += static_cast<long> (r.getWidth()) * r.getHeight();
        }
        EXPECT_LT (changed, static_cast<long> (whole.getWidth()) * whole.getHeight() / 4) << "a notch's neighbourhood";
        EXPECT_FALSE (change.containsPoint (whole.getTopRight() + juce::Point<int> (-2, 2))) << "the highs did not move";

        // The old picture with the change area painted again is the new
        // picture. JUCE's antialiasing of a clipped fill is not bit-exact
        // against an unclipped one, so a level or two may differ.
        auto patched = oldPicture.createCopy();
        {
            juce::Graphics g (patched);
            g.reduceClipRegion (change);
            panel.paint (g);
        }
        int worst = 0;
        int moved = 0;
        for (int y = whole.getY(); y < whole.getBottom(); ++y)
            for (int x = whole.getX(); x < whole.getRight(); ++x)
            {
                const auto a = patched.getPixelAt (x, y), b = newPicture.getPixelAt (x, y);
                worst = std::max ({ worst, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                    std::abs (a.getBlue() - b.getBlue()) });
                if (! change.containsPoint ({ x, y }) && oldPicture.getPixelAt (x, y) != b)
                    ++moved;
            }
        EXPECT_LE (worst, 3);
        EXPECT_LT (moved, 20) << "pixels outside the area that the move changed by more than rounding";

        // Nothing moved: nothing to paint; another shape of curves: the whole plot.
        Math::plotChangeArea (after, after, s, change);
        EXPECT_TRUE (change.isEmpty());
        Math::plotChangeArea (arma::Mat<double> (), after, s, change);
        EXPECT_EQ (change.getBounds(), whole);
        Math::plotChangeArea (after.head_cols (after.n_cols - 1), after, s, change);
        EXPECT_EQ (change.getBounds(), whole);
    }
}

// The tick repaints the change since the last repaint it asked for: once the
// held curves have decayed, the repaints the decision still makes paint nothing.
TEST_F (Analyser, TheTickAsksForTheChangedPixelsOnly)
{
    auto& h = open();
    auto& panel = h.panel;
    publish (makeSet ([] (double) { return -12.0; }, [] (double) { return -6.0; }));
    h.tickPanel();
    EXPECT_EQ (panel.plotChange.getBounds(), Math::plotRepaintArea (h.scale)) << "the first curves: the whole plot";

    // Hold and decay (2.1 s), then quiet ticks within the 4.2 s window.
    for (int t = 0; t < 150; ++t)
        h.tickPanel();
    const int before = panel.plotRepaints;
    h.tickPanel();
    EXPECT_EQ (panel.plotRepaints, before + 1) << "the decision stays as it was";
    EXPECT_TRUE (panel.plotChange.isEmpty()) << "but no pixel changes";
}

// The panel tick asks the display where the pointer is at most once, and not
// at all while the pointer is outside the editor; a mouse event in the editor
// (the pointer coming back) makes it ask again.
TEST_F (Analyser, TheTickAsksForThePointerOnlyWhileItMayBeOverTheEditor)
{
    auto& h = open();
    auto& panel = h.panel;
    int queries = 0;
    panel.mousePosition = [&]
    {
        ++queries;
        return h.mouse;
    };
    h.addToDesktop (0);
    h.setVisible (true);
    test_pump::pumpMessages();
    auto* peer = h.getPeer();
    ASSERT_NE (peer, nullptr);

    // Outside: the first tick finds out, the later ones do not ask.
    h.mouse = { -100, -100 };
    h.tickPanel();
    EXPECT_EQ (queries, 1);
    for (int t = 0; t < 10; ++t)
        h.tickPanel();
    EXPECT_EQ (queries, 1);
    EXPECT_FALSE (panel.keyHandler.mouseInside);

    // The pointer enters over the curve area: one question per tick.
    const auto selection = KV_GeometryMath::pixelBounds (Bounds::selection, h.scale);
    h.mouse = selection.getCentre();
    const auto inEditor = (h.mouse + panel.getPosition()).toFloat();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inEditor, {}, 0.0f, 0.0f,
                            juce::Time::currentTimeMillis());
    for (int t = 0; t < 5; ++t)
        h.tickPanel();
    EXPECT_EQ (queries, 6);
    EXPECT_TRUE (panel.keyHandler.mouseInside);
    ASSERT_TRUE (panel.tickPointer.has_value());
    EXPECT_EQ (*panel.tickPointer, h.mouse) << "the curve fades see the same answer";

    // It leaves: one more question finds it outside, then none.
    h.mouse = { -100, -100 };
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { -50.0f, -50.0f }, {}, 0.0f, 0.0f,
                            juce::Time::currentTimeMillis());
    for (int t = 0; t < 5; ++t)
        h.tickPanel();
    EXPECT_EQ (queries, 7);
    EXPECT_FALSE (panel.keyHandler.mouseInside);
    EXPECT_FALSE (panel.tickPointer.has_value());

    // It comes back unheard (no mouse event yet, or none at all when it
    // returns to the very place it left) and a key comes: the key asks once
    // and is judged with the pointer over the editor.
    h.mouse = selection.getCentre();
    panel.keyPressed (juce::KeyPress ('x'));
    EXPECT_EQ (queries, 8);
    EXPECT_TRUE (panel.keyHandler.mouseInside);
    h.removeFromDesktop();
}
