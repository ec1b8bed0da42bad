// How long a host waits for the plug-in: scanning the bundle, creating an
// instance, preparing it at 44.1, 48, 96 and 192 kHz, processing the first
// block, opening the editor until it has painted, and closing it, for the
// first, second and twentieth instance in a process. Each run is a fresh
// process (cold caches of our own, warm file system), the same figures for an
// empty JUCE plug-in built with the same JUCE and flags beside it: the floor.
//
//   xvfb-run -a -s "-screen 0 1600x1200x24" build/benchmarks/load_bench [runs]
//
// The runs share one temporary home, so the first run is a first run on this
// machine (nothing stored yet) and the later ones find what it stored. The
// table gives the median over the later runs, the product's first run, and
// the ratio of the product's median to the floor's.
//
// A third process per run starts with no FFTW wisdom, as on a fresh machine:
// one instance prepared at 192 kHz has its transform plans measured in the
// background, and meanwhile a second is prepared at 48 kHz ("prepare while
// measuring"); then the first is prepared at 96 kHz, and both are closed
// while that is measured ("close while measuring").

#include "plugin/VST3TestHost.h"
#include "plugin/X11Snapshot.h"
#include "support/TestDisplay.h"
#include "support/TestHome.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double msSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

juce::String bundleOf (const char* binaryDir)
{
    // The bundle folder holds Contents/x86_64-linux/<name>.so.
    return juce::File (binaryDir).getParentDirectory().getParentDirectory().getFullPathName();
}

// The share of the window's pixels that are not the host window's black.
double paintedShare (const X11Snapshot& shot)
{
    if (shot.argb.empty())
        return 0.0;
    std::size_t painted = 0;
    for (const auto p : shot.argb)
        painted += ((p >> 16) & 0xff) >= 16 || ((p >> 8) & 0xff) >= 16 || (p & 0xff) >= 16 ? 1 : 0;
    return static_cast<double> (painted) / static_cast<double> (shot.argb.size());
}

void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// One process's figures: name and milliseconds, on stdout.
int child (const juce::String& bundle)
{
    TestDisplay::prepare();
    const juce::ScopedJuceInitialiser_GUI gui;
    auto report = [] (const std::string& name, double ms) { std::printf ("%s\t%.3f\n", name.c_str(), ms); };

    auto start = Clock::now();
    VST3TestHost host (bundle);
    juce::PluginDescription description;
    juce::String error;
    if (! host.describe (description, error))
    {
        std::fprintf (stderr, "scan failed: %s\n", error.toRawUTF8());
        return 1;
    }
    report ("scan", msSince (start));

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    for (int k = 1; k <= 20; ++k)
    {
        const bool timed = k == 1 || k == 2 || k == 20;
        char tagText[16];
        std::snprintf (tagText, sizeof (tagText), "#%d ", k);
        const std::string tag = tagText;

        start = Clock::now();
        auto instance = host.createInstance (44100.0, 512, error);
        if (instance == nullptr)
        {
            std::fprintf (stderr, "instance %d failed: %s\n", k, error.toRawUTF8());
            return 1;
        }
        const double create = msSince (start);

        start = Clock::now();
        instance->prepareToPlay (44100.0, 512);
        const double prepare = msSince (start);

        const int channels = std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, 512);
        juce::MidiBuffer midi;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, 0.1f * std::sin (0.05f * static_cast<float> (i + c)));
        start = Clock::now();
        instance->processBlock (buffer, midi);
        const double firstBlock = msSince (start);

        if (timed)
        {
            report (tag + "create", create);
            report (tag + "prepare 44.1k", prepare);
            report (tag + "first block", firstBlock);
            report (tag + "ready", create + prepare + firstBlock);
            for (const double rate : { 48000.0, 96000.0, 192000.0 })
            {
                start = Clock::now();
                instance->prepareToPlay (rate, 512);
                report (tag + "prepare " + juce::String (rate / 1000.0, 1).toStdString() + "k", msSince (start));
            }
            instance->prepareToPlay (44100.0, 512);

            start = Clock::now();
            std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
            if (editor == nullptr)
                return 1;
            auto window = std::make_unique<VST3TestHost::EditorWindow> (*editor, juce::Point<int> (40, 40));
            report (tag + "editor open", msSince (start));
            double share = 0.0;
            const auto handle = static_cast<unsigned long> (
                reinterpret_cast<juce::pointer_sized_uint> (window->getPeer()->getNativeHandle()));
            while (share < 0.5 && msSince (start) < 20000.0)
            {
                pump (1);
                share = paintedShare (X11Snapshot::of (handle));
            }
            report (tag + "editor shown", msSince (start));

            start = Clock::now();
            window.reset();
            editor.reset();
            report (tag + "editor close", msSince (start));
            pump (20);
        }
        instances.push_back (std::move (instance));
    }
    return 0;
}

