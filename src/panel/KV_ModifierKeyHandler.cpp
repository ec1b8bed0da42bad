/*
 * Turns keys into parameter changes: step keys move a value, toggle keys flip a switch, and hold
 * keys set a momentary value until let go. Presses arrive in keyPressed, and keyStateChanged notes
 * which keys came up. focusTick must run regularly: it restores the values of released hold keys,
 * polls Shift and Alt, and stores the mouseInside flag that keyPressed tests. The KV_KeyRules
 * functions make the decisions without touching handler state. In a hold record, held says the key
 * is down and active says its value is in force; the two can differ until the next tick.
 */
#include "panel/KV_ModifierKeyHandler.h"

#include "processor/KVP.h"
#include "processor/KV_Theme.h"

#include <algorithm>
#include <cctype>

//==============================================================================
namespace KV_KeyRules
{
namespace
{
// std::tolower and std::toupper are undefined for most values outside unsigned char, and JUCE
// codes for special keys can be larger, so the case helpers test this range first.
bool inCharacterRange (int code) noexcept { return code >= 1 && code <= 127; }
} // namespace

int lowerInRange (int code) noexcept { return inCharacterRange (code) ? std::tolower (code) : code; }
int upperInRange (int code) noexcept { return inCharacterRange (code) ? std::toupper (code) : code; }

// A letter reported in lower case becomes its capital, 'd' (100) to 'D' (68). consumesUnboundKey
// relies on this, as it knows capitals only.
int pressCode (const juce::KeyPress& key) noexcept
{
    const int code = key.getKeyCode();
    return (code >= 'a' && code <= 'z') ? upperInRange (code) : code;
}

// Code 0 stands for no key, and pseudo keys are polled in tickPseudoKeys, so neither matches a
// press. Otherwise case is ignored: a binding stored as 'd' accepts the press 'D'.
bool matches (int press, int bound) noexcept
{
    if (bound == 0 || isPseudoKey (bound))
        return false;
    return press == bound || press == lowerInRange (bound) || press == upperInRange (bound);
}

juce::String displayString (int code)
{
    if (code == shiftPseudoKey)
        return "Shift";
    if (code == altPseudoKey)
        return "Alt";
    if (inCharacterRange (code))
        return juce::String::charToString (static_cast<juce::juce_wchar> (upperInRange (code)));
    return "-";
}

bool isStorableKeyCode (int code) noexcept { return code == 0 || inCharacterRange (code) || isPseudoKey (code); }

// Printable ASCII without the space, from '!' (33) to '~' (126).
bool isCapturableKeyCode (int code) noexcept { return code >= 33 && code <= 126; }

// Shift is not tested, so Shift+D still acts as D, while Ctrl and Alt combinations are passed on.
// The pointer matters only when mouseFocus is set.
bool mayAct (const juce::ModifierKeys& mods, bool textEditorFocused, bool enabled, bool mouseFocus, bool mouseInside) noexcept
{
    if (mods.isCtrlDown() || mods.isAltDown())
        return false;
    if (textEditorFocused || ! enabled)
        return false;
    return ! mouseFocus || mouseInside;
}

// Expects a code from pressCode. An unbound letter is swallowed rather than passed on to other key
// handlers; digits and other keys travel further.
bool consumesUnboundKey (int code) noexcept { return code >= 'A' && code <= 'Z'; }

// snapValues must be in ascending order, as both loops stop at the first hit. With snaps 0, 25 and
// 50, a value of 30 steps up to 50 or down to 25, and 50 stays put on a step up. Without snaps, 98
// in a range of 0 to 100 with a fraction of 0.05 goes to 103 and is clamped to 100.
double stepTarget (const juce::Array<double>& snapValues, double v, int direction, double minimum, double maximum,
                   double incrementFraction)
{
    double target = v;
    if (! snapValues.isEmpty())
    {
        if (direction > 0)
        {
            // The 0.001 margin keeps a value that misses its snap point by rounding from stepping
            // onto that same point: 24.9999 goes to 50, not to 25.
            for (auto s : snapValues)
                if (s > v + 0.001)
                {
                    target = s;
                    break;
                }
        }
        else if (direction < 0)
        {
            for (int i = snapValues.size(); --i >= 0;)
                if (snapValues.getUnchecked (i) < v - 0.001)
                {
                    target = snapValues.getUnchecked (i);
                    break;
                }
        }
    }
    else if (direction != 0)
    {
        // A fraction too small to move the value visibly becomes a hundredth
        // of the range.
        const double fraction = incrementFraction < 0.001 ? 0.01 : incrementFraction;
        target = v + (direction > 0 ? 1.0 : -1.0) * fraction * (maximum - minimum);
    }

    if (target < minimum)
        return minimum;
    return std::min (target, maximum);
}

// A drag counts as inside wherever the pointer has gone. Without a parent there is no area to
// test, so the drag alone decides.
bool mouseInside (bool hasParent, juce::Point<int> position, juce::Rectangle<int> parentBounds, bool sliderDragActive) noexcept
{
    if (hasParent && parentBounds.contains (position))
        return true;
    return sliderDragActive;
}

// Returns the state to keep and whether a repaint is due. With a dialog open and visualizeFocus
// set, the frame stays on and repaints only when it was off before. With visualizeFocus off the
// state is still tracked, but no repaint is asked for.
FocusIndicator focusIndicator (bool currentlyShown, bool enabled, bool dialogOpen, bool visualizeFocus, bool keyboardFocus,
                               bool mouseIn, bool panelMouseFocus) noexcept
{
    if (enabled && dialogOpen && visualizeFocus)
        return { true, ! currentlyShown };

    bool state = false;
    if (enabled)
        state = panelMouseFocus ? (keyboardFocus && mouseIn) : keyboardFocus;

    if (state == currentlyShown)
        return { currentlyShown, false };
    return { state, visualizeFocus };
}
} // namespace KV_KeyRules

