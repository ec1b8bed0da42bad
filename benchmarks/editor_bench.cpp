#include "panel/KV_Sorvane_Main_Component.h"
#include "processor/KVP.h"
#include "processor/PluginProcessor.h"
#include "support/TestDisplay.h"
#include "support/TestHome.h" // tests/support: HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME in a temporary folder

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// What an open editor costs per 60 Hz tick: the framework's poll and the
// change poller (the editor tick), the panel tick (keyboard focus, analyser,
// curve fades) and the repaint that follows, painted by JUCE's software
// renderer into the window of a real X11 peer (run it under Xvfb). The
// analyser moves: a new pair of gain curves arrives on every fifth tick, about
// as often as the engine publishes (once per 4096-sample block at 44.1 kHz),
// and the display glides towards it on every tick in between.
//
// The counter "core_%" is the share of one core that the editor costs at 60
// ticks a second: the process's CPU time per tick (the message thread and
// JUCE's own threads) times 60. The X server's work happens in its own
// process and is not counted; the wall time per iteration includes waiting
// for the server to take the previous picture, and means little.
namespace
{
// The product editor as far as this measure needs it: the framework editor
// with the widget assets, the change poller and the main panel, built in the
// product's order, with every tick driven by the benchmark.
class BenchEditor : public QuendalEditor
{
public:
    explicit BenchEditor (SorvaneProcessor* p)
        : QuendalEditor (p), uiState (&p->m_dado_param_manager), panel (assets)
    {
        timerThread.stopThread (5000);
        assets.init();
        auto& manager = p->m_dado_param_manager;
        for (int i = 0; i < KVP.numParameters; ++i)
            if (manager.getParameter (i) != nullptr)
                uiState.watch (i);
        panel.setEditorRefs (&manager, p, &uiState);
        panel.init();
        panel.stopTimer();
        panel.addSlidersToRegistry (*this);
        addAndMakeVisible (panel);
        baseWidth = 919;
        baseHeight = 362;
        forceScale();
        tick();
    }

    ~BenchEditor() override { panel.cleanup(); }

    void prepareGFXForScale() override
    {
        QuendalEditor::prepareGFXForScale();
        panel.setScale (scale);
    }

    void resized() override
    {
        QuendalEditor::resized();
        const auto r = [this] (float design) { return juce::roundToInt (0.5f * scale * design); };
        const auto& frame = KV_Sorvane_Assets::Bounds::main_frame;
        panel.setBounds (0, toolbarHeight, r (frame.getWidth()), r (frame.getHeight()));
    }

    // Counts the peer's paints of the editor (every paint of any part of it
    // ends here).
    void paintOverChildren (juce::Graphics& g) override
    {
        QuendalEditor::paintOverChildren (g);
        ++paints;
    }

    // One 60 Hz tick of the open editor: the editor's, then the panel's.
    void tick()
    {
        QuendalEditor::timerCallback();
        uiState.checkForUpdates();
        panel.timerCallback();
    }

    KV_Sorvane_Assets assets;
    KV_UI_State uiState;
    KV_Sorvane_Main_Component panel;
    int paints = 0;
};

// Handles what is ready on the message queue (X events among them).
void pump()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

// A pair of gain curves with notches that wander with the phase, in the
// engine's shape: 500 frequencies from 10 Hz to 22050 Hz, then two curves in dB.
void publishCurves (KV_Algorithm_GUI_Bridge& bridge, KV_Algorithm_GUI_Bridge::ColumnSet& set, int phase)
{
    for (arma::uword i = 0; i < 500; ++i)
    {
        const double f = 10.0 * std::pow (22050.0 / 10.0, static_cast<double> (i) / 499.0);
        const double octave = std::log2 (f / 1000.0);
        set[0][i] = f;
        set[1][i] = -14.0 * std::exp (-std::pow ((octave - 0.8 * std::sin (0.05 * phase)) * 3.0, 2.0)) - 2.0;
        set[2][i] = -9.0 * std::exp (-std::pow ((octave + 2.0 + 0.6 * std::cos (0.07 * phase)) * 2.0, 2.0))
                    - 1.0 - 0.5 * std::sin (octave * 4.0 + 0.1 * phase);
    }
    bridge.pushData (set);
}

struct OpenEditor
{
    explicit OpenEditor (float uiScale)
    {
        auto& bridge = *processor.host.guiBridge;
        bridge.prepare (3, 500);
        editor = std::make_unique<BenchEditor> (&processor);
        // The panel's clock runs at the tick rate, however fast the
        // benchmark ticks, so that holds and decays last as long in ticks as
        // in an editor.
        editor->panel.clockMs = [this] { return nowMs; };
        editor->setScale (uiScale);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pump();
        peer = editor->getPeer();
    }

