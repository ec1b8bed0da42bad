#pragma once

#include "params/DadoParamManager.h"
#include "processor/QuendalProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

// The keyboard rules of the main panel as plain functions, so that they can be
// checked without a display or a processor.
//
// Key codes are ints: a printable key is its character code (letters as upper
// case), 0 is no key, and two codes above the character range stand for Shift
// or Alt pressed alone. No key press carries those two; only hold keys react to
// them, by polling the modifier state.
namespace KV_KeyRules
{
inline constexpr int shiftPseudoKey = 0xF0001;
inline constexpr int altPseudoKey = 0xF0002;

inline bool isPseudoKey (int code) noexcept { return code == shiftPseudoKey || code == altPseudoKey; }

// The C library's case conversions, applied only to 1..127: they are undefined
// for other values, and a stored or pseudo code can be anything.
int lowerInRange (int code) noexcept;
int upperInRange (int code) noexcept;

// The code of a key press as the bindings are written: letters upper case.
// JUCE's X11 peer reports a letter typed without Shift as its lower-case
// character, where the bindings (and the hover help) use upper case.
int pressCode (const juce::KeyPress& key) noexcept;

// Whether a press (its pressCode) fires a binding: the codes are equal, or the
// press equals the lower-case form of the binding. 0 and the pseudo codes never
// match a press.
bool matches (int pressCode, int boundCode) noexcept;

// The text a key code is shown with: "Shift", "Alt", the upper-case character
// for 1..127, "-" for anything else (no key, negative, out of range).
juce::String displayString (int code);

// A code that a stored binding may hold: 0 (none), 1..127 or a pseudo code.
bool isStorableKeyCode (int code) noexcept;

// A key that the shortcut editor accepts when the user types it: a visible
// ASCII character (33..126). Function keys, cursor keys and the like (codes
// above 127) and blank or control characters could not be shown in a slot.
bool isCapturableKeyCode (int code) noexcept;

// Whether a key press may reach the bindings at all: no Ctrl or Alt (those go
// on to the editor's and the host's own shortcuts; Shift alone does not
// matter), no text field holding the focus, shortcuts on, and with mouse focus
// on the mouse over the editor.
bool mayAct (const juce::ModifierKeys& mods, bool textEditorFocused, bool enabled, bool mouseFocus, bool mouseInside) noexcept;

// A press that matched nothing is still swallowed when it is a letter, so that
// an unbound letter does not trigger a host shortcut while the keys are live.
bool consumesUnboundKey (int pressCode) noexcept;

// The target of one key step from the logical value v (direction +1 or -1):
// the next snap value more than 0.001 beyond v, or v itself when there is none;
// then clamped to the range. Without snap values the step is the parameter's
// visual increment (a fraction of the range; 1 when below 0.001) times the
// range, so a key moves such a parameter as far as one wheel notch does.
double stepTarget (const juce::Array<double>& snapValues, double v, int direction, double minimum, double maximum,
                   double incrementFraction);

// Whether the mouse counts as over the editor: a position (relative to the
// editor) inside its local bounds, left and top edges included. Outside, or
// without an editor, a knob drag that started in the panel keeps the keys live.
bool mouseInside (bool hasParent, juce::Point<int> position, juce::Rectangle<int> parentBounds, bool sliderDragActive) noexcept;

// The focus indicator of one tick: whether it shows, and whether the panel
// must repaint.
struct FocusIndicator
{
    bool shown = false;
    bool repaint = false;
};
FocusIndicator focusIndicator (bool currentlyShown, bool enabled, bool dialogOpen, bool visualizeFocus, bool keyboardFocus,
                               bool mouseInside, bool panelMouseFocus) noexcept;
} // namespace KV_KeyRules

// The keyboard layer of the main panel: step keys that move a knob to its next
// snap value, toggle keys that flip an on/off parameter, and hold keys that set
// a parameter to a momentary value while a letter, or Shift or Alt alone, is
// held. The panel base owns one and forwards its key callbacks and its focus
// tick to it; the shortcut editor rewrites the key codes and enabled flags by
// slot name. Message thread only.
//
// Steps are user changes (undo entry, host report inside a gesture of their
// own); toggles and hold keys enter as host changes (no undo entry, no report
// to the host), as a momentary switch should not fill the undo history.
class KV_ModifierKeyHandler
{
public:
    static constexpr int SHIFT_PSEUDO_KEY = KV_KeyRules::shiftPseudoKey;
    static constexpr int ALT_PSEUDO_KEY = KV_KeyRules::altPseudoKey;