//==============================================================================
void KV_ModifierKeyHandler::addKeyStep (int keyCode, int paramIndex, int direction, const juce::String& name)
{
    stepKeys.push_back ({ keyCode, paramIndex, direction, name, true });
}

void KV_ModifierKeyHandler::addToggleKey (int keyCode, int paramIndex, const juce::String& name)
{
    toggleKeys.push_back ({ keyCode, paramIndex, false, name, true });
}

void KV_ModifierKeyHandler::addHoldKey (int keyCode, int paramIndex, float momentaryValue, const juce::String& name)
{
    HoldKey key;
    key.keyCode = keyCode;
    key.paramIndex = paramIndex;
    key.momentaryValue = momentaryValue;
    key.name = name;
    holdKeys.push_back (key);
}

// The names are how setKeyCode and setKeyEnabled find these records again, so they must stay
// unique. Each call appends a full set, so call it once per handler.
void KV_ModifierKeyHandler::registerProductKeys()
{
    addToggleKey ('D', KVP.delta, "delta");
    addToggleKey ('E', KVP.active, "active");

    addKeyStep ('W', KVP.depth, 1, "depth_up");
    addKeyStep ('Q', KVP.depth, -1, "depth_down");
    addKeyStep ('S', KVP.timing, 1, "timing_up");
    addKeyStep ('A', KVP.timing, -1, "timing_down");
    addKeyStep ('X', KVP.guard, 1, "guard_up");
    addKeyStep ('Y', KVP.guard, -1, "guard_down");
    addKeyStep ('T', KVP.retilt, 1, "retilt_up");
    addKeyStep ('R', KVP.retilt, -1, "retilt_down");
    addKeyStep ('G', KVP.bands, 1, "bands_up");
    addKeyStep ('F', KVP.bands, -1, "bands_down");
    addKeyStep ('B', KVP.output, 1, "output_up");
    addKeyStep ('V', KVP.output, -1, "output_down");
}

