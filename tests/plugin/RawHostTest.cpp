// The built bundle in a host made of the bare VST3 interfaces, which sees
// every callback the plug-in makes and fails a test when one re-enters a host
// call (see RawVST3Host).
#include "RawVST3Host.h"
#include "support/HostThread.h"
#include "StartUpCurtain.h"
#include "e2e/ScreenGrab.h"
#include "editor/QuendalEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <future>
#include <random>
#include <sstream>
#include <thread>
#include <utility>

namespace
{
constexpr int numParameters = 99;

std::string describe (const std::vector<RawVST3Host::Callback>& calls)
{
    std::ostringstream out;
    for (auto& c : calls)
        out << c.what << " (id " << c.id << " v " << c.value << ", flags " << c.flags << ") inside " << c.insideCall
            << (c.onUiThread ? "" : " off the host's UI thread") << "; ";
    return out.str();
}

// No call into the host came inside one of the host's own calls on the thread
// making it, after the host began to close the plug-in, or, as an edit, off
// the host's UI thread.
::testing::AssertionResult noMisplacedCallbacks (const RawVST3Host& host)
{
    const auto misplaced = host.misplacedCallbacks();
    if (misplaced.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << describe (misplaced);
}

int countEdits (const std::vector<RawVST3Host::Callback>& calls)
{
    int n = 0;
    for (auto& c : calls)
        n += c.what == "beginEdit" || c.what == "performEdit" || c.what == "endEdit" ? 1 : 0;
    return n;
}

int count (const std::vector<RawVST3Host::Callback>& calls, const std::string& what)
{
    int n = 0;
    for (auto& c : calls)
        n += c.what == what ? 1 : 0;
    return n;
}

bool askedToRereadValues (const std::vector<RawVST3Host::Callback>& calls)
{
    for (auto& c : calls)
        if (c.what == "restartComponent" && (c.flags & Steinberg::Vst::kParamValuesChanged) != 0)
            return true;
    return false;
}

// What the plug-in holds, read as a host reads it after reopening a project
// with the plug-in's state: a second instance loads the state and its
// controller takes every value from its processor.
std::vector<double> pluginValues (RawVST3Host& host, int count = numParameters)
{
    RawVST3Host reopened (RawVST3Host::builtBundle());
    EXPECT_TRUE (reopened.isLoaded()) << reopened.loadError();
    if (! reopened.isLoaded())
        return {};
    reopened.setState (host.getComponentState(), host.getControllerState());
    return reopened.hostValues (count);
}

// The values that differ between two lists (the first named first), for a
// failure's message.
std::string differences (const std::vector<double>& a, const std::vector<double>& b)
{
    std::ostringstream out;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i])
            out << "parameter " << i << ": " << a[i] << " against " << b[i] << "; ";
    return out.str();
}

int differing (const std::vector<double>& a, const std::vector<double>& b)
{
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += a[i] != b[i] ? 1 : 0;
    return n;
}

// The host's view is what the plug-in holds: every value, and the program
// by number (a host may hold the program's value as the middle of its step).
bool viewIsPluginsValues (RawVST3Host& host, int count)
{
    auto view = host.hostValues (count);
    auto values = pluginValues (host, count);
    const auto programOf = [&] (double v) { return std::min (host.numPrograms() - 1, static_cast<int> (v * host.numPrograms())); };
    for (int i = 0; i < count && i < static_cast<int> (view.size()) && i < static_cast<int> (values.size()); ++i)
        if (host.parameterId (i) == host.programParameterId())
            view[static_cast<size_t> (i)] = values[static_cast<size_t> (i)] = programOf (view[static_cast<size_t> (i)]) == programOf (values[static_cast<size_t> (i)]);
    return view == values;
}

// What the screen shows of an area of the open editor (editor coordinates).
std::vector<std::uint32_t> shown (const RawVST3Host& host, juce::Rectangle<int> area)
{
    int x = 0, y = 0;
    host.editorScreenPosition (x, y);
    return screen_grab::grab (x + area.getX(), y + area.getY(), area.getWidth(), area.getHeight()).argb;
}

bool xdotool (const std::string& arguments) { return std::system (("xdotool " + arguments).c_str()) == 0; }

// Runs the host's loop until done() holds, nudging the editor's X connection
// while it waits for input that another client (xdotool) made.
bool pumpUntilNudging (RawVST3Host& host, const std::function<bool()>& done, int maxMs)
{
    for (int waited = 0; waited < maxMs; waited += 250)
    {
        if (host.pumpUntil (done, 250))
            return true;
        host.nudgeEditor();
    }
    return done();
}

// A project saved on another program with an edit of its own.
void savedProject (std::vector<char>& componentState, std::vector<char>& controllerState)
{
    RawVST3Host saved (RawVST3Host::builtBundle());
    ASSERT_TRUE (saved.isLoaded()) << saved.loadError();
    saved.chooseProgram (saved.programValue (saved.programIndex ("Triple S")));
    saved.setParamNormalized (saved.parameterId (7), 0.25);
    componentState = saved.getComponentState();
    controllerState = saved.getControllerState();
}

// A user preset: Default with one value set.
void savedPreset (int index, double value, std::vector<char>& componentState, std::vector<char>& controllerState)
{
    RawVST3Host saved (RawVST3Host::builtBundle());
    ASSERT_TRUE (saved.isLoaded()) << saved.loadError();
    saved.setParamNormalized (saved.parameterId (index), value);
    componentState = saved.getComponentState();
    controllerState = saved.getControllerState();
}

// Runs the host's loop until the editor's start-up curtain has left the screen.
bool pumpPastTheCurtain (RawVST3Host& host)
{
    const auto toolbar = EditorLayout::toolbar (919, 1.0f);
    const auto presetArea = toolbar.presetBox.getUnion (toolbar.nextPreset);
    return host.pumpUntil ([&] { return startup_curtain::goneFrom (shown (host, presetArea)); }, 20000);
}

