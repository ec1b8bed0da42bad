#pragma once

#include "editor/BetterSlider.h"
#include "gui/KV_DragableComponent.h"
#include "gui/KV_DragableComponentLine.h"
#include "gui/KV_DragableComponentStack.h"
#include "gui/KV_Geometry.h"
#include "gui/KV_Slider.h"
#include "panel/KV_CurveCoupling.h"
#include "processor/KVP.h"
#include "processor/KV_Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class DadoParamManager;
class SorvaneProcessor;
class KV_Sorvane_Assets;

// The product types a curve editor is initialised with.
struct SorvanePluginDragTraits
{
    using ParamManager = DadoParamManager;
    using Processor = SorvaneProcessor;
    using Assets = KV_Sorvane_Assets;
};

// The constants of one curve. Handle i belongs to element i of each index
// vector; x runs over the point's Freq, y over its Value (0 at the top).
struct DepthDragTraits
{
    static constexpr int numPoints = KVPStruct::numDepthPoints;
    static constexpr int fewestPoints = 1;
    static constexpr int mostPoints = numPoints;
    static const std::vector<int>& activeIndices() { return KVP.bandDepthActive; }
    static const std::vector<int>& freqIndices() { return KVP.bandDepthFreq; }
    static const std::vector<int>& valueIndices() { return KVP.bandDepthValue; }
    static int masterIndex() { return KVP.depth; }
    static constexpr const char* assetPrefix = "depth_handle_";
    static constexpr int themeEntry = DEPTH;
};

struct TimingDragTraits
{
    static constexpr int numPoints = KVPStruct::numTimingPoints;
    static constexpr int fewestPoints = 1;
    static constexpr int mostPoints = numPoints;
    static const std::vector<int>& activeIndices() { return KVP.bandTimingActive; }
    static const std::vector<int>& freqIndices() { return KVP.bandTimingFreq; }
    static const std::vector<int>& valueIndices() { return KVP.bandTimingValue; }
    static int masterIndex() { return KVP.timing; }
    static constexpr const char* assetPrefix = "timing_handle_";
    static constexpr int themeEntry = TIMING;
};

struct GuardDragTraits
{
    static constexpr int numPoints = KVPStruct::numGuardPoints;
    static constexpr int fewestPoints = 1;
    static constexpr int mostPoints = numPoints;
    static const std::vector<int>& activeIndices() { return KVP.bandGuardActive; }
    static const std::vector<int>& freqIndices() { return KVP.bandGuardFreq; }
    static const std::vector<int>& valueIndices() { return KVP.bandGuardValue; }
    static int masterIndex() { return KVP.guard; }
    static constexpr const char* assetPrefix = "guard_handle_";
    static constexpr int themeEntry = GUARD;
};

// Where things sit inside a curve editor, in design units relative to the
// editor (whose own rectangle is the panel's selection rectangle).
namespace KV_CurveEditorLayout
{
// The handle set: the editor's whole area.
inline const juce::Rectangle<float> handleSetBounds { 0.0f, 0.0f, 1203.0f, 550.0f };
// The range the handles move in; with 26 x 26 unit handles their centres run
// exactly over the curve rectangle.
inline const juce::Rectangle<float> handleRange { 52.0f, 13.0f, 1100.0f, 506.0f };
// The curve rectangle, where a double click on the background adds a point.
inline const juce::Rectangle<float> curveBounds { 65.0f, 26.0f, 1074.0f, 480.0f };
// The line: the curve rectangle grown by 2 on every side.
inline const juce::Rectangle<float> lineBounds { 63.0f, 24.0f, 1078.0f, 484.0f };

// The x at which handle i of n starts: spread evenly over the middle half.
inline float initialX (int i, int n) noexcept
{
    return 0.25f + static_cast<float> (i) * 0.5f / static_cast<float> (n - 1);
}
} // namespace KV_CurveEditorLayout

