/*
 * Checks the keyboard shortcut layer in three stages: the matching, stepping and gating rules as
 * plain functions, then a handler bound to a real processor, then key events sent through a
 * desktop window. In the fixture a press goes into the handler, which writes the parameter through
 * the manager; the host recorder and the step callback collect what comes out, and the tests
 * compare both with the parameter value and the undo count. Presses, key-state events and ticks
 * are separate inputs, so a test has to deliver them in the order a window would. Held keys, the
 * modifier state and the mouse flags persist between calls, and the cases set or clear them on
 * purpose.
 */
#include "panel/KV_ModifierKeyHandler.h"

#include "../processor/ProductTestHome.h"
#include "support/MessagePump.h"

#include "params/ParamFlags.h"
#include "processor/KVP.h"
#include "processor/KV_Theme.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Handler = KV_ModifierKeyHandler;
using juce::KeyPress;
using juce::ModifierKeys;

// Codes for Shift and Alt pressed on their own. They can be stored in a key record, but no key
// press matches them; the focus tick finds them by polling the current modifiers.
const int shiftKey = Handler::SHIFT_PSEUDO_KEY;
const int altKey = Handler::ALT_PSEUDO_KEY;

juce::Array<double> snaps (std::initializer_list<double> values) { return juce::Array<double> (values); }

// What the host hears from the processor.
struct HostRecorder : juce::AudioProcessorListener
{
    std::vector<int> changed; // host parameter indices, in order
    std::vector<int> begins, ends;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.push_back (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begins.push_back (index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ends.push_back (index); }

    int count (int hostIndex) const { return static_cast<int> (std::count (changed.begin(), changed.end(), hostIndex)); }
    void clear() { changed.clear(), begins.clear(), ends.clear(); }
};

// A real product processor with the product's keys on, the mouse counted as
// over the editor, and the host side recorded.
class KeyHandler : public ProductTest
{
protected:
    // The order matters: manager() reads through the processor, so the processor has to exist
    // before the handler gets its references. With mouseFocus off, the mouse position does not
    // decide whether a press may act.
    void SetUp() override
    {
        ProductTest::SetUp();
        processor = std::make_unique<SorvaneProcessor>();
        processor->addListener (&host);
        keys.paramManager = &manager();
        keys.processor = processor.get();
        keys.registerProductKeys();
        keys.enabled = true;
        keys.mouseFocus = false;
        keys.onStep = [this] (int index) { steps.push_back (index); };
    }

    // Held keys are released first, because giving back a momentary value writes a parameter and
    // needs the processor alive. The current modifiers are a JUCE static, so a Shift left set here
    // would reach the next test. The recorder leaves the processor before the processor goes.
    void TearDown() override
    {
        keys.releaseAll();
        ModifierKeys::currentModifiers = ModifierKeys();
        processor->removeListener (&host);
        processor.reset();
        ProductTest::TearDown();
    }

    DadoParamManager& manager() { return processor->m_dado_param_manager; }
    double value (int index) { return manager().getParameter (index)->getValue(); }
    // Takes the logical value, such as 5.0 for Depth, and converts it, because the host path works
    // in normalised values.
    void set (int index, double logical)
    {
        manager().setParameterFromHost (index, manager().getParameter (index)->logicalToNormalized (logical));
    }
    // Maps the plugin's own index to the one the recorder receives. The parameter must have a host
    // parameter, since the result is used without a null check.
    int hostIndex (int index) { return processor->getHostParameterForIndex (index)->getParameterIndex(); }
    int undoCount() { return manager().undoInfo.getUndoItemsCount(); }

    // Puts the same character in the key code and the text character, so press ('W') is a capital
    // without Shift in its modifiers.
    static KeyPress letter (char c, ModifierKeys mods = {}) { return KeyPress (c, mods, static_cast<juce::juce_wchar> (c)); }
    bool press (char c, ModifierKeys mods = {}) { return keys.keyPressed (letter (c, mods), false); }

    // Declared ahead of the processor, so it is built first and destroyed last: JUCE's message
    // system is there for the processor's whole life.
    juce::ScopedJuceInitialiser_GUI juceInit;
    std::unique_ptr<SorvaneProcessor> processor;
    HostRecorder host;
    Handler keys;
    std::vector<int> steps;
};
} // namespace

//==============================================================================
// The rules as plain functions

