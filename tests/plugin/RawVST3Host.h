#pragma once

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A host made of nothing but the VST3 interfaces, for what JUCE's hosting
// layer hides: the component handler's callbacks as the plug-in makes them,
// on the thread it makes them. It loads the built bundle, connects the
// plug-in's component and controller directly, runs audio on a thread of its
// own and, on request, opens the editor in an X window with a run loop of its
// own (the thread that runs it becomes the plug-in's message thread).
//
// Every call the host makes that the plug-in must not answer with a call
// back into the host (setParamNormalized, chooseProgram, setState,
// setComponentState) runs inside a guard; a callback (beginEdit, performEdit,
// endEdit, restartComponent, setDirty) made from inside it, on the thread
// making the call, is misplaced: a host may hold its own locks around such a
// call, and one that takes a reported value as an edit hands it back to the
// processor after whatever the call was part of. So is a callback on any
// thread but the host's UI thread (the SDK's rule for the component handler;
// a plug-in's own thread, JUCE's message thread with no editor on screen,
// among them), and any call into the host's objects once the host has begun
// to let the plug-in go (removed it, disconnected, cleared its handler or
// terminated it).
//
// The host reads what a process call's output tells it into its view (not as
// an edit) and into the controller's copy on its own thread, as hosts do. By
// default the host offers its run loop through its component handler and its
// context too; it can offer it through the editor's frame only, the place the
// SDK documents. Other hosts' ways are switches below.
class RawVST3Host
{
public:
    enum class RunLoopOffer
    {
        everywhere, // the frame, the component handler and the context
        frameOnly   // the editor's frame only
    };

    // What the plug-in called, in order.
    struct Callback
    {
        std::string what;   // "beginEdit", "performEdit", "endEdit", "restartComponent", "setDirty"
        Steinberg::Vst::ParamID id = 0;
        double value = 0.0;
        Steinberg::int32 flags = 0;
        std::string insideCall; // the guarded host call it re-entered, or empty
        bool onUiThread = true;
    };

    // Whether the host hands the controller the component's state, as it
    // connects the two and after every load (Carla never does), and whether
    // it then reads every value back from the controller (Ardour 7.3 and
    // JUCE's hosting do; a host that keeps its own copy need not).
    enum class ComponentStateToController
    {
        handed,
        handedWithoutReread,
        never
    };

    explicit RawVST3Host (const std::string& bundlePath, RunLoopOffer offer = RunLoopOffer::everywhere,
                          ComponentStateToController componentState = ComponentStateToController::handed);
    ~RawVST3Host();

    // The bundle this build made (the folder holding Contents/x86_64-linux).
    static std::string builtBundle();

    bool isLoaded() const { return component != nullptr && controller != nullptr; }
    const std::string& loadError() const { return error; }

    Steinberg::Vst::IEditController& editController() { return *controller; }

    // The parameters in the controller's order; the program parameter's id.
    int numParameters();
    Steinberg::Vst::ParamID parameterId (int index);
    Steinberg::Vst::ParamID programParameterId() const { return programId; }
    int numPrograms() const { return programCount; }
    int programIndex (const std::string& name);
    double programValue (int program) const;

    // The host's view of every value: the controller's copy, as a host reads it.
    std::vector<double> hostValues (int count);