namespace
{
// The first record named `name`, searched in the hold, toggle and step keys in
// this order, gets `apply`; false when none carries the name.
template <typename Apply>
bool applyToFirstNamed (KV_ModifierKeyHandler& h, const juce::String& name, Apply apply)
{
    for (auto& k : h.holdKeys)
        if (k.name == name)
        {
            apply (k.keyCode, k.enabled);
            return true;
        }
    for (auto& k : h.toggleKeys)
        if (k.name == name)
        {
            apply (k.keyCode, k.enabled);
            return true;
        }
    for (auto& k : h.stepKeys)
        if (k.name == name)
        {
            apply (k.keyCode, k.enabled);
            return true;
        }
    return false;
}
} // namespace

// The code is stored as given; 0 leaves the action without a key, since matches refuses it.
bool KV_ModifierKeyHandler::setKeyCode (const juce::String& name, int keyCode)
{
    return applyToFirstNamed (*this, name, [keyCode] (int& code, bool&) { code = keyCode; });
}

bool KV_ModifierKeyHandler::setKeyEnabled (const juce::String& name, bool shouldBeEnabled)
{
    return applyToFirstNamed (*this, name, [shouldBeEnabled] (int&, bool& flag) { flag = shouldBeEnabled; });
}

//==============================================================================
bool KV_ModifierKeyHandler::keyPressed (const juce::KeyPress& key)
{
    const bool textFocused = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr;
    return keyPressed (key, textFocused);
}

// One press acts on at most one record: hold keys are tried first, then toggle keys, then step
// keys, and the first enabled match ends the search. The result tells the caller whether the key
// was consumed. mouseInside is the answer of the last focusTick.
bool KV_ModifierKeyHandler::keyPressed (const juce::KeyPress& key, bool textEditorFocused)
{
    if (! KV_KeyRules::mayAct (key.getModifiers(), textEditorFocused, enabled, mouseFocus, mouseInside))
        return false;

    const int code = KV_KeyRules::pressCode (key);

    for (auto& k : holdKeys)
    {
        if (! k.enabled || KV_KeyRules::isPseudoKey (k.keyCode) || ! KV_KeyRules::matches (code, k.keyCode))
            continue;
        if (k.held)
            return true; // key repeat
        k.held = true;
        // The key is down again before the tick has restored the value. Reading the parameter now
        // would save the momentary value as the one to return to.
        if (k.active)
            return true;
        if (auto* p = parameterAt (k.paramIndex))
        {
            k.savedValue = static_cast<float> (p->getLogicalValue());
            // A switch that is already on is not written. The key becomes active either way, and
            // its release writes savedValue back.
            if (k.savedValue < 0.5f)
                setParamSilent (k.paramIndex, k.momentaryValue);
        }
        k.active = true;
        return true;
    }

    for (auto& k : toggleKeys)
    {
        if (! k.enabled || ! KV_KeyRules::matches (code, k.keyCode))
            continue;
        // Key repeat delivers the press again while the key is down, and without this flag the
        // switch would flip each time.
        if (k.held)
            return true;
        k.held = true;
        if (auto* p = parameterAt (k.paramIndex))
            setParamSilent (k.paramIndex, p->getLogicalValue() > 0.5 ? 0.0f : 1.0f);
        return true;
    }

    // Step keys keep no held flag, so key repeat goes on stepping while the key is down.
    for (auto& k : stepKeys)
    {
        if (! k.enabled || ! KV_KeyRules::matches (code, k.keyCode))
            continue;
        step (k);
        return true;
    }

    return KV_KeyRules::consumesUnboundKey (code);
}