TEST (KeyRules, DisplayStrings)
{
    const std::pair<int, const char*> cases[] = {
        { 'W', "W" }, { 'w', "W" }, { '1', "1" }, { ';', ";" },
        { 0, "-" }, { -3, "-" }, { 128, "-" }, { KeyPress::F1Key, "-" }, { KeyPress::deleteKey, "-" },
        { shiftKey, "Shift" }, { altKey, "Alt" }, { shiftKey + 2, "-" },
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ (Handler::keyCodeToDisplayString (code), juce::String (text)) << "code " << code;
    // The last code shown as its own character: 127 gives a one-character string, while 128 in the
    // table above already gives the dash.
    EXPECT_EQ (Handler::keyCodeToDisplayString (127), juce::String::charToString (127));
}

TEST (KeyRules, MatchingFoldsLettersAndKeepsCaseConversionInRange)
{
    // The X11 peer reports an unshifted letter as its lower-case character.
    EXPECT_EQ (KV_KeyRules::pressCode (KeyPress ('w', {}, 'w')), 'W');
    EXPECT_EQ (KV_KeyRules::pressCode (KeyPress ('W', ModifierKeys::shiftModifier, 'W')), 'W');
    // A code that is no letter comes through the folding unchanged.
    EXPECT_EQ (KV_KeyRules::pressCode (KeyPress (KeyPress::F1Key)), KeyPress::F1Key);

    EXPECT_TRUE (KV_KeyRules::matches ('W', 'W'));
    EXPECT_TRUE (KV_KeyRules::matches ('w', 'W'));
    EXPECT_TRUE (KV_KeyRules::matches ('W', 'w')) << "a lower-case stored binding";
    EXPECT_FALSE (KV_KeyRules::matches ('Q', 'W'));
    EXPECT_FALSE (KV_KeyRules::matches (0, 0)) << "an unbound slot matches nothing";
    EXPECT_FALSE (KV_KeyRules::matches (shiftKey, shiftKey)) << "no press carries a pseudo code";

    // Codes outside 1..127 pass through the case conversions untouched.
    for (int code : { -1, 0, 128, 255, 256, shiftKey, altKey, KeyPress::F1Key })
    {
        // The C case functions are defined only for unsigned char values and EOF, so a pseudo code
        // or a function key code must not reach them.
        EXPECT_EQ (KV_KeyRules::lowerInRange (code), code);
        EXPECT_EQ (KV_KeyRules::upperInRange (code), code);
    }
    EXPECT_EQ (KV_KeyRules::lowerInRange ('Q'), 'q');

    // 0 has to be storable because it is how a cleared slot is kept, and the pseudo codes because
    // a hold key can be bound to Shift or Alt.
    for (int code : { 0, 1, int ('A'), 127, shiftKey, altKey })
        EXPECT_TRUE (KV_KeyRules::isStorableKeyCode (code)) << code;
    for (int code : { -1, 128, 983040, 983043, KeyPress::F1Key })
        EXPECT_FALSE (KV_KeyRules::isStorableKeyCode (code)) << code;

    // Capturing is narrower than storing: it takes the visible characters from '!' to '~'. Space,
    // 0 and 127 lie just outside, although 0 and 127 may be stored.
    for (int code : { int ('!'), int ('0'), int ('A'), int ('Z'), int ('~') })
        EXPECT_TRUE (KV_KeyRules::isCapturableKeyCode (code)) << code;
    for (int code : { 0, int (' '), 8, 27, 127, 200, KeyPress::F1Key, KeyPress::leftKey })
        EXPECT_FALSE (KV_KeyRules::isCapturableKeyCode (code)) << code;
}

TEST (KeyRules, StepTargets)
{
    const auto tenths = snaps ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });
    // The spacing is uneven, with 0.3 and 0.7 on both sides of zero, so a step has to search the
    // list and cannot add a fixed amount.
    const auto output = snaps ({ -6.0, -5.5, -5.0, -4.5, -4.0, -3.5, -3.0, -2.5, -2.0, -1.5, -1.0, -0.7, -0.3, 0.0, 0.3, 0.7,
                                 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0, 5.5, 6.0 });
    const auto bands = snaps ({ 2, 3, 6, 12, 18, 24, 36 });

    struct Case
    {
        const char* what;
        const juce::Array<double>* list;
        double v, min, max;
        double up, down;
    };
    // A value within a small tolerance of a snap counts as being on it: 5.0005 goes down to 4, not
    // back to 5. A value between snaps goes to its neighbours, so 5.5 gives 6 or 5. With no snap
    // left in the direction the value stays: 11.5 has nothing above it in a list ending at 10, so
    // up leaves 11.5 and down gives 10.
    const Case cases[] = {
        { "depth 5", &tenths, 5.0, 0, 10, 6.0, 4.0 },
        { "depth 5.5 (set by mouse)", &tenths, 5.5, 0, 10, 6.0, 5.0 },
        { "depth within 0.001 of a snap", &tenths, 5.0005, 0, 10, 6.0, 4.0 },
        { "depth at the top", &tenths, 10.0, 0, 10, 10.0, 9.0 },
        { "depth at the bottom", &tenths, 0.0, 0, 10, 1.0, 0.0 },
        { "guard 11.5 above the last snap", &tenths, 11.5, 0, 12, 11.5, 10.0 },
        { "output 0", &output, 0.0, -6, 6, 0.3, -0.3 },
        { "output 0.3", &output, 0.3, -6, 6, 0.7, 0.0 },
        { "bands 12", &bands, 12.0, 2, 36, 18.0, 6.0 },
        { "bands 2", &bands, 2.0, 2, 36, 3.0, 2.0 },
    };
    for (const auto& c : cases)
    {
        // The increment of 0.01 plays no part while there is a snap list: Depth 5 goes to 6, not
        // to 5.1.
        EXPECT_NEAR (KV_KeyRules::stepTarget (*c.list, c.v, 1, c.min, c.max, 0.01), c.up, 1e-9) << c.what;
        EXPECT_NEAR (KV_KeyRules::stepTarget (*c.list, c.v, -1, c.min, c.max, 0.01), c.down, 1e-9) << c.what;
    }

    // A snap value outside the range is clamped.
    EXPECT_EQ (KV_KeyRules::stepTarget (snaps ({ -5, 20 }), 0.0, 1, 0, 12, 0.01), 12.0);
    // Downwards from 1.0 the next snap is -5, which the minimum turns into 0. In the call before,
    // the next snap above 0 is 20, which the maximum turns into 12.
    EXPECT_EQ (KV_KeyRules::stepTarget (snaps ({ -5, 20 }), 1.0, -1, 0, 12, 0.01), 0.0);

    // Without snap values a step is one increment of the range.
    EXPECT_NEAR (KV_KeyRules::stepTarget ({}, 50.0, 1, 0, 100, 0.05), 55.0, 1e-9);
    // The increment is a fraction of the range: 0.05 of 0 to 100 is 5, so 50 becomes 45.
    EXPECT_NEAR (KV_KeyRules::stepTarget ({}, 50.0, -1, 0, 100, 0.05), 45.0, 1e-9);
    // A step of 0 would leave the key without effect, so a least step takes over, which is 1 on
    // this range.
    EXPECT_NEAR (KV_KeyRules::stepTarget ({}, 50.0, 1, 0, 100, 0.0), 51.0, 1e-9) << "a vanishing increment";
    // 99 plus 5 would be 104, so the result is held at the maximum.
    EXPECT_NEAR (KV_KeyRules::stepTarget ({}, 99.0, 1, 0, 100, 0.05), 100.0, 1e-9);
}