    // Host calls, guarded.
    // The host writes a value into the controller: its own view takes it, and
    // a value reported earlier that its loop has not yet put into the
    // controller's copy is dropped (the write is the newer).
    void setParamNormalized (Steinberg::Vst::ParamID id, double value);
    // The host chooses a program through the controller, by its own rule for
    // presets: when the call returns the program is unmodified; any value
    // the plug-in reports afterwards that differs from what the host holds
    // marks it modified. `queued` also hands the program's value to the next
    // audio block, as some hosts do.
    void chooseProgram (double value, bool queued = false);
    // The host hands the program's value to the next audio block only, and
    // counts that as its program call.
    void queueProgram (double value);
    bool isProgramModified() const { return programModified.load(); }
    // The host sets its mark as a project it reopens saved it (Ardour 7.3
    // does, as the last step of restoring a plug-in).
    void restoreProgramMark (bool modified) { programModified = modified; }
    // What the host holds of each value: the values it wrote itself and those
    // the plug-in reported (performEdit, or re-read on restartComponent).
    double heldValue (Steinberg::Vst::ParamID id) const;
    // What the host's own controls show (Ardour 7.3's, and what it saves of
    // them): the values it wrote and those the plug-in reported or the host
    // re-read, but not a process call's output, which reaches only the
    // host's internal copy.
    double controlValue (Steinberg::Vst::ParamID id) const;
    // Loads a state as a host does: the component's, the controller's copy of
    // it (setComponentState: JUCE's controller asks the host to re-read the
    // values from inside it, which is JUCE's own doing and left unguarded),
    // then the controller's own.
    void setState (const std::vector<char>& componentState, const std::vector<char>& controllerState);
    std::vector<char> getComponentState();
    std::vector<char> getControllerState();
    // Terminates and releases the plug-in as a host closing it does, in the
    // order `teardown` names (the host's own objects stay, so that late calls
    // into them are recorded).
    void terminate() { unload(); }
    // The steps of letting the plug-in go, for a test that takes them one by
    // one and runs the host's loop between them. Each marks the teardown
    // begun: from then on any call into the host's objects is misplaced.
    void disconnect();
    void clearHandler();
    void terminateComponent();
    void terminateController();
    // The references the plug-in holds of the host's component handler and
    // of its application context (each object's count less the host's own).
    struct HeldReferences
    {
        int handler = 0, application = 0;
    };
    HeldReferences referencesHeld() const;
    // Ardour 7.3 removing an insert: it frees its own controls of the
    // plug-in and calls nothing of it (the plug-in is terminated later, if
    // ever). A call into the host afterwards would reach the freed controls.
    void removeWithoutTerminating() { teardownBegun = true; }

    // Audio on a thread of the host's own, block after block.
    void startAudio (double sampleRate = 44100.0, int blockSize = 256);
    void stopAudio();
    // Audio on the calling thread instead, as an offline render: prepares
    // (setupProcessing, setActive, setProcessing) unless already prepared,
    // then runs `input` (one vector per main channel) through in blocks of
    // blockSize, each block carrying the changes queued before it
    // (beforeBlock, called with the block's number, may queue more). The
    // sidechain is silent. Returns the main outputs.
    void prepareAudio (double sampleRate, int blockSize);
    // Only the first step of that: the host sets up processing at a rate.
    void setUpProcessing (double sampleRate, int blockSize);
    // The latency the plug-in reports now.
    int latencySamples() const { return processor != nullptr ? static_cast<int> (processor->getLatencySamples()) : -1; }
    std::vector<std::vector<float>> render (const std::vector<std::vector<float>>& input,
                                            const std::function<void (int block)>& beforeBlock = {});
    // Waits until the bundle's background measurer has measured every
    // transform plan asked of it: from then on every instance of the process
    // transforms with the same plans, so two renders of one input and one
    // state agree sample for sample. False when the time is up.
    bool waitForMeasuredPlans (double seconds);
    // A host's copy of a write, handed over with the next block's audio
    // (one point in the parameter's queue per write, in the order made).
    void queueChange (Steinberg::Vst::ParamID id, double value);
    // A write the host's audio thread takes from a queue of its own and
    // adds to the block's queues as the block begins, after whatever the
    // host put there directly before (Ardour 7.3's controls set from its UI).
    void queueForAudioThread (Steinberg::Vst::ParamID id, double value);
    // Several, all handed over with one block.
    void queueChanges (const std::vector<std::pair<Steinberg::Vst::ParamID, double>>& changes);
    // A process call with no audio that only hands over the changes queued
    // so far, as hosts flush them while they do not process; on the calling
    // thread, once prepared.
    void flush();
    // While held, the audio thread is prepared but processes no block, as a
    // host's audio thread that has not started yet. Holding returns once a
    // block under way has ended: what the host does next comes after it.
    void holdAudio (bool held);
    int blocksProcessed() const { return blocks.load(); }
    // The most heap operations (allocations and frees) the calling thread
    // made inside one of the plug-in's process calls since the last reset.
    std::size_t heapOperationsInProcess() const { return mostHeapOperations.load(); }
    void resetHeapOperationsInProcess() { mostHeapOperations = 0; }
    // Whether changes wait for the next block: queued, left for the audio
    // thread to add, or handed back.
    bool hasQueuedChanges();