void KV_ModifierKeyHandler::step (const StepKey& key)
{
    // Leaving here, before beginEditFromUI, keeps begin and end paired.
    auto* p = parameterAt (key.paramIndex);
    if (p == nullptr || processor == nullptr)
        return;

    // The rounded value: a value set by mouse between two snap values steps to
    // the neighbouring ones.
    const auto v = static_cast<double> (static_cast<float> (p->getValue()));
    const double target = KV_KeyRules::stepTarget (p->getSnapValueArray(), v, key.direction, p->getMinValue(),
                                                   p->getMaxValue(), p->getIncrement (true));

    // A step is the user's edit of its control: what the control moves along
    // (a curve's knob, its points) is part of it.
    if (paramManager != nullptr)
        paramManager->beginEditFromUI (key.paramIndex);
    // The target is in the parameter's own units, while this call takes a normalized value.
    processor->setParameterNotifyingHost (key.paramIndex, p->logicalToNormalized (target));
    if (paramManager != nullptr)
        paramManager->endEditFromUI (key.paramIndex);

    if (onStep)
        onStep (key.paramIndex);
}

// Only flags change here; the next focusTick puts the value of a released hold key back. The event
// does not say which key came up, so each held record asks for its own.
void KV_ModifierKeyHandler::keyStateChanged (bool isKeyDown)
{
    if (! enabled || isKeyDown)
        return;

    auto isDown = [] (int code)
    {
        // A record whose key was unassigned while held counts as released, so its flag cannot
        // stick.
        if (code == 0 || KV_KeyRules::isPseudoKey (code))
            return false;
        return juce::KeyPress::isKeyCurrentlyDown (code) || juce::KeyPress::isKeyCurrentlyDown (KV_KeyRules::lowerInRange (code));
    };

    for (auto& k : holdKeys)
        if (! KV_KeyRules::isPseudoKey (k.keyCode) && k.held && ! isDown (k.keyCode))
            k.held = false;

    for (auto& k : toggleKeys)
        if (k.held && ! isDown (k.keyCode))
            k.held = false;
}

//==============================================================================
void KV_ModifierKeyHandler::focusTick (juce::Component& panel, PanelFocus focus)
{
    std::optional<juce::Point<int>> pointer;
    if (auto* parent = panel.getParentComponent())
        pointer = parent->getMouseXYRelative();
    focusTick (panel, focus, pointer);
}

void KV_ModifierKeyHandler::focusTick (juce::Component& panel, PanelFocus focus,
                                       std::optional<juce::Point<int>> pointerInParent)
{
    const bool noTextEditor = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) == nullptr;

    auto* parent = panel.getParentComponent();
    // The argument true includes child components, so focus on a control inside the panel or its
    // parent counts too.
    const bool keyboardFocus = panel.hasKeyboardFocus (true) || (parent != nullptr && parent->hasKeyboardFocus (true));

    // With no parent or no pointer there is no position to test, and only a slider drag can count
    // as inside.
    const bool inside = parent != nullptr && pointerInParent.has_value()
                            ? KV_KeyRules::mouseInside (true, *pointerInParent, parent->getLocalBounds(),
                                                        focus.sliderDragActive)
                            : KV_KeyRules::mouseInside (false, {}, {}, focus.sliderDragActive);

    if (paramManager != nullptr && processor != nullptr)
    {
        // Kept for keyPressed, which runs between ticks.
        mouseInside = inside;
        // Shift and Alt need the pointer inside even when mouseFocus is off, unlike the keys
        // judged by mayAct.
        tickPseudoKeys (inside && noTextEditor && enabled);

        // Ordinary hold keys that have come up get their saved value back here, wherever the
        // pointer and the focus are by now.
        for (auto& k : holdKeys)
            if (! KV_KeyRules::isPseudoKey (k.keyCode) && k.active && ! k.held)
            {
                setParamSilent (k.paramIndex, k.savedValue);
                k.active = false;
            }
    }

    const auto indicator = KV_KeyRules::focusIndicator (focus.focusShown, enabled, focus.dialogOpen, focus.visualizeFocus,
                                                        keyboardFocus, inside, focus.mouseFocus);
    focus.focusShown = indicator.shown;
    if (indicator.repaint)
        panel.repaint();
}