TEST (KeyRules, GatesAndTheFocusIndicator)
{
    const ModifierKeys none, shift (ModifierKeys::shiftModifier), ctrl (ModifierKeys::ctrlModifier),
        alt (ModifierKeys::altModifier);
    // The arguments after the modifiers are: text field focused, shortcuts enabled, mouse focus
    // required, mouse inside. Each refusal below changes what matters for one gate and leaves the
    // others open, so a false result points to that gate.
    EXPECT_TRUE (KV_KeyRules::mayAct (none, false, true, true, true));
    EXPECT_TRUE (KV_KeyRules::mayAct (shift, false, true, true, true)) << "Shift alone does not stop a key";
    EXPECT_FALSE (KV_KeyRules::mayAct (ctrl, false, true, false, false));
    EXPECT_FALSE (KV_KeyRules::mayAct (alt, false, true, false, false));
    EXPECT_FALSE (KV_KeyRules::mayAct (none, true, true, false, false)) << "text field focused";
    EXPECT_FALSE (KV_KeyRules::mayAct (none, false, false, false, false)) << "shortcuts off";
    EXPECT_FALSE (KV_KeyRules::mayAct (none, false, true, true, false)) << "mouse focus, mouse outside";
    EXPECT_TRUE (KV_KeyRules::mayAct (none, false, true, false, false)) << "no mouse focus";

    const juce::Rectangle<int> editor (0, 0, 100, 50);
    EXPECT_TRUE (KV_KeyRules::mouseInside (true, { 0, 0 }, editor, false));
    // The last pixel inside: a rectangle 100 wide and 50 high covers x from 0 to 99 and y from 0
    // to 49.
    EXPECT_TRUE (KV_KeyRules::mouseInside (true, { 99, 49 }, editor, false));
    EXPECT_FALSE (KV_KeyRules::mouseInside (true, { 100, 10 }, editor, false)) << "right edge excluded";
    EXPECT_FALSE (KV_KeyRules::mouseInside (true, { 10, -1 }, editor, false));
    EXPECT_TRUE (KV_KeyRules::mouseInside (true, { 500, 10 }, editor, true)) << "a knob drag continues outside";
    // With the first argument false, the position and the rectangle do not count and the drag flag
    // alone decides. The hold key test relies on this to place the mouse without an editor.
    EXPECT_TRUE (KV_KeyRules::mouseInside (false, {}, {}, true));
    EXPECT_FALSE (KV_KeyRules::mouseInside (false, {}, {}, false));

    struct Case
    {
        const char* what;
        bool current, enabled, dialog, visualize, keyboard, mouse, panelMouseFocus;
        bool shown, repaint;
    };
    // Two results come from one decision. The frame is shown when shortcuts are on and either a
    // dialog is open with Show Focus, or the panel has the keyboard and the mouse condition holds.
    // A repaint is asked for only if that differs from the current state and the frame is
    // visualised: in the fourth row the state turns on, but nothing is drawn, so nothing needs
    // repainting.
    const Case cases[] = {
        { "off and nothing", false, true, false, true, false, true, true, false, false },
        { "keyboard and mouse", false, true, false, true, true, true, true, true, true },
        { "mouse outside with mouse focus", true, true, false, true, true, false, true, false, true },
        { "mouse outside without mouse focus", false, true, false, true, true, false, false, true, true },
        { "not visualised: no repaint", false, true, false, false, true, true, true, true, false },
        { "dialog open forces it on", false, true, true, true, false, false, true, true, true },
        { "dialog open, already on", true, true, true, true, false, false, true, true, false },
        { "dialog open without Show Focus", true, true, true, false, false, false, true, false, false },
        { "shortcuts off even with a dialog", true, false, true, true, true, true, true, false, true },
    };
    for (const auto& c : cases)
    {
        const auto r = KV_KeyRules::focusIndicator (c.current, c.enabled, c.dialog, c.visualize, c.keyboard, c.mouse,
                                                    c.panelMouseFocus);
        EXPECT_EQ (r.shown, c.shown) << c.what;
        EXPECT_EQ (r.repaint, c.repaint) << c.what;
    }
}