// A fresh machine's first minutes: plans measured beside the host's work.
int measuringChild (const juce::String& bundle)
{
    // Nothing measured yet: configuration and cache folders of its own.
    const char* home = std::getenv ("HOME"); // the parent's temporary home
    if (home == nullptr)
        return 1;
    std::string fresh = std::string (home) + "/fresh-XXXXXX";
    if (mkdtemp (fresh.data()) == nullptr)
        return 1;
    for (const char* folder : { "XDG_CONFIG_HOME", "XDG_CACHE_HOME" })
        setenv (folder, (fresh + "/" + folder).c_str(), 1);

    TestDisplay::prepare();
    const juce::ScopedJuceInitialiser_GUI gui;
    VST3TestHost host (bundle);
    juce::String error;
    auto first = host.createInstance (44100.0, 512, error);
    auto second = host.createInstance (44100.0, 512, error);
    if (first == nullptr || second == nullptr)
    {
        std::fprintf (stderr, "instance failed: %s\n", error.toRawUTF8());
        return 1;
    }
    first->prepareToPlay (192000.0, 512);
    auto start = Clock::now();
    second->prepareToPlay (48000.0, 512);
    std::printf ("#2 prepare while measuring\t%.3f\n", msSince (start));

    first->prepareToPlay (96000.0, 512);
    start = Clock::now();
    first.reset();
    second.reset();
    std::printf ("close while measuring\t%.3f\n", msSince (start));
    return 0;
}

using Figures = std::map<std::string, std::vector<double>>;

bool runChild (const std::string& self, const char* which, Figures& into, std::vector<std::string>& order)
{
    const std::string command = "'" + self + "' --child " + which;
    std::FILE* pipe = popen (command.c_str(), "r");
    if (pipe == nullptr)
        return false;
    char line[512];
    while (std::fgets (line, sizeof line, pipe) != nullptr)
    {
        std::string text (line);
        const auto tab = text.find ('\t');
        if (tab == std::string::npos)
            continue;
        const auto name = text.substr (0, tab);
        if (std::find (order.begin(), order.end(), name) == order.end())
            order.push_back (name);
        into[name].push_back (std::atof (text.c_str() + tab + 1));
    }
    return pclose (pipe) == 0;
}

double median (std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort (v.begin(), v.end());
    const auto m = v.size() / 2;
    return v.size() % 2 == 1 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc >= 3 && std::string (argv[1]) == "--child" && std::string (argv[2]) == "measuring")
        return measuringChild (bundleOf (SORVANE_VST3_BINARY_DIR));
    if (argc >= 3 && std::string (argv[1]) == "--child")
        return child (bundleOf (std::string (argv[2]) == "floor" ? FLOOR_VST3_BINARY_DIR : SORVANE_VST3_BINARY_DIR));

    const int runs = argc >= 2 ? std::max (2, std::atoi (argv[1])) : 5;
    const auto home = TestHome::path(); // inherited by the children
    const std::string self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();

    Figures floor, product, productFirst;
    std::vector<std::string> order;
    for (int r = 0; r < runs; ++r)
    {
        if (! runChild (self, "floor", floor, order) || ! runChild (self, "product", r == 0 ? productFirst : product, order)
            || ! runChild (self, "measuring", r == 0 ? productFirst : product, order))
        {
            std::fprintf (stderr, "run %d failed\n", r + 1);
            return 1;
        }
    }

    std::printf ("%-22s %10s %10s %8s %12s\n", "figure (ms)", "floor", "Sorvane", "ratio", "first run");
    for (const auto& name : order)
    {
        const double f = median (floor[name]), p = median (product[name]);
        std::printf ("%-22s %10.2f %10.2f %8.2f %12.2f\n", name.c_str(), f, p, f > 0.0 ? p / f : 0.0,
                     median (productFirst[name]));
    }

    auto goal = [&] (const char* what, const std::string& name, double factor, double plusMs) {
        const double f = median (floor[name]), p = median (product[name]);
        std::printf ("goal %-44s %8.2f ms <= %8.2f ms  %s\n", what, p, factor * f + plusMs, p <= factor * f + plusMs ? "met" : "NOT met");
    };
    std::printf ("\n");
    goal ("first instance ready within 3x", "#1 ready", 3.0, 0.0);
    goal ("second instance ready within 2x", "#2 ready", 2.0, 0.0);
    goal ("twentieth instance ready within 2x", "#20 ready", 2.0, 0.0);
    for (const char* rate : { "48.0k", "96.0k", "192.0k" })
        goal ((std::string ("prepare at ") + rate + " within 2x + 10 ms").c_str(), std::string ("#1 prepare ") + rate, 2.0, 10.0);
    goal ("first editor shown within 3x", "#1 editor shown", 3.0, 0.0);
    goal ("second editor shown within 3x", "#2 editor shown", 3.0, 0.0);

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return 0;
}