    ~OpenEditor()
    {
        editor->removeFromDesktop();
        editor.reset();
        pump();
    }

    // One tick and, when it asked for one, the repaint, handled the way the
    // message loop does (the window may still be busy with the previous
    // picture: its completion arrives as an X event). Returns whether the
    // window was painted.
    bool tickAndRepaint (bool expectPaint)
    {
        const int before = editor->paints;
        nowMs += 1000.0 / 60.0;
        editor->tick();
        peer->performAnyPendingRepaintsNow();
        // Waiting sleeps in the message loop's poll, as an editor's message
        // thread does, rather than spinning.
        for (int i = 0; expectPaint && editor->paints == before && i < 1000; ++i)
        {
            juce::dispatchNextMessageOnSystemQueue (false);
            peer->performAnyPendingRepaintsNow();
        }
        return editor->paints != before;
    }

    SorvaneProcessor processor;
    std::unique_ptr<BenchEditor> editor;
    juce::ComponentPeer* peer = nullptr;
    KV_Algorithm_GUI_Bridge::ColumnSet curves { 3, arma::Col<double> (500) };
    int phase = 0;
    double nowMs = 1.0e6;
};

// The process's CPU time in seconds: the message thread's work and that of
// JUCE's own threads (its timer thread wakes for the editor too).
double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
}

// CPU time per tick x 60 ticks a second, in per cent of one core.
void reportCoreShare (benchmark::State& state, double cpuSeconds)
{
    if (state.iterations() > 0)
        state.counters["core_%"] = cpuSeconds / static_cast<double> (state.iterations()) * 60.0 * 100.0;
}

void BM_EditorTickMovingAnalyser (benchmark::State& state)
{
    const auto uiScale = static_cast<float> (state.range (0));
    OpenEditor open (uiScale);
    if (open.peer == nullptr)
    {
        state.SkipWithError ("no window peer: run under an X display (xvfb-run)");
        return;
    }
    auto& bridge = *open.processor.host.guiBridge;

    // Warm up: caches, the pixel mapping, the background image.
    for (int t = 0; t < 120; ++t)
    {
        if (t % 5 == 0)
            publishCurves (bridge, open.curves, ++open.phase);
        open.tickAndRepaint (true);
    }

    int t = 0;
    int missed = 0;
    double repainted = 0.0;
    const auto& panel = open.editor->panel;
    const double plotPixels = KV_AnalyserMath::plotRepaintArea (uiScale).toDouble().getWidth()
                              * KV_AnalyserMath::plotRepaintArea (uiScale).toDouble().getHeight();
    const double cpuStart = processCpuSeconds();
    for (auto _ : state)
    {
        if (++t % 5 == 0)
            publishCurves (bridge, open.curves, ++open.phase);
        if (! open.tickAndRepaint (true))
            ++missed;
        for (const auto& r : panel.plotChange)
            repainted += static_cast<double> (r.getWidth()) * r.getHeight();
    }
    reportCoreShare (state, processCpuSeconds() - cpuStart);
    // The share of the plot's pixels that a tick asked to paint again.
    if (state.iterations() > 0)
        state.counters["plot_repainted_%"] = 100.0 * repainted / (plotPixels * static_cast<double> (state.iterations()));
    if (missed > 0)
        state.SkipWithError ("a tick did not repaint the analyser");
}
BENCHMARK (BM_EditorTickMovingAnalyser)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond)->MinTime (3.0);