//==============================================================================
// The handler on a real processor

TEST_F (KeyHandler, StepKeysMoveToTheNextSnapValue)
{
    struct Case
    {
        const char* what;
        int index;
        double start;
        char key;
        double expected;
    };
    // Each parameter has one key for down and one for up. Where expected equals start, as for
    // Guard 12 up and Timing 50 down, the value already lies at the end of its range and the press
    // must still be consumed and reported.
    const Case cases[] = {
        { "Depth 5 up", KVP.depth, 5.0, 'W', 6.0 },    { "Depth 5 down", KVP.depth, 5.0, 'Q', 4.0 },
        { "Depth 5.5 up", KVP.depth, 5.5, 'W', 6.0 },  { "Depth 5.5 down", KVP.depth, 5.5, 'Q', 5.0 },
        { "Output 0 up", KVP.output, 0.0, 'B', 0.3 },  { "Output 0 down", KVP.output, 0.0, 'V', -0.3 },
        { "Guard 11.5 down", KVP.guard, 11.5, 'Y', 10.0 },
        // The parameter system closes every snap list with the range's maximum.
        { "Guard 11.5 up", KVP.guard, 11.5, 'X', 12.0 }, { "Guard 12 up", KVP.guard, 12.0, 'X', 12.0 },
        { "Timing 500 up", KVP.timing, 500.0, 'S', 600.0 }, { "Timing 50 down", KVP.timing, 50.0, 'A', 50.0 },
        { "ReTilt 50 up", KVP.retilt, 50.0, 'T', 60.0 }, { "ReTilt 50 down", KVP.retilt, 50.0, 'R', 40.0 },
        { "Bands 12 up", KVP.bands, 12.0, 'G', 18.0 },  { "Bands 12 down", KVP.bands, 12.0, 'F', 6.0 },
    };
    for (const auto& c : cases)
    {
        set (c.index, c.start);
        // Stops here if the start value did not arrive as given; a start that was moved to another
        // value would make the expected step meaningless.
        ASSERT_NEAR (value (c.index), c.start, 1e-6) << c.what;
        // Cleared after the start value is set, so that the counts below belong to the press
        // alone.
        host.clear();
        steps.clear();

        EXPECT_TRUE (press (c.key)) << c.what;
        EXPECT_NEAR (value (c.index), c.expected, 1e-6) << c.what;
        // Every step reaches the host and the value box, also one that stays put.
        EXPECT_EQ (host.count (hostIndex (c.index)), 1) << c.what;
        EXPECT_EQ (steps, std::vector<int> { c.index }) << c.what;
    }

    // Key repeat steps again on every press.
    set (KVP.depth, 2.0);
    // Three presses with no release between them go 2, 3, 4, 5. Toggle and hold keys differ: they
    // ignore a repeat until the key is released.
    press ('W');
    press ('W');
    press ('W');
    EXPECT_NEAR (value (KVP.depth), 5.0, 1e-6);
}