    // The editor in an X window at the given screen position; the calling
    // thread runs its events from here on (pump).
    bool openEditor (int x, int y);
    // The editor's view made and kept, never attached to a window, as a host
    // that makes it with no window open does (Ardour 7.3's GUI).
    bool makeViewOnly();
    void closeEditor();
    bool isEditorOpen() const { return view != nullptr; }
    // Where the editor's top-left corner is on the screen.
    void editorScreenPosition (int& x, int& y) const;
    // The host's side of the editor: the X connection of its window and the
    // window the view is embedded in (0 once destroyed).
    void* editorDisplay() const { return display; }
    unsigned long embeddingWindow() const { return window; }
    // The host destroys the window the view is embedded in while the view is
    // still attached, as a host closing its window first may.
    void destroyEmbeddingWindow();
    // The host hides its window and keeps the view attached and its loop
    // running, as Ardour 7.3 and Carla do to close a plug-in's window; and
    // shows it again.
    void hideEditorWindow();
    void showEditorWindow();
    // A property change on the editor's windows, made over the host's own X
    // connection: the plug-in's connection gets data to read, so events that
    // its own requests read ahead into its queue are handled, as further
    // input from the user would bring them in.
    void nudgeEditor();

    // Runs the host's message loop: the plug-in's file descriptors and timers
    // while the editor is open, otherwise a plain wait.
    void pump (int ms);
    bool pumpUntil (const std::function<bool()>& done, int maxMs);

    std::vector<Callback> callbacks() const;
    void clearCallbacks();
    // The re-entrant callbacks so far.
    std::vector<Callback> reentrantCallbacks() const;
    // Every callback so far that came inside a host call or off the host's UI
    // thread, since the host was made (clearCallbacks keeps them).
    std::vector<Callback> misplacedCallbacks() const;

    // Called by the component handler.
    void record (Callback c);
    // Called by every host object on each call the plug-in makes into it.
    void noteCallInto (const char* what);
    // A value the plug-in reported, as the host takes it into its own view.
    void takeReportedValue (Steinberg::Vst::ParamID id, double value);
    // The host re-reads every value from the controller (restartComponent),
    // any that differs from what it holds marking the program modified, or
    // (after a successful setComponentState) as part of a load.
    void rereadValues (bool marksModified = true);
    // A value a process call's output told the host.
    void takeOutputValue (Steinberg::Vst::ParamID id, double value, bool syncController);
    // Hands a value back to the processor with the next block: after its
    // own changes, or (re-read) into its queues at once.
    void handBack (Steinberg::Vst::ParamID id, double value, bool wasReread = false);