// One curve editor: a draggable handle per band point of the curve and the
// smooth line through the active handles, laid over the analyser.
//
// Each handle stands for three parameters (Active, Freq, Value) that it reads
// and writes through hidden parameter proxies: BetterSliders that the main
// panel registers as its parameter sliders, so that a proxy's value change
// reaches the processor as a user change (each in its own short host gesture).
// The writes of one user action (a handle's drag, a point added or deleted, a
// turn of the knob) are part of that action's edit (editOfWrite), which the
// undo history records as one step however long the host's calls take.
// Changes from elsewhere arrive through parameterChanged and move the handles.
// The master knob is coupled to the mean of the active handles' Values
// (KV_CurveCoupling).
//
// The main panel owns the editor, calls init, sets masterKnob, freqField and
// valueField, makes the editor a listener of the first slider of both fields,
// appends proxyList to its parameter sliders and passes every polled change
// of a watched index to parameterChanged. Message thread only.
template <class PluginTraits, class CurveTraits>
class KV_Drag_Component_Base : public juce::Component,
                               public juce::Timer,
                               public KV_Geometry,
                               public KV_DragableComponent::Listener,
                               public KV_DragableComponentStack::Listener,
                               public juce::Slider::Listener,
                               private KV_CurveCoupling::Host
{
public:
    using ParamManager = typename PluginTraits::ParamManager;
    using Processor = typename PluginTraits::Processor;
    using Assets = typename PluginTraits::Assets;
    using Curve = CurveTraits;

    static constexpr int numPoints = CurveTraits::numPoints;

    KV_Drag_Component_Base();
    ~KV_Drag_Component_Base() override;

    // Builds the handle set and the handles, binds the proxies and places
    // everything. Called once, before the panel sets the editor's bounds.
    void init (ParamManager* manager, Processor* processor, Assets* assets);

    // A polled change of a watched index: v is the normalised value, causes
    // the parameter's change-cause bits since the previous poll.
    void parameterChanged (int index, float v, unsigned causes);

    // Sets the knob to the mean of the active handles' y. partOfChange: the
    // handles came from a change made elsewhere (a program, a state, undo),
    // of which the knob's new value is part, and not the user's edit.
    void updateMasterFromHandles (bool partOfChange = false);
    // The poll that reported a change made elsewhere has reported all of it:
    // the knob takes the mean of the points the change brought, once (see
    // parameterChanged).
    void takeOwedMaster();
    // Moves the active handles so that their mean is m (offset, or scaled
    // when proportional) and writes their Value parameters. edit: the user's
    // edit of the knob that set m (DadoParamManager::beginEditFromUI), of
    // which the writes are part; 0 for none (automation).
    void updateHandlesFromMaster (float m, bool proportional, int edit = 0);

    // Whether every band parameter of the curve has been polled since init.
    // Until then the handles stand at their starting places rather than at
    // the parameters, so nothing is derived from them: a master change only
    // sets the knob. Nor does the first poll (it reports them all when the
    // editor opens) derive the knob from the loaded points: the knob shows
    // the master as it is, and follows the points from their next change.
    bool handlesLoaded() const noexcept { return bandsPolled == 3 * numPoints; }

    // Sends the proxy writes whose asynchronous notification has not gone out
    // yet through `write` (parameter index, normalised value, the edit they
    // are part of as editOfWrite tells), at once. The panel calls it at
    // teardown: the notifications die with the proxies.
    void flushPendingWrites (const std::function<void (int index, float value, int edit)>& write);

    // The user's edit of which the latest write through this proxy is part
    // (the knob's, for a point the knob moved), or 0: none, or not a proxy
    // of this curve. The panel writes the proxy's value as part of it.
    int editOfWrite (const juce::Slider* proxy) const;

    // Deselects every handle and unbinds the value fields: the panel calls it
    // when the user takes hold of this curve's master knob.
    void clearSelection();
    // A handle is held by the mouse or a rubber band is being drawn.
    bool isHandlePressedOrSelecting() const;
    // Re-reads the theme colour: handle artwork, line and rubber band.
    void updateThemeColours();

    // The handle in slot i, or null.
    KV_DragableComponent* handle (int i) const;

    //==============================================================================
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics&) override {}
    void resized() override;
    void setScale (float s) override;
    void updateBounds() override;
    void timerCallback() override;

    void dcComponentClicked (KV_DragableComponent*) override {}
    void dcValueChanged (KV_DragableComponent* handle, bool follower, bool userMove) override;
    void dcRequestDelete (KV_DragableComponent* handle) override;
    void dcDragStarted (KV_DragableComponent* handle) override;
    void dcDragEnded (KV_DragableComponent* handle) override;

    void dcStackNumPointsChanged (KV_DragableComponentStack* stack) override;
    void dcStackRequestDelete (KV_DragableComponentStack* stack, KV_DragableComponent* handle) override;
    void dcStackRequestAddPoint (KV_DragableComponentStack* stack, juce::Point<float> point) override;
    void dcStackSelectionChanged (KV_DragableComponentStack* stack) override;

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;

    //==============================================================================
    std::unique_ptr<KV_DragableComponentStack> handleSet;
    KV_DragableComponentLine line;
    juce::Array<BetterSlider*> proxyList; // not owned: all 3N proxies, row by row
    std::vector<std::vector<std::unique_ptr<BetterSlider>>> proxySliders; // [row][0 Active, 1 Freq, 2 Value]
    ParamManager* manager = nullptr;
    Processor* processor = nullptr;
    KV_Slider* masterKnob = nullptr; // the panel's; not owned
    KV_Slider* freqField = nullptr;  // shared by the three editors; must outlive them
    KV_Slider* valueField = nullptr;
    // The coupling state, the base values and the Shift-drag flags.
    KV_CurveCoupling coupling;
    bool fieldDragging = false; // a value field's slider is being dragged
    Assets* assets = nullptr;
    std::set<int> watchedIndices;

    // How the coupling's one-shot timer starts and stops: the editor's own
    // juce::Timer. Tests replace both and call timerCallback themselves.
    std::function<void (int intervalMs)> startCouplingTimer;
    std::function<void()> stopCouplingTimer;