TEST_F (KeyHandler, GatesDecideWhetherAKeyIsConsumed)
{
    struct Case
    {
        const char* what;
        KeyPress key;
        bool textFocus, enabled, mouseFocus, mouseInside;
        // Kept apart from steps because a press can be consumed without changing anything: an
        // unbound letter stops at the panel, while an unbound digit, punctuation mark or cursor
        // key goes on to the parent.
        bool consumed;
        bool steps;
    };
    const ModifierKeys ctrl (ModifierKeys::ctrlModifier), alt (ModifierKeys::altModifier), shift (ModifierKeys::shiftModifier);
    const Case cases[] = {
        { "W", KeyPress ('w', {}, 'w'), false, true, false, false, true, true },
        { "Shift+W", KeyPress ('W', shift, 'W'), false, true, false, false, true, true },
        { "Ctrl+W passes through", KeyPress ('w', ctrl, 'w'), false, true, false, false, false, false },
        { "Alt+W passes through", KeyPress ('w', alt, 'w'), false, true, false, false, false, false },
        { "text field focused", KeyPress ('w', {}, 'w'), true, true, false, false, false, false },
        { "shortcuts off", KeyPress ('w', {}, 'w'), false, false, false, false, false, false },
        { "mouse focus, mouse outside", KeyPress ('w', {}, 'w'), false, true, true, false, false, false },
        { "mouse focus, mouse inside", KeyPress ('w', {}, 'w'), false, true, true, true, true, true },
        { "unbound letter", KeyPress ('k', {}, 'k'), false, true, false, false, true, false },
        { "unbound capital", KeyPress ('K', shift, 'K'), false, true, false, false, true, false },
        { "digit", KeyPress ('1', {}, '1'), false, true, false, false, false, false },
        { "punctuation", KeyPress (',', {}, ','), false, true, false, false, false, false },
        { "function key", KeyPress (KeyPress::F1Key), false, true, false, false, false, false },
        { "cursor key", KeyPress (KeyPress::upKey), false, true, false, false, false, false },
    };
    for (const auto& c : cases)
    {
        // Depth starts at 5 for every row, so 6 afterwards means that this press stepped and 5
        // means that it did not.
        set (KVP.depth, 5.0);
        keys.enabled = c.enabled;
        keys.mouseFocus = c.mouseFocus;
        // Set by hand here. In use the focus tick computes it, and a press reads the result of the
        // latest tick.
        keys.mouseInside = c.mouseInside;
        EXPECT_EQ (keys.keyPressed (c.key, c.textFocus), c.consumed) << c.what;
        EXPECT_NEAR (value (KVP.depth), c.steps ? 6.0 : 5.0, 1e-6) << c.what;
    }
}

TEST_F (KeyHandler, StepsAreUndoableAndReportedTogglesAreNeither)
{
    // ReTilt records undo; the three curve masters (Depth, Timing, Guard) are
    // not recorded themselves: their undo steps come from the curve points
    // that the curve editors move along with them.
    const int before = undoCount();
    host.clear();
    ASSERT_TRUE (press ('T'));
    EXPECT_EQ (undoCount(), before + 1);
    EXPECT_EQ (host.count (hostIndex (KVP.retilt)), 1);
    EXPECT_EQ (host.begins, std::vector<int> { hostIndex (KVP.retilt) }) << "the step is its own gesture";
    EXPECT_EQ (host.ends, std::vector<int> { hostIndex (KVP.retilt) });
    ASSERT_TRUE (manager().undo());
    EXPECT_NEAR (value (KVP.retilt), 50.0, 1e-6);

    host.clear();
    ASSERT_TRUE (press ('W'));
    EXPECT_EQ (host.count (hostIndex (KVP.depth)), 1);
    // No curve editor is open in this test, so no curve points move along and there is no undo
    // step to count; the flag is checked instead.
    EXPECT_NE (manager().getParameter (KVP.depth)->getFlags() & ParamFlag::NoUndo, 0u);

    // D toggles Delta: no undo entry, nothing for the host, no value box flash.
    const int undoBefore = undoCount();
    const double delta = value (KVP.delta);
    host.clear();
    steps.clear();
    // The first press flips Delta and marks the key as held. The second finds the mark and does
    // nothing, otherwise key repeat would flip Delta back and forth for as long as D is down.
    ASSERT_TRUE (press ('D'));
    EXPECT_NE (value (KVP.delta), delta);
    EXPECT_TRUE (press ('D')) << "a repeat while held is consumed";
    EXPECT_NE (value (KVP.delta), delta) << "and changes nothing";
    // Lets messages already posted arrive first, so the zero counts below cannot pass merely
    // because a report was still waiting.
    test_pump::pumpMessages();
    EXPECT_EQ (undoCount(), undoBefore);
    EXPECT_EQ (host.count (hostIndex (KVP.delta)), 0);
    EXPECT_TRUE (steps.empty());

    // Released (no key is down on the test display), D toggles back.
    keys.keyStateChanged (false);
    // Records keep the order of registration: 0 is D, 1 is E. A key-state event does not say which
    // key changed, so on a release the handler has to look up whether each held key is still down.
    EXPECT_FALSE (keys.toggleKeys[0].held);
    ASSERT_TRUE (press ('D'));
    EXPECT_EQ (value (KVP.delta), delta);

    // E toggles Active the same way.
    const double active = value (KVP.active);
    ASSERT_TRUE (press ('E'));
    EXPECT_NE (value (KVP.active), active);
    EXPECT_EQ (undoCount(), undoBefore);

    // Key-down events and disabled shortcuts leave the held state alone.
    keys.keyStateChanged (true);
    EXPECT_TRUE (keys.toggleKeys[1].held);
    keys.enabled = false;
    keys.keyStateChanged (false);
    EXPECT_TRUE (keys.toggleKeys[1].held);
}

