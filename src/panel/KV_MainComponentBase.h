#pragma once

#include "editor/BetterSlider.h"
#include "editor/QuendalEditor.h"
#include "gui/KV_Asset.h"
#include "gui/KV_Button.h"
#include "gui/KV_Geometry.h"
#include "gui/KV_Slider.h"
#include "panel/KV_ModifierKeyHandler.h"
#include "panel/KV_UI_State.h"
#include "params/DadoParamManager.h"
#include "params/ParamFlags.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

// The non-template half of the panel base: the right-click menu.
namespace KV_MainPanelMenu
{
inline constexpr int shortcutsItemId = 9001;

// The panel's own part of the context menu: "Shortcuts..." and a separator.
// The editor appends its framework's items after them.
juce::PopupMenu makePanelItems();

// Hands makePanelItems() to the editor's context menu, as if opened by a
// click at the editor's top-left corner.
void showThroughEditor (QuendalEditor& editor);
} // namespace KV_MainPanelMenu

// The generic half of a product's main panel, over the product panel class
// (which passes itself as Derived). It listens to the panel's parameter
// sliders and turns their drags into host gestures with one undo step each,
// opens the editor's context menu on a right click and runs the panel's tick.
// The product panel builds the controls, follows the change poller and owns
// `processor` (a QuendalAudioProcessor) and `timerCallbackDerived()`, which
// the base reaches without virtual calls. Message thread only.
template <class Derived>
class KV_MainComponentBase : public juce::Component,
                             public KV_Geometry,
                             public juce::Timer,
                             public juce::Button::Listener,
                             public juce::Slider::Listener,
                             public KV_UI_State::Listener,
                             public KV_Asset::Listener
{
public:
    KV_MainComponentBase() = default;

    ~KV_MainComponentBase() override
    {
        watchPointerIn (nullptr);
        if (uiState != nullptr)
            uiState->removeListener (this);
        stopTimer();
        // A hold key still down must not leave its momentary value behind.
        keyHandler.releaseAll();
        removeSlidersFromRegistry();
        setLookAndFeel (nullptr);
        backgroundImage = {};
        background.reset();
        sliderGroups.clear();
        buttons.clear();
        parameterSliders.clear();
    }

    //==============================================================================
    // Parameter sliders: value changes and drags become parameter writes.

    // Every write is a user edit for the host (a gesture, automation in touch
    // and latch modes, a modified project), so only a real one is written
    // (see writeUserValue). Notifications that are none are common: a
    // control's second slider follows its first, and a write sent
    // asynchronously may have been overtaken by the poll.
    void sliderValueChanged (juce::Slider* s) override
    {
        auto* slider = findParameterSlider (s);
        if (slider == nullptr || slider->parameterIndex < 0)
            return;
        writeUserValue (slider->parameterIndex, static_cast<float> (s->getValue()));
    }

    // Writes a control's value as the user's edit, unless it is none: a
    // value the parameter already holds, or a value that a state, a
    // program, A/B, a paste or an undo has replaced since the panel last
    // polled. Such a value was set before that change and is only delivered
    // after it (an asynchronous notification, a write the closing panel
    // sends): written, it would undo the change as an edit nobody made. The
    // next poll brings the control to the value that replaced it.
    void writeUserValue (int index, float value)
    {
        auto* processor = derived().processor;
        if (processor == nullptr)
            return;
        if (paramManager != nullptr)
            if (auto* p = paramManager->getParameter (index))
            {
                if (p->getNormalizedValue() == value)
                    return;
                unsigned causes = 0;
                {
                    const juce::ScopedLock sl (paramManager->getLock());
                    if (p->isChanged (ChangedBit::Editor))
                        causes = p->getChangeCauseBits();
                }
                if (KV_UI_State::replacedElsewhere (causes))
                    return;
            }
        processor->setParameterNotifyingHost (index, value);
    }

    // The gesture opens with the host first, then the undo touch, so that all
    // values of the drag join one undo step.
    void sliderDragStarted (juce::Slider* s) override
    {
        auto* slider = findParameterSlider (s);
        if (slider == nullptr)
            return;
        const int index = slider->parameterIndex;
        if (auto* processor = derived().processor; processor != nullptr && index >= 0)
            processor->beginParameterChangeGesture (index);
        if (paramManager != nullptr && index >= 0)
            paramManager->touchParameterFromUI (index);
        sliderDragActive = true;
    }

    void sliderDragEnded (juce::Slider* s) override
    {
        auto* slider = findParameterSlider (s);
        if (slider == nullptr)
            return;
        const int index = slider->parameterIndex;
        if (paramManager != nullptr && index >= 0)
            paramManager->releaseParameterFromUI (index);
        if (auto* processor = derived().processor; processor != nullptr && index >= 0)
            processor->endParameterChangeGesture (index);
        sliderDragActive = false;
    }

    void assetNeedsRepaint (KV_Asset* asset) override
    {
        if (asset != nullptr)
            asset->repaint();
    }

    //==============================================================================
    // A left click takes the keyboard focus; a right click asks the editor for
    // its context menu on a later turn of the message loop.
    void mouseDown (const juce::MouseEvent& e) override
    {
        if (! e.mods.isRightButtonDown())
        {
            grabKeyboardFocus();
            return;
        }

        auto* editor = findParentComponentOfClass<QuendalEditor>();
        if (editor == nullptr)
            return;

        juce::Component::SafePointer<QuendalEditor> safeEditor (editor);
        juce::MessageManager::callAsync ([safeEditor]
        {
            if (auto* ed = safeEditor.getComponent())
                KV_MainPanelMenu::showThroughEditor (*ed);
        });
    }

    //==============================================================================
    // The keyboard layer: step, toggle and hold keys while the panel (or a child
    // that does not take keys itself) holds the focus.
    bool keyPressed (const juce::KeyPress& k) override
    {
        // A key can come before any mouse event has told the editor that the
        // pointer is back over it (or with none at all: a pointer that returns
        // to the very place it left moves no one): judge the key on where the
        // pointer is now, asked once.
        if (! pointerMayBeInside)
        {
            tickPointer = askPointer();
            focusTrackingTick (tickPointer);
        }
        return keyHandler.keyPressed (k);
    }

    bool keyStateChanged (bool isKeyDown) override
    {
        keyHandler.keyStateChanged (isKeyDown);
        return false;
    }

    // The panel tick, 60 times a second from the product panel's init on. It
    // asks for the pointer at most once (pointerForTick) and hands the answer
    // to the keyboard layer and the product's tick.
    void timerCallback() override
    {
        tickPointer = pointerForTick();
        focusTrackingTick (tickPointer);
        derived().timerCallbackDerived();
    }

    //==============================================================================
    // Where the pointer is. Asking the windowing system is a round trip to the
    // display server, so the tick asks only while the pointer may be over the
    // editor: from the first tick or any mouse event in the editor (the panel
    // watches the editor and all its children) until a tick finds it outside.
    // Outside, nothing reaches the editor but its mouse events, so the tick
    // knows without asking.

    // The pointer relative to the panel for this tick, or nothing when it is
    // known to be outside the editor. At most one query (mousePosition).
    std::optional<juce::Point<int>> pointerForTick()
    {
        if (! pointerMayBeInside)
            return std::nullopt;
        return askPointer();
    }

    // Asks where the pointer is (one query) and notes whether it may be over
    // the editor: every answer, whoever asked, decides what the next ticks do.
    juce::Point<int> askPointer()
    {
        const auto p = pointerNow();
        auto* parent = getParentComponent();
        const auto editorArea = parent != nullptr ? parent->getLocalBounds() - getPosition() : getLocalBounds();
        pointerMayBeInside = editorArea.contains (p);
        return p;
    }

    // Every mouse event of the editor (or the panel, without one) says that
    // the pointer may be over it again.
    void parentHierarchyChanged() override
    {
        juce::Component::parentHierarchyChanged();
        juce::Component* editor = getParentComponent();
        watchPointerIn (editor != nullptr ? editor : this);
    }

    // The pointer relative to the panel; tests replace it to drive the tick
    // without a mouse.
    std::function<juce::Point<int>()> mousePosition;
    // The last tick's answer of pointerForTick.
    std::optional<juce::Point<int>> tickPointer;
    bool pointerMayBeInside = true;

    //==============================================================================
    // The framework's slider registry. The editor's scale, slider-mode and
    // host-control lookups walk it, so the panel's sliders must leave it before
    // they are destroyed: cleanup and the destructors call
    // removeSlidersFromRegistry.

    // Appends parameterSliders to the editor's registry and remembers the
    // editor, so that the panel can take them out again.
    void addSlidersToRegistry (QuendalEditor& editor)
    {
        registryOwner = &editor;
        editor.sliders.addArray (parameterSliders);
    }

    // Takes every parameter slider out of the registry that holds it: the one
    // of addSlidersToRegistry, or else the registry of the editor the panel sits
    // in (an editor that appended them itself).
    void removeSlidersFromRegistry()
    {
        auto* editor = registryOwner.getComponent();
        if (editor == nullptr)
            editor = findParentComponentOfClass<QuendalEditor>();
        if (editor != nullptr)
            for (auto* s : parameterSliders)
                editor->sliders.removeAllInstancesOf (s);
        registryOwner = nullptr;
    }

    //==============================================================================
    // The keyboard layer's tick (mouse and focus tests, Shift and Alt hold keys,
    // released hold keys, the focus indicator). It runs before the product's tick.
    // This form asks where the pointer is now.
    void focusTrackingTick() { focusTrackingTick (askPointer()); }

    // With the pointer relative to the panel, or nothing when it is outside
    // the editor.
    void focusTrackingTick (std::optional<juce::Point<int>> pointer)
    {
        if (pointer.has_value())
            *pointer += getPosition(); // relative to the editor
        keyHandler.focusTick (*this, { focusShown, visualizeFocus, mouseFocus, dialogOpen, sliderDragActive }, pointer);
    }

    //==============================================================================
    // The keyboard layer; the shortcut editor rewrites its codes and options.
    KV_ModifierKeyHandler keyHandler;

    // Focus indicator and keyboard options.
    bool focusShown = false;
    bool visualizeFocus = false;
    bool mouseFocus = true;
    bool dialogOpen = false;

    bool sliderDragActive = false; // a parameter slider of the panel is being dragged

    juce::Array<KV_Slider*> sliderGroups;       // the panel's controls, not owned
    juce::Array<KV_Button*> buttons;            // the panel's buttons, not owned
    juce::Array<BetterSlider*> parameterSliders; // every slider whose value and gestures the panel handles

    DadoParamManager* paramManager = nullptr; // the processor's, not owned
    KV_UI_State* uiState = nullptr;           // the editor's poller, not owned

    std::unique_ptr<juce::Drawable> background; // the panel's background drawing
    juce::Image backgroundImage;                // its cached rendering

    int channelMode = 0; // copy of "ch_mode": 0 L/R, 1 M/S
    bool channelModeApplied = false; // the colours have followed "ch_mode" at least once

protected:
    Derived& derived() noexcept { return *static_cast<Derived*> (this); }

    // The entry of parameterSliders that is s, or null. Looked up by position
    // so that a slider outside the list is never treated as a BetterSlider.
    BetterSlider* findParameterSlider (juce::Slider* s) const noexcept
    {
        for (int i = 0; i < parameterSliders.size(); ++i)
            if (static_cast<juce::Slider*> (parameterSliders.getUnchecked (i)) == s)
                return parameterSliders.getUnchecked (i);
        return nullptr;
    }

    juce::Point<int> pointerNow() { return mousePosition != nullptr ? mousePosition() : getMouseXYRelative(); }

private:
    // Marks the pointer as possibly inside on every mouse event it hears.
    struct PointerWatch : juce::MouseListener
    {
        explicit PointerWatch (bool& f) : flag (f) {}
        void mouseEnter (const juce::MouseEvent&) override { flag = true; }
        void mouseExit (const juce::MouseEvent&) override { flag = true; }
        void mouseMove (const juce::MouseEvent&) override { flag = true; }
        void mouseDrag (const juce::MouseEvent&) override { flag = true; }
        void mouseDown (const juce::MouseEvent&) override { flag = true; }
        void mouseUp (const juce::MouseEvent&) override { flag = true; }
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { flag = true; }
        bool& flag;
    };

    void watchPointerIn (juce::Component* target)
    {
        if (target == watched.getComponent())
            return;
        if (auto* old = watched.getComponent())
            old->removeMouseListener (&pointerWatch);
        watched = target;
        if (target != nullptr)
            target->addMouseListener (&pointerWatch, true);
        // A new place in the tree: look again.
        pointerMayBeInside = true;
    }

    PointerWatch pointerWatch { pointerMayBeInside };
    juce::Component::SafePointer<juce::Component> watched;
    juce::Component::SafePointer<QuendalEditor> registryOwner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KV_MainComponentBase)
};