// The same editor with the host stopped: the curves have decayed and the
// panel no longer repaints the plot; what is left is the ticks themselves.
void BM_EditorTickIdle (benchmark::State& state)
{
    OpenEditor open (static_cast<float> (state.range (0)));
    if (open.peer == nullptr)
    {
        state.SkipWithError ("no window peer: run under an X display (xvfb-run)");
        return;
    }
    publishCurves (*open.processor.host.guiBridge, open.curves, 1);
    publishCurves (*open.processor.host.guiBridge, open.curves, 1);
    // Five seconds of ticks: past the hold, the decay and the 4200 ms window.
    for (int t = 0; t < 300; ++t)
        open.tickAndRepaint (false);
    pump();

    const double cpuStart = processCpuSeconds();
    for (auto _ : state)
        open.tickAndRepaint (false);
    reportCoreShare (state, processCpuSeconds() - cpuStart);
}
BENCHMARK (BM_EditorTickIdle)->Arg (1)->Unit (benchmark::kMicrosecond)->MinTime (2.0);

// Configuration writes with four editors open, as when the user changes a
// setting while several instances show their editors.
struct FourEditors
{
    explicit FourEditors (float uiScale)
    {
        for (auto& e : editors)
            e = std::make_unique<OpenEditor> (uiScale);
        // Every editor takes the revisions so far, and paints what they asked for.
        poll();
    }

    bool ready() const
    {
        for (const auto& e : editors)
            if (e->peer == nullptr)
                return false;
        return true;
    }

    DadoParamManager& manager() { return editors[0]->processor.m_dado_param_manager; }

    // Each editor's poll of the shared configuration, and the repaints it
    // asked for, painted at once. Returns the number of paints.
    int poll()
    {
        int paints = 0;
        for (auto& e : editors)
        {
            const int before = e->editor->paints;
            e->editor->QuendalEditor::timerCallback();
            e->peer->performAnyPendingRepaintsNow();
            paints += e->editor->paints - before;
        }
        pump();
        return paints;
    }

    std::unique_ptr<OpenEditor> editors[4];
};

// One setting written: a changed value of a key that no editor shows, read,
// changed and written back to the file.
void BM_ConfigSettingWrite (benchmark::State& state)
{
    FourEditors open (1.0f);
    if (! open.ready())
    {
        state.SkipWithError ("no window peer: run under an X display (xvfb-run)");
        return;
    }
    auto& manager = open.manager();
    int i = 0;
    for (auto _ : state)
        manager.setConfigValue ("shortcuts", "timing_up", juce::String (++i % 2 == 0 ? 87 : 65));
}
BENCHMARK (BM_ConfigSettingWrite)->Unit (benchmark::kMicrosecond)->MinTime (2.0);

// One revision as the four open editors live it: the write, then each
// editor's next poll and whatever it repaints. The counter "paints" is the
// number of editor paints per revision.
void BM_ConfigRevisionFourEditors (benchmark::State& state)
{
    FourEditors open (static_cast<float> (state.range (0)));
    if (! open.ready())
    {
        state.SkipWithError ("no window peer: run under an X display (xvfb-run)");
        return;
    }
    auto& manager = open.manager();
    int i = 0;
    long paints = 0;
    for (auto _ : state)
    {
        manager.setConfigValue ("shortcuts", "timing_up", juce::String (++i % 2 == 0 ? 87 : 65));
        paints += open.poll();
    }
    if (state.iterations() > 0)
        state.counters["paints"] = static_cast<double> (paints) / static_cast<double> (state.iterations());
}
BENCHMARK (BM_ConfigRevisionFourEditors)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
} // namespace

int main (int argc, char** argv)
{
    // The editor reads and writes configuration files: never the user's own.
    const auto home = TestHome::path();
    TestDisplay::prepare();
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        QuendalEditor::setVersionCheckAddressForTesting ({});

        benchmark::Initialize (&argc, argv);
        if (benchmark::ReportUnrecognizedArguments (argc, argv))
            result = 1;
        else
            benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