TEST_F (KeyHandler, RecordsAreRewrittenByNameAndBadIndicesDoNothing)
{
    // The result tells whether a record of that name exists, and an unknown name changes none.
    EXPECT_TRUE (keys.setKeyCode ("depth_up", 'K'));
    EXPECT_FALSE (keys.setKeyCode ("nothing", 'K'));
    set (KVP.depth, 5.0);
    EXPECT_TRUE (press ('W')) << "W is now an unbound letter";
    EXPECT_NEAR (value (KVP.depth), 5.0, 1e-6);
    EXPECT_TRUE (press ('K'));
    EXPECT_NEAR (value (KVP.depth), 6.0, 1e-6);

    EXPECT_TRUE (keys.setKeyEnabled ("depth_up", false));
    EXPECT_TRUE (press ('K'));
    EXPECT_NEAR (value (KVP.depth), 6.0, 1e-6) << "a disabled record does not act";

    // A step bound to Shift or Alt never fires; a cleared slot matches nothing.
    keys.setKeyEnabled ("depth_up", true);
    // The loop below tries the ways these bindings could fire by mistake: a letter typed with
    // Shift, a press that carries the pseudo code itself, and a press with code 0 against the
    // cleared slot. Depth has to stay at 6 through all three.
    keys.setKeyCode ("depth_up", shiftKey);
    keys.setKeyCode ("depth_down", 0);
    for (auto key : { KeyPress ('W', ModifierKeys::shiftModifier, 'W'), KeyPress (shiftKey), KeyPress (0) })
        keys.keyPressed (key, false);
    EXPECT_NEAR (value (KVP.depth), 6.0, 1e-6);

    // Indices outside the parameter list: consumed, nothing written.
    keys.addKeyStep ('J', 4000, 1, "bad_step");
    // J and U are letters, so their presses are consumed with or without a usable record. The
    // proof that nothing was written is in the empty host and step lists.
    keys.addToggleKey ('U', -1, "bad_toggle");
    host.clear();
    steps.clear();
    EXPECT_TRUE (press ('J'));
    EXPECT_TRUE (press ('U'));
    EXPECT_TRUE (host.changed.empty());
    EXPECT_TRUE (steps.empty());
}

TEST_F (KeyHandler, HoldKeysSetAMomentaryValueWhileHeld)
{
    juce::Component panel; // no editor around it: the knob-drag flag stands for the mouse
    bool shown = false;
    // The tick gets, in order: the shown flag, which it updates, Show Focus, mouse focus, dialog
    // open and knob drag. With no editor around the panel, dragging true means mouse inside and
    // false means outside.
    auto tick = [&] (bool dragging = true) { keys.focusTick (panel, { shown, false, false, false, dragging }); };

    // A letter hold key.
    keys.addHoldKey ('H', KVP.delta, 1.0f, "hold_delta");
    set (KVP.delta, 0.0);
    const int undoBefore = undoCount();
    // The press saves the current 0 and writes the momentary 1. The saved value is what the
    // release brings back, so it must not be overwritten while the key is held.
    ASSERT_TRUE (press ('H'));
    EXPECT_EQ (value (KVP.delta), 1.0);
    // Writes 0 behind the handler's back, so that a repeat applying the momentary value again
    // would show up as 1.
    set (KVP.delta, 0.0);
    EXPECT_TRUE (press ('H')) << "key repeat";
    EXPECT_EQ (value (KVP.delta), 0.0) << "does not apply it again";
    set (KVP.delta, 1.0);
    // The tick does not poll a letter key: no real key is down here, yet the key stays held until
    // a key-state event says otherwise.
    tick();
    EXPECT_EQ (value (KVP.delta), 1.0) << "held: nothing is restored";
    // A letter is released in two steps: the key-state event clears held, and the next tick
    // restores the value and clears active.
    keys.keyStateChanged (false);
    EXPECT_FALSE (keys.holdKeys[0].held);
    EXPECT_TRUE (keys.holdKeys[0].active) << "restored by the next tick";
    tick();
    EXPECT_FALSE (keys.holdKeys[0].active);
    EXPECT_EQ (value (KVP.delta), 0.0);
    EXPECT_EQ (undoCount(), undoBefore);

    // At or above 0.5 the momentary value is not applied, but the saved one
    // comes back on release.
    set (KVP.delta, 1.0);
    // Delta is already at 1, so the press writes nothing but still saves that 1. Restoring it
    // later leaves the value unchanged.
    ASSERT_TRUE (press ('H'));
    EXPECT_EQ (value (KVP.delta), 1.0);
    keys.keyStateChanged (false);
    tick();
    EXPECT_EQ (value (KVP.delta), 1.0);

    // Shift alone as a hold key, polled by the tick.
    keys.holdKeys.clear();
    keys.addHoldKey (shiftKey, KVP.delta, 1.0f, "hold_shift");
    set (KVP.delta, 0.0);
    EXPECT_FALSE (keys.keyPressed (KeyPress (shiftKey), false)) << "no press carries the pseudo code";
    // Stands for Shift going down. It has to be set before the tick, because the tick is what
    // reads it.
    ModifierKeys::currentModifiers = ModifierKeys (ModifierKeys::shiftModifier);
    tick();
    EXPECT_EQ (value (KVP.delta), 1.0);
    EXPECT_TRUE (keys.holdKeys[0].active && keys.holdKeys[0].held);
    ModifierKeys::currentModifiers = ModifierKeys();
    // For a pseudo key a single tick does both halves of the release: it sees that Shift is up and
    // restores the saved 0.
    tick();
    EXPECT_EQ (value (KVP.delta), 0.0);
    EXPECT_FALSE (keys.holdKeys[0].active);

    // Keys that may no longer act (the mouse left) release it at once.
    ModifierKeys::currentModifiers = ModifierKeys (ModifierKeys::shiftModifier);
    tick();
    EXPECT_EQ (value (KVP.delta), 1.0);
    // Shift is still down and the drag flag is the only thing that changed, so leaving the panel
    // alone ends the hold. This happens although mouseFocus is off, unlike for key presses, which
    // then ignore the mouse.
    tick (false);
    EXPECT_FALSE (keys.mouseInside);
    EXPECT_EQ (value (KVP.delta), 0.0);
    EXPECT_FALSE (keys.holdKeys[0].active);

    // Alt is its own pseudo key and does not fire the Shift one.
    ModifierKeys::currentModifiers = ModifierKeys (ModifierKeys::altModifier);
    tick();
    EXPECT_EQ (value (KVP.delta), 0.0);

    // The panel's destructor restores what is still held.
    ModifierKeys::currentModifiers = ModifierKeys (ModifierKeys::shiftModifier);
    tick();
    ASSERT_EQ (value (KVP.delta), 1.0);
    // Restores at once, without a tick, because no further tick comes once the panel is being
    // destroyed.
    keys.releaseAll();
    EXPECT_EQ (value (KVP.delta), 0.0);
    EXPECT_FALSE (keys.holdKeys[0].active || keys.holdKeys[0].held);
}