    // The ways of other hosts. Ardour 7.3: it holds a lock of its own around
    // its program and state calls that its restartComponent takes, and hands
    // every value the plug-in reported back to the processor with its next
    // block: one reported by performEdit or a process call's output after
    // that block's own changes, one it re-read where it differs from its view
    // (restartComponent, or its reading after a state load) straight into
    // the block's queues as it reads it, so ahead of the writes its audio
    // thread adds as the block begins (queueForAudioThread). Its view of a
    // value (not its saved control) takes each such write as its audio thread
    // hands it over. Carla: it never hands the controller the component's
    // state (see ComponentStateToController).
    std::atomic<bool> locksAroundItsCalls { false };
    std::atomic<bool> handsEditsBack { false };
    const bool handsComponentStateToController;
    const bool rereadsAfterComponentState;
    // A host may pass no output parameter changes with its process calls
    // (VST3 allows none): the plug-in then has no way to report a value.
    std::atomic<bool> passesOutputChanges { true };
    // Run on the thread of a process call, once the call has returned and
    // before the host takes its output into its view: what the host does in
    // that moment (a write on its UI thread, say) crosses the block's report.
    std::function<void()> betweenProcessAndOutput;
    // What the controller answered the last setComponentState.
    Steinberg::tresult lastComponentStateResult = Steinberg::kResultFalse;
    // The transport rolls: JUCE's controller then hands the host's writes to
    // the processor only through the blocks' queues.
    std::atomic<bool> playing { false };
    // Ardour 7.3's copy of the values beside the controller's (its shadow
    // data, which is also its reading of a control and what it saves of it):
    // a value it writes to a control, restores with a session, or takes from
    // a process call's output goes into the copy (heldValue) and marks the
    // control; its next read of a marked control pushes the copy into the
    // controller first (setParamNormalized, which JUCE's controller hands to
    // the processor as the host's write while the transport is stopped). A
    // save reads every control. With this on, the host takes a process call's
    // output into the controller only through that push.
    std::atomic<bool> pushesItsCopyOnRead { false };
    // The host restores a control from a session: into its copy, marked, and
    // queued for the next block.
    void restoreControl (Steinberg::Vst::ParamID id, double value);
    // The host reads a control (Ardour's get_parameter), as its GUI and its
    // save do.
    double readControl (Steinberg::Vst::ParamID id);
    // The order in which the host lets the plug-in go (terminate):
    // - sdk: disconnects the two, terminates the component, then the
    //   controller (the SDK's own hosting);
    // - ardour: disconnects the two, clears the controller's handler, then
    //   terminates the component and the controller (Ardour 7.3);
    // - terminateFirst: terminates the controller, then disconnects.
    enum class Teardown
    {
        sdk,
        ardour,
        terminateFirst
    };
    std::atomic<Teardown> teardown { Teardown::sdk };
    // The host holds its lock (the one its restartComponent takes) around
    // terminating the controller.
    std::atomic<bool> terminatesUnderItsLock { false };
    // The host's lock, held by the caller as the host holds it around a call
    // of its own.
    std::unique_lock<std::mutex> holdLock() { return std::unique_lock<std::mutex> (hostLock); }

    struct Guard;
    struct HostLock;
    class HostApplication;
    class ComponentHandler;
    class PlugFrame;

private:
    void unload();

    std::string error;
    void* library = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint* componentConnection = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerConnection = nullptr;
    std::unique_ptr<HostApplication> hostApplication;
    std::unique_ptr<ComponentHandler> handler;
    std::unique_ptr<PlugFrame> frame;
    Steinberg::IPlugView* view = nullptr;
    Steinberg::IPlugView* unattachedView = nullptr;
    unsigned long window = 0;
    void* display = nullptr;

    Steinberg::Vst::ParamID programId = Steinberg::Vst::kNoParamId;
    int programCount = 0;

    struct AudioBuses;
    std::unique_ptr<AudioBuses> buses;
    // One block of `n` samples from the buses' input to their output, with
    // the changes queued so far.
    void processBlock (int n);
    // One process call with the changes queued so far: n samples through the
    // buses, or no audio and no buses at all (a flush).
    void process (int n, bool withAudio);

    std::thread audio;
    std::atomic<bool> audioRunning { false };
    std::atomic<int> blocks { 0 };
    std::atomic<std::size_t> mostHeapOperations { 0 };
    std::atomic<bool> audioHeld { false };
    // Held by the audio thread from its look at audioHeld to the end of the
    // block it then runs.
    std::mutex blockMutex;
    std::mutex queueMutex;
    std::vector<std::pair<Steinberg::Vst::ParamID, double>> queuedChanges;
    std::vector<std::pair<Steinberg::Vst::ParamID, double>> handedBack;
    std::vector<std::pair<Steinberg::Vst::ParamID, double>> forAudioThread;
    std::mutex hostLock;
    std::atomic<std::thread::id> lockOwner {};
    // Set at the first step of letting the plug-in go.
    std::atomic<bool> teardownBegun { false };
    // Values to put into the controller's copy on the host's thread.
    std::map<Steinberg::Vst::ParamID, double> controllerSync;
    void syncControllerCopy();
    bool processing = false;

    mutable std::mutex callbackMutex;
    std::vector<Callback> recorded;
    std::vector<Callback> misplaced;
    const std::thread::id uiThread = std::this_thread::get_id();
    std::atomic<const char*> currentHostCall { nullptr };
    mutable std::mutex viewMutex;
    std::map<Steinberg::Vst::ParamID, double> held;
    std::map<Steinberg::Vst::ParamID, double> controls;
    std::set<Steinberg::Vst::ParamID> marked;
    std::atomic<bool> programModified { false };
};