// The address comparison leaves out the key itself. tickPseudoKeys uses the result so that
// overlapping keys on one parameter share one saved value.
const KV_ModifierKeyHandler::HoldKey* KV_ModifierKeyHandler::otherActiveOn (const HoldKey& key) const
{
    for (const auto& other : holdKeys)
        if (&other != &key && other.active && other.paramIndex == key.paramIndex)
            return &other;
    return nullptr;
}

// When keys may not act, active Shift and Alt keys are restored at once, even if still down. They
// take hold again on the first tick that allows it, should they be down then.
void KV_ModifierKeyHandler::tickPseudoKeys (bool keysMayAct)
{
    if (! keysMayAct)
    {
        for (auto& k : holdKeys)
            if (KV_KeyRules::isPseudoKey (k.keyCode) && k.active)
                restore (k);
        return;
    }

    // The realtime query reads the keys as they are now; the state of the last event could be
    // stale if a change never reached this window.
    const auto mods = juce::ModifierKeys::getCurrentModifiersRealtime();
    for (auto& k : holdKeys)
    {
        if (! KV_KeyRules::isPseudoKey (k.keyCode) || ! k.enabled)
            continue;

        const bool down = k.keyCode == SHIFT_PSEUDO_KEY ? mods.isShiftDown() : mods.isAltDown();
        // Example with one parameter at 0.2, Shift holding 1.0 and Alt holding 0.5: Shift down
        // saves 0.2 and writes 1.0, then Alt down copies the saved 0.2 and writes 0.5. Shift up
        // writes Alt's 0.5 again, and Alt up returns to 0.2. Had Alt read the parameter itself, it
        // would have saved 1.0.
        if (down && ! k.active)
        {
            if (const auto* other = otherActiveOn (k))
                k.savedValue = other->savedValue;
            else if (auto* p = parameterAt (k.paramIndex))
                k.savedValue = static_cast<float> (p->getLogicalValue());
            setParamSilent (k.paramIndex, k.momentaryValue);
            k.active = true;
            k.held = true;
        }
        else if (! down && k.active)
        {
            const auto* other = otherActiveOn (k);
            setParamSilent (k.paramIndex, other != nullptr ? other->momentaryValue : k.savedValue);
            k.active = false;
            k.held = false;
        }
    }
}

void KV_ModifierKeyHandler::restore (HoldKey& key)
{
    setParamSilent (key.paramIndex, key.savedValue);
    key.active = false;
    key.held = false;
}

// The flags are cleared even when there is nothing to write to, so the next press is not mistaken
// for a key repeat.
void KV_ModifierKeyHandler::releaseAll()
{
    for (auto& k : holdKeys)
    {
        if (k.active && paramManager != nullptr && processor != nullptr)
            setParamSilent (k.paramIndex, k.savedValue);
        k.active = false;
        k.held = false;
    }
    for (auto& k : toggleKeys)
        k.held = false;
}

//==============================================================================
Parameter* KV_ModifierKeyHandler::parameterAt (int index) const
{
    // Without a manager, or for an index outside its list, callers get null and write nothing.
    if (paramManager == nullptr || index < 0 || index >= paramManager->getParamManager().size())
        return nullptr;
    return paramManager->getParameter (index);
}

// Takes a value in the parameter's own units. Unlike step, it opens no edit and goes through the
// manager instead of setParameterNotifyingHost. A parameter from parameterAt also proves that
// paramManager is set.
void KV_ModifierKeyHandler::setParamSilent (int paramIndex, float logicalValue)
{
    if (auto* p = parameterAt (paramIndex))
        paramManager->setParameterFromHost (paramIndex, p->logicalToNormalized (logicalValue));
}

void KV_ModifierKeyHandler::paintFocusFrame (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    // Without a theme colour the frame is drawn fully transparent. drawRect keeps its 2 pixel line
    // inside the bounds.
    const auto colour = COLORS.get (ACTIVE);
    g.setColour (colour.has_value() ? colour->withAlpha (0.6f) : juce::Colours::transparentBlack);
    g.drawRect (bounds, 2);
}