class RawHost : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        host = std::make_unique<RawVST3Host> (RawVST3Host::builtBundle());
        ASSERT_TRUE (host->isLoaded()) << host->loadError();
        ASSERT_EQ (host->numParameters() >= numParameters, true);
        host->startAudio();
        if (editorOpen())
        {
            ASSERT_TRUE (host->openEditor (40, 40)) << "the editor opens in the host's window";
            ASSERT_TRUE (pumpPastTheCurtain (*host)) << "the editor's start-up curtain goes";
        }
        ASSERT_TRUE (host->pumpUntil ([&] { return host->blocksProcessed() > 10; }, 10000));
        host->clearCallbacks();
    }

    void TearDown() override
    {
        EXPECT_TRUE (noMisplacedCallbacks (*host));
        host.reset();
    }

    bool editorOpen() const { return GetParam(); }

    // The host's own display refresh after its call: the plug-in asks it to
    // re-read the values once the call has returned.
    ::testing::AssertionResult refreshArrives()
    {
        if (host->pumpUntil ([&] { return askedToRereadValues (host->callbacks()); }, 10000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no refresh; callbacks: " << describe (host->callbacks());
    }

    // The host's view and the plug-in's values agree once the editor's own
    // edits (if any) have gone out.
    ::testing::AssertionResult viewStaysCurrent()
    {
        if (host->pumpUntil ([&] { return host->hostValues (numParameters) == pluginValues (*host); }, 5000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the host's view differs from the plug-in's values";
    }

    std::unique_ptr<RawVST3Host> host;
};
} // namespace

// A program the host chooses through the controller: nothing calls back into
// the host inside the call, and the controller's copy holds the program's
// values when it returns. With the editor on screen the host is asked to read
// them again after its call, from its run loop on its UI thread, as the
// plug-in's own (no edit, no gesture), the editor's curve knobs taking their
// points' mean included. With the editor closed nothing calls the host: its
// own view learns the values as the editor opens. (A host that takes what it
// re-reads after its call as changes marks its program modified: Ardour 7.3
// shows it with a "*".)
TEST_P (RawHost, ProgramChosenInTheHostReachesItAfterItsCallAsNoEdit)
{
    for (const auto* name : { "Double S", "Triple S", "Default" })
    {
        SCOPED_TRACE (name);
        const int program = host->programIndex (name);
        ASSERT_GE (program, 0);
        const auto before = host->hostValues (numParameters);
        host->clearCallbacks();

        host->chooseProgram (host->programValue (program));
        EXPECT_TRUE (host->reentrantCallbacks().empty()) << describe (host->reentrantCallbacks());
        const auto expected = pluginValues (*host);
        EXPECT_EQ (host->hostValues (numParameters), expected) << "the controller's copy when the call returns";
        EXPECT_GE (differing (before, expected), 17) << "the program sets many values";
        const auto learnt = [&] {
            for (int i = 0; i < numParameters; ++i)
                if (host->heldValue (host->parameterId (i)) != expected[static_cast<size_t> (i)])
                    return false;
            return true;
        };
        if (! editorOpen())
        {
            EXPECT_FALSE (askedToRereadValues (host->callbacks())) << describe (host->callbacks());
            ASSERT_TRUE (host->openEditor (40, 40));
            ASSERT_TRUE (pumpPastTheCurtain (*host));
        }
        EXPECT_TRUE (host->pumpUntil (learnt, 5000)) << "the host learns the program's values";

        host->pump (300); // the editor's ticks after the change
        const auto calls = host->callbacks();
        EXPECT_EQ (countEdits (calls), 0) << describe (calls);
        EXPECT_EQ (count (calls, "setDirty"), 0);
        EXPECT_TRUE (askedToRereadValues (calls)) << describe (calls);
        EXPECT_TRUE (noMisplacedCallbacks (*host));
        EXPECT_TRUE (viewStaysCurrent());
        if (! editorOpen())
            host->closeEditor();
    }
}

// A state the host loads: nothing calls back into the host inside its calls,
// the controller answers setComponentState as having taken the state, and
// the host, reading the values itself then, holds the loaded ones.
TEST_P (RawHost, StateLoadCallsNothingBackAndTheHostReadsTheLoadedValues)
{
    std::vector<char> componentState, controllerState;
    ASSERT_NO_FATAL_FAILURE (savedProject (componentState, controllerState));

    host->clearCallbacks();
    host->setState (componentState, controllerState);
    EXPECT_TRUE (host->reentrantCallbacks().empty()) << describe (host->reentrantCallbacks());
    EXPECT_EQ (host->lastComponentStateResult, Steinberg::kResultOk);
    const auto expected = pluginValues (*host);
    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ (host->heldValue (host->parameterId (i)), expected[static_cast<size_t> (i)]) << "parameter " << i;
    host->pump (300);
    EXPECT_TRUE (host->reentrantCallbacks().empty()) << describe (host->reentrantCallbacks());
    EXPECT_EQ (countEdits (host->callbacks()), 0) << describe (host->callbacks());
    EXPECT_TRUE (viewStaysCurrent());
    EXPECT_EQ (host->editController().getParamNormalized (host->programParameterId()),
               host->programValue (host->programIndex ("Triple S")));
    EXPECT_EQ (host->hostValues (numParameters)[7], 0.25);
}


namespace
{
enum class ProgramPath
{
    controllerOnly,
    queueOnly,
    controllerAndQueue,
    controllerThenQueue
};

const char* nameOf (ProgramPath path)
{
    switch (path)
    {
        case ProgramPath::controllerOnly: return "through the controller only";
        case ProgramPath::queueOnly: return "through the processor's queue only";
        case ProgramPath::controllerAndQueue: return "queued and through the controller in one call";
        case ProgramPath::controllerThenQueue: return "through the controller, then queued";
    }
    return "";
}
} // namespace

// A program chosen in the host, the ways hosts send it: through the edit
// controller, queued for the processor's next block, or both (one host queues
// it and sets the controller in one call). None of its values reaches the
// host in a gesture, and what the host reads once the blocks have gone is
// what the plug-in holds, the program among them. A host may send the
// program's value as the middle of its step rather than its lower edge.
TEST_P (RawHost, ProgramChosenInTheHostIsNoEditWhicheverWayItIsSent)
{
    const int all = host->numParameters();
    int round = 0;
    for (const auto path : { ProgramPath::controllerOnly, ProgramPath::queueOnly, ProgramPath::controllerAndQueue,
                             ProgramPath::controllerThenQueue })
        for (const bool middleOfStep : { false, true })
        {
            // A different program each round, so that every round changes values.
            const char* name = (round++ % 2 == 0) ? "Triple S" : "Double S";
            SCOPED_TRACE (testing::Message() << name << " " << nameOf (path) << (middleOfStep ? ", middle of its step" : ""));
            const int program = host->programIndex (name);
            ASSERT_GE (program, 0);
            const double value = middleOfStep ? (program + 0.5) / host->numPrograms() : host->programValue (program);
            host->clearCallbacks();

            const int blocksBefore = host->blocksProcessed();
            if (path == ProgramPath::queueOnly)
                host->queueProgram (value);
            else
                host->chooseProgram (value, path == ProgramPath::controllerAndQueue);
            if (path == ProgramPath::controllerThenQueue)
                host->queueChange (host->programParameterId(), value);

            // The queued change has gone with a block, and whatever the
            // plug-in tells the host afterwards has been told.
            ASSERT_TRUE (host->pumpUntil ([&] { return host->blocksProcessed() > blocksBefore + 2; }, 10000));
            EXPECT_TRUE (host->pumpUntil ([&] { return viewIsPluginsValues (*host, all); }, 5000))
                << "the host's view differs from the plug-in's values: " << differences (host->hostValues (all), pluginValues (*host, all));
            host->pump (300); // the editor's ticks after the change
            const auto calls = host->callbacks();
            EXPECT_EQ (count (calls, "beginEdit") + count (calls, "endEdit"), 0) << describe (calls);
            EXPECT_EQ (count (calls, "setDirty"), 0);
            // A value the editor derived in those ticks reaches the host with
            // a later block.
            EXPECT_TRUE (host->pumpUntil ([&] { return viewIsPluginsValues (*host, all); }, 5000))
                << differences (host->hostValues (all), pluginValues (*host, all));
            EXPECT_TRUE (noMisplacedCallbacks (*host));
        }
}

// A saved state restores the values it saved, into a fresh instance with
// its editor open or closed, wherever they came from: a host that writes a
// curve's master knob and the curve's points in one block, in either order
// (the knob then need not be the points' mean), or a factory program (whose
// knobs are not all their points' mean: "Double S" has Guard 5.2 over points
// whose mean is 5.25).
TEST_P (RawHost, SavedStateRestoresItsValuesAfterMasterAndPointsInOneBlock)
{
    const int all = host->numParameters();
    // The masters Depth, Guard and Timing, each with its curve's value points.
    struct Curve
    {
        int master, firstValue, points;
        double masterValue, pointValue;
    };
    const Curve curves[] = { { 1, 37, 12, 0.9, 0.35 }, { 3, 89, 8, 0.2, 0.6 }, { 6, 65, 8, 0.7, 0.25 } };

    auto restoresExactly = [&] (const char* what) {
        SCOPED_TRACE (what);
        // The editor's ticks after the writes, and the host's view current.
        host->pump (300);
        // (The plug-in's values are single precision, the host's copy of
        // what it wrote double.)
        const auto inFloat = [] (std::vector<double> v) {
            for (auto& x : v)
                x = static_cast<float> (x);
            return v;
        };
        ASSERT_TRUE (host->pumpUntil ([&] { return inFloat (host->hostValues (all)) == inFloat (pluginValues (*host, all)); }, 5000))
            << "the host's view differs from the plug-in's values: " << differences (host->hostValues (all), pluginValues (*host, all));
        const auto saved = inFloat (host->hostValues (all));
        const auto componentState = host->getComponentState();
        const auto controllerState = host->getControllerState();

        RawVST3Host restored (RawVST3Host::builtBundle());
        ASSERT_TRUE (restored.isLoaded()) << restored.loadError();
        restored.startAudio();
        if (editorOpen())
        {
            // Below the first editor. JUCE's message loop is the first
            // host's run loop, so both are run until the new editor ticks.
            ASSERT_TRUE (restored.openEditor (40, 600));
            const auto toolbar = EditorLayout::toolbar (919, 1.0f);
            const auto presetArea = toolbar.presetBox.getUnion (toolbar.nextPreset);
            ASSERT_TRUE (host->pumpUntil ([&] {
                restored.pump (10);
                return startup_curtain::goneFrom (shown (restored, presetArea));
            }, 20000)) << "the restored editor's start-up curtain goes";
        }
        restored.setState (componentState, controllerState);
        for (int i = 0; i < 50; ++i)
        {
            host->pump (10);
            restored.pump (10);
        }
        const auto values = inFloat (restored.hostValues (all));
        for (int i = 0; i < all; ++i)
            EXPECT_EQ (values[static_cast<size_t> (i)], saved[static_cast<size_t> (i)]) << "parameter " << i;
        EXPECT_EQ (countEdits (restored.callbacks()), 0) << describe (restored.callbacks());
        EXPECT_TRUE (noMisplacedCallbacks (restored));
    };

    for (const bool masterFirst : { true, false })
    {
        std::vector<std::pair<Steinberg::Vst::ParamID, double>> writes;
        for (const auto& c : curves)
        {
            std::vector<std::pair<Steinberg::Vst::ParamID, double>> points;
            for (int k = 0; k < c.points; ++k)
                points.emplace_back (host->parameterId (c.firstValue + k), c.pointValue);
            const std::pair<Steinberg::Vst::ParamID, double> master { host->parameterId (c.master), c.masterValue };
            if (masterFirst)
                writes.push_back (master);
            writes.insert (writes.end(), points.begin(), points.end());
            if (! masterFirst)
                writes.push_back (master);
        }
        // As a host writes automation: its controller's copy and the
        // processor's next block, all in one.
        for (const auto& [id, value] : writes)
            host->setParamNormalized (id, value);
        host->queueChanges (writes);
        restoresExactly (masterFirst ? "the masters, then their points, in one block" : "the points, then their masters, in one block");
    }

    for (const auto* name : { "Double S", "Triple S", "Balancer", "Double Notch", "Default" })
    {
        host->chooseProgram (host->programValue (host->programIndex (name)));
        restoresExactly (name);
    }
}

INSTANTIATE_TEST_SUITE_P (EditorClosedAndOpen, RawHost, ::testing::Bool(),
                          [] (const auto& info) { return info.param ? "EditorOpen" : "EditorClosed"; });

// A preset chosen in the editor with the real pointer: the editor's own
// reports go out from its click (a callback of the host's run loop, not from
// inside a host call), each value in a gesture, and the host is asked to
// refresh; the host's answers to those reports call nothing back.
TEST (RawHostEditor, PresetChosenInTheEditorCallsNothingBackFromTheHostsAnswers)
{
    const char* ci = std::getenv ("CI");
    if (std::system ("command -v xdotool > /dev/null 2>&1") != 0)
    {
        ASSERT_FALSE (ci != nullptr && *ci != '\0') << "xdotool is missing";
        GTEST_SKIP() << "xdotool is missing";
    }
    // The pointer away from where the editor opens: the button's look before
    // the click is its look without the pointer.
    ASSERT_TRUE (xdotool ("mousemove 0 0"));
    RawVST3Host host (RawVST3Host::builtBundle());
    ASSERT_TRUE (host.isLoaded()) << host.loadError();
    host.startAudio();
    ASSERT_TRUE (host.openEditor (40, 40));
    ASSERT_TRUE (pumpPastTheCurtain (host)) << "the editor's start-up curtain goes";
    const auto toolbar = EditorLayout::toolbar (919, 1.0f);

    int x = 0, y = 0;
    host.editorScreenPosition (x, y);
    const auto button = toolbar.nextPreset.getCentre();
    host.clearCallbacks();
    const auto programId = host.programParameterId();
    const auto firstProgram = host.programValue (1);
    // A click whose press the editor has taken in (the button shows pressed)
    // before the button is released; the release makes it act.
    const auto idle = shown (host, toolbar.nextPreset);
    ASSERT_TRUE (xdotool ("mousemove " + std::to_string (x + button.x) + " " + std::to_string (y + button.y)));
    ASSERT_TRUE (xdotool ("mousedown 1"));
    ASSERT_TRUE (pumpUntilNudging (host, [&] { return shown (host, toolbar.nextPreset) != idle; }, 10000))
        << "the button shows pressed";
    ASSERT_TRUE (xdotool ("mouseup 1"));
    EXPECT_TRUE (pumpUntilNudging (host, [&] { return host.editController().getParamNormalized (programId) == firstProgram
                                                      && askedToRereadValues (host.callbacks()); },
                                   10000))
        << describe (host.callbacks());

    const auto calls = host.callbacks();
    EXPECT_GE (count (calls, "performEdit"), 1) << "the editor reports the preset's values as the user's choice";
    EXPECT_EQ (count (calls, "beginEdit"), count (calls, "endEdit"));
    EXPECT_TRUE (host.reentrantCallbacks().empty()) << describe (host.reentrantCallbacks());
    // What the editor derived from the preset (a curve's knob taking its
    // points' mean) reaches the host with a later process call.
    EXPECT_TRUE (host.pumpUntil ([&] { return host.hostValues (numParameters) == pluginValues (host); }, 10000))
        << "the host's view differs from the plug-in's values: " << differences (host.hostValues (numParameters), pluginValues (host));
    EXPECT_TRUE (noMisplacedCallbacks (host));
}

// A host that hands its changes over on its audio thread with process calls
// of no audio (as hosts flush them while they do not process), which JUCE
// passes to no block. Every write such a call brings after a state load is
// taken, one equal to a write from before the load included.
TEST (RawHostAudio, CallsWithNoAudioAreTheHostsBlocksAroundAStateLoad)
{
    std::vector<char> componentState, controllerState;
    ASSERT_NO_FATAL_FAILURE (savedProject (componentState, controllerState));
    RawVST3Host host (RawVST3Host::builtBundle());
    ASSERT_TRUE (host.isLoaded()) << host.loadError();
    host.prepareAudio (44100.0, 256);
    HostThread audio;
    const std::vector<std::vector<float>> silence (2, std::vector<float> (256, 0.0f));
    audio.run ([&] { host.render (silence); });
    const auto id = host.parameterId (7);
    const auto flush = [&] { audio.run ([&] { host.flush(); }); };

    host.queueChange (id, 0.625);
    flush();
    host.setState (componentState, controllerState);
    ASSERT_EQ (pluginValues (host)[7], 0.25) << "the saved project's value";
    host.queueChange (id, 0.75);
    audio.run ([&] { host.render (silence); });
    EXPECT_EQ (pluginValues (host)[7], 0.75) << "the write after the load";

    host.queueChange (id, 0.625);
    flush();
    host.setState (componentState, controllerState);
    flush();
    host.queueChange (id, 0.625);
    flush();
    EXPECT_EQ (pluginValues (host)[7], 0.625) << "set again after the load";

    host.stopAudio();
    EXPECT_TRUE (noMisplacedCallbacks (host));
}

// A project opened before the host prepares leaves nothing in flight: the
// first block's write (automation that starts with playback) applies.
TEST (RawHostAudio, TheFirstBlockAfterAProjectOpenedBeforePreparingApplies)
{
    RawVST3Host host (RawVST3Host::builtBundle());
    ASSERT_TRUE (host.isLoaded()) << host.loadError();
    host.setState (host.getComponentState(), host.getControllerState());
    ASSERT_NE (host.hostValues (numParameters)[7], 0.25);

    host.holdAudio (true);
    host.startAudio();
    host.queueChange (host.parameterId (7), 0.25);
    host.holdAudio (false);
    ASSERT_TRUE (host.pumpUntil ([&] { return host.blocksProcessed() >= 4; }, 10000));
    host.stopAudio();
    EXPECT_EQ (pluginValues (host)[7], 0.25);
    EXPECT_TRUE (noMisplacedCallbacks (host));
}

namespace
{
// A host that behaves as Ardour 7.3 does (see RawVST3Host), with its audio
// thread running.
std::unique_ptr<RawVST3Host> ardourLikeHost (bool processing = true)
{
    auto host = std::make_unique<RawVST3Host> (RawVST3Host::builtBundle(), RawVST3Host::RunLoopOffer::frameOnly);
    EXPECT_TRUE (host->isLoaded()) << host->loadError();
    host->locksAroundItsCalls = true;
    host->handsEditsBack = true;
    if (processing && host->isLoaded())
    {
        host->startAudio();
        EXPECT_TRUE (host->pumpUntil ([&] { return host->blocksProcessed() > 4; }, 10000));
    }
    return host;
}

// The host's own view of every value: what it wrote and what it was told.
std::vector<double> heldValues (RawVST3Host& host)
{
    std::vector<double> values;
    for (int i = 0; i < numParameters; ++i)
        values.push_back (host.heldValue (host.parameterId (i)));
    return values;
}

::testing::AssertionResult hostLearns (RawVST3Host& host, const std::vector<double>& values, int maxMs)
{
    if (host.pumpUntil ([&] { return heldValues (host) == values; }, maxMs))
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    const auto held = heldValues (host);
    for (size_t i = 0; i < held.size() && i < values.size(); ++i)
        if (held[i] != values[i])
            failure << "parameter " << i << ": the host holds " << held[i] << ", the plug-in " << values[i] << "; ";
    return failure;
}

// The host writes a value as Ardour does from its controls: into the
// controller, and queued for its audio thread, which hands it over with the
// next block.
void hostWrites (RawVST3Host& host, int index, double value)
{
    host.setParamNormalized (host.parameterId (index), value);
    host.queueForAudioThread (host.parameterId (index), value);
}

// The host's own controls of every value (Ardour 7.3's, which it shows and
// saves).
std::vector<double> controlValues (RawVST3Host& host)
{
    std::vector<double> result;
    for (int i = 0; i < numParameters; ++i)
        result.push_back (host.controlValue (host.parameterId (i)));
    return result;
}

// The plug-in's editor on screen in the host's window, past its start-up
// curtain: the host's run loop drives JUCE's messages from here on.
::testing::AssertionResult showEditor (RawVST3Host& host, int x = 40, int y = 40)
{
    if (! host.openEditor (x, y))
        return ::testing::AssertionFailure() << "the editor does not open in the host's window";
    if (! pumpPastTheCurtain (host))
        return ::testing::AssertionFailure() << "the editor's start-up curtain does not go";
    return ::testing::AssertionSuccess();
}

// Runs the host's loop until n more blocks have run.
bool blocksLater (RawVST3Host& host, int n)
{
    const int from = host.blocksProcessed();
    return host.pumpUntil ([&] { return host.blocksProcessed() >= from + n; }, 10000);
}

// The host reads every control, as a save does first.
void readEveryControl (RawVST3Host& host)
{
    for (int i = 0; i < numParameters; ++i)
        host.readControl (host.parameterId (i));
}

// What Ardour 7.3 saves of a session: the program chosen, the values its
// view held and the two states.
struct SavedSession
{
    double program = 0.0;
    std::vector<double> view;
    std::vector<char> componentState, controllerState;
};

SavedSession saveSession (RawVST3Host& host, double program)
{
    return { program, heldValues (host), host.getComponentState(), host.getControllerState() };
}

// Ardour 7.3 reopening a session (its VST3Plugin::set_state), the plug-in
// prepared but not processing yet: the saved program through the controller,
// the saved values queued for the first block, then the saved state; the
// blocks start after it. Its GUI makes the plug-in's view first, window or not.
// With pushesItsCopy, the host keeps its copy of the values as Ardour 7.3
// does (see RawVST3Host::pushesItsCopyOnRead): restoring the saved values
// marks every control.
std::unique_ptr<RawVST3Host> reopenAsArdour (const SavedSession& session, bool viewMade, bool pushesItsCopy = false)
{
    auto host = ardourLikeHost (false);
    host->pushesItsCopyOnRead = pushesItsCopy;
    host->holdAudio (true);
    host->startAudio();
    if (viewMade && ! host->makeViewOnly())
        return nullptr;
    host->chooseProgram (session.program);
    for (int i = 0; i < numParameters; ++i)
    {
        if (pushesItsCopy)
            host->restoreControl (host->parameterId (i), session.view[static_cast<size_t> (i)]);
        else
            host->queueChange (host->parameterId (i), session.view[static_cast<size_t> (i)]);
    }
    host->setState (session.componentState, session.controllerState);
    host->restoreProgramMark (false);
    host->holdAudio (false);
    return host;
}
// A session Ardour 7.3 saved on Default, and the values of each named
// program as the plug-in holds them.
void sessionOnDefaultAndPrograms (const std::vector<std::string>& names, SavedSession& session,
                                  std::map<std::string, std::vector<double>>& programs)
{
    auto first = ardourLikeHost();
    ASSERT_TRUE (first->isLoaded()) << first->loadError();
    session = saveSession (*first, first->programValue (first->programIndex ("Default")));
    for (const auto& name : names)
    {
        ASSERT_GE (first->programIndex (name), 0) << name;
        first->chooseProgram (first->programValue (first->programIndex (name)));
        programs[name] = pluginValues (*first);
    }
}
} // namespace

// Ardour 7.3 reopening a session saved after a factory program and edits:
// with the plug-in prepared but not processing yet, it sets the saved program
// through the controller, queues its saved values for the first block and
// loads the saved state, and then hands back with the first block whatever
// the plug-in reported as edits meanwhile. Every saved value comes back, in
// the plug-in and in the host.
TEST (HostOrders, ASessionReopenedAfterAProgramAndEditsKeepsEverySavedValue)
{
    auto first = ardourLikeHost();
    const double program = first->programValue (first->programIndex ("Double S"));
    first->chooseProgram (program);
    // What the host hands back of that has gone before the user edits.
    const int blocks = first->blocksProcessed();
    ASSERT_TRUE (first->pumpUntil ([&] { return first->blocksProcessed() > blocks + 4; }, 5000));
    // Depth, Guard Band, a Depth point and a Guard point, each to a value the
    // parameter holds as written.
    for (const auto& [index, value] : std::vector<std::pair<int, double>> { { 1, 0.25 }, { 3, 0.5 }, { 38, 0.5 }, { 88, 0.75 } })
        hostWrites (*first, index, value);
    ASSERT_TRUE (first->pumpUntil ([&] { return pluginValues (*first)[88] == 0.75; }, 10000)) << "the plug-in holds " << pluginValues (*first)[88];
    first->pump (100);
    // What the host holds of the program's values is behind (no window was
    // open to deliver a request): the plug-in's state holds them.
    const auto saved = pluginValues (*first);
    EXPECT_TRUE (noMisplacedCallbacks (*first)) << describe (first->misplacedCallbacks());
    const auto session = saveSession (*first, program);
    first.reset();

    auto second = reopenAsArdour (session, false);
    ASSERT_TRUE (second->pumpUntil ([&] { return second->blocksProcessed() > 8; }, 10000));
    second->pump (100);
    EXPECT_EQ (differing (pluginValues (*second), saved), 0) << "of the plug-in's values came back otherwise" << ": "
                    << differences (pluginValues (*second), saved);
    EXPECT_TRUE (hostLearns (*second, saved, 2000));
    EXPECT_TRUE (noMisplacedCallbacks (*second)) << describe (second->misplacedCallbacks());
}

// Ardour 7.3 keeps a copy of every value beside the controller's and pushes
// it into the controller as it next reads a control it has written: after it
// reopens a session that is every control, and a save reads them all. A
// program the host chose with no plug-in window open reaches that copy with
// the blocks that follow (their output parameter changes), or the save pushes
// the earlier values back and the plug-in plays and saves them under the
// program's name. With the transport stopped and rolling, for four programs,
// saved right after the next blocks and a while later, and with one of the
// host's controls dragged after the program: the plug-in holds the program
// (and the drag), and the host's copy, which it saves, agrees.
TEST (HostOrders, AProgramTheHostChoseSurvivesTheSaveOfAHostThatPushesItsCopyBack)
{
    const std::vector<std::string> names { "Balancer", "Double S", "Triple S", "Double Notch" };
    SavedSession session;
    std::map<std::string, std::vector<double>> programs;
    ASSERT_NO_FATAL_FAILURE (sessionOnDefaultAndPrograms (names, session, programs));
    constexpr int depth = 1;
    constexpr double dragged = 0.3125;
    for (const bool rolling : { false, true })
        for (const auto& name : names)
            for (const bool later : { false, true })
                for (const bool drag : { false, true })
                {
                    if (later && drag)
                        continue;
                    SCOPED_TRACE (testing::Message() << name << (rolling ? ", rolling" : ", stopped") << (later ? ", saved later" : "")
                                                     << (drag ? ", a control dragged" : ""));
                    auto host = reopenAsArdour (session, false, true);
                    ASSERT_NE (host, nullptr);
                    host->playing = rolling;
                    ASSERT_TRUE (blocksLater (*host, 4));
                    host->chooseProgram (host->programValue (host->programIndex (name)));
                    auto expected = programs[name];
                    if (drag)
                    {
                        ASSERT_TRUE (blocksLater (*host, 2));
                        // A drag of the host's Depth control: its values into
                        // the copy and the controller, each queued for the
                        // next block.
                        for (const double v : { 0.5, 0.4, dragged })
                            hostWrites (*host, depth, v);
                        expected[static_cast<size_t> (depth)] = dragged;
                    }
                    ASSERT_TRUE (blocksLater (*host, 2));
                    if (later)
                        host->pump (1000);
                    // The save: every control read, then the states.
                    readEveryControl (*host);
                    ASSERT_TRUE (blocksLater (*host, 2));
                    const auto saved = pluginValues (*host);
                    EXPECT_EQ (differing (saved, expected), 0) << "of the plug-in's values are not the program's" << ": "
                    << differences (saved, expected);
                    EXPECT_EQ (differing (heldValues (*host), saved), 0) << "of the host's saved controls differ from the plug-in" << ": "
                    << differences (heldValues (*host), saved);
                    EXPECT_TRUE (noMisplacedCallbacks (*host)) << describe (host->misplacedCallbacks());
                }
}

// While the plug-in runs no audio (its processor deactivated, or no block
// yet between the program and the save, as in one script call) no block can
// tell the host of a program it chose, and a host that keeps its own copy
// (Ardour 7.3) pushes that stale copy into the controller at every read of a
// control, a save among them. What it hands back that way is not a write:
// the plug-in keeps the program, every save holds it, and once blocks run the
// host's copy learns it. A write of another value is still taken, also one
// made while the plug-in is off.
TEST (HostOrders, AProgramChosenWhileThePlugInRunsNoAudioSurvivesTheHostsStaleCopy)
{
    const std::vector<std::string> names { "Double S", "Triple S" };
    SavedSession session;
    std::map<std::string, std::vector<double>> programs;
    ASSERT_NO_FATAL_FAILURE (sessionOnDefaultAndPrograms (names, session, programs));
    constexpr int depth = 1;
    constexpr double written = 0.3125;
    enum class Off
    {
        deactivated,
        noBlockBetween
    };
    for (const auto off : { Off::deactivated, Off::noBlockBetween })
        for (const auto& name : names)
            for (const bool write : { false, true })
            {
                SCOPED_TRACE (testing::Message() << name << (off == Off::deactivated ? ", processor deactivated" : ", no block between")
                                                 << (write ? ", a control written after the program" : ""));
                auto host = reopenAsArdour (session, false, true);
                ASSERT_NE (host, nullptr);
                ASSERT_TRUE (blocksLater (*host, 4));
                if (off == Off::deactivated)
                    host->stopAudio();
                else
                    host->holdAudio (true);

                host->chooseProgram (host->programValue (host->programIndex (name)));
                auto expected = programs[name];
                if (write)
                {
                    hostWrites (*host, depth, written);
                    expected[static_cast<size_t> (depth)] = written;
                }
                // The host's reads, then its save: each read pushes what the
                // host holds of a control it marked.
                readEveryControl (*host);
                readEveryControl (*host);
                EXPECT_EQ (differing (pluginValues (*host), expected), 0) << "of the saved values are not the program's" << ": "
                    << differences (pluginValues (*host), expected);

                // Running again: the blocks tell the host, and the next save
                // agrees with it.
                if (off == Off::deactivated)
                    host->startAudio();
                else
                    host->holdAudio (false);
                ASSERT_TRUE (blocksLater (*host, 4));
                readEveryControl (*host);
                ASSERT_TRUE (blocksLater (*host, 2));
                const auto saved = pluginValues (*host);
                EXPECT_EQ (differing (saved, expected), 0) << "of the values saved once running again are not the program's" << ": "
                    << differences (saved, expected);
                EXPECT_EQ (differing (heldValues (*host), saved), 0) << "of the host's copy differ from the plug-in" << ": "
                    << differences (heldValues (*host), saved);
                EXPECT_TRUE (noMisplacedCallbacks (*host)) << describe (host->misplacedCallbacks());
            }
}

namespace
{
// The plug-in's state on a factory program, saved by a host of its own.
void savedProgram (const std::string& name, std::vector<char>& componentState, std::vector<char>& controllerState)
{
    RawVST3Host saved (RawVST3Host::builtBundle());
    ASSERT_TRUE (saved.isLoaded()) << saved.loadError();
    ASSERT_GE (saved.programIndex (name), 0) << name;
    saved.chooseProgram (saved.programValue (saved.programIndex (name)));
    componentState = saved.getComponentState();
    controllerState = saved.getControllerState();
}

// Runs the host's loop until the plug-in holds `value` at `index`.
::testing::AssertionResult pluginHolds (RawVST3Host& host, int index, double value)
{
    if (host.pumpUntil ([&] { return pluginValues (host)[static_cast<size_t> (index)] == value; }, 5000))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "parameter " << index << ": the plug-in holds " << pluginValues (host)[static_cast<size_t> (index)]
                                         << ", the host wrote " << value;
}
} // namespace

// What a host holds of a value is known only from what it did. One that
// reads the controller's copy after a program or a state load shows the new
// value in its controls; one that passes no output parameter changes is
// never told by a block, and runs on. A write of the earlier value from
// either is the user's own (a reset to default, a switch clicked back, a
// typed value), and is taken every time, whether the plug-in runs or not:
// Depth and a Guard point's switch, written back and forth three times after
// Double S. The controller's copy, which such a host shows, follows.
TEST (HostOrders, AWriteOfTheEarlierValueIsTakenInEveryKindOfHost)
{
    constexpr int depth = 1, guardSwitch = 74;
    std::vector<char> componentState, controllerState;
    ASSERT_NO_FATAL_FAILURE (savedProgram ("Double S", componentState, controllerState));
    enum class Kind
    {
        readsTheController,
        neverHandsTheControllerTheState,
        passesNoOutputChanges
    };
    const struct
    {
        Kind kind;
        bool running, stateLoad;
        const char* name;
    } cases[] = {
        { Kind::readsTheController, false, false, "a host that reads the controller, deactivated, a program" },
        { Kind::readsTheController, false, true, "a host that reads the controller, deactivated, a state load" },
        { Kind::neverHandsTheControllerTheState, false, true, "a host that never hands the controller the state, deactivated" },
        { Kind::neverHandsTheControllerTheState, true, true, "a host that never hands the controller the state, running" },
        { Kind::passesNoOutputChanges, true, false, "a running host that passes no output changes, a program" },
        { Kind::passesNoOutputChanges, true, true, "a running host that passes no output changes, a state load" },
    };
    // Each case on its own: one that fails leaves the others to run.
    const auto check = [&] (const auto& c) {
        SCOPED_TRACE (c.name);
        RawVST3Host host (RawVST3Host::builtBundle(), RawVST3Host::RunLoopOffer::frameOnly,
                          c.kind == Kind::neverHandsTheControllerTheState ? RawVST3Host::ComponentStateToController::never
                                                                          : RawVST3Host::ComponentStateToController::handed);
        ASSERT_TRUE (host.isLoaded()) << host.loadError();
        host.passesOutputChanges = c.kind != Kind::passesNoOutputChanges;
        host.startAudio();
        ASSERT_TRUE (blocksLater (host, 4));
        if (! c.running)
            host.stopAudio();
        const auto earlier = pluginValues (host);

        if (c.stateLoad)
            host.setState (componentState, controllerState);
        else
            host.chooseProgram (host.programValue (host.programIndex ("Double S")));
        if (c.running)
        {
            ASSERT_TRUE (blocksLater (host, 4));
        }
        // The host's controls read the controller's copy.
        if (c.kind != Kind::passesNoOutputChanges)
            host.hostValues (numParameters);
        const auto changed = pluginValues (host);
        for (const int index : { depth, guardSwitch })
            ASSERT_NE (changed[static_cast<size_t> (index)], earlier[static_cast<size_t> (index)]) << "Double S changes parameter " << index;

        for (int round = 0; round < 3; ++round)
            for (const int index : { depth, guardSwitch })
                for (const auto* values : { &earlier, &changed })
                {
                    SCOPED_TRACE (testing::Message() << "round " << round << ", parameter " << index
                                                     << (values == &earlier ? ", the earlier value" : ", the program's value"));
                    const double value = (*values)[static_cast<size_t> (index)];
                    hostWrites (host, index, value);
                    ASSERT_TRUE (pluginHolds (host, index, value));
                    EXPECT_EQ (host.hostValues (numParameters)[static_cast<size_t> (index)], value) << "the controller's copy";
                }
        EXPECT_TRUE (noMisplacedCallbacks (host)) << describe (host.misplacedCallbacks());
    };
    for (const auto& c : cases)
        check (c);
}

// A host that keeps its own copy of the values, hands the controller a state
// it loaded and does not read the values back from it: its copy still holds
// what it wrote before the load, which it pushes into the controller at its
// next reads (a save reads every control). The loaded state stays, and once
// blocks run the host's copy learns it; deactivated, and with no block
// between the load and the save.
TEST (HostOrders, AStateLoadedIntoAHostThatKeepsItsCopyAndDoesNotReadItBackSurvivesItsSave)
{
    constexpr int depth = 1;
    constexpr double written = 0.3125;
    std::vector<char> componentState, controllerState;
    ASSERT_NO_FATAL_FAILURE (savedProgram ("Double S", componentState, controllerState));
    for (const bool deactivated : { true, false })
    {
        SCOPED_TRACE (deactivated ? "deactivated" : "no block between");
        RawVST3Host host (RawVST3Host::builtBundle(), RawVST3Host::RunLoopOffer::frameOnly,
                          RawVST3Host::ComponentStateToController::handedWithoutReread);
        ASSERT_TRUE (host.isLoaded()) << host.loadError();
        host.pushesItsCopyOnRead = true;
        host.startAudio();
        ASSERT_TRUE (blocksLater (host, 4));
        hostWrites (host, depth, written);
        ASSERT_TRUE (pluginHolds (host, depth, written));
        ASSERT_TRUE (blocksLater (host, 2));
        if (deactivated)
            host.stopAudio();
        else
            host.holdAudio (true);

        host.setState (componentState, controllerState);
        const auto loaded = pluginValues (host);
        ASSERT_NE (loaded[static_cast<size_t> (depth)], written);
        readEveryControl (host);
        readEveryControl (host);
        EXPECT_EQ (differing (pluginValues (host), loaded), 0) << "of the loaded values were lost to the save" << ": "
                                                              << differences (pluginValues (host), loaded);

        if (deactivated)
            host.startAudio();
        else
            host.holdAudio (false);
        ASSERT_TRUE (blocksLater (host, 4));
        readEveryControl (host);
        ASSERT_TRUE (blocksLater (host, 2));
        EXPECT_EQ (differing (pluginValues (host), loaded), 0) << "of the loaded values were lost once running" << ": "
                                                              << differences (pluginValues (host), loaded);
        EXPECT_EQ (differing (heldValues (host), loaded), 0) << "of the host's copy differ from the plug-in" << ": "
                                                            << differences (heldValues (host), loaded);
        EXPECT_TRUE (noMisplacedCallbacks (host)) << describe (host.misplacedCallbacks());
    }
}

// A block reports a value the plug-in changed on its own (here a program's
// Depth) and, before the next block, the user writes that value in the host:
// after the call has returned but before the host has taken the call's
// output into its copy (which then takes the reported value after the
// write), or just after. The plug-in keeps the write, and the next block
// tells the host so: its copy, the controller's and the plug-in agree on the
// write. A host that hands reported values back (Ardour 7.3) hands the
// older value back in the next block, after the write; that is its stale
// copy, not a write.
TEST (HostOrders, AHostWriteThatCrossesABlocksReportEndsInTheHostAsThePlugInHoldsIt)
{
    constexpr int depth = 1;
    constexpr double written = 0.3125;
    for (const bool handsBack : { false, true })
        for (const bool beforeTheHostTakesTheOutput : { true, false })
        {
            SCOPED_TRACE (testing::Message() << (handsBack ? "a host that hands reported values back" : "a host that takes them")
                                             << (beforeTheHostTakesTheOutput ? ", written before it takes the output"
                                                                             : ", written after it took the output"));
            RawVST3Host host (RawVST3Host::builtBundle());
            ASSERT_TRUE (host.isLoaded()) << host.loadError();
            host.handsEditsBack = handsBack;
            host.prepareAudio (44100.0, 256);
            const std::vector<std::vector<float>> silence (2, std::vector<float> (256, 0.0f));
            host.render (silence);
            // What a quiet block of JUCE's wrapper allocates (see
            // TheFirstBlockOnANewAudioThreadAllocatesNoMoreThanAnyOther).
            host.resetHeapOperationsInProcess();
            host.render (silence);
            const auto wrappersShare = host.heapOperationsInProcess();

            host.chooseProgram (host.programValue (host.programIndex ("Double S")));
            ASSERT_NE (pluginValues (host)[depth], written);
            host.resetHeapOperationsInProcess();
            if (beforeTheHostTakesTheOutput)
            {
                host.betweenProcessAndOutput = [&] {
                    host.betweenProcessAndOutput = nullptr;
                    hostWrites (host, depth, written);
                };
                host.render (silence);
                ASSERT_EQ (host.betweenProcessAndOutput, nullptr) << "the write was made";
            }
            else
            {
                host.render (silence);
                hostWrites (host, depth, written);
            }
            for (int block = 0; block < 3; ++block)
            {
                host.render (silence);
                host.pump (10);
            }
            EXPECT_LE (host.heapOperationsInProcess(), wrappersShare) << "the blocks that report, take the hand-back and report again";
            EXPECT_EQ (pluginValues (host)[depth], written) << "what the plug-in holds";
            EXPECT_EQ (host.heldValue (host.parameterId (depth)), written) << "the host's copy";
            EXPECT_EQ (host.hostValues (numParameters)[depth], written) << "the controller's copy";
            EXPECT_TRUE (noMisplacedCallbacks (host)) << describe (host.misplacedCallbacks());
        }
}

// A host may run a block on its UI thread, which with the editor on screen is
// JUCE's message thread (an offline render, a flush). The values a program
// changed still reach the host only as that call's output, read after it,
// never as edits or any other call from inside it.
TEST (HostOrders, ABlockOnTheHostsUiThreadReportsAProgramAsItsOutputOnly)
{
    for (const char* name : { "Double S", "Triple S" })
    {
        SCOPED_TRACE (name);
        auto host = ardourLikeHost (false);
        ASSERT_TRUE (showEditor (*host));
        host->prepareAudio (44100.0, 256);
        const std::vector<std::vector<float>> silence (2, std::vector<float> (256, 0.0f));
        host->render (silence);
        host->pump (100);
        host->clearCallbacks();

        host->chooseProgram (host->programValue (host->programIndex (name)));
        host->render (silence);
        EXPECT_EQ (countEdits (host->callbacks()), 0) << describe (host->callbacks());
        EXPECT_TRUE (noMisplacedCallbacks (*host)) << describe (host->misplacedCallbacks());
        const auto values = pluginValues (*host);
        EXPECT_EQ (differing (heldValues (*host), values), 0) << "of the host's values differ from the plug-in's after the block" << ": "
                    << differences (heldValues (*host), values);
    }
}

// A host may run the blocks on a thread that never ran one before (a new audio
// thread after a device change, or each render on a thread of its own). The
// first block there allocates and frees no more than any other: a
// thread-local variable of a library the host loaded gets its memory at a
// thread's first use of it, so the audio path reads none. (JUCE 7.0.5's VST3
// wrapper copies its channel maps with a small allocation per call, the same
// on every thread: that is the share measured on a thread that has run
// blocks before.)
TEST (HostOrders, TheFirstBlockOnANewAudioThreadAllocatesNoMoreThanAnyOther)
{
    RawVST3Host host (RawVST3Host::builtBundle());
    ASSERT_TRUE (host.isLoaded()) << host.loadError();
    host.prepareAudio (44100.0, 256);
    const std::vector<std::vector<float>> silence (2, std::vector<float> (1024, 0.0f));
    host.render (silence);
    host.resetHeapOperationsInProcess();
    host.render (silence);
    const auto wrappersShare = host.heapOperationsInProcess();
    EXPECT_LE (wrappersShare, 4u) << "JUCE's wrapper: an allocation and a free per input bus";
    for (int thread = 0; thread < 3; ++thread)
    {
        host.resetHeapOperationsInProcess();
        std::thread ([&] { host.render (silence); }).join();
        EXPECT_EQ (host.heapOperationsInProcess(), wrappersShare) << "on new thread " << thread;
    }
}

// A host reads the latency once it has set up processing at a rate, before it
// activates the plug-in (JUCE's hosting does), or after: either way it is the
// rate's from the start, with no notice, and nothing calls the host from
// inside its setupProcessing or setActive, also with the editor on screen
// (the host's UI thread is then JUCE's message thread, where a notice would
// go straight out).
TEST (HostOrders, TheLatencyOfARateIsKnownOnceTheHostSetsUpProcessing)
{
    const struct
    {
        double rate;
        int latency;
    } cases[] = { { 16000.0, 2048 }, { 44100.0, 4096 }, { 96000.0, 8192 }, { 192000.0, 16384 } };
    for (const bool editor : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.rate << " Hz" << (editor ? ", editor on screen" : ""));
            RawVST3Host host (RawVST3Host::builtBundle());
            ASSERT_TRUE (host.isLoaded()) << host.loadError();
            if (editor)
            {
                ASSERT_TRUE (showEditor (host));
            }
            host.setUpProcessing (c.rate, 512);
            EXPECT_EQ (host.latencySamples(), c.latency) << "once set up";
            host.prepareAudio (c.rate, 512);
            EXPECT_EQ (host.latencySamples(), c.latency) << "once active";
            host.pump (100);
            EXPECT_TRUE (noMisplacedCallbacks (host)) << describe (host.misplacedCallbacks());
        }
}

// Ardour 7.3 loading a user preset: it holds its lock around the state load
// that its restartComponent takes. The load ends (no request to re-read from
// inside it), the controller says it took the state, and the host, reading the
// values itself then, holds the preset's values when its call returns.
TEST (HostOrders, AUserPresetLoadsUnderTheHostsLockWithoutAFreeze)
{
    std::vector<char> componentState, controllerState;
    ASSERT_NO_FATAL_FAILURE (savedProject (componentState, controllerState));
    for (const bool processing : { true, false })
    {
        SCOPED_TRACE (processing ? "processing" : "not processing");
        auto host = ardourLikeHost (processing);
        host->setState (componentState, controllerState);
        EXPECT_EQ (count (host->callbacks(), "freeze"), 0) << describe (host->callbacks());
        EXPECT_EQ (host->lastComponentStateResult, Steinberg::kResultOk);
        EXPECT_EQ (heldValues (*host), pluginValues (*host)) << "the host's view when its call returns";
        host->pump (300);
        EXPECT_TRUE (noMisplacedCallbacks (*host)) << describe (host->misplacedCallbacks());
    }
}

// A host that never hands the controller the component's state and offers no
// run loop outside an editor (Carla's): after a state load its controller's
// copy, which the host reads its values from, holds the loaded values when the
// load returns, whether it processes or not, or prepares to process after the
// load (Carla does at the end of loading a project). Nothing calls the host
// while no editor is on screen; its own view takes the values as the editor
// opens.
TEST (HostOrders, AHostThatNeverHandsTheControllerTheStateLearnsTheLoadedValues)
{
    std::vector<char> componentState, controllerState;
    ASSERT_NO_FATAL_FAILURE (savedProject (componentState, controllerState));
    enum class Audio
    {
        processing,
        notProcessing,
        preparingAfterTheLoad
    };
    for (const auto audio : { Audio::processing, Audio::notProcessing, Audio::preparingAfterTheLoad })
    {
        SCOPED_TRACE (testing::Message() << "audio " << static_cast<int> (audio));
        RawVST3Host host (RawVST3Host::builtBundle(), RawVST3Host::RunLoopOffer::frameOnly,
                          RawVST3Host::ComponentStateToController::never);
        ASSERT_TRUE (host.isLoaded()) << host.loadError();
        if (audio == Audio::processing)
            host.startAudio();
        host.setState (componentState, controllerState);
        if (audio == Audio::preparingAfterTheLoad)
            host.startAudio();
        const auto loaded = pluginValues (host);
        ASSERT_EQ (loaded[7], 0.25) << "the saved project's value";
        EXPECT_EQ (host.hostValues (numParameters), loaded) << "the controller's copy";
        EXPECT_FALSE (askedToRereadValues (host.callbacks())) << describe (host.callbacks());
        ASSERT_TRUE (showEditor (host));
        EXPECT_TRUE (hostLearns (host, loaded, 5000));
        EXPECT_TRUE (noMisplacedCallbacks (host)) << describe (host.misplacedCallbacks());
    }
}

// Ardour 7.3 loading a user preset into a running instance, and the user
// setting a switch from the host in the first process call after it: the
// write is taken, with the transport rolling (JUCE's controller then hands
// the host's writes to the processor only through the blocks' queues) and
// stopped, though the host wrote that same value before the load. A switch
// written before the load and not since keeps the preset's value, once the
// host has handed that write over every way it sends it: with the transport
// stopped the plug-in takes it from the controller at once, but the host's
// audio thread still hands its copy over with its next block, and a copy that
// block brings after the load is the host's last word (see
// AWriteQueuedBeforeALiveStateLoadComesAfterItAndTheHostIsAskedToReread).
TEST (HostOrders, AWriteInTheFirstProcessCallAfterALiveStateLoadIsTaken)
{
    constexpr int delta = 8, sidechain = 9;
    std::vector<char> componentState, controllerState;
    ASSERT_NO_FATAL_FAILURE (savedPreset (delta, 1.0, componentState, controllerState));
    for (const bool rolling : { true, false })
    {
        SCOPED_TRACE (rolling ? "the transport rolls" : "the transport is stopped");
        auto host = ardourLikeHost (false);
        host->playing = rolling;
        host->startAudio();
        // Read from a saved state through a new instance. The waits are
        // ceilings for a sanitized build on a loaded machine: each ends as
        // soon as its condition holds.
        const auto valueOf = [&] (int index) { return pluginValues (*host)[static_cast<size_t> (index)]; };
        for (int round = 0; round < 5; ++round)
        {
            SCOPED_TRACE (testing::Message() << "round " << round);
            hostWrites (*host, delta, 0.0);
            hostWrites (*host, sidechain, 1.0);
            ASSERT_TRUE (host->pumpUntil ([&] { return valueOf (delta) == 0.0 && valueOf (sidechain) == 1.0; }, 10000))
                << "the plug-in holds delta " << valueOf (delta) << ", sidechain " << valueOf (sidechain);
            // The user's write before the load, as the host queues it.
            hostWrites (*host, delta, 1.0);
            ASSERT_TRUE (host->pumpUntil ([&] { return valueOf (delta) == 1.0; }, 10000)) << "the plug-in holds " << valueOf (delta);
            // The host's audio thread has handed these writes over too: with
            // the transport stopped the waits above end without it (and
            // under load it may not have run since).
            ASSERT_TRUE (host->pumpUntil ([&] { return ! host->hasQueuedChanges(); }, 10000));
            // The load, and the user's write before the next process call.
            host->holdAudio (true);
            const int blocks = host->blocksProcessed();
            host->setState (componentState, controllerState);
            ASSERT_EQ (valueOf (delta), 1.0) << "the loaded state";
            ASSERT_EQ (valueOf (sidechain), 0.0) << "the loaded state";
            hostWrites (*host, delta, 0.0);
            host->holdAudio (false);
            ASSERT_TRUE (host->pumpUntil ([&] { return host->blocksProcessed() > blocks + 2; }, 10000));
            EXPECT_EQ (valueOf (delta), 0.0) << "the host's write in the first process call after the load";
            EXPECT_EQ (valueOf (sidechain), 0.0) << "the switch written before the load";
            EXPECT_EQ (host->controlValue (host->parameterId (delta)), 0.0);
            EXPECT_EQ (host->controlValue (host->parameterId (sidechain)), 0.0);
        }
        EXPECT_TRUE (noMisplacedCallbacks (*host)) << describe (host->misplacedCallbacks());
    }
}

// Ardour 7.3 choosing a factory program: what it saves and shows of each
// parameter are its own controls, which neither the controller's copy nor a
// process call's output reaches; only its reading of every value again does.
// With the plug-in's window open it is asked to re-read after its call, and
// its controls hold the plug-in's values. With the window closed nothing
// calls it and they stay as they were (its copy has the program); they take
// the program's values as the window opens.
TEST (HostOrders, AfterAProgramTheHostChoseItsOwnControlsHoldThePlugInsValues)
{
    for (const bool processing : { true, false })
        for (const bool windowOpen : { true, false })
        {
            SCOPED_TRACE (testing::Message() << (processing ? "processing" : "not processing")
                                             << (windowOpen ? ", the plug-in's window open" : ", its window closed"));
            auto host = ardourLikeHost (processing);
            if (windowOpen)
            {
                ASSERT_TRUE (showEditor (*host));
            }
            for (const char* name : { "Double S", "Triple S" })
            {
                SCOPED_TRACE (name);
                host->clearCallbacks();
                const auto controlsBefore = controlValues (*host);
                host->chooseProgram (host->programValue (host->programIndex (name)));
                const auto values = pluginValues (*host);
                EXPECT_EQ (host->hostValues (numParameters), values) << "the controller's copy";
                if (! windowOpen)
                {
                    EXPECT_EQ (controlValues (*host), controlsBefore) << "nothing told the host";
                    EXPECT_FALSE (askedToRereadValues (host->callbacks())) << describe (host->callbacks());
                    ASSERT_TRUE (showEditor (*host));
                }
                EXPECT_TRUE (host->pumpUntil ([&] { return controlValues (*host) == values; }, 10000))
                    << differing (controlValues (*host), values) << " of the host's controls differ from the plug-in's values: "
                    << differences (controlValues (*host), values);
                // The host hands what it re-read back to the processor with its
                // next block; the user's next choice comes after that block. (One
                // before it would be followed by the values of this program, the
                // host's writes after the choice, which the plug-in takes.)
                const int blocks = host->blocksProcessed();
                if (processing)
                {
                    ASSERT_TRUE (host->pumpUntil ([&] { return host->blocksProcessed() > blocks + 2; }, 10000));
                }
                if (! windowOpen)
                    host->closeEditor();
            }
            EXPECT_TRUE (noMisplacedCallbacks (*host)) << describe (host->misplacedCallbacks());
        }
}

// Ardour 7.3 queues a value its user sets for its audio thread. A user preset
// loaded before the next block (a control surface, a script, a fast user):
// Ardour re-reads the loaded values into its view and its controls, handing
// those to the processor straight away, and its audio thread then appends the
// older queued write after them, so the first block after the load brings both
// points, the older last. The plug-in takes the last point, as the host
// ordered them; the host's view follows it, not its saved control. With the
// plug-in's window open the host is asked to read every value again after
// that block, from its run loop; with it closed nothing calls the host.
TEST (HostOrders, AWriteQueuedBeforeALiveStateLoadComesAfterItAndTheHostIsAskedToReread)
{
    constexpr int delta = 8;
    std::vector<char> componentState, controllerState;
    ASSERT_NO_FATAL_FAILURE (savedPreset (delta, 1.0, componentState, controllerState));
    for (const bool windowOpen : { true, false })
    {
        SCOPED_TRACE (windowOpen ? "the plug-in's window open" : "its window closed");
        auto host = ardourLikeHost (false);
        host->playing = true;
        host->startAudio();
        if (windowOpen)
        {
            ASSERT_TRUE (showEditor (*host));
        }
        const auto valueOf = [&] (int index) { return pluginValues (*host)[static_cast<size_t> (index)]; };
        hostWrites (*host, delta, 0.0);
        ASSERT_TRUE (host->pumpUntil ([&] { return valueOf (delta) == 0.0; }, 10000));
        ASSERT_TRUE (host->pumpUntil ([&] { return host->blocksProcessed() > 4; }, 10000));

        // The user's write, queued, and the load before the next block.
        host->holdAudio (true);
        const int blocks = host->blocksProcessed();
        hostWrites (*host, delta, 0.0);
        host->setState (componentState, controllerState);
        ASSERT_EQ (valueOf (delta), 1.0) << "the loaded state";
        // The request that follows any load, before the block.
        if (windowOpen)
        {
            ASSERT_TRUE (host->pumpUntil ([&] { return askedToRereadValues (host->callbacks()); }, 10000));
        }
        host->clearCallbacks();
        host->holdAudio (false);
        ASSERT_TRUE (host->pumpUntil ([&] { return host->blocksProcessed() > blocks + 2; }, 10000));
        if (windowOpen)
        {
            EXPECT_TRUE (host->pumpUntil ([&] { return askedToRereadValues (host->callbacks()); }, 10000))
                << describe (host->callbacks());
            // What the host makes of its reading is its own: where its view
            // and the controller's copy still differ it hands the copy back,
            // and the plug-in takes that too. Its view ends where the plug-in is.
            EXPECT_TRUE (host->pumpUntil ([&] { return host->heldValue (host->parameterId (delta)) == valueOf (delta); }, 10000))
                << "the host holds " << host->heldValue (host->parameterId (delta)) << ", the controller's copy "
                << host->editController().getParamNormalized (host->parameterId (delta)) << ", the plug-in " << valueOf (delta);
        }
        else
        {
            EXPECT_EQ (valueOf (delta), 0.0) << "the host's last point in the first block after the load";
            EXPECT_EQ (host->heldValue (host->parameterId (delta)), 0.0) << "the host's own view";
            EXPECT_FALSE (askedToRereadValues (host->callbacks())) << describe (host->callbacks());
        }
        EXPECT_TRUE (noMisplacedCallbacks (*host)) << describe (host->misplacedCallbacks());
    }
}

// A host takes what a block reported into the controller's copy on its own
// loop, later. A write it makes in between (right after the block that
// reported a program, before its loop has run) is its last word: the older
// report never goes over it, and the plug-in, the controller's copy and the
// host's view end on the write.
TEST (HostOrders, AWriteMadeBeforeTheHostsLoopTakesInAReportedProgramStays)
{
    RawVST3Host host (RawVST3Host::builtBundle());
    ASSERT_TRUE (host.isLoaded()) << host.loadError();
    host.prepareAudio (44100.0, 256);
    HostThread audio;
    const std::vector<std::vector<float>> silence (2, std::vector<float> (256, 0.0f));
    const auto block = [&] { audio.run ([&] { host.render (silence); }); };
    const auto id = host.parameterId (1);
    block();
    host.pump (50);

    host.chooseProgram (host.programValue (host.programIndex ("Double S")));
    ASSERT_NE (pluginValues (host)[1], 0.25) << "the program's value differs from the write";
    block();
    hostWrites (host, 1, 0.25);
    host.pump (50);
    EXPECT_EQ (pluginValues (host)[1], 0.25) << "after the host's loop";
    for (int i = 0; i < 4; ++i)
        block();
    host.pump (50);
    EXPECT_EQ (pluginValues (host)[1], 0.25) << "after the blocks";
    EXPECT_EQ (host.heldValue (id), 0.25) << "the host's own view";
    EXPECT_EQ (host.editController().getParamNormalized (id), 0.25) << "the controller's copy";
    host.stopAudio();
    EXPECT_TRUE (noMisplacedCallbacks (host)) << describe (host.misplacedCallbacks());
}

// Ardour 7.3 reopening a session saved on a factory program, saving it and
// reopening it again, ten times: each save is the first, byte for byte, its
// history among it (a program the host chooses is no step of the user's, and
// a state load restores the saved history as it was).
TEST (HostOrders, ASessionReopenedOnAProgramTenTimesKeepsItsStateByteForByte)
{
    auto first = ardourLikeHost();
    const double program = first->programValue (first->programIndex ("Double S"));
    first->chooseProgram (program);
    // The host takes the program in (a block's report, and the host's
    // hand-back of it with the next block) before the user's write, whatever
    // the audio thread's timing: a write in the block that hands a report
    // back is an order of its own, not this test's.
    const double programsValue = pluginValues (*first)[1];
    ASSERT_TRUE (first->pumpUntil ([&] { return first->heldValue (first->parameterId (1)) == programsValue; }, 10000));
    ASSERT_TRUE (blocksLater (*first, 2));
    hostWrites (*first, 1, 0.25);
    ASSERT_TRUE (first->pumpUntil ([&] { return pluginValues (*first)[1] == 0.25; }, 10000)) << "the plug-in holds " << pluginValues (*first)[1];
    auto session = saveSession (*first, program);
    first.reset();
    const auto saved = session.componentState;
    for (int reopen = 0; reopen < 10; ++reopen)
    {
        SCOPED_TRACE (testing::Message() << "reopen " << reopen);
        auto host = reopenAsArdour (session, false);
        ASSERT_TRUE (host->pumpUntil ([&] { return host->blocksProcessed() > 8; }, 10000));
        host->pump (100);
        session = saveSession (*host, program);
        ASSERT_EQ (session.componentState, saved);
        EXPECT_TRUE (noMisplacedCallbacks (*host)) << describe (host->misplacedCallbacks());
    }
}

// The host lets the plug-in go while a request to re-read the values waits
// (a program chosen, the host's run loop not yet run), each way hosts do,
// running its loop between the steps with the plug-in's window still open:
// the SDK's hosting disconnects, terminates the component, then the
// controller; Ardour 7.3 disconnects, clears the controller's handler, then
// terminates; another host terminates the controller first, holding its own
// lock (the one its restartComponent takes) around it or not; and Ardour 7.3
// removes an insert with no call to the plug-in at all, closing its window,
// while another instance's window keeps the host's run loop driving JUCE's
// messages. Nothing calls the host once it has begun, and nothing hangs.
TEST (HostOrders, NothingCallsTheHostOnceItBeginsToLetThePlugInGo)
{
    using Teardown = RawVST3Host::Teardown;
    const struct
    {
        const char* name;
        Teardown order;
        bool underItsLock;
    } orders[] = { { "the SDK's order", Teardown::sdk, false },
                   { "Ardour's order", Teardown::ardour, false },
                   { "terminated first", Teardown::terminateFirst, false },
                   { "terminated first under the host's lock", Teardown::terminateFirst, true } };
    for (const auto& o : orders)
    {
        SCOPED_TRACE (o.name);
        RawVST3Host host (RawVST3Host::builtBundle(), RawVST3Host::RunLoopOffer::frameOnly);
        ASSERT_TRUE (host.isLoaded()) << host.loadError();
        host.locksAroundItsCalls = o.underItsLock;
        host.terminatesUnderItsLock = o.underItsLock;
        host.startAudio();
        ASSERT_TRUE (showEditor (host));
        host.chooseProgram (host.programValue (host.programIndex ("Double S")));
        // Deactivated first, as hosts do.
        host.stopAudio();
        // The request waits: only the editor's tick delivers it, on the
        // host's thread, which has not run its loop since.
        ASSERT_FALSE (askedToRereadValues (host.callbacks())) << describe (host.callbacks());
        // The first step that lets the plug-in go closes its way to the host
        // there and then: the gate gives the handler's references back as it
        // closes, and one left open still holds them.
        const auto closed = [&] { EXPECT_EQ (host.referencesHeld().handler, 0) << "the host's handler, held after the step"; };
        const auto between = [&] { host.pump (100); };
        switch (o.order)
        {
            case Teardown::sdk:
                host.disconnect();
                closed();
                between();
                host.terminateComponent();
                between();
                break;
            case Teardown::ardour:
                host.disconnect();
                closed();
                between();
                host.clearHandler();
                between();
                break;
            case Teardown::terminateFirst:
                host.terminateController();
                closed();
                between();
                break;
        }
        host.teardown = o.order;
        host.terminate();
        host.pump (100);
        EXPECT_TRUE (noMisplacedCallbacks (host)) << describe (host.misplacedCallbacks());
    }

    SCOPED_TRACE ("removed with no call to the plug-in");
    RawVST3Host other (RawVST3Host::builtBundle(), RawVST3Host::RunLoopOffer::frameOnly);
    ASSERT_TRUE (other.isLoaded()) << other.loadError();
    ASSERT_TRUE (showEditor (other, 40, 600));
    {
        auto removed = ardourLikeHost();
        // JUCE's messages run from the other host's loop, which drives them.
        ASSERT_TRUE (removed->openEditor (40, 40));
        const auto toolbar = EditorLayout::toolbar (919, 1.0f);
        const auto presetArea = toolbar.presetBox.getUnion (toolbar.nextPreset);
        ASSERT_TRUE (other.pumpUntil ([&] {
            removed->pump (10);
            return startup_curtain::goneFrom (shown (*removed, presetArea));
        }, 20000)) << "the removed instance's editor comes up";
        removed->chooseProgram (removed->programValue (removed->programIndex ("Triple S")));
        removed->removeWithoutTerminating();
        removed->closeEditor();
        other.pump (300);
        removed->pump (100);
        EXPECT_TRUE (noMisplacedCallbacks (*removed)) << describe (removed->misplacedCallbacks());
    }
    EXPECT_TRUE (noMisplacedCallbacks (other)) << describe (other.misplacedCallbacks());
}

// A host counts the references the plug-in takes of its component handler
// and its application context: once it has terminated and released the
// plug-in, in each order hosts let go, every one is given back, with the
// editor open until then or never opened, and with a request to re-read still
// waiting. (Not so the editor frame's: JUCE 7.0.5's client asks the frame for
// its run loop as the view is attached and again as it is removed, and gives
// neither reference back.)
TEST (HostOrders, EveryReferenceOfTheHostsObjectsIsGivenBackOnceThePlugInIsReleased)
{
    using Teardown = RawVST3Host::Teardown;
    for (const auto order : { Teardown::sdk, Teardown::ardour, Teardown::terminateFirst })
        for (const bool editorOpen : { true, false })
        {
            SCOPED_TRACE (testing::Message() << "teardown " << static_cast<int> (order)
                                             << (editorOpen ? ", the editor open" : ", no editor"));
            RawVST3Host host (RawVST3Host::builtBundle());
            ASSERT_TRUE (host.isLoaded()) << host.loadError();
            host.startAudio();
            if (editorOpen)
            {
                ASSERT_TRUE (showEditor (host));
            }
            ASSERT_GT (host.referencesHeld().handler, 0) << "the plug-in holds the host's handler while it runs";
            host.chooseProgram (host.programValue (host.programIndex ("Double S")));
            host.teardown = order;
            host.terminate();
            const auto held = host.referencesHeld();
            EXPECT_EQ (held.handler, 0) << "of the component handler";
            EXPECT_EQ (held.application, 0) << "of the application context";
        }
}

// Ardour 7.3's GUI reopening a session saved on a factory program and left
// unmodified: it makes the plug-in's view though no window is open, sets the
// saved program, queues its saved values and loads the state. Nothing is
// asked of it while the view has no window (the editor behind it ticks on a
// thread of JUCE's own); once the window opens it is asked to re-read, and
// finds what it holds: nothing marks the program modified, and the editor
// writes nothing of its own (its knobs show the program's values as they
// are).
TEST (HostOrders, ASessionReopenedOnAProgramWithTheViewMadeIsNotModified)
{
    auto first = ardourLikeHost();
    ASSERT_TRUE (showEditor (*first));
    const double program = first->programValue (first->programIndex ("Double S"));
    first->chooseProgram (program);
    ASSERT_TRUE (hostLearns (*first, pluginValues (*first), 5000));
    const auto session = saveSession (*first, program);
    first.reset();

    // Another instance's window on screen meanwhile: the host's run loop
    // drives JUCE's messages, the editor's behind the view made among them.
    RawVST3Host other (RawVST3Host::builtBundle(), RawVST3Host::RunLoopOffer::frameOnly);
    ASSERT_TRUE (other.isLoaded()) << other.loadError();
    ASSERT_TRUE (showEditor (other, 40, 600));
    auto second = reopenAsArdour (session, true);
    ASSERT_TRUE (second != nullptr) << "the host makes the plug-in's view";
    ASSERT_TRUE (other.pumpUntil ([&] { return second->blocksProcessed() > 8; }, 10000));
    other.pump (300); // the made editor's ticks
    EXPECT_FALSE (askedToRereadValues (second->callbacks())) << describe (second->callbacks());
    second->closeEditor();
    other.closeEditor();
    ASSERT_TRUE (showEditor (*second));
    EXPECT_TRUE (second->pumpUntil ([&] { return askedToRereadValues (second->callbacks()); }, 10000))
        << "the request of the load, once the window is open: " << describe (second->callbacks());
    const auto calls = second->callbacks();
    EXPECT_EQ (countEdits (calls), 0) << describe (calls);
    EXPECT_FALSE (second->isProgramModified()) << describe (calls);
    EXPECT_EQ (differing (pluginValues (*second), session.view), 0) << "of the plug-in's values are not the session's" << ": "
                    << differences (pluginValues (*second), session.view);
    EXPECT_TRUE (noMisplacedCallbacks (*second)) << describe (second->misplacedCallbacks());
}

// A host stepping through programs and loading projects while it does not
// process (its user pressing the next-program key, say), with the plug-in's
// window open: each choice and load asks the host to re-read, from its own
// run loop, between the host's calls and never inside one. A request must
// never choose the program it read before that again, nor write the values
// it read then back into the plug-in: what the host chose or loaded last is
// what the plug-in holds.
TEST (HostOrders, ProgramsAndLoadsInQuickSuccessionWithoutProcessingStayChosen)
{
    std::vector<char> componentState, controllerState;
    ASSERT_NO_FATAL_FAILURE (savedProject (componentState, controllerState));
    // The project ("Triple S" with one value changed) and three other
    // programs (JUCE's controller does not choose the current program again).
    const std::vector<std::string> names { "the project", "Default", "Double S", "Double Notch" };
    const auto choose = [&] (RawVST3Host& host, size_t which) {
        if (which == 0)
            host.setState (componentState, controllerState);
        else
            host.chooseProgram (host.programValue (host.programIndex (names[which])));
    };
    RawVST3Host host (RawVST3Host::builtBundle());
    ASSERT_TRUE (host.isLoaded()) << host.loadError();
    ASSERT_TRUE (showEditor (host));
    // What each choice gives with the editor on screen (its curve knobs take
    // their points' mean as part of a program).
    std::vector<std::vector<double>> expected;
    for (size_t which = 0; which < names.size(); ++which)
    {
        choose (host, which);
        ASSERT_TRUE (hostLearns (host, pluginValues (host), 5000));
        expected.push_back (pluginValues (host));
    }
    // A load the editor never saw, then a program: the program's knobs are
    // its points' mean, as when the editor saw the load; and a load after a
    // program keeps its knobs as saved.
    for (const auto& order : std::vector<std::vector<size_t>> { { 2, 0, 2 }, { 0, 2, 0 }, { 3, 0, 1, 3 } })
    {
        for (const auto which : order)
            choose (host, which);
        SCOPED_TRACE (testing::Message() << names[order.back()] << " last, with no loop run in between");
        ASSERT_TRUE (hostLearns (host, pluginValues (host), 5000)) << "the requests have run";
        ASSERT_EQ (differing (pluginValues (host), expected[order.back()]), 0) << "of the values are not what was chosen last" << ": "
                    << differences (pluginValues (host), expected[order.back()]);
    }
    std::mt19937 random (7);
    for (int round = 0; round < 100; ++round)
    {
        // Two or three choices, the host's loop run between some of them.
        size_t last = 0;
        const int choices = 2 + static_cast<int> (random() % 2);
        for (int c = 0; c < choices; ++c)
        {
            last = random() % names.size();
            choose (host, last);
            host.pump (static_cast<int> (random() % 30));
        }
        SCOPED_TRACE (testing::Message() << "round " << round << ", " << names[last] << " last");
        ASSERT_TRUE (hostLearns (host, pluginValues (host), 5000)) << "the requests have run";
        // The curves' knobs (Depth, Guard Band, Timing) among them: whatever
        // the editor saw in between, a program's knob ends at its points'
        // mean and a project's as it was saved.
        ASSERT_EQ (differing (pluginValues (host), expected[last]), 0) << "of the values are not what was chosen last" << ": "
                    << differences (pluginValues (host), expected[last]);
    }
    EXPECT_TRUE (noMisplacedCallbacks (host)) << describe (host.misplacedCallbacks());
}

namespace
{
// The real pointer's left button, pressed; released as the scope ends
// whatever happened (the display outlives the test).
struct HeldButton
{
    HeldButton() : held (xdotool ("mousedown 1")) {}
    ~HeldButton() { release(); }
    void release()
    {
        if (std::exchange (held, false))
            xdotool ("mouseup 1");
    }
    bool held;
};

// Where the Depth knob's middle is in the editor at scale 1: its picture's
// place in the panel's design (half size), under the toolbar.
juce::Point<int> depthKnobInEditor() { return { (1369 + 100) / 2, 28 + (85 + 100) / 2 }; }

// The editor's Depth knob pressed with the real pointer and dragged up, until
// the host has heard the gesture begin and a value of it. The gesture's
// parameter, or kNoParamId.
Steinberg::Vst::ParamID startDepthDrag (RawVST3Host& host, std::unique_ptr<HeldButton>& button)
{
    int x = 0, y = 0;
    host.editorScreenPosition (x, y);
    const auto knob = depthKnobInEditor() + juce::Point<int> (x, y);
    if (! xdotool ("mousemove " + std::to_string (knob.x) + " " + std::to_string (knob.y)))
        return Steinberg::Vst::kNoParamId;
    host.pump (100);
    button = std::make_unique<HeldButton>();
    for (int step = 1; step <= 4; ++step)
    {
        xdotool ("mousemove " + std::to_string (knob.x) + " " + std::to_string (knob.y - 8 * step));
        pumpUntilNudging (host, [&] { return count (host.callbacks(), "performEdit") >= step; }, 2000);
    }
    // The values the editor derives from Depth go in short gestures of their
    // own: the drag's is the one left open.
    std::map<Steinberg::Vst::ParamID, int> open;
    for (auto& c : host.callbacks())
        open[c.id] += c.what == "beginEdit" ? 1 : c.what == "endEdit" ? -1 : 0;
    std::vector<Steinberg::Vst::ParamID> left;
    for (auto& [id, n] : open)
        if (n != 0)
            left.push_back (id);
    return left.size() == 1 && open[left.front()] == 1 ? left.front() : Steinberg::Vst::kNoParamId;
}

int ends (const std::vector<RawVST3Host::Callback>& calls, Steinberg::Vst::ParamID id)
{
    int n = 0;
    for (auto& c : calls)
        n += c.what == "endEdit" && c.id == id ? 1 : 0;
    return n;
}

// The drag's gesture on `id` began once and ended once, from the host's run
// loop on its UI thread (not inside a call of the host's).
::testing::AssertionResult endedOnceFromTheRunLoop (const std::vector<RawVST3Host::Callback>& calls,
                                                    Steinberg::Vst::ParamID id)
{
    int begins = 0, ended = 0;
    for (auto& c : calls)
        if (c.id == id && c.what == "beginEdit")
            ++begins;
        else if (c.id == id && c.what == "endEdit")
        {
            ++ended;
            if (! c.insideCall.empty() || ! c.onUiThread)
                return ::testing::AssertionFailure() << "a misplaced end: " << describe (calls);
        }
    if (begins != 1 || ended != 1)
        return ::testing::AssertionFailure() << begins << " begins, " << ended << " ends: " << describe (calls);
    return ::testing::AssertionSuccess();
}
} // namespace

// A drag of the editor's Depth knob under way as the host takes the editor
// away, with nothing else calling the host afterwards. The gesture the host
// saw begin ends where the host may be called, and only there:
// - hidden: the host hides its window and keeps the view attached and its
//   loop running (Ardour 7.3 and Carla close a plug-in's window so); the
//   release of the button never reaches the hidden editor, whose tick ends
//   the drag. Shown again, the editor starts no drag of its own;
// - closed: the host removes the view (IPlugView::removed, inside which the
//   editor goes) and keeps the plug-in. Nothing may go out inside removed,
//   nor while no view is attached: the plug-in cannot tell a close from a
//   removal (Ardour 7.3 removes an insert without a call, then its view). The
//   end waits for the next view, whose first tick ends the gesture before
//   anything else reaches the host;
// - removed: the host lets the plug-in go with its view, in Ardour's order or
//   the SDK's. The end never goes out.
TEST (RawHostEditor, AGestureUnderWayAsTheEditorIsHiddenClosedOrRemovedEndsOnlyWhereTheHostMayBeCalled)
{
    const char* ci = std::getenv ("CI");
    if (std::system ("command -v xdotool > /dev/null 2>&1") != 0)
    {
        ASSERT_FALSE (ci != nullptr && *ci != '\0') << "xdotool is missing";
        GTEST_SKIP() << "xdotool is missing";
    }
    enum class Away
    {
        hidden,
        closed,
        removedAsArdourDoes,
        closedThenTerminated
    };
    const struct
    {
        const char* name;
        Away away;
    } cases[] = { { "hidden", Away::hidden },
                  { "closed", Away::closed },
                  { "removed as Ardour 7.3 removes an insert", Away::removedAsArdourDoes },
                  { "closed, then terminated", Away::closedThenTerminated } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (xdotool ("mousemove 0 0"));
        RawVST3Host host (RawVST3Host::builtBundle());
        ASSERT_TRUE (host.isLoaded()) << host.loadError();
        host.startAudio();
        ASSERT_TRUE (showEditor (host));
        host.clearCallbacks();
        std::unique_ptr<HeldButton> button;
        const auto id = startDepthDrag (host, button);
        ASSERT_NE (id, Steinberg::Vst::kNoParamId) << "the drag begins: " << describe (host.callbacks());

        switch (c.away)
        {
            case Away::hidden:
                host.hideEditorWindow();
                EXPECT_TRUE (host.pumpUntil ([&] { return ends (host.callbacks(), id) > 0; }, 5000))
                    << "the hidden editor's tick ends the drag";
                button->release();
                host.pump (300);
                EXPECT_TRUE (endedOnceFromTheRunLoop (host.callbacks(), id));
                // Shown again under the released pointer, moved over it.
                host.showEditorWindow();
                host.pump (300);
                xdotool ("mousemove_relative 0 20");
                pumpUntilNudging (host, [] { return false; }, 500);
                EXPECT_TRUE (endedOnceFromTheRunLoop (host.callbacks(), id)) << "no drag of the editor's own";
                break;
            case Away::closed:
            {
                host.closeEditor();
                button->release();
                host.pump (500);
                EXPECT_EQ (ends (host.callbacks(), id), 0) << "with no view: " << describe (host.callbacks());
                // What the drag's end changed as the editor went (the points
                // the knob moves) reaches the host with the blocks, as no
                // edit could go out.
                ASSERT_TRUE (blocksLater (host, 4));
                const auto values = pluginValues (host);
                for (int i = 0; i < numParameters; ++i)
                    if (const double held = host.heldValue (host.parameterId (i)); held >= 0.0)
                    {
                        EXPECT_EQ (held, values[static_cast<size_t> (i)]) << "what the host holds of parameter " << i;
                    }
                const auto before = host.callbacks().size();
                ASSERT_TRUE (host.openEditor (40, 40));
                EXPECT_TRUE (host.pumpUntil ([&] { return ends (host.callbacks(), id) > 0; }, 10000))
                    << "the next view ends the gesture";
                const auto calls = host.callbacks();
                EXPECT_TRUE (endedOnceFromTheRunLoop (calls, id));
                ASSERT_GT (calls.size(), before);
                EXPECT_EQ (calls[before].what, "endEdit") << "first thing after the view came back: " << describe (calls);
                break;
            }
            case Away::removedAsArdourDoes:
                host.removeWithoutTerminating();
                host.closeEditor();
                button->release();
                host.pump (500);
                EXPECT_EQ (ends (host.callbacks(), id), 0) << describe (host.callbacks());
                break;
            case Away::closedThenTerminated:
                host.closeEditor();
                button->release();
                host.pump (200);
                host.terminate();
                host.pump (300);
                EXPECT_EQ (ends (host.callbacks(), id), 0) << describe (host.callbacks());
                break;
        }
        EXPECT_TRUE (noMisplacedCallbacks (host));
    }
}

// Undo and redo in the editor of a host that hands every value the plug-in
// reports back with its next block (Ardour 7.3), after a program chosen over
// "Double S" with its stored knobs (its Timing and Guard Band are not their
// points' mean). The undo gives back "Double S", whose curves' knobs the
// editor takes to their points' mean: the host hears each value the click
// changed from the click, in its gesture, as the plug-in ends up holding it;
// nothing is handed back that the plug-in follows, and the redo brings the
// program back as it was.
TEST (RawHostEditor, AnUndoTellsTheHostTheKnobsItsCurvesTakeInTheClicksGestures)
{
    const char* ci = std::getenv ("CI");
    if (std::system ("command -v xdotool > /dev/null 2>&1") != 0)
    {
        ASSERT_FALSE (ci != nullptr && *ci != '\0') << "xdotool is missing";
        GTEST_SKIP() << "xdotool is missing";
    }
    ASSERT_TRUE (xdotool ("mousemove 0 0"));
    auto host = ardourLikeHost();
    ASSERT_TRUE (host->isLoaded());
    const auto programId = host->programParameterId();
    const auto doubleS = host->programValue (host->programIndex ("Double S"));
    const auto doubleNotch = host->programValue (host->programIndex ("Double Notch"));
    host->chooseProgram (doubleS);
    ASSERT_TRUE (host->pumpUntil ([&] { return host->blocksProcessed() > 20; }, 10000));
    ASSERT_TRUE (showEditor (*host));
    host->chooseProgram (doubleNotch);
    const auto chosen = pluginValues (*host);
    ASSERT_TRUE (hostLearns (*host, chosen, 5000));

    const auto toolbar = EditorLayout::toolbar (919, 1.0f);
    int x = 0, y = 0;
    host->editorScreenPosition (x, y);
    // A click on an arrow whose press the editor has taken in (the arrow shows
    // pressed) before it is released, and the host's loop and blocks for a
    // while after it: what the click sent, what the host handed back, and
    // whatever the editor does after it.
    const auto click = [&] (juce::Rectangle<int> arrow, double program) -> ::testing::AssertionResult
    {
        const auto centre = arrow.getCentre();
        if (! xdotool ("mousemove " + std::to_string (x + centre.x) + " " + std::to_string (y + centre.y)))
            return ::testing::AssertionFailure() << "xdotool failed";
        // The arrow as it looks under the pointer, not pressed.
        host->pump (300);
        const auto idle = shown (*host, arrow);
        if (! xdotool ("mousedown 1"))
            return ::testing::AssertionFailure() << "xdotool failed";
        if (! pumpUntilNudging (*host, [&] { return shown (*host, arrow) != idle; }, 10000))
            return ::testing::AssertionFailure() << "the arrow does not show pressed";
        if (! xdotool ("mouseup 1"))
            return ::testing::AssertionFailure() << "xdotool failed";
        if (! pumpUntilNudging (*host, [&] { return host->editController().getParamNormalized (programId) == program; }, 10000))
            return ::testing::AssertionFailure() << "the program did not change";
        const int blocks = host->blocksProcessed();
        host->pumpUntil ([&] { return host->blocksProcessed() > blocks + 20; }, 10000);
        host->pump (300);
        return ::testing::AssertionSuccess();
    };

    // Every value that differs between the two went out once, in a gesture,
    // as the plug-in holds it now; the host learns every value.
    const auto expectToldWithTheClick = [&] (const std::vector<double>& before, const std::vector<double>& now)
    {
        const auto calls = host->callbacks();
        int changed = 0;
        for (int i = 0; i < numParameters; ++i)
        {
            const auto id = host->parameterId (i);
            if (id == programId || now[static_cast<size_t> (i)] == before[static_cast<size_t> (i)])
                continue;
            ++changed;
            std::string kinds;
            double told = -1.0;
            for (const auto& c : calls)
                if (c.id == id && (c.what == "beginEdit" || c.what == "performEdit" || c.what == "endEdit"))
                {
                    kinds += c.what.front();
                    if (c.what == "performEdit")
                        told = c.value;
                }
            EXPECT_EQ (kinds, "bpe") << "parameter " << i;
            EXPECT_FLOAT_EQ (static_cast<float> (told), static_cast<float> (now[static_cast<size_t> (i)])) << "parameter " << i;
        }
        EXPECT_GT (changed, 0);
        EXPECT_EQ (count (calls, "beginEdit"), count (calls, "endEdit"));
        EXPECT_TRUE (hostLearns (*host, now, 5000));
    };

    host->clearCallbacks();
    ASSERT_TRUE (click (toolbar.undo, doubleS));
    const auto undone = pluginValues (*host);
    expectToldWithTheClick (chosen, undone);

    host->clearCallbacks();
    ASSERT_TRUE (click (toolbar.redo, doubleNotch)) << "(is the redo arrow still lit?)";
    const auto redone = pluginValues (*host);
    EXPECT_EQ (differing (redone, chosen), 0) << "of the program's values did not come back";
    expectToldWithTheClick (undone, redone);
    EXPECT_TRUE (noMisplacedCallbacks (*host)) << describe (host->misplacedCallbacks());
}