TEST_F (KeyHandler, TheFocusTickNeedsTheReferencesForKeysButAlwaysDrivesTheIndicator)
{
    juce::Component panel;
    bool shown = false;
    Handler bare; // before the panel's init: no references, no keys
    bare.enabled = true;
    // The last flag reports a knob drag, which would otherwise count as mouse inside. That
    // mouseInside stays false below shows that the key part of the tick was skipped.
    bare.focusTick (panel, { shown, true, false, true, true });
    EXPECT_TRUE (shown) << "a dialog open with Show Focus shows the frame";
    EXPECT_FALSE (bare.mouseInside) << "without references only the indicator is computed";

    bare.enabled = false;
    bare.focusTick (panel, { shown, true, false, true, true });
    EXPECT_FALSE (shown) << "shortcuts off: the frame goes, dialog or not";
    EXPECT_FALSE (bare.keyPressed (KeyPress ('w', {}, 'w'), false)) << "no key is consumed";
}

//==============================================================================
// Real key events through a window

namespace
{
// Stands in for the panel base: forwards its key callbacks and its tick.
struct PanelStandIn : juce::Component
{
    explicit PanelStandIn (Handler& h) : keys (h)
    {
        // Without this the component could not take the keyboard focus, and key events would not
        // start at it. The text field is added hidden, so it stays out of the focus until a test
        // shows it.
        setWantsKeyboardFocus (true);
        addChildComponent (field);
        field.setBounds (10, 10, 80, 20);
    }

    bool keyPressed (const KeyPress& key) override { return keys.keyPressed (key); }
    bool keyStateChanged (bool isKeyDown) override
    {
        keys.keyStateChanged (isKeyDown);
        // Returning false lets the key-state event travel on to the parents; the handler only
        // observes it.
        return false;
    }
    // A plain black ground makes the blended frame colour predictable for the pixel checks.
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    // Runs after the children have been painted, so the frame is not covered by them. The tick
    // computes focusShown, while visualizeFocus decides whether it is drawn.
    void paintOverChildren (juce::Graphics& g) override
    {
        if (focusShown && visualizeFocus)
            Handler::paintFocusFrame (g, getLocalBounds());
    }
    void tick() { keys.focusTick (*this, { focusShown, visualizeFocus, mouseFocus, false, false }); }

    Handler& keys;
    juce::TextEditor field;
    bool focusShown = false, visualizeFocus = true, mouseFocus = false;
};

// Stands in for the editor: takes key presses the panel passes on.
struct EditorStandIn : juce::Component
{
    // JUCE offers a press to the focused component first and then to its parents. A press recorded
    // here was therefore refused by the panel, and returning true ends its way.
    bool keyPressed (const KeyPress& key) override
    {
        passedOn.push_back (key.getKeyCode());
        return true;
    }
    std::vector<int> passedOn;
};
} // namespace