private:
    enum Column
    {
        activeColumn = 0,
        freqColumn = 1,
        valueColumn = 2
    };

    static int indexOf (int row, int column);
    BetterSlider* proxy (int row, int column) const;
    // Writes v through the proxy (the panel forwards it to the processor), as
    // part of the user's edit `edit` (0: none).
    void writeProxy (int row, int column, float v, int edit = 0);
    // Shows v in the proxy without any write.
    void setProxySilently (int row, int column, float v);
    float proxyValue (int row, int column) const;
    // A control's first slider (the one the editor listens to), or null.
    static BetterSlider* firstSlider (KV_Slider* control);
    // Which field (0 freq, 1 value) a slider belongs to, or -1.
    int fieldOf (juce::Slider* s) const;
    // The row whose Freq (field 0) or Value (field 1) the field shows, or -1.
    int rowShownBy (int field) const;
    void showInFields (int index, float v);
    void createHandle (int i);
    void redrawCurve();
    int countActive() const;
    void afterDeactivation (KV_DragableComponent& h);
    void recomputeKnobAfterPointChange();

    void couplingStartTimer (int intervalMs) override
    {
        if (startCouplingTimer != nullptr)
            startCouplingTimer (intervalMs);
    }
    void couplingStopTimer() override
    {
        if (stopCouplingTimer != nullptr)
            stopCouplingTimer();
    }
    std::optional<float> couplingHandleY (int slot) const override;

    // Writes through a proxy or field that have not reached the parameter yet
    // (their notification is asynchronous): while one is on its way, an older
    // value polled meanwhile must not overwrite it.
    std::vector<std::array<bool, 3>> proxyPending;
    // The edit each proxy's latest write is part of ([row][column], 0: none).
    std::vector<std::array<int, 3>> proxyEdit;
    // The user's drag of a handle: the edit its moves are part of, and the
    // parameter that names it (the pressed handle's Value), or -1.
    int dragEdit = 0;
    int dragEditIndex = -1;
    // Begins and ends a user's edit of the curve named by a parameter index
    // (0 without a manager).
    int beginEdit (int index);
    void endEdit (int index);
    std::array<bool, 2> fieldPending { false, false };

    // Which band parameters ([row][column]) have been polled since init, and
    // how many.
    std::vector<std::array<bool, 3>> bandPolled;
    int bandsPolled = 0;

    // A change made elsewhere moved the points: the knob takes their mean
    // when the poll has brought all of them (takeOwedMaster).
    bool masterOwed = false;

    std::vector<juce::Point<float>> points; // reused for the line
    std::vector<int> slotScratch;
    std::vector<float> valueScratch;
    std::vector<float> baseScratch;
    std::vector<float> targetScratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KV_Drag_Component_Base)
};

class KV_Sorvane_Depth_Drag_Component : public KV_Drag_Component_Base<SorvanePluginDragTraits, DepthDragTraits>
{
public:
    ~KV_Sorvane_Depth_Drag_Component() override;
};

class KV_Sorvane_Timing_Drag_Component : public KV_Drag_Component_Base<SorvanePluginDragTraits, TimingDragTraits>
{
public:
    ~KV_Sorvane_Timing_Drag_Component() override;
};

class KV_Sorvane_Guard_Drag_Component : public KV_Drag_Component_Base<SorvanePluginDragTraits, GuardDragTraits>
{
public:
    ~KV_Sorvane_Guard_Drag_Component() override;
};

extern template class KV_Drag_Component_Base<SorvanePluginDragTraits, DepthDragTraits>;
extern template class KV_Drag_Component_Base<SorvanePluginDragTraits, TimingDragTraits>;
extern template class KV_Drag_Component_Base<SorvanePluginDragTraits, GuardDragTraits>;