    struct StepKey
    {
        int keyCode = 0;
        int paramIndex = -1;
        int direction = 1; // +1 up, -1 down
        juce::String name;
        bool enabled = true;
    };

    struct ToggleKey
    {
        int keyCode = 0;
        int paramIndex = -1;
        bool held = false; // pressed and not yet released: key repeat does nothing
        juce::String name;
        bool enabled = true;
    };

    struct HoldKey
    {
        int keyCode = 0;
        int paramIndex = -1;
        float momentaryValue = 0.0f; // logical value while held
        bool active = false;
        bool held = false;
        float savedValue = 0.0f; // logical value to restore
        juce::String name;
        bool enabled = true;
    };

    // The panel's focus state that the tick reads, and the indicator it sets.
    struct PanelFocus
    {
        bool& focusShown;
        bool visualizeFocus;
        bool mouseFocus;
        bool dialogOpen;
        bool sliderDragActive;
    };

    KV_ModifierKeyHandler() = default;
    ~KV_ModifierKeyHandler() = default;

    //==============================================================================
    // Registration.
    void addKeyStep (int keyCode, int paramIndex, int direction, const juce::String& name);
    void addToggleKey (int keyCode, int paramIndex, const juce::String& name);
    void addHoldKey (int keyCode, int paramIndex, float momentaryValue, const juce::String& name);

    // The product's keys with their default codes, indices from KVP: the
    // toggles "delta" (D) and "active" (E), then the step keys of Depth (W/Q),
    // Timing (S/A), Guard (X/Y), ReTilt (T/R), Bands (G/F) and Output (B/V).
    void registerProductKeys();

    // The shortcut editor's writes: the first record with that name (hold keys,
    // then toggle keys, then step keys) takes the code or the flag. False when
    // no record carries the name.
    bool setKeyCode (const juce::String& name, int keyCode);
    bool setKeyEnabled (const juce::String& name, bool shouldBeEnabled);

    //==============================================================================
    // The panel's callbacks.

    // A key press; true when consumed. The first form reads whether a text
    // field holds the keyboard focus.
    bool keyPressed (const juce::KeyPress& key);
    bool keyPressed (const juce::KeyPress& key, bool textEditorFocused);

    // A key went down or up. Releases the held toggle and hold keys whose keys
    // are all up; the parameter of a released hold key is restored by the next
    // focus tick. The panel returns false from its keyStateChanged.
    void keyStateChanged (bool isKeyDown);

    // The 60 Hz focus tick of the panel: mouse and focus tests, Shift and Alt
    // hold keys, restoring released hold keys, and the focus indicator (the
    // panel is repainted when the indicator changes and is visualised). This
    // form asks the windowing system where the pointer is.
    void focusTick (juce::Component& panel, PanelFocus focus);
    // The same with the pointer already known: its position relative to the
    // panel's parent (the editor), or nothing when it is outside the editor.
    void focusTick (juce::Component& panel, PanelFocus focus, std::optional<juce::Point<int>> pointerInParent);

    // Restores every hold key that is still active and clears the held state of
    // the toggle keys; the panel's destructor calls it.
    void releaseAll();

    //==============================================================================
    // Sets a parameter to a logical value as a host change: no undo entry and
    // no report to the host; the DSP and the editor see it through the changed
    // bits.
    void setParamSilent (int paramIndex, float logicalValue);

    static juce::String keyCodeToDisplayString (int keyCode) { return KV_KeyRules::displayString (keyCode); }

    // The focus indicator over the panel's children: a 2-pixel outline along
    // the bounds in the theme's ACTIVE colour at alpha 0.6.
    static void paintFocusFrame (juce::Graphics& g, juce::Rectangle<int> bounds);

    //==============================================================================
    std::function<void (int)> onStep; // called with the index after every step
    DadoParamManager* paramManager = nullptr;     // not owned
    QuendalAudioProcessor* processor = nullptr;   // not owned
    bool enabled = false;     // shortcuts on
    bool mouseFocus = true;   // keys act only while the mouse is over the editor
    bool mouseInside = false; // the last focus tick's mouse test
    std::vector<HoldKey> holdKeys;     // searched first
    std::vector<ToggleKey> toggleKeys; // searched second
    std::vector<StepKey> stepKeys;     // searched last

private:
    // The parameter at an index of the manager's list; null for an index
    // outside it (which would otherwise reach the shared placeholder).
    Parameter* parameterAt (int index) const;
    void step (const StepKey& key);
    void restore (HoldKey& key);
    void tickPseudoKeys (bool keysMayAct);
    // The first other active hold key on the same parameter, or null.
    const HoldKey* otherActiveOn (const HoldKey& key) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KV_ModifierKeyHandler)
};