TEST_F (KeyHandler, RealKeyPressesThroughTheWindow)
{
    EditorStandIn editor;
    PanelStandIn panel (keys);
    editor.setSize (300, 120);
    editor.addAndMakeVisible (panel);
    panel.setBounds (0, 20, 300, 100);
    editor.addToDesktop (0);
    editor.setVisible (true);
    keys.mouseFocus = false;

    panel.grabKeyboardFocus();
    // The window system grants the focus asynchronously, so messages are pumped until it arrives
    // or the time runs out. Without the focus the key events below would not reach the panel.
    test_pump::pumpUntil ([&] { return panel.hasKeyboardFocus (false); }, 2000);
    ASSERT_TRUE (panel.hasKeyboardFocus (false)) << "the test display gives no keyboard focus";
    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);

    // W steps Depth: a user change reported to the host, and the value box flash.
    set (KVP.depth, 5.0);
    host.clear();
    steps.clear();
    // Enters where the operating system would deliver the key, so it covers the way from the
    // window through the focused panel to the handler.
    EXPECT_TRUE (peer->handleKeyPress (KeyPress ('w', {}, 'w')));
    EXPECT_NEAR (value (KVP.depth), 6.0, 1e-6);
    EXPECT_EQ (host.count (hostIndex (KVP.depth)), 1);
    EXPECT_EQ (steps, std::vector<int> { KVP.depth });

    // D toggles Delta with no undo entry and no host report.
    const int undoBefore = undoCount();
    const double delta = value (KVP.delta);
    host.clear();
    EXPECT_TRUE (peer->handleKeyPress (KeyPress ('d', {}, 'd')));
    test_pump::pumpMessages();
    EXPECT_NE (value (KVP.delta), delta);
    EXPECT_EQ (undoCount(), undoBefore);
    EXPECT_TRUE (host.changed.empty());
    // Reports a key going up through the window. This has to reach the handler as a key-state
    // change, or D would stay held and its next press would be ignored.
    peer->handleKeyUpOrDown (false);
    EXPECT_FALSE (keys.toggleKeys[0].held);

    // Ctrl+W and digits go on to the editor.
    editor.passedOn.clear();
    peer->handleKeyPress (KeyPress ('w', ModifierKeys::ctrlModifier, 'w'));
    peer->handleKeyPress (KeyPress ('5', {}, '5'));
    EXPECT_EQ (editor.passedOn, (std::vector<int> { 'w', '5' }));
    EXPECT_NEAR (value (KVP.depth), 6.0, 1e-6);

    // The focus frame: on with the keyboard focus (mouse focus off), drawn over
    // the children in the theme's ACTIVE colour at 0.6.
    panel.tick();
    EXPECT_TRUE (panel.focusShown);
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
    // The theme colour's own alpha is replaced by 0.6, so over black each channel comes out at
    // about 0.6 of its value: 200 would become 120. The tolerance of 3 covers rounding in the
    // renderer.
    const auto frame = juce::Colours::black.overlaidWith (COLORS.get (ACTIVE)->withAlpha (0.6f));
    for (auto p : { juce::Point<int> (0, 50), juce::Point<int> (1, 50), juce::Point<int> (150, 99) })
    {
        const auto c = image.getPixelAt (p.x, p.y);
        EXPECT_NEAR (c.getRed(), frame.getRed(), 3) << p.toString();
        EXPECT_NEAR (c.getGreen(), frame.getGreen(), 3) << p.toString();
        EXPECT_NEAR (c.getBlue(), frame.getBlue(), 3) << p.toString();
    }
    EXPECT_EQ (image.getPixelAt (150, 50).getRed(), 0) << "nothing inside";

    // A text field of the panel takes the letters.
    panel.field.setVisible (true);
    panel.field.grabKeyboardFocus();
    ASSERT_TRUE (panel.field.hasKeyboardFocus (false));
    peer->handleKeyPress (KeyPress ('w', {}, 'w'));
    // The focused field uses up the press before it can travel to the panel, so the letter is
    // typed and Depth stays at 6.
    EXPECT_EQ (panel.field.getText(), "w");
    EXPECT_NEAR (value (KVP.depth), 6.0, 1e-6);

    // With the focus outside the panel and its editor, the frame goes.
    juce::Component elsewhere;
    elsewhere.setSize (50, 50);
    elsewhere.setWantsKeyboardFocus (true);
    elsewhere.addToDesktop (0);
    elsewhere.setVisible (true);
    elsewhere.grabKeyboardFocus();
    // The other window has to hold the focus before the tick, because the tick decides from the
    // focus at that moment.
    test_pump::pumpUntil ([&] { return elsewhere.hasKeyboardFocus (false); }, 2000);
    ASSERT_TRUE (elsewhere.hasKeyboardFocus (false));
    panel.tick();
    EXPECT_FALSE (panel.focusShown);
    elsewhere.removeFromDesktop();
    editor.removeFromDesktop();
}
